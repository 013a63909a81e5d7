#pragma once
// One-thread measurements: while it lives, the calling thread is held on one
// core and the engines' worker threads are set to one, so a "one thread"
// figure is neither spread over cores by the scheduler nor helped by the
// worker pool. The old affinity and thread count come back when it ends.
//
// Every one-thread measurement of a program runs on the same core, the one
// the first of them started on: the cores of a virtual machine are not alike
// (a loop of independent AVX-512 multiply-adds was seen to take 1.5 times as
// long on some cores as on others at the same moment, and which cores moved
// from minute to minute, as the host's other work shares them), so ours and
// the reference on one thread are only comparable on one core.

#include <sched.h>

#include "platform/worker_threads.h"

class PinnedThread {
public:
    PinnedThread()
    {
        m_pinned = sched_getaffinity(0, sizeof(m_previous), &m_previous) == 0;
        if (m_pinned) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(Core(), &one);
            m_pinned = sched_setaffinity(0, sizeof(one), &one) == 0;
        }
        utSetWorkerThreadCount(1);
    }
    ~PinnedThread()
    {
        utSetWorkerThreadCount(0);
        if (m_pinned)
            sched_setaffinity(0, sizeof(m_previous), &m_previous);
    }
    PinnedThread(const PinnedThread&) = delete;
    PinnedThread& operator=(const PinnedThread&) = delete;

    // The core of every one-thread measurement.
    static int Core()
    {
        static const int core = [] {
            const int cpu = sched_getcpu();
            return cpu >= 0 ? cpu : 0;
        }();
        return core;
    }

private:
    cpu_set_t m_previous{};
    bool m_pinned = false;
};
