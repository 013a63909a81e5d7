#pragma once
// The "Material Setup" form of the toolpath panel (dialog 205) as a
// task-panel form: the widget over ToolpathPosForm
// (machining/toolpath_pos_form.h). It builds the controls, shows the Z zero
// picture and passes the user's actions to the logic. The form is exclusive.

#include <memory>

#include "machining/toolpath_pos_form.h"
#include "ui/task_panel_dlg.h"

// Holds the host for the logic, which is built before the form's members.
struct ToolpathPosFormHostHolder {
    explicit ToolpathPosFormHostHolder(std::unique_ptr<ToolpathPosFormHost> host) : ownedHost(std::move(host)) {}
    std::unique_ptr<ToolpathPosFormHost> ownedHost;
};

class ToolpathPosFormWidget : public utTaskPanelDlg, private ToolpathPosFormHostHolder, public ToolpathPosForm {
    Q_OBJECT
public:
    explicit ToolpathPosFormWidget(std::unique_ptr<ToolpathPosFormHost> host, QWidget* parent = nullptr);
    ~ToolpathPosFormWidget() override;

    bool OnInitDialog() override;
    bool UpdateControls() override;

protected:
    bool BuildTemplate(int templateId) override;
    void RepaintForm() override;

private:
    void apply();
};
