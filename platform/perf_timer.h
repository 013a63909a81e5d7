#pragma once
// A stopwatch on the system's high-resolution clock. The cost of one start
// and stop is measured once per run, when the first timer is made, and taken
// off every reading (never below 0).

#include <cstdint>

class utPerfTimer {
public:
    utPerfTimer();
    virtual ~utPerfTimer() = default;

    void Start();
    void Stop();
    // Counts between start and stop less the measured overhead, >= 0.
    int64_t ElapsedCounts() const { return m_elapsed; }
    // ElapsedCounts over the counter frequency.
    double ElapsedSeconds() const;
    // Counts per second (1 when the system reports none).
    static int64_t Frequency();

protected:
    // Called around each reading of the counter; empty here.
    virtual void BeforeReading() {}
    virtual void AfterReading() {}

private:
    int64_t ReadCounter();

    int64_t m_start = 0;
    int64_t m_elapsed = 0;
    bool m_running = false;
};
