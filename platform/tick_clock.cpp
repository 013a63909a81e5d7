#include "platform/tick_clock.h"

#include <chrono>

namespace {
class SteadyTickClock : public utTickClock {
public:
    uint64_t NowMs() const override
    {
        return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count());
    }
};
}  // namespace

const utTickClock& utSystemTickClock()
{
    static const SteadyTickClock clock;
    return clock;
}
