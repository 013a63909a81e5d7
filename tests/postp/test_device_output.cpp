// Output straight to a machine: a raw job to a printer device through the
// spooler, and a machine file handed to an outside controller program.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/app_profile.h"
#include "machining/machine_control_link.h"
#include "machining/machines.h"
#include "platform/services.h"
#include "postp/post_processor_list.h"
#include "saver_fixtures.h"
#include "support/recording_message_service.h"
#include "support/temp_dir.h"

using namespace saverfix;

namespace {

// The second box of every failed SendToDevice call tested below: the step that failed shows its
// own text first, then the saver adds this one.
const char* const kSendFailed = "Error occured while sending file to device";

// The settings go in front of the fixed lines with nothing between, so each has to end with its
// own line break. There is deliberately no TOOLCHANGE section: one test needs a job with two tool
// numbers to fail. The HEADER line turns a toolpath named A into "( A )", which another test looks
// for in the written file.
std::string plainPost(const std::string& settings)
{
    return settings +
           "POST_NAME = \"Router\"\n"
           "FILE_EXTENSION = \"tap\"\n"
           "UNITS = \"MM\"\n"
           "LINE_ENDING = \"[13][10]\"\n"
           "begin HEADER\n\"( [TOOLPATH_NAME] )\"\n"
           "begin FEED_MOVE\n\"G1 X[X] Y[Y] Z[Z]\"\n"
           "begin FOOTER\n\"M30\"\n";
}

// Points TMPDIR at a folder of the test's own, so the temporary files of a
// device output can be counted.
class ScopedTempFolder {
public:
    // The folder member is built before this body runs, so it is still made in the temporary
    // folder that was set before. The old value is copied into a string at once, as the pointer
    // from getenv may not survive the setenv below.
    ScopedTempFolder()
    {
        if (const char* old = std::getenv("TMPDIR")) {
            m_old = old;
            m_hadOld = true;
        }
        setenv("TMPDIR", m_dir.path().c_str(), 1);
    }
    ~ScopedTempFolder()
    {
        // A variable that was not set at all is removed again rather than set to an empty text,
        // which is why the flag is kept beside the old value. The body runs before the folder
        // member is destroyed, so the variable is put back while the folder still exists.
        if (m_hadOld)
            setenv("TMPDIR", m_old.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    // Counts the entries directly in the folder and does not go into subfolders. Zero after a send
    // means that the saver removed the file it spooled from.
    size_t fileCount() const
    {
        size_t count = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m_dir.path()))
            ++count;
        return count;
    }

private:
    TempDir m_dir;
    std::string m_old;
    bool m_hadOld = false;
};

// A saver over one post-processor file with a job of toolpaths.
struct DeviceJob {
    ScopedConfigHome config;
    TempDir dir;
    ScopedTempFolder temporary;  // after dir, which is made in the usual temporary folder
    RecordingMessageService messages;
    FakeSpooler spooler;
    // Declared after the spooler it points at, so the installation ends before the spooler is
    // destroyed.
    ScopedService<utPrinterSpooler> installSpooler{&spooler};
    FakeToolpathList toolpaths;
    FakeDialogs dialogs;
    mcPostPList posts;
    ScopedSaverState saverState;  // no device chosen yet
    // Holds plain pointers to the dialogs, the toolpath list and the posts. As the last member it
    // is destroyed first, while all three still exist; keep it below them.
    std::unique_ptr<TestSaver> saver;

    // The post has to be on disk before Load, and the list filled before the saver gets it. The
    // load is checked with EXPECT because the ASSERT macros return from the function, which a
    // constructor does not allow. With one file in the folder, posts.selected() is that post in
    // the tests.
    explicit DeviceJob(const std::string& postText)
    {
        std::filesystem::create_directories(dir / "PostP");
        writeFile((dir.path() / "PostP" / "router.pp").string(), postText);
        EXPECT_TRUE(posts.Load(dir.path(), "PostP"));
        saver = std::make_unique<TestSaver>(&dialogs);
        saver->SetToolpathList(&toolpaths);
        saver->SetPostList(&posts);
    }
    std::string ppFolder() const { return (dir.path() / "PostP").string(); }
    std::string out(const std::string& name) const { return (dir.path() / name).string(); }
};

}  // namespace

// Goes the whole way from the stored settings through the dialog's start and the save button to
// the spooler, then compares the spooled bytes with a file written from the same job.
TEST(DeviceOutput, SpoolerReceivesTheMachineFileInChunksAndNoTemporaryFileStays)
{
    DeviceJob job(plainPost("PRINT_DIRECT = YES\n"));
    job.spooler.printers = {{"router-1", "Acme Router"}};
    // Long enough for several chunks.
    job.toolpaths.add(makeToolpath("Long job", 1, 10.0f, 3000));
    // The saver already exists at this point, so these settings have to be in place before
    // OnInitDialog, which brings the option and the device into the dialog.
    WriteAppProfileBool("Toolpaths", "OutputToDevice", true);
    WriteAppProfileString("Toolpaths", "OutputDeviceName", "router-1");
    WriteAppProfileString("Toolpaths", "OutputDeviceDriver", "Acme Router");
    job.saver->OnInitDialog();
    ASSERT_TRUE(job.saver->IsDeviceOutputActive());
    EXPECT_EQ(job.saver->Control(IDC_SAVER_SAVE.value).text, "Output Toolpath(s)");

    job.saver->OnSave();
    EXPECT_TRUE(job.messages.shown.empty()) << job.messages.lastText();
    // Output to a printer device needs no file name, so the save dialog must not have been opened.
    EXPECT_TRUE(job.dialogs.requests.empty());
    ASSERT_EQ(job.spooler.jobs.size(), 1u);
    const FakeSpooler::Job& sent = job.spooler.jobs[0];
    EXPECT_EQ(sent.printer, "router-1");
    EXPECT_EQ(sent.documentName, "Long job");
    EXPECT_EQ(sent.dataType, "RAW");
    EXPECT_EQ(sent.steps.front(), "StartDoc");
    EXPECT_EQ(sent.steps.back(), "Close");
    ASSERT_GT(sent.chunks.size(), 2u);
    // Each chunk but the last has to be full; the last may be shorter. With three chunks, 0 and 1
    // must have exactly the chunk size and chunk 2 at most that.
    for (size_t i = 0; i < sent.chunks.size(); ++i) {
        EXPECT_LE(sent.chunks[i].size(), mcToolpathSaver::kSpoolChunkSize);
        if (i + 1 < sent.chunks.size()) {
            EXPECT_EQ(sent.chunks[i].size(), mcToolpathSaver::kSpoolChunkSize);
        }
    }
    // The same bytes as the machine file written to disk.
    mcToolpathOutputHeader header;
    // The false asks for the current toolpath only, the same choice that OnSave made from the
    // saver's allVisible flag, so the two outputs can be compared byte for byte.
    ASSERT_TRUE(job.saver->OutputToolpaths(job.out("same.tap"), job.posts.selected(), false, &header));
    EXPECT_EQ(job.spooler.bytes(0), readFile(job.out("same.tap")));
    EXPECT_EQ(job.temporary.fileCount(), 0u);
}

// Refuses one spooler step at a time. Whatever the step, the send must return false, show two
// boxes in a fixed order and leave no temporary file behind.
TEST(DeviceOutput, FailedStepsShowTheirMessageThenTheSendFailure)
{
    const struct {
        // Compared with the step names that FakeSpooler's device records, so the spelling must
        // match them. The empty text matches no step; it marks the case where the printer list
        // stays empty and OpenPrinter returns null.
        const char* refuse;
        const char* message;
    } cases[] = {
        {"StartDoc", "StartDocPrinter - failed"}, {"StartPage", "StartPagePrinter - failed"},
        {"Write", "WritePrinter failed!"},        {"EndPage", "EndPagePrinter - failed"},
        {"EndDoc", "EndDocPrinter - failed"},     {"Close", "ClosePrinter - failed"},
        {"", "Failed to open device"},  // the device is not installed
    };
    for (const auto& c : cases) {
        DeviceJob job(plainPost("PRINT_DIRECT = YES\n"));
        const bool installed = std::string(c.refuse) != "";
        if (installed)
            job.spooler.printers = {{"router-1", "Acme Router"}};
        job.spooler.refuseStep = c.refuse;
        job.toolpaths.add(makeToolpath("A", 1, 10.0f, 5));
        // SendToDevice is called directly, without the dialog's start, so the device is put
        // straight into the shared state instead of the settings.
        mcSaverShared().deviceName = "router-1";
        mcSaverShared().deviceDriver = "Acme Router";
        EXPECT_FALSE(job.saver->SendToDevice(false)) << c.refuse;
        // Stops here on a wrong count, because the next two checks index into the list.
        ASSERT_EQ(job.messages.shown.size(), 2u) << c.refuse;
        EXPECT_EQ(job.messages.shown[0].text, c.message);
        EXPECT_EQ(job.messages.shown[1].text, kSendFailed);
        EXPECT_EQ(job.temporary.fileCount(), 0u) << c.refuse;
    }
}

// The job fails while the machine file is being made, before the spooler has any part in it.
TEST(DeviceOutput, FailedMachineFileIsReportedAndNothingIsSpooled)
{
    DeviceJob job(plainPost("PRINT_DIRECT = YES\n"));
    job.spooler.printers = {{"router-1", "Acme Router"}};
    job.toolpaths.add(makeToolpath("A", 1, 10.0f, 1));
    // Tool 2 after tool 1 is what makes the output fail. Both toolpaths are shown in the drawables
    // list, so both belong to an output of all visible ones.
    job.toolpaths.add(makeToolpath("B", 2, 20.0f, 1));
    mcSaverShared().deviceName = "router-1";
    mcSaverShared().deviceDriver = "Acme Router";
    // True sends all visible toolpaths in one file. With false only the current one, B, would go
    // out, and a single tool needs no TOOLCHANGE section.
    EXPECT_FALSE(job.saver->SendToDevice(true));
    ASSERT_EQ(job.messages.shown.size(), 2u);
    EXPECT_EQ(job.messages.shown[0].text,
              "The post-processor has no TOOLCHANGE section, but the toolpaths use different tool numbers");
    EXPECT_EQ(job.messages.shown[1].text, kSendFailed);
    // FakeSpooler adds a job as soon as a printer is opened, so an empty list shows that the
    // device was not even opened.
    EXPECT_TRUE(job.spooler.jobs.empty());
    EXPECT_EQ(job.temporary.fileCount(), 0u);
}

// Leaves out the file, the device name and the driver in turn. Each call must return false without
// opening a printer and without a box, so telling the user is left to the caller.
TEST(DeviceOutput, SpoolRefusesMissingNames)
{
    DeviceJob job(plainPost(""));
    job.spooler.printers = {{"router-1", "Acme Router"}};
    EXPECT_FALSE(job.saver->SpoolFileToDevice("doc", "", "router-1", "Acme Router"));
    EXPECT_FALSE(job.saver->SpoolFileToDevice("doc", job.out("x"), "", "Acme Router"));
    EXPECT_FALSE(job.saver->SpoolFileToDevice("doc", job.out("x"), "router-1", ""));
    EXPECT_TRUE(job.spooler.jobs.empty());
    EXPECT_TRUE(job.messages.shown.empty());
}

// --- Device controls ------------------------------------------------------------------------------------------

struct ControlsCase {
    // Becomes the last part of the test's name, so it must be unique and use only letters, digits
    // and underscores.
    const char* name;
    // Placed in front of the post's fixed lines, so it is empty or ends with a line break.
    const char* settings;  // of the post
    // The option as stored before the dialog starts; optionAfter is what the shared state holds
    // afterwards.
    bool option;
    const char* device;
    // Expected:
    bool optionAfter;
    bool outputDirectEnabled;
    bool chooserEnabled;
    bool chooserVisible;
    // The stored device name, or for a post with DIRECT_OUTPUT the part of its text before the
    // "|".
    const char* deviceLabel;
    const char* button;
};

class DeviceControls : public testing::TestWithParam<ControlsCase> {};

// Starts the dialog with one post and a stored option, then checks the shared state and the
// controls together. The post has the last word: a stored option of true survives only when the
// post can print directly or names a controller. The device label keeps showing the stored name
// even when the option is switched off.
TEST_P(DeviceControls, FollowThePostAndTheOption)
{
    const ControlsCase& c = GetParam();
    DeviceJob job(plainPost(c.settings));
    WriteAppProfileBool("Toolpaths", "OutputToDevice", c.option);
    WriteAppProfileString("Toolpaths", "OutputDeviceName", c.device);
    WriteAppProfileString("Toolpaths", "OutputDeviceDriver", "Acme Router");
    job.saver->OnInitDialog();
    EXPECT_EQ(mcSaverShared().outputToDevice, c.optionAfter);
    EXPECT_EQ(job.saver->Control(IDC_SAVER_OUTPUT_DIRECT.value).enabled, c.outputDirectEnabled);
    EXPECT_EQ(job.saver->Control(IDC_SAVER_CHOOSE_PRINTER.value).enabled, c.chooserEnabled);
    EXPECT_EQ(job.saver->Control(IDC_SAVER_CHOOSE_PRINTER.value).visible, c.chooserVisible);
    EXPECT_EQ(job.saver->Control(IDC_SAVER_DEVICE_NAME.value).text, c.deviceLabel);
    EXPECT_EQ(job.saver->Control(IDC_SAVER_SAVE.value).text, c.button);
    EXPECT_EQ(job.saver->PostListItems(), std::vector<std::string>{"Router"});
}

// The function at the end names each test after its case, giving for example
// Posts/DeviceControls.FollowThePostAndTheOption/PrintDirectWithOption. In the controller case
// "Big Router|run.txt" gives the label "Big Router", and the printer chooser is hidden although it
// stays enabled.
INSTANTIATE_TEST_SUITE_P(
    Posts, DeviceControls,
    testing::Values(
        ControlsCase{"PlainPostSwitchesTheOptionOff", "", true, "router-1", false, false, false, true, "router-1",
                     "Save Toolpath(s) ..."},
        ControlsCase{"PrintDirectWithOption", "PRINT_DIRECT = YES\n", true, "router-1", true, true, true, true,
                     "router-1", "Output Toolpath(s)"},
        ControlsCase{"PrintDirectWithoutOption", "PRINT_DIRECT = YES\n", false, "router-1", false, true, false, true,
                     "router-1", "Save Toolpath(s) ..."},
        ControlsCase{"ControllerShowsTheMachineName", "DIRECT_OUTPUT = \"Big Router|run.txt\"\n", true, "router-1",
                     true, true, true, false, "Big Router", "Output Toolpath(s)"}),
    [](const testing::TestParamInfo<ControlsCase>& info) { return std::string(info.param.name); });

// An index set past the end after loading is pulled back to the last entry when the dialog starts:
// 7 in a list of two becomes 1. This differs from a stored index out of range, which Load turns
// into 0.
TEST(DeviceControlsIndex, StoredIndexBeyondTheListComesBackToTheLastEntry)
{
    DeviceJob job(plainPost(""));
    writeFile((std::filesystem::path(job.ppFolder()) / "second.pp").string(), plainPost(""));
    // The job's own list was loaded before second.pp existed and does not read the folder again,
    // so a new list is needed to get two entries.
    mcPostPList posts;
    WriteAppProfileInt("Toolpaths", "DefaultPP_Index", 1);
    ASSERT_TRUE(posts.Load(job.dir.path(), "PostP"));
    ASSERT_EQ(posts.entries().size(), 2u);
    posts.setSelectedIndex(7);
    job.saver->SetPostList(&posts);
    job.saver->OnInitDialog();
    EXPECT_EQ(posts.selectedIndex(), 1);
}

// The choice must reach the label and the stored settings as soon as the printer dialog closes,
// without a save. Device output becomes active only after the option is clicked as well.
TEST(DeviceControlsPrinter, ChosenPrinterIsStoredAndShown)
{
    DeviceJob job(plainPost("PRINT_DIRECT = YES\n"));
    job.saver->OnInitDialog();
    // Until this is set the fake dialog returns an empty optional, which is how a cancelled dialog
    // answers.
    job.dialogs.printer = mcPrinterChoice{"router-2", "Acme Router Mk2"};
    job.saver->OnChoosePrinter();
    EXPECT_EQ(job.saver->Control(IDC_SAVER_DEVICE_NAME.value).text, "router-2");
    EXPECT_TRUE(job.saver->Control(IDC_SAVER_OUTPUT_DIRECT.value).enabled);
    EXPECT_EQ(GetAppProfileString("Toolpaths", "OutputDeviceName", ""), "router-2");
    EXPECT_EQ(GetAppProfileString("Toolpaths", "OutputDeviceDriver", ""), "Acme Router Mk2");
    job.saver->OnOutputDirectClicked(true);
    EXPECT_TRUE(job.saver->IsDeviceOutputActive());
    EXPECT_GE(job.saver->updateControlsCalls, 1);
}

// --- Machine controllers --------------------------------------------------------------------------------------

namespace {

// Writes a program that records its arguments, one a line, into a file and
// then renames it into place, so a reader never sees half of it.
std::string writeRecorder(const TempDir& dir, const std::string& record)
{
    // The space in the name is intended: the program line of a command file must be taken whole
    // and not cut at the blank.
    const std::string script = (dir.path() / "record args.sh").string();
    // Prints each argument on its own line, so one argument with spaces stays one line and a
    // wrongly split one shows up as several. Both names lie in the same folder, so the mv is a
    // plain rename. The record's path stands in single quotes and so must not contain one.
    writeFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record +
                          ".part'\nmv '" + record + ".part' '" + record + "'\n");
    // A newly written file has no execute permission, and without it the program could not be
    // started.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return script;
}

// The recorder runs detached: wait for its file (not a timing check; the
// wait only bounds a hang).
std::string waitForFile(const std::string& path)
{
    // 6000 waits of 10 ms bound the whole at about a minute. If the file never comes, readFile
    // returns an empty text and the caller's comparison fails instead of the test hanging.
    for (int i = 0; i < 6000 && !std::filesystem::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return readFile(path);
}

}  // namespace

// Starts a real program through a command file and reads back the argument list it got. The first
// line of the command file is the program and the second its arguments, with "%s" for the machine
// file. For example, "--load %s -speed 100%" must give four arguments, the last with its percent
// sign untouched.
TEST(ControllerOutput, PathWithSpacesAndQuotesIsOneArgument)
{
    const struct {
        const char* name;
        const char* arguments;  // line 2 of the command file
        const char* expected;   // the recorded argv, "@" standing for the machine file's path
    } cases[] = {
        {"unquoted", "--load %s -speed 100%", "--load\n@\n-speed\n100%\n"},
        {"quoted", "--load \"%s\" \"two words\"", "--load\n@\ntwo words\n"},
        {"inside a word", "--file=%s.done", "--file=@.done\n"},
    };
    for (const auto& c : cases) {
        DeviceJob job(plainPost("DIRECT_OUTPUT = \"Router|run machine.txt\"\n"));
        job.toolpaths.add(makeToolpath("A", 1, 10.0f, 1));
        const std::string record = job.out("argv.txt");
        const std::string script = writeRecorder(job.dir, record);
        // The blanks around the program and the carriage returns must be dropped, and the third
        // line must have no effect. The file is looked up by name in the folder of the posts.
        writeFile(job.ppFolder() + "/run machine.txt", "  " + script + " \r\n" + c.arguments + "\r\nignored\n");
        // Spaces and both kinds of quotes in one name: splitting the command line after putting
        // the path in, or passing it through a shell unquoted, would break it into pieces or lose
        // the quotes.
        const std::string machineFile = job.out("my \"job\" 'file'.tap");
        mcToolpathOutputHeader header;
        ASSERT_TRUE(job.saver->SendToolpathToMachine(machineFile, job.posts.selected(), false, header)) << c.name;
        EXPECT_TRUE(job.messages.shown.empty()) << job.messages.lastText();
        std::string expected = c.expected;
        // Swaps the one "@" of the expected text for the real path, which is known only at run
        // time. Each case needs an "@", as replace throws when find has no hit.
        expected.replace(expected.find('@'), 1, machineFile);
        EXPECT_EQ(waitForFile(record), expected) << c.name;
        // The controller gets a file with real content: the HEADER line with the toolpath's name
        // must be in it.
        EXPECT_NE(readFile(machineFile).find("( A )"), std::string::npos);
    }
}

// Each fault must give a single box that ends with the path of the command file. The machine file
// must not exist afterwards, so the command file has to be checked before any output is written.
TEST(ControllerOutput, CommandFileFaults)
{
    const struct {
        const char* name;
        const char* commandFile;  // nullptr: no file
        const char* messageStart;
    } cases[] = {
        {"missing", nullptr, "Failed to open file with command arguments for machine\n\n"},
        {"no placeholder", "/bin/true\n--load\n", "File with command arguments for machine has incorrect format\n\n"},
        {"empty program", "   \n--load %s\n", "File with command arguments for machine has incorrect format\n\n"},
        {"one line", "/bin/true\n", "File with command arguments for machine has incorrect format\n\n"},
    };
    for (const auto& c : cases) {
        DeviceJob job(plainPost("DIRECT_OUTPUT = \"Router|run.txt\"\n"));
        job.toolpaths.add(makeToolpath("A", 1, 10.0f, 1));
        const std::string commandPath = job.ppFolder() + "/run.txt";
        // The case without a file leaves the path empty on disk, which tells a file that cannot be
        // opened from one with the wrong format.
        if (c.commandFile != nullptr)
            writeFile(commandPath, c.commandFile);
        const std::string machineFile = job.out("job.tap");
        mcToolpathOutputHeader header;
        EXPECT_FALSE(job.saver->SendToolpathToMachine(machineFile, job.posts.selected(), false, header)) << c.name;
        ASSERT_EQ(job.messages.shown.size(), 1u) << c.name;
        EXPECT_EQ(job.messages.lastText(), std::string(c.messageStart) + commandPath + "\n") << c.name;
        EXPECT_FALSE(std::filesystem::exists(machineFile)) << c.name;
    }
}

// The command file is well formed here, so the failure comes only when the program is started. The
// box then names the program rather than the command file.
TEST(ControllerOutput, ProgramThatCannotStartIsReported)
{
    DeviceJob job(plainPost("DIRECT_OUTPUT = \"Router|run.txt\"\n"));
    job.toolpaths.add(makeToolpath("A", 1, 10.0f, 1));
    const std::string program = job.out("no such program");
    writeFile(job.ppFolder() + "/run.txt", program + "\n%s\n");
    mcToolpathOutputHeader header;
    EXPECT_FALSE(job.saver->SendToolpathToMachine(job.out("job.tap"), job.posts.selected(), false, header));
    ASSERT_EQ(job.messages.shown.size(), 1u);
    EXPECT_EQ(job.messages.lastText(), "Failed to execute program\n\n" + program + "\n");
}

// "Router" has no "|" with a command file and is not a name the saver knows as a controller. The
// send must fail without writing a file, and the option must go off in both the shared state and
// the check box.
TEST(ControllerOutput, UnknownMachineSwitchesTheOptionOff)
{
    DeviceJob job(plainPost("DIRECT_OUTPUT = \"Router\"\n"));
    job.toolpaths.add(makeToolpath("A", 1, 10.0f, 1));
    // The option has to be on first, or the checks at the end would pass without the send having
    // changed anything.
    WriteAppProfileBool("Toolpaths", "OutputToDevice", true);
    WriteAppProfileString("Toolpaths", "OutputDeviceName", "x");
    job.saver->OnInitDialog();
    mcToolpathOutputHeader header;
    EXPECT_FALSE(job.saver->SendToolpathToMachine(job.out("job.tap"), job.posts.selected(), false, header));
    EXPECT_EQ(job.messages.lastText(), "Cant output to unknown machine\nRouter");
    EXPECT_FALSE(mcSaverShared().outputToDevice);
    EXPECT_FALSE(job.saver->Control(IDC_SAVER_OUTPUT_DIRECT.value).checked);
    EXPECT_FALSE(std::filesystem::exists(job.out("job.tap")));
}

// First a post without DIRECT_OUTPUT, then an empty path with no post. Both calls must return
// false with one box each.
TEST(ControllerOutput, InvalidArguments)
{
    DeviceJob job(plainPost(""));
    mcToolpathOutputHeader header;
    EXPECT_FALSE(job.saver->SendToolpathToMachine(job.out("job.tap"), job.posts.selected(), false, header));
    EXPECT_FALSE(job.saver->SendToolpathToMachine("", nullptr, false, header));
    ASSERT_EQ(job.messages.shown.size(), 2u);
    EXPECT_EQ(job.messages.lastText(), "Invalid arguments for SendToolpathToMachine()");
}

namespace {

// A system automation with (or without) a running controller; calls recorded.
class FakeAutomation : public mcAutomationHost {
public:
    bool registered = true;
    bool running = true;
    // The object handed out by GetActiveObject writes here too, so questions to the host and calls
    // to the controller stay in one order. It keeps a reference, so the host must outlive it.
    std::vector<std::string> calls;

    bool IsRegistered(const std::string& id) override
    {
        calls.push_back("registered? " + id);
        return registered;
    }
    // Null stands for a controller that is installed but not running. The name asked for is not
    // looked at; IsRegistered records it instead.
    std::unique_ptr<mcAutomationObject> GetActiveObject(const std::string&) override
    {
        if (!running)
            return nullptr;
        class Object : public mcAutomationObject {
        public:
            explicit Object(std::vector<std::string>& calls) : m_calls(calls) {}
            void Invoke(int id, const std::vector<std::string>& arguments) override
            {
                // Gives "invoke 2" for a call without arguments and "invoke 1 /path/job.tap" for
                // one with a path.
                std::string call = "invoke " + std::to_string(id);
                for (const std::string& argument : arguments)
                    call += " " + argument;
                m_calls.push_back(call);
            }

        private:
            std::vector<std::string>& m_calls;
        };
        return std::make_unique<Object>(calls);
    }
};

}  // namespace

// The order matters: the host is asked whether the controller is registered, then call 2 without
// arguments comes before call 1, which hands over the path. The file must still be there
// afterwards for the controller to read.
TEST(ControllerOutput, RunningControllerIsPreparedAndLoadsTheFile)
{
    DeviceJob job(plainPost("DIRECT_OUTPUT = \"Mill|Mach3\"\n"));
    job.toolpaths.add(makeToolpath("A", 1, 10.0f, 1));
    FakeAutomation automation;
    ScopedService<mcAutomationHost> install(&automation);
    const std::string machineFile = job.out("job.tap");
    mcToolpathOutputHeader header;
    EXPECT_TRUE(job.saver->SendToolpathToMachine(machineFile, job.posts.selected(), false, header));
    EXPECT_EQ(automation.calls, (std::vector<std::string>{"registered? Mach4.Document", "invoke 2",
                                                          "invoke 1 " + machineFile}));
    EXPECT_TRUE(job.messages.shown.empty());
    EXPECT_TRUE(std::filesystem::exists(machineFile));
}

// Failing to reach the controller is not a failed save: the call returns true and the file is
// written. The user sees two boxes, the reason from the link and then the saver's own, and the
// option is switched off.
TEST(ControllerOutput, WithoutARunningControllerTheFileIsStillWritten)
{
    const struct {
        const char* name;
        bool host;
        bool registered;
        const char* linkMessage;
    } cases[] = {
        {"no automation", false, false, "failed to find data on installed version of Mach"},
        {"not registered", true, false, "failed to find data on installed version of Mach"},
        {"not running", true, true, "Failed to attach to Mach"},
    };
    for (const auto& c : cases) {
        // Without "|" the whole text is the controller.
        DeviceJob job(plainPost("DIRECT_OUTPUT = \"Mach3 Mill\"\n"));
        job.toolpaths.add(makeToolpath("A", 1, 10.0f, 1));
        WriteAppProfileBool("Toolpaths", "OutputToDevice", true);
        WriteAppProfileString("Toolpaths", "OutputDeviceName", "x");
        job.saver->OnInitDialog();
        FakeAutomation automation;
        automation.registered = c.registered;
        automation.running = false;
        // Null installs no automation host, so in that case the registered flag has no effect.
        ScopedService<mcAutomationHost> install(c.host ? &automation : nullptr);
        const std::string machineFile = job.out("job.tap");
        mcToolpathOutputHeader header;
        EXPECT_TRUE(job.saver->SendToolpathToMachine(machineFile, job.posts.selected(), false, header)) << c.name;
        ASSERT_EQ(job.messages.shown.size(), 2u) << c.name;
        EXPECT_EQ(job.messages.shown[0].text, c.linkMessage);
        EXPECT_EQ(job.messages.shown[1].text, "Failed to find running instance of Mach");
        EXPECT_TRUE(std::filesystem::exists(machineFile)) << c.name;
        EXPECT_FALSE(mcSaverShared().outputToDevice) << c.name;
        EXPECT_FALSE(job.saver->Control(IDC_SAVER_OUTPUT_DIRECT.value).checked) << c.name;
    }
}

// With the option on, building the saver looks for an installed printer that uses the driver named
// in the machine's settings. The fitting printer stands second in the list, so taking the first
// one would fail. Without a match the old device name stays, but the driver is still taken from
// the machine.
TEST(DeviceOutputMachine, TheMachinesPrinterDriverChoosesTheDevice)
{
    const struct {
        const char* name;
        std::vector<utPrinterInfo> printers;
        const char* device;   // expected device name
        const char* message;  // expected box, "" for none
    } cases[] = {
        {"installed", {{"office", "HP LJ"}, {"router-7", "Acme Router"}}, "router-7", ""},
        {"not installed", {{"office", "HP LJ"}}, "before",
         "Failed to find installed printer for machine\nAcme Router"},
    };
    for (const auto& c : cases) {
        ScopedConfigHome config;
        TempDir data;
        std::filesystem::create_directories(data / "Machines" / "Mill");
        writeFile((data.path() / "Machines" / "Mill" / "Mill.tool_db").string(), "");
        writeFile((data.path() / "Machines" / "Mill" / "Mill.cfg").string(), "S|PrinterDriverName=Acme Router\n");
        RecordingMessageService messages;
        // Chooses Mill as the current machine. This and the option have to be in place before the
        // saver is built, as its constructor does the lookup.
        ASSERT_TRUE(mcGetMachineList().Init(nullptr, mcToolDatabasePerMachine, data.path().string(), "Mill", nullptr));
        FakeSpooler spooler;
        spooler.printers = c.printers;
        ScopedService<utPrinterSpooler> install(&spooler);
        WriteAppProfileBool("Toolpaths", "OutputToDevice", true);
        ScopedSaverState saverState;
        // A known value, so that an untouched device name can be told from one that was cleared.
        mcSaverShared().deviceName = "before";
        TestSaver saver;
        EXPECT_EQ(mcSaverShared().deviceDriver, "Acme Router") << c.name;
        EXPECT_EQ(mcSaverShared().deviceName, c.device) << c.name;
        if (std::string(c.message).empty()) {
            EXPECT_TRUE(messages.shown.empty()) << c.name;
        } else {
            ASSERT_EQ(messages.shown.size(), 1u) << c.name;
            EXPECT_EQ(messages.shown[0].text, c.message);
            EXPECT_EQ(messages.shown[0].kind, MessageKind::App);
        }
        // The machine list is shared by the whole program, so it is set back to a single tool
        // database; later tests would otherwise still find Mill chosen.
        mcGetMachineList().Init(nullptr, mcSingleToolDatabase, data.path().string(), nullptr, nullptr);
    }
}

// The option is not stored, so it is off, and the constructor takes the device name and driver
// straight from the settings without looking at the installed printers.
TEST(DeviceOutputMachine, WithoutTheOptionDeviceAndDriverComeFromTheSettings)
{
    ScopedConfigHome config;
    WriteAppProfileString("Toolpaths", "OutputDeviceName", "router-3");
    WriteAppProfileString("Toolpaths", "OutputDeviceDriver", "Acme");
    ScopedSaverState saverState;
    TestSaver saver;
    EXPECT_FALSE(mcSaverShared().outputToDevice);
    EXPECT_EQ(mcSaverShared().deviceName, "router-3");
    EXPECT_EQ(mcSaverShared().deviceDriver, "Acme");
}

// Unlike a printer device, a controller needs a named file, so the save dialog opens whether the
// option is on or off. The option only decides whether the command file is used: when on, its
// absence stops the save; when off, it is not missed.
TEST(ControllerOutputSave, SaveGoesThroughTheControllerAndAddsTheWriteFailure)
{
    for (const bool option : {true, false}) {
        DeviceJob job(plainPost("DIRECT_OUTPUT = \"Router|run.txt\"\n"));
        job.toolpaths.add(makeToolpath("A", 1, 10.0f, 1));
        WriteAppProfileBool("Toolpaths", "OutputToDevice", option);
        WriteAppProfileString("Toolpaths", "OutputDeviceName", "x");
        job.saver->OnInitDialog();
        job.dialogs.savePath = job.out("job.tap");
        job.saver->OnSave();
        ASSERT_EQ(job.dialogs.requests.size(), 1u);
        if (option) {
            // The command file is missing: its message, then the saver's.
            ASSERT_EQ(job.messages.shown.size(), 2u);
            // Searching backwards from position 0 can match only at the start, so a result of 0
            // means that the text begins with this.
            EXPECT_EQ(job.messages.shown[0].text.rfind("Failed to open file with command arguments", 0), 0u);
            EXPECT_EQ(job.messages.shown[1].text.rfind("Error occured while writing toolpath to file\n" +
                                                           *job.dialogs.savePath, 0),
                      0u);
            EXPECT_FALSE(std::filesystem::exists(*job.dialogs.savePath));
        } else {
            // Without the option the file is only written.
            EXPECT_TRUE(job.messages.shown.empty());
            EXPECT_TRUE(std::filesystem::exists(*job.dialogs.savePath));
        }
    }
}
