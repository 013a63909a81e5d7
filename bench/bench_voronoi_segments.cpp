// The Voronoi engine on segment input against Boost.Polygon's Voronoi
// builder, on the same segments: the outlines of about 10^5 text segments
// from a TrueType font, and one random simple polygon of 10^5 edges. Both
// get integer coordinates (Boost.Polygon's input type), ours as doubles.

#include <benchmark/benchmark.h>

#include <boost/polygon/point_data.hpp>
#include <boost/polygon/segment_data.hpp>
#include <boost/polygon/voronoi.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "bench/headless_root.h"
#include "offset/voronoi_engine.h"
#include "tests/offset/voronoi_test_shapes.h"
#include "tests/offset/voronoi_text_outlines.h"

namespace {

using vdtest::Point2;
using vdtest::Polyline;

// Rounds to the integer grid and drops points that then repeat.
std::vector<Polyline> onIntegerGrid(const std::vector<Polyline>& loops, double scale)
{
    std::vector<Polyline> result;
    for (const Polyline& loop : loops) {
        Polyline rounded;
        for (const Point2& p : loop) {
            const Point2 q{std::round(p.x * scale), std::round(p.y * scale)};
            // The test looks at the last kept point alone, so a point that comes back later in the
            // loop stays.
            if (rounded.empty() || rounded.back().x != q.x || rounded.back().y != q.y)
                rounded.push_back(q);
        }
        // Loops close implicitly from the last point to the first, so an end point equal to the
        // start would add an edge of zero length.
        while (rounded.size() > 1 && rounded.front().x == rounded.back().x && rounded.front().y == rounded.back().y)
            rounded.pop_back();
        // A loop that shrank to one or two points encloses nothing. Dropping it also means that
        // runEngine can read loop[0] of every loop it gets.
        if (rounded.size() >= 3)
            result.push_back(rounded);
    }
    return result;
}

// Each loop is closed, so it has as many segments as points.
size_t segmentCount(const std::vector<Polyline>& loops)
{
    size_t count = 0;
    for (const Polyline& loop : loops)
        count += loop.size();
    return count;
}

// Built at the first call and then kept, so both text benchmarks get the very same loops. The call
// is an argument of the run function, which puts the building outside the timed loop.
const std::vector<Polyline>& textInput()
{
    static const std::vector<Polyline> loops = [] {
        std::string text;
        const std::string sentence = "The quick brown fox jumps over the lazy dog 0123456789 & Brantol Halix! ";
        // The sentence has 72 characters, so 23 copies are joined, 1656 characters in all.
        while (text.size() < 1600)
            text += sentence;
        return onIntegerGrid(vdtest::textOutlines(text, 10.0, 0.01), 1e4);
    }();
    return loops;
}

const std::vector<Polyline>& polygonInput()
{
    // At this scale 0.5 becomes 50000000. Scaled values must fit an int, since runBoost casts them
    // to one, so coordinates have to stay within about 21.4 of zero.
    static const std::vector<Polyline> loops =
        onIntegerGrid({vdtest::randomStarPolygon(100000, 11, 0.5, 0.5, 0.45)}, 1e8);
    return loops;
}

// The engine's functions take no diagram handle and work on shared state, so each iteration resets
// the input, feeds it again and frees everything before the next one starts.
void runEngine(benchmark::State& state, const std::vector<Polyline>& loops)
{
    int64_t nodes = 0;
    for (auto _ : state) {
        vdSetFarBound();
        vdResetInput();
        for (const Polyline& loop : loops) {
            int32_t last = vdAddPoint(loop[0].x, loop[0].y);
            // The start is kept for the closing segment: a loop of n points gives n - 1 segments
            // in the loop below and one from vdCloseSegment.
            const int32_t first = last;
            for (size_t i = 1; i < loop.size(); ++i)
                vdAddSegmentTo(last, loop[i].x, loop[i].y);
            vdCloseSegment(last, first);
        }
        vdResetRestarts();
        vdComputeWithRestarts(false, true, true, 1, 0, 0, nullptr, 0, true, 0.0, 0.0, true, false, false, nullptr);
        vdResetRestarts();
        // Has to be read before vdFreeDiagram.
        nodes = vdNodeCount();
        benchmark::DoNotOptimize(nodes);
        vdFreeDiagram();
        vdFreeSites();
        vdFreeEdgeData();
        vdFreeWorkLists();
    }
    state.counters["segments"] = static_cast<double>(segmentCount(loops));
    state.counters["nodes"] = static_cast<double>(nodes);
}

void runBoost(benchmark::State& state, const std::vector<Polyline>& loops)
{
    using Segment = boost::polygon::segment_data<int>;
    using Point = boost::polygon::point_data<int>;
    std::vector<Segment> segments;
    for (const Polyline& loop : loops)
        for (size_t i = 0; i < loop.size(); ++i) {
            const Point2& a = loop[i];
            // The modulo joins the last point back to the first.
            const Point2& b = loop[(i + 1) % loop.size()];
            segments.emplace_back(Point(static_cast<int>(a.x), static_cast<int>(a.y)),
                                  Point(static_cast<int>(b.x), static_cast<int>(b.y)));
        }
    int64_t vertices = 0;
    for (auto _ : state) {
        // Declared inside the loop, so each iteration starts from an empty diagram and its
        // destruction is timed too.
        boost::polygon::voronoi_diagram<double> diagram;
        boost::polygon::construct_voronoi(segments.begin(), segments.end(), &diagram);
        vertices = static_cast<int64_t>(diagram.num_vertices());
        benchmark::DoNotOptimize(vertices);
    }
    state.counters["segments"] = static_cast<double>(segments.size());
    state.counters["vertices"] = static_cast<double>(vertices);
}

void TextEngine(benchmark::State& state) { runEngine(state, textInput()); }
void TextBoostPolygon(benchmark::State& state) { runBoost(state, textInput()); }
void PolygonEngine(benchmark::State& state) { runEngine(state, polygonInput()); }
void PolygonBoostPolygon(benchmark::State& state) { runBoost(state, polygonInput()); }

// The function names become the benchmark names, and main pairs them by these strings, so a
// renamed function needs the same change there.
BENCHMARK(TextEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(TextBoostPolygon)->Unit(benchmark::kMillisecond);
BENCHMARK(PolygonEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(PolygonBoostPolygon)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return runBenchmarksInHeadlessRoot(&argc, argv,
                                       {{"TextEngine", "TextBoostPolygon"}, {"PolygonEngine", "PolygonBoostPolygon"}});
}
