#include <gtest/gtest.h>

#include <QApplication>

#include "cad/register_classes.h"
#include "core/register_classes.h"
#include "machining/register_classes.h"
#include "offset/register_classes.h"
#include "platform/persistent.h"

// One QApplication on the real (Xvfb) display serves every case; Qt Test's
// event functions drive the widgets.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    registerPlatformClasses();
    registerCoreClasses();
    registerOffsetClasses();
    registerMachiningClasses();
    registerCadClasses();
    return RUN_ALL_TESTS();
}
