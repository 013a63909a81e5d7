/*
 * Fits a polyline into a push button and paints it over the normal button face, with a mirrored
 * copy and a shadow if asked. The setters for profiles and contours flatten their input and end in
 * SetShape, which stores the points with their box and requests a repaint. paintEvent works out
 * scale and origin from that box, and DrawPolyline maps the points to pixels.
 */
#include "ui/draw_vector_button.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "core/contour.h"
#include "core/contour_data.h"
#include "machining/job_material.h"
#include "machining/material_block.h"

mcDrawVectorButton::mcDrawVectorButton(QWidget* parent) : QPushButton(parent) {}

double mcDrawVectorButton::ShapeTolerance()
{
    return mcJobMaterialBlock().InMM() ? 0.000393700787 : 0.01;
}

void mcDrawVectorButton::ClearShape()
{
    m_points.clear();
    m_box.Reset();
    update();
}

void mcDrawVectorButton::SetShape(std::vector<gePoint2> points)
{
    m_points = std::move(points);
    // The box must always belong to the current points, since paintEvent scales by it.
    m_box.Reset();
    for (const gePoint2& point : m_points)
        m_box.Extend(point);
    update();
}

void mcDrawVectorButton::SetShapeFromProfile(const veContourData& profile)
{
    std::vector<gePoint2> points;
    if (!profile.ApproximatePoints(points, ShapeTolerance()))
        points.clear();
    SetShape(std::move(points));
}

void mcDrawVectorButton::SetShapeFromContour(vdContour* contour)
{
    std::vector<gePoint2> points;
    if (contour != nullptr && contour->Flatten(points, ShapeTolerance()) == 0)
        points.clear();
    SetShape(std::move(points));
}

void mcDrawVectorButton::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);
    if (m_points.empty())
        return;
    const QRect area = rect().adjusted(1, 1, -1, -1);
    const int w = area.width();
    const int h = area.height();
    // Mirroring doubles the width to fit. On a 100 by 50 button the area is 98 by 48, so a 10 by
    // 20 half profile gets min(48/20, 98/20) = 2.4. A flat shape still draws, because only one of
    // its quotients is infinite.
    const double boxWidth = m_box.Width() * (m_mirror ? 2.0 : 1.0);
    const double boxHeight = m_box.Height();
    const double scale = std::min(double(h) / boxHeight, double(w) / boxWidth);
    // A shape without width or height (a point, or every point the same) has
    // no scale to fit it by.
    if (!std::isfinite(scale))
        return;
    // The box's minimum is not subtracted, so x must count from the axis and y from the base of
    // the shape.
    const double x0 = m_mirror ? double(int((area.left() + area.left() + w) * 0.5)) : double(area.left());
    const double y0 = m_centreVertically ? double(int((h - boxHeight * scale) * 0.5)) : 0.0;
    QPainter painter(this);
    // The shadow goes first so that the line covers it. Since y0 counts upwards, it lies one pixel
    // right and up.
    if (m_shadow)
        DrawPolyline(painter, x0 + 1.0, y0 + 1.0, scale, h, false, kShadowColour);
    DrawPolyline(painter, x0, y0, scale, h, false, kLineColour);
    if (m_mirror)
        DrawPolyline(painter, x0, y0, scale, h, true, kLineColour);
}

void mcDrawVectorButton::DrawPolyline(QPainter& painter, double x0, double y0, double scale, int height,
                                      bool negate, QRgb colour) const
{
    if (m_points.size() < 2)
        return;
    painter.setPen(QPen(QColor::fromRgb(colour), 1.0, Qt::SolidLine));
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPolygon polygon;
    polygon.reserve(int(m_points.size()));
    for (const gePoint2& point : m_points) {
        const double x = negate ? -point.x : point.x;
        // Adding 0.5 before the cut rounds positive values to the nearest pixel, and subtracting
        // from the height turns y downwards for Qt.
        polygon << QPoint(int(x0 + scale * x + 0.5), height - int(y0 + scale * point.y + 0.5) - 1);
    }
    painter.drawPolyline(polygon);
}
