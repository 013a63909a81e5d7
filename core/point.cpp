/*
 * Prints points as bracketed component lists and finds the nearest point on a segment.
 */
#include <ostream>

#include "core/point4.h"

std::ostream& operator<<(std::ostream& stream, const gePoint2& point)
{
    return stream << '(' << point.x << ", " << point.y << ')';
}

std::ostream& operator<<(std::ostream& stream, const gePoint3& point)
{
    return stream << '(' << point.x << ", " << point.y << ", " << point.z << ')';
}

std::ostream& operator<<(std::ostream& stream, const gePoint4& point)
{
    return stream << '(' << point.x << ", " << point.y << ", " << point.z << ", " << point.w << ')';
}

gePoint3 geClosestPointOnSegment(const gePoint3& a, const gePoint3& b, const gePoint3& p)
{
    const gePoint3 direction = b - a;
    // s is the projection times the squared length, so both ends are decided before any division:
    // a = (0, 0, 0), b = (4, 0, 0), p = (1, 3, 0) give 4 of 16, a quarter.
    const double s = geDot(direction, p - a);
    if (s <= 0.0) {
        return a;
    }
    const double lengthSquared = direction.LengthSquared();
    if (lengthSquared <= s) {
        return b;
    }
    return a + direction * (s / lengthSquared);
}
