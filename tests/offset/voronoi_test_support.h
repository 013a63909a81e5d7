#pragma once
// Shared set-up of the Voronoi engine tests: every test starts from a freed
// engine and leaves it freed.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "offset/voronoi_engine.h"
#include "offset/voronoi_validator.h"
#include "tests/offset/engine_reset.h"
#include "tests/support/recording_log_sink.h"

class VoronoiTest : public testing::Test {
protected:
    void SetUp() override
    {
        freeWholeEngine();
        vdSetFarBound();
    }
    void TearDown() override { freeWholeEngine(); }
};

struct TestPoint {
    double x, y;
};

// Runs the computation as the driver does, with its console output captured.
inline std::string computeDiagram(bool pointsOnly = false)
{
    captureEngineLog();
    vdResetRestarts();
    vdComputeWithRestarts(false, true, true, 1, 0, 0, nullptr, 0, true, 0.0, 0.0, true, pointsOnly, false,
                          nullptr);
    vdResetRestarts();
    return capturedEngineLog();
}

inline void enterPoints(const std::vector<TestPoint>& points)
{
    vdResetInput();
    for (const TestPoint& p : points)
        vdAddPoint(p.x, p.y);
}

inline std::string describe(const vdValidationReport& report)
{
    std::string text = "nodes " + std::to_string(report.nodes) + ", edges " + std::to_string(report.edges) +
                       ", faces " + std::to_string(report.faces) + ", max distance error " +
                       std::to_string(report.maxDistanceError);
    for (const std::string& problem : report.problems)
        text += "\n  " + problem;
    return text;
}

// Places the four bounding points around the entered input as the
// computation does, so that slots 0, 1 and the last two stop being copies of
// the first input point.
inline void placeBoundingPoints()
{
    vdComputeBounds();
    vdSortSites(0);
    vdPlaceBoundingPoints(1);
}
