#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "machining/toolpath_orderer.h"
#include "section_fixtures.h"

namespace {

// Entries along X in a poor order: 0, 100, 10, 90, 20, 80, 30, 70.
std::vector<gePoint2> scrambledEntries()
{
    return {{0, 0}, {100, 0}, {10, 0}, {90, 0}, {20, 0}, {80, 0}, {30, 0}, {70, 0}};
}

double rapidLength(mcToolpath& toolpath)
{
    mcToolpathStatistics statistics;
    toolpath.ComputeStatistics(statistics);
    return statistics.rapidLength;
}

struct ReorderCase {
    const char* name;
    double startGap;  // 6: start Z at safe Z; 2: a rapid down and a plunge up before each cut
    bool withArc;
    bool homeRapid;
};

class ReorderTest : public testing::TestWithParam<ReorderCase> {
protected:
    mcScopedJobServices job;
};

TEST_P(ReorderTest, SectionsKeepTheirBytesWithSingleRapidsBetween)
{
    const ReorderCase& c = GetParam();
    auto toolpath = sections::makeToolpath(scrambledEntries(), c.startGap, c.withArc, c.homeRapid);
    const sections::Split before = sections::split(toolpath->GetBlock());
    const double rapidsBefore = rapidLength(*toolpath);

    mcTPO_Orderer orderer(*toolpath, mcTPO_ModeBest);
    ASSERT_TRUE(orderer.IsReady());
    EXPECT_EQ(orderer.GetSegmentCount(), 8u);
    ASSERT_TRUE(orderer.OptimiseToolpathOrder(*toolpath));

    const std::vector<uint8_t>& block = toolpath->GetBlock();
    ASSERT_TRUE(mcValidateMoveBlock(block.data(), block.size()));
    const sections::Split after = sections::split(block);
    ASSERT_EQ(after.sections.size(), before.sections.size());
    EXPECT_TRUE(std::is_permutation(after.sections.begin(), after.sections.end(), before.sections.begin()));
    EXPECT_NE(after.sections, before.sections);
    for (const auto& link : after.links)
        EXPECT_EQ(link, std::vector<int32_t>{mcRecordRapid});
    EXPECT_LT(rapidLength(*toolpath), rapidsBefore);
    // The block still starts and ends at home.
    const mcMoveRecord first = mcReadMoveRecord(block.data());
    const mcMoveRecord last = mcReadMoveRecord(block.data() + block.size() - 32);
    EXPECT_EQ(first.type, mcRecordStart);
    EXPECT_EQ(last.type, mcRecordEnd);
    EXPECT_EQ(last.start, first.start);
    // Leading records: the first section (nearest home) stays first, so the
    // links from home are kept; the last one (a rapid, or a plunge back up to
    // safe Z) already ends at the section's start, so no rapid follows it.
    const std::vector<int32_t> leading =
        c.startGap == 6.0 ? std::vector<int32_t>{mcRecordStart, mcRecordRapid}
                          : std::vector<int32_t>{mcRecordStart, mcRecordRapid, mcRecordRapid, mcRecordPlunge};
    EXPECT_EQ(after.leading, leading);
    EXPECT_EQ(after.trailing, c.homeRapid ? std::vector<int32_t>{mcRecordRapid} : std::vector<int32_t>{});
    // The record before each section's cut start ends where the section starts.
    const std::vector<size_t> walked = mcWalkOffsets(block.data(), block.size(), {});
    for (size_t i = 1; i < walked.size(); ++i) {
        const mcMoveRecord r = mcReadMoveRecord(block.data() + walked[i]);
        if (r.type == mcRecordCutStart) {
            EXPECT_TRUE(mcReadMoveRecord(block.data() + walked[i - 1]).end.IsNear(r.start, 0.0001f));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Blocks, ReorderTest,
                         testing::Values(ReorderCase{"StartAtSafeZ", 6.0, false, false},
                                         ReorderCase{"StartBelowSafeZ", 2.0, false, false},
                                         ReorderCase{"WithArcs", 6.0, true, false},
                                         ReorderCase{"TrailingRapidHome", 6.0, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ToolpathOrderer, SectionsInTheBestOrderAreKept)
{
    mcScopedJobServices job;
    // Already in order along X; the links become single rapids, the rest
    // stays. (A single mode: mode 3 would refuse an order no shorter than the
    // rapids there are.)
    auto toolpath = sections::makeToolpath({{10, 0}, {20, 0}, {30, 0}, {40, 0}}, 2.0);
    const sections::Split before = sections::split(toolpath->GetBlock());
    mcTPO_Orderer orderer(*toolpath, mcTPO_ModeColumns);
    ASSERT_TRUE(orderer.IsReady());
    ASSERT_TRUE(orderer.OptimiseToolpathOrder(*toolpath));
    const sections::Split after = sections::split(toolpath->GetBlock());
    EXPECT_EQ(after.sections, before.sections);
    EXPECT_EQ(after.leading, before.leading);
    ASSERT_EQ(after.links.size(), 3u);
    for (const auto& link : after.links)
        EXPECT_EQ(link, std::vector<int32_t>{mcRecordRapid});
}

TEST(ToolpathOrderer, UnpairedMarkersAreRefused)
{
    mcScopedJobServices job;
    const mcMovePoint home{0, 0, 20, 0};
    const mcMovePoint a{10, 0, 6, 0};
    const mcMovePoint b{10, 0, -1, 0};
    struct Case {
        const char* name;
        std::vector<uint8_t> block;
    };
    auto begin = [&] { moves::BlockWriter w; w.point(mcRecordStart, home).move(mcRecordRapid, home, a); return w; };
    std::vector<Case> cases;
    {
        auto w = begin();
        w.point(mcRecordCutStart, a).move(mcRecordPlunge, a, b).point(mcRecordEnd, home);
        cases.push_back({"cut start without cut end", w.bytes});
    }
    {
        auto w = begin();
        w.move(mcRecordPlunge, a, b).move(mcRecordRetract, b, a).point(mcRecordCutEnd, a).point(mcRecordEnd, home);
        cases.push_back({"cut end without cut start", w.bytes});
    }
    {
        auto w = begin();
        w.point(mcRecordCutStart, a).point(mcRecordCutStart, a).move(mcRecordPlunge, a, b)
            .move(mcRecordRetract, b, a).point(mcRecordCutEnd, a).point(mcRecordEnd, home);
        cases.push_back({"cut start inside a section", w.bytes});
    }
    {
        auto w = begin();
        w.point(mcRecordEnd, home);
        cases.push_back({"no section", w.bytes});
    }
    for (Case& c : cases) {
        auto toolpath = std::make_unique<mcToolpath>("T", tpfix::endMill(), tpfix::posData(), nullptr);
        toolpath->SetMoves(c.block);
        mcTPO_Orderer orderer(*toolpath, mcTPO_ModeBest);
        EXPECT_FALSE(orderer.IsReady()) << c.name;
        EXPECT_FALSE(orderer.OptimiseToolpathOrder(*toolpath)) << c.name;
        EXPECT_EQ(toolpath->GetBlock(), c.block) << c.name;
    }
}

TEST(ToolpathOrderer, AnOrderNoBetterThanTheCurrentRapidsIsRefused)
{
    mcScopedJobServices job;
    // Rapids now: home to above (1, 0) and 1 mm on to (2, 0), about 15 mm.
    // Every order's measure closes the tour back to home, about 29 mm.
    auto toolpath = sections::makeToolpath({{1, 0}, {2, 0}});
    const std::vector<uint8_t> before = toolpath->GetBlock();
    mcTPO_Orderer orderer(*toolpath, mcTPO_ModeBest);
    EXPECT_NEAR(orderer.GetRapidLength(), std::hypot(1.0, 14.0) + 1.0, 1e-4);
    EXPECT_FALSE(orderer.IsReady());
    EXPECT_FALSE(orderer.OptimiseToolpathOrder(*toolpath));
    EXPECT_EQ(toolpath->GetBlock(), before);
    // Without the limit (a single mode) the same sections are ordered.
    mcTPO_Orderer columns(*toolpath, mcTPO_ModeColumns);
    EXPECT_TRUE(columns.IsReady());
}

}  // namespace

namespace {

// A new first section: the last leading record is redirected (a rapid) or
// followed by a rapid (anything else) to it.
TEST(ToolpathOrderer, LeadingRecordsLeadToTheNewFirstSection)
{
    mcScopedJobServices job;
    struct Case {
        const char* name;
        double startGap;
        std::vector<int32_t> leading;
    };
    const std::vector<Case> cases = {
        {"last is a rapid", 6.0, {mcRecordStart, mcRecordRapid}},
        {"last is a plunge", 2.0, {mcRecordStart, mcRecordRapid, mcRecordRapid, mcRecordPlunge, mcRecordRapid}},
    };
    for (const Case& c : cases) {
        // The far section first; a single mode orders the near one first.
        auto toolpath = sections::makeToolpath({{50, 0}, {5, 0}}, c.startGap);
        const std::vector<uint8_t> old = toolpath->GetBlock();
        mcTPO_Orderer orderer(*toolpath, mcTPO_ModeColumns);
        ASSERT_TRUE(orderer.IsReady()) << c.name;
        ASSERT_TRUE(orderer.OptimiseToolpathOrder(*toolpath)) << c.name;
        const std::vector<uint8_t>& block = toolpath->GetBlock();
        const sections::Split after = sections::split(block);
        EXPECT_EQ(after.leading, c.leading) << c.name;
        const std::vector<size_t> walked = mcWalkOffsets(block.data(), block.size(), {});
        const mcMoveRecord lastLeading = mcReadMoveRecord(block.data() + walked[c.leading.size() - 1]);
        // The old block's last leading record: its rapid (home to above the
        // far section) or the plunge back up to safe Z there.
        const size_t oldLastIndex = c.startGap == 6.0 ? 1 : 3;
        const mcMoveRecord oldLast = mcReadMoveRecord(old.data() + mcWalkOffsets(old.data(), old.size(), {})[oldLastIndex]);
        EXPECT_EQ(lastLeading.type, mcRecordRapid) << c.name;
        EXPECT_EQ(lastLeading.start, oldLast.type == mcRecordRapid ? oldLast.start : oldLast.end) << c.name;
        EXPECT_EQ(lastLeading.end, (mcMovePoint{5.0f, 0.0f, 6.0f, 0.0f})) << c.name;
    }
}

}  // namespace
