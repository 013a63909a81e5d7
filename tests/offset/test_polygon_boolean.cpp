/*
 * Checks vrPolygonBoolean on small outlines whose results can be worked out by hand: areas,
 * contour counts, bounds, vertices, null returns and a thrown error. Most tests build two groups,
 * pass them through one wrapper that takes ownership of the result, and compare the sum of the
 * signed contour areas with the expected figure. To see how a single group is filled, several
 * tests intersect it with a rectangle large enough to contain it, which leaves just that group's
 * own region. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>

#include "offset/polygon_boolean.h"
#include "offset/raster_test_support.h"

using namespace raster_test;
using contour_shapes::polyline;
using contour_shapes::rectangle;

namespace {


// The area a result bounds: outer outlines run anticlockwise and holes
// clockwise, so the signed areas add up to it.
double boundedArea(const vdContourGroup& group)
{
    double area = 0.0;
    for (vdContour* contour : group.GetContours()) {
        // A 10 by 10 outline with a 6 by 6 hole gives 100 + (-36) = 64.
        area += contour->GetSignedArea();
    }
    return area;
}

double areaOf(const vdContourGroup* group)
{
    // An operation that leaves nothing returns null, so null counts as area 0 and the area sums
    // can use it directly.
    return group == nullptr ? 0.0 : boundedArea(*group);
}

// The returned pointer is owned from here on, and null stays null. The default tolerance is the
// value that the squares test expects to find on each result contour, so the two must change
// together.
std::unique_ptr<vdContourGroup> run(const vdContourGroup& a, const vdContourGroup& b, int operation,
                                    double tolerance = 0.001)
{
    return std::unique_ptr<vdContourGroup>(vrPolygonBoolean(&a, &b, operation, tolerance));
}

// The name becomes the suffix of the generated test, so it must be unique and made of characters
// GoogleTest accepts there.
struct BooleanCase {
    std::string name;
    int operation;
    double expectedArea;
    int expectedContours;
    geBox2 expectedBounds;
};

class OverlappingSquares : public testing::TestWithParam<BooleanCase> {};

TEST_P(OverlappingSquares, GiveTheExpectedArea)
{
    const BooleanCase& param = GetParam();
    std::unique_ptr<vdContourGroup> a = groupOf(rectangle(0, 0, 10, 10));
    std::unique_ptr<vdContourGroup> b = groupOf(rectangle(5, 5, 15, 15));
    std::unique_ptr<vdContourGroup> result = run(*a, *b, param.operation);
    // Stops here on null, since everything below dereferences the result.
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->OwnsContours());
    EXPECT_NEAR(boundedArea(*result), param.expectedArea, 1e-9);
    EXPECT_EQ(result->GetCount(), param.expectedContours);
    // The box has to start out empty: if it already held the origin, the intersection's lower
    // corner would come out as (0, 0) instead of (5, 5).
    geBox2 bounds;
    result->ExtendBounds(bounds);
    EXPECT_EQ(bounds, param.expectedBounds);
    for (vdContour* contour : result->GetContours()) {
        EXPECT_TRUE(contour->IsClosed());
        EXPECT_EQ(contour->GetId(), -1);
        EXPECT_EQ(contour->GetTolerance(), 0.001);
        for (const vdSpan* span : contour->GetSpans()) {
            EXPECT_EQ(span->type, vdSpanLine);
            EXPECT_EQ(span->start.z, 0.0);
            EXPECT_EQ(span->end.z, 0.0);
        }
    }
}

// Each square has area 100 and they share a 5 by 5 corner of area 25. The union is 100 + 100 - 25
// = 175, the difference 100 - 25 = 75, and the exclusive or 175 - 25 = 150.
const BooleanCase kSquareCases[] = {
    {"Union", vrBooleanUnion, 175.0, 1, geBox2({0, 0}, {15, 15})},
    {"Difference", vrBooleanDifference, 75.0, 1, geBox2({0, 0}, {10, 10})},
    {"Intersection", vrBooleanIntersection, 25.0, 1, geBox2({5, 5}, {10, 10})},
    {"ExclusiveOr", vrBooleanExclusiveOr, 150.0, 2, geBox2({0, 0}, {15, 15})},
};

INSTANTIATE_TEST_SUITE_P(Operations, OverlappingSquares, testing::ValuesIn(kSquareCases),
                         [](const testing::TestParamInfo<BooleanCase>& info) { return info.param.name; });

// Area identities over curved input with holes: they hold whatever the
// shapes, up to the flattening, which is the same in every operation.
TEST(PolygonBoolean, AreasObeyTheSetIdentities)
{
    std::unique_ptr<vdContourGroup> a = groupOf(circle({0, 0}, 20), circle({3, 2}, 6));
    std::unique_ptr<vdContourGroup> b = groupOf(rectangle(-5, -30, 30, 8), rectangle(10, -10, 20, 0));
    // The temporary result lives until the end of the full statement, so the raw pointer is still
    // valid while its area is summed.
    const double both = areaOf(run(*a, *b, vrBooleanIntersection).get());
    const double either = areaOf(run(*a, *b, vrBooleanUnion).get());
    const double aOnly = areaOf(run(*a, *b, vrBooleanDifference).get());
    // The operands are swapped here, because a difference depends on their order.
    const double bOnly = areaOf(run(*b, *a, vrBooleanDifference).get());
    const double one = areaOf(run(*a, *b, vrBooleanExclusiveOr).get());
    ASSERT_GT(both, 0.0);
    // The three pieces do not overlap and together cover the union, so their areas must add up to
    // it.
    EXPECT_NEAR(either, aOnly + bOnly + both, 1e-6);
    EXPECT_NEAR(one, aOnly + bOnly, 1e-6);
    // The hole of a counts by parity: a alone is the disc minus the small disc.
    std::unique_ptr<vdContourGroup> huge = groupOf(rectangle(-100, -100, 100, 100));
    const double aArea = areaOf(run(*a, *huge, vrBooleanIntersection).get());
    // The exact area is about 1143.5. The margin of about 2.5 leaves room for arcs replaced by
    // chords, while the identities compare results with each other and can be held to 1e-6.
    EXPECT_NEAR(aArea, std::numbers::pi * (400 - 36), std::numbers::pi * 400 * 0.002);
    // Cutting a along b's border splits it into the part outside b and the part inside, with
    // nothing lost.
    EXPECT_NEAR(aOnly + both, aArea, 1e-6);
}

TEST(PolygonBoolean, ParityMakesNestedContoursHolesWhateverTheirTurn)
{
    std::unique_ptr<vdContourGroup> big = groupOf(rectangle(-100, -100, 100, 100));
    // One of the two passes has the hole turning the same way as the outline. A fill that went by
    // direction could give 100 there, whereas parity gives 100 - 36 = 64 both times.
    for (bool reverseHole : {false, true}) {
        auto hole = rectangle(2, 2, 8, 8);
        if (reverseHole) {
            hole->Reverse();
        }
        std::unique_ptr<vdContourGroup> frame = groupOf(rectangle(0, 0, 10, 10), std::move(hole));
        EXPECT_NEAR(areaOf(run(*frame, *big, vrBooleanIntersection).get()), 64.0, 1e-9) << reverseHole;
    }
}

TEST(PolygonBoolean, OpenContoursAreSkipped)
{
    // If the open polyline were closed, it would be a triangle of area 5000 covering half of the
    // square. By parity the total would be 5000 + 100 - 2 * 50 = 5000 instead of 100.
    std::unique_ptr<vdContourGroup> a =
        groupOf(rectangle(0, 0, 10, 10), polyline({{-50, -50}, {50, 50}, {50, -50}}, false));
    std::unique_ptr<vdContourGroup> b = groupOf(rectangle(-100, -100, 100, 100));
    EXPECT_NEAR(areaOf(run(*a, *b, vrBooleanIntersection).get()), 100.0, 1e-9);
}

TEST(PolygonBoolean, VerticesAreRoundedNoFurtherThanTheClipperGrid)
{
    std::unique_ptr<vdContourGroup> a = groupOf(polyline({{0.1234567891, 0.3}, {7.7, 0.3}, {3.3, 9.87654321}}, true));
    // The clip rectangle lies well outside the triangle, so it adds no vertices of its own to the
    // result.
    std::unique_ptr<vdContourGroup> b = groupOf(rectangle(-100, -100, 100, 100));
    std::unique_ptr<vdContourGroup> result = run(*a, *b, vrBooleanIntersection);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->GetCount(), 1);
    const std::vector<gePoint2> expected = {{0.1234567891, 0.3}, {7.7, 0.3}, {3.3, 9.87654321}};
    for (const vdSpan* span : result->GetFirstContour()->GetSpans()) {
        // Starts above any real distance, so the first corner compared always replaces it. Corners
        // are matched by nearness because the result may start at a different vertex or run the
        // other way.
        double nearest = 1e300;
        for (const gePoint2& p : expected) {
            nearest = std::min(nearest, (gePoint2(span->start.x, span->start.y) - p).Length());
        }
        EXPECT_LT(nearest, 1e-6);
    }
}

TEST(PolygonBoolean, RefusesWithNull)
{
    std::unique_ptr<vdContourGroup> square = groupOf(rectangle(0, 0, 10, 10));
    std::unique_ptr<vdContourGroup> far = groupOf(rectangle(50, 50, 60, 60));
    vdContourGroup empty(true);
    EXPECT_EQ(vrPolygonBoolean(nullptr, square.get(), vrBooleanUnion, 0.01), nullptr);
    EXPECT_EQ(vrPolygonBoolean(square.get(), nullptr, vrBooleanUnion, 0.01), nullptr);
    EXPECT_EQ(vrPolygonBoolean(&empty, square.get(), vrBooleanUnion, 0.01), nullptr);
    EXPECT_EQ(vrPolygonBoolean(square.get(), &empty, vrBooleanUnion, 0.01), nullptr);
    // The union of the square with itself would not be empty, so null here comes from the
    // tolerance, which must be above zero.
    EXPECT_EQ(vrPolygonBoolean(square.get(), square.get(), vrBooleanUnion, 0.0), nullptr);
    EXPECT_EQ(vrPolygonBoolean(square.get(), square.get(), vrBooleanUnion, -1.0), nullptr);
    // Operation codes just outside the accepted range are refused as well, with both operands and
    // the tolerance valid.
    EXPECT_EQ(vrPolygonBoolean(square.get(), square.get(), 4, 0.01), nullptr);
    EXPECT_EQ(vrPolygonBoolean(square.get(), square.get(), -1, 0.01), nullptr);
    // Empty results.
    EXPECT_EQ(vrPolygonBoolean(square.get(), far.get(), vrBooleanIntersection, 0.01), nullptr);
    // A square minus itself leaves nothing, which is reported as null and not as an empty group.
    EXPECT_EQ(vrPolygonBoolean(square.get(), square.get(), vrBooleanDifference, 0.01), nullptr);
}

TEST(PolygonBoolean, CoordinatesBeyondTheClipperRangeThrow)
{
    std::unique_ptr<vdContourGroup> near = groupOf(rectangle(0, 0, 10, 10));
    // Doubles near 1e14 are 1/64 apart, so this square keeps its width of 10 and it is the
    // position, not a collapsed shape, that causes the throw.
    std::unique_ptr<vdContourGroup> far = groupOf(rectangle(1e14, 0, 1e14 + 10, 10));
    EXPECT_THROW(vrPolygonBoolean(near.get(), far.get(), vrBooleanUnion, 0.01), vrClipError);
}

}  // namespace
