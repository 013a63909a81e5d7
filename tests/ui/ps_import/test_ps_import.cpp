// EPS, AI and PDF import into a design: the layer, the one undo step, the
// messages, Cancel, the Import command's selection, and nothing left in the
// temporary folder.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <fstream>
#include <memory>
#include <string>

#include "app/brantol_cad_doc.h"
#include "app/doc_file_commands.h"
#include "cad/cad_layer.h"
#include "core/box2.h"
#include "core/entity_group.h"
#include "machining/material_block.h"
#include "platform/app_services.h"
#include "platform/ps_convert.h"
#include "support/fake_progress_service.h"
#include "support/recording_message_service.h"
#include "support/temp_dir.h"
#include "../support/fake_cad_doc_host.h"

namespace {

// A closed square of 72 points and an open line inside it. An import should bring two objects, and
// their extent is the square's alone: 72 points are one inch, or 25.4 mm.
const char* const kSquareEps =
    "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 72 72\n%%EndComments\n"
    "newpath 0 0 moveto 72 0 lineto 72 72 lineto 0 72 lineto closepath stroke\n"
    "newpath 10 10 moveto 20 20 lineto stroke\nshowpage\n";

// Gives each test an empty design and a temporary folder of its own through TMPDIR. The drawings
// to import are written to a second folder, so they do not count as files left behind.
class PostScriptImport : public ::testing::Test {
protected:
    PostScriptImport()
    {
        doc = std::make_unique<BrantolCadDoc>(fake.host());
        qputenv("TMPDIR", tmp.path().string().c_str());
    }
    ~PostScriptImport() override
    {
        qunsetenv("TMPDIR");
        // The converter program is a process-wide setting. One test replaces it, and resetting it
        // here keeps that from reaching the tests that follow.
        SetPostScriptConverterProgram({});
    }
    // Google Test calls TearDown before the fixture's destructor, so the temporary folder still
    // exists when it is looked into. The check covers failed and cancelled imports too.
    void TearDown() override { EXPECT_TRUE(std::filesystem::is_empty(tmp.path())) << "temporary files left"; }

    std::string write(const std::string& name, const std::string& text)
    {
        // Binary mode keeps the line ends as given. The stream is a temporary that closes at the
        // end of this statement, so the file is complete before its path is returned.
        std::ofstream(files / name, std::ios::binary) << text;
        return (files / name).string();
    }
    int objectCount()
    {
        // Counts over all layers, so that objects left on a layer other than the active one are
        // noticed as well.
        int count = 0;
        for (kxCadLayer* layer : doc->GetLayerManager().GetLayers()) {
            count += layer->GetObjects().GetCount();
        }
        return count;
    }

    TempDir files;
    TempDir tmp;
    RecordingMessageService messages;
    FakeCadDocHost fake;
    mcMaterialBlock& material = fake.material;
    // Declared last and so destroyed first, while the fake whose host it was given still exists.
    std::unique_ptr<BrantolCadDoc> doc;
};

TEST_F(PostScriptImport, LabelledImportIsOneUndoStepOnItsOwnLayer)
{
    const std::string path = write("logo.eps", kSquareEps);
    const std::string label = "logo";
    // This box lies well away from the drawing. If the import only extended it, minX would stay at
    // -500 and the width would come to 525.4 instead of 25.4.
    geBox2 box(gePoint2{-500, -500}, gePoint2{-400, -400});
    veEntityGroup group{std::vector<GUID>{}};
    const int layersBefore = doc->GetLayerManager().GetLayerCount();
    ASSERT_TRUE(doc->ImportPostScriptFile(path, &label, &box, &group));
    EXPECT_TRUE(messages.shown.empty());

    kxCadLayer* layer = doc->GetLayerManager().FindLayerByName("Import - logo");
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->GetObjects().GetCount(), 2);
    EXPECT_EQ(group.GetCount(), 2);
    // The given box was emptied first, then covers the drawing: 72 points are 25.4 mm.
    EXPECT_NEAR(box.minX, 0.0, 1e-3);
    EXPECT_NEAR(box.Width(), 25.4, 1e-3);
    EXPECT_NEAR(box.Height(), 25.4, 1e-3);
    EXPECT_TRUE(doc->IsModified());
    ASSERT_NE(doc->GetUndoManager().GetUndoText(), nullptr);
    EXPECT_EQ(*doc->GetUndoManager().GetUndoText(), "Import File");

    // One undo has to take back both the objects and the layer made for them, so the layer count
    // is compared as well as the objects.
    doc->Undo();
    EXPECT_EQ(objectCount(), 0);
    EXPECT_EQ(doc->GetLayerManager().FindLayerByName("Import - logo"), nullptr);
    EXPECT_EQ(doc->GetLayerManager().GetLayerCount(), layersBefore);
}

TEST_F(PostScriptImport, WithoutLabelTheActiveLayerTakesTheDrawing)
{
    const std::string path = write("open.eps", kSquareEps);
    geBox2 box;
    ASSERT_TRUE(doc->ImportPostScriptFile(path, nullptr, &box, nullptr));
    kxCadLayer* active = doc->GetLayerManager().GetActiveLayer();
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->GetObjects().GetCount(), 2);
    // Without a label the import records no undo step of its own, unlike the labelled import
    // above.
    EXPECT_EQ(doc->GetUndoManager().GetUndoCount(), 0);
    EXPECT_NEAR(box.Width(), 25.4, 1e-3);
}

TEST_F(PostScriptImport, FailuresSayWhyAndAddNothing)
{
    // Only the drawing that never ends meets a short time limit: the others
    // keep the program's own, so a slow or busy machine fails none of them.
    struct Case {
        const char* name;
        const char* text;
        std::string message;
        bool drawsForEver = false;
    };
    // The messages are compared whole, markup and line breaks included, so a change of wording in
    // the program has to be made here too.
    const Case cases[] = {
        {"broken.eps", "%!PS-Adobe-3.0 EPSF-3.0\nthis is not postscript\n",
         "Failed to open EPS/AI/PDF file\nError Code 3\n\npstoedit failed: Ghostscript stopped with /undefined in "
         "this. The drawing uses a name nothing defines: a procedure set it needs may be missing."},
        {"empty.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n%%EndComments\nshowpage\n",
         "<h2><font color='maroon'>Failed to import vector data from EPS/AI/PDF file ...</font></h2><br><hr><br>\n"
         "The file probably contains only bitmap data"},
        {"needs-sets.eps",
         "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n%%DocumentProcSets: Adobe_NotOurs 1.0 0\n"
         "%%EndComments\nnewpath 0 0 moveto 10 0 lineto stroke\n",
         "<h2><font color='maroon'>Failed to import vector data from EPS/AI/PDF file ...</font></h2><br><hr><br>\n"
         "The file needs the PostScript procedure set Adobe_NotOurs, which this program does not have."},
        // A drawing that loops for ever is stopped at the time limit, which
        // the message names.
        {"loops.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n%%EndComments\n{ } loop\n",
         "Failed to open EPS/AI/PDF file\nError Code 3\n\n"
         "The conversion was stopped after 2 seconds: the file may draw for ever.",
         true},
    };
    for (const Case& c : cases) {
        // The messages and the design are shared by all cases. The list is emptied so that exactly
        // one message belongs to this case; the design needs no reset, since a failed import must
        // leave it untouched.
        messages.shown.clear();
        const std::string label = c.name;
        // The setter returns the limit it replaces. The ordinary cases pass in the current limit
        // and so change nothing, while the looping one gets 2 seconds, the figure its message
        // names.
        const std::chrono::milliseconds previous = SetPostScriptConversionTimeLimit(
            c.drawsForEver ? std::chrono::seconds(2) : PostScriptConversionTimeLimit());
        EXPECT_FALSE(doc->ImportPostScriptFile(write(c.name, c.text), &label, nullptr, nullptr)) << c.name;
        // Put back before the ASSERT below, which could end the test and leave the short limit in
        // force.
        SetPostScriptConversionTimeLimit(previous);
        ASSERT_EQ(messages.shown.size(), 1u) << c.name;
        EXPECT_EQ(messages.shown[0].text, c.message);
        EXPECT_EQ(objectCount(), 0);
        EXPECT_EQ(doc->GetUndoManager().GetUndoCount(), 0);
        EXPECT_FALSE(doc->IsModified());
    }
}

TEST_F(PostScriptImport, CancelDuringTheConversionImportsNothingAndSaysNothing)
{
    // Takes the converter's place: it leaves a scratch file in TMPDIR and then hangs for a minute.
    // Because of exec the sleep takes over the shell's process, so stopping that one process ends
    // it. The scratch file gives the check in TearDown something that must have been removed.
    std::ofstream(files / "slow") << "#!/bin/sh\n: > \"$TMPDIR/scratch\"\nexec sleep 60\n";
    // The script is started as a program, so it needs the execute permission, which a newly
    // written file does not have.
    std::filesystem::permissions(files / "slow", std::filesystem::perms::owner_all);
    SetPostScriptConverterProgram((files / "slow").string());
    FakeProgressService progress;
    // The progress service reports Cancel after two steps, long before the minute of sleep is
    // over.
    progress.cancelAfterSteps = 2;
    const std::string label = "slow";
    EXPECT_FALSE(doc->ImportPostScriptFile(write("slow.eps", kSquareEps), &label, nullptr, nullptr));
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(objectCount(), 0);
    EXPECT_EQ(doc->GetLayerManager().FindLayerByName("Import - slow"), nullptr);
    EXPECT_EQ(doc->GetUndoManager().GetUndoCount(), 0);
}

TEST_F(PostScriptImport, ImportCommandSelectsWhatItBrought)
{
    // The layer's name comes from the file name without its extension. The upper-case extension
    // and the space in the name have to be accepted as well.
    ImportFileIntoDesign(*doc, write("two parts.EPS", kSquareEps), DocFileHost{});
    ASSERT_NE(doc->GetLayerManager().FindLayerByName("Import - two parts"), nullptr);
    EXPECT_EQ(doc->GetSelection().GetCount(), 2);
}

TEST_F(PostScriptImport, OpeningADrawingSizesTheMaterialToIt)
{
    // The square and a line at 10..20 points: the drawing is the square, 72 points.
    ASSERT_TRUE(OpenDesignOrDrawing(*doc, write("part.eps", kSquareEps), DocFileHost{}));
    // 72 points are one inch, so the side is 25.4 in a metric setup and 1 in an inch one. The test
    // follows whichever is in force.
    const double side = appIsMetric() ? 25.4 : 1.0;
    EXPECT_NEAR(material.GetWidth(), side, 1e-3);
    EXPECT_NEAR(material.GetHeight(), side, 1e-3);
    // The vector comparison checks both things at once: the material form was asked for exactly
    // one time, and with true.
    EXPECT_EQ(fake.openedMaterialForms, std::vector<bool>{true});
    EXPECT_EQ(doc->GetTitle(), "part");
}

}  // namespace
