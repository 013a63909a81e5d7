/*
 * Connects the sheet form to the running application. The form reaches the design, the simulation,
 * the toolpaths and the main frame only through a SheetFormHost, and the one here looks up the
 * active document or frame anew at each call that needs it. When there is none, such calls do
 * nothing or return an empty or false result. RegisterSheetForm() ties it together: it registers a
 * factory that turns the panel's arguments into options and gives each new form its own host.
 */
#include "app/sheet_form_host.h"

#include <QMainWindow>

#include "app/brantol_app.h"
#include "app/brantol_cad_doc.h"
#include "cad/cad_layer.h"
#include "cad/cad_layer_manager.h"
#include "cad/cad_object.h"
#include "core/matrix3.h"
#include "machining/toolpath_manager.h"
#include "ui/sheet_form_widget.h"
#include "ui/task_panel.h"
#include "ui/view2d_widget.h"
#include "view3d/preview_settings.h"
#include "view3d/simulation_form.h"

namespace {

// Moves shorter than this are not made.
constexpr double kMoveTolerance = 0.00001;

class AppSheetFormHost : public SheetFormHost {
public:
    explicit AppSheetFormHost(BrantolApp& app) : m_app(app) {}

    bool HasActiveDesign() override { return design() != nullptr; }
    void ClearSelection() override
    {
        if (BrantolCadDoc* doc = design())
            doc->ClearSelectionAndUpdate();
    }
    geBox2 DrawingExtents() override
    {
        BrantolCadDoc* doc = design();
        return doc != nullptr ? doc->GetDrawingExtents() : geBox2();
    }
    // Passes over no layer, hidden and locked ones included, unlike CentreDrawingInMaterial(). It
    // records no undo state itself.
    void TransformDrawing(const geMatrix3& matrix) override
    {
        BrantolCadDoc* doc = design();
        if (doc == nullptr)
            return;
        for (kxCadLayer* layer : doc->GetLayerManager().GetLayers()) {
            for (kxCadObject* object : layer->GetObjects().GetObjects())
                object->Transform(matrix);
        }
        doc->InvalidateFirstView();
    }
    void ZoomToMaterial(double margin) override
    {
        if (BrantolCadDoc* doc = design())
            doc->ZoomToMaterial(margin);
    }
    void SetDesignModified(bool modified) override
    {
        if (BrantolCadDoc* doc = design())
            doc->SetModified(modified);
    }
    bool HasSimulationBlock() override { return z3kSimulationBlock() != nullptr; }
    // Needs no open design, whereas rebuilding the block does, because the document runs the
    // simulation.
    void DeleteSimulationBlock() override { CSimulationForm::DeleteSimulationRelief(); }
    void RebuildSimulationBlock() override
    {
        if (BrantolCadDoc* doc = design())
            doc->Simulate();
    }
    // Moves the selectable objects together so that the centre of their common box meets the
    // material's centre. Returns true only when something was moved.
    bool CentreDrawingInMaterial() override
    {
        BrantolCadDoc* doc = design();
        if (doc == nullptr)
            return false;
        const geBox2 material = doc->GetMaterialBox();
        // Everything the user can select: objects of visible, unlocked
        // layers, toolpath previews never.
        kxCadLayerManager& layers = doc->GetLayerManager();
        const kxCadLayer* previews = layers.GetToolpathPreviewLayer(false);
        // Objects are gathered first and moved later, because the offset depends on the box of
        // them all.
        std::vector<kxCadObject*> taken;
        geBox2 box;
        for (kxCadLayer* layer : layers.GetLayers()) {
            if (layer == previews || !layer->IsVisible() || layer->IsLocked())
                continue;
            for (kxCadObject* object : layer->GetObjects().GetObjects()) {
                taken.push_back(object);
                // An object with empty bounds does not count towards the box but still moves with
                // the rest.
                if (!object->GetBounds().IsEmpty())
                    box.Extend(object->GetBounds());
            }
        }
        // The selection is cleared even when the checks below find nothing to move.
        doc->ClearSelectionAndUpdate();
        if (material.IsEmpty() || box.IsEmpty())
            return false;
        // With material from 0 to 100 and 0 to 50 the centre is (50, 25); a drawing from 10 to 30
        // and 10 to 20 has (20, 15), so the offset is (30, 10).
        const gePoint2 offset{(material.minX + material.maxX) / 2.0 - (box.minX + box.maxX) / 2.0,
                              (material.minY + material.maxY) / 2.0 - (box.minY + box.maxY) / 2.0};
        // Measures the length of the whole move, so a drawing already centred is left untouched
        // and false is returned.
        if (std::hypot(offset.x, offset.y) <= kMoveTolerance)
            return false;
        const geMatrix3 move = geMatrix3::Translation(offset);
        for (kxCadObject* object : taken)
            object->Transform(move);
        doc->InvalidateFirstView();
        return true;
    }
    void ClearUndoHistory() override
    {
        if (BrantolCadDoc* doc = design())
            doc->GetUndoManager().ClearAll();
    }
    void CheckMaterialDepths(bool recalculate) override
    {
        // Goes to the global toolpath manager, so it runs without an active design too.
        mcToolpathManager::Global().CheckMaterialDepths(recalculate);
    }
    void PostCommand(int id) override { m_app.Router().PostCommand(id); }
    void UpdateSelectionPane() override { m_app.UpdateSelectionPane(); }
    void DestroyForm(bool newFileMode) override
    {
        FrameSeam* frame = m_app.Frame();
        if (frame == nullptr)
            return;
        // The form sits in a different panel in each mode. The drawing toolbars are made only
        // after a drawing's form is gone; a new file's form brings none.
        frame->DestroyCurrentForm(newFileMode ? PanelHost::Startup : PanelHost::Drawing);
        if (!newFileMode)
            frame->CreateDrawingToolbars();
    }
    void SetNoDocumentLayout(bool noDocument) override
    {
        if (FrameSeam* frame = m_app.Frame())
            frame->SetNoDocumentLayout(noDocument);
    }
    void CloseDrawingForm() override { m_app.CloseDrawingForm(); }
    void FocusFirstView() override
    {
        FrameSeam* frame = m_app.Frame();
        if (design() == nullptr || frame == nullptr || frame->Window() == nullptr)
            return;
        // Takes the first 2D view found among the window's descendants; a window without one keeps
        // its focus as it is.
        if (auto* view = frame->Window()->findChild<CadViewWidget*>())
            view->setFocus();
    }

private:
    BrantolCadDoc* design()
    {
        // Null when no document is open or the active one is of another type, so each user of it
        // must test the result.
        return m_app.CountOpenDocs() > 0 ? dynamic_cast<BrantolCadDoc*>(m_app.GetActiveCadDoc()) : nullptr;
    }

    BrantolApp& m_app;
};

}  // namespace

// Copies the fields across one by one; a new field has to be added here to reach the form. With
// newFileMode set, a pending command of 12 arrives as 0.
SheetFormOptions SheetFormOptionsOf(const TaskPanelFormArguments& arguments)
{
    SheetFormOptions options;
    options.newFileMode = arguments.newFileMode;
    options.pendingCommand = arguments.pendingCommand;
    options.canCancel = arguments.canCancel;
    options.unitsChangeable = arguments.unitsChangeable;
    options.convertsDrawing = arguments.convertsDrawing;
    options.canCentre = arguments.canCentre;
    // A new design's form holds no command.
    if (options.newFileMode)
        options.pendingCommand = 0;
    return options;
}

std::unique_ptr<SheetFormHost> MakeAppSheetFormHost(BrantolApp& app) { return std::make_unique<AppSheetFormHost>(app); }

void RegisterSheetForm(BrantolApp& app)
{
    // The factory keeps a reference to app, which must therefore outlive the registration. The job
    // material is fetched when a form is made, not when the factory is registered.
    app.Forms().Register("SheetForm", [&app](const TaskPanelFormArguments& arguments) -> std::unique_ptr<utTaskPanelDlg> {
        return std::make_unique<SheetFormWidget>(app.JobMaterialBlock(), SheetFormOptionsOf(arguments),
                                           MakeAppSheetFormHost(app));
    });
}
