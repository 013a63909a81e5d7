#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <iterator>
#include <list>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "core/arc_span.h"
#include "core/block_pool.h"
#include "core/contour.h"
#include "core/contour_group.h"
#include "core/line_span.h"
#include "platform/worker_threads.h"

namespace {

// Fills a block with a pattern naming its owner and place, so a block handed
// out twice, or written past its size, shows as a wrong pattern.
void stamp(void* block, size_t bytes, uint32_t tag)
{
    auto* words = static_cast<uint32_t*>(block);
    for (size_t k = 0; k < bytes / 4; ++k)
        words[k] = tag * 2654435761u + uint32_t(k);
}

bool stampHolds(const void* block, size_t bytes, uint32_t tag)
{
    const auto* words = static_cast<const uint32_t*>(block);
    for (size_t k = 0; k < bytes / 4; ++k) {
        if (words[k] != tag * 2654435761u + uint32_t(k))
            return false;
    }
    return true;
}

TEST(BlockPool, EverySizeGetsDistinctAlignedBlocksThatKeepTheirContents)
{
    for (size_t bytes : {size_t(1), size_t(8), size_t(20), size_t(24), size_t(64), size_t(72), size_t(96),
                         size_t(250), vdBlockPool::kLargestBlock, vdBlockPool::kLargestBlock + 1, size_t(4000)}) {
        std::vector<void*> blocks;
        for (uint32_t k = 0; k < 3000; ++k) {
            void* block = vdBlockPool::Allocate(bytes);
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 8, 0u) << bytes;
            stamp(block, bytes, k);
            blocks.push_back(block);
        }
        std::set<void*> distinct(blocks.begin(), blocks.end());
        EXPECT_EQ(distinct.size(), blocks.size()) << bytes;
        for (uint32_t k = 0; k < blocks.size(); ++k)
            EXPECT_TRUE(stampHolds(blocks[k], bytes, k)) << bytes << " block " << k;
        for (void* block : blocks)
            vdBlockPool::Free(block, bytes);
    }
    vdBlockPool::Free(nullptr, 24);
}

// Blocks made on short-lived threads and freed on this one are used again by
// the next thread: the pool does not grow round after round.
TEST(BlockPool, BlocksFreedOnAnotherThreadAreReusedAfterTheirThreadEnds)
{
    constexpr size_t kBlocks = 100000;  // about 7 MB of 72-byte blocks a round
    std::vector<void*> blocks(kBlocks);
    auto makeOnThread = [&] {
        std::thread worker([&] {
            for (size_t k = 0; k < kBlocks; ++k) {
                blocks[k] = vdBlockPool::Allocate(72);
                stamp(blocks[k], 72, uint32_t(k));
            }
        });
        worker.join();
    };
    makeOnThread();
    for (void* block : blocks)
        vdBlockPool::Free(block, 72);
    const size_t afterFirstRound = vdBlockPool::ReservedBytes();
    for (int round = 0; round < 4; ++round) {
        makeOnThread();
        for (size_t k = 0; k < kBlocks; ++k) {
            ASSERT_TRUE(stampHolds(blocks[k], 72, uint32_t(k))) << "round " << round << " block " << k;
            vdBlockPool::Free(blocks[k], 72);
        }
    }
    // Without reuse each round would reserve two more 4 MiB regions.
    EXPECT_LE(vdBlockPool::ReservedBytes() - afterFirstRound, size_t(4) << 20);
}

// Emptied slabs hand their pages back to the system and still serve again:
// the blocks made afterwards keep their contents and the pool does not grow.
TEST(BlockPool, EmptySlabsReleasedToTheSystemServeAgain)
{
    constexpr size_t kBlocks = 100000;  // about 7 MB of 72-byte blocks
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    std::vector<void*> blocks(kBlocks);
    for (size_t k = 0; k < kBlocks; ++k) {
        blocks[k] = vdBlockPool::Allocate(72);
        stamp(blocks[k], 72, uint32_t(k));
    }
    for (void* block : blocks)
        vdBlockPool::Free(block, 72);
    const size_t reserved = vdBlockPool::ReservedBytes();
    vdBlockPool::ReleaseEmptySlabs();
    // The pages past each slab's first (its header's) are no longer resident.
    size_t beyondHeaderPage = 0;
    size_t resident = 0;
    for (void* block : blocks) {
        const auto address = reinterpret_cast<uintptr_t>(block);
        if (address % (64 * 1024) < page)
            continue;
        ++beyondHeaderPage;
        unsigned char state = 0;
        ASSERT_EQ(mincore(reinterpret_cast<void*>(address - address % page), page, &state), 0);
        resident += state & 1;
    }
    ASSERT_GT(beyondHeaderPage, kBlocks / 2);
    EXPECT_LT(resident, beyondHeaderPage / 10);
    for (size_t k = 0; k < kBlocks; ++k) {
        blocks[k] = vdBlockPool::Allocate(72);
        stamp(blocks[k], 72, uint32_t(k));
    }
    for (size_t k = 0; k < kBlocks; ++k) {
        ASSERT_TRUE(stampHolds(blocks[k], 72, uint32_t(k))) << "block " << k;
        vdBlockPool::Free(blocks[k], 72);
    }
    EXPECT_LE(vdBlockPool::ReservedBytes() - reserved, size_t(4) << 20);
}

// Eight threads allocate and hand half their blocks to the next thread to
// free, while freeing blocks handed to them: no block is ever out twice.
TEST(BlockPool, ThreadsAllocatingAndFreeingEachOthersBlocksAtOnce)
{
    constexpr int kThreads = 8;
    constexpr uint32_t kPerThread = 40000;
    struct Mailbox {
        std::mutex lock;
        std::deque<std::pair<void*, uint32_t>> blocks;
    };
    std::vector<Mailbox> mailboxes(kThreads);
    std::vector<int> corrupt(kThreads, 0);
    std::mutex startLock;
    std::condition_variable startSignal;
    bool started = false;
    auto run = [&](int self) {
        {
            std::unique_lock<std::mutex> hold(startLock);
            startSignal.wait(hold, [&] { return started; });
        }
        const size_t bytes = self % 2 == 0 ? 24 : 64;
        std::vector<std::pair<void*, uint32_t>> mine;
        auto freeChecked = [&](void* block, uint32_t tag, size_t size) {
            corrupt[size_t(self)] += stampHolds(block, size, tag) ? 0 : 1;
            vdBlockPool::Free(block, size);
        };
        for (uint32_t k = 0; k < kPerThread; ++k) {
            const uint32_t tag = uint32_t(self) << 24 | k;
            void* block = vdBlockPool::Allocate(bytes);
            stamp(block, bytes, tag);
            if (k % 2 == 0) {
                Mailbox& next = mailboxes[size_t((self + 1) % kThreads)];
                std::lock_guard<std::mutex> hold(next.lock);
                next.blocks.emplace_back(block, tag);
            } else {
                mine.emplace_back(block, tag);
            }
            if (k % 64 == 0) {
                std::deque<std::pair<void*, uint32_t>> handed;
                {
                    std::lock_guard<std::mutex> hold(mailboxes[size_t(self)].lock);
                    handed.swap(mailboxes[size_t(self)].blocks);
                }
                const size_t fromBytes = (self + kThreads - 1) % 2 == 0 ? 24 : 64;
                for (auto& [handedBlock, handedTag] : handed)
                    freeChecked(handedBlock, handedTag, fromBytes);
            }
            if (mine.size() > 1000) {
                for (auto& [ownBlock, ownTag] : mine)
                    freeChecked(ownBlock, ownTag, bytes);
                mine.clear();
            }
        }
        for (auto& [ownBlock, ownTag] : mine)
            freeChecked(ownBlock, ownTag, bytes);
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(run, t);
    {
        std::lock_guard<std::mutex> hold(startLock);
        started = true;
    }
    startSignal.notify_all();
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t) {
        const size_t bytes = (t + kThreads - 1) % 2 == 0 ? 24 : 64;
        for (auto& [block, tag] : mailboxes[size_t(t)].blocks) {
            EXPECT_TRUE(stampHolds(block, bytes, tag));
            vdBlockPool::Free(block, bytes);
        }
        EXPECT_EQ(corrupt[size_t(t)], 0) << "thread " << t;
    }
}

// Lists over the pool splice into each other like any std::list.
TEST(BlockPool, PoolListsSpliceAcrossListsAndThreads)
{
    using List = std::list<int, vdPoolAllocator<int>>;
    List first{1, 2, 3};
    List second;
    std::thread([&] { second = List{4, 5, 6}; }).join();
    first.splice(std::next(first.begin()), second, second.begin(), std::next(second.begin(), 2));
    EXPECT_EQ(std::vector<int>(first.begin(), first.end()), (std::vector<int>{1, 4, 5, 2, 3}));
    EXPECT_EQ(std::vector<int>(second.begin(), second.end()), std::vector<int>{6});
    second.clear();
    first.clear();
}

// Contours made on worker threads are edited and deleted on this one, as the
// part-by-part offsets hand theirs over.
TEST(BlockPool, ContoursMadeOnOtherThreadsAreEditedAndFreedHere)
{
    std::vector<std::unique_ptr<vdContour>> contours(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < contours.size(); ++t) {
        threads.emplace_back([&, t] {
            auto contour = std::make_unique<vdContour>(int(t), 0.01);
            contour->MoveTo2D({0.0, 0.0});
            for (int k = 1; k <= 500; ++k)
                contour->LineTo2D({double(k), double(t)});
            contour->ArcTo2D({0.0, 0.0}, 0.5);
            contours[t] = std::move(contour);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (size_t t = 0; t < contours.size(); ++t) {
        vdContour& contour = *contours[t];
        ASSERT_EQ(contour.GetSpanCount(), 501);
        EXPECT_EQ(contour.GetSpanByIndex(250)->end.x, 251.0);
        contour.SplitSpanAtIndex(10, 0.5);
        EXPECT_EQ(contour.GetSpanCount(), 502);
        std::unique_ptr<vdContour> copy(contour.Clone());
        ASSERT_TRUE(copy);
        ASSERT_EQ(copy->GetSpanCount(), 502);
        EXPECT_EQ(copy->GetLastSpan()->end, contour.GetLastSpan()->end);
        delete contour.RemoveFirstSpan();
        EXPECT_EQ(contour.GetSpanCount(), 501);
    }
    contours.clear();
}

// A thread that runs what it is given, one call at a time, and stays alive
// between calls: an owner whose heap keeps its slabs while another thread
// frees its blocks.
class OwnerThread {
public:
    OwnerThread() : m_thread([this] { loop(); }) {}
    ~OwnerThread()
    {
        run(nullptr);
        m_thread.join();
    }
    // Runs the call on the thread and waits for it; null ends the thread.
    void run(std::function<void()> call)
    {
        std::unique_lock<std::mutex> hold(m_lock);
        m_call = std::move(call);
        m_stop = !m_call;
        m_pending = true;
        m_signal.notify_all();
        m_signal.wait(hold, [&] { return !m_pending; });
    }

private:
    void loop()
    {
        std::unique_lock<std::mutex> hold(m_lock);
        for (;;) {
            m_signal.wait(hold, [&] { return m_pending; });
            if (m_stop) {
                m_pending = false;
                m_signal.notify_all();
                return;
            }
            m_call();
            m_pending = false;
            m_signal.notify_all();
        }
    }
    std::mutex m_lock;
    std::condition_variable m_signal;
    std::function<void()> m_call;
    bool m_pending = false;
    bool m_stop = false;
    std::thread m_thread;
};

std::vector<void*> allocateStamped(size_t count, size_t bytes, uint32_t firstTag)
{
    std::vector<void*> blocks(count);
    for (size_t k = 0; k < count; ++k) {
        blocks[k] = vdBlockPool::Allocate(bytes);
        stamp(blocks[k], bytes, firstTag + uint32_t(k));
    }
    return blocks;
}

size_t sharedBlocks(const std::vector<void*>& a, const std::vector<void*>& b)
{
    const std::set<void*> inA(a.begin(), a.end());
    return size_t(std::count_if(b.begin(), b.end(), [&](void* block) { return inA.count(block) != 0; }));
}

// Blocks another thread frees in a batch go back to their owner, who hands
// them out again; stamps of the blocks still out are untouched. Sizes below
// a run's header go back one by one, larger ones in runs, those above the
// pool's largest to the heap. Freed in an interleaved order, so runs of many
// slabs compete for the freeing thread's places.
TEST(BlockPool, BlocksFreedInABatchGoBackToTheirOwner)
{
    struct Case {
        const char* name;
        size_t bytes;
        size_t blocks;
    };
    const Case cases[] = {
        {"smallest blocks", 8, 20000},
        {"blocks just below a run's header", 24, 20000},
        {"blocks just holding a run's header", 32, 20000},
        {"line spans", 72, 20000},
        {"largest pool blocks", vdBlockPool::kLargestBlock, 5000},
        {"heap blocks", vdBlockPool::kLargestBlock + 8, 2000},
        {"a huge result: hundreds of slabs", 72, 400000},
    };
    OwnerThread owner;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<void*> freed;
        std::vector<void*> kept;
        owner.run([&] {
            freed = allocateStamped(c.blocks, c.bytes, 0);
            kept = allocateStamped(c.blocks / 4, c.bytes, 1u << 28);
        });
        std::thread([&] {
            const vdBlockPool::FreeBatch batch;
            for (size_t k = 0; k < freed.size(); k += 2)
                vdBlockPool::Free(freed[k], c.bytes);
            for (size_t k = 1; k < freed.size(); k += 2)
                vdBlockPool::Free(freed[k], c.bytes);
        }).join();
        std::vector<void*> again;
        owner.run([&] { again = allocateStamped(c.blocks, c.bytes, 1u << 30); });
        for (size_t k = 0; k < kept.size(); ++k)
            ASSERT_TRUE(stampHolds(kept[k], c.bytes, (1u << 28) + uint32_t(k))) << "kept block " << k;
        if (c.bytes <= vdBlockPool::kLargestBlock) {
            EXPECT_GE(sharedBlocks(freed, again), c.blocks / 2) << "not handed out again";
        }
        for (size_t k = 0; k < again.size(); ++k)
            ASSERT_TRUE(stampHolds(again[k], c.bytes, (1u << 30) + uint32_t(k))) << "block " << k;
        owner.run([&] {
            for (void* block : kept)
                vdBlockPool::Free(block, c.bytes);
            for (void* block : again)
                vdBlockPool::Free(block, c.bytes);
        });
    }
}

// Blocks taken in runs (each the next one up in the slab while it has
// untouched blocks) and freed in runs are the pool's blocks all the same:
// distinct, keeping their contents, next to blocks allocated one by one
// between settled runs and while the slab has freed blocks, over many slabs;
// freed in runs in any order on their own thread, or on another thread in a
// batch, they are handed out again and the pool does not grow. Runs that are
// not pooled take and give back heap blocks.
TEST(BlockPool, BlocksTakenAndFreedInRuns)
{
    constexpr size_t kBytes = 72;  // about 900 to a slab
    constexpr size_t kBlocks = 3000;
    OwnerThread owner;
    std::vector<void*> taken;
    std::vector<uint32_t> tags;
    std::vector<void*> single;
    uint32_t tag = 0;
    owner.run([&] {
        vdBlockRun run(kBytes, true);
        const auto take = [&](size_t count) {
            for (size_t k = 0; k < count; ++k) {
                taken.push_back(run.Take());
                tags.push_back(tag);
                stamp(taken.back(), kBytes, tag++);
            }
        };
        take(kBlocks / 3);
        run.Settle();
        // Freed blocks in the slab: the run takes them the ordinary way.
        for (int k = 0; k < 5; ++k)
            vdBlockPool::Free(taken[taken.size() - 1 - size_t(k)], kBytes);
        taken.resize(taken.size() - 5);
        tags.resize(tags.size() - 5);
        take(10);
        run.Settle();
        for (int k = 0; k < 5; ++k) {
            single.push_back(vdBlockPool::Allocate(kBytes));
            stamp(single.back(), kBytes, tag++);
        }
        take(kBlocks - taken.size());
    });
    ASSERT_EQ(taken.size(), kBlocks);
    std::vector<void*> all = taken;
    all.insert(all.end(), single.begin(), single.end());
    EXPECT_EQ(std::set<void*>(all.begin(), all.end()).size(), all.size());
    for (size_t k = 0; k < taken.size(); ++k)
        ASSERT_TRUE(stampHolds(taken[k], kBytes, tags[k])) << "block " << k;
    const size_t reserved = vdBlockPool::ReservedBytes();

    std::vector<void*> again;
    owner.run([&] {
        {
            vdBlockFreeRun freeRun(kBytes, true);
            for (size_t k = 0; k < taken.size(); k += 2)
                freeRun.Give(taken[k]);
            for (size_t k = taken.size() - 1; k < taken.size(); k -= 2)
                freeRun.Give(taken[k]);
        }
        for (void* block : single)
            vdBlockPool::Free(block, kBytes);
        again = allocateStamped(kBlocks, kBytes, 1u << 29);
    });
    EXPECT_EQ(vdBlockPool::ReservedBytes(), reserved);
    EXPECT_GE(sharedBlocks(taken, again), kBlocks / 2);

    // Freed in runs on another thread, in a batch: back to their owner.
    std::thread([&] {
        const vdBlockPool::FreeBatch batch;
        vdBlockFreeRun freeRun(kBytes, true);
        for (void* block : again)
            freeRun.Give(block);
    }).join();
    std::vector<void*> third;
    owner.run([&] {
        vdBlockRun run(kBytes, true);
        for (size_t k = 0; k < kBlocks; ++k)
            third.push_back(run.Take());
    });
    EXPECT_GE(sharedBlocks(again, third), kBlocks / 2);
    EXPECT_EQ(vdBlockPool::ReservedBytes(), reserved);
    owner.run([&] {
        vdBlockFreeRun freeRun(kBytes, true);
        for (void* block : third)
            freeRun.Give(block);
    });

    vdBlockRun heapRun(kBytes, false);
    vdBlockFreeRun heapFree(kBytes, false);
    for (int k = 0; k < 3; ++k) {
        void* block = heapRun.Take();
        EXPECT_FALSE(vdBlockPool::Owns(block));
        heapFree.Give(block);
    }
}

// Blocks of one slab (slabs are 64 KiB) freed in nested batches stay out of
// use until the outermost batch ends.
TEST(BlockPool, BlocksWaitForTheOutermostBatch)
{
    constexpr size_t kBytes = 72;
    OwnerThread owner;
    std::vector<void*> freed;
    std::vector<void*> others;
    owner.run([&] {
        const std::vector<void*> made = allocateStamped(400, kBytes, 0);
        const uintptr_t slab = reinterpret_cast<uintptr_t>(made[200]) >> 16;
        for (void* block : made)
            (reinterpret_cast<uintptr_t>(block) >> 16 == slab ? freed : others).push_back(block);
    });
    ASSERT_GE(freed.size(), 100u);
    std::vector<void*> whileOpen;
    std::thread([&] {
        const vdBlockPool::FreeBatch outer;
        {
            const vdBlockPool::FreeBatch inner;
            for (void* block : freed)
                vdBlockPool::Free(block, kBytes);
        }
        // More than a slab, so the owner looks for returned blocks.
        owner.run([&] { whileOpen = allocateStamped(3000, kBytes, 1u << 29); });
    }).join();
    std::vector<void*> after;
    owner.run([&] { after = allocateStamped(3000, kBytes, 1u << 30); });
    EXPECT_EQ(sharedBlocks(freed, whileOpen), 0u);
    EXPECT_EQ(sharedBlocks(freed, after), freed.size());
    owner.run([&] {
        for (auto* list : {&others, &whileOpen, &after})
            for (void* block : *list)
                vdBlockPool::Free(block, kBytes);
    });
}

// The edges of a batch: one that frees nothing, one opened on a thread that
// never allocated, a thread's own blocks (back at once, inside a batch too),
// and a thread that ends with its batch still open (its gathered blocks go
// back as it ends).
TEST(BlockPool, BatchEdges)
{
    constexpr size_t kBytes = 72;
    constexpr size_t kBlocks = 5000;
    OwnerThread owner;

    std::thread([] { const vdBlockPool::FreeBatch nothingFreed; }).join();

    owner.run([&] {
        std::vector<void*> own = allocateStamped(kBlocks, kBytes, 0);
        void* last = own.back();
        {
            const vdBlockPool::FreeBatch batch;
            for (void* block : own)
                vdBlockPool::Free(block, kBytes);
            EXPECT_EQ(vdBlockPool::Allocate(kBytes), last) << "a thread's own blocks go back at once, in a batch too";
        }
        vdBlockPool::Free(last, kBytes);
    });

    std::vector<void*> freed;
    owner.run([&] { freed = allocateStamped(kBlocks, kBytes, 0); });
    std::thread([&] {
        ASSERT_TRUE(vdBlockPool::BeginFreeBatch());  // never ended: the thread's end hands the blocks back
        for (void* block : freed)
            vdBlockPool::Free(block, kBytes);
    }).join();
    std::vector<void*> again;
    owner.run([&] { again = allocateStamped(kBlocks, kBytes, 7); });
    EXPECT_GE(sharedBlocks(freed, again), kBlocks / 2);
    owner.run([&] {
        for (void* block : again)
            vdBlockPool::Free(block, kBytes);
    });
}

// A thread that only frees takes over, as it opens its first batch, the heap
// of a thread that ended. Blocks of that heap which a third thread frees
// meanwhile are taken in when the batch ends, not left waiting for an
// allocation that never comes: another thread gets them again.
TEST(BlockPool, BlocksOfAHeapTakenOverByAFreeingThreadComeBack)
{
    constexpr size_t kBytes = 72;
    constexpr size_t kBlocks = 20000;
    std::vector<void*> made;
    std::thread([&] { made = allocateStamped(kBlocks, kBytes, 0); }).join();
    OwnerThread freeing;  // takes over the ended thread's heap (the last one left)
    freeing.run([] { ASSERT_TRUE(vdBlockPool::BeginFreeBatch()); });
    for (void* block : made)
        vdBlockPool::Free(block, kBytes);
    freeing.run([] { vdBlockPool::EndFreeBatch(); });
    std::vector<void*> again;
    OwnerThread owner;
    owner.run([&] { again = allocateStamped(kBlocks, kBytes, 1u << 30); });
    EXPECT_GE(sharedBlocks(made, again), kBlocks / 2);
    owner.run([&] {
        for (void* block : again)
            vdBlockPool::Free(block, kBytes);
    });
}

// Round after round, four threads make blocks of three sizes, free a part of
// their own in an order that moves their slabs between the lists (every
// third, then the rest of some), and end with the others still out. Another
// thread frees those (in a batch or one by one) while four new threads, who
// take over the ended heaps, allocate at the same time. Every block out
// keeps its contents and no two are one (no block handed out twice), and
// the pool does not grow after the first round (no block lost).
TEST(BlockPool, BlocksOfEndedThreadsFreedWhileOthersAllocate)
{
    constexpr size_t kSizes[] = {24, 72, vdBlockPool::kLargestBlock};
    constexpr size_t kThreads = 4;
    constexpr size_t kBlocks = 6000;  // per thread and size
    struct Made {
        void* block;
        size_t bytes;
        uint32_t tag;
    };
    auto makeAndKeepSome = [&](uint32_t firstTag, bool freeOwn) {
        std::vector<Made> kept;
        for (size_t s = 0; s < std::size(kSizes); ++s) {
            const size_t bytes = kSizes[s];
            const uint32_t tag = firstTag + uint32_t(s * kBlocks);
            std::vector<void*> blocks = allocateStamped(kBlocks, bytes, tag);
            for (size_t k = 0; k < kBlocks; ++k) {
                // A slab of 16 blocks' span in 64 frees all its blocks here.
                const bool own = freeOwn && (k % 3 == 0 || (k / 16) % 4 == 1);
                if (!own)
                    kept.push_back({blocks[k], bytes, tag + uint32_t(k)});
                else if (k % 3 == 0)
                    vdBlockPool::Free(blocks[k], bytes);
            }
            for (size_t k = 0; k < kBlocks; ++k) {
                if (freeOwn && k % 3 != 0 && (k / 16) % 4 == 1)
                    vdBlockPool::Free(blocks[k], bytes);
            }
        }
        return kept;
    };
    auto checkAndFree = [](const std::vector<Made>& blocks) {
        for (const Made& made : blocks) {
            ASSERT_TRUE(stampHolds(made.block, made.bytes, made.tag)) << "block of tag " << made.tag;
            vdBlockPool::Free(made.block, made.bytes);
        }
    };
    size_t afterFirstRound = 0;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::vector<Made>> ended(kThreads);
        {
            std::vector<std::thread> threads;
            for (size_t t = 0; t < kThreads; ++t)
                threads.emplace_back([&, t] { ended[t] = makeAndKeepSome(uint32_t(t) << 24, true); });
            for (std::thread& thread : threads)
                thread.join();
        }
        std::vector<std::vector<Made>> fresh(kThreads);
        {
            std::vector<std::thread> threads;
            threads.emplace_back([&] {
                std::optional<vdBlockPool::FreeBatch> batch;
                if (round % 2 == 0)
                    batch.emplace();
                for (const std::vector<Made>& blocks : ended)
                    checkAndFree(blocks);
            });
            for (size_t t = 0; t < kThreads; ++t)
                threads.emplace_back([&, t] { fresh[t] = makeAndKeepSome(uint32_t(t + 8) << 24, true); });
            for (std::thread& thread : threads)
                thread.join();
        }
        std::set<void*> distinct;
        size_t out = 0;
        for (const std::vector<Made>& blocks : fresh) {
            for (const Made& made : blocks)
                distinct.insert(made.block);
            out += blocks.size();
        }
        EXPECT_EQ(distinct.size(), out) << "a block handed out twice";
        for (const std::vector<Made>& blocks : fresh)
            checkAndFree(blocks);
        if (round == 0)
            afterFirstRound = vdBlockPool::ReservedBytes();
    }
    // Each round makes about 17 MB of blocks, half of them freed on another
    // thread: lost ones would add tens of MB (a round's worth may wait on a
    // heap no thread has taken over yet).
    EXPECT_LE(vdBlockPool::ReservedBytes() - afterFirstRound, size_t(12) << 20);
}

// A large group of contours made on the worker threads is deleted on them
// too (as a rebuilt toolpath drops its offsets): round after round the pool
// takes every span back and does not grow.
TEST(BlockPool, LargeGroupsMadeAndFreedOnTheWorkerThreads)
{
    utSetWorkerThreadCount(8);
    constexpr int kContours = 2000;
    size_t afterFirstRound = 0;
    for (int round = 0; round < 4; ++round) {
        std::vector<vdContour*> made(kContours);
        utParallelFor(kContours, 16, [&](int first, int last) {
            for (int k = first; k < last; ++k) {
                auto* contour = new vdContour(k, 0.01);
                contour->MoveTo2D({0.0, double(k)});
                for (int s = 1; s <= 60; ++s)
                    contour->LineTo2D({double(s), double(k)});
                contour->ArcTo2D({0.0, double(k)}, 0.5);
                made[size_t(k)] = contour;
            }
        });
        auto group = std::make_unique<vdContourGroup>(true);
        for (vdContour* contour : made)
            group->AddContour(contour);
        ASSERT_EQ(group->GetCount(), kContours);
        EXPECT_EQ(group->GetFirstContour()->GetSpanCount(), 61);
        group.reset();
        if (round == 0)
            afterFirstRound = vdBlockPool::ReservedBytes();
    }
    // Spans keep to the heap in the sanitizer build; there the sanitizer's
    // leak check stands for this.
    if (vdBlockPool::kServesSpans) {
        EXPECT_LE(vdBlockPool::ReservedBytes() - afterFirstRound, size_t(8) << 20);
    }
    utSetWorkerThreadCount(0);
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer build keeps spans on the ordinary heap so that this is caught.
TEST(BlockPoolDeathTest, SpanUsedAfterItsDeleteIsReportedUnderTheSanitizer)
{
    static_assert(!vdBlockPool::kServesSpans);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            vdSpan* volatile span = new vdArcSpan({0, 0, 0}, {1, 0, 0}, 0.5);
            delete span;
            volatile double read = span->start.x;
            (void)read;
        },
        "heap-use-after-free");
}
#endif
