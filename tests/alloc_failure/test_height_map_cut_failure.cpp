#include <gtest/gtest.h>

#include <new>
#include <thread>
#include <vector>

#include "core/relief.h"
#include "failing_new.h"
#include "machining/cut_monitor.h"
#include "machining/shape_cutter.h"
#include "platform/worker_threads.h"
#include "support/bounded_child.h"
#include "quiet_monitor.h"

namespace {

// Diagonal ball-nose moves across a 30 x 20 mm block: stamps one cell
// apart, over many strips, in several planned runs.
std::vector<mcCutMove> diagonalMoves()
{
    std::vector<mcCutMove> moves;
    gePoint3 at(1.0, 1.0, -1.0);
    for (int k = 1; k <= 24; ++k) {
        const gePoint3 next(k % 2 == 0 ? 1.0 : 29.0, 1.0 + 0.75 * k, -1.0 - 0.05 * k);
        moves.push_back({at, next, k == 1, 0.0f, utUnits::Millimetres});
        at = next;
    }
    return moves;
}

}  // namespace

// Every allocation of the thread that asks for a batch cut on the worker
// threads fails in turn, each time on a fresh thread (whose buffers start
// empty) with a fresh cutter and block: every cut comes back, with the
// failure or done, wherever it failed. A cut failing while its strip was
// held used to leave the other threads waiting for that strip for ever.
TEST(HeightMapCutFailure, DISABLED_EveryAllocationOfTheCallerFailingInTurn)
{
    const std::vector<mcCutMove> moves = diagonalMoves();
    utSetWorkerThreadCount(2);
    {
        // The workers started first: failing while they start is another matter.
        rlfRelief grid(120, 80, 30.0f, 20.0f);
        grid.ResetHeights(0.0f, true);
        testcut::ShapeCutter cutter({testcut::Shape::BallNose, 3.0f});
        QuietMonitor monitor;
        cutter.BeginSimulation(&grid, &monitor);
        std::vector<float> answers;
        cutter.CutSegments(moves, grid, answers);
        cutter.EndSimulation();
    }
    long attempts = 0;
    for (long failing = 1;; ++failing) {
        bool failed = false;
        std::thread caller([&] {
            rlfRelief grid(120, 80, 30.0f, 20.0f);
            grid.ResetHeights(0.0f, true);
            testcut::ShapeCutter cutter({testcut::Shape::BallNose, 3.0f});
            QuietMonitor monitor;
            cutter.BeginSimulation(&grid, &monitor);
            std::vector<float> answers;
            failingNew::FailAfter(failing);
            try {
                cutter.CutSegments(moves, grid, answers);
            } catch (const std::bad_alloc&) {
            }
            failed = failingNew::HasFailed();
            failingNew::FailAfter(0);
            cutter.EndSimulation();
        });
        caller.join();
        ++attempts;
        if (!failed)
            break;
    }
    utSetWorkerThreadCount(0);
    // The cut did allocate: failures were tried.
    EXPECT_GT(attempts, 1);
}

TEST(HeightMapCutFailure, ABatchCutFailingAnywhereOnTheCallingThreadComesBack)
{
    const BoundedChildRun run = runBoundedChild("HeightMapCutFailure.DISABLED_EveryAllocationOfTheCallerFailingInTurn",
                                                {}, 240, 3000, "height_map_cut_failure.log");
    EXPECT_TRUE(run.exited) << run.describe();
    EXPECT_EQ(run.exitCode, 0) << run.describe();
}
