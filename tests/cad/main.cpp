#include <gtest/gtest.h>

#include "cad/register_classes.h"
#include "core/register_classes.h"
#include "machining/register_classes.h"
#include "offset/register_classes.h"
#include "platform/persistent.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    registerPlatformClasses();
    registerCoreClasses();
    registerOffsetClasses();
    registerMachiningClasses();
    registerCadClasses();
    return RUN_ALL_TESTS();
}
