#pragma once
// The rules every block a toolpath builder writes must keep, checked by one
// helper on each toolpath the builder tests make.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "machining/move_block.h"
#include "machining/toolpath.h"

namespace tpcheck {

// Heights written as floats from doubles compare within this.
inline constexpr float kHeightSlack = 1e-4f;

inline mcMoveRecord recordAt(const std::vector<uint8_t>& block, size_t at)
{
    return mcReadMoveRecord(block.data() + at);
}

// Checks the block of the toolpath:
// - it starts with a start record and ends with an end record, both at home;
// - every move (not a marker) starts where the previous move ended;
// - no feed (or arc) goes below finalZ;
// - no rapid ends below safe Z, except the link's vertical rapid down to start Z;
// - cut starts and cut ends alternate, each section closed, each cut end at safe Z.
inline testing::AssertionResult HoldsBlockInvariants(const mcToolpath& toolpath, double finalZ)
{
    const std::vector<uint8_t>& block = toolpath.GetBlock();
    if (block.empty())
        return testing::AssertionFailure() << "no moves";
    if (!mcValidateMoveBlock(block.data(), block.size()))
        return testing::AssertionFailure() << "block fails validation";
    const mcToolpathPosData& pos = toolpath.GetPosData();
    const mcMovePoint home{pos.homeX, pos.homeY, pos.homeZ, 0.0f};
    const float safeZ = float(pos.GetSafeZ());
    const float startZ = float(pos.GetStartZ());
    const auto atHome = [&](const mcMoveRecord& r) {
        return r.start.IsNear(home, 1e-5f) && r.end.IsNear(home, 1e-5f);
    };
    const mcMoveRecord first = recordAt(block, 0);
    if (first.type != mcRecordStart || !atHome(first))
        return testing::AssertionFailure() << "first record is not the start at home";
    const mcMoveRecord last = recordAt(block, block.size() - kMoveRecordSize);
    if (last.type != mcRecordEnd || !atHome(last))
        return testing::AssertionFailure() << "last record is not the end at home";

    const mcWalkSwitches headers{true, false};
    bool inSection = false;
    mcMovePoint previousEnd = first.end;
    int index = 0;
    for (size_t at : mcWalkOffsets(block.data(), block.size(), headers)) {
        const mcMoveRecord r = recordAt(block, at);
        std::ostringstream where;
        where << "record " << index++ << " (type " << r.type << ")";
        switch (r.type) {
        case mcRecordCutStart:
            if (inSection)
                return testing::AssertionFailure() << where.str() << ": cut start inside a section";
            inSection = true;
            continue;
        case mcRecordCutEnd:
            if (!inSection)
                return testing::AssertionFailure() << where.str() << ": cut end without cut start";
            if (std::fabs(r.end.z - safeZ) > kHeightSlack)
                return testing::AssertionFailure() << where.str() << ": cut end below safe Z";
            inSection = false;
            continue;
        case mcRecordStart:
            continue;
        default:
            break;
        }
        if (!r.start.IsNear(previousEnd, 1e-3f))
            return testing::AssertionFailure() << where.str() << ": starts away from the previous end";
        previousEnd = r.end;
        if (r.type == mcRecordFeed || r.type == mcRecordArc) {
            if (std::min(r.start.z, r.end.z) < float(finalZ) - kHeightSlack)
                return testing::AssertionFailure() << where.str() << ": feed below the final depth at Z "
                                                   << std::min(r.start.z, r.end.z);
        } else if (r.type == mcRecordRapid && r.end.z < safeZ - kHeightSlack) {
            const bool linkDown = std::fabs(r.end.z - startZ) <= kHeightSlack && r.start.IsNearXY(r.end, 1e-5f) &&
                                  std::fabs(r.start.z - safeZ) <= kHeightSlack;
            if (!linkDown)
                return testing::AssertionFailure() << where.str() << ": rapid below safe Z";
        }
    }
    if (inSection)
        return testing::AssertionFailure() << "last cut section has no cut end";
    return testing::AssertionSuccess();
}

// Types of the records of the block in default walk order (arc headers seen
// as their feeds) or with the headers.
inline std::vector<int32_t> recordTypes(const mcToolpath& toolpath, bool arcHeaders = false)
{
    std::vector<int32_t> types;
    const std::vector<uint8_t>& block = toolpath.GetBlock();
    for (size_t at : mcWalkOffsets(block.data(), block.size(), {arcHeaders, false}))
        types.push_back(recordAt(block, at).type);
    return types;
}

inline std::vector<mcMoveRecord> records(const mcToolpath& toolpath, bool arcHeaders = false)
{
    std::vector<mcMoveRecord> result;
    const std::vector<uint8_t>& block = toolpath.GetBlock();
    for (size_t at : mcWalkOffsets(block.data(), block.size(), {arcHeaders, false}))
        result.push_back(recordAt(block, at));
    return result;
}

inline int countType(const mcToolpath& toolpath, int32_t type)
{
    int count = 0;
    for (int32_t t : recordTypes(toolpath, true))
        count += t == type ? 1 : 0;
    return count;
}

}  // namespace tpcheck
