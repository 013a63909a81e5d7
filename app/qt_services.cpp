/*
 * Carries out the platform's service calls with Qt's dialogs, clipboard, menus and cursor,
 * translating between the platform's ids and Qt's own values. A message goes through textOf() for
 * its text and standardButtonOf() for its buttons, and the clicked button is then traced back to
 * its id. The three clipboard calls meet through mimeOf(). Cancelled file dialogs come back as no
 * value, a dismissed menu as 0.
 */
#include "app/qt_services.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>

#include <map>

#include "ui/view2d_widget.h"

namespace {

// Writing, reading and asking must all build the type here, or stored data would not be found
// again.
QString mimeOf(const std::string& format)
{
    return QStringLiteral("application/x-brantol-") + QString::fromStdString(format);
}

// show() uses this both to add the buttons and to recognise the clicked one, so no two ids may
// share a Qt button.
QMessageBox::StandardButton standardButtonOf(int id)
{
    switch (id) {
    case IDOK:
        return QMessageBox::Ok;
    case IDCANCEL:
        return QMessageBox::Cancel;
    case IDABORT:
        return QMessageBox::Abort;
    case IDRETRY:
        return QMessageBox::Retry;
    case IDIGNORE:
        return QMessageBox::Ignore;
    case IDYES:
        return QMessageBox::Yes;
    case IDNO:
        return QMessageBox::No;
    default:
        return QMessageBox::NoButton;
    }
}

// Text of other message kinds is returned unchanged, as it is shown as plain text.
QString textOf(const MessageRequest& request)
{
    QString text = QString::fromStdString(request.text);
    if (request.kind == MessageKind::App) {
        // A heading is followed by breaks around a rule and a line feed,
        // written for a renderer that gave them no height; Qt gives the
        // heading its own margin and every break a line, which left a tall
        // empty band under the heading. The rule stays, the breaks go.
        static const QRegularExpression afterHeading(
            QStringLiteral(R"((</h[1-6]>)(?:\s*<br\s*/?>)*\s*(<hr\s*/?>)?(?:\s*<br\s*/?>)*\s*)"),
            QRegularExpression::CaseInsensitiveOption);
        // "<h2>Saved</h2><br><hr><br>" followed by a line feed and "Done" becomes
        // "<h2>Saved</h2><hr>Done". Without a rule the second group is empty and only the
        // heading's end tag stays.
        text.replace(afterHeading, QStringLiteral("\\1\\2"));
        // Rich text keeps the HTML subset; line breaks of the text become <br>.
        text.replace(QStringLiteral("\n"), QStringLiteral("<br>"));
    }
    return text;
}

}  // namespace

int QtMessageService::show(const MessageRequest& request)
{
    // The active window becomes the parent, so the box opens over it; with none active the box
    // stands alone.
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(QString::fromStdString(request.caption));
    box.setTextFormat(request.kind == MessageKind::App ? Qt::RichText : Qt::PlainText);
    box.setText(textOf(request));
    // The icon is one value within the masked bits, not a set of flags, hence the switch. A style
    // without an icon falls to the default.
    switch (request.style & MB_ICONMASK) {
    case MB_ICONERROR:
        box.setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case MB_ICONWARNING:
        box.setIcon(QMessageBox::Warning);
        break;
    case MB_ICONINFORMATION:
        box.setIcon(QMessageBox::Information);
        break;
    case MB_USERICON:
        box.setIconPixmap(QApplication::windowIcon().pixmap(32, 32));
        break;
    default:
        break;
    }
    const MessageButtons buttons = messageButtons(request.style);
    for (int i = 0; i < buttons.count; ++i) {
        box.addButton(standardButtonOf(buttons.ids[i]));
    }
    box.setDefaultButton(standardButtonOf(defaultMessageButton(request.style)));
    box.exec();
    const QAbstractButton* clicked = box.clickedButton();
    // The caller expects a platform id, not Qt's value, so the clicked button is compared with the
    // one made for each id.
    for (int i = 0; i < buttons.count; ++i) {
        if (clicked != nullptr && clicked == box.button(standardButtonOf(buttons.ids[i]))) {
            return buttons.ids[i];
        }
    }
    // Closed by the window's close button: Cancel when the box has one, else its only answer.
    for (int i = 0; i < buttons.count; ++i) {
        if (buttons.ids[i] == IDCANCEL) {
            return IDCANCEL;
        }
    }
    // A box with just OK answers IDOK here. With several buttons and no Cancel the answer is
    // IDCANCEL, an id the box did not offer, so callers must be ready for it.
    return buttons.count == 1 ? buttons.ids[0] : IDCANCEL;
}

void QtBeepService::Beep(int, int)
{
    QApplication::beep();
}

std::optional<std::string> QtFileDialogService::GetOpenFileName(const FileDialogRequest& request)
{
    const QString path = QFileDialog::getOpenFileName(QApplication::activeWindow(), QString::fromStdString(request.title),
                                                      QString::fromStdString(request.folder),
                                                      QString::fromStdString(request.filter));
    return path.isEmpty() ? std::nullopt : std::optional(path.toStdString());
}

std::optional<std::string> QtFileDialogService::GetSaveFileName(const FileDialogRequest& request)
{
    QString start = QString::fromStdString(request.folder);
    if (!request.defaultName.empty()) {
        // Folder "/work" and name "part" start the dialog at "/work/part"; without a folder the
        // name stands alone.
        start = start.isEmpty() ? QString::fromStdString(request.defaultName)
                                : start + QStringLiteral("/") + QString::fromStdString(request.defaultName);
    }
    const QString path = QFileDialog::getSaveFileName(QApplication::activeWindow(), QString::fromStdString(request.title),
                                                      start, QString::fromStdString(request.filter));
    return path.isEmpty() ? std::nullopt : std::optional(path.toStdString());
}

void QtClipboardService::SetData(const std::string& format, const std::vector<uint8_t>& bytes)
{
    auto* data = new QMimeData;
    data->setData(mimeOf(format), QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    // The clipboard takes ownership of data and drops what it held before, so a second call with
    // another format replaces the first one.
    QGuiApplication::clipboard()->setMimeData(data);
}

std::optional<std::vector<uint8_t>> QtClipboardService::GetData(const std::string& format) const
{
    // The object belongs to the clipboard and may go when its contents change, so the bytes are
    // copied out at once.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (data == nullptr || !data->hasFormat(mimeOf(format))) {
        return std::nullopt;
    }
    const QByteArray bytes = data->data(mimeOf(format));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

bool QtClipboardService::HasData(const std::string& format) const
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data != nullptr && data->hasFormat(mimeOf(format));
}

// Finds the widget that shows the view, builds the menu from the flat item list and blocks until
// the user chooses. Returns the chosen item's command.
int QtPopupMenuService::TrackPopupMenu(kxCadImageView* view, int clientX, int clientY, const std::string& title,
                                       const std::vector<kxMenuItem>& items)
{
    QPoint at = QCursor::pos();
    QWidget* owner = nullptr;
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* window = qobject_cast<CadViewWidget*>(widget);
        // Matched by address: the widget holds the view, and its client coordinates mean nothing
        // without that widget.
        if (window != nullptr && &window->view() == view) {
            owner = window;
            at = window->mapToGlobal(QPoint(clientX, clientY));
            break;
        }
    }
    QMenu menu(owner);
    menu.setTitle(QString::fromStdString(title));
    std::map<std::string, QMenu*> submenus;
    for (const kxMenuItem& item : items) {
        QMenu* target = &menu;
        if (!item.submenu.empty()) {
            // A reference into the map, so the submenu made below is stored for later items. Items
            // with the same submenu name share one menu even when they are not adjacent; it stands
            // where the first of them came.
            QMenu*& submenu = submenus[item.submenu];
            if (submenu == nullptr) {
                submenu = menu.addMenu(QString::fromStdString(item.submenu));
            }
            target = submenu;
        }
        // Tested after the target is chosen, so a separator can also stand inside a submenu.
        if (item.command == 0) {
            target->addSeparator();
            continue;
        }
        QAction* action = target->addAction(QString::fromStdString(item.text));
        action->setData(item.command);
        action->setEnabled(!item.greyed);
        if (item.checked) {
            action->setCheckable(true);
            action->setChecked(true);
        }
    }
    const QAction* chosen = menu.exec(at);
    // 0 cannot be mistaken for a choice, since items with command 0 became separators.
    return chosen != nullptr ? chosen->data().toInt() : 0;
}

void QtWaitCursorService::BeginWait()
{
    // Qt stacks override cursors, so calls may nest, but each BeginWait() needs its own EndWait().
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void QtWaitCursorService::EndWait()
{
    QApplication::restoreOverrideCursor();
}
