/*
 * Stands between Qt and the drawing view held in m_view. Qt's events are translated to key codes,
 * mouse flags and scroll codes and handed to m_view, which in turn calls back through the window
 * functions here to repaint, set scroll bars, change the cursor or activate the window. Painting
 * shows an image that m_view keeps up to date. After steps that may have moved the view,
 * noticeViewMoved compares it with what was last reported and emits viewMoved if it differs.
 */
#include "ui/view2d_widget.h"

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QWheelEvent>

#include "cad/cad_tool.h"
#include "cad/drawing_document.h"
#include "ui/tool_cursors.h"

namespace {

// Side of the cursor images made for the resource ids.
constexpr int kCursorSide = 32;

// The tools' own cursor images; for the other ids (the snap kinds) a
// cross-hair with a small mark that tells them apart.
QCursor makeResourceCursor(int resourceId)
{
    if (std::optional<QCursor> tool = makeToolCursor(resourceId)) {
        return *tool;
    }
    QPixmap pixmap(kCursorSide, kCursorSide);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    const int centre = kCursorSide / 2;
    // White is drawn first and one pixel off, then black over it, so the cross stays visible on
    // both light and dark drawings.
    for (const QColor& colour : {QColor(Qt::white), QColor(Qt::black)}) {
        const int offset = colour == QColor(Qt::white) ? 1 : 0;
        painter.setPen(colour);
        painter.drawLine(centre + offset, 2, centre + offset, kCursorSide - 3);
        painter.drawLine(2, centre + offset, kCursorSide - 3, centre + offset);
    }
    painter.setPen(Qt::black);
    QFont font = painter.font();
    font.setPixelSize(9);
    painter.setFont(font);
    // The last two digits of the id name the cursor in its corner.
    painter.drawText(QRect(centre + 2, centre + 2, centre - 2, centre - 2), Qt::AlignLeft | Qt::AlignTop,
                     QString::number(resourceId % 100));
    painter.end();
    // The hot spot is the crossing of the lines, at 16, 16.
    return QCursor(pixmap, centre, centre);
}

}  // namespace

CadViewWidget::CadViewWidget(kxDrawingDocument* document, QWidget* parent)
    : QWidget(parent), m_view(document, this)
{
    // With tracking on, moves arrive when no button is pressed too.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Qt is told not to clear the background first, so paintEvent has to cover the area itself,
    // even when there is no image yet.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMinimumSize(16, 16);
}

CadViewWidget::~CadViewWidget()
{
    // Members are destroyed after this body has run, so m_view has its pointer to this window
    // cleared while the window still exists.
    m_view.SetWindow(nullptr);
}

// Either bar may be null and is then skipped. Each call adds a connection, so a bar should be
// handed over once; a second time would scroll twice for each action.
void CadViewWidget::setScrollBars(QScrollBar* horizontal, QScrollBar* vertical)
{
    m_horizontalBar = horizontal;
    m_verticalBar = vertical;
    for (QScrollBar* bar : {horizontal, vertical}) {
        if (bar == nullptr) {
            continue;
        }
        bar->setRange(0, 0);
        bar->setTracking(true);
        const bool isHorizontal = bar == horizontal;
        // actionTriggered reports what the user does with the bar and is not emitted by setValue.
        connect(bar, &QScrollBar::actionTriggered, this,
                [this, isHorizontal](int action) { scrollAction(isHorizontal, action); });
    }
}

void CadViewWidget::scrollAction(bool horizontal, int action)
{
    QScrollBar* bar = horizontal ? m_horizontalBar : m_verticalBar;
    // Actions that arise while SetScrollBar is adjusting the bar are not the user's and are
    // dropped.
    if (m_settingScrollBar || bar == nullptr) {
        return;
    }
    int code = -1;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        code = kxScrollLineUp;
        break;
    case QAbstractSlider::SliderSingleStepAdd:
        code = kxScrollLineDown;
        break;
    case QAbstractSlider::SliderPageStepSub:
        code = kxScrollPageUp;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        code = kxScrollPageDown;
        break;
    case QAbstractSlider::SliderMove:
        code = kxScrollThumbTrack;
        break;
    // Other actions have no scroll code and leave here, so the initial -1 never reaches the view.
    default:
        return;
    }
    // Qt emits the action after moving the slider position but before changing the value, so
    // sliderPosition is the new place and value() would still be the old one.
    m_view.OnScroll(horizontal, code, bar->sliderPosition());
    noticeViewMoved();
}

// The three print commands are dealt with here and count as handled even if the user cancels the
// dialog. All other ids go to the view, whose answer is returned.
bool CadViewWidget::runCommand(int id)
{
    switch (id) {
    case kxCmdFilePrint: {
        QPrinter printer(QPrinter::HighResolution);
        QPrintDialog dialog(&printer, this);
        if (dialog.exec() == QDialog::Accepted) {
            printTo(printer);
        }
        return true;
    }
    case kxCmdFilePrintDirect: {
        QPrinter printer(QPrinter::HighResolution);
        printTo(printer);
        return true;
    }
    case kxCmdFilePrintPreview: {
        QPrinter printer(QPrinter::HighResolution);
        QPrintPreviewDialog dialog(&printer, this);
        // The preview asks for its pages again whenever its settings change, and each time the
        // drawing is painted onto the printer it passes.
        connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* target) { printTo(*target); });
        dialog.exec();
        return true;
    }
    default: {
        const bool handled = m_view.OnCommand(id);
        noticeViewMoved();
        return handled;
    }
    }
}

void CadViewWidget::printTo(QPrinter& printer)
{
    const int width = m_view.GetWidth();
    const int height = m_view.GetHeight();
    if (width <= 0 || height <= 0) {
        return;
    }
    QPainter painter;
    if (!painter.begin(&printer)) {
        return;
    }
    // The client area scaled to fit the page, keeping its shape.
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    // The smaller ratio keeps the whole client area on the page: 800 by 600 on 4800 by 6600 pixels
    // gives min(6, 11) = 6, so the width is filled.
    const double scale = std::min(page.width() / width, page.height() / height);
    painter.scale(scale, scale);
    const QRect client(0, 0, width, height);
    // The clip is set after scaling, so it is in client pixels and stops anything outside the
    // visible area from reaching the rest of the page.
    painter.setClipRect(client);
    m_view.PaintOn(painter, client);
    painter.end();
}

// Translates Qt's keys to Windows virtual key codes. Letters, digits and function keys are
// continuous runs in both, so an offset is enough: F5 is 0x70 + 4 = 0x74. The result 0 means the
// key has no code here, and keyPressEvent then does not pass it to the view.
int CadViewWidget::virtualKeyOf(int qtKey)
{
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) {
        return 'A' + (qtKey - Qt::Key_A);
    }
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) {
        return '0' + (qtKey - Qt::Key_0);
    }
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) {
        return 0x70 + (qtKey - Qt::Key_F1);
    }
    switch (qtKey) {
    case Qt::Key_Backspace:
        return kxKeyBack;
    case Qt::Key_Tab:
        return 0x09;
    // The main Return key and the keypad's Enter are separate keys in Qt but one code here.
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return kxKeyReturn;
    case Qt::Key_Shift:
        return kxKeyShift;
    case Qt::Key_Control:
        return kxKeyControl;
    case Qt::Key_Alt:
        return 0x12;
    case Qt::Key_Escape:
        return kxKeyEscape;
    case Qt::Key_Space:
        return 0x20;
    case Qt::Key_PageUp:
        return 0x21;
    case Qt::Key_PageDown:
        return 0x22;
    case Qt::Key_End:
        return 0x23;
    case Qt::Key_Home:
        return 0x24;
    case Qt::Key_Left:
        return kxKeyLeft;
    case Qt::Key_Up:
        return kxKeyUp;
    case Qt::Key_Right:
        return kxKeyRight;
    case Qt::Key_Down:
        return kxKeyDown;
    case Qt::Key_Insert:
        return 0x2D;
    case Qt::Key_Delete:
        return kxKeyDelete;
    case Qt::Key_Plus:
        return 0xBB;
    case Qt::Key_Minus:
        return 0xBD;
    default:
        return 0;
    }
}

// Combines the buttons that are down after the event. Qt includes the pressed button in a press
// but leaves the released one out of a release, so a left release arrives without the left flag.
int CadViewWidget::mouseFlagsOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    int flags = 0;
    if (buttons & Qt::LeftButton) {
        flags |= kxMouseLeftButton;
    }
    if (buttons & Qt::RightButton) {
        flags |= kxMouseRightButton;
    }
    if (buttons & Qt::MiddleButton) {
        flags |= kxMouseMiddleButton;
    }
    if (modifiers & Qt::ShiftModifier) {
        flags |= kxMouseShift;
    }
    if (modifiers & Qt::ControlModifier) {
        flags |= kxMouseControl;
    }
    return flags;
}

// --- kxCadViewWindow

void CadViewWidget::ShowImageRect(const QRect& rect) { update(rect); }

// update() only marks the widget; Qt merges repeated requests and paints once control is back in
// the event loop.
void CadViewWidget::SchedulePaint() { update(); }

// The release is made only if this widget holds the grab, so a grab by another widget is left
// alone.
void CadViewWidget::SetMouseCapture(bool capture)
{
    if (capture) {
        grabMouse();
    } else if (QWidget::mouseGrabber() == this) {
        releaseMouse();
    }
}

// Reports a grab by any widget of the application, not just this one.
bool CadViewWidget::IsMouseCaptured() const { return QWidget::mouseGrabber() != nullptr; }

void CadViewWidget::SetScrollBar(bool horizontal, int minimum, int maximum, int page, int position)
{
    QScrollBar* bar = horizontal ? m_horizontalBar : m_verticalBar;
    if (bar == nullptr) {
        return;
    }
    // The window system's range includes the page; Qt's ends where the
    // page's start can go.
    m_settingScrollBar = true;
    // For a range of 0 to 999 and a page of 200 the last start is 999 - 200 + 1 = 800, where the
    // page shows 800 to 999. If the page is larger than the range, std::max leaves a bar with
    // nowhere to go.
    bar->setRange(minimum, std::max(minimum, maximum - page + 1));
    bar->setPageStep(page);
    bar->setValue(position);
    bar->show();
    // The flag stays set until all values are in place, so scrollAction does not answer this
    // change with another scroll.
    m_settingScrollBar = false;
}

void CadViewWidget::SetViewCursor(int resourceId)
{
    // Id 0 drops this widget's own cursor, and the parent's shows through.
    if (resourceId == 0) {
        unsetCursor();
        return;
    }
    // The window system's own sizing cursors.
    switch (resourceId) {
    case kxCursorSizeNWSE:
        setCursor(Qt::SizeFDiagCursor);
        return;
    case kxCursorSizeNESW:
        setCursor(Qt::SizeBDiagCursor);
        return;
    case kxCursorSizeWE:
        setCursor(Qt::SizeHorCursor);
        return;
    case kxCursorSizeNS:
        setCursor(Qt::SizeVerCursor);
        return;
    case kxCursorSizeAll:
        setCursor(Qt::SizeAllCursor);
        return;
    default:
        break;
    }
    // Other cursors are drawn on first use and kept by id, as the cursor may change often while
    // the mouse moves.
    auto found = m_cursors.find(resourceId);
    if (found == m_cursors.end()) {
        found = m_cursors.insert(resourceId, makeResourceCursor(resourceId));
    }
    setCursor(*found);
}

bool CadViewWidget::IsViewVisible() const { return isVisible(); }

bool CadViewWidget::IsMainWindowMaximised() const
{
    const auto* main = qobject_cast<const QMainWindow*>(window());
    return main != nullptr && main->isMaximized();
}

// Gives the size the window has when not maximised, even while it is. A view outside a QMainWindow
// gets an invalid QSize.
QSize CadViewWidget::MainWindowRestoredSize() const
{
    const auto* main = qobject_cast<const QMainWindow*>(window());
    return main != nullptr ? main->normalGeometry().size() : QSize();
}

namespace {

// The document window around the view (its tab in the main window), or the
// view's own parent when it stands alone.
QWidget* viewFrameOf(QWidget* view)
{
    // The search climbs from the parent, so the nearest document window wins. The result is never
    // null, because a view without a parent stands for itself.
    for (QWidget* parent = view->parentWidget(); parent != nullptr; parent = parent->parentWidget()) {
        if (qobject_cast<QMdiSubWindow*>(parent) != nullptr) {
            return parent;
        }
    }
    return view->parentWidget() != nullptr ? view->parentWidget() : view;
}

}  // namespace

void CadViewWidget::SetWindowTitle(const std::string& title)
{
    const QString text = QString::fromStdString(title);
    QWidget* frame = viewFrameOf(this);
    // When the view has no parent, the frame is the view and the title goes on it.
    frame->setWindowTitle(text);
    // The document window takes its title from the widget it holds as well.
    if (auto* child = qobject_cast<QMdiSubWindow*>(frame); child != nullptr && child->widget() != nullptr) {
        child->widget()->setWindowTitle(text);
    }
}

void CadViewWidget::ActivateWindow(const std::string& title)
{
    SetWindowTitle(title);
    QWidget* frame = viewFrameOf(this);
    if (frame->isMinimized()) {
        frame->showNormal();
    }
    // In the tabbed document area only the active window is seen: raising
    // alone would leave the 3D view's tab in front.
    if (auto* child = qobject_cast<QMdiSubWindow*>(frame); child != nullptr && child->mdiArea() != nullptr) {
        child->mdiArea()->setActiveSubWindow(child);
    }
    frame->raise();
    // Focus is set last, since activating the document window can move it elsewhere.
    setFocus();
}

// --- Events

void CadViewWidget::paintEvent(QPaintEvent* event)
{
    // The image must be brought up to date before it is fetched and copied.
    m_view.PaintInvalid();
    QPainter painter(this);
    const QImage& image = m_view.GetImage();
    if (image.isNull()) {
        painter.fillRect(event->rect(), Qt::white);
        return;
    }
    // Source and target are the same rectangle, so only the damaged part is copied, without
    // scaling.
    painter.drawImage(event->rect(), image, event->rect());
    // Also catches movement from calls that do not check for it themselves, such as a left press,
    // once the view asks for a repaint.
    noticeViewMoved();
}

// The new values are stored before the signal goes out, so a slot that leads back here finds no
// difference and the signal does not repeat.
void CadViewWidget::noticeViewMoved()
{
    if (m_view.GetOrigin() != m_shownOrigin || m_view.GetScale() != m_shownScale ||
        QSize(m_view.GetWidth(), m_view.GetHeight()) != m_shownSize) {
        m_shownOrigin = m_view.GetOrigin();
        m_shownScale = m_view.GetScale();
        m_shownSize = QSize(m_view.GetWidth(), m_view.GetHeight());
        emit viewMoved();
    }
}

void CadViewWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_view.OnSize(width(), height());
    noticeViewMoved();
}

void CadViewWidget::showEvent(QShowEvent* event)
{
    // A size that arrived while the window was hidden is taken now.
    QWidget::showEvent(event);
    m_view.OnSize(width(), height());
    noticeViewMoved();
}

void CadViewWidget::mousePressEvent(QMouseEvent* event)
{
    const int flags = mouseFlagsOf(event->buttons(), event->modifiers());
    const QPoint pixel = event->position().toPoint();
    switch (event->button()) {
    case Qt::LeftButton:
        m_view.OnLButtonDown(flags, pixel);
        break;
    case Qt::RightButton:
        m_view.OnRButtonDown(flags, pixel);
        break;
    case Qt::MiddleButton:
        m_view.OnMButtonDown(flags, pixel);
        break;
    default:
        break;
    }
}

void CadViewWidget::mouseReleaseEvent(QMouseEvent* event)
{
    const int flags = mouseFlagsOf(event->buttons(), event->modifiers());
    const QPoint pixel = event->position().toPoint();
    switch (event->button()) {
    case Qt::LeftButton:
        m_view.OnLButtonUp(flags, pixel);
        break;
    case Qt::RightButton:
        m_view.OnRButtonUp(flags, pixel);
        break;
    case Qt::MiddleButton:
        m_view.OnMButtonUp(flags, pixel);
        noticeViewMoved();
        break;
    default:
        break;
    }
}

void CadViewWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click arrives as the double click alone.
    const int flags = mouseFlagsOf(event->buttons(), event->modifiers());
    const QPoint pixel = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        m_view.OnLButtonDblClk(flags, pixel);
    } else {
        // Without this the second of two quick right or middle presses would be lost.
        mousePressEvent(event);
    }
}

void CadViewWidget::mouseMoveEvent(QMouseEvent* event)
{
    m_view.OnMouseMove(mouseFlagsOf(event->buttons(), event->modifiers()), event->position().toPoint());
    // Ordinary moves skip the check; only panning shifts the view with the mouse.
    if (m_view.IsPanning()) {
        noticeViewMoved();
    }
}

void CadViewWidget::wheelEvent(QWheelEvent* event)
{
    // The vertical turn has priority, and a purely horizontal one is used in its place. Events
    // with neither are accepted but change nothing.
    const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    if (delta != 0) {
        m_view.OnMouseWheel(mouseFlagsOf(event->buttons(), event->modifiers()), delta,
                            event->position().toPoint());
        noticeViewMoved();
    }
    event->accept();
}

void CadViewWidget::keyPressEvent(QKeyEvent* event)
{
    const int key = virtualKeyOf(event->key());
    if (key != 0) {
        // The low byte carries the scan code, and the repeat bit tells a held key from a new
        // press.
        const int flags = (event->nativeScanCode() & 0xFF) | (event->isAutoRepeat() ? kxKeyFlagRepeat : 0);
        // Key events carry no position, so the cursor's current place is converted to view
        // coordinates.
        m_view.OnKeyDown(key, 1, flags, mapFromGlobal(QCursor::pos()));
    }
    // The base class normally leaves the event unaccepted, so the parents get the key as well.
    QWidget::keyPressEvent(event);
}
