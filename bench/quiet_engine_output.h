#pragma once
// The offset engine prints its statistics report to standard output at every
// computation. Benchmarks of it send that to /dev/null and their table to the
// real standard output.

#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"
#include <ext/stdio_filebuf.h>

#include <cstdio>
#include <fcntl.h>
#include <ostream>
#include <vector>
#include <unistd.h>
#include <utility>

// pairs: ours and reference, whose ratios end the table.
inline int runBenchmarksWithEngineOutputSilenced(int* argc, char** argv, std::vector<BenchRatioPair> pairs = {})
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
    RatioReporter reporter(std::move(pairs));
    reporter.SetOutputStream(&table);
    reporter.SetErrorStream(&table);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    table.flush();
    benchmark::Shutdown();
    return 0;
}
