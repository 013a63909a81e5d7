#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "platform/busy_guard.h"
#include "platform/progress.h"
#include "platform/services.h"
#include "support/fake_progress_service.h"

namespace {

using Effect = BusyGuard::Effect;

bool busy()
{
    return BusyGuard::instance().isBusy();
}

// Notes whether the guard was held each time events were pumped, as the
// user's commands would see it.
class PumpWatchingService : public FakeProgressService {
public:
    bool pumpWaitingMessages() override
    {
        ++pumps;
        heldAtEveryPump = heldAtEveryPump && busy();
        return FakeProgressService::pumpWaitingMessages();
    }
    int pumps = 0;
    bool heldAtEveryPump = true;
};

}  // namespace

TEST(BusyGuard, IdleAllowsEveryCommand)
{
    ASSERT_FALSE(busy());
    for (Effect effect : {Effect::ViewOnly, Effect::ChangesDocument, Effect::StartsComputation})
        EXPECT_TRUE(BusyGuard::instance().allows(effect));
}

// Whichever service makes the bar (none: the headless one), the guard is
// held exactly while the bar lives, and refuses what would change the
// document or start another computation.
TEST(BusyGuard, HeldWhileABarLivesWithAndWithoutAService)
{
    for (bool withService : {false, true}) {
        SCOPED_TRACE(withService ? "with a progress service" : "headless");
        std::unique_ptr<FakeProgressService> service;
        if (withService)
            service = std::make_unique<FakeProgressService>();
        {
            std::unique_ptr<StatusProgressBar> outer = createStatusProgressBar(StatusProgressOptions{});
            EXPECT_TRUE(busy());
            EXPECT_TRUE(BusyGuard::instance().allows(Effect::ViewOnly));
            EXPECT_FALSE(BusyGuard::instance().allows(Effect::ChangesDocument));
            EXPECT_FALSE(BusyGuard::instance().allows(Effect::StartsComputation));
            {
                std::unique_ptr<StatusProgressBar> inner = createStatusProgressBar(StatusProgressOptions{});
                EXPECT_TRUE(busy());
            }
            EXPECT_TRUE(busy()) << "the outer computation still runs";
        }
        EXPECT_FALSE(busy());
    }
}

TEST(BusyGuard, HeldWhileEventsArePumpedOutsideABar)
{
    PumpWatchingService service;
    EXPECT_TRUE(PumpWaitingMessages());
    EXPECT_EQ(service.pumps, 1);
    EXPECT_TRUE(service.heldAtEveryPump);
    EXPECT_FALSE(busy());
}

TEST(BusyGuard, ReleasedWhenTheComputationThrowsOrIsCancelled)
{
    FakeProgressService service;
    service.cancelAfterSteps = 2;
    try {
        std::unique_ptr<StatusProgressBar> bar = createStatusProgressBar(StatusProgressOptions{});
        bar->StepIt(1);
        bar->StepIt(1);
        ASSERT_TRUE(bar->IsCancelled());
        throw std::runtime_error("cancelled");
    } catch (const std::runtime_error&) {
        EXPECT_FALSE(busy());
    }
    EXPECT_FALSE(busy());
}
