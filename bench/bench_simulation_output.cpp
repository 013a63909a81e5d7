// A whole toolpath simulated through the simulation output: a raster pocket
// of about 20 m of feed in a 300 x 200 mm block at 0.25 mm cells with a 6 mm
// end mill, walked from its move block, with the progress monitor collecting
// the dirty box. Run with the display updates on (100 ms redraws into a view
// that draws nothing) and off, the difference is what the monitor costs on
// top of the cutting kernel.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/headless_root.h"
#include "core/entity_group.h"
#include "core/relief.h"
#include "machining/simulation_output.h"
#include "machining/tool_shapes.h"
#include "machining/toolpath.h"
#include "platform/app_services.h"
#include "platform/settings_store.h"

namespace {

constexpr float kWidthMM = 300.0f;
constexpr float kHeightMM = 200.0f;
constexpr float kCellMM = 0.25f;
constexpr float kDepthMM = -3.0f;
constexpr float kMarginMM = 5.0f;
constexpr double kJobLengthMM = 20000.0;

// The settings profile of the run: a private folder, so the user's own
// "AnimateSimulation" does not decide what is measured.
void privateSettings()
{
    static std::string folder = [] {
        std::string pattern = "/tmp/brantol-bench-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        return pattern;
    }();
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
}

void appendRecord(std::vector<uint8_t>& block, int32_t type, const mcMovePoint& from, const mcMovePoint& to)
{
    const size_t at = block.size();
    block.resize(at + size_t(kMoveRecordSize));
    mcWriteMoveRecord(block.data(), at, type, from, to);
}

std::unique_ptr<mcToolpath> rasterToolpath()
{
    mcToolData data;
    data.unitsMm = true;
    data.toolDia = 6.0;
    data.feedRate = 1200.0;
    data.plungeRate = 400.0;
    data.rateUnits = mcRateMmPerMinute;
    mcToolpathPosData pos;
    pos.homeZ = 20.0f;
    auto toolpath = std::make_unique<mcToolpath>("Raster", std::make_unique<mcEndMillTool>(data), pos, nullptr);

    const float lineLength = kWidthMM - 2 * kMarginMM;
    const int lines = int(kJobLengthMM / lineLength);
    const float stepover = (kHeightMM - 2 * kMarginMM) / float(lines - 1);
    std::vector<uint8_t> block;
    const mcMovePoint home{0.0f, 0.0f, 20.0f, 0.0f};
    mcMovePoint at{kMarginMM, kMarginMM, 5.0f, 0.0f};
    appendRecord(block, mcRecordStart, home, home);
    appendRecord(block, mcRecordRapid, home, at);
    mcMovePoint down{at.x, at.y, kDepthMM, 0.0f};
    appendRecord(block, mcRecordPlunge, at, down);
    at = down;
    for (int line = 0; line < lines; ++line) {
        const mcMovePoint across{line % 2 == 0 ? kMarginMM + lineLength : kMarginMM, at.y, kDepthMM, 0.0f};
        appendRecord(block, mcRecordFeed, at, across);
        at = across;
        if (line + 1 < lines) {
            const mcMovePoint over{at.x, at.y + stepover, kDepthMM, 0.0f};
            appendRecord(block, mcRecordFeed, at, over);
            at = over;
        }
    }
    const mcMovePoint up{at.x, at.y, 5.0f, 0.0f};
    appendRecord(block, mcRecordRetract, at, up);
    appendRecord(block, mcRecordRapid, up, home);
    appendRecord(block, mcRecordEnd, home, home);
    toolpath->SetMoves(std::move(block));
    return toolpath;
}

void simulate(benchmark::State& state, bool animate)
{
    privateSettings();
    SettingsStore().writeInt("Shading", "AnimateSimulation", animate ? 1 : 0);
    auto toolpath = rasterToolpath();
    rlfRelief grid(int(kWidthMM / kCellMM), int(kHeightMM / kCellMM), kWidthMM, kHeightMM);
    for (auto _ : state) {
        state.PauseTiming();
        grid.ResetHeights(0.0f, false);
        mcSimulationPostProcessor output(*toolpath, &grid, nullptr, nullptr, false);
        state.ResumeTiming();
        benchmark::DoNotOptimize(toolpath->Simulate(&grid, nullptr, &output, nullptr));
    }
    state.counters["feed_mm_per_s"] =
        benchmark::Counter(toolpath->GetStatistics().feedLength, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_SimulateRasterAnimated(benchmark::State& state) { simulate(state, true); }
void BM_SimulateRasterWithoutDisplay(benchmark::State& state) { simulate(state, false); }

}  // namespace

BENCHMARK(BM_SimulateRasterAnimated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimulateRasterWithoutDisplay)->Unit(benchmark::kMillisecond);
BRANTOL_BENCHMARK_MAIN()
