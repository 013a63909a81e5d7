/*
 * Checks the geometry of the span kinds, mostly lines and tab lines, through the interface they
 * share: walking, measuring, splitting, editing and transforming. Expected values are small enough
 * to work out by hand, and most are compared exactly. Splits and clones come back as owned base
 * pointers, so the tab tests cast them down to see that the kind and its ramp survive. The last
 * test runs the kinds together through a random transform and its inverse.
 */
#include <gtest/gtest.h>

#include <random>

#include "core/arc_span.h"
#include "core/bezier_span.h"
#include "core/tab_line_span.h"
#include "span_test_support.h"

namespace {

TEST(Span, KindTests)
{
    // The range runs past both ends of the known codes. Codes 5 and 6 lie inside it but count as
    // neither line nor arc, as do -1 and 14.
    for (int code = -1; code <= 14; ++code) {
        const bool line = (code >= 1 && code <= 4) || (code >= 7 && code <= 10);
        const bool arc = code == 0 || (code >= 11 && code <= 13);
        const vdSpan span({0, 0, 0}, {1, 0, 0}, code);
        EXPECT_EQ(span.IsLineKind(), line) << code;
        EXPECT_EQ(span.IsArcKind(), arc) << code;
    }
}

TEST(Span, DefaultAndPointSpans)
{
    const vdSpan empty;
    EXPECT_EQ(empty.type, -1);
    EXPECT_FALSE(empty.IsLineKind());
    EXPECT_FALSE(empty.IsArcKind());
    // A default span has no kind to copy, so Clone gives null; the point span further down does
    // clone.
    EXPECT_EQ(empty.Clone(), nullptr);

    vdSpan point(gePoint3{1, 2, 3});
    EXPECT_EQ(point.type, 5);
    EXPECT_EQ(point.start, point.end);
    EXPECT_EQ(point.GetLength(0.01), 0);
    // With no curve to measure to, the answer is DBL_MAX, so a search for the smallest distance
    // never prefers a point span.
    EXPECT_EQ(point.GetDistance({0, 0}), DBL_MAX);
    EXPECT_TRUE(point.PointAt(0.5).IsUnset());
    EXPECT_TRUE(point.GetStartTangent(true).IsUnset());
    EXPECT_TRUE(point.GetControlPoint(0).IsUnset());
    EXPECT_FALSE(point.SetControlPoint(0, {0, 0}));
    EXPECT_FALSE(point.IsBezier());
    EXPECT_EQ(point.GetCurveKind(), 0);
    EXPECT_EQ(point.GetMidSnapCount(), 1);
    vdSnapPoint snap;
    // Index 3 is accepted although the count is 1, and the record carries DBL_MAX as its
    // coordinate: a true result here does not mean a usable position.
    EXPECT_TRUE(point.GetMidSnapPoint(3, 0.01, snap));
    EXPECT_EQ(snap.kind, 2);
    EXPECT_EQ(snap.x, DBL_MAX);

    const Walk walk = walkSpan(point, false, 0.01);
    EXPECT_FALSE(walk.result);
    EXPECT_TRUE(walk.points.empty());
    std::unique_ptr<vdSpan> first, second;
    EXPECT_FALSE(point.SplitAt(0.5, first, second));
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(second, nullptr);

    auto copy = point.Clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->type, 5);
    EXPECT_EQ(copy->start, point.start);

    // The matrix acts in the plane: (1, 2, 3) moved by (1, 1) becomes (2, 3, 3), with z kept and
    // both ends moved together.
    EXPECT_TRUE(point.Transform(geMatrix3::Translation({1, 1})));
    EXPECT_EQ(point.start, (gePoint3{2, 3, 3}));
    EXPECT_EQ(point.end, (gePoint3{2, 3, 3}));
}

TEST(LineSpan, WalkReportsTheEnds)
{
    const vdLineSpan line({0, 0, 1}, {3, 4, 2}, 4);
    // A line has no inner points to add, so both modes report the same two ends, and a tolerance
    // of zero does no harm.
    for (bool endsOnly : {false, true}) {
        const Walk walk = walkSpan(line, endsOnly, 0.0);
        EXPECT_TRUE(walk.result);
        ASSERT_EQ(walk.points.size(), 2u);
        EXPECT_EQ(walk.points[0].point, line.start);
        EXPECT_EQ(walk.points[1].point, line.end);
        expectPositions(walk, "line");
        EXPECT_EQ(walk.points[0].kind, 1);
        EXPECT_EQ(walk.points[1].kind, 1);
    }
    // The last argument ends the walk after one point; a walk cut short answers false.
    const Walk stopped = walkSpan(line, false, 0.01, 1);
    EXPECT_FALSE(stopped.result);
    EXPECT_EQ(stopped.points.size(), 1u);

    // The length ignores z (3-4-5 triangle), while the chord includes it: 9 + 16 + 1 = 26.
    EXPECT_EQ(line.GetLength(0.01), 5);
    EXPECT_EQ(line.GetChordLength(), std::sqrt(26.0));
    std::vector<gePoint2> points{{9, 9}};
    // Passing false leaves out the start, which lets spans be chained without repeating the shared
    // point. Points already in the vector stay, and the return value counts only those added.
    EXPECT_EQ(line.AppendPoints(points, 0.01, false), 1);
    EXPECT_EQ(line.AppendPoints(points, 0.01), 2);
    EXPECT_EQ(points, (std::vector<gePoint2>{{9, 9}, {3, 4}, {0, 0}, {3, 4}}));
}

TEST(LineSpan, SplitKeepsOrDropsTheCode)
{
    const vdLineSpan line({0, 0, 0}, {4, 0, 8}, 3);
    EXPECT_EQ(line.Clone()->type, 3);

    std::unique_ptr<vdSpan> first, second;
    // A real cut gives plain lines of type 1, so code 3 is lost. z is interpolated as well:
    // halfway from 0 to 8 is 4.
    ASSERT_TRUE(line.SplitAt(0.5, first, second));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->type, 1);
    EXPECT_EQ(second->type, 1);
    EXPECT_EQ(first->end, (gePoint3{2, 0, 4}));
    EXPECT_EQ(second->start, first->end);
    EXPECT_EQ(second->end, line.end);

    struct Case {
        double t;
        bool hasFirst;
        bool hasSecond;
    };
    // At or beyond an end nothing is cut: the whole line comes back as a clone with its code, as
    // the second part for t <= 0 and as the first for t >= 1. The other pointer must be cleared,
    // since both still hold parts from the split before.
    for (const Case c : {Case{0, false, true}, Case{-1, false, true}, Case{1, true, false}, Case{2, true, false}}) {
        ASSERT_TRUE(line.SplitAt(c.t, first, second)) << c.t;
        EXPECT_EQ(first != nullptr, c.hasFirst) << c.t;
        EXPECT_EQ(second != nullptr, c.hasSecond) << c.t;
        const vdSpan* clone = c.hasFirst ? first.get() : second.get();
        EXPECT_EQ(clone->type, 3) << c.t;
        EXPECT_EQ(clone->start, line.start) << c.t;
    }
}

TEST(LineSpan, DistanceAndTangents)
{
    const vdLineSpan line({0, 0, 0}, {2, 0, 0});
    struct Case {
        const char* name;
        gePoint2 point;
        double distance;
        double t;
        gePoint2 closest;
    };
    // Distances are squared and t is clamped to the segment. From (5, 4) the closest point is the
    // end (2, 0), giving 3*3 + 4*4 = 25 with t = 1.
    const Case cases[] = {
        {"before the start", {-1, 1}, 2, 0, {0, 0}},
        {"beyond the end", {5, 4}, 25, 1, {2, 0}},
        {"beside", {0.5, -3}, 9, 0.25, {0.5, 0}},
    };
    for (const Case& c : cases) {
        double t = -1;
        gePoint2 closest;
        EXPECT_EQ(line.GetDistance(c.point, &t, &closest), c.distance) << c.name;
        EXPECT_EQ(t, c.t) << c.name;
        EXPECT_EQ(closest, c.closest) << c.name;
    }
    EXPECT_EQ(line.PointAt(1.5), (gePoint2{3, 0}));  // not clamped
    // Unless a unit vector is asked for, the tangent is end minus start, so its size is the length
    // of the line.
    EXPECT_EQ(line.GetStartTangent(false), (gePoint2{2, 0}));
    EXPECT_EQ(line.GetEndTangent(true), (gePoint2{1, 0}));

    // The ends differ only in z, so the line has no direction in the plane. The tangent falls back
    // to (1, 0) and t to 0 rather than dividing by a zero length.
    const vdLineSpan zero({1, 1, 0}, {1, 1, 5});
    EXPECT_EQ(zero.GetStartTangent(false), (gePoint2{1, 0}));
    EXPECT_EQ(zero.GetEndTangent(true), (gePoint2{1, 0}));
    double t = -1;
    EXPECT_EQ(zero.GetDistance({4, 5}, &t), 25);
    EXPECT_EQ(t, 0);
}

TEST(LineSpan, EditsKeepZ)
{
    vdLineSpan line({0, 0, 1}, {1, 0, 2});
    line.SetStart2D({5, 5});
    line.SetEnd2D({6, 6});
    EXPECT_EQ(line.start, (gePoint3{5, 5, 1}));
    EXPECT_EQ(line.end, (gePoint3{6, 6, 2}));
    // A quarter turn about the start: the end's offset (1, 1) becomes (-1, 1), which puts it at
    // (4, 6).
    line.Transform(geMatrix3::Rotation({5, 5}, 90));
    EXPECT_NEAR(line.end.x, 4, 1e-12);
    EXPECT_NEAR(line.end.y, 6, 1e-12);
    EXPECT_EQ(line.end.z, 2);
    // Reversing swaps whole points, so each z travels with its x and y.
    line.Reverse();
    EXPECT_EQ(line.start.z, 2);
    EXPECT_NEAR(line.end.x, 5, 1e-12);
    EXPECT_NEAR(line.end.y, 5, 1e-12);
    EXPECT_EQ(line.end.z, 1);
    line.SetStart({0, 0, 0});
    line.SetEnd({1, 1, 1});
    EXPECT_EQ(line.end, (gePoint3{1, 1, 1}));
}

TEST(TabLineSpan, FractionsAndHeights)
{
    vdTabLineSpan tab({0, 0, 0}, {4, 0, 0}, 2);
    EXPECT_EQ(tab.type, 7);
    EXPECT_EQ(tab.startFraction, 1);
    EXPECT_EQ(tab.endFraction, 1);

    // Fractions are clamped to 0..1, so the ramp now rises from 0 to 1 along the tab.
    tab.SetFractions(-0.5, 1.5);
    EXPECT_EQ(tab.startFraction, 0);
    EXPECT_EQ(tab.endFraction, 1);

    std::unique_ptr<vdSpan> first, second;
    // Both parts stay tab lines and share the ramp's value at the cut, 0 + 0.25 * (1 - 0) = 0.25,
    // so the height has no step there.
    ASSERT_TRUE(tab.SplitAt(0.25, first, second));
    auto* firstTab = dynamic_cast<vdTabLineSpan*>(first.get());
    auto* secondTab = dynamic_cast<vdTabLineSpan*>(second.get());
    ASSERT_TRUE(firstTab && secondTab);
    EXPECT_EQ(firstTab->type, 7);
    EXPECT_EQ(firstTab->height, 2);
    EXPECT_EQ(firstTab->startFraction, 0);
    EXPECT_EQ(firstTab->endFraction, 0.25);
    EXPECT_EQ(secondTab->startFraction, 0.25);
    EXPECT_EQ(secondTab->endFraction, 1);
    EXPECT_EQ(firstTab->end, (gePoint3{1, 0, 0}));

    ASSERT_TRUE(tab.SplitAt(0, first, second));
    EXPECT_EQ(first, nullptr);
    ASSERT_NE(dynamic_cast<vdTabLineSpan*>(second.get()), nullptr);

    struct Case {
        const char* name;
        bool absolute;
        double startZ, endZ;
    };
    // Each end gets height times its fraction: 2 * 0.5 = 1 and 2 * 1 = 2. Absolute mode replaces z
    // with that; relative mode adds it, giving 3 + 1 = 4 and 5 + 2 = 7.
    const Case cases[] = {{"absolute", true, 1, 2}, {"relative", false, 4, 7}};
    for (const Case& c : cases) {
        vdTabLineSpan heights({0, 0, 3}, {1, 0, 5}, 2);
        heights.SetFractions(0.5, 1);
        heights.ApplyHeights(c.absolute);
        EXPECT_EQ(heights.start.z, c.startZ) << c.name;
        EXPECT_EQ(heights.end.z, c.endZ) << c.name;
    }
}

TEST(TabLineSpan, CloneKeepsTheRamp)
{
    vdTabLineSpan tab({0, 0, 0}, {4, 0, 0}, 2);
    tab.SetFractions(0.25, 0.75);
    // The cast succeeds only if Clone builds the derived type; a plain line copy would lose the
    // height and fractions.
    auto copy = tab.Clone();
    auto* copyTab = dynamic_cast<vdTabLineSpan*>(copy.get());
    ASSERT_NE(copyTab, nullptr);
    EXPECT_EQ(copyTab->type, 7);
    EXPECT_EQ(copyTab->height, 2);
    EXPECT_EQ(copyTab->startFraction, 0.25);
    EXPECT_EQ(copyTab->endFraction, 0.75);
}

TEST(Span, LengthToleranceFallsBackToDefault)
{
    // A half circle of radius 10, so the true length is 10 * pi. Tolerances of zero or below
    // measure as 0.01 does, while 0.5 flattens more coarsely and gives another length.
    const vdArcSpan arc({10, 0, 0}, {-10, 0, 0}, 1);
    const double atDefault = arc.GetLength(0.01);
    EXPECT_EQ(arc.GetLength(0), atDefault);
    EXPECT_EQ(arc.GetLength(-3), atDefault);
    EXPECT_NE(arc.GetLength(0.5), atDefault);
    // A flattened arc is a little shorter than the arc.
    EXPECT_LT(atDefault, 10 * std::numbers::pi);
    EXPECT_GT(atDefault, 10 * std::numbers::pi - 0.02);
}

// Every span kind, transformed and transformed back, is where it started.
TEST(Span, TransformThenInverseRestores)
{
    std::mt19937 random(17);
    std::uniform_real_distribution<double> value(-20, 20);
    // Factors stay well above zero, so the matrix can be inverted and never mirrors.
    std::uniform_real_distribution<double> factor(0.2, 5);
    for (int i = 0; i < 50; ++i) {
        const geMatrix3 m = geMatrix3::Rotation({value(random), value(random)}, value(random) * 9) *
                            geMatrix3::ScalingAbout({value(random), value(random)}, {factor(random), factor(random)});
        const auto inverse = m.Inverse();
        ASSERT_TRUE(inverse);
        const gePoint3 a{value(random), value(random), value(random)};
        const gePoint3 b{value(random), value(random), value(random)};
        std::vector<std::unique_ptr<vdSpan>> spans;
        spans.push_back(std::make_unique<vdSpan>(a));
        spans.push_back(std::make_unique<vdLineSpan>(a, b));
        spans.push_back(std::make_unique<vdTabLineSpan>(a, b, 1.5));
        spans.push_back(std::make_unique<vdArcSpan>(a, b, 0.7));
        spans.push_back(std::make_unique<vdBezierSpan>(a, b, gePoint2{value(random), value(random)},
                                                       gePoint2{value(random), value(random)}));
        for (auto& span : spans) {
            // The clone is transformed and the original stays untouched as the reference.
            auto copy = span->Clone();
            ASSERT_TRUE(copy->Transform(m));
            ASSERT_TRUE(copy->Transform(*inverse));
            const char* name = span->GetRuntimeClass()->name;
            for (double t : {0.0, 0.3, 0.5, 1.0}) {
                // A point span has no position at t, so only its z values are compared below.
                if (span->type == 5) break;
                const gePoint2 expected = span->PointAt(t);
                const gePoint2 actual = copy->PointAt(t);
                EXPECT_NEAR(actual.x, expected.x, 1e-9) << name << " t " << t;
                EXPECT_NEAR(actual.y, expected.y, 1e-9) << name << " t " << t;
            }
            // Exact comparison holds because a plane transform never computes z.
            EXPECT_EQ(copy->start.z, span->start.z) << name;
            EXPECT_EQ(copy->end.z, span->end.z) << name;
        }
    }
}

}  // namespace
