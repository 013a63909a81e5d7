/*
 * Checks tool cutting data against hand-built record bytes, unit conversion, validation messages
 * and the profile store. Most tests start from one valid 6 mm end mill, change what they need, and
 * compare the result with literal values, not with values the class computed. Expected records are
 * assembled field by field with RecordBytes, so a change in the stored order or width shows up
 * here even if writer and reader change together. Message boxes are caught by a recording service
 * that works simply by being alive during the call.
 */
#include "machining/tool_data.h"

#include <gtest/gtest.h>

#include "record_bytes.h"
#include "support/recording_message_service.h"
#include "support/temp_dir.h"

namespace {

// Gives a tool that passes all of Validate's checks: the stepover 2.4 is 40% of the diameter 6.
// The clear stepover 1.0 differs from the stepover on purpose of the checks below, where a value
// of 2.4 shows that the fallback was used and 1.0 that the field was read.
mcToolData sixMmEndMill()
{
    mcToolData data;
    data.unitsMm = true;
    data.toolDia = 6.0;
    data.stepdown = 2.0;
    data.stepover = 2.4;
    data.clearStepover = 1.0;
    data.feedRate = 1500.0;
    data.plungeRate = 500.0;
    data.rateUnits = mcRateMmPerMinute;
    data.spindleSpeed = 18000;
    data.toolNumber = 3;
    data.SetName("6 mm End Mill");
    return data;
}

// Builds the part of the record that versions 1 to 3 share, ending at the tool number. The caller
// must append the name length and name, then the clear stepover from version 2 on, then the
// parameter record from version 3 on. The clear stepover is therefore not written here although it
// is a member of d.
RecordBytes toolDataHead(int32_t version, const mcToolData& d)
{
    RecordBytes b;
    b.i32(version).byte(d.unitsMm ? 1 : 0).f64(d.toolDia).f64(d.stepdown).f64(d.stepover).f64(d.feedRate);
    b.f64(d.plungeRate).i32(d.rateUnits).i32(d.spindleSpeed).i32(d.toolNumber);
    return b;
}

}  // namespace

TEST(ToolData, NewDataIsEmptyInInches)
{
    mcToolData data;
    EXPECT_FALSE(data.unitsMm);
    EXPECT_EQ(data.toolDia, 0.0);
    // An unnamed tool gives a null pointer, which is distinct from the empty string that a stored
    // lone NUL gives.
    EXPECT_EQ(data.GetName(), nullptr);
    EXPECT_FALSE(data.IsLocked());
    EXPECT_EQ(data.GetParameterList().GetCount(), 0u) << "IsLocked reads without storing a default";
}

TEST(ToolData, RecordLayoutAndByteForByteRoundTrip)
{
    mcToolData data = sixMmEndMill();
    // The lock lives in the parameter list, so setting it gives the record exactly one parameter
    // to check.
    data.SetLocked(true);
    const std::vector<uint8_t> written = recordOf(data);

    RecordBytes expected = toolDataHead(3, data);
    // The length counts the NUL: 13 characters and the terminator make 14. The string_view needs
    // its explicit length, since one built from the bare literal would stop before the NUL.
    expected.i32(14).raw(std::string_view("6 mm End Mill\0", 14)).f64(1.0);
    // The parameter record: object version, list version, count, one bool parameter.
    expected.i32(1).i32(1).i32(1).newClass("utParameter").i32(2).u8(12).raw("ToolIsLocked").i32(2).byte(1);
    EXPECT_EQ(written, expected.data);

    mcToolData read;
    readRecord(read, written);
    EXPECT_TRUE(read.IsSameAs(data));
    EXPECT_TRUE(read.IsLocked());
    // Writing the read object again catches a field that the reader drops and IsSameAs does not
    // look at.
    EXPECT_EQ(recordOf(read), written);
}

TEST(ToolData, OlderVersionsAndNames)
{
    const mcToolData source = sixMmEndMill();
    struct Case {
        const char* what;
        int32_t version;
        std::string nameBytes;  // with its NUL; empty for no name
        bool clearStepover;
        bool parameters;
        std::optional<std::string> name;
        double expectedClearStepover;
    };
    // The explicit string lengths keep the embedded and final NULs. In the Windows-1252 case the
    // single byte B0 must come back as the two UTF-8 bytes C2 B0, so the name grows by one byte in
    // memory.
    const Case cases[] = {
        {"version 1: clear stepover is the stepover", 1, std::string("T1\0", 3), false, false, "T1", 2.4},
        {"version 2: clear stepover read", 2, std::string("T2\0", 3), true, false, "T2", 1.0},
        {"version 3 without a name", 3, "", true, true, std::nullopt, 1.0},
        {"an empty name keeps its NUL", 3, std::string("\0", 1), true, true, "", 1.0},
        {"Windows-1252 name", 3, std::string("\xB0 bit\0", 6), true, true, "\xC2\xB0 bit", 1.0},
        {"bytes after the first NUL are not the name", 3, std::string("ab\0cd\0", 6), true, true, "ab", 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordBytes bytes = toolDataHead(c.version, source);
        // A length of 0 means no name at all, while a length of 1 holding just the NUL means an
        // empty name.
        bytes.i32(int32_t(c.nameBytes.size())).raw(c.nameBytes);
        if (c.clearStepover)
            bytes.f64(1.0);
        if (c.parameters)
            bytes.i32(1).i32(1).i32(0);
        mcToolData read;
        ASSERT_NO_THROW(readRecord(read, bytes.data));
        // Comparing the optional itself tells a missing name from an empty one.
        EXPECT_EQ(read.name, c.name);
        EXPECT_EQ(read.clearStepover, c.expectedClearStepover);
        // Fields before and after the variable tail are checked in each version, as a wrong skip
        // would shift them.
        EXPECT_EQ(read.toolDia, 6.0);
        EXPECT_EQ(read.spindleSpeed, 18000);
    }
}

TEST(ToolData, BadRecordsThrow)
{
    const mcToolData source = sixMmEndMill();
    // The record stops after the tool number, yet the version error is expected and not an
    // end-of-data error, so the version has to be judged before the reader needs the missing name.
    RecordBytes later = toolDataHead(4, source);
    mcToolData read;
    try {
        readRecord(read, later.data);
        FAIL() << "a version-4 record was read";
    } catch (const TextException& e) {
        EXPECT_STREQ(e.what(), "mcToolData::Serialize - wrong version");
    }
    // A name length beyond the end of the data is the reader's error, not an allocation.
    RecordBytes huge = toolDataHead(3, source);
    // The claimed length is 2147483632 bytes with just three present. The reader must compare it
    // with what is left before it reserves memory.
    huge.i32(0x7FFFFFF0).raw("abc");
    EXPECT_THROW(readRecord(read, huge.data), ArchiveError);
    RecordBytes truncated = toolDataHead(3, source);
    // Three bytes fewer leave one byte of the four-byte tool number, so the cut falls inside a
    // field.
    truncated.data.resize(truncated.data.size() - 3);
    EXPECT_THROW(readRecord(read, truncated.data), ArchiveError);
}

// Rates carry their own unit in rateUnits, so converting them with the lengths would change their
// meaning. The diameter goes from 6 to about 0.23622 inches while the feed rate stays 1500 mm/min.
TEST(ToolData, CopyInUnitsConvertsLengthsNotRates)
{
    mcToolData data = sixMmEndMill();
    data.SetLocked(true);
    mcToolData inches;
    inches.CopyInUnits(data, utUnits::Inches);
    EXPECT_FALSE(inches.unitsMm);
    EXPECT_DOUBLE_EQ(inches.toolDia, 6.0 * 0.03937007874);
    EXPECT_DOUBLE_EQ(inches.stepdown, 2.0 * 0.03937007874);
    EXPECT_DOUBLE_EQ(inches.stepover, 2.4 * 0.03937007874);
    EXPECT_DOUBLE_EQ(inches.clearStepover, 1.0 * 0.03937007874);
    EXPECT_EQ(inches.feedRate, 1500.0);
    EXPECT_EQ(inches.plungeRate, 500.0);
    EXPECT_EQ(inches.rateUnits, mcRateMmPerMinute);
    EXPECT_TRUE(inches.IsLocked());
    EXPECT_STREQ(inches.GetName(), "6 mm End Mill");

    mcToolData back;
    back.CopyInUnits(inches, utUnits::Millimetres);
    // The inch factor is a rounded decimal, so the way back is compared with a tolerance and not
    // exactly.
    EXPECT_NEAR(back.toolDia, 6.0, 1e-9);

    mcToolData same;
    // Equal source and target units must copy the values unchanged, without a pass through the
    // factor.
    same.CopyInUnits(data, utUnits::Millimetres);
    EXPECT_TRUE(same.IsSameAs(data));
    mcToolData copy(data);
    EXPECT_TRUE(copy.IsSameAs(data));
}

TEST(ToolData, RateUnitsTexts)
{
    // The position in this array is the stored rateUnits number, so the order is part of the
    // record format.
    const char* expected[] = {"mm/sec", "mm/min", "m/min", "inches/sec", "inches/min", "feet/min"};
    mcToolData data;
    for (int32_t units = 0; units < 6; ++units) {
        data.rateUnits = units;
        EXPECT_EQ(data.GetRateUnitsText(), expected[units]);
    }
    // The first values outside the range on both sides, -1 and 6, and one far beyond must not
    // index the text table.
    for (int32_t units : {-1, 6, 100}) {
        data.rateUnits = units;
        EXPECT_EQ(data.GetRateUnitsText(), "?");
    }
}

// Messages are joined in the fixed order diameter, pass depth, stepover, clearance stepover, feed,
// plunge, spindle. The stepover limit has some slack over the 50% in its text: on the 6 mm tool
// 3.06 passes and 3.12 fails.
TEST(ToolData, ValidateReportsEveryFailureInOrder)
{
    const std::string diameter = "Diameter must be greater than 0.0\n";
    const std::string passDepth = "Pass depth must be greater than 0.0\n";
    const std::string stepover = "Stepover must be greater than zero and less than 50% of the tool diameter\n";
    const std::string clear =
        "Clearance stepover must be greater than zero and less than 50% of the tool diameter\n";
    const std::string feed = "Feed rate must be greater than 0.0\n";
    const std::string plunge = "Plunge rate must be greater than 0.0\n";
    const std::string spindle = "Spindle speed must be greater than 0\n";
    struct Case {
        const char* what;
        // A plain function pointer is enough because none of the lambdas captures anything.
        void (*change)(mcToolData&);
        bool checkStepover;
        bool checkClear;
        std::string messages;
    };
    const Case cases[] = {
        {"valid", [](mcToolData&) {}, true, true, ""},
        {"stepover exactly half passes", [](mcToolData& d) { d.stepover = 3.0; }, true, false, ""},
        {"stepover 0.51 D passes", [](mcToolData& d) { d.stepover = 0.51 * 6.0; }, true, false, ""},
        {"stepover 0.52 D fails", [](mcToolData& d) { d.stepover = 0.52 * 6.0; }, true, false, stepover},
        {"stepover not checked", [](mcToolData& d) { d.stepover = 0.0; }, false, true, ""},
        {"clear stepover only after a good stepover",
         [](mcToolData& d) {
             d.stepover = 0.0;
             d.clearStepover = 0.0;
         },
         true, true, stepover},
        {"clear stepover checked", [](mcToolData& d) { d.clearStepover = 4.0; }, true, true, clear},
        {"clear stepover not asked", [](mcToolData& d) { d.clearStepover = 4.0; }, true, false, ""},
        {"everything wrong",
         [](mcToolData& d) {
             d.toolDia = 0.0;
             d.stepdown = -1.0;
             d.feedRate = 0.0;
             d.plungeRate = 0.0;
             d.spindleSpeed = 0;
         },
         true, true, diameter + passDepth + stepover + feed + plunge + spindle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case changes a fresh tool, so no change carries over to the next.
        mcToolData data = sixMmEndMill();
        c.change(data);
        RecordingMessageService messages;
        // The text put in beforehand proves that Validate appends to the caller's string and does
        // not replace it.
        std::string collected = "before:";
        EXPECT_EQ(data.Validate(true, c.checkStepover, c.checkClear, &collected), c.messages.empty());
        EXPECT_EQ(collected, "before:" + c.messages);
        if (c.messages.empty()) {
            EXPECT_TRUE(messages.shown.empty());
        } else {
            // All failures share one box, even when six of them are found.
            ASSERT_EQ(messages.shown.size(), 1u);
            EXPECT_EQ(messages.shown[0].kind, MessageKind::App);
            EXPECT_EQ(messages.shown[0].style, MB_USERICON);
            EXPECT_EQ(messages.shown[0].text,
                      "<h2><font color='maroon'>Tool data is invalid ...</font></h2><br><hr><br>\n" + c.messages);
        }
        // The verdict must be the same without a box and with a null collector.
        EXPECT_EQ(data.Validate(false, c.checkStepover, c.checkClear, nullptr), c.messages.empty());
        EXPECT_LE(messages.shown.size(), 1u) << "show false shows nothing";
    }
}

TEST(ToolData, ProfileSectionRoundTripAndDefaults)
{
    ScopedConfigHome home;
    const mcToolData data = sixMmEndMill();
    data.SaveToProfile("ProfileToolpath");
    mcToolData loaded;
    loaded.LoadFromProfile("ProfileToolpath");
    // A new object is in inches, so true here can only come from the profile.
    EXPECT_TRUE(loaded.unitsMm);
    EXPECT_EQ(loaded.toolDia, 6.0);
    EXPECT_EQ(loaded.stepover, 2.4);
    EXPECT_EQ(loaded.clearStepover, 1.0);
    EXPECT_EQ(loaded.feedRate, 1500.0);
    EXPECT_EQ(loaded.rateUnits, mcRateMmPerMinute);
    EXPECT_EQ(loaded.spindleSpeed, 18000);
    EXPECT_EQ(loaded.toolNumber, 3);
    EXPECT_EQ(loaded.GetName(), nullptr) << "the name is not kept in the profile";

    // An empty section keeps the values, and the clear stepover follows the stepover read.
    mcToolData kept = sixMmEndMill();
    kept.LoadFromProfile("Empty");
    EXPECT_EQ(kept.toolDia, 6.0);
    // The 1.0 held before the call is lost, unlike the diameter. This is the same fallback as for
    // a version-1 record.
    EXPECT_EQ(kept.clearStepover, 2.4);
}
