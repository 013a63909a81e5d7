// The holding-tab form in the main frame's toolpath panel: the profile
// form's "Edit Tabs ...." puts it in the profile form's place with the tabs
// shown, and Close, or the select tool chosen meanwhile, brings the profile
// form back with its values.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "cad/cad_contour.h"
#include "cad/tab_tool.h"
#include "cad/view_test_support.h"
#include "core/session_state.h"
#include "generated/control_ids.h"
#include "generated/dialog_ids.h"
#include "machining/toolpath_manager.h"
#include "cad/pocket_test_support.h"
#include "support/tool_builders.h"
#include "ui/main_frame.h"
#include "ui/profile_form_widget.h"
#include "ui/tab_form_widget.h"
#include "ui/task_panel.h"

namespace {

// Counts what the toolpath manager tells its monitors.
class ListMonitor : public mcToolpathMonitor {
public:
    void ToolpathListChanged() override { ++listChanges; }
    int listChanges = 0;
};

// Each test drives a real MainFrame: showProfile puts a filled-in profile form in the panel, a
// click swaps it for the tab form, and checkProfileCameBack compares the returned form with the
// values showProfile set. The two must be changed together.
class TabFormPanelTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Both tools are registered before either is activated by name. The select tool starts
        // active, so a test can tell when editing tabs switches to the tab tool and back.
        document.tools.AddTool(std::make_unique<kxSelectTool>("kxSelectTool", &document, false, true));
        document.tools.AddTool(std::make_unique<kxToolpathTabTool>(&document));
        document.tools.SetActiveTool("kxSelectTool", nullptr);
        fixture.addSelected(makeRectangleObject(10, 10, 60, 50));
        frame = std::make_unique<MainFrame>(MainFrameOptions{96, std::nullopt});
        frame->resize(1200, 800);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        frame->SetNoDocumentLayout(false);
        frame->ShowToolpathPane(true);
        // The callbacks look frame up when they run and pass the form's ownership on. panelSlot
        // already holds the address of panel, so filling its members here is enough for the forms
        // to find them.
        panel.showTabForm = [this](std::unique_ptr<uiToolpathDialogData> handOver) {
            return uiShowTabForm(frame->ToolpathHost(), std::move(handOver));
        };
        panel.showProfileForm = [this](std::unique_ptr<uiProfileMachineForm> form) {
            return uiShowProfileFormAfterTabs(*frame, std::move(form));
        };
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // The form is closed while its frame still exists. Closing may leave a widget waiting for
        // a deferred delete, which Qt runs only from the event loop, so it is flushed by hand
        // before the frame goes.
        frame->ToolpathHost().CloseForm();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        frame.reset();
        document.tools.SetActiveTool("kxSelectTool", nullptr);
    }

    // A profile form in the panel: inside, cut depth 4.5, tabs on, a 6 mm tool.
    uiProfileMachineFormWidget* showProfile()
    {
        auto logic = std::make_unique<uiProfileMachineForm>();
        // The raw pointer is taken before ownership moves into the panel, and may be used only
        // while that form is the one shown.
        uiProfileMachineForm* form = logic.get();
        EXPECT_TRUE(uiShowProfileForm(frame->ToolpathHost(), std::move(logic)));
        form->SetTool(testtool::endMill(6.0, true, "Six"));
        // Depth 4.5 and inside differ from what a form with no saved values starts with, 1.0 and
        // outside, so a blank form could not pass for the one that went away.
        form->OnEditChanged(IDC_PROFILE_CUT_DEPTH, "4.5");
        form->OnProfileType(1);
        form->OnUseTabs(true);
        auto* widget = dynamic_cast<uiProfileMachineFormWidget*>(frame->ToolpathHost().GetCurrentForm());
        EXPECT_NE(widget, nullptr);
        // The values above went straight to the logic. The controls, among them the Edit Tabs
        // button the tests click, follow them here.
        widget->UpdateControls();
        return widget;
    }
    void checkProfileCameBack()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto* back = dynamic_cast<uiProfileMachineFormWidget*>(frame->ToolpathHost().GetCurrentForm());
        ASSERT_NE(back, nullptr);
        // 4.5 has an exact binary form, so comparing for equality needs no tolerance.
        EXPECT_EQ(back->Logic().profile.cutDepth, 4.5);
        EXPECT_EQ(back->Logic().profile.profileType, 1);
        EXPECT_TRUE(back->Logic().profile.useTabs);
        ASSERT_NE(back->Logic().GetTool(), nullptr);
        EXPECT_STREQ(back->Logic().GetTool()->GetName(), "Six");
        // The logic alone could be right while the form shows stale controls, so one checkbox is
        // read from the widget as well.
        auto* useTabs = uiFindControl<QCheckBox>(back, IDC_SHOW_2D_PREVIEWS.value);
        ASSERT_NE(useTabs, nullptr);
        EXPECT_TRUE(useTabs->isChecked());
        EXPECT_TRUE(document.IsToolActive("kxSelectTool"));
    }

    // Members are built from here down and destroyed in reverse, so each service slot is declared
    // after the object it points to and is emptied before that object dies.
    pockettest::FormFixture fixture;
    TestDocument& document = fixture.document;
    TestApplication app;
    ScopedService<kxCadApplication> appSlot{&app};
    std::unique_ptr<MainFrame> frame;
    // A function rather than a pointer, because frame is still null when the seam is built and is
    // null again after TearDown resets it.
    MainFrameCadSeam seam{[this] { return frame.get(); }};
    ScopedService<kxCadFrame> frameSlot{&seam};

    // The tab form's way to the toolpath panel, installed while the test runs.
    uiTabFormPanel panel;
    ScopedService<uiTabFormPanel> panelSlot{&panel};
};

}  // namespace

TEST_F(TabFormPanelTest, EditTabsShowsTheTabFormAndCloseBringsTheProfileBack)
{
    uiProfileMachineFormWidget* profile = showProfile();
    auto* editTabs = uiFindControl<QPushButton>(profile, IDC_PROFILE_EDIT_TABS.value);
    ASSERT_NE(editTabs, nullptr);
    ASSERT_TRUE(editTabs->isEnabled());
    // The click runs the button's handler before it returns, so the tab form is already in place
    // on the next line. From the flush on, the profile pointer must not be used.
    QTest::mouseClick(editTabs, Qt::LeftButton);
    // The profile form goes once its own handler has returned.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* tabs = dynamic_cast<uiTabFormWidget*>(frame->ToolpathHost().GetCurrentForm());
    ASSERT_NE(tabs, nullptr);
    EXPECT_TRUE(document.IsToolActive("kxToolpathTabTool"));
    // Checked after the deferred delete, because the old form's destruction could otherwise clear
    // the flag unnoticed after the check.
    EXPECT_TRUE(sessionState().display.showToolpathTabs) << "shown, though the profile form hid them as it went";

    auto* close = uiFindControl<QPushButton>(tabs, IDC_FORM_CLOSE.value);
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    checkProfileCameBack();
}

TEST_F(TabFormPanelTest, ChoosingTheSelectToolWorksAsClose)
{
    uiProfileMachineFormWidget* profile = showProfile();
    QTest::mouseClick(uiFindControl<QPushButton>(profile, IDC_PROFILE_EDIT_TABS.value), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_NE(dynamic_cast<uiTabFormWidget*>(frame->ToolpathHost().GetCurrentForm()), nullptr);
    // No button is pressed here: the change of tool alone has to end the tab form and bring the
    // profile form back.
    document.SelectSelectTool(0, false);
    checkProfileCameBack();
}

TEST_F(TabFormPanelTest, CloseTellsTheToolpathMonitorsWithoutLayingTheListOutAgain)
{
    uiProfileMachineFormWidget* profile = showProfile();
    QTest::mouseClick(uiFindControl<QPushButton>(profile, IDC_PROFILE_EDIT_TABS.value), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* tabs = dynamic_cast<uiTabFormWidget*>(frame->ToolpathHost().GetCurrentForm());
    ASSERT_NE(tabs, nullptr);
    // Attached only once the tab form is up, so notices sent while the forms were being opened do
    // not count towards the one expected from Close.
    ListMonitor monitor;
    monitor.Attach(&mcToolpathManager::Global());
    // The address is kept to compare after Close; a rebuilt list would be another object.
    CToolpathListDialog* list = frame->ToolpathList();

    QTest::mouseClick(uiFindControl<QPushButton>(tabs, IDC_FORM_CLOSE.value), Qt::LeftButton);
    monitor.Detach();
    EXPECT_EQ(monitor.listChanges, 1) << "the monitors hear once that the list changed";
    EXPECT_EQ(frame->ToolpathList(), list) << "the profile form is exclusive: no new list";
    checkProfileCameBack();
}
