#pragma once
// A plate with islands to pocket, and the end mill that pockets it: the set-up
// the pocket fingerprint tests and the pocket benchmark share (the benchmark
// measures a larger plate of the same kind).

#include <memory>

#include "core/contour.h"
#include "core/contour_group.h"
#include "machining/tool_shapes.h"

namespace pocket_plates {

inline std::unique_ptr<vdContour> rectangle(double x0, double y0, double x1, double y1, double tolerance)
{
    auto contour = std::make_unique<vdContour>(-1, tolerance);
    contour->MoveTo2D({x0, y0});
    contour->LineTo2D({x1, y0});
    contour->LineTo2D({x1, y1});
    contour->LineTo2D({x0, y1});
    contour->LineTo2D({x0, y0});
    return contour;
}

// A width x height plate (lower left at the origin) with `islands` islands in
// rows of `perRow`, `step` apart from the first centre: even ones circles of
// two arcs, odd ones rectangles.
struct PlateLayout {
    double width;
    double height;
    int islands;
    int perRow;
    double firstX;
    double firstY;
    double stepX;
    double stepY;
    double circleRadius;
    double rectangleHalfWidth;
    double rectangleHalfHeight;
};

inline std::unique_ptr<vdContourGroup> plateWithIslands(const PlateLayout& plate, double tolerance)
{
    auto group = std::make_unique<vdContourGroup>(true);
    group->AddContour(rectangle(0, 0, plate.width, plate.height, tolerance).release());
    for (int k = 0; k < plate.islands; ++k) {
        const double cx = plate.firstX + (k % plate.perRow) * plate.stepX;
        const double cy = plate.firstY + (k / plate.perRow) * plate.stepY;
        if (k % 2 == 0) {
            const double r = plate.circleRadius;
            auto circle = std::make_unique<vdContour>(-1, tolerance);
            circle->MoveTo2D({cx + r, cy});
            circle->ArcTo2D({cx - r, cy}, 1.0);
            circle->ArcTo2D({cx + r, cy}, 1.0);
            group->AddContour(circle.release());
        } else {
            const double w = plate.rectangleHalfWidth;
            const double h = plate.rectangleHalfHeight;
            group->AddContour(rectangle(cx - w, cy - h, cx + w, cy + h, tolerance).release());
        }
    }
    return group;
}

// A millimetre end mill at 1200 mm/min, plunging at 400; named when a name
// is given.
inline mcEndMillTool endMill(double diameter, double stepdown, double stepover, const char* name = nullptr)
{
    mcToolData data;
    data.unitsMm = true;
    data.toolDia = diameter;
    data.stepdown = stepdown;
    data.stepover = stepover;
    data.feedRate = 1200.0;
    data.plungeRate = 400.0;
    data.rateUnits = mcRateMmPerMinute;
    if (name != nullptr)
        data.SetName(name);
    return mcEndMillTool(data);
}

}  // namespace pocket_plates
