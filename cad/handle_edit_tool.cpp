/*
 * Edits the nodes of one selected object through a list of handles made by that object. With
 * nothing selected, presses and keys go to the base select tool, and a release that selects an
 * object builds its list. With a list, a press on a handle starts a drag and a press elsewhere
 * starts a selection box. Moves change the handles and draw feedback; the release records undo and
 * then writes the handles into the object. Handle pointers belong to the list, so drag state must
 * be cleared when the list is replaced, and the list rebuilt when the object's nodes change.
 */
#include "cad/handle_edit_tool.h"

#include <algorithm>
#include <cmath>

#include "cad/cad_layer_manager.h"
#include "cad/cad_object.h"
#include "cad/cad_object_group.h"
#include "cad/cursor_hit_info.h"
#include "cad/drawing_document.h"
#include "cad/selection_list.h"
#include "cad/vector_undo_states.h"
#include "cad/view.h"
#include "cad/view_seams.h"
#include "core/app_message_box.h"
#include "generated/string_ids.h"
#include "platform/message_service.h"
#include "platform/persistent.h"

namespace {

constexpr int kRepaintMargin = 5;
constexpr int kDeselectRepaintMargin = 10;
constexpr int kKeyX = 'X';
constexpr int kKeyY = 'Y';
constexpr int kKeyD = 'D';
constexpr int kKeyL = 'L';
constexpr int kKeyS = 'S';

// Relies on the four arrow codes being consecutive, with left the lowest and down the highest.
bool isArrow(int key) { return key >= kxKeyLeft && key <= kxKeyDown; }

// With Alt the smaller component goes (on a tie the x).
gePoint2 lockAxis(gePoint2 d)
{
    // (3, -5) becomes (0, -5), and (4, 4) becomes (0, 4).
    if (std::fabs(d.x) <= std::fabs(d.y)) {
        d.x = 0.0;
    } else {
        d.y = 0.0;
    }
    return d;
}

void refreshSelectionPane()
{
    if (kxCadApplication* application = kxApplication()) {
        application->UpdateSelectionPane();
    }
}

// Looks the class up by its registered name at run time; if it is not registered, no object counts
// as text.
bool isText(const kxCadObject* object)
{
    const RuntimeClass* text = ClassRegistry::find("txtBlock");
    return text != nullptr && object->IsKindOf(text);
}

}  // namespace

kxHandleEditTool::kxHandleEditTool(kxDrawingDocument* document)
    : kxSelectTool("kxHandleEditTool", document, true, false)
{
    SetUsesSnapping(true);
}

kxHandleEditTool::~kxHandleEditTool() = default;

// Forgets the gesture only: the handle list, the handles' selected flags and the anchor index
// stay. It does not release the mouse either, so callers that hold the capture do that themselves.
void kxHandleEditTool::ClearDrag()
{
    m_dragStart.SetUnset();
    m_dragHandle = nullptr;
    m_boxPending = false;
    m_moving = false;
    m_newlySelected = false;
}

bool kxHandleEditTool::Activate(kxCadImageView* view)
{
    if (view != nullptr) {
        view->SetSelectionPen(kxCadView::kLayerColourSelection, false);
    }
    // Takes over what was selected before the tool was chosen. One object that allows node editing
    // gets handles; several objects, or one that refuses, are deselected.
    RebuildHandles(view);
    return true;
}

void kxHandleEditTool::Deactivate(kxCadImageView* view)
{
    kxCadTool::Deactivate(view);
    // Comes before the list is dropped, as m_dragHandle points into it.
    ClearDrag();
    if (!m_handleList) {
        return;
    }
    dropList();
    if (view != nullptr) {
        view->ResetSelectionPen();
        view->InvalidateAll(true);
    }
}

void kxHandleEditTool::OnDraw(kxCadImageView* view, bool beforeObjects)
{
    kxSelectTool::OnDraw(view, beforeObjects);
    // The selection can be emptied from outside the tool, so the list is checked here before it is
    // drawn. Otherwise handles would still show for an object that is no longer selected.
    if (GetDocument() != nullptr && GetDocument()->GetSelection().IsEmpty() && m_handleList) {
        ClearDrag();
        dropList();
    }
    // Handles are drawn in the pass after the objects, so that they lie on top.
    if (!beforeObjects && m_handleList) {
        m_handleList->Draw(view, m_moving);
    }
}

// The list describes the shape before the undo or redo, so it is made anew from the present
// selection.
void kxHandleEditTool::OnUndoRedo(bool)
{
    if (GetDocument() != nullptr) {
        RebuildHandles(GetDocument()->GetFirstView());
    }
}

// Brings the list in line with the selection: afterwards there is a list for a single editable
// object, or none and an empty selection. Handle pointers taken before the call are invalid once
// the old list is dropped. The gesture is not cleared here; that is up to the caller.
void kxHandleEditTool::RebuildHandles(kxCadImageView* view)
{
    kxDrawingDocument* document = GetDocument();
    if (document == nullptr) {
        return;
    }
    kxSelectionList& selection = document->GetSelection();
    if (selection.IsEmpty()) {
        // The objects the list named may be gone with the selection (undo).
        dropList();
        return;
    }
    if (selection.GetCount() == 1) {
        dropList();
        kxCadObject* object = selection.GetHead();
        if (object->CanNodeEdit()) {
            m_handleList.reset(object->CreateHandleList());
        } else {
            selection.DeselectAll();
        }
    } else {
        dropList();
        selection.DeselectAll();
    }
    if (view != nullptr) {
        view->InvalidateAll(true);
    }
}

kxHandle* kxHandleEditTool::HandleAtPoint(const gePoint2& point, double tolerance) const
{
    if (point.IsUnset() || !m_handleList || m_handleList->IsEmpty()) {
        return nullptr;
    }
    return m_handleList->FindHandleAt(point, tolerance);
}

// Searches from index to the end and then wraps round to the entries before it. With 5 handles and
// index 3 the order is 3, 4, 0, 1, 2. A negative or too large index starts at 0. The answer is -1
// when nothing is selected, but 0 when there is no list or it is empty.
int kxHandleEditTool::NextSelectedIndex(int index) const
{
    if (!m_handleList || m_handleList->IsEmpty()) {
        return 0;
    }
    const int count = m_handleList->GetCount();
    const int start = index >= 0 && index < count ? index : 0;
    for (int i = start; i < count; ++i) {
        if (m_handleList->HandleAt(i)->selected) {
            return i;
        }
    }
    if (index >= 0) {
        for (int i = 0; i < start; ++i) {
            if (m_handleList->HandleAt(i)->selected) {
                return i;
            }
        }
    }
    return -1;
}

bool kxHandleEditTool::DeleteSelectedPoints(kxCadImageView* view)
{
    return editSelectedNodes(view, IDS_UNDO_DELETE_POINT, &kxHandleList::DeleteSelectedNodes);
}

bool kxHandleEditTool::SmoothSelectedPoints(kxCadImageView* view)
{
    return editSelectedNodes(view, IDS_UNDO_SMOOTH_POINT, &kxHandleList::SmoothSelectedNodes);
}

// Shared path of deleting and smoothing; edit is the list's member function that does the work.
// False means nothing was changed, and OnKeyDown then offers the key to whatever is under the
// cursor.
bool kxHandleEditTool::editSelectedNodes(kxCadImageView* view, StringId undoText, bool (kxHandleList::*edit)())
{
    if (!m_handleList || !m_handleList->HasSeveralSelected()) {
        return false;
    }
    // The step is kept only when the nodes changed: only control points
    // selected, for one, leaves the key to the node under the cursor.
    auto step = std::make_unique<umVectorModifyState>(undoText, m_handleList->GetObject());
    // The undo step above is built before this call because the edit changes the nodes. On false
    // the step is simply destroyed and no undo entry appears.
    if (!((*m_handleList).*edit)()) {
        return false;
    }
    if (view != nullptr) {
        view->AddUndoState(std::move(step));
    }
    // Nodes may have gone or changed, so handles and indices of the old list no longer fit the
    // object.
    dropList();
    RebuildHandles(view);
    ClearDrag();
    afterEdit(view);
    return true;
}

// The selection's bounds are invalidated first because the object may have a new extent; the pane
// is updated after that.
void kxHandleEditTool::afterEdit(kxCadImageView*)
{
    if (GetDocument() != nullptr) {
        GetDocument()->GetSelection().InvalidateBounds();
    }
    refreshSelectionPane();
}

void kxHandleEditTool::SetCursorForHit(kxCadImageView* view, int kind)
{
    if (view == nullptr) {
        return;
    }
    switch (kind) {
    case kxSelectHitBody:
        view->SetViewCursor(kxCursorNodeSpan);
        break;
    case kxHitNodeHandle:
        view->SetViewCursor(kxCursorNodeHandle);
        break;
    default:
        view->SetViewCursor(kxCursorNodeDefault);
        break;
    }
}

// ---------------------------------------------------------------- mouse

void kxHandleEditTool::OnLButtonDown(const kxMouseEvent& event)
{
    // Drops what an interrupted gesture may have left, such as a drag whose release did not
    // arrive.
    ClearDrag();
    kxDrawingDocument* document = GetDocument();
    kxCadImageView* view = event.view;
    if (document == nullptr || view == nullptr) {
        return;
    }
    if (document->GetSelection().IsEmpty()) {
        kxSelectTool::OnLButtonDown(event);
        return;
    }
    if (!m_handleList) {
        return;
    }
    CaptureMouse(view);
    m_dirtyBox.Reset();
    kxHandle* handle = HandleAtPoint(event.world, pickTolerance(view));
    if (handle == nullptr) {
        // The press hit no handle, so it is either a selection box or a plain click. OnLButtonUp
        // decides by the size of the box.
        m_boxPending = true;
        m_handleBand.Start(QPoint(event.px, event.py), event.world);
        return;
    }
    const int index = m_handleList->IndexOf(handle);
    // Shift toggles the handle. Taking one out ends the gesture here, with the capture released
    // and no drag handle set; adding one goes on to a drag of the whole handle selection.
    if ((event.flags & kxMouseShift) != 0) {
        if (handle->selected) {
            handle->SetSelected(false, m_handleList.get(), false);
            m_dirtyBox = m_handleList->GetHandleBounds(false);
            ReleaseMouse();
            view->InvalidateWorldBox(m_dirtyBox, kRepaintMargin);
            // The anchor is the handle that the X and Y keys align to. If it was the one just
            // deselected, the next selected handle takes its place, or -1 if none is left.
            if (index == m_anchorIndex) {
                m_anchorIndex = NextSelectedIndex(index);
            }
            return;
        }
        handle->SetSelected(true, m_handleList.get(), false);
        m_dirtyBox = m_handleList->GetHandleBounds(false);
        if (m_anchorIndex < 0) {
            m_anchorIndex = index;
        }
    } else {
        // Taken before the selection changes, so the box covers the handles as they are shown now.
        m_dirtyBox = m_handleList->GetHandleBounds(false);
        // Pressing a handle that is already selected keeps the others selected, so that several
        // can be dragged together. Pressing an unselected one makes it the sole selection, and
        // m_newlySelected notes that the drag made it so.
        if (!handle->selected) {
            m_handleList->DeselectAll();
            handle->SetSelected(true, m_handleList.get(), true);
            m_newlySelected = true;
            m_anchorIndex = index;
        }
    }
    // Offsets start from the handle's own position, not the cursor's, so a press slightly beside
    // the handle still puts it exactly on the cursor or the snapped point.
    m_dragStart = handle->position;
    m_dragHandle = handle;
    if (!m_dirtyBox.IsEmpty()) {
        view->InvalidateWorldBox(m_dirtyBox, kRepaintMargin);
    }
}

void kxHandleEditTool::OnMouseMove(const kxMouseEvent& event)
{
    kxCadTool::OnMouseMove(event);
    kxDrawingDocument* document = GetDocument();
    kxCadImageView* view = event.view;
    if (document == nullptr || view == nullptr) {
        return;
    }
    kxSelectionList& selection = document->GetSelection();
    // While nothing is selected the press belongs to the select tool's
    // click: a hand's jitter before the release must not cancel it.
    if (selection.GetCount() > 1 || (IsCaptured() && !m_handleList && !selection.IsEmpty())) {
        // Node editing works on one object only.
        const geBox2 box = selection.GetBounds();
        // The bounds are read above because an emptied selection could no longer tell which area
        // to repaint.
        selection.DeselectAll();
        if (!box.IsEmpty()) {
            view->InvalidateWorldBox(box, kDeselectRepaintMargin);
        }
        ClearDrag();
        ReleaseMouse();
        dropList();
        return;
    }
    const double tolerance = pickTolerance(view);
    // Without a button held the move only chooses the cursor. Handles are asked before the
    // object's spans, so a handle lying on the outline wins.
    if (!IsCaptured()) {
        int kind = kxSelectHitNothing;
        if (!selection.IsEmpty() && m_handleList) {
            if (HandleAtPoint(event.world, tolerance) != nullptr) {
                kind = kxHitNodeHandle;
            } else {
                kxHitTestRequest request(view, event.world, tolerance, kxHitSpans);
                if (selection.HitTest(request)) {
                    kind = kxSelectHitBody;
                }
            }
        }
        SetCursorForHit(view, kind);
        return;
    }
    // Captured without a drag handle means the press went beside the handles, so the selection box
    // follows the cursor.
    if (m_dragHandle == nullptr) {
        m_handleBand.Move(view, QPoint(event.px, event.py), event.world, false, false, true);
        return;
    }
    kxCadObject* object = m_handleList->GetObject();
    // Repeats the last feedback with the handles still at their old places, before MoveSelected
    // changes them. On the first move nothing has been drawn yet, hence the flag.
    if (m_moving) {
        object->DrawHandles(view, m_handleList.get(), kFeedbackColour);
        m_handleList->Draw(view, true);
    }
    gePoint2 reference;
    // A single control point is snapped relative to the node it belongs to: the next handle for a
    // second control, the previous one otherwise. In other cases the reference stays as
    // constructed.
    if (m_handleList->GetSelectedCount() == 1) {
        auto* control = dynamic_cast<kxContourHandle*>(m_handleList->FirstSelected());
        auto* contourList = dynamic_cast<kxContourHandleList*>(m_handleList.get());
        if (control != nullptr && contourList != nullptr && control->IsControlPoint()) {
            const kxContourHandle* node = control->kind == kxHandleSecondControl ? contourList->NextHandle(control)
                                                                                 : contourList->PrevHandle(control);
            if (node != nullptr) {
                reference = node->position;
            }
        }
    }
    gePoint2 point = event.world;
    gePoint2 snapped;
    int cursor = 0;
    if (Snap(view, event.world, snapped, cursor, reference)) {
        view->SetViewCursor(cursor);
        point = snapped;
    } else {
        view->SetViewCursor(kxCursorNodeHandle);
    }
    // The whole way from the start of the drag, not the step since the last event, so rounding
    // does not add up and Alt can be pressed or let go midway.
    gePoint2 d = point - m_dragStart;
    if (kxIsAltDown()) {
        d = lockAxis(d);
    }
    m_handleList->MoveSelected(d.x, d.y);
    object->DrawHandles(view, m_handleList.get(), kFeedbackColour);
    m_handleList->Draw(view, true);
    m_moving = true;
}

// Offers to turn text into curves or to break up a group; other objects get no question. The
// capture is released and the gesture cleared before the document changes the objects. Whatever
// the answer, the selection ends up empty, so the user has to click the object to edit.
void kxHandleEditTool::refuseObject(kxCadImageView* view, kxCadObject* object)
{
    kxDrawingDocument* document = GetDocument();
    if (isText(object)) {
        if (AppMessageBoxFromResource(IDS_NODE_EDIT_TEXT, MB_YESNO) == IDYES) {
            ReleaseMouse();
            ClearDrag();
            document->ConvertTextToCurves(view);
        }
    } else if (dynamic_cast<kxCadObjectGroup*>(object) != nullptr) {
        if (AppMessageBoxFromResource(IDS_NODE_EDIT_GROUP, MB_YESNO) == IDYES) {
            ReleaseMouse();
            ClearDrag();
            document->UngroupSelection(view, true);
        }
    }
    document->GetSelection().DeselectAll();
}

void kxHandleEditTool::OnLButtonUp(const kxMouseEvent& event)
{
    kxDrawingDocument* document = GetDocument();
    kxCadImageView* view = event.view;
    if (document == nullptr || view == nullptr) {
        return;
    }
    kxSelectionList& selection = document->GetSelection();
    if (selection.IsEmpty()) {
        // The select tool finishes its own click or box first; whether it selected something shows
        // only afterwards.
        kxSelectTool::OnLButtonUp(event);
        if (!selection.IsEmpty()) {
            kxCadObject* object = selection.GetHead();
            if (object->CanNodeEdit()) {
                dropList();
                m_handleList.reset(object->CreateHandleList());
            } else {
                refuseObject(view, object);
            }
            view->InvalidateAll(true);
        }
        return;
    }
    // Read before ReleaseMouse, which ends the capture. A release without a capture belongs to no
    // press of this tool and changes nothing.
    const bool wasCaptured = IsCaptured();
    ReleaseMouse();
    if (!wasCaptured || !m_handleList) {
        ClearDrag();
        return;
    }
    const double tolerance = pickTolerance(view);
    if (m_dragHandle != nullptr) {
        gePoint2 d = event.world - m_dragStart;
        if (kxIsAltDown()) {
            d = lockAxis(d);
        }
        // A handle at (10, 10) released at (10.5, 10) with tolerance 1 was moved by 0.5, which
        // counts as a click. Restore takes back the small moves that OnMouseMove already made, and
        // no undo entry is added.
        if (d.Length() <= tolerance) {
            const geBox2 box = m_handleList->GetHandleBounds(false);
            m_handleList->Restore();
            ClearDrag();
            if (!box.IsEmpty()) {
                view->InvalidateWorldBox(box, kRepaintMargin);
            }
            return;
        }
        kxCadObject* object = m_handleList->GetObject();
        // The list must still describe the selected object; if the selection changed during the
        // drag, the handles are not applied.
        if (selection.GetHead() != object) {
            ClearDrag();
            return;
        }
        // Gathers the handles at the press and the object before the change, and below both again
        // after it, so that the old and the new picture are repainted together.
        geBox2 box = m_dirtyBox;
        box.Extend(object->GetBounds());
        // Must precede ApplyHandles: so far only the handles have moved, and the object still has
        // the shape that undo has to bring back. Commit follows once the object has taken the
        // positions over.
        view->AddUndoState(std::make_unique<umVectorModifyState>(IDS_UNDO_NODE_EDITING, &selection));
        object->ApplyHandles(m_handleList.get());
        m_handleList->Commit();
        object->SetFlag64(false);
        box.Extend(m_handleList->GetHandleBounds(false));
        box.Extend(object->GetBounds());
        // A handle selected just by this drag is let go again; a selection made beforehand
        // survives the drag.
        if (m_newlySelected) {
            m_handleList->DeselectAll();
        }
        ClearDrag();
        view->InvalidateWorldBox(box, kRepaintMargin);
        afterEdit(view);
        return;
    }
    m_handleBand.Erase(view, true);
    geBox2 box;
    // The longer side decides: with tolerance 3 a box of 10 by 1 selects handles, while 2 by 2 is
    // taken as a click.
    if (m_handleBand.GetBox(box) && std::max(box.Width(), box.Height()) > tolerance) {
        if (m_handleList->SelectInBox(box, (event.flags & kxMouseShift) != 0)) {
            const kxHandle* anchor = m_handleList->HandleAt(m_anchorIndex);
            if (anchor == nullptr || !anchor->selected) {
                m_anchorIndex = -1;
            }
            // An anchor that the box left unselected is replaced by the first selected handle,
            // searching from index 0.
            if (m_anchorIndex == -1) {
                m_anchorIndex = NextSelectedIndex(0);
            }
            view->InvalidateAll(true);
        }
        ClearDrag();
        return;
    }
    bool alreadySelected = false;
    // A click beside the handles picks objects as the select tool does, so it can switch node
    // editing to another object. A click on nothing ends editing of the present one.
    const bool hit = ClickSelect(view, false, event.world, tolerance, document->GetLayerManager(), selection,
                                 alreadySelected);
    if (!hit) {
        if (selection.IsEmpty()) {
            ClearDrag();
            return;
        }
        selection.DeselectAll();
        dropList();
    }
    if (!selection.IsEmpty()) {
        // The list is made anew even when the same object was clicked, so the selected handles are
        // lost.
        dropList();
        kxCadObject* object = selection.GetHead();
        if (object->CanNodeEdit()) {
            m_handleList.reset(object->CreateHandleList());
        } else {
            selection.DeselectAll();
        }
    }
    view->InvalidateAll(true);
    ClearDrag();
}

void kxHandleEditTool::OnRButtonDown(const kxMouseEvent& event)
{
    ClearDrag();
    kxDrawingDocument* document = GetDocument();
    kxCadImageView* view = event.view;
    if (document == nullptr || view == nullptr) {
        return;
    }
    kxSelectionList& selection = document->GetSelection();
    if (selection.IsEmpty()) {
        // A right click on nothing leaves node editing.
        kxPostCommand(kxCmdSelectTool);
        return;
    }
    if (!m_handleList) {
        return;
    }
    const double tolerance = pickTolerance(view);
    // A handle has precedence over the span beneath it. A right click that meets neither ends node
    // editing of the object by clearing the selection and the list.
    kxHandle* handle = HandleAtPoint(event.world, tolerance);
    if (handle == nullptr) {
        kxHitTestRequest request(view, event.world, tolerance, kxHitSpans);
        if (selection.HitTest(request) && request.m_result) {
            // The handler answers whether the list has become outdated. Then it is rebuilt from
            // the object, and the pointers in request and the old handles are not used again.
            if (m_handleList->OnSpanRightClick(this, request, event)) {
                dropList();
                RebuildHandles(view);
            }
            afterEdit(view);
            return;
        }
        ClearDrag();
        selection.DeselectAll();
        dropList();
        view->InvalidateAll(true);
        return;
    }
    // After a true answer handle points into a list about to be dropped, so it must not be touched
    // below.
    if (handle->OnRightClick(this, m_handleList.get(), event)) {
        dropList();
        RebuildHandles(view);
    }
    afterEdit(view);
}

// ---------------------------------------------------------------- keys

void kxHandleEditTool::OnKeyDown(const kxKeyEvent& event)
{
    kxDrawingDocument* document = GetDocument();
    kxCadImageView* view = event.view;
    if (document == nullptr || view == nullptr) {
        return;
    }
    kxSelectionList& selection = document->GetSelection();
    // Escape with nothing selected leaves the tool, while further down, with a list present, it
    // gives up the object first. Two presses therefore lead from node editing to the select tool
    // if the first one empties the selection.
    if (selection.IsEmpty()) {
        if (event.key == kxKeyEscape) {
            kxPostCommand(kxCmdSelectTool);
        } else {
            kxSelectTool::OnKeyDown(event);
        }
        return;
    }
    if (!m_handleList) {
        return;
    }
    if (event.key == kxKeyEscape) {
        kxSelectTool::OnKeyDown(event);
        ClearDrag();
        dropList();
        return;
    }
    // Keys are ignored during a mouse gesture, since replacing the list would leave m_dragHandle
    // dangling.
    if (IsCaptured() || kxIsLeftButtonDown() || m_handleList->IsEmpty()) {
        return;
    }
    kxCadObject* object = m_handleList->GetObject();
    if (selection.GetHead() != object) {
        ClearDrag();
        return;
    }
    if (isArrow(event.key)) {
        // Same order as at the end of a drag: move the handles, record undo while the object still
        // has its old shape, apply, then commit. The nudge applies to the selected handles.
        const gePoint2 offset = GetNudgeOffset(event.key, view, kxIsShiftDown(), kxIsControlDown());
        m_handleList->MoveSelected(offset.x, offset.y);
        view->AddUndoState(std::make_unique<umVectorModifyState>(IDS_UNDO_NUDGE_NODE, &selection));
        object->ApplyHandles(m_handleList.get());
        m_handleList->Commit();
        view->InvalidateAll(true);
        afterEdit(view);
        return;
    }
    if (event.key == kKeyX || event.key == kKeyY) {
        const kxHandle* anchor = m_anchorIndex >= 0 ? m_handleList->HandleAt(m_anchorIndex) : nullptr;
        // Aligns the selected handles to the anchor's coordinate. With the anchor at (4, 7), X
        // passes 4 and Y passes 7.
        if (anchor != nullptr && anchor->selected) {
            const bool alongX = event.key == kKeyX;
            m_handleList->AlignSelected(alongX, alongX ? anchor->position.x : anchor->position.y);
            view->AddUndoState(std::make_unique<umVectorModifyState>(
                alongX ? IDS_UNDO_ALIGN_NODES_X : IDS_UNDO_ALIGN_NODES_Y, &selection));
            object->ApplyHandles(m_handleList.get());
            m_handleList->Commit();
            view->InvalidateAll(true);
            afterEdit(view);
            return;
        }
        // Without a usable anchor the index is reset and the key goes on to the node or span under
        // the cursor.
        m_anchorIndex = -1;
    } else if (event.key == kKeyD || event.key == kKeyL) {
        // The key acts on the selected nodes first and reaches keyAtCursor only if that changed
        // nothing.
        if (DeleteSelectedPoints(view)) {
            return;
        }
    } else if (event.key == kKeyS) {
        if (SmoothSelectedPoints(view)) {
            return;
        }
    }
    keyAtCursor(event);
}

// Last stop for keys that the selected handles did not use. Hands the key to the handle under the
// cursor, or else to the span hit there; if neither is met, nothing happens. The position comes
// with the key event, and without one there is nothing to look up.
void kxHandleEditTool::keyAtCursor(const kxKeyEvent& event)
{
    ClearDrag();
    kxCadImageView* view = event.view;
    if (event.world.IsUnset() || !m_handleList) {
        return;
    }
    kxSelectionList& selection = GetDocument()->GetSelection();
    const double tolerance = pickTolerance(view);
    bool rebuild = false;
    if (kxHandle* handle = HandleAtPoint(event.world, tolerance)) {
        rebuild = handle->OnKey(this, m_handleList.get(), event);
    } else {
        kxHitTestRequest request(view, event.world, tolerance, kxHitSpans);
        if (!selection.HitTest(request) || !request.m_result) {
            return;
        }
        rebuild = m_handleList->OnSpanKey(this, request, event);
    }
    // Done after both branches have returned, as the handle or the hit in request was in use until
    // then.
    if (rebuild) {
        dropList();
        RebuildHandles(view);
    }
    afterEdit(view);
}
