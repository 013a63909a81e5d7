// The drilling form's logic without its widget: holes at the centroids at
// one depth, pecks that reach it, the no-hole message, the cut-through
// Cancel leaving nothing behind, the previews switch, and the plain keys of
// older toolpaths.

#include "cad/drill_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "cad/pocket_test_support.h"
#include "cad/shape_builders.h"
#include "cad/toolpath_preview.h"
#include "core/contour.h"
#include "core/contour_group.h"
#include "generated/control_ids.h"
#include "generated/dialog_ids.h"
#include "generated/string_ids.h"
#include "machining/move_block.h"
#include "platform/services.h"
#include "platform/string_table.h"
#include "support/tool_builders.h"

namespace {

using pockettest::DrillFormTest;

// The plunges of each hole, by the hole's centre.
struct Hole {
    // The centre comes from the first plunge of the hole. The ends are z values in the order of
    // the toolpath, so the last one is the final depth.
    double x, y;
    std::vector<double> plungeEnds;
};

// Walks the move records and keeps only the plunges. A plunge is compared with the last hole
// alone, so pecks at one centre must follow each other; a later return to an earlier centre would
// count as a new hole.
std::vector<Hole> holesOf(mcToolpath& toolpath)
{
    std::vector<Hole> holes;
    const std::vector<uint8_t>& block = toolpath.GetBlock();
    for (size_t at : mcWalkOffsets(block.data(), block.size(), {})) {
        const mcMoveRecord r = mcReadMoveRecord(block.data() + at);
        if (r.type != mcRecordPlunge) {
            continue;
        }
        const gePoint3 end = r.end.ToPoint3();
        // The test for an empty list has to come first, because back() needs an element. The
        // tolerance of 1e-3 absorbs small rounding differences between pecks at the same centre.
        if (holes.empty() || std::hypot(holes.back().x - end.x, holes.back().y - end.y) > 1e-3) {
            holes.push_back({end.x, end.y, {}});
        }
        holes.back().plungeEnds.push_back(end.z);
    }
    return holes;
}

}  // namespace

// Four holes at the centroids, all at the depth; with pecks every hole is
// reached in steps of about the pass depth, without them in one plunge.
TEST_F(DrillFormTest, OneHolePerClosedVectorAtItsCentroidReachingTheDepth)
{
    drawHoles();
    struct Case {
        bool peck;
        size_t plunges;
    };
    // The cut depth is 9 and the pass depth 3, so pecking takes 9 / 3 = 3 plunges, ending at -3,
    // -6 and -9. Without pecks a single plunge goes straight to -9.
    for (const Case& c : {Case{false, 1}, Case{true, 3}}) {
        SCOPED_TRACE(c.peck ? "pecks" : "one plunge");
        auto form = newForm(9.0, c.peck);
        EXPECT_EQ(form->Controls().Control(IDC_DRILL_PECK_DEPTH.value).text, "3.0 mm");
        // The peck depth is shown in both cases; only the enabled state follows the switch.
        EXPECT_EQ(form->Controls().Control(IDC_DRILL_PECK_DEPTH.value).enabled, c.peck);
        ASSERT_EQ(form->OnCalculate(), uiCalculation::Built);
        mcDrillingToolpath* drill = current();
        ASSERT_NE(drill, nullptr);
        EXPECT_EQ(drill->GetString("EditingDialog", ""), "uiDrillForm");
        EXPECT_EQ(drill->GetString("ToolpathType", ""), "Drill");
        EXPECT_EQ(drill->GetPeckStep(), c.peck ? 3.0 : kSinglePlungeStep);
        const std::vector<Hole> holes = holesOf(*drill);
        ASSERT_EQ(holes.size(), 4u);
        // The order of drilling is left open. Each centroid is removed once it is matched, so two
        // holes at the same place cannot both pass, and with exactly four holes every centroid
        // must have been met.
        std::vector<gePoint2> expected = {{20, 20}, {80, 30}, {50, 90}, {120, 110}};
        for (const Hole& hole : holes) {
            const auto found = std::find_if(expected.begin(), expected.end(), [&](const gePoint2& p) {
                return std::hypot(p.x - hole.x, p.y - hole.y) < 1e-3;
            });
            ASSERT_NE(found, expected.end()) << hole.x << ", " << hole.y;
            expected.erase(found);
            ASSERT_EQ(hole.plungeEnds.size(), c.plunges);
            EXPECT_NEAR(hole.plungeEnds.back(), -9.0, 1e-4) << "every hole reaches the depth";
            // Read backwards the ends must rise, which means that no plunge stops higher than the
            // one before it.
            EXPECT_TRUE(std::is_sorted(hole.plungeEnds.rbegin(), hole.plungeEnds.rend()));
            double previous = 0.0;
            for (double z : hole.plungeEnds) {
                if (c.peck) {
                    EXPECT_NEAR(previous - z, 3.0, 1e-4) << "pecks of the pass depth";
                }
                previous = z;
            }
        }
        kxCadToolpathPreview* preview = document.FindToolpathPreview(drill->GetId());
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(preview->GetCentreLines()->GetCount(), 4);
    }
}

TEST_F(DrillFormTest, NoClosedVectorGives435)
{
    // A single open line is selected, so there is a vector but none that encloses an area to put a
    // hole in.
    addSelected(makeLineObject({0, 0}, {50, 0}));
    auto form = newForm(5.0, false);
    EXPECT_EQ(form->OnCalculate(), uiCalculation::BuildFailed);
    ASSERT_GE(messages.shown.size(), 2u);
    // The message may stand anywhere among those shown, so the whole list is searched and its
    // position is not fixed by the test.
    bool found = false;
    for (const auto& shown : messages.shown) {
        found = found || shown.text == appString(IDS_NO_VECTORS_TO_DRILL);
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(mcToolpathManager::Global().GetCount(), 0);
}

// The warning is asked before the preview, the block and the 3D view are
// made: its Cancel leaves none of them.
TEST_F(DrillFormTest, ACancelledWarningLeavesNoPreviewAndNoBlock)
{
    drawHoles();
    for (bool withPreviews : {true, false}) {
        SCOPED_TRACE(withPreviews ? "previews" : "no previews");
        previews = withPreviews;
        // Both passes of the loop share the fixture, so what the pass before may have changed is
        // set back by hand.
        simulationExists = false;
        simulations = 0;
        auto form = newForm(25.0, true);
        // Cleared after the form is made, so that the count below covers only the messages
        // OnCalculate shows.
        messages.shown.clear();
        messages.answers = {IDCANCEL};
        EXPECT_EQ(form->OnCalculate(), uiCalculation::Cancelled);
        ASSERT_EQ(messages.shown.size(), 1u) << "the warning, no 285";
        EXPECT_NE(messages.lastText().find("Maximum tool depth = 25.000"), std::string::npos);
        EXPECT_EQ(mcToolpathManager::Global().GetCount(), 0);
        EXPECT_EQ(simulations, 0);
        EXPECT_EQ(simulationShows, 0);
        const kxCadLayer* layer = document.layers.GetToolpathPreviewLayer(false);
        // A missing layer counts as empty, and the null test has to stand first because GetObjects
        // is called through the pointer.
        EXPECT_TRUE(layer == nullptr || layer->GetObjects().GetCount() == 0);
    }
}

TEST_F(DrillFormTest, WithoutPreviewsTheBlockAndThe3dViewAreMade)
{
    drawHoles();
    int views = 0;
    // The callback holds a reference to a local counter, so it may be called only while this test
    // body runs.
    environment.show3dView = [&] { ++views; };
    previews = false;
    simulationExists = false;
    auto form = newForm(5.0, false);
    ASSERT_EQ(form->OnCalculate(), uiCalculation::Built);
    EXPECT_EQ(simulations, 1);
    EXPECT_EQ(views, 1);
    EXPECT_EQ(document.FindToolpathPreview(current()->GetId()), nullptr);
}

// The start depth lies below the top like every other depth: pecks start
// there and retract the gap above it.
TEST_F(DrillFormTest, PecksStartAtTheStartDepthBelowTheTop)
{
    drawHoles();
    auto form = newForm(6.0, true);
    form->OnEditChanged(IDC_PROFILE_START_DEPTH, "4");
    // This control carries the retract gap in the drilling form, as the retract height below
    // shows: -4 + 1.5 = -2.5.
    form->OnEditChanged(IDC_PROFILE_TAB_LENGTH, "1.5");
    ASSERT_EQ(form->OnCalculate(), uiCalculation::Built);
    mcDrillingToolpath* drill = current();
    ASSERT_NE(drill, nullptr);
    EXPECT_NEAR(drill->GetTopZ(), -4.0, 1e-9);
    EXPECT_NEAR(drill->GetRetractZ(), -2.5, 1e-9);
    for (const Hole& hole : holesOf(*drill)) {
        // The cut depth is counted from the start depth and not from the top. With a pass depth of
        // 3 the first peck ends at -4 - 3 = -7 and the last at -4 - 6 = -10.
        EXPECT_NEAR(hole.plungeEnds.front(), -7.0, 1e-4);
        EXPECT_NEAR(hole.plungeEnds.back(), -10.0, 1e-4);
    }
}

TEST_F(DrillFormTest, PlainKeysInInchesScaleTheRetractGapToo)
{
    mcDrillingParameterData drilling;
    utParameterObject parameters;
    parameters.SetDouble("StartDepth", 0.1);
    parameters.SetDouble("CutDepth", 0.5);
    parameters.SetDouble("RetractGap", 0.2);
    parameters.SetBool("PeckDrill", true);
    // Clearing this flag marks the lengths as inches, and reading converts them to millimetres:
    // 0.1 x 25.4 = 2.54, 0.5 x 25.4 = 12.7 and 0.2 x 25.4 = 5.08.
    parameters.SetBool("InMM", false);
    uiDrillForm::ReadParameterRecord(parameters, drilling);
    EXPECT_NEAR(drilling.startDepth, 2.54, 1e-9);
    EXPECT_NEAR(drilling.cutDepth, 12.7, 1e-9);
    EXPECT_NEAR(drilling.retractGap, 5.08, 1e-9);
    EXPECT_TRUE(drilling.peckDrill);
}

TEST_F(DrillFormTest, LastValuesAndTheToolTypes)
{
    drawHoles();
    auto form = newForm(4.5, true);
    form->OnEditChanged(IDC_PROFILE_TAB_LENGTH, "2");
    ASSERT_EQ(form->OnCalculate(), uiCalculation::Built);
    // The second form is given no values by the test. What it shows after OnInitDialog was
    // remembered from the successful calculation before it.
    uiDrillForm next;
    next.OnInitDialog();
    EXPECT_EQ(next.drilling.cutDepth, 4.5);
    EXPECT_TRUE(next.drilling.peckDrill);
    EXPECT_EQ(next.drilling.retractGap, 2.0);
    EXPECT_NE(next.GetTool(), nullptr);
    // One drilling toolpath already exists from the calculation above, so the proposed name moves
    // on to the next number.
    EXPECT_EQ(next.drilling.toolpathName, "Drill 2");
    EXPECT_EQ(uiDrillForm::ToolTypes().back(), mcToolDrill);
    uiDrillForm empty;
    // Without a tool there is no pass depth to show, so the field holds a single blank and OK is
    // disabled, which keeps the form from being accepted in that state.
    empty.SetTool(nullptr);
    empty.UpdateControls();
    EXPECT_EQ(empty.Controls().Control(IDC_DRILL_PECK_DEPTH.value).text, " ");
    EXPECT_FALSE(empty.Controls().Control(IDC_OK.value).enabled);
}
