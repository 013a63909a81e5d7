/*
 * Turns a text file into one token list per meaningful line. ReadLine pulls raw lines until one is
 * neither blank nor a comment, then splits it; the tokens, the line and the status describe that
 * line until the next call. A failed open shows in the status, and reading then reports the end of
 * the file.
 */
#include "core/text_line_tokenizer.h"

#include "platform/text_encoding.h"

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

TextLineTokenizer::TextLineTokenizer(const char* path, const char* commentChars)
{
    if (commentChars != nullptr) {
        m_commentChars = commentChars;
    }
    if (path == nullptr) {
        m_status = kNoFileName;
        return;
    }
    m_fileName = path;
    // Binary mode leaves the line ends untranslated, so readRawLine handles CR LF itself.
    m_file = std::fopen(path, "rb");
    m_status = m_file != nullptr ? kSuccess : kCannotOpen;
}

TextLineTokenizer::~TextLineTokenizer()
{
    Close();
}

void TextLineTokenizer::Close()
{
    if (m_file != nullptr) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

int TextLineTokenizer::readRawLine()
{
    if (m_file == nullptr) {
        return kEndOfFile;
    }
    std::string raw;
    // A longer line is cut here; its remainder comes back as the next raw line and gets its own
    // line number.
    while (raw.size() < kMaxLineChars) {
        int c = std::fgetc(m_file);
        if (c == EOF) {
            break;
        }
        if (c == '\r') {
            // Text mode: a carriage return before a line feed is dropped.
            int next = std::fgetc(m_file);
            if (next == '\n') {
                c = '\n';
            } else if (next != EOF) {
                std::ungetc(next, m_file);
            }
        }
        raw += static_cast<char>(c);
        if (c == '\n') {
            break;
        }
    }
    // Even a blank line holds its line feed, so nothing read means the end of the file. A last
    // line without a line feed is still delivered.
    if (raw.empty()) {
        return kEndOfFile;
    }
    ++m_lineNumber;
    size_t first = 0;
    size_t last = raw.size();
    while (first < last && isSpace(raw[first])) {
        ++first;
    }
    while (last > first && isSpace(raw[last - 1])) {
        --last;
    }
    m_line = cp1252ToUtf8(std::string_view(raw).substr(first, last - first));
    return kSuccess;
}

int TextLineTokenizer::ReadLine()
{
    m_tokens.clear();
    for (;;) {
        int status = readRawLine();
        if (status != kSuccess) {
            m_line.clear();
            return m_status = status;
        }
        // The line is already trimmed, so an indented comment character is recognised too.
        if (!m_line.empty() && m_commentChars.find(m_line[0]) == std::string::npos) {
            break;
        }
    }
    const std::string& line = m_line;
    size_t pos = 0;
    for (;;) {
        while (pos < line.size() && isSpace(line[pos])) {
            ++pos;
        }
        if (pos >= line.size()) {
            return m_status = kSuccess;
        }
        // Checked before a token is added: 98 tokens pass, and a 99th ends the line with the first
        // 98 kept.
        if (static_cast<int>(m_tokens.size()) >= kMaxTokens) {
            return m_status = kTooManyTokens;
        }
        char first = line[pos];
        if (first == '"') {
            size_t close = line.find('"', pos + 1);
            if (close == std::string::npos) {
                return m_status = kUnclosedQuote;
            }
            // The quotes are dropped, so "" gives an empty token.
            m_tokens.push_back(line.substr(pos + 1, close - pos - 1));
            pos = close + 1;
        } else if (first == '[') {
            size_t close = line.find(']', pos + 1);
            if (close == std::string::npos) {
                return m_status = kUnclosedBracket;
            }
            // Unlike quotes, the brackets stay in the token: [a b] is stored whole.
            m_tokens.push_back(line.substr(pos, close - pos + 1));
            pos = close + 1;
        } else {
            size_t start = pos;
            // A quote inside a token only protects spaces and is kept: x="a b" is one token. Left
            // open, it runs to the end of the line without an error status.
            bool quoted = false;
            while (pos < line.size() && (quoted || !isSpace(line[pos]))) {
                if (line[pos] == '"') {
                    quoted = !quoted;
                }
                ++pos;
            }
            m_tokens.push_back(line.substr(start, pos - start));
        }
    }
}

const char* TextLineTokenizer::GetToken(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_tokens.size())) {
        return "";
    }
    // The pointer refers into m_tokens, so it is valid only until the next ReadLine; copy the text
    // to keep it.
    return m_tokens[static_cast<size_t>(index)].c_str();
}
