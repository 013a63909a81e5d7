#pragma once
// The geometry DXF entities stand for, brought exactly into the drawing's
// plane: the object coordinate system of an extrusion (DXF's arbitrary axis
// algorithm), the placements of block inserts in space, elliptic arcs as
// cubic Bezier spans and B-splines (with their weights, or only fit points)
// as Bezier spans within a tolerance.

#include <array>
#include <vector>

#include "platform/dxf_drawing.h"

struct DxfVec3 {
    double x = 0;
    double y = 0;
    double z = 0;
};

// An affine map of space: x' = m[0] x + m[1] y + m[2] z + m[3], y' the same
// with m[4..7], z' with m[8..11]. The drawing is the plane z = 0 seen from
// above, so a point's place in it is its x' and y'.
struct DxfTransform3 {
    std::array<double, 12> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

    DxfVec3 apply(const DxfVec3& p) const;
    // Without the translation: directions.
    DxfVec3 applyLinear(const DxfVec3& v) const;
    // First other, then this.
    DxfTransform3 after(const DxfTransform3& other) const;

    static DxfTransform3 translate(double x, double y, double z);
    static DxfTransform3 rotateZDegrees(double degrees);
    static DxfTransform3 scaling(double sx, double sy, double sz);
    // From an entity's object coordinates to the coordinates its extrusion
    // direction was given in. A zero or unusable direction is the plain one.
    static DxfTransform3 objectSystem(const DxfVec3& extrusion);
};

// The plane map of points (x, y, z) of a plane z = elevation under a transform:
// x' = a x + b y + e, y' = c x + d y + f.
struct DxfAffine2 {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    DxfPathPoint apply(double x, double y) const { return {a * x + b * y + e, c * x + d * y + f}; }
    DxfPathPoint applyLinear(double x, double y) const { return {a * x + b * y, c * x + d * y}; }
    double det() const { return a * d - b * c; }
    // Keeps circles circles: orthogonal columns of equal length, not flat.
    bool isSimilarity() const;
    double scale() const;
    bool isIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && e == 0 && f == 0; }

    static DxfAffine2 ofPlane(const DxfTransform3& t, double elevation);
};

// Appends the arc centre + u cos t + v sin t for t from start through the
// sweep (radians, above 0, at most a turn) to the curve as cubic Bezier
// spans within the tolerance, split where the curve turns in x or in y so
// those points are span ends. The curve's start is set when it has no spans
// yet.
void DxfAppendEllipticArc(DxfCurve& curve, DxfPathPoint centre, DxfPathPoint u, DxfPathPoint v, double start,
                          double sweep, double tolerance);

// A B-spline in the plane: control points (x, y) with their weights.
struct DxfPlaneSpline {
    int degree = 3;
    std::vector<std::array<double, 3>> control;  // x, y, weight
    std::vector<double> knots;
};

// True when the knots, degree and weights describe a B-spline.
bool DxfSplineIsUsable(const DxfPlaneSpline& spline);

// The spline as line and cubic Bezier spans: exact for polynomial splines of
// degree 1 to 3, within the tolerance for rational or higher ones. False (and
// nothing appended) when the spline is not usable.
bool DxfSplineToCurve(const DxfPlaneSpline& spline, double tolerance, DxfCurve& curve);

// The cubic B-spline a SPLINE given only by fit points stands for: it passes
// through every fit point at chord-length parameters, with the stored end
// tangents when both are given (else estimated from five points at each
// end) scaled to the fit points' total chord length. Control points (with
// weight 1) and knots out; false when the points give no curve.
bool DxfInterpolateFitPoints(const std::vector<DxfVec3>& fit, const DxfVec3* startTangent,
                             const DxfVec3* endTangent, std::vector<DxfVec3>& control, std::vector<double>& knots);
