#pragma once
// Toolpaths of several cut sections, built as builders build them, and the
// pieces a reordered block is checked by.

#include <memory>
#include <vector>

#include "core/entity_group.h"
#include "machining/toolpath.h"
#include "toolpath_fixtures.h"

namespace sections {

// One short cut per entry: link to above the entry, cut start, plunge to
// Z -1, a feed 2 along X (and an arc back when withArc), retract, cut end.
// With homeRapid a rapid back over home ends the block before its end record.
inline std::vector<uint8_t> buildBlock(const mcToolpath& toolpath, const std::vector<gePoint2>& entries,
                                       bool withArc = false, bool homeRapid = false)
{
    const mcToolpathPosData& pos = toolpath.GetPosData();
    return moves::build([&](uint8_t* buffer) {
        size_t at = 0;
        const mcMovePoint home{pos.homeX, pos.homeY, pos.homeZ, 0.0f};
        mcMovePoint current = home;
        at += size_t(mcWritePointRecord(buffer, at, mcRecordStart, home));
        const float safeZ = float(pos.GetSafeZ());
        for (const gePoint2& entry : entries) {
            const float x = float(entry.x);
            const float y = float(entry.y);
            at = toolpath.WriteLinkMoves(buffer, at, current, {x, y, safeZ, 0.0f});
            at += size_t(mcWritePointRecord(buffer, at, mcRecordCutStart, current));
            at = toolpath.WriteLinkMoves(buffer, at, current, {x, y, -1.0f, 0.0f});
            const mcMovePoint along{x + 2.0f, y, -1.0f, 0.0f};
            at += size_t(mcWriteMoveRecord(buffer, at, mcRecordFeed, current, along));
            current = along;
            if (withArc) {
                const mcMovePoint back{x, y, -1.0f, 0.0f};
                const vdArcSpan span(current.ToPoint3(), back.ToPoint3(), 1.0);
                at += size_t(toolpath.WriteArcSpanMoves(buffer, at, span, current, back, 0.01));
            }
            at += size_t(toolpath.WriteRetractRecord(buffer, at, current));
            at += size_t(mcWritePointRecord(buffer, at, mcRecordCutEnd, current));
        }
        if (homeRapid) {
            const mcMovePoint over{home.x, home.y, current.z, 0.0f};
            at += size_t(mcWriteMoveRecord(buffer, at, mcRecordRapid, current, over));
        }
        at += size_t(mcWritePointRecord(buffer, at, mcRecordEnd, home));
        return at;
    });
}

inline std::unique_ptr<mcToolpath> makeToolpath(const std::vector<gePoint2>& entries, double startGap = 6.0,
                                                bool withArc = false, bool homeRapid = false)
{
    auto toolpath = std::make_unique<mcToolpath>("Sections", tpfix::endMill(), tpfix::posData(startGap), nullptr);
    toolpath->SetMoves(buildBlock(*toolpath, entries, withArc, homeRapid));
    return toolpath;
}

// The bytes of every section (cut start to cut end inclusive), in block
// order, and the types of the walked records between consecutive sections.
struct Split {
    std::vector<std::vector<uint8_t>> sections;
    std::vector<std::vector<int32_t>> links;
    std::vector<int32_t> leading;
    std::vector<int32_t> trailing;
};

inline Split split(const std::vector<uint8_t>& block)
{
    Split result;
    std::vector<int32_t> between;
    size_t open = 0;
    bool inside = false;
    bool seenSection = false;
    for (size_t at : mcWalkOffsets(block.data(), block.size(), {})) {
        const int32_t type = mcRecordType(block.data() + at);
        if (type == mcRecordCutStart) {
            if (!seenSection)
                result.leading = between;
            else
                result.links.push_back(between);
            between.clear();
            open = at;
            inside = true;
        } else if (type == mcRecordCutEnd) {
            const size_t end = at + size_t(mcRecordSize(block.data() + at));
            result.sections.emplace_back(block.begin() + long(open), block.begin() + long(end));
            inside = false;
            seenSection = true;
        } else if (!inside) {
            between.push_back(type);
        }
    }
    result.trailing = between;
    return result;
}

}  // namespace sections
