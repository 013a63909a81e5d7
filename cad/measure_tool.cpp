/*
 * Keeps the measuring state, draws it over the view in XOR and tells the monitors when it changes.
 * Mouse events enter through the handlers; clickPoint or pickSpan updates the points or the span,
 * and NotifyMonitors lets listeners read the result through the getters. m_feedbackShown records
 * whether a drawing is on the screen, and since erasing means drawing the same thing again, the
 * erase call must come before the points or the span change. The line and the span share that
 * flag, so a mode switch erases the one before the other can appear.
 */
#include "cad/measure_tool.h"

#include <algorithm>
#include <vector>

#include "cad/cad_contour.h"
#include "cad/cad_layer_manager.h"
#include "cad/cursor_hit_info.h"
#include "cad/drawing_document.h"
#include "cad/view_seams.h"
#include "core/arc_span.h"
#include "core/contour.h"
#include "core/matrix3.h"
#include "core/span.h"

namespace {

std::list<kxMeasureToolMonitor*>& monitorList()
{
    // Created on first use, so a monitor constructed during static initialisation still finds a
    // list.
    static std::list<kxMeasureToolMonitor*> monitors;
    return monitors;
}

// The picked span is flattened this much finer than the pick distance.
constexpr double kSpanFlattenDivisor = 3.0;
// The arc centre's cross: its arms reach 3 pixels back and 4 forward (the
// last pixel of a line is not drawn), and it is drawn only at pixels inside
// this range.
constexpr int kCrossBack = 3;
constexpr int kCrossForward = 4;
constexpr int kCrossPixelLimit = 3999;

}  // namespace

// --- kxMeasureToolMonitor

kxMeasureToolMonitor::kxMeasureToolMonitor()
{
    monitorList().push_front(this);
}

kxMeasureToolMonitor::~kxMeasureToolMonitor()
{
    // The list holds bare pointers, so a monitor must leave it before its memory goes.
    monitorList().remove(this);
}

const std::list<kxMeasureToolMonitor*>& kxMeasureToolMonitor::GetMonitors()
{
    return monitorList();
}

// --- kxMeasureTool

kxMeasureTool::kxMeasureTool(kxDrawingDocument* document) : kxSelectTool("kxMeasureTool", document, true, false) {}

kxMeasureTool::~kxMeasureTool() = default;

void kxMeasureTool::NotifyMonitors(kxMeasureTool* tool)
{
    // A copy: a monitor may go away while it is told.
    const std::list<kxMeasureToolMonitor*> monitors = monitorList();
    for (kxMeasureToolMonitor* monitor : monitors) {
        // The copy can hold a monitor that an earlier callback destroyed, so each pointer is
        // looked up in the live list before it is used. If A's callback deletes B, B is skipped; a
        // monitor added meanwhile is first told at the next change.
        const auto& live = monitorList();
        if (std::find(live.begin(), live.end(), monitor) != live.end()) {
            monitor->OnMeasureChanged(tool);
        }
    }
}

bool kxMeasureTool::Activate(kxCadImageView* view)
{
    if (view == nullptr) {
        return false;
    }
    // Set before Clear, which would otherwise keep span mode.
    m_mode = kxMeasureWaitingForFirst;
    Clear();
    view->SetViewCursor(kxCursorMeasurePoint);
    return true;
}

void kxMeasureTool::Deactivate(kxCadImageView* view)
{
    // A press still held when the tool goes gives the mouse back.
    ReleaseMouse();
    if (view == nullptr) {
        return;
    }
    // Erasing needs the points or the span as they were drawn, so it comes before Clear.
    if (m_mode == kxMeasureSpans) {
        eraseSpan(view);
    } else {
        eraseLine(view);
    }
    Clear();
    HideTip(view);
}

void kxMeasureTool::OnDraw(kxCadImageView* view, bool beforeObjects)
{
    kxSelectTool::OnDraw(view, beforeObjects);
    if (beforeObjects || GetDocument() == nullptr || !m_feedbackShown) {
        return;
    }
    // The paint covered the feedback: it is drawn over the new image.
    if (m_mode == kxMeasureSpans) {
        // The old pixels are gone, so a single XOR pass restores the feedback and m_feedbackShown
        // stays true. Erasing first would draw it once and the second pass would remove it.
        drawSpan(view);
    } else {
        drawLine(view);
    }
}

void kxMeasureTool::OnLButtonDown(const kxMouseEvent& event)
{
    CaptureMouse(event.view);
    if (m_mode == kxMeasureSpans) {
        pickSpan(event.view, event.world);
    } else {
        clickPoint(event.view, event.world);
    }
}

void kxMeasureTool::OnLButtonUp(const kxMouseEvent&)
{
    ReleaseMouse();
}

void kxMeasureTool::OnMouseMove(const kxMouseEvent& event)
{
    kxCadTool::OnMouseMove(event);
    kxCadImageView* view = event.view;
    m_cursorPoint = event.world;
    if (view == nullptr) {
        return;
    }
    // In span mode a move changes only the stored cursor point and the cursor shape; monitors are
    // not told.
    if (m_mode == kxMeasureSpans) {
        view->SetViewCursor(kxCursorMeasureSpanMove);
        return;
    }
    gePoint2 node;
    const bool onNode = m_snapToObjects && SnapToObject(view, event.world, pickTolerance(view), node);
    view->SetViewCursor(onNode ? kxCursorMeasureOverObject : kxCursorMeasurePoint);
    if (m_mode == kxMeasureFirstGiven) {
        // The old line must be erased while m_secondPoint still holds its old end; otherwise the
        // XOR would hit other pixels and leave the old line behind.
        eraseLine(view);
        m_secondPoint = onNode ? node : event.world;
        showLine(view);
    }
    NotifyMonitors(this);
}

void kxMeasureTool::OnRButtonDown(const kxMouseEvent&)
{
    closeForm();
}

void kxMeasureTool::OnKeyDown(const kxKeyEvent& event)
{
    if (event.key == kxKeyEscape) {
        closeForm();
        return;
    }
    kxSelectTool::OnKeyDown(event);
}

void kxMeasureTool::closeForm()
{
    kxDrawingDocument* document = GetDocument();
    kxCadFrame* frame = kxFrame();
    // Read before the form is destroyed, since afterwards the answer would be lost. The document,
    // the frame and this flag are locals so that the code below needs no member of the tool.
    const bool formShown = frame != nullptr && frame->GetDrawingPanelForm() != nullptr;
    if (frame != nullptr) {
        // The measure form's destruction makes the select tool current, which
        // deactivates this tool: nothing of the tool is used after this.
        frame->DestroyCurrentForm();
        frame->CreateDrawingToolbars();
    }
    // Without a form nothing else would leave the tool.
    if (!formShown && document != nullptr) {
        document->SelectSelectTool(0, false);
    }
}

void kxMeasureTool::SwitchMode(bool toPoints, kxCadImageView* view)
{
    // Each branch erases its feedback before forgetting the data it was drawn from. Asking for
    // points in mode 1 changes nothing, so a first point already given survives. Monitors are not
    // notified here.
    if (toPoints && m_mode == kxMeasureSpans) {
        eraseSpan(view);
        ClearSpan();
        m_mode = kxMeasureWaitingForFirst;
        if (view != nullptr) {
            view->SetViewCursor(kxCursorMeasurePoint);
        }
    } else if (!toPoints && m_mode != kxMeasureSpans) {
        eraseLine(view);
        m_firstPoint.SetUnset();
        m_secondPoint.SetUnset();
        m_mode = kxMeasureSpans;
        if (view != nullptr) {
            view->SetViewCursor(kxCursorMeasureSpanMode);
        }
    }
}

void kxMeasureTool::Clear()
{
    m_firstPoint.SetUnset();
    m_secondPoint.SetUnset();
    // Only the flag is dropped, nothing is erased on the screen; a caller with feedback showing
    // must erase it first.
    m_feedbackShown = false;
    ClearSpan();
    if (m_mode != kxMeasureSpans) {
        m_mode = kxMeasureWaitingForFirst;
    }
}

void kxMeasureTool::ClearSpan()
{
    m_pickedSpan.reset();
    m_facts = kxMeasureContourFacts();
    m_arcCentre.SetUnset();
}

bool kxMeasureTool::SnapToObject(kxCadImageView* view, const gePoint2& point, double tolerance, gePoint2& out)
{
    out.SetUnset();
    if (GetDocument() == nullptr) {
        return false;
    }
    kxHitTestRequest request(view, point, tolerance, kxHitNodes);
    if (!GetDocument()->GetLayerManager().HitTest(request) || !request.m_result) {
        return false;
    }
    out = request.m_result->m_point;
    return true;
}

void kxMeasureTool::clickPoint(kxCadImageView* view, const gePoint2& world)
{
    m_cursorPoint = world;
    // Without a view there is no snapping, and the raw point is taken.
    const double tolerance = view != nullptr ? pickTolerance(view) : 0.0;
    gePoint2 node;
    const bool onNode = view != nullptr && m_snapToObjects && SnapToObject(view, world, tolerance, node);
    if (m_mode == kxMeasureFirstGiven) {
        if (onNode) {
            eraseLine(view);
            m_secondPoint = node;
            showLine(view);
        } else {
            m_secondPoint = world;
        }
        // The pair is kept although the mode goes back. Click at (0, 0): mode 1, no second point.
        // Move to (3, 4): the line appears. Click: mode 0, line and pair stay. The next click
        // erases the line and starts a new pair.
        m_mode = kxMeasureWaitingForFirst;
    } else {
        eraseLine(view);
        m_firstPoint = onNode ? node : world;
        m_secondPoint.SetUnset();
        m_mode = kxMeasureFirstGiven;
    }
    NotifyMonitors(this);
}

void kxMeasureTool::pickSpan(kxCadImageView* view, const gePoint2& world)
{
    // The old span goes first, so the early returns below report an empty pick.
    eraseSpan(view);
    ClearSpan();
    kxDrawingDocument* document = GetDocument();
    if (view == nullptr || document == nullptr) {
        NotifyMonitors(this);
        return;
    }
    kxHitTestRequest request(view, world, pickTolerance(view), kxHitSpans);
    vdContour* contour = nullptr;
    vdSpanPosition position;
    geMatrix3 placement = geMatrix3::Identity();
    bool placed = false;
    if (document->GetLayerManager().HitTest(request) && request.m_result) {
        // A contour object gives its contour and the span position directly. Other hits are asked
        // through GetHitSpan, which also supplies the placement applied to the copy below.
        if (const auto* hit = dynamic_cast<const kxCadContourHitInfo*>(request.m_result.get())) {
            contour = hit->m_contour != nullptr ? hit->m_contour->GetContour() : nullptr;
            position = hit->m_spanPosition;
        } else if (request.m_result->GetHitSpan(contour, position, placement)) {
            placed = true;
        }
    }
    const vdSpan* span = contour != nullptr ? contour->GetSpanAt(position) : nullptr;
    if (span == nullptr) {
        NotifyMonitors(this);
        return;
    }
    m_facts.valid = true;
    m_facts.open = !contour->IsClosed();
    m_facts.area = contour->GetAbsoluteArea();
    m_facts.length = contour->GetLength();
    m_facts.spanCount = contour->GetSpanCount();
    // The tool keeps its own copy, so the transform leaves the drawing's span as it is.
    m_pickedSpan = span->Clone();
    if (m_pickedSpan && placed) {
        m_pickedSpan->Transform(placement);
    }
    // Taken after the transform, so the centre is in world coordinates like the copy.
    if (m_pickedSpan && m_pickedSpan->IsArcKind()) {
        if (const auto* arc = dynamic_cast<const vdArcSpan*>(m_pickedSpan.get())) {
            gePoint2 centre;
            arc->GetCentre(centre);
            m_arcCentre = centre;
        }
    }
    drawSpan(view);
    m_feedbackShown = true;
    NotifyMonitors(this);
}

void kxMeasureTool::drawLine(kxCadImageView* view)
{
    if (view == nullptr || m_firstPoint.IsUnset() || m_secondPoint.IsUnset()) {
        return;
    }
    const QPoint pixels[2] = {view->WorldToPixelPoint(m_firstPoint), view->WorldToPixelPoint(m_secondPoint)};
    view->SetPen(kLineColour, true);
    view->DrawPixelPolyline(pixels, 2, true);
    view->SetPen(kxRgb(0, 0, 0), false);
}

void kxMeasureTool::showLine(kxCadImageView* view)
{
    // Repeats the test in drawLine because the flag may be set only if something was drawn;
    // otherwise the next eraseLine would draw a line instead of removing one.
    if (view == nullptr || m_firstPoint.IsUnset() || m_secondPoint.IsUnset()) {
        return;
    }
    drawLine(view);
    m_feedbackShown = true;
}

void kxMeasureTool::eraseLine(kxCadImageView* view)
{
    if (m_feedbackShown) {
        drawLine(view);
        m_feedbackShown = false;
    }
}

void kxMeasureTool::drawSpan(kxCadImageView* view)
{
    if (view == nullptr || !m_pickedSpan) {
        return;
    }
    std::vector<gePoint2> points;
    m_pickedSpan->AppendPoints(points, pickTolerance(view) / kSpanFlattenDivisor);
    view->SetPen(kSpanColour, false);
    view->DrawPolyline(points, true);
    if (!m_arcCentre.IsUnset()) {
        const QPoint centre = view->WorldToPixelPoint(m_arcCentre);
        // The centre is tested, not the arms, and both limits are included. The span itself is
        // drawn either way.
        if (centre.x() >= 0 && centre.x() <= kCrossPixelLimit && centre.y() >= 0 && centre.y() <= kCrossPixelLimit) {
            view->SetPen(kLineColour, false);
            // For a centre at pixel (100, 50) this arm covers x from 97 to 103, three pixels on
            // each side. The other arm crosses it at the centre, where the two XOR passes cancel
            // and that pixel keeps its old colour.
            const QPoint across[2] = {centre - QPoint(kCrossBack, 0), centre + QPoint(kCrossForward, 0)};
            const QPoint down[2] = {centre - QPoint(0, kCrossBack), centre + QPoint(0, kCrossForward)};
            view->DrawPixelPolyline(across, 2, true);
            view->DrawPixelPolyline(down, 2, true);
        }
    }
    view->SetPen(kxRgb(0, 0, 0), false);
}

void kxMeasureTool::eraseSpan(kxCadImageView* view)
{
    if (m_feedbackShown) {
        drawSpan(view);
        m_feedbackShown = false;
    }
}
