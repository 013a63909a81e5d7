// The material simulation's cutting kernel against a plain row-span stamp
// loop of exactly the same job (bench/reference/row_span_stamp.h: same grid,
// tool, stamp positions and Z, a row-major array, a plain min loop per tool
// shape, built with the same flags and compiled for AVX-512, AVX2 and the
// baseline as our loops are, the processor's own taken at run time; pinned to
// one core). The block is
// 600 x 400 mm at 0.25 mm cells (2400 x 1600 cells); the jobs are rasters of
// about 100 m of feed:
//   level:  zig-zag lines at one depth (the V-bit cuts them as swept bands,
//           the end mill stamp by stamp),
//   varying: the same lines in 5 mm moves whose Z follows a wave, as a 3D
//           finishing pass does, so every tool stamps.
// Ours runs as the simulation cuts, moves in batches, on 1, 6 and 8 worker
// threads (each thread lowering strips of whole tiles); its cells examined
// per second, as bytes, stand beside a plain min loop over the whole grid
// (PlainMinLoop: how near memory bandwidth the kernel comes). Before timing,
// each of our grids is compared with the reference's (largest
// height difference, reported on standard error). The table ends with the
// ratios ours / reference (wall and CPU time), eight threads / one (wall
// time), and the CPU time of every thread of the program on eight threads
// over one thread's (the all_threads_cpu_ms counters). Run with
// --benchmark_repetitions=N --benchmark_enable_random_interleaving=true for
// ratios of medians of interleaved repetitions.
// The reference also runs on 6 and 8 threads (Reference6Threads,
// Reference8Threads: bands of whole columns taken in turn, every stamp clipped
// to its band, in one pass over the whole job): its own eight / one ratio is
// what this machine gives the simplest parallel loop, the yardstick for ours,
// and ours on eight threads over it on eight the fair comparison.
// The runs above cut a block whose cells the calling thread has just set
// back to the top, as a later toolpath finds the cells an earlier one cut:
// every tile has its array. OursFresh1Threads and OursFresh8Threads cut the
// block as the simulation form resets it (every tile at the top, without an
// array), as the first toolpath of a simulation does: each tile gets its
// array from the thread that first cuts it, and that is timed too.
// Machine/LineTransfer and Machine/WakeSevenSleeping measure what any work
// shared between threads pays on this machine: a cache line passed between
// two cores, and sleeping threads woken for a call.
// Copies8Threads cuts eight whole jobs at once, one per thread, each into a
// grid of its own, as our one-thread run cuts one: work that shares nothing,
// whose CPU time per job over the one-thread run's is what this machine adds
// when every core is busy. CPU time on a shared machine also holds what the
// others' load costs every thread: scripts/bench-work counts the instructions
// of each job on one thread and on eight (--skip_reference_check leaves out
// the comparison below).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <iostream>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>

#include "bench/headless_root.h"
#include "bench/pinned_thread.h"
#include "bench/ratio_reporter.h"
#include "bench/reference/row_span_stamp.h"
#include "core/relief.h"
#include "machining/cut_queue.h"
#include "machining/height_map_cutter.h"
#include "platform/worker_threads.h"
#include "tests/machining/shape_cutter.h"

namespace {

constexpr float kBlockWidthMM = 600.0f;
constexpr float kBlockHeightMM = 400.0f;
constexpr float kCellMM = 0.25f;
constexpr float kTop = 0.0f;
constexpr double kDepthMM = 3.0;
constexpr double kMarginMM = 5.0;
constexpr double kJobLengthMM = 100000.0;
constexpr double kWaveMoveMM = 5.0;
constexpr double kWaveLengthMM = 40.0;
constexpr float kSameHeightMM = 0.01f;
// Worker threads of the parallel runs: at most 6 on a machine shared with
// builds.
constexpr int kThreads = 6;
// And on eight, the machine's every core.
constexpr int kAllThreads = 8;

enum class Job { Level, Varying };

// A zig-zag raster: lines along X joined by short stepovers, from a plunge at
// the lower left, with as many lines as make about 100 m of feed. On the
// varying job each line is cut in short moves whose depth follows a wave
// between 1 and 3 mm.
std::vector<refcut::Move> rasterJob(Job job)
{
    const double lineLength = kBlockWidthMM - 2 * kMarginMM;
    const int lines = int(kJobLengthMM / lineLength);
    const double stepover = (kBlockHeightMM - 2 * kMarginMM) / double(lines - 1);
    auto depthAt = [job](double x) {
        if (job == Job::Level)
            return -kDepthMM;
        return -2.0 - std::sin(2 * std::numbers::pi * x / kWaveLengthMM);
    };
    std::vector<refcut::Move> moves;
    double x = kMarginMM;
    double y = kMarginMM;
    moves.push_back({x, y, 5.0, false});
    moves.push_back({x, y, depthAt(x), false});
    for (int line = 0; line < lines; ++line) {
        const double direction = line % 2 == 0 ? 1.0 : -1.0;
        const double endX = x + direction * lineLength;
        if (job == Job::Level) {
            moves.push_back({endX, y, depthAt(endX), true});
        } else {
            const int pieces = int(std::lround(lineLength / kWaveMoveMM));
            for (int k = 1; k <= pieces; ++k) {
                const double px = x + direction * lineLength * k / pieces;
                moves.push_back({px, y, depthAt(px), true});
            }
        }
        x = endX;
        if (line + 1 < lines) {
            y += stepover;
            moves.push_back({x, y, depthAt(x), true});
        }
    }
    return moves;
}

const std::vector<refcut::Move>& jobMoves(Job job)
{
    static const std::vector<refcut::Move> level = rasterJob(Job::Level);
    static const std::vector<refcut::Move> varying = rasterJob(Job::Varying);
    return job == Job::Level ? level : varying;
}

struct ToolCase {
    const char* name;
    testcut::ShapeSpec spec;
    refcut::Shape referenceShape;
};

const ToolCase kTools[] = {
    {"EndMill6mm", {testcut::Shape::EndMill, 3.0f, 0.0, 0.0f}, refcut::Shape::Flat},
    {"VBit90deg6mm", {testcut::Shape::VBit, 3.0f, 90.0, 0.0f}, refcut::Shape::Cone},
    {"BallNose6mm", {testcut::Shape::BallNose, 3.0f, 0.0, 0.0f}, refcut::Shape::Sphere},
};

refcut::Tool referenceTool(const ToolCase& tool)
{
    return {tool.referenceShape, tool.spec.radius, mcConeSlope(tool.spec.angleDeg)};
}

// Our kernel cuts the job as the simulation does: moves queued and cut in
// batches of about mcCutBatchCells (mcCutQueue), each on the worker threads
// set while the next is queued; answers the cells examined.
uint64_t cutMoves(rlfRelief& grid, testcut::ShapeCutter& cutter, const std::vector<refcut::Move>& moves)
{
    cutter.BeginSimulation(&grid, nullptr);
    {
        mcCutQueue queue(cutter, grid);
        gePoint3 previous(moves.front().x, moves.front().y, moves.front().z);
        bool previousWasFeed = false;
        for (size_t i = 1; i < moves.size(); ++i) {
            const refcut::Move& move = moves[i];
            const gePoint3 end(move.x, move.y, move.z);
            if (queue.Add({previous, end, move.feed ? !previousWasFeed : true, kTop, utUnits::Millimetres})) {
                queue.FinishBatch();
                queue.StartBatch();
            }
            previous = end;
            previousWasFeed = move.feed;
        }
        queue.CutAll();
    }
    const uint64_t visits = cutter.Cache().cellVisits;
    cutter.EndSimulation();
    return visits;
}

// The same on that many worker threads.
uint64_t cutOurs(rlfRelief& grid, testcut::ShapeCutter& cutter, const std::vector<refcut::Move>& moves, int threads)
{
    utSetWorkerThreadCount(threads);
    const uint64_t visits = cutMoves(grid, cutter, moves);
    utSetWorkerThreadCount(0);
    return visits;
}

// The timed cut, a function of its own so that callgrind can count it alone
// (--toggle-collect='*timedCut*'). That counts the calling thread only: the
// worker threads never enter it, so scripts/bench-work takes eight threads'
// instructions from whole runs.
[[gnu::noinline]] uint64_t timedCut(rlfRelief& grid, testcut::ShapeCutter& cutter,
                                    const std::vector<refcut::Move>& moves, int threads)
{
    return cutOurs(grid, cutter, moves, threads);
}

rlfRelief makeGrid()
{
    return rlfRelief(int(kBlockWidthMM / kCellMM), int(kBlockHeightMM / kCellMM), kBlockWidthMM, kBlockHeightMM);
}

// CPU time of every thread of the program, in milliseconds.
double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) * 1e-6;
}

void runOurs(benchmark::State& state, const ToolCase& tool, Job job, int threads, bool fresh)
{
    // One thread runs pinned to its core.
    std::optional<PinnedThread> pinned;
    if (threads == 1)
        pinned.emplace();
    rlfRelief grid = makeGrid();
    testcut::ShapeCutter cutter(tool.spec);
    const std::vector<refcut::Move>& moves = jobMoves(job);
    // A first cut gives every tile under the job its array, as an earlier
    // simulation would have (a fresh block's arrays come from the memory the
    // allocator kept of them).
    grid.ResetHeights(kTop, true);
    cutOurs(grid, cutter, moves, 1);
    uint64_t visits = 0;
    double cutCpuMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        grid.ResetHeights(kTop, fresh);
        const double cpuBefore = processCpuMs();
        state.ResumeTiming();
        visits += timedCut(grid, cutter, moves, threads);
        benchmark::DoNotOptimize(grid.GetHeightAt(100, 100));
        cutCpuMs += processCpuMs() - cpuBefore;
    }
    // The work of all threads per job: beside the one-thread figure it shows
    // what sharing the cut costs, however busy the machine is.
    state.counters["all_threads_cpu_ms"] = cutCpuMs / double(state.iterations());
    state.counters["cell_visits/s"] = benchmark::Counter(double(visits), benchmark::Counter::kIsRate);
    // Each cell examined is one height read (and written back): its bytes
    // per second set beside the plain min loop's.
    state.SetBytesProcessed(int64_t(visits * sizeof(float)));
}

// What this machine gives work that shares nothing: as many whole jobs at
// once as threads, each cut on one thread of its own into its own grid by its
// own cutter, as the one-thread run cuts it. Its CPU time per job over the
// one-thread run's is the machine's part of what eight threads cost (cores
// slower when all are busy, or taken by other work on the host); ours on
// eight threads over it, what sharing one job out costs beyond that. (The
// copies hold a grid and a plan each, several times the memory ours does.)
void runCopies(benchmark::State& state, const ToolCase& tool, Job job, int copies)
{
    struct Copy {
        rlfRelief grid = makeGrid();
        testcut::ShapeCutter cutter;
        explicit Copy(const ToolCase& tool) : cutter(tool.spec) {}
    };
    std::vector<std::unique_ptr<Copy>> all;
    const std::vector<refcut::Move>& moves = jobMoves(job);
    for (int k = 0; k < copies; ++k) {
        Copy& copy = *all.emplace_back(std::make_unique<Copy>(tool));
        copy.grid.ResetHeights(kTop, true);
        cutOurs(copy.grid, copy.cutter, moves, 1);
    }
    // Each copy cuts on the thread calling it.
    utSetWorkerThreadCount(1);
    double cutCpuMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (const std::unique_ptr<Copy>& copy : all)
            copy->grid.ResetHeights(kTop, false);
        const double cpuBefore = processCpuMs();
        state.ResumeTiming();
        std::vector<std::thread> threads;
        for (const std::unique_ptr<Copy>& copy : all)
            threads.emplace_back([&copy, &moves] { cutMoves(copy->grid, copy->cutter, moves); });
        for (std::thread& thread : threads)
            thread.join();
        cutCpuMs += processCpuMs() - cpuBefore;
    }
    utSetWorkerThreadCount(0);
    // Per job, as ours reports its one job.
    state.counters["all_threads_cpu_ms"] = cutCpuMs / double(state.iterations()) / double(copies);
}

// How near memory bandwidth the kernel comes: a plain min loop over every
// height of the same grid (row-major, as the compiler vectorises it), its
// bytes read (and written) per second.
void runPlainMinLoop(benchmark::State& state)
{
    std::vector<float> heights(size_t(kBlockWidthMM / kCellMM) * size_t(kBlockHeightMM / kCellMM), kTop);
    float level = kTop;
    for (auto _ : state) {
        level -= 0.001f;
        for (float& height : heights)
            height = std::min(height, level);
        benchmark::DoNotOptimize(heights.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(heights.size() * sizeof(float)));
}

// --- What sharing costs on this machine -----------------------------------
//
// Beside the cut's eight-thread CPU time, two figures of the machine itself:
// how long one cache line takes to pass from one core to another (two
// threads, each held on its core, taking turns to write one word: the median
// over every pair of cores, one way), and what waking the seat threads
// costs when they sleep, as they do between batches: the caller's notify,
// and the time until the last of them runs (medians over the iterations).

bool holdOnCore(int core)
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    return pthread_setaffinity_np(pthread_self(), sizeof(one), &one) == 0;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2), values.end());
    return values[values.size() / 2];
}

void runLineTransfer(benchmark::State& state)
{
    constexpr uint32_t kRounds = 20000;
    const int cores = std::min(int(std::thread::hardware_concurrency()), CPU_SETSIZE);
    std::vector<double> pairs;
    for (auto _ : state) {
        pairs.clear();
        for (int a = 0; a < cores; ++a)
            for (int b = a + 1; b < cores; ++b) {
                alignas(64) std::atomic<uint32_t> turn{0};
                std::atomic<bool> heldA{false};
                std::atomic<bool> heldB{false};
                std::thread other([&] {
                    heldB = holdOnCore(b);
                    for (uint32_t k = 0; k < kRounds; ++k) {
                        while (turn.load(std::memory_order_acquire) != 2 * k + 1)
                            ;
                        turn.store(2 * k + 2, std::memory_order_release);
                    }
                });
                double nanoseconds = 0;
                std::thread self([&] {
                    heldA = holdOnCore(a);
                    const auto start = std::chrono::steady_clock::now();
                    for (uint32_t k = 0; k < kRounds; ++k) {
                        turn.store(2 * k + 1, std::memory_order_release);
                        while (turn.load(std::memory_order_acquire) != 2 * k + 2)
                            ;
                    }
                    nanoseconds = double(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                             std::chrono::steady_clock::now() - start)
                                             .count());
                });
                self.join();
                other.join();
                if (heldA && heldB)
                    pairs.push_back(nanoseconds / (2.0 * kRounds));
            }
    }
    state.counters["line_transfer_ns"] = median(pairs);
    state.counters["core_pairs"] = double(pairs.size());
}

void runWakeSleeping(benchmark::State& state)
{
    const int sleepers = kAllThreads - 1;
    using Clock = std::chrono::steady_clock;
    std::atomic<uint32_t> call{0};
    std::atomic<int> awake{0};
    std::vector<std::atomic<Clock::rep>> wokeAt(static_cast<size_t>(sleepers));
    std::vector<std::thread> threads;
    for (int k = 0; k < sleepers; ++k)
        threads.emplace_back([&, k] {
            for (uint32_t seen = 0;;) {
                call.wait(seen, std::memory_order_acquire);
                seen = call.load(std::memory_order_acquire);
                if (seen == ~uint32_t(0))
                    return;
                wokeAt[size_t(k)] = Clock::now().time_since_epoch().count();
                awake.fetch_add(1, std::memory_order_acq_rel);
            }
        });
    std::vector<double> notify;
    std::vector<double> lastAwake;
    for (auto _ : state) {
        state.PauseTiming();
        // Long past any spinning before a wait sleeps.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        awake = 0;
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        call.fetch_add(1, std::memory_order_acq_rel);
        call.notify_all();
        const Clock::time_point notified = Clock::now();
        while (awake.load(std::memory_order_acquire) < sleepers)
            std::this_thread::yield();
        Clock::rep last = start.time_since_epoch().count();
        for (const std::atomic<Clock::rep>& at : wokeAt)
            last = std::max(last, at.load());
        notify.push_back(std::chrono::duration<double, std::micro>(notified - start).count());
        lastAwake.push_back(std::chrono::duration<double, std::micro>(Clock::duration(last) -
                                                                       start.time_since_epoch())
                                .count());
    }
    call.store(~uint32_t(0), std::memory_order_release);
    call.notify_all();
    for (std::thread& thread : threads)
        thread.join();
    state.counters["notify_us"] = median(notify);
    state.counters["last_awake_us"] = median(lastAwake);
}

void runReference(benchmark::State& state, const ToolCase& tool, Job job)
{
    refcut::Grid grid(int(kBlockWidthMM / kCellMM), int(kBlockHeightMM / kCellMM), kBlockWidthMM, kBlockHeightMM);
    const refcut::Tool referenceCutter = referenceTool(tool);
    const std::vector<refcut::Move>& moves = jobMoves(job);
    PinnedThread pinned;
    uint64_t stamps = 0;
    double cutCpuMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        grid.Fill(kTop);
        const double cpuBefore = processCpuMs();
        state.ResumeTiming();
        stamps += refcut::CutJob(grid, referenceCutter, moves, kTop);
        benchmark::DoNotOptimize(grid.At(100, 100));
        cutCpuMs += processCpuMs() - cpuBefore;
    }
    state.counters["all_threads_cpu_ms"] = cutCpuMs / double(state.iterations());
    state.counters["stamps/s"] = benchmark::Counter(double(stamps), benchmark::Counter::kIsRate);
}

void runReferenceOnThreads(benchmark::State& state, const ToolCase& tool, Job job, int threads)
{
    refcut::Grid grid(int(kBlockWidthMM / kCellMM), int(kBlockHeightMM / kCellMM), kBlockWidthMM, kBlockHeightMM);
    const refcut::Tool referenceCutter = referenceTool(tool);
    const std::vector<refcut::Move>& moves = jobMoves(job);
    uint64_t stamps = 0;
    double cutCpuMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        grid.Fill(kTop);
        const double cpuBefore = processCpuMs();
        state.ResumeTiming();
        stamps += refcut::CutJobOnThreads(grid, referenceCutter, moves, kTop, threads);
        benchmark::DoNotOptimize(grid.At(100, 100));
        cutCpuMs += processCpuMs() - cpuBefore;
    }
    state.counters["all_threads_cpu_ms"] = cutCpuMs / double(state.iterations());
    state.counters["stamps/s"] = benchmark::Counter(double(stamps), benchmark::Counter::kIsRate);
}

// Both cut the same material: how many cells differ, and by how much at
// most. The table square root and bands against stamps differ by a little;
// cells right on the tool's edge may fall either way (the reference rounds
// its chord, ours tests each cell's distance), and where the depth varies
// such a cell differs by as much as the depth does.
void compareWithReference(const ToolCase& tool, Job job, const char* jobName)
{
    rlfRelief ours = makeGrid();
    ours.ResetHeights(kTop, true);
    testcut::ShapeCutter cutter(tool.spec);
    cutOurs(ours, cutter, jobMoves(job), 1);
    refcut::Grid reference(ours.Columns(), ours.Rows(), kBlockWidthMM, kBlockHeightMM);
    reference.Fill(kTop);
    refcut::CutJob(reference, referenceTool(tool), jobMoves(job), kTop);
    float largest = 0;
    int differing = 0;
    for (int row = 0; row < ours.Rows(); ++row)
        for (int column = 0; column < ours.Columns(); ++column) {
            const float difference = std::fabs(ours.GetHeightAt(column, row) - reference.At(column, row));
            largest = std::max(largest, difference);
            differing += difference > kSameHeightMM ? 1 : 0;
        }
    std::cerr << tool.name << "/" << jobName << ": " << differing << " of " << ours.Columns() * ours.Rows()
              << " cells differ from the reference by more than " << kSameHeightMM << " mm, at most by " << largest
              << " mm\n";
    // The reference's bands on eight threads cut its one-thread grid exactly.
    refcut::Grid banded(ours.Columns(), ours.Rows(), kBlockWidthMM, kBlockHeightMM);
    banded.Fill(kTop);
    refcut::CutJobOnThreads(banded, referenceTool(tool), jobMoves(job), kTop, kAllThreads);
    if (banded.heights != reference.heights)
        std::cerr << tool.name << "/" << jobName << ": the reference on " << kAllThreads
                  << " threads cuts a different grid\n";
}

}  // namespace

int main(int argc, char** argv)
{
    CompositionRoot root;
    // --skip_reference_check leaves the grids uncompared: a run under
    // callgrind, counting the instructions of our cut alone, would spend most
    // of its time cutting the reference.
    bool checkReference = true;
    for (int k = 1; k < argc; ++k)
        if (std::string_view(argv[k]) == "--skip_reference_check") {
            checkReference = false;
            std::copy(argv + k + 1, argv + argc + 1, argv + k);  // the closing null too
            --argc;
            break;
        }
    benchmark::Initialize(&argc, argv);
    // Named in the context: one-thread figures from different cores differ.
    benchmark::AddCustomContext("one_thread_core", std::to_string(PinnedThread::Core()));
    const std::pair<Job, const char*> jobs[] = {{Job::Level, "level"}, {Job::Varying, "varying"}};
    for (const auto& [job, jobName] : jobs) {
        for (const ToolCase& tool : kTools) {
            if (job == Job::Level && tool.referenceShape == refcut::Shape::Sphere)
                continue;  // a level pass of the ball nose adds nothing to the end mill's
            if (checkReference)
                compareWithReference(tool, job, jobName);
            const std::string suffix = std::string("/") + tool.name + "/" + jobName;
            for (const int threads : {1, kThreads, kAllThreads})
                benchmark::RegisterBenchmark(("Ours" + std::to_string(threads) + "Threads" + suffix).c_str(), runOurs,
                                             tool, job, threads, false)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            for (const int threads : {1, kAllThreads})
                benchmark::RegisterBenchmark(("OursFresh" + std::to_string(threads) + "Threads" + suffix).c_str(),
                                             runOurs, tool, job, threads, true)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            benchmark::RegisterBenchmark(("Copies" + std::to_string(kAllThreads) + "Threads" + suffix).c_str(),
                                         runCopies, tool, job, kAllThreads)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark(("Reference" + suffix).c_str(), runReference, tool, job)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            for (const int threads : {kThreads, kAllThreads})
                benchmark::RegisterBenchmark(("Reference" + std::to_string(threads) + "Threads" + suffix).c_str(),
                                             runReferenceOnThreads, tool, job, threads)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
        }
    }
    benchmark::RegisterBenchmark("PlainMinLoop/grid", runPlainMinLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("Machine/LineTransfer", runLineTransfer)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->UseRealTime();
    benchmark::RegisterBenchmark("Machine/WakeSevenSleeping", runWakeSleeping)
        ->Unit(benchmark::kMicrosecond)
        ->Iterations(100)
        ->UseRealTime();
    const std::string ours6 = "Ours" + std::to_string(kThreads) + "Threads";
    const std::string ours8 = "Ours" + std::to_string(kAllThreads) + "Threads";
    const std::string reference8 = "Reference" + std::to_string(kAllThreads) + "Threads";
    const std::string copies8 = "Copies" + std::to_string(kAllThreads) + "Threads";
    const std::string cpuOfAll = "all_threads_cpu_ms";
    const std::string fresh1 = "OursFresh1Threads";
    const std::string fresh8 = "OursFresh" + std::to_string(kAllThreads) + "Threads";
    RatioReporter reporter(std::vector<BenchRatioPair>{
        // One thread against the plain loop: wall time, and the CPU time it
        // cost (on a busy machine the wall time is also what others took).
        {"Ours1Threads", "Reference"},
        {"Ours1Threads", "Reference", true},
        {ours6, "Reference"},
        {ours8, "Reference"},
        // Thread scaling (wall time): below 1/5 the eight threads are five
        // times as fast as one.
        {ours6, "Ours1Threads"},
        {ours8, "Ours1Threads"},
        // What sharing the cut costs: the CPU time of every thread of the
        // program over one thread's, measurable on a busy machine too.
        {ours6, "Ours1Threads", false, cpuOfAll},
        {ours8, "Ours1Threads", false, cpuOfAll},
        // Of that, the machine's part (independent jobs on every core at
        // once, per job, over one thread's), and what is left to sharing.
        {copies8, "Ours1Threads", false, cpuOfAll},
        {ours8, copies8, false, cpuOfAll},
        // The plain loop's own scaling and cost on this machine, and ours
        // against it on as many threads.
        {reference8, "Reference"},
        {reference8, "Reference", false, cpuOfAll},
        {ours8, reference8},
        // The first toolpath of a simulation: what giving the tiles their
        // arrays adds on one thread, and the same figures on eight.
        {fresh1, "Ours1Threads", true},
        {fresh8, fresh1},
        {fresh8, fresh1, false, cpuOfAll}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
