// The tab tool on a real view over a design with an undo manager: clicks
// add and delete tabs, drags move them, Shift selects, every edit is one
// "Edit Tabs" step that undo takes back exactly; and the document's tab
// placement on the selection.

#include "cad/tab_tool.h"

#include <gtest/gtest.h>

#include "cad/cad_contour.h"
#include "cad/cad_layer.h"
#include "cad/cad_object_group.h"
#include "cad/toolpath_tab.h"
#include "core/session_state.h"
#include "generated/string_ids.h"
#include "platform/string_table.h"
#include "select_test_support.h"
#include "support/recording_message_service.h"
#include "view_test_support.h"

namespace {

// A toolpath-panel form that records its ending.
class RecordingPanelForm : public kxToolpathPanelForm {
public:
    // Counting the calls instead of setting a flag lets a test tell one ending from two.
    void OnToolDeactivated() override { ++ended; }
    int ended = 0;
};

// Stands in for the application frame and hands out whatever form a test puts in panelForm. It
// starts null, so tests that don't set it run the tool with no panel form at all.
class PanelFrame : public TestFrame {
public:
    kxToolpathPanelForm* GetToolpathPanelForm() override { return panelForm; }
    kxToolpathPanelForm* panelForm = nullptr;
};

class TabToolTest : public testing::Test {
protected:
    TabToolTest()
    {
        // The select tool is registered too, because the deactivation test needs another tool to
        // switch to.
        document.tools.AddTool(std::make_unique<kxSelectTool>("kxSelectTool", &document, false, true));
        auto owned = std::make_unique<kxToolpathTabTool>(&document);
        // The raw pointer has to be taken before the move, which leaves `owned` empty. It lets the
        // tests call the mouse handlers directly.
        tool = owned.get();
        document.tools.AddTool(std::move(owned));
        view.SetWindow(&window);
        view.SetViewSize(200, 100);
        // At this scale 10 pixels are one world unit, so a point rounded to whole pixels can be
        // off by 0.05 in x or y. That is where the 0.05 tolerances below come from.
        view.SetViewState({-6.0, -4.0}, 10.0);
        document.firstView = &view;
        layer = new kxCadLayer("Layer 1");
        document.layers.AddLayer(layer, -1);
        square = makeRectangleObject(0, 0, 10, 5);
        layer->AddObject(square);
        // Tabs go only on selected vectors, so the square is selected here and a test can click it
        // straight away.
        document.selection.AddObject(square);
        document.tools.SetActiveTool(kxToolpathTabTool::kName, &view);
        view.PaintAll();
    }
    // Runs before the members are destroyed, so the selection is emptied while the document and
    // its objects still exist.
    ~TabToolTest() override { document.selection.DeselectAll(); }

    // Builds the event from a whole pixel and derives the world point from it, so both describe
    // the same rounded position. The const_cast is needed only because this helper is const and
    // the event takes a non-const view.
    kxMouseEvent at(const QPoint& pixel, int flags = 0) const
    {
        return {const_cast<kxCadImageView*>(&view), flags, pixel.x(), pixel.y(), view.PixelToWorld(pixel)};
    }
    QPoint pixelOf(const gePoint2& world) const { return view.WorldToPixelPoint(world); }
    // Press and move carry the left button flag, while release leaves it out because the button is
    // up by then.
    void press(const QPoint& pixel, int flags = 0) { tool->OnLButtonDown(at(pixel, flags | kxMouseLeftButton)); }
    void move(const QPoint& pixel, int flags = 0) { tool->OnMouseMove(at(pixel, flags | kxMouseLeftButton)); }
    void release(const QPoint& pixel, int flags = 0) { tool->OnLButtonUp(at(pixel, flags)); }
    void click(const gePoint2& world, int flags = 0)
    {
        press(pixelOf(world), flags);
        release(pixelOf(world), flags);
    }
    // The contour now drawn with the square's GUID (undo replaces objects).
    kxCadContour* current(const GUID& id)
    {
        // After an undo the `square` pointer must not be used, so tests save the GUID first and
        // look the object up here. The result is null if no object on the layer has the id, or if
        // the one that does is not a contour.
        for (kxCadObject* object : layer->GetObjects().GetObjects()) {
            if (object->GetId() == id) {
                return dynamic_cast<kxCadContour*>(object);
            }
        }
        return nullptr;
    }
    std::vector<gePoint2> tabPoints(kxCadContour* contour)
    {
        std::vector<gePoint2> points;
        for (const kxToolpathTab* tab : contour->GetTabs()) {
            points.push_back(tab->GetPoint(contour->GetContour()));
        }
        return points;
    }

    // Members are destroyed in reverse order: each service slot is declared after the object it
    // points to and before the document, so the services stay registered until the document and
    // view are gone.
    ScopedSessionState session;
    TestApplication app;
    TestInputState input;
    RecordingPoster poster;
    PanelFrame frame;
    RecordingMessageService messages;
    ScopedService<kxCadApplication> appSlot{&app};
    ScopedService<kxInputState> inputSlot{&input};
    ScopedService<CommandPoster> posterSlot{&poster};
    ScopedService<kxCadFrame> frameSlot{&frame};
    ScopedConfigHome config;
    DesignDocument document;
    RecordingWindow window;
    kxCadImageView view{&document};
    kxToolpathTabTool* tool = nullptr;
    kxCadLayer* layer = nullptr;
    kxCadContour* square = nullptr;
};

}  // namespace

TEST_F(TabToolTest, AClickAddsATabAndAnotherDeletesItEachOneUndoStep)
{
    EXPECT_TRUE(sessionState().display.showToolpathTabs) << "the tool shows the tabs";
    const GUID id = square->GetId();
    // One pixel above the bottom edge, so the check on y below shows that the tab is put on the
    // vector and not at the mouse.
    click({4.0, 0.1});
    ASSERT_EQ(square->GetTabCount(), 1);
    const gePoint2 placed = tabPoints(square).front();
    EXPECT_NEAR(placed.x, 4.0, 0.05);
    EXPECT_NEAR(placed.y, 0.0, 1e-9) << "at the nearest point of the vector";
    EXPECT_EQ(document.undo.GetUndoCount(), 1);
    ASSERT_NE(document.undo.GetUndoText(), nullptr);
    EXPECT_EQ(*document.undo.GetUndoText(), appString(IDS_UNDO_EDIT_TABS));
    EXPECT_TRUE(square->IsSelected()) << "a plain click keeps the selection";

    click(placed);
    EXPECT_EQ(square->GetTabCount(), 0) << "a click on a tab deletes it";
    EXPECT_EQ(document.undo.GetUndoCount(), 2);

    // Undo steps are taken back newest first: the first undo reverses the deletion, the second the
    // adding.
    ASSERT_TRUE(document.undo.Undo(&document));
    kxCadContour* restored = current(id);
    ASSERT_NE(restored, nullptr);
    ASSERT_EQ(restored->GetTabCount(), 1);
    EXPECT_EQ(tabPoints(restored).front(), placed) << "undo brings the tab back exactly";
    ASSERT_TRUE(document.undo.Undo(&document));
    EXPECT_EQ(current(id)->GetTabCount(), 0);
}

TEST_F(TabToolTest, ADragMovesTheTabToTheNearestPointOfTheRelease)
{
    const GUID id = square->GetId();
    // Adding the tab directly on the contour records no undo step, so the count of 1 below belongs
    // to the drag alone, however many moves it had.
    kxToolpathTab* tab = square->AddTabAt({3.0, 0.0});
    ASSERT_NE(tab, nullptr);
    // A copy, because the drag changes the tab and undo replaces its contour. The stored position
    // is compared without a tolerance at the end.
    const kxToolpathTab before = *tab;
    const QPoint from = pixelOf({3.0, 0.0});
    press(from);
    EXPECT_EQ(tool->GetDraggedTab(), tab);
    move(from + QPoint(10, 0));
    // 20 pixels right is 2 units, so the tab goes from x = 3 to x = 5. The 2 pixels of y put the
    // release 0.2 units off the edge, and the tab must still land on it.
    const QPoint to = from + QPoint(20, 2);  // a little off the line
    move(to);
    release(to);
    ASSERT_EQ(square->GetTabCount(), 1);
    const gePoint2 moved = tabPoints(square).front();
    EXPECT_NEAR(moved.x, 5.0, 0.05);
    EXPECT_NEAR(moved.y, 0.0, 1e-9);
    EXPECT_EQ(tool->GetDraggedTab(), nullptr);
    EXPECT_EQ(document.undo.GetUndoCount(), 1);

    ASSERT_TRUE(document.undo.Undo(&document));
    kxCadContour* restored = current(id);
    ASSERT_EQ(restored->GetTabCount(), 1);
    EXPECT_EQ(restored->GetTabs().front()->GetSpanIndex(), before.GetSpanIndex());
    EXPECT_EQ(restored->GetTabs().front()->GetParameter(), before.GetParameter());
}

TEST_F(TabToolTest, ShiftClicksSelectAndUnselectedVectorsTakeNoTabs)
{
    // On the layer but not in the selection, unlike the square.
    kxCadContour* other = makeRectangleObject(0, 7, 10, 3);
    layer->AddObject(other);

    click({4.0, 7.0});
    EXPECT_EQ(other->GetTabCount(), 0) << "not selected: nothing";
    EXPECT_FALSE(other->IsSelected());
    EXPECT_TRUE(square->IsSelected());

    // Shift toggles: the selected square drops out here, and the next click brings the other
    // rectangle in. Neither counts as an edit, so the undo count stays 0.
    click({4.0, 0.0}, kxMouseShift);
    EXPECT_EQ(square->GetTabCount(), 0) << "Shift selects, adds nothing";
    EXPECT_FALSE(square->IsSelected());
    click({4.0, 7.0}, kxMouseShift);
    EXPECT_TRUE(other->IsSelected());
    EXPECT_EQ(document.undo.GetUndoCount(), 0);

    // A release 5 pixels off the press is no click.
    const QPoint pressAt = pixelOf({6.0, 7.0});
    // The other rectangle is selected by now, so a plain click here would add a tab. Only the
    // distance between press and release prevents it.
    press(pressAt);
    release(pressAt + QPoint(5, 0));
    EXPECT_EQ(other->GetTabCount(), 0);
    EXPECT_EQ(document.undo.GetUndoCount(), 0);
}

TEST_F(TabToolTest, HitKindsAndCursors)
{
    square->AddTabAt({3.0, 0.0});
    gePoint2 out;
    const double tolerance = 0.4;
    // The probe is about 0.14 from the tab and 0.1 from the edge, so both are within the tolerance
    // and the tab wins. The point returned is the tab's own, x = 3, not the probe's 3.1.
    EXPECT_EQ(tool->HitTestPoint(&view, {3.1, 0.1}, tolerance, document.layers, document.selection, &out),
              kxToolpathTabTool::kHitTab);
    EXPECT_NEAR(out.x, 3.0, 1e-9);
    // Four units from the tab but 0.1 from the edge, so the vector is hit and the point returned
    // lies on it.
    EXPECT_EQ(tool->HitTestPoint(&view, {7.0, 0.1}, tolerance, document.layers, document.selection, &out), 2);
    EXPECT_NEAR(out.y, 0.0, 1e-9);
    // The middle of the square, 2.5 from the nearest edge and so far outside the tolerance.
    EXPECT_EQ(tool->HitTestPoint(&view, {5.0, 2.5}, tolerance, document.layers, document.selection, &out), 0);
    // Calls the handler directly because move() would add the left button flag, and this is
    // hovering, not dragging.
    tool->OnMouseMove(at(pixelOf({7.0, 0.0})));
    EXPECT_EQ(window.cursor, kxCursorTabOverVector);
    tool->OnMouseMove(at(pixelOf({3.0, 0.0})));
    EXPECT_EQ(window.cursor, kxCursorTabOverTab);
    tool->OnMouseMove(at(pixelOf({5.0, 2.5})));
    EXPECT_EQ(window.cursor, kxCursorTabElsewhere);
}

TEST_F(TabToolTest, DeactivationHidesTheTabsAndEndsThePanelForm)
{
    RecordingPanelForm form;
    frame.panelForm = &form;
    // Activating the select tool is what deactivates the tab tool.
    document.SelectSelectTool(0, false);
    EXPECT_FALSE(sessionState().display.showToolpathTabs);
    EXPECT_EQ(form.ended, 1);
    // The form is a local of this test and the frame outlives it, so the pointer is cleared before
    // the form goes away.
    frame.panelForm = nullptr;
    document.tools.SetActiveTool(kxToolpathTabTool::kName, &view);
    EXPECT_TRUE(sessionState().display.showToolpathTabs);
}

TEST_F(TabToolTest, PlacingTabsOnTheSelectionIsOneUndoStep)
{
    // The fixture selected the square, and the refusal with its message needs an empty selection.
    document.selection.DeselectAll();
    EXPECT_FALSE(document.AddTabsToSelection(30.0, 2, 0, false));
    EXPECT_EQ(messages.lastText(), appString(IDS_NO_VECTORS_SELECTED));

    kxCadContour* other = makeRectangleObject(0, 7, 10, 3);
    layer->AddObject(other);
    auto* group = new kxCadObjectGroup();
    // This rectangle is reachable only through its group, so the count on the group shows that
    // placement goes down into groups.
    group->AddObject(makeRectangleObject(20, 0, 4, 4));
    layer->AddObject(group);
    // The casts give the three different pointer types one common type, without which the braced
    // list would not compile.
    for (kxCadObject* object : {static_cast<kxCadObject*>(square), static_cast<kxCadObject*>(other),
                                static_cast<kxCadObject*>(group)}) {
        document.selection.AddObject(object);
    }
    // Drops the message from the refused call, so the later check for no messages covers only the
    // successful one.
    messages.shown.clear();
    EXPECT_TRUE(document.AddTabsToSelection(30.0, 2, 0, false));
    EXPECT_EQ(square->GetTabCount(), 2);
    EXPECT_EQ(other->GetTabCount(), 2);
    EXPECT_EQ(group->CountTabs(), 2);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(document.undo.GetUndoCount(), 1) << "one step";
    EXPECT_EQ(*document.undo.GetUndoText(), appString(IDS_UNDO_EDIT_TABS));

    // Spacing 0 and counts 0 remove them all, again in one step.
    EXPECT_TRUE(document.AddTabsToSelection(0.0, 0, 0, false));
    EXPECT_EQ(square->GetTabCount(), 0);
    EXPECT_EQ(group->CountTabs(), 0);
    EXPECT_EQ(document.undo.GetUndoCount(), 2);
    // Read before the undo, after which `square` may no longer be the object on the layer.
    const GUID squareId = square->GetId();
    ASSERT_TRUE(document.undo.Undo(&document));
    EXPECT_EQ(current(squareId)->GetTabCount(), 2) << "undo puts the tabs back";
}
