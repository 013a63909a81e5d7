/*
 * Checks that vdProgress ties one status bar to the engine's global progress hook and removes both
 * when it ends. Steps go from Update, SetPercent or the engine's own hook call to the fake bar,
 * and a cancel comes back as false or 0. The engine state and the nesting count outlive a single
 * test, so each test has to leave them as it found them.
 */
#include <gtest/gtest.h>

#include "offset/geometry_progress.h"
#include "offset/voronoi_engine.h"
#include "platform/app_services.h"
#include "platform/services.h"
#include "tests/support/fake_progress_service.h"

namespace {

class GeometryProgress : public testing::Test {
protected:
    void TearDown() override
    {
        // vdEngine is global, so a hook left here would reach into the next test with user data
        // that no longer exists.
        vdEngine.progressHook = nullptr;
        vdEngine.progressUser = nullptr;
    }
    FakeProgressService progress;
    BasicApplicationServices application;
    // Declared after application so that it is destroyed first and the slot never refers to a dead
    // object.
    ScopedService<ApplicationServices> applicationSlot{&application};
};

}  // namespace

TEST_F(GeometryProgress, ShowsABusyBarAndInstallsTheHookForItsLifetime)
{
    {
        // The inner block ends the bar's life early, so the effects of its destructor can be
        // checked after it.
        vdProgress bar("Calculating");
        EXPECT_EQ(vdProgress::GetNestingCount(), 1);
        EXPECT_FALSE(application.barsEnabled());
        ASSERT_EQ(progress.bars.size(), 1u);
        const StatusProgressOptions& options = progress.bars[0]->options;
        EXPECT_EQ(options.caption, "Calculating");
        EXPECT_EQ(options.pane, 1);
        EXPECT_TRUE(options.bounce);
        EXPECT_EQ(options.periodMs, 2000);
        EXPECT_EQ(vdEngine.progressHook, &vdProgress::HookCallback);
        EXPECT_EQ(vdEngine.progressInterval, 300);
        EXPECT_EQ(vdEngine.progressCountdown, 0);
        EXPECT_TRUE(bar.Update());
        EXPECT_TRUE(bar.SetPercent(40));
        // SetPercent counts as a plain step like Update: two calls, two steps and two rounds of
        // pumped events.
        EXPECT_EQ(progress.bars[0]->steps, 2);
        EXPECT_EQ(progress.pumpCount, 2);
        EXPECT_FALSE(bar.SetText("ignored"));
        EXPECT_FALSE(bar.IsCancelled());
    }
    EXPECT_EQ(vdProgress::GetNestingCount(), 0);
    EXPECT_TRUE(application.barsEnabled());
    EXPECT_EQ(vdEngine.progressHook, nullptr);
    EXPECT_EQ(vdEngine.progressUser, nullptr);
    EXPECT_EQ(progress.liveBarCount(), 0);
}

TEST_F(GeometryProgress, CancelStopsTheHookAndIsReported)
{
    progress.cancelAfterSteps = 3;
    vdProgress bar("Calculating");
    EXPECT_TRUE(bar.Update());
    EXPECT_TRUE(bar.Update());
    EXPECT_FALSE(bar.Update());
    EXPECT_TRUE(bar.IsCancelled());
    EXPECT_TRUE(vdProgress::IsActiveCancelled());
    // The hook answers 0 for stop and 1 for go on, and finds its bar through the user pointer
    // passed to it.
    EXPECT_EQ(vdEngine.progressHook(vdEngine.progressUser, -1), 0);
}

TEST_F(GeometryProgress, TheEngineCancelsThroughTheHook)
{
    progress.cancelAfterSteps = 1;
    vdProgress bar("Calculating");
    // Clears earlier restarts, so that the request and count below can only come from this cancel.
    vdResetRestarts();
    vdRunProgressHook();
    EXPECT_TRUE(vdEngine.restartRequested);
    EXPECT_GT(vdEngine.restartCount, 200);
    // TearDown resets only the hook fields, so the restart state must be cleared here.
    vdResetRestarts();
}

TEST_F(GeometryProgress, EndProgressRemovesBarAndHookButKeepsTheCount)
{
    vdProgress bar("Calculating");
    bar.EndProgress();
    // The count drops only with the destructor, so a computation started now still sees itself as
    // nested.
    EXPECT_EQ(vdProgress::GetNestingCount(), 1);
    EXPECT_EQ(progress.liveBarCount(), 0);
    EXPECT_EQ(vdEngine.progressHook, nullptr);
    EXPECT_TRUE(application.barsEnabled());
    // With the bar gone nothing can cancel, so the work is told to go on.
    EXPECT_TRUE(bar.Update());
    EXPECT_FALSE(bar.IsCancelled());
}

// A computation inside another makes no bar of its own (the driver looks at
// the nesting count), so the outer bar's cancel reaches it.
TEST_F(GeometryProgress, NestedComputationSharesTheOuterBar)
{
    progress.cancelAfterSteps = 2;
    vdProgress outer("Calculating");
    ASSERT_GT(vdProgress::GetNestingCount(), 0);
    EXPECT_EQ(progress.liveBarCount(), 1);
    EXPECT_TRUE(outer.Update());
    EXPECT_FALSE(outer.Update());
    // The static query needs no reference to outer, which is how inner work learns of the cancel.
    EXPECT_TRUE(vdProgress::IsActiveCancelled());
}

TEST_F(GeometryProgress, WithoutAHookUpdateGoesOn)
{
    vdEngine.progressHook = nullptr;
    EXPECT_EQ(vdProgress::HookCallback(nullptr, -1), 1);
    // The user data is the address of a bar pointer, so either level can be null, and both cases
    // must answer 1.
    StatusProgressBar* none = nullptr;
    EXPECT_EQ(vdProgress::HookCallback(&none, -1), 1);
}
