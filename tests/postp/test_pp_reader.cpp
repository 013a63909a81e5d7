/*
 * Feeds small post-processor texts to mcConfigPostProcessor and checks the message boxes it shows,
 * the settings it ends up with and the lines its sections write. Most tests go through read(),
 * which saves the text to a file, constructs the post from it and hands back the post together
 * with the messages recorded meanwhile. Expected boxes are built by box() from the same path. The
 * later tests also change variables of a loaded post and write a section line, to show what a
 * parsed line keeps hold of.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "postp/config_post_processor.h"
#include "support/recording_message_service.h"
#include "support/temp_dir.h"

namespace {

const char* const kValidStart =
    "POST_NAME = \"Test post\"\n"
    "FILE_EXTENSION = \"nc\"\n"
    "UNITS = \"MM\"\n";

// Holds what a test needs once the recorder inside read() is gone: the post itself, the message
// texts in the order shown, and the path, which is part of every error box.
struct ReadResult {
    std::unique_ptr<mcConfigPostProcessor> post;
    std::vector<std::string> messages;
    std::filesystem::path path;
};

class PpReader : public testing::Test {
protected:
    // Each call writes the same test.pp, so a second call in one test replaces the file of the
    // first.
    ReadResult read(const std::string& text)
    {
        ReadResult result;
        result.path = m_dir / "test.pp";
        // The temporary stream is flushed and closed at the end of this statement, before the post
        // opens the file. Binary mode keeps each \n as the single character the test wrote.
        std::ofstream(result.path, std::ios::binary) << text;
        // The recorder is not passed to the post, so it has to exist before the constructor runs.
        // Boxes shown after read() returns are not in the result.
        RecordingMessageService messages;
        result.post = std::make_unique<mcConfigPostProcessor>(result.path);
        for (const auto& request : messages.shown) {
            EXPECT_EQ(request.kind, MessageKind::Plain);
            EXPECT_EQ(request.style, MB_OK);
            result.messages.push_back(request.text);
        }
        return result;
    }

    TempDir m_dir;
};

// The five lines of an error box.
std::string box(const std::string& title, const std::string& message, int line, const std::filesystem::path& path,
                const std::string& lineText)
{
    return title + "\n" + message + "\nOn line " + std::to_string(line) + " of file\n" + path.string() + "\n" +
           lineText;
}

TEST_F(PpReader, BrokenFilesGiveTheirMessageWithThePhysicalLine)
{
    // The title is compared with its letter case: a VAR line lacking = is reported as "var", one
    // with a wrong token count as "VAR".
    struct Case {
        const char* name;
        std::string text;
        const char* title;
        const char* message;
        int line;
        std::string lineText;
    };
    const std::string valid = kValidStart;
    const std::string feed = "begin FEED_MOVE\n\"G1 [X] [Y] [Z]\"\n";
    // Line numbers count blank and comment lines too. The checks made at the end of the file stop
    // at the first thing missing, UNITS before the others, so the cases for a missing POST_NAME,
    // FILE_EXTENSION or FEED_MOVE must supply UNITS. In the 5000 character case the first piece is
    // the quote and 4094 letters, 4095 in all, and has no closing quote. The spindle limits must
    // differ: 24000 as both lowest and highest speed is refused.
    const Case cases[] = {
        // Errors found at the end of the file show the last line read that was no comment.
        {"only comments", "| one\n\n+ two\n   # three\n", "Config File", "No UNITS = directive found in file", 4,
         ""},
        {"no blanks around =", "POST_NAME=\"x\"\n", "Config File", "Unknown statement found in file", 1,
         "POST_NAME=\"x\""},
        {"blank on one side", "\n\nPOST_NAME =\"x\"\n", "POST_NAME", "Wrong number of tokens", 3, "POST_NAME =\"x\""},
        {"= misplaced", "FILE_EXTENSION nc =\n", "FILE_EXTENSION", "No = sign in correct position", 1,
         "FILE_EXTENSION nc ="},
        {"bad units", "UNITS = FEET\n", "UNITS", "Units must be either MM or INCHES", 1, "UNITS = FEET"},
        {"negative line number", "LINE_NUMBER_START = -5\n", "LINE_NUMBER_START", "Invalid integer", 1,
         "LINE_NUMBER_START = -5"},
        {"line number overflow", "LINE_NUMBER_MAXIMUM = 99999999999\n", "LINE_NUMBER_MAXIMUM", "Invalid integer", 1,
         "LINE_NUMBER_MAXIMUM = 99999999999"},
        {"var without =", "VAR X_POSITION [X|A||1.3] x\n", "var", "No = sign in correct position", 1,
         "VAR X_POSITION [X|A||1.3] x"},
        {"var token count", "VAR X_POSITION =\n", "VAR", "Wrong number of tokens", 1, "VAR X_POSITION ="},
        {"var unknown", "VAR NOPE = [X|A||1.3]\n", "var =", "Unknown variable name specified", 1,
         "VAR NOPE = [X|A||1.3]"},
        {"var of a text", "VAR TOOL_NAME = [X|A||1.3]\n", "var =", "Format can not be specified for this variable", 1,
         "VAR TOOL_NAME = [X|A||1.3]"},
        {"var format", "VAR X_POSITION = [X|Q||1.3]\n", "var =",
         "Format Error: Output Always/Changed flag should be A or C", 1, "VAR X_POSITION = [X|Q||1.3]"},
        {"unknown section", valid + "begin NOSUCH\n", "begin", "Unknown section name for begin", 4, "begin NOSUCH"},
        {"begin token count", valid + "BEGIN FEED_MOVE now\n", "BEGIN", "Wrong number of tokens", 4,
         "BEGIN FEED_MOVE now"},
        {"statement after begin", valid + feed + "LINE_ENDING = \"[13]\"\n", "begin",
         "Expected 'begin SECTION' to terminate current section", 6, "LINE_ENDING = \"[13]\""},
        {"unknown variable in a line", valid + "begin FEED_MOVE\n\"G1 [X_POSITION]\"\n", "X_POSITION",
         "Unknown variable name", 5, "\"G1 [X_POSITION]\""},
        {"bad character", valid + "begin HEADER\n\"[256]\"\n", "line", "Invalid value for character constant", 5,
         "\"[256]\""},
        // A longer line is read in pieces of 4095 characters, each counted as a line.
        {"line of 5000 characters", valid + "begin FEED_MOVE\n\"" + std::string(5000, 'a') + "\"\n", "Config File",
         "No closing quote found on line", 5, "\"" + std::string(4094, 'a')},
        {"open quote", "POST_NAME = \"abc\n", "Config File", "No closing quote found on line", 1, "POST_NAME = \"abc"},
        {"open bracket", "VAR X_POSITION = [X|A||1.3\n", "Config File", "No closing bracket found on line", 1,
         "VAR X_POSITION = [X|A||1.3"},
        {"print direct", "PRINT_DIRECT = MAYBE\n", "PRINT_DIRECT", "PRINT_DIRECT must be either YES or NO", 1,
         "PRINT_DIRECT = MAYBE"},
        {"rotary support", "ROTARY_SUPPORT = 1\n", "ROTARY_SUPPORT", "ROTARY_SUPPORT must be either YES or NO", 1,
         "ROTARY_SUPPORT = 1"},
        {"wrap x", "ROTARY_WRAP_X = ON\n", "ROTARY_WRAP_X", "ROTARY_WRAP_X must be either YES or NO", 1,
         "ROTARY_WRAP_X = ON"},
        {"wrap y", "ROTARY_WRAP_Y = ON\n", "ROTARY_WRAP_Y", "ROTARY_WRAP_Y must be either YES or NO", 1,
         "ROTARY_WRAP_Y = ON"},
        {"spindle outputs high first", "SPINDLE_SPEED_RANGE = 1000 0 0 24000\n", "SPINDLE_SPEED_RANGE",
         "Max output value must be greater than min output value", 1, "SPINDLE_SPEED_RANGE = 1000 0 0 24000"},
        {"spindle speeds high first", "SPINDLE_SPEED_RANGE = 0 1000 24000 24000\n", "SPINDLE_SPEED_RANGE",
         "Max real rpm must be greater than min real rpm", 1, "SPINDLE_SPEED_RANGE = 0 1000 24000 24000"},
        {"no post name", "UNITS = MM\nFILE_EXTENSION = nc\n" + feed, "Config File",
         "No POST_NAME = directive found in file", 4, "\"G1 [X] [Y] [Z]\""},
        {"no extension", "UNITS = MM\nPOST_NAME = x\n" + feed, "Config File",
         "No FILE_EXTENSION = directive found in file", 4, "\"G1 [X] [Y] [Z]\""},
        {"no feed move", valid + "begin RAPID_MOVE\n\"G0 [X]\"\n", "Config File", "No FEED_MOVE section found in file",
         5, "\"G0 [X]\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadResult result = read(c.text);
        EXPECT_TRUE(result.post->failed());
        // Exactly one box: reading stops at the first error. The assertion also guards the index
        // below, and its failure ends the whole loop, not just this case.
        ASSERT_EQ(result.messages.size(), 1u);
        EXPECT_EQ(result.messages[0], box(c.title, c.message, c.line, result.path, c.lineText));
        // The post keeps the complete box text, path and line included, not only the message.
        EXPECT_EQ(result.post->errorText(), result.messages[0]);
    }
}

TEST_F(PpReader, TooManyTokens)
{
    std::string tokens98;
    // Each token brings its own blank, so the text ends in one. That trailing blank adds no token,
    // and one more "t" makes exactly 99.
    for (int i = 0; i < 98; ++i)
        tokens98 += "t ";
    // 98 tokens are read (and then name no statement); 99 are too many.
    auto head = [](const std::string& text) { return text.substr(0, text.find("\nOn line")); };
    // Only title and message are compared, because head() cuts the box before "\nOn line" and so
    // drops the path and the long line. at(0) throws if no box was shown, where [0] would be
    // undefined.
    EXPECT_EQ(head(read(tokens98 + "\n").messages.at(0)), "Config File\nUnknown statement found in file");
    EXPECT_EQ(head(read(tokens98 + "t\n").messages.at(0)), "Config File\nToo many tokens on line");
}

TEST_F(PpReader, SpindleRangeWithWrongCountShowsTwoBoxes)
{
    const ReadResult result = read("\nSPINDLE_SPEED_RANGE = 1 2 3\n");
    EXPECT_TRUE(result.post->failed());
    const std::string line = "SPINDLE_SPEED_RANGE = 1 2 3";
    ASSERT_EQ(result.messages.size(), 2u);
    EXPECT_EQ(result.messages[0], box("SPINDLE_SPEED_RANGE", "Wrong number of tokens", 2, result.path, line));
    // The second box has its hint in the message, which starts and ends with a line break of its
    // own. It is therefore longer than the usual five lines.
    EXPECT_EQ(result.messages[1],
              box("SPINDLE_SPEED_RANGE must be 4 integers seperated by spaces",
                  "\ne.g.\n\n   SPINDLE_SPEED_RANGE = min_output_value max_output_value min_real_rpm max_real_rpm\n",
                  2, result.path, line));
}

TEST_F(PpReader, MissingFileFailsToOpen)
{
    // read() can't be used here since it would create the file. The recorder again comes before
    // the post.
    RecordingMessageService messages;
    const std::filesystem::path path = m_dir / "absent.pp";
    mcConfigPostProcessor post(path);
    EXPECT_TRUE(post.failed());
    ASSERT_EQ(messages.shown.size(), 1u);
    // Nothing was read, so the line number is 0 and the line text is empty.
    EXPECT_EQ(messages.shown[0].text, box("Configurable PP", "Failed to open file", 0, path, ""));
}

TEST_F(PpReader, DefaultsHoldWhenTheFileSaysNothingElse)
{
    // Besides the three directives of kValidStart, a FEED_MOVE section is required; without it the
    // read fails and no defaults could be checked.
    const ReadResult result = read(std::string(kValidStart) + "begin FEED_MOVE\nG1\n");
    ASSERT_FALSE(result.post->failed());
    EXPECT_TRUE(result.messages.empty());
    const mcConfigPostProcessor& post = *result.post;
    EXPECT_EQ(post.description(), "Test post");
    EXPECT_EQ(post.fileExtension(), "nc");
    EXPECT_TRUE(post.outputInMm());
    EXPECT_EQ(post.lineEnding(), "\r\n");
    EXPECT_EQ(post.lineNumberStart(), 10);
    EXPECT_EQ(post.lineNumberIncrement(), 1);
    EXPECT_EQ(post.lineNumberMaximum(), 999999);
    EXPECT_FALSE(post.printDirect());
    EXPECT_FALSE(post.rotarySupport());
    EXPECT_EQ(post.wrapMode(), mcPP_WrapMode::None);
    EXPECT_FALSE(post.spindleRange().enabled);
    EXPECT_EQ(post.directOutput(), "");
    // A one-word line without quotes is an output line.
    ASSERT_NE(post.section(mcPP_Section::FeedMove), nullptr);
    EXPECT_EQ(post.section(mcPP_Section::FeedMove)->lines().size(), 1u);
    // The range starts at -1 on purpose: a number that is no feature must be answered with false
    // as well.
    for (int feature = -1; feature < 10; ++feature)
        EXPECT_FALSE(post.Supports(feature)) << feature;
}

TEST_F(PpReader, LowerCaseKeywordsAndSettings)
{
    // The keywords, section names and YES or INCHES values are matched without regard to case.
    // Both arc sections are present and no wrap is asked for, which arcs need in order to be
    // supported.
    const ReadResult result = read(
        "post_name = Lower\nfile_extension = tap\nunits = inches\nline_ending = \"[10]\"\n"
        "line_number_start = 100\nline_number_increment = 5\nline_number_maximum = 995\n"
        "print_direct = yes\nrotary_support = Yes\nspindle_speed_range = 0 1000 0 24000\n"
        "direct_output = \"Controller|load\"\n"
        "begin toolchange\n\"M6\"\nbegin rotary_a_index\n\"G0 [A]\"\n"
        "begin cw_arc_move\n\"G2\"\nbegin ccw_arc_move\n\"G3\"\nbegin feed_move\n\"G1\"\n");
    ASSERT_FALSE(result.post->failed()) << result.post->errorText();
    const mcConfigPostProcessor& post = *result.post;
    EXPECT_FALSE(post.outputInMm());
    // The setting keeps the text between the quotes as written; "[10]" turns into a character only
    // when a line is written.
    EXPECT_EQ(post.lineEnding(), "[10]");
    EXPECT_EQ(post.lineNumberStart(), 100);
    EXPECT_EQ(post.lineNumberIncrement(), 5);
    EXPECT_EQ(post.lineNumberMaximum(), 995);
    EXPECT_TRUE(post.spindleRange().enabled);
    // The four numbers are lowest output, highest output, lowest speed and highest speed, so 0
    // 1000 0 24000 gives 1000 here and 24000 below.
    EXPECT_EQ(post.spindleRange().maxOutput, 1000);
    EXPECT_EQ(post.spindleRange().maxSpeed, 24000);
    // Inside quotes the bar is ordinary text, while at the start of a line it makes a comment.
    EXPECT_EQ(post.GetDirectOutput(), "Controller|load");
    // The features are given as bare numbers, so renumbering the feature constants breaks these
    // two loops.
    for (int feature : {0, 1, 3, 4, 7, 8})
        EXPECT_TRUE(post.Supports(feature)) << feature;
    for (int feature : {2, 5, 6, 9})
        EXPECT_FALSE(post.Supports(feature)) << feature;
}

TEST_F(PpReader, WrapModes)
{
    // titles lists the directives expected to complain, in order; an empty list means that no box
    // may appear.
    struct Case {
        const char* name;
        const char* statements;
        mcPP_WrapMode mode;
        std::vector<std::string> titles;
    };
    // A second YES shows a box but still takes effect: X then Y ends as Y. Repeating X complains
    // too, although the mode stays the same. A NO after a YES neither complains nor takes the wrap
    // back.
    const Case cases[] = {
        {"x then y", "ROTARY_WRAP_X = YES\nROTARY_WRAP_Y = YES\n", mcPP_WrapMode::Y, {"ROTARY_WRAP_Y"}},
        {"x twice", "ROTARY_WRAP_X = YES\nROTARY_WRAP_X = yes\n", mcPP_WrapMode::X, {"ROTARY_WRAP_X"}},
        {"x then no", "ROTARY_WRAP_X = YES\nROTARY_WRAP_X = NO\n", mcPP_WrapMode::X, {}},
        {"y alone", "ROTARY_WRAP_Y = YES\n", mcPP_WrapMode::Y, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both arc sections are included so that the refusal of arcs checked below can only come
        // from the wrap mode.
        const ReadResult result =
            read(std::string(kValidStart) + c.statements + "begin CW_ARC_MOVE\nG2\nbegin CCW_ARC_MOVE\nG3\n"
                                                           "begin FEED_MOVE\nG1\n");
        // The "must be specified alone" box is a warning: it is shown, but the post stays usable.
        EXPECT_FALSE(result.post->failed());
        EXPECT_EQ(result.post->wrapMode(), c.mode);
        ASSERT_EQ(result.messages.size(), c.titles.size());
        for (size_t i = 0; i < c.titles.size(); ++i)
            EXPECT_EQ(result.messages[i].substr(0, result.messages[i].find("\nOn line")),
                      c.titles[i] + "\n" + c.titles[i] + " must be specified alone");
        // A wrapping post never takes arcs.
        EXPECT_FALSE(result.post->Supports(mcFeatureArcs));
        EXPECT_EQ(result.post->Supports(mcFeatureWrapX), c.mode == mcPP_WrapMode::X);
        EXPECT_EQ(result.post->Supports(mcFeatureWrapY), c.mode == mcPP_WrapMode::Y);
    }
}

TEST_F(PpReader, LaterSectionOfTheSameNameReplacesTheFirst)
{
    // HEADER stands between the two FEED_MOVE sections, and the second one is spelled in other
    // letter case, so neither distance nor spelling keeps them apart.
    const ReadResult result = read(std::string(kValidStart) +
                                   "begin FEED_MOVE\n\"one\"\n\"two\"\nbegin HEADER\n\"h\"\nBEGIN feed_move\n\"three\"\n");
    ASSERT_FALSE(result.post->failed());
    const mcPP_Paragraph* feed = result.post->section(mcPP_Section::FeedMove);
    ASSERT_NE(feed, nullptr);
    // One line, not three: the later section drops the earlier lines instead of adding to them.
    ASSERT_EQ(feed->lines().size(), 1u);
    std::string out;
    feed->lines()[0]->Write(out);
    // The line ending is the default \r\n, as the text sets none.
    EXPECT_EQ(out, "three\r\n");
}

TEST_F(PpReader, VarRenamesAVariableForLaterLinesOnly)
{
    // The fields between the bars are the short name, the A or C output flag, the text printed
    // before the number, and the number format.
    const ReadResult result = read(std::string(kValidStart) +
                                   "VAR X_POSITION = [X|A|X|1.1]\n"
                                   "begin HEADER\n\"[X]\"\n"
                                   "begin FEED_MOVE\n\"[X]\"\n");
    ASSERT_FALSE(result.post->failed());

    // Statements stand before the first section, so a rename after a section
    // cannot happen in one file: check the variable's side instead.
    auto& x = const_cast<mcPP_MasterVariables&>(result.post->variables()).numeric(mcPP_Var::XPosition);
    // SetFormat answers with something false when it accepts the text.
    ASSERT_FALSE(x.SetFormat("[XX|A|X=|1.2]"));
    x.SetValue(1.0);
    std::string out;
    result.post->section(mcPP_Section::FeedMove)->lines()[0]->Write(out);
    // The line was parsed as [X] and still prints after the rename, since it is tied to the
    // variable and not to its name. It uses the new prefix "X=" and two decimals, giving X=1.00.
    EXPECT_EQ(out, "X=1.00\r\n");
    EXPECT_EQ(result.post->variables().FindByShortName("XX"), &x);
    EXPECT_EQ(result.post->variables().FindByShortName("X"), nullptr);

    // Here the rename comes before the section, so X is no longer known when the line is parsed.
    const ReadResult renamed = read(std::string(kValidStart) +
                                    "VAR X_POSITION = [XPOS|A|X|1.1]\n"
                                    "begin FEED_MOVE\n\"[X]\"\n");
    ASSERT_EQ(renamed.messages.size(), 1u);
    // 23 is the length of the expected title, line break and message; a change of the wording
    // needs a new count.
    EXPECT_EQ(renamed.messages[0].substr(0, 23), "X\nUnknown variable name");
}

TEST_F(PpReader, LineEndingMayHoldCharactersAndVariables)
{
    // 59 is the semicolon and 10 the line feed, with the line number between them.
    const ReadResult result = read(std::string(kValidStart) + "LINE_ENDING = \"[59][N][10]\"\n" +
                                   "begin FEED_MOVE\n\"G1\"\n");
    ASSERT_FALSE(result.post->failed());
    auto& lineNumber = result.post->variables().numeric(mcPP_Var::LineNumber);
    // The value is set after the file was read, so the ending must look it up when the line is
    // written.
    lineNumber.SetValue(7);
    std::string out;
    result.post->section(mcPP_Section::FeedMove)->lines()[0]->Write(out);
    // The configured ending replaces the default completely: no \r is left.
    EXPECT_EQ(out, "G1;7\n");
}

}  // namespace
