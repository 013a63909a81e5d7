// The saver writing machine files from the job's toolpaths: which toolpaths
// go into the file, the steps between them, the file dialog's request, the
// settings and the messages of failed output.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/app_profile.h"
#include "postp/config_post_processor.h"
#include "postp/post_processor_list.h"
#include "saver_fixtures.h"
#include "support/recording_message_service.h"
#include "support/temp_dir.h"

using namespace saverfix;

namespace {

const std::filesystem::path kSaverCases = std::filesystem::path(BRANTOL_TEST_DATA) / "postp" / "saver";

// Tests compare a box with this text and the target path straight after it, so whatever follows
// the path may vary.
const char* const kWriteFailedStart = "Error occured while writing toolpath to file\n";

// There is no TOOLCHANGE, NEW_SEGMENT or index section here, so a step to another tool or angle is
// refused unless a test adds one.
const char* const kPlainPost =
    "POST_NAME = \"Plain\"\n"
    "FILE_EXTENSION = \"tap\"\n"
    "UNITS = \"MM\"\n"
    "LINE_ENDING = \"[10]\"\n"
    "begin HEADER\n\"( [TOOLPATH_NAME] )\"\n"
    "begin FEED_MOVE\n\"G1 X[X] Y[Y] Z[Z]\"\n"
    "begin FOOTER\n\"M30\"\n";

// The saver over a list of toolpaths and the post-processors of a folder.
struct SaverJob {
    ScopedConfigHome config;
    TempDir dir;
    RecordingMessageService messages;
    FakeToolpathList toolpaths;
    FakeDialogs dialogs;
    mcPostPList posts;
    ScopedSaverState saverState;  // no device chosen yet
    // The saver is given the addresses of the dialogs, toolpaths and posts. Members are destroyed
    // in reverse order, so it stays last in the struct and goes before the objects it points to.
    std::unique_ptr<TestSaver> saver;

    SaverJob()
    {
        std::filesystem::create_directories(dir / "PostP");
        saver = std::make_unique<TestSaver>(&dialogs);
        saver->SetToolpathList(&toolpaths);
        saver->SetPostList(&posts);
    }
    // Writes a post-processor into the folder; call loadPosts once all are there.
    std::string post(const std::string& fileName, const std::string& text)
    {
        const std::string path = (dir.path() / "PostP" / fileName).string();
        writeFile(path, text);
        return path;
    }
    // ASSERT_TRUE needs a function that returns void and leaves only this one, so a test carries
    // on after a failed load.
    void loadPosts() { ASSERT_TRUE(posts.Load(dir.path(), "PostP")); }
    std::string out(const std::string& name) const { return (dir.path() / name).string(); }
};

}  // namespace

TEST(ToolpathSaverFileName, FileNameCharactersBecomeUnderscores)
{
    // Each forbidden character gives its own underscore, with runs not merged, so q and x keep
    // their distance. Spaces, parentheses and the two-byte ß stay as they are, and an empty name
    // stays empty.
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"a:b/c", "a_b_c"},
        {"Profile 1", "Profile 1"},
        {"q:\"\\/'<>?*|^x", "q___________x"},
        {"", ""},
        {"Tasche (außen)", "Tasche (außen)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mcDefaultOutputFileName(c.name), c.expected) << c.name;
}

TEST(ToolpathSaverOutput, ThreeVisibleToolpathsGoIntoOneFileWithNewSegments)
{
    SaverJob job;
    job.post("segments.pp", readFile((kSaverCases / "three_visible" / "post.pp").string()));
    job.loadPosts();
    // The second argument is the tool number and the third the X where the cuts start, so the
    // coordinates tell in the file which toolpaths were written. All four use tool 1, so no tool
    // change is asked for between them.
    job.toolpaths.add(makeToolpath("Profile A", 1, 10.0f, 2));
    job.toolpaths.add(makeToolpath("Hidden", 1, 90.0f, 2), false);
    job.toolpaths.add(makeToolpath("Pocket B", 1, 30.0f, 2));
    job.toolpaths.add(makeToolpath("Drill C", 1, 50.0f, 2));
    job.toolpaths.current = 1;  // the hidden one: all-visible output does not start from the current toolpath

    const std::string target = job.out("job.nc");
    mcToolpathOutputHeader header;
    ASSERT_TRUE(job.saver->OutputToolpaths(target, job.posts.selected(), true, &header));
    // The whole file is compared, so a hidden toolpath, a missing segment or a changed order would
    // each show as a difference.
    EXPECT_EQ(readFile(target), readFile((kSaverCases / "three_visible" / "expected.nc").string()));
    EXPECT_TRUE(job.messages.shown.empty());
    // The header ends filled from the last toolpath, with the target's path.
    EXPECT_EQ(header.toolpathName, "Drill C");
    EXPECT_EQ(header.outputPath, target);
}

TEST(ToolpathSaverOutput, WithoutAllVisibleOnlyTheCurrentToolpathIsWrittenEvenWhenHidden)
{
    SaverJob job;
    job.post("plain.pp", kPlainPost);
    job.loadPosts();
    job.toolpaths.add(makeToolpath("Shown", 1, 10.0f, 1));
    job.toolpaths.add(makeToolpath("Current hidden", 1, 20.0f, 1), false);

    EXPECT_EQ(job.saver->GetFirstOutputToolpath(false), job.toolpaths.toolpaths[1].get());
    // With all-visible output off there is no next toolpath after the current one, so the file
    // holds just that one.
    EXPECT_EQ(job.saver->GetNextOutputToolpath(job.toolpaths.toolpaths[1].get(), false), nullptr);
    const std::string target = job.out("one.tap");
    mcToolpathOutputHeader header;
    ASSERT_TRUE(job.saver->OutputToolpaths(target, job.posts.selected(), false, &header));
    const std::string text = readFile(target);
    EXPECT_EQ(text.find("( Shown )"), std::string::npos);
    // A match at position 0 means the file opens with the header of the current toolpath and goes
    // straight on to its first cut, with nothing from the toolpath before it.
    EXPECT_EQ(text.rfind("( Current hidden )\nG1 X20.000", 0), 0u) << text;
}

TEST(ToolpathSaverOutput, OutputToolpathsRefusesMissingArguments)
{
    SaverJob job;
    job.post("plain.pp", kPlainPost);
    job.loadPosts();
    mcToolpathOutputHeader header;
    // No toolpaths yet.
    EXPECT_FALSE(job.saver->OutputToolpaths(job.out("a.tap"), job.posts.selected(), false, &header));
    // From here on a toolpath exists, so each refusal below has one cause: first the empty path,
    // then the null header.
    job.toolpaths.add(makeToolpath("A", 1, 10.0f, 1));
    EXPECT_FALSE(job.saver->OutputToolpaths("", job.posts.selected(), false, &header));
    EXPECT_FALSE(job.saver->OutputToolpaths(job.out("a.tap"), job.posts.selected(), false, nullptr));
    // The refusals speak through the answer alone: no box is shown and no file is made.
    EXPECT_TRUE(job.messages.shown.empty());
    EXPECT_FALSE(std::filesystem::exists(job.out("a.tap")));
}

TEST(ToolpathSaverSave, SaveAsksForTheFileAndStoresTheChoices)
{
    SaverJob job;
    job.post("plain.pp", kPlainPost);
    job.loadPosts();
    job.toolpaths.add(makeToolpath("a:b/c", 1, 10.0f, 1));
    // The fake dialog records each request and answers with this path, as if the user had picked
    // it.
    job.dialogs.savePath = job.out("saved.tap");
    // The choice is made before OnInitDialog and has to survive it, since the stored setting is
    // checked at the end.
    job.saver->allVisible = true;
    ASSERT_TRUE(job.saver->OnInitDialog());
    job.saver->OnSave();

    ASSERT_EQ(job.dialogs.requests.size(), 1u);
    const mcSaveFileRequest& request = job.dialogs.requests[0];
    // Only the suggested file name has its characters replaced; the header written into the file
    // below keeps a:b/c.
    EXPECT_EQ(request.defaultFileName, "a_b_c");
    EXPECT_EQ(request.defaultExtension, "tap");
    // The filter is a label and a pattern parted by a bar, closed by two bars. Both come from the
    // post file's name and extension.
    EXPECT_EQ(request.filter, "Plain|*.tap||");
    EXPECT_TRUE(request.hideReadOnly);
    EXPECT_TRUE(request.overwritePrompt);
    EXPECT_EQ(readFile(*job.dialogs.savePath).rfind("( a:b/c )\n", 0), 0u);
    EXPECT_TRUE(job.messages.shown.empty());
    // The defaults passed to these reads differ from the expected values (-1 against 0, false
    // against true, true against false), so a setting that was never stored fails the test.
    EXPECT_EQ(GetAppProfileInt("Toolpaths", "DefaultPP_Index", -1), 0);
    EXPECT_TRUE(GetAppProfileBool("Toolpaths", "OutputVisibleToolpaths", false));
    EXPECT_FALSE(GetAppProfileBool("Toolpaths", "OutputToDevice", true));
}

TEST(ToolpathSaverSave, AllVisibleWithNothingVisibleWritesNothingAndAsksNothing)
{
    SaverJob job;
    job.post("plain.pp", kPlainPost);
    job.loadPosts();
    job.toolpaths.add(makeToolpath("Hidden", 1, 10.0f, 1), false);
    // A path is ready although no dialog should open, so a save that went ahead by mistake would
    // leave a file for the last check to find.
    job.dialogs.savePath = job.out("never.tap");
    job.saver->allVisible = true;
    job.saver->OnInitDialog();
    job.saver->OnSave();
    EXPECT_TRUE(job.dialogs.requests.empty());
    EXPECT_TRUE(job.messages.shown.empty());
    EXPECT_FALSE(std::filesystem::exists(*job.dialogs.savePath));
}

TEST(ToolpathSaverSave, WrappingPostWritesNothingFromTheSaveForm)
{
    // Neither way of answering the wrap question lets the save reach the file dialog. With the
    // base answer the user gets a box; with the other the save ends silently.
    for (const bool baseAnswer : {false, true}) {
        SaverJob job;
        // The setting goes in front of the plain post, among the other settings and ahead of its
        // first section.
        job.post("wrap.pp", "ROTARY_WRAP_X = YES\n" + std::string(kPlainPost));
        job.loadPosts();
        job.toolpaths.add(makeToolpath("A", 1, 10.0f, 1));
        job.dialogs.savePath = job.out("never.tap");
        job.saver->useBaseWrapAnswer = baseAnswer;
        job.saver->OnInitDialog();
        job.saver->OnSave();
        EXPECT_TRUE(job.dialogs.requests.empty());
        EXPECT_FALSE(std::filesystem::exists(*job.dialogs.savePath));
        if (baseAnswer) {
            ASSERT_EQ(job.messages.shown.size(), 1u);
            EXPECT_EQ(job.messages.lastText(), "ERROR: selected post processor is NOT supported");
        } else {
            EXPECT_TRUE(job.messages.shown.empty());
        }
    }
}

TEST(ToolpathSaverSave, BrokenPostProcessorIsNamedBeforeTheWriteFailure)
{
    SaverJob job;
    const std::string path = job.post("plain.pp", kPlainPost);
    job.loadPosts();
    // The list was loaded while the file was sound, so the post-processor can still be chosen.
    // Breaking the file now makes the reading at save time fail.
    writeFile(path, "POST_NAME = \"Plain\"\nNONSENSE STATEMENT\n");
    job.toolpaths.add(makeToolpath("A", 1, 10.0f, 1));
    job.dialogs.savePath = job.out("never.tap");
    job.saver->OnInitDialog();
    job.saver->OnSave();
    // Reading the broken file may show boxes of its own first, so only the last two are checked,
    // in this order: the cause, then the failed write.
    ASSERT_GE(job.messages.shown.size(), 2u);
    const size_t n = job.messages.shown.size();
    EXPECT_EQ(job.messages.shown[n - 2].text, "ERROR: failed to initialise post processor");
    EXPECT_EQ(job.messages.shown[n - 1].text.rfind(std::string(kWriteFailedStart) + *job.dialogs.savePath, 0), 0u);
    EXPECT_EQ(job.messages.shown[n - 1].kind, MessageKind::Plain);
    EXPECT_FALSE(std::filesystem::exists(*job.dialogs.savePath));
}

// A toolpath whose move block cannot be walked (here it lost its end
// record) stops the output, whether it comes first or after a sound one:
// the user hears that the write failed, and no machine file with a header,
// a footer and no cut stands where the file was.
TEST(ToolpathSaverSave, ABrokenMoveBlockWritesNoFile)
{
    for (const bool brokenFirst : {true, false}) {
        SCOPED_TRACE(brokenFirst ? "broken first" : "broken second");
        SaverJob job;
        job.post("plain.pp", kPlainPost);
        job.loadPosts();
        std::unique_ptr<mcToolpath> broken = makeToolpath("Broken", 1, 20.0f, 3);
        std::vector<uint8_t> block = broken->GetBlock();
        // The block is a copy, so the cut has no effect until SetMoves hands it back. The size is
        // unsigned, so the toolpath needs enough moves for at least 32 bytes.
        block.resize(block.size() - 32);
        broken->SetMoves(block);
        // With a sound toolpath in front, the save has good cuts to write before the fault, and
        // even then no file may appear.
        if (!brokenFirst)
            job.toolpaths.add(makeToolpath("Sound", 1, 10.0f, 3));
        // The pointer is moved into the list, so broken is empty after this line.
        job.toolpaths.add(std::move(broken));
        job.dialogs.savePath = job.out("job.tap");
        job.saver->allVisible = true;
        job.saver->OnInitDialog();
        job.saver->OnSave();
        EXPECT_FALSE(std::filesystem::exists(*job.dialogs.savePath));
        ASSERT_EQ(job.messages.shown.size(), 1u) << job.messages.lastText();
        EXPECT_EQ(job.messages.shown[0].text.rfind(std::string(kWriteFailedStart) + *job.dialogs.savePath, 0), 0u);
        size_t files = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(job.dir.path()))
            ++files;
        EXPECT_EQ(files, 1u) << "PostP alone: no temporary file is left";
    }
}

// A refused step between two toolpaths stops the output, leaves the file
// that was there and names the cause once.
struct NextToolpathCase {
    // It also becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    const char* postExtra;   // sections added to the plain post
    // The first toolpath uses tool 1, so 2 here asks for a tool change.
    int secondTool;
    // An angle of 0 matches the first toolpath, while 90 asks for an index move.
    float secondHomeA;
    // True when the new machine file must replace the one that was there.
    bool written;
    const char* message;     // the only box, or "" for none
};

class ToolpathSaverNextStep : public testing::TestWithParam<NextToolpathCase> {};

TEST_P(ToolpathSaverNextStep, StopsAndNamesTheCause)
{
    const NextToolpathCase& c = GetParam();
    SaverJob job;
    // The extra section lands after the footer. Where a section stands in the post file does not
    // matter, as the accepted cases show.
    job.post("post.pp", std::string(kPlainPost) + c.postExtra);
    job.loadPosts();
    job.toolpaths.add(makeToolpath("A", 1, 10.0f, 1));
    job.toolpaths.add(makeToolpath("B", c.secondTool, 20.0f, 1, c.secondHomeA));
    job.dialogs.savePath = job.out("job.tap");
    // Old content at the target separates a stopped save, which must leave it as it was, from one
    // that wrote a new file.
    writeFile(*job.dialogs.savePath, "the file that was there\n");
    job.saver->allVisible = true;
    job.saver->OnInitDialog();
    job.saver->OnSave();

    const std::string text = readFile(*job.dialogs.savePath);
    if (c.written) {
        EXPECT_NE(text.find("( A )"), std::string::npos);
        // The second toolpath starts at X 20, well away from the first at 10, so finding 21.000
        // shows that its cuts are in the file too.
        EXPECT_NE(text.find("G1 X21.000"), std::string::npos);
    } else {
        EXPECT_EQ(text, "the file that was there\n");
    }
    if (std::string(c.message).empty()) {
        EXPECT_TRUE(job.messages.shown.empty()) << job.messages.lastText();
    } else {
        // The cause is the only box. The general text about a failed write, which a broken move
        // block brings up, must not be added here.
        ASSERT_EQ(job.messages.shown.size(), 1u) << job.messages.lastText();
        EXPECT_EQ(job.messages.shown[0].text, c.message);
    }
    // Nothing is left beside the target.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(job.dir.path()))
        ++files;
    EXPECT_EQ(files, 2u);  // PostP and the target
}

// NextToolpath refuses a missing TOOLCHANGE section without a box, so that text has to come from
// the saver, while the index text is the one the post-processor shows itself. A NEW_SEGMENT
// section alone lets the change from tool 1 to tool 2 pass, with no TOOLCHANGE section and no box.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToolpathSaverNextStep,
    testing::Values(
        NextToolpathCase{"ToolChangeWithoutSection", "", 2, 0.0f, false,
                         "The post-processor has no TOOLCHANGE section, but the toolpaths use different tool numbers"},
        NextToolpathCase{"IndexChangeWithoutSection", "", 1, 90.0f, false,
                         "ERROR: Attempt to output index file through non-indexed PP"},
        NextToolpathCase{"NewSegmentForcesSuccess", "begin NEW_SEGMENT\n\"( next )\"\n", 2, 0.0f, true, ""},
        NextToolpathCase{"ToolChangeSection", "begin TOOLCHANGE\n\"T[T] M6\"\n", 2, 0.0f, true, ""},
        NextToolpathCase{"SameTool", "", 1, 0.0f, true, ""}),
    [](const testing::TestParamInfo<NextToolpathCase>& info) { return std::string(info.param.name); });
