#pragma once
// Memory for the engine copies a diagram store keeps. A page of text keeps
// and forgets about a thousand copies of some 60 kB each; from the heap they
// lay scattered among the results, and handing that heap back took one
// system call, and one flush of the address translations, per free stretch
// (on a virtual machine the largest single cost of the page's offsets). From
// one reserved range, carved in chunks that are reused once every copy in
// them is gone, the memory goes back in one call when the store ends.
//
// Thread-safe. Blocks too large for a chunk, and every block once the range
// is used up, come from the heap; so do all blocks under AddressSanitizer,
// which then reports a reader going past a copy's array.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

class vdCopyArena {
public:
    // Reserves address space for about `bytes` (no memory behind it until used).
    explicit vdCopyArena(size_t bytes);
    ~vdCopyArena();
    vdCopyArena(const vdCopyArena&) = delete;
    vdCopyArena& operator=(const vdCopyArena&) = delete;

    // Copies forgotten leave a chunk in use while one copy in it lives (a
    // glyph used often): small chunks waste less so.
    static constexpr size_t kChunkBytes = size_t(128) << 10;
    static constexpr size_t kAlignment = 16;

    // A block of `bytes` (aligned as malloc's), or null when memory ran out.
    void* Allocate(size_t bytes);
    // Gives back a block of Allocate with the same size.
    void Free(void* block, size_t bytes);

    // The chunks handed out so far (each reused when emptied).
    size_t ChunksUsed() const;

private:
    bool inRange(const void* block) const;

    mutable std::mutex m_mutex;
    void* m_mapping = nullptr;
    size_t m_mappingBytes = 0;
    char* m_base = nullptr;  // on a huge page
    size_t m_chunkCapacity = 0;
    // Per chunk handed out: bytes carved from its start, bytes still in use.
    std::vector<size_t> m_carved;
    std::vector<size_t> m_live;
    std::vector<size_t> m_emptyChunks;
    size_t m_current = SIZE_MAX;
};
