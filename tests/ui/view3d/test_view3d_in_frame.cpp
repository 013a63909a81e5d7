// The 3D view as the user meets it in the main window: shown after a
// design's material was set, left for the drawing's tab and shown again, and
// fitted to a large sheet on its first show. The pictures are read back from
// the X server, so they are what the screen shows, not a fresh render.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <algorithm>

#include "../app/app_under_test.h"
#include "../app/document_tabs.h"
#include "cad/toolpath_form.h"
#include "core/app_profile.h"
#include "core/contour.h"
#include "core/contour_group.h"
#include "generated/command_ids.h"
#include "generated/control_ids.h"
#include "machining/pocket_toolpath.h"
#include "machining/toolpath_manager.h"
#include "offset/voronoi_driver.h"
#include "tests/machining/toolpath_fixtures.h"
#include "tests/ui/view3d/gl_test_support.h"
#include "tests/ui/view3d/screen_grab.h"
#include "tests/ui/view3d/small_pocket.h"
#include "ui/form_binding.h"
#include "ui/main_frame.h"
#include "ui/simulation_form_widget.h"
#include "ui/view3d_window.h"
#include "view3d/drawable_relief.h"
#include "view3d/graphics_view.h"
#include "view3d/preview_settings.h"

namespace {

class View3dInFrame : public testing::Test, public AppUnderTest<MainFrameSeam> {
protected:
    View3dInFrame()
    {
        z3kPreview() = {};
        WriteAppProfileBool("Shading", "AnimateSimulation", false);
        Start();
    }
    ~View3dInFrame() override
    {
        CSimulationForm::DeleteSimulationRelief();
        z3kPreview() = {};
    }

    // How the 3D view is first shown: the preview command; a Calculate that
    // swaps to the 3D view and its preview form; a Calculate that shows the
    // view alone (drilling without 2D previews). A Calculate makes the
    // material's block first when there is none.
    // The view may also be on screen already, without the block, when a
    // Calculate makes it.
    enum class Route { Preview, CalculateWithPreviewForm, CalculateViewOnly, ViewThenCalculate };

    // A new design with a material of the given size, the main window on
    // screen and the 3D view shown by the route.
    z3kGraphicsView* ShowWithMaterial(double width, double height, double thickness, Route route = Route::Preview)
    {
        if (NewDesignWithMaterialAccepted() == nullptr)
            return nullptr;
        MainFrame& main = frame->Frame();
        EXPECT_TRUE(app.JobMaterialBlock().Set(true, width, height, thickness, mcXYOriginBottomLeft, {0.0, 0.0},
                                               mcZOriginTop));
        main.resize(1100, 760);
        main.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&main));
        // What the material form and the window posted runs now, as the
        // program's event loop runs it before the user's next click.
        app.Router().RunPosted();
        Settle();
        const uiToolpathFormEnvironment& forms = uiToolpathForms();
        if (route == Route::Preview) {
            EXPECT_TRUE(app.Router().Route(ID_SIMULATE_TOOLPATHS));
        } else {
            if (!forms.simulationExists || !forms.simulate || !forms.showSimulation || !forms.show3dView) {
                ADD_FAILURE() << "the toolpath forms' environment lacks a hook";
                return nullptr;
            }
            if (route == Route::ViewThenCalculate) {
                forms.show3dView();
                Settle();
            }
            EXPECT_FALSE(forms.simulationExists());
            if (!forms.simulationExists())
                forms.simulate();
            EXPECT_TRUE(forms.simulationExists());
            if (route == Route::CalculateWithPreviewForm)
                forms.showSimulation();
            else
                forms.show3dView();
        }
        app.Router().RunPosted();
        z3kGraphicsView* view = Find3dView();
        if (view == nullptr)
            return nullptr;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view));
        PinGlDrivers();
        Settle();
        return view;
    }

    static void Settle()
    {
        for (int i = 0; i < 10; ++i) {
            QApplication::processEvents();
            QTest::qWait(30);
        }
    }

    // Clicks the document area's tab of the window holding the widget.
    void ClickTabOf(QWidget* view) { clickDocumentTabOf(frame->Frame().GetMdiClient(), view, Settle); }

    QWidget* DrawingWindow()
    {
        for (QMdiSubWindow* window : frame->Frame().GetMdiClient()->subWindowList())
            if (Find3dView() == nullptr || !window->isAncestorOf(Find3dView()))
                return window->widget();
        return nullptr;
    }

    // A sign blank several hundred millimetres wide lies wholly inside the
    // view and fills a good part of it the first time the view shows it.
    void ExpectFitsALargeSheetOnItsFirstShow(Route route)
    {
        ASSERT_TRUE(started);
        const double width = 900.0, height = 450.0, thickness = 18.0;
        z3kGraphicsView* view = ShowWithMaterial(width, height, thickness, route);
        ASSERT_NE(view, nullptr);
        ASSERT_NE(z3kSimulationBlock(), nullptr);
        const z3kViewCamera& camera = view->Camera();
        ASSERT_GT(camera.Width(), 0);
        int left = camera.Width(), right = -1, top = camera.Height(), bottom = -1;
        for (double x : {0.0, width})
            for (double y : {0.0, height})
                for (double z : {0.0, -thickness}) {
                    const z3kPixel pixel = camera.ProjectPoint({x, y, z});
                    EXPECT_GE(pixel.x, 0) << x << ", " << y << ", " << z;
                    EXPECT_LT(pixel.x, camera.Width()) << x << ", " << y << ", " << z;
                    EXPECT_GE(pixel.y, 0) << x << ", " << y << ", " << z;
                    EXPECT_LT(pixel.y, camera.Height()) << x << ", " << y << ", " << z;
                    left = std::min(left, pixel.x);
                    right = std::max(right, pixel.x);
                    top = std::min(top, pixel.y);
                    bottom = std::max(bottom, pixel.y);
                }
        EXPECT_TRUE(right - left > camera.Width() / 2 || bottom - top > camera.Height() / 2)
            << "the sheet spans " << right - left << " x " << bottom - top << " of " << camera.Width() << " x "
            << camera.Height();
        // On screen: the middle of the sheet is the block, its surroundings the background.
        const QImage picture = DrawnOnScreen(view);
        EXPECT_LT(BlackShare(picture), 0.05);
        const QRgb corner = picture.pixel(2, picture.height() - 3) & 0xFFFFFF;
        const QRgb middle = picture.pixel((left + right) / 2, (top + bottom) / 2) & 0xFFFFFF;
        EXPECT_NE(middle, corner);
    }

    MainFrameSeam*& seam = frame;
};

}  // namespace

TEST_F(View3dInFrame, StaysDrawnAfterTheDrawingTabWasShownAndThroughASimulation)
{
    ASSERT_TRUE(started);
    z3kGraphicsView* view = ShowWithMaterial(60.0, 30.0, 5.0);
    ASSERT_NE(view, nullptr);
    QWidget* drawing = DrawingWindow();
    ASSERT_NE(drawing, nullptr) << "a new design has its drawing's window";
    EXPECT_LT(BlackShare(DrawnOnScreen(view)), 0.05) << "the first show";

    // The user's zoom outlives the tabs.
    view->OnMouseWheel(0, 120);
    Settle();
    const double zoomedWidth = view->Camera().ExtentWidth();
    for (int round = 0; round < 2; ++round) {
        ClickTabOf(drawing);
        ASSERT_TRUE(drawing->isVisible());
        ClickTabOf(view);
        ASSERT_TRUE(view->isVisible());
        const QImage back = DrawnOnScreen(view);
        // The sheet's middle shows the block, not the background alone.
        const QRgb middle = back.pixel(back.width() / 2, back.height() / 2);
        EXPECT_NE(middle & 0xFFFFFF, back.pixel(back.width() / 2, 2) & 0xFFFFFF) << "round " << round;
        EXPECT_DOUBLE_EQ(view->Camera().ExtentWidth(), zoomedWidth) << "round " << round;
    }

    // A simulation after the tab switch still draws into the view.
    mcToolpathManager::Global().AddToolpath(SmallPocket());
    auto* form = dynamic_cast<CSimulationFormWidget*>(seam->Frame().ToolpathHost().GetCurrentForm());
    ASSERT_NE(form, nullptr);
    QTest::mouseClick(uiFindControl<QPushButton>(form, IDC_PREVIEW_TOOLPATH.value), Qt::LeftButton);
    Settle();
    EXPECT_LT(BlackShare(DrawnOnScreen(view)), 0.05) << "after the simulation";
    ClickTabOf(drawing);
    ClickTabOf(view);
    EXPECT_LT(BlackShare(DrawnOnScreen(view)), 0.05) << "after the simulation and the tabs";
}

TEST_F(View3dInFrame, ACalculateShowingTheViewAloneFitsALargeSheet)
{
    ExpectFitsALargeSheetOnItsFirstShow(Route::CalculateViewOnly);
}

TEST_F(View3dInFrame, ACalculateShowingThePreviewFitsALargeSheet)
{
    ExpectFitsALargeSheetOnItsFirstShow(Route::CalculateWithPreviewForm);
}

TEST_F(View3dInFrame, ThePreviewCommandFitsALargeSheet)
{
    ExpectFitsALargeSheetOnItsFirstShow(Route::Preview);
}

TEST_F(View3dInFrame, AViewShownBeforeTheMaterialsBlockFitsTheSheetOnceItIsMade)
{
    ExpectFitsALargeSheetOnItsFirstShow(Route::ViewThenCalculate);
}
