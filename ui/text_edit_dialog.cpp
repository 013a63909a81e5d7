/*
 * Edits a long text in an unwrapped editor while keeping a separate copy that changes on OK but
 * not on Cancel, so a caller reading the text after Cancel gets back what it loaded.
 */
#include "ui/text_edit_dialog.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "generated/string_ids.h"
#include "platform/string_table.h"
#include "ui/form_binding.h"

uiLargeEditDialog::uiLargeEditDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QString::fromStdString(appString(IDS_TEXT_EDIT_DIALOG_CAPTION)));
    auto* layout = new QVBoxLayout(this);
    m_edit = uiNamed(new QPlainTextEdit(this), kText);
    m_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_edit->setMinimumSize(460, 260);
    layout->addWidget(m_edit);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = uiNamed(new QPushButton(QStringLiteral("OK"), this), kOk);
    auto* cancel = uiNamed(new QPushButton(QStringLiteral("Cancel"), this), kCancel);
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // The connection names the base slot, but accept is virtual, so the click reaches the override
    // below, which copies the editor's text before the dialog closes.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void uiLargeEditDialog::SetText(const std::string& text)
{
    m_text = text;
    m_edit->setPlainText(QString::fromStdString(text));
}

void uiLargeEditDialog::accept()
{
    m_text = m_edit->toPlainText().toStdString();
    QDialog::accept();
}
