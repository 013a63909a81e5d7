#pragma once
// Walks over the winged-edge diagram: around a site's region and around a
// node. Walking a region: from an edge and the node the walk stands at, the
// next edge is startCcw at the start node and endCcw at the end node; the
// walk then stands at that edge's far node.

#include "offset/voronoi_engine.h"

// The site across `edge` from (site, kind).
inline vdSiteRef vdOtherSide(const vdEdge& edge, int32_t site, int32_t kind)
{
    if (edge.leftSite == site && edge.leftKind == kind)
        return vdSiteRef{edge.rightSite, edge.rightKind};
    return vdSiteRef{edge.leftSite, edge.leftKind};
}

// Longest region vdCollectRegion gathers; longer ones take the plain walk.
inline constexpr int vdCollectCapacity = 64;

// The edges of the region of (site, kind) from `startEdge` in the order of
// the plain walk (below), each with the node at which the walk leaves it.
// A region's records are seldom cached and each step of a walk needs the
// edge read before, so the walk goes both ways round at once (two chains of
// reads in flight instead of one): backwards, the edge before E, entered at
// node M, is E's clockwise link at M. Returns the count, or -1 when the
// region is longer than vdCollectCapacity or its links are not those of a
// sound region; the plain walk then decides.
inline int vdCollectRegion(int32_t startEdge, int32_t startNode, int32_t* edges, int32_t* nodes)
{
    const vdEngineState& e = vdEngine;
    int32_t backEdges[vdCollectCapacity];
    int32_t backNodes[vdCollectCapacity];
    int forward = 1;
    int backward = 0;
    edges[0] = startEdge;
    nodes[0] = startNode;
    auto valid = [&](int32_t edge) { return edge >= 0 && edge < e.edges.count; };
    for (;;) {
        // One step forwards from the last edge met.
        const vdEdge& last = e.edges[edges[forward - 1]];
        const int32_t next = vdNextEdgeCcw(last, nodes[forward - 1]);
        // One step backwards from the earliest.
        const int32_t earliest = backward > 0 ? backEdges[backward - 1] : startEdge;
        const int32_t earliestNode = backward > 0 ? backNodes[backward - 1] : startNode;
        const vdEdge& earliestRecord = e.edges[earliest];
        const int32_t entry = vdFarNode(earliestRecord, earliestNode);
        const int32_t previous = vdNextEdgeCw(earliestRecord, entry);
        if (vdFarNode(earliestRecord, entry) != earliestNode)
            return -1;
        if (!valid(next))
            return -1;
        const int32_t nextNode = vdFarNode(e.edges[next], nodes[forward - 1]);
        // The walks meet: the forward step reaches the earliest edge.
        if (next == earliest) {
            if (nextNode != earliestNode)
                return -1;
            break;
        }
        if (next == startEdge || forward + backward >= vdCollectCapacity)
            return -1;
        edges[forward] = next;
        nodes[forward] = nextNode;
        ++forward;
        if (!valid(previous))
            return -1;
        const vdEdge& before = e.edges[previous];
        // The backward step must be one the forward walk takes.
        if (vdNextEdgeCcw(before, entry) != earliest || (entry != before.startNode && entry != before.endNode))
            return -1;
        if (previous == edges[forward - 1]) {
            if (entry != nodes[forward - 1])
                return -1;
            break;
        }
        if (previous == startEdge || forward + backward >= vdCollectCapacity)
            return -1;
        backEdges[backward] = previous;
        backNodes[backward] = entry;
        ++backward;
    }
    // The plain walk gives up after as many steps as there are edges.
    if (forward + backward > e.edges.count)
        return -1;
    for (int k = backward - 1; k >= 0; --k) {
        edges[forward] = backEdges[k];
        nodes[forward] = backNodes[k];
        ++forward;
    }
    return forward;
}

// Calls visit(edge, node) for every edge of the region of (site, kind),
// starting at `startEdge`, with the node at which the walk leaves that edge.
// Returns false when the walk did not close within the edge count (a broken
// diagram) or the start edge is -1.
template <typename Visit>
bool vdWalkRegion(int32_t startEdge, int32_t site, int32_t kind, Visit&& visit)
{
    const vdEngineState& e = vdEngine;
    if (startEdge < 0 || startEdge >= e.edges.count)
        return false;
    const vdEdge& first = e.edges[startEdge];
    // With the site on the right the region is walked from start to end.
    int32_t node = first.rightSite == site && first.rightKind == kind ? first.endNode : first.startNode;
    {
        int32_t edges[vdCollectCapacity];
        int32_t nodes[vdCollectCapacity];
        const int count = vdCollectRegion(startEdge, node, edges, nodes);
        if (count > 0) {
            for (int k = 0; k < count; ++k)
                visit(edges[k], nodes[k]);
            return true;
        }
    }
    int32_t edge = startEdge;
    for (int32_t steps = 0; steps <= e.edges.count; ++steps) {
        visit(edge, node);
        const int32_t next = vdNextEdgeCcw(e.edges[edge], node);
        if (next < 0 || next >= e.edges.count)
            return false;
        node = vdFarNode(e.edges[next], node);
        edge = next;
        if (edge == startEdge)
            return true;
    }
    return false;
}

// The distinct sites around a node (at most three), in anticlockwise order
// starting at its incident edge. Returns how many were found.
inline int vdSitesAroundNode(int32_t node, vdSiteRef sites[3])
{
    const vdEngineState& e = vdEngine;
    int found = 0;
    const int32_t startEdge = e.nodes[node].incidentEdge;
    if (startEdge < 0)
        return 0;
    int32_t edge = startEdge;
    for (int step = 0; step < 3 && edge >= 0; ++step) {
        const vdEdge& record = e.edges[edge];
        // The region between this edge and the next one anticlockwise.
        const vdSiteRef between = node == record.startNode ? vdSiteRef{record.leftSite, record.leftKind}
                                                           : vdSiteRef{record.rightSite, record.rightKind};
        bool known = false;
        for (int k = 0; k < found; ++k)
            known = known || (sites[k].site == between.site && sites[k].kind == between.kind);
        if (!known && found < 3)
            sites[found++] = between;
        edge = vdNextEdgeCcw(record, node);
        if (edge == startEdge)
            break;
    }
    return found;
}
