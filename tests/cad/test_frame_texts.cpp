/*
 * Checks the texts, positions and sizes that the frame's panels and status panes show, as plain
 * values without opening a window. Small helpers are tried with tables of inputs, while
 * JobDimensionLines and ToolpathSummaryLines return lists of lines, each with an x, a y and a
 * text. Expected strings are compared exactly, blanks and decimals included, so a change of format
 * or spacing shows up here.
 */
#include <gtest/gtest.h>

#include "cad/frame_texts.h"
#include "machining/material_block.h"

namespace {

// Uses EXPECT_TRUE because the ASSERT macros return without a value and so cannot stand in a
// function that returns a block.
mcMaterialBlock block600x400x18(int32_t zOrigin = mcZOriginTop)
{
    mcMaterialBlock block;
    EXPECT_TRUE(block.Set(true, 600.0, 400.0, 18.0, 0, gePoint2{0.0, 0.0}, zOrigin));
    return block;
}

}  // namespace

// The result is n * dpi / 96 with the fraction dropped: 245 at 120 dpi is 306.25 and gives 306,
// while at 96 dpi a width stays as it is.
TEST(FrameTexts, PanelWidthsScaleWithTheScreenAndTruncate)
{
    struct Case {
        int n, dpi, expected;
    } cases[] = {
        {245, 96, 245}, {245, 120, 306}, {260, 120, 325}, {300, 96, 300}, {315, 96, 315}, {10, 144, 15}, {20, 120, 25},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScaleForScreenDpi(c.n, c.dpi), c.expected) << c.n << " at " << c.dpi;
}

// A setting replaces the default of 245 only when it is larger and below 500, so 499 is taken, but
// 240 and 500 fall back. The found flag tells whether the key is there, even if its value is empty
// or not a number.
TEST(FrameTexts, ToolboxWidthTakesOnlyWiderValuesBelowFiveHundred)
{
    struct Case {
        const char* setting;
        int expected;
        bool found;
    } cases[] = {
        {"TOOLBOX_TAB_WIDTH=240", 245, true}, {"TOOLBOX_TAB_WIDTH=300", 300, true},
        {"TOOLBOX_TAB_WIDTH=500", 245, true}, {"TOOLBOX_TAB_WIDTH=600", 245, true},
        {"TOOLBOX_TAB_WIDTH=499", 499, true}, {"TOOLBOX_TAB_WIDTH=", 245, true},
        {"TOOLBOX_TAB_WIDTH=abc", 245, true}, {"LARGEUR=300", 245, false}, {"", 245, false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so a call that never writes the flag
        // fails.
        bool found = !c.found;
        EXPECT_EQ(ParseToolboxWidth(c.setting, 245, &found), c.expected) << c.setting;
        EXPECT_EQ(found, c.found) << c.setting;
    }
}

TEST(FrameTexts, StatusPaneTextsKeepTheirBlanks)
{
    EXPECT_EQ(SelectionPaneText(10.0, 5.0, 3), "W:10.000   H:5.000  S:3 ");
    // Each number fills eight characters, so 1.5 gets two blanks in front and -2.25 one, and the
    // text keeps its length as the cursor moves.
    EXPECT_EQ(CursorPosText(true, 1.5, -2.25), "X:  1.5000 Y: -2.2500 ");
    // Without a position the text is a single blank, not an empty string.
    EXPECT_EQ(CursorPosText(false, 1.5, -2.25), " ");
    EXPECT_EQ(CursorPos3dText(true, 1, 2, 3), "X:  1.0000 Y:  2.0000 Z:  3.0000");
    EXPECT_EQ(CursorPos3dText(false, 1, 2, 3), " ");
}

TEST(FrameTexts, GreyscaleFollowsLuminanceToThePowerPointNine)
{
    EXPECT_EQ(GreyscaleValue(0, 0, 0), 0);
    EXPECT_EQ(GreyscaleValue(255, 255, 255), 255);
    EXPECT_EQ(GreyscaleValue(255, 0, 0), 86);   // 255 * 0.299^0.9
    // 255 * 0.587^0.9 is about 157.9, so this row shows that the result is truncated, not rounded.
    EXPECT_EQ(GreyscaleValue(0, 255, 0), 157);  // 255 * 0.587^0.9
    EXPECT_EQ(GreyscaleValue(0, 0, 255), 36);   // 255 * 0.114^0.9
    // Brighter colours never give darker greys.
    int previous = -1;
    // All three channels rise or stay level with v, so luminance never falls. Neighbouring steps
    // may truncate to the same grey, hence GE and not GT.
    for (int v = 0; v <= 255; v += 5) {
        const int grey = GreyscaleValue(v, v / 2, v / 3);
        EXPECT_GE(grey, previous);
        previous = grey;
    }
}

TEST(FrameTexts, WorkspacePictureIsCentred)
{
    EXPECT_EQ(WorkspaceImagePosition(1000, 800, 300, 200), std::make_pair(350, 300));
    // The one spare pixel each way halves to 0 in integer division.
    EXPECT_EQ(WorkspaceImagePosition(301, 201, 300, 200), std::make_pair(0, 0));
    // A picture larger than the area gets a negative origin, (200 - 300) / 2 = -50, so it
    // overhangs equally on both sides.
    EXPECT_EQ(WorkspaceImagePosition(200, 100, 300, 200), std::make_pair(-50, -50));
}

TEST(FrameTexts, JobDimensionsAtTheFootOfATallEnoughPanel)
{
    const mcMaterialBlock block = block600x400x18();
    JobDimensionsInput input;
    input.panelHeight = 700;
    // The title stands 90 above the panel's foot, 700 - 90 = 610, and each line after it is 20
    // lower.
    const std::vector<PanelTextLine> lines = JobDimensionLines(input, block, true, "mm");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], (PanelTextLine{10, 610, "Job Dimensions"}));
    EXPECT_EQ(lines[1], (PanelTextLine{20, 630, "Width  (X): 600.0 mm"}));
    EXPECT_EQ(lines[2], (PanelTextLine{20, 650, "Height (Y): 400.0 mm"}));
    EXPECT_EQ(lines[3], (PanelTextLine{20, 670, "Depth  (Z): 18.0 mm"}));

    // Inches keep four decimals before trimming.
    mcMaterialBlock inches;
    ASSERT_TRUE(inches.Set(false, 24.125, 12.0, 0.75, 0, gePoint2{0.0, 0.0}, mcZOriginTop));
    const std::vector<PanelTextLine> inchLines = JobDimensionLines(input, inches, false, "inches");
    ASSERT_EQ(inchLines.size(), 4u);
    // 24.1250 loses its last zero and 0.7500 its last two.
    EXPECT_EQ(inchLines[1].text, "Width  (X): 24.125 inches");
    EXPECT_EQ(inchLines[3].text, "Depth  (Z): 0.75 inches");
}

TEST(FrameTexts, NoJobDimensionsWhenTheyWouldNotFitOrHaveNothingToShow)
{
    const mcMaterialBlock block = block600x400x18();
    JobDimensionsInput input;
    // The limit is 550: that height still shows all four lines, and 549 shows none, never a
    // shortened list.
    input.panelHeight = 460 + 9 * 10;  // the smallest panel that shows them
    EXPECT_EQ(JobDimensionLines(input, block, true, "mm").size(), 4u);
    input.panelHeight = 460 + 9 * 10 - 1;
    EXPECT_TRUE(JobDimensionLines(input, block, true, "mm").empty());

    // The height is now ample, so each empty result below comes from the one condition changed
    // before it. The form flag is reset before panelHasGroups is cleared for the same reason.
    input.panelHeight = 800;
    EXPECT_TRUE(JobDimensionLines(input, mcMaterialBlock(), true, "mm").empty());
    input.nonExclusiveFormShown = true;
    EXPECT_TRUE(JobDimensionLines(input, block, true, "mm").empty());
    input.nonExclusiveFormShown = false;
    input.panelHasGroups = false;
    EXPECT_TRUE(JobDimensionLines(input, block, true, "mm").empty());

    // At 120 dpi the step is 12 and the minimum height grows with it.
    input.panelHasGroups = true;
    input.gridStep = 12;
    // 552 is 460 * 12 / 10 and 108 is 9 * 12, so the limit grows with the grid step to 660.
    input.panelHeight = 552 + 108;
    EXPECT_EQ(JobDimensionLines(input, block, true, "mm").size(), 4u);
    input.panelHeight = 552 + 107;
    EXPECT_TRUE(JobDimensionLines(input, block, true, "mm").empty());
}

// With zero on the surface the depth is the lowest Z negated. With zero on the bed it is thickness
// less lowest Z, 18 - 11.5 = 6.5, so both cases must print the same text.
TEST(FrameTexts, MaxDepthCountsFromWhereZZeroIs)
{
    ToolpathSummaryValues onSurface;
    onSurface.lowestZ = -6.5;
    onSurface.zZeroOnSurface = true;
    EXPECT_DOUBLE_EQ(ToolpathMaxDepth(onSurface), 6.5);
    ToolpathSummaryValues onBed;
    onBed.lowestZ = 11.5;
    onBed.zZeroOnSurface = false;
    onBed.materialThickness = 18.0;
    EXPECT_DOUBLE_EQ(ToolpathMaxDepth(onBed), 6.5);

    for (const ToolpathSummaryValues& values : {onSurface, onBed}) {
        const std::vector<PanelTextLine> lines = ToolpathSummaryLines(values, 320, 20, 80, true, "mm");
        // Stops the test before size() - 2 could wrap round on a shorter list.
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2].text, "Max. Depth:");
        EXPECT_EQ(lines.back().text, "6.5 mm");
    }
}

TEST(FrameTexts, ToolpathSummaryLinesStepDownFromTheTop)
{
    ToolpathSummaryValues values;
    values.name = "Profile 1";
    values.toolDescription = "End Mill (6 mm)";
    values.toolNumber = 3;
    values.feedRate = 25.0;
    values.plungeRate = 10.0;
    values.rateUnits = "mm/sec";
    values.spindleSpeed = 18000;
    values.homeX = 0.0;
    values.homeY = 0.0;
    values.homeZ = 20.0;
    values.safeZ = 6.0;
    values.lowestZ = -6.5;
    const std::vector<PanelTextLine> lines = ToolpathSummaryLines(values, 320, 20, 80, true, "mm");
    // Label and value of a row share their y, at x 20 and 100. Rows are 20 apart, with wider steps
    // of 26 before the home position and 32 before the depth. Min. Z keeps its sign, while Max.
    // Depth is positive.
    const std::vector<PanelTextLine> expected = {
        {10, 320, "Toolpath Summary"},
        {20, 345, "Profile 1"},
        {20, 370, "Tool: End Mill (6 mm)"},
        {20, 390, "Tool No.:"}, {100, 390, "3"},
        {20, 410, "Feed:"}, {100, 410, "25.0 mm/sec"},
        {20, 430, "Plunge:"}, {100, 430, "10.0 mm/sec"},
        {20, 450, "Spindle:"}, {100, 450, "18000 r.p.m"},
        {20, 476, "Home Pos:"}, {100, 476, "0,0,20"},
        {20, 496, "Safe Z:"}, {100, 496, "6.0 mm"},
        {20, 516, "Min. Z:"}, {100, 516, "-6.5 mm"},
        {20, 548, "Max. Depth:"}, {100, 548, "6.5 mm"},
    };
    EXPECT_EQ(lines, expected);
}
