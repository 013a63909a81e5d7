#pragma once
// Every benchmark of ours runs beside its reference in the same program, and
// the table ends with the ratio of each pair: our real time (or CPU time, for a
// pair that asks for it) per iteration over the reference's on the same input
// (below 1: ours is faster). With
// --benchmark_repetitions=N the medians are compared; adding
// --benchmark_enable_random_interleaving=true interleaves the repetitions, so
// a machine shared with other work loads both sides alike.
//
// A pair names two benchmark functions; their runs are matched by everything
// after the function name (arguments, thread counts), so one pair covers a
// whole family of inputs.

#include <benchmark/benchmark.h>

#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

struct BenchRatioPair {
    std::string ours;
    std::string reference;
    // Compare CPU times instead: on a loaded machine a one-thread run's CPU
    // time is what it cost, its real time also what others took.
    bool cpuTime = false;
    // Compare this user counter of the two runs instead of a time (such as
    // the CPU time of all of a program's threads, which a multi-thread run
    // reports itself).
    std::string counter = {};
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::vector<BenchRatioPair> pairs) : m_pairs(std::move(pairs)) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0)
                continue;
            const double multiplier = benchmark::GetTimeUnitMultiplier(run.time_unit);
            const double seconds[2] = {run.GetAdjustedRealTime() / multiplier, run.GetAdjustedCPUTime() / multiplier};
            const std::string name = baseName(run.run_name.str());
            for (const auto& [counterName, counter] : run.counters) {
                if (run.run_type == Run::RT_Aggregate) {
                    if (run.aggregate_name == "median")
                        m_counterMedians[counterName][name] = counter.value;
                } else {
                    Sum& sum = m_counterRuns[counterName][name];
                    sum.seconds += counter.value;
                    ++sum.count;
                }
            }
            for (int cpu = 0; cpu < 2; ++cpu) {
                if (run.run_type == Run::RT_Aggregate) {
                    if (run.aggregate_name == "median")
                        m_medians[cpu][name] = seconds[cpu];
                } else {
                    Sum& sum = m_iterationRuns[cpu][name];
                    sum.seconds += seconds[cpu];
                    ++sum.count;
                }
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        std::ostream& out = GetOutputStream();
        bool heading = false;
        for (const BenchRatioPair& pair : m_pairs) {
            const std::map<std::string, double>& known =
                pair.counter.empty() ? times(pair.cpuTime) : counters(pair.counter);
            for (const auto& [name, ours] : known) {
                if (name.compare(0, pair.ours.size(), pair.ours) != 0)
                    continue;
                const std::string rest = name.substr(pair.ours.size());
                if (!rest.empty() && rest.front() != '/')
                    continue;
                const auto reference = known.find(pair.reference + rest);
                if (reference == known.end() || !(reference->second > 0))
                    continue;
                if (!heading) {
                    out << "\nratios (ours / reference):\n";
                    heading = true;
                }
                out << "  " << name << " / " << pair.reference << rest << " = " << ours / reference->second
                    << (!pair.counter.empty() ? " (" + pair.counter + ")"
                        : pair.cpuTime        ? std::string(" (CPU time)")
                                              : std::string(" (real time)"))
                    << "\n";
            }
        }
        ConsoleReporter::Finalize();
    }

private:
    // The run's name without the options of the run (minimum time, real
    // time, repetitions), which may differ between ours and the reference.
    static std::string baseName(const std::string& name)
    {
        std::string base;
        size_t start = 0;
        while (start <= name.size()) {
            size_t end = name.find('/', start);
            if (end == std::string::npos)
                end = name.size();
            const std::string part = name.substr(start, end - start);
            const bool option = part.rfind("min_time:", 0) == 0 || part == "real_time" || part == "process_time" ||
                                part.rfind("repeats:", 0) == 0 || part.rfind("iterations:", 0) == 0 ||
                                part == "manual_time";
            if (!option)
                base += (base.empty() ? "" : "/") + part;
            start = end + 1;
        }
        return base;
    }

    struct Sum {
        double seconds = 0;
        int count = 0;
    };

    // Medians where the run had repetitions, else the mean of the runs;
    // real times or CPU times.
    const std::map<std::string, double>& times(bool cpu)
    {
        std::map<std::string, double>& chosen = m_times[cpu ? 1 : 0];
        if (chosen.empty()) {
            for (const auto& [name, sum] : m_iterationRuns[cpu ? 1 : 0])
                chosen[name] = sum.seconds / sum.count;
            for (const auto& [name, seconds] : m_medians[cpu ? 1 : 0])
                chosen[name] = seconds;
        }
        return chosen;
    }

    // The same for a user counter: medians where the run had repetitions,
    // else the mean of the runs.
    const std::map<std::string, double>& counters(const std::string& counter)
    {
        std::map<std::string, double>& chosen = m_counterTimes[counter];
        if (chosen.empty()) {
            for (const auto& [name, sum] : m_counterRuns[counter])
                chosen[name] = sum.seconds / sum.count;
            for (const auto& [name, value] : m_counterMedians[counter])
                chosen[name] = value;
        }
        return chosen;
    }

    std::vector<BenchRatioPair> m_pairs;
    // [0]: real times, [1]: CPU times.
    std::map<std::string, Sum> m_iterationRuns[2];
    std::map<std::string, double> m_medians[2];
    std::map<std::string, double> m_times[2];
    // By counter name, then by run.
    std::map<std::string, std::map<std::string, Sum>> m_counterRuns;
    std::map<std::string, std::map<std::string, double>> m_counterMedians;
    std::map<std::string, std::map<std::string, double>> m_counterTimes;
};
