/*
 * Checks the creation, equality and ordering of GUIDs. Ordering is tested first on hand-built
 * pairs that each isolate one rule, then on a sorted batch of generated ids.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "core/uuid_helpers.h"

namespace {

// Bytes not given stay zero, so a case spells out only the leading ones. At most 16 fit.
GUID guidFromBytes(std::initializer_list<uint8_t> bytes)
{
    uint8_t raw[16] = {};
    std::copy(bytes.begin(), bytes.end(), raw);
    return GUID::fromBytes(raw);
}

TEST(UuidHelpers, CreateNilAndEqual)
{
    GUID a;
    GUID b;
    utCreateUuid(a);
    utCreateUuid(b);
    EXPECT_FALSE(utIsNilUuid(a));
    EXPECT_FALSE(utUuidEqual(a, b));
    EXPECT_TRUE(utUuidEqual(a, a));
    utCreateNilUuid(a);
    EXPECT_TRUE(utIsNilUuid(a));
    EXPECT_EQ(utUuidCompare(a, GUID{}), 0);
}

struct CompareCase {
    const char* name;
    GUID smaller;
    GUID larger;
};

TEST(UuidHelpers, CompareByUnsignedLittleEndianWords)
{
    // As words, LittleEndian compares 0x000000FF with 0x01000000, and TopBitUnsigned compares
    // 0x7FFFFFFF with 0x80000000, which would be negative if signed.
    const CompareCase cases[] = {
        // The first word decides before any other, even a larger later one.
        {"FirstWordFirst", guidFromBytes({1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}), guidFromBytes({2})},
        // Words are little-endian: byte 3 is the most significant of word 0.
        {"LittleEndian", guidFromBytes({0xFF, 0, 0, 0}), guidFromBytes({0, 0, 0, 1})},
        // Unsigned: a top bit set sorts after every word without it.
        {"TopBitUnsigned", guidFromBytes({0xFF, 0xFF, 0xFF, 0x7F}), guidFromBytes({0, 0, 0, 0x80})},
        {"LastWord", guidFromBytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}),
         guidFromBytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2})},
    };
    for (const CompareCase& c : cases) {
        // The results are exactly -1, 0 and 1, not just a sign, and operator< must agree with
        // them.
        EXPECT_EQ(utUuidCompare(c.smaller, c.larger), -1) << c.name;
        EXPECT_EQ(utUuidCompare(c.larger, c.smaller), 1) << c.name;
        EXPECT_EQ(utUuidCompare(c.larger, c.larger), 0) << c.name;
        EXPECT_TRUE(c.smaller < c.larger) << c.name;
        EXPECT_FALSE(c.larger < c.smaller) << c.name;
    }
}

TEST(UuidHelpers, CompareIsATotalOrder)
{
    std::vector<GUID> guids(200);
    for (GUID& g : guids) {
        utCreateUuid(g);
    }
    std::sort(guids.begin(), guids.end(), [](const GUID& a, const GUID& b) { return utUuidCompare(a, b) < 0; });
    for (size_t i = 1; i < guids.size(); ++i) {
        // Expecting -1 rather than 0 between neighbours also requires the 200 generated ids to be
        // distinct.
        EXPECT_EQ(utUuidCompare(guids[i - 1], guids[i]), -1);
        EXPECT_EQ(utUuidCompare(guids[i], guids[i - 1]), 1);
    }
}

}  // namespace
