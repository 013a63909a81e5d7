#pragma once
// A progress service for tests: counts bars, steps and pumps, and presses
// Cancel once a bar has taken cancelAfterSteps steps (never when negative).
//
//     FakeProgressService progress;          // installed while it lives
//     progress.cancelAfterSteps = 3;

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/progress.h"
#include "platform/services.h"
#include "platform/worker_threads.h"

class FakeProgressService : public ProgressService {
public:
    struct BarRecord {
        StatusProgressOptions options;
        int steps = 0;
        int stepsInParallelWork = 0;  // steps taken inside a piece of parallel work
        int position = 0;
        bool alive = true;
        bool cancelled = false;
    };

    FakeProgressService() : m_previous(Services<ProgressService>::get())
    {
        Services<ProgressService>::install(this);
    }
    ~FakeProgressService() override { Services<ProgressService>::install(m_previous); }
    FakeProgressService(const FakeProgressService&) = delete;
    FakeProgressService& operator=(const FakeProgressService&) = delete;

    std::unique_ptr<StatusProgressBar> createBar(const StatusProgressOptions& options) override
    {
        bars.push_back(std::make_unique<BarRecord>());
        bars.back()->options = options;
        return std::make_unique<Bar>(*this, *bars.back());
    }

    bool pumpWaitingMessages() override
    {
        ++pumpCount;
        return !quitRequested;
    }

    int liveBarCount() const
    {
        return static_cast<int>(std::count_if(bars.begin(), bars.end(), [](const auto& b) { return b->alive; }));
    }

    std::vector<std::unique_ptr<BarRecord>> bars;
    int cancelAfterSteps = -1;
    int pumpCount = 0;
    bool quitRequested = false;

private:
    class Bar : public StatusProgressBar {
    public:
        Bar(FakeProgressService& service, BarRecord& record) : m_service(service), m_record(record) {}
        ~Bar() override { m_record.alive = false; }
        void StepIt(int steps) override
        {
            m_record.steps += steps;
            if (utInParallelWork())
                ++m_record.stepsInParallelWork;
            if (m_service.cancelAfterSteps >= 0 && m_record.steps >= m_service.cancelAfterSteps) {
                m_record.cancelled = true;
            }
        }
        void SetPos(int position, bool) override
        {
            m_record.position = std::clamp(position, 0, std::max(0, m_record.options.range));
        }
        bool IsCancelled() const override { return m_record.cancelled; }

    private:
        FakeProgressService& m_service;
        BarRecord& m_record;
    };

    ProgressService* m_previous;
};
