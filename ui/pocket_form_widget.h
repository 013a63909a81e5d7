#pragma once
// The pocket toolpath form's widget (dialog 277): builds the controls,
// names each "idc_<id>", hands every action to uiPocketMachineForm and
// mirrors its control states; the pictures are drawn one at a time.

#include <memory>

#include "cad/pocket_form.h"
#include "ui/form_binding.h"
#include "ui/task_panel_dlg.h"

class BrantolAppToolbox;

class uiPocketMachineFormWidget : public utTaskPanelDlg {
    Q_OBJECT
public:
    explicit uiPocketMachineFormWidget(std::unique_ptr<uiPocketMachineForm> logic, QWidget* parent = nullptr);
    ~uiPocketMachineFormWidget() override;

    bool OnInitDialog() override;
    bool UpdateControls() override;
    uiPocketMachineForm& Logic() { return *m_logic; }

protected:
    bool BuildTemplate(int templateId) override;

private:
    void apply();

    std::unique_ptr<uiPocketMachineForm> m_logic;
    std::unique_ptr<uiFormBinding> m_binding;
};

// Shows the form in the toolpath panel (closing the form shown there) with
// dialog 277, caption 352 and icon 277; false without a panel window.
bool uiShowPocketForm(BrantolAppToolbox& host, std::unique_ptr<uiPocketMachineForm> logic);
