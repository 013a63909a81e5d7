/*
 * Runs the linked tests, registering the core classes first so that tests can rely on them.
 */
#include <gtest/gtest.h>

#include "core/register_classes.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    registerCoreClasses();
    return RUN_ALL_TESTS();
}
