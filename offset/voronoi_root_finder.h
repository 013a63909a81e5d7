#pragma once
// One-dimensional root search along a straight or circular path, used by the
// bisector of two nearly parallel segment lines and by the crossing test of
// two segment sites.

namespace vd {

// The path: P(s) = (x0 + s dx, y0 + s dy) for a straight path, or
// (x0 + rho cos s, y0 + rho sin s) (s in radians) for a circular one.
// The function: the signed distance a x + b y + c of P(s) from a unit line,
// or |P(s) - (cx, cy)| - radius when the distance is to a circle.
struct RootPath {
    bool toCircle = false;
    bool circularPath = false;
    double a = 0.0, b = 0.0, c = 0.0;
    double cx = 0.0, cy = 0.0, radius = 0.0;
    double x0 = 0.0, y0 = 0.0;
    double dx = 0.0, dy = 0.0;
    double rho = 0.0;

    double valueAt(double s) const;
    void pointAt(double s, double& x, double& y) const;
};

// Searches [lo, hi] for a parameter where the path's function vanishes,
// starting from `parameter` (which need not lie inside). The parameter with
// the smallest |f| met is written back, and its point to (x, y) in every
// case. Returns true when that |f| is at most the engine's zero tolerance.
// A value within the root tolerance ends the search at once.
bool findRootAlongPath(const RootPath& path, double& parameter, double lo, double hi, double& x,
                       double& y);

}  // namespace vd
