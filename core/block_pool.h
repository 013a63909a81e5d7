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
// and takes it in the next time it runs short. A thread that ends leaves its
// heap to the next thread that starts, so no block is ever lost. Slabs that
// empty go back to a shared list for any size and thread.
//
// Under AddressSanitizer the span classes keep to the ordinary heap
// (vdBlockPool::kServesSpans is false) so that a span used after its delete
// is still reported; the pool itself works the same in either build.

#include <cstddef>
#include <memory>
#include <new>

class vdBlockPool {
public:
    // The largest block the pool serves (bytes); larger requests go to the heap.
    static constexpr std::size_t kLargestBlock = 256;
    // Whether spans and contours' span lists draw from the pool in this build.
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
    // The bytes of address space the pool has reserved so far (slabs in use,
    // cached or not yet carved); it never shrinks.
    static std::size_t ReservedBytes();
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
