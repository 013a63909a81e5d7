#pragma once
// Cutting a job into a grid while recording everything a caller sees: the
// grid block written afterwards, the monitor's reports in order and the
// answers of every move, so that two ways of cutting can be compared whole.

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "core/relief.h"
#include "machining/height_map_cutter.h"
#include "platform/worker_threads.h"

namespace testcut {

struct MonitorReport {
    bool band = false;
    gePoint3 from;
    gePoint3 to;
    double radius = 0;
    bool operator==(const MonitorReport&) const = default;
};

struct RecordingMonitor : mcCutMonitor {
    std::vector<MonitorReport> reports;
    void ToolAt(const gePoint3& tip, double radius) override { reports.push_back({false, tip, tip, radius}); }
    void SegmentCut(const gePoint3& from, const gePoint3& to, double radius) override
    {
        reports.push_back({true, from, to, radius});
    }
    void UpdateDisplay() override {}
};

struct CutOutcome {
    std::vector<uint8_t> block;
    std::vector<MonitorReport> reports;
    std::vector<float> answers;
};

// Cuts the moves into the prepared grid: one CutSegment each when batchMoves
// is 0, else batches of that many moves on that many worker threads.
inline CutOutcome CutRecorded(mcHeightMapCutter& cutter, rlfRelief& grid, const std::vector<mcCutMove>& moves,
                              size_t batchMoves, int threads)
{
    RecordingMonitor monitor;
    utSetWorkerThreadCount(threads);
    cutter.BeginSimulation(&grid, &monitor);
    CutOutcome outcome;
    if (batchMoves == 0) {
        for (const mcCutMove& move : moves)
            outcome.answers.push_back(
                cutter.CutSegment(move.start, move.end, move.stampStart, move.top, move.units, grid));
    } else {
        std::vector<float> answers;
        for (size_t first = 0; first < moves.size(); first += batchMoves) {
            const size_t count = std::min(batchMoves, moves.size() - first);
            cutter.CutSegments(std::span(moves).subspan(first, count), grid, answers);
            outcome.answers.insert(outcome.answers.end(), answers.begin(), answers.end());
        }
    }
    cutter.EndSimulation();
    utSetWorkerThreadCount(0);
    outcome.block.resize(grid.WriteGridBlock(nullptr));
    grid.WriteGridBlock(outcome.block.data());
    outcome.reports = std::move(monitor.reports);
    return outcome;
}

}  // namespace testcut
