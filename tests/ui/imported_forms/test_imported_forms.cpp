// The imported toolpath form and the V-bit carving form on the real widgets,
// opened the way the program opens them: Edit Toolpath's dispatch (with and
// without Shift and Ctrl) and the V-bit carving toolpath's own Edit.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/brantol_app.h"
#include "cad/profile_form.h"
#include "cad/shape_builders.h"
#include "core/entity_group.h"
#include "generated/control_ids.h"
#include "generated/dialog_ids.h"
#include "generated/string_ids.h"
#include "machining/cut_toolpath_fixture.h"
#include "machining/drovia_toolpath.h"
#include "machining/job_position.h"
#include "machining/tool_shapes.h"
#include "platform/services.h"
#include "platform/string_table.h"
#include "support/counting_progress_bar.h"
#include "support/tool_builders.h"
#include "ui/drovia_form_widget.h"
#include "ui/imported_toolpath_form_widget.h"
#include "cad/pocket_test_support.h"
#include "ui/toolpath_form_registry.h"

namespace {

// The manager's window side: only Shift and Ctrl matter here.
class KeysHost : public mcToolpathManagerHost {
public:
    // IsShiftAndCtrlHeld returns this as it stands, so a test flips it between two edits to send
    // the same toolpath down the other branch of the dispatch.
    bool shiftAndCtrl = false;
    // Counts the calls to SetActiveDocModified. It is compared with zero rather than an exact
    // number, so one Apply may report the change more than once.
    int modified = 0;
    void SetActiveDocModified() override { ++modified; }
    bool SelectPreviewVectors(const veEntityGroup&) override { return true; }
    void RepaintMainWindow() override {}
    bool HasToolpathPreview(const GUID&) override { return false; }
    void RedrawFirstView() override {}
    bool IsShiftAndCtrlHeld() override { return shiftAndCtrl; }
    GUID CopyToolpathOutline(const veEntityGroup&) override { return GUID(); }
    void AddToolpathIdToOutline(const GUID&, const GUID&) override {}
};

// The registry shows the imported and V-bit carving forms each as a window
// of its own, kept here; the profile form is only counted, and the pocket
// and drilling forms are not shown.
class FormsFixture : public pockettest::FormFixture, public uiToolpathFormPanel {
public:
    // The two slots hold pointers to host and registry, so both must be declared before their
    // slots. The registry gets this fixture as its panel, which is how its Show calls land in the
    // overrides below.
    FormsFixture() : hostSlot(&host), registry(this), registrySlot(&registry) {}

    // The caption is recorded before the window is created, so a failed Create still leaves its
    // trace in opened. The new widget is built before the assignment destroys any earlier one.
    bool ShowImportedForm(std::unique_ptr<uiImportedToolpathForm> logic, DialogId dialog, StringId caption) override
    {
        opened.push_back(caption);
        imported = std::make_unique<uiImportedToolpathFormWidget>(std::move(logic));
        return imported->Create(dialog.value, nullptr);
    }
    bool ShowDroviaForm(std::unique_ptr<uiDroviaForm> logic, DialogId dialog, StringId caption) override
    {
        opened.push_back(caption);
        drovia = std::make_unique<uiDroviaFormWidget>(std::move(logic));
        return drovia->Create(dialog.value, nullptr);
    }
    // The form logic is dropped on return and no widget is made; true tells the registry that the
    // form was shown. A test sees this form through its caption in opened.
    bool ShowProfileForm(std::unique_ptr<uiProfileMachineForm>, DialogId, StringId caption) override
    {
        opened.push_back(caption);
        return true;
    }
    bool ShowPocketForm(std::unique_ptr<uiPocketMachineForm>, DialogId, StringId) override { return false; }
    bool ShowDrillForm(std::unique_ptr<uiDrillForm>, DialogId, StringId) override { return false; }

    // The position data is validated before the defaults are read, and every toolpath in these
    // tests is built on the result.
    mcToolpathPosData jobPos()
    {
        mcJobPosition::ValidatePositionData();
        return mcJobPosition::GetDefaultPositionData();
    }
    // A listed toolpath cut 8 deep whose form is `editingDialog`.
    mcToolpath* addCut(const char* editingDialog, double startDepth)
    {
        // The depth of 8 is measured from the surface and includes the start depth: with
        // startDepth 2 the form shows a cut depth of 8 - 2 = 6.
        auto toolpath = cutfix::squareCut("Cut", 8.0, jobPos());
        toolpath->SetString("EditingDialog", editingDialog);
        toolpath->SetDouble("StartDepth", startDepth);
        // The pointer is taken before the move because AddToolpath takes over ownership. It stays
        // usable for as long as the manager keeps the toolpath listed.
        mcToolpath* listed = toolpath.get();
        // An EXPECT, since gtest's ASSERT macros need a function that returns void and this one
        // returns a pointer.
        EXPECT_TRUE(mcToolpathManager::Global().AddToolpath(std::move(toolpath)));
        return listed;
    }
    // Goes through the manager by index, as Edit Toolpath does, so the choice of form is tested
    // too. Calling Edit on the toolpath itself would bypass that dispatch.
    void editToolpath(const mcToolpath* toolpath)
    {
        mcToolpathManager& toolpaths = mcToolpathManager::Global();
        toolpaths.EditToolpath(toolpaths.IndexOf(toolpath->GetId()));
    }

    KeysHost host;
    ScopedService<mcToolpathManagerHost> hostSlot;
    uiToolpathFormRegistry registry;
    ScopedService<mcToolpathFormRegistry> registrySlot;
    // Both widgets are declared after the registry, the host and their slots, so they are
    // destroyed first, while those services are still in place.
    std::unique_ptr<uiImportedToolpathFormWidget> imported;
    std::unique_ptr<uiDroviaFormWidget> drovia;
    // Captions in the order the forms were asked for, with repeats kept. Tests compare the whole
    // vector to prove that nothing else opened, or use back() for the latest request.
    std::vector<StringId> opened;
};

// Selecting everything first makes the typed text replace the old value instead of adding to it.
// Key events are used rather than setText because QLineEdit emits textEdited for user input alone.
void typeInto(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

}  // namespace

// Takes the heights before and after a start depth change from 2 to 3 made through the widgets,
// and expects the cutting moves to drop by that difference of 1 while the travel heights stay put.
TEST(ImportedToolpathForm, StartDepthChangeLowersTheCutsOnApply)
{
    FormsFixture fixture;
    mcToolpath* toolpath = fixture.addCut("uiImportedToolpathForm", 2.0);
    const std::vector<float> before = cutfix::zValues(*toolpath);
    // Narrowed to float to match the stored heights, because the loop below compares them with ==.
    const float safeZ = float(toolpath->GetPosData().GetSafeZ());
    const float homeZ = toolpath->GetPosData().homeZ;
    fixture.editToolpath(toolpath);
    ASSERT_NE(fixture.imported, nullptr);
    EXPECT_EQ(fixture.opened, std::vector<StringId>{IDS_IMPORTED_TOOLPATH});
    uiImportedToolpathFormWidget& form = *fixture.imported;

    auto* start = uiFindControl<QLineEdit>(&form, IDC_PROFILE_START_DEPTH.value);
    auto* cut = uiFindControl<QLineEdit>(&form, IDC_PROFILE_CUT_DEPTH.value);
    auto* apply = uiFindControl<QPushButton>(&form, IDC_OK.value);
    auto* select = uiFindControl<QPushButton>(&form, IDC_PROFILE_SELECT_TOOL.value);
    // Stops here if a control is missing from the dialog, since each pointer is dereferenced
    // below.
    ASSERT_TRUE(start && cut && apply && select);
    EXPECT_EQ(start->text(), QStringLiteral("2.0"));
    // Derived, not stored: 8 deep in total less the start depth of 2. The field is read-only, so
    // the start depth is what the user can change.
    EXPECT_EQ(cut->text(), QStringLiteral("6.0"));
    EXPECT_TRUE(cut->isReadOnly());
    EXPECT_TRUE(select->isHidden());
    EXPECT_FALSE(apply->isEnabled()) << "nothing changed yet";

    typeInto(start, QStringLiteral("3"));
    EXPECT_TRUE(apply->isEnabled());
    apply->click();
    const std::vector<float> after = cutfix::zValues(*toolpath);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        // Points at the safe or home height are travel moves and must keep their height. Any other
        // point is expected 3 - 2 = 1 lower, so one at -8 would have to end at -9.
        const bool stays = before[i] == safeZ || before[i] == homeZ;
        EXPECT_NEAR(after[i], stays ? before[i] : before[i] - 1.0f, 1e-5) << "point " << i;
    }
    EXPECT_EQ(fixture.simulationShows, 1) << "the Preview form follows";
    EXPECT_GT(fixture.host.modified, 0) << "the design holds a changed toolpath";
}

// A change of 0.0009 is too small to shift the moves, yet the typed value must still be stored.
// The heights are therefore compared exactly, without a tolerance.
TEST(ImportedToolpathForm, TinyStartDepthChangeLeavesTheMoves)
{
    FormsFixture fixture;
    mcToolpath* toolpath = fixture.addCut("uiImportedToolpathForm", 2.0);
    const std::vector<float> before = cutfix::zValues(*toolpath);
    fixture.editToolpath(toolpath);
    ASSERT_NE(fixture.imported, nullptr);
    typeInto(uiFindControl<QLineEdit>(fixture.imported.get(), IDC_PROFILE_START_DEPTH.value),
             QStringLiteral("2.0009"));
    uiFindControl<QPushButton>(fixture.imported.get(), IDC_OK.value)->click();
    EXPECT_EQ(cutfix::zValues(*toolpath), before);
    EXPECT_DOUBLE_EQ(toolpath->GetDouble("StartDepth", 0.0), 2.0009);
}

// Edits one toolpath three times: without the keys, with them, and without them again after Apply.
// The last edit shows that the choice was stored in the toolpath and does not depend on the keys.
TEST(ImportedToolpathForm, ShiftAndCtrlOpenAProfileToolpathHereForGood)
{
    FormsFixture fixture;
    mcToolpath* toolpath = fixture.addCut("uiProfileMachineForm", 2.0);
    fixture.editToolpath(toolpath);
    EXPECT_EQ(fixture.opened, std::vector<StringId>{IDS_PROFILE_TOOLPATH}) << "without the keys: the profile form";
    // Still null here, so the non-null check after the next edit proves that the keys opened the
    // window.
    EXPECT_EQ(fixture.imported, nullptr);

    fixture.host.shiftAndCtrl = true;
    fixture.editToolpath(toolpath);
    ASSERT_NE(fixture.imported, nullptr);
    EXPECT_EQ(fixture.opened.back(), IDS_IMPORTED_TOOLPATH);
    auto* name = uiFindControl<QLineEdit>(fixture.imported.get(), IDC_PROFILE_NAME.value);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QStringLiteral("Cut"));
    typeInto(name, QStringLiteral("Outline cut"));
    uiFindControl<QPushButton>(fixture.imported.get(), IDC_OK.value)->click();
    // Apply has replaced "uiProfileMachineForm" with this form's name, which makes the change of
    // form permanent.
    EXPECT_EQ(toolpath->GetString("EditingDialog", ""), "uiImportedToolpathForm");
    EXPECT_EQ(toolpath->GetName(), "Outline cut");

    // From now on the toolpath opens in this form without the keys too.
    fixture.host.shiftAndCtrl = false;
    // The old window is dropped so that a non-null pointer after the next edit can only be a newly
    // opened one.
    fixture.imported.reset();
    fixture.editToolpath(toolpath);
    EXPECT_NE(fixture.imported, nullptr);
    EXPECT_EQ(fixture.opened.back(), IDS_IMPORTED_TOOLPATH);
    // The price of the switch: a toolpath that now belongs to this form can no longer be
    // recalculated, and the refusal comes with a message.
    EXPECT_FALSE(mcToolpathManager::Global().Recalculate(toolpath, nullptr));
    EXPECT_EQ(fixture.messages.lastText(), appString(IDS_IMPORTED_RECALCULATE_UNSUPPORTED));
}

TEST(ImportedToolpathForm, EditWithShiftAndCtrlChoosesFromTheDatabase)
{
    FormsFixture fixture;
    std::vector<bool> edits;
    // Stands in for the tool chooser and records its last argument, which tells editing the
    // current tool (true) from choosing one from the database (false).
    fixture.environment.chooseTool = [&edits](const std::vector<mcToolType>&, const mcTool*, bool edit) {
        edits.push_back(edit);
        // Both clicks get the same tool, so the label alone cannot tell them apart; the recorded
        // flags do that.
        return testtool::endMill(3.0, true, "3 mm end mill");
    };
    mcToolpath* toolpath = fixture.addCut("uiImportedToolpathForm", 2.0);
    fixture.editToolpath(toolpath);
    ASSERT_NE(fixture.imported, nullptr);
    uiImportedToolpathFormWidget& form = *fixture.imported;
    // The window is really shown and exposed before the clicks because they are simulated mouse
    // events. The modifiers travel with the click itself; the host's shiftAndCtrl stays false
    // throughout.
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto* edit = uiFindControl<QPushButton>(&form, IDC_PROFILE_EDIT_TOOL.value);
    ASSERT_NE(edit, nullptr);
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::mouseClick(edit, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(edits, (std::vector<bool>{true, false}));
    EXPECT_EQ(uiFindControl<QLabel>(&form, IDC_PROFILE_TOOL_NAME.value)->text(), QStringLiteral("3 mm end mill"));
    EXPECT_TRUE(uiFindControl<QPushButton>(&form, IDC_OK.value)->isEnabled());
}

TEST(DroviaForm, EditShowsTheCarvingJobAndCalculateChangesNothing)
{
    FormsFixture fixture;
    // The shared group id ties the carving toolpath to its pocket toolpath, and through it the
    // form can find the tool used for clearing the flat area.
    const GUID group = GUID::create();
    // Adds one member to the group and returns it as a pointer of the derived type, which the
    // manager owns from then on.
    auto makeMember = [&](const char* name, const char* type, std::unique_ptr<mcTool> tool) {
        auto toolpath = std::make_unique<mcDroviaToolpath>(name, std::move(tool), fixture.jobPos(), nullptr);
        toolpath->SetGroupId(group);
        toolpath->SetString("ToolpathType", type);
        mcDroviaToolpath* listed = toolpath.get();
        EXPECT_TRUE(mcToolpathManager::Global().AddToolpath(std::move(toolpath)));
        return listed;
    };
    mcDroviaToolpath* carving =
        makeMember("Letters", "DroviaToolpath", std::make_unique<mcVBitTool>(90.0, testtool::cuttingData(12.0, true, "V 90")));
    mcDroviaToolpath* pocket =
        makeMember("Letters [Pocket]", "AreaClearToolpath", testtool::endMill(6.0, true, "6 mm end mill"));

    // Its own Edit opens the form; Edit Toolpath's dispatch opens nothing for it.
    carving->Edit();
    // Edit stores this name in the toolpath, and the dispatch called next finds no form to open
    // for it.
    EXPECT_EQ(carving->GetString("EditingDialog", ""), "DroviaFlatToolpathDialog");
    fixture.editToolpath(carving);
    // Exactly one caption after two edits: the carving toolpath's own Edit opened the form and the
    // dispatch added nothing.
    EXPECT_EQ(fixture.opened, std::vector<StringId>{IDS_DROVIA_TOOLPATH});
    ASSERT_NE(fixture.drovia, nullptr);
    uiDroviaFormWidget& form = *fixture.drovia;
    // Set while the widget exists and null again once it is destroyed, as the end of this test
    // checks.
    EXPECT_EQ(uiDroviaFormWidget::CurrentForm, &form);
    EXPECT_EQ(uiFindControl<QLineEdit>(&form, IDC_PROFILE_NAME.value)->text(), QStringLiteral("Letters"));
    EXPECT_EQ(uiFindControl<QLabel>(&form, IDC_PROFILE_TOOL_NAME.value)->text(), QStringLiteral("V 90"));
    auto* flatBottom = uiFindControl<QCheckBox>(&form, IDC_DROVIA_FLAT_BOTTOM.value);
    auto* areaClear = uiFindControl<QCheckBox>(&form, IDC_DROVIA_USE_AREA_CLEAR.value);
    auto* flatTool = uiFindControl<QLabel>(&form, IDC_DROVIA_FLAT_TOOL_NAME.value);
    auto* flatDepth = uiFindControl<QLineEdit>(&form, IDC_DROVIA_FLAT_DEPTH.value);
    ASSERT_TRUE(flatBottom && areaClear && flatTool && flatDepth);
    // The edit wrote "DoFlatBottom" false: no clearance, string 257.
    EXPECT_FALSE(flatBottom->isChecked());
    EXPECT_FALSE(areaClear->isEnabled());
    EXPECT_EQ(flatTool->text(), QString::fromStdString(appString(IDS_NOT_USING_AREA_CLEAR_TOOL)));
    EXPECT_EQ(flatDepth->text(), QString::fromStdString(appString(IDS_FLAT_DEPTH_NONE)));

    // The order of the two clicks matters. Area clearance is disabled until the flat bottom is on,
    // and Qt ignores click() on a disabled button.
    flatBottom->click();
    EXPECT_TRUE(areaClear->isEnabled());
    EXPECT_EQ(flatDepth->text(), QStringLiteral("0.0"));
    areaClear->click();
    // This name belongs to the tool of the pocket toolpath, so the form has read it from the other
    // member of the group.
    EXPECT_EQ(flatTool->text(), QStringLiteral("6 mm end mill"));
    auto* calculate = uiFindControl<QPushButton>(&form, IDC_OK.value);
    ASSERT_TRUE(calculate->isEnabled());

    // A copy of the moves taken before Calculate, so the comparison afterwards covers every byte
    // and not just the number of toolpaths.
    const std::vector<uint8_t> carvingMoves = carving->GetBlock();
    calculate->click();
    EXPECT_EQ(mcToolpathManager::Global().GetCount(), 2);
    EXPECT_EQ(carving->GetBlock(), carvingMoves);
    EXPECT_EQ(pocket->GetString("ToolpathType", ""), "AreaClearToolpath");
    EXPECT_TRUE(fixture.messages.shown.empty());

    // Recalculating a V-bit carving toolpath fails without a word.
    EXPECT_FALSE(mcToolpathManager::Global().Recalculate(carving, nullptr));
    EXPECT_TRUE(fixture.messages.shown.empty());
    EXPECT_EQ(mcToolpathManager::Global().GetCount(), 2);

    fixture.drovia.reset();
    EXPECT_EQ(uiDroviaFormWidget::CurrentForm, nullptr);
}

// Calls the static function directly, with no form open. Its first argument turns messages on, and
// the result is null in each case, so the messages are what tells the outcomes apart.
TEST(DroviaForm, CalculateToolpathMakesNoToolpathWhateverIsSelected)
{
    FormsFixture fixture;
    mcDroviaParameterData record;
    auto tool = std::make_unique<mcVBitTool>(90.0, testtool::cuttingData(12.0, true, "V 90"));
    // Nothing selected: 102 with messages, silence without.
    EXPECT_EQ(uiDroviaFormWidget::CalculateToolpath(false, record, fixture.jobPos(), tool.get(), nullptr, nullptr, true),
              nullptr);
    EXPECT_TRUE(fixture.messages.shown.empty());
    EXPECT_EQ(uiDroviaFormWidget::CalculateToolpath(true, record, fixture.jobPos(), tool.get(), nullptr, nullptr, true),
              nullptr);
    EXPECT_EQ(fixture.messages.lastText(), appString(IDS_NO_SUITABLE_VECTORS_SELECTED));

    // A closed square selected: the settings are prepared, no toolpath is made, 285 says so.
    fixture.addSelected(CreateCadRectangle(40, 40, {50, 50}, 0).release());
    // Removes the message left by the previous call, so the next check cannot pass on an old
    // entry.
    fixture.messages.shown.clear();
    EXPECT_EQ(uiDroviaFormWidget::CalculateToolpath(true, record, fixture.jobPos(), tool.get(), nullptr, nullptr, true),
              nullptr);
    EXPECT_EQ(fixture.messages.lastText(), appString(IDS_NO_TOOLPATH_GENERATED));
    EXPECT_EQ(mcToolpathManager::Global().GetCount(), 0);

    // A cancelled preparation ends it without the message.
    CountingProgressBar progress;
    // Cancels at the first progress update, which falls within the preparation because a usable
    // square is still selected.
    progress.stopAfterUpdates = 1;
    // Needed for the final check: the call before this one left a message, and the list must be
    // empty to show that cancelling adds none.
    fixture.messages.shown.clear();
    EXPECT_EQ(uiDroviaFormWidget::CalculateToolpath(true, record, fixture.jobPos(), tool.get(), &progress, nullptr, true),
              nullptr);
    EXPECT_TRUE(progress.IsCancelled());
    EXPECT_TRUE(fixture.messages.shown.empty());
}

// Makes the form by name, as a command does, with no toolpath behind it, so the fields show their
// starting values.
TEST(DroviaForm, TheCommandsFormStartsWithItsNameAndNoTools)
{
    FormsFixture fixture;
    BrantolApp app;
    std::unique_ptr<utTaskPanelDlg> made = app.Forms().Make("uiDroviaForm", {});
    // The cast gives access to the widget's own members, while made keeps ownership and must
    // outlive form.
    auto* form = dynamic_cast<uiDroviaFormWidget*>(made.get());
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->IsExclusive());
    // The dialog has to be created before its controls are looked up.
    ASSERT_TRUE(form->Create(IDD_DROVIA_FORM.value, nullptr));
    EXPECT_EQ(uiFindControl<QLineEdit>(form, IDC_PROFILE_NAME.value)->text(), QStringLiteral("Drovia 1"));
    EXPECT_EQ(uiFindControl<QLabel>(form, IDC_PROFILE_TOOL_NAME.value)->text(),
              QString::fromStdString(appString(IDS_NO_TOOL_SELECTED)));
    // With no tool selected there is nothing to edit or calculate with, so both buttons start
    // disabled.
    EXPECT_FALSE(uiFindControl<QPushButton>(form, IDC_PROFILE_EDIT_TOOL.value)->isEnabled());
    EXPECT_FALSE(uiFindControl<QPushButton>(form, IDC_OK.value)->isEnabled());
    EXPECT_EQ(uiFindControl<QLabel>(form, IDC_PROFILE_START_DEPTH_UNITS.value)->text(), QStringLiteral("mm"));

    // The pictures follow the flat bottom: one of the two at a time.
    const auto state = [form](ControlId id) {
        for (const utTaskPanelDlgImage& image : form->Images()) {
            if (image.id == id.value) {
                return image.state;
            }
        }
        // A picture missing from the dialog gives -1, which matches neither 0 nor 1, so the checks
        // below fail instead of passing by accident.
        return -1;
    };
    EXPECT_EQ(state(IDC_DROVIA_PICTURE_NO_FLAT), 1);
    EXPECT_EQ(state(IDC_DROVIA_PICTURE_FLAT), 0);
    uiFindControl<QCheckBox>(form, IDC_DROVIA_FLAT_BOTTOM.value)->click();
    EXPECT_EQ(state(IDC_DROVIA_PICTURE_NO_FLAT), 0);
    EXPECT_EQ(state(IDC_DROVIA_PICTURE_FLAT), 1);
}
