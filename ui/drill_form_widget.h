#pragma once
// The drilling toolpath form's widget (dialog 278): builds the controls,
// names each "idc_<id>", hands every action to uiDrillForm and mirrors its
// control states.

#include <memory>

#include "cad/drill_form.h"
#include "ui/form_binding.h"
#include "ui/task_panel_dlg.h"

class BrantolAppToolbox;

class uiDrillFormWidget : public utTaskPanelDlg {
    Q_OBJECT
public:
    explicit uiDrillFormWidget(std::unique_ptr<uiDrillForm> logic, QWidget* parent = nullptr);
    ~uiDrillFormWidget() override;

    bool OnInitDialog() override;
    bool UpdateControls() override;
    uiDrillForm& Logic() { return *m_logic; }

protected:
    bool BuildTemplate(int templateId) override;

private:
    void apply();

    std::unique_ptr<uiDrillForm> m_logic;
    std::unique_ptr<uiFormBinding> m_binding;
};

// Shows the form in the toolpath panel (closing the form shown there) with
// dialog 278, caption 355 and icon 278; false without a panel window.
bool uiShowDrillForm(BrantolAppToolbox& host, std::unique_ptr<uiDrillForm> logic);
