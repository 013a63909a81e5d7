#pragma once
// The working state every toolpath builder writes through: the buffer (null
// in the measuring pass), the offset reached and the current point, with the
// toolpath's writers bound to them. mcBuildMoveBlock runs a builder twice,
// first to measure and then to fill a buffer of exactly that size; a builder
// on a growing block writes once, the block made larger as records come.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/point2.h"

#include "machining/move_block.h"
#include "machining/toolpath.h"

class vdArcSpan;

class mcMoveBlockBuilder {
public:
    mcMoveBlockBuilder(const mcToolpath& toolpath, uint8_t* buffer) : m_toolpath(toolpath), m_buffer(buffer) {}
    // Writes straight into the block, with room for `expected` bytes from
    // the start and more as records need; Finish cuts it to the bytes
    // written. The room becomes block (zeroed) a stretch at a time just
    // ahead of the writes: zeroing it all at once would leave a large block
    // to be read back from memory as it is written.
    mcMoveBlockBuilder(const mcToolpath& toolpath, std::vector<uint8_t>& block, size_t expected)
        : m_toolpath(toolpath), m_buffer(nullptr), m_block(&block)
    {
        block.reserve(std::max(expected, kEmptyGrowingSize));
        block.resize(std::min(block.capacity(), kGrowingStretch));
        m_buffer = block.data();
    }

    // A start, end or cut-marker record at the point; the current point moves there.
    void Point(int32_t type, const mcMovePoint& point)
    {
        Reserve(kMoveRecordSize);
        m_offset += size_t(mcWritePointRecord(m_buffer, m_offset, type, point));
        m_current = point;
    }
    // A marker at the current point.
    void Marker(int32_t type)
    {
        Reserve(kMoveRecordSize);
        m_offset += size_t(mcWritePointRecord(m_buffer, m_offset, type, m_current));
    }
    // A 32-byte move from the current point to the target.
    void Move(int32_t type, const mcMovePoint& target)
    {
        Reserve(kMoveRecordSize);
        m_offset += size_t(mcWriteMoveRecord(m_buffer, m_offset, type, m_current, target));
        m_current = target;
    }
    void Link(const mcMovePoint& target)
    {
        // At most a retract, two rapids and a plunge.
        Reserve(4 * kMoveRecordSize);
        m_offset = m_toolpath.WriteLinkMoves(m_buffer, m_offset, m_current, target);
    }
    void RetractToSafeZ()
    {
        Reserve(kMoveRecordSize);
        m_offset += size_t(m_toolpath.WriteRetractRecord(m_buffer, m_offset, m_current));
    }
    void Arc(const vdArcSpan& arc, const mcMovePoint& target, double tolerance)
    {
        if (m_block == nullptr) {
            m_offset += size_t(m_toolpath.WriteArcSpanMoves(m_buffer, m_offset, arc, m_current, target, tolerance));
            return;
        }
        // Most arcs of a pocket's rings are flat within the tolerance: one
        // feed, as the plan would write it.
        if (mcToolpath::IsArcSpanOneFeed(arc, tolerance)) {
            Move(mcRecordFeed, target);
            return;
        }
        // Flattened once, into points kept from arc to arc.
        const int32_t plan = mcToolpath::PlanArcSpanMoves(arc, tolerance, m_arcPoints);
        Reserve(mcToolpath::ArcSpanMovesSize(plan));
        m_offset += size_t(
            mcToolpath::WritePlannedArcSpanMoves(m_buffer, m_offset, arc, m_current, target, plan, m_arcPoints));
    }
    // The feeds and arc headers written in [begin, end) once more, with the
    // heights fromZ made toZ (mcCopyRecordsAtHeight); the current point
    // becomes `last`. False, with nothing written, when they cannot be
    // copied so, or while measuring.
    bool CopyAtHeight(size_t begin, size_t end, float fromZ, float toZ, const mcMovePoint& last)
    {
        if (m_buffer == nullptr || end <= begin || end > m_offset)
            return false;
        Reserve(end - begin);
        if (!mcCopyRecordsAtHeight(m_buffer, begin, end, m_offset, fromZ, toZ))
            return false;
        m_offset += end - begin;
        m_current = last;
        return true;
    }
    // Bytes for an arc header written by the caller (after Reserve on a
    // growing block).
    void AddBytes(int32_t written) { m_offset += size_t(written); }
    // On a growing block, room for this many bytes at the offset (the
    // buffer may move); nothing otherwise.
    void Reserve(size_t bytes)
    {
        if (m_block != nullptr && m_offset + bytes > m_block->size())
            grow(m_offset + bytes);
    }
    // On a growing block: the block takes the bytes written, or is emptied
    // when they hold no moves (as mcBuildMoveBlock leaves it).
    void Finish();

    uint8_t* Buffer() const { return m_buffer; }
    size_t Offset() const { return m_offset; }
    mcMovePoint& Current() { return m_current; }
    const mcMovePoint& Current() const { return m_current; }
    bool IsMeasuring() const { return m_buffer == nullptr; }

private:
    // The block at least `needed` bytes long: the next stretch of the room
    // it has, or a larger room.
    void grow(size_t needed)
    {
        const size_t size = m_block->size();
        if (needed <= m_block->capacity())
            m_block->resize(std::min(m_block->capacity(), std::max(needed, size + kGrowingStretch)));
        else
            m_block->resize(std::max(needed, size + size / 2));
        m_buffer = m_block->data();
    }

    const mcToolpath& m_toolpath;
    uint8_t* m_buffer;
    size_t m_offset = 0;
    mcMovePoint m_current;
    static constexpr size_t kEmptyGrowingSize = 4096;
    static constexpr size_t kGrowingStretch = 64 * 1024;

    std::vector<uint8_t>* m_block = nullptr;
    std::vector<gePoint2> m_arcPoints;
};

// Blocks of this size or less hold no moves.
inline constexpr size_t kEmptyMoveBlockSize = 9;

// Runs build(buffer) -> bytes written once with a null buffer and, when that
// measured more than 9 bytes, again into a buffer of that size. Empty when
// the block holds no moves, or when the two runs disagree (a builder fault,
// never a block with unwritten bytes).
template <typename Build>
std::vector<uint8_t> mcBuildMoveBlock(Build build)
{
    const size_t size = build(static_cast<uint8_t*>(nullptr));
    if (size <= kEmptyMoveBlockSize)
        return {};
    std::vector<uint8_t> block(size);
    if (build(block.data()) != size)
        return {};
    return block;
}

inline void mcMoveBlockBuilder::Finish()
{
    if (m_block == nullptr)
        return;
    if (m_offset <= kEmptyMoveBlockSize) {
        m_block->clear();
        m_block->shrink_to_fit();
        return;
    }
    m_block->resize(m_offset);
    // A block kept for long gives back room well beyond what it holds.
    if (m_block->capacity() - m_offset > m_offset / 4)
        m_block->shrink_to_fit();
}
