// The toolpath panel's list on a real display, driven through the toolpath
// manager and through the mouse and keyboard.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QTest>
#include <QToolButton>

#include "cad/cad_layer.h"
#include "generated/control_ids.h"
#include "generated/dialog_ids.h"
#include "toolpath_list_fixtures.h"
#include "ui/form_binding.h"
#include "ui/task_panel.h"
#include "ui/toolpath_list_dialog.h"

namespace {

using tplist::Kind;

// Stands in for the application behind the list. It reaches the dialog only through SetHost, and
// its counters let a test tell a call that was made from one that was not.
class FakeListHost : public uiToolpathListHost {
public:
    // The host keeps ownership and hands out a raw pointer, so a test can add a layer while the
    // dialog is already open.
    std::unique_ptr<kxCadLayer> layer;  // none: the design has no preview layer yet
    int firstViewRedraws = 0;
    int edits = 0;
    // Constantly true, so the preview test varies nothing but the layer.
    bool HasOpenDesign() const override { return true; }
    kxCadLayer* GetToolpathPreviewLayer() override { return layer.get(); }
    void InvalidateFirstView() override { ++firstViewRedraws; }
    void OnEditToolpath() override { ++edits; }
};

// Records the manager's reports the list's own work could cause.
class ChangeRecorder : public mcToolpathMonitor {
public:
    using mcToolpathMonitor::mcToolpathMonitor;
    // Names are stored as copies, so an entry stays readable after its toolpath is gone.
    std::vector<std::string> changed;
    void ToolpathChanged(mcToolpath* toolpath) override { changed.push_back(toolpath->GetName()); }
};

class ToolpathListTest : public testing::Test {
protected:
    // The host is set on the class, not on one dialog, so it would carry over from test to test.
    // Clearing it before and after each test keeps them independent. TearDown also runs before the
    // fixture's members are destroyed, so the dialog goes away with no host set.
    void SetUp() override { CToolpathListDialog::SetHost(nullptr); }
    void TearDown() override { CToolpathListDialog::SetHost(nullptr); }

    // Makes and shows the list; the toolpaths added before are listed at once.
    void open()
    {
        // Not part of SetUp, because several tests need toolpaths, a current index or a host in
        // place before the dialog exists. The return type must be void for the ASSERT macros to
        // compile.
        dialog = std::make_unique<CToolpathListDialog>(&job.manager);
        ASSERT_TRUE(dialog->Create(IDD_TOOLPATH_LIST.value, nullptr));
        // The fixed width matters to the tip test, whose 120-letter name must not fit.
        dialog->resize(240, 220);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        QApplication::setActiveWindow(dialog.get());
        list()->setFocus();
    }
    CToolListCtrlEx* list() const { return dialog->List(); }
    QToolButton* button(int id) const { return uiFindControl<QToolButton>(dialog.get(), id); }
    QCheckBox* check(int id) const { return uiFindControl<QCheckBox>(dialog.get(), id); }
    // The layout is asked for on every call, so the point is still right after rows were added or
    // moved.
    QPoint textOf(int row) const { return list()->RowLayout(row).text.center(); }

    // Rows and manager agree on texts, ticks, icons and the selected row.
    void expectRowsMatchManager(const std::string& step) const
    {
        // The counts must agree before the loop, which uses the manager's indexes to read rows of
        // the list.
        ASSERT_EQ(list()->GetItemCount(), job.manager.GetCount()) << step;
        for (int i = 0; i < job.manager.GetCount(); ++i) {
            const mcToolpath* toolpath = job.manager.GetToolpath(i);
            EXPECT_EQ(list()->GetItemText(i).toStdString(), toolpath->GetName()) << step << " row " << i;
            EXPECT_EQ(list()->GetCheck(i), toolpath->IsVisible()) << step << " row " << i;
            // Images are shifted by one because image 0 draws nothing: a tool of type 0 shows
            // image 1.
            EXPECT_EQ(list()->GetItemImage(i), toolpath->GetTool()->GetType() + 1) << step << " row " << i;
        }
        // With no toolpaths the expected selection is -1, whatever the manager gives as its
        // current index.
        EXPECT_EQ(list()->GetSelectedItem(), job.manager.GetCount() > 0 ? job.manager.GetCurrentIndex() : -1)
            << step;
    }

    // Declared before the dialog and therefore destroyed after it; the dialog is built on a
    // pointer to this job's manager.
    tplist::Job job;
    std::unique_ptr<CToolpathListDialog> dialog;
};

TEST_F(ToolpathListTest, RowsFollowTheManagerThroughAScriptedSequence)
{
    open();
    expectRowsMatchManager("empty");
    job.manager.AddToolpath(tplist::toolpath("Outline", Kind::EndMill));
    expectRowsMatchManager("add one");
    // Different kinds of tool, so that a row left with its neighbour's icon is noticed.
    job.manager.AddToolpath(tplist::toolpath("Carve", Kind::VBit, "90 degree V-bit"));
    job.manager.AddToolpath(tplist::toolpath("Rough", Kind::BallNose, "6 mm ball nose"));
    expectRowsMatchManager("add three");
    // Removing the middle one leaves Outline in row 0 and Rough in row 1; the steps below rely on
    // these positions.
    job.manager.DeleteToolpathAt(1);
    expectRowsMatchManager("remove");
    job.manager.RenameToolpath(job.manager.GetToolpath(0)->GetId(), "Outline cut");
    expectRowsMatchManager("rename");
    job.manager.SetToolpathVisible(1, false, true);
    expectRowsMatchManager("hide");
    job.manager.SetToolpathVisible(1, true, true);
    expectRowsMatchManager("show");
    job.manager.SetCurrentToolpath(0, false);
    expectRowsMatchManager("current");
    job.manager.MoveCurrentDown();
    expectRowsMatchManager("move down");
    // Checked against a literal as well, since the comparison above would also pass if neither the
    // manager nor the list had moved anything.
    EXPECT_EQ(list()->GetItemText(1), "Outline cut");
    job.manager.MoveCurrentUp();
    expectRowsMatchManager("move up");
    // Outline cut went from row 0 to 1 and back, so Rough with its ball nose is in row 1 again.
    EXPECT_EQ(list()->GetItemImage(1), mcToolBallNose + 1);
}

TEST_F(ToolpathListTest, TheListsOwnRebuildChangesNoVisibilityAndNoCurrentToolpath)
{
    job.manager.AddToolpath(tplist::toolpath("A"));
    job.manager.AddToolpath(tplist::toolpath("B"));
    job.manager.AddToolpath(tplist::toolpath("C"));
    // Adding leaves everything visible and the last toolpath current. A hidden first row and a
    // current middle one differ from that, so a rebuild that fell back to either would show.
    job.manager.SetToolpathVisible(0, false, false);
    job.manager.SetCurrentToolpath(1, false);
    // Created after the setup, so its changes are not recorded, but before open, so the first
    // filling of the list is.
    ChangeRecorder recorder(&job.manager);
    open();
    job.manager.NotifyListChanged();
    job.manager.NotifyListChanged();
    EXPECT_TRUE(recorder.changed.empty());
    EXPECT_EQ(job.manager.GetCurrentIndex(), 1);
    EXPECT_FALSE(job.manager.GetToolpath(0)->IsVisible());
    EXPECT_EQ(job.host.vectorSelections, 0);
    expectRowsMatchManager("rebuilt");
}

TEST_F(ToolpathListTest, TicksShowAndHideWithoutLeavingTheList)
{
    job.manager.AddToolpath(tplist::toolpath("A"));
    job.manager.AddToolpath(tplist::toolpath("B"));
    open();
    // Row 1 is current after the two additions, so a tick that also selected its row would move
    // the current index to 0.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->RowLayout(0).stateImage.center());
    EXPECT_FALSE(job.manager.GetToolpath(0)->IsVisible());
    EXPECT_TRUE(job.manager.GetToolpath(1)->IsVisible());
    EXPECT_EQ(job.manager.GetCount(), 2);
    EXPECT_EQ(job.manager.GetCurrentIndex(), 1);  // the tick does not select
    expectRowsMatchManager("unticked");

    // Space ticks the focused row again, and only that one.
    list()->SelectItem(0);
    // The click left row 0 unticked, so a single toggle must bring it back, while a stray toggle
    // of row 1 would hide B.
    QTest::keyClick(list(), Qt::Key_Space);
    EXPECT_TRUE(job.manager.GetToolpath(0)->IsVisible());
    EXPECT_TRUE(job.manager.GetToolpath(1)->IsVisible());
    expectRowsMatchManager("ticked");
}

TEST_F(ToolpathListTest, AClickSelectsTheVectorsAndArrowKeysDoNot)
{
    job.manager.AddToolpath(tplist::toolpath("A"));
    job.manager.AddToolpath(tplist::toolpath("B"));
    job.manager.AddToolpath(tplist::toolpath("C"));
    open();
    EXPECT_EQ(job.host.vectorSelections, 0);
    // C is current at this point, which makes the click on row 0 a real change of selection.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, textOf(0));
    EXPECT_EQ(job.manager.GetCurrentIndex(), 0);
    EXPECT_EQ(job.host.vectorSelections, 1);
    QTest::keyClick(list(), Qt::Key_Down);
    EXPECT_EQ(job.manager.GetCurrentIndex(), 1);
    QTest::keyClick(list(), Qt::Key_Down);
    EXPECT_EQ(job.manager.GetCurrentIndex(), 2);
    // The keys moved the current index from 0 to 2, yet the count is still the 1 from the click.
    EXPECT_EQ(job.host.vectorSelections, 1);
    expectRowsMatchManager("keys");
}

TEST_F(ToolpathListTest, MoveButtonsFollowTheCurrentToolpathAndMarkTheDesign)
{
    job.manager.AddToolpath(tplist::toolpath("A"));
    open();
    // A single toolpath is first and last at once, so it can move neither way.
    EXPECT_FALSE(button(IDC_TOOLPATH_MOVE_UP.value)->isEnabled());
    EXPECT_FALSE(button(IDC_TOOLPATH_MOVE_DOWN.value)->isEnabled());

    job.manager.AddToolpath(tplist::toolpath("B"));
    job.manager.AddToolpath(tplist::toolpath("C"));
    job.manager.SetCurrentToolpath(0, false);
    EXPECT_FALSE(button(IDC_TOOLPATH_MOVE_UP.value)->isEnabled());
    EXPECT_TRUE(button(IDC_TOOLPATH_MOVE_DOWN.value)->isEnabled());

    const int modifiedBefore = job.host.modified;
    // Two presses take A from 0 to 1 to 2 and the order from A, B, C to B, C, A. The second press
    // works only if A stays current after the first.
    QTest::mouseClick(button(IDC_TOOLPATH_MOVE_DOWN.value), Qt::LeftButton);
    QTest::mouseClick(button(IDC_TOOLPATH_MOVE_DOWN.value), Qt::LeftButton);
    EXPECT_EQ(job.manager.GetCurrentIndex(), 2);
    EXPECT_EQ(job.manager.GetToolpath(2)->GetName(), "A");
    EXPECT_GT(job.host.modified, modifiedBefore);
    EXPECT_TRUE(button(IDC_TOOLPATH_MOVE_UP.value)->isEnabled());
    EXPECT_FALSE(button(IDC_TOOLPATH_MOVE_DOWN.value)->isEnabled());
    QTest::mouseClick(button(IDC_TOOLPATH_MOVE_UP.value), Qt::LeftButton);
    EXPECT_EQ(job.manager.GetCurrentIndex(), 1);
    expectRowsMatchManager("moved");
    // The management button and the solid check stay hidden.
    EXPECT_TRUE(button(IDC_TOOLPATH_MANAGEMENT.value)->isHidden());
    // isHidden reports the widget's own state, so it does not depend on whether the dialog is
    // shown.
    EXPECT_TRUE(check(IDC_SOLID_PREVIEWS.value)->isHidden());
}

TEST_F(ToolpathListTest, DoubleClickOpensTheToolpathsFormAndAVBitCarvingNone)
{
    auto profile = tplist::toolpath("Profile 1");
    // This string names the form to open; the expected record below is that name, a space and the
    // toolpath's name.
    profile->SetString("EditingDialog", "uiProfileMachineForm");
    auto carving = tplist::toolpath("V-Carve 1", Kind::VBit);
    carving->SetString("EditingDialog", "DroviaFlatToolpathDialog");
    job.manager.AddToolpath(std::move(profile));
    job.manager.AddToolpath(std::move(carving));
    open();
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, textOf(0));
    EXPECT_EQ(job.forms.opened, std::vector<std::string>{"uiProfileMachineForm Profile 1"});
    EXPECT_EQ(job.manager.GetCurrentIndex(), 0);
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, textOf(1));
    // The V-bit carving adds no record, but the double-click still makes its row current.
    EXPECT_EQ(job.forms.opened.size(), 1u);
    EXPECT_EQ(job.manager.GetCurrentIndex(), 1);

    // With the application installed the double-click is its Edit Toolpath command.
    FakeListHost host;
    // Set while the dialog is open, and the next double-click already goes to the host instead of
    // the forms.
    CToolpathListDialog::SetHost(&host);
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, textOf(0));
    EXPECT_EQ(host.edits, 1);
    EXPECT_EQ(job.manager.GetCurrentIndex(), 0);
    EXPECT_EQ(job.forms.opened.size(), 1u);
}

TEST_F(ToolpathListTest, TheTipOverARowsIconIsItsToolsName)
{
    job.manager.AddToolpath(tplist::toolpath("Short", Kind::VBit, "60 degree V-bit"));
    job.manager.AddToolpath(tplist::toolpath(std::string(120, 'W'), Kind::EndMill, "3 mm end mill"));
    open();
    EXPECT_EQ(list()->TipTextAt(list()->RowLayout(0).icon.center()), "60 degree V-bit");
    EXPECT_EQ(list()->TipTextAt(list()->RowLayout(1).icon.center()), "3 mm end mill");
    // The truncated name has no tip of its own.
    const QRect text = list()->RowLayout(1).text;
    EXPECT_EQ(list()->TipTextAt(QPoint(text.right() - 3, text.center().y())), "");
    // The 120 letters end inside the viewport, which shows that the name was cut and that the
    // point tested above lay on a truncated text.
    EXPECT_LT(text.right(), list()->viewport()->width());
}

TEST_F(ToolpathListTest, PreviewCheckIsInertWithoutALayerAndTogglesOne)
{
    FakeListHost host;
    CToolpathListDialog::SetHost(&host);
    job.manager.AddToolpath(tplist::toolpath("A"));
    open();
    QCheckBox* previews = check(IDC_SHOW_2D_PREVIEWS.value);
    EXPECT_EQ(previews->checkState(), Qt::PartiallyChecked);
    QTest::mouseClick(previews, Qt::LeftButton);
    // A plain tristate box would move on to another state when clicked; here it must stay partial,
    // and no view is redrawn.
    EXPECT_EQ(previews->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(host.firstViewRedraws, 0);

    host.layer = std::make_unique<kxCadLayer>("Toolpath Previews", GUID::create());
    host.layer->SetVisible(true);
    // The dialog is not told of the new layer, so the check has to be refreshed before it shows
    // the layer's state.
    dialog->UpdatePreviewChecks();
    EXPECT_EQ(previews->checkState(), Qt::Checked);
    QTest::mouseClick(previews, Qt::LeftButton);
    EXPECT_FALSE(host.layer->IsVisible());
    EXPECT_EQ(previews->checkState(), Qt::Unchecked);
    // Each click that reaches a layer asks for exactly one redraw, so the count is 1 after hiding
    // and 2 after showing again.
    EXPECT_EQ(host.firstViewRedraws, 1);
    QTest::mouseClick(previews, Qt::LeftButton);
    EXPECT_TRUE(host.layer->IsVisible());
    EXPECT_EQ(previews->checkState(), Qt::Checked);
    EXPECT_EQ(host.firstViewRedraws, 2);
}

}  // namespace
