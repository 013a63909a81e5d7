#include "platform/worker_threads.h"

#include <tbb/blocked_range.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <memory>

namespace {

int g_setting = 0;
thread_local int g_pieceDepth = 0;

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
// one starts its threads.
tbb::task_arena& arena(int threads)
{
    static std::unique_ptr<tbb::task_arena> kept;
    static int keptThreads = 0;
    if (!kept || keptThreads != threads) {
        kept = std::make_unique<tbb::task_arena>(threads);
        keptThreads = threads;
    }
    return *kept;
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
