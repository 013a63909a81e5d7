// The vertex routines over the engine's records: descriptions of sites and
// edges for the numeric routines, the brute-force fallback vertex and the
// fallback nodes of the segment insertion.

#include <cmath>
#include <limits>

#include "offset/voronoi_segment_insertion.h"
#include "offset/voronoi_tolerances.h"

namespace {

// The descriptions are built where they will be read, each field written
// once: a returned aggregate initialises its caller's member in place, so an
// edge's description (some 370 bytes, made for every vertex the segment
// insertion computes) is neither cleared first nor built aside and copied in.
vd::PointDescription pointDescription(int32_t point)
{
    const vdPointSite& record = vdEngine.points[point];
    return {.index = point, .x = record.x, .y = record.y};
}

// The segment and both its end points are read unchecked, so their indices must be valid; only
// sourceArc is tested.
vd::SegmentDescription segmentDescription(int32_t segment)
{
    const vdEngineState& e = vdEngine;
    const vdSegmentSite& record = e.segments[segment];
    vd::SegmentDescription description{.index = segment,
                                       .start = pointDescription(record.start),
                                       .end = pointDescription(record.end),
                                       .a = record.a,
                                       .b = record.b,
                                       .c = record.c,
                                       .length = record.length};
    // Arc records stay stored after their chains replaced them; an index
    // outside the stored records names no usable arc.
    const int32_t storedArcs = e.arcs.count > e.rememberedArcCount ? e.arcs.count : e.rememberedArcCount;
    // With count 3, rememberedArcCount 12 and capacity 16, sourceArc 7 is still read while 12 is
    // refused. A refused index leaves the arc fields of the description at their defaults.
    if (record.sourceArc >= 0 && record.sourceArc < storedArcs && record.sourceArc < e.arcs.capacity) {
        const vdArcSite& arc = e.arcs[record.sourceArc];
        description.sourceArc = record.sourceArc;
        description.arcCentreX = arc.cx;
        description.arcCentreY = arc.cy;
        description.arcRadius = arc.radius;
    }
    return description;
}

// A negative index, or a kind that is neither point nor segment, yields a description holding the
// kind alone, and no record is read for it.
vd::SiteDescription siteDescription(int32_t site, int32_t kind)
{
    if (kind == vdSitePoint && site >= 0)
        return {.kind = vdSitePoint, .point = pointDescription(site), .segment = {}};
    if (kind == vdSiteSegment && site >= 0)
        return {.kind = vdSiteSegment, .point = {}, .segment = segmentDescription(site)};
    return {.kind = kind, .point = {}, .segment = {}};
}

vd::NodeDescription nodeDescription(int32_t node)
{
    const vdNode& record = vdEngine.nodes[node];
    return {.x = record.x, .y = record.y, .radius = record.radius, .removed = record.status == vdNodeRemoved};
}

}  // namespace

vd::PointDescription vdDescribePoint(int32_t point)
{
    return pointDescription(point);
}

vd::SegmentDescription vdDescribeSegment(int32_t segment)
{
    return segmentDescription(segment);
}

vd::SiteDescription vdDescribeSite(int32_t site, int32_t kind)
{
    return siteDescription(site, kind);
}

vd::EdgeDescription vdDescribeEdge(int32_t edge)
{
    const vdEdge& record = vdEngine.edges[edge];
    return {.start = nodeDescription(record.startNode),
            .end = nodeDescription(record.endNode),
            .left = siteDescription(record.leftSite, record.leftKind),
            .right = siteDescription(record.rightSite, record.rightKind)};
}

bool vdVertexWithinEdge(int32_t edge, double x, double y, bool strict, double tolerance)
{
    return vd::vertexWithinEdge(vdDescribeEdge(edge), x, y, strict, tolerance);
}

// Three point sites go straight to vdPointTripleVertex; every other mix is described and passed to
// the overload below. The shortcut leaves restartRequested alone and copies the centre even when
// circle.ok is false, so success must be looked at first.
vd::VertexResult vdVertexForEdge(int32_t edge, int32_t newSite, int32_t newKind)
{
    const vdEdge& record = vdEngine.edges[edge];
    if (record.leftKind == vdSitePoint && record.rightKind == vdSitePoint && newKind == vdSitePoint) {
        const vdCircle circle = vdPointTripleVertex(record.leftSite, record.rightSite, newSite);
        vd::VertexResult result;
        result.success = circle.ok;
        result.x = circle.x;
        result.y = circle.y;
        result.radius = std::sqrt(std::fabs(circle.squaredRadius));
        return result;
    }
    return vdVertexForEdge(edge, vdDescribeSite(newSite, newKind));
}

vd::VertexResult vdVertexForEdge(int32_t edge, const vd::SiteDescription& newSite)
{
    // The flag goes in with its current value and is only raised here, not cleared: a restart
    // asked for by an earlier vertex survives a later one that asks for none.
    const vd::VertexResult result = vd::vertexForEdge(vdDescribeEdge(edge), newSite, vdEngine.restartRequested);
    if (result.restartRequested)
        vdEngine.restartRequested = true;
    return result;
}

vd::VertexResult vdDiskAlongRay(int32_t point, double dx, double dy, int32_t edge)
{
    const vdEdge& record = vdEngine.edges[edge];
    // The disk is paired with the site across the edge: the right one if the point is on the left,
    // otherwise the left. The kind is compared too because points and segments are numbered
    // separately, so point 4 and segment 4 can both exist.
    const bool leftIsPoint = record.leftKind == vdSitePoint && record.leftSite == point;
    const vd::SiteDescription other = leftIsPoint ? vdDescribeSite(record.rightSite, record.rightKind)
                                                  : vdDescribeSite(record.leftSite, record.leftKind);
    const vd::VertexResult result = vd::diskAlongRay(vdDescribePoint(point), dx, dy, other);
    if (result.restartRequested)
        vdEngine.restartRequested = true;
    return result;
}

// ---------------------------------------------------------------- fitting search

namespace {

// Eleven samples make ten equal steps, which the divisor 10.0 in sampleSite relies on; change both
// together.
constexpr int kSamplesPerSegment = 11;

struct SampledSite {
    int count = 0;
    double x[kSamplesPerSegment] = {};
    double y[kSamplesPerSegment] = {};
    bool isSegment = false;
};

// A point gives one sample, a segment eleven. Any kind other than a point is read as a segment, so
// the caller must have checked kind and index.
SampledSite sampleSite(int32_t site, int32_t kind)
{
    SampledSite samples;
    const vdEngineState& e = vdEngine;
    if (kind == vdSitePoint) {
        samples.count = 1;
        samples.x[0] = e.points[site].x;
        samples.y[0] = e.points[site].y;
        return samples;
    }
    const vdSegmentSite& segment = e.segments[site];
    const vdPointSite& start = e.points[segment.start];
    const vdPointSite& end = e.points[segment.end];
    samples.isSegment = true;
    samples.count = kSamplesPerSegment;
    for (int i = 0; i < kSamplesPerSegment; ++i) {
        // Both ends are included: from x = 2 to x = 12, sample 0 is at 2, sample 3 has t = 0.3 and
        // x = 5, and sample 10 is at 12.
        const double t = i / 10.0;
        samples.x[i] = start.x + t * (end.x - start.x);
        samples.y[i] = start.y + t * (end.y - start.y);
    }
    return samples;
}

}  // namespace

// Every combination of one sample per site gives a circumcircle, and the one the sampled segments
// intrude on least is kept. Three segments mean up to 11 * 11 * 11 = 1331 circles, one segment
// with two points only 11. success stays true even when no circle could be formed.
vd::VertexResult vdApproximateVertex(int32_t edge, int32_t newSite, int32_t newKind)
{
    const vdEdge& record = vdEngine.edges[edge];
    const int32_t sites[3] = {record.leftSite, record.rightSite, newSite};
    const int32_t kinds[3] = {record.leftKind, record.rightKind, newKind};
    int points = 0;
    for (int i = 0; i < 3; ++i) {
        if (sites[i] < 0 || (kinds[i] != vdSitePoint && kinds[i] != vdSiteSegment))
            RaiseGeometryAbort();
        points += kinds[i] == vdSitePoint ? 1 : 0;
    }
    vd::VertexResult result;
    result.success = true;
    if (points == 3) {
        const vdCircle circle = vdPointTripleVertex(sites[0], sites[1], sites[2]);
        result.x = circle.x;
        result.y = circle.y;
        result.radius = std::sqrt(std::fabs(circle.squaredRadius));
        return result;
    }
    SampledSite samples[3];
    for (int i = 0; i < 3; ++i)
        samples[i] = sampleSite(sites[i], kinds[i]);
    // Segments first, in the order left, right, new: the first segment's
    // sample is the outer loop.
    int order[3];
    int placed = 0;
    for (int i = 0; i < 3; ++i)
        if (samples[i].isSegment)
            order[placed++] = i;
    for (int i = 0; i < 3; ++i)
        if (!samples[i].isSegment)
            order[placed++] = i;

    double bestError = std::numeric_limits<double>::infinity();
    bool found = false;
    vdCircle last{false, 0.0, 0.0, 0.0};
    const SampledSite& outer = samples[order[0]];
    const SampledSite& middle = samples[order[1]];
    const SampledSite& inner = samples[order[2]];
    for (int i = 0; i < outer.count; ++i) {
        for (int j = 0; j < middle.count; ++j) {
            for (int k = 0; k < inner.count; ++k) {
                last = vdCircumcentre(outer.x[i], outer.y[i], middle.x[j], middle.y[j], inner.x[k],
                                      inner.y[k]);
                if (!last.ok)
                    continue;
                const double radius = std::sqrt(std::fabs(last.squaredRadius));
                // The error is how deep the worst segment sample lies inside the circle: with
                // radius 5, a sample at distance 3 counts 2 and one at distance 7 nothing. Point
                // sites are skipped because each circle is built through their single sample.
                double error = 0.0;
                for (const SampledSite& site : samples) {
                    if (!site.isSegment)
                        continue;
                    for (int q = 0; q < site.count; ++q) {
                        const double distance = std::hypot(last.x - site.x[q], last.y - site.y[q]);
                        if (distance < radius && radius - distance > error)
                            error = radius - distance;
                    }
                }
                // Strictly less keeps the earliest of equal circles; the infinite start value lets
                // the first usable one in.
                if (error < bestError) {
                    bestError = error;
                    found = true;
                    result.x = last.x;
                    result.y = last.y;
                    result.radius = radius;
                    // Once no sample reaches inside by more than the tolerance, the remaining
                    // combinations are not tried.
                    if (error <= vdZeroTolerance)
                        return result;
                }
            }
        }
    }
    if (!found) {
        result.x = last.x;
        result.y = last.y;
        result.radius = std::sqrt(std::fabs(last.squaredRadius));
    }
    return result;
}

// ---------------------------------------------------------------- fallback nodes

namespace {

// A copy of `node` splitting `edge`, counted as made by a fallback.
int32_t splitAtCopy(int32_t edge, int32_t node, bool record)
{
    // Taken by value, so nothing here refers into the node table while vdNewNode adds to it.
    const vdNode source = vdEngine.nodes[node];
    const int32_t copy = vdNewNode(source.x, source.y, source.radius);
    vdSplitEdge(edge, copy, record);
    vdEngine.nodes[copy].fallback = 1;
    return copy;
}

// This equals a distance only while (a, b) has unit length. It measures to the endless line, not
// to the segment's ends: with a = 0, b = 1, c = -2, a node at (7, 5) gives 3.
double distanceFromLine(int32_t node, const vdSegmentSite& segment)
{
    const vdNode& record = vdEngine.nodes[node];
    return std::fabs(segment.a * record.x + segment.b * record.y + segment.c);
}

}  // namespace

// Splits the point's incident edge at a copy of whichever end node scores lower against the
// segment, and returns the new node, or -1 when the point has no incident edge.
int32_t vdRecoverNodeNearPoint(int32_t point, int32_t segment)
{
    vdEngineState& e = vdEngine;
    const int32_t edge = e.points[point].incidentEdge;
    if (edge < 0)
        return -1;
    const vdSegmentSite& s = e.segments[segment];
    const vdPointSite& start = e.points[s.start];
    auto score = [&](int32_t node) {
        const vdNode& n = e.nodes[node];
        if (n.sitePoint == point)
            return 0.0;
        // t is the position along the segment from its start, in direction (b, -a). With a = 0, b
        // = 1, c = 0, start (0, 0) and length 10, a node at (4, 3) of radius 5 has t = 4 and
        // scores 3 - 5 = -2.
        const double t = s.b * (n.x - start.x) - s.a * (n.y - start.y);
        if (t >= -vdRootTolerance && t <= s.length + vdRootTolerance)
            return std::fabs(s.a * n.x + s.b * n.y + s.c) - n.radius;
        // Past either end the distance to the line says little about the segment, so farValue
        // takes its place; of two such nodes the one with the larger radius scores lower.
        return e.farValue - n.radius;
    };
    const int32_t startNode = e.edges[edge].startNode;
    const int32_t endNode = e.edges[edge].endNode;
    // On equal scores the start node is taken.
    const int32_t chosen = score(endNode) < score(startNode) ? endNode : startNode;
    return splitAtCopy(edge, chosen, false);
}

// Walks from node to node round the site and splits at a copy of the node farthest from the
// segment's line. Returns -1 when the site has no incident edge or is neither point nor segment.
int32_t vdRecoverNodeAroundSite(int32_t site, int32_t kind, int32_t segment)
{
    vdEngineState& e = vdEngine;
    int32_t startEdge = -1;
    if (kind == vdSitePoint)
        startEdge = e.points[site].incidentEdge;
    else if (kind == vdSiteSegment)
        startEdge = e.segments[site].incidentEdge;
    if (startEdge < 0)
        return -1;
    const vdSegmentSite s = e.segments[segment];
    int32_t bestEdge = -1;
    int32_t bestNode = -1;
    // Below any distance, so even a node lying on the line, at distance 0, replaces it.
    double bestDistance = -1.0;
    const vdEdge& first = e.edges[startEdge];
    // Which end the walk starts from depends on the side the site is on, and this sets the
    // direction in which it goes round.
    int32_t node = first.rightSite == site && first.rightKind == kind ? first.endNode : first.startNode;
    int32_t edge = startEdge;
    // The step limit ends the walk even if the links never lead back to startEdge.
    for (int32_t steps = 0; steps <= e.edges.count; ++steps) {
        const double distance = distanceFromLine(node, s);
        if (distance > bestDistance) {
            bestDistance = distance;
            bestEdge = edge;
            bestNode = node;
        }
        const int32_t next = vdNextEdgeCcw(e.edges[edge], node);
        if (next < 0)
            break;
        // Edge and node advance together, so that bestNode is an end of bestEdge when the split is
        // made.
        node = vdFarNode(e.edges[next], node);
        edge = next;
        if (edge == startEdge)
            break;
    }
    if (bestNode < 0)
        return -1;
    return splitAtCopy(bestEdge, bestNode, true);
}

// Splits a cycle edge at a copy of the end node farthest from the segment's line; returns -1 when
// the cycle is empty.
int32_t vdRecoverNodeFromConflicts(int32_t segment)
{
    vdEngineState& e = vdEngine;
    const vdSegmentSite s = e.segments[segment];
    int32_t bestEdge = -1;
    int32_t bestNode = -1;
    double bestDistance = -1.0;
    // Only the cycle itself: a node on the path leading to it would leave the
    // cycle whole, and the search would find it again for ever.
    for (int32_t i = e.cycleStart; i < e.cycleList.count; ++i) {
        const int32_t edge = e.cycleList[i];
        for (const int32_t node : {e.edges[edge].endNode, e.edges[edge].startNode}) {
            const double distance = distanceFromLine(node, s);
            // A node shared by two cycle edges is met twice; the strict comparison keeps the edge
            // that brought it first.
            if (distance > bestDistance) {
                bestDistance = distance;
                bestEdge = edge;
                bestNode = node;
            }
        }
    }
    if (bestNode < 0)
        return -1;
    return splitAtCopy(bestEdge, bestNode, true);
}
