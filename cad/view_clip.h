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
#include <QPointF>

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

// Runs of connected pixels, kept flat so that the buffers are reused from
// one polyline to the next: run i holds pixels [ends[i - 1], ends[i]).
// Whole pixels held as QPointF, the form the paint engine strokes, so that
// it need not convert every point of every line.
struct kxPixelRuns {
    std::vector<QPointF> pixels;
    std::vector<int> ends;

    void clear()
    {
        pixels.clear();
        ends.clear();
    }
    size_t count() const { return ends.size(); }
    int begin(size_t run) const { return run == 0 ? 0 : ends[run - 1]; }
    int size(size_t run) const { return ends[run] - begin(run); }
    const QPointF* data(size_t run) const { return pixels.data() + begin(run); }
};

// The polyline of count points cut to the rectangle as runs of connected
// pixels (replacing what runs held); toPixel turns a clipped continuous
// point into its pixel.
template <typename ToPixel>
void kxClipPolyline(const gePoint2* points, size_t count, const kxClipRect& area, ToPixel toPixel, kxPixelRuns& runs)
{
    runs.clear();
    // Wholly inside (the usual case): no segment is cut, so the polyline is
    // one run of all its pixels, as the cutting below would give.
    bool inside = true;
    for (size_t i = 0; i < count && inside; ++i) {
        inside = points[i].x >= area.left && points[i].x <= area.right && points[i].y >= area.top &&
                 points[i].y <= area.bottom;
    }
    if (inside) {
        if (count >= 2) {
            runs.pixels.reserve(count);
            for (size_t i = 0; i < count; ++i) {
                runs.pixels.push_back(toPixel(points[i]));
            }
            runs.ends.push_back(static_cast<int>(count));
        }
        return;
    }
    bool open = false;
    for (size_t i = 1; i < count; ++i) {
        gePoint2 a = points[i - 1];
        gePoint2 b = points[i];
        const gePoint2 originalB = b;
        if (!kxClipSegment(a, b, area)) {
            open = false;
            continue;
        }
        const bool startCut = a.x != points[i - 1].x || a.y != points[i - 1].y;
        if (!open || startCut) {
            runs.ends.push_back(static_cast<int>(runs.pixels.size()));
            runs.pixels.push_back(toPixel(a));
        }
        runs.pixels.push_back(toPixel(b));
        runs.ends.back() = static_cast<int>(runs.pixels.size());
        open = b.x == originalB.x && b.y == originalB.y;
    }
}
