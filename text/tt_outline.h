#pragma once
// Glyph outlines in the TrueType native form the Windows glyph call gave:
// polygon records, each a header {uint32 record size in bytes, uint32 type
// 24, start point} followed by curve records {uint16 kind (1 line,
// 2 quadratic spline, 3 cubic), uint16 point count n, n points}; every
// coordinate a 16.16 fixed-point number (int32, little-endian). Fonts read
// through FreeType are written into this form, so one conversion turns every
// outline into contours.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/point2.h"

class vdContourGroup;

// The kinds of curve records.
enum txtTtCurveKind : uint16_t {
    txtTtLine = 1,
    txtTtQuadraticSpline = 2,
    txtTtCubicSpline = 3,
};

// A point in 16.16 fixed point.
struct txtFixedPoint {
    int32_t x = 0;
    int32_t y = 0;
};

// Writes polygon records. Points in font units are exact in 16.16 when they
// are whole numbers, as FreeType's unscaled outlines are.
class txtTtPolygonWriter {
public:
    void BeginPolygon(const txtFixedPoint& start);
    void AddCurve(uint16_t kind, const std::vector<txtFixedPoint>& points);
    // The records written so far.
    const std::vector<uint8_t>& GetBytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_headerAt = 0;
    bool m_open = false;
};

// Converts polygon records into a new owning group of closed contours (id
// -1, the given tolerance) of lines and cubic Beziers: a quadratic
// (P0, B, E) becomes the cubic with controls P0 + 2/3 (B - P0) and
// B + 1/3 (E - B), consecutive controls meeting at the midpoints of their
// fixed-point values (halved towards zero). Null for a polygon type other
// than 24, a cubic record or any other kind, a refused span or records that
// overrun the buffer. An empty buffer gives an empty group.
vdContourGroup* ConvertTtPolygons(const uint8_t* buffer, size_t size, double tolerance);
