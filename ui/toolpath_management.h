#pragma once
// The "Toolpath Control" window (dialog 423): the toolpath list in a larger,
// resizable window of its own, with a check that shows or hides every
// toolpath at once and a field that renames the current toolpath. There is
// at most one; Hide and Escape only hide it, so it comes back where it was.
// It follows the toolpath manager whether shown or hidden.

#include "core/form_controls.h"
#include "machining/toolpath_manager.h"
#include "ui/task_panel_dlg.h"

class CToolListCtrlEx;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QToolButton;
struct uiListItemChange;

class uiToolpathManagementDialog : public utTaskPanelDlg, public mcToolpathMonitor {
    Q_OBJECT
public:
    // The window's smallest size in pixels.
    static constexpr int kMinimumWidth = 180;
    static constexpr int kMinimumHeight = 380;

    // Deletes any other management window and becomes the one.
    explicit uiToolpathManagementDialog(mcToolpathManager* manager = &mcToolpathManager::Global(),
                                        QColor background = QColor());
    ~uiToolpathManagementDialog() override;

    // The one window, or null.
    static uiToolpathManagementDialog* ManagementWindow();

    bool OnInitDialog() override;
    // Hides the window; it keeps its place and size.
    void OnCancel();

    // Unticked with none visible, ticked with all, otherwise indeterminate.
    void UpdateShowAllCheck();
    // Shows all when more than one exists and fewer than half are visible,
    // or when the only one is hidden; otherwise hides all.
    void OnShowAll();
    void UpdateMoveButtons();
    void UpdateProperties();
    // Apply only for a trimmed, non-empty name no toolpath has (in any case).
    void OnNameChange();
    void OnApplyName();

    void ToolpathChanged(mcToolpath* toolpath) override;
    void CurrentToolpathChanged(mcToolpath* toolpath) override;
    void ToolpathListChanged() override;

    CToolListCtrlEx* List() const { return m_list; }
    const utFormControls& Controls() const { return m_controls; }

protected:
    bool BuildTemplate(int templateId) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void RebuildList();
    void SetRow(int index, const mcToolpath& toolpath);
    void OnItemChanged(const uiListItemChange& change);
    void OnDoubleClick();
    void ApplyControls();

    mcToolpathManager* m_manager;
    CToolListCtrlEx* m_list = nullptr;
    QCheckBox* m_showAll = nullptr;
    QLineEdit* m_name = nullptr;
    utFormControls m_controls;
    bool m_rebuilding = false;
    // Keeps Apply off while set; nothing sets it in this program.
    bool m_busy = false;
};
