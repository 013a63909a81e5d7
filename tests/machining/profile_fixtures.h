#pragma once
// Contours and groups for the profile, contour-group and drilling builder tests.

#include <memory>
#include <vector>

#include "core/contour.h"
#include "core/contour_group.h"

namespace pffix {

// Closed rectangle, anticlockwise from (x0, y0).
inline std::unique_ptr<vdContour> rectangle(double x0, double y0, double x1, double y1, double tolerance = 0.001)
{
    auto contour = std::make_unique<vdContour>(0, tolerance);
    contour->AddLine2D({x0, y0}, {x1, y0});
    contour->LineTo2D({x1, y1});
    contour->LineTo2D({x0, y1});
    contour->LineTo2D({x0, y0});
    return contour;
}

// Closed rectangle, anticlockwise from the middle of its bottom side.
inline std::unique_ptr<vdContour> rectangleFromMiddle(double x0, double y0, double x1, double y1)
{
    auto contour = std::make_unique<vdContour>(0, 0.001);
    const double middle = (x0 + x1) / 2;
    contour->AddLine2D({middle, y0}, {x1, y0});
    contour->LineTo2D({x1, y1});
    contour->LineTo2D({x0, y1});
    contour->LineTo2D({x0, y0});
    contour->LineTo2D({middle, y0});
    return contour;
}

// Closed circle of two half arcs, anticlockwise from (cx + r, cy).
inline std::unique_ptr<vdContour> circle(double cx, double cy, double r, double tolerance = 0.001)
{
    auto contour = std::make_unique<vdContour>(0, tolerance);
    contour->AddArc2D({cx + r, cy}, {cx - r, cy}, 1.0);
    contour->ArcTo2D({cx + r, cy}, 1.0);
    return contour;
}

inline std::unique_ptr<vdContour> point(double x, double y)
{
    auto contour = std::make_unique<vdContour>(0, 0.001);
    contour->MoveTo({x, y, 0.0});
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

template <typename... C>
std::unique_ptr<vdContourGroup> groupOf(C... contours)
{
    std::vector<std::unique_ptr<vdContour>> list;
    (list.push_back(std::move(contours)), ...);
    return group(std::move(list));
}

inline std::unique_ptr<vdContour> linked(std::unique_ptr<vdContour> contour)
{
    contour->SetChainMark(true);
    return contour;
}

}  // namespace pffix
