#pragma once
// Every benchmark of ours runs beside its reference in the same program, and
// the table ends with the ratio of each pair: our real time per iteration over
// the reference's on the same input (below 1: ours is faster). With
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
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::vector<BenchRatioPair> pairs) : m_pairs(std::move(pairs)) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0)
                continue;
            const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            const std::string name = baseName(run.run_name.str());
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median")
                    m_medians[name] = seconds;
            } else {
                Sum& sum = m_iterationRuns[name];
                sum.seconds += seconds;
                ++sum.count;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        std::ostream& out = GetOutputStream();
        bool heading = false;
        for (const auto& [name, ours] : times()) {
            for (const BenchRatioPair& pair : m_pairs) {
                if (name.compare(0, pair.ours.size(), pair.ours) != 0)
                    continue;
                const std::string rest = name.substr(pair.ours.size());
                if (!rest.empty() && rest.front() != '/')
                    continue;
                const auto reference = times().find(pair.reference + rest);
                if (reference == times().end() || !(reference->second > 0))
                    continue;
                if (!heading) {
                    out << "\nratios (ours / reference, real time):\n";
                    heading = true;
                }
                out << "  " << name << " / " << pair.reference << rest << " = " << ours / reference->second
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

    // Medians where the run had repetitions, else the mean of the runs.
    const std::map<std::string, double>& times()
    {
        if (m_times.empty()) {
            for (const auto& [name, sum] : m_iterationRuns)
                m_times[name] = sum.seconds / sum.count;
            for (const auto& [name, seconds] : m_medians)
                m_times[name] = seconds;
        }
        return m_times;
    }

    std::vector<BenchRatioPair> m_pairs;
    std::map<std::string, Sum> m_iterationRuns;
    std::map<std::string, double> m_medians;
    std::map<std::string, double> m_times;
};
