/*
 * Tests how segments enter a finished point diagram, both step by step and through the whole
 * computation. The fixture builds the point diagram and prepares the segments; tests then find a
 * seed node, mark conflicting nodes and protect regions themselves, or let SetVDPtr and
 * vdInsertSegmentEndNodes do the work. Others cover input repair by restart, repeatable results,
 * the order in which segments are drawn and the descriptions made from edge records. Everything
 * acts on the one global vdEngine, so each step relies on the state the previous one left.
 */
#include <algorithm>
#include <cmath>
#include <random>
#include <cstring>
#include <string>
#include <vector>

#include "offset/voronoi_engine.h"
#include "offset/voronoi_segment_insertion.h"
#include "offset/voronoi_validator.h"
#include "voronoi_diagram_builder.h"
#include "voronoi_test_shapes.h"
#include "voronoi_test_support.h"

using namespace vdtest;

namespace {

// Gives tests a point diagram with segments entered but not yet inserted, so that single steps of
// the insertion can be looked at. Tests that need a whole diagram use it only for the engine
// set-up.
class SegmentInsertion : public VoronoiTest {
protected:
    // The diagram of the given points only, radii rooted as before the
    // segment stage; then the segments (point index pairs, input order) are
    // entered and prepared, ready for SetVDPtr.
    void pointDiagramWithSegments(const std::vector<Point2>& points,
                                  const std::vector<std::pair<int, int>>& segments, bool midEdgeNodes = true)
    {
        // Only points go in here, so the computation below ends with a pure point diagram.
        // Segments entered now would be inserted by the same call.
        DiagramInput input;
        input.points = points;
        enterInput(input);
        m_log = computeSegmentDiagram(false);
        ASSERT_TRUE(vdEngine.pointStageDone);
        vdTakeRadiusRoots();
        if (midEdgeNodes)
            vdInsertMidEdgeNodes();
        // Input point i has index 2 + i in the engine, because two bounding points come first. A
        // pair {0, 1} therefore becomes the segment from point 2 to point 3.
        for (const auto& [i, j] : segments)
            vdAddSegment(2 + i, 2 + j);
        vdPrepareSegments();
        // A restart request would mean that the prepared input does not stand as entered, and the
        // indices the tests use would no longer hold.
        ASSERT_FALSE(vdEngine.restartRequested);
    }

    std::string m_log;
};

TEST_F(SegmentInsertion, NeighbouringEndPointsShareOneSeed)
{
    // The ends of the segment are Voronoi neighbours; a third point lies off.
    pointDiagramWithSegments({{0, 0}, {1, 0}, {0.5, 2}, {0.4, -1.5}}, {{0, 1}});
    // Points 2 and 3 are the first two input points, the ends of segment 0. As their regions are
    // neighbours, a single seed node can serve both ends.
    const vdSegmentSeed seed = vdFindSegmentSeed(2, 3, 0);
    ASSERT_GE(seed.node, 0);
    EXPECT_TRUE(seed.servesBoth);
    // SetVDPtr inserts the segment and vdInsertSegmentEndNodes then completes its ends; the
    // diagram is validated only after both.
    SetVDPtr(0);
    vdInsertSegmentEndNodes();
    EXPECT_FALSE(vdEngine.restartRequested);
    const vdValidationReport report = vdValidateDiagram();
    EXPECT_TRUE(report.ok) << describe(report);
    // Nodes put in to protect a region wait in this list to be merged away, so it has to be empty
    // once the insertion is over.
    EXPECT_EQ(vdEngine.pendingMerges.count, 0);
}

TEST_F(SegmentInsertion, PointWhoseRegionWouldBeSwallowedKeepsAProtectedNode)
{
    // P lies just above the segment's middle, boxed in by points left, right
    // and above, so that every corner of its region is in conflict with the
    // segment (the upper corners lie at 45 degrees from P). Only the middle
    // of the edge above P is not: without a node there (no mid-edge nodes
    // here) the conflict set would swallow the region.
    pointDiagramWithSegments({{0, 0}, {1, 0}, {0.5, 0.001}, {0.48, 0.001}, {0.52, 0.001}, {0.5, 0.021}},
                             {{0, 1}}, false);
    // P is the third input point, hence index 2 + 2. The middle of the edge above it is at (0.5,
    // 0.011), 0.01 from P and 0.011 from the segment, so P is nearer. The corner at (0.49, 0.011)
    // is about 0.0141 from P but still 0.011 from the segment, so it is in conflict.
    const int32_t p = 4;
    vdEngineState& e = vdEngine;
    const vdSegmentSeed seed = vdFindSegmentSeed(2, 3, 0);
    ASSERT_GE(seed.node, 0);
    e.insertionEps = -1e-14;
    vdMarkConflicts(seed.node, 0);
    // The marking has to notice by itself that it closes around P and put P on the protect list.
    bool listed = false;
    for (int32_t k = 0; k < e.protectList.count; ++k)
        listed = listed || e.protectList[k].site == p;
    // Walks once around P and expects every corner to be marked. The node is picked by the side P
    // lies on, so that each step goes on around the same region; 64 steps bound the walk should it
    // never close.
    int32_t edge = e.points[p].incidentEdge;
    int corners = 0;
    for (int step = 0; step < 64; ++step) {
        const vdEdge& record = e.edges[edge];
        const int32_t node = record.leftSite == p && record.leftKind == vdSitePoint ? record.startNode : record.endNode;
        EXPECT_EQ(e.nodes[node].status, vdNodeConflict);
        ++corners;
        edge = vdNextEdgeCcw(record, node);
        if (edge == e.points[p].incidentEdge)
            break;
    }
    // A bounded region has at least three corners, so a smaller count would mean that the walk
    // broke off early.
    EXPECT_GE(corners, 3);
    ASSERT_TRUE(listed) << "the conflict set does not close around P";
    e.insertionEps = 1e-11;
    ASSERT_TRUE(vdProtectRegion(p, vdSitePoint, 0));
    ASSERT_EQ(e.pendingMerges.count, 1);
    // The pending merge names the node that was put on the edge. It has to be marked as protected,
    // so that the removal of conflicting nodes leaves P a part of its region.
    const vdNode& guard = e.nodes[e.pendingMerges[0].node];
    EXPECT_EQ(guard.status, vdNodeProtected);
    // On the side of P away from the segment, equally far from P and the
    // edge's other site.
    EXPECT_GT(guard.y, e.points[p].y);
    EXPECT_NEAR(std::hypot(guard.x - e.points[p].x, guard.y - e.points[p].y), guard.radius, 1e-12);
}

// A marking that never met a marked node again has marked a tree: the cycle
// search then finds no cycle and marks exactly those nodes for removal, so the
// insertion may skip it. Long segments across a cloud of points, some of
// whose regions the marking closes around.
TEST_F(SegmentInsertion, AMarkingWithoutARingIsTheTreeTheCycleSearchWouldLeave)
{
    std::mt19937 random(31);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Point2> points;
    // The points come from a fixed seed. Segment k joins points k and 200 + k for k below 120, so
    // no two segments share an end point.
    for (int k = 0; k < 400; ++k)
        points.push_back({unit(random), unit(random)});
    std::vector<std::pair<int, int>> segments;
    for (int k = 0; k < 120; ++k)
        segments.push_back({k, 200 + k});
    pointDiagramWithSegments(points, segments);
    vdEngineState& e = vdEngine;
    int trees = 0;
    int rings = 0;
    for (int32_t segment = 0; segment < e.segments.count; ++segment) {
        // Each segment is only marked and searched, not inserted, so all of them are tried on the
        // same point diagram.
        const vdSegmentSeed seed = vdFindSegmentSeed(e.segments[segment].start, e.segments[segment].end, segment);
        ASSERT_GE(seed.node, 0);
        e.insertionEps = -1e-14;
        vdMarkConflicts(seed.node, segment);
        // Copied before the cycle search, which changes the status of the nodes it wants removed
        // and would leave nothing to compare with.
        std::vector<int32_t> marked;
        for (int32_t k = 0; k < e.recordedNodes.count; ++k)
            if (e.nodes[e.recordedNodes[k]].status == vdNodeConflict)
                marked.push_back(e.recordedNodes[k]);
        // This flag comes from the marking alone, and the search below is what it is checked
        // against. Only the case without a ring makes a promise: a closed ring is counted, with no
        // demand on what the search returns.
        const bool ring = e.conflictRingClosed;
        const bool cycle = vdFindMarkedCycle(seed.node);
        if (!ring) {
            ++trees;
            EXPECT_FALSE(cycle) << segment;
            std::vector<int32_t> removed;
            for (int32_t k = 0; k < e.recordedNodes.count; ++k)
                if (e.nodes[e.recordedNodes[k]].status == vdNodeRemoved)
                    removed.push_back(e.recordedNodes[k]);
            // Sorted because the two lists are to be compared as sets of nodes, whatever order
            // they were recorded in.
            std::sort(marked.begin(), marked.end());
            std::sort(removed.begin(), removed.end());
            EXPECT_EQ(marked, removed) << segment;
            EXPECT_EQ(e.cycleList.count, 0);
        } else {
            ++rings;
        }
        // Undoes the marking before the next segment: statuses go back to normal and both lists
        // are emptied. Marks left over would be taken for conflicts of the next segment.
        for (int32_t k = 0; k < e.recordedNodes.count; ++k)
            e.nodes[e.recordedNodes[k]].status = vdNodeNormal;
        e.recordedNodes.count = 0;
        e.protectList.count = 0;
    }
    // Both outcomes have to occur, or the comparison above would prove little.
    EXPECT_GT(trees, 10);
    EXPECT_GT(rings, 0);
}

TEST_F(SegmentInsertion, SwallowedRegionSurvivesTheWholeInsertion)
{
    // The same layout as in the test of the protected node, again without mid-edge nodes, but run
    // through the complete insertion. P can then keep its region only if the protection works
    // inside SetVDPtr.
    pointDiagramWithSegments({{0, 0}, {1, 0}, {0.5, 0.001}, {0.48, 0.001}, {0.52, 0.001}, {0.5, 0.021}},
                             {{0, 1}}, false);
    SetVDPtr(0);
    vdInsertSegmentEndNodes();
    EXPECT_FALSE(vdEngine.restartRequested);
    EXPECT_EQ(vdEngine.pendingMerges.count, 0);
    const vdValidationReport report = vdValidateDiagram();
    EXPECT_TRUE(report.ok) << describe(report);
    // P still has a region.
    EXPECT_GE(vdEngine.points[4].incidentEdge, 0);
}

TEST_F(SegmentInsertion, ParabolicEdgesCarryTheirApexNode)
{
    DiagramInput input;
    input.closed = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
    input.points = {{0.3, 0.4}, {0.6, 0.7}, {0.8, 0.2}, {0.45, 0.15}};
    enterInput(input);
    const std::string log = computeSegmentDiagram(false);
    const vdEngineState& e = vdEngine;
    int apexes = 0;
    for (int32_t edge = 0; edge < e.edges.count; ++edge) {
        const vdEdge& record = e.edges[edge];
        if (record.deleted || record.leftSite < 0 || record.rightSite < 0)
            continue;
        // Picks the edges between a segment and a point, whichever side each is on. Others are
        // skipped, and so are those between a segment and its own end, which are straight and have
        // no apex.
        int32_t segment = -1, point = -1;
        if (record.leftKind == vdSiteSegment && record.rightKind == vdSitePoint) {
            segment = record.leftSite;
            point = record.rightSite;
        } else if (record.rightKind == vdSiteSegment && record.leftKind == vdSitePoint) {
            segment = record.rightSite;
            point = record.leftSite;
        } else {
            continue;
        }
        const vdSegmentSite& s = e.segments[segment];
        if (s.start == point || s.end == point)
            continue;
        const vdPointSite& p = e.points[point];
        // The signed offset of a node from the point, measured along the segment. Its sign tells
        // on which side of the perpendicular through the point the node lies, so two ends on
        // opposite sides give a negative product.
        auto along = [&](const vdNode& n) { return (n.x - p.x) * s.b - (n.y - p.y) * s.a; };
        const vdNode& a = e.nodes[record.startNode];
        const vdNode& b = e.nodes[record.endNode];
        // No edge straddles the perpendicular from its point.
        EXPECT_GE(along(a) * along(b), -1e-18) << "edge " << edge;
        // The apex lies halfway between the point and the segment's line. A point at height 0.4
        // above a line has its apex at height 0.2, with clearance 0.2.
        const double half = std::fabs(s.a * p.x + s.b * p.y + s.c) / 2;
        // Counts edge ends, not nodes: an apex node where two parabolic pieces meet is counted
        // once for each.
        for (const vdNode* n : {&a, &b}) {
            if (std::fabs(along(*n)) < 1e-12 && std::fabs(n->radius - half) < 1e-12)
                ++apexes;
        }
    }
    EXPECT_GT(apexes, 0) << log;
}

TEST_F(SegmentInsertion, SegmentsSharingAnEndPointNeedNoRestartAndGiveItOneOwnNode)
{
    DiagramInput input;
    input.open = {{{0, 0}, {1, 0}, {1.5, 0.8}}};
    enterInput(input);
    const std::string log = computeSegmentDiagram(false);
    EXPECT_EQ(vdEngine.restartCount, 0) << log;
    const vdEngineState& e = vdEngine;
    // The shared point is looked up by its coordinates, as the input order of the points is not a
    // promise about their indices. The bounding points are left out of the search.
    int32_t shared = -1;
    for (int32_t p = 2; p < e.points.count - 2; ++p)
        if (e.points[p].x == e.points[e.segments[0].end].x && e.points[p].y == e.points[e.segments[0].end].y)
            shared = p;
    ASSERT_GE(shared, 0);
    EXPECT_TRUE(e.points[shared].hasOwnNode);
    // Since n has to equal ownNode, the count can only be 0 or 1. A count of 1 says that this node
    // is live, belongs to the point, has zero clearance and hangs on an edge.
    int ownNodes = 0;
    for (int32_t n = 0; n < e.nodes.count; ++n)
        if (e.nodes[n].status != vdNodeRemoved && e.nodes[n].sitePoint == shared && e.nodes[n].radius == 0.0 &&
            e.nodes[n].incidentEdge >= 0 && e.nodes[n].x == e.points[shared].x && n == e.points[shared].ownNode)
            ++ownNodes;
    EXPECT_EQ(ownNodes, 1);
    EXPECT_TRUE(vdValidateDiagram().ok);
}

// An input that cannot go in as it stands, with the number of segments expected once the repair
// has split them.
struct RepairCase {
    const char* name;
    DiagramInput input;
    int32_t segmentsAfter;
};

class SegmentRepairs : public VoronoiTest, public testing::WithParamInterface<RepairCase> {};

TEST_P(SegmentRepairs, RestartWithTheInputRepairedAndGiveAValidDiagram)
{
    enterInput(GetParam().input);
    const std::string log = computeSegmentDiagram(false);
    // The restart has to show in the counter and in the log, so that a diagram which came out
    // valid without any repair does not pass.
    EXPECT_GE(vdEngine.restartCount, 1);
    EXPECT_NE(log.find("restart # 1 of VD computation"), std::string::npos) << log;
    EXPECT_EQ(vdEngine.segments.count, GetParam().segmentsAfter);
    const vdValidationReport report = vdValidateDiagram();
    EXPECT_TRUE(report.ok) << describe(report) << log;
}

// Each split adds one segment. A point on a segment, or 1e-13 away from it, turns 1 into 2, and
// two crossing segments become 4. In the loop, the sides (1, 0) - (0, 1) and (1, 1) - (0, 0) cross
// at (0.5, 0.5), which makes its 4 sides 6.
INSTANTIATE_TEST_SUITE_P(
    Cases, SegmentRepairs,
    testing::Values(RepairCase{"PointOnSegmentInterior", {{}, {{{0, 0}, {1, 0}}}, {{0.5, 0.0}, {0.3, 0.6}}, {}}, 2},
                    RepairCase{"PointWithinZeroOfSegment", {{}, {{{0, 0}, {1, 0}}}, {{0.25, 1e-13}, {0.3, 0.6}}, {}}, 2},
                    RepairCase{"CrossingSegments", {{}, {{{0, 0}, {1, 1}}, {{0, 1}, {1, 0}}}, {}, {}}, 4},
                    RepairCase{"SelfIntersectingLoop", {{{{0, 0}, {1, 0}, {0, 1}, {1, 1}}}, {}, {}, {}}, 6}),
    [](const testing::TestParamInfo<RepairCase>& info) { return std::string(info.param.name); });

TEST_F(SegmentInsertion, CrossingSegmentsAreSplitAtTheirCrossing)
{
    DiagramInput input;
    input.open = {{{0, 0}, {1, 1}}, {{0, 1}, {1, 0}}};
    enterInput(input);
    computeSegmentDiagram(false);
    const vdEngineState& e = vdEngine;
    int meeting = 0;
    for (int32_t s = 0; s < e.segments.count; ++s) {
        // Counts segment ends at the crossing, in input units. Each of the four pieces has exactly
        // one end there, so anything but 4 means a missing split or a leftover piece.
        for (const int32_t p : {e.segments[s].start, e.segments[s].end}) {
            const double x = e.points[p].x / e.scale + e.offsetX, y = e.points[p].y / e.scale + e.offsetY;
            if (std::hypot(x - 0.5, y - 0.5) < 1e-9)
                ++meeting;
        }
    }
    EXPECT_EQ(meeting, 4);
}

TEST_F(SegmentInsertion, SameInputTwiceGivesBitIdenticalDiagrams)
{
    // Computes the diagram and returns its numbers as raw bytes, so that even a difference in the
    // last bit shows. Fields are added one by one for the nodes, which keeps padding bytes out of
    // the comparison.
    auto run = [] {
        DiagramInput input;
        input.closed = {randomStarPolygon(60, 3), reversed(vdtest::rectangle(0.45, 0.45, 0.55, 0.55))};
        enterInput(input);
        computeSegmentDiagram(false);
        std::vector<unsigned char> bytes;
        auto add = [&](const void* data, size_t size) {
            const auto* begin = static_cast<const unsigned char*>(data);
            bytes.insert(bytes.end(), begin, begin + size);
        };
        for (int32_t n = 0; n < vdEngine.nodes.count; ++n) {
            const vdNode& node = vdEngine.nodes[n];
            add(&node.x, sizeof node.x);
            add(&node.y, sizeof node.y);
            add(&node.radius, sizeof node.radius);
            add(&node.incidentEdge, sizeof node.incidentEdge);
        }
        for (int32_t k = 0; k < vdEngine.edges.count; ++k) {
            const vdEdge& edge = vdEngine.edges[k];
            // Takes ten 32-bit fields in one go, starting at startNode. This relies on their lying
            // next to each other in vdEdge, so a change to the order or type of the fields has to
            // be followed here.
            add(&edge.startNode, 10 * sizeof(int32_t));
        }
        return bytes;
    };
    const std::vector<unsigned char> first = run();
    // The second run has to start from an empty engine and not from the first diagram.
    freeWholeEngine();
    const std::vector<unsigned char> second = run();
    EXPECT_EQ(first, second);
}


// The segments go in in rounds of doubling size cut from the random draw,
// each round along a space-filling curve; the generator still steps once a
// segment, so a restart in the middle of the stage draws on as before.
TEST_F(SegmentInsertion, SegmentsGoInRandomRoundsEachAlongACurve)
{
    DiagramInput input;
    input.closed = {randomStarPolygon(1000, 5)};
    enterInput(input);
    computeSegmentDiagram(false);
    const int32_t count = vdEngine.segments.count;
    ASSERT_EQ(count, 1000);

    vdEngine.random.Seed(7);
    // Two copies of the freshly seeded generator: one steps once per segment next to the engine's
    // own, the other produces the reference draw. All three start from the same state.
    vdRandom stepped = vdEngine.random;
    vdRandom drawing = vdEngine.random;
    std::vector<int32_t> list(size_t(count), 0);
    for (int32_t i = 0; i < count; ++i)
        list[size_t(i)] = i;
    std::vector<int32_t> drawn;
    vdDrawRandomOrder(drawing, list.data(), count, drawn);

    // Starts the order under test from the seeded state; the reference draw above used its own
    // copy and left the engine's generator untouched.
    vdStartRandomOrder(vdSiteSegment);
    std::vector<int32_t> order;
    for (int32_t i = 0; i < count; ++i) {
        order.push_back(vdNextRandomSite());
        stepped.Next();
        // Compares the whole generator state after every draw, not just at the end, since a
        // restart can come after any segment.
        ASSERT_EQ(std::memcmp(&vdEngine.random, &stepped, sizeof stepped), 0) << "after draw " << i;
    }
    // Once each segment has been handed out, -1 marks the end.
    EXPECT_EQ(vdNextRandomSite(), -1);

    auto midpoint = [](int32_t segment) {
        const vdSegmentSite& s = vdEngine.segments[segment];
        const vdPointSite& a = vdEngine.points[s.start];
        const vdPointSite& b = vdEngine.points[s.end];
        return Point2{0.5 * (a.x + b.x), 0.5 * (a.y + b.y)};
    };
    // Length of the path through the segments' midpoints in the given order. It is short when
    // neighbours in the order are neighbours in the plane, which is how the test recognises a
    // curve.
    auto pathLength = [&](const std::vector<int32_t>& sites, size_t begin, size_t end) {
        double length = 0;
        for (size_t i = begin + 1; i < end; ++i)
            length += std::hypot(midpoint(sites[i]).x - midpoint(sites[i - 1]).x,
                                 midpoint(sites[i]).y - midpoint(sites[i - 1]).y);
        return length;
    };
    // Rounds from the end: the last half of the draw, the quarter before it,
    // ..., down to a first round of at most 64 segments.
    size_t end = order.size();
    int rounds = 0;
    while (end > 0) {
        // For 1000 segments the rounds begin at 500, 250, 125, 62 and 0. The last step has an end
        // of 62, which is not above 64, so it takes all that is left.
        const size_t begin = end > 64 ? end / 2 : 0;
        std::vector<int32_t> got(order.begin() + long(begin), order.begin() + long(end));
        std::vector<int32_t> want(drawn.begin() + long(begin), drawn.begin() + long(end));
        // Measured before the sorting below, which destroys both orders. The same segments in the
        // plain random order have to give a path more than twice as long.
        EXPECT_LT(pathLength(got, 0, got.size()), 0.5 * pathLength(want, 0, want.size())) << "round at " << begin;
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        // Within a round only the order may differ: the round has to hold the same segments as the
        // same stretch of the random draw.
        EXPECT_EQ(got, want) << "round at " << begin;
        end = begin;
        ++rounds;
    }
    EXPECT_EQ(rounds, 5);
}

}  // namespace

namespace {

// What the vertex routines must be told about a site, read from the records
// directly.
void expectSiteDescribed(const vd::SiteDescription& site, int32_t index, int32_t kind)
{
    const vdEngineState& e = vdEngine;
    EXPECT_EQ(site.kind, kind);
    // A default description shows what an unused part looks like, so the test does not spell out
    // that value itself.
    const vd::SiteDescription blank;
    if (kind == vdSitePoint && index >= 0) {
        EXPECT_EQ(site.point.index, index);
        EXPECT_EQ(site.point.x, e.points[index].x);
        EXPECT_EQ(site.point.y, e.points[index].y);
        EXPECT_EQ(site.segment.index, blank.segment.index);
        return;
    }
    EXPECT_EQ(site.point.index, blank.point.index);
    if (kind != vdSiteSegment || index < 0) {
        EXPECT_EQ(site.segment.index, blank.segment.index);
        return;
    }
    const vdSegmentSite& record = e.segments[index];
    const vd::SegmentDescription& segment = site.segment;
    EXPECT_EQ(segment.index, index);
    EXPECT_EQ(segment.start.index, record.start);
    EXPECT_EQ(segment.start.x, e.points[record.start].x);
    EXPECT_EQ(segment.start.y, e.points[record.start].y);
    EXPECT_EQ(segment.end.index, record.end);
    EXPECT_EQ(segment.end.x, e.points[record.end].x);
    EXPECT_EQ(segment.end.y, e.points[record.end].y);
    EXPECT_EQ(segment.a, record.a);
    EXPECT_EQ(segment.b, record.b);
    EXPECT_EQ(segment.c, record.c);
    EXPECT_EQ(segment.length, record.length);
    // A segment that comes from no arc may not be given one. The reverse is left open: a
    // description may carry -1 although the record names an arc, and the arc's data are compared
    // only when it is given.
    if (record.sourceArc < 0) {
        EXPECT_EQ(segment.sourceArc, -1);
    }
    if (segment.sourceArc >= 0) {
        EXPECT_EQ(segment.sourceArc, record.sourceArc);
        EXPECT_EQ(segment.arcCentreX, e.arcs[record.sourceArc].cx);
        EXPECT_EQ(segment.arcCentreY, e.arcs[record.sourceArc].cy);
        EXPECT_EQ(segment.arcRadius, e.arcs[record.sourceArc].radius);
    }
}

}  // namespace

TEST_F(SegmentInsertion, EdgeDescriptionsCarryTheRecordsOfBothEndsAndBothSides)
{
    DiagramInput input;
    input.closed = {randomStarPolygon(40, 7), reversed(vdtest::rectangle(0.45, 0.45, 0.55, 0.55))};
    input.points = {{0.2, 0.8}};
    enterInput(input);
    computeSegmentDiagram(false);
    const vdEngineState& e = vdEngine;
    ASSERT_GT(e.edges.count, 40);
    // Counts the described sites by kind, so the test can tell at the end that points and segments
    // both came up.
    int kindsSeen[4] = {};
    for (int32_t edge = 0; edge < e.edges.count; ++edge) {
        const vdEdge& record = e.edges[edge];
        if (record.deleted || record.startNode < 0 || record.endNode < 0)
            continue;
        // Adds the edge number to each failure below, including those raised inside
        // expectSiteDescribed.
        SCOPED_TRACE(edge);
        const vd::EdgeDescription description = vdDescribeEdge(edge);
        // Pairs each described end with the index of its node, so that swapped ends would show as
        // wrong coordinates.
        const std::pair<const vd::NodeDescription*, int32_t> ends[] = {{&description.start, record.startNode},
                                                                        {&description.end, record.endNode}};
        for (const auto& [node, index] : ends) {
            EXPECT_EQ(node->x, e.nodes[index].x);
            EXPECT_EQ(node->y, e.nodes[index].y);
            EXPECT_EQ(node->radius, e.nodes[index].radius);
            EXPECT_EQ(node->removed, e.nodes[index].status == vdNodeRemoved);
        }
        expectSiteDescribed(description.left, record.leftSite, record.leftKind);
        expectSiteDescribed(description.right, record.rightSite, record.rightKind);
        for (const int32_t kind : {record.leftKind, record.rightKind})
            if (kind >= 0 && kind < 4)
                ++kindsSeen[kind];
    }
    // Both kinds of site were described.
    EXPECT_GT(kindsSeen[vdSitePoint], 0);
    // The kinds are checked against the array's size before they are counted, so a site with a
    // negative kind does not write outside it.
    EXPECT_GT(kindsSeen[vdSiteSegment], 0);
}
