/*
 * Measures the flatness of a cubic curve, splits and evaluates it, and finds the point on it
 * nearest a given point. The nearest-point search turns the dot product of the curve's tangent and
 * its offset from the point into a degree-5 control polygon, whose zeros are the parameters where
 * the two are perpendicular. A recursive root finder halves that polygon until a piece is simple
 * enough to solve by its chord or the depth limit is reached. The roots then compete with both
 * ends of the curve. No state is kept between calls.
 */
#include "core/cubic_bezier.h"

#include <algorithm>
#include <cmath>

namespace {

// Subdivision depth and flatness tolerance of the root finder: 2^-65 is
// below what 64 halvings of [0, 1] can resolve.
constexpr int kRootDepth = 64;
const double kRootFlatness = std::ldexp(1.0, -(kRootDepth + 1));

// Zero is a sign of its own, so a control value of exactly 0 still registers as a change next to a
// positive or negative one.
int signOf(double value)
{
    return value < 0.0 ? -1 : (value > 0.0 ? 1 : 0);
}

// The x at which the chord of the polygon crosses y = 0.
double chordXIntercept(const gePoint2* polygon, int degree)
{
    // The end points must differ in y, or det is 0. From (0, 1) to (1, -1): xnm 1, ynm -2, det 2,
    // giving x = 1 / 2 = 0.5.
    const double xnm = polygon[degree].x - polygon[0].x;
    const double ynm = polygon[degree].y - polygon[0].y;
    const double xmk = polygon[0].x;
    const double ymk = polygon[0].y;
    // Intersect the chord with the x axis (the line from (0, 0) to (1, 0)).
    const double det = -ynm;
    return (xnm * ymk - ynm * xmk) / det;
}

}  // namespace

// The result is a squared distance, so limit must be squared too. With points (0,0), (1,2), (3,1),
// (4,0) the inner points give 5 - 1 = 4 and 10 - 9 = 1: the answer is 4, or 0 for any limit above
// 4.
double geCubicBezier::Flatness(double limit) const
{
    const gePoint2 chord = p[3] - p[0];
    const double chordLength = chord.Length();
    double largest = 0.0;
    for (int i = 1; i <= 2; ++i) {
        const gePoint2 q = p[i] - p[0];
        double distanceSquared = q.LengthSquared();
        // When the ends coincide there is no chord direction, and the plain distance from the
        // first point is used.
        if (chordLength > 0.0) {
            const double along = geDot(q, chord) / chordLength;
            distanceSquared -= along * along;
        }
        largest = std::max(largest, distanceSquared);
    }
    return largest < limit ? 0.0 : largest;
}

void geCubicBezier::Bisect(geCubicBezier& left, geCubicBezier& right) const
{
    const gePoint2 m01 = gePointMidpoint(p[0], p[1]);
    const gePoint2 m12 = gePointMidpoint(p[1], p[2]);
    const gePoint2 m23 = gePointMidpoint(p[2], p[3]);
    const gePoint2 m012 = gePointMidpoint(m01, m12);
    const gePoint2 m123 = gePointMidpoint(m12, m23);
    const gePoint2 c = gePointMidpoint(m012, m123);
    // Both halves are complete before either is assigned, so left or right may be this curve
    // itself.
    const geCubicBezier l{{p[0], m01, m012, c}};
    const geCubicBezier r{{c, m123, m23, p[3]}};
    left = l;
    right = r;
}

gePoint2 BezierEvaluate(const gePoint2* polygon, int degree, double t, gePoint2* left, gePoint2* right)
{
    degree = std::clamp(degree, 0, geBezierMaxDegree);
    gePoint2 table[geBezierMaxDegree + 1][geBezierMaxDegree + 1];
    for (int j = 0; j <= degree; ++j) {
        table[0][j] = polygon[j];
    }
    // Row i blends neighbours of row i - 1 and is one entry shorter; the single entry of the last
    // row is the point at t.
    for (int i = 1; i <= degree; ++i) {
        for (int j = 0; j <= degree - i; ++j) {
            table[i][j] = table[i - 1][j] * (1.0 - t) + table[i - 1][j + 1] * t;
        }
    }
    if (left != nullptr) {
        for (int j = 0; j <= degree; ++j) {
            left[j] = table[j][0];
        }
    }
    if (right != nullptr) {
        for (int j = 0; j <= degree; ++j) {
            // The left half reads the first entry of each row, the right half the last entry from
            // the bottom row up, so both share the point at t.
            right[j] = table[degree - j][j];
        }
    }
    return table[degree][0];
}

gePoint2 BezierPointAt(const geCubicBezier& curve, double t)
{
    return BezierEvaluate(curve.p, 3, std::clamp(t, 0.0, 1.0), nullptr, nullptr);
}

// Unlike BezierPointAt, t is not clamped here: outside 0 to 1 the curve is extrapolated.
void BezierSplit(const geCubicBezier& curve, double t, geCubicBezier& left, geCubicBezier& right)
{
    gePoint2 l[4], r[4];
    BezierEvaluate(curve.p, 3, t, l, r);
    std::copy(l, l + 4, left.p);
    std::copy(r, r + 4, right.p);
}

void BezierToDegree5Form(const gePoint2& point, const geCubicBezier& curve, gePoint2 (&form)[6])
{
    // The published weights of the products of the degree-2 derivative basis
    // and the degree-3 curve basis in the degree-5 basis.
    static constexpr double kWeights[3][4] = {
        {1.0, 0.6, 0.3, 0.1},
        {0.4, 0.6, 0.6, 0.4},
        {0.1, 0.3, 0.6, 1.0},
    };
    gePoint2 c[4];
    gePoint2 d[3];
    for (int i = 0; i <= 3; ++i) {
        c[i] = curve.p[i] - point;
    }
    for (int i = 0; i < 3; ++i) {
        d[i] = (curve.p[i + 1] - curve.p[i]) * 3.0;
    }
    double products[3][4];
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column <= 3; ++column) {
            products[row][column] = geDot(d[row], c[column]);
        }
    }
    for (int i = 0; i <= 5; ++i) {
        // Evenly spaced x values make x equal to the parameter, and subdivision preserves that, so
        // a root's x is directly its t.
        form[i] = {static_cast<double>(i) / 5.0, 0.0};
    }
    constexpr int n = 3;
    constexpr int m = 2;
    for (int k = 0; k <= n + m; ++k) {
        // Keeps j = k - i within 0 to 2 and i within 0 to 3. For k = 4, i runs from 2 to 3 with j
        // 2 and 1.
        const int lower = std::max(0, k - m);
        const int upper = std::min(k, n);
        for (int i = lower; i <= upper; ++i) {
            const int j = k - i;
            form[i + j].y += products[j][i] * kWeights[j][i];
        }
    }
}

int BezierCrossingCount(const gePoint2* polygon, int degree)
{
    int crossings = 0;
    int previous = signOf(polygon[0].y);
    for (int i = 1; i <= degree; ++i) {
        const int sign = signOf(polygon[i].y);
        if (sign != previous) {
            ++crossings;
        }
        previous = sign;
    }
    return crossings;
}

// Needs ends with different y, since det divides both intercepts. BezierFindRoots ensures this by
// testing for exactly one crossing first, which gives the ends different signs.
bool BezierFlatEnough(const gePoint2* polygon, int degree)
{
    // The chord as a x + b y + c = 0; the inner points' signed squared
    // distances above and below it bound the polygon in a band.
    const double a = polygon[0].y - polygon[degree].y;
    const double b = polygon[degree].x - polygon[0].x;
    const double c = polygon[0].x * polygon[degree].y - polygon[degree].x * polygon[0].y;
    const double abSquared = a * a + b * b;
    double above = 0.0;
    double below = 0.0;
    for (int i = 1; i < degree; ++i) {
        double distance = a * polygon[i].x + b * polygon[i].y + c;
        if (distance > 0.0) {
            distance = distance * distance / abSquared;
            above = std::max(above, distance);
        } else if (distance < 0.0) {
            distance = -(distance * distance / abSquared);
            below = std::min(below, distance);
        }
    }
    // Where the band's two edges cross y = 0 (with the x axis a1 = 0, b1 = 1, c1 = 0).
    const double det = -a;
    const double intercept1 = (c + above) / det;
    const double intercept2 = (c + below) / det;
    const double leftIntercept = std::min(intercept1, intercept2);
    const double rightIntercept = std::max(intercept1, intercept2);
    const double error = 0.5 * (rightIntercept - leftIntercept);
    return error < kRootFlatness;
}

void BezierFindRoots(const gePoint2* polygon, int degree, std::vector<double>& roots, int depth)
{
    const int crossings = BezierCrossingCount(polygon, degree);
    // The curve stays within the hull of its control points, so without a sign change there is no
    // isolated root. A polygon with every y at 0 also ends here and adds nothing.
    if (crossings == 0) {
        return;
    }
    if (depth >= kRootDepth) {
        // Deep enough: the root lies within 2^-64 of the middle. (More than
        // one crossing this deep is one root counted through exact zeros.)
        roots.push_back((polygon[0].x + polygon[degree].x) / 2.0);
        return;
    }
    if (crossings == 1 && BezierFlatEnough(polygon, degree)) {
        roots.push_back(chordXIntercept(polygon, degree));
        return;
    }
    gePoint2 left[geBezierMaxDegree + 1];
    gePoint2 right[geBezierMaxDegree + 1];
    BezierEvaluate(polygon, degree, 0.5, left, right);
    // Roots are appended, left half first. One lying exactly on the split can be reported by both
    // halves, so callers must tolerate duplicates.
    BezierFindRoots(left, degree, roots, depth + 1);
    BezierFindRoots(right, degree, roots, depth + 1);
}

gePoint2 BezierNearestPoint(const gePoint2& point, const geCubicBezier& curve, double& t)
{
    gePoint2 form[6];
    BezierToDegree5Form(point, curve, form);
    std::vector<double> candidates;
    BezierFindRoots(form, 5, candidates, 0);

    // The ends need their own test because the nearest point may be an end where the tangent is
    // not perpendicular. Starting from t = 0 also covers an empty candidate list. For the line
    // (0,0), (1,0), (2,0), (3,0) and point (1,5), the form rises evenly from -3 to 6, so its root
    // is t = 1/3 and the result (1,0).
    double best = (point - curve.p[0]).LengthSquared();
    t = 0.0;
    for (double candidate : candidates) {
        const gePoint2 onCurve = BezierEvaluate(curve.p, 3, candidate, nullptr, nullptr);
        const double distance = (point - onCurve).LengthSquared();
        // The strict comparison keeps the earlier parameter on a tie and makes repeated roots
        // harmless.
        if (distance < best) {
            best = distance;
            t = candidate;
        }
    }
    if ((point - curve.p[3]).LengthSquared() < best) {
        t = 1.0;
    }
    return BezierEvaluate(curve.p, 3, t, nullptr, nullptr);
}
