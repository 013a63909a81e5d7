/*
 * Runs the linked GoogleTest cases, with the view3d classes registered beforehand.
 */
#include <gtest/gtest.h>

#include "view3d/register_classes.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    registerView3dClasses();
    return RUN_ALL_TESTS();
}
