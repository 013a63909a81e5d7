/*
 * Tests the steps that make entered points, segments and arcs ready for the Voronoi computation:
 * scaling, placing the bounding points, line equations, arc splitting and the repair of sites that
 * touch or cross. The cases build input in the global vdEngine, run single steps by hand and check
 * the changed arrays. Segments have to go through vdPrepareSegments, and arcs through
 * vdPrepareArcs, before the intersection checks use them. Repairs change the input in place and
 * raise restartRequested, and one case runs the whole computation to see that such restarts come
 * to an end.
 */
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>

#include "offset/voronoi_tolerances.h"
#include "voronoi_test_support.h"
#include "tests/support/recording_log_sink.h"

using VoronoiPreprocess = VoronoiTest;

namespace {

// The engine's frame after bounds and scaling of the entered points.
void scaleEnteredInput()
{
    vdComputeBounds();
    vdScaleInput();
}

// Gives exactly 0 when both points have the same coordinates, so the merge tests can compare with
// 0.0 without a tolerance.
double pointDistance(int32_t i, int32_t j)
{
    return std::hypot(vdEngine.points[i].x - vdEngine.points[j].x, vdEngine.points[i].y - vdEngine.points[j].y);
}

// Signed distance of a point from a prepared segment's line.
double lineValue(int32_t segment, double x, double y)
{
    // The value is a true distance only because vdPrepareSegments scales (a, b) to length 1. It is
    // positive to the left of start -> end.
    const vdSegmentSite& s = vdEngine.segments[segment];
    return s.a * x + s.b * y + s.c;
}

}  // namespace

// low and high are opposite corners of the input box. transformed is kept apart from scale because
// a box can need shifting at scale 1.0, as UnitSideOffOrigin does.
struct ScalingCase {
    const char* name;
    TestPoint low, high;
    double scale;
    bool transformed;
};

class VoronoiScaling : public VoronoiTest, public testing::WithParamInterface<ScalingCase> {};

TEST_P(VoronoiScaling, ScalesByAPowerOfTwoIntoTheUnitBox)
{
    const ScalingCase& c = GetParam();
    // The third point lies on the lower side of the box, so the two corners alone decide the
    // extent.
    enterPoints({c.low, c.high, {(c.low.x + c.high.x) / 2, c.low.y}});
    scaleEnteredInput();
    EXPECT_EQ(vdEngine.scale, c.scale);
    EXPECT_EQ(vdEngine.inputScaled, c.transformed);
    const double extent = std::fmax(vdEngine.maxX - vdEngine.minX, vdEngine.maxY - vdEngine.minY);
    EXPECT_GE(extent, 0.5);
    EXPECT_LE(extent, vdUnitBoxLimit);
    // Every engine point maps back onto its input point exactly.
    const TestPoint inputs[] = {c.low, c.high};
    for (int k = 0; k < 2; ++k) {
        const vdPointSite& p = vdEngine.points[2 + k];
        // Dividing by a power of two only changes the exponent, so exact equality can be asked
        // for. What is left to prove is that taking the offset out and adding it back loses no
        // bit.
        EXPECT_EQ(p.x / vdEngine.scale + vdEngine.offsetX, inputs[k].x) << k;
        EXPECT_EQ(p.y / vdEngine.scale + vdEngine.offsetY, inputs[k].y) << k;
    }
    // The walks unscale by the inverse of every scale this makes.
    double inverse = 0.0;
    EXPECT_TRUE(vdExactInverse(vdEngine.scale, inverse));
}

// Multiplying by the inverse is dividing by the scale, to the bit, for every
// scale it is given for: values of every kind, rounding, overflowing and
// underflowing. Scales that are no power of two, or whose reciprocal is no
// double, have none.
TEST(VoronoiExactInverse, DividesBitForBitOrIsRefused)
{
    struct Case {
        double scale;
        bool exact;
    };
    // The limits lie at the ends of the exponent range. 0x1p1023 is accepted because its
    // reciprocal 2^-1023 is subnormal but exact, while 0x1p-1030 would need 2^1030, which is more
    // than a double can hold. -2.0 is refused although its reciprocal is exact, so a scale must
    // also be positive.
    const Case cases[] = {
        {1.0, true},         {0.5, true},         {4096.0, true},        {1.0 / 4096.0, true},
        {0x1p1000, true},    {0x1p-1022, true},   {0x1p-1030, false},    {0x1p1023, true},
        {3.0, false},        {0.1, false},        {-2.0, false},         {0.0, false},
        {INFINITY, false},   {NAN, false},        {1.0 + 0x1p-52, false}, {0x1p-1074, false},
    };
    const double values[] = {0.0,        -0.0,       1.0,           -3.0,        0.1,      1.0 / 3.0,
                             123456.789, 1e-300,     0x1p-1070,     1e300,       DBL_MAX,  -DBL_MIN,
                             INFINITY,   -INFINITY,  NAN,           0x1.fffffffffffffp-2, 7.5e-12};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        double inverse = 0.0;
        ASSERT_EQ(vdExactInverse(c.scale, inverse), c.exact);
        if (!c.exact)
            continue;
        for (const double value : values) {
            const double divided = value / c.scale;
            const double multiplied = value * inverse;
            // Bits are compared because == treats 0.0 and -0.0 as equal and a NaN as unequal to
            // itself.
            EXPECT_EQ(std::bit_cast<uint64_t>(multiplied), std::bit_cast<uint64_t>(divided)) << value;
        }
    }
}

// The longer side times the scale has to land between 0.5 and the box limit: 2 x 0.5 = 1, 0.3 x 2
// = 0.6, 3000 / 4096 = 0.73 and 0.001 x 512 = 0.512.
INSTANTIATE_TEST_SUITE_P(
    Cases, VoronoiScaling,
    testing::Values(ScalingCase{"AlreadyInUnitBox", {0.1, 0.2}, {0.7, 0.6}, 1.0, false},
                    ScalingCase{"SideTwo", {0.0, 0.0}, {2.0, 1.0}, 0.5, true},
                    ScalingCase{"SideThreeTenths", {0.0, 0.0}, {0.3, 0.1}, 2.0, true},
                    ScalingCase{"UnitSideOffOrigin", {5.0, 5.0}, {5.75, 6.0}, 1.0, true},
                    ScalingCase{"LargeDrawing", {-1200.0, 300.0}, {1800.0, 900.0}, 1.0 / 4096.0, true},
                    ScalingCase{"TinyText", {10.0, 10.0}, {10.001, 10.0005}, 512.0, true}),
    [](const testing::TestParamInfo<ScalingCase>& info) { return std::string(info.param.name); });

TEST_F(VoronoiPreprocess, BoundingPointsOfAUnitSquareLieOnePointZeroOneBeyondEachSide)
{
    enterPoints({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    vdAddPoint(0.5, 0.5);
    vdAddPoint(0.5, 0.5);  // the two trailing slots
    vdComputeBounds();
    // Setting the box by hand makes the expected corners follow from exact sides of 1: 0 - 1.01 =
    // -1.01 and 1 + 1.01 = 2.01.
    vdEngine.minX = 0;  // the box of the input proper
    vdEngine.minY = 0;
    vdEngine.maxX = 1;
    vdEngine.maxY = 1;
    vdPlaceBoundingPoints(1);
    const int32_t n = vdEngine.points.count;
    const struct {
        int32_t index;
        double x, y;
    } expected[] = {{0, -1.01, -1.01}, {1, -1.01, 2.01}, {n - 2, 2.01, -1.01}, {n - 1, 2.01, 2.01}};
    for (const auto& corner : expected) {
        EXPECT_DOUBLE_EQ(vdEngine.points[corner.index].x, corner.x) << corner.index;
        EXPECT_DOUBLE_EQ(vdEngine.points[corner.index].y, corner.y) << corner.index;
    }
    EXPECT_TRUE(vdEngine.boundingPointsPlaced);
}

TEST_F(VoronoiPreprocess, BoundingPointsOfAFlatBoxKeepAMarginOfHalfTheWidth)
{
    enterPoints({{0, 0}, {4, 0}});
    // With only two points entered the count is 4, so indices 2 and 3 are also the trailing slots
    // that vdPlaceBoundingPoints fills. The bounds must therefore be taken before it runs.
    vdComputeBounds();
    vdPlaceBoundingPoints(1);
    // Height 0: margins are k x width and half of it.
    EXPECT_DOUBLE_EQ(vdEngine.points[0].x, -4.04);
    // The width of 4 gives 1.01 x 4 = 4.04 sideways and half of that, 2.02, up and down. A margin
    // taken from the height of 0 would put the bounding points on the input's own line.
    EXPECT_DOUBLE_EQ(vdEngine.points[0].y, -2.02);
    EXPECT_DOUBLE_EQ(vdEngine.points[1].y, 2.02);
}

TEST_F(VoronoiPreprocess, SegmentsGetUnitLineEquationsPositiveOnTheLeft)
{
    enterPoints({});
    int32_t last = vdAddPoint(0.1, 0.2);
    // Each call appends the new end point, joins it to last and moves last on to it, so
    // consecutive calls make a connected chain.
    vdAddSegmentTo(last, 0.9, 0.5);
    vdAddSegmentTo(last, 0.3, 0.95);
    vdAddSegmentTo(last, 0.3, 0.1);
    EXPECT_EQ(vdPrepareSegments(), 0);
    ASSERT_EQ(vdEngine.segments.count, 3);
    for (int32_t s = 0; s < 3; ++s) {
        const vdSegmentSite& seg = vdEngine.segments[s];
        const vdPointSite& p = vdEngine.points[seg.start];
        const vdPointSite& q = vdEngine.points[seg.end];
        EXPECT_NEAR(seg.a * seg.a + seg.b * seg.b, 1.0, 1e-15);
        EXPECT_NEAR(lineValue(s, p.x, p.y), 0.0, 1e-15);
        EXPECT_NEAR(lineValue(s, q.x, q.y), 0.0, 1e-15);
        EXPECT_DOUBLE_EQ(seg.length, std::hypot(q.x - p.x, q.y - p.y));
        // The left of start -> end is positive.
        const double leftX = (p.x + q.x) / 2 - (q.y - p.y);
        const double leftY = (p.y + q.y) / 2 + (q.x - p.x);
        // The probe is the segment's midpoint plus its direction turned a quarter turn to the
        // left, (dx, dy) to (-dy, dx). Its line value should come out as the segment's length, far
        // from any rounding doubt about the sign.
        EXPECT_GT(lineValue(s, leftX, leftY), 0.0);
        // (b, -a) is the direction.
        EXPECT_NEAR(seg.b * seg.length, q.x - p.x, 1e-15);
        EXPECT_NEAR(-seg.a * seg.length, q.y - p.y, 1e-15);
    }
    EXPECT_FALSE(vdEngine.restartRequested);
}

TEST_F(VoronoiPreprocess, ATinySegmentMergesItsEndsAndDisappears)
{
    enterPoints({});
    int32_t last = vdAddPoint(0.5, 0.5);
    const int32_t first = last;
    vdAddSegmentTo(last, 0.5 + 1e-12, 0.5);
    vdAddSegmentTo(last, 0.8, 0.5);
    // At 1e-12 the segment is deleted without being counted, so the result is 0. The 1e-7 segment
    // of the next test is long enough to be counted as a short one.
    EXPECT_EQ(vdPrepareSegments(), 0);
    EXPECT_EQ(vdEngine.segments.count, 1);
    EXPECT_EQ(vdEngine.deletedSegments, 1);
    EXPECT_TRUE(vdEngine.restartRequested);
    // Both points stay in the array under their own indices and now share the midpoint. Segments
    // that refer to either one remain valid.
    EXPECT_EQ(vdEngine.points[first].x, vdEngine.points[first + 1].x);
    EXPECT_DOUBLE_EQ(vdEngine.points[first].x, 0.5 + 0.5e-12);
    // The last segment moved into the freed slot.
    EXPECT_EQ(vdEngine.segments[0].start, first + 1);
    EXPECT_EQ(vdEngine.segments[0].end, first + 2);
}

// A segment shorter than ZERO_MAX is below what the insertion can tell from
// a point (an open line of 1e-6 mm offset erratically, by the input's
// scale): it is counted and becomes one, its end moved onto its start; in a
// chain the next segment then starts there, so nothing comes apart.
TEST_F(VoronoiPreprocess, ShortSegmentsAreCountedAndBecomePoints)
{
    enterPoints({});
    int32_t last = vdAddPoint(0.5, 0.5);
    vdAddSegmentTo(last, 0.5 + 1e-7, 0.5);
    // The returned value is the number of segments turned into points, here the only one.
    EXPECT_EQ(vdPrepareSegments(), 1);
    EXPECT_EQ(vdEngine.segments.count, 0);
    EXPECT_TRUE(vdEngine.restartRequested);

    freeWholeEngine();
    vdSetFarBound();
    enterPoints({});
    last = vdAddPoint(0.0, 0.0);
    vdAddSegmentTo(last, 0.5, 0.0);
    const int32_t shortStart = last;
    // This middle link of the chain is 5e-7 long. Its end, which is also the start of the next
    // segment, has to move back to (0.5, 0).
    vdAddSegmentTo(last, 0.5, 5e-7);
    vdAddSegmentTo(last, 0.5, 0.5);
    EXPECT_EQ(vdPrepareSegments(), 1);
    ASSERT_EQ(vdEngine.segments.count, 2);
    const vdSegmentSite& after = vdEngine.segments[1];
    EXPECT_EQ(vdEngine.points[after.start].x, vdEngine.points[shortStart].x);
    EXPECT_EQ(vdEngine.points[after.start].y, vdEngine.points[shortStart].y);
    // The length is 0.5 and not 0.5 - 5e-7, so the last segment's equation must be made from its
    // moved start. It also now sits in the slot the short segment left.
    EXPECT_DOUBLE_EQ(after.length, 0.5);
}

TEST_F(VoronoiPreprocess, ArcRadiusFixMovesTheCentreOntoTheChordBisector)
{
    enterPoints({});
    // Start 1.0 from the centre, end 1.1 from it.
    int32_t last = vdAddPoint(1.0, 0.0);
    vdAddArcTo(last, 0.0, 1.1, 0.0, 0.0, 1);
    ASSERT_EQ(vdEngine.arcs.count, 1);
    // The stored radius is the mean of 1.0 and 1.1, so at this stage it fits neither end.
    EXPECT_DOUBLE_EQ(vdEngine.arcs[0].radius, 1.05);
    vdPrepareArcRadii();
    const vdArcSite& arc = vdEngine.arcs[0];
    const double toStart = std::hypot(1.0 - arc.cx, 0.0 - arc.cy);
    const double toEnd = std::hypot(0.0 - arc.cx, 1.1 - arc.cy);
    // Equal distances mean that the centre is on the chord's perpendicular bisector. A given
    // radius allows two such centres, one on each side of the chord, which is why the side is
    // checked as well.
    EXPECT_NEAR(toStart, toEnd, 1e-14);
    EXPECT_NEAR(arc.radius, toStart, 1e-14);
    EXPECT_NEAR(arc.radius, 1.05, 1e-14);
    // Still on the left of the chord start -> end, as the origin was.
    EXPECT_GT((0.0 - 1.0) * (arc.cy - 0.0) - (1.1 - 0.0) * (arc.cx - 1.0), 0.0);
}

// A half circle already has to be split, since a piece must turn by less than 180 degrees. Halving
// 359.5 degrees would give 179.75 and pass that rule, yet four pieces are expected there, so
// nearly full circles are cut more finely.
TEST_F(VoronoiPreprocess, ArcsBecomePiecesShorterThanAHalfCircle)
{
    struct Case {
        const char* name;
        double endAngleDeg;
        int pieces;
    } cases[] = {{"Quarter", 90, 1}, {"HalfCircle", 180, 2}, {"ThreeQuarters", 270, 2}, {"NearlyFull", 359.5, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freeWholeEngine();
        enterPoints({});
        const double r = 0.4;
        int32_t last = vdAddPoint(0.5 + r, 0.5);
        const double angle = c.endAngleDeg * M_PI / 180.0;
        vdAddArcTo(last, 0.5 + r * std::cos(angle), 0.5 + r * std::sin(angle), 0.5, 0.5, 1);
        vdPrepareArcs();
        ASSERT_EQ(vdEngine.arcs.count, c.pieces);
        // Splitting adds points and arcs to the input, so it asks for a restart. An arc left whole
        // does not.
        EXPECT_EQ(vdEngine.restartRequested, c.pieces > 1);
        double sweep = 0.0;
        for (int32_t a = 0; a < vdEngine.arcs.count; ++a) {
            const vdArcSite& arc = vdEngine.arcs[a];
            const vdPointSite& s = vdEngine.points[arc.start];
            const vdPointSite& e = vdEngine.points[arc.end];
            // Every piece lies on the circle and turns by less than 180 degrees.
            EXPECT_NEAR(std::hypot(s.x - arc.cx, s.y - arc.cy), r, 1e-15);
            EXPECT_NEAR(std::hypot(e.x - arc.cx, e.y - arc.cy), r, 1e-15);
            const double cross = arc.startDirX * arc.endDirY - arc.startDirY * arc.endDirX;
            const double dot = arc.startDirX * arc.endDirX + arc.startDirY * arc.endDirY;
            // atan2 gives the signed turn between -pi and pi. A piece of more than half a circle
            // would come out negative and fail the next check.
            const double turn = std::atan2(cross, dot);
            EXPECT_GT(turn, 0.0);
            EXPECT_LT(turn, M_PI);
            sweep += turn;
            // The chord line has to pass through both ends of its piece.
            EXPECT_NEAR(arc.chordA * s.x + arc.chordB * s.y + arc.chordC, 0.0, 1e-15);
            EXPECT_NEAR(arc.chordA * e.x + arc.chordB * e.y + arc.chordC, 0.0, 1e-15);
        }
        // The turns must add up to the entered angle, 270 degrees or about 4.712 for
        // ThreeQuarters, so that no part of the arc is lost or covered twice.
        EXPECT_NEAR(sweep, angle, 1e-12);
    }
}

TEST_F(VoronoiPreprocess, HalfCircleIsSplitAtItsQuarterPoint)
{
    enterPoints({});
    int32_t last = vdAddPoint(1.0, 0.5);
    vdAddArcTo(last, 0.0, 0.5, 0.5, 0.5, 1);
    vdPrepareArcs();
    ASSERT_EQ(vdEngine.arcs.count, 2);
    // The arc runs counterclockwise from (1, 0.5) over the top to (0, 0.5), so the split belongs
    // at (0.5, 1). The chord's midpoint is the centre itself here, so it cannot tell which side
    // the arc is on.
    const vdPointSite& split = vdEngine.points[vdEngine.arcs[0].end];
    EXPECT_NEAR(split.x, 0.5, 1e-15);
    EXPECT_NEAR(split.y, 1.0, 1e-15);
}

TEST_F(VoronoiPreprocess, ArcBoundsFollowTheExtremesTheArcPasses)
{
    enterPoints({});
    // Quarter from the top through the left to the bottom of a circle at
    // (0.5, 0.5) with radius 0.25: only the leftmost extreme is passed.
    int32_t last = vdAddPoint(0.5, 0.75);
    vdAddArcTo(last, 0.5, 0.25, 0.5, 0.5, 1);
    vdComputeBounds();
    // The end points alone span x from 0.5 to 0.5. The arc takes minX down to 0.5 - 0.25 = 0.25,
    // while the rightmost extreme at 0.75 is not passed and maxX stays at 0.5. A margin of 1e-11
    // is then left on every side.
    vdExtendBoundsByArcs();
    EXPECT_NEAR(vdEngine.minX, 0.25 - 1e-11, 1e-16);
    EXPECT_NEAR(vdEngine.maxX, 0.5 + 1e-11, 1e-16);
    EXPECT_NEAR(vdEngine.minY, 0.25 - 1e-11, 1e-16);
    EXPECT_NEAR(vdEngine.maxY, 0.75 + 1e-11, 1e-16);
}

// repaired is both the expected return value and the expected restart request. merged means that
// the point and the segment's start end up at the same place.
struct RepairCase {
    const char* name;
    TestPoint point;  // near the segment (0.2, 0.5) -> (0.8, 0.5)
    bool repaired;
    int segmentsAfter;
    bool merged;
};

class VoronoiPointOnSegment : public VoronoiTest, public testing::WithParamInterface<RepairCase> {};

TEST_P(VoronoiPointOnSegment, IsSplitIntoOrMergedWithTheSegment)
{
    const RepairCase& c = GetParam();
    enterPoints({});
    int32_t last = vdAddPoint(0.2, 0.5);
    const int32_t start = last;
    vdAddSegmentTo(last, 0.8, 0.5);
    const int32_t point = vdAddPoint(c.point.x, c.point.y);
    placeBoundingPoints();
    vdPrepareSegments();
    captureEngineLog();
    const bool repaired = vdCheckSiteIntersections(0, vdSiteSegment);
    const std::string output = capturedEngineLog();
    EXPECT_EQ(repaired, c.repaired);
    EXPECT_EQ(vdEngine.restartRequested, c.repaired);
    EXPECT_EQ(vdEngine.segments.count, c.segmentsAfter);
    if (c.repaired) {
        EXPECT_NE(output.find("intersect!"), std::string::npos) << output;
        EXPECT_NE(output.find("(0.200000,0.500000) to (0.800000,0.500000)"), std::string::npos) << output;
    }
    if (c.merged) {
        EXPECT_EQ(pointDistance(start, point), 0.0);
    } else if (c.segmentsAfter == 2) {
        EXPECT_EQ(vdEngine.segments[0].end, point);
        EXPECT_EQ(vdEngine.segments[1].start, point);
        // start + 1 is the original end point, so the new second piece takes over the old end and
        // the first piece keeps the start.
        EXPECT_EQ(vdEngine.segments[1].end, start + 1);
    }
}

// The point 1e-7 from the start is merged because a split there would leave a piece only 1e-7
// long. The point at (0.9, 0.5) is exactly on the line but 0.1 past the end, so distance to the
// line alone must not trigger a repair.
INSTANTIATE_TEST_SUITE_P(
    Cases, VoronoiPointOnSegment,
    testing::Values(RepairCase{"InteriorWithinTenthOfMicron", {0.5, 0.5 + 1e-7}, true, 2, false},
                    RepairCase{"NearTheStart", {0.2 + 1e-7, 0.5}, true, 1, true},
                    RepairCase{"ClearOfTheSegment", {0.5, 0.5 + 1e-5}, false, 1, false},
                    RepairCase{"BeyondTheEnd", {0.9, 0.5}, false, 1, false}),
    [](const testing::TestParamInfo<RepairCase>& info) { return std::string(info.param.name); });

// A segment ending on another one's interior, a hair off its line on the
// near side: no crossing, but the end's region is swallowed all the same.
// Checking the ending segment splits the other one at that end.
TEST_F(VoronoiPreprocess, ASegmentEndingOnAnotherOnesInteriorSplitsIt)
{
    enterPoints({});
    int32_t last = vdAddPoint(0.2, 0.5);
    const int32_t otherStart = last;
    vdAddSegmentTo(last, 0.8, 0.5);
    last = vdAddPoint(0.5, 0.9);
    // The segment comes down from y = 0.9 and stops 2e-11 above the other one, so the two never
    // cross.
    vdAddSegmentTo(last, 0.5, 0.5 + 2e-11);
    const int32_t junction = last;
    placeBoundingPoints();
    vdPrepareSegments();
    captureEngineLog();
    // Segment 1 is the one checked, but segment 0 is the one split. The check therefore has to
    // test the ends of its own segment against the other segments.
    EXPECT_TRUE(vdCheckSiteIntersections(1, vdSiteSegment));
    const std::string output = capturedEngineLog();
    EXPECT_NE(output.find("the seg 0 and the pnt " + std::to_string(junction) + " intersect!"), std::string::npos)
        << output;
    ASSERT_EQ(vdEngine.segments.count, 3);
    EXPECT_EQ(vdEngine.segments[0].start, otherStart);
    EXPECT_EQ(vdEngine.segments[0].end, junction);
    EXPECT_EQ(vdEngine.segments[2].start, junction);
    EXPECT_TRUE(vdEngine.restartRequested);
}

// Three points a hair over the merge distance apart, each within it of the
// segment through the other two (the centre of a fan of lines drawn to
// nearly one point): splitting A-B at C would make B lie on A-C, and that
// split would make C lie on A-B again, restart after restart. C and B are
// merged instead, and the whole fan computes.
TEST_F(VoronoiPreprocess, ASplitItsOwnResultWouldUndoMergesThePointsInstead)
{
    // C lies about 9.4e-7 from the line A-B, and B about 9.95e-7 from the line A-C. B and C are
    // the closest pair, about 1.03e-6 apart, and they are the two that get merged.
    const TestPoint a{0.500001292108, 0.500000541043};
    const TestPoint b{0.50000184416, 0.499999085552};
    const TestPoint c{0.500002565634, 0.499999820717};
    enterPoints({});
    int32_t last = vdAddPoint(a.x, a.y);
    const int32_t start = last;
    vdAddSegmentTo(last, b.x, b.y);
    const int32_t end = last;
    const int32_t point = vdAddPoint(c.x, c.y);
    placeBoundingPoints();
    vdPrepareSegments();
    captureEngineLog();
    EXPECT_TRUE(vdCheckSiteIntersections(0, vdSiteSegment));
    const std::string output = capturedEngineLog();
    EXPECT_NE(output.find("the pnt " + std::to_string(end) + " and the pnt " + std::to_string(point) + " intersect!"),
              std::string::npos)
        << output;
    EXPECT_EQ(vdEngine.segments.count, 1);
    EXPECT_EQ(pointDistance(end, point), 0.0);
    // A must stay apart from the merged pair, or the segment would lose its length.
    EXPECT_GT(pointDistance(start, end), 0.0);

    freeWholeEngine();
    vdSetFarBound();
    vdResetInput();
    for (const TestPoint& centre : {a, b, c}) {
        for (const double angle : {0.3, 2.4, 4.4}) {
            int32_t from = vdAddPoint(centre.x, centre.y);
            // The factor 1e5 turns the tiny differences between the centres into visible ones,
            // about 0.055 radians between a and b, so the three fans do not lie on top of each
            // other.
            vdAddSegmentTo(from, 0.5 + 0.4 * std::cos(angle + centre.x * 1e5), 0.5 + 0.4 * std::sin(angle + centre.x * 1e5));
        }
    }
    captureEngineLog();
    vdResetRestarts();
    EXPECT_NO_THROW(vdComputeWithRestarts(false, true, true, 1, 0, 0, nullptr, 0, true, 0.0, 0.0, true, false, false,
                                          nullptr));
    capturedEngineLog();
    // A split that keeps undoing itself would drive this count up, so the bound shows that the
    // repairs settle.
    EXPECT_LT(vdEngine.restartCount, 50);
}

TEST_F(VoronoiPreprocess, CrossingSegmentsAreSplitAtOneNewPointOnBoth)
{
    enterPoints({});
    int32_t last = vdAddPoint(0.1, 0.2);
    vdAddSegmentTo(last, 0.9, 0.7);
    last = vdAddPoint(0.2, 0.9);
    vdAddSegmentTo(last, 0.7, 0.1);
    vdPrepareSegments();
    // Copies are taken because the check changes the segments and appends new ones. The crossing
    // is later measured against these original lines.
    const vdSegmentSite first = vdEngine.segments[0];
    const vdSegmentSite second = vdEngine.segments[1];
    captureEngineLog();
    // The segments are passed as 1 and 0, but the log names the lower index first.
    EXPECT_TRUE(vdCheckSegmentSegment(1, 0));
    const std::string output = capturedEngineLog();
    EXPECT_NE(output.find("the seg 0 and the seg 1 intersect!"), std::string::npos) << output;
    ASSERT_EQ(vdEngine.segments.count, 4);
    // Each original segment keeps its start and ends at the crossing, near (0.4865, 0.4416). The
    // two far halves are appended as segments 2 and 3, and all four share one point index.
    const int32_t crossing = vdEngine.segments[0].end;
    EXPECT_EQ(vdEngine.segments[1].end, crossing);
    EXPECT_EQ(vdEngine.segments[2].start, crossing);
    EXPECT_EQ(vdEngine.segments[3].start, crossing);
    const vdPointSite& x = vdEngine.points[crossing];
    EXPECT_NEAR(first.a * x.x + first.b * x.y + first.c, 0.0, 1e-14);
    EXPECT_NEAR(second.a * x.x + second.b * x.y + second.c, 0.0, 1e-14);
    EXPECT_TRUE(vdEngine.restartRequested);
}

TEST_F(VoronoiPreprocess, SegmentsSharingAnEndOrApartDoNotCross)
{
    enterPoints({});
    int32_t last = vdAddPoint(0.1, 0.1);
    vdAddSegmentTo(last, 0.5, 0.9);
    vdAddSegmentTo(last, 0.9, 0.1);
    last = vdAddPoint(0.6, 0.1);
    vdAddSegmentTo(last, 0.8, 0.05);
    vdPrepareSegments();
    // Segments 0 and 1 meet in a shared end point. If that counted as a crossing, each corner of a
    // chain would be repaired again after every restart.
    EXPECT_FALSE(vdCheckSegmentSegment(0, 1));
    EXPECT_FALSE(vdCheckSegmentSegment(0, 2));
    EXPECT_FALSE(vdCheckSegmentSegment(1, 2));
    EXPECT_FALSE(vdEngine.restartRequested);
}

TEST_F(VoronoiPreprocess, DuplicateSegmentsLeaveOne)
{
    enterPoints({});
    const int32_t p = vdAddPoint(0.1, 0.1);
    const int32_t q = vdAddPoint(0.9, 0.4);
    vdAddSegment(p, q);
    vdAddSegment(q, p);
    placeBoundingPoints();
    vdPrepareSegments();
    captureEngineLog();
    // The two segments run in opposite directions between the same points, and direction must not
    // save the second one.
    EXPECT_TRUE(vdCheckSiteIntersections(1, vdSiteSegment));
    capturedEngineLog();
    ASSERT_EQ(vdEngine.segments.count, 1);
    EXPECT_EQ(vdEngine.deletedSegments, 1);
}

TEST_F(VoronoiPreprocess, PointsWithinZeroMaxAreMergedAtTheirMidpoint)
{
    // The offsets 4e-7 and 3e-7 put the first two points 5e-7 apart. Their midpoint has x = 0.3 +
    // 2e-7.
    enterPoints({{0.3, 0.3}, {0.3 + 4e-7, 0.3 - 3e-7}, {0.6, 0.6}});
    placeBoundingPoints();
    captureEngineLog();
    EXPECT_TRUE(vdCheckSiteIntersections(3, vdSitePoint));
    const std::string output = capturedEngineLog();
    EXPECT_NE(output.find("the pnt 2 and the pnt 3 intersect!"), std::string::npos) << output;
    EXPECT_EQ(pointDistance(2, 3), 0.0);
    EXPECT_DOUBLE_EQ(vdEngine.points[2].x, 0.3 + 2e-7);
    EXPECT_FALSE(vdCheckPointPoint(2, 4));
}

TEST_F(VoronoiPreprocess, APointOnAnArcSplitsIt)
{
    enterPoints({});
    int32_t last = vdAddPoint(0.9, 0.5);
    vdAddArcTo(last, 0.5, 0.9, 0.5, 0.5, 1);
    const int32_t onArc = vdAddPoint(0.5 + 0.4 * std::cos(0.5), 0.5 + 0.4 * std::sin(0.5));
    // This point is on the full circle, but at 2.0 radians, about 115 degrees, it is past the
    // arc's end at 90. Distance to the centre alone would accept it.
    const int32_t offArc = vdAddPoint(0.5 + 0.4 * std::cos(2.0), 0.5 + 0.4 * std::sin(2.0));
    vdPrepareArcs();
    // The miss is checked first, while arc 0 is still the whole quarter.
    EXPECT_FALSE(vdCheckArcPoint(0, offArc));
    captureEngineLog();
    EXPECT_TRUE(vdCheckArcPoint(0, onArc));
    capturedEngineLog();
    ASSERT_EQ(vdEngine.arcs.count, 2);
    EXPECT_EQ(vdEngine.arcs[0].end, onArc);
    EXPECT_EQ(vdEngine.arcs[1].start, onArc);
    // The new piece takes its radius over unchanged, so exact equality holds.
    EXPECT_EQ(vdEngine.arcs[1].radius, vdEngine.arcs[0].radius);
}

TEST_F(VoronoiPreprocess, ClearingSiteLinksKeepsDuplicateMarks)
{
    enterPoints({{0.1, 0.1}, {0.2, 0.2}});
    // The links get values other than their cleared state of -1 or 0, so that a field left
    // untouched would show up.
    vdEngine.points[2].incidentEdge = 7;
    vdEngine.points[2].ownNode = 3;
    vdEngine.points[2].hasOwnNode = 1;
    vdEngine.points[2].visited = 1;
    vdEngine.points[3].duplicate = 1;
    vdAddSegment(2, 3);
    vdEngine.segments[0].incidentEdge = 5;
    vdClearSiteLinks();
    EXPECT_EQ(vdEngine.points[2].incidentEdge, -1);
    EXPECT_EQ(vdEngine.points[2].ownNode, -1);
    EXPECT_EQ(vdEngine.points[2].hasOwnNode, 0);
    EXPECT_EQ(vdEngine.points[2].visited, 0);
    EXPECT_EQ(vdEngine.points[3].duplicate, 1);
    EXPECT_EQ(vdEngine.segments[0].incidentEdge, -1);
}

TEST_F(VoronoiPreprocess, RootAlongALineIsFoundInsideItsBracket)
{
    // Line x + y - 1 = 0 (not unit: the finder takes any linear function)
    // met by the path (0, 0) + s (1, 1) at s = 0.5.
    const vdRootResult root =
        vdFindRootAlongPath(false, false, 1.0, 1.0, -1.0, 0, 0, 0, 0.0, 0.0, 1.0, 1.0, 0.0, 0.9, 0.0, 2.0);
    // Along the path the line's value is 2s - 1, which goes from -1 at s = 0 through zero at s =
    // 0.5. This change of sign is what the search closes in on.
    EXPECT_TRUE(root.found);
    EXPECT_NEAR(root.parameter, 0.5, 1e-13);
    EXPECT_NEAR(root.x + root.y, 1.0, 1e-13);
}
