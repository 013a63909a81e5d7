#include <gtest/gtest.h>

#include "core/register_classes.h"
#include "machining/register_classes.h"
#include "offset/register_classes.h"
#include "platform/persistent.h"
#include "text/register_classes.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    registerPlatformClasses();
    registerCoreClasses();
    registerOffsetClasses();
    registerMachiningClasses();
    registerTextClasses();
    return RUN_ALL_TESTS();
}
