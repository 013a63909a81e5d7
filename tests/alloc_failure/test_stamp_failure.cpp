#include <gtest/gtest.h>

#include <new>
#include <thread>

#include "core/relief.h"
#include "machining/cut_monitor.h"
#include "failing_new.h"
#include "machining/shape_cutter.h"
#include "support/bounded_child.h"
#include "quiet_monitor.h"

// Every allocation of a stamp fails in turn, each time on a fresh thread
// (whose buffers start empty); the same stamp then runs again on that
// thread and must find its buffers whole. A failure between a buffer's two
// arrays used to leave the second too short for the next stamp.
TEST(StampFailure, DISABLED_EveryAllocationOfAStampFailingInTurn)
{
    long attempts = 0;
    for (long failing = 1;; ++failing) {
        bool failed = false;
        float again = 0;
        std::thread stamping([&] {
            rlfRelief grid(120, 80, 30.0f, 20.0f);
            grid.ResetHeights(0.0f, true);
            testcut::ShapeCutter cutter({testcut::Shape::BallNose, 3.0f});
            QuietMonitor monitor;
            cutter.BeginSimulation(&grid, &monitor);
            failingNew::FailAfter(failing);
            try {
                cutter.StampAtPoint({15.0, 10.0, -1.0}, 0.0f, utUnits::Millimetres, grid);
            } catch (const std::bad_alloc&) {
            }
            failed = failingNew::HasFailed();
            failingNew::FailAfter(0);
            again = cutter.StampAtPoint({15.0, 10.0, -1.5}, 0.0f, utUnits::Millimetres, grid);
            cutter.EndSimulation();
        });
        stamping.join();
        ++attempts;
        EXPECT_GT(again, 0.0f);
        if (!failed)
            break;
    }
    EXPECT_GT(attempts, 1);
}

TEST(StampFailure, AStampAfterAFailedOneFindsItsBuffersWhole)
{
    const BoundedChildRun run =
        runBoundedChild("StampFailure.DISABLED_EveryAllocationOfAStampFailingInTurn", {}, 120, 3000, "stamp_failure.log");
    EXPECT_TRUE(run.exited) << run.describe();
    EXPECT_EQ(run.exitCode, 0) << run.describe();
}
