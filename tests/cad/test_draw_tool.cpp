// The rectangle, ellipse and circle tools driven by tool events on a real
// view, layers, selection and undo manager, with doubles of their forms.

#include <cmath>

#include "cad/shape_builders.h"
#include "core/contour.h"
#include "draw_tool_test_support.h"

namespace {

// Keeps the layers in the order they were reported, repeats included, so a test can check the
// number of notices as well as the layer. The pointers are not owned.
class LayerChanges : public kxCadLayerMonitor {
public:
    void OnLayerChanged(kxCadLayer* layer) override { changed.push_back(layer); }
    std::vector<kxCadLayer*> changed;
};

// The sides are compared within 1e-9 because the boxes come out of floating-point arithmetic. With
// EXPECT all four sides are reported, and the label says which box was wrong.
void expectBox(const geBox2& actual, const geBox2& expected, const char* what)
{
    EXPECT_NEAR(actual.minX, expected.minX, 1e-9) << what;
    EXPECT_NEAR(actual.minY, expected.minY, 1e-9) << what;
    EXPECT_NEAR(actual.maxX, expected.maxX, 1e-9) << what;
    EXPECT_NEAR(actual.maxY, expected.maxY, 1e-9) << what;
}

TEST_F(DrawToolTest, ADragMakesTheRectangleAloneSelectedWithOneUndoStepThatUndoes)
{
    use<kxDrawRectangleTool>();
    drag({10.0, 10.0}, {110.0, 60.0});

    // This has to be an ASSERT: front() on an empty vector is undefined, so the test must stop
    // here if the drag made nothing.
    ASSERT_EQ(objects().size(), 1u);
    kxCadObject* made = objects().front();
    EXPECT_NE(dynamic_cast<kxCadPolyline*>(made), nullptr);
    expectBox(made->GetBounds(), geBox2({10.0, 10.0}, {110.0, 60.0}), "rectangle");
    EXPECT_TRUE(made->GetContour()->IsClosed());
    EXPECT_EQ(selected(), std::vector<kxCadObject*>{made});
    EXPECT_EQ(document.undo.GetUndoCount(), 1);
    EXPECT_EQ(undoText(), "Create Rectangle");
    EXPECT_GT(app.selectionPaneUpdates, 0);
    EXPECT_FALSE(window.captured);
    // An unset press point is how the tool marks that no drag is under way, so the release has to
    // clear it.
    EXPECT_TRUE(active()->pressPoint.IsUnset());
    EXPECT_TRUE(document.IsToolActive("kxDrawRectangleTool")) << "the tool stays for the next shape";

    // The selection still holds the shape that the undo is about to take out of the drawing, so it
    // is emptied first.
    document.selection.DeselectAll();
    ASSERT_TRUE(document.undo.Undo(&document));
    EXPECT_TRUE(objects().empty());
}

// One combination of modifier keys and the box it must give. The name also becomes part of the
// test's name, so it has to be unique and made of letters, digits or underscores only.
struct BandCase {
    const char* name;
    int flags;
    geBox2 expected;
};

class RectangleBand : public DrawToolTest, public testing::WithParamInterface<BandCase> {};

TEST_P(RectangleBand, TheModifiersShapeTheBox)
{
    use<kxDrawRectangleTool>();
    drag({10.0, 10.0}, {110.0, 60.0}, GetParam().flags);
    ASSERT_EQ(objects().size(), 1u);
    expectBox(objects().front()->GetBounds(), GetParam().expected, GetParam().name);
}

// The drag covers dx = 100 and dy = 50 from (10, 10). Ctrl takes the larger extent for both axes,
// so the top goes to 110. Shift mirrors the extents about the start, giving 10 - 100 = -90 and 10
// - 50 = -40. With both keys the square reaches 100 to each side.
INSTANTIATE_TEST_SUITE_P(Modifiers, RectangleBand,
                         testing::Values(BandCase{"Plain", 0, geBox2({10.0, 10.0}, {110.0, 60.0})},
                                         BandCase{"CtrlSquare", kxMouseControl, geBox2({10.0, 10.0}, {110.0, 110.0})},
                                         BandCase{"ShiftCentred", kxMouseShift, geBox2({-90.0, -40.0}, {110.0, 60.0})},
                                         BandCase{"ShiftCtrlCentredSquare", kxMouseShift | kxMouseControl,
                                                  geBox2({-90.0, -90.0}, {110.0, 110.0})}),
                         [](const testing::TestParamInfo<BandCase>& info) { return std::string(info.param.name); });

TEST_F(DrawToolTest, EscapeDuringADragLeavesTheDrawingAndScreenAsTheyWereAndSelectsTheSelectTool)
{
    FakeRectangleEllipseForm form;
    frame.form = &form;
    use<kxDrawRectangleTool>();
    const QImage before = view.GetImage();
    press({1.0, 1.0});
    moveTo({10.0, 8.0});
    // Without this check the later comparison would prove nothing, since an image that never
    // changed also equals the one from before.
    ASSERT_NE(view.GetImage(), before) << "the band is shown";
    key(kxKeyEscape);

    EXPECT_TRUE(objects().empty());
    EXPECT_EQ(document.undo.GetUndoCount(), 0);
    EXPECT_TRUE(document.IsToolActive("kxSelectTool"));
    EXPECT_EQ(view.GetImage(), before) << "the band is erased";
    EXPECT_FALSE(window.captured);
    EXPECT_EQ(frame.form, nullptr) << "the form is closed";
    EXPECT_EQ(frame.toolbarRebuilds, 1) << "an exclusive form gives its groups back";
}

TEST_F(DrawToolTest, RightClickClosesAFormThatIsNotExclusiveWithoutRebuildingTheGroups)
{
    FakeRectangleEllipseForm form;
    // Escape and right click both close the form and go back to the select tool. The exclusive
    // flag decides only whether the toolbar groups are rebuilt, which makes this the counterpart
    // of the test above.
    form.exclusive = false;
    frame.form = &form;
    kxDrawTool* tool = use<kxDrawRectangleTool>();
    tool->OnRButtonUp(mouse({0.0, 0.0}));
    EXPECT_EQ(frame.form, nullptr);
    EXPECT_EQ(frame.toolbarRebuilds, 0);
    EXPECT_TRUE(document.IsToolActive("kxSelectTool"));
}

TEST_F(DrawToolTest, AHiddenActiveLayerIsShownAndItsMonitorsToldBeforeTheShapeJoinsIt)
{
    LayerChanges monitor;
    document.layers.AddMonitor(&monitor);
    // The monitor is already listening when the layer is hidden, yet exactly one notice is
    // expected below. SetVisible on its own therefore tells nobody; the tool has to send the
    // notice after showing the layer.
    layer->SetVisible(false);
    use<kxDrawRectangleTool>();
    drag({1.0, 1.0}, {5.0, 4.0});
    EXPECT_TRUE(layer->IsVisible());
    EXPECT_EQ(monitor.changed, std::vector<kxCadLayer*>{layer});
    EXPECT_EQ(objects().size(), 1u);
    // The monitor is a local object while the layers belong to the fixture, so it must be taken
    // off the list before it goes out of scope. Only EXPECTs stand above, so a failure there does
    // not skip this line.
    document.layers.RemoveMonitor(&monitor);
}

TEST_F(DrawToolTest, ADragWithinThePickDistanceIsAClickAndOneBeyondItDraws)
{
    use<kxDrawRectangleTool>();
    const QPoint start = view.WorldToPixelPoint({5.0, 5.0});
    // The drag is given in pixels because the pick distance is. The diagonal of 3 by 3 is about
    // 4.24 pixels, more than the 4 of the pick distance, and still counts as a click, so the
    // extents in x and y decide and not the diagonal.
    dragPixels(start, start + QPoint(3, -3));
    EXPECT_TRUE(objects().empty());
    EXPECT_EQ(document.undo.GetUndoCount(), 0);
    dragPixels(start, start + QPoint(5, -5));
    ASSERT_EQ(objects().size(), 1u);
    // Five pixels at 10 pixels to the unit make a box 0.5 wide.
    EXPECT_NEAR(objects().front()->GetBounds().Width(), 0.5, 1e-9);
}

TEST_F(DrawToolTest, AClickSelectsAShapeTheFormRecognisesAndOtherwiseClearsTheSelection)
{
    kxCadContour* other = addRectangle(20.0, 0.0, 4.0, 4.0);
    kxCadContour* shape = addRectangle(0.0, 0.0, 4.0, 4.0);
    FakeRectangleEllipseForm form;
    form.recognised = shape;
    frame.form = &form;
    use<kxDrawRectangleTool>();
    document.selection.AddObject(other);

    // The point lies on the right edge of the shape. The selection is replaced and not extended,
    // so the object selected before has to drop out.
    click({4.0, 2.0});
    EXPECT_EQ(selected(), std::vector<kxCadObject*>{shape});
    EXPECT_EQ(objects().size(), 2u);

    click({20.0, 2.0});  // on a shape the form does not know
    EXPECT_TRUE(selected().empty());
    EXPECT_EQ(objects().size(), 2u);
    EXPECT_EQ(document.undo.GetUndoCount(), 0);
    EXPECT_TRUE(form.anchors.empty()) << "the rectangle tool's click does not place the form";
}

TEST_F(DrawToolTest, TheRectangleFormFollowsTheBandAndGivesItsCornerRadius)
{
    FakeRectangleEllipseForm form;
    // A negative radius stands for corners that curve inward, and its sign has to survive the way
    // from the form to the shape.
    form.radius = -2.0;
    frame.form = &form;
    use<kxDrawRectangleTool>();
    drag({0.0, 0.0}, {20.0, 10.0});

    ASSERT_FALSE(form.boxes.empty());
    expectBox(form.boxes.back(), geBox2({0.0, 0.0}, {20.0, 10.0}), "last box");
    EXPECT_EQ(form.radii.back(), -2.0);
    ASSERT_EQ(objects().size(), 1u);
    // The same builder with the same values gives the reference. Comparing span count and area
    // avoids depending on where the contour starts.
    const std::unique_ptr<kxCadPolyline> expected = CreateCadRectangle(20.0, 10.0, {0.0, 0.0}, -2.0);
    const vdContour* made = objects().front()->GetContour();
    EXPECT_EQ(made->GetSpanCount(), expected->GetContour()->GetSpanCount());
    EXPECT_NEAR(const_cast<vdContour*>(made)->GetAbsoluteArea(), expected->GetContour()->GetAbsoluteArea(), 1e-9)
        << "inward corners take area away";
    // Plain corners would give 20 x 10 = 200, so a smaller area shows that the radius was really
    // applied.
    EXPECT_LT(const_cast<vdContour*>(made)->GetAbsoluteArea(), 200.0);
}

TEST_F(DrawToolTest, TheEllipseToolCreatesOnlyWithItsFormAndAlwaysFromTheCentre)
{
    // No form is set yet, so the first drag must leave neither a shape nor an undo step.
    use<kxDrawEllipseTool>();
    drag({10.0, 10.0}, {30.0, 20.0});
    EXPECT_TRUE(objects().empty());
    EXPECT_EQ(document.undo.GetUndoCount(), 0);

    FakeRectangleEllipseForm form;
    frame.form = &form;
    drag({10.0, 10.0}, {30.0, 20.0});
    ASSERT_EQ(objects().size(), 1u);
    // The press point is the centre although Shift is not held: the extents 20 and 10 go to both
    // sides of (10, 10), which gives -10 to 30 and 0 to 20.
    expectBox(objects().front()->GetBounds(), geBox2({-10.0, 0.0}, {30.0, 20.0}), "ellipse");
    EXPECT_EQ(undoText(), "Create Ellipse");
    EXPECT_EQ(selected(), objects());
    ASSERT_FALSE(form.boxes.empty());
    EXPECT_EQ(form.radii.back(), 0.0);
}

TEST_F(DrawToolTest, AnEllipseClickPlacesTheFormsShapeAtTheClickedPoint)
{
    FakeRectangleEllipseForm form;
    frame.form = &form;
    use<kxDrawEllipseTool>();
    click({7.0, 3.0});
    ASSERT_EQ(form.anchors.size(), 1u);
    EXPECT_EQ(form.anchors.front(), gePoint2(7.0, 3.0));
    EXPECT_EQ(form.applied, 1);
    EXPECT_TRUE(objects().empty()) << "the form makes the shape, not the tool";
}

TEST_F(DrawToolTest, TheEllipsePreviewSurvivesARepaintAndLeavesNoTrace)
{
    FakeRectangleEllipseForm form;
    frame.form = &form;
    use<kxDrawEllipseTool>();
    const QImage before = view.GetImage();
    press({10.0, 10.0});
    moveTo({14.0, 12.0});
    const QImage withPreview = view.GetImage();
    ASSERT_NE(withPreview, before);
    view.PaintAll();
    EXPECT_EQ(view.GetImage(), withPreview) << "the paint draws the preview again";
    // Moving away and back to the same point must give the same pixels again. Anything left of the
    // preview at (16, 13) would show up in the comparison.
    moveTo({16.0, 13.0});
    moveTo({14.0, 12.0});
    EXPECT_EQ(view.GetImage(), withPreview);
    key(kxKeyEscape);
    EXPECT_EQ(view.GetImage(), before);
}

TEST_F(DrawToolTest, TheCircleGoesThroughTheCursorAndTheFormGetsOnlyBoxesWiderThanTwoPicks)
{
    FakeCircleForm form;
    frame.form = &form;
    use<kxDrawCircleTool>();
    press({10.0, 10.0});
    moveTo({10.5, 10.5});  // a 1 x 1 box: beyond twice the pick distance (0.8)
    moveTo({10.3, 13.0});  // 0.6 wide: too narrow
    // The count is taken before the wide move, so it shows that of the first two boxes only one
    // reached the form. The form is given the band's box, twice the offsets from the centre, and
    // not the bounds of the circle.
    const size_t narrow = form.boxes.size();
    moveTo({13.0, 14.0});
    release({13.0, 14.0});

    EXPECT_EQ(narrow, 1u);
    // One box from the first move and one from the last: the release at the same point sends no
    // further box.
    ASSERT_EQ(form.boxes.size(), 2u);
    ASSERT_EQ(objects().size(), 1u);
    const geBox2 bounds = objects().front()->GetBounds();
    expectBox(bounds, geBox2({5.0, 5.0}, {15.0, 15.0}), "radius 5 through (13, 14)");
    EXPECT_EQ(undoText(), "Create Circle");
    EXPECT_EQ(selected(), objects());
}

TEST_F(DrawToolTest, TheCircleToolDrawsWithoutItsForm)
{
    use<kxDrawCircleTool>();
    drag({0.0, 0.0}, {3.0, 4.0});
    ASSERT_EQ(objects().size(), 1u);
    // The offsets 3 and 4 give radius 5 and so a width of 10, where the band's box would be only 6
    // wide.
    EXPECT_NEAR(objects().front()->GetBounds().Width(), 10.0, 1e-9);
}

TEST_F(DrawToolTest, ACircleClickClearsTheSelectionAndHandsTheCentreToTheForm)
{
    kxCadContour* other = addRectangle(20.0, 0.0, 4.0, 4.0);
    document.selection.AddObject(other);
    FakeCircleForm form;
    frame.form = &form;
    use<kxDrawCircleTool>();
    click({7.0, 3.0});
    EXPECT_TRUE(selected().empty());
    EXPECT_EQ(form.centres, std::vector<gePoint2>{gePoint2(7.0, 3.0)});
    EXPECT_EQ(form.applied, std::vector<bool>{true});
}

TEST_F(DrawToolTest, PressesAndMovesSnapWithoutAReferencePoint)
{
    ScriptedSnap snap;
    ScopedService<kxSnapService> snapSlot{&snap};
    snap.kind = kxSnapGridPoint;
    snap.target = {10.0, 10.0};
    kxDrawTool* tool = use<kxDrawRectangleTool>();
    press({10.2, 9.9});
    // The stored press point is already the snapped one. The rectangle is built from it, so both
    // of its corners end up on snap targets.
    EXPECT_EQ(tool->GetPressWorld(), gePoint2(10.0, 10.0));
    EXPECT_EQ(window.cursor, 465 + kxSnapGridPoint) << "the snap's cursor";
    snap.target = {20.0, 15.0};
    moveTo({19.8, 15.1});
    release({19.8, 15.1});
    ASSERT_EQ(objects().size(), 1u);
    expectBox(objects().front()->GetBounds(), geBox2({10.0, 10.0}, {20.0, 15.0}), "snapped");

    // Shift suspends snapping.
    input.shift = true;
    // The manager would still offer (0, 0) here, so the raw point below proves that the target was
    // not used.
    snap.target = {0.0, 0.0};
    tool->OnMouseMove(mouse({3.3, 4.4}));
    EXPECT_EQ(tool->GetLastPoint(), gePoint2(3.3, 4.4));
}

}  // namespace
