#include "offset/voronoi_diagram_reuse.h"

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

// Room for the limit, an eighth more for chunks that forgotten copies left
// partly used, and a few chunks for small limits; past it copies take the heap.
vdDiagramReuse::vdDiagramReuse(size_t byteLimit)
    : m_byteLimit(byteLimit), m_arena(std::make_shared<vdCopyArena>(byteLimit + byteLimit / 8 + 4 * vdCopyArena::kChunkBytes))
{
}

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
    const size_t bytes = BytesOf(*entry);
    if (bytes > m_byteLimit)
        return;
    const uint64_t hash = hashOf(entry->key);
    // The diagrams forgotten are freed once the store is unlocked: freeing
    // a diagram's arrays takes longer than keeping one, and other threads
    // wait on the lock meanwhile.
    Order forgotten;
    const std::lock_guard<std::mutex> lock(m_mutex);
    const auto [first, last] = m_entries.equal_range(hash);
    for (auto it = first; it != last; ++it) {
        if (it->second->entry->key == entry->key)
            return;
    }
    while (!m_order.empty() && m_bytes + bytes > m_byteLimit) {
        const Held& oldest = m_order.back();
        const auto [from, to] = m_entries.equal_range(oldest.hash);
        for (auto it = from; it != to; ++it) {
            if (&*it->second == &oldest) {
                m_entries.erase(it);
                break;
            }
        }
        m_bytes -= oldest.bytes;
        forgotten.splice(forgotten.end(), m_order, std::prev(m_order.end()));
    }
    m_order.push_front(Held{std::move(entry), hash, bytes});
    // An entry the index could not take is not kept: left in the order it
    // would be counted off when forgotten without ever having been counted in.
    try {
        m_entries.emplace(hash, m_order.begin());
    } catch (...) {
        m_order.pop_front();
        throw;
    }
    m_bytes += bytes;
}

size_t vdDiagramReuse::BytesOf(const Entry& entry)
{
    size_t bytes = sizeof(Entry) + entry.engine.bytes + entry.flags.capacity() +
                   entry.key.capacity() * sizeof(uint64_t) + entry.reports.capacity() * sizeof(LogCapture::Report);
    for (const LogCapture::Report& report : entry.reports)
        bytes += report.text.capacity();
    return bytes;
}

size_t vdDiagramReuse::Bytes() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_bytes;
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
