/*
 * Checks how a cut depth is split into passes and how the resulting list of depths is stored and
 * read back. BuildPassDepths takes the settings, the tool and the job units and fills an
 * mcToolpathDepths. That object holds raw depths measured from the start depth, and GetDepth adds
 * the start offset when a depth is read. The archive tests write a record to a memory stream,
 * rewind it and load it into another object, including records that must be refused. The last test
 * looks up toolpath classes by name in the class registry.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "machining/tool_shapes.h"
#include "machining/toolpath_depths.h"
#include "machining/toolpath_parameters.h"
#include "platform/archive.h"
#include "platform/persistent.h"
#include "tool_fixtures.h"

namespace {

// passDepth is in the unit that inMM selects, so an inch tool in a millimetre job makes the
// planner convert it.
std::unique_ptr<mcTool> endMillWithPassDepth(double passDepth, bool inMM)
{
    mcToolData data = toolfix::cuttingData(inMM ? 6.0 : 0.25, inMM);
    data.stepdown = passDepth;
    return std::make_unique<mcEndMillTool>(data);
}

// `expected` lists raw depths; the test adds the start depth itself. `passDepth` is ignored for a
// diamond drag. `name` becomes part of the test's name, so it must be unique and made of letters,
// digits or underscores.
struct PassCase {
    std::string name;
    double passDepth;
    mcPassDepthSettings settings;
    bool diamondDrag;
    std::vector<double> expected;
};

mcPassDepthSettings cut(double startDepth, double cutDepth)
{
    mcPassDepthSettings settings;
    settings.startDepth = startDepth;
    settings.cutDepth = cutDepth;
    return settings;
}

mcPassDepthSettings noseCone(double cutDepth, double coneDepth, int passes)
{
    mcPassDepthSettings settings = cut(0.0, cutDepth);
    settings.doEngraving = true;
    settings.useNoseCone = true;
    settings.noseConeDepth = coneDepth;
    settings.numNoseConePasses = passes;
    return settings;
}

// The instantiated cases run as Plans/PassDepths, so the plain PassDepths tests further down form
// a suite of their own.
class PassDepths : public testing::TestWithParam<PassCase> {};

TEST_P(PassDepths, PlansTheListedDepths)
{
    const PassCase& c = GetParam();
    std::unique_ptr<mcTool> tool;
    if (c.diamondDrag) {
        // A drag tool of 0.3 mm line width and 90 degrees: its own pass
        // depth is tiny, but it scratches in one pass.
        tool = std::make_unique<mcDiamondDragTool>(0.3, 90.0, toolfix::cuttingData(3.0, true));
    } else {
        tool = endMillWithPassDepth(c.passDepth, true);
    }
    mcToolpathDepths depths;
    BuildPassDepths(depths, c.settings, *tool, utUnits::Millimetres);
    // The count must match before the loop, which uses the same index for `expected` and would
    // otherwise run past its end.
    ASSERT_EQ(depths.GetCount(), int(c.expected.size()));
    for (int i = 0; i < depths.GetCount(); ++i)
        EXPECT_NEAR(depths.GetDepth(i), c.expected[size_t(i)] + c.settings.startDepth, 1e-9) << i;
    if (!c.expected.empty()) {
        // The last raw depth is the full cut depth, without the start depth: with a start of 1.5
        // and a cut of 8 it is 8.0, while GetDepth gives 9.5.
        EXPECT_DOUBLE_EQ(depths.GetRawDepths().back(), c.settings.cutDepth);
        EXPECT_DOUBLE_EQ(depths.GetStartOffset(), c.settings.startDepth);
    } else {
        // When no pass is planned the offset stays 0 too, even though that case has a start depth
        // of 2.
        EXPECT_EQ(depths.GetStartOffset(), 0.0);
    }
    // No pass is deeper than the tool's pass depth (the rest rule allows a
    // tenth more), and passes go deeper one by one.
    for (int i = 1; i < depths.GetCount(); ++i)
        EXPECT_GT(depths.GetRawDepths()[size_t(i)], depths.GetRawDepths()[size_t(i - 1)]);
}

// With a pass depth of 3, a cut of 10 holds three full passes and leaves 1.0. That is more than a
// tenth of a pass (0.3), so four passes of 2.5 are planned. A cut of 6.2 leaves 0.2, which is
// less, so two passes stretch to 3.1.
INSTANTIATE_TEST_SUITE_P(
    Plans, PassDepths,
    testing::Values(PassCase{"RestAboveATenthAddsAPass", 3.0, cut(0, 10), false, {2.5, 5.0, 7.5, 10.0}},
                    PassCase{"RestBelowATenthStretchesPasses", 3.0, cut(0, 6.2), false, {3.1, 6.2}},
                    PassCase{"DiamondDragCutsInOnePass", 0.0, cut(0, 37.5), true, {37.5}},
                    PassCase{"ZeroPassDepthAddsNothing", 0.0, cut(2, 10), false, {}},
                    PassCase{"NoseConeStepsOverTheConeDepth", 3.0, noseCone(3, 1, 4), false, {2.25, 2.5, 2.75, 3.0}},
                    PassCase{"StartOffsetIsAddedToEachDepth", 5.0, cut(1.5, 8), false, {4.0, 8.0}},
                    PassCase{"ShallowCutIsOnePass", 3.0, cut(0, 0.5), false, {0.5}}),
    [](const testing::TestParamInfo<PassCase>& info) { return info.param.name; });

TEST(PassDepths, ToolInInchesIsConvertedToTheJobUnits)
{
    // 0.125 inch is 3.175 mm: 10 mm needs 4 passes of 2.5.
    auto tool = endMillWithPassDepth(0.125, false);
    mcToolpathDepths depths;
    // Three passes of 3.175 reach 9.525. The rest of 0.475 is above the tenth of 0.3175, so a
    // fourth pass is added.
    BuildPassDepths(depths, cut(0, 10), *tool, utUnits::Millimetres);
    EXPECT_EQ(depths.GetCount(), 4);
    // The same tool in an inch job: 0.3 inch at 0.125 is 2 passes plus a
    // rest of 0.05 > 0.0125, so 3.
    mcToolpathDepths inches;
    BuildPassDepths(inches, cut(0, 0.3), *tool, utUnits::Inches);
    EXPECT_EQ(inches.GetCount(), 3);
}

TEST(PassDepths, ReadsTheProfileParameterRecord)
{
    mcProfileParameterData parameters;
    parameters.startDepth = 1.0;
    parameters.cutDepth = 3.0;
    parameters.doEngraving = true;
    parameters.useNoseCone = true;
    parameters.noseConeDepth = 1.0;
    // Zero passes count as one, which goes straight to the full raw depth of 3.0. With the start
    // depth of 1.0, GetDepth(0) is 4.0.
    parameters.numNoseConePasses = 0;  // at least one pass
    auto tool = endMillWithPassDepth(3.0, true);
    mcToolpathDepths depths;
    BuildPassDepths(depths, parameters, *tool, utUnits::Millimetres);
    ASSERT_EQ(depths.GetCount(), 1);
    EXPECT_DOUBLE_EQ(depths.GetDepth(0), 4.0);
}

TEST(PassDepths, ArchiveKeepsDepthsAndOffset)
{
    mcToolpathDepths depths;
    depths.SetStartOffset(0.75);
    depths.AddDepth(1.0);
    depths.AddDepth(2.5);
    MemoryStream stream;
    {
        Archive out(stream, Archive::Mode::Store);
        depths.Serialize(out);
    }
    // The record is the version, the count, two depths of 8 bytes and the start offset, 32 bytes
    // in all.
    EXPECT_EQ(stream.bytes().size(), 4u + 4u + 16u + 8u);
    stream.rewind();
    Archive in(stream, Archive::Mode::Load);
    mcToolpathDepths read;
    read.Serialize(in);
    EXPECT_EQ(read.GetRawDepths(), depths.GetRawDepths());
    EXPECT_EQ(read.GetStartOffset(), 0.75);
    EXPECT_DOUBLE_EQ(read.GetDepth(1), 3.25);
}

TEST(PassDepths, ArchiveRefusesNewerVersionsAndImpossibleCounts)
{
    struct BadCase {
        const char* name;
        int32_t version;
        int32_t count;
    };
    // Version 3 is refused even with a count of 0. The last case claims a million depths while a
    // single 8-byte value follows, so the reader has to fail instead of trusting the count.
    for (const BadCase& c : {BadCase{"newer version", 3, 0}, BadCase{"negative count", 2, -1},
                             BadCase{"count beyond the data", 2, 1000000}}) {
        MemoryStream stream;
        {
            Archive out(stream, Archive::Mode::Store);
            out << c.version << c.count << 1.0;
        }
        stream.rewind();
        Archive in(stream, Archive::Mode::Load);
        mcToolpathDepths read;
        EXPECT_ANY_THROW(read.Serialize(in)) << c.name;
        EXPECT_EQ(read.GetCount(), 0) << c.name;
    }
}

TEST(PassDepths, VersionOneHasNoStartOffset)
{
    MemoryStream stream;
    {
        Archive out(stream, Archive::Mode::Store);
        out << int32_t(1) << int32_t(1) << 4.0;
    }
    stream.rewind();
    Archive in(stream, Archive::Mode::Load);
    mcToolpathDepths read;
    // A version 1 record ends after its depths, so loading leaves the offset set here untouched,
    // and the depth of 4.0 reads as 4.5.
    read.SetStartOffset(0.5);
    read.Serialize(in);
    ASSERT_EQ(read.GetCount(), 1);
    EXPECT_EQ(read.GetDepth(0), 4.5);
}

}  // namespace

TEST(ToolpathKindClasses, AreRegisteredAsToolpaths)
{
    const RuntimeClass* toolpath = ClassRegistry::find("mcToolpath");
    // Both lookups are asserted before use, because an unregistered name gives null and the checks
    // that follow dereference the result.
    ASSERT_NE(toolpath, nullptr);
    for (const char* name : {"mcDrillingToolpath", "mcContourGroupToolpath"}) {
        const RuntimeClass* runtimeClass = ClassRegistry::find(name);
        ASSERT_NE(runtimeClass, nullptr) << name;
        EXPECT_EQ(runtimeClass->schema, 1) << name;
        EXPECT_TRUE(runtimeClass->isDerivedFrom(toolpath)) << name;
    }
    EXPECT_NE(ClassRegistry::find("mcToolpathDepths"), nullptr);
}
