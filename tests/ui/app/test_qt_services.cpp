#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "app/qt_services.h"

namespace {

// Presses the button of the open message box that shows the text, once the box is up.
void pressWhenShown(const QString& buttonText, QString* seenText, Qt::TextFormat* seenFormat)
{
    QTimer::singleShot(0, [=] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box == nullptr || !box->isVisible()) {
                continue;
            }
            *seenText = box->text();
            *seenFormat = box->textFormat();
            for (QAbstractButton* button : box->buttons()) {
                if (button->text().remove('&') == buttonText) {
                    button->click();
                    return;
                }
            }
        }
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
        pressWhenShown(c.press, &text, &format);
        EXPECT_EQ(service.show(request), c.answer) << c.press;
        EXPECT_EQ(format, Qt::RichText);
        EXPECT_EQ(text, "<b>Changed</b><br>Save?");
    }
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

TEST(QtClipboardService, BytesRoundTripUnderTheirFormat)
{
    QtClipboardService clipboard;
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
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    cursor.BeginWait();
    cursor.BeginWait();
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    cursor.EndWait();
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    cursor.EndWait();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}
