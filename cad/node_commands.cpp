// The node and span commands of node editing: the node menu and keys, the
// span menu and keys, and the keys that act on all selected nodes. Each
// command records its undo step before it changes the geometry. Commands
// that renumber, reverse or cut spans carry the object's holding tabs by
// their world points, since a tab is stored as a span index and parameter.

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "cad/cad_contour.h"
#include "cad/cad_layer_manager.h"
#include "cad/cad_tool.h"
#include "cad/cursor_hit_info.h"
#include "cad/drawing_document.h"
#include "cad/node_handle.h"
#include "cad/select_tool.h"
#include "cad/selection_list.h"
#include "cad/toolpath_tab.h"
#include "cad/vector_undo_states.h"
#include "cad/view.h"
#include "cad/view_seams.h"
#include "core/line_span.h"
#include "core/span.h"
#include "generated/string_ids.h"
#include "platform/services.h"
#include "platform/string_table.h"

namespace {

// Menus open this far right of and below the click.
constexpr int kMenuOffset = 2;
// Passed with the box to InvalidateWorldBox by ToggleSmooth, both when only the smooth flags
// change and when control points have moved.
constexpr int kRepaintMargin = 5;
// Nodes are found again at these distances.
constexpr double kSelectedNodeDistance = 0.00001;
// Used by MakeSmooth to find its node again after Rebuild. It is ten times wider than the distance
// for selected nodes.
constexpr double kRefindDistance = 0.0001;
// Shortest tangent MakeSmooth works with, and the sum of opposite tangents.
constexpr double kShortTangent = 1e-11;
// Compared with the length of the sum of two unit vectors, which is near zero only when they point
// in opposite directions and so give no usable average.
constexpr double kOppositeTangents = 1e-14;
// SmoothSelectedNodes leaves a node alone when either control arm is no longer than this, because
// such an arm has no reliable direction.
constexpr double kShortControlArm = 1e-8;
// The counterpart of kOppositeTangents for SmoothSelectedNodes: below this sum the perpendicular
// is used instead of the average direction.
constexpr double kOppositeArms = 1e-15;
// A tab's point still lies on a contour within this many contour tolerances.
constexpr double kTabReachTolerances = 10.0;

// A zero vector comes back unchanged, so the division never sees a zero length. Callers that need
// a true direction must check the length themselves.
gePoint2 unit(gePoint2 vector)
{
    const double length = vector.Length();
    return length > 0.0 ? vector / length : vector;
}

// The two span kinds smoothing can work with: a Bezier has control points to move, and a line can
// be converted to one.
bool isLineOrBezier(const vdSpan* span) { return span->IsLineKind() || span->IsBezier(); }

// Tells whether a remembered tab point can still be placed on this contour. The limit scales with
// the contour's own tolerance: at a tolerance of 0.01, a point up to 0.1 away is accepted. A
// missing or empty contour, or an unset nearest point, counts as a miss.
bool onContour(const vdContour* contour, const gePoint2& point)
{
    if (contour == nullptr || contour->IsEmpty()) {
        return false;
    }
    const gePoint2 nearest = contour->GetNearestPoint(point);
    return !nearest.IsUnset() &&
           (nearest - point).Length() <= kTabReachTolerances * contour->GetTolerance();
}

// The holding tabs' world points before a structural edit; Finish lays them
// on the edited contour again, on the piece a cut made, or drops them with
// the span they sat on.
class TabKeeper {
public:
    // Must be constructed before the edit, while the stored span index and parameter of each tab
    // still lead to the right point. With no object, or an object without a contour, the list
    // stays empty and Finish has nothing to do.
    explicit TabKeeper(kxCadContour* object) : m_object(object)
    {
        if (object == nullptr || object->GetContour() == nullptr) {
            return;
        }
        for (kxToolpathTab* tab : object->GetTabs()) {
            m_tabs.emplace_back(tab, tab->GetPoint(object->GetContour()));
        }
    }

    // Call once the geometry is in its final state. The edited object is tried first, so a point
    // within reach of both contours, such as one at the cut, stays on the object. A tab found on
    // the piece is added there as a new tab and the old one is removed from the object. With a
    // null piece, a tab that has lost its place is simply removed.
    void Finish(kxCadContour* piece)
    {
        if (m_object == nullptr) {
            return;
        }
        // The loop runs over the keeper's own list, so RemoveTab can change the object's tabs
        // without disturbing the iteration.
        for (auto& [tab, point] : m_tabs) {
            if (!point.IsUnset() && onContour(m_object->GetContour(), point)) {
                tab->SetFromPoint(m_object->GetContour(), point);
                continue;
            }
            if (!point.IsUnset() && piece != nullptr && onContour(piece->GetContour(), point)) {
                piece->AddTabAt(point);
            }
            m_object->RemoveTab(tab);
        }
        // Clearing the list makes a second call harmless and drops pointers to tabs that may just
        // have been removed.
        m_tabs.clear();
    }

private:
    // Not owned. The object has to outlive the keeper's Finish call.
    kxCadContour* m_object;
    std::vector<std::pair<kxToolpathTab*, gePoint2>> m_tabs;
};

// The single gate to the view's undo list. Without a view the state is destroyed here and the edit
// goes ahead unrecorded, so the commands need no null checks of their own.
void addUndo(kxCadImageView* view, std::unique_ptr<umUndoRedoState> state)
{
    if (view != nullptr) {
        view->AddUndoState(std::move(state));
    }
}

// Has to run before the edit, because the state is built from the object as it is at this moment.
void addModify(kxCadImageView* view, StringId text, const kxCadObject* object)
{
    addUndo(view, std::make_unique<umVectorModifyState>(text, object));
}

// Calls come in pairs, true then false, around the states that belong to one command. A path that
// leaves between the two would leave the batch open.
void addBatch(kxCadImageView* view, StringId text, bool begin)
{
    addUndo(view, std::make_unique<umBatchUndoRedoState>(text, begin));
}

// Returns the chosen command, or 0 if the answer matches none of the items or matches a greyed
// one. Callers let 0 fall into the default branch of their switch.
int popupMenu(const kxMouseEvent& event, StringId title, const std::vector<kxMenuItem>& items)
{
    const int chosen = kxTrackPopupMenu(event.view, event.px + kMenuOffset, event.py + kMenuOffset,
                                        appString(title), items);
    // A greyed item is never carried out, whatever the menu answered.
    for (const kxMenuItem& item : items) {
        if (item.command == chosen) {
            return item.greyed ? 0 : chosen;
        }
    }
    return 0;
}

// Decides whether the three close items are enabled. It looks at the view's selection, not at the
// contour under the click, so a second selected object greys them out.
bool singleOpenSelection(kxCadImageView* view)
{
    kxSelectionList* selection = GetViewSelection(view);
    return selection != nullptr && SelectionIsSingleOpenContour(*selection);
}

// Shared by the node menu and the span menu, so both offer the same three ways to close under the
// same condition.
std::vector<kxMenuItem> closeItems(bool greyed)
{
    const std::string close = appString(IDS_SELMENU_CLOSE);
    return {
        {kxNodeCmdCloseLine, appString(IDS_SELMENU_CLOSE_LINE), greyed, close},
        {kxNodeCmdCloseCurve, appString(IDS_NODEMENU_CLOSE_CURVE), greyed, close},
        {kxNodeCmdCloseMoveEnds, appString(IDS_SELMENU_CLOSE_MOVE_ENDS), greyed, close},
    };
}

// Expects one of the three close commands; anything else would be treated as moving the ends
// together. Both callers switch on the command first.
int closeMode(int command)
{
    switch (command) {
    case kxNodeCmdCloseLine:
        return kxBridgeLine;
    case kxNodeCmdCloseCurve:
        return kxBridgeCurve;
    default:
        return kxBridgeMoveEnds;
    }
}

// Lets the span menu run its commands through OnSpanKey, so that a menu choice and its key take
// the same path.
kxKeyEvent keyFromMouse(const kxMouseEvent& event, int key)
{
    return {event.view, key, 1, 0, event.px, event.py, event.world};
}

}  // namespace

// ---------------------------------------------------------------- handle entry points

bool kxContourHandle::OnRightClick(kxCadTool* tool, kxHandleList* list, const kxMouseEvent& event)
{
    // Only nodes of a contour handle list have a menu here. Control point handles and handles of
    // other lists return false.
    auto* handles = dynamic_cast<kxContourHandleList*>(list);
    if (handles == nullptr || !IsNode()) {
        return false;
    }
    // The list may rebuild under the command: from here on only the index counts.
    return handles->NodeRightClick(handles->IndexOf(this), tool, event);
}

bool kxContourHandle::OnKey(kxCadTool* tool, kxHandleList* list, const kxKeyEvent& event)
{
    // The same hand-over as for the right click: the handle gives its index to the list and does
    // not touch itself afterwards, since a command may destroy it.
    auto* handles = dynamic_cast<kxContourHandleList*>(list);
    if (handles == nullptr || !IsNode()) {
        return false;
    }
    return handles->NodeKey(handles->IndexOf(this), tool, event);
}

// ---------------------------------------------------------------- the node menu and keys

bool kxContourHandleList::NodeRightClick(int node, kxCadTool* tool, const kxMouseEvent& event)
{
    const kxContourHandle* handle = ContourHandleAt(node);
    if (handle == nullptr || !handle->IsNode()) {
        return false;
    }
    kxCadImageView* view = event.view;
    // On an open contour MakeStart works by reversing the direction, which can only bring the last
    // node to the front. On a closed contour any node can be the start.
    const bool startAllowed = IsClosed() || handle->kind == kxHandleEndNode;
    std::vector<kxMenuItem> items = {
        {kxNodeCmdDeletePoint, appString(IDS_NODEMENU_DELETE), false, {}},
        {kxNodeCmdSmoothPoint, appString(IDS_NODEMENU_SMOOTH), !CanSmooth(node), {}, handle->smooth},
        {kxNodeCmdCutVector, appString(IDS_NODEMENU_CUT), false, {}},
        {kxNodeCmdMakeStart, appString(IDS_NODEMENU_MAKE_START), !startAllowed, {}},
    };
    for (kxMenuItem& item : closeItems(!singleOpenSelection(view))) {
        items.push_back(std::move(item));
    }
    items.push_back({kxNodeCmdExit, appString(IDS_NODEMENU_EXIT), false, {}});
    items.push_back({kxNodeCmdProperties, appString(IDS_NODEMENU_PROPERTIES), false, {}});
    // From here the command is chosen by identifier, and the node is passed on as an index because
    // the handle pointer may not survive the edit.
    const int command = popupMenu(event, IDS_NODEMENU, items);
    switch (command) {
    case kxNodeCmdDeletePoint:
        deleteNodeCommand(node, view, IDS_UNDO_NODE_EDITING);
        return true;
    case kxNodeCmdSmoothPoint:
        smoothNodeCommand(node, view);
        return false;
    case kxNodeCmdCutVector:
        return cutNodeCommand(node, tool, view);
    case kxNodeCmdMakeStart:
        return makeStartNodeCommand(node, view);
    case kxNodeCmdCloseLine:
    case kxNodeCmdCloseCurve:
    case kxNodeCmdCloseMoveEnds:
        kxSelectTool::CloseSelected(view, closeMode(command));
        return true;
    case kxNodeCmdExit:
        kxPostCommand(kxCmdToggleNodeEditing);
        return false;
    case kxNodeCmdProperties:
        return ShowProperties(node, view);
    default:
        return false;
    }
}

bool kxContourHandleList::NodeKey(int node, kxCadTool* tool, const kxKeyEvent& event)
{
    const kxContourHandle* handle = ContourHandleAt(node);
    if (handle == nullptr || !handle->IsNode()) {
        return false;
    }
    kxCadImageView* view = event.view;
    switch (event.key) {
    case 'C':
        return cutNodeCommand(node, tool, view);
    case 'D':
        return deleteNodeCommand(node, view, IDS_UNDO_DELETE_POINT);
    case 'P': {
        // A key press does not pass through the greyed menu item, so the rule for start nodes is
        // tested again here. MakeStart itself would reverse an open contour for any node.
        if (!IsClosed() && handle->kind != kxHandleEndNode) {
            return false;
        }
        return makeStartNodeCommand(node, view);
    }
    case 'S':
        // CanSmooth is not consulted for the key. MakeSmooth does its own checks and returns -1
        // for a node it cannot handle.
        smoothNodeCommand(node, view);
        return false;
    case 'X':
        return ShowProperties(node, view);
    default:
        return false;
    }
}

// Run after the geometry and the tabs are both in place, so that whatever reacts to OnChanged
// finds them in agreement.
void kxContourHandleList::objectChanged()
{
    if (m_object != nullptr) {
        m_object->IncrementChangeCount();
        m_object->OnChanged();
    }
}

// Deletes a node together with its undo step and tabs. Normally the work goes to DeleteNode, but a
// closed contour down to two spans loses the whole object, after which the list holds neither
// object nor contour.
bool kxContourHandleList::deleteNodeCommand(int node, kxCadImageView* view, StringId text)
{
    vdSpan* before = nullptr;
    vdSpan* after = nullptr;
    kxCadContour* object = GetContourObject();
    if (!GetAdjacentSpans(ContourHandleAt(node), before, after, false) || object == nullptr) {
        return false;
    }
    // Take a closed contour with spans A to B and B to A: deleting B would leave A to A. The test
    // that the spans differ keeps a contour made of one closed span out of this branch.
    if (before != nullptr && after != nullptr && before != after && IsClosed() &&
        m_contour->GetSpanCount() == 2) {
        // Joining the last two spans would leave one span whose ends meet,
        // which the join removes: an empty object. The object goes instead.
        kxDrawingDocument* document = view != nullptr ? view->GetDocument() : nullptr;
        // Without a document the object cannot be taken out of the selection and its layer, so
        // nothing is changed. This also covers a null view, which is why the view can be used
        // unchecked below.
        if (document == nullptr) {
            return false;
        }
        // The delete state is built while the object is still whole and in its layer.
        addUndo(view, std::make_unique<umVectorDeleteState>(text, object));
        // The selection and this list must let go of the object before it can be deleted;
        // otherwise they would keep pointers to freed memory.
        document->GetSelection().RemoveObject(object);
        m_workingCopy.reset();
        m_contour = nullptr;
        m_object = nullptr;
        // Only a successful removal hands the object to this code. If the layer manager did not
        // remove it, it is not deleted here.
        if (document->GetLayerManager().RemoveObject(object)) {
            delete object;
        }
        view->InvalidateAll(true);
        return true;
    }
    // The order matters: record undo, remember the tab points, edit, lay the tabs again, then
    // announce the change. The other commands keep the same order.
    addModify(view, text, object);
    TabKeeper tabs(object);
    const bool done = DeleteNode(node);
    tabs.Finish(nullptr);
    objectChanged();
    return done;
}

// The callers make sure that a node of an open contour is its end node. Both reversing and moving
// the start change the span numbers, so the tabs are carried across by their points.
bool kxContourHandleList::makeStartNodeCommand(int node, kxCadImageView* view)
{
    addModify(view, IDS_UNDO_MAKE_START_POINT, m_object);
    TabKeeper tabs(GetContourObject());
    MakeStart(node);
    tabs.Finish(nullptr);
    objectChanged();
    return true;
}

// On an open contour the part after the node becomes a new object; on a closed one the contour is
// only opened at the node and no piece appears. The batch joins the change to the object and the
// creation of the piece into one undo step.
bool kxContourHandleList::cutNodeCommand(int node, kxCadTool* tool, kxCadImageView* view)
{
    addBatch(view, IDS_UNDO_CUT_VECTOR, true);
    addModify(view, IDS_UNDO_CUT_VECTOR, m_object);
    TabKeeper tabs(GetContourObject());
    kxCadContour* piece = CutAtNode(node, tool != nullptr ? &tool->GetLayerManager() : nullptr);
    tabs.Finish(piece);
    objectChanged();
    // The create state can only follow the cut, since the piece does not exist before it. It sits
    // inside the batch, so undoing takes away the piece and restores the object together.
    if (piece != nullptr) {
        addUndo(view, std::make_unique<umVectorCreateState>(IDS_UNDO_CREATE_VECTORS, piece));
    }
    addBatch(view, IDS_UNDO_CUT_VECTOR, false);
    return true;
}

// The batch is needed because MakeSmooth may add further undo states of its own when it converts
// lines to Beziers.
void kxContourHandleList::smoothNodeCommand(int node, kxCadImageView* view)
{
    addBatch(view, IDS_UNDO_SMOOTH_POINT, true);
    addModify(view, IDS_UNDO_SMOOTH_POINT, m_object);
    ToggleSmooth(node, view);
    addBatch(view, IDS_UNDO_SMOOTH_POINT, false);
}

// ---------------------------------------------------------------- node operations

bool kxContourHandleList::DeleteNode(int node)
{
    const kxContourHandle* handle = ContourHandleAt(node);
    vdSpan* before = nullptr;
    vdSpan* after = nullptr;
    if (!GetAdjacentSpans(handle, before, after, false)) {
        return false;
    }
    if (before != nullptr && after != nullptr) {
        // The working copy no longer matches once the contour's spans change, so it is dropped
        // before the edit. The other structural edits drop it too.
        m_workingCopy.reset();
        return m_contour->JoinSpans(before, after);
    }
    if (m_contour->GetSpanCount() > 1) {
        m_workingCopy.reset();
        return handle->kind == kxHandleEndNode ? m_contour->DeleteLastSpan() : m_contour->DeleteFirstSpan();
    }
    return false;
}

// Returns the new piece, or null when none was made. Null therefore covers two cases: a closed
// contour that was opened, and an end node, where there is nothing on one side to cut off.
kxCadContour* kxContourHandleList::CutAtNode(int node, kxCadLayerManager* layers)
{
    vdSpan* before = nullptr;
    vdSpan* after = nullptr;
    kxCadContour* object = GetContourObject();
    if (!GetAdjacentSpans(ContourHandleAt(node), before, after, false) || before == nullptr || after == nullptr ||
        object == nullptr) {
        return nullptr;
    }
    m_workingCopy.reset();
    if (!IsClosed()) {
        return object->CutAtSpan(after, false, layers);
    }
    // The start is moved to the node first, so that the opening appears there. Forcing the contour
    // open without this would open it at its old start.
    m_contour->SetStartSpan(after);
    m_contour->SetForcedOpen(true);
    return nullptr;
}

// For a closed contour the node's position is handed over and the contour starts at its nearest
// point. For an open contour the index plays no part: reversing turns the last node into the
// first.
bool kxContourHandleList::MakeStart(int node)
{
    const kxContourHandle* handle = ContourHandleAt(node);
    if (handle == nullptr || m_contour == nullptr) {
        return false;
    }
    m_workingCopy.reset();
    if (IsClosed()) {
        m_contour->SetStartNearestPoint(handle->position);
    } else {
        m_contour->Reverse();
    }
    return true;
}

// Each side of the node must show either the next node, as beside a line, or the control point
// that belongs to this node. A missing neighbour, as at the end of an open contour, or another
// kind of handle rules smoothing out.
bool kxContourHandleList::CanSmooth(int node) const
{
    const kxContourHandle* handle = ContourHandleAt(node);
    if (handle == nullptr || !handle->IsNode()) {
        return false;
    }
    const kxContourHandle* previous = PrevHandle(handle);
    const kxContourHandle* next = NextHandle(handle);
    return previous != nullptr && next != nullptr &&
           (previous->IsNode() || previous->kind == kxHandleSecondControl) &&
           (next->IsNode() || next->kind == kxHandleFirstControl);
}

// Turning smooth off clears flags and leaves the geometry alone. Turning it on aligns the control
// points through MakeSmooth, writes the handles to the contour and then sets the flags on the
// handles found afterwards.
void kxContourHandleList::ToggleSmooth(int node, kxCadImageView* view)
{
    kxContourHandle* handle = ContourHandleAt(node);
    if (handle == nullptr || !handle->IsNode()) {
        return;
    }
    if (handle->smooth) {
        handle->smooth = false;
        if (kxContourHandle* previous = PrevHandle(handle); previous && previous->kind == kxHandleSecondControl) {
            previous->smooth = false;
        }
        if (kxContourHandle* next = NextHandle(handle); next && next->kind == kxHandleFirstControl) {
            next->smooth = false;
        }
        if (view != nullptr) {
            geBox2 box;
            box.Extend(handle->position);
            view->InvalidateWorldBox(box, kRepaintMargin);
        }
        return;
    }
    // The bounds are taken before and again after the move, so the repaint covers both the old
    // curve and the new one.
    geBox2 box = GetHandleBounds(false);
    if (m_object != nullptr) {
        box.Extend(m_object->GetBounds());
    }
    // MakeSmooth may rebuild the list: the handle is found again by index.
    const int smoothed = MakeSmooth(node, !kxIsControlDown(), view);
    if (smoothed < 0) {
        return;
    }
    // MakeSmooth moves handles only; the contour gets the new control points here, before the
    // change is announced.
    WriteToContour(false);
    WriteToContour(true);
    objectChanged();
    box.Extend(GetHandleBounds(false));
    if (m_object != nullptr) {
        box.Extend(m_object->GetBounds());
    }
    Commit();
    if (view != nullptr) {
        view->InvalidateWorldBox(box, kRepaintMargin);
    }
    // The first handle pointer may be gone if MakeSmooth rebuilt the list, so the handle is looked
    // up by the returned index.
    kxContourHandle* again = ContourHandleAt(smoothed);
    kxContourHandle* previous = PrevHandle(again);
    kxContourHandle* next = NextHandle(again);
    // The node itself is marked smooth only with a control point on both sides. A curve beside a
    // line is aligned with it, but the node gets no flag.
    if (previous != nullptr && next != nullptr && previous->kind == kxHandleSecondControl &&
        next->kind == kxHandleFirstControl) {
        again->smooth = true;
        previous->smooth = true;
        next->smooth = true;
    }
}

// Returns the index of the smoothed node, which can differ from the one passed in, or -1 if
// smoothing was not possible. With bothCurvesRequired, lines beside the node are first converted
// to Beziers; without it, one curve is enough and the other span keeps its shape.
int kxContourHandleList::MakeSmooth(int node, bool bothCurvesRequired, kxCadImageView* view)
{
    kxContourHandle* handle = ContourHandleAt(node);
    vdSpan* before = nullptr;
    vdSpan* after = nullptr;
    if (!GetAdjacentSpans(handle, before, after, false) || before == nullptr || after == nullptr) {
        return -1;
    }
    const bool beforeCurve = before->IsBezier();
    const bool afterCurve = after->IsBezier();
    const bool passes = bothCurvesRequired ? (beforeCurve && afterCurve) : (beforeCurve || afterCurve);
    if (passes) {
        kxContourHandle* previous = PrevHandle(handle);
        kxContourHandle* next = NextHandle(handle);
        // A curve's control handle must sit right beside the node in the list, because its
        // position is read and overwritten below.
        if ((beforeCurve && (previous == nullptr || previous->kind != kxHandleSecondControl)) ||
            (afterCurve && (next == nullptr || next->kind != kxHandleFirstControl))) {
            return -1;
        }
        const gePoint2 at = handle->position;
        // Both directions run along the contour: e into the node and g out of it. Their lengths f
        // and m are kept, so the arms are turned but not stretched.
        gePoint2 e = beforeCurve ? at - previous->position : before->GetEndTangent(false);
        const double f = e.Length();
        if (f < kShortTangent) {
            return -1;
        }
        e /= f;
        gePoint2 g = afterCurve ? next->position - at : after->GetStartTangent(false);
        const double m = g.Length();
        if (m < kShortTangent) {
            return -1;
        }
        g /= m;
        const gePoint2 sum = e + g;
        // Example: node (10, 0), previous control (6, 0), next control (10, 3). Then e is (1, 0)
        // with f 4, g is (0, 1) with m 3, and t is about (0.707, 0.707). The controls move to
        // about (7.17, -2.83) and (12.12, 2.12), with arms still 4 and 3 long.
        gePoint2 t = sum.Length() < kOppositeTangents ? g.Perpendicular() : unit(sum);
        // A span that is not a Bezier has no control point to turn, so its own tangent is taken
        // over and only the curve on the other side adapts.
        if (!beforeCurve) {
            t = e;
        }
        if (!afterCurve) {
            t = g;
        }
        if (beforeCurve) {
            previous->position = at - t * f;
            previous->smooth = true;
        }
        if (afterCurve) {
            next->position = at + t * m;
            next->smooth = true;
        }
        return node;
    }
    // Ctrl held keeps a line beside the node a line.
    kxCadContour* object = GetContourObject();
    if (!bothCurvesRequired || !isLineOrBezier(before) || !isLineOrBezier(after) || object == nullptr) {
        return -1;
    }
    // The position is copied because Rebuild may destroy the handle, and the node is found again
    // by this point.
    const gePoint2 at = handle->position;
    for (vdSpan* span : {before, after}) {
        if (!span->IsLineKind()) {
            continue;
        }
        // One state is added for each converted line, before its conversion. They fall inside the
        // batch opened by smoothNodeCommand.
        addModify(view, IDS_UNDO_SPAN_TO_BEZIER, object);
        if (object->ConvertSpanToBezier(m_contour->FindSpanPosition(span)) == nullptr) {
            return -1;
        }
    }
    Rebuild();
    const int found = IndexOf(FindHandleAt(at, kRefindDistance));
    // The second pass finds a Bezier on both sides, so it takes the first branch whatever Ctrl
    // says by then, and the recursion ends.
    return found < 0 ? -1 : MakeSmooth(found, !kxIsControlDown(), view);
}

bool kxContourHandleList::ShowProperties(int node, kxCadImageView* view)
{
    kxContourHandle* handle = ContourHandleAt(node);
    kxNodePropertiesService* dialog = Services<kxNodePropertiesService>::get();
    if (handle == nullptr || !handle->IsNode() || dialog == nullptr) {
        return false;
    }
    double x = handle->position.x;
    double y = handle->position.y;
    // The dialog works on copies of the coordinates. If it returns false, the node is unmoved and
    // no undo step has been added.
    if (!dialog->EditNodePosition(view, x, y)) {
        return false;
    }
    addModify(view, IDS_UNDO_EDIT_NODE_POSITION, m_object);
    handle->position = gePoint2(x, y);
    WriteToContour(false);
    objectChanged();
    return true;
}

// ---------------------------------------------------------------- spans

bool kxContourHandleList::spanOfHit(const kxHitTestRequest& request, vdSpan*& span, double* parameter) const
{
    span = nullptr;
    const auto* hit = dynamic_cast<const kxCadContourHitInfo*>(request.m_result.get());
    const kxCadContour* object = GetContourObject();
    if (hit == nullptr || object == nullptr || hit->m_object != m_object || !object->HasSpanPosition(hit->m_spanPosition)) {
        return false;
    }
    span = m_contour->GetSpanAt(hit->m_spanPosition);
    if (parameter != nullptr) {
        *parameter = hit->m_parameter;
    }
    return span != nullptr;
}

// Conversions to the kind the span already has are greyed. The editing choices are passed to
// OnSpanKey as letters, which looks the span up again from the request.
bool kxContourHandleList::OnSpanRightClick(kxCadTool* tool, kxHitTestRequest& request, const kxMouseEvent& event)
{
    vdSpan* span = nullptr;
    if (!spanOfHit(request, span, nullptr)) {
        return false;
    }
    std::vector<kxMenuItem> items = {
        {kxNodeCmdSpanToLine, appString(IDS_SPANMENU_TO_LINE), span->IsLineKind(), {}},
        {kxNodeCmdSpanToBezier, appString(IDS_SPANMENU_TO_BEZIER), span->IsBezier(), {}},
        {kxNodeCmdSpanToArc, appString(IDS_SPANMENU_TO_ARC), span->IsArcKind(), {}},
        {kxNodeCmdInsertPoint, appString(IDS_SPANMENU_INSERT), false, {}},
        {kxNodeCmdSpanCut, appString(IDS_SPANMENU_CUT), false, {}},
        {kxNodeCmdSpanDelete, appString(IDS_SPANMENU_DELETE), false, {}},
    };
    for (kxMenuItem& item : closeItems(!singleOpenSelection(event.view))) {
        items.push_back(std::move(item));
    }
    items.push_back({kxNodeCmdExit, appString(IDS_NODEMENU_EXIT), false, {}});
    const int command = popupMenu(event, IDS_SPANMENU, items);
    switch (command) {
    case kxNodeCmdSpanToLine:
        return OnSpanKey(tool, request, keyFromMouse(event, 'L'));
    case kxNodeCmdSpanToBezier:
        return OnSpanKey(tool, request, keyFromMouse(event, 'B'));
    case kxNodeCmdSpanToArc:
        return OnSpanKey(tool, request, keyFromMouse(event, 'A'));
    case kxNodeCmdInsertPoint:
        return OnSpanKey(tool, request, keyFromMouse(event, 'I'));
    case kxNodeCmdSpanCut:
        return OnSpanKey(tool, request, keyFromMouse(event, 'C'));
    case kxNodeCmdSpanDelete:
        return OnSpanKey(tool, request, keyFromMouse(event, 'D'));
    case kxNodeCmdCloseLine:
    case kxNodeCmdCloseCurve:
    case kxNodeCmdCloseMoveEnds:
        kxSelectTool::CloseSelected(event.view, closeMode(command));
        return true;
    case kxNodeCmdExit:
        kxPostCommand(kxCmdToggleNodeEditing);
        return false;
    default:
        return false;
    }
}

bool kxContourHandleList::OnSpanKey(kxCadTool* tool, kxHitTestRequest& request, const kxKeyEvent& event)
{
    vdSpan* span = nullptr;
    if (!spanOfHit(request, span, nullptr)) {
        return false;
    }
    // The object pointer and the span count are read before the command runs, since the command
    // may change what the list and the contour hold.
    kxCadObject* object = m_object;
    kxCadImageView* view = event.view;
    const bool severalSpans = m_contour->GetSpanCount() > 1;
    bool result = false;
    switch (event.key) {
    case 'A':
        result = SpanToArc(view, request);
        break;
    case 'B':
        result = SpanToBezier(view, request);
        break;
    case 'C':
        result = spanCut(tool, view, request);
        break;
    case 'D':
        result = spanDelete(tool, view, request);
        // With a single span spanDelete refuses and changes nothing, so its answer is returned
        // without touching the object's flag.
        if (!severalSpans) {
            return result;
        }
        break;
    case 'I':
        result = spanInsert(view, request, IDS_UNDO_INSERT_POINT, false);
        break;
    case 'L':
        result = SpanToLine(view, request);
        break;
    case 'P':
        result = spanInsert(view, request, IDS_UNDO_MAKE_START_POINT, true);
        break;
    default:
        return false;
    }
    object->SetFlag64(false);
    return result;
}

// Splits the span at the click, then separates the contour there. A closed contour becomes one
// open contour with both ends at the click; an open one keeps the part before the click and gives
// the rest to a new object.
bool kxContourHandleList::spanCut(kxCadTool* tool, kxCadImageView* view, kxHitTestRequest& request)
{
    addBatch(view, IDS_UNDO_CUT_VECTOR, true);
    addModify(view, IDS_UNDO_CUT_VECTOR, m_object);
    // Read before the edit, because forcing the contour open changes the answer. It also asks
    // SplitAtHit to move the start to the click, so that the opening lies there.
    const bool closed = IsClosed();
    TabKeeper tabs(GetContourObject());
    vdSpan* second = nullptr;
    const bool split = SplitAtHit(view, request, closed, &second);
    kxCadContour* piece = nullptr;
    if (split) {
        if (closed) {
            m_contour->SetForcedOpen(true);
            if (m_workingCopy) {
                m_workingCopy->SetForcedOpen(true);
            }
        } else if (second != nullptr) {
            piece = GetContourObject()->CutAtSpan(second, false, tool != nullptr ? &tool->GetLayerManager() : nullptr);
        }
    }
    // Runs even if the split failed, and so does the closing addBatch below, so the batch opened
    // above is ended on every path.
    tabs.Finish(piece);
    objectChanged();
    if (piece != nullptr) {
        addUndo(view, std::make_unique<umVectorCreateState>(IDS_UNDO_CREATE_VECTORS, piece));
    }
    addBatch(view, IDS_UNDO_CUT_VECTOR, false);
    return split;
}

bool kxContourHandleList::spanDelete(kxCadTool* tool, kxCadImageView* view, kxHitTestRequest& request)
{
    vdSpan* span = nullptr;
    // Checked before any undo state is added: a contour of one span cannot lose it, so a refusal
    // leaves no trace.
    if (!spanOfHit(request, span, nullptr) || m_contour->GetSpanCount() < 2) {
        return false;
    }
    addBatch(view, IDS_UNDO_REMOVE_SPAN, true);
    addModify(view, IDS_UNDO_REMOVE_SPAN, m_object);
    TabKeeper tabs(GetContourObject());
    m_workingCopy.reset();
    // The true argument removes the span itself, while the cut commands pass false and keep it.
    // Taking out an inner span of an open contour leaves a part on either side, and the returned
    // piece is handled like that of a cut.
    kxCadContour* piece =
        GetContourObject()->CutAtSpan(span, true, tool != nullptr ? &tool->GetLayerManager() : nullptr);
    tabs.Finish(piece);
    objectChanged();
    if (piece != nullptr) {
        addUndo(view, std::make_unique<umVectorCreateState>(IDS_UNDO_CREATE_VECTORS, piece));
    }
    addBatch(view, IDS_UNDO_REMOVE_SPAN, false);
    return true;
}

bool kxContourHandleList::spanInsert(kxCadImageView* view, kxHitTestRequest& request, StringId text,
                                     bool makeStart)
{
    addModify(view, text, m_object);
    TabKeeper tabs(GetContourObject());
    const bool split = SplitAtHit(view, request, makeStart, nullptr);
    tabs.Finish(nullptr);
    objectChanged();
    return split;
}

// Adds a node at the hit's parameter. The request to start there is passed on only for a closed
// contour, so on an open one P merely inserts a node. The optional second receives the span after
// the new node and is null on failure.
bool kxContourHandleList::SplitAtHit(kxCadImageView*, kxHitTestRequest& request, bool makeStart, vdSpan** second)
{
    if (second != nullptr) {
        *second = nullptr;
    }
    vdSpan* span = nullptr;
    double t = 0.0;
    if (!spanOfHit(request, span, &t)) {
        return false;
    }
    const bool split = m_contour->SplitSpan(span, t, makeStart && m_contour->IsClosed(), nullptr, second);
    if (split) {
        m_workingCopy.reset();
    }
    return split;
}

// The kind is 0 for a Bezier, 1 for a line and anything else for an arc. The span's position is
// found from the contour, and the working copy is dropped only if the conversion took place.
bool kxContourHandleList::convertSpan(kxCadImageView* view, kxHitTestRequest& request, StringId text, int kind)
{
    vdSpan* span = nullptr;
    kxCadContour* object = GetContourObject();
    if (!spanOfHit(request, span, nullptr)) {
        return false;
    }
    addModify(view, text, object);
    const vdSpanPosition position = m_contour->FindSpanPosition(span);
    bool converted = false;
    switch (kind) {
    case 0:
        converted = object->ConvertSpanToBezier(position) != nullptr;
        break;
    case 1:
        converted = object->ConvertSpanToLine(position);
        break;
    default:
        converted = object->ConvertSpanToArc(position);
        break;
    }
    if (converted) {
        m_workingCopy.reset();
        objectChanged();
    }
    return converted;
}

bool kxContourHandleList::SpanToBezier(kxCadImageView* view, kxHitTestRequest& request)
{
    return convertSpan(view, request, IDS_UNDO_SPAN_TO_BEZIER, 0);
}

bool kxContourHandleList::SpanToLine(kxCadImageView* view, kxHitTestRequest& request)
{
    return convertSpan(view, request, IDS_UNDO_SPAN_TO_LINE, 1);
}

bool kxContourHandleList::SpanToArc(kxCadImageView* view, kxHitTestRequest& request)
{
    return convertSpan(view, request, IDS_UNDO_SPAN_TO_ARC, 2);
}

// ---------------------------------------------------------------- selected nodes

bool kxContourHandleList::DeleteSelectedNodes()
{
    if (IsEmpty() || m_contour == nullptr || m_contour->GetSpanCount() < 2) {
        return false;
    }
    // Selection is looked up by position. The handle list is not rebuilt during the loop, so it
    // still describes the nodes as they were selected, even after spans have been merged.
    auto selectedAt = [this](const gePoint3& point) {
        const kxHandle* handle = FindHandleAt(point.XY(), kSelectedNodeDistance);
        return handle != nullptr && handle->selected;
    };
    // Replaces the span at first and the one at second by a line from
    // first's start to second's end, kept at first (which then names the line). A line that would end
    // where it starts (every node of a closed contour selected) is not
    // made: the contour would vanish.
    auto mergeable = [this](const vdSpan* a, const vdSpan* b) {
        return !vdIsWithin(a->start, b->end, m_contour->GetTolerance());
    };
    auto merge = [this](vdSpanPosition& first, vdSpanPosition second) {
        // SetSpanAt and RemoveSpanAt do not free the old spans, so they are deleted here. The line
        // takes its end points from both before either is destroyed.
        vdSpan* a = m_contour->GetSpanAt(first);
        vdSpan* b = m_contour->GetSpanAt(second);
        auto* line = new vdLineSpan(a->start, b->end, vdSpanLine);
        m_contour->SetSpanAt(first, line);
        delete a;
        delete m_contour->RemoveSpanAt(second);
        return static_cast<vdSpan*>(line);
    };
    TabKeeper tabs(GetContourObject());
    bool replaced = false;
    vdSpan* previous = nullptr;
    vdSpanPosition previousPosition;
    vdSpanPosition position = m_contour->GetHeadPosition();
    while (position) {
        // GetNextSpan moves position on, so the current one is saved first. When a merge then
        // removes the span at here, position already points past it and the walk can continue.
        vdSpanPosition here = position;
        vdSpan* span = m_contour->GetNextSpan(position);
        const bool startSelected = selectedAt(span->start);
        const bool endSelected = selectedAt(span->end);
        if (previous != nullptr && selectedAt(previous->start) && startSelected && endSelected &&
            mergeable(previous, span)) {
            // The merged line becomes the previous span, so a run collapses step by step. With
            // lines through N0 to N4 and N1, N2 and N3 selected, the line grows from N0-N2 to
            // N0-N3 to N0-N4.
            span = merge(previousPosition, here);
            here = previousPosition;
            replaced = true;
        } else if (!span->IsLineKind() && startSelected && endSelected) {
            // This test comes before the merge for a single selected node. A curve with both ends
            // selected is therefore straightened in place, unless the start of the span before it
            // is selected too and the first branch has merged them.
            auto* line = new vdLineSpan(span->start, span->end, vdSpanLine);
            m_contour->SetSpanAt(here, line);
            delete span;
            span = line;
            replaced = true;
        } else if (startSelected && previous != nullptr && mergeable(previous, span)) {
            // The usual case of one selected node between two spans: with only N1 selected, N0-N1
            // and N1-N2 become the line N0-N2.
            span = merge(previousPosition, here);
            here = previousPosition;
            replaced = true;
        }
        previous = span;
        previousPosition = here;
    }
    // The loop has no previous span for the first one, so the closing node is handled here. It
    // goes only if its neighbours on both sides are selected as well.
    if (m_contour->IsClosed() && m_contour->GetSpanCount() > 1) {
        vdSpan* last = m_contour->GetLastSpan();
        vdSpan* first = m_contour->GetFirstSpan();
        if (selectedAt(last->start) && selectedAt(first->start) && selectedAt(first->end) && mergeable(last, first)) {
            auto* line = new vdLineSpan(last->start, first->end, vdSpanLine);
            // The new line takes the head position and the last span is then dropped. The line
            // must be built first, since it reads the start of the last span.
            m_contour->SetSpanAt(m_contour->GetHeadPosition(), line);
            delete first;
            m_contour->DeleteLastSpan();
            replaced = true;
        }
    }
    // The keeper can be left unfinished here, because no span was changed and the tabs are still
    // valid.
    if (!replaced) {
        return false;
    }
    // The spans were exchanged directly, so the cache is invalidated before Finish measures the
    // tab points against the contour.
    m_contour->InvalidateCache();
    m_workingCopy.reset();
    tabs.Finish(nullptr);
    objectChanged();
    return true;
}

// Toggles each selected node: a smooth one only loses its flag, another gets its control arms
// aligned, with lines beside it converted first. The result is true if anything was toggled or
// moved.
bool kxContourHandleList::SmoothSelectedNodes()
{
    if (IsEmpty() || m_contour == nullptr || m_contour->GetSpanCount() <= 1) {
        return false;
    }
    bool moved = false;
    bool toggled = false;
    // On a closed contour the first node lies between the last and the first span. On an open one
    // there is no previous span, so its first node is passed over; its last node starts no span
    // and is never visited.
    vdSpan* previous = IsClosed() ? m_contour->GetLastSpan() : nullptr;
    vdSpanPosition position = m_contour->GetHeadPosition();
    while (position) {
        vdSpan* span = m_contour->GetNextSpan(position);
        auto* node = static_cast<kxContourHandle*>(FindHandleAt(span->start.XY(), kSelectedNodeDistance));
        if (previous != nullptr && node != nullptr && node->selected) {
            if (node->smooth) {
                node->smooth = false;
                toggled = true;
            } else if (isLineOrBezier(previous) && isLineOrBezier(span)) {
                if (!previous->IsBezier()) {
                    // The conversion returns the span to use from now on. The old pointers must
                    // not be used after it, which is why both variables are overwritten.
                    previous = m_contour->ConvertSpanToBezier(previous);
                }
                if (!span->IsBezier()) {
                    span = m_contour->ConvertSpanToBezier(span);
                }
                if (previous == nullptr || span == nullptr) {
                    return moved || toggled;
                }
                const gePoint2 n = previous->end.XY();
                // The arms u and v both run along the contour, into the node and out of it, and
                // each keeps its length when turned.
                const gePoint2 u = n - previous->GetControlPoint(1);
                const gePoint2 v = span->GetControlPoint(0) - n;
                if (u.Length() > kShortControlArm && v.Length() > kShortControlArm) {
                    const gePoint2 sum = unit(u) + unit(v);
                    // With arms (1, 0) and (-1, 0) the unit vectors cancel, so the perpendicular
                    // of v is used and both arms turn upright instead of collapsing to zero.
                    const gePoint2 t = sum.Length() < kOppositeArms ? unit(v).Perpendicular() : unit(sum);
                    previous->SetControlPoint(1, n - t * u.Length());
                    span->SetControlPoint(0, n + t * v.Length());
                    moved = true;
                }
            }
        }
        // Takes over the converted span, so the next node works on the Bezier now in the contour
        // and not on the line it replaced.
        previous = span;
    }
    // Only moved control points need the cache, the working copy and the object refreshed.
    // Clearing smooth flags alone leaves the contour as it was.
    if (moved) {
        m_contour->InvalidateCache();
        m_workingCopy.reset();
        objectChanged();
        return true;
    }
    return toggled;
}
