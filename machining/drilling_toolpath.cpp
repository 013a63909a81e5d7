/*
 * Turns a list of hole points into one block of move records, built once in the constructor. Each
 * hole is approached at safe Z, cut between a start and an end marker, and left at safe Z again,
 * with the block opening and closing at the home position. Serialize stores the three heights
 * after the base record; loading reads them back without running buildMoves.
 */
#include "machining/drilling_toolpath.h"

#include <algorithm>
#include <cmath>

#include "core/entity_group.h"
#include "machining/move_block_builder.h"
#include "machining/tool.h"
#include "platform/archive.h"

BRANTOL_IMPLEMENT_PERSISTENT(mcDrillingToolpath, mcToolpath, 1)

namespace {

constexpr int32_t kDrillingVersion = 2;
// Heights closer than this are the same height (the link writers' Z threshold).
constexpr double kSameHeight = 0.00001;
// More pecks than this per hole would be a runaway block, not a drilling cycle.
constexpr double kMaxPecks = 100000.0;

}  // namespace

mcDrillingToolpath::mcDrillingToolpath(const std::string& name, std::unique_ptr<mcTool> tool,
                                       const std::vector<gePoint3>& points, const mcToolpathPosData& posData,
                                       double topZ, double peckStep, double retractZ,
                                       std::unique_ptr<veEntityGroup> previewGroup)
    : mcToolpath(name, std::move(tool), posData, std::move(previewGroup)),
      m_topZ(topZ),
      m_peckStep(peckStep),
      m_retractZ(std::min(retractZ, GetPosData().GetSafeZ()))
{
    // Must stay in the body: buildMoves reads the position data and all three height members, so
    // they have to be set first.
    SetMoves(mcBuildMoveBlock([&](uint8_t* buffer) { return buildMoves(buffer, points); }));
}

size_t mcDrillingToolpath::buildMoves(uint8_t* buffer, const std::vector<gePoint3>& points) const
{
    const mcToolpathPosData& pos = GetPosData();
    const double safeZ = pos.GetSafeZ();
    const mcMovePoint home{pos.homeX, pos.homeY, pos.homeZ, pos.homeA};
    mcMoveBlockBuilder out(*this, buffer);
    out.Point(mcRecordStart, home);
    for (const gePoint3& hole : points) {
        // A bottom at (or above) safe Z drills nothing: a cut start there
        // would have no cut end, which breaks the block's section layout.
        if (!(hole.z < safeZ - kSameHeight))
            continue;
        const float x = float(hole.x), y = float(hole.y);
        out.Link({x, y, float(safeZ), 0.0f});
        out.Marker(mcRecordCutStart);
        if (m_peckStep > 0.0) {
            const double depth = m_topZ - hole.z;
            // Rounds to the nearest whole count, then divides the depth evenly so the last peck
            // ends on the hole bottom. Depth 10 with step 3 gives 3 pecks of 3.33, so a peck can
            // be deeper than m_peckStep. Clamping before the cast keeps the value in int range; a
            // bottom above m_topZ gives one peck.
            const int pecks = std::max(1, static_cast<int>(std::clamp(depth / m_peckStep + 0.5, 0.0, kMaxPecks)));
            const double step = depth / pecks;
            for (int i = 1; i <= pecks; ++i) {
                out.Move(mcRecordPlunge, {x, y, float(m_topZ - i * step), 0.0f});
                // The last peck needs no retract here, as RetractToSafeZ follows the loop.
                if (i < pecks)
                    out.Move(mcRecordRetract, {x, y, float(m_retractZ), 0.0f});
            }
        } else {
            out.Link({x, y, float(hole.z), 0.0f});
        }
        out.RetractToSafeZ();
        out.Marker(mcRecordCutEnd);
    }
    out.Point(mcRecordEnd, home);
    return out.Offset();
}

void mcDrillingToolpath::Serialize(Archive& archive)
{
    mcToolpath::Serialize(archive);
    if (archive.IsStoring()) {
        archive << kDrillingVersion << m_topZ << m_peckStep << m_retractZ;
        return;
    }
    int32_t version = 0;
    archive >> version;
    if (version > kDrillingVersion)
        throwWrongVersion("mcToolData::Serialize");
    archive >> m_topZ >> m_peckStep;
    // Version 1 records hold no retract height, so m_retractZ keeps its current value.
    if (version >= 2)
        archive >> m_retractZ;
}
