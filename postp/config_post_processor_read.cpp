// Reading a ".pp" file: settings statements, then output sections.
#include <cctype>
#include <optional>

#include "core/number_format.h"
#include "core/text_line_tokenizer.h"
#include "platform/string_table.h"
#include "postp/config_post_processor.h"
#include "postp/pp_support.h"

namespace {

constexpr const char* kCommentCharacters = "|+#";

// Indexed by the mcPP_Section value, so the names must stand in the order of that enum. The assert
// below it catches a missing or extra name, but not two that are swapped.
const char* const kSectionNames[] = {
    "HEADER", "FOOTER", "TOOLCHANGE", "NEW_SEGMENT", "ROTARY_A_INDEX",
    "INITIAL_RAPID_MOVE", "FIRST_RAPID_MOVE", "RAPID_MOVE", "PLUNGE_MOVE", "FIRST_FEED_MOVE", "FEED_MOVE",
    "RETRACT_MOVE", "FEED_RATE_CHANGE", "FIRST_CW_ARC_MOVE", "CW_ARC_MOVE", "FIRST_CCW_ARC_MOVE", "CCW_ARC_MOVE",
};
static_assert(std::size(kSectionNames) == static_cast<size_t>(mcPP_Section::Count));

// Compares without regard to case and turns the index of the match into the enum value:
// "feed_move" matches entry 10, which is FeedMove. No match gives nullopt, which ReadStatement
// reports as an unknown section.
std::optional<mcPP_Section> sectionByName(std::string_view name)
{
    for (size_t i = 0; i < std::size(kSectionNames); ++i)
        if (ppEqualNoCase(kSectionNames[i], name))
            return static_cast<mcPP_Section>(i);
    return std::nullopt;
}

// A line-number value: all decimal digits. A value too large for an int is
// refused like any other invalid integer rather than wrapping around.
std::optional<int> parseDigits(std::string_view text)
{
    // Without this test an empty text would pass the loop untouched and come back as 0.
    if (text.empty())
        return std::nullopt;
    long long value = 0;
    for (char c : text) {
        // A sign is not a digit, so "-5" and "+5" are both refused. The cast is needed because
        // isdigit is undefined for negative char values.
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        value = value * 10 + (c - '0');
        // Testing after each digit keeps the sum small: value is at most 2147483647 before the
        // next step, so the multiplication cannot overflow a long long. "2147483648" is refused at
        // its tenth digit.
        if (value > 2147483647LL)
            return std::nullopt;
    }
    return static_cast<int>(value);
}

}  // namespace

const char* mcPP_SectionName(mcPP_Section section)
{
    return kSectionNames[static_cast<size_t>(section)];
}

// Shows a box for every error but keeps only the first text for errorText(). It does not set
// m_failed; Read does that, which lets a statement report a problem and still be accepted.
void mcConfigPostProcessor::ShowError(const std::string& title, const std::string& message)
{
    const std::string text = title + "\n" + message + "\nOn line " + std::to_string(m_lineNumber) + " of file\n" +
                             m_path.string() + "\n" + m_lineText;
    if (m_errorText.empty())
        m_errorText = text;
    ppShowPlainMessage(text);
}

// Works in two states. Until the first BEGIN each line is a settings statement; after it, a line
// of one token is output text for the open section and a line of several tokens must be the next
// BEGIN. A section therefore has no closing statement, and settings cannot follow the first
// section. Reading stops at the first error that sets m_failed.
void mcConfigPostProcessor::Read()
{
    const std::string path = m_path.string();
    TextLineTokenizer tokenizer(path.empty() ? nullptr : path.c_str(), kCommentCharacters);
    if (tokenizer.GetStatus() != TextLineTokenizer::kSuccess) {
        ShowError(appString(IDS_PP_TITLE_CONFIGURABLE_PP), appString(IDS_PP_FILE_OPEN_FAILED));
        m_failed = true;
        return;
    }

    // Null while settings are read. Otherwise it points to the paragraph being filled, which
    // m_sections owns.
    mcPP_Paragraph* currentSection = nullptr;
    for (;;) {
        const int status = tokenizer.ReadLine();
        m_lineNumber = tokenizer.GetLineNumber();
        // At the end of the file the last line read stays the one shown.
        if (status == TextLineTokenizer::kEndOfFile)
            break;
        m_lineText = tokenizer.GetLine();
        std::optional<StringId> tokenError;
        if (status == TextLineTokenizer::kUnclosedQuote)
            tokenError = IDS_PP_NO_CLOSING_QUOTE;
        else if (status == TextLineTokenizer::kUnclosedBracket)
            tokenError = IDS_PP_NO_CLOSING_BRACKET;
        else if (status == TextLineTokenizer::kTooManyTokens)
            tokenError = IDS_PP_TOO_MANY_TOKENS;
        else if (status != TextLineTokenizer::kSuccess)
            tokenError = IDS_PP_LINE_READ_FAILED;
        if (tokenError) {
            ShowError(appString(IDS_PP_TITLE_CONFIG_FILE), appString(*tokenError));
            m_failed = true;
            return;
        }

        std::vector<std::string> tokens;
        tokens.reserve(static_cast<size_t>(tokenizer.GetTokenCount()));
        for (int i = 0; i < tokenizer.GetTokenCount(); ++i)
            tokens.emplace_back(tokenizer.GetToken(i));

        if (currentSection != nullptr) {
            if (tokens.size() == 1) {
                // The line ending is joined on before parsing, so references in it are resolved
                // like those in the line: an ending held as "[13][10]" becomes two character
                // codes. LINE_ENDING is a setting and must come before the first section, so one
                // ending holds for all sections.
                auto parsed = ppParseSectionLine(tokens[0] + m_lineEnding, m_variables);
                if (parsed.error) {
                    ShowError(parsed.error->title, parsed.error->message);
                    m_failed = true;
                    return;
                }
                currentSection->AddLine(std::move(parsed.line));
                continue;
            }
            if (!ppEqualNoCase(tokens[0], "begin")) {
                ShowError("begin", appString(IDS_PP_EXPECTED_BEGIN));
                m_failed = true;
                return;
            }
            // Cleared before ReadStatement runs, because a BEGIN that repeats the section's name
            // destroys the paragraph this pointer refers to.
            currentSection = nullptr;
        }

        if (!ReadStatement(tokens)) {
            m_failed = true;
            return;
        }
        // ReadStatement has already accepted the line, so a BEGIN here has exactly two tokens and
        // a known section name, and the paragraph exists. That is why the optional is used without
        // a test.
        if (ppEqualNoCase(tokens[0], "BEGIN"))
            currentSection = m_sections[static_cast<size_t>(*sectionByName(tokens[1]))].get();
    }

    // What a file must contain can only be judged at its end. The first item missing, in this
    // order, is the one reported. The flags are needed because the members start with default
    // values that look like real settings. FEED_MOVE counts as present once its BEGIN was read,
    // even with no lines in it.
    std::optional<StringId> missing;
    if (!m_sawUnits)
        missing = IDS_PP_NO_UNITS;
    else if (!m_sawPostName)
        missing = IDS_PP_NO_POST_NAME;
    else if (!m_sawFileExtension)
        missing = IDS_PP_NO_FILE_EXTENSION;
    else if (!has(mcPP_Section::FeedMove))
        missing = IDS_PP_NO_FEED_MOVE;
    if (missing) {
        ShowError(appString(IDS_PP_TITLE_CONFIG_FILE), appString(*missing));
        m_failed = true;
    }
}

// One settings statement; false (with its box shown) on error.
bool mcConfigPostProcessor::ReadStatement(const std::vector<std::string>& tokens)
{
    const std::string& keyword = tokens[0];
    const size_t count = tokens.size();
    // Returns false so that a check can show its box and leave the statement in one return.
    auto fail = [this](const std::string& title, const std::string& message) {
        ShowError(title, message);
        return false;
    };
    // The checks shared by the "keyword = value" statements.
    auto checkAssignment = [&](const char* name) {
        if (count != 3)
            return fail(name, appString(IDS_PP_WRONG_TOKEN_COUNT));
        if (tokens[1] != "=")
            return fail(name, appString(IDS_PP_NO_EQUALS_SIGN));
        return true;
    };
    // Changes value only for YES or NO, in any case; on an error the setting keeps what it had.
    auto yesNo = [&](const char* name, bool& value) {
        if (!checkAssignment(name))
            return false;
        if (ppEqualNoCase(tokens[2], "YES"))
            value = true;
        else if (ppEqualNoCase(tokens[2], "NO"))
            value = false;
        else
            return fail(name, appString(IDS_PP_YES_OR_NO, {name}));
        return true;
    };
    auto lineNumberValue = [&](const char* name, int& value) {
        if (!checkAssignment(name))
            return false;
        const auto parsed = parseDigits(tokens[2]);
        if (!parsed)
            return fail(name, appString(IDS_PP_INVALID_INTEGER));
        value = *parsed;
        return true;
    };
    // Only YES changes the mode; NO leaves it as it is. The box for a second YES does not fail the
    // file, so errorText() can hold a text while failed() is false.
    auto wrap = [&](const char* name, mcPP_WrapMode mode) {
        bool on = false;
        if (!yesNo(name, on))
            return false;
        if (on) {
            // Both axes cannot wrap at once; the later statement wins and
            // reading goes on.
            if (m_wrapMode != mcPP_WrapMode::None)
                ShowError(name, appString(IDS_PP_WRAP_ALONE, {name}));
            m_wrapMode = mode;
        }
        return true;
    };

    if (ppEqualNoCase(keyword, "POST_NAME")) {
        if (!checkAssignment("POST_NAME"))
            return false;
        m_description = tokens[2];
        m_sawPostName = true;
        return true;
    }
    if (ppEqualNoCase(keyword, "FILE_EXTENSION")) {
        if (!checkAssignment("FILE_EXTENSION"))
            return false;
        m_fileExtension = tokens[2];
        m_sawFileExtension = true;
        return true;
    }
    if (ppEqualNoCase(keyword, "UNITS")) {
        if (!checkAssignment("UNITS"))
            return false;
        if (ppEqualNoCase(tokens[2], "MM"))
            m_outputMm = true;
        else if (ppEqualNoCase(tokens[2], "INCHES"))
            m_outputMm = false;
        else
            return fail("UNITS", appString(IDS_PP_UNITS_MM_OR_INCHES));
        m_sawUnits = true;
        return true;
    }
    if (ppEqualNoCase(keyword, "LINE_ENDING")) {
        if (!checkAssignment("LINE_ENDING"))
            return false;
        m_lineEnding = tokens[2];
        return true;
    }
    if (ppEqualNoCase(keyword, "LINE_NUMBER_START"))
        return lineNumberValue("LINE_NUMBER_START", m_lineNumberStart);
    if (ppEqualNoCase(keyword, "LINE_NUMBER_INCREMENT"))
        return lineNumberValue("LINE_NUMBER_INCREMENT", m_lineNumberIncrement);
    if (ppEqualNoCase(keyword, "LINE_NUMBER_MAXIMUM"))
        return lineNumberValue("LINE_NUMBER_MAXIMUM", m_lineNumberMaximum);
    // Four tokens: the keyword, the variable's long name, "=" and the format. Section lines refer
    // to the same master variables by their short names instead.
    if (ppEqualNoCase(keyword, "VAR")) {
        if (count != 4)
            return fail("VAR", appString(IDS_PP_WRONG_TOKEN_COUNT));
        if (tokens[2] != "=")
            return fail("var", appString(IDS_PP_NO_EQUALS_SIGN));
        mcPP_MasterVariable* master = m_variables.FindByLongName(tokens[1]);
        if (master == nullptr)
            return fail("var =", appString(IDS_PP_UNKNOWN_VARIABLE_SPECIFIED));
        // Must come before the cast below, which is valid only for a numeric variable.
        if (!master->isNumeric())
            return fail("var =", appString(IDS_PP_NO_FORMAT_FOR_VARIABLE));
        // SetFormat answers with an error text, or with nothing when the format was accepted.
        if (auto error = static_cast<mcPP_MasterNumericVariable*>(master)->SetFormat(tokens[3]))
            return fail("var =", *error);
        return true;
    }
    if (ppEqualNoCase(keyword, "BEGIN")) {
        if (count != 2)
            return fail("BEGIN", appString(IDS_PP_WRONG_TOKEN_COUNT));
        const auto section = sectionByName(tokens[1]);
        if (!section)
            return fail("begin", appString(IDS_PP_UNKNOWN_SECTION));
        // A second section of the same name replaces the first.
        m_sections[static_cast<size_t>(*section)] = std::make_unique<mcPP_Paragraph>(mcPP_SectionName(*section));
        return true;
    }
    if (ppEqualNoCase(keyword, "PRINT_DIRECT"))
        return yesNo("PRINT_DIRECT", m_printDirect);
    if (ppEqualNoCase(keyword, "SPINDLE_SPEED_RANGE")) {
        // Two boxes appear for a wrong count, the second with an example of the statement. The
        // first one stays in errorText().
        if (count != 6) {
            ShowError("SPINDLE_SPEED_RANGE", appString(IDS_PP_WRONG_TOKEN_COUNT));
            return fail(appString(IDS_PP_SPINDLE_RANGE_TITLE), appString(IDS_PP_SPINDLE_RANGE_EXAMPLE));
        }
        if (tokens[1] != "=")
            return fail("SPINDLE_SPEED_RANGE", appString(IDS_PP_NO_EQUALS_SIGN));
        // Filled as a local and copied to the member only after both order tests, so a refused
        // statement leaves the member as it was. "SPINDLE_SPEED_RANGE = 1 10 5000 25000" gives
        // outputs 1 to 10 for 5000 to 25000 revolutions per minute.
        mcPP_SpindleRange range;
        range.minOutput = atoiC(tokens[2]);
        range.maxOutput = atoiC(tokens[3]);
        range.minSpeed = atoiC(tokens[4]);
        range.maxSpeed = atoiC(tokens[5]);
        // Equal limits are refused too, so an accepted output range is never empty: "5 5" fails.
        if (!(range.minOutput < range.maxOutput))
            return fail("SPINDLE_SPEED_RANGE", appString(IDS_PP_SPINDLE_OUTPUT_ORDER));
        if (!(range.minSpeed < range.maxSpeed))
            return fail("SPINDLE_SPEED_RANGE", appString(IDS_PP_SPINDLE_RPM_ORDER));
        range.enabled = true;
        m_spindleRange = range;
        return true;
    }
    if (ppEqualNoCase(keyword, "ROTARY_SUPPORT"))
        return yesNo("ROTARY_SUPPORT", m_rotarySupport);
    if (ppEqualNoCase(keyword, "ROTARY_WRAP_X"))
        return wrap("ROTARY_WRAP_X", mcPP_WrapMode::X);
    if (ppEqualNoCase(keyword, "ROTARY_WRAP_Y"))
        return wrap("ROTARY_WRAP_Y", mcPP_WrapMode::Y);
    if (ppEqualNoCase(keyword, "DIRECT_OUTPUT")) {
        if (!checkAssignment("DIRECT_OUTPUT"))
            return false;
        m_directOutput = tokens[2];
        return true;
    }
    // An unknown keyword fails the whole file rather than being skipped.
    return fail(appString(IDS_PP_TITLE_CONFIG_FILE), appString(IDS_PP_UNKNOWN_STATEMENT));
}
