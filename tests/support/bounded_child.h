#pragma once
// Runs one case of this test program again in a child process under a time
// and a memory limit, for inputs that used to hang or eat the machine: the
// child is killed when it runs past its time, and cannot take much more than
// its memory (an address-space limit of twice the bound, or with
// AddressSanitizer, which reserves terabytes of address space, its own
// resident-memory limit).
//
//     TEST(Hostile, DISABLED_Child) { ... reads getenv("CASE"), writes its result ... }
//     BoundedChildRun run = runBoundedChild("Hostile.DISABLED_Child", {"CASE=a.dxf"}, 20, 1500, "child.log");
//     EXPECT_TRUE(run.exited) << run.describe();

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define BRANTOL_BOUNDED_CHILD_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRANTOL_BOUNDED_CHILD_ASAN 1
#endif
#endif

struct BoundedChildRun {
    bool started = false;
    bool exited = false;    // ended by itself within its time
    int exitCode = -1;      // when it exited
    bool timedOut = false;  // killed at the end of its time
    int signal = 0;         // the signal that ended it otherwise
    double seconds = 0;

    std::string describe() const
    {
        if (!started) {
            return "the child did not start";
        }
        if (timedOut) {
            return "the child ran past its time and was killed";
        }
        if (!exited) {
            return "the child ended by signal " + std::to_string(signal);
        }
        return "the child exited with " + std::to_string(exitCode) + " after " + std::to_string(seconds) + " s";
    }
};

// The child runs this program with only the case named by filter (disabled
// cases included), with the extra environment variables, for at most
// seconds, in at most megabytes; what it prints goes to the log file.
inline BoundedChildRun runBoundedChild(const std::string& filter, const std::vector<std::string>& variables,
                                       int seconds, int megabytes, const std::string& log)
{
    BoundedChildRun run;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<std::string> argv = {self, "--gtest_filter=" + filter, "--gtest_also_run_disabled_tests"};
    std::vector<std::string> environment;
    std::string asanOptions;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (std::strncmp(*variable, "ASAN_OPTIONS=", 13) == 0) {
            asanOptions = *variable + 13;
        } else {
            environment.emplace_back(*variable);
        }
    }
    environment.insert(environment.end(), variables.begin(), variables.end());
#ifdef BRANTOL_BOUNDED_CHILD_ASAN
    asanOptions += (asanOptions.empty() ? "" : ":") + std::string("hard_rss_limit_mb=") + std::to_string(megabytes) +
                   ":max_allocation_size_mb=" + std::to_string(megabytes) + ":allocator_may_return_null=1";
#endif
    if (!asanOptions.empty()) {
        environment.push_back("ASAN_OPTIONS=" + asanOptions);
    }
    std::vector<char*> args, env;
    for (std::string& a : argv) {
        args.push_back(a.data());
    }
    args.push_back(nullptr);
    for (std::string& e : environment) {
        env.push_back(e.data());
    }
    env.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return run;
    }
    run.started = true;
#ifndef BRANTOL_BOUNDED_CHILD_ASAN
    // Address space, not memory in use: twice the bound leaves room for what
    // the libraries and thread stacks reserve without using.
    const rlim_t bytes = static_cast<rlim_t>(megabytes) << 21;
    const rlimit limit{bytes, bytes};
    prlimit(pid, RLIMIT_AS, &limit, nullptr);
#endif
    const auto deadline = start + std::chrono::seconds(seconds);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            run.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!run.timedOut && WIFEXITED(status)) {
        run.exited = true;
        run.exitCode = WEXITSTATUS(status);
    } else if (!run.timedOut && WIFSIGNALED(status)) {
        run.signal = WTERMSIG(status);
    }
    return run;
}
