/*
 * Meets a line with a plane: IntersectParameter solves for t, and IntersectLine turns that t into
 * a point.
 */
#include "core/plane.h"

#include <cmath>

bool gePlane::IntersectParameter(const gePoint3& p, const gePoint3& direction, double& t) const
{
    const double along = geDot(normal, direction);
    if (std::fabs(along) < geZeroCrossTolerance) {
        t = 0.0;
        return false;
    }
    // With normal (0, 0, 2), d = 4, p = (0, 0, 0) and direction (0, 0, 1), t is 4 / 2 = 2.
    t = -(geDot(normal, p) - d) / along;
    return true;
}

bool gePlane::IntersectLine(const gePoint3& p, const gePoint3& direction, gePoint3& point, bool allowBehind) const
{
    double t = 0.0;
    if (!IntersectParameter(p, direction, t)) {
        return false;
    }
    if (t < 0.0 && !allowBehind) {
        return false;
    }
    point = p + direction * t;
    return true;
}
