// Inner-loop geometry: the table square root against the library's, and the
// flattening and nearest-point queries of arcs and Beziers on shapes the size
// of lettering and of cabinet parts (millimetres, tolerance 0.01).

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "bench/headless_root.h"
#include "core/arc_span.h"
#include "core/bezier_span.h"
#include "core/fast_sqrt.h"

namespace {

// Times small geometry calls in tight loops over data prepared before the timing starts. Fixed
// seeds make the random inputs repeat from run to run, and both root benchmarks get the same 4096
// values. Sums and point buffers go to DoNotOptimize, since the compiler could otherwise drop work
// whose result nothing reads. main names the two root benchmarks as a pair for the runner.
std::vector<float> squares()
{
    std::mt19937 random(1);
    std::uniform_real_distribution<float> value(0.0f, 2500.0f);
    std::vector<float> values(4096);
    for (float& v : values) {
        v = value(random);
    }
    return values;
}

void BM_FastSqrt(benchmark::State& state)
{
    const auto values = squares();
    for (auto _ : state) {
        float sum = 0;
        for (float v : values) {
            sum += utFastSqrt(v);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_FastSqrt);

void BM_LibrarySqrt(benchmark::State& state)
{
    const auto values = squares();
    for (auto _ : state) {
        float sum = 0;
        for (float v : values) {
            sum += std::sqrt(v);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_LibrarySqrt);

// A half circle of the given radius flattened at 0.01.
void BM_ArcFlatten(benchmark::State& state)
{
    const double radius = static_cast<double>(state.range(0));
    // Bulge 1 is tan(45 degrees), a quarter of a 180 degree sweep, so the ends lie one diameter
    // apart.
    const vdArcSpan arc({radius, 0, 0}, {-radius, 0, 0}, 1);
    std::vector<gePoint2> points;
    for (auto _ : state) {
        // AppendPoints adds to the vector, so without this the points of earlier passes would pile
        // up and inflate the counter. clear keeps the capacity, which spares later passes the
        // allocation.
        points.clear();
        arc.AppendPoints(points, 0.01);
        benchmark::DoNotOptimize(points.data());
    }
    state.counters["points"] = static_cast<double>(points.size());
}
BENCHMARK(BM_ArcFlatten)->Arg(5)->Arg(500);

// An S-shaped Bezier as wide as the given size flattened at 0.01.
void BM_BezierFlatten(benchmark::State& state)
{
    const double size = static_cast<double>(state.range(0));
    // The controls sit on opposite sides of the chord, which makes the S; for size 5 they are
    // (1.5, 2) and (3.5, -2). The whole curve scales with size, so only its ratio to the tolerance
    // changes.
    const vdBezierSpan bezier({0, 0, 0}, {size, 0, 0}, {size * 0.3, size * 0.4}, {size * 0.7, -size * 0.4});
    std::vector<gePoint2> points;
    for (auto _ : state) {
        points.clear();
        bezier.AppendPoints(points, 0.01);
        benchmark::DoNotOptimize(points.data());
    }
    state.counters["points"] = static_cast<double>(points.size());
}
BENCHMARK(BM_BezierFlatten)->Arg(5)->Arg(500);

void BM_BezierNearestPoint(benchmark::State& state)
{
    const vdBezierSpan bezier({0, 0, 0}, {50, 0, 0}, {15, 20}, {35, -20});
    std::mt19937 random(2);
    // The curve stays within about 5.8 of y = 0, so this square holds queries close to it, far
    // from it and beyond both ends.
    std::uniform_real_distribution<double> coordinate(-10, 60);
    std::vector<gePoint2> queries(256);
    for (auto& q : queries) {
        q = {coordinate(random), coordinate(random)};
    }
    for (auto _ : state) {
        double sum = 0;
        for (const auto& q : queries) {
            sum += bezier.GetDistance(q);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(queries.size()));
}
BENCHMARK(BM_BezierNearestPoint);

void BM_ArcDistance(benchmark::State& state)
{
    // The chord is 50 and the bulge 0.8, so the arc rises 0.8 x 25 = 20 from it, with radius
    // 25.625 and a sweep of about 155 degrees.
    const vdArcSpan arc({25, 0, 0}, {-25, 0, 0}, 0.8);
    std::mt19937 random(3);
    std::uniform_real_distribution<double> coordinate(-40, 40);
    std::vector<gePoint2> queries(256);
    for (auto& q : queries) {
        q = {coordinate(random), coordinate(random)};
    }
    for (auto _ : state) {
        double sum = 0;
        double t = 0;
        for (const auto& q : queries) {
            sum += arc.GetDistance(q, &t);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(queries.size()));
}
BENCHMARK(BM_ArcDistance);

}  // namespace

int main(int argc, char** argv)
{
    // These strings must match the registered function names, so renaming a benchmark means
    // changing it here too.
    return runBenchmarksInHeadlessRoot(&argc, argv, {{"BM_FastSqrt", "BM_LibrarySqrt"}});
}
