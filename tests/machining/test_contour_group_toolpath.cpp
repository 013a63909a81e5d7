/*
 * Builds toolpaths that cut a group of contours at several depths and checks the move records they
 * hold. The moves are ready once the constructor returns, so the tests go straight on to walk the
 * records, count their types or search the raw bytes of the block. With depthFirst set, the
 * contours are cut at one depth before any goes deeper; otherwise a contour goes through its
 * depths in one section. A contour marked as linked is joined to the next without lifting, which
 * lowers the number of sections in either order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/arc_span.h"
#include "core/entity_group.h"
#include "machining/contour_group_toolpath.h"
#include "machining/move_block_builder.h"
#include "machining/job_material.h"
#include "support/archive_bytes.h"
#include "profile_fixtures.h"
#include "toolpath_fixtures.h"
#include "toolpath_invariants.h"

namespace {

// Depths are positive distances downwards: with no offset, a depth of 1.5 is cut at Z -1.5. They
// are added in the order listed, and callers here list the shallowest first.
mcToolpathDepths depthsOf(std::vector<double> list, double offset = 0.0)
{
    mcToolpathDepths depths;
    depths.SetStartOffset(offset);
    for (double d : list)
        depths.AddDepth(d);
    return depths;
}

// The group is passed by address, so it has to be alive while the toolpath is constructed.
std::unique_ptr<mcContourGroupToolpath> cut(const vdContourGroup& group, const mcToolpathDepths& depths,
                                            bool depthFirst, const mcRampingData& ramping = mcRampingData())
{
    return std::make_unique<mcContourGroupToolpath>("Pocket", tpfix::endMill(), depths, true, depthFirst,
                                                    tpfix::posData(), ramping, &group, nullptr);
}

// Descending plunges (the link to safe Z may plunge back up to it).
int descendingPlunges(const mcToolpath& toolpath)
{
    int count = 0;
    for (const mcMoveRecord& r : tpcheck::records(toolpath))
        count += (r.type == mcRecordPlunge && r.end.z < r.start.z) ? 1 : 0;
    return count;
}

// Z of the feeds in each cut section, in block order.
std::vector<float> sectionDepths(const mcToolpath& toolpath)
{
    std::vector<float> depths;
    bool inSection = false;
    float lowest = 0.0f;
    for (const mcMoveRecord& r : tpcheck::records(toolpath)) {
        if (r.type == mcRecordCutStart) {
            inSection = true;
            // Starts above any cutting height so that the first feed replaces it. A section
            // without feeds would report 1e9, which no expected list contains.
            lowest = 1e9f;
        } else if (r.type == mcRecordCutEnd) {
            inSection = false;
            // One value per section, its deepest. A section that runs through depths 1, 2 and 3
            // therefore gives a single -3.
            depths.push_back(lowest);
        } else if (inSection && r.type == mcRecordFeed) {
            // Plunges are left out, so the way into the material does not count as cutting depth.
            lowest = std::min(lowest, r.end.z);
        }
    }
    return depths;
}

// One row of the order table. The last depth must be the deepest, because the test takes it as the
// target Z; sections is the number of cut starts expected.
struct OrderCase {
    std::string name;
    bool depthFirst;
    bool linkFirst;
    std::vector<double> depths;
    int sections;
};

class ContourGroupOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(ContourGroupOrder, CutsEachSectionAndKeepsTheInvariants)
{
    mcScopedJobServices job;
    const OrderCase& c = GetParam();
    auto first = pffix::rectangle(0, 0, 40, 30);
    // The link joins this rectangle to the one added after it, so the order within the group
    // matters.
    if (c.linkFirst)
        first = pffix::linked(std::move(first));
    auto group = pffix::groupOf(std::move(first), pffix::rectangle(5, 5, 35, 25));
    auto toolpath = cut(*group, depthsOf(c.depths), c.depthFirst);
    ASSERT_TRUE(tpcheck::HoldsBlockInvariants(*toolpath, -c.depths.back()));
    EXPECT_EQ(tpcheck::countType(*toolpath, mcRecordCutStart), c.sections);
    EXPECT_FLOAT_EQ(toolpath->GetStatistics().lowestZ, float(-c.depths.back()));
}

// Two contours at three depths make 2 x 3 = 6 sections when cut depth by depth, but 2 when a
// contour runs through its depths without a break. Linking the pair leaves one run: 1 section over
// both depths, or 1 for each of the 2 depths.
INSTANTIATE_TEST_SUITE_P(
    Orders, ContourGroupOrder,
    testing::Values(OrderCase{"DepthFirstTwoContoursThreeDepths", true, false, {1, 2, 3}, 6},
                    OrderCase{"RegionRunsTwoContoursThreeDepths", false, false, {1, 2, 3}, 2},
                    OrderCase{"LinkedRunIsOneSection", false, true, {1, 2}, 1},
                    OrderCase{"LinkedDepthFirstIsOneSectionPerDepth", true, true, {1, 2}, 2}),
    [](const testing::TestParamInfo<OrderCase>& info) { return info.param.name; });

TEST(ContourGroupToolpath, DepthFirstSectionsGoDeeperInOrder)
{
    mcScopedJobServices job;
    auto group = pffix::groupOf(pffix::rectangle(0, 0, 40, 30), pffix::rectangle(50, 0, 90, 30));
    auto toolpath = cut(*group, depthsOf({1, 2, 3}), true);
    // Both rectangles are cut at -1 before either goes to -2. In the other order, below, each
    // rectangle is finished in one section, which reports only its deepest feed.
    EXPECT_EQ(sectionDepths(*toolpath), (std::vector<float>{-1, -1, -2, -2, -3, -3}));
    auto runs = cut(*group, depthsOf({1, 2, 3}), false);
    EXPECT_EQ(sectionDepths(*runs), (std::vector<float>{-3, -3}));
}

TEST(ContourGroupToolpath, AllLinkedContoursAreOneRunFedWithoutLifting)
{
    mcScopedJobServices job;
    auto group = pffix::groupOf(pffix::linked(pffix::rectangle(0, 0, 40, 30)),
                                pffix::linked(pffix::rectangle(5, 5, 35, 25)), pffix::linked(pffix::rectangle(10, 10, 30, 20)));
    auto toolpath = cut(*group, depthsOf({2}), false);
    ASSERT_TRUE(tpcheck::HoldsBlockInvariants(*toolpath, -2.0));
    EXPECT_EQ(tpcheck::countType(*toolpath, mcRecordCutStart), 1);
    EXPECT_EQ(tpcheck::countType(*toolpath, mcRecordCutEnd), 1);
    // Only the first contour is plunged into; the others are reached by feeds
    // at the pass depth, already at the target Z.
    EXPECT_EQ(descendingPlunges(*toolpath), 1);
    // The tool lifts once, at the end of the run, so neither link between the rectangles leaves
    // the material.
    EXPECT_EQ(tpcheck::countType(*toolpath, mcRecordRetract), 1);
    // 3 rectangles of 4 sides plus 2 feeds between them.
    EXPECT_EQ(tpcheck::countType(*toolpath, mcRecordFeed), 14);
}

TEST(ContourGroupToolpath, PointContourInALinkedRunIsPassedOver)
{
    mcScopedJobServices job;
    // The point sits between the linked rectangle and the one it should reach. The link has to
    // carry over it, or the run would split into two sections.
    auto group = pffix::groupOf(pffix::linked(pffix::rectangle(0, 0, 40, 30)), pffix::point(77, 77),
                                pffix::rectangle(5, 5, 35, 25));
    for (bool depthFirst : {false, true}) {
        auto toolpath = cut(*group, depthsOf({1}), depthFirst);
        ASSERT_TRUE(tpcheck::HoldsBlockInvariants(*toolpath, -1.0));
        EXPECT_EQ(tpcheck::countType(*toolpath, mcRecordCutStart), 1);
        // The rectangles end at x 40, so a move to x 77 could only come from the point contour.
        // The value is exact in single precision, so comparing for inequality is sound.
        for (const mcMoveRecord& r : tpcheck::records(*toolpath))
            EXPECT_NE(r.end.x, 77.0f);
    }
}

TEST(ContourGroupToolpath, LinkedLastContourStillEndsItsSection)
{
    mcScopedJobServices job;
    // The link has no next contour to lead to, so the run must be closed by the end of the group
    // instead.
    auto group = pffix::groupOf(pffix::linked(pffix::rectangle(0, 0, 40, 30)));
    for (bool depthFirst : {false, true})
        EXPECT_TRUE(tpcheck::HoldsBlockInvariants(*cut(*group, depthsOf({1, 2}), depthFirst), -2.0));
}

TEST(ContourGroupToolpath, ArcsBecomeArcHeadersAtThePassDepth)
{
    mcScopedJobServices job;
    auto group = pffix::groupOf(pffix::circle(0, 0, 20));
    auto toolpath = cut(*group, depthsOf({1.5}), false);
    ASSERT_TRUE(tpcheck::HoldsBlockInvariants(*toolpath, -1.5));
    // One header per arc span: the circle is made of two arcs and is cut at a single depth.
    EXPECT_EQ(tpcheck::countType(*toolpath, mcRecordArc), 2);
    // Every feed point of the flattened arcs lies on the circle within the
    // 1% of radius tolerance.
    for (const mcMoveRecord& r : tpcheck::records(*toolpath)) {
        if (r.type != mcRecordFeed)
            continue;
        // The circle is centred on the origin, so this is the distance of the feed's end from the
        // centre.
        EXPECT_NEAR(std::hypot(r.end.x, r.end.y), 20.0, 0.03 + 1e-4);
        EXPECT_FLOAT_EQ(r.end.z, -1.5f);
    }
}

TEST(ContourGroupToolpath, RampsInForwardAndBackAboveThePassDepth)
{
    mcScopedJobServices job;
    mcRampingData ramping;
    ramping.doRamping = true;
    ramping.rampType = mcRampSpiral;  // the forward-and-back ramp is used whatever the style
    ramping.distance = 20.0;
    auto group = pffix::groupOf(pffix::rectangle(0, 0, 40, 30));
    auto toolpath = cut(*group, depthsOf({2, 4}), false, ramping);
    ASSERT_TRUE(tpcheck::HoldsBlockInvariants(*toolpath, -4.0));
    // Ramp moves descend along the first 20 mm of the bottom edge and back,
    // never below their pass, and each pass ends its ramp at the start.
    int rampMoves = 0;
    for (const mcMoveRecord& r : tpcheck::records(*toolpath)) {
        // A ramp is recorded as a plunge that also moves in XY. Plunges straight down are skipped
        // here.
        if (r.type != mcRecordPlunge || r.start.IsNearXY(r.end, 1e-4f))
            continue;
        ++rampMoves;
        EXPECT_FLOAT_EQ(r.end.y, 0.0f);
        EXPECT_LE(r.end.x, 20.0f + 1e-4f);
        EXPECT_LE(r.end.z, r.start.z);
        EXPECT_GE(r.end.z, -4.0f - 1e-5f);
    }
    // Two passes with one move out and one back make 2 x 2 = 4. A straight plunge ahead of each
    // ramp adds 2, which gives the total of 6 below.
    EXPECT_EQ(rampMoves, 4);  // forward and back at each pass
    // Besides the ramps only the plunges down to each ramp's start height
    // (the surface, then the first pass).
    EXPECT_EQ(descendingPlunges(*toolpath), 6);
}

// The records of a contour's spans cut at z, written span by span from its
// start at z, as every pass was written before later passes copied the
// first pass's records.
std::vector<uint8_t> spanRecordsAt(const mcContourGroupToolpath& toolpath, const vdContour& contour, float z)
{
    std::vector<uint8_t> block;
    size_t written = 0;
    {
        // The builder writes into block, so it gets a scope of its own and is gone before block is
        // resized. Offset gives the length really written; bytes beyond it would spoil the search
        // for these records.
        mcMoveBlockBuilder out(toolpath, block, 0);
        const gePoint3 start = contour.GetStartPoint();
        // Set by hand because no plunge is written here to bring the tool to the start.
        out.Current() = {float(start.x), float(start.y), float(start.z + z), 0.0f};
        for (const vdSpan* span : contour.GetSpans()) {
            // A point has no length to cut and leaves no record.
            if (span->type == vdSpanPoint)
                continue;
            // The span's own height is added to the pass depth: an end at 0.5 in the pass at -2.5
            // is cut at -2.0.
            const mcMovePoint end{float(span->end.x), float(span->end.y), float(span->end.z + z), 0.0f};
            if (span->IsArcKind() && span->GetCurveKind() == 1)
                out.Arc(*static_cast<const vdArcSpan*>(span), end, toolpath.CutTolerance());
            else
                out.Move(mcRecordFeed, end);
        }
        written = out.Offset();
    }
    block.resize(written);
    return block;
}

// A rectangle with corner arcs too small to flatten, one with a corner
// arc that is flattened, and a contour whose spans climb and fall.
std::unique_ptr<vdContourGroup> passCopyContours()
{
    // The small corner arcs span only 0.01 in x and y, while the arc from x 80 to x 60 is 20
    // across. The contour thus mixes both treatments of arcs in one pass.
    auto rounded = std::make_unique<vdContour>(0, 0.001);
    rounded->AddLine({60.01, 0, 0}, {79.99, 0, 0});
    rounded->AddArc({79.99, 0, 0}, {80, 0.01, 0}, 0.414);
    rounded->AddLine({80, 0.01, 0}, {80, 20, 0});
    rounded->AddArc({80, 20, 0}, {60, 20, 0}, 1.0);
    rounded->AddLine({60, 20, 0}, {60, 0.01, 0});
    rounded->AddArc({60, 0.01, 0}, {60.01, 0, 0}, 0.414);
    // The heights run 0, 0.5, 0.25 and back to 0, so one pass has several Z values. Moving from
    // depth 1 to 2.5 must shift them all by -1.5; writing a single pass Z over them would flatten
    // the contour.
    auto uneven = std::make_unique<vdContour>(0, 0.001);
    uneven->AddLine({0, 60, 0}, {30, 60, 0.5});
    uneven->AddLine({30, 60, 0.5}, {30, 80, 0.25});
    uneven->AddLine({30, 80, 0.25}, {0, 80, 0});
    uneven->AddLine({0, 80, 0}, {0, 60, 0});
    return pffix::groupOf(pffix::circle(0, 0, 20), std::move(rounded), pffix::linked(pffix::rectangle(100, 0, 140, 30)),
                          pffix::rectangle(105, 5, 135, 25), std::move(uneven));
}

TEST(ContourGroupToolpath, EveryPassCutsTheSpanRecordsWrittenAtItsDepth)
{
    mcScopedJobServices job;
    auto group = passCopyContours();
    for (bool depthFirst : {true, false}) {
        SCOPED_TRACE(depthFirst ? "depth first" : "region runs");
        // These depths and the contour heights of 0.5 and 0.25 are exact in single precision, so a
        // pass made by shifting another can match byte for byte.
        auto toolpath = cut(*group, depthsOf({1, 2.5, 3.25}), depthFirst);
        ASSERT_TRUE(tpcheck::HoldsBlockInvariants(*toolpath, -3.25));
        const std::vector<uint8_t>& block = toolpath->GetBlock();
        for (const vdContour* contour : group->GetContours()) {
            for (float z : {-1.0f, -2.5f, -3.25f}) {
                const std::vector<uint8_t> expected = spanRecordsAt(*toolpath, *contour, z);
                // An empty sequence is found anywhere by std::search, so without this check a
                // contour that wrote nothing would pass.
                ASSERT_FALSE(expected.empty());
                // This shows that the records are present as one unbroken stretch, not where in
                // the block they lie.
                EXPECT_NE(std::search(block.begin(), block.end(), expected.begin(), expected.end()), block.end())
                    << "contour " << contour->GetStartPoint().x << " at z " << z;
            }
        }
    }
}

TEST(ContourGroupToolpath, EmptyGroupHasNoMovesAndArchiveRoundTrips)
{
    mcScopedJobServices job;
    vdContourGroup empty(true);
    // A group without contours is accepted, and the result is an empty toolpath rather than a
    // failure.
    EXPECT_TRUE(cut(empty, depthsOf({1}), false)->IsEmpty());

    auto group = pffix::groupOf(pffix::rectangle(0, 0, 40, 30));
    // The offset of 0.5 is not zero, so losing it in the archive would be noticed.
    auto toolpath = cut(*group, depthsOf({1, 2}, 0.5), true);
    std::unique_ptr<mcContourGroupToolpath> read = roundTrip(*toolpath);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetDepths().GetRawDepths(), toolpath->GetDepths().GetRawDepths());
    EXPECT_EQ(read->GetDepths().GetStartOffset(), 0.5);
    EXPECT_TRUE(read->IsRegionOrder());
    // Comparing the blocks covers the moves themselves, not only the settings they were built
    // from.
    EXPECT_EQ(read->GetBlock(), toolpath->GetBlock());
}

}  // namespace
