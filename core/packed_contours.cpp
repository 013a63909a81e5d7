#include "core/packed_contours.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <typeinfo>
#include <utility>

#include "core/arc_span.h"
#include "core/block_pool.h"
#include "core/contour.h"
#include "core/contour_group.h"
#include "core/line_span.h"

// The bytes of a contour:
//   flags (2 bytes), then as the flags say: id (4), tolerance (8), area (8),
//   bounds (32), centroid (16), GUID (16); the span count (a varint); the
//   height (8) when z is one for every point; then per span a tag byte, its
//   start (only where it is not the previous end, always for the first), its
//   end and, for an arc, its bulge (8). A point is a byte of two counts, x
//   and y as their low bytes that differ from the point before (from 0 for a
//   first start), and z (8) unless the height is shared.
// A tag is the span's class in its low two bits, a start-follows bit, and its
// code + 1 in the high five bits (31: the code follows in 4 bytes).
// Values are written as their bytes, so they come back to the bit.

namespace {

enum ContourFlag : uint16_t {
    kAreaValid = 1 << 0,
    kChainMark = 1 << 1,
    kForcedOpen = 1 << 2,
    kHasArea = 1 << 3,
    kHasBounds = 1 << 4,
    kHasCentroid = 1 << 5,
    kHasGuid = 1 << 6,
    kOneHeight = 1 << 7,
    kToleranceAsBefore = 1 << 8,
    kIdFollowsOn = 1 << 9,  // the previous contour's id + 1
    kKeptWhole = 1 << 10,
};

enum SpanClass : uint8_t { kPointClass = 0, kLineClass = 1, kArcClass = 2, kKeptSpan = 3 };
constexpr uint8_t kStartFollows = 1 << 2;
constexpr int kCodeShift = 3;
constexpr int kCodeEscape = 31;

// Room enough for a contour's header and for one span.
constexpr size_t kHeaderBound = 2 + 4 + 8 + 8 + 32 + 16 + 16 + 10 + 8;
constexpr size_t kSpanBound = 1 + 4 + 25 + 25 + 8;
// Bytes after a run's last, so a coordinate is read in one load.
constexpr size_t kReadSlack = 8;

uint64_t bitsOf(double value) { return std::bit_cast<uint64_t>(value); }
double valueOf(uint64_t bits) { return std::bit_cast<double>(bits); }

template <class T>
bool sameBits(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

class Writer {
public:
    explicit Writer(uint8_t* at) : m_at(at) {}
    template <class T>
    void put(const T& value)
    {
        std::memcpy(m_at, &value, sizeof(T));
        m_at += sizeof(T);
    }
    void putCount(size_t value)
    {
        while (value >= 0x80) {
            *m_at++ = uint8_t(value | 0x80);
            value >>= 7;
        }
        *m_at++ = uint8_t(value);
    }
    // x and y as the bytes in which they differ from the reference's (the
    // point before, a few tenths away: their high bytes agree), their
    // counts in one byte; z whole.
    void putPoint(const gePoint3& point, const gePoint3& reference, bool withZ)
    {
        const uint64_t x = bitsOf(point.x) ^ bitsOf(reference.x);
        const uint64_t y = bitsOf(point.y) ^ bitsOf(reference.y);
        const int xBytes = significantBytes(x);
        const int yBytes = significantBytes(y);
        *m_at++ = uint8_t(xBytes | (yBytes << 4));
        putLow(x, xBytes);
        putLow(y, yBytes);
        if (withZ)
            put(point.z);
    }
    uint8_t* at() const { return m_at; }

private:
    static int significantBytes(uint64_t value) { return (std::bit_width(value) + 7) / 8; }
    // Writes all eight bytes (the room for them is there) and keeps the low ones.
    void putLow(uint64_t value, int bytes)
    {
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(m_at, &value, sizeof value);
            m_at += bytes;
        } else {
            for (int k = 0; k < bytes; ++k)
                *m_at++ = uint8_t(value >> (8 * k));
        }
    }
    uint8_t* m_at;
};

class Reader {
public:
    explicit Reader(const uint8_t* at) : m_at(at) {}
    template <class T>
    T get()
    {
        T value;
        std::memcpy(&value, m_at, sizeof(T));
        m_at += sizeof(T);
        return value;
    }
    size_t getCount()
    {
        size_t value = 0;
        int shift = 0;
        for (;;) {
            const uint8_t byte = *m_at++;
            value |= size_t(byte & 0x7F) << shift;
            if (byte < 0x80)
                return value;
            shift += 7;
        }
    }
    gePoint3 getPoint(const gePoint3& reference, bool withZ, double height)
    {
        const uint8_t counts = *m_at++;
        gePoint3 point;
        point.x = valueOf(bitsOf(reference.x) ^ getLow(counts & 15));
        point.y = valueOf(bitsOf(reference.y) ^ getLow(counts >> 4));
        point.z = withZ ? get<double>() : height;
        return point;
    }
    const uint8_t* at() const { return m_at; }

private:
    // Reads eight bytes (a run ends in kReadSlack more) and keeps the low ones.
    uint64_t getLow(int bytes)
    {
        uint64_t value = 0;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&value, m_at, sizeof value);
            m_at += bytes;
            return bytes == 8 ? value : value & ((uint64_t(1) << (8 * bytes)) - 1);
        } else {
            for (int k = 0; k < bytes; ++k)
                value |= uint64_t(*m_at++) << (8 * k);
            return value;
        }
    }
    const uint8_t* m_at;
};

SpanClass classOf(const vdSpan& span)
{
    // Told by the address of the type information first (every span of a
    // walk), by its comparison only where every address misses: comparing
    // an arc's with a line's would compare their names.
    const std::type_info& kind = typeid(span);
    if (&kind == &typeid(vdLineSpan))
        return kLineClass;
    if (&kind == &typeid(vdArcSpan))
        return kArcClass;
    if (&kind == &typeid(vdSpan))
        return kPointClass;
    if (kind == typeid(vdLineSpan))
        return kLineClass;
    if (kind == typeid(vdArcSpan))
        return kArcClass;
    if (kind == typeid(vdSpan))
        return kPointClass;
    return kKeptSpan;
}

}  // namespace

vdPackedContours::Whole::Whole() = default;
vdPackedContours::Whole::~Whole() = default;

vdPackedContours::vdPackedContours() = default;
vdPackedContours::~vdPackedContours() = default;
vdPackedContours::vdPackedContours(vdPackedContours&&) noexcept = default;
vdPackedContours& vdPackedContours::operator=(vdPackedContours&&) noexcept = default;

size_t vdPackedContours::GetBytes() const
{
    size_t bytes = 0;
    for (const Run& run : m_runs)
        bytes += run.size;
    return bytes;
}

void vdPackedContours::Append(vdPackedContours&& later)
{
    if (&later == this)
        return;
    if (m_runs.empty()) {
        m_runs = std::move(later.m_runs);
    } else {
        // Grown as push_back grows: a store takes thousands of parts' runs.
        for (Run& run : later.m_runs)
            m_runs.push_back(std::move(run));
    }
    m_count += later.m_count;
    later.m_runs.clear();
    later.m_count = 0;
}

void vdPackedContours::AddGroup(std::unique_ptr<vdContourGroup> group, std::vector<uint8_t>& scratch)
{
    if (!group || group->IsEmpty() || !group->OwnsContours())
        return;
    // Every byte is written before anything changes hands: should an
    // allocation fail on the way, the group is freed whole with its
    // contours, nothing half moved.
    size_t used = 0;
    size_t count = 0;
    const vdContour* previous = nullptr;
    std::vector<vdContour*> wholeContours;
    std::vector<vdSpan*> wholeSpans;
    for (vdContour* contour : group->GetContours()) {
        if (contour == nullptr || contour->IsEmpty())
            continue;
        used = pack(*contour, scratch, used, previous, wholeContours, wholeSpans);
        // A contour kept whole carries its own id and tolerance.
        if (typeid(*contour) == typeid(vdContour))
            previous = contour;
        ++count;
    }
    if (count == 0)
        return;
    Run run;
    run.size = used;
    run.bytes.reset(new uint8_t[run.size + kReadSlack]);
    std::memcpy(run.bytes.get(), scratch.data(), run.size);
    std::memset(run.bytes.get() + run.size, 0, kReadSlack);
    if (!wholeContours.empty() || !wholeSpans.empty()) {
        run.whole = std::make_unique<Whole>();
        run.whole->contours.reserve(wholeContours.size());
        run.whole->spans.reserve(wholeSpans.size());
    }
    if (m_runs.size() == m_runs.capacity())
        m_runs.reserve(std::max<size_t>(4, 2 * m_runs.size()));
    // Nothing below allocates. What is kept whole leaves the group before
    // it deletes the rest; kept spans leave their contours in the order
    // they were written.
    for (vdContour* whole : wholeContours) {
        group->RemoveContour(whole);
        run.whole->contours.emplace_back(whole);
    }
    if (!wholeSpans.empty()) {
        for (vdContour* contour : group->GetContours()) {
            for (auto it = contour->m_spans.begin(); it != contour->m_spans.end();) {
                if (classOf(**it) == kKeptSpan) {
                    run.whole->spans.emplace_back(*it);
                    it = contour->m_spans.erase(it);
                } else {
                    ++it;
                }
            }
        }
    }
    group.reset();
    m_runs.push_back(std::move(run));
    m_count += count;
}

size_t vdPackedContours::pack(const vdContour& contour, std::vector<uint8_t>& out, size_t used,
                              const vdContour* previous, std::vector<vdContour*>& wholeContours,
                              std::vector<vdSpan*>& wholeSpans)
{
    const size_t spanCount = contour.m_spans.size();
    // The buffer only grows (zeroed once), by half again at least.
    const size_t room = used + kHeaderBound + spanCount * kSpanBound;
    if (out.size() < room)
        out.resize(std::max(room, out.size() + out.size() / 2));
    if (typeid(contour) != typeid(vdContour)) {
        Writer writer(out.data() + used);
        writer.put(uint16_t(kKeptWhole));
        wholeContours.push_back(const_cast<vdContour*>(&contour));
        return size_t(writer.at() - out.data());
    }
    const double height = contour.m_spans.front()->start.z;
    uint16_t flags = 0;
    flags |= contour.m_areaValid ? kAreaValid : 0;
    flags |= contour.m_chainMark ? kChainMark : 0;
    flags |= contour.m_forcedOpen ? kForcedOpen : 0;
    flags |= sameBits(contour.m_area, 0.0) ? 0 : kHasArea;
    flags |= sameBits(contour.m_bounds, geBox2{}) ? 0 : kHasBounds;
    flags |= sameBits(contour.m_centroid, gePoint2{}) ? 0 : kHasCentroid;
    flags |= sameBits(contour.m_guid, GUID{}) ? 0 : kHasGuid;
    if (previous != nullptr && sameBits(previous->m_tolerance, contour.m_tolerance))
        flags |= kToleranceAsBefore;
    if (previous != nullptr && previous->m_id != INT32_MAX && previous->m_id + 1 == contour.m_id)
        flags |= kIdFollowsOn;
    // Written as at one height (offsets are) while the spans are walked;
    // should a z differ, written again with every z.
    const size_t wholeBefore = wholeSpans.size();
    // The bytes used after the contour's; false when a z is not the height.
    const auto write = [&](bool oneHeight, size_t& after) {
        Writer writer(out.data() + used);
        writer.put(uint16_t(flags | (oneHeight ? kOneHeight : 0)));
        if (!(flags & kIdFollowsOn))
            writer.put(contour.m_id);
        if (!(flags & kToleranceAsBefore))
            writer.put(contour.m_tolerance);
        if (flags & kHasArea)
            writer.put(contour.m_area);
        if (flags & kHasBounds)
            writer.put(contour.m_bounds);
        if (flags & kHasCentroid)
            writer.put(contour.m_centroid);
        if (flags & kHasGuid)
            writer.put(contour.m_guid);
        writer.putCount(spanCount);
        if (oneHeight)
            writer.put(height);
        bool heightHeld = true;
        const gePoint3* end = nullptr;
        const gePoint3 origin(0.0, 0.0, 0.0);
        for (vdSpan* span : contour.m_spans) {
            heightHeld = heightHeld && sameBits(span->start.z, height) && sameBits(span->end.z, height);
            const SpanClass kind = classOf(*span);
            uint8_t tag = uint8_t(kind);
            if (kind == kKeptSpan) {
                writer.put(tag);
                wholeSpans.push_back(span);
                end = &span->end;
                continue;
            }
            const bool startFollows = end == nullptr || !sameBits(*end, span->start);
            if (startFollows)
                tag |= kStartFollows;
            const bool smallCode = span->type >= -1 && span->type < kCodeEscape - 1;
            tag |= uint8_t((smallCode ? span->type + 1 : kCodeEscape) << kCodeShift);
            writer.put(tag);
            if (!smallCode)
                writer.put(int32_t(span->type));
            if (startFollows)
                writer.putPoint(span->start, end != nullptr ? *end : origin, !oneHeight);
            writer.putPoint(span->end, span->start, !oneHeight);
            if (kind == kArcClass)
                writer.put(static_cast<const vdArcSpan*>(span)->bulge);
            end = &span->end;
        }
        after = size_t(writer.at() - out.data());
        return heightHeld;
    };
    size_t after = used;
    if (!write(true, after)) {
        wholeSpans.resize(wholeBefore);
        write(false, after);
    }
    return after;
}

void vdPackedContours::UnpackInto(vdContourGroup& group)
{
    std::vector<Run> runs = std::move(m_runs);
    m_runs.clear();
    m_count = 0;
    // The contours gather here and join the group together: an error
    // leaves the group as it was.
    auto unpacked = std::make_unique<vdContourGroup>(true);
    for (Run& run : runs) {
        unpackRun(run, *unpacked);
        run = Run{};  // freed as soon as it is unpacked
    }
    group.SpliceContours(unpacked.release());  // deletes the emptied group
}

void vdPackedContours::unpackRun(Run& run, vdContourGroup& unpacked)
{
    size_t nextWholeContour = 0;
    size_t nextWholeSpan = 0;
    Reader reader(run.bytes.get());
    const uint8_t* const stop = run.bytes.get() + run.size;
    int32_t id = 0;
    double tolerance = 0.0;
    while (reader.at() < stop) {
        const auto flags = reader.get<uint16_t>();
        if (flags & kKeptWhole) {
            unpacked.AddContour(run.whole->contours[nextWholeContour++].release());
            continue;
        }
        id = (flags & kIdFollowsOn) ? id + 1 : reader.get<int32_t>();
        if (!(flags & kToleranceAsBefore))
            tolerance = reader.get<double>();
        auto contour = std::make_unique<vdContour>(id, tolerance);
        contour->m_areaValid = (flags & kAreaValid) != 0;
        contour->m_chainMark = (flags & kChainMark) != 0;
        contour->m_forcedOpen = (flags & kForcedOpen) != 0;
        if (flags & kHasArea)
            contour->m_area = reader.get<double>();
        if (flags & kHasBounds)
            contour->m_bounds = reader.get<geBox2>();
        if (flags & kHasCentroid)
            contour->m_centroid = reader.get<gePoint2>();
        if (flags & kHasGuid)
            contour->m_guid = reader.get<GUID>();
        const size_t spanCount = reader.getCount();
        const bool oneHeight = (flags & kOneHeight) != 0;
        const double height = oneHeight ? reader.get<double>() : 0.0;
        {
            // Spans are linked as they are made and listed in the contour at
            // once; the chain frees those made should an error come first. A
            // contour's lines and arcs take their blocks one after another,
            // the runs settled before anything else is allocated.
            vdSpanList::Chain chain;
            vdBlockRun lineBlocks(sizeof(vdLineSpan));
            vdBlockRun arcBlocks(sizeof(vdArcSpan));
            gePoint3 end(0.0, 0.0, 0.0);
            for (size_t k = 0; k < spanCount; ++k) {
                const auto tag = reader.get<uint8_t>();
                const auto kind = SpanClass(tag & 3);
                if (kind == kKeptSpan) {
                    vdSpan* whole = run.whole->spans[nextWholeSpan++].release();
                    chain.Add(whole);
                    end = whole->end;
                    continue;
                }
                const int codeField = tag >> kCodeShift;
                const int code = codeField == kCodeEscape ? reader.get<int32_t>() : codeField - 1;
                const gePoint3 start = (tag & kStartFollows) ? reader.getPoint(end, !oneHeight, height) : end;
                end = reader.getPoint(start, !oneHeight, height);
                if (kind == kArcClass) {
                    // Blocks a few spans on are fetched for writing ahead.
                    auto* arc = new (arcBlocks.Take()) vdArcSpan();
                    __builtin_prefetch(reinterpret_cast<char*>(arc) + 4 * sizeof(vdArcSpan), 1);
                    arc->type = code;
                    arc->start = start;
                    arc->end = end;
                    arc->bulge = reader.get<double>();
                    chain.Add(arc);
                } else if (kind == kLineClass) {
                    auto* line = new (lineBlocks.Take()) vdLineSpan(start, end, code);
                    __builtin_prefetch(reinterpret_cast<char*>(line) + 4 * sizeof(vdLineSpan), 1);
                    chain.Add(line);
                } else {
                    // A point span takes a block of a line's size.
                    static_assert(sizeof(vdSpan) == sizeof(vdLineSpan));
                    chain.Add(new (lineBlocks.Take()) vdSpan(start, end, code));
                }
            }
            contour->m_spans.append(chain);
        }
        unpacked.AddContour(contour.release());
    }
}
