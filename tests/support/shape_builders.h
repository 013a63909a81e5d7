#pragma once
// Shapes the tests build again and again: closed rectangles and circles and
// an owning group of contours. Anticlockwise, so their areas are positive.

#include <memory>
#include <vector>

#include "core/contour.h"
#include "core/contour_group.h"

namespace testshape {

// Closed rectangle, anticlockwise from its corner (x0, y0).
inline std::unique_ptr<vdContour> rectangle(double x0, double y0, double x1, double y1, double tolerance = 0.001,
                                            int id = 0)
{
    auto contour = std::make_unique<vdContour>(id, tolerance);
    contour->AddLine2D({x0, y0}, {x1, y0});
    contour->LineTo2D({x1, y1});
    contour->LineTo2D({x0, y1});
    contour->LineTo2D({x0, y0});
    return contour;
}

// Closed rectangle drawn as the drawing tools draw one: a move to (x, y),
// four lines anticlockwise, then Close; the caller owns it.
inline vdContour* drawnRectangle(double x, double y, double width, double height)
{
    auto* contour = new vdContour(-1, 0.001);
    contour->MoveTo2D({x, y});
    contour->LineTo2D({x + width, y});
    contour->LineTo2D({x + width, y + height});
    contour->LineTo2D({x, y + height});
    contour->LineTo2D({x, y});
    contour->Close(0.001);
    return contour;
}

inline vdContour* drawnSquare(double x, double y, double size)
{
    return drawnRectangle(x, y, size, size);
}

// Closed circle of two half arcs, anticlockwise from (cx + r, cy).
inline std::unique_ptr<vdContour> circle(double cx, double cy, double r, double tolerance = 0.001, int id = 0)
{
    auto contour = std::make_unique<vdContour>(id, tolerance);
    contour->AddArc2D({cx + r, cy}, {cx - r, cy}, 1.0);
    contour->ArcTo2D({cx + r, cy}, 1.0);
    return contour;
}

// An owning group of the contours, in order.
inline std::unique_ptr<vdContourGroup> group(std::vector<std::unique_ptr<vdContour>> contours)
{
    auto result = std::make_unique<vdContourGroup>(true);
    for (auto& contour : contours)
        result->AddContour(contour.release());
    return result;
}

}  // namespace testshape
