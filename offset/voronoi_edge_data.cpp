/*
 * Reads a computed diagram in the global engine: which edges lie on one side of the input, and
 * where a point of an edge sits at a clearance. The selection floods from a seed edge through
 * nodes of positive clearance, weighs the region's side by segment length, then either appends the
 * region to the engine's edge list or keeps only the edge of largest clearance. The point
 * functions for point and parabola edges fill a record per edge on first use and reuse it until it
 * turns stale, while line edges are read straight from their nodes. Records and marks follow the
 * engine's generation and edge count, so edges added later get theirs on the next request.
 * Everything works on shared engine state, the flood stack and visit marks included, so two
 * selections cannot be interleaved.
 */
#include "offset/voronoi_edge_data.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <utility>
#include <vector>

#include "offset/voronoi_tolerances.h"
#include "platform/log_sink.h"

namespace {

constexpr int32_t kFirstRealEdge = 4;      // edges 0-3 are the initial diagram's rays
constexpr int32_t kFloodGrowth = 32768;

// The reference points into the engine's array, so use it before anything that may refresh or grow
// the records.
vdEdgeData& dataOf(int32_t edge)
{
    // The records are current when they are of this diagram and as many as
    // its edges and one: the refresh would change nothing.
    vdEngineState& e = vdEngine;
    const int32_t wanted = e.edges.count + 1;
    if (e.edgeDataGeneration != e.generation || e.edgeData.count != wanted || e.edgeMarks.count != wanted ||
        e.edgeData.capacity < wanted || e.edgeMarks.capacity < wanted)
        vdRefreshEdgeData();
    return e.edgeData[edge];
}

// Borrowed pointers into the engine's nodes, taken afresh for each use and never stored in a
// record.
struct EdgeEnds {
    const vdNode* low;   // the node of smaller clearance (the start node on a tie)
    const vdNode* high;
};

EdgeEnds endsByClearance(const vdEdge& edge)
{
    const vdNode& start = vdEngine.nodes[edge.startNode];
    const vdNode& end = vdEngine.nodes[edge.endNode];
    if (end.radius < start.radius)
        return {&end, &start};
    return {&start, &end};
}

// The node of larger clearance, the end node on a tie.
const vdNode& higherEndOrEnd(const vdEdge& edge)
{
    // The same choice as `high` from endsByClearance, ties included; the parabola's branch and its
    // degenerate test rely on one idea of the higher end.
    const vdNode& start = vdEngine.nodes[edge.startNode];
    const vdNode& end = vdEngine.nodes[edge.endNode];
    return start.radius > end.radius ? start : end;
}

void midpointOfNodes(const vdEdge& edge, double& x, double& y)
{
    const vdNode& start = vdEngine.nodes[edge.startNode];
    const vdNode& end = vdEngine.nodes[edge.endNode];
    x = 0.5 * (start.x + end.x);
    y = 0.5 * (start.y + end.y);
}

// An edge counts when it is live, has a site on both sides, and no point site is among the first
// two or last two point indices. Segment and arc sites pass on a non-negative index alone.
bool edgeQualifies(int32_t edge)
{
    const vdEngineState& e = vdEngine;
    const vdEdge& record = e.edges[edge];
    if (record.deleted || record.leftSite < 0 || record.rightSite < 0)
        return false;
    const int32_t lastInput = e.points.count - 2;
    for (const auto& [site, kind] : {std::pair{record.leftSite, record.leftKind},
                                     std::pair{record.rightSite, record.rightKind}}) {
        // With 10 points lastInput is 8, so point sites 2 to 7 pass while 0, 1, 8 and 9 are turned
        // away.
        if (kind == vdSitePoint && !(site > 1 && site < lastInput))
            return false;
    }
    return true;
}

// Iterative flood over the edges connected through nodes of positive
// clearance: nodes on the input (clearance 0) separate the inside of the
// contours from the outside. Collects the qualifying edges of the region
// with the clearance of the node the flood reached them towards.
void collectConnectedEdges(int32_t edge, int32_t node, std::vector<std::pair<int32_t, double>>& region)
{
    vdEngineState& e = vdEngine;
    // The engine's one stack is emptied at the start, so a flood must run to its end before
    // another begins.
    e.floodStack.count = 0;
    int32_t currentEdge = edge;
    int32_t currentNode = node;
    for (;;) {
        if (currentEdge >= 0 && e.edgeMarks[currentEdge].stillToVisit) {
            // Cleared before moving on, so a ring of edges ends the flood and no edge enters a
            // region twice. An edge that does not qualify is still crossed; it is only left out of
            // the region.
            e.edgeMarks[currentEdge].stillToVisit = 0;
            const vdEdge& record = e.edges[currentEdge];
            const int32_t far = vdFarNode(record, currentNode);
            const double farClearance = e.nodes[far].radius;
            if (edgeQualifies(currentEdge))
                region.emplace_back(currentEdge, farClearance);
            // A node on the input stops the flood here; going through it would join the inside of
            // a contour to its outside.
            if (farClearance > vdZeroTolerance) {
                const int32_t ccw = vdNextEdgeCcw(record, far);
                const int32_t cw = vdNextEdgeCw(record, far);
                const bool ccwOpen = ccw >= 0 && e.edgeMarks[ccw].stillToVisit;
                const bool cwOpen = cw >= 0 && cw != ccw && e.edgeMarks[cw].stillToVisit;
                // At a fork the clockwise edge waits on the stack, with the node to enter it from,
                // and the anticlockwise one is followed at once. The waiting edge may be reached
                // another way meanwhile, which is why its mark is tested again after the pop.
                if (ccwOpen && cwOpen)
                    e.floodStack.append(vdEdgeAtNode{cw, far}, kFloodGrowth);
                if (ccwOpen || cwOpen) {
                    currentEdge = ccwOpen ? ccw : cw;
                    currentNode = far;
                    continue;
                }
            }
        }
        if (e.floodStack.count == 0)
            return;
        const vdEdgeAtNode next = e.floodStack[--e.floodStack.count];
        currentEdge = next.edge;
        currentNode = next.node;
    }
}

// Whether a flooded region lies on the walked side of the input. Every
// segment the region touches on one side only (an outline or island edge)
// tells, by its length; a segment it touches on both sides is an open
// contour running through it and tells nothing. A region touching open
// contours only surrounds them, and is walked. Sound input agrees all
// round; where loops touch or cross (circles tangent to each other, whose
// chains lie outside the arcs and so overlap by the chains' deviation) a
// loop's piece pokes into the other's region and says the opposite over a
// sliver's length, so the longer side wins.
bool regionOnSide(const std::vector<std::pair<int32_t, double>>& region, int32_t side,
                  std::vector<uint8_t>& sidesSeen, std::vector<int32_t>& touched)
{
    vdEngineState& e = vdEngine;
    // Kept by the caller from region to region and all zero between calls: only entries listed in
    // `touched` are written, and the second loop clears them. The cost thus follows the region's
    // size, not the number of segments.
    if (sidesSeen.size() < static_cast<size_t>(e.segments.count))
        sidesSeen.resize(static_cast<size_t>(e.segments.count), 0);
    touched.clear();
    for (const auto& [edge, clearance] : region) {
        const vdEdge& record = e.edges[edge];
        const int32_t node =
            e.nodes[record.endNode].radius > e.nodes[record.startNode].radius ? record.endNode : record.startNode;
        // Both ends are on the input, so neither node can tell a side.
        if (e.nodes[node].radius <= vdZeroTolerance)
            continue;
        for (const auto& [site, kind] : {std::pair{record.leftSite, record.leftKind},
                                         std::pair{record.rightSite, record.rightKind}}) {
            if (kind != vdSiteSegment || site < 0 || site >= e.segments.count)
                continue;
            uint8_t& seen = sidesSeen[static_cast<size_t>(site)];
            if (seen == 0)
                touched.push_back(site);
            // Bit 1 is the walked side and bit 2 the other, so 3 means the region touches the
            // segment on both. A node exactly on the line counts as the other side.
            seen |= vdNodeOnSide(site, node, side) ? 1 : 2;
        }
    }
    double walkedSide = 0.0;
    double otherSide = 0.0;
    bool anyOneSided = false;
    for (const int32_t site : touched) {
        uint8_t& seen = sidesSeen[static_cast<size_t>(site)];
        if (seen == 1)
            walkedSide += e.segments[site].length;
        else if (seen == 2)
            otherSide += e.segments[site].length;
        anyOneSided = anyOneSided || seen != 3;
        seen = 0;
    }
    // Walked pieces of length 40 against a sliver of 0.3 accept the region. Equal lengths reject
    // it, unless no segment was one-sided.
    return !anyOneSided || walkedSide > otherSide;
}

}  // namespace

void vdRefreshEdgeData()
{
    vdEngineState& e = vdEngine;
    // One record more than there are edges; dataOf tests for the same number, so the two must
    // change together.
    const int32_t wanted = e.edges.count + 1;
    bool allStale = e.edgeDataGeneration != e.generation;
    if (e.edgeData.capacity < wanted || e.edgeMarks.capacity < wanted) {
        // Geometric growth: the walks split edges after the selection.
        const int32_t capacity = wanted + wanted / 2;
        // For 1000 edges wanted is 1001 and the capacity becomes 1501. Both arrays are reserved
        // together because the loop below indexes the marks up to the capacity of the data.
        e.edgeData.reserve(capacity);
        e.edgeMarks.reserve(capacity);
        allStale = true;
    }
    if (allStale) {
        // Runs over the whole capacity, not just the count: edges split off later then find their
        // records already stale, with no further marking until the arrays grow.
        for (int32_t k = 0; k < e.edgeData.capacity; ++k) {
            e.edgeData[k].stale = 1;
            e.edgeMarks[k].degenerate = 0;
        }
        e.edgeDataGeneration = e.generation;
    }
    e.edgeData.count = wanted;
    e.edgeMarks.count = wanted;
}

// Both tests are strict, so a node on the line is on neither side. For a = 0, b = 1, c = -5 a node
// at y = 8 gives 3 and lies on side 1.
bool vdNodeOnSide(int32_t segment, int32_t node, int32_t side)
{
    const vdSegmentSite& s = vdEngine.segments[segment];
    const vdNode& n = vdEngine.nodes[node];
    const double value = s.a * n.x + s.b * n.y + s.c;
    return side == 0 ? value < 0.0 : value > 0.0;
}

// Each unvisited edge with a segment site may seed one region, which is accepted or dropped as a
// whole. With listAll, side and findMaximum have no effect and bestEdge stays -1; with findMaximum
// the edge list ends empty.
void InitializeEdgeData(bool listAll, int32_t side, bool findMaximum, int32_t& bestEdge)
{
    vdEngineState& e = vdEngine;
    // Must come first: it sizes the marks written below.
    vdRefreshEdgeData();
    bestEdge = -1;
    double bestClearance = -1.0;
    e.selectedEdges.count = 0;
    if (listAll) {
        for (int32_t edge = kFirstRealEdge; edge < e.edges.count; ++edge) {
            if (edgeQualifies(edge))
                e.selectedEdges.append(edge, kFloodGrowth);
        }
        return;
    }
    // The initial rays start as already visited, so no flood can run out along them.
    for (int32_t edge = 0; edge < e.edges.count; ++edge)
        e.edgeMarks[edge].stillToVisit = edge >= kFirstRealEdge ? 1 : 0;
    std::vector<std::pair<int32_t, double>> region;
    std::vector<uint8_t> sidesSeen;
    std::vector<int32_t> touched;
    for (int32_t edge = kFirstRealEdge; edge < e.edges.count; ++edge) {
        if (!e.edgeMarks[edge].stillToVisit || !edgeQualifies(edge))
            continue;
        const vdEdge record = e.edges[edge];
        // Such an edge cannot seed a region, but its mark stays set, so a flood from another seed
        // can still collect it.
        if (record.leftKind == vdSiteArc || record.rightKind == vdSiteArc) {
            logPrintf(LogLevel::Warning, "InitializeEdgeData: circular arcs not supported\n");
            continue;
        }
        int32_t segment = -1;
        if (record.leftKind == vdSiteSegment)
            segment = record.leftSite;
        else if (record.rightKind == vdSiteSegment)
            segment = record.rightSite;
        // An edge between two points has no direction to judge a side by; it joins a region only
        // when a flood from another edge reaches it.
        if (segment < 0)
            continue;
        const vdNode& start = e.nodes[record.startNode];
        const vdNode& end = e.nodes[record.endNode];
        const int32_t node = end.radius > start.radius ? record.endNode : record.startNode;
        if (e.nodes[node].radius <= vdZeroTolerance)
            continue;
        const int32_t ccw = vdNextEdgeCcw(record, node);
        const int32_t cw = vdNextEdgeCw(record, node);
        region.clear();
        // Entering at the higher node, this flood leaves by the seed's other end. The neighbours
        // at the higher node need floods of their own, which add nothing if the first one already
        // came round to them.
        collectConnectedEdges(edge, node, region);
        if (ccw > kFirstRealEdge - 1)
            collectConnectedEdges(ccw, node, region);
        if (cw > kFirstRealEdge - 1 && cw != ccw)
            collectConnectedEdges(cw, node, region);
        // The marks of a rejected region stay cleared, so none of its edges seeds it again.
        if (!regionOnSide(region, side, sidesSeen, touched))
            continue;
        // The flood recorded the seed with the clearance of its lower end, so its larger end is
        // compared here.
        if (findMaximum) {
            const double larger = start.radius > end.radius ? start.radius : end.radius;
            if (larger > bestClearance) {
                bestClearance = larger;
                bestEdge = edge;
            }
        }
        for (const auto& [member, farClearance] : region) {
            if (findMaximum) {
                if (farClearance > bestClearance) {
                    bestClearance = farClearance;
                    bestEdge = member;
                }
            } else {
                e.selectedEdges.append(member, kFloodGrowth);
            }
        }
    }
    for (int32_t edge = kFirstRealEdge; edge < e.edges.count; ++edge)
        e.edgeMarks[edge].stillToVisit = 1;
}

// Stores the undivided step from the lower to the higher node. A degenerate edge leaves u and v as
// they were, yet it is no longer stale, so the mark must be tested before they are read.
void vdLineBisectorData(int32_t edge)
{
    vdEdgeData& data = dataOf(edge);
    const vdEdge& record = vdEngine.edges[edge];
    const EdgeEnds ends = endsByClearance(record);
    if (ends.high->radius - ends.low->radius > vdZeroTolerance) {
        data.u = ends.high->x - ends.low->x;
        data.v = ends.high->y - ends.low->y;
        vdEngine.edgeMarks[edge].degenerate = 0;
    } else {
        vdEngine.edgeMarks[edge].degenerate = 1;
    }
    data.stale = 0;
}

void vdLineBisectorPoint(int32_t edge, double r, double& x, double& y)
{
    // The record would hold no more than the end nodes' difference, and the
    // nodes do not move while their diagram lives: read them directly, which
    // spares the walks two records of scattered loads per crossing. The
    // answer is the one the record gives (vdLineBisectorData).
    const EdgeEnds ends = endsByClearance(vdEngine.edges[edge]);
    if (!(ends.high->radius - ends.low->radius > vdZeroTolerance)) {
        vdInterpolateEdgePoint(edge, r, x, y);
        return;
    }
    // Not clamped: an r outside the end clearances extrapolates. From clearance 2 at x = 0 to 6 at
    // x = 8, r = 3 gives t = 0.25 and x = 2.
    const double t = (r - ends.low->radius) / (ends.high->radius - ends.low->radius);
    x = ends.low->x + t * (ends.high->x - ends.low->x);
    y = ends.low->y + t * (ends.high->y - ends.low->y);
}

void vdInterpolateEdgePoint(int32_t edge, double r, double& x, double& y)
{
    const vdEdge& record = vdEngine.edges[edge];
    const vdNode& start = vdEngine.nodes[record.startNode];
    const vdNode& end = vdEngine.nodes[record.endNode];
    // Exact comparison, so an r taken from a node returns that very node and neighbouring pieces
    // meet without a gap. On equal clearances the start node wins.
    if (r == start.radius) {
        x = start.x;
        y = start.y;
        return;
    }
    if (r == end.radius) {
        x = end.x;
        y = end.y;
        return;
    }
    const EdgeEnds ends = endsByClearance(record);
    const double r0 = ends.low->radius;
    const double step = (ends.high->radius - r0) * 0.1;
    int i = 1;
    while (i < 11 && !(r <= r0 + i * step))
        ++i;
    // The middle of the band holding r: with ends 0 and 1, r = 0.22 falls in the third band and
    // gives v = 0.25. An r below the lower end takes the first band, v = 0.05.
    const double v = (i - 0.5) / 10.0;
    x = ends.low->x + v * (ends.high->x - ends.low->x);
    y = ends.low->y + v * (ends.high->y - ends.low->y);
}

// Reads both sites as points without checking their kinds, so the caller must have classified the
// edge.
void vdPointBisectorData(int32_t edge)
{
    vdEngineState& e = vdEngine;
    vdEdgeData& data = dataOf(edge);
    const vdEdge& record = e.edges[edge];
    const EdgeEnds ends = endsByClearance(record);
    const double dx = ends.high->x - ends.low->x;
    const double dy = ends.high->y - ends.low->y;
    const double length = std::hypot(dx, dy);
    if (ends.high->radius - ends.low->radius > vdZeroTolerance && length > vdZeroTolerance) {
        const vdPointSite& p = e.points[record.leftSite];
        const vdPointSite& q = e.points[record.rightSite];
        // The squared half distance of the sites: points 6 apart give 36 / 4 = 9, the least
        // squared clearance on their bisector.
        data.w = ((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y)) / 4.0;
        data.u = dx / length;
        data.v = dy / length;
        e.edgeMarks[edge].degenerate = 0;
    } else {
        e.edgeMarks[edge].degenerate = 1;
    }
    data.stale = 0;
}

void vdPointBisectorPoint(int32_t edge, double r, double& x, double& y)
{
    if (dataOf(edge).stale)
        vdPointBisectorData(edge);
    const vdEdge& record = vdEngine.edges[edge];
    if (vdEngine.edgeMarks[edge].degenerate) {
        midpointOfNodes(record, x, y);
        return;
    }
    const vdEdgeData& data = vdEngine.edgeData[edge];
    const EdgeEnds ends = endsByClearance(record);
    const double r0 = ends.low->radius;
    // Distance along the bisector from the lower node, as the difference of two distances from the
    // sites' midpoint. With w = 9, r0 = 3 and r = 5 it is 4 - 0 = 4. This holds only where the
    // clearance rises all the way from the low to the high node. The clamps keep rounding just
    // under the half distance from giving a root of a negative number.
    const double along = std::sqrt(std::fmax(0.0, r * r - data.w)) - std::sqrt(std::fmax(0.0, r0 * r0 - data.w));
    x = ends.low->x + along * data.u;
    y = ends.low->y + along * data.v;
}

// Stores the foot of the perpendicular from the point to the segment's line (u, v), the signed
// distance (w) and the half of the parabola the edge runs on (branch).
void CreateParabolaData(int32_t edge)
{
    vdEngineState& e = vdEngine;
    vdEdgeData& data = dataOf(edge);
    const vdEdge& record = e.edges[edge];
    int32_t segment = record.leftSite;
    int32_t point = record.rightSite;
    if (record.leftKind != vdSiteSegment) {
        logPrintf(LogLevel::Warning, "CreateParabolaData(): in else branch!\n");
        segment = record.rightSite;
        point = record.leftSite;
    }
    data.stale = 0;
    const vdNode& start = e.nodes[record.startNode];
    const vdNode& end = e.nodes[record.endNode];
    if (std::fabs(start.radius - end.radius) <= vdZeroTolerance) {
        e.edgeMarks[edge].degenerate = 1;
        return;
    }
    e.edgeMarks[edge].degenerate = 0;
    const vdSegmentSite& s = e.segments[segment];
    const vdPointSite& p = e.points[point];
    const double distance = s.a * p.x + s.b * p.y + s.c;
    const vdNode& higher = higherEndOrEnd(record);
    double reference = distance;
    // A point on the line has no side of its own, so the higher node decides which way the normal
    // turns.
    if (std::fabs(distance) <= vdZeroTolerance)
        reference = s.a * higher.x + s.b * higher.y + s.c;
    const double sign = reference < 0.0 ? -1.0 : 1.0;
    const double nx = sign * s.a;
    const double ny = sign * s.b;
    const double height = sign * distance;
    // With the normal turned towards the point, stepping back by the height lands on the line: for
    // the line y = 0 and the point (3, -4) the normal is (0, -1), the height 4 and the foot (3,
    // 0).
    data.u = p.x - height * nx;
    data.v = p.y - height * ny;
    // Measured along (ny, -nx), the direction vdParabolaPoint steps in; the two must agree or
    // points land on the mirrored half. One branch serves the whole edge, so the edge must not
    // pass the apex.
    const double side = ny * (higher.x - p.x) - nx * (higher.y - p.y);
    data.branch = side > 0.0 && distance != 0.0 ? 1 : 0;
    // Kept with its sign, from which vdParabolaPoint turns the normal again.
    data.w = distance;
}

void vdParabolaPoint(int32_t edge, int32_t segment, double r, double& x, double& y)
{
    if (dataOf(edge).stale)
        CreateParabolaData(edge);
    const vdEdge& record = vdEngine.edges[edge];
    if (vdEngine.edgeMarks[edge].degenerate) {
        midpointOfNodes(record, x, y);
        return;
    }
    const vdEdgeData& data = vdEngine.edgeData[edge];
    const vdSegmentSite& s = vdEngine.segments[segment];
    const double height = std::fabs(data.w);
    const double nx = data.w >= 0.0 ? s.a : -s.a;
    const double ny = data.w >= 0.0 ? s.b : -s.b;
    const double o = data.branch ? 1.0 : -1.0;
    // A point r from the line and r from the focus satisfies across^2 + (r - height)^2 = r^2,
    // hence this product. Height 2 and r = 5 give 16, so 4 across, and 16 + 9 = 25 confirms it.
    const double k = height * (2.0 * r - height);
    if (k < 0.0) {
        x = data.u + 0.5 * height * nx;
        y = data.v + 0.5 * height * ny;
        return;
    }
    const double across = o * std::sqrt(k);
    x = data.u + r * nx + across * ny;
    y = data.v + r * ny - across * nx;
}

void vdArcBulge(double x1, double y1, double x2, double y2, double& bulge, double cx, double cy,
                double radius, int32_t orientation)
{
    bulge = 0.0;
    const double chord = std::hypot(x2 - x1, y2 - y1);
    if ((orientation != 1 && orientation != -1) || chord <= vdZeroTolerance)
        return;
    const double mx = 0.5 * (x1 + x2);
    const double my = 0.5 * (y1 + y2);
    // Uses the minor arc's sagitta, whichever arc is meant. Radius 5 about the origin with ends
    // (4, -3) and (4, 3): the chord is 6, its middle 4 from the centre, so s = 2 * 1 / 6 = 1/3.
    double s = 2.0 * (radius - std::hypot(cx - mx, cy - my)) / chord;
    // Positive when the centre lies left of the chord, which for an anticlockwise arc means the
    // minor one; clockwise flips both signs. A half circle gives 0 and takes s directly.
    double k = (cy - my) * (x2 - x1) - (cx - mx) * (y2 - y1);
    if (orientation == -1) {
        s = -s;
        k = -k;
    }
    if (k >= 0.0) {
        bulge = s;
    } else if (std::fabs(s) <= vdZeroTolerance) {
        // A full circle but for a vanishing minor arc.
        bulge = s >= 0.0 ? -2147483648.0 : 2147483647.0;
    } else {
        // The minor and major sagittas multiply to the squared half chord, so their bulges are
        // reciprocal. The example's arc run anticlockwise from (4, 3) to (4, -3) has sagitta 9
        // over half chord 3, which is 3.
        bulge = 1.0 / s;
    }
}
