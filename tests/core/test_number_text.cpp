/*
 * Checks the text helpers that sit on top of number formatting: trimmed reals and lengths, clock
 * times, temporary text buffers, and the values shown in and read from windows. Several of them
 * return a pointer into a buffer that a later call overwrites, so the tests compare addresses as
 * well as text. Tables cover utFormatReal and ParseWindowDouble in the default locale and again
 * under a comma locale.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/number_text.h"
#include "platform/app_services.h"
#include "platform/services.h"
#include "support/comma_locale.h"

namespace {

struct RealCase {
    const char* name;
    double value;
    // Padding comes before trimming, so the result can be shorter than the width: 1.5 at width 8
    // becomes three spaces and "1.500", then loses two zeros and ends 6 characters long.
    int width;
    int decimals;
    // Trailing zeros are trimmed down to this many decimals: 2.0 with 3 decimals gives "2.0" for 1
    // and "2" for 0, where the point goes too. It adds no digits beyond decimals, so 1.25 with 1
    // decimal and a minimum of 5 is "1.3".
    int minDecimals;
    const char* expected;
};

const RealCase kRealCases[] = {
    {"TrimToShortest", 2.5, 1, 3, 1, "2.5"},
    {"KeepOneDecimal", 2.0, 1, 3, 1, "2.0"},
    {"MinimumZeroDropsPoint", 2.0, 1, 3, 0, "2"},
    {"MinimumEqualsDecimals", 2.0, 1, 3, 3, "2.000"},
    {"BeyondLimitIsZero", 1e16, 1, 3, 1, "0.0"},
    {"BelowNegativeLimitIsZero", -2e15, 1, 3, 1, "0.0"},
    {"AtLimitKept", 1e15, 0, 1, 1, "1000000000000000.0"},
    {"RoundedHalfAway", 0.0625, 1, 3, 1, "0.063"},
    {"NegativeTrimmed", -12.340, 1, 4, 1, "-12.34"},
    {"NoDecimalsNoPoint", 12.7, 1, 0, 0, "13"},
    {"WidthPadsBeforeTrim", 1.5, 8, 3, 1, "   1.5"},
    {"InternalZerosStay", 10.0, 1, 2, 0, "10"},
    {"MinimumAboveDecimals", 1.25, 1, 1, 5, "1.3"},
};

class FormatReal : public testing::TestWithParam<RealCase> {};

TEST_P(FormatReal, MatchesTable)
{
    const RealCase& c = GetParam();
    EXPECT_STREQ(utFormatReal(c.value, c.width, c.decimals, c.minDecimals), c.expected);
}

TEST_P(FormatReal, SameUnderCommaLocale)
{
    CommaLocaleScope locale;
    ASSERT_TRUE(locale.active()) << locale.error();
    const RealCase& c = GetParam();
    EXPECT_STREQ(utFormatReal(c.value, c.width, c.decimals, c.minDecimals), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, FormatReal, testing::ValuesIn(kRealCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FormatReal, SharesOneBufferWithFormatLength)
{
    const char* first = utFormatReal(1.0, 1, 2, 2);
    const char* second = utFormatLength(2.0);
    EXPECT_EQ(first, second);
    // Reads through the older pointer: its "1.00" has been replaced by the length, so text from
    // either function must be used or copied before the next call.
    EXPECT_STREQ(first, "2.0");
}

TEST(FormatReal, HugeDecimalsFitTheBuffer)
{
    // All 200 decimals would take 202 characters; the result has to stay below 100 and still begin
    // with the right digits.
    const char* text = utFormatReal(1.0 / 3.0, 1, 200, 200);
    EXPECT_LT(std::strlen(text), 100u);
    EXPECT_EQ(std::string(text).substr(0, 6), "0.3333");
}

TEST(FormatLength, FollowsUnitsFlag)
{
    BasicApplicationServices app;
    // Declared after app and therefore destroyed before it, so the registration ends while the
    // object it points to still exists.
    ScopedService<ApplicationServices> installed(&app);
    app.setMetric(false);
    EXPECT_STREQ(utFormatLength(0.12345), "0.1235");
    EXPECT_STREQ(utFormatLength(2.0), "2.0");
    app.setMetric(true);
    EXPECT_STREQ(utFormatLength(12.5), "12.5");
    // Metric lengths keep up to 3 decimals and the others up to 4, so the same 0.12345 was
    // "0.1235" above.
    EXPECT_STREQ(utFormatLength(0.12345), "0.123");
}

TEST(FormatHMS, Values)
{
    EXPECT_EQ(utFormatHMS(3725), "01:02:05");
    EXPECT_EQ(utFormatHMS(0), "00:00:00");
    // The last second that fits two-digit hours; one more gives 100 hours, not a wrap to zero.
    EXPECT_EQ(utFormatHMS(359999), "99:59:59");
    EXPECT_EQ(utFormatHMS(360000), "100:00:00");
}

TEST(TempText, TwoIndependentBuffers)
{
    const char* a = utTempText("first");
    const char* b = utTempText2("second");
    EXPECT_STREQ(a, "first");
    EXPECT_STREQ(b, "second");
    EXPECT_NE(a, b);
    EXPECT_EQ(utTempText("again"), a);
    EXPECT_STREQ(a, "again");
}

TEST(TempText, LongTextCutAtBufferSize)
{
    std::string longText(70000, 'x');
    EXPECT_EQ(std::strlen(utTempText(longText)), 63999u);
    // A two-byte character straddling the cut is dropped whole.
    std::string straddling(63998, 'y');
    // 63998 + 2 bytes is one more than the 63999 that fit before the terminator. Cutting by bytes
    // alone would leave the first half of the character, which is invalid UTF-8.
    straddling += "\xC3\xA9";
    EXPECT_EQ(std::strlen(utTempText2(straddling)), 63998u);
}

TEST(WindowText, IntAndDouble)
{
    EXPECT_EQ(FormatWindowInt(-17), "-17");
    // A count of -1 selects the unit's own precision, 3 decimals for millimetres and 4 otherwise;
    // zero or more sets it directly.
    EXPECT_EQ(FormatWindowDouble(1.23456, true, -1), "1.235");
    EXPECT_EQ(FormatWindowDouble(1.23456, false, -1), "1.2346");
    EXPECT_EQ(FormatWindowDouble(3.0, true, -1), "3.0");
    EXPECT_EQ(FormatWindowDouble(3.14159, true, 2), "3.14");
    EXPECT_EQ(FormatWindowDouble(3.0, false, 0), "3");
}

struct ParseWindowCase {
    const char* name;
    const char* text;
    // Text without a leading number gives 0.0, the same as a typed zero, so a caller cannot tell
    // the two apart by the result.
    double expected;
};

const ParseWindowCase kParseWindowCases[] = {
    {"SpacesAround", "  -12.5  ", -12.5},
    {"PointFirst", ".5", 0.5},
    {"CommaEndsNumber", "1,5", 1.0},
    {"TrailingLetters", "5abc", 5.0},
    {"TwoMinusSigns", "--5", 0.0},
    {"NoDigits", "abc", 0.0},
    {"MinusSpaceDigit", "- 5", 0.0},
    {"Empty", "", 0.0},
    {"OnlySpaces", "   ", 0.0},
    {"SignAndPoint", "-.25", -0.25},
    {"CommaBeforeDigitParsesNothing", ",5", 0.0},
    {"TwoPoints", "..5", 0.0},
    {"PlusAndMinus", "+-5", 0.0},
    {"Exponent", "1e2", 100.0},
};

class ParseWindowDoubleTable : public testing::TestWithParam<ParseWindowCase> {};

TEST_P(ParseWindowDoubleTable, MatchesTable)
{
    EXPECT_EQ(ParseWindowDouble(GetParam().text), GetParam().expected);
}

TEST_P(ParseWindowDoubleTable, SameUnderCommaLocale)
{
    CommaLocaleScope locale;
    ASSERT_TRUE(locale.active()) << locale.error();
    EXPECT_EQ(ParseWindowDouble(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ParseWindowDoubleTable, testing::ValuesIn(kParseWindowCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WindowText, ParseInt)
{
    EXPECT_EQ(ParseWindowInt(" 42 "), 42);
    EXPECT_EQ(ParseWindowInt("-3x"), -3);
    EXPECT_EQ(ParseWindowInt(""), 0);
    EXPECT_EQ(ParseWindowInt("x"), 0);
}

TEST(WindowText, FormattedTextParsesBack)
{
    for (bool inMM : {true, false}) {
        for (double value : {0.0, 1.0, -2.25, 123.4567, 0.0001}) {
            double back = ParseWindowDouble(FormatWindowDouble(value, inMM, -1));
            // The tolerance is half a unit of the last decimal shown. In millimetres 0.0001 is
            // shown as "0.0", and reading back 0 is still within 0.0005.
            EXPECT_NEAR(back, value, inMM ? 0.0005 : 0.00005) << value;
        }
    }
}

}  // namespace
