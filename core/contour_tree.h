#pragma once
// vdContourTree: the contours of one group nested by containment. Every
// closed contour hangs below the smallest closed contour that holds its start
// point, so the root's children are the outermost outlines, their children
// the islands, the level below islands within islands, and so on. Open
// contours are never nested: they hang below the root.
//
// The tree points at the group's contours and never copies or deletes them;
// it can reorient them, reorder sibling lists, order them for machining,
// split the group into region or chain groups and walk them with a visitor.
// Build it, then test IsBuildFailed(): a failed or cancelled build leaves no
// nodes, and every operation then answers false or null.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/box2.h"
#include "core/contour.h"
#include "core/contour_group.h"
#include "core/cut_sequencer.h"
#include "core/point2.h"

class utProgressBar;
class vdContourGroupList;

// A contour flattened at a tolerance, for containment tests only.
class vdFlatPolygon {
public:
    // The contour's points at the tolerance (0 or less: the contour's own):
    // its first start point, then every interior and end point of every
    // span. No points for a null contour, a tolerance still not above 0 or a
    // walk that the contour refuses.
    vdFlatPolygon(const vdContour* contour, double tolerance);
    // The points of such a walk made already (vdContour::MeasureOutline) at
    // the tolerance.
    vdFlatPolygon(std::vector<gePoint2> points, double tolerance);
    // The same with the box of the points, known already (not empty).
    vdFlatPolygon(std::vector<gePoint2> points, double tolerance, const geBox2& bounds);

    double GetTolerance() const { return m_tolerance; }
    int GetCount() const { return static_cast<int>(m_points.size()); }
    const std::vector<gePoint2>& GetPoints() const { return m_points; }
    const geBox2& GetBounds() const { return m_bounds; }

    // Crossing parity over the stored edges (no closing edge: a closed
    // contour's last point repeats its first). False without points, for an
    // unset point, or unless the point lies strictly inside the bounds. An
    // edge counts when p.y lies in [min y, max y) of it, so a point level
    // with a vertex counts that vertex once.
    bool ContainsPoint(const gePoint2& point) const;
    // Whether the point lies within `clearance` of a stored edge: there the
    // crossing parity may fall either way.
    bool IsNearOutline(const gePoint2& point, double clearance) const;
    // Both in one walk over the edges: ContainsPoint's answer when the point
    // is clear of the outline (near false), else false with near set.
    bool ContainsPointClearOf(const gePoint2& point, double clearance, bool& near) const;

    // Edges per run of ContainsPointClearOf's y ranges.
    static constexpr size_t kRunEdges = 16;

private:
    void measureRuns();

    double m_tolerance = 0.0;
    std::vector<gePoint2> m_points;
    geBox2 m_bounds;
    // The lowest and highest y of each run of kRunEdges edges (from edge 1),
    // unbounded for a run with a y that is no number: a start level with
    // none of a run's range passes over all its edges at once.
    struct Run {
        double low;
        double high;
    };
    std::vector<Run> m_runs;
};

// One node per contour; the root has no contour.
class vdContourTreeNode {
public:
    virtual ~vdContourTreeNode() = default;

    vdContour* contour = nullptr;  // of the group, not owned; null for the root
    std::unique_ptr<vdFlatPolygon> polygon;  // cached during a build
    vdContourTreeNode* parent = nullptr;
    vdContourTreeNode* nextSibling = nullptr;
    vdContourTreeNode* firstChild = nullptr;
    int32_t height = -1;  // 0 for a leaf, else 1 + the tallest child; -1 until computed
    uint32_t flags = 0;   // bit 0: a child has been chained to this node (group sorter)

    static constexpr uint32_t kChainedChild = 1u;

    // Appends at the end of the child list.
    void AddChild(vdContourTreeNode* child);
    int CountChildren() const;
    // The polygon at the tolerance, reused when cached within 0.001 of it;
    // null without a contour or when the polygon has no points.
    const vdFlatPolygon* GetPolygon(double tolerance);
    // Takes a polygon made from the contour at the tolerance.
    void SetPolygon(std::unique_ptr<vdFlatPolygon> made) { polygon = std::move(made); }
};

// Walks a tree; every operation answers false to stop the walk. depth is 0
// for the root and 1 for the outermost contours.
class vdContourTreeVisitor {
public:
    virtual ~vdContourTreeVisitor() = default;
    virtual bool Begin() { return true; }
    virtual bool Enter(vdContourTreeNode* /*node*/, int /*depth*/) { return true; }
    virtual bool Visit(vdContourTreeNode* /*node*/, int /*depth*/) { return true; }
    virtual bool End() { return true; }
};

// A containment-tree node standing in the cut sequencer (not owned).
class mcTPO_SegmentContourTreeNode : public mcTPO_Segment {
public:
    vdContourTreeNode* node = nullptr;
};

class vdContourTree : public vdContourTreeVisitor {
public:
    // Builds the tree over the group at the tolerance, calling the progress
    // object's Update once per contour (false cancels: the build fails). With
    // orient and orientNested both set, a successful build orients the
    // contours by depth: outlines anticlockwise, islands clockwise, islands
    // within islands anticlockwise again.
    vdContourTree(vdContourGroup* group, bool orient, bool orientNested, double tolerance,
                  utProgressBar* progress = nullptr);
    ~vdContourTree() override;
    vdContourTree(const vdContourTree&) = delete;
    vdContourTree& operator=(const vdContourTree&) = delete;

    bool IsBuildFailed() const { return m_buildFailed; }
    vdContourGroup* GetGroup() const { return m_group; }
    double GetTolerance() const { return m_tolerance; }
    vdContourTreeNode* GetRoot() const { return m_root.get(); }
    int GetNodeCount() const { return m_nodeCount; }

    // Calls Begin (false: returns false), walks from the root at depth 0 and
    // returns End's answer; a node operation answering false ends the walk
    // and Accept returns false without calling End.
    // childrenFirst: Enter, the children's subtrees, then Visit (post-order).
    // Otherwise: every sibling of a list is entered and visited in order,
    // then the children's subtrees follow, the last sibling's first.
    bool Accept(vdContourTreeVisitor& visitor, bool childrenFirst);

    // descending: computes every height, then orders every child list tallest
    // first. Otherwise orders by the heights the nodes hold, lowest first.
    bool SortChildren(bool descending);
    int GetTopLevelCount() const;
    // Orders every child list with the cut sequencer: the root's children and
    // each outermost node's children from the start, a deeper node's children
    // from the start point of its parent's contour.
    bool OrderForMachining(int mode, const gePoint3& start);
    // One borrowing group per outline with its direct islands (outline first),
    // inner regions before the regions that enclose them; null when there is
    // no root or no region.
    std::unique_ptr<vdContourGroupList> CreateRegionGroupList();
    // Appends one group per chain of nested contours that carry the group
    // sorter's chain mark, innermost first. The groups borrow the contours.
    bool CollectNestedGroups(vdContourGroupList* list);

    // Heights of every node (0 for a leaf).
    void ComputeHeights();

private:
    bool buildNodes(utProgressBar* progress);
    void orientByDepth(vdContourTreeNode* first, bool clockwise);
    bool visitList(vdContourTreeNode* first, int depth, vdContourTreeVisitor& visitor, bool childrenFirst);
    bool orderList(vdContourTreeNode* first, int mode, const mcTPO_Point& start);
    void collectRegions(vdContourTreeNode* first, bool outline, vdContourGroupList& list);
    void collectChains(vdContourTreeNode* first, std::unique_ptr<vdContourGroup>& current,
                       vdContourGroupList& list);

    vdContourGroup* m_group = nullptr;
    double m_tolerance = 0.0;
    bool m_buildFailed = false;
    std::unique_ptr<vdContourTreeNode> m_root;
    int32_t m_nodeCount = 0;
    std::unique_ptr<vdContourTreeNode[]> m_nodes;  // one block, node count long
};

// Hands the GUID of source contours on to the contours made from them. It
// enters every node whose contour has its id (the offsets) and copies the
// GUID of a partner: the first child with another id when the contour runs
// anticlockwise and outward is set (or clockwise and outward clear),
// otherwise the parent (or, when the parent has the same id, the parent's
// first child with another id). With move start the contour then begins at
// the span start nearest the partner's start.
class vdContourTreeLinker : public vdContourTreeVisitor {
public:
    vdContourTreeLinker(bool outward, int id, bool moveStart)
        : m_outward(outward), m_id(id), m_moveStart(moveStart) {}

    bool Enter(vdContourTreeNode* node, int depth) override;
    int GetLinkCount() const { return m_linkCount; }

private:
    bool m_outward;
    int32_t m_id;
    int32_t m_linkCount = 0;
    bool m_moveStart;
};
