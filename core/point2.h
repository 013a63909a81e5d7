#pragma once
// gePoint2: a 2D point that doubles as a vector. A plain value: no base, no
// heap. A component equal to geUnset (DBL_MAX) marks the point unset; the
// default point is unset, so a grown array of points holds unset points.

#include <cmath>
#include <iosfwd>

#include "core/geometry_tolerances.h"

struct gePoint2 {
    double x = geUnset;
    double y = geUnset;

    constexpr gePoint2() = default;
    constexpr gePoint2(double xValue, double yValue) : x(xValue), y(yValue) {}

    gePoint2& Set(double xValue, double yValue)
    {
        x = xValue;
        y = yValue;
        return *this;
    }
    void SetUnset() { x = y = geUnset; }
    // True when either component is geUnset.
    bool IsUnset() const { return x == geUnset || y == geUnset; }

    gePoint2 operator+(const gePoint2& other) const { return {x + other.x, y + other.y}; }
    gePoint2 operator-(const gePoint2& other) const { return {x - other.x, y - other.y}; }
    gePoint2 operator-() const { return {-x, -y}; }
    gePoint2 operator*(double factor) const { return {x * factor, y * factor}; }
    gePoint2& operator+=(const gePoint2& other)
    {
        x += other.x;
        y += other.y;
        return *this;
    }
    gePoint2& operator-=(const gePoint2& other)
    {
        x -= other.x;
        y -= other.y;
        return *this;
    }
    gePoint2& operator*=(double factor)
    {
        x *= factor;
        y *= factor;
        return *this;
    }
    // Multiplies by the reciprocal of the factor.
    gePoint2& operator/=(double factor) { return *this *= 1.0 / factor; }
    gePoint2 operator/(double factor) const { return *this * (1.0 / factor); }

    // Exact comparison of both components.
    bool operator==(const gePoint2&) const = default;

    double LengthSquared() const { return x * x + y * y; }
    double Length() const { return std::sqrt(LengthSquared()); }
    // Divides by the length in place; the caller passes a non-zero vector
    // (a zero vector gives NaN components).
    gePoint2& Normalise() { return *this /= Length(); }
    // The vector turned clockwise by 90 degrees: (y, -x).
    gePoint2 Perpendicular() const { return {y, -x}; }
    // True when the squared distance to other is strictly below distance squared.
    bool IsWithin(const gePoint2& other, double distance) const
    {
        return (*this - other).LengthSquared() < distance * distance;
    }
};

inline gePoint2 operator*(double factor, const gePoint2& vector) { return vector * factor; }

inline double geDot(const gePoint2& a, const gePoint2& b) { return a.x * b.x + a.y * b.y; }
// The 2D cross product a.x b.y - a.y b.x: positive when b turns anticlockwise from a.
inline double geCross(const gePoint2& a, const gePoint2& b) { return a.x * b.y - a.y * b.x; }
// a + (b - a) t.
inline gePoint2 Lerp(const gePoint2& a, const gePoint2& b, double t) { return a + (b - a) * t; }
inline gePoint2 gePointMidpoint(const gePoint2& a, const gePoint2& b)
{
    return {(a.x + b.x) * 0.5, (a.y + b.y) * 0.5};
}

std::ostream& operator<<(std::ostream& stream, const gePoint2& point);
