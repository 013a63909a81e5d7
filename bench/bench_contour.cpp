// Contour measurements and operations on shapes of the sizes the drawing
// model and the toolpaths hand them: a gear of lines and arcs, a long
// digitised polyline, a rounded rectangle taking tabs, and a group of many
// small outlines with duplicates.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

#include "bench/headless_root.h"
#include "core/contour.h"
#include "core/contour_group.h"
#include "core/contour_operations.h"
#include "core/matrix3.h"

namespace {

// A gear of the given number of teeth, radius 50 mm: flanks are lines, tips
// and roots are arcs.
std::unique_ptr<vdContour> gear(int teeth)
{
    auto contour = std::make_unique<vdContour>(-1, 0.01);
    const double step = 2 * M_PI / teeth;
    auto at = [](double radius, double angle) {
        return gePoint2(radius * std::cos(angle), radius * std::sin(angle));
    };
    contour->MoveTo2D(at(45, 0));
    for (int i = 0; i < teeth; ++i) {
        double a = i * step;
        contour->LineTo2D(at(50, a + step * 0.2));
        // The second argument is the bulge, the tangent of a quarter of the arc's angle. The tip
        // spans 0.45 - 0.2 = 0.25 of a step: with 24 teeth a step is 15 degrees, the arc 3.75, and
        // the bulge tan(0.9375 degrees), about 0.0164.
        contour->ArcTo2D(at(50, a + step * 0.45), std::tan(step * 0.25 / 4));
        contour->LineTo2D(at(45, a + step * 0.65));
        // The root takes the remaining 0.35 of the step, so the last tooth ends at a full turn,
        // back on the start point but for rounding.
        contour->ArcTo2D(at(45, a + step), std::tan(step * 0.35 / 4));
    }
    return contour;
}

// A closed wobbly outline of n points, as a digitiser or an image trace gives.
std::unique_ptr<vdContour> trace(int n)
{
    // The fixed seed gives the same noise on every run, so timings compare like with like.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> noise(-0.002, 0.002);
    auto contour = std::make_unique<vdContour>(-1, 0.01);
    for (int i = 0; i <= n; ++i) {
        double a = 2 * M_PI * (i % n) / n;
        // Five lobes, with the radius swinging between 35 and 45.
        double r = 40 + 5 * std::sin(5 * a);
        gePoint2 p(r * std::cos(a) + noise(random), r * std::sin(a) + noise(random));
        if (i == 0) {
            contour->MoveTo2D(p);
        } else if (i == n) {
            // Closes on the stored start point, because p carries fresh noise and would miss it.
            contour->LineTo(contour->GetStartPoint());
        } else {
            contour->LineTo2D(p);
        }
    }
    return contour;
}

void BM_GearAreaUncached(benchmark::State& state)
{
    auto contour = gear(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Without this, later passes could be answered from a cached area instead of walking the
        // spans.
        contour->InvalidateCache();
        benchmark::DoNotOptimize(contour->GetSignedArea());
    }
    state.SetItemsProcessed(state.iterations() * contour->GetSpanCount());
}
BENCHMARK(BM_GearAreaUncached)->Arg(24)->Arg(200);

void BM_GearContainsPoint(benchmark::State& state)
{
    auto contour = gear(static_cast<int>(state.range(0)));
    // Asked for once here so that any first-time work on the bounds stays out of the timed loop.
    contour->GetBounds();
    gePoint2 p(10.3, 4.7);
    for (auto _ : state) {
        benchmark::DoNotOptimize(contour->ContainsPoint(p));
    }
}
BENCHMARK(BM_GearContainsPoint)->Arg(24)->Arg(200);

void BM_GearRotateAndBack(benchmark::State& state)
{
    auto contour = gear(200);
    geMatrix3 forward = geMatrix3::Rotation(gePoint2(1, 2), 17.0);
    geMatrix3 back = geMatrix3::Rotation(gePoint2(1, 2), -17.0);
    for (auto _ : state) {
        // The two turns share a centre and cancel, so the gear stays in place, apart from
        // rounding, however many iterations run.
        contour->Transform(forward);
        contour->Transform(back);
    }
}
BENCHMARK(BM_GearRotateAndBack);

void BM_TraceSimplify(benchmark::State& state)
{
    auto contour = trace(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The result is owned inside the loop, so freeing it is timed too.
        std::unique_ptr<vdContour> simplified(contour->Simplify(0.01));
        benchmark::DoNotOptimize(simplified.get());
    }
    state.SetItemsProcessed(state.iterations() * contour->GetSpanCount());
}
BENCHMARK(BM_TraceSimplify)->Arg(2000)->Arg(20000);

void BM_TabsOnRoundedRectangle(benchmark::State& state)
{
    auto contour = std::make_unique<vdContour>(-1, 0.01);
    // A quarter circle's bulge: tan(90 / 4 degrees) = tan(22.5 degrees) = 0.4142.
    const double bulge = std::sqrt(2.0) - 1.0;
    contour->MoveTo2D({5, 0});
    contour->LineTo2D({295, 0});
    contour->ArcTo2D({300, 5}, bulge);
    contour->LineTo2D({300, 195});
    contour->ArcTo2D({295, 200}, bulge);
    contour->LineTo2D({5, 200});
    contour->ArcTo2D({0, 195}, bulge);
    contour->LineTo2D({0, 5});
    contour->ArcTo2D({5, 0}, bulge);
    for (auto _ : state) {
        // Tabs are added to a fresh copy, otherwise they would pile up from one iteration to the
        // next. The copying is part of the time.
        std::unique_ptr<vdContour> copy(contour->Clone());
        for (double x : {50.0, 150.0, 250.0}) {
            copy->AddTab({x, 0}, 10, 3, 1);
            copy->AddTab({x, 200}, 10, 3, 1);
        }
        // This point is the corner before rounding, about 2.07 off the outline: 7.07 from the
        // arc's centre (295, 195), less the radius 5.
        copy->AddTab({300, 200}, 10, 3, 1);
        copy->ShapeTabs(state.range(0) != 0);
        benchmark::DoNotOptimize(copy->GetSpanCount());
    }
}
BENCHMARK(BM_TabsOnRoundedRectangle)->Arg(0)->Arg(1);

void BM_GroupRemoveDuplicates(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // The group is rebuilt untimed each pass, since removing duplicates uses them up.
        state.PauseTiming();
        vdContourGroup group;
        for (int i = 0; i < count; ++i) {
            // Every third outline repeats its neighbour.
            double x = (i - i % 3 / 2) * 3.0;
            // For i = 0, 1, 2, 3 x is 0, 3, 3, 9, as i % 3 / 2 is 1 only when the remainder is 2.
            // y follows from x, so a repeat matches in both.
            std::unique_ptr<vdContour> c(vdCreateCircleContour(x, std::fmod(x, 97.0), 1.0, 0.01, 0));
            group.AddContour(c.release());
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(group.RemoveDuplicates(0.01));
    }
}
BENCHMARK(BM_GroupRemoveDuplicates)->Arg(1000)->Arg(10000);

}  // namespace

BRANTOL_BENCHMARK_MAIN()
