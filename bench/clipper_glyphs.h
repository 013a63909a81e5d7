#pragma once
// A page of glyph contours in the form Clipper offsets fastest: glyph by
// glyph, each contour flattened and scaled to Clipper's integers, for the
// benchmarks that set Clipper beside our offsetting.

#include <polyclipping/clipper.hpp>

#include <cmath>
#include <vector>

#include "core/box2.h"
#include "core/contour.h"
#include "core/contour_group.h"

// The contour flattened within flatteningMm, in model units times scale.
inline ClipperLib::Path clipperPath(vdContour& contour, double flatteningMm, double scale)
{
    std::vector<gePoint2> points;
    contour.Flatten(points, flatteningMm);
    ClipperLib::Path path;
    for (const gePoint2& p : points)
        path.push_back({static_cast<ClipperLib::cInt>(std::llround(p.x * scale)),
                        static_cast<ClipperLib::cInt>(std::llround(p.y * scale))});
    return path;
}

// Contours grouped per glyph (contours that follow an outline whose bounds
// hold them are its holes), each flattened for Clipper.
inline std::vector<ClipperLib::Paths> clipperGlyphs(const vdContourGroup& page, double flatteningMm, double scale)
{
    std::vector<ClipperLib::Paths> glyphs;
    geBox2 current;
    for (vdContour* contour : page.GetContours()) {
        const geBox2& box = contour->GetBounds();
        const bool inside = !glyphs.empty() && box.minX >= current.minX && box.maxX <= current.maxX &&
                            box.minY >= current.minY && box.maxY <= current.maxY;
        if (!inside) {
            glyphs.emplace_back();
            current = box;
        }
        glyphs.back().push_back(clipperPath(*contour, flatteningMm, scale));
    }
    return glyphs;
}
