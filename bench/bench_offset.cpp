// Offsetting benchmarks against Clipper on the same inputs:
//  - inward offsets of a page of text (about 2,000 TrueType glyphs) at 10
//    distances: one Voronoi diagram serves every distance; Clipper offsets
//    glyph by glyph (its fast way) at each distance;
//  - 200 pocket passes of a 1000 x 600 mm region with 20 islands: one
//    diagram walked once per pass; Clipper offsets the whole region anew at
//    each pass distance.
// The text page is also offset part by part (a diagram per glyph, the way
// the group's offset entry does it), on 1 and on 8 worker threads. Each run
// reports the process's peak memory so far: run one benchmark alone
// (--benchmark_filter) to read its own. The part-by-part call answers every
// distance at once, so its peak is compared with Clipper's holding its
// answers too (ClipperKept).
// Both sides see the input flattened at 0.01 mm; Clipper's arcs are made
// within 0.01 mm, the tolerance at which the engine is fed.

#include <benchmark/benchmark.h>

#include <polyclipping/clipper.hpp>

#include <chrono>
#include <cmath>
#include <ostream>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/clipper_glyphs.h"
#include "bench/headless_root.h"
#include "bench/pinned_thread.h"
#include "core/contour.h"
#include "core/contour_group.h"
#include "offset/offset_creator.h"
#include "offset/offset_parts.h"
#include "offset/voronoi_driver.h"
#include "platform/worker_threads.h"
#include "tests/machining/pocket_plates.h"
#include "tests/offset/real_shapes.h"

#include <sys/resource.h>
#include <time.h>

namespace {

constexpr double kFlattening = 0.01;
constexpr double kClipperScale = 1e5;
constexpr int kTextDistances = 10;
constexpr int kPocketPasses = 200;

// A printable page: 2,000 characters in 40 lines of 50, glyphs about 7 mm high.
std::unique_ptr<vdContourGroup> textPage() { return real_shapes::alphabetPage(2000); }

// A 1000 x 600 mm region with 20 islands: 10 circles of arcs and 10 rectangles.
std::unique_ptr<vdContourGroup> pocketRegion()
{
    return pocket_plates::plateWithIslands({1000, 600, 20, 5, 100.0, 90.0, 200.0, 140.0, 30.0, 40.0, 25.0}, 0.01);
}

size_t vertexCount(const ClipperLib::Paths& paths)
{
    size_t n = 0;
    for (const auto& p : paths)
        n += p.size();
    return n;
}


double cpuSeconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The process's peak resident memory so far.
double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// ---------------------------------------------------------------- text

void BM_TextInwardOffsets_Voronoi(benchmark::State& state)
{
    auto page = textPage();
    size_t contours = 0;
    for (auto _ : state) {
        vdVoronoiDriver driver;
        driver.Setup(page.get(), true, utUnits::Millimetres, false, true, true, nullptr);
        if (driver.IsFailed()) {
            state.SkipWithError("diagram failed");
            return;
        }
        contours = 0;
        for (int k = 1; k <= kTextDistances; ++k) {
            vdOffsetCreator creator(utUnits::Millimetres, 0.01);
            auto result = creator.CreateSingleOffset(0.03 * k, false, &driver, nullptr);
            contours += result ? result->GetCount() : 0;
            benchmark::DoNotOptimize(result.get());
        }
    }
    state.counters["glyph_contours"] = page->GetCount();
    state.counters["offset_contours"] = static_cast<double>(contours);
    state.counters["peak_MB"] = peakMegabytes();
}

void textOffsetsByParts(benchmark::State& state, int threads)
{
    auto page = textPage();
    std::vector<double> distances;
    for (int k = 1; k <= kTextDistances; ++k)
        distances.push_back(0.03 * k);
    // One thread is held on its core (as every one-thread figure).
    std::optional<PinnedThread> pinned;
    if (threads == 1)
        pinned.emplace();
    else
        utSetWorkerThreadCount(threads);
    size_t contours = 0;
    size_t spans = 0;
    double computeSeconds = 0.0;
    double freeSeconds = 0.0;
    const double processCpuBefore = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double callerCpuBefore = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        vdPartOffsets parts = vdOffsetByParts(*page, distances, vdPartOffsetOptions{});
        const auto computed = std::chrono::steady_clock::now();
        computeSeconds += std::chrono::duration<double>(computed - started).count();
        if (parts.failed) {
            state.SkipWithError("a part failed");
            break;
        }
        contours = 0;
        spans = 0;
        for (const auto& offsets : parts.offsets) {
            if (!offsets)
                continue;
            contours += size_t(offsets->GetCount());
            for (vdContour* contour : offsets->GetContours())
                spans += size_t(contour->GetSpanCount());
        }
        benchmark::DoNotOptimize(parts.offsets.data());
        // The results freed, as a rebuilt or closed toolpath frees them: part
        // of what the user waits for.
        const auto freeing = std::chrono::steady_clock::now();
        parts.offsets.clear();
        freeSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - freeing).count();
    }
    state.counters["compute_ms"] = benchmark::Counter(computeSeconds * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["free_ms"] = benchmark::Counter(freeSeconds * 1e3, benchmark::Counter::kAvgIterations);
    // The CPU time of every thread and of the calling thread alone: their
    // ratio is the calling thread's share of the work.
    state.counters["cpu_all_ms"] = benchmark::Counter(
        (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processCpuBefore) * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["cpu_caller_ms"] = benchmark::Counter(
        (cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - callerCpuBefore) * 1e3, benchmark::Counter::kAvgIterations);
    if (!pinned)
        utSetWorkerThreadCount(0);
    state.counters["offset_contours"] = static_cast<double>(contours);
    // Every distance's offsets are held at once (the call answers them
    // together), 72 bytes a line span and 80 an arc with their list links
    // inside: most of the peak.
    state.counters["offset_spans"] = static_cast<double>(spans);
    state.counters["peak_MB"] = peakMegabytes();
}

void BM_TextInwardOffsets_VoronoiParts1Thread(benchmark::State& state) { textOffsetsByParts(state, 1); }
void BM_TextInwardOffsets_VoronoiParts8Threads(benchmark::State& state) { textOffsetsByParts(state, 8); }

// The diagram alone, to tell its share from the walks'.
void BM_TextDiagramOnly_Voronoi(benchmark::State& state)
{
    auto page = textPage();
    for (auto _ : state) {
        vdVoronoiDriver driver;
        driver.Setup(page.get(), true, utUnits::Millimetres, false, true, true, nullptr);
        if (driver.IsFailed()) {
            state.SkipWithError("diagram failed");
            return;
        }
    }
}

void BM_TextInwardOffsets_Clipper(benchmark::State& state)
{
    auto page = textPage();
    const std::vector<ClipperLib::Paths> glyphs = clipperGlyphs(*page, kFlattening, kClipperScale);
    size_t contours = 0;
    for (auto _ : state) {
        contours = 0;
        for (int k = 1; k <= kTextDistances; ++k) {
            for (const ClipperLib::Paths& glyph : glyphs) {
                ClipperLib::ClipperOffset offset;
                offset.ArcTolerance = kFlattening * kClipperScale;
                offset.AddPaths(glyph, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
                ClipperLib::Paths solution;
                offset.Execute(solution, -0.03 * k * kClipperScale);
                contours += solution.size();
                benchmark::DoNotOptimize(solution.data());
            }
        }
    }
    state.counters["glyphs"] = static_cast<double>(glyphs.size());
    state.counters["offset_contours"] = static_cast<double>(contours);
    state.counters["peak_MB"] = peakMegabytes();
}

// Clipper again, holding every distance's offsets until the iteration ends,
// as the part-by-part call does: its peak memory is the one to compare.
void BM_TextInwardOffsets_ClipperKept(benchmark::State& state)
{
    auto page = textPage();
    const std::vector<ClipperLib::Paths> glyphs = clipperGlyphs(*page, kFlattening, kClipperScale);
    size_t points = 0;
    for (auto _ : state) {
        std::vector<ClipperLib::Paths> kept;
        for (int k = 1; k <= kTextDistances; ++k) {
            for (const ClipperLib::Paths& glyph : glyphs) {
                ClipperLib::ClipperOffset offset;
                offset.ArcTolerance = kFlattening * kClipperScale;
                offset.AddPaths(glyph, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
                kept.emplace_back();
                offset.Execute(kept.back(), -0.03 * k * kClipperScale);
            }
        }
        points = 0;
        for (const ClipperLib::Paths& paths : kept)
            points += vertexCount(paths);
        benchmark::DoNotOptimize(kept.data());
    }
    state.counters["offset_points"] = static_cast<double>(points);
    state.counters["peak_MB"] = peakMegabytes();
}

// ---------------------------------------------------------------- pocket

void BM_PocketPasses_Voronoi(benchmark::State& state)
{
    auto region = pocketRegion();
    size_t contours = 0;
    for (auto _ : state) {
        vdVoronoiDriver driver;
        driver.Setup(region.get(), true, utUnits::Millimetres, false, true, true, nullptr);
        if (driver.IsFailed()) {
            state.SkipWithError("diagram failed");
            return;
        }
        vdOffsetCreator creator(utUnits::Millimetres, 0.01);
        auto result = creator.CreatePassOffsets(1.5, 1.5, 0.0, kPocketPasses, 0.0, false, &driver);
        contours = result ? result->GetCount() : 0;
        benchmark::DoNotOptimize(result.get());
    }
    state.counters["pass_contours"] = static_cast<double>(contours);
}

void BM_PocketPasses_Clipper(benchmark::State& state)
{
    auto region = pocketRegion();
    ClipperLib::Paths paths;
    for (vdContour* contour : region->GetContours())
        paths.push_back(clipperPath(*contour, kFlattening, kClipperScale));
    ClipperLib::Paths filled;
    ClipperLib::SimplifyPolygons(paths, filled, ClipperLib::pftEvenOdd);
    size_t contours = 0;
    for (auto _ : state) {
        contours = 0;
        for (int k = 1; k <= kPocketPasses; ++k) {
            ClipperLib::ClipperOffset offset;
            offset.ArcTolerance = kFlattening * kClipperScale;
            offset.AddPaths(filled, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
            ClipperLib::Paths solution;
            offset.Execute(solution, -1.5 * k * kClipperScale);
            if (solution.empty())
                break;
            contours += solution.size();
            benchmark::DoNotOptimize(solution.data());
        }
    }
    state.counters["input_vertices"] = static_cast<double>(vertexCount(filled));
    state.counters["pass_contours"] = static_cast<double>(contours);
}

}  // namespace

BENCHMARK(BM_TextInwardOffsets_Voronoi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextInwardOffsets_VoronoiParts1Thread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextInwardOffsets_VoronoiParts8Threads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextDiagramOnly_Voronoi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextInwardOffsets_Clipper)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextInwardOffsets_ClipperKept)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PocketPasses_Voronoi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PocketPasses_Clipper)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return runBenchmarksInHeadlessRoot(
        &argc, argv,
        {{"BM_TextInwardOffsets_Voronoi", "BM_TextInwardOffsets_Clipper"},
         {"BM_TextInwardOffsets_VoronoiParts1Thread", "BM_TextInwardOffsets_Clipper"},
         {"BM_TextInwardOffsets_VoronoiParts8Threads", "BM_TextInwardOffsets_Clipper"},
         {"BM_TextInwardOffsets_VoronoiParts1Thread", "BM_TextInwardOffsets_ClipperKept"},
         {"BM_PocketPasses_Voronoi", "BM_PocketPasses_Clipper"}});
}
