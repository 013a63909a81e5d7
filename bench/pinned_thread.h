#pragma once
// One-thread measurements: while it lives, the calling thread is held on the
// core it runs on and the engines' worker threads are set to one, so a
// "one thread" figure is neither spread over cores by the scheduler nor
// helped by the worker pool. The old affinity and thread count come back when
// it ends.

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
            const int cpu = sched_getcpu();
            CPU_SET(cpu >= 0 ? cpu : 0, &one);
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

private:
    cpu_set_t m_previous{};
    bool m_pinned = false;
};
