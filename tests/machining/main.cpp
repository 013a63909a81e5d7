#include <gtest/gtest.h>

#include "machining/register_classes.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    registerMachiningClasses();
    return RUN_ALL_TESTS();
}
