#pragma once
// kxGuideDragFeedback: a guide being dragged, new out of a ruler or an
// existing one moved or (with Ctrl) copied. The line follows the cursor in
// XOR mode with a label of its position; the drop becomes a guide of the
// design, or nothing when it lands outside the view.

#include <QImage>
#include <QPoint>
#include <QRect>

#include "core/point2.h"
#include "platform/guid.h"

class kxCadImageView;
class kxGuideLine;

class kxGuideDragFeedback {
public:
    static constexpr int32_t kLineColour = 220 | (220 << 8) | (220 << 16);
    // A drag counts once the cursor crossed this many pixels across the guide.
    static constexpr int kMovePixels = 2;

    // A new guide pulled out of a ruler; hidden guides are shown first.
    void BeginNew(kxCadImageView* view, const gePoint2& world, const QPoint& pixel, bool vertical);
    // Drags an existing guide; with Ctrl held it is copied, else it leaves
    // the design until the drop. The guide may be deleted by this call.
    void BeginMove(kxCadImageView* view, kxGuideLine* guide, const QPoint& pixel);
    // Follows the cursor; answers the cursor set (a sizing cursor).
    int Move(kxCadImageView* view, const gePoint2& world, const QPoint& pixel);
    // Drops the guide: the guide made, or null.
    kxGuideLine* End(kxCadImageView* view, const gePoint2& world, const QPoint& pixel);
    void Cancel();
    // The pixel lies at least 2 pixels from the start across the guide.
    bool HasMoved(const QPoint& pixel) const;
    // The line through the current point across the visible box, solid
    // (220, 220, 220), in the mode of xor.
    void DrawLine(kxCadImageView* view);

    bool IsDragging() const { return m_dragging; }
    bool IsCopying() const { return m_copying; }
    bool IsVertical() const { return m_kind == 1; }
    const gePoint2& GetStartPoint() const { return m_startPoint; }
    const gePoint2& GetCurrentPoint() const { return m_currentPoint; }
    const GUID& GetSourceId() const { return m_sourceId; }
    bool HasLabel() const { return !m_labelBackground.isNull(); }
    const QRect& GetLabelRect() const { return m_labelRect; }
    // The label's text for the current point.
    std::string LabelText(bool relative) const;
    void SetLabelEnabled(bool enabled) { m_labelEnabled = enabled; }

private:
    void drawLabel(kxCadImageView* view, const QPoint& pixel, bool relative);
    bool insideAcross(kxCadImageView* view, const gePoint2& point) const;

    bool m_dragging = false;
    bool m_xor = false;
    bool m_copying = false;
    bool m_lineShown = false;
    bool m_labelEnabled = true;
    gePoint2 m_startPoint;
    double m_angle = 0.0;
    int m_kind = 0;
    QPoint m_startPixel;
    GUID m_sourceId;
    gePoint2 m_currentPoint;
    QImage m_labelBackground;
    QRect m_labelRect;
};
