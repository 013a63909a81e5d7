#pragma once
// A toolpath made of child toolpaths machined one after the other with the
// same tool (a pocket's regions, say). It has no moves of its own: every
// reader of moves is forwarded to the children in list order, and output and
// simulation run through one shared cursor, so the output is begun once and
// ended once.

#include <memory>
#include <vector>

#include "core/cut_sequencer.h"
#include "machining/toolpath.h"

// One child in the ordering of a composite's children (not owned).
class mcTPO_SegmentMcCompositeToolpath : public mcTPO_Segment {
public:
    mcToolpath* toolpath = nullptr;
};

class mcCompositeToolpath : public mcToolpath {
    BRANTOL_DECLARE_PERSISTENT(mcCompositeToolpath)

public:
    // For archive reading.
    mcCompositeToolpath() = default;
    // As the base, with no children.
    mcCompositeToolpath(const std::string& name, std::unique_ptr<mcTool> tool, const mcToolpathPosData& posData,
                        std::unique_ptr<veEntityGroup> previewGroup);
    // Deletes the children from the last to the first.
    ~mcCompositeToolpath() override;

    // The base record, int32 version 1, int32 count, the children as objects.
    // Another version throws "mcCompositeToolpath::Serialize - wrong version".
    void Serialize(Archive& archive) override;

    // Appends the child, starting it where the last child ends; true (false
    // only for null).
    bool AddToolpath(std::unique_ptr<mcToolpath> child);
    // True without children (the virtual IsEmpty is always false).
    bool HasNoChildren() const { return m_children.empty(); }
    int GetChildCount() const { return int(m_children.size()); }
    mcToolpath* GetChild(int index) const { return m_children.at(size_t(index)).get(); }

    // Orders the children by their first cut and last points from the home
    // point with the sequencer's mode; with recurse nested composites are
    // ordered too and, with reorderMoves, the other children's cut sections.
    // False only when a nested composite failed.
    bool OptimiseOrder(int mode, bool recurse, bool reorderMoves);

    // --- Forwarded toolpath operations ---------------------------------------------
    bool Draw(z3kDrawSurface* view) override;
    void ComputeBounds() override;
    void Edit() override {}
    void TransformXY(const geMatrix3& matrix) override;
    // The children's moves change; the composite takes the position data too.
    void ChangePosData(const mcToolpathPosData& posData, double zShift) override;
    // The shared output is begun by the first child and ended once after the
    // last. False without children, for a failed cursor (the output not
    // ended), or when a child fails.
    bool Simulate(rlfRelief* simulation, z3kDrawableView* window, mcToolpathOutput* output,
                  mcToolpathOutputCursor* cursor) override;
    void ComputeStatistics(mcToolpathStatistics& statistics) override;
    bool IsEmpty() const override { return false; }
    size_t GetMoves() const override { return kWalkEnd; }
    mcMovePoint GetLastPoint() const override;
    mcMovePoint GetFirstCutPoint() const override;
    // Each child's moves from the cursor's child position on, one cursor.
    bool OutputTo(mcToolpathOutput& output, mcToolpathOutputCursor* cursor) override;
    geBox2 GetXYBounds() const override;
    void Scale(double factor) override;
    void ClampMinZ(double z) override;

private:
    // Each child starts where the previous one ends, the first at home.
    void chainStartPoints();
    // Runs the children from the cursor's child position on, keeping that
    // position and the child's moves in the cursor; a cursor made for
    // another composite runs them all. False when a child fails.
    template <class RunChild>
    bool runChildren(mcToolpathOutputCursor& cursor, RunChild runChild);

    std::vector<std::unique_ptr<mcToolpath>> m_children;
};
