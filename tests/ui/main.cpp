#include <gtest/gtest.h>

#include <QApplication>

#include "app/brantol_app.h"
#include "view3d/register_classes.h"

// One QApplication on the real (Xvfb) display serves every case; Qt Test's
// event functions drive the widgets.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    registerView3dClasses();
    // Many cases start the program: its splash need not linger there.
    BrantolApp::SetSplashPause(std::chrono::milliseconds(0));
    return RUN_ALL_TESTS();
}
