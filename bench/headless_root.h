#pragma once
// Every benchmark program runs inside the headless composition root: the
// persistent classes registered, the engine's headless services in, and no
// log sink, so the engine's reports are dropped and the program prints its
// own table only.

#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

#include "bench/ratio_reporter.h"
#include "root/composition_root.h"

// pairs: ours and reference, whose ratios end the table.
inline int runBenchmarksInHeadlessRoot(int* argc, char** argv, std::vector<BenchRatioPair> pairs = {})
{
    CompositionRoot root;
    benchmark::Initialize(argc, argv);
    if (benchmark::ReportUnrecognizedArguments(*argc, argv))
        return 1;
    RatioReporter reporter(std::move(pairs));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

#define BRANTOL_BENCHMARK_MAIN()                                                                                 \
    int main(int argc, char** argv) { return runBenchmarksInHeadlessRoot(&argc, argv); }
