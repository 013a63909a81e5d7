// The material setup form's logic: what OK refuses, corrects and stores, the
// two flags it works out (simulation rebuilt, toolpaths to recalculate), the
// held command with and without a box, and Cancel.

#include "machining/toolpath_pos_form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app_profile.h"
#include "generated/command_ids.h"
#include "generated/string_ids.h"
#include "machining/job_material.h"
#include "platform/string_table.h"
#include "support/recording_message_service.h"
#include "support/temp_dir.h"

namespace {

// Records what the form asks of the window, in order.
class RecordingPosHost : public ToolpathPosFormHost {
public:
    bool HasActiveDesign() override { return designOpen; }
    geBox2 DrawingExtents() override { return extents; }
    void RepaintDrawingPanel() override { calls.push_back("repaint"); }
    bool HasSimulationBlock() override { return simulation; }
    // Clears the flag as well as logging, so HasSimulationBlock answers false until a rebuild. A
    // form that needs to know whether there was a simulation has to ask before deleting it.
    void DeleteSimulationBlock() override
    {
        simulation = false;
        calls.push_back("delete simulation");
    }
    void RebuildSimulationBlock() override
    {
        simulation = true;
        calls.push_back("rebuild simulation");
    }
    void PostCommand(int id) override { calls.push_back("post " + std::to_string(id)); }
    void CloseForm() override { calls.push_back("close"); }
    void SetDesignModified() override { calls.push_back("modified"); }
    // The argument is logged as two different texts, which lets a test read the recalculation
    // decision straight from the call list.
    void CheckMaterialDepths(bool recalculate) override
    {
        calls.push_back(recalculate ? "check recalculate" : "check depths");
    }

    bool designOpen = true;
    bool simulation = false;
    // Default constructed, this is an empty box, so the drawing has no extents unless a test sets
    // them.
    geBox2 extents;
    std::vector<std::string> calls;
};

// Tells only whether a call was made; tests that care about order look at positions in the list
// themselves.
bool has(const std::vector<std::string>& calls, const std::string& call)
{
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

class PosFormTest : public ::testing::Test {
protected:
    // JobPosData is static and outlives each test, so it is saved here and put back in TearDown.
    // The defaults are also written to the profile, because the form reads its position from there
    // when it opens. Every test therefore starts with gaps of 6 mm and home Z 20. The fixture's
    // members are built before SetUp runs, so the configuration home is already in place for the
    // write.
    void SetUp() override
    {
        m_saved = mcJobPosition::JobPosData;
        mcJobPosition::JobPosData = mcToolpathPosData();
        mcJobPosition::JobPosData.SaveDefaults(mcJobPosition::kMaterialSection);
    }
    void TearDown() override { mcJobPosition::JobPosData = m_saved; }

    mcMaterialBlock& block() { return job.block(); }
    // A 200 x 100 block of the thickness with Z zero by the mode.
    void setBlock(double thickness, int32_t zOrigin)
    {
        // A failed ASSERT here leaves only this helper; the calling test carries on with the block
        // it had.
        ASSERT_TRUE(block().Set(true, 200, 100, thickness, mcXYOriginBottomLeft, {0, 0}, zOrigin));
    }
    // OnInitDialog fills the controls from the block and the profile, so both must be prepared
    // before this call. Edits and the held command come after it.
    std::unique_ptr<ToolpathPosForm> openForm()
    {
        auto form = std::make_unique<ToolpathPosForm>(host);
        form->OnInitDialog();
        return form;
    }

    ScopedConfigHome config;
    mcScopedJobServices job;
    RecordingMessageService messages;
    RecordingPosHost host;

private:
    mcToolpathPosData m_saved;
};

}  // namespace

TEST_F(PosFormTest, OpensWithTheBlockAndTheStoredPositionAsShown)
{
    setBlock(18, mcZOriginMiddle);
    // Written to the profile only, while JobPosData still has home X 0 and a gap of 6; the texts
    // below show that the profile is what the form opens with.
    WriteAppProfileDouble("Material", "HomeX", 12.5);
    WriteAppProfileDouble("Material", "SafeZGap", 4.0);
    auto form = openForm();
    EXPECT_EQ(form->ZZeroChoice(), 1) << "a middle Z zero opens as the bed choice";
    EXPECT_EQ(form->ZZeroPicture(), IDC_POS_BED_PICTURE.value);
    const utFormControls& controls = form->Controls();
    EXPECT_FALSE(controls.Control(IDC_POS_Z_ZERO_SURFACE.value).checked);
    EXPECT_TRUE(controls.Control(IDC_POS_Z_ZERO_BED.value).checked);
    EXPECT_EQ(controls.Control(IDC_POS_THICKNESS.value).text, "18.0");
    EXPECT_EQ(controls.Control(IDC_POS_GAP.value).text, "4.0");
    EXPECT_EQ(controls.Control(IDC_POS_HOME_X.value).text, "12.5");
    EXPECT_EQ(controls.Control(IDC_POS_THICKNESS_UNITS.value).text, appString(IDS_UNITS_MM));
    EXPECT_EQ(controls.Control(IDC_POS_GAP_UNITS.value).text, appString(IDS_UNITS_MM));

    // Nothing was edited, yet accepting still replaces the middle mode: the form shows it as
    // choice 1 and stores that choice as the bottom. A middle Z zero does not survive OK.
    ASSERT_TRUE(form->OnAccept());
    EXPECT_EQ(block().GetZOriginMode(), mcZOriginBottom) << "stored as the bed";
    EXPECT_DOUBLE_EQ(block().GetThickness(), 18.0);
}

TEST_F(PosFormTest, RefusedValuesKeepTheFormOpenAndStoreNothing)
{
    struct Case {
        const char* thickness;
        const char* gap;
        StringId message;
    };
    // Each row spoils one value and keeps the other valid, so the message identifies the check
    // that refused it. Text that is no number, such as "abc", is answered like a gap of zero.
    for (const Case& c : {Case{"0", "5", IDS_THICKNESS_NOT_POSITIVE}, Case{"-3", "5", IDS_THICKNESS_NOT_POSITIVE},
                          Case{"20", "0", IDS_RAPID_GAP_NOT_POSITIVE}, Case{"20", "abc", IDS_RAPID_GAP_NOT_POSITIVE}}) {
        SCOPED_TRACE(std::string(c.thickness) + " / " + c.gap);
        // The rows share one fixture, so the block, the call list and the messages are reset for
        // each of them.
        setBlock(18, mcZOriginTop);
        host.calls.clear();
        messages.shown.clear();
        auto form = openForm();
        form->OnEditChange(IDC_POS_THICKNESS, c.thickness);
        form->OnEditChange(IDC_POS_GAP, c.gap);
        // A valid edit next to the refused one. If the form stored values as it checked them, 77
        // would turn up in JobPosData or the profile.
        form->OnEditChange(IDC_POS_HOME_X, "77");
        EXPECT_FALSE(form->OnAccept());
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.lastText(), appString(c.message));
        EXPECT_FALSE(form->IsClosed());
        // An empty list means no repaint, no modified mark and no close was asked for.
        EXPECT_TRUE(host.calls.empty());
        EXPECT_DOUBLE_EQ(block().GetThickness(), 18.0);
        EXPECT_EQ(mcJobPosition::JobPosData.homeX, 0.0f);
        EXPECT_EQ(GetAppProfileDouble("Material", "HomeX", 0.0), 0.0);
        EXPECT_EQ(form->Controls().Control(IDC_POS_HOME_X.value).text, "77") << "the values typed stay";
    }
}

TEST_F(PosFormTest, HomeZBelowTheSafeHeightOnTheBedIsRaisedAboveIt)
{
    setBlock(18, mcZOriginTop);
    auto form = openForm();
    // With Z zero on the bed the top face is at the thickness, so the safe height is 20 + 5 = 25.
    // Home Z 10 lies below it and is stored as 25.001, just above; OK still succeeds after the
    // message.
    form->OnZZeroChoice(1);
    form->OnEditChange(IDC_POS_THICKNESS, "20");
    form->OnEditChange(IDC_POS_GAP, "5");
    form->OnEditChange(IDC_POS_HOME_Z, "10");
    ASSERT_TRUE(form->OnAccept());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.lastText(), appString(IDS_HOME_Z_BELOW_SAFE_Z));
    EXPECT_FLOAT_EQ(mcJobPosition::JobPosData.homeZ, 25.001f);
    EXPECT_EQ(mcJobPosition::JobPosData.safeZGap, 5.0);
    EXPECT_EQ(mcJobPosition::JobPosData.startZGap, 5.0) << "both gaps take the one edit";
    EXPECT_NEAR(GetAppProfileDouble("Material", "HomeZ", 0.0), 25.001, 1e-5);
    EXPECT_EQ(block().GetZOriginMode(), mcZOriginBottom);
    // The box follows the new zero: it runs from 0 at the bed up to the typed thickness of 20.
    EXPECT_DOUBLE_EQ(block().GetBox().minZ, 0.0);
    EXPECT_DOUBLE_EQ(block().GetBox().maxZ, 20.0);

    // On the surface the same home Z is above the gap: nothing is said.
    messages.shown.clear();
    // This form opens with the values just stored, thickness 20 and gap 5. With zero back on the
    // surface the top face is Z 0, so the safe height is only 5 and home Z 10 clears it.
    auto again = openForm();
    again->OnZZeroChoice(0);
    again->OnEditChange(IDC_POS_HOME_Z, "10");
    ASSERT_TRUE(again->OnAccept());
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(mcJobPosition::JobPosData.homeZ, 10.0f);
}

TEST_F(PosFormTest, TheSimulationIsRebuiltForANewMaterialAndToolpathsAskedForByWhatTheyUse)
{
    struct Case {
        const char* name;
        int32_t zOrigin;
        int choice;  // -1: unchanged
        const char* thickness;
        const char* homeX;
        bool rebuilt;
        bool recalculate;
    };
    // The two flags are independent. A new thickness or Z zero changes the material, so the
    // simulation is rebuilt. Toolpaths are affected only when the heights or home point they use
    // move: on the surface the top stays at Z 0 whatever the thickness, but on the bed it rises
    // from 18 to 25. Home X concerns toolpaths and not the material. "18.0000" against 18 shows
    // that thickness is compared as a number, not as text.
    const Case cases[] = {
        {"nothing edited", mcZOriginTop, -1, nullptr, nullptr, false, false},
        {"surface thickness", mcZOriginTop, -1, "25", nullptr, true, false},
        {"bed thickness", mcZOriginBottom, -1, "25", nullptr, true, true},
        {"choice", mcZOriginTop, 1, nullptr, nullptr, true, true},
        {"home", mcZOriginTop, -1, nullptr, "3", false, true},
        {"thickness typed the same", mcZOriginTop, -1, "18.0000", nullptr, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The largest safe height in the table is 25 + 6 = 31 on the bed, so a home Z of 50 clears
        // every row. The first row expects no recalculation although JobPosData still holds home Z
        // 20 at that point; the profile's 50 is what the form opened with.
        setBlock(18, c.zOrigin);
        // Home Z well above the bed's safe height: no correction here.
        WriteAppProfileDouble("Material", "HomeZ", 50.0);
        host.simulation = true;
        host.calls.clear();
        auto form = openForm();
        if (c.choice >= 0) {
            form->OnZZeroChoice(c.choice);
        }
        if (c.thickness != nullptr) {
            form->OnEditChange(IDC_POS_THICKNESS, c.thickness);
        }
        if (c.homeX != nullptr) {
            form->OnEditChange(IDC_POS_HOME_X, c.homeX);
        }
        ASSERT_TRUE(form->OnAccept());
        EXPECT_TRUE(form->IsClosed());
        EXPECT_EQ(has(host.calls, "delete simulation"), c.rebuilt);
        EXPECT_EQ(has(host.calls, "rebuild simulation"), c.rebuilt);
        // The depth check has to be the last thing asked of the host, and its argument carries the
        // recalculation flag.
        EXPECT_EQ(host.calls.back(), c.recalculate ? "check recalculate" : "check depths");
        EXPECT_TRUE(has(host.calls, "modified"));
        // Deleting clears this flag, so in the rebuilt rows it can be true only if the rebuild
        // came after the deletion.
        EXPECT_TRUE(host.simulation);
    }
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(PosFormTest, WithoutADesignTheDiscardedSimulationIsNotRebuilt)
{
    setBlock(18, mcZOriginTop);
    host.simulation = true;
    // The change from 18 to 12 makes the old simulation stale, so it is deleted even though there
    // is no design to build a new one from.
    host.designOpen = false;
    auto form = openForm();
    form->OnEditChange(IDC_POS_THICKNESS, "12");
    ASSERT_TRUE(form->OnAccept());
    EXPECT_TRUE(has(host.calls, "delete simulation"));
    EXPECT_FALSE(has(host.calls, "rebuild simulation"));
}

TEST_F(PosFormTest, AHeldCommandIsPostedAfterOkAndFindsTheBlockWithABox)
{
    // The fallback size for a block when the drawing gives none: 12 x 8 inches, which becomes
    // 304.8 x 203.2 mm in the rows that use it.
    WriteAppProfileDouble("NewFileMaterialBlock", "MaxX", 12.0);
    WriteAppProfileDouble("NewFileMaterialBlock", "MaxY", 8.0);
    WriteAppProfileBool("NewFileMaterialBlock", "InMM", false);
    struct Case {
        const char* name;
        geBox2 extents;
        double width;
        double height;
        double minX;
    };
    geBox2 drawing;
    drawing.Extend(gePoint2{10, 20});
    drawing.Extend(gePoint2{110, 70});
    // Not empty, but its height is zero, so it cannot give a block with an area. The expected
    // result is the new-file size with its corner at X 0, not the line's width of 40.
    geBox2 line;
    line.Extend(gePoint2{0, 5});
    line.Extend(gePoint2{40, 5});
    // The new-file block is in inches and stays in the program's millimetres.
    const Case cases[] = {{"drawing", drawing, 100, 50, 10},
                          {"empty drawing", geBox2(), 12 * 25.4, 8 * 25.4, 0},
                          {"flat line", line, 12 * 25.4, 8 * 25.4, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Leaves the block without a box, so each row has to find one anew instead of keeping the
        // previous row's.
        block().ResetBox();
        host.extents = c.extents;
        host.calls.clear();
        auto form = openForm();
        // Set between opening and OK. The held command is what makes OK create a missing block;
        // the same steps without it leave the block empty.
        form->PendingCommand = ID_PROFILE_TOOLPATH.value;
        form->OnZZeroChoice(1);
        // Only the width and height come from the drawing or the profile; the thickness and Z zero
        // are the form's own.
        form->OnEditChange(IDC_POS_THICKNESS, "12");
        ASSERT_TRUE(form->OnAccept());
        ASSERT_FALSE(block().IsEmpty());
        EXPECT_TRUE(block().InMM());
        EXPECT_NEAR(block().GetWidth(), c.width, 1e-4);
        EXPECT_NEAR(block().GetHeight(), c.height, 1e-4);
        EXPECT_NEAR(block().GetBox().minX, c.minX, 1e-9);
        EXPECT_DOUBLE_EQ(block().GetThickness(), 12.0);
        EXPECT_EQ(block().GetZOriginMode(), mcZOriginBottom);
        const auto post = std::find(host.calls.begin(), host.calls.end(),
                                    "post " + std::to_string(ID_PROFILE_TOOLPATH.value));
        ASSERT_NE(post, host.calls.end());
        EXPECT_LT(post, std::find(host.calls.begin(), host.calls.end(), "close")) << "posted, then closed";
    }
}

TEST_F(PosFormTest, SetupMaterialWithoutABoxStoresOnlyTheZeroChoice)
{
    // No command is held here, so OK does not create a block. The typed thickness of 12 has no box
    // to go to and is dropped, while the Z zero mode is kept even on an empty block.
    block().ResetBox();
    auto form = openForm();
    EXPECT_EQ(form->Controls().Control(IDC_POS_THICKNESS.value).text, "0.0");
    form->OnZZeroChoice(1);
    form->OnEditChange(IDC_POS_THICKNESS, "12");
    ASSERT_TRUE(form->OnAccept());
    EXPECT_TRUE(block().IsEmpty());
    EXPECT_EQ(block().GetZOriginMode(), mcZOriginBottom);
    EXPECT_FALSE(has(host.calls, "post " + std::to_string(ID_PROFILE_TOOLPATH.value)));
}

TEST_F(PosFormTest, CancelClosesAndStoresNothing)
{
    setBlock(18, mcZOriginTop);
    auto form = openForm();
    // Held so that Cancel can be seen to drop it: the call list must contain the close alone, with
    // no post and no modified mark.
    form->PendingCommand = ID_PROFILE_TOOLPATH.value;
    form->OnZZeroChoice(1);
    form->OnEditChange(IDC_POS_THICKNESS, "30");
    form->OnEditChange(IDC_POS_GAP, "9");
    form->OnCancel();
    EXPECT_TRUE(form->IsClosed());
    EXPECT_EQ(host.calls, std::vector<std::string>{"close"});
    EXPECT_EQ(block().GetZOriginMode(), mcZOriginTop);
    EXPECT_DOUBLE_EQ(block().GetThickness(), 18.0);
    // Both the record in memory and the profile must still show the 6 from SetUp, not the typed 9.
    EXPECT_EQ(mcJobPosition::JobPosData.safeZGap, 6.0);
    EXPECT_EQ(GetAppProfileDouble("Material", "SafeZGap", 0.0), 6.0);
}

TEST_F(PosFormTest, OkInInchesStoresInchesAndTheNextToolpathFormReadsThem)
{
    // A block in inches puts the form in inches too. The stored 6 mm gap is converted on opening,
    // 6 x 0.03937 = 0.2362, and shown with four decimals where millimetres show one.
    ASSERT_TRUE(block().Set(false, 10, 10, 0.75, mcXYOriginBottomLeft, {0, 0}, mcZOriginTop));
    auto form = openForm();
    EXPECT_EQ(form->Controls().Control(IDC_POS_GAP.value).text, "0.2362") << "6 mm shown in inches";
    EXPECT_EQ(form->Controls().Control(IDC_POS_GAP_UNITS.value).text, appString(IDS_UNITS_INCHES));
    form->OnEditChange(IDC_POS_GAP, "0.5");
    // Above the 0.5 gap with zero on the surface, so no correction alters the value stored.
    form->OnEditChange(IDC_POS_HOME_Z, "2");
    ASSERT_TRUE(form->OnAccept());
    EXPECT_FALSE(mcJobPosition::JobPosData.unitsMm);
    // The job and the stored record are both in inches, so no conversion takes place and exact
    // comparison holds.
    const mcToolpathPosData next = mcJobPosition::GetDefaultPositionData();
    EXPECT_FALSE(next.unitsMm);
    EXPECT_EQ(next.safeZGap, 0.5);
    EXPECT_EQ(next.homeZ, 2.0f);
}
