#include <gtest/gtest.h>

#include "machining/toolpath_manager.h"
#include "postp/register_classes.h"
#include "postp/toolpath_saver.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    registerPostpClasses();
    // The program's job, as the composition root would make it; a case that
    // needs a job of its own scopes a fresh one.
    ScopedToolpathManager toolpaths;
    ScopedSaverState saver;
    return RUN_ALL_TESTS();
}
