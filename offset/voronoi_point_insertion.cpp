// Insertion of point sites into the diagram of points, and the Voronoi
// vertex of three points. While only points are in the diagram node radii
// hold squared clearances.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#include "offset/voronoi_engine.h"
#include "offset/voronoi_region_walk.h"
#include "offset/voronoi_tolerances.h"

namespace {

struct Solution2 {
    bool singular;
    double first, second;
};

// m11 u + m12 v = r1, m21 u + m22 v = r2 by elimination with partial
// pivoting; entries within vdPivotTolerance of zero count as zero.
Solution2 solve2x2(double m11, double m12, double m21, double m22, double r1, double r2)
{
    const bool firstColumn = std::fabs(m11) > vdPivotTolerance || std::fabs(m21) > vdPivotTolerance;
    const bool secondColumn = std::fabs(m12) > vdPivotTolerance || std::fabs(m22) > vdPivotTolerance;
    if (!firstColumn && !secondColumn)
        return {true, 0.0, 0.0};
    bool swapped = false;
    if (!firstColumn) {
        std::swap(m11, m12);
        std::swap(m21, m22);
        swapped = true;
    }
    // Pivot row: the larger entry of the pivot column (the second on a tie).
    if (std::fabs(m11) > std::fabs(m21)) {
        // keep row order
    } else {
        std::swap(m11, m21);
        std::swap(m12, m22);
        std::swap(r1, r2);
    }
    const double factor = m21 / m11;
    const double reduced = m22 - factor * m12;
    if (std::fabs(reduced) <= vdPivotTolerance)
        return {true, 0.0, 0.0};
    const double v = (r2 - factor * r1) / reduced;
    const double u = (r1 - m12 * v) / m11;
    return swapped ? Solution2{false, v, u} : Solution2{false, u, v};
}

double squaredDistance(double x0, double y0, double x1, double y1)
{
    return (x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0);
}

void recordNode(int32_t node, int32_t status)
{
    vdEngine.nodes[node].status = status;
    vdEngine.recordedNodes.append(node, vdWorkListGrowth);
}

void markVisited(int32_t point)
{
    if (point < 0 || vdEngine.points[point].visited)
        return;
    vdEngine.points[point].visited = 1;
    vdEngine.visitedPoints.append(point, vdWorkListGrowth);
}

// The site in the angle between `edge` and the next edge anticlockwise
// around `node`.
int32_t siteAfter(const vdEdge& edge, int32_t node)
{
    return node == edge.startNode ? edge.leftSite : edge.rightSite;
}

// The slot at `node` of `edge` that bounds the region of the new point
// arriving (the new edge that ends at the node) or departing (starts there).
int32_t& departingSlot(vdEdge& edge, int32_t node)
{
    return node == edge.startNode ? edge.startCcw : edge.endCcw;
}

int32_t& arrivingSlot(vdEdge& edge, int32_t node)
{
    return node == edge.startNode ? edge.startCw : edge.endCw;
}

// A stretch of the new region's boundary, in anticlockwise order around the
// new point: its first and last new node.
struct BoundaryChain {
    int32_t first;
    int32_t last;
};

class PointInserter {
public:
    explicit PointInserter(int32_t point) : m_point(point) {}

    // Replaces the conflict tree grown from `conflict` by the new point's
    // region. Returns false when a repair requested a restart.
    bool run(int32_t conflict);

private:
    BoundaryChain grow(int32_t edge, int32_t from);
    int32_t cutEdge(int32_t edge, int32_t keptNode);
    void connect(int32_t from, int32_t to, int32_t site);
    bool restarting() const { return vdEngine.restartRequested; }

    int32_t m_point;
    int32_t m_lastNewEdge = -1;
    bool m_abandoned = false;
};

// Places a new node on `edge` where the new point's region meets it: the
// edge keeps its end at `keptNode` and now ends at the new node instead.
int32_t PointInserter::cutEdge(int32_t edge, int32_t keptNode)
{
    vdEngineState& e = vdEngine;
    const vdEdge record = e.edges[edge];
    vdCircle vertex = vdPointTripleVertex(m_point, record.leftSite, record.rightSite);
    if (!vertex.ok) {
        if (vdCheckSiteIntersections(m_point, vdSitePoint) ||
            vdCheckSiteIntersections(record.leftSite, vdSitePoint) ||
            vdCheckSiteIntersections(record.rightSite, vdSitePoint)) {
            m_abandoned = true;
            return -1;
        }
    }
    const int32_t node = vdNewNode(vertex.x, vertex.y, vertex.squaredRadius);
    recordNode(node, vdNodeVisited);
    e.nodes[node].incidentEdge = edge;
    vdEdge& cut = e.edges[edge];
    if (cut.startNode == keptNode) {
        cut.endNode = node;
        cut.endCcw = -1;
        cut.endCw = -1;
    } else {
        cut.startNode = node;
        cut.startCcw = -1;
        cut.startCw = -1;
    }
    return node;
}

// New edge from boundary node `from` to `to` with the new point on its left
// and `site` on its right, linked to the cut edges at both nodes and to the
// neighbouring new edges as far as they exist.
void PointInserter::connect(int32_t from, int32_t to, int32_t site)
{
    vdEngineState& e = vdEngine;
    const int32_t edge = vdNewEdge(from, to, m_point, site, vdSitePoint, vdSitePoint);
    const int32_t fromCut = e.nodes[from].incidentEdge;
    const int32_t toCut = e.nodes[to].incidentEdge;
    {
        vdEdge& record = e.edges[edge];
        record.startCw = fromCut;
        record.endCcw = toCut;
    }
    departingSlot(e.edges[fromCut], from) = edge;
    const int32_t arriving = arrivingSlot(e.edges[fromCut], from);
    if (arriving >= 0) {
        e.edges[edge].startCcw = arriving;
        e.edges[arriving].endCw = edge;
    }
    arrivingSlot(e.edges[toCut], to) = edge;
    const int32_t departing = departingSlot(e.edges[toCut], to);
    if (departing >= 0) {
        e.edges[edge].endCw = departing;
        e.edges[departing].startCcw = edge;
    }
    e.points[site].incidentEdge = edge;
    m_lastNewEdge = edge;
}

BoundaryChain PointInserter::grow(int32_t edge, int32_t from)
{
    vdEngineState& e = vdEngine;
    const int32_t far = vdFarNode(e.edges[edge], from);
    {
        // The second edge beyond a three-edge node is also the clockwise
        // neighbour of this one: fetch it now instead of after the first
        // (the records of a random insertion are rarely cached).
        const int32_t clockwise = vdNextEdgeCw(e.edges[edge], far);
        if (clockwise >= 0)
            __builtin_prefetch(&e.edges[clockwise]);
    }
    const int32_t firstBeyond = vdNextEdgeCcw(e.edges[edge], far);
    const int32_t secondBeyond = firstBeyond >= 0 ? vdNextEdgeCcw(e.edges[firstBeyond], far) : -1;
    const vdNode& node = e.nodes[far];
    if (node.status == vdNodeNormal && firstBeyond >= 0 && secondBeyond >= 0 && !node.degreeTwo) {
        const int32_t farSite = siteAfter(e.edges[firstBeyond], far);
        const int32_t firstNeighbour = vdFarNode(e.edges[firstBeyond], far);
        const int32_t secondNeighbour = vdFarNode(e.edges[secondBeyond], far);
        // Should the node fall, both halves are grown from the neighbours,
        // whose first reads are the edges beyond them: these links are at
        // hand now, so let those edges load while the checks below wait for
        // their own records.
        vdPrefetchEdgesAt(e.edges[firstBeyond], firstNeighbour);
        vdPrefetchEdgesAt(e.edges[secondBeyond], secondNeighbour);
        const bool passes = farSite >= 0 && !e.points[farSite].visited &&
                            e.nodes[firstNeighbour].status != vdNodeRemoved &&
                            e.nodes[secondNeighbour].status != vdNodeRemoved;
        if (passes) {
            const vdPointSite& p = e.points[m_point];
            if (node.radius > squaredDistance(p.x, p.y, node.x, node.y)) {
                markVisited(farSite);
                e.nodes[far].status = vdNodeRemoved;
                const BoundaryChain head = grow(firstBeyond, far);
                if (m_abandoned || restarting())
                    return head;
                const BoundaryChain tail = grow(secondBeyond, far);
                if (m_abandoned || restarting())
                    return tail;
                connect(head.last, tail.first, farSite);
                vdFreeEdge(edge);
                vdFreeNode(far);
                return BoundaryChain{head.first, tail.last};
            }
            recordNode(far, vdNodeVisited);
        }
    }
    const int32_t created = cutEdge(edge, far);
    return BoundaryChain{created, created};
}

bool PointInserter::run(int32_t conflict)
{
    vdEngineState& e = vdEngine;
    e.nodes[conflict].status = vdNodeRemoved;
    int32_t edges[3];
    int32_t sites[3];
    edges[0] = e.nodes[conflict].incidentEdge;
    for (int k = 0; k < 3; ++k) {
        sites[k] = siteAfter(e.edges[edges[k]], conflict);
        markVisited(sites[k]);
        if (k < 2)
            edges[k + 1] = vdNextEdgeCcw(e.edges[edges[k]], conflict);
    }
    BoundaryChain chains[3];
    bool complete = true;
    for (int k = 0; k < 3 && complete; ++k) {
        chains[k] = grow(edges[k], conflict);
        complete = !m_abandoned && !restarting();
    }
    if (complete) {
        for (int k = 0; k < 3; ++k)
            connect(chains[k].last, chains[(k + 1) % 3].first, sites[k]);
        vdFreeNode(conflict);
        e.points[m_point].incidentEdge = m_lastNewEdge;
        e.lastInsertedPoint = m_point;
    }
    for (int32_t k = 0; k < e.visitedPoints.count; ++k)
        e.points[e.visitedPoints[k]].visited = 0;
    e.visitedPoints.count = 0;
    for (int32_t k = 0; k < e.recordedNodes.count; ++k)
        e.nodes[e.recordedNodes[k]].status = vdNodeNormal;
    e.recordedNodes.count = 0;
    return complete;
}

}  // namespace

// ---------------------------------------------------------------- circles

vdCircle vdCircumcentre(double x0, double y0, double x1, double y1, double x2, double y2)
{
    // The sides are judged by their squared lengths; a root is taken only
    // where the squares cannot tell the roots' order (or a root's place
    // against the tolerance) apart, as the roots are rounded and may tie.
    const double squared01 = squaredDistance(x0, y0, x1, y1);
    const double squared12 = squaredDistance(x1, y1, x2, y2);
    const double squared20 = squaredDistance(x2, y2, x0, y0);
    auto nearlyCoincident = [](double ax, double ay, double bx, double by, double cx, double cy) {
        const double x = (ax + bx) / 4.0 + cx / 2.0;
        const double y = (ay + by) / 4.0 + cy / 2.0;
        return vdCircle{false, x, y, squaredDistance(ax, ay, x, y)};
    };
    if (vdRootWithinZero(squared01))
        return nearlyCoincident(x0, y0, x1, y1, x2, y2);
    if (vdRootWithinZero(squared12))
        return nearlyCoincident(x1, y1, x2, y2, x0, y0);
    if (vdRootWithinZero(squared20))
        return nearlyCoincident(x2, y2, x0, y0, x1, y1);

    // Relative to the corner V opposite the longest side, with a = A - V and
    // b = B - V the two shorter sides, the centre X satisfies
    // a . (X - V) = |a|^2 / 2 and b . (X - V) = |b|^2 / 2: the perpendicular
    // bisectors of those sides. Short sides keep the squared lengths, and so
    // the rounding, small. The corners follow V in their order, so V's index
    // names all three.
    const double xs[3] = {x0, x1, x2};
    const double ys[3] = {y0, y1, y2};
    int corner;
    if (vdRootNotBelow(squared01, squared12) && vdRootNotBelow(squared01, squared20))
        corner = 2;
    else if (vdRootNotBelow(squared12, squared20))
        corner = 0;
    else
        corner = 1;
    const double vx = xs[corner], vy = ys[corner];
    const double ax = xs[(corner + 1) % 3], ay = ys[(corner + 1) % 3];
    const double bx = xs[(corner + 2) % 3], by = ys[(corner + 2) % 3];
    const double dax = ax - vx, day = ay - vy;
    const double dbx = bx - vx, dby = by - vy;
    const Solution2 solution =
        solve2x2(dax, day, dbx, dby, (dax * dax + day * day) / 2.0, (dbx * dbx + dby * dby) / 2.0);
    if (!solution.singular) {
        const double cx = vx + solution.first;
        const double cy = vy + solution.second;
        return vdCircle{true, cx, cy, squaredDistance(x0, y0, cx, cy)};
    }
    // Along the bisector of P0P1 from its midpoint.
    const double side01 = std::sqrt(squared01);
    const double mx = (x0 + x1) / 2.0, my = (y0 + y1) / 2.0;
    const double nx = -(y1 - y0) / side01, ny = (x1 - x0) / side01;
    const double dx = mx - x2, dy = my - y2;
    const double s = 2.0 * (dx * nx + dy * ny);
    if (std::fabs(s) <= vdZeroTolerance) {
        const double cx = (x0 + x1 + x2) / 3.0;
        const double cy = (y0 + y1 + y2) / 3.0;
        return vdCircle{false, cx, cy, squaredDistance(x0, y0, cx, cy)};
    }
    const double quarter = side01 * side01 / 4.0;
    const double t = (quarter - (dx * dx + dy * dy)) / s;
    return vdCircle{true, mx + t * nx, my + t * ny, t * t + quarter};
}

vdCircle vdPointTripleVertex(int32_t i, int32_t j, int32_t k)
{
    // Sorted indices make every permutation bit-identical.
    if (i > j)
        std::swap(i, j);
    if (j > k)
        std::swap(j, k);
    if (i > j)
        std::swap(i, j);
    const vdEngineState& e = vdEngine;
    const vdPointSite& p = e.points[i];
    const vdPointSite& q = e.points[j];
    const vdPointSite& r = e.points[k];
    if (i == j && j == k)
        return vdCircle{true, p.x, p.y, 0.0};
    if (i == j || j == k) {
        const vdPointSite& a = e.points[i];
        const vdPointSite& b = e.points[k];
        const double x = (a.x + b.x) / 2.0;
        const double y = (a.y + b.y) / 2.0;
        return vdCircle{true, x, y, squaredDistance(a.x, a.y, x, y)};
    }
    if (p.sourceArc >= 0 && p.sourceArc == q.sourceArc && q.sourceArc == r.sourceArc) {
        // Corners of one arc's chain lie on a circle about the arc's centre.
        const vdArcSite& arc = e.arcs[p.sourceArc];
        return vdCircle{true, arc.cx, arc.cy, squaredDistance(p.x, p.y, arc.cx, arc.cy)};
    }
    return vdCircumcentre(p.x, p.y, q.x, q.y, r.x, r.y);
}

// ---------------------------------------------------------------- insertion

// A point nearer to (x, y) than all its neighbours across the diagram has
// (x, y) in its region, so it is the nearest of all: walk to the nearest
// neighbour for as long as that one is nearer. Consecutive points of a
// diagram of points only lie close together along the insertion order's
// curve, so the walk from the point inserted last is short.
vdNearestResult vdWalkToNearestPoint(int32_t start, double x, double y)
{
    const vdEngineState& e = vdEngine;
    int32_t current = start;
    double best = squaredDistance(x, y, e.points[start].x, e.points[start].y);
    for (;;) {
        int32_t next = -1;
        double nextDistance = best;
        vdWalkRegion(e.points[current].incidentEdge, current, vdSitePoint, [&](int32_t edge, int32_t) {
            const vdEdge& record = e.edges[edge];
            const bool onLeft = record.leftSite == current && record.leftKind == vdSitePoint;
            const int32_t other = onLeft ? record.rightSite : record.leftSite;
            const int32_t kind = onLeft ? record.rightKind : record.leftKind;
            if (kind != vdSitePoint || other < 0)
                return;
            const vdPointSite& q = e.points[other];
            const double squared = squaredDistance(x, y, q.x, q.y);
            if (squared < nextDistance) {
                nextDistance = squared;
                next = other;
            }
        });
        if (next < 0)
            return vdNearestResult{current, best};
        current = next;
        best = nextDistance;
    }
}

int32_t vdFindConflictNode(int32_t nearest, double x, double y)
{
    const vdEngineState& e = vdEngine;
    int32_t best = -1;
    double bestRatio = -1.0;
    vdWalkRegion(e.points[nearest].incidentEdge, nearest, vdSitePoint, [&](int32_t, int32_t node) {
        const vdNode& record = e.nodes[node];
        const double squared = squaredDistance(x, y, record.x, record.y);
        if (!(squared < record.radius))
            return;
        const double ratio = squared > 0.0 ? record.radius / squared : DBL_MAX;
        if (ratio > bestRatio) {
            bestRatio = ratio;
            best = node;
        }
    });
    if (best >= 0)
        return best;
    if (vdCheckSiteIntersections(nearest, vdSitePoint))
        return -1;
    double bestMargin = -DBL_MAX;
    vdWalkRegion(e.points[nearest].incidentEdge, nearest, vdSitePoint, [&](int32_t, int32_t node) {
        const vdNode& record = e.nodes[node];
        const double margin = std::sqrt(record.radius) - std::sqrt(squaredDistance(x, y, record.x, record.y));
        if (margin > bestMargin) {
            bestMargin = margin;
            best = node;
        }
    });
    return best;
}

void vdInsertPoint(int32_t point)
{
    vdEngineState& e = vdEngine;
    vdNearestResult nearest{-1, DBL_MAX};
    bool entered = false;
    if (vdPointsLocatedByWalk()) {
        const int32_t last = e.lastInsertedPoint;
        const int32_t start = last >= 0 && last < e.points.count && e.points[last].incidentEdge >= 0 ? last : 2;
        nearest = vdWalkToNearestPoint(start, e.points[point].x, e.points[point].y);
    } else if (e.grid.active) {
        nearest = vdGridInsertPoint(point);
        entered = e.grid.active && e.grid.lastInsertEntered;
        if (e.grid.active && nearest.squaredDistance > vdSquaredZeroTolerance)
            nearest = vdGridNearest(point, nearest);
    } else {
        nearest = vdNearTreeNearest(point, true);
    }
    if (nearest.point < 0)
        return;
    if (std::fabs(nearest.squaredDistance) <= vdSquaredZeroTolerance) {
        if (entered)
            vdGridRemovePoint(point);
        const vdPointSite& p = e.points[point];
        const vdPointSite& q = e.points[nearest.point];
        if (p.x != q.x || p.y != q.y) {
            vdMergePoints(point, nearest.point);
            return;
        }
        e.points[point].duplicate = 1;
        const bool linearSites = e.segments.count > 0 || e.arcs.count > 0 ||
                                 (e.arcsReplaced && e.rememberedArcCount > 0);
        if (linearSites)
            vdRedirectPoint(point, nearest.point);
        if (!e.restartRequested)
            ++e.duplicateCount;
        return;
    }
    const vdPointSite& p = e.points[point];
    const int32_t conflict = vdFindConflictNode(nearest.point, p.x, p.y);
    if (e.restartRequested || conflict < 0)
        return;
    PointInserter(point).run(conflict);
}
