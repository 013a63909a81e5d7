#pragma once
// One path of the vector data model: an owned, ordered list of spans laid end
// to start, open or closed, with cached measurements.
//
// Orientation: the signed area is positive for an anticlockwise path (y up);
// an area of exactly 0 counts as anticlockwise. All measurements (area,
// centroid, bounds, length, containment) are taken on the path flattened at
// the contour's own tolerance, in model units (millimetres or inches).

#include <cfloat>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/block_pool.h"
#include "core/box2.h"
#include "core/matrix3.h"
#include "core/point2.h"
#include "core/point3.h"
#include "core/snap_point_cache.h"
#include "core/span.h"
#include "core/span_list.h"
#include "core/units.h"
#include "core/voronoi_path_builder.h"
#include "platform/guid.h"
#include "platform/persistent.h"

class vdContour;
class vdDepthOfRadius;

// An opaque place in a contour's span list: it names a span. Stays valid
// while other spans are added or removed; a span replaced in place ends the
// positions of the old span (SetSpanAt moves the one it is given on to the
// new span). A default-made position is "none".
class vdSpanPosition {
public:
    vdSpanPosition() = default;
    explicit operator bool() const { return m_valid; }
    friend bool operator==(const vdSpanPosition& a, const vdSpanPosition& b)
    {
        return a.m_valid == b.m_valid && (!a.m_valid || a.m_it == b.m_it);
    }

private:
    friend class vdContour;
    explicit vdSpanPosition(vdSpanList::iterator it) : m_it(it), m_valid(true) {}
    vdSpanList::iterator m_it{};
    bool m_valid = false;
};

// Span blocks shared by transformed copies made one after another (a page
// of glyph outlines placed): each kind's blocks are taken a slab's run at a
// time over all the copies rather than a run per contour. While it lives,
// nothing else on the thread may take line or Bezier span blocks (see
// vdBlockRun); the copies settle it before any other way of copying.
struct vdSpanCopyBlocks {
    vdSpanCopyBlocks() noexcept;
    void Settle() noexcept
    {
        lines.Settle();
        beziers.Settle();
    }
    vdBlockRun lines;
    vdBlockRun beziers;
};

class vdContour : public PersistentObject, public vdVoronoiPathBuilder {
    BRANTOL_DECLARE_PERSISTENT(vdContour)

public:
    // Id -1, tolerance 1.0.
    vdContour();
    vdContour(int id, double tolerance);
    ~vdContour() override;
    // Deletes the contours (null ones are skipped), their spans freed side
    // by side: faster than one after another for many long contours.
    static void DeleteTogether(vdContour* const* contours, std::size_t count);
    vdContour(const vdContour&) = delete;
    vdContour& operator=(const vdContour&) = delete;

    // A drawing of a million lines holds a million contours: each takes its
    // exact size in the block pool rather than a heap chunk rounded up with
    // its header.
    static void* operator new(std::size_t bytes) { return vdBlockPoolNew(bytes); }
    static void operator delete(void* block, std::size_t bytes) noexcept { vdBlockPoolDelete(block, bytes); }
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}

    void Serialize(Archive& archive) override;
    // A copy with the same id, tolerance, spans, caches, chain mark and GUID;
    // never forced open, snap points not copied. Null when a span cannot be copied.
    virtual vdContour* Clone() const;
    // Clone followed by Transform(matrix), the same bits, in one pass over the
    // spans where no arc needs the contour-wide steps first. Null when a span
    // cannot be copied.
    vdContour* CloneTransformed(const geMatrix3& matrix) const;
    // The same, its spans' blocks taken from the shared runs.
    vdContour* CloneTransformed(const geMatrix3& matrix, vdSpanCopyBlocks& blocks) const;
    // Appends the flattened 2D points (a point shared by two spans once);
    // returns how many were written, 0 when the walk failed.
    virtual int Flatten(std::vector<gePoint2>& points, double tolerance);
    // Area 0 and not valid, bounds empty, centroid unset, snap points invalid.
    virtual void InvalidateCache();

    // Path builder (the offset creator emits through these, a few million
    // times for a page of text: final and inline, so its calls are direct).
    bool AddLine(const gePoint3& start, const gePoint3& end) final { return AddLine(start, end, 1); }
    bool AddArc(const gePoint3& start, const gePoint3& end, double bulge) final
    {
        return AddArc(start, end, bulge, 0);
    }
    // False for an unset point; true on an empty contour; otherwise whether the
    // last end lies within the tolerance of the point.
    bool EndsAt(const gePoint3& point) const final;

    // --- Fields ---
    int GetId() const { return m_id; }
    void SetId(int id) { m_id = id; }
    double GetTolerance() const { return m_tolerance; }
    // Writes the field only; caches are kept.
    void SetTolerance(double tolerance) { m_tolerance = tolerance; }
    bool IsForcedOpen() const { return m_forcedOpen; }
    void SetForcedOpen(bool forcedOpen) { m_forcedOpen = forcedOpen; }
    bool GetChainMark() const { return m_chainMark; }
    const GUID& GetGuid() const { return m_guid; }
    void SetGuid(const GUID& guid) { m_guid = guid; }
    bool IsAreaValid() const { return m_areaValid; }
    const vdSpanList& GetSpans() const { return m_spans; }

    // --- Building (true on success) ---
    // On an empty contour only: one point span.
    bool MoveTo(const gePoint3& point);
    bool MoveTo2D(const gePoint2& point);
    // By the join rule: the previous end and the new start meet at their midpoint.
    bool AddLine(const gePoint3& start, const gePoint3& end, int spanType);
    bool AddLine2D(const gePoint2& start, const gePoint2& end, int spanType = 1);
    // From the current end; false on an empty contour.
    bool LineTo(const gePoint3& end);
    bool LineTo(const gePoint3& end, int spanType);
    bool LineTo2D(const gePoint2& end);
    // Bulges beyond 1 in size are stored as two or more arcs.
    bool AddArc(const gePoint3& start, const gePoint3& end, double bulge, int spanType);
    bool AddArc2D(const gePoint2& start, const gePoint2& end, double bulge, int spanType = 0);
    bool ArcTo(const gePoint3& end, double bulge, int spanType = 0);
    // AddLine(start, end) and AddArc(start, end, bulge) of the path builder
    // (codes 1 and 0), the same spans to the bit. On an empty contour or
    // after a last line or arc (what an offset walk meets) the new span is
    // added in one step: the checks the general way makes of any span
    // reduce there to the joint being within the tolerance of itself.
    // Points, a contour of a point and arcs to split go the general way.
    bool JoinLine(const gePoint3& start, const gePoint3& end);
    bool JoinArc(const gePoint3& start, const gePoint3& end, double bulge);
    bool ArcTo2D(const gePoint2& end, double bulge);
    bool AddBezier(const gePoint3& start, const gePoint3& end, const gePoint2& control1,
                   const gePoint2& control2);
    bool AddBezier2D(const gePoint2& start, const gePoint2& end, const gePoint2& control1,
                     const gePoint2& control2);
    bool BezierTo(const gePoint3& end, const gePoint2& control1, const gePoint2& control2);
    bool BezierTo2D(const gePoint2& end, const gePoint2& control1, const gePoint2& control2);
    // Takes ownership only on success (CanAppendSpan).
    bool AddSpan(vdSpan* span);
    // AddSpan for spans[0], spans[1], ... in turn while each is taken, the
    // cache reset once at the end: the number taken (the first refused and
    // those after it stay the caller's).
    size_t AddSpans(vdSpan* const* spans, size_t count);
    // Inserts before the position; both must be given. Takes ownership on success.
    bool InsertSpanBefore(vdSpanPosition position, vdSpan* span);

    // --- Queries ---
    bool IsEmpty() const { return m_spans.empty(); }
    int GetSpanCount() const { return static_cast<int>(m_spans.size()); }
    // Unset (all DBL_MAX) when empty.
    gePoint3 GetStartPoint() const;
    gePoint3 GetEndPoint() const;
    vdSpan* GetFirstSpan() const { return m_spans.empty() ? nullptr : m_spans.front(); }
    vdSpan* GetLastSpan() const { return m_spans.empty() ? nullptr : m_spans.back(); }
    // One span: closed exactly when it is a point. Otherwise closed when not
    // forced open and the ends lie within tolerance x 0.0001.
    bool IsClosed() const;
    bool IsPoint() const;
    bool HasArc() const;
    bool HasBezier() const;
    // Anticlockwise positive; an open contour adds its closing edge.
    double GetSignedArea();
    double GetAbsoluteArea();
    bool IsClockwise();
    bool IsAnticlockwise();
    const geBox2& GetBounds();
    // One flattening walk at the contour's tolerance that caches the signed
    // area and the bounds that are not cached yet (the same values
    // GetSignedArea and GetBounds give) and hands back the walk's outline:
    // the first span's start, then every interior and end point, as
    // vdFlatPolygon takes it at the contour's tolerance. False, with nothing
    // cached and no points, for an empty contour, a point, a tolerance not
    // above 0 or a walk that a span refuses. outlineBounds (optional)
    // receives the box of the outline's points when the walk made it on the
    // way (the bounds were not cached), else an empty box.
    bool MeasureOutline(std::vector<gePoint2>& outline, geBox2* outlineBounds = nullptr);
    gePoint2 GetCentroid();
    // Unset for an empty contour or a zero-area path of several spans.
    gePoint2 ComputeCentroid() const;
    // Crossing count over the flattened path, meant for closed contours.
    bool ContainsPoint(const gePoint2& point);
    double GetLength() const;
    // Length of the leading lead-in spans (types 11 and 8); tolerance of 0 or
    // less means the contour's own.
    double GetLeadingRunLength(double tolerance) const;
    // Nearest point; spanIndex -1 and parameter 0 when no span beat the initial best.
    gePoint2 GetNearestPoint(const gePoint2& point, int* spanIndex = nullptr,
                             double* parameter = nullptr) const;
    gePoint3 GetLowestVertex() const;
    // Runs every span's flattening walk; false when the tolerance is not above
    // 0, the contour is empty or a point, or the callback stopped the walk.
    bool ForEachPoint(vdPointCallback callback, void* user, bool endsOnly, double tolerance) const;
    bool CanAppendSpan(const vdSpan* span) const;
    bool CanAppendContour(const vdContour* other) const;

    // --- List access ---
    vdSpanPosition GetHeadPosition();
    vdSpanPosition GetTailPosition();
    vdSpan* GetSpanAt(vdSpanPosition position) const;
    // Returns the span at the position and advances it (non-cyclic: to none past the tail).
    vdSpan* GetNextSpan(vdSpanPosition& position);
    vdSpan* GetNextSpanCyclic(vdSpanPosition& position);
    vdSpan* GetPrevSpan(vdSpanPosition& position);
    vdSpan* GetPrevSpanCyclic(vdSpanPosition& position);
    vdSpanPosition FindSpanPosition(const vdSpan* span);
    vdSpan* GetSpanByIndex(int index) const;
    // 0 when the span is absent.
    int GetSpanIndex(const vdSpan* span) const;
    // Previous and next span of a position, cyclic on a closed contour; true
    // only when both exist and differ.
    bool GetNeighbours(vdSpanPosition position, vdSpan*& previous, vdSpan*& next);

    // --- Local edits ---
    // The new span takes the old one's place, and the position is moved on
    // to it; the old span is left to the caller.
    bool SetSpanAt(vdSpanPosition& position, vdSpan* span);
    bool SetSpanAt(const vdSpanPosition& position, vdSpan* span);
    bool ReplaceSpan(vdSpan* oldSpan, vdSpan* newSpan);
    // Detach and return (ownership to the caller).
    vdSpan* RemoveSpanAt(vdSpanPosition position);
    vdSpan* RemoveFirstSpan();
    bool DeleteFirstSpan();
    bool DeleteLastSpan();
    // Deletes from the first match of from through to, inclusive.
    bool RemoveSpanRange(const vdSpan* from, const vdSpan* to);
    bool RemoveSpanPair(vdSpanPosition first, vdSpanPosition second);
    bool SplitSpan(vdSpan* span, double parameter, bool rotate, vdSpan** firstPiece = nullptr,
                   vdSpan** secondPiece = nullptr);
    bool SplitSpanAtIndex(int index, double parameter);
    // Moves the spans from the given one to the end into a new contour; with
    // drop the given span is deleted instead. Null when nothing moved.
    vdContour* SplitOff(vdSpan* span, bool drop);
    bool SetStartSpan(vdSpan* span);
    bool SetStartNearestPoint(const gePoint2& point);
    bool SetStartAtLowestZ();
    bool SetStartNearestContour(const vdContour* other);
    void Clear();
    // As Clear, but the spans are appended to `spans` in order, detached and
    // owned by the caller, instead of deleted. Inline: the rejoiner takes
    // the span of every one-span piece of an offset walk so.
    void TakeSpans(std::vector<vdSpan*>& spans)
    {
        m_spans.clear_and_dispose([&spans](vdSpan* span) { spans.push_back(span); });
        InvalidateCache();
        m_chainMark = false;
    }
    // Returns the only span of a one-span contour, else null.
    vdSpan* SetChainMark(bool mark);
    // Moves the ends together; tolerance of 0 or less means the contour's own.
    bool Close(double tolerance);

    // Made on first use: most contours of a large drawing are never snapped to.
    vdSnapPointCache& GetSnapPointCache();

    // --- Whole-contour operations (contour_operations.cpp) ---
    // Non-similar maps turn arcs into Beziers; mirrors negate bulges.
    bool Transform(const geMatrix3& matrix);
    bool ConvertArcsToBeziers();
    vdSpan* ConvertSpanToBezier(vdSpan* span);
    bool ConvertSpanToLine(vdSpan* span);
    bool ConvertSpanToArc(vdSpan* span);
    bool ConvertSpanToLines(vdSpanPosition position, double tolerance);
    bool ConvertCurvesToLines(double tolerance, bool keepArcs);
    bool AppendSpanAsLines(const vdSpan* span, double tolerance);
    void NegateBulges();
    // Negates the cached area; bounds, centroid and snap points stay.
    bool Reverse();
    // Consumes other (deleted on success).
    bool Append(vdContour* other);
    vdContour* Simplify(double tolerance) const;
    // Whether Simplify would make a contour of these very spans: lines and
    // arcs, each a run of its own, not degenerate, each start already the
    // joint of the span before (bit for bit). Then ResetAsSimplified makes
    // the contour itself what Simplify would return, without the copy.
    bool IsSimplified(double tolerance) const;
    // The rest of what Simplify's copy differs in: one span is copied as by
    // Clone (cached measures and GUID kept), more are built anew (none).
    // Neither copy is forced open or has snap points.
    void ResetAsSimplified();
    bool CanMergeRun(vdSpanList::const_iterator runStart, vdSpanList::const_iterator candidate,
                     double toleranceSquared) const;
    bool AddSimplifiedRun(vdSpanList::const_iterator runStart, vdSpanList::const_iterator runEnd,
                          bool mayEmitPoint);
    // keepShallowArcs: arcs flatter than the tolerance stay arcs (an offset's
    // corner arcs at small distances), only spans of no length go.
    bool RemoveDegenerateSpans(bool keepShallowArcs = false);
    bool SharpenArcCorners(double radius, bool convex, double limit);
    bool JoinSpans(vdSpan* first, vdSpan* second);
    // Consumes inner (deleted on success).
    bool MergeInnerContour(vdContour* inner, double distance, bool scanAll);
    void SetZ(double z);
    void OffsetZ(double dz);
    bool RemoveZeroDepthLoops();
    bool LiftZeroDepthRuns(double height);
    // z values taken as signed clearance radii become the tool's cutting depths.
    vdContour* CloneWithMappedZ(const vdDepthOfRadius* tool, utUnits units) const;
    double MapDepth(const vdDepthOfRadius* tool, utUnits units, double radius) const;
    bool AddMappedLine(const gePoint3& a, const gePoint3& b, double radiusA, double radiusB,
                       const vdDepthOfRadius* tool, utUnits units, int spanType, int depth);
    vdContour* CopyLeadingLength(double length, double tolerance, bool wrap) const;

    // --- Holding tabs (holding_tabs.cpp) ---
    bool AddTab(const gePoint2& point, double tabLength, double tabHeight, double snapDistance);
    // leading, when given, receives the span that now holds the part before
    // t0 (the span itself when it was left as it is; null when none is left).
    bool TabSpanRange(vdSpan* span, double t0, double t1, double height, vdSpan** leading = nullptr);
    bool ConvertSpanToTab(vdSpan* span, double height);
    bool ShapeTabs(bool ramp);
    bool ShapeTabRun(vdSpanPosition first, vdSpanPosition last, double runLength, bool ramp);
    bool AddTabWalls(vdSpanPosition first, vdSpanPosition last, vdSpan* firstTab, vdSpan* lastTab,
                     double height);
    // The position is moved on to the second piece.
    bool SplitTabAtMiddle(vdSpan* span, vdSpanPosition& position, double f0, double f1);

private:
    // Packs and unpacks the fields and the spans as they stand.
    friend class vdPackedContours;
    // The caches are reset by every change of the span list.
    void rotateToBegin(vdSpanList::iterator it);
    // One step of the run test: the turn at the run's current end and every
    // end of the run within the tolerance of the chord to the step's end.
    bool runStepHolds(vdSpanList::const_iterator runStart, vdSpanList::const_iterator step,
                      double toleranceSquared) const;
    gePoint3 joinPoint(const gePoint3& start);
    // joinPoint for a span added in one step, and whether the joint holds.
    bool joinLast(const gePoint3& start, gePoint3* joint);
    bool addArcPiece(const gePoint3& start, const gePoint3& end, double bulge, int spanType);
    void deleteAllSpans();
    vdContour* cloneThenTransform(const geMatrix3& matrix) const;

    // The small fields side by side: a drawing of a million lines holds a
    // million contours, and every padding byte counts a megabyte.
    int32_t m_id = -1;
    bool m_areaValid = false;
    bool m_chainMark = false;
    bool m_forcedOpen = false;
    double m_tolerance = 1.0;
    vdSpanList m_spans;
    double m_area = 0.0;
    geBox2 m_bounds;
    gePoint2 m_centroid;
    GUID m_guid;
    std::unique_ptr<vdSnapPointCache> m_snapPoints;
};

// A 3D point is within t of another when their distance is strictly below t.
// Inline: the offset walk and the rejoiner ask it for every piece's ends.
inline bool vdIsWithin(const gePoint3& a, const gePoint3& b, double tolerance)
{
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    const double dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz < tolerance * tolerance;
}
// None of the coordinates is DBL_MAX.
inline bool vdIsSet(const gePoint3& point)
{
    return point.x != DBL_MAX && point.y != DBL_MAX && point.z != DBL_MAX;
}

inline bool vdContour::EndsAt(const gePoint3& point) const
{
    if (!vdIsSet(point)) {
        return false;
    }
    if (m_spans.empty()) {
        return true;
    }
    return vdIsWithin(m_spans.back()->end, point, m_tolerance);
}
