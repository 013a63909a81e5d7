#pragma once
// Output lines and sections of a post-processor, and the parsing of one
// section line into its pieces.

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "postp/pp_master_variables.h"
#include "postp/pp_variable.h"

// An error found while reading a .pp file: the title and message of its box.
struct mcPP_Error {
    std::string title;
    std::string message;

    friend bool operator==(const mcPP_Error&, const mcPP_Error&) = default;
};

class mcPP_Line {
public:
    void Append(std::unique_ptr<mcPP_Variable> variable) { m_variables.push_back(std::move(variable)); }
    const std::vector<std::unique_ptr<mcPP_Variable>>& variables() const { return m_variables; }

    // Writes each piece in order: always-output pieces and pieces whose value
    // changed; an empty text writes nothing. Texts go out as Windows-1252.
    // Answers the number of characters written; a failed write counts none
    // (and leaves the stream's error flag set for the caller).
    size_t Write(std::FILE* file);
    // The same, appended to a text (UTF-8) instead of a file.
    size_t Write(std::string& out);

private:
    std::vector<std::unique_ptr<mcPP_Variable>> m_variables;
};

class mcPP_Paragraph {
public:
    explicit mcPP_Paragraph(std::string name) : m_name(std::move(name)) {}
    const std::string& name() const { return m_name; }
    void AddLine(std::unique_ptr<mcPP_Line> line) { m_lines.push_back(std::move(line)); }
    const std::vector<std::unique_ptr<mcPP_Line>>& lines() const { return m_lines; }

private:
    std::string m_name;
    std::vector<std::unique_ptr<mcPP_Line>> m_lines;
};

// Turns the text of a section line, the post-processor's line ending already
// appended, into a line: literal runs, "[code]" characters (1 to 255) and
// "[SHORT_NAME]" uses of master variables (any case).
struct mcPP_LineParse {
    std::unique_ptr<mcPP_Line> line;
    std::optional<mcPP_Error> error;
};
mcPP_LineParse ppParseSectionLine(std::string_view text, const mcPP_MasterVariables& masters);
