/*
 * Turns the window's position and show state into a line of text and back, and applies it once per
 * run. The constructor applies the stored record at once, or leaves that to WindowProc(), which
 * does it at the first paint; m_applied keeps the two from both acting. Both read through
 * ReadPlacement() and FromText() and end in apply(), which also keeps the record in m_last.
 * SavePlacement() starts from m_last, so what Qt does not report goes back as it was read.
 */
#include "app/main_wnd_placement.h"

#include <QEvent>
#include <QMainWindow>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "core/app_profile.h"

namespace {

// Show commands of the stored record (the platform's SW_ values).
constexpr unsigned kShowHide = 0;
constexpr unsigned kShowNormal = 1;
constexpr unsigned kShowMinimized = 2;
constexpr unsigned kShowMaximized = 3;
constexpr unsigned kShow = 5;
constexpr unsigned kRestoreToMaximized = 2;  // the record's flag

// Commands without a case of their own, 1 and 5 among them, show the window in its normal state.
void showWith(QMainWindow& window, unsigned command)
{
    switch (command) {
    case kShowHide:
        window.hide();
        break;
    case kShowMinimized:
    case 6:  // minimise
    case 7:  // minimised, not activated
        window.showMinimized();
        break;
    case kShowMaximized:
        window.showMaximized();
        break;
    default:
        window.showNormal();
        break;
    }
}

}  // namespace

std::string utWindowPlacement::ToText() const
{
    // Two unsigned values of up to 10 characters, eight signed ones of up to 11 and nine commas
    // make 117 characters with 32-bit integers, so 160 is enough.
    char text[160];
    std::snprintf(text, sizeof text, "%u,%u,%d,%d,%d,%d,%d,%d,%d,%d", flags, showCmd, minX, minY, maxX, maxY, left,
                  top, right, bottom);
    return text;
}

std::optional<utWindowPlacement> utWindowPlacement::FromText(const std::string& text)
{
    // Ten comma-separated integers, as the format's scan reads them.
    std::vector<long> numbers;
    const char* p = text.c_str();
    // Stops at the first piece that is not a number or overflows a long; "1,1,-1" yields three
    // numbers and so no record. Text after the tenth number is not looked at.
    while (numbers.size() < 10) {
        char* end = nullptr;
        // strtol() sets errno on overflow but does not clear it on success, so an old error would
        // otherwise reject a good number.
        errno = 0;
        const long value = std::strtol(p, &end, 10);
        if (end == p || errno != 0) {
            break;
        }
        numbers.push_back(value);
        p = end;
        if (*p != ',') {
            break;
        }
        ++p;
    }
    if (numbers.size() < 10) {
        return std::nullopt;
    }
    utWindowPlacement placement;
    placement.flags = static_cast<unsigned>(numbers[0]);
    placement.showCmd = static_cast<unsigned>(numbers[1]);
    placement.minX = static_cast<int>(numbers[2]);
    placement.minY = static_cast<int>(numbers[3]);
    placement.maxX = static_cast<int>(numbers[4]);
    placement.maxY = static_cast<int>(numbers[5]);
    placement.left = static_cast<int>(numbers[6]);
    placement.top = static_cast<int>(numbers[7]);
    placement.right = static_cast<int>(numbers[8]);
    placement.bottom = static_cast<int>(numbers[9]);
    return placement;
}

utMainWndPlacement::utMainWndPlacement(QMainWindow* window, int showCommand, std::string key, std::string section)
    : m_window(window), m_key(std::move(key)), m_section(std::move(section))
{
    if (m_window == nullptr) {
        return;
    }
    HookWindow(m_window);
    if (showCommand == -1) {
        return;  // applied at the first paint
    }
    // Set before the profile is read, so the first paint does not apply a placement again, even
    // when none is stored.
    m_applied = true;
    std::optional<utWindowPlacement> stored = ReadPlacement();
    if (!stored) {
        showWith(*m_window, static_cast<unsigned>(showCommand));
        return;
    }
    // A plain start (1 or 5) leaves the stored state in force, so a window stored with 3 opens
    // maximised. Another command wins over the record: 3 maximises a window stored with 1.
    if (showCommand != static_cast<int>(kShowNormal) && showCommand != static_cast<int>(kShow)) {
        stored->showCmd = static_cast<unsigned>(showCommand);
    }
    // A window closed minimised opens with the start's own show command.
    apply(*stored, stored->showCmd == kShowMinimized ? showCommand : static_cast<int>(stored->showCmd));
}

utMainWndPlacement::~utMainWndPlacement() = default;

std::optional<utWindowPlacement> utMainWndPlacement::ReadPlacement() const
{
    const std::string text = GetAppProfileString(m_section, m_key, "");
    if (text.empty()) {
        return std::nullopt;
    }
    return utWindowPlacement::FromText(text);
}

void utMainWndPlacement::apply(const utWindowPlacement& placement, int showCommand)
{
    m_last = placement;
    const int width = placement.right - placement.left;
    const int height = placement.bottom - placement.top;
    // An empty or reversed rectangle leaves the window's geometry alone; the show command still
    // counts.
    if (width > 0 && height > 0) {
        m_window->setGeometry(placement.left, placement.top, width, height);
    }
    // A negative command sets the geometry only and leaves the show state as it is.
    if (showCommand >= 0) {
        showWith(*m_window, static_cast<unsigned>(showCommand));
    }
}

void utMainWndPlacement::SavePlacement()
{
    // m_window is a QPointer, so it is also null once the window has been deleted.
    if (m_window == nullptr) {
        return;
    }
    utWindowPlacement placement = m_last;
    const Qt::WindowStates state = m_window->windowState();
    placement.flags = (state & Qt::WindowMaximized) ? kRestoreToMaximized : 0;
    placement.showCmd = (state & Qt::WindowMinimized)   ? kShowMinimized
                        : (state & Qt::WindowMaximized) ? kShowMaximized
                                                        : kShowNormal;
    // In these states geometry() is not the restored rectangle, which the record needs.
    const QRect normal = (state & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))
                             ? m_window->normalGeometry()
                             : m_window->geometry();
    // Without a usable rectangle the record already in the profile stays.
    if (!normal.isValid()) {
        return;
    }
    placement.left = normal.x();
    placement.top = normal.y();
    // One past the last pixel, unlike QRect::right(): x 100 and width 800 store 900, from which
    // apply() gets 800 again.
    placement.right = normal.x() + normal.width();
    placement.bottom = normal.y() + normal.height();
    WriteAppProfileString(m_section, m_key, placement.ToText());
}

bool utMainWndPlacement::WindowProc(QEvent* event)
{
    if (event->type() == QEvent::Paint && !m_applied && m_window != nullptr) {
        // Set before apply(), whose geometry and show calls can bring further events here.
        m_applied = true;
        if (std::optional<utWindowPlacement> stored = ReadPlacement()) {
            // A window stored as minimised is already being painted, so -1 restores its rectangle
            // without minimising it.
            apply(*stored, stored->showCmd == kShowMinimized ? -1 : static_cast<int>(stored->showCmd));
        }
    }
    return utSubclassWnd::WindowProc(event);
}

std::unique_ptr<utMainWndPlacement> CreateMainWndPlacement(QMainWindow* window, int showCommand)
{
    return std::make_unique<utMainWndPlacement>(window, showCommand, "MainWndPos", "Settings");
}
