/*
 * Lets the user add, drag and delete toolpath tabs with the left button, on top of the ordinary
 * select tool. A press on a tab starts a drag, which keeps the tab, its contour, its starting
 * position and an undo state until release. Any other press goes to the base class, except on
 * text, and a release close to it then adds or removes a tab. Both paths and the hover test find
 * their target through hitSelection, and edits reach the document's undo list through recordEdit.
 * Activation and deactivation also switch the session's display of tabs.
 */
#include "cad/tab_tool.h"

#include <cstdlib>

#include "cad/cad_contour.h"
#include "cad/cad_object_group.h"
#include "cad/cursor_hit_info.h"
#include "cad/drawing_document.h"
#include "cad/selection_list.h"
#include "cad/toolpath_tab.h"
#include "cad/vector_undo_states.h"
#include "cad/view.h"
#include "cad/view_seams.h"
#include "core/app_message_box.h"
#include "core/session_state.h"
#include "generated/string_ids.h"
#include "platform/message_service.h"
#include "platform/persistent.h"

namespace {

// The contour a hit lies on: the object itself, or the member contour a
// group's hit record names.
kxCadContour* hitContour(const vCursorHitInfo& hit)
{
    if (auto* contour = dynamic_cast<kxCadContour*>(hit.m_object)) {
        return contour;
    }
    // A hit on a group names the group as its object, so the member has to come from the contour
    // hit record. Without such a record the result is null.
    if (dynamic_cast<kxCadObjectGroup*>(hit.m_object) != nullptr) {
        if (const auto* record = dynamic_cast<const kxCadContourHitInfo*>(&hit)) {
            return dynamic_cast<kxCadContour*>(record->m_contour);
        }
    }
    return nullptr;
}

bool isText(const kxCadObject* object)
{
    // Looked up by registered name at run time; if the class is not registered, no object counts
    // as text.
    const RuntimeClass* text = ClassRegistry::find("txtBlock");
    return text != nullptr && object != nullptr && object->IsKindOf(text);
}

bool isClick(const QPoint& press, int x, int y)
{
    // Measured per axis with the limit included, so the accepted area is a square around the
    // press.
    return std::abs(x - press.x()) <= kxToolpathTabTool::kClickPixels &&
           std::abs(y - press.y()) <= kxToolpathTabTool::kClickPixels;
}

}  // namespace

kxToolpathTabTool::kxToolpathTabTool(kxDrawingDocument* document) : kxSelectTool(kName, document, false, false)
{
    // Plain clicks edit tabs in OnLButtonUp, which ignores clicks made with Shift, so the base
    // tool's click selection is confined to Shift.
    SetClearOnEmptyClick(false);
    SetShiftClickOnly(true);
    SetBoxSelectEnabled(false);
}

kxToolpathTabTool::~kxToolpathTabTool() = default;

bool kxToolpathTabTool::Activate(kxCadImageView* view)
{
    clearDrag();
    sessionState().display.showToolpathTabs = true;
    if (view != nullptr) {
        view->InvalidateAll(true);
    }
    return true;
}

void kxToolpathTabTool::Deactivate(kxCadImageView* view)
{
    clearDrag();
    sessionState().display.showToolpathTabs = false;
    if (view != nullptr) {
        view->InvalidateAll(true);
    }
    // The form is told last, when the drag is cleared and the tabs are hidden, since it may
    // respond by closing.
    if (kxCadFrame* frame = kxFrame()) {
        if (kxToolpathPanelForm* form = frame->GetToolpathPanelForm()) {
            form->OnToolDeactivated();
        }
    }
}

// The tab and contour pointers refer to objects held elsewhere and are only forgotten here. The
// undo state is owned, so one that has not been moved out is discarded.
void kxToolpathTabTool::clearDrag()
{
    m_draggedTab = nullptr;
    m_draggedTabContour = nullptr;
    m_tabMarkShown = false;
    m_dragState.reset();
}

bool kxToolpathTabTool::hitSelection(kxCadImageView* view, const gePoint2& point, double tolerance, Hit& hit)
{
    kxDrawingDocument* document = GetDocument();
    if (document == nullptr || view == nullptr) {
        return false;
    }
    // Only the document's selection is searched, not the whole drawing.
    kxHitTestRequest request(view, point, tolerance, kxHitSpans);
    if (!document->GetSelection().HitTest(request) || !request.m_result || request.m_result->m_object == nullptr) {
        return false;
    }
    hit.object = request.m_result->m_object;
    if (selectedOnly && !hit.object->IsSelected()) {
        return false;
    }
    // May be null although the method returns true, as for a text object; callers must check it
    // before using the contour.
    hit.contour = hitContour(*request.m_result);
    hit.point = request.m_result->m_point;
    return true;
}

void kxToolpathTabTool::drawMark(kxCadImageView* view)
{
    if (view != nullptr && m_draggedTab != nullptr && m_draggedTabContour != nullptr) {
        m_draggedTab->Draw(m_draggedTabContour->GetContour(), view, true, true);
    }
}

void kxToolpathTabTool::recordEdit(std::unique_ptr<umVectorModifyState> state)
{
    if (state && GetDocument() != nullptr) {
        GetDocument()->AddUndoState(std::move(state));
    }
}

void kxToolpathTabTool::OnLButtonDown(const kxMouseEvent& event)
{
    clearDrag();
    kxCadImageView* view = event.view;
    kxDrawingDocument* document = GetDocument();
    if (document == nullptr || view == nullptr) {
        return;
    }
    CaptureMouse(view);
    m_pressPixel = QPoint(event.px, event.py);
    m_pressPoint = event.world;
    const double tolerance = pickTolerance(view);
    Hit hit;
    if (hitSelection(view, event.world, tolerance, hit)) {
        if (hit.contour != nullptr) {
            if (kxToolpathTab* tab = hit.contour->FindTab(event.world, tolerance)) {
                m_draggedTab = tab;
                m_draggedTabContour = hit.contour;
                // Keeps only the position part of the tab, enough to detect a move and to put the
                // tab back.
                m_dragStart = *tab;
                // The object as it is now, recorded if the tab moves or goes.
                m_dragState = std::make_unique<umVectorModifyState>(IDS_UNDO_EDIT_TABS, hit.object);
                // Returning here keeps the base tool from starting its own action on the same
                // press.
                return;
            }
        } else if (isText(hit.object)) {
            // The capture is given up before the message box opens, as the matching button release
            // may never reach this view.
            ReleaseMouse();
            if (AppMessageBoxFromResource(IDS_UNABLE_TO_ADD_TABS_TO_TEXT, MB_YESNO) == IDYES) {
                document->ConvertTextToCurves(view);
            }
            return;
        }
    }
    kxSelectTool::OnLButtonDown(event);
}

void kxToolpathTabTool::OnMouseMove(const kxMouseEvent& event)
{
    if (IsCaptured() && m_draggedTab != nullptr && m_draggedTabContour != nullptr) {
        // The mark already on screen is drawn again at its old place, so this has to happen before
        // SetFromPoint moves the tab.
        if (m_tabMarkShown) {
            drawMark(event.view);
        }
        m_tabMarkShown = true;
        m_draggedTab->SetFromPoint(m_draggedTabContour->GetContour(), event.world);
        drawMark(event.view);
        return;
    }
    if (m_draggedTab != nullptr) {
        clearDrag();
    }
    kxSelectTool::OnMouseMove(event);
}

void kxToolpathTabTool::OnLButtonUp(const kxMouseEvent& event)
{
    kxCadImageView* view = event.view;
    if (IsCaptured() && m_draggedTab != nullptr && m_draggedTabContour != nullptr) {
        if (m_tabMarkShown) {
            drawMark(view);
        }
        m_draggedTab->SetFromPoint(m_draggedTabContour->GetContour(), event.world);
        drawMark(view);
        // Compared exactly: a tab released at the very span and parameter it started from makes no
        // undo step.
        bool edited = m_draggedTab->GetSpanIndex() != m_dragStart.GetSpanIndex() ||
                      m_draggedTab->GetParameter() != m_dragStart.GetParameter();
        // A click may include a few pixels of movement that have already shifted the tab, so this
        // decision overrides the comparison above.
        if (isClick(m_pressPixel, event.px, event.py)) {
            // Back where it was, then removed: a click on a tab deletes it.
            static_cast<vdContourCarriage&>(*m_draggedTab) = m_dragStart;
            edited = m_draggedTabContour->RemoveTab(m_draggedTab);
        }
        // Taken out before clearDrag, which would otherwise destroy the state needed for the undo
        // step.
        std::unique_ptr<umVectorModifyState> state = std::move(m_dragState);
        clearDrag();
        if (edited) {
            recordEdit(std::move(state));
        }
        if (view != nullptr) {
            view->InvalidateAll(true);
        }
        ReleaseMouse();
        return;
    }
    clearDrag();
    kxDrawingDocument* document = GetDocument();
    // Reached when the press did not start a tab drag. The capture shows that the press was made
    // with this tool, and the distance test keeps a longer drag from placing a tab.
    if (IsCaptured() && document != nullptr && view != nullptr && (event.flags & kxMouseShift) == 0 &&
        isClick(m_pressPixel, event.px, event.py)) {
        const double tolerance = pickTolerance(view);
        Hit hit;
        if (hitSelection(view, event.world, tolerance, hit) && hit.contour != nullptr) {
            // Made before the contour changes so that it captures the earlier condition; if
            // nothing is edited it is simply dropped.
            auto state = std::make_unique<umVectorModifyState>(IDS_UNDO_EDIT_TABS, hit.object);
            bool edited = false;
            // A release can find a tab the press just missed, because it may be some pixels away;
            // that tab is then removed instead of a second one being added beside it.
            if (kxToolpathTab* tab = hit.contour->FindTab(event.world, tolerance)) {
                edited = hit.contour->RemoveTab(tab);
            } else {
                edited = hit.contour->AddTabAt(hit.point) != nullptr;
            }
            if (edited) {
                recordEdit(std::move(state));
                view->InvalidateAll(true);
            }
        }
    }
    // The base tool received the press, so it also gets the release, even when a tab was edited.
    kxSelectTool::OnLButtonUp(event);
}

int kxToolpathTabTool::HitTestPoint(kxCadImageView* view, const gePoint2& point, double tolerance,
                                    kxCadLayerManager&, kxSelectionList&, gePoint2* out)
{
    Hit hit;
    if (!hitSelection(view, point, tolerance, hit)) {
        return kxSelectHitNothing;
    }
    if (auto* contour = dynamic_cast<kxCadContour*>(hit.object)) {
        // Tested before the body answer, because a tab lies on its contour and the body hit would
        // otherwise hide it. The caller then receives the tab's own position, not the mouse point.
        if (const kxToolpathTab* tab = contour->FindTab(point, tolerance)) {
            if (out != nullptr) {
                *out = tab->GetPoint(contour->GetContour());
            }
            return kHitTab;
        }
    }
    if (out != nullptr) {
        *out = hit.point;
    }
    return kxSelectHitBody;
}

void kxToolpathTabTool::SetCursorForHit(kxCadImageView* view, int kind)
{
    if (view == nullptr) {
        return;
    }
    // Takes the kinds HitTestPoint returns; any other kind gets the cursor for empty space.
    if (kind == kxSelectHitBody) {
        view->SetViewCursor(kxCursorTabOverVector);
    } else if (kind == kHitTab) {
        view->SetViewCursor(kxCursorTabOverTab);
    } else {
        view->SetViewCursor(kxCursorTabElsewhere);
    }
}
