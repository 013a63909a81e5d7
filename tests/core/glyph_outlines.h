#pragma once
// Real glyph outlines as contours, read with FreeType from Debian's DejaVu
// fonts (fonts-dejavu-core). Quadratic segments become cubic Beziers; the
// outline is in font units scaled by the given factor, y up. TrueType fills
// by winding with outer contours clockwise, so the outlines arrive clockwise
// and their holes anticlockwise.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/contour.h"
#include "core/contour_group.h"

namespace glyph_outlines {

inline const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A new owning group with one closed contour per outline contour of the
// character; throws when the font or the glyph cannot be read.
inline std::unique_ptr<vdContourGroup> glyphGroup(char character, double scale = 0.05,
                                                  double tolerance = 0.01, const char* fontPath = kDejaVuSans)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        throw std::runtime_error("FreeType does not start");
    }
    struct LibraryGuard {
        FT_Library library;
        ~LibraryGuard() { FT_Done_FreeType(library); }
    } libraryGuard{library};
    FT_Face face = nullptr;
    if (FT_New_Face(library, fontPath, 0, &face) != 0) {
        throw std::runtime_error(std::string("cannot open ") + fontPath);
    }
    struct FaceGuard {
        FT_Face face;
        ~FaceGuard() { FT_Done_Face(face); }
    } faceGuard{face};
    const FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(static_cast<unsigned char>(character)));
    if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
        throw std::runtime_error(std::string("no outline for ") + character);
    }

    struct Builder {
        double scale;
        double tolerance;
        std::unique_ptr<vdContourGroup> group = std::make_unique<vdContourGroup>(true);
        std::unique_ptr<vdContour> contour{};
        gePoint2 current{};
        gePoint2 first{};

        gePoint2 at(const FT_Vector* v) const { return {v->x * scale, v->y * scale}; }
        void finish()
        {
            if (contour && !contour->IsEmpty()) {
                if (!current.IsWithin(first, 1e-12)) {
                    contour->LineTo2D(first);
                }
                group->AddContour(contour.release());
            }
            contour.reset();
        }
    } builder{scale, tolerance};

    FT_Outline_Funcs funcs{};
    funcs.move_to = [](const FT_Vector* to, void* user) {
        auto* b = static_cast<Builder*>(user);
        b->finish();
        b->contour = std::make_unique<vdContour>(-1, b->tolerance);
        b->current = b->first = b->at(to);
        return 0;
    };
    funcs.line_to = [](const FT_Vector* to, void* user) {
        auto* b = static_cast<Builder*>(user);
        const gePoint2 end = b->at(to);
        b->contour->AddLine2D(b->current, end);
        b->current = end;
        return 0;
    };
    funcs.conic_to = [](const FT_Vector* control, const FT_Vector* to, void* user) {
        auto* b = static_cast<Builder*>(user);
        const gePoint2 q = b->at(control);
        const gePoint2 end = b->at(to);
        const gePoint2 c1 = b->current + (q - b->current) * (2.0 / 3.0);
        const gePoint2 c2 = end + (q - end) * (2.0 / 3.0);
        b->contour->AddBezier2D(b->current, end, c1, c2);
        b->current = end;
        return 0;
    };
    funcs.cubic_to = [](const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user) {
        auto* b = static_cast<Builder*>(user);
        const gePoint2 end = b->at(to);
        b->contour->AddBezier2D(b->current, end, b->at(control1), b->at(control2));
        b->current = end;
        return 0;
    };
    if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &builder) != 0) {
        throw std::runtime_error("outline walk failed");
    }
    builder.finish();
    return std::move(builder.group);
}

}  // namespace glyph_outlines
