#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "offset/voronoi_root_finder.h"

namespace {

bool vdFindRootAlongPath(bool toCircle, bool circularPath, double a, double b, double c,
                         double cx, double cy, double radius, double x0, double y0, double dx,
                         double dy, double rho, double& parameter, double lo, double hi, double& x,
                         double& y)
{
    vd::RootPath path;
    path.toCircle = toCircle;
    path.circularPath = circularPath;
    path.a = a;
    path.b = b;
    path.c = c;
    path.cx = cx;
    path.cy = cy;
    path.radius = radius;
    path.x0 = x0;
    path.y0 = y0;
    path.dx = dx;
    path.dy = dy;
    path.rho = rho;
    return vd::findRootAlongPath(path, parameter, lo, hi, x, y);
}

struct RootCase {
    const char* name;
    double a, b, c;           // distance line (unit normal)
    double x0, y0, dx, dy;    // straight path
    double initial, lo, hi;
    bool expectSuccess;
};

class RootAlongLine : public testing::TestWithParam<RootCase> {};

TEST_P(RootAlongLine, FindsTheCrossingOrReportsFailure)
{
    const RootCase& rc = GetParam();
    double parameter = rc.initial;
    double x = 0.0, y = 0.0;
    const bool found = vdFindRootAlongPath(false, false, rc.a, rc.b, rc.c, 0, 0, 0, rc.x0, rc.y0,
                                           rc.dx, rc.dy, 0, parameter, rc.lo, rc.hi, x, y);
    EXPECT_EQ(found, rc.expectSuccess);
    // The point written is always the path's point at the parameter written.
    EXPECT_DOUBLE_EQ(x, rc.x0 + parameter * rc.dx);
    EXPECT_DOUBLE_EQ(y, rc.y0 + parameter * rc.dy);
    if (rc.expectSuccess) {
        EXPECT_LE(std::fabs(rc.a * x + rc.b * y + rc.c), 1e-11);
    }
}

const double kHalfRoot = std::sqrt(0.5);

INSTANTIATE_TEST_SUITE_P(
    Cases, RootAlongLine,
    testing::Values(
        // The x axis crossed by the vertical path x = 0.3 at y = 0.
        RootCase{"BracketedByInterval", 0, 1, 0, 0.3, -1, 0, 1, 0.0, 0.0, 2.0, true},
        RootCase{"InitialIsRoot", 0, 1, 0, 0.3, -1, 0, 1, 1.0, 0.0, 2.0, true},
        // The crossing lies beyond the interval: the best end is not a root.
        RootCase{"RootBeyondInterval", 1, 0, -0.5, 0, 0, 1, 0, 0.05, 0.0, 0.4, false},
        // Root inside, guess on the other side of both ends: bracket by guess.
        RootCase{"GuessAloneOnOtherSide", 0, 1, 0, 0.0, -1, 0, 1, 1.5, 0.0, 1.2, true},
        RootCase{"NoRootAnywhere", 0, 1, -5, 0, 0, 1, 0, 0.5, 0.0, 1.0, false},
        RootCase{"SlantedLine", kHalfRoot, kHalfRoot, -0.7, 0, 0, 1, 0, 0.1, -3.0, 3.0, true}),
    [](const testing::TestParamInfo<RootCase>& info) { return std::string(info.param.name); });

TEST(RootAlongCircle, FindsWhereACircularPathMeetsALineAndACircle)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int trial = 0; trial < 200; ++trial) {
        // A circular path of radius 1 about the origin; a line x = k crosses it
        // at angle acos(k) within [0, pi].
        const double k = -0.9 + 1.8 * unit(random);
        double parameter = 0.1 + 3.0 * unit(random);
        double x = 0.0, y = 0.0;
        ASSERT_TRUE(vdFindRootAlongPath(false, true, 1, 0, -k, 0, 0, 0, 0, 0, 0, 0, 1.0,
                                        parameter, 0.0, M_PI, x, y));
        EXPECT_NEAR(parameter, std::acos(k), 1e-10);
        // The circle of radius sqrt(3) about (2, 0) meets the unit circle at
        // angle pi / 3 (|(cos t, sin t) - (2, 0)|^2 = 5 - 4 cos t = 3).
        parameter = 2.0 * unit(random);
        ASSERT_TRUE(vdFindRootAlongPath(true, true, 0, 0, 0, 2, 0, std::sqrt(3.0), 0, 0, 0, 0, 1.0,
                                        parameter, 0.0, 2.0, x, y));
        EXPECT_NEAR(std::hypot(x - 2, y) - std::sqrt(3.0), 0.0, 1e-11);
        EXPECT_NEAR(parameter, M_PI / 3, 1e-9);
    }
}

TEST(RootAlongLine, ScanFindsACrossingInsideWhenEndsAndGuessAgree)
{
    // Distance to a small circle along the x axis: positive at both ends and
    // at the guess, negative in the middle.
    double parameter = 0.05;
    double x = 0.0, y = 0.0;
    ASSERT_TRUE(vdFindRootAlongPath(true, false, 0, 0, 0, 0.5, 0, 0.1, 0, 0, 1, 0, 0, parameter,
                                    0.0, 1.0, x, y));
    EXPECT_NEAR(std::fabs(x - 0.5), 0.1, 1e-11);
    EXPECT_EQ(y, 0.0);
}

}  // namespace
