/*
 * Parses a section line into a sequence of variables and writes such a sequence out.
 * ppParseSectionLine cuts the text into literals, character codes and references to master
 * variables. Both Write methods pass through writeLine, which asks each variable for its text in
 * order and hands it to a file or a string.
 */
#include "postp/pp_line.h"

#include <cctype>

#include "platform/string_table.h"
#include "platform/text_encoding.h"

namespace {

// A text is left out when it is empty, or when it is unchanged and its variable is not always
// output. GetText is called either way. The result is the sum of what the sink reports.
template <typename Sink>
size_t writeLine(const std::vector<std::unique_ptr<mcPP_Variable>>& variables, Sink&& sink)
{
    size_t written = 0;
    for (const auto& variable : variables) {
        bool changed = false;
        std::string text = variable->GetText(changed);
        if ((changed || variable->IsAlwaysOutput()) && !text.empty())
            written += sink(text);
    }
    return written;
}

}  // namespace

size_t mcPP_Line::Write(std::FILE* file)
{
    return writeLine(m_variables, [file](const std::string& text) {
        const std::string bytes = utf8ToCp1252Lossy(text);
        return std::fwrite(bytes.data(), 1, bytes.size(), file);
    });
}

size_t mcPP_Line::Write(std::string& out)
{
    return writeLine(m_variables, [&out](const std::string& text) {
        out += text;
        // Counts Windows-1252 bytes although out receives UTF-8, so the count matches the file
        // version: "é" adds two bytes to out but counts as one.
        return utf8ToCp1252Lossy(text).size();
    });
}

mcPP_LineParse ppParseSectionLine(std::string_view text, const mcPP_MasterVariables& masters)
{
    mcPP_LineParse result;
    auto line = std::make_unique<mcPP_Line>();
    // "G1[X][13]" yields the literal "G1", a reference to the variable X and the character with
    // code 13. A "]" outside a reference stays literal text.
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t open = text.find('[', pos);
        const std::string_view literal = text.substr(pos, open == std::string_view::npos ? std::string_view::npos
                                                                                          : open - pos);
        if (!literal.empty())
            line->Append(std::make_unique<mcPP_ConstantVariable>(std::string(literal)));
        if (open == std::string_view::npos)
            break;
        const size_t close = text.find(']', open + 1);
        if (close == std::string_view::npos) {
            result.error = mcPP_Error{"line", appString(IDS_PP_NO_CLOSING_VARIABLE_BRACKET)};
            return result;
        }
        const std::string_view reference = text.substr(open + 1, close - open - 1);
        if (!reference.empty() && std::isdigit(static_cast<unsigned char>(reference.front()))) {
            int code = 0;
            bool digitsOnly = true;
            for (char c : reference) {
                if (!std::isdigit(static_cast<unsigned char>(c))) {
                    digitsOnly = false;
                    break;
                }
                code = code * 10 + (c - '0');
                // Stops before a long row of digits can overflow code; the test after the loop
                // then refuses it, as it does 0.
                if (code > 255)
                    break;
            }
            if (!digitsOnly || code < 1 || code > 255) {
                result.error = mcPP_Error{"line", appString(IDS_PP_INVALID_CHARACTER_CONSTANT)};
                return result;
            }
            line->Append(std::make_unique<mcPP_CharVariable>(static_cast<unsigned char>(code)));
        } else {
            mcPP_MasterVariable* master = masters.FindByShortName(reference);
            if (master == nullptr) {
                result.error = mcPP_Error{std::string(reference), appString(IDS_PP_UNKNOWN_VARIABLE)};
                return result;
            }
            line->Append(std::make_unique<mcPP_InstanceVariable>(master));
        }
        pos = close + 1;
    }
    result.line = std::move(line);
    return result;
}
