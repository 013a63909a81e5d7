// A new user's whole road on the real main window, driven through its menu
// entries, forms and views: File > New, a DXF of a cabinet door imported
// (a rounded outline, a recessed panel and a row of holes), the material
// set, a pocket, a tabbed profile and a drilling toolpath calculated and
// each saved through a shipped post and read back by rs274, the design
// saved, closed and opened again through File > Open and through the
// recent files, where the drawing must be seen, picked and recalculated to
// the same machine files; last the 3D view, left for the drawing and shown
// again. The file dialogs of the program's own file commands are answered
// through its dialog service, the saver's through the dialog itself.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTextDocument>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "../app/app_under_test.h"
#include "../app/document_tabs.h"
#include "app/command_dispatcher.h"
#include "cad/cad_layer_manager.h"
#include "cad/toolpath_form.h"
#include "core/app_profile.h"
#include "core/number_format.h"
#include "generated/command_ids.h"
#include "generated/control_ids.h"
#include "machining/material_block.h"
#include "machining/tool.h"
#include "machining/tool_data.h"
#include "machining/toolpath.h"
#include "machining/toolpath_manager.h"
#include "support/dxf_text.h"
#include "support/temp_dir.h"
#include "tests/support/run_program.h"
#include "tests/ui/toolpath_list/save_refusal.h"
#include "tests/ui/view3d/screen_grab.h"
#include "ui/form_binding.h"
#include "ui/main_frame.h"
#include "ui/owner_drawn_list.h"
#include "ui/simulation_form_widget.h"
#include "ui/toolpath_list_dialog.h"
#include "ui/toolpath_save_form_widget.h"
#include "ui/view2d_widget.h"
#include "view3d/graphics_view.h"
#include "view3d/preview_settings.h"
#include "support/file_contents.h"
#include "support/file_dialog_answer.h"

namespace {

namespace fs = std::filesystem;

// The door, in millimetres on a 320 x 220 x 18 sheet.
constexpr double kSheetWidth = 320, kSheetHeight = 220, kSheetThickness = 18;
// The outline: 10 .. 310 by 10 .. 210 with corners of radius 15.
constexpr double kSheetLeft = 10, kSheetBottom = 10, kRight = 310, kTop = 210, kCorner = 15;
// The recessed panel, pocketed 6 deep.
constexpr double kPanelLeft = 80, kPanelBottom = 70, kPanelRight = 240, kPanelTop = 150, kPocketDepth = 6;
// Five holes of 6 mm along the bottom, drilled 10 deep.
constexpr double kHoleY = 40, kHoleRadius = 3, kDrillDepth = 10;
const double kHoleXs[] = {60, 110, 160, 210, 260};
// The profile cuts through, leaving tabs 10 long and 4 thick.
constexpr double kTabLength = 10, kTabThickness = 4;
// The shipped tools are 6 mm across.
constexpr double kToolRadius = 3;

std::string doorDxf()
{
    const double bulge = std::tan(M_PI / 8);  // a quarter circle
    std::string entities = dxfLwPolyline({{kSheetLeft + kCorner, kSheetBottom, 0},
                                          {kRight - kCorner, kSheetBottom, bulge},
                                          {kRight, kSheetBottom + kCorner, 0},
                                          {kRight, kTop - kCorner, bulge},
                                          {kRight - kCorner, kTop, 0},
                                          {kSheetLeft + kCorner, kTop, bulge},
                                          {kSheetLeft, kTop - kCorner, 0},
                                          {kSheetLeft, kSheetBottom + kCorner, bulge}},
                                         true);
    entities += dxfLwPolyline({{kPanelLeft, kPanelBottom, 0},
                               {kPanelRight, kPanelBottom, 0},
                               {kPanelRight, kPanelTop, 0},
                               {kPanelLeft, kPanelTop, 0}},
                              true);
    for (double x : kHoleXs)
        entities += dxfCircle(x, kHoleY, kHoleRadius);
    return dxfFile(entities);
}

// What rs274 made of a machine file: the tools it called and its moves.
struct Move {
    bool feed = false;
    double x = 0, y = 0, z = 0;
};
struct Reading {
    std::vector<int> tools;
    std::vector<Move> moves;
    std::string problems;  // lines that are no canonical call, and a missing end
};

std::vector<double> numbersOf(const std::string& text)
{
    std::vector<double> values;
    std::stringstream list(text);
    std::string item;
    while (std::getline(list, item, ','))
        values.push_back(parseDouble(item).value_or(NAN));
    return values;
}

// rs274 keeps a tool table in its $HOME, truncated at each start: each run
// gets the file's own folder as its home, and a table of the tools the
// design uses, so a tool change to any of them is legal.
Reading readMachineFile(const fs::path& file, const std::map<std::string, int>& toolNumbers)
{
    const fs::path table = file.parent_path() / "tools.tbl";
    {
        std::ofstream out(table);
        std::vector<int> listed;
        for (const auto& [name, number] : toolNumbers)
            if (std::find(listed.begin(), listed.end(), number) == listed.end()) {
                listed.push_back(number);
                out << "T" << number << " P" << number << " D6.0 ;" << name << "\n";
            }
    }
    const ProgramRun run =
        runProgram({"rs274", "-t", table.string(), "-g", file.string()}, true, file.parent_path().string());
    Reading reading;
    if (run.exitCode != 0)
        reading.problems += "rs274 exited with " + std::to_string(run.exitCode) + "\n";
    static const std::regex call(R"(^\s*\d+ N[0-9.]*\s*([A-Z_0-9]+)\((.*)\)\s*$)");
    bool ended = false;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        if (line == "executing")
            continue;
        std::smatch match;
        if (!std::regex_match(line, match, call)) {
            reading.problems += line + "\n";
            continue;
        }
        const std::string name = match[1];
        const std::vector<double> values = numbersOf(match[2]);
        if (name == "PROGRAM_END") {
            ended = true;
        } else if (name == "SELECT_TOOL" && !values.empty()) {
            // The tool number called; CHANGE_TOOL names the table's pocket.
            reading.tools.push_back(static_cast<int>(values[0]));
        } else if ((name == "STRAIGHT_TRAVERSE" || name == "STRAIGHT_FEED") && values.size() >= 3) {
            reading.moves.push_back({name == "STRAIGHT_FEED", values[0], values[1], values[2]});
        } else if (name == "ARC_FEED" && values.size() >= 6) {
            reading.moves.push_back({true, values[0], values[1], values[5]});
        }
    }
    if (!ended)
        reading.problems += "no PROGRAM_END\n";
    return reading;
}

// The cutting moves' extents (feeds below the top of the material).
struct Extents {
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY, minZ = INFINITY;
};
Extents cutExtents(const Reading& reading)
{
    Extents e;
    for (const Move& move : reading.moves) {
        if (!move.feed || move.z > -1e-6)
            continue;
        e.minX = std::min(e.minX, move.x);
        e.maxX = std::max(e.maxX, move.x);
        e.minY = std::min(e.minY, move.y);
        e.maxY = std::max(e.maxY, move.y);
        e.minZ = std::min(e.minZ, move.z);
    }
    return e;
}

// The program installed from the shipped data folder and started by a user
// with an empty profile, its menu entries bound as main() binds them.
class UserRoad : public ::testing::Test, public AppUnderTest<MainFrameSeam> {
protected:
    UserRoad()
    {
        fs::copy(fs::path(BRANTOL_SOURCE_DIR) / "data", install.path(), fs::copy_options::recursive);
        fs::create_directories(install / "bin");
        z3kPreview() = {};
        WriteAppProfileBool("Shading", "AnimateSimulation", false);
    }
    ~UserRoad() override
    {
        CSimulationForm::DeleteSimulationRelief();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        z3kPreview() = {};
    }

    MainFrame& Main() { return frame->Frame(); }

    static void Settle()
    {
        for (int i = 0; i < 8; ++i) {
            QApplication::processEvents();
            QTest::qWait(25);
        }
    }

    // A menu entry chosen as the user chooses it: its menu opens (which
    // brings its state up to date), the entry is triggered and what it
    // posted runs. False when the entry is missing or disabled.
    bool Choose(CommandId command)
    {
        QAction* action = Main().MenuAction(command.value);
        if (action == nullptr) {
            ADD_FAILURE() << "no menu entry for command " << command.value;
            return false;
        }
        if (auto* menu = qobject_cast<QMenu*>(action->parent())) {
            dispatcher.UpdateNamedEntries(menu);
        }
        if (!action->isEnabled()) {
            ADD_FAILURE() << "the menu entry " << action->text().toStdString() << " is disabled";
            return false;
        }
        action->trigger();
        app.Router().RunPosted();
        Settle();
        return true;
    }

    // Picking in the drawing tucks the toolpaths pane away on its side
    // strip; the user brings it back with the strip's button.
    void OpenToolpathsPane()
    {
        if (!Main().IsPaneCollapsed(MainFrame::kToolpathsPane))
            return;
        QAction* button = Main().CollapsedPaneButton(MainFrame::kToolpathsPane);
        ASSERT_NE(button, nullptr);
        button->trigger();
        Settle();
        ASSERT_TRUE(Main().IsPaneOpen(MainFrame::kToolpathsPane));
    }

    template <typename Widget = QWidget>
    Widget* ToolpathForm()
    {
        return dynamic_cast<Widget*>(Main().ToolpathHost().GetCurrentForm());
    }

    // Types into a form's edit as the user does: all selected, then the keys.
    static void Type(QWidget* form, ControlId id, const QString& text)
    {
        auto* edit = uiFindControl<QLineEdit>(form, id.value);
        ASSERT_NE(edit, nullptr) << "edit " << id.value;
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        ASSERT_EQ(edit->text(), text);
    }
    static void Click(QWidget* form, ControlId id)
    {
        auto* button = uiFindControl<QAbstractButton>(form, id.value);
        ASSERT_NE(button, nullptr) << "button " << id.value;
        ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        Settle();
    }

    // The drawing's view in the document area, or null.
    CadViewWidget* DrawingView()
    {
        for (QMdiSubWindow* window : Main().GetMdiClient()->subWindowList())
            if (auto* view = qobject_cast<CadViewWidget*>(window->widget()); view != nullptr)
                return view;
        for (QMdiSubWindow* window : Main().GetMdiClient()->subWindowList())
            if (auto* view = window->findChild<CadViewWidget*>(); view != nullptr)
                return view;
        return nullptr;
    }
    z3kGraphicsView* View3d()
    {
        // The view has no meta-object of its own: findChild would take any widget.
        for (QMdiSubWindow* window : Main().GetMdiClient()->subWindowList())
            for (QWidget* child : window->findChildren<QWidget*>())
                if (auto* view = dynamic_cast<z3kGraphicsView*>(child); view != nullptr)
                    return view;
        return nullptr;
    }

    // A click on the drawing at a point of the world, Shift held to add to the selection.
    void ClickDrawing(double x, double y, Qt::KeyboardModifiers keys = {})
    {
        CadViewWidget* view = DrawingView();
        ASSERT_NE(view, nullptr);
        QPoint at = view->view().WorldToPixelPoint({x, y});
        // Off the view: the user turns the wheel over it to zoom out.
        for (int turn = 0; turn < 4 && !view->rect().contains(at); ++turn) {
            const QPoint centre = view->rect().center();
            QWheelEvent wheel(centre, view->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(view, &wheel);
            Settle();
            at = view->view().WorldToPixelPoint({x, y});
        }
        ASSERT_TRUE(view->rect().contains(at)) << x << ", " << y << " is off the view at " << at.x() << ", " << at.y()
                                               << " of " << view->width() << " x " << view->height() << " (view "
                                               << view->view().GetWidth() << " x " << view->view().GetHeight()
                                               << ", shows " << view->view().GetVisibleBox().minX << ".."
                                               << view->view().GetVisibleBox().maxX << ", "
                                               << view->view().GetVisibleBox().minY << ".."
                                               << view->view().GetVisibleBox().maxY << ")";
        QTest::mouseMove(view, at);
        QTest::mouseClick(view, Qt::LeftButton, keys, at);
        Settle();
    }

    // The document window's tab holding the widget, clicked.
    void ClickTabOf(QWidget* widget) { clickDocumentTabOf(Main().GetMdiClient(), widget, Settle); }

    // The toolpath form the menu entry opens, filled in by fill, then Calculate.
    mcToolpath* Calculate(CommandId command, const std::function<void(QWidget*)>& fill)
    {
        OpenToolpathsPane();
        if (!Choose(command))
            return nullptr;
        QWidget* form = ToolpathForm();
        EXPECT_NE(form, nullptr) << "the toolpath form of command " << command.value;
        if (form == nullptr)
            return nullptr;
        EXPECT_TRUE(form->isVisible()) << "the toolpath form of command " << command.value << " is shown";
        fill(form);
        if (testing::Test::HasFatalFailure())
            return nullptr;
        // The form may have been replaced (the tab form hands a new one back).
        form = ToolpathForm();
        auto* calculate = uiFindControl<QPushButton>(form, IDC_OK.value);
        EXPECT_TRUE(calculate != nullptr && calculate->isEnabled()) << "Calculate, with the default tool";
        if (calculate == nullptr || !calculate->isEnabled())
            return nullptr;
        const int count = mcToolpathManager::Global().GetCount();
        QTest::mouseClick(calculate, Qt::LeftButton);
        app.Router().RunPosted();
        Settle();
        EXPECT_EQ(mcToolpathManager::Global().GetCount(), count + 1);
        mcToolpath* made = mcToolpathManager::Global().GetCurrentToolpath();
        if (QWidget* shown = ToolpathForm(); shown != nullptr)
            if (auto* close = uiFindControl<QPushButton>(shown, IDC_FORM_CLOSE.value); close != nullptr) {
                QTest::mouseClick(close, Qt::LeftButton);
                app.Router().RunPosted();
                Settle();
            }
        return made;
    }

    // The save form in the toolpath panel, shown by its menu entry when it is not up.
    ToolpathSaveFormWidget* SaveForm()
    {
        OpenToolpathsPane();
        if (auto* form = ToolpathForm<ToolpathSaveFormWidget>(); form != nullptr)
            return form;
        if (!Choose(ID_SAVE_TOOLPATH))
            return nullptr;
        auto* form = ToolpathForm<ToolpathSaveFormWidget>();
        EXPECT_NE(form, nullptr) << "Save Toolpath shows the save form";
        EXPECT_TRUE(form == nullptr || form->isVisible()) << "the save form is shown";
        return form;
    }

    // The named toolpath saved alone through the shipped millimetre post
    // into the file: its row clicked in the list, the one-file check off.
    void SaveToolpath(const std::string& name, const fs::path& file)
    {
        ToolpathSaveFormWidget* form = SaveForm();
        ASSERT_NE(form, nullptr);
        auto* allVisible = uiFindControl<QCheckBox>(form, IDC_SAVER_ALL_VISIBLE.value);
        ASSERT_NE(allVisible, nullptr);
        if (allVisible->isChecked()) {
            QTest::mouseClick(allVisible, Qt::LeftButton);
            Settle();
        }
        ASSERT_FALSE(allVisible->isChecked());
        CToolpathListDialog* listDialog = Main().ToolpathList();
        ASSERT_NE(listDialog, nullptr) << "the toolpath list stands over the save form";
        CToolListCtrlEx* list = listDialog->List();
        int row = -1;
        for (int i = 0; i < list->GetItemCount(); ++i)
            if (list->GetItemText(i).toStdString() == name)
                row = i;
        ASSERT_GE(row, 0) << name << " is listed";
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->RowLayout(row).text.center());
        Settle();
        ASSERT_NE(mcToolpathManager::Global().GetCurrentToolpath(), nullptr);
        ASSERT_EQ(mcToolpathManager::Global().GetCurrentToolpath()->GetName(), name);
        form = SaveForm();
        ASSERT_NE(form, nullptr);
        auto* posts = uiFindControl<QComboBox>(form, IDC_SAVER_POST_LIST.value);
        ASSERT_NE(posts, nullptr);
        const int post = posts->findText(QStringLiteral("G-Code, arcs (mm) (*.nc)"));
        ASSERT_GE(post, 0) << "the shipped posts are offered";
        posts->setCurrentIndex(post);
        Settle();
        auto* save = uiFindControl<QPushButton>(form, IDC_SAVER_SAVE.value);
        ASSERT_TRUE(save != nullptr && save->isEnabled());
        testui::AnswerNextFileDialog(file);
        QTest::mouseClick(save, Qt::LeftButton);
        Settle();
        ASSERT_TRUE(fs::is_regular_file(file)) << file;
    }

    // The toolpaths' machine files, one per toolpath, into the folder.
    std::map<std::string, fs::path> SaveAll(const fs::path& folder)
    {
        fs::create_directories(folder);
        std::map<std::string, fs::path> files;
        for (const char* name : {"pocket", "profile", "drill"}) {
            const fs::path file = folder / (std::string(name) + ".nc");
            SaveToolpath(names[name], file);
            files[name] = file;
        }
        return files;
    }

    // The drawing is seen in the 2D view: near a point on each vector the
    // screen differs from the empty material between them.
    void ExpectTheDrawingShown(const char* route)
    {
        SCOPED_TRACE(route);
        CadViewWidget* view = DrawingView();
        std::string windows;
        for (QMdiSubWindow* window : Main().GetMdiClient()->subWindowList())
            windows += std::string(window->widget() ? window->widget()->metaObject()->className() : "none") + " ";
        ASSERT_NE(view, nullptr) << "the design has a 2D view; windows: " << windows;
        ASSERT_TRUE(view->isVisible()) << "its 2D view is shown";
        const QImage picture = OnScreen(view);
        const QPoint empty = view->view().WorldToPixelPoint({160, 180});
        ASSERT_TRUE(picture.rect().contains(empty));
        const QRgb background = picture.pixel(empty);
        const std::pair<double, double> onVectors[] = {
            {kSheetLeft, 110}, {160, kTop}, {kPanelLeft, 110}, {160, kPanelTop}, {kHoleXs[2] + kHoleRadius, kHoleY}};
        for (const auto& [x, y] : onVectors) {
            const QPoint at = view->view().WorldToPixelPoint({x, y});
            bool drawn = false;
            for (int dy = -3; dy <= 3 && !drawn; ++dy)
                for (int dx = -3; dx <= 3 && !drawn; ++dx) {
                    const QPoint p = at + QPoint(dx, dy);
                    if (!picture.rect().contains(p))
                        continue;
                    const QRgb pixel = picture.pixel(p);
                    drawn = std::abs(qRed(pixel) - qRed(background)) + std::abs(qGreen(pixel) - qGreen(background)) +
                                std::abs(qBlue(pixel) - qBlue(background)) >
                            90;
                }
            EXPECT_TRUE(drawn) << "a vector is drawn at " << x << ", " << y;
        }
    }

    // View > Display 3D View, the drawing's tab, and the 3D view's tab
    // again: the view is drawn each time it is shown.
    void Expect3dViewStaysDrawn(const char* when)
    {
        SCOPED_TRACE(when);
        ASSERT_TRUE(Choose(ID_DISPLAY_3D_VIEW));
        z3kGraphicsView* view3d = View3d();
        ASSERT_NE(view3d, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view3d));
        Settle();
        EXPECT_LT(BlackShare(DrawnOnScreen(view3d)), 0.05) << "the 3D view shown";
        CadViewWidget* view2d = DrawingView();
        ASSERT_NE(view2d, nullptr) << "the drawing's window";
        ClickTabOf(view2d);
        ASSERT_TRUE(view2d->isVisible());
        ClickTabOf(view3d);
        ASSERT_TRUE(view3d->isVisible());
        EXPECT_LT(BlackShare(DrawnOnScreen(view3d)), 0.05) << "the 3D view after the drawing's tab";
        ClickTabOf(view2d);
    }

    CommandDispatcher dispatcher{app.Router()};
    ScopedDataHome home;
    std::map<std::string, std::string> names;
    std::map<std::string, int> toolNumbers;
};

void expectNear(double value, double expected, const char* what)
{
    EXPECT_NEAR(value, expected, 0.01) << what;
}

}  // namespace

TEST_F(UserRoad, FromANewDesignToMachineFilesAndBackThroughEveryWayOfOpeningIt)
{
    ASSERT_TRUE(Start());
    app.SetSwapTo3dWhenCalcToolpath(false);
    Main().resize(1280, 960);
    Main().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main()));
    Settle();
    const fs::path work = config.path() / "road";
    fs::create_directories(work);
    const fs::path drawing = work / "door.dxf";
    writeText(drawing, doorDxf());

    // File > New; its material form takes the sheet's size.
    ASSERT_TRUE(Choose(ID_FILE_NEW));
    BrantolCadDoc* design = app.GetActiveDesign();
    ASSERT_NE(design, nullptr);
    QWidget* sheet = Main().StartupHost().GetCurrentForm();
    ASSERT_NE(sheet, nullptr) << "the new design's material form";
    Type(sheet, IDC_SHEET_WIDTH, "320");
    Type(sheet, IDC_SHEET_HEIGHT, "220");
    Type(sheet, IDC_SHEET_THICKNESS, "18");
    Click(sheet, IDC_OK);
    app.Router().RunPosted();
    Settle();

    // File > Import of the drawing.
    dialogs.answers = {drawing.string()};
    ASSERT_TRUE(Choose(ID_FILE_IMPORT));
    ASSERT_TRUE(dialogs.answers.empty()) << "the import asked for its file";
    EXPECT_EQ(design->GetLayerManager().CountObjects(), 7) << "the outline, the panel and five holes";
    // The material, as Edit > Material Size sets it once the drawing is in.
    ASSERT_TRUE(Choose(ID_MATERIAL_SIZE));
    sheet = Main().DrawingHost().GetCurrentForm();
    ASSERT_NE(sheet, nullptr) << "the material form";
    Type(sheet, IDC_SHEET_WIDTH, QString::number(kSheetWidth));
    Type(sheet, IDC_SHEET_HEIGHT, QString::number(kSheetHeight));
    Type(sheet, IDC_SHEET_THICKNESS, QString::number(kSheetThickness));
    Click(sheet, IDC_OK);
    app.Router().RunPosted();
    Settle();
    EXPECT_DOUBLE_EQ(app.JobMaterialBlock().GetWidth(), kSheetWidth);
    EXPECT_DOUBLE_EQ(app.JobMaterialBlock().GetHeight(), kSheetHeight);
    EXPECT_DOUBLE_EQ(app.JobMaterialBlock().GetThickness(), kSheetThickness);
    ASSERT_NE(DrawingView(), nullptr);
    ExpectTheDrawingShown("after the import");

    // The panel pocketed.
    ClickDrawing(kPanelLeft, 110);
    ASSERT_EQ(design->GetSelection().GetCount(), 1) << "the panel picked";
    mcToolpath* pocket = Calculate(ID_POCKET_TOOLPATH, [](QWidget* form) {
        Type(form, IDC_PROFILE_CUT_DEPTH, QString::number(kPocketDepth));
    });
    ASSERT_NE(pocket, nullptr);

    // The outline profiled outside, through the material, with two tabs
    // clicked onto it in the tab form.
    ClickDrawing(kSheetLeft, 110);
    ASSERT_EQ(design->GetSelection().GetCount(), 1) << "the outline picked";
    mcToolpath* profile = Calculate(ID_PROFILE_TOOLPATH, [this](QWidget* form) {
        Type(form, IDC_PROFILE_CUT_DEPTH, QString::number(kSheetThickness));
        Click(form, IDC_PROFILE_OUTSIDE);
        QCheckBox* useTabs = nullptr;
        for (QCheckBox* box : form->findChildren<QCheckBox*>())
            if (box->text().contains(QStringLiteral("tabs")))
                useTabs = box;
        ASSERT_NE(useTabs, nullptr);
        if (!useTabs->isChecked())
            QTest::mouseClick(useTabs, Qt::LeftButton, {}, QPoint(8, useTabs->height() / 2));
        ASSERT_TRUE(useTabs->isChecked());
        Type(form, IDC_PROFILE_TAB_LENGTH, QString::number(kTabLength));
        Type(form, IDC_PROFILE_TAB_THICKNESS, QString::number(kTabThickness));
        Click(form, IDC_PROFILE_EDIT_TABS);
        QWidget* tabs = ToolpathForm();
        ASSERT_NE(tabs, nullptr);
        ASSERT_NE(tabs, form) << "the tab form takes the profile form's place";
        ClickDrawing(160, kSheetBottom);
        ClickDrawing(160, kTop);
        Click(tabs, IDC_FORM_CLOSE);
        app.Router().RunPosted();
        Settle();
        ASSERT_NE(ToolpathForm(), nullptr) << "the profile form is back";
    });
    ASSERT_NE(profile, nullptr);

    // The holes drilled: the first picked, the others added with Shift.
    ClickDrawing(kHoleXs[0] + kHoleRadius, kHoleY);
    for (size_t i = 1; i < std::size(kHoleXs); ++i)
        ClickDrawing(kHoleXs[i] + kHoleRadius, kHoleY, Qt::ShiftModifier);
    ASSERT_EQ(design->GetSelection().GetCount(), 5) << "the holes picked";
    mcToolpath* drill = Calculate(ID_DRILLING_TOOLPATH, [](QWidget* form) {
        Type(form, IDC_PROFILE_CUT_DEPTH, QString::number(kDrillDepth));
    });
    ASSERT_NE(drill, nullptr);

    for (auto [key, toolpath] : {std::pair<const char*, mcToolpath*>{"pocket", pocket}, {"profile", profile},
                                 {"drill", drill}}) {
        names[key] = toolpath->GetName();
        ASSERT_NE(toolpath->GetTool(), nullptr);
        toolNumbers[key] = toolpath->GetTool()->Data().toolNumber;
    }
    for (int i = 0; i < mcToolpathManager::Global().GetCount(); ++i)
        EXPECT_TRUE(mcToolpathManager::Global().GetToolpath(i)->IsVisible()) << "calculating keeps toolpath " << i
                                                                              << " visible";

    // Two visible toolpaths with different tools: the one-file save is
    // refused, and the reason stands whole in the save form.
    {
        ToolpathSaveFormWidget* form = SaveForm();
        ASSERT_NE(form, nullptr);
        auto* allVisible = uiFindControl<QCheckBox>(form, IDC_SAVER_ALL_VISIBLE.value);
        ASSERT_NE(allVisible, nullptr);
        if (!allVisible->isChecked())
            QTest::mouseClick(allVisible, Qt::LeftButton, {}, QPoint(8, allVisible->height() / 2));
        Settle();
        ASSERT_TRUE(allVisible->isChecked());
        EXPECT_FALSE(uiFindControl<QPushButton>(form, IDC_SAVER_SAVE.value)->isEnabled());
        auto* label = uiFindControl<QLabel>(form, IDC_SAVER_TOOLPATH_LIST.value);
        ASSERT_NE(label, nullptr);
        ASSERT_TRUE(label->isVisible()) << "form shown " << form->isVisible() << ", toolpath pane open "
                                        << Main().IsPaneOpen(MainFrame::kToolpathsPane) << ", collapsed "
                                        << Main().IsPaneCollapsed(MainFrame::kToolpathsPane) << ", label hidden "
                                        << label->isHidden() << ", text " << label->text().toStdString();
        QTextDocument shown;
        layOutRefusalInPanelFont(shown, *label);
        const QRect inside = label->contentsRect();
        shown.setTextWidth(inside.width());
        EXPECT_LE(shown.idealWidth(), inside.width());
        EXPECT_LE(label->heightForWidth(label->width()), label->height());
        const QRect visible = label->visibleRegion().boundingRect();
        EXPECT_GE(visible.height(), std::min(inside.height(), int(shown.size().height())))
            << "the panel clips the reason to " << visible.height() << " of " << shown.size().height();
        const QPoint right = label->mapTo(&Main(), QPoint(label->width(), 0));
        const QWidget* panel = Main().ToolpathHost().GetCurrentForm();
        EXPECT_LE(right.x(), panel->mapTo(&Main(), QPoint(panel->width(), 0)).x()) << "within the panel's width";
    }

    // Each toolpath saved on its own through the shipped post and read back.
    const std::map<std::string, fs::path> first = SaveAll(work / "first");
    ASSERT_EQ(first.size(), 3u);
    {
        SCOPED_TRACE("the pocket's machine file");
        const Reading reading = readMachineFile(first.at("pocket"), toolNumbers);
        EXPECT_EQ(reading.problems, "");
        EXPECT_EQ(reading.tools, std::vector<int>{toolNumbers["pocket"]});
        const Extents e = cutExtents(reading);
        expectNear(e.minZ, -kPocketDepth, "pocket depth");
        expectNear(e.minX, kPanelLeft + kToolRadius, "pocket left");
        expectNear(e.maxX, kPanelRight - kToolRadius, "pocket right");
        expectNear(e.minY, kPanelBottom + kToolRadius, "pocket bottom");
        expectNear(e.maxY, kPanelTop - kToolRadius, "pocket top");
    }
    {
        SCOPED_TRACE("the profile's machine file");
        const Reading reading = readMachineFile(first.at("profile"), toolNumbers);
        EXPECT_EQ(reading.problems, "");
        EXPECT_EQ(reading.tools, std::vector<int>{toolNumbers["profile"]});
        const Extents e = cutExtents(reading);
        expectNear(e.minZ, -kSheetThickness, "profile depth");
        expectNear(e.minX, kSheetLeft - kToolRadius, "profile left");
        expectNear(e.maxX, kRight + kToolRadius, "profile right");
        expectNear(e.minY, kSheetBottom - kToolRadius, "profile bottom");
        expectNear(e.maxY, kTop + kToolRadius, "profile top");
        // Over each tab the last pass rises to the tab's top, at the two
        // places clicked on.
        const double tabTop = -(kSheetThickness - kTabThickness);
        std::vector<double> tabYs;
        for (const Move& move : reading.moves)
            if (move.feed && std::abs(move.z - tabTop) < 0.01 && std::abs(move.x - 160) <= kTabLength)
                tabYs.push_back(move.y);
        EXPECT_TRUE(std::any_of(tabYs.begin(), tabYs.end(),
                                [](double y) { return std::abs(y - (kSheetBottom - kToolRadius)) < 0.01; }))
            << "a tab on the bottom edge";
        EXPECT_TRUE(std::any_of(tabYs.begin(), tabYs.end(),
                                [](double y) { return std::abs(y - (kTop + kToolRadius)) < 0.01; }))
            << "a tab on the top edge";
    }
    {
        SCOPED_TRACE("the drilling's machine file");
        const Reading reading = readMachineFile(first.at("drill"), toolNumbers);
        EXPECT_EQ(reading.problems, "");
        EXPECT_EQ(reading.tools, std::vector<int>{toolNumbers["drill"]});
        const Extents e = cutExtents(reading);
        expectNear(e.minZ, -kDrillDepth, "drilling depth");
        // Every hole is drilled to the depth, nowhere else is cut.
        for (double x : kHoleXs)
            EXPECT_TRUE(std::any_of(reading.moves.begin(), reading.moves.end(),
                                    [x](const Move& m) {
                                        return m.feed && std::abs(m.x - x) < 0.01 && std::abs(m.y - kHoleY) < 0.01 &&
                                               std::abs(m.z + kDrillDepth) < 0.01;
                                    }))
                << "the hole at " << x;
        for (const Move& move : reading.moves) {
            if (move.feed && move.z < 0) {
                EXPECT_TRUE(std::any_of(std::begin(kHoleXs), std::end(kHoleXs),
                                        [&](double x) { return std::abs(move.x - x) < 0.01; }) &&
                            std::abs(move.y - kHoleY) < 0.01)
                    << "a cut at " << move.x << ", " << move.y;
            }
        }
    }

    // The 3D view, the drawing's tab and the 3D view again: still drawn.
    Expect3dViewStaysDrawn("the new design");

    // The design saved and closed.
    const int objects = design->GetLayerManager().CountObjects();
    const fs::path designFile = work / "door.dqz";
    dialogs.answers = {designFile.string()};
    ASSERT_TRUE(Choose(ID_FILE_SAVE_AS));
    ASSERT_TRUE(fs::is_regular_file(designFile));

    enum class Route { FileOpen, RecentFile };
    for (Route route : {Route::FileOpen, Route::RecentFile}) {
        const char* routeName = route == Route::FileOpen ? "File > Open" : "the recent files";
        SCOPED_TRACE(routeName);
        messages.answers = {IDNO};
        ASSERT_TRUE(Choose(ID_FILE_CLOSE));
        messages.answers.clear();
        ASSERT_EQ(app.GetActiveDesign(), nullptr);
        ASSERT_EQ(mcToolpathManager::Global().GetCount(), 0);

        if (route == Route::FileOpen) {
            dialogs.answers = {designFile.string()};
            ASSERT_TRUE(Choose(ID_FILE_OPEN));
        } else {
            BrantolAppToolboxGroup* recent = Main().StartupHost().FindGroup(IDS_RECENT_FILES.value);
            ASSERT_NE(recent, nullptr);
            BrantolTaskPanelLink* link = nullptr;
            for (BrantolTaskPanelLink* each : recent->group->Links())
                if (each->Button()->toolTip().toStdString() == designFile.string())
                    link = each;
            ASSERT_NE(link, nullptr) << "the design is a recent file";
            QTest::mouseClick(link->Button(), Qt::LeftButton);
            app.Router().RunPosted();
            Settle();
        }
        design = app.GetActiveDesign();
        ASSERT_NE(design, nullptr);
        EXPECT_EQ(design->GetLayerManager().CountObjects(), objects);
        ASSERT_EQ(mcToolpathManager::Global().GetCount(), 3);
        ExpectTheDrawingShown(routeName);
        if (DrawingView() == nullptr)
            continue;

        // One vector picked, every toolpath recalculated: the machine files are unchanged.
        ClickDrawing(kPanelLeft, 110);
        EXPECT_EQ(design->GetSelection().GetCount(), 1) << "a vector of the opened design picked";
        ASSERT_TRUE(Choose(ID_RECALCULATE_ALL_TOOLPATHS));
        const std::map<std::string, fs::path> again =
            SaveAll(work / (route == Route::FileOpen ? "opened" : "recent"));
        for (const auto& [name, file] : first) {
            ASSERT_EQ(again.count(name), 1u);
            EXPECT_EQ(testfile::readText(again.at(name)), testfile::readText(file)) << name << "'s machine file";
        }
    }

    // The 3D view, the drawing's tab and the 3D view again, on the opened design.
    Expect3dViewStaysDrawn("the opened design");
}
