#pragma once
// The drilling toolpath form's widget (dialog 278): builds the controls,
// names each "idc_<id>", hands every action to uiDrillForm and mirrors its
// control states.

#include <memory>

#include "cad/drill_form.h"
#include "ui/toolpath_form_widget.h"

class BrantolAppToolbox;

class uiDrillFormWidget : public uiToolpathFormWidget<uiDrillForm> {
    Q_OBJECT
public:
    explicit uiDrillFormWidget(std::unique_ptr<uiDrillForm> logic, QWidget* parent = nullptr);
    ~uiDrillFormWidget() override;

protected:
    bool BuildTemplate(int templateId) override;
};

// Shows the form in the toolpath panel (closing the form shown there) with
// dialog 278, caption 355 and icon 278; false without a panel window.
bool uiShowDrillForm(BrantolAppToolbox& host, std::unique_ptr<uiDrillForm> logic);
