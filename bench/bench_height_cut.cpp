// The material simulation's inner loop: a raster pocket of 100 m of feed over
// a 600 x 400 mm block at 0.25 mm cells (2400 x 1600 cells), cut once with a
// 6 mm end mill (stamp by stamp) and once with a 6 mm 90 degree V-bit (level
// passes as swept bands). Reports cells examined per second; each stamp visits
// its clipped square window once, each band its clipped box once, with no
// allocation once the grid's tiles hold their arrays.

#include <benchmark/benchmark.h>

#include <vector>

#include "core/relief.h"
#include "machining/height_map_cutter.h"
#include "tests/machining/shape_cutter.h"

namespace {

constexpr float kBlockWidthMM = 600.0f;
constexpr float kBlockHeightMM = 400.0f;
constexpr float kCellMM = 0.25f;
constexpr float kTop = 0.0f;
constexpr double kDepthMM = 3.0;
constexpr double kMarginMM = 5.0;
constexpr double kJobLengthMM = 100000.0;

struct Move {
    gePoint3 end;
    bool feed;  // false: a rapid or plunge
};

// A zig-zag raster: lines along X joined by short stepovers, from a plunge at
// the lower left, with as many lines as make about 100 m of feed.
std::vector<Move> rasterJob(double& feedLength)
{
    const double lineLength = kBlockWidthMM - 2 * kMarginMM;
    const int lines = int(kJobLengthMM / lineLength);
    const double stepover = (kBlockHeightMM - 2 * kMarginMM) / double(lines - 1);
    std::vector<Move> moves;
    feedLength = 0;
    double y = kMarginMM;
    moves.push_back({{kMarginMM, y, 5.0}, false});
    moves.push_back({{kMarginMM, y, -kDepthMM}, false});
    for (int line = 0; line < lines; ++line) {
        const double x = line % 2 == 0 ? kMarginMM + lineLength : kMarginMM;
        moves.push_back({{x, y, -kDepthMM}, true});
        feedLength += lineLength;
        if (line + 1 < lines) {
            y += stepover;
            moves.push_back({{x, y, -kDepthMM}, true});
            feedLength += stepover;
        }
    }
    return moves;
}

void cutRaster(benchmark::State& state, const testcut::ShapeSpec& spec)
{
    rlfRelief grid(int(kBlockWidthMM / kCellMM), int(kBlockHeightMM / kCellMM), kBlockWidthMM, kBlockHeightMM);
    testcut::ShapeCutter cutter(spec);
    double feedLength = 0;
    const std::vector<Move> moves = rasterJob(feedLength);

    // A first pass gives every tile under the job its array, so the timed
    // runs measure the cutting, not the first touch of the memory.
    grid.ResetHeights(kTop, true);
    uint64_t visits = 0;
    for (auto _ : state) {
        state.PauseTiming();
        grid.ResetHeights(kTop, false);
        state.ResumeTiming();
        cutter.BeginSimulation(&grid, nullptr);
        gePoint3 previous = moves.front().end;
        bool previousWasFeed = false;
        for (size_t i = 1; i < moves.size(); ++i) {
            const Move& move = moves[i];
            cutter.CutSegment(previous, move.end, move.feed ? !previousWasFeed : true, kTop, true, grid);
            previous = move.end;
            previousWasFeed = move.feed;
        }
        visits += cutter.Cache().cellVisits;
        cutter.EndSimulation();
        benchmark::DoNotOptimize(grid.GetHeightAt(100, 100));
    }
    state.counters["cell_visits/s"] = benchmark::Counter(double(visits), benchmark::Counter::kIsRate);
    state.counters["visits_per_job"] = double(visits) / double(state.iterations());
    state.counters["feed_m/s"] =
        benchmark::Counter(feedLength / 1000.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_RasterEndMill6mm(benchmark::State& state)
{
    cutRaster(state, {testcut::Shape::EndMill, 3.0f, 0.0, 0.0f});
}

void BM_RasterVBit90deg6mm(benchmark::State& state)
{
    cutRaster(state, {testcut::Shape::VBit, 3.0f, 90.0, 0.0f});
}

}  // namespace

BENCHMARK(BM_RasterEndMill6mm)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RasterVBit90deg6mm)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
