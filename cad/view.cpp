#include "cad/view.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#include <QFontMetrics>
#include <QPainter>

#include "cad/cad_tool.h"
#include "cad/drawing_document.h"
#include "cad/kept_pixels.h"
#include "cad/raster_image.h"
#include "cad/undo_manager.h"
#include "cad/view_clip.h"
#include "cad/view_seams.h"
#include "machining/job_material.h"
#include "machining/machines.h"

namespace {

// Zoom steps multiply or divide the scale by these.
constexpr double kZoomInFactor = 1.25;
constexpr double kZoomOutFactor = 0.8;
// Scroll-bar line and page steps, as shares of the visible interval.
constexpr double kLineStepShare = 0.05;
constexpr double kPageStepShare = 0.5;
// Repainted strips reach this many pixels beyond the scrolled distance.
constexpr int kStripMargin = 2;
// The world box of a paint reaches this many pixels beyond its clip.
constexpr int kPaintBoxMargin = 4;
// At most this many lines go into a tip box.
constexpr int kMaxTipLines = 20;
// The tip font's character height in pixels.
constexpr int kTipFontPixels = 12;

QColor toQColor(int32_t colour)
{
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

// A one-pixel cosmetic pen; a flat cap leaves out a line's last pixel, as the
// window system's lines did, so a closed XOR figure touches each pixel once.
QPen cosmeticPen(int32_t colour, bool dotted)
{
    QPen pen(toQColor(colour));
    pen.setWidth(0);
    pen.setCosmetic(true);
    pen.setCapStyle(Qt::FlatCap);
    pen.setStyle(dotted ? Qt::DotLine : Qt::SolidLine);
    return pen;
}

int roundHalfAway(double value) { return static_cast<int>(value < 0.0 ? -std::floor(-value + 0.5) : std::floor(value + 0.5)); }

// A pixel coordinate in int range: rectangles are clamped to the client area
// grown by a margin before truncating, so a far-off corner cannot overflow.
kxClipRect clipArea(int width, int height)
{
    return {-static_cast<double>(kxViewClipMargin), -static_cast<double>(kxViewClipMargin),
            static_cast<double>(width + kxViewClipMargin), static_cast<double>(height + kxViewClipMargin)};
}

int clampPixel(double value, int limit)
{
    const double low = -kxViewClipMargin;
    const double high = limit + kxViewClipMargin;
    return static_cast<int>(std::trunc(std::clamp(value, low, high)));
}

}  // namespace

// Gives the drawing services a painter: the one of the paint in progress, or
// one opened on the image, in which case the changed rectangle is shown when
// the scope ends.
class kxCadImageView::DrawScope {
public:
    explicit DrawScope(kxCadImageView& view) : m_view(view)
    {
        if (view.m_painter != nullptr) {
            m_painter = view.m_painter;
        } else if (!view.m_image.isNull()) {
            m_own.emplace(&view.m_image);
            m_painter = &*m_own;
        }
    }
    ~DrawScope()
    {
        if (m_own) {
            m_own->end();
            m_view.showChanged(m_changed);
        }
    }
    DrawScope(const DrawScope&) = delete;
    DrawScope& operator=(const DrawScope&) = delete;

    QPainter* painter() const { return m_painter; }
    // Whether the scope opened its own painter (and shows what changed).
    bool ownsPainter() const { return m_own.has_value(); }
    void changed(const QRect& rect) { m_changed |= rect.normalized(); }

private:
    kxCadImageView& m_view;
    std::optional<QPainter> m_own;
    QPainter* m_painter = nullptr;
    QRect m_changed;
};

kxCadImageView::kxCadImageView(kxDrawingDocument* document, kxCadViewWindow* window)
    : m_document(document), m_window(window)
{
    m_tipFont = QFont(QStringLiteral("Times New Roman"));
    m_tipFont.setPixelSize(kTipFontPixels);
    m_tipFont.setWeight(QFont::Normal);
    updateVisibleBox();
}

kxCadImageView::~kxCadImageView() = default;

// --- Coordinates

gePoint2 kxCadImageView::WorldToPixel(const gePoint2& world) const
{
    // Whole pixels computed in doubles: a point far outside the view maps to
    // a large value instead of overflowing an int.
    return {std::trunc((world.x - m_origin.x) * m_scale + 0.5),
            m_height - std::trunc((world.y - m_origin.y) * m_scale + 0.5) - 1.0};
}

QPoint kxCadImageView::WorldToPixelPoint(const gePoint2& world) const
{
    const gePoint2 pixel = WorldToPixel(world);
    return {clampPixel(pixel.x, m_width), clampPixel(pixel.y, m_height)};
}

gePoint2 kxCadImageView::PixelToWorld(double px, double py) const
{
    return {px / m_scale + m_origin.x, (m_height - py - 1.0) / m_scale + m_origin.y};
}

gePoint2 kxCadImageView::PixelToWorld(const QPoint& pixel) const { return PixelToWorld(pixel.x(), pixel.y()); }

void kxCadImageView::updateVisibleBox()
{
    m_visibleBox = geBox2(m_origin, {m_origin.x + m_width / m_scale, m_origin.y + m_height / m_scale});
}

void kxCadImageView::SetViewState(const gePoint2& origin, double scale)
{
    m_keptFit.reset();
    m_origin = origin;
    m_scale = std::clamp(scale, kMinScale, kMaxScale);
    updateVisibleBox();
}

// --- Navigation

void kxCadImageView::SetViewSize(int width, int height)
{
    if (width != m_width || height != m_height || m_image.isNull()) {
        if (width > 0 && height > 0) {
            m_image = QImage(width, height, QImage::Format_RGB32);
            m_image.fill(Qt::white);
        } else {
            m_image = QImage();
        }
        m_width = width;
        m_height = height;
        InvalidateAll(true);
    }
    updateVisibleBox();
}

void kxCadImageView::Zoom(int px, int py, int steps)
{
    if (steps == 0) {
        return;
    }
    m_keptFit.reset();
    const double oldScale = m_scale;
    double newScale = steps > 0 ? oldScale * kZoomInFactor * steps : oldScale * kZoomOutFactor / std::abs(steps);
    newScale = std::clamp(newScale, kMinScale, kMaxScale);
    m_scale = newScale;
    m_origin.x = px / oldScale + m_origin.x - px / newScale;
    const double row = m_height - py - 1;
    m_origin.y = row / oldScale + m_origin.y - row / newScale;
    SetViewSize(m_width, m_height);
    UpdateScrollBars();
    InvalidateAll(true);
}

void kxCadImageView::ZoomToBox(const geBox2& box, double border, bool keepOnResize)
{
    m_keptFit.reset();
    if (keepOnResize && !box.IsEmpty()) {
        m_keptFit = KeptFit{box, border};
    }
    if (m_width <= 0 || m_height <= 0 || box.IsEmpty()) {
        return;
    }
    double boxWidth = box.Width();
    double boxHeight = box.Height();
    if (boxWidth <= 0.0 && boxHeight <= 0.0) {
        return;
    }
    if (boxWidth <= 0.0) {
        boxWidth = boxHeight;
    } else if (boxHeight <= 0.0) {
        boxHeight = boxWidth;
    }
    const double clientWidth = m_width;
    const double clientHeight = m_height;
    double shownWidth = 0.0;
    double shownHeight = 0.0;
    if (clientHeight / boxHeight > clientWidth / boxWidth) {
        shownWidth = boxWidth * (1.0 + border);
        shownHeight = boxWidth * (clientHeight / clientWidth) * (1.0 + border);
    } else {
        shownWidth = boxHeight * (clientWidth / clientHeight) * (1.0 + border);
        shownHeight = boxHeight * (1.0 + border);
    }
    const gePoint2 centre = box.Centre();
    m_origin = {centre.x - shownWidth / 2.0, centre.y - shownHeight / 2.0};
    m_scale = std::clamp(clientWidth / shownWidth, kMinScale, kMaxScale);
    SetViewSize(m_width, m_height);
    UpdateScrollBars();
    InvalidateAll(true);
}

namespace {

geBox2 materialBox()
{
    const geBox3& box = mcJobMaterialBlock().GetBox();
    if (box.IsEmpty()) {
        return {};
    }
    return geBox2({box.minX, box.minY}, {box.maxX, box.maxY});
}

}  // namespace

void kxCadImageView::ZoomToMaterial(double border)
{
    if (m_document == nullptr) {
        return;
    }
    const geBox2 box = materialBox();
    if (!box.IsEmpty()) {
        ZoomToBox(box, border, true);
    }
}

bool kxCadImageView::PanBy(const gePoint2& from, const gePoint2& to)
{
    if (from.IsUnset() || to.IsUnset()) {
        return false;
    }
    const gePoint2 shift = from - to;
    if (shift.Length() < 1.0 / m_scale) {
        return false;
    }
    m_keptFit.reset();
    m_origin += shift;
    SetViewSize(m_width, m_height);
    UpdateScrollBars();
    // The whole view is painted again, not the image scrolled with only the
    // uncovered strips painted: a line cut at the view's edge is drawn from
    // its cut end, which moves with the view, so its pixels inside would
    // differ from a fresh paint's by one here and there. Objects outside the
    // view are left out by their boxes, so the whole paint stays cheap.
    InvalidateAll(true);
    // The window is brought up to date at once.
    PaintInvalid();
    showChanged(QRect(0, 0, m_width, m_height));
    return true;
}

void kxCadImageView::scrollContents(int dx, int dy)
{
    if (m_image.isNull() || (dx == 0 && dy == 0)) {
        return;
    }
    // In place, row by row: the pixels move by (dx, dy) and those no source
    // pixel reaches keep what they held. Rows are walked against the move so
    // that none is read after it was written.
    const int width = m_image.width();
    const int height = m_image.height();
    const int columns = width - std::abs(dx);
    const int rows = height - std::abs(dy);
    if (columns <= 0 || rows <= 0) {
        return;
    }
    const int depth = m_image.depth() / 8;
    const int fromX = std::max(0, -dx);
    const int toX = std::max(0, dx);
    uchar* const bits = m_image.bits();
    const qsizetype stride = m_image.bytesPerLine();
    for (int k = 0; k < rows; ++k) {
        const int row = dy > 0 ? rows - 1 - k : k;
        const uchar* from = bits + (row + std::max(0, -dy)) * stride + fromX * depth;
        uchar* to = bits + (row + std::max(0, dy)) * stride + toX * depth;
        std::memmove(to, from, size_t(columns) * size_t(depth));
    }
}

const mcMachineProperties* kxCadImageView::machine() const
{
    const kxCadApplication* application = kxApplication();
    return application != nullptr ? application->GetMachineProperties() : nullptr;
}

geBox2 kxCadImageView::GetScrollRangeBox() const
{
    geBox2 range = materialBox();
    if (range.IsEmpty()) {
        return range;
    }
    if (const mcMachineProperties* bed = machine()) {
        range.Extend(bed->GetBedBox());
    }
    return range;
}

namespace {

struct ScrollBarState {
    int page = 1;
    int position = 0;
    bool valid = false;
};

ScrollBarState scrollBarFor(double rangeMin, double rangeMax, double low, double high, bool inverted)
{
    ScrollBarState state;
    if (high < rangeMin || rangeMax < low) {
        rangeMin = low;
        rangeMax = high;
    } else {
        low = std::max(low, rangeMin);
        high = std::min(high, rangeMax);
    }
    const double length = rangeMax - rangeMin;
    if (length <= 0.0) {
        return state;
    }
    state.page = std::max(1, static_cast<int>((high - low) / length * kxCadImageView::kScrollRange));
    double share = ((low + high) / 2.0 - rangeMin) / length;
    if (inverted) {
        share = 1.0 - share;
    }
    state.position = static_cast<int>(share * kxCadImageView::kScrollRange - state.page / 2);
    state.valid = true;
    return state;
}

}  // namespace

void kxCadImageView::UpdateScrollBars()
{
    if (m_document == nullptr) {
        return;
    }
    const geBox2 range = GetScrollRangeBox();
    if (range.IsEmpty() || m_visibleBox.IsEmpty()) {
        return;
    }
    const double width = range.Width();
    const double height = range.Height();
    const ScrollBarState horizontal = scrollBarFor(range.minX - width, range.maxX + width, m_visibleBox.minX,
                                                   m_visibleBox.maxX, false);
    if (horizontal.valid) {
        m_horizontalPage = horizontal.page;
        if (m_window != nullptr) {
            m_window->SetScrollBar(true, 0, kScrollRange, horizontal.page, horizontal.position);
        }
    }
    const ScrollBarState vertical = scrollBarFor(range.minY - height, range.maxY + height, m_visibleBox.minY,
                                                 m_visibleBox.maxY, true);
    if (vertical.valid) {
        m_verticalPage = vertical.page;
        if (m_window != nullptr) {
            m_window->SetScrollBar(false, 0, kScrollRange, vertical.page, vertical.position);
        }
    }
}

double kxCadImageView::ScrollStep(int code, int position, int page, double low, double size, double rangeMin,
                                  double rangeMax)
{
    // A limited step never turns round: a view already beyond the end of the
    // range stays where it is instead of jumping back.
    const auto backward = [&](double step) { return std::min(0.0, std::max(step, rangeMin - low)); };
    const auto forward = [&](double step) { return std::max(0.0, std::min(step, rangeMax - (low + size))); };
    switch (code) {
    case kxScrollLineUp:
        return backward(-kLineStepShare * size);
    case kxScrollLineDown:
        return forward(kLineStepShare * size);
    case kxScrollPageUp:
        return backward(-kPageStepShare * size);
    case kxScrollPageDown:
        return forward(kPageStepShare * size);
    case kxScrollThumbPosition:
    case kxScrollThumbTrack: {
        const double centre =
            rangeMin + (static_cast<unsigned>(position) + page / 2) / static_cast<double>(kScrollRange) *
                           (rangeMax - rangeMin);
        return centre - (low + size / 2.0);
    }
    default:
        return 0.0;
    }
}

void kxCadImageView::OnScroll(bool horizontal, int code, int position)
{
    if (m_document == nullptr) {
        return;
    }
    const geBox2 range = GetScrollRangeBox();
    if (range.IsEmpty()) {
        return;
    }
    int shift = 0;
    if (horizontal) {
        const double width = range.Width();
        const double step = ScrollStep(code, position, m_horizontalPage, m_visibleBox.minX, m_visibleBox.Width(),
                                       range.minX - width, range.maxX + width);
        if (step == 0.0) {
            return;
        }
        m_keptFit.reset();
        const int before = roundHalfAway(m_origin.x * m_scale);
        m_origin.x += step;
        shift = roundHalfAway(m_origin.x * m_scale) - before;
    } else {
        // On the reflected axis (y read downwards) "down" moves towards smaller
        // y, matching the inverted bar.
        const double height = range.Height();
        const double step = ScrollStep(code, position, m_verticalPage, -m_visibleBox.maxY, m_visibleBox.Height(),
                                       -(range.maxY + height), -(range.minY - height));
        if (step == 0.0) {
            return;
        }
        m_keptFit.reset();
        const int before = roundHalfAway(m_origin.y * m_scale);
        m_origin.y -= step;
        shift = roundHalfAway(m_origin.y * m_scale) - before;
    }
    SetViewSize(m_width, m_height);
    UpdateScrollBars();
    const int client = horizontal ? m_width : m_height;
    if (std::abs(shift) < client / 2) {
        // The image moves against the origin horizontally and with it
        // vertically (pixel rows grow downwards).
        const int imageShift = horizontal ? -shift : shift;
        scrollContents(horizontal ? imageShift : 0, horizontal ? 0 : imageShift);
        const int strip = std::abs(imageShift) + kStripMargin;
        if (horizontal) {
            invalidateRect(imageShift < 0 ? QRect(m_width - strip, 0, strip, m_height) : QRect(0, 0, strip, m_height));
        } else {
            invalidateRect(imageShift < 0 ? QRect(0, m_height - strip, m_width, strip) : QRect(0, 0, m_width, strip));
        }
        PaintInvalid();
        showChanged(QRect(0, 0, m_width, m_height));
    } else {
        InvalidateAll(true);
    }
}

void kxCadImageView::ActivateView()
{
    if (m_window != nullptr) {
        m_window->ActivateWindow(m_document != nullptr ? m_document->GetTitle() : std::string());
    }
}

void kxCadImageView::UpdateWindowTitle()
{
    if (m_window != nullptr) {
        m_window->SetWindowTitle(m_document != nullptr ? m_document->GetTitle() : std::string());
    }
}

bool kxCadImageView::AddUndoState(std::unique_ptr<umUndoRedoState> state)
{
    return m_document != nullptr && m_document->AddUndoState(std::move(state));
}

void kxCadImageView::SetViewCursor(int resourceId)
{
    if (m_window != nullptr) {
        m_window->SetViewCursor(resourceId);
    }
}

void kxCadImageView::ResetSelectionPen() { SetSelectionPen(kxSelectionPenColour, true); }

void kxCadImageView::SetSelectionPen(int32_t colour, bool dotted)
{
    m_selectionColour = colour;
    m_selectionDotted = dotted;
}

// --- Commands

bool kxCadImageView::OnCommand(int id)
{
    switch (id) {
    case kxCmdSelectTool:
        if (m_document != nullptr) {
            if (m_document->IsSelectToolActive(nullptr)) {
                m_document->ClearSelectionAndUpdate();
                InvalidateAll(true);
            } else {
                m_document->SelectSelectTool(0, false);
            }
        }
        return true;
    case kxCmdNodeEditTool:
        if (m_document != nullptr) {
            m_document->GetToolList().SetActiveTool("kxHandleEditTool", this);
        }
        return true;
    case kxCmdToggleNodeEditing:
        if (m_document != nullptr) {
            if (m_document->IsToolActive("kxHandleEditTool")) {
                m_document->SelectSelectTool(0, false);
            } else {
                m_document->SelectNodeEditTool();
            }
        }
        return true;
    case kxCmdZoomWorkpiece:
    case kxCmdZoomExtents:
        ZoomToBox(materialBox(), kZoomBorder);
        return true;
    case kxCmdZoomMachineBed:
        if (const mcMachineProperties* bed = machine()) {
            ZoomToBox(bed->GetBedBox(), kZoomBorder);
        }
        return true;
    default:
        return false;
    }
}

// --- Input

kxCadTool* kxCadImageView::activeTool() const
{
    return m_document != nullptr ? m_document->GetCurrentTool() : nullptr;
}

void kxCadImageView::routeMouse(void (kxCadTool::*operation)(const kxMouseEvent&), int flags, const QPoint& pixel,
                                bool ignoreWhilePanning)
{
    if (ignoreWhilePanning && m_panning) {
        return;
    }
    kxCadTool* tool = activeTool();
    if (tool == nullptr) {
        return;
    }
    kxMouseEvent event;
    event.view = this;
    event.flags = flags;
    event.px = pixel.x();
    event.py = pixel.y();
    event.world = PixelToWorld(pixel);
    (tool->*operation)(event);
}

void kxCadImageView::OnLButtonDown(int flags, const QPoint& pixel)
{
    routeMouse(&kxCadTool::OnLButtonDown, flags, pixel, true);
}

void kxCadImageView::OnLButtonUp(int flags, const QPoint& pixel)
{
    routeMouse(&kxCadTool::OnLButtonUp, flags, pixel, true);
}

void kxCadImageView::OnRButtonDown(int flags, const QPoint& pixel)
{
    routeMouse(&kxCadTool::OnRButtonDown, flags, pixel, true);
}

void kxCadImageView::OnRButtonUp(int flags, const QPoint& pixel)
{
    routeMouse(&kxCadTool::OnRButtonUp, flags, pixel, true);
}

void kxCadImageView::OnLButtonDblClk(int flags, const QPoint& pixel)
{
    routeMouse(&kxCadTool::OnLButtonDblClk, flags, pixel, true);
}

void kxCadImageView::OnMouseMove(int flags, const QPoint& pixel)
{
    if (activeTool() == nullptr) {
        return;
    }
    if (m_panning) {
        PanBy(m_panAnchor, PixelToWorld(pixel));
        m_panAnchor = PixelToWorld(pixel);
        return;
    }
    routeMouse(&kxCadTool::OnMouseMove, flags, pixel, false);
}

void kxCadImageView::OnKeyDown(int key, int repeat, int keyFlags, const QPoint& cursorPixel)
{
    kxCadTool* tool = activeTool();
    if (tool == nullptr) {
        return;
    }
    kxKeyEvent event;
    event.view = this;
    event.key = key;
    event.repeat = repeat;
    event.flags = keyFlags;
    event.px = cursorPixel.x();
    event.py = cursorPixel.y();
    if (cursorPixel.x() >= 0 && cursorPixel.x() < m_width && cursorPixel.y() >= 0 && cursorPixel.y() < m_height) {
        event.world = PixelToWorld(cursorPixel);
    }
    tool->OnKeyDown(event);
}

void kxCadImageView::OnMButtonDown(int, const QPoint& pixel)
{
    if (m_document == nullptr || (m_window != nullptr && m_window->IsMouseCaptured())) {
        return;
    }
    if (m_window != nullptr) {
        m_window->SetMouseCapture(true);
    }
    m_panning = true;
    m_panAnchor = PixelToWorld(pixel);
}

void kxCadImageView::OnMButtonUp(int, const QPoint&)
{
    if (!m_panning || m_document == nullptr) {
        return;
    }
    if (m_window != nullptr) {
        m_window->SetMouseCapture(false);
    }
    m_panning = false;
    m_panAnchor.SetUnset();
}

void kxCadImageView::OnMouseWheel(int flags, int delta, const QPoint& pixel)
{
    if (m_document == nullptr || (flags & (kxMouseLeftButton | kxMouseRightButton | kxMouseMiddleButton)) != 0) {
        return;
    }
    Zoom(pixel.x(), pixel.y(), delta < 0 ? -1 : 1);
}

void kxCadImageView::OnRulerHit(const QPoint& clientPoint, bool leftDown)
{
    if (m_document == nullptr) {
        return;
    }
    const int x = clientPoint.x();
    const int y = clientPoint.y();
    bool cornerJustPressed = false;
    if (x < 0 && y > 0) {
        if (leftDown) {
            startGuideDrag(clientPoint, true);
        }
    } else if (y < 0 && x > 0) {
        if (leftDown) {
            startGuideDrag(clientPoint, false);
        }
    } else if (x < 0 && y < 0) {
        if (leftDown) {
            m_rulerCornerPressed = true;
            cornerJustPressed = true;
        } else if (m_rulerCornerPressed) {
            toggleGuides();
        }
    }
    if (!cornerJustPressed) {
        m_rulerCornerPressed = false;
    }
}

void kxCadImageView::startGuideDrag(const QPoint& clientPoint, bool vertical)
{
    int handleMode = 0;
    if (!m_document->IsSelectToolActive(&handleMode) || handleMode != 0) {
        return;
    }
    if (auto* starter = dynamic_cast<kxGuideDragStarter*>(m_document->GetCurrentTool())) {
        starter->StartGuideDrag(this, clientPoint, PixelToWorld(clientPoint), vertical);
    }
}

void kxCadImageView::toggleGuides()
{
    if (m_document->GetGuideCount() < 1) {
        return;
    }
    if (m_document->AreGuidesVisible()) {
        m_document->SetGuidesVisible(false, this);
        InvalidateAll(true);
    } else {
        m_document->SetGuidesVisible(true, this);
    }
}

void kxCadImageView::OnSize(int width, int height)
{
    if (width <= 0 || height <= 0) {
        return;
    }
    if (m_window != nullptr) {
        if (!m_window->IsViewVisible()) {
            return;
        }
        const QSize restored = m_window->MainWindowRestoredSize();
        if (!m_window->IsMainWindowMaximised() && !restored.isEmpty() &&
            (width >= restored.width() || height >= restored.height())) {
            return;
        }
    }
    const bool first = m_width == 0 && m_height == 0;
    SetViewSize(width, height);
    UpdateScrollBars();
    if (m_keptFit) {
        const KeptFit fit = *m_keptFit;
        ZoomToBox(fit.box, fit.border, true);
    } else if (first) {
        ZoomToMaterial(kZoomBorder);
    }
}

// --- Invalidation and showing

void kxCadImageView::invalidateRect(const QRect& rect)
{
    const QRect clipped = rect.normalized() & QRect(0, 0, m_width, m_height);
    if (clipped.isEmpty()) {
        return;
    }
    m_invalid |= clipped;
    if (m_window != nullptr) {
        m_window->SchedulePaint();
    }
}

void kxCadImageView::showChanged(const QRect& rect)
{
    const QRect clipped = rect & QRect(0, 0, m_width, m_height);
    if (m_window != nullptr && !clipped.isEmpty()) {
        m_window->ShowImageRect(clipped);
    }
}

void kxCadImageView::InvalidateAll(bool) { invalidateRect(QRect(0, 0, m_width, m_height)); }

void kxCadImageView::InvalidateWorldBox(const geBox2& box, int inflate)
{
    if (box.IsEmpty() || m_width <= 0 || m_height <= 0) {
        return;
    }
    const gePoint2 a = WorldToPixel({box.minX, box.minY});
    const gePoint2 b = WorldToPixel({box.maxX, box.maxY});
    // Clamped to the client area before truncating, so a far corner cannot
    // overflow and an off-screen box stays empty.
    const double left = std::max(std::min(a.x, b.x) - inflate, 0.0);
    const double right = std::min(std::max(a.x, b.x) + inflate, m_width - 1.0);
    const double top = std::max(std::min(a.y, b.y) - inflate, 0.0);
    const double bottom = std::min(std::max(a.y, b.y) + inflate, m_height - 1.0);
    if (left > right || top > bottom) {
        return;
    }
    invalidateRect(QRect(QPoint(static_cast<int>(left), static_cast<int>(top)),
                         QPoint(static_cast<int>(right), static_cast<int>(bottom))));
}

// --- Painting

bool kxCadImageView::PaintInvalid()
{
    if (m_invalid.isEmpty() || m_image.isNull()) {
        return false;
    }
    const QRect clip = m_invalid;
    m_invalid = QRect();
    QPainter painter(&m_image);
    painter.setClipRect(clip);
    PaintOn(painter, clip);
    return true;
}

void kxCadImageView::PaintAll()
{
    InvalidateAll(true);
    PaintInvalid();
}

void kxCadImageView::PaintOn(QPainter& painter, const QRect& clip)
{
    if (m_document == nullptr) {
        return;
    }
    QPainter* previous = m_painter;
    const geBox2 previousBox = m_paintBox;
    // Lines leave their pen set for the next one; the painter gets its own
    // back when the paint ends.
    const QPen previousPen = painter.pen();
    m_painter = &painter;
    // Objects wholly outside the clip may leave themselves out; the margin
    // covers pens and flattening.
    m_paintBox = geBox2(PixelToWorld(clip.left() - kPaintBoxMargin, clip.bottom() + 1 + kPaintBoxMargin),
                        PixelToWorld(clip.right() + 1 + kPaintBoxMargin, clip.top() - kPaintBoxMargin));
    if (m_width > 0 || m_height > 0) {
        paintBedAndMaterial(painter, clip);
    }
    if (m_showAxes) {
        paintAxes(painter, clip);
    }
    m_document->DrawDocument(this);
    painter.setPen(previousPen);
    m_painter = previous;
    m_paintBox = previousBox;
}

namespace {

// An inclusive pixel rectangle filled with one colour.
void fillPixels(QPainter& painter, int left, int top, int right, int bottom, int32_t colour)
{
    if (left > right || top > bottom) {
        return;
    }
    painter.fillRect(QRect(QPoint(left, top), QPoint(right, bottom)), toQColor(colour));
}

void linePixels(QPainter& painter, int x0, int y0, int x1, int y1, int32_t colour)
{
    QPen pen = cosmeticPen(colour, false);
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    painter.drawLine(x0, y0, x1, y1);
}

// Which sides of a rectangle were cut off by clipping.
struct ClippedSides {
    bool left = false;
    bool right = false;
    bool bottom = false;
    bool top = false;
};

// The outline of an inclusive pixel rectangle (x0, y1 top left, x1, y0 bottom
// right) on its unclipped sides, and with shading a shadow one pixel down
// and right of its unclipped right and bottom sides.
void outlinePixels(QPainter& painter, int x0, int y0, int x1, int y1, const ClippedSides& clipped, bool shading)
{
    if (!clipped.left) {
        linePixels(painter, x0, y1, x0, y0, kxOutlineColour);
    }
    if (!clipped.right) {
        linePixels(painter, x1, y1, x1, y0, kxOutlineColour);
    }
    if (!clipped.bottom) {
        linePixels(painter, x0, y0, x1, y0, kxOutlineColour);
    }
    if (!clipped.top) {
        linePixels(painter, x0, y1, x1, y1, kxOutlineColour);
    }
    if (shading && !clipped.right) {
        linePixels(painter, x1 + 1, y1 + 1, x1 + 1, y0 + 1, kxShadowColour);
    }
    if (shading && !clipped.bottom) {
        linePixels(painter, x0 + 1, y0 + 1, x1 + 1, y0 + 1, kxShadowColour);
    }
}

}  // namespace

void kxCadImageView::paintBedAndMaterial(QPainter& painter, const QRect& clip)
{
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const mcMachineProperties* properties = machine();
    const geBox2 material = materialBox();
    geBox2 bed = material;
    int32_t bedColour = kxRgb(200, 200, 200);
    bool shading = true;
    if (properties != nullptr) {
        bedColour = properties->colour;
        shading = properties->bedShading;
        if (properties->showBed) {
            bed = properties->GetBedBox();
        }
    }
    constexpr double kOverlapTolerance = 1.0;
    if (!m_visibleBox.Overlaps(bed, false, kOverlapTolerance) && !bed.Overlaps(m_visibleBox, false, kOverlapTolerance)) {
        painter.fillRect(clip, toQColor(kxOutsideBedColour));
        painter.restore();
        return;
    }
    ClippedSides bedClipped;
    geBox2 shown = bed;
    if (shown.minX < m_visibleBox.minX) {
        shown.minX = m_visibleBox.minX;
        bedClipped.left = true;
    }
    if (shown.maxX > m_visibleBox.maxX) {
        shown.maxX = m_visibleBox.maxX;
        bedClipped.right = true;
    }
    if (shown.minY < m_visibleBox.minY) {
        shown.minY = m_visibleBox.minY;
        bedClipped.bottom = true;
    }
    if (shown.maxY > m_visibleBox.maxY) {
        shown.maxY = m_visibleBox.maxY;
        bedClipped.top = true;
    }
    const gePoint2 low = WorldToPixel({shown.minX, shown.minY});
    const gePoint2 high = WorldToPixel({shown.maxX, shown.maxY});
    const int x0 = clampPixel(low.x, m_width);
    const int x1 = clampPixel(high.x, m_width);
    const int y0 = clampPixel(low.y, m_height);   // bottom row
    const int y1 = clampPixel(high.y, m_height);  // top row

    // Outside the bed.
    fillPixels(painter, 0, 0, m_width - 1, y1 - 1, kxOutsideBedColour);
    fillPixels(painter, 0, y0 + 1, m_width - 1, m_height - 1, kxOutsideBedColour);
    fillPixels(painter, 0, y1, x0 - 1, y0, kxOutsideBedColour);
    fillPixels(painter, x1 + 1, y1, m_width - 1, y0, kxOutsideBedColour);

    // The bed's inside: the bed colour, with the material over it. A clipped
    // side has no outline, so the inside reaches its edge pixel.
    const int left = bedClipped.left ? x0 : x0 + 1;
    const int right = bedClipped.right ? x1 : x1 - 1;
    const int top = bedClipped.top ? y1 : y1 + 1;
    const int bottom = bedClipped.bottom ? y0 : y0 - 1;
    fillPixels(painter, left, top, right, bottom, bedColour);
    if (!material.IsEmpty()) {
        const gePoint2 materialLow = WorldToPixel({material.minX, material.minY});
        const gePoint2 materialHigh = WorldToPixel({material.maxX, material.maxY});
        int mx0 = clampPixel(materialLow.x, m_width);
        int mx1 = clampPixel(materialHigh.x, m_width);
        int my0 = clampPixel(materialLow.y, m_height);
        int my1 = clampPixel(materialHigh.y, m_height);
        if (!(mx0 >= right || left >= mx1 || my0 <= top || my1 >= bottom)) {
            ClippedSides materialClipped;
            if (mx0 < left) {
                mx0 = left;
                materialClipped.left = true;
            }
            if (mx1 > right) {
                mx1 = right;
                materialClipped.right = true;
            }
            if (my1 < top) {
                my1 = top;
                materialClipped.top = true;
            }
            if (my0 > bottom) {
                my0 = bottom;
                materialClipped.bottom = true;
            }
            fillPixels(painter, mx0, my1, mx1, my0, kxMaterialColour);
            outlinePixels(painter, mx0, my0, mx1, my1, materialClipped, shading);
        }
    }
    outlinePixels(painter, x0, y0, x1, y1, bedClipped, shading);
    painter.restore();
}

void kxCadImageView::paintAxes(QPainter& painter, const QRect& clip)
{
    painter.save();
    if (m_visibleBox.minY <= 0.0 && 0.0 <= m_visibleBox.maxY) {
        const int row = clampPixel(WorldToPixel({0.0, 0.0}).y, m_height);
        linePixels(painter, clip.left(), row, clip.right(), row, kxAxisColour);
    }
    if (m_visibleBox.minX <= 0.0 && 0.0 <= m_visibleBox.maxX) {
        const int column = clampPixel(WorldToPixel({0.0, 0.0}).x, m_width);
        linePixels(painter, column, clip.top(), column, clip.bottom(), kxAxisColour);
    }
    painter.restore();
}

// --- Drawing services

void kxCadImageView::SetPen(int32_t colour, bool dotted)
{
    m_penColour = colour;
    m_penDotted = dotted;
}

namespace {

// Draws the runs; changed, when given, grows by each drawn run's pixels and
// one more round them.
void drawRuns(QPainter& painter, const kxPixelRuns& runs, QRect* changed)
{
    // The raster engine strokes a QPointF polyline of at most this many
    // points in place; longer ones go the way of its integer polylines.
    constexpr int kMaxInPlacePoints = 0xffff;
    for (size_t run = 0; run < runs.count(); ++run) {
        const int size = runs.size(run);
        if (size < 2) {
            continue;
        }
        const QPointF* pixels = runs.data(run);
        // A run that never leaves its first pixel (a drawing smaller than a
        // pixel at this zoom): the one-pixel cosmetic pen draws nothing for
        // lines of no length, so Qt need not be asked. Whole pixels compare
        // exactly.
        const double firstX = pixels[0].x();
        const double firstY = pixels[0].y();
        if (std::all_of(pixels + 1, pixels + size,
                        [firstX, firstY](const QPointF& pixel) { return pixel.x() == firstX && pixel.y() == firstY; })) {
            continue;
        }
        if (size <= kMaxInPlacePoints) {
            painter.drawPolyline(pixels, size);
        } else {
            std::vector<QPoint> whole(static_cast<size_t>(size));
            std::transform(pixels, pixels + size, whole.begin(), [](const QPointF& pixel) {
                return QPoint(static_cast<int>(pixel.x()), static_cast<int>(pixel.y()));
            });
            painter.drawPolyline(whole.data(), size);
        }
        if (changed != nullptr) {
            double left = firstX;
            double right = left;
            double top = firstY;
            double bottom = top;
            for (int i = 1; i < size; ++i) {
                left = std::min(left, pixels[i].x());
                right = std::max(right, pixels[i].x());
                top = std::min(top, pixels[i].y());
                bottom = std::max(bottom, pixels[i].y());
            }
            *changed |= QRect(QPoint(static_cast<int>(left) - 1, static_cast<int>(top) - 1),
                              QPoint(static_cast<int>(right) + 1, static_cast<int>(bottom) + 1));
        }
    }
}

// Whether a run draws: drawRuns leaves out runs of one point and runs that
// never leave their first pixel.
bool runDraws(const QPointF* pixels, int size)
{
    return size >= 2 && !std::all_of(pixels + 1, pixels + size, [first = pixels[0]](const QPointF& pixel) {
        return pixel.x() == first.x() && pixel.y() == first.y();
    });
}

// Keeps the runs that draw, as 16-bit pairs (every pixel lies in the client
// area grown by the clip margin, which the caller has checked fits).
void keepRuns(const kxPixelRuns& runs, kxKeptPixels& kept)
{
    int total = 0;
    for (size_t run = 0; run < runs.count(); ++run) {
        if (runDraws(runs.data(run), runs.size(run))) {
            total += runs.size(run);
        }
    }
    int16_t* out = kept.inlinePixels.data();
    if (total > kxKeptPixels::kInlinePixels) {
        kept.pixels.resize(2 * static_cast<size_t>(total));
        // A zoom in keeps many more pixels than the zoom out after it needs.
        if (kept.pixels.capacity() > 2 * kept.pixels.size() + 64) {
            kept.pixels.shrink_to_fit();
        }
        out = kept.pixels.data();
    } else if (kept.pixels.capacity() > 0) {
        std::vector<int16_t>().swap(kept.pixels);
    }
    kept.count = 0;
    kept.runEnds.clear();
    for (size_t run = 0; run < runs.count(); ++run) {
        const QPointF* pixels = runs.data(run);
        const int size = runs.size(run);
        if (!runDraws(pixels, size)) {
            continue;
        }
        if (kept.count > 0) {
            kept.runEnds.push_back(kept.count);
        }
        for (int i = 0; i < size; ++i) {
            *out++ = static_cast<int16_t>(pixels[i].x());
            *out++ = static_cast<int16_t>(pixels[i].y());
        }
        kept.count += size;
    }
}

// The kept pixels as runs to draw (replacing what runs held).
void unpackRuns(const kxKeptPixels& kept, kxPixelRuns& runs)
{
    if (runs.pixels.size() < static_cast<size_t>(kept.count)) {
        runs.pixels.resize(static_cast<size_t>(kept.count));
    }
    const int16_t* in = kept.data();
    QPointF* out = runs.pixels.data();
    for (int i = 0; i < kept.count; ++i) {
        out[i] = QPointF(in[2 * i], in[2 * i + 1]);
    }
    runs.ends.assign(kept.runEnds.begin(), kept.runEnds.end());
    runs.ends.push_back(kept.count);
}

// The pen and composition mode a line is drawn with, the painter's own put
// back when it ends; cheaper than saving and restoring the whole painter,
// which every polyline of a paint would otherwise do.
class LineState {
public:
    // keepPen: the pen stays set for the next line; a paint sets its painter's
    // pen back once when it ends, and every other drawing service sets its
    // own pen before it strokes.
    LineState(QPainter& painter, const QPen& pen, QPainter::CompositionMode mode, bool keepPen) : m_painter(painter)
    {
        if (painter.pen() != pen) {
            if (!keepPen) {
                m_pen.emplace(painter.pen());
            }
            painter.setPen(pen);
        }
        if (painter.compositionMode() != mode) {
            m_mode = painter.compositionMode();
            m_restoreMode = true;
            painter.setCompositionMode(mode);
        }
    }
    ~LineState()
    {
        if (m_restoreMode) {
            m_painter.setCompositionMode(m_mode);
        }
        if (m_pen) {
            m_painter.setPen(*m_pen);
        }
    }
    LineState(const LineState&) = delete;
    LineState& operator=(const LineState&) = delete;

private:
    QPainter& m_painter;
    // The pen to put back, when the line changed it; a QPen made for every
    // line would cost more than the line.
    std::optional<QPen> m_pen;
    QPainter::CompositionMode m_mode = QPainter::CompositionMode_SourceOver;
    bool m_restoreMode = false;
};

}  // namespace

const QPen& kxCadImageView::linePen(int32_t colour, bool dotted)
{
    // One pen object kept while the colour and style stay: the paint engine
    // sees the same pen and need not prepare it again.
    if (!m_linePenValid || colour != m_linePenColour || dotted != m_linePenDotted) {
        m_linePen = cosmeticPen(colour, dotted);
        m_linePenColour = colour;
        m_linePenDotted = dotted;
        m_linePenValid = true;
    }
    return m_linePen;
}

void kxCadImageView::drawPixelRuns(std::optional<QPainter::CompositionMode> mode)
{
    if (m_runs.count() == 0) {
        return;
    }
    DrawScope scope(*this);
    QPainter* painter = scope.painter();
    if (painter == nullptr) {
        return;
    }
    const LineState state(*painter, linePen(m_penColour, m_penDotted), mode.value_or(painter->compositionMode()),
                          !scope.ownsPainter());
    // Inside a paint the whole paint is shown; only a line drawn straight
    // into the image reports its rectangle.
    QRect changed;
    drawRuns(*painter, m_runs, scope.ownsPainter() ? &changed : nullptr);
    scope.changed(changed);
}

void kxCadImageView::DrawWorldPolyline(const gePoint2* points, int count, bool xorMode)
{
    if (points == nullptr || count < 2) {
        return;
    }
    mapWorldPolyline(points, count);
    drawPixelRuns(xorMode ? QPainter::RasterOp_SourceXorDestination : QPainter::CompositionMode_SourceOver);
}

void kxCadImageView::mapWorldPolyline(const gePoint2* points, int count)
{
    // Continuous pixel coordinates, clipped to the client area grown by a
    // margin before truncation: far points cannot overflow and the visible
    // part of each line stays on the true line.
    const kxClipRect area = clipArea(m_width, m_height);
    // Every point handed to toPixel lies inside the area (clipped ones too),
    // well inside the range of an int, where the conversion truncates as
    // std::trunc would.
    const int height = m_height;
    const auto toPixel = [height](const gePoint2& point) {
        return QPoint(static_cast<int>(point.x), height - static_cast<int>(point.y) - 1);
    };
    const auto continuous = [this](const gePoint2& point) {
        return gePoint2{(point.x - m_origin.x) * m_scale + 0.5, (point.y - m_origin.y) * m_scale + 0.5};
    };
    // The usual case first, as kxClipPolyline gives it: every point inside,
    // one run of their pixels. A segment that stays in its pixel draws
    // nothing and leaves the stroker's state alone, so it is dropped: a
    // curve flattened finer than the pixels (small holes, text at a low
    // zoom) reaches Qt with far fewer points. A last segment of no length is
    // kept, since Qt reads the last segment of a closed polyline to join its
    // end to its start.
    m_runs.ends.clear();
    if (m_runs.pixels.size() < static_cast<size_t>(count)) {
        m_runs.pixels.resize(static_cast<size_t>(count));
    }
    QPointF* const pixels = m_runs.pixels.data();
    int kept = 0;
    QPoint last;
    int inside = 0;
    for (; inside < count; ++inside) {
        const gePoint2 point = continuous(points[inside]);
        if (!(point.x >= area.left && point.x <= area.right && point.y >= area.top && point.y <= area.bottom)) {
            break;
        }
        // Written in any case and kept or not without a branch: whether a
        // point stays in its pixel is as good as random.
        const QPoint pixel = toPixel(point);
        pixels[kept] = QPointF(pixel);
        kept += static_cast<int>(kept == 0 || pixel != last || inside == count - 1);
        last = pixel;
    }
    if (inside == count) {
        m_runs.ends.push_back(kept);
    } else {
        m_continuous.resize(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            m_continuous[static_cast<size_t>(i)] = continuous(points[i]);
        }
        kxClipPolyline(m_continuous.data(), m_continuous.size(), area, toPixel, m_runs);
    }
}

void kxCadImageView::DrawKeptPolyline(const std::vector<gePoint2>& worldPoints, kxKeptPixels& kept)
{
    if (worldPoints.size() < 2) {
        return;
    }
    // Pixels of a view this large would not fit the kept 16 bits.
    constexpr int kLargestKeptSize = std::numeric_limits<int16_t>::max() - kxViewClipMargin - 1;
    if (m_width > kLargestKeptSize || m_height > kLargestKeptSize) {
        DrawPolyline(worldPoints, false);
        return;
    }
    if (kept.valid && kept.origin.x == m_origin.x && kept.origin.y == m_origin.y && kept.scale == m_scale &&
        kept.width == m_width && kept.height == m_height) {
        if (kept.count == 0) {
            return;
        }
        unpackRuns(kept, m_runs);
    } else {
        mapWorldPolyline(worldPoints.data(), static_cast<int>(std::min(worldPoints.size(), size_t(INT_MAX))));
        keepRuns(m_runs, kept);
        kept.origin = m_origin;
        kept.scale = m_scale;
        kept.width = m_width;
        kept.height = m_height;
        kept.valid = true;
    }
    drawPixelRuns(QPainter::CompositionMode_SourceOver);
}

void kxCadImageView::DrawPolyline(const std::vector<gePoint2>& worldPoints, bool xorMode)
{
    DrawWorldPolyline(worldPoints.data(), static_cast<int>(worldPoints.size()), xorMode);
}

void kxCadImageView::DrawPolylinePoints(const gePoint2* worldPoints, size_t count, bool xorMode)
{
    DrawWorldPolyline(worldPoints, static_cast<int>(std::min(count, size_t(INT_MAX))), xorMode);
}

void kxCadImageView::DrawPointArray(const std::vector<gePoint2>& points, int count, bool xorMode)
{
    DrawWorldPolyline(points.data(), std::min(count, static_cast<int>(points.size())), xorMode);
}

namespace {

QPoint truncatedPixel(const gePoint2& point)
{
    return QPoint(static_cast<int>(std::trunc(point.x)), static_cast<int>(std::trunc(point.y)));
}

}  // namespace

void kxCadImageView::DrawPixelPolyline(const std::vector<gePoint2>& pixelPoints)
{
    if (pixelPoints.size() < 2) {
        return;
    }
    kxClipPolyline(pixelPoints.data(), pixelPoints.size(), clipArea(m_width, m_height), truncatedPixel, m_runs);
    // Drawn in the painter's composition mode, whatever it is.
    drawPixelRuns(std::nullopt);
}

void kxCadImageView::DrawPixelPolyline(const QPoint* pixels, int count, bool xorMode)
{
    if (pixels == nullptr || count < 2) {
        return;
    }
    m_continuous.clear();
    m_continuous.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        m_continuous.push_back({static_cast<double>(pixels[i].x()), static_cast<double>(pixels[i].y())});
    }
    kxClipPolyline(m_continuous.data(), m_continuous.size(), clipArea(m_width, m_height), truncatedPixel, m_runs);
    drawPixelRuns(xorMode ? QPainter::RasterOp_SourceXorDestination : QPainter::CompositionMode_SourceOver);
}

void kxCadImageView::DrawXorRect(const QPoint& corner1, const QPoint& corner2, bool dotted, int32_t colour)
{
    const int32_t previousColour = m_penColour;
    const bool previousDotted = m_penDotted;
    SetPen(colour, dotted);
    const QPoint corners[5] = {corner1, QPoint(corner2.x(), corner1.y()), corner2, QPoint(corner1.x(), corner2.y()),
                               corner1};
    DrawPixelPolyline(corners, 5, true);
    SetPen(previousColour, previousDotted);
}

void kxCadImageView::DrawMarker(const gePoint2& worldPoint, int halfSizePixels, int32_t penColour, bool xorPen,
                                std::optional<int32_t> fillColour)
{
    SetPen(penColour, false);
    const QPoint centre = WorldToPixelPoint(worldPoint);
    const int h = halfSizePixels;
    const QRect square(QPoint(centre.x() - h, centre.y() - h), QPoint(centre.x() + h, centre.y() + h));
    if (!square.intersects(QRect(0, 0, m_width, m_height))) {
        return;
    }
    DrawScope scope(*this);
    QPainter* painter = scope.painter();
    if (painter == nullptr) {
        return;
    }
    painter->save();
    painter->setCompositionMode(xorPen ? QPainter::RasterOp_SourceXorDestination : QPainter::CompositionMode_SourceOver);
    if (fillColour) {
        painter->fillRect(QRect(centre.x() - h, centre.y() - h, 2 * h, 2 * h), toQColor(*fillColour));
    }
    painter->setPen(cosmeticPen(penColour, false));
    const QPoint outline[5] = {{centre.x() - h, centre.y() - h}, {centre.x() + h, centre.y() - h},
                               {centre.x() + h, centre.y() + h}, {centre.x() - h, centre.y() + h},
                               {centre.x() - h, centre.y() - h}};
    painter->drawPolyline(outline, 5);
    painter->restore();
    scope.changed(square.adjusted(-1, -1, 1, 1));
}

void kxCadImageView::DrawFilledCircle(const gePoint2& worldCentre, int radiusPixels, int32_t colour)
{
    const QPoint centre = WorldToPixelPoint(worldCentre);
    const int r = std::max(radiusPixels, 0);
    const QRect box(centre.x() - r, centre.y() - r, 2 * r + 1, 2 * r + 1);
    if (!box.intersects(QRect(0, 0, m_width, m_height))) {
        return;
    }
    DrawScope scope(*this);
    QPainter* painter = scope.painter();
    if (painter == nullptr) {
        return;
    }
    painter->save();
    painter->setPen(cosmeticPen(colour, false));
    painter->setBrush(toQColor(colour));
    painter->drawEllipse(centre, r, r);
    painter->restore();
    scope.changed(box.adjusted(-1, -1, 1, 1));
}

void kxCadImageView::DrawPicture(const kxRasterImage& picture, int x, int y, int width, int height)
{
    const QRect target(x, y, width, height);
    if (width <= 0 || height <= 0 || !target.intersects(QRect(0, 0, m_width, m_height))) {
        return;
    }
    DrawScope scope(*this);
    QPainter* painter = scope.painter();
    if (painter == nullptr) {
        return;
    }
    picture.Draw(*painter, target);
    scope.changed(target);
}

void kxCadImageView::DrawFilledPolygon(const std::vector<gePoint2>& worldPoints, int32_t colour)
{
    if (worldPoints.size() < 3) {
        return;
    }
    QPolygon polygon;
    for (const gePoint2& point : worldPoints) {
        polygon << WorldToPixelPoint(point);
    }
    const QRect box = polygon.boundingRect();
    if (!box.intersects(QRect(0, 0, m_width, m_height))) {
        return;
    }
    DrawScope scope(*this);
    QPainter* painter = scope.painter();
    if (painter == nullptr) {
        return;
    }
    painter->save();
    painter->setPen(cosmeticPen(colour, false));
    painter->setBrush(toQColor(colour));
    painter->drawPolygon(polygon);
    painter->restore();
    scope.changed(box.adjusted(-1, -1, 1, 1));
}

QImage kxCadImageView::SaveBackground(const QRect& rect) const { return m_image.copy(rect); }

void kxCadImageView::RestoreBackground(const QImage& background, const QRect& rect)
{
    if (background.isNull()) {
        return;
    }
    DrawScope scope(*this);
    if (QPainter* painter = scope.painter()) {
        painter->save();
        painter->setCompositionMode(QPainter::CompositionMode_Source);
        painter->drawImage(rect.topLeft(), background);
        painter->restore();
        scope.changed(QRect(rect.topLeft(), background.size()));
    }
}

bool kxCadImageView::DrawTipText(const std::string& text, int x, int y, QRect* rect, QImage* background,
                                 bool transparent, int32_t textColour)
{
    if (text.empty()) {
        return false;
    }
    std::vector<QString> lines;
    size_t start = 0;
    while (start <= text.size() && static_cast<int>(lines.size()) < kMaxTipLines) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > start) {
            lines.push_back(QString::fromUtf8(text.data() + start, static_cast<qsizetype>(end - start)));
        }
        start = end + 1;
    }
    if (lines.empty()) {
        return false;
    }
    const QFontMetrics metrics(m_tipFont);
    int lineHeight = 0;
    int width = 0;
    for (const QString& line : lines) {
        lineHeight = std::max(lineHeight, metrics.height());
        width = std::max(width, metrics.horizontalAdvance(line));
    }
    const int lineCount = static_cast<int>(lines.size());
    const QRect box(x - 2, y - 2, width + 4, lineCount * lineHeight + 4);
    if (rect != nullptr) {
        *rect = box;
    }
    if (background != nullptr) {
        *background = SaveBackground(box);
    }
    DrawScope scope(*this);
    if (QPainter* painter = scope.painter()) {
        painter->save();
        painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter->setFont(m_tipFont);
        painter->setPen(toQColor(textColour));
        for (int i = 0; i < lineCount; ++i) {
            const QRect lineRect(box.left() + 2, box.top() + 2 + i * lineHeight, metrics.horizontalAdvance(lines[i]),
                                 lineHeight);
            if (!transparent) {
                painter->fillRect(lineRect, Qt::white);
            }
            painter->drawText(lineRect.left(), lineRect.top() + metrics.ascent(), lines[i]);
        }
        painter->restore();
        scope.changed(box);
    }
    return true;
}
