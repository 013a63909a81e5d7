/*
 * Starts the application on its real main window and drives it as a user would, through drops,
 * link clicks, close requests and menus. The fixture does the whole start in its constructor, and
 * its tests check the stored result first. Fake documents note in a shared log what was opened,
 * and a recording message service supplies the answers to questions. Commands from links and menus
 * are only posted, so a test must run the router's posted queue before it looks for their effect.
 * The last test needs no application and checks the wheel and hit testing of a plain widget's
 * view.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>

#include <memory>
#include <string>
#include <vector>

#include "app/brantol_app.h"
#include "app/command_dispatcher.h"
#include "app/gui_root.h"
#include "app/main_frame_seam.h"
#include "app_test_support.h"
#include "cad/view_seams.h"
#include "core/app_profile.h"
#include "generated/command_ids.h"
#include "generated/string_ids.h"
#include "root/composition_root.h"
#include "support/recording_message_service.h"
#include "support/temp_dir.h"
#include "ui/task_panel.h"
#include "ui/toolbox.h"

namespace {

// The application started as main() starts it, on the real main window,
// with a template of fake designs and a recording message service.
class AppOnMainFrame : public ::testing::Test {
protected:
    AppOnMainFrame()
    {
        // Written before InitInstance, so the start page already has one recent file to list.
        WriteAppProfileString("Recent File List", "File1", "/designs/older.dqz");
        BrantolApp::StartupOptions o;
        o.programPath = (install.path() / "bin" / "brantol").string();
        // The raw pointer is taken before ownership leaves with the return value. Until the
        // application calls this, seam stays null.
        o.makeFrame = [this] {
            auto made = std::make_unique<MainFrameSeam>();
            seam = made.get();
            return made;
        };
        o.makeTemplate = [this] { return std::make_unique<FakeTemplate>(log); };
        started = app.InitInstance(o);
    }

    // Called from the initializer of root, so it may use only members declared above root. The
    // recording service is set after AddTo, so it is the one that stays in messages.
    CompositionServices services()
    {
        CompositionServices s;
        appSet.AddTo(s);
        s.messages = &messages;
        return s;
    }

    // Reads the paths from the link buttons' tooltips, in the order the group holds them. A
    // missing group gives an empty list, just as a group without links does.
    std::vector<std::string> recentLinks()
    {
        std::vector<std::string> paths;
        BrantolAppToolboxGroup* recent = seam->Frame().StartupHost().FindGroup(IDS_RECENT_FILES.value);
        if (recent == nullptr)
            return paths;
        for (BrantolTaskPanelLink* link : recent->group->Links())
            paths.push_back(link->Button()->toolTip().toStdString());
        return paths;
    }

    // The order of these members matters: they are built from top to bottom and destroyed in
    // reverse. The configuration home is in place before the application exists, and the log and
    // messages outlive it.
    ScopedConfigHome config;
    TempDir install;
    RecordingMessageService messages;
    DocumentLog log;
    BrantolApp app;
    ApplicationServiceSet appSet{app};
    CompositionRoot root{services()};
    MainFrameSeam* seam = nullptr;
    // Google Test's fatal assertions can't be used in a constructor, so the result is kept for the
    // tests to assert.
    bool started = false;
};

}  // namespace

TEST_F(AppOnMainFrame, APlainStartShowsTheStartPageWithTheRecentFiles)
{
    ASSERT_TRUE(started);
    MainFrame& frame = seam->Frame();
    EXPECT_EQ(frame.windowTitle(), "Brantol Halix");
    EXPECT_TRUE(frame.isVisible());
    EXPECT_TRUE(frame.IsPaneOpen(MainFrame::kStartupPane));
    EXPECT_FALSE(frame.IsPaneOpen(MainFrame::kDrawingPane));
    EXPECT_EQ(frame.CurrentMenu(), 128);
    EXPECT_EQ(recentLinks(), std::vector<std::string>{"/designs/older.dqz"});
    // The 2D view's frame seam is this window's.
    ASSERT_NE(kxFrame(), nullptr);
    // Both values are shown with four decimals, so 1.5 becomes 1.5000 and 2.25 becomes 2.2500.
    kxFrame()->SetCursorPosText(true, 1.5, 2.25);
    EXPECT_EQ(frame.PaneText(1).toStdString(), "X:  1.5000 Y:  2.2500 ");
    EXPECT_EQ(kxFrame()->GetDrawingPanelForm(), nullptr);
}

TEST_F(AppOnMainFrame, AFileDroppedOnTheWindowIsOpenedAndListed)
{
    ASSERT_TRUE(started);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/designs/dropped.dqz")});
    // The events only point to the mime data, so it must outlive both. sendEvent would deliver the
    // drop even after a refused enter, which is why acceptance is checked on its own.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&seam->Frame(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&seam->Frame(), &drop);
    EXPECT_EQ(log.opened, std::vector<std::string>{"/designs/dropped.dqz"});
    ASSERT_NE(app.GetActiveCadDoc(), nullptr);
    // The newly opened file goes in front of the one listed at the start.
    EXPECT_EQ(recentLinks(), (std::vector<std::string>{"/designs/dropped.dqz", "/designs/older.dqz"}));
}

TEST_F(AppOnMainFrame, ARecentFileLinkOpensItsDesign)
{
    ASSERT_TRUE(started);
    BrantolAppToolboxGroup* recent = seam->Frame().StartupHost().FindGroup(IDS_RECENT_FILES.value);
    ASSERT_NE(recent, nullptr);
    // Fatal, because the click below indexes the first link.
    ASSERT_EQ(recent->group->Links().size(), 1u);
    QTest::mouseClick(recent->group->Links()[0]->Button(), Qt::LeftButton);
    // The link posts its command; it runs once the click's handler is done.
    EXPECT_TRUE(log.opened.empty());
    app.Router().RunPosted();
    EXPECT_EQ(log.opened, std::vector<std::string>{"/designs/older.dqz"});
}

TEST_F(AppOnMainFrame, ClosingTheWindowAsksToSaveAModifiedDesign)
{
    ASSERT_TRUE(started);
    ASSERT_NE(app.OpenDocumentFile("/designs/a.dqz"), nullptr);
    // The fake's flag stands in for an edit and makes the close ask. A document of another type
    // would throw here, as the cast is to a reference.
    dynamic_cast<FakeDocument&>(*app.GetActiveCadDoc()).modified = true;
    messages.answers = {IDCANCEL};
    // A QCloseEvent starts out accepted, so finding it not accepted proves that the window refused
    // to close.
    QCloseEvent keep;
    QApplication::sendEvent(&seam->Frame(), &keep);
    EXPECT_FALSE(keep.isAccepted());
    EXPECT_NE(app.GetActiveCadDoc(), nullptr);
    messages.answers = {IDNO};
    // A fresh event is needed, because the first one remains ignored. This time the answer No lets
    // the design go without saving.
    QCloseEvent close;
    QApplication::sendEvent(&seam->Frame(), &close);
    EXPECT_TRUE(close.isAccepted());
    EXPECT_EQ(app.GetActiveCadDoc(), nullptr);
    // The placement was kept as the window closed.
    EXPECT_FALSE(GetAppProfileString("Settings", "MainWndPos", "").empty());
}

TEST_F(AppOnMainFrame, MenuEntriesTakeTheirUpdateHandlersStatesWhenTheMenuOpens)
{
    ASSERT_TRUE(started);
    CommandDispatcher dispatcher(app.Router());
    seam->SetNoDocumentLayout(false);  // the menu of an open design
    QAction* time = seam->Frame().MenuAction(ID_DISPLAY_SIMULATION_TIME.value);
    QAction* retract = seam->Frame().MenuAction(ID_UPDATE_SIMULATION_EVERY_RETRACT.value);
    QAction* save = seam->Frame().MenuAction(ID_FILE_SAVE.value);
    ASSERT_NE(time, nullptr);
    ASSERT_NE(retract, nullptr);
    ASSERT_NE(save, nullptr);
    auto* menu = qobject_cast<QMenu*>(time->parent());
    ASSERT_NE(menu, nullptr);
    // popup() returns at once, unlike exec(), so the states can be read while the menu is open.
    menu->popup(QPoint(0, 0));
    EXPECT_TRUE(time->isEnabled());
    EXPECT_FALSE(time->isChecked());
    EXPECT_TRUE(retract->isChecked());
    menu->hide();
    // The entry posts its id; the application's handler flips the switch.
    time->trigger();
    app.Router().RunPosted();
    EXPECT_TRUE(app.DisplaySimulationTime);
    // Triggering a checkable action already toggles its own mark. Opening the menu again checks
    // that the update handler agrees with the application's switch.
    menu->popup(QPoint(0, 0));
    EXPECT_TRUE(time->isChecked());
    menu->hide();
    // Nobody handles Save without a design: disabled.
    auto* fileMenu = qobject_cast<QMenu*>(save->parent());
    ASSERT_NE(fileMenu, nullptr);
    fileMenu->popup(QPoint(0, 0));
    EXPECT_FALSE(save->isEnabled());
    fileMenu->hide();
}

// Views in document windows that are not the application's own kind answer
// through the widget: inside its rectangle on screen, and the wheel turn
// arrives as a wheel event with the flags' keys and buttons.
TEST(WidgetChildView, AnswersForAPlainViewWidget)
{
    struct Recorder : QWidget {
        void wheelEvent(QWheelEvent* event) override
        {
            // Only the vertical turn is recorded.
            deltas.push_back(event->angleDelta().y());
            modifiers = event->modifiers();
            event->accept();
        }
        std::vector<int> deltas;
        Qt::KeyboardModifiers modifiers;
    } widget;
    widget.setGeometry(100, 100, 200, 150);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    WidgetChildView view;
    view.SetWidget(&widget);
    EXPECT_EQ(view.ViewKind(), AppChildView::Kind::Other);
    const QPoint inside = widget.mapToGlobal(QPoint(10, 10));
    // The widget is 200 wide, so x = 250 lies 50 past its right edge, while y = 10 is within its
    // height. Only the horizontal test can reject this point.
    const QPoint outside = widget.mapToGlobal(QPoint(250, 10));
    EXPECT_TRUE(view.ContainsScreenPoint(inside.x(), inside.y()));
    EXPECT_FALSE(view.ContainsScreenPoint(outside.x(), outside.y()));
    EXPECT_TRUE(view.OnMouseWheel(WheelFlags(Qt::NoButton, Qt::ControlModifier), 240, inside.x(), inside.y()));
    EXPECT_EQ(widget.deltas, std::vector<int>{240});
    EXPECT_EQ(widget.modifiers, Qt::ControlModifier);
    // The flags round-trip.
    for (unsigned flags : {0u, 1u, 2u, 4u, 8u, 16u, 31u})
        EXPECT_EQ(WheelFlags(WheelButtons(flags), WheelModifiers(flags)), flags);
}
