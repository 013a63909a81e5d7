// Redrawing the 2D view: a 1920 x 1080 view of a sheet of 100,000 entities
// laid out as an imported DXF nesting sheet of 1000 x 600 mm (4000 small
// parts, each a rounded outline, four holes, hatch lines, arcs and open
// polylines), painted whole by the view (PaintAll, as after a zoom) at three
// zooms: the whole sheet, a tenth of its width and a hundredth, each around
// the sheet's centre.
//
// Beside each, two references of a plain QPainter program: the same contours
// as one QPainterPath in world units (lines as lines, arcs and circles as
// QPainterPath arcs), drawn into an image of the same size through the same
// transform with the same one-pixel cosmetic pen, after filling the image;
// and the fair one, which like any drawing program skips what is out of
// view: each entity its own path with its box, drawn only when the box meets
// the view. Ratios are printed against both, by CPU time (the machine is
// shared). Each zoom's image fingerprint is printed on standard error first.
// The view keeps what depends only on the zoom (flattened curves), so a
// repaint at the same zoom is measured, and the first paint after a zoom
// apart (the AfterZoom pair).

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <cmath>
#include <iostream>
#include <numbers>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/view_bench_document.h"
#include "cad/cad_contour.h"
#include "cad/cad_layer.h"
#include "core/contour.h"
#include "root/composition_root.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr double kSheetWidth = 1000.0;
constexpr double kSheetHeight = 600.0;
constexpr int kColumns = 80;
constexpr int kRows = 50;

// Builds one entity as a contour of the drawing and as a subpath of the
// reference's path.
class SheetBuilder {
public:
    SheetBuilder(kxCadLayer& layer, QPainterPath& path, std::vector<ReferenceEntity>& entities)
        : m_layer(layer), m_path(path), m_entities(entities)
    {
    }

    void Line(gePoint2 a, gePoint2 b)
    {
        Start(a);
        LineTo(b);
        Finish();
    }
    // An arc about centre from angle start (degrees, anticlockwise) through
    // sweep degrees (negative: clockwise).
    void Arc(gePoint2 centre, double radius, double start, double sweep)
    {
        Start(PointAt(centre, radius, start));
        ArcTo(centre, radius, start, sweep);
        Finish();
    }
    void Circle(gePoint2 centre, double radius)
    {
        Start(PointAt(centre, radius, 0.0));
        ArcTo(centre, radius, 0.0, 180.0);
        ArcTo(centre, radius, 180.0, 180.0);
        Finish();
    }
    void Polyline(const std::vector<gePoint2>& points)
    {
        Start(points.front());
        for (size_t i = 1; i < points.size(); ++i)
            LineTo(points[i]);
        Finish();
    }
    // A closed rectangle with quarter-circle corners of radius r.
    void RoundedRectangle(gePoint2 low, gePoint2 high, double r)
    {
        Start({low.x + r, low.y});
        LineTo({high.x - r, low.y});
        ArcTo({high.x - r, low.y + r}, r, 270.0, 90.0);
        LineTo({high.x, high.y - r});
        ArcTo({high.x - r, high.y - r}, r, 0.0, 90.0);
        LineTo({low.x + r, high.y});
        ArcTo({low.x + r, high.y - r}, r, 90.0, 90.0);
        LineTo({low.x, low.y + r});
        ArcTo({low.x + r, low.y + r}, r, 180.0, 90.0);
        Finish();
    }
    int Count() const { return m_count; }

private:
    static gePoint2 PointAt(gePoint2 centre, double radius, double degrees)
    {
        const double a = degrees * std::numbers::pi / 180.0;
        return {centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)};
    }
    void Start(gePoint2 point)
    {
        m_contour = new vdContour(-1, 0.001);
        m_contour->MoveTo2D(point);
    }
    void LineTo(gePoint2 point) { m_contour->LineTo2D(point); }
    void ArcTo(gePoint2 centre, double radius, double start, double sweep)
    {
        m_contour->ArcTo2D(PointAt(centre, radius, start + sweep), std::tan(sweep * std::numbers::pi / 180.0 / 4.0));
    }
    void Finish()
    {
        appendContourToPath(*m_contour, m_path);
        ReferenceEntity entity;
        appendContourToPath(*m_contour, entity.path);
        const QRectF box = entity.path.controlPointRect();
        entity.minX = box.left();
        entity.maxX = box.right();
        entity.minY = box.top();
        entity.maxY = box.bottom();
        m_entities.push_back(std::move(entity));
        m_layer.AddObject(new kxCadContour(m_contour));
        m_contour = nullptr;
        ++m_count;
    }

    kxCadLayer& m_layer;
    QPainterPath& m_path;
    std::vector<ReferenceEntity>& m_entities;
    vdContour* m_contour = nullptr;
    int m_count = 0;
};

struct Sheet {
    Sheet()
    {
        auto* layer = new kxCadLayer("Parts");
        document.layers.AddLayer(layer, -1);
        SheetBuilder build(*layer, path, culledEntities);
        const double cellWidth = kSheetWidth / kColumns;
        const double cellHeight = kSheetHeight / kRows;
        for (int row = 0; row < kRows; ++row) {
            for (int column = 0; column < kColumns; ++column) {
                const int part = row * kColumns + column;
                const gePoint2 low{column * cellWidth + 0.5, row * cellHeight + 0.5};
                const gePoint2 high{(column + 1) * cellWidth - 0.5, (row + 1) * cellHeight - 0.5};
                const gePoint2 centre{(low.x + high.x) / 2, (low.y + high.y) / 2};
                const double w = high.x - low.x;
                const double h = high.y - low.y;
                build.RoundedRectangle(low, high, 1.0 + 0.1 * (part % 5));
                for (const gePoint2 corner : {gePoint2{0.15, 0.15}, {0.85, 0.15}, {0.85, 0.85}, {0.15, 0.85}})
                    build.Circle({low.x + corner.x * w, low.y + corner.y * h}, 0.5 + 0.05 * (part % 4));
                // Hatching across the middle, at the part's own angle.
                const double angle = (15.0 + 10.0 * (part % 7)) * std::numbers::pi / 180.0;
                const gePoint2 along{std::cos(angle) * 0.3 * w, std::sin(angle) * 0.3 * w};
                for (int k = 0; k < 12; ++k) {
                    const double offset = (k - 5.5) * 0.05 * h;
                    const gePoint2 mid{centre.x - std::sin(angle) * offset, centre.y + std::cos(angle) * offset};
                    build.Line({mid.x - along.x, mid.y - along.y}, {mid.x + along.x, mid.y + along.y});
                }
                for (int k = 0; k < 4; ++k)
                    build.Arc(centre, 0.38 * std::min(w, h) + 0.2 * k, 90.0 * k + 10.0 * (part % 3), 60.0 + 5.0 * k);
                for (int k = 0; k < 4; ++k) {
                    std::vector<gePoint2> zigzag;
                    for (int i = 0; i < 6; ++i)
                        zigzag.push_back({low.x + 0.25 * w + 0.1 * w * i,
                                          low.y + (k < 2 ? 0.05 : 0.93) * h + ((i + k) % 2) * 0.02 * h});
                    build.Polyline(zigzag);
                }
            }
        }
        entities = build.Count();
    }

    BenchDrawingDocument document;
    QPainterPath path;
    std::vector<ReferenceEntity> culledEntities;
    int entities = 0;
};

Sheet& TheSheet()
{
    static Sheet sheet;
    return sheet;
}

// The view around the sheet's centre showing 1 / zoom of the sheet's width
// (the whole sheet with the zoom commands' border at 1).
// nudge scales the zoom a little: a view at another zoom flattens its
// curves afresh, as the first paint after a zoom must.
void showSheet(kxCadImageView& view, int zoom, double nudge = 1.0)
{
    view.SetViewSize(kWidth, kHeight);
    view.ZoomToBox(geBox2({0.0, 0.0}, {kSheetWidth, kSheetHeight}), kxCadImageView::kZoomBorder);
    const double scale = view.GetScale() * zoom * nudge;
    const gePoint2 centre{kSheetWidth / 2 + 0.37, kSheetHeight / 2 + 0.21};
    view.SetViewState({centre.x - kWidth / 2.0 / scale, centre.y - kHeight / 2.0 / scale}, scale);
}

void BM_SheetRedraw(benchmark::State& state)
{
    Sheet& sheet = TheSheet();
    kxCadImageView view(&sheet.document, nullptr);
    sheet.document.view = &view;
    showSheet(view, int(state.range(0)));
    for (auto _ : state) {
        view.PaintAll();
        benchmark::DoNotOptimize(view.GetImage().constBits());
    }
    sheet.document.view = nullptr;
    state.counters["entities"] = sheet.entities;
}

// A reference's repaints at one zoom: paint(image, sheet, topLeft, scale).
template <typename PaintFrame>
void repaintReference(benchmark::State& state, PaintFrame paint)
{
    Sheet& sheet = TheSheet();
    kxCadImageView view(&sheet.document, nullptr);
    showSheet(view, int(state.range(0)));
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    const gePoint2 topLeft = view.PixelToWorld(QPoint(0, 0));
    for (auto _ : state) {
        paint(image, sheet, topLeft, view.GetScale());
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["entities"] = sheet.entities;
}

void BM_SheetRedrawReference(benchmark::State& state)
{
    repaintReference(state, [](QImage& image, const Sheet& sheet, const gePoint2& topLeft, double scale) {
        paintReferenceFrame(image, sheet.path, topLeft, scale);
    });
}

// The first paint after a zoom: every repetition at a zoom a hair away from
// the last one, so nothing kept for the zoom serves.
constexpr double kZoomNudges[2] = {1.0, 1.0 + 1e-6};

void BM_SheetRedrawAfterZoom(benchmark::State& state)
{
    Sheet& sheet = TheSheet();
    kxCadImageView view(&sheet.document, nullptr);
    sheet.document.view = &view;
    int turn = 0;
    for (auto _ : state) {
        showSheet(view, int(state.range(0)), kZoomNudges[turn ^= 1]);
        view.PaintAll();
        benchmark::DoNotOptimize(view.GetImage().constBits());
    }
    sheet.document.view = nullptr;
    state.counters["entities"] = sheet.entities;
}

void BM_SheetRedrawCullingReferenceAfterZoom(benchmark::State& state)
{
    Sheet& sheet = TheSheet();
    kxCadImageView view(&sheet.document, nullptr);
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    int turn = 0;
    for (auto _ : state) {
        showSheet(view, int(state.range(0)), kZoomNudges[turn ^= 1]);
        paintCullingReferenceFrame(image, sheet.culledEntities, view.PixelToWorld(QPoint(0, 0)), view.GetScale());
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["entities"] = sheet.entities;
}

void BM_SheetRedrawCullingReference(benchmark::State& state)
{
    repaintReference(state, [](QImage& image, const Sheet& sheet, const gePoint2& topLeft, double scale) {
        paintCullingReferenceFrame(image, sheet.culledEntities, topLeft, scale);
    });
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
    {
        Sheet& sheet = TheSheet();
        kxCadImageView view(&sheet.document, nullptr);
        sheet.document.view = &view;
        for (const int zoom : {1, 10, 100}) {
            showSheet(view, zoom);
            view.PaintAll();
            std::cerr << "zoom " << zoom << " image fingerprint " << std::hex << imageFingerprint(view.GetImage())
                      << std::dec << "\n";
        }
        sheet.document.view = nullptr;
    }
    using Function = void (*)(benchmark::State&);
    const std::pair<const char*, Function> benches[] = {{"BM_SheetRedraw", BM_SheetRedraw},
                                                        {"BM_SheetRedrawReference", BM_SheetRedrawReference},
                                                        {"BM_SheetRedrawCullingReference",
                                                         BM_SheetRedrawCullingReference},
                                                        {"BM_SheetRedrawAfterZoom", BM_SheetRedrawAfterZoom},
                                                        {"BM_SheetRedrawCullingReferenceAfterZoom",
                                                         BM_SheetRedrawCullingReferenceAfterZoom}};
    for (const auto& [name, function] : benches)
        benchmark::RegisterBenchmark(name, function)
            ->ArgName("zoom")
            ->Arg(1)
            ->Arg(10)
            ->Arg(100)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    RatioReporter reporter(std::vector<BenchRatioPair>{{"BM_SheetRedraw", "BM_SheetRedrawCullingReference", true},
                                                       {"BM_SheetRedraw", "BM_SheetRedrawCullingReference"},
                                                       {"BM_SheetRedraw", "BM_SheetRedrawReference", true},
                                                       {"BM_SheetRedraw", "BM_SheetRedrawReference"},
                                                       {"BM_SheetRedrawAfterZoom",
                                                        "BM_SheetRedrawCullingReferenceAfterZoom", true}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
