#pragma once
// gePoint3: a 3D point that doubles as a vector. The default point is unset
// (all three components geUnset); it is unset when any component is.

#include <cmath>
#include <iosfwd>
#include <utility>

#include "core/point2.h"

struct gePoint3 {
    double x = geUnset;
    double y = geUnset;
    double z = geUnset;

    constexpr gePoint3() = default;
    constexpr gePoint3(double xValue, double yValue, double zValue) : x(xValue), y(yValue), z(zValue) {}
    // The homogeneous form (x, y, 1) of a 2D point, as geMatrix3 takes it.
    constexpr explicit gePoint3(const gePoint2& point) : x(point.x), y(point.y), z(1.0) {}
    // The point (x, y) with the given z.
    constexpr gePoint3(const gePoint2& point, double zValue) : x(point.x), y(point.y), z(zValue) {}

    gePoint3& Set(double xValue, double yValue, double zValue)
    {
        x = xValue;
        y = yValue;
        z = zValue;
        return *this;
    }
    void SetUnset() { x = y = z = geUnset; }
    bool IsUnset() const { return x == geUnset || y == geUnset || z == geUnset; }
    // x and y, dropping z.
    gePoint2 XY() const { return {x, y}; }

    // Components by index 0 to 2.
    double& operator[](int index) { return index == 0 ? x : (index == 1 ? y : z); }
    double operator[](int index) const { return index == 0 ? x : (index == 1 ? y : z); }

    gePoint3 operator+(const gePoint3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    gePoint3 operator-(const gePoint3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    gePoint3 operator-() const { return {-x, -y, -z}; }
    gePoint3 operator*(double factor) const { return {x * factor, y * factor, z * factor}; }
    // Multiplies by the reciprocal of the factor.
    gePoint3 operator/(double factor) const { return *this * (1.0 / factor); }
    gePoint3& operator+=(const gePoint3& o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    gePoint3& operator-=(const gePoint3& o)
    {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    gePoint3& operator*=(double factor)
    {
        x *= factor;
        y *= factor;
        z *= factor;
        return *this;
    }
    gePoint3& operator/=(double factor) { return *this *= 1.0 / factor; }

    bool operator==(const gePoint3&) const = default;

    double LengthSquared() const { return x * x + y * y + z * z; }
    double Length() const { return std::sqrt(LengthSquared()); }
    // Divides by the length in place; no test for a zero vector.
    gePoint3& Normalise() { return *this /= Length(); }
    // True when the squared 3D distance is strictly below distance squared.
    bool IsWithin(const gePoint3& other, double distance) const
    {
        return (*this - other).LengthSquared() < distance * distance;
    }
};

inline gePoint3 operator*(double factor, const gePoint3& vector) { return vector * factor; }

inline double geDot(const gePoint3& a, const gePoint3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline gePoint3 geCross(const gePoint3& a, const gePoint3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline void geSwap(gePoint3& a, gePoint3& b) { std::swap(a, b); }
inline gePoint3 gePointMidpoint(const gePoint3& a, const gePoint3& b)
{
    return {(a.x + b.x) * 0.5, (a.y + b.y) * 0.5, (a.z + b.z) * 0.5};
}

// The point of the segment a-b nearest p: a when p projects before a, b when
// it projects beyond b (also for a zero-length segment), else the projection.
gePoint3 geClosestPointOnSegment(const gePoint3& a, const gePoint3& b, const gePoint3& p);

std::ostream& operator<<(std::ostream& stream, const gePoint3& point);
