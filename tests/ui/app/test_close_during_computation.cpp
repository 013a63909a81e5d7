// Closing the main window while a computation pumps the events: the close
// is never lost. A computation with Cancel is stopped, one without runs to
// its end; then the window closes as usual, after the save question.

#include <gtest/gtest.h>

#include <QTest>
#include <QThread>

#include <string>

#include "app_under_test.h"
#include "machining/toolpath_manager.h"
#include "platform/busy_guard.h"
#include "platform/message_service.h"
#include "platform/progress.h"

namespace {

struct CloseCase {
    const char* name;
    // The window's close button, or File > Exit.
    bool byExitCommand;
    bool withCancel;
    // The answer to the save question, and whether the window then goes.
    int answer;
    bool closes;
};

// Long enough that a close always lands in the middle of it, short enough
// to end by itself when nothing can cancel it.
constexpr int kComputationRounds = 200;

class CloseDuringComputation : public ::testing::TestWithParam<CloseCase>, public AppUnderTest<MainFrameSeam> {
protected:
    CloseDuringComputation()
    {
        Start();
        frame->Frame().resize(900, 600);
        frame->Frame().show();
    }

    // A computation as the engines run one: its bar, a report per round
    // that pumps the events, and a stop when the bar says Cancel. Answers
    // the rounds it made.
    int compute(bool withCancel)
    {
        StatusProgressOptions options;
        options.caption = "Calculating";
        options.withCancel = withCancel;
        std::unique_ptr<StatusProgressBar> bar = createStatusProgressBar(options);
        int rounds = 0;
        while (rounds < kComputationRounds && !bar->IsCancelled()) {
            ++rounds;
            bar->SetPos(rounds * 100 / kComputationRounds, true);
            QThread::msleep(2);
            PumpWaitingMessages();
            if (rounds == 5) {
                // The user closes the window in the middle of the computation.
                if (byExitCommand) {
                    exitRouted = app.Router().Route(ID_APP_EXIT);
                    closeAnswer = !frame->Frame().isVisible();
                } else {
                    closeAnswer = frame->Frame().close();
                }
                designDuringClose = app.GetActiveDesign() != nullptr;
                questionsDuringClose = static_cast<int>(messages.shown.size());
                waiting = app.IsCloseWaitingForComputation();
                // Asking again while it waits changes nothing.
                secondCloseAnswer = frame->Frame().close();
            }
        }
        return rounds;
    }

    bool byExitCommand = false;
    bool exitRouted = false;
    bool closeAnswer = true;
    bool secondCloseAnswer = true;
    bool designDuringClose = false;
    int questionsDuringClose = -1;
    bool waiting = false;
};

TEST_P(CloseDuringComputation, StopsOrWaitsForTheComputationThenClosesAfterTheSaveQuestion)
{
    ASSERT_TRUE(started);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame->Frame()));
    BrantolCadDoc* design = NewDesignWithMaterialAccepted();
    ASSERT_NE(design, nullptr);
    design->SetModified(true);
    messages.shown.clear();
    messages.answers = {GetParam().answer};

    byExitCommand = GetParam().byExitCommand;
    const int rounds = compute(GetParam().withCancel);
    if (byExitCommand) {
        EXPECT_TRUE(exitRouted) << "Exit is taken while the computation runs";
    }

    EXPECT_FALSE(closeAnswer) << "the window stays while the computation runs";
    EXPECT_FALSE(secondCloseAnswer);
    EXPECT_TRUE(designDuringClose) << "the design is not closed under the computation";
    EXPECT_EQ(questionsDuringClose, 0) << "no question while it runs";
    EXPECT_TRUE(waiting);
    if (GetParam().withCancel) {
        EXPECT_LT(rounds, kComputationRounds) << "Cancel stopped the computation";
    } else {
        EXPECT_EQ(rounds, kComputationRounds) << "a computation without Cancel runs to its end";
    }
    EXPECT_FALSE(BusyGuard::instance().isBusy());

    // Once it has returned, the close is made again: the save question,
    // then the window goes unless the question was cancelled.
    QTRY_COMPARE_WITH_TIMEOUT(messages.shown.size(), size_t{1}, 5000);
    EXPECT_NE(messages.shown[0].text.find("Do you want to save your changes?"), std::string::npos)
        << messages.shown[0].text;
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->Frame().isVisible(), !GetParam().closes);
    EXPECT_EQ(app.GetActiveDesign() != nullptr, !GetParam().closes);
    EXPECT_FALSE(app.IsCloseWaitingForComputation());
}

const CloseCase kCloseCases[] = {
    {"ComputationWithCancelThenNoSave", false, true, IDNO, true},
    {"ComputationWithoutCancelThenNoSave", false, false, IDNO, true},
    {"ComputationWithCancelThenCancelTheQuestion", false, true, IDCANCEL, false},
    {"ExitCommandDuringComputationWithCancel", true, true, IDNO, true},
};

INSTANTIATE_TEST_SUITE_P(Close, CloseDuringComputation, ::testing::ValuesIn(kCloseCases),
                         [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

}  // namespace
