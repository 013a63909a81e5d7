// The toolpath list and the save form in the main frame's toolpath panel.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTextDocument>

#include <algorithm>

#include "generated/control_ids.h"
#include "generated/dialog_ids.h"
#include "generated/string_ids.h"
#include "postp/post_processor_list.h"
#include "save_refusal.h"
#include "toolpath_list_fixtures.h"
#include "ui/main_frame.h"
#include "ui/task_panel.h"
#include "ui/toolpath_list_dialog.h"
#include "ui/toolpath_save_form_widget.h"

namespace {

// Counts the panel layouts the save form's Close asks for.
class ToolpathPanelHost : public uiToolpathListHost {
public:
    explicit ToolpathPanelHost(MainFrame& frame) : m_frame(frame) {}
    bool HasOpenDesign() const override { return true; }
    kxCadLayer* GetToolpathPreviewLayer() override { return nullptr; }
    void InvalidateFirstView() override {}
    void OnEditToolpath() override {}
    bool RefreshToolpathPanel() override
    {
        // The save form's Close ends up here. Dropping the current form is what makes
        // IsFormShown() false afterwards, so the form and its controls must not be used once Close
        // has been clicked.
        ++refreshes;
        m_frame.ToolpathHost().DestroyCurrentForm();
        return true;
    }
    int refreshes = 0;

private:
    MainFrame& m_frame;
};

// Shows a whole main frame over two toolpaths and looks into its toolpath panel. The toolpaths go
// into the global manager, which the frame's list reads; the panel's groups are then found by id
// and their controls compared with what the frame reports. Tests that need Close to have an effect
// install their own list host.
class ToolpathPanelTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Added to the global manager, not to job.manager, and before the frame exists. They are
        // the two rows the tests count.
        mcToolpathManager::Global().AddToolpath(tplist::toolpath("Outside"));
        mcToolpathManager::Global().AddToolpath(tplist::toolpath("Inside", tplist::Kind::VBit));
        frame = std::make_unique<MainFrame>(MainFrameOptions{96, std::nullopt});
        frame->resize(1200, 800);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        frame->SetNoDocumentLayout(false);
        frame->ShowToolpathPane(true);
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // The host is static state and points at an object local to a test, so it is cleared
        // before the next test starts.
        CToolpathListDialog::SetHost(nullptr);
        // The frame goes first, while the toolpaths it shows and the services still exist.
        frame.reset();
    }

    // The group of the id in the toolpath panel, in panel order.
    std::vector<int> groupIds() const
    {
        std::vector<int> ids;
        for (BrantolTaskPanelGroup* group : frame->ToolpathHost().GetTaskPanel()->Groups())
            ids.push_back(group->GetID());
        return ids;
    }
    // The first item of the group that holds a control, or null when none does.
    static QWidget* controlOf(BrantolTaskPanelGroup* group)
    {
        for (BrantolTaskPanelItem* item : group->Items())
            if (auto* control = qobject_cast<BrantolTaskPanelControl*>(item))
                return control->GetControl();
        return nullptr;
    }
    // Null when the panel has no such group. The list's group carries a string id, the save form's
    // group its dialog id.
    BrantolTaskPanelGroup* group(int id) const
    {
        for (BrantolTaskPanelGroup* group : frame->ToolpathHost().GetTaskPanel()->Groups())
            if (group->GetID() == id)
                return group;
        return nullptr;
    }

    // Members are destroyed in reverse order, so the services outlive the toolpaths, and those
    // outlive the frame.
    tplist::Job job;  // the manager's services
    ScopedToolpathManager toolpaths;  // the job's toolpaths, which the frame shows
    std::unique_ptr<MainFrame> frame;
};

}  // namespace

TEST_F(ToolpathPanelTest, TheListStandsInItsGroupAndIsMadeAnewAtEachLayout)
{
    QPointer<CToolpathListDialog> first = frame->ToolpathList();
    ASSERT_TRUE(first);
    BrantolTaskPanelGroup* listGroup = group(IDS_TOOLPATH_LIST.value);
    ASSERT_NE(listGroup, nullptr);
    EXPECT_EQ(controlOf(listGroup), first.data());
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(listGroup->IsExpandable());
    ASSERT_EQ(first->List()->GetItemCount(), 2);
    EXPECT_EQ(first->List()->GetItemText(1).toStdString(), "Inside");

    // Lays the panel out a second time, which makes a new list dialog in place of the first.
    ASSERT_TRUE(frame->ShowToolpathPanel(true, false));
    QPointer<CToolpathListDialog> second = frame->ToolpathList();
    ASSERT_TRUE(second);
    EXPECT_NE(second.data(), first.data());
    EXPECT_EQ(controlOf(group(IDS_TOOLPATH_LIST.value)), second.data());
    // One item only: the new list has not been added beside the old one.
    EXPECT_EQ(group(IDS_TOOLPATH_LIST.value)->Items().size(), 1u);
    // The old list is removed by a deferred delete, which takes effect only when its event is
    // delivered. A null receiver delivers such events for every object, and only then can the
    // QPointer be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    EXPECT_EQ(second->List()->GetItemCount(), 2);
    // The new list has to follow the manager as the first did: two rows become three.
    mcToolpathManager::Global().AddToolpath(tplist::toolpath("Pocket"));
    EXPECT_EQ(second->List()->GetItemCount(), 3);
}

TEST_F(ToolpathPanelTest, TheSaveFormStandsUnderTheListAndCloseLaysThePanelOutAgain)
{
    ToolpathPanelHost host(*frame);
    CToolpathListDialog::SetHost(&host);
    ASSERT_TRUE(frame->ShowToolpathSaveForm());
    // The order matters: the list's group comes first, the form's group below it.
    EXPECT_EQ(groupIds(), (std::vector<int>{IDS_TOOLPATH_LIST.value, IDD_SAVE_TOOLPATH.value}));
    auto* form = dynamic_cast<ToolpathSaveFormWidget*>(frame->ToolpathHost().GetCurrentForm());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(group(IDD_SAVE_TOOLPATH.value)->GetCaption().toStdString(), "Save Toolpaths");
    ASSERT_NE(frame->ToolpathList(), nullptr);
    EXPECT_EQ(frame->ToolpathList()->List()->GetItemCount(), 2);

    // The form's controls are named "idc_" followed by the numeric id, so they can be found
    // without access to the form's members.
    auto* close = form->findChild<QAbstractButton*>(QStringLiteral("idc_%1").arg(IDC_FORM_CLOSE.value));
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    // One click asks for exactly one new layout.
    EXPECT_EQ(host.refreshes, 1);
    EXPECT_FALSE(frame->ToolpathHost().IsFormShown());
}

// Two visible toolpaths with different tools and the one-file check on: the
// reason nothing can be saved stands whole in the panel, wrapped within its
// width in the panel's own font, not clipped.
TEST_F(ToolpathPanelTest, TheSaveFormsRefusalStandsWholeWithinThePanel)
{
    ASSERT_TRUE(mcPostPList::instance().Load(BRANTOL_SOURCE_DIR "/data", "PostP"));
    // A static flag that outlives the form, so it is set before the form is shown and put back at
    // the end for later tests.
    ToolpathSaveForm::AllVisibleFlag() = true;
    ASSERT_TRUE(frame->ShowToolpathSaveForm());
    auto* form = dynamic_cast<ToolpathSaveFormWidget*>(frame->ToolpathHost().GetCurrentForm());
    ASSERT_NE(form, nullptr);
    // Brings the refusal text up to date; the events then let the layout settle before anything is
    // measured.
    form->UpdateControls();
    QCoreApplication::processEvents();
    auto* label = form->findChild<QLabel*>(QStringLiteral("idc_%1").arg(IDC_SAVER_TOOLPATH_LIST.value));
    ASSERT_NE(label, nullptr);
    ASSERT_TRUE(label->isVisible());

    // A second layout of the refusal, made apart from the label, gives the room the text needs to
    // compare with the room the label has.
    QTextDocument shown;
    layOutRefusalInPanelFont(shown, *label);

    // Wrapped within the label's width, and the label tall enough for it
    // where the panel shows it.
    const QRect inside = label->contentsRect();
    // Wrapped at the label's inner width, the ideal width exceeds it only if some piece of text
    // cannot be broken to fit.
    shown.setTextWidth(inside.width());
    EXPECT_LE(shown.idealWidth(), inside.width());
    EXPECT_LE(label->minimumSizeHint().width(), label->width());
    // The label's own wrapped height must fit in the height the layout gave it.
    EXPECT_LE(label->heightForWidth(label->width()), label->height());
    EXPECT_LE(shown.size().height(), inside.height());
    // The visible region is cut by the parent widgets, so it shows clipping by the panel that the
    // label's own size would hide.
    const QRect visible = label->visibleRegion().boundingRect();
    // Spare room may be clipped, text may not: the visible part needs to reach the smaller of the
    // label's inner height and the text's height.
    EXPECT_GE(visible.height(), std::min(inside.height(), int(shown.size().height())))
        << "the panel clips the label to " << visible.height() << " of " << shown.size().height();
    ToolpathSaveForm::AllVisibleFlag() = false;
}
