/*
 * Grows, tests and prints axis-aligned 3D boxes, and lists their corners; an empty box takes its
 * bounds from the first point it is given.
 */
#include "core/box3.h"

#include <cmath>
#include <ostream>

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
    // An empty box has no real corners, so its bounds must not reach the point overload.
    if (other.IsEmpty()) {
        return;
    }
    Extend(other.minX, other.minY, other.minZ);
    Extend(other.maxX, other.maxY, other.maxZ);
}

bool geBox3::Contains(const gePoint3& point, double tolerance) const
{
    // Edges count as inside: with maxZ 10 and tolerance 0.5, z = 10.5 still passes.
    return minX - tolerance <= point.x && point.x <= maxX + tolerance && minY - tolerance <= point.y &&
           point.y <= maxY + tolerance && minZ - tolerance <= point.z && point.z <= maxZ + tolerance;
}

std::array<gePoint3, 8> geBox3::GetCorners() const
{
    // Corners 0 to 3 go round the minZ face counter-clockwise seen from +z, and corner i + 4 lies
    // directly above corner i.
    return {gePoint3{minX, minY, minZ}, gePoint3{maxX, minY, minZ}, gePoint3{maxX, maxY, minZ},
            gePoint3{minX, maxY, minZ}, gePoint3{minX, minY, maxZ}, gePoint3{maxX, minY, maxZ},
            gePoint3{maxX, maxY, maxZ}, gePoint3{minX, maxY, maxZ}};
}

std::ostream& operator<<(std::ostream& stream, const geBox3& box)
{
    if (box.IsEmpty()) {
        return stream << "[empty]";
    }
    return stream << '[' << box.minX << ", " << box.minY << ", " << box.minZ << " .. " << box.maxX << ", "
                  << box.maxY << ", " << box.maxZ << ']';
}
