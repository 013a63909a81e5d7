/*
 * Builds a small toolpath through the production record writers and captures what is sent to an
 * output or a draw surface. makeToolpath creates the toolpath first, because buildSection reads
 * its heights and calls its writers, and only then hands it the finished block. The recorders
 * store calls in the order they arrive, and their public switches set the answers they give.
 */
#pragma once
// Toolpaths built by hand for the toolpath tests, a recording output and a
// recording 3D surface.

#include <memory>
#include <string>
#include <vector>

#include "core/arc_span.h"
#include "core/drawable.h"
#include "machining/job_material.h"
#include "machining/tool_shapes.h"
#include "machining/toolpath.h"
#include "move_block_fixtures.h"
#include "tool_fixtures.h"

namespace tpfix {

// The radius of endMill() below.
constexpr double kEndMillRadius = 3.0;

inline std::unique_ptr<mcTool> endMill()
{
    // The diameter must stay twice kEndMillRadius.
    return testtool::endMill(6.0, true, "6 mm end mill");
}

// Home (0, 0, 20), both gaps 6 above a material top at Z 0: safe Z 6.
inline mcToolpathPosData posData(double startGap = 6.0)
{
    mcToolpathPosData pos;
    pos.safeZGap = 6.0;
    pos.startZGap = startGap;
    pos.homeX = 0.0f;
    pos.homeY = 0.0f;
    pos.homeZ = 20.0f;
    return pos;
}

// One section of cuts: from home to the entry (10, 0) at Z -1, a feed to
// (10, 10), then optionally arcs given as (end, bulge), a retract and the
// markers, built in two passes through the toolpath's writers.
struct ArcStep {
    gePoint2 end;
    // Tangent of a quarter of the sweep, so 1.0 is a half circle.
    double bulge;
};

inline std::vector<uint8_t> buildSection(const mcToolpath& toolpath, const std::vector<ArcStep>& arcs,
                                         double tolerance = 0.01)
{
    const mcToolpathPosData& pos = toolpath.GetPosData();
    return moves::build([&](uint8_t* buffer) {
        // The offset and the current point live inside the lambda, so each pass starts again from
        // home and comes to the same size.
        size_t at = 0;
        const mcMovePoint home{pos.homeX, pos.homeY, pos.homeZ, 0.0f};
        mcMovePoint current = home;
        at += size_t(mcWritePointRecord(buffer, at, mcRecordStart, home));
        const float safeZ = float(pos.GetSafeZ());
        const mcMovePoint above{10.0f, 0.0f, safeZ, 0.0f};
        // WriteLinkMoves returns the new offset, so it is assigned, while the record writers
        // return a size to add. Nothing here sets current afterwards: the cut start marker relies
        // on the link having moved it.
        at = toolpath.WriteLinkMoves(buffer, at, current, above);
        at += size_t(mcWritePointRecord(buffer, at, mcRecordCutStart, current));
        at = toolpath.WriteLinkMoves(buffer, at, current, {10.0f, 0.0f, -1.0f, 0.0f});
        const mcMovePoint corner{10.0f, 10.0f, -1.0f, 0.0f};
        at += size_t(mcWriteMoveRecord(buffer, at, mcRecordFeed, current, corner));
        // The plain record writer is followed by setting current by hand, or the first arc would
        // start from the entry point.
        current = corner;
        for (const ArcStep& step : arcs) {
            // An arc step has no height of its own; taking the current Z keeps the arcs flat at Z
            // -1.
            const mcMovePoint target{float(step.end.x), float(step.end.y), current.z, 0.0f};
            const vdArcSpan span(current.ToPoint3(), target.ToPoint3(), step.bulge);
            at += size_t(toolpath.WriteArcSpanMoves(buffer, at, span, current, target, tolerance));
        }
        // The retract comes before the marker, so that the section closes at the raised point and
        // not at cutting depth.
        at += size_t(toolpath.WriteRetractRecord(buffer, at, current));
        at += size_t(mcWritePointRecord(buffer, at, mcRecordCutEnd, current));
        at += size_t(mcWritePointRecord(buffer, at, mcRecordEnd, home));
        return at;
    });
}

inline std::unique_ptr<mcToolpath> makeToolpath(const std::vector<ArcStep>& arcs = {}, double startGap = 6.0)
{
    auto toolpath = std::make_unique<mcToolpath>("Profile 1", endMill(), posData(startGap), nullptr);
    toolpath->SetMoves(buildSection(*toolpath, arcs));
    return toolpath;
}

// The moves an output received, with the calls around them.
class RecordingOutput : public mcToolpathOutput {
public:
    bool arcs = false;
    bool rotary = false;
    int refuseAt = -1;  // OutputMove answers false for this move index
    bool beginAnswer = true;
    int begins = 0;
    int ends = 0;
    std::string headerName;
    std::vector<mcToolpathOutputMove> moves;
    // Runs parallel to moves: entry i tells whether move i came flagged as the first.
    std::vector<bool> firstFlags;

    bool Supports(int feature) const override
    {
        return (feature == mcFeatureArcs && arcs) || (feature == mcFeatureRotaryA && rotary);
    }
    bool Begin(mcToolpathOutputHeader& header, const mcToolpath*) override
    {
        ++begins;
        m_header = &header;
        // Copied here only, so it keeps the name given at Begin even after NextToolpath switches
        // the header.
        headerName = header.toolpathName;
        return beginAnswer;
    }
    bool NextToolpath(mcToolpathOutputHeader& header) override
    {
        m_header = &header;
        return true;
    }
    bool OutputMove(const mcToolpathOutputMove& move, bool firstMove) override
    {
        // The index counts accepted moves. With refuseAt 2, two moves are kept and the third is
        // refused; as the count then stays at 2, later ones are refused too. The default -1
        // matches no count.
        if (int(moves.size()) == refuseAt)
            return false;
        moves.push_back(move);
        firstFlags.push_back(firstMove);
        return true;
    }
    bool End() override
    {
        ++ends;
        return true;
    }
    std::vector<int32_t> kinds() const
    {
        std::vector<int32_t> result;
        for (const auto& m : moves)
            result.push_back(m.kind);
        return result;
    }
};

struct Strip {
    uint32_t colour;
    std::vector<gePoint3> points;
};

class RecordingSurface : public z3kDrawSurface {
public:
    uint32_t colour = 0xFFFFFFFF;
    std::vector<Strip> strips;
    std::vector<bool> depthTests;

    void SetOverlayPenColor(uint32_t c) override { colour = c; }
    // Accepted but not recorded, so strips holds 3D line strips only.
    bool DrawPolyline(const std::vector<gePoint2>&, double, int) override { return true; }
    void DrawLineStrip(const gePoint3* points, int count) override
    {
        // Copies the points, since the pointer belongs to the caller, together with the pen colour
        // in force at this call.
        strips.push_back({colour, std::vector<gePoint3>(points, points + count)});
    }
    void EnableDepthTest(bool on) override { depthTests.push_back(on); }
};

inline std::vector<int32_t> walkTypes(const mcToolpath& toolpath, mcWalkSwitches switches = {})
{
    std::vector<int32_t> types;
    const auto& block = toolpath.GetBlock();
    // The switches decide which records the walk visits, so the result can be shorter than the
    // block's record count.
    for (size_t at : mcWalkOffsets(block.data(), block.size(), switches))
        types.push_back(mcRecordType(block.data() + at));
    return types;
}

}  // namespace tpfix
