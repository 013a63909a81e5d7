// The toolpath forms reached through the registry, as the toolpath list
// reaches them: a re-edit opens the form with the toolpath's own values and
// its Calculate replaces the toolpath in place; recalculation without a form
// replaces it too, shows the form's messages (tabs), and keeps the toolpath
// when it fails; the registry opens only the forms it knows.

#include "ui/toolpath_form_registry.h"

#include <gtest/gtest.h>

#include <memory>

#include "cad/pocket_test_support.h"
#include "cad/profile_form_test_support.h"
#include "generated/control_ids.h"
#include "generated/dialog_ids.h"
#include "generated/string_ids.h"
#include "machining/drovia_form.h"
#include "machining/imported_toolpath_form.h"
#include "machining/toolpath_manager.h"
#include "platform/services.h"
#include "platform/string_table.h"

namespace {

using pockettest::DrillFormTest;
using pockettest::PocketFormTest;
using profiletest::ProfileFormTest;

// The toolpath panel as the registry sees it: keeps each form shown, with
// the dialog and caption ids.
class RecordingFormPanel : public uiToolpathFormPanel {
public:
    bool ShowProfileForm(std::unique_ptr<uiProfileMachineForm> form, DialogId dialogId, StringId captionId) override
    {
        return keep(std::move(form), profile, dialogId, captionId);
    }
    bool ShowPocketForm(std::unique_ptr<uiPocketMachineForm> form, DialogId dialogId, StringId captionId) override
    {
        return keep(std::move(form), pocket, dialogId, captionId);
    }
    bool ShowDrillForm(std::unique_ptr<uiDrillForm> form, DialogId dialogId, StringId captionId) override
    {
        return keep(std::move(form), drill, dialogId, captionId);
    }
    bool ShowImportedForm(std::unique_ptr<uiImportedToolpathForm> form, DialogId dialogId,
                          StringId captionId) override
    {
        return keep(std::move(form), imported, dialogId, captionId);
    }
    bool ShowDroviaForm(std::unique_ptr<uiDroviaForm> form, DialogId dialogId, StringId captionId) override
    {
        return keep(std::move(form), drovia, dialogId, captionId);
    }

    // The panel owns the last form shown of each kind. A second form of the same kind replaces and
    // destroys the first, so a raw pointer kept to the first would dangle.
    std::unique_ptr<uiProfileMachineForm> profile;
    std::unique_ptr<uiPocketMachineForm> pocket;
    std::unique_ptr<uiDrillForm> drill;
    std::unique_ptr<uiImportedToolpathForm> imported;
    std::unique_ptr<uiDroviaForm> drovia;
    // Ids of the latest form shown, whatever its kind.
    DialogId dialog;
    StringId caption;

private:
    // The slot must have the same form type as the argument, which lets one body serve the five
    // overrides. It answers true, the panel's word that the form was shown.
    template <typename Form>
    bool keep(std::unique_ptr<Form> form, std::unique_ptr<Form>& into, DialogId dialogId, StringId captionId)
    {
        into = std::move(form);
        dialog = dialogId;
        caption = captionId;
        return true;
    }
};

}  // namespace

TEST_F(ProfileFormTest, TabMessagesAndTabsOnTheToolpath)
{
    auto form = newForm(0);
    form->OnUseTabs(true);
    // Drops whatever was reported before, so the count of one below belongs to this calculation
    // alone.
    messages.shown.clear();
    // Missing tabs bring a message, not a failure: the contour has none yet, so the toolpath is
    // still built, just without tabs.
    ASSERT_EQ(form->OnCalculate(), uiCalculation::Built);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.lastText(), appString(IDS_NO_TABS_ON_SELECTION));
    EXPECT_FALSE(previewOf(form->profile.toolpathId)->HasTabs());

    // With a tab on the drawn contour the first message no longer applies, and the zero thickness
    // is what gets reported instead.
    ASSERT_NE(square->AddTabAt({50, 0}), nullptr);
    form->OnEditChanged(IDC_PROFILE_TAB_THICKNESS, "0");
    messages.shown.clear();
    ASSERT_EQ(form->OnCalculate(), uiCalculation::Built);
    EXPECT_EQ(messages.lastText(), appString(IDS_INVALID_TAB_SETTINGS));

    form->OnEditChanged(IDC_PROFILE_TAB_THICKNESS, "2");
    messages.shown.clear();
    ASSERT_EQ(form->OnCalculate(), uiCalculation::Built);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(previewOf(form->profile.toolpathId)->HasTabs()) << "the tool-centre contour carries the tab";
    mcToolpath* toolpath = mcToolpathManager::Global().FindToolpath(form->profile.toolpathId);
    ASSERT_NE(toolpath, nullptr);
    const geBox3& bounds = toolpath->GetBounds();
    // Tabs leave parts of the cut higher, but the lowest point of the toolpath must still lie
    // below -4.9.
    EXPECT_LT(bounds.minZ, -4.9);

    // Recalculation shows the tab messages too, and keeps the GUID and place.
    uiToolpathFormRegistry registry;
    // Recalculation reaches the registry through this service slot. The slot is declared after the
    // registry, so it is destroyed first and does not outlive the object it was given.
    ScopedService<mcToolpathFormRegistry> slot(&registry);
    // The setting changes on the toolpath itself while the form still holds 2, so the message
    // below shows that recalculation works from the toolpath's stored values.
    toolpath->SetDouble("_ppdTabThickness", 0.0);
    messages.shown.clear();
    EXPECT_TRUE(mcToolpathManager::Global().Recalculate(toolpath, nullptr));
    EXPECT_EQ(messages.lastText(), appString(IDS_INVALID_TAB_SETTINGS));
    EXPECT_EQ(mcToolpathManager::Global().GetCount(), 1);
    // Looked up again by GUID because recalculation puts a new toolpath in place of the old one,
    // so the earlier pointer must not be used any more.
    toolpath = mcToolpathManager::Global().FindToolpath(form->profile.toolpathId);
    ASSERT_NE(toolpath, nullptr);

    // The opposite case: the thickness is valid again, but the drawn contour has no tab left to
    // carry it.
    square->RemoveAllTabs();
    toolpath->SetDouble("_ppdTabThickness", 2.0);
    messages.shown.clear();
    EXPECT_TRUE(mcToolpathManager::Global().Recalculate(toolpath, nullptr));
    EXPECT_EQ(messages.lastText(), appString(IDS_NO_TABS_ON_SELECTION));
    EXPECT_EQ(mcToolpathManager::Global().GetCount(), 1);
    EXPECT_NE(mcToolpathManager::Global().FindToolpath(form->profile.toolpathId), nullptr);
}

TEST_F(ProfileFormTest, RecalculationThatFailsKeepsTheToolpath)
{
    auto form = newForm(1);
    ASSERT_EQ(form->OnCalculate(), uiCalculation::Built);
    const GUID id = form->profile.toolpathId;
    uiToolpathFormRegistry registry;
    ScopedService<mcToolpathFormRegistry> slot(&registry);
    mcToolpath* toolpath = mcToolpathManager::Global().FindToolpath(id);
    // A first recalculation that succeeds shows that the set-up works, so the failure further down
    // can be put down to the shrunken rectangle.
    ASSERT_TRUE(mcToolpathManager::Global().Recalculate(toolpath, nullptr));
    EXPECT_EQ(mcToolpathManager::Global().IndexOf(id), 0);

    // The drawn rectangle shrinks below the tool: the rebuild fails, nothing is lost.
    square->Transform(geMatrix3::Scaling(0.05, 0.05));
    toolpath = mcToolpathManager::Global().FindToolpath(id);
    messages.shown.clear();
    EXPECT_FALSE(mcToolpathManager::Global().Recalculate(toolpath, nullptr));
    EXPECT_TRUE(messages.shown.empty()) << "no messages without a form";
    EXPECT_NE(mcToolpathManager::Global().FindToolpath(id), nullptr);
    EXPECT_NE(previewOf(id), nullptr);
}

TEST_F(ProfileFormTest, TheRegistryOpensTheProfileFormOnly)
{
    auto form = newForm(0);
    ASSERT_EQ(form->OnCalculate(), uiCalculation::Built);
    mcToolpath* toolpath = mcToolpathManager::Global().GetCurrentToolpath();
    // Without a panel nothing opens.
    uiToolpathFormRegistry registry;
    // The form name is a known one, so the refusal here comes from the lack of a panel.
    EXPECT_FALSE(registry.OpenForm("uiProfileMachineForm", IDD_PROFILE_FORM, IDS_PROFILE_TOOLPATH, *toolpath));
    RecordingFormPanel panel;
    registry.SetPanel(&panel);
    EXPECT_TRUE(registry.OpenForm("uiProfileMachineForm", IDD_PROFILE_FORM, IDS_PROFILE_TOOLPATH, *toolpath));
    ASSERT_TRUE(panel.profile);
    EXPECT_EQ(panel.profile->profile.toolpathId, toolpath->GetId());
    EXPECT_EQ(panel.caption, IDS_PROFILE_TOOLPATH);
    // A panel is set by now and the ids are those that worked above, so the name alone causes the
    // refusal.
    EXPECT_FALSE(registry.OpenForm("uiUnknownForm", IDD_PROFILE_FORM, IDS_PROFILE_TOOLPATH, *toolpath));
    EXPECT_FALSE(registry.RecalculateToolpath("uiDroviaForm", *toolpath, {}, nullptr));
    registry.CloseToolpathPanelForm();
    // The count runs over the whole test, so an extra refresh on opening the form or on a refused
    // call would fail here too.
    EXPECT_EQ(panelRefreshes, 1);
}

TEST_F(DrillFormTest, ANewFormAddsAtEveryCalculateAReEditReplaces)
{
    drawHoles();
    auto form = newForm(5.0, false);
    ASSERT_EQ(form->OnCalculate(), uiCalculation::Built);
    // The same form calculated again adds a second toolpath, because it holds no GUID that would
    // tell it which one to replace.
    ASSERT_EQ(form->OnCalculate(), uiCalculation::Built);
    mcToolpathManager& toolpaths = mcToolpathManager::Global();
    EXPECT_EQ(toolpaths.GetCount(), 2);
    EXPECT_TRUE(form->drilling.toolpathId.isNil()) << "a new form never takes the GUID";
    EXPECT_EQ(toolpaths.GetToolpath(0)->GetName(), "Drill 1");

    RecordingFormPanel panel;
    uiToolpathFormRegistry registry(&panel);
    ScopedService<mcToolpathFormRegistry> slot(&registry);
    // Kept as a value, since the toolpath object it is read from is replaced by the calculations
    // below.
    const GUID id = toolpaths.GetToolpath(0)->GetId();
    toolpaths.EditToolpath(0);
    // Refers to the panel's own slot, so the panel keeps ownership and the form lives as long as
    // the panel holds it.
    std::unique_ptr<uiDrillForm>& opened = panel.drill;
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(panel.dialog, IDD_DRILL_FORM);
    EXPECT_EQ(panel.caption, IDS_DRILLING_TOOLPATH);
    EXPECT_EQ(opened->drilling.toolpathId, id);
    EXPECT_EQ(opened->drilling.cutDepth, 5.0);
    opened->OnInitDialog();
    // The toolpath was first cut at 5. The edit to 7 must show up as a lowest point of -7 at index
    // 0, which proves that the new cut took the old one's place.
    opened->OnEditChanged(IDC_PROFILE_CUT_DEPTH, "7");
    ASSERT_EQ(opened->OnCalculate(), uiCalculation::Built);
    // Calculated twice, in contrast to the new form above: the re-edit carries the toolpath's
    // GUID, so the count stays at 2.
    ASSERT_EQ(opened->OnCalculate(), uiCalculation::Built);
    EXPECT_EQ(toolpaths.GetCount(), 2);
    EXPECT_EQ(toolpaths.IndexOf(id), 0) << "same place, same GUID";
    EXPECT_NEAR(toolpaths.GetToolpath(0)->GetBounds().minZ, -7.0, 1e-4);
    EXPECT_NE(document.FindToolpathPreview(id), nullptr);

    // Recalculation without a form replaces it again.
    EXPECT_TRUE(toolpaths.Recalculate(toolpaths.GetToolpath(0), nullptr));
    EXPECT_EQ(toolpaths.IndexOf(id), 0);
    EXPECT_EQ(toolpaths.GetCount(), 2);
}

TEST_F(PocketFormTest, ReEditAndRecalculationGoThroughTheRegistry)
{
    kxCadContour* square = addSelected(makeRectangleObject(10, 10, 60, 50));
    auto form = newForm(3.0);
    form->OnClearance(true);
    form->OnEditChanged(IDC_POCKET_RASTER_ANGLE, "30");
    ASSERT_EQ(form->OnCalculate(), uiCalculation::Built);
    const GUID id = form->pocket.toolpathId;
    // Emptied here so that the one selected object found after the edit must come from the re-edit
    // itself.
    document.selection.DeselectAll();

    RecordingFormPanel panel;
    uiToolpathFormRegistry registry(&panel);
    ScopedService<mcToolpathFormRegistry> slot(&registry);
    mcToolpathManager& toolpaths = mcToolpathManager::Global();
    toolpaths.EditToolpath(toolpaths.IndexOf(id));
    std::unique_ptr<uiPocketMachineForm>& opened = panel.pocket;
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(panel.dialog, IDD_POCKET_FORM);
    EXPECT_EQ(panel.caption, IDS_POCKET_TOOLPATH);
    EXPECT_EQ(opened->pocket.toolpathId, id);
    EXPECT_TRUE(opened->pocket.doRaster);
    EXPECT_EQ(opened->pocket.rasterAngleDeg, 30.0);
    EXPECT_EQ(opened->pocket.cutDepth, 3.0);
    ASSERT_NE(opened->GetTool(), nullptr);
    // Changing the form's tool must leave the toolpath's alone until Calculate, so the two
    // pointers have to differ.
    EXPECT_NE(opened->GetTool(), toolpaths.FindToolpath(id)->GetTool()) << "a copy";
    EXPECT_EQ(document.selection.GetCount(), 1) << "the vectors are selected again";
    opened->OnInitDialog();
    EXPECT_TRUE(opened->Controls().Control(IDC_POCKET_RASTER.value).checked) << "its own values, not the last";

    // Recalculation replaces in place; it fails, keeping the toolpath, when
    // the vectors are gone.
    EXPECT_TRUE(toolpaths.Recalculate(toolpaths.FindToolpath(id), nullptr));
    EXPECT_EQ(toolpaths.GetCount(), 1);
    EXPECT_EQ(toolpaths.IndexOf(id), 0);
    // Deselecting comes first so that the selection no longer refers to the contour. RemoveObject
    // then hands the contour back to the caller, which deletes it, and square must not be used
    // afterwards.
    document.selection.DeselectAll();
    delete document.layers.GetActiveLayer()->RemoveObject(square);
    messages.shown.clear();
    EXPECT_FALSE(toolpaths.Recalculate(toolpaths.FindToolpath(id), nullptr));
    EXPECT_TRUE(messages.shown.empty()) << "no messages without a form";
    EXPECT_NE(toolpaths.FindToolpath(id), nullptr);
}
