/*
 * Pins down how a utParameterList looks up, copies and archives its entries, down to single bytes.
 * A test fills a list through its setters or spells out a record with the chained Bytes writers,
 * then passes it through storeList or loadList, which run the same Serialize in store or load mode
 * over a memory stream. Expected records are written by hand, so a change that alters writer and
 * reader alike still shows up. The tests share no state, and the last ones reach the list through
 * an owning object and as an archived object of its own.
 */
#include <gtest/gtest.h>

#include "core/parameter_list.h"
#include "platform/archive.h"
#include "support/archive_bytes.h"

namespace {

// Serialize works in both directions and so needs a non-const list; the cast lets the tests pass a
// const one for storing.
std::vector<uint8_t> storeList(const utParameterList& list)
{
    MemoryStream stream;
    Archive archive(stream, Archive::Mode::Store);
    const_cast<utParameterList&>(list).Serialize(archive);
    return stream.takeBytes();
}

// Entries are added to whatever the list already holds, and an exception from Serialize passes
// through to the caller, which the bad-record test relies on.
void loadList(utParameterList& list, std::vector<uint8_t> bytes)
{
    MemoryStream stream(std::move(bytes));
    Archive archive(stream, Archive::Mode::Load);
    list.Serialize(archive);
}

// Little helpers to write golden records by hand.
struct Bytes {
    std::vector<uint8_t> data;
    Bytes& i32(int32_t v)
    {
        // Low byte first. The value is made unsigned before shifting, so -2 gives FE FF FF FF.
        for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
        return *this;
    }
    Bytes& u16(uint16_t v)
    {
        data.push_back(static_cast<uint8_t>(v));
        data.push_back(static_cast<uint8_t>(v >> 8));
        return *this;
    }
    Bytes& u8(uint8_t v)
    {
        data.push_back(v);
        return *this;
    }
    Bytes& f64(double v)
    {
        uint8_t raw[8];
        // Copies the machine's own representation: on a little-endian machine 2.0 becomes seven
        // zero bytes in the order 00 00 00 00 00 00 00 40, low byte first like i32.
        std::memcpy(raw, &v, 8);
        data.insert(data.end(), raw, raw + 8);
        return *this;
    }
    // The length goes into one byte ahead of the characters, so "A" becomes 01 41 and the text
    // must stay within 255 bytes.
    Bytes& text(std::string_view ansi)
    {
        data.push_back(static_cast<uint8_t>(ansi.size()));
        data.insert(data.end(), ansi.begin(), ansi.end());
        return *this;
    }
    // Writes no length. Class names use it, with their length put before them as a u16, such as 11
    // for "utParameter".
    Bytes& raw(std::string_view s)
    {
        data.insert(data.end(), s.begin(), s.end());
        return *this;
    }
};

TEST(ParameterList, NamesIgnoreCaseTypesDoNot)
{
    utParameterList list;
    list.SetDouble("Depth", 1.5);
    list.SetInt("depth", 7);
    // An entry is identified by name and type together, so "Depth" as a double and "depth" as an
    // int live side by side.
    EXPECT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list.GetDouble("DEPTH", 0.0), 1.5);
    EXPECT_EQ(list.GetInt("DePtH", 0), 7);
    EXPECT_TRUE(list.Exists("depth", utp_Double));
    EXPECT_FALSE(list.Exists("depth", utp_Bool));
    // Windows-1252 letters fold too.
    list.SetString("\xC3\x84nderung", "x");
    // The names are UTF-8: C3 84 and C3 A4 are the capital and small a umlaut, which folding ASCII
    // letters alone would keep apart.
    EXPECT_TRUE(list.Exists("\xC3\xA4NDERUNG", utp_String));
    EXPECT_FALSE(list.Exists("", utp_String));
}

TEST(ParameterList, SetKeepsPlaceAndAppendsNewKeys)
{
    utParameterList list;
    list.SetDouble("A", 1.0);
    list.SetInt("B", 2);
    list.SetBool("C", true);
    list.SetDouble("a", 9.0);  // overwritten in place
    list.SetString("D", "text");
    ASSERT_EQ(list.GetCount(), 4u);
    // Setting "a" replaced the value but kept the first spelling of the name.
    EXPECT_EQ(list.GetAt(0)->GetName(), "A");
    EXPECT_EQ(list.GetAt(0)->GetDouble(), 9.0);
    EXPECT_EQ(list.GetAt(3)->GetName(), "D");
}

TEST(ParameterList, GettersWithAndWithoutCreate)
{
    utParameterList list;
    EXPECT_EQ(list.GetDouble("Missing", 5.0, false), 5.0);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetDouble("Missing", 5.0, true), 5.0);
    ASSERT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(list.GetAt(0)->GetType(), utp_Double);
    EXPECT_EQ(list.GetAt(0)->GetDouble(), 5.0);
    EXPECT_EQ(list.GetInt("N", -3, true), -3);
    EXPECT_FALSE(list.GetBool("F", false, true));
    EXPECT_EQ(list.GetString("S", "dflt", true), "dflt");
    EXPECT_EQ(list.GetString("S", "other"), "dflt");
    // The four creating calls for "Missing", "N", "F" and "S" added one entry each; the later read
    // of "S" found its entry and ignored the other default.
    EXPECT_EQ(list.GetCount(), 4u);
    std::string_view missing = "caller's";
    // Compares addresses, not text: a default that is handed back still points into the caller's
    // buffer, so that buffer must outlive the result.
    EXPECT_EQ(list.GetString("Nope", missing).data(), missing.data());
}

TEST(ParameterList, CopySkipsGuidAndFromNullEmpties)
{
    utParameterList source;
    source.SetDouble("D", 1.25);
    source.SetString("S", "s");
    Bytes record;
    // List version 1 and one entry: new-class tag, schema 1, name length and class name, then the
    // parameter's version 2, its name, its type and the sixteen value bytes.
    record.i32(1).i32(1).u16(0xFFFF).u16(1).u16(11).raw("utParameter").i32(2).text("G").i32(utp_UUID);
    for (int i = 0; i < 16; ++i) record.u8(static_cast<uint8_t>(i + 1));
    loadList(source, record.data);
    ASSERT_EQ(source.GetCount(), 3u);

    utParameterList copy;
    copy.SetInt("Old", 1);
    copy.Copy(&source);
    ASSERT_EQ(copy.GetCount(), 2u);
    EXPECT_EQ(copy.GetDouble("D", 0.0), 1.25);
    EXPECT_EQ(copy.GetString("S", ""), "s");
    EXPECT_FALSE(copy.Exists("Old", utp_Int));
    EXPECT_FALSE(copy.Exists("G", utp_UUID));

    // Copying a list onto itself must keep its entries, so the target cannot simply be emptied
    // first.
    copy.Copy(&copy);
    EXPECT_EQ(copy.GetCount(), 2u);
    copy.Copy(nullptr);
    EXPECT_TRUE(copy.IsEmpty());
}

TEST(ParameterList, GoldenRecord)
{
    utParameterList list;
    list.SetDouble("A", 2.0);
    list.SetInt("B", -2);
    list.SetBool("C", true);
    list.SetString("D", "\xC3\xA9");  // e acute: one 1252 byte
    Bytes expected;
    expected.i32(1).i32(4);
    expected.u16(0xFFFF).u16(1).u16(11).raw("utParameter").i32(2).text("A").i32(0).f64(2.0);
    // Only the first object spells out its class. Later ones refer back to it with 0x8001, the
    // class bit 0x8000 plus index 1.
    expected.u16(0x8001).i32(2).text("B").i32(1).i32(-2);
    expected.u16(0x8001).i32(2).text("C").i32(2).u8(1);
    // The text takes two bytes in memory as UTF-8 but one in the record, so its length byte is 1.
    expected.u16(0x8001).i32(2).text("D").i32(3).text("\xE9");
    EXPECT_EQ(storeList(list), expected.data);

    utParameterList back;
    loadList(back, expected.data);
    ASSERT_EQ(back.GetCount(), 4u);
    EXPECT_EQ(back.GetDouble("a", 0.0), 2.0);
    EXPECT_EQ(back.GetInt("b", 0), -2);
    EXPECT_TRUE(back.GetBool("c", false));
    EXPECT_EQ(back.GetString("d", ""), "\xC3\xA9");
}

TEST(ParameterList, GuidAndValuelessRecords)
{
    Bytes record;
    record.i32(1).i32(2);
    record.u16(0xFFFF).u16(1).u16(11).raw("utParameter").i32(2).text("G").i32(utp_UUID);
    for (int i = 0; i < 16; ++i) record.u8(static_cast<uint8_t>(0xA0 + i));
    record.u16(0x8001).i32(1).text("None").i32(-1);  // version 1 reads alike
    utParameterList list;
    loadList(list, record.data);
    ASSERT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list.GetAt(0)->GetType(), utp_UUID);
    EXPECT_EQ(list.GetAt(0)->GetGuid().toBytes()[0], 0xA0);
    EXPECT_EQ(list.GetAt(1)->GetType(), utp_None);
    EXPECT_EQ(list.GetAt(0)->Clone(), nullptr);
    // Written back byte for byte (the valueless one with version 2).
    Bytes expected = record;
    // Counted from the end: 4 bytes of type, 5 of "None" with its length byte and 4 of version,
    // which lands on the low byte of that version.
    expected.data[expected.data.size() - 4 - 5 - 4] = 2;
    EXPECT_EQ(storeList(list), expected.data);
}

TEST(ParameterList, ReadingAppendsAndEarlierEntriesWin)
{
    utParameterList written;
    written.SetDouble("A", 2.0);
    utParameterList list;
    list.SetDouble("A", 1.0);
    loadList(list, storeList(written));
    // Loading can leave two entries with the same name and type, which the setters avoid; a lookup
    // then returns the first.
    EXPECT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list.GetDouble("A", 0.0), 1.0);
}

TEST(ParameterList, BadRecordsFailCleanly)
{
    struct Case {
        const char* name;
        Bytes bytes;
        const char* wrongVersion;  // null: an ArchiveError
    };
    // In the last case the class takes archive index 1 and the first parameter index 2, so the tag
    // 2 names an object already read. Accepting it would put one object into the list twice.
    Case cases[] = {
        {"ListVersion", Bytes().i32(2).i32(0), "utParameterList::Serialize - wrong version"},
        {"ParameterVersion", Bytes().i32(1).i32(1).u16(0xFFFF).u16(1).u16(11).raw("utParameter").i32(3),
         "utParameter::Serialize - wrong version"},
        {"NegativeCount", Bytes().i32(1).i32(-1), nullptr},
        {"CountBeyondData", Bytes().i32(1).i32(1000000), nullptr},
        {"WrongClass", Bytes().i32(1).i32(1).u16(0xFFFF).u16(1).u16(15).raw("utParameterList").i32(1).i32(0),
         nullptr},
        {"Truncated", Bytes().i32(1).i32(1).u16(0xFFFF).u16(1).u16(11).raw("utParameter").i32(2).text("A").i32(0),
         nullptr},
        {"BackReferenceTwice",
         Bytes().i32(1).i32(2).u16(0xFFFF).u16(1).u16(11).raw("utParameter").i32(2).text("A").i32(1).i32(5).u16(2),
         nullptr},
    };
    for (Case& c : cases) {
        utParameterList list;
        try {
            loadList(list, c.bytes.data);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const TextException& e) {
            // A case without a version text must end in an ArchiveError, so a TextException there
            // stops the test before the null text is compared.
            ASSERT_NE(c.wrongVersion, nullptr) << c.name << ": " << e.what();
            EXPECT_STREQ(e.what(), c.wrongVersion) << c.name;
        } catch (const ArchiveError& e) {
            EXPECT_EQ(c.wrongVersion, nullptr) << c.name << ": " << e.what();
        }
    }
}

class Holder : public utParameterObject {};

TEST(ParameterObject, ForwardsAndArchivesWithVersionWord)
{
    Holder holder;
    holder.SetDouble("X", 0.5);
    holder.SetString("Name", "n");
    EXPECT_TRUE(holder.ParameterExists("x", utp_Double));
    EXPECT_EQ(holder.GetDouble("X", 0.0), 0.5);

    MemoryStream stream;
    Archive store(stream, Archive::Mode::Store);
    holder.ParametersSerialize(store);
    std::vector<uint8_t> bytes = stream.takeBytes();
    ASSERT_GE(bytes.size(), 8u);
    // The object's own version word comes first, followed directly by the list's version word.
    EXPECT_EQ(Bytes().i32(1).i32(1).data, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8));

    Holder other;
    MemoryStream in(bytes);
    Archive load(in, Archive::Mode::Load);
    other.ParametersSerialize(load);
    EXPECT_EQ(other.GetString("name", ""), "n");

    Holder copy;
    copy.CopyParameters(&holder);
    EXPECT_EQ(copy.GetParameterList().GetCount(), 2u);

    // Changes the low byte of the object's version, not the list's, so the message has to come
    // from ParametersSerialize.
    bytes[0] = 2;
    MemoryStream bad(bytes);
    Archive badLoad(bad, Archive::Mode::Load);
    try {
        other.ParametersSerialize(badLoad);
        ADD_FAILURE();
    } catch (const TextException& e) {
        EXPECT_STREQ(e.what(), "utParameterObject::ParametersSerialize - wrong version");
    }
}

TEST(ParameterList, OwnedPointerListRoundTripsAsObject)
{
    auto list = std::make_unique<utParameterList>();
    list->SetInt("K", 3);
    std::unique_ptr<utParameterList> back = roundTrip(*list);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetInt("k", 0), 3);
}

}  // namespace
