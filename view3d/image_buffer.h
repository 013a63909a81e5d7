#pragma once
// z3kImageBuffer: the 3D view's software image, into which surfaces are
// ray-cast and which is copied to the window. Pixels are 4 bytes, red, green,
// blue, alpha; rows run from the window's bottom row upwards, the order in
// which the graphics library draws and reads pixels.

#include <cstddef>
#include <cstdint>
#include <vector>

struct z3kImageBuffer {
    int width = 0;
    int height = 0;
    int stride = 0;  // width x 4 bytes
    std::vector<uint8_t> pixels;

    // Null-free: callers make it through Make, which reports allocation failure.
    static bool Make(z3kImageBuffer& image, int width, int height);

    uint8_t* PixelAtWindow(int x, int y) { return pixels.data() + size_t(height - y - 1) * stride + size_t(x) * 4; }
    const uint8_t* PixelAtWindow(int x, int y) const
    {
        return pixels.data() + size_t(height - y - 1) * stride + size_t(x) * 4;
    }
    // Writes 0x00RRGGBB at window pixel (x, y) (y downwards), alpha 255.
    void SetWindowPixel(int x, int y, uint32_t rgb)
    {
        uint8_t* p = PixelAtWindow(x, y);
        p[0] = uint8_t(rgb >> 16);
        p[1] = uint8_t(rgb >> 8);
        p[2] = uint8_t(rgb);
        p[3] = 255;
    }
    // The colour at window pixel (x, y) as 0x00RRGGBB.
    uint32_t WindowPixel(int x, int y) const
    {
        const uint8_t* p = PixelAtWindow(x, y);
        return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | uint32_t(p[2]);
    }
};

// A half-open rectangle of window pixels [x0, x1) x [y0, y1), y downwards.
struct z3kImageRect {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
    bool IsEmpty() const { return x1 <= x0 || y1 <= y0; }
    bool operator==(const z3kImageRect&) const = default;
};
