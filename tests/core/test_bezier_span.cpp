/*
 * Checks the cubic Bezier span and the free functions under it against answers worked out another
 * way: hand-computed numbers, the Bernstein polynomial, or a dense search along the curve. The
 * helpers at the top build curves and wrap them as spans; the tests then cover control repair,
 * tangents, flattening, splitting, reversal, distance and the polynomial routines. Random tests
 * seed their own generator with a fixed number, so no test depends on another having run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "core/bezier_span.h"
#include "span_test_support.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The cubic's value by its Bernstein polynomial, independent of de Casteljau.
gePoint2 bernstein(const geCubicBezier& c, double t)
{
    // The weights s³, 3s²t, 3st² and t³ add up to 1 for any t, so the result is a weighted mean of
    // the four points; at t = 0.5 they are 1/8, 3/8, 3/8 and 1/8.
    const double s = 1 - t;
    return c.p[0] * (s * s * s) + c.p[1] * (3 * s * s * t) + c.p[2] * (3 * s * t * t) + c.p[3] * (t * t * t);
}

// Differentiates the cubic as a quadratic over the three differences of neighbouring control
// points. At t = 0 only the first term is left, 3 * (p1 - p0).
gePoint2 bernsteinDerivative(const geCubicBezier& c, double t)
{
    const double s = 1 - t;
    return (c.p[1] - c.p[0]) * (3 * s * s) + (c.p[2] - c.p[1]) * (6 * s * t) + (c.p[3] - c.p[2]) * (3 * t * t);
}

// Takes the generator by reference, so each call moves the caller's sequence on and successive
// curves differ.
geCubicBezier randomCurve(std::mt19937& random, double range)
{
    std::uniform_real_distribution<double> coordinate(-range, range);
    geCubicBezier curve;
    for (auto& p : curve.p) {
        // A braced list is evaluated left to right, so x is drawn before y and a given seed yields
        // the same curve on each run.
        p = {coordinate(random), coordinate(random)};
    }
    return curve;
}

// Reorders the four points into the constructor's order, both ends first and then both controls.
// The controls pass through the constructor's repair, so the span traces c only when its controls
// are finite and clear of the ends.
vdBezierSpan spanOf(const geCubicBezier& c, double startZ = 0, double endZ = 0)
{
    return vdBezierSpan({c.p[0], startZ}, {c.p[3], endZ}, c.p[1], c.p[2]);
}

// A finite control lying on its own end moves off it by 1% of the chord: with ends at x = 0 and 10
// that is 0.1 or 9.9. A control with a coordinate that is not finite is replaced as a whole, by
// the point 30% or 70% along the chord, so {NaN, 1} becomes {3, 0} and its good y is dropped.
TEST(BezierSpan, ControlRepair)
{
    const gePoint3 start{0, 0, 0}, end{10, 0, 0};
    struct Case {
        const char* name;
        gePoint2 control1, control2;
        gePoint2 expected1, expected2;
    };
    const Case cases[] = {
        {"control1 on the start", {0, 0}, {5, 5}, {0.1, 0}, {5, 5}},
        {"control2 on the end", {5, 5}, {10, 0}, {5, 5}, {9.9, 0}},
        {"control1 within 1e-10 of the start", {1e-11, 0}, {5, 5}, {0.1, 0}, {5, 5}},
        {"control1 not a number", {kNaN, 1}, {5, 5}, {3, 0}, {5, 5}},
        {"control2 infinite", {5, 5}, {1, -kInfinity}, {5, 5}, {7, 0}},
        {"both missing", {kNaN, kNaN}, {kInfinity, 0}, {3, 0}, {7, 0}},
        {"sound controls kept", {2, 3}, {8, -3}, {2, 3}, {8, -3}},
    };
    for (const Case& c : cases) {
        const vdBezierSpan span(start, end, c.control1, c.control2);
        EXPECT_EQ(span.type, 6) << c.name;
        expectNear(span.control1, c.expected1, 1e-15, c.name);
        expectNear(span.control2, c.expected2, 1e-15, c.name);
    }
}

// With the ends together there is no chord to move along, so controls on the ends stay there. A
// control that is not finite falls back to its own end, even when the ends differ by 1e-11.
TEST(BezierSpan, ClosedCurveKeepsControlsOnItsEnds)
{
    const gePoint3 point{2, 2, 0};
    const vdBezierSpan coincident(point, point, {2, 2}, {2, 2});
    EXPECT_EQ(coincident.control1, (gePoint2{2, 2}));
    EXPECT_EQ(coincident.control2, (gePoint2{2, 2}));
    const vdBezierSpan missing(point, {2, 2 + 1e-11, 0}, {kNaN, 0}, {0, kNaN});
    EXPECT_EQ(missing.control1, (gePoint2{2, 2}));
    EXPECT_EQ(missing.control2, (gePoint2{2, 2 + 1e-11}));
}

TEST(BezierSpan, ControlPointsByIndex)
{
    vdBezierSpan span({0, 0, 0}, {10, 0, 0}, {3, 4}, {7, 4});
    EXPECT_EQ(span.GetCurveKind(), 2);
    EXPECT_TRUE(span.IsBezier(123));
    EXPECT_EQ(span.GetControlPoint(0), (gePoint2{3, 4}));
    EXPECT_EQ(span.GetControlPoint(1), (gePoint2{7, 4}));
    // Index 7 gives the second control here, whereas SetControlPoint below refuses an index of 2
    // and returns false.
    EXPECT_EQ(span.GetArcMidPoint(7), (gePoint2{7, 4}));
    // The setter repairs like the constructor: {10, 0} is the end itself, so the control lands 1%
    // of the chord short of it.
    EXPECT_TRUE(span.SetControlPoint(1, {10, 0}));
    EXPECT_EQ(span.control2, (gePoint2{9.9, 0}));  // repaired
    EXPECT_TRUE(span.SetThroughPoint(0, {1, 1}));
    EXPECT_EQ(span.control1, (gePoint2{1, 1}));
    EXPECT_FALSE(span.SetControlPoint(2, {5, 5}));
    EXPECT_EQ(span.GetMidSnapCount(), 1);
    vdSnapPoint snap;
    ASSERT_TRUE(span.GetMidSnapPoint(0, 0.01, snap));
    EXPECT_EQ(snap.kind, 2);
    // The snap point sits at parameter 0.5, which need not be half of the curve's length.
    EXPECT_EQ(gePoint2(snap.x, snap.y), span.PointAt(0.5));
}

// The start tangent is control1 - start and the end tangent is end - control2, here {10, 0} - {7,
// -3} = {3, 3}. When that difference vanishes the answer is {1, 0}, so callers still get a
// direction.
TEST(BezierSpan, Tangents)
{
    const vdBezierSpan span({0, 0, 0}, {10, 0, 0}, {0, 4}, {7, -3});
    EXPECT_EQ(span.GetStartTangent(false), (gePoint2{0, 4}));
    EXPECT_EQ(span.GetStartTangent(true), (gePoint2{0, 1}));
    EXPECT_EQ(span.GetEndTangent(false), (gePoint2{3, 3}));
    const vdBezierSpan closed({1, 1, 0}, {1, 1, 0}, {1, 1}, {1, 1});
    EXPECT_EQ(closed.GetStartTangent(true), (gePoint2{1, 0}));
    EXPECT_EQ(closed.GetEndTangent(false), (gePoint2{1, 0}));
}

// Point counts include the start, so one piece makes 2 points and the limit of 1024 pieces makes
// 1025. The S curve's controls lie 1 away from its chord: a tolerance of 1.5 accepts it whole,
// while 0.5 forces at least one halving.
TEST(BezierSpan, FlattenCases)
{
    struct Case {
        const char* name;
        geCubicBezier curve;
        double tolerance;
        size_t minimum;
        size_t maximum;
    };
    const Case cases[] = {
        {"controls on the chord", {{{0, 0}, {3, 0}, {6, 0}, {10, 0}}}, 0.01, 2, 2},
        {"everything within the tolerance of the start", {{{0, 0}, {0.3, 0.1}, {0.2, -0.3}, {0.4, 0}}}, 0.5, 2, 2},
        {"S curve at 1.5: one piece", {{{0, 0}, {3, 1}, {7, -1}, {10, 0}}}, 1.5, 2, 2},
        {"S curve at 0.5: halved", {{{0, 0}, {3, 1}, {7, -1}, {10, 0}}}, 0.5, 3, 1025},
        {"tiny tolerance stops at 1024 pieces", {{{0, 0}, {100, 300}, {-200, 300}, {10, 0}}}, 1e-9, 1025, 1025},
    };
    for (const Case& c : cases) {
        const vdBezierSpan span = spanOf(c.curve, 1, 3);
        for (bool endsOnly : {false, true}) {
            const Walk walk = walkSpan(span, endsOnly, c.tolerance);
            EXPECT_TRUE(walk.result) << c.name;
            EXPECT_GE(walk.points.size(), c.minimum) << c.name;
            EXPECT_LE(walk.points.size(), c.maximum) << c.name;
            expectPositions(walk, c.name);
            EXPECT_EQ(walk.points.front().point, span.start) << c.name;
            EXPECT_EQ(walk.points.back().point, span.end) << c.name;
            for (size_t i = 1; i < walk.points.size(); ++i) {
                // Heights are not interpolated: each point after the start already carries the
                // end's z, 3 here, against the start's 1.
                EXPECT_EQ(walk.points[i].point.z, span.end.z) << c.name;
                EXPECT_EQ(walk.points[i].kind, 1) << c.name;
            }
        }
    }
    // A tolerance of zero or less is refused before any point is reported, even for a straight
    // curve that would need no halving.
    const vdBezierSpan span = spanOf(cases[0].curve);
    for (double refused : {0.0, -0.5}) {
        for (bool endsOnly : {false, true}) {
            const Walk walk = walkSpan(span, endsOnly, refused);
            EXPECT_FALSE(walk.result);
            EXPECT_TRUE(walk.points.empty());
        }
    }
    // This curve at this tolerance gives true in the loop above, with no fourth argument; with 2
    // or 1 there the result has to be false.
    EXPECT_FALSE(walkSpan(spanOf(cases[3].curve), false, 0.5, 2).result);
    EXPECT_FALSE(walkSpan(spanOf(cases[3].curve), false, 0.5, 1).result);
}

// Random curves: every flattened point lies on the curve at a parameter
// k / 1024, and between two neighbours the curve keeps within the tolerance
// of the line through them (the flatness rule bounds each piece's control
// polygon by the line, not by the chord segment), unless the halving limit
// cut the piece short.
TEST(BezierSpan, FlattenedPointsFollowTheFlatnessRule)
{
    std::mt19937 random(37);
    // The exponent is uniform, so tolerances spread evenly by magnitude from 0.001 to about 3.16
    // rather than crowding at the large end.
    std::uniform_real_distribution<double> logTolerance(-3, 0.5);
    for (int i = 0; i < 60; ++i) {
        const geCubicBezier curve = randomCurve(random, 20);
        const vdBezierSpan span = spanOf(curve);
        const double tolerance = std::pow(10.0, logTolerance(random));
        const Walk walk = walkSpan(span, false, tolerance);
        ASSERT_TRUE(walk.result);
        ASSERT_LE(walk.points.size(), 1025u);
        double previousT = 0;
        for (size_t k = 1; k < walk.points.size(); ++k) {
            const gePoint2 p = walk.points[k].point.XY();
            // Recovers the parameter from the position alone by trying all 1025 grid values. Ten
            // halvings give steps of 1/1024, so each piece's end has to fall on this grid.
            int best = 0;
            for (int j = 1; j <= 1024; ++j) {
                if ((bernstein(curve, j / 1024.0) - p).Length() < (bernstein(curve, best / 1024.0) - p).Length()) {
                    best = j;
                }
            }
            const double t = best / 1024.0;
            ASSERT_LT((bernstein(curve, t) - p).Length(), 1e-9) << "point " << k << " is not on the curve";
            // Strictly growing parameters show that the pieces come in order, with none repeated
            // or run backwards.
            ASSERT_GT(t, previousT);
            const gePoint2 a = walk.points[k - 1].point.XY();
            // A piece one grid step wide has used up its halvings, so its flatness is not
            // promised. Multiples of 1/1024 are exact in a double, which makes this comparison
            // reliable.
            const bool depthLimited = t - previousT <= 1.0 / 1024;
            // Neighbours that nearly coincide define no line to measure from, and normalising
            // their difference would be meaningless.
            if (!depthLimited && (p - a).Length() > 1e-9) {
                gePoint2 direction = p - a;
                direction.Normalise();
                for (int s = 1; s < 8; ++s) {
                    const gePoint2 q = bernstein(curve, previousT + (t - previousT) * s / 8.0);
                    // The direction has unit length, so the cross product is the distance from the
                    // line itself, even where q lies beyond either end of the segment.
                    EXPECT_LT(std::fabs(geCross(direction, q - a)), tolerance * (1 + 1e-9));
                }
            }
            previousT = t;
        }
    }
}

TEST(BezierSpan, ClosedCurves)
{
    // A teardrop loop: start equal to end, controls out on one side.
    const vdBezierSpan loop({0, 0, 2}, {0, 0, 2}, {10, 10}, {-10, 10});
    EXPECT_EQ(loop.control1, (gePoint2{10, 10}));
    EXPECT_EQ(loop.GetStartTangent(true).y, loop.GetStartTangent(true).x);
    EXPECT_EQ(loop.GetEndTangent(false), (gePoint2{10, -10}));
    const Walk walk = walkSpan(loop, false, 0.01);
    ASSERT_TRUE(walk.result);
    EXPECT_GT(walk.points.size(), 10u);
    EXPECT_LT(walk.points.size(), 1025u);
    expectPositions(walk, "loop");
    EXPECT_EQ(walk.points.back().point, loop.end);
    const double length = loop.GetLength(0.01);
    EXPECT_GT(length, 2 * 7.5);  // out to y = 7.5 and back
    double t = -1;
    gePoint2 closest;
    // GetDistance returns the square. The loop's y is 30 * t * (1 - t), which peaks at 7.5 when t
    // = 0.5, and its x is 0 there, so {0, 9} is 1.5 away and 2.25 comes back.
    EXPECT_NEAR(loop.GetDistance({0, 9}, &t, &closest), 1.5 * 1.5, 1e-12);
    EXPECT_NEAR(t, 0.5, 1e-9);
    // The loop reports its start first, its end last, and both are the same place.
    EXPECT_EQ(walk.points.front().point, walk.points.back().point);

    // A closed curve whose controls sit on its ends is a point: just the ends.
    const vdBezierSpan dot({5, 5, 0}, {5, 5, 0}, {5, 5}, {5, 5});
    EXPECT_EQ(walkSpan(dot, false, 0.01).points.size(), 2u);
    EXPECT_EQ(dot.GetLength(0.01), 0);

    // A closed piece's flatness is measured from its start.
    const geCubicBezier closedPiece{{{0, 0}, {3, 4}, {1, 0}, {0, 0}}};
    // The farther control {3, 4} gives 3² + 4² = 25, a squared distance. It is returned when it
    // exceeds the argument; with 26 it does not, and the result is 0.
    EXPECT_EQ(closedPiece.Flatness(1), 25);
    EXPECT_EQ(closedPiece.Flatness(26), 0);
}

// Both pieces of a real split take the start's z, so even the second piece's end loses its 5. A
// parameter at or outside the range still succeeds but leaves one piece null, and at 1 the first
// piece keeps the end's own z.
TEST(BezierSpan, SplitTakesTheStartsZ)
{
    const vdBezierSpan span({0, 0, 0}, {10, 0, 5}, {2, 6}, {8, 6});
    std::unique_ptr<vdSpan> first, second;
    ASSERT_TRUE(span.SplitAt(0.3, first, second));
    for (const vdSpan* piece : {first.get(), second.get()}) {
        EXPECT_TRUE(piece->IsBezier());
        EXPECT_EQ(piece->start.z, 0);
        EXPECT_EQ(piece->end.z, 0);
    }
    ASSERT_TRUE(span.SplitAt(1, first, second));
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(first->end.z, 5);
    ASSERT_TRUE(span.SplitAt(-0.1, first, second));
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(second->GetControlPoint(0), span.control1);
}

TEST(BezierSpan, SplitPiecesTraceTheOriginal)
{
    std::mt19937 random(41);
    // Staying clear of 0 and 1 guarantees that both pieces exist, as the lines below dereference
    // them unchecked.
    std::uniform_real_distribution<double> parameter(0.01, 0.99);
    for (int i = 0; i < 100; ++i) {
        const geCubicBezier curve = randomCurve(random, 30);
        const vdBezierSpan span = spanOf(curve);
        const double t = parameter(random);
        std::unique_ptr<vdSpan> first, second;
        ASSERT_TRUE(span.SplitAt(t, first, second));
        expectNear(first->end.XY(), span.PointAt(t), 1e-9, "split point");
        EXPECT_EQ(first->end, second->start);
        EXPECT_EQ(first->start, span.start);
        EXPECT_EQ(second->end.XY(), span.end.XY());
        for (double s : {0.2, 0.5, 0.9}) {
            // Each piece runs over its own 0 to 1. With t = 0.4 and s = 0.5, the first piece is at
            // 0.2 of the original and the second at 0.4 + 0.5 * 0.6 = 0.7.
            expectNear(first->PointAt(s), bernstein(curve, s * t), 1e-9, "first piece");
            expectNear(second->PointAt(s), bernstein(curve, t + s * (1 - t)), 1e-9, "second piece");
        }
    }
}

TEST(BezierSpan, ReverseAndTransform)
{
    vdBezierSpan span({0, 0, 1}, {10, 0, 2}, {2, 6}, {9, 3});
    const vdBezierSpan original = span;
    span.Reverse();
    EXPECT_EQ(span.start, original.end);
    EXPECT_EQ(span.control1, original.control2);
    EXPECT_EQ(span.control2, original.control1);
    for (double t : {0.1, 0.5, 0.77}) {
        expectNear(span.PointAt(t), original.PointAt(1 - t), 1e-12, "reversed");
    }
    // The second reversal restores the original order, so the expected values below are the
    // original points plus {1, 2}; z stays as it was.
    span.Reverse();
    span.Transform(geMatrix3::Translation({1, 2}));
    EXPECT_EQ(span.start, (gePoint3{1, 2, 1}));
    EXPECT_EQ(span.control1, (gePoint2{3, 8}));
    EXPECT_EQ(span.control2, (gePoint2{10, 5}));
    // PointAt clamps.
    EXPECT_EQ(span.PointAt(-1), span.start.XY());
    EXPECT_EQ(span.PointAt(7), span.end.XY());
}

// Beyond either end the nearest parameter stops at 0 or 1. From {-2, -1} to the start the squared
// distance is 4 + 1 = 5, and from {12, 0} to the end it is 4.
TEST(BezierSpan, DistanceNearTheStart)
{
    const vdBezierSpan span({0, 0, 0}, {10, 0, 0}, {3, 5}, {7, 5});
    double t = -1;
    gePoint2 closest;
    EXPECT_EQ(span.GetDistance({-2, -1}, &t, &closest), 5);
    EXPECT_EQ(t, 0);
    EXPECT_EQ(closest, (gePoint2{0, 0}));
    EXPECT_EQ(span.GetDistance({12, 0}, &t, &closest), 4);
    EXPECT_EQ(t, 1);
}

// The nearest point agrees with a dense search along the curve.
TEST(BezierSpan, NearestPointAgreesWithBruteForce)
{
    std::mt19937 random(43);
    std::uniform_real_distribution<double> coordinate(-15, 15);
    for (int i = 0; i < 200; ++i) {
        const geCubicBezier curve = randomCurve(random, 10);
        const gePoint2 point{coordinate(random), coordinate(random)};
        double best = DBL_MAX;
        double bestT = 0;
        for (int k = 0; k <= 20000; ++k) {
            const double d = (bernstein(curve, k / 20000.0) - point).LengthSquared();
            if (d < best) {
                best = d;
                bestT = k / 20000.0;
            }
        }
        // Starts outside 0 to 1, so a call that failed to set it would show up in the last check.
        double t = -1;
        const gePoint2 nearest = BezierNearestPoint(point, curve, t);
        const double found = (nearest - point).LengthSquared();
        // The bound is one-sided because the grid only samples the curve: a true nearest point
        // between two samples may be closer than the best of them.
        EXPECT_LE(found, best + 1e-9) << "brute force t " << bestT << ", found t " << t;
        EXPECT_NEAR(std::sqrt(found), std::sqrt(best), 1e-3);
        // Ties the two results together: the returned point must be the curve's own point at the
        // returned parameter.
        expectNear(nearest, bernstein(curve, t), 1e-9, "nearest point at its parameter");
    }
}

// The form is a degree 5 Bezier curve whose y is (curve - point) · derivative, degree 3 plus
// degree 2. That is half the derivative of the squared distance, so an interior nearest point is
// where y crosses zero. Control x values spaced k / 5 make x equal to t, which lets a crossing's x
// be read as the parameter.
TEST(CubicBezier, DegreeFiveFormIsTheDistanceDerivative)
{
    std::mt19937 random(47);
    for (int i = 0; i < 20; ++i) {
        const geCubicBezier curve = randomCurve(random, 10);
        const gePoint2 point = randomCurve(random, 10).p[0];
        gePoint2 form[6];
        BezierToDegree5Form(point, curve, form);
        for (int k = 0; k <= 5; ++k) {
            EXPECT_DOUBLE_EQ(form[k].x, k / 5.0);
        }
        for (double t : {0.0, 0.13, 0.5, 0.71, 1.0}) {
            const double expected = geDot(bernstein(curve, t) - point, bernsteinDerivative(curve, t));
            const gePoint2 value = BezierEvaluate(form, 5, t, nullptr, nullptr);
            // The allowance grows with the expected value, since the dot product can run into the
            // hundreds, where a fixed 1e-9 would be needlessly strict.
            EXPECT_NEAR(value.y, expected, 1e-9 * (1 + std::fabs(expected)));
            EXPECT_NEAR(value.x, t, 1e-15);
        }
    }
}

TEST(CubicBezier, BisectAndEvaluate)
{
    const geCubicBezier curve{{{0, 0}, {1, 3}, {4, 3}, {6, -1}}};
    geCubicBezier left, right;
    curve.Bisect(left, right);
    EXPECT_EQ(left.p[0], curve.p[0]);
    EXPECT_EQ(right.p[3], curve.p[3]);
    EXPECT_EQ(left.p[3], right.p[0]);
    // Worked by hand, the middle is ((0 + 3 + 12 + 6) / 8, (0 + 9 + 9 - 1) / 8) = (2.625, 2.125).
    expectNear(left.p[3], bernstein(curve, 0.5), 1e-15, "middle");
    geCubicBezier splitLeft, splitRight;
    // The general split at 0.5 has to give the same eight control points as the dedicated halving.
    BezierSplit(curve, 0.5, splitLeft, splitRight);
    for (int i = 0; i < 4; ++i) {
        expectNear(splitLeft.p[i], left.p[i], 1e-15, "left half");
        expectNear(splitRight.p[i], right.p[i], 1e-15, "right half");
    }
    expectNear(BezierPointAt(curve, 0.3), bernstein(curve, 0.3), 1e-14, "point at 0.3");
    EXPECT_EQ(BezierPointAt(curve, 1.5), curve.p[3]);
    // The controls lie about 3.1 and 3.6 from the chord, or 9.8 and 13.1 squared: below 100, so
    // the curve counts as flat, but above 1.
    EXPECT_EQ(curve.Flatness(100), 0);
    EXPECT_GT(curve.Flatness(1), 1);
}

// Counts sign changes between neighbouring y values. In {0, 3, 3, -1} the step from 0 to 3 is one
// and the step from 3 to -1 another, while a run of zeros has none.
TEST(CubicBezier, CrossingCount)
{
    struct Case {
        const char* name;
        double y[4];
        int crossings;
    };
    const Case cases[] = {
        {"one change", {1, 3, 3, -1}, 1},
        {"none", {1, 2, 3, 4}, 0},
        {"alternating", {1, -1, 1, -1}, 3},
        {"a zero counts as a change of sign", {0, 3, 3, -1}, 2},
        {"all zero", {0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        gePoint2 polygon[4];
        for (int i = 0; i < 4; ++i) {
            polygon[i] = {i / 3.0, c.y[i]};
        }
        // The second argument is the degree, one less than the number of points.
        EXPECT_EQ(BezierCrossingCount(polygon, 3), c.crossings) << c.name;
    }
}

}  // namespace
