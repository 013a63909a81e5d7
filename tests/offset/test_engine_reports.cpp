#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <regex>
#include <string>

#include "core/contour_group.h"
#include "offset/contour_group_offset.h"
#include "platform/busy_guard.h"
#include "tests/offset/offset_test_support.h"
#include "tests/support/fake_progress_service.h"
#include "tests/support/recording_log_sink.h"

using namespace offset_test;

namespace {

class EngineReports : public OffsetTest {};

std::unique_ptr<vdContourGroup> polygonGroup(std::unique_ptr<vdContour> contour)
{
    std::vector<std::unique_ptr<vdContour>> contours;
    contours.push_back(std::move(contour));
    return groupOf(std::move(contours));
}

// A regular polygon of many corners: enough sites that the engine reports
// progress several times.
Path manyCorners(int corners)
{
    Path points;
    for (int k = 0; k < corners; ++k) {
        const double angle = 2.0 * M_PI * k / corners;
        points.push_back({50.0 * std::cos(angle), 50.0 * std::sin(angle)});
    }
    return points;
}

int reportedCount(const std::string& report, const char* label)
{
    std::smatch match;
    const std::regex line(std::string(label) + R"(:\s+(\d+)\n)");
    return std::regex_search(report, match, line) ? std::stoi(match[1]) : -1;
}

// Notes whether the busy guard was held each time the computation let the
// user's events through.
class PumpWatchingService : public FakeProgressService {
public:
    bool pumpWaitingMessages() override
    {
        ++pumps;
        heldAtEveryPump = heldAtEveryPump && BusyGuard::instance().isBusy();
        return FakeProgressService::pumpWaitingMessages();
    }
    int pumps = 0;
    bool heldAtEveryPump = true;
};

}  // namespace

// The statistics of an offset reach the installed sink and never the
// program's standard output.
TEST_F(EngineReports, OffsetStatisticsReachTheLogSinkOnly)
{
    auto square = polygonGroup(closedPolygon(squarePoints(0, 0, 10)));
    RecordingLogSink log;
    testing::internal::CaptureStdout();
    auto result = CreateOffset(*square, -1.0, 0.0, 1, false, false, false, nullptr, nullptr);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(printed, "");
    const std::string report = log.text(LogLevel::Statistics);
    EXPECT_EQ(reportedCount(report, R"(#\(Input Segments\))"), 4) << report;
    EXPECT_EQ(reportedCount(report, R"(#\(Input Arcs\))"), 0) << report;
    EXPECT_NE(report.find("Total CPU-time Consumption (MS):"), std::string::npos) << report;
    EXPECT_EQ(log.text(LogLevel::Error), "");
}

// The driver's own bar holds the busy guard through the computation, so a
// command given while the engine pumps events is refused; it is free again
// when the offset is done or cancelled.
TEST_F(EngineReports, BusyGuardIsHeldWhileAnOffsetPumpsEvents)
{
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "finished");
        auto polygon = polygonGroup(closedPolygon(manyCorners(3000)));
        PumpWatchingService progress;
        if (cancel)
            progress.cancelAfterSteps = 1;
        auto result = CreateOffset(*polygon, -2.0, 0.0, 1, false, false, false, nullptr, nullptr);
        EXPECT_EQ(result == nullptr, cancel);
        EXPECT_GT(progress.pumps, 0);
        EXPECT_TRUE(progress.heldAtEveryPump);
        EXPECT_EQ(progress.liveBarCount(), 0);
        EXPECT_FALSE(BusyGuard::instance().isBusy());
        freeWholeEngine();
    }
}
