/*
 * Checks vdArcSpan, an arc given by its two ends and a bulge, tan(sweep / 4) with a sign for the
 * side, held within -1 to 1 so that an arc is at most a half circle. Small arcs with round numbers
 * pin down exact answers, and seeded random arcs are compared with the same quantity worked out
 * here by a plain formula or a dense search. The flattening tests collect the points of a walk
 * with walkSpan and compare their count and places with the step rule; the others cover splitting,
 * distance and parameter search, building an arc from a point or a centre, tangents and
 * transforms.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>

#include "core/arc_span.h"
#include "core/geometry2d.h"
#include "core/geometry_tolerances.h"
#include "span_test_support.h"

namespace {


// The upper half of the unit circle: a bulge of 1 is tan(pi / 4), a sweep of pi, and its sign
// takes the arc anticlockwise from (1, 0) over (0, 1) to (-1, 0). Several tests rely on radius 1
// and the centre at the origin.
vdArcSpan halfCircle()
{
    return vdArcSpan({1, 0, 0}, {-1, 0, 0}, 1);
}

TEST(ArcSpan, HalfCircleGeometry)
{
    const vdArcSpan arc = halfCircle();
    EXPECT_EQ(arc.type, 0);
    EXPECT_TRUE(arc.IsAnticlockwise());
    EXPECT_EQ(arc.GetMidPoint(), (gePoint3{0, 1, 0}));
    gePoint2 centre;
    // The return value is the radius, and the centre comes back through the argument.
    EXPECT_EQ(arc.GetCentre(centre), 1);
    EXPECT_EQ(centre, (gePoint2{0, 0}));
    double radius = 0;
    EXPECT_DOUBLE_EQ(arc.GetSweepAngle(&radius), std::numbers::pi);
    EXPECT_EQ(radius, 1);
    // The parameter is not proportional to the angle. At t = 0.25 the half circle has x = (0.5625
    // - 0.0625) / 0.625 = 0.8 and y = 0.375 / 0.625 = 0.6, about 36.9 degrees round instead of 45.
    expectNear(arc.PointAt(0.25), {0.8, 0.6}, 1e-15, "t = 0.25");
    EXPECT_EQ(arc.PointAt(0.5), (gePoint2{0, 1}));
    // Parameters outside 0 to 1 are held to the nearer end and do not run on round the circle.
    EXPECT_EQ(arc.PointAt(-1), (gePoint2{1, 0}));
    EXPECT_EQ(arc.PointAt(2), (gePoint2{-1, 0}));
    EXPECT_EQ(arc.GetControlPoint(0), (gePoint2{0, 1}));
    EXPECT_TRUE(arc.GetControlPoint(1).IsUnset());
    EXPECT_EQ(arc.GetCurveKind(), 1);
    EXPECT_FALSE(arc.IsBezier());

    vdSnapPoint snap;
    EXPECT_EQ(arc.GetMidSnapCount(), 2);
    ASSERT_TRUE(arc.GetMidSnapPoint(0, 0.01, snap));
    EXPECT_EQ(snap.kind, 2);
    EXPECT_EQ(snap.y, 1);
    ASSERT_TRUE(arc.GetMidSnapPoint(1, 0.01, snap));
    EXPECT_EQ(snap.kind, 3);
    EXPECT_EQ(snap.x, 0);
    // Filled with values no snap here has, to show that a refused index leaves the caller's snap
    // as it was.
    snap = {9, 9, 9};
    EXPECT_FALSE(arc.GetMidSnapPoint(2, 0.01, snap));
    EXPECT_EQ(snap.kind, 9);
}

TEST(ArcSpan, ConstructorClampsTheBulge)
{
    struct Case {
        double given;
        double stored;
    };
    // Values beyond a half circle are cut to 1 or -1 with their sign kept, so 1.5 is stored as 1
    // and -3 as -1; the limits themselves and values between pass unchanged.
    for (const Case c : {Case{1.5, 1}, Case{-3, -1}, Case{0.25, 0.25}, Case{-1, -1}}) {
        EXPECT_EQ(vdArcSpan({0, 0, 0}, {1, 0, 0}, c.given).bulge, c.stored) << c.given;
    }
    EXPECT_EQ(vdArcSpan({0, 0, 0}, {1, 0, 0}, 0.5, 12).type, 12);
    EXPECT_EQ(vdArcSpan().bulge, 0);
}

TEST(ArcSpan, BulgeFollowsTheSweep)
{
    // tan(sweep / 4) = |bulge| for arcs of every size up to a half circle, both ways.
    for (double bulge : {-1.0, -0.7, -0.2, 0.05, 0.41421356237309515, 0.9}) {
        // The bulge 0.41421356237309515 is tan(pi / 8), so its sweep is pi / 2, a quarter circle.
        const vdArcSpan arc({2, 3, 0}, {5, -1, 0}, bulge);
        EXPECT_NEAR(std::tan(arc.GetSweepAngle() / 4), std::fabs(bulge), 1e-12) << bulge;
        // The midpoint lies on the side the bulge says: right of start -> end when positive.
        EXPECT_EQ(geSideOfLine(arc.GetMidPoint().XY(), arc.start.XY(), arc.end.XY()), bulge > 0 ? -1 : 1) << bulge;
        EXPECT_NEAR(vdArcBulgeFromMidPoint(arc.start.XY(), arc.end.XY(), arc.GetMidPoint().XY()), bulge, 1e-12);
    }
    // With bulge 0 there is no circle: the radius is given as 0, the centre as the middle of the
    // chord, and the sweep still as pi. Code that uses the sweep must look at the radius first, or
    // it takes a straight arc for a half circle.
    const vdArcSpan flat({0, 0, 0}, {2, 0, 0}, 0);
    gePoint2 centre;
    EXPECT_EQ(flat.GetCentre(centre), 0);
    EXPECT_EQ(centre, (gePoint2{1, 0}));
    EXPECT_DOUBLE_EQ(flat.GetSweepAngle(), std::numbers::pi);
}

TEST(ArcSpan, FlattenCounts)
{
    struct Case {
        const char* name;
        double tolerance;
        size_t points;
    };
    // The counts follow from radius 1 and sweep pi. For 0.001 the step is 2 * acos(0.999), about
    // 0.0894, and pi / 0.0894 is about 35.1, so 36 pieces and 37 points. For 0.1 the step would be
    // about 0.9 and is cut to pi / 20, which gives 20 pieces. For 3 the cosine would be -2, which
    // no angle has, and just the ends remain.
    const Case cases[] = {
        {"0.001: 36 pieces", 0.001, 37},
        {"0.1: limited to pi / 20", 0.1, 21},
        {"1.5: beyond the radius, still limited", 1.5, 21},
        {"3: beyond the diameter, ends only", 3, 2},
    };
    const vdArcSpan arc = halfCircle();
    for (const Case& c : cases) {
        const Walk walk = walkSpan(arc, false, c.tolerance);
        EXPECT_TRUE(walk.result) << c.name;
        EXPECT_EQ(walk.points.size(), c.points) << c.name;
        expectPositions(walk, c.name);
        for (const WalkedPoint& p : walk.points) {
            // The arc's own type is 0, but its flattened points are reported with kind 1. Compare
            // the walk of the ends only, which reports the arc's code.
            EXPECT_EQ(p.kind, 1) << c.name;
        }
    }
    // A tolerance of zero or less is refused before the callback gets a point, so a caller is not
    // left with half a walk.
    for (double refused : {0.0, -1.0}) {
        const Walk walk = walkSpan(arc, false, refused);
        EXPECT_FALSE(walk.result);
        EXPECT_TRUE(walk.points.empty());
    }
}

// The walk's count of pieces as it was worked out before short arcs were
// told apart without their angles: from the computed sweep and the step
// whose chord lies the tolerance inside the circle.
double piecesByTheStepRule(const vdArcSpan& arc, double tolerance)
{
    double radius = 0.0;
    gePoint2 centre;
    const double sweep = arc.GetSweepAngle(&radius, &centre);
    // A straight arc is reported with radius 0; returning here keeps the division by the radius
    // below from being reached.
    if (radius == 0.0) {
        return 1.0;
    }
    // A chord that spans the angle step lies radius * (1 - cos(step / 2)) inside the circle at its
    // middle. Setting this equal to the tolerance and solving for step gives the line below.
    double step = 2.0 * std::acos((radius - tolerance) / radius);
    if (step > vdArcMaxFlattenStep) {
        step = vdArcMaxFlattenStep;
    }
    const double pieces = std::ceil(sweep / step);
    // With a tolerance beyond the diameter acos gets a value under -1 and gives NaN. NaN passes
    // the step limit unchanged, since the comparison there is false, and fails this one as well,
    // so the answer is 1. Turning the condition round to pieces < 2 would let NaN through.
    return pieces >= 2.0 ? std::min(pieces, vdArcMaxFlattenPieces) : 1.0;
}

// Arcs whose sagitta lies about the tolerance (where one piece turns into
// two), tiny and huge, near the origin and far from it, either way round:
// the walk gives the points the step rule gives, and its ends exactly.
TEST(ArcSpan, ShortArcsFlattenByTheStepRule)
{
    std::mt19937_64 random(59);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int endsOnly = 0;
    int pieced = 0;
    for (int k = 0; k < 20000; ++k) {
        // Tolerances run from 0.0001 to 0.1, and the radius below from 1 to ten million times the
        // tolerance, evenly spread over the powers of ten.
        const double tolerance = std::pow(10.0, -4.0 + 3.0 * unit(random));
        const double radius = tolerance * std::pow(10.0, 7.0 * unit(random));
        // Sagittas of 0.2 to 5 tolerances, within a half circle.
        const double sagitta = std::min(radius, tolerance * std::pow(5.0, 2.0 * unit(random) - 1.0));
        // Half the sweep, from sagitta = radius * (1 - cos(half)). The cap at the radius above
        // keeps the cosine from going below 0, so half stays within pi / 2 and the arc within a
        // half circle.
        const double half = std::acos(1.0 - sagitta / radius);
        // One arc in three is centred on the origin; for the others each centre coordinate can be
        // as large as 5000, where rounding of the ends matters far more for a tiny radius.
        const double far = k % 3 == 0 ? 0.0 : std::pow(10.0, 4.0 * unit(random));
        const gePoint2 centre(far * (unit(random) - 0.5), far * (unit(random) - 0.5));
        const double mid = 2.0 * std::numbers::pi * unit(random);
        const double sign = k % 2 == 0 ? 1.0 : -1.0;
        const gePoint3 from(centre.x + radius * std::cos(mid - half), centre.y + radius * std::sin(mid - half), 1.0);
        const gePoint3 to(centre.x + radius * std::cos(mid + half), centre.y + radius * std::sin(mid + half), 1.0);
        // The sweep is 2 * half, so the bulge tan(sweep / 4) is tan(half / 2). Swapping the ends
        // and negating the bulge gives the same curve walked clockwise.
        const vdArcSpan arc = sign > 0 ? vdArcSpan(from, to, std::tan(half / 2.0))
                                       : vdArcSpan(to, from, -std::tan(half / 2.0));
        const double pieces = piecesByTheStepRule(arc, tolerance);
        const Walk walk = walkSpan(arc, false, tolerance);
        ASSERT_TRUE(walk.result);
        // The count must agree exactly, also where the sweep is close to one step and a rounding
        // error could tip it to the other side.
        ASSERT_EQ(double(walk.points.size()), pieces + 1.0)
            << "radius " << radius << " sagitta " << sagitta << " tolerance " << tolerance << " far " << far;
        EXPECT_EQ(walk.points.front().point, arc.start);
        EXPECT_EQ(walk.points.back().point, arc.end);
        EXPECT_EQ(walk.points.front().kind, vdSpanLine);
        (pieces == 1.0 ? endsOnly : pieced) += 1;
    }
    // Both sides of the turn are well tried.
    EXPECT_GT(endsOnly, 2000);
    // Guards the test itself: if a change to the ranges above sent nearly all 20000 arcs to one
    // side, the comparison would still pass but try little.
    EXPECT_GT(pieced, 2000);
    // Tiny and flat arcs, and a bulge of a whole half circle.
    for (const double bulge : {1e-300, 1e-17, 1e-12, 1e-9, 0.49, 0.5, 0.51, 1.0}) {
        for (const double chord : {1e-9, 1e-3, 1.0, 1e3}) {
            // The offset start makes the short chords hard: near 5000 neighbouring doubles are
            // about 9e-13 apart, so a chord of 1e-9 keeps only about three digits.
            const vdArcSpan arc({5e3, -7e3, 0.0}, {5e3 + chord, -7e3 + chord / 3.0, 0.0}, bulge);
            for (const double tolerance : {1e-6, 1e-2, 10.0}) {
                EXPECT_EQ(double(walkSpan(arc, false, tolerance).points.size()),
                          piecesByTheStepRule(arc, tolerance) + 1.0)
                    << bulge << " " << chord << " " << tolerance;
            }
        }
    }
}

TEST(ArcSpan, EndsOnlyReportsTheEndsWithTheArcsCode)
{
    for (int code : {0, 11, 12}) {
        // The ends have different z values, 2 and 3, so the comparisons below also show that each
        // end keeps its own.
        const vdArcSpan arc({1, 0, 2}, {-1, 0, 3}, 1, code);
        const Walk walk = walkSpan(arc, true, 0.001);
        EXPECT_TRUE(walk.result);
        ASSERT_EQ(walk.points.size(), 2u);
        EXPECT_EQ(walk.points[0].point, arc.start);
        EXPECT_EQ(walk.points[1].point, arc.end);
        EXPECT_EQ(walk.points[0].kind, code);
        EXPECT_EQ(walk.points[1].kind, code);
    }
    EXPECT_FALSE(walkSpan(halfCircle(), true, 0.001, 1).result);
    EXPECT_FALSE(walkSpan(halfCircle(), false, 0.001, 5).result);
}

// Random arcs: flattened points lie on the circle at angles k / n of the
// sweep, the count follows the step rule, interior points carry the start's
// z, and no chord sags further from the arc than the tolerance.
TEST(ArcSpan, FlattenedPointsLieOnTheArc)
{
    std::mt19937 random(23);
    std::uniform_real_distribution<double> coordinate(-50, 50);
    std::uniform_real_distribution<double> bulgeValue(-1, 1);
    std::uniform_real_distribution<double> logTolerance(-4, 0);
    for (int i = 0; i < 200; ++i) {
        // Start and end differ in z, so an interior point that took the end's z, or one in
        // between, would be noticed.
        const vdArcSpan arc({coordinate(random), coordinate(random), 1.5},
                            {coordinate(random), coordinate(random), -2}, bulgeValue(random));
        const double tolerance = std::pow(10.0, logTolerance(random));
        double radius = 0;
        gePoint2 centre;
        const double sweep = arc.GetSweepAngle(&radius, &centre);
        const Walk walk = walkSpan(arc, false, tolerance);
        ASSERT_TRUE(walk.result);
        expectPositions(walk, "random arc");

        // The order of the arguments matters. If the tolerance exceeds the diameter, acos gives
        // NaN, and std::min returns its first argument when the comparison is false, so the NaN
        // survives for the isnan test below. Swapped, it would give pi / 20 and a wrong count.
        const double step = std::min(2 * std::acos((radius - tolerance) / radius), std::numbers::pi / 20);
        const double pieces = std::ceil(sweep / step);
        const size_t expectedPoints = std::isnan(step) || pieces < 2 ? 2 : static_cast<size_t>(pieces) + 1;
        ASSERT_EQ(walk.points.size(), expectedPoints) << "radius " << radius << " tolerance " << tolerance;

        for (size_t k = 0; k < walk.points.size(); ++k) {
            const gePoint3& p = walk.points[k].point;
            // The allowance grows with the radius, because a bulge near 0 puts the centre very far
            // away and rounding grows with that distance.
            EXPECT_NEAR((p.XY() - centre).Length(), radius, 1e-9 * radius);
            if (k > 0 && k + 1 < walk.points.size()) {
                EXPECT_EQ(p.z, arc.start.z);
                // Point k of n pieces stands at k / n of the sweep. The sweep has no sign, so the
                // direction is put in here, negative for clockwise.
                const double angle = (arc.IsAnticlockwise() ? sweep : -sweep) * static_cast<double>(k) /
                                     static_cast<double>(walk.points.size() - 1);
                const gePoint2 from = arc.start.XY() - centre;
                const gePoint2 expected(centre.x + from.x * std::cos(angle) - from.y * std::sin(angle),
                                        centre.y + from.x * std::sin(angle) + from.y * std::cos(angle));
                expectNear(p.XY(), expected, 1e-9 * radius, "angle k / n");
            }
            if (k > 0) {
                // The sagitta of the chord between this point and the previous one.
                const double halfChord = (p.XY() - walk.points[k - 1].point.XY()).Length() / 2;
                // For a chord about as long as the diameter the difference can round to just below
                // 0; the maximum keeps the square root from giving NaN.
                const double deviation = radius - std::sqrt(std::max(0.0, radius * radius - halfChord * halfChord));
                if (expectedPoints > 2) {
                    EXPECT_LE(deviation, tolerance + 1e-9 * radius);
                }
            }
        }
        EXPECT_EQ(walk.points.back().point, arc.end);
    }
}

// A flattening's interior points are exactly centre + the start turned by
// k steps, bit for bit, however often the same steps come round (drawings
// flatten thousands of arcs of one sweep), and while another arc is
// flattened from inside a flattening's callback.
TEST(ArcSpan, FlattenedPointsAreTheSameEveryTimeAndWhenNested)
{
    // Repeats the arithmetic in a fixed order, since the results are compared for equality and not
    // within a tolerance. Each angle is increment * k and not a running sum, whose rounding errors
    // would add up. The increment is the sweep divided by the whole number of pieces, so it can be
    // smaller than step. There is no guard for NaN: the tolerance must stay below the diameter.
    auto exactPoints = [](const vdArcSpan& arc, double tolerance) {
        double radius = 0;
        gePoint2 centre;
        const double sweep = arc.GetSweepAngle(&radius, &centre);
        const double step = std::min(2 * std::acos((radius - tolerance) / radius), std::numbers::pi / 20);
        const double pieces = std::ceil(sweep / step);
        std::vector<gePoint2> points;
        const double increment = (arc.bulge > 0.0 ? sweep : -sweep) / pieces;
        const gePoint2 from = arc.start.XY() - centre;
        for (int64_t k = 1; k < static_cast<int64_t>(pieces); ++k) {
            const double angle = increment * static_cast<double>(k);
            const double c = std::cos(angle), s = std::sin(angle);
            points.push_back({centre.x + from.x * c - from.y * s, centre.y + from.x * s + from.y * c});
        }
        return points;
    };
    // Leaves out both ends, which the walk reports from the arc itself and exactPoints does not
    // list.
    auto interior = [](const Walk& walk) {
        std::vector<gePoint2> points;
        for (size_t k = 1; k + 1 < walk.points.size(); ++k)
            points.push_back(walk.points[k].point.XY());
        return points;
    };
    // Arcs of many sweeps and sizes, each flattened three times over.
    std::vector<vdArcSpan> arcs;
    for (int i = 0; i < 60; ++i) {
        // The bulge grows in size from 0.05 to 0.994 with alternating sign, so each sweep differs
        // and each arc stays within a half circle.
        const double bulge = (i % 2 == 0 ? 1.0 : -1.0) * (0.05 + 0.016 * i);
        arcs.emplace_back(gePoint3{1.0 + i, 2.0, 0.0}, gePoint3{3.0 + 1.5 * i, 4.0 - 0.1 * i, 0.0}, bulge);
    }
    for (const double tolerance : {0.5, 0.01, 1e-4}) {
        for (int round = 0; round < 3; ++round) {
            for (const vdArcSpan& arc : arcs) {
                const std::vector<gePoint2> expected = exactPoints(arc, tolerance);
                // Two empty lists would compare equal, so each arc must have at least one interior
                // point. Even the flattest has: a bulge of 0.05 sweeps about 0.2, more than the
                // largest step of pi / 20, about 0.157, which makes two pieces.
                ASSERT_GE(expected.size(), 1u);
                ASSERT_EQ(interior(walkSpan(arc, false, tolerance)), expected) << "tolerance " << tolerance;
            }
        }
    }
    // Every arc flattened again from inside the callback of another's
    // flattening: neither walk changes the other's points.
    const vdArcSpan outer({0.0, 0.0, 0.0}, {10.0, 0.0, 0.0}, 0.7);
    const std::vector<gePoint2> outerExpected = exactPoints(outer, 0.01);
    std::vector<gePoint2> outerPoints;
    bool nestedSame = true;
    const bool result = outer.VisitPoints(
        [&](const gePoint3& point, int position, const vdSpan&, int) {
            // The outer point is taken before the inner walks run, and the next one is due only
            // after they have finished. State shared between walks and overwritten by an inner one
            // would therefore show in the outer points that follow.
            if (position == vdPositionInterior)
                outerPoints.push_back(point.XY());
            for (const vdArcSpan& arc : arcs)
                nestedSame = nestedSame && interior(walkSpan(arc, false, 0.01)) == exactPoints(arc, 0.01);
            return true;
        },
        false, 0.01);
    EXPECT_TRUE(result);
    EXPECT_TRUE(nestedSame);
    EXPECT_EQ(outerPoints, outerExpected);
}

// The outline walk takes an arc's points appended to its own, not one by
// one through the walk's callback: the same points, bit for bit, after
// whatever the list held. Random arcs that are not flat within the
// tolerance, and the walks that give just the ends (a tolerance beyond the
// diameter, a straight arc).
TEST(ArcSpan, AppendedPointsAreTheWalksPointsAfterItsStart)
{
    std::vector<std::pair<vdArcSpan, double>> cases;
    std::mt19937 random(31);
    std::uniform_real_distribution<double> coordinate(-500, 500);
    std::uniform_real_distribution<double> bulgeValue(-1, 1);
    std::uniform_real_distribution<double> logTolerance(-4, 1);
    // Draws until 300 arcs are kept, because AppendPointsNotFlat is for arcs that do not flatten
    // to their ends and those that do are passed over here.
    while (cases.size() < 300) {
        const vdArcSpan arc({coordinate(random), coordinate(random), 1.5}, {coordinate(random), coordinate(random), -2},
                            bulgeValue(random));
        const double tolerance = std::pow(10.0, logTolerance(random));
        if (!arc.FlattensToItsEnds(tolerance))
            cases.emplace_back(arc, tolerance);
    }
    // These two are added without the filter. The first has a tolerance of 5 against a diameter of
    // 2, the second has no bulge, and both walks give two points.
    cases.emplace_back(halfCircle(), 5.0);
    cases.emplace_back(vdArcSpan({1, 1, 0}, {4, 5, 0}, 0.0), 0.01);
    int endsOnly = 0;
    for (const auto& [arc, tolerance] : cases) {
        // Both lists begin with the same point, which is not from the arc, so a call that cleared
        // or overwrote the list would fail the comparison.
        std::vector<gePoint2> expected{{7.0, -7.0}};
        const Walk walk = walkSpan(arc, false, tolerance);
        ASSERT_TRUE(walk.result);
        // Starts at 1 because the appended points leave out the arc's start; a caller building an
        // outline must have that point in the list already.
        for (size_t k = 1; k < walk.points.size(); ++k)
            expected.push_back(walk.points[k].point.XY());
        endsOnly += walk.points.size() == 2 ? 1 : 0;
        std::vector<gePoint2> appended{{7.0, -7.0}};
        arc.AppendPointsNotFlat(appended, tolerance);
        ASSERT_EQ(appended.size(), expected.size()) << "tolerance " << tolerance;
        for (size_t k = 0; k < expected.size(); ++k) {
            // Comparing the bits is stricter than ==, which takes 0.0 and -0.0 as equal.
            ASSERT_EQ(std::bit_cast<uint64_t>(appended[k].x), std::bit_cast<uint64_t>(expected[k].x)) << k;
            ASSERT_EQ(std::bit_cast<uint64_t>(appended[k].y), std::bit_cast<uint64_t>(expected[k].y)) << k;
        }
    }
    // The two cases added by hand must really have been walks of just the ends.
    EXPECT_GE(endsOnly, 2);
}

TEST(ArcSpan, SplitIntoQuarters)
{
    const vdArcSpan arc = halfCircle();
    std::unique_ptr<vdSpan> first, second;
    ASSERT_TRUE(arc.SplitAt(0.5, first, second));
    const auto* a = dynamic_cast<vdArcSpan*>(first.get());
    const auto* b = dynamic_cast<vdArcSpan*>(second.get());
    ASSERT_TRUE(a && b);
    // Each half sweeps pi / 2, so its bulge is tan(pi / 8), about 0.414. Splitting the sweep does
    // not halve the bulge.
    EXPECT_NEAR(a->bulge, std::tan(std::numbers::pi / 8), 1e-12);
    EXPECT_NEAR(b->bulge, std::tan(std::numbers::pi / 8), 1e-12);
    EXPECT_NEAR(a->bulge, 0.41421356, 1e-8);
    EXPECT_EQ(a->end, (gePoint3{0, 1, 0}));
    EXPECT_EQ(b->start, a->end);

    // At either end of the range one piece is null and the other is the whole arc, so a caller
    // must test both before use. The pointers a and b must not be used from here on, since the
    // pieces they point to are replaced.
    ASSERT_TRUE(arc.SplitAt(0, first, second));
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(dynamic_cast<vdArcSpan*>(second.get())->bulge, 1);
    ASSERT_TRUE(arc.SplitAt(1, first, second));
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(first, nullptr);
}

// The two pieces of a split trace the original: their shared end is
// PointAt(t), and samples of each lie on the original arc.
TEST(ArcSpan, SplitPiecesTraceTheOriginal)
{
    std::mt19937 random(29);
    std::uniform_real_distribution<double> coordinate(-50, 50);
    std::uniform_real_distribution<double> bulgeValue(-1, 1);
    // Keeps clear of 0 and 1, where one piece would be null and the lines below would dereference
    // it.
    std::uniform_real_distribution<double> parameter(0.02, 0.98);
    for (int i = 0; i < 200; ++i) {
        const vdArcSpan arc({coordinate(random), coordinate(random), 4}, {coordinate(random), coordinate(random), 7},
                            bulgeValue(random), 11);
        // Nearly straight arcs are passed over: the radius is about chord / (4 * bulge), so the
        // centre moves far away and checks against it lose their accuracy.
        if (std::fabs(arc.bulge) < 0.01) {
            continue;
        }
        const double t = parameter(random);
        std::unique_ptr<vdSpan> first, second;
        ASSERT_TRUE(arc.SplitAt(t, first, second));
        EXPECT_EQ(first->type, 11);
        EXPECT_EQ(second->type, 11);
        EXPECT_EQ(first->start, arc.start);
        EXPECT_EQ(second->end, arc.end);
        EXPECT_EQ(first->end, second->start);
        // The shared end takes the start's z, 4, and not a value between 4 and 7.
        EXPECT_EQ(first->end.z, arc.start.z);
        const double scale = arc.GetChordLength();
        expectNear(first->end.XY(), arc.PointAt(t), 1e-12 * scale, "split point");
        gePoint2 centre;
        const double radius = arc.GetCentre(centre);
        for (const auto& piece : {first.get(), second.get()}) {
            // Same side as the original.
            EXPECT_EQ(static_cast<vdArcSpan*>(piece)->bulge > 0, arc.bulge > 0);
            for (double s : {0.1, 0.37, 0.5, 0.8}) {
                const gePoint2 p = piece->PointAt(s);
                EXPECT_NEAR((p - centre).Length(), radius, 1e-7 * radius);
                // GetDistance gives a squared distance, so the bound is scaled by the square of
                // the chord.
                EXPECT_LT(arc.GetDistance(p), 1e-12 * scale * scale);
            }
        }
    }
}

TEST(ArcSpan, ReverseKeepsTheShape)
{
    vdArcSpan arc({3, 1, 0}, {-2, 4, 1}, -0.6);
    const vdArcSpan original = arc;
    const gePoint2 middle = arc.GetMidPoint().XY();
    // Reversing swaps the ends and negates the bulge. Either change alone would put the arc on the
    // other side of its chord, which the midpoint check would show.
    arc.Reverse();
    EXPECT_EQ(arc.bulge, 0.6);
    EXPECT_EQ(arc.start, original.end);
    expectNear(arc.GetMidPoint().XY(), middle, 1e-12, "midpoint after reverse");
    arc.Reverse();
    EXPECT_EQ(arc.start, original.start);
    EXPECT_EQ(arc.end, original.end);
    EXPECT_EQ(arc.bulge, original.bulge);
}

TEST(ArcSpan, Distance)
{
    const vdArcSpan arc = halfCircle();
    struct Case {
        const char* name;
        gePoint2 point;
        double distance;
        double t;
        gePoint2 closest;
    };
    // The distances are squares: (0, 3) is 2 from the top and gives 4, and (-1.5, -3) gives 0.25 +
    // 9 = 9.25 to the end. From the centre each point of the arc is equally near, and the middle
    // is the answer. Below the chord the nearer end wins, and a tie goes to the end, t = 1.
    const Case cases[] = {
        {"centre", {0, 0}, 1, 0.5, {0, 1}},
        {"near the centre", {1e-8, 0}, 1, 0.5, {0, 1}},
        {"outside above", {0, 3}, 4, 0.5, {0, 1}},
        {"inside below the midpoint", {0, 0.5}, 0.25, 0.5, {0, 1}},
        {"outside the sector, nearer the start", {2, -1}, 2, 0, {1, 0}},
        {"outside the sector, nearer the end", {-1.5, -3}, 9.25, 1, {-1, 0}},
        {"outside the sector, a tie", {0, -1}, 2, 1, {-1, 0}},
    };
    for (const Case& c : cases) {
        double t = -1;
        gePoint2 closest;
        EXPECT_NEAR(arc.GetDistance(c.point, &t, &closest), c.distance, 1e-11) << c.name;
        EXPECT_NEAR(t, c.t, 1e-6) << c.name;
        expectNear(closest, c.closest, 1e-9, c.name);
    }

    // A point on the arc: its parameter found by the halving search.
    double t = -1;
    gePoint2 closest;
    // The point is (0.8, 0.6) moved out to twice the radius, so the nearest point is (0.8, 0.6)
    // itself, at t = 0.25 as in the geometry test.
    EXPECT_NEAR(arc.GetDistance({0.8 * 2, 0.6 * 2}, &t, &closest), 1, 1e-12);
    EXPECT_NEAR(t, 0.25, 1e-6);
    expectNear(closest, {0.8, 0.6}, 1e-12, "on the arc");
}

TEST(ArcSpan, ParameterOfPointsOnTheArc)
{
    struct Case {
        const char* name;
        double bulge;
        double t;
    };
    // On a half circle t = 0.25 lies about 36.9 degrees from the start, while the angular middle
    // of that first half, 45 degrees, is at t = 1 - sqrt(0.5), about 0.293. The value 0.27 falls
    // between the two.
    const Case cases[] = {
        {"start", 1, 0},
        {"end", 1, 1},
        {"middle", 1, 0.5},
        // Nearer the start than the middle by angle, beyond t = 0.25 by
        // parameter: halving on the distances to the range's ends lost it.
        {"between the angular and the parametric middle", 1, 0.27},
        {"clockwise", -0.8, 0.61},
        {"shallow", 0.05, 0.9},
        {"near the end", 0.7, 0.999},
    };
    for (const Case& c : cases) {
        const vdArcSpan arc({3, 1, 0}, {-2, 6, 0}, c.bulge);
        EXPECT_NEAR(arc.FindParameter(arc.PointAt(c.t), 0, 1, 1e-24), c.t, 1e-9) << c.name;
        // A looser last argument stops the search sooner: 1e-12 finds the parameter to 1e-5, where
        // 1e-24 above finds it to 1e-9.
        EXPECT_NEAR(arc.FindParameter(arc.PointAt(c.t), 0, 1, 1e-12), c.t, 1e-5) << c.name;
    }
}

TEST(ArcSpan, ShallowArcAnswersAsItsChord)
{
    // Sagitta 1e-5 (squared 1e-10, below 1e-9).
    const vdArcSpan arc({-1, 0, 0}, {1, 0, 0}, 1e-5);
    double t = -1;
    gePoint2 closest;
    // The chord from -1 to 1 is used in place of the arc: x = 0.5 is three quarters along it, and
    // the point 2 above it gives the square 4.
    EXPECT_DOUBLE_EQ(arc.GetDistance({0.5, 2}, &t, &closest), 4);
    EXPECT_DOUBLE_EQ(t, 0.75);
    EXPECT_EQ(closest, (gePoint2{0.5, 0}));
}

// The nearest point agrees with a dense search along the arc.
TEST(ArcSpan, DistanceAgreesWithBruteForce)
{
    std::mt19937 random(31);
    std::uniform_real_distribution<double> coordinate(-10, 10);
    std::uniform_real_distribution<double> bulgeValue(-1, 1);
    for (int i = 0; i < 100; ++i) {
        const vdArcSpan arc({coordinate(random), coordinate(random), 0}, {coordinate(random), coordinate(random), 0},
                            bulgeValue(random));
        const gePoint2 point{coordinate(random), coordinate(random)};
        double best = DBL_MAX;
        for (int k = 0; k <= 20000; ++k) {
            best = std::min(best, (arc.PointAt(k / 20000.0) - point).LengthSquared());
        }
        double t = -1;
        gePoint2 closest;
        const double distance = arc.GetDistance(point, &t, &closest);
        // A sampled point cannot be nearer than the true nearest one, so the answer may be above
        // the best sample only by rounding. The check after it is looser, since the samples can
        // miss the nearest point by part of their spacing.
        EXPECT_LE(distance, best + 1e-9);
        EXPECT_NEAR(std::sqrt(distance), std::sqrt(best), 2e-3);
        EXPECT_NEAR((closest - point).LengthSquared(), distance, 1e-9);
        // The parameter and the closest point are separate results; this ties them together, so
        // neither can be right alone.
        expectNear(arc.PointAt(t), closest, 1e-5 * (1 + arc.GetChordLength()), "parameter of the closest point");
    }
}

TEST(ArcSpan, ThroughPoint)
{
    const gePoint3 start{0, 0, 0}, end{2, 0, 0};
    struct Case {
        const char* name;
        gePoint2 through;
        double bulge;
    };
    // The bulge of an arc through the point above the chord's middle is its height over half the
    // chord, here 1. A height of 3 would need a bulge of 3 and is cut to 1; the sign is positive
    // to the right of start to end, which is below this chord.
    const Case cases[] = {
        {"beyond a half circle, right", {1, -3}, 1},
        {"beyond a half circle, left", {1, 5}, -1},
        {"the half circle's top, right", {1, -1}, 1},
        {"a quarter-sized arc, left", {1, std::tan(std::numbers::pi / 8)}, -std::tan(std::numbers::pi / 8)},
        {"collinear", {0.5, 0}, 0},
    };
    for (const Case& c : cases) {
        const vdArcSpan arc = vdArcSpan::ThroughPoint(start, end, c.through, 8);
        EXPECT_EQ(arc.type, 8) << c.name;
        EXPECT_NEAR(arc.bulge, c.bulge, 1e-12) << c.name;
    }
    // A point off the minor arc's circle still gives the arc through it.
    vdArcSpan arc({0, 0, 0}, {4, 0, 0}, 0);
    EXPECT_FALSE(arc.SetControlPoint(1, {2, 1}));
    // The circle through (0, 0), (4, 0) and (3, -1) has its centre at (2, 1) and radius sqrt(5).
    // The arc reaches sqrt(5) - 1, about 1.236, below the chord, and over half the chord, 2, that
    // is a bulge of about 0.618.
    ASSERT_TRUE(arc.SetThroughPoint(0, {3, -1}));
    EXPECT_GT(arc.bulge, 0);
    EXPECT_LT(arc.GetDistance({3, -1}), 1e-20);
    EXPECT_NEAR(arc.GetArcMidPoint(0).y, -arc.bulge * 2, 1e-12);
}

TEST(ArcSpan, FromCentre)
{
    struct Case {
        const char* name;
        gePoint3 start, end;
        gePoint2 centre;
        bool anticlockwise;
        double bulge;
    };
    const double quarter = std::tan(std::numbers::pi / 8);
    // The flag decides only for a half circle, where the centre lies on the chord and both ways
    // round are equally long. Otherwise the shorter way is taken, whichever the flag says: the
    // quarter from (1, 0) to (0, 1) is anticlockwise although the flag is false.
    const Case cases[] = {
        {"half circle anticlockwise", {1, 0, 0}, {-1, 0, 0}, {0, 0}, true, 1},
        {"half circle clockwise", {1, 0, 0}, {-1, 0, 0}, {0, 0}, false, -1},
        {"quarter, flag ignored", {1, 0, 0}, {0, 1, 0}, {0, 0}, false, quarter},
        {"quarter the other way", {0, 1, 0}, {1, 0, 0}, {0, 0}, true, -quarter},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(vdArcSpan::FromCentre(c.start, c.end, c.centre, c.anticlockwise).bulge, c.bulge, 1e-12) << c.name;
    }
    // A vanishing radius gives a straight arc instead of a division by almost nothing, and for a
    // half circle the radius's sign gives the direction. Ends that coincide give 0 as well.
    EXPECT_EQ(vdArcBulgeFromRadius({0, 0}, {2, 0}, 1e-25, {1, 0}), 0);
    EXPECT_EQ(vdArcBulgeFromRadius({0, 0}, {2, 0}, -1, {1, 0}), -1);
    EXPECT_EQ(vdArcBulgeFromMidPoint({1, 1}, {1, 1}, {5, 5}), 0);
    EXPECT_EQ(vdArcBulgeFromMidPointClamped({0, 0}, {2, 0}, {1, -3}), 1);
}

TEST(ArcSpan, MidPointOfAnyBulge)
{
    struct Case {
        const char* name;
        gePoint3 start, end;
        double bulge;
        bool unset;
        gePoint3 expected;
    };
    // Unlike a span, this function takes bulges beyond 1. Three quarters of a circle is tan(3 * pi
    // / 8) = 1 + sqrt(2); the middle lies that many half chords, about 1.707, to the right of the
    // chord's middle (0.5, -0.5), which is (-0.707, 0.707). The z comes from the start. Ends 1e-10
    // apart give an unset point, but ends that differ only in z give the start.
    const Case cases[] = {
        {"half circle", {1, 0, 2}, {-1, 0, 3}, 1, false, {0, 1, 2}},
        {"three quarters of a circle", {1, 0, 0}, {0, -1, 0}, 1 + std::sqrt(2.0), false,
         {-std::sqrt(0.5), std::sqrt(0.5), 0}},
        {"clockwise", {1, 0, 0}, {-1, 0, 0}, -0.5, false, {0, -0.5, 0}},
        {"ends 1e-10 apart", {1, 1, 1}, {1, 1 + 1e-10, 1}, 1, true, {}},
        {"ends apart only in z", {1, 1, 0}, {1, 1, 1}, 1, false, {1, 1, 0}},
    };
    for (const Case& c : cases) {
        const gePoint3 middle = vdArcMidPoint(c.start, c.end, c.bulge);
        EXPECT_EQ(middle.IsUnset(), c.unset) << c.name;
        // An unset middle has no coordinates to compare, so the expected point of that case is
        // left empty.
        if (!c.unset) {
            EXPECT_NEAR(middle.x, c.expected.x, 1e-12) << c.name;
            EXPECT_NEAR(middle.y, c.expected.y, 1e-12) << c.name;
            EXPECT_EQ(middle.z, c.expected.z) << c.name;
        }
    }
    // For the bulges a span holds it is the span's midpoint.
    const vdArcSpan arc({3, 1, 0}, {-2, 4, 1}, -0.6);
    EXPECT_EQ(vdArcMidPoint(arc.start, arc.end, arc.bulge), arc.GetMidPoint());
}

TEST(ArcSpan, Tangents)
{
    const vdArcSpan arc({1, 0, 0}, {-1, 0, 0}, 1);
    // Both tangents point along the direction of travel: up at (1, 0) and down at (-1, 0). Walked
    // the other way, the arc again leaves upwards and arrives downwards, so the reversed arc has
    // the same two values.
    EXPECT_EQ(arc.GetStartTangent(true), (gePoint2{0, 1}));
    EXPECT_EQ(arc.GetEndTangent(true), (gePoint2{0, -1}));
    vdArcSpan reversed = arc;
    reversed.Reverse();
    EXPECT_EQ(reversed.GetStartTangent(true), (gePoint2{0, 1}));
    EXPECT_EQ(reversed.GetEndTangent(true), (gePoint2{0, -1}));
    // Not normalised: as long as the radius.
    const vdArcSpan large({4, 0, 0}, {-4, 0, 0}, 1);
    EXPECT_EQ(large.GetStartTangent(false), (gePoint2{0, 4}));
    const vdArcSpan straight({0, 0, 0}, {0, 3, 0}, 0);
    EXPECT_EQ(straight.GetStartTangent(true), (gePoint2{0, 1}));
    // A span whose ends coincide has no direction, and (1, 0) is given in place of a division by a
    // zero length.
    EXPECT_EQ(vdArcSpan({1, 1, 0}, {1, 1, 0}, 0).GetEndTangent(true), (gePoint2{1, 0}));
}

TEST(ArcSpan, TransformKeepsTheBulge)
{
    vdArcSpan arc({1, 0, 3}, {-1, 0, 3}, 1);
    // The right-hand matrix is applied first: (1, 0) is scaled to (2, 0) and then moved to (7, 5).
    // The other order would give (12, 10). The scaling is the same in x and y, so the arc stays
    // circular and its bulge holds; z is left alone.
    arc.Transform(geMatrix3::Translation({5, 5}) * geMatrix3::Scaling(2, 2));
    EXPECT_EQ(arc.bulge, 1);
    EXPECT_EQ(arc.start, (gePoint3{7, 5, 3}));
    EXPECT_EQ(arc.GetMidPoint(), (gePoint3{5, 7, 3}));
}

}  // namespace
