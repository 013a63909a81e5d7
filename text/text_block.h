#pragma once
// txtBlock: the text drawing object. It owns its text as lines of words of
// characters, each character with its own glyph outline, and lays every line
// along one base curve at a perpendicular offset. Characters keep no
// position: drawing, outlines, bounds and hit tests all walk the curve
// (ForEachGlyph). A block is built once from a text and a font, then laid
// out (FitIntoBox, PlaceAtHeight); Transform only accumulates a matrix.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cad/cad_object.h"
#include "core/contour_group_list.h"
#include "core/matrix3.h"
#include "text/arc_text.h"
#include "text/base_curve.h"
#include "text/text_constraints.h"
#include "text/text_line.h"

class kxCadObjectList;
class txtFont;

// Block justification: 0 left, 1 right, 2 centre; 3 and other values as 0.
enum txtJustification : int32_t {
    txtJustifyLeft = 0,
    txtJustifyRight = 1,
    txtJustifyCentre = 2,
};

// One glyph as the walk places it.
struct txtGlyphPlace {
    txtLine* line = nullptr;
    txtWord* word = nullptr;
    txtChar* character = nullptr;
    // The pen point on the curve (before the block matrix).
    gePoint2 point;
    // Outline coordinates to drawing coordinates, the block matrix included.
    geMatrix3 matrix;
};

class txtBlock : public kxCadObject {
    BRANTOL_DECLARE_PERSISTENT(txtBlock)

public:
    // For archives: empty, the placement reset.
    txtBlock();
    // Builds from UTF-8 text with the font: a straight base curve from the
    // start point 3000 units along the direction, then one line per line of
    // the text (CR LF, CR and LF each end one; a final break makes no empty
    // line; an empty text makes one empty line). Characters the font cannot
    // make, and those Windows-1252 cannot hold, are skipped. The block keeps
    // no reference to the font.
    txtBlock(std::string_view text, txtFont& font, double startX, double startY, const gePoint2& direction,
             bool vertical);
    // A block of its own for one line of the source (see SplitIntoLines).
    txtBlock(txtBlock& source, const txtLine& sourceLine);
    ~txtBlock() override;

    // Record version 4 after the drawing-object record: int32 version, the
    // lines, identifier, reserved, base curve, justification, rotateGlyphs,
    // hasTransform, both matrices, arc text, vertical (from 2),
    // firstLineFromSpacing (from 3), reserved2 (from 4). A later version
    // throws "txtLine::Serialize - wrong version".
    void Serialize(Archive& archive) override;

    // --- Building ---
    // An empty line made with the font: the first gets spacing 0 and needs
    // a base curve with a contour; later ones 1.5 x the font's height.
    txtLine* AddLine(txtFont& font);
    // Builds one line from codes[position...] (-1: a character the font
    // cannot be asked for). The position of the next line's text, or none
    // at the end of the text.
    std::optional<size_t> AddTextLine(const std::vector<int>& codes, size_t position, txtFont& font);

    // --- Lines ---
    int GetLineCount() const { return static_cast<int>(m_lines.size()); }
    int GetTextLineCount() const override { return GetLineCount(); }
    txtLine* GetLine(int index) const;
    const std::vector<std::unique_ptr<txtLine>>& GetLines() const { return m_lines; }
    // Perpendicular offset of the line from the base curve (positive: below
    // a rightward curve); 0 for a line not in the block.
    double GetLineOffset(const txtLine* line) const;

    // --- Placement ---
    txtBaseCurve* GetBaseCurve() const { return m_baseCurve.get(); }
    // Replaces the curve (owned from now on); ignored for null, the current
    // curve or one without a contour (then deleted). Recomputes the bounds.
    void SetBaseCurve(txtBaseCurve* curve);
    txtArcText* GetArcText() const { return m_arcText.get(); }
    // Takes the arc text (null removes it).
    void SetArcText(txtArcText* arcText);
    int32_t GetJustification() const { return m_justification; }
    void SetJustification(int32_t justification)
    {
        m_justification = justification;
        forgetPlaced();
    }
    bool GetRotateGlyphs() const { return m_rotateGlyphs != 0; }
    void SetRotateGlyphs(bool rotate)
    {
        m_rotateGlyphs = rotate ? 1 : 0;
        forgetPlaced();
    }
    bool IsVertical() const { return m_vertical; }
    bool GetFirstLineFromSpacing() const { return m_firstLineFromSpacing; }
    void SetFirstLineFromSpacing(bool on)
    {
        m_firstLineFromSpacing = on;
        forgetPlaced();
    }
    bool HasTransform() const { return m_hasTransform; }
    const geMatrix3& GetTransform() const { return m_transform; }
    const geMatrix3& GetInverseTransform() const { return m_inverseTransform; }
    // The transform when one is in force, else null.
    const geMatrix3* GetBlockMatrix() const { return m_hasTransform ? &m_transform : nullptr; }
    const GUID& GetIdentifier() const { return m_identifier; }
    int32_t GetReserved() const { return m_reserved; }
    int32_t GetReserved2() const { return m_reserved2; }

    // --- Layout (text_block_layout.cpp) ---
    // Scales and spaces the text to fill the box under the constraints;
    // false, with nothing changed, for a blank text or an empty or flat box.
    bool FitIntoBox(const geBox2& box, const txtConstraints& constraints);
    // Scales the first line to the height and puts the text at the anchor
    // with the justification; false, with nothing changed, for a blank text,
    // a height not above 0 or an unset anchor.
    bool PlaceAtHeight(double height, const gePoint2& anchor, int32_t justification);
    // Spacings of 1.5 x each line's height (or spread so the text fills the
    // height) and the curve's start moved to x = startX.
    void SetLineSpacing(double startX, bool fillHeight, double height);
    // A straight curve of the length from the current curve's first point
    // in its direction.
    void RebuildStraightCurve(double length);
    double HorizontalFitFactor(double width) const;
    double VerticalFitFactor(double height) const;
    double WordSpacingFactor(double width) const;
    double LetterSpacingFill(double width) const;

    // --- Geometry (text_block_geometry.cpp) ---
    // Walks every glyph of the line (or of every line) in text order with
    // the block matrix given (null: none); the visitor returns false to stop.
    // False when the visitor stopped the walk.
    using GlyphVisitor = std::function<bool(const txtGlyphPlace&)>;
    bool ForEachGlyph(const txtLine& line, const geMatrix3* blockMatrix, const GlyphVisitor& visit) const;
    bool ForEachGlyph(const geMatrix3* blockMatrix, const GlyphVisitor& visit) const;
    // One new owning group per visible character, in text order. False for
    // a failed copy (that group is dropped).
    bool AppendOutlines(vdContourGroupList& groups) const;

    // --- Splitting (text_block_split.cpp) ---
    // One single-line block per line with words (owning list, caller's);
    // null when there is none. Automatic-layout settings are rewritten for
    // each new block, and the keys this block lacked are added to it.
    kxCadObjectList* SplitIntoLines();

    // --- Drawing object ---
    void Transform(const geMatrix3& matrix) override;
    // Also forgets the glyphs placed for drawing: a line, word or character
    // changed in place (through GetLine) is drawn anew after OnChanged or
    // ComputeBounds, as its bounds are.
    void OnChanged() override;
    void DrawTransformed(kxCadView* view, const geMatrix3& matrix, int32_t colour) override;
    void Draw(kxCadView* view, const kxCadLayer* layer, const kxCadObject* parent) override;
    bool HitTest(kxHitTestRequest& request) override;
    bool InBox(const geBox2& box, bool crossing, kxCadView* view) override;
    bool AppendContours(vdContourGroup& group, double tolerance, bool* allCarryFlag32) override;
    void ComputeBounds() override;

private:
    // ForEachGlyph of a line, asking keep(character, pen point) first (when
    // given) and leaving out, without placing it, a glyph it refuses.
    // The walk itself takes any callable, so the block's own walks (bounds,
    // outlines) call theirs directly.
    using GlyphFilter = std::function<bool(const txtChar&, const gePoint2&)>;
    bool forEachGlyph(const txtLine& line, const geMatrix3* blockMatrix, const GlyphVisitor& visit,
                      const GlyphFilter* keep) const;
    template <class Visit, class Keep>
    bool walkGlyphs(const txtLine& line, const geMatrix3* blockMatrix, Visit& visit, const Keep* keep) const;
    template <class Visit>
    bool walkAllGlyphs(const geMatrix3* blockMatrix, Visit& visit) const;
    void resetPlacement();
    void appendLine(std::unique_ptr<txtLine> line);
    void drawGlyphs(kxCadView* view, const geMatrix3* blockMatrix, bool xorMode) const;
    geBox2 lineBounds(const txtLine& line) const;
    int lineInBox(const txtLine& line, const geBox2& box, bool crossing, double tolerance) const;
    void moveBaseCurve(const gePoint2& offset);
    // RebuildStraightCurve, then the bounds computed once.
    void rebuildStraightCurveAndBounds(double length);

    std::vector<std::unique_ptr<txtLine>> m_lines;
    GUID m_identifier;
    int32_t m_reserved = -1;
    std::unique_ptr<txtBaseCurve> m_baseCurve;
    bool m_hasTransform = false;
    geMatrix3 m_transform = geMatrix3::Identity();
    geMatrix3 m_inverseTransform = geMatrix3::Identity();
    int32_t m_justification = 0;
    int32_t m_rotateGlyphs = 1;
    std::unique_ptr<txtArcText> m_arcText;
    bool m_vertical = false;
    bool m_firstLineFromSpacing = false;
    int32_t m_reserved2 = 0;
    // Lent to the flattening of each glyph while drawing, so no glyph allocates.
    mutable std::vector<gePoint2> m_scratchPoints;

    // The glyphs as Draw last placed them, kept while only the view's
    // offset changes (a pan): the walk along the curve, each glyph's
    // matrix and its flattening's points in drawing coordinates are worked
    // out once per zoom. Each glyph's points are added when it is first
    // drawn, so a zoomed-in view keeps only the glyphs it shows.
    struct PlacedGlyph {
        const txtChar* character = nullptr;
        geMatrix3 matrix;
        gePoint2 pen;         // the pen point, the block matrix applied
        double radius = 0.0;  // the glyph lies within this of its pen point
        geBox2 box;           // its flattening's box, widened, placed; empty: none
        // Once kept: its points from pointsBegin in Placed::points, its
        // contours' ends (counted from pointsBegin) in Placed::ends.
        uint32_t pointsBegin = 0;
        uint32_t endsBegin = 0;
        uint32_t endsEnd = 0;
        bool kept = false;
    };
    struct Placed {
        bool valid = false;
        double tolerance = 0.0;
        bool hasMatrix = false;
        geMatrix3 blockMatrix;
        std::vector<PlacedGlyph> glyphs;
        std::vector<gePoint2> points;
        std::vector<uint32_t> ends;
    };
    void forgetPlaced() const
    {
        m_placed.valid = false;
        m_placed.glyphs.clear();
        m_placed.points.clear();
        m_placed.ends.clear();
    }
    // The glyphs placed for the tolerance and block matrix: the kept ones
    // when they were placed for the same, else walked again.
    Placed& placeForDrawing(double tolerance, const geMatrix3* blockMatrix) const;
    mutable Placed m_placed;
};
