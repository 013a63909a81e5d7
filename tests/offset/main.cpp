/*
 * Registers the offset classes before any test runs, after GoogleTest has taken its arguments.
 */
#include <gtest/gtest.h>

#include "offset/register_classes.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    registerOffsetClasses();
    return RUN_ALL_TESTS();
}
