/*
 * Checks the contours made by the rectangle, ellipse and circle builders: span kinds and order,
 * direction, bounds, area, perimeter and tolerance, and that unusable input gives null. Small
 * helpers read the spans out of a built object and measure them; the tests compare these figures
 * with values worked out from the sizes passed in. Rectangles run from a table of cases that
 * covers both signs of the radius and its limit at half the shorter side. Coordinates are held to
 * tight limits, while areas get a slack that grows with the perimeter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "cad/shape_builders.h"
#include "core/arc_span.h"
#include "core/bezier_span.h"
#include "platform/app_services.h"
#include "platform/services.h"

namespace {

// The bulge of an arc is the tangent of a quarter of its angle: for 90 degrees tan(22.5) =
// 0.41421, which equals the square root of 2 less 1.
const double kQuarterBulge = std::sqrt(2.0) - 1.0;

std::vector<vdSpan*> spansOf(const kxCadContour& object)
{
    const vdContour* contour = object.GetContour();
    if (contour == nullptr) {
        return {};
    }
    // Copies the pointers, not the spans, so the result must not be used once the object is gone.
    // An object without a contour gives an empty list, which expectChained reports as a failure.
    return {contour->GetSpans().begin(), contour->GetSpans().end()};
}

double perimeter(const kxCadContour& object)
{
    double length = 0.0;
    for (const vdSpan* span : spansOf(object)) {
        length += span->GetLength(1e-7);
    }
    return length;
}

// Areas come from the path flattened at the contour's tolerance: each chord
// may cut inside the curve by up to that tolerance.
double flatteningSlack(const kxCadContour& object)
{
    // For the circle of diameter 8 this gives about 25.13 * 0.001 = 0.025 on an area of 50.27.
    return perimeter(object) * object.GetContour()->GetTolerance();
}

gePoint2 at(const gePoint3& point) { return {point.x, point.y}; }

// Consecutive spans meet and the last one returns to the start.
void expectChained(const kxCadContour& object)
{
    const std::vector<vdSpan*> spans = spansOf(object);
    // A failed ASSERT leaves only this helper; the calling test carries on after it.
    ASSERT_FALSE(spans.empty());
    for (size_t i = 0; i < spans.size(); ++i) {
        // The modulo pairs the last span with the first, so closing the contour is checked by the
        // same loop.
        const vdSpan* next = spans[(i + 1) % spans.size()];
        EXPECT_NEAR(spans[i]->end.x, next->start.x, 1e-12) << "span " << i;
        EXPECT_NEAR(spans[i]->end.y, next->start.y, 1e-12) << "span " << i;
    }
}

gePoint2 cubicAt(const vdBezierSpan& span, double t)
{
    const double s = 1.0 - t;
    const gePoint2 p0 = at(span.start);
    const gePoint2 p3 = at(span.end);
    // The Bernstein form of a cubic. At t = 0.5 the weights are 1/8, 3/8, 3/8 and 1/8; at 0 and 1
    // only the end points count.
    return p0 * (s * s * s) + span.control1 * (3 * s * s * t) + span.control2 * (3 * s * t * t) + p3 * (t * t * t);
}

// One row of the table: the size of the box, its lower left corner and the corner radius. A
// positive radius rounds the corners outward, a negative one cuts them inward.
struct RectangleCase {
    const char* name;
    double width, height, x, y, radius;
    // What the builder must make of the radius.
    bool rounded;
    double bulge;  // of every corner arc when rounded
};

class RectangleBuilder : public testing::TestWithParam<RectangleCase> {};

TEST_P(RectangleBuilder, FillsTheBoxAnticlockwiseWithTheExpectedCorners)
{
    const RectangleCase& c = GetParam();
    auto rectangle = CreateCadRectangle(c.width, c.height, {c.x, c.y}, c.radius);
    ASSERT_NE(rectangle, nullptr);
    vdContour* contour = rectangle->GetContour();
    ASSERT_NE(contour, nullptr);
    EXPECT_TRUE(contour->IsClosed());
    EXPECT_TRUE(contour->IsAnticlockwise());
    expectChained(*rectangle);
    // The metric tolerance; the inch test at the end expects another value.
    EXPECT_DOUBLE_EQ(contour->GetTolerance(), 0.001);

    // Rounding must not shrink the box: the straight sides still touch all four edges, or the arcs
    // do where a side has shrunk to nothing.
    const geBox2& bounds = rectangle->GetBounds();
    EXPECT_NEAR(bounds.minX, c.x, 1e-9);
    EXPECT_NEAR(bounds.minY, c.y, 1e-9);
    EXPECT_NEAR(bounds.maxX, c.x + c.width, 1e-9);
    EXPECT_NEAR(bounds.maxY, c.y + c.height, 1e-9);

    const std::vector<vdSpan*> spans = spansOf(*rectangle);
    // A radius of zero and one above half a side end up here alike: the builder drops an oversized
    // radius altogether and does not clamp it.
    if (!c.rounded) {
        ASSERT_EQ(spans.size(), 4u);
        const gePoint2 corners[4] = {
            {c.x, c.y}, {c.x + c.width, c.y}, {c.x + c.width, c.y + c.height}, {c.x, c.y + c.height}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_TRUE(spans[i]->IsLineKind());
            // Compared exactly, so the builder must arrive at the plain sums such as x + width
            // with no rounding on the way.
            EXPECT_EQ(at(spans[i]->start).x, corners[i].x) << "corner " << i;
            EXPECT_EQ(at(spans[i]->start).y, corners[i].y) << "corner " << i;
        }
        EXPECT_NEAR(contour->GetAbsoluteArea(), c.width * c.height, 1e-9);
        EXPECT_NEAR(perimeter(*rectangle), 2 * (c.width + c.height), 1e-9);
        return;
    }

    // The sign only selects the direction of the arcs; lengths and positions use the magnitude.
    const double u = std::fabs(c.radius);
    ASSERT_EQ(spans.size(), 8u);
    // The contour starts on the left side, one radius above the lower left corner, and its first
    // arc leads down to the bottom side.
    EXPECT_NEAR(spans[0]->start.x, c.x, 1e-12);
    EXPECT_NEAR(spans[0]->start.y, c.y + u, 1e-12);
    for (int i = 0; i < 8; ++i) {
        // Arcs sit at even places and sides at odd ones, beginning with the arc of the lower left
        // corner.
        if (i % 2 == 0) {
            const auto* arc = dynamic_cast<const vdArcSpan*>(spans[i]);
            ASSERT_NE(arc, nullptr) << "span " << i;
            EXPECT_NEAR(arc->bulge, c.bulge, 1e-12);
            // A quarter arc joins two points that lie one radius from the corner along each side,
            // so its chord is u times the square root of 2, whichever way it bends. For u = 5 that
            // is 7.071.
            EXPECT_NEAR(arc->GetChordLength(), u * std::sqrt(2.0), 1e-9);
        } else {
            EXPECT_TRUE(spans[i]->IsLineKind()) << "span " << i;
        }
    }
    // The bottom side follows the first corner.
    EXPECT_NEAR(spans[1]->start.y, c.y, 1e-12);
    EXPECT_NEAR(spans[1]->end.y, c.y, 1e-12);
    // Outward corners cut a square less its quarter circle off each corner;
    // inward ones cut a quarter circle about the corner point.
    const double cut = c.radius > 0 ? (4.0 - std::numbers::pi) * u * u : std::numbers::pi * u * u;
    EXPECT_NEAR(contour->GetAbsoluteArea(), c.width * c.height - cut, flatteningSlack(*rectangle));
    // Every corner takes two radii off the straight sides, 8u in all, and the four quarter arcs
    // give back one full circle. For 100 by 50 with u = 5: 300 - 40 + 31.416 = 291.416.
    EXPECT_NEAR(perimeter(*rectangle), 2 * (c.width + c.height) - 8 * u + 2 * std::numbers::pi * u, 1e-6);
}

// The rows straddle the limit: radius 25 on a height of 50 is still rounded, 25.01 is not, and
// 15.5 is too much for a width of 30. The limit applies to the magnitude, so -16 fails there as
// well. The name field becomes part of the test name and must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, RectangleBuilder,
    testing::Values(RectangleCase{"Square", 100, 50, 10, 10, 0, false, 0},
                    RectangleCase{"Outward", 100, 50, -3, 7, 5, true, kQuarterBulge},
                    RectangleCase{"Inward", 100, 50, -3, 7, -5, true, -kQuarterBulge},
                    RectangleCase{"HalfTheHeight", 100, 50, 0, 0, 25, true, kQuarterBulge},
                    RectangleCase{"HalfOfBothSides", 40, 40, 1, 1, -20, true, -kQuarterBulge},
                    RectangleCase{"AboveHalfTheWidth", 30, 80, 0, 0, 15.5, false, 0},
                    RectangleCase{"AboveHalfTheHeightOnly", 100, 50, 0, 0, 25.01, false, 0},
                    RectangleCase{"InwardAboveHalfTheWidth", 30, 80, 0, 0, -16, false, 0}),
    [](const testing::TestParamInfo<RectangleCase>& info) { return info.param.name; });

TEST(ShapeBuilders, HalfASideLeavesZeroLengthSidesBetweenTheArcs)
{
    auto rectangle = CreateCadRectangle(100, 50, {0, 0}, 25);
    ASSERT_NE(rectangle, nullptr);
    const std::vector<vdSpan*> spans = spansOf(*rectangle);
    // Sides without length are kept rather than dropped, so the pattern of arcs at even and sides
    // at odd places still holds.
    ASSERT_EQ(spans.size(), 8u);
    // The vertical sides (right, then left) have no length; the horizontal ones keep 50.
    EXPECT_NEAR(spans[3]->GetChordLength(), 0.0, 1e-12);
    EXPECT_NEAR(spans[7]->GetChordLength(), 0.0, 1e-12);
    EXPECT_NEAR(spans[1]->GetChordLength(), 50.0, 1e-12);
    EXPECT_NEAR(spans[5]->GetChordLength(), 50.0, 1e-12);
}

TEST(ShapeBuilders, EllipseStartsAtTheBottomWithTheQuarterHandles)
{
    // This corner puts the centre at the origin with half axes 10 and 5, so the expected values
    // below can be read off directly.
    auto ellipse = CreateCadEllipse(20, 10, {-10, -5});
    ASSERT_NE(ellipse, nullptr);
    const std::vector<vdSpan*> spans = spansOf(*ellipse);
    ASSERT_EQ(spans.size(), 4u);
    EXPECT_EQ(ellipse->GetContour()->GetId(), -1);
    const auto* first = dynamic_cast<const vdBezierSpan*>(spans[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_NEAR(first->start.x, 0.0, 1e-12);
    EXPECT_NEAR(first->start.y, -5.0, 1e-12);
    // Handles are 0.5522847498308 of the half axis: 10 gives 5.5228 along x from the bottom point,
    // and 5 gives 2.7614 below the right-hand point.
    EXPECT_NEAR(first->control1.x, 5.522847498308, 1e-12);
    EXPECT_NEAR(first->control1.y, -5.0, 1e-12);
    EXPECT_NEAR(first->control2.x, 10.0, 1e-12);
    EXPECT_NEAR(first->control2.y, -2.761423749154, 1e-12);
    EXPECT_NEAR(first->end.x, 10.0, 1e-12);
    EXPECT_NEAR(first->end.y, 0.0, 1e-12);
    EXPECT_TRUE(ellipse->GetContour()->IsClosed());
    EXPECT_TRUE(ellipse->GetContour()->IsAnticlockwise());
}

TEST(ShapeBuilders, EllipsePointsLieOnTheEllipseInsideItsBox)
{
    struct Box {
        double width, height, x, y;
    };
    // A box about the origin, a tall one away from it, and a tiny one far out where little
    // precision is left for its size.
    for (const Box box : {Box{20, 10, -10, -5}, Box{3, 70, 12.5, -40}, Box{0.01, 0.01, 1000, 1000}}) {
        auto ellipse = CreateCadEllipse(box.width, box.height, {box.x, box.y});
        ASSERT_NE(ellipse, nullptr);
        expectChained(*ellipse);
        const double a = box.width / 2;
        const double b = box.height / 2;
        const gePoint2 centre(box.x + a, box.y + b);
        for (const vdSpan* span : spansOf(*ellipse)) {
            const auto* bezier = dynamic_cast<const vdBezierSpan*>(span);
            ASSERT_NE(bezier, nullptr);
            // The step of 1/8 is exact in binary, so the loop does reach t = 1 and takes nine
            // samples per span.
            for (double t = 0.0; t <= 1.0; t += 0.125) {
                const gePoint2 p = cubicAt(*bezier, t);
                // Dividing by the half axes turns the ellipse into a unit circle, so one limit on
                // the distance serves every size.
                const double dx = (p.x - centre.x) / a;
                const double dy = (p.y - centre.y) / b;
                // The quarter-circle cubic strays by under 0.03% of the radius.
                EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 1.0, 3e-4) << "t " << t;
            }
        }
        const geBox2& bounds = ellipse->GetBounds();
        EXPECT_NEAR(bounds.minX, box.x, 1e-9);
        EXPECT_NEAR(bounds.maxY, box.y + box.height, 1e-9);
        EXPECT_NEAR(ellipse->GetContour()->GetAbsoluteArea(), std::numbers::pi * a * b, flatteningSlack(*ellipse));
    }
}

TEST(ShapeBuilders, CircleIsFourQuarterArcsThroughItsRadius)
{
    auto circle = CreateCadCircle(8, {3, -2});
    ASSERT_NE(circle, nullptr);
    const std::vector<vdSpan*> spans = spansOf(*circle);
    ASSERT_EQ(spans.size(), 4u);
    for (const vdSpan* span : spans) {
        const auto* arc = dynamic_cast<const vdArcSpan*>(span);
        ASSERT_NE(arc, nullptr);
        EXPECT_NEAR(arc->bulge, kQuarterBulge, 1e-12);
        // The circle takes its diameter and its centre, unlike the other builders, which take the
        // lower left corner: 8 and (3, -2) give radius 4 about (3, -2).
        EXPECT_NEAR(std::hypot(arc->start.x - 3, arc->start.y + 2), 4.0, 1e-12);
    }
    expectChained(*circle);
    EXPECT_TRUE(circle->GetContour()->IsAnticlockwise());
    EXPECT_NEAR(circle->GetContour()->GetAbsoluteArea(), std::numbers::pi * 16, flatteningSlack(*circle));
    EXPECT_NEAR(perimeter(*circle), std::numbers::pi * 8, 1e-6);
    EXPECT_DOUBLE_EQ(circle->GetContour()->GetTolerance(), 0.001);
}

TEST(ShapeBuilders, UnusableSizesAndCornersGiveNothing)
{
    // A default point has no coordinates set, and the builders must refuse it as a position.
    const gePoint2 unset;
    const double nan = std::nan("");
    const double inf = INFINITY;
    // NaN is listed on its own because it fails every comparison: a plain test for size <= 0 would
    // let it through.
    for (const double size : {0.0, -1.0, nan, inf}) {
        EXPECT_EQ(CreateCadRectangle(size, 10, {0, 0}, 0), nullptr) << size;
        EXPECT_EQ(CreateCadRectangle(10, size, {0, 0}, 2), nullptr) << size;
        EXPECT_EQ(CreateCadEllipse(size, 10, {0, 0}), nullptr) << size;
        EXPECT_EQ(CreateCadEllipse(10, size, {0, 0}), nullptr) << size;
        EXPECT_EQ(CreateCadCircle(size, {0, 0}), nullptr) << size;
    }
    // One bad coordinate is enough to refuse the corner, whichever of the two it is.
    for (const gePoint2 corner : {unset, gePoint2(0, geUnset), gePoint2(geUnset, 0), gePoint2(nan, 0)}) {
        EXPECT_EQ(CreateCadRectangle(10, 10, corner, 0), nullptr);
        EXPECT_EQ(CreateCadEllipse(10, 10, corner), nullptr);
        EXPECT_EQ(CreateCadCircle(10, corner), nullptr);
    }
}

TEST(ShapeBuilders, ShapesTakeTheInchToleranceInAnInchJob)
{
    BasicApplicationServices inchServices;
    inchServices.setMetric(false);
    // Has to be in place before the builders run, as they pick the tolerance while building. The
    // services object is declared first so that it outlives its installation.
    ScopedService<ApplicationServices> installed(&inchServices);
    const std::unique_ptr<kxCadContour> shapes[] = {CreateCadRectangle(2, 1, {0, 0}, 0.25),
                                                    CreateCadEllipse(2, 1, {0, 0}), CreateCadCircle(1, {0, 0})};
    for (const auto& shape : shapes) {
        ASSERT_NE(shape, nullptr);
        // Close to the metric value converted to inches, 0.001 / 25.4 = 0.0000394.
        EXPECT_DOUBLE_EQ(shape->GetContour()->GetTolerance(), 0.00004);
    }
}

}  // namespace
