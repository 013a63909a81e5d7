/*
 * Builds Voronoi diagrams from polygons, open chains, loose points and arc contours, and checks
 * the result in the global vdEngine against independent answers. The shape tests validate each
 * diagram, then compare node and edge clearances with a brute force nearest site distance. A
 * further test checks which edges InitializeEdgeData lists on either side of a boundary. The arc
 * tests compute each contour without and with merging into arc regions, and check links instead of
 * distances once merged. The helpers read the shared engine, so a diagram has to be computed
 * before they are called.
 */
#include <cmath>
#include <functional>
#include <random>
#include <string>

#include "offset/voronoi_edge_data.h"
#include "offset/voronoi_engine.h"
#include "offset/voronoi_validator.h"
#include "voronoi_diagram_builder.h"
#include "voronoi_test_shapes.h"
#include "voronoi_text_outlines.h"
#include "voronoi_test_support.h"

using namespace vdtest;

namespace {

// A distance comparison at such coordinates would say nothing, so both clearance checks leave
// these nodes out.
bool isFar(const vdNode& node)
{
    return std::fabs(node.x) > 1e100 || std::fabs(node.y) > 1e100;
}

// Every live node's clearance is the distance to the nearest input site
// (nodes made by fallbacks at a looser tolerance). Returns the nodes checked.
int expectNodesAtNearestDistance(double tolerance, double fallbackTolerance, int limit = 4000)
{
    const vdEngineState& e = vdEngine;
    // Large diagrams are sampled to bound the brute force work. With a limit of 4000, 10000 nodes
    // give a stride of 2 and 5000 nodes looked at, while anything below 8000 nodes is looked at in
    // full.
    const int32_t stride = std::max<int32_t>(1, e.nodes.count / limit);
    int checked = 0;
    for (int32_t n = 0; n < e.nodes.count; n += stride) {
        const vdNode& node = e.nodes[n];
        if (node.status == vdNodeRemoved || node.incidentEdge < 0 || isFar(node))
            continue;
        // The factor 1 + radius below makes the tolerance absolute for small clearances and
        // relative for large ones: 1e-9 allows 1e-9 at radius 0 and 1e-7 at radius 99.
        const double allowed = node.fallback ? fallbackTolerance : tolerance;
        EXPECT_NEAR(node.radius, nearestSiteDistance(node.x, node.y), allowed * (1 + node.radius))
            << "node " << n;
        // Only nodes that were really compared are counted, so the caller can tell a passing check
        // from one that skipped everything.
        ++checked;
    }
    return checked;
}

// Points along every edge at clearances between its end clearances are that
// far from the edge's two sites and from no site closer (brute force).
void expectEdgeClearances(double tolerance, int limit = 1500)
{
    const vdEngineState& e = vdEngine;
    const int32_t stride = std::max<int32_t>(1, e.edges.count / limit);
    int checked = 0;
    for (int32_t edge = 4; edge < e.edges.count; edge += stride) {
        const vdEdge record = e.edges[edge];
        if (record.deleted || record.leftSite < 0 || record.rightSite < 0)
            continue;
        const vdNode& start = e.nodes[record.startNode];
        const vdNode& end = e.nodes[record.endNode];
        // The sample points are found by their clearance, so the two ends need different
        // clearances. Along the bisector of two parallel segments the clearance is constant and
        // would not single out a point.
        if (isFar(start) || isFar(end) || std::fabs(start.radius - end.radius) <= 1e-9)
            continue;
        // The bounding points are not input: skip edges next to them.
        auto bounding = [&](int32_t site, int32_t kind) {
            // The bounding points take the first two and last two indices. With 8 points in the
            // engine, 0, 1, 6 and 7 are bounding and 2 to 5 are input.
            return kind == vdSitePoint && (site < 2 || site >= e.points.count - 2);
        };
        if (bounding(record.leftSite, record.leftKind) || bounding(record.rightSite, record.rightKind))
            continue;
        const bool leftSegment = record.leftKind == vdSiteSegment;
        const bool rightSegment = record.rightKind == vdSiteSegment;
        // Chosen once per edge by the kinds of its two sites: two segments have a straight
        // bisector, a segment and a point off its ends a parabola, and two points their own
        // bisector routine. A segment and its own end point meet along the straight perpendicular
        // at that end, so they use the line routine as well.
        std::function<void(double, double&, double&)> pointAt;
        if (leftSegment && rightSegment) {
            pointAt = [&](double r, double& x, double& y) { vdLineBisectorPoint(edge, r, x, y); };
        } else if (leftSegment || rightSegment) {
            // This variable ends with the branch, but pointAt is called after it. That is why the
            // parabola lambda copies segment, while edge, which lives for the whole loop, can be
            // captured by reference.
            const int32_t segment = leftSegment ? record.leftSite : record.rightSite;
            const int32_t point = leftSegment ? record.rightSite : record.leftSite;
            const vdSegmentSite& s = e.segments[segment];
            if (s.start == point || s.end == point)
                pointAt = [&](double r, double& x, double& y) { vdLineBisectorPoint(edge, r, x, y); };
            else
                pointAt = [&, segment](double r, double& x, double& y) { vdParabolaPoint(edge, segment, r, x, y); };
        } else {
            pointAt = [&](double r, double& x, double& y) { vdPointBisectorPoint(edge, r, x, y); };
        }
        // The point bisector measures from its lower node by sqrt(r0^2 - m),
        // which turns the rounding of r0^2 - m near the points' midpoint into
        // errors of the order of the square root of the machine epsilon.
        const double allowed = leftSegment || rightSegment ? tolerance : std::fmax(tolerance, 3e-8);
        for (int k = 1; k < 4; ++k) {
            // Samples at one, two and three quarters between the end clearances: ends of 1 and 3
            // give 1.5, 2 and 2.5. The ends themselves are nodes and are covered by the node
            // check.
            const double r = start.radius + (end.radius - start.radius) * k / 4.0;
            double x = 0, y = 0;
            pointAt(r, x, y);
            EXPECT_NEAR(nearestSiteDistance(x, y), r, allowed * (1 + r))
                << "edge " << edge << " r " << r << " sites " << record.leftSite << "/" << record.leftKind << " "
                << record.rightSite << "/" << record.rightKind << " nodes (" << start.x << "," << start.y << ","
                << start.radius << ") (" << end.x << "," << end.y << "," << end.radius << ")";
        }
        ++checked;
    }
    // Without this, a diagram whose edges were all skipped would pass.
    EXPECT_GT(checked, 0);
}

struct ShapeCase {
    const char* name;
    std::function<DiagramInput()> make;
};

class SegmentDiagramShapes : public VoronoiTest, public testing::WithParamInterface<ShapeCase> {};

// The validator runs first, so that a broken structure is reported with the log before the numeric
// checks add their own failures. The loose node tolerance of 1e-5 applies only to nodes flagged as
// fallback.
TEST_P(SegmentDiagramShapes, GiveValidDiagramsWhoseClearancesMatchBruteForce)
{
    enterInput(GetParam().make());
    const std::string log = computeSegmentDiagram(false);
    const vdValidationReport report = vdValidateDiagram();
    EXPECT_TRUE(report.ok) << describe(report) << log;
    std::cout << GetParam().name << ": " << describe(report) << ", fallback nodes "
              << vdFallbackNodeCount() << ", restarts " << vdEngine.restartCount << "\n";
    EXPECT_GT(expectNodesAtNearestDistance(1e-9, 1e-5), 0);
    // The edge check interpolates radii as plain distances. Squared radii would put every sample
    // at the wrong clearance, so the test stops here instead of reporting each edge.
    ASSERT_FALSE(vdRadiiSquared());
    expectEdgeClearances(1e-9);
}

DiagramInput closedOnly(std::vector<Polyline> loops)
{
    DiagramInput input;
    input.closed = std::move(loops);
    return input;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, SegmentDiagramShapes,
    testing::Values(
        ShapeCase{"Triangle", [] { return closedOnly({{{0, 0}, {1, 0.1}, {0.3, 0.9}}}); }},
        ShapeCase{"Square", [] { return closedOnly({vdtest::rectangle(0, 0, 1, 1)}); }},
        ShapeCase{"LShape", [] { return closedOnly({{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}}); }},
        ShapeCase{"SquareWithIsland",
                  [] { return closedOnly({vdtest::rectangle(0, 0, 10, 10), reversed(vdtest::rectangle(3, 4, 6, 7))}); }},
        ShapeCase{"RandomStar40", [] { return closedOnly({randomStarPolygon(40, 5)}); }},
        ShapeCase{"RandomStar500", [] { return closedOnly({randomStarPolygon(500, 6)}); }},
        ShapeCase{"StarWithIslands",
                  [] {
                      // The islands are reversed so that they run against the outline, which keeps
                      // the material on the left of every directed side.
                      return closedOnly({vdtest::rectangle(-1, -1, 2, 2), reversed(randomStarPolygon(30, 7, 0.5, 0.5, 0.4)),
                                         reversed(vdtest::rectangle(1.2, 1.2, 1.8, 1.5))});
                  }},
        ShapeCase{"DisjointSegments",
                  [] {
                      DiagramInput input;
                      input.open = disjointSegments(12, 8);
                      return input;
                  }},
        ShapeCase{"Fan",
                  [] {
                      DiagramInput input;
                      input.open = fan(24, 0.5, 0.5, 0.4);
                      return input;
                  }},
        ShapeCase{"Sliver", [] { return closedOnly({{{0, 0}, {1, 0}, {0.5, 1e-6}}}); }},
        ShapeCase{"TenDegreeNotch", [] { return closedOnly({notchedSquare(10)}); }},
        ShapeCase{"Staircase200", [] { return closedOnly({staircase(200, 0.01)}); }},
        ShapeCase{"CollinearRectangles",
                  [] {
                      // The first three rectangles have their lower sides on y = 0 and their upper
                      // sides on y = 1, so many segments share a line. The fourth faces them
                      // across a gap of 1, where the bisector at y = 1.5 has a constant clearance
                      // of 0.5.
                      return closedOnly({vdtest::rectangle(0, 0, 1, 1), vdtest::rectangle(2, 0, 3, 1), vdtest::rectangle(4, 0, 5, 1),
                                         vdtest::rectangle(0, 2, 5, 3)});
                  }},
        ShapeCase{"TextAtTenMillimetres",
                  [] { return closedOnly(textOutlines("Brantol Halix &@%8", 10.0, 0.01)); }},
        ShapeCase{"PointsAndSegments",
                  [] {
                      DiagramInput input;
                      input.closed = {vdtest::rectangle(0, 0, 1, 1)};
                      // Three of the points lie inside the square and (2, 2) lies outside, so
                      // loose points are met on both sides of the outline.
                      input.points = {{0.3, 0.3}, {0.7, 0.6}, {2, 2}, {0.5, 0.9}};
                      return input;
                  }}),
    [](const testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

using EdgeSelection = VoronoiTest;

// Whether an engine point lies in the material between the outline (0, 0) -
// (10, 10) and the island (3, 4) - (6, 7), boundaries included.
bool inMaterial(const vdNode& node)
{
    // Engine coordinates are shifted and scaled, so they are taken back to input units before
    // being compared with the rectangles.
    const double x = node.x / vdEngine.scale + vdEngine.offsetX;
    const double y = node.y / vdEngine.scale + vdEngine.offsetY;
    const double slack = 1e-9;
    const bool insideOutline = x >= -slack && x <= 10 + slack && y >= -slack && y <= 10 + slack;
    // The slack shrinks the island while it widens the outline, so a node on either boundary
    // counts as material. At (3, 5), x > 3 + slack fails and the node is not inside the island.
    const bool insideIsland = x > 3 + slack && x < 6 - slack && y > 4 + slack && y < 7 - slack;
    return insideOutline && !insideIsland;
}

// A clearance of zero, up to rounding, means that the node lies on a site itself.
bool onBoundary(const vdNode& node)
{
    return node.radius <= 1e-11;
}

TEST_F(EdgeSelection, SquareWithSquareIslandSelectsTheMaterialOrTheRest)
{
    DiagramInput input;
    input.closed = {vdtest::rectangle(0, 0, 10, 10), reversed(vdtest::rectangle(3, 4, 6, 7))};
    enterInput(input);
    computeSegmentDiagram();
    // Starts at 0 so that the -1 expected after the first call proves that the call wrote it.
    int32_t best = 0;
    // Left of the directions: the material between outline and island.
    InitializeEdgeData(false, 1, false, best);
    EXPECT_EQ(best, -1);
    // Kept in a local because the later calls fill selectedEdges again, and the last count is
    // compared with this one.
    const int32_t materialCount = vdEngine.selectedEdges.count;
    EXPECT_GT(materialCount, 8);
    for (int32_t k = 0; k < materialCount; ++k) {
        const vdEdge& edge = vdEngine.edges[vdEngine.selectedEdges[k]];
        for (const int32_t n : {edge.startNode, edge.endNode})
            EXPECT_TRUE(inMaterial(vdEngine.nodes[n])) << "edge " << vdEngine.selectedEdges[k];
    }
    // Right of the directions: outside the outline and inside the island.
    InitializeEdgeData(false, 0, false, best);
    EXPECT_GT(vdEngine.selectedEdges.count, 4);
    for (int32_t k = 0; k < vdEngine.selectedEdges.count; ++k) {
        const vdEdge& edge = vdEngine.edges[vdEngine.selectedEdges[k]];
        for (const int32_t n : {edge.startNode, edge.endNode}) {
            const vdNode& node = vdEngine.nodes[n];
            // Nodes on the boundary belong to edges of both sides, and inMaterial accepts them, so
            // they have to be let through here.
            EXPECT_TRUE(!inMaterial(node) || onBoundary(node)) << "edge " << vdEngine.selectedEdges[k];
        }
    }
    // Every edge is listed by one side or has no segment (point-point edges).
    InitializeEdgeData(true, 0, false, best);
    EXPECT_GT(vdEngine.selectedEdges.count, materialCount);
    // The widest inside edge touches the largest inscribed clearance.
    InitializeEdgeData(false, 1, true, best);
    ASSERT_GE(best, 0);
    const vdEdge& widest = vdEngine.edges[best];
    // The clearance of the chosen edge is taken as the larger of its two ends. No live node in the
    // material may exceed it, beyond rounding.
    const double clearance = std::fmax(vdEngine.nodes[widest.startNode].radius, vdEngine.nodes[widest.endNode].radius);
    for (int32_t n = 0; n < vdEngine.nodes.count; ++n) {
        const vdNode& node = vdEngine.nodes[n];
        if (node.status != vdNodeRemoved && node.incidentEdge >= 0 && inMaterial(node)) {
            EXPECT_LE(node.radius, clearance + 1e-12);
        }
    }
}

}  // namespace

namespace {

// Every live edge names live nodes and live neighbours, and the region walk
// from every site's incident edge closes.
void expectLinksConsistent()
{
    const vdEngineState& e = vdEngine;
    for (int32_t k = 0; k < e.edges.count; ++k) {
        const vdEdge& edge = e.edges[k];
        if (edge.deleted)
            continue;
        // The index is asserted before it is used, since a negative one would read outside the
        // node array. The same holds for the links below.
        for (const int32_t n : {edge.startNode, edge.endNode}) {
            ASSERT_GE(n, 0);
            EXPECT_NE(e.nodes[n].status, vdNodeRemoved) << "edge " << k;
        }
        for (const int32_t link : {edge.startCcw, edge.startCw, edge.endCcw, edge.endCw}) {
            ASSERT_GE(link, 0) << "edge " << k;
            EXPECT_FALSE(e.edges[link].deleted) << "edge " << k << " links " << link;
        }
    }
    // Returns whether the anticlockwise walk from start comes back to it. A site without an
    // incident edge passes, as it has no region to close; a negative link, a deleted edge or more
    // than edges.count steps without coming back fails.
    auto walkCloses = [&](int32_t start, int32_t site, int32_t kind) {
        if (start < 0)
            return true;
        const vdEdge& first = e.edges[start];
        int32_t node = first.rightSite == site && first.rightKind == kind ? first.endNode : first.startNode;
        int32_t edge = start;
        for (int32_t step = 0; step <= e.edges.count; ++step) {
            const int32_t next = vdNextEdgeCcw(e.edges[edge], node);
            if (next < 0 || e.edges[next].deleted)
                return false;
            node = vdFarNode(e.edges[next], node);
            edge = next;
            if (edge == start)
                return true;
        }
        return false;
    };
    // The loop leaves out the two bounding points at each end of the array, and duplicates are not
    // asked for a region of their own.
    for (int32_t p = 2; p < e.points.count - 2; ++p)
        if (!e.points[p].duplicate) {
            EXPECT_TRUE(walkCloses(e.points[p].incidentEdge, p, vdSitePoint)) << "point " << p;
        }
}

struct ArcCase {
    const char* name;
    std::function<void()> enter;
};

class ArcDiagrams : public VoronoiTest, public testing::WithParamInterface<ArcCase> {};

TEST_P(ArcDiagrams, ChainsGiveValidDiagramsAndMergeIntoArcRegions)
{
    for (const bool merge : {false, true}) {
        // Each pass starts from an empty engine, so the merged run cannot lean on the diagram of
        // the unmerged one. The contours are entered directly, without enterInput, so the far
        // bound and the input are reset here first.
        freeWholeEngine();
        vdSetFarBound();
        vdResetInput();
        GetParam().enter();
        std::string log;
        // An abort is turned into an ordinary test failure; the return then skips the checks,
        // which would read a half-built diagram.
        try {
            log = computeSegmentDiagram(merge);
        } catch (const vdGeometryAbort&) {
            ADD_FAILURE() << "aborted";
            return;
        }
        const vdValidationReport report = vdValidateDiagram();
        EXPECT_TRUE(report.ok) << (merge ? "merged: " : "") << describe(report) << log;
        if (!merge)
            EXPECT_GT(expectNodesAtNearestDistance(1e-9, 1e-5), 0);
        else
            expectLinksConsistent();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ArcDiagrams,
    testing::Values(
        ArcCase{"RoundedRectangle",
                [] {
                    // An arc entry gives its end point, true, its centre and its direction, 1 for
                    // anticlockwise and -1 for clockwise. The second entry goes from (3, 0) to (4,
                    // 1) about (3, 1), a quarter turn of radius 1.
                    enterContour({1, 0}, {{3, 0},
                                          {4, 1, true, 3, 1, 1},
                                          {4, 2},
                                          {3, 3, true, 3, 2, 1},
                                          {1, 3},
                                          {0, 2, true, 1, 2, 1},
                                          {0, 1},
                                          {1, 0, true, 1, 1, 1}});
                }},
        ArcCase{"Circle", [] { enterContour({1, 0}, {{-1, 0, true, 0, 0, 1}, {1, 0, true, 0, 0, 1}}); }},
        ArcCase{"TangentCircles",
                [] {
                    // Two unit circles about (0, 0) and (2, 0), touching at (1, 0), which is a
                    // vertex of both contours.
                    enterContour({1, 0}, {{-1, 0, true, 0, 0, 1}, {1, 0, true, 0, 0, 1}});
                    enterContour({3, 0}, {{1, 0, true, 2, 0, 1}, {3, 0, true, 2, 0, 1}});
                }},
        ArcCase{"SCurveTangentToALine",
                [] {
                    // The first half circle runs below the x axis and reaches its lowest point at
                    // (1, -1), where it touches the line y = -1. The second one turns the other
                    // way and runs above the axis.
                    enterContour({0, 0}, {{2, 0, true, 1, 0, 1},
                                          {4, 0, true, 3, 0, -1},
                                          {4, -1},
                                          {0, -1},
                                          {0, 0}});
                }},
        // The closing line from (4, -1) to (0, 0) crosses the first arc.
        ArcCase{"ArcChainCrossingALine",
                [] {
                    // The closing line y = -x / 4 leaves the first arc's start at (0, 0) and cuts
                    // the same arc again at (32/17, -8/17), so the input has a real crossing and
                    // not just a shared end.
                    enterContour({0, 0}, {{2, 0, true, 1, 0, 1},
                                          {4, 0, true, 3, 0, -1},
                                          {4, -1},
                                          {0, 0}});
                }},
        ArcCase{"ClockwiseIslandArcs",
                [] {
                    enterContour({0, 0}, {{10, 0}, {10, 10}, {0, 10}, {0, 0}});
                    enterContour({6, 5}, {{4, 5, true, 5, 5, -1}, {6, 5, true, 5, 5, -1}});
                }}),
    [](const testing::TestParamInfo<ArcCase>& info) { return std::string(info.param.name); });

}  // namespace
