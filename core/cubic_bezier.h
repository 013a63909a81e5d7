#pragma once
// Cubic Bezier curves in the plane: the flatness test and halving used by
// flattening, de Casteljau evaluation and splitting, and the nearest point on
// the curve (the nearest-point-on-curve method of Graphics Gems, 1990).

#include <vector>

#include "core/point2.h"

struct geCubicBezier {
    gePoint2 p[4];

    // The larger squared distance of the two inner control points from the
    // line through p[0] and p[3], or 0 when it is below limit (a squared
    // tolerance). A closed piece (p[0] equal to p[3]) measures the squared
    // distances from p[0].
    double Flatness(double limit) const;
    // The de Casteljau halves at t = 0.5.
    void Bisect(geCubicBezier& left, geCubicBezier& right) const;
};

// The deepest degree BezierEvaluate takes.
inline constexpr int geBezierMaxDegree = 5;

// De Casteljau evaluation at t of a Bezier of degree 1 to 5 (degree + 1
// control points), optionally giving the control polygons of [0, t] and [t, 1].
gePoint2 BezierEvaluate(const gePoint2* polygon, int degree, double t, gePoint2* left, gePoint2* right);
// The point at t clamped to [0, 1].
gePoint2 BezierPointAt(const geCubicBezier& curve, double t);
// The two cubic pieces [0, t] and [t, 1].
void BezierSplit(const geCubicBezier& curve, double t, geCubicBezier& left, geCubicBezier& right);

// The nearest point of the curve to point, with its parameter. Candidates are
// the start, the roots of the distance derivative and the end; a later one
// wins only when strictly nearer.
gePoint2 BezierNearestPoint(const gePoint2& point, const geCubicBezier& curve, double& t);

// The steps of the nearest-point method, exposed for tests.
// The derivative of the squared distance as a degree-5 Bezier whose control
// points have x = i / 5 and y the polynomial's coefficients.
void BezierToDegree5Form(const gePoint2& point, const geCubicBezier& curve, gePoint2 (&form)[6]);
// How often the control polygon crosses y = 0.
int BezierCrossingCount(const gePoint2* polygon, int degree);
// Whether the control polygon is flat enough to take its chord's x-intercept.
bool BezierFlatEnough(const gePoint2* polygon, int degree);
// The roots in [0, 1] of the degree-5 form, by recursive subdivision.
void BezierFindRoots(const gePoint2* polygon, int degree, std::vector<double>& roots, int depth);
