/*
 * Holds a contour as one block of bytes, a header followed by fixed-size records, and checks,
 * builds, transforms and flattens it. A record holds the start and kind of its span; the span ends
 * at the point of the record after it, and a final record holds the last point and says whether
 * the contour is closed. Builders size a block with veContourDataNew and fill in its records,
 * while FromBytes accepts bytes only after Validate. Flattening runs from ForEachApproximatedPoint
 * through each record's Approximate to a callback, which can stop it by returning false. DBL_MAX
 * stands for an unset value.
 */
#include "core/contour_data.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include "core/cubic_bezier.h"
#include "core/geometry2d.h"
#include "platform/services.h"

// Byte images are read and written with memcpy in the host's byte order,
// which must be the file's.
static_assert(std::endian::native == std::endian::little, "path-data blocks are little-endian");

namespace {

using namespace veContourLayout;

// A polyline's closing vertex that differs from its first by more than this
// (in x or in y) gets a closing span.
constexpr double kPolylineClosingTolerance = 0.0001;
// Engine arc points closer than this (in x and in y) coincide.
constexpr double kArcPointTolerance = 1e-6;
// Bezier halving stops at this depth. Each level shrinks a piece's distance
// from its chord about four times, so 16 levels reach a tolerance 4e9 times
// below the curve's size; a deeper cap only lets degenerate data (huge or
// non-finite coordinates, which never flatten) run into 2^depth pieces.
constexpr int kBezierMaxDepth = 16;
// The most steps an arc is cut into. A real arc needs a few thousand at the
// finest tolerances; more comes only from degenerate data (a radius so large
// that the step angle rounds to 0), which would otherwise never finish.
constexpr double kArcMaxSteps = 65536.0;

int32_t loadInt(const uint8_t* bytes)
{
    int32_t value = 0;
    // Copying the bytes works at any address, whereas reading through a cast pointer would need an
    // aligned one.
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

double loadDouble(const uint8_t* bytes)
{
    double value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

void storeInt(uint8_t* bytes, int32_t value) { std::memcpy(bytes, &value, sizeof value); }
void storeDouble(uint8_t* bytes, double value) { std::memcpy(bytes, &value, sizeof value); }

bool isUnsetValue(double x, double y) { return x == DBL_MAX || y == DBL_MAX; }

// The anticlockwise angle at vertex from vertex->a to vertex->b, in [0, 2 pi).
double angleAtVertex(const gePoint2& a, const gePoint2& vertex, const gePoint2& b)
{
    return geAngleAtVertex(a, vertex, b);
}

// Writes the empty block's header and record 0 over 160 zeroed bytes.
void initialiseEmptyBlock(uint8_t* bytes)
{
    std::memset(bytes, 0, kEmptyBlockSize);
    storeInt(bytes + kTotalSize, kEmptyBlockSize);
    storeInt(bytes + kFlags, 1);
    // Each block set up here gets a new id. FromBytes, Clone and plain copies carry the old id
    // along with the other bytes.
    const std::array<uint8_t, 16> id = GUID::create().toBytes();
    std::memcpy(bytes + kId, id.data(), id.size());
    storeInt(bytes + kSpanCount, 0);
    storeDouble(bytes + kZ, 0.0);
    storeDouble(bytes + kCache1, DBL_MAX);
    storeDouble(bytes + kCache2, DBL_MAX);
    for (int i = 0; i < 4; ++i) {
        storeDouble(bytes + kCacheBox + 8 * i, DBL_MAX);
    }
    storeDouble(bytes + kCache3, DBL_MAX);
    storeInt(bytes + kEntityHandle, 0);
    uint8_t* record = bytes + kHeaderSize;
    storeDouble(record + kRecordX, DBL_MAX);
    storeDouble(record + kRecordY, DBL_MAX);
    // An open end with an unset point is the state SetStartPoint looks for before it writes the
    // first point.
    storeInt(record + kRecordKindWord, veContourRecord::OpenEnd);
}

// A zero-filled allocation, or an empty vector when memory cannot be had.
std::vector<uint8_t> allocateBytes(size_t size)
{
    try {
        return std::vector<uint8_t>(size, 0);
    } catch (const std::bad_alloc&) {
        // Callers test for the empty vector and return null, so a failed allocation reaches their
        // own callers as a missing block and not as an exception.
        return {};
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// veContourRecord

int32_t veContourRecord::GetKindWord() const { return loadInt(m_record + veContourLayout::kRecordKindWord); }

double veContourRecord::readDouble(int offset) const { return loadDouble(m_record + offset); }
void veContourRecord::writeDouble(int offset, double value) { storeDouble(m_record + offset, value); }

void veContourRecord::setKind(int32_t kind)
{
    // The kind takes the low four bits, while bits 4 to 15 keep what they held: kind 3 turns 0x21
    // into 0x23. The mask leaves the upper half of the word at zero.
    const int32_t word = (GetKindWord() & 0xFFF0) | (kind & 0xF);
    storeInt(m_record + kRecordKindWord, word);
}

gePoint2 veContourRecord::Point() const { return gePoint2(readDouble(kRecordX), readDouble(kRecordY)); }

void veContourRecord::SetPoint(double x, double y)
{
    writeDouble(kRecordX, x);
    writeDouble(kRecordY, y);
}

double veContourRecord::GetBulge() const { return readDouble(kRecordBulge); }

gePoint2 veContourRecord::GetControl1() const
{
    return gePoint2(readDouble(kRecordControl1X), readDouble(kRecordControl1Y));
}

gePoint2 veContourRecord::GetControl2() const
{
    return gePoint2(readDouble(kRecordControl2X), readDouble(kRecordControl2Y));
}

gePoint2 veContourRecord::NextPoint() const
{
    // The end record has no successor, so its next point reads as unset.
    if (m_next == nullptr) {
        return gePoint2(DBL_MAX, DBL_MAX);
    }
    return gePoint2(loadDouble(m_next + kRecordX), loadDouble(m_next + kRecordY));
}

void veContourRecord::SetLine() { setKind(Line); }

void veContourRecord::SetArc(double bulge)
{
    // The bulge is the arc's height divided by half its chord, with a sign: 1 is a half circle,
    // and a positive value runs anticlockwise from start to end, to the right of the chord as it
    // is travelled.
    setKind(Arc);
    writeDouble(kRecordBulge, bulge);
}

void veContourRecord::SetBezier(const gePoint2& control1, const gePoint2& control2)
{
    setKind(Bezier);
    writeDouble(kRecordControl1X, control1.x);
    writeDouble(kRecordControl1Y, control1.y);
    writeDouble(kRecordControl2X, control2.x);
    writeDouble(kRecordControl2Y, control2.y);
}

void veContourRecord::SetEnd(bool closed)
{
    setKind(closed ? ClosedEnd : OpenEnd);
    // The point is wiped here, so a builder has to call SetEnd first and SetPoint after it; the
    // other way round the last point would be lost.
    SetPoint(DBL_MAX, DBL_MAX);
}

void veContourRecord::Clear() { storeInt(m_record + kRecordKindWord, 0); }

int veContourRecord::GetPointCount() const
{
    // A record counts the points it adds to the contour: its start, plus an arc's middle or a
    // curve's two controls. A closed end adds none, as it stands for the first point again, so a
    // circle of four arcs has 4 x 2 + 0 = 8.
    switch (GetKind()) {
    case Line: return 1;
    case Arc: return 2;
    case Bezier: return 3;
    case OpenEnd: return 1;
    default: return 0;
    }
}

gePoint2 veContourRecord::GetPoint(int k)
{
    // Reading an arc's middle also stores it in the record, which is why this method is not const.
    // It is worked out afresh each time, so a value stored before a transform is never returned. A
    // large k is not refused: a line ignores k, and a Bezier span answers with its second control
    // for anything above 1.
    if (k >= 1 && GetKind() == Arc) {
        const gePoint2 middle = GetArcMidPoint();
        writeDouble(kRecordMidX, middle.x);
        writeDouble(kRecordMidY, middle.y);
        return middle;
    }
    if (k >= 1 && GetKind() == Bezier) {
        return k == 1 ? GetControl1() : GetControl2();
    }
    return Point();
}

gePoint2 veContourRecord::GetArcMidPoint() const
{
    const gePoint2 start = Point();
    const gePoint2 end = NextPoint();
    const double bulge = GetBulge();
    const double middleX = (start.x + end.x) / 2;
    const double middleY = (start.y + end.y) / 2;
    const double halfX = middleX - start.x;
    const double halfY = middleY - start.y;
    // Adds the half chord, turned a quarter turn clockwise and scaled by the bulge, to the chord's
    // middle. For a chord from (0, 0) to (2, 0) with bulge 1 the half chord is (1, 0) and the
    // result (1, -1).
    return gePoint2(middleX + bulge * halfY, middleY - bulge * halfX);
}

double veContourRecord::GetArcCentre(gePoint2& centre) const
{
    const gePoint2 start = Point();
    const gePoint2 end = NextPoint();
    const double bulge = GetBulge();
    const double middleX = (start.x + end.x) / 2;
    const double middleY = (start.y + end.y) / 2;
    const double halfX = middleX - start.x;
    const double halfY = middleY - start.y;
    const double halfChord = std::sqrt(halfX * halfX + halfY * halfY);
    const double sagitta = halfChord * bulge;
    // A zero bulge, or a start equal to the end, has no centre; the returned radius of 0 tells
    // ApproximateArc to use the chord. The test also keeps zero out of the two divisions below.
    if (sagitta == 0) {
        centre = gePoint2(middleX, middleY);
        return 0;
    }
    // Signed radius from the sagitta and the half chord; the centre lies on
    // the chord's perpendicular bisector, r - s away from the chord.
    const double radius = (sagitta * sagitta + halfChord * halfChord) / (2 * sagitta);
    // Dividing by the half chord expresses the offset in units of the half-chord vector used on
    // the next line. From (0, 0) to (2, 0) with bulge 0.5 the radius is 1.25, along is 0.75 and
    // the centre is (1, 0.75). With bulge -0.5 the radius and along turn negative and the centre
    // is (1, -0.75).
    const double along = radius / halfChord - bulge;
    centre = gePoint2(middleX - along * halfY, middleY + along * halfX);
    return std::fabs(radius);
}

gePoint2 veContourRecord::GetArcPoint(double t) const
{
    const gePoint2 start = Point();
    const gePoint2 end = NextPoint();
    // The ends come back exactly as stored, without rounding from the formula, so neighbouring
    // spans still meet.
    if (t <= 0) {
        return start;
    }
    if (t >= 1) {
        return end;
    }
    if (t == 0.5) {
        return GetArcMidPoint();
    }
    // The rational quadratic form of the arc through P and Q with bulge b.
    const double bulge = GetBulge();
    const double dx = end.x - start.x;
    const double dy = end.y - start.y;
    // The parameter t is not a share of the angle. From (0, 0) to (2, 0) with bulge 1 and t =
    // 0.25, g is 0.5, f 0.375, c 0.125 and e 1.25. The point is (0.2, -0.6), about 37 of the 180
    // degrees along.
    const double g = 1 - 2 * t;
    const double f = 2 * bulge * t * (1 - t);
    const double c = t * (1 - bulge * bulge * g);
    const double e = 1 + bulge * bulge * g * g;
    return gePoint2(start.x + (c * dx + f * dy) / e, start.y + (c * dy - f * dx) / e);
}

bool veContourRecord::Approximate(veContourPointFn callback, void* context, double tolerance,
                                  bool arcsWhole) const
{
    // An end record returns false, as does a record of no span kind or a callback that wants to
    // stop. ForEachApproximatedPoint gives up at the first false, so one such record ends the walk
    // of the whole contour.
    if (m_next == nullptr) {
        return false;
    }
    const gePoint2 start = Point();
    const gePoint2 end = NextPoint();
    switch (GetKind()) {
    case Line:
        return callback(start.x, start.y, kStartPoint, *this, false, context) &&
               callback(end.x, end.y, kEndPoint, *this, false, context);
    case Arc:
        // A whole arc is reported by its two ends with the flag set; the callback can take the
        // bulge from the record it is handed.
        if (arcsWhole) {
            return callback(start.x, start.y, kStartPoint, *this, true, context) &&
                   callback(end.x, end.y, kEndPoint, *this, true, context);
        }
        return ApproximateArc(callback, context, tolerance);
    case Bezier:
        return ApproximateBezier(callback, context, tolerance);
    default:
        return false;
    }
}

bool veContourRecord::ApproximateArc(veContourPointFn callback, void* context, double tolerance) const
{
    // The negated comparison refuses a NaN tolerance along with zero and negative ones.
    if (!(tolerance > 0) || m_next == nullptr) {
        return false;
    }
    const gePoint2 start = Point();
    const gePoint2 end = NextPoint();
    gePoint2 centre;
    const double radius = GetArcCentre(centre);
    double steps = 0;
    if (radius != 0) {
        // A positive bulge runs anticlockwise, so its sweep is measured from start to end. For a
        // negative one the ends are swapped, which measures the same arc from its other end.
        const double sweep = GetBulge() > 0 ? angleAtVertex(start, centre, end) : angleAtVertex(end, centre, start);
        // Each step's chord keeps its sagitta within the tolerance: half the
        // step angle is acos(1 - tolerance / (2 r)). Beyond four radii the
        // arc cosine has no value (NaN) and the arc is taken as its chord.
        steps = std::ceil(sweep / (2 * std::acos(1 - 0.5 * tolerance / radius)));
    }
    // For a half circle of radius 1 and tolerance 0.02, acos(0.99) is about 0.1415, so pi / 0.283
    // is about 11.1 and the arc gets 12 steps. The negated test sends NaN to the plain chord as
    // well as 0 and 1.
    if (!(steps >= 2)) {
        return callback(start.x, start.y, kStartPoint, *this, false, context) &&
               callback(end.x, end.y, kEndPoint, *this, false, context);
    }
    steps = std::min(steps, kArcMaxSteps);
    const double step = 1 / steps;
    if (!callback(start.x, start.y, kStartPoint, *this, false, context)) {
        return false;
    }
    for (int k = 1;; ++k) {
        const double t = k * step;
        // Rounding can leave k * step just short of 1. The margin of a tenth of a step ends the
        // loop there, so the end is not reported a second time as an inside point. With 4 steps
        // the inside points lie at 0.25, 0.5 and 0.75.
        if (!(t < 1 - 0.1 * step)) {
            break;
        }
        const gePoint2 point = GetArcPoint(t);
        if (!callback(point.x, point.y, kInsidePoint, *this, false, context)) {
            return false;
        }
    }
    return callback(end.x, end.y, kEndPoint, *this, false, context);
}

namespace {

// Halves a curve until its pieces are flat enough and reports the last point of each piece. Apart
// from depth, the fields hold what is the same for all pieces, so the recursion passes only the
// piece itself.
struct BezierWalk {
    veContourPointFn callback;
    void* context;
    const veContourRecord* record;
    gePoint2 end;
    double toleranceSquared;
    int depth = 0;

    bool subdivide(const geCubicBezier& piece)
    {
        ++depth;
        bool result;
        // The whole curve counts as depth 1, so a piece is accepted whatever its shape at depth
        // 17, after 16 halvings. That bounds the output to 65536 pieces.
        if (depth > kBezierMaxDepth || piece.Flatness(toleranceSquared) < toleranceSquared) {
            const gePoint2& last = piece.p[3];
            // The curve's end is recognised by its exact coordinates, which depends on Bisect
            // handing the last control point on unchanged to the right half.
            const int position = (last.x == end.x && last.y == end.y) ? veContourRecord::kEndPoint
                                                                      : veContourRecord::kInsidePoint;
            result = callback(last.x, last.y, position, *record, false, context);
        } else {
            geCubicBezier left;
            geCubicBezier right;
            piece.Bisect(left, right);
            // Taking left before right keeps the points in order along the curve, and the right
            // half is skipped once the callback has refused a point.
            result = subdivide(left) && subdivide(right);
        }
        --depth;
        return result;
    }
};

}  // namespace

bool veContourRecord::ApproximateBezier(veContourPointFn callback, void* context, double tolerance) const
{
    if (!(tolerance > 0) || m_next == nullptr) {
        return false;
    }
    const gePoint2 start = Point();
    const gePoint2 end = NextPoint();
    const gePoint2 control1 = GetControl1();
    const gePoint2 control2 = GetControl2();
    // The start is sent from here because the walk reports only where pieces end.
    if (!callback(start.x, start.y, kStartPoint, *this, false, context)) {
        return false;
    }
    // When the other three points lie within the tolerance of the start, one chord is enough and
    // nothing is halved.
    if (start.IsWithin(end, tolerance) && start.IsWithin(control1, tolerance) &&
        start.IsWithin(control2, tolerance)) {
        return callback(end.x, end.y, kEndPoint, *this, false, context);
    }
    BezierWalk walk{callback, context, this, end, tolerance * tolerance};
    return walk.subdivide(geCubicBezier{{start, control1, control2, end}});
}

// ---------------------------------------------------------------------------
// veContourData: storage

veContourData::veContourData() { Init(); }

veContourData::veContourData(const veContourData& other) = default;
veContourData& veContourData::operator=(const veContourData& other) = default;

void veContourData::Init()
{
    // Drops all records, and the block then takes a new id. Views obtained from Record earlier
    // must not be used afterwards.
    m_bytes.assign(kEmptyBlockSize, 0);
    initialiseEmptyBlock(m_bytes.data());
}

int32_t veContourData::readInt(int offset) const { return loadInt(m_bytes.data() + offset); }
void veContourData::writeInt(int offset, int32_t value) { storeInt(m_bytes.data() + offset, value); }
double veContourData::readDouble(int offset) const { return loadDouble(m_bytes.data() + offset); }
void veContourData::writeDouble(int offset, double value) { storeDouble(m_bytes.data() + offset, value); }

int veContourData::RecordCapacity() const
{
    // Counts the records that fit in the allocated bytes, which can be more than those in use,
    // since builders and Clone leave room for a spare one.
    return static_cast<int>((m_bytes.size() - kHeaderSize) / kRecordSize);
}

uint8_t* veContourData::recordBytes(int index) { return m_bytes.data() + kHeaderSize + kRecordSize * index; }

const uint8_t* veContourData::recordBytes(int index) const
{
    return m_bytes.data() + kHeaderSize + kRecordSize * index;
}

veContourRecord veContourData::Record(int index)
{
    if (index < 0 || index >= RecordCapacity()) {
        throw std::out_of_range("veContourData::Record: no such record");
    }
    // Records below the span count are given a successor; the end record and a spare one get null.
    // The view points straight into m_bytes, so it must not outlive the block or a change of its
    // storage.
    uint8_t* next = (index < GetSpanCount() && index + 1 < RecordCapacity()) ? recordBytes(index + 1) : nullptr;
    return veContourRecord(recordBytes(index), next);
}

const veContourRecord veContourData::Record(int index) const
{
    // The view is const: only reading members can be called on it.
    return const_cast<veContourData*>(this)->Record(index);
}

veContourData::Fault veContourData::Validate(std::span<const uint8_t> bytes)
{
    // The checks build on one another. The size test makes the header readable, the length and
    // count tests then place the records inside the block, and only after that are their kinds
    // read. The records' extent is computed in 64 bits so that a huge count cannot wrap round and
    // appear to fit.
    if (bytes.size() < static_cast<size_t>(kEmptyBlockSize)) {
        return Fault::TooShort;
    }
    const int32_t totalSize = loadInt(bytes.data() + kTotalSize);
    if (totalSize < 0 || static_cast<uint64_t>(totalSize) != bytes.size()) {
        return Fault::LengthMismatch;
    }
    const int32_t spanCount = loadInt(bytes.data() + kSpanCount);
    if (spanCount < 0) {
        return Fault::NegativeSpanCount;
    }
    // Old data may lack the spare record: the end record must fit, no more.
    if (static_cast<int64_t>(totalSize) < kHeaderSize + int64_t{kRecordSize} * (int64_t{spanCount} + 1)) {
        return Fault::RecordsOutsideBlock;
    }
    for (int32_t i = 0; i <= spanCount; ++i) {
        const int32_t kind = loadInt(bytes.data() + kHeaderSize + int64_t{kRecordSize} * i + kRecordKindWord) & 0xF;
        if (i < spanCount && kind > veContourRecord::Bezier) {
            return Fault::SpanKind;
        }
        if (i == spanCount && kind != veContourRecord::OpenEnd && kind != veContourRecord::ClosedEnd) {
            return Fault::EndKind;
        }
    }
    return Fault::None;
}

std::unique_ptr<veContourData> veContourData::FromBytes(std::span<const uint8_t> bytes)
{
    if (Validate(bytes) != Fault::None) {
        return nullptr;
    }
    std::vector<uint8_t> copy = allocateBytes(bytes.size());
    if (copy.empty()) {
        return nullptr;
    }
    // The block owns a copy, so the caller's buffer may go away afterwards.
    std::memcpy(copy.data(), bytes.data(), bytes.size());
    std::unique_ptr<veContourData> block(new veContourData(Uninitialised{}));
    block->m_bytes = std::move(copy);
    return block;
}

std::span<const uint8_t> veContourData::Bytes() const
{
    // The length comes from the header and not from the vector, so room that Clone added at the
    // end is left out. The span points into the block and is valid only as long as its storage.
    return std::span<const uint8_t>(m_bytes.data(), static_cast<size_t>(GetTotalSize()));
}

std::unique_ptr<veContourData> veContourData::Clone() const
{
    // At least the builders' size for the span count, so the empty block (160
    // bytes) gains its spare record; never less than totalSize, so a block
    // from old data with extra bytes is copied whole.
    const int64_t size = std::max<int64_t>(GetTotalSize(), builtBlockSize(GetSpanCount()));
    std::vector<uint8_t> copy = allocateBytes(static_cast<size_t>(size));
    if (copy.empty()) {
        return nullptr;
    }
    // The copied header keeps the old total size even when the new vector is larger, so Bytes of
    // the clone matches Bytes of the source, id included.
    std::memcpy(copy.data(), m_bytes.data(), static_cast<size_t>(GetTotalSize()));
    std::unique_ptr<veContourData> block(new veContourData(Uninitialised{}));
    block->m_bytes = std::move(copy);
    return block;
}

int32_t veContourData::GetTotalSize() const { return readInt(kTotalSize); }
int32_t veContourData::GetFlags() const { return readInt(kFlags); }
void veContourData::SetFlags(int32_t flags) { writeInt(kFlags, flags); }
GUID veContourData::GetId() const { return GUID::fromBytes(m_bytes.data() + kId); }
int32_t veContourData::GetSpanCount() const { return readInt(kSpanCount); }
double veContourData::GetZ() const { return readDouble(kZ); }
void veContourData::SetZ(double z) { writeDouble(kZ, z); }
uint32_t veContourData::GetEntityHandle() const { return static_cast<uint32_t>(readInt(kEntityHandle)); }
void veContourData::SetEntityHandle(uint32_t handle) { writeInt(kEntityHandle, static_cast<int32_t>(handle)); }

// The end record's kind alone decides; coordinates that happen to meet do not make a contour
// closed.
bool veContourData::IsClosed() const { return Record(GetSpanCount()).GetKind() == veContourRecord::ClosedEnd; }

bool veContourData::SetStartPoint(double x, double y)
{
    // Works on a block without spans whose end record is still open and unset, so a second call
    // after ordinary coordinates is refused.
    if (GetSpanCount() != 0) {
        return false;
    }
    veContourRecord end = Record(0);
    if (end.GetKind() != veContourRecord::OpenEnd || !end.Point().IsUnset()) {
        return false;
    }
    end.SetPoint(x, y);
    return true;
}

int veContourData::GetPointCount() const
{
    int count = 0;
    for (int i = 0; i <= GetSpanCount(); ++i) {
        count += Record(i).GetPointCount();
    }
    return count;
}

gePoint2 veContourData::GetPoint(int index)
{
    if (index >= 0) {
        for (int i = 0; i <= GetSpanCount(); ++i) {
            // A record that does not hold the wanted point takes its own count off the index. In
            // an open contour of a line and an arc the counts are 1, 2 and 1: index 2 becomes 1 in
            // the arc, which is its middle, and index 3 becomes 0 in the end record, which is the
            // last point.
            veContourRecord record = Record(i);
            const int count = record.GetPointCount();
            if (index < count) {
                return record.GetPoint(index);
            }
            index -= count;
        }
    }
    return gePoint2(DBL_MAX, DBL_MAX);
}

bool veContourData::HasBezier() const
{
    for (int i = 0; i < GetSpanCount(); ++i) {
        if (Record(i).GetKind() == veContourRecord::Bezier) {
            return true;
        }
    }
    return false;
}

bool veContourData::IsEqual(const veContourData* other, double tolerance) const
{
    if (other == nullptr) {
        return false;
    }
    if (other == this) {
        return true;
    }
    // Only spans are compared. The z, id, flags and the open or closed kind of the end record play
    // no part, so two blocks without spans are equal whatever their start points.
    if (other->GetSpanCount() != GetSpanCount()) {
        return false;
    }
    for (int i = 0; i < GetSpanCount(); ++i) {
        const veContourRecord mine = Record(i);
        const veContourRecord theirs = other->Record(i);
        if (mine.GetKind() != theirs.GetKind() || !mine.Point().IsWithin(theirs.Point(), tolerance) ||
            !mine.NextPoint().IsWithin(theirs.NextPoint(), tolerance)) {
            return false;
        }
        // The negated comparison makes a NaN bulge count as different.
        if (mine.GetKind() == veContourRecord::Arc && !(std::fabs(mine.GetBulge() - theirs.GetBulge()) <= tolerance)) {
            return false;
        }
        if (mine.GetKind() == veContourRecord::Bezier &&
            (!mine.GetControl1().IsWithin(theirs.GetControl1(), tolerance) ||
             !mine.GetControl2().IsWithin(theirs.GetControl2(), tolerance))) {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// veContourData: transforms

template <typename PointFn>
void veContourData::transformPoints(PointFn&& pointFn)
{
    // The end record is included because it holds the last span's end. A bulge is left alone here:
    // as a ratio it survives shifts, turns and scaling by a single factor, and Mirror changes its
    // sign itself.
    for (int i = 0; i <= GetSpanCount(); ++i) {
        uint8_t* record = recordBytes(i);
        const auto apply = [&](int xOffset, int yOffset) {
            double x = loadDouble(record + xOffset);
            double y = loadDouble(record + yOffset);
            // The empty block's final point is unset; moving it would turn
            // the marker into an ordinary (or infinite) coordinate.
            if (isUnsetValue(x, y)) {
                return;
            }
            pointFn(x, y);
            storeDouble(record + xOffset, x);
            storeDouble(record + yOffset, y);
        };
        apply(kRecordX, kRecordY);
        if ((loadInt(record + kRecordKindWord) & 0xF) == veContourRecord::Bezier) {
            apply(kRecordControl1X, kRecordControl1Y);
            apply(kRecordControl2X, kRecordControl2Y);
        }
    }
    // The cached values were tied to the old coordinates, so they go back to unset.
    ResetCache();
}

void veContourData::Translate(double dx, double dy)
{
    transformPoints([&](double& x, double& y) {
        x += dx;
        y += dy;
    });
}

void veContourData::ScaleBy(double factor)
{
    transformPoints([&](double& x, double& y) {
        x *= factor;
        y *= factor;
    });
}

bool veContourData::Rotate(double centreX, double centreY, double centreZ, double angle, int flag)
{
    veCadEngineAccess* engine = Services<veCadEngineAccess>::get();
    // The engine does the arithmetic for Rotate, Scale and Mirror, changing x and y in place.
    // Without an engine the block is left untouched and the result is false. The block's z is
    // passed along but not changed by any of the three.
    if (engine == nullptr) {
        return false;
    }
    const double z = GetZ();
    transformPoints([&](double& x, double& y) { engine->RotatePoint(x, y, z, centreX, centreY, centreZ, angle, flag); });
    return true;
}

bool veContourData::Scale(double baseX, double baseY, double baseZ, double factorX, double factorY, double factorZ)
{
    veCadEngineAccess* engine = Services<veCadEngineAccess>::get();
    if (engine == nullptr) {
        return false;
    }
    const double z = GetZ();
    transformPoints([&](double& x, double& y) {
        engine->ScalePoint(x, y, z, baseX, baseY, baseZ, factorX, factorY, factorZ);
    });
    return true;
}

bool veContourData::Mirror(double value1, double value2, int flag)
{
    veCadEngineAccess* engine = Services<veCadEngineAccess>::get();
    if (engine == nullptr) {
        return false;
    }
    const double z = GetZ();
    transformPoints([&](double& x, double& y) { engine->MirrorPoint(x, y, z, value1, value2, flag); });
    // A mirror image runs the other way round: every arc turns the other way.
    for (int i = 0; i <= GetSpanCount(); ++i) {
        // An arc from (0, 0) to (2, 0) with bulge 1 has its middle at (1, -1). Mirrored in the x
        // axis that middle is (1, 1), which is what bulge -1 gives for the same ends.
        veContourRecord record = Record(i);
        if (record.GetKind() == veContourRecord::Arc) {
            record.writeDouble(kRecordBulge, -record.GetBulge());
        }
    }
    return true;
}

void veContourData::ResetCache()
{
    writeDouble(kCache1, DBL_MAX);
    writeDouble(kCache2, DBL_MAX);
    for (int i = 0; i < 4; ++i) {
        writeDouble(kCacheBox + 8 * i, DBL_MAX);
    }
    writeDouble(kCache3, DBL_MAX);
}

// ---------------------------------------------------------------------------
// veContourData: the walk and its clients

bool veContourData::ForEachApproximatedPoint(veContourPointFn callback, void* context, double tolerance,
                                             bool arcsWhole) const
{
    if (!(tolerance > 0) || GetSpanCount() <= 0) {
        return false;
    }
    // Each span reports its own start, so a joint arrives twice, as the end of one span and the
    // start of the next. Callbacks use the position argument to drop one of them.
    for (int i = 0; i < GetSpanCount(); ++i) {
        if (!Record(i).Approximate(callback, context, tolerance, arcsWhole)) {
            return false;
        }
    }
    return true;
}

bool veContourData::ApproximatePoints(std::vector<gePoint2>& points, double tolerance) const
{
    if (!(tolerance > 0)) {
        return false;
    }
    std::vector<gePoint2> collected;
    // An open contour of two lines yields three points. A closed square yields four, beginning
    // with its second corner and finishing on the first. A contour without spans skips the walk
    // and yields an empty list with a true result.
    const bool closed = IsClosed();
    bool walked = true;
    if (GetSpanCount() > 0) {
        walked = ForEachApproximatedPoint(
            [&](double x, double y, int position, const veContourRecord&, bool) {
                // A span's start is the previous span's end, and a closed
                // path's first point is its last: only an open path's very
                // first point is taken from a start.
                if (position != veContourRecord::kStartPoint || (collected.empty() && !closed)) {
                    collected.emplace_back(x, y);
                }
                return true;
            },
            tolerance, false);
    }
    // The caller's list is replaced even when the walk failed, by the points gathered up to then.
    points = std::move(collected);
    return walked;
}

std::unique_ptr<veContourData> veContourData::Approximate(bool flattenArcs, double tolerance) const
{
    if (!(tolerance > 0) || GetSpanCount() <= 0) {
        return nullptr;
    }
    // The first pass only counts, so that the block can be allocated at its final size, and the
    // second fills it. Both need the same tolerance and arc setting to meet the same points. A
    // line and an arc cut into 12 steps make 13 spans, or 2 when arcs are kept.
    int32_t count = 0;
    const bool counted = ForEachApproximatedPoint(
        [&](double, double, int position, const veContourRecord&, bool) {
            if (position != veContourRecord::kStartPoint) {
                ++count;
            }
            // Stops the walk before the counter could overflow.
            return count < std::numeric_limits<int32_t>::max();
        },
        tolerance, !flattenArcs);
    if (!counted || count == 0) {
        return nullptr;
    }
    const gePoint2 start = Record(0).Point();
    std::unique_ptr<veContourData> result = veContourDataNew(count, start.x, start.y, GetZ());
    if (!result) {
        return nullptr;
    }
    int32_t written = 0;
    gePoint2 last(DBL_MAX, DBL_MAX);
    const bool wrote = ForEachApproximatedPoint(
        [&](double x, double y, int position, const veContourRecord& source, bool) {
            if (position != veContourRecord::kStartPoint) {
                if (written >= count) {
                    return false;
                }
                // A span is written when its end arrives: its record takes the point before, held
                // in last, and the new point then becomes the start of the following record.
                veContourRecord output = result->Record(written);
                output.SetPoint(last.x, last.y);
                // A kept arc arrives as one start and one end, so it fills exactly one record and
                // its bulge still fits that chord.
                if (!flattenArcs && source.GetKind() == veContourRecord::Arc) {
                    output.SetArc(source.GetBulge());
                } else {
                    output.SetLine();
                }
                ++written;
            }
            last = gePoint2(x, y);
            return true;
        },
        tolerance, !flattenArcs);
    // If the second pass produced a different number of spans than the first, the result is
    // dropped.
    if (!wrote || written != count) {
        return nullptr;
    }
    // Copying the end record whole brings over both the last point and the open or closed kind.
    std::memcpy(result->recordBytes(count), recordBytes(GetSpanCount()), kRecordSize);
    return result;
}

// ---------------------------------------------------------------------------
// Builders

std::unique_ptr<veContourData> veContourDataNew(int32_t spanCount, double startX, double startY, double z)
{
    // The total size is stored as an int32, so a span count whose block would be larger than that
    // is refused.
    if (spanCount < 0 || builtBlockSize(spanCount) > std::numeric_limits<int32_t>::max()) {
        return nullptr;
    }
    const int32_t size = static_cast<int32_t>(builtBlockSize(spanCount));
    std::vector<uint8_t> bytes = allocateBytes(static_cast<size_t>(size));
    if (bytes.empty()) {
        return nullptr;
    }
    std::unique_ptr<veContourData> block(new veContourData(veContourData::Uninitialised{}));
    block->m_bytes = std::move(bytes);
    initialiseEmptyBlock(block->m_bytes.data());
    block->writeInt(kTotalSize, size);
    // The start has to be written while the span count is still 0, because SetStartPoint refuses a
    // block with spans. The caller must then set the kind of each record, including the end record
    // at index spanCount.
    block->SetStartPoint(startX, startY);
    block->writeInt(kSpanCount, spanCount);
    block->SetZ(z);
    return block;
}

std::unique_ptr<veContourData> veContourDataFromPoints(const std::vector<gePoint2>& points)
{
    if (points.size() < 2 || points.size() - 1 > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        return nullptr;
    }
    // There is one span fewer than there are points, so a square is closed by repeating its first
    // corner as a fifth point. The end keeps the last point's own coordinates even where they
    // differ slightly from the first.
    const bool closed = points.front().IsWithin(points.back(), kContourDataClosedPointsTolerance);
    const int32_t spanCount = static_cast<int32_t>(points.size() - 1);
    std::unique_ptr<veContourData> block = veContourDataNew(spanCount, points[0].x, points[0].y, 0.0);
    if (!block) {
        return nullptr;
    }
    for (int32_t i = 0; i < spanCount; ++i) {
        veContourRecord record = block->Record(i);
        record.SetPoint(points[i].x, points[i].y);
        record.SetLine();
    }
    veContourRecord end = block->Record(spanCount);
    end.SetEnd(closed);
    end.SetPoint(points.back().x, points.back().y);
    return block;
}

std::unique_ptr<veContourData> veContourDataCircle(double centreX, double centreY, double centreZ, double radius)
{
    if (!(radius >= kContourDataMinimumRadius)) {
        return nullptr;
    }
    std::unique_ptr<veContourData> block = veContourDataNew(4, centreX + radius, centreY, centreZ);
    if (!block) {
        return nullptr;
    }
    const gePoint2 quarters[4] = {{centreX + radius, centreY},
                                  {centreX, centreY - radius},
                                  {centreX - radius, centreY},
                                  {centreX, centreY + radius}};
    // The four points run clockwise from the right through the bottom. For the arcs to follow the
    // circle the bulge has to be negative, about -0.414: for radius 1, the first arc then has its
    // middle at (0.707, -0.707) from the centre.
    for (int i = 0; i < 4; ++i) {
        veContourRecord record = block->Record(i);
        record.SetPoint(quarters[i].x, quarters[i].y);
        record.SetArc(kContourDataQuarterCircleBulge);
    }
    veContourRecord end = block->Record(4);
    end.SetEnd(true);
    end.SetPoint(centreX + radius, centreY);
    return block;
}

std::unique_ptr<veContourData> veContourDataFromCadPolyline(veCadEngineAccess& engine, veCadHandle entity)
{
    if (engine.PlineGetFit(entity) != 0) {
        return nullptr;
    }
    const int vertexCount = engine.PlineGetNumVers(entity);
    if (vertexCount < 1) {
        return nullptr;
    }
    const bool closed = engine.PlineGetClosed(entity) != 0;
    double firstX = 0, firstY = 0, firstZ = 0;
    engine.PlineGetVer(entity, 0, firstX, firstY, firstZ);
    double bulge = engine.PlineGetPrm(entity, 0);

    int spanCount = vertexCount - 1;
    bool closingSpan = false;
    if (closed) {
        double lastX = 0, lastY = 0, lastZ = 0;
        engine.PlineGetVer(entity, vertexCount - 1, lastX, lastY, lastZ);
        // A closed polyline may or may not repeat its first vertex at the end. The four corners of
        // a square get a closing span and make four spans; five vertices, the last lying on the
        // first, make four without one.
        if (std::fabs(lastX - firstX) > kPolylineClosingTolerance ||
            std::fabs(lastY - firstY) > kPolylineClosingTolerance) {
            closingSpan = true;
            spanCount = vertexCount;
        }
    }
    // A single vertex leaves no span, so there is no contour to build.
    if (spanCount < 1) {
        return nullptr;
    }
    std::unique_ptr<veContourData> block = veContourDataNew(spanCount, firstX, firstY, firstZ);
    if (!block) {
        return nullptr;
    }
    double x = firstX, y = firstY, z = firstZ;
    const auto writeSpan = [&](int index) {
        // Uses the vertex and bulge read last, which describe the start of the span, so it must
        // run before the next vertex is fetched.
        veContourRecord record = block->Record(index);
        record.SetPoint(x, y);
        if (bulge == 0) {
            record.SetLine();
        } else {
            record.SetArc(bulge);
        }
    };
    for (int i = 1; i < vertexCount; ++i) {
        writeSpan(i - 1);
        engine.PlineGetVer(entity, i, x, y, z);
        // The bulge read at a vertex belongs to the span that leaves it, so the last vertex's
        // value matters only when there is a closing span.
        bulge = engine.PlineGetPrm(entity, i);
    }
    if (closingSpan) {
        writeSpan(vertexCount - 1);
        // The closing span ends where the contour began, so the end record gets the first vertex
        // and not the last one read.
        x = firstX;
        y = firstY;
    }
    veContourRecord end = block->Record(spanCount);
    end.SetEnd(closed);
    end.SetPoint(x, y);
    return block;
}

std::unique_ptr<veContourData> veContourDataFromCadPath(veCadEngineAccess& engine, veCadHandle entity, int pathIndex,
                                                        int* pathCount, int* runningVertexIndex)
{
    const int paths = engine.EntityGetNumPaths(entity);
    if (pathCount != nullptr) {
        *pathCount = paths;
    }
    if (paths <= 0) {
        return nullptr;
    }
    pathIndex = std::clamp(pathIndex, 0, paths - 1);
    int first = 0;
    if (pathIndex >= 1) {
        if (runningVertexIndex == nullptr) {
            return nullptr;
        }
        // Vertices are numbered through all paths of the entity, so a later path needs the index
        // where the one before it stopped. With paths of 5 and 4 vertices the first call reads 0
        // to 4 and stores 5, and the second reads 5 to 8 and stores 9. Paths must therefore be
        // read in order with the same variable.
        first = *runningVertexIndex;
    }
    const int size = engine.EntityGetPathSize(entity, pathIndex);
    if (size <= 1) {
        return nullptr;
    }
    double firstX = 0, firstY = 0;
    engine.EntityGetVer(entity, first, firstX, firstY);
    std::unique_ptr<veContourData> block = veContourDataNew(size - 1, firstX, firstY, 0.0);
    if (!block) {
        return nullptr;
    }
    double x = firstX, y = firstY;
    for (int i = 0; i < size; ++i) {
        engine.EntityGetVer(entity, first + i, x, y);
        // The last vertex is also written as the start of a line; its record becomes the end
        // record below, for which x and y still hold that vertex.
        veContourRecord record = block->Record(i);
        record.SetPoint(x, y);
        record.SetLine();
    }
    if (runningVertexIndex != nullptr) {
        *runningVertexIndex = first + size;
    }
    veContourRecord end = block->Record(size - 1);
    // No tolerance is allowed here: the path is closed only if its last vertex repeats the first
    // exactly.
    end.SetEnd(x == firstX && y == firstY);
    end.SetPoint(x, y);
    return block;
}

std::unique_ptr<veContourData> veContourDataFromCadArc(veCadEngineAccess& engine, veCadHandle entity)
{
    switch (engine.ArcGetType(entity)) {
    case veCadEngineAccess::kArcCircle: {
        double x = 0, y = 0, z = 0;
        engine.ArcGetCenter(entity, x, y, z);
        return veContourDataCircle(x, y, z, engine.ArcGetRadius(entity));
    }
    case veCadEngineAccess::kArcArc: {
        double sx = 0, sy = 0, sz = 0, mx = 0, my = 0, mz = 0, ex = 0, ey = 0, ez = 0;
        engine.ArcGetStartPt(entity, sx, sy, sz);
        engine.ArcGetMidPt(entity, mx, my, mz);
        engine.ArcGetEndPt(entity, ex, ey, ez);
        const auto agree = [](double ax, double ay, double bx, double by) {
            return std::fabs(ax - bx) <= kArcPointTolerance && std::fabs(ay - by) <= kArcPointTolerance;
        };
        if (agree(sx, sy, ex, ey)) {
            if (agree(sx, sy, mx, my)) {
                return nullptr;
            }
            // Start and end meet: a full circle whose diameter runs from the
            // start to the middle point.
            const double cx = (sx + mx) / 2, cy = (sy + my) / 2, cz = (sz + mz) / 2;
            // A start of (2, 0) and a middle of (0, 0) at equal heights give the centre (1, 0) and
            // radius 1.
            const double radius = std::sqrt((sx - cx) * (sx - cx) + (sy - cy) * (sy - cy) + (sz - cz) * (sz - cz));
            return veContourDataCircle(cx, cy, cz, radius);
        }
        std::unique_ptr<veContourData> block = veContourDataNew(1, sx, sy, sz);
        if (!block) {
            return nullptr;
        }
        const double dx = ex - sx, dy = ey - sy;
        const double middleX = mx - sx, middleY = my - sy;
        const double chordSquared = dx * dx + dy * dy;
        // The inverse of GetArcMidPoint: the distance of the middle point from the chord, over
        // half the chord. For start (0, 0), end (2, 0) and middle (1, -1), this is 2 x (0 x 1 + 1
        // x 2) / 4 = 1, a half circle.
        const double bulge = chordSquared == 0 ? 0.0 : 2 * (dy * middleX - middleY * dx) / chordSquared;
        veContourRecord record = block->Record(0);
        record.SetPoint(sx, sy);
        // A bulge of 0 stays an arc here, and ApproximateArc later replaces it with its chord.
        record.SetArc(bulge);
        veContourRecord end = block->Record(1);
        end.SetEnd(false);
        end.SetPoint(ex, ey);
        return block;
    }
    case veCadEngineAccess::kArcPath:
        // Only the first path is taken. It starts at vertex 0, so no running index is needed and
        // both pointers may be null.
        return veContourDataFromCadPath(engine, entity, 0, nullptr, nullptr);
    default:
        return nullptr;
    }
}
