/*
 * Turns mouse and key events into movement of the view. The pan tool captures the mouse on a left
 * press, remembers the world point under it, and pans on each move while the button stays down.
 * m_grabbing and m_anchor form one state: a press sets both, and stopGrabbing clears both. The
 * zoom tool leaves the drag to its base class and decides in CreateObject between a dragged box
 * and a click.
 */
#include "cad/pan_zoom_tool.h"

#include "cad/drawing_document.h"
#include "cad/view.h"

// --- kxPanTool

kxPanTool::kxPanTool(kxDrawingDocument* document, int cursorId) : kxCadTool("kxPanTool", document), m_cursorId(cursorId)
{
}

bool kxPanTool::Activate(kxCadImageView* view)
{
    m_grabbing = false;
    m_anchor.SetUnset();
    if (view != nullptr) {
        view->SetViewCursor(m_cursorId);
    }
    return true;
}

void kxPanTool::Deactivate(kxCadImageView* view)
{
    // The capture is released and the grab cleared before the base class does its own part.
    ReleaseMouse();
    stopGrabbing();
    kxCadTool::Deactivate(view);
}

void kxPanTool::stopGrabbing()
{
    m_grabbing = false;
    m_anchor.SetUnset();
}

void kxPanTool::OnLButtonDown(const kxMouseEvent& event)
{
    kxCadImageView* view = event.view;
    // Another window holds the mouse: this press belongs to it.
    if (view != nullptr && view->GetWindow() != nullptr && view->GetWindow()->IsMouseCaptured()) {
        return;
    }
    CaptureMouse(view);
    m_grabbing = true;
    m_anchor = event.world;
}

void kxPanTool::OnMouseMove(const kxMouseEvent& event)
{
    kxCadTool::OnMouseMove(event);
    kxCadImageView* view = event.view;
    if (GetDocument() == nullptr || view == nullptr) {
        return;
    }
    view->SetViewCursor(m_cursorId);
    // The button flag comes from this very event, while m_grabbing covers Escape, which ends the
    // grab even if the button is still held.
    if (IsCaptured() && (event.flags & kxMouseLeftButton) != 0 && m_grabbing) {
        view->PanBy(m_anchor, event.world);
        // The origin moved: the grabbed point is what lies under the cursor now.
        m_anchor = view->PixelToWorld(QPoint(event.px, event.py));
    }
}

void kxPanTool::OnLButtonUp(const kxMouseEvent&)
{
    ReleaseMouse();
    stopGrabbing();
}

void kxPanTool::OnRButtonUp(const kxMouseEvent&)
{
    ReleaseMouse();
    stopGrabbing();
    if (kxDrawingDocument* document = GetDocument()) {
        document->SelectSelectTool(0, false);
    }
}

void kxPanTool::OnKeyDown(const kxKeyEvent& event)
{
    if (event.key != kxKeyEscape) {
        return;
    }
    stopGrabbing();
    if (kxDrawingDocument* document = GetDocument()) {
        document->SelectSelectTool(0, false);
    }
}

// --- kxZoomTool

kxZoomTool::kxZoomTool(kxDrawingDocument* document, int cursorId) : kxDrawTool("kxZoomTool", document, cursorId)
{
    m_clickCompletes = true;
}

bool kxZoomTool::Activate(kxCadImageView* view)
{
    if (view != nullptr) {
        view->SetViewCursor(m_cursorId);
    }
    return true;
}

void kxZoomTool::CreateObject(kxCadImageView* view, int flags, int px, int py, const gePoint2&)
{
    if (view == nullptr) {
        return;
    }
    geBox2 box;
    // The band's box is read only after a real drag; if either test fails the release counts as a
    // click.
    if (hasDraggedBox(view) && m_band.GetBox(box)) {
        view->ZoomToBox(box, kxCadImageView::kZoomBorder);
        return;
    }
    // Shift negates the count: a plain click passes 2 steps, a Shift click -2.
    view->Zoom(px, py, (flags & kxMouseShift) != 0 ? -kClickZoomSteps : kClickZoomSteps);
}
