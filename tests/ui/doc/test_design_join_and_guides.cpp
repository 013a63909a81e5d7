// Commands of the design reached through the real document: a join of two
// open vectors removes both sources inside its one undo step, and the guide
// dialog's Delete Guide removes exactly its guide, marking the design
// modified without an undo step.

#include <gtest/gtest.h>

#include <QPushButton>

#include "cad/guide_line.h"
#include "edit_test_support.h"
#include "generated/command_ids.h"
#include "ui/form_binding.h"
#include "ui/guide_dialog_widget.h"

namespace {

class DesignJoinAndGuides : public ::testing::Test, public EditDesign {
protected:
    // Two points joined by one line leave both ends free, which makes this an open vector that can
    // be joined.
    kxCadContour* openLine(const gePoint2& from, const gePoint2& to, kxCadLayer* layer)
    {
        return add(polylineContour({from, to}), layer);
    }
    // Looks up by id, so it can be asked about objects that a command has deleted, where an old
    // pointer could not be used.
    bool present(const GUID& id) const { return doc->GetLayerManager().FindObject(id) != nullptr; }
};

}  // namespace

TEST_F(DesignJoinAndGuides, JoiningTwoOpenVectorsDeletesBothSourcesInsideItsOneUndoStep)
{
    kxCadLayer* own = addLayer("Own");
    const GUID first = openLine({10, 0}, {20, 0}, own)->GetId();
    // This line ends at (9, 0), one unit short of the other's start at (10, 0). The ends do not
    // touch, so the join has a gap to bridge.
    const GUID second = openLine({0, 5}, {9, 0}, own)->GetId();
    kxCadContour* untouched = add(testshape::drawnSquare(50, 50, 5));
    select({doc->GetLayerManager().FindObject(first), doc->GetLayerManager().FindObject(second)});
    // Later checks compare with this count, so they hold whatever the setup itself recorded.
    const int stepsBefore = doc->GetUndoManager().GetUndoCount();

    ASSERT_TRUE(update(ID_JOIN_WITH_LINE).enabled);
    ASSERT_TRUE(run(ID_JOIN_WITH_LINE));
    EXPECT_FALSE(present(first));
    EXPECT_FALSE(present(second));
    // Three objects, less the two sources, plus the joined one, make 2.
    EXPECT_EQ(objectCount(), 2) << "the joined vector and the untouched square";
    EXPECT_EQ(doc->GetUndoManager().GetUndoCount(), stepsBefore + 1);
    EXPECT_TRUE(doc->IsModified());

    ASSERT_TRUE(run(ID_EDIT_UNDO));
    ASSERT_TRUE(present(first));
    ASSERT_TRUE(present(second));
    // The sources must return to the layer they came from, not merely reappear somewhere in the
    // design.
    EXPECT_EQ(doc->GetLayerManager().FindObject(first)->GetLayerId(), own->GetId());
    EXPECT_EQ(doc->GetLayerManager().FindObject(second)->GetLayerId(), own->GetId());
    EXPECT_EQ(objectCount(), 3) << "the joined vector went with the one step";
    EXPECT_TRUE(present(untouched->GetId()));

    ASSERT_TRUE(run(ID_EDIT_REDO));
    EXPECT_FALSE(present(first));
    EXPECT_FALSE(present(second));
    EXPECT_EQ(objectCount(), 2);
}

TEST_F(DesignJoinAndGuides, TheGuideDialogsDeleteGuideRemovesItsGuideOnly)
{
    kxGuideLine* doomed = doc->AddVerticalGuide(&view, {5.0, 0.0});
    kxGuideLine* kept = doc->AddHorizontalGuide(&view, {0.0, 7.0});
    ASSERT_NE(doomed, nullptr);
    ASSERT_NE(kept, nullptr);
    // Adding the guides may have set the flag, so it is cleared to let the deletion alone account
    // for it afterwards.
    doc->SetModified(false);
    const int stepsBefore = doc->GetUndoManager().GetUndoCount();

    uiGuidePropertiesDialogWidget dialog(doomed, &view, doc.get());
    auto* remove = uiFindControl<QPushButton>(&dialog, uiGuidePropertiesDialog::kDelete);
    ASSERT_NE(remove, nullptr);
    // The dialog need not be shown: click() emits the button's signal directly, and the outcome is
    // read from the dialog's result.
    remove->click();

    EXPECT_EQ(dialog.result(), uiGuidePropertiesDialog::kDeletedResult);
    kxGuideLineManager* guides = doc->GetGuideManager();
    ASSERT_EQ(guides->GetCount(), 1);
    // Comparing with the kept guide shows that the right one went; doomed is not touched after the
    // click.
    EXPECT_EQ(guides->GetGuide(0), kept);
    EXPECT_TRUE(doc->IsModified()) << "a design whose only change is a guide still asks to be saved";
    EXPECT_EQ(doc->GetUndoManager().GetUndoCount(), stepsBefore) << "guide work records no undo step";
}
