/*
 * Two slots take turns: one collects moves and marks while the cutter works on the other.
 * StartBatch swaps them, and FinishBatch waits for the cut and hands back the started slot's
 * marks. The wait must come before the swap, which empties that slot for new moves.
 */
#include "machining/cut_queue.h"

#include <utility>

mcCutQueue::mcCutQueue(mcHeightMapCutter& cutter, rlfRelief& grid)
    : m_cutter(cutter), m_grid(grid), m_estimator(cutter.MoveEstimator(grid))
{
}

mcCutQueue::~mcCutQueue()
{
    // The cutter is working on vectors held in a slot, so it has to let go before they are
    // destroyed.
    if (m_cutting)
        m_cutter.AbandonCutSegments();
}

void mcCutQueue::Slot::Clear()
{
    moves.clear();
    estimates.clear();
    marks.clear();
    cells = 0;
}

bool mcCutQueue::Add(const mcCutMove& move)
{
    Slot& slot = m_slots[m_queued];
    slot.moves.push_back(move);
    slot.estimates.push_back(m_estimator(move));
    slot.cells += slot.estimates.back().cells;
    return Full();
}

std::span<const double> mcCutQueue::FinishBatch()
{
    if (!m_started)
        return {};
    m_started = false;
    // Done with it however the cut ends: a failed batch is not waited for
    // again.
    if (std::exchange(m_cutting, false))
        m_cutter.FinishCutSegments();
    return m_slots[1 - m_queued].marks;
}

void mcCutQueue::StartBatch()
{
    FinishBatch();
    m_slots[1 - m_queued].Clear();
    Slot& slot = m_slots[m_queued];
    m_queued = 1 - m_queued;
    // A slot holding only marks starts no cut, yet still counts as started so that FinishBatch
    // returns them.
    if (!slot.moves.empty()) {
        m_cutter.StartCutSegments(slot.moves, m_grid, slot.answers, slot.estimates);
        m_cutting = true;
    }
    m_started = true;
}

std::span<const double> mcCutQueue::CutAll()
{
    const std::span<const double> before = FinishBatch();
    // Copied because StartBatch clears the slot this span points into.
    m_marks.assign(before.begin(), before.end());
    StartBatch();
    const std::span<const double> queued = FinishBatch();
    m_marks.insert(m_marks.end(), queued.begin(), queued.end());
    return m_marks;
}

void mcCutQueue::Discard() { m_slots[m_queued].Clear(); }
