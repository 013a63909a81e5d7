#pragma once
// The main window: the menu bar (menu 128 with no design, 129 with one),
// the status bar with the message pane and the cursor and selection panes,
// the document area of tabbed child frames, and four docks: the command
// window (kept closed), the drawing and toolpath task panels and the
// start-up panel. Qt has no auto-hide docks: a collapsed dock is hidden
// behind a button on a side strip, which shows it again.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QPointer>

#include "cad/view_seams.h"
#include "generated/string_ids.h"
#include "ui/toolbox.h"

class CToolpathListDialog;
class FrameToolpathWatch;
class QAction;
class QDockWidget;
class QLabel;
class QToolBar;
struct geBox2;

// The document area; while no document window covers it, it shows the
// workspace picture centred.
class BrantolMdiClient : public QMdiArea {
    Q_OBJECT
public:
    explicit BrantolMdiClient(QWidget* parent = nullptr);
    // Loads ":/bitmaps/<bitmapId>.png"; false when missing.
    bool SetBackgroundImage(int bitmapId);
    // Where the picture is drawn now; empty without one.
    QRect BackgroundImageRect() const;
    // The splash screen hides the picture while it shows.
    std::function<bool()> splashShown;

protected:
    void paintEvent(QPaintEvent* event) override;
    // A window activated while the main window was hidden (a design named
    // on the command line) is made the active one when the area shows.
    void showEvent(QShowEvent* event) override;

private:
    QPixmap m_image;
    int m_imageId = -1;
};

// The frame of each document window (the 2D view, the 3D view).
class ChildFrame : public QMdiSubWindow {
    Q_OBJECT
public:
    explicit ChildFrame(QWidget* view, QWidget* parent = nullptr);
    QWidget* GetView() const { return widget(); }
};

struct MainFrameOptions {
    // Horizontal logical dpi of the screen; 0 asks the screen.
    int dpi = 0;
    // The "TOOLBOX_TAB_WIDTH=" setting; unset reads string 406.
    std::optional<std::string> toolboxSetting;
};

class MainFrame : public QMainWindow {
    Q_OBJECT
public:
    // Docking pane ids.
    static constexpr int kCommandPane = IDS_COMMAND_WINDOW.value;
    static constexpr int kDrawingPane = IDS_DRAWING_PANE.value;
    static constexpr int kToolpathsPane = IDS_TOOLPATHS_PANE.value;
    static constexpr int kStartupPane = IDS_START_UP_PANE.value;

    explicit MainFrame(MainFrameOptions options = {}, QWidget* parent = nullptr);
    ~MainFrame() override;

    // --- Layouts and panes -----------------------------------------------------------
    void SetNoDocumentLayout(bool noDocument);
    void ShowDrawingPane(bool collapseToolpaths, bool keepGroups);
    void ShowToolpathPane(bool collapseDrawing);
    void ActivatePane(int id);
    bool CreateDrawingToolbars();
    bool ShowToolpathPanel(bool withList, bool withOperations);
    // The toolpath panel's forms of the toolpath commands: the panel is
    // emptied, the list put back above a form that is not exclusive, and
    // the form shown. False when the panel has no window yet.
    bool ShowToolpathSaveForm();
    bool ShowToolpathSummaryForm();
    // The list of the toolpath panel's last layout, or null.
    CToolpathListDialog* ToolpathList() const;
    bool CreateStartupGroups();
    void SetStartupPaintManager(bool startPage);
    void FillRecentFilesGroup();
    void RepaintDrawingPanel();
    void RepaintToolpathPanel();
    // Disables or enables the menu bar and the drawing and toolpath hosts
    // around long computations; false without a menu bar.
    bool EnableBars(bool enable);
    // The view of the active document window, or null.
    QWidget* GetActiveChildView() const;

    // Opens a document window around the view; the first opens maximised.
    ChildFrame* AddChildFrame(QWidget* view);
    BrantolMdiClient* GetMdiClient() const { return m_mdiClient; }

    // --- Status bar -------------------------------------------------------------------
    void SetCursorPosText(bool show, double x, double y);
    void SetCursorPos3dText(bool show, double x, double y, double z);
    // Pane 2 from the selection: its box and object count; both panes blank
    // without a design.
    void UpdateSelectionPane(bool designOpen, int selectedCount, const geBox2& selectionBox);
    QString PaneText(int pane) const;

    // --- What the tests and the application look at ------------------------------------
    BrantolAppToolbox& DrawingHost() { return *m_drawingHost; }
    BrantolAppToolbox& ToolpathHost() { return *m_toolpathHost; }
    BrantolAppToolbox& StartupHost() { return *m_startupHost; }
    QDockWidget* Pane(int id) const;
    // Shown in its dock area (not closed, not collapsed).
    bool IsPaneOpen(int id) const;
    bool IsPaneCollapsed(int id) const;
    // The button on the side strip that shows a collapsed pane again.
    QAction* CollapsedPaneButton(int id) const;
    int ToolboxWidth() const { return m_toolboxWidth; }
    int ScaledWidth(int n) const;
    // The menu resource on show: 128 or 129.
    int CurrentMenu() const { return m_currentMenu; }
    // The menu entry of a command, or null.
    QAction* MenuAction(int commandId) const;
    void SetRecentFiles(std::vector<std::string> paths);

signals:
    // Command states should be brought up to date now.
    void commandStatesChanged();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateStatusBar();
    bool CreateDockingPanes();
    void BuildMenu(int menuId);
    void ReadToolboxWidth(const MainFrameOptions& options);
    void OnPaneShown(int id);
    void ClosePane(int id);
    void CollapsePane(int id);
    // Brings a collapsed pane forward; an open or closed pane stays as it is.
    void ShowCollapsedPane(int id);
    void OpenPane(int id);
    void SetPaneOptions(int id, int options);
    bool AddGroup(BrantolAppToolbox& host, int toolbarId, int groupId, const std::vector<int>& commands,
                  int bitmapId);

    int m_dpi;
    int m_toolboxWidth = 245;
    int m_currentMenu = 0;
    BrantolMdiClient* m_mdiClient;
    BrantolAppToolbox* m_drawingHost;
    BrantolAppToolbox* m_toolpathHost;
    BrantolAppToolbox* m_startupHost;
    std::map<int, QDockWidget*> m_panes;
    std::map<int, QAction*> m_collapsedButtons;
    QToolBar* m_leftStrip = nullptr;
    QToolBar* m_rightStrip = nullptr;
    QLabel* m_panes0 = nullptr;
    QLabel* m_pane1 = nullptr;
    QLabel* m_pane2 = nullptr;
    std::map<int, QAction*> m_menuActions;
    // Keyboard-only commands of the open design's menu (owned).
    std::vector<QAction*> m_accelerators;
    std::vector<std::string> m_recentFiles;
    // Repaints the toolpath summary when the current toolpath changes.
    std::unique_ptr<FrameToolpathWatch> m_toolpathWatch;
    QPointer<CToolpathListDialog> m_toolpathList;
};

// The main frame as the 2D view and its tools ask for it (Services<kxCadFrame>):
// the cursor-position pane, the drawing panel's groups and its form. The
// composition root is made before the window, so the frame is looked up at
// each call; without one every call does nothing and there is no form.
class MainFrameCadSeam : public kxCadFrame {
public:
    explicit MainFrameCadSeam(std::function<MainFrame*()> frame) : m_frame(std::move(frame)) {}

    void SetCursorPosText(bool show, double x, double y) override;
    void CreateDrawingToolbars() override;
    kxDrawingPanelForm* GetDrawingPanelForm() override;
    void DestroyCurrentForm() override;
    kxToolpathPanelForm* GetToolpathPanelForm() override;

private:
    std::function<MainFrame*()> m_frame;
};
