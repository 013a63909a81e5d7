/*
 * Builds the main window and switches its layout between the start page and an open design. The
 * drawing, toolpath and start-up panes hold toolbox hosts whose panels are made when the pane
 * first shows, so the functions that fill them return early until then. Menus and shortcuts send
 * command ids through postCommand and do no work themselves. A collapsed pane is a hidden dock
 * with a button on a side strip, and that button's entry in m_collapsedButtons is what marks it as
 * collapsed. The adapter at the end offers the frame to the 2D view.
 */
#include "ui/main_frame.h"
#include "ui/splash_screen.h"

#include <QAction>
#include <QDockWidget>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>

#include <cassert>
#include <filesystem>

#include "cad/frame_texts.h"
#include "core/app_message_box.h"
#include "core/box2.h"
#include "generated/command_ids.h"
#include "generated/dialog_ids.h"
#include "generated/string_ids.h"
#include "machining/toolpath_manager.h"
#include "platform/command_poster.h"
#include "platform/command_record.h"
#include "platform/services.h"
#include "platform/string_table.h"
#include "ui/progress_bar.h"
#include "ui/task_panel_dlg.h"
#include "ui/task_panel_paint.h"
#include "ui/toolpath_list_dialog.h"
#include "ui/toolpath_save_form_widget.h"
#include "ui/toolpath_summary_form_widget.h"

namespace {

constexpr int kZoomExtents = ID_ZOOM_TO_DRAWING.value;
// Recent file links take consecutive ids from this one up, so the third link has kFirstRecentFile
// + 2.
constexpr int kFirstRecentFile = ID_FILE_MRU_FILE1.value;
constexpr int kWorkspaceImage = 224;
constexpr BrantolPanelMargins kStartupMargins{10, 132, 10, 20, 10};
constexpr BrantolPanelMargins kToolpathMargins{4, 10, 4, 10, 10};
const QSize kGroupIconSize(20, 20);

// Pane option words: 1 cannot close, 2 cannot hide, 4 cannot float, 8 no caption.
constexpr int kNoClose = 1;
constexpr int kNoFloat = 4;
constexpr int kNoCaption = 8;

// Without a registered CommandPoster the command is dropped, so a resize or a click that comes
// before the service exists has no effect.
void postCommand(int id)
{
    if (CommandPoster* poster = Services<CommandPoster>::get())
        poster->PostCommand(id);
}

// A menu entry: a command id, whose text, shortcut, tip and icon are its
// record's (platform/command_record.h); 0 a separator; kSubmenu opens a
// submenu titled `title`, kEndSubmenu ends it.
constexpr int kSubmenu = -1;
constexpr int kEndSubmenu = -2;

struct MenuEntry {
    int id;
    // Read for kSubmenu alone; the other entries leave it null and take their text from the
    // command record.
    const char* title = nullptr;
};

struct MenuDefinition {
    const char* title;
    std::vector<MenuEntry> entries;
};

// The Help menu of both menus. The online FAQ, forum and support pages have
// no address in this program, so their entries stay out.
MenuDefinition helpMenu()
{
    return {"&Help", {{ID_HELP_CONTENTS.value}, {ID_WHATS_NEW.value}, {0}, {ID_APP_ABOUT.value}}};
}

// Menu 128: no design open.
const std::vector<MenuDefinition>& noDocumentMenu()
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid while BuildMenu walks it.
    static const std::vector<MenuDefinition> menu = {
        {"&File",
         {{ID_FILE_NEW.value},
          {ID_FILE_OPEN.value},
          {0},
          {ID_LOAD_DEMO_FILE_1.value},
          {ID_LOAD_DEMO_FILE_2.value},
          {ID_LOAD_DEMO_FILE_3.value},
          {ID_LOAD_DEMO_FILE_4.value},
          {ID_LOAD_DEMO_FILE_5.value},
          {0},
          {ID_APP_EXIT.value}}},
        helpMenu(),
    };
    return menu;
}

// Menu 129: a design open.
const std::vector<MenuDefinition>& documentMenu()
{
    static const std::vector<MenuDefinition> menu = {
        {"&File",
         {{ID_FILE_NEW.value},
          {ID_FILE_OPEN.value},
          {ID_FILE_CLOSE.value},
          {ID_FILE_SAVE.value},
          {ID_FILE_SAVE_AS.value},
          {0},
          {ID_FILE_IMPORT.value},
          {kSubmenu, "&Export"},
          {ID_EXPORT_EPS.value},
          {ID_EXPORT_DXF.value},
          {ID_EXPORT_AI.value},
          {kEndSubmenu},
          {ID_LOAD_SIBLING_TOOLPATH.value},
          {0},
          {ID_APP_EXIT.value}}},
        {"&Edit",
         {{ID_EDIT_UNDO.value},
          {ID_EDIT_REDO.value},
          {0},
          {ID_EDIT_CUT.value},
          {ID_EDIT_COPY.value},
          {ID_EDIT_PASTE.value},
          {ID_DELETE.value},
          {0},
          {ID_SELECT_ALL_VECTORS.value},
          {ID_UNSELECT_ALL.value},
          {ID_SELECT_ALL_OPEN_VECTORS.value},
          {ID_SELECT_ALL_DUPLICATE_VECTORS.value},
          {ID_SELECT_ALL_ON_LAYER.value},
          {0},
          {ID_GROUP_VECTORS.value},
          {ID_UNGROUP_VECTORS.value},
          {ID_CONVERT_TEXT_TO_CURVES.value},
          {ID_CENTRE_IN_MATERIAL.value},
          {ID_MATERIAL_SIZE.value}}},
        {"&View",
         {{ID_DISPLAY_2D_VIEW.value},
          {ID_DISPLAY_3D_VIEW.value},
          {ID_REFRESH_2D_VIEW.value},
          {0},
          {ID_ZOOM_BOX.value},
          {ID_PAN.value},
          {ID_ZOOM_TO_DRAWING.value},
          {0},
          {ID_SHOW_DRAWING_TAB.value},
          {ID_SHOW_TOOLPATHS_TAB.value},
          {ID_MEASURE_TOOL.value}}},
        {"&Toolpaths",
         {{ID_SETUP_MATERIAL.value},
          {ID_PROFILE_TOOLPATH.value},
          {ID_POCKET_TOOLPATH.value},
          {ID_DRILLING_TOOLPATH.value},
          {ID_DROVIA_TOOLPATH.value},
          {0},
          {ID_EDIT_TOOLPATH.value},
          {ID_COPY_TOOLPATH.value},
          {ID_DELETE_TOOLPATH.value},
          {ID_RECALCULATE_ALL_TOOLPATHS.value},
          {ID_SAVE_TOOLPATH.value},
          {ID_SIMULATE_TOOLPATHS.value},
          {ID_TOOLPATH_TIMING.value},
          {0},
          {ID_TOOL_DATABASE.value},
          {0},
          {ID_STANDARD_QUALITY.value},
          {ID_HIGH_QUALITY.value},
          {ID_BEST_QUALITY.value},
          {ID_DISPLAY_SIMULATION_TIME.value},
          {ID_UPDATE_SIMULATION_EVERY_RETRACT.value},
          {ID_AUTO_OPEN_3D_VIEW.value}}},
        helpMenu(),
    };
    return menu;
}

// Keys of the design's commands that have no menu entry of their own: the
// transform forms open from the keyboard over a selection. A letter typed
// into an edit stays there (the edit takes printable keys before the window).
const std::vector<MenuEntry>& documentAccelerators()
{
    static const std::vector<MenuEntry> keys = {{ID_MOVE.value}, {ID_SCALE.value}, {ID_ROTATE.value}};
    return keys;
}

int screenDpi()
{
    // Without a primary screen the common unscaled value of 96 is used. The fraction is cut off,
    // not rounded: 143.9 gives 143.
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? int(screen->logicalDotsPerInchX()) : 96;
}

}  // namespace

// The toolpath panel's summary follows the toolpath manager.
class FrameToolpathWatch : public mcToolpathMonitor {
public:
    // Holds a plain reference to the frame, so it must not outlive it. The handlers just ask for a
    // repaint; Qt merges several such requests, so a burst of changes does not paint once per
    // change.
    explicit FrameToolpathWatch(MainFrame& frame) : mcToolpathMonitor(&mcToolpathManager::Global()), m_frame(frame) {}
    void ToolpathChanged(mcToolpath*) override { m_frame.RepaintToolpathPanel(); }
    void CurrentToolpathChanged(mcToolpath*) override { m_frame.RepaintToolpathPanel(); }
    void ToolpathListChanged() override { m_frame.RepaintToolpathPanel(); }

private:
    MainFrame& m_frame;
};

// --- BrantolMdiClient -----------------------------------------------------------------

BrantolMdiClient::BrantolMdiClient(QWidget* parent) : QMdiArea(parent)
{
    setObjectName(QStringLiteral("mdi_client"));
    setViewMode(QMdiArea::TabbedView);
    setDocumentMode(true);
    setTabsClosable(false);
    setBackground(QColor(0xAB, 0xAB, 0xAB));
    splashShown = [] { return CMySplashWnd::IsShown(); };
}

void BrantolMdiClient::showEvent(QShowEvent* event)
{
    QMdiArea::showEvent(event);
    if (activeSubWindow() != nullptr)
        return;
    // This order ends with the window activated last, so the area comes back with the one used
    // most recently. A window that is already active is left alone.
    const QList<QMdiSubWindow*> windows = subWindowList(QMdiArea::ActivationHistoryOrder);
    if (!windows.isEmpty())
        setActiveSubWindow(windows.last());
}

bool BrantolMdiClient::SetBackgroundImage(int bitmapId)
{
    const QPixmap image(QStringLiteral(":/bitmaps/%1.png").arg(bitmapId));
    // An image that cannot be loaded leaves the former image and its id in place.
    if (image.isNull())
        return false;
    m_image = image;
    m_imageId = bitmapId;
    viewport()->update();
    return true;
}

// Empty when there is nothing to paint: no image, the splash still up, or a viewport without area.
// An unset splashShown counts as no splash. The image keeps its own size; just its position
// depends on the viewport.
QRect BrantolMdiClient::BackgroundImageRect() const
{
    if (m_image.isNull() || (splashShown && splashShown()) || viewport()->width() <= 0
        || viewport()->height() <= 0)
        return {};
    const auto [left, top] = WorkspaceImagePosition(viewport()->width(), viewport()->height(), m_image.width(),
                                                    m_image.height());
    return QRect(left, top, m_image.width(), m_image.height());
}

void BrantolMdiClient::paintEvent(QPaintEvent* event)
{
    // The base class paints the grey background first, so the image lands on top of it. The
    // painter opens on the viewport because a scroll area's paint events are for that widget, not
    // for the area itself.
    QMdiArea::paintEvent(event);
    const QRect target = BackgroundImageRect();
    if (target.isEmpty())
        return;
    QPainter painter(viewport());
    painter.drawPixmap(target.topLeft(), m_image);
}

// --- ChildFrame ------------------------------------------------------------------------

ChildFrame::ChildFrame(QWidget* view, QWidget* parent) : QMdiSubWindow(parent)
{
    setObjectName(QStringLiteral("child_frame"));
    setWidget(view);
    // Closing deletes the window together with its view, so it leaves the MDI area's list and
    // AddChildFrame can tell from that list whether a new window is the first.
    setAttribute(Qt::WA_DeleteOnClose);
}

// --- MainFrame: creation ---------------------------------------------------------------

MainFrame::MainFrame(MainFrameOptions options, QWidget* parent)
    : QMainWindow(parent),
      m_dpi(options.dpi > 0 ? options.dpi : screenDpi()),
      m_mdiClient(new BrantolMdiClient(this)),
      m_drawingHost(new BrantolAppToolbox()),
      m_toolpathHost(new BrantolAppToolbox()),
      m_startupHost(new BrantolAppToolbox())
{
    uiInitFrameResources();
    setObjectName(QStringLiteral("main_frame"));
    setWindowTitle(QStringLiteral("Brantol Halix"));
    setDockOptions(QMainWindow::AnimatedDocks);
    m_drawingHost->setObjectName(QStringLiteral("drawing_host"));
    m_toolpathHost->setObjectName(QStringLiteral("toolpath_host"));
    m_startupHost->setObjectName(QStringLiteral("startup_host"));
    // The drawing and toolpath hosts show images only; the start page has text.
    m_drawingHost->SetItemLayout(kItemLayoutImages);
    m_toolpathHost->SetItemLayout(kItemLayoutImages);
    // A form opened from the menu while its pane sits collapsed on the side
    // strip would be out of sight: the pane comes forward with it.
    connect(m_drawingHost, &BrantolAppToolbox::formShown, this, [this] { ShowCollapsedPane(kDrawingPane); });
    connect(m_toolpathHost, &BrantolAppToolbox::formShown, this, [this] { ShowCollapsedPane(kToolpathsPane); });

    setCentralWidget(m_mdiClient);
    m_mdiClient->SetBackgroundImage(kWorkspaceImage);

    CreateStatusBar();
    // SetNoDocumentLayout asks for the same menu again below; BuildMenu then sees that 128 is
    // already standing and returns.
    BuildMenu(128);
    // Must come before the panes are made, since their fixed widths are worked out from
    // m_toolboxWidth.
    ReadToolboxWidth(options);
    // The hosts were made without a parent; becoming the widgets of their docks gives them one.
    // The panes and strips made here are needed by the layout call below.
    CreateDockingPanes();
    SetCursorPosText(false, 0, 0);
    SetCursorPos3dText(false, 0, 0, 0);
    SetNoDocumentLayout(true);
    // Made last, so a toolpath notification finds the hosts already in place.
    m_toolpathWatch = std::make_unique<FrameToolpathWatch>(*this);
}

MainFrame::~MainFrame()
{
    // The watch goes first, so that no notification raised while the forms close reaches a frame
    // that is being taken apart.
    m_toolpathWatch.reset();
    // The hosts' forms go before the panels that hold them.
    m_startupHost->CloseForm();
    m_drawingHost->CloseForm();
    m_toolpathHost->CloseForm();
    // A list its group let go of has no parent to delete it.
    delete m_toolpathList.data();
}

void MainFrame::CreateStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("status_bar"));
    m_panes0 = new QLabel(QString::fromStdString(appString(IDS_READY)), bar);
    m_panes0->setObjectName(QStringLiteral("pane_0"));
    // A label otherwise demands the width of its whole text, and a long prompt would widen the
    // window. An explicit minimum overrides that demand, and it has to be 1 because 0 counts as
    // not set.
    m_panes0->setMinimumWidth(1);
    bar->addWidget(m_panes0, 1);
    const QFontMetrics metrics(bar->font());
    m_pane1 = new QLabel(bar);
    m_pane1->setObjectName(QStringLiteral("pane_1"));
    // The width of a sample text from the string table is reserved, so the pane keeps its size
    // while shorter figures come and go.
    m_pane1->setMinimumWidth(metrics.horizontalAdvance(QString::fromStdString(appString(IDS_CURSOR_PANE_SIZE))));
    m_pane2 = new QLabel(bar);
    m_pane2->setObjectName(QStringLiteral("pane_2"));
    m_pane2->setMinimumWidth(metrics.horizontalAdvance(QString::fromStdString(appString(IDS_SELECTION_PANE_SIZE))));
    bar->addPermanentWidget(m_pane1);
    bar->addPermanentWidget(m_pane2);
}

void MainFrame::ReadToolboxWidth(const MainFrameOptions& options)
{
    // A setting given in the options wins over the string table. If no width is found in it, the
    // user is told and the start goes on.
    const std::string setting = options.toolboxSetting ? *options.toolboxSetting : appString(IDS_TOOLBOX_TAB_WIDTH);
    bool found = false;
    m_toolboxWidth = ParseToolboxWidth(setting, m_toolboxWidth, &found);
    if (!found)
        AppMessageBox(appString(IDS_TOOLBOX_WIDTH_MISSING), 0);
}

int MainFrame::ScaledWidth(int n) const
{
    return ScaleForScreenDpi(n, m_dpi);
}

bool MainFrame::CreateDockingPanes()
{
    struct PaneSpec {
        int id;
        Qt::DockWidgetArea area;
        BrantolAppToolbox* host;
    };
    const PaneSpec specs[] = {
        {kCommandPane, Qt::BottomDockWidgetArea, nullptr},
        {kDrawingPane, Qt::LeftDockWidgetArea, m_drawingHost},
        {kToolpathsPane, Qt::RightDockWidgetArea, m_toolpathHost},
        {kStartupPane, Qt::LeftDockWidgetArea, m_startupHost},
    };
    const int width = ScaledWidth(m_toolboxWidth);
    // The 15 is added before scaling, so it is scaled along with the toolbox width.
    const int width15 = ScaledWidth(m_toolboxWidth + 15);
    for (const PaneSpec& spec : specs) {
        // A pane's id is also the string id of its caption.
        auto* dock = new QDockWidget(QString::fromStdString(appString(StringId{spec.id})), this);
        dock->setObjectName(QStringLiteral("pane_%1").arg(spec.id));
        dock->setAllowedAreas(Qt::AllDockWidgetAreas);
        if (spec.host) {
            dock->setWidget(spec.host);
        } else {
            auto* empty = new QWidget(dock);
            empty->setObjectName(QStringLiteral("command_window"));
            empty->setMinimumHeight(80);
            dock->setWidget(empty);
        }
        addDockWidget(spec.area, dock);
        m_panes[spec.id] = dock;
        // The loop's spec refers to a local array that is gone by the time the signal comes, so
        // the handler takes a copy of the id.
        const int id = spec.id;
        // The signal can come many times, for instance when a tabbed pane is brought to the front;
        // OnPaneShown builds the panel once and returns early after that.
        connect(dock, &QDockWidget::visibilityChanged, this, [this, id](bool visible) {
            if (visible)
                OnPaneShown(id);
        });
    }
    // The drawing and toolpaths panes have fixed widths; the start-up pane
    // starts at the toolbox width.
    m_panes[kDrawingPane]->setFixedWidth(width);
    m_panes[kToolpathsPane]->setFixedWidth(width15);
    m_panes[kStartupPane]->setFixedWidth(width);
    SetPaneOptions(kCommandPane, kNoClose);
    SetPaneOptions(kDrawingPane, kNoClose | kNoFloat);
    SetPaneOptions(kToolpathsPane, kNoClose | kNoFloat);
    SetPaneOptions(kStartupPane, kNoClose | kNoFloat | kNoCaption);

    m_leftStrip = new QToolBar(QStringLiteral("Collapsed panes"), this);
    m_leftStrip->setObjectName(QStringLiteral("left_strip"));
    m_rightStrip = new QToolBar(QStringLiteral("Collapsed panes"), this);
    m_rightStrip->setObjectName(QStringLiteral("right_strip"));
    for (QToolBar* strip : {m_leftStrip, m_rightStrip}) {
        strip->setMovable(false);
        strip->setFloatable(false);
        strip->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // Keeps the strip out of the main window's context menu, where it could be shown or hidden
        // against what the collapsed panes call for.
        strip->toggleViewAction()->setVisible(false);
        strip->hide();
    }
    addToolBar(Qt::LeftToolBarArea, m_leftStrip);
    addToolBar(Qt::RightToolBarArea, m_rightStrip);

    // Closing and collapsing both use the strips, so this has to follow their creation.
    ClosePane(kCommandPane);
    CollapsePane(kToolpathsPane);
    CollapsePane(kDrawingPane);
    return true;
}

// Starts from a movable pane and adds what the options do not forbid: kNoFloat alone leaves it
// movable and closable, while kNoClose | kNoFloat leaves it just movable. The pane must exist,
// since at() throws for an unknown id.
void MainFrame::SetPaneOptions(int id, int options)
{
    QDockWidget* dock = m_panes.at(id);
    QDockWidget::DockWidgetFeatures features = QDockWidget::DockWidgetMovable;
    if (!(options & kNoClose))
        features |= QDockWidget::DockWidgetClosable;
    if (!(options & kNoFloat))
        features |= QDockWidget::DockWidgetFloatable;
    dock->setFeatures(features);
    if (options & kNoCaption) {
        if (!dock->titleBarWidget()) {
            // An empty bar: a plain widget's size hint would be -1 high.
            auto* noCaption = new QLabel(dock);
            noCaption->setFixedHeight(0);
            dock->setTitleBarWidget(noCaption);
        }
    } else if (QWidget* title = dock->titleBarWidget()) {
        // A null title bar widget brings the dock's own caption back. Qt does not delete the
        // replaced widget, so that is done next.
        dock->setTitleBarWidget(nullptr);
        delete title;
    }
}

void MainFrame::BuildMenu(int menuId)
{
    // Asking for the standing menu changes nothing, so its actions keep whatever state they have.
    if (m_currentMenu == menuId)
        return;
    m_currentMenu = menuId;
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("menu_bar"));
    bar->clear();
    for (auto& [id, action] : m_menuActions)
        removeAction(action);
    m_menuActions.clear();
    // These actions belong to the frame, not to a menu. Left in place, they would double up at the
    // next design menu, and Qt triggers neither of two actions that share a shortcut in the same
    // window.
    for (QAction* action : m_accelerators) {
        removeAction(action);
        delete action;
    }
    m_accelerators.clear();
    if (menuId != 128) {
        for (const MenuEntry& entry : documentAccelerators()) {
            const CommandRecord* record = FindCommandRecord(entry.id);
            assert(record && *record->keys && "an accelerator lists a command without its record's keys");
            // Where NDEBUG removes the assert, an id without a record is skipped instead of being
            // dereferenced.
            if (record == nullptr)
                continue;
            auto* action = new QAction(QString::fromUtf8(record->text), this);
            action->setObjectName(QStringLiteral("accelerator_%1").arg(entry.id));
            action->setShortcut(QKeySequence(QString::fromUtf8(record->keys)));
            const int id = entry.id;
            connect(action, &QAction::triggered, this, [id] { postCommand(id); });
            // A shortcut works just while its action is attached to a widget; attaching it to the
            // frame makes the key work without a menu entry.
            addAction(action);
            m_accelerators.push_back(action);
        }
    }
    for (const MenuDefinition& definition : menuId == 128 ? noDocumentMenu() : documentMenu()) {
        QMenu* menu = bar->addMenu(QString::fromUtf8(definition.title));
        // A closed menu leaves the message pane idle again.
        connect(menu, &QMenu::aboutToHide, this,
                [this] { m_panes0->setText(QString::fromStdString(appString(IDS_READY))); });
        // New entries go to `target`. In the File menu it is the menu itself up to kSubmenu, then
        // Export for the three export commands, and the File menu again after kEndSubmenu.
        // Submenus go one level deep, because they are added to `menu` and not to `target`.
        QMenu* target = menu;
        for (const MenuEntry& entry : definition.entries) {
            if (entry.id == 0) {
                target->addSeparator();
                continue;
            }
            if (entry.id == kSubmenu) {
                target = menu->addMenu(QString::fromUtf8(entry.title));
                continue;
            }
            if (entry.id == kEndSubmenu) {
                target = menu;
                continue;
            }
            const CommandRecord* record = FindCommandRecord(entry.id);
            assert(record && *record->text && "a menu lists a command without its record's text");
            if (record == nullptr)
                continue;
            QAction* action = target->addAction(QString::fromUtf8(record->text));
            action->setObjectName(QStringLiteral("command_%1").arg(entry.id));
            if (*record->keys)
                action->setShortcut(QKeySequence(QString::fromUtf8(record->keys)));
            // A string_view need not end in a null character, so its length is passed along.
            const std::string_view prompt = CommandPrompt(*record);
            action->setStatusTip(QString::fromUtf8(prompt.data(), qsizetype(prompt.size())));
            action->setToolTip(QString::fromStdString(CommandTooltip(*record)));
            if (record->icon != 0)
                action->setIcon(QIcon(QStringLiteral(":/icons/%1.png").arg(record->icon)));
            const int id = entry.id;
            connect(action, &QAction::triggered, this, [id] { postCommand(id); });
            m_menuActions[id] = action;
        }
    }
}

QAction* MainFrame::MenuAction(int commandId) const
{
    // Null for a command that is not in the standing menu, such as undo while menu 128 is up.
    const auto it = m_menuActions.find(commandId);
    return it == m_menuActions.end() ? nullptr : it->second;
}

// --- Panes -----------------------------------------------------------------------------

QDockWidget* MainFrame::Pane(int id) const
{
    const auto it = m_panes.find(id);
    return it == m_panes.end() ? nullptr : it->second;
}

bool MainFrame::IsPaneOpen(int id) const
{
    const QDockWidget* dock = Pane(id);
    // isHidden() asks about the dock itself, while isVisible() would also need the main window to
    // be shown. A pane opened before the window appears therefore already counts as open.
    return dock && !dock->isHidden() && !IsPaneCollapsed(id);
}

bool MainFrame::IsPaneCollapsed(int id) const
{
    return m_collapsedButtons.count(id) != 0;
}

QAction* MainFrame::CollapsedPaneButton(int id) const
{
    const auto it = m_collapsedButtons.find(id);
    return it == m_collapsedButtons.end() ? nullptr : it->second;
}

void MainFrame::ClosePane(int id)
{
    if (QAction* button = CollapsedPaneButton(id)) {
        m_collapsedButtons.erase(id);
        // Deleting an action takes it off its toolbar, so the tests below no longer count it and a
        // strip that lost its last button is hidden.
        delete button;
    }
    m_leftStrip->setVisible(!m_leftStrip->actions().isEmpty());
    m_rightStrip->setVisible(!m_rightStrip->actions().isEmpty());
    m_panes.at(id)->hide();
}

void MainFrame::CollapsePane(int id)
{
    QDockWidget* dock = m_panes.at(id);
    // The dock is hidden in any case, but a pane that already has a button does not get a second
    // one.
    dock->hide();
    if (IsPaneCollapsed(id))
        return;
    // Chosen by where the dock is now, so a pane dragged to the other side gets its button there.
    // Top, bottom and floating panes use the left strip.
    QToolBar* strip = dockWidgetArea(dock) == Qt::RightDockWidgetArea ? m_rightStrip : m_leftStrip;
    QAction* button = strip->addAction(dock->windowTitle());
    button->setObjectName(QStringLiteral("collapsed_%1").arg(id));
    connect(button, &QAction::triggered, this, [this, id] { ActivatePane(id); });
    m_collapsedButtons[id] = button;
    strip->show();
}

// Does not take a button off the strip: a collapsed pane has to go through ClosePane first, as in
// ActivatePane, or it would show and still count as collapsed.
void MainFrame::OpenPane(int id)
{
    QDockWidget* dock = m_panes.at(id);
    dock->show();
    dock->raise();
    // A pane opened before the main window is shown (a design named on the
    // command line opens then) gets its panel now: the forms the opening
    // shows need it, and no visibility change comes until the window shows.
    if (!isVisible())
        OnPaneShown(id);
}

void MainFrame::ActivatePane(int id)
{
    if (IsPaneOpen(id))
        return;
    if (IsPaneCollapsed(id)) {
        ClosePane(id);
        // Bringing the toolpaths pane back puts the drawing pane on its strip. The reverse does
        // not happen here; ShowDrawingPane has a flag for it.
        if (id != kDrawingPane)
            CollapsePane(kDrawingPane);
    }
    OpenPane(id);
    emit commandStatesChanged();
}

void MainFrame::ShowCollapsedPane(int id)
{
    if (IsPaneCollapsed(id))
        ActivatePane(id);
}

void MainFrame::ShowDrawingPane(bool collapseToolpaths, bool keepGroups)
{
    if (collapseToolpaths)
        CollapsePane(kToolpathsPane);
    // The groups are made again just when the panel exists and has lost them. A panel not yet made
    // gets its groups from OnPaneShown when the pane shows.
    if (!keepGroups && m_drawingHost->HasWindow() && m_drawingHost->IsEmpty())
        CreateDrawingToolbars();
    ActivatePane(kDrawingPane);
}

void MainFrame::ShowToolpathPane(bool collapseDrawing)
{
    if (collapseDrawing)
        CollapsePane(kDrawingPane);
    ActivatePane(kToolpathsPane);
}

void MainFrame::OnPaneShown(int id)
{
    BrantolAppToolbox* host = id == kStartupPane    ? m_startupHost
                              : id == kDrawingPane  ? m_drawingHost
                              : id == kToolpathsPane ? m_toolpathHost
                                                     : nullptr;
    // The command pane has no host, and a host with a window is already filled, so a panel is
    // built once however often its pane shows.
    if (host == nullptr || host->HasWindow())
        return;
    // The window has to exist before the groups are made: the functions that fill it return
    // without doing anything when there is none.
    host->CreateStaticWindow(nullptr);
    host->GetTaskPanel()->setGeometry(host->rect());
    PanelTextContext context;
    context.dpi = m_dpi;
    // Passed as callables, so the paint manager can ask about the form shown at that moment and
    // not the one present when the panel was made.
    context.formShown = [host] { return host->IsFormShown(); };
    context.formExclusive = [host] { return host->GetCurrentForm() && host->GetCurrentForm()->IsExclusive(); };
    if (id == kStartupPane) {
        CreateStartupGroups();
    } else if (id == kDrawingPane) {
        host->GetTaskPanel()->SetPaintManager(std::make_unique<ModelSizeTaskPanelPaintManager>(true, 460, context));
        CreateDrawingToolbars();
    } else {
        host->GetTaskPanel()->SetPaintManager(std::make_unique<ToolpathTaskPanelPaintManager>(context));
        ShowToolpathPanel(true, true);
    }
}

void MainFrame::SetNoDocumentLayout(bool noDocument)
{
    if (noDocument) {
        BuildMenu(128);
        // At start-up the panel does not exist yet and this returns at once; OpenPane below then
        // leads to OnPaneShown, which makes the groups. Later calls rebuild the start page here.
        CreateStartupGroups();
        // With no design open the working panes may be closed and the start-up pane may not; the
        // branch for an open design turns this round.
        SetPaneOptions(kToolpathsPane, kNoFloat);
        SetPaneOptions(kDrawingPane, kNoFloat);
        SetPaneOptions(kStartupPane, kNoClose | kNoFloat | kNoCaption);
        ClosePane(kDrawingPane);
        ClosePane(kCommandPane);
        ClosePane(kToolpathsPane);
        OpenPane(kStartupPane);
        statusBar()->setProperty(kStatusBarHiddenWhenIdle, true);
        statusBar()->hide();
        return;
    }
    BuildMenu(129);
    SetPaneOptions(kToolpathsPane, kNoClose | kNoFloat);
    SetPaneOptions(kDrawingPane, kNoClose | kNoFloat);
    SetPaneOptions(kStartupPane, kNoFloat | kNoCaption);
    if (m_drawingHost->HasWindow() && m_drawingHost->IsEmpty())
        CreateDrawingToolbars();
    // Closing first drops any strip buttons left from before, so the panes open as docks. The
    // toolpaths pane is opened and then collapsed; before the main window is visible, that opening
    // is what builds its panel. The result is the drawing pane open, the toolpaths on a strip and
    // the start page closed.
    ClosePane(kDrawingPane);
    ClosePane(kToolpathsPane);
    OpenPane(kDrawingPane);
    OpenPane(kToolpathsPane);
    CollapsePane(kToolpathsPane);
    ClosePane(kStartupPane);
    statusBar()->setProperty(kStatusBarHiddenWhenIdle, false);
    statusBar()->show();
}

// --- Panel contents ---------------------------------------------------------------------

bool MainFrame::AddGroup(BrantolAppToolbox& host, int toolbarId, int groupId, const std::vector<int>& commands,
                         int bitmapId)
{
    if (!host.AddCommandGroup(toolbarId, groupId, commands, kGroupIconSize, bitmapId))
        return false;
    // The group's id is also the string id of its caption, so calls that add to the same group set
    // the same text again.
    if (BrantolAppToolboxGroup* record = host.FindGroup(groupId))
        record->group->SetCaption(QString::fromStdString(appString(StringId{groupId})));
    return true;
}

void MainFrame::SetStartupPaintManager(bool startPage)
{
    BrantolAppToolbox& host = *m_startupHost;
    if (!host.HasWindow())
        return;
    // Any form in the start-up panel is closed here, so each rebuild of the start page ends it
    // too.
    host.CloseForm();
    host.GetTaskPanel()->SetPaintManager(
        std::make_unique<StartupTaskPanelPaintManager>(119, 223, 90, 20, startPage, 0, 240, 351));
    host.GetTaskPanel()->SetMargins(kStartupMargins);
    host.LoadGroupImage(223, 119);
    host.LoadGroupImage(259, 259);
    host.LoadGroupImage(211, 208);
}

bool MainFrame::CreateStartupGroups()
{
    if (!m_startupHost->HasWindow())
        return true;  // built when the pane first shows
    SetStartupPaintManager(true);
    if (!AddGroup(*m_startupHost, 128, IDS_STARTUP_TASKS.value, {ID_FILE_NEW.value, ID_FILE_OPEN.value}, 161))
        return false;
    if (!AddGroup(*m_startupHost, 221, IDS_RECENT_FILES.value, {}, 161))
        return false;
    FillRecentFilesGroup();
    return true;
}

void MainFrame::SetRecentFiles(std::vector<std::string> paths)
{
    // Just stores the paths; the links change at the next FillRecentFilesGroup.
    m_recentFiles = std::move(paths);
}

void MainFrame::FillRecentFilesGroup()
{
    BrantolAppToolboxGroup* record = m_startupHost->FindGroup(IDS_RECENT_FILES.value);
    if (record == nullptr)
        return;
    BrantolTaskPanelGroup* group = record->group;
    // Emptied first, so a refill replaces the old links and the "no recent files" text.
    group->RemoveAllItems();
    // The record of the first recent file command supplies the icon and the prompt for all the
    // links.
    const CommandRecord* command = FindCommandRecord(kFirstRecentFile);
    const QPixmap icon =
        command && command->icon ? QPixmap(QStringLiteral(":/icons/%1.png").arg(command->icon)) : QPixmap();
    const QString prompt = command ? QString::fromUtf8(std::string(CommandPrompt(*command)).c_str()) : QString();
    // Counts links, not paths: empty paths are skipped without using up an id. For "a", "" and
    // "b", the link for "b" gets kFirstRecentFile + 1. Code that turns an id back into a path has
    // to count the same way.
    int index = 0;
    for (const std::string& path : m_recentFiles) {
        if (path.empty())
            continue;
        const QString name = QString::fromStdString(std::filesystem::path(path).filename().string());
        group->AddLinkItem(kFirstRecentFile + index, name, QString::fromStdString(path), icon)
            ->Button()
            ->setStatusTip(prompt);
        ++index;
    }
    if (index == 0)
        group->AddTextItem(QString::fromStdString(appString(IDS_NO_RECENT_FILES)));
}

bool MainFrame::CreateDrawingToolbars()
{
    BrantolAppToolbox& host = *m_drawingHost;
    // Fills an empty panel and nothing else, so repeated calls do not double the groups.
    if (!host.HasWindow() || !host.IsEmpty())
        return true;
    // A row names one toolbar and one bitmap, so a group that mixes them is spread over several
    // rows with the same group id, as the vector editing group is over five. The row lists the
    // group before the toolbar, while AddGroup takes the toolbar first.
    struct Row {
        int groupId, toolbarId, bitmapId;
        std::vector<int> commands;
    };
    const Row rows[] = {
        {IDS_FILE_OPERATIONS.value,
         128,
         161,
         {ID_FILE_NEW.value, ID_FILE_OPEN.value, ID_FILE_SAVE.value, ID_FILE_IMPORT.value, 0, ID_EDIT_CUT.value,
          ID_EDIT_COPY.value, ID_EDIT_PASTE.value, ID_EDIT_UNDO.value, ID_EDIT_REDO.value}},
        {IDS_VIEW_CONTROL_2D.value,
         140,
         159,
         {ID_PAN.value, ID_ZOOM_BOX.value, ID_ZOOM_TO_DRAWING.value, ID_ZOOM_SELECTED.value}},
        {IDS_VIEW_CONTROL_2D.value, 202, 201, {ID_SHOW_TOOLPATHS_TAB.value}},
        {IDS_CREATE_VECTORS.value,
         156,
         160,
         {ID_CENTRE_AND_RADIUS.value, ID_DRAW_ELLIPSE.value, ID_DRAW_RECTANGLE.value, ID_DRAW_TEXT.value}},
        {IDS_EDIT_VECTORS.value,
         226,
         225,
         {ID_SELECT_CURSOR.value, ID_NODE_EDITING_MODE.value, ID_TRANSFORM_CURSOR.value}},
        {IDS_EDIT_VECTORS.value,
         156,
         160,
         {ID_GROUP_VECTORS.value, ID_UNGROUP_VECTORS.value, ID_MEASURE_TOOL.value, 0}},
        {IDS_EDIT_VECTORS.value, 226, 225, {ID_MOVE.value, ID_SCALE.value, ID_ROTATE.value, ID_MIRROR.value}},
        {IDS_EDIT_VECTORS.value, 156, 160, {0, ID_JOIN_VECTORS.value}},
        {IDS_EDIT_VECTORS.value,
         350,
         349,
         {ID_JOIN_WITH_LINE.value, ID_JOIN_MOVE_END_POINTS.value, ID_CLOSE_WITH_LINE.value,
          ID_CLOSE_MOVE_END_POINTS.value}},
        {IDS_ALIGN_VECTORS.value,
         261,
         229,
         {ID_CENTRE_IN_MATERIAL.value, ID_CENTRE_X_IN_MATERIAL.value, ID_CENTRE_Y_IN_MATERIAL.value, 0,
          ID_ALIGN_CENTRE.value, ID_ALIGN_LEFT.value, ID_ALIGN_RIGHT.value, ID_ALIGN_TOP.value, ID_ALIGN_BOTTOM.value,
          ID_CENTRE_HORIZONTALLY.value, ID_CENTRE_VERTICALLY.value}},
    };
    // Stops at the first row that fails; the groups added before it stay in the panel.
    for (const Row& row : rows)
        if (!AddGroup(host, row.toolbarId, row.groupId, row.commands, row.bitmapId))
            return false;
    const std::pair<int, int> images[] = {
        {166, 236}, {183, 166}, {211, 208},
        {234, 230}, {235, 229}, {236, 232},
        {237, 233}, {247, 234}, {246, ID_DRAW_ELLIPSE.value},
        {250, 249}, {344, 279}, {347, 344},
        {377, 347}, {378, 348}, {426, 424},
        {447, 426}, {458, 457}, {461, 458},
        {478, 478}, {479, 479}, {482, 480},
    };
    for (const auto& [bitmap, image] : images)
        host.LoadGroupImage(bitmap, image);
    return true;
}

bool MainFrame::ShowToolpathPanel(bool withList, bool withOperations)
{
    BrantolAppToolbox& host = *m_toolpathHost;
    // A missing window is not an error: OnPaneShown asks for the list and the operations when the
    // pane first shows.
    if (!host.HasWindow())
        return true;
    if (withList) {
        if (!AddGroup(host, 128, IDS_TOOLPATH_LIST.value, {}, 161))
            return false;
        BrantolTaskPanelGroup* group = host.FindGroup(IDS_TOOLPATH_LIST.value)->group;
        group->SetExpandable(false);
        // A new list each time; the one of the last layout goes once this one stands.
        auto* list = new CToolpathListDialog(&mcToolpathManager::Global());
        // On failure m_toolpathList still names the earlier list, because it is replaced further
        // down.
        if (!list->Create(IDD_TOOLPATH_LIST.value, host.GetTaskPanel())) {
            delete list;
            return false;
        }
        group->SetIconIndex(IDD_TOOLPATH_LIST.value);
        group->RemoveAllItems();
        BrantolTaskPanelControl* item = group->AddControlItem(list);
        item->SetMargins(0, 0, 0, 0);
        // The item takes the list's own height, which is why the list is created before it is
        // placed.
        item->SetSize(list->height());
        group->SetExpanded(true);
        group->SetExpandable(false);
        list->SetTaskPanelItem(item);
        // Later: the layout may be asked for from inside the old list's own handler.
        if (m_toolpathList)
            m_toolpathList->deleteLater();
        m_toolpathList = list;
        host.GetTaskPanel()->Reposition();
    }
    // Unlike the list, the operations are made once. Forms that call with the list alone leave
    // them as they are.
    if (withOperations && !host.FindGroup(IDS_TOOLPATH_OPERATIONS.value)) {
        if (!AddGroup(host, 202, IDS_TOOLPATH_OPERATIONS.value,
                      {ID_SETUP_MATERIAL.value, ID_PROFILE_TOOLPATH.value, ID_POCKET_TOOLPATH.value,
                       ID_DRILLING_TOOLPATH.value, 0, ID_EDIT_TOOLPATH.value, ID_COPY_TOOLPATH.value,
                       ID_DELETE_TOOLPATH.value, ID_SAVE_TOOLPATH.value, 0, ID_SIMULATE_TOOLPATHS.value},
                      201) ||
            !AddGroup(host, 140, IDS_TOOLPATH_OPERATIONS.value, {ID_ZOOM_TO_DRAWING.value}, 159) ||
            !AddGroup(host, 242, IDS_TOOLPATH_OPERATIONS.value,
                      {ID_VIEW_PLAN.value, ID_VIEW_ISO.value, ID_SHOW_DRAWING_TAB.value}, 241))
            return false;
        BrantolTaskPanelGroup* group = host.FindGroup(IDS_TOOLPATH_OPERATIONS.value)->group;
        group->SetItemLayout(kItemLayoutImages);
        group->SetMaxItemsInRow(6);
        host.GetTaskPanel()->SetMargins(kToolpathMargins);
        const std::pair<int, int> images[] = {
            {206, 250}, {212, 185}, {211, 205}, {220, 207}, {232, 231}, {329, 274},
            {330, 276}, {331, 277}, {333, 278}, {332, 275}, {455, 427},
        };
        for (const auto& [bitmap, image] : images)
            host.LoadGroupImage(bitmap, image);
    }
    // Sent even if the toolpaths have not changed, so that those watching the manager catch up
    // with the rebuilt panel.
    mcToolpathManager::Global().NotifyListChanged();
    return true;
}

CToolpathListDialog* MainFrame::ToolpathList() const
{
    return m_toolpathList;
}

bool MainFrame::ShowToolpathSaveForm()
{
    BrantolAppToolbox& host = *m_toolpathHost;
    // Checked before the form is made, so a refusal leaves nothing to delete.
    if (!host.HasWindow())
        return false;
    auto* form = new ToolpathSaveFormWidget(&mcToolpathManager::Global());
    // The order sets the panel's arrangement: the old form goes, the list is built anew, and the
    // new form is added after it.
    host.CloseForm();
    // The saver is not exclusive: it stands under the toolpath list.
    if (!form->IsExclusive())
        ShowToolpathPanel(true, false);
    return host.ShowForm(form, IDD_SAVE_TOOLPATH.value, IDS_SAVE_TOOLPATHS_CAPTION, IDD_SAVE_TOOLPATH.value) != nullptr;
}

bool MainFrame::ShowToolpathSummaryForm()
{
    BrantolAppToolbox& host = *m_toolpathHost;
    if (!host.HasWindow())
        return false;
    auto* form = new ToolpathSummaryFormWidget(&mcToolpathManager::Global());
    host.CloseForm();
    // The list is put back above a form that shares the panel, as for the save form.
    if (!form->IsExclusive())
        ShowToolpathPanel(true, false);
    return host.ShowForm(form, IDD_TOOLPATH_SUMMARY_FORM.value, IDS_MACHINING_TIME_CAPTION,
                         IDD_TOOLPATH_SUMMARY_FORM.value) != nullptr;
}

void MainFrame::RepaintDrawingPanel()
{
    if (m_drawingHost->HasWindow())
        m_drawingHost->GetTaskPanel()->Canvas()->update();
}

void MainFrame::RepaintToolpathPanel()
{
    if (m_toolpathHost->HasWindow())
        m_toolpathHost->GetTaskPanel()->Canvas()->update();
}

bool MainFrame::EnableBars(bool enable)
{
    if (!menuBar())
        return false;
    menuBar()->setEnabled(enable);
    // The start-up host is not touched, so its links stay as they were.
    m_drawingHost->setEnabled(enable);
    m_toolpathHost->setEnabled(enable);
    return true;
}

QWidget* MainFrame::GetActiveChildView() const
{
    // The current window, not the active one: activeSubWindow() is null
    // while the main window itself is not the active window (a dialog or
    // another program in front), and commands still reach the view then.
    if (auto* child = qobject_cast<ChildFrame*>(m_mdiClient->currentSubWindow()))
        return child->GetView();
    // Null when no window is current or the current one is not a ChildFrame.
    return nullptr;
}

ChildFrame* MainFrame::AddChildFrame(QWidget* view)
{
    // Asked before the new window is added, since the list would not be empty afterwards.
    const bool first = m_mdiClient->subWindowList().isEmpty();
    auto* child = new ChildFrame(view);
    m_mdiClient->addSubWindow(child);
    // The view takes its first size as the one it fits the material into:
    // give it the document area's now rather than a default that grows.
    child->resize(m_mdiClient->viewport()->size());
    if (first)
        child->showMaximized();
    else
        child->show();
    return child;
}

// --- Status bar -------------------------------------------------------------------------

void MainFrame::SetCursorPosText(bool show, double x, double y)
{
    m_pane1->setText(QString::fromStdString(CursorPosText(show, x, y)));
}

void MainFrame::SetCursorPos3dText(bool show, double x, double y, double z)
{
    // The 2D position is blanked so that both are not shown at once. The 3D position shares its
    // pane with the selection size, and whichever is written last stands.
    if (show)
        m_pane1->setText(QStringLiteral(" "));
    m_pane2->setText(QString::fromStdString(CursorPos3dText(show, x, y, z)));
}

void MainFrame::UpdateSelectionPane(bool designOpen, int selectedCount, const geBox2& selectionBox)
{
    if (!designOpen) {
        m_pane1->clear();
        m_pane2->clear();
        return;
    }
    // Clears the selection pane alone; the cursor position beside it stays, unlike when no design
    // is open.
    if (selectedCount <= 0 || selectionBox.IsEmpty()) {
        m_pane2->clear();
        return;
    }
    m_pane2->setText(QString::fromStdString(
        SelectionPaneText(selectionBox.Width(), selectionBox.Height(), selectedCount)));
}

bool MainFrame::event(QEvent* event)
{
    // A hovered menu entry or link sends its prompt; the message pane shows
    // it, and "Ready" again once the pointer leaves (an empty prompt).
    if (event->type() == QEvent::StatusTip) {
        // The event is not passed on: QMainWindow would show the tip as a temporary status bar
        // message, which hides the message pane while it lasts. Setting the pane's own text keeps
        // all three panes visible.
        const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
        m_panes0->setText(tip.isEmpty() ? QString::fromStdString(appString(IDS_READY)) : tip);
        return true;
    }
    return QMainWindow::event(event);
}

QString MainFrame::PaneText(int pane) const
{
    switch (pane) {
    case 0: return m_panes0->text();
    case 1: return m_pane1->text();
    case 2: return m_pane2->text();
    default: return {};
    }
}

void MainFrame::resizeEvent(QResizeEvent* event)
{
    // The base class lays out the docks and the document area before the zoom command is sent. The
    // command goes out whether or not a design is open.
    QMainWindow::resizeEvent(event);
    // Every resize fits the drawing to the view.
    postCommand(kZoomExtents);
}

// --- The frame as the 2D view sees it ----------------------------------------------------

void MainFrameCadSeam::SetCursorPosText(bool show, double x, double y)
{
    // m_frame is a callable asked at each use, so the adapter keeps no frame pointer of its own.
    // If it is unset or returns null, the call does nothing.
    if (MainFrame* frame = m_frame ? m_frame() : nullptr)
        frame->SetCursorPosText(show, x, y);
}

void MainFrameCadSeam::CreateDrawingToolbars()
{
    if (MainFrame* frame = m_frame ? m_frame() : nullptr)
        frame->CreateDrawingToolbars();
}

kxDrawingPanelForm* MainFrameCadSeam::GetDrawingPanelForm()
{
    MainFrame* frame = m_frame ? m_frame() : nullptr;
    // Null too when the panel shows no form or one of another kind, which the cast tells apart.
    return frame != nullptr ? dynamic_cast<kxDrawingPanelForm*>(frame->DrawingHost().GetCurrentForm()) : nullptr;
}

kxToolpathPanelForm* MainFrameCadSeam::GetToolpathPanelForm()
{
    MainFrame* frame = m_frame ? m_frame() : nullptr;
    return frame != nullptr ? dynamic_cast<kxToolpathPanelForm*>(frame->ToolpathHost().GetCurrentForm()) : nullptr;
}

void MainFrameCadSeam::DestroyCurrentForm()
{
    // Reaches the drawing host alone; a form in the toolpath panel stays.
    if (MainFrame* frame = m_frame ? m_frame() : nullptr)
        frame->DrawingHost().DestroyCurrentForm();
}
