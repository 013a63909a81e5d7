/*
 * Checks how a list of named, owned objects is stored and loaded. Good lists go through
 * storeObject and loadObject, which also carry the class header, while handmade records feed
 * Serialize directly so that their version, count and entries can be wrong. Loading adds to what
 * the list already holds, and a failed load can leave the entries read before the failure.
 */
#include "core/class_data.h"

#include <gtest/gtest.h>

#include "core/curve_interpolator.h"
#include "core/parameter_list.h"
#include "platform/archive.h"
#include "support/archive_bytes.h"

namespace {

TEST(ClassData, NamedObjectsRoundTrip)
{
    utClassData list;
    auto parameters = std::make_unique<utParameterList>();
    parameters->SetDouble("Depth", 2.5);
    list.Add("Settings", std::move(parameters));
    // An entry may have a name and no object; it still takes up a place and must come back as
    // null.
    list.Add("Nothing", nullptr);
    list.Add("Curve", std::make_unique<utCurveInterpolator>());
    auto more = std::make_unique<utParameterList>();
    more->SetInt("Count", 7);
    list.Add("Caf\xC3\xA9", std::move(more));

    const std::vector<uint8_t> bytes = storeObject(&list);
    auto back = loadObject<utClassData>(bytes);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->GetCount(), 4);
    EXPECT_EQ(back->GetAt(0).name, "Settings");
    EXPECT_EQ(back->GetAt(1).object, nullptr);
    EXPECT_EQ(back->GetAt(3).name, "Caf\xC3\xA9");
    auto* settings = dynamic_cast<utParameterList*>(back->Find("Settings"));
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->GetDouble("Depth", 0, false), 2.5);
    EXPECT_NE(dynamic_cast<utCurveInterpolator*>(back->Find("Curve")), nullptr);
    EXPECT_EQ(back->Find("Missing"), nullptr);
    // Storing the loaded list again must give identical bytes, which also covers entries not
    // compared one by one above.
    EXPECT_EQ(storeObject(back.get()), bytes);
}

TEST(ClassData, ReadingAppends)
{
    utClassData list;
    list.Add("One", std::make_unique<utParameterList>());
    const std::vector<uint8_t> bytes = storeObject(&list);
    utClassData target;
    target.Add("Zero", nullptr);
    MemoryStream stream(bytes);
    Archive archive(stream, Archive::Mode::Load);
    // The class header has to be consumed first: three 16-bit values, then as many name bytes as
    // the third one says. Otherwise Serialize would take these bytes for its version and count.
    uint16_t tag = 0, schema = 0, length = 0;
    archive >> tag >> schema >> length;
    std::string name(length, '\0');
    archive.Read(name.data(), length);
    ASSERT_EQ(name, "utClassData");
    target.Serialize(archive);
    ASSERT_EQ(target.GetCount(), 2);
    EXPECT_EQ(target.GetAt(0).name, "Zero");
    EXPECT_EQ(target.GetAt(1).name, "One");
}

// Writes a list record by hand: version, count, then the named objects.
std::vector<uint8_t> handRecord(int32_t version, int32_t count, const std::vector<const PersistentObject*>& objects)
{
    MemoryStream stream;
    Archive archive(stream, Archive::Mode::Store);
    // The count is written as given and not checked against the objects, so a test can announce
    // more or fewer than follow.
    archive << version << count;
    for (size_t i = 0; i < objects.size(); ++i) {
        archive.WriteString("entry" + std::to_string(i));
        archive.WriteObject(objects[i]);
    }
    return stream.takeBytes();
}

void readRecord(utClassData& list, std::vector<uint8_t> bytes)
{
    MemoryStream stream(std::move(bytes));
    Archive archive(stream, Archive::Mode::Load);
    // Serialize is called without a class header before the record, and its exceptions pass on to
    // the caller.
    list.Serialize(archive);
}

TEST(ClassData, BadRecordsAreRefused)
{
    utParameterList shared;
    {
        utClassData list;
        // The message is checked as well as the type, hence the try block; the failure line is
        // reached only when nothing was thrown.
        try {
            readRecord(list, handRecord(2, 0, {}));
            ADD_FAILURE() << "no exception";
        } catch (const TextException& error) {
            EXPECT_STREQ(error.what(), "utClassData::Serialize - wrong version");
        }
    }
    {
        // The same object twice: the second entry is a back-reference, which
        // would give the object two owners.
        utClassData list;
        EXPECT_THROW(readRecord(list, handRecord(1, 2, {&shared, &shared})), ArchiveError);
        // The first entry was read before the throw and stays in the list, so a failed load is not
        // rolled back.
        EXPECT_EQ(list.GetCount(), 1);
    }
    {
        // More entries announced than the data holds.
        utClassData list;
        EXPECT_THROW(readRecord(list, handRecord(1, 1000000, {&shared})), ArchiveError);
    }
    {
        utClassData list;
        // A negative count reads as an empty list and does not throw.
        readRecord(list, handRecord(1, -3, {}));
        EXPECT_EQ(list.GetCount(), 0);
    }
}

}  // namespace
