#pragma once
// A toolpath cut to a known depth, and the Z of its moves, for the tests of
// forms that move a toolpath's cuts (the imported toolpath form).

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "machining/move_block.h"
#include "machining/toolpath.h"
#include "move_block_fixtures.h"
#include "support/tool_builders.h"

namespace cutfix {

// A square cut at `depth` below the top: home, a rapid to safe Z, a plunge,
// four feeds at the depth, a retract and home again.
inline std::unique_ptr<mcToolpath> squareCut(const std::string& name, double depth, const mcToolpathPosData& pos)
{
    auto toolpath = std::make_unique<mcToolpath>(name, testtool::endMill(6.0, true, "6 mm end mill"), pos, nullptr);
    const mcToolpath& writer = *toolpath;
    toolpath->SetMoves(moves::build([&](uint8_t* buffer) {
        size_t at = 0;
        const mcMovePoint home{pos.homeX, pos.homeY, pos.homeZ, 0.0f};
        mcMovePoint current = home;
        at += size_t(mcWritePointRecord(buffer, at, mcRecordStart, home));
        const float safeZ = float(pos.GetSafeZ());
        at = writer.WriteLinkMoves(buffer, at, current, {10.0f, 10.0f, safeZ, 0.0f});
        at += size_t(mcWritePointRecord(buffer, at, mcRecordCutStart, current));
        const float z = float(-depth);
        at = writer.WriteLinkMoves(buffer, at, current, {10.0f, 10.0f, z, 0.0f});
        for (const auto& [x, y] : std::vector<std::pair<float, float>>{{50, 10}, {50, 50}, {10, 50}, {10, 10}}) {
            const mcMovePoint next{x, y, z, 0.0f};
            at += size_t(mcWriteMoveRecord(buffer, at, mcRecordFeed, current, next));
            current = next;
        }
        at += size_t(writer.WriteRetractRecord(buffer, at, current));
        at += size_t(mcWritePointRecord(buffer, at, mcRecordCutEnd, current));
        at += size_t(mcWritePointRecord(buffer, at, mcRecordEnd, home));
        return at;
    }));
    return toolpath;
}

// Every start and end Z of the walked records, in order.
inline std::vector<float> zValues(const mcToolpath& toolpath)
{
    std::vector<float> zs;
    const auto& block = toolpath.GetBlock();
    for (size_t at : mcWalkOffsets(block.data(), block.size(), {})) {
        const mcMoveRecord r = mcReadMoveRecord(block.data() + at);
        zs.push_back(r.start.z);
        zs.push_back(r.end.z);
    }
    return zs;
}

}  // namespace cutfix
