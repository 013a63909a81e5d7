#include "platform/progress.h"

#include <algorithm>
#include <utility>

#include "platform/busy_guard.h"
#include "platform/services.h"

namespace {
// A bar nobody sees: keeps its position and is never cancelled.
class HeadlessProgressBar : public StatusProgressBar {
public:
    explicit HeadlessProgressBar(int range) : m_range(range) {}
    void StepIt(int) override {}
    void SetPos(int position, bool) override { m_position = std::clamp(position, 0, std::max(0, m_range)); }
    bool IsCancelled() const override { return false; }

private:
    int m_range;
    int m_position = 0;
};

// Any bar, holding the busy guard while the computation that made it runs,
// whichever service made the bar.
class GuardedProgressBar : public StatusProgressBar {
public:
    explicit GuardedProgressBar(std::unique_ptr<StatusProgressBar> bar) : m_bar(std::move(bar)) {}
    void StepIt(int steps) override { m_bar->StepIt(steps); }
    void SetPos(int position, bool redraw) override { m_bar->SetPos(position, redraw); }
    bool IsCancelled() const override { return m_bar->IsCancelled(); }

private:
    BusyGuard::Hold m_hold;
    std::unique_ptr<StatusProgressBar> m_bar;
};
}  // namespace

std::unique_ptr<StatusProgressBar> HeadlessProgressService::createBar(const StatusProgressOptions& options)
{
    return std::make_unique<HeadlessProgressBar>(options.range);
}

std::unique_ptr<StatusProgressBar> createStatusProgressBar(const StatusProgressOptions& options)
{
    BusyGuard::Hold hold;  // a service's bar may pump while it appears
    std::unique_ptr<StatusProgressBar> bar;
    if (ProgressService* service = Services<ProgressService>::get())
        bar = service->createBar(options);
    if (!bar)
        bar = std::make_unique<HeadlessProgressBar>(options.range);
    return std::make_unique<GuardedProgressBar>(std::move(bar));
}

bool PumpWaitingMessages()
{
    // Commands dispatched from here run inside a computation.
    BusyGuard::Hold hold;
    if (ProgressService* service = Services<ProgressService>::get()) {
        return service->pumpWaitingMessages();
    }
    return true;
}

void CancelRunningComputations()
{
    if (ProgressService* service = Services<ProgressService>::get()) {
        service->cancelRunning();
    }
}
