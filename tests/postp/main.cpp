#include <gtest/gtest.h>

#include "postp/register_classes.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    registerPostpClasses();
    return RUN_ALL_TESTS();
}
