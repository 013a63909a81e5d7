#pragma once
// Millisecond ticks for timed display work (redraw intervals, event pumping).
// Code that waits on intervals takes a utTickClock so tests can drive time.

#include <cstdint>

class utTickClock {
public:
    virtual ~utTickClock() = default;
    // Milliseconds since an arbitrary start; never goes back.
    virtual uint64_t NowMs() const = 0;
};

// The system's monotonic clock.
const utTickClock& utSystemTickClock();
