#pragma once
// Helpers shared by the span tests: collecting a flattening walk.

#include <string>
#include <vector>

#include "core/span.h"

// Both coordinates within the tolerance, the case named on failure.
inline void expectNear(const gePoint2& actual, const gePoint2& expected, double tolerance, const std::string& name)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << name;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << name;
}

struct WalkedPoint {
    gePoint3 point;
    int position;
    int kind;
};

struct Walk {
    std::vector<WalkedPoint> points;
    bool result = false;
};

// Walks the span, recording every point; stopAfter > 0 answers false at that point.
inline Walk walkSpan(const vdSpan& span, bool endsOnly, double tolerance, size_t stopAfter = 0)
{
    Walk walk;
    walk.result = span.VisitPoints(
        [&](const gePoint3& point, int position, const vdSpan& reporter, int kind) {
            EXPECT_EQ(&reporter, &span);
            walk.points.push_back({point, position, kind});
            return stopAfter == 0 || walk.points.size() < stopAfter;
        },
        endsOnly, tolerance);
    return walk;
}

// Positions must read 0, 1, ..., 1, 2.
inline void expectPositions(const Walk& walk, const char* name)
{
    ASSERT_GE(walk.points.size(), 2u) << name;
    EXPECT_EQ(walk.points.front().position, 0) << name;
    EXPECT_EQ(walk.points.back().position, 2) << name;
    for (size_t i = 1; i + 1 < walk.points.size(); ++i) {
        EXPECT_EQ(walk.points[i].position, 1) << name << " point " << i;
    }
}
