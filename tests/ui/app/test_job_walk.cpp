// A whole job on the real main window, as a new user goes through it: File
// New, a drawing imported, the material set in its form, a pocket, a
// profile with tabs and a drilling toolpath calculated in their forms, each
// saved through a shipped post and read back by rs274, the design saved,
// closed and reopened through File Open and through the recent files: the
// 2D view shows the vectors, a click selects one, and Recalculate All writes
// the same machine files again.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app_under_test.h"
#include "cad/cad_layer.h"
#include "cad/cad_layer_manager.h"
#include "cad/cad_object.h"
#include "generated/control_ids.h"
#include "generated/string_ids.h"
#include "machining/material_block.h"
#include "machining/tool_shapes.h"
#include "machining/toolpath_manager.h"
#include "support/run_program.h"
#include "support/tool_builders.h"
#include "tests/ui/view3d/gl_test_support.h"
#include "ui/drill_form_widget.h"
#include "ui/form_binding.h"
#include "ui/pocket_form_widget.h"
#include "ui/profile_form_widget.h"
#include "ui/sheet_form_widget.h"
#include "ui/task_panel.h"
#include "ui/toolbox.h"
#include "ui/view2d_pane.h"
#include "ui/view2d_widget.h"
#include "support/file_contents.h"
#include "support/file_dialog_answer.h"

namespace {

// What rs274 made of a machine file: the tools changed to, the lowest Z
// and the XY extent of the cutting moves (feeds and arcs), and every line
// that is not a canonical call.
struct MachineRun {
    int exitCode = -1;
    std::vector<int> tools;
    double lowestZ = std::numeric_limits<double>::max();
    double minX = std::numeric_limits<double>::max();
    double maxX = std::numeric_limits<double>::lowest();
    double minY = std::numeric_limits<double>::max();
    double maxY = std::numeric_limits<double>::lowest();
    int cuts = 0;
    bool ended = false;
    std::string problems;
};

// rs274 keeps its tool table in $HOME: each run gets the file's folder as its home.
MachineRun readMachineFile(const std::filesystem::path& file)
{
    MachineRun result;
    const ProgramRun run = runProgram({"rs274", "-g", file.string()}, true, file.parent_path().string());
    result.exitCode = run.exitCode;
    static const std::regex call(R"(^\s*\d+ N[0-9.]*\s*([A-Z_0-9]+)\((.*)\)\s*$)");
    std::istringstream lines(run.output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line == "executing") {
            continue;
        }
        std::smatch match;
        if (!std::regex_match(line, match, call)) {
            result.problems += line + "\n";
            continue;
        }
        const std::string name = match[1];
        std::vector<double> values;
        std::stringstream arguments(match[2]);
        std::string value;
        while (std::getline(arguments, value, ',')) {
            values.push_back(std::atof(value.c_str()));
        }
        if (name == "PROGRAM_END") {
            result.ended = true;
        } else if (name == "CHANGE_TOOL" && !values.empty()) {
            result.tools.push_back(static_cast<int>(values[0]));
        } else if ((name == "STRAIGHT_FEED" && values.size() >= 3) || (name == "ARC_FEED" && values.size() >= 6)) {
            const double z = name == "ARC_FEED" ? values[5] : values[2];
            result.lowestZ = std::min(result.lowestZ, z);
            result.minX = std::min(result.minX, values[0]);
            result.maxX = std::max(result.maxX, values[0]);
            result.minY = std::min(result.minY, values[1]);
            result.maxY = std::max(result.maxY, values[1]);
            ++result.cuts;
        }
    }
    return result;
}

// An end mill or a drill of the diameter with its own tool number.
std::unique_ptr<mcTool> endMill(double diameter, int number)
{
    mcToolData data = testtool::cuttingData(diameter, true);
    data.toolNumber = number;
    return std::make_unique<mcEndMillTool>(data);
}

std::unique_ptr<mcTool> drill(double diameter, int number)
{
    mcToolData data = testtool::cuttingData(diameter, true);
    data.toolNumber = number;
    return std::make_unique<mcDrillTool>(data, 118.0);
}

// The toolpaths of the job and what their machine files must show (rs274's
// own tool table holds only the first few tool numbers).
struct Cut {
    const char* file;
    int tool;
    double depth;
    // The XY extent the cutting moves stay inside, and must reach.
    double minX, minY, maxX, maxY;
};

// The door of the drawing: a 400 x 300 blank with rounded corners, a panel
// 300 x 200 from (50, 50) and five holes of radius 4 on y = 30 from x = 100.
constexpr double kThickness = 18.0;
const Cut kCuts[] = {
    // A 6 mm pocket in the panel: the tool centre stays 3 inside.
    {"pocket.nc", 1, 6.0, 53.0, 53.0, 347.0, 247.0},
    // A 6 mm profile outside the blank, through it: the centre runs 3 outside.
    {"profile.nc", 2, kThickness, -3.0, -3.0, 403.0, 303.0},
    // An 8 mm drill at each hole's centre.
    {"drilling.nc", 3, 10.0, 100.0, 30.0, 300.0, 30.0},
};

class JobWalk : public ::testing::Test, public AppUnderTest<MainFrameSeam> {
protected:
    JobWalk()
    {
        std::filesystem::copy(std::filesystem::path(BRANTOL_SOURCE_DIR) / "data" / "PostP", install / "PostP",
                              std::filesystem::copy_options::recursive);
        Start();
        app.SetSwapTo3dWhenCalcToolpath(false);
        mainFrame().resize(1200, 800);
        mainFrame().show();
    }

    MainFrame& mainFrame() { return frame->Frame(); }
    mcToolpathManager& toolpaths() { return mcToolpathManager::Global(); }

    template <typename Control>
    Control* control(QWidget* form, ControlId id)
    {
        auto* found = uiFindControl<Control>(form, id.value);
        EXPECT_NE(found, nullptr) << "control " << id.value;
        return found;
    }

    void type(QWidget* form, ControlId id, const char* text)
    {
        QLineEdit* edit = control<QLineEdit>(form, id);
        if (edit == nullptr) {
            return;
        }
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromLatin1(text));
    }

    // The drawing's objects whose box is that rectangle (within a tenth).
    std::vector<kxCadObject*> objectsWithin(double minX, double minY, double maxX, double maxY)
    {
        std::vector<kxCadObject*> found;
        BrantolCadDoc* design = app.GetActiveDesign();
        for (kxCadLayer* layer : design->GetLayerManager().GetLayers()) {
            for (kxCadObject* object : layer->GetObjects().GetObjects()) {
                const geBox2 box = object->GetBounds();
                if (box.minX > minX - 0.1 && box.minY > minY - 0.1 && box.maxX < maxX + 0.1 &&
                    box.maxY < maxY + 0.1 && object->GetPreviewToolpathId() == nullptr) {
                    found.push_back(object);
                }
            }
        }
        return found;
    }

    void select(const std::vector<kxCadObject*>& objects)
    {
        BrantolCadDoc* design = app.GetActiveDesign();
        design->ClearSelectionAndUpdate();
        for (kxCadObject* object : objects) {
            design->GetSelection().AddObject(object);
        }
        app.UpdateSelectionPane();
    }

    // Opens the toolpath command's form and answers it, or null.
    template <typename Widget>
    Widget* openForm(CommandId command)
    {
        EXPECT_TRUE(app.Router().Route(command));
        app.Router().RunPosted();
        auto* widget = dynamic_cast<Widget*>(mainFrame().ToolpathHost().GetCurrentForm());
        EXPECT_NE(widget, nullptr) << "the form of command " << command.value;
        return widget;
    }

    // Calculate as the user clicks it; true when one more toolpath exists.
    bool calculate(QWidget* form)
    {
        const int before = toolpaths().GetCount();
        QPushButton* button = control<QPushButton>(form, IDC_OK);
        if (button == nullptr) {
            return false;
        }
        EXPECT_TRUE(button->isEnabled()) << "Calculate";
        QTest::mouseClick(button, Qt::LeftButton);
        app.Router().RunPosted();
        return toolpaths().GetCount() == before + 1;
    }

    // Each toolpath saved alone through the shipped post into the folder.
    void saveMachineFiles(const std::filesystem::path& folder)
    {
        std::filesystem::create_directories(folder);
        ASSERT_EQ(toolpaths().GetCount(), 3);
        for (int index = 0; index < 3; ++index) {
            toolpaths().SetCurrentToolpath(index, false);
            ASSERT_TRUE(app.Router().Route(ID_SAVE_TOOLPATH));
            app.Router().RunPosted();
            QWidget* form = mainFrame().ToolpathHost().GetCurrentForm();
            ASSERT_NE(form, nullptr) << "the save form";
            QCheckBox* allVisible = control<QCheckBox>(form, IDC_SAVER_ALL_VISIBLE);
            ASSERT_NE(allVisible, nullptr);
            if (allVisible->isChecked()) {
                allVisible->click();
            }
            testui::AnswerNextFileDialog(folder / kCuts[index].file);
            QPushButton* save = control<QPushButton>(form, IDC_SAVER_SAVE);
            ASSERT_NE(save, nullptr);
            ASSERT_TRUE(save->isEnabled()) << messages.lastText();
            QTest::mouseClick(save, Qt::LeftButton);
            ASSERT_TRUE(std::filesystem::exists(folder / kCuts[index].file)) << messages.lastText();
        }
    }

    // The active document window's 2D view, or null.
    CadViewWidget* activeDrawingView()
    {
        QMdiSubWindow* active = mainFrame().GetMdiClient()->activeSubWindow();
        auto* pane = active != nullptr ? qobject_cast<CadViewPane*>(active->widget()) : nullptr;
        return pane != nullptr ? pane->viewWidget() : nullptr;
    }

    // The reopened design is the one saved: its seven vectors in the 2D
    // view in front, a click on the panel's edge selecting it, its three
    // toolpaths; Recalculate All then writes the first machine files again.
    void checkReopened(const std::filesystem::path& first, const std::filesystem::path& again)
    {
        BrantolCadDoc* design = app.GetActiveDesign();
        ASSERT_NE(design, nullptr) << messages.lastText();
        // A design with toolpaths opens its 3D view too, behind the 2D view.
        EXPECT_TRUE(frame->Has3dView());
        PinGlDrivers();
        EXPECT_EQ(objectsWithin(-1, -1, 401, 301).size(), 7u);
        ASSERT_EQ(toolpaths().GetCount(), 3);
        CadViewWidget* widget = activeDrawingView();
        ASSERT_NE(widget, nullptr) << "the 2D view is in front";
        EXPECT_EQ(widget->view().GetDocument(), design->Drawing());
        const QPoint edge = widget->view().WorldToPixelPoint({50.0, 150.0});
        ASSERT_TRUE(widget->rect().contains(edge));
        QTest::mouseMove(widget, edge);
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, edge);
        ASSERT_EQ(design->GetSelection().GetCount(), 1);
        const geBox2 box = design->GetSelection().GetBounds();
        EXPECT_NEAR(box.Width(), 300.0, 0.01);
        EXPECT_NEAR(box.Height(), 200.0, 0.01);

        messages.shown.clear();
        ASSERT_TRUE(app.Router().Route(ID_RECALCULATE_ALL_TOOLPATHS));
        app.Router().RunPosted();
        ASSERT_FALSE(messages.shown.empty());
        EXPECT_NE(messages.lastText().find("recalculated"), std::string::npos) << messages.lastText();
        saveMachineFiles(again);
        for (const Cut& cut : kCuts) {
            EXPECT_EQ(testfile::readText(again / cut.file), testfile::readText(first / cut.file)) << cut.file;
        }
    }

    TempDir work;
};

TEST_F(JobWalk, FromANewDesignToMachineFilesThatReopenAndRecalculateTheSame)
{
    ASSERT_TRUE(started);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainFrame()));

    // File New, then the door drawing imported into it.
    ASSERT_NE(NewDesignWithMaterialAccepted(), nullptr);
    const std::filesystem::path drawing = work / "door.dxf";
    const std::string command = std::string(BRANTOL_PYTHON) + " '" + BRANTOL_TEST_DATA +
                                "/cad/make_import_drawings.py' door '" + drawing.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    dialogs.answers = {drawing.string()};
    ASSERT_TRUE(app.Router().Route(ID_FILE_IMPORT));
    app.Router().RunPosted();
    ASSERT_EQ(objectsWithin(-1, -1, 401, 301).size(), 7u) << messages.lastText();

    // The material: 400 x 300 x 18 from the lower left corner, Z zero on top.
    ASSERT_TRUE(app.Router().Route(ID_MATERIAL_SIZE));
    auto* sheet = dynamic_cast<SheetFormWidget*>(mainFrame().DrawingHost().GetCurrentForm());
    ASSERT_NE(sheet, nullptr);
    type(sheet, IDC_SHEET_WIDTH, "400");
    type(sheet, IDC_SHEET_HEIGHT, "300");
    type(sheet, IDC_SHEET_THICKNESS, "18");
    QTest::mouseClick(control<QPushButton>(sheet, ControlId{SheetForm::kOkId}), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app.Router().RunPosted();
    ASSERT_DOUBLE_EQ(app.JobMaterialBlock().GetWidth(), 400.0);
    ASSERT_DOUBLE_EQ(app.JobMaterialBlock().GetHeight(), 300.0);
    ASSERT_NEAR(app.JobMaterialBlock().GetThickness(), kThickness, 1e-9);

    // The pocket in the panel.
    select(objectsWithin(49, 49, 351, 251));
    ASSERT_EQ(app.GetActiveDesign()->GetSelection().GetCount(), 1);
    auto* pocket = openForm<uiPocketMachineFormWidget>(ID_POCKET_TOOLPATH);
    ASSERT_NE(pocket, nullptr);
    pocket->Logic().SetTool(endMill(6.0, kCuts[0].tool));
    pocket->UpdateControls();
    type(pocket, IDC_PROFILE_CUT_DEPTH, "6");
    ASSERT_TRUE(calculate(pocket)) << messages.lastText();

    // The profile outside the blank, through it, on four tabs.
    std::vector<kxCadObject*> blank;
    for (kxCadObject* object : objectsWithin(-1, -1, 401, 301)) {
        if (object->GetBounds().Width() > 399.0) {
            blank.push_back(object);
        }
    }
    ASSERT_EQ(blank.size(), 1u);
    select(blank);
    ASSERT_TRUE(app.GetActiveDesign()->AddTabsToSelection(300.0, 4, 4, false));
    auto* profile = openForm<uiProfileMachineFormWidget>(ID_PROFILE_TOOLPATH);
    ASSERT_NE(profile, nullptr);
    profile->Logic().SetTool(endMill(6.0, kCuts[1].tool));
    profile->UpdateControls();
    control<QRadioButton>(profile, IDC_PROFILE_OUTSIDE)->click();
    type(profile, IDC_PROFILE_CUT_DEPTH, "18");
    QCheckBox* useTabs = control<QCheckBox>(profile, IDC_SHOW_2D_PREVIEWS);
    ASSERT_NE(useTabs, nullptr);
    if (!useTabs->isChecked()) {
        useTabs->click();
    }
    type(profile, IDC_PROFILE_TAB_LENGTH, "10");
    type(profile, IDC_PROFILE_TAB_THICKNESS, "5");
    ASSERT_TRUE(calculate(profile)) << messages.lastText();

    // The five holes drilled.
    select(objectsWithin(90, 20, 310, 40));
    ASSERT_EQ(app.GetActiveDesign()->GetSelection().GetCount(), 5);
    auto* drilling = openForm<uiDrillFormWidget>(ID_DRILLING_TOOLPATH);
    ASSERT_NE(drilling, nullptr);
    drilling->Logic().SetTool(drill(8.0, kCuts[2].tool));
    drilling->UpdateControls();
    type(drilling, IDC_PROFILE_CUT_DEPTH, "10");
    ASSERT_TRUE(calculate(drilling)) << messages.lastText();

    // Each through the shipped post, and what a controller reads from it.
    const std::filesystem::path first = work / "first";
    saveMachineFiles(first);
    for (const Cut& cut : kCuts) {
        SCOPED_TRACE(cut.file);
        const MachineRun run = readMachineFile(first / cut.file);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.problems, "");
        EXPECT_TRUE(run.ended);
        EXPECT_EQ(run.tools, std::vector<int>{cut.tool});
        EXPECT_NEAR(run.lowestZ, -cut.depth, 1e-3);
        EXPECT_GT(run.cuts, 0);
        EXPECT_NEAR(run.minX, cut.minX, 1e-3);
        EXPECT_NEAR(run.minY, cut.minY, 1e-3);
        EXPECT_NEAR(run.maxX, cut.maxX, 1e-3);
        EXPECT_NEAR(run.maxY, cut.maxY, 1e-3);
    }

    // The design saved under a name, then closed.
    const std::filesystem::path design = work / "door.dqz";
    dialogs.answers = {design.string()};
    ASSERT_TRUE(app.Router().Route(ID_FILE_SAVE));
    ASSERT_TRUE(std::filesystem::exists(design)) << messages.lastText();
    EXPECT_FALSE(app.GetActiveDesign()->IsModified());
    ASSERT_TRUE(app.Router().Route(ID_FILE_CLOSE));
    app.Router().RunPosted();
    ASSERT_EQ(app.GetActiveDesign(), nullptr);
    EXPECT_EQ(toolpaths().GetCount(), 0);

    // Reopened through File Open.
    dialogs.answers = {design.string()};
    ASSERT_TRUE(app.Router().Route(ID_FILE_OPEN));
    app.Router().RunPosted();
    checkReopened(first, work / "after-open");
    ASSERT_TRUE(app.Router().Route(ID_FILE_CLOSE));
    app.Router().RunPosted();
    ASSERT_EQ(app.GetActiveDesign(), nullptr);

    // And through the start page's recent files, where it now stands first.
    BrantolAppToolboxGroup* recent = mainFrame().StartupHost().FindGroup(IDS_RECENT_FILES.value);
    ASSERT_NE(recent, nullptr);
    const std::vector<BrantolTaskPanelLink*> links = recent->group->Links();
    ASSERT_FALSE(links.empty());
    EXPECT_EQ(links.front()->Caption(), "door.dqz");
    QTest::mouseClick(links.front()->Button(), Qt::LeftButton);
    app.Router().RunPosted();
    checkReopened(first, work / "after-recent");
}

}  // namespace
