#include "offset/offset_walk_tour.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "offset/voronoi_driver.h"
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

// The steps from `first` on that meet the band, written to out; how many.
// Every step written, the next write kept only past a step that meets: no
// branch on the clearances.
size_t scanSteps(const double* low, const double* high, size_t first, size_t count, double floor, double distance,
                 int32_t* out)
{
    size_t kept = 0;
    for (size_t k = first; k < count; ++k) {
        out[kept] = int32_t(k);
        kept += meets(low[k], high[k], floor, distance) ? 1 : 0;
    }
    return kept;
}

#if defined(__x86_64__)
// For each set of four steps, the positions of those that meet, packed
// first (the rest of the row is never kept).
constexpr int32_t kPackedLanes[16][4] = {
    {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {2, 0, 0, 0}, {0, 2, 0, 0}, {1, 2, 0, 0}, {0, 1, 2, 0},
    {3, 0, 0, 0}, {0, 3, 0, 0}, {1, 3, 0, 0}, {0, 1, 3, 0}, {2, 3, 0, 0}, {0, 2, 3, 0}, {1, 2, 3, 0}, {0, 1, 2, 3},
};

// The scan four steps at a time: the same comparisons (ordered, so an
// unordered clearance never skips its step), the same steps in walk order.
__attribute__((target("avx2,popcnt"))) size_t scanStepsWide(const double* low, const double* high, size_t count,
                                                            double floor, double distance, int32_t* out)
{
    const __m256d floors = _mm256_set1_pd(floor);
    const __m256d distances = _mm256_set1_pd(distance);
    size_t kept = 0;
    size_t k = 0;
    for (; k + 4 <= count; k += 4) {
        const __m256d below = _mm256_cmp_pd(_mm256_loadu_pd(high + k), floors, _CMP_LT_OQ);
        const __m256d above = _mm256_cmp_pd(_mm256_loadu_pd(low + k), distances, _CMP_GT_OQ);
        const unsigned meeting = ~unsigned(_mm256_movemask_pd(_mm256_or_pd(below, above))) & 0xFu;
        // Four writes at most, all at or before step k + 3: within the steps.
        const __m128i lanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kPackedLanes[meeting]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + kept), _mm_add_epi32(lanes, _mm_set1_epi32(int32_t(k))));
        kept += size_t(__builtin_popcount(meeting));
    }
    return kept + scanSteps(low, high, k, count, floor, distance, out + kept);
}
#endif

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
    static_assert(int(vdEdgeShape::Unsupported) < (1 << kOrderShift), "a shape fits below the order");
    // Which end Clearances gives the low clearance to, checked to the bit.
    const auto bits = [](double value) { return std::bit_cast<uint64_t>(value); };
    uint8_t order = kFromNodes;
    if (bits(m_low.back()) == bits(r0) && bits(m_high.back()) == bits(r1))
        order = kStartLow;
    else if (bits(m_low.back()) == bits(r1) && bits(m_high.back()) == bits(r0))
        order = kEndLow;
    m_kinds.push_back(uint8_t(uint8_t(vdClassifyEdge(record)) | (order << kOrderShift)));
}

void vdWalkTour::nodeClearances(int32_t step, double& start, double& end) const
{
    const vdEdge& record = vdEngine.edges[m_edges[size_t(step)]];
    start = vdEngine.nodes[record.startNode].radius;
    end = vdEngine.nodes[record.endNode].radius;
}

void vdWalkTour::Reserve(size_t steps)
{
    m_edges.reserve(steps);
    m_reversed.reserve(steps);
    m_loops.reserve(steps);
    m_low.reserve(steps);
    m_high.reserve(steps);
    m_kinds.reserve(steps);
}

void vdWalkTour::StepsMeeting(double floor, double distance, std::vector<int32_t>& steps) const
{
    steps.resize(m_edges.size());
    steps.resize(StepsMeeting(floor, distance, steps.data()));
}

size_t vdWalkTour::StepsMeeting(double floor, double distance, int32_t* steps) const
{
    const size_t count = m_edges.size();
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt"))
        return scanStepsWide(m_low.data(), m_high.data(), count, floor, distance, steps);
#endif
    return scanSteps(m_low.data(), m_high.data(), 0, count, floor, distance, steps);
}

// ---------------------------------------------------------------- sweep

namespace {

// A key rounded to a float, as an unsigned number in the keys' order:
// negatives flipped whole, the others with the sign bit set. Rounding never
// swaps two keys, it only makes close ones equal.
uint32_t orderedFloatBits(double key)
{
    const auto bits = std::bit_cast<uint32_t>(float(key));
    return (bits >> 31) != 0 ? ~bits : bits | (uint32_t(1) << 31);
}

}  // namespace

void vdSortStepsByKey(const double* keys, std::vector<int32_t>& steps, std::vector<uint64_t>& spare)
{
    const size_t count = steps.size();
    // Short lists compare their keys.
    constexpr size_t kRadixFrom = 256;
    if (count < kRadixFrom) {
        std::sort(steps.begin(), steps.end(),
                  [keys](int32_t a, int32_t b) { return keys[size_t(a)] < keys[size_t(b)]; });
        return;
    }
    // Long ones go by their keys rounded to floats, eleven bits at a time
    // lowest first, each step beside its key in one word (a comparison
    // sort's branches on clearances are guesses the processor mostly loses);
    // then steps whose keys rounded alike are put in order by insertion.
    constexpr int kPasses = 3;
    constexpr int kShift[kPasses] = {32, 43, 54};
    constexpr uint64_t kMask[kPasses] = {0x7ff, 0x7ff, 0x3ff};
    std::array<std::array<uint32_t, 2048>, kPasses> counts{};
    spare.resize(2 * count);
    uint64_t* from = spare.data();
    uint64_t* to = from + count;
    for (size_t k = 0; k < count; ++k) {
        const uint64_t word = (uint64_t(orderedFloatBits(keys[size_t(steps[k])])) << 32) | uint32_t(steps[k]);
        from[k] = word;
        for (int pass = 0; pass < kPasses; ++pass)
            ++counts[size_t(pass)][(word >> kShift[pass]) & kMask[pass]];
    }
    for (int pass = 0; pass < kPasses; ++pass) {
        std::array<uint32_t, 2048>& bucket = counts[size_t(pass)];
        const int shift = kShift[pass];
        const uint64_t mask = kMask[pass];
        // A digit every key shares moves nothing.
        if (bucket[(from[0] >> shift) & mask] == count)
            continue;
        uint32_t next = 0;
        for (uint32_t& place : bucket) {
            const uint32_t here = place;
            place = next;
            next += here;
        }
        for (size_t k = 0; k < count; ++k)
            to[bucket[(from[k] >> shift) & mask]++] = from[k];
        std::swap(from, to);
    }
    // Keys that round alike are few and mostly in order already; should
    // many be out of order, the comparison sort finishes the job.
    const size_t movesAllowed = 16 * count;
    size_t moves = 0;
    double highest = keys[size_t(uint32_t(from[0]))];
    steps[0] = int32_t(uint32_t(from[0]));
    for (size_t k = 1; k < count; ++k) {
        const auto step = int32_t(uint32_t(from[k]));
        const double key = keys[size_t(step)];
        if (!(key < highest)) {
            steps[k] = step;
            highest = key;
            continue;
        }
        size_t place = k;
        for (; place > 0 && key < keys[size_t(steps[place - 1])]; --place)
            steps[place] = steps[place - 1];
        steps[place] = step;
        moves += k - place;
        if (moves > movesAllowed) {
            for (size_t rest = k + 1; rest < count; ++rest)
                steps[rest] = int32_t(uint32_t(from[rest]));
            std::sort(steps.begin(), steps.end(),
                      [keys](int32_t a, int32_t b) { return keys[size_t(a)] < keys[size_t(b)]; });
            return;
        }
    }
}

vdWalkTour::Sweep::Sweep(const vdWalkTour& tour) : m_tour(tour)
{
    const int32_t count = tour.StepCount();
    for (int32_t k = 0; k < count; ++k) {
        if (unordered(tour.m_low[size_t(k)], tour.m_high[size_t(k)]))
            m_always.push_back(k);
        else
            m_byLow.push_back(k);
    }
    // Equal keys in any order: the active set is the same.
    m_byHigh = m_byLow;
    std::vector<uint64_t> spare;
    vdSortStepsByKey(tour.m_high.data(), m_byHigh, spare);
    vdSortStepsByKey(tour.m_low.data(), m_byLow, spare);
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
