// Offsetting benchmarks against Clipper on the same inputs:
//  - inward offsets of a page of text (about 2,000 TrueType glyphs) at 10
//    distances: one Voronoi diagram serves every distance; Clipper offsets
//    glyph by glyph (its fast way) at each distance;
//  - 200 pocket passes of a 1000 x 600 mm region with 20 islands: one
//    diagram walked once per pass; Clipper offsets the whole region anew at
//    each pass distance.
// The text page is also offset part by part (a diagram per glyph, the way
// the group's offset entry does it), on 1 and on 8 worker threads (2 and 4
// too, to see how the work grows with the threads). Those
// runs and Clipper's take the CPU time of the whole process (every thread),
// so the table shows the one-thread ratio in CPU and in real time and the
// CPU work on 8 threads over that on one.
// Peak memory: the part-by-part call answers every distance at once, packed,
// so it is compared with Clipper holding its answers too (ClipperKept), each
// in a child process of its own (this program run with --peak_child) that
// holds its own input and nothing else: the page for ours, the flattened
// glyphs for Clipper. Ours then takes every distance in turn as a consumer
// would (unpacked, its spans walked, freed), within the measured peak; the
// timed part-by-part runs unpack and free every distance too. BM_TextPeakMemory
// starts both children and reports their peaks.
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
#include <string_view>
#include <thread>
#include <vector>

#include "bench/clipper_glyphs.h"
#include "bench/headless_root.h"
#include "bench/pinned_thread.h"
#include "core/block_pool.h"
#include "core/contour.h"
#include "core/contour_group.h"
#include "offset/offset_creator.h"
#include "offset/offset_parts.h"
#include "offset/voronoi_driver.h"
#include "platform/worker_threads.h"
#include "tests/machining/pocket_plates.h"
#include "tests/offset/real_shapes.h"

#include <malloc.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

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

// The process's minor page faults so far, every thread's.
long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// A line of /proc/self/status in megabytes (VmRSS: now, VmHWM: the peak).
double statusMegabytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, length, field) == 0)
            return std::stod(line.substr(length)) / 1024.0;
    }
    return 0.0;
}

// The kernel's high-water mark set back to what the process holds now,
// with memory freed so far handed back first.
void restartPeakMemory()
{
    vdBlockPool::ReleaseEmptySlabs();
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

std::vector<double> textDistances()
{
    std::vector<double> distances;
    for (int k = 1; k <= kTextDistances; ++k)
        distances.push_back(0.03 * k);
    return distances;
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

struct TakenOffsets {
    size_t contours = 0;
    size_t spans = 0;
};

// What a consumer of the part-by-part call does: each distance in turn
// unpacked, its spans walked (when asked: Clipper's timed runs do not walk
// their answers either), then freed.
TakenOffsets takeEveryDistance(vdPartOffsets& parts, bool walk)
{
    TakenOffsets taken;
    for (size_t d = 0; d < parts.offsets.size(); ++d) {
        const std::unique_ptr<vdContourGroup> offsets = parts.Take(d);
        if (!offsets)
            continue;
        taken.contours += size_t(offsets->GetCount());
        for (vdContour* contour : offsets->GetContours()) {
            if (!walk) {
                taken.spans += size_t(contour->GetSpanCount());
                continue;
            }
            for (const vdSpan* span : contour->GetSpans()) {
                benchmark::DoNotOptimize(span->end.x);
                ++taken.spans;
            }
        }
    }
    return taken;
}

void textOffsetsByParts(benchmark::State& state, int threads)
{
    auto page = textPage();
    const std::vector<double> distances = textDistances();
    // One thread is held on its core (as every one-thread figure).
    std::optional<PinnedThread> pinned;
    if (threads == 1)
        pinned.emplace();
    else
        utSetWorkerThreadCount(threads);
    size_t contours = 0;
    size_t spans = 0;
    double computeSeconds = 0.0;
    double takeSeconds = 0.0;
    double takeCpuSeconds = 0.0;
    const long faultsBefore = minorFaults();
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
        // Every distance taken in turn as a consumer takes it: unpacked and
        // freed (as a rebuilt or closed toolpath frees them). Part of what
        // the user waits for.
        const double takingCpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const TakenOffsets taken = takeEveryDistance(parts, false);
        takeSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - computed).count();
        takeCpuSeconds += cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - takingCpu;
        contours = taken.contours;
        spans = taken.spans;
    }
    state.counters["compute_ms"] = benchmark::Counter(computeSeconds * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["take_ms"] = benchmark::Counter(takeSeconds * 1e3, benchmark::Counter::kAvgIterations);
    // The CPU time of every thread while the results are taken.
    state.counters["cpu_take_ms"] = benchmark::Counter(takeCpuSeconds * 1e3, benchmark::Counter::kAvgIterations);
    // The CPU time of every thread and of the calling thread alone: their
    // ratio is the calling thread's share of the work.
    state.counters["cpu_all_ms"] = benchmark::Counter(
        (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processCpuBefore) * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["cpu_caller_ms"] = benchmark::Counter(
        (cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - callerCpuBefore) * 1e3, benchmark::Counter::kAvgIterations);
    // Pages the process touched for the first time (each a trip through the
    // hypervisor on a virtual machine), every thread's.
    state.counters["faults"] =
        benchmark::Counter(double(minorFaults() - faultsBefore), benchmark::Counter::kAvgIterations);
    if (!pinned)
        utSetWorkerThreadCount(0);
    state.counters["offset_contours"] = static_cast<double>(contours);
    // Every distance's offsets are held at once, packed (about 18 bytes a
    // line span, 26 an arc); one distance at a time is unpacked.
    state.counters["offset_spans"] = static_cast<double>(spans);
    state.counters["peak_MB"] = peakMegabytes();
}

void BM_TextInwardOffsets_VoronoiParts1Thread(benchmark::State& state) { textOffsetsByParts(state, 1); }
void BM_TextInwardOffsets_VoronoiParts8Threads(benchmark::State& state) { textOffsetsByParts(state, 8); }
void BM_TextInwardOffsets_VoronoiPartsNThreads(benchmark::State& state) { textOffsetsByParts(state, int(state.range(0))); }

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
    // Held on its core as our one-thread run is: the same conditions.
    const PinnedThread pinned;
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

// Clipper on 8 threads of its own, each offsetting every eighth glyph at
// every distance: how much the machine's CPU time per work grows when eight
// threads run at once (shared caches, memory, clock), beside ours.
void BM_TextInwardOffsets_Clipper8Threads(benchmark::State& state)
{
    constexpr size_t kThreads = 8;
    auto page = textPage();
    const std::vector<ClipperLib::Paths> glyphs = clipperGlyphs(*page, kFlattening, kClipperScale);
    size_t contours = 0;
    for (auto _ : state) {
        std::vector<size_t> counts(kThreads, 0);
        std::vector<std::thread> threads;
        for (size_t t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int k = 1; k <= kTextDistances; ++k) {
                    for (size_t g = t; g < glyphs.size(); g += kThreads) {
                        ClipperLib::ClipperOffset offset;
                        offset.ArcTolerance = kFlattening * kClipperScale;
                        offset.AddPaths(glyphs[g], ClipperLib::jtRound, ClipperLib::etClosedPolygon);
                        ClipperLib::Paths solution;
                        offset.Execute(solution, -0.03 * k * kClipperScale);
                        counts[t] += solution.size();
                        benchmark::DoNotOptimize(solution.data());
                    }
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        contours = 0;
        for (const size_t count : counts)
            contours += count;
    }
    state.counters["offset_contours"] = static_cast<double>(contours);
}

// Clipper again, holding every distance's offsets until the iteration ends,
// as the part-by-part call does: its peak memory is the one to compare.
std::vector<ClipperLib::Paths> clipperKeptOffsets(const std::vector<ClipperLib::Paths>& glyphs)
{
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
    return kept;
}

void BM_TextInwardOffsets_ClipperKept(benchmark::State& state)
{
    auto page = textPage();
    const std::vector<ClipperLib::Paths> glyphs = clipperGlyphs(*page, kFlattening, kClipperScale);
    size_t points = 0;
    for (auto _ : state) {
        const std::vector<ClipperLib::Paths> kept = clipperKeptOffsets(glyphs);
        points = 0;
        for (const ClipperLib::Paths& paths : kept)
            points += vertexCount(paths);
        benchmark::DoNotOptimize(kept.data());
    }
    state.counters["offset_points"] = static_cast<double>(points);
    state.counters["peak_MB"] = peakMegabytes();
}

// ---------------------------------------------------------------- peak memory

// A child run (--peak_child=ours1, ours8 or clipper): the input made, the
// peak set back, the offsets at every distance made and held once (ours
// then taken distance by distance). Prints the peak, the memory held before
// the offsets and the block pool's room (where spans lie), in megabytes.
int peakChild(const std::string& which)
{
    double before = 0.0;
    double peak = 0.0;
    if (which == "clipper") {
        std::vector<ClipperLib::Paths> glyphs;
        {
            auto page = textPage();
            glyphs = clipperGlyphs(*page, kFlattening, kClipperScale);
        }
        restartPeakMemory();
        before = statusMegabytes("VmRSS:");
        const std::vector<ClipperLib::Paths> kept = clipperKeptOffsets(glyphs);
        benchmark::DoNotOptimize(kept.data());
        peak = statusMegabytes("VmHWM:");
    } else if (which == "ours1" || which == "ours8") {
        utSetWorkerThreadCount(which == "ours1" ? 1 : 8);
        auto page = textPage();
        restartPeakMemory();
        before = statusMegabytes("VmRSS:");
        vdPartOffsets parts = vdOffsetByParts(*page, textDistances(), vdPartOffsetOptions{});
        if (parts.failed)
            return 1;
        benchmark::DoNotOptimize(parts.offsets.data());
        const TakenOffsets taken = takeEveryDistance(parts, true);
        benchmark::DoNotOptimize(taken.spans);
        peak = statusMegabytes("VmHWM:");
    } else {
        return 2;
    }
    std::printf("%.3f %.3f %.3f\n", peak, before, double(vdBlockPool::ReservedBytes()) / (1024.0 * 1024.0));
    return 0;
}

// Runs this program as a peak child; false when it failed.
bool runPeakChild(const std::string& which, double& peak, double& before, double& pool)
{
    char self[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0)
        return false;
    const std::string command = "'" + std::string(self, size_t(length)) + "' --peak_child=" + which + " 2>/dev/null";
    FILE* child = popen(command.c_str(), "r");
    if (child == nullptr)
        return false;
    const int read = std::fscanf(child, "%lf %lf %lf", &peak, &before, &pool);
    return pclose(child) == 0 && read == 3;
}

// Peaks of ours (part by part, on 1 or 8 threads) and of Clipper keeping
// its answers, each holding its input: the whole peak, and the part above
// what the input took.
void BM_TextPeakMemory(benchmark::State& state)
{
    const std::string ours = state.range(0) == 1 ? "ours1" : "ours8";
    double oursPeak = 0.0, oursBefore = 0.0, oursPool = 0.0, clipperPeak = 0.0, clipperBefore = 0.0, clipperPool = 0.0;
    for (auto _ : state) {
        if (!runPeakChild(ours, oursPeak, oursBefore, oursPool) ||
            !runPeakChild("clipper", clipperPeak, clipperBefore, clipperPool)) {
            state.SkipWithError("a peak child failed");
            return;
        }
    }
    state.counters["ours_MB"] = oursPeak;
    // The pool's room: the spans of the parts being walked and of the
    // distance being taken.
    state.counters["ours_pool_MB"] = oursPool;
    state.counters["clipper_kept_MB"] = clipperPeak;
    state.counters["peak_ratio"] = oursPeak / clipperPeak;
    state.counters["ours_added_MB"] = oursPeak - oursBefore;
    state.counters["clipper_added_MB"] = clipperPeak - clipperBefore;
    state.counters["added_ratio"] = (oursPeak - oursBefore) / (clipperPeak - clipperBefore);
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
BENCHMARK(BM_TextInwardOffsets_VoronoiParts1Thread)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_TextInwardOffsets_VoronoiParts8Threads)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_TextInwardOffsets_VoronoiPartsNThreads)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_TextDiagramOnly_Voronoi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextInwardOffsets_Clipper)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_TextInwardOffsets_Clipper8Threads)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_TextInwardOffsets_ClipperKept)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextPeakMemory)->Arg(1)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PocketPasses_Voronoi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PocketPasses_Clipper)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    constexpr std::string_view kPeakChild = "--peak_child=";
    if (argc == 2 && std::string_view(argv[1]).substr(0, kPeakChild.size()) == kPeakChild) {
        CompositionRoot root;
        return peakChild(std::string(argv[1] + kPeakChild.size()));
    }
    // Named in the context: one-thread figures from different cores differ.
    benchmark::AddCustomContext("one_thread_core", std::to_string(PinnedThread::Core()));
    // Medians of interleaved repetitions make the ratios:
    //   --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
    return runBenchmarksInHeadlessRoot(
        &argc, argv,
        {{"BM_TextInwardOffsets_Voronoi", "BM_TextInwardOffsets_Clipper"},
         {"BM_TextInwardOffsets_VoronoiParts1Thread", "BM_TextInwardOffsets_Clipper"},
         {"BM_TextInwardOffsets_VoronoiParts1Thread", "BM_TextInwardOffsets_Clipper", true},
         {"BM_TextInwardOffsets_VoronoiParts8Threads", "BM_TextInwardOffsets_Clipper"},
         // The work of every thread over the work on one: what the threads cost.
         {"BM_TextInwardOffsets_VoronoiParts8Threads", "BM_TextInwardOffsets_VoronoiParts1Thread", true},
         // The same for Clipper: what eight threads at once cost on this machine.
         {"BM_TextInwardOffsets_Clipper8Threads", "BM_TextInwardOffsets_Clipper", true},
         {"BM_PocketPasses_Voronoi", "BM_PocketPasses_Clipper"}});
}
