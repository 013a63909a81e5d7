// Every way a file is opened ends in the window File New gives: the design's
// 2D view is the document window in front, titled by the file, showing its
// vectors, and a click on a vector selects it; Display 2D View brings the
// view back from the 3D view.

#include <gtest/gtest.h>

#include <QDropEvent>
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
#include "generated/string_ids.h"
#include "machining/material_block.h"
#include "machining/toolpath_manager.h"
#include "ui/sheet_form.h"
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

    ~OpenRoutes() override { mcToolpathManager::Global().DeleteAllToolpaths(); }

    MainFrame& mainFrame() { return frame->Frame(); }

    void showWindow()
    {
        mainFrame().resize(1000, 700);
        mainFrame().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainFrame()));
    }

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
    showWindow();
    open(c.route);
    auto* design = app.GetActiveDesign();
    ASSERT_NE(design, nullptr) << messages.lastText() << " / shown " << messages.shown.size();
    EXPECT_EQ(design->GetPathName(), path);
    ASSERT_EQ(design->GetLayerManager().CountObjects(), 1);
    if (c.kind == FileKind::Drawing) {
        // A drawing comes with material over it, confirmed in its form.
        auto* sheet = dynamic_cast<SheetForm*>(mainFrame().DrawingHost().GetCurrentForm());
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

class OpenedDesignViews : public OpenRoutes {};

// Display 2D View brings the opened design's view back in front of the 3D view.
TEST_P(OpenedDesignViews, DisplayTwoDViewBringsTheDrawingBackFromTheThreeDView)
{
    ASSERT_TRUE(Start());
    showWindow();
    open(GetParam().route);
    ASSERT_NE(app.GetActiveDesign(), nullptr) << messages.lastText();
    ASSERT_TRUE(app.Router().Route(ID_DISPLAY_3D_VIEW));
    QCoreApplication::processEvents();
    PinGlDrivers();
    EXPECT_EQ(activeDrawingView(), nullptr) << "the 3D view is in front";
    EXPECT_TRUE(app.Is3dViewActive());
    ASSERT_TRUE(app.Router().Route(ID_DISPLAY_2D_VIEW));
    QCoreApplication::processEvents();
    ASSERT_NE(activeDrawingView(), nullptr);
    EXPECT_FALSE(app.Is3dViewActive());
}

const OpenCase kViewCases[] = {{"FileOpenDesign", OpenRoute::FileOpen, FileKind::Design}};

INSTANTIATE_TEST_SUITE_P(Views, OpenedDesignViews, ::testing::ValuesIn(kViewCases),
                         [](const ::testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.name); });

}  // namespace
