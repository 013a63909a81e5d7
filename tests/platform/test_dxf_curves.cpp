// The geometry of DXF entities: object coordinate systems, elliptic arcs as
// Beziers, B-splines as Beziers, and fit-point splines against an
// independent interpolation (ezdxf's).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dxf_curves.h"

namespace {

DxfPathPoint bezierPoint(DxfPathPoint p0, const DxfCurveSpan& s, double t)
{
    const double r = 1 - t;
    const double b0 = r * r * r, b1 = 3 * r * r * t, b2 = 3 * r * t * t, b3 = t * t * t;
    return {b0 * p0.x + b1 * s.control1.x + b2 * s.control2.x + b3 * s.end.x,
            b0 * p0.y + b1 * s.control1.y + b2 * s.control2.y + b3 * s.end.y};
}

// Every point of the curve's spans, finely sampled.
std::vector<DxfPathPoint> samples(const DxfCurve& curve, int perSpan = 64)
{
    std::vector<DxfPathPoint> points{curve.start};
    DxfPathPoint from = curve.start;
    for (const DxfCurveSpan& span : curve.spans) {
        for (int i = 1; i <= perSpan; ++i) {
            const double t = static_cast<double>(i) / perSpan;
            points.push_back(span.bezier ? bezierPoint(from, span, t)
                                         : DxfPathPoint{from.x + (span.end.x - from.x) * t,
                                                        from.y + (span.end.y - from.y) * t});
        }
        from = span.end;
    }
    return points;
}

TEST(DxfObjectSystem, IsARightHandedFrameAboutTheExtrusionByTheArbitraryAxisRule)
{
    const std::vector<DxfVec3> normals = {{0, 0, 1},    {0, 0, -1},      {1, 0, 1},     {0.2, -1, 0.7},
                                          {0.01, 0.01, 1}, {0.01, 0.01, -1}, {1, 0, 0},   {0, 5, 0},
                                          {-3, 2, -1},  {1.0 / 64, 0, 1}};
    for (const DxfVec3& n : normals) {
        const DxfTransform3 t = DxfTransform3::objectSystem(n);
        const DxfVec3 x = t.applyLinear({1, 0, 0}), y = t.applyLinear({0, 1, 0}), z = t.applyLinear({0, 0, 1});
        const auto dot = [](const DxfVec3& a, const DxfVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
        const double size = std::sqrt(dot(n, n));
        EXPECT_NEAR(dot(x, x), 1, 1e-12);
        EXPECT_NEAR(dot(y, y), 1, 1e-12);
        EXPECT_NEAR(dot(x, y), 0, 1e-12);
        // z is the extrusion itself, and x, y, z turn the right way.
        EXPECT_NEAR(z.x, n.x / size, 1e-12);
        EXPECT_NEAR(z.y, n.y / size, 1e-12);
        EXPECT_NEAR(z.z, n.z / size, 1e-12);
        const DxfVec3 cross{x.y * y.z - x.z * y.y, x.z * y.x - x.x * y.z, x.x * y.y - x.y * y.x};
        EXPECT_NEAR(dot(cross, z), 1, 1e-12);
        // Near the z axis x is the world's y axis crossed with the extrusion,
        // so it has no y; elsewhere the world's z crossed with it: no z.
        const bool nearZ = std::fabs(n.x / size) < 1.0 / 64 && std::fabs(n.y / size) < 1.0 / 64;
        EXPECT_NEAR(nearZ ? x.y : x.z, 0, 1e-15);
    }
    // Straight down the object's x runs the other way and y stays.
    const DxfTransform3 down = DxfTransform3::objectSystem({0, 0, -1});
    const DxfVec3 p = down.apply({3, 4, 5});
    EXPECT_NEAR(p.x, -3, 1e-15);
    EXPECT_NEAR(p.y, 4, 1e-15);
    EXPECT_NEAR(p.z, -5, 1e-15);
}

struct EllipticArcCase {
    DxfPathPoint u, v;
    double t0, t1, tolerance;
};

TEST(DxfEllipticArc, StaysWithinTheToleranceAndTurnsOnlyAtSpanEnds)
{
    const std::vector<EllipticArcCase> cases = {
        {{40, 0}, {0, 20}, 0, 2 * M_PI, 0.001},       {{30, 17}, {-6, 10.5}, 0.3, 4.0, 0.001},
        {{0, 20}, {0, -4}, 0.5, 5.5, 0.001},           {{1000, 0}, {0, 800}, -1, 1, 1e-5},
        {{0.5, 0.2}, {-0.1, 0.25}, 2, 2 + M_PI, 0.01}, {{65, 0}, {0, -65}, 1000, 1001, 0.001},
    };
    for (const EllipticArcCase& c : cases) {
        DxfCurve curve;
        DxfAppendEllipticArc(curve, {5, -3}, c.u, c.v, c.t0, c.t1 - c.t0, c.tolerance);
        ASSERT_FALSE(curve.spans.empty());
        // Each sample lies on the ellipse: in its own axes (u, v) it is on the unit circle.
        const double det = c.u.x * c.v.y - c.v.x * c.u.y;
        double worst = 0;
        for (const DxfPathPoint& p : samples(curve)) {
            const double dx = p.x - 5, dy = p.y + 3;
            const double a = (dx * c.v.y - c.v.x * dy) / det, b = (c.u.x * dy - dx * c.u.y) / det;
            const double radial = std::hypot(a, b) - 1;
            // Back to a distance: at most the longer semi-axis times the radial error.
            worst = std::max(worst, std::fabs(radial) * std::hypot(std::hypot(c.u.x, c.u.y), std::hypot(c.v.x, c.v.y)));
        }
        EXPECT_LE(worst, c.tolerance / 4) << c.t0;
        // The ends are the curve's own ends.
        const auto at = [&](double t) {
            return DxfPathPoint{5 + c.u.x * std::cos(t) + c.v.x * std::sin(t), -3 + c.u.y * std::cos(t) + c.v.y * std::sin(t)};
        };
        const double sweep = std::min(c.t1 - c.t0, 2 * M_PI);
        EXPECT_NEAR(curve.start.x, at(c.t0).x, 1e-9);
        EXPECT_NEAR(curve.start.y, at(c.t0).y, 1e-9);
        EXPECT_NEAR(curve.end().x, at(c.t0 + sweep).x, 1e-6);
        EXPECT_NEAR(curve.end().y, at(c.t0 + sweep).y, 1e-6);
        // No span turns inside: along each, x and y only rise or only fall.
        DxfPathPoint from = curve.start;
        for (const DxfCurveSpan& span : curve.spans) {
            const DxfPathPoint p0 = from;
            for (int axis = 0; axis < 2; ++axis) {
                int rising = 0, falling = 0;
                DxfPathPoint last = p0;
                for (int i = 1; i <= 32; ++i) {
                    const DxfPathPoint q = bezierPoint(p0, span, i / 32.0);
                    const double d = axis == 0 ? q.x - last.x : q.y - last.y;
                    rising += d > 1e-12 ? 1 : 0;
                    falling += d < -1e-12 ? 1 : 0;
                    last = q;
                }
                EXPECT_TRUE(rising == 0 || falling == 0) << c.t0 << " axis " << axis;
            }
            from = span.end;
        }
    }
}

// de Boor's evaluation of a rational B-spline, the reference.
DxfPathPoint deBoor(const DxfPlaneSpline& s, double u)
{
    const int p = s.degree;
    const int n = static_cast<int>(s.control.size());
    int k = p;
    while (k < n - 1 && u >= s.knots[static_cast<size_t>(k + 1)]) {
        ++k;
    }
    std::vector<std::array<double, 3>> d(static_cast<size_t>(p + 1));
    for (int j = 0; j <= p; ++j) {
        const auto& c = s.control[static_cast<size_t>(j + k - p)];
        d[static_cast<size_t>(j)] = {c[0] * c[2], c[1] * c[2], c[2]};
    }
    for (int r = 1; r <= p; ++r) {
        for (int j = p; j >= r; --j) {
            const double left = s.knots[static_cast<size_t>(j + k - p)];
            const double right = s.knots[static_cast<size_t>(j + 1 + k - r)];
            const double alpha = (u - left) / (right - left);
            for (int m = 0; m < 3; ++m) {
                d[static_cast<size_t>(j)][static_cast<size_t>(m)] =
                    (1 - alpha) * d[static_cast<size_t>(j - 1)][static_cast<size_t>(m)] +
                    alpha * d[static_cast<size_t>(j)][static_cast<size_t>(m)];
            }
        }
    }
    const auto& r = d[static_cast<size_t>(p)];
    return {r[0] / r[2], r[1] / r[2]};
}

double distanceToSamples(const DxfPathPoint& p, const std::vector<DxfPathPoint>& points)
{
    double best = INFINITY;
    for (size_t i = 1; i < points.size(); ++i) {
        const DxfPathPoint a = points[i - 1], b = points[i];
        const double dx = b.x - a.x, dy = b.y - a.y, length = dx * dx + dy * dy;
        const double t = length == 0 ? 0 : std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length, 0.0, 1.0);
        best = std::min(best, std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y));
    }
    return best;
}

struct SplineCase {
    const char* name;
    DxfPlaneSpline spline;
    double within;  // how close every point of the curve comes
};

TEST(DxfSplineToCurve, FollowsTheSplineExactlyOrWithinTheTolerance)
{
    const double tolerance = 0.001;
    const double w = std::sqrt(0.5);
    const std::vector<SplineCase> cases = {
        {"Lines", {1, {{0, 0, 1}, {10, 5, 1}, {20, -5, 1}}, {0, 0, 1, 2, 2}}, 1e-9},
        {"Quadratic", {2, {{0, 0, 1}, {10, 30, 1}, {25, -10, 1}, {40, 20, 1}}, {0, 0, 0, 1, 3, 3, 3}}, 1e-9},
        {"Cubic",
         {3, {{0, 0, 1}, {10, 30, 1}, {25, -10, 1}, {40, 20, 1}, {60, 0, 1}}, {0, 0, 0, 0, 0.4, 1, 1, 1, 1}},
         1e-9},
        // Unclamped: the curve is the part over knots[degree] .. knots[n].
        {"CubicUniform",
         {3, {{0, 0, 1}, {10, 30, 1}, {25, -10, 1}, {40, 20, 1}, {60, 0, 1}, {70, 25, 1}}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
         1e-9},
        {"EqualWeights", {2, {{0, 0, 3}, {10, 30, 3}, {25, -10, 3}}, {0, 0, 0, 1, 1, 1}}, 1e-9},
        {"RationalCircle",
         {2, {{10, 0, 1}, {10, 10, w}, {0, 10, 1}, {-10, 10, w}, {-10, 0, 1}}, {0, 0, 0, 1, 1, 2, 2, 2}},
         tolerance / 2},
        {"Degree5",
         {5, {{0, 0, 1}, {10, 30, 1}, {25, -10, 1}, {40, 20, 1}, {60, 0, 1}, {70, 25, 1}, {80, 5, 1}},
          {0, 0, 0, 0, 0, 0, 0.5, 1, 1, 1, 1, 1, 1}},
         tolerance / 2},
        {"RationalWavy",
         {3, {{0, 0, 1}, {10, 30, 3}, {25, -10, 0.5}, {40, 20, 2}, {60, 0, 1}}, {0, 0, 0, 0, 0.5, 1, 1, 1, 1}},
         tolerance / 2},
    };
    for (const SplineCase& c : cases) {
        ASSERT_TRUE(DxfSplineIsUsable(c.spline)) << c.name;
        DxfCurve curve;
        ASSERT_TRUE(DxfSplineToCurve(c.spline, tolerance, curve)) << c.name;
        const size_t n = c.spline.control.size();
        const size_t p = static_cast<size_t>(c.spline.degree);
        const double u0 = c.spline.knots[p], u1 = c.spline.knots[n];
        if (c.within < 1e-6) {
            // Exact: one span per knot interval, the same polynomial there.
            size_t span = 0;
            DxfPathPoint from = curve.start;
            for (size_t k = p; k < n; ++k) {
                const double a = c.spline.knots[k], b = c.spline.knots[k + 1];
                if (!(b > a)) {
                    continue;
                }
                ASSERT_LT(span, curve.spans.size()) << c.name;
                for (int i = 0; i < 10; ++i) {
                    const double t = i / 10.0;
                    const DxfPathPoint expected = deBoor(c.spline, a + (b - a) * t);
                    const DxfCurveSpan& s = curve.spans[span];
                    const DxfPathPoint got = s.bezier ? bezierPoint(from, s, t)
                                                      : DxfPathPoint{from.x + (s.end.x - from.x) * t,
                                                                     from.y + (s.end.y - from.y) * t};
                    EXPECT_NEAR(got.x, expected.x, 1e-9) << c.name << " span " << span << " t " << t;
                    EXPECT_NEAR(got.y, expected.y, 1e-9) << c.name << " span " << span << " t " << t;
                }
                from = curve.spans[span].end;
                ++span;
            }
            EXPECT_EQ(span, curve.spans.size()) << c.name;
            continue;
        }
        const std::vector<DxfPathPoint> points = samples(curve, 1024);
        double worst = 0;
        for (int i = 0; i <= 500; ++i) {
            const double u = u0 + (u1 - u0) * i / 500;
            worst = std::max(worst, distanceToSamples(deBoor(c.spline, std::min(u, std::nextafter(u1, u0))), points));
        }
        // The samples' chords add a little sag of their own.
        EXPECT_LE(worst, c.within + 2e-5) << c.name;
    }
}

TEST(DxfEllipticArc, ParametersOfAnySizeStillGiveTheArc)
{
    for (const double t0 : {1e300, -1e300, 1e17}) {
        DxfCurve curve;
        DxfAppendEllipticArc(curve, {0, 0}, {10, 0}, {0, 5}, t0, 1, 0.001);
        ASSERT_FALSE(curve.spans.empty()) << t0;
        for (const DxfPathPoint& p : samples(curve)) {
            EXPECT_NEAR(p.x * p.x / 100 + p.y * p.y / 25, 1, 1e-3) << t0;
        }
    }
}

TEST(DxfSplineToCurve, RefusesWhatIsNoSpline)
{
    DxfCurve curve;
    const DxfPlaneSpline good{3, {{0, 0, 1}, {1, 1, 1}, {2, 0, 1}, {3, 1, 1}}, {0, 0, 0, 0, 1, 1, 1, 1}};
    EXPECT_TRUE(DxfSplineIsUsable(good));
    DxfPlaneSpline knotsShort = good;
    knotsShort.knots.pop_back();
    DxfPlaneSpline knotsFalling = good;
    knotsFalling.knots[4] = -1;
    DxfPlaneSpline zeroWeight = good;
    zeroWeight.control[1][2] = 0;
    DxfPlaneSpline tooFew = good;
    tooFew.control.resize(3);
    DxfPlaneSpline flatDomain = good;
    flatDomain.knots = {0, 0, 0, 0, 0, 0, 0, 0};
    DxfPlaneSpline notANumber = good;
    notANumber.control[2][0] = NAN;
    for (const DxfPlaneSpline& s : {knotsShort, knotsFalling, zeroWeight, tooFew, flatDomain, notANumber}) {
        EXPECT_FALSE(DxfSplineIsUsable(s));
        EXPECT_FALSE(DxfSplineToCurve(s, 0.001, curve));
        EXPECT_TRUE(curve.spans.empty());
    }
}

// ezdxf's control points of the cubic through the fit points.
bool independentInterpolation(const std::vector<DxfVec3>& fit, const std::vector<DxfVec3>& tangents,
                              std::vector<DxfVec3>& control, std::vector<double>& knots)
{
    const auto text = [](const std::vector<DxfVec3>& points) {
        std::ostringstream out;
        out.imbue(std::locale::classic());
        out.precision(17);
        for (const DxfVec3& p : points) {
            out << p.x << ' ' << p.y << ' ' << p.z << ' ';
        }
        return out.str();
    };
    std::string command = std::string(BRANTOL_PYTHON) + " '" + BRANTOL_TEST_DATA + "/platform/fit_points_cv.py' '" +
                          text(fit) + "'";
    if (!tangents.empty()) {
        command += " '" + text(tangents) + "'";
    }
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) {
        return false;
    }
    std::string output;
    char buffer[4096];
    while (size_t got = fread(buffer, 1, sizeof buffer, pipe.get())) {
        output.append(buffer, got);
    }
    std::istringstream lines(output);
    lines.imbue(std::locale::classic());
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        fields.imbue(std::locale::classic());
        if (line.rfind("knots", 0) == 0) {
            std::string word;
            fields >> word;
            for (double k; fields >> k;) {
                knots.push_back(k);
            }
        } else {
            DxfVec3 p;
            fields >> p.x >> p.y >> p.z;
            control.push_back(p);
        }
    }
    return !control.empty() && !knots.empty();
}

struct FitCase {
    const char* name;
    std::vector<DxfVec3> fit;
    std::vector<DxfVec3> tangents;  // start and end, or none
};

TEST(DxfFitPoints, InterpolateAsAnIndependentCadReaderDoes)
{
    const std::vector<FitCase> cases = {
        {"FivePointsEstimated", {{0, 0, 0}, {10, 10, 0}, {20, 0, 0}, {35, 5, 0}, {40, 20, 0}}, {}},
        {"FivePointsWithTangents", {{0, 0, 0}, {10, 10, 0}, {20, 0, 0}, {35, 5, 0}, {40, 20, 0}},
         {{0, 1, 0}, {1, 1, 0}}},
        {"ThreePoints", {{0, 0, 0}, {10, 10, 0}, {20, 0, 0}}, {}},
        {"InSpace", {{0, 0, 0}, {12, 8, 3}, {20, -3, -2}, {31, 4, 0}, {33, 17, 5}, {20, 25, 1}}, {}},
        {"ManyPoints",
         {{0, 0, 0}, {3, 4, 0}, {7, 2, 0}, {9, 8, 0}, {15, 7, 0}, {18, 1, 0}, {25, 3, 0}, {26, 9, 0}, {30, 12, 0},
          {34, 6, 0}, {40, 5, 0}},
         {}},
    };
    for (const FitCase& c : cases) {
        std::vector<DxfVec3> expected;
        std::vector<double> expectedKnots;
        ASSERT_TRUE(independentInterpolation(c.fit, c.tangents, expected, expectedKnots)) << c.name;
        std::vector<DxfVec3> control;
        std::vector<double> knots;
        ASSERT_TRUE(DxfInterpolateFitPoints(c.fit, c.tangents.empty() ? nullptr : &c.tangents[0],
                                            c.tangents.empty() ? nullptr : &c.tangents[1], control, knots))
            << c.name;
        ASSERT_EQ(control.size(), expected.size()) << c.name;
        ASSERT_EQ(knots.size(), expectedKnots.size()) << c.name;
        for (size_t i = 0; i < control.size(); ++i) {
            EXPECT_NEAR(control[i].x, expected[i].x, 1e-9) << c.name << " " << i;
            EXPECT_NEAR(control[i].y, expected[i].y, 1e-9) << c.name << " " << i;
            EXPECT_NEAR(control[i].z, expected[i].z, 1e-9) << c.name << " " << i;
        }
        for (size_t i = 0; i < knots.size(); ++i) {
            EXPECT_NEAR(knots[i], expectedKnots[i], 1e-12) << c.name << " " << i;
        }
    }
}

TEST(DxfFitPoints, RepeatedPointsCountOnceAndTooFewGiveNothing)
{
    std::vector<DxfVec3> control;
    std::vector<double> knots;
    EXPECT_FALSE(DxfInterpolateFitPoints({{1, 1, 0}}, nullptr, nullptr, control, knots));
    EXPECT_FALSE(DxfInterpolateFitPoints({{1, 1, 0}, {1, 1, 0}, {1, 1, 0}}, nullptr, nullptr, control, knots));
    EXPECT_FALSE(DxfInterpolateFitPoints({{0, 0, 0}, {NAN, 1, 0}, {2, 0, 0}}, nullptr, nullptr, control, knots));
    EXPECT_TRUE(control.empty());
    // Two points: the straight line between them.
    ASSERT_TRUE(DxfInterpolateFitPoints({{0, 0, 0}, {0, 0, 0}, {9, 3, 0}}, nullptr, nullptr, control, knots));
    ASSERT_EQ(control.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(control[i].x, 3.0 * i, 1e-12);
        EXPECT_NEAR(control[i].y, 1.0 * i, 1e-12);
    }
}

}  // namespace
