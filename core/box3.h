#pragma once
// geBox3: an axis-aligned 3D box with the conventions of geBox2 (empty while
// minX is geUnset).

#include <array>
#include <cmath>
#include <iosfwd>

#include "core/geometry_tolerances.h"
#include "core/point3.h"

// How a segment crosses one slab of a box (geClipSlab).
enum class geSlabClip { Unchanged = 0, Miss = 1, Clipped = 2 };

// Clips the parameter range [t0, t1] of p + t d against the slab
// [minValue, maxValue] of one axis; a |d| below 1e-14 is parallel. Inline:
// the 3D view clips one ray per pixel.
inline geSlabClip geClipSlab(double p, double d, double minValue, double maxValue, double& t0, double& t1)
{
    if (std::fabs(d) < geZeroCrossTolerance)
        return minValue <= p && p <= maxValue ? geSlabClip::Unchanged : geSlabClip::Miss;
    const double tEnter = ((d < 0.0 ? maxValue : minValue) - p) / d;
    const double tExit = ((d < 0.0 ? minValue : maxValue) - p) / d;
    if (t0 > tExit || tEnter > t1)
        return geSlabClip::Miss;
    if (t0 >= tEnter && t1 <= tExit)
        return geSlabClip::Unchanged;
    if (t0 < tEnter)
        t0 = tEnter;
    if (t1 > tExit)
        t1 = tExit;
    return geSlabClip::Clipped;
}

struct geBox3 {
    double minX = geUnset;
    double minY = geUnset;
    double minZ = geUnset;
    double maxX = geUnset;
    double maxY = geUnset;
    double maxZ = geUnset;

    constexpr geBox3() = default;
    geBox3(const gePoint3& corner1, const gePoint3& corner2)
    {
        Extend(corner1);
        Extend(corner2);
    }

    void Reset() { minX = minY = minZ = maxX = maxY = maxZ = geUnset; }
    bool IsEmpty() const { return minX == geUnset; }

    void Extend(double x, double y, double z);
    void Extend(const gePoint3& point) { Extend(point.x, point.y, point.z); }
    void Extend(const geBox3& other);

    // Side lengths; 0 for an empty box.
    double Width() const { return IsEmpty() ? 0.0 : maxX - minX; }
    double Height() const { return IsEmpty() ? 0.0 : maxY - minY; }
    double Depth() const { return IsEmpty() ? 0.0 : maxZ - minZ; }
    gePoint3 Centre() const { return {(minX + maxX) * 0.5, (minY + maxY) * 0.5, (minZ + maxZ) * 0.5}; }

    // Inclusive, grown by tolerance on every side.
    bool Contains(const gePoint3& point, double tolerance = 0.0) const;
    // The four corners on minZ anticlockwise from (minX, minY), then the same on maxZ.
    std::array<gePoint3, 8> GetCorners() const;
    // Clips the segment p + t d, t in [0, 1], to the box. True with the entry and
    // exit points when some axis clipped it; false when it misses the box and
    // also when it lies wholly inside.
    bool ClipSegment(const gePoint3& p, const gePoint3& d, gePoint3& entry, gePoint3& exit) const
    {
        double t0 = 0.0;
        double t1 = 1.0;
        const geSlabClip x = geClipSlab(p.x, d.x, minX, maxX, t0, t1);
        if (x == geSlabClip::Miss)
            return false;
        const geSlabClip y = geClipSlab(p.y, d.y, minY, maxY, t0, t1);
        if (y == geSlabClip::Miss)
            return false;
        const geSlabClip z = geClipSlab(p.z, d.z, minZ, maxZ, t0, t1);
        if (z == geSlabClip::Miss)
            return false;
        if (x != geSlabClip::Clipped && y != geSlabClip::Clipped && z != geSlabClip::Clipped)
            return false;
        entry = p + d * t0;
        exit = p + d * t1;
        return true;
    }

    bool operator==(const geBox3&) const = default;
};

std::ostream& operator<<(std::ostream& stream, const geBox3& box);
