#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/drawable_list.h"
#include "core/session_state.h"
#include "machining/toolpath_manager.h"
#include "platform/crash_handler.h"
#include "tests/support/run_program.h"
#include "tests/ui/view3d/gl_exit_child.h"
#include "ui/main_frame.h"
#include "ui/view3d_window.h"
#include "view3d/drawable_relief.h"
#include "view3d/graphics_view.h"

int runGlExitChild(int argc, char** argv)
{
    utCrashHandler::Install("DroviaPro");
    QApplication application(argc, argv);
    ScopedToolpathManager toolpaths;  // the job the main window watches
    ScopedSessionState session;       // the session the 3D view's switches live in
    int drawn = 0;
    {
        rlfDrawableRelief relief(40, 20, 40.0f, 20.0f);
        relief.SetMaterialZRange(0.0f, 5.0f);
        relief.ResetHeights(0.0f, true);
        z3kDrawableList::Global().Add(&relief, false, false);
        auto frame = std::make_unique<MainFrame>();
        frame->resize(640, 480);
        frame->show();
        if (QTest::qWaitForWindowExposed(frame.get())) {
            z3kGraphicsView* view = ShowOrCreate3dView(*frame);
            if (view != nullptr && QTest::qWaitForWindowExposed(view) && view->CanPaint())
                drawn = view->grabFramebuffer().isNull() ? 0 : 1;
        }
        frame->GetMdiClient()->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        frame.reset();
        z3kDrawableList::Global().Remove(&relief, false);
    }
    // Nothing drawn would make the exit prove nothing.
    return drawn == 1 ? 0 : 3;
}

// A sanitizer-built session that showed the 3D view ends with 0: the GL
// driver's bytes kept for the process are still matched by the leak
// suppressions at exit, and nothing waits on a crash box. The child runs
// under `timeout`, so a session that hangs fails here instead of stalling.
TEST(View3dExit, ASessionThatShowedThe3dViewExitsWithZero)
{
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asanOptions =
        "ASAN_OPTIONS=" + (asan != nullptr ? std::string(asan) + ":" : std::string()) + "detect_leaks=1";
    const ProgramRun run = runProgram({"env", asanOptions, "timeout", "-k", "10", "240", program, kGlExitChildOption},
                                      true);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("LeakSanitizer"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("crash report"), std::string::npos) << run.output;
}
