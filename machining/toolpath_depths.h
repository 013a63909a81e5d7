#pragma once
// The pass depths of a toolpath: a start offset and the depths below the
// material surface in cutting order, and the planner that fills them from a
// toolpath's settings and its tool.

#include <vector>

#include "core/units.h"
#include "platform/persistent.h"

class mcTool;
class mcToolpathParameterData;

class mcToolpathDepths : public PersistentObject {
    BRANTOL_DECLARE_PERSISTENT(mcToolpathDepths)

public:
    mcToolpathDepths() = default;
    mcToolpathDepths(const mcToolpathDepths& other) : PersistentObject() { *this = other; }
    mcToolpathDepths& operator=(const mcToolpathDepths& other)
    {
        m_startOffset = other.m_startOffset;
        m_depths = other.m_depths;
        return *this;
    }

    // Version 2: int32 version, int32 count, count doubles, double start
    // offset (version 2). A version above 2 throws
    // "mcToolpathDepths::Serialize - wrong version"; a count that the stream
    // cannot hold gives the archive's error.
    void Serialize(Archive& archive) override;

    int GetCount() const { return static_cast<int>(m_depths.size()); }
    // Depth i (below the surface, positive down) plus the start offset.
    double GetDepth(int index) const { return m_depths.at(size_t(index)) + m_startOffset; }
    void AddDepth(double depth) { m_depths.push_back(depth); }
    double GetStartOffset() const { return m_startOffset; }
    void SetStartOffset(double offset) { m_startOffset = offset; }
    // The depths as stored, without the offset.
    const std::vector<double>& GetRawDepths() const { return m_depths; }

private:
    double m_startOffset = 0.0;
    std::vector<double> m_depths;
};

// The settings of a toolpath that decide its passes (the fields of the
// toolpath parameter record that the planner reads), lengths in the
// application's units.
struct mcPassDepthSettings {
    double startDepth = 0.0;
    double cutDepth = 0.0;
    bool doEngraving = false;
    bool useNoseCone = false;
    int numNoseConePasses = 1;
    double noseConeDepth = 0.0;
};

// Appends the pass depths to depths (callers pass an empty list) and sets its
// start offset to the start depth. units are the units of the settings.
// Equal passes no deeper than the tool's pass depth (one more when the rest
// exceeds a tenth of a pass; a diamond drag tool cuts in one pass), or, for
// engraving with a nose cone, a fixed number of passes stepping down over the
// nose-cone depth to the cut depth. A tool whose pass depth is 0 or less adds
// nothing and leaves the start offset alone.
void BuildPassDepths(mcToolpathDepths& depths, const mcPassDepthSettings& settings, const mcTool& tool, utUnits units);

// The same planner reading StartDepth, CutDepth, DoEngraving, UseNoseCone,
// NumNoseConePasses and NoseConeDepth of a toolpath's parameter record.
void BuildPassDepths(mcToolpathDepths& depths, const mcToolpathParameterData& parameters, const mcTool& tool,
                     utUnits units);
