#pragma once
// The job material form ("Material Setup", dialog 208) as a task-panel
// form: the widget over SheetForm (machining/sheet_form.h). It
// builds the controls, runs the form's one timer, draws the Z zero picture
// and passes the user's actions to the logic. The form is exclusive; while
// it exists SheetForm::IsOpen holds and drawing edits are refused.

#include <memory>

#include <QTimer>

#include "machining/sheet_form.h"
#include "ui/task_panel_dlg.h"

// Holds the host for the logic, which is built before the form's members.
struct SheetFormHostHolder {
    explicit SheetFormHostHolder(std::unique_ptr<SheetFormHost> host) : ownedHost(std::move(host)) {}
    std::unique_ptr<SheetFormHost> ownedHost;
};

class SheetFormWidget : public utTaskPanelDlg, private SheetFormHostHolder, public SheetForm {
    Q_OBJECT
public:
    SheetFormWidget(mcMaterialBlock& target, const SheetFormOptions& options, std::unique_ptr<SheetFormHost> host,
              QWidget* parent = nullptr);
    ~SheetFormWidget() override;

    bool OnInitDialog() override;
    bool UpdateControls() override;

    // The form's timer (tests look at its interval and fire it).
    QTimer& Timer() { return m_timer; }

protected:
    bool BuildTemplate(int templateId) override;
    void StartTimer(int delayMs) override;
    void KillTimer() override;
    void FocusWidthEdit() override;
    void RepaintForm() override;

private:
    void Apply();

    QTimer m_timer;
    bool m_applying = false;
};
