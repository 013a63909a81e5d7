#pragma once
// Diagrams kept for input that comes again. A page of text holds the same
// glyphs many times over; where one lands on coordinates that the engine's
// scaling maps to the very same engine input as an earlier one (the same bits,
// not merely close), its diagram is the earlier one's: the computation is a
// function of that input alone. So a diagram computed once is copied in
// instead of computed again, with its spike marks and its reports, and the
// copy is shifted to the new place by the scaling's offset only. What comes
// out is what the computation would have given, to the last bit.
//
// One store serves a series of diagrams (the parts of a group) on any number
// of threads; it holds at most a set amount of memory, forgetting the
// diagrams used least recently to stay within it.

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "offset/voronoi_engine.h"
#include "platform/log_sink.h"

class vdWalkTour;

// A diagram kept in the store.
struct vdKeptDiagram {
    std::vector<uint64_t> key;   // vdScaledInputKey's
    vdEngineCopy engine;         // the engine after the computation and the spike marks
    std::vector<uint8_t> flags;  // the driver's edge flags (empty: none)
    bool spikesMarked = false;
    std::vector<LogCapture::Report> reports;  // what the computation reported

    // The order of a whole walk of the diagram (offset/offset_walk_tour.h),
    // once a walk recorded it: the first offset of a copy replays it too.
    std::shared_ptr<const vdWalkTour> Tour() const;
    // Keeps the order unless one is kept already.
    void KeepTour(std::shared_ptr<const vdWalkTour> tour) const;

private:
    mutable std::mutex m_tourMutex;
    mutable std::shared_ptr<const vdWalkTour> m_tour;
};

class vdDiagramReuse {
public:
    // Diagrams are kept while their copies take at most `byteLimit` bytes.
    explicit vdDiagramReuse(size_t byteLimit = kDefaultByteLimit);
    vdDiagramReuse(const vdDiagramReuse&) = delete;
    vdDiagramReuse& operator=(const vdDiagramReuse&) = delete;

    static constexpr size_t kDefaultByteLimit = size_t(24) << 20;

    using Entry = vdKeptDiagram;

    // The diagram kept for the key, or null; a diagram found is the most
    // recently used.
    std::shared_ptr<const Entry> Find(const std::vector<uint64_t>& key);
    // Keeps the entry, as the most recently used, unless its key is kept
    // already or it alone is over the limit.
    void Keep(std::shared_ptr<const Entry> entry);

    // The bytes counted for the diagrams kept, and what one entry counts.
    size_t Bytes() const;
    static size_t BytesOf(const Entry& entry);

    // Where the engine copies of entries are to take their arrays from: it
    // lives while any of them does.
    const std::shared_ptr<vdCopyArena>& Arena() const { return m_arena; }

    size_t Hits() const;
    size_t Kept() const;
    void CountHit();

private:
    static uint64_t hashOf(const std::vector<uint64_t>& key);

    struct Held {
        std::shared_ptr<const Entry> entry;
        uint64_t hash;
        size_t bytes;
    };
    using Order = std::list<Held>;  // most recently used first

    mutable std::mutex m_mutex;
    Order m_order;
    std::unordered_multimap<uint64_t, Order::iterator> m_entries;
    size_t m_byteLimit;
    std::shared_ptr<vdCopyArena> m_arena;
    size_t m_bytes = 0;
    size_t m_hits = 0;
};
