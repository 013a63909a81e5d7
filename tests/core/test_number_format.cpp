/*
 * Pins down how numbers become text and text becomes numbers, whatever decimal separator the
 * process locale uses. Tables drive formatFixed and parseNumberPrefix, and their rows run both in
 * the default locale and under CommaLocaleScope. A pseudo-random sweep then compares formatFixed
 * with snprintf, with isTieAt excusing the ties on which the two round differently. The last tests
 * format and parse back, and check integer limits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "core/number_format.h"
#include "support/comma_locale.h"

namespace {

struct FormatCase {
    const char* name;
    double value;
    // The least length of the text, filled with spaces on the left: 3.14159 with width 8 and 2
    // decimals gives four spaces and "3.14". Longer text is not cut.
    int width;
    int decimals;
    const char* expected;
};

// Exact binary ties are rounded away from zero; near-ties follow the
// 17-significant-digit expansion (2.675 is 2.67499999999999982... and
// expands to 2.6749999999999998).
const FormatCase kFormatCases[] = {
    {"TieThreeDecimals", 0.0625, 0, 3, "0.063"},
    {"NegativeTie", -0.0625, 0, 3, "-0.063"},
    {"TieTwoDecimals", 0.125, 0, 2, "0.13"},
    {"TieToInteger", 2.5, 0, 0, "3"},
    {"HalfToInteger", 0.5, 0, 0, "1"},
    {"NegativeHalfToInteger", -0.5, 0, 0, "-1"},
    {"TieCarriesThroughNines", 999.5, 0, 0, "1000"},
    {"TieFourDecimals", 99.96875, 0, 4, "99.9688"},
    {"NearTieAboveIsNotATie", 9.9995, 0, 3, "9.999"},
    {"NearTieBelow", 2.675, 0, 2, "2.67"},
    {"SeventeenDigitsDecide", 1.0000000000000002, 0, 15, "1.000000000000000"},
    {"SeventeenDigitsDecideUp", 0.30000000000000004, 0, 16, "0.3000000000000000"},
    {"TenDecimals", 1.5, 1, 10, "1.5000000000"},
    {"SettingsTolerance", 0.0000393700787, 1, 10, "0.0000393701"},
    {"Zero", 0.0, 0, 3, "0.000"},
    {"NegativeZero", -0.0, 0, 2, "-0.00"},
    {"NegativeRoundsToZero", -0.0001, 0, 3, "-0.000"},
    {"SmallRoundsUp", 0.0005, 0, 3, "0.001"},
    {"SmallRoundsDown", 0.0004999, 0, 3, "0.000"},
    {"FarBelowLastDecimal", 1e-20, 0, 3, "0.000"},
    {"CarryAddsDigit", 999.96, 0, 1, "1000.0"},
    {"NoDecimals", 1234.4, 0, 0, "1234"},
    {"Width", 3.14159, 8, 2, "    3.14"},
    {"WidthNarrowerThanText", -123.5, 2, 1, "-123.5"},
    {"NegativeDecimalsMeanSix", 1.0 / 3.0, 0, -1, "0.333333"},
    // Past 17 significant digits come zeros: the value is
    // 123456789012345685803008 exactly.
    {"BeyondSeventeenDigitsZeros", 123456789012345678901234.0, 0, 0, "123456789012345690000000"},
    {"BeyondSeventeenDigitsDecimals", -26079648720.563309, 0, 7, "-26079648720.5633090"},
    {"Large", 1e15, 0, 1, "1000000000000000.0"},
    // 0.1 is 0.1000000000000000055511... and expands to 0.10000000000000001.
    {"ManyDecimals", 0.1, 0, 20, "0.10000000000000001000"},
    {"Subnormal", 5e-324, 0, 3, "0.000"},
    {"Infinity", std::numeric_limits<double>::infinity(), 0, 2, "inf"},
    {"NegativeInfinity", -std::numeric_limits<double>::infinity(), 0, 2, "-inf"},
    {"NaN", std::numeric_limits<double>::quiet_NaN(), 0, 2, "nan"},
};

class FormatFixed : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatFixed, MatchesTable)
{
    const FormatCase& c = GetParam();
    EXPECT_EQ(formatFixed(c.value, c.width, c.decimals), c.expected);
}

TEST_P(FormatFixed, SameUnderCommaLocale)
{
    CommaLocaleScope locale;
    // Without this check the test could pass in the default locale and prove nothing about the
    // comma.
    ASSERT_TRUE(locale.active()) << locale.error();
    const FormatCase& c = GetParam();
    EXPECT_EQ(formatFixed(c.value, c.width, c.decimals), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, FormatFixed, testing::ValuesIn(kFormatCases),
                         [](const auto& info) { return std::string(info.param.name); });

// True when the 17-significant-digit expansion of value ends, after the
// given number of decimals, in exactly 5 followed by zeros.
bool isTieAt(double value, int decimals)
{
    // "%.16e" yields one digit, a point and 16 more, 17 significant digits in all. For 0.0625 the
    // digits are 625 and zeros with exponent -2; at 3 decimals the cut is -2 + 1 + 3 = 2, which
    // leaves 5 and zeros, a tie.
    char scientific[64];
    std::snprintf(scientific, sizeof scientific, "%.16e", std::fabs(value));
    std::string digits;
    const char* p = scientific;
    for (; *p != 'e'; ++p) {
        if (*p != '.') {
            digits += *p;
        }
    }
    int exponent = std::atoi(p + 1);
    long cut = exponent + 1 + decimals;  // digits kept
    // A negative cut means the value is below a tenth of the last decimal's unit, as with 0.0005
    // at 2 decimals; a cut at or past the end leaves no digit to round. A cut of 0 is still
    // examined: 0.5 at 0 decimals is a tie.
    if (cut < 0 || cut >= static_cast<long>(digits.size())) {
        return false;
    }
    std::string rest = digits.substr(static_cast<size_t>(cut));
    return rest[0] == '5' && rest.find_first_not_of('0', 1) == std::string::npos;
}

// Away from ties, and within 17 significant digits, the formatter agrees
// with the C library's correctly rounded printf: a sweep over many
// magnitudes and precisions.
TEST(FormatFixedProperty, AgreesWithPrintfAwayFromTies)
{
    // A fixed start makes the sweep repeat exactly, so a reported failure can be reproduced.
    // Adding or reordering calls to next changes all later values.
    uint64_t state = 12345;
    auto next = [&] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // Keeps the upper 53 bits, as many as a double's significand holds, so the division by
        // 2^53 below gives a mantissa from 0 up to but not including 1.
        return state >> 11;
    };
    for (int i = 0; i < 20000; ++i) {
        double mantissa = static_cast<double>(next()) / static_cast<double>(1ull << 53);
        int exponent = static_cast<int>(next() % 24) - 12;
        double value = (next() % 2 ? -1.0 : 1.0) * mantissa * std::pow(10.0, exponent);
        int decimals = static_cast<int>(next() % 10);
        // Counts the digits before the point plus the decimals: 4.5e8 with 9 decimals needs 9 + 9
        // = 18 and is skipped, since formatFixed writes zeros past the 17th. Zero is tested first
        // because its logarithm is minus infinity.
        if (value != 0.0 && std::floor(std::log10(std::fabs(value))) + 1 + decimals > 17) {
            continue;
        }
        char expected[128];
        std::snprintf(expected, sizeof expected, "%.*f", decimals, value);
        std::string text = formatFixed(value, 0, decimals);
        // On a tie the C library rounds to even, so 0.125 at 2 decimals is "0.12" there and "0.13"
        // here. A value whose 17 digits merely look like a tie may differ too, as printf rounds
        // the exact binary value.
        if (text != expected && !isTieAt(value, decimals)) {
            ADD_FAILURE() << value << " with " << decimals << " decimals: " << text << " vs " << expected;
            break;
        }
    }
}

TEST(FormatInt, Values)
{
    EXPECT_EQ(formatInt(0), "0");
    EXPECT_EQ(formatInt(-42), "-42");
    EXPECT_EQ(formatInt(2147483647), "2147483647");
    // The magnitude of INT64_MIN does not fit in int64_t, so code that negates first and then
    // converts would overflow here.
    EXPECT_EQ(formatInt(INT64_MIN), "-9223372036854775808");
}

struct ParseCase {
    const char* name;
    const char* text;
    bool valid;
    double value;
    // Characters used from the start of the text, leading spaces included: "  -0.25mm" uses 2 + 5
    // = 7. An incomplete exponent is not counted, so "2e" uses 1.
    size_t length;
};

const ParseCase kParseCases[] = {
    {"Plain", "12.5", true, 12.5, 4},
    {"LeadingSpaceAndSign", "  -0.25mm", true, -0.25, 7},
    {"PlusSign", "+3", true, 3.0, 2},
    {"PointFirst", ".5", true, 0.5, 2},
    {"Exponent", "1.5e3x", true, 1500.0, 5},
    {"IncompleteExponent", "2e", true, 2.0, 1},
    {"CommaEndsNumber", "1,5", true, 1.0, 1},
    {"NoNumber", "abc", false, 0.0, 0},
    {"Empty", "", false, 0.0, 0},
    {"SignAlone", "-", false, 0.0, 0},
    {"SpaceAfterSign", "- 5", false, 0.0, 0},
    {"NoHexadecimal", "0x10", true, 0.0, 1},
    {"NoInfinity", "inf", false, 0.0, 0},
    {"NoNaN", "nan", false, 0.0, 0},
    {"PointAlone", ".", false, 0.0, 0},
    {"TrailingPoint", "5.", true, 5.0, 2},
    {"Overflow", "1e999", true, HUGE_VAL, 5},
    {"Underflow", "1e-999", true, 0.0, 6},
};

class ParseNumber : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseNumber, MatchesTable)
{
    for (bool comma : {false, true}) {
        // Empty on the first pass and filled on the second; it is destroyed with each pass, so the
        // scope lasts just as long as the checks it is meant for.
        std::optional<CommaLocaleScope> locale;
        if (comma) {
            locale.emplace();
            ASSERT_TRUE(locale->active()) << locale->error();
        }
        const ParseCase& c = GetParam();
        auto parsed = parseNumberPrefix(c.text);
        ASSERT_EQ(parsed.has_value(), c.valid) << (comma ? "comma locale" : "C locale");
        if (c.valid) {
            EXPECT_EQ(parsed->value, c.value);
            EXPECT_EQ(parsed->length, c.length);
        }
        // Checked for invalid rows as well: atofC has no way to report failure and must return 0.0
        // for them.
        EXPECT_EQ(atofC(c.text), c.value);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ParseNumber, testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ParseNumber, RoundTripsFormattedText)
{
    CommaLocaleScope locale;
    ASSERT_TRUE(locale.active()) << locale.error();
    for (double value : {0.1, -2.5, 1234.5678, 1e-7, 3.0e12}) {
        std::string text = formatFixed(value, 0, 10);
        ASSERT_TRUE(parseDouble(text));
        // Ten decimals move a value by at most half of 1e-10. At 3.0e12 neighbouring doubles lie
        // about 0.0005 apart, so there the tolerance demands the exact value.
        EXPECT_NEAR(*parseDouble(text), value, 1e-10) << text;
    }
}

TEST(AtoiC, LeadingIntegerSaturated)
{
    EXPECT_EQ(atoiC("12abc"), 12);
    EXPECT_EQ(atoiC("  -7"), -7);
    EXPECT_EQ(atoiC("x1"), 0);
    EXPECT_EQ(atoiC("99999999999"), 2147483647);
    // Written as a subtraction because 2147483648 does not fit in an int.
    EXPECT_EQ(atoiC("-99999999999"), -2147483647 - 1);
}

}  // namespace
