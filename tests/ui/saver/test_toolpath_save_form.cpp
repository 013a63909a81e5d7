// The save toolpath form on a real display: the reasons nothing can be
// saved, the list of toolpaths to be written, saving through a scripted
// file dialog into one file, and a post that wraps an axis.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "core/app_profile.h"
#include "core/drawable_list.h"
#include "core/session_state.h"
#include "generated/control_ids.h"
#include "generated/dialog_ids.h"
#include "machining/job_material.h"
#include "machining/toolpath_manager.h"
#include "postp/saver_fixtures.h"
#include "support/recording_message_service.h"
#include "support/temp_dir.h"
#include "tests/support/run_program.h"
#include "ui/form_binding.h"
#include "ui/task_panel.h"
#include "ui/toolpath_save_form_widget.h"

namespace {

using saverfix::FakeDialogs;
using saverfix::makeToolpath;

// Holds a post and the output expected from it. The two belong together with the toolpaths built
// in the test, so a change to one of them calls for new expected output.
const std::filesystem::path kThreeVisible =
    std::filesystem::path(BRANTOL_TEST_DATA) / "postp" / "saver" / "three_visible";

// Runs the interpreter in the file's own folder, so anything it writes there goes away with the
// test's temporary directory. The output is returned so that a failing check can show it.
std::string runRs274(const std::filesystem::path& file, int& exitCode)
{
    ProgramRun run = runProgram({"rs274", "-g", file.string()}, true, file.parent_path().string());
    exitCode = run.exitCode;
    return run.output;
}

class ToolpathSaveFormTest : public testing::Test {
protected:
    ScopedSessionState session;  // "Output all visible toolpaths" starts off
    ToolpathSaveFormTest()
    {
        // The saver's shared state outlives a single test, so it is put back to its defaults
        // before anything is built on it.
        mcSaverShared() = {};
        manager.SetDrawableList(&drawables);
        std::filesystem::create_directories(dir / "PostP");
    }

    // Posts have to be written before open(), which reads the folder into the list once.
    void post(const std::string& fileName, const std::string& text)
    {
        saverfix::writeFile((dir.path() / "PostP" / fileName).string(), text);
    }
    // Fills the list from the source tree. open() then finds it filled and leaves the temporary
    // folder unread, so this has to be called first.
    void shippedPosts() { ASSERT_TRUE(posts.Load(BRANTOL_SOURCE_DIR "/data", "PostP")); }

    void open()
    {
        if (posts.entries().empty()) {
            ASSERT_TRUE(posts.Load(dir.path(), "PostP"));
        }
        form = std::make_unique<ToolpathSaveFormWidget>(&manager, &dialogs);
        form->SetPostList(&posts);
        ASSERT_TRUE(form->Create(IDD_SAVE_TOOLPATH.value, nullptr));
        form->resize(300, 420);
        form->show();
        // The mouse clicks in the tests go to real widgets, so the window has to be on the display
        // first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    QString listText() const { return uiFindControl<QLabel>(form.get(), IDC_SAVER_TOOLPATH_LIST.value)->text(); }
    QCheckBox* allVisible() const { return uiFindControl<QCheckBox>(form.get(), IDC_SAVER_ALL_VISIBLE.value); }
    QPushButton* save() const { return uiFindControl<QPushButton>(form.get(), IDC_SAVER_SAVE.value); }
    QCheckBox* direct() const { return uiFindControl<QCheckBox>(form.get(), IDC_SAVER_OUTPUT_DIRECT.value); }
    mcToolpath* add(std::unique_ptr<mcToolpath> toolpath)
    {
        // The pointer is taken before the move. Moving a unique_ptr leaves the object where it is,
        // so the pointer stays good for as long as the manager keeps the toolpath.
        mcToolpath* raw = toolpath.get();
        manager.AddToolpath(std::move(toolpath));
        return raw;
    }

    ScopedConfigHome config;
    TempDir dir;
    RecordingMessageService messages;
    mcScopedJobServices services;
    z3kDrawableList drawables;
    mcToolpathManager manager;
    mcPostPList posts;
    FakeDialogs dialogs;
    // Declared last and so destroyed first: the form holds pointers to the manager, the dialogs
    // and the posts, all of which have to outlive it.
    std::unique_ptr<ToolpathSaveFormWidget> form;
};

// The 1.3 format writes three decimals, so a toolpath at x = 30 shows up in the output as X30.000.
// The tests use that to tell which toolpath was written.
const char* kPlainPost =
    "POST_NAME = \"Plain (*.tap)\"\n"
    "FILE_EXTENSION = \"tap\"\n"
    "UNITS = MM\n"
    "VAR X_POSITION = [X|A|X|1.3]\n"
    "VAR Y_POSITION = [Y|A|Y|1.3]\n"
    "VAR Z_POSITION = [Z|A|Z|1.3]\n"
    "begin HEADER\n\"( [TP_FILENAME] )\"\n"
    "begin RAPID_MOVE\n\"G0 [X] [Y] [Z]\"\n"
    "begin FEED_MOVE\n\"G1 [X] [Y] [Z]\"\n"
    "begin FOOTER\n\"M30\"\n";

TEST_F(ToolpathSaveFormTest, ReasonsNothingCanBeSavedDisableSaving)
{
    post("plain.pp", kPlainPost);
    open();
    EXPECT_EQ(listText(), "No Toolpaths");
    EXPECT_FALSE(save()->isEnabled());
    EXPECT_FALSE(direct()->isEnabled());

    // All hidden with the check on.
    add(makeToolpath("A", 1, 10.0f, 1));
    // The form is already open, so the list and the buttons have to follow what happens in the
    // manager as well as the clicks.
    manager.SetToolpathVisible(0, false, false);
    QTest::mouseClick(allVisible(), Qt::LeftButton);
    ASSERT_TRUE(allVisible()->isChecked());
    EXPECT_EQ(listText(), "No visible toolpaths!");
    EXPECT_FALSE(save()->isEnabled());

    // Two visible toolpaths with different tools.
    manager.SetToolpathVisible(0, true, false);
    // A uses tool 1 and B uses tool 2. With both visible and the check on, they cannot be saved
    // together.
    add(makeToolpath("B", 2, 30.0f, 1));
    EXPECT_TRUE(listText().contains("The visible toolpaths use different tools"));
    EXPECT_FALSE(save()->isEnabled());
    EXPECT_FALSE(direct()->isEnabled());

    // Unticking the check saves the current toolpath alone.
    QTest::mouseClick(allVisible(), Qt::LeftButton);
    EXPECT_TRUE(save()->isEnabled());
    // B was added last and is therefore the current toolpath. A no longer counts, so the clash of
    // tools is gone too.
    EXPECT_TRUE(listText().startsWith("B<br>"));
    EXPECT_TRUE(listText().contains("[2] 6 mm end mill"));
    EXPECT_FALSE(listText().contains("A<br>"));
}

TEST_F(ToolpathSaveFormTest, WithTheCheckOffTheCurrentToolpathIsListedAndWrittenEvenWhenHidden)
{
    post("plain.pp", kPlainPost);
    add(makeToolpath("Shown", 1, 10.0f, 1));
    add(makeToolpath("Hidden <one>", 1, 30.0f, 1));
    // The hidden toolpath is also the current one, being the last added. With the check off,
    // visibility plays no part in what is written.
    manager.SetToolpathVisible(1, false, false);
    open();
    ASSERT_FALSE(allVisible()->isChecked());
    // The name's own markup shows as typed.
    EXPECT_TRUE(listText().startsWith("Hidden &lt;one&gt;<br>"));
    EXPECT_TRUE(save()->isEnabled());

    dialogs.savePath = (dir.path() / "current.tap").string();
    QTest::mouseClick(save(), Qt::LeftButton);
    ASSERT_EQ(dialogs.requests.size(), 1u);
    // The same name is treated in two ways: in the list the angle brackets become entities, while
    // in the file name offered each becomes an underscore.
    EXPECT_EQ(dialogs.requests[0].defaultFileName, "Hidden _one_");
    // The post's name already ends in its pattern, so it goes into the filter unchanged.
    EXPECT_EQ(dialogs.requests[0].filter, "Plain (*.tap)|*.tap||");
    const std::string written = saverfix::readFile(*dialogs.savePath);
    // The current toolpath lies at x = 30 and the other at x = 10, so the X values show that one
    // was written and the other left out.
    EXPECT_NE(written.find("X30.000"), std::string::npos);
    EXPECT_EQ(written.find("X10.000"), std::string::npos);
}

TEST_F(ToolpathSaveFormTest, ThreeVisibleToolpathsGoIntoOneFileAsExpected)
{
    post("segments.pp", saverfix::readFile((kThreeVisible / "post.pp").string()));
    add(makeToolpath("Profile A", 1, 10.0f, 2));
    // The hidden toolpath stands between visible ones, so the saver has to skip it in mid-list and
    // carry on. All four use tool 1, which lets the visible ones share a file.
    add(makeToolpath("Hidden", 1, 90.0f, 2));
    add(makeToolpath("Pocket B", 1, 30.0f, 2));
    add(makeToolpath("Drill C", 1, 50.0f, 2));
    manager.SetToolpathVisible(1, false, false);
    // The session flag and the stored setting are both turned on before open(), so that the form
    // comes up with its check ticked. The last line of the test shows that saving leaves the
    // stored setting on.
    ToolpathSaveForm::AllVisibleFlag() = true;
    WriteAppProfileBool("Toolpaths", "OutputVisibleToolpaths", true);
    open();
    ASSERT_TRUE(allVisible()->isChecked());
    EXPECT_TRUE(listText().startsWith("Profile A<br>"));
    EXPECT_TRUE(listText().contains("Pocket B<br>"));
    EXPECT_TRUE(listText().contains("Drill C<br>"));
    EXPECT_FALSE(listText().contains("Hidden"));

    dialogs.savePath = (dir.path() / "job.nc").string();
    QTest::mouseClick(save(), Qt::LeftButton);
    // Compares the whole file, so the order of the toolpaths and the moves between them count, not
    // just their presence.
    EXPECT_EQ(saverfix::readFile(*dialogs.savePath), saverfix::readFile((kThreeVisible / "expected.nc").string()));
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(GetAppProfileBool("Toolpaths", "OutputVisibleToolpaths", false));
}

TEST_F(ToolpathSaveFormTest, AShippedPostWritesAFileRs274ReadsAndOffersASafeName)
{
    shippedPosts();
    // The slash and the colon cannot stay in a file name, and each becomes an underscore in the
    // name offered. That name comes from the first toolpath here, although Third, added last, is
    // the current one.
    add(makeToolpath("A/B:C", 1, 10.0f, 3));
    add(makeToolpath("Second", 1, 20.0f, 3));
    add(makeToolpath("Third", 1, 30.0f, 3));
    ToolpathSaveForm::AllVisibleFlag() = true;
    WriteAppProfileBool("Toolpaths", "OutputVisibleToolpaths", true);
    open();
    const mcPostPInfo* entry = posts.selected();
    ASSERT_NE(entry, nullptr);
    // The extension is stored without its dot, so the dot is put in here and again in the filter
    // below.
    dialogs.savePath = (dir.path() / ("job." + entry->extension)).string();
    QTest::mouseClick(save(), Qt::LeftButton);
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].defaultFileName, "A_B_C");
    EXPECT_EQ(dialogs.requests[0].filter, entry->name + "|*." + entry->extension + "||");
    ASSERT_TRUE(std::filesystem::exists(*dialogs.savePath));
    int exitCode = -1;
    const std::string output = runRs274(*dialogs.savePath, exitCode);
    EXPECT_EQ(exitCode, 0) << output;
    // Looks at the text as well as the exit code, so an error that is only printed fails the test
    // too.
    EXPECT_EQ(output.find("error"), std::string::npos) << output;
}

TEST_F(ToolpathSaveFormTest, AWrappingPostShowsTheMessageAndWritesNothing)
{
    // The post is the plain one with a single line in front, so the refusal can only come from
    // that line.
    post("wrap.pp", "ROTARY_WRAP_X = YES\n" + std::string(kPlainPost));
    add(makeToolpath("A", 1, 10.0f, 1));
    open();
    dialogs.savePath = (dir.path() / "never.tap").string();
    QTest::mouseClick(save(), Qt::LeftButton);
    // The refusal comes before the file dialog is opened, not after a name was chosen. The path
    // set above is there so that a dialog opened by mistake would lead to a file the next check
    // finds.
    EXPECT_TRUE(dialogs.requests.empty());
    EXPECT_FALSE(std::filesystem::exists(*dialogs.savePath));
    EXPECT_EQ(messages.lastText(), "ERROR: selected post processor is NOT supported");
}

// The form is opened once and not touched again, so each new text has to come from a change in the
// manager: adding, renaming, making another toolpath current, and deleting.
TEST_F(ToolpathSaveFormTest, TheListFollowsTheManager)
{
    post("plain.pp", kPlainPost);
    add(makeToolpath("First", 1, 10.0f, 1));
    open();
    EXPECT_TRUE(listText().startsWith("First<br>"));
    add(makeToolpath("Second", 1, 20.0f, 1));
    EXPECT_TRUE(listText().startsWith("Second<br>"));
    // Looked up by id, since a rename changes the name but not the id. The toolpath at index 1 is
    // the current one, so its new name shows at once.
    manager.RenameToolpath(manager.GetToolpath(1)->GetId(), "Renamed");
    EXPECT_TRUE(listText().startsWith("Renamed<br>"));
    manager.SetCurrentToolpath(0, false);
    EXPECT_TRUE(listText().startsWith("First<br>"));
    manager.DeleteAllToolpaths();
    EXPECT_EQ(listText(), "No Toolpaths");
    EXPECT_FALSE(save()->isEnabled());
}

TEST(SaverFileFilter, PostFilterBecomesAQtFilter)
{
    // The pattern after the bar is added in brackets even when the name already ends in the same
    // one, so it appears twice. A text without a bar comes back as it is.
    EXPECT_EQ(uiQtFileFilter("G-Code (mm) (*.tap)|*.tap||"), "G-Code (mm) (*.tap) (*.tap)");
    EXPECT_EQ(uiQtFileFilter("Plain|*.nc||"), "Plain (*.nc)");
    EXPECT_EQ(uiQtFileFilter("odd"), "odd");
}

}  // namespace
