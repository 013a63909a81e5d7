// The relief renderer against a plain ray-casting loop (bench/reference/
// plain_raycast.h: a row-major array, the same rays, one light, built with the
// same flags, on one thread pinned to its core).
// The scene is a 1000 x 600 mm sheet at 0.5 mm cells (2000 x 1200 cells) with
// pockets and cut-through grooves, seen in perspective from the iso direction
// in a window of 2400 x 1600 pixels:
//   full:   the whole view, as a repaint with shading on renders it, on one
//           pinned thread and on every core;
//   region: the rectangle around a 12 mm tool that the simulation redraws each
//           frame, the tool stepping 20 mm along a line between frames, on
//           one pinned thread and on every core.
// Every time is wall time; the reference runs on one pinned thread.
// Before timing, the pixels where ours and the reference see material
// differently are counted on standard error (mostly the block's sides, which
// the reference leaves out). The table ends with
// the ratios ours / reference.

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "bench/pinned_thread.h"
#include "bench/ratio_reporter.h"
#include "bench/reference/plain_raycast.h"
#include "bench/relief_sheet.h"
#include "core/drawable_list.h"
#include "root/composition_root.h"
#include "tests/view3d/relief_test_view.h"
#include "view3d/drawable_relief.h"
#include "view3d/quaternion.h"
#include "view3d/relief_shading.h"
#include "view3d/relief_view.h"

namespace {

constexpr int kViewWidth = 2400;
constexpr int kViewHeight = 1600;
constexpr double kToolBoxMM = 12.0;
constexpr double kFrameStepMM = 20.0;
constexpr uint32_t kBackground = 0xB4B4FF;

struct Scene {
    Scene()
    {
        relief = benchsheet::MakeReliefSheet();
        const int columns = relief->Columns();
        const int rows = relief->Rows();
        list.Add(relief.get(), false, false);
        view.useInlay = true;
        view.backgroundBottom = view.backgroundTop;
        bcUnitQuaternion rotation = bcUnitQuaternion(-15.0f * 3.14159265f / 180.0f, {0, 0, 1});
        rotation.Multiply(bcUnitQuaternion(34.0f * 3.14159265f / 180.0f, {1, 0, 0}));
        rotation.Multiply(bcUnitQuaternion(-10.0f * 3.14159265f / 180.0f, {0, 1, 0}));
        view.camera.Trackball().SetRotation(rotation);
        view.camera.ZoomExtents(list);

        grid.columns = columns;
        grid.rows = rows;
        grid.cellSize = benchsheet::kCellMM;
        grid.minZ = -benchsheet::kThicknessMM - 0.00001;
        grid.maxZ = 0.00001;
        grid.floorZ = -0.999 * benchsheet::kThicknessMM;
        grid.heights.resize(size_t(columns) * size_t(rows));
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x)
                grid.heights[size_t(y) * size_t(columns) + size_t(x)] = relief->GetHeightAt(x, y);
        const geBox3 bounds = relief->GetBounds();
        gePoint3 l = gePoint3{bounds.minX, bounds.maxY, bounds.Width()} - bounds.Centre();
        l.Normalise();
        gePoint3 v = -view.camera.GetViewDirection();
        gePoint3 h = l + v;
        h.Normalise();
        light = {l.x, l.y, l.z, h.x, h.y, h.z, 0xFFCC00, kBackground};
        reference.assign(size_t(kViewWidth) * kViewHeight * 4, 0);
    }
    ~Scene() { list.Remove(relief.get(), false); }


    refshade::Ray RayOf(int x, int y) const
    {
        const gePoint3 p = view.camera.PixelToModel(x, y);
        gePoint3 d = view.camera.GetEyePosition() - p;
        d.Normalise();
        const double reach = 20000.0;
        return {p.x - d.x * reach / 2, p.y - d.y * reach / 2, p.z - d.z * reach / 2,
                d.x * reach, d.y * reach, d.z * reach};
    }

    void RenderReference(const z3kImageRect& rect)
    {
        refshade::Render(grid, light, kViewWidth, kViewHeight, rect.y0, rect.y1, rect.x0, rect.x1,
                         [this](int x, int y) { return RayOf(x, y); }, reference);
    }

    // The pixel rectangle the simulation redraws for a frame.
    z3kImageRect FrameRect(int frame) const
    {
        const double x = 30.0 + std::fmod(frame * kFrameStepMM, 940.0);
        const double y = 100.0;
        z3kPixelRect corners;
        view.camera.ProjectBoxToRect(geBox3({x - kToolBoxMM, y - kToolBoxMM, -benchsheet::kThicknessMM},
                                            {x + kToolBoxMM, y + kToolBoxMM, 0.0}),
                                     corners);
        return view.ClampRectToView({corners.left - 1, corners.top - 1, corners.right + 2, corners.bottom + 2});
    }

    std::unique_ptr<rlfDrawableRelief> relief;
    z3kDrawableList list;
    // The tests' windowless view, in perspective, with the inlay colour on
    // and a plain background.
    ReliefTestView view{kViewWidth, kViewHeight, false};
    refshade::Grid grid;
    refshade::Light light;
    std::vector<uint8_t> reference;
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void OursFull1Thread(benchmark::State& state)
{
    Scene& scene = TheScene();
    PinnedThread pinned;
    for (auto _ : state)
        benchmark::DoNotOptimize(scene.relief->RenderView(&scene.view));
}

// CPU time of every thread of the program, in milliseconds.
double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) * 1e-6;
}

void OursFullAllThreads(benchmark::State& state)
{
    Scene& scene = TheScene();
    const double cpuBefore = processCpuMs();
    for (auto _ : state)
        benchmark::DoNotOptimize(scene.relief->RenderView(&scene.view));
    state.counters["threads"] = utWorkerThreadCount();
    // The work of all threads per render: beside the one-thread time it
    // shows what sharing the rows costs, however busy the machine is.
    state.counters["all_threads_cpu_ms"] = (processCpuMs() - cpuBefore) / double(state.iterations());
}

void ReferenceFull(benchmark::State& state)
{
    Scene& scene = TheScene();
    PinnedThread pinned;
    for (auto _ : state) {
        scene.RenderReference({0, 0, kViewWidth, kViewHeight});
        benchmark::DoNotOptimize(scene.reference.data());
    }
}

void OursRegion(benchmark::State& state)
{
    Scene& scene = TheScene();
    PinnedThread pinned;
    int frame = 0;
    for (auto _ : state) {
        const z3kImageRect rect = scene.FrameRect(frame++);
        benchmark::DoNotOptimize(scene.relief->Render(rect.x0, rect.y0, rect.x1, rect.y1, &scene.view));
    }
}

// The same frames' rectangles with their rows shared by every core, as the
// simulation redraws them.
void OursRegionAllThreads(benchmark::State& state)
{
    Scene& scene = TheScene();
    int frame = 0;
    for (auto _ : state) {
        const z3kImageRect rect = scene.FrameRect(frame++);
        benchmark::DoNotOptimize(scene.relief->Render(rect.x0, rect.y0, rect.x1, rect.y1, &scene.view));
    }
    state.counters["threads"] = utWorkerThreadCount();
}

void ReferenceRegion(benchmark::State& state)
{
    Scene& scene = TheScene();
    PinnedThread pinned;
    int frame = 0;
    for (auto _ : state) {
        scene.RenderReference(scene.FrameRect(frame++));
        benchmark::DoNotOptimize(scene.reference.data());
    }
}

// Where one image shows background and the other material.
void CompareWithReference()
{
    Scene& scene = TheScene();
    scene.relief->RenderView(&scene.view);
    scene.RenderReference({0, 0, kViewWidth, kViewHeight});
    long differing = 0;
    long material = 0;
    for (int y = 0; y < kViewHeight; ++y)
        for (int x = 0; x < kViewWidth; ++x) {
            const uint8_t* ours = scene.view.image.PixelAtWindow(x, y);
            const uint8_t* ref = scene.reference.data() + (size_t(kViewHeight - y - 1) * kViewWidth + x) * 4;
            const bool oursMaterial = (uint32_t(ours[0]) << 16 | uint32_t(ours[1]) << 8 | ours[2]) != kBackground;
            const bool refMaterial = (uint32_t(ref[0]) << 16 | uint32_t(ref[1]) << 8 | ref[2]) != kBackground;
            material += oursMaterial ? 1 : 0;
            differing += oursMaterial != refMaterial ? 1 : 0;
        }
    // A fingerprint of our image, so that builds can be compared pixel for
    // pixel: it must not change with the thread count or with speed work.
    uint64_t fingerprint = 14695981039346656037ull;
    for (const uint8_t byte : scene.view.image.pixels)
        fingerprint = (fingerprint ^ byte) * 1099511628211ull;
    std::cerr << "full view fingerprint " << std::hex << fingerprint << std::dec << "\n";
    std::cerr << "full view: " << material << " material pixels of " << long(kViewWidth) * kViewHeight << "; "
              << differing << " pixels where the reference sees material differently\n";
    const z3kImageRect rect = scene.FrameRect(3);
    std::cerr << "region of a frame: " << rect.x1 - rect.x0 << " x " << rect.y1 - rect.y0 << " pixels\n";
}

}  // namespace

int main(int argc, char** argv)
{
    CompositionRoot root;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    CompareWithReference();
    benchmark::RegisterBenchmark("OursFull1Thread", OursFull1Thread)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("OursFullAllThreads", OursFullAllThreads)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("ReferenceFull", ReferenceFull)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("OursRegion", OursRegion)->Unit(benchmark::kMicrosecond)->UseRealTime();
    benchmark::RegisterBenchmark("OursRegionAllThreads", OursRegionAllThreads)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("ReferenceRegion", ReferenceRegion)->Unit(benchmark::kMicrosecond)->UseRealTime();
    RatioReporter reporter(std::vector<BenchRatioPair>{{"OursFull1Thread", "ReferenceFull"},
                                                       {"OursFullAllThreads", "ReferenceFull"},
                                                       {"OursRegion", "ReferenceRegion"},
                                                       {"OursRegionAllThreads", "ReferenceRegion"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
