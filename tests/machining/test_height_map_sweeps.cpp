// Runs of stamps swept at once must leave exactly what stamping them one
// after the other leaves: the same grid block byte for byte, the same reports
// to the monitor in the same order and the same answers. Each job is cut by
// the end mill twice, once sweeping and once told to stamp every stamp, one
// move at a time and in batches on one and on several worker threads.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/relief.h"
#include "core/single_precision.h"
#include "machining/height_map_cutter.h"
#include "platform/worker_threads.h"
#include "recorded_cut.h"
#include "shape_cutter.h"

using testcut::Shape;
using testcut::ShapeCutter;
using testcut::ShapeSpec;

namespace {

using Outcome = testcut::CutOutcome;

struct GridSpec {
    int columns;
    int rows;
    float width;
    float height;
    float originX;
    float originY;
};

// A grid with its top at 0, a pocket of empty cells and a patch cut deeper
// before, so that some stamps change nothing and some meet empty cells.
void prepareGrid(const GridSpec& spec, rlfRelief& grid)
{
    grid.SetOrigin(spec.originX, spec.originY, 0.0f);
    grid.ResetHeights(0.0f, true);
    for (int y = spec.rows / 3; y < spec.rows / 3 + 10; ++y)
        for (int x = spec.columns / 4; x < spec.columns / 4 + 14; ++x)
            grid.SetHeightAt(x, y, rlfEmptyHeight);
    for (int y = spec.rows / 2; y < spec.rows / 2 + 12; ++y)
        for (int x = spec.columns / 2; x < spec.columns / 2 + 40; ++x)
            grid.SetHeightAt(x, y, -2.5f);
}

using testcut::Cutting;

Outcome cutJob(const GridSpec& gridSpec, const std::vector<mcCutMove>& moves, bool sweeps, const Cutting& how)
{
    rlfRelief grid(gridSpec.columns, gridSpec.rows, gridSpec.width, gridSpec.height);
    prepareGrid(gridSpec, grid);
    ShapeCutter cutter(ShapeSpec{Shape::EndMill, 3.0f, 0, 0});
    cutter.SetSweeps(sweeps);
    return testcut::CutRecorded(cutter, grid, moves, how.batchMoves, how.threads);
}

// Moves of every kind a job holds, from point to point: the simulation's
// single precision positions.
struct JobBuilder {
    std::vector<mcCutMove> moves;
    gePoint3 at{0, 0, 5};
    void To(double x, double y, double z, bool stampStart = false)
    {
        const gePoint3 next(geToSinglePrecision(x), geToSinglePrecision(y), geToSinglePrecision(z));
        moves.push_back({at, next, stampStart, 0.0f, utUnits::Millimetres});
        at = next;
    }
    void Jump(double x, double y, double z)
    {
        at = gePoint3(geToSinglePrecision(x), geToSinglePrecision(y), 5.0);
        To(x, y, z, true);  // the plunge
    }
};

// Level raster lines along X at many depths and Y positions (on cell
// centres, on cell edges and between), over the empty pocket and the deeper
// patch, across the grid's edges, with stepovers, short and zero-length
// moves, ramps, diagonals and lines along Y between them; lines cut again at
// the same depth and shallower, where stamps change nothing or only reach
// cells already at their height.
std::vector<mcCutMove> mixedJob(const GridSpec& grid)
{
    JobBuilder job;
    const double left = grid.originX - 4.0;
    const double right = grid.originX + grid.width + 4.0;
    const double cellY = grid.height / grid.rows;
    const double cellX = grid.width / grid.columns;
    int line = 0;
    for (double y = grid.originY - 2.0; y < grid.originY + grid.height + 2.0; y += 2.9 + 0.37 * (line % 3)) {
        const double depth = line % 5 == 4 ? -0.5 : -1.0 - 0.25 * (line % 4);
        // On a cell centre, on an edge between rows, or anywhere.
        double lineY = y;
        if (line % 3 == 0)
            lineY = grid.originY + cellY * std::round((y - grid.originY) / cellY);
        else if (line % 3 == 1)
            lineY = grid.originY + cellY * (std::round((y - grid.originY) / cellY) + 0.5);
        const bool forward = line % 2 == 0;
        const double start = forward ? left + 0.13 * line : right - 0.11 * line;
        const double end = forward ? right - 0.07 * line : left + 0.05 * line;
        if (line % 4 == 0) {
            job.Jump(start, lineY, depth);
            job.To(end, lineY, depth);
        } else {
            // In pieces: long, shorter than a cell, zero length, a ramp down
            // and back up, and the rest.
            job.To(start, lineY, depth, true);
            const double along = end - start;
            job.To(start + 0.3 * along, lineY, depth);
            job.To(start + 0.3 * along + (forward ? 0.4 : -0.4) * cellX, lineY, depth);
            job.To(start + 0.3 * along + (forward ? 0.4 : -0.4) * cellX, lineY, depth);
            job.To(start + 0.45 * along, lineY, depth - 0.6);
            job.To(start + 0.6 * along, lineY, depth);
            job.To(end, lineY, depth);
        }
        // A stepover along Y, and now and then a diagonal.
        job.To(end, lineY + 1.3, depth);
        if (line % 6 == 5)
            job.To(end + (forward ? -9.0 : 9.0), lineY + 7.0, depth);
        ++line;
    }
    // The same lines again: at the same depth, then shallower (nothing
    // changes), then deeper, each a few moves long.
    for (const double depth : {-1.0, -0.25, -1.75}) {
        for (double y = grid.originY + 3.0; y < grid.originY + grid.height - 3.0; y += 6.1) {
            job.Jump(grid.originX + 1.0, y, depth);
            job.To(grid.originX + grid.width * 0.5, y, depth);
            job.To(grid.originX + grid.width - 1.0, y, depth);
        }
    }
    // Finishing lines in short moves whose depth follows a wave, a stepover
    // apart below the tool's width, over the cuts above: their stamps meet
    // cells above, at and below their heights, falling and rising.
    for (int wave = 0; wave < 8; ++wave) {
        const double y = grid.originY + 2.0 + 1.7 * wave;
        const bool forward = wave % 2 == 0;
        const double from = forward ? grid.originX - 1.0 : grid.originX + grid.width + 1.0;
        const double to = forward ? grid.originX + grid.width + 1.0 : grid.originX - 1.0;
        const auto depthAt = [wave](double x) { return -1.25 - 0.75 * std::sin(x * 0.37 + wave); };
        job.Jump(from, y, depthAt(from));
        const int pieces = 24;
        for (int k = 1; k <= pieces; ++k) {
            const double x = from + (to - from) * k / pieces;
            job.To(x, y, depthAt(x));
        }
    }
    // Lines just inside and beyond the grid's bottom and top edges.
    for (const double y : {grid.originY - 2.9, grid.originY + 0.2, grid.originY + grid.height - 0.1,
                           grid.originY + grid.height + 2.95}) {
        job.Jump(left, y, -1.5);
        job.To(right, y, -1.5);
    }
    return job.moves;
}

void expectSame(const Outcome& swept, const Outcome& stamped, const std::string& what)
{
    EXPECT_EQ(swept.answers, stamped.answers) << what;
    ASSERT_EQ(swept.reports.size(), stamped.reports.size()) << what;
    for (size_t k = 0; k < swept.reports.size(); ++k)
        ASSERT_EQ(swept.reports[k], stamped.reports[k]) << what << ": report " << k;
    ASSERT_EQ(swept.block.size(), stamped.block.size()) << what;
    EXPECT_TRUE(swept.block == stamped.block) << what << ": the grids differ";
}

struct SweepCase {
    const char* name;
    GridSpec grid;
};

class EndMillSweeps : public testing::TestWithParam<SweepCase> {};

TEST_P(EndMillSweeps, SameGridReportsAndAnswersAsStampByStamp)
{
    const GridSpec& grid = GetParam().grid;
    const std::vector<mcCutMove> moves = mixedJob(grid);
    const Cutting ways[] = {{0, 1}, {40, 1}, {40, 4}, {400, 3}};
    // With the loops written for AVX-512 (where the processor has it) and
    // with those of every other processor.
    for (const bool avx512 : {true, false})
        for (const Cutting& how : ways) {
            const testcut::Avx512Loops loops(avx512);
            const std::string what = testcut::describe(how, avx512);
            const Outcome swept = cutJob(grid, moves, true, how);
            const Outcome stamped = cutJob(grid, moves, false, how);
            ASSERT_FALSE(stamped.reports.empty());
            expectSame(swept, stamped, what);
        }
}

// Tips on cell centres and a radius of a whole number of cells: a stamp's
// outermost window columns are reached (at the tip's row) and nothing else
// of it lies there. Ramps falling along X and a level line, each move alone
// reaching enough cells to be cut on the worker threads, whose strips' sides
// fall a radius beside many tips: a strip sweeps from the first stamp
// reaching it to the last, and a level line's runs as one.
TEST(EndMillStripSweeps, LeaveWhatStampingOnOneThreadLeaves)
{
    const GridSpec grid{480, 96, 120.0f, 24.0f, 0.0f, 0.0f};
    JobBuilder job;
    job.Jump(1.0, 6.0, -0.2);
    job.To(119.0, 6.0, -2.6);
    job.Jump(119.0, 12.0, -0.2);
    job.To(1.0, 12.0, -2.6);
    job.Jump(1.0, 18.0, -1.0);
    job.To(119.0, 18.0, -1.0);
    const Outcome stamped = cutJob(grid, job.moves, false, {0, 1});
    ASSERT_FALSE(stamped.reports.empty());
    for (const bool avx512 : {true, false})
        for (const Cutting& how : {Cutting{0, 8}, Cutting{6, 8}, Cutting{6, 5}}) {
            const testcut::Avx512Loops loops(avx512);
            expectSame(cutJob(grid, job.moves, true, how), stamped, testcut::describe(how, avx512));
        }
}

// Level runs of one line that follow one another are swept as one run on
// the calling thread too (up to a few hundred stamps): each job below joins
// runs and breaks the join one way, over the pocket of empty cells and the
// deeper patch, and must leave what stamping every stamp leaves.
struct JoinCase {
    const char* name;
    void (*build)(JobBuilder& job);
    // The grid's columns and width, 480 and 120 mm unless given.
    int columns = 480;
    float width = 120.0f;
};

const JoinCase kJoinCases[] = {
    // One move of about 470 stamps, and one of about 1270 on a wider grid:
    // joins of at most a few hundred.
    {"AboutAJoin", [](JobBuilder& job) {
         job.Jump(1.0, 10.0, -1.0);
         job.To(119.0, 10.0, -1.0);
     }},
    {"LongerThanAJoin",
     [](JobBuilder& job) {
         job.Jump(1.0, 10.0, -1.0);
         job.To(319.0, 10.0, -1.0);
     },
     1280, 320.0f},
    // The same line in moves of every length, down to less than a cell and
    // none: runs left open from move to move join, single stamps between.
    {"ManyMoves", [](JobBuilder& job) {
         job.Jump(2.0, 12.1, -1.5);
         for (const double to : {9.0, 9.1, 9.1, 30.0, 30.2, 55.0, 55.05, 118.0})
             job.To(to, 12.1, -1.5);
     }},
    // Along one line, the depth changes now and then: in steps, by a ramp
    // and back by a hair.
    {"DepthChanges", [](JobBuilder& job) {
         job.Jump(1.0, 8.0, -1.0);
         job.To(30.0, 8.0, -1.0);
         job.To(30.0, 8.0, -1.5);
         job.To(60.0, 8.0, -1.5);
         job.To(75.0, 8.0, -2.0);
         job.To(90.0, 8.0, -2.0);
         job.To(90.0, 8.0, -2.0001);
         job.To(118.0, 8.0, -2.0001);
     }},
    // There and back along one line at one depth, then across at a Y a
    // hair off it: the way along X and the Y change.
    {"WayAndYChanges", [](JobBuilder& job) {
         job.Jump(3.0, 14.0, -1.25);
         job.To(110.0, 14.0, -1.25);
         job.To(20.0, 14.0, -1.25);
         job.To(20.0, 14.01, -1.25);
         job.To(115.0, 14.01, -1.25);
         job.To(115.0, 14.01, -0.5);
         job.To(5.0, 14.01, -0.5);
     }},
    // Plunges along a line between level pieces: stamps standing alone
    // beside runs at their own depth.
    {"SingleStamps", [](JobBuilder& job) {
         for (double x = 4.0; x < 115.0; x += 13.0) {
             job.Jump(x, 9.0, -1.75);
             job.To(x + 9.0, 9.0, -1.75);
             job.Jump(x + 10.0, 9.0, -1.75);
         }
     }},
};

TEST(EndMillJoinedRuns, LeaveWhatStampingLeavesOnTheCallingThread)
{
    for (const JoinCase& joinCase : kJoinCases) {
        const GridSpec grid{joinCase.columns, 96, joinCase.width, 24.0f, 0.0f, 0.0f};
        JobBuilder job;
        joinCase.build(job);
        const Outcome stamped = cutJob(grid, job.moves, false, {0, 1});
        ASSERT_FALSE(stamped.reports.empty()) << joinCase.name;
        for (const bool avx512 : {true, false})
            for (const Cutting& how : {Cutting{0, 1}, Cutting{3, 1}, Cutting{100, 1}}) {
                const testcut::Avx512Loops loops(avx512);
                expectSame(cutJob(grid, job.moves, true, how), stamped,
                           std::string(joinCase.name) + ", " + testcut::describe(how, avx512));
            }
    }
}

const SweepCase kSweepCases[] = {
    {"SquareCells", {240, 160, 60.0f, 40.0f, -3.0f, 2.0f}},
    {"TallCells", {200, 120, 50.0f, 36.0f, 1.5f, -4.0f}},
    {"WideCells", {120, 200, 36.0f, 40.0f, 0.0f, 0.0f}},
    // Cells of a fifth of a millimetre: a 3 mm radius spans 15 of them.
    {"FineCells", {400, 300, 80.0f, 60.0f, -10.0f, -10.0f}},
};

INSTANTIATE_TEST_SUITE_P(Grids, EndMillSweeps, testing::ValuesIn(kSweepCases),
                         [](const testing::TestParamInfo<SweepCase>& info) { return info.param.name; });

}  // namespace
