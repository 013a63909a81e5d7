/*
 * Checks how an entity group is read, written and copied in its two modes, legacy numeric ids and
 * GUIDs. Records are built byte by byte, loaded through the archive and compared with what the
 * group stores again. A group starts in legacy mode and changes to GUID mode with the first
 * AddGuid, after which its count and lookups refer to the GUIDs. The last test feeds it damaged
 * records and checks which kind of error each one raises.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "contour_shapes.h"
#include "core/entity_group.h"
#include "platform/archive.h"

using contour_shapes::RecordBytes;

namespace {

// An archived group: the class tag, then the record.
RecordBytes legacyRecord(int32_t version, const std::vector<uint32_t>& ids, bool withModeByte)
{
    RecordBytes record;
    record.addClassTag("veEntityGroup").add<int32_t>(version);
    // The mode byte is 1 for legacy ids and 0 for GUIDs. Version 1 records lack it and always hold
    // ids, so the caller must match this flag to the version.
    if (withModeByte) {
        record.add<uint8_t>(1);
    }
    record.add<int32_t>(static_cast<int32_t>(ids.size()));
    for (uint32_t id : ids) {
        record.add<uint32_t>(id);
    }
    return record;
}

// The seed enters the first field and the last byte, so equal seeds give equal GUIDs and different
// seeds differ at both ends.
GUID guidOf(uint8_t seed)
{
    GUID guid;
    guid.Data1 = 0x01020300u + seed;
    guid.Data2 = 0x0405;
    guid.Data3 = 0x0607;
    guid.Data4 = {8, 9, 10, 11, 12, 13, 14, seed};
    return guid;
}

}  // namespace

TEST(EntityGroup, NewGroupIsAnEmptyLegacyGroup)
{
    veEntityGroup group;
    EXPECT_TRUE(group.UsesLegacyIds());
    EXPECT_EQ(group.GetCount(), 0);
    // An index without a GUID gives the nil GUID, not an error.
    EXPECT_TRUE(group.GetGuid(0).isNil());
}

TEST(EntityGroup, VersionOneRecordReadsAsLegacyAndWritesBackAsVersionTwo)
{
    auto group = loadObject<veEntityGroup>(legacyRecord(1, {17, 4, 99}, false).bytes);
    ASSERT_TRUE(group);
    EXPECT_TRUE(group->UsesLegacyIds());
    EXPECT_EQ(group->GetCount(), 3);
    EXPECT_EQ(group->GetLegacyIds(), (std::vector<uint32_t>{17, 4, 99}));
    EXPECT_TRUE(group->ContainsHandle(4));
    EXPECT_FALSE(group->ContainsHandle(5));
    EXPECT_TRUE(group->GetGuid(0).isNil());

    // Written again: version 2 with the mode byte 1, the same ids.
    EXPECT_EQ(storeObject(group.get()), legacyRecord(2, {17, 4, 99}, true).bytes);
}

TEST(EntityGroup, GuidGroupRoundTrips)
{
    veEntityGroup group;
    group.AddGuid(guidOf(1));
    group.AddGuid(guidOf(2));
    group.AddGuid(guidOf(1));  // repeats are kept
    const std::vector<uint8_t> bytes = storeObject(&group);

    RecordBytes expected;
    // Version 2, mode byte 0 and a count of 3 that includes the repeat; the raw bytes of each GUID
    // follow in the order of adding.
    expected.addClassTag("veEntityGroup").add<int32_t>(2).add<uint8_t>(0).add<int32_t>(3);
    for (uint8_t seed : {1, 2, 1}) {
        const auto raw = guidOf(seed).toBytes();
        expected.bytes.insert(expected.bytes.end(), raw.begin(), raw.end());
    }
    EXPECT_EQ(bytes, expected.bytes);

    auto back = loadObject<veEntityGroup>(bytes);
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->UsesLegacyIds());
    EXPECT_EQ(back->GetGuids(), group.GetGuids());
}

TEST(EntityGroup, AddGuidMovesALegacyGroupToGuidMode)
{
    auto group = loadObject<veEntityGroup>(legacyRecord(1, {1, 2, 3, 4, 5}, false).bytes);
    ASSERT_TRUE(group);
    EXPECT_TRUE(group->AddGuid(guidOf(7)));
    EXPECT_FALSE(group->UsesLegacyIds());
    // Five ids were loaded, but the count is now that of the GUIDs alone.
    EXPECT_EQ(group->GetCount(), 1);
    EXPECT_EQ(group->GetGuid(0), guidOf(7));
    EXPECT_TRUE(group->GetGuid(1).isNil());
    EXPECT_TRUE(group->GetGuid(-1).isNil());
    // The ids stay, but no longer count.
    EXPECT_EQ(group->GetLegacyIds().size(), 5u);
}

TEST(EntityGroup, CloneKeepsTheModeAndDropsRepeatedIds)
{
    auto legacy = loadObject<veEntityGroup>(legacyRecord(2, {7, 3, 7}, true).bytes);
    ASSERT_TRUE(legacy);
    auto legacyCopy = legacy->Clone();
    EXPECT_TRUE(legacyCopy->UsesLegacyIds());
    // The first occurrence of each id stays in place: 7, 3, 7 becomes 7, 3.
    EXPECT_EQ(legacyCopy->GetLegacyIds(), (std::vector<uint32_t>{7, 3}));

    veEntityGroup guids;
    guids.AddGuid(guidOf(3));
    guids.AddGuid(guidOf(3));
    auto guidCopy = guids.Clone();
    EXPECT_FALSE(guidCopy->UsesLegacyIds());
    // GUID groups are copied as they are, so the repeated GUID survives cloning where a repeated
    // id would not.
    EXPECT_EQ(guidCopy->GetGuids(), guids.GetGuids());
}

TEST(EntityGroup, BadRecordsGiveTheReadersError)
{
    struct Case {
        const char* name;
        RecordBytes record;
        bool wrongVersion;
    };
    RecordBytes truncatedGuids;
    // The record promises two GUIDs, 32 bytes, but only 20 bytes follow the count.
    truncatedGuids.addClassTag("veEntityGroup").add<int32_t>(2).add<uint8_t>(0).add<int32_t>(2);
    truncatedGuids.bytes.resize(truncatedGuids.bytes.size() + 20);  // one GUID and a bit
    RecordBytes negative;
    negative.addClassTag("veEntityGroup").add<int32_t>(2).add<uint8_t>(1).add<int32_t>(-1);
    RecordBytes huge;
    // The count claims over two billion ids while four bytes follow. The expected result is the
    // archive's own error, so a failed allocation for such a count would not pass.
    huge.addClassTag("veEntityGroup").add<int32_t>(1).add<int32_t>(0x7FFFFFFF).add<uint32_t>(5);
    const Case cases[] = {
        {"version 3", legacyRecord(3, {1}, true), true},
        {"version 0", legacyRecord(0, {1}, false), true},
        {"truncated GUIDs", truncatedGuids, false},
        {"negative count", negative, false},
        {"count beyond the data", huge, false},
    };
    for (const Case& c : cases) {
        // A wrong version raises a text exception whose exact wording is checked, while damaged
        // data raises an archive error. The explicit failure inside the try block catches a load
        // that throws nothing.
        if (c.wrongVersion) {
            try {
                loadObject<veEntityGroup>(c.record.bytes);
                ADD_FAILURE() << c.name;
            } catch (const TextException& error) {
                EXPECT_STREQ(error.what(), "veEntityGroup::Serialize - wrong version") << c.name;
            }
        } else {
            EXPECT_THROW(loadObject<veEntityGroup>(c.record.bytes), ArchiveError) << c.name;
        }
    }
}
