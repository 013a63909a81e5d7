#pragma once
// vdSpan: one piece of a path between two 3D points, and the base of every
// span kind. A plain vdSpan of code 5 is a lone point (start equal to end);
// lines, tab lines, arcs and Beziers derive from it and answer the virtual
// operations for themselves. Spans are heap objects owned by their contour;
// Clone and SplitAt hand new spans to the caller. A path holds millions of
// them, so `new` takes them from the block pool (core/block_pool.h) rather
// than one heap chunk each, and the links of the contour's list live inside
// the span (core/span_list.h) rather than in a node of their own.
//
// Parameters t run from 0 at the start to 1 at the end. Distances and
// lengths are measured in the plane (x, y); z rides along.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "core/block_pool.h"
#include "core/matrix3.h"
#include "core/point3.h"
#include "core/snap_point.h"
#include "platform/persistent.h"

// Type codes.
enum vdSpanCode : int {
    vdSpanNone = -1,
    vdSpanArc = 0,
    vdSpanLine = 1,  // 2 to 4 are further straight lines
    vdSpanPoint = 5,
    vdSpanBezier = 6,
    vdSpanTabLine = 7,
    vdSpanLineLeadIn = 8,
    vdSpanLineLeadOut = 9,
    vdSpanArcLeadIn = 11,
    vdSpanArcLeadOut = 12,
};

// Where a reported point lies in its span's walk.
enum vdPointPosition : int { vdPositionFirst = 0, vdPositionInterior = 1, vdPositionLast = 2 };

class vdSpan;
class vdSpanList;

// One link of a span to its neighbour in a contour's list. With spans in the
// block pool a link is the neighbour's 32-bit block handle: two of them fit
// where a pointer's padding would go, so a linked line span is 72 bytes
// rather than 64 plus a 24-byte list node. Spans on the ordinary heap (the
// sanitizer build) link by pointer. A copied span is in no list, and
// assigning one span to another keeps the target's own place.
using vdSpanLinkValue = std::conditional_t<vdBlockPool::kServesSpans, uint32_t, vdSpan*>;
struct vdSpanLink {
    vdSpanLinkValue value{};
    vdSpanLink() = default;
    vdSpanLink(const vdSpanLink&) noexcept {}
    vdSpanLink& operator=(const vdSpanLink&) noexcept { return *this; }
};

// Debug builds stop with the message when a list rule is broken (a span put
// in a second list, a span deleted while still in one); release builds trust
// the owner.
[[noreturn]] void vdSpanListFault(const char* what);
inline void vdSpanListCheck([[maybe_unused]] bool holds, [[maybe_unused]] const char* what)
{
#ifndef NDEBUG
    if (!holds)
        vdSpanListFault(what);
#endif
}

// Receives one flattened point: the point, its position, the span, how it is
// reached from the previous point (1 along a straight piece; an arc's own code
// when the walk keeps arcs whole) and the caller's user pointer. Answering
// false stops the walk.
using vdPointCallback = bool (*)(const gePoint3& point, int position, const vdSpan* span, int kind, void* user);
using vdPointVisitor = std::function<bool(const gePoint3& point, int position, const vdSpan& span, int kind)>;

class vdSpan : public PersistentObject {
    BRANTOL_DECLARE_PERSISTENT(vdSpan)
public:
    int type = vdSpanNone;

private:
    friend class vdSpanList;
    vdSpanLink m_previous;  // in the padding after type

public:
    gePoint3 start;
    gePoint3 end;

private:
    vdSpanLink m_next;

public:
    // Single spans come from the block pool; arrays and placement are the
    // language's own.
    static void* operator new(std::size_t bytes) { return vdBlockPoolNew(bytes); }
    static void operator delete(void* block, std::size_t bytes) noexcept { vdBlockPoolDelete(block, bytes); }
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}

    // Dynamic creation: code -1, both ends unset, filled by Serialize.
    vdSpan() = default;
    // A point span (code 5) at the point.
    explicit vdSpan(const gePoint3& point) : type(vdSpanPoint), start(point), end(point) {}
    vdSpan(const gePoint3& startPoint, const gePoint3& endPoint, int code)
        : type(code), start(startPoint), end(endPoint) {}
    vdSpan(const vdSpan&) = default;
    vdSpan& operator=(const vdSpan&) = default;
    // Its contour takes a span out of the list before deleting it.
    ~vdSpan() override { vdSpanListCheck(m_next.value == vdSpanLinkValue{}, "a span deleted while in a list"); }

    // Codes 1 to 4 and 7 to 10.
    static bool IsLineCode(int code) { return (code >= 1 && code <= 4) || (code >= 7 && code <= 10); }
    // Codes 0 and 11 to 13.
    static bool IsArcCode(int code) { return code == 0 || (code >= 11 && code <= 13); }
    bool IsLineKind() const { return IsLineCode(type); }
    bool IsArcKind() const { return IsArcCode(type); }

    // Record: int32 version 2, int32 code, start x, y, z, end x, y, z.
    void Serialize(Archive& archive) override;

    // A new equal span; a plain vdSpan clones only as a point span (code 5).
    virtual std::unique_ptr<vdSpan> Clone() const;
    // New spans for [0, t] and [t, 1]; t <= 0 gives only a second piece and
    // t >= 1 only a first (clones). False when nothing could be made.
    virtual bool SplitAt(double t, std::unique_ptr<vdSpan>& first, std::unique_ptr<vdSpan>& second) const;
    // The flattening walk: reports the points from start to end within the
    // tolerance (the largest distance between polyline and curve). endsOnly
    // makes an arc report just its ends, kind 0, so it can be taken whole.
    // False when stopped by the callback or refused (a curve refuses a
    // tolerance of 0 or less; a point span reports nothing).
    virtual bool ForEachPoint(vdPointCallback callback, void* user, bool endsOnly, double tolerance) const;
    // Swaps the direction; true.
    virtual bool Reverse();
    // The plane length of the span flattened at the tolerance (0 or less means
    // 0.01); 0 for a point span or a refused walk.
    virtual double GetLength(double tolerance) const;
    // Applies the matrix to x and y, keeping z; true.
    virtual bool Transform(const geMatrix3& matrix);
    // The squared plane distance from the point to the span (DBL_MAX for a
    // point span), with the parameter and the nearest point when asked.
    virtual double GetDistance(const gePoint2& point, double* t = nullptr, gePoint2* closest = nullptr,
                               double tolerance = 0.01) const;
    // The point at t; unset for a point span.
    virtual gePoint2 PointAt(double t, double tolerance = 0.01) const;
    virtual void SetStart2D(const gePoint2& point);
    virtual void SetStart(const gePoint3& point);
    virtual void SetEnd2D(const gePoint2& point);
    virtual void SetEnd(const gePoint3& point);
    // 0 straight, 1 arc, 2 Bezier.
    virtual int GetCurveKind() const;
    // The shape point of a curve (an arc's midpoint, a Bezier's control);
    // unset for straight spans.
    virtual gePoint2 GetControlPoint(int index) const;
    virtual bool SetControlPoint(int index, const gePoint2& point);
    virtual bool IsBezier(int ignored = 0) const;
    // The direction of travel at the start and at the end; (1, 0) for a
    // degenerate direction; unset for a point span.
    virtual gePoint2 GetStartTangent(bool normalise) const;
    virtual gePoint2 GetEndTangent(bool normalise) const;
    // Snap points besides the ends.
    virtual int GetMidSnapCount() const;
    // Fills snap for the index; false when the index has none.
    virtual bool GetMidSnapPoint(int index, double tolerance, vdSnapPoint& snap) const;

    // The names the drawing code uses for the shape point.
    gePoint2 GetArcMidPoint(int index) const { return GetControlPoint(index); }
    bool SetThroughPoint(int index, const gePoint2& point) { return SetControlPoint(index, point); }

    // The 3D distance from start to end.
    double GetChordLength() const { return (end - start).Length(); }
    // Appends x, y of every flattened point (the first only with includeFirst);
    // returns how many were appended.
    int AppendPoints(std::vector<gePoint2>& points, double tolerance, bool includeFirst = true) const;
    // ForEachPoint with a callable instead of a function and user pointer.
    bool VisitPoints(const vdPointVisitor& visitor, bool endsOnly, double tolerance) const;

protected:
    // The straight-line answers shared by lines and flat arcs.
    double lineDistance(const gePoint2& point, double* t, gePoint2* closest) const;
    gePoint2 lineTangent(bool normalise) const;
    // Reports start (position 0) then end (position 2) with the kind.
    bool reportEnds(vdPointCallback callback, void* user, int kind) const;
    // The start of every kind's SplitAt: clears both pieces; for t <= 0 the
    // second piece, for t >= 1 the first, is a clone, and the result is what
    // SplitAt returns. Nothing for t inside, where the kind cuts itself.
    std::optional<bool> splitAtEnd(double t, std::unique_ptr<vdSpan>& first, std::unique_ptr<vdSpan>& second) const;
};
