// Command lines split into words without a shell.
#include <gtest/gtest.h>

#include "platform/process_start.h"

TEST(CommandWords, SplitAtBlanksWithDoubleQuotesGrouping)
{
    using Words = std::vector<std::string>;
    const struct {
        const char* line;
        Words words;
    } cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"a b\tc", {"a", "b", "c"}},
        {"  lead and trail  ", {"lead", "and", "trail"}},
        {"\"two words\" three", {"two words", "three"}},
        {"pre\"fix ed\"post", {"prefix edpost"}},
        {"\"\" empty", {"", "empty"}},
        {"\"unclosed to the end", {"unclosed to the end"}},
        {"C:\\Program Files\\x.exe %s", {"C:\\Program", "Files\\x.exe", "%s"}},
        {"100% 'single' $HOME `cmd` ;|&", {"100%", "'single'", "$HOME", "`cmd`", ";|&"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utSplitCommandWords(c.line), c.words) << c.line;
}

TEST(DetachedProgram, MissingProgramDoesNotStart)
{
    EXPECT_FALSE(utStartDetachedProgram("", {}));
    EXPECT_FALSE(utStartDetachedProgram("/nonexistent/brantol-no-such-program", {"x"}));
}
