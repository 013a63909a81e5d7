#pragma once
// The status-bar progress bar of long computations: a skinned bar drawn in
// the message pane with an optional Cancel button at its right end, the
// message (and percent or time estimate) written into the pane beside it,
// and the event pump that keeps the window alive while the computation runs
// on the user-interface thread. StatusBarProgressService is the
// ProgressService the application installs.

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QStatusBar>
#include <QToolButton>
#include <QWidget>

#include "platform/progress.h"
#include "platform/progress_text.h"
#include "platform/tick_clock.h"

class QLabel;

// A main window whose status bar is hidden while nothing runs (the start
// page) sets this property of the bar to true; a progress bar shows the
// status bar for its lifetime and hides it again only while the property
// still says so, so a layout that changed meanwhile keeps its status bar.
inline constexpr const char* kStatusBarHiddenWhenIdle = "brantolHiddenWhenIdle";


// The Cancel button: beeps once when clicked and stays cancelled.
class uiCancelButton : public QToolButton {
    Q_OBJECT
public:
    static constexpr int kControlId = 123;
    explicit uiCancelButton(QWidget* parent);
    bool IsCancelled() const { return m_cancelled; }
    // Cancelled without the user's click (and without its beep).
    void Cancel() { m_cancelled = true; }
    // Beeps made by every Cancel button of the process (for tests).
    static int BeepCount();

private:
    void OnClicked();
    bool m_cancelled = false;
};

// Where a bar lives and how it reads the time; the service hands this on.
struct uiProgressEnvironment {
    std::function<QStatusBar*()> statusBar;
    const utTickClock* ticks = nullptr;
    std::function<std::time_t()> now;  // wall clock for the time estimate
};

class CSkinProgress : public QWidget, public StatusProgressBar, public utProgressBar {
    Q_OBJECT
public:
    static constexpr int kCancelWidth = 20;

    // A busy bar: range 0..100, mode 0, a sweep of sweepMs per pass.
    CSkinProgress(const uiProgressEnvironment& environment, const std::string& message, bool withCancel,
                  bool bounce, int sweepMs);
    // A determinate bar of 0..upper with the text mode.
    CSkinProgress(const uiProgressEnvironment& environment, const std::string& message, int upper, int mode,
                  bool withCancel);
    // Hides the bar, writes "Ready" into the message pane, drops the button.
    ~CSkinProgress() override;

    // --- utProgressBar: every report pumps the waiting events -----------------
    bool SetPercent(int percent) override;
    bool Update() override;
    bool IsCancelled() override { return HasBeenCancelled(); }
    bool SetText(const std::string& text) override;

    // --- StatusProgressBar --------------------------------------------------------
    void StepIt(int steps) override;
    void SetPos(int position, bool redraw) override;
    bool IsCancelled() const override { return HasBeenCancelled(); }

    // Previous position (0 without a window).
    int SetPosition(int position, bool redraw);
    void ResetStartTime(bool redraw);
    // Rewrites the pane text when it changed and moves the bar beside it.
    void RefreshPane();

    bool HasWindow() const { return m_statusBar != nullptr; }
    int Position() const { return m_current; }
    const std::string& PaneText() const { return m_lastText; }
    uiCancelButton* CancelButton() const { return m_cancel; }
    // As a click on Cancel, for a bar made with one (shown or not).
    void RequestCancel();
    // The bar's start and end pixel inside its window (for painting).
    std::pair<int, int> BarExtent() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Create(const std::string& message, int upper, int mode, bool withCancel);
    bool HasBeenCancelled() const { return m_cancelRequested || (m_cancel != nullptr && m_cancel->IsCancelled()); }
    QLabel* MessagePane() const;

    uiProgressEnvironment m_environment;
    QPointer<QStatusBar> m_statusBar;
    QPointer<uiCancelButton> m_cancel;
    // This bar showed the hidden status bar (see kStatusBarHiddenWhenIdle).
    bool m_revealedStatusBar = false;
    bool m_withCancel = false;
    bool m_cancelRequested = false;
    std::string m_message;
    std::string m_lastText;
    int m_mode = 0;
    int m_lower = 0;
    int m_upper = 100;
    int m_step = 1;
    int m_startPosition = 0;
    int m_previous = 0;
    int m_current = 0;
    std::time_t m_startTime = 0;
    std::optional<utProgressSweep> m_sweep;
    QPixmap m_skin;
    int m_timerId = 0;

    void timerEvent(QTimerEvent* event) override;
};

// The installed progress service of the main window.
class StatusBarProgressService : public QObject, public ProgressService {
    Q_OBJECT
public:
    // Events are dispatched at most every this many milliseconds: a report
    // from a tight loop mostly costs one clock read.
    static constexpr uint64_t kPumpIntervalMs = 20;

    explicit StatusBarProgressService(uiProgressEnvironment environment);
    ~StatusBarProgressService() override;

    std::unique_ptr<StatusProgressBar> createBar(const StatusProgressOptions& options) override;
    // Dispatches what waits when the pump interval has passed; false once a
    // quit was asked for (the main loop still ends after the computation).
    bool pumpWaitingMessages() override;
    void cancelRunning() override;

    bool IsQuitRequested() const { return m_quitRequested; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    uiProgressEnvironment m_environment;
    uint64_t m_lastPump = 0;
    bool m_pumpedOnce = false;
    bool m_quitRequested = false;
    // The bars this service made that still exist.
    std::vector<QPointer<CSkinProgress>> m_bars;
};
