#include <gtest/gtest.h>

#include "text/register_classes.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    registerTextClasses();
    return RUN_ALL_TESTS();
}
