#pragma once
// The smallest drawing document a benchmark of the 2D view paints: layers,
// an empty selection and tool list, no undo. The view set on it is the one
// its objects are drawn into.

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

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
// Both references start a frame alike: the background filled, the world
// transform and the pen set.
inline void startReferenceFrame(QPainter& painter, const QImage& image, const gePoint2& topLeft, double scale)
{
    painter.fillRect(image.rect(), QColor(220, 220, 220));
    painter.setTransform(QTransform(scale, 0, 0, -scale, -topLeft.x * scale, topLeft.y * scale));
    QPen pen(QColor(0, 0, 0));
    pen.setWidth(0);
    pen.setCosmetic(true);
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
}

inline void paintReferenceFrame(QImage& image, const QPainterPath& path, const gePoint2& topLeft, double scale)
{
    QPainter painter(&image);
    startReferenceFrame(painter, image, topLeft, scale);
    painter.drawPath(path);
}

// One entity of a plain program that culls: its own path and its box, both
// in world units.
struct ReferenceEntity {
    QPainterPath path;
    double minX = 0.0;
    double minY = 0.0;
    double maxX = 0.0;
    double maxY = 0.0;
};

// The reference that skips what is out of view: the same frame, but each
// entity drawn as its own path, and only when its box grown by one pixel
// (the pen) meets the image's world box.
inline void paintCullingReferenceFrame(QImage& image, const std::vector<ReferenceEntity>& entities,
                                       const gePoint2& topLeft, double scale)
{
    QPainter painter(&image);
    startReferenceFrame(painter, image, topLeft, scale);
    const double pixel = 1.0 / scale;
    const double left = topLeft.x - pixel;
    const double right = topLeft.x + image.width() / scale + pixel;
    const double top = topLeft.y + pixel;
    const double bottom = topLeft.y - image.height() / scale - pixel;
    for (const ReferenceEntity& entity : entities) {
        if (entity.maxX >= left && entity.minX <= right && entity.maxY >= bottom && entity.minY <= top)
            painter.drawPath(entity.path);
    }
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

// A fingerprint of an image's pixels (FNV-1a), printed by the benchmarks so
// that builds can be compared pixel for pixel: speed work must not change it.
inline uint64_t imageFingerprint(const QImage& image)
{
    uint64_t fingerprint = 14695981039346656037ull;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < image.width() * 4; ++x)
            fingerprint = (fingerprint ^ row[x]) * 1099511628211ull;
    }
    return fingerprint;
}
