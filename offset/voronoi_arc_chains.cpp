// Pre-passes of the Voronoi engine that run before any site is inserted: arcs
// become chains of segments (the engine inserts points and segments only), or
// the whole input becomes points; and the stopwatch of the report.

#include <algorithm>
#include <cmath>
#include <ctime>

#include "offset/voronoi_engine.h"
#include "offset/voronoi_tolerances.h"

namespace {

constexpr double twoPi = 2.0 * M_PI;
// tan(22.5 degrees): above it a relative deviation would allow sub-arcs of
// more than 90 degrees.
constexpr double tanEighthPi = 0.41421356237309515;

// The arc's end angles in anticlockwise order, whichever way the arc was given. Equal angles mean
// a sweep of zero, not a full circle.
struct ArcAngles {
    double start;  // in [0, 2 pi)
    double end;    // in [start, start + 2 pi)
    double sweep() const { return end - start; }
};

ArcAngles arcAngles(const vdArcSite& arc)
{
    const vdPointSite& s = vdEngine.points[arc.start];
    const vdPointSite& t = vdEngine.points[arc.end];
    // atan2 yields -pi to pi, so each angle is lifted by a turn where needed. An arc from 270 to
    // 90 degrees arrives as -90 and 90, becomes 270 and 90, and ends as 270 and 450, a sweep of
    // 180.
    ArcAngles angles{std::atan2(s.y - arc.cy, s.x - arc.cx), std::atan2(t.y - arc.cy, t.x - arc.cx)};
    if (angles.start < 0.0)
        angles.start += twoPi;
    if (angles.end < 0.0)
        angles.end += twoPi;
    if (angles.end < angles.start)
        angles.end += twoPi;
    return angles;
}

// Larger side of the input box, 1 for a box without extent.
double inputSize()
{
    const double size = std::fmax(vdEngine.maxX - vdEngine.minX, vdEngine.maxY - vdEngine.minY);
    return std::fabs(size) <= vdZeroTolerance ? 1.0 : size;
}

// Widens the input box along with adding the point, because a chain vertex or an arc sample can
// lie beyond the arc's end points.
int32_t addBoxedPoint(double x, double y)
{
    vdEngineState& e = vdEngine;
    e.minX = std::fmin(e.minX, x);
    e.minY = std::fmin(e.minY, y);
    e.maxX = std::fmax(e.maxX, x);
    e.maxY = std::fmax(e.maxY, y);
    return vdAddPoint(x, y);
}

// Must run before the first chain point or segment is added: vdFreeAndReport prints these counts
// as the input's once arcsReplaced is set.
void rememberCountsBeforeReplacing()
{
    vdEngineState& e = vdEngine;
    e.rememberedPointCount = e.points.count;
    e.rememberedSegmentCount = e.segments.count;
}

void finishReplacingArcs()
{
    vdEngineState& e = vdEngine;
    e.rememberedArcCount = e.arcs.count;
    e.arcs.count = 0;
    e.arcsReplaced = true;
}

struct ChainVertex {
    double x, y;
};

}  // namespace

// Cuts each arc into n equal sub-arcs. The tangents at the two ends of a sub-arc meet in one chain
// vertex, so the chain runs outside the arc, with n vertices and n + 1 segments between the arc's
// own ends.
void vdArcsToCircumscribedChains(double absoluteDeviation, double relativeDeviation)
{
    vdEngineState& e = vdEngine;
    rememberCountsBeforeReplacing();
    vdPrepareArcRadii();
    double fixedHalfAngle = 0.0;
    double deviation = 0.0;
    if (relativeDeviation > 0.0) {
        // A vertex lies at r / cos(half), so a relative excess d allows half angles up to acos(1 /
        // (1 + d)), whatever the radius. At tanEighthPi that is 45 degrees, the value of the other
        // branch, so the limit has no jump.
        fixedHalfAngle = relativeDeviation <= tanEighthPi ? std::acos(1.0 / (1.0 + relativeDeviation)) : M_PI / 4.0;
    } else {
        // Without a positive deviation the arcs stay as they are and arcsReplaced is not set.
        if (absoluteDeviation <= 0.0)
            return;
        // The absolute deviation comes in input units, while the radii are in scaled ones.
        deviation = e.inputScaled ? absoluteDeviation * e.scale : absoluteDeviation;
    }
    vdArray<ChainVertex> vertices;
    try {
        for (int32_t index = 0; index < e.arcs.count; ++index) {
            const vdArcSite arc = e.arcs[index];
            const double r = arc.radius;
            const double halfAngleLimit = fixedHalfAngle > 0.0 ? fixedHalfAngle : std::acos(r / (r + deviation));
            const ArcAngles angles = arcAngles(arc);
            const double sweep = angles.sweep();
            // With r = 10 and a deviation of 0.1 the limit is acos(10 / 10.1), about 8.07 degrees.
            // A quarter circle needs 90 / 16.14, rounded up to 6 sub-arcs; their half angle of 7.5
            // degrees puts the vertices at radius 10.086, within the allowed 10.1.
            const int32_t n = static_cast<int32_t>(std::ceil(sweep / (2.0 * halfAngleLimit)));
            vertices.count = 0;
            if (n > 0) {
                const double step = sweep / n;
                const double half = step / 2.0;
                const double outer = r / std::cos(half);
                for (int32_t k = 0; k < n; ++k) {
                    // A clockwise arc is walked from its end angle down, so the chain keeps the
                    // direction the arc was given in.
                    const double angle = arc.givenAnticlockwise ? angles.start + half + k * step
                                                                : angles.end - half - k * step;
                    vertices.append(ChainVertex{arc.cx + outer * std::cos(angle), arc.cy + outer * std::sin(angle)},
                                    vdTableGrowth);
                }
            }
            int32_t previous = arc.givenAnticlockwise ? arc.start : arc.end;
            const int32_t last = arc.givenAnticlockwise ? arc.end : arc.start;
            for (int32_t k = 0; k < vertices.count; ++k) {
                const int32_t point = addBoxedPoint(vertices[k].x, vertices[k].y);
                e.points[point].sourceArc = index;
                const int32_t segment = vdAddSegment(previous, point);
                e.segments[segment].sourceArc = index;
                previous = point;
            }
            const int32_t segment = vdAddSegment(previous, last);
            e.segments[segment].sourceArc = index;
        }
    } catch (...) {
        vertices.release();
        throw;
    }
    vertices.release();
    finishReplacingArcs();
}

void vdArcsToInscribedChains(int32_t piecesPerCircle)
{
    vdEngineState& e = vdEngine;
    rememberCountsBeforeReplacing();
    const double size = inputSize();
    for (int32_t index = 0; index < e.arcs.count; ++index) {
        const vdArcSite arc = e.arcs[index];
        const double r = arc.radius;
        const ArcAngles angles = arcAngles(arc);
        // The step aims at one arc length for all radii. With an input size of 100 and 100 pieces,
        // a circle of radius 50 gets steps of 2 pi / 50, about 50 pieces.
        double step = r > vdZeroTolerance ? twoPi * size / (r * piecesPerCircle) : twoPi;
        // Dividing by 2.99 instead of 3 ensures two inner points: the first, at one step, is
        // clearly below the limit at 1.99 steps, and the second angle, at 2, is clearly past it,
        // so rounding cannot tip the comparison.
        step = std::fmin(step, angles.sweep() / 2.99);
        int32_t previous = arc.givenAnticlockwise ? arc.start : arc.end;
        const int32_t last = arc.givenAnticlockwise ? arc.end : arc.start;
        auto addChainPoint = [&](double angle) {
            const int32_t point = addBoxedPoint(arc.cx + r * std::cos(angle), arc.cy + r * std::sin(angle));
            vdAddSegment(previous, point);
            previous = point;
        };
        if (step > 0.0) {
            if (arc.givenAnticlockwise) {
                const double limit = angles.end - step;
                double angle = angles.start + step;
                for (; angle < limit; angle += step)
                    addChainPoint(angle);
                // Here angle has reached or passed limit, and their mean splits the rest into two
                // equal gaps of more than half a step. Steps of 10 over 45 give 10, 20, 30 and
                // then 37.5, not 40 with a stub of 5.
                addChainPoint((angle + limit) / 2.0);
            } else {
                const double limit = angles.start + step;
                double angle = angles.end - step;
                for (; angle > limit; angle -= step)
                    addChainPoint(angle);
                addChainPoint((angle + limit) / 2.0);
            }
        }
        vdAddSegment(previous, last);
    }
    finishReplacingArcs();
}

void vdSampleSitesToPoints(int32_t samples)
{
    vdEngineState& e = vdEngine;
    rememberCountsBeforeReplacing();
    const double spacing = 0.1 * inputSize() / samples;
    const int32_t segmentCount = e.segments.count;
    for (int32_t index = 0; index < segmentCount; ++index) {
        const vdSegmentSite s = e.segments[index];
        // The ends are copied because vdAddPoint below adds to the table they come from.
        const vdPointSite p = e.points[s.start];
        const vdPointSite q = e.points[s.end];
        const double length = std::hypot(q.x - p.x, q.y - p.y);
        if (length <= vdZeroTolerance || length <= spacing)
            continue;
        const double ux = (q.x - p.x) / length;
        const double uy = (q.y - p.y) / length;
        const double limit = length - spacing;
        double distance = spacing;
        // Points between the ends cannot leave the box, so plain vdAddPoint is enough; arc samples
        // can bulge out and need addBoxedPoint.
        for (; distance < limit; distance += spacing)
            vdAddPoint(p.x + distance * ux, p.y + distance * uy);
        const double last = (distance + limit) / 2.0;
        vdAddPoint(p.x + last * ux, p.y + last * uy);
    }
    for (int32_t index = 0; index < e.arcs.count; ++index) {
        const vdArcSite arc = e.arcs[index];
        const double r = arc.radius;
        const ArcAngles angles = arcAngles(arc);
        // A spacing wider than the circle's diameter takes half circles.
        double step = r > vdZeroTolerance ? 2.0 * std::asin(std::fmin(1.0, (spacing / 2.0) / r)) : twoPi;
        step = std::fmin(step, angles.sweep() / 2.99);
        if (!(step > 0.0))
            continue;
        const double limit = angles.end - step;
        double angle = angles.start + step;
        for (; angle < limit; angle += step)
            addBoxedPoint(arc.cx + r * std::cos(angle), arc.cy + r * std::sin(angle));
        const double last = (angle + limit) / 2.0;
        addBoxedPoint(arc.cx + r * std::cos(last), arc.cy + r * std::sin(last));
    }
    if (e.arcs.count > 0)
        finishReplacingArcs();
    e.segments.count = 0;
    e.arcs.count = 0;
    e.isolatedPoints = true;
}

double vdCpuTimer()
{
    // The first call on a thread has no earlier reading and returns 0. Later calls return the
    // milliseconds since the previous one, so a call whose result is dropped restarts the
    // stopwatch.
    thread_local bool started = false;
    thread_local double previous = 0.0;
    // This thread's time, as the engine is this thread's: the process's
    // (std::clock) counted every worker's too, and its call summed the time
    // of every thread of the process, which cost the parts on eight threads
    // more than their reports were worth.
    timespec clock{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &clock);
    const double now = double(clock.tv_sec) * 1000.0 + double(clock.tv_nsec) * 1e-6;
    if (!started) {
        started = true;
        previous = now;
    }
    const double elapsedMs = now - previous;
    previous = now;
    return elapsedMs;
}
