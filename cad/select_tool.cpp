/*
 * Turns mouse, key and menu input in the drawing view into selecting, deleting, nudging,
 * transforming, joining and closing of vectors. A press captures the mouse and settles which
 * gesture runs: a handle drag, a guide drag or a rubber band. Moves feed that gesture, and the
 * release finishes it or falls back to a click selection. Handle mode, which a click on an already
 * selected object can switch on, changes what a hit test answers, from guide lines to transform
 * handles. The selection belongs to the document, so each event reads it afresh, while the drag
 * kind, anchor and box live in the tool between events.
 */
#include "cad/select_tool.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "cad/cad_contour.h"
#include "cad/cad_layer.h"
#include "cad/cad_layer_manager.h"
#include "cad/cad_object.h"
#include "cad/cad_object_group.h"
#include "cad/cursor_hit_info.h"
#include "cad/drawing_document.h"
#include "cad/guide_line.h"
#include "cad/selection_list.h"
#include "cad/vector_undo_states.h"
#include "cad/view_seams.h"
#include "core/contour.h"
#include "core/span.h"
#include "generated/string_ids.h"
#include "machining/toolpath_manager.h"
#include "platform/persistent.h"
#include "platform/string_table.h"

namespace {

constexpr int kKeyG = 'G';
constexpr int kKeyU = 'U';
// Hit-test mode of the double click: toolpath previews answer it.
constexpr int kHitPreviews = 16;
// The selection menu opens this far right of and below the click.
constexpr int kMenuOffset = 2;
// The repaint margin of a deletion, in pixels.
constexpr int kDeleteRepaintMargin = 10;

// Does nothing when there is no application object.
void refreshSelectionPane()
{
    if (kxCadApplication* application = kxApplication()) {
        application->UpdateSelectionPane();
    }
}

// A missing application counts as not editable, so a release then ends the gesture without
// changing the selection.
bool canEditDrawing()
{
    const kxCadApplication* application = kxApplication();
    return application != nullptr && application->CanEditDrawing();
}

// Gives null for an object of another class, a contour object without geometry and a closed
// contour. A null argument is fine too, since dynamic_cast passes null through.
const kxCadContour* openContourObject(const kxCadObject* object)
{
    const auto* contour = dynamic_cast<const kxCadContour*>(object);
    if (contour == nullptr || contour->GetContour() == nullptr || contour->GetContour()->IsClosed()) {
        return nullptr;
    }
    return contour;
}

}  // namespace

// Both flags reach beyond their names: noBoxSelect also stops Shift from toggling on release, and
// without allowsHandleMode the arrow keys do not nudge.
kxSelectTool::kxSelectTool(std::string_view name, kxDrawingDocument* document, bool noBoxSelect,
                           bool allowsHandleMode)
    : kxCadTool(name, document), m_noBoxSelect(noBoxSelect), m_allowsHandleMode(allowsHandleMode),
      m_undoTextId(IDS_UNDO_TRANSFORM)
{
}

// Turns the pick distance from pixels into world units, so the reach on screen stays the same at
// every zoom. With 6 pixels and a scale of 3 pixels per unit the tolerance is 2 units; at scale 12
// it is 0.5.
double kxSelectTool::pickTolerance(const kxCadImageView* view) const
{
    return view->GetPickPixels() / view->GetScale();
}

// --- kxCadTool

bool kxSelectTool::Activate(kxCadImageView* view)
{
    if (view != nullptr) {
        view->SetSelectionPen(kxSelectionPenColour, true);
        view->SetViewCursor(m_handleMode ? kxCursorHandleMode : 0);
    }
    return true;
}

void kxSelectTool::Deactivate(kxCadImageView* view)
{
    kxCadTool::Deactivate(view);
    // The handles are still on screen from the last paint and nothing else here wipes them, hence
    // the full repaint.
    if (m_handleMode && view != nullptr) {
        view->InvalidateAll(true);
    }
}

void kxSelectTool::OnDraw(kxCadImageView* view, bool beforeObjects)
{
    // The band and the handles are drawn in the pass after the objects, so that they lie on top of
    // them.
    if (IsCaptured() && !beforeObjects && bandEnabled()) {
        m_rubberBand.Draw(view);
    }
    if (GetDocument() == nullptr) {
        return;
    }
    // Painting also tidies state: once the selection is empty, by whatever route, handle mode ends
    // here unless it is sticky.
    if (GetDocument()->GetSelection().IsEmpty()) {
        if (!m_handleModeSticky) {
            m_handleMode = false;
        }
        // While a drag is running m_dragKind is not 0 and the handles stay hidden.
        m_dragged = false;
    } else if (m_handleMode && m_dragKind == 0 && !beforeObjects) {
        DrawHandles(view);
    }
}

void kxSelectTool::OnLButtonDown(const kxMouseEvent& event)
{
    kxCadImageView* view = event.view;
    // Captured before the document is tested; OnLButtonUp likewise releases the mouse before its
    // own test, so the two stay paired even without a document.
    CaptureMouse(view);
    m_pressPixel = QPoint(event.px, event.py);
    m_pressPoint = event.world;
    // A band left from an earlier gesture must not count for this one.
    m_rubberBand.Start(m_pressPixel, m_pressPoint);
    kxDrawingDocument* document = GetDocument();
    if (document == nullptr || view == nullptr) {
        return;
    }
    kxSelectionList& selection = document->GetSelection();
    kxCadLayerManager& layers = document->GetLayerManager();
    const double tolerance = pickTolerance(view);
    gePoint2 hitPoint;
    const int kind = HitTestPoint(view, event.world, tolerance, layers, selection, &hitPoint);
    // Handles win over everything else under the cursor. The mode has to be tested as well as the
    // kind, because outside handle mode HitTestPoint reports guide lines, which must not start a
    // transform.
    if (m_handleMode && kind != kxSelectHitNothing && !selection.IsEmpty()) {
        beginHandleDrag(view, kind, hitPoint);
        return;
    }
    bool keepHandles = false;
    // A Shift press on an object beside the handles is about to add or remove that object, so
    // handle mode survives it. Any other press that gets this far leaves the mode, unless it is
    // sticky.
    if (m_handleMode && !selection.IsEmpty() && (event.flags & kxMouseShift) != 0) {
        kxHitTestRequest request(view, event.world, tolerance, kxHitSpans);
        keepHandles = layers.HitTest(request) && request.m_result && request.m_result->m_object != nullptr;
    }
    if (!keepHandles) {
        LeaveHandleMode();
    }
    // An unlocked guide takes the press. A locked one just resets the cursor, and the press goes
    // on as an ordinary click or band.
    if (kxGuideLine* guide = document->GuideAtPoint(view, event.world)) {
        if (!guide->IsLocked()) {
            m_guideDrag.BeginMove(view, guide, m_pressPixel);
            return;
        }
        SetCursorForHit(view, kxSelectHitNothing);
    }
}

void kxSelectTool::OnMouseMove(const kxMouseEvent& event)
{
    kxCadTool::OnMouseMove(event);
    kxCadImageView* view = event.view;
    kxDrawingDocument* document = GetDocument();
    if (document == nullptr || view == nullptr) {
        return;
    }
    const QPoint pixel(event.px, event.py);
    if (!IsCaptured()) {
        // A guide pulled from a ruler starts without the capture. The first move over the view
        // with the button down takes it; if the button is already up, the release happened
        // elsewhere and the guide is dropped.
        if (m_guideDrag.IsDragging()) {
            if (kxIsLeftButtonDown()) {
                CaptureMouse(view);
                m_guideDrag.Move(view, event.world, pixel);
                return;
            }
            m_guideDrag.Cancel();
        }
        // Plain hovering changes nothing but the cursor.
        SetCursorForHit(view, HitTestPoint(view, event.world, pickTolerance(view), document->GetLayerManager(),
                                           document->GetSelection(), nullptr));
        return;
    }
    // Same priority as in the press: guide, then handles, then band. The band was started on every
    // press, so it must come last.
    if (m_guideDrag.IsDragging()) {
        m_guideDrag.Move(view, event.world, pixel);
    } else if (m_dragKind != 0) {
        moveHandleDrag(view, event.flags, event.world);
    } else if (bandEnabled()) {
        m_rubberBand.Move(view, pixel, event.world, false, false, true);
    }
}

void kxSelectTool::OnLButtonUp(const kxMouseEvent& event)
{
    if (!IsCaptured()) {
        return;
    }
    kxCadImageView* view = event.view;
    const QPoint pixel(event.px, event.py);
    if (m_guideDrag.IsDragging()) {
        // Asked before End finishes the drag. A guide that did not move lets the release carry on
        // as a click, so an object lying under the guide can still be selected.
        const bool moved = m_guideDrag.HasMoved(pixel);
        m_guideDrag.End(view, event.world, pixel);
        if (moved) {
            ReleaseMouse();
            return;
        }
    }
    if (bandEnabled()) {
        m_rubberBand.Erase(view, true);
    }
    ReleaseMouse();
    // Tested after the band is erased and the mouse released, so a drawing that cannot be edited
    // still gets its screen and capture back.
    if (!canEditDrawing()) {
        endDrag();
        return;
    }
    kxDrawingDocument* document = GetDocument();
    if (document == nullptr || view == nullptr) {
        return;
    }
    // A handle drag ends the release here; its end point must not also count as a click that
    // changes the selection.
    if (m_dragKind != 0) {
        finishHandleDrag(view, pixel);
        view->InvalidateAll(true);
        refreshSelectionPane();
        return;
    }

    kxSelectionList& selection = document->GetSelection();
    kxCadLayerManager& layers = document->GetLayerManager();
    const double tolerance = pickTolerance(view);
    geBox2 box;
    // The longer side decides between box and click. With a tolerance of 2, a band of 1.5 x 0.4 is
    // a shaky click, while one of 0.4 x 3 is a box, thin as it is.
    const bool hasBox =
        bandEnabled() && m_rubberBand.GetBox(box) && std::max(box.Width(), box.Height()) > tolerance;
    const bool toggle = (event.flags & kxMouseShift) != 0 && !m_noBoxSelect;
    // Must be worked out before the selection changes, because it asks whether anything was
    // selected when the button came up.
    const bool redraw = (m_noBoxSelect || !toggle) && !selection.IsEmpty();
    bool changed = false;
    bool alreadySelected = false;
    bool clicked = false;
    if (hasBox) {
        // The band's direction picks the test: dragged leftward, it is passed to SelectInBox as a
        // crossing box.
        changed = SelectInBox(toggle, box, m_rubberBand.IsLeftward(), layers, selection, view);
    } else if (!m_shiftClickOnly || toggle) {
        clicked = true;
        changed = ClickSelect(view, toggle, event.world, tolerance, layers, selection, alreadySelected);
        // Reached when the click hit nothing. Shift, or a tool that does not clear on empty
        // clicks, keeps the selection and needs no repaint; otherwise the selection is emptied.
        if (!changed && !alreadySelected && !selection.IsEmpty()) {
            if (!m_clearOnEmptyClick || toggle) {
                return;
            }
            selection.DeselectAll();
            changed = true;
        }
    }
    bool modeChanged = false;
    if (selection.IsEmpty()) {
        if (m_handleMode) {
            LeaveHandleMode();
            modeChanged = true;
        }
    } else if (clicked && alreadySelected && !toggle) {
        if (m_handleMode) {
            LeaveHandleMode();
        } else if (m_allowsHandleMode) {
            // The sticky flag is handed back as it was, so entering the mode by a click does not
            // change whether later clicks may end it.
            SetHandleMode(true, m_handleModeSticky);
        }
        modeChanged = true;
    }
    if (redraw || changed || modeChanged) {
        view->InvalidateAll(true);
        refreshSelectionPane();
    }
}

void kxSelectTool::OnRButtonDown(const kxMouseEvent& event)
{
    kxDrawingDocument* document = GetDocument();
    kxCadImageView* view = event.view;
    if (document == nullptr || view == nullptr) {
        return;
    }
    // A guide under the cursor opens its properties instead of the menu, locked or not. During a
    // left-button gesture the guide test is skipped.
    if (!IsCaptured()) {
        if (kxGuideLine* guide = document->GuideAtPoint(view, event.world)) {
            document->EditGuideProperties(guide, view);
            return;
        }
    }
    showSelectionMenu(view, QPoint(event.px, event.py));
}

// Callers make sure the tool has a document and a view; neither is tested again here.
void kxSelectTool::showSelectionMenu(kxCadImageView* view, const QPoint& pixel)
{
    kxSelectionList& selection = GetDocument()->GetSelection();
    const bool empty = selection.IsEmpty();
    bool multiLine = false;
    // The two text entries have different conditions: converting to curves needs text, breaking
    // into lines needs a block of more than one line.
    const bool hasText = SelectionHasText(view, false, &multiLine);
    const bool twoOpen = SelectionIsTwoOpenContours(selection);
    const bool singleOpen = SelectionIsSingleOpenContour(selection);
    const std::string join = appString(IDS_SELMENU_JOIN);
    const std::string close = appString(IDS_SELMENU_CLOSE);
    // The third value greys an entry. Delete stays enabled with nothing selected, which is
    // harmless because DeleteSelection then returns false. Group needs at least two objects.
    const std::vector<kxMenuItem> items = {
        {kxSelCmdUndo, appString(IDS_SELMENU_UNDO), false, {}},
        {kxSelCmdRedo, appString(IDS_SELMENU_REDO), false, {}},
        {kxSelCmdCut, appString(IDS_SELMENU_CUT), empty, {}},
        {kxSelCmdCopy, appString(IDS_SELMENU_COPY), empty, {}},
        {kxSelCmdPaste, appString(IDS_SELMENU_PASTE), false, {}},
        {kxSelCmdDelete, appString(IDS_SELMENU_DELETE), false, {}},
        {kxSelCmdUnselectAll, appString(IDS_SELMENU_UNSELECT_ALL), empty, {}},
        {kxSelCmdSelectAll, appString(IDS_SELMENU_SELECT_ALL), false, {}},
        {kxSelCmdSelectOpen, appString(IDS_SELMENU_SELECT_OPEN), false, {}},
        {kxSelCmdSelectDuplicates, appString(IDS_SELMENU_SELECT_DUPLICATES), false, {}},
        {kxSelCmdGroup, appString(IDS_SELMENU_GROUP), selection.GetCount() < 2, {}},
        {kxSelCmdUngroup, appString(IDS_SELMENU_UNGROUP),
         empty || !selection.ContainsKindOf(BRANTOL_RUNTIME_CLASS(kxCadObjectGroup), true), {}},
        {kxSelCmdBreakText, appString(IDS_SELMENU_BREAK_TEXT), !multiLine, {}},
        {kxSelCmdTextToCurves, appString(IDS_SELMENU_TEXT_TO_CURVES), !hasText, {}},
        {kxSelCmdJoinWithLine, appString(IDS_SELMENU_JOIN_LINE), !twoOpen, join},
        {kxSelCmdJoinMoveEnds, appString(IDS_SELMENU_JOIN_MOVE_ENDS), !twoOpen, join},
        {kxSelCmdCloseWithLine, appString(IDS_SELMENU_CLOSE_LINE), !singleOpen, close},
        {kxSelCmdCloseMoveEnds, appString(IDS_SELMENU_CLOSE_MOVE_ENDS), !singleOpen, close},
        {kxSelCmdNodeEditMode, appString(IDS_SELMENU_NODE_EDIT), false, {}},
    };
    const int chosen = kxTrackPopupMenu(view, pixel.x() + kMenuOffset, pixel.y() + kMenuOffset,
                                        appString(IDS_SELECTION_MENU), items);
    // A greyed item is never carried out, whatever the menu answered.
    for (const kxMenuItem& item : items) {
        if (item.command == chosen && !item.greyed) {
            runMenuCommand(view, chosen);
            break;
        }
    }
}

// The first group of commands is posted for the application to handle, the rest run at once
// through the document. The document is used untested, so this must be reached through
// showSelectionMenu, whose caller has tested it.
void kxSelectTool::runMenuCommand(kxCadImageView* view, int command)
{
    kxDrawingDocument* document = GetDocument();
    switch (command) {
    case kxSelCmdUndo:
    case kxSelCmdRedo:
    case kxSelCmdCut:
    case kxSelCmdCopy:
    case kxSelCmdPaste:
    case kxSelCmdUnselectAll:
    case kxSelCmdSelectAll:
    case kxSelCmdSelectOpen:
    case kxSelCmdSelectDuplicates:
        kxPostCommand(command);
        break;
    case kxSelCmdDelete:
        DeleteSelection(view);
        break;
    case kxSelCmdGroup:
        document->GroupSelection(view);
        break;
    case kxSelCmdUngroup:
        // Shift is read when the entry is chosen, and is passed on just as the U key does in
        // OnKeyDown.
        document->UngroupSelection(view, kxIsShiftDown());
        break;
    case kxSelCmdBreakText:
        document->BreakTextIntoLines(view);
        break;
    case kxSelCmdTextToCurves:
        document->ConvertTextToCurves(view);
        break;
    case kxSelCmdJoinWithLine:
        // Mode 0 serves the entries that add a line and mode 2 those that move the ends, for
        // joining and closing alike.
        JoinSelected(view, 0);
        break;
    case kxSelCmdJoinMoveEnds:
        JoinSelected(view, 2);
        break;
    case kxSelCmdCloseWithLine:
        CloseSelected(view, 0);
        break;
    case kxSelCmdCloseMoveEnds:
        CloseSelected(view, 2);
        break;
    case kxSelCmdNodeEditMode:
        // Posts a command id different from the menu's own.
        kxPostCommand(kxCmdToggleNodeEditing);
        break;
    default:
        break;
    }
}

void kxSelectTool::OnKeyDown(const kxKeyEvent& event)
{
    kxDrawingDocument* document = GetDocument();
    kxCadImageView* view = event.view;
    if (document == nullptr || view == nullptr) {
        return;
    }
    kxSelectionList& selection = document->GetSelection();
    const bool shift = kxIsShiftDown();
    const bool ctrl = kxIsControlDown();
    bool cleared = false;
    switch (event.key) {
    case kxKeyEscape:
        if (!selection.IsEmpty()) {
            selection.DeselectAll();
            cleared = true;
        }
        // Clears the sticky flag as well, which LeaveHandleMode would respect; Escape is thus the
        // way out of a sticky handle mode.
        m_handleModeSticky = false;
        m_handleMode = false;
        m_dragKind = 0;
        m_dragged = false;
        m_dragAnchor.SetUnset();
        break;
    case kxKeyLeft:
    case kxKeyUp:
    case kxKeyRight:
    case kxKeyDown: {
        // Nudging needs a tool that allows handle mode, but the handles need not be showing.
        if (selection.IsEmpty() || !m_allowsHandleMode) {
            break;
        }
        const geMatrix3 matrix = geMatrix3::Translation(GetNudgeOffset(event.key, view, shift, ctrl));
        // The bounds are taken before the move and extended afterwards, so both the old and the
        // new place are repainted. A selection spanning x 0 to 10 and nudged by 1 repaints 0 to
        // 11.
        geBox2 box = selection.GetBounds();
        if (m_handleMode) {
            // Handles reach outside the bounds, so the box grows by twice their reach, converted
            // from pixels to world units.
            box.Inflate(2.0 * kHandleReachPixels / view->GetScale());
        }
        selection.TransformAll(matrix);
        view->AddUndoState(umVectorTransformState::Create(IDS_UNDO_NUDGE, &selection, matrix));
        box.Extend(selection.GetBounds());
        view->InvalidateWorldBox(box, 1);
        break;
    }
    default:
        // Delete, G and U are ignored while the mouse is captured, since they would remove or
        // regroup objects a running gesture is working on.
        if (IsCaptured()) {
            break;
        }
        if (event.key == kxKeyDelete) {
            DeleteSelection(view);
        } else if (event.key == kKeyG) {
            document->GroupSelection(view);
        } else if (event.key == kKeyU) {
            document->UngroupSelection(view, shift);
        }
        break;
    }
    if (cleared) {
        view->InvalidateAll(true);
    }
}

// Goes from the preview under the cursor to its toolpath id, and from there to an index in the
// global toolpath manager. Each step that finds nothing ends the double click quietly, including a
// preview whose toolpath the manager no longer lists.
void kxSelectTool::OnLButtonDblClk(const kxMouseEvent& event)
{
    kxDrawingDocument* document = GetDocument();
    if (document == nullptr || event.view == nullptr) {
        return;
    }
    kxHitTestRequest request(event.view, event.world, pickTolerance(event.view), kHitPreviews);
    if (!document->GetLayerManager().HitTest(request) || !request.m_result || request.m_result->m_object == nullptr) {
        return;
    }
    const GUID* toolpathId = request.m_result->m_object->GetPreviewToolpathId();
    if (toolpathId == nullptr) {
        return;
    }
    mcToolpathManager& toolpaths = mcToolpathManager::Global();
    const int index = toolpaths.IndexOf(*toolpathId);
    if (index < 0) {
        return;
    }
    // Without an application object the panel is skipped, but the toolpath is still opened for
    // editing.
    if (kxCadApplication* application = kxApplication()) {
        application->ShowToolpathPanel();
    }
    toolpaths.EditToolpath(index);
}

// --- What subclasses change

bool kxSelectTool::AcceptsObject(kxCadObject*) { return true; }

void kxSelectTool::SetCursorForHit(kxCadImageView* view, int kind)
{
    if (view == nullptr) {
        return;
    }
    // Kinds without a case below, such as a miss, keep this cursor.
    int cursor = m_handleMode ? kxCursorHandleMode : 0;
    switch (kind) {
    case kxSelectHitBody:
    case kxSelectHitCentre:
        cursor = kxCursorSizeAll;
        break;
    // Opposite corners lie on the same diagonal, so A and C share one resize cursor and B and D
    // the other.
    case kxSelectHitCornerA:
    case kxSelectHitCornerC:
        cursor = kxCursorSizeNESW;
        break;
    case kxSelectHitCornerB:
    case kxSelectHitCornerD:
        cursor = kxCursorSizeNWSE;
        break;
    case kxSelectHitLeft:
    case kxSelectHitRight:
    case kxSelectHitVerticalGuide:
        cursor = kxCursorSizeWE;
        break;
    case kxSelectHitTop:
    case kxSelectHitBottom:
    case kxSelectHitHorizontalGuide:
        cursor = kxCursorSizeNS;
        break;
    case kxSelectHitRotateA:
    case kxSelectHitRotateB:
    case kxSelectHitRotateC:
    case kxSelectHitRotateD:
        cursor = kxCursorRotate;
        break;
    default:
        break;
    }
    view->SetViewCursor(cursor);
}

// Outside handle mode this reports guide lines and leaves out untouched; objects are not looked
// for, as ClickSelect picks them on release. In handle mode the handles answer and guides are not
// considered.
int kxSelectTool::HitTestPoint(kxCadImageView* view, const gePoint2& point, double tolerance, kxCadLayerManager&,
                               kxSelectionList& selection, gePoint2* out)
{
    if (!m_handleMode) {
        kxDrawingDocument* document = GetDocument();
        const kxGuideLine* guide = document != nullptr ? document->GuideAtPoint(view, point) : nullptr;
        if (guide != nullptr && guide->GetKind() == kxGuideVertical) {
            return kxSelectHitVerticalGuide;
        }
        if (guide != nullptr && guide->GetKind() == kxGuideHorizontal) {
            return kxSelectHitHorizontalGuide;
        }
        return kxSelectHitNothing;
    }
    return hitTestHandles(view, point, tolerance, selection, out);
}

bool kxSelectTool::TransformAllowed(int kinds)
{
    if (!m_handleMode || !m_allowsHandleMode || GetDocument() == nullptr) {
        return false;
    }
    kxSelectionList& selection = GetDocument()->GetSelection();
    if (selection.IsEmpty()) {
        return false;
    }
    // The mask of allowed transforms is kept until the selection's change count moves, which
    // spares asking the selection about every kind on each call. It relies on that count changing
    // whenever the selection does.
    if (selection.GetChangeCount() != m_maskStamp) {
        m_transformMask = 0;
        for (int kind : {kxTransformMove, kxTransformRotate, kxTransformOther, kxTransformScaleCorner,
                         kxTransformStretchSide}) {
            if (selection.CanTransformAll(kind)) {
                m_transformMask |= kind;
            }
        }
        m_maskStamp = selection.GetChangeCount();
    }
    // Every requested kind must be allowed. If the request is bits 1 and 2 (3) and the mask holds
    // 1, 3 & 1 gives 1, not 3, and the answer is false. An empty request is refused as well.
    return kinds != 0 && (kinds & m_transformMask) == kinds;
}

// --- Selection

void kxSelectTool::SetHandleMode(bool on, bool sticky)
{
    // A tool that does not allow handle mode can still call this; the mode is then forced off and
    // the sticky flag left alone.
    if (!m_allowsHandleMode) {
        m_handleMode = false;
        return;
    }
    m_handleMode = on;
    m_handleModeSticky = sticky;
}

// A sticky mode stays on, but the drag state is cleared either way.
void kxSelectTool::LeaveHandleMode()
{
    if (!m_handleModeSticky) {
        m_handleMode = false;
    }
    m_dragKind = 0;
    m_dragged = false;
    m_dragAnchor.SetUnset();
}

// Drops the drag, its box included, and leaves handle mode as it is.
void kxSelectTool::endDrag()
{
    m_dragKind = 0;
    m_dragAnchor.SetUnset();
    m_dragBox.Reset();
    m_dragged = false;
}

// Returns true whenever an object was hit, even if the selection stays as it was; false means the
// click met nothing, which is what lets OnLButtonUp clear the selection.
bool kxSelectTool::ClickSelect(kxCadImageView* view, bool toggle, const gePoint2& point, double tolerance,
                               kxCadLayerManager& layers, kxSelectionList& selection, bool& alreadySelected)
{
    alreadySelected = false;
    kxHitTestRequest request(view, point, tolerance, kxHitNodes | kxHitSpans);
    if (!layers.HitTest(request) || !request.m_result || request.m_result->m_object == nullptr) {
        return false;
    }
    kxCadObject* object = request.m_result->m_object;
    const bool accepted = AcceptsObject(object);
    if (accepted && object->IsSelected()) {
        if (toggle) {
            selection.RemoveObject(object);
        } else {
            // The selection is left whole, so clicking one of several selected objects can bring
            // up handles for all of them.
            alreadySelected = true;
        }
        return true;
    }
    // Comes before the accepted test, so a plain click on an object the tool does not accept still
    // empties the selection.
    if (!toggle) {
        selection.DeselectAll();
    }
    if (accepted) {
        selection.AddObject(object, true);
    }
    return true;
}

bool kxSelectTool::SelectInBox(bool toggle, const geBox2& box, bool crossing, kxCadLayerManager& layers,
                               kxSelectionList& selection, kxCadImageView* view)
{
    bool changed = false;
    if (!toggle) {
        // Counts as a change if anything was selected, even when the box then picks the very same
        // objects again.
        changed = !selection.IsEmpty();
        selection.DeselectAll();
    }
    for (kxCadLayer* layer : layers.GetLayers()) {
        // Hidden and locked layers and the previews layer are passed over; preview objects on
        // other layers are caught by their toolpath id below.
        if (!layer->IsVisible() || layer->IsLocked() || layer->IsPreviewsLayer()) {
            continue;
        }
        for (kxCadObject* object : layer->GetObjects().GetObjects()) {
            if (object->GetPreviewToolpathId() != nullptr || !object->InBox(box, crossing, view)) {
                continue;
            }
            if (!object->IsSelected()) {
                // AddObject must stand before the ||. The other way round, the first success would
                // short-circuit the test and no further object would be added.
                changed = selection.AddObject(object, true, true) || changed;
            } else if (toggle) {
                selection.RemoveObject(object, true);
                changed = true;
            }
        }
    }
    // One notice covers the whole box, rather than one for each object in it.
    if (changed) {
        selection.NotifyChanged();
    }
    return changed;
}

bool kxSelectTool::DeleteSelection(kxCadImageView* view)
{
    kxDrawingDocument* document = GetDocument();
    if (view == nullptr || document == nullptr) {
        return false;
    }
    kxCadLayerManager& layers = document->GetLayerManager();
    kxSelectionList& selection = document->GetSelection();
    if (layers.GetActiveLayer() == nullptr || selection.IsEmpty()) {
        return false;
    }
    // The undo state and the bounds must both be taken before the loop below empties the
    // selection.
    view->AddUndoState(std::make_unique<umVectorDeleteState>(IDS_UNDO_DELETE_VECTOR, &selection));
    geBox2 box = selection.GetBounds();
    // Each object leaves the selection before it can be deleted, so the selection never holds a
    // pointer to a deleted object.
    while (kxCadObject* object = selection.RemoveHead()) {
        // Only an object its layer gave up is ours to delete.
        if (layers.RemoveObject(object)) {
            delete object;
        }
    }
    box.Inflate(2.0 * pickTolerance(view));
    view->InvalidateWorldBox(box, kDeleteRepaintMargin);
    return true;
}

void kxSelectTool::BeginGuideFromRuler(kxCadImageView* view, const QPoint& pixel, const gePoint2& point,
                                       bool vertical)
{
    // A second guide cannot start while one is being dragged. The mouse is not captured here;
    // OnMouseMove does that once the pointer moves over the view.
    if (m_guideDrag.IsDragging()) {
        return;
    }
    m_pressPixel = pixel;
    m_pressPoint = point;
    m_guideDrag.BeginNew(view, point, pixel, vertical);
}

bool kxSelectTool::JoinSelected(kxCadImageView* view, int mode)
{
    // The condition that greys the menu entry is tested again here for other callers. A null view
    // gives a null selection, so view may be used after the test.
    kxSelectionList* selection = GetViewSelection(view);
    if (selection == nullptr || !SelectionIsTwoOpenContours(*selection)) {
        return false;
    }
    return view->GetDocument()->JoinOpenVectors(view, mode);
}

bool kxSelectTool::CloseSelected(kxCadImageView* view, int mode)
{
    kxSelectionList* selection = GetViewSelection(view);
    if (selection == nullptr || !SelectionIsSingleOpenContour(*selection)) {
        return false;
    }
    return view->GetDocument()->CloseOpenVector(view, mode);
}

// --- Free functions

kxSelectionList* GetViewSelection(kxCadImageView* view)
{
    if (view == nullptr || view->GetDocument() == nullptr) {
        return nullptr;
    }
    return &view->GetDocument()->GetSelection();
}

bool SelectionHasKindOf(kxCadImageView* view, const char* className, bool onlyThatKind)
{
    kxSelectionList* selection = GetViewSelection(view);
    // The class is looked up by name at run time, so an unregistered or misspelt name gives false,
    // just as an empty selection does.
    const RuntimeClass* runtimeClass = ClassRegistry::find(className);
    if (selection == nullptr || selection->IsEmpty() || runtimeClass == nullptr) {
        return false;
    }
    return selection->ContainsKindOf(runtimeClass, onlyThatKind);
}

bool SelectionHasText(kxCadImageView* view, bool onlyText, bool* multiLine)
{
    const bool hasText = SelectionHasKindOf(view, "txtBlock", onlyText);
    // Written before any result is known, so the caller gets a definite value even when there is
    // no text.
    if (multiLine != nullptr) {
        *multiLine = false;
    }
    if (hasText && multiLine != nullptr) {
        // hasText can be true only if the selection exists, so the pointer needs no test here. One
        // block of several lines is enough.
        for (const kxCadObject* object : GetViewSelection(view)->GetObjects()) {
            if (object->GetTextLineCount() > 1) {
                *multiLine = true;
                break;
            }
        }
    }
    return hasText;
}

bool SelectionIsTwoOpenContours(const kxSelectionList& selection)
{
    // The count is tested first: with exactly two objects, head and tail are the whole selection.
    return selection.GetCount() == 2 && openContourObject(selection.GetHead()) != nullptr &&
           openContourObject(selection.GetTail()) != nullptr;
}

bool SelectionIsSingleOpenContour(const kxSelectionList& selection)
{
    if (selection.GetCount() != 1) {
        return false;
    }
    const kxCadContour* object = openContourObject(selection.GetHead());
    if (object == nullptr) {
        return false;
    }
    const vdContour* contour = object->GetContour();
    // A lone straight line is refused, since closing it would only run back over itself. A single
    // span of another kind qualifies, and so do two lines, which a third closes into a triangle.
    return contour->GetSpanCount() != 1 || !contour->GetFirstSpan()->IsLineKind();
}
