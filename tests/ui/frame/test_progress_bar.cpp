/*
 * Checks the progress bar that sits in the main window's status bar, the service that pumps events
 * during long work, and the progress object that uses both. Time never passes by itself for these
 * objects: tests move the tick count, which drives the sweep and the pumping, and the wall clock,
 * which drives the estimate. Both reach the code through environment(), whose callbacks point into
 * the fixture, so a bar or service must not outlive its test.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include "machining/job_material.h"
#include "offset/geometry_progress.h"
#include "ui/frame/frame_test_support.h"
#include "ui/main_frame.h"
#include "ui/progress_bar.h"

namespace {

class ManualTicks : public utTickClock {
public:
    // Gives the same time until a test adds to it, so results do not depend on how fast the
    // machine runs.
    uint64_t NowMs() const override { return now; }
    uint64_t now = 1000;
};

// The application services of the window: the bars follow enableBars.
class FrameServices : public mcJobApplicationServices {
public:
    explicit FrameServices(MainFrame& frame) : m_frame(frame) {}
    // Calls the base first to keep its own handling, then passes the same state on to the window.
    void enableBars(bool enable) override
    {
        mcJobApplicationServices::enableBars(enable);
        m_frame.EnableBars(enable);
    }

private:
    MainFrame& m_frame;
};

struct ProgressBarTest : public testing::Test {
    // Goes to the working layout before showing, because the start page hides the status bar the
    // bars live in. A constructor cannot use ASSERT, hence the EXPECT.
    ProgressBarTest()
    {
        frame.resize(1000, 700);
        frame.SetNoDocumentLayout(false);
        frame.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&frame));
    }

    // Each call builds a new value, so a test can replace one callback without touching another
    // bar's environment.
    uiProgressEnvironment environment()
    {
        uiProgressEnvironment env;
        env.statusBar = [this] { return frame.statusBar(); };
        env.ticks = &ticks;
        env.now = [this] { return wallClock; };
        return env;
    }

    // Declared before the window and therefore destroyed after it, so the window has a poster for
    // its whole life.
    RecordingCommandPoster poster;
    MainFrame frame;
    ManualTicks ticks;
    std::time_t wallClock = 1'800'000'000;
};

}  // namespace

TEST_F(ProgressBarTest, PercentIsClampedAndShownInThePane)
{
    StatusBarProgressService service(environment());
    ScopedService<ProgressService> slot(&service);
    CSkinProgress bar(environment(), "Calculating", 100, 1, true);
    EXPECT_TRUE(bar.HasWindow());
    EXPECT_TRUE(bar.isVisible());
    ASSERT_NE(bar.CancelButton(), nullptr);
    EXPECT_TRUE(bar.CancelButton()->isVisible());
    // Out of range values are clamped, not refused: -5 becomes 0 and 150 becomes 100, and the text
    // uses the clamped figure. The answer stays true, since false is reserved for a cancelled run.
    EXPECT_TRUE(bar.SetPercent(-5));
    EXPECT_EQ(bar.Position(), 0);
    EXPECT_EQ(frame.PaneText(0), "Calculating (0%)");
    EXPECT_TRUE(bar.SetPercent(150));
    EXPECT_EQ(bar.Position(), 100);
    EXPECT_EQ(frame.PaneText(0), "Calculating (100%)");
    // The bar sits right of the text, the button at the pane's right end.
    EXPECT_GT(bar.geometry().left(), 0);
    // QRect::right() is the last pixel inside the bar, so adding 1 means the button starts
    // directly beside it, without gap or overlap.
    EXPECT_EQ(bar.CancelButton()->geometry().left(), bar.geometry().right() + 1);
}

TEST_F(ProgressBarTest, CancelBeepsOnceAndEveryLaterReportAnswersFalse)
{
    StatusBarProgressService service(environment());
    ScopedService<ProgressService> slot(&service);
    CSkinProgress bar(environment(), "Calculating", true, true, 2000);
    EXPECT_TRUE(bar.Update());
    // The count is shared by all cancel buttons of the process, so only the difference from this
    // value says anything.
    const int beeps = uiCancelButton::BeepCount();
    QTest::mouseClick(bar.CancelButton(), Qt::LeftButton);
    // The second click must change nothing: the beep count rises by one in total.
    QTest::mouseClick(bar.CancelButton(), Qt::LeftButton);
    EXPECT_EQ(uiCancelButton::BeepCount(), beeps + 1);
    for (int i = 0; i < 3; ++i) {
        // Moves past the pumping interval, so the refusal is tested on reports that do their full
        // work. Perfectly valid percentages are refused too.
        ticks.now += 50;
        EXPECT_FALSE(bar.Update());
        EXPECT_FALSE(bar.SetPercent(10 * i));
        EXPECT_TRUE(bar.IsCancelled());
    }
}

TEST_F(ProgressBarTest, TheBusySweepMovesWithTimeOnly)
{
    CSkinProgress bar(environment(), "Calculating", true, true, 2000);
    bar.StepIt(1);
    // No time has passed since the start, so a step alone does not move the bar.
    EXPECT_EQ(bar.Position(), 0);
    ticks.now += 20;
    bar.StepIt(1);
    EXPECT_EQ(bar.Position(), 1);
    // The sweep takes 2000 ms for 100 positions, or 20 ms for each. The 20 ms above gave position
    // 1; 200 ms more add 10, which makes 11.
    ticks.now += 200;
    bar.StepIt(1);
    EXPECT_EQ(bar.Position(), 11);
    const auto [start, end] = bar.BarExtent();
    EXPECT_LE(start, end);
    EXPECT_LE(end, bar.width());
}

TEST_F(ProgressBarTest, ALongMessageEndsWithAnEllipsis)
{
    CSkinProgress bar(environment(), std::string(400, 'W') + " and more", 100, 0, true);
    const QString text = frame.PaneText(0);
    EXPECT_TRUE(text.endsWith("...")) << text.toStdString();
    // An empty message becomes a single space in the pane. The newer bar sets the text even though
    // the first one still exists.
    CSkinProgress empty(environment(), "", 100, 0, false);
    EXPECT_EQ(frame.PaneText(0), " ");
    EXPECT_EQ(empty.CancelButton(), nullptr);
}

TEST_F(ProgressBarTest, ModeTwoEstimatesTheRemainingTime)
{
    CSkinProgress bar(environment(), "Simulating", 100, 2, false);
    // After 600 seconds half of the 100 steps are done, so the other half should take 600 * 50 /
    // 50 = 600 seconds, shown as 00:10:00.
    wallClock += 600;
    bar.SetPos(50, true);
    const QString text = frame.PaneText(0);
    EXPECT_TRUE(text.contains("50% / 50% - 00:10:00 - ")) << text.toStdString();
}

TEST_F(ProgressBarTest, WithoutAStatusBarReportsOnlyPump)
{
    uiProgressEnvironment env = environment();
    // Without a status bar there is nothing to draw on. Reports still answer true so that the work
    // goes on, but the position stays at 0.
    env.statusBar = [] { return nullptr; };
    CSkinProgress bar(env, "Calculating", 100, 1, true);
    EXPECT_FALSE(bar.HasWindow());
    EXPECT_TRUE(bar.SetPercent(50));
    EXPECT_EQ(bar.Position(), 0);
    EXPECT_FALSE(bar.IsCancelled());
}

TEST_F(ProgressBarTest, AfterTheBarThePaneReadsReadyAndTheBarsAreEnabled)
{
    StatusBarProgressService service(environment());
    ScopedService<ProgressService> slot(&service);
    FrameServices application(frame);
    ScopedService<ApplicationServices> applicationSlot(&application);
    {
        // The inner block is the point of the test: creating the object disables the bars, and its
        // end must enable them and restore the text.
        vdProgress progress("Calculating offsets");
        EXPECT_FALSE(frame.menuBar()->isEnabled());
        EXPECT_FALSE(frame.DrawingHost().isEnabled());
        EXPECT_TRUE(frame.PaneText(0).startsWith("Calculating offsets"));
        EXPECT_NE(frame.statusBar()->findChild<CSkinProgress*>(), nullptr);
        ticks.now += 100;
        EXPECT_TRUE(progress.Update());
    }
    EXPECT_EQ(frame.PaneText(0), "Ready");
    EXPECT_TRUE(frame.menuBar()->isEnabled());
    EXPECT_TRUE(frame.DrawingHost().isEnabled());
    // The cancel button is a widget beside the bar, so it is checked separately that none is left
    // behind.
    EXPECT_EQ(frame.statusBar()->findChild<uiCancelButton*>(), nullptr);
}

TEST_F(ProgressBarTest, EventsArePumpedAtMostEveryTwentyMilliseconds)
{
    StatusBarProgressService service(environment());
    int fired = 0;
    QTimer::singleShot(0, &frame, [&fired] { ++fired; });
    // The first pump is not held back by the interval, so the zero timer fires at once.
    EXPECT_TRUE(service.pumpWaitingMessages());
    EXPECT_EQ(fired, 1);
    QTimer::singleShot(0, &frame, [&fired] { ++fired; });
    ticks.now += 5;
    // Only 5 ms have passed, less than 20, so no events run, yet the answer is still true. The
    // timer waits until 25 ms have gone by.
    EXPECT_TRUE(service.pumpWaitingMessages());
    EXPECT_EQ(fired, 1);
    ticks.now += 20;
    EXPECT_TRUE(service.pumpWaitingMessages());
    EXPECT_EQ(fired, 2);
}

TEST_F(ProgressBarTest, AQuitDuringAComputationEndsTheMainLoopOnceItReturns)
{
    frame.hide();
    StatusBarProgressService service(environment());
    ScopedService<ProgressService> slot(&service);
    bool answeredFalse = false;
    bool finished = false;
    // Stands for a long computation started from the main loop: it runs inside exec() and pumps
    // events itself.
    QTimer::singleShot(0, [&] {
        // Queued, so the quit arrives only when the loop below pumps, in the middle of the work.
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
        for (int i = 0; i < 50 && !answeredFalse; ++i) {
            // Steps of 25 ms exceed the 20 ms interval, so each call really pumps. The limit of 50
            // turns keeps a lost quit from looping forever.
            ticks.now += 25;
            answeredFalse = !PumpWaitingMessages();
        }
        // Every later report answers false too.
        ticks.now += 25;
        answeredFalse = answeredFalse && !PumpWaitingMessages();
        finished = true;
    });
    // A guard in case the quit were lost.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    guard.start(10000);
    // A quit ends with 0 and the guard with 7, so the code tells whether the quit seen during the
    // work also reached the main loop.
    const int code = QCoreApplication::exec();
    EXPECT_TRUE(finished);
    EXPECT_TRUE(answeredFalse);
    EXPECT_EQ(code, 0);
}
