#pragma once
// Hand-built move blocks for the move block and toolpath tests.

#include <cstring>
#include <functional>
#include <vector>

#include "machining/move_block.h"

namespace moves {

// Runs a writer twice, as builders do: once measuring, once filling.
inline std::vector<uint8_t> build(const std::function<size_t(uint8_t*)>& writer)
{
    const size_t size = writer(nullptr);
    std::vector<uint8_t> block(size);
    const size_t filled = writer(block.data());
    if (filled != size)
        block.clear();
    return block;
}

// Appends records to a block one after another.
struct BlockWriter {
    std::vector<uint8_t> bytes;

    void grow(size_t size) { bytes.resize(bytes.size() + size); }
    BlockWriter& move(int32_t type, mcMovePoint from, mcMovePoint to)
    {
        const size_t at = bytes.size();
        grow(32);
        mcWriteMoveRecord(bytes.data(), at, type, from, to);
        return *this;
    }
    BlockWriter& point(int32_t type, mcMovePoint p)
    {
        return move(type, p, p);
    }
    BlockWriter& rotary(int32_t type, mcMovePoint from, mcMovePoint to)
    {
        const size_t at = bytes.size();
        grow(40);
        mcWriteRotaryRecord(bytes.data(), at, type, from, to);
        return *this;
    }
    // An arc header over the feeds through the points (first point = from).
    BlockWriter& arc(const std::vector<mcMovePoint>& points, double radius, double bulge, gePoint3 centre,
                     gePoint3 mid, double sweep)
    {
        const size_t at = bytes.size();
        grow(88);
        mcWriteArcRecord(bytes.data(), at, points.front(), points.back(), radius, bulge, centre, mid, sweep,
                         int32_t(points.size() - 1));
        for (size_t i = 1; i < points.size(); ++i)
            move(mcRecordFeed, points[i - 1], points[i]);
        return *this;
    }
    // A raw record of any type and size (zero filled past the header).
    BlockWriter& raw(int32_t type, int32_t size, mcMovePoint from = {}, mcMovePoint to = {})
    {
        const size_t at = bytes.size();
        grow(size_t(size));
        mcWriteMoveRecord(bytes.data(), at, type, from, to);
        std::memcpy(bytes.data() + at + 28, &size, 4);
        return *this;
    }
};

}  // namespace moves
