/*
 * Makes small contours whose ownership passes by unique_ptr from helper to helper, so a shape can
 * go through linked and then into groupOf.
 */
#pragma once
// Contours and groups for the profile, contour-group and drilling builder tests.

#include <memory>
#include <vector>

#include "core/contour.h"
#include "core/contour_group.h"
#include "support/shape_builders.h"

namespace pffix {

using testshape::circle;
using testshape::group;
using testshape::rectangle;

// Closed rectangle, anticlockwise from the middle of its bottom side.
inline std::unique_ptr<vdContour> rectangleFromMiddle(double x0, double y0, double x1, double y1)
{
    auto contour = std::make_unique<vdContour>(0, 0.001);
    const double middle = (x0 + x1) / 2;
    // Starting mid-side splits the bottom in two: x0 = 0, x1 = 10 starts at 5 and gives five
    // lines, not four.
    contour->AddLine2D({middle, y0}, {x1, y0});
    contour->LineTo2D({x1, y1});
    contour->LineTo2D({x0, y1});
    contour->LineTo2D({x0, y0});
    contour->LineTo2D({middle, y0});
    return contour;
}

inline std::unique_ptr<vdContour> point(double x, double y)
{
    auto contour = std::make_unique<vdContour>(0, 0.001);
    contour->MoveTo({x, y, 0.0});
    return contour;
}


template <typename... C>
std::unique_ptr<vdContourGroup> groupOf(C... contours)
{
    // An initializer list would copy its elements, which unique_ptr forbids, so the fold moves
    // each in, keeping argument order.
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
