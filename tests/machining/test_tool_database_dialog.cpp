/*
 * Drives the tool database form without a window: tests call its event methods, read the state of
 * its controls, and look at the file on disk afterwards. The fixture points the global machine
 * list at a temporary folder and keeps the path the form will load from. Edits pass through three
 * stages, which the tests keep apart: the controls, the form's own list after Apply, and the file
 * after OK. Questions to the user are answered from a list set beforehand on the recording message
 * service, so the answers must be in place before the call that asks.
 */
#include "machining/tool_database_dialog.h"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "core/app_profile.h"
#include "core/contour.h"
#include "core/number_text.h"
#include "generated/control_ids.h"
#include "machining/job_material.h"
#include "machining/machines.h"
#include "machining/tool_shapes.h"
#include "support/recording_message_service.h"
#include "support/temp_dir.h"
#include "support/tool_builders.h"
#include "support/file_contents.h"

using testtool::cuttingData;

namespace {

// A database file of named tools in a data folder the machine list points at.
struct ToolDbFixture : testing::Test {
    // The members are already constructed when this body runs, so the temporary folder exists. The
    // folder is passed to the machine list with a closing slash, and the path is then taken from
    // the list so that the tests and the form use the same file.
    ToolDbFixture()
    {
        std::filesystem::create_directories(data.path() / "ToolDatabase");
        mcGetMachineList().Init("tools.tool_db", mcSingleToolDatabase, data.path().string() + "/");
        path = mcGetMachineList().GetToolDatabasePath();
    }
    // The machine list outlives the fixture. Resetting it keeps later tests from using this
    // fixture's folder.
    ~ToolDbFixture() override { mcGetMachineList().Init("tools.tool_db", mcSingleToolDatabase, ""); }

    // Takes over the tools and writes them with the real save, so a form opened afterwards loads a
    // valid file. It has to be called before the form is constructed. A failed ASSERT ends this
    // helper but not the test.
    void Write(std::vector<std::unique_ptr<mcTool>> tools)
    {
        mcToolDatabase database;
        database.Tools() = std::move(tools);
        ASSERT_TRUE(database.SaveToolDatabase(path));
    }

    // Static, so that the lambdas without captures that build tool lists in the tests can call it.
    static std::unique_ptr<mcTool> EndMill(const char* name, double diameter = 6.0)
    {
        return std::make_unique<mcEndMillTool>(cuttingData(diameter, true, name));
    }

    ScopedConfigHome home;
    mcScopedJobServices job;  // millimetres
    TempDir data;
    std::filesystem::path path;
    RecordingMessageService messages;
};

// Reads the list's entries in the order shown, which checks order and naming together.
std::vector<std::string> Names(const mcToolDatabaseDialog& form)
{
    std::vector<std::string> names;
    for (const auto& entry : form.ListEntries())
        names.push_back(entry.text);
    return names;
}

// The form wants a position in its type list, and that position depends on the types the caller
// allows. Gives -1 when the type is not offered.
int TypeIndexOf(const mcToolDatabaseDialog& form, int32_t type)
{
    for (size_t i = 0; i < form.TypeEntries().size(); ++i)
        if (form.TypeEntries()[i].type == type)
            return int(i);
    return -1;
}

// Gives what the user would see, with the form's own formatting. Tests about values parse it back
// to a number.
std::string Text(const mcToolDatabaseDialog& form, int id) { return form.Controls().Control(id).text; }

}  // namespace

TEST_F(ToolDbFixture, OkWritesADatabaseThatReadsBackEqualAndCancelWritesNothing)
{
    std::vector<std::unique_ptr<mcTool>> tools;
    tools.push_back(EndMill("Small", 3.0));
    tools.push_back(std::make_unique<mcVBitTool>(60.0, cuttingData(12.0, true, "Vee")));
    Write(std::move(tools));
    const std::vector<uint8_t> before = testfile::readBytes(path);
    {
        // An empty choice opens the whole database for editing with no limit on types.
        mcToolDatabaseDialog form({});
        EXPECT_EQ(Names(form), (std::vector<std::string>{"Small", "Vee"}));
        EXPECT_EQ(form.Selection(), 0);
        form.OnEdited(IDC_TOOL_DB_NAME.value, "Tiny");
        // Cancel: the form goes, the file stays.
    }
    EXPECT_EQ(testfile::readBytes(path), before);

    mcToolDatabaseDialog form({});
    form.OnEdited(IDC_TOOL_DB_NAME.value, "Tiny");
    EXPECT_TRUE(form.IsModified());
    EXPECT_TRUE(form.Controls().Control(IDC_TOOL_DB_APPLY.value).enabled);
    // Apply was not called, so OK has to take over the pending edit itself before it writes the
    // file.
    ASSERT_TRUE(form.OnOk());
    mcToolDatabase read;
    read.LoadToolDatabase(path);
    ASSERT_EQ(read.Tools().size(), 2u);
    EXPECT_STREQ(read.Tools()[0]->GetName(), "Tiny");
    // The file and the form's list must agree, by tool here and by bytes below.
    EXPECT_TRUE(read.Tools()[0]->IsEqual(form.Database().Tools()[0].get()));
    EXPECT_EQ(read.ToBytes(), form.Database().ToBytes());
    // The caller gets a tool of its own, which stays valid after the form is gone.
    std::unique_ptr<mcTool> chosen = form.CopySelectedTool();
    ASSERT_NE(chosen, nullptr);
    EXPECT_STREQ(chosen->GetName(), "Tiny");
}

TEST_F(ToolDbFixture, WithoutEditingTheListCommandsHideValuesAreReadOnlyAndOkWritesNothing)
{
    std::filesystem::create_directories(data.path() / "Machines/Router");
    // The machine's configuration switches editing off. The form has to learn this from the
    // machine chosen in the list, as nothing is passed to it.
    std::ofstream(data.path() / "Machines/Router/Router.cfg") << "; machine\nB|CanEditToolDatabase=0\n";
    std::ofstream(data.path() / "Machines/Router/Router.tool_db").flush();
    mcGetMachineList().Init(nullptr, mcToolDatabasePerMachine, data.path().string() + "/", "Router");
    // Init has changed which database is in use, so the path kept by the fixture must be fetched
    // again before Write uses it.
    path = mcGetMachineList().GetToolDatabasePath();
    Write([] {
        std::vector<std::unique_ptr<mcTool>> tools;
        tools.push_back(EndMill("Only"));
        return tools;
    }());
    const std::vector<uint8_t> before = testfile::readBytes(path);
    mcToolDatabaseDialog form({});
    EXPECT_TRUE(form.IsEditingDisabled());
    EXPECT_EQ(form.Caption(), "Tool Database - Router");
    for (int id : {IDC_TOOL_DB_NEW.value, IDC_TOOL_DB_COPY.value, IDC_TOOL_DB_DELETE.value,
                   IDC_TOOL_DB_ORDER_SPIN.value})
        EXPECT_FALSE(form.Controls().Control(id).visible) << id;
    for (int id : {IDC_TOOL_DB_NAME.value, IDC_TOOL_DB_DIAMETER.value, IDC_TOOL_DB_FEED_RATE.value,
                   IDC_TOOL_DB_TYPE.value})
        EXPECT_FALSE(form.Controls().Control(id).enabled) << id;
    // These calls go past the hidden and disabled controls. The form itself must ignore them, as
    // the unchanged list shows.
    form.OnEdited(IDC_TOOL_DB_NAME.value, "Changed");
    form.OnDelete();
    EXPECT_EQ(Names(form), (std::vector<std::string>{"Only"}));
    EXPECT_TRUE(form.OnOk()) << "OK still picks the tool";
    EXPECT_EQ(testfile::readBytes(path), before);
    EXPECT_NE(form.CopySelectedTool(), nullptr);
}

TEST_F(ToolDbFixture, LockedToolIsReadOnlyAndUndeletableItsCopyIsUnlocked)
{
    std::vector<std::unique_ptr<mcTool>> tools;
    tools.push_back(EndMill("Kept"));
    tools[0]->SetLocked(true);
    Write(std::move(tools));
    // The first tool is selected on opening, so the lock takes effect without a call to
    // SelectTool.
    mcToolDatabaseDialog form({});
    EXPECT_TRUE(form.ValuesReadOnly());
    EXPECT_FALSE(form.Controls().Control(IDC_TOOL_DB_DELETE.value).enabled);
    EXPECT_FALSE(form.Controls().Control(IDC_TOOL_DB_DIAMETER.value).enabled);
    // Copying is allowed for a locked tool and is the way to get an editable version. The copy is
    // selected at once and has its own id, so the two tools stay distinct.
    form.OnCopy();
    EXPECT_EQ(Names(form), (std::vector<std::string>{"Kept", "Kept (1)"}));
    EXPECT_EQ(form.Selection(), 1);
    EXPECT_FALSE(form.ValuesReadOnly());
    EXPECT_FALSE(form.Database().Tools()[1]->IsLocked());
    EXPECT_NE(form.Database().Tools()[1]->GetId(), form.Database().Tools()[0]->GetId());
    EXPECT_TRUE(form.Controls().Control(IDC_TOOL_DB_DELETE.value).enabled);
}

TEST_F(ToolDbFixture, CopyNamesCountOnPastTheNamesTaken)
{
    std::vector<std::unique_ptr<mcTool>> tools;
    tools.push_back(EndMill("Cutter (3) "));
    tools.push_back(EndMill("Cutter (4)"));
    tools.push_back(EndMill("Cutter"));
    Write(std::move(tools));
    mcToolDatabaseDialog form({});
    // The trailing space is ignored and the number is split off, leaving "Cutter" and 3. Counting
    // goes on from there: 4 is taken, so 5 is used.
    EXPECT_EQ(form.MakeCopyName("Cutter (3) "), "Cutter (5)");
    // A name without a number starts at 1, even though 3 and 4 are in use, because 1 is free.
    EXPECT_EQ(form.MakeCopyName("Cutter"), "Cutter (1)");
    // Only a number in the brackets is taken as a counter; other text stays part of the name.
    EXPECT_EQ(form.MakeCopyName("Cutter (x)"), "Cutter (x) (1)");
    // Shift and Ctrl turn Copy into Delete, locked or not.
    bool held = true;
    mcToolDatabaseDialog::Hooks hooks;
    // The hook replaces the state of the keyboard, so the key combination can be tested without
    // real input.
    hooks.shiftAndCtrlHeld = [&held] { return held; };
    mcToolDatabaseDialog deleting({}, hooks);
    // The first tool is selected, so it is the one that goes.
    deleting.OnCopy();
    EXPECT_EQ(Names(deleting), (std::vector<std::string>{"Cutter (4)", "Cutter"}));
}

TEST_F(ToolDbFixture, ValidationRefusesWhatTheToolCannotBe)
{
    struct Case {
        int32_t type;
        const char* angle;
        const char* passDepth;
        const char* message;  // a fragment of the box, or null for none
    };
    // The same 90 is refused for engraving and accepted for a V-bit. The engraving angle is
    // measured from the axis to one side, so 90 there means 180 between both sides, while a
    // V-bit's angle already spans both. The last two rows show that a pass depth equal to the
    // limit is still allowed.
    const Case cases[] = {
        {mcToolEngraving, "90", "1", "Angle must be greater than 0.0 and less than 180"},
        {mcToolEngraving, "20", "1", nullptr},
        {mcToolVBit, "90", "1", nullptr},
        {mcToolVBit, "180", "1", "Angle must be greater than 0.0 and less than 180"},
        // A 90 degree V-bit of 12 mm reaches its full width 6 mm up.
        {mcToolVBit, "90", "7", "is greater than the tool maximum cutting depth"},
        {mcToolVBit, "90", "6", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.angle + " " + c.passDepth);
        messages.shown.clear();
        // Apply changes the form's list and not the file. No case presses OK, so each new form
        // starts with an empty database again.
        mcToolDatabaseDialog form({});
        form.OnNew();
        // The type comes first because choosing it fills the controls with that type's defaults,
        // which would overwrite the values entered below.
        form.OnTypeChosen(TypeIndexOf(form, c.type));
        form.OnEdited(IDC_TOOL_DB_NAME.value, "Checked");
        form.OnEdited(IDC_TOOL_DB_DIAMETER.value, "12");
        form.OnEdited(kToolDbAngleControl, c.angle);
        form.OnEdited(IDC_TOOL_DB_FLAT.value, "0.5");
        form.OnEdited(IDC_TOOL_DB_PASS_DEPTH.value, c.passDepth);
        // A stepover of 2 is well under half of the diameter 12, so it cannot add a failure of its
        // own to the box.
        form.OnEdited(IDC_TOOL_DB_STEPOVER.value, "2");
        const bool applied = form.OnApply();
        // A case without a message must apply, and one with a message must not.
        EXPECT_EQ(applied, c.message == nullptr);
        if (c.message != nullptr) {
            ASSERT_EQ(messages.shown.size(), 1u);
            EXPECT_NE(messages.shown[0].text.find(c.message), std::string::npos) << messages.shown[0].text;
            EXPECT_NE(messages.shown[0].text.find("Tool data is invalid"), std::string::npos);
            // A refused tool must not reach the list.
            EXPECT_TRUE(form.Database().Tools().empty());
        } else {
            EXPECT_TRUE(messages.shown.empty());
            ASSERT_EQ(form.Database().Tools().size(), 1u);
            EXPECT_EQ(form.Database().Tools()[0]->GetType(), c.type);
        }
    }
}

TEST_F(ToolDbFixture, NamesMustBeUniqueWithoutRegardToCase)
{
    std::vector<std::unique_ptr<mcTool>> tools;
    tools.push_back(EndMill("Roughing"));
    tools.push_back(EndMill("Finishing"));
    Write(std::move(tools));
    mcToolDatabaseDialog form({});
    // Outer spaces and letter case are ignored in the comparison, so this equals "Finishing".
    form.OnEdited(IDC_TOOL_DB_NAME.value, "  FINISHING ");
    EXPECT_FALSE(form.OnApply());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_NE(messages.shown[0].text.find("A unique name for the tool must be specified"), std::string::npos);
    // The refused name leaves the form open for correction. The accepted name is stored without
    // its outer spaces.
    form.OnEdited(IDC_TOOL_DB_NAME.value, "  Roughing 2 ");
    EXPECT_TRUE(form.OnApply());
    EXPECT_EQ(Names(form), (std::vector<std::string>{"Roughing 2", "Finishing"}));
}

TEST_F(ToolDbFixture, RatesConvertOnlyWithTheSettingOn)
{
    Write([] {
        std::vector<std::unique_ptr<mcTool>> tools;
        mcToolData data = cuttingData(6.0, true, "Rated");
        data.feedRate = 10;
        data.plungeRate = 5;
        data.rateUnits = mcRateMmPerSecond;
        tools.push_back(std::make_unique<mcEndMillTool>(data));
        return tools;
    }());
    {
        mcToolDatabaseDialog form({});
        // With the setting off just the unit changes: the number stays 10, which now means mm per
        // minute.
        form.OnRateUnitsChosen(mcRateMmPerMinute);
        EXPECT_EQ(ParseWindowDouble(Text(form, IDC_TOOL_DB_FEED_RATE.value)), 10.0) << "the setting is off";
    }
    WriteAppProfileBool("AppDefaults", "RecalcFeedratesWhenChangeUnits", true);
    // A new form on the same file starts from 10 and 5 mm per second again, since the first one
    // was closed without OK.
    mcToolDatabaseDialog form({});
    form.OnRateUnitsChosen(mcRateMmPerMinute);
    // From seconds to minutes the values grow by 60: 10 becomes 600 and the plunge rate 5 becomes
    // 300.
    EXPECT_EQ(ParseWindowDouble(Text(form, IDC_TOOL_DB_FEED_RATE.value)), 600.0);
    EXPECT_EQ(ParseWindowDouble(Text(form, IDC_TOOL_DB_PLUNGE_RATE.value)), 300.0);
    form.OnRateUnitsChosen(mcRateInchesPerMinute);
    // 600 mm per minute divided by 25.4 is 23.622 inches per minute. The tolerance allows for the
    // rounding of the displayed text.
    EXPECT_NEAR(ParseWindowDouble(Text(form, IDC_TOOL_DB_FEED_RATE.value)), 23.62, 0.01);
}

TEST_F(ToolDbFixture, UpDownsStopWhereTheRulesSay)
{
    Write([] {
        std::vector<std::unique_ptr<mcTool>> tools;
        tools.push_back(EndMill("Ten", 10.0));  // stepover 4: 40 %
        tools.push_back(std::make_unique<mcVBitTool>(90.0, cuttingData(10.0, true, "Vee")));
        return tools;
    }());
    mcToolDatabaseDialog form({});
    EXPECT_EQ(Text(form, IDC_TOOL_DB_STEPOVER_PERCENT.value), "40.0");
    // More steps than are needed to get from 40% to the limit, so the value must stop there and
    // not run on.
    for (int i = 0; i < 10; ++i)
        form.OnSpin(IDC_TOOL_DB_STEPOVER_SPIN.value, true);
    EXPECT_EQ(Text(form, IDC_TOOL_DB_STEPOVER_PERCENT.value), "50.0") << "60 % cannot be reached";
    EXPECT_EQ(ParseWindowDouble(Text(form, IDC_TOOL_DB_STEPOVER.value)), 5.0);
    // The percentage edit sets the length, the length the percentage.
    form.OnEdited(IDC_TOOL_DB_STEPOVER_PERCENT.value, "25");
    // 25% of the diameter 10 is 2.5. The other way round, a length of 3 gives 30%.
    EXPECT_EQ(ParseWindowDouble(Text(form, IDC_TOOL_DB_STEPOVER.value)), 2.5);
    form.OnEdited(IDC_TOOL_DB_STEPOVER.value, "3");
    EXPECT_EQ(Text(form, IDC_TOOL_DB_STEPOVER_PERCENT.value), "30.0");
    // A new diameter keeps the percentage and moves the length.
    form.OnEdited(IDC_TOOL_DB_DIAMETER.value, "20");
    // The 30% from the last edit is kept, so the length doubles with the diameter from 3 to 6.
    EXPECT_EQ(ParseWindowDouble(Text(form, IDC_TOOL_DB_STEPOVER.value)), 6.0);
    form.OnSpin(IDC_TOOL_DB_TOOL_NUMBER_SPIN.value, false);
    form.OnSpin(IDC_TOOL_DB_TOOL_NUMBER_SPIN.value, false);
    form.OnSpin(IDC_TOOL_DB_TOOL_NUMBER_SPIN.value, false);
    // This holds as long as the fixture's tool number is 3 or less; with a larger one three steps
    // down would not reach 0.
    EXPECT_EQ(Text(form, IDC_TOOL_DB_TOOL_NUMBER.value), "0");

    // Angles: V-bits up to 179 in steps by range.
    messages.answers = {IDNO};
    ASSERT_TRUE(form.SelectTool(1));
    struct Step {
        const char* from;
        bool up;
        const char* to;
    };
    // Going up, 14 moves by 1, 90 by 10, and 175 stops at 179. Going down, 47 moves by 5 and 1
    // stays where it is. A step down is not always a plain subtraction within one range: 52 lands
    // on 45 and 93 on 80.
    for (const Step& step : {Step{"90", true, "100.0"}, Step{"175", true, "179.0"}, Step{"47", false, "42.0"}, Step{"52", false, "45.0"},
                             Step{"14", true, "15.0"}, Step{"1", false, "1.0"}, Step{"93", false, "80.0"}}) {
        // Setting the start angle anew makes each step independent of the one before.
        form.OnEdited(kToolDbAngleControl, step.from);
        form.OnSpin(IDC_TOOL_DB_ANGLE_SPIN.value, step.up);
        EXPECT_EQ(Text(form, kToolDbAngleControl), step.to) << step.from;
    }
}

TEST_F(ToolDbFixture, UnappliedChangesAreAskedAboutBeforeTheListMoves)
{
    Write([] {
        std::vector<std::unique_ptr<mcTool>> tools;
        tools.push_back(EndMill("First"));
        tools.push_back(EndMill("Second"));
        return tools;
    }());
    mcToolDatabaseDialog form({});
    form.OnEdited(IDC_TOOL_DB_NAME.value, "Renamed");
    // Cancel stops the move but keeps the pending edit, which is why the Yes below can still save
    // "Renamed".
    messages.answers = {IDCANCEL};
    EXPECT_FALSE(form.SelectTool(1));
    EXPECT_EQ(form.Selection(), 0);
    EXPECT_EQ(messages.shown.back().text,
              "The current tool settings have changed\n\nDo you want to save the changes?");
    messages.answers = {IDYES};
    // Yes applies the edit to the tool being left, not to the one being selected.
    EXPECT_TRUE(form.SelectTool(1));
    EXPECT_EQ(Names(form), (std::vector<std::string>{"Renamed", "Second"}));
    form.OnEdited(IDC_TOOL_DB_NAME.value, "Dropped");
    // The edit to the second tool is dropped, so the list keeps "Second".
    messages.answers = {IDNO};
    EXPECT_TRUE(form.SelectTool(0));
    EXPECT_EQ(Names(form), (std::vector<std::string>{"Renamed", "Second"}));
    // Reorder and delete follow the selection.
    form.OnMove(false);
    // False moves the tool down one place. The selection goes with it from 0 to 1, so the delete
    // that follows removes "Renamed".
    EXPECT_EQ(Names(form), (std::vector<std::string>{"Second", "Renamed"}));
    EXPECT_EQ(form.Selection(), 1);
    form.OnDelete();
    EXPECT_EQ(Names(form), (std::vector<std::string>{"Second"}));
    // The deleted tool was the last in the list, so the selection falls back to the one before it.
    EXPECT_EQ(form.Selection(), 0);
}

TEST_F(ToolDbFixture, FormToolTakesItsProfileFromTheSelectedVector)
{
    std::vector<std::unique_ptr<vdContour>> selection;
    mcToolDatabaseDialog::Hooks hooks;
    // The form receives clones that it owns. The hook refers to the local list, so contours added
    // or removed later are seen by the same form.
    hooks.selectedContours = [&selection] {
        std::vector<std::unique_ptr<vdContour>> copies;
        for (const auto& contour : selection)
            copies.emplace_back(contour->Clone());
        return copies;
    };
    mcToolDatabaseDialog form({}, hooks);
    form.OnNew();
    form.OnTypeChosen(TypeIndexOf(form, mcToolFormTool));
    // Without a usable vector the form shows a box and leaves no type chosen, in place of a form
    // tool without a profile.
    ASSERT_EQ(messages.shown.size(), 1u) << "nothing selected";
    EXPECT_EQ(form.ShownType(), -1);
    EXPECT_EQ(form.TypeIndex(), -1);

    // A profile drawn top-right to bottom-left, off the origin, dipping below its start.
    auto contour = std::make_unique<vdContour>();
    contour->MoveTo2D({14, 28});
    contour->LineTo2D({14, 20});
    contour->LineTo2D({12, 19.98});
    contour->LineTo2D({10, 20});
    selection.push_back(std::move(contour));
    // The box's lower-left corner is (10, 19.98); the end at (10, 20) is within 0.05 of it.
    std::unique_ptr<vdContour> profile = form.ProfileFromSelection();
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->GetStartPoint().x, 0.0);
    EXPECT_EQ(profile->GetStartPoint().y, 0.0);
    EXPECT_EQ(profile->GetEndPoint().x, 4.0);
    EXPECT_EQ(profile->GetEndPoint().y, 8.0);
    // After the move the dip at y 19.98 would lie at -0.02. It has to be raised to 0, as no part
    // of the profile may lie below its start.
    for (const vdSpan* span : profile->GetSpans())
        EXPECT_GE(span->end.y, 0.0);

    form.OnTypeChosen(TypeIndexOf(form, mcToolFormTool));
    EXPECT_EQ(form.ShownType(), mcToolFormTool);
    ASSERT_NE(form.FormToolProfile(), nullptr);
    // The profile reaches 4 from the axis, so the diameter is 8.
    EXPECT_EQ(ParseWindowDouble(Text(form, IDC_TOOL_DB_DIAMETER.value)), 8.0);
    EXPECT_EQ(ParseWindowDouble(Text(form, IDC_TOOL_DB_PASS_DEPTH.value)), 1.0);
    EXPECT_TRUE(form.Controls().Control(IDC_TOOL_DB_FORM_TOOL_DRAW.value).visible);
    EXPECT_TRUE(form.OnApply());

    // Two vectors, a closed one, or ends off the corners: none.
    selection.emplace_back(selection[0]->Clone());
    // With two vectors there is no single outline to take, even though both are equal and each
    // would do alone.
    EXPECT_EQ(form.ProfileFromSelection(), nullptr);
    selection.clear();
    auto skew = std::make_unique<vdContour>();
    skew->MoveTo2D({0, 0});
    skew->LineTo2D({5, 10});
    // The box runs from (0, 0) to (5, 10). The start is on its lower-left corner, but the end at
    // (2, 4) is not on the upper-right one, so there is no profile.
    skew->LineTo2D({2, 4});
    selection.push_back(std::move(skew));
    EXPECT_EQ(form.ProfileFromSelection(), nullptr);
}

TEST_F(ToolDbFixture, TypesLayOutTheirRowsAndKeepTheirDefaults)
{
    mcToolDatabaseDialog::Hooks hooks;
    mcToolChoice choice;
    // The -1 is skipped and takes no place in the type list. The rest keep this order, so V-bit is
    // 0, drill 1 and engraving 2 in the calls below.
    choice.allowedTypes = {mcToolVBit, -1, mcToolDrill, mcToolEngraving};
    mcToolDatabaseDialog form(choice);
    ASSERT_EQ(form.TypeEntries().size(), 3u);
    EXPECT_EQ(form.TypeEntries()[0].text, "V-Bit");
    EXPECT_EQ(form.TypeEntries()[1].text, "Drill");
    form.OnNew();
    form.OnTypeChosen(0);
    EXPECT_TRUE(form.Controls().Control(IDC_TOOL_DB_CLEAR_STEPOVER.value).visible);
    EXPECT_FALSE(form.Controls().Control(IDC_TOOL_DB_FLAT.value).visible);
    EXPECT_EQ(Text(form, IDC_TOOL_DB_ANGLE_LABEL.value), "Included Angle (A)");
    EXPECT_EQ(Text(form, kToolDbStepoverLabel), "Final Pass Stepover");
    EXPECT_TRUE(form.Controls().Control(IDC_TOOL_DB_PICTURE_VBIT.value).visible);
    EXPECT_EQ(Text(form, kToolDbAngleControl), "90.0");
    EXPECT_FALSE(Text(form, IDC_TOOL_DB_NAME.value).empty()) << "the default name follows the values";
    const std::string defaultName = Text(form, IDC_TOOL_DB_NAME.value);
    // The name was filled in by the form and not typed, so it changes with the angle.
    form.OnEdited(kToolDbAngleControl, "60");
    EXPECT_NE(Text(form, IDC_TOOL_DB_NAME.value), defaultName);
    ASSERT_TRUE(form.OnApply());
    // Apply also stores the values as the defaults for the next new tool of this type, under a key
    // of its own for each type's angle.
    EXPECT_EQ(GetAppProfileDouble("ToolDbDialog", "VBitToolAngle", 0), 60.0);

    form.OnNew();
    form.OnTypeChosen(1);
    // A drill has no sideways cut, so the feed rate and stepover rows are hidden.
    EXPECT_FALSE(form.Controls().Control(IDC_TOOL_DB_FEED_RATE.value).visible);
    EXPECT_FALSE(form.Controls().Control(IDC_TOOL_DB_STEPOVER.value).visible);
    EXPECT_EQ(Text(form, kToolDbAngleControl), "119.0");
    // A stored engraving angle above 89.99 is halved.
    WriteAppProfileDouble("ToolDbDialog", "EngravingToolAngle", 120);
    form.OnNew();
    form.OnTypeChosen(2);
    // 120 is taken as the angle between both sides, so the side angle shown is 60.
    EXPECT_EQ(Text(form, kToolDbAngleControl), "60.0");
    EXPECT_EQ(Text(form, IDC_TOOL_DB_ANGLE_LABEL.value), "Side Angle (A)");

    // OK refuses a stored tool of a type the caller does not take.
    Write([] {
        std::vector<std::unique_ptr<mcTool>> tools;
        tools.push_back(EndMill("Flat"));
        return tools;
    }());
    mcToolDatabaseDialog picking(choice);
    // The allowed types limit what can be created and picked, not what is listed: the end mill is
    // still shown and selected, and the check comes at OK.
    EXPECT_EQ(picking.Selection(), 0);
    EXPECT_FALSE(picking.OnOk());
    EXPECT_NE(messages.shown.back().text.find("Selected tool type is NOT valid for this operation"),
              std::string::npos);
}

TEST_F(ToolDbFixture, SingleToolModeEditsACloneAndWritesNoFile)
{
    mcVBitTool vbit(90.0, cuttingData(12.0, true, "Mine"));
    mcToolChoice choice;
    // The choice holds a plain pointer, so the tool stays the test's own and has to live as long
    // as the form may use it.
    choice.toolToEdit = &vbit;
    mcToolDatabaseDialog form(choice);
    EXPECT_TRUE(form.IsSingleToolMode());
    EXPECT_EQ(form.Caption(), "Edit Tool");
    EXPECT_FALSE(form.Controls().Control(kToolDbListControl).visible);
    EXPECT_FALSE(form.Controls().Control(IDC_TOOL_DB_APPLY.value).visible);
    // The type is fixed here, so the tool's values can be changed but not its shape.
    EXPECT_FALSE(form.Controls().Control(IDC_TOOL_DB_TYPE.value).enabled);
    form.OnEdited(kToolDbAngleControl, "60");
    ASSERT_TRUE(form.OnOk());
    // The fixture wrote no database for this test, so any file at the path would have come from
    // the form.
    EXPECT_FALSE(std::filesystem::exists(path));
    std::unique_ptr<mcTool> edited = form.CopySelectedTool();
    ASSERT_NE(edited, nullptr);
    EXPECT_EQ(edited->GetAngle(), 60.0);
    // The edit reached the form's clone alone. A caller that wants the change has to take it from
    // CopySelectedTool.
    EXPECT_EQ(vbit.GetAngle(), 90.0);
}

TEST_F(ToolDbFixture, AfterARefusedLoadNoLeavesTheFileAsItWasAndYesSavesOverIt)
{
    Write([] {
        std::vector<std::unique_ptr<mcTool>> tools;
        tools.push_back(EndMill("Good"));
        tools.push_back(EndMill("Damaged"));
        return tools;
    }());
    // Cut the file inside its second tool: the first reads, the rest does not.
    std::vector<uint8_t> bytes = testfile::readBytes(path);
    // Twenty bytes fewer end the file within the second tool's record, leaving the first one
    // whole.
    bytes.resize(bytes.size() - 20);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    {
        mcToolDatabaseDialog form({});
        ASSERT_EQ(Names(form), (std::vector<std::string>{"Good"}));
        // Opening the form has already reported the failed load. That box is removed so that the
        // count below covers OK alone.
        messages.shown.clear();
        messages.answers = {IDNO};
        // No declines the overwrite, not the choice: OK still succeeds and the selected tool can
        // be taken.
        EXPECT_TRUE(form.OnOk());
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_NE(messages.shown[0].text.find("could not be read completely"), std::string::npos);
        // The second button, No, is the default, so pressing Enter without reading does not
        // overwrite the file.
        EXPECT_EQ(messages.shown[0].style & MB_DEFMASK, MB_DEFBUTTON2);
        EXPECT_EQ(testfile::readBytes(path), bytes);
        EXPECT_NE(form.CopySelectedTool(), nullptr);
    }
    // The file is still damaged, so this form goes through the same partial load as the first.
    mcToolDatabaseDialog form({});
    messages.answers = {IDYES};
    EXPECT_TRUE(form.OnOk());
    mcToolDatabase read;
    read.LoadToolDatabase(path);
    // The saved file is complete again but holds just the tool that could be read; the damaged one
    // is gone for good.
    ASSERT_EQ(read.Tools().size(), 1u);
    EXPECT_STREQ(read.Tools()[0]->GetName(), "Good");
}
