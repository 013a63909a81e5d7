/*
 * Checks the 2D and 3D axis-aligned boxes and the slab clipping used for segments. The tests grow
 * boxes from the empty state, then query size, containment, overlap and clipping against values
 * worked out by hand. Most bounds and tolerances are compared exactly, while clipped points allow
 * a small rounding error. Table-driven tests stream the case name into the failure message, so a
 * failing row can be found without a debugger.
 */
#include <gtest/gtest.h>

#include "core/box2.h"
#include "core/box3.h"

namespace {

TEST(Box2, EmptyUntilExtended)
{
    geBox2 box;
    EXPECT_TRUE(box.IsEmpty());
    // An empty box reports sides of 0 rather than the difference of its unset bounds.
    EXPECT_EQ(box.Width(), 0.0);
    EXPECT_EQ(box.Height(), 0.0);

    box.Extend(gePoint2{3, -2});
    // One point sets both corners, so the box stops being empty although its sides are still 0.
    // Zero width therefore can't serve as a test for emptiness.
    EXPECT_FALSE(box.IsEmpty());
    EXPECT_EQ(box, (geBox2{gePoint2{3, -2}, gePoint2{3, -2}}));
    EXPECT_EQ(box.Width(), 0.0);
    EXPECT_EQ(box.Height(), 0.0);

    // Only the bounds that the point passes move: x goes from 3..3 to -1..3 and y from -2..-2 to
    // -2..5. The centre is then ((-1 + 3) / 2, (-2 + 5) / 2) = (1, 1.5).
    box.Extend(-1, 5);
    EXPECT_EQ(box.minX, -1);
    EXPECT_EQ(box.minY, -2);
    EXPECT_EQ(box.maxX, 3);
    EXPECT_EQ(box.maxY, 5);
    EXPECT_EQ(box.Centre(), (gePoint2{1, 1.5}));

    box.Reset();
    EXPECT_TRUE(box.IsEmpty());
    EXPECT_EQ(box.maxY, geUnset);
}

TEST(Box2, CornerConstructorOrdersCorners)
{
    // The x values come in descending order and the y values in ascending order, so each axis has
    // to be sorted on its own; swapping whole points would not give this result.
    const geBox2 box(gePoint2{4, 1}, gePoint2{-2, 7});
    EXPECT_EQ(box.minX, -2);
    EXPECT_EQ(box.minY, 1);
    EXPECT_EQ(box.maxX, 4);
    EXPECT_EQ(box.maxY, 7);
    EXPECT_EQ(box.Width(), 6);
    EXPECT_EQ(box.Height(), 6);
}

TEST(Box2, ExtendByBox)
{
    struct Case {
        const char* name;
        geBox2 receiver;
        geBox2 other;
        geBox2 expected;
    };
    const geBox2 empty;
    const geBox2 unit(gePoint2{0, 0}, gePoint2{1, 1});
    // An empty operand must change nothing on either side of the call. In the disjoint row each
    // bound is chosen separately: min(0, 2) = 0, min(0, -1) = -1, max(1, 3) = 3 and max(1, 0.5) =
    // 1.
    const Case cases[] = {
        {"empty into empty", empty, empty, empty},
        {"empty into box", unit, empty, unit},
        {"box into empty", empty, unit, unit},
        {"disjoint", unit, geBox2(gePoint2{2, -1}, gePoint2{3, 0.5}), geBox2(gePoint2{0, -1}, gePoint2{3, 1})},
        {"inside", unit, geBox2(gePoint2{0.2, 0.2}, gePoint2{0.4, 0.4}), unit},
    };
    for (const Case& c : cases) {
        geBox2 box = c.receiver;
        box.Extend(c.other);
        EXPECT_EQ(box, c.expected) << c.name;
    }
}

TEST(Box2, InflateLeavesEmptyBoxEmpty)
{
    geBox2 empty;
    empty.Inflate(5);
    EXPECT_TRUE(empty.IsEmpty());
    // The bound must still equal geUnset exactly. Adding the margin to it would leave a value that
    // no longer matches the marker.
    EXPECT_EQ(empty.maxX, geUnset);

    geBox2 box(gePoint2{0, 0}, gePoint2{2, 1});
    box.Inflate(0.5);
    // The margin applies to every side, so the width grows by twice the amount, from 2 to 3.
    EXPECT_EQ(box, geBox2(gePoint2{-0.5, -0.5}, gePoint2{2.5, 1.5}));
}

TEST(Box2, Containment)
{
    const geBox2 box(gePoint2{0, 0}, gePoint2{2, 1});
    struct Case {
        const char* name;
        gePoint2 point;
        double tolerance;
        bool contains;
        bool strict;
    };
    // The tolerance widens the box before the comparison, and the strict form then rejects points
    // on the widened edge. For x = 2.05 a tolerance of 0.1 moves the limit to 2.1, so both forms
    // accept it. For x = 2.25 a tolerance of 0.25 puts the limit exactly on the point, and only
    // the plain form accepts it. These two values are exact in binary, so the equality is
    // dependable.
    const Case cases[] = {
        {"centre", {1, 0.5}, 0, true, true},
        {"on edge", {2, 0.5}, 0, true, false},
        {"corner", {0, 0}, 0, true, false},
        {"just outside", {2.05, 0.5}, 0, false, false},
        {"outside within tolerance", {2.05, 0.5}, 0.1, true, true},
        {"on grown edge", {2.25, 0.5}, 0.25, true, false},
        {"below", {1, -0.5}, 0.1, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(box.Contains(c.point, c.tolerance), c.contains) << c.name;
        EXPECT_EQ(box.ContainsStrict(c.point, c.tolerance), c.strict) << c.name;
    }
    // Tolerance must not give an empty box an extent, even for a point within that distance of the
    // origin.
    EXPECT_FALSE(geBox2().Contains(gePoint2{0, 0}, 1.0));

    // Shared edges count as contained, so a box contains itself, but an excess of 0.001 on one
    // side is enough to fail.
    EXPECT_TRUE(box.ContainsBox(box));
    EXPECT_TRUE(box.ContainsBox(geBox2(gePoint2{0, 0}, gePoint2{1, 1})));
    EXPECT_FALSE(box.ContainsBox(geBox2(gePoint2{0, 0}, gePoint2{2.001, 1})));
}

TEST(Box2, Overlaps)
{
    const geBox2 box(gePoint2{0, 0}, gePoint2{1, 1});
    struct Case {
        const char* name;
        geBox2 other;
        bool touching;
        double tolerance;
        bool expected;
    };
    // The gap rows leave 0.5 between x = 1 and x = 1.5. A tolerance of 1.0 exceeds it, so the
    // boxes overlap even without the touching flag. A tolerance of exactly 0.5 only brings the
    // edges together, and the flag then decides, as it does for a shared edge at tolerance 0.
    const Case cases[] = {
        {"crossing", geBox2(gePoint2{0.5, 0.5}, gePoint2{2, 2}), false, 0, true},
        {"shared edge, touching", geBox2(gePoint2{1, 0}, gePoint2{2, 1}), true, 0, true},
        {"shared edge, not touching", geBox2(gePoint2{1, 0}, gePoint2{2, 1}), false, 0, false},
        {"shared corner, touching", geBox2(gePoint2{1, 1}, gePoint2{2, 2}), true, 0, true},
        {"gap", geBox2(gePoint2{1.5, 0}, gePoint2{2, 1}), true, 0, false},
        {"gap bridged by tolerance", geBox2(gePoint2{1.5, 0}, gePoint2{2, 1}), false, 1.0, true},
        {"gap equal to tolerance, touching", geBox2(gePoint2{1.5, 0}, gePoint2{2, 1}), true, 0.5, true},
        {"gap equal to tolerance, not touching", geBox2(gePoint2{1.5, 0}, gePoint2{2, 1}), false, 0.5, false},
        {"inside", geBox2(gePoint2{0.2, 0.2}, gePoint2{0.4, 0.4}), false, 0, true},
        {"left", geBox2(gePoint2{-3, 0}, gePoint2{-2, 1}), true, 0, false},
        {"below", geBox2(gePoint2{0, -3}, gePoint2{1, -2}), true, 0, false},
        {"empty", geBox2(), true, 1.0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(box.Overlaps(c.other, c.touching, c.tolerance), c.expected) << c.name;
        // Overlap is symmetric with a tolerance of 0.
        if (c.tolerance == 0.0) {
            EXPECT_EQ(c.other.Overlaps(box, c.touching, 0.0), c.expected) << c.name << " (swapped)";
        }
    }
    // Two empty boxes hold equal unset bounds, yet that equality must not count as touching.
    EXPECT_FALSE(geBox2().Overlaps(geBox2(), true, 0.0));
}

TEST(Box2, InequalityComparesEveryBound)
{
    const geBox2 box(gePoint2{0, 0}, gePoint2{1, 1});
    EXPECT_FALSE(box != box);
    // Pointers to members let one loop disturb each bound in turn, so a comparison that skipped
    // one of them would fail here. The step of 1e-12 is large enough to change 0 and 1 in a
    // double, and shows that the comparison has no tolerance.
    double geBox2::*bounds[] = {&geBox2::minX, &geBox2::minY, &geBox2::maxX, &geBox2::maxY};
    for (auto bound : bounds) {
        geBox2 other = box;
        other.*bound += 1e-12;
        EXPECT_TRUE(box != other);
    }
}

TEST(Box3, ExtendCornersAndSides)
{
    geBox3 box;
    EXPECT_TRUE(box.IsEmpty());
    EXPECT_EQ(box.Width(), 0);
    EXPECT_EQ(box.Depth(), 0);
    box.Extend(gePoint3{1, 2, 3});
    // Adding an empty box must leave the single point as it was.
    box.Extend(geBox3());
    EXPECT_EQ(box, (geBox3{gePoint3{1, 2, 3}, gePoint3{1, 2, 3}}));
    box.Extend(geBox3(gePoint3{-1, 4, 0}, gePoint3{0, 5, 10}));
    // The z range shows the union: min(3, 0) = 0 and max(3, 10) = 10, which gives the depth of 10
    // below.
    EXPECT_EQ(box, (geBox3{gePoint3{-1, 2, 0}, gePoint3{1, 5, 10}}));
    EXPECT_EQ(box.Width(), 2);
    EXPECT_EQ(box.Height(), 3);
    EXPECT_EQ(box.Depth(), 10);
    EXPECT_EQ(box.Centre(), (gePoint3{0, 3.5, 5}));

    const auto corners = box.GetCorners();
    // The order is fixed: around the rectangle at the lowest z, starting from the minimum corner,
    // then the same round at the highest z. Corner i + 4 therefore lies directly above corner i.
    const gePoint3 expected[8] = {{-1, 2, 0}, {1, 2, 0}, {1, 5, 0}, {-1, 5, 0},
                                  {-1, 2, 10}, {1, 2, 10}, {1, 5, 10}, {-1, 5, 10}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(corners[i], expected[i]) << i;
        EXPECT_TRUE(box.Contains(corners[i], 0.0));
    }
    // With 0.1 the upper z limit is 10.1, short of 10.5; with 0.5 the point lies on the limit,
    // which counts as inside.
    EXPECT_FALSE(box.Contains(gePoint3{0, 3, 10.5}, 0.1));
    EXPECT_TRUE(box.Contains(gePoint3{0, 3, 10.5}, 0.5));
}

TEST(Box3, ClipSegment)
{
    const geBox3 box(gePoint3{0, 0, 0}, gePoint3{1, 1, 1});
    struct Case {
        const char* name;
        gePoint3 start;
        gePoint3 direction;
        bool expected;
        gePoint3 entry;
        gePoint3 exit;
    };
    // The segment runs from start to start + direction. A false result covers both a miss and a
    // segment wholly inside, so callers can't tell these apart from the result alone. In the
    // "through" row x runs from -1 to 2, crossing 0 a third of the way along and 1 at two thirds.
    const Case cases[] = {
        {"wholly inside", {0.2, 0.2, 0.2}, {0.5, 0.5, 0.5}, false, {}, {}},
        {"outside to inside", {-1, 0.5, 0.5}, {1.5, 0, 0}, true, {0, 0.5, 0.5}, {0.5, 0.5, 0.5}},
        {"through", {-1, 0.5, 0.5}, {3, 0, 0}, true, {0, 0.5, 0.5}, {1, 0.5, 0.5}},
        {"inside to outside, reversed axis", {0.5, 0.5, 0.5}, {0, 0, -2}, true, {0.5, 0.5, 0.5}, {0.5, 0.5, 0}},
        {"parallel outside", {-1, 2, 0.5}, {3, 0, 0}, false, {}, {}},
        {"stops short", {-2, 0.5, 0.5}, {1, 0, 0}, false, {}, {}},
        {"diagonal through", {-1, -1, -1}, {3, 3, 3}, true, {0, 0, 0}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        gePoint3 entry, exit;
        // A wrong answer ends the test here, since comparing the points would then mean nothing.
        // They are compared only for rows that expect true.
        ASSERT_EQ(box.ClipSegment(c.start, c.direction, entry, exit), c.expected) << c.name;
        if (c.expected) {
            for (int axis = 0; axis < 3; ++axis) {
                EXPECT_NEAR(entry[axis], c.entry[axis], 1e-12) << c.name;
                EXPECT_NEAR(exit[axis], c.exit[axis], 1e-12) << c.name;
            }
        }
    }
}

TEST(Box3, ClipSlabAnswers)
{
    struct Case {
        const char* name;
        double p, d, minValue, maxValue;
        geSlabClip expected;
        double t0, t1;
    };
    // The crossings solve p + t * d = bound. For p = -1, d = 4 they are t = 0.25 at 0 and t = 0.5
    // at 1. For p = 2, d = -4 the upper bound is crossed first, so the two must be swapped to keep
    // t0 below t1. A miss leaves the range at 0..1.
    const Case cases[] = {
        {"parallel inside", 0.5, 1e-15, 0, 1, geSlabClip::Unchanged, 0, 1},
        {"parallel outside", 2, -1e-15, 0, 1, geSlabClip::Miss, 0, 1},
        {"inside throughout", 0.25, 0.5, 0, 1, geSlabClip::Unchanged, 0, 1},
        {"entering", -1, 4, 0, 1, geSlabClip::Clipped, 0.25, 0.5},
        {"negative direction", 2, -4, 0, 1, geSlabClip::Clipped, 0.25, 0.5},
        {"beyond", 2, 1, 0, 1, geSlabClip::Miss, 0, 1},
    };
    for (const Case& c : cases) {
        // The range is both input and output: it starts as the whole segment and may only be
        // narrowed by the call.
        double t0 = 0, t1 = 1;
        EXPECT_EQ(geClipSlab(c.p, c.d, c.minValue, c.maxValue, t0, t1), c.expected) << c.name;
        EXPECT_DOUBLE_EQ(t0, c.t0) << c.name;
        EXPECT_DOUBLE_EQ(t1, c.t1) << c.name;
    }
}

}  // namespace
