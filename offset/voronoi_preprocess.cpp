// Input preprocessing of the Voronoi engine (scaling into the unit box,
// bounding points, line equations, arc repair) and the intersection tests
// that repair the input when an insertion fails.

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "offset/voronoi_engine.h"
#include "offset/voronoi_root_finder.h"
#include "offset/voronoi_text.h"
#include "offset/voronoi_tolerances.h"
#include "platform/log_sink.h"

namespace {

struct UnitLine {
    double a, b, c;
};

// Unit line equation through p0 with direction p0 -> p1 (length > 0); when
// the end lies more than vdZeroTolerance off the line through the start, c
// is the mean of the values through both ends.
UnitLine unitLine(double x0, double y0, double x1, double y1, double length)
{
    const double ux = (x1 - x0) / length;
    const double uy = (y1 - y0) / length;
    UnitLine line{-uy, ux, x0 * uy - y0 * ux};
    if (std::fabs(line.a * x1 + line.b * y1 + line.c) > vdZeroTolerance)
        line.c = (line.c + (x1 * uy - y1 * ux)) / 2.0;
    return line;
}

double pointDistance(int32_t i, int32_t j)
{
    const vdPointSite& p = vdEngine.points[i];
    const vdPointSite& q = vdEngine.points[j];
    return std::hypot(p.x - q.x, p.y - q.y);
}

// Side of (x, y) relative to the directed line start -> end: > 0 left.
double sideOfChord(double sx, double sy, double ex, double ey, double x, double y)
{
    return (ex - sx) * (y - sy) - (ey - sy) * (x - sx);
}

void requestRestart()
{
    vdEngine.restartRequested = true;
}

std::string inputX(double x)
{
    return vdFixed(x / vdEngine.scale + vdEngine.offsetX, 6);
}

std::string inputY(double y)
{
    return vdFixed(y / vdEngine.scale + vdEngine.offsetY, 6);
}

void printSegmentLine(int32_t segment)
{
    const vdSegmentSite& s = vdEngine.segments[segment];
    const vdPointSite& p = vdEngine.points[s.start];
    const vdPointSite& q = vdEngine.points[s.end];
    const std::string line = "(" + inputX(p.x) + "," + inputY(p.y) + ") to (" + inputX(q.x) + "," + inputY(q.y) + ")\n";
    logWrite(LogLevel::Warning, line);
}

void printIntersectionWarning(const char* firstKind, int32_t first, const char* secondKind, int32_t second)
{
    logPrintf(LogLevel::Warning, "\nwarning in ComputeVD() - the %s %d and the %s %d intersect!\n", firstKind, first, secondKind, second);
}

int signWithTolerance(double value, double tolerance)
{
    if (value > tolerance)
        return 1;
    if (value < -tolerance)
        return -1;
    return 0;
}

}  // namespace

// ---------------------------------------------------------------- frame

namespace {

struct InputBounds {
    double minX = DBL_MAX, minY = DBL_MAX, maxX = -DBL_MAX, maxY = -DBL_MAX;
};

InputBounds pointBounds()
{
    const vdEngineState& e = vdEngine;
    InputBounds b;
    for (int32_t i = 0; i < e.points.count; ++i) {
        const vdPointSite& p = e.points[i];
        b.minX = std::fmin(b.minX, p.x);
        b.minY = std::fmin(b.minY, p.y);
        b.maxX = std::fmax(b.maxX, p.x);
        b.maxY = std::fmax(b.maxY, p.y);
    }
    return b;
}

// The power of two that brings the input into the unit box; 0 when the
// input stays as it is (it lies in the box already, never scaled).
double scalingFactor(const InputBounds& b, bool inputScaled)
{
    const double extent = std::fmax(std::fmax(b.maxX - b.minX, b.maxY - b.minY), vdZeroTolerance);
    double factor = 1.0;
    if (extent > vdUnitBoxLimit) {
        do
            factor /= 2.0;
        while (extent * factor > vdUnitBoxLimit);
    } else if (extent < 0.5) {
        do
            factor *= 2.0;
        while (extent * factor < 0.5);
    } else if (!inputScaled && b.minX >= -vdZeroTolerance && b.minY >= -vdZeroTolerance &&
               b.maxX <= vdUnitBoxLimit && b.maxY <= vdUnitBoxLimit) {
        return 0.0;
    }
    return factor;
}

uint64_t bitsOf(double value) { return std::bit_cast<uint64_t>(value); }

// A coordinate moved into the unit box, and the shift that maps it back: the
// one transform the scaling and a scaled input's key both take, so that a
// key's bits are the scaled input's.
double scaledCoordinate(double value, double minimum, double factor) { return (value - minimum) * factor; }
double shiftAfterScaling(double shift, double minimum, double scale) { return shift + minimum / scale; }

}  // namespace

void vdComputeBounds()
{
    vdEngineState& e = vdEngine;
    const InputBounds b = pointBounds();
    e.minX = b.minX;
    e.minY = b.minY;
    e.maxX = b.maxX;
    e.maxY = b.maxY;
}

bool vdScaledInputKey(std::vector<uint64_t>& key, double& offsetX, double& offsetY)
{
    const vdEngineState& e = vdEngine;
    key.clear();
    if (e.inputScaled || e.boundingPointsPlaced || e.arcs.count != 0 || e.points.count == 0 || e.scale != 1.0 ||
        e.offsetX != 0.0 || e.offsetY != 0.0)
        return false;
    const InputBounds b = pointBounds();
    const double factor = scalingFactor(b, e.inputScaled);
    key.reserve(4 + 2 * size_t(e.points.count) + size_t(e.segments.count));
    key.push_back(uint64_t(uint32_t(e.points.count)) | uint64_t(uint32_t(e.segments.count)) << 32);
    key.push_back(bitsOf(factor));
    key.push_back(bitsOf(e.farValue));
    if (factor == 0.0) {
        offsetX = 0.0;
        offsetY = 0.0;
        for (int32_t i = 0; i < e.points.count; ++i) {
            key.push_back(bitsOf(e.points[i].x));
            key.push_back(bitsOf(e.points[i].y));
        }
    } else {
        offsetX = shiftAfterScaling(e.offsetX, b.minX, e.scale);
        offsetY = shiftAfterScaling(e.offsetY, b.minY, e.scale);
        for (int32_t i = 0; i < e.points.count; ++i) {
            key.push_back(bitsOf(scaledCoordinate(e.points[i].x, b.minX, factor)));
            key.push_back(bitsOf(scaledCoordinate(e.points[i].y, b.minY, factor)));
        }
    }
    for (int32_t i = 0; i < e.segments.count; ++i)
        key.push_back(uint64_t(uint32_t(e.segments[i].start)) | uint64_t(uint32_t(e.segments[i].end)) << 32);
    return true;
}

void vdScaleInput()
{
    vdEngineState& e = vdEngine;
    const double factor = scalingFactor({e.minX, e.minY, e.maxX, e.maxY}, e.inputScaled);
    if (factor == 0.0) {
        e.offsetX = 0.0;
        e.offsetY = 0.0;
        e.scale = 1.0;
        return;
    }
    const double minX = e.minX;
    const double minY = e.minY;
    for (int32_t i = 0; i < e.points.count; ++i) {
        vdPointSite& p = e.points[i];
        p.x = scaledCoordinate(p.x, minX, factor);
        p.y = scaledCoordinate(p.y, minY, factor);
    }
    for (int32_t i = 0; i < e.arcs.count; ++i) {
        vdArcSite& arc = e.arcs[i];
        arc.cx = scaledCoordinate(arc.cx, minX, factor);
        arc.cy = scaledCoordinate(arc.cy, minY, factor);
        arc.radius *= factor;
    }
    // A second scaling of input that was scaled before composes with the
    // first, so that engine values still map back to the caller's units.
    e.offsetX = shiftAfterScaling(e.offsetX, minX, e.scale);
    e.offsetY = shiftAfterScaling(e.offsetY, minY, e.scale);
    e.scale *= factor;
    e.maxX = scaledCoordinate(e.maxX, minX, factor);
    e.maxY = scaledCoordinate(e.maxY, minY, factor);
    e.minX = 0.0;
    e.minY = 0.0;
    e.inputScaled = true;
}

void vdPlaceBoundingPoints(int32_t boxMargin)
{
    vdEngineState& e = vdEngine;
    const double k = boxMargin + 0.01;
    const double width = e.maxX - e.minX;
    const double height = e.maxY - e.minY;
    const double d = std::fabs(width) <= vdZeroTolerance ? k : k * width;
    const double h = std::fabs(height) <= vdZeroTolerance ? k : k * height;
    double mx = d;
    double my = h;
    if (d < h / 2.0) {
        mx = h / 2.0;
        my = h;
    } else if (h < d / 2.0) {
        mx = d;
        my = d / 2.0;
    }
    const int32_t n = e.points.count;
    auto place = [&](int32_t index, double x, double y) {
        e.points[index].x = x;
        e.points[index].y = y;
    };
    place(0, e.minX - mx, e.minY - my);
    place(1, e.minX - mx, e.maxY + my);
    place(n - 2, e.maxX + mx, e.minY - my);
    place(n - 1, e.maxX + mx, e.maxY + my);
    e.boundingPointsPlaced = true;
}

// ---------------------------------------------------------------- segments and arcs

int32_t vdPrepareSegments()
{
    vdEngineState& e = vdEngine;
    int32_t shortCount = 0;
    // A segment shorter than ZERO_MAX is a point to the engine: the
    // insertion's tolerances climb to 1e-7, so whether it came out with a
    // region of its own or a degenerate one went by the input's scale (an
    // open line of 1e-6 mm offset by 1 gave a circle, by 2 nothing). Its end
    // joins its start before any line equation is taken (a chain's next
    // segment starts there), and the sort merges the two.
    bool joined = false;
    for (int32_t k = 0; k < e.segments.count; ++k) {
        const vdSegmentSite& s = e.segments[k];
        const vdPointSite& p = e.points[s.start];
        vdPointSite& q = e.points[s.end];
        const double length = std::hypot(q.x - p.x, q.y - p.y);
        if (length > vdZeroTolerance && length < vdZeroMax) {
            q.x = p.x;
            q.y = p.y;
            joined = true;
            ++shortCount;
        }
    }
    if (joined)
        requestRestart();
    int32_t i = 0;
    while (i < e.segments.count) {
        vdSegmentSite& s = e.segments[i];
        const vdPointSite& p = e.points[s.start];
        const vdPointSite& q = e.points[s.end];
        const double length = std::hypot(q.x - p.x, q.y - p.y);
        if (length <= vdZeroTolerance) {
            if (p.x != q.x || p.y != q.y)
                vdMergePoints(s.start, s.end);
            vdDeleteSegment(i);
            continue;
        }
        const UnitLine line = unitLine(p.x, p.y, q.x, q.y, length);
        s.a = line.a;
        s.b = line.b;
        s.c = line.c;
        s.length = length;
        if (length < vdZeroMax)
            ++shortCount;
        ++i;
    }
    return shortCount;
}

int32_t vdPrepareArcRadii()
{
    vdEngineState& e = vdEngine;
    int32_t shortCount = 0;
    int32_t i = 0;
    while (i < e.arcs.count) {
        vdArcSite& arc = e.arcs[i];
        const vdPointSite s = e.points[arc.start];
        const vdPointSite t = e.points[arc.end];
        const double chord = std::hypot(t.x - s.x, t.y - s.y);
        if (chord <= vdZeroTolerance) {
            if (s.x != t.x || s.y != t.y)
                vdMergePoints(arc.start, arc.end);
            vdDeleteArc(i);
            continue;
        }
        const double u = std::hypot(s.x - arc.cx, s.y - arc.cy);
        const double v = std::hypot(t.x - arc.cx, t.y - arc.cy);
        double radius = std::fmax((u + v) / 2.0, chord / 2.0);
        if (radius <= vdZeroTolerance) {
            if (arc.givenAnticlockwise)
                vdAddSegment(arc.start, arc.end);
            else
                vdAddSegment(arc.end, arc.start);
            vdDeleteArc(i);
            continue;
        }
        if (std::fabs(u - v) > vdRootTolerance) {
            // Move the centre onto the chord's perpendicular bisector, on
            // the side of the chord where it was (left when on the chord).
            const double mx = (s.x + t.x) / 2.0;
            const double my = (s.y + t.y) / 2.0;
            const double nx = -(t.y - s.y) / chord;  // left-hand unit normal of s -> t
            const double ny = (t.x - s.x) / chord;
            const double side = sideOfChord(s.x, s.y, t.x, t.y, arc.cx, arc.cy);
            const double squared = radius * radius - (chord / 2.0) * (chord / 2.0);
            const double distance = squared > 0.0 ? std::sqrt(squared) : 0.0;
            const double sign = side < 0.0 ? -1.0 : 1.0;
            arc.cx = mx + sign * distance * nx;
            arc.cy = my + sign * distance * ny;
            radius = (std::hypot(s.x - arc.cx, s.y - arc.cy) + std::hypot(t.x - arc.cx, t.y - arc.cy)) / 2.0;
        }
        arc.radius = radius;
        if (chord < vdZeroMax)
            ++shortCount;
        ++i;
    }
    return shortCount;
}

int32_t vdPrepareArcs()
{
    vdEngineState& e = vdEngine;
    const int32_t shortCount = vdPrepareArcRadii();
    for (int32_t i = 0; i < e.arcs.count; ++i) {
        const vdArcSite arc = e.arcs[i];
        const vdPointSite s = e.points[arc.start];
        const vdPointSite t = e.points[arc.end];
        const double r = arc.radius;
        const double sx = s.x - arc.cx;
        const double sy = s.y - arc.cy;
        const double f = 1.0 - (sx * (t.x - arc.cx) + sy * (t.y - arc.cy)) / (r * r);
        const bool centreRight = sideOfChord(s.x, s.y, t.x, t.y, arc.cx, arc.cy) < 0.0;
        auto splitAt = [&](double x, double y) {
            const int32_t point = vdAddPoint(x, y);
            vdSplitArc(i, point);
        };
        if (std::fabs(f) > vdRescaleThreshold) {
            if (std::fabs(2.0 - f) <= vdRescaleThreshold) {
                splitAt(arc.cx - sy, arc.cy + sx);
            } else if (centreRight) {
                const double chord = std::hypot(t.x - s.x, t.y - s.y);
                const double rx = (t.y - s.y) / chord;  // right-hand unit normal of s -> t
                const double ry = -(t.x - s.x) / chord;
                splitAt(arc.cx + r * rx, arc.cy + r * ry);
            }
        } else if (centreRight) {
            splitAt(arc.cx + sy, arc.cy - sx);  // 270 degrees on
            splitAt(arc.cx - sx, arc.cy - sy);  // 180 degrees on
            splitAt(arc.cx - sy, arc.cy + sx);  // 90 degrees on
        }
        vdArcSite& piece = e.arcs[i];
        const vdPointSite& end = e.points[piece.end];
        piece.startDirX = sx / r;
        piece.startDirY = sy / r;
        piece.endDirX = (end.x - piece.cx) / r;
        piece.endDirY = (end.y - piece.cy) / r;
        const double chord = std::hypot(end.x - s.x, end.y - s.y);
        if (chord > 0.0) {
            const UnitLine line = unitLine(s.x, s.y, end.x, end.y, chord);
            piece.chordA = line.a;
            piece.chordB = line.b;
            piece.chordC = line.c;
        }
    }
    return shortCount;
}

namespace {

// Anticlockwise turn from the direction (fromX, fromY) to (toX, toY), in
// [0, 2 pi).
double turnBetween(double fromX, double fromY, double toX, double toY)
{
    double turn = std::atan2(fromX * toY - fromY * toX, fromX * toX + fromY * toY);
    if (turn < 0.0)
        turn += 2.0 * M_PI;
    return turn;
}

// Arcs on one circle (centres and radii within vdZeroMax) whose spans
// overlap are cut where the other arcs end, so that the overlap becomes
// whole pieces with the same two end points, which the duplicate pass then
// drops. Left as they are, their chains (each a polygon about the circle
// with its own corners) would cross each other at every corner, and every
// crossing costs a restart: a circle drawn twice from other start points,
// or as four quarters over two halves, exhausted the restarts.
void splitOverlappingArcs()
{
    vdEngineState& e = vdEngine;
    const int32_t count = e.arcs.count;
    std::vector<int32_t> order(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        order[static_cast<size_t>(i)] = i;
    std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return e.arcs[a].cx < e.arcs[b].cx; });
    const auto sameCircle = [&](const vdArcSite& a, const vdArcSite& b) {
        return std::fabs(a.cx - b.cx) <= vdZeroMax && std::fabs(a.cy - b.cy) <= vdZeroMax &&
               std::fabs(a.radius - b.radius) <= vdZeroMax;
    };
    // Every arc's ends as given: the cuts move the ends of the arcs cut.
    std::vector<std::pair<int32_t, int32_t>> ends(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        ends[static_cast<size_t>(i)] = {e.arcs[i].start, e.arcs[i].end};
    struct Cut {
        double turn;
        int32_t point;
    };
    std::vector<Cut> cuts;
    for (size_t i = 0; i < order.size(); ++i) {
        const int32_t arc = order[i];
        const vdArcSite a = e.arcs[arc];
        if (!(a.radius > vdZeroMax))
            continue;
        const vdPointSite start = e.points[a.start];
        const vdPointSite end = e.points[a.end];
        const double sweep = turnBetween(start.x - a.cx, start.y - a.cy, end.x - a.cx, end.y - a.cy);
        // Ends closer than this (as a turn) to the arc's own count as its ends.
        const double margin = vdZeroMax / a.radius;
        cuts.clear();
        const auto consider = [&](int32_t point) {
            if (point == a.start || point == a.end)
                return;
            const vdPointSite& p = e.points[point];
            const double turn = turnBetween(start.x - a.cx, start.y - a.cy, p.x - a.cx, p.y - a.cy);
            if (turn > margin && turn < sweep - margin)
                cuts.push_back({turn, point});
        };
        const auto considerEndsOf = [&](int32_t other) {
            if (sameCircle(a, e.arcs[other])) {
                consider(ends[static_cast<size_t>(other)].first);
                consider(ends[static_cast<size_t>(other)].second);
            }
        };
        for (size_t j = i; j-- > 0 && a.cx - e.arcs[order[j]].cx <= vdZeroMax;)
            considerEndsOf(order[j]);
        for (size_t j = i + 1; j < order.size() && e.arcs[order[j]].cx - a.cx <= vdZeroMax; ++j)
            considerEndsOf(order[j]);
        if (cuts.empty())
            continue;
        std::sort(cuts.begin(), cuts.end(), [](const Cut& l, const Cut& r) { return l.turn < r.turn; });
        // Each cut shortens the remaining piece from its start; ends of
        // other arcs at one place (a point given twice) cut once.
        int32_t piece = arc;
        double previous = -1.0;
        for (const Cut& cut : cuts) {
            if (cut.turn - previous <= margin)
                continue;
            piece = vdSplitArc(piece, cut.point);
            previous = cut.turn;
        }
    }
}

}  // namespace

int32_t vdRemoveDuplicateArcs()
{
    vdEngineState& e = vdEngine;
    if (e.arcs.count > 1)
        splitOverlappingArcs();
    const int32_t count = e.arcs.count;
    if (count < 2)
        return 0;
    const auto startX = [&](int32_t arc) { return e.points[e.arcs[arc].start].x; };
    const auto near = [](double x0, double y0, double x1, double y1) {
        return std::fabs(x1 - x0) <= vdZeroMax && std::fabs(y1 - y0) <= vdZeroMax;
    };
    std::vector<int32_t> order(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        order[static_cast<size_t>(i)] = i;
    std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return startX(a) < startX(b); });
    std::vector<uint8_t> repeated(static_cast<size_t>(count), 0);
    for (size_t i = 0; i < order.size(); ++i) {
        const vdArcSite& a = e.arcs[order[i]];
        if (repeated[static_cast<size_t>(order[i])])
            continue;
        const vdPointSite& as = e.points[a.start];
        const vdPointSite& ae = e.points[a.end];
        for (size_t j = i + 1; j < order.size() && startX(order[j]) - as.x <= vdZeroMax; ++j) {
            const vdArcSite& b = e.arcs[order[j]];
            const vdPointSite& bs = e.points[b.start];
            const vdPointSite& be = e.points[b.end];
            // The earlier of the two in input order stays.
            if (near(as.x, as.y, bs.x, bs.y) && near(ae.x, ae.y, be.x, be.y) && near(a.cx, a.cy, b.cx, b.cy))
                repeated[static_cast<size_t>(std::max(order[i], order[j]))] = 1;
        }
    }
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (!repeated[static_cast<size_t>(i)])
            e.arcs[kept++] = e.arcs[i];
    }
    e.arcs.count = kept;
    return count - kept;
}

void vdExtendBoundsByArcs()
{
    vdEngineState& e = vdEngine;
    constexpr double twoPi = 2.0 * M_PI;
    for (int32_t i = 0; i < e.arcs.count; ++i) {
        const vdArcSite& arc = e.arcs[i];
        const vdPointSite& s = e.points[arc.start];
        const vdPointSite& t = e.points[arc.end];
        double a1 = std::atan2(s.y - arc.cy, s.x - arc.cx);
        double a2 = std::atan2(t.y - arc.cy, t.x - arc.cx);
        if (a1 < 0.0)
            a1 += twoPi;
        if (a2 < 0.0)
            a2 += twoPi;
        const bool wraps = a2 < a1;
        int quadrant = std::min(3, static_cast<int>(a1 / (M_PI / 2.0)));
        const int endQuadrant = std::min(3, static_cast<int>(a2 / (M_PI / 2.0)));
        // Walk the quadrant borders crossed anticlockwise from start to end:
        // the border after quadrant q is the extreme at (q + 1) * 90 degrees.
        int steps = (endQuadrant - quadrant + 4) % 4;
        if (steps == 0 && wraps)
            steps = 4;
        for (int k = 0; k < steps; ++k) {
            const int extreme = (quadrant + 1) % 4;
            switch (extreme) {
            case 0: e.maxX = std::fmax(e.maxX, arc.cx + arc.radius); break;
            case 1: e.maxY = std::fmax(e.maxY, arc.cy + arc.radius); break;
            case 2: e.minX = std::fmin(e.minX, arc.cx - arc.radius); break;
            default: e.minY = std::fmin(e.minY, arc.cy - arc.radius); break;
            }
            quadrant = extreme;
        }
    }
    e.minX -= vdZeroTolerance;
    e.minY -= vdZeroTolerance;
    e.maxX += vdZeroTolerance;
    e.maxY += vdZeroTolerance;
}

// ---------------------------------------------------------------- repairs

void vdMergePoints(int32_t i, int32_t j)
{
    vdPointSite& p = vdEngine.points[i];
    vdPointSite& q = vdEngine.points[j];
    const double x = (p.x + q.x) / 2.0;
    const double y = (p.y + q.y) / 2.0;
    p.x = x;
    p.y = y;
    q.x = x;
    q.y = y;
    requestRestart();
}

int32_t vdSplitSegment(int32_t segment, int32_t point)
{
    const int32_t end = vdEngine.segments[segment].end;
    const int32_t piece = vdAddSegment(point, end);
    vdEngine.segments[segment].end = point;
    vdEngine.segments[segment].sourceArc = -1;
    vdEngine.segments[piece].sourceArc = -1;
    vdEngine.points[point].sourceArc = -1;
    requestRestart();
    return piece;
}

int32_t vdSplitArc(int32_t arc, int32_t point)
{
    const vdArcSite old = vdEngine.arcs[arc];
    const int32_t piece = vdAddArc(point, old.end, old.cx, old.cy, old.givenAnticlockwise != 0);
    vdEngine.arcs[piece].radius = old.radius;
    vdEngine.arcs[arc].end = point;
    requestRestart();
    return piece;
}

void vdDeleteSegment(int32_t segment)
{
    vdEngineState& e = vdEngine;
    e.segments[segment] = e.segments[e.segments.count - 1];
    --e.segments.count;
    ++e.deletedSegments;
    requestRestart();
}

void vdDeleteArc(int32_t arc)
{
    vdEngineState& e = vdEngine;
    e.arcs[arc] = e.arcs[e.arcs.count - 1];
    --e.arcs.count;
    ++e.deletedArcs;
    if (e.rememberedArcCount > e.arcs.count)
        e.rememberedArcCount = e.arcs.count;
    requestRestart();
}

void vdClearSiteLinks()
{
    vdEngineState& e = vdEngine;
    for (int32_t i = 0; i < e.points.count; ++i) {
        vdPointSite& p = e.points[i];
        p.incidentEdge = -1;
        p.ownNode = -1;
        p.visited = 0;
        p.hasOwnNode = 0;
    }
    for (int32_t i = 0; i < e.segments.count; ++i)
        e.segments[i].incidentEdge = -1;
    const int32_t arcCount = e.arcsReplaced ? e.rememberedArcCount : e.arcs.count;
    for (int32_t i = 0; i < arcCount; ++i)
        e.arcs[i].incidentEdge = -1;
}

// ---------------------------------------------------------------- intersection tests

bool vdCheckPointPoint(int32_t i, int32_t j)
{
    if (i == j || pointDistance(i, j) > vdZeroMax)
        return false;
    printIntersectionWarning("pnt", std::min(i, j), "pnt", std::max(i, j));
    vdMergePoints(i, j);
    return true;
}

namespace {

// Whether `end` passes the point-on-segment test against the segment from
// `start` to `point`: splitting a segment at `point` would then have the next
// test split the shortened segment at the old end, and that one's next test
// split it back, for as many restarts as there are. Three points each within
// the engine's resolution of the segment through the other two are one spot
// to it.
bool undoneBySplit(int32_t start, int32_t point, int32_t end)
{
    const vdPointSite& s = vdEngine.points[start];
    const vdPointSite& p = vdEngine.points[point];
    const vdPointSite& e = vdEngine.points[end];
    const double length = std::hypot(p.x - s.x, p.y - s.y);
    if (length <= vdZeroTolerance)
        return false;
    const double ux = (p.x - s.x) / length, uy = (p.y - s.y) / length;
    if (std::fabs(-uy * (e.x - s.x) + ux * (e.y - s.y)) > vdZeroMax)
        return false;
    const double t = ux * (e.x - s.x) + uy * (e.y - s.y);
    return t >= -vdZeroTolerance && t <= length + vdZeroTolerance;
}

}  // namespace

bool vdCheckSegmentPoint(int32_t segment, int32_t point)
{
    const vdSegmentSite s = vdEngine.segments[segment];
    if (point == s.start || point == s.end)
        return false;
    const vdPointSite& p = vdEngine.points[point];
    const vdPointSite& start = vdEngine.points[s.start];
    if (std::fabs(s.a * p.x + s.b * p.y + s.c) > vdZeroMax)
        return false;
    const double t = s.b * (p.x - start.x) - s.a * (p.y - start.y);
    if (t < -vdZeroTolerance || t > s.length + vdZeroTolerance)
        return false;
    int32_t end = -1;
    if (pointDistance(s.start, point) <= vdZeroMax)
        end = s.start;
    else if (pointDistance(s.end, point) <= vdZeroMax || undoneBySplit(s.start, point, s.end))
        end = s.end;
    if (end >= 0) {
        printIntersectionWarning("pnt", end, "pnt", point);
        printSegmentLine(segment);
        vdMergePoints(end, point);
    } else {
        printIntersectionWarning("seg", segment, "pnt", point);
        printSegmentLine(segment);
        vdSplitSegment(segment, point);
    }
    return true;
}

bool vdCheckSegmentSegment(int32_t i, int32_t j)
{
    vdEngineState& e = vdEngine;
    if (i == j)
        return false;
    if (j < i)
        std::swap(i, j);
    const vdSegmentSite si = e.segments[i];
    const vdSegmentSite sj = e.segments[j];
    const bool jStartOnI = sj.start == si.start || sj.start == si.end;
    const bool jEndOnI = sj.end == si.start || sj.end == si.end;
    if (jStartOnI && jEndOnI) {
        printIntersectionWarning("seg", i, "seg", j);
        printSegmentLine(i);
        printSegmentLine(j);
        if (si.sourceArc != -1 && sj.sourceArc != -1) {
            e.points[sj.start].sourceArc = -1;
            e.points[sj.end].sourceArc = -1;
            e.segments[i].sourceArc = -1;
            vdDeleteSegment(j);
        } else {
            vdDeleteSegment(i);
        }
        return true;
    }
    auto sideOf = [&](const vdSegmentSite& line, int32_t point) {
        if (point == line.start || point == line.end)
            return 0;
        const vdPointSite& p = e.points[point];
        return signWithTolerance(line.a * p.x + line.b * p.y + line.c, vdRootTolerance);
    };
    const int jStartSide = sideOf(si, sj.start);
    const int jEndSide = sideOf(si, sj.end);
    const int iStartSide = sideOf(sj, si.start);
    const int iEndSide = sideOf(sj, si.end);
    if (jStartSide * jEndSide >= 0 || iStartSide * iEndSide >= 0)
        return false;
    const vdPointSite& p = e.points[si.start];
    const vdPointSite& q = e.points[si.end];
    const double d1 = std::fabs(sj.a * p.x + sj.b * p.y + sj.c);
    const double d2 = std::fabs(sj.a * q.x + sj.b * q.y + sj.c);
    const double lambda = d1 * si.length / (d1 + d2);
    double x = p.x + lambda * si.b;
    double y = p.y - lambda * si.a;
    if (std::fabs(sj.a * x + sj.b * y + sj.c) > vdRootTolerance) {
        const vdRootResult root = vdFindRootAlongPath(false, false, sj.a, sj.b, sj.c, 0.0, 0.0, 0.0, p.x, p.y,
                                                      si.b, -si.a, 0.0, lambda, 0.0, si.length);
        x = root.x;
        y = root.y;
    }
    printIntersectionWarning("seg", i, "seg", j);
    printSegmentLine(i);
    printSegmentLine(j);
    const int32_t crossing = vdAddPoint(x, y);
    vdSplitSegment(i, crossing);
    vdSplitSegment(j, crossing);
    return true;
}

bool vdCheckArcPoint(int32_t arc, int32_t point)
{
    const vdArcSite a = vdEngine.arcs[arc];
    if (point == a.start || point == a.end)
        return false;
    const vdPointSite& p = vdEngine.points[point];
    const double px = p.x - a.cx;
    const double py = p.y - a.cy;
    double d = vdEngine.farValue;
    if (a.startDirX * py - a.startDirY * px >= -vdZeroMax && px * a.endDirY - py * a.endDirX >= -vdZeroMax)
        d = std::hypot(px, py) - a.radius;
    if (std::fabs(d) > vdZeroTolerance)
        return false;
    printIntersectionWarning("arc", arc, "pnt", point);
    vdSplitArc(arc, point);
    return true;
}

bool vdCheckSiteIntersections(int32_t site, int32_t kind)
{
    vdEngineState& e = vdEngine;
    switch (kind) {
    case vdSitePoint:
        for (int32_t j = 0; j < e.points.count; ++j)
            if (j != site && !e.points[j].duplicate && vdCheckPointPoint(site, j))
                return true;
        return false;
    case vdSiteSegment:
        for (int32_t j = 0; j < e.points.count; ++j)
            if (!e.points[j].duplicate && vdCheckSegmentPoint(site, j))
                return true;
        // An end of the segment on another one's interior (a T junction)
        // swallows that end's region as surely as a point on the segment
        // itself; the crossing test below misses it whenever the end lies
        // on the near side of the other line.
        for (int32_t j = 0; j < e.segments.count; ++j) {
            if (j == site)
                continue;
            const vdSegmentSite s = e.segments[site];
            if (vdCheckSegmentPoint(j, s.start) || vdCheckSegmentPoint(j, s.end))
                return true;
        }
        for (int32_t j = 0; j < e.segments.count; ++j)
            if (j != site && vdCheckSegmentSegment(site, j))
                return true;
        return false;
    case vdSiteArc:
        for (int32_t j = 0; j < e.points.count; ++j)
            if (!e.points[j].duplicate && vdCheckArcPoint(site, j))
                return true;
        return false;
    default:
        return false;
    }
}

// ---------------------------------------------------------------- root finder

vdRootResult vdFindRootAlongPath(bool toCircle, bool circularPath, double a, double b, double c, double cx,
                                 double cy, double r, double x0, double y0, double dx, double dy,
                                 double pathRadius, double initial, double lo, double hi)
{
    vd::RootPath path;
    path.toCircle = toCircle;
    path.circularPath = circularPath;
    path.a = a;
    path.b = b;
    path.c = c;
    path.cx = cx;
    path.cy = cy;
    path.radius = r;
    path.x0 = x0;
    path.y0 = y0;
    path.dx = dx;
    path.dy = dy;
    path.rho = pathRadius;
    vdRootResult result{};
    result.parameter = initial;
    result.found = vd::findRootAlongPath(path, result.parameter, lo, hi, result.x, result.y);
    return result;
}
