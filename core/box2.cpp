/*
 * Grows, tests and prints axis-aligned 2D boxes held as four bounds. Growing starts from the empty
 * state, in which the first point sets all four bounds.
 */
#include "core/box2.h"

#include <ostream>

void geBox2::Extend(double x, double y)
{
    // Without this branch the DBL_MAX minimums would drop to the point but the maximums would stay
    // at DBL_MAX.
    if (IsEmpty()) {
        minX = maxX = x;
        minY = maxY = y;
        return;
    }
    if (x < minX) minX = x;
    if (x > maxX) maxX = x;
    if (y < minY) minY = y;
    if (y > maxY) maxY = y;
}

void geBox2::Extend(const geBox2& other)
{
    if (other.IsEmpty()) {
        return;
    }
    // Two opposite corners are enough; if this box is empty, the first sets it and the second
    // grows it.
    Extend(other.minX, other.minY);
    Extend(other.maxX, other.maxY);
}

void geBox2::Inflate(double margin)
{
    // Emptiness is minX equal to geUnset, which a large enough margin would shift.
    if (IsEmpty()) {
        return;
    }
    minX -= margin;
    minY -= margin;
    maxX += margin;
    maxY += margin;
}

bool geBox2::Contains(const gePoint2& point, double tolerance) const
{
    return minX - tolerance <= point.x && point.x <= maxX + tolerance && minY - tolerance <= point.y &&
           point.y <= maxY + tolerance;
}

bool geBox2::ContainsStrict(const gePoint2& point, double tolerance) const
{
    // With maxX 10 and tolerance 0.5, x = 10.5 fails here but passes in Contains.
    return minX - tolerance < point.x && point.x < maxX + tolerance && minY - tolerance < point.y &&
           point.y < maxY + tolerance;
}

bool geBox2::ContainsBox(const geBox2& other) const
{
    return other.minX >= minX && other.maxX <= maxX && other.minY >= minY && other.maxY <= maxY;
}

bool geBox2::Overlaps(const geBox2& other, bool touching, double tolerance) const
{
    // The bounds of an empty box are all DBL_MAX, which would meet another
    // empty box; empty boxes hold nothing, so they overlap nothing.
    if (IsEmpty() || other.IsEmpty()) {
        return false;
    }
    const double left = minX - tolerance;
    const double right = maxX + tolerance;
    const double bottom = minY - tolerance;
    const double top = maxY + tolerance;
    // With right at 10, another box starting at x = 10 overlaps only if touching is set.
    if (touching) {
        return !(other.minX > right || other.maxX < left || other.minY > top || other.maxY < bottom);
    }
    return !(other.minX >= right || other.maxX <= left || other.minY >= top || other.maxY <= bottom);
}

std::ostream& operator<<(std::ostream& stream, const geBox2& box)
{
    if (box.IsEmpty()) {
        return stream << "[empty]";
    }
    return stream << '[' << box.minX << ", " << box.minY << " .. " << box.maxX << ", " << box.maxY << ']';
}
