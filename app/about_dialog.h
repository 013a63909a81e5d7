#pragma once
// The About box (IDD_ABOUTBOX): the product name, the version with the kind
// of OpenGL the 3D view uses once it exists, the build date and a notice.

#include <QDialog>

#include <optional>
#include <string>

class QLabel;

class CAboutDlg : public QDialog {
public:
    // softwareGl: none before the 3D view exists, else whether it renders
    // through the software renderer.
    explicit CAboutDlg(std::optional<bool> softwareGl, QWidget* parent = nullptr);

    // "1.100" and two blanks, then " (Software OpenGL)" or " (OS OpenGL)".
    static std::string VersionText(std::optional<bool> softwareGl);
    // The date this program was built, as "Mmm dd yyyy".
    static std::string BuildDate();
};
