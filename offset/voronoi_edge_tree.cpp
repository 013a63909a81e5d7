// Deleting edges from a finished diagram: whole dangling trees of edges, and
// the edges between neighbouring pieces of one arc's chain, so that the
// pieces share one region as the arc would.

#include <cmath>
#include <cstdio>
#include <vector>

#include "offset/voronoi_engine.h"
#include "offset/voronoi_tolerances.h"
#include "platform/log_sink.h"

namespace {

int32_t& ccwAt(vdEdge& edge, int32_t node)
{
    return node == edge.startNode ? edge.startCcw : edge.endCcw;
}
int32_t& cwAt(vdEdge& edge, int32_t node)
{
    return node == edge.startNode ? edge.startCw : edge.endCw;
}

// Takes `edge` away from `node`. Returns the one edge left dangling there
// (to be deleted in turn), or -1.
int32_t detachAtNode(int32_t edge, int32_t node)
{
    vdEngineState& e = vdEngine;
    if (node < 0)
        return -1;
    vdEdge& record = e.edges[edge];
    int32_t others[2];
    int count = 0;
    for (const int32_t neighbour : {ccwAt(record, node), cwAt(record, node)}) {
        if (neighbour < 0 || neighbour == edge)
            continue;
        if (count == 1 && others[0] == neighbour)
            continue;
        others[count++] = neighbour;
    }
    if (count == 0) {
        vdFreeNode(node);
        return -1;
    }
    if (count == 1) {
        vdEdge& dangling = e.edges[others[0]];
        ccwAt(dangling, node) = -1;
        cwAt(dangling, node) = -1;
        return others[0];
    }
    // Two edges stay: they become each other's neighbours on both sides.
    for (int k = 0; k < 2; ++k) {
        vdEdge& kept = e.edges[others[k]];
        ccwAt(kept, node) = others[1 - k];
        cwAt(kept, node) = others[1 - k];
    }
    vdNode& middle = e.nodes[node];
    middle.degreeTwo = 1;
    middle.incidentEdge = others[0];
    return -1;
}

}  // namespace

void vdDeleteEdgeTree(int32_t edge)
{
    vdEngineState& e = vdEngine;
    // Depth first, the start side's dangling edges before the end side's.
    std::vector<int32_t> pending{edge};
    while (!pending.empty()) {
        const int32_t current = pending.back();
        pending.pop_back();
        if (current < 0 || e.edges[current].deleted)
            continue;
        const int32_t startNode = e.edges[current].startNode;
        const int32_t endNode = e.edges[current].endNode;
        const int32_t danglingStart = detachAtNode(current, startNode);
        const int32_t danglingEnd = endNode == startNode ? -1 : detachAtNode(current, endNode);
        vdFreeEdge(current);
        if (danglingEnd >= 0)
            pending.push_back(danglingEnd);
        if (danglingStart >= 0)
            pending.push_back(danglingStart);
    }
}

namespace {

int32_t sourceArcOf(int32_t site, int32_t kind)
{
    const vdEngineState& e = vdEngine;
    if (site < 0)
        return -1;
    if (kind == vdSitePoint)
        return e.points[site].sourceArc;
    if (kind == vdSiteSegment)
        return e.segments[site].sourceArc;
    return -1;
}

void registerIncidentEdge(int32_t site, int32_t kind, int32_t edge)
{
    vdEngineState& e = vdEngine;
    if (site < 0 || kind == vdSiteNone)
        return;
    const int32_t storedArcs = e.arcs.count > e.rememberedArcCount ? e.arcs.count : e.rememberedArcCount;
    auto registerArc = [&](int32_t arc) {
        if (arc >= 0 && arc < storedArcs && arc < e.arcs.capacity)
            e.arcs[arc].incidentEdge = edge;
    };
    if (kind == vdSitePoint) {
        e.points[site].incidentEdge = edge;
        registerArc(e.points[site].sourceArc);
    } else if (kind == vdSiteSegment) {
        e.segments[site].incidentEdge = edge;
        registerArc(e.segments[site].sourceArc);
    } else if (kind == vdSiteArc) {
        registerArc(site);
    } else {
        logPrintf(LogLevel::Warning, "alarm in SetVDPtr: unknown site type %d\n", kind);
    }
}

}  // namespace

void vdMergeArcPieces()
{
    vdEngineState& e = vdEngine;
    if (!e.arcsReplaced)
        return;
    for (int32_t p = 0; p < e.points.count; ++p)
        e.points[p].incidentEdge = -1;
    for (int32_t s = 0; s < e.segments.count; ++s)
        e.segments[s].incidentEdge = -1;
    for (int32_t edge = 0; edge < e.edges.count; ++edge) {
        const vdEdge& record = e.edges[edge];
        if (record.deleted)
            continue;
        const bool sidesUsable = (record.leftKind == vdSitePoint || record.leftKind == vdSiteSegment) &&
                                 (record.rightKind == vdSitePoint || record.rightKind == vdSiteSegment);
        if (!sidesUsable)
            continue;
        const int32_t arc = sourceArcOf(record.leftSite, record.leftKind);
        if (arc < 0 || arc != sourceArcOf(record.rightSite, record.rightKind))
            continue;
        // An edge between two pieces of one arc runs from the chain (clearance
        // 0) into the arc's side: the arc itself has no such edge.
        const double startRadius = std::fabs(e.nodes[record.startNode].radius);
        const double endRadius = std::fabs(e.nodes[record.endNode].radius);
        const bool oneOnChain = (startRadius <= vdZeroTolerance && endRadius > vdZeroTolerance) ||
                                (endRadius <= vdZeroTolerance && startRadius > vdZeroTolerance);
        if (oneOnChain)
            vdDeleteEdgeTree(edge);
    }
    // Trailing free records leave the array, and the free list with them.
    int32_t count = e.edges.count;
    while (count > 0 && e.edges[count - 1].deleted)
        --count;
    if (count != e.edges.count) {
        e.edges.count = count;
        int32_t kept = 0;
        for (int32_t k = 0; k < e.freeEdges.count; ++k) {
            if (e.freeEdges[k] < count)
                e.freeEdges[kept++] = e.freeEdges[k];
        }
        e.freeEdges.count = kept;
    }
    for (int32_t edge = 0; edge < e.edges.count; ++edge) {
        const vdEdge& record = e.edges[edge];
        if (record.deleted)
            continue;
        registerIncidentEdge(record.leftSite, record.leftKind, edge);
        registerIncidentEdge(record.rightSite, record.rightKind, edge);
    }
}
