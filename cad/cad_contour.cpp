/*
 * Wraps one owned contour as a drawing object: draws it, finds hits and snap points on it, edits,
 * cuts and joins it, and keeps a list of tabs along it. Draw keeps the flattened points while the
 * tolerance stays the same, so Transform, ApplyHandles, CutAtSpan and the polyline's addTo go
 * through OnChanged to have them forgotten. Tabs and kept points share a block made on first use,
 * and the tabs in it are raw pointers that this object must delete. JoinWith and CloseWith work on
 * clones and return new objects, while cutting and appending alter the contour in place.
 */
#include "cad/cad_contour.h"

#include "cad/cad_layer.h"
#include "cad/cad_layer_manager.h"
#include "cad/cad_view.h"
#include "cad/node_handle.h"
#include "cad/toolpath_tab.h"
#include "core/contour_carriage.h"
#include "core/session_state.h"
#include "machining/profile_toolpath_builder.h"
#include "platform/app_services.h"
#include "platform/archive.h"

BRANTOL_IMPLEMENT_PERSISTENT(kxCadContour, kxCadObject, 1)
BRANTOL_IMPLEMENT_PERSISTENT(kxCadPolyline, kxCadContour, 1)

namespace {

// A version 1 record ends after the contour; version 2 adds the tab count and the tabs, which
// Serialize reads only from 2 on.
constexpr int32_t kContourRecordVersion = 2;
// Drawing flattens at a quarter of the pick distance (one pixel), drag
// feedback and box tests at a tenth.
constexpr double kDrawFlattenShare = 0.25;
constexpr double kFeedbackFlattenShare = 0.1;
// Span hit tests measure at a tenth of the hit tolerance.
constexpr double kHitFlattenShare = 0.1;
constexpr int kStartMarkerHalfPixels = 3;
constexpr int32_t kStartMarkerFill = 0x00DC00;
constexpr int32_t kBlack = 0;
// A curved bridge's control points lie this share of the gap from its ends.
constexpr double kBridgeControlShare = 0.3333;
// New polylines: the contour tolerance in millimetres and in inches.
constexpr double kPolylineToleranceMM = 0.001;
constexpr double kPolylineToleranceInch = 0.00004;

// Bridges the gap from the end of first to the start of second by kind;
// false for an unknown kind.
bool bridge(vdContour& first, vdContour* second, int kind)
{
    // Neither span is tested for null, so both contours need at least one span; JoinWith and
    // CloseWith check that before they call. With a null second the gap is the one between the
    // contour's own end and its own start.
    vdSpan* last = first.GetLastSpan();
    vdSpan* head = second != nullptr ? second->GetFirstSpan() : first.GetFirstSpan();
    const gePoint3 e = last->end;
    const gePoint3 s = head->start;
    switch (kind) {
    case kxBridgeLine:
        // The line reaches the next start in x and y but keeps the z it leaves from, so the bridge
        // stays level.
        return first.LineTo(gePoint3(s.x, s.y, e.z), vdSpanLine);
    case kxBridgeCurve: {
        // The control points lie along the tangents of the two neighbouring spans, so the curve
        // leaves and arrives without a corner. For a gap from (0, 0) to (9, 0) with both tangents
        // (1, 0), reach is 2.9997 and the control points are (2.9997, 0) and (6.0003, 0).
        const double reach = (s.XY() - e.XY()).Length() * kBridgeControlShare;
        const gePoint2 control1 = e.XY() + last->GetEndTangent(true) * reach;
        const gePoint2 control2 = s.XY() - head->GetStartTangent(true) * reach;
        return first.BezierTo(gePoint3(s.x, s.y, e.z), control1, control2);
    }
    case kxBridgeMoveEnds: {
        // No span is added here: an end at (0, 0) and a start at (4, 2) both move to (2, 1). The
        // spans are changed directly, so the caches of the contours that hold them must be dropped
        // by hand.
        const gePoint2 middle = gePointMidpoint(e.XY(), s.XY());
        last->SetEnd2D(middle);
        head->SetStart2D(middle);
        first.InvalidateCache();
        if (second != nullptr) {
            second->InvalidateCache();
        }
        return true;
    }
    default:
        return false;
    }
}

}  // namespace

kxCadContour::~kxCadContour() { RemoveAllTabs(); }

// Makes the block on first use. Code that only wants to look should test m_extras, as RemoveTab
// does, because a call here allocates.
kxCadContour::Extras& kxCadContour::extras()
{
    if (!m_extras) {
        m_extras = std::make_unique<Extras>();
    }
    return *m_extras;
}

void kxCadContour::OnChanged()
{
    // Draw compares only the tolerance, so without this it would go on showing the old shape at an
    // unchanged zoom.
    forgetDrawn();
    kxCadObject::OnChanged();
    if (m_contour) {
        m_contour->InvalidateCache();
    }
}

// False means only that the contour could not be cloned. A missing contour still copies the
// attributes and answers true, so a polyline without points can be cloned, while
// kxCadContour::Clone refuses that case before it gets here.
bool kxCadContour::copyContourInto(kxCadContour& target) const
{
    target.CopyAttributes(this);
    if (!m_contour) {
        return true;
    }
    vdContour* copy = m_contour->Clone();
    if (copy == nullptr) {
        return false;
    }
    target.m_contour.reset(copy);
    return true;
}

kxCadObject* kxCadContour::Clone() const
{
    if (!m_contour) {
        return nullptr;
    }
    auto copy = std::make_unique<kxCadContour>();
    if (!copyContourInto(*copy)) {
        return nullptr;
    }
    // Each object deletes its own tabs, so the copy needs tabs of its own; shared pointers would
    // be deleted twice.
    for (const kxToolpathTab* tab : GetTabs()) {
        copy->extras().tabs.push_back(new kxToolpathTab(*tab));
    }
    return copy.release();
}

void kxCadContour::Transform(const geMatrix3& matrix)
{
    if (!m_contour) {
        return;
    }
    m_contour->Transform(matrix);
    IncrementChangeCount();
    OnChanged();
}

void kxCadContour::DrawTransformed(kxCadView* view, const geMatrix3& matrix, int32_t colour)
{
    if (view == nullptr || !m_contour) {
        return;
    }
    view->SetPen(colour, false);
    std::vector<gePoint2> points;
    if (Approximate(points, view->GetPickDistance() * kFeedbackFlattenShare) == 0) {
        return;
    }
    // Only the flattened points are moved, and the contour stays as it is. Flattening comes before
    // the matrix, so enlarging by 4 turns a deviation of a tenth of the pick distance into four
    // tenths, which is enough for drag feedback.
    for (gePoint2& point : points) {
        point = matrix * point;
    }
    view->DrawPolyline(points, true);
}

void kxCadContour::Draw(kxCadView* view, const kxCadLayer* layer, const kxCadObject* parent)
{
    if (view == nullptr || !m_contour) {
        return;
    }
    // With a parent, the pen the parent has set stays in use.
    if (parent == nullptr) {
        SelectDrawPen(view, layer);
    }
    const double tolerance = view->GetPickDistance() * kDrawFlattenShare;
    // A contour wholly outside what the view paints is not flattened: every
    // flattened point lies on the curve, inside the contour's box.
    const geBox2 paintBox = view->GetPaintBox();
    // An empty paint box switches the test off and the contour is drawn. Otherwise boxes that
    // merely touch count as overlapping, and a contour whose own box is empty is left out.
    bool shown = true;
    if (!paintBox.IsEmpty()) {
        geBox2 box = m_contour->GetBounds();
        if (!box.IsEmpty()) {
            box.Inflate(tolerance);
        }
        shown = !box.IsEmpty() && box.maxX >= paintBox.minX && box.minX <= paintBox.maxX &&
                box.maxY >= paintBox.minY && box.minY <= paintBox.maxY;
    }
    if (shown) {
        Extras& kept = extras();
        // The points are made again when the tolerance differs, as after a zoom. A tolerance not
        // above zero is stored as 0 and never counts as up to date, so it flattens at every draw.
        // The kept pixels belong to the old points and must be forgotten with them.
        if (kept.drawnTolerance != tolerance || !(tolerance > 0.0)) {
            kept.drawnCount = Approximate(kept.drawnPoints, tolerance);
            kept.drawnTolerance = tolerance > 0.0 ? tolerance : 0.0;
            kept.drawnPixels.Forget();
        }
        if (kept.drawnCount > 1) {
            view->DrawKeptPolyline(kept.drawnPoints, kept.drawnPixels);
        }
    }
    // Tabs and the start marker may change the pen. A parent may go on drawing with the pen it
    // chose, so that pen is noted here and put back at the end.
    const int32_t penColour = view->GetPenColour();
    const bool penDotted = view->IsPenDotted();
    bool drewMore = false;
    const bool selected = parent != nullptr ? parent->IsSelected() : IsSelected();
    if (GetTabCount() > 0 && sessionState().display.showToolpathTabs) {
        for (const kxToolpathTab* tab : GetTabs()) {
            tab->Draw(m_contour.get(), view, false, selected);
        }
        drewMore = true;
    }
    if (sessionState().display.showStartPoints && IsSelected()) {
        const gePoint2 start = GetStartPoint();
        if (!start.IsUnset()) {
            view->DrawMarker(start, kStartMarkerHalfPixels, kBlack, false, kStartMarkerFill);
            drewMore = true;
        }
    }
    if (parent != nullptr && drewMore) {
        view->SetPen(penColour, penDotted);
    }
}

bool kxCadContour::HitTest(kxHitTestRequest& request)
{
    if (!m_contour || m_contour->IsEmpty()) {
        return false;
    }
    const double limit = request.m_toleranceSquared;
    const gePoint2 point = request.m_point;
    // Nodes are tried before spans, so near a corner the node wins even when a span is closer. The
    // first node within the limit is taken, not the nearest one, and a distance equal to the
    // tolerance is no hit.
    if (request.m_mode & kxHitNodes) {
        vdSpanPosition position = m_contour->GetHeadPosition();
        vdSpanPosition lastPosition;
        while (position) {
            // GetNextSpan moves position on, so the position of the current span has to be saved
            // before the call.
            vdSpanPosition here = position;
            vdSpan* span = m_contour->GetNextSpan(position);
            const double distanceSquared = (span->start.XY() - point).LengthSquared();
            if (distanceSquared < limit) {
                auto hit = std::make_unique<kxCadContourHitInfo>(vHitNode, this, span->start.XY(), distanceSquared);
                hit->m_spanPosition = here;
                request.m_result = std::move(hit);
                return true;
            }
            lastPosition = here;
        }
        // The loop has tested the start of each span, which leaves only the end of the last one:
        // three joined lines have four nodes, three starts and this end. Parameter 1 marks the end
        // of the span at lastPosition.
        const gePoint2 end = m_contour->GetLastSpan()->end.XY();
        const double distanceSquared = (end - point).LengthSquared();
        if (distanceSquared < limit) {
            auto hit = std::make_unique<kxCadContourHitInfo>(vHitNode, this, end, distanceSquared);
            hit->m_parameter = 1.0;
            hit->m_spanPosition = lastPosition;
            request.m_result = std::move(hit);
            return true;
        }
    }
    if (request.m_mode & kxHitSpans) {
        vdSpanPosition position = m_contour->GetHeadPosition();
        while (position) {
            vdSpanPosition here = position;
            vdSpan* span = m_contour->GetNextSpan(position);
            double parameter = 0.0;
            gePoint2 nearest;
            const double distanceSquared =
                span->GetDistance(point, &parameter, &nearest, request.m_tolerance * kHitFlattenShare);
            if (distanceSquared < limit) {
                // The hit carries the nearest point on the span rather than the cursor position,
                // with the parameter at which it lies.
                auto hit = std::make_unique<kxCadContourHitInfo>(vHitSpan, this, nearest, distanceSquared);
                hit->m_parameter = parameter;
                hit->m_spanPosition = here;
                request.m_result = std::move(hit);
                return true;
            }
        }
    }
    return false;
}

bool kxCadContour::InBox(const geBox2& box, bool crossing, kxCadView* view)
{
    // Without crossing, the base class decides. With it, one flattened point strictly inside the
    // box is enough, and a point on the border does not count.
    if (!crossing) {
        return kxCadObject::InBox(box, false, view);
    }
    if (view == nullptr || !m_contour) {
        return false;
    }
    std::vector<gePoint2> points;
    Approximate(points, view->GetPickDistance() * kFeedbackFlattenShare);
    for (const gePoint2& point : points) {
        if (box.ContainsStrict(point, 0.0)) {
            return true;
        }
    }
    return false;
}

bool kxCadContour::CanNodeEdit() const { return !TestFlag(kxFlagNoNodeEdit); }

kxHandleList* kxCadContour::CreateHandleList()
{
    if (!m_contour) {
        return nullptr;
    }
    return new kxContourHandleList(this, m_contour.get());
}

void kxCadContour::DrawHandles(kxCadView* view, kxHandleList* handles, int32_t colour)
{
    auto* list = dynamic_cast<kxContourHandleList*>(handles);
    if (view == nullptr || list == nullptr || !m_contour || list->GetWorkingCopy() == nullptr) {
        return;
    }
    view->SetPen(colour, false);
    // Writing with true puts the dragged handles into the working copy, which is what gets
    // flattened below. The contour itself stays unchanged until ApplyHandles writes with false.
    list->WriteToContour(true);
    std::vector<gePoint2> points;
    if (list->GetWorkingCopy()->Flatten(points, view->GetPickDistance() * kFeedbackFlattenShare) > 1) {
        view->DrawPolyline(points, true);
    }
}

bool kxCadContour::ApplyHandles(kxHandleList* handles)
{
    auto* list = dynamic_cast<kxContourHandleList*>(handles);
    // Comparing the pointers refuses a list made for another contour, or for one this object has
    // since replaced, whose handles would belong to other spans.
    if (list == nullptr || !m_contour || list->GetContour() != m_contour.get()) {
        return false;
    }
    list->WriteToContour(false);
    IncrementChangeCount();
    OnChanged();
    return true;
}

const vdSnapPoint* kxCadContour::FindSnapPoint(const gePoint2& point, double distance, bool nodes,
                                               bool midPoints, bool arcCentres, bool centroid)
{
    if (!m_contour || m_contour->IsEmpty()) {
        return nullptr;
    }
    return m_contour->GetSnapPointCache().FindNearest(point, distance, nodes, midPoints, arcCentres, centroid);
}

void kxCadContour::ComputeBounds()
{
    m_bounds.Reset();
    if (m_contour) {
        m_bounds = m_contour->GetBounds();
    }
}

int kxCadContour::Approximate(std::vector<gePoint2>& points, double tolerance)
{
    // Cleared before the checks so that a reused buffer, such as the one Draw keeps, holds no old
    // points when the answer is 0.
    points.clear();
    if (!m_contour || m_contour->IsEmpty() || m_contour->IsPoint()) {
        return 0;
    }
    return m_contour->Flatten(points, tolerance);
}

gePoint2 kxCadContour::GetStartPoint() const
{
    if (!m_contour || m_contour->IsEmpty()) {
        return {};
    }
    return m_contour->GetStartPoint().XY();
}

gePoint2 kxCadContour::GetEndPoint() const
{
    if (!m_contour || m_contour->IsEmpty()) {
        return {};
    }
    return m_contour->GetEndPoint().XY();
}

void kxCadContour::GetStartPosition(gePoint2& point, int& spanIndex, double& parameter) const
{
    point = GetStartPoint();
    // Index 0 with parameter 0 is the very start of the contour, and -1 says there is no span to
    // stand on.
    spanIndex = (m_contour && !m_contour->IsEmpty()) ? 0 : -1;
    parameter = 0.0;
}

// A missing contour counts as closed, so an answer of false also tells the caller that there is a
// contour.
bool kxCadContour::IsClosedOrMissing() const { return !m_contour || m_contour->IsClosed(); }

bool kxCadContour::CanAppendContour(const vdContour* contour) const
{
    return m_contour && contour != nullptr && m_contour->CanAppendContour(contour);
}

bool kxCadContour::AppendContour(vdContour* contour)
{
    // Takes ownership at once, so the contour is deleted on each failing path too. Whatever the
    // answer, the caller must not use the pointer afterwards.
    std::unique_ptr<vdContour> owned(contour);
    if (!m_contour || !owned) {
        return false;
    }
    if (!m_contour->Append(owned.get())) {
        return false;
    }
    owned.release();  // Append deleted it
    m_bounds.Reset();
    return true;
}

bool kxCadContour::HasSpanPosition(vdSpanPosition position) const
{
    if (!m_contour || !position) {
        return false;
    }
    // The given position is only compared, never followed, so one left over from an earlier edit
    // or from another contour is turned away before GetSpanAt sees it. The walk takes time in
    // proportion to the number of spans.
    vdSpanPosition walk = m_contour->GetHeadPosition();
    while (walk) {
        if (walk == position) {
            return true;
        }
        m_contour->GetNextSpan(walk);
    }
    return false;
}

vdSpan* kxCadContour::ConvertSpanToBezier(vdSpanPosition position)
{
    if (!HasSpanPosition(position)) {
        return nullptr;
    }
    // A converted span may cover a different area, so the bounds kept by this object are dropped.
    m_bounds.Reset();
    return m_contour->ConvertSpanToBezier(m_contour->GetSpanAt(position));
}

bool kxCadContour::ConvertSpanToLine(vdSpanPosition position)
{
    if (!HasSpanPosition(position)) {
        return false;
    }
    m_bounds.Reset();
    return m_contour->ConvertSpanToLine(m_contour->GetSpanAt(position));
}

bool kxCadContour::ConvertSpanToArc(vdSpanPosition position)
{
    if (!HasSpanPosition(position)) {
        return false;
    }
    m_bounds.Reset();
    return m_contour->ConvertSpanToArc(m_contour->GetSpanAt(position));
}

kxCadContour* kxCadContour::CutAtSpan(vdSpan* span, bool removeSpan, kxCadLayerManager* layers)
{
    if (!m_contour || m_contour->IsEmpty() || span == nullptr || !m_contour->FindSpanPosition(span)) {
        return nullptr;
    }
    // A closed contour is only opened, not divided: its start moves to the span, which is then the
    // first one, and the split below is passed over. Cutting a closed square at its third line
    // with removeSpan leaves one open contour of three lines and answers null, so null does not
    // mean that nothing changed.
    if (m_contour->IsClosed()) {
        m_contour->SetStartSpan(span);
    }
    if (span != m_contour->GetFirstSpan()) {
        // The layer is found before the split, because without one the split-off part would have
        // nowhere to go. With no layer the contour stays whole.
        kxCadLayer* layer = nullptr;
        if (layers != nullptr) {
            layer = layers->FindLayer(GetLayerId());
            if (layer == nullptr) {
                layer = layers->PeekActiveLayer();
            }
        }
        if (layer == nullptr) {
            return nullptr;
        }
        std::unique_ptr<vdContour> rest(m_contour->SplitOff(span, removeSpan));
        // Called before rest is tested, since the contour may have been shortened even when no
        // rest comes back.
        OnChanged();
        if (!rest) {
            return nullptr;
        }
        auto* piece = new kxCadContour(rest.release());
        piece->CopyAttributes(this);
        layer->AddObject(piece);
        return piece;
    }
    if (removeSpan) {
        m_contour->DeleteFirstSpan();
        OnChanged();
    }
    return nullptr;
}

kxCadContour* kxCadContour::JoinWith(const kxCadContour& other, bool reverseThis, bool otherForward, int kind) const
{
    if (!m_contour || !other.m_contour || m_contour->IsEmpty() || other.m_contour->IsEmpty() ||
        m_contour->IsClosed() || other.m_contour->IsClosed()) {
        return nullptr;
    }
    std::unique_ptr<vdContour> first(m_contour->Clone());
    std::unique_ptr<vdContour> second(other.m_contour->Clone());
    if (!first || !second) {
        return nullptr;
    }
    // The join always runs from the end of first to the start of second, so reversing brings the
    // wanted ends there. To join (0, 0)-(10, 0) with (20, 0)-(10, 0) at x = 10, the first stays as
    // it is and the second is reversed.
    if (reverseThis) {
        first->Reverse();
    }
    if (!otherForward) {
        second->Reverse();
    }
    const gePoint2 e = first->GetLastSpan()->end.XY();
    const gePoint2 s = second->GetFirstSpan()->start.XY();
    // Ends within the tolerance need no bridge, and kind is then not looked at. Bridging changes
    // only the clones, so a refusal here or in Append leaves both source objects as they were.
    if (!e.IsWithin(s, first->GetTolerance()) && !bridge(*first, second.get(), kind)) {
        return nullptr;
    }
    if (!first->Append(second.get())) {
        return nullptr;
    }
    second.release();  // Append deleted it
    return new kxCadContour(first.release());
}

kxCadContour* kxCadContour::CloseWith(int kind) const
{
    if (!m_contour || m_contour->GetSpanCount() < 2 || m_contour->IsClosed()) {
        return nullptr;
    }
    std::unique_ptr<vdContour> copy(m_contour->Clone());
    if (!copy) {
        return nullptr;
    }
    const gePoint2 e = copy->GetLastSpan()->end.XY();
    const gePoint2 s = copy->GetFirstSpan()->start.XY();
    // A null second makes the bridge lead back to the contour's own start. Close runs in either
    // case, and a gap within the tolerance is left to it.
    if (!e.IsWithin(s, copy->GetTolerance()) && !bridge(*copy, nullptr, kind)) {
        return nullptr;
    }
    copy->Close(copy->GetTolerance());
    return new kxCadContour(copy.release());
}

bool kxCadContour::CreateTabs(double spacing, int minimumCount, int maximumCount, bool firstAtStart)
{
    // The old tabs go before the checks, so a refused call still leaves the contour without tabs.
    RemoveAllTabs();
    if (!m_contour || m_contour->IsEmpty() || !m_contour->IsClosed()) {
        return false;
    }
    const double length = m_contour->GetLength();
    if (length <= 0.0) {
        return false;
    }
    int count = 0;
    // Without a spacing the minimum count is used as it is and the maximum is not applied. A
    // minimum below 1 then asks for no tabs, which counts as success.
    if (spacing <= 0.0) {
        if (minimumCount < 1) {
            return true;
        }
        count = minimumCount;
    } else {
        // Rounds to the nearest whole count: length 1000 at spacing 300 gives 3.83, cut to 3 tabs.
        // A minimum of 4 would raise that to 4. The maximum is applied last and so wins over the
        // minimum, and a maximum of 0 or less sets no limit.
        count = static_cast<int>(length / spacing + 0.5);
        if (count < minimumCount) {
            count = minimumCount;
        }
        if (maximumCount > 0 && count > maximumCount) {
            count = maximumCount;
        }
    }
    if (count <= 0) {
        return true;
    }
    // The spacing is worked out again from the count so that the tabs divide the whole length
    // evenly, also across the start point of the closed contour.
    const double step = length / count;
    vdContourCarriage position(0, 0.0);
    // For length 1000 and 4 tabs the half step puts them at 125, 375, 625 and 875 instead of 0,
    // 250, 500 and 750.
    if (!firstAtStart) {
        position.Move(m_contour.get(), step * 0.5);
    }
    for (int i = 0; i < count; ++i) {
        if (position.GetSpanIndex() < 0) {
            return false;
        }
        extras().tabs.push_back(new kxToolpathTab(position));
        position.Move(m_contour.get(), step);
    }
    return true;
}

kxToolpathTab* kxCadContour::AddTabAt(const gePoint2& point)
{
    if (!m_contour || m_contour->IsEmpty() || point.IsUnset()) {
        return nullptr;
    }
    auto tab = std::make_unique<kxToolpathTab>();
    tab->SetFromPoint(m_contour.get(), point);
    // A negative span index means that no place on the contour was found, and the unfinished tab
    // is deleted on return.
    if (tab->GetSpanIndex() < 0) {
        return nullptr;
    }
    // The pointer is stored before it is released, so if push_back throws the tab is still deleted
    // here. The returned tab remains owned by this contour.
    extras().tabs.push_back(tab.get());
    return tab.release();
}

kxToolpathTab* kxCadContour::FindTab(const gePoint2& point, double distance) const
{
    if (point.IsUnset() || distance <= 0.0 || !m_contour || m_contour->IsEmpty() || GetTabCount() == 0) {
        return nullptr;
    }
    kxToolpathTab* best = nullptr;
    double bestDistanceSquared = distance * distance;
    for (kxToolpathTab* tab : GetTabs()) {
        const gePoint2 tabPoint = tab->GetPoint(m_contour.get());
        if (tabPoint.IsUnset()) {
            continue;
        }
        const double distanceSquared = (tabPoint - point).LengthSquared();
        // The equality lets a tab at exactly the given distance count while none has been found:
        // for distance 5, an offset of (3, 4) gives 25 against 25. Between tabs equally near, the
        // earlier one in the list stays.
        if (distanceSquared < bestDistanceSquared || (best == nullptr && distanceSquared == bestDistanceSquared)) {
            best = tab;
            bestDistanceSquared = distanceSquared;
        }
    }
    return best;
}

bool kxCadContour::RemoveTab(kxToolpathTab* tab)
{
    if (!m_extras) {
        return false;
    }
    std::vector<kxToolpathTab*>& tabs = m_extras->tabs;
    for (auto it = tabs.begin(); it != tabs.end(); ++it) {
        // Only a tab found in the list is deleted; any other pointer is left alone and answered
        // with false. The return right after the erase matters because the iterator is no longer
        // valid.
        if (*it == tab) {
            tabs.erase(it);
            delete tab;
            return true;
        }
    }
    return false;
}

void kxCadContour::RemoveAllTabs()
{
    // GetTabs is used so that no block is made just to be emptied. The list is cleared afterwards
    // because CreateTabs and Serialize go on using the object.
    for (kxToolpathTab* tab : GetTabs()) {
        delete tab;
    }
    if (m_extras) {
        m_extras->tabs.clear();
    }
}

bool kxCadContour::HasTabsToLay() const
{
    return GetTabCount() > 0 && m_contour && !m_contour->IsEmpty();
}

std::vector<gePoint2> kxCadContour::GetTabPoints() const
{
    std::vector<gePoint2> points;
    if (!m_contour) {
        return points;
    }
    for (const kxToolpathTab* tab : GetTabs()) {
        const gePoint2 point = tab->GetPoint(m_contour.get());
        // Tabs without a place are left out, so the result can be shorter than the tab list and
        // its indices need not match.
        if (!point.IsUnset()) {
            points.push_back(point);
        }
    }
    return points;
}

bool kxCadContour::AddTabsToToolpathContour(vdContour* toolpathContour, double reach, double tabLength,
                                            double tabHeight, bool tabFlag) const
{
    // Having no tabs counts as success, and this is tested first, so a null toolpath contour fails
    // only when there are tabs to lay.
    if (!HasTabsToLay()) {
        return true;
    }
    if (toolpathContour == nullptr) {
        return false;
    }
    // The tabs are handed over as points, because their span positions refer to the drawn contour
    // and mean nothing on the toolpath contour.
    return mcLayContourTabs(*toolpathContour, GetTabPoints(), reach, tabLength, tabHeight, tabFlag);
}

void kxCadContour::Serialize(Archive& archive)
{
    kxCadObject::Serialize(archive);
    if (archive.IsStoring()) {
        archive << kContourRecordVersion;
        archive.WriteObject(m_contour.get());
        archive << static_cast<int32_t>(GetTabCount());
        for (const kxToolpathTab* tab : GetTabs()) {
            archive.WriteObject(tab);
        }
        return;
    }
    int32_t version = 0;
    archive >> version;
    if (version < 1 || version > kContourRecordVersion) {
        throwWrongVersion("kxCadContour::Serialize");
    }
    // The old tabs hold positions on the contour about to be replaced, so they go first. The kept
    // points belong to it as well and are forgotten below.
    RemoveAllTabs();
    m_contour.reset(archive.ReadOwnedObjectAs<vdContour>());
    forgetDrawn();
    if (version >= 2) {
        int32_t count = 0;
        archive >> count;
        if (count < 0) {
            throw ArchiveError("kxCadContour: negative tab count");
        }
        // Counts at least two bytes for each tab, so a count of 1000 needs 2000 bytes still to
        // come. A damaged count is stopped here rather than in the loop.
        archive.RequireAvailable(static_cast<uint64_t>(count) * 2);
        for (int32_t i = 0; i < count; ++i) {
            // A null reference is skipped, so the list never holds a null that drawing or saving
            // would follow.
            if (kxToolpathTab* tab = archive.ReadOwnedObjectAs<kxToolpathTab>()) {
                extras().tabs.push_back(tab);
            }
        }
    }
}

void kxCadPolyline::Serialize(Archive& archive)
{
    kxCadContour::Serialize(archive);
    if (archive.IsStoring()) {
        // The polyline adds a version number of its own after the whole contour record, and
        // reading has to take the two in the same order.
        archive << int32_t(1);
        return;
    }
    int32_t version = 0;
    archive >> version;
    if (version != 1) {
        throwWrongVersion("kxCadPolyline::Serialize");
    }
}

kxCadObject* kxCadPolyline::Clone() const
{
    auto copy = std::make_unique<kxCadPolyline>();
    if (!copyContourInto(*copy)) {
        return nullptr;
    }
    return copy.release();
}

bool kxCadPolyline::AddLineTo(const gePoint2& point) { return addTo(point, 0.0, false); }

bool kxCadPolyline::AddArcTo(const gePoint2& point, double bulge) { return addTo(point, bulge, true); }

bool kxCadPolyline::addTo(const gePoint2& point, double bulge, bool arc)
{
    if (point.IsUnset()) {
        return false;
    }
    vdContour* contour = GetContour();
    // The first point only creates a contour that holds a lone start point, and a bulge given with
    // it is not used. Adding (0, 0), (10, 0) and (10, 5) gives the point, then the line (0,
    // 0)-(10, 0), then the line (10, 0)-(10, 5).
    if (contour == nullptr || contour->IsEmpty()) {
        auto created = std::make_unique<vdContour>(
            -1, MaterialBlockInMM() ? kPolylineToleranceMM : kPolylineToleranceInch);
        if (!created->MoveTo(gePoint3(point, 0.0))) {
            return false;
        }
        setContour(created.release());
        OnChanged();
        return true;
    }
    gePoint3 start;
    if (contour->IsPoint()) {
        // The lone point gives way to the first real span. Its position must be copied before the
        // span that holds it is deleted.
        start = contour->GetFirstSpan()->start;
        contour->DeleteFirstSpan();
    } else {
        start = contour->GetEndPoint();
    }
    const gePoint3 end(point, 0.0);
    const bool added = arc ? contour->AddArc(start, end, bulge, vdSpanArc) : contour->AddLine(start, end, vdSpanLine);
    // Called even when nothing was added, since the lone point may already have been removed.
    OnChanged();
    return added;
}
