#pragma once
// Moves on their way to the height-map cutter: queued one by one and cut in
// batches of about a batch's work (mcCutBatchCells), each batch on the
// worker threads while the caller queues the next. Marks queued between the
// moves (a simulation's progress) come back in order once every move queued
// before them is cut.
//
// The caller asks for the batch before to be finished, reports its marks
// (which may redraw the grid: no batch is being cut then), and starts the
// queue:
//
//     if (queue.Add(move)) {
//         report(queue.FinishBatch());
//         queue.StartBatch();
//     }

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "machining/height_map_cutter.h"

class rlfRelief;

class mcCutQueue {
public:
    // Cuts with the cutter, attached to the grid (BeginSimulation).
    mcCutQueue(mcHeightMapCutter& cutter, rlfRelief& grid);
    // A batch still being cut is waited for and dropped (the caller leaving
    // by an exception of its own).
    ~mcCutQueue();
    mcCutQueue(const mcCutQueue&) = delete;
    mcCutQueue& operator=(const mcCutQueue&) = delete;

    // The work at which the queue is full: mcCutBatchCells unless set.
    void SetBatchCells(uint64_t cells) { m_batchCells = cells; }
    // Queues a move with its estimate; true once the queue holds a batch's
    // work.
    bool Add(const mcCutMove& move);
    // Queues a mark after the moves queued so far.
    void AddMark(double mark) { m_slots[m_queued].marks.push_back(mark); }
    bool Full() const { return m_slots[m_queued].cells >= m_batchCells; }
    bool Empty() const { return m_slots[m_queued].moves.empty() && m_slots[m_queued].marks.empty(); }

    // Waits for the batch being cut, if any, and answers its marks (none
    // without a batch); they stay until the next call. A failure of the cut
    // reaches the caller here.
    std::span<const double> FinishBatch();
    // Starts cutting what is queued (its marks come back from the next
    // FinishBatch); the queue is then empty. A batch still started is
    // finished first, its marks unheard: callers finish it themselves.
    void StartBatch();
    // Cuts every move queued before it returns: finishes the batch being
    // cut and cuts the queue; answers the marks of both, in order (they
    // stay until the next call).
    std::span<const double> CutAll();
    // Drops what is queued, uncut.
    void Discard();

private:
    // What a batch holds: its moves, their estimates, the marks after
    // them, the cutter's answers and the moves' work.
    struct Slot {
        std::vector<mcCutMove> moves;
        std::vector<mcMoveEstimate> estimates;
        std::vector<double> marks;
        std::vector<float> answers;
        uint64_t cells = 0;
        void Clear();
    };

    mcHeightMapCutter& m_cutter;
    rlfRelief& m_grid;
    mcMoveEstimator m_estimator;
    uint64_t m_batchCells = mcCutBatchCells;
    // The slot being queued and the one started (while m_started), whose
    // moves the cutter is cutting (while m_cutting).
    std::array<Slot, 2> m_slots;
    size_t m_queued = 0;
    // CutAll's marks.
    std::vector<double> m_marks;
    bool m_started = false;
    bool m_cutting = false;
};
