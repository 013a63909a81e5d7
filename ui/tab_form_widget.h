#pragma once
// The holding-tab form's widget (dialog 275): the captions that explain the
// mouse, "Delete All Tabs" and "Close". It is the toolpath panel's form
// that the tab tool's deactivation closes.

#include <memory>

#include "cad/tab_form.h"
#include "cad/view_seams.h"
#include "ui/form_binding.h"
#include "ui/task_panel_dlg.h"

class BrantolAppToolbox;
class MainFrame;

class uiTabFormWidget : public utTaskPanelDlg, public kxToolpathPanelForm {
    Q_OBJECT
public:
    explicit uiTabFormWidget(std::unique_ptr<uiTabForm> logic, QWidget* parent = nullptr);
    ~uiTabFormWidget() override;

    bool OnInitDialog() override;
    void OnToolDeactivated() override;
    uiTabForm& Logic() { return *m_logic; }

protected:
    bool BuildTemplate(int templateId) override;

private:
    std::unique_ptr<uiTabForm> m_logic;
    std::unique_ptr<uiFormBinding> m_binding;
};

// Shows a holding-tab form with the record in the toolpath panel (closing
// the form shown there) with dialog 275, caption 347 and icon 275; false
// without a panel window.
bool uiShowTabForm(BrantolAppToolbox& host, std::unique_ptr<uiToolpathDialogData> handOver);

// Close's way back: the tab form goes from the toolpath panel, the toolpath
// list's group is laid out again only for a form that is not exclusive (the
// profile form is), the toolpath monitors hear that the list changed either
// way, and the profile form rebuilt from the record is shown with dialog
// 276, caption 348 and icon 276. False without a panel window.
bool uiShowProfileFormAfterTabs(MainFrame& frame, std::unique_ptr<uiProfileMachineForm> logic);
