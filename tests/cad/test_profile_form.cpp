// The profile form's logic without its widget: Calculate over a drawn
// rectangle, replacing, the kept toolpath on failure, names, default tools,
// last values, plain keys and the hand-over to the tab editor.

#include "cad/profile_form.h"
#include "core/session_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>

#include "cad/cad_layer.h"
#include "cad/cad_test_support.h"
#include "cad/profile_form_test_support.h"
#include "cad/toolpath_preview.h"
#include "core/app_profile.h"
#include "core/contour.h"
#include "core/contour_group.h"
#include "generated/control_ids.h"
#include "generated/dialog_ids.h"
#include "generated/string_ids.h"
#include "machining/job_material.h"
#include "machining/toolpath_manager.h"
#include "platform/message_service.h"
#include "platform/services.h"
#include "platform/string_table.h"
#include "postp/post_processor_list.h"
#include "postp/toolpath_saver.h"
#include "support/recording_message_service.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/tool_builders.h"

namespace {

using profiletest::ProfileFormTest;

// The box starts empty and grows over the centre lines alone, so its size is that of the
// tool-centre path; the band the tool sweeps, wider by half the tool on each side, is not part of
// it.
geBox2 previewBounds(kxCadToolpathPreview* preview)
{
    geBox2 box;
    preview->GetCentreLines()->ExtendBounds(box);
    return box;
}

}  // namespace

TEST_F(ProfileFormTest, CalculateTracesTheToolCentreOutsideAndInside)
{
    struct Case {
        int type;
        double width;
        double height;
        const char* kind;
    };
    // The drawn rectangle is 100 by 50 mm and the tool 6 mm wide, so its centre runs 3 mm off the
    // edge. Outside, that adds 3 mm on each side: 106 by 56. Inside, it takes 3 mm from each side:
    // 94 by 44.
    for (const Case& c : {Case{0, 106, 56, "Profile Outside"}, Case{1, 94, 44, "Profile Inside"}}) {
        SCOPED_TRACE(c.kind);
        // Each pass makes a new form, which has no toolpath of its own yet, so its Calculate adds
        // a toolpath next to the earlier one instead of replacing it. The names and undo states
        // after the loop count on both.
        auto form = newForm(c.type);
        EXPECT_EQ(form->OnCalculate(), uiCalculation::Built);
        mcToolpath* toolpath = mcToolpathManager::Global().GetCurrentToolpath();
        ASSERT_NE(toolpath, nullptr);
        EXPECT_EQ(toolpath->GetString("EditingDialog", ""), "uiProfileMachineForm");
        EXPECT_EQ(toolpath->GetString("ToolpathType", ""), c.kind);
        EXPECT_TRUE(toolpath->ParameterExists("_ppdVersion", utp_Int));
        EXPECT_TRUE(toolpath->ParameterExists("_mcrdVersion", utp_Int));
        kxCadToolpathPreview* preview = previewOf(toolpath->GetId());
        ASSERT_NE(preview, nullptr) << "on the previews layer";
        const geBox2 box = previewBounds(preview);
        EXPECT_NEAR(box.maxX - box.minX, c.width, 0.01);
        EXPECT_NEAR(box.maxY - box.minY, c.height, 0.01);
        EXPECT_EQ(preview->GetToolWidth(), 6.0);
        EXPECT_EQ(form->profile.toolpathId, toolpath->GetId()) << "the form takes the new GUID";
    }
    EXPECT_EQ(mcToolpathManager::Global().GetToolpath(0)->GetName(), "Profile 1");
    EXPECT_EQ(mcToolpathManager::Global().GetToolpath(1)->GetName(), "Profile 2");
    // Each preview is one "Create Toolpath" step.
    ASSERT_EQ(document.undoStates.size(), 2u);
    for (const auto& state : document.undoStates) {
        EXPECT_EQ(state->GetTextId().value, IDS_UNDO_CREATE_TOOLPATH.value);
    }
}

namespace {

// Writes the job's current toolpath through the saver into a machine file.
class FileSaver : public mcToolpathSaver {
public:
    bool CanSave() const override { return true; }
};

// The distance of a point from the 0,0 - 100,50 rectangle (outside it).
double outsideDistance(double x, double y)
{
    // At most one of -x and x - 100 is positive, so dx is the gap to the nearer vertical side, or
    // 0 between them; dy works the same way. For (104, 53) that gives 4 and 3, so 5 mm from the
    // corner. A point inside gives 0 however deep it lies.
    const double dx = std::max({0.0, -x, x - 100.0});
    const double dy = std::max({0.0, -y, y - 50.0});
    return std::hypot(dx, dy);
}

// rs274's canonical call lines: the name and its numbers.
struct CanonicalCall {
    std::string name;
    std::vector<double> values;
};

// Lines that fit neither the call pattern nor the one known extra are gathered in problems instead
// of being dropped, so the caller can fail with the interpreter's own words. The calls that were
// understood are still returned.
std::vector<CanonicalCall> canonicalCalls(const std::string& output, std::string& problems)
{
    // Matches a running number, an N word, the call's name and what stands between its brackets.
    // From "3 N..... STRAIGHT_FEED(10.0, -3.0, -5.0)" it takes STRAIGHT_FEED and the three
    // numbers. Being static, the pattern is built once.
    static const std::regex call(R"(^\s*\d+ N[0-9.]*\s*([A-Z_0-9]+)\((.*)\)\s*$)");
    std::vector<CanonicalCall> calls;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch match;
        if (line == "executing") {
            continue;
        }
        if (!std::regex_match(line, match, call)) {
            problems += line + "\n";
            continue;
        }
        CanonicalCall c{match[1], {}};
        std::istringstream numbers(match[2].str());
        std::string number;
        while (std::getline(numbers, number, ',')) {
            c.values.push_back(std::strtod(number.c_str(), nullptr));
        }
        calls.push_back(std::move(c));
    }
    return calls;
}

}  // namespace

TEST_F(ProfileFormTest, TheMachineFileOfAShippedPostTracesTheToolCentre)
{
    // The savers' shared output choice (this program's main scopes none).
    ScopedSaverState saverState;
    auto form = newForm(0);
    ASSERT_EQ(form->OnCalculate(), uiCalculation::Built);
    mcPostPList posts;
    ASSERT_TRUE(posts.Load(BRANTOL_SOURCE_DIR "/data", "PostP"));
    for (const char* title : {"GCode_1_Arcs_mm", "GCode_3_Lines_mm"}) {
        SCOPED_TRACE(title);
        const auto entry = std::find_if(posts.entries().begin(), posts.entries().end(),
                                        [&](const mcPostPInfo& info) { return info.fileTitle == title; });
        ASSERT_NE(entry, posts.entries().end());
        FileSaver saver;
        saver.SetToolpathList(&mcToolpathManager::Global());
        saver.SetPostList(&posts);
        mcToolpathOutputHeader header;
        const std::filesystem::path file = defaults.path() / (std::string(title) + "." + entry->extension);
        ASSERT_TRUE(saver.OutputToolpaths(file.string(), &*entry, false, &header));

        const ProgramRun run = runProgram({"rs274", "-g", file.string()}, true, defaults.path().string());
        EXPECT_EQ(run.exitCode, 0) << run.output;
        std::string problems;
        const std::vector<CanonicalCall> calls = canonicalCalls(run.output, problems);
        EXPECT_TRUE(problems.empty()) << problems;

        // Every cut at the full depth lies on the tool centre, 3 mm outside
        // the rectangle, and together they go once round it.
        const double precision = 0.002;
        // The position reached so far. A call gives just its end point, so the moves read below
        // must update it, cuts or not, or the next move would be measured from the wrong start.
        double x = 0, y = 0, z = 0, length = 0;
        int cuts = 0;
        for (const CanonicalCall& c : calls) {
            if (c.name == "STRAIGHT_FEED" || c.name == "STRAIGHT_TRAVERSE") {
                const double nx = c.values.at(0), ny = c.values.at(1), nz = c.values.at(2);
                // Both ends must lie at Z -5, the full depth. A plunge starts higher and a retract
                // ends higher, so neither is measured as a cut.
                if (c.name == "STRAIGHT_FEED" && std::fabs(nz + 5.0) < precision && std::fabs(z + 5.0) < precision) {
                    EXPECT_NEAR(outsideDistance(nx, ny), 3.0, precision) << nx << " " << ny;
                    // The middle is tested too, because both ends of a wrong chord can be right. A
                    // straight cut from (100, -3) to (103, 0) has its ends 3 mm away, but its
                    // middle (101.5, -1.5) is just 2.12 mm from the corner.
                    EXPECT_NEAR(outsideDistance((x + nx) / 2, (y + ny) / 2), 3.0, precision);
                    length += std::hypot(nx - x, ny - y);
                    ++cuts;
                }
                x = nx;
                y = ny;
                z = nz;
            } else if (c.name == "ARC_FEED") {
                // ARC_FEED gives the end in X and Y, then the centre, the turn with its sign for
                // the direction, and last the end in Z.
                const double nx = c.values.at(0), ny = c.values.at(1), cx = c.values.at(2), cy = c.values.at(3);
                const int rotation = int(c.values.at(4));
                const double nz = c.values.at(5);
                if (std::fabs(nz + 5.0) < precision && std::fabs(z + 5.0) < precision) {
                    EXPECT_NEAR(outsideDistance(nx, ny), 3.0, precision) << nx << " " << ny;
                    EXPECT_NEAR(std::hypot(nx - cx, ny - cy), 3.0, precision) << "round a corner";
                    EXPECT_NEAR(outsideDistance(cx, cy), 0.0, precision);
                    // The difference of two atan2 angles may have the wrong sign for the direction
                    // of turn. A counter-clockwise arc from 135 to -135 degrees gives -270; adding
                    // a full turn makes it the 90 degrees really cut. The second loop does the
                    // same for clockwise arcs.
                    double sweep = std::atan2(ny - cy, nx - cx) - std::atan2(y - cy, x - cx);
                    while (rotation > 0 && sweep < 0) {
                        sweep += 2 * M_PI;
                    }
                    while (rotation < 0 && sweep > 0) {
                        sweep -= 2 * M_PI;
                    }
                    length += std::fabs(sweep) * 3.0;
                    ++cuts;
                }
                x = nx;
                y = ny;
                z = nz;
            }
        }
        EXPECT_GT(cuts, 3);
        // The straight sides add up to 2 * (100 + 50) = 300 mm and the four quarter arcs of 3 mm
        // radius to one circle of 18.85 mm, so 318.85 in all. A missing side, or a second pass at
        // full depth, would miss this by far.
        EXPECT_NEAR(length, 300.0 + 2 * M_PI * 3.0, 0.05) << "once round the tool-centre contour";
    }
}

TEST_F(ProfileFormTest, CalculateAgainReplacesInPlace)
{
    // This toolpath takes index 0, so the one under test sits at 1 and a replacement that landed
    // at the front of the list would show.
    auto other = newForm(0);
    ASSERT_EQ(other->OnCalculate(), uiCalculation::Built);
    auto form = newForm(0);
    ASSERT_EQ(form->OnCalculate(), uiCalculation::Built);
    const GUID id = form->profile.toolpathId;
    mcToolpathManager& toolpaths = mcToolpathManager::Global();
    ASSERT_EQ(toolpaths.IndexOf(id), 1);
    // Makes the other toolpath current, so the next Calculate has to find its target by the form's
    // GUID and not by what is current.
    toolpaths.SetCurrentToolpath(0, false);

    form->OnEditChanged(IDC_PROFILE_CUT_DEPTH, "8");
    ASSERT_EQ(form->OnCalculate(), uiCalculation::Built);
    EXPECT_EQ(toolpaths.GetCount(), 2);
    EXPECT_EQ(toolpaths.IndexOf(id), 1) << "same place";
    EXPECT_EQ(form->profile.toolpathId, id);
    ASSERT_NE(previewOf(id), nullptr);
    int previews = 0;
    for (kxCadObject* object : document.layers.GetToolpathPreviewLayer(false)->GetObjects().GetObjects()) {
        previews += *object->GetPreviewToolpathId() == id ? 1 : 0;
    }
    EXPECT_EQ(previews, 1);
}

TEST_F(ProfileFormTest, AFailedOrCancelledRebuildKeepsTheToolpathAndItsPreview)
{
    auto form = newForm(1);
    ASSERT_EQ(form->OnCalculate(), uiCalculation::Built);
    const GUID id = form->profile.toolpathId;
    mcToolpathManager& toolpaths = mcToolpathManager::Global();

    // A 60 mm tool does not fit inside the 50 mm wide rectangle.
    form->SetTool(testtool::endMill(60.0));
    messages.shown.clear();
    EXPECT_EQ(form->OnCalculate(), uiCalculation::BuildFailed);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.lastText(), appString(IDS_NO_TOOLPATH_GENERATED));
    EXPECT_EQ(toolpaths.GetCount(), 1);
    EXPECT_NE(toolpaths.FindToolpath(id), nullptr);
    EXPECT_NE(previewOf(id), nullptr);
    EXPECT_EQ(form->profile.toolpathId, id);

    // Cutting through the 20 mm block, answered Cancel: no 285.
    form->SetTool(testtool::endMill(6.0));
    form->OnEditChanged(IDC_PROFILE_CUT_DEPTH, "25");
    messages.shown.clear();
    messages.answers = {IDCANCEL};
    EXPECT_EQ(form->OnCalculate(), uiCalculation::Cancelled);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_NE(messages.lastText().find("Maximum tool depth = 25.000"), std::string::npos);
    EXPECT_NE(toolpaths.FindToolpath(id), nullptr);
    EXPECT_NE(previewOf(id), nullptr);
    EXPECT_EQ(form->profile.toolpathId, id);
}

TEST_F(ProfileFormTest, NothingSelectedKeepsTheGuidSoTheNextCalculateReplaces)
{
    auto form = newForm(0);
    ASSERT_EQ(form->OnCalculate(), uiCalculation::Built);
    const GUID id = form->profile.toolpathId;
    // With nothing selected Calculate stops with a message before it builds, but it must not clear
    // the GUID: the second Calculate relies on it to replace, which the final count of 1 proves.
    document.selection.RemoveAll();
    messages.shown.clear();
    EXPECT_EQ(form->OnCalculate(), uiCalculation::Stopped);
    EXPECT_EQ(messages.lastText(), appString(IDS_NO_SUITABLE_VECTORS_SELECTED));
    EXPECT_EQ(form->profile.toolpathId, id);
    EXPECT_NE(previewOf(id), nullptr);
    document.selection.AddObject(square);
    ASSERT_EQ(form->OnCalculate(), uiCalculation::Built);
    EXPECT_EQ(mcToolpathManager::Global().GetCount(), 1);
}

TEST_F(ProfileFormTest, NamesSkipExistingOnesAndTheCounterNeverGoesBack)
{
    mcToolpathManager& toolpaths = mcToolpathManager::Global();
    auto first = newForm(0);
    ASSERT_EQ(first->OnCalculate(), uiCalculation::Built);
    auto second = newForm(0);
    EXPECT_EQ(second->profile.toolpathName, "Profile 2");
    ASSERT_EQ(second->OnCalculate(), uiCalculation::Built);
    // A form merely proposes a name; making one uses no number up. Two forms in a row therefore
    // both offer "Profile 3" while no toolpath has that name.
    EXPECT_EQ(uiProfileMachineForm(nullptr).profile.toolpathName, "Profile 3");
    EXPECT_EQ(uiProfileMachineForm(nullptr).profile.toolpathName, "Profile 3") << "until one bears it";
    toolpaths.DeleteToolpath(first->profile.toolpathId);
    EXPECT_EQ(uiProfileMachineForm(nullptr).profile.toolpathName, "Profile 3") << "the counter has passed 1";
    // With the counter at 99 the form starts with an empty name instead of "Profile 100".
    sessionState().names.profile = 99;
    EXPECT_EQ(uiProfileMachineForm(nullptr).profile.toolpathName, "");
}

TEST_F(ProfileFormTest, TheDefaultToolComesFromTheLastCalculate)
{
    uiProfileMachineForm empty;
    empty.OnInitDialog();
    EXPECT_EQ(empty.GetTool(), nullptr);
    EXPECT_FALSE(empty.Controls().Control(IDC_OK.value).enabled) << "Calculate needs a tool";
    EXPECT_EQ(empty.Controls().Control(IDC_PROFILE_TOOL_NAME.value).text, appString(IDS_NO_TOOL_SELECTED));

    auto form = newForm(0);
    form->SetTool(testtool::endMill(6.0, true, "Test 6 mm"));
    ASSERT_EQ(form->OnCalculate(), uiCalculation::Built);

    // A form made afterwards shares nothing with the first but what Calculate stored: the tool
    // comes from the default tool file in the defaults folder, the same file that is broken
    // further down.
    uiProfileMachineForm next;
    next.OnInitDialog();
    ASSERT_NE(next.GetTool(), nullptr);
    EXPECT_STREQ(next.GetTool()->GetName(), "Test 6 mm");
    EXPECT_TRUE(next.Controls().Control(IDC_OK.value).enabled);

    // A broken file reports its path and leaves the form without a tool.
    {
        std::ofstream broken(defaults.path() / uiProfileMachineForm::kDefaultToolFile, std::ios::binary);
        // The length is given because the bytes contain zeros. The stream's own block closes the
        // file before the next form reads it.
        broken.write("\x01\x00\x00\x00\x01\x00\x00\x00\xff\xff", 10);
    }
    messages.shown.clear();
    uiProfileMachineForm afterBreak;
    afterBreak.OnInitDialog();
    EXPECT_EQ(afterBreak.GetTool(), nullptr);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.lastText().rfind("Error loading default tools\n", 0), 0u);
}

TEST_F(ProfileFormTest, ANewFormNeverStartsWithTabsRampingOrSquareCorners)
{
    WriteAppProfileBool("uiProfileMachineForm", "UseTabs", true);
    WriteAppProfileBool("uiProfileMachineForm", "SquareCorners", true);
    WriteAppProfileBool("uiProfileMachineForm", "CornerSharpen", true);
    WriteAppProfileDouble("uiProfileMachineForm", "CutDepth", 7.5);
    WriteAppProfileInt("uiProfileMachineForm", "ProfileType", 1);
    mcRampingData ramp;
    ramp.doRamping = true;
    ramp.SaveDefaults("uiProfileMachineForm");
    uiProfileMachineForm form;
    form.OnInitDialog();
    // These were saved as on above, so false shows that the form passes over the saved value,
    // whereas cut depth and profile type are taken from it.
    EXPECT_FALSE(form.profile.useTabs);
    EXPECT_FALSE(form.profile.squareCorners);
    EXPECT_FALSE(form.profile.cornerSharpen);
    EXPECT_FALSE(form.ramping.doRamping);
    EXPECT_TRUE(form.profile.keepStartPoints);
    EXPECT_EQ(form.profile.cutDepth, 7.5) << "the saved cut depth is restored";
    EXPECT_EQ(form.profile.profileType, 1);
    EXPECT_TRUE(form.Controls().Control(IDC_PROFILE_INSIDE.value).checked);
}

TEST_F(ProfileFormTest, PlainKeysInInchesOpenInMillimetres)
{
    auto form = newForm(0);
    ASSERT_EQ(form->OnCalculate(), uiCalculation::Built);
    mcToolpath* toolpath = mcToolpathManager::Global().GetCurrentToolpath();
    // Emptying the list leaves LoadToolpath nothing but the keys set below. With InMM false the
    // lengths are inches and are multiplied by 25.4: 0.25 becomes 6.35, 0.1 becomes 2.54 and 0.5
    // becomes 12.7 mm. The type is no length and stays 1.
    toolpath->GetParameterList().RemoveAll();
    toolpath->SetString("EditingDialog", "uiProfileMachineForm");
    toolpath->SetBool("InMM", false);
    toolpath->SetDouble("CutDepth", 0.25);
    toolpath->SetDouble("StartDepth", 0.1);
    toolpath->SetDouble("TabLength", 0.5);
    toolpath->SetInt("ProfileType", 1);
    uiProfileMachineForm reopened;
    ASSERT_TRUE(reopened.LoadToolpath(*toolpath));
    EXPECT_NEAR(reopened.profile.cutDepth, 6.35, 1e-9);
    EXPECT_NEAR(reopened.profile.startDepth, 2.54, 1e-9);
    EXPECT_NEAR(reopened.profile.tabLength, 12.7, 1e-9);
    EXPECT_EQ(reopened.profile.profileType, 1);
    EXPECT_EQ(reopened.profile.toolpathId, toolpath->GetId());
}

TEST_F(ProfileFormTest, ReEditShowsTheToolpathsOwnValues)
{
    auto form = newForm(1);
    form->OnEditChanged(IDC_PROFILE_CUT_DEPTH, "4");
    ASSERT_EQ(form->OnCalculate(), uiCalculation::Built);
    // Changes the saved last values after the build. OnInitDialog runs after LoadToolpath, and if
    // it took these over the toolpath's own, the depth would be 9 and the type 0.
    WriteAppProfileDouble("uiProfileMachineForm", "CutDepth", 9.0);
    WriteAppProfileInt("uiProfileMachineForm", "ProfileType", 0);
    mcToolpath* toolpath = mcToolpathManager::Global().GetCurrentToolpath();
    uiProfileMachineForm reopened;
    ASSERT_TRUE(reopened.LoadToolpath(*toolpath));
    reopened.OnInitDialog();
    EXPECT_EQ(reopened.profile.cutDepth, 4.0);
    EXPECT_EQ(reopened.profile.profileType, 1);
    EXPECT_EQ(reopened.Controls().Control(IDC_PROFILE_CUT_DEPTH.value).text, "4.0");
    ASSERT_NE(reopened.GetTool(), nullptr);
    EXPECT_NE(reopened.GetTool(), toolpath->GetTool()) << "a copy";
    EXPECT_EQ(reopened.profile.toolpathName, toolpath->GetName());
}

TEST_F(ProfileFormTest, EditTabsHandOverKeepsEverything)
{
    auto form = newForm(1);
    ASSERT_EQ(form->OnCalculate(), uiCalculation::Built);
    // These edits follow the Calculate, so they exist in the form alone. The record from
    // OnEditTabs has to carry them; a form rebuilt from the toolpath would lose them.
    form->OnEditChanged(IDC_PROFILE_CUT_DEPTH, "3.5");
    form->OnEditChanged(IDC_PROFILE_NAME, "Edge");
    form->OnCutDirection(1);
    form->OnUseTabs(true);
    const GUID id = form->profile.toolpathId;
    std::unique_ptr<uiToolpathDialogData> data = form->OnEditTabs();
    ASSERT_TRUE(data);
    EXPECT_EQ(form->GetTool(), nullptr) << "the tool went with the record";
    // The old form is gone before the new one is made, so the record must own its tool and values
    // and cannot point into the form.
    form.reset();

    uiProfileMachineForm rebuilt(std::move(data));
    rebuilt.OnInitDialog();
    EXPECT_EQ(rebuilt.profile.toolpathId, id);
    EXPECT_EQ(rebuilt.profile.toolpathName, "Edge");
    EXPECT_EQ(rebuilt.profile.cutDepth, 3.5);
    EXPECT_EQ(rebuilt.profile.cutDirection, 1);
    EXPECT_EQ(rebuilt.profile.profileType, 1);
    EXPECT_TRUE(rebuilt.profile.useTabs);
    ASSERT_NE(rebuilt.GetTool(), nullptr);
    EXPECT_TRUE(rebuilt.Controls().Control(IDC_PROFILE_CONVENTIONAL.value).checked);
    ASSERT_EQ(rebuilt.OnCalculate(), uiCalculation::Built);
    EXPECT_EQ(mcToolpathManager::Global().GetCount(), 1) << "the rebuilt form replaces the same toolpath";
}
