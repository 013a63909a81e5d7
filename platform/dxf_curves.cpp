/*
 * Turns curve data given in space or as B-splines into spans of a DxfCurve in the drawing's plane.
 * Placements are composed as 3 by 4 matrices, and DxfAffine2 reduces one to the plane map that an
 * entity at a fixed height undergoes. A spline is checked by DxfSplineIsUsable, then blossom
 * extracts a Bezier piece per non-empty knot span, and approximatePiece halves rational or
 * high-degree pieces until cubics fit. DxfInterpolateFitPoints yields control points and knots
 * that form a degree 3 spline for the same path. Both appending functions set the curve's start
 * while it has no spans and otherwise continue from the last span's end.
 */
#include "platform/dxf_curves.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Below this share of 1 / 64 the extrusion counts as the z axis (DXF's rule).
constexpr double kArbitraryAxisLimit = 1.0 / 64.0;
// A Bezier quarter of a circle strays about 1.81e-5 theta^6 of the radius
// from it; pieces are chosen to stay within a quarter of the tolerance.
constexpr double kArcErrorFactor = 8e-5;
// However fine the tolerance, no elliptic arc takes more Bezier spans than this.
constexpr int kMaxArcPieces = 4096;
// Halvings of a rational or high-degree piece before it is taken as it is.
constexpr int kMaxApproximationDepth = 10;
// Samples along a piece when its Bezier stand-in is checked.
constexpr int kApproximationSamples = 8;
// DxfSplineIsUsable refuses higher degrees, which bounds the work of blossom: p (p + 1) / 2 blends
// per point, 66 at degree 11.
constexpr int kMaxSplineDegree = 11;
// Curve parameters beyond this are brought within one turn.
constexpr double kLargestPlainParameter = 1e6;

// Right-handed: x cross y gives z. The order of the arguments decides whether objectSystem's frame
// comes out mirrored.
DxfVec3 cross(const DxfVec3& a, const DxfVec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double length(const DxfVec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
DxfVec3 scaled(const DxfVec3& v, double s) { return {v.x * s, v.y * s, v.z * s}; }
DxfVec3 minus(const DxfVec3& a, const DxfVec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
DxfVec3 plus(const DxfVec3& a, const DxfVec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

// Gives a + s b, so one call steps along a derivative; a negative s steps back from an end point.
DxfPathPoint add(DxfPathPoint a, DxfPathPoint b, double s = 1) { return {a.x + s * b.x, a.y + s * b.y}; }

bool isFiniteValue(double v) { return std::isfinite(v); }

// A rational Bezier piece in homogeneous coordinates (x w, y w, w).
using Homogeneous = std::array<double, 3>;

// The weight is blended like x w and y w; dividing by it has to wait until all blending is done,
// or a rational curve would come out wrong.
Homogeneous lerp(const Homogeneous& a, const Homogeneous& b, double t)
{
    return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}

Homogeneous deCasteljau(std::vector<Homogeneous> points, double t)
{
    for (size_t level = points.size(); level > 1; --level) {
        for (size_t i = 0; i + 1 < level; ++i) {
            points[i] = lerp(points[i], points[i + 1], t);
        }
    }
    // No points give the origin with weight 1, so a later division by the weight stays defined.
    return points.empty() ? Homogeneous{0, 0, 1} : points[0];
}

// The point and its derivative of a rational Bezier at s.
void rationalPoint(const std::vector<Homogeneous>& h, double s, DxfPathPoint& point, DxfPathPoint& derivative)
{
    // Needs at least one point, since the degree is the count less one, and positive weights,
    // since both results are divided by value[2]. DxfSplineIsUsable and the convex blends in
    // blossom provide the weights.
    const Homogeneous value = deCasteljau(h, s);
    // The derivative of a Bezier of degree p is a Bezier of degree p - 1 whose points are p times
    // the neighbours' differences.
    std::vector<Homogeneous> differences;
    const double degree = static_cast<double>(h.size() - 1);
    for (size_t i = 0; i + 1 < h.size(); ++i) {
        differences.push_back({degree * (h[i + 1][0] - h[i][0]), degree * (h[i + 1][1] - h[i][1]),
                               degree * (h[i + 1][2] - h[i][2])});
    }
    const Homogeneous slope = differences.empty() ? Homogeneous{0, 0, 0} : deCasteljau(differences, s);
    point = {value[0] / value[2], value[1] / value[2]};
    // The quotient rule: with x = X / w, x' = (X' - w' x) / w. Using X' / w alone would ignore the
    // changing weight.
    derivative = {(slope[0] - slope[2] * point.x) / value[2], (slope[1] - slope[2] * point.y) / value[2]};
}

// A cubic Bezier with the piece's ends and end derivatives, halved until it
// stays within the tolerance of the piece at every sample.
void approximatePiece(const std::vector<Homogeneous>& h, double s0, double s1, double tolerance, int depth,
                      DxfCurve& curve)
{
    DxfPathPoint p0, d0, p3, d3;
    rationalPoint(h, s0, p0, d0);
    rationalPoint(h, s1, p3, d3);
    // A cubic's end derivative is three times its first leg, and the derivatives here are per unit
    // of s, so each leg is a third of the interval's length: 1/3 for the whole piece, 1/6 after
    // one halving.
    const double third = (s1 - s0) / 3;
    const DxfPathPoint c1 = add(p0, d0, third), c2 = add(p3, d3, -third);
    bool within = true;
    // The ends agree by construction, so samples 1 to 7 of 8 are compared.
    for (int i = 1; i < kApproximationSamples && within; ++i) {
        const double t = static_cast<double>(i) / kApproximationSamples, r = 1 - t;
        const double b0 = r * r * r, b1 = 3 * r * r * t, b2 = 3 * r * t * t, b3 = t * t * t;
        const DxfPathPoint bezier{b0 * p0.x + b1 * c1.x + b2 * c2.x + b3 * p3.x,
                                  b0 * p0.y + b1 * c1.y + b2 * c2.y + b3 * p3.y};
        DxfPathPoint exact, unused;
        rationalPoint(h, s0 + (s1 - s0) * t, exact, unused);
        // Points are compared at equal parameters, which is at least as strict as the distance to
        // the curve. Half the tolerance leaves some room for what lies between samples.
        within = std::hypot(bezier.x - exact.x, bezier.y - exact.y) <= tolerance / 2;
    }
    // The depth limit ends the recursion even if the test keeps failing, as it does for NaN; one
    // piece yields at most 2^10 = 1024 spans.
    if (within || depth >= kMaxApproximationDepth) {
        curve.bezierTo(c1, c2, p3);
        return;
    }
    const double middle = (s0 + s1) / 2;
    // The left half must go first: a span stores its controls and its end, and starts where the
    // one before it ended.
    approximatePiece(h, s0, middle, tolerance, depth + 1, curve);
    approximatePiece(h, middle, s1, tolerance, depth + 1, curve);
}

// The blossom (polar form) of the spline's span k at the arguments: the
// Bezier points of a span are its values at the span's ends repeated.
Homogeneous blossom(const DxfPlaneSpline& s, size_t k, const std::vector<double>& arguments)
{
    // The caller picks k from degree to control.size() - 1 with knots[k] < knots[k + 1]; then
    // control[j + k - p] stays in range for every j.
    const size_t p = static_cast<size_t>(s.degree);
    std::vector<Homogeneous> d(p + 1);
    for (size_t j = 0; j <= p; ++j) {
        const auto& c = s.control[j + k - p];
        // Coordinates are multiplied by their weight here, so the blends below work on homogeneous
        // points.
        d[j] = {c[0] * c[2], c[1] * c[2], c[2]};
    }
    for (size_t r = 1; r <= p; ++r) {
        // Runs downwards because d[j] still needs the previous level's d[j - 1]; upwards it would
        // read a value already replaced.
        for (size_t j = p; j >= r; --j) {
            // left is at or before knots[k] and right at or after knots[k + 1], so the divisor is
            // positive. For arguments within the span alpha lies in 0..1, which keeps blended
            // weights positive.
            const double left = s.knots[j + k - p];
            const double right = s.knots[j + 1 + k - r];
            const double alpha = (arguments[r - 1] - left) / (right - left);
            d[j] = lerp(d[j - 1], d[j], alpha);
        }
    }
    return d[p];
}

// The non-zero cubic basis functions at u on the knot span (NURBS book A2.2).
std::array<double, 4> cubicBasis(const std::vector<double>& knots, size_t span, double u)
{
    // Starts from the single degree 0 function and raises the degree once per pass. Reads
    // knots[span - 2] to knots[span + 3]. On the knots 0 0 0 0 1 1 1 1 at u = 0.5 the result is
    // 1/8, 3/8, 3/8, 1/8.
    std::array<double, 4> n{1, 0, 0, 0};
    std::array<double, 4> left{}, right{};
    for (size_t j = 1; j <= 3; ++j) {
        left[j] = u - knots[span + 1 - j];
        right[j] = knots[span + j] - u;
        double saved = 0;
        for (size_t r = 0; r < j; ++r) {
            const double denominator = right[r + 1] + left[j - r];
            const double temp = denominator == 0 ? 0 : n[r] / denominator;
            // Each lower function feeds two higher ones: one part is added here, the other is
            // carried in saved to the next slot, so one array is enough.
            n[r] = saved + right[r + 1] * temp;
            saved = left[j - r] * temp;
        }
        n[j] = saved;
    }
    return n;
}

}  // namespace

DxfVec3 DxfTransform3::apply(const DxfVec3& p) const
{
    return {m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
            m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]};
}

DxfVec3 DxfTransform3::applyLinear(const DxfVec3& v) const
{
    return {m[0] * v.x + m[1] * v.y + m[2] * v.z, m[4] * v.x + m[5] * v.y + m[6] * v.z,
            m[8] * v.x + m[9] * v.y + m[10] * v.z};
}

// The missing fourth row counts as 0 0 0 1. For translate(5, 0, 0).after(scaling(2, 2, 2)) the
// point x = 1 goes to 2 and then to 7.
DxfTransform3 DxfTransform3::after(const DxfTransform3& o) const
{
    DxfTransform3 r;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 4; ++col) {
            // The translation column starts with this map's own offset, to which the other map's
            // offset is added after being turned and scaled.
            double sum = col == 3 ? m[static_cast<size_t>(row * 4 + 3)] : 0.0;
            for (int k = 0; k < 3; ++k) {
                sum += m[static_cast<size_t>(row * 4 + k)] * o.m[static_cast<size_t>(k * 4 + col)];
            }
            r.m[static_cast<size_t>(row * 4 + col)] = sum;
        }
    }
    return r;
}

DxfTransform3 DxfTransform3::translate(double x, double y, double z)
{
    return {{1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z}};
}

// Positive angles turn anticlockwise seen from above: 90 degrees takes x to y.
DxfTransform3 DxfTransform3::rotateZDegrees(double degrees)
{
    const double r = degrees * std::numbers::pi / 180;
    const double c = std::cos(r), s = std::sin(r);
    return {{c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0}};
}

DxfTransform3 DxfTransform3::scaling(double sx, double sy, double sz)
{
    return {{sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0}};
}

DxfTransform3 DxfTransform3::objectSystem(const DxfVec3& extrusion)
{
    const double size = length(extrusion);
    // Written as a negated comparison so that a NaN length is caught as well as zero; the default
    // transform is the identity.
    if (!(size > 0) || !isFiniteValue(size)) {
        return {};
    }
    const DxfVec3 n = scaled(extrusion, 1 / size);
    // The steps below would give the identity here too; returning it directly avoids rounding for
    // the common case.
    if (n.x == 0 && n.y == 0 && n.z == 1) {
        return {};
    }
    // DXF's arbitrary axis algorithm: the object's x axis is the world's y
    // (or z) axis crossed with the extrusion, its y axis completes the frame.
    const bool nearZ = std::fabs(n.x) < kArbitraryAxisLimit && std::fabs(n.y) < kArbitraryAxisLimit;
    // Near the z axis, crossing with z would give a tiny vector of poor direction, so y is used
    // instead. For (0, 0, -1) this gives ax = (-1, 0, 0) and ay = (0, 1, 0): x is mirrored and y
    // kept.
    DxfVec3 ax = nearZ ? cross({0, 1, 0}, n) : cross({0, 0, 1}, n);
    ax = scaled(ax, 1 / length(ax));
    DxfVec3 ay = cross(n, ax);
    ay = scaled(ay, 1 / length(ay));
    // The axes are the matrix's columns, so a point becomes x ax + y ay + z n.
    return {{ax.x, ay.x, n.x, 0, ax.y, ay.y, n.y, 0, ax.z, ay.z, n.z, 0}};
}

// The images of the unit x and y are (a, c) and (b, d). Limits are relative to their size, so a
// small drawing scale is not taken for a flat map. Mirroring passes: factors 2 and -2 do, 2 and 3
// do not.
bool DxfAffine2::isSimilarity() const
{
    const double l1 = std::hypot(a, c), l2 = std::hypot(b, d);
    const double size = std::max(l1, l2);
    return size > 0 && isFiniteValue(size) && std::fabs(l1 - l2) <= 1e-12 * size &&
           std::fabs(a * b + c * d) <= 1e-12 * size * size && std::fabs(det()) > 1e-12 * size * size;
}

// Measures the first column alone, so it is the scale in every direction only when isSimilarity
// holds.
double DxfAffine2::scale() const { return std::hypot(a, c); }

// With z fixed, the z column becomes part of the offset; the third row is dropped because the
// plane is seen from above.
DxfAffine2 DxfAffine2::ofPlane(const DxfTransform3& t, double elevation)
{
    const auto& m = t.m;
    return {m[0], m[1], m[4], m[5], m[2] * elevation + m[3], m[6] * elevation + m[7]};
}

void DxfAppendEllipticArc(DxfCurve& curve, DxfPathPoint centre, DxfPathPoint u, DxfPathPoint v, double start,
                          double sweep, double tolerance)
{
    // Unusable input appends nothing, so callers find out by checking for empty spans.
    if (!(sweep > 0) || !isFiniteValue(start) || !isFiniteValue(sweep) || !(tolerance > 0)) {
        return;
    }
    const double pi = std::numbers::pi;
    // Parameters a file gives may be any size: beyond a million they are
    // taken within one turn (where the sweep added to them would vanish),
    // so the walk over the turning points below stays a few steps.
    sweep = std::min(sweep, 2 * pi);
    const double t0 = std::fabs(start) > kLargestPlainParameter ? std::fmod(start, 2 * pi) : start;
    const double t1 = t0 + sweep;
    const auto point = [&](double t) { return add(add(centre, u, std::cos(t)), v, std::sin(t)); };
    const auto slope = [&](double t) { return add(DxfPathPoint{-u.x * std::sin(t), -u.y * std::sin(t)}, v, std::cos(t)); };
    // With spans already there, the first new span starts at their end, so the caller has to make
    // that point agree with point(start).
    if (curve.spans.empty()) {
        curve.start = point(t0);
    }
    // Where the curve turns in x (or y), -u sin t + v cos t is 0.
    std::vector<double> breaks{t0, t1};
    // The zero of -u sin t + v cos t is at atan2(v, u) and repeats every half turn. For u = (2,
    // 0), v = (0, 1) and a full turn from 0, the breaks are 0, pi/2, pi, 3 pi/2 and 2 pi.
    for (const double phase : {std::atan2(v.x, u.x), std::atan2(v.y, u.y)}) {
        for (double t = phase + std::ceil((t0 - phase) / pi) * pi; t < t1; t += pi) {
            if (t > t0) {
                breaks.push_back(t);
            }
        }
    }
    std::sort(breaks.begin(), breaks.end());
    const double size = std::hypot(std::hypot(u.x, u.y), std::hypot(v.x, v.y));
    // Solves factor * size * step^6 = tolerance for the step. Size 100 and tolerance 0.001 give
    // 0.125^(1/6), about 0.707, so a quarter turn takes 3 pieces.
    double step = size > 0 ? std::pow(tolerance / (kArcErrorFactor * size), 1.0 / 6) : pi / 4;
    step = std::clamp(step, (t1 - t0) / kMaxArcPieces, pi / 4);
    for (size_t i = 0; i + 1 < breaks.size(); ++i) {
        const double a = breaks[i], b = breaks[i + 1];
        // Turning points in x and y may coincide or fall next to an end; such slivers would add
        // spans without length.
        if (!(b - a > 1e-12)) {
            continue;
        }
        const int pieces = std::max(1, static_cast<int>(std::ceil((b - a) / step)));
        // The standard handle for a circular arc of angle theta, 4/3 tan(theta / 4). It also
        // serves any u and v, since an affine map of a circle maps its Bezier controls along.
        const double handle = 4.0 / 3.0 * std::tan((b - a) / pieces / 4);
        // Each piece starts where the last ended: its point and slope carry over.
        DxfPathPoint p0 = point(a), d0 = slope(a);
        for (int k = 0; k < pieces; ++k) {
            // The last piece takes b itself rather than a rounded sum, so the next interval starts
            // on the same point.
            const double tb = k + 1 == pieces ? b : a + (b - a) * (k + 1) / pieces;
            const DxfPathPoint p3 = point(tb), d3 = slope(tb);
            curve.bezierTo(add(p0, d0, handle), add(p3, d3, -handle), p3);
            p0 = p3;
            d0 = d3;
        }
    }
}

bool DxfSplineIsUsable(const DxfPlaneSpline& s)
{
    const size_t n = s.control.size();
    // A clamped cubic with 4 control points needs 4 + 3 + 1 = 8 knots; the index arithmetic in
    // blossom depends on this count.
    if (s.degree < 1 || s.degree > kMaxSplineDegree || n <= static_cast<size_t>(s.degree) ||
        s.knots.size() != n + static_cast<size_t>(s.degree) + 1) {
        return false;
    }
    if (!std::all_of(s.knots.begin(), s.knots.end(), finite) || !std::is_sorted(s.knots.begin(), s.knots.end())) {
        return false;
    }
    // The curve lives between these two knots; if they were equal, no span would be left to draw.
    if (!(s.knots[static_cast<size_t>(s.degree)] < s.knots[n])) {
        return false;
    }
    // Positive weights keep every blended weight positive, so no division by it can hit zero.
    return std::all_of(s.control.begin(), s.control.end(),
                       [](const auto& c) { return isFiniteValue(c[0]) && isFiniteValue(c[1]) && isFiniteValue(c[2]) && c[2] > 0; });
}

bool DxfSplineToCurve(const DxfPlaneSpline& s, double tolerance, DxfCurve& curve)
{
    if (!DxfSplineIsUsable(s) || !(tolerance > 0)) {
        return false;
    }
    const size_t p = static_cast<size_t>(s.degree);
    const size_t n = s.control.size();
    const double w0 = s.control.front()[2];
    // Equal weights cancel out whatever their value, so such a spline takes the exact polynomial
    // route.
    const bool rational = std::any_of(s.control.begin(), s.control.end(),
                                      [&](const auto& c) { return std::fabs(c[2] - w0) > 1e-12 * w0; });
    bool first = curve.spans.empty();
    for (size_t k = p; k < n; ++k) {
        const double a = s.knots[k], b = s.knots[k + 1];
        // Repeated knots make empty spans, which carry no curve and would give blossom a zero
        // divisor.
        if (!(b > a)) {
            continue;
        }
        std::vector<Homogeneous> h(p + 1);
        for (size_t i = 0; i <= p; ++i) {
            std::vector<double> arguments(p, a);
            // Bezier point i takes p - i arguments at the span's start and i at its end: for a
            // cubic, a a a, a a b, a b b, b b b.
            std::fill(arguments.begin() + static_cast<std::ptrdiff_t>(p - i), arguments.end(), b);
            h[i] = blossom(s, k, arguments);
        }
        const auto at = [&](size_t i) { return DxfPathPoint{h[i][0] / h[i][2], h[i][1] / h[i][2]}; };
        if (first) {
            curve.start = at(0);
            first = false;
        }
        if (rational || p > 3) {
            approximatePiece(h, 0, 1, tolerance, 0, curve);
        } else if (p == 1) {
            curve.lineTo(at(1));
        } else if (p == 2) {
            // Raised to a cubic: the same curve.
            const DxfPathPoint q0 = at(0), q1 = at(1), q2 = at(2);
            // Each cubic control lies two thirds of the way from an end to the quadratic's middle
            // point: 0, 3, 3 becomes 0, 2, 3, 3, and both give 2.25 at the middle.
            curve.bezierTo(add(q0, {q1.x - q0.x, q1.y - q0.y}, 2.0 / 3), add(q2, {q1.x - q2.x, q1.y - q2.y}, 2.0 / 3),
                           q2);
        } else {
            curve.bezierTo(at(1), at(2), at(3));
        }
    }
    return true;
}

bool DxfInterpolateFitPoints(const std::vector<DxfVec3>& fit, const DxfVec3* startTangent,
                             const DxfVec3* endTangent, std::vector<DxfVec3>& control, std::vector<double>& knots)
{
    // The outputs hold a spline only when the function returns true.
    control.clear();
    knots.clear();
    // Repeated points would give two equal parameters.
    std::vector<DxfVec3> q;
    for (const DxfVec3& p : fit) {
        if (!isFiniteValue(p.x) || !isFiniteValue(p.y) || !isFiniteValue(p.z)) {
            return false;
        }
        // Drops direct repeats; a point the curve comes back to later is kept.
        if (q.empty() || length(minus(p, q.back())) > 0) {
            q.push_back(p);
        }
    }
    const size_t count = q.size();
    if (count < 2) {
        return false;
    }
    std::vector<double> u(count, 0.0);
    double total = 0;
    // Running chord lengths, divided by the total below: chords of 5 and 15 give the parameters 0,
    // 0.25 and 1.
    for (size_t i = 1; i < count; ++i) {
        total += length(minus(q[i], q[i - 1]));
        u[i] = total;
    }
    if (!(total > 0) || !isFiniteValue(total)) {
        return false;
    }
    for (double& value : u) {
        value /= total;
    }
    u.back() = 1;

    DxfVec3 t0, t1;
    const auto usable = [](const DxfVec3* t) { return t != nullptr && length(*t) > 0 && isFiniteValue(length(*t)); };
    // A single stored tangent is not used; both have to be usable, or both are derived from the
    // points.
    if (usable(startTangent) && usable(endTangent)) {
        t0 = *startTangent;
        t1 = *endTangent;
    } else if (count == 2) {
        // Both tangents along the one chord make the curve a straight line.
        t0 = t1 = minus(q[1], q[0]);
    } else {
        // Five-point estimates at the ends, with chords mirrored past them.
        std::vector<DxfVec3> d(count + 2);
        // d[k] is the chord from q[k - 1] to q[k]. At least three points reach this branch, so
        // d[1] and d[2] are real chords to extrapolate from.
        for (size_t k = 1; k < count; ++k) {
            d[k] = minus(q[k], q[k - 1]);
        }
        d[0] = minus(scaled(d[1], 2), d[2]);
        d[count] = minus(scaled(d[count - 1], 2), d[count - 2]);
        d[count + 1] = minus(scaled(d[count], 2), d[count - 1]);
        const DxfVec3 before = minus(scaled(d[0], 2), d[1]);
        const auto blend = [](const DxfVec3& a, const DxfVec3& b, const DxfVec3& c, const DxfVec3& e,
                              const DxfVec3& k0, const DxfVec3& k1) {
            // Weighs two chords by how sharply the path bends on either side. With the mirrored
            // chords both bends are equal apart from rounding, so the start tangent is (3 d[1] -
            // d[2]) / 2: chords (2, 0) and (2, 2) give (2, -1).
            const double v1 = length(cross(a, b)), v2 = length(cross(c, e));
            const double alpha = v1 + v2 > 0 ? v1 / (v1 + v2) : 0.5;
            return plus(scaled(k0, 1 - alpha), scaled(k1, alpha));
        };
        t0 = blend(before, d[0], d[1], d[2], d[0], d[1]);
        t1 = blend(d[count - 2], d[count - 1], d[count], d[count + 1], d[count - 1], d[count]);
    }
    const auto magnitude = [&](DxfVec3 t, const DxfVec3& fallback) {
        // The parameter runs from 0 to 1 over the whole chord length, so a derivative of that
        // length matches the curve's average speed. The fallback chord is not zero, because
        // repeats were dropped.
        double size = length(t);
        if (!(size > 0) || !isFiniteValue(size)) {
            t = fallback;
            size = length(t);
        }
        return scaled(t, total / size);
    };
    t0 = magnitude(t0, minus(q[1], q[0]));
    t1 = magnitude(t1, minus(q[count - 1], q[count - 2]));

    // Clamped cubic knots on the inner parameters; two more control points
    // than fit points carry the end derivatives.
    const size_t m = count + 2;
    // Makes m + 4 knots, as a cubic with m control points needs. Three points with the middle at
    // 0.25 give 0 0 0 0 0.25 1 1 1 1 and five control points.
    knots.assign(4, 0.0);
    knots.insert(knots.end(), u.begin() + 1, u.end() - 1);
    knots.insert(knots.end(), 4, 1.0);

    // A banded system (columns row - 3 .. row + 3), solved without pivoting:
    // collocation matrices of B-splines are totally positive.
    constexpr size_t kHalf = 3, kWidth = 2 * kHalf + 1;
    std::vector<std::array<double, kWidth>> a(m);
    std::vector<DxfVec3> rhs(m);
    for (auto& row : a) {
        row.fill(0.0);
    }
    const auto set = [&](size_t row, size_t col, double value) {
        // Each row stores the seven columns around its diagonal, with the diagonal in slot 3; a
        // column further than 3 away would land outside the array.
        a[row][col + kHalf - row] = value;
    };
    set(0, 0, 1);
    rhs[0] = q[0];
    set(1, 0, -1);
    set(1, 1, 1);
    // At a clamped start the derivative is 3 (P1 - P0) / knots[4], so this row fixes P1 - P0; the
    // row before the last does the same at the end.
    rhs[1] = scaled(t0, knots[4] / 3);
    for (size_t k = 1; k + 1 < count; ++k) {
        // Parameter u[k] is knots[k + 3], the left end of this span. Rows 0 and 1 are taken by the
        // start conditions, hence row k + 1.
        const size_t row = k + 1, span = k + 3;
        const std::array<double, 4> basis = cubicBasis(knots, span, u[k]);
        for (size_t j = 0; j < 4; ++j) {
            const size_t col = span - 3 + j;
            if (col + kHalf < row || col > row + kHalf) {
                return false;
            }
            set(row, col, basis[j]);
        }
        rhs[row] = q[k];
    }
    set(m - 2, m - 2, -1);
    set(m - 2, m - 1, 1);
    rhs[m - 2] = scaled(t1, (1 - knots[m - 1]) / 3);
    set(m - 1, m - 1, 1);
    rhs[m - 1] = q[count - 1];

    const auto at = [&](size_t row, size_t col) -> double& { return a[row][col + kHalf - row]; };
    for (size_t j = 0; j < m; ++j) {
        const double pivot = at(j, j);
        if (!(std::fabs(pivot) > 1e-300) || !isFiniteValue(pivot)) {
            return false;
        }
        // Rows further down than 3 have no entry in column j, and without row swaps elimination
        // fills nothing outside the band.
        for (size_t i = j + 1; i < std::min(m, j + kHalf + 1); ++i) {
            const double factor = at(i, j) / pivot;
            if (factor == 0) {
                continue;
            }
            for (size_t col = j; col < std::min(m, j + kHalf + 1); ++col) {
                at(i, col) -= factor * at(j, col);
            }
            rhs[i] = minus(rhs[i], scaled(rhs[j], factor));
        }
    }
    control.assign(m, {});
    // Solved from the last row upwards, as each control point depends on up to three after it. The
    // test decrements j, so the unsigned index stops after row 0.
    for (size_t j = m; j-- > 0;) {
        DxfVec3 sum = rhs[j];
        for (size_t col = j + 1; col < std::min(m, j + kHalf + 1); ++col) {
            sum = minus(sum, scaled(control[col], at(j, col)));
        }
        control[j] = scaled(sum, 1 / at(j, j));
        // Overflow in the solve shows up here; both outputs are emptied so no half-solved spline
        // is handed out.
        if (!isFiniteValue(control[j].x) || !isFiniteValue(control[j].y) || !isFiniteValue(control[j].z)) {
            control.clear();
            knots.clear();
            return false;
        }
    }
    return true;
}
