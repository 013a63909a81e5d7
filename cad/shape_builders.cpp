/*
 * Builds rectangles, ellipses and circles as new drawing objects from a size and a position. Each
 * builder checks its numbers first, then adds the spans one after another, and gives up with null
 * as soon as one is refused. Rectangles are drawn through a polyline, with addSide covering sides
 * that shrink to nothing; the other two make a contour and hand it to a kxCadContour.
 */
#include "cad/shape_builders.h"

#include <cmath>

#include "core/contour_operations.h"
#include "core/line_span.h"
#include "platform/app_services.h"

namespace {

constexpr double kShapeToleranceMM = 0.001;
constexpr double kShapeToleranceInch = 0.00004;

double shapeTolerance() { return MaterialBlockInMM() ? kShapeToleranceMM : kShapeToleranceInch; }

// NaN and infinities fail too: a size or corner that cannot be drawn.
bool usableSize(double size) { return size > 0.0 && std::isfinite(size); }
bool usablePoint(const gePoint2& point)
{
    return !point.IsUnset() && std::isfinite(point.x) && std::isfinite(point.y);
}

// A side of a rounded rectangle. The contour merges a line that ends where
// it starts into the span before it; a side of zero length (a radius of
// exactly half that side) is kept as a span of its own so the shape still has
// its four arcs and four sides and reads back as a rounded rectangle.
bool addSide(kxCadPolyline& polyline, const gePoint2& to)
{
    vdContour* contour = polyline.GetContour();
    if (contour != nullptr && !contour->IsPoint()) {
        const gePoint3 end = contour->GetEndPoint();
        if (end.x == to.x && end.y == to.y) {
            auto side = std::make_unique<vdLineSpan>(end, end, vdSpanLine);
            if (!contour->AddSpan(side.get())) {
                return false;
            }
            // The contour owns the span once AddSpan has accepted it; after a refusal the
            // unique_ptr still frees it.
            side.release();
            // The span went straight into the contour, so the polyline has to be told of it here.
            polyline.OnChanged();
            return true;
        }
    }
    return polyline.AddLineTo(to);
}

}  // namespace

std::unique_ptr<kxCadPolyline> CreateCadRectangle(double width, double height, const gePoint2& lowerLeftCorner,
                                                  double signedRadius)
{
    if (!usableSize(width) || !usableSize(height) || !usablePoint(lowerLeftCorner) ||
        !std::isfinite(signedRadius)) {
        return nullptr;
    }
    const double x = lowerLeftCorner.x;
    const double y = lowerLeftCorner.y;
    const double w = width;
    const double h = height;
    double r = signedRadius;
    // Width is checked here and height below. For 100 by 50, a radius of 30 passes the first
    // check, but 30 > 25 fails the second and the corners come out square.
    if (std::fabs(r) > w / 2.0) {
        r = 0.0;
    }
    auto polyline = std::make_unique<kxCadPolyline>();
    bool built = true;
    if (r != 0.0 && std::fabs(r) <= h / 2.0) {
        const double u = std::fabs(r);
        const double bulge = r > 0.0 ? kxQuarterArcBulge : -kxQuarterArcBulge;
        // With corner (0, 0), size 100 by 50 and radius 10 the path runs (0, 10), (10, 0), (90,
        // 0), (100, 10), (100, 40), (90, 50), (10, 50), (0, 40) and back to (0, 10). The first
        // call sets the start point, and a failed step skips the rest.
        built = polyline->AddLineTo({x, y + u}) && polyline->AddArcTo({x + u, y}, bulge) &&
                addSide(*polyline, {x + w - u, y}) && polyline->AddArcTo({x + w, y + u}, bulge) &&
                addSide(*polyline, {x + w, y + h - u}) && polyline->AddArcTo({x + w - u, y + h}, bulge) &&
                addSide(*polyline, {x + u, y + h}) && polyline->AddArcTo({x, y + h - u}, bulge) &&
                addSide(*polyline, {x, y + u});
    } else {
        built = polyline->AddLineTo({x, y}) && polyline->AddLineTo({x + w, y}) &&
                polyline->AddLineTo({x + w, y + h}) && polyline->AddLineTo({x, y + h}) &&
                polyline->AddLineTo({x, y});
    }
    if (!built) {
        return nullptr;
    }
    return polyline;
}

std::unique_ptr<kxCadContour> CreateCadEllipse(double width, double height, const gePoint2& lowerLeftCorner)
{
    if (!usableSize(width) || !usableSize(height) || !usablePoint(lowerLeftCorner)) {
        return nullptr;
    }
    const gePoint2 centre(lowerLeftCorner.x + width / 2.0, lowerLeftCorner.y + height / 2.0);
    const gePoint2 bottom(centre.x, centre.y - height / 2.0);
    const gePoint2 right(centre.x + width / 2.0, centre.y);
    const gePoint2 top(centre.x, centre.y + height / 2.0);
    const gePoint2 left(centre.x - width / 2.0, centre.y);
    // Handle lengths along each axis. A width of 100 gives 27.61, which is 0.5523 of the half
    // width 50.
    const gePoint2 hx(width * kxEllipseHandleFactor, 0.0);
    const gePoint2 hy(0.0, height * kxEllipseHandleFactor);

    auto contour = std::make_unique<vdContour>(-1, shapeTolerance());
    // Each call takes the two end points, then their handles. For a 100 by 50 box at the origin
    // the first curve runs from (50, 0) to (100, 25) with handles (77.61, 0) and (100, 11.19).
    // Handles lie along the tangents, so neighbouring curves join smoothly.
    if (!contour->AddBezier2D(bottom, right, bottom + hx, right - hy) ||
        !contour->AddBezier2D(right, top, right + hy, top + hx) ||
        !contour->AddBezier2D(top, left, top - hx, left + hy) ||
        !contour->AddBezier2D(left, bottom, left - hy, bottom - hx)) {
        return nullptr;
    }
    return std::make_unique<kxCadContour>(contour.release());
}

std::unique_ptr<kxCadContour> CreateCadCircle(double diameter, const gePoint2& centre)
{
    if (!usableSize(diameter) || !usablePoint(centre)) {
        return nullptr;
    }
    // Takes a radius, hence half the diameter. The contour returned is handed on to the
    // kxCadContour below.
    vdContour* contour = vdCreateCircleContour(centre.x, centre.y, diameter / 2.0, shapeTolerance(), 0.0);
    if (contour == nullptr) {
        return nullptr;
    }
    return std::make_unique<kxCadContour>(contour);
}
