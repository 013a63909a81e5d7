/*
 * Supports a comparison of two offsets of the same shape: contours are built and grouped, offset
 * by CreateOffset, flattened into point lists and measured against what Clipper makes of the same
 * input. Between the helpers a closed path repeats its first point at the end, because the
 * sampling, edge and crossing code only sees edges between consecutive points. The conversion into
 * Clipper drops that repeat and the conversion back restores it. The engine keeps state between
 * calls, so the fixture frees it before and after each case.
 */
#pragma once
// Shapes and measures shared by the offsetting tests: contours from points,
// flattening into Clipper paths, Clipper's own offset as the reference, the
// symmetric Hausdorff distance between two sets of closed paths, and a
// brute-force self-intersection test.

#include <gtest/gtest.h>

#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/arc_span.h"
#include "core/contour.h"
#include "core/contour_group.h"
#include "offset/contour_group_offset.h"
#include "offset/voronoi_engine.h"
#include "tests/offset/engine_reset.h"
#include "tests/support/recording_log_sink.h"

namespace offset_test {

// Clipper works in integers: model units times this.
inline constexpr double kClipperScale = 1e6;

using Path = std::vector<gePoint2>;

// The group offset on one thread, flattened unless keepArcs.
inline std::unique_ptr<vdContourGroup> offsetOf(vdContourGroup& group, double distance, bool keepArcs = false)
{
    return CreateOffset(group, distance, 0.0, 1, keepArcs, false, false, nullptr, nullptr);
}

// Every span of every contour, exactly: its type, both ends and an arc's
// bulge, with each contour's closedness.
inline std::vector<std::vector<double>> exactSpans(const vdContourGroup* group)
{
    std::vector<std::vector<double>> spans;
    // A null group gives the same empty list as a group without contours, so the two compare
    // equal.
    if (group == nullptr)
        return spans;
    for (vdContour* contour : group->GetContours()) {
        std::vector<double> values{contour->IsClosed() ? 1.0 : 0.0};
        for (vdSpan* span : contour->GetSpans()) {
            // The type leads each span's values, so a line's seven numbers and an arc's eight
            // cannot be mistaken for each other when two lists are compared.
            values.insert(values.end(), {double(span->type), span->start.x, span->start.y, span->start.z, span->end.x,
                                         span->end.y, span->end.z});
            // The cast trusts the type tag: a span tagged vdSpanArc has to be a vdArcSpan.
            if (span->type == vdSpanArc)
                values.push_back(static_cast<vdArcSpan*>(span)->bulge);
        }
        spans.push_back(std::move(values));
    }
    return spans;
}

// A closed contour through the points, starting at point `start`.
inline std::unique_ptr<vdContour> closedPolygon(const Path& points, size_t start = 0, double tolerance = 0.01)
{
    auto contour = std::make_unique<vdContour>(-1, tolerance);
    // The points must not be empty, since the indices are taken modulo n.
    const size_t n = points.size();
    contour->MoveTo2D(points[start % n]);
    // k runs up to n inclusive, so the last line returns to the first point. Four points with
    // start 1 are visited as 1, 2, 3, 0, 1. The start changes where the contour begins, not its
    // shape.
    for (size_t k = 1; k <= n; ++k)
        contour->LineTo2D(points[(start + k) % n]);
    return contour;
}

// The four corners, anticlockwise for a positive side and without a repeated first point;
// closedPolygon adds the closing line.
inline Path squarePoints(double x0, double y0, double side)
{
    return {{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}};
}

// An anticlockwise circle of `pieces` equal arcs starting at piece `start`.
inline std::unique_ptr<vdContour> circle(double cx, double cy, double radius, int pieces, int start = 0,
                                         double tolerance = 0.01)
{
    auto contour = std::make_unique<vdContour>(-1, tolerance);
    const double step = 2.0 * M_PI / pieces;
    // An arc's bulge is the tangent of a quarter of its sweep: four pieces sweep 90 degrees each
    // and get tan(22.5°) = 0.414, two pieces get 1. At least two pieces are needed, as a single
    // one would start and end at the same point.
    const double bulge = std::tan(step / 4.0);
    auto at = [&](int k) {
        const double angle = (start + k) * step;
        return gePoint2{cx + radius * std::cos(angle), cy + radius * std::sin(angle)};
    };
    contour->MoveTo2D(at(0));
    for (int k = 1; k <= pieces; ++k)
        contour->ArcTo2D(at(k), bulge);
    return contour;
}

// Takes the contours over: release() gives each pointer up to the group, so the vector no longer
// frees it.
inline std::unique_ptr<vdContourGroup> groupOf(std::vector<std::unique_ptr<vdContour>> contours)
{
    auto group = std::make_unique<vdContourGroup>(true);
    for (auto& contour : contours)
        group->AddContour(contour.release());
    return group;
}

// A 60 x 40 plate of lines round a round hole of circleArcs arcs and a
// square hole.
inline std::unique_ptr<vdContourGroup> plateWithHoles(int circleArcs)
{
    std::vector<std::unique_ptr<vdContour>> contours;
    // All three contours run anticlockwise, holes included, so nesting has to come from
    // containment. The narrowest walls are 10 wide, from the round hole to the left edge and from
    // the square hole to the right one; fronts advancing from both sides of such a wall meet at a
    // distance of 5.
    contours.push_back(closedPolygon({{0, 0}, {60, 0}, {60, 40}, {0, 40}}));
    contours.push_back(circle(18, 20, 8, circleArcs));
    contours.push_back(closedPolygon(squarePoints(38, 12, 12)));
    return groupOf(std::move(contours));
}

inline Path flatten(vdContour& contour, double tolerance)
{
    std::vector<gePoint2> points;
    contour.Flatten(points, tolerance);
    return points;
}

// Paths keep the order of the group's contours, so a path number reported by firstCrossing for
// this result is also the contour's position.
inline std::vector<Path> flattenGroup(const vdContourGroup& group, double tolerance)
{
    std::vector<Path> paths;
    for (vdContour* contour : group.GetContours())
        paths.push_back(flatten(*contour, tolerance));
    return paths;
}

inline ClipperLib::Paths toClipper(const std::vector<Path>& paths)
{
    ClipperLib::Paths result;
    for (const Path& path : paths) {
        ClipperLib::Path out;
        // Rounds to the nearest integer, as a plain cast would pull each coordinate towards zero.
        // At this scale 60 becomes 60,000,000.
        for (const gePoint2& p : path)
            out.push_back({static_cast<ClipperLib::cInt>(std::llround(p.x * kClipperScale)),
                           static_cast<ClipperLib::cInt>(std::llround(p.y * kClipperScale))});
        // Clipper closes polygons implicitly, so the repeated first point goes. The comparison
        // follows the rounding, so ends that differ only by noise but land on the same integer
        // point count as equal. A path of one point is kept.
        if (out.size() > 1 && out.front() == out.back())
            out.pop_back();
        result.push_back(out);
    }
    return result;
}

// Back to model units, with the first point repeated so that loops over consecutive points also
// see the closing edge. An empty path stays empty.
inline std::vector<Path> fromClipper(const ClipperLib::Paths& paths)
{
    std::vector<Path> result;
    for (const ClipperLib::Path& path : paths) {
        Path out;
        for (const ClipperLib::IntPoint& p : path)
            out.push_back({p.X / kClipperScale, p.Y / kClipperScale});
        if (!out.empty())
            out.push_back(out.front());
        result.push_back(out);
    }
    return result;
}

// Clipper's round-joined offset of closed paths by a signed distance, arcs
// within arcTolerance. The paths are filled even-odd, as the containment
// tree nests contours whatever their direction.
inline std::vector<Path> clipperOffset(const std::vector<Path>& paths, double distance, double arcTolerance)
{
    ClipperLib::Paths filled;
    // Besides filling, this gives outer contours and holes opposite directions, which
    // ClipperOffset depends on to tell them apart. Without it the anticlockwise holes of
    // plateWithHoles would be offset as if they were solid.
    ClipperLib::SimplifyPolygons(toClipper(paths), filled, ClipperLib::pftEvenOdd);
    ClipperLib::ClipperOffset offset;
    // Clipper measures this in its integer units, like the distance below: 0.01 becomes 10,000.
    offset.ArcTolerance = arcTolerance * kClipperScale;
    offset.AddPaths(filled, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
    ClipperLib::Paths solution;
    offset.Execute(solution, distance * kClipperScale);
    return fromClipper(solution);
}

// Clipper's round-ended offset of open paths.
inline std::vector<Path> clipperOpenOffset(const std::vector<Path>& paths, double distance, double arcTolerance)
{
    ClipperLib::Paths open;
    // toClipper is not used here because it drops a last point equal to the first, which would
    // lose the final edge of an open path that returns to its start.
    for (const Path& path : paths) {
        ClipperLib::Path out;
        for (const gePoint2& p : path)
            out.push_back({static_cast<ClipperLib::cInt>(std::llround(p.x * kClipperScale)),
                           static_cast<ClipperLib::cInt>(std::llround(p.y * kClipperScale))});
        open.push_back(out);
    }
    ClipperLib::ClipperOffset offset;
    offset.ArcTolerance = arcTolerance * kClipperScale;
    // The result is a closed outline round each path, covering both sides, so fromClipper may
    // close it. The distance must be positive: Clipper yields nothing for open paths otherwise.
    offset.AddPaths(open, ClipperLib::jtRound, ClipperLib::etOpenRound);
    ClipperLib::Paths solution;
    offset.Execute(solution, distance * kClipperScale);
    return fromClipper(solution);
}

inline double pointSegmentDistance(const gePoint2& p, const gePoint2& a, const gePoint2& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    // Position of p's projection along the segment, 0 at a and 1 at b. A zero-length segment takes
    // 0 and so measures to a.
    double t = length2 > 0.0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0.0;
    // Beyond the ends the nearest point is the end itself. For p (3, 4) and a segment from (0, 0)
    // to (2, 0), t is 1.5, becomes 1, and the distance is hypot(1, 4) = 4.12.
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Exact distance of the point from the contour's lines and arcs.
inline double distanceToSpans(const vdContour& contour, const gePoint2& p)
{
    constexpr double kTurn = 6.283185307179586;
    double best = INFINITY;
    for (const vdSpan* span : contour.GetSpans()) {
        const gePoint2 start(span->start.x, span->start.y);
        const gePoint2 end(span->end.x, span->end.y);
        // Measuring both ends first covers the arcs whose sweep does not face p, where an end is
        // the nearest point.
        best = std::min({best, (p - start).Length(), (p - end).Length()});
        const auto* arc = dynamic_cast<const vdArcSpan*>(span);
        if (arc == nullptr) {
            best = std::min(best, pointSegmentDistance(p, start, end));
            continue;
        }
        gePoint2 centre;
        double radius = 0.0;
        const double sweep = arc->GetSweepAngle(&radius, &centre);
        const gePoint2 d = p - centre;
        const double from = std::atan2(start.y - centre.y, start.x - centre.x);
        const double to = std::atan2(d.y, d.x);
        // Angle from the arc's start to p in the arc's own direction, brought into one turn. The
        // difference can be negative and fmod keeps the sign, hence the added turns: anticlockwise
        // from 170 to -170 degrees gives -340 + 720 = 380, then 20.
        const double turned = std::fmod((arc->IsAnticlockwise() ? to - from : from - to) + 2 * kTurn, kTurn);
        if (turned <= sweep)
            best = std::min(best, std::fabs(d.Length() - radius));
    }
    return best;
}

// Points along the paths no further apart than `step`.
inline std::vector<gePoint2> samples(const std::vector<Path>& paths, double step)
{
    std::vector<gePoint2> out;
    for (const Path& path : paths) {
        for (size_t k = 0; k + 1 < path.size(); ++k) {
            const gePoint2 a = path[k], b = path[k + 1];
            // Rounds the piece count up, so a 2.5 long edge at step 1 gets 3 pieces of 0.83. The
            // minimum of one keeps a point for a zero-length edge. The step must be positive.
            const int n = std::max(1, static_cast<int>(std::ceil(std::hypot(b.x - a.x, b.y - a.y) / step)));
            for (int i = 0; i < n; ++i)
                out.push_back({a.x + (b.x - a.x) * i / n, a.y + (b.y - a.y) * i / n});
        }
        // Each edge emits its start but not its end, so the path's last point is added here.
        if (!path.empty())
            out.push_back(path.back());
    }
    return out;
}

// Nearest-edge queries over the edges of a set of paths, bucketed in a
// uniform grid.
class EdgeIndex {
public:
    // Copies the edges, finds their bounding box, then lists each edge's index in the cells its
    // own box covers. The bounds must be final before the first call to column or row.
    EdgeIndex(const std::vector<Path>& paths, double cell) : m_cell(cell)
    {
        for (const Path& path : paths)
            for (size_t k = 0; k + 1 < path.size(); ++k)
                m_edges.push_back({path[k], path[k + 1]});
        for (const auto& e : m_edges) {
            m_minX = std::min({m_minX, e.first.x, e.second.x});
            m_minY = std::min({m_minY, e.first.y, e.second.y});
            m_maxX = std::max({m_maxX, e.first.x, e.second.x});
            m_maxY = std::max({m_maxY, e.first.y, e.second.y});
        }
        // The extra cell holds the far border: a width of 60 with cells of 1 gives 61 columns, and
        // x = 60 falls in column 60.
        m_columns = std::max(1, static_cast<int>((m_maxX - m_minX) / cell) + 1);
        m_rows = std::max(1, static_cast<int>((m_maxY - m_minY) / cell) + 1);
        m_cells.resize(static_cast<size_t>(m_columns) * m_rows);
        for (size_t i = 0; i < m_edges.size(); ++i) {
            const auto& e = m_edges[i];
            // Cells of the edge's box: edges are short against the grid.
            for (int c = column(std::min(e.first.x, e.second.x)); c <= column(std::max(e.first.x, e.second.x)); ++c)
                for (int r = row(std::min(e.first.y, e.second.y)); r <= row(std::max(e.first.y, e.second.y)); ++r)
                    m_cells[static_cast<size_t>(r) * m_columns + c].push_back(i);
        }
    }

    // Distance to the nearest edge (infinity without edges).
    double nearest(const gePoint2& p) const
    {
        double best = INFINITY;
        if (m_edges.empty())
            return best;
        const int c0 = column(p.x), r0 = row(p.y);
        // Searches square rings of cells outwards from p's cell. Finding an edge is not enough to
        // stop, as a later ring can hold a nearer one: with cells of 1 and a best of 2.3, the
        // search goes on through ring 3. The limit on the ring count ends the loop once the whole
        // grid has been covered.
        for (int ring = 0;; ++ring) {
            for (int c = c0 - ring; c <= c0 + ring; ++c) {
                for (int r = r0 - ring; r <= r0 + ring; ++r) {
                    // Keeps only the cells exactly `ring` away, as the inner ones were searched
                    // before, and skips those outside the grid.
                    if (std::max(std::abs(c - c0), std::abs(r - r0)) != ring || c < 0 || r < 0 || c >= m_columns ||
                        r >= m_rows)
                        continue;
                    for (size_t i : m_cells[static_cast<size_t>(r) * m_columns + c])
                        best = std::min(best, pointSegmentDistance(p, m_edges[i].first, m_edges[i].second));
                }
            }
            // Every edge not yet seen lies at least `ring` cells away.
            if (best <= ring * m_cell || ring > m_columns + m_rows)
                return best;
        }
    }

private:
    // Points outside the box are clamped to the border cells. The ring bound still holds for them,
    // since they lie even farther from the cells inward.
    int column(double x) const { return std::clamp(static_cast<int>((x - m_minX) / m_cell), 0, m_columns - 1); }
    int row(double y) const { return std::clamp(static_cast<int>((y - m_minY) / m_cell), 0, m_rows - 1); }

    double m_cell;
    std::vector<std::pair<gePoint2, gePoint2>> m_edges;
    double m_minX = INFINITY, m_minY = INFINITY, m_maxX = -INFINITY, m_maxY = -INFINITY;
    int m_columns = 1, m_rows = 1;
    // Edge indices by cell, row after row: column c of row r is at r * m_columns + c.
    std::vector<std::vector<size_t>> m_cells;
};

struct FarthestSample {
    double distance = 0.0;
    gePoint2 where;
};

// The sample of `from` farthest from the edges of `to`.
inline FarthestSample directedHausdorff(const std::vector<Path>& from, const std::vector<Path>& to, double step)
{
    // The cell size affects the speed, not the distances found.
    const EdgeIndex index(to, 1.0);
    FarthestSample worst;
    for (const gePoint2& p : samples(from, step)) {
        const double d = index.nearest(p);
        // Strictly greater, so the first of equally far samples is kept; when none is off the
        // edges, `where` keeps its default.
        if (d > worst.distance)
            worst = {d, p};
    }
    return worst;
}

// Both directions are needed: if b is a plus an extra island 10 away, a to b gives 0 and only b to
// a shows the island. Distances are taken at samples, so the true maximum can exceed the result by
// up to half a step.
inline double hausdorff(const std::vector<Path>& a, const std::vector<Path>& b, double step)
{
    return std::max(directedHausdorff(a, b, step).distance, directedHausdorff(b, a, step).distance);
}

// Twice the signed area of triangle o, a, b: positive when b lies left of the line from o to a,
// zero when the three are in line.
inline double cross(const gePoint2& o, const gePoint2& a, const gePoint2& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Whether two segments cross properly (not just touch at shared ends).
inline bool segmentsCross(const gePoint2& a, const gePoint2& b, const gePoint2& c, const gePoint2& d)
{
    // Each segment's ends must lie strictly on opposite sides of the other's line. For (0,0)-(2,2)
    // and (0,2)-(2,0), d1 is -4 and d2 is 4, d3 is 4 and d4 is -4, so they cross. An end on the
    // other segment, or an overlap along one line, gives a zero and does not count.
    const double d1 = cross(c, d, a), d2 = cross(c, d, b), d3 = cross(a, b, c), d4 = cross(a, b, d);
    return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

// Proper crossings between non-adjacent edges of all the paths (pairs of
// paths included), a description of the first, or "" when there are none.
inline std::string firstCrossing(const std::vector<Path>& paths)
{
    struct Edge {
        gePoint2 a, b;
        size_t path, index;
    };
    std::vector<Edge> edges;
    for (size_t p = 0; p < paths.size(); ++p)
        for (size_t k = 0; k + 1 < paths[p].size(); ++k)
            edges.push_back({paths[p][k], paths[p][k + 1], p, k});
    // Sorted by left end so that the inner loop can stop at the first edge starting right of the
    // current one's right end. The crossing reported is thus the first in this order, not in path
    // order.
    std::sort(edges.begin(), edges.end(), [](const Edge& l, const Edge& r) {
        return std::min(l.a.x, l.b.x) < std::min(r.a.x, r.b.x);
    });
    for (size_t i = 0; i < edges.size(); ++i) {
        const double maxX = std::max(edges[i].a.x, edges[i].b.x);
        for (size_t j = i + 1; j < edges.size() && std::min(edges[j].a.x, edges[j].b.x) <= maxX; ++j) {
            const Edge& e = edges[i];
            const Edge& f = edges[j];
            if (e.path == f.path) {
                // Number of edges, as a closed path repeats its first point. Neighbours share a
                // point and are skipped, and so are the first and last edge: a square has 5 points
                // and 4 edges, and edges 0 and 3 have a gap of 3 = n - 1.
                const size_t n = paths[e.path].size() - 1;
                const size_t gap = e.index > f.index ? e.index - f.index : f.index - e.index;
                if (gap <= 1 || gap == n - 1)
                    continue;
            }
            if (segmentsCross(e.a, e.b, f.a, f.b))
                return "path " + std::to_string(e.path) + " edge " + std::to_string(e.index) + " crosses path " +
                       std::to_string(f.path) + " edge " + std::to_string(f.index);
        }
    }
    return {};
}

// Sums signed areas, so a hole is subtracted only if it runs opposite to its outline.
inline double totalArea(vdContourGroup& group)
{
    double area = 0.0;
    for (vdContour* contour : group.GetContours())
        area += contour->GetSignedArea();
    return area;
}

// Base for cases that use the engine. A derived fixture overriding SetUp or TearDown has to call
// these too, or state from one case reaches the next.
class OffsetTest : public testing::Test {
protected:
    void SetUp() override
    {
        freeWholeEngine();
        captureEngineLog();
    }
    void TearDown() override
    {
        // Freed before the log is read, so that messages from the freeing are included in the
        // output.
        freeWholeEngine();
        // The engine's report is noise, but a clue when a case failed.
        const std::string output = capturedEngineLog();
        if (HasFailure())
            std::fputs(output.c_str(), stderr);
    }
};

}  // namespace offset_test
