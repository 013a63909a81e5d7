// The zoom and pan tools on a real view at scale 10.

#include <cmath>

#include "cad/pan_zoom_tool.h"
#include "draw_tool_test_support.h"

namespace {

using ViewToolTest = DrawToolTest;

// The world point under the pixel stays within half a pixel.
void expectUnder(const kxCadImageView& view, const QPoint& pixel, const gePoint2& world, const char* what)
{
    const gePoint2 now = view.PixelToWorld(pixel);
    // The scale is pixels per world unit, so half a pixel is 0.05 units at scale 10 and 0.02 at
    // scale 25.
    const double halfPixel = 0.5 / view.GetScale();
    EXPECT_NEAR(now.x, world.x, halfPixel) << what;
    EXPECT_NEAR(now.y, world.y, halfPixel) << what;
}

TEST_F(ViewToolTest, AZoomClickStepsInAndAShiftClickOutAboutTheClickedPoint)
{
    use<kxZoomTool>();
    EXPECT_EQ(window.cursor, kxCursorZoomTool);
    const QPoint pixel(120, 80);
    // Taken before the click, because afterwards PixelToWorld answers for the new scale.
    const gePoint2 world = view.PixelToWorld(pixel);

    active()->OnLButtonDown(mouseAtPixel(pixel, kxMouseLeftButton));
    active()->OnLButtonUp(mouseAtPixel(pixel));
    // One step is a factor of 2.5: in from 10 to 25, and out from 10 to 4 below.
    EXPECT_DOUBLE_EQ(view.GetScale(), 25.0);
    expectUnder(view, pixel, world, "in");

    // Puts back the starting view, so that the pixel again lies over the world point measured
    // above.
    view.SetViewState({-5.0, -5.0}, 10.0);
    active()->OnLButtonDown(mouseAtPixel(pixel, kxMouseLeftButton | kxMouseShift));
    active()->OnLButtonUp(mouseAtPixel(pixel, kxMouseShift));
    EXPECT_DOUBLE_EQ(view.GetScale(), 4.0);
    expectUnder(view, pixel, world, "out");
    EXPECT_TRUE(objects().empty());
}

TEST_F(ViewToolTest, AZoomDragBelowThePickDistanceBothWaysIsAClick)
{
    use<kxZoomTool>();
    // Three pixels each way still count as a click. Taken as a box, so small a drag would give a
    // far larger scale than the single step to 25.
    dragPixels({100, 100}, {103, 97});
    EXPECT_DOUBLE_EQ(view.GetScale(), 25.0);
}

TEST_F(ViewToolTest, AZoomDragShowsTheBoxCentredAndWhole)
{
    use<kxZoomTool>();
    const QImage before = view.GetImage();
    press({2.0, 2.0});
    moveTo({12.0, 7.0});
    EXPECT_NE(view.GetImage(), before) << "the band is shown while dragging";
    release({12.0, 7.0});
    EXPECT_GT(view.GetScale(), 10.0);
    // The box is 10 by 5, so the visible width over 10 and height over 5 tell how much room each
    // axis has. The smaller ratio belongs to the side that limits the zoom; the view's shape may
    // leave more on the other.
    const geBox2& visible = view.GetVisibleBox();
    EXPECT_TRUE(visible.ContainsBox(geBox2({2.0, 2.0}, {12.0, 7.0})));
    // The centre of the box is (7, 4.5), and it may be off by one pixel.
    EXPECT_NEAR(visible.Centre().x, 7.0, 1.0 / view.GetScale());
    EXPECT_NEAR(visible.Centre().y, 4.5, 1.0 / view.GetScale());
    // The box fills the view along one side with a border of 5% of its size.
    EXPECT_NEAR(std::min(visible.Width() / 10.0, visible.Height() / 5.0), 1.05, 0.01);
    EXPECT_TRUE(objects().empty());
}

TEST_F(ViewToolTest, EscapeOrARightClickReturnsFromTheZoomAndPanToolsToTheSelectTool)
{
    use<kxZoomTool>();
    key(kxKeyEscape);
    EXPECT_TRUE(document.IsToolActive("kxSelectTool"));
    kxPanTool* pan = use<kxPanTool>();
    press({1.0, 1.0});
    // The grab must be under way here, or Escape would have nothing to let go of.
    ASSERT_TRUE(pan->IsGrabbing());
    key(kxKeyEscape);
    EXPECT_TRUE(document.IsToolActive("kxSelectTool"));
    EXPECT_FALSE(pan->IsGrabbing());
    EXPECT_FALSE(window.captured) << "a tool that is no longer current holds no mouse";
    document.tools.SetActiveTool("kxPanTool", &view);
    // The release of the right button is enough; no press is sent before it.
    active()->OnRButtonUp(mouse({1.0, 1.0}));
    EXPECT_TRUE(document.IsToolActive("kxSelectTool"));
}

TEST_F(ViewToolTest, ThePanToolKeepsTheGrabbedPointUnderTheCursorThroughManyMoves)
{
    kxPanTool* pan = use<kxPanTool>();
    EXPECT_EQ(window.cursor, kxCursorPanTool);
    QPoint pixel(200, 150);
    const gePoint2 grabbed = view.PixelToWorld(pixel);
    active()->OnLButtonDown(mouseAtPixel(pixel, kxMouseLeftButton));
    EXPECT_TRUE(window.captured);
    // One round adds up to (-15, 11) pixels, five rounds to (-75, 55). Each move is checked
    // against the point grabbed at the start, so rounding that piles up over the 40 moves would
    // show.
    const QPoint steps[] = {{3, 1}, {-7, 2}, {1, 1}, {0, -9}, {25, 13}, {-40, -2}, {1, 0}, {2, 5}};
    for (int round = 0; round < 5; ++round) {
        for (const QPoint& step : steps) {
            pixel += step;
            active()->OnMouseMove(mouseAtPixel(pixel, kxMouseLeftButton));
            expectUnder(view, pixel, grabbed, "during the drag");
        }
    }
    EXPECT_NE(view.GetOrigin(), gePoint2(-5.0, -5.0));
    active()->OnLButtonUp(mouseAtPixel(pixel));
    EXPECT_FALSE(window.captured);
    EXPECT_FALSE(pan->IsGrabbing());
    EXPECT_TRUE(pan->GetAnchor().IsUnset());

    // Moves without the button move nothing.
    const gePoint2 origin = view.GetOrigin();
    active()->OnMouseMove(mouseAtPixel(pixel + QPoint(30, 30)));
    EXPECT_EQ(view.GetOrigin(), origin);
}

TEST_F(ViewToolTest, APanPressWhileAnotherWindowHoldsTheMouseDoesNothing)
{
    kxPanTool* pan = use<kxPanTool>();
    // The window counts as captured before the press, as if another one held the mouse. The pan
    // tool must then neither grab nor claim the capture.
    window.captured = true;
    press({1.0, 1.0});
    EXPECT_FALSE(pan->IsGrabbing());
    EXPECT_FALSE(pan->IsCaptured());
    const gePoint2 origin = view.GetOrigin();
    moveTo({5.0, 5.0});
    EXPECT_EQ(view.GetOrigin(), origin);
}

}  // namespace
