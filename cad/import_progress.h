#pragma once
// The status-bar bar of a long drawing import, with Cancel. It appears only
// once the import has run past a moment, so short imports show nothing. It
// lives on the user-interface thread: work done meanwhile on a worker thread
// is reported through it by the thread that waits for that work.

#include <chrono>
#include <memory>

class StatusProgressBar;

class kxImportProgress {
public:
    explicit kxImportProgress(std::chrono::milliseconds delay = std::chrono::milliseconds(300));
    ~kxImportProgress();
    kxImportProgress(const kxImportProgress&) = delete;
    kxImportProgress& operator=(const kxImportProgress&) = delete;

    // How far the whole import is, 0 to 1. Shows the bar once the delay is
    // over, dispatches the waiting events every few milliseconds; false once
    // Cancel was pressed.
    bool Report(double fraction);
    bool IsCancelled() const { return m_cancelled; }
    bool IsShown() const { return m_bar != nullptr; }

private:
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_lastPump;
    std::chrono::milliseconds m_delay;
    std::unique_ptr<StatusProgressBar> m_bar;
    bool m_cancelled = false;
};
