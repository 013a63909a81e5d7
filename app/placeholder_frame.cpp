/*
 * Shows a main window with one central label and passes dropped files and the close request to
 * callbacks set from outside. Drops are off until SetDropHandler() turns them on.
 */
#include "app/placeholder_frame.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QUrl>

#include "generated/string_ids.h"
#include "platform/string_table.h"

PlaceholderFrame::PlaceholderFrame() : m_area(new QLabel(this))
{
    m_area->setObjectName(QStringLiteral("documentArea"));
    m_area->setAlignment(Qt::AlignCenter);
    setCentralWidget(m_area);
    resize(1024, 768);
}

void PlaceholderFrame::SetNoDocumentLayout(bool noDocument)
{
    // Only the label's text tells the two layouts apart; an open document leaves it blank.
    m_area->setText(noDocument ? QString::fromStdString(appString(IDS_NO_DESIGN_OPEN)) : QString());
}

bool PlaceholderFrame::EnableBars(bool enable)
{
    m_area->setEnabled(enable);
    return false;  // no command bars
}

void PlaceholderFrame::SetDropHandler(std::function<void(const std::vector<std::string>&)> handler)
{
    m_dropHandler = std::move(handler);
    setAcceptDrops(true);
}

void PlaceholderFrame::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    }
}

void PlaceholderFrame::dropEvent(QDropEvent* event)
{
    std::vector<std::string> paths;
    // dragEnterEvent() lets in a drag with URLs of whatever kind, so those that are not local
    // files are sorted out here. If none is left, the handler is not called.
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            paths.push_back(url.toLocalFile().toStdString());
        }
    }
    event->acceptProposedAction();
    if (!paths.empty() && m_dropHandler) {
        m_dropHandler(paths);
    }
}

void PlaceholderFrame::closeEvent(QCloseEvent* event)
{
    // Without a query the window just closes; a query that returns false keeps it open.
    if (m_closeQuery && !m_closeQuery()) {
        event->ignore();
        return;
    }
    event->accept();
}
