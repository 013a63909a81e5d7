#pragma once
// Regions for the raster and polygon tests, and an independent checker of
// raster results: it works on the region's outlines flattened as the clipper
// saw them and knows nothing of strips, pieces or partners.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/contour.h"
#include "core/contour_group.h"
#include "core/contour_shapes.h"
#include "core/point2.h"
#include "offset/raster_filler.h"

namespace raster_test {

using Outline = std::vector<gePoint2>;

// An anticlockwise circle of two half arcs.
inline std::unique_ptr<vdContour> circle(const gePoint2& centre, double radius, double tolerance = 0.01)
{
    auto contour = std::make_unique<vdContour>(-1, tolerance);
    contour->MoveTo2D({centre.x + radius, centre.y});
    contour->ArcTo2D({centre.x - radius, centre.y}, 1.0);
    contour->ArcTo2D({centre.x + radius, centre.y}, 1.0);
    return contour;
}

inline std::unique_ptr<vdContourGroup> group(std::vector<std::unique_ptr<vdContour>> contours)
{
    auto result = std::make_unique<vdContourGroup>(true);
    for (auto& contour : contours) {
        result->AddContour(contour.release());
    }
    return result;
}

template <typename... Contours>
std::unique_ptr<vdContourGroup> groupOf(Contours... contours)
{
    std::vector<std::unique_ptr<vdContour>> list;
    (list.push_back(std::move(contours)), ...);
    return group(std::move(list));
}

// The walls the filler clips to (vrFlattenInsideRegion: the closed contours
// flattened at the tolerance, arcs bent away from the region by their
// tangents), as rings (first point not repeated). That the walls keep to the
// region's side of the true arcs is tested on its own.
inline std::vector<Outline> outlines(const vdContourGroup& region, double tolerance)
{
    std::vector<Outline> rings;
    const std::unique_ptr<vdContourGroup> walls = vrFlattenInsideRegion(region, tolerance);
    for (vdContour* contour : walls->GetContours()) {
        if (!contour->IsClosed()) {
            continue;
        }
        Outline ring;
        contour->Flatten(ring, tolerance);
        while (ring.size() > 1 && (ring.back() - ring.front()).Length() < 1e-12) {
            ring.pop_back();
        }
        rings.push_back(ring);
    }
    return rings;
}

inline double segmentDistance(const gePoint2& p, const gePoint2& a, const gePoint2& b)
{
    const gePoint2 ab = b - a;
    const double lengthSquared = ab.LengthSquared();
    double t = lengthSquared > 0 ? geDot(p - a, ab) / lengthSquared : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return (a + ab * t - p).Length();
}

inline double distanceToOutlines(const gePoint2& p, const std::vector<Outline>& rings)
{
    double best = 1e300;
    for (const Outline& ring : rings) {
        for (size_t i = 0; i < ring.size(); ++i) {
            best = std::min(best, segmentDistance(p, ring[i], ring[(i + 1) % ring.size()]));
        }
    }
    return best;
}

// Even-odd inside test.
inline bool insideByParity(const gePoint2& p, const std::vector<Outline>& rings)
{
    bool inside = false;
    for (const Outline& ring : rings) {
        for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
            const gePoint2& a = ring[i];
            const gePoint2& b = ring[j];
            if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) {
                inside = !inside;
            }
        }
    }
    return inside;
}

// Signed distance of p from the line through a and b (left positive).
inline double sideDistance(const gePoint2& p, const gePoint2& a, const gePoint2& b)
{
    return geCross(b - a, p - a) / (b - a).Length();
}

// The segments cross with each one's ends clearly (beyond slack) on either
// side of the other: end points on the other segment and runs along it are
// not crossings.
inline bool crossesProperly(const gePoint2& p1, const gePoint2& p2, const gePoint2& q1, const gePoint2& q2,
                            double slack)
{
    if ((p2 - p1).Length() <= slack || (q2 - q1).Length() <= slack) {
        return false;
    }
    const double d1 = sideDistance(p1, q1, q2);
    const double d2 = sideDistance(p2, q1, q2);
    const double e1 = sideDistance(q1, p1, p2);
    const double e2 = sideDistance(q2, p1, p2);
    return ((d1 > slack && d2 < -slack) || (d1 < -slack && d2 > slack)) &&
           ((e1 > slack && e2 < -slack) || (e1 < -slack && e2 > slack));
}

inline int countProperCrossings(const vdContourGroup& raster, const std::vector<Outline>& rings, double slack)
{
    int crossings = 0;
    for (const vdContour* contour : raster.GetContours()) {
        for (const vdSpan* span : contour->GetSpans()) {
            const gePoint2 p1(span->start.x, span->start.y);
            const gePoint2 p2(span->end.x, span->end.y);
            for (const Outline& ring : rings) {
                for (size_t i = 0; i < ring.size(); ++i) {
                    if (crossesProperly(p1, p2, ring[i], ring[(i + 1) % ring.size()], slack)) {
                        ++crossings;
                    }
                }
            }
        }
    }
    return crossings;
}

// Intervals (parameters along the direction from origin) where the line lies
// inside the region, by parity.
inline std::vector<std::pair<double, double>> insideIntervals(const gePoint2& origin, const gePoint2& direction,
                                                              const std::vector<Outline>& rings)
{
    std::vector<double> hits;
    for (const Outline& ring : rings) {
        for (size_t i = 0; i < ring.size(); ++i) {
            const gePoint2& a = ring[i];
            const gePoint2& b = ring[(i + 1) % ring.size()];
            const double sa = geCross(direction, a - origin);
            const double sb = geCross(direction, b - origin);
            if ((sa > 0) != (sb > 0)) {
                const gePoint2 hit = a + (b - a) * (sa / (sa - sb));
                hits.push_back(geDot(hit - origin, direction));
            }
        }
    }
    std::sort(hits.begin(), hits.end());
    std::vector<std::pair<double, double>> intervals;
    for (size_t i = 0; i + 1 < hits.size(); i += 2) {
        intervals.emplace_back(hits[i], hits[i + 1]);
    }
    return intervals;
}

inline double totalLength(const std::vector<std::pair<double, double>>& intervals)
{
    double sum = 0.0;
    for (const auto& [from, to] : intervals) {
        sum += to - from;
    }
    return sum;
}

// The length covered at least once.
inline double unionLength(std::vector<std::pair<double, double>> intervals)
{
    std::sort(intervals.begin(), intervals.end());
    double sum = 0.0;
    double reach = -1e300;
    for (const auto& [from, to] : intervals) {
        const double start = std::max(from, reach);
        if (to > start) {
            sum += to - start;
        }
        reach = std::max(reach, to);
    }
    return sum;
}

}  // namespace raster_test
