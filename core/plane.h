#pragma once
// gePlane: the points p with dot(normal, p) = d. The normal is not normalised.

#include "core/point3.h"

struct gePlane {
    gePoint3 normal;
    double d = 0.0;

    gePlane() = default;
    gePlane(const gePoint3& normalValue, double dValue) : normal(normalValue), d(dValue) {}

    // For the line p + t direction: false with t = 0 when the line is parallel
    // (|dot(normal, direction)| below 1e-14), else true with the meeting t.
    bool IntersectParameter(const gePoint3& p, const gePoint3& direction, double& t) const;
    // The meeting point; false when parallel, or when it lies behind p (t < 0)
    // and allowBehind is clear.
    bool IntersectLine(const gePoint3& p, const gePoint3& direction, gePoint3& point, bool allowBehind) const;
};
