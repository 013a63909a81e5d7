/*
 * A label that acts as a link: it opens its target on a left click and shows by colour and
 * underline whether it is hovered or visited. Attach() completes the setup once, at the latest
 * when the label is first shown. Hovering begins with a mouse event and ends with a timer that
 * polls the cursor. A click goes through GotoURL(), whose result either marks the link visited or
 * is turned into a message by FailureText().
 */
#include "ui/hyperlink.h"

#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QMouseEvent>
#include <QProcess>
#include <QUrl>

#include "generated/string_ids.h"
#include "platform/beep.h"
#include "platform/message_service.h"
#include "platform/string_table.h"

namespace {

// The hover look can outlast the pointer by about this time, as leaving is noticed only at the
// next poll.
constexpr int kHoverCheckMs = 100;

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

}  // namespace

utHyperLink::utHyperLink(QWidget* parent) : utHyperLink(QString(), parent) {}

utHyperLink::utHyperLink(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    // Without tracking, mouse moves would arrive only while a button is held, and plain text keeps
    // markup in a target from being rendered.
    setMouseTracking(true);
    setTextFormat(Qt::PlainText);
    m_hoverTimer.setInterval(kHoverCheckMs);
    connect(&m_hoverTimer, &QTimer::timeout, this, [this] { checkHover(); });
}

void utHyperLink::SetURL(const std::string& url)
{
    m_url = url;
    // Before Attach() the tool tip is left alone, because Attach() sets it from the final target.
    if (m_attached) {
        setToolTip(qs(m_url));
    }
}

void utHyperLink::Attach()
{
    if (m_attached) {
        return;
    }
    m_attached = true;
    // Text and target stand in for each other: a label with only a text uses it as target, and one
    // with only a target shows it.
    if (m_url.empty()) {
        m_url = text().toStdString();
    }
    if (text().isEmpty()) {
        setText(qs(m_url));
    }
    // Both fonts are taken here once, so a font set on the label later is replaced when hovering
    // starts or ends.
    m_normalFont = font();
    m_underlinedFont = m_normalFont;
    m_underlinedFont.setUnderline(m_underlineWhileHovering);
    // Measured only now, when the text is final.
    if (m_autoSize) {
        PositionWindow();
    }
    setCursor(Qt::PointingHandCursor);
    setToolTip(qs(m_url));
    // The background is the dialog's button face.
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::Button));
    setPalette(colours);
    applyColour();
}

void utHyperLink::PositionWindow()
{
    const QRect old = geometry();
    const QSize extent = fontMetrics().size(Qt::TextSingleLine, text());
    // The frame is what the widget has around its contents; it is added to the text size so the
    // text is not cut.
    const int frameWidth = width() - contentsRect().width();
    const int frameHeight = height() - contentsRect().height();
    const int newWidth = extent.width() + frameWidth;
    const int newHeight = extent.height() + frameHeight;
    int top = old.top();
    if (alignment() & Qt::AlignVCenter) {
        top = old.top() + (old.height() - newHeight) / 2;
    }
    // Keeps the text where its alignment had put it. With left 10, width 100 and a new width of
    // 60, a centred label moves to 30, a right-aligned one to 50, and a left-aligned one stays at
    // 10.
    int left = old.left();
    if (alignment() & Qt::AlignHCenter) {
        left = old.left() + (old.width() - newWidth) / 2;
    } else if (alignment() & Qt::AlignRight) {
        left = old.left() + old.width() - newWidth;
    }
    setGeometry(left, top, newWidth, newHeight);
}

void utHyperLink::showEvent(QShowEvent* event)
{
    Attach();
    QLabel::showEvent(event);
}

void utHyperLink::applyColour()
{
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, m_hovering ? hoverColour : m_visited ? visitedColour : linkColour);
    setPalette(colours);
}

void utHyperLink::startHovering()
{
    // Enter and move events both come here, so repeated moves must not restart the timer, which
    // would put off the poll.
    if (m_hovering) {
        return;
    }
    m_hovering = true;
    setFont(m_underlinedFont);
    applyColour();
    update();
    m_hoverTimer.start();
}

void utHyperLink::enterEvent(QEnterEvent* event)
{
    startHovering();
    QLabel::enterEvent(event);
}

void utHyperLink::mouseMoveEvent(QMouseEvent* event)
{
    // After a click has cleared the hover state with the pointer still inside, no enter event
    // follows; the next move brings the state back.
    startHovering();
    QLabel::mouseMoveEvent(event);
}

void utHyperLink::checkHover()
{
    // Asks for the cursor's global position, so it does not depend on a leave event.
    if (rect().contains(mapFromGlobal(QCursor::pos()))) {
        return;
    }
    m_hovering = false;
    m_hoverTimer.stop();
    setFont(m_normalFont);
    applyColour();
    update(rect().adjusted(0, 0, 0, 10));
}

void utHyperLink::mouseReleaseEvent(QMouseEvent* event)
{
    // A press that is dragged off the label and released outside does not count as a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        onClicked();
    }
    QLabel::mouseReleaseEvent(event);
}

void utHyperLink::onClicked()
{
    // Cleared first, or applyColour() would go on choosing the hover colour over the visited or
    // link colour.
    m_hovering = false;
    const int result = GotoURL(m_url);
    if (result > kOpenedThreshold) {
        m_visited = true;
        applyColour();
        update();
        return;
    }
    applyColour();
    utBeep();
    showPlainMessage(FailureText(result), MB_OK | MB_ICONWARNING);
}

int utHyperLink::GotoURL(const std::string& target)
{
    const QString text = qs(target);
    // The current directory lets a relative name of an existing file resolve to a local file.
    const QUrl url = QUrl::fromUserInput(text, QDir::currentPath());
    if (url.isValid() && QDesktopServices::openUrl(url)) {
        return kOpened;
    }
    // The target is one argument of its own: blanks, quotes and ";" in it
    // cannot split it or reach a shell.
    if (QProcess::startDetached(QStringLiteral("xdg-open"), {text})) {
        return kOpened;
    }
    return kNoOpener;
}

std::string utHyperLink::FailureText(int result)
{
    StringId detail = IDS_HYPERLINK_ERROR_UNKNOWN;
    switch (result) {
    case 0: detail = IDS_HYPERLINK_ERROR_OUT_OF_RESOURCES; break;
    case 2: detail = IDS_HYPERLINK_ERROR_FILE_NOT_FOUND; break;
    case 3: detail = IDS_HYPERLINK_ERROR_PATH_NOT_FOUND; break;
    case 5: detail = IDS_HYPERLINK_ERROR_ACCESS_DENIED; break;
    case 8: detail = IDS_HYPERLINK_ERROR_NOT_ENOUGH_MEMORY; break;
    case 11: detail = IDS_HYPERLINK_ERROR_BAD_FORMAT; break;
    case 26: detail = IDS_HYPERLINK_ERROR_SHARING_VIOLATION; break;
    case 27: detail = IDS_HYPERLINK_ERROR_ASSOCIATION_INCOMPLETE; break;
    case 28: detail = IDS_HYPERLINK_ERROR_DDE_TIMEOUT; break;
    case 29: detail = IDS_HYPERLINK_ERROR_DDE_FAILED; break;
    case 30: detail = IDS_HYPERLINK_ERROR_DDE_BUSY; break;
    case 31: detail = IDS_HYPERLINK_ERROR_NO_ASSOCIATION; break;
    case 32: detail = IDS_HYPERLINK_ERROR_DLL_NOT_FOUND; break;
    default: break;
    }
    // Only the text for unknown codes takes the number: code 7 has no case, so "7" is passed into
    // it.
    const std::string explanation = detail == IDS_HYPERLINK_ERROR_UNKNOWN
                                        ? appString(detail, {std::to_string(result)})
                                        : appString(detail);
    return appString(IDS_HYPERLINK_OPEN_FAILED) + explanation;
}
