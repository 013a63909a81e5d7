// The pocket form's logic without its widget: regions as children of one
// composite, the cleared area simulated, the enabling table, last values,
// the cut-through margin and its Cancel, re-edit and plain keys.

#include "cad/pocket_form.h"

#include <gtest/gtest.h>

#include <cmath>

#include "cad/pocket_test_support.h"
#include "cad/shape_builders.h"
#include "cad/toolpath_preview.h"
#include "core/app_profile.h"
#include "generated/control_ids.h"
#include "generated/dialog_ids.h"
#include "generated/string_ids.h"
#include "platform/services.h"
#include "platform/string_table.h"
#include "support/fake_progress_service.h"
#include "support/tool_builders.h"

namespace {

using pockettest::Simulation;
using pockettest::kCutDepth;
using pockettest::kRadius;
using pockettest::PocketFormTest;

// Distance from p to the rectangle's boundary; negative inside.
double signedDistanceToRectangle(const gePoint2& p, double x0, double y0, double x1, double y1)
{
    // How far p lies beyond the rectangle's x range: positive outside, negative inside. For x from
    // 10 to 70, p.x = 75 gives 5 and p.x = 30 gives -20.
    const double dx = std::max(x0 - p.x, p.x - x1);
    const double dy = std::max(y0 - p.y, p.y - y1);
    if (dx <= 0 && dy <= 0) {
        // Inside, both values are negative and the one closer to zero belongs to the nearest wall.
        // The point (12, 30) in the rectangle from (10, 10) to (70, 60) has dx -2 and dy -20, so
        // the answer is -2.
        return std::max(dx, dy);
    }
    // Outside, an axis on which p is within range counts as zero, so beside a wall the distance is
    // straight and past a corner it is diagonal. For the same rectangle (73, 64) gives 3 and 4,
    // hence 5.
    return std::hypot(std::max(dx, 0.0), std::max(dy, 0.0));
}

// One way of clearing the pocket. The name becomes part of the test's name, so GoogleTest needs it
// to be unique and made of letters, digits and underscores. The profile pass is a place in
// ProfilePassItems: 0 none, 1 first, 2 last.
struct ClearanceCase {
    const char* name;
    bool raster;
    int profilePass;
};

class PocketClearance : public PocketFormTest, public ::testing::WithParamInterface<ClearanceCase> {};

}  // namespace

// Two rectangles, the near one with a circle inside: one child per
// outline, the near one cut first from the origin; every cell far enough
// from the walls and the island is cut to depth, the island keeps its top,
// and nothing outside the walls is touched.
TEST_P(PocketClearance, RegionsAreChildrenAndTheAreaIsCleared)
{
    const ClearanceCase& c = GetParam();
    addSelected(makeRectangleObject(100, 10, 40, 40));  // the far one first
    addSelected(makeRectangleObject(10, 10, 60, 50));
    // The circle has diameter 20 and sits at the centre of the near rectangle, which runs from
    // (10, 10) to (70, 60). addSelected takes a raw pointer, hence the release.
    addSelected(CreateCadCircle(20.0, {40, 35}).release());
    auto form = newForm();
    form->OnClearance(c.raster);
    form->OnProfilePass(c.profilePass);
    ASSERT_EQ(form->OnCalculate(), uiCalculation::Built);
    mcCompositeToolpath* pocket = current();
    ASSERT_NE(pocket, nullptr);
    EXPECT_EQ(pocket->GetString("EditingDialog", ""), "uiPocketMachineForm");
    EXPECT_EQ(pocket->GetString("ToolpathType", ""), "Pocket");
    EXPECT_EQ(pocket->GetInt("_pkpdVersion", 0), 3);
    // Three outlines give two children, because the circle is an island of the near rectangle and
    // not a region of its own.
    ASSERT_EQ(pocket->GetChildCount(), 2);
    EXPECT_LT(pocket->GetChild(0)->GetFirstCutPoint().x, 70.0) << "reordered from the origin: the near one first";
    EXPECT_GT(pocket->GetChild(1)->GetFirstCutPoint().x, 100.0);
    EXPECT_NE(document.FindToolpathPreview(pocket->GetId()), nullptr);

    const float cell = 0.5f;
    // The simulated area reaches past both rectangles on every side, so a cut outside the walls
    // would be seen.
    Simulation simulation(*pocket, 0, 0, 150, 70, cell);
    int deep = 0;
    for (int j = 0; j < simulation.grid->Rows(); ++j) {
        for (int i = 0; i < simulation.grid->Columns(); ++i) {
            const gePoint2 p = simulation.Centre(i, j);
            const float height = simulation.grid->GetHeightAt(i, j);
            const double toCircle = std::hypot(p.x - 40, p.y - 35) - 10.0;
            const double toNear = signedDistanceToRectangle(p, 10, 10, 70, 60);
            const double toFar = signedDistanceToRectangle(p, 100, 10, 140, 50);
            // Distance to the nearer rectangle's outline, from whichever side. The circle is left
            // out, as toCircle covers it.
            const double wall = std::min(std::fabs(toNear), std::fabs(toFar));
            const bool inside = (toNear < 0 && toCircle > 0) || toFar < 0;
            // The negated minimum is the depth behind the wall of the rectangle holding the cell.
            // At (20, 35) toNear is -10 and toCircle is 10, so the margin is 10. It must exceed
            // the tool radius by a cell, because a round tool leaves material in the corners that
            // would fail a check closer to the walls.
            if (inside && std::min(-std::min(toNear, toFar), toCircle) > kRadius + cell) {
                ASSERT_NEAR(height, -kCutDepth, 0.01) << "uncut at " << p.x << ", " << p.y;
                ++deep;
            } else if (toCircle < -0.5 * cell || (!inside && toCircle > 0 && wall > 0.5 * cell)) {
                // An untouched cell still holds the starting height, so exact comparison works.
                // Cells within half a cell of an outline are left unjudged, as the tool's edge may
                // run through them.
                ASSERT_EQ(height, 0.0f) << "cut outside the pocket at " << p.x << ", " << p.y;
            }
        }
    }
    // Without this count the loop would also pass if no cell had met the condition for depth.
    EXPECT_GT(deep, 1000);
}

// The offset case passes a profile pass as well, although that control is disabled without raster
// clearance. The last argument builds the test names from the cases.
INSTANTIATE_TEST_SUITE_P(Pocket, PocketClearance,
                         ::testing::Values(ClearanceCase{"Offset", false, 2},
                                           ClearanceCase{"RasterProfileLast", true, 2},
                                           ClearanceCase{"RasterProfileFirst", true, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PocketFormTest, OneOutlineIsOneChildAndCalculateAgainReplacesIt)
{
    addSelected(makeRectangleObject(10, 10, 60, 50));
    auto form = newForm();
    ASSERT_EQ(form->OnCalculate(), uiCalculation::Built);
    mcCompositeToolpath* pocket = current();
    ASSERT_NE(pocket, nullptr);
    EXPECT_EQ(pocket->GetChildCount(), 1);
    EXPECT_EQ(pocket->GetName(), "Pocket 1");
    // Copied by value, since the second Calculate below is compared with the first one's GUID.
    const GUID id = form->pocket.toolpathId;
    EXPECT_EQ(id, pocket->GetId()) << "the form takes the new GUID";
    kxCadToolpathPreview* preview = document.FindToolpathPreview(id);
    ASSERT_NE(preview, nullptr);
    // The preview draws the tool's full width, twice the radius.
    EXPECT_EQ(preview->GetToolWidth(), 2 * kRadius);
    ASSERT_EQ(document.undoStates.size(), 1u) << "the preview is one step";
    EXPECT_EQ(document.undoStates.front()->GetTextId().value, IDS_UNDO_CREATE_TOOLPATH.value);

    // The form still holds the GUID of the first build, so Calculate replaces that toolpath: the
    // count stays 1, the GUID is kept and the bottom moves to -4.
    form->OnEditChanged(IDC_PROFILE_CUT_DEPTH, "4");
    ASSERT_EQ(form->OnCalculate(), uiCalculation::Built);
    EXPECT_EQ(mcToolpathManager::Global().GetCount(), 1);
    EXPECT_EQ(current()->GetId(), id);
    EXPECT_NEAR(current()->GetBounds().minZ, -4.0, 1e-4);
    EXPECT_NE(document.FindToolpathPreview(id), nullptr);
    // A fresh form proposes the next free name. Calculating twice made one toolpath, so the number
    // goes up by one and not two.
    EXPECT_EQ(uiPocketMachineForm().pocket.toolpathName, "Pocket 2");
}

// After a build: the simulation block is made only when there is none, and
// with "SwapTo3dWhenCalcToolpath" the 3D view takes over and the form keeps
// no GUID, so a later Calculate of it adds rather than replaces.
TEST_F(PocketFormTest, AfterABuildTheBlockIsMadeWhenMissingAndThe3dViewTakesOverWhenAsked)
{
    // The first two flags are the situation before Calculate; the last two numbers are how often a
    // block must have been made and the 3D view shown.
    struct Case {
        const char* name;
        bool blockExists;
        bool swap;
        int blocksMade;
        int viewsShown;
    };
    const Case cases[] = {
        {"block there, stay", true, false, 0, 0},
        {"no block, stay", false, false, 1, 0},
        {"block there, swap", true, true, 0, 1},
        {"no block, swap", false, true, 1, 1},
    };
    addSelected(makeRectangleObject(10, 10, 60, 50));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        simulationExists = c.blockExists;
        swapTo3d = c.swap;
        // The counters belong to the fixture and would otherwise carry over from the previous
        // case.
        simulations = 0;
        simulationShows = 0;
        // A new form for each case, so that the GUID kept by the previous form plays no part.
        auto form = newForm();
        ASSERT_EQ(form->OnCalculate(), uiCalculation::Built);
        EXPECT_EQ(simulations, c.blocksMade);
        EXPECT_EQ(simulationShows, c.viewsShown);
        ASSERT_NE(current(), nullptr);
        if (c.swap) {
            EXPECT_TRUE(form->pocket.toolpathId.isNil());
        } else {
            EXPECT_EQ(form->pocket.toolpathId, current()->GetId());
        }
    }
}

TEST_F(PocketFormTest, ControlsFollowTheClearanceChoice)
{
    auto form = newForm();
    const utFormControls& controls = form->Controls();
    // Answers the id of the picture now visible, or 0 if none is. A second visible picture fails
    // the expectation inside, so comparing the result with one id also proves that the other six
    // are hidden.
    auto shown = [&] {
        int found = 0;
        for (int id : {291, 292, 439, 440, 441, 442, 443}) {
            if (controls.Control(id).visible) {
                EXPECT_EQ(found, 0) << "one picture at a time";
                found = id;
            }
        }
        return found;
    };
    // Offset: climb 292, conventional 291; the raster controls are off.
    EXPECT_EQ(shown(), IDC_POCKET_PICTURE_OFFSET_CLIMB.value);
    EXPECT_FALSE(controls.Control(IDC_POCKET_RASTER_ANGLE.value).enabled);
    EXPECT_FALSE(controls.Control(IDC_POCKET_PROFILE_PASS.value).enabled);
    EXPECT_FALSE(controls.Control(IDC_POCKET_RASTER_ALLOWANCE.value).enabled);
    // Cut direction 1 is conventional and 0 is climb.
    form->OnCutDirection(1);
    EXPECT_EQ(shown(), IDC_POCKET_PICTURE_OFFSET_CONVENTIONAL.value);

    // Raster without a profile pass: no cut direction, picture 439.
    form->OnClearance(true);
    form->OnProfilePass(0);
    EXPECT_EQ(shown(), IDC_POCKET_PICTURE_RASTER.value);
    EXPECT_FALSE(controls.Control(IDC_PROFILE_CLIMB.value).enabled);
    EXPECT_FALSE(controls.Control(IDC_PROFILE_CONVENTIONAL.value).enabled);
    EXPECT_FALSE(controls.Control(IDC_PROFILE_DIRECTION_CAPTION.value).enabled);
    EXPECT_TRUE(controls.Control(IDC_POCKET_RASTER_ANGLE.value).enabled);
    // The allowance needs a profile pass as well as raster clearance, so it is still off while the
    // angle is already on.
    EXPECT_FALSE(controls.Control(IDC_POCKET_RASTER_ALLOWANCE.value).enabled);

    // A profile pass: the direction again; the allowance decides the picture.
    form->OnProfilePass(2);
    EXPECT_TRUE(controls.Control(IDC_PROFILE_CLIMB.value).enabled);
    EXPECT_TRUE(controls.Control(IDC_POCKET_RASTER_ALLOWANCE.value).enabled);
    // The conventional direction chosen earlier survived the time its controls were disabled,
    // which is why this picture is the conventional one.
    EXPECT_EQ(shown(), IDC_POCKET_PICTURE_RASTER_PROFILE_CONVENTIONAL.value);
    form->OnEditChanged(IDC_POCKET_RASTER_ALLOWANCE, "0.5");
    EXPECT_EQ(shown(), IDC_POCKET_PICTURE_RASTER_ALLOWANCE_CONVENTIONAL.value);
    form->OnCutDirection(0);
    EXPECT_EQ(shown(), IDC_POCKET_PICTURE_RASTER_ALLOWANCE_CLIMB.value);
    // An allowance of zero counts as none, so the picture without an allowance comes back.
    form->OnEditChanged(IDC_POCKET_RASTER_ALLOWANCE, "0");
    EXPECT_EQ(shown(), IDC_POCKET_PICTURE_RASTER_PROFILE_CLIMB.value);

    // Ramping enables its distance.
    EXPECT_FALSE(controls.Control(IDC_PROFILE_RAMP_DISTANCE.value).enabled);
    form->OnRampPlunges(true);
    EXPECT_TRUE(controls.Control(IDC_PROFILE_RAMP_DISTANCE.value).enabled);
    EXPECT_TRUE(form->pocket.doRamping);

    // The raster angle is shown with one decimal and read as typed.
    form->OnEditChanged(IDC_POCKET_RASTER_ANGLE, "37.25");
    // ReadControls takes the value from the typed text. Had it come from the one-decimal display,
    // the second decimal of 37.25 would be lost. The number has an exact binary form, so it can be
    // compared exactly.
    form->ReadControls();
    EXPECT_EQ(form->pocket.rasterAngleDeg, 37.25);
    EXPECT_EQ(uiPocketMachineForm::ProfilePassItems(),
              (std::vector<std::string>{"No Profile Pass", "First", "Last"}));
}

TEST_F(PocketFormTest, ANewFormRestoresFourValuesButNotRasterOrRamping)
{
    // Nothing has been calculated yet, so this form shows the values used when none are saved, and
    // it has no tool.
    uiPocketMachineForm first;
    first.OnInitDialog();
    EXPECT_EQ(first.pocket.cutDepth, 1.0) << "1.0 without a saved value";
    EXPECT_EQ(first.pocket.profilePassType, 2);
    EXPECT_EQ(first.GetTool(), nullptr);

    addSelected(makeRectangleObject(10, 10, 60, 50));
    auto form = newForm(3.5);
    form->OnCutDirection(1);
    form->OnClearance(true);
    form->OnRampPlunges(true);
    form->OnEditChanged(IDC_PROFILE_RAMP_DISTANCE, "12");
    form->pocket.allowance = 0.25;  // not shown; restored all the same
    // Calculate is the step that saves the values, so it must succeed before the next form is
    // opened.
    ASSERT_EQ(form->OnCalculate(), uiCalculation::Built);

    // A separate form that shares nothing with the one above, so what it shows can come only from
    // the saved values.
    uiPocketMachineForm next;
    next.OnInitDialog();
    EXPECT_EQ(next.pocket.cutDepth, 3.5);
    EXPECT_EQ(next.pocket.allowance, 0.25);
    EXPECT_EQ(next.pocket.cutDirection, 1);
    // The ramp distance comes back although ramping itself is off again: the number is remembered
    // and the switch is not.
    EXPECT_EQ(next.pocket.rampDistance, 12.0);
    EXPECT_FALSE(next.pocket.doRaster);
    EXPECT_FALSE(next.pocket.doRamping);
    EXPECT_TRUE(next.Controls().Control(IDC_PROFILE_CONVENTIONAL.value).checked);
    EXPECT_TRUE(next.Controls().Control(IDC_POCKET_OFFSET.value).checked);
    ASSERT_NE(next.GetTool(), nullptr) << "the default tool of the last Calculate";
    // With a tool restored, OK can be pressed straight away.
    EXPECT_TRUE(next.Controls().Control(IDC_OK.value).enabled);
}

// With Z zero on top of a 20 thick block, a pocket reaching 0.0005 below
// the bottom passes; 0.001 below asks, and Cancel keeps an edited
// toolpath as it was, with no "No toolpath generated".
TEST_F(PocketFormTest, CutThroughWarningHasAMarginAndItsCancelKeepsTheToolpath)
{
    addSelected(makeRectangleObject(10, 10, 60, 50));
    auto form = newForm(20.0005);
    ASSERT_EQ(form->OnCalculate(), uiCalculation::Built);
    EXPECT_TRUE(messages.shown.empty());
    const GUID id = form->pocket.toolpathId;

    form->OnEditChanged(IDC_PROFILE_CUT_DEPTH, "20.001");
    // Queues the answer for the next message box, so it has to be set before Calculate.
    messages.answers = {IDCANCEL};
    EXPECT_EQ(form->OnCalculate(), uiCalculation::Cancelled);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_NE(messages.lastText().find("Material thickness = 20.000"), std::string::npos);
    EXPECT_NE(messages.lastText().find("Maximum tool depth = 20.001"), std::string::npos);
    // MB_DEFBUTTON2 makes the second button the default, so pressing Enter by habit does not
    // accept the cut through the material.
    EXPECT_NE(messages.shown.back().style & MB_DEFBUTTON2, 0u) << "Cancel is the default";
    mcToolpath* kept = mcToolpathManager::Global().FindToolpath(id);
    ASSERT_NE(kept, nullptr);
    // The depth tells the old toolpath from a rebuilt one: -20.0005 and -20.001 differ by 0.0005,
    // more than the tolerance of 0.0001.
    EXPECT_NEAR(kept->GetBounds().minZ, -20.0005, 1e-4) << "the old toolpath, unchanged";
    EXPECT_NE(document.FindToolpathPreview(id), nullptr);
    EXPECT_EQ(form->pocket.toolpathId, id);

    messages.shown.clear();
    messages.answers = {IDOK};
    EXPECT_EQ(form->OnCalculate(), uiCalculation::Built);
    EXPECT_EQ(messages.shown.size(), 1u);
    // After OK the deeper toolpath takes the place of the old one, so there is still just one.
    EXPECT_EQ(mcToolpathManager::Global().GetCount(), 1);
}

TEST_F(PocketFormTest, TheDepthIsMeasuredFromTheTopWhereverZeroIs)
{
    for (int32_t origin : {mcZOriginTop, mcZOriginMiddle, mcZOriginBottom}) {
        job.block().Set(true, 200, 200, 20, 0, {0, 0}, origin);
        const double surface = mcJobMaterialBlock().GetSurfaceZ();
        // Example: if the surface is at 20, the bottom is at 0 and must still count as 20 deep.
        // Taking the negated Z as the depth would be right only with zero on the top surface.
        EXPECT_NEAR(uiPocketMachineForm::DepthBelowTop(surface - 20.0), 20.0, 1e-9) << origin;
    }
}

TEST_F(PocketFormTest, ABuildThatFailsOrIsCancelledKeepsTheEditedToolpath)
{
    // The pointer is kept so that the vector can be selected again at the end, after everything is
    // deselected.
    kxCadContour* square = addSelected(makeRectangleObject(10, 10, 60, 50));
    auto form = newForm();
    ASSERT_EQ(form->OnCalculate(), uiCalculation::Built);
    const GUID id = form->pocket.toolpathId;

    // A 70 mm tool fits nowhere: 285, nothing lost.
    form->SetTool(testtool::endMill(70.0));
    // The pocket is 60 by 50, so the tool is wider than the region in both directions. Earlier
    // messages are dropped so that lastText speaks of this attempt.
    messages.shown.clear();
    EXPECT_EQ(form->OnCalculate(), uiCalculation::BuildFailed);
    EXPECT_EQ(messages.lastText(), appString(IDS_NO_TOOLPATH_GENERATED));
    EXPECT_NE(mcToolpathManager::Global().FindToolpath(id), nullptr);
    EXPECT_NE(document.FindToolpathPreview(id), nullptr);

    // Cancel on the bar while the region is cleared: no 285 either.
    form->SetTool(testtool::endMill(2 * kRadius));
    FakeProgressService progress;
    // Zero cancels at the first step. The service stays in place until the end of the test, so it
    // is set to -1 further down to let the last build finish.
    progress.cancelAfterSteps = 0;
    messages.shown.clear();
    // Cancelled is kept apart from BuildFailed: the user chose to stop, so no message follows.
    EXPECT_EQ(form->OnCalculate(), uiCalculation::Cancelled);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_NE(mcToolpathManager::Global().FindToolpath(id), nullptr);
    EXPECT_NE(document.FindToolpathPreview(id), nullptr);

    // Nothing selected: 102, nothing lost.
    progress.cancelAfterSteps = -1;
    document.selection.DeselectAll();
    // Stopped means that the form gave up before building, for want of a vector to work on.
    EXPECT_EQ(form->OnCalculate(), uiCalculation::Stopped);
    EXPECT_EQ(messages.lastText(), appString(IDS_NO_SUITABLE_VECTORS_SELECTED));
    document.selection.AddObject(square);
    EXPECT_EQ(form->OnCalculate(), uiCalculation::Built);
    // The GUID outlived the three attempts that built nothing, so this build replaces the first
    // toolpath and adds no second one.
    EXPECT_EQ(mcToolpathManager::Global().GetCount(), 1);
}

TEST_F(PocketFormTest, PlainKeysInInchesOpenInMillimetres)
{
    mcPocketParameterData pocket;
    utParameterObject parameters;
    parameters.SetDouble("StartDepth", 0.1);
    parameters.SetDouble("CutDepth", 0.5);
    parameters.SetDouble("Allowance", 0.02);
    // The unit is given after the lengths, so they can be converted only when the record is read
    // and not as the keys are stored. Each length is multiplied by 25.4: 0.1 becomes 2.54, 0.5
    // becomes 12.7 and 0.02 becomes 0.508.
    parameters.SetBool("InMM", false);
    parameters.SetInt("CutDirection", 1);
    uiPocketMachineForm::ReadParameterRecord(parameters, pocket);
    EXPECT_NEAR(pocket.startDepth, 2.54, 1e-9);
    EXPECT_NEAR(pocket.cutDepth, 12.7, 1e-9);
    EXPECT_NEAR(pocket.allowance, 0.508, 1e-9);
    // The direction is a choice and not a length, so it is not scaled.
    EXPECT_EQ(pocket.cutDirection, 1);
    // The record's own values are already in millimetres. Scaling this one along with the keys
    // would turn 25 into 635.
    EXPECT_EQ(pocket.rampDistance, 25.0) << "keys not given keep the record's value";
}
