#pragma once
// Text outlines from a real TrueType font (FreeType), flattened into closed
// polylines: the kind of input users give the engine most.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "voronoi_polylines.h"

namespace vdtest {

// Font shipped by Debian's fonts-dejavu-core.
inline const char* textFontPath()
{
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

namespace detail {

struct OutlineWalk {
    std::vector<Polyline>* loops;
    double scale;          // millimetres per font unit (26.6 fixed point)
    double offsetX, offsetY;
    double tolerance;      // flattening tolerance, millimetres
    Point2 current{0, 0};
};

inline Point2 toMillimetres(const OutlineWalk& walk, const FT_Vector* v)
{
    return {walk.offsetX + v->x * walk.scale, walk.offsetY + v->y * walk.scale};
}

inline void addPoint(OutlineWalk& walk, Point2 p)
{
    Polyline& loop = walk.loops->back();
    if (!loop.empty() && loop.back().x == p.x && loop.back().y == p.y)
        return;
    loop.push_back(p);
    walk.current = p;
}

// Steps so that the chord of each piece stays within the tolerance of the
// curve: the deviation of a Bezier piece falls with the square of the count.
inline int flatteningSteps(double controlSpread, double tolerance)
{
    const int steps = static_cast<int>(std::ceil(std::sqrt(controlSpread / (8.0 * tolerance) * 6.0)));
    return std::max(1, std::min(steps, 1000));
}

inline int moveTo(const FT_Vector* to, void* user)
{
    auto& walk = *static_cast<OutlineWalk*>(user);
    walk.loops->emplace_back();
    addPoint(walk, toMillimetres(walk, to));
    return 0;
}

inline int lineTo(const FT_Vector* to, void* user)
{
    auto& walk = *static_cast<OutlineWalk*>(user);
    addPoint(walk, toMillimetres(walk, to));
    return 0;
}

inline int conicTo(const FT_Vector* control, const FT_Vector* to, void* user)
{
    auto& walk = *static_cast<OutlineWalk*>(user);
    const Point2 p0 = walk.current, p1 = toMillimetres(walk, control), p2 = toMillimetres(walk, to);
    const double spread = std::hypot(p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y);
    const int steps = flatteningSteps(spread, walk.tolerance);
    for (int i = 1; i <= steps; ++i) {
        const double t = double(i) / steps, u = 1 - t;
        addPoint(walk, {u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x, u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y});
    }
    return 0;
}

inline int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
{
    auto& walk = *static_cast<OutlineWalk*>(user);
    const Point2 p0 = walk.current, p1 = toMillimetres(walk, c1), p2 = toMillimetres(walk, c2),
                 p3 = toMillimetres(walk, to);
    const double spread = std::hypot(p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y) +
                          std::hypot(p1.x - 2 * p2.x + p3.x, p1.y - 2 * p2.y + p3.y);
    const int steps = flatteningSteps(spread, walk.tolerance);
    for (int i = 1; i <= steps; ++i) {
        const double t = double(i) / steps, u = 1 - t;
        addPoint(walk, {u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
                        u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y});
    }
    return 0;
}

}  // namespace detail

// Closed outlines of `text` set in lines of `perLine` characters, letters
// `heightMm` high, flattened within `toleranceMm`. Empty when the font cannot
// be read.
inline std::vector<Polyline> textOutlines(const std::string& text, double heightMm, double toleranceMm,
                                          size_t perLine = 60)
{
    std::vector<Polyline> loops;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return loops;
    FT_Face face = nullptr;
    if (FT_New_Face(library, textFontPath(), 0, &face) != 0) {
        FT_Done_FreeType(library);
        return loops;
    }
    const double scale = heightMm / face->units_per_EM;  // outline units with no size set
    detail::OutlineWalk walk{&loops, scale, 0, 0, toleranceMm};
    FT_Outline_Funcs funcs{};
    funcs.move_to = detail::moveTo;
    funcs.line_to = detail::lineTo;
    funcs.conic_to = detail::conicTo;
    funcs.cubic_to = detail::cubicTo;
    double penX = 0, penY = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (i > 0 && i % perLine == 0) {
            penX = 0;
            penY -= 1.5 * heightMm;
        }
        const FT_UInt glyph = FT_Get_Char_Index(face, static_cast<unsigned char>(text[i]));
        if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE) != 0)
            continue;
        walk.offsetX = penX;
        walk.offsetY = penY;
        const size_t before = loops.size();
        FT_Outline_Decompose(&face->glyph->outline, &funcs, &walk);
        // A contour's closing point repeats its start: the loop closes itself.
        for (size_t k = before; k < loops.size(); ++k) {
            Polyline& loop = loops[k];
            if (loop.size() > 1 && loop.front().x == loop.back().x && loop.front().y == loop.back().y)
                loop.pop_back();
        }
        penX += face->glyph->advance.x * scale;
    }
    loops.erase(std::remove_if(loops.begin(), loops.end(), [](const Polyline& l) { return l.size() < 3; }),
                loops.end());
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return loops;
}

}  // namespace vdtest
