/*
 * Tests how a toolpath output header is filled and how feed rates are converted. The output path
 * and wrap diameter are set directly and outlast later calls, while SetFromToolpath replaces the
 * toolpath's name, units and position data and, when given a tool, the tool and material too.
 * Units and material come either from its arguments or from the current job.
 */
#include <gtest/gtest.h>

#include "machining/job_material.h"
#include "machining/toolpath_output.h"

namespace {

TEST(ToolpathOutputHeader, StartsEmpty)
{
    const mcToolpathOutputHeader header;
    EXPECT_TRUE(header.outputPath.empty());
    EXPECT_TRUE(header.toolpathName.empty());
    EXPECT_TRUE(header.unitsMm);
    EXPECT_EQ(header.material, mcMaterialBounds{});
    EXPECT_EQ(header.wrapDiameter, 0.0);
    EXPECT_EQ(header.wrapZOffset, 0.0);
}

// Without a tool SetFromToolpath returns false, yet the name, units and position data have still
// changed. Only the tool and the material stay from the earlier call, so a false result does not
// mean an untouched header.
TEST(ToolpathOutputHeader, SetFromToolpathWithoutToolKeepsThePreviousMaterial)
{
    mcToolpathOutputHeader header;
    header.SetOutputPath("/tmp/job.nc");
    header.wrapDiameter = 50.0;
    mcToolData tool;
    tool.name = "6 mm end mill";
    tool.feedRate = 20.0;
    tool.rateUnits = mcRateMmPerSecond;
    mcToolpathPosData pos;
    pos.homeZ = 20.0f;
    const mcMaterialBounds first{0, 0, -10, 100, 50, 0};
    ASSERT_TRUE(header.SetFromToolpath("Profile 1", pos, &tool, true, first));
    EXPECT_EQ(header.toolData, tool);
    EXPECT_EQ(header.material, first);

    pos.homeZ = 1.0f;
    EXPECT_FALSE(header.SetFromToolpath("Pocket 2", pos, nullptr, false, mcMaterialBounds{1, 1, 1, 2, 2, 2}));
    EXPECT_EQ(header.toolpathName, "Pocket 2");
    EXPECT_FALSE(header.unitsMm);
    EXPECT_EQ(header.posData.homeZ, 1.0f);
    EXPECT_EQ(header.material, first);
    EXPECT_EQ(header.toolData, tool);
    EXPECT_EQ(header.outputPath, "/tmp/job.nc");
    EXPECT_EQ(header.wrapDiameter, 50.0);

    const mcToolpathOutputHeader copy = header;
    EXPECT_EQ(copy.toolpathName, header.toolpathName);
    EXPECT_EQ(copy.outputPath, header.outputPath);
}

TEST(ToolpathOutputHeader, SetFromToolpathTakesTheJobsUnitsAndMaterial)
{
    // The short form of SetFromToolpath reads the job, so the services must exist and the block be
    // set before the call.
    mcScopedJobServices job;
    ASSERT_TRUE(job.block().Set(false, 10.0, 5.0, 1.0, 0, gePoint2{0.0, 0.0}, 0));
    mcToolpathOutputHeader header;
    mcToolData tool;
    tool.toolNumber = 4;
    ASSERT_TRUE(header.SetFromToolpath("Pocket", mcToolpathPosData{}, &tool));
    EXPECT_FALSE(header.unitsMm);
    const geBox3& box = job.block().GetBox();
    EXPECT_EQ(header.material, (mcMaterialBounds{box.minX, box.minY, box.minZ, box.maxX, box.maxY, box.maxZ}));
    EXPECT_DOUBLE_EQ(header.material.maxX - header.material.minX, 10.0);
    EXPECT_EQ(header.toolData.toolNumber, 4);
}

TEST(ToolpathOutput, ConvertsFeedRatesByUnitCode)
{
    struct Case {
        int32_t code;
        double rate;
        double mm;
        double inches;
    };
    // Results are per minute: 10 mm/s gives 10 x 60 = 600 mm/min, and 10 ft/min gives 10 x 304.8 =
    // 3048 mm/min or 120 in/min. The codes 6 and -1 match no unit and return the rate unchanged.
    const Case cases[] = {
        {mcRateMmPerSecond, 10.0, 600.0, 10.0 * 0.03937007874 * 60.0},
        {mcRateMmPerMinute, 254.0, 254.0, 254.0 * 0.03937007874},
        {mcRateMetresPerMinute, 2.0, 2000.0, 2000.0 * 0.03937007874},
        {mcRateInchesPerSecond, 1.0, 25.4 * 60.0, 60.0},
        {mcRateInchesPerMinute, 10.0, 254.0, 10.0},
        {mcRateFeetPerMinute, 10.0, 3048.0, 120.0},
        {6, 42.0, 42.0, 42.0},
        {-1, 42.0, 42.0, 42.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(mcConvertFeedRate(c.rate, c.code, true), c.mm) << c.code;
        EXPECT_DOUBLE_EQ(mcConvertFeedRate(c.rate, c.code, false), c.inches) << c.code;
    }
    // The inch factor is the written constant, not 1/25.4.
    EXPECT_EQ(mcConvertFeedRate(1.0, mcRateMmPerMinute, false), 0.03937007874);
}

}  // namespace
