#include <gtest/gtest.h>

#include <QGuiApplication>

#include "cad/register_classes.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // The 2D view paints text (tips) and needs the font database.
    QGuiApplication application(argc, argv);
    registerCadClasses();
    return RUN_ALL_TESTS();
}
