// Opening a drawing from the start page and importing one into an open
// design show the same status-bar bar with Cancel, whatever kind of drawing
// it is; Cancel stops the reading and leaves the program as it was. The bar
// is watched through the window's events, never the clock: the drawing
// engine is told to show its bar at once, and Cancel is pressed the moment
// the Cancel button appears on the screen.

#include <gtest/gtest.h>

#include <QStatusBar>

#include <filesystem>
#include <fstream>
#include <string>

#include "app_under_test.h"
#include "cad/cad_engine.h"
#include "support/dxf_text.h"
#include "ui/progress_bar.h"

namespace {

const std::filesystem::path kDwgSample = std::filesystem::path(BRANTOL_SHARED_DATA) / "dwg-r2000" / "Line.dwg";

enum class Start { StartPageOpen, ImportIntoDesign };

struct ProgressCase {
    const char* name;
    Start start;
    const char* file;
};

// Presses a Cancel button of the status bar as soon as it is shown on the
// screen, noting whether the status bar was showing it.
class CancelWhenShown : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto* button = qobject_cast<uiCancelButton*>(watched); button != nullptr && button->isVisible()) {
                ++shownCancelButtons;
                statusBarShown = statusBarShown || qobject_cast<QStatusBar*>(button->parentWidget()) != nullptr;
                if (press) {
                    button->click();
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }
    bool press = true;
    int shownCancelButtons = 0;
    bool statusBarShown = false;
};

class OpenProgress : public ::testing::TestWithParam<ProgressCase>, public AppUnderTest<MainFrameSeam> {
protected:
    OpenProgress()
    {
        path = (folder / GetParam().file).string();
        const std::string kind = std::filesystem::path(path).extension().string();
        if (kind == ".dxf") {
            std::string entities;
            for (int i = 0; i < 2000; ++i) {
                entities += dxfLine(i, 0, i, 10);
            }
            writeText(path, dxfFile(entities));
        } else if (kind == ".dwg") {
            if (std::filesystem::exists(kDwgSample)) {
                std::filesystem::copy_file(kDwgSample, path);
            }
        } else {
            std::ofstream(path) << "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 100\n"
                                   "newpath 10 10 moveto 90 10 lineto 90 90 lineto stroke\nshowpage\n";
        }
    }
    ~OpenProgress() override { qApp->removeEventFilter(&watcher); }

    // The real drawing is not ours to ship: a checkout without it skips the
    // drawing's cases, as the other tests of real drawings do.
    void SetUp() override
    {
        if (!std::filesystem::exists(path)) {
            GTEST_SKIP() << "no real R2000 drawing at " << kDwgSample;
        }
    }

    MainFrame& mainFrame() { return frame->Frame(); }

    // A new design whose material form was confirmed and is gone.
    BrantolCadDoc* designWithMaterial()
    {
        BrantolCadDoc* design = NewDesignWithMaterialAccepted();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app.Router().RunPosted();
        return design;
    }

    TempDir folder;
    std::string path;
    CancelWhenShown watcher;
};

TEST_P(OpenProgress, ShowsTheBarWithCancelAndCancelLeavesTheProgramAsItWas)
{
    ASSERT_TRUE(Start());
    ShowMainWindow();
    app.CadEngine()->SetProgressDelay(std::chrono::milliseconds(0));
    BrantolCadDoc* design = nullptr;
    int objectsBefore = 0;
    if (GetParam().start == Start::ImportIntoDesign) {
        design = designWithMaterial();
        ASSERT_NE(design, nullptr);
        objectsBefore = design->GetLayerManager().CountObjects();
    }
    const bool statusBarHiddenBefore = mainFrame().statusBar()->isHidden();
    EXPECT_EQ(statusBarHiddenBefore, GetParam().start == Start::StartPageOpen);

    qApp->installEventFilter(&watcher);
    dialogs.answers = {path};
    ASSERT_TRUE(app.Router().Route(GetParam().start == Start::StartPageOpen ? ID_FILE_OPEN : ID_FILE_IMPORT));
    app.Router().RunPosted();
    QCoreApplication::processEvents();
    app.Router().RunPosted();

    EXPECT_GE(watcher.shownCancelButtons, 1) << "the bar's Cancel was shown on the screen";
    EXPECT_TRUE(watcher.statusBarShown);
    EXPECT_TRUE(messages.shown.empty()) << messages.lastText();
    EXPECT_EQ(mainFrame().statusBar()->findChild<uiCancelButton*>(), nullptr) << "the bar is gone";
    EXPECT_EQ(mainFrame().statusBar()->isHidden(), statusBarHiddenBefore);
    if (GetParam().start == Start::StartPageOpen) {
        EXPECT_EQ(app.GetActiveDesign(), nullptr) << "no design was opened";
        EXPECT_EQ(app.CountOpenDocs(), 0);
    } else {
        EXPECT_EQ(app.GetActiveDesign(), design);
        EXPECT_EQ(design->GetLayerManager().CountObjects(), objectsBefore) << "nothing was imported";
    }
}

TEST_P(OpenProgress, WithoutCancelTheDrawingArrivesAndTheBarGoes)
{
    ASSERT_TRUE(Start());
    ShowMainWindow();
    app.CadEngine()->SetProgressDelay(std::chrono::milliseconds(0));
    if (GetParam().start == Start::ImportIntoDesign) {
        ASSERT_NE(designWithMaterial(), nullptr);
    }
    watcher.press = false;
    qApp->installEventFilter(&watcher);
    dialogs.answers = {path};
    ASSERT_TRUE(app.Router().Route(GetParam().start == Start::StartPageOpen ? ID_FILE_OPEN : ID_FILE_IMPORT));
    app.Router().RunPosted();
    QCoreApplication::processEvents();
    app.Router().RunPosted();

    EXPECT_GE(watcher.shownCancelButtons, 1);
    EXPECT_TRUE(watcher.statusBarShown);
    ASSERT_NE(app.GetActiveDesign(), nullptr) << messages.lastText();
    EXPECT_GT(app.GetActiveDesign()->GetLayerManager().CountObjects(), 0);
    EXPECT_EQ(mainFrame().statusBar()->findChild<uiCancelButton*>(), nullptr) << "the bar is gone";
    // An opened drawing brings the working layout, whose status bar stays.
    EXPECT_FALSE(mainFrame().statusBar()->isHidden());
    if (GetParam().start == Start::StartPageOpen) {
        // Its material form is confirmed, as the user does.
        auto* sheet = dynamic_cast<SheetFormWidget*>(mainFrame().DrawingHost().GetCurrentForm());
        ASSERT_NE(sheet, nullptr) << "the drawing's material form";
        ASSERT_TRUE(sheet->OnAccept());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app.Router().RunPosted();
    }
}

const ProgressCase kProgressCases[] = {
    {"StartPageDxf", Start::StartPageOpen, "lines.dxf"}, {"StartPageDwg", Start::StartPageOpen, "line.dwg"},
    {"StartPageEps", Start::StartPageOpen, "lines.eps"}, {"ImportDxf", Start::ImportIntoDesign, "lines.dxf"},
    {"ImportDwg", Start::ImportIntoDesign, "line.dwg"},  {"ImportEps", Start::ImportIntoDesign, "lines.eps"},
};

INSTANTIATE_TEST_SUITE_P(Drawings, OpenProgress, ::testing::ValuesIn(kProgressCases),
                         [](const ::testing::TestParamInfo<ProgressCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
