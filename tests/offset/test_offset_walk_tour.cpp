#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/contour_group.h"
#include "offset/offset_walk_tour.h"
#include "offset/voronoi_driver.h"
#include "offset/voronoi_engine.h"
#include "tests/offset/offset_test_support.h"
#include "tests/offset/real_shapes.h"

using namespace offset_test;

namespace {

class WalkTour : public OffsetTest {};

// The driver set up on the group and walked once: the walk prepares the
// radii the steps' ranges are read from.
void setUpAndWalk(vdVoronoiDriver& driver, vdContourGroup* group)
{
    driver.Setup(group, true, utUnits::Millimetres, false, true, true, nullptr);
    ASSERT_FALSE(driver.IsFailed());
    struct Nothing : vdVisitor {
        bool VisitEdge(int32_t, bool, bool, vdVoronoiDriver&) override { return true; }
    } nothing;
    ASSERT_TRUE(driver.WalkEdges(&nothing, true));
}

}  // namespace

// The sweep answers every band as the plain scan of the tour does, in walk
// order: bands rising in small and large steps, bands of no width, a band
// below the last one (the sweep starts again), a floor above the distance
// and an unordered bound; steps of a real diagram, some of them twice.
TEST_F(WalkTour, SweepFindsTheStepsTheScanFinds)
{
    auto group = plateWithHoles(24);
    vdVoronoiDriver driver;
    ASSERT_NO_FATAL_FAILURE(setUpAndWalk(driver, group.get()));

    vdWalkTour tour;
    const int32_t edges = vdEngine.edges.count;
    for (int32_t loop = 0; loop < 3; ++loop) {
        tour.AddLoop();
        for (int32_t edge = loop; edge < edges; edge += 2)
            tour.AddStep(edge, edge % 3 == 0);
    }
    ASSERT_GT(tour.StepCount(), 100);
    EXPECT_EQ(tour.LoopCount(), 3);
    EXPECT_EQ(tour.Loop(0), 0);
    EXPECT_EQ(tour.Loop(tour.StepCount() - 1), 2);

    const double scale = vdEngine.scale;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Band {
        double floor, distance;  // model units
    };
    std::vector<Band> bands = {{0.0, 0.0}, {0.5, 0.5}, {0.5, 1.0}, {1.0, 1.0}, {1.2, 4.0},
                               {3.9, 4.1}, {4.1, 19.0}, {2.0, 3.0}, {2.5, 3.5}, {5.0, 4.0},
                               {6.0, 6.0}, {nan, 7.0}, {7.0, 8.0}, {30.0, 30.0}, {0.0, 100.0}};
    std::mt19937 random(7);
    double floor = 0.0;
    for (int k = 0; k < 40; ++k) {
        floor += std::uniform_real_distribution<double>(0.0, 0.6)(random);
        bands.push_back({floor, floor + std::uniform_real_distribution<double>(0.0, 1.5)(random)});
    }
    vdWalkTour::Sweep sweep(tour);
    std::vector<int32_t> swept, scanned;
    size_t found = 0;
    for (const Band& band : bands) {
        SCOPED_TRACE("band " + std::to_string(band.floor) + " to " + std::to_string(band.distance));
        sweep.StepsMeeting(band.floor * scale, band.distance * scale, swept);
        tour.StepsMeeting(band.floor * scale, band.distance * scale, scanned);
        EXPECT_EQ(swept, scanned);
        found += scanned.size();
        for (const int32_t step : scanned) {
            const vdEdge& edge = vdEngine.edges[tour.Edge(step)];
            const double r0 = vdEngine.nodes[edge.startNode].radius;
            const double r1 = vdEngine.nodes[edge.endNode].radius;
            EXPECT_FALSE(std::max(r0, r1) < band.floor * scale);
            EXPECT_FALSE(std::min(r0, r1) > band.distance * scale);
        }
    }
    EXPECT_GT(found, 0u);
}

// A step gives back its edge's node clearances to the bit and its shape as
// vdClassifyEdge tells it, whichever end is the low one, also for ties the
// range alone cannot tell apart (zeros of either sign, unordered clearances).
TEST_F(WalkTour, StepsGiveTheClearancesAndShapesOfTheirEdges)
{
    auto group = plateWithHoles(24);
    vdVoronoiDriver driver;
    ASSERT_NO_FATAL_FAILURE(setUpAndWalk(driver, group.get()));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Tie {
        double start, end;
    };
    const Tie ties[] = {{0.0, -0.0}, {-0.0, 0.0}, {-0.0, -0.0}, {nan, 1.0}, {1.0, nan}, {nan, nan}, {2.5, 2.5}};
    const int32_t edges = vdEngine.edges.count;
    ASSERT_GT(edges, 200);
    int32_t edge = 0;
    for (const Tie& tie : ties) {
        while (vdEngine.edges[edge].startNode == vdEngine.edges[edge].endNode)
            ++edge;
        vdEngine.nodes[vdEngine.edges[edge].startNode].radius = tie.start;
        vdEngine.nodes[vdEngine.edges[edge].endNode].radius = tie.end;
        edge += 29;
    }
    vdWalkTour tour;
    tour.AddLoop();
    for (int32_t k = 0; k < edges; ++k)
        tour.AddStep(k, k % 3 == 1);
    const auto bits = [](double value) { return std::bit_cast<uint64_t>(value); };
    for (int32_t step = 0; step < tour.StepCount(); ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        const vdEdge& record = vdEngine.edges[tour.Edge(step)];
        double start = 1.0, end = 1.0;
        tour.Clearances(step, start, end);
        EXPECT_EQ(bits(start), bits(vdEngine.nodes[record.startNode].radius));
        EXPECT_EQ(bits(end), bits(vdEngine.nodes[record.endNode].radius));
        EXPECT_EQ(tour.Shape(step), vdClassifyEdge(record));
    }
}

// The scan of a tour keeps exactly the steps that a step-by-step filter of
// the diagram's clearances keeps, in walk order: tours of glyph diagrams cut
// to every length up to a few dozen steps and whole (the scan takes steps
// in fours, then the rest), bands across the clearances, of no width, above
// and below every step, and with an unordered bound.
TEST_F(WalkTour, ScanKeepsTheStepsThatMeetTheBandInWalkOrder)
{
    for (const char glyph : std::string("gB&")) {
        SCOPED_TRACE(std::string("glyph ") + glyph);
        auto group = real_shapes::textGroup(std::string(1, glyph), 0.01, 10.0);
        vdVoronoiDriver driver;
        ASSERT_NO_FATAL_FAILURE(setUpAndWalk(driver, group.get()));
        const vdEngineState& e = vdEngine;
        std::vector<int32_t> walkEdges;
        for (int32_t edge = 0; edge < e.edges.count; ++edge) {
            if (!e.edges[edge].deleted)
                walkEdges.push_back(edge);
        }
        ASSERT_GT(walkEdges.size(), 40u);
        double highest = 0.0;
        for (const int32_t edge : walkEdges) {
            highest = std::max({highest, e.nodes[e.edges[edge].startNode].radius,
                                e.nodes[e.edges[edge].endNode].radius});
        }
        const double nan = std::numeric_limits<double>::quiet_NaN();
        std::vector<std::pair<double, double>> bands = {{0.0, 0.0}, {nan, 0.2 * highest}, {0.3 * highest, nan},
                                                        {2.0 * highest, 3.0 * highest}, {-1.0, -0.5}};
        for (int k = 1; k <= 9; ++k)
            bands.push_back({k * 0.1 * highest, k * 0.1 * highest});
        for (int k = 0; k < 6; ++k)
            bands.push_back({k * 0.15 * highest, (k * 0.15 + 0.07) * highest});

        std::vector<size_t> lengths;
        for (size_t length = 0; length <= 37; ++length)
            lengths.push_back(length);
        lengths.push_back(walkEdges.size());
        std::vector<int32_t> scanned;
        size_t found = 0;
        for (const size_t length : lengths) {
            vdWalkTour tour;
            tour.AddLoop();
            for (size_t k = 0; k < length; ++k)
                tour.AddStep(walkEdges[k], k % 2 == 1);
            for (const auto& [floor, distance] : bands) {
                SCOPED_TRACE("length " + std::to_string(length) + ", band " + std::to_string(floor) + " to " +
                             std::to_string(distance));
                std::vector<int32_t> expected;
                for (size_t k = 0; k < length; ++k) {
                    const vdEdge& edge = e.edges[walkEdges[k]];
                    const double r0 = e.nodes[edge.startNode].radius;
                    const double r1 = e.nodes[edge.endNode].radius;
                    if (!(std::max(r0, r1) < floor) && !(std::min(r0, r1) > distance))
                        expected.push_back(int32_t(k));
                }
                tour.StepsMeeting(floor, distance, scanned);
                EXPECT_EQ(scanned, expected);
                found += expected.size();
            }
        }
        EXPECT_GT(found, 0u);
    }
}

// Sorting steps by their keys gives the same steps, keys never decreasing:
// lists short and long (long ones go by their keys rounded to floats, then
// put in order by insertion), keys of both signs and zeros of both signs,
// infinities, huge and tiny keys, many equal keys, keys that round to the
// same float in and out of order (a few, and so many that the comparison
// sort takes over), lists already in order or reversed, and steps that are
// part of the keys only, in a scrambled order.
TEST(WalkTourSort, StepsComeOutByTheirKeys)
{
    const double inf = std::numeric_limits<double>::infinity();
    std::mt19937 random(11);
    const auto uniform = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
    struct Case {
        const char* name;
        size_t count;
        std::function<double(size_t)> key;
        bool everyOther;  // only every other key's step is sorted
    };
    const Case cases[] = {
        {"empty", 0, [](size_t) { return 0.0; }, false},
        {"one", 1, [](size_t) { return 3.0; }, false},
        {"short, both signs", 100, [&](size_t) { return uniform(-50.0, 50.0); }, false},
        {"just short", 255, [&](size_t) { return uniform(0.0, 1e6); }, false},
        {"just long", 256, [&](size_t) { return uniform(0.0, 1e6); }, false},
        {"long, both signs", 5000, [&](size_t) { return uniform(-1e4, 1e4); }, false},
        {"long, every other step", 8000, [&](size_t) { return uniform(0.0, 300.0); }, true},
        {"zeros of both signs, infinities, huge and tiny",
         3000,
         [&](size_t k) {
             const double pick[] = {0.0, -0.0, inf, -inf, 1e-300, -1e-300, 2.5, -2.5, 1e300, -1e300, 1e39, -1e39};
             return pick[k % 12];
         },
         false},
        {"few distinct keys", 4000, [&](size_t) { return double(std::uniform_int_distribution<int>(0, 5)(random)); },
         false},
        {"all equal", 1000, [](size_t) { return 7.25; }, false},
        {"a few rounding alike, out of order",
         3000,
         [&](size_t k) { return double(k / 4) + (k % 4 == 0 ? 1e-12 : 0.0) + 1e-13 * double(3 - k % 4); },
         false},
        {"all rounding alike, reversed", 3000, [](size_t k) { return 1000.0 + 1e-10 * double(3000 - k); }, false},
        {"all rounding alike, scrambled", 3000, [&](size_t) { return 1000.0 + uniform(0.0, 1e-9); }, false},
        {"in order", 2000, [](size_t k) { return double(k) * 0.5; }, false},
        {"reversed", 2000, [](size_t k) { return -double(k) * 0.5; }, false},
    };
    std::vector<uint64_t> spare;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> keys(c.count);
        for (size_t k = 0; k < c.count; ++k)
            keys[k] = c.key(k);
        std::vector<int32_t> steps;
        for (size_t k = 0; k < c.count; k += c.everyOther ? 2 : 1)
            steps.push_back(int32_t(k));
        if (c.everyOther)
            std::shuffle(steps.begin(), steps.end(), random);
        const std::vector<int32_t> given = steps;
        vdSortStepsByKey(keys.data(), steps, spare);
        ASSERT_EQ(steps.size(), given.size());
        for (size_t k = 1; k < steps.size(); ++k)
            ASSERT_FALSE(keys[size_t(steps[k])] < keys[size_t(steps[k - 1])]) << "at " << k;
        std::vector<int32_t> sortedGiven = given;
        std::vector<int32_t> sortedOut = steps;
        std::sort(sortedGiven.begin(), sortedGiven.end());
        std::sort(sortedOut.begin(), sortedOut.end());
        EXPECT_EQ(sortedOut, sortedGiven) << "not the same steps";
    }
}
