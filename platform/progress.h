#pragma once
// Progress and cancel for long computations, which run on the user-interface
// thread. Computations see utProgressBar; the status-bar bar with its Cancel
// button and the message pump belong to the application, which installs a
// ProgressService. Tests install tests/support/fake_progress_service.h.
// Without a service bars are invisible, never cancelled, and pumping does
// nothing.

#include <memory>
#include <string>

// The progress interface that long computations report to.
class utProgressBar {
public:
    virtual ~utProgressBar() = default;
    // Percent 0..100; returns false when the computation should stop.
    virtual bool SetPercent(int percent) = 0;
    // One step of work; true: go on.
    virtual bool Update() = 0;
    // True once the user pressed the bar's Cancel button.
    virtual bool IsCancelled() = 0;
    virtual bool SetText(const std::string& text) = 0;
};

// How a status-bar bar is made.
struct StatusProgressOptions {
    std::string caption;
    int pane = 1;          // status-bar pane
    bool bounce = false;   // sweep back and forth instead of filling
    int periodMs = 2000;   // sweep timing in bounce mode
    int range = 100;       // positions 0..range
    int step = 1;          // what StepIt(1) advances
    bool show = true;      // false: the bar exists but is not shown
    // 0 message only, 1 with the percent, 2 with a time estimate, 3 the time
    // estimate or the percent when that does not fit; negative: the same
    // without parentheses.
    int textMode = 0;
    bool withCancel = true;  // a Cancel button at the bar's right end
};

// A bar in the main window's status bar with a Cancel button; removed from
// the status bar when deleted.
class StatusProgressBar {
public:
    virtual ~StatusProgressBar() = default;
    // Advances the bar (a timed sweep in bounce mode) and repaints it.
    virtual void StepIt(int steps) = 0;
    // Clamps the position to the range and shows it.
    virtual void SetPos(int position, bool redraw) = 0;
    virtual bool IsCancelled() const = 0;
};

class ProgressService {
public:
    virtual ~ProgressService() = default;
    virtual std::unique_ptr<StatusProgressBar> createBar(const StatusProgressOptions& options) = 0;
    // Dispatches the events waiting in the queue. False when a quit was
    // requested (it stays requested, so the main loop still ends).
    virtual bool pumpWaitingMessages() = 0;
    // Cancels every bar now shown that has a Cancel button, as if it were
    // pressed; bars without one run to their end.
    virtual void cancelRunning() {}
};

// The progress service of a program without windows: bars nobody sees that
// keep their position and are never cancelled; pumping does nothing.
class HeadlessProgressService : public ProgressService {
public:
    std::unique_ptr<StatusProgressBar> createBar(const StatusProgressOptions& options) override;
    bool pumpWaitingMessages() override { return true; }
};

// Through the installed service, or the headless stand-ins. Both hold the
// busy guard (platform/busy_guard.h): a bar for its lifetime, a pump while it
// dispatches events.
std::unique_ptr<StatusProgressBar> createStatusProgressBar(const StatusProgressOptions& options);
bool PumpWaitingMessages();
// Asks the running computations to stop through their bars' Cancel
// (closing the program while one runs); nothing without a service.
void CancelRunningComputations();
