#pragma once
// Plain polylines for the engine's test and benchmark inputs.

#include <vector>

namespace vdtest {

struct Point2 {
    double x, y;
};
using Polyline = std::vector<Point2>;

}  // namespace vdtest
