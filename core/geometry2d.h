#pragma once
// Free 2D geometry: angles, side of a line, intersection of two lines and the
// circle through three points. Angles are in radians.

#include <array>
#include <optional>

#include "core/point2.h"

// The anticlockwise angle at vertex from the direction vertex->p1 to the
// direction vertex->p2, in [0, 2 pi); 0 when both products vanish.
double geAngleAtVertex(const gePoint2& p1, const gePoint2& vertex, const gePoint2& p2);

// The anticlockwise angle at a joint from the way back along the incoming
// direction a to the outgoing direction b, in [0, 2 pi): a straight
// continuation gives pi; 0 when both products vanish (zero vectors).
double geAngleBetween(const gePoint2& a, const gePoint2& b);

// The side of p relative to the directed line a->b: 1 left, -1 right, 0 when
// |cross(b - a, p - a)| is below 1e-14.
int geSideOfLine(const gePoint2& p, const gePoint2& a, const gePoint2& b);
inline bool gePointRightOfLine(const gePoint2& p, const gePoint2& a, const gePoint2& b)
{
    return geSideOfLine(p, a, b) == -1;
}
inline bool gePointLeftOfLine(const gePoint2& p, const gePoint2& a, const gePoint2& b)
{
    return geSideOfLine(p, a, b) == 1;
}

// A line as A x + B y + C = 0.
struct geLine {
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
};

// The equation through two points: A = y1 - y2, B = x2 - x1, C = x1 y2 - y1 x2.
geLine geLineEquation(const gePoint2& p1, const gePoint2& p2);

// The inverse of the 2x2 matrix (m00, m01, m10, m11) row by row; none when the
// determinant is exactly 0.
std::optional<std::array<double, 4>> geInverse2x2(double m00, double m01, double m10, double m11);

// How two line equations meet.
enum class geLinesMeet {
    FirstDegenerate = -1,   // A1 = B1 = 0
    SecondDegenerate = -2,  // A2 = B2 = 0
    Parallel = 0,
    Meet = 1,               // one point
    Same = 2,               // the same line
};

struct geSolveLinesResult {
    geLinesMeet status = geLinesMeet::Parallel;
    gePoint2 point;  // set only for Meet
};
geSolveLinesResult geSolveLines(const geLine& first, const geLine& second);

// The meeting point of the infinite lines a1-a2 and b1-b2; unset when either
// pair of points lies within 1e-8, or the lines do not meet in one point.
gePoint2 geLineIntersection(const gePoint2& a1, const gePoint2& a2, const gePoint2& b1,
                            const gePoint2& b2);

// The radius of the circle through three points, writing its centre; 0 with
// the centre untouched when the points are collinear (determinant below 1e-6).
double geCircleThrough3Points(const gePoint2& p1, const gePoint2& p2, const gePoint2& p3, gePoint2& centre);
