#pragma once
// The move block: the moves of a toolpath as one contiguous buffer of
// variable-size little-endian records, the same bytes in memory and in the
// design file. Every reader (3D view, outputs, simulation, statistics,
// ordering) walks it in place with one rule (mcNextMoveRecord).
//
// Record layout (offsets in bytes):
//   common header, 32 bytes: 0 int32 type; 4, 8, 12 float start X, Y, Z;
//     16, 20, 24 float end X, Y, Z; 28 int32 record size.
//   rotary records (types 256..263, bit 0x100), 40 bytes: 32 float start A,
//     36 float end A (degrees).
//   arc header (type 4), 88 bytes, followed by N 32-byte feeds (type 3) that
//     approximate it: 32 double radius; 40 double bulge (< 0 clockwise);
//     48 float x3 centre; 60 float x3 mid point; 72 double sweep (degrees);
//     80 int32 N; 84 four zero bytes.
//   type 5, 64 bytes: a section header of rotary work; only type and size
//     are interpreted.
//
// Records are read and written through memcpy accessors, never by casting
// the buffer to a struct.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/point3.h"

enum mcMoveRecordType : int32_t {
    mcRecordCutStart = 0,  // marker before a cut section, above its entry
    mcRecordCutEnd = 1,    // marker after the retract that ends a cut section
    mcRecordRapid = 2,
    mcRecordFeed = 3,
    mcRecordArc = 4,         // arc header, followed by its feeds
    mcRecordRotarySection = 5,
    mcRecordPlunge = 7,      // also ramps, which move in XY while descending
    mcRecordRetract = 8,
    mcRecordStart = 9,       // first record, at the home point
    mcRecordEnd = 10,        // last record, at the home point
    mcRecordRotaryCutStart = 256,
    mcRecordRotaryCutEnd = 257,
    mcRecordRotaryRapid = 258,
    mcRecordRotaryFeed = 259,
    mcRecordRotaryPlunge = 260,
    mcRecordRotaryRetract = 261,
    mcRecordRotaryPassOver = 262,  // passed over like the start record
    mcRecordRotaryEnd = 263,       // last record of a rotary block
};

inline constexpr int32_t kMoveRecordSize = 32;
inline constexpr int32_t kRotaryRecordSize = 40;
inline constexpr int32_t kArcHeaderSize = 88;
inline constexpr int32_t kRotarySectionSize = 64;
inline constexpr int32_t kRotaryTypeBit = 0x100;

// The working point of every move writer: x, y, z and the rotary angle A in
// degrees (0 for flat work), all single precision as the block stores them.
struct mcMovePoint {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float a = 0.0f;

    // The A values differ by at most 0.001 and the squared 3D distance is
    // below tolerance squared (single precision).
    bool IsNear(const mcMovePoint& other, float tolerance) const;
    // The same with the XY distance.
    bool IsNearXY(const mcMovePoint& other, float tolerance) const;

    gePoint3 ToPoint3() const { return {x, y, z}; }
    bool operator==(const mcMovePoint&) const = default;
};

// One record decoded from the block (common header plus the rotary angles,
// 0 for records without them).
struct mcMoveRecord {
    int32_t type = 0;
    mcMovePoint start;
    mcMovePoint end;
    int32_t size = 0;

    bool IsRotary() const { return (type & kRotaryTypeBit) != 0; }
};

// An arc header's own fields.
struct mcArcHeader {
    double radius = 0.0;
    double bulge = 0.0;  // < 0 clockwise
    float centreX = 0.0f, centreY = 0.0f, centreZ = 0.0f;
    float midX = 0.0f, midY = 0.0f, midZ = 0.0f;
    double sweepDeg = 0.0;
    int32_t featureCount = 0;  // N, the feeds that follow
};

// --- Accessors (the caller keeps offsets inside the block) ----------------------

int32_t mcRecordType(const uint8_t* record);
int32_t mcRecordSize(const uint8_t* record);
// Type, points and size; A from offsets 32 and 36 for rotary records.
mcMoveRecord mcReadMoveRecord(const uint8_t* record);
// Writes the start and end X, Y, Z (and A for rotary records) of the record
// back; type and size stay.
void mcWriteRecordPoints(uint8_t* record, const mcMovePoint& start, const mcMovePoint& end);
void mcSetRecordType(uint8_t* record, int32_t type);
mcArcHeader mcReadArcHeader(const uint8_t* record);
void mcWriteArcHeaderFields(uint8_t* record, const mcArcHeader& arc);

// --- The walk --------------------------------------------------------------------

// The two switches of the walk (both off for the default walk).
struct mcWalkSwitches {
    bool visitArcHeaders = false;
    bool visitType5 = false;
};

// Offset of the record the walk visits after the one at offset, or
// kWalkEnd: the step is N x 32 + size for an arc header and size otherwise;
// an arc header not visited moves on to its first feed, a type-5 record not
// visited moves on by 64 bytes; an end record (10, 263) ends the walk and is
// never visited. A record that would not fit in the block also ends it.
inline constexpr size_t kWalkEnd = static_cast<size_t>(-1);
size_t mcNextMoveRecord(const uint8_t* block, size_t blockSize, size_t offset, const mcWalkSwitches& switches);
// Whether the record at the offset lies wholly inside the block: its own
// size and at least its type's, an arc header with all its feeds. A reader
// that starts a walk at a record of its own choosing (the first) tests it.
bool mcMoveRecordFits(const uint8_t* block, size_t blockSize, size_t offset);
// Offsets of every visited record in walk order (the first record of the
// block first, whatever its type); none for an empty block.
std::vector<size_t> mcWalkOffsets(const uint8_t* block, size_t blockSize, const mcWalkSwitches& switches);

// True when the block is sound enough to walk: every record at least 32 bytes
// and inside the buffer; types 0-3, 7-10 of 32 bytes, 256-263 of 40, 5 of 64,
// arc headers of 88 bytes followed by their N (>= 0) 32-byte feeds of type 3;
// other types accepted at any size of at least 32; the block ending exactly
// with a type 10 or 263 record.
bool mcValidateMoveBlock(const uint8_t* block, size_t blockSize);

// --- Writers -------------------------------------------------------------------
// Each writes at buffer + offset and returns the bytes written; with a null
// buffer it writes nothing and only returns the size (the measuring pass).

// A 32-byte record from `from` to `to` (A not stored). Inline: a pocket
// writes tens of thousands of them.
inline int32_t mcWriteMoveRecord(uint8_t* buffer, size_t offset, int32_t type, const mcMovePoint& from,
                                 const mcMovePoint& to)
{
    if (buffer != nullptr) {
        uint8_t* p = buffer + offset;
        const float ends[6] = {from.x, from.y, from.z, to.x, to.y, to.z};
        const int32_t size = kMoveRecordSize;
        std::memcpy(p, &type, sizeof type);
        std::memcpy(p + 4, ends, sizeof ends);
        std::memcpy(p + 28, &size, sizeof size);
    }
    return kMoveRecordSize;
}
// A 32-byte record with start = end = point (start, end, cut markers).
int32_t mcWritePointRecord(uint8_t* buffer, size_t offset, int32_t type, const mcMovePoint& point);
// The 88-byte arc header, padding zeroed so blocks are reproducible.
int32_t mcWriteArcRecord(uint8_t* buffer, size_t offset, const mcMovePoint& from, const mcMovePoint& to,
                         double radius, double bulge, const gePoint3& centre, const gePoint3& midPoint,
                         double sweepDeg, int32_t featureCount);
// Copies the feeds and arc headers (with their feeds) in [begin, end) of the
// block to `at` (at or beyond end, the room there the caller's) with every
// height in them, each record's two ends and an arc header's centre and
// middle, changed from fromZ to toZ: the records a cut at toZ writes where
// one at fromZ wrote these. False, leaving the bytes at `at` undefined, when
// a record is of another type or holds a height other than fromZ.
bool mcCopyRecordsAtHeight(uint8_t* block, size_t begin, size_t end, size_t at, float fromZ, float toZ);
// A 40-byte rotary record with both A values (blocks of sibling products;
// used by tests and readers that rebuild such blocks).
int32_t mcWriteRotaryRecord(uint8_t* buffer, size_t offset, int32_t type, const mcMovePoint& from,
                            const mcMovePoint& to);
