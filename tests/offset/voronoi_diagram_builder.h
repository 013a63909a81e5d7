#pragma once
// Feeds contours to the engine as the driver does and runs the computation;
// brute-force distances from the engine's sites for checking diagrams.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "offset/voronoi_engine.h"
#include "offset/voronoi_validator.h"
#include "voronoi_polylines.h"
#include "tests/support/recording_log_sink.h"

namespace vdtest {

// One span of a contour: a line to (x, y), or an arc to (x, y) about
// (cx, cy), anticlockwise (orientation 1) or clockwise (-1).
struct Span {
    double x, y;
    bool arc = false;
    double cx = 0, cy = 0;
    int orientation = 1;
};

// A closed contour of lines and arcs from `start`, entered as the driver does.
inline void enterContour(Point2 start, const std::vector<Span>& spans)
{
    int32_t last = vdAddPoint(start.x, start.y);
    const int32_t first = last;
    for (size_t i = 0; i + 1 < spans.size(); ++i) {
        const Span& s = spans[i];
        if (s.arc)
            vdAddArcTo(last, s.x, s.y, s.cx, s.cy, s.orientation);
        else
            vdAddSegmentTo(last, s.x, s.y);
    }
    const Span& closing = spans.back();
    if (closing.arc)
        vdCloseArc(last, first, closing.cx, closing.cy, closing.orientation);
    else
        vdCloseSegment(last, first);
}

// A closed contour of lines and arcs.
struct Contour {
    Point2 start;
    std::vector<Span> spans;
};

// Closed polylines (the last point joins the first), open ones, points and
// contours with arcs.
struct DiagramInput {
    std::vector<Polyline> closed;
    std::vector<Polyline> open;
    std::vector<Point2> points;
    std::vector<Contour> contours;
};

inline void enterInput(const DiagramInput& input)
{
    vdSetFarBound();
    vdResetInput();
    for (const Polyline& loop : input.closed) {
        int32_t last = vdAddPoint(loop[0].x, loop[0].y);
        const int32_t first = last;
        for (size_t i = 1; i < loop.size(); ++i)
            vdAddSegmentTo(last, loop[i].x, loop[i].y);
        vdCloseSegment(last, first);
    }
    for (const Polyline& line : input.open) {
        int32_t last = vdAddPoint(line[0].x, line[0].y);
        for (size_t i = 1; i < line.size(); ++i)
            vdAddSegmentTo(last, line[i].x, line[i].y);
    }
    for (const Point2& p : input.points)
        vdAddPoint(p.x, p.y);
    for (const Contour& contour : input.contours)
        enterContour(contour.start, contour.spans);
}

// The driver's parameters, mergeArcPieces as asked; returns the engine's
// console report.
inline std::string computeSegmentDiagram(bool mergeArcPieces = true)
{
    captureEngineLog();
    vdResetRestarts();
    vdComputeWithRestarts(false, true, true, 1, 0, 0, nullptr, 0, mergeArcPieces, 0.0, 0.0, true,
                          false, false, nullptr);
    return capturedEngineLog();
}

// Distance from (x, y) to the nearest site (points, the bounding points
// included, and segments), by brute force over the engine's site records.
inline double nearestSiteDistance(double x, double y)
{
    const vdEngineState& e = vdEngine;
    double best = std::numeric_limits<double>::infinity();
    for (int32_t p = 0; p < e.points.count; ++p) {
        if (e.points[p].duplicate)
            continue;
        best = std::fmin(best, std::hypot(x - e.points[p].x, y - e.points[p].y));
    }
    for (int32_t s = 0; s < e.segments.count; ++s) {
        const vdPointSite& a = e.points[e.segments[s].start];
        const vdPointSite& b = e.points[e.segments[s].end];
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double lengthSquared = dx * dx + dy * dy;
        double t = lengthSquared > 0 ? ((x - a.x) * dx + (y - a.y) * dy) / lengthSquared : 0.0;
        t = std::fmax(0.0, std::fmin(1.0, t));
        best = std::fmin(best, std::hypot(x - a.x - t * dx, y - a.y - t * dy));
    }
    return best;
}

inline std::string describeProblems(const vdValidationReport& report)
{
    std::string text;
    for (const std::string& problem : report.problems)
        text += problem + "\n";
    return text;
}

}  // namespace vdtest
