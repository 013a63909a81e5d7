/*
 * Runs the open, save and import commands with file dialogs, messages and drawing engine supplied
 * by the fixture. Drawings are made on demand in a temporary folder, go through the DocFileHost
 * into a document, and are judged by the material they produce, the number of objects, the posted
 * commands and the requests for the material form. A scripted dialog with no answer left acts as a
 * cancel. The job outlives the single documents, so a test that opens a second one first resets
 * what it wants to check again.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <cstdlib>
#include <fstream>

#include "app/doc_file_commands.h"
#include "cad/cad_engine.h"
#include "cad/view_test_support.h"
#include "core/ss_file.h"
#include "design_file_support.h"
#include "generated/command_ids.h"
#include "generated/string_ids.h"
#include "platform/string_table.h"
#include "platform/services.h"
#include "support/fake_gui_services.h"

using namespace designfile;

namespace {

class DocFileCommandsTest : public ::testing::Test {
protected:
    // The service is given the address of engine, which is declared before it and so is built
    // first and destroyed after it. The host uses the same engine.
    DocFileCommandsTest() : installed(&engine)
    {
        host.engine = &engine;
    }

    std::string drawing(const std::string& kind, const std::string& name)
    {
        const std::filesystem::path path = folder / name;
        // Names may contain folders, as in "x.ai/sheet.dxf", and those have to exist before the
        // script writes.
        std::filesystem::create_directories(path.parent_path());
        // The quotes keep a path with spaces in one piece for the shell; a name passed in must not
        // contain a single quote itself.
        const std::string command = std::string(BRANTOL_PYTHON) + " '" + BRANTOL_TEST_DATA +
                                    "/cad/make_import_drawings.py' " + kind + " '" + path.string() + "'";
        // A failing script is recorded but the path is still returned, so the open that follows
        // will usually fail too.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return path.string();
    }

    ScopedConfigHome config;
    RecordingMessageService messages;
    ScriptedFileDialogs dialogs;
    TempDir folder;
    Job job;
    kxCadEngine engine;
    ScopedService<veCadEngineAccess> installed;
    DocFileHost host;
    // What the designs' panels were asked after opening.
    int& formCloses = job.program.openedLayouts;
    // Refers into job, so it has to be declared after it. One entry is added for each form asked
    // for: true after a drawing was opened, false after a design without material.
    std::vector<bool>& materialForms = job.program.openedMaterialForms;
};

TEST_F(DocFileCommandsTest, TheKindIsTheFinalExtensionInAnyCase)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/a/logo.DXF", ".dxf"}, {"/x.ai/logo.dxf", ".dxf"}, {"/a/b.dqz", ".dqz"}, {"/a/B.DQZ.bak", ".bak"},
        {"/a/noext", ""},        {"/a.eps/file", ""},        {"c.Z3K", ".z3k"}};
    // Only a dot in the last part of the path counts: "/a.eps/file" has no kind, and
    // "/a/B.DQZ.bak" is ".bak". The result is in lower case.
    for (const auto& [path, kind] : cases) {
        EXPECT_EQ(FileKindOf(path), kind) << path;
    }
}

TEST_F(DocFileCommandsTest, AnOpenedDrawingGetsMaterialOverItAndTheFormWithoutCancel)
{
    // A folder that looks like another file kind and an extension in capitals both have to lead to
    // the DXF reader.
    for (const char* name : {"x.ai/sheet.dxf", "logo.DXF"}) {
        SCOPED_TRACE(name);
        // Clears the box of the previous pass, so the sizes below must come from this drawing.
        job.material.ResetBox();
        job.material.SetUnits(true, false);
        job.posted.clear();
        materialForms.clear();
        const std::string file = drawing("sheet", name);
        auto doc = job.newDoc();
        ASSERT_TRUE(OpenDesignOrDrawing(*doc, file, host)) << messages.lastText();
        EXPECT_TRUE(messages.shown.empty()) << messages.lastText();
        EXPECT_DOUBLE_EQ(job.material.GetWidth(), 300.0);
        EXPECT_DOUBLE_EQ(job.material.GetHeight(), 200.0);
        EXPECT_DOUBLE_EQ(job.material.GetThickness(), 25.0);
        EXPECT_EQ(job.material.GetXYOriginMode(), 0);
        // The origin is the lower-left corner of the drawing's extents, which here run from (10,
        // 20) to (310, 220).
        EXPECT_DOUBLE_EQ(job.material.GetXYOrigin().x, 10.0);
        EXPECT_DOUBLE_EQ(job.material.GetXYOrigin().y, 20.0);
        EXPECT_EQ(materialForms, std::vector<bool>{true});
        EXPECT_EQ(job.posted, std::vector<int>{ID_ZOOM_WORKPIECE.value});
        EXPECT_EQ(doc->GetPathName(), file);
        // An opened drawing counts as modified without any edit, while its path still names the
        // drawing.
        EXPECT_TRUE(doc->IsModified());
    }
    // Not cleared inside the loop, unlike the lists above, so it adds up to one for each of the
    // two files.
    EXPECT_EQ(formCloses, 2);
}

TEST_F(DocFileCommandsTest, ADrawingOfCurvesGetsMaterialOfItsExactSize)
{
    // The turned ellipse reaches 65 either side of x = 65 and, below,
    // sqrt(a^2 sin^2 30 + b^2 cos^2 30); the arc over it reaches y = 60.
    const double bottom = -std::sqrt(5500 * 0.25 + 400 * 0.75);
    auto doc = job.newDoc();
    ASSERT_TRUE(OpenDesignOrDrawing(*doc, drawing("round", "round.dxf"), host)) << messages.lastText();
    // With 5500 and 400 as the squares of the half axes, the half width is sqrt(4125 + 100) = 65,
    // so the width is 130. The tight tolerance rules out extents taken from a rough polyline.
    EXPECT_NEAR(job.material.GetWidth(), 130.0, 1e-9);
    // bottom is -sqrt(1375 + 300), about -40.93, which makes the height about 100.93.
    EXPECT_NEAR(job.material.GetHeight(), 60.0 - bottom, 1e-9);
    EXPECT_NEAR(job.material.GetXYOrigin().x, 0.0, 1e-9);
    EXPECT_NEAR(job.material.GetXYOrigin().y, bottom, 1e-9);
}

TEST_F(DocFileCommandsTest, ADrawingOfNothingImportableFailsAndSaysSoAsAnEmptyPostScriptOneDoes)
{
    auto doc = job.newDoc();
    EXPECT_FALSE(OpenDesignOrDrawing(*doc, drawing("points", "dots.dxf"), host));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_NE(messages.lastText().find("Nothing imported"), std::string::npos);
    // The message lists what was left out by count and type, here five points.
    EXPECT_NE(messages.lastText().find("\n5 POINT"), std::string::npos);
    EXPECT_TRUE(materialForms.empty());

    const std::string eps = (folder / "art.EPS").string();
    // The unnamed stream is closed at the end of this statement, so the text is on disk before the
    // file is opened.
    std::ofstream(eps) << "%!PS-Adobe-3.0\n";
    EXPECT_FALSE(OpenDesignOrDrawing(*job.newDoc(), eps, host));
    EXPECT_EQ(messages.lastText(), appString(IDS_PS_IMPORT_NO_VECTORS));
    EXPECT_TRUE(materialForms.empty());
    EXPECT_FALSE(OpenDesignOrDrawing(*job.newDoc(), "", host));
}

TEST_F(DocFileCommandsTest, SaveWritesADesignInPlaceAndADrawingThroughSaveAs)
{
    const std::string dxf = drawing("sheet", "sheet.dxf");
    auto doc = job.newDoc();
    ASSERT_TRUE(OpenDesignOrDrawing(*doc, dxf, host));
    const std::string design = (folder / "sheet.dqz").string();
    // Answered without an extension; the save has to add ".dqz" itself.
    dialogs.answers = {(folder / "sheet").string()};
    ASSERT_TRUE(SaveDesignFile(*doc));
    ASSERT_EQ(dialogs.requests.size(), 1u);
    // The suggested name is the drawing's own with its extension exchanged, in the drawing's
    // folder.
    EXPECT_EQ(dialogs.requests[0].defaultName, "sheet.dqz");
    EXPECT_EQ(dialogs.requests[0].folder, folder.path().string());
    EXPECT_EQ(dialogs.requests[0].filter, "Halix Files (*.dqz)");
    EXPECT_EQ(doc->GetPathName(), design);
    EXPECT_TRUE(utIsStorageFile(design));

    // Now a design: Save writes in place, without a dialog.
    std::filesystem::remove(design);
    // The file was removed just before, so its return proves that this call wrote it.
    ASSERT_TRUE(SaveDesignFile(*doc));
    EXPECT_EQ(dialogs.requests.size(), 1u);
    EXPECT_TRUE(utIsStorageFile(design));

    // It reopens with its material and without the form.
    job.material.ResetBox();
    materialForms.clear();
    auto reopened = job.newDoc();
    ASSERT_TRUE(OpenDesignOrDrawing(*reopened, design, host));
    // The box was reset before opening, so the width must come from the file.
    EXPECT_DOUBLE_EQ(job.material.GetWidth(), 300.0);
    EXPECT_TRUE(materialForms.empty());
    EXPECT_EQ(reopened->GetLayerManager().CountObjects(), 1);
    EXPECT_FALSE(reopened->IsModified());

    // Cancel saves nothing.
    EXPECT_FALSE(SaveDesignFileAs(*reopened));
}

TEST_F(DocFileCommandsTest, ADesignWithoutMaterialOpensWithTheFormAndNoCentring)
{
    const std::string dxf = drawing("sheet", "sheet.dxf");
    auto doc = job.newDoc();
    ASSERT_TRUE(OpenDesignOrDrawing(*doc, dxf, host));
    job.material.ResetBox();
    const std::string design = (folder / "bare.dqz").string();
    // Written while the box is empty, which gives a design file that holds no material.
    ASSERT_TRUE(WriteDesignFile(*doc, design, job.job));
    materialForms.clear();
    auto reopened = job.newDoc();
    ASSERT_TRUE(OpenDesignOrDrawing(*reopened, design, host));
    // false, where an opened drawing gives true: this form is not the one without Cancel.
    EXPECT_EQ(materialForms, std::vector<bool>{false});
    // The material is again laid over the design's extents, and the origin stays at the corner.
    EXPECT_DOUBLE_EQ(job.material.GetWidth(), 300.0);
    EXPECT_DOUBLE_EQ(job.material.GetXYOrigin().y, 20.0);
}

TEST_F(DocFileCommandsTest, WithCtrlHeldTheImportedPiecesStayApart)
{
    const std::string dxf = drawing("joins", "joins.dxf");
    auto joined = job.newDoc();
    // Has to run before the input state is installed below, which then holds Ctrl down to the end
    // of the test.
    ImportFileIntoDesign(*joined, dxf, host);
    TestInputState input;
    input.control = true;
    ScopedService<kxInputState> held(&input);
    auto apart = job.newDoc();
    ImportFileIntoDesign(*apart, dxf, host);
    // Seven pieces come in; joining those that meet leaves five objects.
    EXPECT_EQ(joined->GetLayerManager().CountObjects(), 5);
    EXPECT_EQ(apart->GetLayerManager().CountObjects(), 7);
}

TEST_F(DocFileCommandsTest, ImportAddsOneUndoStepAndSiblingFilesSayTheyCannotBeRead)
{
    auto doc = job.newDoc();
    doc->GetLayerManager().AddLayer(new kxCadLayer("Layer 1"), -1);
    const std::string dxf = drawing("joins", "joins.dxf");
    dialogs.answers = {dxf};
    ImportIntoDesign(*doc, host);
    ASSERT_EQ(dialogs.requests.size(), 1u);
    // Compares just the first 60 characters, which end inside a word, so the entries after the
    // combined one are not checked here.
    EXPECT_EQ(dialogs.requests[0].filter.substr(0, 60),
              "All Files (*.dxf *.eps *.ai *.pdf *.pqw *.z3k *.z3n);;Drawin");
    EXPECT_EQ(doc->GetLayerManager().CountObjects(), 5);
    EXPECT_EQ(doc->GetSelection().GetCount(), 5);
    EXPECT_TRUE(doc->IsModified());
    // A single undo must take back all five objects, so the import may not record them one by one.
    doc->Undo();
    EXPECT_EQ(doc->GetLayerManager().CountObjects(), 0);
    EXPECT_TRUE(materialForms.empty());

    // None of these files exists, so the readers fail and the message with the path can be
    // checked.
    for (const char* name : {"paths.pqw", "paths.Z3K", "paths.z3n"}) {
        messages.shown.clear();
        const std::string path = (folder / name).string();
        ImportFileIntoDesign(*doc, path, host);
        // The model file's reader shows its own error box first.
        ASSERT_EQ(messages.shown.size(), std::string(name) == "paths.Z3K" ? 2u : 1u) << name;
        EXPECT_NE(messages.lastText().find("Failed to load toolpath data from file\n\n" + path + "\n\n"),
                  std::string::npos);
        EXPECT_EQ(messages.shown.back().style & MB_USERICON, MB_USERICON);
    }
    messages.shown.clear();
    ImportFileIntoDesign(*doc, (folder / "notes.txt").string(), host);
    EXPECT_EQ(messages.lastText(), "Format Not Implemented");

    // Loading a sibling toolpath stays quiet.
    messages.shown.clear();
    dialogs.answers = {(folder / "paths.pqw").string()};
    // The same missing kind of file that gave a message on import just returns false here.
    EXPECT_FALSE(LoadSiblingToolpath(*doc));
    EXPECT_TRUE(messages.shown.empty());
}

}  // namespace
