/*
 * Decides whether a contour's spans form an axis-aligned rectangle, a rounded rectangle, an
 * ellipse or a circle. The public contour tests first reject a null, empty or open contour, then
 * check the number and kind of spans, and then compare lengths and positions using the contour's
 * own tolerance. The rectangle test passes a contour that has other than four spans on to the
 * rounded test, and the ellipse test checks its four joints one by one through the joint test.
 * Nothing is kept between calls, and the contour is only read.
 */
#include "cad/shape_recognition.h"

#include <cmath>
#include <vector>

#include "cad/shape_builders.h"
#include "core/arc_span.h"
#include "core/contour.h"

namespace {

// Two bulges of the rounded corners agree this closely.
constexpr double kBulgeMatch = 0.00001;
// A circle's quarter arcs may differ this much from the exact bulge.
constexpr double kQuarterBulgeMatch = 0.001;

double squared(const gePoint2& v) { return v.x * v.x + v.y * v.y; }

gePoint2 flat(const gePoint3& p) { return gePoint2(p.x, p.y); }

// Copies the pointers, not the spans, so they are usable only while the contour keeps its spans.
// The contour must not be null, so callers run isClosedShape first.
std::vector<const vdSpan*> spansOf(const vdContour* contour)
{
    return {contour->GetSpans().begin(), contour->GetSpans().end()};
}

bool isClosedShape(const vdContour* contour)
{
    return contour != nullptr && !contour->IsEmpty() && contour->IsClosed();
}

}  // namespace

// A radius of 0 comes back both for square corners and for a failed match, so only the return
// value tells them apart.
bool IsRectangleContour(const vdContour* contour, double& radius)
{
    radius = 0.0;
    if (!isClosedShape(contour)) {
        return false;
    }
    if (contour->GetSpanCount() != 4) {
        return IsRoundedRectangleContour(contour, radius);
    }
    const double tol = contour->GetTolerance();
    const std::vector<const vdSpan*> spans = spansOf(contour);
    gePoint2 p[4];
    for (int i = 0; i < 4; ++i) {
        if (!spans[i]->IsLineKind()) {
            return false;
        }
        p[i] = flat(spans[i]->start);
    }
    // Squared lengths are compared, so the permitted difference in length shrinks as the shape
    // grows. With a tolerance of 0.01 the limit is 0.0004, which for diagonals of 10 allows about
    // 0.00002.
    const double diagonals = squared(p[2] - p[0]) - squared(p[3] - p[1]);
    return std::fabs(diagonals) <= (2.0 * tol) * (2.0 * tol) && std::fabs(p[0].y - p[1].y) <= tol;
}

bool IsRoundedRectangleContour(const vdContour* contour, double& radius)
{
    radius = 0.0;
    if (!isClosedShape(contour) || contour->GetSpanCount() != 8) {
        return false;
    }
    const double tol = contour->GetTolerance();
    std::vector<const vdArcSpan*> arcs;
    std::vector<const vdSpan*> lines;
    for (const vdSpan* span : spansOf(contour)) {
        if (span->IsArcKind()) {
            const auto* arc = dynamic_cast<const vdArcSpan*>(span);
            if (arc == nullptr || arcs.size() == 4) {
                return false;
            }
            arcs.push_back(arc);
        } else if (span->IsLineKind()) {
            if (lines.size() == 4) {
                return false;
            }
            lines.push_back(span);
        } else {
            return false;
        }
    }
    if (arcs.size() != 4 || lines.size() != 4) {
        return false;
    }
    const double chord = arcs[0]->GetChordLength();
    for (const vdArcSpan* arc : arcs) {
        if (std::fabs(arc->GetChordLength() - chord) > tol || std::fabs(arc->bulge - arcs[0]->bulge) > kBulgeMatch) {
            return false;
        }
    }
    // Lines were collected in contour order, so 0 and 2 are one opposite pair and 1 and 3 the
    // other.
    auto length = [](const vdSpan* span) { return std::sqrt(squared(flat(span->end) - flat(span->start))); };
    if (std::fabs(length(lines[0]) - length(lines[2])) > tol || std::fabs(length(lines[1]) - length(lines[3])) > tol) {
        return false;
    }
    for (const vdSpan* line : lines) {
        const bool horizontal = std::fabs(line->start.y - line->end.y) <= tol;
        const bool vertical = std::fabs(line->start.x - line->end.x) <= tol;
        if (!horizontal && !vertical) {
            return false;
        }
    }
    gePoint2 centre;
    const double magnitude = arcs[0]->GetCentre(centre);
    // The sign of the radius carries the bend direction: a magnitude of 5 with a negative bulge
    // gives -5. The first arc can speak for all four because their bulges were matched above.
    radius = arcs[0]->bulge < 0.0 ? -std::fabs(magnitude) : std::fabs(magnitude);
    return true;
}

bool IsEllipseJoint(const gePoint2& in, const gePoint2& out, double across, double tolerance, const gePoint2& point)
{
    if (across <= 0.0) {
        return false;
    }
    // Equal and opposite handles sum to zero: (0, 3) and (0, -3) measured from the point pass.
    if (squared((out - point) + (in - point)) > tolerance * tolerance) {
        return false;
    }
    const double handle = std::sqrt(squared(out - point));
    return std::fabs(handle - across * kxEllipseHandleFactor) <= tolerance;
}

bool IsEllipseContour(const vdContour* contour)
{
    if (!isClosedShape(contour) || contour->GetSpanCount() != 4) {
        return false;
    }
    const double tol = contour->GetTolerance();
    const std::vector<const vdSpan*> spans = spansOf(contour);
    gePoint2 p[4];
    for (int i = 0; i < 4; ++i) {
        if (spans[i]->type != vdSpanBezier) {
            return false;
        }
        p[i] = flat(spans[i]->start);
    }
    const double tol2 = tol * tol;
    if (std::fabs(squared(p[1] - p[0]) - squared(p[3] - p[2])) > tol2 ||
        std::fabs(squared(p[2] - p[1]) - squared(p[0] - p[3])) > tol2) {
        return false;
    }
    auto alignedOnAxis = [tol](const gePoint2& a, const gePoint2& b) {
        return std::fabs(a.x - b.x) <= tol || std::fabs(a.y - b.y) <= tol;
    };
    if (!alignedOnAxis(p[0], p[2]) || !alignedOnAxis(p[1], p[3])) {
        return false;
    }
    for (int i = 0; i < 4; ++i) {
        const vdSpan* incoming = spans[(i + 3) % 4];
        const vdSpan* outgoing = spans[i];
        // The handle at a joint is measured against the axis joining its two neighbours. For
        // joints 0 and 2 on a width of 10 and joints 1 and 3 on a height of 6, joint 0 uses 6.
        const double across = std::sqrt(i % 2 == 0 ? squared(p[3] - p[1]) : squared(p[0] - p[2]));
        if (!IsEllipseJoint(incoming->GetControlPoint(1), outgoing->GetControlPoint(0), across, tol, p[i])) {
            return false;
        }
    }
    return true;
}

bool IsCircleContour(const vdContour* contour)
{
    if (!isClosedShape(contour) || contour->GetSpanCount() != 4) {
        return false;
    }
    const std::vector<const vdSpan*> spans = spansOf(contour);
    gePoint2 p[4];
    for (int i = 0; i < 4; ++i) {
        const auto* arc = dynamic_cast<const vdArcSpan*>(spans[i]);
        // The bulge is compared by magnitude, so quarter arcs of either sign pass.
        if (!spans[i]->IsArcKind() || arc == nullptr ||
            std::fabs(std::fabs(arc->bulge) - kxQuarterArcBulge) > kQuarterBulgeMatch) {
            return false;
        }
        p[i] = flat(spans[i]->start);
    }
    // Equal diagonals and equal adjacent chords are required of the arc ends. For a radius of 5
    // the squares are 100 and 100, then 50 and 50.
    const double w = 2.0 * contour->GetTolerance();
    return std::fabs(squared(p[2] - p[0]) - squared(p[3] - p[1])) <= w * w &&
           std::fabs(squared(p[1] - p[0]) - squared(p[2] - p[1])) <= w * w;
}
