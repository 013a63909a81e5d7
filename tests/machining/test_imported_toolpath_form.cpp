// The imported toolpath form's logic on toolpaths cut to a known depth: the
// depths it shows, what Apply does to the moves, when Apply is enabled, the
// cut-through question, and what it refuses.

#include "machining/imported_toolpath_form.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/entity_group.h"
#include "core/number_text.h"
#include "generated/control_ids.h"
#include "generated/string_ids.h"
#include "machining/job_material.h"
#include "machining/job_position.h"
#include "machining/toolpath.h"
#include "machining/toolpath_manager.h"
#include "cut_toolpath_fixture.h"
#include "platform/message_service.h"
#include "platform/string_table.h"
#include "support/recording_message_service.h"
#include "support/temp_dir.h"
#include "support/tool_builders.h"

namespace {

// Reads the number back from the control's text, so a test checks what the user sees and not just
// the form's field. The text is rounded, hence the looser 1e-3 tolerance where it is compared.
double controlNumber(const uiImportedToolpathForm& form, ControlId id)
{
    return ParseWindowDouble(form.Controls().Control(id.value).text);
}

// Runs the form without a real window or application: the hooks record what the form asks for and
// answer from the fields below, which a test may change at any time. The job's position data and
// the toolpath manager are global, so each test must leave both as it found them.
class ImportedFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come before the next line overwrites the global, or TearDown would restore the
        // test's values.
        m_savedPos = mcJobPosition::JobPosData;
        mcJobPosition::JobPosData = mcToolpathPosData();
        // GetDefaultPositionData reloads the job's data from the saved defaults, so the reset
        // values have to be saved as well as assigned.
        mcJobPosition::JobPosData.SaveDefaults(mcJobPosition::kMaterialSection);
        // With Z zero on top of a block 20 thick, a cut 8 deep lies at Z -8 and stays well clear
        // of the bottom.
        job.block().Set(true, 200, 200, 20, 0, {0, 0}, mcZOriginTop);
        hooks.designOpen = [this] { return designOpen; };
        // Counts the requests and fails while no design is open, which is how a test makes
        // LoadToolpath refuse a toolpath that has vectors.
        hooks.selectVectors = [this](const veEntityGroup&) {
            ++selections;
            return designOpen;
        };
        // An empty `chosen` acts as a cancelled chooser. Otherwise the form gets a clone, so the
        // fixture keeps its own tool and can offer it again.
        hooks.chooseTool = [this](const std::vector<mcToolType>& types, const mcTool* current, bool edit) {
            chooserTypes = types;
            chooserEdits.push_back(edit);
            EXPECT_NE(current, nullptr);
            return chosen ? chosen->Clone(chosen->InMM()) : nullptr;
        };
        hooks.showSimulation = [this] { ++previews; };
        hooks.closeForm = [this] { ++closes; };
    }
    // Runs before the members are destroyed, so the toolpaths are deleted while the job services
    // still exist.
    void TearDown() override
    {
        mcToolpathManager::Global().DeleteAllToolpaths();
        mcJobPosition::JobPosData = m_savedPos;
    }

    // The job's position data, as a form takes it.
    mcToolpathPosData jobPos()
    {
        // Validation comes first because it repairs and saves bad values, which the next call then
        // reads back.
        mcJobPosition::ValidatePositionData();
        return mcJobPosition::GetDefaultPositionData();
    }
    // A listed toolpath cut `depth` deep with the given "StartDepth" (none
    // when negative).
    mcToolpath* addCut(double depth, double startDepth)
    {
        auto toolpath = cutfix::squareCut("Imported - R", depth, jobPos());
        toolpath->SetString("EditingDialog", "uiImportedToolpathForm");
        if (startDepth >= 0.0)
            toolpath->SetDouble("StartDepth", startDepth);
        // The plain pointer is taken before the move empties the unique_ptr. The manager owns the
        // toolpath from then on, and the pointer is good only until DeleteAllToolpaths.
        mcToolpath* listed = toolpath.get();
        EXPECT_TRUE(mcToolpathManager::Global().AddToolpath(std::move(toolpath)));
        return listed;
    }
    // Follows the order the form needs: LoadToolpath first, then OnInitDialog, which fails when no
    // toolpath is loaded. The checks are EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    std::unique_ptr<uiImportedToolpathForm> openOn(mcToolpath* toolpath)
    {
        auto form = std::make_unique<uiImportedToolpathForm>(hooks);
        EXPECT_TRUE(form->LoadToolpath(toolpath));
        EXPECT_TRUE(form->OnInitDialog());
        return form;
    }

    ScopedConfigHome config;
    mcScopedJobServices job;
    RecordingMessageService messages;
    mcToolpathFormHooks hooks;
    // Read by the hooks at each call, so changing it affects forms that are already open.
    bool designOpen = true;
    int selections = 0;
    int previews = 0;
    int closes = 0;
    // Null means that the user cancels the tool chooser.
    std::unique_ptr<mcTool> chosen;
    std::vector<mcToolType> chooserTypes;
    std::vector<bool> chooserEdits;

private:
    mcToolpathPosData m_savedPos;
};

}  // namespace

TEST_F(ImportedFormTest, ShowsTheCutDepthBelowTheStartDepth)
{
    struct Case {
        const char* what;
        double lowest;       // below the top
        bool hasStartDepth;  // "StartDepth" in the list
        double storedStart;
        bool storedInMM;
        double start;  // shown
        double cut;    // shown
    };
    // The cut depth shown is the lowest point less the start depth, never below zero. In the inch
    // case 0.1 becomes 2.54 mm and 8 - 2.54 leaves 5.46; converting the lowest point too would
    // give a far larger depth. A toolpath that stays 1 above the top shows 0 and not -1.
    const Case cases[] = {
        {"start 2, lowest 8", 8.0, true, 2.0, true, 2.0, 6.0},
        {"no start depth", 8.0, false, 0.0, true, 0.0, 8.0},
        // The moves are in the job's units: only the stored start depth converts.
        {"start stored in inches", 8.0, true, 0.1, false, 2.54, 5.46},
        {"nothing below the top", -1.0, true, 0.0, true, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mcToolpath* toolpath = addCut(c.lowest, c.hasStartDepth ? c.storedStart : -1.0);
        // Set after the cut is made, so only the units recorded for the stored parameters change
        // and the moves stay as they were.
        toolpath->SetBool("InMM", c.storedInMM);
        auto form = openOn(toolpath);
        EXPECT_NEAR(form->startDepth, c.start, 1e-9);
        EXPECT_NEAR(form->cutDepth, c.cut, 1e-6);
        EXPECT_NEAR(controlNumber(*form, IDC_PROFILE_START_DEPTH), c.start, 1e-3);
        EXPECT_NEAR(controlNumber(*form, IDC_PROFILE_CUT_DEPTH), c.cut, 1e-3);
        EXPECT_EQ(form->Controls().Control(IDC_PROFILE_CUT_DEPTH_UNITS.value).text, appString(IDS_UNITS_MM));
        EXPECT_EQ(form->Controls().Control(IDC_PROFILE_TOOL_NAME.value).text, "6 mm end mill");
        EXPECT_FALSE(form->Controls().Control(IDC_PROFILE_SELECT_TOOL.value).visible);
        // Empties the list for the next case. The form is still alive here and is destroyed after
        // its toolpath.
        mcToolpathManager::Global().DeleteAllToolpaths();
    }
}

TEST_F(ImportedFormTest, ApplyMovesEveryCutByTheChangeOfStartDepth)
{
    struct Case {
        const char* typed;
        double shift;  // expected change of every Z not at safe Z or home
    };
    // The shift is the old start depth less the typed one: 2 - 3 lowers the cuts by 1, and 2 - 1.5
    // raises them by 0.5. A change of 0.0005 either way moves nothing, and the 1e-5 tolerance
    // below is fine enough to notice if it did.
    const Case cases[] = {{"3", -1.0}, {"1.5", 0.5}, {"2.0005", 0.0}, {"1.9995", 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        mcToolpath* toolpath = addCut(8.0, 2.0);
        // Copied before Apply, which changes the toolpath's moves in place.
        const std::vector<float> before = cutfix::zValues(*toolpath);
        // Narrowed to float like the Z values of the moves, so that the exact comparison in the
        // loop can recognise points at safe Z.
        const float safeZ = float(toolpath->GetPosData().GetSafeZ());
        const float homeZ = toolpath->GetPosData().homeZ;
        auto form = openOn(toolpath);
        form->OnEditChanged(IDC_PROFILE_START_DEPTH, c.typed);
        ASSERT_TRUE(form->OnApply());

        const std::vector<float> after = cutfix::zValues(*toolpath);
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < before.size(); ++i) {
            // Rapid moves at safe Z and home are tied to the job's position data and not to the
            // start depth, so they must not shift with the cuts.
            const bool stays = before[i] == safeZ || before[i] == homeZ;
            EXPECT_NEAR(after[i], stays ? before[i] : before[i] + c.shift, 1e-5) << "point " << i;
        }
        EXPECT_EQ(toolpath->GetString("EditingDialog", ""), "uiImportedToolpathForm");
        EXPECT_EQ(toolpath->GetString("ToolpathType", ""), "ImportedToolpath");
        // The typed value is stored even when the change was too small to move the cuts, as with
        // 2.0005.
        EXPECT_DOUBLE_EQ(toolpath->GetDouble("StartDepth", -1.0), ParseWindowDouble(c.typed));
        EXPECT_TRUE(toolpath->GetBool("InMM", false));
        EXPECT_EQ(toolpath->GetName(), "Imported - R") << "the name was not edited";
        mcToolpathManager::Global().DeleteAllToolpaths();
    }
    EXPECT_EQ(previews, 4) << "every Apply shows the Preview form";
}

TEST_F(ImportedFormTest, ApplyIsEnabledOnlyByAChange)
{
    // IDC_OK is the control that carries Apply.
    const auto applyEnabled = [](const uiImportedToolpathForm& form) {
        return form.Controls().Control(IDC_OK.value).enabled;
    };
    // Position data equal to the job's: nothing to apply until an edit.
    {
        auto form = openOn(addCut(8.0, 2.0));
        EXPECT_FALSE(applyEnabled(*form));
        form->OnEditChanged(IDC_PROFILE_NAME, "Roughing");
        EXPECT_TRUE(applyEnabled(*form));
    }
    {
        auto form = openOn(addCut(8.0, 2.0));
        form->OnEditChanged(IDC_PROFILE_START_DEPTH, "2.5");
        EXPECT_TRUE(applyEnabled(*form));
    }
    // A cancelled tool edit changes nothing; a chosen tool enables Apply.
    {
        mcToolpath* toolpath = addCut(8.0, 2.0);
        auto form = openOn(toolpath);
        // `chosen` is still empty, so this is the cancelled edit.
        form->OnEditTool(false);
        EXPECT_FALSE(applyEnabled(*form));
        chosen = testtool::endMill(3.0, true, "3 mm end mill");
        form->OnEditTool(false);
        EXPECT_TRUE(applyEnabled(*form));
        EXPECT_EQ(form->Controls().Control(IDC_PROFILE_TOOL_NAME.value).text, "3 mm end mill");
        EXPECT_EQ(toolpath->GetTool()->GetName(), std::string("6 mm end mill")) << "the toolpath keeps its tool";
        ASSERT_TRUE(form->OnApply());
        EXPECT_EQ(toolpath->GetTool()->GetName(), std::string("3 mm end mill"));
        // Form and toolpath must each own a tool, since a shared pointer would tie the toolpath's
        // tool to the form's lifetime and later edits.
        EXPECT_NE(toolpath->GetTool(), form->GetTool()) << "the toolpath holds a copy";
    }
    // Position data other than the job's: Apply at once, and Apply gives
    // the toolpath the job's safe Z and home.
    {
        // Starts from the job's own data, so the safe gap and home Z changed below are the only
        // differences.
        mcToolpathPosData other = jobPos();
        other.safeZGap += 4.0;
        other.homeZ += 10.0f;
        auto toolpath = cutfix::squareCut("Other", 8.0, other);
        mcToolpath* listed = toolpath.get();
        ASSERT_TRUE(mcToolpathManager::Global().AddToolpath(std::move(toolpath)));
        auto form = openOn(listed);
        EXPECT_TRUE(form->positionDiffers);
        EXPECT_TRUE(applyEnabled(*form));
        ASSERT_TRUE(form->OnApply());
        EXPECT_TRUE(listed->GetPosData().IsEqual(jobPos(), 0.001));
    }
    // "Edit ..." offers the tool alone, or the database with Shift and Ctrl.
    EXPECT_EQ(chooserEdits, (std::vector<bool>{true, true}));
    // The two earlier edits passed false and the chooser saw true, so the flag reaches it
    // inverted. Passing true stands for Shift and Ctrl held, and must arrive as false.
    auto form = openOn(addCut(8.0, 2.0));
    form->OnEditTool(true);
    EXPECT_FALSE(chooserEdits.back());
    EXPECT_EQ(chooserTypes, (std::vector<mcToolType>{mcToolEndMill, mcToolRadiusedEndMill, mcToolVBit, mcToolBallNose,
                                                     mcToolEngraving, mcToolRadiusedEngraving}));
}

TEST_F(ImportedFormTest, RenameOnlyWithANameTyped)
{
    mcToolpath* toolpath = addCut(8.0, 2.0);
    auto form = openOn(toolpath);
    // An empty name does not make Apply fail. It succeeds and the toolpath keeps its old name.
    form->OnEditChanged(IDC_PROFILE_NAME, "");
    ASSERT_TRUE(form->OnApply());
    EXPECT_EQ(toolpath->GetName(), "Imported - R") << "an empty name is not taken";
    form->OnEditChanged(IDC_PROFILE_NAME, "Finishing");
    ASSERT_TRUE(form->OnApply());
    EXPECT_EQ(toolpath->GetName(), "Finishing");
}

TEST_F(ImportedFormTest, CuttingThroughTheBlockIsAskedFirst)
{
    // The block is only 10 thick here. The toolpath reaches 8 from a start depth of 2, so its cut
    // depth is 6, and a new start depth of 5 takes it to 5 + 6 = 11, through the bottom.
    job.block().Set(true, 200, 200, 10, 0, {0, 0}, mcZOriginTop);
    mcToolpath* toolpath = addCut(8.0, 2.0);
    const std::vector<float> before = cutfix::zValues(*toolpath);
    auto form = openOn(toolpath);
    form->OnEditChanged(IDC_PROFILE_START_DEPTH, "5");

    // Refusing must leave everything untouched: Apply returns false, the moves are the same and no
    // preview opens. The message gives the thickness first and then the depth that would be
    // reached.
    messages.answers = {IDCANCEL};
    EXPECT_FALSE(form->OnApply());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, appString(IDS_TOOL_CUTS_THROUGH, {"10.000", "11.000"}));
    EXPECT_NE(messages.shown[0].style & MB_DEFBUTTON2, 0u) << "Cancel is the default";
    EXPECT_EQ(cutfix::zValues(*toolpath), before);
    EXPECT_EQ(previews, 0);

    messages.answers = {IDOK};
    EXPECT_TRUE(form->OnApply());
    EXPECT_NEAR(toolpath->GetBounds().minZ, -11.0, 1e-5);

    // Down to the bottom exactly is no cut through.
    messages.shown.clear();
    // A new form reads the start depth of 5 and lowest point of 11 left by the accepted Apply, so
    // the cut depth is still 6. A start depth of 4 then reaches exactly 10, equal to the
    // thickness, and no question is asked.
    auto again = openOn(toolpath);
    again->OnEditChanged(IDC_PROFILE_START_DEPTH, "4");
    EXPECT_TRUE(again->OnApply());
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(ImportedFormTest, RefusesWithoutToolpathToolOrDesign)
{
    // Opened with nothing loaded: the plain message, the form not initialised.
    uiImportedToolpathForm empty(hooks);
    EXPECT_FALSE(empty.LoadToolpath(nullptr));
    // The failed load alone shows nothing; the one message counted below appears by the time the
    // dialog has been initialised.
    EXPECT_FALSE(empty.OnInitDialog());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "uiImportedToolpathForm::OnInitDialog - no toolpath selected!");
    EXPECT_FALSE(empty.OnApply());

    // A toolpath without a tool.
    auto toolless = std::make_unique<mcToolpath>("No tool", nullptr, jobPos(), nullptr);
    uiImportedToolpathForm noTool(hooks);
    EXPECT_FALSE(noTool.LoadToolpath(toolless.get()));

    // Vectors to select while no design is open.
    designOpen = false;
    mcToolpath* withVectors = addCut(8.0, 2.0);
    // The preview group holds the vectors that loading turns into the selection. Without an open
    // design that step fails, and so does the load.
    withVectors->SetPreviewGroup(std::make_unique<veEntityGroup>());
    uiImportedToolpathForm noDesign(hooks);
    EXPECT_FALSE(noDesign.LoadToolpath(withVectors));
    designOpen = true;
    auto form = openOn(withVectors);
    EXPECT_EQ(selections, 2) << "the toolpath's vectors become the selection";

    // Apply without a design, and after the toolpath went: nothing happens.
    form->OnEditChanged(IDC_PROFILE_START_DEPTH, "3");
    // The form was opened with a design and loses it afterwards, so Apply has to ask again and not
    // rely on the answer it got when loading.
    designOpen = false;
    const std::vector<float> before = cutfix::zValues(*withVectors);
    EXPECT_FALSE(form->OnApply());
    EXPECT_EQ(cutfix::zValues(*withVectors), before);
    designOpen = true;
    // This also destroys `withVectors`, which must not be used from here on. The form must notice
    // that its toolpath has left the manager and return false.
    mcToolpathManager::Global().DeleteAllToolpaths();
    EXPECT_FALSE(form->OnApply());
    EXPECT_EQ(previews, 0) << "no Preview form for a toolpath that is gone";

    form->OnCancel();
    // Exactly one close in the whole test also shows that none of the refusals above closed a
    // form.
    EXPECT_EQ(closes, 1);
}

TEST_F(ImportedFormTest, ASecondApplyStartsFromWhatTheFirstLeft)
{
    mcToolpath* toolpath = addCut(8.0, 2.0);
    auto form = openOn(toolpath);
    form->OnEditChanged(IDC_PROFILE_START_DEPTH, "3");
    ASSERT_TRUE(form->OnApply());
    EXPECT_FALSE(form->Controls().Control(IDC_OK.value).enabled) << "nothing left to apply";
    // Apply is called directly although its button is disabled. It must succeed with a shift of
    // zero, because the form now measures from the start depth of 3 and not from the 2 it was
    // opened with.
    ASSERT_TRUE(form->OnApply());
    EXPECT_NEAR(toolpath->GetBounds().minZ, -9.0, 1e-5) << "lowered once, not twice";
    // The shift is 3 - 2.5, so the lowest point rises by 0.5 from -9 to -8.5. Measured from the
    // original 2 it would have dropped to -9.5.
    form->OnEditChanged(IDC_PROFILE_START_DEPTH, "2.5");
    ASSERT_TRUE(form->OnApply());
    EXPECT_NEAR(toolpath->GetBounds().minZ, -8.5, 1e-5);
}
