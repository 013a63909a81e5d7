// The measure tool on a real view at scale 10 with a recording monitor:
// points pulled to nodes, the XOR line through repaints, span picks and
// their contour facts, mode switches and leaving the tool.

#include <cmath>

#include "cad/measure_tool.h"
#include "cad/shape_builders.h"
#include "core/span.h"
#include "draw_tool_test_support.h"

namespace {

// Takes a copy of the tool's state at every notification, because the tool goes on changing
// afterwards. Constructing a monitor is enough to be told; the length of the list counts the
// notifications.
class RecordingMonitor : public kxMeasureToolMonitor {
public:
    struct Seen {
        int mode = 0;
        gePoint2 first;
        gePoint2 second;
        bool picked = false;
    };
    void OnMeasureChanged(kxMeasureTool* tool) override
    {
        seen.push_back(
            {tool->GetMode(), tool->GetFirstPoint(), tool->GetSecondPoint(), tool->GetPickedSpan() != nullptr});
    }
    std::vector<Seen> seen;
};

class MeasureToolTest : public DrawToolTest {
protected:
    // The image is taken in the initialiser, before the body activates the tool, so it shows the
    // view without any feedback. Later comparisons with it tell whether everything was erased.
    MeasureToolTest() : plain(view.GetImage()) { tool = use<kxMeasureTool>(); }

    const QImage plain;
    RecordingMonitor monitor;
    kxMeasureTool* tool = nullptr;
};

TEST_F(MeasureToolTest, TwoClicksGiveTheFirstAndSecondPointAndTellTheMonitorEachTime)
{
    EXPECT_EQ(window.cursor, kxCursorMeasurePoint);
    click({0.0, 0.0});
    ASSERT_EQ(monitor.seen.size(), 1u);
    EXPECT_EQ(monitor.seen[0].mode, kxMeasureFirstGiven);
    EXPECT_EQ(monitor.seen[0].first, gePoint2(0.0, 0.0));
    EXPECT_TRUE(monitor.seen[0].second.IsUnset());

    click({3.0, 4.0});
    ASSERT_EQ(monitor.seen.size(), 2u);
    EXPECT_EQ(tool->GetFirstPoint(), gePoint2(0.0, 0.0));
    EXPECT_EQ(tool->GetSecondPoint(), gePoint2(3.0, 4.0));
    // The second click ends the measurement: the mode waits for a first point again and the mouse
    // is released, while both points stay readable.
    EXPECT_EQ(tool->GetMode(), kxMeasureWaitingForFirst);
    EXPECT_EQ(monitor.seen[1].second, gePoint2(3.0, 4.0));
    EXPECT_FALSE(window.captured);
}

TEST_F(MeasureToolTest, EveryMoveAfterTheFirstClickMovesTheSecondPointAndTellsTheMonitor)
{
    click({0.0, 0.0});
    for (const gePoint2& at : {gePoint2(1.0, 1.0), gePoint2(2.0, 5.0), gePoint2(6.0, 2.0)}) {
        tool->OnMouseMove(mouse(at));
        EXPECT_EQ(tool->GetSecondPoint(), at);
        // The monitor reads the tool during the call, so the new point must be set before the
        // monitors are told.
        EXPECT_EQ(monitor.seen.back().second, at);
        EXPECT_EQ(tool->GetCursorPoint(), at);
    }
    // One notification for the click and three for the moves.
    EXPECT_EQ(monitor.seen.size(), 4u);
    EXPECT_TRUE(tool->IsFeedbackShown());
    EXPECT_NE(view.GetImage(), plain);
}

TEST_F(MeasureToolTest, PointsArePulledToTheNodesOfObjectsUnderTheCursor)
{
    addRectangle(10.0, 10.0, 20.0, 10.0);
    // The click is 0.25 units off the corner (0.2 across, 0.15 down). The comparison is exact
    // because the node's own position replaces the clicked one.
    click({10.2, 9.85});
    EXPECT_EQ(tool->GetFirstPoint(), gePoint2(10.0, 10.0)) << "exactly the corner";

    tool->OnMouseMove(mouse({29.8, 20.3}));
    EXPECT_EQ(tool->GetSecondPoint(), gePoint2(30.0, 20.0));
    EXPECT_EQ(window.cursor, kxCursorMeasureOverObject);
    // The middle of a side is no node.
    tool->OnMouseMove(mouse({20.0, 10.1}));
    // This point is 0.1 from the side, closer than the click was to the corner, yet it stays as it
    // is. The cursor changes back too, since it shows the pull to a node here.
    EXPECT_EQ(tool->GetSecondPoint(), gePoint2(20.0, 10.1));
    EXPECT_EQ(window.cursor, kxCursorMeasurePoint);

    // The pull also works for the click that finishes the measurement. The click after it starts a
    // new one.
    click({30.3, 10.2});
    EXPECT_EQ(tool->GetSecondPoint(), gePoint2(30.0, 10.0));
    click({0.0, 0.0});
    EXPECT_EQ(tool->GetFirstPoint(), gePoint2(0.0, 0.0)) << "empty space keeps the click";
}

TEST_F(MeasureToolTest, ARepaintKeepsTheLineAndLeavingTheToolErasesIt)
{
    click({0.0, 0.0});
    tool->OnMouseMove(mouse({3.0, 4.0}));
    const QImage withLine = view.GetImage();
    ASSERT_NE(withLine, plain);
    // With XOR drawing a second stroke over the first would erase the line, so a repaint must
    // leave it drawn exactly once. Equal images show that.
    view.PaintAll();
    EXPECT_EQ(view.GetImage(), withLine);
    // Clicking where the last move ended keeps the same line, so the image can be compared without
    // change.
    click({3.0, 4.0});
    EXPECT_EQ(view.GetImage(), withLine) << "the finished measurement stays shown";
    document.SelectSelectTool(0, false);
    EXPECT_EQ(view.GetImage(), plain);
    EXPECT_TRUE(tool->GetFirstPoint().IsUnset());
}

TEST_F(MeasureToolTest, ASpanClickOnAClosedRectangleReportsItsContour)
{
    addRectangle(10.0, 10.0, 20.0, 10.0);
    // Passing false selects the span mode and true the point mode; asking for the present mode
    // changes nothing.
    tool->SwitchMode(false, &view);
    EXPECT_EQ(window.cursor, kxCursorMeasureSpanMode);
    click({20.0, 10.2});

    const kxMeasureContourFacts& facts = tool->GetContourFacts();
    EXPECT_TRUE(facts.valid);
    EXPECT_FALSE(facts.open);
    // For the 20 by 10 rectangle the area is 20 * 10 = 200 and the length 2 * (20 + 10) = 60.
    EXPECT_EQ(facts.spanCount, 4);
    EXPECT_NEAR(facts.area, 200.0, 1e-9);
    EXPECT_NEAR(facts.length, 60.0, 1e-9);
    ASSERT_NE(tool->GetPickedSpan(), nullptr);
    EXPECT_TRUE(tool->GetPickedSpan()->IsLineKind());
    // The click was 0.2 above the bottom side, so both ends of the picked span lie at y = 10.
    EXPECT_EQ(tool->GetPickedSpan()->start.y, 10.0);
    EXPECT_EQ(tool->GetPickedSpan()->end.y, 10.0);
    EXPECT_TRUE(tool->GetArcCentre().IsUnset());
    EXPECT_TRUE(tool->IsFeedbackShown());
    EXPECT_NE(view.GetImage(), plain);
    ASSERT_FALSE(monitor.seen.empty());
    EXPECT_TRUE(monitor.seen.back().picked);

    // A click on nothing forgets the span, erases it and still tells.
    const size_t told = monitor.seen.size();
    click({0.0, 0.0});
    EXPECT_EQ(tool->GetPickedSpan(), nullptr);
    EXPECT_FALSE(tool->GetContourFacts().valid);
    // The rectangle was added without a paint, so the view with the span erased is the empty one
    // again.
    EXPECT_EQ(view.GetImage(), plain);
    EXPECT_EQ(monitor.seen.size(), told + 1);
}

TEST_F(MeasureToolTest, AnArcSpanMarksItsCentreWithACrossAndALineDoesNot)
{
    // The 10 is the diameter: the click at x = 30 hits the circle 5 right of its centre, and the
    // length is 10 * pi, about 31.42.
    std::unique_ptr<kxCadContour> circle = CreateCadCircle(10.0, {25.0, 10.0});
    layer->AddObject(circle.release());
    addRectangle(0.0, 0.0, 8.0, 8.0);
    view.PaintAll();
    const QImage drawn = view.GetImage();
    const QPoint centre = view.WorldToPixelPoint({25.0, 10.0});
    tool->SwitchMode(false, &view);

    // This is on the bottom side of the rectangle, a line, so there is no centre and the pixel
    // beside the circle's centre keeps its colour.
    click({4.0, 0.1});
    EXPECT_TRUE(tool->GetArcCentre().IsUnset());
    EXPECT_EQ(view.GetImage().pixel(centre + QPoint(2, 0)), drawn.pixel(centre + QPoint(2, 0)));

    click({30.0, 10.0});
    ASSERT_NE(tool->GetPickedSpan(), nullptr);
    EXPECT_TRUE(tool->GetPickedSpan()->IsArcKind());
    EXPECT_NEAR(tool->GetArcCentre().x, 25.0, 1e-9);
    EXPECT_NEAR(tool->GetArcCentre().y, 10.0, 1e-9);
    // One pixel on each arm of the cross, given as offsets from the centre in pixels.
    for (const QPoint& arm : {QPoint(2, 0), QPoint(-3, 0), QPoint(0, 3), QPoint(0, -2)}) {
        EXPECT_NE(view.GetImage().pixel(centre + arm), drawn.pixel(centre + arm)) << arm.x() << "," << arm.y();
    }
    EXPECT_EQ(tool->GetContourFacts().spanCount, 4);
    // The contour measures arcs along their flattening.
    EXPECT_NEAR(tool->GetContourFacts().length, 10.0 * M_PI, 0.01);
    view.PaintAll();
    EXPECT_NE(view.GetImage(), drawn) << "the span is drawn again after a paint";
}

TEST_F(MeasureToolTest, SwitchingModesErasesWhatTheOtherModeShows)
{
    addRectangle(10.0, 10.0, 20.0, 10.0);
    click({0.0, 0.0});
    tool->OnMouseMove(mouse({3.0, 4.0}));
    ASSERT_TRUE(tool->IsFeedbackShown());
    tool->SwitchMode(false, &view);
    // The measurement was only half given; its line and both points must go with the mode.
    EXPECT_EQ(view.GetImage(), plain);
    EXPECT_EQ(tool->GetMode(), kxMeasureSpans);
    EXPECT_TRUE(tool->GetFirstPoint().IsUnset());
    EXPECT_TRUE(tool->GetSecondPoint().IsUnset());
    tool->OnMouseMove(mouse({5.0, 5.0}));
    EXPECT_EQ(window.cursor, kxCursorMeasureSpanMove);

    click({20.0, 10.2});
    ASSERT_NE(tool->GetPickedSpan(), nullptr);
    tool->SwitchMode(false, &view);  // already there: nothing
    EXPECT_NE(tool->GetPickedSpan(), nullptr);
    tool->SwitchMode(true, &view);
    EXPECT_EQ(tool->GetPickedSpan(), nullptr);
    EXPECT_EQ(tool->GetMode(), kxMeasureWaitingForFirst);
    EXPECT_EQ(view.GetImage(), plain);
    EXPECT_EQ(window.cursor, kxCursorMeasurePoint);
}

TEST_F(MeasureToolTest, EscapeClosesTheFormAndWithoutOneReturnsToTheSelectTool)
{
    // While a form is open, Escape only closes the form and has the toolbar rebuilt. The tool
    // itself stays active at this step.
    FakeRectangleEllipseForm form;
    frame.form = &form;
    key(kxKeyEscape);
    EXPECT_EQ(frame.form, nullptr);
    EXPECT_EQ(frame.toolbarRebuilds, 1);
    EXPECT_TRUE(document.IsToolActive("kxMeasureTool")) << "the form's destruction leaves the tool";

    click({0.0, 0.0});
    // No form is left now, so the right button goes straight to the select tool. The started
    // measurement is dropped, and the tool object can still be asked about it.
    tool->OnRButtonDown(mouse({0.0, 0.0}));
    EXPECT_TRUE(document.IsToolActive("kxSelectTool"));
    EXPECT_EQ(tool->GetMode(), kxMeasureWaitingForFirst);
    EXPECT_TRUE(tool->GetFirstPoint().IsUnset());
}

// Monitors join the list when constructed and leave it when destroyed. The tool may be null here
// because these monitors never look at it.
TEST(MeasureToolMonitors, TheNewestIsToldFirstAndADestroyedOneIsGone)
{
    std::vector<int> order;
    struct Numbered : kxMeasureToolMonitor {
        Numbered(std::vector<int>& into, int n) : order(into), number(n) {}
        void OnMeasureChanged(kxMeasureTool*) override { order.push_back(number); }
        std::vector<int>& order;
        int number;
    };
    Numbered first(order, 1);
    // Held by pointer so that the middle monitor can go before its neighbours, which must both
    // still be told, in the same order.
    auto second = std::make_unique<Numbered>(order, 2);
    Numbered third(order, 3);
    kxMeasureTool::NotifyMonitors(nullptr);
    EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
    second.reset();
    order.clear();
    kxMeasureTool::NotifyMonitors(nullptr);
    EXPECT_EQ(order, (std::vector<int>{3, 1}));
}

}  // namespace
