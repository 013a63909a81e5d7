/*
 * Works out angles, sides, line meetings and circles from cross and dot products, keeping no
 * state. Both public angle functions reduce their input to two directions for one shared helper,
 * and the intersection of point pairs builds two line equations for the solver. Failure comes back
 * as a value: an empty optional, a status, a default point or a zero radius.
 */
#include "core/geometry2d.h"

#include <cmath>
#include <numbers>

namespace {
constexpr double kTwoPi = 6.283185307179586;

double anticlockwiseAngle(const gePoint2& from, const gePoint2& to)
{
    const double cross = geCross(from, to);
    const double dot = geDot(from, to);
    if (cross == 0.0 && dot == 0.0) {
        return 0.0;
    }
    double angle = std::atan2(cross, dot);
    // atan2 answers between -pi and pi, so clockwise turns are moved up a full turn: from (1, 0)
    // to (0, -1) gives -pi/2, then 3 pi/2.
    if (angle < 0.0) {
        angle += kTwoPi;
    }
    return angle;
}
}  // namespace

double geAngleAtVertex(const gePoint2& p1, const gePoint2& vertex, const gePoint2& p2)
{
    return anticlockwiseAngle(p1 - vertex, p2 - vertex);
}

double geAngleBetween(const gePoint2& a, const gePoint2& b)
{
    // Reversing a measures from the way back: with a = (1, 0), a left turn to (0, 1) gives 3 pi/2
    // and a right turn to (0, -1) gives pi/2.
    return anticlockwiseAngle(-a, b);
}

int geSideOfLine(const gePoint2& p, const gePoint2& a, const gePoint2& b)
{
    // The cross product grows with the length of a->b, so the tolerance is not a distance from the
    // line.
    const double cross = geCross(b - a, p - a);
    if (std::fabs(cross) < geZeroCrossTolerance) {
        return 0;
    }
    return cross > 0.0 ? 1 : -1;
}

geLine geLineEquation(const gePoint2& p1, const gePoint2& p2)
{
    return {p1.y - p2.y, p2.x - p1.x, p1.x * p2.y - p1.y * p2.x};
}

std::optional<std::array<double, 4>> geInverse2x2(double m00, double m01, double m10, double m11)
{
    const double det = m00 * m11 - m01 * m10;
    if (det == 0.0) {
        return std::nullopt;
    }
    const double reciprocal = 1.0 / det;
    return std::array<double, 4>{m11 * reciprocal, -m01 * reciprocal, -m10 * reciprocal, m00 * reciprocal};
}

geSolveLinesResult geSolveLines(const geLine& first, const geLine& second)
{
    geSolveLinesResult result;
    if (first.a == 0.0 && first.b == 0.0) {
        result.status = geLinesMeet::FirstDegenerate;
        return result;
    }
    if (second.a == 0.0 && second.b == 0.0) {
        result.status = geLinesMeet::SecondDegenerate;
        return result;
    }
    // The columns of the matrix are the two normals: [[A1, A2], [B1, B2]].
    if (geInverse2x2(first.a, second.a, first.b, second.b)) {
        // The inverse serves only as the test for a nonzero determinant; the point comes from
        // Cramer's rule with the same determinant.
        const double det = first.a * second.b - second.a * first.b;
        result.status = geLinesMeet::Meet;
        result.point = {(first.b * second.c - first.c * second.b) / det,
                        (first.c * second.a - first.a * second.c) / det};
        return result;
    }
    // Compares the constants after scaling by a nonzero coefficient of the first line. For x + y -
    // 1 = 0 and 2x + 2y - 2 = 0 both products are -2, so the lines are the same; with -3 as the
    // second constant they are parallel. The comparison is exact.
    const double firstScale = first.a != 0.0 ? second.a : second.b;
    const double secondScale = first.a != 0.0 ? first.a : first.b;
    result.status = firstScale * first.c == second.c * secondScale ? geLinesMeet::Same : geLinesMeet::Parallel;
    return result;
}

gePoint2 geLineIntersection(const gePoint2& a1, const gePoint2& a2, const gePoint2& b1, const gePoint2& b2)
{
    if (a1.IsWithin(a2, geLineDefiningDistance) || b1.IsWithin(b2, geLineDefiningDistance)) {
        return {};
    }
    const geSolveLinesResult solved = geSolveLines(geLineEquation(a1, a2), geLineEquation(b1, b2));
    if (solved.status != geLinesMeet::Meet) {
        return {};
    }
    return solved.point;
}

double geCircleThrough3Points(const gePoint2& p1, const gePoint2& p2, const gePoint2& p3, gePoint2& centre)
{
    const double determinant = (p2.y - p3.y) * (p1.x - p2.x) - (p2.x - p3.x) * (p1.y - p2.y);
    if (std::fabs(determinant) < geCollinearDeterminant) {
        return 0.0;
    }
    // The centre c solves (p1 - p2).c = k and (p2 - p3).c = m, the two perpendicular bisectors.
    // For (1, 0), (0, 1), (-1, 0) both k and m are 0 and the determinant is 2, giving centre (0,
    // 0) and radius 1.
    const double h = p2.x * p2.x + p2.y * p2.y;
    const double k = (p1.x * p1.x + p1.y * p1.y - h) / 2.0;
    const double m = (h - p3.x * p3.x - p3.y * p3.y) / 2.0;
    centre.x = ((p2.y - p3.y) * k - (p1.y - p2.y) * m) / determinant;
    centre.y = ((p1.x - p2.x) * m - (p2.x - p3.x) * k) / determinant;
    return (p1 - centre).Length();
}
