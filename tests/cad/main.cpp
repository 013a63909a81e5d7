#include <gtest/gtest.h>

#include <QGuiApplication>

#include "cad/register_classes.h"
#include "core/session_state.h"
#include "machining/toolpath_manager.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // The 2D view paints text (tips) and needs the font database; it never
    // shows a window, so no display is needed, test discovery included.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication application(argc, argv);
    registerCadClasses();
    // The program's job and session, as the composition root would make
    // them; a case that needs its own scopes a fresh one.
    ScopedToolpathManager toolpaths;
    ScopedSessionState session;
    return RUN_ALL_TESTS();
}
