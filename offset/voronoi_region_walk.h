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
