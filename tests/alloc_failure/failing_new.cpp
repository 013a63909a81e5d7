/*
 * Replaces the program's global operator new and delete, so that library code as well as the tests
 * allocates through allocate(). FailAfter arms a countdown held per thread, allocate() steps it
 * and throws when it reaches zero, and HasFailed reports that it did. A case must read HasFailed
 * before its next FailAfter, which clears the answer.
 */
#include "failing_new.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// Per thread, so that a case aims at the thread it drives.
thread_local long t_allocationsLeft = 0;
thread_local bool t_failed = false;

void* allocate(std::size_t bytes, std::size_t alignment)
{
    // Zero means no failure is asked for and is tested first, so the count never steps below it.
    // After FailAfter(3) two allocations succeed, the third takes the count from 1 to 0 and
    // throws, and later ones succeed.
    if (t_allocationsLeft > 0 && --t_allocationsLeft == 0) {
        t_failed = true;
        throw std::bad_alloc();
    }
    // malloc(0) may answer null, which would be taken below for memory running out.
    if (bytes == 0)
        bytes = 1;
    // aligned_alloc is given a size that is a multiple of the alignment: 100 bytes aligned to 64
    // become 163 / 64 * 64 = 128. The plain forms pass alignment 0 and so go to malloc.
    void* block = alignment > alignof(std::max_align_t)
                      ? std::aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment)
                      : std::malloc(bytes);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void* allocateOrNull(std::size_t bytes, std::size_t alignment) noexcept
{
    // The nothrow forms are noexcept, so an exception leaving here would end the program.
    try {
        return allocate(bytes, alignment);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

namespace failingNew {

void FailAfter(long allocations)
{
    t_allocationsLeft = allocations;
    t_failed = false;
}

bool HasFailed() { return t_failed; }

}  // namespace failingNew

void* operator new(std::size_t bytes) { return allocate(bytes, 0); }
void* operator new[](std::size_t bytes) { return allocate(bytes, 0); }
void* operator new(std::size_t bytes, std::align_val_t alignment) { return allocate(bytes, std::size_t(alignment)); }
void* operator new[](std::size_t bytes, std::align_val_t alignment) { return allocate(bytes, std::size_t(alignment)); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return allocateOrNull(bytes, 0); }
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept { return allocateOrNull(bytes, 0); }
void* operator new(std::size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateOrNull(bytes, std::size_t(alignment));
}
void* operator new[](std::size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateOrNull(bytes, std::size_t(alignment));
}
// free takes blocks from malloc and aligned_alloc alike, so each form of delete can ignore the
// size and alignment.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }
