#pragma once
// The job's toolpaths in the toolpath task panel: one row per toolpath with
// its name, an icon for its kind of tool and a tick for its visibility.
// A click makes the toolpath current and selects its vectors, arrow keys
// only make it current; a tick shows or hides it; a double-click opens it
// for editing; two buttons move the current toolpath up and down; a check
// shows or hides the drawing's toolpath previews.
//
// The list watches the toolpath manager and follows every change. The list
// control reports its own changes at once while rows are refilled, so a
// rebuilding flag keeps those from turning into visibility or
// current-toolpath changes.
//
// The main frame makes a new list each time it lays out the toolpath panel
// with the list and deletes the previous one.

#include <vector>

#include <QIcon>

#include "core/form_controls.h"
#include "machining/toolpath_manager.h"
#include "ui/owner_drawn_list.h"
#include "ui/task_panel_dlg.h"

class QCheckBox;
class QToolButton;
class kxCadLayer;

// What the list asks of the application. Without one installed there is no
// open design for the preview checks, and a double-click opens the current
// toolpath's form straight through the manager.
class uiToolpathListHost {
public:
    virtual ~uiToolpathListHost() = default;
    virtual bool HasOpenDesign() const = 0;
    // The open design's toolpath-preview layer, not created when missing.
    virtual kxCadLayer* GetToolpathPreviewLayer() = 0;
    // Repaints the open design's first view.
    virtual void InvalidateFirstView() = 0;
    // The application's Edit Toolpath command.
    virtual void OnEditToolpath() = 0;
    // Closes the toolpath panel's form and lays the panel out again with
    // the list; false when the application cannot.
    virtual bool RefreshToolpathPanel() { return false; }
};

// Closes the toolpath panel's form and lays the panel out again, through
// the list host (else the toolpath form registry); for the panel's forms'
// Close buttons.
void uiCloseToolpathPanelForm();

// Whether toolpath previews fill a band as wide as the tool; false at
// start; the session's (sessionState().display).
bool& uiSolidToolpathPreviews();

// The row images by image index: a row's image is its tool's type + 1, and
// index 0 draws none. Our own 16 x 16 artwork, one per kind of tool.
std::vector<QIcon> uiToolTypeImageList();

// The list control whose tip over a row's icon is that toolpath's tool name.
class CToolListCtrlEx : public CListCtrlEx {
    Q_OBJECT
public:
    explicit CToolListCtrlEx(mcToolpathManager* manager, QWidget* parent = nullptr);

protected:
    QString GetCellTipText(int item, int subItem, int hitFlags) const override;

private:
    mcToolpathManager* m_manager;
};

class CToolpathListDialog : public utTaskPanelDlg, public mcToolpathMonitor {
    Q_OBJECT
public:
    explicit CToolpathListDialog(mcToolpathManager* manager = &mcToolpathManager::Global(),
                                 QWidget* parent = nullptr);
    ~CToolpathListDialog() override;

    // The application's host for every list; null removes it.
    static void SetHost(uiToolpathListHost* host);
    static uiToolpathListHost* Host();

    bool OnInitDialog() override;
    // With more than one toolpath, up while the current one is not first and
    // down while it is not last; otherwise both off.
    virtual void UpdateMoveButtons();

    // Refills the rows from the manager, then selects the current toolpath.
    void RebuildList();
    // Selects the row and scrolls it into view, unless rebuilding.
    void SelectItem(int index);
    // The preview checks from the design's preview layer: ticked by its
    // visibility, indeterminate without a layer.
    void UpdatePreviewChecks();

    // --- What the controls do ---------------------------------------------------------
    void OnItemChanged(const uiListItemChange& change);
    void OnDoubleClick();
    void OnMoveUp();
    void OnMoveDown();
    void OnShow2dPreviews();
    void OnSolidPreviews();
    // Shows or hides the toolpath management window, made on first use.
    void OnToggleManagement();

    // --- The manager's reports --------------------------------------------------------
    void ToolpathChanged(mcToolpath* toolpath) override;
    void CurrentToolpathChanged(mcToolpath* toolpath) override;
    void ToolpathListChanged() override;

    CToolListCtrlEx* List() const { return m_list; }
    const utFormControls& Controls() const { return m_controls; }
    bool IsRebuilding() const { return m_rebuilding; }

protected:
    bool BuildTemplate(int templateId) override;

private:
    void SetRow(int index, const mcToolpath& toolpath);
    void ApplyControls();

    mcToolpathManager* m_manager;
    CToolListCtrlEx* m_list = nullptr;
    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
    QToolButton* m_management = nullptr;
    QCheckBox* m_previews = nullptr;
    QCheckBox* m_solid = nullptr;
    utFormControls m_controls;
    bool m_rebuilding = false;
};
