#pragma once
// The path-data block: one 2D path (lines, bulge arcs, cubic Beziers, open or
// closed) laid out as a single byte image, a 104-byte header followed by
// 56-byte records. Tools store these bytes as they are in their records, and
// drawings from the CAD engine carry paths in this form, so the layout is a
// file format: every offset and reserved field holds.
//
// Header (little-endian):
//   0 int32 totalSize    4 int32 flags      8 16-byte id (GUID)
//  24 int32 spanCount   28 reserved         32 double z
//  40 double cache1     48 double cache2    56 4 doubles cacheBox
//  88 double cache3     96 uint32 entityHandle   100 reserved
// Record i lies at 104 + 56 i: x, y (doubles), 32 bytes of kind data, an int32
// kind word (bits 0-3 the kind) and 4 reserved bytes. Records 0 .. spanCount-1
// are spans, record spanCount is the end record holding the final point; the
// builders leave one spare zero record after it.

#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

#include "core/cad_engine_access.h"
#include "core/point2.h"
#include "platform/guid.h"

class veContourRecord;
class vdContour;

namespace veContourLayout {
inline constexpr int32_t kHeaderSize = 104;
inline constexpr int32_t kRecordSize = 56;
// The empty block: the header and one end record.
inline constexpr int32_t kEmptyBlockSize = kHeaderSize + kRecordSize;
// Blocks made by the builders: header, spans, end record and a spare record.
inline constexpr int32_t kBuiltBlockBase = kHeaderSize + 2 * kRecordSize;

inline constexpr int kTotalSize = 0;
inline constexpr int kFlags = 4;
inline constexpr int kId = 8;
inline constexpr int kSpanCount = 24;
inline constexpr int kZ = 32;
inline constexpr int kCache1 = 40;
inline constexpr int kCache2 = 48;
inline constexpr int kCacheBox = 56;
inline constexpr int kCache3 = 88;
inline constexpr int kEntityHandle = 96;

inline constexpr int kRecordX = 0;
inline constexpr int kRecordY = 8;
inline constexpr int kRecordBulge = 16;
inline constexpr int kRecordMidX = 24;
inline constexpr int kRecordMidY = 32;
inline constexpr int kRecordControl1X = 16;
inline constexpr int kRecordControl1Y = 24;
inline constexpr int kRecordControl2X = 32;
inline constexpr int kRecordControl2Y = 40;
inline constexpr int kRecordKindWord = 48;

// Size of a block made by the builders for spanCount spans.
constexpr int64_t builtBlockSize(int64_t spanCount) { return kBuiltBlockBase + kRecordSize * spanCount; }
}  // namespace veContourLayout

// Two ends of a span closer than this make a path closed when built from points.
inline constexpr double kContourDataClosedPointsTolerance = 1e-8;
// An engine circle or Bezier-free circle below this radius is degenerate.
inline constexpr double kContourDataMinimumRadius = 1e-7;
// Minus tan(22.5 degrees): the bulge of a clockwise quarter circle.
inline constexpr double kContourDataQuarterCircleBulge = -0.41421356237309515;

// The walk's callback: the point, its position in the span (kStartPoint,
// kInsidePoint, kEndPoint), the span's record, whether the span is an arc
// handed over whole (only its two ends), and the caller's context. Returning
// false stops the walk.
using veContourPointFn = bool (*)(double x, double y, int position, const veContourRecord& record,
                                  bool arcWhole, void* context);

// One 56-byte record inside a block: a view that reads and writes the block's
// bytes. Span records know the next record, whose point is the span's end.
class veContourRecord {
public:
    enum Kind : int32_t { Line = 0, Arc = 1, Bezier = 2, OpenEnd = 3, ClosedEnd = 4 };

    // Positions reported by the walk: every span begins with a start point, so
    // the joint of two spans is reported twice (end of one, start of the next).
    static constexpr int kStartPoint = 0;
    static constexpr int kInsidePoint = 1;
    static constexpr int kEndPoint = 2;

    int32_t GetKind() const { return GetKindWord() & 0xF; }
    int32_t GetKindWord() const;
    bool IsSpan() const { return GetKind() <= Bezier && GetKind() >= Line; }
    bool IsEnd() const { return GetKind() == OpenEnd || GetKind() == ClosedEnd; }

    // The span's start point, or the path's final point in the end record.
    gePoint2 Point() const;
    void SetPoint(double x, double y);
    double GetBulge() const;
    gePoint2 GetControl1() const;
    gePoint2 GetControl2() const;
    // The end of the span: the next record's point (unset without one).
    gePoint2 NextPoint() const;
    bool HasNext() const { return m_next != nullptr; }

    // Setting a kind keeps bits 4-15 of the kind word and clears bits 16-31.
    void SetLine();
    // Bulge: sagitta over half chord, positive anticlockwise, 1 a half circle.
    void SetArc(double bulge);
    void SetBezier(const gePoint2& control1, const gePoint2& control2);
    // An end record; its point becomes unset.
    void SetEnd(bool closed);
    // Kind word 0 (a line).
    void Clear();

    // Points the record contributes to the block's point list: line 1, arc 2
    // (start, arc midpoint), Bezier 3 (start, controls), open end 1, closed end 0.
    int GetPointCount() const;
    // Point k of the record: 0 the record's point; on an arc k >= 1 the arc
    // midpoint (written into the record's midpoint cache); on a Bezier 1 the
    // first and >= 2 the second control point; otherwise the record's point.
    gePoint2 GetPoint(int k);

    // Arc geometry with P this record's point, Q the next record's point and
    // the bulge b. The arc midpoint: M + b (h.y, -h.x) with M the chord's
    // middle and h = M - P.
    gePoint2 GetArcMidPoint() const;
    // The centre (out) and the radius; a bulge of 0 gives the chord's middle
    // and radius 0.
    double GetArcCentre(gePoint2& centre) const;
    // The point at the arc's rational parameter t (0 at P, 1 at Q, 0.5 the arc
    // midpoint): exact on the circle, not uniform in angle.
    gePoint2 GetArcPoint(double t) const;

    // The walk over this span at a tolerance: lines as their two ends, arcs by
    // a step count from the radius (or whole), Beziers by recursive halving.
    // False when the callback stopped, the tolerance is 0 or below, or the
    // record is not a span.
    bool Approximate(veContourPointFn callback, void* context, double tolerance, bool arcsWhole) const;
    bool ApproximateArc(veContourPointFn callback, void* context, double tolerance) const;
    bool ApproximateBezier(veContourPointFn callback, void* context, double tolerance) const;

private:
    friend class veContourData;
    veContourRecord(uint8_t* record, uint8_t* next) : m_record(record), m_next(next) {}

    double readDouble(int offset) const;
    void writeDouble(int offset, double value);
    void setKind(int32_t kind);

    uint8_t* m_record;
    uint8_t* m_next;  // null for the end record and the spare record
};

// A path-data block. Every block in memory holds records 0 .. spanCount inside
// its bytes: the builders make them so and FromBytes refuses anything else.
class veContourData {
public:
    // What is wrong with a byte image from outside.
    enum class Fault {
        None,
        TooShort,              // fewer bytes than the empty block's header and record
        LengthMismatch,        // stored length differs from totalSize
        NegativeSpanCount,     // spanCount below 0
        RecordsOutsideBlock,   // totalSize cannot hold records 0 .. spanCount
        SpanKind,              // a record among the spans is not a line, arc or Bezier
        EndKind,               // record spanCount is not an end record
    };

    // The empty block (`Init`): 160 bytes, spanCount 0, an open end record
    // with an unset point.
    veContourData();
    veContourData(const veContourData& other);
    veContourData& operator=(const veContourData& other);
    veContourData(veContourData&&) noexcept = default;
    veContourData& operator=(veContourData&&) noexcept = default;

    // Makes this the empty block: totalSize 160, flags 1, a new id, spanCount
    // 0, z 0, caches unset, entityHandle 0, record 0 an open end record with
    // an unset point.
    void Init();

    // Checks a byte image whose stored length is bytes.size().
    static Fault Validate(std::span<const uint8_t> bytes);
    // A block from a checked byte image; null when Validate finds a fault.
    static std::unique_ptr<veContourData> FromBytes(std::span<const uint8_t> bytes);
    // The block's totalSize bytes, as stored in records.
    std::span<const uint8_t> Bytes() const;

    // A copy of totalSize bytes in an allocation of at least the builders'
    // size for its span count (the empty block, 160 bytes, lands in 216).
    // Null when memory cannot be had.
    std::unique_ptr<veContourData> Clone() const;

    int32_t GetTotalSize() const;
    int32_t GetFlags() const;
    void SetFlags(int32_t flags);
    GUID GetId() const;
    int32_t GetSpanCount() const;
    double GetZ() const;
    void SetZ(double z);
    uint32_t GetEntityHandle() const;
    void SetEntityHandle(uint32_t handle);
    bool IsClosed() const;

    // Record index 0 .. spanCount (the end record), or the spare record of a
    // built block when its bytes exist.
    veContourRecord Record(int index);
    const veContourRecord Record(int index) const;
    int RecordCapacity() const;

    // Only on the empty block whose final point is still unset: sets it; true.
    // Otherwise false.
    bool SetStartPoint(double x, double y);

    // The points of the block as the grips see them (see veContourRecord::
    // GetPointCount); past the last point the unset point.
    int GetPointCount() const;
    gePoint2 GetPoint(int index);

    bool HasBezier() const;
    bool IsEmpty() const { return GetSpanCount() == 0; }

    // Same span count and, span by span, the same kind, start and next points
    // strictly closer than the tolerance, bulges within it, Bezier controls
    // closer than it. The end records' kinds are not compared. The same block
    // is equal to itself at any tolerance; null is equal to nothing.
    bool IsEqual(const veContourData* other, double tolerance) const;

    // Transforms of every record point (the end record's included) and Bezier
    // control point; each ends with ResetCache. Unset points stay unset.
    void Translate(double dx, double dy);
    // About the origin; z unchanged; bulges kept.
    void ScaleBy(double factor);
    // Through the CAD engine's point functions (the engine seam): the header z
    // goes with each point and only x and y come back. False when no engine
    // is installed. Mirror also negates every arc's bulge.
    bool Rotate(double centreX, double centreY, double centreZ, double angle, int flag);
    bool Scale(double baseX, double baseY, double baseZ, double factorX, double factorY, double factorZ);
    bool Mirror(double value1, double value2, int flag);
    // Sets the four cache fields to DBL_MAX.
    void ResetCache();

    // The path as a new contour (id -1) of the tolerance: lines, arcs with
    // their bulges and Beziers with their controls. Null for a tolerance of 0
    // or below, or when a record among the spans is not a span.
    std::unique_ptr<vdContour> ToContour(double tolerance) const;

    // Walks every span: false when the tolerance
    // is 0 or below, there are no spans, a record among the spans is not a
    // span, or the callback stopped the walk.
    bool ForEachApproximatedPoint(veContourPointFn callback, void* context, double tolerance,
                                  bool arcsWhole) const;
    // The same walk with any callable taking (x, y, position, record, arcWhole).
    template <typename Callback>
        requires(!std::is_convertible_v<Callback, veContourPointFn>)
    bool ForEachApproximatedPoint(Callback&& callback, double tolerance, bool arcsWhole) const
    {
        auto trampoline = [](double x, double y, int position, const veContourRecord& record, bool arcWhole,
                             void* context) -> bool {
            return (*static_cast<std::remove_reference_t<Callback>*>(context))(x, y, position, record, arcWhole);
        };
        return ForEachApproximatedPoint(trampoline, const_cast<void*>(static_cast<const void*>(&callback)),
                                        tolerance, arcsWhole);
    }

    // The path as points within the tolerance: an open path gives its start
    // and every further point; a closed path the points after its start,
    // ending with the final point, so no point repeats. points holds exactly
    // the points written. False for a tolerance of 0 or below or a malformed
    // block; an empty block gives no points and true.
    bool ApproximatePoints(std::vector<gePoint2>& points, double tolerance) const;
    // A copy in which Beziers (and arcs too when flattenArcs) become lines
    // within the tolerance; the end record is kept. Null for a tolerance of 0
    // or below, no spans or a malformed block.
    std::unique_ptr<veContourData> Approximate(bool flattenArcs, double tolerance) const;

private:
    friend std::unique_ptr<veContourData> veContourDataNew(int32_t spanCount, double startX, double startY,
                                                           double z);
    struct Uninitialised {};
    explicit veContourData(Uninitialised) {}

    int32_t readInt(int offset) const;
    void writeInt(int offset, int32_t value);
    double readDouble(int offset) const;
    void writeDouble(int offset, double value);
    uint8_t* recordBytes(int index);
    const uint8_t* recordBytes(int index) const;
    template <typename PointFn>
    void transformPoints(PointFn&& pointFn);

    // The allocation; at least totalSize bytes, and at least records 0 .. spanCount.
    std::vector<uint8_t> m_bytes;
};

// A zero-filled block of the builders' size for spanCount spans, initialised,
// its start point set, spanCount and z set. The caller writes records 0 ..
// spanCount. Null for a negative or oversized count or when memory cannot be had.
std::unique_ptr<veContourData> veContourDataNew(int32_t spanCount, double startX, double startY, double z);

// Line spans through the points, closed when the first and last points are
// closer than 1e-8. Null for fewer than two points.
std::unique_ptr<veContourData> veContourDataFromPoints(const std::vector<gePoint2>& points);

// The contour's spans: arc spans keep their bulge, Bezier spans their two
// controls, every other span becomes a line; z is the start's, closure the
// contour's. Null for a missing, empty or single-point contour.
std::unique_ptr<veContourData> veContourDataFromContour(const vdContour* contour);

// Four clockwise quarter circles starting at (x + r, y), closed, at height z.
// Null for a radius below 1e-7.
std::unique_ptr<veContourData> veContourDataCircle(double centreX, double centreY, double centreZ,
                                                   double radius);

// Builders from CAD-engine entities, read through the engine given (the
// importer's own, whichever engine the service slot holds).
// A polyline's vertices and bulges; null for a fitted polyline or fewer than
// one span. A closed polyline whose last vertex differs from the first by
// more than 0.0001 in x or y gets a closing span.
std::unique_ptr<veContourData> veContourDataFromCadPolyline(veCadEngineAccess& engine, veCadHandle entity);
// Vertex path pathIndex (clamped to the last) as lines. pathCount (optional)
// receives the number of paths; runningVertexIndex holds the path's first
// vertex index and must be given for paths past the first; it receives the
// next path's first vertex.
std::unique_ptr<veContourData> veContourDataFromCadPath(veCadEngineAccess& engine, veCadHandle entity, int pathIndex,
                                                        int* pathCount, int* runningVertexIndex);
// A circle, an arc (start, middle and end point) or the first vertex path.
std::unique_ptr<veContourData> veContourDataFromCadArc(veCadEngineAccess& engine, veCadHandle entity);
