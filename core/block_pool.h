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
    static void* Allocate(std::size_t bytes);
    // Returns a block from Allocate of the same bytes, on any thread; null
    // is ignored.
    static void Free(void* block, std::size_t bytes) noexcept;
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
