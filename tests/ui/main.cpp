#include <gtest/gtest.h>

#include <QApplication>

#include "view3d/register_classes.h"

// One QApplication on the real (Xvfb) display serves every case; Qt Test's
// event functions drive the widgets.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    registerView3dClasses();
    return RUN_ALL_TESTS();
}
