/*
 * Finds where a signed distance vanishes along a line or circle by bracketing a sign change and
 * bisecting it. RootPath turns a parameter into a point and then a distance; RootSearch takes the
 * sign of that distance and remembers the best parameter met. findRootAlongPath tests the start
 * value and both ends, picks a bracket from their three signs, tries to shrink it around the
 * current guess, then halves it. Its exits go through one helper that writes back the best
 * parameter, so the outputs are set on failure too.
 */
#include "offset/voronoi_root_finder.h"

#include <algorithm>
#include <cmath>

#include "offset/voronoi_tolerances.h"
#include "offset/voronoi_vertex_computation.h"

namespace vd {

// The sign matters as much as the size: against a circle the value is negative inside and positive
// outside, so a crossing shows up as a sign change.
double RootPath::valueAt(double s) const
{
    double x = 0.0;
    double y = 0.0;
    pointAt(s, x, y);
    if (toCircle)
        return std::hypot(x - cx, y - cy) - radius;
    return a * x + b * y + c;
}

void RootPath::pointAt(double s, double& x, double& y) const
{
    if (circularPath) {
        x = x0 + rho * std::cos(s);
        y = y0 + rho * std::sin(s);
    } else {
        x = x0 + s * dx;
        y = y0 + s * dy;
    }
}

namespace {

// Remembers the parameter with the smallest |f| seen so far.
class RootSearch {
public:
    explicit RootSearch(const RootPath& path) : m_path(path) {}

    // Evaluates f at s and returns its sign; records a root when |f| is
    // within the exact zero.
    int evaluate(double s)
    {
        const double value = m_path.valueAt(s);
        const double magnitude = std::fabs(value);
        // The strict comparison keeps the earlier parameter on a tie.
        if (!m_hasBest || magnitude < m_bestMagnitude) {
            m_hasBest = true;
            m_best = s;
            m_bestMagnitude = magnitude;
        }
        const int sign = signWithTolerance(value, vdRootTolerance);
        if (sign == 0)
            m_rootFound = true;
        return sign;
    }

    bool rootFound() const { return m_rootFound; }
    double best() const { return m_best; }
    double bestMagnitude() const { return m_bestMagnitude; }

private:
    // Held by reference, so the path must outlive the search.
    const RootPath& m_path;
    bool m_hasBest = false;
    bool m_rootFound = false;
    double m_best = 0.0;
    double m_bestMagnitude = 0.0;
};

constexpr int kMaxBisections = 50;
constexpr int kScanSteps = 50;

}  // namespace

bool findRootAlongPath(const RootPath& path, double& parameter, double lo, double hi, double& x,
                       double& y)
{
    RootSearch search(path);
    auto finish = [&](bool success) {
        parameter = search.best();
        path.pointAt(parameter, x, y);
        return success;
    };
    // Accepts a looser result than the early exit does: with a zero tolerance of 1e-11 and a root
    // tolerance of 1e-14, a best |f| of 1e-12 keeps the search going but still counts as success
    // here.
    auto finishWithBest = [&]() { return finish(search.bestMagnitude() <= vdZeroTolerance); };

    const double initial = parameter;
    const int signInitial = search.evaluate(initial);
    if (search.rootFound())
        return finish(true);
    const int signLo = search.evaluate(lo);
    if (search.rootFound())
        return finish(true);
    const int signHi = search.evaluate(hi);
    if (search.rootFound())
        return finish(true);

    // Used as they stand when the ends differ in sign, so lo must be below hi; otherwise the
    // bisection stops at its first midpoint test.
    double bracketLo = lo;
    double bracketHi = hi;
    double guess = initial;
    int signGuess = signInitial;

    // Orders a bracket given by two parameters and evaluates its midpoint as
    // the new guess.
    auto bracketAround = [&](double first, double second) {
        bracketLo = std::min(first, second);
        bracketHi = std::max(first, second);
        guess = 0.5 * (bracketLo + bracketHi);
        signGuess = search.evaluate(guess);
    };

    if (signLo == signHi && signLo == signInitial) {
        // For a range of 5 the step is 0.1. The floor keeps a tiny range from being sampled more
        // finely than the zero tolerance.
        const double step = std::max((hi - lo) / kScanSteps, vdZeroTolerance);
        bool changed = false;
        for (double s = lo + step; s < hi; s += step) {
            // Read before s is evaluated, since s may become the best itself. All earlier values
            // share signLo, so this parameter and s enclose a sign change.
            const double bestBefore = search.best();
            const int sign = search.evaluate(s);
            if (search.rootFound())
                return finish(true);
            if (sign != signLo) {
                bracketAround(bestBefore, s);
                changed = true;
                break;
            }
        }
        if (!changed)
            return finishWithBest();
    } else if (signLo == signHi) {
        // The initial parameter alone lies on the other side: bracket it with
        // the best parameter, or with the better end when it is the best.
        double partner = search.best();
        // The best is the start value itself, which cannot bracket itself; either end has the
        // opposite sign.
        if (partner == initial)
            partner = std::fabs(path.valueAt(lo)) <= std::fabs(path.valueAt(hi)) ? lo : hi;
        bracketAround(initial, partner);
    }
    if (search.rootFound())
        return finish(true);

    // Narrow to the side of the guess where the sign changes next to it.
    if (guess >= bracketLo && guess <= bracketHi && signGuess != 0) {
        // The offset is in units of the parameter, so radians on a circular path. A sign change
        // this close to the guess cuts the bracket to that width at once; otherwise the bracket
        // stays as it was.
        const double below = std::max(bracketLo, guess - vdZeroTolerance);
        const int signBelow = search.evaluate(below);
        if (search.rootFound())
            return finish(true);
        if (signBelow != signGuess) {
            bracketLo = below;
            bracketHi = guess;
        } else {
            const double above = std::min(bracketHi, guess + vdZeroTolerance);
            const int signAbove = search.evaluate(above);
            if (search.rootFound())
                return finish(true);
            if (signAbove != signGuess) {
                bracketLo = guess;
                bracketHi = above;
            }
        }
    }

    // This end was already evaluated without being a root, so its sign is not 0 and the search
    // need not record it again.
    int signBracketLo = signWithTolerance(path.valueAt(bracketLo), vdRootTolerance);
    for (int i = 0; i < kMaxBisections; ++i) {
        const double middle = 0.5 * (bracketLo + bracketHi);
        // Stops once rounding puts the midpoint on an end, when no double is left between them.
        if (!(middle > bracketLo && middle < bracketHi))
            break;
        const int sign = search.evaluate(middle);
        if (search.rootFound())
            return finish(true);
        if (sign == signBracketLo) {
            bracketLo = middle;
            signBracketLo = sign;
        } else {
            bracketHi = middle;
        }
    }
    return finishWithBest();
}

}  // namespace vd

