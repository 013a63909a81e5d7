/*
 * Reorders the cut sections of a finished toolpath to cut down its rapid travel. Construction
 * measures the current rapids, splits the move block into sections by record offset and has the
 * sequencer base choose an order starting from home. OptimiseToolpathOrder then runs the same
 * build routine twice, to measure and to fill, and hands the new block to the toolpath. Sections
 * refer to their bytes by offset, so the block must stay unchanged between the two calls.
 */
#include "machining/toolpath_orderer.h"

#include <cstring>
#include <optional>

#include "machining/move_block.h"
#include "machining/toolpath.h"

namespace {

// Two points closer than this (3D, with A within 0.001) need no rapid
// between them.
constexpr float kNearTolerance = 0.0001f;

mcMovePoint toMovePoint(const mcTPO_Point& p) { return {p.x, p.y, p.z, p.a}; }
mcTPO_Point toSegmentPoint(const mcMovePoint& p) { return {p.x, p.y, p.z, p.a}; }

// Returns the size even when nothing is copied, which lets buildBlock use the same additions to
// measure with a null buffer and to fill a real one.
size_t copyBytes(uint8_t* buffer, size_t at, const uint8_t* from, size_t size)
{
    if (buffer != nullptr)
        std::memcpy(buffer + at, from, size);
    return size;
}

}  // namespace

mcTPO_Orderer::mcTPO_Orderer(mcToolpath& toolpath, int mode)
{
    mcToolpathStatistics statistics;
    toolpath.ComputeStatistics(statistics);
    m_rapidLength = statistics.rapidLength;
    if (!cutIntoSegments(toolpath))
        return;
    m_segmentArray.reserve(m_segments.size());
    for (const auto& segment : m_segments)
        m_segmentArray.push_back(segment.get());
    const mcToolpathPosData& pos = toolpath.GetPosData();
    m_ready = ChooseSegmentOrder(&m_segmentArray, mode, mcTPO_Point(pos.homeX, pos.homeY, pos.homeZ, pos.homeA),
                                 m_rapidLength);
}

// Clear runs in the destructor body because the section members are destroyed before the base, and
// the base reads them until it is cleared.
mcTPO_Orderer::~mcTPO_Orderer() { Clear(); }

bool mcTPO_Orderer::cutIntoSegments(const mcToolpath& toolpath)
{
    const std::vector<uint8_t>& block = toolpath.GetBlock();
    const uint8_t* data = block.data();
    std::unique_ptr<mcTPO_SegmentMcToolpath> open;
    for (size_t at : mcWalkOffsets(data, block.size(), {})) {
        const mcMoveRecord record = mcReadMoveRecord(data + at);
        if (record.type == mcRecordCutStart) {
            // A cut start inside an open section breaks the pairing, so the toolpath is refused
            // instead of guessing where the section ended.
            if (open)
                return false;
            open = std::make_unique<mcTPO_SegmentMcToolpath>();
            open->firstRecord = at;
            open->start = toSegmentPoint(record.start);
            // The box covers X and Y only. It takes in both ends of each record from the cut start
            // up to, but not including, the cut end.
            open->box.Extend(record.start.x, record.start.y);
            open->box.Extend(record.end.x, record.end.y);
        } else if (record.type == mcRecordCutEnd) {
            if (!open)
                return false;
            open->lastRecord = at;
            open->end = toSegmentPoint(record.end);
            m_segments.push_back(std::move(open));
        } else if (open) {
            open->box.Extend(record.start.x, record.start.y);
            open->box.Extend(record.end.x, record.end.y);
        }
    }
    if (open || m_segments.empty()) {
        m_segments.clear();
        return false;
    }
    return true;
}

// Runs twice per rewrite, so its branches may depend only on the old block and the order, not on
// the buffer; otherwise the two sizes differ and the caller gives up. The order must not be empty,
// since its front and back are read at once.
size_t mcTPO_Orderer::buildBlock(const mcToolpath& toolpath, const mcTPO_SegmentArray& order, uint8_t* buffer) const
{
    const std::vector<uint8_t>& block = toolpath.GetBlock();
    const uint8_t* data = block.data();
    const std::vector<size_t> walked = mcWalkOffsets(data, block.size(), {});
    const auto* first = static_cast<const mcTPO_SegmentMcToolpath*>(order.front());
    const auto* last = static_cast<const mcTPO_SegmentMcToolpath*>(order.back());
    const mcMovePoint firstStart = toMovePoint(first->start);
    const mcMovePoint lastEnd = toMovePoint(last->end);

    // Sections were cut in block order.
    const size_t firstCutStart = m_segments.front()->firstRecord;
    const size_t lastCutEnd = m_segments.back()->lastRecord;

    size_t at = 0;
    // 1. Leading records: all but the last as they are; the last leads to the
    // new first section.
    std::vector<size_t> leading;
    for (size_t offset : walked) {
        if (offset >= firstCutStart)
            break;
        leading.push_back(offset);
    }
    for (size_t i = 0; i < leading.size(); ++i) {
        const uint8_t* record = data + leading[i];
        const size_t size = size_t(mcRecordSize(record));
        if (i + 1 < leading.size()) {
            at += copyBytes(buffer, at, record, size);
            continue;
        }
        const mcMoveRecord r = mcReadMoveRecord(record);
        // An approach rapid keeps its start and gets a new end: one from (0,0,5) to the old first
        // section becomes, say, (0,0,5) to (40,10,5), or is dropped when it would not move. Any
        // other record is kept, with a rapid added after it if needed.
        if (r.type == mcRecordRapid) {
            if (!r.start.IsNear(firstStart, kNearTolerance))
                at += size_t(mcWriteMoveRecord(buffer, at, mcRecordRapid, r.start, firstStart));
        } else {
            at += copyBytes(buffer, at, record, size);
            if (!r.end.IsNear(firstStart, kNearTolerance))
                at += size_t(mcWriteMoveRecord(buffer, at, mcRecordRapid, r.end, firstStart));
        }
    }
    // 2. The sections in order, single rapids between them.
    std::optional<mcMovePoint> previousEnd;
    for (const mcTPO_Segment* item : order) {
        const auto* segment = static_cast<const mcTPO_SegmentMcToolpath*>(item);
        const mcMovePoint start = toMovePoint(segment->start);
        if (previousEnd && !previousEnd->IsNear(start, kNearTolerance))
            at += size_t(mcWriteMoveRecord(buffer, at, mcRecordRapid, *previousEnd, start));
        const size_t from = segment->firstRecord;
        // lastRecord is where the cut end begins, so its size is added to take the whole marker
        // along. Records lying between two old sections are not copied; the new rapids take their
        // place.
        const size_t to = segment->lastRecord + size_t(mcRecordSize(data + segment->lastRecord));
        at += copyBytes(buffer, at, data + from, to - from);
        previousEnd = toMovePoint(segment->end);
    }
    // 3. Trailing records after the last cut end.
    for (size_t offset : walked) {
        if (offset <= lastCutEnd)
            continue;
        const uint8_t* record = data + offset;
        const mcMoveRecord r = mcReadMoveRecord(record);
        if (r.type == mcRecordRapid) {
            // A trailing rapid keeps its end but now starts where the new last section finishes.
            if (!lastEnd.IsNear(r.end, kNearTolerance))
                at += size_t(mcWriteMoveRecord(buffer, at, mcRecordRapid, lastEnd, r.end));
        } else {
            at += copyBytes(buffer, at, record, size_t(mcRecordSize(record)));
        }
    }
    // 4. The end record at the old block's first point (the home point).
    const mcMoveRecord home = mcReadMoveRecord(data);
    at += size_t(mcWritePointRecord(buffer, at, mcRecordEnd, home.start));
    return at;
}

bool mcTPO_Orderer::OptimiseToolpathOrder(mcToolpath& toolpath)
{
    if (!m_ready)
        return false;
    std::unique_ptr<mcTPO_SegmentArray> order = BuildOrderedSegments();
    if (!order || order->empty())
        return false;
    const size_t size = buildBlock(toolpath, *order, nullptr);
    std::vector<uint8_t> block(size);
    const size_t filled = buildBlock(toolpath, *order, block.data());
    order.reset();
    Clear();
    m_segmentArray.clear();
    m_segments.clear();
    // The offsets belonged to the old block, so a second call is refused.
    m_ready = false;
    if (filled != size)
        return false;
    toolpath.SetMoves(std::move(block));
    return true;
}
