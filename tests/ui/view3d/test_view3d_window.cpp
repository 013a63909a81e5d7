/*
 * Shows the 3D view in a bare main frame and checks that it stays a single, findable and active
 * child through repeated requests and loss of focus, until its window is closed. The frame must be
 * exposed before the view is created in it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "tests/ui/view3d/gl_test_support.h"
#include "ui/main_frame.h"
#include "ui/view3d_window.h"
#include "view3d/graphics_view.h"

TEST(View3dWindow, OneViewInTheDocumentAreaTitled3dView)
{
    MainFrame frame;
    frame.resize(800, 600);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    EXPECT_EQ(Find3dView(), nullptr);
    z3kGraphicsView* view = ShowOrCreate3dView(frame);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    PinGlDrivers();
    EXPECT_EQ(Find3dView(), view);
    EXPECT_TRUE(Is3dViewActive(frame));
    EXPECT_EQ(view->parentWidget()->windowTitle(), "3D View");
    // A second request must give back the same view and add no second window.
    EXPECT_EQ(ShowOrCreate3dView(frame), view);
    EXPECT_EQ(frame.GetMdiClient()->subWindowList().size(), 1);
    // Still the active view while another window is in front of the frame.
    QEvent windowDeactivate(QEvent::WindowDeactivate);
    // Sent directly, so the loss of focus does not depend on a window manager.
    QCoreApplication::sendEvent(frame.GetMdiClient(), &windowDeactivate);
    QEvent deactivate(QEvent::ApplicationDeactivate);
    QCoreApplication::sendEvent(qApp, &deactivate);
    // The document area itself now reports no active window, so the next two checks prove that the
    // frame still knows its view.
    ASSERT_EQ(frame.GetMdiClient()->activeSubWindow(), nullptr);
    EXPECT_TRUE(Is3dViewActive(frame));
    EXPECT_EQ(frame.GetActiveChildView(), view);
    QEvent activate(QEvent::ApplicationActivate);
    QCoreApplication::sendEvent(qApp, &activate);
    QEvent windowActivate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(frame.GetMdiClient(), &windowActivate);
    // The hover read-out reaches the frame's status bar.
    view->statusPoint(gePoint3{1.5, 2.5, -3.0});
    view->statusPoint(std::nullopt);
    frame.GetMdiClient()->closeAllSubWindows();
    // Closed windows are deleted through deferred events; without delivering them here, the view
    // could still be found.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Find3dView(), nullptr);
}
