#pragma once
// vdVoronoiPathBuilder: what the offset builder emits paths into (a contour
// implements it).

#include "core/point3.h"

class vdVoronoiPathBuilder {
public:
    virtual ~vdVoronoiPathBuilder() = default;
    // Appends a line span of code 1; false when the span is not added.
    virtual bool AddLine(const gePoint3& start, const gePoint3& end) = 0;
    // Appends an arc span of code 0 (bulge positive anticlockwise); false when
    // the span is not added.
    virtual bool AddArc(const gePoint3& start, const gePoint3& end, double bulge) = 0;
    // False for an unset point, true for an empty path, otherwise whether the
    // path built so far ends within its tolerance of the point.
    virtual bool EndsAt(const gePoint3& point) const = 0;
};
