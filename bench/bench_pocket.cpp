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
//
// A page of text (about 2,000 TrueType glyphs, 7 mm high) pocketed with a
// 1 mm end mill through the builder: one region (glyph with its holes) per
// diagram. TextPageRegionAfterRegion is the regions one after another on
// the calling thread; TextPageBuilder runs the diagrams and clearances on
// 1 (pinned) and 8 worker threads and makes the toolpaths in order, the
// same bytes. Their reference is Clipper's rings glyph by glyph. The same
// page inside a frame is one outline: FramedPage* weigh its one diagram
// against a diagram per region.

#include <benchmark/benchmark.h>

#include <polyclipping/clipper.hpp>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <ostream>
#include <vector>

#include "bench/clipper_glyphs.h"
#include "bench/headless_root.h"
#include "bench/pinned_thread.h"
#include "core/contour_group_list.h"
#include "core/contour_tree.h"
#include "machining/composite_toolpath.h"
#include "machining/pocket_toolpath_builder.h"
#include "platform/worker_threads.h"
#include "tests/machining/pocket_plates.h"
#include "tests/offset/real_shapes.h"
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
    return pocket_plates::plateWithIslands({1000, 600, 20, 5, 100.0, 90.0, 200.0, 140.0, 30.0, 40.0, 25.0}, kTolerance);
}

mcEndMillTool endMill() { return pocket_plates::endMill(6.0, 3.0, 2.4, "6 mm end mill"); }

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
    SetUp() { driver.Setup(region.get(), true, utUnits::Millimetres, false, true, true, nullptr); }
};

void BM_Diagram(benchmark::State& state)
{
    mcScopedJobServices job;
    for (auto _ : state) {
        auto region = pocketRegion();
        vdVoronoiDriver driver;
        driver.Setup(region.get(), true, utUnits::Millimetres, false, true, true, nullptr);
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
        vdOffsetCreator creator(utUnits::Millimetres, kTolerance);
        auto group = creator.CreatePassOffsets(3.0, 2.4, 0.0, 0, 0.0, false, &setUp.driver);
        if (!group) {
            state.SkipWithError("no rings");
            break;
        }
        vdContourGroupSorter sorter;
        sorter.SortGroup(group.get(), kTolerance, 2.4, nullptr);
        group->SimplifyInPlace(kTolerance);
        rings = size_t(group->GetCount());
    }
    state.counters["rings"] = double(rings);
}

void BM_RasterLines(benchmark::State& state)
{
    SetUp setUp;
    size_t contours = 0;
    for (auto _ : state) {
        vdOffsetCreator creator(utUnits::Millimetres, kTolerance);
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

// ---------------------------------------------------------------- text page

std::unique_ptr<vdContourGroup> textPage() { return real_shapes::alphabetPage(2000); }

mcEndMillTool smallEndMill() { return pocket_plates::endMill(1.0, 1.0, 0.4, "1 mm end mill"); }

mcPocketParameterData textPocket()
{
    mcPocketParameterData p;
    p.toolpathName = "Pocket";
    p.cutDepth = 1.0;
    return p;
}

struct TextPage {
    mcScopedJobServices job;
    std::unique_ptr<vdContourGroup> page = textPage();
    const mcEndMillTool tool = smallEndMill();
    const mcPocketParameterData record = textPocket();
    const mcToolpathPosData pos;
    veEntityGroup selection;

    // The pocket builder over a copy of the contours, as the form calls it:
    // the toolpaths it made, or nothing when it failed.
    std::optional<int> BuildPocket(const vdContourGroup& contours)
    {
        std::unique_ptr<vdContourGroup> group(contours.Clone());
        mcToolpathBuildInput input;
        input.contours = group.get();
        input.selection = &selection;
        input.tool = &tool;
        input.posData = &pos;
        mcPocketBuildResult built = BuildPocketToolpath(input, record);
        if (!built.toolpath)
            return std::nullopt;
        return built.toolpath->GetChildCount();
    }

    // A copy of the contours split into regions, a diagram and a pocket for
    // each, gathered in one composite (reordered when asked): the toolpaths.
    int PocketRegionAfterRegion(const vdContourGroup& contours, bool optimiseOrder)
    {
        std::unique_ptr<vdContourGroup> group(contours.Clone());
        vdContourTree tree(group.get(), false, false, record.tolerance);
        std::unique_ptr<vdContourGroupList> regions = tree.CreateRegionGroupList();
        mcCompositeToolpath composite(record.toolpathName, tool.Clone(utUnits::Millimetres), pos, selection.Clone());
        for (vdContourGroup* region : regions->GetGroups()) {
            vdVoronoiDriver driver;
            driver.Setup(region, true, utUnits::Millimetres, false, true, true, nullptr);
            if (auto child =
                    CreatePocketToolpath(&driver, &tool, nullptr, record, mcRampingData(), pos, nullptr))
                composite.AddToolpath(std::move(child));
        }
        if (optimiseOrder)
            composite.OptimiseOrder(3, true, true);
        return composite.GetChildCount();
    }
};

void BM_TextPageRegionAfterRegion(benchmark::State& state)
{
    TextPage setUp;
    const PinnedThread pinned;
    int children = 0;
    for (auto _ : state)
        children = setUp.PocketRegionAfterRegion(*setUp.page, true);
    state.counters["children"] = double(children);
}

void textPageBuilder(benchmark::State& state, int threads)
{
    TextPage setUp;
    std::optional<PinnedThread> pinned;
    if (threads == 1)
        pinned.emplace();
    else
        utSetWorkerThreadCount(threads);
    int children = 0;
    for (auto _ : state) {
        const std::optional<int> made = setUp.BuildPocket(*setUp.page);
        if (!made) {
            state.SkipWithError("no toolpath");
            break;
        }
        children = *made;
    }
    if (!pinned)
        utSetWorkerThreadCount(0);
    state.counters["children"] = double(children);
}

// The page inside a frame: one outline, so the builder keeps one diagram of
// the whole (the glyphs are the frame region's islands, their holes regions
// of their own). FramedPageRegionAfterRegion is what a diagram per region
// would cost instead: the frame's region still holds every glyph.
std::unique_ptr<vdContourGroup> framedPage(const vdContourGroup& page)
{
    std::unique_ptr<vdContourGroup> framed(page.Clone());
    geBox2 box;
    framed->ExtendBounds(box);
    auto frame = std::make_unique<vdContour>(-1, kTolerance);
    frame->MoveTo2D({box.minX - 5.0, box.minY - 5.0});
    frame->LineTo2D({box.maxX + 5.0, box.minY - 5.0});
    frame->LineTo2D({box.maxX + 5.0, box.maxY + 5.0});
    frame->LineTo2D({box.minX - 5.0, box.maxY + 5.0});
    frame->LineTo2D({box.minX - 5.0, box.minY - 5.0});
    framed->AddContour(frame.release());
    return framed;
}

void BM_FramedPageWholeDiagram(benchmark::State& state)
{
    TextPage setUp;
    const PinnedThread pinned;
    const std::unique_ptr<vdContourGroup> framed = framedPage(*setUp.page);
    int children = 0;
    for (auto _ : state) {
        const std::optional<int> made = setUp.BuildPocket(*framed);
        if (!made) {
            state.SkipWithError("no toolpath");
            break;
        }
        children = *made;
    }
    state.counters["children"] = double(children);
}

void BM_FramedPageRegionAfterRegion(benchmark::State& state)
{
    TextPage setUp;
    const PinnedThread pinned;
    const std::unique_ptr<vdContourGroup> framed = framedPage(*setUp.page);
    int children = 0;
    for (auto _ : state)
        children = setUp.PocketRegionAfterRegion(*framed, false);
    state.counters["children"] = double(children);
}

void BM_TextPageBuilder1Thread(benchmark::State& state) { textPageBuilder(state, 1); }
void BM_TextPageBuilder8Threads(benchmark::State& state) { textPageBuilder(state, 8); }

// Clipper's rings glyph by glyph (a glyph: an outline with the contours its
// box holds), at the pocket's pass distances until nothing is left.
void BM_ClipperTextRings(benchmark::State& state)
{
    constexpr double scale = 1e5;
    auto page = textPage();
    const std::vector<ClipperLib::Paths> glyphs = clipperGlyphs(*page, kTolerance, scale);
    size_t rings = 0;
    for (auto _ : state) {
        rings = 0;
        for (const ClipperLib::Paths& glyph : glyphs) {
            for (double distance = 0.5;; distance += 0.4) {
                ClipperLib::ClipperOffset offset;
                offset.ArcTolerance = kTolerance * scale;
                offset.AddPaths(glyph, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
                ClipperLib::Paths solution;
                offset.Execute(solution, -distance * scale);
                if (solution.empty())
                    break;
                rings += solution.size();
                benchmark::DoNotOptimize(solution.data());
            }
        }
    }
    state.counters["glyphs"] = double(glyphs.size());
    state.counters["rings"] = double(rings);
}

}  // namespace

BENCHMARK(BM_Diagram)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OffsetRings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PocketOffset)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RasterLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PocketRaster)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClipperRings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextPageRegionAfterRegion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextPageBuilder1Thread)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextPageBuilder8Threads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ClipperTextRings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FramedPageWholeDiagram)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FramedPageRegionAfterRegion)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return runBenchmarksInHeadlessRoot(&argc, argv,
                                       {{"BM_OffsetRings", "BM_ClipperRings"},
                                        {"BM_PocketOffset", "BM_ClipperRings"},
                                        {"BM_TextPageRegionAfterRegion", "BM_ClipperTextRings"},
                                        {"BM_TextPageBuilder1Thread", "BM_ClipperTextRings"},
                                        {"BM_TextPageBuilder8Threads", "BM_ClipperTextRings"}});
}
