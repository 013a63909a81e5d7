#pragma once
// The reference of the relief-shading benchmark: the plain way to ray-cast a
// height grid into an image. One row-major float array, no tiles; every pixel's
// ray (given by the caller) is clipped to the grid's box by slabs, stepped
// cell by cell along its major axis, and the first cell at or above the ray is
// lit with one ambient-diffuse-specular light from its central differences.
// Built with the project's flags.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace refshade {

struct Grid {
    int columns = 0;
    int rows = 0;
    double originX = 0, originY = 0, cellSize = 1;
    double minZ = 0, maxZ = 0;
    double floorZ = -1e300;  // a surface at or below it is cut through
    std::vector<float> heights;  // row by row, X fastest
};

struct Ray {
    double px, py, pz;  // start
    double dx, dy, dz;  // direction times length
};

struct Light {
    double lx, ly, lz;  // unit light direction
    double hx, hy, hz;  // unit half vector
    uint32_t colour;    // 0x00RRGGBB
    uint32_t background;
};

// Renders the rows y0 .. y1 - 1 of a width-wide image (RGBA, window rows
// bottom-up); ray(x, y) gives each pixel's ray.
template <typename RayOf>
void Render(const Grid& grid, const Light& light, int width, int height, int y0, int y1, int x0, int x1,
            RayOf rayOf, std::vector<uint8_t>& rgba);

// One pixel, non-template part.
uint32_t ShadePixel(const Grid& grid, const Light& light, const Ray& ray);

template <typename RayOf>
void Render(const Grid& grid, const Light& light, int width, int height, int y0, int y1, int x0, int x1,
            RayOf rayOf, std::vector<uint8_t>& rgba)
{
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint32_t c = ShadePixel(grid, light, rayOf(x, y));
            uint8_t* p = rgba.data() + (size_t(height - y - 1) * size_t(width) + size_t(x)) * 4;
            p[0] = uint8_t(c >> 16);
            p[1] = uint8_t(c >> 8);
            p[2] = uint8_t(c);
            p[3] = 255;
        }
}

}  // namespace refshade
