#include "platform/crash_handler.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "crash_child.h"
#include "support/temp_dir.h"
#include "support/file_contents.h"

extern char** environ;

namespace {

// The fault itself is what is tested: the sanitizers must not catch it first.
// The pointer is hidden from the optimiser, which would otherwise see that
// it is null and drop the write (and the call) as undefined.
__attribute__((noinline, no_sanitize("address", "undefined"))) void writeThroughNull()
{
    volatile int* nowhere = nullptr;
    asm volatile("" : "+r"(nowhere));
    *nowhere = 43;
}

[[noreturn]] void throwUncaught()
{
    throw std::runtime_error("tool table is empty");
}

// Stands for the sanitizers' leak check: registered before main, it runs
// after every exit hook the program adds, and a leak found ends the process.
void abortAtExit()
{
    std::abort();
}

}  // namespace

int runCrashChild(const char* fault)
{
    const bool atExit = std::strcmp(fault, "at-exit") == 0;
    if (atExit) {
        std::atexit(abortAtExit);
    }
    utCrashHandler::Install("DroviaPro");
    if (atExit) {
        return 0;
    }
    if (std::strcmp(fault, "segv") == 0) {
        writeThroughNull();
    } else if (std::strcmp(fault, "exception") == 0) {
        throwUncaught();
    }
    return 2;
}

namespace {

struct ChildEnd {
    std::string errors;  // the child's standard error (and its report process's)
    int signal = 0;      // the signal that ended it, 0 when it exited
};

// Runs this test program as a crashing child with the environment changed
// as given (an empty value removes the variable).
ChildEnd runChild(const char* fault, const std::map<std::string, std::string>& changes)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (changes.count(text.substr(0, text.find('='))) == 0) {
            environment.push_back(text);
        }
    }
    for (const auto& [name, value] : changes) {
        if (!value.empty()) {
            environment.push_back(name + "=" + value);
        }
    }
    // The child's sanitizers leave the fatal signals to the handler under test.
    const char* asan = std::getenv("ASAN_OPTIONS");
    environment.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") +
                          "handle_segv=0:handle_abort=0:handle_sigbus=0:handle_sigill=0:handle_sigfpe=0");
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string option = kCrashChildOption;
    std::string how = fault;
    char* const argv[] = {program.data(), option.data(), how.data(), nullptr};

    ChildEnd end;
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        return end;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipeEnds[1], 2);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        ::execve(argv[0], argv, envp.data());
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
        end.errors.append(buffer, static_cast<size_t>(n));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return end;
}

// The files of the folder, leaving out the settings folder every test
// program makes itself (the crashed child cannot remove its own).
std::vector<std::string> filesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("brantol-config-", 0) != 0) {
            names.push_back(name);
        }
    }
    return names;
}

TEST(CrashHandler, AFaultAnsweredYesLeavesAReportNamingTheSignalWithABacktrace)
{
    struct Case {
        const char* fault;
        int signal;
        const char* signalText;
        const char* note;  // what the report adds about the cause, or null
    };
    const Case cases[] = {
        {"segv", SIGSEGV, "Signal: 11 SIGSEGV", nullptr},
        {"exception", SIGABRT, "Signal: 6 SIGABRT", "Uncaught exception: tool table is empty"},
    };
    for (const Case& c : cases) {
        TempDir temp;
        const ChildEnd end = runChild(c.fault, {{"TMPDIR", temp.path().string()}, {kCrashAnswerVariable, "yes"}});
        // The process still ends with the fault's own signal.
        EXPECT_EQ(end.signal, c.signal) << c.fault << ": " << end.errors;
        const std::filesystem::path dump = temp / "DroviaPro.dmp";
        EXPECT_NE(end.errors.find("Saved dump file to '" + dump.string() + "'"), std::string::npos)
            << c.fault << ": " << end.errors;
        const std::string report = testfile::readText(dump);
        EXPECT_EQ(report.rfind("DroviaPro crash report\n", 0), 0u) << report;
        EXPECT_NE(report.find(c.signalText), std::string::npos) << report;
        if (c.note != nullptr) {
            EXPECT_NE(report.find(c.note), std::string::npos) << report;
        }
        const size_t backtrace = report.find("Backtrace:\n");
        ASSERT_NE(backtrace, std::string::npos) << report;
        // Frames follow, one a line, naming the program they lie in.
        const std::string frames = report.substr(backtrace);
        EXPECT_GE(std::count(frames.begin(), frames.end(), '\n'), 3) << report;
        EXPECT_NE(frames.find("test_platform"), std::string::npos) << report;
        // Only the dump is left: the temporary report was moved.
        EXPECT_EQ(filesIn(temp.path()), std::vector<std::string>{"DroviaPro.dmp"});
    }
}

TEST(CrashHandler, AnsweredNoLeavesNothing)
{
    TempDir temp;
    const ChildEnd end = runChild("segv", {{"TMPDIR", temp.path().string()}, {kCrashAnswerVariable, "no"}});
    EXPECT_EQ(end.signal, SIGSEGV) << end.errors;
    EXPECT_TRUE(filesIn(temp.path()).empty());
    EXPECT_EQ(end.errors.find("dump file"), std::string::npos) << end.errors;
}

TEST(CrashHandler, AFolderThatCannotBeWrittenGivesTheCreateFailure)
{
    TempDir temp;
    // A path through a plain file fails even for root.
    std::ofstream(temp / "plain") << "x";
    const std::filesystem::path folder = temp / "plain" / "sub";
    const ChildEnd end = runChild("segv", {{"TMPDIR", folder.string()}, {kCrashAnswerVariable, "yes"}});
    EXPECT_EQ(end.signal, SIGSEGV) << end.errors;
    const std::string expected = "Failed to create dump file '" + (folder / "DroviaPro.dmp").string() + "' (error " +
                                 std::to_string(ENOTDIR) + ")";
    EXPECT_NE(end.errors.find(expected), std::string::npos) << end.errors;
}

// A fault once the process exits asks nobody: its report process has no
// display (this program's report mode says when it would ask on one) and
// keeps the report, so the exiting process ends without waiting on a box.
// A fault while the program runs still asks on the display.
TEST(CrashHandler, AFaultWhileExitingAsksOnNoDisplayAndKeepsTheReport)
{
    struct Case {
        const char* fault;
        int signal;
        bool asks;
    };
    const Case cases[] = {{"at-exit", SIGABRT, false}, {"segv", SIGSEGV, true}};
    for (const Case& c : cases) {
        TempDir temp;
        const ChildEnd end = runChild(c.fault, {{"TMPDIR", temp.path().string()},
                                                {"DISPLAY", ":77"},
                                                {"WAYLAND_DISPLAY", "wayland-7"},
                                                {kCrashAnswerVariable, ""}});
        EXPECT_EQ(end.signal, c.signal) << c.fault << ": " << end.errors;
        EXPECT_EQ(end.errors.find("asking on display :77") != std::string::npos, c.asks)
            << c.fault << ": " << end.errors;
        EXPECT_EQ(end.errors.find("wayland-7") != std::string::npos, c.asks) << c.fault << ": " << end.errors;
        const std::filesystem::path dump = temp / "DroviaPro.dmp";
        EXPECT_NE(end.errors.find("Saved dump file to '" + dump.string() + "'"), std::string::npos)
            << c.fault << ": " << end.errors;
        EXPECT_EQ(testfile::readText(dump).rfind("DroviaPro crash report\n", 0), 0u) << c.fault;
    }
}

TEST(CrashHandler, TheReportModeIsTheCommandLineThatNamesIt)
{
    const char* report[] = {"brantol", kCrashReportOption, "/tmp/r.txt", "DroviaPro"};
    const char* plain[] = {"brantol", "design.dqz"};
    const char* shortOne[] = {"brantol", kCrashReportOption};
    EXPECT_TRUE(utCrashHandler::IsReportMode(4, const_cast<char**>(report)));
    EXPECT_FALSE(utCrashHandler::IsReportMode(2, const_cast<char**>(plain)));
    EXPECT_FALSE(utCrashHandler::IsReportMode(2, const_cast<char**>(shortOne)));
}

}  // namespace
