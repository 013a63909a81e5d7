#include <gtest/gtest.h>

#include "machining/register_classes.h"
#include "machining/toolpath_manager.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    registerMachiningClasses();
    // The program's job, as the composition root would make it; a case that
    // needs a job of its own scopes a fresh one.
    ScopedToolpathManager toolpaths;
    return RUN_ALL_TESTS();
}
