// Ordering for short rapid travel: the cut sequencer on a sheet of drill
// holes laid on a grid, on holes scattered at random, and on a set of short
// cuts; and the containment tree over a sheet of parts with islands, as the
// profile and pocket forms build it (millimetres, tolerance 0.001).

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "bench/headless_root.h"
#include "core/contour.h"
#include "core/contour_group.h"
#include "core/contour_tree.h"
#include "core/cut_sequencer.h"

namespace {

// Prepares its inputs once and times only the work on them. A SegmentSet owns its segments by
// value and lists their addresses in array, which is what the sequencer is given. The three
// builders keep their set in a function-local static, so the modes all order identical input.
// runSequencer chooses, builds and measures an order in each pass, while the contour benchmark
// fills one group up front and rebuilds the tree from it.
struct SegmentSet {
    std::vector<mcTPO_Segment> segments;
    mcTPO_SegmentArray array;

    // Call this after the last push_back: growing segments can move its elements and leave the
    // stored addresses dangling. The set may be moved afterwards, since a moved vector keeps its
    // buffer, but a copy's array would still point into the source.
    void finish()
    {
        array.clear();
        for (const mcTPO_Segment& segment : segments) {
            array.push_back(&segment);
        }
    }
};

mcTPO_Segment hole(float x, float y, double diameter)
{
    mcTPO_Segment segment;
    segment.start = segment.end = {x, y, 0.0f, 0.0f};
    // Start and end coincide, so only the box carries the size: a 6 mm hole at (10, 0) gets the
    // box (7, -3) to (13, 3).
    segment.box = geBox2({x - diameter / 2, y - diameter / 2}, {x + diameter / 2, y + diameter / 2});
    return segment;
}

// 200 x 100 holes of 6 mm at a 10 mm pitch.
const SegmentSet& drillGrid()
{
    static const SegmentSet set = [] {
        SegmentSet s;
        for (int row = 0; row < 100; ++row) {
            for (int column = 0; column < 200; ++column) {
                s.segments.push_back(hole(column * 10.0f, row * 10.0f, 6.0));
            }
        }
        s.finish();
        return s;
    }();
    return set;
}

// 20,000 holes of 3 to 10 mm scattered over a 2 m x 1 m sheet.
const SegmentSet& randomHoles()
{
    static const SegmentSet set = [] {
        SegmentSet s;
        std::mt19937 random(42);
        std::uniform_real_distribution<float> x(0.0f, 2000.0f);
        std::uniform_real_distribution<float> y(0.0f, 1000.0f);
        std::uniform_real_distribution<double> diameter(3.0, 10.0);
        for (int i = 0; i < 20000; ++i) {
            s.segments.push_back(hole(x(random), y(random), diameter(random)));
        }
        s.finish();
        return s;
    }();
    return set;
}

// 10,000 cuts of up to 40 mm with their own start and end over 1 m x 1 m.
const SegmentSet& shortCuts()
{
    static const SegmentSet set = [] {
        SegmentSet s;
        std::mt19937 random(7);
        std::uniform_real_distribution<float> position(0.0f, 1000.0f);
        // An end lies within 20 mm of its start on each axis, so a cut is at most about 28.3 mm
        // long and may reach past the square, to -20 or 1020.
        std::uniform_real_distribution<float> reach(-20.0f, 20.0f);
        for (int i = 0; i < 10000; ++i) {
            mcTPO_Segment segment;
            const float x0 = position(random);
            const float y0 = position(random);
            const float x1 = x0 + reach(random);
            const float y1 = y0 + reach(random);
            segment.start = {x0, y0, 0.0f, 0.0f};
            segment.end = {x1, y1, 0.0f, 0.0f};
            segment.box = geBox2({x0, y0}, {x1, y1});
            s.segments.push_back(segment);
        }
        s.finish();
        return s;
    }();
    return set;
}

void runSequencer(benchmark::State& state, const SegmentSet& set)
{
    const int mode = static_cast<int>(state.range(0));
    const mcTPO_Point start{0.0f, 0.0f, 0.0f, 0.0f};
    double measure = 0.0;
    for (auto _ : state) {
        mcTPO_Sequencer sequencer;
        if (!sequencer.ChooseSegmentOrder(&set.array, mode, start, 0.0)) {
            state.SkipWithError("no order");
            return;
        }
        auto ordered = sequencer.BuildOrderedSegments();
        benchmark::DoNotOptimize(ordered->data());
        // Takes the same start as the choice above, so order and length refer to one starting
        // point. The call sits inside the timed loop, so its cost is part of the result.
        measure = sequencer.MeasureOrder(start);
    }
    state.counters["tour_mm"] = measure;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(set.array.size()));
}

void BM_SequencerDrillGrid(benchmark::State& state)
{
    runSequencer(state, drillGrid());
}
// DenseRange includes both ends, so modes 0, 1, 2 and 3 each run.
BENCHMARK(BM_SequencerDrillGrid)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_SequencerRandomHoles(benchmark::State& state)
{
    runSequencer(state, randomHoles());
}
BENCHMARK(BM_SequencerRandomHoles)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_SequencerShortCuts(benchmark::State& state)
{
    runSequencer(state, shortCuts());
}
BENCHMARK(BM_SequencerShortCuts)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// A sheet of 40 x 25 rounded parts, each with two islands: 3000 contours.
void BM_ContourTreeSheetOfParts(benchmark::State& state)
{
    vdContourGroup group(true);
    // A bulge is the tangent of a quarter of the arc's sweep; this is tan(22.5 degrees), so each
    // corner turns 90 degrees.
    const double bulge = 0.41421356237309503;
    auto rounded = [&](double x, double y, double w, double h, double r) {
        auto contour = std::make_unique<vdContour>(-1, 0.01);
        contour->MoveTo2D({x + r, y});
        contour->LineTo2D({x + w - r, y});
        contour->ArcTo2D({x + w, y + r}, bulge);
        contour->LineTo2D({x + w, y + h - r});
        contour->ArcTo2D({x + w - r, y + h}, bulge);
        contour->LineTo2D({x + r, y + h});
        contour->ArcTo2D({x, y + h - r}, bulge);
        contour->LineTo2D({x, y + r});
        contour->ArcTo2D({x + r, y}, bulge);
        group.AddContour(contour.release());
    };
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 40; ++column) {
            const double x = column * 50.0;
            const double y = row * 40.0;
            // A 45 x 35 part on a 50 x 40 pitch leaves 5 mm to its neighbours. Both islands lie
            // strictly inside it, 5 mm from its edges and from each other: at x = 0 they span 5 to
            // 20 and 25 to 40.
            rounded(x, y, 45, 35, 5);
            rounded(x + 5, y + 5, 15, 25, 3);
            rounded(x + 25, y + 5, 15, 25, 3);
        }
    }
    for (auto _ : state) {
        // One argument drives both flags, so they are on or off together. Building and destroying
        // the tree are both timed.
        vdContourTree tree(&group, state.range(0) != 0, state.range(0) != 0, 0.001);
        if (tree.IsBuildFailed()) {
            state.SkipWithError("build failed");
            return;
        }
        benchmark::DoNotOptimize(tree.GetTopLevelCount());
    }
    state.SetItemsProcessed(state.iterations() * group.GetCount());
}
BENCHMARK(BM_ContourTreeSheetOfParts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BRANTOL_BENCHMARK_MAIN()
