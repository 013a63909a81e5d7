// The move, set size, rotate and mirror forms on their real windows over a
// design: what their edits show for the selection, what Apply does to it,
// and that each Apply is one undo step.

#include <QCheckBox>

#include "cad/cad_object_group.h"
#include "cad/shape_builders.h"
#include "cad/toolpath_outline.h"
#include "cad/view_seams.h"
#include "core/drawable_list.h"
#include "core/entity_group.h"
#include "generated/control_ids.h"
#include "generated/dialog_ids.h"
#include "generated/string_ids.h"
#include "machining/job_material.h"
#include "machining/toolpath_manager.h"
#include "platform/clipboard_service.h"
#include "platform/message_service.h"
#include "shape_form_support.h"
#include "support/recording_message_service.h"
#include "support/tool_builders.h"
#include "ui/transform_form_widgets.h"

namespace {

constexpr int kX = IDC_WIDTH_EDIT.value;
// The move form shows a position in these two edits, while the size form shows a width and a
// height in the same ones.
constexpr int kY = IDC_HEIGHT_EDIT.value;
constexpr int kLinkXY = IDC_LINK_XY.value;

class TransformFormTest : public DrawingFormTest {
protected:
    // (x, y) is the lower left corner, so rectangle(1, 2, 10, 5) covers (1, 2) to (11, 7). The new
    // object is selected at once, as the forms work on the selection.
    kxCadObject* rectangle(double x, double y, double w, double h)
    {
        kxCadObject* object = add(CreateCadRectangle(w, h, gePoint2(x, y), 0.0));
        select(object);
        return object;
    }
    kxCadObject* line(const gePoint2& a, const gePoint2& b)
    {
        auto polyline = std::make_unique<kxCadPolyline>();
        polyline->AddLineTo(a);
        polyline->AddLineTo(b);
        kxCadObject* object = add(std::move(polyline));
        select(object);
        return object;
    }
    // The box round everything selected, not round the whole design, so an object left selected by
    // an earlier step would widen it.
    geBox2 bounds() { return doc->GetSelection().GetBounds(); }
    int undoCount() { return doc->GetUndoManager().GetUndoCount(); }
};

// Compares each edge within 1e-9, because turning and scaling leave rounding errors that an exact
// comparison would reject.
void expectBox(const geBox2& box, double minX, double minY, double maxX, double maxY)
{
    EXPECT_NEAR(box.minX, minX, 1e-9);
    EXPECT_NEAR(box.minY, minY, 1e-9);
    EXPECT_NEAR(box.maxX, maxX, 1e-9);
    EXPECT_NEAR(box.maxY, maxY, 1e-9);
}

// --- Move

TEST_F(TransformFormTest, AbsoluteMoveAtTheTopLeftAnchorPutsThatCornerOnTheTypedPoint)
{
    rectangle(1, 2, 10, 5);
    open(std::make_unique<MoveFormWidget>(source()), IDD_MOVE_FORM.value);
    EXPECT_TRUE(doc->IsSelectToolActive(nullptr));
    // Anchor A is the top left corner, (1, 7) for this box. Sending it to (0, 0) shifts everything
    // by (-1, -7), which gives (0, -5) to (10, 0).
    click(IDC_ANCHOR_BUTTON_A.value);
    EXPECT_EQ(text(kX), "1.0");
    EXPECT_EQ(text(kY), "7.0");
    type(kX, "0");
    type(kY, "0");
    click(kApply);
    expectBox(bounds(), 0, -5, 10, 0);
    EXPECT_EQ(undoCount(), 1);
    doc->Undo();
    expectBox(bounds(), 1, 2, 11, 7);
}

TEST_F(TransformFormTest, RelativeMovesAddUpAndTheEditsReturnToZero)
{
    rectangle(1, 2, 10, 5);
    open(std::make_unique<MoveFormWidget>(source()), IDD_MOVE_FORM.value);
    click(IDC_MOVE_RELATIVE.value);
    EXPECT_EQ(text(kX), "0.0");
    EXPECT_FALSE(enabled(IDC_ANCHOR_BUTTON_A.value)) << "a relative move has no anchor";
    // The edits must go back to zero after each Apply, so the second pass types a fresh distance;
    // two moves of 5 take the left edge from 1 to 11.
    for (int i = 0; i < 2; ++i) {
        type(kX, "5");
        click(kApply);
        EXPECT_EQ(text(kX), "0.0");
        EXPECT_EQ(text(kY), "0.0");
    }
    expectBox(bounds(), 11, 2, 21, 7);
    click(IDC_MOVE_ABSOLUTE.value);
    // The box now runs from x = 11 to 21, so an absolute position shows its centre, 16.
    EXPECT_EQ(text(kX), "16.0") << "the centre again";
    EXPECT_TRUE(MoveForm::Absolute());
}

TEST_F(TransformFormTest, WithNothingSelectedTheMoveEditsAreEmptyUntilASelectionComes)
{
    kxCadObject* object = add(CreateCadRectangle(4, 2, gePoint2(0, 0), 0.0));
    open(std::make_unique<MoveFormWidget>(source()), IDD_MOVE_FORM.value);
    EXPECT_EQ(text(kX), "");
    EXPECT_FALSE(enabled(kX));
    EXPECT_FALSE(enabled(kApply));
    // The form is already open, so it has to hear of the new selection by itself; the box from (0,
    // 0) to (4, 2) puts its centre at x = 2.
    select(object);
    EXPECT_EQ(text(kX), "2.0");
    EXPECT_TRUE(enabled(kApply));
    // Starts at a value other than the expected 1, so the result must come from the call.
    int handleMode = -1;
    EXPECT_TRUE(doc->IsSelectToolActive(&handleMode));
    EXPECT_EQ(handleMode, 1) << "a selection change switches the handles on";
}

// --- Set size

TEST_F(TransformFormTest, LinkedSizeFollowsTheWidthAndKeepsTheAnchorPoint)
{
    rectangle(0, 0, 10, 5);
    open(std::make_unique<SizeFormWidget>(source()), IDD_SIZE_FORM.value);
    EXPECT_EQ(text(kX), "10.0");
    // With the link on, 20 / 10 = 2 also doubles the height to 10. No anchor was clicked, so the
    // centre (5, 2.5) stays put and the box grows to (-5, -2.5) to (15, 7.5).
    type(kX, "20");
    EXPECT_EQ(text(kY), "10.0");
    click(kApply);
    expectBox(bounds(), -5, -2.5, 15, 7.5);
    EXPECT_EQ(undoCount(), 1);
    doc->Undo();
    expectBox(bounds(), 0, 0, 10, 5);
}

TEST_F(TransformFormTest, LinkedSizeTakesTheFactorFromTheHeightWhenItWasTypedLast)
{
    rectangle(0, 0, 10, 5);
    open(std::make_unique<SizeFormWidget>(source()), IDD_SIZE_FORM.value);
    click(IDC_ANCHOR_BUTTON_C.value);
    // The height is the last edit typed, so the factor is 10 / 5 = 2 and the width follows to 20;
    // the lower left anchor stays at (0, 0).
    type(kY, "10");
    EXPECT_EQ(text(kX), "20.0");
    click(kApply);
    expectBox(bounds(), 0, 0, 20, 10);
}

TEST_F(TransformFormTest, UnlinkedSizeStretchesOneDirection)
{
    rectangle(0, 0, 10, 5);
    open(std::make_unique<SizeFormWidget>(source()), IDD_SIZE_FORM.value);
    // The link starts switched on, so one click turns it off, and the height then stays at 5
    // whatever width is typed.
    click(kLinkXY);
    EXPECT_FALSE(SizeForm::LinkXY());
    click(IDC_ANCHOR_BUTTON_C.value);
    type(kX, "20");
    EXPECT_EQ(text(kY), "5.0");
    click(kApply);
    expectBox(bounds(), 0, 0, 20, 5);
}

TEST_F(TransformFormTest, AHorizontalLineScalesInXLinkedOrNot)
{
    for (bool linked : {false, true}) {
        for (kxCadObject* object : objects()) {
            // The object leaves the selection and the layer before it is deleted; otherwise both
            // would hold a dead pointer, and the selection's box is read again below.
            doc->GetSelection().RemoveObject(object);
            doc->GetLayerManager().RemoveObject(object);
            delete object;
        }
        // Set before the form opens, so each pass starts with a known link state and anchor rather
        // than what the previous pass left.
        SizeForm::LinkXY() = linked;
        SizeForm::AnchorIndex() = 2;
        line({0, 0}, {10, 0});
        open(std::make_unique<SizeFormWidget>(source()), IDD_SIZE_FORM.value);
        type(kX, "20");
        EXPECT_EQ(text(kY), "0.0") << "nothing to link to";
        click(kApply);
        // The left end stays at 0 and the line doubles to 20. About the centre it would have run
        // from -5 to 15, so the box also checks the anchor.
        expectBox(bounds(), 0, 0, 20, 0);
    }
}

TEST_F(TransformFormTest, ZeroWidthLinkedDoesNothingAndAZeroEntryDisablesApply)
{
    // The line has no width, so 5 / 0 gives no factor to scale by; Apply leaves the line as it was
    // and adds no undo step.
    line({0, 0}, {0, 10});
    open(std::make_unique<SizeFormWidget>(source()), IDD_SIZE_FORM.value);
    type(kX, "5");
    EXPECT_EQ(text(kY), "0.0");
    click(kApply);
    expectBox(bounds(), 0, 0, 0, 10);
    EXPECT_EQ(undoCount(), 0);

    rectangle(3, 0, 10, 5);
    type(kX, "0");
    EXPECT_FALSE(enabled(kApply));
}

// --- Rotate

TEST_F(TransformFormTest, RotateTurnsAboutTheFirstAnchorUntilAnAnchorIsClicked)
{
    rectangle(0, 0, 10, 5);
    open(std::make_unique<RotateFormWidget>(source()), IDD_ROTATE_FORM.value);
    EXPECT_EQ(text(IDC_ANGLE.value), "0.0");
    // Fixes the turning point at the top left corner, (0, 5). A quarter turn anticlockwise sends
    // (x, y) to (5 - y, 5 + x), so the box becomes (0, 5) to (5, 15).
    click(IDC_ANCHOR_BUTTON_A.value);
    type(IDC_ANGLE.value, "90");
    click(kApply);
    expectBox(bounds(), 0, 5, 5, 15);
    // The second turn uses the same point (0, 5), not the turned box's corner: the same formula
    // takes (0, 5) to (5, 15) into (-10, 5) to (0, 10).
    click(kApply);
    expectBox(bounds(), -10, 5, 0, 10);
    EXPECT_EQ(undoCount(), 2);

    doc->Undo();
    // Undo restores the box after the first turn; clicking the anchor again is what makes the form
    // take a new turning point from it.
    click(IDC_ANCHOR_BUTTON_A.value);
    click(kApply);
    // About the turned box's own top-left corner (0, 15).
    expectBox(bounds(), 0, 15, 10, 20);
}

// A polyline that answers as an image, enough for the form to treat it as a bitmap without any
// pixel data.
class StandInBitmap : public kxCadPolyline {
public:
    bool IsImage() const override { return true; }
};

TEST_F(TransformFormTest, ABitmapIsDeselectedWithAMessageAndTheVectorTurns)
{
    RecordingMessageService messages;
    auto bitmap = std::make_unique<StandInBitmap>();
    for (const gePoint2& p : {gePoint2(20, 0), gePoint2(30, 0), gePoint2(30, 5), gePoint2(20, 0)}) {
        bitmap->AddLineTo(p);
    }
    kxCadObject* image = add(std::move(bitmap));
    select(image);
    rectangle(0, 0, 10, 5);
    open(std::make_unique<RotateFormWidget>(source()), IDD_ROTATE_FORM.value);
    type(IDC_ANGLE.value, "90");
    click(kApply);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_NE(messages.shown.front().text.find("Only vectors can be rotated"), std::string::npos);
    // Masking with the flag and comparing with the whole flag lets other style bits be set as
    // well.
    EXPECT_EQ(messages.shown.front().style & MB_USERICON, MB_USERICON);
    EXPECT_FALSE(image->IsSelected());
    expectBox(image->GetBounds(), 20, 0, 30, 5);
    // The rectangle turns about its own centre (5, 2.5). With the image still counted, the box
    // would run to x = 30 and its centre would lie at x = 15.
    expectBox(bounds(), 2.5, -2.5, 7.5, 7.5);
}

// --- Mirror

class HeldKeys : public kxInputState {
public:
    bool IsShiftDown() const override { return false; }
    bool IsControlDown() const override { return control; }
    bool IsAltDown() const override { return false; }
    bool IsLeftButtonDown() const override { return false; }
    // The one key a test can hold down; the other queries answer false.
    bool control = false;
};

// An object of the toolpath outline's run-time class.
class OutlineStandIn : public kxCadPolyline {
public:
    const RuntimeClass* GetRuntimeClass() const override { return &kClass; }
    static const RuntimeClass kClass;
};
// Gives the name of the real outline class and the group as base, although the C++ base is a
// polyline: a check of the run-time class sees an outline, a cast to the real type would not.
const RuntimeClass OutlineStandIn::kClass = {"kxCadToolpathOutline", 1, nullptr,
                                             BRANTOL_RUNTIME_CLASS(kxCadObjectGroup)};

TEST_F(TransformFormTest, MirrorLeftFlipsOntoTheFarSideOfTheLeftEdge)
{
    rectangle(1, 2, 10, 5);
    open(std::make_unique<MirrorFormWidget>(source()), IDD_MIRROR_FORM.value);
    // The mirror line is the left edge, x = 1, so x becomes 2 - x and the span from 1 to 11
    // becomes -9 to 1.
    click(IDC_MIRROR_LEFT.value);
    ASSERT_EQ(objects().size(), 1u);
    expectBox(bounds(), -9, 2, 1, 7);
    EXPECT_EQ(undoCount(), 1);
}

TEST_F(TransformFormTest, MirrorWithCtrlLeavesTheObjectsAndLaysACopyBesideThem)
{
    HeldKeys keys;
    keys.control = true;
    ScopedService<kxInputState> input(&keys);
    MemoryClipboard clipboard;
    // Something of the user's is on the clipboard first, so a copy made by way of the clipboard
    // would show up in the checks below.
    clipboard.SetData("text/plain", {'k', 'e', 'e', 'p'});
    ScopedService<ClipboardService> clipboardService(&clipboard);
    kxCadObject* original = rectangle(1, 2, 10, 5);
    const GUID id = original->GetId();
    open(std::make_unique<MirrorFormWidget>(source()), IDD_MIRROR_FORM.value);
    click(IDC_MIRROR_LEFT.value);
    ASSERT_EQ(objects().size(), 2u);
    expectBox(original->GetBounds(), 1, 2, 11, 7);
    ASSERT_EQ(doc->GetSelection().GetCount(), 1);
    kxCadObject* copy = doc->GetSelection().GetHead();
    EXPECT_NE(copy->GetId(), id);
    // The plain mirror image would run from -9 to 1; the copy lies 0.002 further left, so it does
    // not touch the original's edge.
    expectBox(copy->GetBounds(), -9.002, 2, 0.998, 7);
    EXPECT_EQ(undoCount(), 1) << "copy and mirror are one step";
    EXPECT_TRUE(clipboard.HasData("text/plain")) << "the clipboard keeps what the user put there";
    EXPECT_FALSE(clipboard.HasData(BrantolCadDoc::kClipboardFormat));
    // One Undo must take away the copy and its mirroring together and leave the original with its
    // own id.
    doc->Undo();
    ASSERT_EQ(objects().size(), 1u);
    EXPECT_EQ(objects().front()->GetId(), id);
    expectBox(objects().front()->GetBounds(), 1, 2, 11, 7);
}

TEST_F(TransformFormTest, AnOutlineInTheSelectionIsNeverCopiedAndFlipsNeverCopy)
{
    HeldKeys keys;
    keys.control = true;
    ScopedService<kxInputState> input(&keys);
    auto outline = std::make_unique<OutlineStandIn>();
    for (const gePoint2& p : {gePoint2(0, 0), gePoint2(4, 0), gePoint2(4, 4), gePoint2(0, 0)}) {
        outline->AddLineTo(p);
    }
    select(add(std::move(outline)));
    MirrorFormWidget* mirror = open(std::make_unique<MirrorFormWidget>(source()), IDD_MIRROR_FORM.value);
    EXPECT_FALSE(enabled(IDC_MIRROR_COPY.value));
    // Called directly with Ctrl held. The right edge is x = 4, so x becomes 8 - x and the outline
    // moves to 4 to 8, still as one object.
    EXPECT_TRUE(mirror->Mirror(kxMirrorRight));
    EXPECT_EQ(objects().size(), 1u) << "Ctrl copies no outline";
    expectBox(bounds(), 4, 0, 8, 4);

    // With the outline out of the selection the copy box is enabled again.
    doc->GetSelection().RemoveAll();
    rectangle(10, 0, 2, 2);
    EXPECT_TRUE(enabled(IDC_MIRROR_COPY.value));
    click(IDC_MIRROR_COPY.value);
    // The copy box is clicked and Ctrl is still held, yet the count stays at two, the outline and
    // the rectangle; the flip is about the rectangle's own middle, so its bounds do not change.
    click(IDC_FLIP_HORIZONTAL.value);
    EXPECT_EQ(objects().size(), 2u) << "a flip in place makes no copy";
    expectBox(bounds(), 10, 0, 12, 2);
}

TEST_F(TransformFormTest, TheMirrorButtonsWaitForASelection)
{
    open(std::make_unique<MirrorFormWidget>(source()), IDD_MIRROR_FORM.value);
    EXPECT_FALSE(enabled(IDC_MIRROR_LEFT.value));
    // The form is open before anything is selected, so the button must be enabled by the selection
    // change itself.
    rectangle(0, 0, 1, 1);
    EXPECT_TRUE(enabled(IDC_MIRROR_LEFT.value));
}

TEST_F(TransformFormTest, UndoAndRedoOfAnOutlinesMoveTakeItsToolpathsAlong)
{
    mcScopedJobServices job;
    z3kDrawableList drawables;
    ScopedToolpathManager toolpaths;
    mcToolpathManager& manager = mcToolpathManager::Global();
    manager.SetDrawableList(&drawables);
    auto toolpath = testtool::oneCutToolpath("cut", 1, 2);
    // The id is read before the toolpath is moved into the manager, as the local pointer is empty
    // afterwards.
    const GUID id = toolpath->GetId();
    ASSERT_TRUE(manager.AddToolpath(std::move(toolpath)));
    auto outline = std::make_unique<kxCadToolpathOutline>();
    outline->AddObject(CreateCadRectangle(10, 10, gePoint2(0, 0), 0.0).release());
    // The outline knows its toolpath by id only, so the move has to find it through the manager.
    outline->AddToolpathId(id);
    select(add(std::move(outline)));
    const geBox2 before = manager.FindToolpath(id)->GetXYBounds();

    open(std::make_unique<MoveFormWidget>(source()), IDD_MOVE_FORM.value);
    click(IDC_MOVE_RELATIVE.value);
    type(kX, "5");
    type(kY, "-3");
    click(kApply);
    ASSERT_EQ(undoCount(), 1);
    // A copy of the bounds after the move, kept so that Redo can be compared with it after Undo
    // has put the toolpath back.
    const geBox2 moved = manager.FindToolpath(id)->GetXYBounds();
    expectBox(moved, before.minX + 5, before.minY - 3, before.maxX + 5, before.maxY - 3);
    expectBox(bounds(), 5, -3, 15, 7);

    doc->Undo();
    expectBox(bounds(), 0, 0, 10, 10);
    expectBox(manager.FindToolpath(id)->GetXYBounds(), before.minX, before.minY, before.maxX, before.maxY);
    doc->Redo();
    expectBox(manager.FindToolpath(id)->GetXYBounds(), moved.minX, moved.minY, moved.maxX, moved.maxY);

    // The form is a fixture member and would outlive this body, while the job, the drawable list
    // and the manager's scope are locals; closing it here ends it before they go.
    form.reset();
}

}  // namespace
