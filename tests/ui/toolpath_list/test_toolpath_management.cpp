// The toolpath management window on a real display.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "generated/control_ids.h"
#include "generated/dialog_ids.h"
#include "toolpath_list_fixtures.h"
#include "ui/form_binding.h"
#include "ui/task_panel.h"
#include "ui/toolpath_list_dialog.h"
#include "ui/toolpath_management.h"

namespace {

// Drives the toolpath management window with real mouse and key events and compares what it shows
// with the job's toolpath manager. A test fills job.manager and calls open(), which makes a window
// on that manager; actions go in through controls found by id, and results are read back from both
// the window's list and the manager. The window is also reachable through the static
// ManagementWindow(), so the fixture has to delete it before the job goes.
class ToolpathManagementTest : public testing::Test {
protected:
    // Deletes through the static pointer because the window may have been made by the toolpath
    // list instead of open(). Deleting null does nothing, and job is still alive here because
    // members are destroyed after TearDown.
    void TearDown() override { delete uiToolpathManagementDialog::ManagementWindow(); }

    // Four toolpaths of which the listed ones are visible.
    void addFour(std::initializer_list<int> visible)
    {
        for (const char* name : {"Outside", "Inside", "Pocket", "Drill"})
            job.manager.AddToolpath(tplist::toolpath(name));
        for (int i = 0; i < 4; ++i)
            job.manager.SetToolpathVisible(i, std::find(visible.begin(), visible.end(), i) != visible.end(), false);
    }
    void open()
    {
        // No parent owns the window: TearDown deletes it, or a second window does when it takes
        // its place.
        window = new uiToolpathManagementDialog(&job.manager);
        // A failed ASSERT returns from open() only; the calling test goes on.
        ASSERT_TRUE(window->Create(IDD_TOOLPATH_MANAGEMENT.value, nullptr));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    template <typename T>
    T* control(ControlId id) const
    {
        return uiFindControl<T>(window, id.value);
    }
    void typeName(const char* text)
    {
        // Selecting the whole text first makes the typed keys replace it. An empty text sends no
        // key, so the field then keeps what it had.
        QLineEdit* name = control<QLineEdit>(IDC_TOOLPATH_NAME);
        name->selectAll();
        QTest::keyClicks(name, QString::fromUtf8(text));
    }
    // A click on the check's box (a wide check takes clicks only on its box and text).
    void clickShowAll()
    {
        QCheckBox* check = control<QCheckBox>(IDC_SHOW_ALL_TOOLPATHS);
        QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(8, check->height() / 2));
    }
    bool applyEnabled() const { return control<QPushButton>(IDC_APPLY_TOOLPATH_NAME)->isEnabled(); }

    tplist::Job job;
    // Points at the window under test without owning it; a test may set it from
    // ManagementWindow().
    uiToolpathManagementDialog* window = nullptr;
};

}  // namespace

TEST_F(ToolpathManagementTest, TheShowAllCheckShowsOrHidesEveryToolpath)
{
    struct Case {
        const char* name;
        std::vector<int> visible;
        Qt::CheckState before;
        bool allShownAfter;
    };
    // A partly set check can go either way: with one of four visible the click shows the rest,
    // with two of four it hides them. None visible ends with four shown, and four visible ends
    // with none.
    const Case cases[] = {
        {"one of four", {2}, Qt::PartiallyChecked, true},
        {"two of four", {0, 3}, Qt::PartiallyChecked, false},
        {"none", {}, Qt::Unchecked, true},
        {"all", {0, 1, 2, 3}, Qt::Checked, false},
    };
    for (const Case& c : cases) {
        // One window serves the four cases, so each case empties and refills the manager
        // underneath it.
        job.manager.DeleteAllToolpaths();
        for (const char* name : {"Outside", "Inside", "Pocket", "Drill"})
            job.manager.AddToolpath(tplist::toolpath(name));
        for (int i = 0; i < 4; ++i)
            job.manager.SetToolpathVisible(i, std::count(c.visible.begin(), c.visible.end(), i) != 0, false);
        // Opened in the first case only. From the second case on, the already open window has to
        // pick up the changed manager.
        if (window == nullptr)
            open();
        // The visibilities were set with false as the last argument, so the window is told of the
        // new state here, before its check is read.
        job.manager.NotifyListChanged();
        QCheckBox* check = control<QCheckBox>(IDC_SHOW_ALL_TOOLPATHS);
        EXPECT_EQ(check->checkState(), c.before) << c.name;
        clickShowAll();
        // The outcome is read in three places that must agree: the manager's count, the check
        // itself and each row's own check.
        EXPECT_EQ(job.manager.CountVisibleToolpaths(), c.allShownAfter ? 4 : 0) << c.name;
        EXPECT_EQ(check->checkState(), c.allShownAfter ? Qt::Checked : Qt::Unchecked) << c.name;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(window->List()->GetCheck(i), c.allShownAfter) << c.name << " row " << i;
    }
    // The only toolpath, hidden, is shown; shown, it is hidden.
    job.manager.DeleteAllToolpaths();
    job.manager.AddToolpath(tplist::toolpath("Only"));
    job.manager.SetToolpathVisible(0, false, true);
    clickShowAll();
    EXPECT_TRUE(job.manager.GetToolpath(0)->IsVisible());
    clickShowAll();
    EXPECT_FALSE(job.manager.GetToolpath(0)->IsVisible());
}

TEST_F(ToolpathManagementTest, RenamingNeedsANameNoOtherToolpathHas)
{
    addFour({0, 1, 2, 3});
    // Made current before the window opens, so the name field has to start with "Inside" and not
    // with the first toolpath.
    job.manager.SetCurrentToolpath(1, false);
    open();
    QLineEdit* name = control<QLineEdit>(IDC_TOOLPATH_NAME);
    EXPECT_EQ(name->text().toStdString(), "Inside");
    // The field still holds the toolpath's own name, so there is nothing to apply.
    EXPECT_FALSE(applyEnabled());

    struct Case {
        const char* typed;
        bool canApply;
    };
    // Names are compared without regard to case and after trimming: "pocket" collides with
    // "Pocket", "  DRILL " with "Drill". The toolpath's own unchanged name cannot be applied
    // either. The last case leaves " Finish pass " in the field for the click that follows.
    const Case cases[] = {{"pocket", false}, {"  DRILL ", false}, {"   ", false}, {"", false}, {"Inside", false},
                          {"Finish", true},  {" Finish pass ", true}};
    for (const Case& c : cases) {
        typeName(c.typed);
        EXPECT_EQ(applyEnabled(), c.canApply) << "'" << c.typed << "'";
    }
    // The name is stored trimmed, and the list row and the field take the trimmed form too. Field
    // and name are then equal again, which disables Apply.
    QTest::mouseClick(control<QPushButton>(IDC_APPLY_TOOLPATH_NAME), Qt::LeftButton);
    EXPECT_EQ(job.manager.GetToolpath(1)->GetName(), "Finish pass");
    EXPECT_EQ(window->List()->GetItemText(1).toStdString(), "Finish pass");
    EXPECT_EQ(name->text().toStdString(), "Finish pass");
    EXPECT_FALSE(applyEnabled());

    // Apply with an empty or a taken name puts the old name back.
    for (const char* typed : {"  ", "OUTSIDE"}) {
        typeName(typed);
        // Called directly because the button is disabled for these names and a click would not
        // reach the handler.
        window->OnApplyName();
        EXPECT_EQ(name->text().toStdString(), "Finish pass") << typed;
        EXPECT_EQ(job.manager.GetToolpath(1)->GetName(), "Finish pass") << typed;
    }

    // The field follows the current toolpath.
    QTest::mouseClick(window->List()->viewport(), Qt::LeftButton, {}, window->List()->RowLayout(3).text.center());
    EXPECT_EQ(job.manager.GetCurrentIndex(), 3);
    EXPECT_EQ(name->text().toStdString(), "Drill");
    // Row 3 is the last of the four toolpaths, so it can move up but not down.
    EXPECT_FALSE(control<QToolButton>(IDC_TOOLPATH_MOVE_DOWN)->isEnabled());
    EXPECT_TRUE(control<QToolButton>(IDC_TOOLPATH_MOVE_UP)->isEnabled());
}

TEST_F(ToolpathManagementTest, OneWindowThatHidesWhereItStandsAndKeepsItsSmallestSize)
{
    addFour({0});
    open();
    // A QPointer turns null when its object is deleted, which is how the end of the test sees that
    // the first window is gone.
    QPointer<uiToolpathManagementDialog> first = window;
    // Well below the smallest size, so the window has to stop at 180 by 380 or more.
    window->resize(100, 100);
    QCoreApplication::processEvents();
    EXPECT_GE(window->width(), 180);
    EXPECT_GE(window->height(), 380);
    window->resize(300, 500);
    window->move(140, 90);
    QCoreApplication::processEvents();
    // Read only after the events are processed, so that it holds the place the window really got.
    const QRect placed = window->geometry();

    // Close hides the window and keeps the object: the static pointer still returns it, and
    // showing it again brings back the same geometry.
    QTest::mouseClick(control<QPushButton>(IDC_FORM_CLOSE), Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(uiToolpathManagementDialog::ManagementWindow(), window);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->geometry(), placed);
    // The key goes to the list, not to the window itself, so Escape has to work while a child has
    // the focus.
    QTest::keyClick(window->List(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());

    // While hidden it still follows the manager.
    job.manager.AddToolpath(tplist::toolpath("Later"));
    EXPECT_EQ(window->List()->GetItemCount(), 5);

    // A second window replaces the first.
    open();
    EXPECT_FALSE(first);
    EXPECT_EQ(uiToolpathManagementDialog::ManagementWindow(), window);
}

TEST_F(ToolpathManagementTest, TheListsHiddenButtonMakesTheWindowOnceThenTogglesIt)
{
    addFour({0});
    // A local of the test body, so it is destroyed before TearDown deletes the management window
    // it made.
    CToolpathListDialog list(&job.manager);
    ASSERT_TRUE(list.Create(IDD_TOOLPATH_LIST.value, nullptr));
    // The list itself is never shown here, so isVisible() would be false for any child.
    // isVisibleTo() asks whether the button would appear if the list did.
    EXPECT_FALSE(uiFindControl<QToolButton>(&list, IDC_TOOLPATH_MANAGEMENT.value)->isVisibleTo(&list));
    list.OnToggleManagement();
    window = uiToolpathManagementDialog::ManagementWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->List()->GetItemCount(), 4);
    list.OnToggleManagement();
    // The second toggle hides the window made by the first and the third shows it again; no new
    // one is made.
    EXPECT_EQ(uiToolpathManagementDialog::ManagementWindow(), window);
    EXPECT_FALSE(window->isVisible());
    list.OnToggleManagement();
    EXPECT_TRUE(window->isVisible());
}
