/*
 * Writes small files into a temporary folder and checks how the tokenizer splits them into lines
 * and tokens. ReadLine moves to the next line holding text and returns a status, and the getters
 * then describe that line, so the calls in a test follow the order of the lines in its file. The
 * statuses met here are 0 for a line read, 1 for no file name, 2 for a missing file, 3 for nothing
 * left, 4 and 5 for an unclosed quote or bracket, and 6 for too many tokens.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "core/text_line_tokenizer.h"
#include "support/temp_dir.h"

namespace {

// Copies the tokens into strings of its own, so the result does not depend on later reads.
std::vector<std::string> tokens(const TextLineTokenizer& t)
{
    std::vector<std::string> out;
    for (int i = 0; i < t.GetTokenCount(); ++i) {
        out.emplace_back(t.GetToken(i));
    }
    return out;
}

struct LineCase {
    const char* name;
    std::string line;
    int status;
    // For a failing status, the tokens finished before the fault: "a [b c" still gives "a".
    std::vector<std::string> tokens;
};

// Quotes that open a token are dropped, while quotes met inside a word stay and still protect
// spaces. Brackets stay in the token, and the first closing one ends it. The byte B0 comes back as
// its two-byte UTF-8 form; its literal is split before the C, which would otherwise be read as
// another hex digit.
const LineCase kLineCases[] = {
    {"Words", "FEED_MOVE # x", 0, {"FEED_MOVE", "#", "x"}},
    {"Bracketed", "VAR X = [X|A|X|1.0]", 0, {"VAR", "X", "=", "[X|A|X|1.0]"}},
    {"QuotedWithSpace", "\"G0 X\" Y", 0, {"G0 X", "Y"}},
    {"QuotedThenWord", "\"ab\"cd", 0, {"ab", "cd"}},
    {"EmptyQuotes", "a \"\" b", 0, {"a", "", "b"}},
    {"WordRunsIntoQuotes", "NAME=\"my post\" next", 0, {"NAME=\"my post\"", "next"}},
    {"OpenQuoteInWordTakesRest", "a\"b c d", 0, {"a\"b c d"}},
    {"BracketKeepsSpaces", "[a b] c", 0, {"[a b]", "c"}},
    {"BracketsDoNotNest", "[a [b] c]", 0, {"[a [b]", "c]"}},
    {"TabsSeparate", "a\tb \t c", 0, {"a", "b", "c"}},
    {"CommentMarkLaterIsText", "a + b | c", 0, {"a", "+", "b", "|", "c"}},
    {"UnclosedQuote", "a \"b c", 4, {"a"}},
    {"UnclosedBracket", "a [b c", 5, {"a"}},
    {"AnsiBytes", "Temp \xB0" "C", 0, {"Temp", "\xC2\xB0" "C"}},
};

class TokenizerLines : public testing::TestWithParam<LineCase> {};

TEST_P(TokenizerLines, SplitsLikeTheTable)
{
    TempDir dir;
    std::string path = (dir / "t.pp").string();
    // The unnamed stream closes at the end of this statement, so the whole file is on disk before
    // the tokenizer opens it.
    std::ofstream(path, std::ios::binary) << GetParam().line << "\r\nnext line\r\n";
    TextLineTokenizer t(path.c_str(), "|+#");
    ASSERT_EQ(t.GetStatus(), 0);
    EXPECT_EQ(t.ReadLine(), GetParam().status);
    EXPECT_EQ(t.GetStatus(), GetParam().status);
    EXPECT_EQ(tokens(t), GetParam().tokens);
    EXPECT_EQ(t.GetLineNumber(), 1);
    // A malformed line leaves the file open: the next line still reads.
    EXPECT_EQ(t.ReadLine(), 0);
    EXPECT_EQ(tokens(t), (std::vector<std::string>{"next", "line"}));
    EXPECT_EQ(t.ReadLine(), 3);
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Table, TokenizerLines, testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Tokenizer, CommentsBlanksAndLineNumbers)
{
    TempDir dir;
    std::string path = (dir / "t.pp").string();
    std::ofstream(path, std::ios::binary) << "+ comment\n"
                                             "   # indented comment\n"
                                             " \t \n"
                                             "\n"
                                             "| bar comment\n"
                                             "  first   line  \r\n"
                                             "second\n"
                                             "last";
    TextLineTokenizer t(path.c_str(), "|+#");
    EXPECT_EQ(t.ReadLine(), 0);
    // Skipped lines count too: three comments and two blank lines come before this one.
    EXPECT_EQ(t.GetLineNumber(), 6);
    // The line is trimmed at both ends, but its inner spacing stays.
    EXPECT_EQ(t.GetLine(), "first   line");
    EXPECT_EQ(tokens(t), (std::vector<std::string>{"first", "line"}));
    EXPECT_EQ(t.ReadLine(), 0);
    EXPECT_EQ(t.GetLineNumber(), 7);
    EXPECT_EQ(t.ReadLine(), 0);
    EXPECT_EQ(tokens(t), (std::vector<std::string>{"last"}));
    EXPECT_EQ(t.ReadLine(), 3);
    EXPECT_EQ(t.GetTokenCount(), 0);
    EXPECT_EQ(t.ReadLine(), 3);
    // An index past the last token gives an empty string, not null.
    EXPECT_STREQ(t.GetToken(0), "");
}

TEST(Tokenizer, WithoutCommentCharactersEveryLineCounts)
{
    TempDir dir;
    std::string path = (dir / "t.txt").string();
    std::ofstream(path, std::ios::binary) << "# not a comment\n";
    TextLineTokenizer t(path.c_str(), nullptr);
    EXPECT_EQ(t.ReadLine(), 0);
    EXPECT_EQ(tokens(t), (std::vector<std::string>{"#", "not", "a", "comment"}));
}

TEST(Tokenizer, TokenLimit)
{
    TempDir dir;
    std::string path = (dir / "t.pp").string();
    std::string line98;
    for (int i = 0; i < 98; ++i) line98 += "t" + std::to_string(i) + " ";
    // The trailing space adds no token, so the first line holds exactly 98 and "extra" is the
    // 99th.
    std::ofstream(path, std::ios::binary) << line98 << "\n" << line98 << "extra\n";
    TextLineTokenizer t(path.c_str(), "#");
    EXPECT_EQ(t.ReadLine(), 0);
    EXPECT_EQ(t.GetTokenCount(), 98);
    EXPECT_EQ(t.ReadLine(), 6);
    EXPECT_EQ(t.GetTokenCount(), 98);
    EXPECT_STREQ(t.GetToken(97), "t97");
}

TEST(Tokenizer, LongLinesArriveInPieces)
{
    TempDir dir;
    std::string path = (dir / "t.pp").string();
    std::string word(5000, 'w');
    std::ofstream(path, std::ios::binary) << word << "\nend\n";
    TextLineTokenizer t(path.c_str(), "#");
    EXPECT_EQ(t.ReadLine(), 0);
    // The 5000 characters arrive as 4095 and then 905. Each piece counts as a line, so "end", the
    // file's second line, is numbered 3.
    EXPECT_EQ(std::string(t.GetToken(0)).size(), 4095u);
    EXPECT_EQ(t.ReadLine(), 0);
    EXPECT_EQ(std::string(t.GetToken(0)).size(), 5000u - 4095u);
    EXPECT_EQ(t.GetLineNumber(), 2);
    EXPECT_EQ(t.ReadLine(), 0);
    EXPECT_STREQ(t.GetToken(0), "end");
    EXPECT_EQ(t.GetLineNumber(), 3);
}

TEST(Tokenizer, MissingNameOrFile)
{
    TextLineTokenizer none(nullptr, "#");
    EXPECT_EQ(none.GetStatus(), 1);
    // Without a file, reading answers as it does at the end of one.
    EXPECT_EQ(none.ReadLine(), 3);
    TextLineTokenizer missing("/nonexistent/folder/file.pp", "#");
    EXPECT_EQ(missing.GetStatus(), 2);
    EXPECT_EQ(missing.GetFileName(), "/nonexistent/folder/file.pp");
}

}  // namespace
