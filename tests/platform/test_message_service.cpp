/*
 * Checks message boxes and progress bars that are reached through services, both with fakes and
 * with nothing installed. A fake takes the service's place while it lives, records what it is
 * asked to show and gives the answers set on it. Without a message service the default button
 * answers and the text goes to the log, so code that asks a question still runs headless.
 */
#include <gtest/gtest.h>

#include "platform/message_service.h"
#include "platform/progress.h"
#include "platform/services.h"
#include "support/counting_progress_bar.h"
#include "support/fake_progress_service.h"
#include "support/recording_log_sink.h"
#include "support/recording_message_service.h"

namespace {

TEST(MessageService, ButtonsAndDefaults)
{
    struct Case {
        unsigned style;
        std::vector<int> buttons;
        int defaultButton;
    };
    // MB_YESNO with MB_DEFBUTTON3 names a third button where there are two, and the default falls
    // back to the first, IDYES.
    const Case cases[] = {
        {MB_OK, {IDOK}, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, {IDOK, IDCANCEL}, IDCANCEL},
        {MB_YESNO | MB_USERICON, {IDYES, IDNO}, IDYES},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, {IDYES, IDNO, IDCANCEL}, IDCANCEL},
        {MB_YESNO | MB_DEFBUTTON3, {IDYES, IDNO}, IDYES},
        {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, IDRETRY},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, {IDABORT, IDRETRY, IDIGNORE}, IDRETRY},
    };
    for (const Case& c : cases) {
        MessageButtons buttons = messageButtons(c.style);
        // Only the first count entries of ids are compared.
        EXPECT_EQ(std::vector<int>(buttons.ids, buttons.ids + buttons.count), c.buttons) << c.style;
        EXPECT_EQ(defaultMessageButton(c.style), c.defaultButton) << c.style;
    }
    // The values callers compare against.
    EXPECT_EQ(IDYES, 6);
    EXPECT_EQ(MB_USERICON | MB_YESNO, 0x84u);
    EXPECT_EQ(MB_USERICON | MB_OKCANCEL | MB_DEFBUTTON2, 0x181u);
}

TEST(MessageService, PlainBoxThroughTheService)
{
    RecordingMessageService messages;
    // The answer the fake gives to the box shown next.
    messages.answers = {IDCANCEL};
    EXPECT_EQ(showPlainMessage("Invalid", MB_OKCANCEL), IDCANCEL);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].kind, MessageKind::Plain);
    EXPECT_EQ(messages.shown[0].caption, "Brantol Halix");
    EXPECT_EQ(messages.shown[0].iconId, 0);
}

TEST(MessageService, FakeRestoresThePreviousService)
{
    RecordingMessageService outer;
    {
        RecordingMessageService inner;
        showPlainMessage("inner");
        EXPECT_EQ(inner.shown.size(), 1u);
    }
    showPlainMessage("outer");
    EXPECT_EQ(outer.lastText(), "outer");
    // One message, not two: the inner fake kept its own from reaching this one.
    EXPECT_EQ(outer.shown.size(), 1u);
}

// A service the program cannot run without stops it with what is missing,
// and is handed out as it is once installed.
TEST(Services, RequiredServiceStopsWhenMissing)
{
    // A type local to this test has a service slot of its own, which no other code can have
    // filled.
    struct Needed {
        int value = 7;
    };
    // The dying call runs in a child process, so the test goes on after it. The text is matched
    // against what the child wrote to stderr.
    EXPECT_DEATH(Services<Needed>::required("no needed service is installed"), "no needed service is installed\n");
    Needed needed;
    ScopedService<Needed> installed(&needed);
    // Addresses are compared: the installed object itself is handed out, not a copy.
    EXPECT_EQ(&Services<Needed>::required("unused"), &needed);
}

TEST(MessageService, WithoutServiceTheDefaultButtonAnswers)
{
    ASSERT_EQ(Services<MessageService>::get(), nullptr);
    RecordingLogSink log;
    // The second of yes, no and cancel is no.
    EXPECT_EQ(showPlainMessage("headless", MB_YESNOCANCEL | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(log.text(LogLevel::Warning), "Brantol Halix: headless\n");
}

TEST(Progress, HeadlessBarWithoutService)
{
    // Without a service there is still a bar to call, so callers need no null check. It is never
    // cancelled here, and pumping messages reports that work may go on.
    auto bar = createStatusProgressBar({});
    bar->StepIt(5);
    EXPECT_FALSE(bar->IsCancelled());
    EXPECT_TRUE(PumpWaitingMessages());
}

TEST(Progress, FakeCancelsAfterSteps)
{
    FakeProgressService progress;
    // The third StepIt cancels; after two the bar still runs.
    progress.cancelAfterSteps = 3;
    StatusProgressOptions options;
    options.caption = "Working";
    options.bounce = true;
    auto bar = createStatusProgressBar(options);
    ASSERT_EQ(progress.liveBarCount(), 1);
    EXPECT_EQ(progress.bars[0]->options.caption, "Working");
    bar->StepIt(1);
    bar->StepIt(1);
    EXPECT_FALSE(bar->IsCancelled());
    bar->StepIt(1);
    EXPECT_TRUE(bar->IsCancelled());
    bar->SetPos(500, true);
    // 500 is held at the end of the range, 100.
    EXPECT_EQ(progress.bars[0]->position, 100);
    progress.quitRequested = true;
    // False tells the caller that the program is asked to quit.
    EXPECT_FALSE(PumpWaitingMessages());
    bar.reset();
    EXPECT_EQ(progress.liveBarCount(), 0);
}

TEST(Progress, CountingBarStopsAfterUpdates)
{
    CountingProgressBar progress;
    // Update and SetPercent count alike, so the SetPercent below is the second update and returns
    // false.
    progress.stopAfterUpdates = 2;
    utProgressBar& bar = progress;
    EXPECT_TRUE(bar.Update());
    EXPECT_FALSE(bar.IsCancelled());
    EXPECT_FALSE(bar.SetPercent(50));
    EXPECT_TRUE(bar.IsCancelled());
    // The percent is recorded even by the call that says stop.
    EXPECT_EQ(progress.lastPercent, 50);
}

}  // namespace
