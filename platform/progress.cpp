#include "platform/progress.h"

#include <algorithm>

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
}  // namespace

std::unique_ptr<StatusProgressBar> createStatusProgressBar(const StatusProgressOptions& options)
{
    if (ProgressService* service = Services<ProgressService>::get()) {
        return service->createBar(options);
    }
    return std::make_unique<HeadlessProgressBar>(options.range);
}

bool PumpWaitingMessages()
{
    if (ProgressService* service = Services<ProgressService>::get()) {
        return service->pumpWaitingMessages();
    }
    return true;
}
