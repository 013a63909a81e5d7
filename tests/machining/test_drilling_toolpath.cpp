#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/entity_group.h"
#include "machining/drilling_toolpath.h"
#include "machining/job_material.h"
#include "platform/archive.h"
#include "support/archive_bytes.h"
#include "toolpath_fixtures.h"
#include "toolpath_invariants.h"

namespace {

// Safe Z 6 and start Z 2 above a material top at Z 0.
mcToolpathPosData drillPos()
{
    return tpfix::posData(2.0);
}

std::unique_ptr<mcDrillingToolpath> drill(const std::vector<gePoint3>& holes, double topZ, double peck,
                                          double retractZ)
{
    return std::make_unique<mcDrillingToolpath>("Drill 1", tpfix::endMill(), holes, drillPos(), topZ, peck,
                                                retractZ, nullptr);
}

// End Z of the plunges that go down (the link to safe Z above a hole dips to
// start Z and plunges back up).
std::vector<float> plungeDepths(const mcToolpath& toolpath)
{
    std::vector<float> result;
    for (const mcMoveRecord& r : tpcheck::records(toolpath))
        if (r.type == mcRecordPlunge && r.end.z < r.start.z)
            result.push_back(r.end.z);
    return result;
}

struct PeckCase {
    std::string name;
    double bottomZ;
    double peck;
    std::vector<float> plunges;  // end Z of each plunge, in order
};

class DrillPecks : public testing::TestWithParam<PeckCase> {};

TEST_P(DrillPecks, PlungesToEachFullDepthAndRetractsBetween)
{
    mcScopedJobServices job;
    const PeckCase& c = GetParam();
    auto toolpath = drill({{40.0, 25.0, c.bottomZ}}, 0.0, c.peck, 1.0);
    ASSERT_TRUE(tpcheck::HoldsBlockInvariants(*toolpath, c.bottomZ));
    const std::vector<float> plunges = plungeDepths(*toolpath);
    ASSERT_EQ(plunges.size(), c.plunges.size());
    for (size_t i = 0; i < plunges.size(); ++i)
        EXPECT_NEAR(plunges[i], c.plunges[i], 1e-5) << i;
    // Every move of the section stays on the hole's axis, and the retracts
    // between pecks stop at the retract height.
    const std::vector<mcMoveRecord> all = tpcheck::records(*toolpath);
    int retractsToGap = 0;
    bool inSection = false;
    for (const mcMoveRecord& r : all) {
        inSection = r.type == mcRecordCutStart ? true : r.type == mcRecordCutEnd ? false : inSection;
        if (inSection && r.type != mcRecordCutStart) {
            EXPECT_FLOAT_EQ(r.end.x, 40.0f);
            EXPECT_FLOAT_EQ(r.end.y, 25.0f);
        }
        if (r.type == mcRecordRetract && r.end.z == 1.0f)
            ++retractsToGap;
    }
    EXPECT_EQ(retractsToGap, c.peck > 0.0 ? int(c.plunges.size()) - 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Holes, DrillPecks,
    testing::Values(PeckCase{"ThreePecksOf2_6", -2.6, 1.0, {-2.6f / 3, -5.2f / 3, -2.6f}},
                    PeckCase{"TwoPecksOf2_4", -2.4, 1.0, {-1.2f, -2.4f}},
                    PeckCase{"PeckLargerThanDepthIsOnePlunge", -2.0, 5.0, {-2.0f}},
                    // Without pecks the link rapids to start Z and plunges once.
                    PeckCase{"NoPeckIsOneLinkPlunge", -3.0, 0.0, {-3.0f}}),
    [](const testing::TestParamInfo<PeckCase>& info) { return info.param.name; });

TEST(DrillingToolpath, SectionLayoutOfOneHole)
{
    mcScopedJobServices job;
    auto toolpath = drill({{10.0, 5.0, -4.0}}, 0.0, 0.0, 1.0);
    // The link to safe Z above the hole rapids over, down to start Z and
    // plunges back up; the link to the bottom rapids to start Z and plunges.
    const std::vector<int32_t> expected{mcRecordStart,    mcRecordRapid, mcRecordRapid,  mcRecordPlunge, mcRecordCutStart,
                                        mcRecordRapid,    mcRecordPlunge, mcRecordRetract, mcRecordCutEnd};
    EXPECT_EQ(tpcheck::recordTypes(*toolpath), expected);
    const std::vector<mcMoveRecord> all = tpcheck::records(*toolpath);
    EXPECT_FLOAT_EQ(all[4].end.z, 6.0f);  // the cut start at safe Z
    EXPECT_FLOAT_EQ(all[5].end.z, 2.0f);  // down to start Z
    EXPECT_FLOAT_EQ(all[6].end.z, -4.0f);
    EXPECT_FLOAT_EQ(all[7].end.z, 6.0f);  // back to safe Z
}

TEST(DrillingToolpath, HoleWhoseBottomIsAtSafeZWritesNoRecords)
{
    mcScopedJobServices job;
    // The hole at safe Z once got a link and a cut start without a cut end.
    auto mixed = drill({{10.0, 5.0, 6.0}, {30.0, 5.0, -3.0}, {50.0, 5.0, 6.0}}, 0.0, 1.0, 1.0);
    ASSERT_TRUE(tpcheck::HoldsBlockInvariants(*mixed, -3.0));
    EXPECT_EQ(tpcheck::countType(*mixed, mcRecordCutStart), 1);
    for (const mcMoveRecord& r : tpcheck::records(*mixed))
        EXPECT_NE(r.end.x, 10.0f) << "the first hole is visited";
    // Only the start and end records remain.
    auto none = drill({{10.0, 5.0, 6.0}}, 0.0, 1.0, 1.0);
    EXPECT_EQ(tpcheck::recordTypes(*none), std::vector<int32_t>{mcRecordStart});
    EXPECT_EQ(none->GetBlock().size(), 2u * kMoveRecordSize);
}

TEST(DrillingToolpath, RetractHeightAboveSafeZIsStoredAsSafeZ)
{
    mcScopedJobServices job;
    auto toolpath = drill({{0.0, 0.0, -5.0}}, 0.0, 2.0, 15.0);
    EXPECT_DOUBLE_EQ(toolpath->GetRetractZ(), 6.0);
    for (const mcMoveRecord& r : tpcheck::records(*toolpath))
        EXPECT_LE(r.end.z, 20.0f);
    EXPECT_TRUE(tpcheck::HoldsBlockInvariants(*toolpath, -5.0));
}

TEST(DrillingToolpath, HolesAreDrilledInTheGivenOrder)
{
    mcScopedJobServices job;
    const std::vector<gePoint3> holes{{50.0, 0.0, -1.0}, {0.0, 0.0, -2.0}, {25.0, 10.0, -3.0}};
    auto toolpath = drill(holes, 0.0, 0.0, 1.0);
    ASSERT_TRUE(tpcheck::HoldsBlockInvariants(*toolpath, -3.0));
    std::vector<mcMoveRecord> bottoms;
    for (const mcMoveRecord& r : tpcheck::records(*toolpath))
        if (r.type == mcRecordPlunge && r.end.z < r.start.z)
            bottoms.push_back(r);
    ASSERT_EQ(bottoms.size(), holes.size());
    for (size_t i = 0; i < holes.size(); ++i) {
        EXPECT_FLOAT_EQ(bottoms[i].end.x, float(holes[i].x));
        EXPECT_FLOAT_EQ(bottoms[i].end.z, float(holes[i].z));
    }
}

TEST(DrillingToolpath, ArchiveKeepsTheDrillingValues)
{
    mcScopedJobServices job;
    auto toolpath = drill({{1.0, 2.0, -3.0}}, -0.5, 0.7, 1.5);
    std::unique_ptr<mcDrillingToolpath> read = roundTrip(*toolpath);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetTopZ(), -0.5);
    EXPECT_EQ(read->GetPeckStep(), 0.7);
    EXPECT_EQ(read->GetRetractZ(), 1.5);
    EXPECT_EQ(read->GetBlock(), toolpath->GetBlock());
}

TEST(DrillingToolpath, ArchiveOfANewerVersionThrows)
{
    mcScopedJobServices job;
    auto toolpath = drill({{1.0, 2.0, -3.0}}, 0.0, 0.0, 1.0);
    MemoryStream stream;
    {
        Archive out(stream, Archive::Mode::Store);
        static_cast<mcToolpath&>(*toolpath).mcToolpath::Serialize(out);
        out << int32_t(3) << 0.0 << 0.0 << 0.0;
    }
    stream.rewind();
    Archive in(stream, Archive::Mode::Load);
    mcDrillingToolpath read;
    try {
        read.Serialize(in);
        FAIL() << "no exception";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "mcToolData::Serialize - wrong version");
    }
}

}  // namespace
