// The 2D view's logic: coordinates, zoom and pan, scroll bars, commands,
// input routing to the active tool, and painting probed pixel by pixel.

#include <cmath>
#include <string>
#include <vector>

#include <QFontMetrics>
#include <QPainter>

#include "cad/cad_layer.h"
#include "generated/command_ids.h"
#include "generated/string_ids.h"
#include "machining/job_material.h"
#include "platform/command_record.h"
#include "platform/string_table.h"
#include "view_test_support.h"

namespace {

// The client area's size in pixels. Many expected values follow from it: at scale 1 the view shows
// 200 x 100 world units, at the scale of 10 that a new view starts with 20 x 10. Several tests
// also write such numbers out, so a change here means working them out again.
constexpr int kWidth = 200;
constexpr int kHeight = 100;

class ViewTest : public testing::Test {
protected:
    // The members are initialised in the order of their declaration, so the application and the
    // frame sit in their service slots before the view is constructed. The view comes last because
    // it takes pointers to the document and the window, and being destroyed first it never
    // outlives them.
    ViewTest() : m_appSlot(&app), m_frameSlot(&frame), view(&document, &window)
    {
        // The document double does not learn of the view by itself; a test that makes a second
        // document has to set this pointer too.
        document.firstView = &view;
        view.SetViewSize(kWidth, kHeight);
    }

    // A material block of the size with its lower-left corner at the origin.
    void setMaterial(double width, double height)
    {
        job.block().Set(true, width, height, 10.0, mcXYOriginBottomLeft, {0.0, 0.0}, mcZOriginTop);
    }
    void setBed(double width, double height, int32_t colour, bool shown)
    {
        // The machine is replaced as a whole, so a pointer to an earlier one is dead after this
        // call. Whether the bed is drawn is a separate flag, set afterwards.
        app.machine = std::make_unique<mcMachineProperties>("Bed", width, height, true, colour);
        app.machine->showBed = shown;
    }
    SelectToolDouble* addSelectTool()
    {
        // The tool manager takes ownership, so the raw pointer is taken before the move and is
        // valid only while the document's manager keeps the tool.
        auto tool = std::make_unique<SelectToolDouble>(&document);
        SelectToolDouble* raw = tool.get();
        // Tests send input straight after this without activating the tool: they rely on the first
        // tool added becoming the active one. A tool added later does not take its place.
        document.tools.AddTool(std::move(tool));
        return raw;
    }

    mcScopedJobServices job;
    TestApplication app;
    TestFrame frame;
    ScopedService<kxCadApplication> m_appSlot;
    ScopedService<kxCadFrame> m_frameSlot;
    TestDocument document;
    RecordingWindow window;
    kxCadImageView view;
};

// --- Coordinates

TEST_F(ViewTest, PixelToWorldToPixelIsExactAndWorldToPixelToWorldWithinHalfAPixel)
{
    // The scales run from a heavily zoomed-out view, where 200 pixels span 2e7 units, to one of
    // over a thousand pixels per unit, with origins on both sides of zero.
    const struct {
        gePoint2 origin;
        double scale;
    } cases[] = {{{0.0, 0.0}, 10.0}, {{3.7, -2.1}, 0.5}, {{-1234.5, 77.25}, 1234.5}, {{1e5, -1e5}, 0.00001}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        view.SetViewState(c.origin, c.scale);
        for (int x = 0; x < kWidth; x += 7) {
            for (int y = 0; y < kHeight; y += 5) {
                const QPoint pixel(x, y);
                // Exact equality is possible in this direction because the world point comes from
                // a whole pixel, so rounding it back must give the same pixel and not a neighbour.
                EXPECT_EQ(view.WorldToPixelPoint(view.PixelToWorld(pixel)), pixel);
            }
        }
        const geBox2& visible = view.GetVisibleBox();
        // Seven samples from 0.05 to 0.872 of the visible box. Using u for x and 1 - u for y takes
        // them down a diagonal, so swapped axes would show.
        for (double u = 0.05; u < 1.0; u += 0.137) {
            const gePoint2 world{visible.minX + u * visible.Width(), visible.minY + (1.0 - u) * visible.Height()};
            const gePoint2 back = view.PixelToWorld(view.WorldToPixelPoint(world));
            // World to pixel rounds to a whole pixel, so x may be off by half a pixel's width, and
            // y is allowed a whole one. The relative term covers double rounding, which grows with
            // the coordinate: at 2e7 it allows 0.02 units.
            EXPECT_LE(std::fabs(back.x - world.x), 0.5 / c.scale + 1e-9 * std::fabs(world.x));
            EXPECT_LE(std::fabs(back.y - world.y), 1.0 / c.scale + 1e-9 * std::fabs(world.y));
        }
    }
}

TEST_F(ViewTest, VisibleBoxRunsFromTheOriginOverTheClientSize)
{
    view.SetViewState({2.0, 3.0}, 4.0);
    // With 4 pixels per unit the box is 50 x 25 units, so it runs from (2, 3) to (52, 28).
    EXPECT_EQ(view.GetVisibleBox(), geBox2({2.0, 3.0}, {2.0 + kWidth / 4.0, 3.0 + kHeight / 4.0}));
    // The origin is the bottom-left pixel.
    EXPECT_EQ(view.WorldToPixelPoint({2.0, 3.0}), QPoint(0, kHeight - 1));
}

TEST_F(ViewTest, AFarPointMapsWithoutOverflow)
{
    view.SetViewState({0.0, 0.0}, kxCadImageView::kMaxScale);
    // WorldToPixel stays in doubles, so the true position survives even though it is beyond the
    // range of a 32-bit int. Converting it to int unclamped would be undefined.
    const gePoint2 far = view.WorldToPixel({1e5, -1e5});
    EXPECT_GT(far.x, 1e9);
    EXPECT_GT(far.y, 1e9);
    const QPoint clamped = view.WorldToPixelPoint({1e5, -1e5});
    // WorldToPixelPoint has to limit the value before it becomes an int. The point lies to the
    // right and, with its negative y, below the view, so the upper bounds are the ones that
    // matter; 8 pixels past the edge are allowed.
    EXPECT_LE(clamped.x(), kWidth + 8);
    EXPECT_LE(clamped.y(), kHeight + 8);
}

// --- Zoom and pan

TEST_F(ViewTest, ZoomKeepsTheWorldPointUnderTheCursor)
{
    view.SetViewState({-3.0, 5.0}, 10.0);
    const struct {
        int px, py, steps;
    } cases[] = {{0, 0, 1}, {199, 99, 1}, {37, 61, 3}, {150, 20, -1}, {100, 50, -4}, {5, 95, 2}};
    // The zooms build on each other: the view is not reset, so each case starts at the origin and
    // scale the previous one left. That is why the world point is read again before every zoom.
    for (const auto& c : cases) {
        const gePoint2 before = view.PixelToWorld(QPoint(c.px, c.py));
        view.Zoom(c.px, c.py, c.steps);
        const gePoint2 after = view.WorldToPixel(before);
        EXPECT_NEAR(after.x, c.px, 1.0) << c.steps;
        EXPECT_NEAR(after.y, c.py, 1.0) << c.steps;
    }
}

TEST_F(ViewTest, ZoomStepsStopAtTheScaleLimitsAndNoEarlier)
{
    // This is the scale a new view has, since the test sets none before the loop. Each step
    // multiplies by 1.25, and 60 of them would give a factor of about 650,000, enough to run into
    // the upper limit.
    double expected = 10.0;
    for (int step = 0; step < 60; ++step) {
        view.Zoom(100, 50, 1);
        // The model clamps in the same way as the view should, so a view that stopped one step
        // early, instead of landing on the limit itself, would fail at that step.
        expected = std::min(expected * 1.25, kxCadImageView::kMaxScale);
        ASSERT_DOUBLE_EQ(view.GetScale(), expected) << step;
    }
    EXPECT_EQ(view.GetScale(), kxCadImageView::kMaxScale);
    // One step down gives 0.00002 / 1.25 = 0.000016, still above the minimum. Three more would
    // give about 0.0000082, so the view must stop at kMinScale, and a further step must leave it
    // there.
    view.SetViewState({0.0, 0.0}, 0.00002);
    view.Zoom(100, 50, -1);
    EXPECT_DOUBLE_EQ(view.GetScale(), 0.000016);
    view.Zoom(100, 50, -3);
    EXPECT_EQ(view.GetScale(), kxCadImageView::kMinScale);
    view.Zoom(100, 50, -1);
    EXPECT_EQ(view.GetScale(), kxCadImageView::kMinScale);
}

TEST_F(ViewTest, ZoomToBoxShowsTheBoxCentredWithItsBorder)
{
    // Wider than the client's shape: the width decides.
    view.ZoomToBox(geBox2({10.0, 0.0}, {110.0, 20.0}), 0.05);
    // The border of 0.05 makes the 100 x 20 box 105 x 21. The width allows 200 / 105 = 1.9 pixels
    // per unit and the height 100 / 21 = 4.8; the smaller scale wins, so that the whole box fits.
    EXPECT_DOUBLE_EQ(view.GetScale(), kWidth / 105.0);
    EXPECT_NEAR(view.GetVisibleBox().Centre().x, 60.0, 1e-9);
    EXPECT_NEAR(view.GetVisibleBox().Centre().y, 10.0, 1e-9);
    // A box of zero width uses its height for both.
    view.ZoomToBox(geBox2({5.0, 0.0}, {5.0, 20.0}), 0.05);
    // The box counts as 20 x 20, or 21 x 21 with its border. The width would allow 200 / 21, so
    // the height now decides with 100 / 21.
    EXPECT_DOUBLE_EQ(view.GetScale(), kHeight / 21.0);
    EXPECT_NEAR(view.GetVisibleBox().Height(), 21.0, 1e-9);
    EXPECT_NEAR(view.GetVisibleBox().Centre().x, 5.0, 1e-9);
    // A point or an empty box changes nothing.
    const gePoint2 origin = view.GetOrigin();
    // No scale can be derived from a box with neither width nor height, so the call has to return
    // before it divides.
    view.ZoomToBox(geBox2({1.0, 1.0}, {1.0, 1.0}), 0.05);
    view.ZoomToBox(geBox2(), 0.05);
    EXPECT_EQ(view.GetOrigin(), origin);
}

TEST_F(ViewTest, PanByMovesTheGrabbedPointAndRefusesLessThanAPixel)
{
    view.SetViewState({0.0, 0.0}, 10.0);
    // At 10 pixels per unit, 0.05 units is half a pixel. Accepting it would move the origin
    // without a matching whole-pixel scroll of the image.
    EXPECT_FALSE(view.PanBy({1.0, 1.0}, {1.05, 1.05}));
    // A default-constructed point must count as no point. Taken as the real (0, 0) it would be a
    // pan of 10 pixels each way and would be accepted.
    EXPECT_FALSE(view.PanBy({1.0, 1.0}, gePoint2()));
    EXPECT_EQ(view.GetOrigin(), gePoint2(0.0, 0.0));

    // A pan scrolls the image that is already there, so the view is painted before the first one
    // that is accepted.
    view.PaintAll();
    const QPoint pixel = view.WorldToPixelPoint({6.0, 3.0});
    const gePoint2 grabbed = view.PixelToWorld(pixel);
    // Both world points are taken before the pan, because PanBy changes the mapping. The pixel is
    // (60, 69), the target (63, 67), and afterwards the grabbed point must map to exactly the
    // target pixel.
    const gePoint2 target = view.PixelToWorld(pixel + QPoint(3, -2));
    EXPECT_TRUE(view.PanBy(grabbed, target));
    EXPECT_EQ(view.WorldToPixelPoint(grabbed), pixel + QPoint(3, -2));
}

TEST_F(ViewTest, ASmallPanGivesTheFreshlyPaintedImage)
{
    setBed(100.0, 50.0, kxRgb(50, 60, 70), true);
    view.SetViewState({-2.0, -2.0}, 1.5);
    view.PaintAll();
    // The pan goes 10 pixels right and 5 up, which uncovers a strip on the left and one at the
    // bottom.
    const gePoint2 from = view.PixelToWorld(QPoint(50, 50));
    const gePoint2 to = view.PixelToWorld(QPoint(60, 45));
    ASSERT_TRUE(view.PanBy(from, to));
    // The deep copy keeps the scrolled image as it is while the next PaintAll repaints the view's
    // own.
    const QImage panned = view.GetImage().copy();
    // Painting everything afresh gives the same image: the strips were right.
    view.PaintAll();
    EXPECT_EQ(panned, view.GetImage());
}

// Pans every way, small and large: the image scrolled in place with only the
// uncovered strips painted is the image painted afresh, objects and all.
TEST_F(ViewTest, PansEveryWayGiveTheFreshlyPaintedImage)
{
    // At scale 1.5 the bed takes 150 x 75 of the 200 x 100 pixels, so its outline and shadow lie
    // inside the view and have to survive the scroll as well.
    setBed(100.0, 50.0, kxRgb(50, 60, 70), true);
    auto* layer = new kxCadLayer("Red");
    layer->SetColour(kxRgb(255, 0, 0));
    document.layers.AddLayer(layer, -1);
    layer->AddObject(makeRectangleObject(20.0, 10.0, 60.0, 40.0));
    auto* circle = new vdContour(-1, 0.001);
    // Two arcs of 1.0, there and back, close a full circle round (80, 25) with a radius of 10.
    circle->MoveTo2D({90.0, 25.0});
    circle->ArcTo2D({70.0, 25.0}, 1.0);
    circle->ArcTo2D({90.0, 25.0}, 1.0);
    layer->AddObject(new kxCadContour(circle));
    // The moves cover each axis alone, all four diagonals, the smallest pan of one pixel and a
    // large one. Between them every side of the image is uncovered at least once.
    const QPoint moves[] = {{10, 0}, {-10, 0}, {0, 7}, {0, -7}, {9, 6}, {-9, 6}, {9, -6}, {-9, -6}, {1, 1}, {40, -20}};
    for (const QPoint& move : moves) {
        SCOPED_TRACE(testing::Message() << move.x() << ", " << move.y());
        // Every move starts from the same state, so a failure belongs to the move named in the
        // trace and not to those before it.
        view.SetViewState({-2.0, -2.0}, 1.5);
        view.PaintAll();
        const gePoint2 from = view.PixelToWorld(QPoint(100, 50));
        ASSERT_TRUE(view.PanBy(from, view.PixelToWorld(QPoint(100, 50) + move)));
        const QImage panned = view.GetImage().copy();
        view.PaintAll();
        ASSERT_EQ(panned, view.GetImage());
    }
}

namespace {

// A view that draws every object, wherever it lies.
class UnculledView : public kxCadImageView {
public:
    using kxCadImageView::kxCadImageView;
    // An empty box lifts the limit on what is painted, so every object is drawn. This differs from
    // ZoomToBox and InvalidateWorldBox, where an empty box means there is nothing to do.
    geBox2 GetPaintBox() const override { return {}; }
};

}  // namespace

// Contours wholly outside what a paint covers are left out by their boxes:
// the image is the one of a view that draws them all, after a paint and
// after pans, with contours inside, across the edges, just outside them (a
// pen's width away) and far off, lines, arcs and circles alike.
TEST_F(ViewTest, ContoursLeftOutOfAPaintChangeNoPixel)
{
    setBed(100.0, 50.0, kxRgb(50, 60, 70), true);
    // The second view shares the document and has no window, so the two differ only in their paint
    // box and any differing pixel comes from leaving objects out.
    UnculledView everything(&document, nullptr);
    everything.SetViewSize(kWidth, kHeight);
    auto* layer = new kxCadLayer("Parts");
    document.layers.AddLayer(layer, -1);
    for (int i = 0; i < 40; ++i) {
        // x runs from -30 to 137.7 and y from -20 to 26.4. At scale 1.5 the view shows x -2 to
        // 131.3 and at scale 13 only -2 to 13.4, so the same objects fall inside, across and
        // outside the edges by turns.
        const double x = -30.0 + 4.3 * i;
        const double y = -20.0 + 2.9 * (i % 17);
        layer->AddObject(makeRectangleObject(x, y, 3.0 + i % 5, 2.0 + i % 3));
        layer->AddObject(makeLineObject({x, y}, {x + 40.0 - i, y + 25.0 - i % 11}));
        auto* circle = new vdContour(-1, 0.001);
        circle->MoveTo2D({x + 1.0 + 0.1 * i, y});
        circle->ArcTo2D({x - 1.0 - 0.1 * i, y}, 1.0);
        circle->ArcTo2D({x + 1.0 + 0.1 * i, y}, 1.0);
        layer->AddObject(new kxCadContour(circle));
        auto* arc = new vdContour(-1, 0.001);
        arc->MoveTo2D({x, y + 3.0});
        arc->ArcTo2D({x + 5.0, y + 4.0}, -0.6);
        layer->AddObject(new kxCadContour(arc));
    }
    const QPoint moves[] = {{7, 4}, {-5, 3}, {12, -9}, {-3, -6}, {0, 11}, {-15, 0}, {60, 30}};
    // The larger the scale, the more contours are left out, and the further the edges cut into the
    // ones that remain.
    for (const double scale : {1.5, 4.0, 13.0}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        view.SetViewState({-2.0, -2.0}, scale);
        everything.SetViewState({-2.0, -2.0}, scale);
        view.PaintAll();
        everything.PaintAll();
        ASSERT_EQ(view.GetImage(), everything.GetImage());
        for (const QPoint& move : moves) {
            SCOPED_TRACE(testing::Message() << "move " << move.x() << ", " << move.y());
            const QPoint grab(100, 50);
            // The pans add up within one scale, so errors in the uncovered strips would pile up
            // too. The same move goes to both views, each with world points from its own mapping,
            // to keep their states equal.
            ASSERT_TRUE(view.PanBy(view.PixelToWorld(grab), view.PixelToWorld(grab + move)));
            ASSERT_TRUE(everything.PanBy(everything.PixelToWorld(grab), everything.PixelToWorld(grab + move)));
            ASSERT_EQ(view.GetImage(), everything.GetImage());
        }
    }
}

// A repaint reuses the pixels each contour kept for the view state. After
// each change of the view (a pan by a fraction of a pixel, a zoom, a new
// size) and of a contour, the image is the one of the same drawing made
// afresh, whose contours have kept nothing.
TEST_F(ViewTest, RepaintsAfterEachChangeGiveTheImageOfAFreshDrawing)
{
    setBed(100.0, 50.0, kxRgb(50, 60, 70), true);
    // The state that both views are brought to. It is kept across the changes, so each change acts
    // on the result of all those before it.
    struct State {
        gePoint2 origin{-2.0, -2.0};
        double scale = 2.5;
        QSize size{kWidth, kHeight};
        gePoint2 moved{0.0, 0.0};
    };
    // The drawing, with the first rectangle moved by the offset: rectangles,
    // lines across the edges and circles, some smaller than a pixel.
    const auto addDrawing = [](kxCadLayerManager& layers, const gePoint2& moved) {
        auto* layer = new kxCadLayer("Parts");
        layers.AddLayer(layer, -1);
        kxCadContour* first = nullptr;
        for (int i = 0; i < 12; ++i) {
            // The circles' radii grow from 0.05 to 2.25 units. At scale 2.5 the first is a quarter
            // of a pixel across and the last about 11 pixels, so both the contours that shrink to
            // a dot and those with a visible curve are covered.
            const double x = -10.0 + 8.3 * i;
            const double y = -5.0 + 4.9 * (i % 7);
            kxCadContour* rectangle = makeRectangleObject(x, y, 3.0 + i % 4, 2.0 + i % 3);
            if (i == 0) {
                // Only the first rectangle carries the offset. The fresh drawing gets the whole
                // offset at once, while the long-lived one reaches the same place by steps.
                rectangle->Transform(geMatrix3::Translation(moved));
                first = rectangle;
            }
            layer->AddObject(rectangle);
            layer->AddObject(makeLineObject({x, y}, {x + 30.0 - i, y + 20.0 - i % 5}));
            auto* circle = new vdContour(-1, 0.001);
            circle->MoveTo2D({x + 0.05 + 0.2 * i, y});
            circle->ArcTo2D({x - 0.05 - 0.2 * i, y}, 1.0);
            circle->ArcTo2D({x + 0.05 + 0.2 * i, y}, 1.0);
            layer->AddObject(new kxCadContour(circle));
        }
        return first;
    };
    kxCadContour* moving = addDrawing(document.layers, {});
    State state;
    const auto show = [](kxCadImageView& shown, const State& wanted) {
        shown.SetViewSize(wanted.size.width(), wanted.size.height());
        shown.SetViewState(wanted.origin, wanted.scale);
        shown.PaintAll();
    };
    // The lambdas below capture nothing, so they convert to plain function pointers; a change that
    // needs a captured value would not fit this type.
    struct Change {
        const char* name;
        void (*apply)(State&);
    };
    // The offsets are divided by the scale to turn pixels into world units: a third of a pixel at
    // scale 2.5 is 0.133 units. Such a pan moves contours to other pixels without a whole-pixel
    // shift, so kept pixels may not simply be shifted. The zoom goes from 2.5 to 4.25 and later
    // back to 2.5.
    const Change changes[] = {
        {"repaint", [](State&) {}},
        {"pan by a third of a pixel", [](State& s) { s.origin.x += 1.0 / 3.0 / s.scale; }},
        {"pan up by a fifth of a pixel", [](State& s) { s.origin.y += 0.2 / s.scale; }},
        {"zoom in", [](State& s) { s.scale *= 1.7; }},
        {"taller", [](State& s) { s.size.rheight() += 3; }},
        {"narrower", [](State& s) { s.size.rwidth() -= 60; }},
        {"rectangle moved", [](State& s) { s.moved.x += 0.7; }},
        {"zoom out", [](State& s) { s.scale /= 1.7; }},
    };
    // This first paint gives the contours something to keep. Without it the plain repaint below
    // would start from nothing and prove nothing about reuse.
    show(view, state);
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        const gePoint2 movedBefore = state.moved;
        change.apply(state);
        // The contour is transformed only when its offset changed, and only by the difference, as
        // it already carries the earlier part. A transform on every round could make the contour
        // drop its kept pixels and hide a stale reuse after the other changes.
        if (state.moved != movedBefore) {
            moving->Transform(geMatrix3::Translation(state.moved - movedBefore));
        }
        show(view, state);
        // A new document for every change, so that its contours have never been painted and cannot
        // have kept anything.
        TestDocument fresh;
        addDrawing(fresh.layers, state.moved);
        kxCadImageView freshView(&fresh, nullptr);
        fresh.firstView = &freshView;
        show(freshView, state);
        ASSERT_EQ(view.GetImage(), freshView.GetImage());
    }
}

// --- Scroll bars

TEST_F(ViewTest, ScrollBarsStayUntouchedWithoutMaterial)
{
    // A bed alone is not enough: the scroll range is derived from the material, and without one
    // neither an update nor a scroll message may touch the bars.
    setBed(100.0, 50.0, kxRgb(200, 200, 200), true);
    view.Zoom(10, 10, 2);
    view.UpdateScrollBars();
    view.OnScroll(true, kxScrollPageDown, 0);
    EXPECT_TRUE(window.horizontalBars.empty());
    EXPECT_TRUE(window.verticalBars.empty());
}

TEST_F(ViewTest, ScrollBarsShowThePageAndTheInvertedVerticalPosition)
{
    setMaterial(100.0, 100.0);
    // The range is the material grown by its size on each side: -100..200.
    view.SetViewState({0.0, 0.0}, 2.0);  // shows x 0..100, y 0..50
    view.UpdateScrollBars();
    ASSERT_FALSE(window.horizontalBars.empty());
    const auto horizontal = window.horizontalBars.back();
    // The bar has 1000 units for the range of 300. The view shows 100 of them, which gives 333 cut
    // down to a whole number.
    EXPECT_EQ(horizontal.page, 333);
    // The view's centre, 50, is halfway along -100..200 and so at 500. The position is the start
    // of the page, hence less half the page: 500 - 166 = 334.
    EXPECT_EQ(horizontal.position, static_cast<int>(0.5 * 1000 - 333 / 2));
    const auto low = window.verticalBars.back();
    // The view is 50 units high, so its page is 50 / 300 of 1000, cut down to 166.
    EXPECT_EQ(low.page, 166);
    view.SetViewState({0.0, 100.0}, 2.0);
    view.UpdateScrollBars();
    // Higher up the world is higher up the bar.
    EXPECT_LT(window.verticalBars.back().position, low.position);
}

TEST_F(ViewTest, ScrollStepsAreLimitedToTheRange)
{
    // A line step is a twentieth of the visible interval (0.5 of 10) and a page step half of it
    // (5). Near an end only the rest is returned: from 88 the interval ends at 98, so a page down
    // gives 2. From 95 it already reaches past the end and the step is 0, not a jump back. An
    // unknown code also gives 0.
    const struct {
        int code;
        double low, expected;
    } cases[] = {
        {kxScrollLineDown, 0.0, 0.5},    {kxScrollLineUp, 0.0, -0.5},  {kxScrollPageDown, 0.0, 5.0},
        {kxScrollPageUp, 0.0, -5.0},     {kxScrollPageDown, 88.0, 2.0}, {kxScrollLineDown, 89.75, 0.25},
        {kxScrollPageUp, -97.0, -3.0},   {kxScrollLineUp, -100.0, 0.0}, {kxScrollPageDown, 95.0, 0.0},
        {kxScrollThumbTrack, 0.0, 0.0},  {99, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        // Range -100..100, a visible interval of 10; the thumb case puts the
        // page's centre (525 of 1000) on the view's centre, 5.
        const int position = c.code == kxScrollThumbTrack ? 525 - 25 : 0;
        // The page of 50 is the visible 10 out of 200, in thousandths. The thumb's centre at 525
        // stands for -100 + 0.525 * 200 = 5, where the view's centre already is, so no step
        // results.
        EXPECT_NEAR(kxCadImageView::ScrollStep(c.code, position, 50, c.low, 10.0, -100.0, 100.0), c.expected, 1e-9)
            << c.code << " at " << c.low;
    }
}

TEST_F(ViewTest, PagingRightNearTheEndStopsExactlyAtTheEnd)
{
    setMaterial(100.0, 100.0);
    view.SetViewState({0.0, 0.0}, 2.0);
    // The view is 100 units wide and a page moves it 50, so it reaches the end after two steps;
    // the other 18 must add nothing. Vertically a page is 25 units and the end comes after four.
    for (int i = 0; i < 20; ++i) {
        view.OnScroll(true, kxScrollPageDown, 0);
    }
    EXPECT_DOUBLE_EQ(view.GetVisibleBox().maxX, 200.0);
    for (int i = 0; i < 20; ++i) {
        view.OnScroll(false, kxScrollPageDown, 0);
    }
    // Down on the screen is towards smaller y.
    EXPECT_DOUBLE_EQ(view.GetVisibleBox().minY, -100.0);
}

// --- Size, commands

TEST_F(ViewTest, AcceptedSizesKeepTheMaterialFittedUntilTheUserZooms)
{
    setMaterial(400.0, 100.0);
    // A separate view is used because the fixture's own has already been given a size; this one
    // starts at width 0, which shows whether a size was refused.
    kxCadImageView fresh(&document, &window);
    window.restoredSize = QSize(1000, 800);
    fresh.OnSize(1200, 300);  // wider than the main window: refused
    EXPECT_EQ(fresh.GetWidth(), 0);
    // While the window is hidden even a size that would fit is refused.
    window.visible = false;
    fresh.OnSize(300, 200);
    EXPECT_EQ(fresh.GetWidth(), 0);
    window.visible = true;
    fresh.OnSize(300, 200);
    EXPECT_EQ(fresh.GetWidth(), 300);
    // With its border the material is 420 x 105. The width allows 300 / 420 = 0.71 and the height
    // 200 / 105 = 1.9, so the width decides, as it still does at 600 pixels.
    EXPECT_DOUBLE_EQ(fresh.GetScale(), 300 / 420.0);
    // Until the user zooms, a new size (a panel opening beside the view)
    // fits the material again.
    fresh.OnSize(600, 200);
    EXPECT_DOUBLE_EQ(fresh.GetScale(), 600 / 420.0);
    // The user's own zoom ends the automatic fitting: the size that follows must leave the scale
    // as it is.
    fresh.Zoom(0, 0, 1);
    const double zoomed = fresh.GetScale();
    fresh.OnSize(320, 200);
    EXPECT_EQ(fresh.GetScale(), zoomed);
}

TEST_F(ViewTest, ZoomCommandsShowTheMaterialOrTheBed)
{
    setMaterial(100.0, 50.0);
    setBed(1000.0, 500.0, kxRgb(200, 200, 200), true);
    EXPECT_TRUE(view.OnCommand(kxCmdZoomWorkpiece));
    // With the border the material is 105 x 52.5, the same shape as the client, so width and
    // height give the same scale. The bed is ten times as large and gives a tenth of it.
    EXPECT_DOUBLE_EQ(view.GetScale(), kWidth / 105.0);
    EXPECT_TRUE(view.OnCommand(kxCmdZoomMachineBed));
    EXPECT_DOUBLE_EQ(view.GetScale(), kWidth / 1050.0);
    view.SetViewState({0.0, 0.0}, 1.0);
    EXPECT_TRUE(view.OnCommand(kxCmdZoomExtents));
    EXPECT_DOUBLE_EQ(view.GetScale(), kWidth / 105.0);
    // Without a machine there is no bed to show. The command still counts as handled, and the
    // scale is the one for the material.
    app.machine.reset();
    EXPECT_TRUE(view.OnCommand(kxCmdZoomMachineBed));
    EXPECT_DOUBLE_EQ(view.GetScale(), kWidth / 105.0);
    // A command the view does not know must return false, so that the caller can tell it was not
    // handled.
    EXPECT_FALSE(view.OnCommand(kxCmdFilePrint));
}

TEST_F(ViewTest, ToolCommandsSwitchBetweenSelectAndNodeEditing)
{
    addSelectTool();
    auto nodeTool = std::make_unique<RecordingTool>("kxHandleEditTool", &document);
    RecordingTool* node = nodeTool.get();
    document.tools.AddTool(std::move(nodeTool));

    view.OnCommand(kxCmdToggleNodeEditing);
    EXPECT_EQ(document.GetCurrentTool(), node);
    view.OnCommand(kxCmdToggleNodeEditing);
    // The name is given in lower case here and in mixed case below; tool names have to match
    // regardless of case.
    EXPECT_TRUE(document.IsToolActive("kxselecttool"));
    view.OnCommand(kxCmdNodeEditTool);
    EXPECT_EQ(document.GetCurrentTool(), node);
    view.OnCommand(kxCmdSelectTool);
    EXPECT_TRUE(document.IsToolActive("kxSelectTool"));
    EXPECT_EQ(document.clearSelectionCalls, 0);
    // The first select command only switched tools and left the selection alone. Given again while
    // the select tool is already active, the same command clears the selection.
    view.OnCommand(kxCmdSelectTool);
    EXPECT_EQ(document.clearSelectionCalls, 1);
}

// --- Input routing

TEST_F(ViewTest, MouseEventsReachTheActiveToolWithPixelAndWorldPoint)
{
    SelectToolDouble* tool = addSelectTool();
    view.SetViewState({1.0, 2.0}, 10.0);
    view.OnLButtonDown(kxMouseLeftButton | kxMouseShift, QPoint(20, 30));
    view.OnMouseMove(kxMouseLeftButton, QPoint(21, 31));
    view.OnLButtonUp(0, QPoint(22, 32));
    view.OnRButtonDown(kxMouseRightButton, QPoint(1, 2));
    view.OnRButtonUp(0, QPoint(1, 2));
    view.OnLButtonDblClk(kxMouseLeftButton, QPoint(5, 6));
    // The whole list is compared, so a missing, doubled or reordered event fails, and so would a
    // paint set off by the input.
    EXPECT_EQ(tool->operations(), (std::vector<std::string>{"OnLButtonDown", "OnMouseMove", "OnLButtonUp",
                                                             "OnRButtonDown", "OnRButtonUp", "OnLButtonDblClk"}));
    const auto& press = tool->calls[0];
    EXPECT_EQ(press.flags, kxMouseLeftButton | kxMouseShift);
    EXPECT_EQ(QPoint(press.px, press.py), QPoint(20, 30));
    // Row 30 is 99 - 30 = 69 rows above the bottom one, or 6.9 units at scale 10, which gives (3,
    // 8.9). The 31 is the row plus one, because the origin lies on row kHeight - 1.
    EXPECT_EQ(press.world, gePoint2(1.0 + 2.0, 2.0 + (kHeight - 31) / 10.0));
}

TEST_F(ViewTest, AKeyWithTheCursorOutsideGivesAnUnsetWorldPoint)
{
    SelectToolDouble* tool = addSelectTool();
    view.OnKeyDown(kxKeyLeft, 1, 0, QPoint(10, 10));
    // The cursor is one pixel off on either side: -1 is left of the first column, and kWidth is
    // already right of the last, 199. The key still reaches the tool; only its world point is
    // unset.
    view.OnKeyDown(kxKeyUp, 1, 0, QPoint(-1, 10));
    view.OnKeyDown(kxKeyDown, 1, 0, QPoint(kWidth, 10));
    ASSERT_EQ(tool->calls.size(), 3u);
    EXPECT_EQ(tool->calls[0].world, view.PixelToWorld(QPoint(10, 10)));
    EXPECT_EQ(tool->calls[1].world, gePoint2(geUnset, geUnset));
    EXPECT_EQ(tool->calls[1].key, kxKeyUp);
    EXPECT_EQ(tool->calls[2].world, gePoint2(geUnset, geUnset));
}

TEST_F(ViewTest, MiddleButtonPansWithoutToolEventsAndKeepsTheGrabbedPoint)
{
    SelectToolDouble* tool = addSelectTool();
    view.PaintAll();
    const QPoint grab(50, 40);
    const gePoint2 grabbed = view.PixelToWorld(grab);
    view.OnMButtonDown(kxMouseMiddleButton, grab);
    EXPECT_TRUE(view.IsPanning());
    EXPECT_TRUE(window.captured);
    // Two moves in a row check that the pan follows the point first grabbed. Measuring from a
    // stale position would let errors add up, and the final check is for the exact pixel.
    view.OnMouseMove(kxMouseMiddleButton, QPoint(70, 45));
    view.OnMouseMove(kxMouseMiddleButton, QPoint(90, 55));
    // A left press in the middle of a pan must be swallowed, or the tool would begin a drag while
    // the view moves beneath it.
    view.OnLButtonDown(kxMouseLeftButton | kxMouseMiddleButton, QPoint(90, 55));
    view.OnMButtonUp(0, QPoint(90, 55));
    EXPECT_FALSE(view.IsPanning());
    EXPECT_FALSE(window.captured);
    // Only the paints reached the tool (its overlay), no mouse event.
    for (const std::string& operation : tool->operations()) {
        // rfind with position 0 matches only at the start of the string, so this is a prefix test
        // that accepts every kind of draw call.
        EXPECT_EQ(operation.rfind("OnDraw", 0), 0u) << operation;
    }
    EXPECT_EQ(view.WorldToPixelPoint(grabbed), QPoint(90, 55));
}

TEST_F(ViewTest, MiddleButtonDoesNotPanWhileTheMouseIsCaptured)
{
    addSelectTool();
    // Stands for a drag already in progress. Starting a pan would take the capture away from
    // whoever holds it.
    window.captured = true;
    view.OnMButtonDown(kxMouseMiddleButton, QPoint(5, 5));
    EXPECT_FALSE(view.IsPanning());
}

TEST_F(ViewTest, WheelZoomsOnlyWithNoButtonHeld)
{
    addSelectTool();
    // A wheel notch is 120. With a button held, a zoom would change the mapping in the middle of a
    // drag, so both are ignored. Shift is a key and not a button, so it does not prevent the zoom.
    view.OnMouseWheel(kxMouseLeftButton, 120, QPoint(10, 10));
    view.OnMouseWheel(kxMouseMiddleButton, -120, QPoint(10, 10));
    EXPECT_EQ(view.GetScale(), 10.0);
    view.OnMouseWheel(kxMouseShift, 120, QPoint(10, 10));
    EXPECT_DOUBLE_EQ(view.GetScale(), 12.5);
    view.OnMouseWheel(0, -120, QPoint(10, 10));
    EXPECT_DOUBLE_EQ(view.GetScale(), 10.0);
}

TEST_F(ViewTest, RulerPressesStartGuideDragsOnTheSelectTool)
{
    SelectToolDouble* tool = addSelectTool();
    // A negative y is on the ruler above the view and starts a horizontal guide; a negative x is
    // on the one at the left and starts a vertical guide. The release in the third call must not
    // start another.
    view.OnRulerHit(QPoint(40, -5), true);
    view.OnRulerHit(QPoint(-5, 30), true);
    view.OnRulerHit(QPoint(40, -5), false);
    ASSERT_EQ(tool->guideDrags.size(), 2u);
    EXPECT_FALSE(tool->guideDrags[0].vertical);
    EXPECT_EQ(tool->guideDrags[0].pixel, QPoint(40, -5));
    // The pixel lies outside the client area, yet the world point has to be the plain unclamped
    // mapping, so that the guide starts under the cursor.
    EXPECT_EQ(tool->guideDrags[0].world, view.PixelToWorld(QPoint(40, -5)));
    EXPECT_TRUE(tool->guideDrags[1].vertical);
    // Not in the select tool's normal mode, or another tool: no drag.
    document.selectHandleMode = 1;
    view.OnRulerHit(QPoint(40, -5), true);
    // The mode is put back first, so that the next refusal can only come from the other tool being
    // active.
    document.selectHandleMode = 0;
    document.tools.AddTool(std::make_unique<RecordingTool>("kxZoomTool", &document));
    document.tools.SetActiveTool("kxZoomTool", &view);
    view.OnRulerHit(QPoint(40, -5), true);
    EXPECT_EQ(tool->guideDrags.size(), 2u);
}

TEST_F(ViewTest, ACornerClickTogglesTheGuides)
{
    addSelectTool();
    // Without guides nothing toggles.
    view.OnRulerHit(QPoint(-3, -3), true);
    view.OnRulerHit(QPoint(-3, -3), false);
    EXPECT_TRUE(document.guidesVisible);
    // The toggle needs at least one guide; up to here the same press and release had no effect.
    document.guideCount = 2;
    view.OnRulerHit(QPoint(-3, -3), true);
    view.OnRulerHit(QPoint(-3, -3), false);
    EXPECT_FALSE(document.guidesVisible);
    view.OnRulerHit(QPoint(-3, -3), true);
    view.OnRulerHit(QPoint(-3, -3), false);
    EXPECT_TRUE(document.guidesVisible);
    // A release without a press there, or a press elsewhere between, does not.
    view.OnRulerHit(QPoint(-3, -3), false);
    view.OnRulerHit(QPoint(-3, -3), true);
    // A release on the upper ruler ends the press begun in the corner, so the corner release after
    // it finds no press to complete.
    view.OnRulerHit(QPoint(30, -3), false);
    view.OnRulerHit(QPoint(-3, -3), false);
    EXPECT_TRUE(document.guidesVisible);
}

// --- Painting

TEST_F(ViewTest, WithoutMaterialTheBedIsFilledAndTheOutsideIsLightGrey)
{
    setBed(100.0, 50.0, kxRgb(30, 90, 150), true);
    view.SetViewState({-50.0, -25.0}, 1.0);  // the bed spans pixels 50..150, rows 24..74
    view.PaintAll();
    // The samples keep clear of column 50 and row 74, where the bed's outline and the world axes
    // run.
    EXPECT_EQ(pixelAt(view, 100, 40), QColor(30, 90, 150));
    EXPECT_EQ(pixelAt(view, 60, 30), QColor(30, 90, 150));
    EXPECT_EQ(pixelAt(view, 20, 40), QColor(220, 220, 220));
    EXPECT_EQ(pixelAt(view, 180, 40), QColor(220, 220, 220));
    EXPECT_EQ(pixelAt(view, 100, 5), QColor(220, 220, 220));
    EXPECT_EQ(pixelAt(view, 100, 90), QColor(220, 220, 220));
    // Black outline, grey shadow right of and below it.
    EXPECT_EQ(pixelAt(view, 150, 40), QColor(0, 0, 0));
    EXPECT_EQ(pixelAt(view, 151, 40), QColor(128, 128, 128));
}

TEST_F(ViewTest, WithTheBedFlagOffTheMaterialTakesTheBedsPlace)
{
    setBed(100.0, 50.0, kxRgb(30, 90, 150), false);
    setMaterial(60.0, 30.0);
    view.SetViewState({-50.0, -25.0}, 1.0);
    view.PaintAll();
    // The material covers columns 50 to 110 and rows 44 to 74, so (80, 60) is on it, while (130,
    // 40) is beside it but still within the bed's columns 50 to 150 and rows 24 to 74.
    EXPECT_EQ(pixelAt(view, 80, 60), QColor(255, 255, 255));  // inside the material
    EXPECT_EQ(pixelAt(view, 130, 40), QColor(220, 220, 220));  // inside the bed, outside the material
    EXPECT_EQ(pixelAt(view, 20, 40), QColor(220, 220, 220));
}

TEST_F(ViewTest, MaterialOnTheBedIsWhiteWithTheBedAroundIt)
{
    setBed(100.0, 50.0, kxRgb(30, 90, 150), true);
    setMaterial(60.0, 30.0);
    view.SetViewState({-50.0, -25.0}, 1.0);
    view.PaintAll();
    EXPECT_EQ(pixelAt(view, 80, 60), QColor(255, 255, 255));
    EXPECT_EQ(pixelAt(view, 130, 40), QColor(30, 90, 150));
    EXPECT_EQ(pixelAt(view, 20, 40), QColor(220, 220, 220));
}

TEST_F(ViewTest, AViewScrolledOffTheBedIsAllGrey)
{
    setBed(100.0, 50.0, kxRgb(30, 90, 150), true);
    setMaterial(60.0, 30.0);
    // Far from both axes as well as from the bed, so that no line can cross the view.
    view.SetViewState({5000.0, 5000.0}, 1.0);
    view.PaintAll();
    const QImage& image = view.GetImage();
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // ASSERT stops at the first wrong pixel; with EXPECT a wrong background would report
            // up to 20,000 failures.
            ASSERT_EQ(image.pixelColor(x, y), QColor(220, 220, 220)) << x << "," << y;
        }
    }
}

TEST_F(ViewTest, AZoomedInViewInsideTheMaterialIsAllWhite)
{
    setBed(100.0, 50.0, kxRgb(30, 90, 150), true);
    setMaterial(60.0, 30.0);
    view.SetViewState({10.0, 10.0}, 20.0);  // shows 10..20 x 10..15, no axis
    view.PaintAll();
    const QImage& image = view.GetImage();
    for (int y = 0; y < kHeight; y += 3) {
        for (int x = 0; x < kWidth; x += 3) {
            ASSERT_EQ(image.pixelColor(x, y), QColor(255, 255, 255)) << x << "," << y;
        }
    }
}

TEST_F(ViewTest, AxesCrossAtTheWorldOrigin)
{
    view.SetViewState({-100.0, -50.0}, 1.0);
    view.PaintAll();
    const QPoint zero = view.WorldToPixelPoint({0.0, 0.0});
    // The world origin is at column 100, row 49. Each axis is probed far from the crossing, and a
    // point off both shows the plain background.
    EXPECT_EQ(pixelAt(view, 10, zero.y()), QColor(200, 200, 200));
    EXPECT_EQ(pixelAt(view, zero.x(), 10), QColor(200, 200, 200));
    EXPECT_EQ(pixelAt(view, 10, 10), QColor(220, 220, 220));
}

TEST_F(ViewTest, ObjectsCarryTheirLayerColourAndSelectedOnesTheSelectionPen)
{
    view.SetViewState({0.0, 0.0}, 1.0);
    auto* layer = new kxCadLayer("Red");
    layer->SetColour(kxRgb(255, 0, 0));
    document.layers.AddLayer(layer, -1);
    kxCadContour* rectangle = makeRectangleObject(20.0, 20.0, 40.0, 40.0);
    layer->AddObject(rectangle);
    auto* circle = new vdContour(-1, 0.001);
    circle->MoveTo2D({150.0, 50.0});
    circle->ArcTo2D({110.0, 50.0}, 1.0);
    circle->ArcTo2D({150.0, 50.0}, 1.0);
    layer->AddObject(new kxCadContour(circle));
    view.PaintAll();
    // The rectangle's left side and the circle's leftmost point.
    EXPECT_EQ(pixelAt(view, 20, view.WorldToPixelPoint({20.0, 40.0}).y()), QColor(255, 0, 0));
    const QPoint circleLeft = view.WorldToPixelPoint({110.0, 50.0});
    bool circleDrawn = false;
    // One pixel of play on either side, because the circle's leftmost point may be drawn in the
    // next column once the arc has been turned into pixels.
    for (int dx = -1; dx <= 1; ++dx) {
        circleDrawn = circleDrawn || pixelAt(view, circleLeft.x() + dx, circleLeft.y()) == QColor(255, 0, 0);
    }
    EXPECT_TRUE(circleDrawn);

    document.selection.AddObject(rectangle);
    view.PaintAll();
    int magenta = 0;
    // Rows grow downwards, so the loop starts at the larger world y: from row 40 to row 78. The
    // corners at 20 and 60 are left out, since the horizontal sides pass there.
    for (int y = view.WorldToPixelPoint({20.0, 59.0}).y(); y <= view.WorldToPixelPoint({20.0, 21.0}).y(); ++y) {
        magenta += pixelAt(view, 20, y) == QColor(255, 0, 255) ? 1 : 0;
    }
    // The selection pen is dotted, so only some of the 39 rows can be magenta. The test asks for
    // enough of them to rule out a stray pixel, not for a full line.
    EXPECT_GT(magenta, 5);
}

TEST_F(ViewTest, TheDocumentPaintsGridGuidesToolAndObjectsInOrder)
{
    SelectToolDouble* tool = addSelectTool();
    // The tool writes into the document's own list, so that both kinds of entries end up in one
    // sequence and their order can be compared.
    tool->drawOrder = &document.drawOrder;
    view.PaintAll();
    EXPECT_EQ(document.drawOrder, (std::vector<std::string>{"grid", "guides", "tool before", "tool after"}));
}

TEST_F(ViewTest, AnXorRectangleDrawnTwiceLeavesTheImageByteIdentical)
{
    setBed(100.0, 50.0, kxRgb(30, 90, 150), true);
    setMaterial(60.0, 30.0);
    view.SetViewState({-50.0, -25.0}, 1.0);
    view.PaintAll();
    const QImage before = view.GetImage().copy();
    // The cases cover corners given in reverse order, a rectangle reaching past both sides of the
    // view, and one whose corners coincide.
    const struct {
        QPoint a, b;
        bool dotted;
    } cases[] = {{{10, 10}, {120, 80}, true}, {{150, 90}, {30, 5}, false}, {{-20, 50}, {250, 60}, true},
                 {{40, 40}, {40, 40}, false}};
    for (const auto& c : cases) {
        view.DrawXorRect(c.a, c.b, c.dotted, kxRgb(120, 120, 20));
        // A rectangle without extent may draw nothing, so a change is not required of it; drawing
        // it twice must still leave the image as it was.
        if (c.a != c.b) {
            EXPECT_NE(view.GetImage(), before);
        }
        view.DrawXorRect(c.a, c.b, c.dotted, kxRgb(120, 120, 20));
        EXPECT_EQ(view.GetImage(), before);
    }
    // Outside a paint the changed area is shown at once.
    EXPECT_FALSE(window.shown.empty());
    // The pen selected before stays selected.
    view.SetPen(kxRgb(1, 1, 1), true);
    // The rectangle brings its own colour and line style. The caller's pen has to be back
    // afterwards, both in colour and in being dotted.
    view.DrawXorRect({1, 1}, {5, 5}, false, kxRgb(9, 9, 9));
    EXPECT_EQ(view.GetPenColour(), kxRgb(1, 1, 1));
    EXPECT_TRUE(view.IsPenDotted());
}

TEST_F(ViewTest, XorMarkersAndPolylinesUndoThemselves)
{
    view.PaintAll();
    const QImage before = view.GetImage().copy();
    const std::vector<gePoint2> points{{1.0, 1.0}, {15.0, 8.0}, {3.0, 9.0}, {1.0, 1.0}};
    view.SetPen(kxRgb(0, 0, 255), true);
    view.DrawPointArray(points, 4, true);
    view.DrawMarker({5.0, 5.0}, 3, kxRgb(255, 0, 0), true, kxRgb(0, 255, 0));
    EXPECT_NE(view.GetImage(), before);
    view.DrawMarker({5.0, 5.0}, 3, kxRgb(255, 0, 0), true, kxRgb(0, 255, 0));
    // The pen is set again so that the second pass does not depend on what DrawMarker leaves
    // selected. XOR cancels only where the same pixels get the same colour twice; the order of the
    // figures does not matter.
    view.SetPen(kxRgb(0, 0, 255), true);
    view.DrawPointArray(points, 4, true);
    EXPECT_EQ(view.GetImage(), before);
}

// A polyline flattened finer than the pixels repeats pixels; the view leaves
// such points out before Qt strokes the line. The image must be the one Qt
// paints from every point's pixel, repeats and all: XOR figures (closed ones
// joined through their last segment) and dotted pens alike.
TEST_F(ViewTest, PolylinesThatRepeatPixelsPaintAsQtPaintsEveryPoint)
{
    // At one pixel per unit the fractions in the points below are fractions of a pixel, so {40.2,
    // 12.3} and {40.3, 12.4} fall on the same one. In XOR a pixel drawn once too often disappears,
    // which is why the closed figures are compared with repeats at both their start and their end.
    view.SetViewState({0.0, 0.0}, 1.0);
    const struct {
        const char* name;
        std::vector<gePoint2> points;
        bool xorMode;
        bool dotted;
    } cases[] = {
        {"closed, its end repeated",
         {{10.1, 10.1}, {40.2, 12.3}, {40.3, 12.4}, {25.0, 40.0}, {10.2, 10.3}, {10.3, 10.2}},
         true,
         false},
        {"closed, its end repeated twice",
         {{10.1, 10.1}, {40.2, 12.3}, {25.0, 40.0}, {10.2, 10.3}, {10.3, 10.2}, {10.4, 10.4}},
         true,
         false},
        // Qt draws both ends of a segment run against the axes: the start
        // here is drawn by the first segment and by the closing one, unless
        // the join through the last segment tells it apart.
        {"closed leftwards onto its start, the end repeated",
         {{10.1, 49.1}, {40.1, 54.1}, {40.1, 79.1}, {50.1, 47.1}, {10.2, 49.2}, {10.3, 49.3}},
         true,
         false},
        {"closed leftwards onto its start",
         {{10.1, 49.1}, {40.1, 54.1}, {40.1, 79.1}, {50.1, 47.1}, {10.2, 49.2}},
         true,
         false},
        {"closed, its start repeated",
         {{10.1, 10.1}, {10.2, 10.2}, {40.2, 12.3}, {25.0, 40.0}, {10.1, 10.1}},
         true,
         false},
        {"closed without repeats", {{10.1, 10.1}, {40.2, 12.3}, {25.0, 40.0}, {10.1, 10.1}}, true, false},
        {"open, repeats inside",
         {{5.0, 5.0}, {5.2, 5.1}, {6.0, 7.0}, {6.1, 7.2}, {6.2, 7.3}, {30.0, 9.0}, {60.0, 60.0}},
         false,
         false},
        {"open, dotted",
         {{5.0, 50.0}, {5.2, 50.1}, {60.0, 52.0}, {60.1, 52.1}, {90.0, 80.0}, {90.2, 80.1}},
         false,
         true},
        {"dotted in XOR, closed",
         {{50.0, 50.0}, {80.0, 50.0}, {80.2, 50.2}, {80.0, 80.0}, {50.0, 80.0}, {50.0, 50.0}, {50.1, 50.2}},
         true,
         true},
        {"a small circle",
         {{100.0, 50.0}, {100.7, 51.2}, {100.3, 52.1}, {99.6, 52.0}, {99.2, 51.1}, {99.5, 50.2}, {100.0, 50.0}},
         false,
         false},
        {"in one pixel", {{70.1, 30.1}, {70.2, 30.3}, {70.4, 30.2}}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view.PaintAll();
        // The reference begins as the same freshly painted background, and Qt then draws on it
        // directly.
        QImage expected = view.GetImage().copy();
        {
            std::vector<QPoint> pixels;
            for (const gePoint2& point : c.points) {
                pixels.push_back(view.WorldToPixelPoint(point));
            }
            // The painter lives in a block of its own, so it has finished with the image before
            // the comparison.
            QPainter painter(&expected);
            QPen pen(QColor(0, 0, 255));
            // Width 0 with a cosmetic pen gives a line one pixel wide. The flat cap settles
            // whether the end pixels are drawn, so both must agree with the view's pen or the ends
            // would differ.
            pen.setWidth(0);
            pen.setCosmetic(true);
            pen.setCapStyle(Qt::FlatCap);
            pen.setStyle(c.dotted ? Qt::DotLine : Qt::SolidLine);
            painter.setPen(pen);
            painter.setCompositionMode(c.xorMode ? QPainter::RasterOp_SourceXorDestination
                                                 : QPainter::CompositionMode_SourceOver);
            painter.drawPolyline(pixels.data(), static_cast<int>(pixels.size()));
        }
        view.SetPen(kxRgb(0, 0, 255), c.dotted);
        view.DrawPolyline(c.points, c.xorMode);
        EXPECT_EQ(view.GetImage(), expected);
    }
}

TEST_F(ViewTest, InvalidatingAnOffScreenBoxInvalidatesNothing)
{
    view.SetViewState({0.0, 0.0}, 1.0);
    view.PaintAll();
    // The checks below rely on a paint having cleared the invalid rectangle, because later calls
    // add to it.
    ASSERT_TRUE(view.GetInvalidRect().isEmpty());
    view.InvalidateWorldBox(geBox2({500.0, 0.0}, {600.0, 50.0}), 2);
    view.InvalidateWorldBox(geBox2({0.0, -1e9}, {1e9, -1e8}), 2);
    view.InvalidateWorldBox(geBox2(), 2);
    EXPECT_TRUE(view.GetInvalidRect().isEmpty());
    view.InvalidateWorldBox(geBox2({10.0, 10.0}, {20.0, 30.0}), 2);
    // The pixel rectangle's top-left corner comes from the smallest x and the largest y, as rows
    // run downwards. The corners are (10, 69) and (20, 89); with the margin of 2 that gives
    // columns 8 to 22 and rows 67 to 91, both ends included.
    const QPoint a = view.WorldToPixelPoint({10.0, 30.0});
    const QPoint b = view.WorldToPixelPoint({20.0, 10.0});
    EXPECT_EQ(view.GetInvalidRect(), QRect(a - QPoint(2, 2), b + QPoint(2, 2)));
    // A huge box is clipped to the client area.
    view.InvalidateWorldBox(geBox2({-1e12, -1e12}, {1e12, 1e12}), 2);
    // World values of 1e12 must be clipped to the client area before they become a QRect of ints.
    EXPECT_EQ(view.GetInvalidRect(), QRect(0, 0, kWidth, kHeight));
}

TEST_F(ViewTest, ATipBoxOfThreeLinesMeasuresItsLinesAndRestores)
{
    view.PaintAll();
    const QImage before = view.GetImage().copy();
    QRect rect;
    QImage background;
    ASSERT_TRUE(view.DrawTipText("W\nWW\nWWW", 30, 20, &rect, &background, false, kxRgb(0, 0, 0)));
    const QFontMetrics metrics(view.GetTipFont());
    // The box starts 2 pixels up and left of the given point and is 4 larger than the text each
    // way. Its width comes from the longest line alone, its height from all three.
    EXPECT_EQ(rect, QRect(28, 18, metrics.horizontalAdvance("WWW") + 4, 3 * metrics.height() + 4));
    EXPECT_NE(view.GetImage(), before);
    view.RestoreBackground(background, rect);
    EXPECT_EQ(view.GetImage(), before);
    // Text with nothing to show draws no box and returns false, also when it consists of line
    // breaks only. No background needs to be asked for.
    EXPECT_FALSE(view.DrawTipText("", 1, 1, &rect, nullptr, true, 0));
    EXPECT_FALSE(view.DrawTipText("\n\n", 1, 1, &rect, nullptr, true, 0));
}

TEST_F(ViewTest, AtTheLargestScaleALineToAFarPointIsDrawnOnTheTrueLine)
{
    view.SetViewState({0.0, 0.0}, kxCadImageView::kMaxScale);  // shows 2 x 1 micrometres
    view.PaintAll();
    const QImage before = view.GetImage().copy();
    // The start is at column 50, and the line rises by 0.3 rows per column. It climbs about 45
    // rows by column 199 and so leaves through the right edge, not the top.
    const gePoint2 start{0.0005, 0.0005};
    const gePoint2 far{100000.0, 30000.0};  // 100 m away in millimetres
    view.SetPen(kxRgb(255, 0, 0), false);
    // The far end is far beyond what int pixels can hold. Clamping its x and y separately would
    // change the slope, so the line has to be cut where it leaves the view.
    view.DrawPolyline({start, far}, false);
    const gePoint2 p0 = view.WorldToPixel(start);
    // The line's slope in pixels (rows grow downwards).
    const double slope = -(far.y - start.y) / (far.x - start.x);
    int drawn = 0;
    int rightmost = 0;
    const QImage& image = view.GetImage();
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // Comparing with the image before finds every pixel the line touched, so a stray one
            // far from the true line is caught as well.
            if (image.pixel(x, y) != before.pixel(x, y)) {
                ++drawn;
                rightmost = std::max(rightmost, x);
                const double trueY = p0.y + (x - p0.x) * slope;
                EXPECT_NEAR(y, trueY, 1.5) << x;
            }
        }
    }
    // From column 50 to 199 there are 150 columns with about one pixel each; the lower limit
    // leaves room for small differences at the ends.
    EXPECT_GT(drawn, 140);
    EXPECT_EQ(rightmost, kWidth - 1);
}

TEST_F(ViewTest, ActivateViewTitlesTheWindowAndUndoStatesReachTheDocument)
{
    view.ActivateView();
    EXPECT_EQ(window.activatedTitle, "Test design");
    view.SetViewCursor(325);
    EXPECT_EQ(window.cursor, 325);
    // A null state is refused and must not reach the document, which holds only the real one
    // afterwards.
    EXPECT_FALSE(view.AddUndoState(nullptr));
    EXPECT_TRUE(view.AddUndoState(std::make_unique<umUndoRedoState>(IDS_UNDO_IMPORT_FILE)));
    EXPECT_EQ(document.undoStates.size(), 1u);
    // The pen is first moved away from its defaults, so that the reset has something to undo;
    // afterwards the selection is magenta and dotted again.
    view.SetSelectionPen(kxCadView::kLayerColourSelection, false);
    view.ResetSelectionPen();
    EXPECT_EQ(view.GetSelectionColour(), kxRgb(255, 0, 255));
    EXPECT_TRUE(view.IsSelectionDotted());
}

}  // namespace

namespace {

TEST(ViewStrings, ZoomCommandsHaveTheirPrompts)
{
    // The text has two parts divided by a line break. Comparing with a std::string makes the test
    // compare characters and not addresses.
    EXPECT_EQ(FindCommandRecord(ID_ZOOM_TO_DRAWING)->tip, std::string("Zoom to drawing limits\nZoom to Fit"));
    EXPECT_EQ(FindCommandRecord(ID_ZOOM_WORKPIECE)->tip,
              std::string("Zoom to limits of workpiece\nZoom to limits of workpiece"));
    EXPECT_EQ(FindCommandRecord(ID_ZOOM_MACHINE_BED)->tip,
              std::string("Zoom to limits of machine bed\nZoom to limits of machine bed"));
}

}  // namespace
