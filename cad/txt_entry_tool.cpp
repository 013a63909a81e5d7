/*
 * Feeds clicks in the drawing to the text form and leaves picking and selecting to the base select
 * tool. Deactivate, OnDraw and OnLButtonUp keep no pointer to the form but ask GetTextForm afresh,
 * so a form that is no longer shown is simply not found. The selection decides what happens: with
 * one OnDraw outlines the layout box, without one OnLButtonUp sets the anchor.
 */
#include "cad/txt_entry_tool.h"

#include <vector>

#include "cad/cad_object.h"
#include "cad/drawing_document.h"
#include "cad/selection_list.h"
#include "cad/view.h"
#include "cad/view_seams.h"

kxTextFormSeam* GetTextForm()
{
    return dynamic_cast<kxTextFormSeam*>(GetDrawingPanelForm());
}

kxTxtEntryTool::kxTxtEntryTool(kxDrawingDocument* document) : kxSelectTool("kxTxtEntryTool", document, true, true) {}

bool kxTxtEntryTool::Activate(kxCadImageView*)
{
    return true;
}

void kxTxtEntryTool::Deactivate(kxCadImageView* view)
{
    if (view != nullptr) {
        kxDrawingDocument* document = GetDocument();
        if (document == nullptr) {
            return;
        }
        if (!document->GetSelection().IsEmpty()) {
            view->InvalidateAll(true);
        }
    }
    kxCadFrame* frame = kxFrame();
    // Without the test for the text form, leaving this tool would destroy whatever other form the
    // panel shows by then.
    if (frame != nullptr && GetTextForm() != nullptr) {
        frame->DestroyCurrentForm();
        frame->CreateDrawingToolbars();
    }
}

void kxTxtEntryTool::OnDraw(kxCadImageView* view, bool beforeObjects)
{
    kxSelectTool::OnDraw(view, beforeObjects);
    kxDrawingDocument* document = GetDocument();
    // The box belongs to the pass before the objects, so the objects are painted over it.
    if (!beforeObjects || view == nullptr || document == nullptr || document->GetSelection().IsEmpty()) {
        return;
    }
    const kxTextFormSeam* form = GetTextForm();
    if (form == nullptr) {
        return;
    }
    const geBox2 box = form->GetLayoutBox();
    if (box.IsEmpty()) {
        return;
    }
    view->SetPen(kLayoutBoxColour, false);
    // The first corner is repeated to close the outline: a box from 0,0 to 40,10 gives 0,0 40,0
    // 40,10 0,10 0,0.
    const std::vector<gePoint2> outline = {
        {box.minX, box.minY}, {box.maxX, box.minY}, {box.maxX, box.maxY}, {box.minX, box.maxY}, {box.minX, box.minY}};
    view->DrawPointArray(outline, static_cast<int>(outline.size()), false);
}

void kxTxtEntryTool::OnLButtonUp(const kxMouseEvent& event)
{
    // The base handles the click first, so the test below sees the selection the click has left
    // behind.
    kxSelectTool::OnLButtonUp(event);
    kxDrawingDocument* document = GetDocument();
    if (event.world.IsUnset() || document == nullptr || !document->GetSelection().IsEmpty()) {
        return;
    }
    kxTextFormSeam* form = GetTextForm();
    if (form != nullptr && !form->IsAutoLayoutRole()) {
        form->SetAnchorPoint(event.world.x, event.world.y);
    }
}

void kxTxtEntryTool::OnLButtonDblClk(const kxMouseEvent&) {}

void kxTxtEntryTool::SetCursorForHit(kxCadImageView* view, int kind)
{
    if (view != nullptr && kind == kxSelectHitNothing && !IsHandleMode()) {
        view->SetViewCursor(kxCursorTextEntry);
        return;
    }
    kxSelectTool::SetCursorForHit(view, kind);
}

bool kxTxtEntryTool::TransformAllowed(int kinds)
{
    const bool allowed = kxSelectTool::TransformAllowed(kinds);
    if (allowed) {
        m_transformMask &= ~kxTransformRotate;
    }
    return allowed;
}
