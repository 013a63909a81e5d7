// Number text is on the machine-file writer's path: every coordinate of
// every move goes through formatFixed, and design settings through the
// parser. Realistic inputs: coordinates of a 2 m job in millimetres.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "bench/headless_root.h"
#include "core/number_format.h"
#include "core/number_text.h"

namespace {

std::vector<double> coordinates()
{
    std::vector<double> values;
    uint64_t state = 42;
    for (int i = 0; i < 4096; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        values.push_back(static_cast<double>(state >> 11) / static_cast<double>(1ull << 53) * 2000.0 - 1000.0);
    }
    return values;
}

void BM_FormatFixedFourDecimals(benchmark::State& state)
{
    std::vector<double> values = coordinates();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(formatFixed(values[i++ & 4095], 0, 4));
    }
}
BENCHMARK(BM_FormatFixedFourDecimals);

// The C library's printf, for comparison (it rounds ties to even).
void BM_SnprintfFourDecimals(benchmark::State& state)
{
    std::vector<double> values = coordinates();
    size_t i = 0;
    char buffer[64];
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::snprintf(buffer, sizeof buffer, "%.4f", values[i++ & 4095]));
    }
}
BENCHMARK(BM_SnprintfFourDecimals);

void BM_FormatRealTrimmed(benchmark::State& state)
{
    std::vector<double> values = coordinates();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(utFormatReal(values[i++ & 4095], 1, 3, 1));
    }
}
BENCHMARK(BM_FormatRealTrimmed);

void BM_ParseDouble(benchmark::State& state)
{
    std::vector<std::string> texts;
    for (double v : coordinates()) {
        texts.push_back(formatFixed(v, 1, 10));
    }
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(parseDouble(texts[i++ & 4095]));
    }
}
BENCHMARK(BM_ParseDouble);

}  // namespace

int main(int argc, char** argv)
{
    return runBenchmarksInHeadlessRoot(&argc, argv, {{"BM_FormatFixedFourDecimals", "BM_SnprintfFourDecimals"}});
}
