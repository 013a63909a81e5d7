/*
 * Supplies the default behaviour of interactive tools, the dragged rectangle they draw, and the
 * list that switches between them. Events reach base handlers that mostly do nothing, and a tool
 * overrides those it needs. Snapping merges a tool's own alignment targets with those of the
 * shared snap service. Pixel distances are divided by the view scale to get world units. Tips are
 * undone from saved pixels and the rectangle by drawing it again in XOR mode, so both depend on
 * being erased before anything about them changes.
 */
#include "cad/cad_tool.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "cad/drawing_document.h"
#include "cad/view.h"
#include "cad/view_seams.h"
#include "core/number_text.h"

namespace {

bool sameNameIgnoringCase(std::string_view a, std::string_view b)
{
    // The size test comes first because std::equal reads as many characters from b as a has. The
    // casts are needed because tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The pixel step hint of length snapping.
constexpr double kLengthSnapHintPixels = 3.0;
// Shift or Ctrl change an arrow-key step by this factor.
constexpr double kNudgeFactor = 5.0;

}  // namespace

// --- kxCadTool

kxCadTool::kxCadTool(std::string_view name, kxDrawingDocument* document) : m_name(name), m_document(document) {}

kxCadTool::~kxCadTool() = default;

bool kxCadTool::Activate(kxCadImageView*) { return true; }
// An override that shows tips should call this or HideTip, or the tip stays on the image after the
// switch.
void kxCadTool::Deactivate(kxCadImageView* view) { HideTip(view); }
void kxCadTool::OnDraw(kxCadImageView*, bool) {}
void kxCadTool::OnUndoRedo(bool) {}
void kxCadTool::OnLButtonDown(const kxMouseEvent&) {}
void kxCadTool::OnLButtonUp(const kxMouseEvent&) {}
void kxCadTool::OnRButtonDown(const kxMouseEvent&) {}
void kxCadTool::OnRButtonUp(const kxMouseEvent&) {}
void kxCadTool::OnMouseMove(const kxMouseEvent& event) { ShowStatusPosition(event.world); }
void kxCadTool::OnKeyDown(const kxKeyEvent&) {}
void kxCadTool::OnLButtonDblClk(const kxMouseEvent&) {}

bool kxCadTool::IsNamed(std::string_view name) const
{
    return !name.empty() && sameNameIgnoringCase(m_name, name);
}

kxCadLayerManager& kxCadTool::GetLayerManager() const { return m_document->GetLayerManager(); }

// A second call is ignored, even for another view, until ReleaseMouse. The captured state is set
// without a window too, so a tool's logic runs the same there.
void kxCadTool::CaptureMouse(kxCadImageView* view)
{
    if (m_captured || view == nullptr) {
        return;
    }
    if (kxCadViewWindow* window = view->GetWindow()) {
        window->SetMouseCapture(true);
    }
    m_captureView = view;
    m_captured = true;
}

// Uses the view remembered by CaptureMouse, so it has to be called while that view still exists.
void kxCadTool::ReleaseMouse()
{
    if (!m_captured) {
        return;
    }
    if (m_captureView != nullptr && m_captureView->GetWindow() != nullptr) {
        m_captureView->GetWindow()->SetMouseCapture(false);
    }
    m_captureView = nullptr;
    m_captured = false;
}

void kxCadTool::ShowStatusPosition(const gePoint2& world)
{
    if (kxCadFrame* frame = kxFrame()) {
        frame->SetCursorPosText(true, world.x, world.y);
    }
}

gePoint2 kxCadTool::GetNudgeOffset(int key, const kxCadImageView* view, bool shift, bool ctrl)
{
    // With a pick distance of 4 pixels and a scale of 2 pixels per unit the step is 2 units, 10
    // with Shift and 0.4 with Ctrl. Shift wins when both are held. The view must not be null.
    double step = view->GetPickPixels() / view->GetScale();
    if (shift) {
        step *= kNudgeFactor;
    } else if (ctrl) {
        step /= kNudgeFactor;
    }
    switch (key) {
    case kxKeyLeft:
        return {-step, 0.0};
    case kxKeyUp:
        return {0.0, step};
    case kxKeyRight:
        return {step, 0.0};
    case kxKeyDown:
        return {0.0, -step};
    default:
        return {0.0, 0.0};
    }
}

void kxCadTool::ShowPositionTip(kxCadImageView* view, const QPoint& pixel, const gePoint2& world)
{
    if (view == nullptr || !kxSnapping().DisplayCursorText() || world.IsUnset()) {
        return;
    }
    std::string text = "X:";
    text += utFormatLength(world.x);
    text += "\nY:";
    text += utFormatLength(world.y);
    // One tip at a time: a tip still shown is put back before the new one.
    HideTip(view);
    // Fills m_tipRect and m_tipBackground, which HideTip needs later. The old tip had to go first,
    // or its pixels could be saved as background.
    view->DrawTipText(text, pixel.x() + m_tipOffsetX, pixel.y() + m_tipOffsetY, &m_tipRect, &m_tipBackground, true,
                      kxRgb(0, 0, 0));
}

// A non-null background image is the sign that a tip is shown, so repeated calls do nothing.
// Without a view the saved pixels are dropped and the image is left as it is.
void kxCadTool::HideTip(kxCadImageView* view)
{
    if (m_tipBackground.isNull()) {
        return;
    }
    if (view != nullptr) {
        view->RestoreBackground(m_tipBackground, m_tipRect);
    }
    m_tipBackground = QImage();
}

bool kxCadTool::SnapHorizontalHook(kxCadImageView*, const gePoint2&, gePoint2&) { return false; }
bool kxCadTool::SnapVerticalHook(kxCadImageView*, const gePoint2&, gePoint2&) { return false; }

// The tool's hook is asked first, then the snap service. A hook counts alone when the service
// finds nothing, or joins a guide or alignment running the other way; with other kinds the
// service's point stands and may have its length rounded.
bool kxCadTool::Snap(kxCadImageView* view, const gePoint2& raw, gePoint2& snapped, int& cursor,
                     const gePoint2& reference)
{
    snapped = raw;
    if (!m_usesSnapping || view == nullptr) {
        return false;
    }
    const double tolerance = view->GetPickPixels() / view->GetScale();
    if (kxIsShiftDown()) {
        return false;
    }
    gePoint2 hookPoint;
    int hookCursor = 0;
    bool horizontalHook = false;
    bool verticalHook = false;
    // The vertical hook is asked only when the horizontal one declines, so at most one of the two
    // flags is set.
    if (SnapHorizontalHook(view, raw, hookPoint)) {
        hookCursor = kxCursorHorizontalAlignment;
        horizontalHook = true;
    } else if (SnapVerticalHook(view, raw, hookPoint)) {
        hookCursor = kxCursorVerticalAlignment;
        verticalHook = true;
    }
    kxSnapService& manager = kxSnapping();
    const int kind = manager.Snap(view, raw, snapped, tolerance, cursor, reference);
    if (kind == kxSnapNone) {
        if (!horizontalHook && !verticalHook) {
            return false;
        }
        // The whole hook point is taken here, so a hook has to fill both coordinates and not just
        // the one it aligns.
        snapped = hookPoint;
        cursor = hookCursor;
        return true;
    }
    if (verticalHook && (kind == kxSnapHorizontalGuide || kind == kxSnapHorizontalAlignment)) {
        snapped.x = hookPoint.x;
        cursor = kxCursorGuideCrossing;
        return true;
    }
    // The crossing of two lines: a service point of (3, 9.8) on a vertical guide and a hook point
    // of (3.2, 10) give (3, 10).
    if (horizontalHook && (kind == kxSnapVerticalGuide || kind == kxSnapVerticalAlignment)) {
        snapped.y = hookPoint.y;
        cursor = kxCursorGuideCrossing;
        return true;
    }
    if (manager.SnapLengths() && !reference.IsUnset()) {
        const double hint = kLengthSnapHintPixels / view->GetScale();
        // Only the coordinate along the guide is rounded, as its distance from the reference; the
        // other one stays so that the point remains on the guide. With reference x 10 and snapped
        // x 17.3, a distance of 7.3 rounded to 7 would give 17.
        if (kind == kxSnapHorizontalGuide || kind == kxSnapHorizontalAlignment) {
            snapped.x = reference.x + manager.RoundToNiceStep(snapped.x - reference.x, hint);
        } else if (kind == kxSnapVerticalGuide || kind == kxSnapVerticalAlignment) {
            snapped.y = reference.y + manager.RoundToNiceStep(snapped.y - reference.y, hint);
        } else if (kind == kxSnapAngleStep) {
            const gePoint2 direction = snapped - reference;
            const double length = direction.Length();
            // Scaling the vector keeps the snapped angle: (3, 4) has length 5, and rounding that
            // to 10 would give (6, 8). A zero length has no direction and would divide by zero.
            if (length > 0.0) {
                const double rounded = manager.RoundToNiceStep(length, hint);
                snapped = reference + direction * (rounded / length);
            }
        }
    }
    return true;
}

// --- kxRubberBand

void kxRubberBand::Start(const QPoint& pixel, const gePoint2& world)
{
    m_startPixel = pixel;
    m_currentPixel = pixel;
    m_startWorld = world;
    // Marks the band as not yet drawn, so the first Move does not try to erase one.
    m_currentWorld.SetUnset();
}

void kxRubberBand::Move(kxCadImageView* view, const QPoint& pixel, const gePoint2& world, bool fromCentre,
                        bool square, bool draw)
{
    // Erasing means drawing the same box again in XOR mode, so it must happen before the corner
    // and constraints change. The draw argument has to stay the same throughout a drag, or a box
    // is left behind.
    if (draw && !m_currentWorld.IsUnset()) {
        Draw(view);
    }
    m_currentPixel = pixel;
    m_currentWorld = world;
    m_fromCentre = fromCentre;
    m_square = square;
    if (draw) {
        Draw(view);
    }
}

// The current point is kept, so GetBox still answers afterwards; a second call with draw would
// bring the band back.
void kxRubberBand::Erase(kxCadImageView* view, bool draw)
{
    if (draw && !m_currentWorld.IsUnset()) {
        Draw(view);
    }
}

void kxRubberBand::Draw(kxCadImageView* view) const
{
    geBox2 box;
    if (view == nullptr || !GetBox(box)) {
        return;
    }
    view->DrawXorRect(view->WorldToPixelPoint({box.minX, box.minY}), view->WorldToPixelPoint({box.maxX, box.maxY}),
                      m_dotted, m_colour);
}

bool kxRubberBand::GetBox(geBox2& box) const
{
    box.Reset();
    if (m_startWorld.IsUnset() || m_currentWorld.IsUnset()) {
        return false;
    }
    const gePoint2 start = m_startWorld;
    const gePoint2 d = m_currentWorld - start;
    // For start (10, 10) and current (13, 8), d is (3, -2) and m is 3. From the centre and square
    // the box spans 7 to 13 both ways; from the centre alone its corners are (7, 12) and (13, 8);
    // square alone they are (10, 10) and (13, 7).
    const double m = std::max(std::fabs(d.x), std::fabs(d.y));
    if (m_fromCentre && m_square) {
        box = geBox2({start.x - m, start.y - m}, {start.x + m, start.y + m});
    } else if (m_fromCentre) {
        box = geBox2(start - d, m_currentWorld);
    } else if (m_square) {
        // The square grows towards the cursor; a zero difference counts as positive, so a drag
        // straight down extends to the right.
        const double sx = d.x < 0.0 ? -m : m;
        const double sy = d.y < 0.0 ? -m : m;
        box = geBox2(start, {start.x + sx, start.y + sy});
    } else {
        box = geBox2(start, m_currentWorld);
    }
    return true;
}

// Compares the dragged points themselves, not the constrained box. A purely vertical drag is not
// leftward.
bool kxRubberBand::IsLeftward() const
{
    return !m_currentWorld.IsUnset() && !m_startWorld.IsUnset() && m_currentWorld.x < m_startWorld.x;
}

// --- kxCadToolList

kxCadToolList::~kxCadToolList()
{
    // Cleared first so that nothing asking for the active tool during destruction gets a deleted
    // one. The loop fixes the order of deletion, which the vector's own clear does not promise.
    m_active = nullptr;
    for (auto& tool : m_tools) {
        tool.reset();
    }
    m_tools.clear();
}

void kxCadToolList::AddTool(std::unique_ptr<kxCadTool> tool)
{
    if (!tool) {
        return;
    }
    if (m_tools.empty()) {
        // Points at the tool itself and not at its slot, so it stays valid when the vector grows.
        m_active = tool.get();
    }
    m_tools.push_back(std::move(tool));
}

int kxCadToolList::FindTool(std::string_view name) const
{
    for (size_t i = 0; i < m_tools.size(); ++i) {
        if (m_tools[i]->IsNamed(name)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool kxCadToolList::SetActiveTool(std::string_view name, kxCadImageView* view)
{
    // Looked up before anything is deactivated, so an unknown name leaves the current tool
    // running.
    const int index = FindTool(name);
    if (index < 0) {
        return false;
    }
    if (m_active != nullptr) {
        m_active->Deactivate(view);
    }
    // Set before Activate, so the tool already finds itself active there. It stays the active one
    // even when Activate answers false.
    m_active = m_tools[static_cast<size_t>(index)].get();
    return m_active->Activate(view);
}
