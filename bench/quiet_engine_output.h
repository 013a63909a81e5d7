#pragma once
// The offset engine prints its statistics report to standard output at every
// computation. Benchmarks of it send that to /dev/null and their table to the
// real standard output.

#include <benchmark/benchmark.h>
#include <ext/stdio_filebuf.h>

#include <cstdio>
#include <fcntl.h>
#include <ostream>
#include <unistd.h>

inline int runBenchmarksWithEngineOutputSilenced(int* argc, char** argv)
{
    benchmark::Initialize(argc, argv);
    std::fflush(stdout);
    const int tableFd = dup(STDOUT_FILENO);
    const int devNull = open("/dev/null", O_WRONLY);
    if (tableFd < 0 || devNull < 0 || dup2(devNull, STDOUT_FILENO) < 0)
        return 1;
    close(devNull);
    __gnu_cxx::stdio_filebuf<char> tableBuffer(tableFd, std::ios::out);
    std::ostream table(&tableBuffer);
    benchmark::ConsoleReporter reporter;
    reporter.SetOutputStream(&table);
    reporter.SetErrorStream(&table);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    table.flush();
    benchmark::Shutdown();
    return 0;
}
