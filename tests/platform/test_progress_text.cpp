#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/progress_text.h"

namespace {

// Every character 7 pixels wide.
int fixedWidth(const std::string& text)
{
    return int(text.size()) * 7;
}

// A local time for the estimate tests, read back through mktime.
std::time_t localAt(int year, int month, int day, int hour, int minute, int second)
{
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    parts.tm_isdst = -1;
    return std::mktime(&parts);
}

}  // namespace

TEST(ProgressText, PercentIsClampedToItsRange)
{
    EXPECT_EQ(ClampProgressPercent(-5), 0);
    EXPECT_EQ(ClampProgressPercent(150), 100);
    EXPECT_EQ(ClampProgressPercent(42), 42);
}

TEST(ProgressText, PercentTextFollowsTheMode)
{
    EXPECT_EQ(ProgressPercentText(0, 0, 100, 42), "");
    EXPECT_EQ(ProgressPercentText(1, 0, 100, 42), " (42%)");
    EXPECT_EQ(ProgressPercentText(-1, 0, 100, 42), " 42%");
    EXPECT_EQ(ProgressPercentText(1, 0, 200, 50), " (25%)");
    EXPECT_EQ(ProgressPercentText(1, 5, 5, 5), " (0%)");
}

TEST(ProgressText, LongMessageIsCutFromItsEndAndEndsWithEllipsis)
{
    const std::string message = "Calculating the toolpaths of every selected vector";
    const std::string fitted = FitProgressMessage(message, 140, fixedWidth);
    EXPECT_LE(fixedWidth(fitted), 140 + fixedWidth("..."));
    ASSERT_GE(fitted.size(), 3u);
    EXPECT_EQ(fitted.substr(fitted.size() - 3), "...");
    EXPECT_EQ(message.rfind(fitted.substr(0, fitted.size() - 3), 0), 0u);
    // A message that fits stays; a message already cut is not cut twice.
    EXPECT_EQ(FitProgressMessage("Short", 140, fixedWidth), "Short");
    EXPECT_EQ(FitProgressMessage(fitted, 140, fixedWidth), fitted);
    // Whole characters go, never half of one.
    const std::string original = "Épaisseur éèàü trop longue";
    const std::string accented = FitProgressMessage(original, 70, fixedWidth);
    const size_t kept = accented.size() - 3;
    EXPECT_EQ(accented.substr(kept), "...");
    EXPECT_EQ(original.compare(0, kept, accented, 0, kept), 0);
    EXPECT_NE(static_cast<unsigned char>(original[kept]) & 0xC0, 0x80);
}

TEST(ProgressText, PaneTextHoldsMessageAndPercentOrASpace)
{
    EXPECT_EQ(ProgressPaneText("Calculating", 1, 0, 100, 30, 0, 0, 1000, fixedWidth), "Calculating (30%)");
    EXPECT_EQ(ProgressPaneText("", 0, 0, 100, 30, 0, 0, 1000, fixedWidth), " ");
    const std::string cut = ProgressPaneText(std::string(300, 'x'), 1, 0, 100, 30, 0, 0, 400, fixedWidth);
    EXPECT_NE(cut.find("... (30%)"), std::string::npos);
    EXPECT_LE(fixedWidth(cut), 400);
}

TEST(ProgressText, TimeEstimateAtHalfWayAfterTenMinutes)
{
    const std::time_t start = localAt(2026, 12, 14, 9, 0, 0);
    const std::time_t now = start + 600;
    const std::string text = ProgressTimeEstimate(2, 0, 100, 50, start, now);
    EXPECT_EQ(text, " (09:00:00 - 00:10:00 - 50% / 50% - 00:10:00 - 09:20:00)");
    // Without parentheses for a negative mode.
    EXPECT_EQ(ProgressTimeEstimate(-2, 0, 100, 50, start, now), " 09:00:00 - 00:10:00 - 50% / 50% - 00:10:00 - 09:20:00");
}

TEST(ProgressText, TimeEstimateAtNothingDoneEndsNow)
{
    const std::time_t start = localAt(2026, 12, 14, 9, 0, 0);
    const std::string text = ProgressTimeEstimate(2, 0, 100, 0, start, start + 75);
    EXPECT_EQ(text, " (09:00:00 - 00:01:15 - 0% / 100% - 00:00:00 - 09:01:15)");
}

TEST(ProgressText, TimeEstimateNamesTheStartDayWhenItWasNotToday)
{
    const std::time_t start = localAt(2026, 12, 13, 23, 0, 0);  // a Sunday
    const std::time_t now = localAt(2026, 12, 15, 1, 0, 0);     // 26 hours later
    const std::string text = ProgressTimeEstimate(2, 0, 100, 50, start, now);
    EXPECT_EQ(text.rfind(" (2026/12/13/01 23:00:00 - 1:02:00:00 - 50% / 50% - 1:02:00:00 - ", 0), 0u) << text;
}

TEST(ProgressText, ModeThreeFallsBackToThePercentWhenTheEstimateLeavesNoRoom)
{
    const std::time_t start = localAt(2026, 12, 14, 9, 0, 0);
    const std::string wide = ProgressPaneText("Calculating", 3, 0, 100, 50, start, start + 600, 2000, fixedWidth);
    EXPECT_NE(wide.find("00:10:00"), std::string::npos);
    const std::string narrow = ProgressPaneText("Calculating", 3, 0, 100, 50, start, start + 600, 300, fixedWidth);
    EXPECT_EQ(narrow.find("00:10:00"), std::string::npos) << narrow;
    EXPECT_NE(narrow.find("(50%)..."), std::string::npos) << narrow;
}

TEST(ProgressSweep, MovesOnlyWhenDueAndBouncesAtTheEnds)
{
    utProgressSweep sweep(2000, true, 1000);
    EXPECT_EQ(sweep.IntervalMs(), 20);
    EXPECT_EQ(sweep.Step(1000), 0);   // not yet due
    EXPECT_EQ(sweep.Step(1020), 1);
    EXPECT_EQ(sweep.Step(1030), 1);   // due only at 1040
    EXPECT_EQ(sweep.Step(1041), 2);
    EXPECT_EQ(sweep.Step(9000), 22);  // at most 20 steps at once
    // 20 steps at a time: 42, 62, 82, then 99 turning back, then 79.
    for (uint64_t t = 9400; t <= 9400 + 4 * 400; t += 400)
        sweep.Step(t);
    EXPECT_FALSE(sweep.IsForward());
    EXPECT_EQ(sweep.Position(), 79);

    utProgressSweep wrap(100, false, 0);
    EXPECT_EQ(wrap.IntervalMs(), 10);  // never below 10 ms
    int position = 0;
    for (uint64_t t = 200; t < 200 + 10 * 200; t += 200)
        position = wrap.Step(t);
    EXPECT_TRUE(wrap.IsForward());
    EXPECT_LT(position, 100);
}
