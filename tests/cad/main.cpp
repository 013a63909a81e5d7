#include <gtest/gtest.h>

#include "cad/register_classes.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    registerCadClasses();
    return RUN_ALL_TESTS();
}
