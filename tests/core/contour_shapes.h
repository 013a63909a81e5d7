#pragma once
// Shapes and archive helpers shared by the contour tests.

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/arc_span.h"
#include "core/contour.h"
#include "platform/archive.h"
#include "support/archive_bytes.h"

namespace contour_shapes {

// A polyline through the points (z 0); closed back to the first point when asked.
inline std::unique_ptr<vdContour> polyline(const std::vector<gePoint2>& points, bool closed,
                                           double tolerance = 0.01)
{
    auto contour = std::make_unique<vdContour>(-1, tolerance);
    contour->MoveTo2D(points.front());
    for (size_t i = 1; i < points.size(); ++i) {
        contour->LineTo2D(points[i]);
    }
    if (closed) {
        contour->LineTo2D(points.front());
    }
    return contour;
}

// An anticlockwise rectangle starting at its lower left corner.
inline std::unique_ptr<vdContour> rectangle(double x0, double y0, double x1, double y1,
                                            double tolerance = 0.01)
{
    return polyline({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, true, tolerance);
}

// An anticlockwise rectangle with quarter-arc corners of radius r.
inline std::unique_ptr<vdContour> roundedRectangle(double width, double height, double r,
                                                   double tolerance = 0.01)
{
    const double bulge = std::sqrt(2.0) - 1.0;
    auto contour = std::make_unique<vdContour>(-1, tolerance);
    contour->MoveTo2D({r, 0});
    contour->LineTo2D({width - r, 0});
    contour->ArcTo2D({width, r}, bulge);
    contour->LineTo2D({width, height - r});
    contour->ArcTo2D({width - r, height}, bulge);
    contour->LineTo2D({r, height});
    contour->ArcTo2D({0, height - r}, bulge);
    contour->LineTo2D({0, r});
    contour->ArcTo2D({r, 0}, bulge);
    return contour;
}

// Little-endian record builder for hand-made archive bytes.
struct RecordBytes {
    std::vector<uint8_t> bytes;
    template <typename T>
    RecordBytes& add(T value)
    {
        const auto* raw = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), raw, raw + sizeof(T));
        return *this;
    }
    RecordBytes& addClassTag(const char* name, uint16_t schema = 1)
    {
        add<uint16_t>(0xFFFF).add<uint16_t>(schema).add<uint16_t>(static_cast<uint16_t>(std::strlen(name)));
        bytes.insert(bytes.end(), name, name + std::strlen(name));
        return *this;
    }
};

inline double sumOfSpanLengths(const vdContour& contour, int type)
{
    double sum = 0.0;
    for (const vdSpan* span : contour.GetSpans()) {
        if (span->type == type) {
            sum += span->GetLength(contour.GetTolerance());
        }
    }
    return sum;
}

}  // namespace contour_shapes
