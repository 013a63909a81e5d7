#pragma once
// The window of the "Join Vectors" form (dialog 249); its logic is JoinForm
// (cad/join_form.h).

#include "cad/join_form.h"
#include "ui/task_panel_dlg.h"

class JoinFormWidget : public utTaskPanelDlg, public JoinForm {
    Q_OBJECT
public:
    explicit JoinFormWidget(DocumentSource activeDocument, QWidget* parent = nullptr);
    bool OnInitDialog() override;
    void ControlsChanged() override;

protected:
    bool BuildTemplate(int templateId) override;
};
