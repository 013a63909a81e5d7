#pragma once
// Inputs users produce, as closed and open polylines: simple and concave
// polygons, islands, staircases of traced bitmaps, fans, slivers, notches.

#include <cmath>
#include <random>
#include <vector>

#include "voronoi_polylines.h"

namespace vdtest {

inline Polyline rectangle(double x0, double y0, double x1, double y1)
{
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

inline Polyline reversed(Polyline line)
{
    return Polyline(line.rbegin(), line.rend());
}

// A star-shaped (hence simple) polygon with n corners at random radii.
inline Polyline randomStarPolygon(int n, unsigned seed, double cx = 0.5, double cy = 0.5,
                                  double radius = 0.45)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Polyline polygon;
    for (int i = 0; i < n; ++i) {
        const double angle = 2.0 * M_PI * (i + 0.8 * unit(random)) / n;
        const double r = radius * (0.3 + 0.7 * unit(random));
        polygon.push_back({cx + r * std::cos(angle), cy + r * std::sin(angle)});
    }
    return polygon;
}

// The outline of a traced staircase: `steps` unit steps up and right, closed
// along the bottom and the right side.
inline Polyline staircase(int steps, double step)
{
    Polyline outline{{0, 0}};
    for (int i = 0; i < steps; ++i) {
        outline.push_back({i * step, (i + 1) * step});
        outline.push_back({(i + 1) * step, (i + 1) * step});
    }
    outline.push_back({steps * step, 0});
    return reversed(outline);  // anticlockwise
}

// A square with a V notch of the given opening angle cut into its top side.
inline Polyline notchedSquare(double angleDeg)
{
    const double half = std::tan(angleDeg * M_PI / 360.0) * 0.8;
    return {{0, 0}, {1, 0}, {1, 1}, {0.5 + half, 1}, {0.5, 0.2}, {0.5 - half, 1}, {0, 1}};
}

// Open polylines from one centre to points on a circle.
inline std::vector<Polyline> fan(int count, double cx, double cy, double radius)
{
    std::vector<Polyline> lines;
    for (int i = 0; i < count; ++i) {
        const double angle = 2.0 * M_PI * i / count;
        lines.push_back({{cx, cy}, {cx + radius * std::cos(angle), cy + radius * std::sin(angle)}});
    }
    return lines;
}

// Short disjoint segments, one per cell of a grid, in random directions.
inline std::vector<Polyline> disjointSegments(int perSide, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Polyline> lines;
    const double cell = 1.0 / perSide;
    for (int i = 0; i < perSide; ++i) {
        for (int j = 0; j < perSide; ++j) {
            const double cx = (i + 0.5) * cell, cy = (j + 0.5) * cell;
            const double angle = M_PI * unit(random);
            const double half = 0.4 * cell * (0.2 + 0.8 * unit(random));
            lines.push_back({{cx - half * std::cos(angle), cy - half * std::sin(angle)},
                             {cx + half * std::cos(angle), cy + half * std::sin(angle)}});
        }
    }
    return lines;
}

}  // namespace vdtest
