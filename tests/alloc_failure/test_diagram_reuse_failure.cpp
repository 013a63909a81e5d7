#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "failing_new.h"
#include "offset/voronoi_diagram_reuse.h"
#include "support/bounded_child.h"

namespace {

std::shared_ptr<const vdDiagramReuse::Entry> entryWithKey(uint64_t word)
{
    auto entry = std::make_shared<vdDiagramReuse::Entry>();
    entry->key = {word, word + 1, word + 2};
    return entry;
}

}  // namespace

// Every allocation of keeping a diagram fails in turn; the store then keeps
// more diagrams than it has room for, forgetting the oldest. Its byte count
// must stay that of the diagrams it can still find. A failure after the
// diagram went into the order of use but before the index took it used to
// leave it there uncounted, so forgetting it later counted off bytes that
// were never counted in.
TEST(DiagramReuseFailure, DISABLED_EveryAllocationOfKeepFailingInTurn)
{
    std::vector<std::shared_ptr<const vdDiagramReuse::Entry>> entries;
    for (uint64_t word = 0; word < 8; ++word)
        entries.push_back(entryWithKey(word * 10));
    const size_t each = vdDiagramReuse::BytesOf(*entries[0]);
    for (const auto& entry : entries)
        ASSERT_EQ(vdDiagramReuse::BytesOf(*entry), each);
    long attempts = 0;
    for (long failing = 1;; ++failing) {
        vdDiagramReuse store(2 * each);
        store.Keep(entries[0]);
        bool failed = false;
        std::thread keeper([&] {
            failingNew::FailAfter(failing);
            try {
                store.Keep(entries[1]);
            } catch (const std::bad_alloc&) {
            }
            failed = failingNew::HasFailed();
            failingNew::FailAfter(0);
        });
        keeper.join();
        ++attempts;
        for (size_t i = 2; i < entries.size(); ++i)
            store.Keep(entries[i]);
        size_t found = 0, foundBytes = 0;
        for (const auto& entry : entries) {
            if (store.Find(entry->key)) {
                ++found;
                foundBytes += vdDiagramReuse::BytesOf(*entry);
            }
        }
        SCOPED_TRACE(failing);
        EXPECT_EQ(store.Bytes(), foundBytes);
        EXPECT_LE(store.Bytes(), 2 * each);
        EXPECT_EQ(store.Kept(), found);
        // The last two fill the room.
        EXPECT_TRUE(store.Find(entries[entries.size() - 1]->key));
        EXPECT_TRUE(store.Find(entries[entries.size() - 2]->key));
        if (!failed)
            break;
    }
    // Keeping did allocate: failures were tried.
    EXPECT_GT(attempts, 1);
}

TEST(DiagramReuseFailure, TheByteCountStaysExactWhereverKeepingFails)
{
    const BoundedChildRun run = runBoundedChild("DiagramReuseFailure.DISABLED_EveryAllocationOfKeepFailingInTurn", {},
                                                60, 1500, "diagram_reuse_failure.log");
    EXPECT_TRUE(run.exited) << run.describe();
    EXPECT_EQ(run.exitCode, 0) << run.describe();
}
