/*
 * Keeps an ordered list of draggable handles in step with a contour. Rebuild walks the contour and
 * a clone of it span by span and adds each span's start node, then its arc midpoint or its two
 * control points, so neighbours in the list are neighbours on the curve; smoothing, selection and
 * drawing all lean on that order. During a drag MoveSelected sets positions as offsets from the
 * rest positions, and WriteToContour carries them into the clone or the contour. Commit then makes
 * them the new rest positions. WriteToContour skips handles that are at rest, so it has to run
 * before Commit.
 */
#include "cad/node_handle.h"

#include "cad/cad_contour.h"
#include "cad/cad_view.h"
#include "core/span.h"

namespace {

// FindHandleAt starts from this squared distance.
constexpr double kFindInitialBest = 9999999.999;
// Positions closer than this to their rest position are not written.
constexpr double kUnmovedDistance = 1e-8;
// Tangents shorter than this (squared) count as (1, 0).
constexpr double kTangentZeroSquared = 1e-19;
// |t1 + t2|^2 above this: the tangents differ by less than about 1.146 degrees.
constexpr double kSmoothLimit = 3.99960001;

// A vector shorter than about 3.2e-10 has no usable direction. The fixed (1, 0) avoids normalising
// it, so a control point lying on its node is treated as a horizontal tangent.
gePoint2 unitOr(const gePoint2& vector)
{
    if (vector.LengthSquared() < kTangentZeroSquared) {
        return {1.0, 0.0};
    }
    gePoint2 unit = vector;
    return unit.Normalise();
}

// Null both for a null list and for a list of another type; the caller tests the result.
kxContourHandleList* contourList(kxHandleList* list) { return dynamic_cast<kxContourHandleList*>(list); }

}  // namespace

// ---------------------------------------------------------------- kxHandle

void kxHandle::Draw(kxCadView*, bool) {}

void kxHandle::Move(double dx, double dy, bool, kxHandleList*)
{
    // Successive calls don't add up: Move(3, 0) followed by Move(5, 0) leaves x at rest + 5, not
    // rest + 8.
    position = restPosition + gePoint2(dx, dy);
}

void kxHandle::SetSelected(bool on, kxHandleList*, bool) { selected = on; }

bool kxHandle::OnRightClick(kxCadTool*, kxHandleList*, const kxMouseEvent&) { return false; }

bool kxHandle::OnKey(kxCadTool*, kxHandleList*, const kxKeyEvent&) { return false; }

// ---------------------------------------------------------------- kxContourHandle

void kxContourHandle::Draw(kxCadView* view, bool xorMode)
{
    if (view == nullptr) {
        return;
    }
    // Unselected nodes are filled in their smooth or corner colour, in XOR mode too.
    if (IsNode() && !selected) {
        const int32_t colour = smooth ? kxHandleSmoothColour : kxHandleCornerColour;
        view->DrawMarker(position, kxHandleHalfSize, colour, xorMode, colour);
        return;
    }
    // Unselected control points and arc midpoints end here, and so does every selected handle in
    // XOR mode: outline only, no fill.
    if (!selected || xorMode) {
        view->DrawMarker(position, kxHandleHalfSize, kxHandleOutlineColour, xorMode, std::nullopt);
        return;
    }
    view->DrawMarker(position, kxHandleHalfSize, kxHandleOutlineColour, false, kxHandleSelectedFill);
}

// After the plain move, a lone control point of a smooth node also turns the control point on the
// node's other side. The partner is found through list order, so the handle must still be in the
// list passed in.
void kxContourHandle::Move(double dx, double dy, bool several, kxHandleList* list)
{
    kxHandle::Move(dx, dy, several, list);
    kxContourHandleList* handles = contourList(list);
    // In a group move the partner may be selected too and takes its own offset; swinging it here
    // would make the result depend on the order of the handles.
    if (several || !IsControlPoint() || !smooth || handles == nullptr) {
        return;
    }
    kxContourHandle* node = nullptr;
    kxContourHandle* other = nullptr;
    // A second control point comes just before its node in the list, and the partner just after
    // that node. For a first control point the two steps run backwards. On a closed contour
    // NextHandle and PrevHandle wrap, so this also works across the start node.
    if (kind == kxHandleSecondControl) {
        node = handles->NextHandle(this);
        if (node == nullptr || !node->IsNode()) {
            return;
        }
        other = handles->NextHandle(node);
        if (other == nullptr || other->kind == kxHandleSecondControl) {
            return;
        }
    } else {
        node = handles->PrevHandle(this);
        if (node == nullptr || !node->IsNode()) {
            return;
        }
        other = handles->PrevHandle(node);
        if (other == nullptr || other->kind == kxHandleFirstControl) {
            return;
        }
    }
    // MarkSmoothNodes raises the flag of control points but doesn't lower it, so a node that
    // became a corner can still have flagged control points. The pair is unflagged here and the
    // partner stays where it is.
    if (!node->smooth) {
        smooth = false;
        other->smooth = false;
        return;
    }
    // The partner keeps its distance from the node, on the far side of the
    // line through the moved point and the node.
    gePoint2 direction = node->position - position;
    // The control point was dragged onto the node, which leaves no line to follow; the partner
    // keeps its last place.
    if (direction.LengthSquared() < kTangentZeroSquared) {
        return;
    }
    direction.Normalise();
    // With the node at (10, 0), the dragged point at (10, -5) and the partner 4 away, the
    // direction is (0, 1) and the partner lands on (10, 4). Its distance is taken from its current
    // position and is kept by each move, so it doesn't shrink or grow during the drag.
    other->position = node->position + direction * (node->position - other->position).Length();
}

void kxContourHandle::SetSelected(bool on, kxHandleList* list, bool notify)
{
    kxHandle::SetSelected(on, list, notify);
    // The flag is already set when the list hears of it. A null list skips the hook, which
    // DeselectAll uses.
    if (list != nullptr) {
        list->OnHandleSelected(this, on, notify);
    }
}

// ---------------------------------------------------------------- kxHandleList

kxHandleList::~kxHandleList() = default;

void kxHandleList::MoveSelected(double dx, double dy)
{
    // Counted once before the loop, so every handle of this move gets the same answer.
    const bool several = HasSeveralSelected();
    for (auto& handle : m_handles) {
        if (handle->selected) {
            handle->Move(dx, dy, several, this);
        }
    }
}

void kxHandleList::AlignSelected(bool alongX, double value)
{
    if (!HasSeveralSelected()) {
        return;
    }
    for (auto& handle : m_handles) {
        if (!handle->selected) {
            continue;
        }
        // Move counts from the rest position, so a handle at rest x 12 aligned to 20 gets dx 8.
        // The other coordinate returns to its rest value, and passing true keeps control points
        // from swinging their partners.
        if (alongX) {
            handle->Move(value - handle->restPosition.x, 0.0, true, this);
        } else {
            handle->Move(0.0, value - handle->restPosition.y, true, this);
        }
    }
}

void kxHandleList::Draw(kxCadView* view, bool xorMode)
{
    for (auto& handle : m_handles) {
        handle->Draw(view, xorMode);
    }
}

void kxHandleList::Commit()
{
    for (auto& handle : m_handles) {
        handle->restPosition = handle->position;
    }
}

// Only the handles go back. A contour list's working copy keeps what was last written into it.
void kxHandleList::Restore()
{
    for (auto& handle : m_handles) {
        handle->position = handle->restPosition;
    }
}

bool kxHandleList::OnSpanRightClick(kxCadTool*, kxHitTestRequest&, const kxMouseEvent&) { return false; }

bool kxHandleList::OnSpanKey(kxCadTool*, kxHitTestRequest&, const kxKeyEvent&) { return false; }

void kxHandleList::AddTail(std::unique_ptr<kxHandle> handle)
{
    // Null is dropped here, so the loops over m_handles can use each entry without a test.
    if (handle) {
        m_handles.push_back(std::move(handle));
    }
}

void kxHandleList::DeselectAll()
{
    for (auto& handle : m_handles) {
        handle->SetSelected(false, nullptr, false);
    }
}

// Compares squared distances, and a handle exactly at the limit still counts. The starting value
// also caps the search: a handle about 3162 units or more away isn't found, whatever distance is
// passed.
kxHandle* kxHandleList::FindHandleAt(const gePoint2& point, double distance) const
{
    kxHandle* best = nullptr;
    double bestDistance = kFindInitialBest;
    for (const auto& handle : m_handles) {
        const double d = (handle->position - point).LengthSquared();
        if (d < bestDistance) {
            bestDistance = d;
            best = handle.get();
        }
    }
    return best != nullptr && bestDistance <= distance * distance ? best : nullptr;
}

int kxHandleList::GetSelectedCount() const
{
    int count = 0;
    for (const auto& handle : m_handles) {
        count += handle->selected ? 1 : 0;
    }
    return count;
}

bool kxHandleList::HasSeveralSelected() const { return GetSelectedCount() > 1; }

// When no handle qualifies, the box is returned as constructed, without having been extended.
geBox2 kxHandleList::GetHandleBounds(bool selectedOnly) const
{
    geBox2 box;
    for (const auto& handle : m_handles) {
        if (!selectedOnly || handle->selected) {
            box.Extend(handle->position);
        }
    }
    return box;
}

int kxHandleList::IndexOf(const kxHandle* handle) const
{
    // Searches by address, so the cost grows with the list. A handle that isn't in it gives -1,
    // which PrevHandle and NextHandle turn into null.
    for (size_t i = 0; i < m_handles.size(); ++i) {
        if (m_handles[i].get() == handle) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

kxHandle* kxHandleList::HandleAt(int index) const
{
    // Out-of-range indexes give null rather than fail; GetAdjacentSpans relies on this when it
    // asks for the handle before a node.
    if (index < 0 || index >= GetCount()) {
        return nullptr;
    }
    return m_handles[static_cast<size_t>(index)].get();
}

kxHandle* kxHandleList::FirstSelected() const
{
    for (const auto& handle : m_handles) {
        if (handle->selected) {
            return handle.get();
        }
    }
    return nullptr;
}

bool kxHandleList::SelectInBox(const geBox2& box, bool toggle)
{
    // The flags are saved because DeselectAll clears them before the box sets them again. A handle
    // that was selected and lies in the box goes off and on, and must not count as a change.
    std::vector<bool> before;
    before.reserve(m_handles.size());
    for (const auto& handle : m_handles) {
        before.push_back(handle->selected);
    }
    if (!toggle) {
        DeselectAll();
    }
    for (auto& handle : m_handles) {
        if (!box.ContainsStrict(handle->position, 0.0)) {
            continue;
        }
        if (!handle->selected) {
            // Notify is false, so a node caught by the box doesn't pull in control points that lie
            // outside it.
            handle->SetSelected(true, this, false);
        } else if (toggle) {
            handle->SetSelected(false, this, false);
        }
    }
    for (size_t i = 0; i < m_handles.size(); ++i) {
        if (before[i] != m_handles[i]->selected) {
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- kxContourHandleList

kxContourHandleList::kxContourHandleList(kxCadObject* object, vdContour* contour)
    : kxHandleList(object), m_contour(contour)
{
    // The result can be dropped: after a failure there is no working copy, and NeedsRebuild
    // reports that.
    Rebuild();
}

kxContourHandleList::~kxContourHandleList() = default;

kxCadContour* kxContourHandleList::GetContourObject() const { return dynamic_cast<kxCadContour*>(m_object); }

kxContourHandle* kxContourHandleList::ContourHandleAt(int index) const
{
    // The unchecked cast holds because Rebuild adds nothing but kxContourHandle objects; a handle
    // of another type must not be added to this list.
    return static_cast<kxContourHandle*>(HandleAt(index));
}

bool kxContourHandleList::IsClosed() const { return m_contour != nullptr && m_contour->IsClosed(); }

bool kxContourHandleList::Rebuild()
{
    // Both are cleared first, so a failure below leaves an empty list without a working copy
    // instead of handles pointing into old spans.
    m_workingCopy.reset();
    deleteHandles();
    if (m_contour == nullptr) {
        return false;
    }
    m_workingCopy.reset(m_contour->Clone());
    if (!m_workingCopy) {
        return false;
    }
    const bool closed = m_contour->IsClosed();
    vdSpanPosition position = m_contour->GetHeadPosition();
    vdSpanPosition copyPosition = m_workingCopy->GetHeadPosition();
    int i = 0;
    while (position && copyPosition) {
        // GetNextSpan moves its position on, so both positions are saved before the step. The
        // contour and its clone are walked in lockstep, which gives each handle the matching span
        // in both.
        const vdSpanPosition here = position;
        const vdSpanPosition copyHere = copyPosition;
        const vdSpan* span = m_contour->GetNextSpan(position);
        m_workingCopy->GetNextSpan(copyPosition);
        auto add = [&](const gePoint2& point, int kind) {
            AddTail(std::make_unique<kxContourHandle>(point, i, kind, here, copyHere));
        };
        // An open contour of a line and a Bezier gives five handles: start node, node, first
        // control, second control, end node. Their span indexes are 0, 1, 1, 1, 1.
        add(span->start.XY(), i == 0 ? kxHandleStartNode : kxHandleNode);
        if (span->IsArcKind()) {
            add(span->GetArcMidPoint(0), kxHandleArcMidpoint);
        } else if (span->IsBezier()) {
            add(span->GetControlPoint(0), kxHandleFirstControl);
            add(span->GetControlPoint(1), kxHandleSecondControl);
        }
        // The position is already past the span, so null means this was the last one. A closed
        // contour ends on its start node and gets no end handle. The end node stores the span it
        // ends, while other nodes store the span they start.
        if (!position && !closed) {
            add(span->end.XY(), kxHandleEndNode);
        }
        ++i;
    }
    MarkSmoothNodes();
    return true;
}

// Finds the spans that meet at a node. True only means that the node and contour were usable:
// either span can still be null, such as before the start or after the end of an open contour, so
// callers test both.
bool kxContourHandleList::GetAdjacentSpans(const kxContourHandle* node, vdSpan*& before, vdSpan*& after,
                                           bool inCopy) const
{
    before = nullptr;
    after = nullptr;
    vdContour* contour = inCopy ? m_workingCopy.get() : m_contour;
    if (node == nullptr || !node->IsNode() || contour == nullptr) {
        return false;
    }
    auto spanOf = [&](const kxContourHandle* handle) {
        return contour->GetSpanAt(inCopy ? handle->copySpanPosition : handle->spanPosition);
    };
    if (node->kind != kxHandleEndNode) {
        after = spanOf(node);
    }
    if (node->kind != kxHandleStartNode) {
        // Whatever its kind, the handle just before a node belongs to the span that runs into the
        // node, so its stored position leads to that span.
        const int index = IndexOf(node);
        if (const kxContourHandle* previous = ContourHandleAt(index - 1)) {
            before = spanOf(previous);
        }
    } else if (contour->IsClosed()) {
        before = contour->GetLastSpan();
    }
    return true;
}

// Reads the contour itself, not the handles or the working copy, so moved handles must be written
// to the contour before this can see them.
bool kxContourHandleList::IsSmoothNode(const kxContourHandle* node) const
{
    vdSpan* before = nullptr;
    vdSpan* after = nullptr;
    if (!GetAdjacentSpans(node, before, after, false) || before == nullptr || after == nullptr ||
        !before->IsBezier() || !after->IsBezier()) {
        return false;
    }
    // Both tangents point along the direction of travel, one into the node and one out of it, so a
    // smooth join makes them nearly equal.
    const gePoint2 t1 = unitOr(before->end.XY() - before->GetControlPoint(1));
    const gePoint2 t2 = unitOr(after->GetControlPoint(0) - after->start.XY());
    // For unit vectors the squared sum is 2 + 2cos(angle). A bend of 1 degree gives about 3.99970
    // and passes; 2 degrees give about 3.99878 and don't.
    return (t1 + t2).LengthSquared() > kSmoothLimit;
}

void kxContourHandleList::MarkSmoothNodes()
{
    if (m_handles.empty()) {
        return;
    }
    // On a closed contour the last handle comes before the start node and may be its incoming
    // control point. On an open one the start node has no span before it and can't be smooth, so
    // this value isn't flagged.
    kxContourHandle* previous = static_cast<kxContourHandle*>(m_handles.back().get());
    bool nodeBeforeSmooth = false;
    for (auto& entry : m_handles) {
        auto* handle = static_cast<kxContourHandle*>(entry.get());
        if (handle->IsNode()) {
            handle->smooth = IsSmoothNode(handle);
            if (handle->smooth) {
                previous->smooth = true;
            }
            nodeBeforeSmooth = handle->smooth;
        } else {
            // A smooth node passes its flag to the next handle only. The reset below keeps it from
            // reaching the second control point, which belongs to the following node.
            if (nodeBeforeSmooth) {
                handle->smooth = true;
            }
            nodeBeforeSmooth = false;
        }
        previous = handle;
    }
}

kxContourHandle* kxContourHandleList::PrevHandle(const kxContourHandle* handle) const
{
    const int index = IndexOf(handle);
    if (index < 0) {
        return nullptr;
    }
    if (index == 0) {
        return IsClosed() ? ContourHandleAt(GetCount() - 1) : nullptr;
    }
    return ContourHandleAt(index - 1);
}

kxContourHandle* kxContourHandleList::NextHandle(const kxContourHandle* handle) const
{
    const int index = IndexOf(handle);
    if (index < 0) {
        return nullptr;
    }
    if (index == GetCount() - 1) {
        return IsClosed() ? ContourHandleAt(0) : nullptr;
    }
    return ContourHandleAt(index + 1);
}

// Selecting a node takes the control points on both sides along, so the tangents travel with it.
// The selection then exceeds one handle, and Move treats it as a group. The kinds are checked
// because a neighbour may be an arc midpoint or another node. Deselecting a node leaves its
// control points selected.
void kxContourHandleList::OnHandleSelected(kxHandle* handle, bool selected, bool notify)
{
    auto* node = dynamic_cast<kxContourHandle*>(handle);
    if (!selected || !notify || node == nullptr || !node->IsNode()) {
        return;
    }
    if (kxContourHandle* previous = PrevHandle(node); previous != nullptr && previous->kind == kxHandleSecondControl) {
        previous->SetSelected(true, this, false);
    }
    if (kxContourHandle* next = NextHandle(node); next != nullptr && next->kind == kxHandleFirstControl) {
        next->SetSelected(true, this, false);
    }
}

void kxContourHandleList::Commit()
{
    kxHandleList::Commit();
    // A group move doesn't keep partners in line, so nodes may have gained or lost smoothness. The
    // check reads the contour, so the positions must have been written there by now.
    if (HasSeveralSelected()) {
        MarkSmoothNodes();
    }
}

void kxContourHandleList::Draw(kxCadView* view, bool xorMode)
{
    if (view == nullptr) {
        return;
    }
    const int count = GetCount();
    for (int i = 0; i < count; ++i) {
        kxContourHandle* handle = ContourHandleAt(i);
        handle->Draw(view, xorMode);
        if (handle->kind == kxHandleFirstControl && i > 0) {
            view->DrawPolyline({ContourHandleAt(i - 1)->position, handle->position}, xorMode);
        } else if (handle->kind == kxHandleSecondControl) {
            // On a closed contour the last second control point has its node at index 0. On an
            // open one the end node always follows, so the wrap isn't reached.
            const kxContourHandle* next = ContourHandleAt(i + 1 < count ? i + 1 : 0);
            view->DrawPolyline({handle->position, next->position}, xorMode);
        }
    }
    // Drawn last so that the start marker covers the ordinary one. In XOR mode a second marker on
    // the same spot would cancel parts of the first.
    const kxHandle* start = HandleAt(0);
    if (start != nullptr && !start->selected && !xorMode) {
        view->DrawMarker(start->position, kxHandleHalfSize, kxHandleCornerColour, false, kxHandleStartFill);
    }
}

bool kxContourHandleList::WriteToContour(bool toCopy)
{
    vdContour* contour = toCopy ? m_workingCopy.get() : m_contour;
    if (contour == nullptr) {
        return false;
    }
    const bool closed = contour->IsClosed();
    const bool several = HasSeveralSelected();
    for (auto& entry : m_handles) {
        auto* handle = static_cast<kxContourHandle*>(entry.get());
        // The test is on position, not on selection, so a partner swung by Move is written as
        // well.
        if (handle->position.IsWithin(handle->restPosition, kUnmovedDistance)) {
            continue;
        }
        const vdSpanPosition position = toCopy ? handle->copySpanPosition : handle->spanPosition;
        vdSpan* span = contour->GetSpanAt(position);
        if (span == nullptr) {
            return false;
        }
        switch (handle->kind) {
        case kxHandleStartNode:
            span->SetStart2D(handle->position);
            // The last span of a closed contour ends on the start node; moving only one of the two
            // points would open the contour.
            if (closed) {
                contour->GetLastSpan()->SetEnd2D(handle->position);
            }
            break;
        case kxHandleNode: {
            span->SetStart2D(handle->position);
            // An inner node is shared by two spans, so the end of the span before it has to
            // follow. GetPrevSpan changes its argument, hence the copy.
            vdSpanPosition previous = position;
            contour->GetPrevSpan(previous);
            if (vdSpan* before = contour->GetSpanAt(previous)) {
                before->SetEnd2D(handle->position);
            }
            break;
        }
        case kxHandleEndNode:
            span->SetEnd2D(handle->position);
            break;
        case kxHandleArcMidpoint:
            // In a group move the arc follows from its end points, and a midpoint written as well
            // would reshape it.
            if (several) {
                break;
            }
            span->SetThroughPoint(0, handle->position);
            // The dragged point need not be the middle of the new arc, so the handle is put back
            // on the real midpoint.
            handle->position = span->GetArcMidPoint(0);
            break;
        case kxHandleFirstControl:
            span->SetControlPoint(0, handle->position);
            break;
        case kxHandleSecondControl:
            span->SetControlPoint(1, handle->position);
            break;
        default:
            return false;
        }
    }
    contour->InvalidateCache();
    // Not for the working copy: the refresh reads the contour, which is still unchanged during a
    // drag, and would put the midpoints back and overwrite their rest positions.
    if (!toCopy) {
        RefreshArcMidpoints();
    }
    return true;
}

void kxContourHandleList::RefreshArcMidpoints()
{
    if (m_contour == nullptr) {
        return;
    }
    for (auto& handle : m_handles) {
        if (!handle->IsDerived()) {
            continue;
        }
        if (const vdSpan* span = m_contour->GetSpanAt(static_cast<kxContourHandle*>(handle.get())->spanPosition)) {
            handle->position = span->GetArcMidPoint(0);
            // The rest position moves too, so the next write doesn't take the midpoint for a
            // dragged one.
            handle->restPosition = handle->position;
        }
    }
}
