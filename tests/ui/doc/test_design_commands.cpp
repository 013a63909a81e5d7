/*
 * Tests the life of a design inside the application: making one, saving it, asking before it
 * closes, and showing it in the main frame. The fixture starts the application in its constructor,
 * and tests then send commands through the router as menus would. Scripted message answers and a
 * counted, switchable save stand in for the user and the disk, so each path through the close
 * question can be checked. The last test works on the frame and a design directly, without the
 * application.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../app/app_under_test.h"
#include "app/brantol_app.h"
#include "app/brantol_cad_doc.h"
#include "app/gui_root.h"
#include "app/main_frame_seam.h"
#include "cad/cad_layer.h"
#include "cad/view_test_support.h"
#include "core/contour.h"
#include "core/contour_group.h"
#include "generated/command_ids.h"
#include "machining/material_block.h"
#include "root/composition_root.h"
#include "support/recording_message_service.h"
#include "support/temp_dir.h"

namespace {

// Makes a new group with one closed contour, from (0, 0) through (1, 0) and (1, 1) and back to the
// start. Tests use it to give the design a change.
vdContourGroup* oneSquare()
{
    auto* contour = new vdContour(-1, 0.001);
    contour->MoveTo2D({0, 0});
    contour->LineTo2D({1, 0});
    contour->LineTo2D({1, 1});
    contour->LineTo2D({0, 0});
    auto* group = new vdContourGroup(true);
    group->AddContour(contour);
    return group;
}

// The application as main() starts it, with the real design template and
// a recording frame; saving answers what the test says.
class DesignApp : public ::testing::Test, public AppUnderTest<RecordingFrame> {
protected:
    // A constructor cannot use the ASSERT macros, so a failed start is noted in started, which the
    // fixture's tests check before anything else.
    DesignApp() { Start(true); }

    BrantolCadDoc* design() { return dynamic_cast<BrantolCadDoc*>(app.GetActiveCadDoc()); }

    BrantolCadDoc* newDesign() { return NewDesign(); }

    // Save counts and answers saveSucceeds.
    int& saves = designFiles.saves;
    // A reference into designFiles, which belongs to the base class and so exists before it is
    // bound. Setting it changes what the next save answers.
    bool& saveSucceeds = designFiles.saveSucceeds;
};

}  // namespace

TEST_F(DesignApp, FileNewMakesADesignWithTheJobMaterialDefaults)
{
    ASSERT_TRUE(started);
    // Emptied first, so that a filled box afterwards proves that the new design set it.
    app.JobMaterialBlock().ResetBox();
    BrantolCadDoc* doc = newDesign();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->Title(), "Untitled");
    EXPECT_FALSE(app.JobMaterialBlock().GetBox().IsEmpty());
    EXPECT_EQ(doc->GetLayerManager().PeekActiveLayer()->GetName(), "Layer 1");
    EXPECT_TRUE(doc->IsToolActive("kxSelectTool"));
    EXPECT_TRUE(messages.shown.empty());
    // The design's commands are in the routing chain.
    EXPECT_FALSE(app.Router().Update(ID_EDIT_UNDO).enabled);
    EXPECT_EQ(app.Router().Update(ID_EDIT_UNDO).text, "Undo");
}

TEST_F(DesignApp, ClosingAModifiedDesignAsksAndEachAnswerDoesWhatItSays)
{
    ASSERT_TRUE(started);
    struct Case {
        const char* name;
        int answer;
        bool saveSucceeds;
        bool closed;
        int saves;
    };
    // Saving happens for yes alone. A failed save counts as one attempt but keeps the design open,
    // just as cancel does, so that no work is lost.
    for (const Case& c : {Case{"yes", IDYES, true, true, 1}, Case{"no", IDNO, true, true, 0},
                          Case{"cancel", IDCANCEL, true, false, 0}, Case{"failed save", IDYES, false, false, 1}}) {
        SCOPED_TRACE(c.name);
        // The cancel round leaves its design open. Clearing the modified flag lets it close here
        // without asking a question that would use up an answer.
        if (app.GetActiveCadDoc() != nullptr) {
            app.GetActiveCadDoc()->SetModified(false);
            app.CloseDocument();
        }
        BrantolCadDoc* doc = newDesign();
        ASSERT_NE(doc, nullptr);
        // Gives the new design an unsaved change; without one there would be nothing to ask about.
        doc->AddContoursToActiveLayer(oneSquare(), false, true, StringId{0});
        saves = 0;
        saveSucceeds = c.saveSucceeds;
        messages.shown.clear();
        messages.answers = {c.answer};
        // True means the command was handled, even when the user cancels. Whether the design
        // closed is read from the active document.
        EXPECT_TRUE(app.Router().Route(ID_FILE_CLOSE));
        EXPECT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(app.GetActiveCadDoc() == nullptr, c.closed);
        EXPECT_EQ(saves, c.saves);
        if (c.closed) {
            // No design left: the job's material box goes.
            EXPECT_TRUE(app.JobMaterialBlock().GetBox().IsEmpty());
        }
    }
}

TEST_F(DesignApp, AfterASaveAddedContoursOrAnUndoBringTheQuestionBack)
{
    ASSERT_TRUE(started);
    BrantolCadDoc* doc = newDesign();
    ASSERT_NE(doc, nullptr);
    doc->AddContoursToActiveLayer(oneSquare(), false, true, StringId{0});
    EXPECT_TRUE(app.Router().Route(ID_FILE_SAVE));
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(doc->IsModified());

    doc->AddContoursToActiveLayer(oneSquare(), true, true, StringId{0});
    EXPECT_TRUE(doc->IsModified());
    // Cleared by hand so that the undo is the one thing that can set the flag again. An undo after
    // a save makes the design differ from its file.
    doc->SetModified(false);

    EXPECT_TRUE(app.Router().Update(ID_EDIT_UNDO).enabled);
    EXPECT_TRUE(app.Router().Route(ID_EDIT_UNDO));
    EXPECT_TRUE(doc->IsModified());

    messages.answers = {IDCANCEL};
    EXPECT_FALSE(app.AskSaveAndClose(true));
    EXPECT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(app.GetActiveCadDoc(), doc);
}

TEST_F(DesignApp, CloseWhileTheDrawingPanelShowsAFormClosesTheFormAndRepostsTheCommand)
{
    ASSERT_TRUE(started);
    ASSERT_NE(newDesign(), nullptr);
    // With a form showing, the first close command ends the form and posts itself again. The
    // design therefore survives Route and goes when the posted command runs.
    frame->drawingForm = true;
    EXPECT_TRUE(app.Router().Route(ID_FILE_CLOSE));
    EXPECT_NE(app.GetActiveCadDoc(), nullptr);
    EXPECT_TRUE(app.Router().HasPosted());
    app.Router().RunPosted();
    EXPECT_EQ(app.GetActiveCadDoc(), nullptr);
}

TEST(DesignWindow, TheFrameShowsTheDesignsViewAndClosesItBeforeTheDesignGoes)
{
    ScopedConfigHome config;
    RecordingMessageService messages;
    MainFrameSeam seam;
    auto doc = std::make_unique<BrantolCadDoc>();
    doc->OnNewDocument();
    EXPECT_EQ(seam.DrawingView(), nullptr);
    kxCadImageView* view = seam.OpenDrawingView(doc.get());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(seam.DrawingView(), view);
    seam.CloseDrawingView();
    EXPECT_EQ(seam.DrawingView(), nullptr);
    // The view was opened on a plain pointer to this design, which is why it is closed before the
    // design is destroyed.
    doc.reset();
}
