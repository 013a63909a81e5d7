/*
 * Drives the Qt message box, clipboard, wait cursor and popup menu services and checks what they
 * hand back. The message box and menu calls return only after the user has answered, so a test
 * first queues a helper on a zero timer and then makes the call. The helper runs in the event loop
 * of that call, notes what is on screen and answers by button or key. It reports through pointers
 * to the test's locals, which must outlive the call.
 */
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFontMetricsF>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include <QMenu>

#include <vector>

#include "app/qt_services.h"
#include "cad/view_seams.h"

namespace {

// Presses the button of the open message box that shows the text, once the box is up.
void pressWhenShown(const QString& buttonText, QString* seenText, Qt::TextFormat* seenFormat)
{
    // The captures are copies because this function has returned, and the caller's temporary
    // string is gone, by the time the timer fires.
    QTimer::singleShot(0, [=] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box == nullptr || !box->isVisible()) {
                continue;
            }
            *seenText = box->text();
            *seenFormat = box->textFormat();
            for (QAbstractButton* button : box->buttons()) {
                // Button texts may carry an & as shortcut marker, so "&Yes" has to compare equal
                // to "Yes".
                if (button->text().remove('&') == buttonText) {
                    button->click();
                    return;
                }
            }
        }
        // No visible box offered the button yet, so look again on the next event round. The text
        // must name a button the box really has, or the polling goes on and the call under test
        // keeps waiting.
        pressWhenShown(buttonText, seenText, seenFormat);
    });
}

}  // namespace

TEST(QtMessageService, AnswersWithTheIdOfThePressedButton)
{
    QtMessageService service;
    struct Case {
        unsigned style;
        const char* press;
        int answer;
    };
    const Case cases[] = {
        {MB_YESNOCANCEL, "No", IDNO},
        {MB_YESNOCANCEL, "Cancel", IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, "Yes", IDYES},
        {MB_OKCANCEL, "OK", IDOK},
    };
    for (const Case& c : cases) {
        MessageRequest request;
        request.kind = MessageKind::App;
        request.text = "<b>Changed</b>\nSave?";
        request.caption = "Brantol Halix";
        request.style = c.style;
        QString text;
        Qt::TextFormat format = Qt::AutoText;
        // Queued before show(), which does not return until a button is pressed.
        pressWhenShown(c.press, &text, &format);
        EXPECT_EQ(service.show(request), c.answer) << c.press;
        EXPECT_EQ(format, Qt::RichText);
        // In a request of kind App the markup is kept and the line feed becomes <br>, since rich
        // text would otherwise fold it into a blank.
        EXPECT_EQ(text, "<b>Changed</b><br>Save?");
    }
    // With kind and style left at their defaults the box has an OK button and shows plain text:
    // the < and the line feed arrive unchanged.
    MessageRequest plain;
    plain.text = "a < b\nc";
    plain.caption = "Brantol Halix";
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    pressWhenShown("OK", &text, &format);
    EXPECT_EQ(service.show(plain), IDOK);
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(text, "a < b\nc");
}

// A warning's red heading is followed by its rule and then its text, with
// no band of empty lines between them: laid out as the box lays it out,
// the first line of the text starts within two lines of the heading's foot.
TEST(QtMessageService, TheTextFollowsTheHeadingWithoutAnEmptyBand)
{
    QtMessageService service;
    // Two ways a heading is parted from its text: by a rule between <br> tags with a line feed,
    // and by two bare line feeds.
    const char* const texts[] = {
        "<h2><font color='maroon'>No vectors selected ...</font></h2><br><hr><br>\nPlease select the vectors first.",
        "<h2><font color='maroon'>Failed to import toolpaths</font></h2>\n\nFailed to load toolpath data",
    };
    for (const char* source : texts) {
        MessageRequest request;
        request.kind = MessageKind::App;
        request.text = source;
        request.caption = "Brantol Halix";
        request.style = MB_OK | MB_ICONWARNING;
        QString text;
        Qt::TextFormat format = Qt::AutoText;
        pressWhenShown("OK", &text, &format);
        EXPECT_EQ(service.show(request), IDOK);
        // The box's own layout is out of reach, so the text it showed is laid out again in the
        // application font at a fixed width of 400.
        QTextDocument document;
        document.setDefaultFont(QApplication::font());
        document.setHtml(text);
        document.setTextWidth(400);
        QTextBlock heading = document.begin();
        // Ordinary paragraphs have heading level 0, so this stops at the <h2> block, or at an
        // invalid block if there is none.
        while (heading.isValid() && heading.blockFormat().headingLevel() == 0) {
            heading = heading.next();
        }
        ASSERT_TRUE(heading.isValid()) << text.toStdString();
        QTextBlock body = heading.next();
        // Blocks without visible text, such as that of a rule, are passed over; their height still
        // counts in the measured gap.
        while (body.isValid() && body.text().trimmed().isEmpty()) {
            body = body.next();
        }
        ASSERT_TRUE(body.isValid()) << text.toStdString();
        const QRectF headingBox = document.documentLayout()->blockBoundingRect(heading);
        const QRectF bodyBox = document.documentLayout()->blockBoundingRect(body);
        // The line of the first visible letter (breaks are lines of the block).
        const QString bodyText = body.text();
        int letter = 0;
        while (letter < bodyText.size() && bodyText[letter].isSpace()) {
            ++letter;
        }
        const QTextLine line = body.layout()->lineForTextPosition(letter);
        ASSERT_TRUE(line.isValid());
        // A line's y is relative to its block, so the block's top is added to compare it with the
        // heading's foot. With a line spacing of 15, the gap must stay below 30.
        const double firstLineTop = bodyBox.top() + line.y();
        const double lineHeight = QFontMetricsF(QApplication::font()).lineSpacing();
        EXPECT_LT(firstLineTop - headingBox.bottom(), 2.0 * lineHeight) << text.toStdString();
    }
}

TEST(QtClipboardService, BytesRoundTripUnderTheirFormat)
{
    QtClipboardService clipboard;
    // Zeros at the start, and at the end, would be lost if the bytes were treated as a terminated
    // string.
    const std::vector<uint8_t> bytes = {0, 1, 2, 255, 0};
    clipboard.SetData("BrantolVectorDataHalix", bytes);
    EXPECT_TRUE(clipboard.HasData("BrantolVectorDataHalix"));
    EXPECT_FALSE(clipboard.HasData("Other"));
    EXPECT_EQ(clipboard.GetData("BrantolVectorDataHalix"), bytes);
    EXPECT_EQ(clipboard.GetData("Other"), std::nullopt);
}

TEST(QtWaitCursorService, NestedWaitsRestoreTheCursorAtTheEnd)
{
    QtWaitCursorService cursor;
    // The override cursor belongs to the whole application, so one left set earlier would spoil
    // the checks below.
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    cursor.BeginWait();
    cursor.BeginWait();
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // The first end only closes the inner wait; the cursor goes back when the ends match the
    // begins.
    cursor.EndWait();
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    cursor.EndWait();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

namespace {

// Lists the open context menu's entries (submenus' as "menu/entry"), then
// chooses the top-level entry with the text by the keyboard, as a user would;
// an empty text closes the menu with Escape.
void chooseWhenShown(const QString& text, QStringList* seen, QStringList* greyed)
{
    QTimer::singleShot(0, [=] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) {
            // The menu is not up yet, so try again on the next event round.
            chooseWhenShown(text, seen, greyed);
            return;
        }
        QAction* choice = nullptr;
        for (QAction* action : menu->actions()) {
            seen->append(action->isSeparator() ? QStringLiteral("-") : action->text());
            if (!action->isEnabled())
                greyed->append(action->text());
            if (QMenu* sub = action->menu()) {
                for (QAction* inner : sub->actions()) {
                    // Submenu entries are listed straight after their parent, which fixes the
                    // order the test expects. Only top-level entries can be chosen.
                    seen->append(action->text() + "/" + inner->text());
                    if (!inner->isEnabled())
                        greyed->append(inner->text());
                }
            }
            if (!text.isEmpty() && action->text() == text)
                choice = action;
        }
        if (choice != nullptr) {
            menu->setActiveAction(choice);
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            // Also reached when no entry has the text, so the menu still closes and the waiting
            // call returns.
            QTest::keyClick(menu, Qt::Key_Escape);
        }
    });
}

}  // namespace

TEST(QtPopupMenuService, ShowsTheEntriesWithTheirSubmenusAndAnswersTheChosenCommand)
{
    // Each item holds a command, a text, whether it is greyed, and the submenu it belongs to.
    // Command 0 with no text shows as a separator, and the two neighbouring "Join" items share one
    // submenu.
    const std::vector<kxMenuItem> items = {
        {101, "Undo", false, {}},
        {0, "", false, {}},
        {102, "Group", true, {}},
        {103, "With a line", false, "Join"},
        {104, "Moving ends", true, "Join"},
        {105, "Select all", false, {}},
    };
    QtPopupMenuService menus;
    struct Case {
        QString choice;
        int command;
    };
    for (const Case& c : {Case{"Select all", 105}, Case{"Undo", 101}, Case{"", 0}}) {
        // Fresh lists for each turn, because the helper only appends. Closing with Escape must
        // answer 0.
        QStringList seen;
        QStringList greyed;
        chooseWhenShown(c.choice, &seen, &greyed);
        EXPECT_EQ(menus.TrackPopupMenu(nullptr, 10, 10, "Selection", items), c.command) << c.choice.toStdString();
        EXPECT_EQ(seen, (QStringList{"Undo", "-", "Group", "Join", "Join/With a line", "Join/Moving ends",
                                     "Select all"}));
        EXPECT_EQ(greyed, (QStringList{"Group", "Moving ends"}));
    }
}
