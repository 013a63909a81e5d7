#include "platform/crash_handler.h"

#include <QDir>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "generated/string_ids.h"
#include "platform/message_service.h"
#include "platform/string_table.h"

namespace {

// Everything the signal handler needs is prepared here at installation:
// the handler may not allocate, lock or format.
char g_name[128] = "Application";
char g_program[4096] = "";
char g_report[4096] = "";
// An uncaught exception's text, filled by the terminate handler before it aborts.
char g_note[1024] = "";

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
struct sigaction g_previous[sizeof kSignals / sizeof kSignals[0]];
std::terminate_handler g_previousTerminate = nullptr;
bool g_installed = false;
bool g_exitHookAdded = false;

// Set once the process has begun to exit. A fault from then on (a static
// destructor, the leak check at exit) must not leave the process waiting on
// a question nobody may be there to answer: the window is gone, the user
// thinks the program ended. Its report process gets this environment, the
// process's own without a display, so it keeps the report without asking.
volatile sig_atomic_t g_exiting = 0;
char** g_environmentWithoutDisplay = nullptr;

constexpr int kBacktraceDepth = 64;

void copyText(char* target, size_t size, const char* text)
{
    size_t length = std::strlen(text);
    if (length >= size) {
        length = size - 1;
    }
    std::memcpy(target, text, length);
    target[length] = '\0';
}

void writeAll(int fd, const char* text)
{
    size_t length = std::strlen(text);
    while (length > 0) {
        const ssize_t written = ::write(fd, text, length);
        if (written <= 0) {
            if (written < 0 && errno == EINTR) {
                continue;
            }
            return;
        }
        text += written;
        length -= static_cast<size_t>(written);
    }
}

// Decimal text of a small number without printf (not async-signal-safe).
void writeNumber(int fd, long value)
{
    char digits[24];
    int at = sizeof digits;
    digits[--at] = '\0';
    const bool negative = value < 0;
    unsigned long magnitude = negative ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
        digits[--at] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0 && at > 1);
    if (negative) {
        digits[--at] = '-';
    }
    writeAll(fd, digits + at);
}

const char* signalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV (invalid memory access)";
    case SIGBUS: return "SIGBUS (bus error)";
    case SIGILL: return "SIGILL (illegal instruction)";
    case SIGFPE: return "SIGFPE (arithmetic fault)";
    case SIGABRT: return "SIGABRT (abort)";
    default: return "unknown signal";
    }
}

void writeReport(int signal)
{
    const int fd = ::open(g_report, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    writeAll(fd, g_name);
    writeAll(fd, " crash report\nProcess: ");
    writeNumber(fd, static_cast<long>(::getpid()));
    writeAll(fd, "\nProgram: ");
    writeAll(fd, g_program);
    writeAll(fd, "\nSignal: ");
    writeNumber(fd, signal);
    writeAll(fd, " ");
    writeAll(fd, signalName(signal));
    writeAll(fd, "\n");
    if (g_note[0] != '\0') {
        writeAll(fd, g_note);
        writeAll(fd, "\n");
    }
    writeAll(fd, "Backtrace:\n");
    void* frames[kBacktraceDepth];
    const int count = ::backtrace(frames, kBacktraceDepth);
    ::backtrace_symbols_fd(frames, count, fd);
    ::close(fd);
}

bool namesDisplay(const char* entry)
{
    return std::strncmp(entry, "DISPLAY=", 8) == 0 || std::strncmp(entry, "WAYLAND_DISPLAY=", 16) == 0;
}

// Registered with atexit after the sanitizers' own exit check, so it runs
// before it. Prepares what the signal handler may not allocate.
void onProcessExit()
{
    size_t count = 0;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        ++count;
    }
    auto** kept = static_cast<char**>(std::calloc(count + 1, sizeof(char*)));
    if (kept != nullptr) {
        size_t at = 0;
        for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
            if (!namesDisplay(*entry)) {
                kept[at++] = *entry;
            }
        }
        g_environmentWithoutDisplay = kept;
    }
    g_exiting = 1;
}

// Starts "<program> --crash-report <report> <name>" and waits for it. While
// the process exits, the report process has no display and cannot wait on
// an answer.
void runReportProcess()
{
    if (g_program[0] == '\0') {
        return;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        char option[32];
        copyText(option, sizeof option, kCrashReportOption);
        char* const arguments[] = {g_program, option, g_report, g_name, nullptr};
        if (g_exiting != 0 && g_environmentWithoutDisplay != nullptr) {
            ::execve(g_program, arguments, g_environmentWithoutDisplay);
        } else {
            ::execv(g_program, arguments);
        }
        ::_exit(127);
    }
    if (child > 0) {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

void onFatalSignal(int signal)
{
    // A fault inside the handler itself ends the process at once.
    static volatile sig_atomic_t entered = 0;
    if (entered == 0) {
        entered = 1;
        writeReport(signal);
        runReportProcess();
    }
    // The default action, with the signal unblocked: the process ends as
    // the fault would have ended it.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal);
    ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    ::raise(signal);
}

void onTerminate()
{
    const char* what = "std::terminate called without an active exception";
    std::string text;
    if (const std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& error) {
            text = std::string("Uncaught exception: ") + error.what();
        } catch (...) {
            text = "Uncaught exception of a type not derived from std::exception";
        }
        what = text.c_str();
    }
    copyText(g_note, sizeof g_note, what);
    std::abort();
}

bool isWritableFolder(const std::string& folder)
{
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && ::access(folder.c_str(), W_OK) == 0;
}

// QDir::tempPath(), which answers nothing for a TMPDIR that does not exist:
// the dump then still names the folder asked for, so creating it fails
// there rather than landing in the root folder.
std::string temporaryFolder()
{
    const QString folder = QDir::tempPath();
    if (!folder.isEmpty()) {
        return folder.toStdString();
    }
    const QString asked = qEnvironmentVariable("TMPDIR");
    return asked.isEmpty() ? std::string("/tmp") : QDir::cleanPath(asked).toStdString();
}

}  // namespace

void utCrashHandler::Install(const std::string& applicationName)
{
    copyText(g_name, sizeof g_name, applicationName.empty() ? "Application" : applicationName.c_str());
    const ssize_t length = ::readlink("/proc/self/exe", g_program, sizeof g_program - 1);
    g_program[length > 0 ? length : 0] = '\0';
    // The report goes to the temporary folder; a folder that cannot take it
    // falls back to /tmp, so the question is still asked.
    std::string folder = temporaryFolder();
    if (!isWritableFolder(folder)) {
        folder = "/tmp";
    }
    const std::string report = folder + "/" + g_name + "-crash-" + std::to_string(::getpid()) + ".txt";
    copyText(g_report, sizeof g_report, report.c_str());
    g_note[0] = '\0';
    // The first backtrace loads the unwinder; in the handler it must not.
    void* frames[1];
    ::backtrace(frames, 1);

    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
        ::sigaction(kSignals[i], &action, g_installed ? nullptr : &g_previous[i]);
    }
    if (!g_installed) {
        g_previousTerminate = std::set_terminate(onTerminate);
    }
    if (!g_exitHookAdded) {
        g_exitHookAdded = std::atexit(onProcessExit) == 0;
    }
    g_installed = true;
}

void utCrashHandler::Uninstall()
{
    if (!g_installed) {
        return;
    }
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    }
    std::set_terminate(g_previousTerminate);
    g_installed = false;
}

bool utCrashHandler::IsReportMode(int argc, char** argv)
{
    return argc >= 4 && std::strcmp(argv[1], kCrashReportOption) == 0;
}

std::string utCrashHandler::DumpPath(const std::string& applicationName)
{
    return temporaryFolder() + "/" + (applicationName.empty() ? "Application" : applicationName) + ".dmp";
}

int utCrashHandler::RunReportMode(int argc, char** argv)
{
    if (!IsReportMode(argc, argv)) {
        return 0;
    }
    const std::string report = argv[2];
    const std::string name = argv[3];
    const char* scripted = std::getenv(kCrashAnswerVariable);
    int answer = IDNO;
    if (scripted != nullptr) {
        answer = std::strcmp(scripted, "yes") == 0 ? IDYES : IDNO;
    } else {
        const std::string question =
            appString(IDS_CRASH_QUESTION, {appString(IDS_CRASH_SUPPORT_ADDRESS)});
        answer = showPlainMessage(question, MB_YESNO, name);
    }
    if (answer != IDYES) {
        std::remove(report.c_str());
        return 0;
    }

    const std::string dump = DumpPath(name);
    std::string result;
    const int out = ::open(dump.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        result = appString(IDS_CRASH_DUMP_CREATE_FAILED, {dump, std::to_string(errno)});
    } else {
        int error = 0;
        const int in = ::open(report.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0) {
            error = errno;
        } else {
            char buffer[8192];
            for (;;) {
                const ssize_t got = ::read(in, buffer, sizeof buffer);
                if (got < 0 && errno == EINTR) {
                    continue;
                }
                if (got < 0) {
                    error = errno;
                }
                if (got <= 0) {
                    break;
                }
                if (::write(out, buffer, static_cast<size_t>(got)) != got) {
                    error = errno != 0 ? errno : EIO;
                    break;
                }
            }
            ::close(in);
        }
        if (::close(out) != 0 && error == 0) {
            error = errno;
        }
        result = error == 0 ? appString(IDS_CRASH_DUMP_SAVED, {dump})
                            : appString(IDS_CRASH_DUMP_SAVE_FAILED, {dump, std::to_string(error)});
    }
    std::remove(report.c_str());
    std::fprintf(stderr, "%s\n", result.c_str());
    if (scripted == nullptr) {
        showPlainMessage(result, MB_OK, name);
    }
    return 0;
}
