// Point diagrams of the Voronoi engine against Boost.Polygon's
// construct_voronoi on the same integer points: uniform and clustered sets of
// 10^4, 10^5 and 10^6 points. Before timing, the 10^6-point diagrams are
// checked with the engine's validator, outside the timed runs. The table ends
// with the ratios engine / Boost.Polygon. The engine's reports are dropped
// (no log sink is installed).

#include <benchmark/benchmark.h>
#include <boost/polygon/voronoi.hpp>

#include <cmath>
#include <iostream>
#include <map>
#include <string>
#include <random>
#include <set>
#include <vector>

#include "bench/ratio_reporter.h"
#include "root/composition_root.h"
#include "offset/voronoi_engine.h"
#include "offset/voronoi_validator.h"

namespace {

using IntPoint = boost::polygon::point_data<int>;

// Builds point diagrams from identical integer input with two libraries and times each. The point
// sets come from fixed seeds, are made once per size and kind, and stay cached for the checks and
// for both benchmarks. The engine keeps its input and result in global state, so each build here
// is paired with a release before the next one, while Boost fills a local diagram. The largest
// sets are validated first, and a failed check ends the program before anything is timed.
std::vector<IntPoint> makePoints(int count, bool clustered)
{
    std::mt19937 random(clustered ? 2 : 1);
    const int range = 1 << 24;
    std::uniform_int_distribution<int> coordinate(0, range);
    std::normal_distribution<double> spread(0.0, 1.0);
    std::vector<std::pair<int, int>> centres;
    std::vector<double> sizes;
    for (int k = 0; k < 40; ++k) {
        centres.push_back({coordinate(random), coordinate(random)});
        // k % 5 steps the exponent through 1.5, 2, 2.5, 3 and 3.5, so each spread serves eight of
        // the 40 centres.
        sizes.push_back(std::pow(10.0, 1.5 + 2.0 * (k % 5) / 4.0));  // 30 to 3000 units
    }
    std::set<std::pair<int, int>> seen;
    std::vector<IntPoint> points;
    points.reserve(count);
    while (static_cast<int>(points.size()) < count) {
        // Drawn for clustered points too, then overwritten; skipping the draw there would shift
        // the random sequence and change the clustered set.
        int x = coordinate(random), y = coordinate(random);
        if (clustered) {
            // Takes the centres in turn: 10000 points give 250 to each. The spread is unbounded,
            // so a point near the border may fall outside 0 to range.
            const size_t k = points.size() % centres.size();
            x = centres[k].first + static_cast<int>(std::lround(sizes[k] * spread(random)));
            y = centres[k].second + static_cast<int>(std::lround(sizes[k] * spread(random)));
        }
        // A repeated point is dropped and drawn again, so the result holds exactly count distinct
        // points.
        if (seen.insert({x, y}).second)
            points.push_back(IntPoint(x, y));
    }
    return points;
}

const std::vector<IntPoint>& pointSet(int count, bool clustered)
{
    static std::map<std::pair<int, bool>, std::vector<IntPoint>> cache;
    // Map references survive later insertions, so a set handed out earlier stays valid when
    // another is added.
    auto& points = cache[{count, clustered}];
    if (points.empty())
        points = makePoints(count, clustered);
    return points;
}

void freeEngine()
{
    vdFreeSites();
    vdFreeDiagram();
    vdFreeWorkLists();
    vdFreeEdgeData();
    vdGridFree();
    vdNearTreeFree();
    vdFreePointUses();
    vdResetRestarts();
}

void engineDiagram(const std::vector<IntPoint>& points)
{
    vdSetFarBound();
    vdResetInput();
    vdReservePoints(static_cast<int32_t>(points.size()));
    for (const IntPoint& p : points)
        vdAddPoint(p.x(), p.y());
    vdResetRestarts();
    vdComputeWithRestarts(false, true, false, 1, 0, 0, nullptr, 0, true, 0.0, 0.0, true, false, false, nullptr);
    vdResetRestarts();
}

void BM_EnginePoints(benchmark::State& state)
{
    // Fetched before the loop, so making the points is never timed.
    const std::vector<IntPoint>& points = pointSet(static_cast<int>(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        engineDiagram(points);
        benchmark::DoNotOptimize(vdEngine.nodes.count);
        // Releasing the global state is kept off the clock.
        state.PauseTiming();
        freeEngine();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}

void BM_BoostPoints(benchmark::State& state)
{
    const std::vector<IntPoint>& points = pointSet(static_cast<int>(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        boost::polygon::voronoi_diagram<double> diagram;
        boost::polygon::construct_voronoi(points.begin(), points.end(), &diagram);
        benchmark::DoNotOptimize(diagram.num_vertices());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}

void pointArguments(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"points", "clustered"});
    // Gives six runs, the uniform sizes first; {10000, 1} reaches the benchmark as range(0) =
    // 10000 and range(1) = 1.
    for (const int clustered : {0, 1})
        for (const int count : {10000, 100000, 1000000})
            benchmark->Args({count, clustered});
    benchmark->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_EnginePoints)->Apply(pointArguments);
BENCHMARK(BM_BoostPoints)->Apply(pointArguments);

}  // namespace

int main(int argc, char** argv)
{
    CompositionRoot root;  // no log sink: the engine's reports are dropped
    for (const bool clustered : {false, true}) {
        engineDiagram(pointSet(1000000, clustered));
        vdValidationOptions options;
        options.checkEmptyCircles = true;
        // Takes no diagram argument: it checks what the engine holds, so it must run before
        // freeEngine.
        const vdValidationReport report = vdValidateDiagram(options);
        std::cerr << "validator, 10^6 " << (clustered ? "clustered" : "uniform") << " points: "
                  << (report.ok ? "valid" : "INVALID") << " (" << report.nodes << " nodes, " << report.edges
                  << " edges, " << report.faces << " faces, max distance error " << report.maxDistanceError << ")\n";
        for (const std::string& problem : report.problems)
            std::cerr << "  " << problem << "\n";
        freeEngine();
        if (!report.ok)
            return 1;
    }
    // Comes after the validation, which therefore runs whatever benchmark filter is given.
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(std::vector<BenchRatioPair>{{"BM_EnginePoints", "BM_BoostPoints"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
