#include "offset/offset_walk_tour.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

#include "offset/voronoi_engine.h"

namespace {

bool unordered(double low, double high)
{
    return std::isnan(low) || std::isnan(high);
}

bool meets(double low, double high, double floor, double distance)
{
    return !(high < floor) && !(low > distance);
}

}  // namespace

void vdWalkTour::AddStep(int32_t edge, bool reversed)
{
    const vdEdge& record = vdEngine.edges[edge];
    const double r0 = vdEngine.nodes[record.startNode].radius;
    const double r1 = vdEngine.nodes[record.endNode].radius;
    m_edges.push_back(edge);
    m_reversed.push_back(reversed ? 1 : 0);
    m_loops.push_back(m_loopCount - 1);
    // Exactly as the offset walk takes them.
    m_low.push_back(std::min(r0, r1));
    m_high.push_back(std::max(r0, r1));
}

void vdWalkTour::Reserve(size_t steps)
{
    m_edges.reserve(steps);
    m_reversed.reserve(steps);
    m_loops.reserve(steps);
    m_low.reserve(steps);
    m_high.reserve(steps);
}

void vdWalkTour::StepsMeeting(double floor, double distance, std::vector<int32_t>& steps) const
{
    // Every step written, the next write kept only past a step that meets:
    // no branch on the clearances.
    const size_t count = m_edges.size();
    steps.resize(count);
    int32_t* out = steps.data();
    const double* low = m_low.data();
    const double* high = m_high.data();
    size_t kept = 0;
    for (size_t k = 0; k < count; ++k) {
        out[kept] = int32_t(k);
        kept += meets(low[k], high[k], floor, distance) ? 1 : 0;
    }
    steps.resize(kept);
}

// ---------------------------------------------------------------- sweep

vdWalkTour::Sweep::Sweep(const vdWalkTour& tour) : m_tour(tour)
{
    const int32_t count = tour.StepCount();
    for (int32_t k = 0; k < count; ++k) {
        if (unordered(tour.m_low[size_t(k)], tour.m_high[size_t(k)]))
            m_always.push_back(k);
        else
            m_byLow.push_back(k);
    }
    // Sorted with their keys beside them, not through the tour's arrays (the
    // order of equal keys does not matter: the active set is the same).
    std::vector<std::pair<double, int32_t>> keyed(m_byLow.size());
    const auto sortBy = [&](const std::vector<double>& keys, std::vector<int32_t>& order) {
        for (size_t k = 0; k < m_byLow.size(); ++k)
            keyed[k] = {keys[size_t(m_byLow[k])], m_byLow[k]};
        std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        order.resize(keyed.size());
        for (size_t k = 0; k < keyed.size(); ++k)
            order[k] = keyed[k].second;
    };
    sortBy(tour.m_high, m_byHigh);
    sortBy(tour.m_low, m_byLow);
    m_active.assign((size_t(count) + 63) / 64, 0);
}

void vdWalkTour::Sweep::restart()
{
    std::fill(m_active.begin(), m_active.end(), 0);
    for (const int32_t step : m_always)
        m_active[size_t(step) / 64] |= uint64_t(1) << (size_t(step) % 64);
    m_entered = 0;
    m_left = 0;
}

void vdWalkTour::Sweep::StepsMeeting(double floor, double distance, std::vector<int32_t>& steps)
{
    steps.clear();
    // The sweep only moves up; other bands go through the plain scan.
    if (std::isnan(floor) || std::isnan(distance) || floor > distance) {
        m_tour.StepsMeeting(floor, distance, steps);
        m_started = false;
        return;
    }
    if (!m_started || floor < m_lastFloor || distance < m_lastDistance)
        restart();
    m_started = true;
    m_lastFloor = floor;
    m_lastDistance = distance;
    // Enter the steps starting at or below the distance, then drop those
    // ending below the floor (which have entered by then: low <= high).
    for (; m_entered < m_byLow.size() && !(m_tour.m_low[size_t(m_byLow[m_entered])] > distance); ++m_entered) {
        const size_t step = size_t(m_byLow[m_entered]);
        m_active[step / 64] |= uint64_t(1) << (step % 64);
    }
    for (; m_left < m_byHigh.size() && m_tour.m_high[size_t(m_byHigh[m_left])] < floor; ++m_left) {
        const size_t step = size_t(m_byHigh[m_left]);
        m_active[step / 64] &= ~(uint64_t(1) << (step % 64));
    }
    for (size_t word = 0; word < m_active.size(); ++word) {
        for (uint64_t bits = m_active[word]; bits != 0; bits &= bits - 1)
            steps.push_back(int32_t(word * 64 + size_t(std::countr_zero(bits))));
    }
}
