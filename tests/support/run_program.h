#pragma once
// Runs an outside program the tests use as an oracle (rs274 reading a machine
// file, Debian's Python with PIL reading a picture) and answers what it printed.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

struct ProgramRun {
    std::string output;
    int exitCode = -1;  // -1 when the program did not exit normally
};

// argv[0] without a slash is looked up on PATH. Standard input is empty;
// withErrors joins standard error to the output; a non-empty home becomes the
// child's $HOME (rs274 truncates a tool table there at every start, so
// parallel runs must not share one).
inline ProgramRun runProgram(const std::vector<std::string>& argv, bool withErrors = false,
                             const std::string& home = {})
{
    // Everything the child needs is made before the fork: it may not allocate.
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ProgramRun run;
    int pipeEnds[2];
    if (argv.empty() || ::pipe(pipeEnds) != 0) {
        run.output = "pipe failed";
        return run;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipeEnds[1], 1);
        if (withErrors)
            ::dup2(pipeEnds[1], 2);
        ::close(pipeEnds[0]);
        const int nothing = ::open("/dev/null", O_RDONLY);
        ::dup2(nothing, 0);
        if (!home.empty())
            ::setenv("HOME", home.c_str(), 1);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        run.output.append(buffer, static_cast<size_t>(n));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

