// The toolpath forms in the running application: a profile command held
// while the material has no box opens the material setup form, and OK on
// its widget runs the command again, which then opens the profile form; a
// profile calculated on a real design makes its preview the newest undo
// step, above the drawing's steps.

#include "platform/services.h"
#include "ui/toolpath_pos_form_widget.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

#include "../app/app_under_test.h"
#include "app/brantol_app.h"
#include "app/brantol_cad_doc.h"
#include "app/gui_root.h"
#include "cad/cad_layer.h"
#include "cad/cad_test_support.h"
#include "cad/toolpath_preview.h"
#include "core/contour_group.h"
#include "cad/shape_builders.h"
#include "cad/view_test_support.h"
#include "generated/command_ids.h"
#include "generated/dialog_ids.h"
#include "generated/string_ids.h"
#include "machining/toolpath_manager.h"
#include "platform/string_table.h"
#include "support/tool_builders.h"
#include "ui/profile_form.h"
#include "support/fake_gui_services.h"
#include "support/recording_message_service.h"
#include "support/temp_dir.h"
#include "text/composition_root.h"
#include "ui/form_binding.h"

namespace {

// The profile form as the command makes it.
class HeldProfileForm : public utTaskPanelDlg {
public:
    // The flag is set in the constructor, so the form already carries it when the frame receives
    // it. Nothing else is needed: the class exists so that dynamic_cast can tell this form from
    // the material form.
    HeldProfileForm() { SetExclusive(true); }
};

// Runs the application on a recording frame, so that forms opened by a routed command land in
// frame->forms and calls on the frame in frame->calls. The job position is static and shared by
// the whole process, so the fixture keeps a copy and puts it back, and a height typed in one test
// does not reach the next.
class PosFormApp : public ::testing::Test, public AppUnderTest<RecordingFrame> {
protected:
    PosFormApp()
    {
        Start();
        app.Forms().Register("uiProfileMachineForm",
                             [](const TaskPanelFormArguments&) { return std::make_unique<HeldProfileForm>(); });
        // Copied after Start(), so the saved value is the position as it stood once the
        // application was up.
        m_savedPosition = mcJobPosition::JobPosData;
    }
    ~PosFormApp() override { mcJobPosition::JobPosData = m_savedPosition; }

    // The material form the held command showed, built as the panel builds it.
    ToolpathPosFormWidget* heldMaterialForm()
    {
        // Null stands for three cases: no form was shown, the newest one has another type, or its
        // dialog template could not be built. The tests assert on the result before they use it.
        if (frame->forms.empty()) {
            return nullptr;
        }
        auto* form = dynamic_cast<ToolpathPosFormWidget*>(frame->forms.back().get());
        // Create runs on each call, so a test asks once for each form it opens and keeps the
        // pointer. The frame goes on owning the form.
        if (form != nullptr && !form->Create(IDD_TOOLPATH_POS_FORM.value, &frame->window)) {
            return nullptr;
        }
        return form;
    }

    // Selects everything, deletes it and sends the new text key by key. Unlike setText(), key
    // presses also make a QLineEdit emit textEdited. The ASSERT leaves only this helper, not the
    // test that called it.
    static void type(ToolpathPosFormWidget& form, ControlId id, const char* text)
    {
        auto* edit = uiFindControl<QLineEdit>(&form, id.value);
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, QString::fromLatin1(text));
    }

    static void click(ToolpathPosFormWidget& form, ControlId id)
    {
        auto* button = uiFindControl<QAbstractButton>(&form, id.value);
        ASSERT_NE(button, nullptr);
        button->click();
    }

private:
    mcToolpathPosData m_savedPosition;
};

}  // namespace

TEST_F(PosFormApp, AHeldProfileCommandOpensTheProfileFormAfterOkWithOrWithoutADrawing)
{
    ASSERT_TRUE(started);
    for (bool drawing : {true, false}) {
        SCOPED_TRACE(drawing ? "a drawn rectangle" : "an empty drawing");
        // The second pass finds the design of the first still active and works on it again.
        BrantolCadDoc* doc = app.GetActiveDesign() != nullptr ? app.GetActiveDesign() : NewDesign();
        ASSERT_NE(doc, nullptr);
        if (drawing) {
            // The rectangle is 100 wide and starts at x = 10, which gives the width and minX
            // expected of the material after OK.
            doc->GetLayerManager().GetActiveLayer()->AddObject(
                CreateCadRectangle(100, 50, {10, 20}, 0.0).release());
        } else {
            // The design is shared by both passes, so the rectangle from the first has to be taken
            // off whichever layer holds it.
            for (kxCadLayer* layer : doc->GetLayerManager().GetLayers()) {
                layer->GetObjects().RemoveAll();
            }
        }
        // A new design brings a material box, and OK in the first pass sets one too. Without this
        // reset the command would not be held.
        app.JobMaterialBlock().ResetBox();
        frame->forms.clear();
        ASSERT_TRUE(app.Router().Route(ID_PROFILE_TOOLPATH));
        ToolpathPosFormWidget* form = heldMaterialForm();
        ASSERT_NE(form, nullptr) << "the material form stands in for the profile form";
        // The form carries the id of the command to run again after OK. A form opened by the
        // material command itself carries 0, as the next test checks.
        EXPECT_EQ(form->PendingCommand, ID_PROFILE_TOOLPATH.value);

        click(*form, IDC_POS_Z_ZERO_BED);
        EXPECT_EQ(form->ZZeroPicture(), IDC_POS_BED_PICTURE.value);
        type(*form, IDC_POS_THICKNESS, "12");
        type(*form, IDC_POS_HOME_Z, "40");
        // The frame's calls pile up over both passes. Searching from this position keeps a call
        // from the first pass from satisfying the check in the second.
        const size_t first = frame->calls.size();
        click(*form, ToolpathPosForm::kOk);
        EXPECT_TRUE(form->IsClosed());
        EXPECT_NE(std::find(frame->calls.begin() + std::ptrdiff_t(first), frame->calls.end(),
                            "DestroyCurrentForm(Toolpath)"),
                  frame->calls.end());
        // This box is what lets the command through to its own form on the second run. OK has to
        // supply it even when the drawing is empty.
        ASSERT_FALSE(app.JobMaterialBlock().IsEmpty());
        EXPECT_DOUBLE_EQ(app.JobMaterialBlock().GetThickness(), 12.0);
        EXPECT_EQ(app.JobMaterialBlock().GetZOriginMode(), mcZOriginBottom);
        if (drawing) {
            EXPECT_DOUBLE_EQ(app.JobMaterialBlock().GetWidth(), 100.0);
            EXPECT_DOUBLE_EQ(app.JobMaterialBlock().GetBox().minX, 10.0);
        }
        // homeZ is a float, and 40 has an exact float value, so a plain comparison will do.
        EXPECT_EQ(mcJobPosition::JobPosData.homeZ, 40.0f);
        EXPECT_TRUE(doc->IsModified());

        // OK does not run the held command directly but posts it. Until the posted commands are
        // run here, the newest form is still the material form.
        app.Router().RunPosted();
        ASSERT_FALSE(frame->forms.empty());
        EXPECT_NE(dynamic_cast<HeldProfileForm*>(frame->forms.back().get()), nullptr)
            << "the command ran again and opened its form";
    }
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(PosFormApp, ARefusedValueKeepsTheWidgetOpenWithItsMessage)
{
    ASSERT_TRUE(started);
    ASSERT_NE(NewDesign(), nullptr);
    ASSERT_TRUE(app.Router().Route(ID_SETUP_MATERIAL));
    ToolpathPosFormWidget* form = heldMaterialForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->PendingCommand, 0);
    const double thickness = app.JobMaterialBlock().GetThickness();
    // Zero is the edge of the refused range: the thickness has to be greater than 0. The typed
    // text stays in the field for the user to correct, and the material keeps the thickness read
    // above.
    type(*form, IDC_POS_THICKNESS, "0");
    click(*form, ToolpathPosForm::kOk);
    EXPECT_FALSE(form->IsClosed());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.lastText(), appString(IDS_THICKNESS_NOT_POSITIVE));
    EXPECT_EQ(uiFindControl<QLineEdit>(form, IDC_POS_THICKNESS.value)->text(), "0");
    EXPECT_DOUBLE_EQ(app.JobMaterialBlock().GetThickness(), thickness);

    // The field still holds the refused 0, so this also shows that Cancel closes the form without
    // being held up by a bad value.
    click(*form, ToolpathPosForm::kCancel);
    EXPECT_TRUE(form->IsClosed());
    EXPECT_DOUBLE_EQ(app.JobMaterialBlock().GetThickness(), thickness);
}

TEST_F(PosFormApp, ThePreviewOfACalculationIsTheNewestUndoStepAndTheDrawingStepsStayBelowIt)
{
    ASSERT_TRUE(started);
    app.SetSwapTo3dWhenCalcToolpath(false);
    ::Services<uiToolpathFormEnvironment>::get()->userDefaultsFolder = install.path() / "Defaults";
    BrantolCadDoc* doc = NewDesign();
    ASSERT_NE(doc, nullptr);
    ASSERT_FALSE(app.JobMaterialBlock().IsEmpty());
    // Each call is one undo step, so the rectangles at x = 0 and x = 150 make the count of 2
    // asserted below.
    auto drawn = [doc](double x) {
        auto* group = new vdContourGroup(true);
        group->AddContour(makeRectangle(x, 0, 100, 50));
        return doc->AddContoursToActiveLayer(group, false, true, StringId{0});
    };
    kxCadObject* first = drawn(0);
    ASSERT_NE(drawn(150), nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(doc->GetUndoManager().GetUndoCount(), 2);
    // Clears whatever adding the rectangles may have left selected, so that the profile is
    // calculated for the first one alone.
    doc->ClearSelectionAndUpdate();
    ASSERT_TRUE(doc->GetSelection().AddObject(first));

    uiProfileMachineForm form;
    // The form is driven without a widget. It is initialised before the tool and depth are given,
    // since initialising it later could replace them.
    form.OnInitDialog();
    form.SetTool(testtool::endMill(6.0));
    form.OnEditChanged(IDC_PROFILE_CUT_DEPTH, "5");
    ASSERT_EQ(form.OnCalculate(), uiCalculation::Built);
    // The id ties the checks together: undo, redo and recalculation remove or replace the preview,
    // while the toolpath in the manager keeps its id.
    const GUID id = form.profile.toolpathId;
    mcToolpath* toolpath = mcToolpathManager::Global().FindToolpath(id);
    ASSERT_NE(toolpath, nullptr);
    ASSERT_NE(doc->FindToolpathPreview(id), nullptr);
    // The preview is the newest step: Ctrl+Z after Calculate takes it, not the drawing before it.
    EXPECT_EQ(doc->GetUndoManager().GetUndoCount(), 3);
    ASSERT_NE(doc->GetUndoManager().GetUndoText(), nullptr);
    EXPECT_EQ(*doc->GetUndoManager().GetUndoText(), "Create Toolpath");

    const kxCadLayer* layer = doc->GetLayerManager().GetActiveLayer();
    // The three steps are rectangle, rectangle, preview. This undo takes the preview, and the next
    // two take the rectangles, which leaves three steps to redo.
    doc->Undo();
    EXPECT_EQ(doc->FindToolpathPreview(id), nullptr);
    EXPECT_EQ(mcToolpathManager::Global().FindToolpath(id), toolpath) << "the toolpath stays";
    EXPECT_EQ(layer->GetObjects().GetObjects().size(), 2u);
    doc->Undo();
    doc->Undo();
    EXPECT_EQ(layer->GetObjects().GetObjects().size(), 0u);
    EXPECT_EQ(doc->GetUndoManager().GetRedoCount(), 3);
    doc->Redo();
    doc->Redo();
    doc->Redo();
    // The layer counts 2 objects with the preview back, just as it did without it, so the preview
    // is not among the active layer's objects.
    EXPECT_EQ(layer->GetObjects().GetObjects().size(), 2u);
    EXPECT_EQ(doc->GetUndoManager().GetUndoCount(), 3);
    EXPECT_NE(doc->FindToolpathPreview(id), nullptr) << "redo brings the preview back";

    // A recalculation shows the toolpath again, as a step of its own.
    ASSERT_TRUE(mcToolpathManager::Global().Recalculate(toolpath, nullptr));
    ASSERT_NE(doc->FindToolpathPreview(id), nullptr);
    ASSERT_NE(doc->GetUndoManager().GetUndoText(), nullptr);
    EXPECT_EQ(*doc->GetUndoManager().GetUndoText(), "Create Toolpath");
    doc->Undo();
    EXPECT_EQ(doc->FindToolpathPreview(id), nullptr);
    EXPECT_NE(mcToolpathManager::Global().FindToolpath(id), nullptr);
    // The replaced preview took its own step along: the next undo is the drawing's.
    doc->Undo();
    EXPECT_EQ(layer->GetObjects().GetObjects().size(), 1u);
    // After the recalculation the stack is again two drawing steps and one preview step. Two undos
    // bring 3 down to 1; had the old preview kept its step, 2 would be left.
    EXPECT_EQ(doc->GetUndoManager().GetUndoCount(), 1);
    // The manager is global, so a toolpath left in it would still be there for later tests.
    mcToolpathManager::Global().DeleteAllToolpaths();
}
