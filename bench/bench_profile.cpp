// Profile toolpath benchmark: an outside profile of a page of text (about
// 2,000 TrueType glyphs, 7 mm high) cut with a 1.5 mm end mill in 3 passes,
// with arc leads, smooth ramps of 5 mm and nearest starts. The tool-centre
// contours are the page's outward offsets by the tool radius, made once; the
// benchmark measures building the move block (both measuring runs and the
// writing run) and reports its size.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/headless_root.h"
#include "core/contour.h"
#include "core/contour_group.h"
#include "core/entity_group.h"
#include "machining/job_material.h"
#include "machining/profile_toolpath.h"
#include "machining/tool_shapes.h"
#include "offset/contour_group_offset.h"
#include "tests/offset/real_shapes.h"

namespace {

constexpr double kToolDiameter = 1.5;

std::unique_ptr<vdContourGroup> toolCentrePaths()
{
    auto page = real_shapes::alphabetPage(2000);
    return CreateOffset(*page, kToolDiameter / 2, 0.0, 1, true, false, false, nullptr, nullptr);
}

std::unique_ptr<mcTool> endMill()
{
    mcToolData data;
    data.unitsMm = true;
    data.toolDia = kToolDiameter;
    data.stepdown = 1.0;
    data.stepover = 0.6;
    return std::make_unique<mcEndMillTool>(data);
}

void BM_OutsideProfileOfTextPage(benchmark::State& state)
{
    mcScopedJobServices job;
    const auto paths = toolCentrePaths();
    if (!paths) {
        state.SkipWithError("offsets failed");
        return;
    }
    mcProfileToolpathData data;
    data.side = mcProfileOutside;
    data.cutDirection = 0;
    data.depths = {1.0, 2.0, 3.0};
    mcRampingData ramping;
    ramping.doRamping = true;
    ramping.rampType = mcRampSmooth;
    ramping.constraint = mcRampByDistance;
    ramping.distance = 5.0;
    mcLeadData leads;
    leads.doLeadIn = true;
    leads.doLeadOut = true;
    leads.leadType = mcLeadArc;
    leads.leadLength = 2.0;
    leads.circularRadius = 2.0;
    mcToolpathPosData pos;
    size_t blockBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<vdContourGroup> group(paths->Clone());
        state.ResumeTiming();
        mcProfileToolpath toolpath("Text", endMill(), data, ramping, leads, pos, group.get(), nullptr, true, 0.001);
        blockBytes = toolpath.GetBlock().size();
        benchmark::DoNotOptimize(blockBytes);
    }
    state.counters["contours"] = double(paths->GetCount());
    state.counters["block_bytes"] = double(blockBytes);
}
BENCHMARK(BM_OutsideProfileOfTextPage)->Unit(benchmark::kMillisecond);

}  // namespace

BRANTOL_BENCHMARK_MAIN()
