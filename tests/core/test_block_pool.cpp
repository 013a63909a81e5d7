#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <list>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "core/arc_span.h"
#include "core/block_pool.h"
#include "core/contour.h"
#include "core/line_span.h"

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
