#pragma once
// The smallest drawing document a benchmark of the 2D view paints: layers,
// an empty selection and tool list, no undo. The view set on it is the one
// its objects are drawn into.

#include <cmath>
#include <memory>
#include <numbers>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTransform>

#include "cad/cad_layer_manager.h"
#include "cad/cad_tool.h"
#include "cad/drawing_document.h"
#include "cad/selection_list.h"
#include "cad/undo_manager.h"
#include "cad/view.h"
#include "core/arc_span.h"
#include "core/bezier_span.h"
#include "core/contour.h"

class BenchDrawingDocument : public kxDrawingDocument {
public:
    kxCadLayerManager& GetLayerManager() override { return layers; }
    kxSelectionList& GetSelection() override { return selection; }
    kxCadToolList& GetToolList() override { return tools; }
    bool AddUndoState(std::unique_ptr<umUndoRedoState>) override { return false; }
    void SelectSelectTool(int, bool) override {}
    bool IsSelectToolActive(int*) override { return false; }
    void ClearSelectionAndUpdate() override {}
    kxCadImageView* GetFirstView() override { return view; }

    kxCadLayerManager layers;
    kxSelectionList selection;
    kxCadToolList tools;
    kxCadImageView* view = nullptr;
};

// The reference of every 2D-view benchmark: a plain QPainter program that
// fills the image and draws the contours, kept as one QPainterPath in world
// units, through the view's transform with a one-pixel cosmetic pen (no
// antialiasing, as the view draws).
inline void paintReferenceFrame(QImage& image, const QPainterPath& path, const gePoint2& topLeft, double scale)
{
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor(220, 220, 220));
    painter.setTransform(QTransform(scale, 0, 0, -scale, -topLeft.x * scale, topLeft.y * scale));
    QPen pen(QColor(0, 0, 0));
    pen.setWidth(0);
    pen.setCosmetic(true);
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    painter.drawPath(path);
}

// A contour as a plain program keeps it: lines as lines, arcs as
// QPainterPath arcs, Bezier spans as cubics, in world units.
inline void appendContourToPath(const vdContour& contour, QPainterPath& path)
{
    if (contour.IsEmpty())
        return;
    const gePoint3 start = contour.GetStartPoint();
    path.moveTo(start.x, start.y);
    for (const vdSpan* span : contour.GetSpans()) {
        if (const auto* arc = dynamic_cast<const vdArcSpan*>(span)) {
            gePoint2 centre;
            double radius = 0.0;
            const double sweep = arc->GetSweepAngle(&radius, &centre);
            if (radius > 0.0 && std::isfinite(radius)) {
                const double from = std::atan2(arc->start.y - centre.y, arc->start.x - centre.x);
                const double turn = arc->IsAnticlockwise() ? 1.0 : -1.0;
                // QPainterPath's angles turn the other way on the y-up world.
                path.arcTo(QRectF(centre.x - radius, centre.y - radius, 2 * radius, 2 * radius),
                           -from * 180.0 / std::numbers::pi, -turn * sweep * 180.0 / std::numbers::pi);
                continue;
            }
        } else if (const auto* bezier = dynamic_cast<const vdBezierSpan*>(span)) {
            path.cubicTo(bezier->control1.x, bezier->control1.y, bezier->control2.x, bezier->control2.y, bezier->end.x,
                         bezier->end.y);
            continue;
        }
        path.lineTo(span->end.x, span->end.y);
    }
}
