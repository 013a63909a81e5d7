#pragma once
// The windows of the drawing forms: "Draw Rectangle" (dialog 234), "Draw
// Ellipse" (dialog 425) and "Draw Circle" (dialog 236). Their logic is
// RectangleEllipseForm and CCircleForm (cad/shape_forms.h); these build the
// controls, named "idc_<id>", pass the user's actions on and mirror the
// logic's states. The drawing tools find them as the drawing panel's form.

#include "cad/shape_forms.h"
#include "ui/task_panel_dlg.h"

class RectangleEllipseFormWidget : public utTaskPanelDlg, public RectangleEllipseForm {
    Q_OBJECT
public:
    RectangleEllipseFormWidget(DocumentSource activeDocument, bool rectangle, QWidget* parent = nullptr);

    bool OnInitDialog() override;
    bool UpdateControls() override;
    void ControlsChanged() override;

protected:
    bool BuildTemplate(int templateId) override;
};

class CCircleFormWidget : public utTaskPanelDlg, public CCircleForm {
    Q_OBJECT
public:
    explicit CCircleFormWidget(DocumentSource activeDocument, QWidget* parent = nullptr);

    bool OnInitDialog() override;
    bool UpdateControls() override;
    void ControlsChanged() override;

protected:
    bool BuildTemplate(int templateId) override;
};
