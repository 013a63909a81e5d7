#pragma once
// The pocket toolpath form's widget (dialog 277): builds the controls,
// names each "idc_<id>", hands every action to uiPocketMachineForm and
// mirrors its control states; the pictures are drawn one at a time.

#include <memory>

#include "cad/pocket_form.h"
#include "ui/toolpath_form_widget.h"

class BrantolAppToolbox;

class uiPocketMachineFormWidget : public uiToolpathFormWidget<uiPocketMachineForm> {
    Q_OBJECT
public:
    explicit uiPocketMachineFormWidget(std::unique_ptr<uiPocketMachineForm> logic, QWidget* parent = nullptr);
    ~uiPocketMachineFormWidget() override;

protected:
    bool BuildTemplate(int templateId) override;
    // The profile-pass list gets the program's own texts.
    void AfterLogicOpened() override;
    // The list's selection and the one picture shown.
    void AfterApply() override;
};

// Shows the form in the toolpath panel (closing the form shown there) with
// dialog 277, caption 352 and icon 277; false without a panel window.
bool uiShowPocketForm(BrantolAppToolbox& host, std::unique_ptr<uiPocketMachineForm> logic);
