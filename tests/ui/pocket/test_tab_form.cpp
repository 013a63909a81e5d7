// The holding-tab form: the hand-over from the profile form and back, the
// select tool ending it like Close, "Delete All Tabs", the question on
// text; and the tab tool on the design itself, whose edits mark it modified.

#include "cad/tab_form.h"
#include "core/session_state.h"

#include <gtest/gtest.h>

#include <QPushButton>

#include "app/brantol_cad_doc.h"
#include "cad/cad_contour.h"
#include "cad/cad_layer.h"
#include "cad/profile_form.h"
#include "cad/tab_tool.h"
#include "cad/toolpath_tab.h"
#include "cad/view.h"
#include "cad/view_test_support.h"
#include "generated/control_ids.h"
#include "generated/dialog_ids.h"
#include "generated/string_ids.h"
#include "platform/services.h"
#include "platform/string_table.h"
#include "cad/pocket_test_support.h"
#include "support/tool_builders.h"
#include "text/text_block.h"
#include "text/ttf_font.h"
#include "ui/tab_form_widget.h"
#include "ui/task_panel.h"

namespace {

// The test design with the select and tab tools, and text conversion recorded.
class TabDocument : public TestDocument {
public:
    // Counts the call and converts nothing. The false result leaves the text in place, so a test
    // can tell whether the conversion was asked for without needing its outcome.
    bool ConvertTextToCurves(kxCadImageView*) override
    {
        ++conversions;
        return false;
    }
    int conversions = 0;
};

class PanelFrame : public TestFrame {
public:
    // Null until a test sets it, which means that no form is open in the panel.
    kxToolpathPanelForm* GetToolpathPanelForm() override { return panelForm; }
    kxToolpathPanelForm* panelForm = nullptr;
};

class TabFormTest : public ::testing::Test {
protected:
    TabFormTest()
    {
        fixture.environment.activeDocument = [this] { return &document; };
        // Both tools have to be in the list before one is made active by name. The select tool
        // starts out active, so a later switch to the tab tool is the form's doing.
        document.tools.AddTool(std::make_unique<kxSelectTool>("kxSelectTool", &document, false, true));
        document.tools.AddTool(std::make_unique<kxToolpathTabTool>(&document));
        document.tools.SetActiveTool("kxSelectTool", nullptr);
        square = fixture.addSelected(makeRectangleObject(10, 10, 60, 50));
        // Stands in for the panel: it takes the ownership of the profile form handed back, and a
        // filled "rebuilt" is how the tests know that Close returned one.
        panel.showProfileForm = [this](std::unique_ptr<uiProfileMachineForm> form) {
            rebuilt = std::move(form);
            return true;
        };
    }
    // A destructor's body runs before the members go, so the selection lets go of the square while
    // both still exist.
    ~TabFormTest() override { document.selection.DeselectAll(); }

    pockettest::FormFixture fixture;
    // Refers into the fixture and so must be declared after it.
    TestDocument& document = fixture.document;
    TestApplication app;
    PanelFrame frame;
    // Declared after the objects they publish, so the slots are withdrawn before those are
    // destroyed.
    ScopedService<kxCadApplication> appSlot{&app};
    ScopedService<kxCadFrame> frameSlot{&frame};
    kxCadContour* square = nullptr;
    std::unique_ptr<uiProfileMachineForm> rebuilt;

    // The tab form's way to the toolpath panel, installed while the test runs.
    uiTabFormPanel panel;
    ScopedService<uiTabFormPanel> panelSlot{&panel};
};

}  // namespace

TEST_F(TabFormTest, EditTabsThenCloseGivesBackTheSameProfileForm)
{
    auto profile = std::make_unique<uiProfileMachineForm>();
    profile->OnInitDialog();
    profile->SetTool(testtool::endMill(6.0, true, "Six"));
    profile->OnEditChanged(IDC_PROFILE_CUT_DEPTH, "4.5");
    profile->OnProfileType(1);
    ASSERT_EQ(profile->OnCalculate(), uiCalculation::Built);
    profile->OnUseTabs(true);
    profile->OnEditChanged(IDC_PROFILE_NAME, "Outline");
    // Kept to recognise the toolpath later: the rebuilt form must carry the same id, not a new
    // one.
    const GUID id = profile->profile.toolpathId;

    // The profile form passes its record on and is then deleted, so whatever the rebuilt form
    // shows further down travelled through the tab form.
    uiTabForm tabs(profile->OnEditTabs());
    profile.reset();
    tabs.OnInitDialog();
    // Opening the form switches the tool and makes the tabs visible in the session's display
    // settings.
    EXPECT_TRUE(document.IsToolActive("kxToolpathTabTool"));
    EXPECT_TRUE(sessionState().display.showToolpathTabs);
    EXPECT_EQ(tabs.tabs.tabDistance, 200.0) << "the tab record's default in millimetres";

    tabs.OnClose();
    EXPECT_TRUE(document.IsToolActive("kxSelectTool")) << "Close returns to the select tool";
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(tabs.HandOver(), nullptr) << "the profile form owns the record now";
    rebuilt->OnInitDialog();
    EXPECT_EQ(rebuilt->profile.toolpathName, "Outline");
    // The fields cover what was set before the calculation and what was set after it, such as the
    // name, so edits not yet calculated must survive as well.
    EXPECT_EQ(rebuilt->profile.toolpathId, id);
    EXPECT_EQ(rebuilt->profile.cutDepth, 4.5);
    EXPECT_EQ(rebuilt->profile.profileType, 1);
    EXPECT_TRUE(rebuilt->profile.useTabs);
    EXPECT_TRUE(rebuilt->Controls().Control(IDC_SHOW_2D_PREVIEWS.value).checked) << "Add tabs to toolpath";
    ASSERT_NE(rebuilt->GetTool(), nullptr);
    EXPECT_STREQ(rebuilt->GetTool()->GetName(), "Six");
    // The record has already been given away; a second hand-over would put something else, or
    // null, into "rebuilt".
    tabs.OnClose();
    EXPECT_NE(rebuilt, nullptr) << "closed once";

    // Tabs placed meanwhile go into the rebuilt form's toolpath, in place.
    square->AddTabAt({40, 10});
    fixture.messages.shown.clear();
    ASSERT_EQ(rebuilt->OnCalculate(), uiCalculation::Built);
    // Still one toolpath under the old id: calculating again replaces it and adds none.
    EXPECT_EQ(mcToolpathManager::Global().GetCount(), 1);
    EXPECT_EQ(mcToolpathManager::Global().GetToolpath(0)->GetId(), id);
}

TEST_F(TabFormTest, DeleteAllTabsNeedsASelectionAndIsOneUndoStep)
{
    uiTabForm tabs;
    tabs.OnInitDialog();
    square->AddTabAt({40, 10});
    square->AddTabAt({70, 30});
    document.selection.DeselectAll();
    // The tabs exist but their vector is not selected, so the form must give the message, keep
    // both tabs and record no undo state.
    tabs.OnDeleteAllTabs();
    EXPECT_EQ(fixture.messages.lastText(), appString(IDS_NO_VECTORS_SELECTED));
    EXPECT_EQ(square->GetTabCount(), 2);
    EXPECT_TRUE(document.undoStates.empty());

    document.selection.AddObject(square);
    tabs.OnDeleteAllTabs();
    EXPECT_EQ(square->GetTabCount(), 0);
    // Two tabs go, yet the vector's state is stored once, between the two marks that make it a
    // single undo step.
    ASSERT_EQ(document.undoStates.size(), 3u) << "begin, the vector's state, end";
    EXPECT_EQ(document.undoStates.front()->GetTextId(), IDS_UNDO_EDIT_TABS);

    // Opened alone, Close lays the toolpath panel out again.
    tabs.OnClose();
    // No profile form opened this one, so there is none to give back and the panel is refreshed
    // instead.
    EXPECT_EQ(rebuilt, nullptr);
    EXPECT_EQ(fixture.panelRefreshes, 1);
}

// The select tool chosen while the form is shown ends it as Close does.
TEST_F(TabFormTest, TheSelectToolClosesTheForm)
{
    auto profile = std::make_unique<uiProfileMachineForm>();
    profile->OnInitDialog();
    profile->SetTool(testtool::endMill(6.0));
    auto* widget = new uiTabFormWidget(std::make_unique<uiTabForm>(profile->OnEditTabs()));
    ASSERT_TRUE(widget->Create(IDD_TAB_FORM.value, nullptr));
    // The frame now reports the widget as the open form, as it would be in the program; otherwise
    // the select tool would have no form to end.
    frame.panelForm = widget;
    EXPECT_TRUE(document.IsToolActive("kxToolpathTabTool"));
    ASSERT_NE(uiFindControl<QPushButton>(widget, IDC_TAB_FORM_DELETE_ALL.value), nullptr);

    document.SelectSelectTool(0, false);
    EXPECT_NE(rebuilt, nullptr) << "the profile form comes back";
    EXPECT_FALSE(sessionState().display.showToolpathTabs);
    frame.panelForm = nullptr;  // the panel forgets the form before it goes
    delete widget;
    EXPECT_TRUE(document.IsToolActive("kxSelectTool"));
}

TEST_F(TabFormTest, AClickOnTextAsksBeforeConvertingIt)
{
    TabDocument design;
    // The active document is now this local design and no longer the fixture's, so the question
    // and the conversion concern the text made below.
    fixture.environment.activeDocument = [&design] { return &design; };
    design.tools.AddTool(std::make_unique<kxSelectTool>("kxSelectTool", &design, false, true));
    auto owned = std::make_unique<kxToolpathTabTool>(&design);
    // Taken before the tool moves into the list, which owns it from then on; the test sends the
    // mouse events through this pointer.
    kxToolpathTabTool* tool = owned.get();
    design.tools.AddTool(std::move(owned));
    RecordingWindow window;
    kxCadImageView view(&design);
    view.SetWindow(&window);
    view.SetViewSize(400, 200);
    view.SetViewState({-5.0, -5.0}, 4.0);
    design.firstView = &view;
    auto* layer = new kxCadLayer("Layer 1");
    design.layers.AddLayer(layer, -1);
    std::unique_ptr<txtTtfFont> font(
        txtTtfFont::FromFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, "DejaVu Sans", 400, false, 10.0));
    ASSERT_NE(font, nullptr);
    // In this typeface "I" is a plain upright bar, so the left side of its box is the outline
    // itself. Half way up an "A" the same point would miss the letter.
    auto* text = new txtBlock("I", *font, 0, 0, gePoint2{1, 0}, false);
    ASSERT_TRUE(text->PlaceAtHeight(20.0, {0, 0}, txtJustifyLeft));
    layer->AddObject(text);
    design.selection.AddObject(text);
    design.tools.SetActiveTool(kxToolpathTabTool::kName, &view);

    // A point on the letter's outline: its left edge half way up.
    const geBox2& box = text->GetBounds();
    const gePoint2 onEdge{box.minX, (box.minY + box.maxY) / 2};
    const QPoint pixel = view.WorldToPixelPoint(onEdge);
    fixture.messages.answers = {IDNO};
    // An event carries the place twice, in pixels and in world units. Both come from one point
    // through the view, so they agree whichever the tool uses.
    tool->OnLButtonDown({&view, kxMouseLeftButton, pixel.x(), pixel.y(), onEdge});
    tool->OnLButtonUp({&view, 0, pixel.x(), pixel.y(), onEdge});
    ASSERT_EQ(fixture.messages.shown.size(), 1u);
    EXPECT_EQ(fixture.messages.lastText(), appString(IDS_UNABLE_TO_ADD_TABS_TO_TEXT));
    EXPECT_EQ(design.conversions, 0) << "No changes nothing";
    EXPECT_TRUE(design.undoStates.empty());

    // The same click again, answered Yes this time, asks for the conversion once. As the override
    // converts nothing, the count is all there is to check.
    fixture.messages.answers = {IDYES};
    tool->OnLButtonDown({&view, kxMouseLeftButton, pixel.x(), pixel.y(), onEdge});
    tool->OnLButtonUp({&view, 0, pixel.x(), pixel.y(), onEdge});
    EXPECT_EQ(design.conversions, 1);
    // The text must leave the selection and the tab tool must be put down while the design and its
    // view still exist.
    design.selection.DeselectAll();
    design.tools.SetActiveTool("kxSelectTool", nullptr);
}

// On the design itself, a tab edit is an undo step that marks it modified.
TEST(TabToolOnTheDesign, AnEditMarksTheDesignModified)
{
    RecordingMessageService messages;
    ScopedConfigHome config;
    TestApplication app;
    ScopedService<kxCadApplication> appSlot{&app};
    BrantolCadDoc design;
    auto* layer = new kxCadLayer("Layer 1");
    design.GetLayerManager().AddLayer(layer, -1);
    // The layer and the square are added directly, without an undo step, so the design still
    // counts as unmodified before the click.
    kxCadContour* square = makeRectangleObject(0, 0, 10, 5);
    layer->AddObject(square);
    design.GetSelection().AddObject(square);
    RecordingWindow window;
    kxCadImageView view(&design);
    view.SetWindow(&window);
    view.SetViewSize(200, 100);
    view.SetViewState({-6.0, -4.0}, 10.0);
    design.GetToolList().SetActiveTool(kxToolpathTabTool::kName, &view);
    auto* tool = dynamic_cast<kxToolpathTabTool*>(design.GetToolList().GetActiveTool());
    ASSERT_NE(tool, nullptr) << "the design's tab tool is the real one";
    EXPECT_FALSE(design.IsModified());
    // Lies on the side of the rectangle along y = 0, which starts at the corner (0, 0).
    const gePoint2 onEdge{4.0, 0.0};
    const QPoint pixel = view.WorldToPixelPoint(onEdge);
    tool->OnLButtonDown({&view, kxMouseLeftButton, pixel.x(), pixel.y(), onEdge});
    tool->OnLButtonUp({&view, 0, pixel.x(), pixel.y(), onEdge});
    // Pressing and releasing at one point adds a single tab, and that edit alone must turn the
    // modified state on.
    EXPECT_EQ(square->GetTabCount(), 1);
    EXPECT_TRUE(design.IsModified());
    design.GetSelection().DeselectAll();
    design.GetToolList().SetActiveTool("kxSelectTool", nullptr);
}
