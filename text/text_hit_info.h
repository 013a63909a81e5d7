#pragma once
// txtCursorHitInfo: what a hit on a text block found: besides the block, the
// hit point and its squared distance (drawing units), the line, word and
// character hit, the contour and span of the glyph's outline, the span
// parameter (0 or 1 for a node) and the glyph matrix from outline to drawing
// coordinates.

#include "cad/cursor_hit_info.h"
#include "core/contour.h"
#include "core/matrix3.h"

class txtChar;
class txtLine;
class txtWord;

class txtCursorHitInfo : public vCursorHitInfo {
public:
    txtCursorHitInfo() = default;

    txtChar* m_character = nullptr;
    txtWord* m_word = nullptr;
    txtLine* m_line = nullptr;
    vdContour* m_contour = nullptr;
    double m_parameter = 0.0;
    vdSpanPosition m_span;
    geMatrix3 m_glyphMatrix = geMatrix3::Identity();
};
