#pragma once
// Drawings the toolpath safety tests cut: a plate with holes and a slot the
// tool's width, round and square islands touching and apart, an outline of
// tangent arcs, text in two fonts and a circle drawn twice. Each contour
// carries a GUID of its own, so tabs can name it.

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/contour.h"
#include "core/contour_group.h"
#include "core/matrix3.h"
#include "platform/guid.h"
#include "tests/core/glyph_outlines.h"

namespace safety_drawings {

// A 90-degree arc's bulge.
inline const double kQuarterBulge = std::sqrt(2.0) - 1.0;

inline std::unique_ptr<vdContour> named(std::unique_ptr<vdContour> contour)
{
    contour->SetGuid(GUID::create());
    return contour;
}

inline std::unique_ptr<vdContour> circle(double cx, double cy, double r)
{
    auto contour = std::make_unique<vdContour>(0, 0.001);
    contour->MoveTo2D({cx + r, cy});
    contour->ArcTo2D({cx - r, cy}, 1.0);
    contour->ArcTo2D({cx + r, cy}, 1.0);
    return named(std::move(contour));
}

inline std::unique_ptr<vdContour> rectangle(double x0, double y0, double x1, double y1)
{
    auto contour = std::make_unique<vdContour>(0, 0.001);
    contour->MoveTo2D({x0, y0});
    contour->LineTo2D({x1, y0});
    contour->LineTo2D({x1, y1});
    contour->LineTo2D({x0, y1});
    contour->LineTo2D({x0, y0});
    return named(std::move(contour));
}

// A rectangle with quarter-arc corners of the radius, anticlockwise.
inline std::unique_ptr<vdContour> roundedRectangle(double x0, double y0, double x1, double y1, double r)
{
    auto contour = std::make_unique<vdContour>(0, 0.001);
    contour->MoveTo2D({x0 + r, y0});
    contour->LineTo2D({x1 - r, y0});
    contour->ArcTo2D({x1, y0 + r}, kQuarterBulge);
    contour->LineTo2D({x1, y1 - r});
    contour->ArcTo2D({x1 - r, y1}, kQuarterBulge);
    contour->LineTo2D({x0 + r, y1});
    contour->ArcTo2D({x0, y1 - r}, kQuarterBulge);
    contour->LineTo2D({x0, y0 + r});
    contour->ArcTo2D({x0 + r, y0}, kQuarterBulge);
    return named(std::move(contour));
}

// A slot with round ends along y = cy from x0 to x1, `width` wide.
inline std::unique_ptr<vdContour> slot(double x0, double x1, double cy, double width)
{
    const double r = width / 2;
    auto contour = std::make_unique<vdContour>(0, 0.001);
    contour->MoveTo2D({x0, cy - r});
    contour->LineTo2D({x1, cy - r});
    contour->ArcTo2D({x1, cy + r}, 1.0);
    contour->LineTo2D({x0, cy + r});
    contour->ArcTo2D({x0, cy - r}, 1.0);
    return named(std::move(contour));
}

template <typename... C>
std::unique_ptr<vdContourGroup> groupOf(C... contours)
{
    auto group = std::make_unique<vdContourGroup>(true);
    (group->AddContour(contours.release()), ...);
    return group;
}

// The holes of the plate: two round ones, a square one and a slot exactly
// the 6 mm tool's width.
inline std::unique_ptr<vdContourGroup> plateHoles()
{
    return groupOf(circle(30, 40, 8), circle(95, 58, 5), rectangle(55, 45, 75, 65), slot(50, 85, 20, 6.0));
}

// A 120 x 80 plate with round corners and the holes above.
inline std::unique_ptr<vdContourGroup> plate()
{
    auto group = plateHoles();
    group->AddContourAtHead(roundedRectangle(0, 0, 120, 80, 10).release());
    return group;
}

// A 100 x 70 pocket round islands: a round one apart, a round one touching
// the top wall, a square one apart and a square one touching a round one.
inline std::unique_ptr<vdContourGroup> islands()
{
    return groupOf(rectangle(0, 0, 100, 70), circle(25, 25, 8), circle(60, 62, 8), rectangle(40, 10, 52, 22),
                   rectangle(72, 20, 84, 32), circle(78, 41, 9));
}

// A 100 x 40 block whose top runs in ten tangent half circles of radius 5,
// bulging up and down in turn.
inline std::unique_ptr<vdContourGroup> tangentArcs()
{
    auto contour = std::make_unique<vdContour>(0, 0.001);
    contour->MoveTo2D({0, 0});
    contour->LineTo2D({100, 0});
    contour->LineTo2D({100, 40});
    for (int k = 0; k < 10; ++k)
        contour->ArcTo2D({100 - 10.0 * (k + 1), 40}, k % 2 == 0 ? 1.0 : -1.0);
    contour->LineTo2D({0, 0});
    return groupOf(named(std::move(contour)));
}

// Glyphs of the font laid from x, about 30 mm high, their curves as fine
// polylines (as a DXF of text brings them); these lines are the drawing.
inline void addText(vdContourGroup& group, const std::string& text, const char* font, double x, double y)
{
    for (char c : text) {
        auto glyph = glyph_outlines::glyphGroup(c, 0.015, 0.001, font);
        glyph->ConvertBeziersToLines(0.002, true);
        geBox2 box;
        glyph->ExtendBounds(box);
        glyph->Transform(geMatrix3::Translation({x, y}));
        x += box.maxX + 4.0;
        while (vdContour* contour = glyph->RemoveFirstContour()) {
            contour->SetGuid(GUID::create());
            group.AddContour(contour);
        }
    }
}

inline std::unique_ptr<vdContourGroup> text()
{
    auto group = std::make_unique<vdContourGroup>(true);
    addText(*group, "Ag", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 10, 10);
    addText(*group, "R&", "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", 10, 60);
    return group;
}

// A circle of radius 20 drawn twice: as two half arcs and as a polyline of
// 360 points on it (as an export gives both); the part is the circle.
inline std::unique_ptr<vdContourGroup> circleTwice()
{
    auto polyline = std::make_unique<vdContour>(0, 0.001);
    constexpr int kPoints = 360;
    polyline->MoveTo2D({70, 50});
    for (int k = 1; k <= kPoints; ++k) {
        const double angle = 2 * M_PI * k / kPoints;
        polyline->LineTo2D(k == kPoints ? gePoint2{70, 50} : gePoint2{50 + 20 * std::cos(angle), 50 + 20 * std::sin(angle)});
    }
    return groupOf(circle(50, 50, 20), named(std::move(polyline)));
}

inline std::unique_ptr<vdContourGroup> circleOnce()
{
    return groupOf(circle(50, 50, 20));
}

}  // namespace safety_drawings
