// Insertion of one segment site into the diagram: seeds at its end points,
// the conflict set grown from them, protection of point regions the set would
// swallow, cycle breaking so that the set is a tree, the new region's
// boundary, and the nodes of interest on it.

#include "offset/voronoi_segment_insertion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "offset/voronoi_region_walk.h"
#include "offset/voronoi_tolerances.h"
#include "platform/log_sink.h"

namespace {

// Up to three edges at a node, anticlockwise from its incident edge.
int edgesAtNode(int32_t node, int32_t edges[3])
{
    const vdEngineState& e = vdEngine;
    const int32_t first = e.nodes[node].incidentEdge;
    int count = 0;
    int32_t edge = first;
    if (first >= 0) {
        // The walk's records are rarely cached (insertions land at random
        // places): fetch the last edge of a three-edge node, the first
        // edge's clockwise neighbour, while the second is being read.
        const int32_t clockwise = vdNextEdgeCw(e.edges[first], node);
        if (clockwise >= 0)
            __builtin_prefetch(&e.edges[clockwise]);
    }
    while (edge >= 0 && count < 3) {
        edges[count++] = edge;
        edge = vdNextEdgeCcw(e.edges[edge], node);
        if (edge == first)
            break;
    }
    return count;
}

// edgesAtNode's answer for a node reached through `from`, one of its edges
// whose record was just read: the other two are that edge's links at the
// node, so both load at once instead of after the node's incident edge.
// Only a node whose three links close into a ring is taken this way; any
// other goes through edgesAtNode.
int edgesAtNodeFrom(int32_t node, int32_t from, int32_t edges[3])
{
    const vdEngineState& e = vdEngine;
    if (from >= 0) {
        const vdEdge& known = e.edges[from];
        const int32_t ccw = vdNextEdgeCcw(known, node);
        const int32_t cw = vdNextEdgeCw(known, node);
        if ((known.startNode == node || known.endNode == node) && ccw >= 0 && cw >= 0 && ccw != cw &&
            ccw != from && cw != from && ccw < e.edges.count && cw < e.edges.count &&
            vdNextEdgeCcw(e.edges[ccw], node) == cw && vdNextEdgeCcw(e.edges[cw], node) == from) {
            // The ring anticlockwise is from, ccw, cw; edgesAtNode starts it
            // at the incident edge.
            const int32_t first = e.nodes[node].incidentEdge;
            const int32_t ring[3] = {from, ccw, cw};
            for (int start = 0; start < 3; ++start) {
                if (ring[start] != first)
                    continue;
                for (int k = 0; k < 3; ++k)
                    edges[k] = ring[(start + k) % 3];
                return 3;
            }
        }
    }
    return edgesAtNode(node, edges);
}

// The node at which a walk around (site, kind) leaves its first edge.
int32_t walkStartNode(const vdEdge& edge, int32_t site, int32_t kind)
{
    return edge.rightSite == site && edge.rightKind == kind ? edge.endNode : edge.startNode;
}

// Calls visit(edge, node, next) for every edge of the region of (site, kind)
// from `startEdge`; node is shared by edge and next. False on a broken walk.
template <typename Visit>
bool walkRegion(int32_t startEdge, int32_t site, int32_t kind, Visit&& visit)
{
    const vdEngineState& e = vdEngine;
    if (startEdge < 0 || startEdge >= e.edges.count)
        return false;
    int32_t node = walkStartNode(e.edges[startEdge], site, kind);
    {
        int32_t edges[vdCollectCapacity];
        int32_t nodes[vdCollectCapacity];
        const int count = vdCollectRegion(startEdge, node, edges, nodes);
        if (count > 0) {
            // The visits read every node: start loading them all at once.
            for (int k = 0; k < count; ++k)
                __builtin_prefetch(&e.nodes[nodes[k]]);
            for (int k = 0; k < count; ++k)
                visit(edges[k], nodes[k], edges[k + 1 < count ? k + 1 : 0]);
            return true;
        }
    }
    int32_t edge = startEdge;
    for (int32_t steps = 0; steps <= e.edges.count; ++steps) {
        const int32_t next = vdNextEdgeCcw(e.edges[edge], node);
        if (next < 0 || next >= e.edges.count)
            return false;
        visit(edge, node, next);
        node = vdFarNode(e.edges[next], node);
        edge = next;
        if (edge == startEdge)
            return true;
    }
    return false;
}

int32_t incidentEdgeOf(int32_t site, int32_t kind)
{
    const vdEngineState& e = vdEngine;
    if (kind == vdSitePoint)
        return e.points[site].incidentEdge;
    if (kind == vdSiteSegment)
        return e.segments[site].incidentEdge;
    if (kind == vdSiteArc)
        return e.arcs[site].incidentEdge;
    return -1;
}

void setIncidentEdge(int32_t site, int32_t kind, int32_t edge)
{
    vdEngineState& e = vdEngine;
    if (kind == vdSitePoint)
        e.points[site].incidentEdge = edge;
    else if (kind == vdSiteSegment)
        e.segments[site].incidentEdge = edge;
    else if (kind == vdSiteArc)
        e.arcs[site].incidentEdge = edge;
    else if (kind != vdSiteNone)
        logPrintf(LogLevel::Warning, "alarm in SetVDPtr: unknown site type %d\n", kind);
}

void recordNode(int32_t node)
{
    vdEngine.recordedNodes.append(node, vdWorkListGrowth);
}

void setStatus(int32_t node, int32_t status)
{
    vdEngine.nodes[node].status = status;
    recordNode(node);
}

bool edgeJoinsPoints(int32_t edge, int32_t p, int32_t q)
{
    const vdEdge& record = vdEngine.edges[edge];
    if (record.leftKind != vdSitePoint || record.rightKind != vdSitePoint)
        return false;
    return (record.leftSite == p && record.rightSite == q) ||
           (record.leftSite == q && record.rightSite == p);
}

// Links of an edge at one of its nodes.
int32_t& ccwAt(vdEdge& edge, int32_t node)
{
    return node == edge.startNode ? edge.startCcw : edge.endCcw;
}
int32_t& cwAt(vdEdge& edge, int32_t node)
{
    return node == edge.startNode ? edge.startCw : edge.endCw;
}

// Course coordinate along the segment relative to a point's projection.
double alongSegmentFrom(const vdSegmentSite& segment, const vdPointSite& point, double x, double y)
{
    return (x - point.x) * segment.b - (y - point.y) * segment.a;
}

bool strictlyOpposite(double first, double second, double tolerance)
{
    return vd::signWithTolerance(first, tolerance) * vd::signWithTolerance(second, tolerance) < 0;
}

// Whether two segments cross at interior points: each one's ends lie
// strictly on opposite sides of the other's line (an end shared by both
// counts as on the line), as the engine's intersection test judges it.
bool segmentsCross(int32_t first, int32_t second)
{
    const vdEngineState& e = vdEngine;
    const vdSegmentSite& s = e.segments[first];
    const vdSegmentSite& t = e.segments[second];
    auto side = [&](const vdSegmentSite& line, const vdSegmentSite& other, int32_t point) {
        if (point == other.start || point == other.end)
            return 0;
        (void)other;
        const vdPointSite& p = e.points[point];
        return vd::signWithTolerance(line.a * p.x + line.b * p.y + line.c, vdRootTolerance);
    };
    auto sharesWith = [](const vdSegmentSite& line, int32_t point) { return point == line.start || point == line.end; };
    auto sideOf = [&](const vdSegmentSite& line, int32_t point) {
        return sharesWith(line, point) ? 0 : side(line, line, point);
    };
    return sideOf(s, t.start) * sideOf(s, t.end) < 0 && sideOf(t, s.start) * sideOf(t, s.end) < 0;
}

// A new protected node at (x, y) splitting `edge` until the insertion ends.
void protectOnEdge(int32_t edge, double x, double y, double radius)
{
    const int32_t node = vdNewNode(x, y, radius);
    vdSplitEdge(edge, node, true);
    recordNode(node);
}

}  // namespace

namespace {

// vdConflictValue with the segment's records at hand: the searches ask it
// for node after node against one segment.
inline double conflictValueOf(const vdNode& n, const vdSegmentSite& s, const vdPointSite& start, double tolerance,
                              double farValue)
{
    const double t = s.b * (n.x - start.x) - s.a * (n.y - start.y);
    const double distance = t >= -tolerance && t <= s.length + tolerance
                                ? std::fabs(s.a * n.x + s.b * n.y + s.c)
                                : farValue;
    return distance - n.radius;
}

}  // namespace

double vdConflictValue(int32_t node, int32_t segment, double tolerance)
{
    const vdEngineState& e = vdEngine;
    const vdSegmentSite& s = e.segments[segment];
    return conflictValueOf(e.nodes[node], s, e.points[s.start], tolerance, e.farValue);
}

vdSegmentSeed vdFindSegmentSeed(int32_t point, int32_t otherPoint, int32_t segment)
{
    vdEngineState& e = vdEngine;
    const vdSegmentSite s = e.segments[segment];
    const vdPointSite start = e.points[s.start];
    vdSegmentSeed seed;
    double bestValue = std::numeric_limits<double>::infinity();
    walkRegion(e.points[point].incidentEdge, point, vdSitePoint,
               [&](int32_t edge, int32_t node, int32_t next) {
                   if (e.nodes[node].sitePoint != -1)
                       return;
                   const double value = conflictValueOf(e.nodes[node], s, start, vdRootTolerance, e.farValue);
                   if (value < bestValue) {
                       bestValue = value;
                       seed.node = node;
                       if (edgeJoinsPoints(edge, point, otherPoint) ||
                           edgeJoinsPoints(next, point, otherPoint))
                           seed.servesBoth = true;
                   }
               });
    if (seed.node >= 0 && bestValue < 0.0)
        return seed;
    const vdPointSite& site = e.points[point];
    if (site.hasOwnNode && site.ownNode >= 0) {
        // Follow the edges leaving the point's own node through nodes that
        // sit on site points to the first nodes that do not.
        int32_t bestFound = -1;
        double bestFoundValue = std::numeric_limits<double>::infinity();
        // Every shared end point comes here once: keep the lists' memory.
        thread_local std::vector<int32_t> stack;
        thread_local std::vector<int32_t> seen;
        stack.assign(1, site.ownNode);
        seen.assign(1, site.ownNode);
        while (!stack.empty()) {
            const int32_t node = stack.back();
            stack.pop_back();
            int32_t edges[3];
            const int count = edgesAtNode(node, edges);
            for (int k = 0; k < count; ++k) {
                const int32_t far = vdFarNode(e.edges[edges[k]], node);
                if (far < 0 || std::find(seen.begin(), seen.end(), far) != seen.end())
                    continue;
                seen.push_back(far);
                if (e.nodes[far].sitePoint != -1) {
                    stack.push_back(far);
                    continue;
                }
                const double value = conflictValueOf(e.nodes[far], s, start, vdRootTolerance, e.farValue);
                if (value < bestFoundValue) {
                    bestFoundValue = value;
                    bestFound = far;
                }
            }
        }
        if (bestFound >= 0 && bestFoundValue < bestValue) {
            seed.node = bestFound;
            bestValue = bestFoundValue;
        }
    }
    return seed;
}

void vdMarkConflicts(int32_t seed, int32_t segment)
{
    vdEngineState& e = vdEngine;
    const vdSegmentSite s = e.segments[segment];
    const vdPointSite start = e.points[s.start];
    e.conflictRingClosed = false;
    setStatus(seed, vdNodeConflict);
    struct Step {
        int32_t node;
        int32_t from;
    };
    thread_local std::vector<Step> stack;
    stack.assign(1, Step{seed, -1});
    while (!stack.empty()) {
        const Step step = stack.back();
        stack.pop_back();
        int32_t edges[3];
        const int count = edgesAtNodeFrom(step.node, step.from, edges);
        // Both far nodes load at once, not each after the other's test.
        for (int k = 0; k < count; ++k)
            if (edges[k] != step.from)
                __builtin_prefetch(&e.nodes[vdFarNode(e.edges[edges[k]], step.node)]);
        for (int k = 0; k < count; ++k) {
            const int32_t edge = edges[k];
            if (edge == step.from)
                continue;
            const int32_t far = vdFarNode(e.edges[edge], step.node);
            vdNode& node = e.nodes[far];
            if (node.status == vdNodeConflict) {
                // A ring of conflicts closes here: the points beside this
                // edge could lose their whole region.
                e.conflictRingClosed = true;
                const vdEdge& closing = e.edges[edge];
                for (const vdSiteRef side : {vdSiteRef{closing.leftSite, closing.leftKind},
                                             vdSiteRef{closing.rightSite, closing.rightKind}}) {
                    if (side.kind == vdSitePoint && side.site >= 0 && !e.points[side.site].hasOwnNode)
                        e.protectList.append(side, vdWorkListGrowth);
                }
                continue;
            }
            if (node.status != vdNodeNormal)
                continue;
            const bool kept = (node.degreeTwo && node.sitePoint != -1) || node.sitePoint == s.start ||
                              node.sitePoint == s.end ||
                              conflictValueOf(node, s, start, e.insertionEps, e.farValue) > e.insertionEps;
            if (kept) {
                setStatus(far, vdNodeVisited);
                continue;
            }
            setStatus(far, vdNodeConflict);
            // Its other edges are this edge's links there (see
            // edgesAtNodeFrom).
            vdPrefetchEdgesAt(e.edges[edge], far);
            stack.push_back({far, edge});
        }
    }
}

namespace {

void undoMarks()
{
    vdEngineState& e = vdEngine;
    for (int32_t k = 0; k < e.recordedNodes.count; ++k) {
        vdNode& node = e.nodes[e.recordedNodes[k]];
        if (node.status == vdNodeVisited || node.status == vdNodeConflict)
            node.status = vdNodeNormal;
    }
    e.recordedNodes.count = 0;
    e.protectList.count = 0;
}

}  // namespace

bool vdProtectRegion(int32_t site, int32_t kind, int32_t segment)
{
    vdEngineState& e = vdEngine;
    const int32_t startEdge = incidentEdgeOf(site, kind);
    bool someKept = false;
    thread_local std::vector<std::pair<int32_t, int32_t>> region;  // (edge, node shared with the next edge)
    region.clear();
    walkRegion(startEdge, site, kind, [&](int32_t edge, int32_t node, int32_t) {
        region.push_back({edge, node});
        if (e.nodes[node].status != vdNodeConflict)
            someKept = true;
    });
    if (someKept || kind != vdSitePoint)
        return true;
    const vdSegmentSite s = e.segments[segment];
    if (site == s.start || site == s.end) {
        // The region shrinks to the point: give the point its own node.
        for (size_t k = 0; k < region.size(); ++k) {
            const int32_t node = region[k].second;
            if (e.nodes[node].sitePoint != site)
                continue;
            const int32_t own = vdNewNode(e.nodes[node].x, e.nodes[node].y, 0.0);
            vdSplitEdge(region[k].first, own, false);
            vdNode& ownNode = e.nodes[own];
            ownNode.sitePoint = site;
            setStatus(own, vdNodeVisited);
            vdPointSite& point = e.points[site];
            point.ownNode = own;
            point.incidentEdge = region[k].first;
            point.hasOwnNode = 1;
            return true;
        }
        return false;
    }
    const vdPointSite p = e.points[site];
    const double distance = s.a * p.x + s.b * p.y + s.c;
    if (std::fabs(distance) <= vdZeroTolerance) {
        vdCheckSiteIntersections(segment, vdSiteSegment);
        return false;
    }
    // The part of the region behind the point, seen from the segment, can
    // never be taken by it: a node there always survives.
    const double sign = distance > 0.0 ? 1.0 : -1.0;
    const double rayX = sign * s.a;
    const double rayY = sign * s.b;
    for (const auto& [edge, node] : region) {
        (void)node;
        const vdEdge& record = e.edges[edge];
        const vdNode& first = e.nodes[record.startNode];
        const vdNode& second = e.nodes[record.endNode];
        if (first.radius <= vdZeroTolerance || second.radius <= vdZeroTolerance)
            continue;
        if (!strictlyOpposite(alongSegmentFrom(s, p, first.x, first.y),
                              alongSegmentFrom(s, p, second.x, second.y), vdZeroTolerance))
            continue;
        const vd::VertexResult disk = vdDiskAlongRay(site, rayX, rayY, edge);
        if (e.restartRequested)
            return false;
        if (disk.success && vdVertexWithinEdge(edge, disk.x, disk.y, false, e.insertionEps)) {
            protectOnEdge(edge, disk.x, disk.y, disk.radius);
            return true;
        }
    }
    return false;
}

bool vdFindMarkedCycle(int32_t seed)
{
    vdEngineState& e = vdEngine;
    e.cycleList.count = 0;
    e.cycleStart = 0;
    struct Frame {
        int32_t node;
        int32_t from;
        int32_t edges[3];
        int count;
        int next;
    };
    thread_local std::vector<Frame> frames;
    frames.clear();
    auto pushFrame = [&](int32_t node, int32_t from) {
        Frame frame{node, from, {-1, -1, -1}, 0, 0};
        frame.count = edgesAtNodeFrom(node, from, frame.edges);
        frames.push_back(frame);
    };
    e.nodes[seed].status = vdNodeRemoved;
    pushFrame(seed, -1);
    while (!frames.empty()) {
        Frame& top = frames.back();
        if (top.next == top.count) {
            frames.pop_back();
            if (!frames.empty())
                --e.cycleList.count;
            continue;
        }
        const int32_t edge = top.edges[top.next++];
        if (edge == top.from)
            continue;
        const int32_t node = top.node;
        const int32_t far = vdFarNode(e.edges[edge], node);
        const int32_t status = e.nodes[far].status;
        if (status == vdNodeRemoved) {
            e.cycleList.append(edge, vdWorkListGrowth);
            // The cycle starts at the first path edge at the closing node.
            int32_t start = 0;
            if (far != seed) {
                for (int32_t k = 0; k < e.cycleList.count; ++k) {
                    const vdEdge& record = e.edges[e.cycleList[k]];
                    if (record.startNode == far || record.endNode == far) {
                        start = k;
                        break;
                    }
                }
            }
            e.cycleStart = start;
            return true;
        }
        if (status != vdNodeConflict)
            continue;
        e.nodes[far].status = vdNodeRemoved;
        e.cycleList.append(edge, vdWorkListGrowth);
        pushFrame(far, edge);
    }
    return false;
}

bool vdBreakCycle(int32_t segment)
{
    vdEngineState& e = vdEngine;
    const vdSegmentSite s = e.segments[segment];
    const double eps = e.insertionEps;
    auto distanceToInterior = [&](int32_t point) {
        const vdPointSite& p = e.points[point];
        const vdPointSite& start = e.points[s.start];
        const double t = s.b * (p.x - start.x) - s.a * (p.y - start.y);
        return t >= -eps && t <= s.length + eps ? std::fabs(s.a * p.x + s.b * p.y + s.c) : e.farValue;
    };
    for (int32_t k = e.cycleStart; k < e.cycleList.count; ++k) {
        const int32_t edge = e.cycleList[k];
        const vdEdge record = e.edges[edge];
        int32_t point = -1;
        if (record.leftKind == vdSitePoint && record.rightKind == vdSitePoint)
            point = distanceToInterior(record.rightSite) < distanceToInterior(record.leftSite)
                        ? record.rightSite
                        : record.leftSite;
        else if (record.leftKind == vdSitePoint)
            point = record.leftSite;
        else if (record.rightKind == vdSitePoint)
            point = record.rightSite;
        if (point < 0)
            continue;
        const vdPointSite p = e.points[point];
        // Reference line through the point and the ray along which a disk
        // through the point stays clear of the segment.
        double rayX = 0.0, rayY = 0.0;
        auto side = [&](const vdNode& node) {
            if (point == s.start)
                return s.a * node.x + s.b * node.y + s.c;
            if (point == s.end)
                return -(s.a * node.x + s.b * node.y + s.c);
            return alongSegmentFrom(s, p, node.x, node.y);
        };
        if (point == s.start) {
            rayX = -s.b;
            rayY = s.a;
        } else if (point == s.end) {
            rayX = s.b;
            rayY = -s.a;
        } else {
            const double distance = s.a * p.x + s.b * p.y + s.c;
            if (std::fabs(distance) <= vdZeroTolerance) {
                vdCheckSiteIntersections(segment, vdSiteSegment);
                return false;
            }
            const double sign = distance > 0.0 ? 1.0 : -1.0;
            rayX = sign * s.a;
            rayY = sign * s.b;
        }
        const vdNode& first = e.nodes[record.startNode];
        const vdNode& second = e.nodes[record.endNode];
        if (first.status != vdNodeRemoved || second.status != vdNodeRemoved || first.radius <= eps ||
            second.radius <= eps)
            continue;
        if (!strictlyOpposite(side(first), side(second), vdZeroTolerance))
            continue;
        const vd::VertexResult disk = vdDiskAlongRay(point, rayX, rayY, edge);
        if (e.restartRequested)
            return false;
        if (disk.success && vdVertexWithinEdge(edge, disk.x, disk.y, false, eps)) {
            protectOnEdge(edge, disk.x, disk.y, disk.radius);
            return true;
        }
    }
    return false;
}

bool vdBuildRegionBoundary(int32_t seed, int32_t segment)
{
    vdEngineState& e = vdEngine;
    struct Bounce {
        int32_t edge;      // the cut edge
        int32_t treeNode;  // its end in the conflict tree
        vdSiteRef region;  // the site between this cut and the next
        vd::VertexResult vertex;
        int32_t newNode;
    };
    thread_local std::vector<Bounce> bounces;
    thread_local std::vector<int32_t> treeEdges;
    thread_local std::vector<int32_t> treeNodes;
    thread_local std::vector<int32_t> path;  // tree edges from the seed to the walk's node
    bounces.clear();
    treeEdges.clear();
    treeNodes.assign(1, seed);
    path.clear();

    // Walk around the tree, keeping it on the left: across tree edges, and
    // back from every edge that leaves it.
    const int32_t firstEdge = e.nodes[seed].incidentEdge;
    int32_t node = seed;
    int32_t edge = firstEdge;
    const int64_t limit = 4 * static_cast<int64_t>(e.edges.count) + 16;
    for (int64_t steps = 0;; ++steps) {
        if (edge < 0 || steps > limit)
            RaiseGeometryAbort();
        const vdEdge& record = e.edges[edge];
        const int32_t far = vdFarNode(record, node);
        if (e.nodes[far].status == vdNodeRemoved) {
            // Around a tree every edge is crossed twice: out, and back along
            // the same edge.
            if (!path.empty() && path.back() == edge) {
                path.pop_back();
            } else {
                path.push_back(edge);
                treeEdges.push_back(edge);
                treeNodes.push_back(far);
            }
            node = far;
            edge = vdNextEdgeCcw(record, far);
        } else {
            const vdSiteRef region = node == record.startNode ? vdSiteRef{record.leftSite, record.leftKind}
                                                              : vdSiteRef{record.rightSite, record.rightKind};
            bounces.push_back({edge, node, region, {}, -1});
            edge = vdNextEdgeCcw(record, node);
        }
        if (node == seed && edge == firstEdge)
            break;
    }
    if (bounces.size() < 2)
        RaiseGeometryAbort();

    // A segment that the new one crosses borders its region: the crossing
    // lies at clearance 0 from both. Insertion failures do not always reveal
    // it (the conflict set may pass round the crossed segment through points
    // whose segments come later), so look for it here.
    for (const Bounce& bounce : bounces) {
        if (bounce.region.kind != vdSiteSegment)
            continue;
        if (segmentsCross(segment, bounce.region.site) && vdCheckSiteIntersections(segment, vdSiteSegment))
            return false;
    }

    // The vertex routines read the sites beside every cut edge, a segment's
    // end points too: start loading all of them before the first one.
    for (const Bounce& bounce : bounces) {
        const vdEdge& record = e.edges[bounce.edge];
        for (const vdSiteRef side : {vdSiteRef{record.leftSite, record.leftKind},
                                     vdSiteRef{record.rightSite, record.rightKind}}) {
            if (side.site >= 0 && side.kind == vdSitePoint)
                __builtin_prefetch(&e.points[side.site]);
            else if (side.site >= 0 && side.kind == vdSiteSegment)
                __builtin_prefetch(&e.segments[side.site]);
        }
    }
    for (const Bounce& bounce : bounces) {
        const vdEdge& record = e.edges[bounce.edge];
        for (const vdSiteRef side : {vdSiteRef{record.leftSite, record.leftKind},
                                     vdSiteRef{record.rightSite, record.rightKind}}) {
            if (side.site < 0 || side.kind != vdSiteSegment)
                continue;
            const vdSegmentSite& t = e.segments[side.site];
            __builtin_prefetch(&e.points[t.start]);
            __builtin_prefetch(&e.points[t.end]);
        }
    }
    // The new vertices, computed while the tree is still in place. The new
    // segment's description serves them all: its records stay as they are
    // until the cuts (a site check that finds nothing changes nothing).
    const vd::SiteDescription described = vdDescribeSite(segment, vdSiteSegment);
    for (Bounce& bounce : bounces) {
        bounce.vertex = vdVertexForEdge(bounce.edge, described);
        if (!bounce.vertex.success) {
            if (vdCheckSiteIntersections(segment, vdSiteSegment))
                return false;
            bounce.vertex = vdApproximateVertex(bounce.edge, segment, vdSiteSegment);
            bounce.vertex.pointSite = -1;
            bounce.newNode = -2;  // made by the fallback
        } else if (bounce.vertex.ambiguous) {
            if (vdCheckSiteIntersections(segment, vdSiteSegment))
                return false;
            bounce.newNode = -2;  // a proximity choice stands in for the vertex
        } else if (bounce.vertex.fallback) {
            bounce.newNode = -2;
        }
    }

    // Cut every leaving edge at its new node.
    for (Bounce& bounce : bounces) {
        const bool fallback = bounce.newNode == -2;
        const int32_t made = vdNewNode(bounce.vertex.x, bounce.vertex.y, bounce.vertex.radius);
        bounce.newNode = made;
        if (fallback)
            e.nodes[made].fallback = 1;
        if (bounce.vertex.pointSite >= 0)
            e.nodes[made].sitePoint = bounce.vertex.pointSite;
        vdEdge& cut = e.edges[bounce.edge];
        const int32_t outer = vdFarNode(cut, bounce.treeNode);
        if (e.nodes[outer].status != vdNodeProtected)
            e.nodes[outer].status = vdNodeNormal;
        if (cut.startNode == bounce.treeNode) {
            cut.startNode = made;
            cut.startCcw = cut.startCw = -1;
        } else {
            cut.endNode = made;
            cut.endCcw = cut.endCw = -1;
        }
        e.nodes[made].incidentEdge = bounce.edge;
    }

    // The new region's boundary: an edge between consecutive new nodes with
    // the segment on its left and the separating site on its right.
    const size_t count = bounces.size();
    thread_local std::vector<int32_t> boundary;
    boundary.assign(count, -1);
    // Neighbours around the ring by a compare, not a division, whose
    // latency stalled every new edge's linking.
    auto following = [count](size_t i) { return i + 1 == count ? 0 : i + 1; };
    auto previous = [count](size_t i) { return i == 0 ? count - 1 : i - 1; };
    for (size_t i = 0; i < count; ++i) {
        const Bounce& from = bounces[i];
        const Bounce& to = bounces[following(i)];
        boundary[i] = vdNewEdge(from.newNode, to.newNode, segment, from.region.site, vdSiteSegment,
                                from.region.kind);
    }
    for (size_t i = 0; i < count; ++i) {
        const size_t before = previous(i);
        const size_t after = following(i);
        vdEdge& added = e.edges[boundary[i]];
        added.startCcw = boundary[before];
        added.startCw = bounces[i].edge;
        added.endCcw = bounces[after].edge;
        added.endCw = boundary[after];
        vdEdge& cut = e.edges[bounces[i].edge];
        ccwAt(cut, bounces[i].newNode) = boundary[i];
        cwAt(cut, bounces[i].newNode) = boundary[before];
        setIncidentEdge(bounces[i].region.site, bounces[i].region.kind, boundary[i]);
    }
    for (const int32_t treeEdge : treeEdges)
        vdFreeEdge(treeEdge);
    for (const int32_t treeNode : treeNodes)
        vdFreeNode(treeNode);
    e.segments[segment].incidentEdge = boundary[count - 1];
    return true;
}

void vdApplyEdgeMerges()
{
    vdEngineState& e = vdEngine;
    // Latest split first: a later split may have cut a half of an earlier one.
    for (int32_t k = e.pendingMerges.count - 1; k >= 0; --k) {
        const vdEdgeMerge merge = e.pendingMerges[k];
        if (merge.edge < 0 || merge.secondHalf < 0 || merge.node < 0)
            continue;
        vdEdge& kept = e.edges[merge.edge];
        const vdEdge removed = e.edges[merge.secondHalf];
        if (kept.deleted || removed.deleted)
            continue;
        const bool keptEnds = kept.endNode == merge.node;
        const bool keptStarts = kept.startNode == merge.node;
        const bool removedStarts = removed.startNode == merge.node;
        const bool removedEnds = removed.endNode == merge.node;
        int32_t far = -1;
        if (keptEnds && removedStarts) {
            far = removed.endNode;
            kept.endNode = far;
            kept.endCcw = removed.endCcw;
            kept.endCw = removed.endCw;
        } else if (keptStarts && removedEnds) {
            far = removed.startNode;
            kept.startNode = far;
            kept.startCcw = removed.startCcw;
            kept.startCw = removed.startCw;
        } else {
            continue;
        }
        // The far node's neighbours and incident edge now meet the kept half.
        if (far >= 0) {
            const int32_t farLinks[2] = {far == kept.startNode ? kept.startCcw : kept.endCcw,
                                         far == kept.startNode ? kept.startCw : kept.endCw};
            for (const int32_t neighbour : farLinks) {
                if (neighbour < 0 || neighbour == merge.edge)
                    continue;
                vdEdge& other = e.edges[neighbour];
                if (other.startNode == far) {
                    if (other.startCcw == merge.secondHalf)
                        other.startCcw = merge.edge;
                    if (other.startCw == merge.secondHalf)
                        other.startCw = merge.edge;
                }
                if (other.endNode == far) {
                    if (other.endCcw == merge.secondHalf)
                        other.endCcw = merge.edge;
                    if (other.endCw == merge.secondHalf)
                        other.endCw = merge.edge;
                }
            }
            if (e.nodes[far].incidentEdge == merge.secondHalf)
                e.nodes[far].incidentEdge = merge.edge;
        }
        setIncidentEdge(removed.leftSite, removed.leftKind, merge.edge);
        setIncidentEdge(removed.rightSite, removed.rightKind, merge.edge);
        vdFreeNode(merge.node);
        vdFreeEdge(merge.secondHalf);
    }
    e.pendingMerges.count = 0;
}

void vdAddEndpointNode(int32_t segment)
{
    vdEngineState& e = vdEngine;
    const vdSegmentSite s = e.segments[segment];
    thread_local std::vector<int32_t> region;  // reused: one walk per inserted segment
    region.clear();
    walkRegion(s.incidentEdge, segment, vdSiteSegment,
               [&](int32_t edge, int32_t, int32_t) { region.push_back(edge); });
    for (const int32_t edge : region) {
        const vdEdge record = e.edges[edge];
        const bool segmentOnLeft = record.leftKind == vdSiteSegment && record.leftSite == segment;
        const vdSiteRef other = segmentOnLeft ? vdSiteRef{record.rightSite, record.rightKind}
                                              : vdSiteRef{record.leftSite, record.leftKind};
        if (other.kind != vdSitePoint || other.site < 0)
            continue;
        const vdPointSite p = e.points[other.site];
        if (other.site == s.start || other.site == s.end) {
            if (p.hasOwnNode)
                continue;
            const int32_t node = vdNewNode(p.x, p.y, 0.0);
            e.nodes[node].sitePoint = other.site;
            vdSplitEdge(edge, node, false);
            vdPointSite& point = e.points[other.site];
            point.ownNode = node;
            point.incidentEdge = edge;
            point.hasOwnNode = 1;
            continue;
        }
        // The apex of the parabola of the point and the segment's line.
        const double half = (s.a * p.x + s.b * p.y + s.c) / 2.0;
        if (std::fabs(half) <= vdZeroTolerance)
            continue;
        const vdNode& first = e.nodes[record.startNode];
        const vdNode& second = e.nodes[record.endNode];
        if (first.radius <= vdZeroTolerance || second.radius <= vdZeroTolerance)
            continue;
        if (!strictlyOpposite(alongSegmentFrom(s, p, first.x, first.y),
                              alongSegmentFrom(s, p, second.x, second.y), vdZeroTolerance))
            continue;
        const int32_t apex = vdNewNode(p.x - s.a * half, p.y - s.b * half, std::fabs(half));
        vdSplitEdge(edge, apex, false);
    }
}

namespace {

// The widening ladder of the marking: -1e-14, 0, 1e-14, then ten times the
// previous value up to the widest tolerance. Built once (every segment
// insertion runs it).
std::vector<double> buildMarkingLadder()
{
    std::vector<double> ladder{-vdRootTolerance, 0.0};
    for (double eps = vdRootTolerance; eps <= vdWideTolerance; eps *= vdLadderFactor)
        ladder.push_back(eps);
    return ladder;
}

const std::vector<double>& markingLadder()
{
    static const std::vector<double> ladder = buildMarkingLadder();
    return ladder;
}

// Runs `attempt` at the tolerances 1e-11 ... 1e-7; true at the first success.
// Stops early when an attempt requested a restart.
template <typename Attempt>
bool withWideningTolerance(Attempt&& attempt)
{
    vdEngineState& e = vdEngine;
    for (double eps = vdZeroTolerance; eps <= vdWideTolerance; eps *= vdLadderFactor) {
        e.insertionEps = eps;
        if (attempt())
            return true;
        if (e.restartRequested)
            return false;
    }
    return false;
}

void resetInsertionStatuses()
{
    vdEngineState& e = vdEngine;
    for (int32_t k = 0; k < e.recordedNodes.count; ++k) {
        vdNode& node = e.nodes[e.recordedNodes[k]];
        if (node.status != vdNodeRemoved)
            node.status = vdNodeNormal;
    }
    e.recordedNodes.count = 0;
}

// Seed of one end point, with the fallbacks. -1: a restart was requested.
vdSegmentSeed seedFor(int32_t point, int32_t otherPoint, int32_t segment)
{
    vdSegmentSeed seed = vdFindSegmentSeed(point, otherPoint, segment);
    if (seed.node >= 0)
        return seed;
    if (vdCheckSiteIntersections(segment, vdSiteSegment))
        return seed;
    seed.node = vdRecoverNodeNearPoint(point, segment);
    if (seed.node < 0)
        RaiseGeometryAbort();
    return seed;
}

}  // namespace

void SetVDPtr(int32_t segment)
{
    vdEngineState& e = vdEngine;
    const int32_t pointA = e.segments[segment].start;
    const int32_t pointB = e.segments[segment].end;
    e.protectList.count = 0;
    e.cycleList.count = 0;
    e.cycleStart = 0;
    resetInsertionStatuses();

    // 1-2. Seeds.
    const vdSegmentSeed seedA = seedFor(pointA, pointB, segment);
    if (seedA.node < 0 || e.restartRequested)
        return;
    e.nodes[seedA.node].status = vdNodeNormal;
    int32_t seedB = seedA.node;
    if (!seedA.servesBoth) {
        const vdSegmentSeed found = seedFor(pointB, pointA, segment);
        if (found.node < 0 || e.restartRequested)
            return;
        seedB = found.node;
        e.nodes[seedB].status = vdNodeNormal;
    }

    // 3-4. Conflict set, widening the tolerance until it reaches B's seed.
    bool reached = false;
    for (const double eps : markingLadder()) {
        undoMarks();
        e.insertionEps = eps;
        vdMarkConflicts(seedA.node, segment);
        if (e.nodes[seedB].status == vdNodeConflict) {
            reached = true;
            break;
        }
    }
    if (!reached) {
        if (vdCheckSiteIntersections(segment, vdSiteSegment))
            return;
        if (e.nodes[seedB].status != vdNodeConflict) {
            e.nodes[seedB].status = vdNodeNormal;
            recordNode(seedB);
        }
    }

    // 5. Regions the conflict set would swallow keep a protected node.
    for (int32_t k = 0; k < e.protectList.count; ++k) {
        const vdSiteRef entry = e.protectList[k];
        if (withWideningTolerance([&] { return vdProtectRegion(entry.site, entry.kind, segment); }))
            continue;
        if (e.restartRequested)
            return;
        if (vdCheckSiteIntersections(segment, vdSiteSegment))
            return;
        vdRecoverNodeAroundSite(entry.site, entry.kind, segment);
    }

    // 6. The conflict set must be a tree: break every cycle. A marking that
    // never met a marked node again found a tree: the search would only walk
    // it and leave its nodes marked for removal, so mark them here.
    if (!e.conflictRingClosed && e.protectList.count == 0) {
        for (int32_t k = 0; k < e.recordedNodes.count; ++k) {
            vdNode& node = e.nodes[e.recordedNodes[k]];
            if (node.status == vdNodeConflict)
                node.status = vdNodeRemoved;
        }
        e.cycleList.count = 0;
        e.cycleStart = 0;
    }
    const int64_t cycleLimit = 4 * static_cast<int64_t>(e.nodes.count) + 16;
    for (int64_t round = 0; e.conflictRingClosed || e.protectList.count > 0; ++round) {
        if (round > cycleLimit)
            RaiseGeometryAbort();
        const bool cycle = vdFindMarkedCycle(seedA.node);
        if (!cycle)
            break;
        if (!withWideningTolerance([&] { return vdBreakCycle(segment); })) {
            if (e.restartRequested)
                return;
            if (vdCheckSiteIntersections(segment, vdSiteSegment))
                return;
            if (vdRecoverNodeFromConflicts(segment) < 0)
                RaiseGeometryAbort();
        }
        for (int32_t k = 0; k < e.recordedNodes.count; ++k) {
            vdNode& node = e.nodes[e.recordedNodes[k]];
            if (node.status == vdNodeRemoved)
                node.status = vdNodeConflict;
        }
        if (e.nodes[seedA.node].status == vdNodeRemoved)
            e.nodes[seedA.node].status = vdNodeConflict;
    }

    // 7-8. The new region replaces the conflict tree.
    if (!vdBuildRegionBoundary(seedA.node, segment))
        return;
    vdApplyEdgeMerges();

    // 9. Nodes of interest on the new region.
    vdAddEndpointNode(segment);
    resetInsertionStatuses();
}
