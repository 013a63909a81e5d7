#pragma once
// Small builders of site and edge descriptions for the vertex tests, and
// distance functions that do not share code with the engine.

#include <cmath>
#include <cstdint>

#include "offset/voronoi_vertex_computation.h"

namespace vdtest {

inline vd::PointDescription point(int32_t index, double x, double y)
{
    vd::PointDescription p;
    p.index = index;
    p.x = x;
    p.y = y;
    return p;
}

// A segment with its unit line computed from its ends.
inline vd::SegmentDescription segment(int32_t index, const vd::PointDescription& start,
                                      const vd::PointDescription& end)
{
    vd::SegmentDescription s;
    s.index = index;
    s.start = start;
    s.end = end;
    const double length = std::hypot(end.x - start.x, end.y - start.y);
    const double ux = (end.x - start.x) / length;
    const double uy = (end.y - start.y) / length;
    s.a = -uy;
    s.b = ux;
    s.c = start.x * uy - start.y * ux;
    s.length = length;
    return s;
}

inline vd::SiteDescription pointSite(const vd::PointDescription& p)
{
    vd::SiteDescription site;
    site.kind = vdSitePoint;
    site.point = p;
    return site;
}

inline vd::SiteDescription segmentSite(const vd::SegmentDescription& s)
{
    vd::SiteDescription site;
    site.kind = vdSiteSegment;
    site.segment = s;
    return site;
}

inline double distanceToPoint(double x, double y, const vd::PointDescription& p)
{
    return std::hypot(x - p.x, y - p.y);
}

// Euclidean distance to the closed segment, by clamped projection.
inline double distanceToSegment(double x, double y, const vd::SegmentDescription& s)
{
    const long double ax = s.start.x, ay = s.start.y;
    const long double dx = s.end.x - ax, dy = s.end.y - ay;
    const long double lengthSquared = dx * dx + dy * dy;
    long double t = lengthSquared > 0 ? ((x - ax) * dx + (y - ay) * dy) / lengthSquared : 0;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    const long double px = ax + t * dx - x, py = ay + t * dy - y;
    return double(std::sqrt(px * px + py * py));
}

inline double distanceToSite(double x, double y, const vd::SiteDescription& site)
{
    return site.kind == vdSitePoint ? distanceToPoint(x, y, site.point)
                                       : distanceToSegment(x, y, site.segment);
}

}  // namespace vdtest
