// Every way a file is opened ends in the window File New gives: the design's
// 2D view is the document window in front, titled by the file, showing its
// vectors, and a click on a vector selects it; Display 2D View brings the
// view back from the 3D view. On the opened design, menu commands reach the
// window the user sees: a toolpath form opens in sight, and Zoom Extents
// fits the 2D view while a 3D view stands behind it.

#include <gtest/gtest.h>

#include <QAction>
#include <QDropEvent>
#include <QMenu>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app_under_test.h"
#include "opened_files.h"
#include "tests/ui/view3d/gl_test_support.h"
#include "cad/view.h"
#include "core/app_profile.h"
#include "generated/dialog_ids.h"
#include "generated/string_ids.h"
#include "machining/material_block.h"
#include "machining/toolpath_manager.h"
#include "ui/profile_form_widget.h"
#include "ui/sheet_form_widget.h"
#include "ui/task_panel.h"
#include "ui/view2d_pane.h"
#include "ui/view2d_widget.h"

using namespace openedfiles;

namespace {

enum class OpenRoute { FileOpen, StartPageOpen, RecentFile, DroppedFile, CommandLine };
enum class FileKind { Design, Drawing };

struct OpenCase {
    const char* name;
    OpenRoute route;
    FileKind kind;
};

class OpenRoutes : public ::testing::TestWithParam<OpenCase>, public AppUnderTest<MainFrameSeam> {
protected:
    OpenRoutes()
    {
        const OpenCase& c = GetParam();
        path = (folder / (c.kind == FileKind::Design ? "door.dqz" : "door.dxf")).string();
        if (c.kind == FileKind::Design) {
            writeDesign(path);
        } else {
            writeDrawing(path);
        }
        if (c.route == OpenRoute::RecentFile) {
            WriteAppProfileString("Recent File List", "File1", path);
        }
    }

    MainFrame& mainFrame() { return frame->Frame(); }

    // The start page's link with the command id, or null.
    BrantolTaskPanelLink* startPageLink(int groupId, int commandId)
    {
        BrantolAppToolboxGroup* record = mainFrame().StartupHost().FindGroup(groupId);
        if (record == nullptr) {
            return nullptr;
        }
        for (BrantolTaskPanelLink* link : record->group->Links()) {
            if (link->GetID() == commandId) {
                return link;
            }
        }
        return nullptr;
    }

    void open(OpenRoute route)
    {
        switch (route) {
        case OpenRoute::FileOpen:
            dialogs.answers = {path};
            ASSERT_TRUE(app.Router().Route(ID_FILE_OPEN));
            break;
        case OpenRoute::StartPageOpen: {
            dialogs.answers = {path};
            BrantolTaskPanelLink* link = startPageLink(IDS_STARTUP_TASKS.value, ID_FILE_OPEN.value);
            ASSERT_NE(link, nullptr);
            QTest::mouseClick(link->Button(), Qt::LeftButton);
            break;
        }
        case OpenRoute::RecentFile: {
            BrantolTaskPanelLink* link = startPageLink(IDS_RECENT_FILES.value, ID_FILE_MRU_FILE1.value);
            ASSERT_NE(link, nullptr);
            QTest::mouseClick(link->Button(), Qt::LeftButton);
            break;
        }
        case OpenRoute::DroppedFile: {
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
            // The drag enters first: only the window that accepted it receives the drop.
            QDragEnterEvent enter(QPoint(200, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&mainFrame(), &enter);
            ASSERT_TRUE(enter.isAccepted());
            QDropEvent drop(QPointF(200, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&mainFrame(), &drop);
            break;
        }
        case OpenRoute::CommandLine:
            break;
        }
        app.Router().RunPosted();
        QCoreApplication::processEvents();
        app.Router().RunPosted();
    }

    // Chooses the menu entry as the user does: its menu opens (the entry
    // takes its update state), then the entry is clicked and the posted
    // command runs.
    void chooseMenuEntry(CommandId id)
    {
        QAction* action = mainFrame().MenuAction(id.value);
        ASSERT_NE(action, nullptr) << id.value;
        auto* menu = qobject_cast<QMenu*>(action->parent());
        ASSERT_NE(menu, nullptr);
        menu->popup(mainFrame().mapToGlobal(QPoint(0, 0)));
        QCoreApplication::processEvents();
        EXPECT_TRUE(action->isEnabled()) << "menu entry " << id.value << " is disabled";
        menu->hide();
        action->trigger();
        app.Router().RunPosted();
        QCoreApplication::processEvents();
    }

    // The active document window's 2D view widget, or null when another
    // window (or none) is in front.
    CadViewWidget* activeDrawingView()
    {
        QMdiSubWindow* active = mainFrame().GetMdiClient()->activeSubWindow();
        auto* pane = active != nullptr ? qobject_cast<CadViewPane*>(active->widget()) : nullptr;
        return pane != nullptr ? pane->viewWidget() : nullptr;
    }

    TempDir folder;
    std::string path;
};

TEST_P(OpenRoutes, EndInTheDrawingViewWithTheVectorsShownAndSelectable)
{
    const OpenCase& c = GetParam();
    ASSERT_TRUE(Start({}, c.route == OpenRoute::CommandLine ? std::vector<std::string>{path}
                                                             : std::vector<std::string>{}));
    ShowMainWindow();
    open(c.route);
    auto* design = app.GetActiveDesign();
    ASSERT_NE(design, nullptr) << messages.lastText() << " / shown " << messages.shown.size();
    EXPECT_EQ(design->GetPathName(), path);
    ASSERT_EQ(design->GetLayerManager().CountObjects(), 1);
    if (c.kind == FileKind::Drawing) {
        // A drawing comes with material over it, confirmed in its form.
        auto* sheet = dynamic_cast<SheetFormWidget*>(mainFrame().DrawingHost().GetCurrentForm());
        ASSERT_NE(sheet, nullptr) << "the drawing's material form";
        ASSERT_TRUE(sheet->OnAccept());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app.Router().RunPosted();
    }

    CadViewWidget* widget = activeDrawingView();
    ASSERT_NE(widget, nullptr) << "the 2D view is the window in front; windows: "
                               << mainFrame().GetMdiClient()->subWindowList().size() << ", current "
                               << (mainFrame().GetMdiClient()->currentSubWindow() != nullptr);
    EXPECT_EQ(&widget->view(), app.Frame()->DrawingView());
    EXPECT_EQ(widget->view().GetDocument(), design->Drawing());
    EXPECT_TRUE(widget->isVisible());
    EXPECT_EQ(mainFrame().GetMdiClient()->activeSubWindow()->windowTitle(), "door");
    EXPECT_TRUE(app.CanEditDrawing());

    // The rectangle's left edge, half-way up, lies inside the view and a click there selects it.
    const QPoint edge = widget->view().WorldToPixelPoint({kLeft, kBottom + kHeight / 2.0});
    ASSERT_TRUE(widget->rect().contains(edge)) << edge.x() << ", " << edge.y();
    QTest::mouseMove(widget, edge);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, edge);
    EXPECT_EQ(design->GetSelection().GetCount(), 1);
    // And it is drawn: the view's image differs along the edge from the empty area beside the material.
    const QImage& image = widget->view().GetImage();
    ASSERT_FALSE(image.isNull());
    const QPoint inside = widget->view().WorldToPixelPoint({kLeft + kWidth / 2.0, kBottom + kHeight / 2.0});
    EXPECT_NE(image.pixel(edge), image.pixel(inside));
}

const OpenCase kOpenCases[] = {
    {"FileOpenDesign", OpenRoute::FileOpen, FileKind::Design},
    {"FileOpenDrawing", OpenRoute::FileOpen, FileKind::Drawing},
    {"StartPageOpenDesign", OpenRoute::StartPageOpen, FileKind::Design},
    {"StartPageOpenDrawing", OpenRoute::StartPageOpen, FileKind::Drawing},
    {"RecentFileDesign", OpenRoute::RecentFile, FileKind::Design},
    {"RecentFileDrawing", OpenRoute::RecentFile, FileKind::Drawing},
    {"DroppedDesign", OpenRoute::DroppedFile, FileKind::Design},
    {"DroppedDrawing", OpenRoute::DroppedFile, FileKind::Drawing},
    {"CommandLineDesign", OpenRoute::CommandLine, FileKind::Design},
    {"CommandLineDrawing", OpenRoute::CommandLine, FileKind::Drawing},
};

INSTANTIATE_TEST_SUITE_P(Routes, OpenRoutes, ::testing::ValuesIn(kOpenCases),
                         [](const ::testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.name); });

class OpenedDesignViews : public OpenRoutes {
protected:
    // The case's design opened by its route, then the 3D view brought in
    // front of it.
    void openBehindTheThreeDView()
    {
        ASSERT_TRUE(Start());
        ShowMainWindow();
        open(GetParam().route);
        ASSERT_NE(app.GetActiveDesign(), nullptr) << messages.lastText();
        ASSERT_TRUE(app.Router().Route(ID_DISPLAY_3D_VIEW));
        QCoreApplication::processEvents();
        PinGlDrivers();
    }
};

// Display 2D View brings the opened design's view back in front of the 3D view.
TEST_P(OpenedDesignViews, DisplayTwoDViewBringsTheDrawingBackFromTheThreeDView)
{
    ASSERT_NO_FATAL_FAILURE(openBehindTheThreeDView());
    EXPECT_EQ(activeDrawingView(), nullptr) << "the 3D view is in front";
    EXPECT_TRUE(app.Is3dViewActive());
    ASSERT_TRUE(app.Router().Route(ID_DISPLAY_2D_VIEW));
    QCoreApplication::processEvents();
    ASSERT_NE(activeDrawingView(), nullptr);
    EXPECT_FALSE(app.Is3dViewActive());
}

// A click in the drawing leaves the toolpaths pane collapsed on its side
// strip; a toolpath form chosen from the menu must still come into sight.
TEST_P(OpenedDesignViews, AToolpathFormFromTheMenuShowsItsCollapsedPane)
{
    ASSERT_TRUE(Start());
    ShowMainWindow();
    open(GetParam().route);
    BrantolCadDoc* design = app.GetActiveDesign();
    ASSERT_NE(design, nullptr) << messages.lastText();
    CadViewWidget* widget = activeDrawingView();
    ASSERT_NE(widget, nullptr);
    const QPoint edge = widget->view().WorldToPixelPoint({kLeft, kBottom + kHeight / 2.0});
    ASSERT_TRUE(widget->rect().contains(edge));
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, edge);
    app.Router().RunPosted();
    QCoreApplication::processEvents();
    ASSERT_EQ(design->GetSelection().GetCount(), 1);
    ASSERT_TRUE(mainFrame().IsPaneCollapsed(MainFrame::kToolpathsPane));

    chooseMenuEntry(ID_PROFILE_TOOLPATH);
    auto* profile = dynamic_cast<uiProfileMachineFormWidget*>(mainFrame().ToolpathHost().GetCurrentForm());
    ASSERT_NE(profile, nullptr) << "the profile form in the toolpath panel";
    EXPECT_TRUE(mainFrame().IsPaneOpen(MainFrame::kToolpathsPane));
    EXPECT_FALSE(mainFrame().IsPaneCollapsed(MainFrame::kToolpathsPane));
    EXPECT_TRUE(profile->isVisible());
    // The drawing pane makes room, as when the strip's button is used.
    EXPECT_TRUE(mainFrame().IsPaneCollapsed(MainFrame::kDrawingPane));

    // Back in the drawing pane, the save form comes into sight the same way.
    ASSERT_TRUE(app.Router().Route(ID_SHOW_DRAWING_TAB));
    app.Router().RunPosted();
    ASSERT_TRUE(mainFrame().IsPaneCollapsed(MainFrame::kToolpathsPane));
    chooseMenuEntry(ID_SAVE_TOOLPATH);
    utTaskPanelDlg* saver = mainFrame().ToolpathHost().GetCurrentForm();
    ASSERT_NE(saver, nullptr);
    EXPECT_EQ(mainFrame().ToolpathHost().GetCurrentFormGroup()->GetID(), IDD_SAVE_TOOLPATH.value);
    EXPECT_TRUE(mainFrame().IsPaneOpen(MainFrame::kToolpathsPane));
    EXPECT_TRUE(saver->isVisible());
}

// View > Zoom Extents acts on the window in front: with a 3D view open
// behind it, the 2D view fits the material, bringing back a drawing the user
// had scrolled out of sight.
TEST_P(OpenedDesignViews, ZoomExtentsFitsTheTwoDViewInFrontOfAThreeDView)
{
    ASSERT_NO_FATAL_FAILURE(openBehindTheThreeDView());
    ASSERT_TRUE(app.Router().Route(ID_DISPLAY_2D_VIEW));
    QCoreApplication::processEvents();
    CadViewWidget* widget = activeDrawingView();
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(app.Frame()->Has3dView());

    const gePoint2 corners[] = {{kLeft, kBottom}, {kLeft + kWidth, kBottom + kHeight}};
    auto inView = [&](const gePoint2& point) {
        return widget->rect().contains(widget->view().WorldToPixelPoint(point));
    };
    // Far off to the side, zoomed in: the rectangle is out of sight.
    widget->view().ZoomToBox(geBox2({5000.0, 5000.0}, {5010.0, 5010.0}), 0.0);
    for (const gePoint2& corner : corners)
        ASSERT_FALSE(inView(corner));

    chooseMenuEntry(ID_ZOOM_TO_DRAWING);
    EXPECT_EQ(activeDrawingView(), widget) << "the 2D view stays in front";
    for (const gePoint2& corner : corners)
        EXPECT_TRUE(inView(corner)) << corner.x << ", " << corner.y;
    // The material box (0, 0)-(400, 300) fills the view along one side at least.
    const geBox2& visible = widget->view().GetVisibleBox();
    EXPECT_LE(visible.minX, 0.0);
    EXPECT_GE(visible.maxX, 400.0);
    EXPECT_LE(visible.minY, 0.0);
    EXPECT_GE(visible.maxY, 300.0);
    EXPECT_TRUE(visible.maxX - visible.minX < 500.0 || visible.maxY - visible.minY < 400.0)
        << visible.minX << ".." << visible.maxX << " x " << visible.minY << ".." << visible.maxY;
}

// A wheel turn that the task panel passes on reaches the 2D view's widget
// inside its window with the rulers: the view zooms.
TEST_P(OpenedDesignViews, AWheelTurnPassedOnByThePanelZoomsTheTwoDView)
{
    ASSERT_TRUE(Start());
    ShowMainWindow();
    open(GetParam().route);
    ASSERT_NE(app.GetActiveDesign(), nullptr) << messages.lastText();
    CadViewWidget* widget = activeDrawingView();
    ASSERT_NE(widget, nullptr);
    const geBox2 before = widget->view().GetVisibleBox();
    const QPoint centre = widget->mapToGlobal(widget->rect().center());
    // Away from the view the turn is dropped.
    const QPoint outside = mainFrame().mapToGlobal(QPoint(-50, -50));
    app.RouteMouseWheel(0, -120, outside.x(), outside.y());
    EXPECT_EQ(widget->view().GetVisibleBox().maxX, before.maxX);
    app.RouteMouseWheel(0, -120, centre.x(), centre.y());
    QCoreApplication::processEvents();
    const geBox2& after = widget->view().GetVisibleBox();
    EXPECT_GT(after.maxX - after.minX, before.maxX - before.minX) << "turned towards the user, the view zooms out";
}

const OpenCase kViewCases[] = {{"FileOpenDesign", OpenRoute::FileOpen, FileKind::Design}};

INSTANTIATE_TEST_SUITE_P(Views, OpenedDesignViews, ::testing::ValuesIn(kViewCases),
                         [](const ::testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.name); });

}  // namespace
