/*
 * Checks the 2D, 3D and 4D points, the plane geometry built on them, and the meeting of a line
 * with a plane. Most geometry tests run a table of named cases through one function, with the case
 * name printed on failure; where a known answer can be constructed, random samples from a fixed
 * seed are added. Much of the table data sits on purpose at the edge of a tolerance or in a
 * degenerate position, because the functions report those through an unset point, a zero, a status
 * or false.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "core/geometry2d.h"
#include "core/plane.h"
#include "core/point4.h"

namespace {


TEST(Point, UnsetMarker)
{
    // A default-constructed point starts out unset, and one unset coordinate is enough to make the
    // whole point count as unset.
    gePoint2 p2;
    EXPECT_TRUE(p2.IsUnset());
    p2.Set(1, 2);
    EXPECT_FALSE(p2.IsUnset());
    EXPECT_TRUE((gePoint2{1, geUnset}).IsUnset());
    p2.SetUnset();
    EXPECT_EQ(p2.x, DBL_MAX);
    EXPECT_EQ(p2.y, DBL_MAX);

    gePoint3 p3;
    EXPECT_TRUE(p3.IsUnset());
    EXPECT_TRUE((gePoint3{1, 2, geUnset}).IsUnset());
    EXPECT_FALSE((gePoint3{1, 2, 3}).IsUnset());
    // A 2D point becomes the homogeneous (x, y, 1).
    EXPECT_EQ(gePoint3(gePoint2{4, 5}), (gePoint3{4, 5, 1}));

    gePoint4 p4;
    p4 = gePoint3{1, 2, 3};
    EXPECT_EQ(p4, (gePoint4{1, 2, 3, 1}));
}

TEST(Point, VectorArithmetic)
{
    const gePoint2 a{3, 4};
    EXPECT_EQ(a.Length(), 5);
    EXPECT_EQ(a.LengthSquared(), 25);
    // (x, y) turns into (y, -x), a quarter turn that keeps the length.
    EXPECT_EQ(a.Perpendicular(), (gePoint2{4, -3}));
    // The perpendicular turns clockwise: it lies right of the vector.
    EXPECT_LT(geCross(a, a.Perpendicular()), 0);
    gePoint2 unit = a;
    unit.Normalise();
    EXPECT_DOUBLE_EQ(unit.Length(), 1.0);
    EXPECT_EQ(2.0 * a, a * 2.0);
    EXPECT_EQ(Lerp(gePoint2{0, 0}, gePoint2{10, -10}, 0.3), (gePoint2{3, -3}));
    EXPECT_EQ(gePointMidpoint(gePoint2{0, 2}, gePoint2{4, 4}), (gePoint2{2, 3}));
    gePoint2 b = a;
    b /= 4;
    EXPECT_EQ(b, (gePoint2{0.75, 1}));

    const gePoint3 x{1, 0, 0}, y{0, 1, 0};
    EXPECT_EQ(geCross(x, y), (gePoint3{0, 0, 1}));
    EXPECT_EQ(geCross(y, x), (gePoint3{0, 0, -1}));
    EXPECT_EQ(geDot(gePoint3{1, 2, 3}, gePoint3{4, 5, 6}), 32);
    gePoint3 c{1, 2, 3}, d{4, 5, 6};
    geSwap(c, d);
    EXPECT_EQ(c, (gePoint3{4, 5, 6}));
    EXPECT_EQ(d, (gePoint3{1, 2, 3}));
    EXPECT_EQ((gePoint3{2, 4, 6}) / 2, (gePoint3{1, 2, 3}));

    gePoint4 e{2, 4, 6, 8};
    e /= 2;
    e -= gePoint4{1, 1, 1, 1};
    // Traced through: halving gives 1, 2, 3, 4 and the subtraction 0, 1, 2, 3, so the fourth
    // coordinate takes part like the others.
    EXPECT_EQ(e, (gePoint4{0, 1, 2, 3}));
    EXPECT_EQ(e[3], 3);
    EXPECT_EQ(2.0 * e, (gePoint4{0, 2, 4, 6}));
}

TEST(Point, IsWithinIsStrict)
{
    const gePoint2 a{0, 0};
    EXPECT_TRUE(a.IsWithin(gePoint2{0.5, 0}, 1.0));
    EXPECT_FALSE(a.IsWithin(gePoint2{1, 0}, 1.0));
    // With a strict comparison a distance of 0 is not below a tolerance of 0, so a point is not
    // even within 0 of itself.
    EXPECT_FALSE(a.IsWithin(a, 0.0));
}

TEST(Geometry2d, AngleBetween)
{
    struct Case {
        const char* name;
        gePoint2 a, b;
        double expected;
    };
    // For a = (1, 0) the way back points at 180 degrees. Going straight on, b lies at 0 degrees,
    // half a turn further; a left turn at 90 degrees is three quarters of a turn further, and a
    // right turn at 270 degrees one quarter. Zero vectors have no direction and give 0.
    const Case cases[] = {
        {"straight on", {1, 0}, {1, 0}, std::numbers::pi},
        {"reverse", {1, 0}, {-1, 0}, 0},
        {"zero vectors", {0, 0}, {0, 0}, 0},
        // Measured from the way back (-a) anticlockwise to b.
        {"left turn", {1, 0}, {0, 1}, 3 * std::numbers::pi / 2},
        {"right turn", {1, 0}, {0, -1}, std::numbers::pi / 2},
    };
    for (const Case& c : cases) {
        // Near pi neighbouring doubles are about 4.4e-16 apart, so this allows only the last
        // rounding steps.
        EXPECT_NEAR(geAngleBetween(c.a, c.b), c.expected, 1e-15) << c.name;
    }
}

TEST(Geometry2d, AngleAtVertexIsAnticlockwiseInRange)
{
    // The angle runs anticlockwise from the first arm to the last, so swapping the arms turns a
    // quarter into three quarters.
    EXPECT_DOUBLE_EQ(geAngleAtVertex({1, 0}, {0, 0}, {0, 1}), std::numbers::pi / 2);
    EXPECT_DOUBLE_EQ(geAngleAtVertex({0, 1}, {0, 0}, {1, 0}), 3 * std::numbers::pi / 2);
    EXPECT_EQ(geAngleAtVertex({1, 1}, {1, 1}, {1, 1}), 0);
    // The fixed seed makes a failing sample repeatable with the same standard library.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(-10, 10);
    for (int i = 0; i < 200; ++i) {
        const gePoint2 p1{coordinate(random), coordinate(random)};
        const gePoint2 v{coordinate(random), coordinate(random)};
        const gePoint2 p2{coordinate(random), coordinate(random)};
        const double forward = geAngleAtVertex(p1, v, p2);
        const double backward = geAngleAtVertex(p2, v, p1);
        EXPECT_GE(forward, 0);
        // The upper end is excluded: a full turn has to come out as 0. Two arms in the same
        // direction would therefore add up to 0 below, not to a full turn, but random points
        // practically never hit that.
        EXPECT_LT(forward, 2 * std::numbers::pi);
        // The two ways round make a full turn.
        EXPECT_NEAR(forward + backward, 2 * std::numbers::pi, 1e-12);
    }
}

TEST(Geometry2d, SideOfLine)
{
    struct Case {
        const char* name;
        gePoint2 p;
        int expected;
    };
    // The line lies on the x axis with length 1, so the offset of a point is simply its y. The
    // cases place the tolerance between 1e-15, which counts as on the line, and 1e-13, which does
    // not.
    const gePoint2 a{0, 0}, b{1, 0};
    const Case cases[] = {
        {"left", {0.5, 1}, 1},
        {"right", {0.5, -1}, -1},
        {"on", {3, 0}, 0},
        {"1e-15 off", {0.5, 1e-15}, 0},
        {"1e-13 off", {0.5, 1e-13}, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(geSideOfLine(c.p, a, b), c.expected) << c.name;
        // The reversed line swaps the sides.
        EXPECT_EQ(geSideOfLine(c.p, b, a), -c.expected) << c.name;
        EXPECT_EQ(gePointLeftOfLine(c.p, a, b), c.expected == 1) << c.name;
        EXPECT_EQ(gePointRightOfLine(c.p, a, b), c.expected == -1) << c.name;
    }
}

TEST(Geometry2d, LineIntersection)
{
    struct Case {
        const char* name;
        gePoint2 a1, a2, b1, b2;
        bool meets;
        gePoint2 expected;
    };
    // The lines are unbounded, so y = 0 and x = 5 meet at (5, 0) outside both pairs of points.
    // Points only 1e-9 apart are too close to fix a direction and give no answer.
    const Case cases[] = {
        {"crossing", {0, 0}, {2, 2}, {0, 2}, {2, 0}, true, {1, 1}},
        {"beyond the segments", {0, 0}, {1, 0}, {5, 1}, {5, 2}, true, {5, 0}},
        {"parallel", {0, 0}, {1, 0}, {0, 1}, {1, 1}, false, {}},
        {"same line", {0, 0}, {1, 1}, {2, 2}, {3, 3}, false, {}},
        {"first given by close points", {0, 0}, {1e-9, 0}, {0, 1}, {1, -1}, false, {}},
        {"second given by close points", {0, 0}, {1, 1}, {0, 1}, {0, 1 + 1e-9}, false, {}},
    };
    for (const Case& c : cases) {
        const gePoint2 p = geLineIntersection(c.a1, c.a2, c.b1, c.b2);
        EXPECT_EQ(p.IsUnset(), !c.meets) << c.name;
        if (c.meets) {
            EXPECT_NEAR(p.x, c.expected.x, 1e-12) << c.name;
            EXPECT_NEAR(p.y, c.expected.y, 1e-12) << c.name;
            // Both lines pass through the answer.
            EXPECT_EQ(geSideOfLine(p, c.a1, c.a2), 0) << c.name;
            EXPECT_EQ(geSideOfLine(p, c.b1, c.b2), 0) << c.name;
        }
    }
}

TEST(Geometry2d, SolveLinesStatus)
{
    struct Case {
        const char* name;
        geLine first, second;
        geLinesMeet expected;
    };
    // A line is the three coefficients of ax + by + c = 0, degenerate when a and b are both 0.
    // Doubling (1, 1, 3) gives (2, 2, 6), the same line, while doubling (1, 1, 0) misses (2, 2, 1)
    // in c alone and is parallel. In the last case a is 0 in both lines, so the scale has to come
    // from another coefficient.
    const Case cases[] = {
        {"first degenerate", {0, 0, 1}, {1, 0, 0}, geLinesMeet::FirstDegenerate},
        {"second degenerate", {1, 0, 0}, {0, 0, 1}, geLinesMeet::SecondDegenerate},
        {"meet", {1, 0, -1}, {0, 1, -2}, geLinesMeet::Meet},
        {"parallel", {1, 1, 0}, {2, 2, 1}, geLinesMeet::Parallel},
        {"same, scaled", {1, 1, 3}, {2, 2, 6}, geLinesMeet::Same},
        {"same, vertical", {0, 1, 3}, {0, -2, -6}, geLinesMeet::Same},
    };
    for (const Case& c : cases) {
        const auto result = geSolveLines(c.first, c.second);
        EXPECT_EQ(result.status, c.expected) << c.name;
    }
    const auto meet = geSolveLines({1, 0, -1}, {0, 1, -2});
    EXPECT_EQ(meet.point, (gePoint2{1, 2}));
    // The determinant is 1 * 4 - 2 * 2 = 0, so no inverse exists and the result is empty.
    EXPECT_FALSE(geInverse2x2(1, 2, 2, 4));
    const auto inverse = geInverse2x2(2, 0, 0, 4);
    ASSERT_TRUE(inverse);
    EXPECT_EQ(*inverse, (std::array<double, 4>{0.5, 0, 0, 0.25}));
}

TEST(Geometry2d, CircleThrough3Points)
{
    gePoint2 centre{7, 7};
    EXPECT_EQ(geCircleThrough3Points({0, 0}, {1, 1}, {2, 2}, centre), 0);
    // A radius of 0 means no circle, and the centre keeps the value it had before the call.
    EXPECT_EQ(centre, (gePoint2{7, 7}));

    std::mt19937 random(11);
    std::uniform_real_distribution<double> coordinate(-100, 100);
    std::uniform_real_distribution<double> angle(0, 2 * std::numbers::pi);
    for (int i = 0; i < 100; ++i) {
        const gePoint2 c{coordinate(random), coordinate(random)};
        // Adding 1 keeps the radius away from 0; a tiny circle would look like coincident points.
        const double radius = std::fabs(coordinate(random)) + 1;
        gePoint2 p[3];
        for (auto& point : p) {
            const double a = angle(random);
            point = c + gePoint2{std::cos(a), std::sin(a)} * radius;
        }
        gePoint2 found;
        const double r = geCircleThrough3Points(p[0], p[1], p[2], found);
        if (r == 0) {
            continue;  // nearly coincident samples count as collinear
        }
        EXPECT_NEAR(r, radius, 1e-6 * radius);
        EXPECT_NEAR(found.x, c.x, 1e-6 * radius);
        EXPECT_NEAR(found.y, c.y, 1e-6 * radius);
    }
}

TEST(Geometry, ClosestPointOnSegment)
{
    const gePoint3 a{0, 0, 0}, b{2, 0, 0};
    // The foot of the perpendicular is held to the segment: before a it becomes a, beyond b it
    // becomes b. A segment of no length, as in the last check, gives its single point.
    EXPECT_EQ(geClosestPointOnSegment(a, b, {-1, 1, 0}), a);
    EXPECT_EQ(geClosestPointOnSegment(a, b, {5, -1, 3}), b);
    EXPECT_EQ(geClosestPointOnSegment(a, b, {0.5, 1, 1}), (gePoint3{0.5, 0, 0}));
    EXPECT_EQ(geClosestPointOnSegment(a, a, {0.5, 1, 1}), a);
}

TEST(Plane, IntersectLine)
{
    // The plane is normal · p = 4 with a normal of length 2, so 2z = 4; the functions must not
    // rely on a unit normal.
    const gePlane plane({0, 0, 2}, 4);  // z = 2
    double t = 5;
    EXPECT_FALSE(plane.IntersectParameter({0, 0, 0}, {1, 0, 1e-15}, t));
    // A nearly parallel line is refused, and the parameter is set to 0 and does not keep its old
    // 5.
    EXPECT_EQ(t, 0);
    gePoint3 point;
    ASSERT_TRUE(plane.IntersectLine({1, 1, 0}, {0, 0, 1}, point, false));
    EXPECT_EQ(point, (gePoint3{1, 1, 2}));
    // From z = 5 upwards the plane lies at t = (4 - 10) / 2 = -3, behind the start. The last
    // argument decides whether such a meeting counts; a parallel line fails either way.
    EXPECT_FALSE(plane.IntersectLine({1, 1, 5}, {0, 0, 1}, point, false));
    ASSERT_TRUE(plane.IntersectLine({1, 1, 5}, {0, 0, 1}, point, true));
    EXPECT_EQ(point, (gePoint3{1, 1, 2}));
    EXPECT_FALSE(plane.IntersectLine({1, 1, 5}, {1, 0, 0}, point, true));
}

}  // namespace
