#pragma once
// geBox3: an axis-aligned 3D box with the conventions of geBox2 (empty while
// minX is geUnset).

#include <array>
#include <iosfwd>

#include "core/point3.h"

// How a segment crosses one slab of a box (geClipSlab).
enum class geSlabClip { Unchanged = 0, Miss = 1, Clipped = 2 };

// Clips the parameter range [t0, t1] of p + t d against the slab
// [minValue, maxValue] of one axis; a |d| below 1e-14 is parallel.
geSlabClip geClipSlab(double p, double d, double minValue, double maxValue, double& t0, double& t1);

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
    bool ClipSegment(const gePoint3& p, const gePoint3& d, gePoint3& entry, gePoint3& exit) const;

    bool operator==(const geBox3&) const = default;
};

std::ostream& operator<<(std::ostream& stream, const geBox3& box);
