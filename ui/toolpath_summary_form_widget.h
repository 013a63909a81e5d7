#pragma once
// The "Estimated Machining Time" form of the toolpath panel (dialog 231):
// the total, every toolpath's time, and the rapid rate, its unit and the
// scale factor the estimates use. Its logic is ToolpathSummaryForm
// (machining/toolpath_summary_form.h); this widget builds the
// controls, mirrors the logic and passes the user's edits on. It is
// exclusive: the toolpath list is not shown above it.

#include "machining/toolpath_manager.h"
#include "machining/toolpath_summary_form.h"
#include "ui/task_panel_dlg.h"

class QComboBox;
class QPlainTextEdit;

class ToolpathSummaryFormWidget : public utTaskPanelDlg, public ToolpathSummaryForm {
    Q_OBJECT
public:
    explicit ToolpathSummaryFormWidget(mcToolpathManager* manager = &mcToolpathManager::Global(),
                                 QWidget* parent = nullptr);

    bool OnInitDialog() override;

protected:
    bool BuildTemplate(int templateId) override;

private:
    void Apply();
    void OnClose();

    QComboBox* m_units = nullptr;
    QPlainTextEdit* m_times = nullptr;
};
