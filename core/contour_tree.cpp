/*
 * Arranges a group's contours in a tree by containment, each closed contour hung under the
 * smallest closed contour that holds it, and then walks that tree to sort, sequence and regroup
 * them. The constructor does the whole build: it flattens outlines into polygons, sorts the nodes
 * by area, finds each node's parent with point tests and, on request, sets directions by depth.
 * The root node carries no contour, and its children are the top level. A failed or cancelled
 * build leaves no root, which the later methods answer with false, null or zero. Nodes point at
 * the group's own contours, so reversing or relinking through the tree shows in the group's
 * contours, and the group has to outlive the tree.
 */
#include "core/contour_tree.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/contour_group_list.h"
#include "platform/progress.h"

namespace {

// A cached polygon is reused for a tolerance this close to its own.
constexpr double kPolygonToleranceMatch = 0.001;

// Copies the linked child list into an array, so that callers can sort, erase and recurse without
// following links that are being rewritten.
std::vector<vdContourTreeNode*> childrenOf(const vdContourTreeNode* node)
{
    std::vector<vdContourTreeNode*> children;
    for (vdContourTreeNode* child = node->firstChild; child != nullptr; child = child->nextSibling) {
        children.push_back(child);
    }
    return children;
}

// Makes the nodes the parent's child list, in order.
void relinkChildren(vdContourTreeNode* parent, const std::vector<vdContourTreeNode*>& children)
{
    // Parent pointers are left alone, so the nodes must already be this parent's children, and all
    // of them: one left out would drop from the tree with its subtree.
    parent->firstChild = children.empty() ? nullptr : children.front();
    for (size_t i = 0; i < children.size(); ++i) {
        // The last node's link has to be cleared. Turning A, B, C into C, A, B would otherwise
        // leave B still pointing at C, and a walk of the list would never end.
        children[i]->nextSibling = i + 1 < children.size() ? children[i + 1] : nullptr;
    }
}

// The point of a node's contour that tells whether a container holds it:
// its start, unless that lies on the container's outline (a contour touching
// its container there, as a hole drawn against its plate's edge), where the
// crossing count could fall either way; then the first of its points clear
// of that outline. Both outlines are flattened, each off the true curve by
// up to its tolerance, hence twice the container's.
double probeClearance(const vdFlatPolygon& container)
{
    return 2.0 * container.GetTolerance();
}

// The probe once the start is known to lie on the container's outline.
gePoint2 probeClearOf(vdContourTreeNode& node, const vdFlatPolygon& container, const gePoint2& start,
                      double tolerance)
{
    // Takes the points in path order and returns the first one clear of the outline. When the node
    // has no polygon, or its whole outline runs along the container's, the start is returned after
    // all and the crossing count there decides.
    const double clearance = probeClearance(container);
    if (const vdFlatPolygon* own = node.GetPolygon(tolerance)) {
        for (const gePoint2& point : own->GetPoints()) {
            if (!container.IsNearOutline(point, clearance)) {
                return point;
            }
        }
    }
    return start;
}

// Whether the point lies within the clearance of the edge p0-p1.
inline bool edgeIsNear(const gePoint2& p0, const gePoint2& p1, const gePoint2& point, double clearance)
{
    // Cheap refusal before the division and the root: a point outside the edge's box grown by the
    // clearance is farther than the clearance from the edge itself.
    if (point.x < std::min(p0.x, p1.x) - clearance || point.x > std::max(p0.x, p1.x) + clearance ||
        point.y < std::min(p0.y, p1.y) - clearance || point.y > std::max(p0.y, p1.y) + clearance) {
        return false;
    }
    const gePoint2 edge = p1 - p0;
    const gePoint2 rel = point - p0;
    const double length2 = edge.x * edge.x + edge.y * edge.y;
    // Position of the nearest point along the edge, held to the edge's ends. For the edge
    // (0,0)-(10,0) and the point (12,0) it is 120 / 100 = 1.2, clamped to 1, so the distance is
    // measured to (10,0) and comes to 2. A zero-length edge takes 0, which avoids 0 / 0 and
    // measures to p0.
    const double t = length2 > 0.0 ? std::clamp((rel.x * edge.x + rel.y * edge.y) / length2, 0.0, 1.0) : 0.0;
    return std::hypot(rel.x - t * edge.x, rel.y - t * edge.y) <= clearance;
}

// Whether the edge p0-p1 crosses the ray from the point towards +x (half-open
// in y, so a vertex on the ray counts once).
inline bool edgeCrossesRay(const gePoint2& p0, const gePoint2& p1, const gePoint2& point)
{
    // The lower end counts and the upper does not. A horizontal edge satisfies neither half, so
    // the division below never has a zero divisor.
    if ((p1.y <= point.y && point.y < p0.y) || (p0.y <= point.y && point.y < p1.y)) {
        // The x where the edge meets the point's height. With p0 = (8,10), p1 = (4,0) and a point
        // at y = 5 it is 4 + 4 * 5 / 10 = 6, so the edge counts for points with x below 6.
        return p1.x + (p0.x - p1.x) * (point.y - p1.y) / (p0.y - p1.y) > point.x;
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------- flat polygon

vdFlatPolygon::vdFlatPolygon(const vdContour* contour, double tolerance)
{
    // Each early return here leaves the polygon without points, which GetPolygon reports as null.
    if (contour == nullptr) {
        return;
    }
    m_tolerance = tolerance > 0.0 ? tolerance : contour->GetTolerance();
    // Written as a negated comparison so that a NaN tolerance is turned away along with zero and
    // negative ones.
    if (!(m_tolerance > 0.0)) {
        return;
    }
    // The first start point, then every interior and end point: the start
    // of each further span repeats the previous end.
    struct Collector {
        bool haveFirst = false;
        std::vector<gePoint2> points;
    } collector;
    const bool complete = contour->ForEachPoint(
        [](const gePoint3& point, int position, const vdSpan*, int, void* user) {
            auto* state = static_cast<Collector*>(user);
            if (position == vdPositionFirst) {
                if (state->haveFirst) {
                    return true;
                }
                state->haveFirst = true;
            }
            state->points.push_back(point.XY());
            return true;
        },
        &collector, false, m_tolerance);
    // Points are taken over only from a completed walk, so a polygon never holds part of an
    // outline.
    if (!complete) {
        return;
    }
    m_points = std::move(collector.points);
    for (const gePoint2& point : m_points) {
        m_bounds.Extend(point);
    }
    measureRuns();
}

vdFlatPolygon::vdFlatPolygon(std::vector<gePoint2> points, double tolerance)
    : m_tolerance(tolerance), m_points(std::move(points))
{
    for (const gePoint2& point : m_points) {
        m_bounds.Extend(point);
    }
    measureRuns();
}

// The given box must enclose every point, because the containment tests refuse whatever lies
// outside it before looking at any edge.
vdFlatPolygon::vdFlatPolygon(std::vector<gePoint2> points, double tolerance, const geBox2& bounds)
    : m_tolerance(tolerance), m_points(std::move(points)), m_bounds(bounds)
{
    measureRuns();
}

// Splits the edges into runs of kRunEdges and notes the y range of each, so that
// ContainsPointClearOf can pass over a whole run with one comparison. It has to follow any filling
// of m_points, since the runs are indexed by point position.
void vdFlatPolygon::measureRuns()
{
    if (m_points.size() < 2) {
        return;
    }
    const size_t edges = m_points.size() - 1;
    // Rounds up so that a last, shorter run is kept: if a run held 4 edges, 10 edges would need
    // (10 + 3) / 4 = 3 runs.
    const size_t runs = (edges + kRunEdges - 1) / kRunEdges;
    m_runs.resize(runs);
    for (size_t run = 0; run < runs; ++run) {
        // Run r holds edges 1 + r * kRunEdges on, so points r * kRunEdges on.
        const size_t first = run * kRunEdges;
        // The index of the run's last point, which is also the first point of the next run: the
        // edge leading to it belongs here, so its height must count here.
        const size_t last = std::min(first + kRunEdges, edges);
        double low = m_points[first].y;
        double high = low;
        bool number = !std::isnan(low);
        for (size_t k = first + 1; k <= last; ++k) {
            const double y = m_points[k].y;
            number = number && !std::isnan(y);
            low = y < low ? y : low;
            high = y > high ? y : high;
        }
        // A NaN height fails every comparison and would silently drop out of the range. The
        // infinite range keeps such a run from ever being skipped, so its edges are tested one by
        // one.
        m_runs[run] = number ? Run{low, high}
                             : Run{-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    }
}

// Even-odd count: an odd number of crossings to the right of the point means inside. In a square
// from (0,0) to (10,10) the point (5,5) crosses only the right side. No edge is added from the
// last point back to the first, so a closed outline must repeat its start. A point on the bounds
// counts as outside.
bool vdFlatPolygon::ContainsPoint(const gePoint2& point) const
{
    if (m_points.empty() || point.IsUnset() || !m_bounds.ContainsStrict(point)) {
        return false;
    }
    if (m_points.size() < 2) {
        return false;
    }
    bool inside = false;
    for (size_t k = 1; k < m_points.size(); ++k) {
        if (edgeCrossesRay(m_points[k - 1], m_points[k], point)) {
            inside = !inside;
        }
    }
    return inside;
}

// Answers nearness and containment in one pass over the edges. When near comes back true the
// returned false says nothing about containment, so callers must look at near first.
bool vdFlatPolygon::ContainsPointClearOf(const gePoint2& point, double clearance, bool& near) const
{
    if (m_points.size() < 2 || point.IsUnset() || !m_bounds.ContainsStrict(point)) {
        // A point outside the bounds, or on them, cannot be inside but may still touch the
        // outline, so nearness is measured all the same.
        near = IsNearOutline(point, clearance);
        return false;
    }
    // Each edge's nearness as IsNearOutline takes it, then its crossing as
    // ContainsPoint counts it.
    near = false;
    bool inside = false;
    // Never below the clearance nor 0, so that an edge farther than it is
    // neither near nor across the ray.
    const double reach = std::max(clearance, 0.0);
    const size_t edges = m_points.size() - 1;
    for (size_t run = 0; run < m_runs.size(); ++run) {
        // A run whose every point lies above or below by more than the reach
        // has every edge so (rounding keeps the order of the differences).
        if (point.y < m_runs[run].low - reach || point.y > m_runs[run].high + reach) {
            continue;
        }
        // Edge k joins points k - 1 and k, so edges count from 1. With 4 edges a run, run 1 would
        // cover edges 5 to 8 and end at 9; the cap stops a shorter last run at the final edge.
        const size_t end = std::min(1 + (run + 1) * kRunEdges, edges + 1);
        for (size_t k = 1 + run * kRunEdges; k < end; ++k) {
            const gePoint2& p0 = m_points[k - 1];
            const gePoint2& p1 = m_points[k];
            // Wholly above or below the point by more than the reach: not
            // near (edgeIsNear's box already refuses it), and both ends on
            // one side of the ray. Most edges end here.
            if (point.y < std::min(p0.y, p1.y) - reach || point.y > std::max(p0.y, p1.y) + reach) {
                continue;
            }
            if (edgeIsNear(p0, p1, point, clearance)) {
                near = true;
                // One near edge settles the answer, and the crossings counted so far are dropped.
                return false;
            }
            if (edgeCrossesRay(p0, p1, point)) {
                inside = !inside;
            }
        }
    }
    return inside;
}

bool vdFlatPolygon::IsNearOutline(const gePoint2& point, double clearance) const
{
    for (size_t k = 1; k < m_points.size(); ++k) {
        if (edgeIsNear(m_points[k - 1], m_points[k], point, clearance)) {
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- node

void vdContourTreeNode::AddChild(vdContourTreeNode* child)
{
    // Appends at the tail by walking the siblings, so children keep the order in which they were
    // added. The child is not unlinked from any earlier parent, so it must not be in another list.
    child->parent = this;
    child->nextSibling = nullptr;
    if (firstChild == nullptr) {
        firstChild = child;
        return;
    }
    vdContourTreeNode* last = firstChild;
    while (last->nextSibling != nullptr) {
        last = last->nextSibling;
    }
    last->nextSibling = child;
}

int vdContourTreeNode::CountChildren() const
{
    int count = 0;
    for (const vdContourTreeNode* child = firstChild; child != nullptr; child = child->nextSibling) {
        ++count;
    }
    return count;
}

// The node owns the polygon. The pointer holds until a call with a different tolerance replaces it
// or the build releases it.
const vdFlatPolygon* vdContourTreeNode::GetPolygon(double tolerance)
{
    if (contour == nullptr) {
        return nullptr;
    }
    const double wanted = tolerance > 0.0 ? tolerance : contour->GetTolerance();
    // The difference is absolute: a polygon flattened at 0.0100 also serves a request for 0.0105,
    // as 0.0005 is below the match limit.
    if (!polygon || std::fabs(polygon->GetTolerance() - wanted) >= kPolygonToleranceMatch) {
        polygon = std::make_unique<vdFlatPolygon>(contour, wanted);
    }
    // An empty result is not kept, so the next call flattens the contour again.
    if (polygon->GetCount() == 0) {
        polygon.reset();
        return nullptr;
    }
    return polygon.get();
}

// ---------------------------------------------------------------- tree

vdContourTree::vdContourTree(vdContourGroup* group, bool orient, bool orientNested, double tolerance,
                             utProgressBar* progress)
    : m_group(group), m_tolerance(tolerance)
{
    // No partly built tree survives: an empty group and a cancelled build both end with the root
    // gone, and the other methods test for that.
    if (!buildNodes(progress)) {
        m_buildFailed = true;
        m_root.reset();
        m_nodes.reset();
        m_nodeCount = 0;
        return;
    }
    // Directions are changed only when both flags are set. The top level becomes anticlockwise,
    // its children clockwise, and so on by turns.
    if (orient && orientNested) {
        orientByDepth(m_root->firstChild, false);
    }
}

vdContourTree::~vdContourTree() = default;

bool vdContourTree::buildNodes(utProgressBar* progress)
{
    if (m_group == nullptr || m_group->IsEmpty()) {
        return false;
    }
    m_root = std::make_unique<vdContourTreeNode>();
    m_nodeCount = m_group->GetCount();
    // One array, sized once and never grown, so the plain pointers that link the nodes stay valid
    // for the life of the tree.
    m_nodes = std::make_unique<vdContourTreeNode[]>(static_cast<size_t>(m_nodeCount));
    std::vector<std::pair<double, vdContourTreeNode*>> byArea;
    byArea.reserve(static_cast<size_t>(m_nodeCount));
    int index = 0;
    std::vector<gePoint2> outline;
    for (vdContour* contour : m_group->GetContours()) {
        vdContourTreeNode& node = m_nodes[static_cast<size_t>(index++)];
        node.contour = contour;
        // One flattening gives the area, the bounds and, at the tree's
        // tolerance, the containment polygon: each taken on its own walks
        // every arc again.
        geBox2 outlineBounds;
        // Room for every span's end and about as many points again between,
        // so that the outline seldom grows as it is walked.
        outline.reserve(2 * static_cast<size_t>(contour->GetSpanCount()) + 1);
        if (contour->MeasureOutline(outline, &outlineBounds) && contour->IsClosed()) {
            const double wanted = m_tolerance > 0.0 ? m_tolerance : contour->GetTolerance();
            // The measured outline can stand in for the containment polygon only if the tree wants
            // the contour's own tolerance. Otherwise GetPolygon flattens the contour when it is
            // first tested as a container.
            if (wanted == contour->GetTolerance()) {
                // The walk's own box of the points, when it made one.
                node.SetPolygon(outlineBounds.IsEmpty()
                                    ? std::make_unique<vdFlatPolygon>(std::move(outline), wanted)
                                    : std::make_unique<vdFlatPolygon>(std::move(outline), wanted, outlineBounds));
                // A moved-from vector is valid but its contents are unspecified, so it is put back
                // to a known empty state for the next contour.
                outline = {};
            }
        }
        byArea.emplace_back(contour->GetAbsoluteArea(), &node);
    }
    // Smallest first, so each contour is tested only against contours of
    // equal or larger area and the first container found is the smallest.
    std::sort(byArea.begin(), byArea.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });

    // Closedness and a reach box per node, taken once: the flattened polygon
    // lies within the contour's bounds (both are points on the path), so a
    // start clear of them needs no flattening and no crossing count.
    std::vector<char> closed(byArea.size());
    std::vector<geBox2> reach(byArea.size());
    for (size_t i = 0; i < byArea.size(); ++i) {
        vdContour* contour = byArea[i].second->contour;
        closed[i] = contour->IsClosed() ? 1 : 0;
        reach[i] = contour->GetBounds();
        // Grown by both tolerances so that a start just outside the measured bounds still reaches
        // the polygon test, which makes the real decision. Negative tolerances count as zero.
        reach[i].Inflate(std::max(contour->GetTolerance(), 0.0) + std::max(m_tolerance, 0.0));
        if (reach[i].IsEmpty()) {
            // No measured bounds to go by: always test.
            reach[i] = geBox2({-geUnset, -geUnset}, {geUnset, geUnset});
        }
    }

    bool cancelled = false;
    for (size_t i = 0; i < byArea.size(); ++i) {
        // Called once per contour. A cancelled build still goes through the release of the
        // polygons below before it reports false.
        if (progress != nullptr && !progress->Update()) {
            cancelled = true;
            break;
        }
        vdContourTreeNode* node = byArea[i].second;
        vdContourTreeNode* parent = m_root.get();
        // An open contour stays directly under the root, whatever surrounds it.
        if (closed[i]) {
            const gePoint2 start = node->contour->GetStartPoint().XY();
            // Only later entries are tried as parents, so no node can become its own ancestor and
            // the tree cannot contain a cycle.
            for (size_t j = i + 1; j < byArea.size(); ++j) {
                // Only a closed contour can hold another.
                if (!closed[j] || !reach[j].Contains(start)) {
                    continue;
                }
                vdContourTreeNode* candidate = byArea[j].second;
                const vdFlatPolygon* polygon = candidate->GetPolygon(m_tolerance);
                if (polygon == nullptr) {
                    continue;
                }
                bool near = false;
                // The start alone decides in the common case. Where it lies near the outline, as
                // for a hole that starts on the plate's edge, the crossing count is set aside and
                // a point clear of the edge is tested instead.
                const bool inside = polygon->ContainsPointClearOf(start, probeClearance(*polygon), near);
                if (near ? polygon->ContainsPoint(probeClearOf(*node, *polygon, start, m_tolerance)) : inside) {
                    parent = candidate;
                    break;
                }
            }
        }
        // Nodes are added in order of area, so each child list starts out with its smallest
        // contour first.
        parent->AddChild(node);
    }
    // The polygons serve only the parent search and are released once it ends. A later GetPolygon
    // flattens the contour anew.
    for (int i = 0; i < m_nodeCount; ++i) {
        m_nodes[static_cast<size_t>(i)].polygon.reset();
    }
    return !cancelled;
}

// Sets one sibling list to the given direction and each level below to the opposite: a plate made
// anticlockwise gets clockwise holes, and islands in those holes are anticlockwise again. Contours
// are reversed in place.
void vdContourTree::orientByDepth(vdContourTreeNode* first, bool clockwise)
{
    for (vdContourTreeNode* node = first; node != nullptr; node = node->nextSibling) {
        if (node->contour != nullptr && node->contour->IsClockwise() != clockwise) {
            node->contour->Reverse();
        }
        orientByDepth(node->firstChild, !clockwise);
    }
}

// The walk starts at the root with depth 0, so a visitor first meets a node without a contour and
// must allow for it. Begin is called even when there is no tree, and End only after a walk that no
// callback stopped.
bool vdContourTree::Accept(vdContourTreeVisitor& visitor, bool childrenFirst)
{
    if (!visitor.Begin()) {
        return false;
    }
    if (!m_root || !visitList(m_root.get(), 0, visitor, childrenFirst)) {
        return false;
    }
    return visitor.End();
}

bool vdContourTree::visitList(vdContourTreeNode* first, int depth, vdContourTreeVisitor& visitor,
                              bool childrenFirst)
{
    // With childrenFirst, a node's Enter and Visit enclose its whole subtree. Otherwise, for A
    // holding a and B holding b, the order is A, B, b, a.
    if (childrenFirst) {
        for (vdContourTreeNode* node = first; node != nullptr; node = node->nextSibling) {
            if (!visitor.Enter(node, depth) || !visitList(node->firstChild, depth + 1, visitor, true) ||
                !visitor.Visit(node, depth)) {
                return false;
            }
        }
        return true;
    }
    // Every sibling first, then the subtrees from the last sibling back.
    std::vector<vdContourTreeNode*> siblings;
    for (vdContourTreeNode* node = first; node != nullptr; node = node->nextSibling) {
        if (!visitor.Enter(node, depth) || !visitor.Visit(node, depth)) {
            return false;
        }
        // The siblings are kept because the list links only forwards, while the subtrees are taken
        // from the last one back.
        siblings.push_back(node);
    }
    for (auto it = siblings.rbegin(); it != siblings.rend(); ++it) {
        if (!visitList((*it)->firstChild, depth + 1, visitor, false)) {
            return false;
        }
    }
    return true;
}

// A leaf has height 0 and a parent one more than its highest child: a plate with a hole that holds
// an island gets 2, the hole 1, the island 0. The values stay in the nodes for SortChildren.
void vdContourTree::ComputeHeights()
{
    struct Heights {
        static void compute(vdContourTreeNode* node)
        {
            node->height = 0;
            for (vdContourTreeNode* child = node->firstChild; child != nullptr; child = child->nextSibling) {
                compute(child);
                node->height = std::max(node->height, child->height + 1);
            }
        }
    };
    if (m_root) {
        Heights::compute(m_root.get());
    }
}

bool vdContourTree::SortChildren(bool descending)
{
    if (!m_root) {
        return false;
    }
    // Only a descending sort computes the heights itself. An ascending one goes by those already
    // in the nodes, so ComputeHeights has to run before it.
    if (descending) {
        ComputeHeights();
    }
    struct Sorter {
        bool descending;
        void sort(vdContourTreeNode* node) const
        {
            std::vector<vdContourTreeNode*> children = childrenOf(node);
            if (children.size() > 1) {
                // The sort is not stable, so children of equal height may change places.
                std::sort(children.begin(), children.end(), [this](const auto* a, const auto* b) {
                    return descending ? a->height > b->height : a->height < b->height;
                });
                relinkChildren(node, children);
            }
            for (vdContourTreeNode* child : children) {
                sort(child);
            }
        }
    };
    Sorter{descending}.sort(m_root.get());
    return true;
}

int vdContourTree::GetTopLevelCount() const
{
    return m_root ? m_root->CountChildren() : 0;
}

bool vdContourTree::OrderForMachining(int mode, const gePoint3& start)
{
    if (!m_root) {
        return false;
    }
    return orderList(m_root.get(), mode, mcTPO_Point::FromPoint(start));
}

// Sequences each child list with more than one entry, then goes down into it. On false, lists that
// were already relinked keep their new order.
bool vdContourTree::orderList(vdContourTreeNode* first, int mode, const mcTPO_Point& start)
{
    for (vdContourTreeNode* node = first; node != nullptr; node = node->nextSibling) {
        std::vector<vdContourTreeNode*> children = childrenOf(node);
        if (children.size() > 1) {
            // Sized before any address is taken: the array holds pointers to these elements, and
            // growth would leave them dangling.
            std::vector<mcTPO_SegmentContourTreeNode> segments(children.size());
            mcTPO_SegmentArray array;
            array.reserve(children.size());
            for (size_t i = 0; i < children.size(); ++i) {
                vdContour* contour = children[i]->contour;
                segments[i].start = mcTPO_Point::FromPoint(contour->GetStartPoint());
                segments[i].end = mcTPO_Point::FromPoint(contour->GetEndPoint());
                segments[i].box = contour->GetBounds();
                segments[i].node = children[i];
                array.push_back(&segments[i]);
            }
            mcTPO_Sequencer sequencer;
            if (!sequencer.ChooseSegmentOrder(&array, mode, start, 0.0)) {
                return false;
            }
            std::unique_ptr<mcTPO_SegmentArray> ordered = sequencer.BuildOrderedSegments();
            // Checked before relinking, since a missing entry would cut a contour and everything
            // inside it out of the tree.
            if (!ordered || ordered->size() != children.size()) {
                return false;
            }
            for (size_t i = 0; i < children.size(); ++i) {
                children[i] = static_cast<const mcTPO_SegmentContourTreeNode*>((*ordered)[i])->node;
            }
            relinkChildren(node, children);
        }
        if (node->firstChild != nullptr) {
            // Inside a contour the sequence starts from that contour's own start point. Only x and
            // y are replaced; anything else in the start passes down unchanged. The root has no
            // contour, so the top level starts from the caller's point.
            mcTPO_Point childStart = start;
            if (node->contour != nullptr) {
                const mcTPO_Point own = mcTPO_Point::FromPoint(node->contour->GetStartPoint());
                childStart.x = own.x;
                childStart.y = own.y;
            }
            if (!orderList(node->firstChild, mode, childStart)) {
                return false;
            }
        }
    }
    return true;
}

std::unique_ptr<vdContourGroupList> vdContourTree::CreateRegionGroupList()
{
    if (!m_root) {
        return nullptr;
    }
    auto list = std::make_unique<vdContourGroupList>(true);
    collectRegions(m_root->firstChild, true, *list);
    if (list->IsEmpty()) {
        return nullptr;
    }
    return list;
}

void vdContourTree::collectRegions(vdContourTreeNode* first, bool outline, vdContourGroupList& list)
{
    for (vdContourTreeNode* node = first; node != nullptr; node = node->nextSibling) {
        collectRegions(node->firstChild, !outline, list);
        if (!outline) {
            continue;
        }
        auto region = std::make_unique<vdContourGroup>(false);
        region->AddContour(node->contour);
        for (vdContourTreeNode* child = node->firstChild; child != nullptr; child = child->nextSibling) {
            region->AddContour(child->contour);
        }
        if (!region->IsEmpty()) {
            list.AddGroup(region.release());
        }
    }
}

// Not a plain query: gathering the chains may clear chain marks on contours and move a marked
// child to the front of its siblings. True means there was a tree and a list, even if no group
// came out.
bool vdContourTree::CollectNestedGroups(vdContourGroupList* list)
{
    if (!m_root || list == nullptr) {
        return false;
    }
    std::unique_ptr<vdContourGroup> current;
    collectChains(m_root.get(), current, *list);
    if (current && !current->IsEmpty()) {
        list->AddGroup(current.release());
    }
    return true;
}

// The open chain is handed down the recursion by reference, so that a marked child can join its
// parent's group. Each inner contour goes to the head: A holding marked B holding marked C gives
// the group C, B, A.
void vdContourTree::collectChains(vdContourTreeNode* first, std::unique_ptr<vdContourGroup>& current,
                                  vdContourGroupList& list)
{
    for (vdContourTreeNode* node = first; node != nullptr; node = node->nextSibling) {
        if (node->contour != nullptr) {
            if (current && !node->contour->GetChainMark()) {
                // An unmarked contour never continues a chain.
                list.AddGroup(current.release());
            }
            if (!current) {
                // The groups borrow: the contours stay the tree's group's.
                current = std::make_unique<vdContourGroup>(false);
                current->AddContour(node->contour);
            } else {
                current->AddContourAtHead(node->contour);
            }
            bool continues = false;
            vdContourTreeNode* firstChild = node->firstChild;
            if (firstChild != nullptr && firstChild->contour != nullptr && firstChild->contour->GetChainMark()) {
                continues = true;
            } else if (firstChild != nullptr) {
                std::vector<vdContourTreeNode*> children = childrenOf(node);
                auto marked = std::find_if(children.begin(), children.end(), [](const vdContourTreeNode* child) {
                    return child->contour != nullptr && child->contour->GetChainMark();
                });
                // The first marked child carries the chain on. Later ones lose their marks and
                // begin groups of their own when they are reached.
                if (marked != children.end()) {
                    for (auto later = marked + 1; later != children.end(); ++later) {
                        if ((*later)->contour != nullptr && (*later)->contour->GetChainMark()) {
                            (*later)->contour->SetChainMark(false);
                        }
                    }
                    // The chosen child has to come first, because an unmarked sibling reached
                    // earlier would close the open chain. Children X, M, Y with M marked become M,
                    // X, Y. The pointer is read before the erase, which invalidates the iterator.
                    vdContourTreeNode* chosen = *marked;
                    children.erase(marked);
                    children.insert(children.begin(), chosen);
                    relinkChildren(node, children);
                    continues = true;
                }
            }
            // With no marked child to go on with, the chain ends here, and the next contour
            // reached starts a new group.
            if (!continues && current) {
                if (current->IsEmpty()) {
                    current.reset();
                } else {
                    list.AddGroup(current.release());
                }
            }
        }
        collectChains(node->firstChild, current, list);
    }
}

// ---------------------------------------------------------------- linker

bool vdContourTreeLinker::Enter(vdContourTreeNode* node, int depth)
{
    // Only contours with the linker's id are changed, and a partner always has another id. No
    // partner is therefore altered during the walk, and the result does not depend on the order of
    // the nodes. The return is always true, so the walk is never cut short.
    if (depth == 0 || node == nullptr || node->contour == nullptr || node->contour->GetId() != m_id) {
        return true;
    }
    vdContour* contour = node->contour;
    vdContour* partner = nullptr;
    // Gives the first child with another id, or null if a child without a contour comes before it.
    auto firstOtherChild = [this](const vdContourTreeNode* parent) -> vdContour* {
        for (const vdContourTreeNode* child = parent->firstChild; child != nullptr; child = child->nextSibling) {
            if (child->contour == nullptr) {
                return nullptr;
            }
            if (child->contour->GetId() != m_id) {
                return child->contour;
            }
        }
        return nullptr;
    };
    const bool anticlockwise = contour->IsAnticlockwise();
    // An anticlockwise contour when linking outward, or a clockwise one when not, looks for its
    // partner among its own children. The remaining cases look to the parent.
    if ((anticlockwise && m_outward) || (!anticlockwise && !m_outward)) {
        partner = firstOtherChild(node);
    } else if (node->parent != nullptr && node->parent->contour != nullptr) {
        if (node->parent->contour->GetId() != m_id) {
            partner = node->parent->contour;
        } else {
            // The parent has the linker's id as well, so the search moves to the siblings. The
            // contour passes over itself because its own id matches.
            partner = firstOtherChild(node->parent);
        }
    }
    // A contour without a partner keeps its GUID and its start and is not counted.
    if (partner != nullptr) {
        contour->SetGuid(partner->GetGuid());
        if (m_moveStart) {
            contour->SetStartNearestPoint(partner->GetStartPoint().XY());
        }
        ++m_linkCount;
    }
    return true;
}
