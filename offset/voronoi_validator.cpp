/*
 * Checks the engine's diagram against the properties a Voronoi diagram must have and collects
 * failures as text. The checks go from topology to geometry: live nodes, links and degrees, face
 * walks, distances, optionally empty circles, then a sweep for crossing edges. The face walks and
 * the sweep follow indices without testing them, so they run only while no problem has been found.
 * All checks share the liveness table and the report, and they only read the engine state.
 */
#include "offset/voronoi_validator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "offset/voronoi_engine.h"
#include "offset/voronoi_region_walk.h"

namespace {

// Far nodes of the initial diagram sit this far out; rays to them are drawn
// only this long, well beyond the bounding points.
constexpr double farCoordinate = 1e100;
constexpr double rayLength = 16.0;
// Each parabolic edge becomes 16 chords, spaced evenly in the coordinate along the segment and not
// by arc length.
constexpr int parabolaSamples = 16;

// One validation pass. It holds references to the options and to the calling thread's vdEngine, so
// both must outlive it. Counts and problems add up in m_report, so an object serves a single
// run().
class Validator {
public:
    explicit Validator(const vdValidationOptions& options) : m_options(options), m_e(vdEngine) {}

    vdValidationReport run()
    {
        // Has to come first: liveNode() indexes the table filled here.
        markLiveNodes();
        checkLinksAndDegrees();
        // The face walk uses each link as an array index untested; a link of -1 would read outside
        // the edges.
        if (m_report.ok)
            checkFaces();
        checkDistances();
        if (m_options.checkEmptyCircles)
            checkEmptyCircles();
        // edgePieces also reads end nodes and sites unchecked, so the sweep needs links that held.
        // A failed distance or empty circle skips it as well.
        if (m_report.ok)
            checkCrossings();
        return m_report;
    }

private:
    // ok is cleared even when the list is full, so maxProblems limits the text and not the
    // verdict: with a limit of 0 the report still fails.
    void problem(const std::string& text)
    {
        m_report.ok = false;
        if (static_cast<int>(m_report.problems.size()) < m_options.maxProblems)
            m_report.problems.push_back(text);
    }

    // The range is tested before the record is read, so an unset link, which vdNewEdge leaves at
    // -1, simply counts as dead.
    bool liveEdge(int32_t edge) const
    {
        return edge >= 0 && edge < m_e.edges.count && !m_e.edges[edge].deleted;
    }

    bool liveNode(int32_t node) const
    {
        return node >= 0 && node < m_e.nodes.count && m_liveNode[node];
    }

    // One coordinate beyond the bound is enough. A NaN coordinate compares false and so counts as
    // near, which leaves it to be caught by the distance check.
    bool isFarNode(int32_t node) const
    {
        const vdNode& n = m_e.nodes[node];
        return std::fabs(n.x) > farCoordinate || std::fabs(n.y) > farCoordinate;
    }

    // Radii are stored squared while radiiSquared is set: 0.25 then means a clearance of 0.5. The
    // lower bound of 0 keeps a square that rounding made slightly negative from turning into NaN.
    double clearance(const vdNode& node) const
    {
        return m_e.radiiSquared ? std::sqrt(std::fmax(node.radius, 0.0)) : node.radius;
    }

    // Nodes start as live and those on the free list, where vdFreeNode puts them, are struck out.
    // Entries beyond the present node count are passed over, since they have no slot in the table.
    void markLiveNodes()
    {
        m_liveNode.assign(m_e.nodes.count, 1);
        for (int32_t k = 0; k < m_e.freeNodes.count; ++k) {
            const int32_t node = m_e.freeNodes[k];
            if (node >= 0 && node < m_e.nodes.count)
                m_liveNode[node] = 0;
        }
    }

    // Counts each node's degree from the edges' ends instead of trusting the node records, then
    // compares the two. It also fills the report's node and edge counts, which checkFaces needs
    // for Euler's formula.
    void checkLinksAndDegrees()
    {
        std::vector<int32_t> degree(m_e.nodes.count, 0);
        for (int32_t edge = 0; edge < m_e.edges.count; ++edge) {
            if (!liveEdge(edge))
                continue;
            ++m_report.edges;
            const vdEdge& record = m_e.edges[edge];
            // Skipping the edge here keeps an index outside the array away from the degree table
            // below.
            if (!liveNode(record.startNode) || !liveNode(record.endNode) || record.startNode == record.endNode) {
                problem("links: edge " + std::to_string(edge) + " has a dead or repeated node");
                continue;
            }
            ++degree[record.startNode];
            ++degree[record.endNode];
            for (const int32_t node : {record.startNode, record.endNode}) {
                const int32_t ccw = vdNextEdgeCcw(record, node);
                const int32_t cw = vdNextEdgeCw(record, node);
                if (!liveEdge(ccw) || !liveEdge(cw)) {
                    problem("links: edge " + std::to_string(edge) + " links a dead edge at node " +
                            std::to_string(node));
                    continue;
                }
                const vdEdge& next = m_e.edges[ccw];
                // The inverse test below asks for the neighbour's link at this node, which has a
                // meaning only if the neighbour ends there.
                if (next.startNode != node && next.endNode != node) {
                    problem("links: edge " + std::to_string(edge) + " anticlockwise neighbour misses node " +
                            std::to_string(node));
                    continue;
                }
                // One step anticlockwise about the node and one step back must lead to the same
                // edge; otherwise the edges around the node do not form a single ring.
                if (vdNextEdgeCw(next, node) != edge)
                    problem("links: clockwise link does not invert anticlockwise at edge " + std::to_string(edge));
            }
        }
        for (int32_t node = 0; node < m_e.nodes.count; ++node) {
            if (!m_liveNode[node])
                continue;
            ++m_report.nodes;
            const vdNode& record = m_e.nodes[node];
            // A node set into an edge by vdSplitEdge joins two halves and has degree two. Any
            // other node must have three edges, so a spot where four sites meet has to be stored
            // as several nodes.
            const int32_t expected = record.degreeTwo ? 2 : 3;
            if (degree[node] != expected)
                problem("degree: node " + std::to_string(node) + " has " + std::to_string(degree[node]) +
                        " edges, expected " + std::to_string(expected));
            else if (!liveEdge(record.incidentEdge) ||
                     (m_e.edges[record.incidentEdge].startNode != node && m_e.edges[record.incidentEdge].endNode != node))
                problem("links: node " + std::to_string(node) + " has a wrong incident edge");
        }
    }

    // The site whose region a face is. Once an arc's chain has been merged,
    // its pieces (which keep their arc mark) share one region: the arc's.
    std::pair<int32_t, int32_t> faceOwner(int32_t kind, int32_t site) const
    {
        if (kind == vdSitePoint && m_e.points[site].sourceArc >= 0)
            return {vdSiteArc, m_e.points[site].sourceArc};
        if (kind == vdSiteSegment && m_e.segments[site].sourceArc >= 0)
            return {vdSiteArc, m_e.segments[site].sourceArc};
        // The outside gets the single key {vdSiteNone, -1} whatever site index the edge holds, so
        // its edges are counted as one region.
        return {kind, kind == vdSiteNone ? -1 : site};
    }

    // Walks every side of every live edge, following the region it bounds until the walk closes,
    // and counts the regions by owner. Relies on checkLinksAndDegrees having passed, both for
    // valid links and for the counts in the Euler test.
    void checkFaces()
    {
        // Side 0: the right side (walked from start to end); side 1: the left.
        std::vector<uint8_t> walked(static_cast<size_t>(m_e.edges.count) * 2, 0);
        std::map<std::pair<int32_t, int32_t>, int32_t> facesOfSite;
        for (int32_t edge = 0; edge < m_e.edges.count; ++edge) {
            if (!liveEdge(edge))
                continue;
            for (int side = 0; side < 2; ++side) {
                // Side s of edge k has slot 2k + s, so edge 7 uses 14 for its right side and 15
                // for its left. A slot already set belongs to a region counted before.
                if (walked[static_cast<size_t>(edge) * 2 + side])
                    continue;
                const vdEdge& first = m_e.edges[edge];
                const int32_t site = side == 0 ? first.rightSite : first.leftSite;
                const int32_t kind = side == 0 ? first.rightKind : first.leftKind;
                const std::pair<int32_t, int32_t> owner = faceOwner(kind, site);
                ++m_report.faces;
                ++facesOfSite[owner];
                int32_t current = edge;
                int currentSide = side;
                int32_t node = side == 0 ? first.endNode : first.startNode;
                bool closed = false;
                // There are only 2 * edges sides, so a walk that closes does so within that many
                // steps. The bound ends a walk caught in a ring that misses its first side; 64
                // bits keep the product from overflowing.
                for (int64_t steps = 0; steps <= 2LL * m_e.edges.count; ++steps) {
                    walked[static_cast<size_t>(current) * 2 + currentSide] = 1;
                    // The walk reaches the node with the region on its right. The next edge
                    // anticlockwise about the node bounds the same region, again on the right when
                    // leaving along it: that is rightSite if the edge starts here and leftSite if
                    // it ends here.
                    const int32_t next = vdNextEdgeCcw(m_e.edges[current], node);
                    const vdEdge& record = m_e.edges[next];
                    currentSide = record.startNode == node ? 0 : 1;
                    const int32_t nextSite = currentSide == 0 ? record.rightSite : record.leftSite;
                    const int32_t nextKind = currentSide == 0 ? record.rightKind : record.leftKind;
                    if (faceOwner(nextKind, nextSite) != owner) {
                        problem("faces: the region of site " + std::to_string(site) + " (kind " +
                                std::to_string(kind) + ") continues into edge " + std::to_string(next) +
                                " of site " + std::to_string(nextSite));
                        return;
                    }
                    node = vdFarNode(record, node);
                    current = next;
                    // The edge alone would not prove closure: where one owner lies on both sides
                    // of it, the walk can come back along the other side first.
                    if (current == edge && currentSide == side) {
                        closed = true;
                        break;
                    }
                }
                if (!closed) {
                    problem("faces: the region of site " + std::to_string(site) + " does not close");
                    return;
                }
            }
        }
        // A merged arc whose chain a repair cut at a crossing keeps one
        // region per part; every other site owns exactly one.
        for (const auto& [site, count] : facesOfSite)
            if (count != 1 && !(site.first == vdSiteArc && count > 1))
                problem("faces: site " + std::to_string(site.second) + " (kind " + std::to_string(site.first) +
                        ") has " + std::to_string(count) + " regions");
        if (facesOfSite.count({vdSiteNone, -1}) != 1)
            problem("faces: no outside region");
        // Only points marked duplicate may lack a region. The lookup goes through faceOwner, so a
        // point of an arc's chain is satisfied by the region of its arc.
        for (int32_t point = 0; point < m_e.points.count; ++point)
            if (!m_e.points[point].duplicate && facesOfSite.count(faceOwner(vdSitePoint, point)) == 0)
                problem("faces: point " + std::to_string(point) + " has no region");
        for (int32_t segment = 0; segment < m_e.segments.count; ++segment)
            if (facesOfSite.count(faceOwner(vdSiteSegment, segment)) == 0)
                problem("faces: segment " + std::to_string(segment) + " has no region");
        // Euler's formula for a connected plane graph, with the outside counted as a face: 4
        // nodes, 6 edges and 4 faces give 2. A diagram fallen into two separate parts would give
        // 4, though each part's links may be sound.
        if (m_report.nodes - m_report.edges + m_report.faces != 2)
            problem("Euler: nodes " + std::to_string(m_report.nodes) + " - edges " + std::to_string(m_report.edges) +
                    " + faces " + std::to_string(m_report.faces) + " != 2");
    }

    // Unsigned distance from (x, y) to the site itself, computed from the input geometry and not
    // from anything stored in the diagram.
    double siteDistance(double x, double y, int32_t site, int32_t kind) const
    {
        switch (kind) {
        case vdSitePoint: {
            const vdPointSite& p = m_e.points[site];
            return std::hypot(x - p.x, y - p.y);
        }
        case vdSiteSegment: {
            const vdSegmentSite& s = m_e.segments[site];
            const vdPointSite& p = m_e.points[s.start];
            const vdPointSite& q = m_e.points[s.end];
            const double dx = q.x - p.x, dy = q.y - p.y;
            const double squared = dx * dx + dy * dy;
            // A segment of zero length takes t = 0 and is measured as its start point, which
            // avoids dividing by zero.
            double t = squared > 0.0 ? ((x - p.x) * dx + (y - p.y) * dy) / squared : 0.0;
            // Beyond an end the nearest spot is the end itself: for the segment (0, 0) to (1, 0)
            // and the position (2, 1), t = 2 becomes 1 and the distance is about 1.414.
            t = std::clamp(t, 0.0, 1.0);
            return std::hypot(x - (p.x + t * dx), y - (p.y + t * dy));
        }
        case vdSiteArc: {
            const vdArcSite& a = m_e.arcs[site];
            // Measured to the whole circle; the arc's end points play no part.
            return std::fabs(std::hypot(x - a.cx, y - a.cy) - a.radius);
        }
        default:
            // No distance is negative, so an unknown kind gives an error of 1 + r, which fails
            // under any tolerance option below 1.
            return -1.0;
        }
    }

    // Tests both sites of each live edge at both its ends. A node is visited once per edge that
    // meets it, so one misplaced node can be reported several times.
    void checkDistances()
    {
        for (int32_t edge = 0; edge < m_e.edges.count; ++edge) {
            if (!liveEdge(edge))
                continue;
            const vdEdge& record = m_e.edges[edge];
            for (const int32_t node : {record.startNode, record.endNode}) {
                if (!liveNode(node) || isFarNode(node))
                    continue;
                const vdNode& n = m_e.nodes[node];
                const double r = clearance(n);
                // The allowance grows with the radius, since large coordinates carry larger
                // rounding errors. Fallback nodes are copies of existing nodes, not vertices
                // computed for their place, and have an allowance of their own.
                const double tolerance =
                    (n.fallback ? m_options.fallbackDistanceTolerance : m_options.distanceTolerance) * (1.0 + r);
                for (int side = 0; side < 2; ++side) {
                    const int32_t kind = side == 0 ? record.leftKind : record.rightKind;
                    const int32_t site = side == 0 ? record.leftSite : record.rightSite;
                    if (kind == vdSiteNone)
                        continue;
                    const double error = std::fabs(siteDistance(n.x, n.y, site, kind) - r);
                    m_report.maxDistanceError = std::fmax(m_report.maxDistanceError, error);
                    // Written as a negated comparison so that a NaN error is reported too; fmax
                    // above ignores NaN, so the maximum stays a number.
                    if (!(error <= tolerance))
                        problem("equidistance: node " + std::to_string(node) + " is off its site " +
                                std::to_string(site) + " by " + std::to_string(error));
                }
            }
        }
    }

    // A k-d tree over the point sites (implicit: median splits alternating
    // between x and y) answers the disc queries of the empty-circle test at
    // any density of the input.
    void buildPointTree(std::vector<int32_t>& order, size_t begin, size_t end, int axis)
    {
        if (end - begin <= 1)
            return;
        // The median of the range is its root. pointInDisc has to derive the same middle and swap
        // axes in the same order: five points have their root at 2 and the halves [0, 2) and [3,
        // 5).
        const size_t middle = (begin + end) / 2;
        // Afterwards nothing before the middle has a larger coordinate and nothing behind it a
        // smaller one. Equal coordinates may fall on either side.
        std::nth_element(order.begin() + begin, order.begin() + middle, order.begin() + end, [&](int32_t a, int32_t b) {
            return axis == 0 ? m_e.points[a].x < m_e.points[b].x : m_e.points[a].y < m_e.points[b].y;
        });
        buildPointTree(order, begin, middle, 1 - axis);
        buildPointTree(order, middle + 1, end, 1 - axis);
    }

    // The first point of order[begin, end) strictly within `limit` of (x, y), or -1.
    int32_t pointInDisc(const std::vector<int32_t>& order, size_t begin, size_t end, int axis, double x, double y,
                        double limit) const
    {
        if (begin >= end)
            return -1;
        const size_t middle = (begin + end) / 2;
        const vdPointSite& p = m_e.points[order[middle]];
        if (std::hypot(p.x - x, p.y - y) < limit)
            return order[middle];
        // Signed distance of the query from the splitting line. A half is searched only if the
        // disc reaches it: with x = 0.7, p.x = 0.5 and limit = 0.1 the offset is 0.2, so the lower
        // half is skipped and only the upper one searched.
        const double offset = axis == 0 ? x - p.x : y - p.y;
        if (offset - limit < 0.0) {
            const int32_t found = pointInDisc(order, begin, middle, 1 - axis, x, y, limit);
            if (found >= 0)
                return found;
        }
        if (offset + limit >= 0.0)
            return pointInDisc(order, middle + 1, end, 1 - axis, x, y, limit);
        return -1;
    }

    // Looks for a point site inside the circle about each live near node and stops at the first
    // one found. Segments and arcs are not tested here.
    void checkEmptyCircles()
    {
        std::vector<int32_t> order;
        for (int32_t i = 0; i < m_e.points.count; ++i) {
            const vdPointSite& p = m_e.points[i];
            // The comparisons are false for NaN, so such points stay out of the tree, where they
            // would upset the ordering nth_element needs.
            if (!p.duplicate && std::fabs(p.x) <= farCoordinate && std::fabs(p.y) <= farCoordinate)
                order.push_back(i);
        }
        buildPointTree(order, 0, order.size(), 0);
        for (int32_t node = 0; node < m_e.nodes.count; ++node) {
            if (!m_liveNode[node] || isFarNode(node))
                continue;
            const vdNode& n = m_e.nodes[node];
            const double r = clearance(n);
            // The node's own sites lie on its circle, so the circle is shrunk to leave them
            // outside. With a tolerance of 1e-6 and r = 0.5 the limit is 0.4999985.
            const double limit = r - m_options.distanceTolerance * (1.0 + r);
            // A node standing on a point site has a radius near zero; nothing can lie strictly
            // inside such a circle.
            if (limit <= 0.0)
                continue;
            const int32_t inside = pointInDisc(order, 0, order.size(), 0, n.x, n.y, limit);
            if (inside >= 0) {
                problem("empty circles: point " + std::to_string(inside) + " lies inside node " + std::to_string(node));
                return;
            }
        }
    }

    // A straight stretch of an edge's course. The edge index lets the sweep pass over pairs from
    // the same edge. checkCrossings may swap the ends, after which (x0, y0) is the left end and
    // not necessarily the one nearer startNode.
    struct Piece {
        double x0, y0, x1, y1;
        int32_t edge;
        int32_t startNode, endNode;
    };

    // Gives a near node its own position and replaces a far one by a spot at rayLength from the
    // other node, in the far node's direction: one straight above (0.5, 0.5) is drawn at (0.5,
    // 16.5). The other node must then be near.
    void nodePosition(int32_t node, int32_t otherNode, double& x, double& y) const
    {
        const vdNode& n = m_e.nodes[node];
        if (!isFarNode(node)) {
            x = n.x;
            y = n.y;
            return;
        }
        const vdNode& o = m_e.nodes[otherNode];
        const double dx = n.x - o.x, dy = n.y - o.y;
        const double length = std::hypot(dx, dy);
        x = o.x + dx / length * rayLength;
        y = o.y + dy / length * rayLength;
    }

    // The edge's course as short straight pieces: parabolic arcs between a
    // point and a segment are sampled, everything else is straight.
    void edgePieces(int32_t edge, std::vector<Piece>& pieces) const
    {
        const vdEdge& record = m_e.edges[edge];
        // With both ends far there is no near node to draw a ray from, so the edge adds no pieces
        // and the sweep does not see it.
        if (isFarNode(record.startNode) && isFarNode(record.endNode))
            return;
        double ax, ay, bx, by;
        nodePosition(record.startNode, record.endNode, ax, ay);
        nodePosition(record.endNode, record.startNode, bx, by);
        int32_t point = -1, segment = -1;
        if (record.leftKind == vdSitePoint && record.rightKind == vdSiteSegment) {
            point = record.leftSite;
            segment = record.rightSite;
        } else if (record.leftKind == vdSiteSegment && record.rightKind == vdSitePoint) {
            point = record.rightSite;
            segment = record.leftSite;
        }
        // Between a segment and one of its own end points the bisector is the straight
        // perpendicular through that end, so only a foreign point gives a parabola.
        bool parabola = segment >= 0 && m_e.segments[segment].start != point && m_e.segments[segment].end != point;
        double fx = 0, fy = 0, dx = 0, dy = 0, nx = 0, ny = 0, h = 0;
        if (parabola) {
            const vdSegmentSite& s = m_e.segments[segment];
            const vdPointSite& p = m_e.points[point];
            // Used as a distance below, which requires (a, b) to be a unit normal of the segment's
            // line.
            const double signedDistance = s.a * p.x + s.b * p.y + s.c;
            h = std::fabs(signedDistance);
            // The normal is turned towards the point, so heights above the line are positive on
            // the side where the parabola lies. (fx, fy) is then the point's foot on the line.
            nx = signedDistance >= 0 ? s.a : -s.a;
            ny = signedDistance >= 0 ? s.b : -s.b;
            fx = p.x - h * nx;
            fy = p.y - h * ny;
            dx = s.b;
            dy = -s.a;
            // The height formula divides by 2h, so a point practically on the line is treated as
            // having a straight edge.
            parabola = h > 1e-12;
        }
        if (!parabola) {
            pieces.push_back(Piece{ax, ay, bx, by, edge, record.startNode, record.endNode});
            return;
        }
        // Positions of the two end nodes along the segment's line, counted from the foot.
        const double ta = (ax - fx) * dx + (ay - fy) * dy;
        const double tb = (bx - fx) * dx + (by - fy) * dy;
        double px = ax, py = ay;
        for (int k = 1; k <= parabolaSamples; ++k) {
            double qx = bx, qy = by;
            // The last piece ends on the node position itself and not on a computed sample, so
            // edges meeting at a node share exactly the same end.
            if (k < parabolaSamples) {
                const double t = ta + (tb - ta) * k / parabolaSamples;
                // Equal distance to line and point means y * y = t * t + (h - y) * (h - y), solved
                // here for y. With h = 0.2 the curve stands at 0.1 over the foot and at 0.2 where
                // t = 0.2.
                const double height = (t * t + h * h) / (2.0 * h);
                qx = fx + t * dx + height * nx;
                qy = fy + t * dy + height * ny;
            }
            pieces.push_back(Piece{px, py, qx, qy, edge, record.startNode, record.endNode});
            px = qx;
            py = qy;
        }
    }

    // Whether the pieces cross at interior points of both: each one's ends
    // lie on opposite sides of the other's line, by more than the nodes' own
    // precision. The nodes split from one degenerate vertex (four sites on
    // one circle) stand a rounding error apart in any order, more along the
    // direction where their bisectors meet at a shallow angle; their edges
    // then overlap that much without folding the diagram.
    bool properlyCross(const Piece& p, const Piece& q) const
    {
        const double scale = std::fmax(std::fmax(std::fmax(std::fabs(p.x0), std::fabs(p.x1)),
                                                 std::fmax(std::fabs(p.y0), std::fabs(p.y1))),
                                       std::fmax(std::fmax(std::fabs(q.x0), std::fabs(q.x1)),
                                                 std::fmax(std::fabs(q.y0), std::fabs(q.y1))));
        // Grows with the largest coordinate of the two pieces, as their rounding errors do.
        const double tolerance = m_options.crossingTolerance * (1.0 + scale);
        auto offLine = [](const Piece& line, double x, double y) {
            const double dx = line.x1 - line.x0, dy = line.y1 - line.y0;
            const double length = std::hypot(dx, dy);
            if (length == 0.0)
                return 0.0;
            // The cross product over the length is the signed distance from the line, positive on
            // its left.
            return (dx * (y - line.y0) - dy * (x - line.x0)) / length;
        };
        auto strictSign = [&](double value) { return value > tolerance ? 1 : (value < -tolerance ? -1 : 0); };
        const int a = strictSign(offLine(p, q.x0, q.y0));
        const int b = strictSign(offLine(p, q.x1, q.y1));
        const int c = strictSign(offLine(q, p.x0, p.y0));
        const int d = strictSign(offLine(q, p.x1, p.y1));
        // A sign of 0 makes its product 0, so pieces that touch or share an end do not count. The
        // diagonals (0, 0)-(1, 1) and (0, 1)-(1, 0) give distances of +0.707 and -0.707 both ways
        // and do cross.
        return a * b < 0 && c * d < 0;
    }

    // The pieces' height where the sweep stands; a vertical piece stands at
    // the sweep's own height, held within its extent.
    double heightAt(const Piece& p, double x, double y) const
    {
        // The clamp needs y0 <= y1, which checkCrossings ensures by ordering the ends before any
        // piece enters the sweep.
        if (p.x1 == p.x0)
            return std::clamp(y, p.y0, p.y1);
        const double t = std::clamp((x - p.x0) / (p.x1 - p.x0), 0.0, 1.0);
        return p.y0 + t * (p.y1 - p.y0);
    }

    static double slope(const Piece& p)
    {
        // An infinite slope sorts a vertical piece above the others that pass through the same
        // spot.
        return p.x1 == p.x0 ? std::numeric_limits<double>::infinity() : (p.y1 - p.y0) / (p.x1 - p.x0);
    }

    // A sweep from left to right keeps the pieces it stands on in height
    // order; two pieces can only cross after they have been neighbours in
    // that order, so each piece is tested against its neighbours when it
    // enters and its two neighbours against each other when it leaves
    // (Shamos and Hoey). Runs in n log n, whatever the pieces' lengths.
    void checkCrossings()
    {
        std::vector<Piece> pieces;
        for (int32_t edge = 0; edge < m_e.edges.count; ++edge)
            if (liveEdge(edge))
                edgePieces(edge, pieces);
        struct Event {
            double x, y;
            int32_t piece;
            bool enters;
        };
        std::vector<Event> events;
        events.reserve(pieces.size() * 2);
        for (size_t k = 0; k < pieces.size(); ++k) {
            Piece& p = pieces[k];
            // Puts the left end first, or the lower one for a vertical piece, so each piece enters
            // the sweep at (x0, y0) and leaves at (x1, y1).
            if (p.x1 < p.x0 || (p.x1 == p.x0 && p.y1 < p.y0)) {
                std::swap(p.x0, p.x1);
                std::swap(p.y0, p.y1);
            }
            // A piece without length has no slope or side and gets no events, so it never enters
            // the status set.
            if (p.x0 == p.x1 && p.y0 == p.y1)
                continue;
            events.push_back(Event{p.x0, p.y0, static_cast<int32_t>(k), true});
            events.push_back(Event{p.x1, p.y1, static_cast<int32_t>(k), false});
        }
        // At one spot, pieces leave before others enter.
        std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
            if (a.x != b.x)
                return a.x < b.x;
            if (a.y != b.y)
                return a.y < b.y;
            return a.enters < b.enters;
        });
        // The comparison below reads these by reference, so they must be moved to the event before
        // the set is searched or changed.
        double sweepX = 0.0, sweepY = 0.0;
        // Orders pieces by their height at the sweep, then by slope, which is their order just to
        // the right of a shared spot, then by index, so that two different pieces never count as
        // equal and none is dropped on insertion. The order of stored pieces holds only until two
        // of them cross, which is why the sweep ends at the first crossing found.
        auto below = [&](int32_t a, int32_t b) {
            const double ya = heightAt(pieces[a], sweepX, sweepY), yb = heightAt(pieces[b], sweepX, sweepY);
            if (ya != yb)
                return ya < yb;
            const double sa = slope(pieces[a]), sb = slope(pieces[b]);
            if (sa != sb)
                return sa < sb;
            return a < b;
        };
        using Status = std::set<int32_t, decltype(below)>;
        Status status(below);
        // Set iterators stay valid until their own element is erased. Leaving through one makes no
        // comparison, so it does not depend on heights at a node where several pieces meet.
        std::vector<Status::iterator> where(pieces.size(), status.end());
        auto crossing = [&](Status::iterator a, Status::iterator b) {
            if (a == status.end() || b == status.end())
                return false;
            const Piece& p = pieces[*a];
            const Piece& q = pieces[*b];
            // Neighbouring chords of one parabola are passed over, since they belong to the same
            // edge.
            if (p.edge == q.edge || !properlyCross(p, q))
                return false;
            problem("no crossing: edges " + std::to_string(p.edge) + " and " + std::to_string(q.edge) + " cross");
            return true;
        };
        for (const Event& event : events) {
            sweepX = event.x;
            sweepY = event.y;
            if (event.enters) {
                const auto it = status.insert(event.piece).first;
                where[event.piece] = it;
                const auto above = std::next(it);
                // The new piece may have separated two former neighbours, so it is tested against
                // the one below and the one above.
                if ((it != status.begin() && crossing(std::prev(it), it)) || crossing(it, above))
                    return;
            } else {
                const auto it = where[event.piece];
                if (it == status.end())
                    continue;
                const auto above = std::next(it);
                // Has to come before the erase, which would invalidate the iterator that leads to
                // both neighbours.
                const bool crossed = it != status.begin() && crossing(std::prev(it), above);
                status.erase(it);
                where[event.piece] = status.end();
                if (crossed)
                    return;
            }
        }
    }

    const vdValidationOptions& m_options;
    const vdEngineState& m_e;
    vdValidationReport m_report;
    // One entry per node slot, 1 while the node is in use and 0 once it is on the free list.
    std::vector<uint8_t> m_liveNode;
};

}  // namespace

// Checks the diagram of the calling thread, as vdEngine is thread_local; another thread would see
// its own engine.
vdValidationReport vdValidateDiagram(const vdValidationOptions& options)
{
    return Validator(options).run();
}
