/*
 * Converts glyph outlines in the TrueType polygon layout into contours, and builds buffers of that
 * layout. A buffer is a run of polygon records, each a 16-byte header (size, type, start point)
 * followed by curves of a 4-byte header (kind, point count) and 8-byte points. ConvertTtPolygons
 * steps from record to record by the stated sizes, and convertPolygon turns each into cubic spans
 * and then into a contour. One broken record makes the whole conversion null. The writer needs
 * BeginPolygon before AddCurve.
 */
#include "text/tt_outline.h"

#include <cstring>
#include <memory>

#include "core/contour_group.h"
#include "text/text_tolerances.h"

namespace {
constexpr uint32_t kPolygonType = 24;
constexpr size_t kPolygonHeaderBytes = 16;
constexpr size_t kCurveHeaderBytes = 4;
constexpr size_t kPointBytes = 8;
constexpr double kFixedOne = 65536.0;

template <typename T>
T readAt(const uint8_t* buffer, size_t offset)
{
    // Copied bytewise because a cast pointer would need an aligned address. There is no range
    // check here: callers compare with the bytes left first.
    T value;
    std::memcpy(&value, buffer + offset, sizeof(T));
    return value;
}

template <typename T>
void append(std::vector<uint8_t>& bytes, T value)
{
    const size_t at = bytes.size();
    bytes.resize(at + sizeof(T));
    std::memcpy(bytes.data() + at, &value, sizeof(T));
}

txtFixedPoint readPoint(const uint8_t* buffer, size_t offset)
{
    return {readAt<int32_t>(buffer, offset), readAt<int32_t>(buffer, offset + 4)};
}

// Coordinates are 16.16 fixed point: 98304 becomes 1.5.
gePoint2 toPoint(const txtFixedPoint& point) { return {point.x / kFixedOne, point.y / kFixedOne}; }

// The midpoint of two fixed-point values as the original computed it: the
// sum halved by integer division (towards zero).
txtFixedPoint midpoint(const txtFixedPoint& a, const txtFixedPoint& b)
{
    // Summed in 64 bits, since two large int32 values could overflow. Halving -3 and 0 gives -1,
    // not -2.
    return {static_cast<int32_t>((static_cast<int64_t>(a.x) + b.x) / 2),
            static_cast<int32_t>((static_cast<int64_t>(a.y) + b.y) / 2)};
}

// One cubic span: first control, second control, end.
struct Triple {
    gePoint2 control1;
    gePoint2 control2;
    gePoint2 end;
};

// One polygon record from offset to offset + size; null when it is broken.
vdContour* convertPolygon(const uint8_t* buffer, size_t offset, size_t size, double tolerance)
{
    const txtFixedPoint start = readPoint(buffer, offset + 8);
    std::vector<Triple> triples;
    txtFixedPoint previous = start;
    size_t at = offset + kPolygonHeaderBytes;
    const size_t end = offset + size;
    while (at < end) {
        if (end - at < kCurveHeaderBytes) {
            return nullptr;
        }
        const uint16_t kind = readAt<uint16_t>(buffer, at);
        const uint16_t count = readAt<uint16_t>(buffer, at + 2);
        at += kCurveHeaderBytes;
        // Dividing the bytes left avoids a product: with 20 left, 20 / 8 = 2 points fit and a
        // count of 3 is refused.
        if ((end - at) / kPointBytes < count) {
            return nullptr;
        }
        std::vector<txtFixedPoint> points(count);
        for (uint16_t i = 0; i < count; ++i) {
            points[i] = readPoint(buffer, at + i * kPointBytes);
        }
        at += count * kPointBytes;
        // A spline of one point has no control and end pair, so it is taken as a line to that
        // point.
        if (kind == txtTtLine || (kind == txtTtQuadraticSpline && count == 1)) {
            for (const txtFixedPoint& point : points) {
                // A line is marked by swapped controls, the first at its end and the second at its
                // start, which is the pattern the straight test below looks for.
                triples.push_back({toPoint(point), toPoint(previous), toPoint(point)});
                previous = point;
            }
        } else if (kind == txtTtQuadraticSpline) {
            size_t i = 0;
            // All points but the last are controls, and between two neighbouring controls the
            // curve passes through their midpoint. Points c0, c1, e give two spans: c0 ending at
            // the midpoint of c0 and c1, then c1 ending at e. Stepping by one keeps c1 as the next
            // control; the last pair is used up together.
            while (i + 1 < points.size()) {
                const txtFixedPoint& control = points[i];
                txtFixedPoint endPoint;
                if (i + 2 == points.size()) {
                    endPoint = points[i + 1];
                    i += 2;
                } else {
                    endPoint = midpoint(points[i], points[i + 1]);
                    i += 1;
                }
                const gePoint2 p0 = toPoint(previous);
                const gePoint2 b = toPoint(control);
                const gePoint2 e = toPoint(endPoint);
                // The quadratic raised to an equal cubic: on one axis, p0 = 0, b = 3, e = 6 give
                // controls 2 and 4.
                triples.push_back({p0 + (b - p0) * (2.0 / 3.0), b + (e - b) * (1.0 / 3.0), e});
                previous = endPoint;
            }
        } else {
            return nullptr;
        }
    }
    // An open polygon is closed by a line back to its start. The test is on the fixed-point
    // integers, so it is exact.
    if (previous.x != start.x || previous.y != start.y) {
        triples.push_back({toPoint(start), toPoint(previous), toPoint(start)});
    }
    auto contour = std::make_unique<vdContour>(-1, tolerance);
    if (!contour->MoveTo2D(toPoint(start))) {
        return nullptr;
    }
    gePoint2 lastEnd = toPoint(start);
    for (const Triple& triple : triples) {
        // Lines pass through their swapped controls; a converted quadratic passes only when its
        // points almost coincide.
        const bool straight = triple.control2.IsWithin(lastEnd, txtStraightControlDistance) &&
                              triple.end.IsWithin(triple.control1, txtStraightControlDistance);
        const bool added = straight ? contour->LineTo2D(triple.end)
                                    : contour->BezierTo2D(triple.end, triple.control1, triple.control2);
        if (!added) {
            return nullptr;
        }
        lastEnd = triple.end;
    }
    return contour.release();
}
}  // namespace

void txtTtPolygonWriter::BeginPolygon(const txtFixedPoint& start)
{
    // Kept as an offset, not a pointer, because the vector may reallocate as it grows. The size
    // written first is that of a polygon without curves.
    m_headerAt = m_bytes.size();
    append<uint32_t>(m_bytes, kPolygonHeaderBytes);
    append<uint32_t>(m_bytes, kPolygonType);
    append<int32_t>(m_bytes, start.x);
    append<int32_t>(m_bytes, start.y);
    m_open = true;
}

void txtTtPolygonWriter::AddCurve(uint16_t kind, const std::vector<txtFixedPoint>& points)
{
    if (!m_open) {
        return;
    }
    append<uint16_t>(m_bytes, kind);
    append<uint16_t>(m_bytes, static_cast<uint16_t>(points.size()));
    for (const txtFixedPoint& point : points) {
        append<int32_t>(m_bytes, point.x);
        append<int32_t>(m_bytes, point.y);
    }
    // The header's size is rewritten after each curve, so the buffer is complete after every call:
    // one curve of 2 points gives 16 + 4 + 16 = 36.
    const uint32_t size = static_cast<uint32_t>(m_bytes.size() - m_headerAt);
    std::memcpy(m_bytes.data() + m_headerAt, &size, sizeof(size));
}

vdContourGroup* ConvertTtPolygons(const uint8_t* buffer, size_t size, double tolerance)
{
    // The caller owns the result. An empty buffer gives an empty group, not null.
    auto group = std::make_unique<vdContourGroup>(true);
    size_t at = 0;
    while (at < size) {
        if (size - at < kPolygonHeaderBytes) {
            return nullptr;
        }
        const uint32_t recordSize = readAt<uint32_t>(buffer, at);
        const uint32_t type = readAt<uint32_t>(buffer, at + 4);
        // The lower bound also makes every step move forward; a record size of 0 would otherwise
        // repeat the loop forever.
        if (type != kPolygonType || recordSize < kPolygonHeaderBytes || recordSize > size - at) {
            return nullptr;
        }
        vdContour* contour = convertPolygon(buffer, at, recordSize, tolerance);
        if (contour == nullptr) {
            return nullptr;
        }
        group->AddContour(contour);
        at += recordSize;
    }
    return group.release();
}
