/*
 * Shows a guide line following the mouse and puts the resulting guide in the document when the
 * drag ends. A drag opens with BeginNew or BeginMove, goes through any number of Move calls and
 * closes with End or Cancel. The line is erased by drawing it a second time in XOR mode at the
 * same place, so m_currentPoint may change only between an erasing and a drawing call. A moved
 * guide leaves the document at the start, and End adds a new one that takes over its id.
 */
#include "cad/guide_drag.h"

#include <cstdlib>
#include <string>

#include "cad/drawing_document.h"
#include "cad/guide_line.h"
#include "cad/view.h"
#include "cad/view_seams.h"
#include "core/number_text.h"

namespace {

// The step hint of guide rounding: three pixels in world units.
constexpr double kStepHintPixels = 3.0;
// The label's offset from the cursor, and its further offset away from the line.
constexpr int kLabelOffset = 7;
constexpr int kLabelAway = 5;

}  // namespace

void kxGuideDragFeedback::BeginNew(kxCadImageView* view, const gePoint2& world, const QPoint& pixel, bool vertical)
{
    m_startPoint = world;
    m_currentPoint = world;
    m_angle = vertical ? 90.0 : 0.0;
    m_kind = vertical ? kxGuideVertical : kxGuideHorizontal;
    m_startPixel = pixel;
    // A new guide has no source: it must not take the identity of a guide
    // moved earlier, which may still be in the design.
    m_sourceId = GUID();
    // Must be set before the drawing below, as DrawLine does nothing outside a drag.
    m_dragging = true;
    m_copying = false;
    m_lineShown = true;
    if (view == nullptr) {
        return;
    }
    if (kxDrawingDocument* document = view->GetDocument();
        document != nullptr && document->GetGuideManager() != nullptr && !document->AreGuidesVisible()) {
        // Hidden guides are switched on first, so that the guide being made will not vanish when
        // it is dropped.
        document->SetGuidesVisible(true, view);
    }
    m_xor = false;
    DrawLine(view);
    m_xor = true;
    DrawLine(view);
}

void kxGuideDragFeedback::BeginMove(kxCadImageView* view, kxGuideLine* guide, const QPoint& pixel)
{
    if (guide == nullptr) {
        return;
    }
    // Everything needed later is copied from the guide now, because a plain move deletes it from
    // the document below.
    m_startPoint = guide->GetPoint();
    m_currentPoint = m_startPoint;
    m_angle = guide->GetAngle();
    m_kind = guide->GetKind();
    m_sourceId = guide->GetId();
    m_startPixel = pixel;
    m_dragging = true;
    // Control at the start makes this a copy for the whole drag: the source guide stays in the
    // document and no line is drawn until the first Move.
    m_copying = kxIsControlDown();
    if (m_copying || view == nullptr) {
        return;
    }
    if (kxDrawingDocument* document = view->GetDocument()) {
        document->DeleteGuideLine(view, guide, false);
    }
    m_xor = false;
    DrawLine(view);
    m_xor = true;
    DrawLine(view);
}

int kxGuideDragFeedback::Move(kxCadImageView* view, const gePoint2& world, const QPoint& pixel)
{
    if (!m_dragging || view == nullptr) {
        return 0;
    }
    // The label's background was saved with the old line already on screen, so it goes back before
    // that line is erased. In the other order it would bring pieces of the line back.
    if (!m_labelBackground.isNull()) {
        view->RestoreBackground(m_labelBackground, m_labelRect);
        m_labelBackground = QImage();
    }
    // A copy drag has no line yet at its first Move; drawing here would then add one instead of
    // erasing it.
    if (m_lineShown) {
        m_xor = true;
        DrawLine(view);
    }
    // Letting go of Control during a copy returns rounding and label to absolute coordinates, but
    // the drag remains a copy.
    const bool relative = m_copying && kxIsControlDown();
    double x = world.x;
    double y = world.y;
    kxSnapService& snap = kxSnapping();
    if (snap.SnapGuideDragging()) {
        // At a scale of 2 pixels per unit the hint is 3 / 2 = 1.5 units, so the rounding gets
        // finer as the view is zoomed in.
        const double hint = kStepHintPixels / view->GetScale();
        if (IsVertical()) {
            // Relative rounding applies to the distance from the source, not to the coordinate:
            // from 12.5, a distance rounded to 20 puts the line at 32.5.
            x = relative ? m_startPoint.x + snap.RoundToNiceStep(x - m_startPoint.x, hint)
                         : snap.RoundToNiceStep(x, hint);
        } else {
            y = relative ? m_startPoint.y + snap.RoundToNiceStep(y - m_startPoint.y, hint)
                         : snap.RoundToNiceStep(y, hint);
        }
    }
    m_currentPoint = {x, y};
    m_xor = true;
    DrawLine(view);
    if (m_labelEnabled) {
        drawLabel(view, pixel, relative);
    }
    const int cursor = IsVertical() ? kxCursorSizeWE : kxCursorSizeNS;
    view->SetViewCursor(cursor);
    return cursor;
}

// The release point goes unused: the guide lands where the last Move left it, rounding included.
// Null means that no guide was added.
kxGuideLine* kxGuideDragFeedback::End(kxCadImageView* view, const gePoint2&, const QPoint& pixel)
{
    if (!m_dragging) {
        return nullptr;
    }
    if (view != nullptr) {
        // Erases the line while m_dragging is still set, since DrawLine returns early once it is
        // cleared.
        m_xor = true;
        DrawLine(view);
    }
    m_dragging = false;
    m_lineShown = false;
    // An unmoved guide goes back to its exact start, undoing any rounding by Move, and is added
    // again below. An unmoved copy adds nothing; the view is repainted because the call above may
    // have drawn a line where none was shown.
    if (!HasMoved(pixel)) {
        m_currentPoint = m_startPoint;
        if (m_copying) {
            if (view != nullptr) {
                view->InvalidateAll(true);
            }
            return nullptr;
        }
    }
    if (view == nullptr || view->GetDocument() == nullptr) {
        return nullptr;
    }
    // Dropping the line outside the visible range adds no guide, so a moved guide dragged out of
    // the view is thereby removed.
    if (!insideAcross(view, m_currentPoint)) {
        view->InvalidateAll(true);
        return nullptr;
    }
    kxDrawingDocument* document = view->GetDocument();
    kxGuideLine* guide = IsVertical() ? document->AddVerticalGuide(view, m_currentPoint)
                                      : document->AddHorizontalGuide(view, m_currentPoint);
    // Keeps a moved guide's identity. A copy needs an id of its own, as its source is still in the
    // document, and a new guide has none to take over.
    if (guide != nullptr && !m_copying && !m_sourceId.isNil()) {
        guide->SetId(m_sourceId);
    }
    return guide;
}

void kxGuideDragFeedback::Cancel()
{
    // Takes no view and draws nothing; with m_dragging cleared, later Move and End calls return at
    // once.
    m_dragging = false;
    m_lineShown = false;
    m_labelBackground = QImage();
}

bool kxGuideDragFeedback::HasMoved(const QPoint& pixel) const
{
    // Only movement across the line counts: a vertical guide dragged straight up or down has not
    // moved.
    const int across = IsVertical() ? pixel.x() - m_startPixel.x() : pixel.y() - m_startPixel.y();
    return std::abs(across) >= kMovePixels;
}

bool kxGuideDragFeedback::insideAcross(kxCadImageView* view, const gePoint2& point) const
{
    const geBox2& box = view->GetVisibleBox();
    if (box.IsEmpty()) {
        return false;
    }
    // Tests just the coordinate across the line, edges included, as the line spans the view in the
    // other direction.
    return IsVertical() ? point.x >= box.minX && point.x <= box.maxX : point.y >= box.minY && point.y <= box.maxY;
}

void kxGuideDragFeedback::DrawLine(kxCadImageView* view)
{
    if (!m_dragging || view == nullptr) {
        return;
    }
    // A saved label background no longer matches the screen once the line changes, so it is
    // discarded.
    m_labelBackground = QImage();
    if (insideAcross(view, m_currentPoint)) {
        const geBox2& box = view->GetVisibleBox();
        gePoint2 line[2];
        if (IsVertical()) {
            line[0] = {m_currentPoint.x, box.minY};
            line[1] = {m_currentPoint.x, box.maxY};
        } else {
            line[0] = {box.minX, m_currentPoint.y};
            line[1] = {box.maxX, m_currentPoint.y};
        }
        // The view's pen is shared with other drawing, so its colour and dotting are put back
        // afterwards.
        const int32_t oldColour = view->GetPenColour();
        const bool oldDotted = view->IsPenDotted();
        view->SetPen(kLineColour, false);
        view->DrawWorldPolyline(line, 2, m_xor);
        view->SetPen(oldColour, oldDotted);
    }
    // Set even when the line lay outside the view: the erasing call makes the same test and draws
    // nothing either.
    m_lineShown = true;
}

std::string kxGuideDragFeedback::LabelText(bool relative) const
{
    double value = IsVertical() ? m_currentPoint.x : m_currentPoint.y;
    if (relative) {
        value -= IsVertical() ? m_startPoint.x : m_startPoint.y;
    }
    // Only a positive distance gets a plus sign: from 10 to 35 the label is "+" and the formatted
    // 25. Zero and absolute positions get none.
    std::string text = relative && value > 0.0 ? "+" : "";
    text += utFormatLength(value);
    return text;
}

void kxGuideDragFeedback::drawLabel(kxCadImageView* view, const QPoint& pixel, bool relative)
{
    int x = pixel.x() + kLabelOffset;
    int y = pixel.y() + kLabelOffset;
    if (IsVertical()) {
        x += kLabelAway;
    } else {
        y += kLabelAway;
    }
    // For a cursor at (100, 200) the label goes to (112, 207) beside a vertical line and to (107,
    // 212) below a horizontal one. The rectangle and background filled in here are what the next
    // Move restores.
    view->DrawTipText(LabelText(relative), x, y, &m_labelRect, &m_labelBackground, false, 0);
}
