#pragma once
// uiLargeEditDialog: a large multi-line editor for the text form's text
// (Return starts a new line; OK takes the text back).

#include <string>

#include <QDialog>

class QPlainTextEdit;

class uiLargeEditDialog : public QDialog {
    Q_OBJECT
public:
    enum Control : int { kOk = 1, kCancel = 2, kText = 1003 };

    explicit uiLargeEditDialog(QWidget* parent = nullptr);
    // Into the editor before showing; out of it after OK.
    void SetText(const std::string& text);
    std::string Text() const { return m_text; }

    void accept() override;

private:
    QPlainTextEdit* m_edit;
    std::string m_text;
};
