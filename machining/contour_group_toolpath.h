#pragma once
// A group of tool-centre contours cut at each depth of a list of pass
// depths. Pocket clearing builds one per tool from its offsets; contours
// whose link flag (the chain mark) is set are followed by the next contour
// without lifting the tool.

#include <memory>
#include <string>

#include "machining/toolpath.h"
#include "machining/toolpath_depths.h"
#include "machining/toolpath_parameters.h"

class vdContour;
class vdContourGroup;
class mcMoveBlockBuilder;

class mcContourGroupToolpath : public mcToolpath {
    BRANTOL_DECLARE_PERSISTENT(mcContourGroupToolpath)

public:
    mcContourGroupToolpath() = default;
    // Builds the moves of the group at every depth; the group stays the
    // caller's. With region order and depth first every contour is cut at one
    // depth before going deeper; with region order alone each run of linked
    // contours is cut at all depths before the next run. A group with nothing
    // to cut leaves the toolpath without moves.
    mcContourGroupToolpath(const std::string& name, std::unique_ptr<mcTool> tool, const mcToolpathDepths& depths,
                           bool regionOrder, bool depthFirst, const mcToolpathPosData& posData,
                           const mcRampingData& ramping, const vdContourGroup* group,
                           std::unique_ptr<veEntityGroup> previewGroup);

    // The toolpath record, int32 version 2, the pass-depth record, bool region
    // order (version 2). A version above 2 throws
    // "mcToolData::Serialize - wrong version".
    void Serialize(Archive& archive) override;
    // Selects the drawing objects of the preview group (through the
    // manager's host); nothing without a preview group or host.
    void Edit() override;

    const mcToolpathDepths& GetDepths() const { return m_depths; }
    bool IsRegionOrder() const { return m_regionOrder; }
    bool IsDepthFirst() const { return m_depthFirst; }

    // 1% of the tool's radius in the position data's units, at most 0.01 mm:
    // the arc and ramp tolerance of the builder.
    double CutTolerance() const;

private:
    // Where a contour's span records of its first pass lie in the block.
    struct SpanRecords;
    void buildMoves(mcMoveBlockBuilder& out, const vdContourGroup& group) const;
    // Enters the contour at the pass (ramping down from rampStartZ when the
    // ramp applies) and cuts its spans with the pass offset z. With records
    // (one per contour, kept over the passes) the first pass notes its span
    // records there and the later passes copy them at their own height when
    // that writes the same bytes.
    void cutContour(mcMoveBlockBuilder& out, const vdContour& contour, float z, double rampStartZ,
                    SpanRecords* records) const;
    void rampIn(mcMoveBlockBuilder& out, const vdContour& contour, float z, double rampStartZ,
                const mcMovePoint& target) const;

    mcToolpathDepths m_depths;
    bool m_regionOrder = true;
    bool m_depthFirst = false;
    mcRampingData m_ramping;  // used while building only
};
