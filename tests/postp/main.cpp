#include <gtest/gtest.h>

#include "core/session_state.h"
#include "machining/toolpath_manager.h"
#include "postp/register_classes.h"
#include "postp/toolpath_saver.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    registerPostpClasses();
    // The program's job and session, as the composition root would make
    // them; a case that needs its own scopes a fresh one.
    ScopedToolpathManager toolpaths;
    ScopedSessionState session;
    ScopedSaverState saver;
    return RUN_ALL_TESTS();
}
