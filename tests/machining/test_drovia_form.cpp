// The V-bit carving form's logic: the carving job it reads from a toolpath
// group, the name without its companion's ending, the plain and keyed
// entries, the flat-bottom and clearance rules of its controls, its tool
// buttons, its default name and its default-tool archive.

#include "core/session_state.h"
#include "machining/drovia_form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app_profile.h"
#include "core/entity_group.h"
#include "core/number_text.h"
#include "generated/control_ids.h"
#include "generated/string_ids.h"
#include "machining/drovia_toolpath.h"
#include "machining/job_material.h"
#include "machining/job_position.h"
#include "machining/tool_shapes.h"
#include "machining/toolpath_manager.h"
#include "platform/archive.h"
#include "platform/file_stream.h"
#include "platform/string_table.h"
#include "support/recording_message_service.h"
#include "support/temp_dir.h"
#include "support/tool_builders.h"

namespace {

// Each tool made here gets the same 90.0, so "V 60" and "V 30" in the tests differ from the
// default by name only. The checks tell tools apart by that name.
std::unique_ptr<mcTool> vBit(const char* name = "V 90")
{
    return std::make_unique<mcVBitTool>(90.0, testtool::cuttingData(12.0, true, name));
}

// Fixture that plays the application around the form. The hooks lead back to its own members: a
// test sets designOpen and chosen before it acts on the form, then reads asked and closes to see
// what the form requested. The lambdas capture this, so they must not be used after the fixture is
// gone.
class DroviaFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        job.block().Set(true, 200, 200, 20, 0, {0, 0}, mcZOriginTop);
        hooks.designOpen = [this] { return designOpen; };
        // The answer follows designOpen, so a toolpath with vectors can be made to fail by
        // clearing that one flag.
        hooks.selectVectors = [this](const veEntityGroup&) { return designOpen; };
        hooks.chooseTool = [this](const std::vector<mcToolType>& types, const mcTool* current, bool edit) {
            asked.push_back({types, current != nullptr ? std::string(current->GetName()) : std::string(), edit});
            // A copy in the tool's own units is handed out, so chosen stays with the fixture and
            // can answer several requests. With chosen empty the hook returns null, as if no tool
            // had been picked.
            return chosen ? chosen->Clone(chosen->InMM()) : nullptr;
        };
        hooks.closeForm = [this] { ++closes; };
    }
    // The manager is global, so toolpaths left in it would reach the next test and upset the
    // default names, the count of 0 and GetToolpath(0). This runs before the fixture's members are
    // destroyed, while the job services still exist.
    void TearDown() override { mcToolpathManager::Global().DeleteAllToolpaths(); }

    // A listed V-bit carving toolpath of the group with its type and tool.
    mcToolpath* addMember(const std::string& name, const GUID& group, const char* type, std::unique_ptr<mcTool> tool)
    {
        auto toolpath = std::make_unique<mcDroviaToolpath>(name, std::move(tool), mcToolpathPosData(), nullptr);
        toolpath->SetGroupId(group);
        // A null type skips the key, which is how the "no type" row gets its member.
        if (type != nullptr)
            toolpath->SetString("ToolpathType", type);
        // The raw pointer is taken before the move, because the unique_ptr is empty afterwards.
        // The manager owns the toolpath from then on, so the result must not be used after
        // DeleteAllToolpaths.
        mcToolpath* listed = toolpath.get();
        // EXPECT and not ASSERT, since the ASSERT macros return without a value and do not compile
        // in a function that returns a pointer.
        EXPECT_TRUE(mcToolpathManager::Global().AddToolpath(std::move(toolpath)));
        return listed;
    }

    // One call of the chooseTool hook. An empty current means that the form passed no tool.
    struct Asked {
        std::vector<mcToolType> types;
        std::string current;
        bool edit;
    };

    // Members are built in this order and destroyed in reverse, so the configuration home is there
    // before the session state and the job services and outlasts both.
    ScopedConfigHome config;
    ScopedSessionState session;
    mcScopedJobServices job;
    RecordingMessageService messages;
    mcToolpathFormHooks hooks;
    bool designOpen = true;
    int closes = 0;
    std::unique_ptr<mcTool> chosen;
    std::vector<Asked> asked;
};

}  // namespace

// An ending counts only when nothing but blanks follows it, and the blanks around the rest go too.
// So "Letters [Pocket] 2" keeps its text, a doubled ending is left whole, and a name that is just
// the ending becomes empty.
TEST(DroviaFormName, CompanionEndingsAreCutOff)
{
    struct Case {
        const char* toolpathName;
        const char* carvingName;
    };
    const Case cases[] = {
        {"Letters [Pocket]", "Letters"},
        {"Letters(Pocket)", "Letters"},
        {"  Letters (Pocket)  ", "Letters"},
        {"Letters[Pocket]", "Letters"},
        {"  Letters  ", "Letters"},
        {"Letters [Pocket] 2", "Letters [Pocket] 2"},
        // A "[Pocket]" anywhere means "(Pocket)" is not looked at.
        {"[Pocket] Letters (Pocket)", "[Pocket] Letters (Pocket)"},
        {"Letters (Pocket)(Pocket)", "Letters (Pocket)(Pocket)"},
        {"[Pocket]", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(uiDroviaForm::CarvingName(c.toolpathName), c.carvingName) << c.toolpathName;
}

// The depths are set on the carving member alone and UseAreaClearTool on the pocket alone, so the
// expected record needs values from both members of the group.
TEST_F(DroviaFormTest, ReadsTheCarvingJobOfAGroup)
{
    const GUID group = GUID::create();
    mcToolpath* carving = addMember("Letters", group, "DroviaToolpath", vBit());
    carving->SetDouble("StartDepth", 0.5);
    carving->SetBool("DoFlatBottom", true);
    carving->SetDouble("FlatDepth", 3.0);
    // addMember builds an mcDroviaToolpath here as well, so the companion is marked by its
    // ToolpathType string and not by its C++ class.
    mcToolpath* pocket = addMember("Letters [Pocket]", group, "AreaClearToolpath",
                                   testtool::endMill(6.0, true, "6 mm end mill"));
    pocket->SetBool("UseAreaClearTool", true);
    pocket->SetBool("DoFlatBottom", true);

    // Opening either member must give the same job. Only toolpathId differs: it is the id of the
    // member that was opened, while the name is the carving name in both passes.
    for (mcToolpath* opened : {carving, pocket}) {
        uiDroviaForm form(hooks);
        ASSERT_TRUE(form.LoadToolpath(opened));
        EXPECT_EQ(form.record.toolpathName, "Letters");
        EXPECT_EQ(form.record.toolpathId, opened->GetId());
        EXPECT_EQ(form.record.flatToolpathId, group);
        ASSERT_NE(form.GetCarvingTool(), nullptr);
        ASSERT_NE(form.GetFlatTool(), nullptr);
        EXPECT_EQ(form.GetCarvingTool()->GetType(), mcToolVBit);
        EXPECT_EQ(form.GetFlatTool()->GetName(), std::string("6 mm end mill"));
        // The pointers must differ so that a tool edited in the form does not change the listed
        // toolpath before anything is calculated.
        EXPECT_NE(form.GetCarvingTool(), carving->GetTool()) << "a copy";
        EXPECT_DOUBLE_EQ(form.record.startDepth, 0.5);
        EXPECT_DOUBLE_EQ(form.record.flatDepth, 3.0);
        EXPECT_TRUE(form.record.doFlatBottom);
        EXPECT_TRUE(form.record.useAreaClearTool);
        form.ShowValues();
        // ShowValues has filled the controls from the record. UpdateControls then returns whether
        // the tools that the current settings need are present.
        EXPECT_TRUE(form.UpdateControls()) << "both tools are there";
        EXPECT_EQ(form.Controls().Control(IDC_PROFILE_NAME.value).text, "Letters");
        EXPECT_NEAR(ParseWindowDouble(form.Controls().Control(IDC_DROVIA_FLAT_DEPTH.value).text), 3.0, 1e-9);
        EXPECT_TRUE(form.Controls().Control(IDC_DROVIA_FLAT_BOTTOM.value).checked);
    }
}

TEST_F(DroviaFormTest, RefusesWhatIsNotACarvingJob)
{
    // One group to build and the expected answer. The last* fields describe the final member; in a
    // larger group the first member is a proper carving toolpath with a tool, so a refusal comes
    // from what follows it. With one member, that member is the last.
    struct Case {
        const char* what;
        int members;
        const char* lastType;
        bool lastHasTool;
        bool grouped;
        bool hasVectors;
        bool designOpen;
        bool read;
    };
    const Case cases[] = {
        {"one carving toolpath", 1, "DroviaToolpath", true, true, false, true, true},
        {"carving and companion", 2, "AreaClearToolpath", true, true, false, true, true},
        {"a group of three", 3, "AreaClearToolpath", true, true, false, true, false},
        {"no group", 1, "DroviaToolpath", true, false, false, true, false},
        {"another type", 2, "Pocket", true, true, false, true, false},
        {"no type", 2, nullptr, true, true, false, true, false},
        {"a member without tool", 2, "AreaClearToolpath", false, true, false, true, false},
        {"vectors without a design", 1, "DroviaToolpath", true, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A default GUID means that the toolpath has no group. That row is refused although its
        // single member has the right type and a tool.
        const GUID group = c.grouped ? GUID::create() : GUID();
        mcToolpath* first = nullptr;
        for (int i = 0; i < c.members; ++i) {
            const bool last = i == c.members - 1;
            // For the group of three this gives one DroviaToolpath and two AreaClearToolpath
            // members, all with tools, so the number of members is what gets it refused.
            mcToolpath* member = addMember("Member", group, i == 0 && !last ? "DroviaToolpath" : c.lastType,
                                           last && !c.lastHasTool ? nullptr : vBit());
            // The reader is given the first member, so in the rows with two members it has to look
            // through the group to find the bad one.
            first = first != nullptr ? first : member;
        }
        // An empty group is enough to make the reader ask for the vectors to be selected. The hook
        // returns designOpen, which is false in this row.
        if (c.hasVectors)
            first->SetPreviewGroup(std::make_unique<veEntityGroup>());
        designOpen = c.designOpen;
        mcDroviaParameterData record;
        std::unique_ptr<mcTool> carving;
        std::unique_ptr<mcTool> flat;
        EXPECT_EQ(uiDroviaForm::ReadToolpathParameters(first, record, carving, flat, hooks), c.read);
        // Each row starts from an empty list, so its members are the only ones the reader can
        // find.
        mcToolpathManager::Global().DeleteAllToolpaths();
    }
    mcDroviaParameterData record;
    std::unique_ptr<mcTool> carving;
    std::unique_ptr<mcTool> flat;
    EXPECT_FALSE(uiDroviaForm::ReadToolpathParameters(nullptr, record, carving, flat, hooks));
    uiDroviaForm form(hooks);
    EXPECT_FALSE(form.LoadToolpath(nullptr));
}

TEST_F(DroviaFormTest, PlainKeysConvertByTheirUnitsKeyedEntriesByTheirOwn)
{
    // The factor takes the stored unit to the millimetres of the record: in inches a StartDepth of
    // 0.25 becomes 6.35, a FlatDepth of 0.5 becomes 12.7 and a Tolerance of 0.001 becomes 0.0254.
    struct Case {
        const char* what;
        bool keyed;
        bool storedInMM;
        double factor;
    };
    const Case cases[] = {
        {"plain, millimetres", false, true, 1.0},
        {"plain, inches", false, false, 25.4},
        {"keyed, millimetres", true, true, 1.0},
        {"keyed, inches", true, false, 25.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        utParameterObject parameters;
        const std::string prefix = c.keyed ? "_kxpd" : "";
        if (c.keyed)
            parameters.SetInt("_kxpdVersion", 1);
        // Each form of entry has its own unit flag, written under its own name, so the flag and
        // the lengths it governs come from the same set of keys.
        parameters.SetBool(c.keyed ? "_kxpdInMM" : "InMM", c.storedInMM);
        parameters.SetDouble(prefix + "StartDepth", 0.25);
        parameters.SetDouble(prefix + "FlatDepth", 0.5);
        parameters.SetDouble(prefix + "Tolerance", 0.001);
        parameters.SetBool(prefix + "DoFlatBottom", true);
        // The keyed name is spelled "UseAreClearTool", so it cannot be put together from the
        // prefix and the plain name like the other keys. The spelling has to match what the reader
        // looks up.
        parameters.SetBool(c.keyed ? "_kxpdUseAreClearTool" : "UseAreaClearTool", true);
        mcDroviaParameterData record;
        uiDroviaForm::ReadPlainParameters(parameters, record);
        EXPECT_NEAR(record.startDepth, 0.25 * c.factor, 1e-9);
        EXPECT_NEAR(record.flatDepth, 0.5 * c.factor, 1e-9);
        EXPECT_NEAR(record.tolerance, 0.001 * c.factor, 1e-9);
        EXPECT_TRUE(record.doFlatBottom);
        EXPECT_TRUE(record.useAreaClearTool);
    }
    // Keys that are absent keep the record's values, unconverted.
    utParameterObject sparse;
    // With inches as the unit, converting the record's own value as well would turn 2.0 into 50.8.
    sparse.SetBool("InMM", false);
    mcDroviaParameterData record;
    record.flatDepth = 2.0;
    uiDroviaForm::ReadPlainParameters(sparse, record);
    EXPECT_DOUBLE_EQ(record.flatDepth, 2.0);
}

// One form is taken through the settings in sequence, and each block of checks builds on the state
// left by the one before, so the steps cannot be reordered.
TEST_F(DroviaFormTest, FlatBottomAndClearanceRules)
{
    // Returns the control by value, so each check looks up the state afresh after the latest
    // action.
    const auto control = [](const uiDroviaForm& form, ControlId id) { return form.Controls().Control(id.value); };
    uiDroviaForm form(hooks);
    form.record.flatDepth = 4.0;
    form.ShowValues();
    // Flat bottom off: "None", clearance check disabled, flat tool not used.
    EXPECT_EQ(control(form, IDC_DROVIA_FLAT_DEPTH).text, appString(IDS_FLAT_DEPTH_NONE));
    EXPECT_FALSE(control(form, IDC_DROVIA_FLAT_DEPTH).enabled);
    EXPECT_FALSE(control(form, IDC_DROVIA_USE_AREA_CLEAR).enabled);
    EXPECT_EQ(control(form, IDC_DROVIA_FLAT_TOOL_NAME).text, "Not using area clear tool");
    EXPECT_FALSE(control(form, IDC_DROVIA_SELECT_FLAT_TOOL).enabled);
    EXPECT_FALSE(control(form, IDC_DROVIA_EDIT_FLAT_TOOL).enabled);
    EXPECT_TRUE(control(form, IDC_DROVIA_PICTURE_NO_FLAT).visible);
    EXPECT_FALSE(control(form, IDC_DROVIA_PICTURE_FLAT).visible);
    EXPECT_EQ(control(form, IDC_PROFILE_TOOL_NAME).text, "No tool selected");
    EXPECT_FALSE(control(form, IDC_PROFILE_EDIT_TOOL).enabled);
    EXPECT_FALSE(control(form, IDC_OK).enabled) << "no carving tool";

    // A carving tool alone is enough while the flat tool is not used.
    chosen = vBit("V 60");
    form.OnSelectCarvingTool();
    EXPECT_EQ(control(form, IDC_PROFILE_TOOL_NAME).text, "V 60");
    EXPECT_TRUE(control(form, IDC_OK).enabled);

    // Clearance asked for while flat bottom is off still needs no flat tool.
    form.OnUseAreaClearTool();
    EXPECT_TRUE(form.record.useAreaClearTool);
    // The flat tool is required only when flat bottom and clearance are both on. Here the
    // clearance flag is set but flat bottom is off, so the carving tool is enough.
    EXPECT_TRUE(form.UpdateControls());

    // Flat bottom on: the depth shows, the clearance rules apply.
    form.OnFlatDepth();
    // OnFlatDepth is a toggle: this call turns the flat bottom on and the later one turns it off.
    EXPECT_TRUE(form.record.doFlatBottom);
    // The 4.0 set at the start comes back, because "None" was only the control's text and never
    // replaced the record's depth.
    EXPECT_NEAR(ParseWindowDouble(control(form, IDC_DROVIA_FLAT_DEPTH).text), 4.0, 1e-9);
    EXPECT_TRUE(control(form, IDC_DROVIA_USE_AREA_CLEAR).enabled);
    EXPECT_TRUE(control(form, IDC_DROVIA_PICTURE_FLAT).visible);
    EXPECT_FALSE(control(form, IDC_DROVIA_PICTURE_NO_FLAT).visible);
    EXPECT_EQ(control(form, IDC_DROVIA_FLAT_TOOL_NAME).text, "No tool selected");
    EXPECT_TRUE(control(form, IDC_DROVIA_SELECT_FLAT_TOOL).enabled);
    EXPECT_FALSE(control(form, IDC_DROVIA_EDIT_FLAT_TOOL).enabled);
    EXPECT_FALSE(control(form, IDC_OK).enabled) << "the flat tool is missing";
    chosen = testtool::endMill(6.0, true, "6 mm end mill");
    form.OnSelectFlatTool();
    EXPECT_TRUE(control(form, IDC_OK).enabled);
    EXPECT_TRUE(control(form, IDC_DROVIA_EDIT_FLAT_TOOL).enabled);

    // Typing a flat depth keeps it; turning the flat bottom off shows "None" again.
    form.OnEditChanged(IDC_DROVIA_FLAT_DEPTH, "2.5");
    EXPECT_DOUBLE_EQ(form.record.flatDepth, 2.5);
    form.OnFlatDepth();
    EXPECT_EQ(control(form, IDC_DROVIA_FLAT_DEPTH).text, appString(IDS_FLAT_DEPTH_NONE));
    // The record must keep 2.5 while the control shows "None", or the depth would be lost when the
    // flat bottom is turned on again.
    EXPECT_DOUBLE_EQ(form.record.flatDepth, 2.5);
    EXPECT_EQ(control(form, IDC_DROVIA_FLAT_TOOL_NAME).text, "Not using area clear tool");
}

TEST_F(DroviaFormTest, ToolButtonsOfferTheirTypes)
{
    uiDroviaForm form(hooks);
    // With no carving tool yet, the edit button must return before it reaches the chooser.
    form.OnEditCarvingTool();
    EXPECT_TRUE(asked.empty()) << "nothing to edit yet";
    chosen = vBit("V 60");
    form.OnSelectCarvingTool();
    form.OnEditCarvingTool();
    chosen = testtool::endMill(6.0, true, "6 mm end mill");
    form.OnSelectFlatTool();
    form.OnEditFlatTool();
    const std::vector<mcToolType> carvingTypes{mcToolVBit, mcToolBallNose, mcToolEngraving, mcToolRadiusedEngraving};
    const std::vector<mcToolType> flatTypes{mcToolEndMill, mcToolEngraving};
    // Two requests for each tool, select then edit. The edit tried at the start left no entry, so
    // asked[0] is the first select. The type lists are compared in order as well as by content.
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[0].types, carvingTypes);
    EXPECT_FALSE(asked[0].edit);
    EXPECT_EQ(asked[0].current, "");
    EXPECT_EQ(asked[1].types, carvingTypes);
    EXPECT_TRUE(asked[1].edit);
    EXPECT_EQ(asked[1].current, "V 60");
    EXPECT_EQ(asked[2].types, flatTypes);
    EXPECT_FALSE(asked[2].edit);
    EXPECT_EQ(asked[3].types, flatTypes);
    EXPECT_TRUE(asked[3].edit);
    EXPECT_EQ(asked[3].current, "6 mm end mill");

    // Calculate does nothing at all.
    const auto before = form.Controls().All();
    // The control states copied beforehand must compare equal afterwards. The checks below add
    // that no toolpath was listed and no message shown.
    form.OnCalculate();
    EXPECT_EQ(form.Controls().All(), before);
    EXPECT_EQ(mcToolpathManager::Global().GetCount(), 0);
    EXPECT_TRUE(messages.shown.empty());
    form.OnClose();
    EXPECT_EQ(closes, 1);
}

TEST_F(DroviaFormTest, DefaultNamesSkipNamesInUse)
{
    {
        // The name is taken when the form is constructed. This form goes away without listing a
        // toolpath, so "Drovia 1" is still free for the member added next.
        uiDroviaForm first(hooks);
        EXPECT_EQ(first.record.toolpathName, "Drovia 1");
    }
    addMember("Drovia 1", GUID::create(), "DroviaToolpath", vBit());
    addMember("drovia 2", GUID::create(), "DroviaToolpath", vBit());
    uiDroviaForm next(hooks);
    EXPECT_EQ(next.record.toolpathName, "Drovia 3") << "names are compared without case";
    // The session counter ends on the number handed out: 1 and 2 are in use, so both the name and
    // the counter stop at 3.
    EXPECT_EQ(sessionState().names.drovia, 3);
}

TEST_F(DroviaFormTest, LastValuesAndTheTwoToolArchive)
{
    // Numbers and flags come from this profile section, the two tools from the archive file. The
    // test changes the archive while the section stays the same.
    WriteAppProfileDouble("uiDroviaForm", "FlatDepth", 2.5);
    WriteAppProfileBool("uiDroviaForm", "DoFlatBottom", true);
    TempDir folder;
    const std::filesystem::path path = folder.path() / "Drovia.default";
    // Writes the version, the tool count and then the carving tool before the flat tool. The order
    // matters, since the test expects the first tool in the carving slot and the second in the
    // flat one.
    const auto writeArchive = [&](int32_t version) {
        FileStream file;
        ASSERT_TRUE(file.create(path));
        {
            // The inner scope ends the archive's life before the file is committed.
            Archive archive(file, Archive::Mode::Store);
            archive << version << int32_t(2);
            const std::unique_ptr<mcTool> carving = vBit("V 60");
            const std::unique_ptr<mcTool> flat = testtool::endMill(6.0, true, "6 mm end mill");
            archive.WriteObject(carving.get());
            archive.WriteObject(flat.get());
        }
        ASSERT_TRUE(file.commit());
    };

    writeArchive(1);
    uiDroviaForm form(hooks);
    form.LoadLastValues(true, path);
    EXPECT_DOUBLE_EQ(form.record.flatDepth, 2.5);
    EXPECT_TRUE(form.record.doFlatBottom);
    // No UseAreaClearTool value was written to the section, so the record keeps false.
    EXPECT_FALSE(form.record.useAreaClearTool);
    ASSERT_NE(form.GetCarvingTool(), nullptr);
    ASSERT_NE(form.GetFlatTool(), nullptr);
    EXPECT_EQ(form.GetCarvingTool()->GetName(), std::string("V 60"));
    EXPECT_EQ(form.GetFlatTool()->GetName(), std::string("6 mm end mill"));

    // Another version is passed over silently; a broken file says so.
    writeArchive(2);
    uiDroviaForm other(hooks);
    other.LoadLastValues(true, path);
    EXPECT_EQ(other.GetCarvingTool(), nullptr);
    EXPECT_TRUE(messages.shown.empty());
    {
        FileStream file;
        ASSERT_TRUE(file.create(path));
        const uint8_t broken[] = {1, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0xFF, 0x7F};
        file.write(broken, sizeof broken);
        ASSERT_TRUE(file.commit());
    }
    uiDroviaForm broken(hooks);
    broken.LoadLastValues(true, path);
    EXPECT_EQ(broken.GetCarvingTool(), nullptr);
    // The list covers the whole test, so a count of one also shows that the good file and the
    // unknown version added nothing.
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, appString(IDS_ERROR_LOADING_DEFAULT_TOOLS, {path.string()}));

    // Loading a toolpath reads the section but never the tools' archive.
    const GUID group = GUID::create();
    addMember("Letters", group, "DroviaToolpath", vBit("V 30"));
    uiDroviaForm edited(hooks);
    ASSERT_TRUE(edited.LoadToolpath(mcToolpathManager::Global().GetToolpath(0)));
    EXPECT_EQ(edited.GetCarvingTool()->GetName(), std::string("V 30"));
    EXPECT_EQ(edited.GetFlatTool(), nullptr);
    // addMember sets no FlatDepth on the toolpath, so the value from the profile section remains.
    // Values missing from a toolpath fall back to the last ones used.
    EXPECT_DOUBLE_EQ(edited.record.flatDepth, 2.5);
}
