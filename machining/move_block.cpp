/*
 * Move records lie packed one after another in a byte buffer, and this code reads, writes, steps
 * through and checks them in place. A record begins with its type, start point, end point and own
 * size; arcs and rotary moves add fields behind that common part. An arc's size covers its header
 * alone, and the feed records that approximate it follow directly, counted in the header. Field
 * readers and writers check no bounds, so offsets should come from the walk functions or from a
 * block that passed validation.
 */
#include "machining/move_block.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

// Copying the bytes avoids alignment and aliasing trouble, as a record may start at an address
// unsuitable for a double. Values are in the machine's own byte order.
template <typename T>
T load(const uint8_t* p, size_t offset)
{
    T value;
    std::memcpy(&value, p + offset, sizeof(T));
    return value;
}

template <typename T>
void store(uint8_t* p, size_t offset, T value)
{
    std::memcpy(p + offset, &value, sizeof(T));
}

bool isEndType(int32_t type)
{
    return type == mcRecordEnd || type == mcRecordRotaryEnd;
}

// The size a known type must have; 0 for types outside the table.
int32_t requiredSize(int32_t type)
{
    switch (type) {
    case mcRecordCutStart:
    case mcRecordCutEnd:
    case mcRecordRapid:
    case mcRecordFeed:
    case mcRecordPlunge:
    case mcRecordRetract:
    case mcRecordStart:
    case mcRecordEnd:
        return kMoveRecordSize;
    case mcRecordArc:
        return kArcHeaderSize;
    case mcRecordRotarySection:
        return kRotarySectionSize;
    default:
        // The whole range shares one size, so a type added inside it gets that size unless it has
        // its own case above.
        if (type >= mcRecordRotaryCutStart && type <= mcRecordRotaryEnd)
            return kRotaryRecordSize;
        return 0;
    }
}

// Fills bytes 0 to 31, the part shared by the record kinds. The angle is left out; the rotary
// writer adds it behind.
void writeCommon(uint8_t* p, int32_t type, const mcMovePoint& from, const mcMovePoint& to, int32_t size)
{
    store<int32_t>(p, 0, type);
    store<float>(p, 4, from.x);
    store<float>(p, 8, from.y);
    store<float>(p, 12, from.z);
    store<float>(p, 16, to.x);
    store<float>(p, 20, to.y);
    store<float>(p, 24, to.z);
    store<int32_t>(p, 28, size);
}

}  // namespace

// The tolerance applies to distance, while the angle has a fixed limit of 0.001. Squares are
// compared to avoid a root, and strictly: points offset by (3, 4, 0) are not near at tolerance 5,
// and tolerance 0 matches nothing.
bool mcMovePoint::IsNear(const mcMovePoint& other, float tolerance) const
{
    if (std::fabs(a - other.a) > 0.001f)
        return false;
    const float dx = x - other.x, dy = y - other.y, dz = z - other.z;
    return dx * dx + dy * dy + dz * dz < tolerance * tolerance;
}

bool mcMovePoint::IsNearXY(const mcMovePoint& other, float tolerance) const
{
    if (std::fabs(a - other.a) > 0.001f)
        return false;
    const float dx = x - other.x, dy = y - other.y;
    return dx * dx + dy * dy < tolerance * tolerance;
}

int32_t mcRecordType(const uint8_t* record)
{
    return load<int32_t>(record, 0);
}

// Reads bytes 28 to 31 unchecked, so the caller must know that the common part lies inside the
// buffer.
int32_t mcRecordSize(const uint8_t* record)
{
    return load<int32_t>(record, 28);
}

mcMoveRecord mcReadMoveRecord(const uint8_t* record)
{
    mcMoveRecord r;
    r.type = load<int32_t>(record, 0);
    r.start = {load<float>(record, 4), load<float>(record, 8), load<float>(record, 12), 0.0f};
    r.end = {load<float>(record, 16), load<float>(record, 20), load<float>(record, 24), 0.0f};
    r.size = load<int32_t>(record, 28);
    // Both the type and the size must say that angles are present; otherwise they stay 0 and bytes
    // of the next record are not mistaken for them.
    if (r.IsRotary() && r.size >= kRotaryRecordSize) {
        r.start.a = load<float>(record, 32);
        r.end.a = load<float>(record, 36);
    }
    return r;
}

void mcWriteRecordPoints(uint8_t* record, const mcMovePoint& start, const mcMovePoint& end)
{
    store<float>(record, 4, start.x);
    store<float>(record, 8, start.y);
    store<float>(record, 12, start.z);
    store<float>(record, 16, end.x);
    store<float>(record, 20, end.y);
    store<float>(record, 24, end.z);
    // Type and size must already be in the record, since they decide whether there is room for the
    // angles. Without it the angles are dropped.
    if ((mcRecordType(record) & kRotaryTypeBit) != 0 && mcRecordSize(record) >= kRotaryRecordSize) {
        store<float>(record, 32, start.a);
        store<float>(record, 36, end.a);
    }
}

// The size field is left alone, so the new type should need the same size as the old one;
// mcValidateMoveBlock refuses a known type with a different size.
void mcSetRecordType(uint8_t* record, int32_t type)
{
    store<int32_t>(record, 0, type);
}

// Does not look at the type: on a shorter record it would read into whatever follows.
mcArcHeader mcReadArcHeader(const uint8_t* record)
{
    mcArcHeader arc;
    arc.radius = load<double>(record, 32);
    arc.bulge = load<double>(record, 40);
    arc.centreX = load<float>(record, 48);
    arc.centreY = load<float>(record, 52);
    arc.centreZ = load<float>(record, 56);
    arc.midX = load<float>(record, 60);
    arc.midY = load<float>(record, 64);
    arc.midZ = load<float>(record, 68);
    arc.sweepDeg = load<double>(record, 72);
    arc.featureCount = load<int32_t>(record, 80);
    return arc;
}

void mcWriteArcHeaderFields(uint8_t* record, const mcArcHeader& arc)
{
    store<double>(record, 32, arc.radius);
    store<double>(record, 40, arc.bulge);
    store<float>(record, 48, arc.centreX);
    store<float>(record, 52, arc.centreY);
    store<float>(record, 56, arc.centreZ);
    store<float>(record, 60, arc.midX);
    store<float>(record, 64, arc.midY);
    store<float>(record, 68, arc.midZ);
    store<double>(record, 72, arc.sweepDeg);
    store<int32_t>(record, 80, arc.featureCount);
    // Fills the last four bytes with a fixed value, so that equal arcs give equal bytes.
    // mcReadArcHeader does not read them back.
    store<int32_t>(record, 84, 0);
}

namespace {

// Whether the record at the offset lies wholly inside the block: its own
// size and at least its type's size, and an arc header with all its feeds.
// A walk stops at a record that does not, so a block that was never
// validated cannot make a reader leave its buffer.
bool recordFits(const uint8_t* block, size_t blockSize, uint64_t at)
{
    if (at + kMoveRecordSize > blockSize)
        return false;
    const uint8_t* p = block + at;
    const int32_t size = mcRecordSize(p);
    const int32_t type = mcRecordType(p);
    // The larger of the two sizes counts, because field readers go by type: an arc that claims the
    // size of a plain move must still have room for its full header. Testing the minimum first
    // keeps a negative size out of the unsigned cast.
    if (size < kMoveRecordSize || at + uint64_t(std::max(size, requiredSize(type))) > blockSize)
        return false;
    if (type == mcRecordArc) {
        const int32_t count = load<int32_t>(p, 80);
        // The count is tested for a negative value before it is widened to 64 bits, where even the
        // largest int32 count times the record size cannot overflow.
        if (count < 0 || at + uint64_t(kArcHeaderSize) + uint64_t(count) * kMoveRecordSize > blockSize)
            return false;
    }
    return true;
}

}  // namespace

bool mcMoveRecordFits(const uint8_t* block, size_t blockSize, size_t offset)
{
    // kWalkEnd marks the end of a walk and is no position, so it is turned away before any
    // arithmetic on it.
    return block != nullptr && offset != kWalkEnd && recordFits(block, blockSize, offset);
}

size_t mcNextMoveRecord(const uint8_t* block, size_t blockSize, size_t offset, const mcWalkSwitches& switches)
{
    if (block == nullptr || offset == kWalkEnd || !recordFits(block, blockSize, offset))
        return kWalkEnd;
    const uint8_t* p = block + offset;
    const int32_t size = mcRecordSize(p);
    if (size < kMoveRecordSize)
        return kWalkEnd;
    int64_t step = size;
    if (mcRecordType(p) == mcRecordArc) {
        if (offset + kArcHeaderSize > blockSize)
            return kWalkEnd;
        const int32_t count = load<int32_t>(p, 80);
        if (count < 0)
            return kWalkEnd;
        // Stepping on from an arc header passes its feeds too. A caller that visits headers thus
        // gets an arc as one item and does not see its feeds.
        step += int64_t(count) * kMoveRecordSize;
    }
    uint64_t q = uint64_t(offset) + uint64_t(step);
    if (q + kMoveRecordSize > blockSize)
        return kWalkEnd;
    if (!recordFits(block, blockSize, q))
        return kWalkEnd;
    const int32_t nextType = mcRecordType(block + q);
    // With headers switched off the walk lands just behind the header, on the first feed, and then
    // goes through the feeds one by one. An arc with 3 feeds gives three stops this way, or one
    // stop with headers on.
    if (nextType == mcRecordArc && !switches.visitArcHeaders)
        q += kArcHeaderSize;
    else if (nextType == mcRecordRotarySection && !switches.visitType5)
        q += kRotarySectionSize;
    // The offset may have moved past a header, so the record now under it needs its own check.
    if (!recordFits(block, blockSize, q))
        return kWalkEnd;
    // An end record finishes the walk and its offset is not returned.
    if (isEndType(mcRecordType(block + q)))
        return kWalkEnd;
    return size_t(q);
}

std::vector<size_t> mcWalkOffsets(const uint8_t* block, size_t blockSize, const mcWalkSwitches& switches)
{
    std::vector<size_t> offsets;
    if (block == nullptr || !recordFits(block, blockSize, 0))
        return offsets;
    // Offset 0 is reported whatever its type; the switches and the end test apply to the records
    // after it.
    for (size_t at = 0; at != kWalkEnd; at = mcNextMoveRecord(block, blockSize, at, switches))
        offsets.push_back(at);
    return offsets;
}

bool mcValidateMoveBlock(const uint8_t* block, size_t blockSize)
{
    if (block == nullptr || blockSize == 0)
        return false;
    uint64_t at = 0;
    int32_t lastType = -1;
    while (at < blockSize) {
        if (at + kMoveRecordSize > blockSize)
            return false;
        const uint8_t* p = block + at;
        const int32_t type = mcRecordType(p);
        const int32_t size = mcRecordSize(p);
        if (size < kMoveRecordSize || at + uint64_t(size) > blockSize)
            return false;
        const int32_t required = requiredSize(type);
        // Types outside the table pass with any size from the minimum up, and the size field alone
        // tells how far to step over them.
        if (required != 0 && size != required)
            return false;
        // Moves behind the header before the count is tested, so the feeds are measured from where
        // they start.
        at += uint64_t(size);
        if (type == mcRecordArc) {
            const int32_t count = load<int32_t>(p, 80);
            if (count < 0 || at + uint64_t(count) * kMoveRecordSize > blockSize)
                return false;
            // The feeds must be plain feed records of the exact size, because the walk steps over
            // them by count times that size without looking at them.
            for (int32_t i = 0; i < count; ++i) {
                const uint8_t* feed = block + at;
                if (mcRecordType(feed) != mcRecordFeed || mcRecordSize(feed) != kMoveRecordSize)
                    return false;
                at += kMoveRecordSize;
            }
            // Neither value is an end type, so a block that stops after an arc is refused.
            lastType = count > 0 ? mcRecordFeed : mcRecordArc;
        } else {
            lastType = type;
        }
    }
    return at == blockSize && isEndType(lastType);
}

int32_t mcWritePointRecord(uint8_t* buffer, size_t offset, int32_t type, const mcMovePoint& point)
{
    // Start and end are the same point, which makes a record without length.
    return mcWriteMoveRecord(buffer, offset, type, point, point);
}

int32_t mcWriteArcRecord(uint8_t* buffer, size_t offset, const mcMovePoint& from, const mcMovePoint& to,
                         double radius, double bulge, const gePoint3& centre, const gePoint3& midPoint,
                         double sweepDeg, int32_t featureCount)
{
    // A null buffer writes nothing and still returns the size, so a caller can add up the space
    // first and then write with the same calls. The feeds are not written here; the caller must
    // put featureCount of them directly behind the header.
    if (buffer != nullptr) {
        uint8_t* p = buffer + offset;
        writeCommon(p, mcRecordArc, from, to, kArcHeaderSize);
        mcArcHeader arc;
        arc.radius = radius;
        arc.bulge = bulge;
        arc.centreX = float(centre.x);
        arc.centreY = float(centre.y);
        arc.centreZ = float(centre.z);
        arc.midX = float(midPoint.x);
        arc.midY = float(midPoint.y);
        arc.midZ = float(midPoint.z);
        arc.sweepDeg = sweepDeg;
        arc.featureCount = featureCount;
        mcWriteArcHeaderFields(p, arc);
    }
    return kArcHeaderSize;
}

int32_t mcWriteRotaryRecord(uint8_t* buffer, size_t offset, int32_t type, const mcMovePoint& from,
                            const mcMovePoint& to)
{
    // As with arcs, null measures without writing. The type is stored as given, so it should be
    // one of the rotary types for the angles to be read back.
    if (buffer != nullptr) {
        uint8_t* p = buffer + offset;
        writeCommon(p, type, from, to, kRotaryRecordSize);
        store<float>(p, 32, from.a);
        store<float>(p, 36, to.a);
    }
    return kRotaryRecordSize;
}

bool mcCopyRecordsAtHeight(uint8_t* block, size_t begin, size_t end, size_t at, float fromZ, float toZ)
{
    // The target must start at or after the end of the source, as memcpy does not allow overlap.
    // The caller must provide end - begin bytes of room at the target; the block's size is not
    // known here.
    if (block == nullptr || end < begin || at < end)
        return false;
    std::memcpy(block + at, block + begin, end - begin);
    // Heights compared as bits: the copy stands for records written anew
    // only where every height is exactly the one they were written at.
    const uint32_t fromBits = std::bit_cast<uint32_t>(fromZ);
    // Comparing bits makes 0.0 and -0.0 different heights. A mismatch returns false after the copy
    // was made and perhaps partly changed, so the caller must discard the bytes at the target.
    const auto moveHeight = [&](uint8_t* record, size_t offset) {
        if (load<uint32_t>(record, offset) != fromBits)
            return false;
        store<float>(record, offset, toZ);
        return true;
    };
    const uint8_t* const stop = block + at + (end - begin);
    for (uint8_t* p = block + at; p < stop;) {
        const int32_t type = mcRecordType(p);
        const int32_t size = mcRecordSize(p);
        // Plain feeds and arc headers are the kinds whose heights are known here; anything else,
        // rotary moves included, ends the copy with false.
        const bool feed = type == mcRecordFeed && size == kMoveRecordSize;
        const bool arc = type == mcRecordArc && size == kArcHeaderSize;
        if ((!feed && !arc) || size > stop - p)
            return false;
        // Bytes 12 and 24 hold the start and end heights; an arc also has its centre height at 56
        // and its middle point's at 68.
        if (!moveHeight(p, 12) || !moveHeight(p, 24))
            return false;
        if (arc && (!moveHeight(p, 56) || !moveHeight(p, 68)))
            return false;
        // An arc advances by its header alone, so its feeds come up next as records of their own
        // and are moved too.
        p += size;
    }
    return true;
}
