/*
 * Carves blocks one after another from the current chunk of a reserved range and counts the bytes
 * still live in each chunk, so that a chunk whose count falls to zero can be carved again from its
 * start. Free tells by address alone whether a block came from the range or the heap. The mutex
 * guards the chunk records; the range's bounds are set in the constructor only, so inRange reads
 * them without it.
 */
#include "offset/voronoi_copy_arena.h"

#include <cstdlib>

#include <sys/mman.h>

namespace {

constexpr size_t kHugePageBytes = size_t(2) << 20;

size_t roundUp(size_t bytes, size_t step) { return (bytes + step - 1) / step * step; }

}  // namespace

vdCopyArena::vdCopyArena(size_t bytes)
{
#if !defined(__SANITIZE_ADDRESS__)
    m_chunkCapacity = roundUp(bytes, kChunkBytes) / kChunkBytes;
    if (m_chunkCapacity == 0)
        return;
    // A huge page more, to start the range on one.
    m_mappingBytes = roundUp(m_chunkCapacity * kChunkBytes, kHugePageBytes) + kHugePageBytes;
    void* mapping = mmap(nullptr, m_mappingBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapping == MAP_FAILED) {
        m_chunkCapacity = 0;
        m_mappingBytes = 0;
        return;
    }
    m_mapping = mapping;
    // Rounding up skips less than one huge page, which the extra one in the mapping covers: a
    // mapping at 3 MiB gives a base at 4 MiB. m_mapping keeps the original address for munmap.
    m_base = reinterpret_cast<char*>(roundUp(reinterpret_cast<uintptr_t>(mapping), kHugePageBytes));
    // Copies are written once, into memory never touched before: page by
    // page a page of text took some ten thousand faults, each a trip
    // through the hypervisor on a virtual machine.
    madvise(m_base, m_mappingBytes - kHugePageBytes, MADV_HUGEPAGE);  // advice only: failure is harmless
    m_carved.reserve(m_chunkCapacity);
    m_live.reserve(m_chunkCapacity);
    m_emptyChunks.reserve(m_chunkCapacity);
#else
    (void)bytes;
#endif
}

vdCopyArena::~vdCopyArena()
{
    if (m_mapping != nullptr)
        munmap(m_mapping, m_mappingBytes);
}

bool vdCopyArena::inRange(const void* block) const
{
    const char* at = static_cast<const char*>(block);
    return m_base != nullptr && at >= m_base && at < m_base + m_chunkCapacity * kChunkBytes;
}

void* vdCopyArena::Allocate(size_t bytes)
{
    const size_t rounded = roundUp(bytes == 0 ? 1 : bytes, kAlignment);
    if (m_base != nullptr && rounded <= kChunkBytes / 2) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // A block is at most half a chunk, so a fresh chunk has room for it. Two blocks of 61440
        // bytes fill 122880 of 131072; a third goes to another chunk, and the tail stays unused
        // until this one empties.
        if (m_current == SIZE_MAX || m_carved[m_current] + rounded > kChunkBytes) {
            m_current = SIZE_MAX;
            if (!m_emptyChunks.empty()) {
                m_current = m_emptyChunks.back();
                m_emptyChunks.pop_back();
            } else if (m_carved.size() < m_chunkCapacity) {
                m_current = m_carved.size();
                m_carved.push_back(0);
                m_live.push_back(0);
            }
        }
        if (m_current != SIZE_MAX) {
            char* block = m_base + m_current * kChunkBytes + m_carved[m_current];
            m_carved[m_current] += rounded;
            m_live[m_current] += rounded;
            return block;
        }
    }
    return std::malloc(bytes == 0 ? 1 : bytes);
}

void vdCopyArena::Free(void* block, size_t bytes)
{
    if (block == nullptr)
        return;
    if (!inRange(block)) {
        std::free(block);
        return;
    }
    const size_t rounded = roundUp(bytes == 0 ? 1 : bytes, kAlignment);
    const size_t chunk = size_t(static_cast<char*>(block) - m_base) / kChunkBytes;
    const std::lock_guard<std::mutex> lock(m_mutex);
    // The size must round to what Allocate added, or the count would miss zero.
    m_live[chunk] -= rounded;
    if (m_live[chunk] != 0)
        return;
    // Emptied: carved again from its start (the current chunk in place).
    m_carved[chunk] = 0;
    // The current chunk stays off the list: picked from it once full, it would be carved past its
    // end.
    if (chunk != m_current)
        m_emptyChunks.push_back(chunk);
}

size_t vdCopyArena::ChunksUsed() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_carved.size();
}
