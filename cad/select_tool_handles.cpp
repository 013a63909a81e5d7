// The transform handles of the select tool: where they are, what a press
// hits, the XOR outline that follows a drag and the one undo step of the
// release.

#include <cmath>
#include <cstdlib>
#include <memory>

#include "cad/cad_object.h"
#include "cad/cursor_hit_info.h"
#include "cad/drawing_document.h"
#include "cad/select_tool.h"
#include "cad/selection_list.h"
#include "cad/vector_undo_states.h"
#include "cad/view_seams.h"
#include "generated/string_ids.h"

namespace {

constexpr double kRadiansToDegrees = 57.29577951308232;
// Rotation with Shift moves in steps of this many degrees.
constexpr double kRotationStep = 15.0;
// A Ctrl-drag copies only beyond this many pixels from the press.
constexpr int kCopyPixels = 2;
constexpr int kHandleHalfSize = 3;
constexpr int kRotateHandleHalfSize = 2;
constexpr int32_t kHandleColour = 0;
constexpr int32_t kRotateHandleColour = 180 << 16;

// A press on the selection's body and a press on the centre handle both lead to the same
// translation in ComputeTransform.
bool isMoveKind(int kind) { return kind == kxSelectHitBody || kind == kxSelectHitCentre; }
// The range test relies on the four rotation kinds having consecutive values, 12 to 15, so a new
// kind must not be numbered between them.
bool isRotateKind(int kind) { return kind >= kxSelectHitRotateA && kind <= kxSelectHitRotateD; }

// The anticlockwise angle from a to b in degrees, in [0, 360); 0 when either vanishes.
double angleBetween(const gePoint2& a, const gePoint2& b)
{
    // A zero vector has no direction, so a cursor exactly on the pivot means no rotation.
    if ((a.x == 0.0 && a.y == 0.0) || (b.x == 0.0 && b.y == 0.0)) {
        return 0.0;
    }
    // Cross and dot product both carry the factor |a||b|, which cancels in atan2, so neither
    // vector needs normalising. From (1, 0) to (0, -1) the result is -90, which the next step
    // turns into 270.
    double angle = std::atan2(geCross(a, b), geDot(a, b)) * kRadiansToDegrees;
    if (angle < 0.0) {
        angle += 360.0;
    }
    // Adding 360 to a tiny negative angle can round to exactly 360, so that case is folded to 0 to
    // keep the range half open.
    return angle >= 360.0 ? 0.0 : angle;
}

}  // namespace

// The reach r is in the box's own units, not in pixels; callers divide by the view scale first.
// With box (0, 0)-(10, 4) and r = 1, kxSelectHitRotateB lies at (11, -1). Kinds without a fixed
// place, such as the body, give a default point.
gePoint2 kxSelectTool::GetHandlePosition(int kind, const geBox2& box, double r)
{
    const gePoint2 a{box.minX, box.minY};
    const gePoint2 b{box.maxX, box.minY};
    const gePoint2 c{box.maxX, box.maxY};
    const gePoint2 d{box.minX, box.maxY};
    switch (kind) {
    case kxSelectHitCornerA:
        return a;
    case kxSelectHitCornerB:
        return b;
    case kxSelectHitCornerC:
        return c;
    case kxSelectHitCornerD:
        return d;
    case kxSelectHitCentre:
        return gePointMidpoint(a, c);
    case kxSelectHitBottom:
        return gePointMidpoint(a, b);
    case kxSelectHitTop:
        return gePointMidpoint(d, c);
    case kxSelectHitLeft:
        return gePointMidpoint(a, d);
    case kxSelectHitRight:
        return gePointMidpoint(b, c);
    case kxSelectHitRotateA:
        return a - gePoint2{r, r};
    case kxSelectHitRotateC:
        return c + gePoint2{r, r};
    case kxSelectHitRotateB:
        return b + gePoint2{r, -r};
    case kxSelectHitRotateD:
        return d + gePoint2{-r, r};
    default:
        return gePoint2();
    }
}

// For a side handle the result is the middle of the opposite side, level with the handle itself. A
// drag that starts at the handle's own position therefore has no extent along that side, and
// ComputeTransform leaves that axis unscaled.
gePoint2 kxSelectTool::GetOppositePoint(int kind, const geBox2& box)
{
    const double midX = (box.minX + box.maxX) * 0.5;
    const double midY = (box.minY + box.maxY) * 0.5;
    switch (kind) {
    case kxSelectHitCornerA:
    case kxSelectHitRotateA:
        return {box.maxX, box.maxY};
    case kxSelectHitCornerB:
    case kxSelectHitRotateB:
        return {box.minX, box.maxY};
    case kxSelectHitCornerC:
    case kxSelectHitRotateC:
        return {box.minX, box.minY};
    case kxSelectHitCornerD:
    case kxSelectHitRotateD:
        return {box.maxX, box.minY};
    case kxSelectHitLeft:
        return {box.maxX, midY};
    case kxSelectHitRight:
        return {box.minX, midY};
    case kxSelectHitTop:
        return {midX, box.minY};
    case kxSelectHitBottom:
        return {midX, box.maxY};
    default:
        return gePoint2();
    }
}

int kxSelectTool::hitTestHandles(kxCadImageView* view, const gePoint2& point, double tolerance,
                                 kxSelectionList& selection, gePoint2* out)
{
    if (selection.IsEmpty()) {
        return kxSelectHitNothing;
    }
    const geBox2 box = selection.GetBounds();
    if (box.IsEmpty()) {
        return kxSelectHitNothing;
    }
    // Dividing by the scale keeps the rotation handles at a constant distance on screen at every
    // zoom: at scale 3 the 9 pixels become 3 drawing units.
    const double r = kHandleReachPixels / view->GetScale();
    const double toleranceSquared = tolerance * tolerance;
    // The first handle in list order that lies within the tolerance wins, not the nearest one.
    // Squared lengths are compared to avoid a square root, and a point exactly at the tolerance
    // misses.
    const auto tryKinds = [&](std::initializer_list<int> kinds) {
        for (int kind : kinds) {
            const gePoint2 position = GetHandlePosition(kind, box, r);
            if ((position - point).LengthSquared() < toleranceSquared) {
                if (out != nullptr) {
                    *out = position;
                }
                return kind;
            }
        }
        return 0;
    };
    // The groups are tried in a fixed order: corners, centre, sides, rotation, body. On a box so
    // small that handles overlap, the earlier group takes the press. A group whose transform is
    // not allowed is skipped, so it cannot block a later one.
    int kind = 0;
    if (TransformAllowed(kxTransformScaleCorner) &&
        (kind = tryKinds({kxSelectHitCornerA, kxSelectHitCornerB, kxSelectHitCornerC, kxSelectHitCornerD})) != 0) {
        return kind;
    }
    if (TransformAllowed(kxTransformMove) && (kind = tryKinds({kxSelectHitCentre})) != 0) {
        return kind;
    }
    if (TransformAllowed(kxTransformStretchSide) &&
        (kind = tryKinds({kxSelectHitBottom, kxSelectHitTop, kxSelectHitLeft, kxSelectHitRight})) != 0) {
        return kind;
    }
    if (TransformAllowed(kxTransformRotate) &&
        (kind = tryKinds({kxSelectHitRotateA, kxSelectHitRotateC, kxSelectHitRotateB, kxSelectHitRotateD})) != 0) {
        return kind;
    }
    // The body comes last so that a handle lying over an object's outline can still be grabbed. It
    // needs the same permission as the centre handle, since both move the selection.
    if (TransformAllowed(kxTransformMove)) {
        kxHitTestRequest request(view, point, tolerance, kxHitSpans);
        if (selection.HitTest(request) && request.m_result) {
            if (out != nullptr) {
                *out = request.m_result->m_point;
            }
            return kxSelectHitBody;
        }
    }
    return kxSelectHitNothing;
}

void kxSelectTool::DrawHandles(kxCadImageView* view)
{
    if (view == nullptr || GetDocument() == nullptr) {
        return;
    }
    const geBox2 box = GetDocument()->GetSelection().GetBounds();
    if (box.IsEmpty()) {
        return;
    }
    // This must stay the same reach as in hitTestHandles, or the rotation handles would be drawn
    // away from where a press finds them.
    const double r = kHandleReachPixels / view->GetScale();
    const auto draw = [&](std::initializer_list<int> kinds, int halfSize, int32_t colour, bool filled) {
        for (int kind : kinds) {
            // Filled markers take kHandleColour inside whatever their outline colour is, so the
            // rotation handles show two colours.
            view->DrawMarker(GetHandlePosition(kind, box, r), halfSize, colour, false,
                             filled ? std::optional<int32_t>(kHandleColour) : std::nullopt);
        }
    };
    if (TransformAllowed(kxTransformScaleCorner)) {
        draw({kxSelectHitCornerA, kxSelectHitCornerB, kxSelectHitCornerC, kxSelectHitCornerD}, kHandleHalfSize,
             kHandleColour, false);
    }
    if (TransformAllowed(kxTransformStretchSide)) {
        draw({kxSelectHitBottom, kxSelectHitTop, kxSelectHitLeft, kxSelectHitRight}, kHandleHalfSize, kHandleColour,
             false);
    }
    if (TransformAllowed(kxTransformMove)) {
        draw({kxSelectHitCentre}, kHandleHalfSize, kHandleColour, false);
    }
    if (TransformAllowed(kxTransformRotate)) {
        draw({kxSelectHitRotateA, kxSelectHitRotateC, kxSelectHitRotateB, kxSelectHitRotateD}, kRotateHandleHalfSize,
             kRotateHandleColour, true);
    }
}

// The matrix runs from the start of the drag to the current point, not from the previous mouse
// move, so errors don't build up along the drag. The two modifiers change meaning with the kind:
// constrain locks a move to an axis, steps a rotation, and scales about the centre.
void kxSelectTool::ComputeTransform(kxCadImageView* view, int kind, const gePoint2& point, const gePoint2& anchor,
                                    const geBox2& box, bool constrain, bool alternate, geMatrix3& out)
{
    if (isMoveKind(kind)) {
        gePoint2 p = point;
        gePoint2 offset;
        // The offset is only meaningful when SnapMove returns true, and SnapMove is not called at
        // all for a tool without snapping.
        const bool snapped = m_usesSnapping && SnapMove(view, p, anchor, box, offset);
        if (snapped) {
            p += offset;
        }
        gePoint2 d = p - anchor;
        // A snap takes precedence over the axis lock, which would otherwise pull the selection off
        // the snapped point. Without a snap the larger component survives: (5, 2) becomes (5, 0),
        // and a tie such as (3, 3) keeps y.
        if (!snapped && constrain) {
            if (std::fabs(d.x) <= std::fabs(d.y)) {
                d.x = 0.0;
            } else {
                d.y = 0.0;
            }
        }
        out = geMatrix3::Translation(d);
        m_undoTextId = IDS_UNDO_MOVE;
        return;
    }
    if (isRotateKind(kind)) {
        // The pivot is the box centre, or with alternate the corner diagonally across from the
        // handle.
        const gePoint2 centre = alternate ? GetOppositePoint(kind, box) : box.Centre();
        double angle = angleBetween(anchor - centre, point - centre);
        if (constrain) {
            // This rounds to the nearest step: 38 gives 2 whole steps with 8 left over, more than
            // 7.5, so the angle becomes 45. Exactly half a step rounds down, so 37.5 becomes 30.
            double steps = std::trunc(angle / kRotationStep);
            if (std::fabs(angle - kRotationStep * steps) > kRotationStep * 0.5) {
                steps += 1.0;
            }
            angle = kRotationStep * steps;
        }
        out = geMatrix3::Rotation(centre, angle);
        m_undoTextId = IDS_UNDO_ROTATE;
        return;
    }
    // Scaling about the centre keeps the middle of the box in place and moves both sides;
    // otherwise the opposite corner or side stays put.
    const gePoint2 a = constrain ? box.Centre() : GetOppositePoint(kind, box);
    gePoint2 p = point;
    // Corner drags keep their proportions by default, and alternate frees them. Side handles skip
    // this, as they change one axis only.
    if (!alternate && IsCornerKind(kind)) {
        p = KeepAspect(kind, anchor, point, a);
    }
    const double dx = anchor.x - a.x;
    const double dy = anchor.y - a.y;
    // The factor is the new distance from the fixed point over the old one. With the fixed point
    // at x = 10 and a handle dragged from 0 to -10, it is -20 / -10 = 2. Dragging past the fixed
    // point makes it negative, which mirrors the selection. An axis without extent gets 1 instead
    // of a division by zero.
    const double sx = dx != 0.0 ? (p.x - a.x) / dx : 1.0;
    const double sy = dy != 0.0 ? (p.y - a.y) / dy : 1.0;
    out = geMatrix3::ScalingAbout(a, {sx, sy});
    m_undoTextId = IDS_UNDO_SIZE;
}

gePoint2 kxSelectTool::KeepAspect(int, const gePoint2& start, const gePoint2& current, const gePoint2& anchor)
{
    const double dx0 = start.x - anchor.x;
    const double dy0 = start.y - anchor.y;
    const bool bothSet = dx0 != 0.0 && dy0 != 0.0;
    const double ratio = bothSet ? std::fabs(dx0 / dy0) : 1.0;
    double f = current.x - anchor.x;
    double g = current.y - anchor.y;
    // A zero offset would reduce both sides to zero once the proportions are applied. The small
    // value avoids that and also gives the sign tests below a side to choose.
    if (f == 0.0) {
        f = 0.001;
    }
    if (g == 0.0) {
        g = 0.001;
    }
    const double signX = f < 0.0 ? -1.0 : 1.0;
    const double signY = g < 0.0 ? -1.0 : 1.0;
    double absF = std::fabs(f);
    double absG = std::fabs(g);
    // The smaller of the two offsets is kept and the other is derived from it. With a start offset
    // of (20, 10) the ratio is 2, so a cursor at (30, 12) from the anchor gives (24, 12), a factor
    // of 1.2 on both axes. A start offset that is flat on one axis has no ratio, and the cursor's
    // offsets stand.
    if (bothSet) {
        if (absF < absG) {
            absG = absF / ratio;
        } else {
            absF = absG * ratio;
        }
    }
    return anchor + gePoint2{signX * absF, signY * absG};
}

bool kxSelectTool::SnapMove(kxCadImageView* view, const gePoint2& current, const gePoint2& start,
                            const geBox2& box, gePoint2& offset)
{
    gePoint2 snapped;
    int cursor = 0;
    // The cursor itself has priority; the box's points are tried only when it finds nothing.
    if (Snap(view, current, snapped, cursor, gePoint2())) {
        offset = snapped - current;
        view->SetViewCursor(cursor);
        return true;
    }
    if (box.IsEmpty() || start.IsUnset()) {
        return false;
    }
    const gePoint2 m = current - start;
    // These are the points where the box's centre and corners would land with the unsnapped move.
    // Their order is their priority: the first one that snaps wins, even if a later one is closer
    // to its target.
    const gePoint2 candidates[] = {box.Centre() + m, gePoint2{box.minX, box.minY} + m,
                                   gePoint2{box.minX, box.maxY} + m, gePoint2{box.maxX, box.maxY} + m,
                                   gePoint2{box.maxX, box.minY} + m};
    for (const gePoint2& candidate : candidates) {
        if (Snap(view, candidate, snapped, cursor, gePoint2())) {
            // The offset is measured from the candidate but added to the cursor by the caller,
            // which shifts the whole box equally. If the moved centre (8, 5) snaps to (8, 6), the
            // offset (0, 1) turns a move of (3, 0) into (3, 1).
            offset = snapped - candidate;
            view->SetViewCursor(cursor);
            return true;
        }
    }
    // An earlier mouse move may have left a snap cursor showing, so it is reset once nothing
    // snaps.
    view->SetViewCursor(m_handleMode ? kxCursorHandleMode : 0);
    return false;
}

void kxSelectTool::DrawDragOutline(kxCadImageView* view, kxSelectionList& selection, const geMatrix3& matrix)
{
    for (kxCadObject* object : selection.GetObjects()) {
        object->DrawTransformed(view, matrix, kOutlineColour);
    }
}

void kxSelectTool::beginHandleDrag(kxCadImageView* view, int kind, const gePoint2& anchor)
{
    m_dragKind = kind;
    m_dragAnchor = anchor;
    // The box is captured once at the press, and each later matrix is computed from it.
    m_dragBox = GetDocument()->GetSelection().GetBounds();
    // m_dragMatrix still holds its previous value here; the cleared flag keeps moveHandleDrag from
    // erasing an outline that was not drawn in this drag.
    m_dragged = false;
    if (kind != kxSelectHitBody) {
        view->InvalidateAll(true);
    }
}

void kxSelectTool::moveHandleDrag(kxCadImageView* view, int flags, const gePoint2& point)
{
    kxSelectionList& selection = GetDocument()->GetSelection();
    const bool constrain = (flags & kxMouseShift) != 0;
    const bool alternate = kxIsAltDown();
    // The old outline has to be erased before ComputeTransform overwrites m_dragMatrix, because
    // XOR only cancels when exactly the same shape is drawn again.
    if (m_dragged) {
        DrawDragOutline(view, selection, m_dragMatrix);
    }
    ComputeTransform(view, m_dragKind, point, m_dragAnchor, m_dragBox, constrain, alternate, m_dragMatrix);
    DrawDragOutline(view, selection, m_dragMatrix);
    m_dragged = true;
}

void kxSelectTool::finishHandleDrag(kxCadImageView* view, const QPoint& pixel)
{
    kxDrawingDocument* document = GetDocument();
    kxSelectionList& selection = document->GetSelection();
    if (m_dragged && !m_dragMatrix.IsInvertible()) {
        // A size handle released on its anchor's line scales by 0: nothing
        // can be drawn, recorded or undone from that, so the drag counts as
        // one that did not move.
        DrawDragOutline(view, selection, m_dragMatrix);
        m_dragged = false;
    }
    if (m_dragged) {
        // Ctrl is read at release, so it can be pressed or let go during the drag. More than 2
        // pixels on either axis is enough: 3 pixels sideways copies, 2 still transforms the
        // originals. The pixel serves only this test; the transform is the matrix of the last
        // mouse move.
        const bool copy = kxIsControlDown() && (std::abs(pixel.x() - m_pressPixel.x()) > kCopyPixels ||
                                                std::abs(pixel.y() - m_pressPixel.y()) > kCopyPixels);
        if (copy) {
            // The batch joins the paste and the transform into one undo step under the drag's own
            // text.
            umUndoBatch batch(*view, m_undoTextId);
            // If copying or pasting fails, nothing is transformed and no transform state is
            // recorded, so the originals stay where they were.
            if (document->CopySelectionToClipboard() && document->PasteFromClipboard(1)) {
                selection.TransformAll(m_dragMatrix);
                view->AddUndoState(umVectorTransformState::Create(m_undoTextId, &selection, m_dragMatrix));
            }
            batch.Close();
        } else {
            selection.TransformAll(m_dragMatrix);
            view->AddUndoState(umVectorTransformState::Create(m_undoTextId, &selection, m_dragMatrix));
        }
    } else if (m_dragKind == kxSelectHitBody && m_handleMode) {
        // A press on the body released without any movement counts as a click, which ends handle
        // mode unless it is sticky.
        LeaveHandleMode();
    }
    endDrag();
}
