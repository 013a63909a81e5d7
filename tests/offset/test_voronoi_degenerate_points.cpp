/*
 * Runs the point diagram on sets where many points are collinear, co-circular or equal, exactly or
 * nearly so, and expects a valid diagram from each. Each generator returns its points by value;
 * the shared test body enters them, computes the diagram and validates it. The random generators
 * use fixed seeds, so a failing set can be produced again.
 */
#include <cmath>
#include <random>
#include <string>

#include "voronoi_test_support.h"

namespace {

struct DegenerateCase {
    const char* name;
    std::vector<TestPoint> (*make)();
};

class VoronoiDegeneratePoints : public VoronoiTest, public testing::WithParamInterface<DegenerateCase> {};

// Halving a double is exact here, so y is exactly x / 2 and no three points have a circle through
// them.
std::vector<TestPoint> collinear()
{
    std::vector<TestPoint> points;
    for (int i = 0; i < 1000; ++i)
        points.push_back({i * 0.37, i * 0.37 * 0.5});
    return points;
}

// Half-degree steps around one circle: apart from rounding, all 720 points share a single
// circumcentre.
std::vector<TestPoint> regularPolygon()
{
    std::vector<TestPoint> points;
    for (int i = 0; i < 720; ++i)
        points.push_back({100 * std::cos(i * M_PI / 360), 100 * std::sin(i * M_PI / 360)});
    return points;
}

// The jitter of up to 1e-9 turns the lattice's exact ties into near ties, which rounding can
// decide either way.
std::vector<TestPoint> jitteredLattice()
{
    std::mt19937 random(5);
    std::uniform_real_distribution<double> jitter(-1e-9, 1e-9);
    std::vector<TestPoint> points;
    for (int i = 0; i < 80; ++i)
        for (int j = 0; j < 80; ++j)
            points.push_back({i + jitter(random), j + jitter(random)});
    return points;
}

// The rows are 1e-4 apart and shifted by half a step. A triangle between them has base 0.01 and
// height 1e-4, so its circle has a radius of about 0.125, over twelve times the base.
std::vector<TestPoint> twoParallelRows()
{
    std::vector<TestPoint> points;
    for (int i = 0; i < 500; ++i) {
        points.push_back({i * 0.01, 0.0});
        points.push_back({i * 0.01 + 0.005, 1e-4});
    }
    return points;
}

// 5000 draws fall on 31 * 31 = 961 positions, so at least 4039 of them repeat an earlier point.
std::vector<TestPoint> manyDuplicates()
{
    std::mt19937 random(6);
    std::uniform_int_distribution<int> coordinate(0, 30);
    std::vector<TestPoint> points;
    for (int i = 0; i < 5000; ++i)
        points.push_back({static_cast<double>(coordinate(random)), static_cast<double>(coordinate(random))});
    return points;
}

}  // namespace

// Inputs that users produce by sampling straight lines and circles, or by
// snapping to a grid: every one gives a valid diagram.
TEST_P(VoronoiDegeneratePoints, GiveValidDiagrams)
{
    enterPoints(GetParam().make());
    computeDiagram();
    vdValidationOptions options;
    // With so many near ties, a diagram can be linked consistently and still join the wrong
    // neighbours; a site inside a node's circle shows that.
    options.checkEmptyCircles = true;
    const vdValidationReport report = vdValidateDiagram(options);
    EXPECT_TRUE(report.ok) << describe(report);
}

INSTANTIATE_TEST_SUITE_P(Cases, VoronoiDegeneratePoints,
                         testing::Values(DegenerateCase{"Collinear", collinear},
                                         DegenerateCase{"RegularPolygon", regularPolygon},
                                         DegenerateCase{"JitteredLattice", jitteredLattice},
                                         DegenerateCase{"TwoParallelRows", twoParallelRows},
                                         DegenerateCase{"ManyDuplicates", manyDuplicates}),
                         [](const testing::TestParamInfo<DegenerateCase>& info) { return std::string(info.param.name); });
