/*
 * Exercises the task panel host in a plain window, without the main frame. One half shows forms in
 * it and checks their life cycle, keys, pictures and colours; the other fills it with command
 * groups and checks links, icons, labels and the mouse wheel. Both use one fixture under two
 * names, so they differ only in how they are listed. Closed forms are deleted through posted
 * events, so tests flush those before asking whether a form is gone.
 */
#include <gtest/gtest.h>

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include "generated/string_ids.h"
#include "ui/frame/frame_test_support.h"
#include "ui/task_panel_paint.h"
#include "ui/toolbox.h"

namespace {

// A host with a window of its own, shown, as a dock would show it.
struct HostFixture : public testing::Test {
    // The host is a child of the window and is deleted with it. Its static window is created first
    // because the panel that tests reach through GetTaskPanel() belongs to it.
    HostFixture()
    {
        window.resize(300, 600);
        host = new BrantolAppToolbox(&window);
        host->CreateStaticWindow(nullptr);
        host->setGeometry(window.rect());
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Reads the links actually shown, which can be fewer than the commands asked for. The group
    // must exist, as the record is not checked for null.
    std::vector<int> linkIds(int groupId)
    {
        std::vector<int> ids;
        for (BrantolTaskPanelLink* link : host->FindGroup(groupId)->group->Links())
            ids.push_back(link->GetID());
        return ids;
    }

    // Comes before the window, so links can still reach a poster while the window is being
    // destroyed.
    RecordingCommandPoster poster;
    QWidget window;
    BrantolAppToolbox* host = nullptr;
};

using TaskPanelForms = HostFixture;
using TaskPanelLinks = HostFixture;

}  // namespace

TEST_F(TaskPanelForms, AFormIsTheLastGroupCaptionedFromItsString)
{
    // A command group comes first, so that the form's place at the end of the list is a real
    // result and not just the only position there is.
    ASSERT_TRUE(host->AddCommandGroup(140, 131, std::vector<int>{32795, 32798}, QSize(20, 20), 159));
    auto* form = new TestForm(host, false);
    BrantolTaskPanelGroup* group = host->ShowForm(form, 205, IDS_VIEW_CONTROL_2D, 208);
    ASSERT_NE(group, nullptr);
    BrantolTaskPanel* panel = host->GetTaskPanel();
    EXPECT_EQ(panel->Groups().back(), group);
    EXPECT_EQ(group->GetID(), 205);
    EXPECT_EQ(group->GetCaption(), "2D View Control");
    EXPECT_TRUE(group->IsSpecial());
    EXPECT_TRUE(group->IsExpanded());
    // The form's group is open and cannot be folded, so a form in use cannot vanish behind its
    // caption.
    EXPECT_FALSE(group->IsExpandable());
    EXPECT_EQ(form->GetTaskPanelItem()->GetGroup(), group);
    EXPECT_TRUE(host->IsFormShown());
    // The form's own group does not count as a command group.
    EXPECT_FALSE(host->IsEmpty());
    // Closes more than the form: the command group added at the top goes too, which leaves the
    // panel without any group.
    host->CloseForm();
    EXPECT_TRUE(host->IsEmpty());
    EXPECT_TRUE(panel->Groups().empty());

    // No caption for id 0 or a missing string.
    BrantolTaskPanelGroup* bare = host->ShowForm(new TestForm(host, false), 205, StringId{}, 208);
    EXPECT_TRUE(bare->GetCaption().isEmpty());
    BrantolTaskPanelGroup* missing = host->ShowForm(new TestForm(host, false), 205, StringId{98765}, 208);
    EXPECT_TRUE(missing->GetCaption().isEmpty());
}

TEST_F(TaskPanelForms, ShowingAnotherFormDeletesTheFirstEvenWhenItClosedItself)
{
    // A QPointer turns null when its object is deleted, so the tests can ask about a form that may
    // no longer exist.
    QPointer<TestForm> first = new TestForm(host, false);
    host->ShowForm(first, 205, IDS_VIEW_CONTROL_2D, 208);
    QPointer<TestForm> second = new TestForm(host, false);
    host->ShowForm(second, 207, IDS_VIEW_CONTROL_2D, 207);
    // The replaced form is only marked for deletion, so it would still be there without this call.
    runDeferredDeletes();
    EXPECT_TRUE(first.isNull());
    ASSERT_FALSE(second.isNull());
    EXPECT_EQ(host->GetTaskPanel()->Groups().size(), 1u);

    // The form closes itself from its own button: forgotten at once, deleted
    // once its handler has returned.
    QTest::mouseClick(second->closeButton, Qt::LeftButton);
    EXPECT_FALSE(host->IsFormShown());
    EXPECT_TRUE(host->GetTaskPanel()->Groups().empty());
    // Shown while the second form is still waiting for deletion. The flush below must take only
    // that one and leave the host's current form alone.
    QPointer<TestForm> third = new TestForm(host, false);
    EXPECT_NE(host->ShowForm(third, 205, IDS_VIEW_CONTROL_2D, 208), nullptr);
    runDeferredDeletes();
    EXPECT_TRUE(second.isNull());
    EXPECT_FALSE(third.isNull());
    EXPECT_EQ(host->GetCurrentForm(), third.data());
}

TEST_F(TaskPanelForms, EnterAndEscapeLeaveTheFormOpen)
{
    QPointer<TestForm> form = new TestForm(host, false);
    host->ShowForm(form, 205, IDS_VIEW_CONTROL_2D, 208);
    form->edit->setFocus();
    // In a Qt dialog Enter would press an auto-default button and Escape would close it. Both keys
    // are tried in the edit and on the form itself, since they arrive by different routes.
    QTest::keyClick(form->edit, Qt::Key_Return);
    QTest::keyClick(form->edit, Qt::Key_Escape);
    QTest::keyClick(form, Qt::Key_Escape);
    QTest::keyClick(form, Qt::Key_Enter);
    // A deletion that was merely posted would otherwise go unnoticed by the checks that follow.
    runDeferredDeletes();
    ASSERT_FALSE(form.isNull());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(host->GetCurrentForm(), form.data());
    EXPECT_FALSE(form->closeButton->autoDefault());
}

TEST_F(TaskPanelForms, AShortcutPostsItsCommandAndTheEditStillGetsTheKey)
{
    TestForm* form = new TestForm(host, true);
    host->ShowForm(form, 205, IDS_VIEW_CONTROL_2D, 208);
    int editKeys = 0;
    struct Counter : QObject {
        int* count;
        explicit Counter(int* c) : count(c) {}
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F4)
                ++*count;
            // Only counts and lets the key pass, so the filter does not alter what it measures.
            return false;
        }
    } counter(&editKeys);
    // Installed first, so it runs after the form's own filter.
    form->edit->installEventFilter(&counter);
    form->edit->setFocus();
    QTest::keyClick(form->edit, Qt::Key_F4);
    EXPECT_EQ(poster.posted, std::vector<int>{33151});
    EXPECT_EQ(editKeys, 1);
    // Ordinary keys reach the edit and post nothing; the list still holds the one command from F4.
    QTest::keyClicks(form->edit, "12");
    EXPECT_EQ(form->edit->text(), "12");
    EXPECT_EQ(poster.posted, std::vector<int>{33151});
}

TEST_F(TaskPanelForms, PicturesComeFromAlphaBitmapsAndSwitchByState)
{
    TestForm* form = new TestForm(host, false);
    host->ShowForm(form, 205, IDS_VIEW_CONTROL_2D, 208);
    // The generic static (-1) stays a label; the others become images.
    ASSERT_EQ(form->Images().size(), 2u);
    EXPECT_FALSE(form->findChild<QLabel*>("idc_-1")->isHidden());
    // Chosen by id because the order of the list is not part of what is tested. These are
    // references into the form's own list, so they show later changes to the rectangles.
    const utTaskPanelDlgImage& picture = form->Images()[0].id == 166 ? form->Images()[0] : form->Images()[1];
    const utTaskPanelDlgImage& missing = form->Images()[0].id == 987 ? form->Images()[0] : form->Images()[1];
    EXPECT_FALSE(picture.image.isNull());
    EXPECT_TRUE(missing.image.isNull());
    // Where the layout put the label, below the edit and the button.
    EXPECT_EQ(picture.rect.size(), QSize(32, 32));
    EXPECT_GT(picture.rect.top(), form->closeButton->geometry().bottom());
    // Pictures follow their places when the form is laid out again.
    form->resize(form->width() + 40, form->height());
    // Called for its effect: it brings the pictures up to date with the layout, after which the
    // rectangle must match the label again.
    form->Images();
    EXPECT_EQ(form->findChild<QLabel*>("idc_166")->geometry(), picture.rect);
    EXPECT_TRUE(form->findChild<QLabel*>("idc_166")->isHidden());
    EXPECT_TRUE(form->findChild<QLabel*>("idc_987")->isHidden());

    // The answer is the previous state: 1 at first, then the 0 just set. An unknown id also
    // answers 0, so 0 alone does not prove that a picture exists.
    EXPECT_EQ(form->SetImageState(166, 0, true), 1);
    EXPECT_EQ(form->SetImageState(166, 1, true), 0);
    EXPECT_EQ(form->SetImageState(4242, 1, true), 0);
    const QRect before = picture.rect;
    // The shift applies to the picture and not to its label. Refreshing must keep it, so the label
    // then lies at the picture's place moved back by (-5, +2).
    EXPECT_TRUE(form->OffsetImage(166, 5, -2));
    EXPECT_EQ(picture.rect, before.translated(5, -2));
    form->Images();
    EXPECT_EQ(form->findChild<QLabel*>("idc_166")->geometry(), picture.rect.translated(-5, 2));
    EXPECT_FALSE(form->OffsetImage(4242, 1, 1));

    // The form takes its group's colour; a dialog with its own template keeps its look.
    EXPECT_TRUE(form->HasOwnBackground());
    BrantolTaskPanelGroup* group = form->GetTaskPanelItem()->GetGroup();
    // Compared with what the paint manager answers for this very group, so the test holds whatever
    // colour the theme uses.
    EXPECT_EQ(form->GetBackgroundColor(), host->GetTaskPanel()->GetPaintManager()->GroupClientColour(*group));
    utTaskPanelDlg plain(nullptr, 272);
    EXPECT_FALSE(plain.HasOwnBackground());
    EXPECT_EQ(plain.GetBackgroundColor(), QColor(255, 255, 255));
}

TEST_F(TaskPanelLinks, AClickOrEnterPostsTheCommand)
{
    ASSERT_TRUE(host->AddCommandGroup(140, 131, std::vector<int>{32795, 32798, 32800}, QSize(20, 20), 159));
    BrantolTaskPanelGroup* group = host->FindGroup(131)->group;
    ASSERT_EQ(group->Links().size(), 3u);
    // The middle link is clicked, so a mix-up of positions and ids would show as a wrong number.
    QTest::mouseClick(group->Links()[1]->Button(), Qt::LeftButton);
    EXPECT_EQ(poster.posted, std::vector<int>{32798});

    // From the keyboard: the link takes the focus and Enter or Space runs it.
    QToolButton* zoom = group->Links()[2]->Button();
    // Tab focus is one bit of the policy, which may also include focus by click, so it is masked
    // out before comparing.
    EXPECT_EQ(zoom->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    zoom->setFocus();
    QTest::keyClick(zoom, Qt::Key_Return);
    // The button's click is animated: wait for it to land, however loaded the machine.
    EXPECT_TRUE(QTest::qWaitFor([&] { return poster.posted.size() == 2; }, 10000));
    // No wait is needed here: Qt clicks a button when Space is released, and keyClick sends the
    // release as well.
    QTest::keyClick(zoom, Qt::Key_Space);
    EXPECT_EQ(poster.posted, (std::vector<int>{32798, 32800, 32800}));
}

TEST_F(TaskPanelLinks, OnlyCommandsWithIconsGetLinksAndSpacersAreDisabled)
{
    // 99999 has no icon and is dropped without a gap or an error, while 0 is kept as a spacer. The
    // call still succeeds with three of the four ids.
    ASSERT_TRUE(host->AddCommandGroup(140, 131, std::vector<int>{32795, 99999, 0, 32800}, QSize(20, 20), 159));
    EXPECT_EQ(linkIds(131), (std::vector<int>{32795, 0, 32800}));
    BrantolTaskPanelLink* spacer = host->FindGroup(131)->group->Links()[1];
    // A spacer is a link like the others but disabled and without an icon, so it cannot post
    // command 0.
    EXPECT_FALSE(spacer->Button()->isEnabled());
    EXPECT_TRUE(spacer->Button()->icon().isNull());

    // Without a list every icon of the toolbar is taken; bitmap 0 gives none.
    ASSERT_TRUE(host->AddCommandGroup(242, 500, std::nullopt, QSize(20, 20), 241));
    EXPECT_EQ(linkIds(500), (std::vector<int>{32978, 32977, 32974}));
    // Bitmap 0 supplies no icons, so 32978 is dropped although its toolbar knows it; the spacer
    // needs no icon and stays.
    ASSERT_TRUE(host->AddCommandGroup(242, 501, std::vector<int>{32978, 0}, QSize(), 0));
    EXPECT_EQ(linkIds(501), (std::vector<int>{0}));
    // An unknown toolbar is refused and leaves no record.
    EXPECT_FALSE(host->AddCommandGroup(4711, 502, std::vector<int>{1}, QSize(), 1));
    EXPECT_EQ(host->FindGroup(502), nullptr);
}

TEST_F(TaskPanelLinks, AMergedGroupShowsBothListsInOrder)
{
    ASSERT_TRUE(host->AddCommandGroup(226, 133, std::vector<int>{32923, 32924, 33142}, QSize(20, 20), 225));
    // The same group id with another toolbar and bitmap extends the existing group. There is one
    // record and one panel group, but two image managers, since each call brings icons from its
    // own bitmap.
    ASSERT_TRUE(host->AddCommandGroup(156, 133, std::vector<int>{33078, 33079}, QSize(20, 20), 160));
    EXPECT_EQ(host->GroupRecords().size(), 1u);
    EXPECT_EQ(host->GetTaskPanel()->Groups().size(), 1u);
    EXPECT_EQ(linkIds(133), (std::vector<int>{32923, 32924, 33142, 33078, 33079}));
    EXPECT_EQ(host->FindGroup(133)->imageManagers.size(), 2u);
    EXPECT_EQ(host->FindGroup(133)->commandIds, (std::vector<unsigned>{32923, 32924, 33142, 33078, 33079}));
}

TEST_F(TaskPanelLinks, LinkCaptionsAndTooltipsComeFromTheCommandRecord)
{
    ASSERT_TRUE(host->AddCommandGroup(128, 130, std::vector<int>{57600}, QSize(20, 20), 161));
    BrantolTaskPanelLink* link = host->FindGroup(130)->group->Links()[0];
    EXPECT_EQ(link->Caption(), "New");
    // The tooltip joins the caption and the shortcut, while the longer description goes to the
    // status bar.
    EXPECT_EQ(link->Button()->toolTip(), "New (Ctrl+N)");
    EXPECT_EQ(link->Button()->statusTip(), "Create a new design");
    // Grey until the mouse is over it, coloured then.
    const QIcon icon = link->Button()->icon();
    const QImage normal = icon.pixmap(20, 20, QIcon::Normal).toImage();
    const QImage hot = icon.pixmap(20, 20, QIcon::Active).toImage();
    bool anyColour = false;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const QRgb n = normal.pixel(x, y);
            // Only fully opaque pixels are compared, which leaves out the transparent background
            // and the blended edges. Grey means that red, green and blue are equal.
            if (qAlpha(n) == 255) {
                EXPECT_TRUE(qRed(n) == qGreen(n) && qGreen(n) == qBlue(n));
            }
            const QRgb h = hot.pixel(x, y);
            // One coloured pixel anywhere is enough, since an icon may well contain grey areas
            // even in colour.
            anyColour |= qAlpha(h) == 255 && (qRed(h) != qGreen(h) || qGreen(h) != qBlue(h));
        }
    EXPECT_TRUE(anyColour);
}

TEST_F(TaskPanelLinks, ImagesWithoutAlphaAreRefused)
{
    // The first number is the bitmap to load and the second the id it is stored under, so the
    // picture is asked for as 236.
    EXPECT_TRUE(host->LoadGroupImage(166, 236));
    EXPECT_TRUE(host->GetTaskPanel()->HasImage(236));
    EXPECT_FALSE(host->LoadGroupImage(4711, 4711));
    // RGB888 has no alpha channel, so the image is refused and nothing is stored under its id.
    QImage opaque(32, 32, QImage::Format_RGB888);
    opaque.fill(Qt::red);
    EXPECT_FALSE(host->LoadGroupImage(opaque, 900));
    EXPECT_FALSE(host->GetTaskPanel()->HasImage(900));
    QImage withAlpha(32, 32, QImage::Format_ARGB32);
    // Even a completely transparent picture is accepted: what counts is that the image has an
    // alpha channel, not what is in it.
    withAlpha.fill(Qt::transparent);
    EXPECT_TRUE(host->LoadGroupImage(withAlpha, 901));
}

TEST_F(TaskPanelLinks, LabelsSwitchTheExistingGroupsOnly)
{
    EXPECT_FALSE(host->AreLabelsShown());
    host->ShowLabels(true);  // nothing to switch
    // With no group in the panel there is nothing to switch, and the request is not remembered for
    // groups that come later.
    EXPECT_FALSE(host->AreLabelsShown());

    host->SetItemLayout(kItemLayoutImages);
    ASSERT_TRUE(host->AddCommandGroup(140, 131, std::vector<int>{32795}, QSize(20, 20), 159));
    EXPECT_FALSE(host->AreLabelsShown());
    host->ShowLabels(true);
    EXPECT_TRUE(host->AreLabelsShown());
    // Labels bring their own margins and spacing; hiding them again below must put the tighter set
    // back.
    EXPECT_EQ(host->GetTaskPanel()->GetMargins(), (BrantolPanelMargins{12, 12, 12, 12, 15}));
    // A group added later gets the host's own layout.
    ASSERT_TRUE(host->AddCommandGroup(156, 132, std::vector<int>{32787}, QSize(20, 20), 160));
    // ShowLabels() changes the groups present at that moment and not the host's default, so this
    // newcomer shows pictures only while the older group has labels.
    EXPECT_EQ(host->FindGroup(132)->group->GetItemLayout(), kItemLayoutImages);
    host->ShowLabels(false);
    EXPECT_FALSE(host->AreLabelsShown());
    EXPECT_EQ(host->GetTaskPanel()->GetMargins(), (BrantolPanelMargins{4, 10, 4, 10, 10}));
}

TEST_F(TaskPanelLinks, AWheelTurnOutsideThePanelGoesToTheRouter)
{
    struct Router : uiMouseWheelRouter {
        int routed = 0;
        void RouteMouseWheel(QWheelEvent&, QPoint) override { ++routed; }
    } router;
    ScopedService<uiMouseWheelRouter> slot(&router);
    BrantolTaskPanel* panel = host->GetTaskPanel();
    const QPoint outside = panel->mapToGlobal(QPoint(panel->width() + 50, 10));
    // The event goes to the panel although its position lies 50 pixels beyond the right edge, as
    // happens when the panel has the focus and the mouse is elsewhere. 120 is one notch of a
    // common wheel.
    QWheelEvent away(QPointF(panel->width() + 50, 10), outside, QPoint(), QPoint(0, 120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(panel->viewport(), &away);
    EXPECT_EQ(router.routed, 1);
    const QPoint inside = panel->mapToGlobal(QPoint(10, 10));
    QWheelEvent over(QPointF(10, 10), inside, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(panel->viewport(), &over);
    // Still 1: a turn over the panel is its own to handle and must not reach the router as well.
    EXPECT_EQ(router.routed, 1);
}
