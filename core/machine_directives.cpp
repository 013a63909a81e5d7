// Machine directive files: the ".cfg" file of a machine folder, read into a
// parameter list. One directive a line: a type letter, "|", name=value.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/number_format.h"
#include "core/parameter_list.h"
#include "core/text_compare.h"
#include "platform/message_service.h"
#include "platform/string_table.h"
#include "platform/text_encoding.h"

namespace {

// The original read with a 1023-byte buffer: at most 1022 characters up to
// and including the line feed, so longer lines arrive in pieces.
constexpr size_t kLinePiece = 1022;

bool isCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string trim(std::string_view text)
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && isCSpace(text[first])) {
        ++first;
    }
    while (last > first && isCSpace(text[last - 1])) {
        --last;
    }
    return std::string(text.substr(first, last - first));
}

// The lines as a text-mode read gives them: CR LF becomes LF, and each
// piece holds at most kLinePiece characters.
std::vector<std::string> readPieces(const std::string& bytes)
{
    std::string text;
    text.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            continue;
        }
        text += bytes[i];
    }
    std::vector<std::string> pieces;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = at;
        while (end < text.size() && end - at < kLinePiece) {
            if (text[end++] == '\n') {
                break;
            }
        }
        pieces.push_back(text.substr(at, end - at));
        at = end;
    }
    return pieces;
}

// One directive line (already cleaned, not empty, not a comment).
std::unique_ptr<utParameter> parseDirective(const std::string& line)
{
    if (line.size() < 4 || line[1] != '|') {
        return nullptr;
    }
    size_t equals = line.find('=', 2);
    if (equals == std::string::npos) {
        return nullptr;
    }
    std::string name = cp1252ToUtf8(trim(std::string_view(line).substr(2, equals - 2)));
    std::string value = trim(std::string_view(line).substr(equals + 1));
    switch (line[0]) {
    case 'D':
    case 'd':
        if (value.empty()) {
            return nullptr;
        }
        return std::make_unique<utParameter>(name, atofC(value));
    case 'I':
    case 'i':
        if (value.empty()) {
            return nullptr;
        }
        return std::make_unique<utParameter>(name, atoiC(value));
    case 'S':
    case 's':
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        return std::make_unique<utParameter>(name, cp1252ToUtf8(value));
    case 'B':
    case 'b':
        if (utEqualNoCase(value, "true") || value == "1") {
            return std::make_unique<utParameter>(name, true);
        }
        if (utEqualNoCase(value, "false") || value == "0") {
            return std::make_unique<utParameter>(name, false);
        }
        return nullptr;
    default:
        return nullptr;
    }
}

}  // namespace

bool utParameterList::ReadMachineDirectives(const std::string& path)
{
    std::error_code error;
    if (path.empty() || std::filesystem::is_directory(path, error)) {
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) {
        return false;
    }
    int lineNumber = 0;
    for (const std::string& piece : readPieces(bytes)) {
        ++lineNumber;
        std::string line = trim(piece);
        std::erase_if(line, [](char c) { return c == '\n' || c == '\r' || c == '\t'; });
        if (line.empty() || line[0] == ';') {
            continue;
        }
        std::unique_ptr<utParameter> parameter = parseDirective(line);
        if (!parameter) {
            showPlainMessage(appString(IDS_INVALID_MACHINE_DIRECTIVE, {std::to_string(lineNumber), path}), MB_OK);
            return false;
        }
        Append(std::move(parameter));
    }
    return true;
}
