// The progress monitor of the simulation: the dirty box, the timed redraws
// and tool outlines, rate-limited event pumping, progress and Cancel.
#include <gtest/gtest.h>

#include "machining/toolpath_progress_monitor.h"
#include "platform/app_services.h"
#include "platform/services.h"
#include "simulation_fakes.h"
#include "support/fake_progress_service.h"
#include "tool_fixtures.h"

using namespace simfix;

namespace {
// Members are destroyed in reverse order, so installApp withdraws the services before app itself
// goes. A monitor made here keeps pointers into the rig; the tests declare it after the rig so
// that it is destroyed first.
struct MonitorRig {
    FakeClock clock;
    RecordingView view;
    FakeProgressService progress;
    BasicApplicationServices app;
    ScopedService<ApplicationServices> installApp{&app};
    std::unique_ptr<mcTool> tool = testtool::endMill(6.0);

    std::unique_ptr<mcToolpathProgressMonitor> make(int interval, bool drawTool = true, double total = 100.0,
                                                    bool showBar = true)
    {
        return std::make_unique<mcToolpathProgressMonitor>(tool.get(), nullptr, 0.0f, &view, interval, drawTool,
                                                           "Simulate Toolpath", total, showBar, &clock);
    }
};
}  // namespace

TEST(ToolpathProgressMonitor, WithoutIntervalOnlyTheBarMoves)
{
    MonitorRig rig;
    // An interval of 0 switches off drawing and collecting alike, so even the dirty box stays
    // empty. Progress still works: 42 of a total of 100 puts the bar at 42.
    auto monitor = rig.make(0);
    monitor->ToolAt({1, 2, -1}, 3);
    monitor->SegmentCut({1, 2, -1}, {5, 2, -1}, 3);
    monitor->UpdateDisplay();
    monitor->EraseToolImage();
    EXPECT_TRUE(monitor->DirtyBox().IsEmpty());
    EXPECT_EQ(rig.view.wholeDraws, 0);
    EXPECT_TRUE(rig.view.swaps.empty());
    EXPECT_TRUE(rig.view.outlinePositions.empty());
    EXPECT_TRUE(monitor->SetProgress(42.0));
    EXPECT_EQ(rig.progress.bars.at(0)->position, 42);
}

TEST(ToolpathProgressMonitor, FirstRefreshShowsTheWholeViewThenOnlyChangedRegionsAtTheInterval)
{
    MonitorRig rig;
    auto monitor = rig.make(100, false);
    // Normal painting of the view is off for as long as the monitor lives; destroying it turns
    // painting back on and invalidates the view once.
    EXPECT_FALSE(rig.view.painting);

    // The first call swaps twice: once for the whole 200 x 100 view, then for the region of this
    // stamp. With radius 3 the region starts at X 10 - 3 = 7 and ends at Y 20 + 3 = 23.
    monitor->ToolAt({10, 20, -2}, 3);
    EXPECT_EQ(rig.view.wholeDraws, 1);
    ASSERT_EQ(rig.view.swaps.size(), 2u);
    EXPECT_EQ(rig.view.swaps[0], (mcPixelRect{0, 0, 200, 100}));
    // The redraw time had come at construction: the stamp's region is drawn.
    ASSERT_EQ(rig.view.regions.size(), 1u);
    EXPECT_EQ(rig.view.regions[0].minX, 7);
    EXPECT_EQ(rig.view.regions[0].maxY, 23);
    EXPECT_EQ(rig.view.regions[0].minZ, -2);
    EXPECT_EQ(rig.view.regions[0].maxZ, 0);  // up to the top
    EXPECT_TRUE(monitor->DirtyBox().IsEmpty());

    // Within the interval changes only collect.
    rig.clock.now += 50;
    // The dirty box is the union of both cuts, each widened by its radius: X from 0 - 1 = -1 to 40
    // + 1 = 41, and down to the deeper Z, -3.
    monitor->SegmentCut({0, 0, -1}, {30, 0, -1}, 1);
    monitor->ToolAt({40, 5, -3}, 1);
    EXPECT_EQ(rig.view.regions.size(), 1u);
    EXPECT_EQ(monitor->DirtyBox().minX, -1);
    EXPECT_EQ(monitor->DirtyBox().maxX, 41);
    EXPECT_EQ(monitor->DirtyBox().minZ, -3);

    // Now 100 ms have passed since the last draw, so the next call draws everything collected,
    // including the segment from before.
    rig.clock.now += 50;
    monitor->ToolAt({40, 5, -3}, 1);
    ASSERT_EQ(rig.view.regions.size(), 2u);
    EXPECT_EQ(rig.view.regions[1].minX, -1);
    EXPECT_EQ(rig.view.swaps.back(), rig.view.regionRect);
    EXPECT_EQ(rig.view.wholeDraws, 1);

    monitor.reset();
    EXPECT_TRUE(rig.view.painting);
    EXPECT_EQ(rig.view.invalidations, 1);
    EXPECT_TRUE(rig.app.barsEnabled());
}

TEST(ToolpathProgressMonitor, EventsArePumpedAtMostEveryFewMilliseconds)
{
    MonitorRig rig;
    auto monitor = rig.make(100, false);
    // The clock stands still during the loop, so a thousand calls give one pump. ToolAt and
    // SegmentCut share the same limit, as the second loop shows.
    for (int i = 0; i < 1000; ++i)
        monitor->ToolAt({double(i) * 0.01, 0, -1}, 1);
    EXPECT_EQ(rig.progress.pumpCount, 1);
    rig.clock.now += mcToolpathProgressMonitor::kPumpIntervalMs;
    for (int i = 0; i < 1000; ++i)
        monitor->SegmentCut({0, 0, -1}, {1, 0, -1}, 1);
    EXPECT_EQ(rig.progress.pumpCount, 2);
}

TEST(ToolpathProgressMonitor, ToolOutlineIsRedrawnAtAQuarterIntervalOverRestoredPixels)
{
    MonitorRig rig;
    rig.view.outlineRect = {0, 95, 20, 100};  // at the edge: the restored rectangle is clamped
    auto monitor = rig.make(100, true);
    monitor->ToolAt({1, 1, -1}, 3);
    ASSERT_EQ(rig.view.outlinePositions.size(), 1u);
    EXPECT_TRUE(rig.view.restores.empty());

    // A quarter of the 100 ms interval is 25 ms: at 24 the outline stays where it is, and one more
    // millisecond moves it.
    rig.clock.now += 24;
    monitor->ToolAt({2, 1, -1}, 3);
    EXPECT_EQ(rig.view.outlinePositions.size(), 1u);

    rig.clock.now += 1;
    monitor->ToolAt({3, 1, -1}, 3);
    ASSERT_EQ(rig.view.outlinePositions.size(), 2u);
    EXPECT_EQ(rig.view.outlinePositions[1].x, 3);
    ASSERT_EQ(rig.view.restores.size(), 1u);
    // The old outline's rectangle is widened by one pixel on each side and then cut to the 200 x
    // 100 view: left -1 becomes 0, bottom 101 becomes 100, while top 94 and right 21 fit.
    EXPECT_EQ(rig.view.restores[0], (mcPixelRect{0, 94, 21, 100}));

    // Erasing restores the pixels and forgets the rectangle, which is why a second call restores
    // nothing.
    monitor->EraseToolImage();
    EXPECT_EQ(rig.view.restores.size(), 2u);
    EXPECT_FALSE(monitor->ToolRect().IsSet());
    monitor->EraseToolImage();  // nothing on screen any more
    EXPECT_EQ(rig.view.restores.size(), 2u);
}

TEST(ToolpathProgressMonitor, ProgressTouchesTheBarOnlyWhenThePercentageChanges)
{
    MonitorRig rig;
    auto monitor = rig.make(100, false, 200.0);
    EXPECT_FALSE(rig.app.barsEnabled());
    // Percentages are cut to whole numbers: 3 of 200 is 1.5 and 3.9 is 1.95, both 1, so the second
    // call skips the bar and the pump.
    EXPECT_TRUE(monitor->SetProgress(3.0));
    const int pumps = rig.progress.pumpCount;
    EXPECT_TRUE(monitor->SetProgress(3.9));  // still 1 per cent
    EXPECT_EQ(rig.progress.pumpCount, pumps);
    EXPECT_EQ(monitor->LastPercentage(), 1);
    EXPECT_TRUE(monitor->SetProgress(100.0));
    EXPECT_EQ(rig.progress.bars.at(0)->position, 50);
}

TEST(ToolpathProgressMonitor, TotalOfZeroCountsAsOne)
{
    MonitorRig rig;
    // A zero total would otherwise divide by zero. Taken as 1, it makes 0.5 come out as 50 and 2.0
    // as 200; the percentage is not capped at 100.
    auto monitor = rig.make(0, false, 0.0);
    EXPECT_TRUE(monitor->SetProgress(0.5));
    EXPECT_EQ(monitor->LastPercentage(), 50);
    EXPECT_TRUE(monitor->SetProgress(2.0));
    EXPECT_EQ(monitor->LastPercentage(), 200);
}

TEST(ToolpathProgressMonitor, CancelAnswersFalseAfterAFinalRedraw)
{
    MonitorRig rig;
    auto monitor = rig.make(100, false);
    monitor->ToolAt({1, 1, -1}, 1);  // first refresh
    rig.clock.now += 10;
    monitor->ToolAt({5, 5, -1}, 1);  // collected, not drawn
    const size_t drawn = rig.view.regions.size();
    // 0.5 and 0.6 of 100 both come to 0 per cent, so a cancel made between them goes unseen until
    // the percentage changes, here at 10.
    EXPECT_TRUE(monitor->SetProgress(0.5));
    rig.progress.bars.at(0)->cancelled = true;
    EXPECT_TRUE(monitor->SetProgress(0.6));  // same percentage as before: the bar is not asked
    EXPECT_FALSE(monitor->SetProgress(10.0));
    // Only 10 ms have passed, well within the interval; the cancel itself forces out the collected
    // region, leaving the view up to date.
    EXPECT_EQ(rig.view.regions.size(), drawn + 1);
    EXPECT_TRUE(monitor->DirtyBox().IsEmpty());
}
