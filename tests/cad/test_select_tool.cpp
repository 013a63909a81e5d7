// The select tool driven by tool events on a real view, layers, selection
// and undo manager: click and box selection, handle mode, keys, the
// selection menu and guides.

#include "cad/cad_object_group.h"
#include "cad/guide_line.h"
#include "generated/string_ids.h"
#include "select_test_support.h"

namespace {

// Two identical rectangles lie on each other and the click on their shared right edge takes the
// one added first.
TEST_F(SelectToolTest, AClickPicksTheFirstObjectInListOrderNotTheOneOnTop)
{
    kxCadContour* first = addRectangle(0.0, 0.0, 4.0, 4.0);
    kxCadContour* onTop = addRectangle(0.0, 0.0, 4.0, 4.0);
    click({4.0, 2.0});
    EXPECT_EQ(selected(), std::vector<kxCadObject*>{first});
    EXPECT_GT(app.selectionPaneUpdates, 0);
    // A later layer is drawn on top too; the earlier layer still wins.
    auto* upper = new kxCadLayer("Upper");
    document.layers.AddLayer(upper, -1);
    // Added before its twin on the lower layer, so the result shows that the order of the layers
    // decides and not the order of creation.
    kxCadContour* above = addRectangle(6.0, 0.0, 2.0, 2.0, upper);
    kxCadContour* below = addRectangle(6.0, 0.0, 2.0, 2.0);
    click({8.0, 1.0});
    EXPECT_EQ(selected(), std::vector<kxCadObject*>{below});
    (void)onTop;
    (void)above;
}

// Shift adds an object that is not selected and removes one that is, leaving the others alone. A
// plain click makes the object hit the whole selection.
TEST_F(SelectToolTest, ShiftTogglesAndAPlainClickReplaces)
{
    kxCadContour* a = addRectangle(0.0, 0.0, 2.0, 2.0);
    kxCadContour* b = addRectangle(4.0, 0.0, 2.0, 2.0);
    click({0.0, 1.0});
    click({4.0, 1.0}, kxMouseShift);
    EXPECT_EQ(selected(), (std::vector<kxCadObject*>{a, b}));
    click({0.0, 1.0}, kxMouseShift);
    EXPECT_EQ(selected(), std::vector<kxCadObject*>{b});
    click({0.0, 1.0});
    EXPECT_EQ(selected(), std::vector<kxCadObject*>{a});
    EXPECT_FALSE(b->IsSelected());
}

// The point (1, 0) lies on the bottom edge between the corner at (0, 0) and the side handle at (2,
// 0), so it hits the object itself. Repeated clicks there switch the mode, and the object stays
// selected throughout.
TEST_F(SelectToolTest, ClickingASelectedObjectSwitchesHandleModeOnThenOff)
{
    addRectangle(0.0, 0.0, 4.0, 2.0);
    click({1.0, 0.0});
    EXPECT_FALSE(tool->IsHandleMode());
    click({1.0, 0.0});
    EXPECT_TRUE(tool->IsHandleMode());
    // A press on a handle is not a click on the object: handle mode stays.
    click({0.0, 1.0});
    EXPECT_TRUE(tool->IsHandleMode());
    click({1.0, 0.0});
    EXPECT_FALSE(tool->IsHandleMode());
    EXPECT_EQ(document.selection.GetCount(), 1);
}

// The second argument of SetHandleMode makes the mode sticky. An empty click then still clears the
// selection but keeps the mode, and Escape ends both.
TEST_F(SelectToolTest, AnEmptyClickClearsAndLeavesHandleModeUnlessSticky)
{
    addRectangle(0.0, 0.0, 4.0, 2.0);
    // The same point serves for both clicks: handles are not offered until handle mode is on, so
    // the second click still hits the object.
    click({0.0, 1.0});
    click({0.0, 1.0});
    ASSERT_TRUE(tool->IsHandleMode());
    click({10.0, 5.0});
    EXPECT_TRUE(document.selection.IsEmpty());
    EXPECT_FALSE(tool->IsHandleMode());

    tool->SetHandleMode(true, true);
    click({0.0, 1.0});
    click({10.0, 5.0});
    EXPECT_TRUE(document.selection.IsEmpty());
    EXPECT_TRUE(tool->IsHandleMode()) << "sticky";
    key(kxKeyEscape);
    EXPECT_FALSE(tool->IsHandleMode());
    EXPECT_FALSE(tool->IsHandleModeSticky());
}

// With these two settings, plain clicks neither select nor clear and an empty click with Shift
// does not clear either. Only a shifted click on an object changes the selection.
TEST_F(SelectToolTest, WithTheTabToolsSettingsAnUnshiftedClickChangesNothing)
{
    kxCadContour* a = addRectangle(0.0, 0.0, 2.0, 2.0);
    tool->SetClearOnEmptyClick(false);
    tool->SetShiftClickOnly(true);
    click({0.0, 1.0});
    EXPECT_TRUE(document.selection.IsEmpty());
    click({0.0, 1.0}, kxMouseShift);
    EXPECT_EQ(selected(), std::vector<kxCadObject*>{a});
    click({10.0, 5.0});
    click({10.0, 5.0}, kxMouseShift);
    EXPECT_EQ(selected(), std::vector<kxCadObject*>{a});
}

// The direction of the drag chooses the rule. The box from (-1, -1) to (5, 3) encloses the first
// rectangle and cuts the second, which reaches from x = 3 to 7, so only the leftward drag takes
// both.
TEST_F(SelectToolTest, BoxesSelectInsideRightwardsAndTouchingLeftwards)
{
    kxCadContour* inside = addRectangle(0.0, 0.0, 2.0, 2.0);
    kxCadContour* across = addRectangle(3.0, 0.0, 4.0, 2.0);
    auto* hidden = new kxCadLayer("Hidden");
    document.layers.AddLayer(hidden, -1);
    // This object, the locked one and the preview lie well inside both boxes, so it is their state
    // and not their place that keeps them out.
    kxCadContour* hiddenObject = addRectangle(0.5, 0.5, 1.0, 1.0, hidden);
    hidden->SetVisible(false);
    auto* locked = new kxCadLayer("Locked");
    document.layers.AddLayer(locked, -1);
    kxCadContour* lockedObject = addRectangle(0.5, 0.5, 1.0, 1.0, locked);
    locked->SetLocked(true);
    auto* preview = new PreviewObject(makeRectangle(0.5, 0.5, 1.0, 1.0));
    layer->AddObject(preview);

    drag({-1.0, -1.0}, {5.0, 3.0});
    EXPECT_EQ(selected(), std::vector<kxCadObject*>{inside}) << "window: only what lies inside";
    drag({5.0, 3.0}, {-1.0, -1.0});
    EXPECT_EQ(selected(), (std::vector<kxCadObject*>{inside, across})) << "crossing: what it touches";
    // This box ends at x = 2.5 and holds only the first rectangle, which is toggled off while the
    // second stays selected.
    drag({-1.0, -1.0}, {2.5, 3.0}, kxMouseShift);
    EXPECT_EQ(selected(), std::vector<kxCadObject*>{across}) << "Shift toggles";
    EXPECT_FALSE(hiddenObject->IsSelected());
    EXPECT_FALSE(lockedObject->IsSelected());
    EXPECT_FALSE(preview->IsSelected());
}

// At ten pixels per unit the first drag is 4 pixels wide and picks at its release point. The
// second, 22 pixels each way, encloses the rectangle as a box.
TEST_F(SelectToolTest, ABandOfAtMostFourPixelsIsAClick)
{
    kxCadContour* a = addRectangle(0.0, 0.0, 2.0, 2.0);
    // 0.4 world units at scale 10 is the pick distance: still a click at the release point.
    drag({-0.2, 1.0}, {0.2, 1.0});
    EXPECT_EQ(selected(), std::vector<kxCadObject*>{a});
    drag({-0.1, -0.1}, {2.1, 2.1});
    EXPECT_EQ(selected(), std::vector<kxCadObject*>{a});
    document.selection.DeselectAll();
    // The release point is within pick distance of the left edge, so a click would have selected
    // the rectangle. As a rightward box it would have to enclose it.
    drag({-0.45, 1.0}, {0.05, 1.0});
    EXPECT_TRUE(document.selection.IsEmpty()) << "a 5 pixel band is a box that holds nothing";
}

// The table of handle drags: kind, anchor, point, modifiers, the matrix.
TEST_F(SelectToolTest, ComputeTransformTable)
{
    const geBox2 box({0.0, 0.0}, {8.0, 4.0});
    const gePoint2 centre{4.0, 2.0};
    const gePoint2 rotateC = kxSelectTool::GetHandlePosition(kxSelectHitRotateC, box, 0.9);
    // Gives the cursor position that asks for a certain angle, by turning the handle about the
    // centre.
    const auto turned = [&](double degrees) {
        return geMatrix3::Rotation(centre, degrees) * rotateC;
    };
    const struct {
        const char* name;
        int kind;
        gePoint2 anchor;
        gePoint2 point;
        bool constrain, alternate;
        // The corner drag to (16, 5) shows how these are found: the distances from the opposite
        // corner are 16 and 5, the box ratio is 2, so the width is cut to 10 and both factors are
        // 10 / 8 = 1.25. Dragging the right side to x = -4 gives -4 / 8 = -0.5, a mirrored box.
        geMatrix3 expected;
        // ComputeTransform also sets the undo text as a side effect, which is read back after each
        // call.
        StringId text;
    } cases[] = {
        {"move", kxSelectHitCentre, centre, {5.0, 1.0}, false, false, geMatrix3::Translation({1.0, -1.0}),
         IDS_UNDO_MOVE},
        {"shift move follows the larger axis", kxSelectHitBody, {0.0, 1.0}, {3.0, 2.0}, true, false,
         geMatrix3::Translation({3.0, 0.0}), IDS_UNDO_MOVE},
        {"an exact diagonal shift move is vertical", kxSelectHitCentre, centre, {7.0, 5.0}, true, false,
         geMatrix3::Translation({0.0, 3.0}), IDS_UNDO_MOVE},
        {"rotate freely", kxSelectHitRotateC, rotateC, turned(40.0), false, false, geMatrix3::Rotation(centre, 40.0),
         IDS_UNDO_ROTATE},
        {"shift 7.5 gives 0", kxSelectHitRotateC, rotateC, turned(7.5), true, false, geMatrix3::Rotation(centre, 0.0),
         IDS_UNDO_ROTATE},
        {"shift 7.6 gives 15", kxSelectHitRotateC, rotateC, turned(7.6), true, false,
         geMatrix3::Rotation(centre, 15.0), IDS_UNDO_ROTATE},
        {"shift 359 gives 360", kxSelectHitRotateC, rotateC, turned(359.0), true, false,
         geMatrix3::Rotation(centre, 360.0), IDS_UNDO_ROTATE},
        {"alt rotates about the opposite corner", kxSelectHitRotateC, rotateC,
         geMatrix3::Rotation({0.0, 0.0}, 30.0) * rotateC, false, true, geMatrix3::Rotation({0.0, 0.0}, 30.0),
         IDS_UNDO_ROTATE},
        {"right side dragged past the left mirrors", kxSelectHitRight, {8.0, 2.0}, {-4.0, 3.0}, false, false,
         geMatrix3::ScalingAbout({0.0, 2.0}, {-0.5, 1.0}), IDS_UNDO_SIZE},
        {"top side", kxSelectHitTop, {4.0, 4.0}, {1.0, 6.0}, false, false,
         geMatrix3::ScalingAbout({4.0, 0.0}, {1.0, 1.5}), IDS_UNDO_SIZE},
        {"corner keeps the aspect", kxSelectHitCornerC, {8.0, 4.0}, {16.0, 5.0}, false, false,
         geMatrix3::ScalingAbout({0.0, 0.0}, {1.25, 1.25}), IDS_UNDO_SIZE},
        {"corner with alt scales freely", kxSelectHitCornerC, {8.0, 4.0}, {16.0, 5.0}, false, true,
         geMatrix3::ScalingAbout({0.0, 0.0}, {2.0, 1.25}), IDS_UNDO_SIZE},
        {"corner A keeps the aspect towards C", kxSelectHitCornerA, {0.0, 0.0}, {-8.0, -1.0}, false, false,
         geMatrix3::ScalingAbout({8.0, 4.0}, {1.25, 1.25}), IDS_UNDO_SIZE},
        {"shift scales about the centre", kxSelectHitCornerC, {8.0, 4.0}, {12.0, 6.0}, true, false,
         geMatrix3::ScalingAbout(centre, {2.0, 2.0}), IDS_UNDO_SIZE},
        {"shift side about the centre", kxSelectHitLeft, {0.0, 2.0}, {-2.0, 2.0}, true, false,
         geMatrix3::ScalingAbout(centre, {1.5, 1.0}), IDS_UNDO_SIZE},
    };
    // Keeps snapping from shifting the cursor, so the matrices depend on the table alone.
    tool->SetUsesSnapping(false);
    for (const auto& c : cases) {
        geMatrix3 matrix;
        tool->ComputeTransform(&view, c.kind, c.point, c.anchor, box, c.constrain, c.alternate, matrix);
        for (int row = 0; row < 3; ++row) {
            EXPECT_NEAR(matrix[row].x, c.expected[row].x, 1e-9) << c.name;
            EXPECT_NEAR(matrix[row].y, c.expected[row].y, 1e-9) << c.name;
            EXPECT_NEAR(matrix[row].z, c.expected[row].z, 1e-9) << c.name;
        }
        EXPECT_EQ(tool->GetUndoTextId(), c.text) << c.name;
    }
}

TEST_F(SelectToolTest, KeepAspectComparesTheRawDistances)
{
    // With the anchor at the origin, each point's coordinates are also its distances from the
    // anchor.
    const gePoint2 anchor{0.0, 0.0};
    // Start (8, 4): ratio 2. |f| < |g| shortens g to f / 2.
    EXPECT_EQ(kxSelectTool::KeepAspect(6, {8.0, 4.0}, {3.0, 5.0}, anchor), gePoint2(3.0, 1.5));
    // A cursor on the anchor's axis is taken 0.001 away from it.
    EXPECT_EQ(kxSelectTool::KeepAspect(6, {8.0, 4.0}, {0.0, 5.0}, anchor), gePoint2(0.001, 0.0005));
    // Here |f| = 6 is larger than |g| = 1, so f is cut to twice g. The signs are kept, which lets
    // the box mirror.
    EXPECT_EQ(kxSelectTool::KeepAspect(6, {8.0, 4.0}, {-6.0, -1.0}, anchor), gePoint2(-2.0, -1.0));
    // A start on the anchor's line keeps the cursor as it is.
    EXPECT_EQ(kxSelectTool::KeepAspect(6, {8.0, 0.0}, {3.0, 5.0}, anchor), gePoint2(3.0, 5.0));
}

// A handle's anchor is the opposite corner or the middle of the opposite side. Each rotation kind
// is its corner kind plus 8 and shares its anchor, as 6 and 14 do.
TEST_F(SelectToolTest, OppositePointsAndHandlePositions)
{
    const geBox2 box({0.0, 0.0}, {8.0, 4.0});
    const struct {
        int kind;
        gePoint2 opposite;
    } cases[] = {
        {4, {8, 4}}, {12, {8, 4}}, {5, {0, 4}}, {13, {0, 4}}, {6, {0, 0}}, {14, {0, 0}}, {7, {8, 0}}, {15, {8, 0}},
        {8, {8, 2}}, {9, {0, 2}},  {10, {4, 0}}, {11, {4, 4}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kxSelectTool::GetOppositePoint(c.kind, box), c.opposite) << c.kind;
    }
    // Moves have no fixed point, so the centre and the body give an unset one.
    EXPECT_TRUE(kxSelectTool::GetOppositePoint(kxSelectHitCentre, box).IsUnset());
    EXPECT_TRUE(kxSelectTool::GetOppositePoint(kxSelectHitBody, box).IsUnset());
    // Rotation handles sit outside their corner by the given offset on both axes: (8, 0) becomes
    // (9, -1).
    EXPECT_EQ(kxSelectTool::GetHandlePosition(kxSelectHitRotateB, box, 1.0), gePoint2(9.0, -1.0));
    EXPECT_EQ(kxSelectTool::GetHandlePosition(kxSelectHitRotateD, box, 1.0), gePoint2(-1.0, 5.0));
    // The offset does not apply to side handles, which stay on the box.
    EXPECT_EQ(kxSelectTool::GetHandlePosition(kxSelectHitBottom, box, 1.0), gePoint2(4.0, 0.0));
}

}  // namespace
