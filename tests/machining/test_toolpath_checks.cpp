// The checks the toolpath forms make around a build, and the warnings they
// show, on a 10 mm block whose top is Z 0.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/number_format.h"
#include "generated/string_ids.h"
#include "machining/job_material.h"
#include "machining/move_block_builder.h"
#include "machining/profile_toolpath.h"
#include "machining/tool_shapes.h"
#include "machining/toolpath.h"
#include "machining/toolpath_checks.h"
#include "platform/message_service.h"
#include "platform/string_table.h"
#include "support/recording_message_service.h"
#include "support/tool_builders.h"

namespace {

// Holds the job services and a scripted message box. A test queues button answers in
// `messages.answers`, runs a check, then reads back what was shown.
class ToolpathChecks : public ::testing::Test {
protected:
    // The bottom of the block lies at Z -10, and the cases below are measured against it: a depth
    // of 10 still fits, 12.5 goes through.
    void SetUp() override { job.block().Set(true, 200, 200, 10, 0, {0, 0}, mcZOriginTop); }

    // A 6 mm end mill's toolpath that cuts down to z.
    static std::unique_ptr<mcToolpath> cutTo(float z)
    {
        auto toolpath = std::make_unique<mcToolpath>("cut", testtool::endMill(6.0), mcToolpathPosData(), nullptr);
        // The lambda writes the records through the builder and returns the builder's final
        // offset, which tells how much of the buffer was filled.
        toolpath->SetMoves(mcBuildMoveBlock([&](uint8_t* buffer) {
            mcMoveBlockBuilder b(*toolpath, buffer);
            b.Point(mcRecordStart, {0, 0, 20, 0});
            b.Marker(mcRecordCutStart);
            b.Move(mcRecordRapid, {10, 10, 5, 0});
            // The plunge and the feed go to z while the other moves stay at Z 5 or 20, so z is the
            // lowest point of the toolpath for the negative values used here.
            b.Move(mcRecordPlunge, {10, 10, z, 0});
            b.Move(mcRecordFeed, {14, 12, z, 0});
            b.Move(mcRecordRetract, {14, 12, 5, 0});
            b.Marker(mcRecordCutEnd);
            b.Point(mcRecordEnd, {0, 0, 20, 0});
            return b.Offset();
        }));
        return toolpath;
    }

    // The expected text comes from the same string resource as the message, so the tests pin the
    // inserted numbers (thickness first, then depth, three decimals) and not the wording.
    static std::string cutsThrough(const char* thickness, const char* depth)
    {
        return appString(IDS_TOOL_CUTS_THROUGH, {thickness, depth});
    }

    mcScopedJobServices job;
    RecordingMessageService messages;
};

mcProfileParameterData outsideProfile(double cutDepth, bool sharpen)
{
    // Fields not set here keep the record's own defaults. Tests that need engraving, a nose cone
    // or another profile type change the returned copy.
    mcProfileParameterData profile;
    profile.profileType = mcProfileOutside;
    profile.cutDepth = cutDepth;
    profile.startDepth = 0.0;
    profile.cornerSharpen = sharpen;
    return profile;
}

}  // namespace

TEST_F(ToolpathChecks, AProfileDeeperThanTheBlockIsAskedAboutWithCancelAsTheDefault)
{
    struct Case {
        const char* what;
        double cutDepth;
        bool showMessages;
        std::vector<int> answers;
        mcCutCheck expected;
        std::string message;  // "" for none
    };
    // A depth equal to the thickness goes ahead without a question. With messages off, even the
    // 12.5 mm cut goes ahead, because there is nobody to ask.
    const Case cases[] = {
        {"within the block", 5.0, true, {}, mcCutCheck::Go, ""},
        {"down to the bottom exactly", 10.0, true, {}, mcCutCheck::Go, ""},
        {"through, Cancel", 12.5, true, {IDCANCEL}, mcCutCheck::Cancelled, cutsThrough("10.000", "12.500")},
        {"through, OK", 12.5, true, {IDOK}, mcCutCheck::Go, cutsThrough("10.000", "12.500")},
        {"through, messages off", 12.5, false, {}, mcCutCheck::Go, ""},
    };
    const auto tool = testtool::endMill(6.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows share one message service, so boxes and unused answers of the previous row must
        // go first, or lastText() would return an old text.
        messages.shown.clear();
        messages.answers.assign(c.answers.begin(), c.answers.end());
        EXPECT_EQ(mcCheckProfileCut(*tool, outsideProfile(c.cutDepth, false), c.showMessages), c.expected);
        EXPECT_EQ(messages.lastText(), c.message);
        if (!c.message.empty()) {
            // ASSERT ends the test if no box was shown, since reading shown[0] of an empty list
            // would be undefined.
            ASSERT_EQ(messages.shown.size(), 1u);
            EXPECT_NE(messages.shown[0].style & MB_DEFBUTTON2, 0u) << "Cancel is the default";
        }
    }
}

TEST_F(ToolpathChecks, TheStartDepthAndANoseConeCountTowardsTheDepth)
{
    const auto tool = testtool::endMill(6.0);
    mcProfileParameterData profile = outsideProfile(8.0, false);
    // Neither number passes 10 mm alone, but 3.0 + 8.0 = 11.0 does, and that sum is the depth the
    // message names.
    profile.startDepth = 3.0;
    messages.answers = {IDCANCEL};
    EXPECT_EQ(mcCheckProfileCut(*tool, profile, true), mcCutCheck::Cancelled);
    EXPECT_EQ(messages.lastText(), cutsThrough("10.000", "11.000"));

    // Engraving with a nose cone: its depth stands for the cut depth.
    profile.doEngraving = true;
    profile.useNoseCone = true;
    // Now 3.0 + 4.0 = 7.0 stays inside the block, although the cutDepth of 8.0 still in the record
    // would give 11.0 and a question.
    profile.noseConeDepth = 4.0;
    messages.shown.clear();
    EXPECT_EQ(mcCheckProfileCut(*tool, profile, true), mcCutCheck::Go);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(ToolpathChecks, TheDiamondDragNeverCutsThrough)
{
    // The 12 mm depth goes in both ways, as a parameter for the profile check and as a built
    // toolpath at Z -12 for the pocket check. An end mill would be asked about in both.
    auto drag = std::make_unique<mcDiamondDragTool>(0.2, 90.0, testtool::cuttingData(3.0, true));
    EXPECT_EQ(mcCheckProfileCut(*drag, outsideProfile(12.0, false), true), mcCutCheck::Go);
    mcPocketParameterData pocket;
    auto deep = cutTo(-12.0f);
    EXPECT_TRUE(mcConfirmPocketCut(*deep, pocket, *drag, true));
    EXPECT_TRUE(messages.shown.empty());
}

// A 90 degree V-bit of 6 mm reaches its full width about 3 mm down: a
// sharpened profile deeper than that cannot be cut, and the warning names
// the deepest its cutting edge allows (at 99 % of its radius).
TEST_F(ToolpathChecks, ASharpeningToolMustReachTheCutDepth)
{
    mcVBitTool vBit(90.0, testtool::cuttingData(6.0, true));
    messages.answers = {IDOK};
    // The result is Stop although the scripted answer is OK: this box informs and cannot be
    // overruled. At 5 mm the cut is still inside the block, so the one box shown is about the
    // cutting edge.
    EXPECT_EQ(mcCheckProfileCut(vBit, outsideProfile(5.0, true), true), mcCutCheck::Stop);
    ASSERT_EQ(messages.shown.size(), 1u);
    // At 90 degrees the depth grows as fast as the radius, so 99 % of the 3.0 mm radius gives
    // about 2.97 mm. The value is asked from the tool so that the expected text follows its own
    // geometry.
    const double deepest = vBit.ProfileDepthAtRadius(float(0.99 * 3.0), utUnits::Millimetres);
    EXPECT_LT(deepest, 3.0);
    EXPECT_EQ(messages.shown[0].text,
              appString(IDS_DEPTH_EXCEEDS_CUTTING_EDGE, {formatFixed(deepest, 4, 3), appString(IDS_UNITS_MM)}));

    messages.shown.clear();
    EXPECT_EQ(mcCheckProfileCut(vBit, outsideProfile(5.0, true), false), mcCutCheck::Stop);
    EXPECT_TRUE(messages.shown.empty()) << "recalculation without messages just stops";

    // 2.0 mm is less than the roughly 2.97 mm the edge allows, so the same sharpened profile
    // passes.
    EXPECT_EQ(mcCheckProfileCut(vBit, outsideProfile(2.0, true), true), mcCutCheck::Go);
    EXPECT_EQ(mcCheckProfileCut(vBit, outsideProfile(5.0, false), true), mcCutCheck::Go)
        << "without sharpening the V-bit may go deeper than its width";
    mcProfileParameterData onLine = outsideProfile(5.0, true);
    onLine.profileType = mcProfileOnLine;
    EXPECT_EQ(mcCheckProfileCut(vBit, onLine, true), mcCutCheck::Go) << "a cut on the line sharpens nothing";
    EXPECT_TRUE(messages.shown.empty());
}

// Pockets and holes are measured on the built toolpath, with a margin for
// the block's own rounding.
TEST_F(ToolpathChecks, PocketsAndHolesAreMeasuredOnTheBuiltToolpath)
{
    struct Case {
        const char* what;
        float lowestZ;
        bool asked;
    };
    // The bottom is at Z -10. Being 0.0005 mm below it is accepted and 0.5 mm below it is asked
    // about, so the margin lies somewhere between the two.
    const Case cases[] = {
        {"within the block", -6.0f, false},
        {"within the margin", -10.0005f, false},
        {"through", -10.5f, true},
    };
    const auto tool = testtool::endMill(6.0);
    const mcPocketParameterData pocket;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto built = cutTo(c.lowestZ);
        for (bool drilling : {false, true}) {
            messages.shown.clear();
            // Cancel is queued for the rows without a question too. A check that asked by mistake
            // would return false there, which is why `!c.asked` can serve as the expected result.
            messages.answers = {IDCANCEL};
            const bool goOn = drilling ? mcConfirmDrillingCut(*built) : mcConfirmPocketCut(*built, pocket, *tool, true);
            EXPECT_EQ(goOn, !c.asked) << (drilling ? "drilling" : "pocket");
            EXPECT_EQ(messages.shown.size(), c.asked ? 1u : 0u) << (drilling ? "drilling" : "pocket");
        }
    }
    auto through = cutTo(-10.5f);
    EXPECT_TRUE(mcConfirmPocketCut(*through, pocket, *tool, false)) << "a pocket asks only with messages";
    // The drilling check takes no flag for messages. OK lets it go on, where Cancel in the table
    // above made it return false.
    messages.answers = {IDOK};
    EXPECT_TRUE(mcConfirmDrillingCut(*through)) << "holes ask even without a form";
    EXPECT_EQ(messages.lastText(), cutsThrough("10.000", "10.500"));
}
