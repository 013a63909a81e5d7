// The node editing tool driven by tool events and keys: clicks, drags and
// bands on handles, snapping, Alt, one object at a time, menus and keys.

#include "cad/cad_object_group.h"
#include "generated/string_ids.h"
#include "node_tool_support.h"

namespace {

TEST_F(NodeToolTest, APressAndReleaseOnAHandleLeavesContourAndHistoryAlone)
{
    kxCadContour* object = edit(makeRectangleObject(0, 0, 10, 10));
    const std::vector<uint8_t> before = storeObject(object);
    // Within 4 pixels (0.4 world units) of the press.
    drag({10, 10}, {10.3, 10.2});
    EXPECT_EQ(storeObject(object), before);
    EXPECT_EQ(document.undo.GetUndoCount(), 0);
    EXPECT_EQ(handles()->HandleAt(2)->position, gePoint2(10, 10));
    EXPECT_TRUE(handles()->HandleAt(2)->selected);
    EXPECT_FALSE(nodeTool->IsMoving());
}

TEST_F(NodeToolTest, ADragRecordsOneNodeEditingStepAndDeselectsWhatThePressSelected)
{
    kxCadContour* object = edit(makeRectangleObject(0, 0, 10, 10));
    object->SetFlag64(true);
    const std::vector<uint8_t> before = storeObject(object);
    const int changes = object->GetChangeCount();
    drag({10, 10}, {12, 13});
    EXPECT_EQ(object->GetContour()->GetSpanByIndex(2)->start.XY(), gePoint2(12, 13));
    EXPECT_EQ(object->GetContour()->GetSpanByIndex(1)->end.XY(), gePoint2(12, 13));
    EXPECT_EQ(document.undo.GetUndoCount(), 1);
    EXPECT_EQ(undoText(), "Node Editing");
    EXPECT_FALSE(object->GetFlag64());
    EXPECT_EQ(object->GetChangeCount(), changes + 1);
    EXPECT_EQ(handles()->GetSelectedCount(), 0);
    // The selection's bounds follow the edit.
    EXPECT_EQ(document.selection.GetBounds(), geBox2({0, 0}, {12, 13}));

    // An already selected handle keeps its selection through a drag.
    selectHandles({{0, 0}, {12, 13}});
    drag({0, 0}, {-1, 0});
    EXPECT_EQ(handles()->GetSelectedCount(), 2);
    EXPECT_EQ(objectById(object->GetId())->GetContour()->GetStartPoint().XY(), gePoint2(-1, 0));
    EXPECT_EQ(objectById(object->GetId())->GetContour()->GetSpanByIndex(2)->start.XY(), gePoint2(11, 13));

    // Undo twice: the object's record comes back byte for byte.
    const GUID id = object->GetId();
    ASSERT_TRUE(document.undo.Undo(&document));
    ASSERT_TRUE(document.undo.Undo(&document));
    EXPECT_EQ(storeObject(objectById(id)), before);
}

TEST_F(NodeToolTest, AltLocksTheDragToTheDominantAxis)
{
    kxCadContour* object = edit(makeRectangleObject(0, 0, 10, 10));
    input.alt = true;
    drag({10, 10}, {13, 11});
    EXPECT_EQ(object->GetContour()->GetSpanByIndex(2)->start.XY(), gePoint2(13, 10));
    drag({0, 0}, {1, -3});
    EXPECT_EQ(objectById(object->GetId())->GetContour()->GetStartPoint().XY(), gePoint2(0, -3));
}

TEST_F(NodeToolTest, ASingleControlPointSnapsWithItsNodeAsReference)
{
    ReferenceSnap snap;
    ScopedService<kxSnapService> snapSlot(&snap);
    kxCadContour* object = edit(PathBuilder({0, 0}).bezier({3, 5}, {7, 5}, {10, 0}).object());
    snap.kind = kxSnapNode;
    snap.target = {8, 8};
    drag({7, 5}, {7.5, 7.5});
    ASSERT_FALSE(snap.references.empty());
    EXPECT_EQ(snap.references.back(), gePoint2(10, 0));
    EXPECT_EQ(object->GetContour()->GetFirstSpan()->GetControlPoint(1), gePoint2(8, 8));
    // A node has no reference.
    snap.references.clear();
    drag({0, 0}, {0, 2});
    ASSERT_FALSE(snap.references.empty());
    EXPECT_TRUE(snap.references.back().IsUnset());
}

TEST_F(NodeToolTest, ABandSelectsHandlesAndShiftToggles)
{
    edit(makeRectangleObject(0, 0, 10, 10));
    drag({-1, -1}, {11, 1});
    EXPECT_EQ(handles()->GetSelectedCount(), 2);
    EXPECT_EQ(nodeTool->GetAnchorIndex(), 0);
    drag({-1, -1}, {1, 11}, kxMouseShift);
    EXPECT_TRUE(handles()->HandleAt(3)->selected);
    EXPECT_FALSE(handles()->HandleAt(0)->selected);
    EXPECT_TRUE(handles()->HandleAt(1)->selected);
    // The anchor moved to a selected handle.
    EXPECT_EQ(nodeTool->GetAnchorIndex(), 1);
    EXPECT_EQ(document.undo.GetUndoCount(), 0);
}

TEST_F(NodeToolTest, ShiftClicksAddAndRemoveHandlesAndTheAnchorFollows)
{
    edit(makeRectangleObject(0, 0, 10, 10));
    click({10, 0});
    EXPECT_EQ(nodeTool->GetAnchorIndex(), 1);
    click({10, 10}, kxMouseShift);
    click({0, 10}, kxMouseShift);
    EXPECT_EQ(handles()->GetSelectedCount(), 3);
    EXPECT_EQ(nodeTool->GetAnchorIndex(), 1);
    click({10, 0}, kxMouseShift);
    EXPECT_FALSE(handles()->HandleAt(1)->selected);
    EXPECT_EQ(nodeTool->GetAnchorIndex(), 2);
}

TEST_F(NodeToolTest, XAlignsTheSelectedNodesOnTheAnchorAsOneStep)
{
    kxCadContour* object = edit(PathBuilder({0, 0}).line({4, 5}).line({7, 1}).line({9, 9}).object());
    click({4, 5});
    click({7, 1}, kxMouseShift);
    click({9, 9}, kxMouseShift);
    ASSERT_EQ(nodeTool->GetAnchorIndex(), 1);
    keyAt('X', {20, 20});
    const vdContour* contour = objectById(object->GetId())->GetContour();
    EXPECT_EQ(contour->GetSpanByIndex(1)->start.XY(), gePoint2(4, 5));
    EXPECT_EQ(contour->GetSpanByIndex(2)->start.XY(), gePoint2(4, 1));
    EXPECT_EQ(contour->GetEndPoint().XY(), gePoint2(4, 9));
    EXPECT_EQ(contour->GetStartPoint().XY(), gePoint2(0, 0));
    EXPECT_EQ(document.undo.GetUndoCount(), 1);
    EXPECT_EQ(undoText(), "Align Nodes X");
    keyAt('Y', {20, 20});
    EXPECT_EQ(undoText(), "Align Nodes Y");
    EXPECT_EQ(objectById(object->GetId())->GetContour()->GetEndPoint().XY(), gePoint2(4, 5));
}

TEST_F(NodeToolTest, ArrowsNudgeTheSelectedNodes)
{
    kxCadContour* object = edit(makeRectangleObject(0, 0, 10, 10));
    click({10, 10});
    nodeTool->OnKeyDown({&view, kxKeyUp, 1, 0, 0, 0, gePoint2()});
    // One step is the pick distance: 4 pixels at 10 pixels a unit.
    EXPECT_EQ(object->GetContour()->GetSpanByIndex(2)->start.XY(), gePoint2(10, 10.4));
    EXPECT_EQ(undoText(), "Nudge Node");
}

TEST_F(NodeToolTest, TwoSelectedObjectsAreDeselectedAtTheNextMove)
{
    kxCadContour* a = edit(makeRectangleObject(0, 0, 4, 4));
    kxCadContour* b = addRectangle(10, 0, 4, 4);
    document.selection.AddObject(b);
    nodeTool->OnMouseMove(mouse({5, 5}));
    EXPECT_TRUE(document.selection.IsEmpty());
    EXPECT_FALSE(a->IsSelected());
    EXPECT_EQ(nodeTool->GetHandleList(), nullptr);
}

TEST_F(NodeToolTest, ClicksSwitchTheEditedObjectAndARightClickOnNothingLeaves)
{
    kxCadContour* a = edit(makeRectangleObject(0, 0, 4, 4));
    kxCadContour* b = addRectangle(10, 0, 4, 4);
    click({12, 0});
    EXPECT_EQ(selected(), std::vector<kxCadObject*>{b});
    ASSERT_NE(handles(), nullptr);
    EXPECT_EQ(handles()->GetObject(), b);
    // A click on empty space drops the object.
    click({7, 15});
    EXPECT_TRUE(document.selection.IsEmpty());
    EXPECT_EQ(nodeTool->GetHandleList(), nullptr);
    rightClick({7, 15});
    EXPECT_EQ(poster.posted, std::vector<int>{kxCmdSelectTool});
    // With nothing selected a click selects through the select tool.
    click({2, 0});
    EXPECT_EQ(selected(), std::vector<kxCadObject*>{a});
    ASSERT_NE(handles(), nullptr);
    EXPECT_EQ(handles()->GetObject(), a);
    EXPECT_FALSE(a->IsSelected() && b->IsSelected());
}

TEST_F(NodeToolTest, AClickWithAJitterBeforeTheReleaseStillSelects)
{
    kxCadContour* object = addRectangle(0, 0, 4, 4);
    nodeTool->OnLButtonDown(mouse({2, 0}, kxMouseLeftButton));
    nodeTool->OnMouseMove(mouseAtPixel(view.WorldToPixelPoint({2, 0}) + QPoint(1, 0), kxMouseLeftButton));
    nodeTool->OnLButtonUp(mouse({2, 0}));
    EXPECT_EQ(selected(), std::vector<kxCadObject*>{object});
    ASSERT_NE(handles(), nullptr);
    EXPECT_EQ(handles()->GetObject(), object);
}

TEST_F(NodeToolTest, AGroupAsksWhetherToUngroupAndIsDeselectedWhateverTheAnswer)
{
    auto* group = new kxCadObjectGroup();
    group->AddObject(makeRectangleObject(0, 0, 4, 4));
    layer->AddObject(group);
    messages.answers = {IDNO, IDYES};
    click({2, 0});
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.lastText(), "Unable to node edit grouped objects ...");
    EXPECT_TRUE(document.selection.IsEmpty());
    EXPECT_TRUE(document.commands.empty());
    click({2, 0});
    EXPECT_EQ(document.commands, std::vector<std::string>{"ungroup all"});
    EXPECT_TRUE(document.selection.IsEmpty());
}

TEST_F(NodeToolTest, UndoAndRedoRebuildTheHandlesOverTheRestoredGeometry)
{
    kxCadContour* object = edit(makeRectangleObject(0, 0, 10, 10));
    const GUID id = object->GetId();
    drag({10, 10}, {12, 12});
    ASSERT_TRUE(document.undo.Undo(&document));
    document.selection.AddObject(objectById(id));
    nodeTool->OnUndoRedo(true);
    ASSERT_NE(handles(), nullptr);
    EXPECT_EQ(handles()->GetObject(), objectById(id));
    EXPECT_EQ(handles()->HandleAt(2)->position, gePoint2(10, 10));
    // Redo with the object not selected again: the list goes.
    ASSERT_TRUE(document.undo.Redo(&document));
    nodeTool->OnUndoRedo(false);
    EXPECT_EQ(nodeTool->GetHandleList(), nullptr);
}

TEST_F(NodeToolTest, EscapeDropsTheObjectAndDeactivationTheList)
{
    edit(makeRectangleObject(0, 0, 10, 10));
    EXPECT_EQ(view.GetSelectionColour(), kxCadView::kLayerColourSelection);
    EXPECT_FALSE(view.IsSelectionDotted());
    nodeTool->OnKeyDown({&view, kxKeyEscape, 1, 0, 0, 0, gePoint2()});
    EXPECT_TRUE(document.selection.IsEmpty());
    EXPECT_EQ(nodeTool->GetHandleList(), nullptr);
    // Escape with nothing selected returns to the select tool.
    nodeTool->OnKeyDown({&view, kxKeyEscape, 1, 0, 0, 0, gePoint2()});
    EXPECT_EQ(poster.posted, std::vector<int>{kxCmdSelectTool});

    edit(makeRectangleObject(20, 0, 5, 5));
    ASSERT_NE(nodeTool->GetHandleList(), nullptr);
    document.tools.SetActiveTool("kxSelectTool", &view);
    EXPECT_EQ(nodeTool->GetHandleList(), nullptr);
    EXPECT_EQ(view.GetSelectionColour(), kxSelectionPenColour);
}

TEST_F(NodeToolTest, CursorsTellHandleSpanAndNothingApart)
{
    edit(makeRectangleObject(0, 0, 10, 10));
    nodeTool->OnMouseMove(mouse({10, 10}));
    EXPECT_EQ(window.cursor, kxCursorNodeHandle);
    nodeTool->OnMouseMove(mouse({5, 0}));
    EXPECT_EQ(window.cursor, kxCursorNodeSpan);
    nodeTool->OnMouseMove(mouse({5, 5}));
    EXPECT_EQ(window.cursor, kxCursorNodeDefault);
}

TEST_F(NodeToolTest, TheDragFeedbackIsErasedByDrawingItAgain)
{
    edit(makeRectangleObject(0, 0, 10, 10));
    view.PaintAll();
    const QImage clean = view.GetImage();
    nodeTool->OnLButtonDown(mouse({10, 10}, kxMouseLeftButton));
    view.PaintAll();
    const QImage pressed = view.GetImage();
    nodeTool->OnMouseMove(mouse({12, 12}, kxMouseLeftButton));
    EXPECT_NE(view.GetImage(), pressed);
    nodeTool->OnMouseMove(mouse({13, 11}, kxMouseLeftButton));
    // Erasing the last feedback gives back the image of the press.
    nodeTool->GetHandleList()->GetObject()->DrawHandles(&view, nodeTool->GetHandleList(),
                                                         kxHandleEditTool::kFeedbackColour);
    nodeTool->GetHandleList()->Draw(&view, true);
    EXPECT_EQ(view.GetImage(), pressed);
    (void)clean;
}

}  // namespace
