#pragma once
// vdWalkTour: the order in which vdVoronoiDriver::WalkEdges visits a set-up
// diagram, recorded once, with every step's clearance range. An offset at
// distance D only acts on the steps whose range meets [floor, D] (below the
// floor nothing is emitted, above D nothing is crossed), so an offset walk
// can replay just those steps, in walk order, instead of every edge of the
// diagram. Passes at increasing distances sweep the steps sorted by their
// clearances (vdWalkTour::Sweep): the work of a pass follows its output,
// not the size of the diagram.
//
// The tour holds only indices: it stays valid while the diagram is not
// changed, so keep it no longer than one series of offsets on one driver.

#include <cstddef>
#include <cstdint>
#include <vector>

enum class vdEdgeShape;  // offset/voronoi_driver.h

// Sorts steps by their keys (keys[step], never NaN), equal keys in any
// order; spare is room it may use, kept by the caller for the next sort.
void vdSortStepsByKey(const double* keys, std::vector<int32_t>& steps, std::vector<uint64_t>& spare);

class vdWalkTour {
public:
    // Recording, as a whole walk (every edge, marked or not) goes: a loop
    // begins; the walk runs an edge (reversed: from its end node).
    void AddLoop() { ++m_loopCount; }
    void AddStep(int32_t edge, bool reversed);
    // Room for that many steps: a whole walk runs about one step an edge.
    void Reserve(size_t steps);

    int32_t StepCount() const { return int32_t(m_edges.size()); }
    int32_t LoopCount() const { return m_loopCount; }
    int32_t Edge(int32_t step) const { return m_edges[size_t(step)]; }
    bool Reversed(int32_t step) const { return m_reversed[size_t(step)] != 0; }
    int32_t Loop(int32_t step) const { return m_loops[size_t(step)]; }
    // The clearances of the step's edge at its start and end node (engine
    // units, as the edge record has them, not in walk order), the same bits
    // as the nodes hold: an offset walk reads them from the step's range in
    // step order instead of from the nodes all over the diagram. (The range
    // and which end is low give them back; a pair the range cannot tell,
    // equal clearances of different bits, is read from the nodes.)
    void Clearances(int32_t step, double& start, double& end) const
    {
        if (!GetRecords().Clearances(step, start, end))
            nodeClearances(step, start, end);
    }
    // vdClassifyEdge of the step's edge, asked once as the tour is recorded.
    vdEdgeShape Shape(int32_t step) const { return GetRecords().Shape(step); }

    // The records of every step at once, for a walk that reads many: the
    // tour's arrays, valid while it is not added to.
    struct Records {
        const int32_t* edges;
        const uint8_t* reversed;
        const int32_t* loops;
        const double* low;
        const double* high;
        const uint8_t* kinds;
        // As vdWalkTour::Clearances, false for a pair read from the nodes.
        bool Clearances(int32_t step, double& start, double& end) const
        {
            const size_t k = size_t(step);
            switch (kinds[k] >> kOrderShift) {
            case kStartLow:
                start = low[k];
                end = high[k];
                return true;
            case kEndLow:
                start = high[k];
                end = low[k];
                return true;
            default:
                return false;
            }
        }
        vdEdgeShape Shape(int32_t step) const
        {
            return static_cast<vdEdgeShape>(kinds[size_t(step)] & ((1u << kOrderShift) - 1));
        }
    };
    Records GetRecords() const
    {
        return {m_edges.data(), m_reversed.data(), m_loops.data(), m_low.data(), m_high.data(), m_kinds.data()};
    }

    // The steps whose clearance range meets [floor, distance] (engine units),
    // in walk order: those that are neither wholly below the floor nor wholly
    // above the distance, compared as the offset walk compares them (a step
    // with an unordered clearance is never skipped).
    void StepsMeeting(double floor, double distance, std::vector<int32_t>& steps) const;
    // The same into room for StepCount() steps, left as it is past those
    // written (a vector resized up would clear it each time); how many.
    size_t StepsMeeting(double floor, double distance, int32_t* steps) const;

    // Steps for a series of bands whose floors and distances never decrease:
    // each call costs the steps entering or leaving plus a bit per step.
    class Sweep {
    public:
        explicit Sweep(const vdWalkTour& tour);
        // As StepsMeeting; a band below the last one starts the sweep again.
        void StepsMeeting(double floor, double distance, std::vector<int32_t>& steps);

    private:
        void restart();

        const vdWalkTour& m_tour;
        std::vector<int32_t> m_byLow;   // steps by the low end of their range
        std::vector<int32_t> m_byHigh;  // by the high end
        std::vector<int32_t> m_always;  // unordered ranges: in every band
        std::vector<uint64_t> m_active;
        size_t m_entered = 0;
        size_t m_left = 0;
        double m_lastFloor = 0.0;
        double m_lastDistance = 0.0;
        bool m_started = false;
    };

private:
    std::vector<int32_t> m_edges;
    std::vector<uint8_t> m_reversed;
    std::vector<int32_t> m_loops;
    std::vector<double> m_low;
    std::vector<double> m_high;
    // Per step, the edge's shape in the low bits, above them which of its
    // ends has the low clearance.
    static constexpr unsigned kOrderShift = 4;
    static constexpr uint8_t kStartLow = 0;
    static constexpr uint8_t kEndLow = 1;
    static constexpr uint8_t kFromNodes = 2;
    void nodeClearances(int32_t step, double& start, double& end) const;
    std::vector<uint8_t> m_kinds;
    int32_t m_loopCount = 0;
};
