#include "platform/worker_threads.h"

#include <tbb/blocked_range.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>

namespace {

int g_setting = 0;
thread_local int g_pieceDepth = 0;

// Threads are told apart by a number never given twice (a thread id may be
// reused once its thread ends); 0 stands for no thread.
std::atomic<std::uint64_t> g_threadsNumbered{0};
thread_local std::uint64_t g_threadNumber = 0;
// The thread that made the kept arena, 0 before it is made and once it is
// gone at exit. Trivially destroyed, so it can be read at any time.
std::atomic<std::uint64_t> g_arenaOwner{0};

std::uint64_t thisThreadNumber()
{
    if (g_threadNumber == 0)
        g_threadNumber = ++g_threadsNumbered;
    return g_threadNumber;
}

// Runs one piece marked as parallel work.
void runPiece(const std::function<void(int first, int last)>& work, int first, int last)
{
    ++g_pieceDepth;
    struct Unmark {
        ~Unmark() { --g_pieceDepth; }
    } unmark;
    work(first, last);
}

// One arena per thread count in effect, kept between computations: making
// one starts its threads. Its end at exit is marked, so that nothing later
// hands work to it.
struct KeptArena {
    std::unique_ptr<tbb::task_arena> arena;
    int threads = 0;
    ~KeptArena() { g_arenaOwner = 0; }
};

tbb::task_arena& arena(int threads)
{
    static KeptArena kept;
    if (!kept.arena || kept.threads != threads) {
        kept.arena = std::make_unique<tbb::task_arena>(threads);
        kept.threads = threads;
        g_arenaOwner = thisThreadNumber();
    }
    return *kept.arena;
}

}  // namespace

void utSetWorkerThreadCount(int count) { g_setting = std::max(count, 0); }

int utWorkerThreadCount()
{
    if (g_setting > 0)
        return g_setting;
    static const int cores = std::max(1, tbb::info::default_concurrency());
    return cores;
}

bool utInParallelWork() { return g_pieceDepth > 0; }

bool utOwnsWorkerArena()
{
    const std::uint64_t owner = g_arenaOwner;
    return owner != 0 && owner == thisThreadNumber();
}

utParallelWorkPause::utParallelWorkPause() : m_depth(g_pieceDepth) { g_pieceDepth = 0; }

utParallelWorkPause::~utParallelWorkPause() { g_pieceDepth = m_depth; }

void utParallelFor(int count, int grain, const std::function<void(int first, int last)>& work)
{
    if (count <= 0)
        return;
    grain = std::max(grain, 1);
    const int threads = utWorkerThreadCount();
    if (threads == 1 || count <= grain) {
        for (int first = 0; first < count; first += grain)
            runPiece(work, first, std::min(first + grain, count));
        return;
    }
    // Split down to the grain: a caller's pieces may wait for each other (the
    // simulation's strips for runs another piece plans), and pieces joined
    // into one would run one after the other on one thread.
    arena(threads).execute([&] {
        tbb::parallel_for(
            tbb::blocked_range<int>(0, count, size_t(grain)),
            [&](const tbb::blocked_range<int>& range) { runPiece(work, range.begin(), range.end()); },
            tbb::simple_partitioner());
    });
}
