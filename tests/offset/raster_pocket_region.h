#pragma once
// A pocket-sized region for the raster fill's tests and benchmark: a
// 1000 x 600 mm rectangle with 20 islands in a 5 x 4 grid, alternately
// circles of radius 40 mm (as arcs) and 70 x 50 mm rectangles, all clockwise.

#include <memory>

#include "core/contour.h"
#include "core/contour_group.h"

namespace raster_test {

inline constexpr double kPocketWidthMM = 1000.0;
inline constexpr double kPocketHeightMM = 600.0;

inline std::unique_ptr<vdContourGroup> pocketWithTwentyIslands(double tolerance)
{
    auto region = std::make_unique<vdContourGroup>(true);
    auto outline = std::make_unique<vdContour>(-1, tolerance);
    outline->MoveTo2D({0, 0});
    outline->LineTo2D({kPocketWidthMM, 0});
    outline->LineTo2D({kPocketWidthMM, kPocketHeightMM});
    outline->LineTo2D({0, kPocketHeightMM});
    outline->LineTo2D({0, 0});
    region->AddContour(outline.release());
    for (int column = 0; column < 5; ++column) {
        for (int row = 0; row < 4; ++row) {
            const double x = 100.0 + column * 200.0;
            const double y = 75.0 + row * 150.0;
            auto island = std::make_unique<vdContour>(-1, tolerance);
            if ((column + row) % 2 == 0) {
                island->MoveTo2D({x + 40.0, y});
                island->ArcTo2D({x - 40.0, y}, -1.0);
                island->ArcTo2D({x + 40.0, y}, -1.0);
            } else {
                island->MoveTo2D({x - 35.0, y - 25.0});
                island->LineTo2D({x - 35.0, y + 25.0});
                island->LineTo2D({x + 35.0, y + 25.0});
                island->LineTo2D({x + 35.0, y - 25.0});
                island->LineTo2D({x - 35.0, y - 25.0});
            }
            region->AddContour(island.release());
        }
    }
    return region;
}

}  // namespace raster_test
