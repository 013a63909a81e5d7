#include "ui/node_dialog.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/number_text.h"
#include "generated/string_ids.h"
#include "platform/app_services.h"
#include "platform/string_table.h"
#include "ui/form_binding.h"

uiNodePropertiesDialog::uiNodePropertiesDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QString::fromStdString(appString(IDS_NODE_DIALOG_CAPTION)));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    const QString units = QString::fromStdString(appString(appIsMetric() ? IDS_UNITS_MM : IDS_UNITS_INCHES));
    const struct {
        const char* caption;
        int label;
        int edit;
        int unit;
    } rows[] = {{"X:", kXLabel, kX, kXUnits}, {"Y:", kYLabel, kY, kYUnits}};
    int row = 0;
    for (const auto& r : rows) {
        auto* label = uiNamed(new QLabel(QString::fromLatin1(r.caption), this), r.label);
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
        auto* edit = uiNamed(new QLineEdit(this), r.edit);
        label->setBuddy(edit);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        grid->addWidget(uiNamed(new QLabel(units, this), r.unit), row, 2);
        connect(edit, &QLineEdit::textChanged, this, [this] {
            changed = true;
            m_apply->setEnabled(true);
        });
        ++row;
    }
    m_x = findChild<QLineEdit*>(uiControlName(kX));
    m_y = findChild<QLineEdit*>(uiControlName(kY));
    layout->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    m_apply = uiNamed(new QPushButton(QStringLiteral("Apply"), this), kApply);
    auto* cancel = uiNamed(new QPushButton(QStringLiteral("Cancel"), this), kCancel);
    m_apply->setAutoDefault(false);
    cancel->setDefault(true);
    buttons->addWidget(m_apply);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(m_apply, &QPushButton::clicked, this, &uiNodePropertiesDialog::onApply);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int uiNodePropertiesDialog::exec()
{
    // Showing the values counts as a change, as typing does; Apply still
    // starts disabled.
    const bool metric = appIsMetric();
    m_x->setText(QString::fromStdString(FormatWindowDouble(x, metric, -1)));
    m_y->setText(QString::fromStdString(FormatWindowDouble(y, metric, -1)));
    m_apply->setEnabled(false);
    return QDialog::exec();
}

void uiNodePropertiesDialog::onApply()
{
    x = ParseWindowDouble(m_x->text().toStdString());
    y = ParseWindowDouble(m_y->text().toStdString());
    accept();
}

bool uiNodePropertiesService::EditNodePosition(kxCadImageView*, double& x, double& y)
{
    uiNodePropertiesDialog dialog(QApplication::activeWindow());
    dialog.x = x;
    dialog.y = y;
    if (dialog.exec() != QDialog::Accepted || !dialog.changed) {
        return false;
    }
    x = dialog.x;
    y = dialog.y;
    return true;
}
