#include <gtest/gtest.h>

#include "core/session_state.h"
#include "view3d/register_classes.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    registerView3dClasses();
    // The session, as the composition root would make it; a case that
    // needs one of its own scopes a fresh one.
    ScopedSessionState session;
    return RUN_ALL_TESTS();
}
