#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/contour_group.h"
#include "offset/offset_walk_tour.h"
#include "offset/voronoi_driver.h"
#include "offset/voronoi_engine.h"
#include "tests/offset/offset_test_support.h"

using namespace offset_test;

namespace {

class WalkTour : public OffsetTest {};

}  // namespace

// The sweep answers every band as the plain scan of the tour does, in walk
// order: bands rising in small and large steps, bands of no width, a band
// below the last one (the sweep starts again), a floor above the distance
// and an unordered bound; steps of a real diagram, some of them twice.
TEST_F(WalkTour, SweepFindsTheStepsTheScanFinds)
{
    std::vector<std::unique_ptr<vdContour>> contours;
    contours.push_back(closedPolygon({{0, 0}, {60, 0}, {60, 40}, {0, 40}}));
    contours.push_back(circle(18, 20, 8, 24));
    contours.push_back(closedPolygon(squarePoints(38, 12, 12)));
    auto group = groupOf(std::move(contours));
    vdVoronoiDriver driver;
    driver.Setup(group.get(), true, utUnits::Millimetres, false, true, true, nullptr);
    ASSERT_FALSE(driver.IsFailed());
    // The walk prepares the radii the steps' ranges are read from.
    struct Nothing : vdVisitor {
        bool VisitEdge(int32_t, bool, bool, vdVoronoiDriver&) override { return true; }
    } nothing;
    ASSERT_TRUE(driver.WalkEdges(&nothing, true));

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
