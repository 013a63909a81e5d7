#pragma once
// Clipping of polylines to the view before their coordinates become ints:
// a point kilometres outside the view at a large scale lies beyond the range
// of an int, so each segment is cut to the client area grown by a margin
// (Liang-Barsky) in doubles, and only the cut ends are truncated. The part
// of a line inside the view keeps its true direction.

#include <cmath>
#include <utility>
#include <vector>

#include <QPoint>

#include "core/point2.h"

// How far (in pixels) beyond the client area clipped lines may reach, so
// their ends and caps lie outside what is shown.
constexpr int kxViewClipMargin = 8;

struct kxClipRect {
    double left;
    double top;
    double right;
    double bottom;
};

// Cuts the segment a-b to the rectangle; false when nothing of it is inside.
inline bool kxClipSegment(gePoint2& a, gePoint2& b, const kxClipRect& area)
{
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) {
        return false;
    }
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    double enter = 0.0;
    double leave = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - area.left, area.right - a.x, a.y - area.top, area.bottom - a.y};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0) {
                return false;
            }
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0) {
            enter = std::max(enter, t);
        } else {
            leave = std::min(leave, t);
        }
        if (enter > leave) {
            return false;
        }
    }
    const gePoint2 start = a;
    if (enter > 0.0) {
        a = {start.x + enter * dx, start.y + enter * dy};
    }
    if (leave < 1.0) {
        b = {start.x + leave * dx, start.y + leave * dy};
    }
    return true;
}

// The polyline cut to the rectangle as runs of connected pixels; toPixel
// turns a clipped continuous point into its pixel.
template <typename ToPixel>
std::vector<std::vector<QPoint>> kxClipPolyline(const std::vector<gePoint2>& points, const kxClipRect& area,
                                                ToPixel toPixel)
{
    std::vector<std::vector<QPoint>> runs;
    bool open = false;
    for (size_t i = 1; i < points.size(); ++i) {
        gePoint2 a = points[i - 1];
        gePoint2 b = points[i];
        const gePoint2 originalB = b;
        if (!kxClipSegment(a, b, area)) {
            open = false;
            continue;
        }
        const bool startCut = a.x != points[i - 1].x || a.y != points[i - 1].y;
        if (!open || startCut) {
            runs.emplace_back();
            runs.back().push_back(toPixel(a));
        }
        runs.back().push_back(toPixel(b));
        open = b.x == originalB.x && b.y == originalB.y;
    }
    return runs;
}
