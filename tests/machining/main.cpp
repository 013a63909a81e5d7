#include <gtest/gtest.h>

#include "core/session_state.h"
#include "machining/register_classes.h"
#include "machining/toolpath_manager.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    registerMachiningClasses();
    // The program's job and session, as the composition root would make
    // them; a case that needs its own scopes a fresh one.
    ScopedToolpathManager toolpaths;
    ScopedSessionState session;
    return RUN_ALL_TESTS();
}
