#pragma once
// The process's last word on a fatal fault. Installed at the start of main,
// it catches SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT and std::terminate,
// writes a text report (the signal and a backtrace; an uncaught exception's
// text) to a temporary file with async-signal-safe calls only, then starts
// the program again in its crash-report mode and waits for it. That process
// asks the user whether to keep the report and, on Yes, moves it to
// "<name>.dmp" in the temporary folder (QDir::tempPath()). The faulting
// process then ends with the signal's default action, so a debugger, a core
// dump or the parent's wait status see the real fault.
//
// A fault while the process exits (a static destructor, the sanitizers'
// leak check) asks nobody: the report process then runs without a display,
// keeps the report as the question's default answer and says so on
// standard error, so the exiting process never waits on a box.
//
// The report mode reads its answer from BRANTOL_CRASH_ANSWER ("yes" or "no")
// when that is set (tests), else asks through the message service; its
// result text always goes to standard error too.

#include <string>

// The first argument of the crash-report mode.
inline constexpr const char* kCrashReportOption = "--crash-report";
// Answers the report mode's question without a box: "yes" or "no".
inline constexpr const char* kCrashAnswerVariable = "BRANTOL_CRASH_ANSWER";

class utCrashHandler {
public:
    // Stores the application name (empty: "Application") and installs the
    // handlers. The program to start again is this process's executable.
    static void Install(const std::string& applicationName);
    // Puts back the handlers that were there before Install.
    static void Uninstall();

    // Whether the command line starts the crash-report mode:
    // <program> --crash-report <report file> <application name>.
    static bool IsReportMode(int argc, char** argv);
    // Asks, moves the report to the dump file on Yes, shows the result, and
    // removes the temporary report in every case. Answers 0.
    static int RunReportMode(int argc, char** argv);

    // Where the report of this application is kept: "<temporary folder>/<name>.dmp".
    static std::string DumpPath(const std::string& applicationName);
};
