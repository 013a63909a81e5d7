#pragma once
// Real inputs of the offsetting tests and benchmarks: text outlines of an
// installed TrueType font, a drawing as DXF files bring it (arcs, circles,
// slots and polylines of tiny segments), and traced bitmaps (pixel
// staircases).

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/contour.h"
#include "core/contour_group.h"
#include "core/matrix3.h"
#include "tests/core/glyph_outlines.h"

namespace real_shapes {

// The glyphs of the text laid side by side (`advance` apart, `lineHeight`
// between lines of `perLine` characters); spaces are skipped. Outlines
// arrive clockwise, as TrueType gives them.
inline std::unique_ptr<vdContourGroup> textGroup(const std::string& text, double scale, double advance,
                                                 double lineHeight = 0.0, int perLine = 1 << 30)
{
    auto group = std::make_unique<vdContourGroup>(true);
    int index = 0;
    for (char c : text) {
        const int column = index % perLine;
        const int line = index / perLine;
        ++index;
        if (c == ' ')
            continue;
        auto glyph = glyph_outlines::glyphGroup(c, scale);
        glyph->Transform(geMatrix3::Translation({column * advance, -line * lineHeight}));
        while (vdContour* contour = glyph->RemoveFirstContour())
            group->AddContour(contour);
    }
    return group;
}

// A page of text: the alphabet, digits and signs over and over until the
// text has `characters`, in lines of 50 glyphs about 7 mm high (2,000 make a
// printable page), so that glyphs come many times at many places.
inline std::unique_ptr<vdContourGroup> alphabetPage(size_t characters)
{
    const std::string alphabet = "The quick brown fox jumps over the lazy dog 0123456789 & @ % ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string text;
    for (size_t k = 0; text.size() < characters; ++k)
        text += alphabet[k % alphabet.size()];
    return textGroup(text, 0.005, 11.0, 12.0, 50);
}

// A plate as a DXF drawing brings it: a rounded outline of lines and
// quarter arcs, a circle of two half arcs, a slot with round ends, and a
// hole whose outline is a polyline of 2000 tiny segments with a few
// near-zero ones, as spline exports give.
inline std::unique_ptr<vdContourGroup> dxfPlate()
{
    auto group = std::make_unique<vdContourGroup>(true);
    const double bulge90 = std::sqrt(2.0) - 1.0;
    {
        auto outline = std::make_unique<vdContour>(-1, 0.01);
        const double w = 160, h = 100, r = 12;
        outline->MoveTo2D({r, 0});
        outline->LineTo2D({w - r, 0});
        outline->ArcTo2D({w, r}, bulge90);
        outline->LineTo2D({w, h - r});
        outline->ArcTo2D({w - r, h}, bulge90);
        outline->LineTo2D({r, h});
        outline->ArcTo2D({0, h - r}, bulge90);
        outline->LineTo2D({0, r});
        outline->ArcTo2D({r, 0}, bulge90);
        group->AddContour(outline.release());
    }
    {
        auto hole = std::make_unique<vdContour>(-1, 0.01);
        hole->MoveTo2D({45, 30});
        hole->ArcTo2D({45, 60}, 1.0);
        hole->ArcTo2D({45, 30}, 1.0);
        group->AddContour(hole.release());
    }
    {
        auto slot = std::make_unique<vdContour>(-1, 0.01);
        slot->MoveTo2D({80, 20});
        slot->LineTo2D({130, 20});
        slot->ArcTo2D({130, 32}, 1.0);
        slot->LineTo2D({80, 32});
        slot->ArcTo2D({80, 20}, 1.0);
        group->AddContour(slot.release());
    }
    {
        // A wavy closed curve about (110, 70) as many tiny segments.
        auto spline = std::make_unique<vdContour>(-1, 0.01);
        const int pieces = 2000;
        auto at = [](int k) {
            const double t = 2.0 * M_PI * k / pieces;
            const double r = 14.0 + 1.5 * std::sin(5.0 * t);
            return gePoint2{110.0 + r * std::cos(t), 68.0 + 0.8 * r * std::sin(t)};
        };
        spline->MoveTo2D(at(0));
        for (int k = 1; k < pieces; ++k) {
            spline->LineTo2D(at(k));
            if (k % 400 == 0) {
                const gePoint2 p = at(k);
                spline->LineTo2D({p.x + 1e-5, p.y});
            }
        }
        spline->LineTo2D(at(0));
        group->AddContour(spline.release());
    }
    return group;
}

// The outline of the pixels of a disk of `radius` pixels, `pixel` wide, as a
// tracer gives it: a closed anticlockwise staircase about (cx, cy).
inline std::unique_ptr<vdContour> tracedDisk(double cx, double cy, int radius, double pixel)
{
    std::vector<int> half;  // per column: pixels above the centre line
    for (int i = -radius; i < radius; ++i) {
        const double x = i + 0.5;
        half.push_back(static_cast<int>(std::floor(std::sqrt(std::max(0.0, radius * radius - x * x)) + 0.5)));
    }
    auto contour = std::make_unique<vdContour>(-1, 0.01);
    auto point = [&](double i, double j) { return gePoint2{cx + i * pixel, cy + j * pixel}; };
    const int columns = static_cast<int>(half.size());
    // Bottom, left to right.
    contour->MoveTo2D(point(-radius, -half[0]));
    for (int c = 0; c < columns; ++c) {
        const double x0 = -radius + c, x1 = x0 + 1;
        if (c > 0 && half[c] != half[c - 1])
            contour->LineTo2D(point(x0, -half[c]));
        contour->LineTo2D(point(x1, -half[c]));
    }
    // Top, right to left.
    contour->LineTo2D(point(radius, half[columns - 1]));
    for (int c = columns - 1; c >= 0; --c) {
        const double x0 = -radius + c;
        if (c < columns - 1 && half[c] != half[c + 1])
            contour->LineTo2D(point(x0 + 1, half[c]));
        contour->LineTo2D(point(x0, half[c]));
    }
    contour->LineTo2D(point(-radius, -half[0]));
    return contour;
}

// A traced plate: a right triangle whose hypotenuse is a staircase of
// `steps` pixels, with a traced disk as a hole.
inline std::unique_ptr<vdContourGroup> tracedStaircase(int steps = 120, double pixel = 0.25)
{
    auto group = std::make_unique<vdContourGroup>(true);
    auto triangle = std::make_unique<vdContour>(-1, 0.01);
    const double size = steps * pixel;
    triangle->MoveTo2D({0, 0});
    triangle->LineTo2D({size, 0});
    for (int k = 0; k < steps; ++k) {
        const double x = size - k * pixel;
        triangle->LineTo2D({x, (k + 1) * pixel});
        triangle->LineTo2D({x - pixel, (k + 1) * pixel});
    }
    triangle->LineTo2D({0, 0});
    group->AddContour(triangle.release());
    group->AddContour(tracedDisk(size * 0.3, size * 0.3, 16, pixel).release());
    return group;
}

}  // namespace real_shapes
