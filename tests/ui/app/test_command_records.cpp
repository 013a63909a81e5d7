#include <gtest/gtest.h>

#include <QAction>
#include <QDockWidget>
#include <QEnterEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/command_router.h"
#include "app_under_test.h"
#include "platform/busy_guard.h"
#include "platform/command_record.h"

namespace {

// A command entry of the menu bar: its id (from the "command_<id>" name)
// and its action.
struct MenuCommand {
    int id;
    QAction* action;
};

void collectCommands(const QMenu& menu, std::vector<MenuCommand>& found)
{
    static const QString prefix = QStringLiteral("command_");
    for (QAction* action : menu.actions()) {
        if (QMenu* submenu = action->menu()) {
            collectCommands(*submenu, found);
        } else if (!action->isSeparator()) {
            ASSERT_TRUE(action->objectName().startsWith(prefix)) << action->text().toStdString();
            bool ok = false;
            const int id = action->objectName().mid(prefix.size()).toInt(&ok);
            ASSERT_TRUE(ok) << action->objectName().toStdString();
            found.push_back({id, action});
        }
    }
}

std::vector<MenuCommand> menuCommands(MainFrame& frame)
{
    std::vector<MenuCommand> found;
    for (QAction* title : frame.menuBar()->actions()) {
        if (QMenu* menu = title->menu()) {
            collectCommands(*menu, found);
        }
    }
    return found;
}

// The window's keys of commands without a menu entry ("accelerator_<id>").
std::vector<MenuCommand> acceleratorCommands(MainFrame& frame)
{
    static const QString prefix = QStringLiteral("accelerator_");
    std::vector<MenuCommand> found;
    for (QAction* action : frame.actions()) {
        if (action->objectName().startsWith(prefix)) {
            found.push_back({action->objectName().mid(prefix.size()).toInt(), action});
        }
    }
    return found;
}

// The links of the task panels (drawing, toolpaths, start-up) with their buttons.
std::vector<std::pair<int, BrantolTaskPanelLink*>> taskPanelLinksOf(MainFrame& frame)
{
    std::vector<std::pair<int, BrantolTaskPanelLink*>> found;
    for (BrantolAppToolbox* host : {&frame.DrawingHost(), &frame.ToolpathHost(), &frame.StartupHost()}) {
        for (const auto& group : host->GroupRecords()) {
            for (BrantolTaskPanelLink* link : group->group->Links()) {
                // Ids of 0 and below are spacers, no command.
                if (link->GetID() > 0) {
                    found.emplace_back(link->GetID(), link);
                }
            }
        }
    }
    return found;
}

// The pointer entering a widget, delivered at once (the window system hands
// over real pointer moves late).
void hoverOver(QWidget& widget)
{
    const QPointF centre = QRectF(widget.rect()).center();
    QEnterEvent enter(centre, centre, QPointF(widget.mapToGlobal(centre.toPoint())));
    QCoreApplication::sendEvent(&widget, &enter);
}

// The mnemonic letter of a menu text ("Zoom &Extents": 'e'); 0 for none.
QChar menuMnemonicOf(const QString& text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            if (text[i + 1] != QLatin1Char('&')) {
                return text[i + 1].toLower();
            }
            ++i;
        }
    }
    return QChar();
}

std::string nameOf(int id)
{
    const CommandRecord* record = FindCommandRecord(id);
    return record ? record->name : std::to_string(id);
}

// The application as main() starts it, on the real main window with the
// real design template.
class CommandRecordsOnMainFrame : public ::testing::Test, public AppUnderTest<MainFrameSeam> {
protected:
    CommandRecordsOnMainFrame() { Start(); }

    // The main frame shown at 1000 x 700 with a new design on its material.
    void showFrameWithNewDesign()
    {
        ASSERT_TRUE(started);
        ASSERT_NO_FATAL_FAILURE(ShowMainWindow());
        ASSERT_NE(NewDesignWithMaterialAccepted(), nullptr);
    }

    MainFrameSeam*& seam = frame;
};

}  // namespace

// Both menus (no design, a design open) show each command as its record says.
TEST_F(CommandRecordsOnMainFrame, EveryMenuEntryShowsItsCommandsRecord)
{
    ASSERT_TRUE(started);
    for (const bool noDocument : {true, false}) {
        seam->SetNoDocumentLayout(noDocument);
        const std::vector<MenuCommand> commands = menuCommands(seam->Frame());
        ASSERT_FALSE(commands.empty()) << "no document: " << noDocument;
        const std::vector<MenuCommand> keys = acceleratorCommands(seam->Frame());
        EXPECT_EQ(keys.empty(), noDocument);
        for (const auto& [id, action] : keys) {
            const CommandRecord* record = FindCommandRecord(id);
            ASSERT_NE(record, nullptr) << "accelerator " << id << " has no record";
            EXPECT_STRNE(record->keys, "") << record->name;
            EXPECT_EQ(action->text().toStdString(), record->text) << record->name;
            EXPECT_EQ(action->shortcut(), QKeySequence(QString::fromUtf8(record->keys))) << record->name;
        }
        for (const auto& [id, action] : commands) {
            const CommandRecord* record = FindCommandRecord(id);
            ASSERT_NE(record, nullptr) << "command " << id << " has no record";
            EXPECT_STRNE(record->text, "") << record->name;
            EXPECT_EQ(action->text().toStdString(), record->text) << record->name;
            EXPECT_EQ(action->shortcut(), QKeySequence(QString::fromUtf8(record->keys))) << record->name;
            EXPECT_EQ(action->statusTip().toStdString(), CommandPrompt(*record)) << record->name;
            EXPECT_EQ(action->toolTip().toStdString(), CommandTooltip(*record)) << record->name;
            EXPECT_EQ(action->icon().isNull(), record->icon == 0) << record->name;
            EXPECT_EQ(seam->Frame().MenuAction(id), action) << record->name;
        }
    }
}

// Every command a menu or a key lists runs somewhere: with a design open, the view,
// the design, the frame or the application handles it, with the design's
// 2D view in front or with the 3D view in front (Zoom Extents of the menu
// is the 3D view's alone).
TEST_F(CommandRecordsOnMainFrame, EveryCommandAMenuListsHasAHandler)
{
    ASSERT_NO_FATAL_FAILURE(showFrameWithNewDesign());
    MainFrame& window = seam->Frame();
    std::set<int> unhandled;
    for (const bool noDocument : {true, false}) {
        seam->SetNoDocumentLayout(noDocument);
        for (const MenuCommand& command : menuCommands(window)) {
            unhandled.insert(command.id);
        }
        for (const MenuCommand& command : acceleratorCommands(window)) {
            unhandled.insert(command.id);
        }
    }
    seam->SetNoDocumentLayout(false);
    ASSERT_GT(unhandled.size(), 50u) << "both menus' commands";
    const auto dropHandled = [&] { std::erase_if(unhandled, [&](int id) { return app.Router().Handles(id); }); };
    ASSERT_FALSE(app.Is3dViewActive());
    dropHandled();
    ASSERT_TRUE(app.Router().Route(ID_DISPLAY_3D_VIEW));
    app.Router().RunPosted();
    ASSERT_TRUE(app.Is3dViewActive());
    dropHandled();
    for (int id : unhandled) {
        ADD_FAILURE() << nameOf(id) << " is listed in a menu without a handler";
    }
}

// While a computation runs, a menu entry stays as it was when its record
// says the command only looks, and is disabled otherwise.
TEST_F(CommandRecordsOnMainFrame, WhileAComputationRunsMenuEntriesFollowTheirRecordsEffect)
{
    ASSERT_NO_FATAL_FAILURE(showFrameWithNewDesign());
    MainFrame& window = seam->Frame();
    seam->SetNoDocumentLayout(false);
    std::vector<std::pair<int, bool>> idle;
    for (const MenuCommand& command : menuCommands(window)) {
        if (app.Router().Handles(command.id)) {
            idle.emplace_back(command.id, app.Router().Update(command.id).enabled);
        }
    }
    ASSERT_FALSE(idle.empty());
    int lookingAndEnabled = 0;
    BusyGuard::Hold computing;
    for (const auto& [id, enabled] : idle) {
        const CommandRecord* record = FindCommandRecord(id);
        ASSERT_NE(record, nullptr) << id;
        const bool looks = record->effect == BusyGuard::Effect::ViewOnly;
        EXPECT_EQ(app.Router().Update(id).enabled, looks && enabled) << record->name;
        lookingAndEnabled += looks && enabled ? 1 : 0;
    }
    EXPECT_GT(lookingAndEnabled, 0) << "some view-only command stays enabled";
}

// Every command the window places (menus, keys, the task panels' links) has
// its text, its status prompt and tooltip, an icon where it is a link's, and
// exactly one handler in the chain that runs it: a second handler further
// down the chain would never run.
TEST_F(CommandRecordsOnMainFrame, EveryPlacedCommandHasItsFactsAndOneHandler)
{
    ASSERT_NO_FATAL_FAILURE(showFrameWithNewDesign());
    MainFrame& window = seam->Frame();
    std::set<int> placed;
    std::set<int> linked;
    for (const bool noDocument : {true, false}) {
        seam->SetNoDocumentLayout(noDocument);
        for (const MenuCommand& command : menuCommands(window)) {
            placed.insert(command.id);
        }
        for (const MenuCommand& command : acceleratorCommands(window)) {
            placed.insert(command.id);
        }
        for (const auto& [id, link] : taskPanelLinksOf(window)) {
            linked.insert(id);
        }
    }
    seam->SetNoDocumentLayout(false);
    ASSERT_TRUE(window.ShowToolpathPanel(false, true));
    for (const auto& [id, link] : taskPanelLinksOf(window)) {
        linked.insert(id);
    }
    ASSERT_GT(linked.size(), 40u) << "the panels' links";
    placed.insert(linked.begin(), linked.end());
    std::map<int, int> handlers;
    const auto countHandlers = [&] {
        for (int id : placed) {
            const int count = app.Router().HandlerCount(id);
            EXPECT_LE(count, 1) << nameOf(id) << " has a handler that never runs";
            handlers[id] = std::max(handlers[id], count);
        }
    };
    ASSERT_FALSE(app.Is3dViewActive());
    countHandlers();
    ASSERT_TRUE(app.Router().Route(ID_DISPLAY_3D_VIEW));
    app.Router().RunPosted();
    ASSERT_TRUE(app.Is3dViewActive());
    countHandlers();
    for (int id : placed) {
        const CommandRecord* record = FindCommandRecord(id);
        ASSERT_NE(record, nullptr) << id;
        EXPECT_STRNE(record->text, "") << record->name;
        EXPECT_NE(CommandPrompt(*record), "") << record->name;
        EXPECT_NE(CommandShortName(*record), "") << record->name;
        if (linked.count(id) != 0) {
            EXPECT_NE(record->icon, 0) << record->name << " is a link without an icon";
        }
        EXPECT_EQ(handlers[id], 1) << record->name;
    }
}

// Hovering a menu entry shows its prompt in the status bar; leaving the
// menu shows "Ready" again.
TEST_F(CommandRecordsOnMainFrame, HoveringAMenuEntryShowsItsPromptInTheStatusBar)
{
    ASSERT_NO_FATAL_FAILURE(showFrameWithNewDesign());
    MainFrame& window = seam->Frame();
    int hovered = 0;
    const std::function<void(QMenu&)> hoverEach = [&](QMenu& menu) {
        for (QAction* action : menu.actions()) {
            // A disabled entry cannot be made current, so it sends no prompt.
            if (action->isSeparator() || !action->isVisible() || !action->isEnabled()) {
                continue;
            }
            if (action->menu() != nullptr) {
                continue;
            }
            const int id = action->objectName().mid(QStringLiteral("command_").size()).toInt();
            const CommandRecord* record = FindCommandRecord(id);
            ASSERT_NE(record, nullptr) << action->text().toStdString();
            // The entry the pointer is over becomes the menu's active one; made
            // so directly, since the window system hands over pointer moves late.
            menu.setActiveAction(action);
            EXPECT_EQ(window.PaneText(0).toStdString(), CommandPrompt(*record)) << record->name;
            EXPECT_NE(window.PaneText(0).toStdString(), "Ready") << record->name;
            ++hovered;
        }
    };
    for (QAction* title : window.menuBar()->actions()) {
        QMenu* menu = title->menu();
        ASSERT_NE(menu, nullptr);
        window.menuBar()->setActiveAction(title);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu)) << title->text().toStdString();
        hoverEach(*menu);
        menu->close();
        QCoreApplication::processEvents();
    }
    EXPECT_GT(hovered, 30);
    EXPECT_EQ(window.PaneText(0).toStdString(), "Ready");
}

// Hovering a task-panel link shows its command's prompt too, and its
// tooltip names the shortcut.
TEST_F(CommandRecordsOnMainFrame, HoveringAPanelLinkShowsItsPromptInTheStatusBar)
{
    ASSERT_NO_FATAL_FAILURE(showFrameWithNewDesign());
    MainFrame& window = seam->Frame();
    window.ShowDrawingPane(true, false);
    QCoreApplication::processEvents();
    int hovered = 0;
    for (const auto& [id, link] : taskPanelLinksOf(window)) {
        if (!link->Button()->isVisible()) {
            continue;
        }
        const CommandRecord* record = FindCommandRecord(id);
        ASSERT_NE(record, nullptr) << id;
        hoverOver(*link->Button());
        EXPECT_EQ(window.PaneText(0).toStdString(), CommandPrompt(*record)) << record->name;
        EXPECT_EQ(link->Button()->toolTip().toStdString(), CommandTooltip(*record)) << record->name;
        ++hovered;
    }
    EXPECT_GT(hovered, 20);
    EXPECT_EQ(CommandTooltip(*FindCommandRecord(ID_ZOOM_BOX)), "Zoom Box (Z)");
}

// The View and Toolpaths menus give each entry a mnemonic of its own, and no
// entry's text repeats the shortcut the menu shows beside it.
TEST_F(CommandRecordsOnMainFrame, MenuEntriesHaveOwnMnemonicsAndNoShortcutInTheirText)
{
    ASSERT_NO_FATAL_FAILURE(showFrameWithNewDesign());
    MainFrame& window = seam->Frame();
    for (QAction* title : window.menuBar()->actions()) {
        QMenu* menu = title->menu();
        ASSERT_NE(menu, nullptr);
        const bool needsMnemonics = title->text() == "&View" || title->text() == "&Toolpaths";
        std::set<QChar> letters;
        std::vector<MenuCommand> commands;
        collectCommands(*menu, commands);
        for (const auto& [id, action] : commands) {
            const std::string text = action->text().toStdString();
            if (!action->shortcut().isEmpty()) {
                const std::string keys = action->shortcut().toString(QKeySequence::NativeText).toStdString();
                EXPECT_EQ(text.find("(" + keys + ")"), std::string::npos) << text;
            }
            if (needsMnemonics) {
                const QChar letter = menuMnemonicOf(action->text());
                EXPECT_FALSE(letter.isNull()) << text << " has no mnemonic";
                EXPECT_TRUE(letters.insert(letter).second) << text << " shares its mnemonic";
            }
        }
    }
}
