/*
 * Drives a real main window through its public calls and reads back what it shows: open and
 * collapsed panes, menus, status texts, task panel groups and painted lines. A window starts on
 * its start page; SetNoDocumentLayout(false) moves it to the working layout, where the drawing and
 * toolpath panes share one place and bringing one forward collapses the other. Qt delivers part of
 * a layout change as events, so tests pump the event queue before they read pane states or sizes.
 * Material, CAD services and the view seam are installed by the tests that need them, for that
 * test's scope only.
 */
#include <gtest/gtest.h>

#include <QDockWidget>
#include <QMenuBar>
#include <QStatusBar>
#include <QApplication>
#include <QTest>
#include <QToolBar>

#include "core/box2.h"
#include "core/entity_group.h"
#include "ui/frame/frame_test_support.h"
#include "machining/job_material.h"
#include "machining/toolpath_fixtures.h"
#include "machining/toolpath_manager.h"
#include "platform/message_service.h"
#include "ui/main_frame.h"
#include "ui/task_panel_paint.h"
#include "ui/view2d_pane.h"
#include "ui/view2d_widget.h"
#include "cad/view_test_support.h"
#include "support/recording_message_service.h"

namespace {

// Tests keep their window in a local variable while the two recorders are fixture members, so the
// recorders exist before a window is built and are still there while it is torn down.
struct MainFrameTest : public testing::Test {
    // Waits until the window is really on screen, since visibility and pane widths mean little
    // before that. The check is an EXPECT because an ASSERT returns void and cannot be used in a
    // function that returns a value.
    std::unique_ptr<MainFrame> makeFrame(MainFrameOptions options = {})
    {
        auto frame = std::make_unique<MainFrame>(std::move(options));
        frame->resize(1200, 800);
        frame->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        return frame;
    }

    // Lists the group ids in panel order. GetTaskPanel() is used without a null check, so a test
    // first asserts HasWindow(): a host that has not been shown yet has no panel.
    std::vector<int> groupIds(BrantolAppToolbox& host)
    {
        std::vector<int> ids;
        for (BrantolTaskPanelGroup* group : host.GetTaskPanel()->Groups())
            ids.push_back(group->GetID());
        return ids;
    }

    // Registers itself through its own slot, so a click or resize ends as an id in its list and no
    // command is carried out.
    RecordingCommandPoster poster;
    RecordingMessageService messages;
};

}  // namespace

TEST_F(MainFrameTest, WithoutADesignOnlyTheStartPageShows)
{
    auto frame = makeFrame();
    EXPECT_TRUE(frame->IsPaneOpen(MainFrame::kStartupPane));
    EXPECT_FALSE(frame->IsPaneOpen(MainFrame::kDrawingPane));
    EXPECT_FALSE(frame->IsPaneOpen(MainFrame::kToolpathsPane));
    EXPECT_FALSE(frame->IsPaneOpen(MainFrame::kCommandPane));
    // Closed and collapsed are different states: without a design the drawing pane is not waiting
    // on the side strip either.
    EXPECT_FALSE(frame->IsPaneCollapsed(MainFrame::kDrawingPane));
    EXPECT_FALSE(frame->statusBar()->isVisible());
    EXPECT_EQ(frame->CurrentMenu(), 128);
    EXPECT_EQ(frame->MenuAction(57603), nullptr);
    // Asserted before the shortcut is read, because MenuAction answers null for an id the current
    // menu lacks, as it just did for 57603.
    ASSERT_NE(frame->MenuAction(57601), nullptr);
    EXPECT_EQ(frame->MenuAction(57601)->shortcut(), QKeySequence("Ctrl+O"));

    // The start page was built when its pane first showed.
    ASSERT_TRUE(frame->StartupHost().HasWindow());
    EXPECT_EQ(groupIds(frame->StartupHost()), (std::vector<int>{153, 155}));
    BrantolTaskPanelGroup* recent = frame->StartupHost().FindGroup(155)->group;
    // With no recent files the group is not left empty; it holds a single plain text item in place
    // of links.
    ASSERT_EQ(recent->Items().size(), 1u);
    auto* text = qobject_cast<BrantolTaskPanelText*>(recent->Items()[0]);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetText(), "No recently opened files");
    EXPECT_EQ(frame->StartupHost().GetTaskPanel()->GetMargins(), (BrantolPanelMargins{10, 132, 10, 20, 10}));
    // The drawing and toolpath hosts wait for their panes.
    EXPECT_FALSE(frame->DrawingHost().HasWindow());
    EXPECT_FALSE(frame->ToolpathHost().HasWindow());
}

TEST_F(MainFrameTest, RecentFilesAreLinksWithTheirPathsAsTooltips)
{
    auto frame = makeFrame();
    frame->SetRecentFiles({"/home/user/signs/Front Door.dqz", "/tmp/plaque.dqz"});
    // The start page was already built, with its empty list, when the window first showed. The
    // layout is applied again after the new list is set, and the group is looked up only
    // afterwards.
    frame->SetNoDocumentLayout(true);
    BrantolTaskPanelGroup* recent = frame->StartupHost().FindGroup(155)->group;
    const std::vector<BrantolTaskPanelLink*> links = recent->Links();
    ASSERT_EQ(links.size(), 2u);
    // Ids count up from 57616 by position in the list, so the second file is 57616 + 1 = 57617,
    // and that is the id its click must post.
    EXPECT_EQ(links[0]->GetID(), 57616);
    // Only the file name is shown, which can be the same for two files in different folders; the
    // tooltip carries the full path.
    EXPECT_EQ(links[0]->Caption(), "Front Door.dqz");
    EXPECT_EQ(links[0]->Button()->toolTip(), "/home/user/signs/Front Door.dqz");
    EXPECT_EQ(links[1]->GetID(), 57617);
    QTest::mouseClick(links[1]->Button(), Qt::LeftButton);
    EXPECT_EQ(poster.posted.back(), 57617);
}

TEST_F(MainFrameTest, TheWorkingLayoutHasTheDrawingPaneInFront)
{
    auto frame = makeFrame();
    frame->SetNoDocumentLayout(false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame->IsPaneOpen(MainFrame::kDrawingPane));
    EXPECT_TRUE(frame->IsPaneCollapsed(MainFrame::kToolpathsPane));
    // A collapsed pane does not count as open, so for the two working panes "open" means the one
    // in front.
    EXPECT_FALSE(frame->IsPaneOpen(MainFrame::kToolpathsPane));
    EXPECT_FALSE(frame->IsPaneOpen(MainFrame::kStartupPane));
    EXPECT_TRUE(frame->statusBar()->isVisible());
    EXPECT_EQ(frame->CurrentMenu(), 129);
    // Neither closable nor floatable: the user can bring the other pane forward but cannot lose
    // this one or pull it out of the window.
    EXPECT_FALSE(frame->Pane(MainFrame::kDrawingPane)->features() & QDockWidget::DockWidgetClosable);
    EXPECT_FALSE(frame->Pane(MainFrame::kDrawingPane)->features() & QDockWidget::DockWidgetFloatable);

    // The drawing groups, as the table gives them, merged by caption.
    ASSERT_TRUE(frame->DrawingHost().HasWindow());
    EXPECT_EQ(groupIds(frame->DrawingHost()), (std::vector<int>{130, 131, 132, 133, 375}));
    // The order matters as much as the content, because links are made in the order of this list.
    EXPECT_EQ(frame->DrawingHost().FindGroup(131)->commandIds,
              (std::vector<unsigned>{32795, 32798, 32800, 32958, 32915}));
    EXPECT_EQ(frame->DrawingHost().FindGroup(130)->group->GetCaption(), "File Operations");
    EXPECT_EQ(frame->DrawingHost().FindGroup(130)->group->GetItemLayout(), kItemLayoutImages);
    EXPECT_TRUE(frame->DrawingHost().GetTaskPanel()->HasImage(32829));

    // The side strip's button shows the collapsed toolpaths pane, which
    // builds its panel on first showing and collapses the drawing pane.
    QAction* button = frame->CollapsedPaneButton(MainFrame::kToolpathsPane);
    // Asserted before use: the strip has a button for a pane only while there is something to
    // bring back, and triggering null would crash the whole test program.
    ASSERT_NE(button, nullptr);
    button->trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame->IsPaneOpen(MainFrame::kToolpathsPane));
    EXPECT_TRUE(frame->IsPaneCollapsed(MainFrame::kDrawingPane));
    ASSERT_TRUE(frame->ToolpathHost().HasWindow());
    EXPECT_EQ(groupIds(frame->ToolpathHost()), (std::vector<int>{134, 135}));
    // The two zeros are spacers. They stay in the command list so that the gaps between the links
    // keep their places.
    EXPECT_EQ(frame->ToolpathHost().FindGroup(135)->commandIds,
              (std::vector<unsigned>{32904, 32896, 33029, 33067, 0, 32900, 33064, 32898, 32902, 0, 32913, 32800,
                                     32978, 32977, 32974}));
    // This group exists without any command of its own, so code walking the groups must cope with
    // an empty list.
    EXPECT_TRUE(frame->ToolpathHost().FindGroup(134)->commandIds.empty());

    // Bringing the drawing pane forward has to collapse the toolpaths pane again, the mirror image
    // of the button press above.
    frame->ShowDrawingPane(true, false);
    EXPECT_TRUE(frame->IsPaneOpen(MainFrame::kDrawingPane));
    EXPECT_TRUE(frame->IsPaneCollapsed(MainFrame::kToolpathsPane));

    // Closing the design returns to the start page.
    frame->SetNoDocumentLayout(true);
    EXPECT_FALSE(frame->IsPaneOpen(MainFrame::kDrawingPane));
    // Without a design the toolpaths pane leaves the side strip as well; it is closed, not merely
    // collapsed.
    EXPECT_FALSE(frame->IsPaneCollapsed(MainFrame::kToolpathsPane));
    EXPECT_TRUE(frame->IsPaneOpen(MainFrame::kStartupPane));
}

TEST_F(MainFrameTest, PaneWidthsFollowTheScreenAndTheToolboxSetting)
{
    // At 96 DPI the defaults are 245 and 260. At 120 DPI each is scaled by itself: 245 * 120 / 96
    // = 306.25, cut to 306, and 260 * 120 / 96 = 325. A setting of 300 replaces the drawing width
    // and the toolpaths pane stays 15 wider, 315. The setting of 600 is not taken and leaves both
    // defaults.
    struct Case {
        int dpi;
        std::optional<std::string> setting;
        int drawing, toolpaths;
    } cases[] = {
        {120, std::nullopt, 306, 325},
        {96, std::string("TOOLBOX_TAB_WIDTH=300"), 300, 315},
        {96, std::string("TOOLBOX_TAB_WIDTH=600"), 245, 260},
        {96, std::nullopt, 245, 260},
    };
    for (const Case& c : cases) {
        // Resolution and setting are handed over at construction, so each case needs a window of
        // its own.
        auto frame = makeFrame({c.dpi, c.setting});
        frame->SetNoDocumentLayout(false);
        // The working layout starts with this pane collapsed, so it is brought up once before its
        // width is measured.
        frame->ShowToolpathPane(false);
        QCoreApplication::processEvents();
        EXPECT_EQ(frame->Pane(MainFrame::kDrawingPane)->width(), c.drawing) << c.dpi;
        EXPECT_EQ(frame->Pane(MainFrame::kToolpathsPane)->width(), c.toolpaths) << c.dpi;
    }
    // Neither an absent setting nor the unusable 600 is reported; a message is kept for a text
    // that lacks the key, as in the next test.
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(MainFrameTest, AMissingWidthKeyIsReportedAndTheDefaultKept)
{
    auto frame = makeFrame({96, std::string("WIDTH=300")});
    // The message is already there after construction and showing. The count is asserted because
    // the next line indexes the list.
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text,
              "Failed to find 'TOOLBOX_TAB_WIDTH=' string\nHas this been wrongly translated?");
    EXPECT_EQ(frame->ToolboxWidth(), 245);
}

TEST_F(MainFrameTest, StatusPanesShowCursorAndSelection)
{
    auto frame = makeFrame();
    frame->SetNoDocumentLayout(false);
    // The cursor pane starts with one space, not an empty string. The two differ in the checks
    // below: a space means no 2D position, empty means switched off.
    EXPECT_EQ(frame->PaneText(1), " ");
    frame->SetCursorPosText(true, 12.5, -3.0);
    // Four decimals, padded on the left so the columns line up: 12.5 and -3.0 leave one space
    // after the colon, while a shorter number such as 1.5 leaves two.
    EXPECT_EQ(frame->PaneText(1), "X: 12.5000 Y: -3.0000 ");
    // Corners (2, 1) and (12, 6) give a width of 12 - 2 = 10 and a height of 6 - 1 = 5, the
    // figures expected in the pane. The count 3 is passed separately and does not come from the
    // box.
    geBox2 box(gePoint2{2.0, 1.0}, gePoint2{12.0, 6.0});
    frame->UpdateSelectionPane(true, 3, box);
    EXPECT_EQ(frame->PaneText(2), "W:10.000   H:5.000  S:3 ");
    // With nothing selected the text is cleared; the default box must not be measured and shown.
    frame->UpdateSelectionPane(true, 0, geBox2());
    EXPECT_EQ(frame->PaneText(2), "");
    // A 3D position needs more room and takes over the selection's pane, so the 2D cursor text
    // must go back to its single space or an outdated position would stay beside it.
    frame->SetCursorPos3dText(true, 1, 2, 3);
    EXPECT_EQ(frame->PaneText(1), " ");
    EXPECT_EQ(frame->PaneText(2), "X:  1.0000 Y:  2.0000 Z:  3.0000");
    // Switching the pane off wins over a count and a box that are both valid, and it clears the
    // cursor pane too.
    frame->UpdateSelectionPane(false, 3, box);
    EXPECT_EQ(frame->PaneText(1), "");
    EXPECT_EQ(frame->PaneText(2), "");
    // The panes are as wide as their sizing strings.
    const QFontMetrics metrics(frame->statusBar()->font());
    EXPECT_GE(frame->statusBar()->findChild<QLabel*>("pane_2")->width(),
              metrics.horizontalAdvance("W:123.4567   H:123.4567  N:1234"));
}

TEST_F(MainFrameTest, ResizingPostsZoomExtentsAndBarsCanBeDisabled)
{
    auto frame = makeFrame();
    // Showing the window may have posted the command already, so counting starts from an empty
    // list.
    poster.posted.clear();
    frame->resize(1000, 700);
    // Events are processed between the two resizes so that each arrives as a change of its own.
    // Without this they could be merged and the exact count of two would not hold.
    QCoreApplication::processEvents();
    frame->resize(1100, 750);
    QCoreApplication::processEvents();
    EXPECT_EQ(std::count(poster.posted.begin(), poster.posted.end(), 32800), 2);

    frame->SetNoDocumentLayout(false);
    EXPECT_TRUE(frame->EnableBars(false));
    EXPECT_FALSE(frame->menuBar()->isEnabled());
    // The switch covers the task panels as well as the menus, since links there post commands too.
    EXPECT_FALSE(frame->DrawingHost().isEnabled());
    EXPECT_TRUE(frame->EnableBars(true));
    EXPECT_TRUE(frame->menuBar()->isEnabled());
    EXPECT_TRUE(frame->DrawingHost().isEnabled());
}

TEST_F(MainFrameTest, DocumentWindowsAreTabsAndTheFirstOpensMaximised)
{
    auto frame = makeFrame();
    EXPECT_EQ(frame->GetActiveChildView(), nullptr);
    auto* view = new QWidget;
    view->setObjectName("view2d");
    ChildFrame* child = frame->AddChildFrame(view);
    QCoreApplication::processEvents();
    EXPECT_TRUE(child->isMaximized());
    EXPECT_EQ(frame->GetActiveChildView(), view);
    EXPECT_EQ(frame->GetMdiClient()->viewMode(), QMdiArea::TabbedView);

    // With the main window not the active one (a dialog in front) the area
    // has no active window, but the view is still the one commands go to.
    QEvent windowDeactivate(QEvent::WindowDeactivate);
    // Both events are sent by hand, so the state does not depend on which window the desktop
    // happens to have active.
    QCoreApplication::sendEvent(frame->GetMdiClient(), &windowDeactivate);
    QEvent deactivate(QEvent::ApplicationDeactivate);
    QCoreApplication::sendEvent(qApp, &deactivate);
    // This is the precondition of the next check. If the area still had an active window, finding
    // the view would prove nothing about the fallback.
    ASSERT_EQ(frame->GetMdiClient()->activeSubWindow(), nullptr);
    EXPECT_EQ(frame->GetActiveChildView(), view);
    // The activations are sent in reverse order, so the window is torn down from its normal,
    // active state.
    QEvent activate(QEvent::ApplicationActivate);
    QCoreApplication::sendEvent(qApp, &activate);
    QEvent windowActivate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(frame->GetMdiClient(), &windowActivate);
}

// The 2D view fits the material into its first size, so the first document
// window must give it the document area's size at once, not a default it
// grows from afterwards.
TEST_F(MainFrameTest, TheFirstDrawingWindowFitsTheMaterialIntoTheDocumentArea)
{
    mcScopedJobServices job;
    // The material is 600 wide and 400 high; the sizes computed from the view's scale below use
    // the same two numbers.
    ASSERT_TRUE(job.block().Set(true, 600.0, 400.0, 18.0, 0, gePoint2{0.0, 0.0}, mcZOriginTop));
    TestApplication application;
    TestFrame cadFrame;
    // Each slot is declared after the object it points to, so it is withdrawn first. The window
    // comes later still and is destroyed while all these services are in place.
    ScopedService<kxCadApplication> applicationSlot(&application);
    ScopedService<kxCadFrame> cadFrameSlot(&cadFrame);
    TestDocument document;
    auto frame = makeFrame();
    frame->SetNoDocumentLayout(false);
    auto* pane = new CadViewPane(&document);
    // Set before the pane enters the window, because the first sizing, which does the fitting,
    // happens there.
    document.firstView = &pane->viewWidget()->view();
    frame->AddChildFrame(pane);
    QCoreApplication::processEvents();

    const kxCadImageView& view = pane->viewWidget()->view();
    const QSize size = pane->viewWidget()->size();
    // If the view had been fitted at a default size and the widget had grown afterwards, the two
    // sizes would be equal but the fill check further down would fail.
    EXPECT_EQ(view.GetWidth(), size.width());
    EXPECT_EQ(view.GetHeight(), size.height());
    const double width = 600.0 * view.GetScale();
    const double height = 400.0 * view.GetScale();
    EXPECT_LE(width, size.width());
    EXPECT_LE(height, size.height());
    // One direction is enough, since the proportions of the area decide which side limits the
    // scale. In an area of 1000 by 500 the largest scale is 500 / 400 = 1.25, which makes the
    // material 750 by 500: only 75% of the width but all of the height.
    EXPECT_TRUE(width > 0.8 * size.width() || height > 0.8 * size.height())
        << width << " x " << height << " in " << size.width() << " x " << size.height();
}

TEST_F(MainFrameTest, TheWorkspacePictureIsCentredWhileNoSplashShows)
{
    auto frame = makeFrame();
    BrantolMdiClient* client = frame->GetMdiClient();
    const QRect rect = client->BackgroundImageRect();
    ASSERT_FALSE(rect.isEmpty());
    EXPECT_EQ(rect.size(), QSize(300, 200));
    // Half of the free space lies on each side of the 300 by 200 picture. The integer division
    // drops an odd pixel, so the expectation must round the same way as the code.
    EXPECT_EQ(rect.topLeft(), QPoint((client->viewport()->width() - 300) / 2,
                                     (client->viewport()->height() - 200) / 2));
    // The callback is asked again on each call, so the picture goes as soon as a splash shows,
    // with no update from the window.
    client->splashShown = [] { return true; };
    EXPECT_TRUE(client->BackgroundImageRect().isEmpty());
    // An id without a picture is refused through the return value.
    EXPECT_FALSE(client->SetBackgroundImage(4711));
}

TEST_F(MainFrameTest, PanelTextsFollowTheMaterialAndTheForm)
{
    mcScopedJobServices job;
    ASSERT_TRUE(job.block().Set(true, 600.0, 400.0, 18.0, 0, gePoint2{0.0, 0.0}, mcZOriginTop));
    auto frame = makeFrame({96, std::nullopt});
    // The taller window gives the panel the height asserted below, at least 550, before its
    // dimension lines are read.
    frame->resize(1200, 900);
    frame->SetNoDocumentLayout(false);
    QCoreApplication::processEvents();
    BrantolTaskPanel* panel = frame->DrawingHost().GetTaskPanel();
    auto* manager = dynamic_cast<ModelSizeTaskPanelPaintManager*>(panel->GetPaintManager());
    // Asserted because a host with another paint manager would make the cast null, and the manager
    // is used in the rest of the test.
    ASSERT_NE(manager, nullptr);
    ASSERT_GE(panel->PanelHeight(), 550);
    std::vector<PanelTextLine> lines = manager->JobDimensionText(*panel);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1].text, "Width  (X): 600.0 mm");
    // Painting writes the same lines.
    panel->Canvas()->repaint();
    EXPECT_EQ(manager->LastTextLines().size(), 4u);

    // A form that is not exclusive hides them; an exclusive one keeps them.
    auto* form = new TestForm(&frame->DrawingHost(), false);
    // The lines depend on the form now shown, and the manager works this out on each call; no
    // repaint is needed to see the change.
    frame->DrawingHost().ShowForm(form, 205, IDS_VIEW_CONTROL_2D, 208);
    EXPECT_TRUE(manager->JobDimensionText(*panel).empty());
    auto* exclusive = new TestForm(&frame->DrawingHost(), false);
    // Set before the form is shown. This form then replaces the first one, which was not
    // exclusive, and the lines return.
    exclusive->SetExclusive(true);
    frame->DrawingHost().ShowForm(exclusive, 205, IDS_VIEW_CONTROL_2D, 208);
    EXPECT_EQ(manager->JobDimensionText(*panel).size(), 4u);

    // Without a material there is nothing to measure, so the lines go even though the exclusive
    // form still allows them.
    job.block().ResetBox();
    EXPECT_TRUE(manager->JobDimensionText(*panel).empty());
}

TEST_F(MainFrameTest, TheToolpathSummaryShowsTheCurrentToolpathUnlessAFormShows)
{
    mcScopedJobServices job;
    ASSERT_TRUE(job.block().Set(true, 600.0, 400.0, 18.0, 0, gePoint2{0.0, 0.0}, mcZOriginTop));
    auto frame = makeFrame({96, std::nullopt});
    frame->SetNoDocumentLayout(false);
    frame->ShowToolpathPane(true);
    QCoreApplication::processEvents();
    BrantolTaskPanel* panel = frame->ToolpathHost().GetTaskPanel();
    auto* manager = dynamic_cast<ToolpathTaskPanelPaintManager*>(panel->GetPaintManager());
    ASSERT_NE(manager, nullptr);
    // A material alone gives no summary; a toolpath is needed as well.
    EXPECT_TRUE(manager->SummaryText().empty());

    // The toolpath goes straight to the manager and not through the window. The summary must
    // follow without being told, so it has to be read from the manager on each call.
    mcToolpathManager& toolpaths = mcToolpathManager::Global();
    ASSERT_TRUE(toolpaths.AddToolpath(tpfix::makeToolpath()));
    const std::vector<PanelTextLine> lines = manager->SummaryText();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], (PanelTextLine{10, 320, "Toolpath Summary"}));
    EXPECT_EQ(lines[1].text, "Profile 1");
    // The text ends with a pair: the label second to last and its value last. The value starts at
    // 20 plus the width of the label column, so its position follows the labels and is not a fixed
    // number.
    EXPECT_EQ(lines[lines.size() - 2].text, "Max. Depth:");
    EXPECT_EQ(lines.back().text, "1.0 mm");
    EXPECT_EQ(lines.back().x, 20 + manager->LabelColumnWidth());

    frame->ToolpathHost().ShowForm(new TestForm(&frame->ToolpathHost(), false), 205, IDS_VIEW_CONTROL_2D, 205);
    EXPECT_TRUE(manager->SummaryText().empty());
    // Removing the form brings the summary back, which shows that it was hidden and not discarded.
    frame->ToolpathHost().DestroyCurrentForm();
    EXPECT_FALSE(manager->SummaryText().empty());
    // Empties the shared manager again, which also checks that the summary disappears with the
    // last toolpath.
    toolpaths.DeleteAllToolpaths();
    EXPECT_TRUE(manager->SummaryText().empty());
}

namespace {
// A drawing form the tools recognise.
class DrawingForm : public TestForm, public kxDrawingPanelForm {
public:
    using TestForm::TestForm;
};
}  // namespace

TEST_F(MainFrameTest, TheViewsSeamReachesTheCursorPaneAndTheDrawingPanel)
{
    auto frame = makeFrame();
    frame->SetNoDocumentLayout(false);
    QCoreApplication::processEvents();
    // The seam gets a function, not a window, and can therefore answer for a window that is made
    // later or is already gone.
    MainFrameCadSeam seam([&] { return frame.get(); });
    ScopedService<kxCadFrame> slot(&seam);

    // Called through kxFrame(), the way a view does it, so the check covers the installed slot and
    // the seam together.
    kxFrame()->SetCursorPosText(true, 1.5, -2.25);
    EXPECT_EQ(frame->PaneText(1), "X:  1.5000 Y: -2.2500 ");

    BrantolAppToolbox& host = frame->DrawingHost();
    EXPECT_EQ(GetDrawingPanelForm(), nullptr);
    host.ShowForm(new TestForm(&host, false), 205, IDS_CREATE_VECTORS, 208);
    EXPECT_EQ(GetDrawingPanelForm(), nullptr) << "a form the tools do not know is no drawing form";
    auto* form = new DrawingForm(&host, false);
    host.ShowForm(form, 205, IDS_CREATE_VECTORS, 208);
    // The cast is needed for the comparison: kxDrawingPanelForm is the second base class, so its
    // address inside the object can differ from that of the form itself.
    EXPECT_EQ(GetDrawingPanelForm(), static_cast<kxDrawingPanelForm*>(form));
    kxFrame()->DestroyCurrentForm();
    EXPECT_FALSE(host.IsFormShown());
    EXPECT_EQ(GetDrawingPanelForm(), nullptr);

    // CloseForm() empties the host completely, command groups included, while DestroyCurrentForm()
    // takes away just the form. The host must be empty here, or the rebuild below would prove
    // nothing.
    host.CloseForm();
    ASSERT_TRUE(host.IsEmpty());
    kxFrame()->CreateDrawingToolbars();
    EXPECT_FALSE(host.IsEmpty());
    EXPECT_NE(host.FindGroup(IDS_FILE_OPERATIONS.value), nullptr);
    // Forms closed above are deleted "later". They are flushed here while the window and its host
    // still exist, because a TestForm holds a plain pointer to the host.
    runDeferredDeletes();
}

TEST_F(MainFrameTest, WithoutAWindowTheViewsSeamDoesNothing)
{
    // The function answers null, as it would with no window open. Each call below has to check
    // that answer before using it.
    MainFrameCadSeam seam([] { return static_cast<MainFrame*>(nullptr); });
    seam.SetCursorPosText(true, 1.0, 2.0);
    seam.CreateDrawingToolbars();
    seam.DestroyCurrentForm();
    EXPECT_EQ(seam.GetDrawingPanelForm(), nullptr);
}

// A form put into a host whose pane sits collapsed on the side strip brings
// that pane forward; a pane already in front, or closed with no design, is
// left as it is.
TEST_F(MainFrameTest, AFormShownInACollapsedPaneBringsThePaneForward)
{
    auto frame = makeFrame();
    frame->SetNoDocumentLayout(false);
    QCoreApplication::processEvents();
    // The toolpaths pane shown once (its panel is made), then collapsed again.
    frame->ShowToolpathPane(true);
    // The toolpaths pane must be shown before it is collapsed, because its host gets a panel only
    // on first showing and could not take a form without one.
    frame->ShowDrawingPane(true, false);
    QCoreApplication::processEvents();
    ASSERT_TRUE(frame->ToolpathHost().HasWindow());
    ASSERT_TRUE(frame->IsPaneCollapsed(MainFrame::kToolpathsPane));

    struct Case {
        const char* name;
        int pane;
        int otherPane;
        BrantolAppToolbox& host;
    };
    // The order of the cases matters. The first brings the toolpaths pane forward and thereby
    // collapses the drawing pane, which is exactly the starting state the second case asserts.
    const Case cases[] = {
        {"toolpaths", MainFrame::kToolpathsPane, MainFrame::kDrawingPane, frame->ToolpathHost()},
        {"drawing", MainFrame::kDrawingPane, MainFrame::kToolpathsPane, frame->DrawingHost()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(frame->IsPaneCollapsed(c.pane));
        ASSERT_TRUE(frame->IsPaneOpen(c.otherPane));
        // The host takes the form over, so the test keeps a plain pointer and does not delete it.
        auto* form = new TestForm(&c.host, false);
        ASSERT_NE(c.host.ShowForm(form, 205, IDS_VIEW_CONTROL_2D, 208), nullptr);
        QCoreApplication::processEvents();
        EXPECT_TRUE(frame->IsPaneOpen(c.pane));
        EXPECT_TRUE(form->isVisible());
        // Another form in the pane in front changes nothing.
        auto* next = new TestForm(&c.host, false);
        c.host.ShowForm(next, 205, IDS_VIEW_CONTROL_2D, 208);
        QCoreApplication::processEvents();
        EXPECT_TRUE(frame->IsPaneOpen(c.pane));
        EXPECT_TRUE(next->isVisible());
        // Closing the form leaves its pane in front; the next case relies on finding it open as
        // the other pane.
        c.host.CloseForm();
    }

    // With no design the panes are closed, not collapsed: a form keeps them closed.
    frame->SetNoDocumentLayout(true);
    // Bringing a pane forward depends on its being collapsed. If the host opened it from any
    // state, a form would pull the toolpaths pane up beside the start page.
    frame->ToolpathHost().ShowForm(new TestForm(&frame->ToolpathHost(), false), 205, IDS_VIEW_CONTROL_2D, 208);
    EXPECT_FALSE(frame->IsPaneOpen(MainFrame::kToolpathsPane));
    EXPECT_FALSE(frame->IsPaneCollapsed(MainFrame::kToolpathsPane));
    EXPECT_TRUE(frame->IsPaneOpen(MainFrame::kStartupPane));
}
