#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "offset/voronoi_tolerances.h"
#include "offset/voronoi_vertex_computation.h"
#include "voronoi_test_sites.h"

using namespace vdtest;

namespace {

// ---------------------------------------------------------------------------
// Random configurations with a known answer: three sites tangent to one empty
// disk. The edge of two of them is traced through the disk's centre with
// independent distance functions; the third is the new site.

struct KnownDisk {
    double cx, cy, radius;
    std::vector<vd::SiteDescription> sites;  // three
};

class DiskFactory {
public:
    explicit DiskFactory(unsigned seed) : m_random(seed) {}

    double uniform(double lo, double hi)
    {
        return std::uniform_real_distribution<double>(lo, hi)(m_random);
    }

    // kinds: three of vdSitePoint / vdSiteSegment; angles at least
    // `separation` apart so that the disk is well defined.
    KnownDisk make(const std::array<int32_t, 3>& kinds, double radius, double separation)
    {
        KnownDisk disk;
        disk.cx = uniform(0.3, 0.7);
        disk.cy = uniform(0.3, 0.7);
        disk.radius = radius;
        std::array<double, 3> angles;
        for (;;) {
            for (double& angle : angles)
                angle = uniform(0.0, 2.0 * M_PI);
            bool apart = true;
            for (int i = 0; i < 3; ++i)
                for (int j = i + 1; j < 3; ++j) {
                    double d = std::fabs(angles[i] - angles[j]);
                    d = std::min(d, 2.0 * M_PI - d);
                    apart = apart && d >= separation;
                }
            if (apart)
                break;
        }
        int32_t nextPoint = 10;
        for (int i = 0; i < 3; ++i) {
            const double ux = std::cos(angles[i]), uy = std::sin(angles[i]);
            const double tx = disk.cx + radius * ux, ty = disk.cy + radius * uy;
            if (kinds[i] == vdSitePoint) {
                disk.sites.push_back(pointSite(point(nextPoint++, tx, ty)));
                continue;
            }
            // A tangent segment whose foot lies well inside it.
            const double before = radius * uniform(0.2, 1.5), after = radius * uniform(0.2, 1.5);
            vd::PointDescription a = point(nextPoint++, tx + before * uy, ty - before * ux);
            vd::PointDescription b = point(nextPoint++, tx - after * uy, ty + after * ux);
            if (uniform(0.0, 1.0) < 0.5)
                std::swap(a, b);
            disk.sites.push_back(segmentSite(segment(i, a, b)));
        }
        return disk;
    }

private:
    std::mt19937 m_random;
};

// A point on the bisector of two sites near (x, y), by Newton steps along the
// gradient of the distance difference.
bool projectOntoBisector(const vd::SiteDescription& s1, const vd::SiteDescription& s2, double& x,
                         double& y)
{
    for (int i = 0; i < 60; ++i) {
        const double f = distanceToSite(x, y, s1) - distanceToSite(x, y, s2);
        if (std::fabs(f) < 1e-15)
            return true;
        const double h = 1e-7;
        const double gx = (distanceToSite(x + h, y, s1) - distanceToSite(x + h, y, s2) - f) / h;
        const double gy = (distanceToSite(x, y + h, s1) - distanceToSite(x, y + h, s2) - f) / h;
        const double g2 = gx * gx + gy * gy;
        if (g2 < 1e-20)
            return false;
        x -= f * gx / g2;
        y -= f * gy / g2;
    }
    return std::fabs(distanceToSite(x, y, s1) - distanceToSite(x, y, s2)) < 1e-13;
}

// The edge between sites[i] and sites[j] through the disk centre, its nodes
// `reach` away on either side; the node in conflict with the new site is the
// removed one. Returns false when the two nodes do not straddle the new site.
bool traceEdge(const KnownDisk& disk, int i, int j, int newSite, double reach, bool swapSides,
               bool swapEnds, vd::EdgeDescription& edge)
{
    const vd::SiteDescription& s1 = disk.sites[i];
    const vd::SiteDescription& s2 = disk.sites[j];
    // Tangent of the bisector at the centre: perpendicular to the difference
    // of the distance gradients.
    const double h = 1e-7;
    auto diff = [&](double x, double y) { return distanceToSite(x, y, s1) - distanceToSite(x, y, s2); };
    const double gx = (diff(disk.cx + h, disk.cy) - diff(disk.cx - h, disk.cy)) / (2 * h);
    const double gy = (diff(disk.cx, disk.cy + h) - diff(disk.cx, disk.cy - h)) / (2 * h);
    const double g = std::hypot(gx, gy);
    if (g < 1e-6)
        return false;
    const double tx = -gy / g, ty = gx / g;
    // A node's foot on a segment site lies inside it: the edge of a segment
    // ends where its nearest point becomes an endpoint.
    auto footsInside = [&](double x, double y) {
        for (const vd::SiteDescription* site : {&s1, &s2}) {
            if (site->kind != vdSiteSegment)
                continue;
            const double t = site->segment.projection(x, y);
            if (t < 0.0 || t > site->segment.length)
                return false;
        }
        return true;
    };
    vd::NodeDescription nodes[2];
    int inConflict = 0;
    for (int k = 0; k < 2; ++k) {
        const double sign = k == 0 ? -1.0 : 1.0;
        double x = 0.0, y = 0.0;
        bool found = false;
        for (double along = reach; along > reach * 1e-3 && !found; along *= 0.5) {
            x = disk.cx + sign * along * tx;
            y = disk.cy + sign * along * ty;
            found = projectOntoBisector(s1, s2, x, y) && footsInside(x, y);
        }
        if (!found)
            return false;
        nodes[k].x = x;
        nodes[k].y = y;
        nodes[k].radius = distanceToSite(x, y, s1);
        nodes[k].removed = distanceToSite(x, y, disk.sites[newSite]) < nodes[k].radius;
        inConflict += nodes[k].removed ? 1 : 0;
    }
    if (inConflict != 1)
        return false;
    edge.start = nodes[swapEnds ? 1 : 0];
    edge.end = nodes[swapEnds ? 0 : 1];
    edge.left = swapSides ? s2 : s1;
    edge.right = swapSides ? s1 : s2;
    return true;
}

struct KindCase {
    const char* name;
    std::array<int32_t, 3> kinds;  // edge left, edge right, new site
};

class VertexOnRandomDisks : public testing::TestWithParam<KindCase> {};

TEST_P(VertexOnRandomDisks, FindsTheDiskCentreEquidistantFromAllThreeSites)
{
    const KindCase& kc = GetParam();
    DiskFactory factory(1234);
    int checked = 0;
    int ambiguous = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        const double radius = std::pow(10.0, factory.uniform(-5.0, -0.6));
        const KnownDisk disk = factory.make(kc.kinds, radius, 0.35);
        vd::EdgeDescription edge;
        const double reach = radius * factory.uniform(0.05, 0.8);
        if (!traceEdge(disk, 0, 1, 2, reach, trial % 2 == 1, trial % 4 >= 2, edge))
            continue;
        const vd::VertexResult result = vd::vertexForEdge(edge, disk.sites[2], false);
        SCOPED_TRACE(testing::Message() << "trial " << trial << " r=" << radius << " " << result);
        ASSERT_TRUE(result.success);
        const double tolerance = 1e-9 * std::max(1.0, radius);
        EXPECT_NEAR(result.x, disk.cx, tolerance);
        EXPECT_NEAR(result.y, disk.cy, tolerance);
        EXPECT_NEAR(result.radius, radius, tolerance);
        for (const vd::SiteDescription& site : disk.sites)
            EXPECT_NEAR(distanceToSite(result.x, result.y, site), result.radius, tolerance);
        ambiguous += result.ambiguous ? 1 : 0;
        ++checked;
    }
    EXPECT_GT(checked, 1000);
    EXPECT_EQ(ambiguous, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, VertexOnRandomDisks,
    testing::Values(KindCase{"PointPointSegment", {vdSitePoint, vdSitePoint, vdSiteSegment}},
                    KindCase{"PointSegmentPoint", {vdSitePoint, vdSiteSegment, vdSitePoint}},
                    KindCase{"SegmentPointPoint", {vdSiteSegment, vdSitePoint, vdSitePoint}},
                    KindCase{"PointSegmentSegment", {vdSitePoint, vdSiteSegment, vdSiteSegment}},
                    KindCase{"SegmentPointSegment", {vdSiteSegment, vdSitePoint, vdSiteSegment}},
                    KindCase{"SegmentSegmentPoint", {vdSiteSegment, vdSiteSegment, vdSitePoint}},
                    KindCase{"ThreeSegments", {vdSiteSegment, vdSiteSegment, vdSiteSegment}}),
    [](const testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

// Nearly degenerate disks: sites crowded on one side of the disk and tiny
// radii. Whatever the routine answers must be a disk touching the sites
// (equidistance), or an honest failure.
TEST_P(VertexOnRandomDisks, NearlyDegenerateDisksGiveEquidistantCentresOrFail)
{
    const KindCase& kc = GetParam();
    DiskFactory factory(99);
    int succeeded = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        const double radius = std::pow(10.0, factory.uniform(-8.0, -1.0));
        const KnownDisk disk = factory.make(kc.kinds, radius, factory.uniform(0.01, 0.1));
        vd::EdgeDescription edge;
        if (!traceEdge(disk, 0, 1, 2, radius * factory.uniform(0.001, 0.1), trial % 2 == 1,
                       trial % 3 == 0, edge))
            continue;
        const vd::VertexResult result = vd::vertexForEdge(edge, disk.sites[2], false);
        if (!result.success)
            continue;
        ++succeeded;
        SCOPED_TRACE(testing::Message() << "trial " << trial << " r=" << radius << " " << result);
        for (const vd::SiteDescription& site : disk.sites)
            EXPECT_NEAR(distanceToSite(result.x, result.y, site), result.radius, 1e-8);
    }
    EXPECT_GT(succeeded, 100);
}

// ---------------------------------------------------------------------------
// The analytic cases.

vd::EdgeDescription edgeBetween(const vd::SiteDescription& left, const vd::SiteDescription& right,
                                double sx, double sy, double sr, bool startRemoved, double ex,
                                double ey, double er)
{
    vd::EdgeDescription edge;
    edge.left = left;
    edge.right = right;
    edge.start = {sx, sy, sr, startRemoved};
    edge.end = {ex, ey, er, !startRemoved};
    return edge;
}

TEST(VertexSegmentTwoPoints, BothEndpointsOfTheSegmentGiveTheirMidpoint)
{
    const auto a = point(2, 0, 0), b = point(3, 1, 0);
    const auto s = segment(0, a, b);
    const auto edge = edgeBetween(pointSite(a), pointSite(b), 0.5, -1, 1.1, true, 0.5, 1, 1.1);
    const vd::VertexResult result = vd::vertexSegmentTwoPoints(s, a, b, edge);
    EXPECT_TRUE(result.success);
    EXPECT_TRUE(result.ambiguous);
    EXPECT_EQ(result.x, 0.5);
    EXPECT_EQ(result.y, 0.0);
    EXPECT_EQ(result.radius, 0.0);
}

TEST(VertexSegmentTwoPoints, PointOnTheSegmentInteriorFails)
{
    const auto a = point(2, 0, 0), b = point(3, 1, 0);
    const auto s = segment(0, a, b);
    for (double offset : {0.0, 5e-12, -5e-12}) {
        const auto onLine = point(4, 0.4, offset), other = point(5, 0.3, 0.5);
        const auto edge =
            edgeBetween(pointSite(onLine), pointSite(other), 0, 0.3, 0.4, true, 1, 0.4, 0.6);
        EXPECT_FALSE(vd::vertexSegmentTwoPoints(s, onLine, other, edge).success) << offset;
        EXPECT_FALSE(vd::vertexSegmentTwoPoints(s, other, onLine, edge).success) << offset;
    }
}

TEST(VertexSegmentTwoPoints, OnePointTwiceGivesTheDiskHalfwayToItsFoot)
{
    const auto a = point(2, 0, 0), b = point(3, 2, 0), p = point(4, 0.7, 0.6);
    const auto s = segment(0, a, b);
    const auto edge = edgeBetween(pointSite(p), segmentSite(s), 0.7, 0.3, 0.3, true, 1, 1, 1);
    const vd::VertexResult result = vd::vertexSegmentTwoPoints(s, p, p, edge);
    ASSERT_TRUE(result.success);
    EXPECT_DOUBLE_EQ(result.x, 0.7);
    EXPECT_DOUBLE_EQ(result.y, 0.3);
    EXPECT_DOUBLE_EQ(result.radius, 0.3);
    // Beyond the segment's ends there is no such disk.
    const auto outside = point(5, 2.5, 0.6);
    EXPECT_FALSE(vd::vertexSegmentTwoPoints(s, outside, outside, edge).success);
}

TEST(VertexSegmentTwoPoints, EndpointAndOtherPointLieOnThePerpendicularAtTheEndpoint)
{
    const auto a = point(2, 0, 0), b = point(3, 1, 0), q = point(4, 1.5, 0.5);
    const auto s = segment(0, a, b);
    const auto edge = edgeBetween(segmentSite(s), pointSite(b), 1, -1, 1, true, 1, 1, 0.5);
    const vd::VertexResult result = vd::vertexSegmentTwoPoints(s, q, b, edge);
    ASSERT_TRUE(result.success);
    // Centre (1, y) with y = |(1, y) - q|: y^2 = 0.25 + (y - 0.5)^2, y = 0.5.
    EXPECT_DOUBLE_EQ(result.x, 1.0);
    EXPECT_DOUBLE_EQ(result.y, 0.5);
    EXPECT_DOUBLE_EQ(result.radius, 0.5);
}

TEST(VertexTwoSegmentsPoint, SharedEndpointOfBothSegmentsIsTheVertex)
{
    const auto a = point(2, 0, 0), b = point(3, 1, 0), c = point(4, 1, 1);
    const auto s1 = segment(0, a, b), s2 = segment(1, b, c);
    const auto edge = edgeBetween(segmentSite(s1), segmentSite(s2), 0.5, 0.5, 0.5, true, 2, -1, 1);
    const vd::VertexResult result = vd::vertexTwoSegmentsPoint(s1, s2, b, edge, false);
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.pointSite, 3);
    EXPECT_EQ(result.radius, 0.0);
    // The same two endpoints (a duplicate) cannot make a vertex.
    const auto reversed = segment(5, b, a);
    EXPECT_FALSE(vd::vertexTwoSegmentsPoint(s1, reversed, c, edge, false).success);
}

TEST(VertexTwoSegmentsPoint, PointOnALineRequestsARestart)
{
    const auto s1 = segment(0, point(2, 0, 0), point(3, 1, 0));
    const auto s2 = segment(1, point(4, 0, 1), point(5, 1, 1.2));
    const auto p = point(6, 2, 0.0);  // on s1's line beyond its end
    const auto edge = edgeBetween(segmentSite(s1), segmentSite(s2), 0.5, 0.5, 0.5, true, 0.5, 0.6, 0.6);
    const vd::VertexResult result = vd::vertexTwoSegmentsPoint(s1, s2, p, edge, false);
    EXPECT_FALSE(result.success);
    EXPECT_TRUE(result.restartRequested);
    // A pending restart makes the general case fail too.
    const auto clear = point(6, 0.5, 0.5);
    EXPECT_FALSE(vd::vertexTwoSegmentsPoint(s1, s2, clear, edge, true).success);
    EXPECT_TRUE(vd::vertexTwoSegmentsPoint(s1, s2, clear, edge, false).success);
}

TEST(VertexThreeSegments, PiecesOfOneArcGiveTheArcCentre)
{
    std::vector<vd::SegmentDescription> pieces;
    for (int i = 0; i < 3; ++i) {
        auto s = segment(i, point(10 + i, std::cos(i * 0.3), std::sin(i * 0.3)),
                         point(11 + i, std::cos(i * 0.3 + 0.3), std::sin(i * 0.3 + 0.3)));
        s.sourceArc = 4;
        s.arcCentreX = 0.125;
        s.arcCentreY = -0.25;
        s.arcRadius = 0.75;
        pieces.push_back(s);
    }
    const auto edge = edgeBetween(segmentSite(pieces[0]), segmentSite(pieces[1]), 0, 0, 0.9, true, 0.5, 0.5, 0.2);
    const vd::VertexResult result = vd::vertexThreeSegments(pieces[0], pieces[1], pieces[2], edge, false);
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.x, 0.125);
    EXPECT_EQ(result.y, -0.25);
    EXPECT_EQ(result.radius, 0.75);
}

TEST(VertexThreeSegments, SegmentsMeetingAtOnePointGiveThatPoint)
{
    const auto centre = point(2, 0.5, 0.5);
    const auto s1 = segment(0, point(3, 0, 0), centre);
    const auto s2 = segment(1, centre, point(4, 1, 0));
    const auto s3 = segment(2, centre, point(5, 0.5, 1));
    const auto edge = edgeBetween(segmentSite(s1), segmentSite(s2), 0.5, 0.2, 0.2, false, 0.5, 0.6, 0);
    const vd::VertexResult result = vd::vertexThreeSegments(s1, s2, s3, edge, false);
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.pointSite, 2);
    EXPECT_EQ(result.x, 0.5);
    EXPECT_EQ(result.radius, 0.0);
    // A new segment whose other end also touches an old one closes a
    // triangle of zero size: no vertex.
    const auto closing = segment(2, centre, point(3, 0, 0));
    EXPECT_FALSE(vd::vertexThreeSegments(s1, s2, closing, edge, false).success);
}

TEST(BisectorOfSegments, FacingLinesGiveTheParallelLineHalfwayBetween)
{
    // s1 along +x at y = 0 (normal up), s2 along -x at y = 1 (normal down).
    const auto s1 = segment(0, point(2, 0, 0), point(3, 1, 0));
    const auto s2 = segment(1, point(4, 3, 1), point(5, 2, 1));
    const vd::BisectorResult bisector = vd::bisectorOfSegments(s1, s2, s1.a, s1.b, s2.a, s2.b, s2.c);
    ASSERT_TRUE(bisector.success);
    EXPECT_NEAR(bisector.y, 0.5, 1e-15);
    EXPECT_EQ(bisector.dy, 0.0);
    EXPECT_NE(bisector.dx, 0.0);
}

TEST(BisectorOfSegments, ParallelLinesOfEqualOrientationFallBackToClosestEndpoints)
{
    const auto s1 = segment(0, point(2, 0, 0), point(3, 1, 0));
    const auto s2 = segment(1, point(4, 1.25, 0.5), point(5, 3, 0.5));
    const vd::BisectorResult bisector = vd::bisectorOfSegments(s1, s2, s1.a, s1.b, s2.a, s2.b, s2.c);
    ASSERT_TRUE(bisector.success);
    EXPECT_EQ(bisector.x, 1.125);
    EXPECT_EQ(bisector.y, 0.25);
}

TEST(BisectorOfSegments, NearlyParallelLinesMeetWhereTheLinesCross)
{
    // Lines y = 0 and y = 1e-3 (x - 5): they cross at x = 5, far beyond s1.
    const auto s1 = segment(0, point(2, 0, 0), point(3, 1, 0));
    const auto s2 = segment(1, point(4, 0, -5e-3), point(5, 1, -4e-3));
    const vd::BisectorResult bisector = vd::bisectorOfSegments(s1, s2, s1.a, s1.b, s2.a, s2.b, s2.c);
    ASSERT_TRUE(bisector.success);
    EXPECT_NEAR(bisector.x, 5.0, 1e-8);
    EXPECT_NEAR(bisector.y, 0.0, 1e-11);
}

TEST(QuadraticOnLine, SmallCoefficientsAreRescaledExactlyByPowersOf128)
{
    struct Case {
        double A, B, C;
        int steps;
    };
    for (const Case& c : {Case{1e-6, 2e-6, -3e-6, 2}, Case{0.001, 0.002, 0.003, 1},
                          Case{0.5, 1e-9, 1e-9, 0}, Case{1e-6, 0.01, 0.0, 0}, Case{0, 0, 0, 0}}) {
        double A = c.A, B = c.B, C = c.C;
        vd::rescaleQuadratic(A, B, C);
        const double factor = std::pow(128.0, c.steps);
        EXPECT_EQ(A, c.A * factor) << c.A;
        EXPECT_EQ(B, c.B * factor) << c.A;
        EXPECT_EQ(C, c.C * factor) << c.A;
    }
}

TEST(QuadraticOnLine, DoubleRootGivesOneCandidateAndNoRootFails)
{
    const vd::EdgeDescription edge;
    // (s - 1)^2 = 0 on the line (0, 0) + s (1, 0).
    const vd::QuadraticOutcome twice = vd::solveQuadraticOnLine(1, -2, 1, 0, 0, 1, 0, {}, edge);
    ASSERT_TRUE(twice.success);
    EXPECT_EQ(twice.x, 1.0);
    EXPECT_FALSE(vd::solveQuadraticOnLine(1, 0, 1, 0, 0, 1, 0, {}, edge).success);
    EXPECT_FALSE(vd::solveQuadraticOnLine(0, 0, 1, 0, 0, 1, 0, {}, edge).success);
    const vd::QuadraticOutcome linear = vd::solveQuadraticOnLine(0, 2, -1, 0, 0, 1, 0, {}, edge);
    ASSERT_TRUE(linear.success);
    EXPECT_EQ(linear.x, 0.5);
}

TEST(CandidateChoice, UndecidedCandidatesGoToTheRemovedNodeAndTheSecondWinsATie)
{
    // Two point sites (course along the perpendicular bisector x = 0.5) and
    // candidates that both lie beyond the edge's nodes: proximity decides.
    const auto p = point(2, 0, 0), q = point(3, 1, 0);
    for (bool startRemoved : {true, false}) {
        const auto edge = edgeBetween(pointSite(p), pointSite(q), 0.5, -1, 1, startRemoved, 0.5, 1, 1);
        const vd::CandidateChoice near = vd::chooseCandidate(0.5, -3, 0.5, 4, {}, edge);
        EXPECT_EQ(near.secondChosen, !startRemoved);
        // Equidistant from the removed node: the second candidate.
        const double removedY = startRemoved ? -1.0 : 1.0;
        const vd::CandidateChoice tie = vd::chooseCandidate(0.5, removedY - 5, 0.5, removedY + 5, {}, edge);
        EXPECT_TRUE(tie.secondChosen);
        // Both within the edge: proximity decides as well.
        const vd::CandidateChoice both = vd::chooseCandidate(0.5, -0.5, 0.5, 0.75, {}, edge);
        EXPECT_EQ(both.secondChosen, !startRemoved);
        EXPECT_FALSE(both.ambiguous);
    }
}

TEST(CandidateChoice, TheSegmentTestDecidesWhenItPassesOneCandidate)
{
    const auto s = segment(0, point(2, 0, 0), point(3, 1, 0));
    const vd::EdgeDescription edge;
    EXPECT_FALSE(vd::chooseCandidate(0.5, 1, 3, 1, {&s}, edge).secondChosen);
    EXPECT_TRUE(vd::chooseCandidate(-3, 1, 1 + 5e-8, 1, {&s}, edge).secondChosen);
    // Neither candidate projects into the segment at any rung and the edge
    // has no course: ambiguous.
    EXPECT_TRUE(vd::chooseCandidate(-3, 1, 4, 1, {&s}, edge).ambiguous);
}

TEST(CandidateChoice, EverySegmentOfTheListTakesPartInTheChoice)
{
    // (0.5, 1) projects into `low` only and (2.5, 1) into `high` only;
    // `far` takes neither. Only a list whose segments all pass the same one
    // candidate decides; otherwise the edge (here without a course) and the
    // nearness to its end node at the origin do, the first candidate.
    const auto low = segment(0, point(2, 0, 0), point(3, 1, 0));
    const auto high = segment(1, point(4, 2, 0), point(5, 3, 0));
    const auto far = segment(2, point(6, 40, 0), point(7, 41, 0));
    const vd::EdgeDescription edge;
    struct Case {
        const char* name;
        vd::SegmentList segments;
        bool secondChosen;
        bool ambiguous;
    } cases[] = {
        {"HighAlone", {&high}, true, false},
        {"HighThenLow", {&high, &low}, false, false},
        {"LowThenFar", {&low, &far}, false, true},
        {"HighThenFar", {&high, &far}, false, true},
        {"HighHighLow", {&high, &high, &low}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const vd::CandidateChoice choice = vd::chooseCandidate(0.5, 1, 2.5, 1, c.segments, edge);
        EXPECT_EQ(choice.secondChosen, c.secondChosen);
        EXPECT_EQ(choice.ambiguous, c.ambiguous);
    }
}

TEST(VertexWithinEdge, CourseFollowsTheKindsOfTheEdgeSites)
{
    const auto a = point(2, 0, 0), b = point(3, 1, 0), p = point(4, 0.5, 1);
    const auto s = segment(0, a, b);
    // Segment and one of its endpoints: course along the perpendicular at b.
    auto edge = edgeBetween(segmentSite(s), pointSite(b), 1, 0, 0, true, 1, 1, 1);
    EXPECT_TRUE(vd::vertexWithinEdge(edge, 1, 0.5, true, 1e-11));
    EXPECT_FALSE(vd::vertexWithinEdge(edge, 1, 1.5, false, 1e-11));
    EXPECT_FALSE(vd::vertexWithinEdge(edge, 1, 0, true, 1e-11));
    EXPECT_TRUE(vd::vertexWithinEdge(edge, 1, 0, false, 1e-11));
    // Segment and another point: course along the segment's direction.
    edge = edgeBetween(pointSite(p), segmentSite(s), 0.2, 0.5, 0.5, true, 0.8, 0.5, 0.5);
    EXPECT_TRUE(vd::vertexWithinEdge(edge, 0.5, 0.4, true, 1e-11));
    EXPECT_FALSE(vd::vertexWithinEdge(edge, 0.9, 0.4, false, 1e-11));
    EXPECT_TRUE(vd::vertexWithinEdge(edge, 0.8 + 1e-9, 0.4, false, 1e-8));
    // Two points: course across the line joining them.
    edge = edgeBetween(pointSite(a), pointSite(b), 0.5, -1, 1, true, 0.5, 1, 1);
    EXPECT_TRUE(vd::vertexWithinEdge(edge, 0.5, 0.3, true, 1e-11));
    EXPECT_FALSE(vd::vertexWithinEdge(edge, 0.5, 1.3, false, 1e-11));
}

TEST(DiskAlongRay, TouchesThePointAndTheOtherSite)
{
    const auto p = point(2, 0.5, 0.5);
    // Towards a segment on y = 0 ... along +y, away from it.
    const auto s = segment(0, point(3, 0, 0), point(4, 1, 0));
    vd::VertexResult result = vd::diskAlongRay(p, 0, 1, segmentSite(s));
    // Moving up from p increases both distances: no disk in that direction
    // touches the line on p's side except s -> infinity; the formula gives
    // s = -delta / (n.d - sigma) with n.d = 1, sigma = 1: k = 0, failure.
    EXPECT_FALSE(result.success);
    result = vd::diskAlongRay(p, 1, 0, segmentSite(s));
    ASSERT_TRUE(result.success);
    EXPECT_DOUBLE_EQ(result.x, 1.0);
    EXPECT_DOUBLE_EQ(result.radius, 0.5);
    // Towards a point: the disk through both with its centre on the ray.
    result = vd::diskAlongRay(p, 1, 0, pointSite(point(5, 1.5, 0.5)));
    ASSERT_TRUE(result.success);
    EXPECT_DOUBLE_EQ(result.x, 1.0);
    EXPECT_DOUBLE_EQ(result.radius, 0.5);
    // Away from the point: the centre would lie behind the ray's start.
    EXPECT_FALSE(vd::diskAlongRay(p, -1, 0, pointSite(point(5, 1.5, 0.5))).success);
    // A point on the segment's line proves the input inconsistent.
    result = vd::diskAlongRay(point(2, 2, 0), 0, 1, segmentSite(s));
    EXPECT_FALSE(result.success);
    EXPECT_TRUE(result.restartRequested);
    // An endpoint of the segment is its own disk of radius 0.
    result = vd::diskAlongRay(point(3, 0, 0), 0, 1, segmentSite(s));
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.radius, 0.0);
}

TEST(SolveTwoByTwo, PivotsAndReportsSingularSystems)
{
    const vd::LinearSolution regular = vd::solveTwoByTwo(1e-60, 2, 3, 4, 2, 7);
    ASSERT_FALSE(regular.singular);
    EXPECT_NEAR(regular.first, 1.0, 1e-15);
    EXPECT_NEAR(regular.second, 1.0, 1e-15);
    EXPECT_TRUE(vd::solveTwoByTwo(1, 2, 2, 4, 1, 1).singular);
    EXPECT_TRUE(vd::solveTwoByTwo(0, 0, 0, 0, 1, 1).singular);
    const vd::LinearSolution second = vd::solveTwoByTwo(0, 2, 0, 4, 1, 1);
    EXPECT_TRUE(second.singular);
}

}  // namespace

// Two neighbouring chords of one circle and a chord of a second circle a
// hair off the first (two arcs of a drawn circle whose centres differ). The
// three lines have an equidistant point near the chords' shared end, but the
// third chord lies far from it: that point is no vertex of the segments.
TEST(VertexThreeSegments, ACentreBeyondASegmentsEndIsNoVertex)
{
    const double step = 0.008, radius = 0.125;
    auto onCircle = [&](int32_t index, double cx, double angle) {
        return point(index, cx + radius * std::cos(angle), radius * std::sin(angle));
    };
    const double pi = std::acos(-1.0);
    const auto shared = onCircle(11, 0.0, pi - step / 2);
    const auto s1 = segment(0, onCircle(10, 0.0, pi - 1.5 * step), shared);
    const auto s2 = segment(1, shared, onCircle(12, 0.0, pi + step / 2));
    for (const double shift : {0.0, 1e-4, -1e-4, 1e-3}) {
        SCOPED_TRACE(shift);
        const auto s3 = segment(2, onCircle(13, shift, pi + 2.5 * step), onCircle(14, shift, pi + 3.5 * step));
        const double centreClearance = radius * std::cos(step / 2);
        const auto edge = edgeBetween(segmentSite(s1), segmentSite(s2), shared.x, shared.y, 0.0, false, 0.0, 0.0,
                                      centreClearance);
        const vd::VertexResult result = vd::vertexThreeSegments(s1, s2, s3, edge, false);
        // A vertex the routine vouches for is one; its nearest miss is
        // marked as such.
        if (!result.success || result.fallback)
            continue;
        for (const auto* s : {&s1, &s2, &s3})
            EXPECT_NEAR(distanceToSegment(result.x, result.y, *s), result.radius, 1e-6)
                << "(" << result.x << ", " << result.y << ") r " << result.radius;
    }
}
