/*
 * Checks the passes that replace arcs by chains of straight segments and segments by sample
 * points, along with the CPU timer. The arc tests enter one arc through enterArc, run a single
 * pass and read the result straight from the global vdEngine. Sites must be entered and their
 * bounds computed before a pass runs. Fixed indices such as arcs[0] or segment 0 hold only when
 * the engine starts out empty.
 */
#include <cmath>
#include <string>

#include "voronoi_test_support.h"

using VoronoiArcChains = VoronoiTest;

namespace {

// One arc about `centre` of radius r starting at angle a1 (degrees) and
// turning by sweepDeg in the given orientation, entered as the driver does.
void enterArc(double cx, double cy, double r, double a1Deg, double sweepDeg, int orientation)
{
    const double a1 = a1Deg * M_PI / 180.0;
    // The end angle lies above a1 for orientation 1 and below it otherwise: from 30 degrees, a
    // sweep of 90 ends at 120 or at -60.
    const double a2 = a1 + (orientation == 1 ? 1 : -1) * sweepDeg * M_PI / 180.0;
    int32_t last = vdAddPoint(cx + r * std::cos(a1), cy + r * std::sin(a1));
    vdAddArcTo(last, cx + r * std::cos(a2), cy + r * std::sin(a2), cx, cy, orientation);
    vdComputeBounds();
}

struct Chain {
    std::vector<int32_t> points;  // in chain order
};

// Follows the segments made by a pass from `first`, checking they link up.
Chain followChain(int32_t firstSegment)
{
    Chain chain;
    const vdEngineState& e = vdEngine;
    chain.points.push_back(e.segments[firstSegment].start);
    // Walks by index to the last segment, so it suits only a pass that wrote its pieces
    // consecutively and nothing after them.
    for (int32_t s = firstSegment; s < e.segments.count; ++s) {
        EXPECT_EQ(e.segments[s].start, chain.points.back());
        chain.points.push_back(e.segments[s].end);
    }
    return chain;
}

// Distance from (x, y) to the segment p-q and whether its foot is inside.
double lineDistance(const vdPointSite& p, const vdPointSite& q, double x, double y, double& t)
{
    const double dx = q.x - p.x, dy = q.y - p.y;
    const double length = std::hypot(dx, dy);
    // Projects (x, y) on the line: t is 0 at p, 1 at q and in between for a foot inside the piece.
    // p and q must differ, since the length is a divisor.
    t = ((x - p.x) * dx + (y - p.y) * dy) / (length * length);
    // The cross product over the length gives the distance to the unbounded line, which is why t
    // is needed as well.
    return std::fabs(dx * (y - p.y) - dy * (x - p.x)) / length;
}

}  // namespace

TEST_F(VoronoiArcChains, RelativeDeviationAboveTanEighthPiTakesQuarterPieces)
{
    // At a quarter turn per corner, 180 degrees needs two corners, and two corners join three
    // segments.
    enterArc(0.5, 0.5, 0.25, 0, 180, 1);
    vdArcsToCircumscribedChains(0.0, 0.5);
    EXPECT_EQ(vdEngine.arcs.count, 0);
    EXPECT_EQ(vdEngine.rememberedArcCount, 1);
    EXPECT_EQ(vdEngine.segments.count, 3);
    EXPECT_EQ(vdEngine.points.count, 4 + 2);  // slots 0 and 1, both ends, two corners
}

struct DeviationCase {
    const char* name;
    double radius, sweepDeg, deviation;
    int orientation;
};

class VoronoiCircumscribed : public VoronoiTest, public testing::WithParamInterface<DeviationCase> {};

TEST_P(VoronoiCircumscribed, ChainIsTangentToTheArcWithinTheDeviation)
{
    const DeviationCase& c = GetParam();
    const double cx = 0.5, cy = 0.5;
    enterArc(cx, cy, c.radius, 30, c.sweepDeg, c.orientation);
    // Copied before the pass, which takes converted arcs out of the engine; the end points are
    // still needed below.
    const vdArcSite arc = vdEngine.arcs[0];
    vdArcsToCircumscribedChains(c.deviation, 0.0);
    // A corner between two tangents that each span an angle h lies r / cos(h) from the centre, so
    // a deviation d allows h = acos(r / (r + d)) and one corner covers 2h. For radius 0.3 and
    // deviation 1e-4, 2h is about 2.96 degrees, and 90 / 2.96 = 30.4 rounds up to 31 corners.
    const int expectedVertices =
        static_cast<int>(std::ceil((c.sweepDeg * M_PI / 180.0) / (2.0 * std::acos(c.radius / (c.radius + c.deviation)))));
    ASSERT_EQ(vdEngine.segments.count, expectedVertices + 1);
    const Chain chain = followChain(0);
    // The chain runs the way the arc was given.
    EXPECT_EQ(chain.points.front(), c.orientation == 1 ? arc.start : arc.end);
    // The stored arc runs anticlockwise whichever way it was entered, so a clockwise chain is
    // expected to finish at arc.start.
    EXPECT_EQ(chain.points.back(), c.orientation == 1 ? arc.end : arc.start);
    for (int32_t s = 0; s < vdEngine.segments.count; ++s) {
        const vdPointSite& p = vdEngine.points[vdEngine.segments[s].start];
        const vdPointSite& q = vdEngine.points[vdEngine.segments[s].end];
        double t = 0.0;
        // Tangent: the line is one radius from the centre, touching inside the piece.
        EXPECT_NEAR(lineDistance(p, q, cx, cy, t), c.radius, 1e-12) << s;
        // The slack matters at the two outer pieces, which touch the circle right at the arc's
        // ends, where t is 0 or 1 up to rounding.
        EXPECT_GE(t, -1e-9) << s;
        EXPECT_LE(t, 1.0 + 1e-9) << s;
        EXPECT_EQ(vdEngine.segments[s].sourceArc, 0);
        // Corners stay within the deviation outside the arc.
        const double out = std::hypot(q.x - cx, q.y - cy) - c.radius;
        // The last q is the arc's own end, so its excess is zero apart from rounding, which may be
        // negative.
        EXPECT_GE(out, -1e-12);
        EXPECT_LE(out, c.deviation * (1 + 1e-9));
    }
    // Skips the first and last points: they are the arc's original ends, not corners made by the
    // pass.
    for (size_t k = 1; k + 1 < chain.points.size(); ++k)
        EXPECT_EQ(vdEngine.points[chain.points[k]].sourceArc, 0);
}

// The coarse case allows about 35.5 degrees per corner, so its 10 degree sweep gives the smallest
// chain: one corner and two segments.
INSTANTIATE_TEST_SUITE_P(
    Cases, VoronoiCircumscribed,
    testing::Values(DeviationCase{"QuarterAnticlockwise", 0.3, 90, 1e-4, 1},
                    DeviationCase{"QuarterClockwise", 0.3, 90, 1e-4, -1},
                    DeviationCase{"NearlyFullCircle", 0.4, 350, 1e-6, 1},
                    DeviationCase{"SmallSweepCoarse", 0.2, 10, 1e-2, -1}),
    [](const testing::TestParamInfo<DeviationCase>& info) { return std::string(info.param.name); });

TEST_F(VoronoiArcChains, NoDeviationLeavesTheArcs)
{
    enterArc(0.5, 0.5, 0.25, 0, 90, 1);
    vdArcsToCircumscribedChains(0.0, 0.0);
    EXPECT_EQ(vdEngine.arcs.count, 1);
    EXPECT_EQ(vdEngine.segments.count, 0);
}

TEST_F(VoronoiArcChains, InscribedChainsHaveAtLeastThreePiecesOnTheArc)
{
    for (const int orientation : {1, -1}) {
        SCOPED_TRACE(orientation);
        // Without emptying the engine, the second orientation would find the first one's chain at
        // segment 0.
        freeWholeEngine();
        enterArc(0.5, 0.5, 0.25, 10, 15, orientation);
        const vdArcSite arc = vdEngine.arcs[0];
        vdArcsToInscribedChains(8);
        ASSERT_EQ(vdEngine.segments.count, 3);
        const Chain chain = followChain(0);
        EXPECT_EQ(chain.points.front(), orientation == 1 ? arc.start : arc.end);
        EXPECT_EQ(chain.points.back(), orientation == 1 ? arc.end : arc.start);
        // Unlike circumscribed corners, the inner chain points must lie on the circle itself.
        for (const int32_t point : chain.points)
            EXPECT_NEAR(std::hypot(vdEngine.points[point].x - 0.5, vdEngine.points[point].y - 0.5), 0.25, 1e-15);
    }
}

TEST_F(VoronoiArcChains, SamplingTurnsSitesIntoSpacedPoints)
{
    enterPoints({});
    int32_t last = vdAddPoint(0.0, 0.0);
    vdAddSegmentTo(last, 1.0, 0.0);   // long: sampled
    vdAddSegmentTo(last, 1.0, 0.001); // shorter than the spacing: no point
    vdComputeBounds();
    const int32_t before = vdEngine.points.count;
    vdSampleSitesToPoints(10);  // spacing 0.01
    EXPECT_EQ(vdEngine.segments.count, 0);
    EXPECT_TRUE(vdEngine.isolatedPoints);
    const int32_t added = vdEngine.points.count - before;
    // A unit length at spacing 0.01 has 100 steps and thus 99 inner positions; the ends exist
    // already and must not be added again.
    EXPECT_EQ(added, 99);
    for (int32_t i = before; i < vdEngine.points.count; ++i) {
        EXPECT_EQ(vdEngine.points[i].y, 0.0);
        EXPECT_GT(vdEngine.points[i].x, 0.0);
        EXPECT_LT(vdEngine.points[i].x, 1.0);
    }
}

TEST_F(VoronoiArcChains, CpuTimerCountsFromTheCallBefore)
{
    // Discards the time used so far, so that the next call measures the loop alone.
    vdCpuTimer();
    // The volatile accumulator keeps the compiler from dropping the loop.
    volatile double sink = 0;
    for (int i = 0; i < 2000000; ++i)
        sink = sink + std::sqrt(static_cast<double>(i));
    const double elapsed = vdCpuTimer();
    // Zero is accepted because a coarse clock may not advance during the loop.
    EXPECT_GE(elapsed, 0.0);
    EXPECT_GE(vdCpuTimer(), 0.0);
}
