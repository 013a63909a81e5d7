// Raster fill of a 1000 x 600 mm region with 20 islands (a 5 x 4 grid of
// alternating circles of radius 40 mm and 70 x 50 mm rectangles, the circles
// as arcs) at a 3 mm spacing, as a pocket's raster clearance makes it (contour
// tolerance 0.1 mm). Reports the zig-zags' spans made per second; the cross pass
// runs a second raster at angle + 90 on the same filler.

#include <benchmark/benchmark.h>

#include <memory>

#include "bench/headless_root.h"
#include "core/contour.h"
#include "core/contour_group.h"
#include "offset/raster_filler.h"
#include "tests/offset/raster_pocket_region.h"

namespace {

constexpr double kSpacingMM = 3.0;
constexpr double kToleranceMM = 0.1;

std::unique_ptr<vdContourGroup> regionWithIslands()
{
    return raster_test::pocketWithTwentyIslands(kToleranceMM);
}

int64_t spanCount(const vdContourGroup* raster)
{
    int64_t count = 0;
    if (raster != nullptr) {
        for (const vdContour* contour : raster->GetContours()) {
            count += contour->GetSpanCount();
        }
    }
    return count;
}

void BM_RasterFill(benchmark::State& state)
{
    const double angle = static_cast<double>(state.range(0));
    std::unique_ptr<vdContourGroup> region = regionWithIslands();
    int64_t spans = 0;
    int64_t chains = 0;
    for (auto _ : state) {
        vrRasterFiller filler(region.get(), kToleranceMM);
        std::unique_ptr<vdContourGroup> raster(filler.CreateRaster(kSpacingMM, angle));
        if (!raster) {
            state.SkipWithError("no raster");
            return;
        }
        spans += spanCount(raster.get());
        chains = raster->GetCount();
        benchmark::DoNotOptimize(raster.get());
    }
    state.counters["spans"] = benchmark::Counter(static_cast<double>(spans), benchmark::Counter::kIsRate);
    state.counters["zigzags"] = static_cast<double>(chains);
}
BENCHMARK(BM_RasterFill)->Arg(0)->Arg(30)->Unit(benchmark::kMillisecond);

void BM_RasterFillWithCrossPass(benchmark::State& state)
{
    std::unique_ptr<vdContourGroup> region = regionWithIslands();
    for (auto _ : state) {
        vrRasterFiller filler(region.get(), kToleranceMM);
        std::unique_ptr<vdContourGroup> raster(filler.CreateRaster(kSpacingMM, 0.0));
        std::unique_ptr<vdContourGroup> cross(filler.CreateRaster(kSpacingMM, 90.0));
        if (!raster || !cross) {
            state.SkipWithError("no raster");
            return;
        }
        benchmark::DoNotOptimize(cross.get());
    }
}
BENCHMARK(BM_RasterFillWithCrossPass)->Unit(benchmark::kMillisecond);

}  // namespace

BRANTOL_BENCHMARK_MAIN()
