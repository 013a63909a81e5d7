/*
 * Checks how a short text such as "8,3" is parsed into a number format, how that format prints a
 * double, and which texts the parser refuses.
 */
#include <gtest/gtest.h>

#include <cfloat>

#include "postp/pp_number_format.h"
#include "postp/pp_variable.h"

namespace {

TEST(PpNumberFormat, FormatsLikePrintfWithTiesAwayFromZero)
{
    struct Case {
        const char* format;
        double value;
        const char* expected;
    };
    // 0.49999999999999994 is the largest double below 0.5. Adding 0.5 to it gives exactly 1.0, so
    // rounding by adding a half and cutting would print 1 here instead of 0.
    const Case cases[] = {
        {"1.3", 12.5, "12.500"},
        {"8,3", 12.5, "  12,500"},
        {"1.3", 0.0625, "0.063"},       // an exact tie rounds away from zero
        {"1.3", -0.0625, "-0.063"},
        {"1.0", 2.5, "3"},
        {"1.0", 0.5, "1"},
        {"1.0", 0.49999999999999994, "0"},
        {"1.3", 25.399999618530273, "25.400"},
        {"1.4", 0.99995, "1.0000"},  // the carry reaches the integer part
        {"06.2", -1.5, "-01.50"},
        {"-8.1", 3.25, "3.3     "},
        {"+1.1", 3.0, "+3.0"},
        {"1.", 7.6, "8"},
        {"3", 1.0, "1.000000"},
        {"1.3", 123456789012.0, "123456789012.000"},
        {"1.3", 0.0, "0.000"},
    };
    for (const Case& c : cases) {
        const auto format = mcPP_NumberFormat::Parse(c.format);
        // Parse gives an empty result for a refused text, so the test must stop here before format
        // is dereferenced.
        ASSERT_TRUE(format) << c.format;
        EXPECT_EQ(format->Format(c.value), c.expected) << c.format << " " << c.value;
    }
}

TEST(PpNumberFormat, RefusesTextsThatAreNoNumberFormat)
{
    for (const char* bad : {"", "%d", "1.3f", "1.3.2", "1,3,3", "x", "1.3s", "999.3", "1.999"})
        EXPECT_FALSE(mcPP_NumberFormat::Parse(bad)) << bad;
}

TEST(PpNumberFormat, PatternKeepsTheFormatWithAPoint)
{
    // The comma becomes a point in pattern, and only decimalComma remembers it.
    EXPECT_EQ(mcPP_NumberFormat::Parse("8,3")->pattern, "%8.3f");
    EXPECT_TRUE(mcPP_NumberFormat::Parse("8,3")->decimalComma);
    EXPECT_EQ(mcPP_NumberFormat::Parse("1.0")->pattern, "%1.0f");
}

}  // namespace
