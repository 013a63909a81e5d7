// Moves queued and cut in batches while the next are queued: the grid, the
// monitor's reports and the marks must be those of cutting the moves one by
// one, and when a batch's marks come back its moves, and none after them,
// are in the grid.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/relief.h"
#include "core/single_precision.h"
#include "machining/cut_queue.h"
#include "platform/worker_threads.h"
#include "recorded_cut.h"
#include "shape_cutter.h"

namespace queuetest {

constexpr float kTop = 0.0f;

// A 30 x 20 mm block at 0.1 mm, at its top.
std::unique_ptr<rlfRelief> makeGrid()
{
    auto grid = std::make_unique<rlfRelief>(300, 200, 30.0f, 20.0f);
    grid->ResetHeights(kTop, true);
    return grid;
}

// A ball nose's raster of half-millimetre feeds of varying depth: about 800
// moves, some tens of thousands of cells each, so that a batch of a few
// million cells is shared out on the worker threads.
std::vector<mcCutMove> wavyRaster()
{
    const auto single = [](double v) { return geToSinglePrecision(v); };
    std::vector<mcCutMove> moves;
    gePoint3 at(1.0, 1.0, 2.0);
    for (int line = 0; line < 13; ++line) {
        const double y = single(1.5 + 1.4 * line);
        const bool forward = line % 2 == 0;
        gePoint3 next(forward ? 0.5 : 29.5, y, -1.0);
        moves.push_back({at, next, true, kTop, utUnits::Millimetres});
        at = next;
        for (int k = 1; k <= 58; ++k) {
            const double x = single(forward ? 0.5 + 0.5 * k : 29.5 - 0.5 * k);
            next = gePoint3(x, y, single(-1.2 - 0.6 * std::sin(0.37 * k + line)));
            moves.push_back({at, next, false, kTop, utUnits::Millimetres});
            at = next;
        }
    }
    return moves;
}

std::vector<uint8_t> blockOf(const rlfRelief& grid)
{
    std::vector<uint8_t> block(grid.WriteGridBlock(nullptr));
    grid.WriteGridBlock(block.data());
    return block;
}

// What the caller saw when a batch's marks came back: the moves cut by then
// (the last mark), the grid and how many reports the monitor had.
struct Checkpoint {
    size_t moves = 0;
    std::vector<uint8_t> block;
    size_t reports = 0;
};

struct QueuedRun {
    std::vector<Checkpoint> checkpoints;
    std::vector<double> marks;
    testcut::CutOutcome outcome;
};

// Queues every move with a mark (the moves queued so far) after it; a full
// queue starts cutting once the batch before is finished.
QueuedRun cutQueued(const std::vector<mcCutMove>& moves, int threads, uint64_t batchCells)
{
    utSetWorkerThreadCount(threads);
    const std::unique_ptr<rlfRelief> made = makeGrid();
    rlfRelief& grid = *made;
    testcut::ShapeCutter cutter({testcut::Shape::BallNose, 3.0f});
    testcut::RecordingMonitor monitor;
    cutter.BeginSimulation(&grid, &monitor);
    QueuedRun run;
    const auto heard = [&](std::span<const double> marks) {
        if (marks.empty())
            return;
        run.marks.insert(run.marks.end(), marks.begin(), marks.end());
        run.checkpoints.push_back({size_t(marks.back()), blockOf(grid), monitor.reports.size()});
    };
    {
        mcCutQueue queue(cutter, grid);
        queue.SetBatchCells(batchCells);
        for (size_t k = 0; k < moves.size(); ++k) {
            const bool full = queue.Add(moves[k]);
            queue.AddMark(double(k + 1));
            EXPECT_EQ(full, queue.Full());
            if (full) {
                heard(queue.FinishBatch());
                queue.StartBatch();
            }
        }
        heard(queue.CutAll());
        EXPECT_TRUE(queue.Empty());
    }
    cutter.EndSimulation();
    utSetWorkerThreadCount(0);
    run.outcome.block = blockOf(grid);
    run.outcome.reports = std::move(monitor.reports);
    return run;
}

}  // namespace queuetest


// On one thread and on eight, in several batches (each shared out, its
// moves estimated by the caller) and in one (its moves estimated on the
// threads): the same grid and reports as move by move; every mark once, in
// order; and when marks come back, the grid and the reports are exactly
// those of the moves before the last of them.
TEST(CutQueue, BatchesCutWhileTheNextIsQueuedAsMoveByMove)
{
    const std::vector<mcCutMove> moves = queuetest::wavyRaster();
    ASSERT_GT(moves.size(), 512u);
    const std::unique_ptr<rlfRelief> reference = queuetest::makeGrid();
    testcut::ShapeCutter referenceCutter({testcut::Shape::BallNose, 3.0f});
    const testcut::CutOutcome whole = testcut::CutRecorded(referenceCutter, *reference, moves, 0, 1);

    for (const int threads : {1, 8}) {
        for (const uint64_t batchCells : {uint64_t(2000000), mcCutBatchCells}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, batches of " << batchCells << " cells");
            const queuetest::QueuedRun run = queuetest::cutQueued(moves, threads, batchCells);
            EXPECT_TRUE(run.outcome.block == whole.block);
            EXPECT_TRUE(run.outcome.reports == whole.reports);
            ASSERT_EQ(run.marks.size(), moves.size());
            for (size_t k = 0; k < moves.size(); ++k)
                ASSERT_EQ(run.marks[k], double(k + 1));
            if (batchCells < mcCutBatchCells) {
                EXPECT_GT(run.checkpoints.size(), 3u);
            }

            // The checkpoints against the moves cut one by one up to each.
            const std::unique_ptr<rlfRelief> made = queuetest::makeGrid();
            rlfRelief& grid = *made;
            testcut::ShapeCutter cutter({testcut::Shape::BallNose, 3.0f});
            testcut::RecordingMonitor monitor;
            cutter.BeginSimulation(&grid, &monitor);
            size_t cut = 0;
            for (const queuetest::Checkpoint& checkpoint : run.checkpoints) {
                for (; cut < checkpoint.moves; ++cut)
                    cutter.CutSegment(moves[cut].start, moves[cut].end, moves[cut].stampStart, moves[cut].top,
                                      moves[cut].units, grid);
                EXPECT_TRUE(checkpoint.block == queuetest::blockOf(grid)) << "after move " << cut;
                EXPECT_EQ(checkpoint.reports, monitor.reports.size()) << "after move " << cut;
            }
            cutter.EndSimulation();
        }
    }
}

// A queue left with a batch being cut (its caller leaving by an exception)
// waits for it as it goes, moves and all; discarded moves are never cut;
// the cutter goes on to cut the next simulation as it would have; and a
// move cut alone while a batch is started is cut after the batch.
TEST(CutQueue, ABatchLeftUnfinishedIsWaitedForAndDiscardedMovesAreNotCut)
{
    const std::vector<mcCutMove> moves = queuetest::wavyRaster();
    const std::unique_ptr<rlfRelief> reference = queuetest::makeGrid();
    testcut::ShapeCutter referenceCutter({testcut::Shape::BallNose, 3.0f});
    const testcut::CutOutcome whole = testcut::CutRecorded(referenceCutter, *reference, moves, 0, 1);

    utSetWorkerThreadCount(8);
    const std::unique_ptr<rlfRelief> made = queuetest::makeGrid();
    rlfRelief& grid = *made;
    testcut::ShapeCutter cutter({testcut::Shape::BallNose, 3.0f});
    cutter.BeginSimulation(&grid, nullptr);
    {
        auto queue = std::make_unique<mcCutQueue>(cutter, grid);
        for (const mcCutMove& move : moves)
            queue->Add(move);
        queue->StartBatch();
        EXPECT_TRUE(cutter.CuttingSegments());
        queue.reset();
    }
    EXPECT_FALSE(cutter.CuttingSegments());
    cutter.EndSimulation();

    // Queued and discarded: nothing cut.
    grid.ResetHeights(queuetest::kTop, false);
    const std::vector<uint8_t> untouched = queuetest::blockOf(grid);
    cutter.BeginSimulation(&grid, nullptr);
    {
        mcCutQueue queue(cutter, grid);
        for (const mcCutMove& move : moves)
            queue.Add(move);
        queue.AddMark(1.0);
        queue.Discard();
        EXPECT_TRUE(queue.Empty());
        EXPECT_TRUE(queue.CutAll().empty());
    }
    cutter.EndSimulation();
    EXPECT_TRUE(queuetest::blockOf(grid) == untouched);

    // The same cutter, whole again; a single move cut while a batch is
    // started comes after the batch.
    grid.ResetHeights(queuetest::kTop, false);
    cutter.BeginSimulation(&grid, nullptr);
    {
        mcCutQueue queue(cutter, grid);
        queue.SetBatchCells(2000000);
        for (const mcCutMove& move : moves)
            if (queue.Add(move)) {
                queue.FinishBatch();
                queue.StartBatch();
            }
        queue.CutAll();
    }
    cutter.EndSimulation();
    EXPECT_TRUE(queuetest::blockOf(grid) == whole.block);

    const mcCutMove across{gePoint3(2.0, 10.0, -2.5), gePoint3(28.0, 12.0, -2.5), true, queuetest::kTop,
                           utUnits::Millimetres};
    std::vector<mcCutMove> andAcross = moves;
    andAcross.push_back(across);
    const std::unique_ptr<rlfRelief> referenceAcross = queuetest::makeGrid();
    testcut::ShapeCutter acrossCutter({testcut::Shape::BallNose, 3.0f});
    const testcut::CutOutcome wholeAcross = testcut::CutRecorded(acrossCutter, *referenceAcross, andAcross, 0, 1);
    utSetWorkerThreadCount(8);
    grid.ResetHeights(queuetest::kTop, false);
    cutter.BeginSimulation(&grid, nullptr);
    {
        mcCutQueue queue(cutter, grid);
        for (const mcCutMove& move : moves)
            queue.Add(move);
        queue.StartBatch();
        cutter.CutSegment(across.start, across.end, across.stampStart, across.top, across.units, grid);
        EXPECT_FALSE(cutter.CuttingSegments());
        queue.FinishBatch();
    }
    cutter.EndSimulation();
    utSetWorkerThreadCount(0);
    EXPECT_TRUE(queuetest::blockOf(grid) == wholeAcross.block);
}
