/*
 * A plain four-double value with scaling, subtraction, exact comparison and swapping; a 3D point
 * enters with w = 1, and nothing here divides by w afterwards.
 */
#pragma once
// gePoint4: the four-component row of a geMatrix4 (and a homogeneous point).

#include <iosfwd>
#include <utility>

#include "core/point3.h"

struct gePoint4 {
    // A default point is unset, not zero, so set all four components before doing arithmetic on
    // it.
    double x = geUnset;
    double y = geUnset;
    double z = geUnset;
    double w = geUnset;

    constexpr gePoint4() = default;
    constexpr gePoint4(double xValue, double yValue, double zValue, double wValue)
        : x(xValue), y(yValue), z(zValue), w(wValue) {}
    // (x, y, z, 1).
    constexpr explicit gePoint4(const gePoint3& point) : x(point.x), y(point.y), z(point.z), w(1.0) {}
    // Sets w to 1 as well, so the w held before is lost.
    gePoint4& operator=(const gePoint3& point)
    {
        *this = gePoint4(point);
        return *this;
    }

    // Components by index 0 to 3.
    double& operator[](int index) { return index == 0 ? x : index == 1 ? y : index == 2 ? z : w; }
    // Any index other than 0, 1 or 2 selects w.
    double operator[](int index) const { return index == 0 ? x : index == 1 ? y : index == 2 ? z : w; }

    gePoint4& operator-=(const gePoint4& o)
    {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        w -= o.w;
        return *this;
    }
    // Multiplies by the reciprocal of the factor.
    gePoint4& operator/=(double factor)
    {
        // A zero factor gives an infinite reciprocal, and zero components then become NaN.
        const double reciprocal = 1.0 / factor;
        x *= reciprocal;
        y *= reciprocal;
        z *= reciprocal;
        w *= reciprocal;
        return *this;
    }
    bool operator==(const gePoint4&) const = default;
};

inline gePoint4 operator*(double factor, const gePoint4& v)
{
    return {factor * v.x, factor * v.y, factor * v.z, factor * v.w};
}
inline void geSwap(gePoint4& a, gePoint4& b) { std::swap(a, b); }

std::ostream& operator<<(std::ostream& stream, const gePoint4& point);
