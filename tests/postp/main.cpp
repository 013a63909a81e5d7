#include <gtest/gtest.h>

#include "platform/persistent.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    registerPlatformClasses();
    return RUN_ALL_TESTS();
}
