/*
 * Builds the About box as a fixed grid of labels over one OK button. The constructor gets its
 * version and date strings from the two static methods, which need no dialog and can be called
 * alone. Child widgets belong to the dialog through their parent pointer, so nothing here is
 * deleted by hand.
 */
#include "app/about_dialog.h"

#include <QApplication>
#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include <cstdio>

#include "generated/control_ids.h"
#include "platform/message_service.h"
#include "ui/form_binding.h"

std::string CAboutDlg::VersionText(std::optional<bool> softwareGl)
{
    char text[64];
    // %03d pads the second number to three digits: 100 prints as is, 5 would print as 005.
    std::snprintf(text, sizeof text, "%d.%03d %s", 1, 100, " ");
    std::string version = text;
    // This tests whether a value is present, not whether it is true; false still adds " (OS
    // OpenGL)".
    if (softwareGl) {
        version += *softwareGl ? " (Software OpenGL)" : " (OS OpenGL)";
    }
    return version;
}

std::string CAboutDlg::BuildDate()
{
    // The compiler fills this in when it compiles this source file, so a build that reuses the old
    // object file keeps the old date.
    return __DATE__;
}

CAboutDlg::CAboutDlg(std::optional<bool> softwareGl, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About Drovia Pro"));
    auto* layout = new QGridLayout(this);

    auto* icon = new QLabel(this);
    const QIcon appIcon = QApplication::windowIcon().isNull() ? style()->standardIcon(QStyle::SP_ComputerIcon)
                                                              : QApplication::windowIcon();
    icon->setPixmap(appIcon.pixmap(32, 32));
    // Spans rows 0 to 2, beside the name, version and build date.
    layout->addWidget(icon, 0, 0, 3, 1, Qt::AlignTop);

    auto* name = new QLabel(QString::fromUtf8(kProductName), this);
    name->setObjectName(uiControlName(IDC_ABOUT_PRODUCT_NAME.value));
    // font() gives a copy, so the bold version has to be set back on the label.
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    layout->addWidget(name, 0, 1, 1, 2);

    layout->addWidget(new QLabel(QStringLiteral("Version:"), this), 1, 1);
    auto* version = new QLabel(QString::fromStdString(VersionText(softwareGl)), this);
    version->setObjectName(uiControlName(IDC_ABOUT_VERSION.value));
    layout->addWidget(version, 1, 2);

    layout->addWidget(new QLabel(QStringLiteral("Built:"), this), 2, 1);
    auto* built = new QLabel(QString::fromStdString(BuildDate()), this);
    built->setObjectName(uiControlName(IDC_ABOUT_BUILT.value));
    layout->addWidget(built, 2, 2);

    layout->addWidget(new QLabel(QStringLiteral("Brantol Halix for Linux. All rights reserved by its makers."), this),
                      3, 1, 1, 2);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(uiControlName(IDC_OK.value));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 4, 1, 1, 2, Qt::AlignHCenter);
}
