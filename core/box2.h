#pragma once
// geBox2: an axis-aligned 2D box. Empty while minX is geUnset (DBL_MAX); the
// default box and Reset set all four bounds to geUnset.

#include <iosfwd>

#include "core/point2.h"

struct geBox2 {
    double minX = geUnset;
    double minY = geUnset;
    double maxX = geUnset;
    double maxY = geUnset;

    constexpr geBox2() = default;
    // The smallest box holding both corners.
    geBox2(const gePoint2& corner1, const gePoint2& corner2)
    {
        Extend(corner1);
        Extend(corner2);
    }

    void Reset() { minX = minY = maxX = maxY = geUnset; }
    bool IsEmpty() const { return minX == geUnset; }

    // An empty box becomes the point; otherwise the bounds grow to hold it.
    void Extend(double x, double y);
    void Extend(const gePoint2& point) { Extend(point.x, point.y); }
    // No change for an empty other box; else extends by its two corners.
    void Extend(const geBox2& other);

    // 0 for an empty box.
    double Width() const { return IsEmpty() ? 0.0 : maxX - minX; }
    double Height() const { return IsEmpty() ? 0.0 : maxY - minY; }
    gePoint2 Centre() const { return {(minX + maxX) * 0.5, (minY + maxY) * 0.5}; }
    // Moves every side outwards by the margin; an empty box stays empty.
    void Inflate(double margin);

    // Inclusive: the point lies in the box grown by tolerance on every side.
    bool Contains(const gePoint2& point, double tolerance = 0.0) const;
    // Strictly inside the box grown by tolerance.
    bool ContainsStrict(const gePoint2& point, double tolerance = 0.0) const;
    // The other box lies inside this one, edges included.
    bool ContainsBox(const geBox2& other) const;
    // False when other lies beyond any side of this box grown by tolerance.
    // With touching set, boxes that only touch (after growing) overlap; without
    // it they do not. An empty box overlaps nothing.
    bool Overlaps(const geBox2& other, bool touching, double tolerance = 0.0) const;
    // The arguments are (other, touching, tolerance): refuse the swapped order.
    bool Overlaps(const geBox2& other, double tolerance, bool touching) const = delete;

    bool operator==(const geBox2&) const = default;
};

std::ostream& operator<<(std::ostream& stream, const geBox2& box);
