/*
 * Sends commands through the running application's router and checks what each leaves behind: the
 * frame's recorded calls, the form shown and its arguments, beeps, messages, file requests, and
 * the state of the design, the material block and the toolpath list. The fixture puts doubles in
 * the application's form table, so a routed command creates a RecordingForm that lastForm reads
 * back. Posted commands wait until RunPosted is called. Tests usually note the number of frame
 * calls, route a command and compare only the later calls. The material and the toolpaths are
 * shared state, so the order of steps within a test matters.
 */
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QObject>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../app/app_under_test.h"
#include "app/brantol_app.h"
#include "app/brantol_cad_doc.h"
#include "app/gui_root.h"
#include "cad/cad_contour.h"
#include "cad/cad_layer.h"
#include "cad/guide_line.h"
#include "cad/view_test_support.h"
#include "core/app_profile.h"
#include "core/contour.h"
#include "core/contour_group.h"
#include "core/entity_group.h"
#include "generated/command_ids.h"
#include "machining/material_block.h"
#include "machining/toolpath.h"
#include "machining/toolpath_manager.h"
#include "root/composition_root.h"
#include "support/fake_gui_services.h"
#include "support/recording_message_service.h"
#include "support/temp_dir.h"
#include "support/tool_builders.h"
#include "view3d/drawable_relief.h"
#include "view3d/preview_settings.h"

namespace {

// A form as the commands see it: what it was made with, and whether it
// asks for the panel to itself.
class RecordingForm : public utTaskPanelDlg {
public:
    RecordingForm(std::string formClass, TaskPanelFormArguments arguments, bool exclusive)
        : formClass(std::move(formClass)), arguments(arguments)
    {
        // The commands act on this flag: an exclusive form in the toolpath panel is shown without
        // putting the toolpath list back, and one in the drawing panel has the panel closed first.
        SetExclusive(exclusive);
    }
    std::string formClass;
    TaskPanelFormArguments arguments;
};

// The group holds one newly made id that no object in a design has. That is enough for a toolpath
// that is counted, deleted or named in a message, and it gives a recalculation nothing to work
// from.
std::unique_ptr<mcToolpath> toolpathNamed(const std::string& name)
{
    auto group = std::make_unique<veEntityGroup>(std::vector<GUID>{GUID::create()});
    return std::make_unique<mcToolpath>(name, testtool::endMill(6.0, true), mcToolpathPosData(), std::move(group));
}

// The line is added first and the square second, and tests rely on that order when they take the
// first and last object. The line is open, from (0, 0) to (10, 5). The second contour passes three
// corners and returns to (10, 0), so it counts as closed.
vdContourGroup* openLineAndSquare()
{
    auto* group = new vdContourGroup(true);
    auto* line = new vdContour(-1, 0.001);
    line->MoveTo2D({0, 0});
    line->LineTo2D({5, 5});
    line->LineTo2D({10, 5});
    group->AddContour(line);
    auto* square = new vdContour(-1, 0.001);
    square->MoveTo2D({10, 0});
    square->LineTo2D({11, 0});
    square->LineTo2D({11, 1});
    square->LineTo2D({10, 0});
    group->AddContour(square);
    return group;
}

// Records the pages the desktop is asked to open.
class PageRecorder : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> opened;
public slots:
    // Qt calls this slot by its name, "open", with the URL as the only argument, as setUrlHandler
    // requires. The name and signature must therefore stay as they are.
    void open(const QUrl& url) { opened.push_back(url); }
};

// The application as main() starts it, with the real design template, a
// recording frame, counted beeps and scripted file dialogs; every form of
// the commands is a recording double (exclusive as the real ones), and
// opening a file records its path.
class AppCommands : public ::testing::Test, public AppUnderTest<RecordingFrame> {
protected:
    AppCommands()
    {
        Start(true);
        // Every class name here must match the one a command asks for. A name missing from the
        // table shows no form at all, as the test with an empty table checks.
        for (const char* form :
             {"uiDroviaForm", "uiProfileMachineForm", "uiPocketMachineForm", "uiDrillForm", "ToolpathPosForm",
              "ToolpathSummaryForm", "uiTabForm", "CSimulationForm", "SheetForm", "MoveForm", "SizeForm",
              "RotateForm", "MirrorForm", "JoinForm", "RectangleEllipseForm", "CCircleForm", "uiTextAutoLayoutForm",
              "uiMeasureForm"}) {
            registerForm(form, true);
        }
    }

    void registerForm(const std::string& formClass, bool exclusive)
    {
        // The name and the flag are captured by value, because the function is called long after
        // registerForm has returned. Registering a name again takes the place of the earlier
        // entry, which tests use to turn a form into one that is not exclusive.
        app.Forms().Register(formClass, [formClass, exclusive](const TaskPanelFormArguments& arguments) {
            return std::make_unique<RecordingForm>(formClass, arguments, exclusive);
        });
    }

    // The last form shown, or null.
    RecordingForm* lastForm() const
    {
        // Null stands both for no form and for a form that is not one of the doubles, so tests
        // assert on the result before reading its arguments.
        return frame->forms.empty() ? nullptr : dynamic_cast<RecordingForm*>(frame->forms.back().get());
    }

    // The frame's calls from the given one on.
    std::vector<std::string> callsSince(size_t first) const
    {
        // Expects a count taken earlier from frame->calls.size(); a larger number would start
        // beyond the end of the list. The result is a copy, so later calls do not change it.
        return {frame->calls.begin() + static_cast<std::ptrdiff_t>(first), frame->calls.end()};
    }

    // Opening records the path and answers openSucceeds.
    std::vector<std::string>& opened = designFiles.opened;
    // These names refer to the fixture's file double itself. Setting openSucceeds in a test
    // therefore changes how the next open answers.
    bool& openSucceeds = designFiles.openSucceeds;
    int& savesAs = designFiles.savesAs;
};

}  // namespace

TEST_F(AppCommands, CommandsThatNeedADesignBeepWithoutOneAndChangeNothing)
{
    ASSERT_TRUE(started);
    // Gives the delete and copy commands something they could wrongly act on. The count must still
    // be 1 after all ten commands.
    ASSERT_TRUE(mcToolpathManager::Global().AddToolpath(toolpathNamed("Kept")));
    for (CommandId id : {ID_DROVIA_TOOLPATH, ID_PROFILE_TOOLPATH, ID_POCKET_TOOLPATH, ID_DRILLING_TOOLPATH,
                         ID_DELETE_TOOLPATH, ID_COPY_TOOLPATH, ID_EDIT_TOOLPATH, ID_SAVE_TOOLPATH, ID_TOOLPATH_TIMING,
                         ID_SNAPPING_OPTIONS}) {
        SCOPED_TRACE(id.value);
        // Cleared in each round, so that the single beep counted below belongs to this command and
        // not to an earlier one.
        beeps.beeps.clear();
        // Route answers true even though the command refuses: it was taken and answered with a
        // beep. Zoom Box without a design is different, since nobody takes it and Route answers
        // false.
        EXPECT_TRUE(app.Router().Route(id));
        ASSERT_EQ(beeps.beeps.size(), 1u);
        EXPECT_EQ(beeps.beeps[0], std::make_pair(3000, 250));
    }
    EXPECT_EQ(mcToolpathManager::Global().GetCount(), 1);
    EXPECT_TRUE(frame->forms.empty());
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(AppCommands, AToolpathCommandWithoutMaterialShowsTheMaterialFormHoldingIt)
{
    ASSERT_TRUE(started);
    struct Case {
        CommandId command;
        const char* formClass;
        const char* shown;
    };
    for (const Case& c : {Case{ID_DROVIA_TOOLPATH, "uiDroviaForm", "ShowForm(Toolpath, 250, 117, 250)"},
                          Case{ID_PROFILE_TOOLPATH, "uiProfileMachineForm", "ShowForm(Toolpath, 276, 348, 276)"},
                          Case{ID_POCKET_TOOLPATH, "uiPocketMachineForm", "ShowForm(Toolpath, 277, 352, 277)"},
                          Case{ID_DRILLING_TOOLPATH, "uiDrillForm", "ShowForm(Toolpath, 278, 355, 278)"}}) {
        SCOPED_TRACE(c.formClass);
        // The first round makes the design and the later ones go on with it. Only the material is
        // emptied again for each command.
        if (app.GetActiveCadDoc() == nullptr) {
            ASSERT_NE(NewDesign(), nullptr);
        }
        app.JobMaterialBlock().ResetBox();
        size_t first = frame->calls.size();
        EXPECT_TRUE(app.Router().Route(c.command));
        // Shown over what the panel holds: nothing is closed first.
        EXPECT_EQ(callsSince(first), std::vector<std::string>{"ShowForm(Toolpath, 205, 123, 205)"});
        ASSERT_NE(lastForm(), nullptr);
        EXPECT_EQ(lastForm()->formClass, "ToolpathPosForm");
        // The material form carries the command that could not run yet, so that it can be issued
        // again once there is material.
        EXPECT_EQ(lastForm()->arguments.pendingCommand, c.command.value);

        // Accepting the material gives the block a box and issues the command again.
        app.JobMaterialBlock().LoadDefaults("NewFileMaterialBlock");
        ASSERT_FALSE(app.JobMaterialBlock().IsEmpty());
        first = frame->calls.size();
        // Posting only queues the command. It runs in RunPosted, and this time it finds material
        // and shows its own form.
        app.Router().PostCommand(lastForm()->arguments.pendingCommand);
        app.Router().RunPosted();
        // The form is exclusive: the panel is emptied and the list not put back.
        EXPECT_EQ(callsSince(first), (std::vector<std::string>{"CloseForm(Toolpath)", c.shown}));
        ASSERT_NE(lastForm(), nullptr);
        EXPECT_EQ(lastForm()->formClass, c.formClass);
    }
    EXPECT_TRUE(beeps.beeps.empty());
}

TEST_F(AppCommands, ToolpathPanelFormsEmptyThePanelAndAFormThatIsNotExclusiveKeepsTheList)
{
    ASSERT_TRUE(started);
    ASSERT_NE(NewDesign(), nullptr);
    struct Case {
        CommandId command;
        std::vector<std::string> calls;
        const char* formClass;
    };
    const Case cases[] = {
        {ID_ADD_TABS, {"CloseForm(Toolpath)", "ShowForm(Toolpath, 275, 347, 275)"}, "uiTabForm"},
        {ID_SETUP_MATERIAL, {"CloseForm(Toolpath)", "ShowForm(Toolpath, 205, 123, 205)"}, "ToolpathPosForm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formClass);
        const size_t first = frame->calls.size();
        EXPECT_TRUE(app.Router().Route(c.command));
        EXPECT_EQ(callsSince(first), c.calls);
        ASSERT_NE(lastForm(), nullptr);
        EXPECT_EQ(lastForm()->formClass, c.formClass);
        // No command is waiting here: the material form was asked for directly and not because a
        // toolpath command lacked material.
        EXPECT_EQ(lastForm()->arguments.pendingCommand, 0);
    }
    // The same command again, now with a form that shares the panel. The list is put back between
    // closing the old form and showing the new one, which adds the middle call.
    registerForm("uiTabForm", false);
    const size_t first = frame->calls.size();
    EXPECT_TRUE(app.Router().Route(ID_ADD_TABS));
    EXPECT_EQ(callsSince(first), (std::vector<std::string>{"CloseForm(Toolpath)", "ShowToolpathPanel(true, false)",
                                                           "ShowForm(Toolpath, 275, 347, 275)"}));
}

TEST_F(AppCommands, AFormNobodyRegisteredShowsNothingAndClosesNothing)
{
    ASSERT_TRUE(started);
    // Replaces the whole table with an empty one before the design is made, so that not even the
    // new design's material form can be shown.
    app.Forms() = BrantolAppForms();
    ASSERT_NE(NewDesign(), nullptr);
    const size_t first = frame->calls.size();
    for (CommandId id : {ID_PROFILE_TOOLPATH, ID_SETUP_MATERIAL, ID_MOVE, ID_TOOL_DATABASE}) {
        EXPECT_TRUE(app.Router().Route(id)) << id.value;
    }
    EXPECT_EQ(callsSince(first), std::vector<std::string>{});
    EXPECT_TRUE(frame->forms.empty());
    // Move marks the design modified when its form is shown. With no form the design must stay as
    // it was.
    EXPECT_FALSE(app.GetActiveCadDoc()->IsModified());
}

TEST_F(AppCommands, ANewDesignShowsTheJobMaterialFormInTheStartupPanel)
{
    ASSERT_TRUE(started);
    ASSERT_NE(NewDesign(), nullptr);
    EXPECT_TRUE(frame->called("SetStartupPaintManager(false)"));
    EXPECT_TRUE(frame->called("ShowForm(Startup, 208, 158, 208)"));
    // The first form in the list is the one the new design showed. The Material Size form, shown
    // later in the test, is read with lastForm.
    RecordingForm* form = dynamic_cast<RecordingForm*>(frame->forms.front().get());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->formClass, "SheetForm");
    EXPECT_TRUE(form->arguments.newFileMode);
    EXPECT_EQ(form->arguments.pendingCommand, ID_ZOOM_TO_DRAWING.value);
    EXPECT_TRUE(form->arguments.canCancel);
    EXPECT_TRUE(form->arguments.unitsChangeable);
    // A new design asks for neither converting nor centring a drawing. Material Size on the open
    // job asks for both, as the checks at the end of the test show.
    EXPECT_FALSE(form->arguments.convertsDrawing);
    EXPECT_FALSE(form->arguments.canCentre);

    // Material Size shows the same form for the open job in the drawing panel.
    const size_t first = frame->calls.size();
    EXPECT_TRUE(app.Router().Route(ID_MATERIAL_SIZE));
    // The order counts: the panel is emptied, the form is shown, and only then is the drawing pane
    // set.
    EXPECT_EQ(callsSince(first), (std::vector<std::string>{"CloseForm(Drawing)", "ShowForm(Drawing, 208, 158, 208)",
                                                           "ShowDrawingPane(false, true)"}));
    ASSERT_NE(lastForm(), nullptr);
    EXPECT_FALSE(lastForm()->arguments.newFileMode);
    EXPECT_EQ(lastForm()->arguments.pendingCommand, ID_ZOOM_TO_DRAWING.value);
    EXPECT_TRUE(lastForm()->arguments.convertsDrawing);
    EXPECT_TRUE(lastForm()->arguments.canCentre);
}

TEST_F(AppCommands, ToolCommandsSwitchTheDesignsToolAndTextEditingLeavesTheSelectTool)
{
    ASSERT_TRUE(started);
    // Zoom Box is the design's own command: without a design nobody takes
    // it, and nothing happens, not even a beep.
    EXPECT_FALSE(app.Router().Route(ID_ZOOM_BOX));
    EXPECT_TRUE(beeps.beeps.empty());

    BrantolCadDoc* doc = NewDesign();
    ASSERT_NE(doc, nullptr);
    // Both commands are taken, and the select tool is current after each of them.
    EXPECT_TRUE(app.Router().Route(ID_TEXT_EDITING_MODE));
    EXPECT_TRUE(doc->IsToolActive("kxSelectTool"));
    EXPECT_TRUE(app.Router().Route(ID_DRAW_POLYLINE));
    EXPECT_TRUE(doc->IsToolActive("kxSelectTool"));

    // Each command leads to a tool other than the one before it, starting from the select tool. A
    // command that did nothing would therefore be caught.
    const std::pair<CommandId, const char*> cases[] = {{ID_ZOOM_BOX, "kxZoomTool"},
                                                       {ID_PAN, "kxPanTool"},
                                                       {ID_NODE_EDITING_MODE, "kxHandleEditTool"},
                                                       {ID_SELECT_CURSOR, "kxSelectTool"}};
    for (const auto& [id, tool] : cases) {
        EXPECT_TRUE(app.Router().Route(id));
        EXPECT_TRUE(doc->IsToolActive(tool)) << tool;
    }
    EXPECT_TRUE(app.Router().Route(ID_TRANSFORM_CURSOR));
    // Starts at 0, so the 1 below must have been written by IsSelectToolActive.
    int mode = 0;
    EXPECT_TRUE(doc->IsSelectToolActive(&mode));
    EXPECT_EQ(mode, 1);

    // Select Cursor with the select tool current: handles off and nothing selected.
    doc->AddContoursToActiveLayer(openLineAndSquare(), false, true, StringId{0});
    kxCadObject* first = doc->GetLayerManager().GetActiveLayer()->GetObjects().GetHead();
    doc->GetSelection().AddObject(first);
    ASSERT_EQ(doc->GetSelection().GetCount(), 1);
    // The select tool is already current in mode 1, so there is no tool to change. The command
    // sets the mode back to 0 and empties the selection instead.
    EXPECT_TRUE(app.Router().Route(ID_SELECT_CURSOR));
    EXPECT_TRUE(doc->IsSelectToolActive(&mode));
    EXPECT_EQ(mode, 0);
    EXPECT_TRUE(doc->GetSelection().IsEmpty());
}

TEST_F(AppCommands, SetDocNameTitlesTheDesignFromItsPath)
{
    ASSERT_TRUE(started);
    BrantolCadDoc* doc = NewDesign();
    ASSERT_NE(doc, nullptr);
    doc->SetPathName("/tmp/jobs/Sign.v2.dqz");
    EXPECT_TRUE(app.Router().Route(ID_SET_DOC_NAME));
    // The folder and only the last extension are removed: Sign.v2.dqz gives Sign.v2, and the
    // earlier dot stays in the title.
    EXPECT_EQ(doc->Title(), "Sign.v2");
}

TEST_F(AppCommands, ThePreviewQualityIsWrittenTickedAndAnExistingBlockIsMadeAgainAtIt)
{
    ASSERT_TRUE(started);
    // The real block: its cells tell the quality it was made at.
    auto cells = [] {
        // Looks the block up at each call, because a change of quality makes a new one and a kept
        // pointer could be left dangling. No block counts as 0 cells.
        const rlfDrawableRelief* block = z3kSimulationBlock();
        return block == nullptr ? 0 : block->Columns() * block->Rows();
    };
    EXPECT_TRUE(app.Router().Update(ID_STANDARD_QUALITY).checked);
    // Without a block nothing is made.
    EXPECT_TRUE(app.Router().Route(ID_HIGH_QUALITY));
    EXPECT_EQ(z3kSimulationBlock(), nullptr);
    // The choice is stored even though there is no block to remake. The default of -1 tells a
    // missing entry from a stored one.
    EXPECT_EQ(GetAppProfileInt("Shading", "SimulationQuality", -1), 1);

    BrantolCadDoc* doc = NewDesign();
    ASSERT_NE(doc, nullptr);
    // The first block is made at the high quality chosen above, so its cell count is the base for
    // the comparison.
    ASSERT_TRUE(doc->Simulate());
    const int high = cells();
    // Also keeps the division below from having a zero divisor.
    ASSERT_GT(high, 0);
    EXPECT_TRUE(app.Router().Route(ID_BEST_QUALITY));
    // About twice the cells of the high quality.
    EXPECT_NEAR(double(cells()) / high, 2.0, 0.1);
    EXPECT_EQ(GetAppProfileInt("Shading", "SimulationQuality", -1), 2);
    EXPECT_TRUE(app.Router().Update(ID_BEST_QUALITY).checked);
    EXPECT_FALSE(app.Router().Update(ID_STANDARD_QUALITY).checked);
    EXPECT_FALSE(app.Router().Update(ID_HIGH_QUALITY).checked);

    // Closing the design drops the block with the toolpaths and the material.
    ASSERT_TRUE(mcToolpathManager::Global().AddToolpath(toolpathNamed("Gone")));
    // With the flag cleared, closing has no unsaved change to ask about.
    doc->SetModified(false);
    EXPECT_TRUE(app.Router().Route(ID_FILE_CLOSE));
    EXPECT_EQ(app.GetActiveCadDoc(), nullptr);
    EXPECT_EQ(z3kSimulationBlock(), nullptr);
    EXPECT_EQ(mcToolpathManager::Global().GetCount(), 0);
    EXPECT_TRUE(app.JobMaterialBlock().IsEmpty());
}

TEST_F(AppCommands, SampleDesignsOpenFromTheInstallFolderAndMissingOnesDoNothing)
{
    ASSERT_TRUE(started);
    std::filesystem::create_directories(install / "Sample Files");
    // The file only has to exist. Opening is recorded and not carried out, so its content does not
    // matter.
    std::ofstream(install / "Sample Files" / "Gear.dqz") << "x";
    EXPECT_TRUE(app.Router().Route(ID_LOAD_DEMO_FILE_2));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], (install / "Sample Files" / "Gear.dqz").string());
    EXPECT_NE(app.GetActiveCadDoc(), nullptr);

    // The two missing samples differ: this command is taken but finds no file in the folder, while
    // the sixth has no file assigned, so it is disabled and Route answers false.
    EXPECT_TRUE(app.Router().Route(ID_LOAD_DEMO_FILE_1));  // not installed
    EXPECT_FALSE(app.Router().Route(ID_LOAD_DEMO_FILE_6));  // no file for it: not offered
    EXPECT_FALSE(app.Router().Update(ID_LOAD_DEMO_FILE_6).enabled);
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(AppCommands, HelpPagesOpenFromTheInstallFolderAndAMissingPageDoesNothing)
{
    ASSERT_TRUE(started);
    PageRecorder pages;
    // Sends file URLs to the recorder instead of the desktop, so that no viewer opens during the
    // test.
    QDesktopServices::setUrlHandler("file", &pages, "open");
    // The help folder has no pages yet: the command is still taken, but nothing is opened and no
    // message appears.
    EXPECT_TRUE(app.Router().Route(ID_HELP_CONTENTS));
    EXPECT_TRUE(pages.opened.empty());
    std::filesystem::create_directories(install / "Help" / "WhatsNew");
    std::ofstream(install / "Help" / "index.htm") << "<html></html>";
    std::ofstream(install / "Help" / "WhatsNew" / "WhatsNew.htm") << "<html></html>";
    EXPECT_TRUE(app.Router().Route(ID_HELP_CONTENTS));
    EXPECT_TRUE(app.Router().Route(ID_WHATS_NEW));
    // The recorder is a local object and the handler is global, so it is removed before the
    // recorder goes. It also stands before the ASSERT, which could leave the test early.
    QDesktopServices::unsetUrlHandler("file");
    ASSERT_EQ(pages.opened.size(), 2u);
    EXPECT_EQ(pages.opened[0].toLocalFile().toStdString(), (install / "Help" / "index.htm").string());
    EXPECT_EQ(pages.opened[1].toLocalFile().toStdString(), (install / "Help" / "WhatsNew" / "WhatsNew.htm").string());
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(AppCommands, RecalculateAllIsDisabledWithoutToolpathsAndNamesTheOnesThatFailed)
{
    ASSERT_TRUE(started);
    EXPECT_FALSE(app.Router().Update(ID_RECALCULATE_ALL_TOOLPATHS).enabled);
    ASSERT_NE(NewDesign(), nullptr);
    // No form is registered to rebuild it, so the recalculation fails.
    ASSERT_TRUE(mcToolpathManager::Global().AddToolpath(toolpathNamed("Outline cut")));
    EXPECT_TRUE(app.Router().Update(ID_RECALCULATE_ALL_TOOLPATHS).enabled);
    // Drops what earlier steps may have shown, so that the messages read below come from the
    // recalculation.
    messages.shown.clear();
    EXPECT_TRUE(app.Router().Route(ID_RECALCULATE_ALL_TOOLPATHS));
    // The manager reports the failure itself; the command's summary comes last.
    ASSERT_FALSE(messages.shown.empty());
    const std::string& text = messages.shown.back().text;
    // rfind with position 0 looks only at the start of the text, so the result is 0 exactly when
    // the message begins with this sentence.
    EXPECT_EQ(text.rfind("One or more errors occurred while recalculating toolpaths", 0), 0u) << text;
    // The failed toolpath is named after a blank line that follows the opening sentence.
    EXPECT_NE(text.find("\n\nOutline cut"), std::string::npos) << text;
    // The style holds several flags in one number. The mask picks out the icon flag and ignores
    // the buttons and the rest.
    EXPECT_EQ(messages.shown.back().style & MB_USERICON, MB_USERICON);
}

// Every type a tool can be built of: the brad point drill has no tool class.
TEST_F(AppCommands, TheToolDatabaseAllowsEveryBuildableToolType)
{
    ASSERT_TRUE(started);
    std::vector<std::vector<mcToolType>> runs;
    // Stands in for the dialog and keeps the list it was given. The comparison below also fixes
    // the order of the types, not just which ones are present.
    app.Forms().runToolDatabase = [&runs](const std::vector<mcToolType>& allowed) { runs.push_back(allowed); };
    EXPECT_TRUE(app.Router().Route(ID_TOOL_DATABASE));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], (std::vector<mcToolType>{mcToolBallNose, mcToolEndMill, mcToolRadiusedEndMill, mcToolVBit,
                                                mcToolEngraving, mcToolRadiusedEngraving, mcToolDrill, mcToolFormTool,
                                                mcToolDiamondDrag}));
}

TEST_F(AppCommands, OpenClosesADrawingFormFirstThenAsksForAFileAndOpensIt)
{
    ASSERT_TRUE(started);
    BrantolCadDoc* doc = NewDesign();
    ASSERT_NE(doc, nullptr);
    // Pretends that a form stands in the drawing panel. The command then closes it and posts
    // itself again instead of asking for a file at once, which is why no dialog request is there
    // yet.
    frame->drawingForm = true;
    EXPECT_TRUE(app.Router().Route(ID_FILE_OPEN));
    EXPECT_TRUE(dialogs.requests.empty());
    EXPECT_FALSE(frame->drawingForm);

    // The reposted command shows the dialog; Cancel brings the drawing pane back.
    size_t first = frame->calls.size();
    // No answer was scripted for the dialog, which counts as Cancel. The design stays the active
    // one.
    app.Router().RunPosted();
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].filter,
              "All Files (*.dqz *.dxf *.eps *.ai *.pdf);;Halix Files (*.dqz);;DXF Files (*.dxf);;"
              "EPS and AI Files (*.eps *.ai);;PDF Files (*.pdf)");
    EXPECT_EQ(callsSince(first),
              (std::vector<std::string>{"DestroyCurrentForm(Drawing)", "ShowDrawingPane(true, false)"}));
    EXPECT_EQ(app.GetActiveCadDoc(), doc);

    // A modified design is offered for saving before the chosen file replaces it.
    doc->AddContoursToActiveLayer(openLineAndSquare(), false, true, StringId{0});
    dialogs.answers = {std::string("/jobs/sign.dqz")};
    // Answers No to the question about saving, so the open goes on without a save. The single
    // message shown is that question.
    messages.answers = {IDNO};
    EXPECT_TRUE(app.Router().Route(ID_FILE_OPEN));
    EXPECT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(opened, std::vector<std::string>{"/jobs/sign.dqz"});
    // The old design is gone and the new one may lie at its address, so it
    // is told apart by the unsaved change only the old one holds.
    ASSERT_NE(app.GetActiveCadDoc(), nullptr);
    EXPECT_FALSE(app.GetActiveCadDoc()->IsModified());

    // A file that cannot be read leaves no design.
    openSucceeds = false;
    dialogs.answers = {std::string("/jobs/broken.dqz")};
    EXPECT_TRUE(app.Router().Route(ID_FILE_OPEN));
    EXPECT_EQ(app.GetActiveCadDoc(), nullptr);
}

TEST_F(AppCommands, SaveAsNeedsADesignAndClearsTheModifiedFlag)
{
    ASSERT_TRUE(started);
    EXPECT_FALSE(app.Router().Update(ID_FILE_SAVE_AS).enabled);
    EXPECT_FALSE(app.Router().Update(ID_FILE_SAVE).enabled);
    BrantolCadDoc* doc = NewDesign();
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(app.Router().Update(ID_FILE_SAVE_AS).enabled);
    // Adding the contours sets the flag, which gives the save something to clear. The next line
    // makes sure of that.
    doc->AddContoursToActiveLayer(openLineAndSquare(), false, true, StringId{0});
    ASSERT_TRUE(doc->IsModified());
    EXPECT_TRUE(app.Router().Route(ID_FILE_SAVE_AS));
    EXPECT_EQ(savesAs, 1);
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(AppCommands, ClosingTheDesignEmptiesTheMaterialSoTheNextToolpathCommandAsksForIt)
{
    ASSERT_TRUE(started);
    // Stores the right edge that a new design's block is filled from. The expected width of 321
    // comes from this entry.
    WriteAppProfileDouble("NewFileMaterialBlock", "MaxX", 321.0);
    ASSERT_NE(NewDesign(), nullptr);
    EXPECT_DOUBLE_EQ(app.JobMaterialBlock().GetBox().Width(), 321.0);
    EXPECT_TRUE(app.Router().Route(ID_FILE_CLOSE));
    EXPECT_EQ(app.GetActiveCadDoc(), nullptr);
    EXPECT_TRUE(app.JobMaterialBlock().IsEmpty());

    // The second design gets 321 again although closing emptied the block, so the width is read
    // from the stored defaults each time.
    ASSERT_NE(NewDesign(), nullptr);
    EXPECT_DOUBLE_EQ(app.JobMaterialBlock().GetBox().Width(), 321.0);
    // Empties the block while the design stays open. Profile then asks for the material first
    // instead of showing its own form.
    app.JobMaterialBlock().ResetBox();
    EXPECT_TRUE(app.Router().Route(ID_PROFILE_TOOLPATH));
    ASSERT_NE(lastForm(), nullptr);
    EXPECT_EQ(lastForm()->formClass, "ToolpathPosForm");
}

// --- The design's own commands -----------------------------------------------------

TEST_F(AppCommands, DrawingFormsCloseThePanelWhenExclusiveAndMostMarkTheDesignModified)
{
    ASSERT_TRUE(started);
    BrantolCadDoc* doc = NewDesign();
    ASSERT_NE(doc, nullptr);
    struct Case {
        CommandId command;
        const char* shown;
        const char* formClass;
        bool modifies;
    };
    // The last value tells whether showing the form marks the design modified; drawing a circle by
    // centre and radius and measuring do not. Some commands share a form class, so the call text
    // is needed to tell them apart.
    for (const Case& c : {Case{ID_MOVE, "ShowForm(Drawing, 230, 164, 230)", "MoveForm", true},
                          Case{ID_SCALE, "ShowForm(Drawing, 229, 161, 229)", "SizeForm", true},
                          Case{ID_ROTATE, "ShowForm(Drawing, 232, 184, 232)", "RotateForm", true},
                          Case{ID_MIRROR, "ShowForm(Drawing, 233, 185, 233)", "MirrorForm", true},
                          Case{ID_JOIN_VECTORS, "ShowForm(Drawing, 249, 222, 249)", "JoinForm", true},
                          Case{ID_DRAW_RECTANGLE, "ShowForm(Drawing, 234, 213, 234)", "RectangleEllipseForm", true},
                          Case{ID_DRAW_ELLIPSE, "ShowForm(Drawing, 425, 214, 32829)", "RectangleEllipseForm", true},
                          Case{ID_CENTRE_AND_RADIUS, "ShowForm(Drawing, 236, 119, 236)", "CCircleForm", false},
                          Case{ID_MEASURE_TOOL, "ShowForm(Drawing, 348, 427, 348)", "uiMeasureForm", false},
                          Case{ID_DRAW_TEXT, "ShowForm(Drawing, 344, 366, 344)", "uiTextAutoLayoutForm", true},
                          Case{ID_AUTO_LAYOUT_TEXT, "ShowForm(Drawing, 279, 363, 279)", "uiTextAutoLayoutForm",
                               true}}) {
        SCOPED_TRACE(c.formClass);
        // Cleared in each round, since the flag would otherwise stay set from an earlier command
        // and hide one that should not set it.
        doc->SetModified(false);
        const size_t first = frame->calls.size();
        EXPECT_TRUE(app.Router().Route(c.command));
        EXPECT_EQ(callsSince(first), (std::vector<std::string>{"CloseForm(Drawing)", c.shown}));
        ASSERT_NE(lastForm(), nullptr);
        EXPECT_EQ(lastForm()->formClass, c.formClass);
        EXPECT_EQ(doc->IsModified(), c.modifies);
    }
    // The last form is from the auto layout command, the final case. It uses the same class as
    // Draw Text, and this argument asks for the layout behaviour.
    EXPECT_TRUE(lastForm()->arguments.autoLayout);

    // A form that is not exclusive leaves the panel's groups.
    registerForm("MoveForm", false);
    const size_t first = frame->calls.size();
    EXPECT_TRUE(app.Router().Route(ID_MOVE));
    EXPECT_EQ(callsSince(first), std::vector<std::string>{"ShowForm(Drawing, 230, 164, 230)"});
}

TEST_F(AppCommands, GroupingAndJoiningAreOfferedForTheirSelectionsWithTheSelectTool)
{
    ASSERT_TRUE(started);
    BrantolCadDoc* doc = NewDesign();
    ASSERT_NE(doc, nullptr);
    doc->AddContoursToActiveLayer(openLineAndSquare(), false, true, StringId{0});
    kxCadObjectList& objects = doc->GetLayerManager().GetActiveLayer()->GetObjects();
    // The first object is the open line and the last the closed square, in the order in which
    // openLineAndSquare adds them.
    kxCadObject* line = objects.GetObjects().front();
    kxCadObject* square = objects.GetObjects().back();
    // Asks the router again at each use, so every answer reflects the selection and the tool at
    // that moment.
    const auto enabled = [this](CommandId id) { return app.Router().Update(id).enabled; };

    EXPECT_FALSE(enabled(ID_GROUP_VECTORS));
    EXPECT_FALSE(enabled(ID_UNGROUP_VECTORS));
    // One open contour can be closed by a line or a smooth curve. Grouping and joining are not
    // offered for a single object.
    doc->GetSelection().AddObject(line);
    EXPECT_FALSE(enabled(ID_GROUP_VECTORS));
    EXPECT_TRUE(enabled(ID_CLOSE_WITH_LINE));
    EXPECT_TRUE(enabled(ID_CLOSE_WITH_SMOOTH_CURVE));
    EXPECT_FALSE(enabled(ID_JOIN_WITH_LINE));
    doc->GetSelection().AddObject(square);
    EXPECT_TRUE(enabled(ID_GROUP_VECTORS));
    EXPECT_FALSE(enabled(ID_CLOSE_WITH_LINE));
    EXPECT_FALSE(enabled(ID_JOIN_WITH_LINE));  // the square is closed
    EXPECT_FALSE(enabled(ID_UNGROUP_VECTORS));

    // Both objects are still selected, so the change of tool alone is what takes grouping away.
    doc->SetCurrentToolByName("kxPanTool");
    EXPECT_FALSE(enabled(ID_GROUP_VECTORS));

    // Unselect All empties the selection.
    EXPECT_TRUE(app.Router().Route(ID_UNSELECT_ALL));
    EXPECT_TRUE(doc->GetSelection().IsEmpty());

    // A group is offered for ungrouping.
    doc->SetCurrentToolByName("kxSelectTool");
    // The second argument is true here, unlike in the calls above, and the contours arrive as one
    // group object. That object is returned, so it can be selected directly.
    kxCadObject* group = doc->AddContoursToActiveLayer(openLineAndSquare(), true, true, StringId{0});
    doc->GetSelection().AddObject(group);
    EXPECT_TRUE(enabled(ID_UNGROUP_VECTORS));
}

TEST_F(AppCommands, GuidesAreToggledWithACheckMarkAndAllDeleted)
{
    ASSERT_TRUE(started);
    BrantolCadDoc* doc = NewDesign();
    ASSERT_NE(doc, nullptr);
    doc->GetGuideManager()->AddGuide(std::make_unique<kxGuideLine>(0.0, 10.0, 0.0));
    doc->GetGuideManager()->AddGuide(std::make_unique<kxGuideLine>(10.0, 0.0, 90.0));
    // Reads the starting state instead of assuming it, so the test holds whether guides are shown
    // or hidden in a new design.
    const bool shown = doc->AreGuidesVisible();
    EXPECT_EQ(app.Router().Update(ID_TOGGLE_GUIDES).checked, shown);
    EXPECT_TRUE(app.Router().Route(ID_TOGGLE_GUIDES));
    EXPECT_EQ(doc->AreGuidesVisible(), !shown);
    EXPECT_EQ(app.Router().Update(ID_TOGGLE_GUIDES).checked, !shown);
    EXPECT_TRUE(app.Router().Route(ID_DELETE_ALL_GUIDES));
    EXPECT_EQ(doc->GetGuideCount(), 0);
    // Guides are saved with the design: losing them is a change.
    EXPECT_TRUE(doc->IsModified());
}

#include "test_app_commands.moc"
