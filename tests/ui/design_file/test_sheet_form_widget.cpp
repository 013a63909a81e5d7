// The job material form in the running application on a real display: File
// New and Material Size show it, typing reaches the block after the delay,
// the unit switch scales the drawing once, Cancel and OK close it as the
// callers need, and drawing edits wait while it is open.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../app/app_under_test.h"
#include "app/brantol_app.h"
#include "app/brantol_cad_doc.h"
#include "app/gui_root.h"
#include "cad/cad_layer.h"
#include "cad/view_test_support.h"
#include "core/app_profile.h"
#include "core/contour.h"
#include "core/contour_group.h"
#include "core/entity_group.h"
#include "core/session_state.h"
#include "generated/command_ids.h"
#include "generated/control_ids.h"
#include "generated/dialog_ids.h"
#include "generated/string_ids.h"
#include "machining/material_block.h"
#include "machining/toolpath.h"
#include "machining/toolpath_manager.h"
#include "platform/string_table.h"
#include "root/composition_root.h"
#include "support/fake_gui_services.h"
#include "support/recording_message_service.h"
#include "support/temp_dir.h"
#include "support/tool_builders.h"
#include "ui/form_binding.h"
#include "ui/sheet_form_widget.h"
#include "ui/task_panel.h"
#include "view3d/preview_settings.h"

namespace {

// With x0 < x1 and y0 < y1 the corners run anticlockwise from (x0, y0). The fourth side is drawn
// back to the start before Close, so the ends already meet within the 0.001 tolerance. The group
// is returned as a bare pointer, which designWithDrawing hands straight to the design.
vdContourGroup* rectangleGroup(double x0, double y0, double x1, double y1)
{
    auto* group = new vdContourGroup(true);
    auto* contour = new vdContour(-1, 0.001);
    contour->MoveTo2D({x0, y0});
    contour->LineTo2D({x1, y0});
    contour->LineTo2D({x1, y1});
    contour->LineTo2D({x0, y1});
    contour->LineTo2D({x0, y0});
    contour->Close(0.001);
    group->AddContour(contour);
    return group;
}

// The application with the real design template and forms, a recording
// frame that keeps the forms it is asked to show, and scripted services.
class SheetFormInApp : public ::testing::Test, public AppUnderTest<RecordingFrame> {
protected:
    // A constructor cannot use the fatal ASSERT macros, so a failed start is not reported here.
    // Each test therefore begins with ASSERT_TRUE(started) before it touches the frame or the
    // application.
    SheetFormInApp() { Start(); }

    // The last form the frame showed, made into a window.
    SheetFormWidget* shownForm()
    {
        // Calling back() on an empty list is undefined, so no form gives null. The tests assert on
        // the result before using it.
        if (frame->forms.empty())
            return nullptr;
        auto* form = dynamic_cast<SheetFormWidget*>(frame->forms.back().get());
        // A template id of 0 means the form has not been created yet. Calling this twice for the
        // same form therefore returns the same window and does not build its controls again.
        if (form != nullptr && form->TemplateId() == 0) {
            EXPECT_TRUE(form->Create(IDD_SHEET_FORM.value, &frame->window));
            form->show();
        }
        return form;
    }

    // A design whose new-file form was accepted, holding a drawing from
    // (1, 1) to (3, 2) with one undo step, and the job block in inches.
    BrantolCadDoc* designWithDrawing()
    {
        BrantolCadDoc* doc = NewDesign();
        if (doc == nullptr)
            return nullptr;
        SheetFormWidget* form = shownForm();
        // The function returns a value, so ASSERT_NE cannot be used here. The failure is recorded
        // and the if below keeps a null form from being used.
        EXPECT_NE(form, nullptr);
        if (form != nullptr) {
            EXPECT_TRUE(form->OnAccept());
        }
        // Dropping the accepted form leaves the list empty, so the next shownForm can return only
        // a form shown after this point.
        frame->forms.clear();
        // Set after the form was accepted, because accepting writes the block too. The tests count
        // on these numbers: a 10 by 5 block with its bottom left corner at (0, 0) has its centre
        // at (5, 2.5), and 10 inches become 254.0 mm.
        app.JobMaterialBlock().Set(false, 10.0, 5.0, 1.0, mcXYOriginBottomLeft, {0.0, 0.0}, mcZOriginTop);
        doc->AddContoursToActiveLayer(rectangleGroup(1.0, 1.0, 3.0, 2.0), false, true, StringId{});
        // With the flag cleared here, a modified design later in a test is the work of the form
        // and not of adding the rectangle.
        doc->SetModified(false);
        return doc;
    }

    SheetFormWidget* materialSizeForm()
    {
        // Route runs the command at once, so the form is already in the frame's list when
        // shownForm looks for it.
        EXPECT_TRUE(app.Router().Route(ID_MATERIAL_SIZE));
        return shownForm();
    }

    template <typename Control>
    Control* control(SheetFormWidget* form, int id)
    {
        auto* found = uiFindControl<Control>(form, id);
        // The id goes into the failure text because the tests look controls up in loops, where the
        // line alone would not tell which one is missing.
        EXPECT_NE(found, nullptr) << id;
        return found;
    }

    bool undoEnabled(BrantolCadDoc& doc)
    {
        // Asks the way a menu update does: the design fills in a fresh state, and its enabled flag
        // tells whether there is a step to undo.
        CommandState state;
        doc.UpdateUndo(state);
        return state.enabled;
    }

};

TEST_F(SheetFormInApp, FileNewShowsTheFormWithEveryControlAndCancelClosesTheDesign)
{
    ASSERT_TRUE(started);
    BrantolCadDoc* doc = NewDesign();
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(frame->called("ShowForm(Startup, 208, 158, 208)"));
    SheetFormWidget* form = shownForm();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->Options().newFileMode);
    EXPECT_TRUE(form->IsExclusive());
    EXPECT_TRUE(SheetForm::IsOpen);
    EXPECT_FALSE(app.CanEditDrawing());

    // The results are not used in these loops: control itself records a failure for an id that is
    // missing or belongs to another type of widget.
    for (int id : {IDC_SHEET_WIDTH.value, IDC_SHEET_HEIGHT.value, IDC_SHEET_THICKNESS.value, IDC_SHEET_OFFSET_X.value,
                   IDC_SHEET_OFFSET_Y.value})
        control<QLineEdit>(form, id);
    for (int id : {IDC_SHEET_Z_ZERO_SURFACE.value, IDC_SHEET_Z_ZERO_BED.value, SheetForm::kOriginIds[0],
                   SheetForm::kOriginIds[1], SheetForm::kOriginIds[2],
                   SheetForm::kOriginIds[3], SheetForm::kOriginIds[4], IDC_SHEET_INCHES.value,
                   SheetForm::kMillimetresId})
        control<QRadioButton>(form, id);
    for (int id : {IDC_SHEET_USE_OFFSET.value, IDC_SHEET_CENTRE_VECTORS.value})
        control<QCheckBox>(form, id);
    EXPECT_EQ(control<QCheckBox>(form, IDC_SHEET_CENTRE_VECTORS.value)->text(), "Center vectors in material");
    EXPECT_EQ(control<QLabel>(form, SheetForm::kWidthLabelId)->text(), "Width (x):");
    EXPECT_TRUE(control<QLabel>(form, SheetForm::kWidthLabelId)->font().bold());
    // The expected text follows the application's current units, so the check holds for inches and
    // millimetres alike.
    EXPECT_EQ(control<QLabel>(form, SheetForm::kWidthUnitsId)->text().toStdString(),
              appString(app.IsMetric() ? IDS_UNITS_MM : IDS_UNITS_INCHES));
    // In new-file mode the box is present but cannot be ticked. The test that opens a drawing
    // finds it enabled.
    EXPECT_FALSE(control<QCheckBox>(form, IDC_SHEET_CENTRE_VECTORS.value)->isEnabled());
    // The Z zero picture of the surface is drawn, the bed's is not.
    int drawn = 0;
    // Adds up the ids of the pictures that are drawn. The sum equals the surface picture's id when
    // that one alone is drawn; it is 0 with neither and the sum of both ids with both.
    for (const utTaskPanelDlgImage& image : form->Images()) {
        if (image.id == IDC_SHEET_Z_SURFACE_PICTURE.value || image.id == IDC_SHEET_Z_BED_PICTURE.value)
            drawn += image.state != 0 ? image.id : 0;
    }
    EXPECT_EQ(drawn, IDC_SHEET_Z_SURFACE_PICTURE.value);

    QTest::mouseClick(control<QPushButton>(form, SheetForm::kCancelId), Qt::LeftButton);
    EXPECT_TRUE(app.JobMaterialBlock().IsEmpty());
    EXPECT_TRUE(frame->called("DestroyCurrentForm(Startup)"));
    EXPECT_TRUE(frame->called("NoDocumentLayout(true)"));
    // Cancel empties the block and clears the panel at once, but closing the design is a posted
    // command. The design is gone only after the queue has run.
    app.Router().RunPosted();
    EXPECT_EQ(app.GetActiveDesign(), nullptr);
    // The recording frame keeps a closed form alive in its list. Emptying the list destroys it,
    // and the open flag is expected to be down after that.
    frame->forms.clear();
    EXPECT_FALSE(SheetForm::IsOpen);
}

TEST_F(SheetFormInApp, AWidthEditAppliesAfterTheDelayAndThicknessWaitsForOk)
{
    ASSERT_TRUE(started);
    ASSERT_NE(designWithDrawing(), nullptr);
    SheetFormWidget* form = materialSizeForm();
    ASSERT_NE(form, nullptr);
    // Opening the form starts the timer by itself with its own delay. The test waits for it to run
    // out, so that a running timer further down can come from typing alone.
    EXPECT_TRUE(form->Timer().isActive());
    EXPECT_EQ(form->Timer().interval(), SheetForm::kOpeningDelayMs);
    QTRY_VERIFY_WITH_TIMEOUT(!form->Timer().isActive(), 10000);

    QLineEdit* width = control<QLineEdit>(form, IDC_SHEET_WIDTH.value);
    // Selecting the old text makes the first key replace it: the field goes from 10 to 1 and then
    // to 12, not to 1012.
    width->selectAll();
    QTest::keyClicks(width, "1");
    EXPECT_EQ(form->Timer().interval(), SheetForm::kEditDelayMs);
    EXPECT_TRUE(form->Timer().isActive());
    QTest::keyClicks(width, "2");
    EXPECT_TRUE(form->Timer().isActive());
    // The field reads 12 while the block still holds 10, because an edit is applied when the timer
    // runs out. The 10000 ms below is an upper limit; the wait ends as soon as the width matches.
    EXPECT_DOUBLE_EQ(app.JobMaterialBlock().GetWidth(), 10.0);
    QTRY_COMPARE_WITH_TIMEOUT(app.JobMaterialBlock().GetWidth(), 12.0, 10000);

    QLineEdit* thickness = control<QLineEdit>(form, IDC_SHEET_THICKNESS.value);
    thickness->selectAll();
    QTest::keyClicks(thickness, "2");
    // A thickness edit does not start the timer. The block keeps 1.0 until OK writes the typed 2.
    EXPECT_FALSE(form->Timer().isActive());
    EXPECT_DOUBLE_EQ(app.JobMaterialBlock().GetThickness(), 1.0);
    QTest::mouseClick(control<QPushButton>(form, SheetForm::kOkId), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(app.JobMaterialBlock().GetThickness(), 2.0);
    EXPECT_TRUE(frame->called("DestroyCurrentForm(Drawing)"));
    EXPECT_TRUE(app.GetActiveDesign()->IsModified());
}

TEST_F(SheetFormInApp, InchesToMillimetresScalesTheDrawingOnceAndCancelPutsEverythingBack)
{
    ASSERT_TRUE(started);
    BrantolCadDoc* doc = designWithDrawing();
    ASSERT_NE(doc, nullptr);
    // A copy, not a reference: the job block changes while the form is open, and Cancel is
    // compared with the values from before.
    const mcMaterialBlock before = app.JobMaterialBlock();
    SheetFormWidget* form = materialSizeForm();
    ASSERT_NE(form, nullptr);
    control<QRadioButton>(form, SheetForm::kMillimetresId)->click();
    // The fields are converted at the click: 10 x 25.4 = 254.0 and 5 x 25.4 = 127.0. The block and
    // the drawing follow when the timer has run out.
    EXPECT_EQ(control<QLineEdit>(form, IDC_SHEET_WIDTH.value)->text(), "254.0");
    EXPECT_EQ(control<QLineEdit>(form, IDC_SHEET_HEIGHT.value)->text(), "127.0");
    EXPECT_EQ(control<QLabel>(form, IDC_SHEET_HEIGHT_UNITS.value)->text().toStdString(), appString(IDS_UNITS_MM));
    EXPECT_EQ(form->Timer().interval(), SheetForm::kUnitSwitchDelayMs);
    QTRY_VERIFY_WITH_TIMEOUT(app.JobMaterialBlock().InMM(), 10000);
    // The rectangle from x = 1 to x = 3 becomes 25.4 to 76.2. Scaling twice would put the left
    // side at 645.16, so these values also show that it happened once.
    geBox2 extents = doc->GetDrawingExtents();
    EXPECT_NEAR(extents.minX, 25.4, 1e-6);
    EXPECT_NEAR(extents.maxX, 76.2, 1e-6);

    // Centring moves the drawing into the block; Cancel undoes all of it.
    QTest::mouseClick(control<QCheckBox>(form, IDC_SHEET_CENTRE_VECTORS.value), Qt::LeftButton);
    // The extents are a copy and must be fetched again after each change. The middle moves from
    // 50.8, halfway between 25.4 and 76.2, to 127, half the 254 mm width.
    extents = doc->GetDrawingExtents();
    EXPECT_NEAR((extents.minX + extents.maxX) / 2, 127.0, 1e-6);
    QTest::mouseClick(control<QPushButton>(form, SheetForm::kCancelId), Qt::LeftButton);
    EXPECT_EQ(app.JobMaterialBlock(), before);
    // Cancel has two changes to take back, the scaling and the move. All four sides are checked,
    // since the size and the position could each be wrong alone.
    extents = doc->GetDrawingExtents();
    EXPECT_NEAR(extents.minX, 1.0, 1e-6);
    EXPECT_NEAR(extents.minY, 1.0, 1e-6);
    EXPECT_NEAR(extents.maxX, 3.0, 1e-6);
    EXPECT_NEAR(extents.maxY, 2.0, 1e-6);
    // The step from adding the rectangle is still there after Cancel, unlike after the OK in the
    // next test.
    EXPECT_TRUE(undoEnabled(*doc));
}

TEST_F(SheetFormInApp, AnOkThatMovedTheDrawingLeavesNothingToUndo)
{
    ASSERT_TRUE(started);
    BrantolCadDoc* doc = designWithDrawing();
    ASSERT_NE(doc, nullptr);
    // Without a step to undo at the start, finding none at the end would prove nothing.
    ASSERT_TRUE(undoEnabled(*doc));
    SheetFormWidget* form = materialSizeForm();
    ASSERT_NE(form, nullptr);
    // Ticking the box moves the middle of the rectangle from (2, 1.5) to the middle of the block,
    // (5, 2.5), which is a shift of 3 in x and 1 in y.
    QTest::mouseClick(control<QCheckBox>(form, IDC_SHEET_CENTRE_VECTORS.value), Qt::LeftButton);
    QTest::mouseClick(control<QPushButton>(form, SheetForm::kOkId), Qt::LeftButton);
    EXPECT_FALSE(undoEnabled(*doc));
    const geBox2 extents = doc->GetDrawingExtents();
    EXPECT_NEAR((extents.minX + extents.maxX) / 2, 5.0, 1e-6);
    EXPECT_NEAR((extents.minY + extents.maxY) / 2, 2.5, 1e-6);
    // The held command runs once the form has gone.
    app.Router().RunPosted();
    EXPECT_TRUE(frame->called("CreateDrawingToolbars"));
}

TEST_F(SheetFormInApp, HeightZeroKeepsTheFormOpenWithAMessage)
{
    ASSERT_TRUE(started);
    ASSERT_NE(designWithDrawing(), nullptr);
    const mcMaterialBlock before = app.JobMaterialBlock();
    SheetFormWidget* form = materialSizeForm();
    ASSERT_NE(form, nullptr);
    // Remembers how many frame calls there were before typing. Anything after that count would
    // mean that the refused OK touched the panel.
    const size_t calls = frame->calls.size();
    QLineEdit* height = control<QLineEdit>(form, IDC_SHEET_HEIGHT.value);
    height->selectAll();
    QTest::keyClicks(height, "0");
    // The button stays enabled with a zero in the field: the value is judged when OK is pressed,
    // and the message is the answer.
    EXPECT_TRUE(control<QPushButton>(form, SheetForm::kOkId)->isEnabled());
    QTest::mouseClick(control<QPushButton>(form, SheetForm::kOkId), Qt::LeftButton);
    EXPECT_EQ(messages.lastText(), appString(IDS_MATERIAL_SIZE_NOT_POSITIVE));
    EXPECT_EQ(app.JobMaterialBlock(), before);
    EXPECT_FALSE(form->IsClosed());
    EXPECT_EQ(std::vector<std::string>(frame->calls.begin() + long(calls), frame->calls.end()),
              std::vector<std::string>{});
}

TEST_F(SheetFormInApp, AnOriginChangeWithToolpathsRebuildsTheBlockAndAsksForRecalculation)
{
    ASSERT_TRUE(started);
    BrantolCadDoc* doc = designWithDrawing();
    ASSERT_NE(doc, nullptr);
    // The toolpath refers to a newly made id that no object in the design has. It only has to
    // exist, so that the form finds toolpaths that the origin change affects.
    auto group = std::make_unique<veEntityGroup>(std::vector<GUID>{GUID::create()});
    ASSERT_TRUE(mcToolpathManager::Global().AddToolpath(
        std::make_unique<mcToolpath>("Kept", testtool::endMill(0.25, false), mcToolpathPosData(), std::move(group))));
    // Makes the preview block that the form has to deal with; the check below confirms that there
    // is one before the origin changes.
    ASSERT_TRUE(doc->Simulate());
    const rlfDrawableRelief* old = z3kSimulationBlock();
    ASSERT_NE(old, nullptr);
    SheetFormWidget* form = materialSizeForm();
    ASSERT_NE(form, nullptr);
    control<QRadioButton>(form, SheetForm::kOriginIds[4])->click();
    QTest::mouseClick(control<QPushButton>(form, SheetForm::kOkId), Qt::LeftButton);
    EXPECT_EQ(app.JobMaterialBlock().GetXYOriginMode(), mcXYOriginCentre);
    EXPECT_NE(z3kSimulationBlock(), nullptr);
    ASSERT_FALSE(messages.shown.empty());
    EXPECT_EQ(messages.shown.back().text, appString(IDS_MATERIAL_SETUP_CHANGED));
}

}  // namespace

namespace {

TEST_F(SheetFormInApp, AnOpenedDrawingShowsTheFormWithoutCancelAndOkZoomsToTheDrawing)
{
    ASSERT_TRUE(started);
    TempDir folder;
    const std::string file = (folder / "sheet.dxf").string();
    // The script writes the drawing into the temporary folder. The quotes keep a path with spaces
    // as one argument in the shell.
    const std::string command = std::string(BRANTOL_PYTHON) + " '" + BRANTOL_TEST_DATA +
                                "/cad/make_import_drawings.py' sheet '" + file + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    // Empties the block, so the 300 and 25 in the fields cannot be left from an earlier job.
    app.JobMaterialBlock().ResetBox();
    ASSERT_NE(app.OpenDocumentFile(file), nullptr) << messages.lastText();
    EXPECT_TRUE(frame->called("ShowForm(Drawing, 208, 158, 208)"));
    SheetFormWidget* form = shownForm();
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->Options().newFileMode);
    EXPECT_FALSE(control<QPushButton>(form, SheetForm::kCancelId)->isEnabled());
    EXPECT_TRUE(control<QCheckBox>(form, IDC_SHEET_CENTRE_VECTORS.value)->isEnabled());
    EXPECT_EQ(control<QLineEdit>(form, IDC_SHEET_WIDTH.value)->text(), "300.0");
    EXPECT_EQ(control<QLineEdit>(form, IDC_SHEET_THICKNESS.value)->text(), "25.0");
    // The units only relabel here.
    control<QRadioButton>(form, IDC_SHEET_INCHES.value)->click();
    // The number stays at 300.0 where a conversion to inches would show about 11.8. After OK the
    // block is 300 wide in inches.
    EXPECT_EQ(control<QLineEdit>(form, IDC_SHEET_WIDTH.value)->text(), "300.0");
    QTest::mouseClick(control<QPushButton>(form, SheetForm::kOkId), Qt::LeftButton);
    EXPECT_FALSE(app.JobMaterialBlock().InMM());
    EXPECT_DOUBLE_EQ(app.JobMaterialBlock().GetWidth(), 300.0);
    EXPECT_TRUE(frame->called("DestroyCurrentForm(Drawing)"));
}

}  // namespace

#include "app/main_frame_seam.h"
#include "ui/main_frame.h"
#include "ui/task_panel_paint.h"
#include "ui/toolbox.h"

namespace {

// On the real main window: the new design's form stands in the start-up
// panel, Material Size's in the drawing panel, and each goes with its
// buttons.
class SheetFormOnMainFrame : public ::testing::Test, public AppUnderTest<MainFrameSeam> {
protected:
    SheetFormOnMainFrame() { Start(); }

    // The test names its MainFrame frame, which hides the inherited member. This reference keeps
    // the member reachable, and since it refers to the pointer itself it also sees a value that
    // Start sets later.
    MainFrameSeam*& seam = frame;
};

TEST_F(SheetFormOnMainFrame, TheNewDesignsFormAndMaterialSizeCloseThroughTheirPanels)
{
    ASSERT_TRUE(started);
    MainFrame& frame = seam->Frame();
    // An ASSERT inside ShowMainWindow leaves only that function. The macro ends the test as well.
    ASSERT_NO_FATAL_FAILURE(ShowMainWindow());
    ASSERT_NE(NewDesign(), nullptr);
    auto* form = dynamic_cast<SheetFormWidget*>(frame.StartupHost().GetCurrentForm());
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(sessionState().display.startPageShown);
    // The start-up panel with the form stays in front until OK.
    EXPECT_TRUE(form->isVisibleTo(&frame));
    QLineEdit* width = uiFindControl<QLineEdit>(form, IDC_SHEET_WIDTH.value);
    ASSERT_NE(width, nullptr);
    width->selectAll();
    QTest::keyClicks(width, "321");
    // OK comes right after the typing with no wait for the edit delay, and the block must have the
    // 321 all the same.
    QTest::mouseClick(uiFindControl<QPushButton>(form, SheetForm::kOkId), Qt::LeftButton);
    EXPECT_EQ(frame.StartupHost().GetCurrentForm(), nullptr);
    EXPECT_DOUBLE_EQ(app.JobMaterialBlock().GetWidth(), 321.0);
    EXPECT_TRUE(frame.DrawingHost().GetTaskPanel()->isVisibleTo(&frame));
    // A closed form is removed by a deferred delete, which would otherwise wait for an event loop.
    // Sending these events now destroys it, so the open flag and drawing edits can be checked. The
    // old form pointer must not be used after this.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sessionState().display.startPageShown);
    EXPECT_FALSE(SheetForm::IsOpen);
    EXPECT_TRUE(app.CanEditDrawing());

    ASSERT_TRUE(app.Router().Route(ID_MATERIAL_SIZE));
    form = dynamic_cast<SheetFormWidget*>(frame.DrawingHost().GetCurrentForm());
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(app.CanEditDrawing());
    QTest::mouseClick(uiFindControl<QPushButton>(form, SheetForm::kCancelId), Qt::LeftButton);
    EXPECT_EQ(frame.DrawingHost().GetCurrentForm(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(SheetForm::IsOpen);
    EXPECT_DOUBLE_EQ(app.JobMaterialBlock().GetWidth(), 321.0);
    app.Router().RunPosted();
}

}  // namespace
