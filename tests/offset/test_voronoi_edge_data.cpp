/*
 * Checks the functions that turn a clearance into a point on a Voronoi edge, and the one that
 * computes an arc's bulge. The fixture stores sites and nodes straight into the global vdEngine,
 * without computing a diagram, so a test knows the exact curve each edge should follow. Points are
 * then compared with their distances to the two sites, with fixed fallback positions, or bit for
 * bit with a second way of computing them. The bulge tests need none of that state and are driven
 * by a table of arcs.
 */
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "offset/voronoi_edge_data.h"
#include "offset/voronoi_engine.h"
#include "voronoi_test_support.h"

namespace {

// Small diagrams put together by hand: two sites, one edge between two nodes.
class VoronoiEdgeData : public VoronoiTest {
protected:
    void SetUp() override
    {
        VoronoiTest::SetUp();
        // The storage must exist before the helpers below add anything to it. The 16 is only a
        // starting size: one test adds 3000 edges and 6000 nodes.
        vdInitNodeStorage(16);
        vdInitEdgeStorage(16);
    }

    int32_t point(double x, double y) { return vdAddPoint(x, y); }

    int32_t segment(int32_t start, int32_t end)
    {
        // The segment's line equation is filled in by hand, since no diagram computation runs here
        // to do it. From (0, 0) to (2, 0) it gives a = 0, b = 1, c = 0 and length 2, so points to
        // the left of the direction have positive distance. The two points must differ, or the
        // length would be zero and the division meaningless.
        const int32_t s = vdAddSegment(start, end);
        vdSegmentSite& record = vdEngine.segments[s];
        const vdPointSite& a = vdEngine.points[start];
        const vdPointSite& b = vdEngine.points[end];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        record.a = -(b.y - a.y) / length;
        record.b = (b.x - a.x) / length;
        record.c = -(record.a * a.x + record.b * a.y);
        record.length = length;
        return s;
    }

    int32_t edge(double x0, double y0, double r0, double x1, double y1, double r1, int32_t left,
                 int32_t leftKind, int32_t right, int32_t rightKind)
    {
        // Two new nodes are made on each call and never shared between edges. The arguments pair
        // each site with its kind, while vdNewEdge wants both sites first and then both kinds. The
        // radii are stored as given, so the caller has to pass the true clearance of each end.
        const int32_t n0 = vdNewNode(x0, y0, r0);
        const int32_t n1 = vdNewNode(x1, y1, r1);
        return vdNewEdge(n0, n1, left, right, leftKind, rightKind);
    }

    static double distanceToPoint(double x, double y, int32_t p)
    {
        return std::hypot(x - vdEngine.points[p].x, y - vdEngine.points[p].y);
    }
    static double distanceToLine(double x, double y, int32_t s)
    {
        const vdSegmentSite& r = vdEngine.segments[s];
        return std::fabs(r.a * x + r.b * y + r.c);
    }
};

TEST_F(VoronoiEdgeData, PointBisectorGivesPointsAtTheAskedClearanceFromBothSites)
{
    const int32_t p = point(0, 0), q = point(1, 0);
    // Along x = 0.5 from (0.5, 0.25) to (0.5, 2), in both directions.
    for (bool reversed : {false, true}) {
        // The sites are 1 apart, so the clearance at height y is hypot(0.5, y): about 0.559 at the
        // lower node and 2.062 at the upper. The reversed edge swaps the sites along with the
        // nodes, which keeps each site on its own side of the direction.
        const double r0 = std::hypot(0.5, 0.25), r1 = std::hypot(0.5, 2.0);
        const int32_t e = reversed ? edge(0.5, 2, r1, 0.5, 0.25, r0, q, vdSitePoint, p, vdSitePoint)
                                   : edge(0.5, 0.25, r0, 0.5, 2, r1, p, vdSitePoint, q, vdSitePoint);
        for (double r = r0; r <= r1; r += 0.1) {
            double x = 0, y = 0;
            vdPointBisectorPoint(e, r, x, y);
            EXPECT_NEAR(distanceToPoint(x, y, p), r, 1e-12);
            EXPECT_NEAR(distanceToPoint(x, y, q), r, 1e-12);
            // Each clearance above 0.5 occurs at two points of the bisector, mirrored in the line
            // through the sites. This rejects the lower one, which is not on the edge.
            EXPECT_GE(y, 0.25 - 1e-12);
        }
    }
}

TEST_F(VoronoiEdgeData, PointBisectorBelowTheMidpointClearanceGivesTheLowerNode)
{
    const int32_t p = point(0, 0), q = point(1, 0);
    // No point of the bisector is nearer than 0.5 to the sites, so a clearance of 0.3 has no
    // solution. The answer must be the node at (0.5, 0) exactly, not a NaN from a negative root.
    const int32_t e = edge(0.5, 0, 0.5, 0.5, 1, std::hypot(0.5, 1.0), p, vdSitePoint, q, vdSitePoint);
    double x = 0, y = 0;
    vdPointBisectorPoint(e, 0.3, x, y);
    EXPECT_EQ(x, 0.5);
    EXPECT_EQ(y, 0.0);
}

TEST_F(VoronoiEdgeData, ParabolaGivesPointsAtTheClearanceOnBothBranches)
{
    const int32_t a = point(0, 0), b = point(2, 0), p = point(1, 1);
    const int32_t s = segment(a, b);
    // Half of the squared distance from x = 1, plus 0.5, is the curve equally far from (1, 1) and
    // y = 0. Since the segment lies on y = 0, the height of a node is also its clearance, which is
    // why y0 and y1 are passed twice.
    auto parabolaY = [](double x) { return (x - 1) * (x - 1) / 2 + 0.5; };
    struct Case {
        double x0, x1;
        bool segmentLeft;
    };
    // The cases cover both sides of the apex, edges running away from it and towards it, and the
    // segment as left or right site. For x from 1.5 to 1.9 the clearance goes from 0.625 to 0.905.
    for (const Case& c : {Case{1.5, 1.9, true}, Case{0.5, 0.1, true}, Case{1.9, 1.2, false},
                          Case{0.2, 0.9, false}}) {
        const double y0 = parabolaY(c.x0), y1 = parabolaY(c.x1);
        const int32_t e = c.segmentLeft ? edge(c.x0, y0, y0, c.x1, y1, y1, s, vdSiteSegment, p, vdSitePoint)
                                        : edge(c.x0, y0, y0, c.x1, y1, y1, p, vdSitePoint, s, vdSiteSegment);
        const double lo = std::fmin(y0, y1), hi = std::fmax(y0, y1);
        for (double r = lo; r <= hi; r += (hi - lo) / 7) {
            double x = 0, y = 0;
            vdParabolaPoint(e, s, r, x, y);
            EXPECT_NEAR(distanceToPoint(x, y, p), r, 1e-12) << c.x0;
            EXPECT_NEAR(distanceToLine(x, y, s), r, 1e-12) << c.x0;
            // The point lies on the edge's own branch, between its nodes.
            EXPECT_GE(x, std::fmin(c.x0, c.x1) - 1e-12);
            EXPECT_LE(x, std::fmax(c.x0, c.x1) + 1e-12);
        }
        // Below the apex clearance: the apex.
        double x = 0, y = 0;
        vdParabolaPoint(e, s, 0.25, x, y);
        EXPECT_NEAR(x, 1.0, 1e-15);
        EXPECT_NEAR(y, 0.5, 1e-15);
    }
}

TEST_F(VoronoiEdgeData, LineBisectorIsLinearInTheClearance)
{
    // Two segments at a right angle: the bisector is the diagonal y = x.
    const int32_t o = point(0, 0), a = point(2, 0), b = point(0, 2);
    // The second segment runs down from (0, 2) to the origin, so the quadrant holding the edge is
    // to the left of both. Each node's coordinates equal its clearance, and the edge goes from the
    // larger clearance to the smaller.
    const int32_t s1 = segment(o, a), s2 = segment(b, o);
    const int32_t e = edge(1.5, 1.5, 1.5, 0.5, 0.5, 0.5, s1, vdSiteSegment, s2, vdSiteSegment);
    // The step of 0.125 is exact in binary, so the loop reaches 1.5 itself and tests both ends as
    // well as seven points between them.
    for (double r = 0.5; r <= 1.5; r += 0.125) {
        double x = 0, y = 0;
        vdLineBisectorPoint(e, r, x, y);
        EXPECT_NEAR(distanceToLine(x, y, s1), r, 1e-14);
        EXPECT_NEAR(distanceToLine(x, y, s2), r, 1e-14);
    }
}

TEST_F(VoronoiEdgeData, LineBisectorPointIsTheOneItsDataRecordGives)
{
    // The point is read from the end nodes; it must be bit for bit the one
    // the edge's data record gives, over plain edges, edges whose end
    // clearances differ by about the zero tolerance, equal ones and queries
    // at, between and beyond the ends.
    const int32_t o = point(0, 0), a = point(2, 0), b = point(0, 2);
    const int32_t s1 = segment(o, a), s2 = segment(b, o);
    std::mt19937 random(23);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<int32_t> edges;
    // The remainders of k choose the kind of edge: 1 of 4 has ends about one tolerance apart, 2 of
    // 4 has equal ends, and 3 of 8 has ends exactly one tolerance apart. The rest stay plain.
    for (int k = 0; k < 3000; ++k) {
        double r0 = unit(random);
        double r1 = r0 + unit(random);
        if (k % 4 == 1) {
            r1 = r0 + vdZeroTolerance * (0.5 + unit(random));
        } else if (k % 4 == 2) {
            r1 = r0;
        } else if (k % 8 == 3) {
            // Clearances exactly the zero tolerance apart.
            r0 = k % 16 == 3 ? 0.0 : vdZeroTolerance;
            r1 = r0 + vdZeroTolerance;
        }
        // Three shares no factor with the moduli used above, so each kind of edge occurs with its
        // lower end first and with its lower end last.
        const bool flipped = k % 3 == 0;
        edges.push_back(edge(unit(random), unit(random), flipped ? r1 : r0, unit(random), unit(random),
                             flipped ? r0 : r1, s1, vdSiteSegment, s2, vdSiteSegment));
    }
    // The reference way: fill the edge's record first, since that also sets the degenerate mark,
    // then interpolate from the node with the smaller radius. For radii 0.5 and 1.5 and r = 0.75,
    // t is 0.25, a quarter of the way along (u, v).
    auto fromRecord = [](int32_t e, double r, double& x, double& y) {
        vdLineBisectorData(e);
        if (vdEngine.edgeMarks[e].degenerate) {
            vdInterpolateEdgePoint(e, r, x, y);
            return;
        }
        const vdNode& start = vdEngine.nodes[vdEngine.edges[e].startNode];
        const vdNode& end = vdEngine.nodes[vdEngine.edges[e].endNode];
        const vdNode& low = end.radius < start.radius ? end : start;
        const vdNode& high = end.radius < start.radius ? start : end;
        const double t = (r - low.radius) / (high.radius - low.radius);
        x = low.x + t * vdEngine.edgeData[e].u;
        y = low.y + t * vdEngine.edgeData[e].v;
    };
    for (const int32_t e : edges) {
        const double r0 = vdEngine.nodes[vdEngine.edges[e].startNode].radius;
        const double r1 = vdEngine.nodes[vdEngine.edges[e].endNode].radius;
        for (const double r : {r0, r1, 0.5 * (r0 + r1), r0 + 0.3 * (r1 - r0), r1 + 0.25, r0 - 0.25,
                               std::nextafter(r1, INFINITY), r0 + 0.45e-11}) {
            double x = 0, y = 0, expectedX = 0, expectedY = 0;
            vdLineBisectorPoint(e, r, x, y);
            fromRecord(e, r, expectedX, expectedY);
            // Comparing bytes is stricter than comparing values, because it also tells 0.0 from
            // -0.0.
            ASSERT_EQ(std::memcmp(&x, &expectedX, sizeof x), 0) << e << " " << r;
            ASSERT_EQ(std::memcmp(&y, &expectedY, sizeof y), 0) << e << " " << r;
        }
    }
}

TEST_F(VoronoiEdgeData, EqualEndClearancesFallBackToMidpointsOrSteps)
{
    const int32_t p = point(0, 0), q = point(2, 0), a = point(0, 1), b = point(2, 1);
    const int32_t s = segment(a, b);
    double x = 0, y = 0;
    // Point-point edge with both nodes at one clearance: the midpoint.
    const int32_t pointEdge = edge(1, -1, std::sqrt(2.0), 1, 1, std::sqrt(2.0), p, vdSitePoint, q, vdSitePoint);
    vdPointBisectorPoint(pointEdge, 1.7, x, y);
    EXPECT_EQ(x, 1.0);
    EXPECT_EQ(y, 0.0);
    // Parabola edge likewise.
    const int32_t parabola = edge(0.5, 0.3, 0.7, 1.5, 0.3, 0.7, s, vdSiteSegment, p, vdSitePoint);
    vdParabolaPoint(parabola, s, 0.9, x, y);
    EXPECT_EQ(x, 1.0);
    EXPECT_DOUBLE_EQ(y, 0.3);
    // Line edge: the node at its own clearance, else a tenth-step point.
    const int32_t line = edge(0, 0.5, 0.5, 1, 0.5, 0.5 + 1e-12, s, vdSiteSegment, s, vdSiteSegment);
    vdLineBisectorPoint(line, 0.5, x, y);
    EXPECT_EQ(x, 0.0);
    vdLineBisectorPoint(line, 0.5 + 1e-12, x, y);
    EXPECT_EQ(x, 1.0);
    vdLineBisectorPoint(line, 0.5 + 0.45e-12, x, y);
    EXPECT_DOUBLE_EQ(x, 0.45);
    vdLineBisectorPoint(line, 7.0, x, y);
    EXPECT_DOUBLE_EQ(x, 1.05);
}

TEST_F(VoronoiEdgeData, NewDiagramMakesOldBisectorDataStale)
{
    const int32_t p = point(0, 0), q = point(1, 0);
    const int32_t e = edge(0.5, 0.25, std::hypot(0.5, 0.25), 0.5, 2, std::hypot(0.5, 2.0), p, vdSitePoint, q, vdSitePoint);
    vdPointBisectorData(e);
    EXPECT_EQ(vdEngine.edgeData[e].stale, 0);
    // Raising the generation stands in for starting a new diagram. The refresh must follow it, and
    // only then is the record that was fresh a moment ago expected to be stale.
    ++vdEngine.generation;
    vdRefreshEdgeData();
    EXPECT_EQ(vdEngine.edgeData[e].stale, 1);
}

// One arc from (x1, y1) to (x2, y2) about (cx, cy). Orientation is 1 for anticlockwise and -1 for
// clockwise, and the bulge is the tangent of a quarter of the swept angle, with the same sign.
struct BulgeCase {
    const char* name;
    double x1, y1, x2, y2, cx, cy, radius;
    int32_t orientation;
    double bulge;
};

class ArcBulge : public testing::TestWithParam<BulgeCase> {};

TEST_P(ArcBulge, IsTheSagittaOverHalfTheChord)
{
    const BulgeCase& c = GetParam();
    // Starts at a value no case expects, so a function that returned without writing its result
    // would fail even where the answer is zero.
    double bulge = 99.0;
    vdArcBulge(c.x1, c.y1, c.x2, c.y2, bulge, c.cx, c.cy, c.radius, c.orientation);
    EXPECT_NEAR(bulge, c.bulge, 1e-12 * std::fmax(1.0, std::fabs(c.bulge)));
}

// A quarter circle sweeps 90 degrees, and a quarter of that is 22.5 degrees, or pi / 8. Three
// quarters give 67.5 degrees, whose tangent is the reciprocal of this one. A half circle gives
// exactly 1.
const double kTan22 = std::tan(M_PI / 8);

INSTANTIATE_TEST_SUITE_P(
    Cases, ArcBulge,
    testing::Values(BulgeCase{"QuarterAnticlockwise", 1, 0, 0, 1, 0, 0, 1, 1, kTan22},
                    BulgeCase{"QuarterClockwise", 0, 1, 1, 0, 0, 0, 1, -1, -kTan22},
                    BulgeCase{"ThreeQuartersAnticlockwise", 1, 0, 0, -1, 0, 0, 1, 1, 1 / kTan22},
                    BulgeCase{"ThreeQuartersClockwise", 0, -1, 1, 0, 0, 0, 1, -1, -1 / kTan22},
                    BulgeCase{"HalfCircle", 1, 0, -1, 0, 0, 0, 1, 1, 1.0},
                    BulgeCase{"NoOrientation", 1, 0, 0, 1, 0, 0, 1, 0, 0.0},
                    BulgeCase{"NoChord", 1, 0, 1, 1e-12, 0, 0, 1, 1, 0.0},
                    BulgeCase{"NearlyFullCircle", 1, 1e-9, 1, -1e-9, 0, 0, 1, 1, -2147483648.0}),
    [](const testing::TestParamInfo<BulgeCase>& info) { return std::string(info.param.name); });

TEST(ArcBulgeProperty, AMajorArcWithATinyMinorSagittaGetsAVeryLargeBulge)
{
    // Anticlockwise from angle t to -t: all but 2t of the circle.
    const double t = 1e-3;
    double bulge = 0;
    // The sweep is 2 * pi - 2t, so the bulge is tan(pi / 2 - t / 2) = 1 / tan(t / 2), about 2000
    // for this t. The chord is short but real, so the answer must be large and not the zero of a
    // missing chord.
    vdArcBulge(std::cos(t), std::sin(t), std::cos(t), -std::sin(t), bulge, 0, 0, 1, 1);
    EXPECT_GT(bulge, 1e3);
    EXPECT_NEAR(bulge, 1 / std::tan(t / 2), 1e-3);
}

}  // namespace
