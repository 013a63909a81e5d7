#pragma once
// The imported toolpath form's widget (dialog 345, "Imported Toolpath"):
// builds the controls, names each "idc_<id>", hands every action to
// uiImportedToolpathForm and mirrors its control states. The re-edit
// dispatch opens it for imported toolpaths, and for any toolpath while Shift
// and Ctrl are held.

#include <memory>

#include "machining/toolpath_form_hooks.h"
#include "machining/imported_toolpath_form.h"
#include "ui/form_binding.h"
#include "ui/task_panel.h"
#include "ui/task_panel_dlg.h"

class BrantolAppToolbox;

// The program around the imported and V-bit carving forms' logic, taken
// from the toolpath forms' environment (ui/toolpath_form.h).
mcToolpathFormHooks uiToolpathFormHooks();

class uiImportedToolpathFormWidget : public utTaskPanelDlg {
    Q_OBJECT
public:
    explicit uiImportedToolpathFormWidget(std::unique_ptr<uiImportedToolpathForm> logic, QWidget* parent = nullptr);
    ~uiImportedToolpathFormWidget() override;

    // Without a loaded toolpath: the plain message and false, nothing made.
    bool OnInitDialog() override;
    bool UpdateControls() override;
    uiImportedToolpathForm& Logic() { return *m_logic; }

protected:
    bool BuildTemplate(int templateId) override;

private:
    void apply();

    std::unique_ptr<uiImportedToolpathForm> m_logic;
    std::unique_ptr<uiFormBinding> m_binding;
};

// Shows the loaded form in the toolpath panel (closing the form shown
// there) with dialog 345, caption 379 and icon 345; false without a panel
// window.
bool uiShowImportedToolpathForm(BrantolAppToolbox& host, std::unique_ptr<uiImportedToolpathForm> logic);
