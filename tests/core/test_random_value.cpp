/*
 * Fixes the defaults, the stored layout and the version rule of utRandomValue. Values go through
 * storeObject and loadObject, and the tests read or patch single fields in the bytes between the
 * two. Field positions count from recordOffset, because the archive writes the class tag and name
 * ahead of the record.
 */
#include "core/random_value.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/archive.h"
#include "support/archive_bytes.h"

namespace {

// Where the record starts: after the new-class tag (0xFFFF), the schema and
// the length-prefixed class name.
size_t recordOffset() { return 2 + 2 + 2 + std::strlen("utRandomValue"); }

TEST(RandomValue, ANewValueIsZeroOneOne)
{
    const utRandomValue value;
    EXPECT_EQ(value.GetValue(0), 0.0);
    EXPECT_EQ(value.GetValue(1), 1.0);
    EXPECT_EQ(value.GetValue(2), 1.0);
}

TEST(RandomValue, RoundTripsByItsClassNameWithTheRecordLaidOutInOrder)
{
    const utRandomValue value(-2.5, 1e-300, 12345.678);
    const std::vector<uint8_t> bytes = storeObject(&value);
    // The version, then the three doubles.
    ASSERT_EQ(bytes.size(), recordOffset() + 4 + 3 * 8);
    int32_t version = 0;
    std::memcpy(&version, bytes.data() + recordOffset(), 4);
    EXPECT_EQ(version, 1);
    double second = 0;
    // Skips the 4-byte version and the first double to reach the second value. 1e-300 would
    // collapse to 0 in a float, so it also proves that full doubles are stored.
    std::memcpy(&second, bytes.data() + recordOffset() + 4 + 8, 8);
    EXPECT_EQ(second, 1e-300);

    const std::unique_ptr<PersistentObject> back = loadObject<utRandomValue>(bytes);
    const auto* read = dynamic_cast<const utRandomValue*>(back.get());
    ASSERT_NE(read, nullptr);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(read->GetValue(i), value.GetValue(i)) << i;
    }
    EXPECT_EQ(storeObject(read), bytes);
}

TEST(RandomValue, ALaterVersionThrowsItsTextAndAnEarlierOneIsRead)
{
    const utRandomValue value(3, 4, 5);
    std::vector<uint8_t> bytes = storeObject(&value);
    const int32_t later = 2;
    // Overwrites only the version; the three doubles behind it stay valid, so the version alone
    // causes the error.
    std::memcpy(bytes.data() + recordOffset(), &later, 4);
    try {
        loadObject<utRandomValue>(bytes);
        ADD_FAILURE() << "version 2 was read";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "utRandomValue::Serialize - wrong version");
    }
    const int32_t earlier = 0;
    std::memcpy(bytes.data() + recordOffset(), &earlier, 4);
    const std::unique_ptr<PersistentObject> back = loadObject<utRandomValue>(bytes);
    const auto* read = dynamic_cast<const utRandomValue*>(back.get());
    ASSERT_NE(read, nullptr);
    // Version 0 is read with the same layout, so the last value is still found in its place.
    EXPECT_EQ(read->GetValue(2), 5.0);
}

}  // namespace
