#pragma once
// The engines' worker threads (oneTBB). Independent parts of one computation,
// such as bands of the simulation's height grid, run at once on up to
// utWorkerThreadCount() threads, and give the same result as on one thread.
// Only the calling thread ever calls a service (progress, messages): workers
// compute, the caller reports between batches.

#include <exception>
#include <functional>

// The number of threads a computation may use; 0 (the default) stands for
// every core of the machine, 1 keeps all work on the calling thread. Set it
// from the thread that starts computations, never while one runs.
void utSetWorkerThreadCount(int count);
// The count in effect: the setting, or the machine's cores for 0; at least 1.
int utWorkerThreadCount();

// True while this thread runs a piece of utParallelFor's work (on one
// thread too, so the work behaves alike however many threads there are):
// code that would call a service (progress, messages) leaves that to the
// calling thread.
bool utInParallelWork();

// True on the thread that made the worker threads' arena (the one that runs
// computations) while that arena lives. Only there may code hand work to the
// workers unasked, as when freeing a large result: any other thread, and
// every thread once the arena is gone at exit, does such work alone.
bool utOwnsWorkerArena();

// While it lives, this thread's code is not parallel work, even inside a
// piece: the calling thread stepping the bar (which may process the user's
// events) between the parts it computes itself.
class utParallelWorkPause {
public:
    utParallelWorkPause();
    ~utParallelWorkPause();
    utParallelWorkPause(const utParallelWorkPause&) = delete;
    utParallelWorkPause& operator=(const utParallelWorkPause&) = delete;

private:
    int m_depth;
};

// Runs work(seat) for every seat of [0, count) and returns once all have
// returned: at once on up to utWorkerThreadCount() threads (never more
// than the cores), the caller one of them, each thread claiming the next
// seat left; with fewer threads than
// seats (and always on one thread) some seats run after others. For a
// computation whose seats share out its work among themselves as it comes: a
// seat may wait for what a running seat does, never for a seat to start.
// The threads that run seats are kept awake a little while after a call, so
// that a series of short calls (the simulation's batches of moves) does not
// pay for waking them each time. The first exception of a seat reaches the
// caller once every seat has returned. Called from a seat or a piece, or
// while another thread's seats run, or where no thread can be made, it runs
// every seat on the calling thread.
void utRunSeats(int count, const std::function<void(int seat)>& work);

namespace utDetail {
class SeatThreads;
}

// Seats started now and waited for later: while they run on the seat
// threads, the calling thread goes on with work of its own (the simulation
// queuing its next batch of moves while one is cut). Wait takes the seats
// still unclaimed on the calling thread and returns once every seat has
// returned; the first exception of a seat reaches the caller there. Where
// utRunSeats would run every seat on the calling thread, Start runs them at
// once. One call at a time per thread: until Wait, this thread's calls to
// utRunSeats, and Start of any other utStartedSeats, run their seats alone.
class utStartedSeats {
public:
    utStartedSeats() = default;
    // Waits for seats still running; their failure is dropped (a caller
    // leaving by an exception of its own).
    ~utStartedSeats();
    utStartedSeats(const utStartedSeats&) = delete;
    utStartedSeats& operator=(const utStartedSeats&) = delete;

    // Starts work(seat) for every seat of [0, count), kept until Wait;
    // waits for the call started before, if any, first.
    void Start(int count, std::function<void(int seat)> work);
    // True from Start until Wait.
    bool Started() const { return m_started; }
    void Wait();

private:
    std::function<void(int seat)> m_work;
    // The seat threads serving the call (null: it ran alone at Start), and
    // the first failure of seats run alone.
    utDetail::SeatThreads* m_threads = nullptr;
    std::exception_ptr m_error;
    bool m_started = false;
};

// Runs work(first, last) over the half-open range [0, count) split into
// pieces of at most grain items, on the worker threads; returns when every
// piece is done. Pieces never overlap; on one thread they run in order.
void utParallelFor(int count, int grain, const std::function<void(int first, int last)>& work);
