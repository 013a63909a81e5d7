/*
 * Shows how far a long computation on the interface thread has come and lets the user cancel it. A
 * report sets the position, RefreshPane rewrites the text and places the bar and its button, and
 * paintEvent draws the extent from BarExtent once events are dispatched. SetPercent and Update
 * then pump and return false after a cancel, so the computation has to test their result and stop
 * by itself. A bar without a status bar draws nothing but still pumps and answers. The service
 * creates the bars and keeps weak pointers to them, so cancelRunning can reach those that still
 * exist.
 */
#include "ui/progress_bar.h"

#include <algorithm>

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QStatusBar>
#include <QTimerEvent>

#include "platform/services.h"
#include "generated/string_ids.h"
#include "platform/string_table.h"
#include "ui/toolbox.h"

namespace {

constexpr int kRefreshPeriodMs = 500;
constexpr int kSkinPieces = 9;

int g_cancelBeeps = 0;

// The nine-piece strip: track ends, track, bar start, centre mark, body,
// bar end, and the empty track, each 10 x 16.
QPixmap builtInSkin()
{
    QImage image(90, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const QColor track(0xE8, 0xE8, 0xE8), edge(0x80, 0x80, 0x80), bar(0x3C, 0x8C, 0x3C), light(0x8C, 0xD2, 0x8C);
    for (int piece = 0; piece < kSkinPieces; ++piece) {
        const QRect cell(piece * 10, 0, 10, 16);
        // Pieces 2 to 5 form the bar and get a light band in rows 3 to 6; the rest are track. Rows
        // 0 and 15 of each cell carry the edge line, so pieces laid side by side show continuous
        // borders, closed only by the outer sides of pieces 0 and 8.
        const bool isBar = piece >= 2 && piece <= 5;
        painter.fillRect(cell.adjusted(0, 1, 0, -1), isBar ? bar : track);
        if (isBar)
            painter.fillRect(cell.adjusted(0, 3, 0, -9), light);
        painter.setPen(edge);
        painter.drawLine(cell.topLeft(), cell.topRight());
        painter.drawLine(cell.bottomLeft(), cell.bottomRight());
        if (piece == 0)
            painter.drawLine(cell.topLeft(), cell.bottomLeft());
        if (piece == 8)
            painter.drawLine(cell.topRight(), cell.bottomRight());
        if (piece == 3)
            painter.fillRect(QRect(cell.left() + 4, 5, 2, 6), light.lighter(120));
    }
    return QPixmap::fromImage(image);
}

}  // namespace

// --- uiCancelButton ------------------------------------------------------------------

uiCancelButton::uiCancelButton(QWidget* parent) : QToolButton(parent)
{
    setObjectName(QStringLiteral("idc_%1").arg(kControlId));
    setText(QStringLiteral("Cancel"));
    setToolTip(QStringLiteral("Cancel"));
    QIcon icon;
    icon.addPixmap(QPixmap(QStringLiteral(":/bitmaps/196.png")), QIcon::Normal, QIcon::Off);
    icon.addPixmap(QPixmap(QStringLiteral(":/bitmaps/197.png")), QIcon::Active, QIcon::On);
    setIcon(icon);
    setIconSize(QSize(15, 15));
    setAutoRaise(true);
    // Clicking Cancel leaves the keyboard focus on the control that had it.
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QToolButton::clicked, this, &uiCancelButton::OnClicked);
}

int uiCancelButton::BeepCount()
{
    return g_cancelBeeps;
}

// The flag is never reset, so further clicks neither beep nor count. The same holds for a click
// after Cancel() has already set it.
void uiCancelButton::OnClicked()
{
    if (m_cancelled)
        return;
    QApplication::beep();
    ++g_cancelBeeps;
    m_cancelled = true;
}

// --- CSkinProgress -----------------------------------------------------------------------

CSkinProgress::CSkinProgress(const uiProgressEnvironment& environment, const std::string& message, bool withCancel,
                             bool bounce, int sweepMs)
    : m_environment(environment)
{
    // Create fills in a missing clock only later, so the fallback is repeated here; the sweep
    // needs its start time before Create draws the bar for the first time.
    const uint64_t now = m_environment.ticks ? m_environment.ticks->NowMs() : utSystemTickClock().NowMs();
    m_sweep.emplace(sweepMs, bounce, now);
    Create(message, 100, 0, withCancel);
}

CSkinProgress::CSkinProgress(const uiProgressEnvironment& environment, const std::string& message, int upper,
                             int mode, bool withCancel)
    : m_environment(environment)
{
    Create(message, upper, mode, withCancel);
}

void CSkinProgress::Create(const std::string& message, int upper, int mode, bool withCancel)
{
    // Both clocks are filled in before the return for a missing window, because StepIt reads the
    // tick clock of a busy bar even when nothing is shown, and RefreshPane calls now without
    // testing it.
    if (!m_environment.ticks)
        m_environment.ticks = &utSystemTickClock();
    if (!m_environment.now)
        m_environment.now = [] { return std::time(nullptr); };
    m_mode = mode;
    m_upper = upper;
    m_message = message;
    m_withCancel = withCancel;
    ResetStartTime(false);

    QStatusBar* statusBar = m_environment.statusBar ? m_environment.statusBar() : nullptr;
    if (statusBar == nullptr)
        return;  // no window: reports only pump
    m_statusBar = statusBar;
    // A long computation started where the status bar is hidden (opening a
    // drawing from the start page) still shows its bar and Cancel.
    if (statusBar->isHidden() && statusBar->window()->isVisible()) {
        statusBar->show();
        m_revealedStatusBar = true;
    }
    // Changing the parent hides a widget in Qt, hence the explicit show further down.
    uiInitFrameResources();
    setParent(statusBar);
    setObjectName(QStringLiteral("progress_bar"));
    setCursor(Qt::WaitCursor);
    m_skin = QPixmap(QStringLiteral(":/bitmaps/199.png"));
    // A strip under nine pixels wide would give pieces of width 0, and the tiling loops in
    // paintEvent, which step by the piece width, would never end.
    if (m_skin.isNull() || m_skin.width() < kSkinPieces)
        m_skin = builtInSkin();
    if (withCancel) {
        m_cancel = new uiCancelButton(statusBar);
        m_cancel->show();
    }
    show();
    raise();
    // The timer keeps a time estimate moving between reports. It fires only when events are
    // dispatched, so a computation that never pumps gets no refresh from it.
    m_timerId = startTimer(kRefreshPeriodMs);
    RefreshPane();
}

CSkinProgress::~CSkinProgress()
{
    if (m_timerId != 0)
        killTimer(m_timerId);
    if (m_statusBar) {
        hide();
        if (QLabel* pane = MessagePane())
            pane->setText(QString::fromStdString(appString(IDS_READY)));
        m_statusBar->update();
        if (m_revealedStatusBar && m_statusBar->property(kStatusBarHiddenWhenIdle).toBool())
            m_statusBar->hide();
    }
    // The button is a child of the status bar, not of this widget, so it does not go away with the
    // bar. If the status bar has already deleted it, the pointer is null and the delete does
    // nothing.
    delete m_cancel.data();
}

QLabel* CSkinProgress::MessagePane() const
{
    // Looked up by name on each use, so no pointer to a replaced pane is kept. The result is null
    // when there is no such label, and the callers then do without it.
    return m_statusBar ? m_statusBar->findChild<QLabel*>(QStringLiteral("pane_0")) : nullptr;
}

void CSkinProgress::RequestCancel()
{
    // Tests the option, not the button: a bar made with Cancel but without a window has no button
    // and must still be cancellable through m_cancelRequested.
    if (!m_withCancel)
        return;
    m_cancelRequested = true;
    if (m_cancel)
        m_cancel->Cancel();
}

bool CSkinProgress::SetPercent(int percent)
{
    percent = ClampProgressPercent(percent);
    if (HasWindow())
        SetPosition(percent, true);
    PumpWaitingMessages();
    return !HasBeenCancelled();
}

bool CSkinProgress::Update()
{
    StepIt(1);
    PumpWaitingMessages();
    return !HasBeenCancelled();
}

bool CSkinProgress::SetText(const std::string& text)
{
    m_message = text;
    RefreshPane();
    return true;
}

void CSkinProgress::StepIt(int)
{
    // A busy bar follows the clock, not the number of reports: the sweep works out the position
    // for the present time, and the pane is refreshed only if that differs from the last one.
    if (m_sweep) {
        const int before = m_sweep->Position();
        const int after = m_sweep->Step(m_environment.ticks->NowMs());
        if (after != before)
            SetPosition(after, true);
        return;
    }
    SetPosition(m_current + m_step, true);
}

void CSkinProgress::SetPos(int position, bool redraw)
{
    SetPosition(position, redraw);
}

int CSkinProgress::SetPosition(int position, bool redraw)
{
    if (!HasWindow())
        return 0;
    const int previous = m_current;
    m_previous = m_current;
    // The limits are sorted first because std::clamp requires the low one not to exceed the high
    // one. With 0..100, a position of 130 becomes 100 and -5 becomes 0.
    m_current = std::max(std::clamp(position, std::min(m_lower, m_upper), std::max(m_lower, m_upper)),
                         m_startPosition);
    if (redraw)
        RefreshPane();
    return previous;
}

void CSkinProgress::ResetStartTime(bool redraw)
{
    m_startTime = m_environment.now ? m_environment.now() : std::time(nullptr);
    m_current = m_lower;
    if (redraw)
        RefreshPane();
}

void CSkinProgress::RefreshPane()
{
    if (!m_statusBar)
        return;
    QLabel* pane = MessagePane();
    const QFontMetrics metrics(m_statusBar->font());
    const auto width = [&metrics](const std::string& text) {
        return metrics.horizontalAdvance(QString::fromStdString(text));
    };
    const int paneWidth = pane ? pane->width() : m_statusBar->width();
    const std::string text = ProgressPaneText(m_message, m_mode, m_lower, m_upper, m_current, m_startTime,
                                              m_environment.now(), paneWidth, width);
    // The label is set only when the text differs, as this runs on each report and every half
    // second.
    if (text != m_lastText) {
        m_lastText = text;
        if (pane)
            pane->setText(QString::fromStdString(text));
    }
    // The bar fills the pane from the end of its text to its right end, less
    // the button.
    const QRect paneRect = pane ? pane->geometry() : m_statusBar->rect();
    const int textWidth = std::clamp(width(text) + 2 * width(" "), 2, paneRect.width());
    // With a pane 300 wide, a text of 80 and a space of 4, the text takes 88 and the bar gets the
    // remaining 212, or 192 when the button takes its 20.
    QRect barRect(paneRect.left() + textWidth, paneRect.top() + 1, paneRect.width() - textWidth,
                  paneRect.height() - 2);
    if (m_cancel) {
        barRect.setRight(barRect.right() - kCancelWidth);
        m_cancel->setGeometry(QRect(barRect.right() + 1, paneRect.top() + (paneRect.height() - 18) / 2,
                                    kCancelWidth, 18));
        m_cancel->raise();
    }
    // When the text leaves no more than two pixels, the bar keeps its former geometry.
    if (barRect.width() > 2 && barRect.height() > 2) {
        if (barRect != geometry())
            setGeometry(barRect);
        raise();
    }
    update();
}

std::pair<int, int> CSkinProgress::BarExtent() const
{
    const int piece = std::max(1, m_skin.width() / kSkinPieces);
    const int length = std::max(0, width() - 2 * piece);
    const int range = m_upper - m_lower;
    // An empty range would divide by zero below; it shows a bar of one piece instead.
    if (range == 0)
        return {0, piece};
    int start = (m_startPosition - m_lower) * length / range;
    // One piece is added so that the bar is visible even at the lower limit. Width 200, pieces of
    // 10 and range 0..100 give a length of 180: position 0 ends at 10, 50 at 100 and 100 at 190,
    // which leaves the last 10 pixels to the right track end.
    int end = piece + (m_current - m_lower) * length / range;
    end = std::min(end, width() - piece);
    start = std::min(start, end - piece);
    return {std::max(0, start), end};
}

void CSkinProgress::paintEvent(QPaintEvent*)
{
    if (m_skin.isNull())
        return;
    QPainter painter(this);
    const int pieceWidth = m_skin.width() / kSkinPieces;
    const int height = this->height();
    const auto drawPiece = [&](int piece, int x) {
        painter.drawPixmap(QRect(x, 0, pieceWidth, height), m_skin,
                           QRect(piece * pieceWidth, 0, pieceWidth, m_skin.height()));
    };
    const auto [start, end] = BarExtent();
    const int trackEnd = width() - pieceWidth;
    // The order of drawing matters: the tiles run from right to left and may leave a gap narrower
    // than a piece, which the end pieces drawn afterwards cover. At width 205 and half way, the
    // bar ends at 102 and the empty track tiles stop at 105; piece 6, drawn at 102, closes the
    // gap.
    for (int x = trackEnd - pieceWidth; x >= end; x -= pieceWidth)
        drawPiece(7, x);
    for (int x = end - pieceWidth; x >= start; x -= pieceWidth)
        drawPiece(4, x);
    for (int x = start - pieceWidth; x >= pieceWidth; x -= pieceWidth)
        drawPiece(7, x);
    drawPiece(3, (start + end) / 2 - pieceWidth / 2);
    if (start - pieceWidth >= pieceWidth)
        drawPiece(1, start - pieceWidth);
    if (end + pieceWidth <= trackEnd - pieceWidth)
        drawPiece(6, end);
    drawPiece(0, 0);
    drawPiece(8, trackEnd);
    drawPiece(2, start);
    drawPiece(5, std::max(start, end - pieceWidth));
}

void CSkinProgress::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_timerId)
        RefreshPane();
}

// --- StatusBarProgressService ------------------------------------------------------

StatusBarProgressService::StatusBarProgressService(uiProgressEnvironment environment)
    : m_environment(std::move(environment))
{
    if (!m_environment.ticks)
        m_environment.ticks = &utSystemTickClock();
    if (!m_environment.now)
        m_environment.now = [] { return std::time(nullptr); };
    if (QCoreApplication* application = QCoreApplication::instance())
        application->installEventFilter(this);
}

StatusBarProgressService::~StatusBarProgressService()
{
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

std::unique_ptr<StatusProgressBar> StatusBarProgressService::createBar(const StatusProgressOptions& options)
{
    uiProgressEnvironment environment = m_environment;
    // Without a source for the status bar, Create takes its path for a missing window, so a hidden
    // bar still pumps and can be cancelled.
    if (!options.show)
        environment.statusBar = nullptr;
    std::unique_ptr<CSkinProgress> bar =
        options.bounce ? std::make_unique<CSkinProgress>(environment, options.caption, options.withCancel, true,
                                                         options.periodMs)
                       : std::make_unique<CSkinProgress>(environment, options.caption, options.range,
                                                         options.textMode, options.withCancel);
    // The caller owns the bar and may destroy it at any time, which nulls the pointer kept here.
    // Dropping the null ones at each creation keeps the list from growing.
    std::erase_if(m_bars, [](const QPointer<CSkinProgress>& kept) { return kept.isNull(); });
    m_bars.emplace_back(bar.get());
    return bar;
}

void StatusBarProgressService::cancelRunning()
{
    for (const QPointer<CSkinProgress>& bar : m_bars) {
        if (bar)
            bar->RequestCancel();
    }
}

bool StatusBarProgressService::pumpWaitingMessages()
{
    const uint64_t now = m_environment.ticks->NowMs();
    // The first call dispatches whatever the clock says. After a dispatch at 1000, a call at 1010
    // is skipped and one at 1020 dispatches again. The time is stored before processEvents, so a
    // handler that reports progress does not dispatch again until the interval has passed.
    if (!m_pumpedOnce || now - m_lastPump >= kPumpIntervalMs) {
        m_pumpedOnce = true;
        m_lastPump = now;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return !m_quitRequested;
}

bool StatusBarProgressService::eventFilter(QObject* watched, QEvent* event)
{
    // A quit asked for while a computation pumps: remembered, and the main
    // loop still ends once the computation returns.
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance())
        m_quitRequested = true;
    // The quit event is only noted, not consumed, so the application still handles it.
    return QObject::eventFilter(watched, event);
}
