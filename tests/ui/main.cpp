#include <gtest/gtest.h>

#include <QApplication>

#include <cstring>

#include "app/brantol_app.h"
#include "core/session_state.h"
#include "machining/toolpath_manager.h"
#include "postp/toolpath_saver.h"
#include "tests/ui/view3d/gl_exit_child.h"
#include "view3d/register_classes.h"

// One QApplication on the real (Xvfb) display serves every case; Qt Test's
// event functions drive the widgets.
int main(int argc, char** argv)
{
    // The 3D view's exit test runs this program again as a whole session.
    if (argc >= 2 && std::strcmp(argv[1], kGlExitChildOption) == 0) {
        return runGlExitChild(argc, argv);
    }
    testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    registerView3dClasses();
    // The program's job and session, as the composition root would make
    // them; a case that needs its own scopes a fresh one.
    ScopedToolpathManager toolpaths;
    ScopedSessionState session;
    ScopedSaverState saver;
    // Many cases start the program: its splash need not linger there.
    BrantolApp::SetSplashPause(std::chrono::milliseconds(0));
    return RUN_ALL_TESTS();
}
