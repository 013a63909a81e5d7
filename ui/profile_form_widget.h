#pragma once
// The profile toolpath form's widget (dialog 276): builds the controls,
// names each "idc_<id>", hands every action to uiProfileMachineForm and
// mirrors its control states.

#include <functional>
#include <memory>

#include "cad/profile_form.h"
#include "ui/toolpath_form_widget.h"

class BrantolAppToolbox;

class uiProfileMachineFormWidget : public uiToolpathFormWidget<uiProfileMachineForm> {
    Q_OBJECT
public:
    explicit uiProfileMachineFormWidget(std::unique_ptr<uiProfileMachineForm> logic, QWidget* parent = nullptr);
    ~uiProfileMachineFormWidget() override;

protected:
    bool BuildTemplate(int templateId) override;
    // The direction picture shown.
    void AfterApply() override;
};

// Shows the form in the toolpath panel (closing the form shown there) with
// dialog 276, caption 348 and icon 276; false without a panel window.
bool uiShowProfileForm(BrantolAppToolbox& host, std::unique_ptr<uiProfileMachineForm> logic);

// The same, with afterClose called between closing the form shown there and
// showing this one (told whether this form is exclusive).
bool uiShowProfileForm(BrantolAppToolbox& host, std::unique_ptr<uiProfileMachineForm> logic,
                       const std::function<void(bool exclusive)>& afterClose);
