// Transform handles, keys, the selection menu and guides of the select
// tool, driven by tool events on a real view, layers, selection and undo
// manager.

#include <cmath>
#include <cstring>

#include "cad/cad_object_group.h"
#include "cad/guide_line.h"
#include "cad/vector_undo_states.h"
#include "generated/string_ids.h"
#include "core/entity_group.h"
#include "machining/toolpath_fixtures.h"
#include "machining/toolpath_manager.h"
#include "select_test_support.h"

namespace {

// Equal byte for byte, except doubles within 1e-9 and the change counters
// of transformed objects (a transform and its undo count two changes).
testing::AssertionResult sameDrawing(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after)
{
    // Bytes are paired by index below, so both stores must have the same length.
    if (before.size() != after.size()) {
        return testing::AssertionFailure() << "sizes " << before.size() << " and " << after.size();
    }
    // Index of the first byte not yet accounted for; everything before it was equal or fell in an
    // accepted window.
    size_t i = 0;
    while (i < before.size()) {
        if (before[i] == after[i]) {
            ++i;
            continue;
        }
        bool accepted = false;
        // The differing byte can be any of the eight bytes of a double, so each window that covers
        // it is tried. For i = 10 the starts run from 3 to 10. The test on i keeps the unsigned
        // subtraction from wrapping near the beginning.
        for (size_t start = i >= 7 ? i - 7 : 0; start <= i && start + 8 <= before.size() && !accepted; ++start) {
            double x = 0.0;
            double y = 0.0;
            // Copied out because a window may start at an address that is not aligned for a
            // double.
            std::memcpy(&x, &before[start], 8);
            std::memcpy(&y, &after[start], 8);
            // The finite and magnitude tests turn away windows whose bytes only happen to read as
            // a double, such as a NaN or a huge value, where a difference would mean nothing.
            if (std::isfinite(x) && std::isfinite(y) && std::fabs(x) < 1e6 && std::fabs(x - y) <= 1e-9) {
                // A window starts at most 7 bytes before i, so its end lies past i and the scan
                // moves forward.
                i = start + 8;
                accepted = true;
            }
        }
        // Tried only when no double window matched. Four windows can cover the byte, since the
        // counter is a 32-bit integer.
        for (size_t start = i >= 3 ? i - 3 : 0; start <= i && start + 4 <= before.size() && !accepted; ++start) {
            int32_t x = 0;
            int32_t y = 0;
            std::memcpy(&x, &before[start], 4);
            std::memcpy(&y, &after[start], 4);
            // The later store must be exactly two ahead: 5 against 7 passes, 5 against 6 or 9 does
            // not. The range keeps arbitrary bytes from passing as a counter.
            if (y - x == 2 && x >= 0 && x < 1000) {
                i = start + 4;
                accepted = true;
            }
        }
        if (!accepted) {
            return testing::AssertionFailure() << "byte " << i << " differs";
        }
    }
    return testing::AssertionSuccess();
}

// Starts each test with two rectangles, the larger one selected and in handle mode, an empty undo
// list and a stored image of the layers to compare with later.
class HandleTest : public SelectToolTest {
protected:
    // The first click on the bottom edge selects the rectangle and the second, on an object
    // already selected, turns handle mode on. The point (1, 0) keeps clear of the corner at (0, 0)
    // and of the side handle at (4, 0). The undo list is cleared last so that the tests can count
    // steps from zero.
    HandleTest()
    {
        rectangle = addRectangle(0.0, 0.0, 8.0, 4.0);
        other = addRectangle(10.0, 0.0, 2.0, 2.0);
        click({1.0, 0.0});
        click({1.0, 0.0});
        EXPECT_TRUE(tool->IsHandleMode());
        document.undo.ClearAll();
        layersBefore = storeObject(&document.layers);
    }
    std::vector<gePoint2> corners(kxCadObject* object)
    {
        return {{object->GetBounds().minX, object->GetBounds().minY},
                {object->GetBounds().maxX, object->GetBounds().maxY}};
    }

    kxCadContour* rectangle = nullptr;
    kxCadContour* other = nullptr;
    // The layers as bytes, taken before a test changes anything. Tests compare against it exactly
    // where nothing may have been transformed, and through sameDrawing where a transform was
    // undone.
    std::vector<uint8_t> layersBefore;
};

// Runs the rows one after another on the same drawing, undoing each before the next. The loop does
// not select again, so the handle rows also rely on the selection and handle mode outliving an
// undo.
TEST_F(HandleTest, EachDragRecordsOneStepAndOneUndoRestoresTheDrawing)
{
    const struct {
        const char* name;
        gePoint2 from;
        gePoint2 to;
        int flags;
        const char* text;
        // Bounds expected after the drag, starting from (0, 0) to (8, 4). The move from (4, 2) to
        // (5, 1) shifts them by (1, -1). The rotation drags the handle from (4.9, 2.9) off the
        // centre to (-2.9, 4.9), a quarter turn, so the 8 by 4 box becomes 4 by 8 about (4, 2).
        // The corner drag scales both axes by 12 / 8 = 6 / 4 = 1.5.
        geBox2 bounds;
    } cases[] = {
        {"move by the centre", {4.0, 2.0}, {5.0, 1.0}, 0, "Move", geBox2({1.0, -1.0}, {9.0, 3.0})},
        {"move by the body", {1.0, 0.0}, {1.0, 2.0}, 0, "Move", geBox2({0.0, 2.0}, {8.0, 6.0})},
        {"rotate a quarter turn with shift", kxSelectTool::GetHandlePosition(kxSelectHitRotateC,
                                                                             geBox2({0, 0}, {8, 4}), 0.9),
         {4.0 - 2.9, 2.0 + 4.9}, kxMouseShift, "Rotate", geBox2({2.0, -2.0}, {6.0, 6.0})},
        {"size from a corner", {8.0, 4.0}, {12.0, 6.0}, 0, "Size", geBox2({0.0, 0.0}, {12.0, 6.0})},
        {"stretch from a side", {4.0, 4.0}, {4.0, 5.0}, 0, "Size", geBox2({0.0, 0.0}, {8.0, 5.0})},
    };
    for (const auto& c : cases) {
        drag(c.from, c.to, c.flags);
        ASSERT_EQ(document.undo.GetUndoCount(), 1) << c.name;
        // Checked with an assert because the next line dereferences the text.
        ASSERT_NE(document.undo.GetUndoText(), nullptr) << c.name;
        EXPECT_EQ(*document.undo.GetUndoText(), c.text) << c.name;
        // Objects are recreated by undo states: find it again by its GUID.
        kxCadObject* moved = document.layers.FindObject(rectangle->GetId());
        ASSERT_NE(moved, nullptr);
        EXPECT_NEAR(moved->GetBounds().minX, c.bounds.minX, 1e-9) << c.name;
        EXPECT_NEAR(moved->GetBounds().minY, c.bounds.minY, 1e-9) << c.name;
        EXPECT_NEAR(moved->GetBounds().maxX, c.bounds.maxX, 1e-9) << c.name;
        EXPECT_NEAR(moved->GetBounds().maxY, c.bounds.maxY, 1e-9) << c.name;
        EXPECT_EQ(tool->GetDragKind(), 0) << c.name;
        ASSERT_TRUE(document.undo.Undo(&document)) << c.name;
        // Not an exact comparison: undoing a transform may leave rounding in the coordinates, and
        // the change counters have moved on.
        EXPECT_TRUE(sameDrawing(layersBefore, storeObject(&document.layers))) << c.name;
        document.undo.ClearAll();
        // The baseline is taken again because sameDrawing accepts a counter exactly two ahead.
        // Against the first baseline, the second row would already be four ahead and fail.
        layersBefore = storeObject(&document.layers);
    }
}

// Such a release would scale the box to zero width or height, which no inverse could undo. For the
// right side the factor is (0 - 0) / (8 - 0) = 0. The tool has to drop the drag without a step and
// be ready for the next one.
TEST_F(HandleTest, ASideReleasedOnItsAnchorsLineRecordsNothingAndChangesNothing)
{
    // The right side's anchor is the left side (x = 0); the top's is y = 0.
    drag({8.0, 2.0}, {0.0, 2.0});
    EXPECT_EQ(document.undo.GetUndoCount(), 0);
    // An exact comparison, since a dropped drag may not even touch a change counter.
    EXPECT_EQ(storeObject(&document.layers), layersBefore);
    // With Shift the top scales about the centre: released on the centre's line.
    drag({4.0, 4.0}, {4.0, 2.0}, kxMouseShift);
    // Without Shift the top is anchored at y = 0, so this release gives the factor 0 again. The
    // sideways part of the movement has no effect on a side.
    drag({4.0, 4.0}, {3.0, 0.0});
    EXPECT_EQ(document.undo.GetUndoCount(), 0);
    EXPECT_EQ(storeObject(&document.layers), layersBefore);
    // The dropped drag must also reset the tool's own state, or the next press would meet a drag
    // still under way.
    EXPECT_EQ(tool->GetDragKind(), 0);
    EXPECT_FALSE(tool->HasDragged());
    // The tool goes on working.
    drag({4.0, 2.0}, {5.0, 2.0});
    EXPECT_EQ(document.undo.GetUndoCount(), 1);
}

// Control at the release decides for a copy: the original stays, the copy takes the transform and
// becomes the selection, and copying and moving undo together.
TEST_F(HandleTest, ACtrlDragBeyondTwoPixelsTransformsACopyAsOneStep)
{
    tool->OnLButtonDown(mouse({4.0, 2.0}, kxMouseLeftButton));
    tool->OnMouseMove(mouse({10.0, 2.0}, kxMouseLeftButton | kxMouseControl));
    // Control is reported both by the input state and by the flags of the release event.
    input.control = true;
    tool->OnLButtonUp(mouse({10.0, 2.0}, kxMouseControl));
    // One step for two actions: the paste of the copy and its move share one undo entry, named
    // after the move.
    ASSERT_EQ(document.undo.GetUndoCount(), 1);
    EXPECT_EQ(*document.undo.GetUndoText(), "Move");
    // The two rectangles of the fixture and the copy.
    EXPECT_EQ(document.layers.CountObjects(), 3);
    EXPECT_EQ(rectangle->GetBounds(), geBox2({0.0, 0.0}, {8.0, 4.0})) << "the source stays";
    ASSERT_EQ(document.selection.GetCount(), 1);
    kxCadObject* copy = document.selection.GetHead();
    EXPECT_NE(copy, rectangle);
    // The drag went from x = 4 to x = 10, so the copy's left side lands at 0 + 6.
    EXPECT_NEAR(copy->GetBounds().minX, 6.0, 1e-9);
    ASSERT_TRUE(document.undo.Undo(&document));
    EXPECT_EQ(document.layers.CountObjects(), 2);
    // Compared exactly, because the sources were not transformed and their counters must not have
    // moved.
    EXPECT_EQ(storeObject(&document.layers), layersBefore);
}

// A small slip of the mouse with Control held should not leave a copy almost on top of its source.
// At exactly two pixels on each axis the drag still counts as a plain move of the selected object.
TEST_F(HandleTest, ACtrlDragWithinTwoPixelsTransformsTheOriginals)
{
    tool->OnLButtonDown(mouse({4.0, 2.0}, kxMouseLeftButton));
    tool->OnMouseMove(mouseAtPixel(view.WorldToPixelPoint({4.0, 2.0}) + QPoint(2, -2), kxMouseLeftButton));
    input.control = true;
    tool->OnLButtonUp(mouseAtPixel(view.WorldToPixelPoint({4.0, 2.0}) + QPoint(2, -2), kxMouseControl));
    EXPECT_EQ(document.layers.CountObjects(), 2);
    EXPECT_EQ(document.undo.GetUndoCount(), 1);
    // Two pixels at ten pixels per world unit move the left side by 0.2.
    EXPECT_NEAR(document.layers.FindObject(rectangle->GetId())->GetBounds().minX, 0.2, 1e-9);
    EXPECT_TRUE(document.commands.empty()) << "no copy, no paste";
}

// When the paste fails there is no copy to transform. The tool must not fall back to moving the
// originals, and the batch it opened for the copy has to be closed on this path too.
TEST_F(HandleTest, AFailedCopyStillClosesItsBatchAndLeavesTheSourcesAlone)
{
    document.pasteFails = true;
    tool->OnLButtonDown(mouse({4.0, 2.0}, kxMouseLeftButton));
    tool->OnMouseMove(mouse({10.0, 2.0}, kxMouseLeftButton));
    input.control = true;
    tool->OnLButtonUp(mouse({10.0, 2.0}, kxMouseControl));
    // A batch left open would still be collecting when later edits record their steps.
    EXPECT_EQ(document.undo.GetBatchDepth(), 0);
    EXPECT_EQ(storeObject(&document.layers), layersBefore);
}

// Checks the step of a plain and of a shifted arrow key, then that Delete is ignored while a mouse
// button is down and otherwise removes the object as one step that restores it exactly.
TEST_F(HandleTest, ArrowKeysNudgeAsOneStepAndDeleteWaitsForTheButton)
{
    key(kxKeyRight);
    ASSERT_EQ(document.undo.GetUndoCount(), 1);
    EXPECT_EQ(*document.undo.GetUndoText(), "Nudge");
    // A plain arrow key moves by 0.4 units here; with Shift the step below is 2.0, five times as
    // far.
    EXPECT_NEAR(document.layers.FindObject(rectangle->GetId())->GetBounds().minX, 0.4, 1e-9);
    input.shift = true;
    key(kxKeyUp);
    EXPECT_NEAR(document.layers.FindObject(rectangle->GetId())->GetBounds().minY, 2.0, 1e-9);
    input.shift = false;
    // Drops the nudge steps so that the deletion can be counted alone.
    document.undo.ClearAll();

    // Pressed on empty ground, far from both rectangles. The release in the same place is an empty
    // click and clears the selection, so an object has to be picked again before deleting.
    tool->OnLButtonDown(mouse({20.0, 20.0}, kxMouseLeftButton));
    key(kxKeyDelete);
    EXPECT_EQ(document.layers.CountObjects(), 2) << "a button is held";
    tool->OnLButtonUp(mouse({20.0, 20.0}));
    // After the nudges the rectangle spans (0.4, 2) to (8.4, 6), so this point lies on its bottom
    // edge.
    click({1.0, 2.0});
    ASSERT_EQ(document.selection.GetCount(), 1);
    // The id and the bytes are kept because the object leaves the drawing with the deletion, and
    // after the undo it can only be looked up by its id.
    const GUID deletedId = document.selection.GetHead()->GetId();
    const std::vector<uint8_t> beforeDelete = storeObject(document.selection.GetHead());
    key(kxKeyDelete);
    EXPECT_EQ(document.layers.CountObjects(), 1);
    EXPECT_TRUE(document.selection.IsEmpty());
    ASSERT_EQ(document.undo.GetUndoCount(), 1);
    EXPECT_EQ(*document.undo.GetUndoText(), "Delete Vector");
    ASSERT_TRUE(document.undo.Undo(&document));
    EXPECT_EQ(document.layers.CountObjects(), 2);
    ASSERT_NE(document.layers.FindObject(deletedId), nullptr);
    // Undoing a deletion brings back the same bytes, counter included, unlike undoing a transform.
    EXPECT_EQ(storeObject(document.layers.FindObject(deletedId)), beforeDelete);
}

// The group and ungroup keys only pass a request to the document, which notes each one in order.
// The selection therefore stays for the Escape that follows, which clears it and ends handle mode.
TEST_F(HandleTest, EscapeClearsAndGAndUAskTheDocument)
{
    key('G');
    // Shift turns ungroup into ungroup all.
    input.shift = true;
    key('U');
    input.shift = false;
    key('U');
    EXPECT_EQ(document.commands, (std::vector<std::string>{"group", "ungroup all", "ungroup"}));
    key(kxKeyEscape);
    EXPECT_TRUE(document.selection.IsEmpty());
    EXPECT_FALSE(tool->IsHandleMode());
    key(kxKeyRight);
    EXPECT_EQ(document.undo.GetUndoCount(), 0) << "nothing selected, nothing nudged";
}

// A transform is allowed only if each selected object permits all the bits asked for. The answer
// is kept until the selection changes, and the hit test uses it to leave out handles that could do
// nothing.
TEST_F(HandleTest, ThePermissionMaskFollowsTheSelectionAndIsCached)
{
    // With the rectangle alone selected, both bits are granted.
    EXPECT_TRUE(tool->TransformAllowed(kxTransformRotate | kxTransformStretchSide));
    auto* picture = new PictureObject(makeRectangle(20.0, 0.0, 2.0, 2.0));
    layer->AddObject(picture);
    document.selection.AddObject(picture);
    // The picture permits moving and corner scaling but neither side stretching nor rotation, so
    // adding it narrows what the whole selection may do.
    EXPECT_TRUE(tool->TransformAllowed(kxTransformMove | kxTransformScaleCorner));
    EXPECT_FALSE(tool->TransformAllowed(kxTransformStretchSide));
    EXPECT_FALSE(tool->TransformAllowed(kxTransformRotate));
    // An empty request is refused rather than being trivially granted.
    EXPECT_FALSE(tool->TransformAllowed(0));
    // Counts how often the picture was asked for its permissions. Ten more queries on an unchanged
    // selection must leave it as it is.
    const int asked = picture->asked;
    for (int i = 0; i < 10; ++i) {
        tool->TransformAllowed(kxTransformRotate);
    }
    EXPECT_EQ(picture->asked, asked) << "cached on the change count";
    // No side or rotation handles are hit; corners and the centre are.
    gePoint2 out;
    const geBox2 box = document.selection.GetBounds();
    // The selection now spans (0, 0) to (22, 4), so this is (11, 4), where a top handle would sit.
    // No object lies within the pick distance, so a hit could only come from the handle.
    EXPECT_EQ(tool->HitTestPoint(&view, {box.Centre().x, box.maxY}, 0.4, document.layers, document.selection, &out),
              kxSelectHitNothing);
    EXPECT_EQ(tool->HitTestPoint(&view, {box.maxX + 0.9, box.maxY + 0.9}, 0.4, document.layers, document.selection,
                                 &out),
              kxSelectHitNothing);
    EXPECT_EQ(tool->HitTestPoint(&view, {box.maxX, box.maxY}, 0.4, document.layers, document.selection, &out),
              kxSelectHitCornerC);
    // The centre (11, 2) also lies on the top edge of the unselected rectangle, so this shows the
    // handle being found ahead of that object as well.
    EXPECT_EQ(tool->HitTestPoint(&view, box.Centre(), 0.4, document.layers, document.selection, &out),
              kxSelectHitCentre);
}

// Handle mode is switched on by hand with only a preview selected, so the missing handles are due
// to the preview and not to the mode.
TEST_F(HandleTest, APreviewOffersNoHandlesAndCannotBeDragged)
{
    auto* preview = new PreviewObject(makeRectangle(20.0, 0.0, 2.0, 2.0));
    layer->AddObject(preview);
    document.selection.DeselectAll();
    document.selection.AddObject(preview);
    tool->SetHandleMode(true, false);
    gePoint2 out;
    // A corner, the centre and the middle of the left side of the preview's box, which would
    // otherwise be handles.
    for (const gePoint2& point : {gePoint2{20.0, 0.0}, gePoint2{21.0, 1.0}, gePoint2{20.0, 1.0}}) {
        EXPECT_EQ(tool->HitTestPoint(&view, point, 0.4, document.layers, document.selection, &out),
                  kxSelectHitNothing);
    }
    tool->OnLButtonDown(mouse({20.0, 1.0}, kxMouseLeftButton));
    EXPECT_EQ(tool->GetDragKind(), 0);
    tool->OnLButtonUp(mouse({20.0, 1.0}));
}

// A move first tries to snap the cursor. If that finds nothing, the box is tried at its moved
// place, and the correction is added to the whole move.
TEST_F(HandleTest, MovesSnapByTheCursorOrElseByTheMovedBox)
{
    kxSnapManager manager;
    // With geometry and constraint snapping off, the guide at x = 10 is the only target left.
    manager.snapGeometry = false;
    manager.snapConstraints = false;
    // Declared after the manager it refers to, so that it is destroyed first.
    ScopedService<kxSnapService> snapSlot(&manager);
    document.AddVerticalGuide(&view, {10.0, 0.0});
    geMatrix3 matrix;
    const geBox2 box({0.0, 0.0}, {8.0, 4.0});
    // The cursor itself reaches the guide.
    tool->ComputeTransform(&view, kxSelectHitCentre, {9.8, 3.0}, {4.0, 2.0}, box, false, false, matrix);
    // The cursor at 9.8 is pulled to 10, so the move is 6 instead of 5.8.
    EXPECT_NEAR((matrix * gePoint2{4.0, 2.0}).x, 10.0, 1e-12);
    // The cursor is far from it, the moved box's right side reaches it.
    tool->ComputeTransform(&view, kxSelectHitCentre, {5.8, 2.0}, {4.0, 2.0}, box, false, false, matrix);
    // The plain move of 1.8 would bring the right side to 9.8. Snapping it to 10 makes the move 2.
    EXPECT_NEAR((matrix * gePoint2{8.0, 0.0}).x, 10.0, 1e-12);
    // Nothing near: the plain move.
    tool->ComputeTransform(&view, kxSelectHitCentre, {5.0, 2.0}, {4.0, 2.0}, box, false, false, matrix);
    // The right side would reach 9, a full unit from the guide and too far to snap.
    EXPECT_NEAR((matrix * gePoint2{4.0, 2.0}).x, 5.0, 1e-12);
}

// Opens the menu for one selection after another and compares the greyed state of eleven commands.
// Grouping needs two objects, ungrouping a selection of groups only, joining two open vectors, and
// closing one open vector that is more than a single line.
TEST_F(SelectToolTest, TheSelectionMenuGreysByTheSelection)
{
    kxCadContour* closed = addRectangle(0.0, 0.0, 2.0, 2.0);
    kxCadContour* line = makeLineObject({4.0, 0.0}, {6.0, 0.0});
    layer->AddObject(line);
    auto* open = new kxCadContour(makeOpenContour({{8.0, 0.0}, {9.0, 1.0}, {10.0, 0.0}}));
    layer->AddObject(open);
    auto* group = new kxCadObjectGroup();
    group->AddObject(makeRectangleObject(0.0, 3.0, 1.0, 1.0));
    layer->AddObject(group);

    // The greyed flags of each row are matched to these commands by position, so both lists must
    // keep the same order and length.
    const int commands[] = {kxSelCmdCut,           kxSelCmdCopy,         kxSelCmdUnselectAll,
                            kxSelCmdGroup,         kxSelCmdUngroup,      kxSelCmdBreakText,
                            kxSelCmdTextToCurves,  kxSelCmdJoinWithLine, kxSelCmdJoinMoveEnds,
                            kxSelCmdCloseWithLine, kxSelCmdCloseMoveEnds};
    const struct {
        const char* name;
        std::vector<kxCadObject*> selection;
        std::vector<bool> greyed;  // in the order of commands
    } cases[] = {
        {"empty", {}, {true, true, true, true, true, true, true, true, true, true, true}},
        {"one closed vector", {closed}, {false, false, false, true, true, true, true, true, true, true, true}},
        {"a single line", {line}, {false, false, false, true, true, true, true, true, true, true, true}},
        {"one open vector", {open}, {false, false, false, true, true, true, true, true, true, false, false}},
        {"two open vectors", {line, open}, {false, false, false, false, true, true, true, false, false, true, true}},
        {"a group", {group}, {false, false, false, true, false, true, true, true, true, true, true}},
        {"a group and a vector", {group, closed}, {false, false, false, false, true, true, true, true, true, true, true}},
    };
    for (const auto& c : cases) {
        document.selection.DeselectAll();
        for (kxCadObject* object : c.selection) {
            document.selection.AddObject(object);
        }
        // Right-clicked away from all objects, so the selection set up above is what the menu
        // sees.
        tool->OnRButtonDown(mouse({15.0, 5.0}));
        ASSERT_EQ(menu.items.size(), 19u) << c.name;
        for (size_t i = 0; i < std::size(commands); ++i) {
            const kxMenuItem* item = menu.find(commands[i]);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->greyed, c.greyed[i]) << c.name << ": " << item->text;
        }
        // These stay enabled in every row, even with nothing selected.
        for (int never : {kxSelCmdUndo, kxSelCmdRedo, kxSelCmdPaste, kxSelCmdDelete, kxSelCmdSelectAll,
                          kxSelCmdNodeEditMode}) {
            EXPECT_FALSE(menu.find(never)->greyed) << c.name;
        }
    }
    EXPECT_EQ(menu.title, "Selection");
    // The ampersand marks the access key and the tab sets off the shortcut text.
    EXPECT_EQ(menu.find(kxSelCmdUndo)->text, "Und&o\tCtrl+Z");
    EXPECT_EQ(menu.find(kxSelCmdJoinWithLine)->submenu, "&Join Vectors ...");
    EXPECT_EQ(menu.corner, view.WorldToPixelPoint({15.0, 5.0}) + QPoint(2, 2));
}

// Some choices are posted as commands, others are carried out within the call, and a choice that
// is greyed is ignored even if the menu returns it.
TEST_F(SelectToolTest, MenuChoicesArePostedOrRunAndGreyedOnesNever)
{
    kxCadContour* a = addRectangle(0.0, 0.0, 2.0, 2.0);
    kxCadContour* b = addRectangle(4.0, 0.0, 2.0, 2.0);
    document.selection.AddObject(a);
    menu.choice = kxSelCmdCopy;
    tool->OnRButtonDown(mouse({15.0, 5.0}));
    menu.choice = kxSelCmdNodeEditMode;
    tool->OnRButtonDown(mouse({15.0, 5.0}));
    // Node editing is posted under a different command than its menu entry, while Copy is posted
    // as it is.
    EXPECT_EQ(poster.posted, (std::vector<int>{kxSelCmdCopy, kxCmdToggleNodeEditing}));
    menu.choice = kxSelCmdGroup;
    tool->OnRButtonDown(mouse({15.0, 5.0}));
    EXPECT_TRUE(document.commands.empty()) << "group is greyed for one object";
    // With a second object selected, the same Group choice now goes through to the document.
    document.selection.AddObject(b);
    tool->OnRButtonDown(mouse({15.0, 5.0}));
    input.shift = true;
    menu.choice = kxSelCmdUngroup;
    tool->OnRButtonDown(mouse({15.0, 5.0}));
    EXPECT_EQ(document.commands, std::vector<std::string>{"group"}) << "ungroup greyed without groups";
    menu.choice = kxSelCmdDelete;
    tool->OnRButtonDown(mouse({15.0, 5.0}));
    // Delete takes effect within the call and removes both selected rectangles.
    EXPECT_EQ(document.layers.CountObjects(), 0);
}

// A right click 0.1 units from a visible guide asks for the guide's dialog and shows no menu.
// Hidden guides are passed over, so the same click then brings up the menu.
TEST_F(SelectToolTest, OverAGuideTheGuideDialogIsAskedInstead)
{
    kxGuideLine* guide = document.AddVerticalGuide(&view, {5.0, 0.0});
    tool->OnRButtonDown(mouse({5.1, 3.0}));
    EXPECT_EQ(menu.shown, 0);
    EXPECT_EQ(document.dialogGuide, guide);
    document.guides->SetVisible(false);
    tool->OnRButtonDown(mouse({5.1, 3.0}));
    EXPECT_EQ(menu.shown, 1);
}

TEST_F(SelectToolTest, GuidesAreDraggedUnlessLockedAndAPressInPlaceIsAClick)
{
    kxGuideLine* guide = document.AddVerticalGuide(&view, {5.0, 0.0});
    const GUID id = guide->GetId();
    drag({5.0, 3.0}, {7.0, 3.0});
    ASSERT_EQ(document.guides->GetCount(), 1);
    // The guide is read back from the document and recognised by its id, which a drag must
    // preserve.
    EXPECT_EQ(document.guides->GetGuide(0)->GetId(), id);
    EXPECT_EQ(document.guides->GetGuide(0)->GetPoint().x, 7.0);

    // A locked guide stays; the press starts a band instead.
    kxCadContour* a = addRectangle(8.0, 1.0, 2.0, 2.0);
    document.guides->GetGuide(0)->SetLocked(true);
    // Starts right on the locked guide at x = 7. The band runs rightwards and wholly encloses the
    // rectangle from (8, 1) to (10, 3), which it therefore selects.
    drag({7.0, 0.5}, {10.5, 3.5});
    EXPECT_EQ(document.guides->GetGuide(0)->GetPoint().x, 7.0);
    EXPECT_EQ(selected(), std::vector<kxCadObject*>{a});

    // An unlocked guide pressed and released in place: a click on what lies
    // under it. The band of the drag before must not count as a box: it
    // holds another object.
    kxCadContour* inOldBand = addRectangle(7.5, 0.6, 0.3, 0.3);
    document.guides->GetGuide(0)->SetLocked(false);
    document.selection.DeselectAll();
    // Runs along the bottom edge of the larger rectangle, so the click at (9, 1) meets both the
    // guide and the object.
    document.AddHorizontalGuide(&view, {0.0, 1.0});
    click({9.0, 1.0});
    EXPECT_EQ(selected(), std::vector<kxCadObject*>{a});
    EXPECT_FALSE(inOldBand->IsSelected());
    EXPECT_EQ(document.guides->GetCount(), 2);
}

// The drag begins outside the drawing area, so the tool takes the mouse capture on a later move
// inside the view and gives it up at the release, where the guide is created.
TEST_F(SelectToolTest, AGuidePulledFromARulerFollowsTheButton)
{
    tool->StartGuideDrag(&view, QPoint(50, -5), view.PixelToWorld(QPoint(50, -5)), true);
    input.leftButton = true;
    tool->OnMouseMove(mouse({3.0, 2.0}, kxMouseLeftButton));
    EXPECT_TRUE(tool->IsCaptured());
    tool->OnMouseMove(mouse({4.0, 2.0}, kxMouseLeftButton));
    input.leftButton = false;
    tool->OnLButtonUp(mouse({4.0, 2.0}));
    ASSERT_EQ(document.guides->GetCount(), 1);
    EXPECT_EQ(document.guides->GetGuide(0)->GetKind(), kxGuideVertical);
    EXPECT_EQ(document.guides->GetGuide(0)->GetPoint().x, 4.0);
    EXPECT_FALSE(tool->IsCaptured());

    // A ruler drag whose button came up elsewhere is dropped.
    tool->StartGuideDrag(&view, QPoint(50, -5), view.PixelToWorld(QPoint(50, -5)), false);
    // Neither the event nor the input state reports a held button, so this move ends the drag and
    // adds no guide.
    tool->OnMouseMove(mouse({3.0, 2.0}));
    EXPECT_FALSE(tool->GetGuideDrag().IsDragging());
    EXPECT_EQ(document.guides->GetCount(), 1);
}

// The click lands on the rectangle's left edge and would select it if the application allowed
// editing.
TEST_F(SelectToolTest, NothingIsSelectedWhileTheDrawingCannotBeEdited)
{
    addRectangle(0.0, 0.0, 2.0, 2.0);
    class ClosedApplication : public TestApplication {
    public:
        bool CanEditDrawing() const override { return false; }
    } closed;
    ScopedService<kxCadApplication> closedSlot(&closed);
    click({0.0, 1.0});
    EXPECT_TRUE(document.selection.IsEmpty());
}

TEST_F(SelectToolTest, ActivationSetsTheSelectionPenAndTheCursor)
{
    // Any other solid pen will do; it makes the change by Activate visible.
    view.SetSelectionPen(kxRgb(1, 2, 3), false);
    EXPECT_TRUE(tool->Activate(&view));
    EXPECT_EQ(view.GetSelectionColour(), kxRgb(255, 0, 255));
    EXPECT_TRUE(view.IsSelectionDotted());
    EXPECT_EQ(window.cursor, 0);
    tool->SetHandleMode(true, false);
    tool->Activate(&view);
    EXPECT_EQ(window.cursor, kxCursorHandleMode);
    // A tool built with these arguments refuses handle mode, even when asked for the sticky kind.
    kxSelectTool editTool("kxHandleEditTool", &document, true, false);
    editTool.SetHandleMode(true, true);
    EXPECT_FALSE(editTool.IsHandleMode());
}

}  // namespace

namespace {

// Opens nothing and only notes which form class was asked for, so that tests can check the request
// without a user interface.
class RecordingForms : public mcToolpathFormRegistry {
public:
    bool OpenForm(const std::string& formClass, DialogId, StringId, mcToolpath&) override
    {
        opened.push_back(formClass);
        return true;
    }
    bool RecalculateToolpath(const std::string&, mcToolpath&, const mcToolpathPosData&, utProgressBar*) override
    {
        return false;
    }
    mcToolpathPosData DefaultPositionData() override { return {}; }
    void CloseToolpathPanelForm() override {}
    std::vector<std::string> opened;
};

// The preview leads to its toolpath by id, and the toolpath names the form to open. If either link
// is missing, no form opens and the panel stays hidden.
TEST_F(SelectToolTest, ADoubleClickOnAToolpathPreviewOpensThatToolpathsForm)
{
    RecordingForms forms;
    ScopedService<mcToolpathFormRegistry> formsSlot(&forms);
    ScopedToolpathManager toolpathJob;
    mcToolpathManager& toolpaths = mcToolpathManager::Global();
    auto owned = tpfix::makeToolpath();
    owned->SetString("EditingDialog", "uiPocketMachineForm");
    // Taken before the move below, which leaves the owning pointer empty.
    mcToolpath* toolpath = owned.get();
    ASSERT_TRUE(toolpaths.AddToolpath(std::move(owned)));
    auto* preview = new PreviewObject(makeRectangle(0.0, 0.0, 2.0, 2.0));
    layer->AddObject(preview);
    kxCadContour* plain = addRectangle(4.0, 0.0, 2.0, 2.0);

    tool->OnLButtonDblClk(mouse({4.0, 1.0}));
    // A new id that belongs to no toolpath in the manager.
    preview->toolpathId = GUID::create();
    tool->OnLButtonDblClk(mouse({0.0, 1.0}));
    EXPECT_TRUE(forms.opened.empty()) << "a plain vector, then a preview of no toolpath";
    EXPECT_EQ(app.toolpathPanelShown, 0);

    preview->toolpathId = toolpath->GetId();
    tool->OnLButtonDblClk(mouse({0.0, 1.0}));
    EXPECT_EQ(forms.opened, std::vector<std::string>{"uiPocketMachineForm"});
    EXPECT_EQ(app.toolpathPanelShown, 1);
    (void)plain;
}

// Checks the cursor over guides and empty ground first, then over each kind of handle once the
// rectangle is in handle mode.
TEST_F(SelectToolTest, TheCursorFollowsWhatLiesUnderIt)
{
    document.AddVerticalGuide(&view, {5.0, 0.0});
    document.AddHorizontalGuide(&view, {0.0, -3.0});
    addRectangle(0.0, 0.0, 4.0, 2.0);
    tool->OnMouseMove(mouse({5.1, 3.0}));
    EXPECT_EQ(window.cursor, kxCursorSizeWE);
    tool->OnMouseMove(mouse({9.0, -3.1}));
    EXPECT_EQ(window.cursor, kxCursorSizeNS);
    tool->OnMouseMove(mouse({9.0, 3.0}));
    EXPECT_EQ(window.cursor, 0);
    click({1.0, 0.0});
    click({1.0, 0.0});
    ASSERT_TRUE(tool->IsHandleMode());
    // The box spans (0, 0) to (4, 2). The rotation handle at (4.9, 2.9) is only 0.1 from the guide
    // at x = 5, so that row also shows a handle taking precedence over a guide.
    const struct {
        gePoint2 at;
        int cursor;
    } cases[] = {
        {{0.0, 0.0}, kxCursorSizeNESW}, {{4.0, 0.0}, kxCursorSizeNWSE}, {{0.0, 1.0}, kxCursorSizeWE},
        {{2.0, 2.0}, kxCursorSizeNS},   {{4.9, 2.9}, kxCursorRotate},   {{2.0, 1.0}, kxCursorSizeAll},
        {{1.0, 0.0}, kxCursorSizeAll},  {{9.0, 3.0}, kxCursorHandleMode},
    };
    for (const auto& c : cases) {
        tool->OnMouseMove(mouse(c.at));
        EXPECT_EQ(window.cursor, c.cursor) << c.at;
    }
}

// Compares pixels of three paints: selected without handles, in handle mode, and during a side
// drag.
TEST_F(SelectToolTest, HandlesAreDrawnAfterTheObjectsAndNotDuringADrag)
{
    addRectangle(0.0, 0.0, 8.0, 4.0);
    click({1.0, 0.0});
    view.PaintAll();
    // A deep copy, so that later painting cannot alter it.
    const QImage plain = view.GetImage().copy();
    click({1.0, 0.0});
    ASSERT_TRUE(tool->IsHandleMode());
    view.PaintAll();
    const QImage handles = view.GetImage().copy();
    const QColor rotateOutline = qColourOf(kxRgb(0, 0, 180));
    const QPoint rotateC = view.WorldToPixelPoint({8.9, 4.9});
    bool rotateDrawn = false;
    // Searches a block of 5 by 5 pixels, because rounding decides which exact pixel the outline of
    // the small handle falls on.
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            rotateDrawn = rotateDrawn || handles.pixelColor(rotateC + QPoint(dx, dy)) == rotateOutline;
        }
    }
    EXPECT_TRUE(rotateDrawn);
    const QPoint right = view.WorldToPixelPoint({8.0, 2.0});
    EXPECT_EQ(handles.pixelColor(right + QPoint(3, 0)), QColor(0, 0, 0)) << "a hollow black square";
    // Without handles this pixel looks the same as one five pixels further down, so the black
    // above comes from the handle.
    EXPECT_EQ(plain.pixelColor(right + QPoint(3, 0)), plain.pixelColor(right + QPoint(3, 5)));
    // While a side is dragged the handles are not drawn.
    tool->OnLButtonDown(mouse({8.0, 2.0}, kxMouseLeftButton));
    view.PaintAll();
    EXPECT_NE(view.GetImage().pixelColor(right + QPoint(3, 0)), QColor(0, 0, 0));
    tool->OnLButtonUp(mouse({8.0, 2.0}));
}

}  // namespace

namespace {

// The band appears in the image during the mouse move itself, without a paint. A full repaint must
// therefore draw it again, and the release must restore the picture exactly.
TEST_F(SelectToolTest, TheBandSurvivesARepaintAndIsErasedAtTheRelease)
{
    view.PaintAll();
    const QImage plain = view.GetImage().copy();
    tool->OnLButtonDown(mouse({-2.0, -2.0}, kxMouseLeftButton));
    tool->OnMouseMove(mouse({5.0, 3.0}, kxMouseLeftButton));
    const QImage withBand = view.GetImage().copy();
    EXPECT_NE(withBand, plain);
    view.PaintAll();
    EXPECT_EQ(view.GetImage(), withBand) << "the paint draws the band again";
    tool->OnLButtonUp(mouse({5.0, 3.0}));
    EXPECT_EQ(view.GetImage(), plain);
}

// Here the view receives the ruler press and starts the drag on the tool, unlike a direct call to
// StartGuideDrag.
TEST_F(SelectToolTest, ARulerPressThroughTheViewPullsAGuide)
{
    document.guides->SetVisible(false);
    view.OnRulerHit(QPoint(-5, 40), true);
    EXPECT_TRUE(tool->GetGuideDrag().IsDragging());
    EXPECT_TRUE(tool->GetGuideDrag().IsVertical());
    EXPECT_TRUE(document.guides->IsVisible()) << "hidden guides are shown for a new one";
    input.leftButton = true;
    tool->OnMouseMove(mouse({2.0, 1.0}, kxMouseLeftButton));
    input.leftButton = false;
    tool->OnLButtonUp(mouse({2.0, 1.0}));
    ASSERT_EQ(document.guides->GetCount(), 1);
    EXPECT_EQ(document.guides->GetGuide(0)->GetPoint().x, 2.0);
    // In handle mode the view starts no guide.
    tool->SetHandleMode(true, false);
    // Handle mode is set on the document as well as on the tool before the ruler is pressed again.
    document.selectHandleMode = 1;
    view.OnRulerHit(QPoint(40, -5), true);
    EXPECT_FALSE(tool->GetGuideDrag().IsDragging());
}

}  // namespace
