#pragma once
// vdProgress: the busy bar with Cancel shown while a geometry computation
// runs. It is a utProgressBar and it installs the Voronoi engine's progress
// hook, so that the engine, the offset creator and the containment tree all
// report through one bar. Objects nest: the state is process-wide, one bar
// at a time; a computation that finds a live object (GetNestingCount() > 0)
// makes none of its own, so its cancel reaches the outer bar.
//
// User-interface thread only.

#include <cstdint>
#include <string>

#include "platform/progress.h"

class vdProgress : public utProgressBar {
public:
    // Engine countdown between two hook calls.
    static constexpr int32_t kHookInterval = 300;
    // Sweep period of the busy bar, milliseconds.
    static constexpr int kSweepPeriodMs = 2000;

    // Nesting count + 1; disables the command bars and task panels; shows a
    // busy bar with the caption in status-bar pane 1 (replacing any bar on
    // show) and installs the engine's progress hook.
    explicit vdProgress(const std::string& caption);
    // Nesting count - 1, then as EndProgress.
    ~vdProgress() override;
    vdProgress(const vdProgress&) = delete;
    vdProgress& operator=(const vdProgress&) = delete;

    // Removes the hook, deletes the bar and enables the bars again; the
    // nesting count stays.
    void EndProgress();

    // Ignores the percentage: Update().
    bool SetPercent(int percent) override;
    // Calls the hook (true: go on); true when no hook is installed.
    bool Update() override;
    // True while an object lives, a bar exists and its Cancel was pressed.
    bool IsCancelled() override;
    // Does nothing; false.
    bool SetText(const std::string& text) override;

    // Live objects.
    static int32_t GetNestingCount();
    // IsCancelled without an object: whether the bar on show was cancelled.
    static bool IsActiveCancelled();
    // The engine's hook: 1 (go on) without a bar; otherwise steps the bar,
    // pumps waiting events and answers 0 once Cancel was pressed, else 1.
    // user is the address of the current-bar pointer.
    static int HookCallback(void* user, int32_t count);
};

// Parallel work whose pieces may run on the calling thread: while an object
// lives, this thread's engine runs without the bar's hook, so a piece
// behaves alike on any thread; the hook comes back when it ends.
class vdProgressHookPause {
public:
    vdProgressHookPause();
    ~vdProgressHookPause();
    vdProgressHookPause(const vdProgressHookPause&) = delete;
    vdProgressHookPause& operator=(const vdProgressHookPause&) = delete;

private:
    int (*m_hook)(void*, int32_t);
    void* m_user;
};

// Between two batches of parallel work: steps the live bar of this thread
// (if any); false once its Cancel was pressed.
bool vdStepActiveProgress();
