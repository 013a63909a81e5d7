/*
 * Turns mouse drags in the 2D view into rectangles, ellipses and circles on the active layer. A
 * press captures the mouse and starts a band, moves stretch it and pass the changed box to the
 * panel's form, and the release either builds a shape from the band's box or is handled as a
 * click. The band's box is the state that previews, form updates and shape creation share, so it
 * has to stay readable until CreateObject has run. The shape tools override the hooks of the base
 * tool and hand their result to addShape, which takes ownership, records the undo step and selects
 * the shape.
 */
#include "cad/draw_tool.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "cad/cad_layer.h"
#include "cad/cad_layer_manager.h"
#include "cad/cad_object.h"
#include "cad/cursor_hit_info.h"
#include "cad/draw_tool_forms.h"
#include "cad/drawing_document.h"
#include "cad/selection_list.h"
#include "cad/shape_builders.h"
#include "cad/vector_undo_states.h"
#include "cad/view_seams.h"
#include "core/matrix3.h"
#include "generated/string_ids.h"

namespace {

// The circle form takes a dragged box only when both sides exceed this many
// pick distances, so a circle does not collapse while the drag starts.
constexpr double kCircleFormMinimumPicks = 2.0;

// Converts the view's pick radius to world units, so the tolerance shrinks as the user zooms in: 4
// pixels at 8 pixels per unit give 0.5 units. The view must not be null; callers test it first.
double pickTolerance(const kxCadImageView* view)
{
    return view->GetPickPixels() / view->GetScale();
}

}  // namespace

// The cast goes sideways from the panel form to an interface it may also derive. With no form, or
// one of another kind, the result is null, so callers test only the pointer.
kxRectangleEllipseFormSeam* GetRectangleEllipseForm()
{
    return dynamic_cast<kxRectangleEllipseFormSeam*>(GetDrawingPanelForm());
}

kxCircleFormSeam* GetCircleForm()
{
    return dynamic_cast<kxCircleFormSeam*>(GetDrawingPanelForm());
}

// --- kxDrawTool

kxDrawTool::kxDrawTool(std::string_view name, kxDrawingDocument* document, int cursorId)
    : kxCadTool(name, document), m_cursorId(cursorId)
{
}

void kxDrawTool::CreateObject(kxCadImageView*, int, int, int, const gePoint2&) {}

bool kxDrawTool::CanEdit(kxCadObject*)
{
    return false;
}

void kxDrawTool::OnDraw(kxCadImageView* view, bool beforeObjects)
{
    // The paint has covered the tip: its saved pixels are stale.
    HideTip(nullptr);
    // DrawDocument calls this twice per paint. The band is drawn only in the second pass,
    // otherwise the objects would be painted over it.
    if (!beforeObjects && IsDragging() && m_drawBand) {
        m_band.Draw(view);
    }
}

gePoint2 kxDrawTool::snapAndShowCursor(kxCadImageView* view, const gePoint2& raw)
{
    // Both results are preset to the raw point and the tool's own cursor, which is what remains
    // when the tool does not snap.
    gePoint2 snapped = raw;
    int cursor = m_cursorId;
    if (UsesSnapping()) {
        Snap(view, raw, snapped, cursor, gePoint2());
    }
    if (view != nullptr) {
        view->SetViewCursor(cursor);
    }
    return snapped;
}

// Capturing the mouse is what makes IsDragging true; there is no separate drag flag. The band, the
// last point and pressPoint all start at the same snapped point, so a release without a move
// leaves no box larger than the pick distance.
void kxDrawTool::OnLButtonDown(const kxMouseEvent& event)
{
    kxCadImageView* view = event.view;
    CaptureMouse(view);
    const gePoint2 point = snapAndShowCursor(view, event.world);
    m_pressPixel = QPoint(event.px, event.py);
    m_pressWorld = point;
    m_lastPoint = point;
    m_band.Start(m_pressPixel, point);
    pressPoint = point;
}

void kxDrawTool::OnMouseMove(const kxMouseEvent& event)
{
    kxCadTool::OnMouseMove(event);
    if (GetDocument() == nullptr) {
        return;
    }
    kxCadImageView* view = event.view;
    const gePoint2 point = snapAndShowCursor(view, event.world);
    ShowStatusPosition(point);
    // Shift and Ctrl are read afresh on each move, so pressing or releasing them in mid-drag
    // changes the box at the next move. The tool's fixed settings override a key that is not held.
    const bool fromCentre = m_alwaysFromCentre || (event.flags & kxMouseShift) != 0;
    const bool square = m_alwaysSquare || (event.flags & kxMouseControl) != 0;
    // The button flag is tested as well as the capture, so a move reported without the left button
    // does not stretch the band.
    if (IsDragging() && (event.flags & kxMouseLeftButton) != 0) {
        m_band.Move(view, QPoint(event.px, event.py), point, fromCentre, square, m_drawBand);
    }
    m_lastPoint = point;
}

// One long side is enough: with a tolerance of 0.5, a box of 3 x 0 is a drag, while 0.5 x 0.5 is
// still a click because the comparison is strict. Without a view there is no tolerance to compare
// with, and the answer is false.
bool kxDrawTool::hasDraggedBox(kxCadImageView* view) const
{
    geBox2 box;
    return view != nullptr && m_band.GetBox(box) && std::max(box.Width(), box.Height()) > pickTolerance(view);
}

// Ends the drag first and then decides between a dragged box and a click. A click tries, in this
// order, to select an editable object under the point, to complete the tool, and to clear the
// selection. Each path leaves pressPoint unset for the next press.
void kxDrawTool::OnLButtonUp(const kxMouseEvent& event)
{
    if (!IsDragging()) {
        return;
    }
    kxCadImageView* view = event.view;
    // A pressPoint that is still set takes precedence; the event's position is snapped only when
    // it is unset.
    const gePoint2 release = pressPoint.IsUnset() ? snapAndShowCursor(view, event.world) : pressPoint;
    if (m_drawBand) {
        m_band.Erase(view, true);
    }
    ReleaseMouse();
    kxDrawingDocument* document = GetDocument();
    // The box is read after the band was erased, and CreateObject reads it again, so Erase must
    // leave it intact. A null document also goes this way, since the click handling below needs
    // one; addShape then deletes whatever was built.
    if (hasDraggedBox(view) || document == nullptr) {
        pressPoint.SetUnset();
        CreateObject(view, event.flags, event.px, event.py, release);
        return;
    }
    // A click.
    if (view != nullptr) {
        kxHitTestRequest request(view, release, pickTolerance(view), kxHitNodes | kxHitSpans);
        // An object that CanEdit refuses does not count as a hit, so a click on it goes on as if
        // it had met empty space.
        if (document->GetLayerManager().HitTest(request) && request.m_result && request.m_result->m_object != nullptr &&
            CanEdit(request.m_result->m_object)) {
            if (!document->GetSelection().IsEmpty()) {
                document->ClearSelectionAndUpdate();
            }
            document->GetSelection().AddObject(request.m_result->m_object);
            document->InvalidateFirstView();
            pressPoint.SetUnset();
            return;
        }
    }
    if (m_clickCompletes) {
        pressPoint.SetUnset();
        CreateObject(view, event.flags, event.px, event.py, release);
        return;
    }
    if (!document->GetSelection().IsEmpty()) {
        document->ClearSelectionAndUpdate();
        document->InvalidateFirstView();
    }
    pressPoint.SetUnset();
}

void kxDrawTool::OnRButtonUp(const kxMouseEvent&)
{
    finish();
}

void kxDrawTool::OnKeyDown(const kxKeyEvent& event)
{
    if (event.key == kxKeyEscape) {
        finish();
    }
}

// Erases the band before the mouse is released, while the drag state still holds.
void kxDrawTool::Deactivate(kxCadImageView* view)
{
    if (IsDragging()) {
        if (m_drawBand) {
            m_band.Erase(view, true);
        }
        ReleaseMouse();
        pressPoint.SetUnset();
    }
    // Restarting the band at default points drops the box of the old drag, so it is not taken for
    // a current one when the tool is used again.
    m_band.Start(QPoint(), gePoint2());
    kxCadTool::Deactivate(view);
}

void kxDrawTool::finish()
{
    if (kxCadFrame* frame = kxFrame()) {
        if (kxDrawingPanelForm* form = frame->GetDrawingPanelForm()) {
            // Asked before the form is destroyed, because the pointer must not be used afterwards.
            const bool exclusive = form->IsExclusiveForm();
            frame->DestroyCurrentForm();
            if (exclusive) {
                frame->CreateDrawingToolbars();
            }
        }
    }
    // This deactivates the tool: nothing of it is touched afterwards.
    if (kxDrawingDocument* document = GetDocument()) {
        document->SelectSelectTool(0, false);
    }
}

// Owns the object from the call on: it is deleted when there is no document or active layer,
// otherwise the layer takes it. Callers therefore pass a released pointer and must not delete it
// themselves.
void kxDrawTool::addShape(kxCadImageView* view, kxCadObject* object, StringId undoText)
{
    kxDrawingDocument* document = GetDocument();
    if (object == nullptr || document == nullptr) {
        delete object;
        return;
    }
    kxCadLayer* layer = document->GetLayerManager().GetActiveLayer();
    if (layer == nullptr) {
        delete object;
        return;
    }
    layer->AddObject(object);
    // The step is recorded through the view when there is one, which is then repainted, and
    // directly in the document otherwise, so undo works without a view too.
    auto state = std::make_unique<umVectorCreateState>(undoText, object);
    if (view != nullptr) {
        view->AddUndoState(std::move(state));
        view->InvalidateAll(true);
    } else {
        document->AddUndoState(std::move(state));
    }
    kxSelectionList& selection = document->GetSelection();
    selection.DeselectAll();
    selection.AddObject(object);
    if (kxCadApplication* application = kxApplication()) {
        application->UpdateSelectionPane();
    }
}

namespace {

// The active layer, made visible (and its monitors told) when hidden.
void showActiveLayer(kxDrawingDocument* document)
{
    if (document == nullptr) {
        return;
    }
    kxCadLayer* layer = document->GetLayerManager().GetActiveLayer();
    // Monitors are told only when the visibility really changes; a layer already shown causes no
    // notification.
    if (layer != nullptr && !layer->IsVisible()) {
        layer->SetVisible(true);
        layer->NotifyChanged();
    }
}

}  // namespace

// --- kxDrawRectangleTool

kxDrawRectangleTool::kxDrawRectangleTool(kxDrawingDocument* document, int cursorId)
    : kxDrawTool("kxDrawRectangleTool", document, cursorId)
{
    SetUsesSnapping(true);
}

void kxDrawRectangleTool::OnMouseMove(const kxMouseEvent& event)
{
    kxCadImageView* view = event.view;
    HideTip(view);
    geBox2 before;
    // Taken before the base handler moves the band, so that the form is updated only when this
    // move really changed the box.
    m_band.GetBox(before);
    kxDrawTool::OnMouseMove(event);
    if (IsDragging() || m_lastPoint.IsUnset()) {
        geBox2 box;
        if (m_band.GetBox(box) && !(box == before)) {
            if (kxRectangleEllipseFormSeam* form = GetRectangleEllipseForm()) {
                // The form's own radius is handed back to it, so dragging changes size and
                // position but keeps the corner kind and radius.
                form->SetFromBox(box, form->GetSignedCornerRadius());
            }
        }
    }
    if (!IsDragging()) {
        ShowPositionTip(view, QPoint(event.px, event.py), m_lastPoint);
    }
}

void kxDrawRectangleTool::CreateObject(kxCadImageView* view, int, int, int, const gePoint2&)
{
    showActiveLayer(GetDocument());
    geBox2 box;
    if (!m_band.GetBox(box)) {
        return;
    }
    // Without a matching form the corners stay square. The size and lower-left corner come from
    // the band, not the form: a box from (2, 3) to (10, 7) makes an 8 x 4 rectangle at (2, 3).
    double radius = 0.0;
    if (kxRectangleEllipseFormSeam* form = GetRectangleEllipseForm()) {
        radius = form->GetSignedCornerRadius();
    }
    std::unique_ptr<kxCadPolyline> shape = CreateCadRectangle(box.Width(), box.Height(), {box.minX, box.minY}, radius);
    if (shape) {
        addShape(view, shape.release(), IDS_UNDO_CREATE_RECTANGLE);
    }
}

bool kxDrawRectangleTool::CanEdit(kxCadObject* object)
{
    kxRectangleEllipseFormSeam* form = GetRectangleEllipseForm();
    // MatchSelectedShape needs somewhere to put the radius; only its yes or no matters here.
    double radius = 0.0;
    return form != nullptr && form->MatchSelectedShape(object, radius);
}

// --- kxDrawEllipseTool

kxDrawEllipseTool::kxDrawEllipseTool(kxDrawingDocument* document, int cursorId)
    : kxDrawEllipseTool("kxDrawEllipseTool", document, cursorId)
{
}

// Shared with the circle tool, which so inherits all these settings. The band still tracks the box
// but is not drawn, because the shape preview takes its place, and each drag is measured from the
// centre as if Shift were held.
kxDrawEllipseTool::kxDrawEllipseTool(std::string_view name, kxDrawingDocument* document, int cursorId)
    : kxDrawTool(name, document, cursorId)
{
    SetUsesSnapping(true);
    m_drawBand = false;
    m_alwaysFromCentre = true;
}

void kxDrawEllipseTool::drawPreview(kxCadImageView* view, const geBox2& box)
{
    // Flat boxes have no outline to draw. The test depends only on the view and the box, so the
    // erasing call skips exactly what the drawing call skipped and the XOR pair stays balanced.
    if (view == nullptr || box.IsEmpty() || box.Width() == 0.0 || box.Height() == 0.0) {
        return;
    }
    std::unique_ptr<kxCadContour> shape = CreateCadEllipse(box.Width(), box.Height(), {box.minX, box.minY});
    if (shape) {
        shape->DrawTransformed(view, geMatrix3::Identity(), kBandColour);
    }
}

// A non-empty m_previewBox means that a preview is on the screen. Erasing uses that stored box
// rather than the band's, which may have moved since. One call either erases or draws, so moving
// the preview takes two calls, with the band's move between them.
void kxDrawEllipseTool::togglePreview(kxCadImageView* view)
{
    if (!m_previewBox.IsEmpty()) {
        drawPreview(view, m_previewBox);
        m_previewBox.Reset();
        return;
    }
    geBox2 box;
    if (m_band.GetBox(box)) {
        drawPreview(view, box);
        m_previewBox = box;
    }
}

void kxDrawEllipseTool::OnDraw(kxCadImageView* view, bool beforeObjects)
{
    kxDrawTool::OnDraw(view, beforeObjects);
    // The paint covered the preview: draw it again over the new image.
    if (!beforeObjects && IsDragging() && !m_previewBox.IsEmpty()) {
        // Draws directly instead of toggling: a toggle would empty m_previewBox, and the next move
        // would leave this preview on the screen.
        drawPreview(view, m_previewBox);
    }
}

void kxDrawEllipseTool::boxChanged(kxCadImageView*, const geBox2& box)
{
    if (kxRectangleEllipseFormSeam* form = GetRectangleEllipseForm()) {
        form->SetFromBox(box, 0.0);
    }
}

// During a drag the order is fixed: erase the old preview, let the base move the band, draw the
// new preview, then tell the form if the box changed. Without a drag the base draw tool is
// bypassed, so hovering leaves m_lastPoint alone.
void kxDrawEllipseTool::OnMouseMove(const kxMouseEvent& event)
{
    if (GetDocument() == nullptr) {
        return;
    }
    kxCadImageView* view = event.view;
    HideTip(view);
    if (IsDragging()) {
        geBox2 before;
        m_band.GetBox(before);
        if (!m_previewBox.IsEmpty()) {
            togglePreview(view);
        }
        kxDrawTool::OnMouseMove(event);
        togglePreview(view);
        geBox2 box;
        if (m_band.GetBox(box) && !(box == before)) {
            boxChanged(view, box);
        }
        return;
    }
    kxCadTool::OnMouseMove(event);
    const gePoint2 point = snapAndShowCursor(view, event.world);
    ShowStatusPosition(point);
    ShowPositionTip(view, QPoint(event.px, event.py), point);
}

void kxDrawEllipseTool::OnLButtonUp(const kxMouseEvent& event)
{
    if (!IsDragging()) {
        return;
    }
    kxCadImageView* view = event.view;
    // The preview has to go before the base handler runs, since that may add the shape and
    // repaint.
    if (!m_previewBox.IsEmpty()) {
        togglePreview(view);
    }
    // Both values are saved before the base handler ends the drag, as they decide afterwards
    // whether this was a click.
    const bool dragged = hasDraggedBox(view);
    const gePoint2 last = m_lastPoint;
    kxDrawTool::OnLButtonUp(event);
    if (dragged || GetDocument() == nullptr || last.IsUnset()) {
        return;
    }
    // The base has already dealt with the click, so an editable shape under the cursor is selected
    // by the time the form is called.
    clicked(view, last);
}

void kxDrawEllipseTool::Deactivate(kxCadImageView* view)
{
    if (!m_previewBox.IsEmpty()) {
        togglePreview(view);
    }
    kxDrawTool::Deactivate(view);
}

void kxDrawEllipseTool::clicked(kxCadImageView*, const gePoint2& point)
{
    // The form works on the current selection: it changes a selected shape of its kind, or else
    // adds a new one at the point.
    if (kxRectangleEllipseFormSeam* form = GetRectangleEllipseForm()) {
        form->SetAnchorPoint(point);
        form->CreateOrUpdateShape();
    }
}

void kxDrawEllipseTool::CreateObject(kxCadImageView* view, int, int, int, const gePoint2&)
{
    // Unlike the rectangle and circle tools, this one creates nothing unless its form is open.
    if (GetRectangleEllipseForm() == nullptr) {
        return;
    }
    showActiveLayer(GetDocument());
    geBox2 box;
    if (!m_band.GetBox(box)) {
        return;
    }
    std::unique_ptr<kxCadContour> shape = CreateCadEllipse(box.Width(), box.Height(), {box.minX, box.minY});
    if (shape) {
        addShape(view, shape.release(), IDS_UNDO_CREATE_ELLIPSE);
    }
}

bool kxDrawEllipseTool::CanEdit(kxCadObject* object)
{
    kxRectangleEllipseFormSeam* form = GetRectangleEllipseForm();
    double radius = 0.0;
    return form != nullptr && form->MatchSelectedShape(object, radius);
}

// --- kxDrawCircleTool

namespace {

// The circle through the box's corners: its diagonal is the diameter.
double circleDiameter(const geBox2& box)
{
    // A box of 6 x 8 gives a diameter of 10, so the circle encloses the box and touches its four
    // corners instead of fitting inside it.
    return std::hypot(box.Width(), box.Height());
}

}  // namespace

kxDrawCircleTool::kxDrawCircleTool(kxDrawingDocument* document, int cursorId)
    : kxDrawEllipseTool("kxDrawCircleTool", document, cursorId)
{
}

void kxDrawCircleTool::drawPreview(kxCadImageView* view, const geBox2& box)
{
    if (view == nullptr || box.IsEmpty() || box.Width() == 0.0 || box.Height() == 0.0) {
        return;
    }
    std::unique_ptr<kxCadContour> shape = CreateCadCircle(circleDiameter(box), box.Centre());
    if (shape) {
        shape->DrawTransformed(view, geMatrix3::Identity(), kBandColour);
    }
}

void kxDrawCircleTool::boxChanged(kxCadImageView* view, const geBox2& box)
{
    if (view == nullptr) {
        return;
    }
    // With 4 pick pixels at a scale of 2 the tolerance is 2 and the minimum 4: a box of 5 x 5
    // reaches the form, one of 10 x 3 does not, and the form keeps its earlier values.
    const double minimum = kCircleFormMinimumPicks * pickTolerance(view);
    if (box.Width() <= minimum || box.Height() <= minimum) {
        return;
    }
    if (kxCircleFormSeam* form = GetCircleForm()) {
        form->SetCircleFromPoints(box);
    }
}

void kxDrawCircleTool::clicked(kxCadImageView*, const gePoint2& point)
{
    // Clearing the selection first makes the form add a new circle rather than change a selected
    // one. The document is not tested here because OnLButtonUp returns before this call when there
    // is none.
    GetDocument()->ClearSelectionAndUpdate();
    if (kxCircleFormSeam* form = GetCircleForm()) {
        form->SetCentre(point);
        form->CreateOrUpdateCircle(true);
    }
}

void kxDrawCircleTool::CreateObject(kxCadImageView* view, int, int, int, const gePoint2&)
{
    showActiveLayer(GetDocument());
    geBox2 box;
    if (!m_band.GetBox(box)) {
        return;
    }
    // Built from the same diameter and centre as the preview, so the result matches what was
    // shown. The minimum size for the form does not apply here.
    std::unique_ptr<kxCadContour> shape = CreateCadCircle(circleDiameter(box), box.Centre());
    if (shape) {
        addShape(view, shape.release(), IDS_UNDO_CREATE_CIRCLE);
    }
}

bool kxDrawCircleTool::CanEdit(kxCadObject* object)
{
    kxCircleFormSeam* form = GetCircleForm();
    return form != nullptr && form->IsCircleObject(object);
}
