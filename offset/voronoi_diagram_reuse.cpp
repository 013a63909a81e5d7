#include "offset/voronoi_diagram_reuse.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "offset/offset_walk_tour.h"

std::shared_ptr<const vdWalkTour> vdKeptDiagram::Tour() const
{
    const std::lock_guard<std::mutex> lock(m_tourMutex);
    return m_tour;
}

void vdKeptDiagram::KeepTour(std::shared_ptr<const vdWalkTour> tour) const
{
    const std::lock_guard<std::mutex> lock(m_tourMutex);
    if (!m_tour)
        m_tour = std::move(tour);
}

std::shared_ptr<const vdWalkTrace> vdKeptDiagram::Trace(double distance, bool tiesClose) const
{
    const std::lock_guard<std::mutex> lock(m_tourMutex);
    for (const KeptTrace& kept : m_traces) {
        if (kept.distance == distance && kept.tiesClose == tiesClose)
            return kept.trace;
    }
    return nullptr;
}

size_t vdKeptDiagram::KeepTrace(double distance, bool tiesClose, std::shared_ptr<const vdWalkTrace> trace) const
{
    if (!trace)
        return 0;
    constexpr size_t kLeastTraceBytes = size_t(64) << 10;
    const size_t bytes = trace->Bytes();
    const std::lock_guard<std::mutex> lock(m_tourMutex);
    if (m_traceBytes + bytes > std::max(engine.bytes, kLeastTraceBytes))
        return 0;
    for (const KeptTrace& kept : m_traces) {
        if (kept.distance == distance && kept.tiesClose == tiesClose)
            return 0;
    }
    m_traces.push_back({distance, tiesClose, std::move(trace)});
    m_traceBytes += bytes;
    return bytes;
}

vdDiagramReuse::vdDiagramReuse(size_t byteLimit) : m_byteLimit(byteLimit) {}

uint64_t vdDiagramReuse::hashOf(const std::vector<uint64_t>& key)
{
    uint64_t hash = 0x9e3779b97f4a7c15ull ^ key.size();
    for (const uint64_t word : key) {
        hash ^= word + 0x9e3779b97f4a7c15ull + (hash << 6) + (hash >> 2);
        hash *= 0xff51afd7ed558ccdull;
    }
    return hash;
}

std::shared_ptr<const vdDiagramReuse::Entry> vdDiagramReuse::Find(const std::vector<uint64_t>& key)
{
    const uint64_t hash = hashOf(key);
    const std::lock_guard<std::mutex> lock(m_mutex);
    const auto [first, last] = m_entries.equal_range(hash);
    for (auto it = first; it != last; ++it) {
        if (it->second->entry->key == key) {
            m_order.splice(m_order.begin(), m_order, it->second);
            return it->second->entry;
        }
    }
    return nullptr;
}

void vdDiagramReuse::Keep(std::shared_ptr<const Entry> entry)
{
    if (!entry)
        return;
    size_t bytes = sizeof(Entry) + entry->engine.bytes + entry->flags.capacity() +
                   entry->key.capacity() * sizeof(uint64_t) + entry->reports.capacity() * sizeof(LogCapture::Report);
    for (const LogCapture::Report& report : entry->reports)
        bytes += report.text.capacity();
    if (bytes > m_byteLimit)
        return;
    const uint64_t hash = hashOf(entry->key);
    const std::lock_guard<std::mutex> lock(m_mutex);
    const auto [first, last] = m_entries.equal_range(hash);
    for (auto it = first; it != last; ++it) {
        if (it->second->entry->key == entry->key)
            return;
    }
    m_order.push_front(Held{std::move(entry), hash, bytes});
    m_entries.emplace(hash, m_order.begin());
    m_bytes += bytes;
    evictOver(m_order.front().entry.get());
}

void vdDiagramReuse::AddBytes(const Entry& entry, size_t bytes)
{
    if (bytes == 0)
        return;
    const uint64_t hash = hashOf(entry.key);
    const std::lock_guard<std::mutex> lock(m_mutex);
    const auto [first, last] = m_entries.equal_range(hash);
    for (auto it = first; it != last; ++it) {
        if (it->second->entry.get() == &entry) {
            it->second->bytes += bytes;
            m_bytes += bytes;
            evictOver(&entry);
            return;
        }
    }
}

void vdDiagramReuse::evictOver(const Entry* kept)
{
    while (m_bytes > m_byteLimit && !m_order.empty()) {
        auto oldest = std::prev(m_order.end());
        if (oldest->entry.get() == kept) {
            if (oldest == m_order.begin())
                return;
            --oldest;
        }
        const auto [from, to] = m_entries.equal_range(oldest->hash);
        for (auto it = from; it != to; ++it) {
            if (it->second == oldest) {
                m_entries.erase(it);
                break;
            }
        }
        m_bytes -= oldest->bytes;
        m_order.erase(oldest);
    }
}

size_t vdDiagramReuse::Hits() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_hits;
}

size_t vdDiagramReuse::Kept() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries.size();
}

void vdDiagramReuse::CountHit()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    ++m_hits;
}
