// The guide properties and node properties dialogs on their real widgets.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include "cad/cad_contour.h"
#include "cad/guide_line.h"
#include "cad/node_handle.h"
#include "core/contour.h"
#include "core/session_state.h"
#include "generated/string_ids.h"
#include "platform/string_table.h"
#include "text_form_support.h"
#include "ui/form_binding.h"
#include "ui/guide_dialog_widget.h"
#include "ui/node_dialog.h"

namespace {

using G = uiGuidePropertiesDialog;

// Puts the guide properties dialog on the document and view of TextDesign and drives it as a user
// would: controls are found by id, text goes in as key strokes and buttons are clicked. Results
// are then read from the document's guide manager rather than from the dialog alone. The last test
// borrows the fixture for its layer, view and undo stack.
class GuideDialog : public TextDesign {
protected:
    ScopedSessionState session;  // the relative guides' count and offset start fresh

    // The dialog takes the fixture's view and document as raw pointers, so it has to go before the
    // fixture does. Held by a local pointer in the test body, it does.
    std::unique_ptr<uiGuidePropertiesDialogWidget> open(kxGuideLine* guide)
    {
        return std::make_unique<uiGuidePropertiesDialogWidget>(guide, view.get(), doc.get());
    }

    template <typename Control>
    static Control* control(QWidget* dialog, int id)
    {
        // A wrong id fails the test here with the id in the message. EXPECT is used because the
        // ASSERT macros need a function that returns void.
        auto* found = uiFindControl<Control>(dialog, id);
        EXPECT_NE(found, nullptr) << id;
        return found;
    }

    // Selecting everything first makes the first key replace the old text; otherwise the digits
    // would be inserted into it. Real key strokes also make the line edit emit textEdited, which
    // setText does not.
    static void type(QWidget* dialog, int id, const QString& text)
    {
        auto* edit = control<QLineEdit>(dialog, id);
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    // Reads x alone, so it suits vertical guides. The values come in the manager's index order,
    // and the tests compare the whole list, order included.
    std::vector<double> guideXs()
    {
        std::vector<double> xs;
        for (int i = 0; i < doc->GetGuideManager()->GetCount(); ++i) {
            xs.push_back(doc->GetGuideManager()->GetGuide(i)->GetPoint().x);
        }
        return xs;
    }
};

TEST_F(GuideDialog, RelativeGuidesStepFromTheGuideAndZeroOffsetIsRefused)
{
    kxGuideLine* guide = doc->AddVerticalGuide(view.get(), {5.0, 0.0});
    auto dialog = open(guide);
    EXPECT_EQ(control<QLabel>(dialog.get(), G::kCurrentPosition)->text(), "5.0 mm");
    EXPECT_EQ(control<QLabel>(dialog.get(), G::kNewUnits)->text(), "mm");
    EXPECT_FALSE(control<QLineEdit>(dialog.get(), G::kCount)->isEnabled()) << "absolute mode first";
    control<QRadioButton>(dialog.get(), G::kRelative)->click();
    EXPECT_TRUE(control<QLineEdit>(dialog.get(), G::kCount)->isEnabled());
    // Three copies at an offset of 10 from the guide at 5 give 15, 25 and 35. The guide itself
    // stays first in the list, which makes four.
    type(dialog.get(), G::kCount, "3");
    type(dialog.get(), G::kPositionOrOffset, "10");
    control<QPushButton>(dialog.get(), G::kCreate)->click();
    EXPECT_EQ(guideXs(), (std::vector<double>{5.0, 15.0, 25.0, 35.0}));
    EXPECT_TRUE(messages.shown.empty());

    // The count of 3 is still in its field, so the zero offset is the one reason for refusal. The
    // list staying at four shows that nothing is created before the message.
    type(dialog.get(), G::kPositionOrOffset, "0");
    control<QPushButton>(dialog.get(), G::kCreate)->click();
    EXPECT_EQ(messages.lastText(), appString(IDS_GUIDE_OFFSET_NOT_ZERO));
    EXPECT_EQ(guideXs().size(), 4u);
    EXPECT_EQ(dialog->Logic().Guide(), guide) << "relative guides leave the edited guide";
}

TEST_F(GuideDialog, AbsoluteCreationTwiceMakesOneGuide)
{
    kxGuideLine* guide = doc->AddVerticalGuide(view.get(), {5.0, 0.0});
    auto dialog = open(guide);
    type(dialog.get(), G::kPositionOrOffset, "50");
    // The lock is ticked before Create because the new guide takes its locked state from the
    // dialog.
    control<QCheckBox>(dialog.get(), G::kLock)->click();
    control<QPushButton>(dialog.get(), G::kCreate)->click();
    // The second click asks for 50 again, where a guide now stands, and adds nothing.
    control<QPushButton>(dialog.get(), G::kCreate)->click();
    EXPECT_EQ(guideXs(), (std::vector<double>{5.0, 50.0}));
    EXPECT_EQ(dialog->Logic().Guide(), doc->GetGuideManager()->GetGuide(1)) << "the new guide is edited now";
    EXPECT_TRUE(doc->GetGuideManager()->GetGuide(1)->IsLocked());
    EXPECT_EQ(control<QLabel>(dialog.get(), G::kCurrentPosition)->text(), "50.0 mm");
}

TEST_F(GuideDialog, ApplyMovesOnlyBeyondTheToleranceAndDeleteEnds)
{
    kxGuideLine* guide = doc->AddHorizontalGuide(view.get(), {0.0, 5.0});
    auto dialog = open(guide);
    auto* apply = control<QPushButton>(dialog.get(), G::kApply);
    EXPECT_FALSE(apply->isEnabled());
    // 5.0005 is 0.0005 away from the guide at 5.0, which does not count as a move; 7.5 is 2.5 away
    // and does.
    type(dialog.get(), G::kNewPosition, "5.0005");
    EXPECT_FALSE(apply->isEnabled()) << "within 0.001";
    type(dialog.get(), G::kNewPosition, "7.5");
    ASSERT_TRUE(apply->isEnabled());
    apply->click();
    EXPECT_EQ(guide->GetPoint().y, 7.5);
    // The guide now stands at the typed position, so there is nothing left to apply.
    EXPECT_FALSE(apply->isEnabled());

    // Delete closes the dialog with a result code of its own. From here the test asks the manager
    // for its count and leaves the guide pointer alone.
    control<QPushButton>(dialog.get(), G::kDelete)->click();
    EXPECT_EQ(dialog->result(), G::kDeletedResult);
    EXPECT_EQ(doc->GetGuideManager()->GetCount(), 0);
}

TEST_F(GuideDialog, TheCountStaysInRangeAndLastsForTheRun)
{
    kxGuideLine* guide = doc->AddVerticalGuide(view.get(), {0.0, 0.0});
    {
        // The inner scope destroys the first dialog, so what the second one shows can come only
        // from the session state.
        auto dialog = open(guide);
        control<QRadioButton>(dialog.get(), G::kRelative)->click();
        auto* spin = control<QSpinBox>(dialog.get(), G::kSpin);
        spin->stepDown();
        EXPECT_EQ(control<QLineEdit>(dialog.get(), G::kCount)->text(), "1") << "never below 1";
        spin->stepUp();
        spin->stepUp();
        EXPECT_EQ(control<QLineEdit>(dialog.get(), G::kCount)->text(), "3");
        // A typed 5000 lies beyond the range, and the next step up brings it to the limit of 999
        // instead of 5001.
        type(dialog.get(), G::kCount, "5000");
        spin->stepUp();
        EXPECT_EQ(control<QLineEdit>(dialog.get(), G::kCount)->text(), "999");
        type(dialog.get(), G::kPositionOrOffset, "2.5");
        control<QPushButton>(dialog.get(), G::kCreate)->click();
        // 999 relative guides and the one they start from.
        EXPECT_EQ(doc->GetGuideManager()->GetCount(), 1000);
    }
    auto again = open(guide);
    EXPECT_EQ(control<QLineEdit>(again.get(), G::kCount)->text(), "999");
    // One field serves as absolute position and as relative offset, so the mode is switched before
    // the remembered offset is read.
    control<QRadioButton>(again.get(), G::kRelative)->click();
    EXPECT_EQ(control<QLineEdit>(again.get(), G::kPositionOrOffset)->text(), "2.5");
}

TEST_F(GuideDialog, AnInclinedGuideShowsZeroAndApplyOnlyLocksIt)
{
    // A guide through (3, 4) at an angle of 45 has no single x or y for the position field to
    // show.
    kxGuideLine* guide = doc->AddGuideLine(std::make_unique<kxGuideLine>(3.0, 4.0, 45.0), view.get(), true);
    auto dialog = open(guide);
    EXPECT_EQ(control<QLineEdit>(dialog.get(), G::kNewPosition)->text(), "0.0");
    type(dialog.get(), G::kNewPosition, "9");
    control<QCheckBox>(dialog.get(), G::kLock)->setChecked(true);
    // setChecked does not emit clicked, so the logic is told about the lock by hand.
    dialog->Logic().OnLockClicked(true);
    control<QPushButton>(dialog.get(), G::kApply)->click();
    // The typed 9 is ignored for an inclined guide; Apply carries over the lock and leaves the
    // point where it was.
    EXPECT_EQ(guide->GetPoint(), (gePoint2{3.0, 4.0}));
    EXPECT_TRUE(guide->IsLocked());
    // An absolute copy lands on the guide's own point.
    type(dialog.get(), G::kPositionOrOffset, "20");
    control<QPushButton>(dialog.get(), G::kCreate)->click();
    ASSERT_EQ(doc->GetGuideManager()->GetCount(), 2);
    EXPECT_EQ(doc->GetGuideManager()->GetGuide(1)->GetPoint(), (gePoint2{3.0, 4.0}));
    EXPECT_EQ(doc->GetGuideManager()->GetGuide(1)->GetAngle(), 45.0);
}

// Needs no design, so it sets up the configuration folder and the units itself. The units object
// is declared before the slot that registers it and therefore outlives the registration.
TEST(NodeDialog, ReturnCancelsAndApplyGivesTheTypedPosition)
{
    ScopedConfigHome config;
    BasicApplicationServices units;
    units.setMetric(true);
    ScopedService<ApplicationServices> unitsSlot{&units};
    struct Case {
        const char* name;
        bool pressApply;
        bool accepted;
    };
    for (const Case c : {Case{"Return", false, false}, Case{"Apply", true, true}}) {
        uiNodePropertiesDialog dialog;
        dialog.x = 1.5;
        dialog.y = -2.0;
        // exec() blocks until the dialog closes, so the typing is queued first and runs inside the
        // dialog's own event loop. Passing the dialog as context drops the call if the dialog is
        // gone.
        QTimer::singleShot(0, &dialog, [&dialog, c] {
            auto* x = uiFindControl<QLineEdit>(&dialog, uiNodePropertiesDialog::kX);
            EXPECT_EQ(x->text(), "1.5");
            EXPECT_EQ(uiFindControl<QLabel>(&dialog, uiNodePropertiesDialog::kXUnits)->text(), "mm");
            auto* apply = uiFindControl<QPushButton>(&dialog, uiNodePropertiesDialog::kApply);
            EXPECT_FALSE(apply->isEnabled());
            x->selectAll();
            QTest::keyClicks(x, "12.25");
            EXPECT_TRUE(apply->isEnabled());
            if (c.pressApply) {
                apply->click();
            } else {
                // Return in the field must not act as Apply: the dialog ends without being
                // accepted, although 12.25 has been typed.
                QTest::keyClick(x, Qt::Key_Return);
            }
        });
        const int result = dialog.exec();
        EXPECT_EQ(result == QDialog::Accepted, c.accepted) << c.name;
        // The typed value reaches x when the dialog is accepted; after a cancel x still holds the
        // 1.5 it was given.
        EXPECT_EQ(dialog.x, c.accepted ? 12.25 : 1.5) << c.name;
        EXPECT_EQ(dialog.y, -2.0) << c.name;
        // This holds after a cancel too, so a caller has to go by the dialog's result, not by this
        // flag, to know whether the position was accepted.
        EXPECT_TRUE(dialog.changed) << c.name;
    }
}

// The node editing's Properties through the real dialog: the typed X moves
// the node under one "Edit Node Position" step.
TEST_F(GuideDialog, AnEditedXIsOneNodePositionStep)
{
    uiNodePropertiesService service;
    ScopedService<kxNodePropertiesService> slot{&service};
    // The test deletes neither object: the contour is handed to the CAD object, and that to the
    // layer.
    auto* contour = new vdContour(-1, 0.001);
    contour->MoveTo2D({0, 0});
    contour->LineTo2D({10, 0});
    contour->LineTo2D({10, 10});
    auto* object = new kxCadContour(contour);
    activeLayer()->AddObject(object);
    kxContourHandleList handles(object, object->GetContour());
    // ShowProperties creates the dialog itself and blocks in it, so the queued call has to look it
    // up as the active modal widget.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<uiNodePropertiesDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* x = uiFindControl<QLineEdit>(dialog, uiNodePropertiesDialog::kX);
        x->selectAll();
        QTest::keyClicks(x, "4");
        uiFindControl<QPushButton>(dialog, uiNodePropertiesDialog::kApply)->click();
    });
    // Index 1 is the second node, at (10, 0). Only X is typed, so Y stays 0.
    ASSERT_TRUE(handles.ShowProperties(1, view.get()));
    EXPECT_EQ(undo().GetUndoCount(), 1);
    EXPECT_EQ(undoText(), appString(IDS_UNDO_EDIT_NODE_POSITION));
    // The node at (10, 0) now stands at (4, 0): the two spans meet there.
    kxContourHandleList again(object, object->GetContour());
    // The handles are built anew from the contour, so the position checked is that of the geometry
    // and not one left in the first list.
    ASSERT_NE(again.ContourHandleAt(1), nullptr);
    EXPECT_EQ(again.ContourHandleAt(1)->position, (gePoint2{4.0, 0.0}));
}

}  // namespace
