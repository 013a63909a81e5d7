#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#if defined(__x86_64__)
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstddef>
#endif

#include "platform/worker_threads.h"

namespace {

// Restores the default thread count however a test ends.
struct ThreadCount {
    explicit ThreadCount(int count) { utSetWorkerThreadCount(count); }
    ~ThreadCount() { utSetWorkerThreadCount(0); }
};

// What the pieces of one computation saw: how often each item was visited,
// the threads that ran pieces, and whether each piece ran as parallel work.
struct Visits {
    std::vector<std::atomic<int>> items;
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::atomic<bool> allMarked = true;
    explicit Visits(int count) : items(size_t(count)) {}

    void Run(int count, int grain)
    {
        utParallelFor(count, grain, [&](int first, int last) {
            EXPECT_LT(first, last);
            EXPECT_LE(last - first, grain);
            if (!utInParallelWork())
                allMarked = false;
            for (int k = first; k < last; ++k)
                items[size_t(k)].fetch_add(1);
            std::lock_guard<std::mutex> lock(mutex);
            threads.insert(std::this_thread::get_id());
        });
    }
    bool EachOnce() const
    {
        return std::all_of(items.begin(), items.end(), [](const std::atomic<int>& n) { return n.load() == 1; });
    }
};

#if defined(__x86_64__)
// From now on no thread this thread starts can be made (as when the
// process's thread limit is reached); other threads are untouched. False
// where the kernel refuses the filter.
bool refuseNewThreadsHere()
{
    const sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        // clone3 unknown, so that the C library falls back to clone,
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone3, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        // which refuses threads (processes still start).
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, CLONE_THREAD, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EAGAIN),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{static_cast<unsigned short>(std::size(filter)), const_cast<sock_filter*>(filter)};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}
#endif

}  // namespace

// Every item lies in exactly one piece of at most grain items, on any number
// of threads and for computations that follow each other closely (the
// workers of one computation still finishing as the next one starts); no
// more threads take pieces than the count allows.
TEST(WorkerThreads, EveryItemOnceInPiecesOfAtMostGrain)
{
    struct Case {
        int threads;
        int count;
        int grain;
    };
    const Case cases[] = {{1, 100, 7}, {2, 1, 1}, {4, 1000, 1}, {4, 1000, 33}, {8, 5, 1}, {8, 100000, 64}, {3, 17, 16}};
    for (const Case& c : cases) {
        const ThreadCount count(c.threads);
        for (int round = 0; round < 50; ++round) {
            Visits visits(c.count);
            visits.Run(c.count, c.grain);
            EXPECT_TRUE(visits.EachOnce()) << c.threads << " threads, " << c.count << " items, round " << round;
            EXPECT_TRUE(visits.allMarked);
            EXPECT_LE(int(visits.threads.size()), c.threads);
        }
    }
}

// On one thread the pieces run in order on the calling thread.
TEST(WorkerThreads, OneThreadRunsInOrderOnTheCaller)
{
    const ThreadCount count(1);
    std::vector<int> starts;
    const std::thread::id caller = std::this_thread::get_id();
    utParallelFor(10, 3, [&](int first, int) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        starts.push_back(first);
    });
    EXPECT_EQ(starts, (std::vector<int>{0, 3, 6, 9}));
}

// The first exception of a piece reaches the caller, after which the workers
// serve the next computation as before.
TEST(WorkerThreads, FailureReachesTheCaller)
{
    const ThreadCount count(4);
    std::atomic<int> ran = 0;
    EXPECT_THROW(utParallelFor(64, 1,
                               [&](int first, int) {
                                   ran.fetch_add(1);
                                   if (first == 5)
                                       throw std::runtime_error("piece failed");
                               }),
                 std::runtime_error);
    EXPECT_GE(ran.load(), 1);
    Visits visits(1000);
    visits.Run(1000, 10);
    EXPECT_TRUE(visits.EachOnce());
}

// A computation started from a piece, or from another thread while the
// workers are busy, still runs every piece (on its own thread).
TEST(WorkerThreads, NestedAndConcurrentComputations)
{
    const ThreadCount count(4);
    std::vector<std::atomic<int>> inner(size_t(16 * 50));
    utParallelFor(16, 1, [&](int first, int) {
        utParallelFor(50, 4, [&](int a, int b) {
            for (int k = a; k < b; ++k)
                inner[size_t(first * 50 + k)].fetch_add(1);
        });
    });
    for (const std::atomic<int>& n : inner)
        EXPECT_EQ(n.load(), 1);

    std::atomic<int> wrong = 0;
    std::vector<std::thread> callers;
    for (int k = 0; k < 4; ++k)
        callers.emplace_back([&wrong] {
            for (int round = 0; round < 20; ++round) {
                Visits visits(5000);
                visits.Run(5000, 50);
                if (!visits.EachOnce())
                    wrong.fetch_add(1);
            }
        });
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_EQ(wrong.load(), 0);
}

namespace {

// What the seats of one call saw: how often each seat ran, the threads that
// ran them, and whether each ran as parallel work.
struct SeatVisits {
    std::vector<std::atomic<int>> seats;
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::atomic<bool> allMarked = true;
    explicit SeatVisits(int count) : seats(size_t(count)) {}

    void Run()
    {
        utRunSeats(int(seats.size()), [&](int seat) {
            if (!utInParallelWork())
                allMarked = false;
            seats[size_t(seat)].fetch_add(1);
            std::lock_guard<std::mutex> lock(mutex);
            threads.insert(std::this_thread::get_id());
        });
    }
    bool EachOnce() const
    {
        return std::all_of(seats.begin(), seats.end(), [](const std::atomic<int>& n) { return n.load() == 1; });
    }
};

}  // namespace

// Every seat runs once, as parallel work, on no more threads than the count
// allows: fewer seats than threads, as many, and more; calls that follow
// each other closely (threads of one call still leaving as the next starts)
// and calls after the count changed.
TEST(WorkerSeats, EverySeatOnceOnAtMostTheThreadCount)
{
    struct Case {
        int threads;
        int seats;
    };
    const Case cases[] = {{1, 5}, {2, 1}, {3, 3}, {3, 7}, {8, 2}, {8, 8}, {8, 40}, {4, 8}, {8, 8}};
    for (const Case& c : cases) {
        const ThreadCount count(c.threads);
        for (int round = 0; round < 200; ++round) {
            SeatVisits visits(c.seats);
            visits.Run();
            ASSERT_TRUE(visits.EachOnce()) << c.threads << " threads, " << c.seats << " seats, round " << round;
            EXPECT_TRUE(visits.allMarked);
            EXPECT_LE(int(visits.threads.size()), std::min(c.threads, c.seats));
        }
    }
}

// On one thread, and when called from a seat, the seats run in order on
// the calling thread.
TEST(WorkerSeats, OneThreadAndNestedCallsRunInOrderOnTheCaller)
{
    {
        const ThreadCount count(1);
        const std::thread::id caller = std::this_thread::get_id();
        std::vector<int> order;
        utRunSeats(4, [&](int seat) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            order.push_back(seat);
        });
        EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
    }
    const ThreadCount count(4);
    std::vector<std::vector<int>> inner(4);
    std::atomic<bool> sameThread = true;
    utRunSeats(4, [&](int seat) {
        const std::thread::id outer = std::this_thread::get_id();
        utRunSeats(3, [&](int innerSeat) {
            if (std::this_thread::get_id() != outer)
                sameThread = false;
            inner[size_t(seat)].push_back(innerSeat);
        });
    });
    EXPECT_TRUE(sameThread);
    for (const std::vector<int>& order : inner)
        EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

// Seats sharing out work among themselves as it comes: items handed out one
// at a time, each item waiting for the one before it to be done (as the
// simulation's strips wait for their runs). Every item is done once, in
// order, however many seats and threads take part.
TEST(WorkerSeats, SeatsThatWaitForEachOtherFinish)
{
    for (const int threads : {1, 3, 8}) {
        const ThreadCount count(threads);
        for (int round = 0; round < 50; ++round) {
            constexpr int kItems = 300;
            std::atomic<int> next = 0;
            std::atomic<int> done = 0;
            std::vector<int> order(kItems, -1);
            std::atomic<bool> outOfOrder = false;
            utRunSeats(threads, [&](int) {
                for (int item = next.fetch_add(1); item < kItems; item = next.fetch_add(1)) {
                    while (done.load(std::memory_order_acquire) != item)
                        std::this_thread::yield();
                    if (item > 0 && order[size_t(item) - 1] != item - 1)
                        outOfOrder = true;
                    order[size_t(item)] = item;
                    done.store(item + 1, std::memory_order_release);
                }
            });
            ASSERT_EQ(done.load(), kItems) << threads << " threads, round " << round;
            EXPECT_FALSE(outOfOrder);
        }
    }
}

// The first exception of a seat reaches the caller once every seat has
// returned; the threads then serve the next call as before.
TEST(WorkerSeats, FailureReachesTheCallerAfterEverySeat)
{
    for (const int threads : {1, 3, 8}) {
        const ThreadCount count(threads);
        std::atomic<int> returned = 0;
        EXPECT_THROW(utRunSeats(6,
                                [&](int seat) {
                                    std::this_thread::sleep_for(std::chrono::milliseconds(seat == 0 ? 0 : 2));
                                    returned.fetch_add(1);
                                    if (seat % 2 == 0)
                                        throw std::runtime_error("seat failed");
                                }),
                     std::runtime_error);
        EXPECT_EQ(returned.load(), 6) << threads << " threads";
        SeatVisits visits(threads);
        visits.Run();
        EXPECT_TRUE(visits.EachOnce());
    }
}

// Calls from several threads at once each run every seat once (a call made
// while another thread's seats run runs on its own thread).
TEST(WorkerSeats, ConcurrentCallsEachRunEverySeat)
{
    const ThreadCount count(4);
    std::atomic<int> wrong = 0;
    std::vector<std::thread> callers;
    for (int k = 0; k < 4; ++k)
        callers.emplace_back([&wrong] {
            for (int round = 0; round < 100; ++round) {
                SeatVisits visits(6);
                visits.Run();
                if (!visits.EachOnce())
                    wrong.fetch_add(1);
            }
        });
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_EQ(wrong.load(), 0);
}

// Where no thread can be made the seats still all run, on the calling
// thread, with no failure; once threads can be made again they are.
TEST(WorkerSeats, EverySeatRunsWhereNoThreadCanBeMade)
{
#if defined(__x86_64__)
    utSetWorkerThreadCount(0);
    const int cores = utWorkerThreadCount();
    if (cores < 3)
        GTEST_SKIP() << "seat threads of two counts need three cores";
    // Kept seat threads of another count first, so that the call below has
    // to make new ones.
    {
        const ThreadCount count(2);
        SeatVisits visits(2);
        visits.Run();
    }
    const ThreadCount count(cores);
    bool filtered = false;
    bool failed = false;
    bool eachOnce = false;
    std::set<std::thread::id> threads;
    std::thread caller([&] {
        filtered = refuseNewThreadsHere();
        if (!filtered)
            return;
        for (int round = 0; round < 3; ++round) {
            SeatVisits visits(6);
            try {
                visits.Run();
            } catch (const std::exception&) {
                failed = true;
            }
            eachOnce = visits.EachOnce();
            threads = visits.threads;
            if (failed || !eachOnce)
                return;
        }
    });
    caller.join();
    if (!filtered)
        GTEST_SKIP() << "the kernel refuses a system call filter";
    EXPECT_FALSE(failed);
    EXPECT_TRUE(eachOnce);
    EXPECT_EQ(threads.size(), 1u);
    SeatVisits visits(6);
    visits.Run();
    EXPECT_TRUE(visits.EachOnce());
#else
    GTEST_SKIP() << "the filter is written for x86-64";
#endif
}

// A thread count far above the cores (a setting mistyped) runs the seats on
// no more threads than there are cores, as the worker threads are.
TEST(WorkerSeats, NoMoreSeatThreadsThanCores)
{
    utSetWorkerThreadCount(0);
    const int cores = utWorkerThreadCount();
    const ThreadCount count(4 * cores + 3);
    // The first seat waits until a second thread has taken one (a minute at
    // most: a run on one thread then fails below), so how soon the threads
    // wake on a busy machine decides nothing.
    std::mutex mutex;
    std::condition_variable arrived;
    std::set<std::thread::id> threads;
    const size_t wanted = size_t(std::min(cores, 2));
    bool firstSeat = true;
    utRunSeats(2 * utWorkerThreadCount(), [&](int) {
        std::unique_lock<std::mutex> lock(mutex);
        threads.insert(std::this_thread::get_id());
        arrived.notify_all();
        if (std::exchange(firstSeat, false))
            arrived.wait_for(lock, std::chrono::minutes(1), [&] { return threads.size() >= wanted; });
    });
    EXPECT_LE(int(threads.size()), cores);
    EXPECT_GE(int(threads.size()), std::min(cores, 2));
}

// Started seats run on the seat threads while the caller goes on (the
// caller sees one start before it waits), each once, as parallel work; a
// call of the caller's meanwhile runs its seats on the caller; Wait brings
// the first failure once every seat has returned, and a call left unwaited
// is waited for as it goes. On one thread every seat has run when Start
// returns.
TEST(WorkerSeats, StartedSeatsRunWhileTheCallerGoesOn)
{
    for (const int threads : {1, 4, 8}) {
        const ThreadCount count(threads);
        const std::thread::id caller = std::this_thread::get_id();
        for (int round = 0; round < 50; ++round) {
            std::vector<std::atomic<int>> seen(6);
            std::atomic<bool> allMarked = true;
            std::mutex mutex;
            std::condition_variable started;
            int running = 0;
            utStartedSeats seats;
            seats.Start(6, [&](int seat) {
                if (!utInParallelWork())
                    allMarked = false;
                seen[size_t(seat)].fetch_add(1);
                const std::lock_guard<std::mutex> lock(mutex);
                ++running;
                started.notify_all();
            });
            EXPECT_TRUE(seats.Started());
            if (threads == 1) {
                for (const std::atomic<int>& n : seen)
                    EXPECT_EQ(n.load(), 1);
            } else {
                // A minute at most: the threads wake however busy the machine is.
                std::unique_lock<std::mutex> lock(mutex);
                EXPECT_TRUE(started.wait_for(lock, std::chrono::minutes(1), [&] { return running > 0; }))
                    << threads << " threads, round " << round;
            }
            std::vector<int> inner;
            utRunSeats(3, [&](int seat) {
                EXPECT_EQ(std::this_thread::get_id(), caller);
                inner.push_back(seat);
            });
            EXPECT_EQ(inner, (std::vector<int>{0, 1, 2}));
            seats.Wait();
            EXPECT_FALSE(seats.Started());
            for (const std::atomic<int>& n : seen)
                ASSERT_EQ(n.load(), 1) << threads << " threads, round " << round;
            EXPECT_TRUE(allMarked);
        }

        std::atomic<int> returned = 0;
        utStartedSeats failing;
        failing.Start(5, [&](int seat) {
            returned.fetch_add(1);
            if (seat % 2 == 1)
                throw std::runtime_error("seat failed");
        });
        EXPECT_THROW(failing.Wait(), std::runtime_error);
        EXPECT_EQ(returned.load(), 5) << threads << " threads";

        std::atomic<int> unwaited = 0;
        {
            utStartedSeats left;
            left.Start(7, [&](int) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                unwaited.fetch_add(1);
                throw std::runtime_error("dropped");
            });
        }
        EXPECT_EQ(unwaited.load(), 7) << threads << " threads";
        SeatVisits visits(threads);
        visits.Run();
        EXPECT_TRUE(visits.EachOnce());
    }
}
