#pragma once
// Reads a text file line by line and splits each line that is neither empty
// nor a comment into white-space separated tokens; double-quoted and
// bracketed tokens may hold spaces. The post-processor reader uses it with
// the comment characters "|+#". Files are Windows-1252; tokens are UTF-8.

#include <cstdio>
#include <string>
#include <vector>

class TextLineTokenizer {
public:
    enum Status {
        kSuccess = 0,
        kNoFileName = 1,
        kCannotOpen = 2,
        kEndOfFile = 3,
        kUnclosedQuote = 4,
        kUnclosedBracket = 5,
        kTooManyTokens = 6,
    };

    // Longest raw line one read takes, and most tokens on a line.
    static constexpr size_t kMaxLineChars = 4095;
    static constexpr int kMaxTokens = 98;

    // A null path gives status 1, a file that cannot be opened status 2.
    TextLineTokenizer(const char* path, const char* commentChars);
    ~TextLineTokenizer();
    TextLineTokenizer(const TextLineTokenizer&) = delete;
    TextLineTokenizer& operator=(const TextLineTokenizer&) = delete;

    // The next line that is neither empty nor a comment, split into tokens:
    // 0, or 3 at the end of the file, or 4, 5, 6 for a malformed line (the
    // tokens before the fault stay readable, the next call goes on).
    int ReadLine();

    // Token index of the current line; "" outside 0..count-1.
    const char* GetToken(int index) const;
    int GetTokenCount() const { return static_cast<int>(m_tokens.size()); }
    int GetStatus() const { return m_status; }
    // Raw lines read so far, blank and comment lines included.
    int GetLineNumber() const { return m_lineNumber; }
    // The current line, trimmed.
    const std::string& GetLine() const { return m_line; }
    const std::string& GetFileName() const { return m_fileName; }

    void Close();

private:
    // One raw line (at most kMaxLineChars, a CR before LF dropped), trimmed.
    int readRawLine();

    int m_status = kSuccess;
    std::FILE* m_file = nullptr;
    int m_lineNumber = 0;
    std::string m_line;
    std::vector<std::string> m_tokens;
    std::string m_commentChars;
    std::string m_fileName;
};
