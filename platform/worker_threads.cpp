#include "platform/worker_threads.h"

#include <tbb/blocked_range.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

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

// The cores this process may run on.
int coreCount()
{
    static const int cores = std::max(1, tbb::info::default_concurrency());
    return cores;
}

// Runs one seat marked as parallel work.
void runSeat(const std::function<void(int seat)>& work, int seat)
{
    ++g_pieceDepth;
    struct Unmark {
        ~Unmark() { --g_pieceDepth; }
    } unmark;
    work(seat);
}

}  // namespace

// --- Seats --------------------------------------------------------------------
//
// utRunSeats starts its seats on threads of its own rather than as oneTBB
// tasks: a task pool wakes its sleeping workers one steal after another,
// which cost the simulation's batches of moves (under a millisecond each on
// eight threads) a tenth of their time before every thread had started.

// After a call a seat thread looks for the next one this long before it
// sleeps (and the caller for its seats to finish). On an idle machine a yield
// returns at once, so every moment awake is CPU time of every waiting thread:
// awake through the simulation's gap between two batches of moves (about
// 100 us of queuing and reporting on the calling thread, beside some
// milliseconds of cutting) seven threads would spend that gap each, every
// batch. Waking from sleep costs a batch some tens of microseconds once.
constexpr auto kSeatAwakeWait = std::chrono::microseconds(20);

// The seat threads of one thread count and the call they serve. A call is
// numbered; the claim word holds the call's number (high 32 bits), the next
// seat to claim (16) and the call's seat count (low 16), so that a thread
// still finishing an earlier call never claims a seat of a later one.
namespace utDetail {

class SeatThreads {
public:
    explicit SeatThreads(int threads)
    {
        try {
            for (int k = 0; k < threads; ++k)
                m_threads.emplace_back([this] { Serve(); });
        } catch (...) {
            Stop();
            throw;
        }
    }
    ~SeatThreads() { Stop(); }
    SeatThreads(const SeatThreads&) = delete;
    SeatThreads& operator=(const SeatThreads&) = delete;

    int ThreadCount() const { return int(m_threads.size()); }

    // Starts a call on the seat threads; one call at a time, work kept
    // until Finish.
    void Start(int count, const std::function<void(int seat)>& work)
    {
        const uint32_t call = m_call.load(std::memory_order_relaxed) + 1;
        m_work = &work;
        m_error = nullptr;
        m_count = count;
        m_seatsDone.store(0, std::memory_order_relaxed);
        m_claim.store(uint64_t(call) << 32 | uint64_t(count), std::memory_order_release);
        m_call.store(call, std::memory_order_release);
        m_call.notify_all();
    }
    // Runs the call's seats left on the calling thread and waits for the
    // others.
    void Finish()
    {
        TakeSeats(m_call.load(std::memory_order_relaxed));
        // Seats may run long: wait awake a moment, then asleep.
        const auto since = std::chrono::steady_clock::now();
        for (;;) {
            const int done = m_seatsDone.load(std::memory_order_acquire);
            if (done == m_count)
                break;
            if (std::chrono::steady_clock::now() - since < kSeatAwakeWait)
                std::this_thread::yield();
            else
                m_seatsDone.wait(done, std::memory_order_acquire);
        }
        m_work = nullptr;
        if (m_error)
            std::rethrow_exception(std::exchange(m_error, nullptr));
    }

private:
    void Serve()
    {
        // Made before the first call: that call is one to serve.
        uint32_t seen = 0;
        for (;;) {
            const auto since = std::chrono::steady_clock::now();
            while (m_call.load(std::memory_order_acquire) == seen) {
                if (std::chrono::steady_clock::now() - since < kSeatAwakeWait)
                    std::this_thread::yield();
                else
                    m_call.wait(seen, std::memory_order_acquire);
            }
            seen = m_call.load(std::memory_order_acquire);
            if (m_stopping.load(std::memory_order_acquire))
                return;
            TakeSeats(seen);
        }
    }
    // Claims and runs the call's seats left; returns when none is, or once
    // a later call has started.
    void TakeSeats(uint32_t call)
    {
        uint64_t claim = m_claim.load(std::memory_order_acquire);
        for (;;) {
            const uint32_t next = uint32_t(claim >> 16) & 0xffffu;
            const uint32_t count = uint32_t(claim) & 0xffffu;
            if (uint32_t(claim >> 32) != call || next >= count)
                return;
            if (!m_claim.compare_exchange_weak(claim, claim + (uint64_t(1) << 16), std::memory_order_acq_rel,
                                               std::memory_order_acquire))
                continue;
            // The call lasts until this seat is done: its work stays.
            try {
                runSeat(*m_work, int(next));
            } catch (...) {
                const std::lock_guard<std::mutex> lock(m_errorMutex);
                if (!m_error)
                    m_error = std::current_exception();
            }
            if (m_seatsDone.fetch_add(1, std::memory_order_acq_rel) + 1 == int(count))
                m_seatsDone.notify_all();
            claim = m_claim.load(std::memory_order_acquire);
        }
    }
    void Stop()
    {
        m_stopping.store(true, std::memory_order_release);
        m_call.fetch_add(1, std::memory_order_acq_rel);
        m_call.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
        m_threads.clear();
    }

    std::vector<std::thread> m_threads;
    std::atomic<uint32_t> m_call{0};
    std::atomic<uint64_t> m_claim{0};
    std::atomic<int> m_seatsDone{0};
    std::atomic<bool> m_stopping{false};
    const std::function<void(int seat)>* m_work = nullptr;
    int m_count = 0;
    std::mutex m_errorMutex;
    std::exception_ptr m_error;
};

}  // namespace utDetail

namespace {

// Set when the kept seat threads end at exit: later calls run alone.
std::atomic<bool> g_seatThreadsGone{false};
// Set while a thread runs a call on the seat threads: a call from another
// thread meanwhile runs alone.
std::atomic<bool> g_seatsHeld{false};

// The seat threads, kept between calls and made again when the thread count
// changes; null when a call must run on the calling thread alone.
struct KeptSeatThreads {
    std::unique_ptr<utDetail::SeatThreads> threads;
    ~KeptSeatThreads() { g_seatThreadsGone = true; }
};

// Runs every seat on the calling thread, also after one failed, as on
// several threads; answers the first failure.
std::exception_ptr runAlone(int count, const std::function<void(int seat)>& work)
{
    std::exception_ptr error;
    for (int seat = 0; seat < count; ++seat) {
        try {
            runSeat(work, seat);
        } catch (...) {
            if (!error)
                error = std::current_exception();
        }
    }
    return error;
}

// The kept seat threads, held by this thread for a call of count seats
// (released by SeatsHeld once it is done); null when the call must run on
// the calling thread alone.
utDetail::SeatThreads* holdSeatThreads(int count)
{
    // No more threads than cores, as oneTBB keeps to for its workers: a
    // count set far above them would start as many threads, each awake a
    // while after every call.
    const int threads = std::min(utWorkerThreadCount(), coreCount());
    if (threads == 1 || count == 1 || count > 0xffff || g_pieceDepth > 0 || g_seatThreadsGone.load())
        return nullptr;
    // Only the thread holding the seat threads makes, remakes or runs them.
    if (g_seatsHeld.exchange(true, std::memory_order_acquire))
        return nullptr;
    static KeptSeatThreads keptSeats;
    if (!keptSeats.threads || keptSeats.threads->ThreadCount() != threads - 1) {
        keptSeats.threads.reset();
        // No thread to be had (the process's limit reached): the seats run
        // here, and the threads are asked for again at the next call.
        try {
            keptSeats.threads = std::make_unique<utDetail::SeatThreads>(threads - 1);
        } catch (const std::system_error&) {
            g_seatsHeld.store(false, std::memory_order_release);
            return nullptr;
        } catch (...) {
            g_seatsHeld.store(false, std::memory_order_release);
            throw;
        }
    }
    return keptSeats.threads.get();
}

// Gives the seat threads back once a held call is done.
struct SeatsHeld {
    SeatsHeld() = default;
    SeatsHeld(const SeatsHeld&) = delete;
    SeatsHeld& operator=(const SeatsHeld&) = delete;
    ~SeatsHeld() { g_seatsHeld.store(false, std::memory_order_release); }
};

}  // namespace

void utSetWorkerThreadCount(int count) { g_setting = std::max(count, 0); }

int utWorkerThreadCount() { return g_setting > 0 ? g_setting : coreCount(); }

bool utInParallelWork() { return g_pieceDepth > 0; }

bool utOwnsWorkerArena()
{
    const std::uint64_t owner = g_arenaOwner;
    return owner != 0 && owner == thisThreadNumber();
}

utParallelWorkPause::utParallelWorkPause() : m_depth(g_pieceDepth) { g_pieceDepth = 0; }

utParallelWorkPause::~utParallelWorkPause() { g_pieceDepth = m_depth; }

void utRunSeats(int count, const std::function<void(int seat)>& work)
{
    if (count <= 0)
        return;
    utDetail::SeatThreads* const threads = holdSeatThreads(count);
    if (threads == nullptr) {
        if (const std::exception_ptr error = runAlone(count, work))
            std::rethrow_exception(error);
        return;
    }
    const SeatsHeld held;
    threads->Start(count, work);
    threads->Finish();
}

utStartedSeats::~utStartedSeats()
{
    try {
        Wait();
    } catch (...) {
        // The caller is leaving by an exception of its own.
    }
}

void utStartedSeats::Start(int count, std::function<void(int seat)> work)
{
    Wait();
    m_work = std::move(work);
    m_threads = count > 0 ? holdSeatThreads(count) : nullptr;
    m_started = true;
    if (m_threads == nullptr) {
        m_error = runAlone(count, m_work);
        return;
    }
    m_threads->Start(count, m_work);
}

void utStartedSeats::Wait()
{
    if (!m_started)
        return;
    m_started = false;
    if (utDetail::SeatThreads* const threads = std::exchange(m_threads, nullptr)) {
        const SeatsHeld held;
        threads->Finish();
    }
    if (m_error)
        std::rethrow_exception(std::exchange(m_error, nullptr));
}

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
