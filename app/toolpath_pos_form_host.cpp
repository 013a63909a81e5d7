/*
 * Connects the material setup form to the running application: its requests go on to the active
 * design, the simulation code, the command router or the global toolpath manager. The host holds
 * nothing but a reference to the application and looks the active design up again whenever it
 * needs it. The registration stores a factory under the form's class name, which gives every form
 * a host of its own.
 */
#include "app/toolpath_pos_form_host.h"

#include "app/app_forms.h"
#include "app/brantol_app.h"
#include "app/brantol_cad_doc.h"
#include "app/main_frame_seam.h"
#include "machining/toolpath_manager.h"
#include "ui/main_frame.h"
#include "ui/toolpath_pos_form_widget.h"
#include "view3d/preview_settings.h"
#include "view3d/simulation_form.h"

namespace {

class AppToolpathPosFormHost : public ToolpathPosFormHost {
public:
    explicit AppToolpathPosFormHost(BrantolApp& app) : m_app(app) {}

    bool HasActiveDesign() override { return design() != nullptr; }
    geBox2 DrawingExtents() override
    {
        BrantolCadDoc* doc = design();
        return doc != nullptr ? doc->GetDrawingExtents() : geBox2();
    }
    void RepaintDrawingPanel() override
    {
        if (auto* seam = dynamic_cast<MainFrameSeam*>(m_app.Frame())) {
            seam->Frame().RepaintDrawingPanel();
        }
    }
    bool HasSimulationBlock() override { return z3kSimulationBlock() != nullptr; }
    void DeleteSimulationBlock() override { CSimulationForm::DeleteSimulationRelief(); }
    void RebuildSimulationBlock() override { m_app.SimulateActiveDoc(); }
    void PostCommand(int id) override { m_app.Router().PostCommand(id); }
    void CloseForm() override { m_app.RefreshToolpathPanel(); }
    void SetDesignModified() override { m_app.SetActiveDocModified(); }
    void CheckMaterialDepths(bool recalculate) override
    {
        mcToolpathManager::Global().CheckMaterialDepths(recalculate);
    }

private:
    // Null with no document open or when the active one is of another kind, so callers must test
    // the result.
    BrantolCadDoc* design()
    {
        return m_app.CountOpenDocs() > 0 ? dynamic_cast<BrantolCadDoc*>(m_app.GetActiveCadDoc()) : nullptr;
    }

    BrantolApp& m_app;
};

}  // namespace

std::unique_ptr<ToolpathPosFormHost> MakeAppToolpathPosFormHost(BrantolApp& app)
{
    return std::make_unique<AppToolpathPosFormHost>(app);
}

void RegisterToolpathPosForm(BrantolApp& app)
{
    // The factory keeps the application by reference and runs after this call has returned, so the
    // application must outlive the registration.
    app.Forms().Register("ToolpathPosForm",
                         [&app](const TaskPanelFormArguments& arguments) -> std::unique_ptr<utTaskPanelDlg> {
                             auto form = std::make_unique<ToolpathPosFormWidget>(MakeAppToolpathPosFormHost(app));
                             form->PendingCommand = arguments.pendingCommand;
                             return form;
                         });
}
