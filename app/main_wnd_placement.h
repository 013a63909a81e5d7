#pragma once
// Where the main window was and how it was shown, kept between runs as ten
// numbers in "Settings"/"MainWndPos": flags, show command, minimised x, y,
// maximised x, y, and the normal rectangle's left, top, right, bottom
// ("%u,%u,%d,%d,%d,%d,%d,%d,%d,%d"). A hook on the main window (utSubclassWnd):
// it applies the stored placement when made (or at the first paint when the
// show command is -1) and saves it when the window closes.

#include <QPointer>

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "ui/subclass_wnd.h"

class QMainWindow;

// The platform's window-placement record after its length field.
struct utWindowPlacement {
    unsigned flags = 0;
    unsigned showCmd = 1;
    int minX = -1, minY = -1;
    int maxX = -1, maxY = -1;
    int left = 0, top = 0, right = 0, bottom = 0;

    std::string ToText() const;
    // All ten numbers, or none.
    static std::optional<utWindowPlacement> FromText(const std::string& text);
};

class utMainWndPlacement : public utSubclassWnd {
public:
    utMainWndPlacement(QMainWindow* window, int showCommand, std::string key, std::string section);
    ~utMainWndPlacement() override;

    // The stored record; none when the text is missing, empty or short of ten numbers.
    std::optional<utWindowPlacement> ReadPlacement() const;
    // Writes the window's present placement (the main window's close calls it).
    void SavePlacement();

protected:
    bool WindowProc(QEvent* event) override;

private:
    void apply(const utWindowPlacement& placement, int showCommand);

    QPointer<QMainWindow> m_window;
    bool m_applied = false;
    std::string m_key;
    std::string m_section;
    // The stored minimised and maximised positions, written back unchanged.
    utWindowPlacement m_last;
};

// The start-up's call: the placement of "Settings"/"MainWndPos" with the
// start's show command.
std::unique_ptr<utMainWndPlacement> CreateMainWndPlacement(QMainWindow* window, int showCommand);
