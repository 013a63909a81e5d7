#pragma once
// Small blocks for the many little objects of a path (spans and their list
// nodes). The heap gives each its own chunk with a header and rounds it up:
// a 64-byte line span takes 80 bytes and its list node 32, so the offsets of
// a page of text spend a fifth of their memory on bookkeeping. Here a block
// costs exactly its size class (a multiple of 8 bytes) inside a 64 KiB slab.
//
// Each thread allocates from slabs of its own without a lock. A block may be
// freed on any thread: its slab (found by aligning the address down) names
// the owning thread's heap, which gets the block back on a lock-free list
// and takes it in the next time it runs short. A thread that frees many
// blocks of other threads at once (a whole result) does it in a batch
// (vdBlockPool::FreeBatch): the blocks gather per slab and go back a run at
// a time, which the owner takes in without visiting each block. A thread that ends leaves its
// heap to the next thread that starts, so no block is ever lost. Slabs that
// empty go back to a shared list for any size and thread.
//
// All slabs lie in one reservation of address space made at the start, so a
// block is also named by a 32-bit handle, its distance from the start in
// 8-byte steps: a list can link spans with half a pointer (core/span_list.h).
//
// Under AddressSanitizer the span classes keep to the ordinary heap
// (vdBlockPool::kServesSpans is false) so that a span used after its delete
// is still reported; the pool itself works the same in either build.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace vdBlockPoolDetail {
// The start of the reservation; set before the first block is handed out.
inline char* g_handleBase = nullptr;

// What the inline paths of Allocate and Free see of the pool: a slab's
// header and a thread's current slab of each size class. The rest of both
// lives in core/block_pool.cpp.
constexpr std::size_t kSlabBytes = std::size_t{64} * 1024;
constexpr std::size_t kHeaderBytes = 64;
constexpr std::size_t kGranule = 8;
constexpr int kClassCount = 256 / int(kGranule);

struct FreeBlock {
    FreeBlock* next;
};

struct HeapHead;

// The start of every slab's header. Only the owning heap's thread touches
// it, except `owner` and `blockBytes`, which are fixed while any block of the
// slab is live.
struct SlabHead {
    HeapHead* owner;
    uint32_t blockBytes;
    uint32_t capacity;
    uint32_t used;    // blocks out and not yet back with the owner
    uint32_t carved;  // blocks handed out at least once
    FreeBlock* free;  // blocks back with the owner, to hand out again
    bool listed;      // on its size class's list of slabs with free blocks
};

// The start of a thread's heap: the slab each size class carves from.
struct HeapHead {
    SlabHead* current[kClassCount];
};

// The heap of this thread, null until its first use of the pool.
inline thread_local HeapHead* t_heap = nullptr;

inline SlabHead* slabOf(const void* block) noexcept
{
    return reinterpret_cast<SlabHead*>(reinterpret_cast<std::uintptr_t>(block) & ~(std::uintptr_t(kSlabBytes) - 1));
}

// Every case the inline paths leave: large blocks, a thread's first block,
// a slab run out, a block of another thread or of a slab that changes lists.
void* allocateAnyCase(std::size_t bytes);
void freeAnyCase(void* block, std::size_t bytes) noexcept;
}  // namespace vdBlockPoolDetail

class vdBlockPool {
public:
    // The largest block the pool serves (bytes); larger requests go to the heap.
    static constexpr std::size_t kLargestBlock = 256;
    // Whether spans, contours, their span lists and drawing objects draw
    // from the pool in this build.
#if defined(__SANITIZE_ADDRESS__)
    static constexpr bool kServesSpans = false;
#else
    static constexpr bool kServesSpans = true;
#endif

    // A block of at least bytes (1 to kLargestBlock), aligned to 8; throws
    // std::bad_alloc when the system has no memory left.
    static void* Allocate(std::size_t bytes)
    {
        // Most blocks (every span of a walk) come from the current slab of a
        // thread that has its heap: a few loads and stores, inline.
        using namespace vdBlockPoolDetail;
        if (bytes - 1 < kLargestBlock) {
            if (HeapHead* heap = t_heap) {
                if (SlabHead* slab = heap->current[(bytes - 1) / kGranule]) {
                    if (FreeBlock* block = slab->free) {
                        slab->free = block->next;
                        ++slab->used;
                        return block;
                    }
                    if (slab->carved < slab->capacity) {
                        char* block = reinterpret_cast<char*>(slab) + kHeaderBytes +
                                      std::size_t(slab->carved) * slab->blockBytes;
                        ++slab->carved;
                        ++slab->used;
                        return block;
                    }
                }
            }
        }
        return allocateAnyCase(bytes);
    }
    // Returns a block from Allocate of the same bytes, on any thread; null
    // is ignored.
    static void Free(void* block, std::size_t bytes) noexcept
    {
        // A block of the thread's own slab that stays on its list (the
        // current slab, or a listed one that does not empty) goes back
        // inline; every other case needs the pool's lists.
        using namespace vdBlockPoolDetail;
        if (block != nullptr && bytes - 1 < kLargestBlock) {
            SlabHead* slab = slabOf(block);
            HeapHead* heap = t_heap;
            if (slab->owner == heap &&
                (slab == heap->current[(bytes - 1) / kGranule] || (slab->listed && slab->used > 1))) {
                auto* freed = static_cast<FreeBlock*>(block);
                freed->next = slab->free;
                slab->free = freed;
                --slab->used;
                return;
            }
        }
        freeAnyCase(block, bytes);
    }
    // While a batch is open on a thread (batches nest), blocks it frees that
    // belong to other threads gather there and go back to their owners in
    // runs when the outermost batch ends (or their place is needed): what
    // the owners take in then costs a step per run rather than per block.
    // Until then those blocks stay out of use. On a thread that has only
    // freed, the outermost end also takes in the blocks others gave back to
    // the heap it took over (an allocating thread does that as it allocates). Begin answers false when no
    // batch could open (no memory for the thread's first use of the pool):
    // frees then go back one by one, and End must not be called.
    static bool BeginFreeBatch() noexcept;
    static void EndFreeBatch() noexcept;
    class FreeBatch {
    public:
        FreeBatch() noexcept : m_open(BeginFreeBatch()) {}
        ~FreeBatch()
        {
            if (m_open)
                EndFreeBatch();
        }
        FreeBatch(const FreeBatch&) = delete;
        FreeBatch& operator=(const FreeBatch&) = delete;

    private:
        bool m_open;
    };

    // Hands the pages of emptied slabs back to the system, all but the page
    // of each slab's header; the slabs stay mapped and serve again later.
    // For the moment after a large design has gone and before memory of
    // another kind is needed (a drawing read by the heap), not inside work
    // that empties and refills slabs all the time.
    static void ReleaseEmptySlabs() noexcept;

    // The bytes the pool has made usable so far (slabs in use, cached or not
    // yet carved); it never shrinks.
    static std::size_t ReservedBytes();

    // The handle of a block from Allocate of at most kLargestBlock bytes:
    // never 0, and the same block back from BlockOf.
    static uint32_t HandleOf(const void* block) noexcept
    {
        return uint32_t(std::size_t(static_cast<const char*>(block) - vdBlockPoolDetail::g_handleBase) >> 3);
    }
    static void* BlockOf(uint32_t handle) noexcept
    {
        return vdBlockPoolDetail::g_handleBase + (std::size_t(handle) << 3);
    }
    // Whether the address lies in the pool's reservation (blocks of at most
    // kLargestBlock bytes do; larger ones come from the heap).
    static bool Owns(const void* block) noexcept;
};

static_assert(vdBlockPoolDetail::kClassCount * vdBlockPoolDetail::kGranule == vdBlockPool::kLargestBlock);

// The operator new and delete of a class whose single objects take their
// exact size in the pool, where this build serves spans from it (the heap
// otherwise): its own operators call these.
inline void* vdBlockPoolNew(std::size_t bytes)
{
    return vdBlockPool::kServesSpans ? vdBlockPool::Allocate(bytes) : ::operator new(bytes);
}

inline void vdBlockPoolDelete(void* block, std::size_t bytes) noexcept
{
    if (vdBlockPool::kServesSpans)
        vdBlockPool::Free(block, bytes);
    else
        ::operator delete(block, bytes);
}

// Blocks of one size taken one after another for objects made together (a
// contour's spans). While the thread's slab of that size has blocks never
// handed out and none freed, each block is simply the next one up, and the
// slab is told how many were taken when the run settles (at its end or when
// asked). Until then nothing else on the thread may allocate blocks of that
// size: settle first. Freeing any block is fine. Each block is freed on its
// own, as one from Allocate. A run that is not pooled (the default where
// this build serves spans from the heap) takes each block from operator new.
class vdBlockRun {
public:
    explicit vdBlockRun(std::size_t bytes, bool pooled = vdBlockPool::kServesSpans) noexcept
        : m_bytes(bytes), m_pooled(pooled && bytes - 1 < vdBlockPool::kLargestBlock)
    {
    }
    ~vdBlockRun() { Settle(); }
    vdBlockRun(const vdBlockRun&) = delete;
    vdBlockRun& operator=(const vdBlockRun&) = delete;

    // A block of the run's size; throws std::bad_alloc when the system has
    // no memory left.
    void* Take()
    {
        if (m_next != m_end) {
            char* block = m_next;
            m_next += m_stride;
            ++m_taken;
            return block;
        }
        return refill();
    }
    void Settle() noexcept
    {
        if (m_slab == nullptr)
            return;
        m_slab->carved += m_taken;
        m_slab->used += m_taken;
        m_slab = nullptr;
        m_next = m_end = nullptr;
        m_taken = 0;
    }

private:
    // The next block the ordinary way, and the slab's untouched blocks for
    // the blocks after it where it has them.
    void* refill()
    {
        using namespace vdBlockPoolDetail;
        Settle();
        if (!m_pooled)
            return ::operator new(m_bytes);
        void* block = vdBlockPool::Allocate(m_bytes);
        SlabHead* slab = t_heap->current[(m_bytes - 1) / kGranule];
        if (slab != nullptr && slab->free == nullptr && slab->carved < slab->capacity) {
            m_slab = slab;
            m_stride = slab->blockBytes;
            m_next = reinterpret_cast<char*>(slab) + kHeaderBytes + std::size_t(slab->carved) * m_stride;
            m_end = reinterpret_cast<char*>(slab) + kHeaderBytes + std::size_t(slab->capacity) * m_stride;
        }
        return block;
    }

    std::size_t m_bytes;
    bool m_pooled;
    std::size_t m_stride = 0;
    vdBlockPoolDetail::SlabHead* m_slab = nullptr;  // where the untouched blocks lie
    char* m_next = nullptr;
    char* m_end = nullptr;
    uint32_t m_taken = 0;  // of them, not yet counted by the slab
};

// Frees blocks of one size one after another (a contour's spans), each as
// Free would: blocks of the same slab in a row gather and go back to it
// together, so the slab's header and the thread's heap are looked at once a
// run rather than once a block. The last run goes back when it ends. One
// that is not pooled (the default where this build serves spans from the
// heap) hands each block to operator delete.
class vdBlockFreeRun {
public:
    explicit vdBlockFreeRun(std::size_t bytes, bool pooled = vdBlockPool::kServesSpans) noexcept
        : m_bytes(bytes), m_pooled(pooled && bytes - 1 < vdBlockPool::kLargestBlock)
    {
    }
    ~vdBlockFreeRun() { Flush(); }
    vdBlockFreeRun(const vdBlockFreeRun&) = delete;
    vdBlockFreeRun& operator=(const vdBlockFreeRun&) = delete;

    void Give(void* block) noexcept
    {
        using namespace vdBlockPoolDetail;
        if (!m_pooled) {
            ::operator delete(block, m_bytes);
            return;
        }
        SlabHead* slab = slabOf(block);
        if (slab != m_slab) {
            Flush();
            m_slab = slab;
            m_last = static_cast<FreeBlock*>(block);
        }
        auto* freed = static_cast<FreeBlock*>(block);
        freed->next = m_first;
        m_first = freed;
        ++m_count;
    }
    // Hands the gathered blocks back now.
    void Flush() noexcept
    {
        using namespace vdBlockPoolDetail;
        if (m_count == 0)
            return;
        SlabHead* slab = m_slab;
        HeapHead* heap = t_heap;
        // As Free's inline case: the thread's own slab that stays on its list.
        if (slab->owner == heap &&
            (slab == heap->current[(m_bytes - 1) / kGranule] || (slab->listed && slab->used > m_count))) {
            m_last->next = slab->free;
            slab->free = m_first;
            slab->used -= m_count;
        } else {
            for (FreeBlock* block = m_first; block != nullptr;) {
                FreeBlock* next = block->next;
                vdBlockPool::Free(block, m_bytes);
                block = next;
            }
        }
        m_slab = nullptr;
        m_first = m_last = nullptr;
        m_count = 0;
    }

private:
    std::size_t m_bytes;
    bool m_pooled;
    vdBlockPoolDetail::SlabHead* m_slab = nullptr;  // of the gathered blocks
    vdBlockPoolDetail::FreeBlock* m_first = nullptr;
    vdBlockPoolDetail::FreeBlock* m_last = nullptr;
    uint32_t m_count = 0;
};

// A standard allocator over the pool for containers whose nodes are allocated
// one at a time (std::list); arrays go to the heap. Stateless, so lists using
// it splice into each other.
template <class T>
class vdPoolAllocator {
public:
    using value_type = T;

    vdPoolAllocator() noexcept = default;
    template <class U>
    vdPoolAllocator(const vdPoolAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t count)
    {
        if (fromPool(count))
            return static_cast<T*>(vdBlockPool::Allocate(sizeof(T)));
        return std::allocator<T>().allocate(count);
    }
    void deallocate(T* block, std::size_t count) noexcept
    {
        if (fromPool(count))
            vdBlockPool::Free(block, sizeof(T));
        else
            std::allocator<T>().deallocate(block, count);
    }

    template <class U>
    friend bool operator==(const vdPoolAllocator&, const vdPoolAllocator<U>&) noexcept
    {
        return true;
    }

private:
    static constexpr bool fromPool(std::size_t count)
    {
        return vdBlockPool::kServesSpans && count == 1 && sizeof(T) <= vdBlockPool::kLargestBlock &&
               alignof(T) <= 8;
    }
};
