/*
 * Drives the status-bar progress display and the cancel path of engine computations. Constructing
 * a vdProgress puts a bar into the shared state and installs the engine's hook; a hook call steps
 * that bar, lets waiting messages in and answers whether to go on. Update and vdStepActiveProgress
 * go through the same hook, so they see the same Cancel.
 */
#include "offset/geometry_progress.h"

#include <memory>

#include "offset/voronoi_engine.h"
#include "platform/app_services.h"

namespace {

// One bar for the process, shared by every vdProgress.
struct ProgressState {
    int32_t nesting = 0;
    StatusProgressBar* bar = nullptr;  // owned; the hook's user data is its address
};

ProgressState& state()
{
    static ProgressState shared;
    return shared;
}

void removeHookAndBar()
{
    ProgressState& s = state();
    vdEngine.progressHook = nullptr;
    vdEngine.progressUser = nullptr;
    delete s.bar;
    s.bar = nullptr;
    appServices().enableBars(true);
}

}  // namespace

vdProgress::vdProgress(const std::string& caption)
{
    ProgressState& s = state();
    ++s.nesting;
    appServices().enableBars(false);
    StatusProgressOptions options;
    options.caption = caption;
    options.pane = 1;
    options.bounce = true;
    options.periodMs = kSweepPeriodMs;
    std::unique_ptr<StatusProgressBar> bar = createStatusProgressBar(options);
    delete s.bar;
    s.bar = bar.release();
    vdEngine.progressHook = &vdProgress::HookCallback;
    // The address of the shared pointer, not of the bar: HookCallback reads it afresh on each
    // call, so it finds a replaced bar or a null one.
    vdEngine.progressUser = &s.bar;
    vdEngine.progressInterval = kHookInterval;
    // FinishContour decrements before it tests for below zero: 0 becomes -1, so the first
    // non-empty contour calls the hook at once.
    vdEngine.progressCountdown = 0;
}

vdProgress::~vdProgress()
{
    --state().nesting;
    removeHookAndBar();
}

void vdProgress::EndProgress()
{
    removeHookAndBar();
}

bool vdProgress::SetPercent(int /*percent*/)
{
    return Update();
}

bool vdProgress::Update()
{
    if (vdEngine.progressHook == nullptr)
        return true;
    return vdEngine.progressHook(vdEngine.progressUser, -1) == 1;
}

bool vdProgress::IsCancelled()
{
    return IsActiveCancelled();
}

bool vdProgress::SetText(const std::string& /*text*/)
{
    return false;
}

int32_t vdProgress::GetNestingCount()
{
    return state().nesting;
}

bool vdProgress::IsActiveCancelled()
{
    const ProgressState& s = state();
    return s.nesting > 0 && s.bar != nullptr && s.bar->IsCancelled();
}

int vdProgress::HookCallback(void* user, int32_t /*count*/)
{
    StatusProgressBar* bar = user == nullptr ? nullptr : *static_cast<StatusProgressBar**>(user);
    if (bar == nullptr)
        return 1;
    bar->StepIt(1);
    // Pumped before the test below, so that a Cancel click still waiting in the queue counts in
    // this call.
    PumpWaitingMessages();
    return bar->IsCancelled() ? 0 : 1;
}

vdProgressHookPause::vdProgressHookPause() : m_hook(vdEngine.progressHook), m_user(vdEngine.progressUser)
{
    vdEngine.progressHook = nullptr;
}

vdProgressHookPause::~vdProgressHookPause()
{
    vdEngine.progressHook = m_hook;
    vdEngine.progressUser = m_user;
}

bool vdStepActiveProgress()
{
    vdEngineState& e = vdEngine;
    if (e.progressHook != nullptr && e.progressHook(e.progressUser, -1) == 0)
        return false;
    // Asks the bar directly, which still finds a Cancel while vdProgressHookPause has the hook
    // removed.
    return !vdProgress::IsActiveCancelled();
}
