/*
 * Fits a rectangle to the view, with the far limits at the full width and height, not one less.
 */
#include "view3d/relief_view.h"

#include <algorithm>
#include <utility>

z3kImageRect z3kReliefView::ClampRectToView(z3kImageRect rect) const
{
    const int width = ViewWidth();
    const int height = ViewHeight();
    // A negative size counts as 0, since std::clamp needs its upper bound no lower than its lower.
    rect.x0 = std::clamp(rect.x0, 0, std::max(width, 0));
    rect.x1 = std::clamp(rect.x1, 0, std::max(width, 0));
    rect.y0 = std::clamp(rect.y0, 0, std::max(height, 0));
    rect.y1 = std::clamp(rect.y1, 0, std::max(height, 0));
    if (rect.x0 > rect.x1)
        std::swap(rect.x0, rect.x1);
    if (rect.y0 > rect.y1)
        std::swap(rect.y0, rect.y1);
    return rect;
}
