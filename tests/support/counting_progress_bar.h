#pragma once
// A utProgressBar for tests of long computations: counts the calls and
// answers "stop" once it has been updated stopAfterUpdates times (never
// when negative), as a user's Cancel would.
//
//     CountingProgressBar progress;
//     progress.stopAfterUpdates = 3;
//     EXPECT_FALSE(buildTree(group, &progress));
//     EXPECT_TRUE(progress.IsCancelled());

#include <string>

#include "platform/progress.h"

class CountingProgressBar : public utProgressBar {
public:
    bool SetPercent(int percent) override
    {
        lastPercent = percent;
        return Update();
    }
    bool Update() override
    {
        ++updates;
        if (stopAfterUpdates >= 0 && updates >= stopAfterUpdates) {
            cancelled = true;
        }
        return !cancelled;
    }
    bool IsCancelled() override { return cancelled; }
    bool SetText(const std::string& text) override
    {
        lastText = text;
        return true;
    }

    int updates = 0;
    int stopAfterUpdates = -1;
    int lastPercent = -1;
    bool cancelled = false;
    std::string lastText;
};
