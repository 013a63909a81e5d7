#pragma once
// The window of the "Measure / Inspect" form (dialog 348); its logic is
// uiMeasureForm (cad/measure_form.h). Labels and values are static texts.

#include "cad/measure_form.h"
#include "ui/task_panel_dlg.h"

class uiMeasureFormWidget : public utTaskPanelDlg, public uiMeasureForm {
    Q_OBJECT
public:
    explicit uiMeasureFormWidget(DocumentSource activeDocument, QWidget* parent = nullptr);
    bool OnInitDialog() override;
    void ControlsChanged() override;

protected:
    bool BuildTemplate(int templateId) override;
};
