// The placement walk of a text block and the drawing-object operations built
// on it: drawing, outlines, bounds, transform, hit and box tests. Every call
// walks the base curve again, except drawing at the zoom it last drew at (a
// pan); the characters keep their glyphs' flattenings.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "cad/cad_view.h"
#include "cad/cursor_hit_info.h"
#include "core/span.h"
#include "text/text_block.h"
#include "text/text_hit_info.h"
#include "text/text_tolerances.h"

namespace {
constexpr double kRadiansToDegrees = 57.29577951308232;
// A unit diagonal: its image under a matrix's linear part measures how much
// the matrix scales lengths.
const gePoint2 kUnitDiagonal{0.7071067811865476, 0.7071067811865476};
// The node distance when nodes are not asked for: never a hit.
constexpr double kNoNodeDistance = 9e99;

// How much the matrix's linear part stretches a length (1 for none).
double linearScale(const geMatrix3* matrix)
{
    if (matrix == nullptr) {
        return 1.0;
    }
    return (*matrix * kUnitDiagonal - *matrix * gePoint2{0.0, 0.0}).Length();
}

gePoint2 flat(const gePoint3& point) { return {point.x, point.y}; }

// geBox2::Extend's steps, inline: the bounds of a block extend a box twice
// for every glyph, and through the call the walk kept its state in memory.
void extendBox(geBox2& box, double x, double y)
{
    if (box.IsEmpty()) {
        box.minX = box.maxX = x;
        box.minY = box.maxY = y;
        return;
    }
    if (x < box.minX) {
        box.minX = x;
    }
    if (x > box.maxX) {
        box.maxX = x;
    }
    if (y < box.minY) {
        box.minY = y;
    }
    if (y > box.maxY) {
        box.maxY = y;
    }
}

bool sameBits(const gePoint2& a, const gePoint2& b)
{
    return std::bit_cast<uint64_t>(a.x) == std::bit_cast<uint64_t>(b.x) &&
           std::bit_cast<uint64_t>(a.y) == std::bit_cast<uint64_t>(b.y);
}

// The start kind and shift of a line's walk for the justification.
void justifiedStart(int32_t justification, double width, int& kind, double& shift)
{
    switch (justification) {
    case txtJustifyRight:
        kind = txtCurveStartEnd;
        shift = -width;
        break;
    case txtJustifyCentre:
        kind = txtCurveStartMiddle;
        shift = -width / 2.0;
        break;
    default:
        kind = txtCurveStartBegin;
        shift = 0.0;
        break;
    }
}

// Translation(point) x turn, the same bits as geMatrix3's product: its term
// a[i][0] x b[0][j] + a[i][1] x b[1][j] + a[i][2] x b[2][j], with the
// translation's ones and zeros, leaves only point.x x b[2][j] (row 0) and
// point.y x b[2][j] (row 1) to each glyph; the rest, summed in the same
// order, is worked out once per turn.
class TranslatedTurn {
public:
    explicit TranslatedTurn(const geMatrix3& turn)
    {
        for (int j = 0; j < 3; ++j) {
            const double zero0 = 0.0 * turn[0][j];
            const double zero1 = 0.0 * turn[1][j];
            m_sums[0][j] = turn[0][j] + zero1;
            m_sums[1][j] = zero0 + turn[1][j];
            m_sums[2][j] = zero0 + zero1 + turn[2][j];
            m_last[j] = turn[2][j];
        }
    }
    // Written in place, element by element: a whole matrix copied after its
    // elements were stored one by one waits for the stores.
    void At(const gePoint2& point, geMatrix3& product) const
    {
        for (int j = 0; j < 3; ++j) {
            product[0][j] = m_sums[0][j] + point.x * m_last[j];
            product[1][j] = m_sums[1][j] + point.y * m_last[j];
            product[2][j] = m_sums[2][j];
        }
    }

private:
    double m_sums[3][3];
    double m_last[3];
};
}  // namespace

template <class Visit, class Keep>
bool txtBlock::walkGlyphs(const txtLine& line, const geMatrix3* blockMatrix, Visit& visit, const Keep* keep) const
{
    if (!m_baseCurve || m_baseCurve->GetSegmentCount() == 0) {
        return true;
    }
    int kind = txtCurveStartBegin;
    double shift = 0.0;
    // Only a right or centred line needs its width.
    const bool justified = m_justification == txtJustifyRight || m_justification == txtJustifyCentre;
    justifiedStart(m_justification, justified ? line.GetWidth() : 0.0, kind, shift);
    txtCurvePosition position(m_baseCurve.get(), -GetLineOffset(&line), kind);
    if (shift != 0.0) {
        position.SetStart(shift, kind);
    }
    bool first = true;
    bool haveTurn = false;
    gePoint2 turnNormal;
    TranslatedTurn turn(geMatrix3::Identity());
    geMatrix3 placed;  // the glyph's own matrix, when a block matrix follows
    txtGlyphPlace place;
    place.line = const_cast<txtLine*>(&line);
    const auto& words = line.GetWords();
    for (size_t w = 0; w < words.size(); ++w) {
        txtWord* word = words[w].get();
        place.word = word;
        // Copying a page's outlines pushes the words and characters out of
        // the cache: the next word and the next character are fetched while
        // this one's glyph is placed.
        if (w + 1 < words.size()) {
            __builtin_prefetch(words[w + 1].get());
        }
        const auto& chars = word->GetChars();
        for (size_t c = 0; c < chars.size(); ++c) {
            txtChar* character = chars[c].get();
            if (c + 1 < chars.size()) {
                __builtin_prefetch(chars[c + 1].get());
            } else if (w + 1 < words.size() && !words[w + 1]->GetChars().empty()) {
                __builtin_prefetch(words[w + 1]->GetChars().front().get());
            }
            position.Move(first ? character->GetInkWidth() / 2.0 : character->GetCentreOffset(), true);
            first = false;
            place.character = character;
            place.point = position.Point();
            if (keep != nullptr && !(*keep)(*character, place.point)) {
                position.Move(character->GetStep() - character->GetCentreOffset(), true);
                continue;
            }
            geMatrix3& glyph = blockMatrix != nullptr ? placed : place.matrix;
            if (m_rotateGlyphs != 0) {
                // Along a straight stretch of the curve every glyph turns alike:
                // the turn is worked out again only when the normal changes.
                const gePoint2 normal = position.Normal();
                if (!haveTurn || !sameBits(normal, turnNormal)) {
                    const double angle = std::atan2(-normal.x, normal.y) * kRadiansToDegrees;
                    turn = TranslatedTurn(geMatrix3::Rotation({0.0, 0.0}, angle));
                    turnNormal = normal;
                    haveTurn = true;
                }
                turn.At(place.point, glyph);
            } else {
                glyph = geMatrix3::Translation(place.point);
            }
            if (blockMatrix != nullptr) {
                place.matrix = *blockMatrix * glyph;
            }
            if (!visit(place)) {
                return false;
            }
            position.Move(character->GetStep() - character->GetCentreOffset(), true);
        }
    }
    return true;
}

template <class Visit>
bool txtBlock::walkAllGlyphs(const geMatrix3* blockMatrix, Visit& visit) const
{
    const GlyphFilter* const keepAll = nullptr;
    for (const auto& line : m_lines) {
        if (!walkGlyphs(*line, blockMatrix, visit, keepAll)) {
            return false;
        }
    }
    return true;
}

bool txtBlock::ForEachGlyph(const txtLine& line, const geMatrix3* blockMatrix, const GlyphVisitor& visit) const
{
    const GlyphFilter* const keepAll = nullptr;
    return walkGlyphs(line, blockMatrix, visit, keepAll);
}

bool txtBlock::forEachGlyph(const txtLine& line, const geMatrix3* blockMatrix, const GlyphVisitor& visit,
                            const GlyphFilter* keep) const
{
    return walkGlyphs(line, blockMatrix, visit, keep);
}

bool txtBlock::ForEachGlyph(const geMatrix3* blockMatrix, const GlyphVisitor& visit) const
{
    return walkAllGlyphs(blockMatrix, visit);
}

// --- Drawing ---------------------------------------------------------------

namespace {
// Rounding room of a glyph's reach round its pen point (relative, and in
// drawing units).
constexpr double kGlyphReachSlack = 1e-9;
}  // namespace

namespace {
// Most points the glyphs placed for drawing keep (16 bytes each): a view
// zoomed far in over a large text places the rest again on every paint
// rather than hold them all.
constexpr size_t kMaxPlacedPoints = size_t(1) << 22;

// How far a glyph of the box reaches from its pen point, whichever way it
// turns, under a block matrix that stretches lengths at most by stretch.
double glyphReach(const geBox2& own, double stretch)
{
    // The farthest corner by its square, one root taken: the slack covers
    // the root's rounding.
    const auto square = [](double x, double y) { return x * x + y * y; };
    const double reachSquared = std::max({square(own.minX, own.minY), square(own.maxX, own.minY),
                                          square(own.maxX, own.maxY), square(own.minX, own.maxY)});
    return std::sqrt(reachSquared) * stretch * (1.0 + kGlyphReachSlack) + kGlyphReachSlack;
}

// The glyph's box (its bounds' flattening widened by twice its tolerance:
// every drawn point lies on the curve, within the tolerance of that
// flattening's chords) placed by the matrix; empty for a glyph without one.
geBox2 placedGlyphBox(const txtChar& character, const geMatrix3& matrix)
{
    geBox2 own = character.FlatOutlineBounds(txtBoundsFlattenTolerance);
    if (own.IsEmpty()) {
        return own;
    }
    own.Inflate(2.0 * txtBoundsFlattenTolerance);
    geBox2 placed;
    for (const gePoint2& corner : {gePoint2{own.minX, own.minY}, gePoint2{own.maxX, own.minY},
                                   gePoint2{own.maxX, own.maxY}, gePoint2{own.minX, own.maxY}}) {
        placed.Extend(matrix * corner);
    }
    return placed;
}

bool outsideBox(const geBox2& placed, const geBox2& paintBox)
{
    return placed.maxX < paintBox.minX || placed.minX > paintBox.maxX || placed.maxY < paintBox.minY ||
           placed.minY > paintBox.maxY;
}

// The matrix product of geMatrix3 written out, term for term in its order
// (so rounding alike), where the loop can keep it in registers.
void placePoints(const geMatrix3& m, const gePoint2* from, size_t count, gePoint2* to)
{
    const double xx = m[0].x, xy = m[0].y, xz = m[0].z;
    const double yx = m[1].x, yy = m[1].y, yz = m[1].z;
    for (size_t i = 0; i < count; ++i) {
        const gePoint2& p = from[i];
        to[i] = {xx * p.x + xy * p.y + xz, yx * p.x + yy * p.y + yz};
    }
}

bool sameMatrix(const geMatrix3& a, const geMatrix3& b)
{
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            if (std::bit_cast<uint64_t>(a[i][j]) != std::bit_cast<uint64_t>(b[i][j])) {
                return false;
            }
        }
    }
    return true;
}

// The largest stretch of a block matrix's linear part, bounded by the root
// of that part's squares (1 for none).
double matrixStretch(const geMatrix3* blockMatrix)
{
    if (blockMatrix == nullptr) {
        return 1.0;
    }
    const geMatrix3& m = *blockMatrix;
    return std::sqrt(m[0].x * m[0].x + m[0].y * m[0].y + m[1].x * m[1].x + m[1].y * m[1].y);
}
}  // namespace

txtBlock::Placed& txtBlock::placeForDrawing(double tolerance, const geMatrix3* blockMatrix) const
{
    Placed& placed = m_placed;
    if (placed.valid && std::bit_cast<uint64_t>(placed.tolerance) == std::bit_cast<uint64_t>(tolerance) &&
        placed.hasMatrix == (blockMatrix != nullptr) &&
        (blockMatrix == nullptr || sameMatrix(placed.blockMatrix, *blockMatrix))) {
        return placed;
    }
    forgetPlaced();
    placed.tolerance = tolerance;
    placed.hasMatrix = blockMatrix != nullptr;
    placed.blockMatrix = blockMatrix != nullptr ? *blockMatrix : geMatrix3::Identity();
    const double stretch = matrixStretch(blockMatrix);
    const auto record = [&](const txtGlyphPlace& place) {
        PlacedGlyph glyph;
        glyph.character = place.character;
        glyph.matrix = place.matrix;
        glyph.pen = blockMatrix != nullptr ? *blockMatrix * place.point : place.point;
        geBox2 own = place.character->FlatOutlineBounds(txtBoundsFlattenTolerance);
        if (!own.IsEmpty()) {
            own.Inflate(2.0 * txtBoundsFlattenTolerance);
            glyph.radius = glyphReach(own, stretch);
            glyph.box = placedGlyphBox(*place.character, place.matrix);
        }
        placed.glyphs.push_back(glyph);
        return true;
    };
    walkAllGlyphs(blockMatrix, record);
    placed.valid = true;
    return placed;
}

void txtBlock::drawGlyphs(kxCadView* view, const geMatrix3* blockMatrix, bool xorMode) const
{
    // The tolerance follows the matrix's scale only, not where it moves the
    // text: a moved text flattens as finely as one that stayed.
    double tolerance = kxCadView::kPickPixels / view->GetScale() / txtPickToleranceDivisor;
    if (blockMatrix != nullptr) {
        const double scale = linearScale(blockMatrix);
        if (scale > 0.0) {
            tolerance /= scale;
        }
    }
    // A glyph wholly outside what the view paints (a strip uncovered by a
    // pan) is left out: its placed box (placedGlyphBox).
    const geBox2 paintBox = view->GetPaintBox();
    // A glyph lies within its box's farthest corner of its pen point,
    // whichever way it turns: a glyph whose circle of that radius misses the
    // box is left out before it is placed (and turned). A block matrix moves
    // the circle with the pen point and stretches it at most by its linear
    // part's largest stretch.
    const double stretch = matrixStretch(blockMatrix);
    const bool byCircle = !paintBox.IsEmpty() && std::isfinite(stretch);
    // The block's own drawing keeps its placed glyphs for the next paint at
    // this zoom; a drag's outline, drawn through a matrix of its own, places
    // them every time.
    if (!xorMode && blockMatrix == GetBlockMatrix()) {
        Placed& placed = placeForDrawing(tolerance, blockMatrix);
        for (PlacedGlyph& glyph : placed.glyphs) {
            // Its circle wholly inside the box: its placed box need not be
            // tested.
            bool inside = false;
            if (byCircle && !glyph.box.IsEmpty()) {
                const gePoint2& pen = glyph.pen;
                const double radius = glyph.radius;
                if (!(pen.x + radius >= paintBox.minX && pen.x - radius <= paintBox.maxX &&
                      pen.y + radius >= paintBox.minY && pen.y - radius <= paintBox.maxY)) {
                    continue;
                }
                inside = pen.x - radius >= paintBox.minX && pen.x + radius <= paintBox.maxX &&
                         pen.y - radius >= paintBox.minY && pen.y + radius <= paintBox.maxY;
            }
            if (!paintBox.IsEmpty() && !inside && !glyph.box.IsEmpty() && outsideBox(glyph.box, paintBox)) {
                continue;
            }
            if (!glyph.kept) {
                // The glyph's flattening is kept by the character: placed
                // here once for this zoom.
                const txtChar::DrawnOutline& drawn = glyph.character->FlatOutlineForDrawing(tolerance);
                if (placed.points.size() + drawn.points.size() > kMaxPlacedPoints) {
                    size_t begin = 0;
                    for (const size_t end : drawn.ends) {
                        m_scratchPoints.resize(end - begin);
                        placePoints(glyph.matrix, drawn.points.data() + begin, end - begin, m_scratchPoints.data());
                        begin = end;
                        view->DrawPolyline(m_scratchPoints, xorMode);
                    }
                    continue;
                }
                glyph.pointsBegin = static_cast<uint32_t>(placed.points.size());
                glyph.endsBegin = static_cast<uint32_t>(placed.ends.size());
                placed.points.resize(placed.points.size() + drawn.points.size());
                placePoints(glyph.matrix, drawn.points.data(), drawn.points.size(),
                            placed.points.data() + glyph.pointsBegin);
                for (const size_t end : drawn.ends) {
                    placed.ends.push_back(static_cast<uint32_t>(end));
                }
                glyph.endsEnd = static_cast<uint32_t>(placed.ends.size());
                glyph.kept = true;
            }
            const gePoint2* points = placed.points.data() + glyph.pointsBegin;
            uint32_t begin = 0;
            for (uint32_t e = glyph.endsBegin; e < glyph.endsEnd; ++e) {
                const uint32_t end = placed.ends[e];
                view->DrawPolylinePoints(points + begin, end - begin, xorMode);
                begin = end;
            }
        }
        return;
    }
    // Set by the filter for the glyph it last kept: its circle lies wholly
    // inside the box, so its placed box need not be tested.
    bool glyphInside = false;
    const GlyphFilter nearPaintBox = [&](const txtChar& character, const gePoint2& penPoint) {
        glyphInside = false;
        const gePoint2 pen = blockMatrix != nullptr ? *blockMatrix * penPoint : penPoint;
        geBox2 own = character.FlatOutlineBounds(txtBoundsFlattenTolerance);
        if (own.IsEmpty()) {
            return true;
        }
        own.Inflate(2.0 * txtBoundsFlattenTolerance);
        const double radius = glyphReach(own, stretch);
        glyphInside = pen.x - radius >= paintBox.minX && pen.x + radius <= paintBox.maxX &&
                      pen.y - radius >= paintBox.minY && pen.y + radius <= paintBox.maxY;
        return pen.x + radius >= paintBox.minX && pen.x - radius <= paintBox.maxX && pen.y + radius >= paintBox.minY &&
               pen.y - radius <= paintBox.maxY;
    };
    const GlyphFilter* keep = byCircle ? &nearPaintBox : nullptr;
    const GlyphVisitor draw = [&](const txtGlyphPlace& place) {
        if (!paintBox.IsEmpty() && !glyphInside) {
            const geBox2 placedBox = placedGlyphBox(*place.character, place.matrix);
            if (!placedBox.IsEmpty() && outsideBox(placedBox, paintBox)) {
                return true;
            }
        }
        const txtChar::DrawnOutline& drawn = place.character->FlatOutlineForDrawing(tolerance);
        size_t begin = 0;
        for (const size_t end : drawn.ends) {
            m_scratchPoints.resize(end - begin);
            placePoints(place.matrix, drawn.points.data() + begin, end - begin, m_scratchPoints.data());
            begin = end;
            view->DrawPolyline(m_scratchPoints, xorMode);
        }
        return true;
    };
    for (const auto& line : m_lines) {
        forEachGlyph(*line, blockMatrix, draw, keep);
    }
}

void txtBlock::Draw(kxCadView* view, const kxCadLayer* layer, const kxCadObject* parent)
{
    if (view == nullptr) {
        return;
    }
    if (parent == nullptr) {
        SelectDrawPen(view, layer);
        view->SetPen(view->GetPenColour(), false);
    }
    drawGlyphs(view, GetBlockMatrix(), false);
}

void txtBlock::DrawTransformed(kxCadView* view, const geMatrix3& matrix, int32_t colour)
{
    if (view == nullptr) {
        return;
    }
    view->SetPen(colour, false);
    const geMatrix3 blockMatrix = m_hasTransform ? matrix * m_transform : matrix;
    drawGlyphs(view, &blockMatrix, true);
}

// --- Outlines --------------------------------------------------------------

bool txtBlock::AppendContours(vdContourGroup& group, double /*tolerance*/, bool* allCarryFlag32)
{
    // A page of glyphs holds a few spans a contour: their blocks are taken
    // in runs over the whole page, not a new run for every contour. Nothing
    // else takes span blocks on the way (the walk, the contours' own blocks
    // and the group's list nodes are other sizes).
    vdSpanCopyBlocks blocks;
    auto copyGlyph = [&](const txtGlyphPlace& place) {
        for (vdContour* contour : place.character->GetOutline()->GetContours()) {
            vdContour* copy = contour->CloneTransformed(place.matrix, blocks);
            if (copy == nullptr) {
                return false;
            }
            group.AddContour(copy);
        }
        return true;
    };
    const bool complete = walkAllGlyphs(GetBlockMatrix(), copyGlyph);
    if (!complete) {
        return false;
    }
    if (allCarryFlag32 != nullptr && !GetFlag32()) {
        *allCarryFlag32 = false;
    }
    return true;
}

bool txtBlock::AppendOutlines(vdContourGroupList& groups) const
{
    auto copyGlyph = [&](const txtGlyphPlace& place) {
        auto glyph = std::make_unique<vdContourGroup>(true);
        for (vdContour* contour : place.character->GetOutline()->GetContours()) {
            vdContour* copy = contour->CloneTransformed(place.matrix);
            if (copy == nullptr) {
                return false;
            }
            glyph->AddContour(copy);
        }
        if (!glyph->IsEmpty()) {
            groups.AddGroup(glyph.release());
        }
        return true;
    };
    return walkAllGlyphs(GetBlockMatrix(), copyGlyph);
}

// --- Bounds and transform --------------------------------------------------

geBox2 txtBlock::lineBounds(const txtLine& line) const
{
    geBox2 box;
    const geMatrix3* blockMatrix = GetBlockMatrix();
    if (line.GetWords().empty()) {
        if (!m_baseCurve || m_baseCurve->GetSegmentCount() == 0) {
            return box;
        }
        int kind = txtCurveStartBegin;
        double shift = 0.0;
        justifiedStart(m_justification, 0.0, kind, shift);
        txtCurvePosition position(m_baseCurve.get(), -GetLineOffset(&line), kind);
        const gePoint2 foot = position.Point();
        const gePoint2 head = foot + position.Normal() * line.GetHeight();
        box.Extend(blockMatrix != nullptr ? *blockMatrix * foot : foot);
        box.Extend(blockMatrix != nullptr ? *blockMatrix * head : head);
        return box;
    }
    auto extendByGlyph = [&](const txtGlyphPlace& place) {
        const geMatrix3& matrix = place.matrix;
        const double dx = matrix[0].z;
        const double dy = matrix[1].z;
        // A glyph only moved (the common straight, untransformed text): each
        // point becomes exactly x + dx, y + dy when neither is 0, and rounding
        // keeps the order, so the placed box is the moved box, bit for bit.
        if (matrix[0].x == 1.0 && matrix[0].y == 0.0 && matrix[1].x == 0.0 && matrix[1].y == 1.0 && dx != 0.0 &&
            dy != 0.0) {
            const geBox2& own = place.character->FlatOutlineBounds(txtBoundsFlattenTolerance);
            if (!own.IsEmpty()) {
                extendBox(box, own.minX + dx, own.minY + dy);
                extendBox(box, own.maxX + dx, own.maxY + dy);
            }
            return true;
        }
        for (const gePoint2& point : place.character->FlatOutline(txtBoundsFlattenTolerance)) {
            box.Extend(matrix * point);
        }
        return true;
    };
    const GlyphFilter* const keepAll = nullptr;
    walkGlyphs(line, blockMatrix, extendByGlyph, keepAll);
    return box;
}

void txtBlock::ComputeBounds()
{
    forgetPlaced();
    m_bounds.Reset();
    for (const auto& line : m_lines) {
        m_bounds.Extend(lineBounds(*line));
    }
    if (IsSelected() && m_arcText) {
        m_bounds.Extend(m_arcText->HandleBounds());
    }
}

void txtBlock::OnChanged()
{
    forgetPlaced();
    kxCadObject::OnChanged();
}

void txtBlock::Transform(const geMatrix3& matrix)
{
    const geMatrix3 combined = matrix * m_transform;
    // A transform that squashes the text flat has no inverse: the block is
    // left as it was, as every singular transform leaves the drawing.
    if (std::fabs(combined.Determinant2x2()) < txtSingularDeterminant || !combined.IsInvertible()) {
        return;
    }
    std::optional<geMatrix3> inverse = combined.Inverse();
    if (!inverse) {
        return;
    }
    m_hasTransform = true;
    m_transform = combined;
    m_inverseTransform = *inverse;
    IncrementChangeCount();
    OnChanged();
}

// --- Hit and box tests -----------------------------------------------------

bool txtBlock::HitTest(kxHitTestRequest& request)
{
    if (request.m_view == nullptr) {
        return false;
    }
    const double tolerance = request.m_tolerance;
    const bool nodes = (request.m_mode & kxHitNodes) != 0;
    const bool spans = (request.m_mode & kxHitSpans) != 0;
    std::unique_ptr<txtCursorHitInfo> hit;
    ForEachGlyph(GetBlockMatrix(), [&](const txtGlyphPlace& place) {
        const geMatrix3& glyph = place.matrix;
        if (std::fabs(glyph.Determinant2x2()) < txtSingularDeterminant || !glyph.IsInvertible()) {
            return true;
        }
        const geMatrix3 inverse = *glyph.Inverse();
        const gePoint2 cursor = inverse * request.m_point;
        // Drawing units to outline units: how much the inverse stretches a
        // unit length (a block scaled up by 3 gets a third of the tolerance
        // in outline units, so the tolerance holds in drawing units).
        const double toOutline = linearScale(&inverse);
        const double limit = tolerance * toOutline;
        const double limitSquared = limit * limit;
        for (vdContour* contour : place.character->GetOutline()->GetContours()) {
            vdSpanPosition position = contour->GetHeadPosition();
            while (position) {
                const vdSpanPosition spanPosition = position;
                vdSpan* span = contour->GetNextSpan(position);
                int kind = vHitNothing;
                gePoint2 found;
                double parameter = 0.0;
                double nodeDistance = kNoNodeDistance;
                if (nodes) {
                    const double toStart = (flat(span->start) - cursor).LengthSquared();
                    const double toEnd = (flat(span->end) - cursor).LengthSquared();
                    if (toStart < toEnd) {
                        nodeDistance = toStart;
                        found = flat(span->start);
                        parameter = 0.0;
                    } else {
                        nodeDistance = toEnd;
                        found = flat(span->end);
                        parameter = 1.0;
                    }
                    if (nodeDistance < limitSquared) {
                        kind = vHitNode;
                    }
                }
                if (kind == vHitNothing && spans) {
                    double t = 0.0;
                    gePoint2 nearest;
                    const double distance = span->GetDistance(cursor, &t, &nearest, tolerance / 10.0 * toOutline);
                    if (distance < limitSquared) {
                        kind = vHitSpan;
                        found = nearest;
                        parameter = t;
                    }
                }
                if (kind != vHitNothing) {
                    hit = std::make_unique<txtCursorHitInfo>();
                    hit->m_kind = kind;
                    hit->m_point = glyph * found;
                    hit->m_distanceSquared = (hit->m_point - request.m_point).LengthSquared();
                    hit->m_character = place.character;
                    hit->m_word = place.word;
                    hit->m_line = place.line;
                    hit->m_object = this;
                    hit->m_contour = contour;
                    hit->m_span = spanPosition;
                    hit->m_parameter = parameter;
                    hit->m_glyphMatrix = glyph;
                    return false;
                }
            }
        }
        return true;
    });
    if (!hit) {
        return false;
    }
    request.m_result = std::move(hit);
    return true;
}

// 1: the line is in; 0: it is out; -1: it has no words.
int txtBlock::lineInBox(const txtLine& line, const geBox2& box, bool crossing, double tolerance) const
{
    if (line.GetWords().empty()) {
        return -1;
    }
    const geMatrix3* blockMatrix = GetBlockMatrix();
    bool anyIn = false;
    bool anyOut = false;
    std::vector<gePoint2>& points = m_scratchPoints;
    ForEachGlyph(line, blockMatrix, [&](const txtGlyphPlace& place) {
        const vdContourGroup* outline = place.character->GetOutline();
        bool characterIn = false;
        bool characterOut = false;
        if (outline->IsEmpty()) {
            const gePoint2 pen = blockMatrix != nullptr ? *blockMatrix * place.point : place.point;
            (box.Contains(pen, 0.0) ? characterIn : characterOut) = true;
        } else {
            for (vdContour* contour : outline->GetContours()) {
                points.clear();
                contour->Flatten(points, tolerance);
                for (const gePoint2& point : points) {
                    if (box.Contains(place.matrix * point, 0.0)) {
                        characterIn = true;
                        if (crossing) {
                            break;
                        }
                    } else if (!crossing) {
                        characterOut = true;
                        break;
                    }
                }
                if ((crossing && characterIn) || (!crossing && characterOut)) {
                    break;
                }
            }
        }
        // A window needs every character in; a crossing box needs one.
        if (crossing && characterIn) {
            anyIn = true;
            return false;
        }
        if (!crossing && (characterOut || !characterIn)) {
            anyOut = true;
            return false;
        }
        anyIn = anyIn || characterIn;
        return true;
    });
    if (crossing) {
        return anyIn ? 1 : 0;
    }
    return (!anyOut && anyIn) ? 1 : 0;
}

bool txtBlock::InBox(const geBox2& box, bool crossing, kxCadView* view)
{
    // Without a view the glyphs are flattened as finely as for the bounds.
    const double tolerance = view != nullptr
                                 ? kxCadView::kPickPixels / view->GetScale() / txtPickToleranceDivisor
                                 : txtBoundsFlattenTolerance;
    int inCount = 0;
    for (const auto& line : m_lines) {
        const int state = lineInBox(*line, box, crossing, tolerance);
        if (state == 1) {
            if (crossing) {
                return true;
            }
            ++inCount;
        } else if (state == 0 && !crossing) {
            return false;
        }
    }
    return inCount > 0;
}
