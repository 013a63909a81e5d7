#pragma once
// vdVoronoiDriver connects contour groups to the Voronoi engine: it checks
// that the group nests cleanly, feeds its contours as point, segment and arc
// sites, computes the diagram under a progress bar with cancel, marks the
// edges of sharp spikes and lets a vdVisitor walk the diagram loop by loop.
// The free functions below give the geometry of an edge that every visitor
// needs: its point at a clearance, and its emission as straight pieces.
//
// The engine is one global instance: at most one driver may exist at a time
// (a second one fails its set-up), and the driver's destructor frees the
// engine. Coordinates of nodes and clearances are engine units
// (vdUnscale maps them back to model units).

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/point3.h"
#include "core/units.h"
#include "core/voronoi_path_builder.h"
#include "offset/offset_tolerances.h"
#include "offset/voronoi_records.h"

class utProgressBar;
class vdContour;
class vdContourGroup;
class vdArcSpan;
class vdSpan;
class vdVoronoiDriver;
class vdDiagramReuse;
struct vdKeptDiagram;
class vdWalkTour;

// One byte per engine edge.
struct vdEdgeFlags {
    enum Bits : uint8_t {
        inWalkSet = 1u << 0,  // the edge is in the engine's edge list
        visited = 1u << 1,    // traversed in the current walk
        marked = 1u << 2,     // spike edge
    };
    explicit vdEdgeFlags(int32_t edgeCount);

    int32_t count = 0;
    std::unique_ptr<uint8_t[]> bits;

    bool has(int32_t edge, uint8_t bit) const { return edge >= 0 && edge < count && (bits[edge] & bit) != 0; }
    void set(int32_t edge, uint8_t bit)
    {
        if (edge >= 0 && edge < count)
            bits[edge] |= bit;
    }
};

// An arc fed as chords: its circle and the anticlockwise turn it covers,
// sweepRad from atStart to atEnd (model units).
struct vdFedArc {
    gePoint2 centre;
    double radius = 0.0;
    double sweepRad = 0.0;
    gePoint2 atStart;
    gePoint2 atEnd;
};

// The state of feeding one contour to the engine.
struct vdFeedState {
    bool started = false;
    int32_t firstPoint = -1;  // engine point indices
    int32_t lastPoint = -1;   // -1 after a part passed over: pending is next
    gePoint2 pending;
    gePoint2 start;           // the contour's first point
    // Arcs as chords (not kept): flattened here at this tolerance, each only
    // where no arc fed before lies on the same circle.
    std::vector<vdFedArc>* fedArcs = nullptr;
    double flattening = 0.0;
    bool closed = false;
    gePoint3 lastPointFed;             // unset at the start
    const vdSpan* lastSpan = nullptr;  // the contour's last span; null when empty
    const vdContour* contour = nullptr;
    bool aborted = false;  // an input call raised the engine's abort
};

// The visitor of a walk. Every operation answers false to stop: Begin,
// BeginLoop and EndLoop end the walk, VisitEdge only the current loop.
class vdVisitor {
public:
    virtual ~vdVisitor() = default;
    virtual bool Begin(bool /*spikesMarked*/, vdVoronoiDriver& /*driver*/) { return true; }
    virtual bool BeginLoop(vdVoronoiDriver& /*driver*/) { return true; }
    // reversed: the walk runs the edge from its end node to its start node.
    virtual bool VisitEdge(int32_t edge, bool reversed, bool visitedBefore, vdVoronoiDriver& driver) = 0;
    virtual bool EndLoop(vdVoronoiDriver& /*driver*/) { return true; }
    virtual bool End(vdVoronoiDriver& /*driver*/) { return true; }
};

// How an edge's clearance runs along it, from its two sites.
enum class vdEdgeShape {
    Straight,    // two segments: linear
    Ray,         // a segment and one of its own end points: linear
    Parabola,    // a segment and another point
    PointPoint,  // two points: the perpendicular bisector
    Unsupported, // an arc or the outside on a side
};
// The shape of an edge with a point on one side and a segment on the other.
vdEdgeShape vdClassifyPointSegmentEdge(const vdEdge& edge);
inline vdEdgeShape vdClassifyEdge(const vdEdge& edge)
{
    const int32_t left = edge.leftKind;
    const int32_t right = edge.rightKind;
    if (edge.leftSite < 0 || edge.rightSite < 0)
        return vdEdgeShape::Unsupported;
    if (left == vdSiteSegment && right == vdSiteSegment)
        return vdEdgeShape::Straight;
    if (left == vdSitePoint && right == vdSitePoint)
        return vdEdgeShape::PointPoint;
    if ((left == vdSitePoint && right == vdSiteSegment) || (left == vdSiteSegment && right == vdSitePoint))
        return vdClassifyPointSegmentEdge(edge);
    return vdEdgeShape::Unsupported;
}

class vdVoronoiDriver {
public:
    vdVoronoiDriver();
    // Frees the engine with its report when this driver set it up.
    ~vdVoronoiDriver();
    vdVoronoiDriver(const vdVoronoiDriver&) = delete;
    vdVoronoiDriver& operator=(const vdVoronoiDriver&) = delete;

    // Feeds the group (which stays the caller's) and computes its diagram.
    // checkTree: build a containment tree first (orienting outlines
    // anticlockwise and islands clockwise; a failure shows string 103);
    // units: the model's units; keepArcs: arcs go to
    // the engine whole; markSpikes: mark the edges of sharp corners;
    // edgeDataOption: walk the left of the segments' directions (true, the
    // material between outlines and islands) or the right; progress goes to
    // the tree only. Returns this driver; the caller tests IsFailed().
    vdVoronoiDriver* Setup(vdContourGroup* group, bool checkTree, utUnits units, bool keepArcs, bool markSpikes,
                           bool edgeDataOption, utProgressBar* progress);

    // Diagrams of input met before come from the store, and new ones go
    // into it (offset/voronoi_diagram_reuse.h); null: every diagram is
    // computed. Set before Setup; the store outlives the set-up.
    void SetReuse(vdDiagramReuse* reuse) { m_reuse = reuse; }

    // The order of a whole walk kept with this diagram in the store, or
    // null; KeepTour keeps one there (the first one stays). Without a store,
    // or for a diagram the store does not hold, the driver keeps it itself
    // for its diagram as it stands: the next creator on it replays instead
    // of walking whole (a tour of edges since split is not given back).
    std::shared_ptr<const vdWalkTour> KeptTour() const;
    void KeepTour(std::shared_ptr<const vdWalkTour> tour) const;

    bool IsFailed() const { return m_failed; }
    utUnits Units() const { return m_units; }
    bool AreSpikesMarked() const { return m_spikesMarked; }

    // Walks every loop of the walk set (see the implementation). False when
    // the visitor is null, the driver failed, the preparation failed, Begin,
    // BeginLoop or EndLoop answered false, or a loop did not close within
    // 2 x (walk-set size) + 2 steps (a damaged diagram); else End's answer.
    // all: visit marked edges too.
    bool WalkEdges(vdVisitor* visitor, bool all);
    // The spike mark; false without flags.
    bool IsEdgeMarked(int32_t edge) const { return m_flags && m_flags->has(edge, vdEdgeFlags::marked); }
    // Null until the first walk (or spike marking) prepared them.
    const vdEdgeFlags* GetEdgeFlags() const { return m_flags.get(); }

    // Feeds one flattened point (the span walk's callback; user is a vdFeedState).
    static bool FeedContourPoint(const gePoint3& point, int position, const vdSpan* span, int kind, void* user);

private:
    static void feedPoint(vdFeedState& state, const gePoint3& point, int position, const vdSpan* span, int kind);
    static void feedArcAsChords(vdFeedState& state, const vdArcSpan& arc, const gePoint3& end, bool closing);
    bool Compute(bool markSpikes);
    // The diagram and its spike marks, computed or taken from the store.
    bool ComputeOrReuse(bool markSpikes);
    bool RunEngine();
    // An engine abort: string 212 unless the user cancelled, then the engine
    // is freed and its restart counter reset.
    void reportAbort();
    bool PrepareWalk();
    bool MarkSpikeEdges();
    void PropagateMark(int32_t edge);
    // 1: the loop closed; 0: the visitor ended it; -1: it did not close.
    int WalkLoop(int32_t startNode, int32_t startEdge, vdVisitor& visitor, bool all);

    bool m_failed = false;
    utUnits m_units = utUnits::Millimetres;
    bool m_spikesMarked = false;
    bool m_edgeDataOption = true;
    std::unique_ptr<vdEdgeFlags> m_flags;
    bool m_ownsEngine = false;  // this driver is the one live driver
    vdDiagramReuse* m_reuse = nullptr;
    std::shared_ptr<const vdKeptDiagram> m_kept;  // the store's copy of this diagram
    // The tour kept without the store, with the diagram's generation and
    // edge count it was walked at.
    mutable std::shared_ptr<const vdWalkTour> m_tour;
    mutable int32_t m_tourGeneration = -1;
    mutable int32_t m_tourEdgeCount = -1;
};

// Points of an edge at clearance r (engine units), as (x, y, clearance).
// A straight edge from its nodes p0, p1 (z their clearances r0, r1): the
// nodes' midpoint when the clearances differ by less than 1e-21. Inline: the
// walks ask it for every crossing of a straight edge.
inline gePoint3 vdEdgePointLinear(double r, double r0, double r1, const gePoint3& p0, const gePoint3& p1)
{
    if (std::fabs(r1 - r0) < vdLevelEdgeClearance)
        return {0.5 * (p0.x + p1.x), 0.5 * (p0.y + p1.y), r};
    const double t = (r - r0) / (r1 - r0);
    return {p0.x + t * (p1.x - p0.x), p0.y + t * (p1.y - p0.y), r};
}
// A point-point edge.
gePoint3 vdEdgePointBisector(int32_t edge, double r);
// A point-segment edge (a ray when the point ends the segment). An edge
// passing its apex is taken as two halves; a point in neither gives the
// unset point.
gePoint3 vdEdgePointParabola(int32_t edge, double r, double r0, double r1, const gePoint3& p0, const gePoint3& p1);

// One straight piece from p0 to p1 (p1 to p0 when reversed), unscaled, with
// z = -(clearance) / scale at each end when withDepth, else 0; nothing when
// the ends coincide within 1e-8. False when the builder refused it.
bool vdEmitEdgeLine(const gePoint3& p0, double r0, const gePoint3& p1, double r1, bool reversed, bool withDepth,
                    vdVoronoiPathBuilder* builder);
// The part of an edge between two clearances as straight pieces in walk
// order (from rFrom to rTo), curved edges halved until the chord lies within
// the tolerance (model units), at most 16 pieces. False when the builder
// refused a piece or the edge has another shape.
bool vdEmitStraightEdge(int32_t edge, double rFrom, double rTo, const vdNode& start, const vdNode& end, bool reversed,
                        double tolerance, bool withDepth, vdVoronoiPathBuilder* builder);
bool vdEmitPointPointEdge(int32_t edge, double rFrom, double rTo, const vdNode& start, const vdNode& end,
                          bool reversed, double tolerance, bool withDepth, vdVoronoiPathBuilder* builder);
bool vdEmitPointSegmentEdge(int32_t edge, double rFrom, double rTo, const vdNode& start, const vdNode& end,
                            bool reversed, double tolerance, bool withDepth, vdVoronoiPathBuilder* builder);
