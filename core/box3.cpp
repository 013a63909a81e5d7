#include "core/box3.h"

#include <cmath>
#include <ostream>

geSlabClip geClipSlab(double p, double d, double minValue, double maxValue, double& t0, double& t1)
{
    if (std::fabs(d) < geZeroCrossTolerance) {
        return minValue <= p && p <= maxValue ? geSlabClip::Unchanged : geSlabClip::Miss;
    }
    const double tEnter = ((d < 0.0 ? maxValue : minValue) - p) / d;
    const double tExit = ((d < 0.0 ? minValue : maxValue) - p) / d;
    if (t0 > tExit || tEnter > t1) {
        return geSlabClip::Miss;
    }
    if (t0 >= tEnter && t1 <= tExit) {
        return geSlabClip::Unchanged;
    }
    if (t0 < tEnter) t0 = tEnter;
    if (t1 > tExit) t1 = tExit;
    return geSlabClip::Clipped;
}

void geBox3::Extend(double x, double y, double z)
{
    if (IsEmpty()) {
        minX = maxX = x;
        minY = maxY = y;
        minZ = maxZ = z;
        return;
    }
    if (x < minX) minX = x;
    if (x > maxX) maxX = x;
    if (y < minY) minY = y;
    if (y > maxY) maxY = y;
    if (z < minZ) minZ = z;
    if (z > maxZ) maxZ = z;
}

void geBox3::Extend(const geBox3& other)
{
    if (other.IsEmpty()) {
        return;
    }
    Extend(other.minX, other.minY, other.minZ);
    Extend(other.maxX, other.maxY, other.maxZ);
}

bool geBox3::Contains(const gePoint3& point, double tolerance) const
{
    return minX - tolerance <= point.x && point.x <= maxX + tolerance && minY - tolerance <= point.y &&
           point.y <= maxY + tolerance && minZ - tolerance <= point.z && point.z <= maxZ + tolerance;
}

std::array<gePoint3, 8> geBox3::GetCorners() const
{
    return {gePoint3{minX, minY, minZ}, gePoint3{maxX, minY, minZ}, gePoint3{maxX, maxY, minZ},
            gePoint3{minX, maxY, minZ}, gePoint3{minX, minY, maxZ}, gePoint3{maxX, minY, maxZ},
            gePoint3{maxX, maxY, maxZ}, gePoint3{minX, maxY, maxZ}};
}

bool geBox3::ClipSegment(const gePoint3& p, const gePoint3& d, gePoint3& entry, gePoint3& exit) const
{
    double t0 = 0.0;
    double t1 = 1.0;
    const double mins[3] = {minX, minY, minZ};
    const double maxs[3] = {maxX, maxY, maxZ};
    bool clipped = false;
    for (int axis = 0; axis < 3; ++axis) {
        const geSlabClip answer = geClipSlab(p[axis], d[axis], mins[axis], maxs[axis], t0, t1);
        if (answer == geSlabClip::Miss) {
            return false;
        }
        clipped = clipped || answer == geSlabClip::Clipped;
    }
    if (!clipped) {
        return false;
    }
    entry = p + d * t0;
    exit = p + d * t1;
    return true;
}

std::ostream& operator<<(std::ostream& stream, const geBox3& box)
{
    if (box.IsEmpty()) {
        return stream << "[empty]";
    }
    return stream << '[' << box.minX << ", " << box.minY << ", " << box.minZ << " .. " << box.maxX << ", "
                  << box.maxY << ", " << box.maxZ << ']';
}
