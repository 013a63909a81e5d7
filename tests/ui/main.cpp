#include <gtest/gtest.h>

#include <QApplication>

#include "text/register_classes.h"

// One QApplication on the real (Xvfb) display serves every case; Qt Test's
// event functions drive the widgets.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    registerTextClasses();
    return RUN_ALL_TESTS();
}
