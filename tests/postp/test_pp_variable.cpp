/*
 * Checks how post-processor variables turn values into machine-file text, and how a parsed section
 * line joins them with literal text. A variable takes its value through SetValue or SetText, and
 * for numbers a format string decides prefix, digits, scale and whether an unchanged value is
 * written at all. GetText clears the changed flag it reports, so the order of sets and reads
 * matters. Lines built by ppParseSectionLine refer to the variables of the mcPP_MasterVariables
 * they were parsed with, so a value or format set later shows in the next Write.
 */
#include <gtest/gtest.h>

#include <cfloat>

#include "postp/pp_line.h"
#include "postp/pp_master_variables.h"
#include "postp/pp_variable.h"

namespace {

// Writes a line into text, as many times as values are given, setting the
// variable before each.
std::vector<std::string> writeLines(mcPP_Line& line, mcPP_MasterNumericVariable& variable,
                                    std::initializer_list<double> values)
{
    std::vector<std::string> lines;
    for (double value : values) {
        // SetValue compares with the value before it, so a repeated number leaves the flag clear
        // and a changed-only variable drops out of that line.
        variable.SetValue(value);
        std::string out;
        line.Write(out);
        lines.push_back(out);
    }
    return lines;
}

TEST(PpVariable, ChangedFlagDecidesWhatIsWritten)
{
    mcPP_MasterVariables masters;
    auto& x = masters.numeric(mcPP_Var::XPosition);
    auto parsed = ppParseSectionLine("G1 [X]", masters);
    ASSERT_FALSE(parsed.error);

    // The four parts are short name, output flag, prefix and number format. The line was parsed
    // before this call, so the test also shows that it follows a format set after parsing.
    ASSERT_FALSE(x.SetFormat("[X|C|X|1.3]"));
    EXPECT_EQ(writeLines(*parsed.line, x, {1.0, 1.0, 2.0, 2.0}),
              (std::vector<std::string>{"G1 X1.000", "G1 ", "G1 X2.000", "G1 "}));

    ASSERT_FALSE(x.SetFormat("[X|A|X|1.3]"));
    EXPECT_EQ(writeLines(*parsed.line, x, {3.0, 3.0}), (std::vector<std::string>{"G1 X3.000", "G1 X3.000"}));
}

TEST(PpVariable, AChangedVariableUsedTwiceIsWrittenOnce)
{
    mcPP_MasterVariables masters;
    auto& x = masters.numeric(mcPP_Var::XPosition);
    ASSERT_FALSE(x.SetFormat("[X|C|X|1.1]"));
    auto parsed = ppParseSectionLine("[X] [X]", masters);
    ASSERT_FALSE(parsed.error);
    // The first [X] writes X4.0 and clears the flag, so the second writes nothing. The space
    // between them is literal text and stays.
    EXPECT_EQ(writeLines(*parsed.line, x, {4.0}), (std::vector<std::string>{"X4.0 "}));
}

TEST(PpVariable, FormatsValues)
{
    struct Case {
        const char* format;
        double value;
        const char* expected;
    };
    // The scale multiplies the value before it is formatted: 1.25 with scale 2 gives 2.50. A comma
    // in the number format becomes the decimal separator, and a width of 8 pads 12,500 with two
    // spaces. The flag may also be a lower-case a or an @.
    const Case cases[] = {
        {"[X|A||8,3]", 12.5, "  12,500"},
        {"[X|A|X|1.3|25.4]", 1.0, "X25.400"},
        {"[X|A|X|1.3]", DBL_MAX, "X0.000"},  // the unset coordinate
        {"[X|A|X|1.3]", -2e30, "X0.000"},
        {"[X|A|X.|1,2|2]", 1.25, "X.2,50"},  // only the number gets a comma
        {"[X|a|X|1.3|]", 1.5, "X1.500"},     // an empty scale is 1
        {"[X|@|X|1.0]", 7.0, "X7"},
    };
    for (const Case& c : cases) {
        mcPP_MasterNumericVariable variable("X_POSITION", "[X|A||1.3]");
        ASSERT_FALSE(variable.SetFormat(c.format)) << c.format;
        variable.SetValue(c.value);
        bool changed = false;
        EXPECT_EQ(variable.GetText(changed), c.expected) << c.format;
        EXPECT_TRUE(changed);
    }
}

TEST(PpVariable, FormatErrorsKeepTheOldFormat)
{
    struct Case {
        const char* format;
        const char* message;
    };
    // A written scale of 0 is refused, whereas an empty one counts as 1 in the test above. A %s is
    // refused just like an empty number format.
    const Case cases[] = {
        {"X|A||1.3]", "Format Error: No opening ["},
        {"[X|A||1.3", "Format Error: No closing ]"},
        {"[XA]", "Format Error: No | found"},
        {"[|A||1.3]", "Format Error: Invalid name for variable"},
        {"[X|B||1.3]", "Format Error: Output Always/Changed flag should be A or C"},
        {"[X|AX|1.3]", "Format Error: | does not immediately follow Output Always/Changed flag"},
        {"[X|A|1.3]", "Format Error: no | found to terminate prefix"},
        {"[X|A||1.3|0]", "Format Error: invalid scale factor"},
        {"[X|A||1.3|zero]", "Format Error: invalid scale factor"},
        {"[X|A|||2]", "Format Error: invalid number format"},
        {"[X|A||%s]", "Format Error: invalid number format"},
    };
    for (const Case& c : cases) {
        // The starting format differs from the cases in name, prefix and digits, so a format
        // applied only in part would show in the checks below.
        mcPP_MasterNumericVariable variable("X_POSITION", "[Q|A|q|1.2]");
        // SetFormat answers nothing on success and the message on failure, which is why other
        // tests assert false on it.
        const auto error = variable.SetFormat(c.format);
        ASSERT_TRUE(error) << c.format;
        EXPECT_EQ(*error, c.message) << c.format;
        EXPECT_EQ(variable.shortName(), "Q");
        variable.SetValue(1.0);
        bool changed = false;
        EXPECT_EQ(variable.GetText(changed), "q1.00");
    }
}

TEST(PpVariable, PeekKeepsTheChangedFlag)
{
    mcPP_MasterNumericVariable variable("X_POSITION", "[X|C|X|1.1]");
    variable.SetValue(2.0);
    bool changed = false;
    EXPECT_EQ(variable.PeekText(changed), "X2.0");
    EXPECT_TRUE(changed);
    EXPECT_EQ(variable.GetText(changed), "X2.0");
    EXPECT_TRUE(changed);
    // The GetText before this one cleared the flag, so this read reports no change. MarkChanged
    // then raises the flag again without a new value.
    variable.GetText(changed);
    EXPECT_FALSE(changed);
    variable.MarkChanged();
    EXPECT_EQ(variable.GetText(changed), "X2.0");
    EXPECT_TRUE(changed);
}

TEST(PpVariable, TextFollowsAValueSetTwiceBeforeItIsWritten)
{
    // Setting the same value again clears the changed flag; the text must
    // still show the value, never the one written before it.
    mcPP_MasterNumericVariable variable("FEED_RATE", "[F|A|F|1.0]");
    bool changed = false;
    variable.SetValue(1000.0);
    EXPECT_EQ(variable.GetText(changed), "F1000");
    variable.SetValue(2000.0);
    variable.SetValue(2000.0);
    EXPECT_EQ(variable.GetText(changed), "F2000");
    EXPECT_FALSE(changed);

    // Zero set twice on a variable whose text was never read must still give a number, not an
    // empty text.
    mcPP_MasterNumericVariable neverWritten("ARC_CENTRE_I_INC_POSITION", "[I|A|I|1.3]");
    neverWritten.SetValue(0.0);
    neverWritten.SetValue(0.0);
    EXPECT_EQ(neverWritten.PeekText(changed), "I0.000");
}

TEST(PpVariable, TextVariablesAreAlwaysWrittenAndFlagEverySet)
{
    mcPP_MasterVariables masters;
    auto& name = masters.text(mcPP_Var::ToolName);
    name.SetText("6 mm end mill");
    bool changed = false;
    EXPECT_EQ(name.GetText(changed), "6 mm end mill");
    EXPECT_TRUE(changed);
    name.GetText(changed);
    EXPECT_FALSE(changed);
    // Equal text raises the flag again, unlike a number set to an equal value.
    name.SetText("6 mm end mill");
    name.GetText(changed);
    EXPECT_TRUE(changed);
    name.SetText(std::nullopt);
    EXPECT_EQ(name.GetText(changed), "");
    EXPECT_TRUE(name.IsAlwaysOutput());
}

TEST(PpMasterVariables, TableHasEveryNameOnceAndFindsThemWithoutCase)
{
    mcPP_MasterVariables masters;
    int numeric = 0;
    for (size_t i = 0; i < masters.size(); ++i) {
        const auto& variable = masters.at(static_cast<mcPP_Var>(i));
        // Each name must lead back to the very variable it was read from, so a name used twice
        // would fail for one of its two holders.
        EXPECT_EQ(masters.FindByLongName(variable.longName()), &variable);
        EXPECT_EQ(masters.FindByShortName(variable.shortName()), &variable);
        numeric += variable.isNumeric();
    }
    EXPECT_EQ(numeric, 38);
    EXPECT_EQ(masters.FindByShortName("arcstartx"), &masters.at(mcPP_Var::ArcStartX));
    EXPECT_EQ(masters.FindByLongName("x_position"), &masters.at(mcPP_Var::XPosition));
    EXPECT_EQ(masters.numeric(mcPP_Var::SafeZHeight).shortName(), "SAFEZ");
    EXPECT_EQ(masters.text(mcPP_Var::ToolpathDir).shortName(), "TP_DIR");
}

TEST(PpLineParse, BuildsPiecesAndRefusesBadReferences)
{
    mcPP_MasterVariables masters;
    struct Case {
        const char* text;
        std::optional<mcPP_Error> error;
        const char* written;  // with X at 1.5, after a fresh parse
    };
    // A bracket that starts with a digit is a character constant from 1 to 255; other text is
    // looked up by short name without regard to case. X_POSITION is a long name, so a line does
    // not know it. In the string form, byte 255 appears as its two UTF-8 bytes.
    const Case cases[] = {
        {"G0 [x] [13][10]", std::nullopt, "G0 1.500 \r\n"},  // default formats have no prefix
        {"[255][1]", std::nullopt, "\xC3\xBF\x01"},  // 255 is y-diaeresis in Windows-1252
        {"plain", std::nullopt, "plain"},
        {"G0 [0]", mcPP_Error{"line", "Invalid value for character constant"}, nullptr},
        {"G0 [256]", mcPP_Error{"line", "Invalid value for character constant"}, nullptr},
        {"G0 [1x]", mcPP_Error{"line", "Invalid value for character constant"}, nullptr},
        {"G0 [X", mcPP_Error{"line", "No closing ] for variable instance"}, nullptr},
        {"G0 [X_POSITION]", mcPP_Error{"X_POSITION", "Unknown variable name"}, nullptr},
        {"G0 []", mcPP_Error{"", "Unknown variable name"}, nullptr},
    };
    for (const Case& c : cases) {
        auto parsed = ppParseSectionLine(c.text, masters);
        EXPECT_EQ(parsed.error, c.error) << c.text;
        if (c.written == nullptr) {
            EXPECT_FALSE(parsed.line);
            continue;
        }
        ASSERT_TRUE(parsed.line);
        auto& x = masters.numeric(mcPP_Var::XPosition);
        // The variables are shared by the cases, so x may still hold 1.5 from the case before.
        // Going through 0.0 makes 1.5 a change each time.
        x.SetValue(0.0);
        x.SetValue(1.5);
        std::string out;
        parsed.line->Write(out);
        EXPECT_EQ(out, c.written) << c.text;
    }
}

TEST(PpLine, WritesWindows1252BytesAndCountsThem)
{
    mcPP_MasterVariables masters;
    auto parsed = ppParseSectionLine("[TOOLNAME][13]", masters);
    ASSERT_FALSE(parsed.error);
    masters.text(mcPP_Var::ToolName).SetText("\xC3\xB8 6 mm");  // o-slash: one byte in Windows-1252
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    // The name takes 7 bytes in UTF-8 but 6 in Windows-1252, and [13] adds one. Write must count
    // the 7 bytes put into the file, not the 8 of the string.
    EXPECT_EQ(parsed.line->Write(file), 7u);
    std::rewind(file);
    char bytes[16] = {};
    EXPECT_EQ(std::fread(bytes, 1, sizeof bytes, file), 7u);
    EXPECT_EQ(std::string(bytes, 7), "\xF8 6 mm\r");
    std::fclose(file);
}

}  // namespace
