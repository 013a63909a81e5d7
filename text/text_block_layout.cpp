// The layout of a text block: fitting it into a box under constraints and
// placing it at a height. Both only scale characters, set line spacings and
// move or shorten the base curve; the characters' outlines scale in place.

#include <cmath>

#include "text/text_block.h"
#include "text/text_tolerances.h"

namespace {
constexpr double kLineSpacingFactor = 1.5;
// A placed text's curve reaches this far beyond the text's extent, so a
// right-justified or centred line has room to end or centre on it.
constexpr double kPlacedCurveFactor = 1.1;
// A fitted text's curve is this many times the available width.
constexpr double kFittedCurveFactor = 1.5;

// The line with the largest width above 0 (the first of equals), or null.
const txtLine* widestLine(const std::vector<std::unique_ptr<txtLine>>& lines)
{
    // Starting at 0 with a strict comparison means a line of zero width is never returned, so
    // callers may divide by the result's width once they have checked for null.
    const txtLine* widest = nullptr;
    double widestWidth = 0.0;
    for (const auto& line : lines) {
        const double width = line->GetWidth();
        if (width > widestWidth) {
            widest = line.get();
            widestWidth = width;
        }
    }
    return widest;
}

// An empty list counts as blank too.
bool allLinesBlank(const std::vector<std::unique_ptr<txtLine>>& lines)
{
    for (const auto& line : lines) {
        if (!line->IsBlank()) {
            return false;
        }
    }
    return true;
}
}  // namespace

// The widest line decides, so no other line passes the width after scaling: a widest line of 50 in
// a width of 200 gives 4. Without a positive width or a line to measure, the factor is a neutral
// 1.
double txtBlock::HorizontalFitFactor(double width) const
{
    const txtLine* widest = widestLine(m_lines);
    if (!(width > 0.0) || widest == nullptr) {
        return 1.0;
    }
    return width / widest->GetWidth();
}

double txtBlock::VerticalFitFactor(double height) const
{
    if (!(height > 0.0) || m_lines.empty()) {
        return 1.0;
    }
    const gePoint2 first = m_lines.front()->GetStartPoint();
    const gePoint2 last = m_lines.back()->GetStartPoint();
    double divisor = m_lines.front()->GetHeight();
    if (!first.IsUnset() && !last.IsUnset()) {
        divisor += std::fabs(first.y - last.y);
    }
    return divisor == 0.0 ? 1.0 : height / divisor;
}

// Only the spaces may grow, so the width of the other characters is taken off first. With a width
// of 100 and a line of 80 that holds 20 of spaces, 40 remains for the spaces and the factor is 2.
double txtBlock::WordSpacingFactor(double width) const
{
    const txtLine* widest = widestLine(m_lines);
    if (!(width > 0.0) || widest == nullptr) {
        return 1.0;
    }
    const double spaces = widest->GetSpaceWidth();
    if (!(spaces > 0.0)) {
        return 1.0;
    }
    const double room = width - (widest->GetWidth() - spaces);
    if (!(room > 0.0)) {
        return 1.0;
    }
    return room / spaces;
}

// The missing width is shared among the gaps between characters, one fewer than the characters: 11
// characters 80 wide in a width of 100 get 2 each. A single character has no gap and gets 0.
double txtBlock::LetterSpacingFill(double width) const
{
    const txtLine* widest = widestLine(m_lines);
    if (!(width > 0.0) || widest == nullptr) {
        return 0.0;
    }
    const int count = widest->GetCharCount();
    return count > 1 ? (width - widest->GetWidth()) / (count - 1) : 0.0;
}

void txtBlock::SetLineSpacing(double startX, bool fillHeight, double height)
{
    forgetPlaced();
    if (m_lines.empty()) {
        return;
    }
    double factor = 1.0;
    if (fillHeight && height > 0.0) {
        double heights = 0.0;
        double gaps = 0.0;
        for (size_t i = 0; i < m_lines.size(); ++i) {
            const double lineHeight = m_lines[i]->GetHeight();
            heights += lineHeight;
            if (i > 0) {
                gaps += kLineSpacingFactor * lineHeight - lineHeight;
            }
        }
        if (gaps > 0.0) {
            factor = (height - heights) / gaps;
        }
    }
    if (m_baseCurve && m_baseCurve->GetSegmentCount() > 0) {
        moveBaseCurve({startX - m_baseCurve->GetFirstPoint().x, 0.0});
    }
    // The first line sits at the top of the stack and has no gap above it, so its spacing is left
    // as it was.
    for (size_t i = 1; i < m_lines.size(); ++i) {
        const double lineHeight = m_lines[i]->GetHeight();
        m_lines[i]->SetSpacing(lineHeight + (kLineSpacingFactor * lineHeight - lineHeight) * factor);
    }
}

void txtBlock::RebuildStraightCurve(double length)
{
    if (!m_baseCurve || !(length > 0.0) || m_baseCurve->GetSegmentCount() == 0) {
        return;
    }
    const gePoint2 first = m_baseCurve->GetFirstPoint();
    const gePoint2 last = m_baseCurve->GetLastPoint();
    // Ends that coincide give no direction to lay a straight curve along, so the curve stays.
    if (first.IsWithin(last, txtSamePointDistance)) {
        return;
    }
    gePoint2 direction = last - first;
    direction.Normalise();
    SetBaseCurve(new txtBaseCurve(first, first + direction * length));
}

void txtBlock::rebuildStraightCurveAndBounds(double length)
{
    // A new curve computes the bounds as it comes in (SetBaseCurve); they
    // are only computed here when the old one stayed. A walk of every glyph
    // saved: placing a page walks its glyphs three times otherwise.
    const txtBaseCurve* before = m_baseCurve.get();
    // The replacement is allocated while the old curve is still held, so comparing the two
    // addresses reliably shows whether the curve was exchanged.
    RebuildStraightCurve(length);
    if (m_baseCurve.get() == before) {
        ComputeBounds();
    }
}

bool txtBlock::FitIntoBox(const geBox2& box, const txtConstraints& constraints)
{
    forgetPlaced();
    if (m_lines.empty() || allLinesBlank(m_lines) || box.IsEmpty() || !(box.Width() > 0.0) ||
        !(box.Height() > 0.0)) {
        return false;
    }
    m_justification = constraints.justification;
    const double left = constraints.LeftMargin(box);
    const double bottom = constraints.BottomMargin(box);
    const double availableWidth = box.Width() - left - constraints.RightMargin(box);
    const double availableHeight = box.Height() - constraints.TopMargin(box) - bottom;
    // Both factors are measured on the unscaled lines, so they must be taken before any line is
    // scaled.
    const double widthFactor = HorizontalFitFactor(availableWidth);
    const double heightFactor = VerticalFitFactor(availableHeight);

    double xScale = 1.0;
    double yScale = 1.0;
    bool spread = false;
    bool widenSpaces = false;
    bool letterSpacing = false;
    // The smaller factor is the tighter limit and fixes its own direction; the mode decides what
    // the other one does. With factors 2 for width and 3 for height, x scales by 2, while y scales
    // by 2 when proportions are kept and by 3 when stretched. An unknown mode leaves the other
    // direction at 1.
    if (widthFactor < heightFactor) {
        xScale = widthFactor;
        switch (constraints.verticalMode) {
        case txtVerticalKeepProportions:
            yScale = widthFactor;
            break;
        case txtVerticalSpreadLines:
            yScale = widthFactor;
            spread = true;
            break;
        case txtVerticalStretch:
            yScale = heightFactor;
            break;
        default:
            break;
        }
    } else {
        yScale = heightFactor;
        switch (constraints.horizontalMode) {
        case txtHorizontalKeepProportions:
            xScale = heightFactor;
            break;
        case txtHorizontalWidenSpaces:
            xScale = heightFactor;
            widenSpaces = true;
            break;
        case txtHorizontalLetterSpacing:
            xScale = heightFactor;
            letterSpacing = true;
            break;
        case txtHorizontalStretch:
            xScale = widthFactor;
            break;
        default:
            break;
        }
    }
    txtScaledOutlines outlines;
    for (const auto& line : m_lines) {
        line->Scale(xScale, yScale, xScale, xScale, 1.0, &outlines);
    }
    // Spacings are derived from line heights, so this has to follow the scaling.
    SetLineSpacing(box.minX + left, spread, availableHeight);
    if (widenSpaces) {
        // The factor is computed from the lines as already scaled and then applied to the spaces
        // alone.
        const double factor = WordSpacingFactor(availableWidth);
        txtScaledOutlines spaced;
        for (const auto& line : m_lines) {
            line->Scale(1.0, 1.0, 1.0, factor, 1.0, &spaced);
        }
    }
    if (letterSpacing) {
        const double spacing = LetterSpacingFill(availableWidth);
        for (const auto& line : m_lines) {
            line->AddLetterSpacing(spacing);
        }
    }
    ComputeBounds();
    const double middleY = m_bounds.IsEmpty() ? 0.0 : (m_bounds.minY + m_bounds.maxY) * 0.5;
    // The curve ends up 1.5 times the available width and starts at the left margin unless
    // shifted. For a width of 100, right justification starts it 50 earlier so it ends at the
    // right margin, and centring starts it 25 earlier so its middle falls at 50.
    double dx = 0.0;
    if (m_justification == txtJustifyRight) {
        dx = -0.5 * availableWidth;
    } else if (m_justification == txtJustifyCentre) {
        dx = -0.25 * availableWidth;
    }
    // Moving comes before rebuilding because the rebuilt curve keeps the first point set here.
    // Vertically, the middle of the text's bounds goes to the middle of the available height.
    moveBaseCurve({dx, box.minY + bottom + availableHeight * 0.5 - middleY});
    rebuildStraightCurveAndBounds(kFittedCurveFactor * availableWidth);
    return true;
}

bool txtBlock::PlaceAtHeight(double height, const gePoint2& anchor, int32_t justification)
{
    forgetPlaced();
    if (m_lines.empty() || allLinesBlank(m_lines) || !(height > 0.0) || anchor.IsUnset()) {
        return false;
    }
    const double firstHeight = m_lines.front()->GetHeight();
    if (!(firstHeight > 0.0)) {
        return false;
    }
    // Vertical text is placed as left-justified whatever the caller asks for.
    m_justification = m_vertical ? txtJustifyLeft : justification;
    // One factor, taken from the first line, scales every line, so lines of different heights keep
    // their proportions.
    const double factor = height / firstHeight;
    txtScaledOutlines outlines;
    for (const auto& line : m_lines) {
        line->Scale(factor, factor, factor, factor, 1.0, &outlines);
    }
    // Starting the curve at x = 0 lets the later move by dx + anchor.x put its first point exactly
    // there.
    SetLineSpacing(0.0, false, 0.0);
    ComputeBounds();
    const double extent = m_vertical ? m_bounds.Height() : m_bounds.Width();
    // For an extent of 100 the curve is 110 long: right justification starts it 110 before the
    // anchor so it ends there, and centring starts it 55 before.
    double dx = 0.0;
    if (m_justification == txtJustifyRight) {
        dx = -kPlacedCurveFactor * extent;
    } else if (m_justification == txtJustifyCentre) {
        dx = -0.5 * kPlacedCurveFactor * extent;
    }
    moveBaseCurve({dx + anchor.x, anchor.y});
    rebuildStraightCurveAndBounds(kPlacedCurveFactor * extent);
    return true;
}
