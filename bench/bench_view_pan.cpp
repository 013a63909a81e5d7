// Panning the 2D view: a 1920 x 1080 view of a whole page of text (the text
// benchmark's 50 lines of DejaVu Sans, 5 mm high) dragged by the hand, 120
// frames of a steady drag (7 pixels right and 4 down a frame), each frame
// PanBy as the pan tool calls it. Every frame of every pan is timed, the program's very
// first pan included (a fixed count of pans, so Google Benchmark calls the
// function once and no pan is spent estimating): the slowest frame
// (frame_max_ms), the median (frame_median_ms) and the slowest of the first
// two frames of a pan (first_frames_max_ms), each also as the thread's CPU
// time (the _cpu_ms counters), which a busy machine inflates less. Each pan
// starts from a fully
// painted view, as a pan does after the view is shown. The last frame's
// fingerprint is printed on standard error.
//
// Beside it, the reference of a plain QPainter program: every frame the
// whole view filled and the page's contours, kept as one QPainterPath in
// world units (curves as curves), drawn through the view's transform with
// the view's one-pixel cosmetic pen.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/text_page.h"
#include "bench/view_bench_document.h"
#include "cad/cad_layer.h"
#include "cad/cad_layer_manager.h"
#include "cad/cad_tool.h"
#include "cad/drawing_document.h"
#include "cad/selection_list.h"
#include "cad/undo_manager.h"
#include "cad/view.h"
#include "core/contour_group.h"
#include "root/composition_root.h"
#include "text/text_block.h"
#include "text/ttf_font.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFrames = 120;
constexpr QPoint kFrameStep(7, 4);

struct Page {
    Page()
    {
        font.reset(txtTtfFont::FromFile(kBenchFontPath, 0, "DejaVu Sans", 400, false, 10.0));
        auto* block = new txtBlock(benchPageOfText(), *font, 0, 0, gePoint2{1, 0}, false);
        block->PlaceAtHeight(5.0, {10, 280}, 0);
        auto* layer = new kxCadLayer("Text");
        document.layers.AddLayer(layer, -1);
        layer->AddObject(block);
        vdContourGroup outlines(true);
        block->AppendContours(outlines, 0.01, nullptr);
        for (vdContour* contour : outlines.GetContours())
            appendContourToPath(*contour, path);
        bounds = block->GetBounds();
    }
    std::unique_ptr<txtTtfFont> font;
    BenchDrawingDocument document;
    QPainterPath path;
    geBox2 bounds;
};

Page& ThePage()
{
    static Page page;
    return page;
}

// A view showing the whole page, as after a zoom to it: every frame of the
// pan draws every glyph of the page.
void startView(kxCadImageView& view, const Page& page)
{
    view.SetViewSize(kWidth, kHeight);
    view.ZoomToBox(page.bounds, kxCadImageView::kZoomBorder);
    view.PaintAll();
}

// A frame's wall time and the calling thread's CPU time, in milliseconds:
// on a machine busy with other work the CPU time still shows the frame's own
// cost.
struct FrameTimes {
    std::vector<double> wall;
    std::vector<double> cpu;
};

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) * 1e-6;
}

template <typename Frame>
void timeFrame(FrameTimes& times, Frame&& frame)
{
    const double cpuBefore = threadCpuMs();
    const auto begin = std::chrono::steady_clock::now();
    frame();
    times.wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
    times.cpu.push_back(threadCpuMs() - cpuBefore);
}

void recordFrames(benchmark::State& state, const std::vector<double>& frames, const std::string& suffix)
{
    double firstFrames = 0.0;
    for (size_t pan = 0; pan + 1 < frames.size(); pan += kFrames)
        firstFrames = std::max({firstFrames, frames[pan], frames[pan + 1]});
    std::vector<double> sorted = frames;
    std::sort(sorted.begin(), sorted.end());
    state.counters["first_frames_max" + suffix] = firstFrames;
    state.counters["frame_max" + suffix] = sorted.back();
    state.counters["frame_median" + suffix] = sorted[sorted.size() / 2];
}

void recordFrames(benchmark::State& state, const FrameTimes& times)
{
    recordFrames(state, times.wall, "_ms");
    recordFrames(state, times.cpu, "_cpu_ms");
}

void BM_PanFrames(benchmark::State& state)
{
    Page& page = ThePage();
    kxCadImageView view(&page.document, nullptr);
    page.document.view = &view;
    FrameTimes all;
    for (auto _ : state) {
        state.PauseTiming();
        startView(view, page);
        state.ResumeTiming();
        QPoint grab(kWidth / 2, kHeight / 2);
        for (int frame = 0; frame < kFrames; ++frame) {
            timeFrame(all, [&] {
                const gePoint2 from = view.PixelToWorld(grab);
                const gePoint2 to = view.PixelToWorld(grab + kFrameStep);
                view.PanBy(from, to);
            });
        }
        benchmark::DoNotOptimize(view.GetImage().constBits());
    }
    std::cerr << "last frame fingerprint " << std::hex << imageFingerprint(view.GetImage()) << std::dec << "\n";
    page.document.view = nullptr;
    recordFrames(state, all);
}

void BM_QPainterPathFrames(benchmark::State& state)
{
    Page& page = ThePage();
    kxCadImageView view(&page.document, nullptr);
    startView(view, page);
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    FrameTimes all;
    for (auto _ : state) {
        gePoint2 origin = view.PixelToWorld(QPoint(0, 0));
        const double scale = view.GetScale();
        for (int frame = 0; frame < kFrames; ++frame) {
            timeFrame(all, [&] {
                origin.x -= kFrameStep.x() / scale;
                origin.y += kFrameStep.y() / scale;
                paintReferenceFrame(image, page.path, origin, scale);
            });
        }
        benchmark::DoNotOptimize(image.constBits());
    }
    recordFrames(state, all);
}

}  // namespace

int main(int argc, char** argv)
{
    // QPainter on images needs the GUI application (offscreen, no display).
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    CompositionRoot root;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    constexpr int kPans = 8;
    benchmark::RegisterBenchmark("BM_PanFrames", BM_PanFrames)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(kPans)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_QPainterPathFrames", BM_QPainterPathFrames)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(kPans)
        ->UseRealTime();
    RatioReporter reporter(std::vector<BenchRatioPair>{{"BM_PanFrames", "BM_QPainterPathFrames"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
