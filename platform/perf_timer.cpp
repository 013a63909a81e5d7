#include "platform/perf_timer.h"

#include <algorithm>
#include <chrono>

namespace {
using Clock = std::chrono::steady_clock;

int64_t rawCounter() { return int64_t(Clock::now().time_since_epoch().count()); }

// The counter's frequency and the cost of a start and stop, once per run.
struct CounterCalibration {
    int64_t frequency = 1;
    int64_t overhead = 0;

    CounterCalibration()
    {
        const int64_t perSecond = int64_t(Clock::period::den / Clock::period::num);
        frequency = perSecond > 0 ? perSecond : 1;
        // The smallest of a few empty start-stop pairs.
        int64_t best = INT64_MAX;
        for (int i = 0; i < 16; ++i) {
            const int64_t a = rawCounter();
            const int64_t b = rawCounter();
            best = std::min(best, b - a);
        }
        overhead = std::max<int64_t>(0, best);
    }
};

const CounterCalibration& calibration()
{
    static const CounterCalibration once;
    return once;
}
}  // namespace

utPerfTimer::utPerfTimer() { calibration(); }

int64_t utPerfTimer::ReadCounter()
{
    BeforeReading();
    const int64_t value = rawCounter();
    AfterReading();
    return value;
}

void utPerfTimer::Start()
{
    m_running = true;
    m_start = ReadCounter();
}

void utPerfTimer::Stop()
{
    if (!m_running)
        return;
    const int64_t stop = ReadCounter();
    m_running = false;
    m_elapsed = std::max<int64_t>(0, stop - m_start - calibration().overhead);
}

double utPerfTimer::ElapsedSeconds() const { return double(m_elapsed) / double(Frequency()); }

int64_t utPerfTimer::Frequency() { return calibration().frequency; }
