/*
 * Drives the edit, selection, zoom and guide commands against a small design and checks what each
 * leaves behind. A test builds layers and shapes through the EditDesign helpers, triggers the work
 * either by command id through run or by a direct call on doc, and then reads back the selection,
 * the undo history, the modified flag, the recorded messages or the view. Expected selections are
 * mostly compared as ordered lists of pointers, so the order in which a test adds its shapes
 * matters. The recorders for messages and repaints keep adding up within a test, so they are
 * cleared just before a step whose own output is to be judged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cad/cad_object_group.h"
#include "cad/guide_line.h"
#include "cad/vector_undo_states.h"
#include "core/contour_group.h"
#include "edit_test_support.h"
#include "generated/command_ids.h"
#include "generated/string_ids.h"
#include "platform/guid.h"

namespace {

// Inheriting from EditDesign gives each test a new design, and lets the test bodies use doc, view,
// window and messages without a prefix. EditDesign also stands alone without GoogleTest, which the
// tolerance test uses to build one per case.
class EditCommands : public ::testing::Test, public EditDesign {};

// Looks up each object's layer by the layer id the object holds, and keeps the order of the input.
// An id that no layer answers to gives an empty name, so it shows up as a mismatch in the
// comparison. The objects themselves must not be null.
std::vector<std::string> layerNamesOf(EditDesign& design, const std::vector<kxCadObject*>& objects)
{
    std::vector<std::string> names;
    for (kxCadObject* object : objects) {
        kxCadLayer* layer = design.doc->GetLayerManager().FindLayer(object->GetLayerId());
        names.push_back(layer != nullptr ? layer->GetName() : "");
    }
    return names;
}

}  // namespace

TEST_F(EditCommands, DeleteWithNothingSelectedRecordsNothingAndLeavesTheDesignUnmodified)
{
    add(testshape::drawnSquare(0, 0, 10));
    EXPECT_FALSE(update(ID_DELETE).enabled);
    // The command is disabled here and still returns true, so true from run does not mean that
    // anything was deleted. The checks on undo count, modified flag and object count tell that.
    EXPECT_TRUE(run(ID_DELETE));
    EXPECT_EQ(doc->GetUndoManager().GetUndoCount(), 0);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(objectCount(), 1);
}

TEST_F(EditCommands, DeleteThenUndoRestoresTheObjectsWithTheirGuidsAndLayersAndRedoDeletesThemAgain)
{
    kxCadLayer* second = addLayer("Second");
    kxCadObject* a = add(testshape::drawnSquare(0, 0, 10));
    kxCadObject* b = add(testshape::drawnSquare(20, 0, 10), second);
    kxCadObject* kept = add(testshape::drawnSquare(40, 0, 10));
    // The ids are copied before the delete, because afterwards a and b can no longer be relied on
    // as pointers. Everything past this point finds the deleted objects by id.
    const std::vector<GUID> ids = {a->GetId(), b->GetId()};
    select({a, b});
    window.shown.clear();
    // Adding and selecting may already have updated the panes, so the delete is measured against
    // this count and not against zero.
    const int panes = paneUpdates;

    ASSERT_TRUE(update(ID_DELETE).enabled);
    EXPECT_TRUE(run(ID_DELETE));
    EXPECT_EQ(objectCount(), 1);
    EXPECT_TRUE(doc->GetSelection().IsEmpty());
    EXPECT_TRUE(doc->IsModified());
    EXPECT_GT(paneUpdates, panes);
    EXPECT_GT(window.paintRequests + int(window.shown.size()), 0);
    CommandState undo;
    doc->UpdateUndo(undo);
    EXPECT_EQ(undo.text, "Undo Delete");

    doc->Undo();
    ASSERT_EQ(objectCount(), 3);
    auto& layers = doc->GetLayerManager();
    for (const GUID& id : ids) {
        EXPECT_NE(layers.FindObject(id), nullptr);
    }
    EXPECT_EQ(layerNamesOf(*this, {layers.FindObject(ids[0]), layers.FindObject(ids[1])}),
              (std::vector<std::string>{"Layer 1", "Second"}));
    // This square was never deleted, so undo has to leave the very same object in place; here a
    // pointer comparison is right, unlike for the two restored ones.
    EXPECT_EQ(layers.FindObject(kept->GetId()), kept);

    doc->Redo();
    EXPECT_EQ(objectCount(), 1);
    for (const GUID& id : ids) {
        EXPECT_EQ(layers.FindObject(id), nullptr);
    }
}

TEST_F(EditCommands, DeleteSelectionThroughTheDrawingInterfaceAnswersTheBoxAndLeavesRepaintToTheCaller)
{
    kxDrawingDocument& drawing = *doc;
    EXPECT_TRUE(drawing.DeleteSelection().IsEmpty());
    EXPECT_EQ(doc->GetUndoManager().GetUndoCount(), 0);

    kxCadObject* a = add(testshape::drawnSquare(0, 0, 10));
    kxCadObject* b = add(testshape::drawnSquare(20, 5, 10));
    select({a, b});
    setHasView(false);
    // Two squares are selected, but without a view the call deletes nothing and answers an empty
    // box, the same answer as for an empty selection.
    EXPECT_TRUE(drawing.DeleteSelection().IsEmpty());
    EXPECT_EQ(objectCount(), 2);

    setHasView(true);
    // Both recorders start from nothing here, so whatever they hold after the call comes from the
    // delete itself.
    window.shown.clear();
    window.paintRequests = 0;
    const int panes = paneUpdates;
    const geBox2 box = drawing.DeleteSelection();
    // The box spans both deleted squares: the second starts at (20, 5) with side 10, so the far
    // corner is 20 + 10 = 30 by 5 + 10 = 15.
    EXPECT_DOUBLE_EQ(box.minX, 0.0);
    EXPECT_DOUBLE_EQ(box.minY, 0.0);
    EXPECT_DOUBLE_EQ(box.maxX, 30.0);
    EXPECT_DOUBLE_EQ(box.maxY, 15.0);
    EXPECT_EQ(objectCount(), 0);
    // Unlike ID_DELETE, this route updates no pane and asks for no paint. The caller has the
    // returned box to repaint from.
    EXPECT_EQ(paneUpdates, panes);
    EXPECT_EQ(window.paintRequests, 0);
    CommandState undo;
    doc->UpdateUndo(undo);
    // The undo text differs from the "Undo Delete" that the menu command records, so the two
    // routes can be told apart in the history.
    EXPECT_EQ(undo.text, "Undo Delete Vectors");
}

TEST_F(EditCommands, SelectAllTakesNoBitmapPreviewOrObjectOfAHiddenOrLockedLayer)
{
    kxCadObject* contour = add(testshape::drawnSquare(0, 0, 10));
    active()->AddObject(new TestBitmap(testshape::drawnSquare(0, 0, 50)));
    auto* group = new kxCadObjectGroup();
    // The contour inside the group must not turn up on its own: the expected selection holds the
    // group as one object.
    group->AddObject(new kxCadContour(testshape::drawnSquare(20, 0, 5)));
    active()->AddObject(group);
    auto preview = std::make_unique<vdContourGroup>(true);
    preview->AddContour(testshape::drawnSquare(0, 0, 10));
    doc->AddToolpathPreview(std::move(preview), GUID::create(), 0, 1.0, utUnits::Millimetres, false);
    kxCadLayer* hidden = addLayer("Hidden");
    add(testshape::drawnSquare(0, 0, 1), hidden);
    hidden->SetVisible(false);
    kxCadLayer* locked = addLayer("Locked");
    add(testshape::drawnSquare(0, 0, 2), locked);
    locked->SetLocked(true);
    // Making the preview was an edit; selecting is not.
    doc->SetModified(false);

    EXPECT_TRUE(run(ID_SELECT_ALL_VECTORS));
    // Of everything added, only the loose contour and the group remain, in the order they were
    // added. The bitmap sits on the same visible, unlocked layer as these two, so it is left out
    // for its kind and not for its layer.
    EXPECT_EQ(selected(), (std::vector<kxCadObject*>{contour, group}));
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(EditCommands, SelectAllFilteredTakesTextGroupsAndOutlinesOnlyWhenAsked)
{
    kxCadObject* contour = add(testshape::drawnSquare(0, 0, 10));
    auto* group = new kxCadObjectGroup();
    group->AddObject(new kxCadContour(testshape::drawnSquare(20, 0, 5)));
    active()->AddObject(group);
    kxCadToolpathOutline* outline = addOutline(40, 0, 5);

    // The two flags are not independent. Asking for outlines without groups still gives just the
    // contour; the outline joins only when both flags are set.
    struct Case {
        bool groups;
        bool outlines;
        std::vector<kxCadObject*> expected;
    };
    for (const Case& c : {Case{false, false, {contour}}, Case{false, true, {contour}},
                          Case{true, false, {contour, group}}, Case{true, true, {contour, group, outline}}}) {
        SCOPED_TRACE(std::string("groups ") + (c.groups ? "1" : "0") + " outlines " + (c.outlines ? "1" : "0"));
        doc->SelectAllFiltered(true, c.groups, c.outlines);
        EXPECT_EQ(selected(), c.expected);
    }
}

TEST_F(EditCommands, DuplicatesSelectTheLaterCopiesOfEveryShape)
{
    kxCadObject* first = add(testshape::drawnSquare(0, 0, 10));
    kxCadObject* second = add(testshape::drawnSquare(0, 0, 10));
    kxCadObject* other = add(testshape::drawnSquare(50, 0, 10));
    kxCadObject* third = add(testshape::drawnSquare(0, 0, 10));
    (void)first;
    (void)other;
    EXPECT_TRUE(run(ID_SELECT_ALL_DUPLICATE_VECTORS));
    std::vector<kxCadObject*> got = selected();
    // Pointer order says nothing about the drawing, so both lists are sorted and only membership
    // counts. Of the three equal squares the first stays unselected, and the one at x = 50 has no
    // twin.
    std::sort(got.begin(), got.end());
    std::vector<kxCadObject*> expected = {second, third};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(EditCommands, DuplicateToleranceFollowsTheJobUnits)
{
    struct Case {
        const char* name;
        bool millimetres;
        double apart;
        bool duplicate;
    };
    // Each pair of cases brackets the limit: between 0.04 and 0.06 in a millimetre job, between
    // 0.0015 and 0.0025 in an inch job. If the millimetre limit were applied to inches, squares
    // 0.0025 apart would wrongly count as duplicates and the last case would fail.
    for (const Case& c : {Case{"0.04 mm", true, 0.04, true}, Case{"0.06 mm", true, 0.06, false},
                          Case{"0.0015 inch", false, 0.0015, true}, Case{"0.0025 inch", false, 0.0025, false}}) {
        SCOPED_TRACE(c.name);
        // A new design for each case keeps units, shapes and recorded messages from carrying over;
        // otherwise the squares of earlier cases would be found as duplicates too.
        EditDesign design;
        design.material.SetUnits(c.millimetres, false);
        design.add(testshape::drawnSquare(0, 0, 1));
        design.add(testshape::drawnSquare(c.apart, 0, 1));
        EXPECT_TRUE(design.run(ID_SELECT_ALL_DUPLICATE_VECTORS));
        if (c.duplicate) {
            // One of the two is the copy.
            EXPECT_EQ(design.selected().size(), 1u);
            EXPECT_TRUE(design.messages.shown.empty());
        } else {
            EXPECT_TRUE(design.selected().empty());
            ASSERT_EQ(design.messages.shown.size(), 1u);
            EXPECT_EQ(design.messages.lastText(), "No duplicate vectors in design");
        }
    }
}

TEST_F(EditCommands, OpenVectorsAreOpenContoursAndOutAndBackShapesAndNoneIsSaid)
{
    add(testshape::drawnSquare(0, 0, 10));
    // A closed square alone is no match, so the command empties the selection and says so in
    // exactly one message.
    EXPECT_TRUE(run(ID_SELECT_ALL_OPEN_VECTORS));
    EXPECT_TRUE(selected().empty());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.lastText(), "No open vectors in design");

    kxCadObject* line = add(polylineContour({{0, 0}, {5, 5}, {9, 0}}));
    // The path runs from (0, 20) to (10, 20) and back, so its ends meet and yet it encloses
    // nothing. It must be selected as open even after Close.
    vdContour* outAndBack = polylineContour({{0, 20}, {10, 20}, {0, 20}});
    outAndBack->Close(0.001);
    // Guards the setup: if closing had merged or dropped a span, the shape would no longer be the
    // out-and-back case under test.
    ASSERT_EQ(outAndBack->GetSpanCount(), 2);
    kxCadObject* there = add(outAndBack);
    kxCadLayer* hidden = addLayer("Hidden");
    add(polylineContour({{0, 0}, {1, 1}}), hidden);
    hidden->SetVisible(false);
    // The first run left its message in the recorder, which would fail the check for silence at
    // the end.
    messages.shown.clear();
    EXPECT_TRUE(run(ID_SELECT_ALL_OPEN_VECTORS));
    EXPECT_EQ(selected(), (std::vector<kxCadObject*>{line, there}));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(EditCommands, SelectingTheActiveLayerReplacesOrAddsToTheSelection)
{
    kxCadLayer* other = addLayer("Other");
    kxCadObject* elsewhere = add(testshape::drawnSquare(0, 0, 1), other);
    kxCadObject* a = add(testshape::drawnSquare(0, 0, 10));
    active()->AddObject(new TestBitmap(testshape::drawnSquare(0, 0, 50)));
    addOutline(40, 0, 5);
    kxCadObject* b = add(testshape::drawnSquare(20, 0, 10));

    select({elsewhere});
    doc->SelectAllOnActiveLayer(false);
    // With false the former selection is dropped. The bitmap and the outline lie on the active
    // layer too, but are passed over.
    EXPECT_EQ(selected(), (std::vector<kxCadObject*>{a, b}));

    select({elsewhere, b});
    doc->SelectAllOnActiveLayer(true);
    // With true the former selection stays in front. The square b, already selected, is neither
    // repeated nor moved, and only a is appended.
    EXPECT_EQ(selected(), (std::vector<kxCadObject*>{elsewhere, b, a}));

    active()->SetLocked(true);
    doc->SelectAllOnActiveLayer(false);
    // A locked layer offers nothing, but the replacing call still clears what was selected before.
    EXPECT_TRUE(selected().empty());
}

TEST_F(EditCommands, ZoomSelectedShowsTheSelectionOrElseTheMaterial)
{
    ASSERT_TRUE(material.Set(true, 1000, 500, 10, mcXYOriginBottomLeft, {0, 0}, mcZOriginTop));
    kxCadObject* small = add(testshape::drawnSquare(100, 100, 10));
    // Maps a design point to pixels and tests it against an area 400 by 300, borders included. It
    // reads the view at each call, so it follows every zoom.
    const auto inView = [this](const gePoint2& point) {
        const QPoint pixel = view.WorldToPixelPoint(point);
        return pixel.x() >= 0 && pixel.x() <= 400 && pixel.y() >= 0 && pixel.y() <= 300;
    };
    select({small});
    EXPECT_TRUE(run(ID_ZOOM_SELECTED));
    EXPECT_TRUE(inView({100, 100}));
    EXPECT_TRUE(inView({110, 110}));
    // Close in: the material's far corner is off the screen.
    EXPECT_FALSE(inView({1000, 500}));

    // With nothing selected the same command falls back to the material, whose opposite corners
    // are (0, 0) and (1000, 500).
    select({});
    EXPECT_TRUE(run(ID_ZOOM_SELECTED));
    EXPECT_TRUE(inView({0, 0}));
    EXPECT_TRUE(inView({1000, 500}));
}

TEST_F(EditCommands, AGuideIsFoundWithinThePickDistanceOnlyWhileGuidesShow)
{
    doc->SetGuidesVisible(true, nullptr);
    kxGuideLine* guide = doc->AddVerticalGuide(&view, {5, 0});
    ASSERT_NE(guide, nullptr);
    // Converts the pick distance from pixels to design units, so the test holds at whatever scale
    // the view has: at a scale of 2, for example, 10 pixels would be 5 units.
    const double pick = view.GetPickPixels() / view.GetScale();
    EXPECT_EQ(doc->SnapToGuides(&view, {5 + 0.9 * pick, 3}), guide);
    // Only the distance across the guide counts. The y values 3 and -7 are arbitrary, since a
    // vertical guide is matched anywhere along its length.
    EXPECT_EQ(doc->SnapToGuides(&view, {5 - 0.9 * pick, -7}), guide);
    EXPECT_EQ(doc->SnapToGuides(&view, {5 + 1.1 * pick, 3}), nullptr);
    doc->SetGuidesVisible(false, nullptr);
    EXPECT_EQ(doc->SnapToGuides(&view, {5, 3}), nullptr);
    // The point lies exactly on the guide, yet a hidden guide can be neither snapped to nor
    // deleted, so the count stays at one.
    doc->DeleteGuideAt(&view, {5, 3});
    EXPECT_EQ(doc->GetGuideCount(), 1);
    doc->SetGuidesVisible(true, nullptr);
    doc->DeleteGuideAt(&view, {5 + 0.5 * pick, 3});
    EXPECT_EQ(doc->GetGuideCount(), 0);
}

TEST_F(EditCommands, GuideWorkMarksTheDesignModifiedAndLeavesTheUndoHistoryAlone)
{
    add(testshape::drawnSquare(0, 0, 10));
    // Puts a state into the history first, so that guide work which cleared the history would be
    // noticed as well as work which added to it.
    doc->AddUndoState(std::make_unique<umVectorCreateState>(IDS_UNDO_CREATE_VECTORS, active()->GetObjects().GetHead()));
    const int undoCount = doc->GetUndoManager().GetUndoCount();
    struct Step {
        const char* name;
        std::function<void()> work;
    };
    // The steps run in this order on one design: three guides are added, one is deleted, and the
    // last step clears the remaining two. Moving a deletion ahead of the additions would leave it
    // nothing to delete.
    const std::vector<Step> steps = {
        {"add horizontal", [this] { doc->AddHorizontalGuide(&view, {0, 5}); }},
        {"add vertical", [this] { doc->AddVerticalGuide(&view, {5, 0}); }},
        {"add through the drawing interface",
         [this] {
             kxDrawingDocument& drawing = *doc;
             drawing.AddGuideLine(std::make_unique<kxGuideLine>(1.0, 1.0, 45.0), &view, true);
         }},
        {"delete through the drawing interface",
         [this] {
             kxDrawingDocument& drawing = *doc;
             EXPECT_TRUE(drawing.DeleteGuideLine(&view, doc->GetGuideManager()->GetGuide(0), true));
         }},
        {"delete all", [this] { EXPECT_TRUE(run(ID_DELETE_ALL_GUIDES)); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Cleared before every step, so each one has to set the flag itself and cannot pass on the
        // work of the step before.
        doc->SetModified(false);
        step.work();
        EXPECT_TRUE(doc->IsModified());
        EXPECT_EQ(doc->GetUndoManager().GetUndoCount(), undoCount);
    }
    EXPECT_EQ(doc->GetGuideCount(), 0);
    // Nothing to delete is no change.
    doc->SetModified(false);
    EXPECT_TRUE(run(ID_DELETE_ALL_GUIDES));
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(EditCommands, ToggleGuidesFlipsTheirVisibilityAndTheMenuCheck)
{
    // The starting visibility is read and not assumed; the test checks only that one toggle
    // inverts it and a second brings it back.
    const bool before = doc->AreGuidesVisible();
    EXPECT_EQ(update(ID_TOGGLE_GUIDES).checked, before);
    EXPECT_TRUE(run(ID_TOGGLE_GUIDES));
    EXPECT_EQ(doc->AreGuidesVisible(), !before);
    EXPECT_EQ(update(ID_TOGGLE_GUIDES).checked, !before);
    EXPECT_TRUE(run(ID_TOGGLE_GUIDES));
    EXPECT_EQ(doc->AreGuidesVisible(), before);
}
