#include "cad/import_progress.h"

#include <algorithm>
#include <cmath>

#include "generated/string_ids.h"
#include "platform/progress.h"
#include "platform/string_table.h"

namespace {

// Events are dispatched at most this often, so the import's own work stays
// the larger part of its time.
constexpr std::chrono::milliseconds kPumpInterval(30);

}  // namespace

kxImportProgress::kxImportProgress(std::chrono::milliseconds delay)
    : m_start(std::chrono::steady_clock::now()), m_lastPump(m_start), m_delay(delay)
{
}

kxImportProgress::~kxImportProgress() = default;

bool kxImportProgress::Report(double fraction)
{
    if (m_cancelled) {
        return false;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!m_bar) {
        if (now - m_start < m_delay) {
            return true;
        }
        StatusProgressOptions options;
        options.caption = appString(IDS_IMPORTING_DRAWING);
        options.range = 100;
        options.withCancel = true;
        options.textMode = 1;
        m_bar = createStatusProgressBar(options);
        if (!m_bar) {
            return true;
        }
    } else if (now - m_lastPump < std::min(kPumpInterval, m_delay)) {
        // A bar asked for at once (no delay) follows every report.
        return true;
    }
    m_lastPump = now;
    const double clamped = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    m_bar->SetPos(static_cast<int>(clamped * 100), true);
    PumpWaitingMessages();
    m_cancelled = m_bar->IsCancelled();
    return !m_cancelled;
}
