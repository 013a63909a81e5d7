#pragma once
// The imported toolpath form's widget (dialog 345, "Imported Toolpath"):
// builds the controls, names each "idc_<id>", hands every action to
// mcImportedToolpathFormLogic and mirrors its control states. The re-edit
// dispatch opens it for imported toolpaths, and for any toolpath while Shift
// and Ctrl are held.

#include <memory>

#include "machining/form_logic_hooks.h"
#include "machining/imported_toolpath_form_logic.h"
#include "ui/form_binding.h"
#include "ui/task_panel.h"
#include "ui/task_panel_dlg.h"

class BrantolAppToolbox;

// The program around the imported and V-bit carving forms' logic, taken
// from the toolpath forms' environment (ui/toolpath_form.h).
mcFormLogicHooks uiFormLogicHooks();

class uiImportedToolpathForm : public utTaskPanelDlg {
    Q_OBJECT
public:
    explicit uiImportedToolpathForm(std::unique_ptr<mcImportedToolpathFormLogic> logic, QWidget* parent = nullptr);
    ~uiImportedToolpathForm() override;

    // Without a loaded toolpath: the plain message and false, nothing made.
    bool OnInitDialog() override;
    bool UpdateControls() override;
    mcImportedToolpathFormLogic& Logic() { return *m_logic; }

protected:
    bool BuildTemplate(int templateId) override;

private:
    void apply();

    std::unique_ptr<mcImportedToolpathFormLogic> m_logic;
    std::unique_ptr<uiFormBinding> m_binding;
};

// Shows the loaded form in the toolpath panel (closing the form shown
// there) with dialog 345, caption 379 and icon 345; false without a panel
// window.
bool uiShowImportedToolpathForm(BrantolAppToolbox& host, std::unique_ptr<mcImportedToolpathFormLogic> logic);
