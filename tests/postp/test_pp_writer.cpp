/*
 * Runs the post-processor against real files and checks what ends up on disk and what its steps
 * answer. A run sets an output path in a header, calls Begin, sends moves or next toolpaths, and
 * calls End. The text goes to a temporary file beside the target, which takes the target's place
 * at End and is removed when writing fails or the object is destroyed early. The fixture gives
 * each test its own folders, so counting directory entries shows whether anything was left behind.
 * Spindle mapping, unit conversion and the checks between toolpaths are covered as well.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pp_job.h"
#include "postp/config_post_processor.h"
#include "support/recording_message_service.h"
#include "support/temp_dir.h"
#include "support/file_contents.h"

namespace {

// The header prints the target path, its folder, its stem and its extension between bars, so one
// read of the file checks all four path variables. LINE_ENDING [10] ends lines with a single
// newline.
const char* const kPost =
    "POST_NAME = \"Writer\"\nFILE_EXTENSION = \"nc\"\nUNITS = \"MM\"\nLINE_ENDING = \"[10]\"\n"
    "begin HEADER\n\"([PATHNAME]|[TP_DIR]|[TP_FILENAME]|[TP_EXT])\"\n"
    "begin RAPID_MOVE\n\"G0 X[X] Y[Y] Z[Z]\"\n"
    "begin FEED_MOVE\n\"G1 X[X] Y[Y] Z[Z] F[F]\"\n"
    "begin FOOTER\n\"M30\"\n";

// A directory iterator also visits names that start with a dot, so the hidden temporary file is
// counted.
size_t entriesIn(const std::filesystem::path& folder)
{
    return static_cast<size_t>(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
}

class PpWriter : public testing::Test {
protected:
    void SetUp() override
    {
        m_ppPath = m_dir / "writer.pp";
        std::ofstream(m_ppPath, std::ios::binary) << kPost;
        std::filesystem::create_directory(m_dir / "out");
        // Only the folder is made here. A test that needs an old file at the target writes it
        // itself.
        m_target = m_dir / "out" / "job.nc";
    }

    // Each repeat adds five feed moves: four at Z -1 round the square and one that returns to the
    // first corner at Z -1.5.
    Job squareJob(int repeats) const
    {
        std::string text = "toolpath name=square feed=1000 plunge=300\nrapid 0 0 5\n";
        for (int i = 0; i < repeats; ++i)
            text += "feed 0 0 -1\nfeed 100 0 -1\nfeed 100 100 -1\nfeed 0 100 -1\nfeed 0 0 -1.5\n";
        return parseJob(text);
    }

    TempDir m_dir;
    std::filesystem::path m_ppPath;
    std::filesystem::path m_target;
};

TEST_F(PpWriter, WritesThroughATemporaryFileNamedForTheTarget)
{
    mcConfigPostProcessor post(m_ppPath);
    ASSERT_FALSE(post.failed());
    std::ofstream(m_target, std::ios::binary) << "the user's old file";
    ::chmod(m_target.c_str(), 0640);

    mcToolpathOutputHeader header;
    mcToolData tool;
    ASSERT_TRUE(header.SetFromToolpath("square", {}, &tool, true, {}));
    header.SetOutputPath(m_target.string());
    ASSERT_TRUE(post.Begin(header, nullptr));
    // While the output runs, the target is untouched and one hidden
    // temporary file stands beside it, so a killed save leaves nothing in a
    // listing.
    EXPECT_EQ(testfile::readText(m_target), "the user's old file");
    EXPECT_EQ(entriesIn(m_target.parent_path()), 2u);
    for (const auto& entry : std::filesystem::directory_iterator(m_target.parent_path()))
        if (entry.path() != m_target) {
            // With position 0, rfind matches only at the start, so this checks that the name is a
            // dot, the target's name and another dot before the rest.
            EXPECT_EQ(entry.path().filename().string().rfind(".job.nc.", 0), 0u) << entry.path();
        }
    // The refusal must not disturb the running output: End below still succeeds and the file holds
    // one header.
    EXPECT_FALSE(post.Begin(header, nullptr)) << "a second Begin while open";
    ASSERT_TRUE(post.End());

    const std::string folder = m_target.parent_path().string();
    // No move was sent, so only header and footer are written. The path variables name the target
    // even though the text went to the temporary file first.
    EXPECT_EQ(testfile::readText(m_target), "(" + m_target.string() + "|" + folder + "|job|.nc)\nM30\n");
    EXPECT_EQ(entriesIn(m_target.parent_path()), 1u);
    struct stat info {};
    ASSERT_EQ(::stat(m_target.c_str(), &info), 0);
    // st_mode also holds the file type, so the mask keeps just the permission bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u) << "a replaced file keeps its mode";
}

TEST_F(PpWriter, PathVariablesNameTheTarget)
{
    struct Case {
        std::string relative;
        std::string stem;
        std::string extension;
    };
    // The extension starts at the last dot of the file name, so two.dots.tap splits into two.dots
    // and .tap. The dot in the folder a.b must not count, and a leading dot belongs to the stem.
    const Case cases[] = {{"a.b/noext", "noext", ""}, {"a.b/two.dots.tap", "two.dots", ".tap"},
                          {"a.b/.hidden", ".hidden", ""}};
    std::filesystem::create_directory(m_dir / "a.b");
    for (const Case& c : cases) {
        mcConfigPostProcessor post(m_ppPath);
        const std::filesystem::path target = m_dir / c.relative;
        mcToolpathOutputHeader header;
        header.SetOutputPath(target.string());
        ASSERT_TRUE(post.Begin(header, nullptr));
        ASSERT_TRUE(post.End());
        EXPECT_EQ(testfile::readText(target), "(" + target.string() + "|" + (m_dir / "a.b").string() + "|" + c.stem + "|" +
                                        c.extension + ")\nM30\n");
    }
}

TEST_F(PpWriter, ALinkedTargetKeepsItsLink)
{
    const auto real = m_dir / "real.nc";
    std::ofstream(real) << "old";
    std::filesystem::create_symlink(real, m_target);
    mcConfigPostProcessor post(m_ppPath);
    mcToolpathOutputHeader header;
    header.SetOutputPath(m_target.string());
    ASSERT_TRUE(post.Begin(header, nullptr));
    ASSERT_TRUE(post.End());
    // Renaming the temporary file over m_target itself would turn the link into a plain file and
    // leave real.nc with its old text. This check and the next rule out both.
    EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(m_target)));
    // The header names the path the user chose.
    EXPECT_EQ(testfile::readText(real), "(" + m_target.string() + "|" + m_target.parent_path().string() + "|job|.nc)\nM30\n");
}

TEST_F(PpWriter, NewFileGetsTheUsualMode)
{
    mcConfigPostProcessor post(m_ppPath);
    mcToolpathOutputHeader header;
    header.SetOutputPath(m_target.string());
    ASSERT_TRUE(post.Begin(header, nullptr));
    ASSERT_TRUE(post.End());
    // umask can be read only by setting it, so the mask is set to 0 and put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat info {};
    ASSERT_EQ(::stat(m_target.c_str(), &info), 0);
    // With a umask of 022, for example, the new file must have mode 0644.
    EXPECT_EQ(info.st_mode & 07777, 0666u & ~mask);
}

TEST_F(PpWriter, DestroyedBeforeEndLeavesTheTargetAsItWas)
{
    std::ofstream(m_target, std::ios::binary) << "keep me";
    {
        mcConfigPostProcessor post(m_ppPath);
        mcToolpathOutputHeader header;
        mcToolData tool;
        header.SetFromToolpath("square", {}, &tool, true, {});
        header.SetOutputPath(m_target.string());
        ASSERT_TRUE(post.Begin(header, nullptr));
        mcToolpathOutputMove move;
        move.z = 5;
        // The block ends without a call to End, so the destructor alone has to drop the temporary
        // file before the checks below.
        ASSERT_TRUE(post.OutputMove(move, true));
    }
    EXPECT_EQ(testfile::readText(m_target), "keep me");
    EXPECT_EQ(entriesIn(m_target.parent_path()), 1u);
}

TEST_F(PpWriter, BeginRefusals)
{
    // The service is not passed to the post-processor; it records the boxes shown while it is
    // alive, so it must be declared before the objects under test.
    RecordingMessageService messages;
    mcToolpathOutputHeader header;
    {
        // One object takes all three refusals, so a failed Begin must leave it closed and ready
        // for another try.
        mcConfigPostProcessor post(m_ppPath);
        EXPECT_FALSE(post.Begin(header, nullptr)) << "no output path";
        header.SetOutputPath((m_dir / "out").string());
        EXPECT_FALSE(post.Begin(header, nullptr)) << "the target is a folder";
        header.SetOutputPath((m_dir / "missing" / "job.nc").string());
        EXPECT_FALSE(post.Begin(header, nullptr)) << "the folder does not exist";
        EXPECT_TRUE(post.End()) << "End without an open file";
    }
    {
        const auto broken = m_dir / "broken.pp";
        std::ofstream(broken) << "UNITS = MM\n";
        mcConfigPostProcessor post(broken);
        ASSERT_TRUE(post.failed());
        header.SetOutputPath(m_target.string());
        EXPECT_FALSE(post.Begin(header, nullptr)) << "a failed post-processor";
    }
    EXPECT_FALSE(std::filesystem::exists(m_target));
    EXPECT_EQ(entriesIn(m_dir / "out"), 0u);
    EXPECT_TRUE(messages.shown.size() == 1u) << "only the broken file's own box";
}

TEST_F(PpWriter, ReadOnlyTargetIsRefused)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser may write any file";
    std::ofstream(m_target) << "read only";
    ::chmod(m_target.c_str(), 0444);
    mcConfigPostProcessor post(m_ppPath);
    mcToolpathOutputHeader header;
    header.SetOutputPath(m_target.string());
    // Replacing a file by a rename needs write permission on the folder only, so the target's own
    // mode has to be respected separately, or the read-only file would be replaced.
    EXPECT_FALSE(post.Begin(header, nullptr));
    EXPECT_EQ(testfile::readText(m_target), "read only");
}

// A full disk, made with a file-size limit in a child process so nothing
// else of the test run is limited.
TEST_F(PpWriter, WriteFailureIsReportedAndLeavesTheTargetAlone)
{
    std::ofstream(m_target, std::ios::binary) << "the user's old file";
    // Each feed line has at least 10 literal characters and a newline, so 2000 moves make over
    // 22000 bytes against a limit of 4096.
    const Job job = squareJob(400);  // far more than the limit below
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Writing past the limit raises SIGXFSZ, which by default ends the process. With the
        // signal ignored the write fails with an error that the writer can report.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 4096;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // Test failures recorded in the child would not reach the parent, so each check owns one
        // bit of the exit status: 6 would mean that checks 2 and 4 failed. Leaving by _exit skips
        // the exit handlers and the stdio buffers copied by the fork.
        int failures = 0;
        {
            // The object lives in a block of its own so that its destructor has run before the
            // folder is counted.
            mcConfigPostProcessor post(m_ppPath);
            const JobRunResult result = runJob(post, job, m_target.string());
            if (!result.begin)
                failures |= 1;
            // The error may show at a move or only at End, when buffered text is written out, so a
            // false answer from either is enough.
            if (result.allMoves && result.end)
                failures |= 2;  // the failure must be reported
        }
        if (testfile::readText(m_target) != "the user's old file")
            failures |= 4;
        if (entriesIn(m_target.parent_path()) != 1)
            failures |= 8;  // the temporary file must be gone
        ::_exit(failures);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit status has a meaning only after a normal exit, so a child ended by a signal must
    // fail here first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(PpWriter, UnknownMoveKindAnswersFalse)
{
    mcConfigPostProcessor post(m_ppPath);
    mcToolpathOutputHeader header;
    header.SetOutputPath(m_target.string());
    ASSERT_TRUE(post.Begin(header, nullptr));
    mcToolpathOutputMove move;
    // No move section belongs to kind 6. The position still reaches the variables, so X reads 12
    // afterwards although nothing is written, and End still succeeds because the refusal is not a
    // write error.
    move.kind = 6;
    move.x = 12.0;
    EXPECT_FALSE(post.OutputMove(move, false));
    bool changed = false;
    EXPECT_EQ(post.variables().numeric(mcPP_Var::XPosition).GetValue(changed), 12.0);
    ASSERT_TRUE(post.End());
    EXPECT_EQ(testfile::readText(m_target), "(" + m_target.string() + "|" + m_target.parent_path().string() + "|job|.nc)\nM30\n")
        << "no move section was written";
}

TEST_F(PpWriter, SpindleSpeedRange)
{
    const auto ppPath = m_dir / "spindle.pp";
    // The first pair is the output range and the second the speed range, so 12000 gives 12000 *
    // 1000 / 24000 = 500. Results round to the nearest whole number: 13 gives 0.54, so 1, and 1
    // gives 0.04, so 0. Speeds above the range stop at 1000, while -5 comes back unchanged.
    std::ofstream(ppPath) << "SPINDLE_SPEED_RANGE = 0 1000 0 24000\n" << kPost;
    mcConfigPostProcessor post(ppPath);
    ASSERT_FALSE(post.failed());
    const std::pair<int, int> cases[] = {{12000, 500}, {24000, 1000}, {30000, 1000}, {0, 0},
                                         {-5, -5},     {1, 0},        {13, 1},       {23999, 1000}};
    for (const auto& [speed, output] : cases)
        EXPECT_EQ(post.MapSpindleSpeed(speed), output) << speed;

    mcConfigPostProcessor plain(m_ppPath);
    // Without a range in the post file the speed passes through as it is.
    EXPECT_EQ(plain.MapSpindleSpeed(123456), 123456);

    // Ranges spanning the whole int range from a file must not overflow.
    const auto widePath = m_dir / "wide.pp";
    // Each range is 4294967295 wide, which does not fit an int. For speed 1 the distance from the
    // low end times that width even exceeds a signed 64-bit integer, so the order and type of the
    // arithmetic matter.
    std::ofstream(widePath) << "SPINDLE_SPEED_RANGE = -2147483648 2147483647 -2147483648 2147483647\n" << kPost;
    mcConfigPostProcessor wide(widePath);
    ASSERT_FALSE(wide.failed());
    EXPECT_EQ(wide.MapSpindleSpeed(1), 1);
    EXPECT_EQ(wide.MapSpindleSpeed(2147483647), 2147483647);
}

TEST_F(PpWriter, LengthsConvertThroughSinglePrecision)
{
    mcConfigPostProcessor post(m_ppPath);
    mcToolpathOutputHeader header;
    header.unitsMm = false;
    header.SetOutputPath(m_target.string());
    ASSERT_TRUE(post.Begin(header, nullptr));
    // The nearest float to 25.4 is 25.399999618530273 as a double, so this exact comparison fails
    // if the factor is applied in double precision.
    EXPECT_EQ(post.ConvertLength(1.0), 25.399999618530273);
    EXPECT_EQ(post.ConvertLength(0.1), static_cast<double>(static_cast<float>(0.1f * 25.4f)));
    // This changes the caller's header after Begin, and ConvertLength follows it. The
    // post-processor therefore looks at that header during the run, and the header must stay alive
    // until End.
    header.unitsMm = true;
    EXPECT_EQ(post.ConvertLength(0.1), static_cast<double>(0.1f));
    ASSERT_TRUE(post.End());
}

}  // namespace

namespace {

TEST(PpNextToolpath, AnswerDependsOnSectionsPresent)
{
    struct Case {
        const char* name;
        const char* sections;
        int nextTool;
        float nextHomeA;
        bool answer;
        size_t boxes;
    };
    // A missing TOOLCHANGE section gives false without a box, while a missing index section shows
    // one. NEW_SEGMENT turns both answers into true, yet the index box still appears. A turn of
    // 0.0009 is too small to count as an index move.
    const Case cases[] = {
        {"same tool", "", 1, 0.0f, true, 0},
        {"tool change without section", "", 2, 0.0f, false, 0},
        {"tool change with section", "begin TOOLCHANGE\nM6\n", 2, 0.0f, true, 0},
        {"tool change, new segment only", "begin NEW_SEGMENT\nseg\n", 2, 0.0f, true, 0},
        {"index without section", "", 1, 45.0f, false, 1},
        {"index without section, new segment", "begin NEW_SEGMENT\nseg\n", 1, 45.0f, true, 1},
        {"index with section", "begin ROTARY_A_INDEX\nA\n", 1, 45.0f, true, 0},
        {"index within tolerance", "", 1, 0.0009f, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto ppPath = dir / "next.pp";
        std::ofstream(ppPath) << "POST_NAME = n\nFILE_EXTENSION = nc\nUNITS = MM\nROTARY_SUPPORT = YES\n"
                              << c.sections << "begin FEED_MOVE\nG1\n";
        RecordingMessageService messages;
        mcConfigPostProcessor post(ppPath);
        ASSERT_FALSE(post.failed()) << post.errorText();
        mcToolpathOutputHeader header;
        mcToolData tool;
        tool.toolNumber = 1;
        header.SetFromToolpath("first", {}, &tool, true, {});
        header.SetOutputPath((dir / "job.nc").string());
        ASSERT_TRUE(post.Begin(header, nullptr));
        // The same tool and header objects are refilled for the second toolpath, so the first tool
        // number and angle must have been kept aside for the comparison.
        tool.toolNumber = c.nextTool;
        mcToolpathPosData pos;
        pos.homeA = c.nextHomeA;
        header.SetFromToolpath("second", pos, &tool, true, {});
        EXPECT_EQ(post.NextToolpath(header), c.answer);
        ASSERT_EQ(messages.shown.size(), c.boxes);
        if (c.boxes == 1) {
            EXPECT_EQ(messages.shown[0].text, "ERROR: Attempt to output index file through non-indexed PP");
        }
        bool changed = false;
        // The previous tool stays 1 in each case, whether the step was accepted or refused.
        EXPECT_EQ(post.variables().numeric(mcPP_Var::PreviousToolNumber).GetValue(changed), 1.0);
        // A refused step does not close the output, so End still completes the file and stopping
        // is left to the caller.
        EXPECT_TRUE(post.End());
    }
}

}  // namespace
