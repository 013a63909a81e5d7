#pragma once
// Reordering the cut sections of a finished toolpath: the move block is cut
// at its cut-start and cut-end markers into sections, the cut sequencer
// orders them from the toolpath's home point, and the block is rebuilt with
// the sections' bytes unchanged and single rapids between them.

#include <memory>
#include <vector>

#include "core/cut_sequencer.h"

class mcToolpath;

// One cut section: the offsets of its cut-start and cut-end records in the
// toolpath's block (not owned).
class mcTPO_SegmentMcToolpath : public mcTPO_Segment {
public:
    size_t firstRecord = 0;  // the cut start (type 0)
    size_t lastRecord = 0;   // the cut end (type 1)
};

class mcTPO_Orderer : public mcTPO_Sequencer {
public:
    // Cuts the toolpath into sections and chooses their order with the mode,
    // from its home point, refusing orders expected to be no better than the
    // toolpath's current rapid length. Not ready when the markers do not pair
    // up, there is no section, or no order was chosen.
    mcTPO_Orderer(mcToolpath& toolpath, int mode);
    ~mcTPO_Orderer();

    bool IsReady() const { return m_ready; }
    // Rewrites the toolpath's moves in the chosen order (the block must not
    // have changed since construction). False, the block unchanged, when no
    // order is ready or the rebuilt block could not be made.
    bool OptimiseToolpathOrder(mcToolpath& toolpath);

    double GetRapidLength() const { return m_rapidLength; }
    size_t GetSegmentCount() const { return m_segments.size(); }

private:
    // Cuts the block into m_segments; false when the markers do not pair up
    // or there is no section.
    bool cutIntoSegments(const mcToolpath& toolpath);
    // The new block into buffer (null: measure only); its size.
    size_t buildBlock(const mcToolpath& toolpath, const mcTPO_SegmentArray& order, uint8_t* buffer) const;

    std::vector<std::unique_ptr<mcTPO_SegmentMcToolpath>> m_segments;
    mcTPO_SegmentArray m_segmentArray;  // the sequencer reads it until Clear
    double m_rapidLength = 0.0;
    bool m_ready = false;
};
