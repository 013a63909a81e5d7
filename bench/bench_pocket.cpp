// Pocketing a 1000 x 600 mm region with 20 islands (10 circles of arcs, 10
// rectangles) with a 6 mm end mill at 40 % stepover, 6 mm deep (two passes),
// phase by phase:
//  - Diagram: setting up the Voronoi driver over the region;
//  - OffsetRings: the offset clearance's rings (pass offsets, sorting into
//    chains, simplifying), on a set-up driver;
//  - RasterLines: the raster clearance's boundary offset and zig-zag lines
//    with the finishing profile;
//  - Pocket*: the whole creation on a set-up driver, rings or lines plus
//    the contour-group toolpath at every pass depth; minus the phase above it
//    that is the move building.
// The rings, the pockets and the reference each run on one thread held on
// its core, so the ratios compare like with like on a busy machine.
// The reference is Clipper's rings of the same region: the region offset
// anew at each pass distance until nothing is left, as a pocket without a
// diagram would make them (rings only: no sorting, simplifying or moves, so
// the ratios of the whole pocket are against a lower bound).

#include <benchmark/benchmark.h>

#include <polyclipping/clipper.hpp>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <vector>

#include "bench/headless_root.h"
#include "bench/pinned_thread.h"
#include "core/contour.h"
#include "core/contour_group.h"
#include "core/contour_group_sorter.h"
#include "core/entity_group.h"
#include "machining/job_material.h"
#include "machining/pocket_toolpath.h"
#include "machining/tool_shapes.h"
#include "offset/offset_creator.h"
#include "offset/raster_filler.h"
#include "offset/voronoi_driver.h"

namespace {

constexpr double kTolerance = 0.01;

std::unique_ptr<vdContourGroup> pocketRegion()
{
    auto group = std::make_unique<vdContourGroup>(true);
    auto rectangle = [](double x0, double y0, double x1, double y1) {
        auto contour = std::make_unique<vdContour>(-1, kTolerance);
        contour->MoveTo2D({x0, y0});
        contour->LineTo2D({x1, y0});
        contour->LineTo2D({x1, y1});
        contour->LineTo2D({x0, y1});
        contour->LineTo2D({x0, y0});
        return contour;
    };
    group->AddContour(rectangle(0, 0, 1000, 600).release());
    for (int k = 0; k < 20; ++k) {
        const double cx = 100.0 + (k % 5) * 200.0;
        const double cy = 90.0 + (k / 5) * 140.0;
        if (k % 2 == 0) {
            auto circle = std::make_unique<vdContour>(-1, kTolerance);
            circle->MoveTo2D({cx + 30.0, cy});
            circle->ArcTo2D({cx - 30.0, cy}, 1.0);
            circle->ArcTo2D({cx + 30.0, cy}, 1.0);
            group->AddContour(circle.release());
        } else {
            group->AddContour(rectangle(cx - 40.0, cy - 25.0, cx + 40.0, cy + 25.0).release());
        }
    }
    return group;
}

mcEndMillTool endMill()
{
    mcToolData data;
    data.unitsMm = true;
    data.toolDia = 6.0;
    data.stepdown = 3.0;
    data.stepover = 2.4;
    data.feedRate = 1200.0;
    data.plungeRate = 400.0;
    data.rateUnits = mcRateMmPerMinute;
    data.SetName("6 mm end mill");
    return mcEndMillTool(data);
}

mcPocketParameterData parameters(bool raster)
{
    mcPocketParameterData p;
    p.toolpathName = "Pocket";
    p.cutDepth = 6.0;
    p.doRaster = raster;
    p.profilePassType = 2;
    return p;
}

// A region with its diagram, made once per benchmark.
struct SetUp {
    mcScopedJobServices job;
    std::unique_ptr<vdContourGroup> region = pocketRegion();
    vdVoronoiDriver driver;
    SetUp() { driver.Setup(region.get(), true, true, false, true, true, nullptr); }
};

void BM_Diagram(benchmark::State& state)
{
    mcScopedJobServices job;
    for (auto _ : state) {
        auto region = pocketRegion();
        vdVoronoiDriver driver;
        driver.Setup(region.get(), true, true, false, true, true, nullptr);
        if (driver.IsFailed())
            state.SkipWithError("diagram failed");
    }
}

void BM_OffsetRings(benchmark::State& state)
{
    PinnedThread pinned;
    SetUp setUp;
    size_t rings = 0;
    for (auto _ : state) {
        vdOffsetCreator creator(true, kTolerance);
        auto group = creator.CreatePassOffsets(3.0, 2.4, 0.0, 0, 0.0, false, &setUp.driver);
        if (!group) {
            state.SkipWithError("no rings");
            break;
        }
        vdContourGroupSorter sorter;
        sorter.SortGroup(group.get(), kTolerance, 2.4, nullptr);
        std::unique_ptr<vdContourGroup> simplified(group->CloneSimplified(kTolerance));
        rings = size_t(simplified ? simplified->GetCount() : group->GetCount());
    }
    state.counters["rings"] = double(rings);
}

void BM_RasterLines(benchmark::State& state)
{
    SetUp setUp;
    size_t contours = 0;
    for (auto _ : state) {
        vdOffsetCreator creator(true, kTolerance);
        auto region = creator.CreateSingleOffset(3.0, false, &setUp.driver, nullptr);
        if (!region) {
            state.SkipWithError("no region");
            break;
        }
        region->SetZ(0.0);
        vrRasterFiller filler(region.get(), kTolerance * 10.0);
        std::unique_ptr<vdContourGroup> raster(filler.CreateRaster(2.4, 0.0));
        contours = size_t(raster ? raster->GetCount() : 0) + size_t(region->GetCount());
    }
    state.counters["contours"] = double(contours);
}

void pocket(benchmark::State& state, bool raster)
{
    PinnedThread pinned;
    SetUp setUp;
    const mcEndMillTool tool = endMill();
    const mcPocketParameterData record = parameters(raster);
    size_t bytes = 0;
    for (auto _ : state) {
        auto toolpath = CreatePocketToolpath(&setUp.driver, &tool, nullptr, record, mcRampingData(),
                                             mcToolpathPosData(), nullptr);
        if (!toolpath) {
            state.SkipWithError("no toolpath");
            break;
        }
        bytes = toolpath->GetBlock().size();
    }
    state.counters["block_bytes"] = double(bytes);
}

void BM_PocketOffset(benchmark::State& state) { pocket(state, false); }
void BM_PocketRaster(benchmark::State& state) { pocket(state, true); }

// Clipper's rings at 3.0, 5.4, ... mm, from the region flattened within the
// tolerance, with round joins made within it.
void BM_ClipperRings(benchmark::State& state)
{
    PinnedThread pinned;
    constexpr double scale = 1e5;
    auto region = pocketRegion();
    ClipperLib::Paths paths;
    for (vdContour* contour : region->GetContours()) {
        std::vector<gePoint2> points;
        contour->Flatten(points, kTolerance);
        ClipperLib::Path path;
        for (const gePoint2& p : points)
            path.push_back({ClipperLib::cInt(std::llround(p.x * scale)), ClipperLib::cInt(std::llround(p.y * scale))});
        paths.push_back(std::move(path));
    }
    ClipperLib::Paths filled;
    ClipperLib::SimplifyPolygons(paths, filled, ClipperLib::pftEvenOdd);
    size_t rings = 0;
    for (auto _ : state) {
        rings = 0;
        for (double distance = 3.0;; distance += 2.4) {
            ClipperLib::ClipperOffset offset;
            offset.ArcTolerance = kTolerance * scale;
            offset.AddPaths(filled, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
            ClipperLib::Paths solution;
            offset.Execute(solution, -distance * scale);
            if (solution.empty())
                break;
            rings += solution.size();
            benchmark::DoNotOptimize(solution.data());
        }
    }
    state.counters["rings"] = double(rings);
}

}  // namespace

BENCHMARK(BM_Diagram)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OffsetRings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PocketOffset)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RasterLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PocketRaster)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClipperRings)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return runBenchmarksInHeadlessRoot(&argc, argv,
                                       {{"BM_OffsetRings", "BM_ClipperRings"}, {"BM_PocketOffset", "BM_ClipperRings"}});
}
