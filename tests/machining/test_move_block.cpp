/*
 * Pins down the byte format of move blocks and the functions that write, read, walk, validate and
 * copy them. A block is a run of records, each with its type at byte 0 and its size at byte 28,
 * closed by an end record. The tests build blocks with BlockWriter, sometimes patch bytes by
 * offset, and pass them on. The validator judges a block as a whole, while the walk accepts
 * unvalidated bytes and has to keep within them. Offsets are counted from the start of the block,
 * so a change of record size shifts the numbers used here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <string>

#include "machining/move_block.h"
#include "move_block_fixtures.h"
#include "record_bytes.h"

namespace {

using moves::BlockWriter;

TEST(MoveBlockWriters, WriteTheRecordsByteForByte)
{
    const mcMovePoint from{1.5f, -2.0f, 3.25f, 7.0f};
    const mcMovePoint to{4.0f, 5.0f, -6.5f, 9.0f};

    // Eight spare bytes, then a move, a point, a rotary and an arc record. The 0xAB fill exposes a
    // write before the given offset and any byte that a writer leaves unset.
    std::vector<uint8_t> buffer(8 + 32 + 32 + 40 + 88, 0xAB);
    size_t at = 8;
    // With a null buffer the writer only returns the size, so a caller can measure before
    // allocating.
    EXPECT_EQ(mcWriteMoveRecord(nullptr, at, mcRecordFeed, from, to), 32);
    at += size_t(mcWriteMoveRecord(buffer.data(), at, mcRecordFeed, from, to));
    // A point record has the layout of a move whose start and end are the same point.
    at += size_t(mcWritePointRecord(buffer.data(), at, mcRecordStart, to));
    at += size_t(mcWriteRotaryRecord(buffer.data(), at, mcRecordRotaryFeed, from, to));
    EXPECT_EQ(mcWriteArcRecord(nullptr, 0, from, to, 2.5, -0.5, {1, 2, 3}, {4, 5, 6}, 90.0, 3), 88);
    at += size_t(mcWriteArcRecord(buffer.data(), at, from, to, 2.5, -0.5, {1, 2, 3}, {4, 5, 6}, 90.0, 3));
    ASSERT_EQ(at, buffer.size());

    RecordBytes expected;
    for (int i = 0; i < 8; ++i)
        expected.u8(0xAB);
    expected.i32(3).f32(1.5f).f32(-2.0f).f32(3.25f).f32(4.0f).f32(5.0f).f32(-6.5f).i32(32);
    expected.i32(9).f32(4.0f).f32(5.0f).f32(-6.5f).f32(4.0f).f32(5.0f).f32(-6.5f).i32(32);
    // The A values 7 and 9 appear only in the rotary record, behind the common 32 bytes, which
    // makes it 40 long. The plain records above drop them.
    expected.i32(259).f32(1.5f).f32(-2.0f).f32(3.25f).f32(4.0f).f32(5.0f).f32(-6.5f).i32(40).f32(7.0f).f32(9.0f);
    expected.i32(4).f32(1.5f).f32(-2.0f).f32(3.25f).f32(4.0f).f32(5.0f).f32(-6.5f).i32(88);
    // The arc's own part starts at byte 32: radius, bulge, centre at 48, mid point at 60, sweep at
    // 72, feed count at 80 and a closing zero at 84.
    expected.f64(2.5).f64(-0.5).f32(1).f32(2).f32(3).f32(4).f32(5).f32(6).f64(90.0).i32(3).i32(0);
    EXPECT_EQ(buffer, expected.data);
}

TEST(MoveBlockWriters, ReadBackWhatWasWritten)
{
    BlockWriter w;
    w.rotary(mcRecordRotaryPlunge, {1, 2, 3, 10}, {1, 2, -1, 20});
    w.arc({{0, 0, -1, 0}, {1, 1, -1, 0}, {2, 0, -1, 0}}, 1.0, 1.0, {1, 0, -1}, {1, 1, -1}, 180.0);
    const mcMoveRecord rotary = mcReadMoveRecord(w.bytes.data());
    EXPECT_TRUE(rotary.IsRotary());
    EXPECT_EQ(rotary.start, (mcMovePoint{1, 2, 3, 10}));
    EXPECT_EQ(rotary.end, (mcMovePoint{1, 2, -1, 20}));
    // The arc starts at 40 because the rotary record before it takes 40 bytes, not 32.
    const mcArcHeader arc = mcReadArcHeader(w.bytes.data() + 40);
    EXPECT_EQ(arc.radius, 1.0);
    EXPECT_EQ(arc.bulge, 1.0);
    EXPECT_EQ(arc.midY, 1.0f);
    EXPECT_EQ(arc.sweepDeg, 180.0);
    // Three points give two feeds, one for each step from a point to the next.
    EXPECT_EQ(arc.featureCount, 2);
    // A plain record has no A: it reads as 0 whatever the point carried.
    BlockWriter plain;
    plain.move(mcRecordFeed, {0, 0, 0, 5}, {1, 1, 1, 6});
    EXPECT_EQ(mcReadMoveRecord(plain.bytes.data()).end.a, 0.0f);
}

TEST(MovePoint, NearnessTests)
{
    const mcMovePoint origin{0, 0, 0, 0};
    struct Case {
        const char* name;
        mcMovePoint other;
        float tolerance;
        bool near3d;
        bool nearXY;
    };
    // The distance must be below the tolerance; being equal to it is not near. A has its own
    // limit, somewhere from 0.001 to 0.01: a difference of 0.01 is refused although the tolerance
    // is 0.1. The XY test ignores Z but still compares A.
    const Case cases[] = {
        {"same point", {0, 0, 0, 0}, 0.001f, true, true},
        {"inside in XY, far in Z", {0.0005f, 0, 5, 0}, 0.001f, false, true},
        {"exactly at the tolerance", {0.5f, 0, 0, 0}, 0.5f, false, false},
        {"A differs by 0.001", {0, 0, 0, 0.001f}, 0.1f, true, true},
        {"A differs by 0.01", {0, 0, 0, 0.01f}, 0.1f, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(origin.IsNear(c.other, c.tolerance), c.near3d) << c.name;
        EXPECT_EQ(origin.IsNearXY(c.other, c.tolerance), c.nearXY) << c.name;
        EXPECT_EQ(c.other.IsNear(origin, c.tolerance), c.near3d) << c.name << " (reversed)";
    }
}

// start, cut start, rapid, arc (2 feeds), type 5, feed, rotary rapid, end.
std::vector<uint8_t> mixedBlock()
{
    // The records start at 0, 32, 64, 96 (arc header, 88 bytes), 184 and 216 (its feeds), 248
    // (type 5, 64 bytes), 312, 344 (rotary, 40 bytes) and 384, for 416 bytes in all.
    BlockWriter w;
    w.point(mcRecordStart, {0, 0, 20, 0});
    w.point(mcRecordCutStart, {0, 0, 5, 0});
    w.move(mcRecordRapid, {0, 0, 20, 0}, {0, 0, 5, 0});
    w.arc({{0, 0, -1, 0}, {1, 1, -1, 0}, {2, 0, -1, 0}}, 1.0, 1.0, {1, 0, -1}, {1, 1, -1}, 180.0);
    w.raw(mcRecordRotarySection, 64);
    w.move(mcRecordFeed, {2, 0, -1, 0}, {3, 0, -1, 0});
    w.rotary(mcRecordRotaryRapid, {3, 0, -1, 0}, {3, 0, 5, 90});
    w.point(mcRecordEnd, {0, 0, 20, 0});
    return w.bytes;
}

std::vector<int32_t> walkTypes(const std::vector<uint8_t>& block, mcWalkSwitches switches)
{
    std::vector<int32_t> types;
    for (size_t at : mcWalkOffsets(block.data(), block.size(), switches))
        types.push_back(mcRecordType(block.data() + at));
    return types;
}

TEST(MoveBlockWalk, VisitsByTheTwoSwitches)
{
    const std::vector<uint8_t> block = mixedBlock();
    ASSERT_TRUE(mcValidateMoveBlock(block.data(), block.size()));
    struct Case {
        const char* name;
        mcWalkSwitches switches;
        std::vector<int32_t> types;
    };
    // The first switch chooses between an arc's header and its feeds, never both: off gives 3, 3
    // for the arc, on gives a single 4 and steps over the feeds. The second adds the type 5
    // record, which is otherwise skipped.
    const Case cases[] = {
        {"default", {false, false}, {9, 0, 2, 3, 3, 3, 258}},
        {"arc headers", {true, false}, {9, 0, 2, 4, 3, 258}},
        {"type 5", {false, true}, {9, 0, 2, 3, 3, 5, 3, 258}},
        {"both", {true, true}, {9, 0, 2, 4, 5, 3, 258}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(walkTypes(block, c.switches), c.types) << c.name;
}

TEST(MoveBlockWalk, EndsAtEitherEndRecordAndNeverVisitsIt)
{
    BlockWriter w;
    w.point(mcRecordStart, {0, 0, 0, 0});
    w.move(mcRecordFeed, {0, 0, 0, 0}, {1, 0, 0, 0});
    w.rotary(mcRecordRotaryEnd, {0, 0, 0, 0}, {0, 0, 0, 0});
    w.move(mcRecordFeed, {1, 0, 0, 0}, {2, 0, 0, 0});  // beyond the end: never reached
    // The walk simply stops at the end record and ignores what follows, whereas the validator
    // refuses a block with anything behind its end.
    EXPECT_EQ(walkTypes(w.bytes, {}), (std::vector<int32_t>{9, 3}));
    EXPECT_TRUE(mcWalkOffsets(nullptr, 0, {}).empty());
}

// Blocks that were never validated (a sibling file's bytes handed over as
// they are): cut short anywhere and with types, sizes and feed counts
// changed at random, every record the walk visits lies wholly inside its
// buffer, arc headers with their feeds. The buffer is exactly the block's
// size, so under ASan a read past it fails too.
TEST(MoveBlockWalk, StaysInsideBlocksThatWereNeverValidated)
{
    const std::vector<uint8_t> sound = mixedBlock();
    // The fixed seed makes a failing trial repeatable with the same standard library; the
    // distributions may give other values in another one.
    std::mt19937 random(12);
    const int32_t types[] = {0, 1, 2, 3, 4, 5, 7, 9, 10, 256, 259, 263, 77};
    int walked = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        std::vector<uint8_t> bytes = sound;
        for (int change = 0; change < 3; ++change) {
            // Picks a multiple of 4, so a change replaces a whole 32-bit field or half of a
            // double. For 416 bytes the last choice is 412, which leaves room for the four bytes.
            const size_t at = std::uniform_int_distribution<size_t>(0, bytes.size() / 4 - 1)(random) * 4;
            int32_t value = 0;
            switch (std::uniform_int_distribution<int>(0, 3)(random)) {
            case 0: value = types[std::uniform_int_distribution<size_t>(0, std::size(types) - 1)(random)]; break;
            // Gives 0, 32, 64, 96 or 128, believable sizes that can lead the walk to a wrong place
            // rather than stop it at once.
            case 1: value = 32 * std::uniform_int_distribution<int32_t>(0, 4)(random); break;
            // Small numbers, some of them negative, suit the feed count of an arc.
            case 2: value = std::uniform_int_distribution<int32_t>(-2, 40)(random); break;
            default: value = int32_t(random()); break;
            }
            std::memcpy(bytes.data() + at, &value, 4);
        }
        // The cut comes after the changes, which need the full length, and may fall inside a
        // record or leave nothing.
        bytes.resize(std::uniform_int_distribution<size_t>(0, bytes.size())(random));
        for (const mcWalkSwitches switches : {mcWalkSwitches{false, false}, mcWalkSwitches{true, true}}) {
            for (size_t at : mcWalkOffsets(bytes.data(), bytes.size(), switches)) {
                ++walked;
                const int32_t type = mcRecordType(bytes.data() + at);
                // The common fields fill 32 bytes, so that much must be there even if the stored
                // size is smaller.
                size_t extent = std::max<size_t>(32, size_t(mcRecordSize(bytes.data() + at)));
                if (type == mcRecordArc) {
                    // Must come before the header is read, since the feed count lies at byte 80
                    // and the header runs to 88.
                    ASSERT_LE(at + 88, bytes.size()) << "trial " << trial;
                    const mcArcHeader arc = mcReadArcHeader(bytes.data() + at);
                    ASSERT_GE(arc.featureCount, 0);
                    // The feeds belong to the arc's extent: a count of 2 needs 88 + 64 = 152
                    // bytes.
                    extent = 88 + size_t(arc.featureCount) * 32;
                } else if (type >= mcRecordRotaryCutStart && type <= mcRecordRotaryEnd) {
                    // A rotary record keeps its two A values at bytes 32 to 39, so 40 bytes are
                    // needed whatever size it states.
                    extent = std::max<size_t>(extent, 40);
                } else if (type == mcRecordRotarySection) {
                    extent = std::max<size_t>(extent, 64);
                }
                ASSERT_LE(at + extent, bytes.size()) << "trial " << trial << ", type " << type;
                const mcMoveRecord record = mcReadMoveRecord(bytes.data() + at);
                EXPECT_EQ(record.type, type);
            }
        }
    }
    // Guards against passing for nothing: a walk that visited no records would meet every check in
    // the loop.
    EXPECT_GT(walked, 3000);
}

TEST(MoveBlockValidator, AcceptsSoundBlocksAndRefusesBrokenOnes)
{
    // Starts each block with one 32-byte record, so whatever is added next begins at offset 32.
    // The patches below count on that.
    const auto base = [] {
        BlockWriter w;
        w.point(mcRecordStart, {0, 0, 20, 0});
        return w;
    };
    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
        bool valid;
    };
    std::vector<Case> cases;
    cases.push_back({"mixed block", mixedBlock(), true});
    cases.push_back({"end record alone", BlockWriter{}.point(mcRecordEnd, {}).bytes, true});
    cases.push_back({"rotary end", base().rotary(mcRecordRotaryEnd, {}, {}).bytes, true});
    // An unknown type is accepted as long as its size is at least 32 and it fits into the block,
    // so the walk can step over it.
    cases.push_back({"unknown type of 48 bytes", base().raw(77, 48).point(mcRecordEnd, {}).bytes, true});
    // A single point makes an arc with a feed count of 0, which is allowed.
    cases.push_back({"arc without feeds", base().arc({{0, 0, 0, 0}}, 1, 1, {}, {}, 0).point(10, {}).bytes, true});
    cases.push_back({"empty", {}, false});
    cases.push_back({"no end record", base().move(mcRecordFeed, {}, {}).bytes, false});
    cases.push_back({"ends with a feed after the end", base().point(10, {}).move(3, {}, {}).bytes, false});
    cases.push_back({"size below 32", base().raw(77, 16).point(mcRecordEnd, {}).bytes, false});
    {
        auto bytes = base().point(mcRecordEnd, {}).bytes;
        bytes.resize(bytes.size() - 1);
        cases.push_back({"truncated end record", bytes, false});
    }
    {
        auto bytes = base().point(mcRecordEnd, {}).bytes;
        // This lies just under the 32-bit limit: adding the record's offset of 32 in 32 bits would
        // overflow, so a careless sum could seem to fit. The patch goes to byte 28 of the second
        // record, its size.
        const int32_t huge = 0x7FFFFFF0;
        std::memcpy(bytes.data() + 32 + 28, &huge, 4);
        cases.push_back({"size beyond the buffer", bytes, false});
    }
    // Known types are held to their layout, not just to the minimum: a plain feed may not have 40
    // bytes, nor a rotary feed or type 5 only 32.
    cases.push_back({"feed of 40 bytes", base().raw(mcRecordFeed, 40).point(10, {}).bytes, false});
    cases.push_back({"rotary feed of 32 bytes", base().raw(mcRecordRotaryFeed, 32).point(10, {}).bytes, false});
    cases.push_back({"type 5 of 32 bytes", base().raw(mcRecordRotarySection, 32).point(10, {}).bytes, false});
    cases.push_back({"trailing bytes", base().point(10, {}).raw(77, 32).bytes, false});
    {
        auto w = base();
        // The header lies at 32, its two feeds at 120 and 152 and the end record at 184, so the
        // block has 216 bytes.
        w.arc({{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}}, 1, 1, {}, {}, 0);
        w.point(mcRecordEnd, {});
        auto tooMany = w.bytes;
        // Five feeds would run to 32 + 88 + 5 * 32 = 280, past the 216 bytes present.
        const int32_t count = 5;
        std::memcpy(tooMany.data() + 32 + 80, &count, 4);
        cases.push_back({"arc count beyond the block", tooMany, false});
        auto negative = w.bytes;
        const int32_t minus = -1;
        std::memcpy(negative.data() + 32 + 80, &minus, 4);
        cases.push_back({"negative arc count", negative, false});
        auto notFeed = w.bytes;
        // Byte 32 + 88 = 120 is the type of the first feed. The size still fits, so only the type
        // breaks the rule that the counted records behind a header are feeds.
        mcSetRecordType(notFeed.data() + 32 + 88, mcRecordRapid);
        cases.push_back({"arc followed by a rapid", notFeed, false});
    }
    for (const Case& c : cases)
        EXPECT_EQ(mcValidateMoveBlock(c.bytes.data(), c.bytes.size()), c.valid) << c.name;
}

// Feeds and arcs written at one height, and the same written at another:
// copied with the new height they are byte for byte the records written
// there; a record of another kind or at another height is refused.
TEST(MoveBlockCopy, CopiesFeedsAndArcsAtANewHeight)
{
    // Gives 216 bytes: a feed, an arc header with two feeds, and a feed. The height also goes into
    // the arc's centre and mid point, so a copy has to change it there as well.
    const auto cutAt = [](float z) {
        moves::BlockWriter w;
        w.move(mcRecordFeed, {0, 0, z}, {10, 0, z})
            .arc({{10, 0, z}, {12, 1, z}, {13, 3, z}}, 3.0, 0.4, {10, 3, z}, {12.1, 0.9, z}, 90.0)
            .move(mcRecordFeed, {13, 3, z}, {13, 10, z});
        return w.bytes;
    };
    const std::vector<uint8_t> high = cutAt(-1.5f);
    const std::vector<uint8_t> low = cutAt(-3.0f);
    std::vector<uint8_t> block = high;
    // The copy goes into the same buffer directly behind the source, so the room has to exist
    // before the call.
    block.resize(2 * high.size());
    ASSERT_TRUE(mcCopyRecordsAtHeight(block.data(), 0, high.size(), high.size(), -1.5f, -3.0f));
    EXPECT_TRUE(std::equal(low.begin(), low.end(), block.begin() + std::ptrdiff_t(high.size())));
    EXPECT_TRUE(std::equal(high.begin(), high.end(), block.begin()));

    // From a height none of them has, or over a rapid.
    EXPECT_FALSE(mcCopyRecordsAtHeight(block.data(), 0, high.size(), high.size(), -1.0f, -3.0f));
    moves::BlockWriter rapid;
    // The rapid lies at the height asked for, so only its type can be the reason for the refusal.
    rapid.move(mcRecordRapid, {0, 0, -1.5f}, {1, 0, -1.5f});
    rapid.bytes.resize(2 * rapid.bytes.size());
    EXPECT_FALSE(mcCopyRecordsAtHeight(rapid.bytes.data(), 0, 32, 32, -1.5f, -3.0f));
    // One feed that climbs.
    moves::BlockWriter climb;
    // The start is at the height asked for and the end is not, so both ends have to be compared.
    climb.move(mcRecordFeed, {0, 0, -1.5f}, {1, 0, -1.0f});
    climb.bytes.resize(64);
    EXPECT_FALSE(mcCopyRecordsAtHeight(climb.bytes.data(), 0, 32, 32, -1.5f, -3.0f));
}

}  // namespace
