/*
 * Turns a tool's cursor resource id into a freshly painted QCursor. The drawing, measuring, text
 * and tab ids share one cross-hair, with a badge chosen by the id, while zoom, pan and the two
 * span modes have pictures of their own. Each picture starts from a transparent pixmap, and the
 * painter is ended before the pixmap is handed to the cursor. The hot spot belongs to the drawing,
 * so moving a shape means moving its hot spot too. Nothing is cached: a call paints anew and, like
 * other QPixmap work, needs the GUI application to exist.
 */
#include "ui/tool_cursors.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "cad/draw_tool.h"
#include "cad/measure_tool.h"
#include "cad/pan_zoom_tool.h"
#include "cad/txt_entry_tool.h"
#include "cad/tab_tool.h"

namespace {

constexpr int kSide = 32;
// The hot spot of the cross-hair cursors.
constexpr int kCentre = 10;

// Strokes the path twice: a wide white edge, then the black line.
void strokeEdged(QPainter& painter, const QPainterPath& path)
{
    // Without this, a brush set earlier would fill the closed shapes. The 3 pixel white stroke
    // goes first, so the 1 pixel black line on top leaves about a pixel of white on either side.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
    painter.setPen(QPen(Qt::black, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.drawPath(path);
}

QPainterPath crossHair()
{
    QPainterPath path;
    path.moveTo(kCentre + 0.5, 1.5);
    path.lineTo(kCentre + 0.5, 2.0 * kCentre - 0.5);
    path.moveTo(1.5, kCentre + 0.5);
    path.lineTo(2.0 * kCentre - 0.5, kCentre + 0.5);
    return path;
}

// The little picture beside the cross-hair, in its lower-right quarter.
QPainterPath badge(int resourceId)
{
    QPainterPath path;
    const QRectF box(16.5, 18.5, 13.0, 9.0);
    switch (resourceId) {
    case kxCursorDrawRectangle:
        path.addRect(box);
        break;
    case kxCursorDrawEllipse:
        path.addEllipse(box);
        break;
    case kxCursorDrawCircle:
        // The circle is 11 across with its centre at (24, 22), so the line from there to x = 29.5
        // is exactly its radius.
        path.addEllipse(QRectF(18.5, 16.5, 11.0, 11.0));
        path.moveTo(24.0, 22.0);
        path.lineTo(29.5, 22.0);
        break;
    case kxCursorMeasurePoint:
    case kxCursorMeasureOverObject:
        // A rule with marks.
        path.addRect(QRectF(14.5, 22.5, 16.0, 6.0));
        // Draws marks at 17.5, 20.5, 23.5, 26.5 and 29.5, the middle one longer. These values and
        // the step are exact in binary, so comparing with 23.5 is reliable.
        for (double x = 17.5; x < 30.0; x += 3.0) {
            path.moveTo(x, 22.5);
            path.lineTo(x, x == 23.5 ? 26.5 : 25.0);
        }
        if (resourceId == kxCursorMeasureOverObject) {
            // Spans 7.5 to 13.5 both ways, so the square is centred on the crossing at 10.5.
            path.addRect(QRectF(kCentre - 2.5, kCentre - 2.5, 6.0, 6.0));
        }
        break;
    case kxCursorTextEntry:
        // A text caret: an upright bar with serifs.
        path.moveTo(23.5, 15.5);
        path.lineTo(23.5, 29.5);
        path.moveTo(20.5, 15.5);
        path.lineTo(26.5, 15.5);
        path.moveTo(20.5, 29.5);
        path.lineTo(26.5, 29.5);
        break;
    case kxCursorTabOverVector:
        // A tab on a line: where a click adds one.
        path.moveTo(14.5, 26.5);
        path.lineTo(30.5, 26.5);
        path.addRect(QRectF(19.5, 20.5, 6.0, 6.0));
        break;
    case kxCursorTabOverTab:
        // A tab with arrows either way: click to delete, drag to move.
        path.addRect(QRectF(19.5, 20.5, 6.0, 6.0));
        path.moveTo(14.5, 23.5);
        path.lineTo(17.5, 23.5);
        path.moveTo(27.5, 23.5);
        path.lineTo(30.5, 23.5);
        path.moveTo(15.5, 21.5);
        path.lineTo(14.5, 23.5);
        path.lineTo(15.5, 25.5);
        path.moveTo(29.5, 21.5);
        path.lineTo(30.5, 23.5);
        path.lineTo(29.5, 25.5);
        break;
    // An id without a badge, such as kxCursorTabElsewhere, gets an empty path and so the bare
    // cross-hair.
    default:
        break;
    }
    return path;
}

QCursor crossHairCursor(int resourceId)
{
    QPixmap pixmap(kSide, kSide);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // The cross-hair is mostly upright and level lines, which stay crisp without antialiasing; the
    // rounder pictures below switch it on.
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPainterPath path = crossHair();
    // Both shapes are stroked as one path, so the badge's white edge cannot cover black lines of
    // the cross-hair.
    path.addPath(badge(resourceId));
    strokeEdged(painter, path);
    painter.end();
    return QCursor(pixmap, kCentre, kCentre);
}

// A magnifying glass with a plus; the hot spot is the lens' centre.
QCursor zoomCursor()
{
    QPixmap pixmap(kSide, kSide);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath path;
    path.addEllipse(QPointF(12.0, 12.0), 8.0, 8.0);
    path.moveTo(8.0, 12.0);
    path.lineTo(16.0, 12.0);
    path.moveTo(12.0, 8.0);
    path.lineTo(12.0, 16.0);
    // The lens has radius 8 around (12, 12), so its rim crosses the diagonal near 17.7 and the
    // handle starts just outside it. This thin line also gives the handle its white edge; the
    // thicker black line is drawn over it afterwards.
    path.moveTo(18.0, 18.0);
    path.lineTo(28.0, 28.0);
    strokeEdged(painter, path);
    painter.setPen(QPen(Qt::black, 3.0, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(20.0, 20.0), QPointF(27.0, 27.0));
    painter.end();
    return QCursor(pixmap, 12, 12);
}

// An open hand of four fingers and a thumb.
QCursor panCursor()
{
    QPixmap pixmap(kSide, kSide);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath hand;
    hand.addRoundedRect(QRectF(9.0, 14.0, 15.0, 13.0), 4.0, 4.0);
    for (int finger = 0; finger < 4; ++finger) {
        // The fingers start at 9.5, 13.3, 17.1 and 20.9 and are 3.2 wide, which leaves gaps of
        // 0.6. The outer two begin 3 lower than the middle ones, and all four reach into the palm,
        // whose top is at 14.
        const double x = 9.5 + finger * 3.8;
        hand.addRoundedRect(QRectF(x, finger == 0 || finger == 3 ? 7.0 : 4.0, 3.2, 12.0), 1.6, 1.6);
    }
    hand.addRoundedRect(QRectF(4.0, 15.0, 8.0, 3.2), 1.6, 1.6);
    // Merges the overlapping shapes into one outline; otherwise the pen would also draw the finger
    // ends inside the palm.
    hand = hand.simplified();
    painter.setPen(QPen(Qt::black, 1.0));
    painter.setBrush(Qt::white);
    painter.drawPath(hand);
    painter.end();
    return QCursor(pixmap, 16, 16);
}

// The arrow of span mode with a short curve below it; moving in span mode
// adds a cross-hair mark at the tip.
QCursor spanCursor(bool moving)
{
    QPixmap pixmap(kSide, kSide);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath arrow;
    // The tip lies at (1, 1), the same point as the hot spot given to the cursor below.
    arrow.moveTo(1.0, 1.0);
    arrow.lineTo(1.0, 17.0);
    arrow.lineTo(5.0, 13.0);
    arrow.lineTo(8.0, 20.0);
    arrow.lineTo(11.0, 19.0);
    arrow.lineTo(8.0, 12.0);
    arrow.lineTo(13.0, 12.0);
    arrow.closeSubpath();
    painter.setPen(QPen(Qt::black, 1.0));
    painter.setBrush(Qt::white);
    painter.drawPath(arrow);
    QPainterPath curve;
    curve.moveTo(14.0, 28.0);
    curve.cubicTo(17.0, 18.0, 25.0, 30.0, 30.0, 20.0);
    // The mark crosses at (22, 18) with arms of 4 pixels.
    if (moving) {
        curve.moveTo(22.0, 14.0);
        curve.lineTo(22.0, 22.0);
        curve.moveTo(18.0, 18.0);
        curve.lineTo(26.0, 18.0);
    }
    strokeEdged(painter, curve);
    painter.end();
    return QCursor(pixmap, 1, 1);
}

}  // namespace

// A new cross-hair tool needs an entry here as well as in badge(); with this one alone it shows
// the plain cross-hair.
std::optional<QCursor> makeToolCursor(int resourceId)
{
    switch (resourceId) {
    case kxCursorDrawRectangle:
    case kxCursorDrawEllipse:
    case kxCursorDrawCircle:
    case kxCursorMeasurePoint:
    case kxCursorMeasureOverObject:
    case kxCursorTextEntry:
    case kxCursorTabElsewhere:
    case kxCursorTabOverVector:
    case kxCursorTabOverTab:
        return crossHairCursor(resourceId);
    case kxCursorZoomTool:
        return zoomCursor();
    case kxCursorPanTool:
        return panCursor();
    case kxCursorMeasureSpanMode:
        return spanCursor(false);
    case kxCursorMeasureSpanMove:
        return spanCursor(true);
    default:
        return std::nullopt;
    }
}
