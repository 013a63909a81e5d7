#pragma once
// The windows of the transform forms: Move (dialog 230), Set Size (229),
// Rotate (232) and Mirror (233). Their logic is in cad/transform_forms.h;
// these build the controls, named "idc_<id>", pass the user's actions on and
// mirror the logic's states.

#include "cad/transform_forms.h"
#include "ui/task_panel_dlg.h"

class MoveFormWidget : public utTaskPanelDlg, public MoveForm {
    Q_OBJECT
public:
    explicit MoveFormWidget(DocumentSource activeDocument, QWidget* parent = nullptr);
    bool OnInitDialog() override;
    bool UpdateControls() override;
    void ControlsChanged() override;

protected:
    bool BuildTemplate(int templateId) override;
};

class SizeFormWidget : public utTaskPanelDlg, public SizeForm {
    Q_OBJECT
public:
    explicit SizeFormWidget(DocumentSource activeDocument, QWidget* parent = nullptr);
    bool OnInitDialog() override;
    bool UpdateControls() override;
    void ControlsChanged() override;

protected:
    bool BuildTemplate(int templateId) override;
};

class RotateFormWidget : public utTaskPanelDlg, public RotateForm {
    Q_OBJECT
public:
    explicit RotateFormWidget(DocumentSource activeDocument, QWidget* parent = nullptr);
    bool OnInitDialog() override;
    bool UpdateControls() override;
    void ControlsChanged() override;

protected:
    bool BuildTemplate(int templateId) override;
};

class MirrorFormWidget : public utTaskPanelDlg, public MirrorForm {
    Q_OBJECT
public:
    explicit MirrorFormWidget(DocumentSource activeDocument, QWidget* parent = nullptr);
    bool OnInitDialog() override;
    bool UpdateControls() override;
    void ControlsChanged() override;

protected:
    bool BuildTemplate(int templateId) override;
};
