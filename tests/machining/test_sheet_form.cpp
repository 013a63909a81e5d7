// The job material form's logic without widgets: live apply after the
// delay, unit switches with and without converting the drawing, centring,
// Cancel restoring everything, OK's flags and its refusals.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app_profile.h"
#include "core/matrix3.h"
#include "generated/command_ids.h"
#include "generated/control_ids.h"
#include "generated/string_ids.h"
#include "machining/material_block.h"
#include "machining/sheet_form.h"
#include "platform/string_table.h"
#include "support/recording_message_service.h"

namespace {

// The design as a box of drawing that the form moves and scales, and a
// record of everything else the form asks.
class FakeSheetHost : public SheetFormHost {
public:
    bool HasActiveDesign() override { return designOpen; }
    void ClearSelection() override { calls.push_back("ClearSelection"); }
    geBox2 DrawingExtents() override { return drawing; }
    void TransformDrawing(const geMatrix3& matrix) override
    {
        // The count goes up before the empty check, so a transform asked for without a drawing
        // still shows in transforms.
        ++transforms;
        if (drawing.IsEmpty())
            return;
        // Two opposite corners are enough for moves and scales along the axes. A rotation would
        // need all four corners to give the right box.
        const gePoint2 a = matrix * gePoint2{drawing.minX, drawing.minY};
        const gePoint2 b = matrix * gePoint2{drawing.maxX, drawing.maxY};
        // The box is rebuilt from a fresh one, because extending the old box would keep the old
        // place inside it.
        drawing = geBox2();
        drawing.Extend(a.x, a.y);
        drawing.Extend(b.x, b.y);
    }
    // Zooms are counted apart from calls, so the tests that compare the tail of calls are not
    // disturbed by them.
    void ZoomToMaterial(double) override { ++zooms; }
    void SetDesignModified(bool modified) override { calls.push_back(modified ? "Modified" : "NotModified"); }
    bool HasSimulationBlock() override { return simulationBlock; }
    void DeleteSimulationBlock() override
    {
        simulationBlock = false;
        calls.push_back("DeleteSimulation");
    }
    void RebuildSimulationBlock() override
    {
        simulationBlock = true;
        calls.push_back("RebuildSimulation");
    }
    // This records the request and moves nothing, so drawing changes through TransformDrawing
    // alone.
    bool CentreDrawingInMaterial() override
    {
        calls.push_back("Centre");
        return false;
    }
    void ClearUndoHistory() override { calls.push_back("ClearUndo"); }
    // The flag becomes part of the recorded text, so a test can tell which of the two checks OK
    // asked for.
    void CheckMaterialDepths(bool recalculate) override
    {
        calls.push_back(recalculate ? "CheckDepths(recalculate)" : "CheckDepths(cut-through)");
    }
    void PostCommand(int id) override { calls.push_back("Post " + std::to_string(id)); }
    void UpdateSelectionPane() override { calls.push_back("SelectionPane"); }
    void DestroyForm(bool newFileMode) override { calls.push_back(newFileMode ? "Destroy(startup)" : "Destroy(drawing)"); }
    void SetNoDocumentLayout(bool noDocument) override
    {
        calls.push_back(noDocument ? "Layout(no document)" : "Layout(working)");
    }
    void CloseDrawingForm() override { calls.push_back("CloseDrawingForm"); }
    void FocusFirstView() override { calls.push_back("FocusView"); }

    // The whole text must match, and neither count nor position matters. Tests that care about
    // order read calls directly.
    bool called(const std::string& call) const
    {
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }

    bool designOpen = true;
    // Deleting clears this and rebuilding sets it again, as with a real block. Tests that expect
    // the delete and rebuild pair set it before opening the form.
    bool simulationBlock = false;
    geBox2 drawing;
    int transforms = 0;
    int zooms = 0;
    std::vector<std::string> calls;
};

geBox2 boxOf(double minX, double minY, double maxX, double maxY)
{
    geBox2 box;
    box.Extend(minX, minY);
    box.Extend(maxX, maxY);
    return box;
}

// With the origin at the bottom left and a zero offset, the block spans 0 to width in X and 0 to
// height in Y. The centring test relies on that.
mcMaterialBlock blockOf(bool inMM, double width, double height, double thickness, int32_t zOrigin = mcZOriginTop)
{
    mcMaterialBlock block;
    block.Set(inMM, width, height, thickness, mcXYOriginBottomLeft, {0.0, 0.0}, zOrigin);
    return block;
}

// The form's handlers and the control lookup take plain ints, so the ids are unwrapped once here.
constexpr int kWidth = IDC_SHEET_WIDTH.value;
constexpr int kHeight = IDC_SHEET_HEIGHT.value;
constexpr int kThickness = IDC_SHEET_THICKNESS.value;

class SheetFormTest : public ::testing::Test {
protected:
    // The "Material Size" form over a 10 x 5 x 1 inch block with a drawing
    // in it.
    void SetUp() override
    {
        block = blockOf(false, 10.0, 5.0, 1.0);
        host.drawing = boxOf(1.0, 1.0, 3.0, 2.0);
        options.pendingCommand = ID_ZOOM_TO_DRAWING.value;
        options.convertsDrawing = true;
        options.canCentre = true;
    }

    // Changes to block, options or host that the form should see on opening must be made before
    // this call. The new form is constructed before the assignment destroys an earlier one, so a
    // test that opens twice resets form in between.
    SheetForm& open()
    {
        form = std::make_unique<SheetForm>(block, options, host);
        form->OnInitDialog();
        return *form;
    }

    std::string text(int id) const { return form->Controls().Control(id).text; }

    // This is not handed to the form. The refusal texts still arrive here while the fixture lives.
    RecordingMessageService messages;
    mcMaterialBlock block;
    SheetFormOptions options;
    FakeSheetHost host;
    // Declared last so that it is destroyed first: the form works on block, and its destructor
    // still calls the host.
    std::unique_ptr<SheetForm> form;
};

TEST_F(SheetFormTest, OpeningWritesTheBlockStartsTheLongDelayAndMarksTheFormOpen)
{
    // IsOpen is static and so shared by the tests; this also shows that an earlier form cleared it
    // on destruction.
    EXPECT_FALSE(SheetForm::IsOpen);
    SheetForm& logic = open();
    EXPECT_TRUE(SheetForm::IsOpen);
    EXPECT_EQ(text(kWidth), "10.0");
    EXPECT_EQ(text(kHeight), "5.0");
    EXPECT_EQ(text(kThickness), "1.0");
    EXPECT_EQ(text(IDC_SHEET_HEIGHT_UNITS.value), appString(IDS_UNITS_INCHES));
    EXPECT_TRUE(logic.Controls().Control(IDC_SHEET_INCHES.value).checked);
    EXPECT_TRUE(logic.Controls().Control(IDC_SHEET_Z_ZERO_SURFACE.value).checked);
    EXPECT_EQ(logic.ZZeroPicture(), IDC_SHEET_Z_SURFACE_PICTURE.value);
    EXPECT_TRUE(logic.Controls().Control(SheetForm::kOriginIds[0]).checked);
    EXPECT_EQ(logic.TimerDelay(), SheetForm::kOpeningDelayMs);
    EXPECT_TRUE(host.called("ClearSelection"));
    // Destroying the form, not closing it, is what clears IsOpen and hands the focus back to the
    // view.
    form.reset();
    EXPECT_FALSE(SheetForm::IsOpen);
    EXPECT_TRUE(host.called("FocusView"));
}

TEST_F(SheetFormTest, AWidthEditReachesTheBlockOnlyWhenTheDelayEndsAndANewEditRestartsIt)
{
    SheetForm& logic = open();
    // This ends the opening delay, so a delay seen later can only come from the edits.
    logic.OnTimer();
    ASSERT_EQ(logic.TimerDelay(), 0);

    logic.OnEditChange(kWidth, "12");
    EXPECT_EQ(logic.TimerDelay(), SheetForm::kEditDelayMs);
    // The control already holds the new text, but the block keeps its old width until the timer
    // fires.
    EXPECT_DOUBLE_EQ(block.GetWidth(), 10.0);
    logic.OnEditChange(kWidth, "12.5");
    EXPECT_EQ(logic.TimerDelay(), SheetForm::kEditDelayMs);
    EXPECT_DOUBLE_EQ(block.GetWidth(), 10.0);

    // The count is taken after the opening apply, so the increase of one belongs to the width
    // edit.
    const int zooms = host.zooms;
    logic.OnTimer();
    // Two edits lead to a single apply with the last text. The 12 typed first never reaches the
    // block.
    EXPECT_DOUBLE_EQ(block.GetWidth(), 12.5);
    EXPECT_EQ(host.zooms, zooms + 1);
    EXPECT_EQ(logic.TimerDelay(), 0);
}

TEST_F(SheetFormTest, AThicknessEditWaitsForTheNextApplyOrOk)
{
    SheetForm& logic = open();
    logic.OnTimer();
    logic.OnEditChange(kThickness, "2");
    // Unlike width and height, thickness starts no delay of its own.
    EXPECT_EQ(logic.TimerDelay(), 0);
    EXPECT_DOUBLE_EQ(block.GetThickness(), 1.0);
    // The height edit starts the delay, and the apply at its end reads the form's other values
    // too, so the waiting thickness of 2 goes along with the height of 6.
    logic.OnEditChange(kHeight, "6");
    logic.OnTimer();
    EXPECT_DOUBLE_EQ(block.GetThickness(), 2.0);
    EXPECT_DOUBLE_EQ(block.GetHeight(), 6.0);
}

TEST_F(SheetFormTest, InchesToMillimetresConvertsTheBlockAndScalesTheDrawingOnceOkKeepsIt)
{
    SheetForm& logic = open();
    logic.OnMillimetres();
    // The factor is 25.4: 10 inches become 254 mm and 5 inches become 127 mm.
    EXPECT_EQ(text(kWidth), "254.0");
    EXPECT_EQ(text(kHeight), "127.0");
    EXPECT_EQ(text(IDC_SHEET_HEIGHT_UNITS.value), appString(IDS_UNITS_MM));
    EXPECT_EQ(logic.TimerDelay(), SheetForm::kUnitSwitchDelayMs);
    // The drawing is scaled at the switch itself, before the timer has brought the new size to the
    // block. Its right edge goes from 3 to 76.2.
    EXPECT_EQ(host.transforms, 1);
    EXPECT_NEAR(host.drawing.maxX, 3.0 * 25.4, 1e-9);

    logic.OnTimer();
    EXPECT_TRUE(block.InMM());
    EXPECT_NEAR(block.GetWidth(), 254.0, 1e-9);
    // The drawing's place in the new units is its old place converted: no move.
    EXPECT_EQ(host.transforms, 1);

    // OK must not scale a second time. The left edge stays at 25.4, which is 1 inch converted
    // once.
    ASSERT_TRUE(logic.OnAccept());
    EXPECT_EQ(host.transforms, 1);
    EXPECT_NEAR(host.drawing.minX, 25.4, 1e-9);
    EXPECT_NEAR(block.GetHeight(), 127.0, 1e-9);
    // The drawing was changed outside the undo history, so accepting drops the history.
    EXPECT_TRUE(host.called("ClearUndo"));
}

TEST_F(SheetFormTest, FormsThatDoNotConvertOnlyRelabelTheNumbers)
{
    // Both cases run in one test, so the block, host and options are set afresh for each pass;
    // otherwise the second would start in millimetres.
    for (const bool newFile : {true, false}) {
        SCOPED_TRACE(newFile ? "new file" : "opened file");
        block = blockOf(false, 10.0, 5.0, 1.0);
        host = FakeSheetHost();
        host.drawing = boxOf(1.0, 1.0, 3.0, 2.0);
        // Fresh options leave convertsDrawing at its default, unlike the fixture's, and that is
        // what turns the switch into a mere change of label.
        options = SheetFormOptions();
        options.newFileMode = newFile;
        options.canCancel = newFile;
        SheetForm& logic = open();
        logic.OnMillimetres();
        EXPECT_EQ(text(kWidth), "10.0");
        EXPECT_EQ(text(kHeight), "5.0");
        EXPECT_EQ(text(SheetForm::kThicknessUnitsId), appString(IDS_UNITS_MM));
        EXPECT_EQ(host.transforms, 0);
        logic.OnTimer();
        EXPECT_TRUE(block.InMM());
        // The number stays and the unit changes: a block 10 inches wide is now 10 mm wide.
        EXPECT_DOUBLE_EQ(block.GetWidth(), 10.0);
        // The form must go before the next pass replaces the host and block it works with.
        form.reset();
    }
}

TEST_F(SheetFormTest, CentringMovesTheDrawingToTheBlockAndUntickingPutsItBack)
{
    SheetForm& logic = open();
    // The drawing's centre is (2, 1.5) and the block's is (5, 2.5), so the move is 3 in X and 1 in
    // Y. It happens at once, without the timer.
    logic.OnCentreVectors(true);
    EXPECT_DOUBLE_EQ((host.drawing.minX + host.drawing.maxX) / 2, 5.0);
    EXPECT_DOUBLE_EQ((host.drawing.minY + host.drawing.maxY) / 2, 2.5);
    // Unticking takes the same move back, so the box returns to 1 to 3 in X.
    logic.OnCentreVectors(false);
    EXPECT_DOUBLE_EQ(host.drawing.minX, 1.0);
    EXPECT_DOUBLE_EQ(host.drawing.minY, 1.0);
    EXPECT_DOUBLE_EQ(host.drawing.maxX, 3.0);
}

TEST_F(SheetFormTest, CancelRestoresBlockPlaceAndScale)
{
    // A copy is needed because the form writes its live changes into the fixture's block.
    const mcMaterialBlock before = block;
    SheetForm& logic = open();
    // A move, a new width and a unit change are stacked, with an apply after each of the last two,
    // so Cancel has to undo all three together.
    logic.OnCentreVectors(true);
    logic.OnEditChange(kWidth, "20");
    logic.OnTimer();
    logic.OnMillimetres();
    logic.OnTimer();
    // These two checks prove that something was changed. Without them the test would pass even if
    // the edits had done nothing.
    ASSERT_NE(block, before);
    ASSERT_NE(host.drawing.minX, 1.0);

    logic.OnCancelForm();
    EXPECT_EQ(block, before);
    // Scaling by 25.4 and back can leave rounding errors, so the place is compared with a
    // tolerance. The block is restored from a saved state and must match exactly.
    EXPECT_NEAR(host.drawing.minX, 1.0, 1e-9);
    EXPECT_NEAR(host.drawing.minY, 1.0, 1e-9);
    EXPECT_NEAR(host.drawing.maxX, 3.0, 1e-9);
    EXPECT_NEAR(host.drawing.maxY, 2.0, 1e-9);
    EXPECT_TRUE(logic.IsClosed());
    EXPECT_TRUE(host.called("Destroy(drawing)"));
    // Cancel leaves the undo history alone.
    EXPECT_FALSE(host.called("ClearUndo"));
}

TEST_F(SheetFormTest, NewFileCancelEmptiesTheBlockAndClosesTheDesign)
{
    options = SheetFormOptions();
    options.newFileMode = true;
    SheetForm& logic = open();
    logic.OnCancelForm();
    EXPECT_TRUE(block.IsEmpty());
    // The close command comes last, after the form is destroyed and the layout switched.
    EXPECT_EQ(host.calls.back(), "Post " + std::to_string(ID_FILE_CLOSE.value));
    EXPECT_TRUE(host.called("NotModified"));
    EXPECT_TRUE(host.called("Destroy(startup)"));
    EXPECT_TRUE(host.called("Layout(no document)"));
    // The earlier calls are dropped, so the check below sees just what the destructor adds.
    host.calls.clear();
    form.reset();
    // The new design's form gives the focus to nobody.
    EXPECT_FALSE(host.called("FocusView"));
}

TEST_F(SheetFormTest, NewFileOkStoresTheDefaultsAndShowsTheWorkingLayoutWithoutCommandOrCheck)
{
    options = SheetFormOptions();
    options.newFileMode = true;
    // A pending command is set on purpose, to show that a new file's OK does not post it.
    options.pendingCommand = ID_ZOOM_TO_DRAWING.value;
    SheetForm& logic = open();
    logic.OnEditChange(kWidth, "30");
    logic.OnEditChange(kThickness, "0.75");
    // Taken after the edits, so a higher count afterwards comes from OK.
    const int zoomsBefore = host.zooms;
    ASSERT_TRUE(logic.OnAccept());
    EXPECT_GT(host.zooms, zoomsBefore) << "the new design shows its material";
    // The defaults are read back into a separate block. This shows that they were written to the
    // section and not merely kept in the form's block.
    mcMaterialBlock stored;
    stored.LoadDefaults(SheetForm::kNewFileSection);
    EXPECT_EQ(stored, block);
    EXPECT_DOUBLE_EQ(stored.GetWidth(), 30.0);
    EXPECT_DOUBLE_EQ(stored.GetThickness(), 0.75);
    // Order matters here: the startup form goes first, then the working layout appears, then the
    // drawing form closes.
    const std::vector<std::string> tail(host.calls.end() - 3, host.calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Destroy(startup)", "Layout(working)", "CloseDrawingForm"}));
    EXPECT_FALSE(host.called("Post " + std::to_string(ID_ZOOM_TO_DRAWING.value)));
    EXPECT_FALSE(host.called("CheckDepths(recalculate)"));
    EXPECT_FALSE(host.called("CheckDepths(cut-through)"));
}

TEST_F(SheetFormTest, OkAfterAnOriginChangeRebuildsTheBlockAndAsksForRecalculation)
{
    host.simulationBlock = true;
    SheetForm& logic = open();
    logic.OnOriginChoice(SheetForm::kOriginIds[4]);
    // An origin choice reaches the block at once, with neither the timer nor OK.
    EXPECT_EQ(block.GetXYOriginMode(), mcXYOriginCentre);
    ASSERT_TRUE(logic.OnAccept());
    // The old simulation block is deleted before the form goes. The command posted after that is
    // the fixture's pending one, and the depth check runs before the simulation block is rebuilt.
    const std::vector<std::string> expected{"Modified",           "DeleteSimulation",         "Destroy(drawing)",
                                            "Post 32800",         "CheckDepths(recalculate)", "RebuildSimulation",
                                            "SelectionPane"};
    // Opening the form and choosing the origin record calls of their own, so just the end of the
    // list is compared. The cast keeps the subtraction signed, as size() is unsigned.
    const std::vector<std::string> tail(host.calls.end() - long(expected.size()), host.calls.end());
    EXPECT_EQ(tail, expected);
}

// With Z zero on the surface, depths are measured from the top, and a thinner block does not shift
// them. Going from 1 to 0.5 can only make a cut go through.
TEST_F(SheetFormTest, OkAfterAThicknessChangeOnTheSurfaceOnlyWarnsOfCutThrough)
{
    host.simulationBlock = true;
    SheetForm& logic = open();
    logic.OnEditChange(kThickness, "0.5");
    ASSERT_TRUE(logic.OnAccept());
    EXPECT_DOUBLE_EQ(block.GetThickness(), 0.5);
    EXPECT_TRUE(host.called("DeleteSimulation"));
    EXPECT_TRUE(host.called("RebuildSimulation"));
    EXPECT_TRUE(host.called("CheckDepths(cut-through)"));
    EXPECT_FALSE(host.called("CheckDepths(recalculate)"));
}

TEST_F(SheetFormTest, OkWithoutChangesKeepsTheSimulationAndTheUndoHistory)
{
    host.simulationBlock = true;
    // Origin, offset and Z zero all differ from the fixture's block, so a setting lost between
    // block and form would show up in the comparison below.
    block.Set(false, 10.0, 5.0, 1.0, mcXYOriginTopRight, {10.0, 5.0}, mcZOriginBottom);
    const mcMaterialBlock before = block;
    SheetForm& logic = open();
    // Even an apply at the end of the opening delay must not count as a change.
    logic.OnTimer();
    ASSERT_TRUE(logic.OnAccept());
    EXPECT_EQ(block, before);
    EXPECT_FALSE(host.called("DeleteSimulation"));
    EXPECT_FALSE(host.called("ClearUndo"));
    // The cut-through check runs even when nothing was changed.
    EXPECT_TRUE(host.called("CheckDepths(cut-through)"));
}

// With Z zero on the bed, the surface lies at the thickness. Going from 1 to 1.5 lifts it by 0.5,
// so depths below the surface have to be worked out again.
TEST_F(SheetFormTest, ABedZeroThicknessChangeAsksForRecalculation)
{
    block = blockOf(false, 10.0, 5.0, 1.0, mcZOriginBottom);
    SheetForm& logic = open();
    EXPECT_EQ(logic.ZZeroPicture(), IDC_SHEET_Z_BED_PICTURE.value);
    logic.OnEditChange(kThickness, "1.5");
    ASSERT_TRUE(logic.OnAccept());
    EXPECT_TRUE(host.called("CheckDepths(recalculate)"));
}

TEST_F(SheetFormTest, ZZeroChoiceSwitchesThePictureAndReachesTheBlockAtOk)
{
    SheetForm& logic = open();
    logic.OnZZeroChoice(IDC_SHEET_Z_ZERO_BED.value);
    EXPECT_EQ(logic.ZZeroPicture(), IDC_SHEET_Z_BED_PICTURE.value);
    // The picture follows the choice at once, but the block keeps its old Z zero until OK. An XY
    // origin choice, by contrast, is applied immediately.
    EXPECT_EQ(block.GetZOriginMode(), mcZOriginTop);
    ASSERT_TRUE(logic.OnAccept());
    EXPECT_EQ(block.GetZOriginMode(), mcZOriginBottom);
    EXPECT_TRUE(host.called("CheckDepths(recalculate)"));
}

TEST_F(SheetFormTest, WithoutOriginOffsetTheChosenCornerLiesAtTheOrigin)
{
    block.Set(false, 10.0, 5.0, 1.0, mcXYOriginBottomLeft, {2.0, 3.0}, mcZOriginTop);
    SheetForm& logic = open();
    EXPECT_TRUE(logic.Controls().Control(IDC_SHEET_USE_OFFSET.value).checked);
    EXPECT_EQ(text(IDC_SHEET_OFFSET_X.value), "2.0");
    logic.OnUseOffset(false);
    // Unticking writes zero into the offset fields and disables them, so the old 2.0 is no longer
    // shown.
    EXPECT_EQ(text(IDC_SHEET_OFFSET_X.value), "0.0");
    EXPECT_FALSE(logic.Controls().Control(IDC_SHEET_OFFSET_Y.value).enabled);
    logic.OnOriginChoice(SheetForm::kOriginIds[2]);
    // The top right corner now lies at the origin, so the 10 x 5 block spans -10 to 0 in X and -5
    // to 0 in Y.
    EXPECT_DOUBLE_EQ(block.GetBox().maxX, 0.0);
    EXPECT_DOUBLE_EQ(block.GetBox().maxY, 0.0);
    logic.OnOriginChoice(SheetForm::kOriginIds[4]);
    // A sum of zero means the block lies evenly about the origin: -5 to 5 in X and -2.5 to 2.5 in
    // Y.
    EXPECT_DOUBLE_EQ(block.GetBox().minX + block.GetBox().maxX, 0.0);
    EXPECT_DOUBLE_EQ(block.GetBox().minY + block.GetBox().maxY, 0.0);
}

TEST_F(SheetFormTest, OptionsDisableCancelUnitsAndCentring)
{
    options.canCancel = false;
    options.unitsChangeable = false;
    options.canCentre = false;
    SheetForm& logic = open();
    EXPECT_FALSE(logic.Controls().Control(SheetForm::kCancelId).enabled);
    EXPECT_FALSE(logic.Controls().Control(IDC_SHEET_CENTRE_VECTORS.value).enabled);
    // The caption is disabled along with both unit buttons.
    for (int id : {SheetForm::kUnitsCaptionId, IDC_SHEET_INCHES.value, SheetForm::kMillimetresId})
        EXPECT_FALSE(logic.Controls().Control(id).enabled) << id;
    EXPECT_TRUE(logic.Controls().Control(SheetForm::kOkId).enabled);
}

TEST_F(SheetFormTest, ASizeNotAboveZeroIsRefusedWithAMessageAndTheFormStaysOpen)
{
    const mcMaterialBlock before = block;
    SheetForm& logic = open();
    logic.OnEditChange(kHeight, "0");
    // Zero leaves the OK button enabled and is refused when OK is pressed. A negative width, tried
    // further down, disables the button instead.
    EXPECT_TRUE(logic.Controls().Control(SheetForm::kOkId).enabled);
    // The timed apply drops the bad height silently, and the block keeps its last good size.
    logic.OnTimer();
    EXPECT_EQ(block, before);
    EXPECT_FALSE(logic.OnAccept());
    EXPECT_EQ(messages.lastText(), appString(IDS_MATERIAL_SIZE_NOT_POSITIVE));
    EXPECT_FALSE(logic.IsClosed());
    EXPECT_FALSE(host.called("Destroy(drawing)"));
    EXPECT_EQ(block, before);

    logic.OnEditChange(kWidth, "-1");
    EXPECT_FALSE(logic.Controls().Control(SheetForm::kOkId).enabled);
    // Width and height are made good again, so the thickness of 0 is the sole reason for the
    // second refusal.
    logic.OnEditChange(kWidth, "4");
    logic.OnEditChange(kHeight, "3");
    logic.OnEditChange(kThickness, "0");
    EXPECT_FALSE(logic.OnAccept());
    // One message per refused OK. Neither the timer nor the disabled button added one.
    EXPECT_EQ(messages.shown.size(), 2u);
}

TEST_F(SheetFormTest, OkAfterAMoveCentresAndThenClearsTheUndoHistory)
{
    SheetForm& logic = open();
    logic.OnCentreVectors(true);
    ASSERT_TRUE(logic.OnAccept());
    // Both entries must exist before their positions are compared, or the end iterator would stand
    // in for a missing call and the comparison would mean nothing.
    const auto centre = std::find(host.calls.begin(), host.calls.end(), "Centre");
    const auto clear = std::find(host.calls.begin(), host.calls.end(), "ClearUndo");
    ASSERT_NE(centre, host.calls.end());
    ASSERT_NE(clear, host.calls.end());
    EXPECT_LT(centre, clear);
}

TEST_F(SheetFormTest, WithoutADesignNothingMovesAndNoDelayStarts)
{
    host.designOpen = false;
    SheetForm& logic = open();
    // With no design open there is nothing to refresh, so not even the opening delay starts.
    EXPECT_EQ(logic.TimerDelay(), 0);
    logic.OnCentreVectors(true);
    logic.OnEditChange(kWidth, "8");
    // The timer is fired by hand, and the apply still updates the block although the drawing is
    // left alone.
    logic.OnTimer();
    EXPECT_EQ(host.transforms, 0);
    EXPECT_DOUBLE_EQ(block.GetWidth(), 8.0);
}

TEST(MaterialSizeValues, DiffersInWhatMovesTheMaterialInXY)
{
    MaterialSizeValues base;
    base.valid = true;
    base.width = 10;
    base.height = 5;
    base.thickness = 1;
    base.offsetX = 1;
    base.offsetY = 2;
    struct Case {
        const char* what;
        // The rows use lambdas without captures, which convert to this plain function pointer.
        void (*change)(MaterialSizeValues&);
        bool differs;
    };
    // A row changes one field of base. An offset counts only while offsetUsed is set, so offsetX
    // going from 1 to 7 makes no difference here; furtherDouble depends on furtherInt in the same
    // way.
    const Case cases[] = {
        {"width", [](MaterialSizeValues& v) { v.width = 11; }, true},
        {"height", [](MaterialSizeValues& v) { v.height = 6; }, true},
        {"origin", [](MaterialSizeValues& v) { v.xyOrigin = 2; }, true},
        {"offset used", [](MaterialSizeValues& v) { v.offsetUsed = true; }, true},
        {"offset unused", [](MaterialSizeValues& v) { v.offsetX = 7; }, false},
        {"centre", [](MaterialSizeValues& v) { v.centreVectors = true; }, true},
        {"units", [](MaterialSizeValues& v) { v.millimetres = true; }, true},
        {"further int", [](MaterialSizeValues& v) { v.furtherInt = 1; }, true},
        {"further double", [](MaterialSizeValues& v) { v.furtherDouble = 3; }, false},
        {"thickness", [](MaterialSizeValues& v) { v.thickness = 2; }, false},
        {"z zero", [](MaterialSizeValues& v) { v.zZeroOnSurface = true; }, false},
        {"valid", [](MaterialSizeValues& v) { v.valid = false; }, false},
    };
    for (const Case& c : cases) {
        // Starting from a new copy keeps one row's change out of the next.
        MaterialSizeValues changed = base;
        c.change(changed);
        EXPECT_EQ(changed.Differs(base), c.differs) << c.what;
    }
    // The other half of the offset rule: with the offset in use on both sides, offsetY going from
    // 2 to 9 counts as a difference.
    MaterialSizeValues withOffset = base;
    withOffset.offsetUsed = true;
    MaterialSizeValues moved = withOffset;
    moved.offsetY = 9;
    EXPECT_TRUE(moved.Differs(withOffset));
    // Likewise, furtherDouble counts once furtherInt is set on both sides.
    MaterialSizeValues further = base;
    further.furtherInt = 1;
    MaterialSizeValues furtherMoved = further;
    furtherMoved.furtherDouble = 4;
    EXPECT_TRUE(furtherMoved.Differs(further));
}

}  // namespace
