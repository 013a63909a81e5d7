// Rotating the 3D view on a machine without a GPU: the real z3kGraphicsView
// on screen with a 1000 x 600 mm relief of 0.5 mm cells, the left button
// held and the mouse moved a few pixels before each frame, each frame
// painted and presented at once (repaint). Sizes 2400 x 1600 and
// 1560 x 1076, presented both ways: RotateGl through the GL widget (Mesa's
// software renderer here), RotateRaster with QPainter into the window's
// ordinary backing store, which the view picks without a GPU.
// The references do the presenting alone, in a window of the same size:
// ReferenceGl a plain QOpenGLWidget that only clears, ReferenceRaster a plain
// widget drawing a same-size picture, changed every frame. Each is the least
// any frame presented that way costs here.
// Run it under an X server whose screen holds the window, e.g.
//   Xvfb :9 -screen 0 2600x1800x24 & DISPLAY=:9 bench_view3d_rotate
// Counters: fps (wall) and cpu_ms, the process's CPU time per frame over
// every thread (Mesa renders on all cores). The ratios compare wall times.

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <QApplication>
#include <QMouseEvent>
#include <QOpenGLWidget>
#include <QPainter>
#include <QTest>

#include <chrono>
#include <ctime>
#include <functional>
#include <memory>

#include "bench/ratio_reporter.h"
#include "bench/relief_sheet.h"
#include "core/drawable_list.h"
#include "root/composition_root.h"
#include "view3d/drawable_relief.h"
#include "view3d/graphics_view.h"

namespace {

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The benches' sheet, in the view's list.
struct Relief {
    Relief() : relief(benchsheet::MakeReliefSheet()) { z3kDrawableList::Global().Add(relief.get(), false, false); }
    ~Relief() { z3kDrawableList::Global().Remove(relief.get(), false); }
    std::unique_ptr<rlfDrawableRelief> relief;
};

class ClearingWidget : public QOpenGLWidget {
public:
    int Frames() const { return m_frames; }

protected:
    void paintGL() override
    {
        glClearColor(float(++m_frames % 2), 0.7f, 1.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

private:
    int m_frames = 0;
};

// The view's picture, changed every frame, drawn as the raster view draws.
class PictureWidget : public QWidget {
public:
    int Frames() const { return m_frames; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_picture.size() != size())
            m_picture = QImage(size(), QImage::Format_RGB32);
        m_picture.fill(QColor(++m_frames % 2 * 255, 180, 255));
        QPainter painter(this);
        painter.drawImage(0, 0, m_picture);
    }

private:
    QImage m_picture;
    int m_frames = 0;
};

void SendMouse(QWidget& widget, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

template <typename Frame>
void Measure(benchmark::State& state, Frame frame)
{
    const double cpu0 = ProcessCpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    int frames = 0;
    for (auto _ : state) {
        frame(frames);
        ++frames;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    state.counters["fps"] = frames / wall;
    state.counters["cpu_ms"] = 1000.0 * (ProcessCpuSeconds() - cpu0) / frames;
}

// Shows the widget and waits until a repaint draws: a window just mapped
// may still drop paints. frames counts what was drawn. False when none came.
bool ShowSized(QWidget& widget, int width, int height, const std::function<int()>& frames)
{
    widget.setFixedSize(width, height);
    widget.move(0, 0);
    widget.show();
    if (!QTest::qWaitForWindowExposed(&widget, 60000))
        return false;
    return QTest::qWaitFor(
        [&] {
            const int before = frames();
            widget.repaint();
            return frames() > before;
        },
        60000);
}

void Rotate(benchmark::State& state, z3kGraphicsView::Presenter presenter)
{
    static Relief relief;
    z3kGraphicsView view(nullptr, presenter);
    const auto casts = [&view] {
        view.Invalidate();
        return rlfDrawableRelief::RenderCount();
    };
    if (!ShowSized(view, int(state.range(0)), int(state.range(1)), casts)) {
        state.SkipWithError("the view never came on screen");
        return;
    }
    const QPoint centre(view.width() / 2, view.height() / 2);
    SendMouse(view, QEvent::MouseButtonPress, centre, Qt::LeftButton);
    const int renders = rlfDrawableRelief::RenderCount();
    Measure(state, [&](int frame) {
        // Back and forth, so the scene stays in view.
        const int dx = (frame / 20) % 2 == 0 ? 4 : -4;
        SendMouse(view, QEvent::MouseMove, centre + QPoint(dx * (frame % 20), 0), Qt::LeftButton);
        const int before = rlfDrawableRelief::RenderCount();
        // A paint the window system drops is asked for again: each frame is drawn.
        view.repaint();
        while (rlfDrawableRelief::RenderCount() == before) {
            QCoreApplication::processEvents();
            view.repaint();
        }
    });
    SendMouse(view, QEvent::MouseButtonRelease, centre, Qt::NoButton);
    // Every frame cast the relief anew: none was skipped.
    if (rlfDrawableRelief::RenderCount() - renders < int(state.iterations()))
        state.SkipWithError("frames were not drawn");
}

template <typename Widget>
void Reference(benchmark::State& state)
{
    Widget widget;
    if (!ShowSized(widget, int(state.range(0)), int(state.range(1)), [&widget] { return widget.Frames(); })) {
        state.SkipWithError("the widget never came on screen");
        return;
    }
    const int frames = widget.Frames();
    Measure(state, [&](int) {
        const int before = widget.Frames();
        widget.repaint();
        while (widget.Frames() == before) {
            QCoreApplication::processEvents();
            widget.repaint();
        }
    });
    if (widget.Frames() - frames < int(state.iterations()))
        state.SkipWithError("frames were not drawn");
}

void RotateGl(benchmark::State& state)
{
    Rotate(state, z3kGraphicsView::Presenter::Gl);
}
void RotateRaster(benchmark::State& state)
{
    Rotate(state, z3kGraphicsView::Presenter::Raster);
}
void ReferenceGl(benchmark::State& state)
{
    Reference<ClearingWidget>(state);
}
void ReferenceRaster(benchmark::State& state)
{
    Reference<PictureWidget>(state);
}

}  // namespace

BENCHMARK(RotateGl)->Args({2400, 1600})->Args({1560, 1076})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(RotateRaster)->Args({2400, 1600})->Args({1560, 1076})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(ReferenceGl)->Args({2400, 1600})->Args({1560, 1076})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(ReferenceRaster)->Args({2400, 1600})->Args({1560, 1076})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    CompositionRoot root;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter({BenchRatioPair{"RotateRaster", "RotateGl"}, BenchRatioPair{"RotateGl", "ReferenceGl"},
                            BenchRatioPair{"RotateRaster", "ReferenceRaster"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
