#pragma once
// kxKeptPixels: the pixels a drawing object's kept polyline was last drawn
// with, kept by the object beside its world points, so that a repaint with
// the same view state (origin, scale and size) neither maps nor clips the
// points again. At a low zoom most points of a curve flattened at a quarter
// pixel fall in the pixel of the point before and are not kept. The pixels
// are kept as 16-bit pairs, the few of a small entity inside the object
// itself: a repaint of a sheet of 100,000 entities is bound by the memory it
// reads, and each separate block is a cache miss per entity.
// Only the view fills and reads it; the object forgets it whenever its
// points change.

#include <array>
#include <cstdint>
#include <vector>

#include "core/point2.h"

struct kxKeptPixels {
    // At most this many pixels are kept inside the object.
    static constexpr int kInlinePixels = 8;

    // The view state the pixels were mapped for; none while valid is false.
    gePoint2 origin{0.0, 0.0};
    double scale = 0.0;
    int width = 0;
    int height = 0;
    bool valid = false;
    // The pixels kept (x, y pairs) of the runs handed to the paint engine,
    // in inlinePixels up to kInlinePixels of them, else in pixels. Runs
    // that never leave their first pixel draw nothing and are not kept.
    int count = 0;
    std::array<int16_t, 2 * kInlinePixels> inlinePixels{};
    std::vector<int16_t> pixels;
    // Where each run but the last ends (in pixels counted): empty for the
    // usual single run.
    std::vector<int> runEnds;

    const int16_t* data() const { return count <= kInlinePixels ? inlinePixels.data() : pixels.data(); }
    void Forget() { valid = false; }
};
