/*
 * Finds the colour of one pixel by following its ray through a height grid. The ray is first cut
 * down to the part inside the grid's box, then sampled once per cell along its longer horizontal
 * axis until a height reaches it. That cell is lit from the slope between its neighbours, and a
 * ray that meets nothing gets the background colour. Nothing is kept between calls and the grid is
 * only read.
 */
#include "bench/reference/plain_raycast.h"

#include <algorithm>
#include <cmath>

namespace refshade {

namespace {
// Narrows t0 .. t1 to the part of the ray between lo and hi on one axis, and returns false when
// nothing is left. The caller passes the same pair through all three axes, so the result is the
// overlap of the three slabs.
bool ClipSlab(double p, double d, double lo, double hi, double& t0, double& t1)
{
    // A ray parallel to the slab would divide by almost zero; it is inside for its whole length or
    // not at all.
    if (std::fabs(d) < 1e-14)
        return p >= lo && p <= hi;
    double a = (lo - p) / d;
    double b = (hi - p) / d;
    // A ray running downwards meets hi first: p = 10, d = -20, lo = 0, hi = 5 gives a = 0.5 and b
    // = 0.25.
    if (a > b)
        std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
    return t0 <= t1;
}
}  // namespace

uint32_t ShadePixel(const Grid& grid, const Light& light, const Ray& ray)
{
    double t0 = 0.0;
    double t1 = 1.0;
    const double maxX = grid.originX + grid.columns * grid.cellSize;
    const double maxY = grid.originY + grid.rows * grid.cellSize;
    if (!ClipSlab(ray.px, ray.dx, grid.originX, maxX, t0, t1) || !ClipSlab(ray.py, ray.dy, grid.originY, maxY, t0, t1) ||
        !ClipSlab(ray.pz, ray.dz, grid.minZ, grid.maxZ, t0, t1))
        return light.background;
    const double ex = ray.px + t0 * ray.dx, ey = ray.py + t0 * ray.dy, ez = ray.pz + t0 * ray.dz;
    const double fx = ray.px + t1 * ray.dx, fy = ray.py + t1 * ray.dy, fz = ray.pz + t1 * ray.dz;
    const int cx0 = int((ex - grid.originX) / grid.cellSize), cy0 = int((ey - grid.originY) / grid.cellSize);
    const int cx1 = int((fx - grid.originX) / grid.cellSize), cy1 = int((fy - grid.originY) / grid.cellSize);
    // From cell (2, 3) to cell (6, 5) this is 4 steps, with stepX 1 and stepY 0.5.
    const int steps = std::max(std::abs(cx1 - cx0), std::abs(cy1 - cy0));
    // One cell along the major axis per step; the cell coordinates stay at or
    // above zero inside the box, so adding a half and truncating rounds.
    const double perStep = steps == 0 ? 0.0 : 1.0 / steps;
    const double stepX = (cx1 - cx0) * perStep, stepY = (cy1 - cy0) * perStep, stepZ = (fz - ez) * perStep;
    double x = cx0 + 0.5, y = cy0 + 0.5, z = ez;
    for (int k = 0; k <= steps; ++k, x += stepX, y += stepY, z += stepZ) {
        const int cx = int(x);
        const int cy = int(y);
        // The central differences below read all four neighbours, so border cells cannot be hit.
        // The ray goes on, since it may still reach the inner cells.
        if (cx < 1 || cy < 1 || cx >= grid.columns - 1 || cy >= grid.rows - 1)
            continue;
        const float h = grid.heights[size_t(cy) * size_t(grid.columns) + size_t(cx)];
        if (h < z)
            continue;
        if (h <= grid.floorZ)
            return light.background;
        auto at = [&](int x, int y) { return grid.heights[size_t(y) * size_t(grid.columns) + size_t(x)]; };
        double nx = -(at(cx + 1, cy) - at(cx - 1, cy)) / (2 * grid.cellSize);
        double ny = -(at(cx, cy + 1) - at(cx, cy - 1)) / (2 * grid.cellSize);
        double nz = 1.0;
        const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
        nx /= length, ny /= length, nz /= length;
        const double d = nx * light.lx + ny * light.ly + nz * light.lz;
        double specular = 0.0, diffuse = 0.0;
        // A surface turned away from the light keeps just the ambient 0.4.
        if (d > 0) {
            specular = 140.0 * 0.6 * std::pow(std::fabs(nx * light.hx + ny * light.hy + nz * light.hz), 7);
            diffuse = 0.55 * d;
        }
        uint32_t out = 0;
        for (int shift = 16; shift >= 0; shift -= 8) {
            const double c = double((light.colour >> shift) & 0xFF);
            // The cap keeps a channel within its 8 bits, so a strong highlight cannot spill into
            // the next channel.
            out |= uint32_t(std::min(254.0, specular + (0.4 + diffuse) * c)) << shift;
        }
        return out;
    }
    return light.background;
}

}  // namespace refshade
