#include "core/block_pool.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>

using vdBlockPoolDetail::FreeBlock;
using vdBlockPoolDetail::kClassCount;
using vdBlockPoolDetail::kGranule;
using vdBlockPoolDetail::kHeaderBytes;
using vdBlockPoolDetail::kSlabBytes;
using vdBlockPoolDetail::t_heap;

namespace {

// A slab (kSlabBytes) is aligned to its size, so a block finds its slab
// header by masking its address. 64 KiB keeps the waste per slab under one
// block and a slab's worth of allocations between visits to the shared lock
// (about 900 spans).
// Slabs are carved from regions of the reservation made usable in one call.
constexpr std::size_t kRegionBytes = std::size_t{4} * 1024 * 1024;

// Blocks of at least this size go back to their owner in runs: a run is a
// chain of blocks of one slab, its first block holding the run's header, so
// the owner takes a whole run into the slab at once instead of visiting
// every block (a visit is a cache miss: the block was last touched on the
// freeing thread). Smaller blocks go back one by one.
struct ReturnedRun {
    ReturnedRun* next;  // the next run on the owner's list (over FreeBlock::next)
    FreeBlock* rest;    // the run's other blocks, linked by FreeBlock::next
    FreeBlock* tail;    // the run's last block (the first when it is alone)
    std::size_t count;
};
constexpr std::size_t kRunBlockBytes = sizeof(ReturnedRun);

// Runs a thread gathers at once while it frees in a batch, one per slab
// seen last in its place (slabs take the place their address picks). The
// spans of a few contours made on eight threads lie in dozens of slabs: with
// fewer places their runs push each other out early, and the owner takes in
// many short runs, a cache miss each; with many more, ending a batch costs
// more than it saves.
constexpr int kPendingRuns = 64;

struct Slab;

struct PendingRun {
    Slab* slab = nullptr;
    FreeBlock* head = nullptr;
    FreeBlock* tail = nullptr;
    std::size_t count = 0;
};

struct Heap;

// The header at the start of every slab: what the inline paths see, then
// the size class's list of slabs with free blocks (the current one apart).
struct Slab : vdBlockPoolDetail::SlabHead {
    Slab* previous;
    Slab* next;
};
static_assert(sizeof(Slab) <= kHeaderBytes);

// One thread's slabs. Blocks freed on other threads wait on `returned`
// (runs for blocks of kRunBlockBytes and more). While the thread frees in a
// batch, blocks of other threads' slabs gather in `pending` first.
struct Heap : vdBlockPoolDetail::HeapHead {
    Heap() : HeapHead{} {}
    // Per size class, the slabs with free blocks, doubly linked through
    // Slab::previous/next.
    Slab* partial[kClassCount] = {};
    std::atomic<FreeBlock*> returned{nullptr};
    Heap* nextIdle = nullptr;
    int batchDepth = 0;
    // Taken over by a thread whose first use of the pool was a free batch,
    // and not allocated from since: nothing else takes `returned` in.
    bool freesOnly = false;
    PendingRun pending[kPendingRuns];
    // Whether any place of `pending` may hold a run: most batches gather
    // none (a thread freeing its own blocks), and their end need not visit
    // every place.
    bool anyPending = false;
};

// Shared state: regions, emptied slabs and heaps left by ended threads.
struct Shared {
    std::mutex lock;
    char* regionNext = nullptr;
    char* regionEnd = nullptr;
    Slab* emptySlabs = nullptr;  // linked through Slab::next
    Heap* idleHeaps = nullptr;
    std::size_t reserved = 0;
    char* spaceEnd = nullptr;  // end of the reserved address space
};

void reserveSpace(Shared& state);

Shared& shared()
{
    // Never destroyed: blocks may be freed by static destructors of any order.
    static Shared* const state = [] {
        auto* made = new Shared;
        reserveSpace(*made);
        vdBlockPoolDetail::g_handleBase = made->regionNext;
        return made;
    }();
    return *state;
}

Slab* slabAt(const void* block) { return static_cast<Slab*>(vdBlockPoolDetail::slabOf(block)); }

Slab* currentSlab(Heap* heap, int index) { return static_cast<Slab*>(heap->current[index]); }

int classOf(std::size_t bytes) { return int((bytes + kGranule - 1) / kGranule) - 1; }

// The pool's whole address space is reserved once, so that every block has a
// 32-bit handle. A reservation costs no memory (no access, no swap charged);
// regions of it are made usable as slabs are needed. 32 GiB is what a handle
// in 8-byte steps reaches; a system that refuses that much gets less.
constexpr std::size_t kReserveBytes = std::size_t{1} << 35;
constexpr std::size_t kSmallestReserve = std::size_t{256} << 20;

void reserveSpace(Shared& state)
{
    for (std::size_t bytes = kReserveBytes; bytes >= kSmallestReserve; bytes /= 2) {
        const std::size_t length = bytes + kSlabBytes;
        void* mapped = mmap(nullptr, length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (mapped == MAP_FAILED)
            continue;
        // Aligned to the slab size; the unaligned ends go back.
        const auto base = reinterpret_cast<std::uintptr_t>(mapped);
        const std::uintptr_t aligned = (base + kSlabBytes - 1) & ~(std::uintptr_t(kSlabBytes) - 1);
        if (aligned > base)
            munmap(mapped, aligned - base);
        const std::uintptr_t tail = base + length - (aligned + bytes);
        if (tail > 0)
            munmap(reinterpret_cast<void*>(aligned + bytes), tail);
        state.regionNext = state.regionEnd = reinterpret_cast<char*>(aligned);
        state.spaceEnd = state.regionNext + bytes;
        return;
    }
}

// Makes the next region of the reservation usable.
bool mapRegion(Shared& state)
{
    if (state.spaceEnd - state.regionEnd < std::ptrdiff_t(kRegionBytes))
        return false;
    if (mprotect(state.regionEnd, kRegionBytes, PROT_READ | PROT_WRITE) != 0)
        return false;
    state.regionNext = state.regionEnd;
    state.regionEnd += kRegionBytes;
    state.reserved += kRegionBytes;
    return true;
}

Slab* takeSlab(Heap* heap, std::size_t blockBytes)
{
    Shared& state = shared();
    Slab* slab = nullptr;
    {
        std::lock_guard<std::mutex> hold(state.lock);
        if (state.emptySlabs != nullptr) {
            slab = state.emptySlabs;
            state.emptySlabs = slab->next;
        } else {
            if (state.regionNext == state.regionEnd && !mapRegion(state))
                throw std::bad_alloc();
            slab = reinterpret_cast<Slab*>(state.regionNext);
            state.regionNext += kSlabBytes;
        }
    }
    slab->owner = heap;
    slab->blockBytes = uint32_t(blockBytes);
    slab->capacity = uint32_t((kSlabBytes - kHeaderBytes) / blockBytes);
    slab->used = 0;
    slab->carved = 0;
    slab->free = nullptr;
    slab->previous = slab->next = nullptr;
    slab->listed = false;
    return slab;
}

// Emptied slabs stay mapped for the next slab of any size or thread: the
// pool keeps its memory for the next spans. Giving
// their pages back (madvise) cost a millisecond a slab on a busy machine and
// four times the offsets' own time, as work that frees and makes spans
// empties and refills slabs all the time. ReleaseEmptySlabs does it once,
// when asked.
void giveBackSlab(Slab* slab)
{
    Shared& state = shared();
    std::lock_guard<std::mutex> hold(state.lock);
    slab->next = state.emptySlabs;
    state.emptySlabs = slab;
}

void listSlab(Slab*& partial, Slab* slab)
{
    slab->previous = nullptr;
    slab->next = partial;
    if (partial != nullptr)
        partial->previous = slab;
    partial = slab;
    slab->listed = true;
}

void unlistSlab(Slab*& partial, Slab* slab)
{
    if (slab->previous != nullptr)
        slab->previous->next = slab->next;
    else
        partial = slab->next;
    if (slab->next != nullptr)
        slab->next->previous = slab->previous;
    slab->previous = slab->next = nullptr;
    slab->listed = false;
}

// A chain of count blocks of the slab, head to tail, back with its owner (on
// the owner's thread).
void takeBackChain(Heap* heap, Slab* slab, FreeBlock* head, FreeBlock* tail, std::size_t count)
{
    tail->next = slab->free;
    slab->free = head;
    slab->used -= uint32_t(count);
    const int index = classOf(slab->blockBytes);
    if (slab == heap->current[index])
        return;
    if (slab->used == 0) {
        if (slab->listed)
            unlistSlab(heap->partial[index], slab);
        giveBackSlab(slab);
    } else if (!slab->listed) {
        listSlab(heap->partial[index], slab);
    }
}

void takeBack(Heap* heap, Slab* slab, FreeBlock* block) { takeBackChain(heap, slab, block, block, 1); }

void takeBackReturned(Heap* heap)
{
    FreeBlock* block = heap->returned.exchange(nullptr, std::memory_order_acquire);
    while (block != nullptr) {
        FreeBlock* next = block->next;
        Slab* slab = slabAt(block);
        if (slab->blockBytes < kRunBlockBytes) {
            takeBack(heap, slab, block);
        } else {
            const ReturnedRun run = *reinterpret_cast<ReturnedRun*>(block);
            block->next = run.rest;
            takeBackChain(heap, slab, block, run.tail, run.count);
        }
        block = next;
    }
}

// Puts a chain (linked first to last) on its owner's list of returned blocks.
void pushReturned(Heap* owner, FreeBlock* first, FreeBlock* last)
{
    FreeBlock* head = owner->returned.load(std::memory_order_relaxed);
    do {
        last->next = head;
    } while (!owner->returned.compare_exchange_weak(head, first, std::memory_order_release,
                                                    std::memory_order_relaxed));
}

// A block of another thread's slab back to its owner now.
void returnBlock(Slab* slab, FreeBlock* block)
{
    if (slab->blockBytes >= kRunBlockBytes) {
        auto* run = reinterpret_cast<ReturnedRun*>(block);
        run->rest = nullptr;
        run->tail = block;
        run->count = 1;
    }
    pushReturned(static_cast<Heap*>(slab->owner), block, block);
}

// Hands a gathered run to its slab's owner and frees its place.
void flushRun(PendingRun& pending)
{
    if (pending.slab == nullptr)
        return;
    FreeBlock* head = pending.head;
    auto* run = reinterpret_cast<ReturnedRun*>(head);
    FreeBlock* rest = head->next;
    run->rest = rest;
    run->tail = pending.tail;
    run->count = pending.count;
    pushReturned(static_cast<Heap*>(pending.slab->owner), head, head);
    pending = PendingRun{};
}

void flushPending(Heap* heap)
{
    if (!heap->anyPending)
        return;
    for (PendingRun& pending : heap->pending)
        flushRun(pending);
    heap->anyPending = false;
}

// Adds a block of another thread's slab to this thread's gathered runs.
void gatherBlock(Heap* heap, Slab* slab, FreeBlock* block)
{
    PendingRun& pending = heap->pending[(reinterpret_cast<std::uintptr_t>(slab) / kSlabBytes) % kPendingRuns];
    if (pending.slab != slab) {
        flushRun(pending);
        heap->anyPending = true;
        pending.slab = slab;
        pending.tail = block;
        block->next = nullptr;
    } else {
        block->next = pending.head;
    }
    pending.head = block;
    ++pending.count;
}

void* carve(Slab* slab)
{
    if (FreeBlock* block = slab->free) {
        slab->free = block->next;
        ++slab->used;
        return block;
    }
    if (slab->carved < slab->capacity) {
        char* block = reinterpret_cast<char*>(slab) + kHeaderBytes + std::size_t(slab->carved) * slab->blockBytes;
        ++slab->carved;
        ++slab->used;
        return block;
    }
    return nullptr;
}

// Leaves the thread's heap to the next thread when this one ends.
struct HeapRelease {
    ~HeapRelease()
    {
        auto* heap = static_cast<Heap*>(t_heap);
        t_heap = nullptr;
        if (heap == nullptr)
            return;
        heap->batchDepth = 0;
        heap->freesOnly = false;
        flushPending(heap);
        Shared& state = shared();
        std::lock_guard<std::mutex> hold(state.lock);
        heap->nextIdle = state.idleHeaps;
        state.idleHeaps = heap;
    }
};
thread_local HeapRelease t_release;

Heap* threadHeap()
{
    if (t_heap != nullptr)
        return static_cast<Heap*>(t_heap);
    Heap* heap = nullptr;
    {
        Shared& state = shared();
        std::lock_guard<std::mutex> hold(state.lock);
        if (state.idleHeaps != nullptr) {
            heap = state.idleHeaps;
            state.idleHeaps = heap->nextIdle;
            heap->nextIdle = nullptr;
        }
    }
    if (heap == nullptr)
        heap = new Heap;  // never deleted: its slabs may outlive every thread
    t_heap = heap;
    (void)&t_release;  // registers the release at thread end
    return heap;
}

void* allocateSlow(Heap* heap, int index)
{
    heap->freesOnly = false;
    takeBackReturned(heap);
    if (Slab* current = currentSlab(heap, index)) {
        if (void* block = carve(current))
            return block;
        heap->current[index] = nullptr;  // full: on no list until a block comes back
    }
    Slab* slab = heap->partial[index];
    if (slab != nullptr)
        unlistSlab(heap->partial[index], slab);
    else
        slab = takeSlab(heap, std::size_t(index + 1) * kGranule);
    heap->current[index] = slab;
    return carve(slab);
}

}  // namespace

// Allocate's every case past its inline path: large blocks, a thread's
// first block, a slab run out.
void* vdBlockPoolDetail::allocateAnyCase(std::size_t bytes)
{
    if (bytes == 0)
        bytes = 1;
    if (bytes > vdBlockPool::kLargestBlock)
        return ::operator new(bytes);
    Heap* heap = threadHeap();
    const int index = classOf(bytes);
    if (Slab* current = currentSlab(heap, index)) {
        if (void* block = carve(current))
            return block;
    }
    return allocateSlow(heap, index);
}

// Free's every case past its inline path: large blocks, a block of another
// thread, a slab of the thread's own that changes lists.
void vdBlockPoolDetail::freeAnyCase(void* block, std::size_t bytes) noexcept
{
    if (block == nullptr)
        return;
    if (bytes > vdBlockPool::kLargestBlock) {
        ::operator delete(block, bytes);
        return;
    }
    Slab* slab = slabAt(block);
    auto* freed = static_cast<FreeBlock*>(block);
    auto* owner = static_cast<Heap*>(slab->owner);
    auto* self = static_cast<Heap*>(t_heap);
    if (owner == self) {
        takeBack(owner, slab, freed);
        return;
    }
    if (self != nullptr && self->batchDepth > 0 && slab->blockBytes >= kRunBlockBytes) {
        gatherBlock(self, slab, freed);
        return;
    }
    returnBlock(slab, freed);
}

bool vdBlockPool::BeginFreeBatch() noexcept
{
    try {
        auto* heap = static_cast<Heap*>(t_heap);
        if (heap == nullptr) {
            heap = threadHeap();
            heap->freesOnly = true;
        }
        ++heap->batchDepth;
        return true;
    } catch (...) {
        return false;
    }
}

void vdBlockPool::EndFreeBatch() noexcept
{
    auto* heap = static_cast<Heap*>(t_heap);
    if (heap == nullptr || heap->batchDepth == 0)
        return;
    if (--heap->batchDepth == 0) {
        flushPending(heap);
        // A thread that only frees took over an ended thread's heap for its
        // batch: what others gave back to that heap comes in now, not at an
        // allocation that may never come. (An allocating thread takes its
        // returns in as it allocates, off the freeing path.)
        if (heap->freesOnly)
            takeBackReturned(heap);
    }
}

bool vdBlockPool::Owns(const void* block) noexcept
{
    const Shared& state = shared();
    const auto* address = static_cast<const char*>(block);
    return address >= vdBlockPoolDetail::g_handleBase && address < state.spaceEnd;
}

void vdBlockPool::ReleaseEmptySlabs() noexcept
{
    const long page = sysconf(_SC_PAGESIZE);
    if (page <= 0 || std::size_t(page) >= kSlabBytes)
        return;
    Shared& state = shared();
    std::lock_guard<std::mutex> hold(state.lock);
    for (Slab* slab = state.emptySlabs; slab != nullptr; slab = slab->next)
        madvise(reinterpret_cast<char*>(slab) + page, kSlabBytes - std::size_t(page), MADV_DONTNEED);
}

std::size_t vdBlockPool::ReservedBytes()
{
    Shared& state = shared();
    std::lock_guard<std::mutex> hold(state.lock);
    return state.reserved;
}
