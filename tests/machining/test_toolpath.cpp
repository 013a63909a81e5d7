/*
 * Tests mcToolpath through the bytes of its move block: how moves are written, measured, archived,
 * sent to an output, transformed and drawn. A block is a run of records, 32 bytes for a plain move
 * and 88 for an arc header, whose feeds follow it. Many tests read fixed offsets in the standard
 * fixture toolpath, whose eight records the golden-bytes test pins down. Where another shape is
 * needed, a test builds the block by hand, installs it with SetMoves, calls the method under test,
 * and then compares bytes, statistics or the moves a recording output collected.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>

#include "core/app_profile.h"
#include "core/entity_group.h"
#include "core/session_state.h"
#include "platform/services.h"
#include "record_bytes.h"
#include "support/archive_bytes.h"
#include "toolpath_fixtures.h"

namespace {

using tpfix::ArcStep;
using tpfix::RecordingOutput;

// googletest constructs a new fixture object for each test, so the job services exist before the
// test body runs and are destroyed after it. A test that changes the units or the material block
// does so on its own instance.
class ToolpathTest : public testing::Test {
protected:
    mcScopedJobServices job;  // millimetres, no material: Z 0 on top
};

// Appends one plain record: a 4-byte type, six 4-byte floats and the record's own size, 4 + 24 + 4
// = 32 bytes. The size therefore sits at offset 28, which the tests that damage a block rely on.
// The A values of the two points are not written, because a plain record has no room for them.
RecordBytes& record(RecordBytes& bytes, int32_t type, mcMovePoint from, mcMovePoint to)
{
    return bytes.i32(type).f32(from.x).f32(from.y).f32(from.z).f32(to.x).f32(to.y).f32(to.z).i32(32);
}

TEST_F(ToolpathTest, HandBuiltSectionHasTheGoldenBytes)
{
    // The fixture path starts at home (0, 0, 20), goes to safe Z 6 above (10, 0), cuts at Z -1 to
    // (10, 10) and retracts. Its records begin at multiples of 32: start 0, rapid 32, cut start
    // 64, plunge 96, feed 128, retract 160, cut end 192 and end 224. Changing the fixture breaks
    // the offsets used further down.
    const auto toolpath = tpfix::makeToolpath();
    RecordBytes expected;
    record(expected, 9, {0, 0, 20}, {0, 0, 20});
    record(expected, 2, {0, 0, 20}, {10, 0, 6});
    record(expected, 0, {10, 0, 6}, {10, 0, 6});
    record(expected, 7, {10, 0, 6}, {10, 0, -1});
    record(expected, 3, {10, 0, -1}, {10, 10, -1});
    record(expected, 8, {10, 10, -1}, {10, 10, 6});
    record(expected, 1, {10, 10, 6}, {10, 10, 6});
    record(expected, 10, {0, 0, 20}, {0, 0, 20});
    EXPECT_EQ(toolpath->GetBlock(), expected.data);
}

// Checks which moves join two points. The writer is called twice, first with no buffer to learn
// the size and then with a buffer of that size. Both calls have to return the same size and leave
// the current point in the same place, or a block sized by the first call would not fit the
// second.
TEST_F(ToolpathTest, LinkMovesByCase)
{
    struct Case {
        const char* name;
        // Handed to posData. With 6.0 the start Z equals the safe Z and a single rapid is enough;
        // with 2.0 it lies lower, and a second rapid is expected before the plunge.
        double startGap;
        mcMovePoint current;
        mcMovePoint target;
        // Expected record types in order, where 2 is a rapid, 7 a plunge and 8 a retract. An empty
        // list means the two points count as the same and nothing is written.
        std::vector<int32_t> types;
    };
    // From (0, 0, -1) to (10, 0, -1) the tool has to retract first, then rapid across, then
    // plunge: 8, 2, 7. Straight below the current point a plunge alone will do. A change of A at
    // the same XY still forces a retract, since turning the work with the tool in it would cut, so
    // that case gives 8, 7.
    const Case cases[] = {
        {"from above safe Z", 6.0, {0, 0, 20, 0}, {10, 0, -1, 0}, {2, 7}},
        {"from below safe Z elsewhere", 6.0, {0, 0, -1, 0}, {10, 0, -1, 0}, {8, 2, 7}},
        {"below safe Z, same XY", 6.0, {10, 0, -1, 0}, {10, 0, -2, 0}, {7}},
        {"same XY, Z within the point tolerance", 6.0, {10, 0, -1, 0}, {10.0005f, 0, -1.0005f, 0}, {}},
        {"start Z below safe Z", 2.0, {0, 0, 20, 0}, {10, 0, -1, 0}, {2, 2, 7}},
        {"target at safe Z with a lower start Z", 2.0, {0, 0, 20, 0}, {10, 0, 6, 0}, {2, 2, 7}},
        {"same XY but another A", 6.0, {10, 0, -1, 0}, {10, 0, -2, 5}, {8, 7}},
    };
    for (const Case& c : cases) {
        mcToolpath toolpath("Link", nullptr, tpfix::posData(c.startGap), nullptr);
        // The writer advances the point it is given, so each pass gets its own copy of the
        // starting point.
        mcMovePoint measured = c.current;
        const size_t size = toolpath.WriteLinkMoves(nullptr, 0, measured, c.target);
        std::vector<uint8_t> bytes(size);
        mcMovePoint current = c.current;
        EXPECT_EQ(toolpath.WriteLinkMoves(bytes.data(), 0, current, c.target), size) << c.name;
        EXPECT_EQ(current, measured) << c.name;
        std::vector<int32_t> types;
        mcMovePoint previousEnd = c.current;
        // Link moves are plain records, so the loop can step by a fixed 32 bytes. Each record has
        // to start where the one before it ended, in X and Z, beginning from the case's current
        // point.
        for (size_t at = 0; at < bytes.size(); at += 32) {
            const mcMoveRecord r = mcReadMoveRecord(bytes.data() + at);
            types.push_back(r.type);
            EXPECT_EQ(r.start.x, previousEnd.x) << c.name;
            EXPECT_EQ(r.start.z, previousEnd.z) << c.name;
            previousEnd = r.end;
        }
        EXPECT_EQ(types, c.types) << c.name;
        // With no records previousEnd is still the starting point, which differs from the target
        // by 0.0005 in the tolerance case. The exact comparisons below hold only when something
        // was written.
        if (!c.types.empty()) {
            EXPECT_EQ(previousEnd.x, c.target.x) << c.name;
            EXPECT_EQ(previousEnd.z, c.target.z) << c.name;
            EXPECT_EQ(current, c.target) << c.name;
        }
    }
}

// Covers the three results of the arc writer over a chord of length 10: one plain feed of 32 bytes
// when the arc is flat enough, a header with its feeds when it is not, and size 0 when the
// tolerance is refused. As with link moves, a measuring call without a buffer comes first.
TEST_F(ToolpathTest, ArcSpanWriterByCase)
{
    mcToolpath toolpath("Arcs", nullptr, tpfix::posData(), nullptr);
    const mcMovePoint from{0, 0, -1, 0};
    const mcMovePoint to{10, 0, -1, 0};
    struct Case {
        const char* name;
        double bulge;
        double tolerance;
        bool header;
        int32_t bytes;  // -1: a header with feeds
    };
    // The bulge is the tangent of a quarter of the sweep, negative for clockwise. The height of an
    // arc over its chord is bulge times half the chord, so 0.001 gives 0.001 * 5 = 0.005, within
    // the tolerance of 0.01, and a straight feed replaces the arc. A bulge of 1 is a half circle,
    // and 0.41421356 is tan 22.5 degrees, a 90 degree sweep.
    const Case cases[] = {
        {"flat bulge", 0.0000005, 0.01, false, 32},
        {"arc within the tolerance of its chord", 0.001, 0.01, false, 32},
        {"half circle", 1.0, 0.01, true, -1},
        {"clockwise quarter", -0.41421356237309515, 0.01, true, -1},
        {"refused tolerance", 0.5, 0.0, false, 0},
    };
    for (const Case& c : cases) {
        const vdArcSpan span(from.ToPoint3(), to.ToPoint3(), c.bulge);
        mcMovePoint measuredPoint = from;
        const int32_t size = toolpath.WriteArcSpanMoves(nullptr, 0, span, measuredPoint, to, c.tolerance);
        // The size is signed, so it is held at zero or above before the conversion to size_t; a
        // negative value would otherwise ask for a huge buffer.
        std::vector<uint8_t> bytes(size_t(std::max(size, 0)));
        mcMovePoint current = from;
        // An ASSERT here, not an EXPECT: the reads below trust the size, and going on after a
        // mismatch could read outside the buffer.
        ASSERT_EQ(toolpath.WriteArcSpanMoves(bytes.data(), 0, span, current, to, c.tolerance), size) << c.name;
        if (c.bytes >= 0) {
            EXPECT_EQ(size, c.bytes) << c.name;
            if (size == 32) {
                EXPECT_EQ(mcRecordType(bytes.data()), mcRecordFeed) << c.name;
            }
            continue;
        }
        // At least two feeds have to follow the 88-byte header, since one feed would only be the
        // chord again.
        ASSERT_GE(size, 88 + 2 * 32) << c.name;
        const mcMoveRecord header = mcReadMoveRecord(bytes.data());
        const mcArcHeader arc = mcReadArcHeader(bytes.data());
        EXPECT_EQ(header.type, mcRecordArc);
        // The feed count in the header accounts for the whole size: 88 bytes plus 32 for each
        // feed, with nothing after them.
        EXPECT_EQ(size, 88 + 32 * arc.featureCount) << c.name;
        EXPECT_EQ(header.start, (mcMovePoint{0, 0, -1, 0}));
        EXPECT_EQ(header.end, (mcMovePoint{10, 0, -1, 0}));
        EXPECT_EQ(arc.bulge, c.bulge);
        // The radius is half the chord over the sine of half the sweep. For the half circle that
        // is 5 / sin 90 = 5, and for the quarter 5 / sin 45, about 7.071.
        const double radius = std::fabs(c.bulge) == 1.0 ? 5.0 : 5.0 / std::sin(M_PI / 4);
        EXPECT_NEAR(arc.radius, radius, 1e-9) << c.name;
        EXPECT_NEAR(arc.sweepDeg, std::fabs(c.bulge) == 1.0 ? 180.0 : 90.0, 1e-9) << c.name;
        EXPECT_EQ(arc.centreZ, -1.0f);
        EXPECT_EQ(arc.midZ, -1.0f);
        // Every feed ends on the circle and the last at the target.
        for (int32_t i = 0; i < arc.featureCount; ++i) {
            const mcMoveRecord feed = mcReadMoveRecord(bytes.data() + 88 + 32 * i);
            EXPECT_EQ(feed.type, mcRecordFeed);
            // Feed ends are stored as floats, so the distance to the centre is compared to 1e-4,
            // while the radius in the header is held to 1e-9 above.
            EXPECT_NEAR(std::hypot(feed.end.x - arc.centreX, feed.end.y - arc.centreY), radius, 1e-4);
            EXPECT_EQ(feed.end.z, -1.0f);
        }
        EXPECT_NEAR(std::hypot(arc.midX - arc.centreX, arc.midY - arc.centreY), radius, 1e-4);
        EXPECT_EQ(current, to);
    }
}

TEST_F(ToolpathTest, StatisticsOfTheMoves)
{
    // Without moves the statistics are still marked valid, and the lowest Z is 0 rather than some
    // untouched starting value.
    mcToolpath empty;
    const mcToolpathStatistics& none = empty.GetStatistics();
    EXPECT_TRUE(none.valid);
    EXPECT_EQ(none.feedLength + none.plungeLength + none.retractLength + none.rapidLength, 0.0);
    EXPECT_EQ(none.lowestZ, 0.0);

    const auto toolpath = tpfix::makeToolpath();
    const mcToolpathStatistics& stats = toolpath->GetStatistics();
    EXPECT_TRUE(stats.valid);
    // The rapid runs from (0, 0, 20) to (10, 0, 6), which is 10 across and 14 down. Plunge and
    // retract each cover the 7 between safe Z 6 and cut Z -1.
    EXPECT_DOUBLE_EQ(stats.rapidLength, std::sqrt(100.0 + 14.0 * 14.0));
    EXPECT_DOUBLE_EQ(stats.plungeLength, 7.0);
    EXPECT_DOUBLE_EQ(stats.feedLength, 10.0);
    EXPECT_DOUBLE_EQ(stats.retractLength, 7.0);
    EXPECT_EQ(stats.lowestZ, -1.0);

    // An arc counts as its feeds: the half circle's polyline is just under pi r.
    const auto withArc = tpfix::makeToolpath({{{0.0, 10.0}, 1.0}});
    // The straight feed of 10 comes before the arc and is taken off, leaving only the arc's feeds.
    // The half circle of radius 5 is about 15.708 long; chords inside it are shorter, and the
    // fixture's tolerance keeps the loss below 0.05.
    const double arcFeeds = withArc->GetStatistics().feedLength - 10.0;
    EXPECT_LT(arcFeeds, M_PI * 5.0);
    EXPECT_GT(arcFeeds, M_PI * 5.0 - 0.05);
}

// A rotary feed that only changes A has no length in X, Y or Z, so a straight-line measure would
// give 0. Its length has to come from the turn: 90 degrees at Z 5 is a quarter of 2 * pi * 5,
// about 7.854.
TEST_F(ToolpathTest, RotaryStatisticsFollowTheCylinder)
{
    moves::BlockWriter w;
    w.point(mcRecordStart, {0, 0, 5, 0});
    w.rotary(mcRecordRotaryFeed, {0, 0, 5, 0}, {0, 0, 5, 90});
    w.rotary(mcRecordRotaryEnd, {}, {});
    mcToolpath toolpath("Rotary", tpfix::endMill(), tpfix::posData(), nullptr);
    // The block alone does not make a toolpath rotary; this parameter does.
    toolpath.SetBool("IsRotaryToolpath", true);
    toolpath.SetMoves(w.bytes);
    // A quarter turn at radius 5.
    EXPECT_NEAR(toolpath.GetStatistics().feedLength, M_PI * 5.0 / 2.0, 1e-3);
    // With A unchanged the result is the plain distance of 1 along X, although the point lies at
    // radius 5, from Y 3 and Z 4.
    EXPECT_NEAR(mcRotaryPathLength({1, 3, 4, 0}, {2, 3, 4, 0}), 1.0, 1e-12);
}

// Time is feed length over the tool's feed rate, times the scale factor, plus rapid length over
// the rapid rate from the profile. The scale touches only the feeds: 1000 mm at 1000 mm/min is 60
// s, doubled to 120, while 600 mm of rapid at 100 mm/s stays 6 s with the same scale of 2.
TEST_F(ToolpathTest, MachiningTimeByCase)
{
    struct Case {
        const char* name;
        double feed;     // feed length in the position data's units
        double rapid;    // rapid length
        double rate;     // tool feed rate
        int32_t units;   // tool rate units
        bool inches;     // position data in inches
        double rapidRate;
        int rapidUnits;
        double scale;
        int seconds;
    };
    // 10 ft/min is 3048 mm/min, so 1000 mm takes 19.685 s, doubled to 39.37 and reported as 39. At
    // 2 m/min the 30 s stay 30 because a scale of 0.5 is raised to 1. A feed rate of 0 is taken as
    // 0.0001 mm/s: 1000 mm gives 10,000,000 s, doubled to 20,000,000. A million mm would give
    // 2e10, beyond the int range, and stops at INT_MAX.
    const Case cases[] = {
        {"1000 mm at 1000 mm/min, scale 2", 1000, 0, 1000, mcRateMmPerMinute, false, 100, 0, 2, 120},
        {"600 mm rapid at 100 mm/s", 0, 600, 1000, mcRateMmPerMinute, false, 100, 0, 2, 6},
        {"10 inches at 10 in/min", 10, 0, 10, mcRateInchesPerMinute, true, 100, 0, 2, 120},
        {"1000 mm at 10 ft/min", 1000, 0, 10, mcRateFeetPerMinute, false, 100, 0, 2, 39},
        {"1000 mm at 2 m/min, scale below 1 is 1", 1000, 0, 2, mcRateMetresPerMinute, false, 100, 0, 0.5, 30},
        {"negative rapid rate is 100", 0, 600, 1, mcRateMmPerSecond, false, -5, 0, 2, 6},
        {"rapid units out of range are mm/s", 0, 600, 1, mcRateMmPerSecond, false, 100, 9, 2, 6},
        {"zero rapid rate is 50 mm/s", 0, 600, 1, mcRateMmPerSecond, false, 0, 1, 2, 12},
        {"zero feed rate counts as 0.0001", 1000, 0, 0, mcRateMmPerSecond, false, 100, 0, 2, 20000000},
        {"absurd times stop at the largest int", 1000000, 0, 0, mcRateMmPerSecond, false, 100, 0, 2, INT_MAX},
    };
    for (const Case& c : cases) {
        WriteAppProfileDouble("ToolpathSummaryForm", "RapidRate", c.rapidRate);
        WriteAppProfileInt("ToolpathSummaryForm", "RapidUnits", c.rapidUnits);
        WriteAppProfileDouble("ToolpathSummaryForm", "ScaleFactor", c.scale);
        // This has to come after the profile writes and before the time is asked for, so that the
        // calculation picks up this case's values and not those held from the case before.
        mcToolpath::ForgetMachiningTimeSettings();
        auto tool = tpfix::endMill();
        tool->Data().feedRate = c.rate;
        tool->Data().rateUnits = c.units;
        mcToolpathPosData pos = tpfix::posData();
        pos.unitsMm = !c.inches;
        // A new toolpath for each case also means no earlier time is held in it, so asking with
        // false still calculates.
        mcToolpath toolpath("Time", std::move(tool), pos, nullptr);
        moves::BlockWriter w;
        w.point(mcRecordStart, {0, 0, 0, 0});
        // Zero lengths are left out, so a case with only a rapid has no feed record at all, and
        // the reverse.
        if (c.rapid > 0)
            w.move(mcRecordRapid, {0, 0, 0, 0}, {float(c.rapid), 0, 0, 0});
        if (c.feed > 0)
            w.move(mcRecordFeed, {0, 0, 0, 0}, {float(c.feed), 0, 0, 0});
        w.point(mcRecordEnd, {0, 0, 0, 0});
        toolpath.SetMoves(w.bytes);
        EXPECT_EQ(toolpath.GetMachiningTime(false), c.seconds) << c.name;
    }
    // Drops the last case's settings so they are not held over into the tests that follow.
    mcToolpath::ForgetMachiningTimeSettings();
}

// The time is kept apart from the caches that transforms reset. Scaling by 100 makes the path far
// longer, yet asking with false returns the old figure, and only true calculates it again. Callers
// that change the moves have to pass true to see the effect.
TEST_F(ToolpathTest, MachiningTimeIsCachedUntilAskedAgain)
{
    WriteAppProfileDouble("ToolpathSummaryForm", "ScaleFactor", 2.0);
    WriteAppProfileDouble("ToolpathSummaryForm", "RapidRate", 100.0);
    WriteAppProfileInt("ToolpathSummaryForm", "RapidUnits", 0);
    mcToolpath::ForgetMachiningTimeSettings();
    auto toolpath = tpfix::makeToolpath();
    const int first = toolpath->GetMachiningTime(false);
    toolpath->Scale(100.0);
    EXPECT_EQ(toolpath->GetMachiningTime(false), first);
    EXPECT_GT(toolpath->GetMachiningTime(true), first);
}

TEST_F(ToolpathTest, EmptyToolpathAnswers)
{
    mcToolpath toolpath;
    // A point that does not exist is reported with FLT_MAX in all four coordinates, so callers
    // have to compare with that instead of expecting zeros, which would be a real position.
    const mcMovePoint unset{FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX};
    EXPECT_TRUE(toolpath.IsEmpty());
    EXPECT_EQ(toolpath.GetMoves(), kWalkEnd);
    EXPECT_EQ(toolpath.GetLastPoint(), unset);
    EXPECT_EQ(toolpath.GetFirstCutPoint(), unset);
    EXPECT_FALSE(toolpath.Simulate(nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(toolpath.GetBounds().IsEmpty());

    const auto built = tpfix::makeToolpath();
    // The last point is that of the cut end record, not the end record's (0, 0, 20). The first cut
    // point is the cut start at safe Z 6, before the plunge.
    EXPECT_EQ(built->GetLastPoint(), (mcMovePoint{10, 10, 6, 0}));
    EXPECT_EQ(built->GetFirstCutPoint(), (mcMovePoint{10, 0, 6, 0}));
    // The XY bounds cover the cut alone and so have no width here, while the 3D bounds also take
    // in the rapid from home at (0, 0, 20).
    EXPECT_EQ(built->GetXYBounds(), geBox2({10, 0}, {10, 10}));
    EXPECT_EQ(built->GetBounds(), geBox3({0, 0, -1}, {10, 10, 20}));
}

// --- Archive ---------------------------------------------------------------------------

TEST_F(ToolpathTest, ArchiveRoundTrip)
{
    auto group = std::make_unique<veEntityGroup>();
    group->AddGuid(GUID::create());
    auto toolpath = std::make_unique<mcToolpath>("Pocket 2", tpfix::endMill(), tpfix::posData(2.0), std::move(group));
    toolpath->SetMoves(tpfix::buildSection(*toolpath, {{{0.0, 10.0}, 0.7}}));
    toolpath->SetVectorsFlag(true);
    toolpath->SetGroupId(GUID::create());
    toolpath->SetString("EditingDialog", "ProfileForm");
    toolpath->SetVisible(false, false);

    const std::vector<uint8_t> bytes = storeObject(*toolpath);
    const auto read = loadObject<mcToolpath>(bytes);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetId(), toolpath->GetId());
    EXPECT_EQ(read->GetGroupId(), toolpath->GetGroupId());
    EXPECT_EQ(read->GetName(), "Pocket 2");
    ASSERT_NE(read->GetTool(), nullptr);
    EXPECT_EQ(read->GetTool()->GetRuntimeClass(), toolpath->GetTool()->GetRuntimeClass());
    EXPECT_EQ(read->GetPosData(), toolpath->GetPosData());
    ASSERT_NE(read->GetPreviewGroup(), nullptr);
    EXPECT_EQ(read->GetPreviewGroup()->GetGuids(), toolpath->GetPreviewGroup()->GetGuids());
    EXPECT_EQ(read->GetBlock(), toolpath->GetBlock());
    EXPECT_TRUE(read->GetVectorsFlag());
    EXPECT_EQ(read->GetString("EditingDialog", ""), "ProfileForm");
    EXPECT_FALSE(read->GetVisibleFlag());
    // Storing the read object again has to give the same bytes, which also catches fields that
    // have no check of their own above.
    EXPECT_EQ(storeObject(*read), bytes);
}

// A version-1 or later record with the fields given, after the class tag.
RecordBytes oldRecord(int32_t version, const std::vector<uint8_t>& block)
{
    // Writes the fields in stream order: version, id, name with a length byte, tool, position
    // data, preview group, then the block's length and bytes. The block comes last, so callers can
    // append the fields of later versions. With an empty block the last four bytes are the length
    // itself, which RefusesBadRecords overwrites.
    RecordBytes bytes;
    bytes.newClass("mcToolpath");
    bytes.i32(version);
    const GUID id = GUID::create();
    const auto idBytes = id.toBytes();
    bytes.bytes(std::vector<uint8_t>(idBytes.begin(), idBytes.end()));
    bytes.u8(4).raw("Old1");
    bytes.u16(0);  // no tool
    mcToolpathPosData pos = tpfix::posData();
    bytes.bytes(recordOf(pos));
    bytes.u8(0);  // no preview group
    bytes.i32(int32_t(block.size())).bytes(block);
    return bytes;
}

TEST_F(ToolpathTest, ReadsAVersionOneRecord)
{
    const auto source = tpfix::makeToolpath();
    const auto read = loadObject<mcToolpath>(oldRecord(1, source->GetBlock()).data);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetName(), "Old1");
    EXPECT_EQ(read->GetTool(), nullptr);
    // A version-1 record stops after the block, so what later versions added takes its default: no
    // group, no parameters, vectors flag off and visible on.
    EXPECT_TRUE(read->GetGroupId().isNil());
    EXPECT_TRUE(read->GetParameterList().IsEmpty());
    EXPECT_FALSE(read->GetVectorsFlag());
    EXPECT_TRUE(read->GetVisibleFlag());
    EXPECT_EQ(read->GetBlock(), source->GetBlock());

    // Version 2 adds one byte after the block, the vectors flag. An empty block is accepted and
    // reads as an empty toolpath.
    const auto version2 = loadObject<mcToolpath>(oldRecord(2, {}).u8(1).data);
    ASSERT_NE(version2, nullptr);
    EXPECT_TRUE(version2->GetVectorsFlag());
    EXPECT_TRUE(version2->IsEmpty());
}

// A version-4 record laid out by hand: the parameter list's own record (its
// version 1, the count, the objects) follows the vectors flag directly, with
// no parameter-object version word before it. It reads, and ours writes it
// byte for byte.
TEST_F(ToolpathTest, ReadsAndWritesTheParameterListWithoutAVersionWord)
{
    const auto source = tpfix::makeToolpath();
    const GUID groupId = GUID::create();
    const auto groupBytes = groupId.toBytes();
    RecordBytes record = oldRecord(4, source->GetBlock());
    record.u8(1);  // vectors flag
    // Strings carry a length byte in front: 13 for EditingDialog and 11 for ProfileForm. A wrong
    // count would shift the fields after it.
    record.i32(1).i32(1).newClass("utParameter").i32(2).u8(13).raw("EditingDialog").i32(3).u8(11).raw("ProfileForm");
    record.bytes(std::vector<uint8_t>(groupBytes.begin(), groupBytes.end()));
    record.u8(0);  // hidden

    const auto read = loadObject<mcToolpath>(record.data);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->GetVectorsFlag());
    EXPECT_EQ(read->GetString("EditingDialog", ""), "ProfileForm");
    EXPECT_EQ(read->GetGroupId(), groupId);
    EXPECT_FALSE(read->GetVisibleFlag());
    EXPECT_EQ(read->GetBlock(), source->GetBlock());
    // Byte equality holds only because storing writes version 4, the version this record was
    // given.
    EXPECT_EQ(storeObject(*read), record.data);
}

TEST_F(ToolpathTest, RefusesBadRecords)
{
    const auto source = tpfix::makeToolpath();
    // Each block here breaks one rule and is otherwise the good fixture block. This one loses its
    // last 32 bytes, the end record.
    std::vector<uint8_t> noEnd = source->GetBlock();
    noEnd.resize(noEnd.size() - 32);
    std::vector<uint8_t> badSize = source->GetBlock();
    const int32_t size = 31;
    // Offset 64 is the third record and 28 the size field inside it, so the cut start now claims
    // 31 bytes, one fewer than the smallest record.
    std::memcpy(badSize.data() + 64 + 28, &size, 4);
    std::vector<uint8_t> shortRecord = source->GetBlock();
    shortRecord.resize(20);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    const Case cases[] = {
        {"version 5", oldRecord(5, {}).data, "mcToolpath::Serialize - wrong version"},
        {"no end record", oldRecord(1, noEnd).data, "mcToolpath::Serialize - bad move block"},
        {"record below 32 bytes", oldRecord(1, badSize).data, "mcToolpath::Serialize - bad move block"},
        {"block of 20 bytes", oldRecord(1, shortRecord).data, "mcToolpath::Serialize - bad move block"},
    };
    for (const Case& c : cases) {
        // The message has to match as well as the type, so a record refused for another reason
        // does not pass. An exception of an unrelated type leaves the loop and fails the test.
        try {
            loadObject<mcToolpath>(c.bytes);
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const TextException& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
    }
    // A block length beyond the stream is the reader's error, before any allocation.
    RecordBytes lying = oldRecord(1, {});
    // The block is empty, so the last four bytes are its length. They are cut off and replaced by
    // a length of almost 2 GB with no data behind it.
    lying.data.resize(lying.data.size() - 4);
    lying.i32(0x7FFFFFF0);
    EXPECT_THROW(loadObject<mcToolpath>(lying.data), ArchiveError);
    RecordBytes negative = oldRecord(1, {});
    negative.data.resize(negative.data.size() - 4);
    // A negative length has to be refused before it is turned into an unsigned size. It is a
    // multiple of 32, so a check on the remainder alone would let it through.
    negative.i32(-32);
    EXPECT_THROW(loadObject<mcToolpath>(negative.data), TextException);
}

// --- Output -----------------------------------------------------------------------------

TEST_F(ToolpathTest, OutputPassesKindsAndArcFields)
{
    const auto toolpath = tpfix::makeToolpath({{{0.0, 10.0}, -0.6}, {{0.0, 20.0}, 0.8}});
    RecordingOutput plain;
    ASSERT_TRUE(toolpath->OutputTo(plain, nullptr));
    const auto& block = toolpath->GetBlock();
    // The first walk option makes the walk report arc headers, whose feed counts add up to the
    // number of feeds the plain output should receive.
    const auto arcs = mcWalkOffsets(block.data(), block.size(), {true, false});
    int feedsInArcs = 0;
    for (size_t at : arcs)
        if (mcRecordType(block.data() + at) == mcRecordArc)
            feedsInArcs += mcReadArcHeader(block.data() + at).featureCount;
    std::vector<int32_t> expected{mcMoveRapid, mcMovePlunge, mcMoveFeed};
    expected.insert(expected.end(), size_t(feedsInArcs), mcMoveFeed);
    expected.push_back(mcMoveRetract);
    EXPECT_EQ(plain.kinds(), expected);
    EXPECT_EQ(plain.firstFlags.front(), true);

    RecordingOutput arcOutput;
    arcOutput.arcs = true;
    ASSERT_TRUE(toolpath->OutputTo(arcOutput, nullptr));
    EXPECT_EQ(arcOutput.kinds(), (std::vector<int32_t>{mcMoveRapid, mcMovePlunge, mcMoveFeed, mcMoveArcClockwise,
                                                       mcMoveArcAnticlockwise, mcMoveRetract}));
    // Index 3 follows the rapid, the plunge and the straight feed. The bulge of -0.6 makes this
    // arc clockwise, from (10, 10) to (0, 10).
    const mcToolpathOutputMove& clockwise = arcOutput.moves[3];
    EXPECT_EQ(clockwise.arcStartX, 10.0);
    EXPECT_EQ(clockwise.arcStartY, 10.0);
    EXPECT_EQ(clockwise.x, 0.0);
    EXPECT_EQ(clockwise.y, 10.0);
    EXPECT_NEAR(std::hypot(clockwise.arcCentreX - 10.0, clockwise.arcCentreY - 10.0), clockwise.arcRadius, 1e-4);
    EXPECT_NEAR(std::hypot(clockwise.arcMidX - clockwise.arcCentreX, clockwise.arcMidY - clockwise.arcCentreY),
                clockwise.arcRadius, 1e-4);
    // Moves that are not arcs carry DBL_MAX as their radius. The first-move flag is set on exactly
    // one move of the whole output.
    EXPECT_EQ(arcOutput.moves[0].arcRadius, DBL_MAX);
    EXPECT_EQ(std::count(arcOutput.firstFlags.begin(), arcOutput.firstFlags.end(), true), 1);
}

TEST_F(ToolpathTest, RefusedMoveStopsTheOutput)
{
    const auto toolpath = tpfix::makeToolpath();
    RecordingOutput output;
    // The output turns a move down partway. OutputTo has to return false and mark the cursor as
    // failed, and the rest of the four moves are not sent.
    output.refuseAt = 2;
    mcToolpathOutputCursor cursor(*toolpath, output);
    EXPECT_FALSE(toolpath->OutputTo(output, &cursor));
    EXPECT_EQ(output.moves.size(), 2u);
    EXPECT_EQ(cursor.status, mcToolpathOutputCursor::Failed);
}

TEST_F(ToolpathTest, RotaryToolpathNeedsARotaryOutput)
{
    moves::BlockWriter w;
    w.point(mcRecordStart, {0, 0, 5, 0});
    // A record that takes 64 bytes but stands for no move: the walk has to step over it by its own
    // size, and the expected kinds below hold only the rapid and the feed.
    w.raw(mcRecordRotarySection, 64);
    w.rotary(mcRecordRotaryRapid, {0, 0, 5, 0}, {0, 0, 5, 30});
    w.rotary(mcRecordRotaryFeed, {0, 0, 5, 30}, {4, 0, 5, 60});
    w.rotary(mcRecordRotaryEnd, {}, {});
    mcToolpath toolpath("Rotary", tpfix::endMill(), tpfix::posData(), nullptr);
    toolpath.SetBool("IsRotaryToolpath", true);
    toolpath.SetMoves(w.bytes);

    RecordingOutput flat;
    // The refusal comes before the first move, so a flat machine does not receive a rotary path
    // with its turns missing.
    EXPECT_FALSE(toolpath.OutputTo(flat, nullptr));
    EXPECT_TRUE(flat.moves.empty());

    RecordingOutput rotary;
    rotary.rotary = true;
    ASSERT_TRUE(toolpath.OutputTo(rotary, nullptr));
    EXPECT_EQ(rotary.kinds(), (std::vector<int32_t>{mcMoveRapid, mcMoveFeed}));
    EXPECT_EQ(rotary.moves[1].a, 60.0);
    EXPECT_EQ(rotary.moves[1].x, 4.0);

    // The same block not marked rotary goes to a flat output with A 0.
    toolpath.SetBool("IsRotaryToolpath", false);
    RecordingOutput unmarked;
    ASSERT_TRUE(toolpath.OutputTo(unmarked, nullptr));
    EXPECT_EQ(unmarked.moves[1].a, 0.0);
}

// The cursor carries the position from one OutputTo call to the next, so repeated calls with the
// same cursor continue where the last one paused. The same output is passed each time and gathers
// the moves of all the calls.
TEST_F(ToolpathTest, CursorStepsMoveByMoveAndSectionBySection)
{
    const auto toolpath = tpfix::makeToolpath();
    RecordingOutput output;
    mcToolpathOutputCursor cursor(*toolpath, output);
    cursor.stepMode = mcToolpathOutputCursor::StopAfterEveryMove;
    int calls = 0;
    // The limit of 20 calls ends the loop if the status never becomes Finished. A paused call has
    // added exactly one move, so moves and calls stay equal.
    while (cursor.status != mcToolpathOutputCursor::Finished && calls < 20) {
        ASSERT_TRUE(toolpath->OutputTo(output, &cursor));
        ++calls;
        if (cursor.status == mcToolpathOutputCursor::Paused) {
            EXPECT_EQ(int(output.moves.size()), calls);
        }
    }
    EXPECT_EQ(output.kinds(), (std::vector<int32_t>{mcMoveRapid, mcMovePlunge, mcMoveFeed, mcMoveRetract}));
    EXPECT_EQ(cursor.previous, (mcMovePoint{10, 10, 6, 0}));

    // Two sections: the first call stops before the second section's rapid.
    auto twoSections = tpfix::makeToolpath();
    moves::BlockWriter w;
    const auto& one = twoSections->GetBlock();
    // The end record is left off so that the second section can follow, and a new one is written
    // after it. A record after the end would make the block invalid.
    w.bytes.assign(one.begin(), one.end() - 32);
    w.move(mcRecordRapid, {10, 10, 6, 0}, {20, 0, 6, 0});
    w.point(mcRecordCutStart, {20, 0, 6, 0});
    w.move(mcRecordPlunge, {20, 0, 6, 0}, {20, 0, -1, 0});
    w.move(mcRecordRetract, {20, 0, -1, 0}, {20, 0, 6, 0});
    w.point(mcRecordCutEnd, {20, 0, 6, 0});
    w.point(mcRecordEnd, {0, 0, 20, 0});
    twoSections->SetMoves(w.bytes);
    RecordingOutput sections;
    mcToolpathOutputCursor sectionCursor(*twoSections, sections);
    sectionCursor.stepMode = mcToolpathOutputCursor::StopAtSectionEnd;
    ASSERT_TRUE(twoSections->OutputTo(sections, &sectionCursor));
    EXPECT_EQ(sectionCursor.status, mcToolpathOutputCursor::Paused);
    // The first call sends rapid, plunge, feed and retract. The second sends the remaining rapid,
    // plunge and retract, seven moves in all, with none repeated or lost at the pause.
    EXPECT_EQ(sections.moves.size(), 4u);
    ASSERT_TRUE(twoSections->OutputTo(sections, &sectionCursor));
    EXPECT_EQ(sectionCursor.status, mcToolpathOutputCursor::Finished);
    EXPECT_EQ(sections.kinds(), (std::vector<int32_t>{0, 4, 1, 5, 0, 4, 5}));
}

// The factory's outputs report their calls when they are destroyed.
class FakeSimulationFactory : public mcSimulationOutputFactory {
public:
    struct Report {
        int begins = 0;
        int ends = 0;
        size_t moves = 0;
        int destroyed = 0;
    } report;
    bool answerNull = false;

    class CountingOutput : public RecordingOutput {
    public:
        explicit CountingOutput(Report& target) : m_report(target) {}
        // Simulate destroys the output it had made before returning, so the test cannot look at it
        // afterwards. The counts are added to the factory's report here, which means the factory
        // has to outlive its outputs.
        ~CountingOutput() override
        {
            m_report.begins += begins;
            m_report.ends += ends;
            m_report.moves += moves.size();
            ++m_report.destroyed;
        }

    private:
        Report& m_report;
    };

    std::unique_ptr<mcToolpathOutput> MakeSimulationOutput(mcToolpath&, rlfRelief*, z3kDrawableView*) override
    {
        if (answerNull)
            return nullptr;
        return std::make_unique<CountingOutput>(report);
    }
};

// The rule on ownership is that Simulate ends only an output it obtained from the factory. It
// begins a caller's output but leaves ending it to the caller. A missing factory, a factory that
// answers null, an output that refuses to begin and a toolpath without a tool each give false.
TEST_F(ToolpathTest, SimulateBeginsOutputsAndEndsWhatItMade)
{
    const auto toolpath = tpfix::makeToolpath();
    // No factory installed and no output: nothing to cut with.
    EXPECT_FALSE(toolpath->Simulate(nullptr, nullptr, nullptr, nullptr));

    RecordingOutput given;
    EXPECT_TRUE(toolpath->Simulate(nullptr, nullptr, &given, nullptr));
    EXPECT_EQ(given.begins, 1);
    EXPECT_EQ(given.ends, 0);  // the caller's output is the caller's to end
    EXPECT_EQ(given.headerName, "Profile 1");
    EXPECT_EQ(given.moves.size(), 4u);

    RecordingOutput refusing;
    refusing.beginAnswer = false;
    EXPECT_FALSE(toolpath->Simulate(nullptr, nullptr, &refusing, nullptr));
    EXPECT_TRUE(refusing.moves.empty());

    FakeSimulationFactory factory;
    // Installed for the rest of this scope. Declared after the factory, it is removed before the
    // factory is destroyed.
    ScopedService<mcSimulationOutputFactory> installed(&factory);
    EXPECT_TRUE(toolpath->Simulate(nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(factory.report.begins, 1);
    EXPECT_EQ(factory.report.ends, 1);
    EXPECT_EQ(factory.report.moves, 4u);
    EXPECT_EQ(factory.report.destroyed, 1);
    factory.answerNull = true;
    EXPECT_FALSE(toolpath->Simulate(nullptr, nullptr, nullptr, nullptr));

    // The moves are the good ones from above, so the missing tool is the only reason left for
    // false.
    mcToolpath noTool("No tool", nullptr, tpfix::posData(), nullptr);
    noTool.SetMoves(toolpath->GetBlock());
    EXPECT_FALSE(noTool.Simulate(nullptr, nullptr, &given, nullptr));
}

// Blocks given whole (SetMoves, a design file) that cannot be walked to
// their end record: the output and the simulation refuse them before any
// move, reading nothing past the block (the sanitizer holds them to that),
// so no caller takes a part of a cut, or none, for the whole.
TEST_F(ToolpathTest, ABlockThatCannotBeWalkedIsRefusedBeforeAnyMove)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> block;
    };
    // Builds a header that announces the given number of feeds but puts none behind it. With 3
    // feeds the walk would have to go 96 bytes past the end of the block.
    const auto arcHeader = [](int32_t feeds) {
        moves::BlockWriter w;
        w.grow(size_t(kArcHeaderSize));
        mcWriteArcRecord(w.bytes.data(), 0, {0, 0, 0, 0}, {10, 0, 0, 0}, 5.0, 1.0, {5, 0, 0}, {5, 5, 0}, 180.0,
                         feeds);
        return w.bytes;
    };
    std::vector<uint8_t> cutHeader = arcHeader(0);
    cutHeader.resize(size_t(kMoveRecordSize));
    moves::BlockWriter rotary;
    rotary.rotary(mcRecordRotaryFeed, {0, 0, 5, 0}, {0, 0, 5, 90});
    rotary.bytes.resize(size_t(kMoveRecordSize));
    const std::vector<uint8_t> whole = tpfix::makeToolpath()->GetBlock();
    std::vector<uint8_t> noEnd = whole;
    noEnd.resize(noEnd.size() - size_t(kMoveRecordSize));
    std::vector<uint8_t> cutInTheMiddle = whole;
    // The block is 8 * 32 = 256 bytes, so this leaves 135: four whole records and 7 bytes of the
    // fifth.
    cutInTheMiddle.resize(cutInTheMiddle.size() / 2 + 7);
    std::vector<uint8_t> trailing = whole;
    trailing.insert(trailing.end(), whole.begin(), whole.begin() + kMoveRecordSize);
    std::vector<uint8_t> zeroSize = whole;
    const int32_t zero = 0;
    // Sets the size field of the fourth record, the plunge, to 0. A walk that steps by the stored
    // size would stay on this record for good.
    std::memcpy(zeroSize.data() + 3 * kMoveRecordSize + 28, &zero, 4);
    const Case cases[] = {
        {"arc header cut short", cutHeader},
        {"arc header without its feeds", arcHeader(3)},
        {"rotary record cut short", rotary.bytes},
        {"no end record", noEnd},
        {"cut off in the middle of a record", cutInTheMiddle},
        {"records after the end record", trailing},
        {"a record of size 0", zeroSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mcToolpath toolpath("Broken", tpfix::endMill(), tpfix::posData(), nullptr);
        toolpath.SetMoves(c.block);
        RecordingOutput output;
        // The output takes both arcs and rotary moves, so a refusal can only come from the block
        // and not from something the output cannot do.
        output.arcs = true;
        output.rotary = true;
        mcToolpathOutputCursor cursor(toolpath, output);
        EXPECT_FALSE(toolpath.OutputTo(output, &cursor));
        EXPECT_EQ(cursor.status, mcToolpathOutputCursor::Failed);
        EXPECT_TRUE(output.moves.empty());
        RecordingOutput simulated;
        simulated.arcs = true;
        simulated.rotary = true;
        EXPECT_FALSE(toolpath.Simulate(nullptr, nullptr, &simulated, nullptr));
        // The block is checked before BeginOutput would be reached, so an output is not left begun
        // with nothing to follow.
        EXPECT_EQ(simulated.begins, 0) << "refused before the output began";
        EXPECT_TRUE(simulated.moves.empty());
    }
    // The whole block goes out as ever.
    mcToolpath sound("Sound", tpfix::endMill(), tpfix::posData(), nullptr);
    sound.SetMoves(whole);
    RecordingOutput output;
    EXPECT_TRUE(sound.OutputTo(output, nullptr));
    EXPECT_FALSE(output.moves.empty());
}

// --- Transforms and arc headers ---------------------------------------------------------------

// Every arc header agrees with its feeds: ends, centre, mid point, radius,
// turning direction and Z.
void expectArcHeadersAgree(const mcToolpath& toolpath, const std::string& what)
{
    // The ASSERTs in this helper return from the helper only; the calling test goes on with its
    // next step.
    const auto& block = toolpath.GetBlock();
    ASSERT_TRUE(mcValidateMoveBlock(block.data(), block.size())) << what;
    for (size_t at : mcWalkOffsets(block.data(), block.size(), {true, false})) {
        if (mcRecordType(block.data() + at) != mcRecordArc)
            continue;
        const mcMoveRecord header = mcReadMoveRecord(block.data() + at);
        const mcArcHeader arc = mcReadArcHeader(block.data() + at);
        // Two feeds are the least from which a turning direction can be worked out below.
        ASSERT_GE(arc.featureCount, 2) << what;
        const mcMoveRecord first = mcReadMoveRecord(block.data() + at + 88);
        const mcMoveRecord second = mcReadMoveRecord(block.data() + at + 88 + 32);
        const mcMoveRecord last = mcReadMoveRecord(block.data() + at + 88 + 32 * size_t(arc.featureCount - 1));
        const double r = arc.radius;
        // Coordinates are stored as floats, whose error grows with their size, so the tolerance
        // grows with the radius but never falls below 1e-4.
        const double tol = 1e-4 * std::max(1.0, r);
        EXPECT_NEAR(header.start.x, first.start.x, tol) << what;
        EXPECT_NEAR(header.start.y, first.start.y, tol) << what;
        EXPECT_NEAR(header.end.x, last.end.x, tol) << what;
        EXPECT_NEAR(header.end.y, last.end.y, tol) << what;
        // Z is compared exactly. The arcs are flat, and header and feeds have to go through the
        // same calculation to end on the same float.
        EXPECT_EQ(header.start.z, first.start.z) << what;
        EXPECT_EQ(header.end.z, last.end.z) << what;
        EXPECT_EQ(arc.centreZ, first.start.z) << what;
        EXPECT_EQ(arc.midZ, first.start.z) << what;
        EXPECT_GT(r, 0.0) << what;
        EXPECT_NEAR(std::hypot(header.start.x - arc.centreX, header.start.y - arc.centreY), r, tol) << what;
        EXPECT_NEAR(std::hypot(header.end.x - arc.centreX, header.end.y - arc.centreY), r, tol) << what;
        EXPECT_NEAR(std::hypot(arc.midX - arc.centreX, arc.midY - arc.centreY), r, tol) << what;
        for (int32_t i = 0; i < arc.featureCount; ++i) {
            const mcMoveRecord feed = mcReadMoveRecord(block.data() + at + 88 + 32 * size_t(i));
            EXPECT_NEAR(std::hypot(feed.end.x - arc.centreX, feed.end.y - arc.centreY), r, tol) << what;
        }
        // The cross product of the first two feeds is positive for a left turn. Its sign has to
        // match that of the bulge, so a mirror that moved the points but kept the bulge would fail
        // here.
        const double turn = double(first.end.x - first.start.x) * (second.end.y - second.start.y) -
                            double(first.end.y - first.start.y) * (second.end.x - second.start.x);
        EXPECT_EQ(turn > 0.0, arc.bulge > 0.0) << what << " turning " << turn << " bulge " << arc.bulge;
    }
}

TEST_F(ToolpathTest, ArcHeadersFollowSimilarityTransformsAndZShifts)
{
    // The fixed seed gives the same trials on each run, and the trial number in the messages
    // points to the one that failed.
    std::mt19937 random(20261214);
    std::uniform_real_distribution<double> angle(0.0, 360.0);
    std::uniform_real_distribution<double> scale(0.2, 5.0);
    std::uniform_real_distribution<double> offset(-100.0, 100.0);
    std::uniform_real_distribution<double> shift(-3.0, 3.0);
    for (int trial = 0; trial < 40; ++trial) {
        auto toolpath = tpfix::makeToolpath({{{0.0, 10.0}, -0.6}, {{0.0, 20.0}, 0.8}, {{5.0, 25.0}, 0.3}});
        const std::string name = "trial " + std::to_string(trial);
        // Rotation, equal scaling in X and Y, mirroring and translation keep a circle a circle, so
        // the headers have to survive them. Odd trials add the mirror. The steps after that build
        // on one another, so each one starts from headers the one before has rewritten.
        geMatrix3 matrix = geMatrix3::Rotation({offset(random), offset(random)}, angle(random));
        const double s = scale(random);
        matrix = geMatrix3::Scaling(s, s) * matrix;
        if (trial % 2 == 1)
            matrix = geMatrix3::Scaling(-1.0, 1.0) * matrix;
        matrix = geMatrix3::Translation({offset(random), offset(random)}) * matrix;
        toolpath->TransformXY(matrix);
        expectArcHeadersAgree(*toolpath, name + " transformed");
        // The position data stays the same, so only the Z shift of the cuts is at work.
        toolpath->ChangePosData(toolpath->GetPosData(), shift(random));
        expectArcHeadersAgree(*toolpath, name + " shifted");
        toolpath->Scale(scale(random));
        expectArcHeadersAgree(*toolpath, name + " scaled");
        toolpath->ClampMinZ(-0.5);
        expectArcHeadersAgree(*toolpath, name + " clamped");

        RecordingOutput output;
        output.arcs = true;
        ASSERT_TRUE(toolpath->OutputTo(output, nullptr));
        const auto kinds = output.kinds();
        // Kinds 2 and 3 are the two arc moves. Three of them show that no arc was broken up into
        // feeds along the way.
        const long arcCount = std::count_if(kinds.begin(), kinds.end(), [](int32_t k) { return k == 2 || k == 3; });
        EXPECT_EQ(arcCount, 3) << name;
        // A mirror turns the clockwise first arc anticlockwise.
        EXPECT_EQ(kinds[3], trial % 2 == 1 ? mcMoveArcAnticlockwise : mcMoveArcClockwise) << name;
    }
}

// Doubling X alone turns a circle into an ellipse, which a header with one radius cannot describe.
// The headers have to go while their feeds stay, so the walk that reports headers now finds the
// same types as the walk that does not.
TEST_F(ToolpathTest, NonUniformScaleTurnsArcsIntoFeeds)
{
    auto toolpath = tpfix::makeToolpath({{{0.0, 10.0}, -0.6}, {{0.0, 20.0}, 0.8}});
    const std::vector<int32_t> feedWalk = tpfix::walkTypes(*toolpath);
    toolpath->TransformXY(geMatrix3::Scaling(2.0, 1.0));
    const auto& block = toolpath->GetBlock();
    ASSERT_TRUE(mcValidateMoveBlock(block.data(), block.size()));
    EXPECT_EQ(tpfix::walkTypes(*toolpath), feedWalk);
    EXPECT_EQ(tpfix::walkTypes(*toolpath, {true, false}), feedWalk);
    RecordingOutput output;
    output.arcs = true;
    ASSERT_TRUE(toolpath->OutputTo(output, nullptr));
    for (int32_t kind : output.kinds())
        EXPECT_TRUE(kind != mcMoveArcClockwise && kind != mcMoveArcAnticlockwise);
    // The feed that ended at (10, 10) now ends at (20, 10), and the plunge at X 10 is now at X 20.
    EXPECT_EQ(output.moves[2].y, 10.0);
    EXPECT_EQ(output.moves[1].x, 20.0);
}

TEST_F(ToolpathTest, TransformsLeaveTheEndRecordAndResetCaches)
{
    auto toolpath = tpfix::makeToolpath();
    // Held as a copy, so it keeps the bytes from before the scaling.
    const std::vector<uint8_t> before = toolpath->GetBlock();
    // These two calls fill the caches first. Without them the checks after scaling would pass even
    // if Scale did not reset anything.
    toolpath->GetStatistics();
    toolpath->GetBounds();
    toolpath->Scale(2.0);
    const auto& after = toolpath->GetBlock();
    // The last 32 bytes stay as they were: the end record keeps its position while the moves
    // before it are scaled.
    EXPECT_TRUE(std::equal(after.end() - 32, after.end(), before.end() - 32));
    EXPECT_EQ(mcReadMoveRecord(after.data() + 32 * 4).end, (mcMovePoint{20, 20, -2, 0}));
    EXPECT_DOUBLE_EQ(toolpath->GetStatistics().feedLength, 20.0);
    EXPECT_EQ(toolpath->GetBounds().minZ, -2.0);
    // Factors of 0 and below are ignored, as the unchanged feed length of 20 shows. Scaling by 0
    // would flatten the path to a point.
    toolpath->Scale(0.0);
    toolpath->Scale(-1.0);
    EXPECT_DOUBLE_EQ(toolpath->GetStatistics().feedLength, 20.0);
    toolpath->ClampMinZ(0.5);
    EXPECT_EQ(toolpath->GetStatistics().lowestZ, 0.5);
    toolpath->TransformXY(geMatrix3::Translation({5.0, -5.0}));
    // After scaling the cut ran from (20, 0) to (20, 20); the translation by (5, -5) brings it to
    // (25, -5) and (25, 15).
    EXPECT_EQ(toolpath->GetXYBounds(), geBox2({25, -5}, {25, 15}));
}

// The home position in the position data changes in all three cases. The return value tells
// whether the moves agree with it: true for an empty toolpath and for one whose first rapid was
// moved, false when there is no rapid to move.
TEST_F(ToolpathTest, SetStartPointMovesStartAndFirstRapid)
{
    mcToolpath empty("Empty", nullptr, tpfix::posData(), nullptr);
    EXPECT_TRUE(empty.SetStartPoint({1, 2, 30, 0}));
    EXPECT_EQ(empty.GetPosData().homeZ, 30.0f);

    auto toolpath = tpfix::makeToolpath();
    ASSERT_TRUE(toolpath->SetStartPoint({-5, -5, 25, 0}));
    const auto& block = toolpath->GetBlock();
    EXPECT_EQ(mcReadMoveRecord(block.data()).start, (mcMovePoint{-5, -5, 25, 0}));
    // Only the start of the rapid follows the new point. Its end stays above the first cut, so the
    // cut itself does not move.
    const mcMoveRecord rapid = mcReadMoveRecord(block.data() + 32);
    EXPECT_EQ(rapid.type, mcRecordRapid);
    EXPECT_EQ(rapid.start, (mcMovePoint{-5, -5, 25, 0}));
    EXPECT_EQ(rapid.end, (mcMovePoint{10, 0, 6, 0}));

    moves::BlockWriter w;
    w.point(mcRecordStart, {0, 0, 20, 0}).move(mcRecordFeed, {}, {}).point(mcRecordEnd, {});
    mcToolpath noRapid("No rapid", nullptr, tpfix::posData(), nullptr);
    noRapid.SetMoves(w.bytes);
    EXPECT_FALSE(noRapid.SetStartPoint({7, 7, 7, 0}));
    EXPECT_EQ(noRapid.GetPosData().homeX, 7.0f);
    // On failure the block is left byte for byte, so the start record is not moved without its
    // rapid.
    EXPECT_EQ(noRapid.GetBlock(), w.bytes);
}

// Heights are treated by what they stand for: home moves to 25, safe Z from 6 to 10, and the cut Z
// of -1 by the shift of -0.5 to -1.5. The shift is not added to home or safe Z.
TEST_F(ToolpathTest, ChangePosDataShiftsCutsAndMovesSafeZ)
{
    auto toolpath = tpfix::makeToolpath();
    mcToolpathPosData raised = toolpath->GetPosData();
    raised.safeZGap = 10.0;
    raised.homeZ = 25.0f;
    toolpath->ChangePosData(raised, -0.5);
    std::vector<std::pair<float, float>> zs;
    const auto& block = toolpath->GetBlock();
    // The walk stops before the end record, so the eight records give seven pairs.
    for (size_t at : mcWalkOffsets(block.data(), block.size(), {})) {
        const mcMoveRecord r = mcReadMoveRecord(block.data() + at);
        zs.emplace_back(r.start.z, r.end.z);
    }
    const std::vector<std::pair<float, float>> expected{
        {25.0f, 25.0f},   // start at the new home
        {25.0f, 10.0f},   // rapid from the new home to the new safe Z
        {10.0f, 10.0f},   // cut start
        {10.0f, -1.5f},   // plunge
        {-1.5f, -1.5f},   // feed
        {-1.5f, 10.0f},   // retract
        {10.0f, 10.0f},   // cut end
    };
    EXPECT_EQ(zs, expected);
    EXPECT_EQ(toolpath->GetPosData(), raised);

    // The same position data and no shift change nothing.
    const std::vector<uint8_t> before = toolpath->GetBlock();
    toolpath->ChangePosData(raised, 0.0);
    EXPECT_EQ(toolpath->GetBlock(), before);
}

TEST_F(ToolpathTest, MergeIntoSingleCutJoinsSections)
{
    auto toolpath = tpfix::makeToolpath({{{0.0, 10.0}, 0.5}});
    const auto& one = toolpath->GetBlock();
    moves::BlockWriter w;
    // The block of the first section without its end record, so that a second section can be
    // joined on by a rapid at safe Z.
    w.bytes.assign(one.begin(), one.end() - 32);
    w.move(mcRecordRapid, {0, 10, 6, 0}, {20, 0, 6, 0});
    w.point(mcRecordCutStart, {20, 0, 6, 0});
    w.move(mcRecordPlunge, {20, 0, 6, 0}, {20, 0, -1, 0});
    w.move(mcRecordRetract, {20, 0, -1, 0}, {20, 0, 6, 0});
    w.point(mcRecordCutEnd, {20, 0, 6, 0});
    w.point(mcRecordEnd, {0, 0, 20, 0});
    toolpath->SetMoves(w.bytes);
    const double feedBefore = toolpath->GetStatistics().feedLength;

    ASSERT_TRUE(toolpath->MergeIntoSingleCut());
    const auto& merged = toolpath->GetBlock();
    ASSERT_TRUE(mcValidateMoveBlock(merged.data(), merged.size()));
    std::vector<int32_t> types = tpfix::walkTypes(*toolpath, {true, true});
    // Sections are joined by turning the rapid between them into a feed, leaving the approach as
    // the only rapid. The arc header goes as well, with its feeds kept, as the feed length below
    // confirms.
    EXPECT_EQ(std::count(types.begin(), types.end(), mcRecordCutStart), 1);
    EXPECT_EQ(std::count(types.begin(), types.end(), mcRecordCutEnd), 1);
    EXPECT_EQ(std::count(types.begin(), types.end(), mcRecordArc), 0);
    EXPECT_EQ(types.back(), mcRecordCutEnd);
    EXPECT_EQ(std::count(types.begin(), types.end(), mcRecordRapid), 1);
    // The joining rapid became a feed of the same length.
    EXPECT_NEAR(toolpath->GetStatistics().feedLength, feedBefore + std::hypot(20.0, 10.0), 1e-4);

    mcToolpath noCuts("No cuts", nullptr, tpfix::posData(), nullptr);
    moves::BlockWriter plain;
    plain.point(mcRecordStart, {}).move(mcRecordFeed, {}, {1, 0, 0, 0}).point(mcRecordEnd, {});
    noCuts.SetMoves(plain.bytes);
    // With no cut start and cut end there is nothing to merge: the answer is false and the block
    // is unchanged.
    EXPECT_FALSE(noCuts.MergeIntoSingleCut());
    EXPECT_EQ(noCuts.GetBlock(), plain.bytes);
}

// --- Drawing --------------------------------------------------------------------------------------

TEST_F(ToolpathTest, DrawsEachKindInItsColour)
{
    const auto toolpath = tpfix::makeToolpath();
    tpfix::RecordingSurface surface;
    ASSERT_TRUE(toolpath->Draw(&surface));
    // Depth testing is switched off once for the whole drawing, not for each strip.
    EXPECT_EQ(surface.depthTests, std::vector<bool>{false});
    ASSERT_EQ(surface.strips.size(), 4u);
    // Colours have red in the low byte and blue in the high one, so 0x0000A0 is a dark red and
    // 0xB4B400 is blue and green together.
    EXPECT_EQ(surface.strips[0].colour, 0x0000A0u);  // rapid, dark red
    EXPECT_EQ(surface.strips[0].points, (std::vector<gePoint3>{{0, 0, 20}, {10, 0, 6}}));
    EXPECT_EQ(surface.strips[1].colour, 0xB4B400u);  // plunge, cyan
    EXPECT_EQ(surface.strips[2].colour, 0xB40000u);  // feeds, blue
    EXPECT_EQ(surface.strips[2].points, (std::vector<gePoint3>{{10, 0, -1}, {10, 10, -1}}));
    EXPECT_EQ(surface.strips[3].colour, 0xB400B4u);  // retract, magenta

    {
        ScopedSessionState session;  // the switches come back on when it goes
        z3kMoveSwitches().drawRapidMoves = false;
        z3kMoveSwitches().drawPlungeMoves = false;
        z3kMoveSwitches().drawRetractMoves = false;
        tpfix::RecordingSurface feedsOnly;
        toolpath->Draw(&feedsOnly);
        ASSERT_EQ(feedsOnly.strips.size(), 1u);
        EXPECT_EQ(feedsOnly.strips[0].colour, 0xB40000u);
    }

    // An arc is drawn as one run through its feeds.
    const auto withArc = tpfix::makeToolpath({{{0.0, 10.0}, 1.0}});
    tpfix::RecordingSurface arcSurface;
    withArc->Draw(&arcSurface);
    const auto& block = withArc->GetBlock();
    // The header is the sixth record, after the start, rapid, cut start, plunge and straight feed
    // of 32 bytes each. The strip holds the two ends of the straight feed and then one point for
    // each of the arc's n feeds, n + 2 in all.
    const int32_t n = mcReadArcHeader(block.data() + 32 * 5).featureCount;
    EXPECT_EQ(arcSurface.strips[2].points.size(), size_t(n) + 2);
}

}  // namespace

namespace {

TEST_F(ToolpathTest, IdentityToolAndTolerances)
{
    mcToolpath toolpath("First", nullptr, tpfix::posData(), nullptr);
    // An empty name is ignored and the old one stays.
    toolpath.SetName("");
    EXPECT_EQ(toolpath.GetName(), "First");
    toolpath.SetName("Second");
    EXPECT_EQ(toolpath.GetName(), "Second");
    EXPECT_FALSE(toolpath.GetId().isNil());
    EXPECT_NE(toolpath.GetId(), mcToolpath().GetId());

    EXPECT_FALSE(toolpath.HasGroup());
    // A toolpath without a group has a nil group id, yet asking for the nil id answers false, so
    // ungrouped toolpaths do not appear to form a group together.
    EXPECT_FALSE(toolpath.IsInGroup(GUID{}));
    const GUID group = GUID::create();
    toolpath.SetGroupId(group);
    EXPECT_TRUE(toolpath.HasGroup());
    EXPECT_TRUE(toolpath.IsInGroup(group));
    EXPECT_FALSE(toolpath.IsInGroup(GUID::create()));

    mcToolpathOutputHeader header;
    // Without a tool the header reports false but has still taken the name.
    EXPECT_FALSE(header.SetFromToolpath(toolpath));
    EXPECT_EQ(header.toolpathName, "Second");
    EXPECT_FALSE(toolpath.SetToolCopy(nullptr));
    const auto tool = tpfix::endMill();
    ASSERT_TRUE(toolpath.SetToolCopy(tool.get()));
    ASSERT_NE(toolpath.GetTool(), nullptr);
    // The toolpath holds a copy, so the caller keeps its own tool and the two objects stay
    // separate.
    EXPECT_NE(toolpath.GetTool(), tool.get());
    EXPECT_EQ(toolpath.GetTool()->Data().toolDia, 6.0);
    ASSERT_TRUE(header.SetFromToolpath(toolpath));
    EXPECT_EQ(header.toolData.feedRate, tool->Data().feedRate);
    EXPECT_EQ(header.posData, toolpath.GetPosData());

    const auto built = tpfix::makeToolpath();
    EXPECT_EQ(built->NextMoveRecord(0, {}), 32u);
    // Offset 32 * 6 is the cut end. The end record comes next, and it is not reported as a move,
    // so the walk is over.
    EXPECT_EQ(built->NextMoveRecord(32 * 6, {}), kWalkEnd);

    EXPECT_EQ(mcToolpath::PointTolerance(), 0.001);
    ASSERT_TRUE(job.block().Set(true, 100, 100, 18, mcXYOriginBottomLeft, {0, 0}, mcZOriginBottom));
    // The depth is measured down from the top of the material. With Z 0 at the bottom of a block
    // 18 thick, 3 below the top is 18 - 3 = 15.
    EXPECT_EQ(mcToolpath::ToMaterialZ(3.0), 15.0f);
    job.services().setMetric(false);
    // The tolerance of 0.001 mm expressed in inches, 0.001 / 25.4, now that the job is no longer
    // metric.
    EXPECT_EQ(mcToolpath::PointTolerance(), 0.0000393700787);
}

}  // namespace
