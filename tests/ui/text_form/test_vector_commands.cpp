// Grouping, alignment, centring, text into curves or lines and rasters on a
// design with a view: results, selections and one undo step each.

#include <gtest/gtest.h>

#include <cmath>

#include "cad/cad_contour.h"
#include "cad/cad_object_group.h"
#include "core/contour.h"
#include "core/contour_group.h"
#include "generated/command_ids.h"
#include "generated/string_ids.h"
#include "platform/string_table.h"
#include "support/shape_builders.h"
#include "text/auto_layout.h"
#include "text/text_block.h"
#include "text_form_support.h"

namespace {

// Runs vector commands by their ids on a document with a view, the way a menu would. The helpers
// put objects on layers and select them; each test then checks the geometry, the new selection and
// the number and name of the undo steps. Selection order matters, because alignment takes the last
// object selected as its reference. Since commands and undo may replace objects, several tests
// find them again by id or through the selection.
class VectorCommands : public TextDesign {
protected:
    // Without a layer the rectangle goes to whichever layer is active at the time of the call. The
    // layer owns it afterwards.
    kxCadContour* rectangle(double x, double y, double w, double h, kxCadLayer* layer = nullptr)
    {
        auto* object = new kxCadContour(testshape::drawnRectangle(x, y, w, h));
        (layer != nullptr ? layer : activeLayer())->AddObject(object);
        return object;
    }

    // Blocks are all placed at the origin and so overlap, which does not matter to tests that
    // count objects.
    txtBlock* text(const std::string& content)
    {
        txtAutoLayoutSettings settings;
        settings.fontName = kRealFace;
        settings.anchor = {0.0, 0.0};
        settings.height = 10.0;
        txtBlock* block = CreateAutoLayoutText(settings, content);
        EXPECT_NE(block, nullptr);
        activeLayer()->AddObject(block);
        return block;
    }

    // Adds the objects in the order given, after clearing the old selection, so the last argument
    // becomes the tail of the selection.
    void select(std::initializer_list<kxCadObject*> objects)
    {
        doc->GetSelection().DeselectAll();
        for (kxCadObject* object : objects) {
            doc->GetSelection().AddObject(object);
        }
    }

    // The manager takes the layer over. A test that wants it active says so itself.
    kxCadLayer* newLayer(const std::string& name)
    {
        auto* layer = new kxCadLayer(name);
        doc->GetLayerManager().AddLayer(layer, -1);
        return layer;
    }

    // Counts the objects standing directly on the layers. Members of a group are not counted, so a
    // nested group does not show until the outer one is dissolved.
    int countOf(const RuntimeClass* kind)
    {
        int count = 0;
        for (kxCadLayer* layer : doc->GetLayerManager().GetLayers()) {
            for (kxCadObject* object : layer->GetObjects().GetObjects()) {
                count += object->IsKindOf(kind) ? 1 : 0;
            }
        }
        return count;
    }

    bool run(CommandId id) { return doc->Commands()->RunCommand(id.value); }
    bool enabled(CommandId id)
    {
        // Asks for the state the way a menu item or button would, without running the command.
        CommandState state;
        doc->Commands()->UpdateCommand(id.value, state);
        return state.enabled;
    }
};

TEST_F(VectorCommands, GroupingAcrossLayersGoesToTheActiveLayerAndUndoes)
{
    kxCadLayer* first = activeLayer();
    kxCadLayer* second = newLayer("Second");
    kxCadContour* a = rectangle(0, 0, 10, 10, first);
    kxCadContour* b = rectangle(20, 0, 10, 10, second);
    // Ids are copied now because grouping takes the objects off their layers, and after undo they
    // are looked up by id instead of through the old pointers.
    const GUID ida = a->GetId();
    const GUID idb = b->GetId();
    doc->GetLayerManager().SetActiveLayer(second);
    // The active layer is hidden on purpose: the new group goes there and has to be visible
    // afterwards.
    second->SetVisible(false);
    select({a, b});
    ASSERT_TRUE(run(ID_GROUP_VECTORS));
    ASSERT_EQ(doc->GetSelection().GetCount(), 1);
    auto* group = dynamic_cast<kxCadObjectGroup*>(doc->GetSelection().GetHead());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetCount(), 2);
    EXPECT_EQ(group->GetLayerId(), second->GetId());
    EXPECT_TRUE(second->IsVisible()) << "the hidden active layer is shown";
    EXPECT_EQ(first->GetObjects().GetCount(), 0);
    EXPECT_EQ(undo().GetUndoCount(), 1);
    EXPECT_EQ(undoText(), appString(IDS_UNDO_GROUP_VECTORS));

    ASSERT_TRUE(undo().Undo(doc.get()));
    kxCadObject* backA = doc->GetLayerManager().FindObject(ida);
    kxCadObject* backB = doc->GetLayerManager().FindObject(idb);
    ASSERT_TRUE(backA != nullptr && backB != nullptr);
    // Each rectangle returns to the layer it came from, not to the layer that held the group.
    EXPECT_EQ(backA->GetLayerId(), first->GetId());
    EXPECT_EQ(backB->GetLayerId(), second->GetId());
    EXPECT_EQ(countOf(BRANTOL_RUNTIME_CLASS(kxCadObjectGroup)), 0);
}

TEST_F(VectorCommands, GroupingNeedsTwoObjectsAndTheSelectTool)
{
    kxCadContour* a = rectangle(0, 0, 10, 10);
    select({a});
    EXPECT_FALSE(doc->GroupSelection(view.get()));
    EXPECT_EQ(undo().GetUndoCount(), 0);
    select({a, rectangle(20, 0, 5, 5)});
    // Two objects are selected this time, so it is the null view that makes grouping fail.
    EXPECT_FALSE(doc->GroupSelection(nullptr));
    EXPECT_TRUE(enabled(ID_GROUP_VECTORS));
    // Same selection, other tool: the command is disabled by the tool alone.
    doc->SetCurrentToolByName("kxTxtEntryTool");
    EXPECT_FALSE(enabled(ID_GROUP_VECTORS));
}

TEST_F(VectorCommands, UngroupFreesOneLevelAndShiftFreesEveryLevel)
{
    kxCadContour* a = rectangle(0, 0, 10, 10);
    kxCadContour* b = rectangle(20, 0, 10, 10);
    kxCadContour* c = rectangle(40, 0, 10, 10);
    select({a, b});
    ASSERT_TRUE(doc->GroupSelection(view.get()));
    // Grouping leaves the new group selected, so the head of the selection is the inner group.
    // Grouping it with c gives two levels.
    select({doc->GetSelection().GetHead(), c});
    ASSERT_TRUE(doc->GroupSelection(view.get()));
    // The two groupings are already on the stack, so later counts are taken relative to this one.
    const int steps = undo().GetUndoCount();

    ASSERT_TRUE(run(ID_UNGROUP_VECTORS));
    EXPECT_EQ(doc->GetSelection().GetCount(), 2) << "the inner group and c";
    // The group that is left is the inner one, now directly on the layer; the outer one is gone.
    EXPECT_EQ(countOf(BRANTOL_RUNTIME_CLASS(kxCadObjectGroup)), 1);
    EXPECT_EQ(undo().GetUndoCount(), steps + 1);
    EXPECT_EQ(undoText(), appString(IDS_UNDO_UNGROUP_VECTORS));
    ASSERT_TRUE(undo().Undo(doc.get()));
    ASSERT_EQ(activeLayer()->GetObjects().GetCount(), 1);
    auto* outer = dynamic_cast<kxCadObjectGroup*>(activeLayer()->GetObjects().GetHead());
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->GetCount(), 2) << "undo puts the nesting back";

    // Undo may have put other objects in place, so the selection is rebuilt from what now stands
    // on the layer.
    doc->GetSelection().DeselectAll();
    for (kxCadObject* object : activeLayer()->GetObjects().GetObjects()) {
        doc->GetSelection().AddObject(object);
    }
    // The command reads Shift from the fake input when it runs, so the key is set beforehand.
    input.shift = true;
    ASSERT_TRUE(run(ID_UNGROUP_VECTORS));
    EXPECT_EQ(doc->GetSelection().GetCount(), 3);
    EXPECT_EQ(countOf(BRANTOL_RUNTIME_CLASS(kxCadObjectGroup)), 0);
    EXPECT_EQ(undoText(), appString(IDS_UNDO_UNGROUP_ALL));
    // The undone step has been replaced by this one, and both levels went in a single step, so the
    // count is again one more than before.
    EXPECT_EQ(undo().GetUndoCount(), steps + 1);
}

TEST_F(VectorCommands, AlignLeftMovesTheOthersAsOneBlockOntoTheLastSelected)
{
    kxCadContour* a = rectangle(10, 0, 5, 5);
    kxCadContour* b = rectangle(30, 20, 5, 5);
    kxCadContour* reference = rectangle(50, 40, 8, 8);
    select({a, b, reference});
    ASSERT_TRUE(run(ID_ALIGN_LEFT));
    // The left edge of a and b together is 10 and that of the reference is 50, so both move by 40:
    // a from 10 to 50, b from 30 to 70. Aligning b on its own would have put it at 50 as well.
    EXPECT_DOUBLE_EQ(a->GetBounds().minX, 50.0);
    EXPECT_DOUBLE_EQ(b->GetBounds().minX, 70.0) << "the two keep their spacing";
    EXPECT_DOUBLE_EQ(a->GetBounds().minY, 0.0);
    EXPECT_EQ(reference->GetBounds(), geBox2({50, 40}, {58, 48}));
    EXPECT_EQ(doc->GetSelection().GetTail(), reference);
    EXPECT_EQ(doc->GetSelection().GetCount(), 3);
    EXPECT_EQ(undo().GetUndoCount(), 1);
    EXPECT_EQ(undoText(), appString(IDS_UNDO_ALIGN_VECTORS));
    ASSERT_TRUE(undo().Undo(doc.get()));
    EXPECT_DOUBLE_EQ(doc->GetLayerManager().FindObject(a->GetId())->GetBounds().minX, 10.0);
}

TEST_F(VectorCommands, AlignKindsFromTheirTable)
{
    // dx and dy are where the square's lower left corner should end up. As the square starts at
    // the origin, they are also the distances moved.
    struct Case {
        CommandId command;
        double dx;
        double dy;
    };
    // Moving square 0..10 onto the reference 100..120 x 50..60.
    const Case cases[] = {
        {ID_ALIGN_CENTRE, 105.0, 50.0}, {ID_ALIGN_RIGHT, 110.0, 0.0},        {ID_ALIGN_TOP, 0.0, 50.0},
        {ID_ALIGN_BOTTOM, 0.0, 50.0},   {ID_CENTRE_HORIZONTALLY, 105.0, 0.0}, {ID_CENTRE_VERTICALLY, 0.0, 50.0},
    };
    // Each round adds a fresh pair and selects just that, so pairs from earlier rounds stay on the
    // layer without taking part. For the centre, the reference's middle is (110, 55), and less
    // half the square, 5, that gives (105, 50). Right gives 120 - 10 = 110. Top and bottom both
    // give 50 because square and reference are equally high.
    for (const Case& c : cases) {
        kxCadContour* moving = rectangle(0, 0, 10, 10);
        kxCadContour* reference = rectangle(100, 50, 20, 10);
        select({moving, reference});
        ASSERT_TRUE(run(c.command));
        EXPECT_NEAR(moving->GetBounds().minX, c.dx, 1e-9) << c.command.value;
        EXPECT_NEAR(moving->GetBounds().minY, c.dy, 1e-9) << c.command.value;
        EXPECT_EQ(reference->GetBounds(), geBox2({100, 50}, {120, 60}));
    }
}

TEST_F(VectorCommands, OneObjectDoesNotAlignAndCentreMovesTheFirstSquareOntoTheSecond)
{
    kxCadContour* alone = rectangle(0, 0, 10, 10);
    select({alone});
    // A lone object has no reference to align to, so it stays put and no undo step is recorded.
    run(ID_ALIGN_CENTRE);
    EXPECT_EQ(alone->GetBounds(), geBox2({0, 0}, {10, 10}));
    EXPECT_EQ(undo().GetUndoCount(), 0);

    kxCadContour* second = rectangle(40, 30, 10, 10);
    select({alone, second});
    run(ID_ALIGN_CENTRE);
    EXPECT_EQ(alone->GetBounds(), geBox2({40, 30}, {50, 40}));
    EXPECT_EQ(second->GetBounds(), geBox2({40, 30}, {50, 40}));
}

TEST_F(VectorCommands, CentringInTheMaterialMovesOnlyTheAxesAsked)
{
    // Material of 200 by 100 with its origin at the bottom left has its middle at (100, 50). The
    // 10 by 20 rectangle therefore ends at 95 to 105 in X and 40 to 60 in Y.
    ASSERT_TRUE(material.Set(true, 200.0, 100.0, 10.0, mcXYOriginBottomLeft, {0.0, 0.0}, mcZOriginTop));
    kxCadContour* a = rectangle(0, 0, 10, 20);
    select({a});
    ASSERT_TRUE(run(ID_CENTRE_X_IN_MATERIAL));
    EXPECT_EQ(a->GetBounds(), geBox2({95, 0}, {105, 20})) << "Y kept";
    ASSERT_TRUE(run(ID_CENTRE_Y_IN_MATERIAL));
    EXPECT_EQ(a->GetBounds(), geBox2({95, 40}, {105, 60}));
    EXPECT_EQ(undo().GetUndoCount(), 2);
    // Cleared here so that the modified flag checked at the end must come from the last command.
    doc->SetModified(false);
    a->Transform(geMatrix3::Translation({-95, -40}));
    // The rectangle was moved back to the origin directly, without the selection knowing, so the
    // bounds it holds have to be dropped before the next command measures them.
    doc->GetSelection().InvalidateBounds();
    ASSERT_TRUE(run(ID_CENTRE_IN_MATERIAL));
    EXPECT_EQ(a->GetBounds(), geBox2({95, 40}, {105, 60}));
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(VectorCommands, CentringWithoutMaterialChangesNothing)
{
    kxCadContour* a = rectangle(0, 0, 10, 20);
    select({a});
    for (CommandId id : {ID_CENTRE_IN_MATERIAL, ID_CENTRE_X_IN_MATERIAL, ID_CENTRE_Y_IN_MATERIAL}) {
        run(id);
    }
    // The direct call is tried as well as the commands, and it too must leave the design
    // unmodified.
    doc->AlignSelection(0, false);
    EXPECT_EQ(a->GetBounds(), geBox2({0, 0}, {10, 20}));
    EXPECT_EQ(undo().GetUndoCount(), 0);
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(VectorCommands, TextOfFiveCharactersAndSevenOutlinesBecomesSevenSelectedContours)
{
    txtBlock* hello = text("Hello");
    select({hello});
    ASSERT_TRUE(run(ID_CONVERT_TEXT_TO_CURVES));
    EXPECT_EQ(countOf(BRANTOL_RUNTIME_CLASS(txtBlock)), 0);
    // One outline each for H, l and l, and two each for e and o, which have an inner one: 1 + 2 +
    // 1 + 1 + 2 = 7.
    EXPECT_EQ(doc->GetSelection().GetCount(), 7);
    EXPECT_TRUE(doc->GetSelection().ContainsKindOf(BRANTOL_RUNTIME_CLASS(kxCadContour), true));
    EXPECT_EQ(undo().GetUndoCount(), 1);
    EXPECT_EQ(undoText(), appString(IDS_UNDO_CONVERT_TO_CURVES));
    ASSERT_TRUE(undo().Undo(doc.get()));
    EXPECT_EQ(countOf(BRANTOL_RUNTIME_CLASS(txtBlock)), 1);
    EXPECT_EQ(countOf(BRANTOL_RUNTIME_CLASS(kxCadContour)), 0);

    doc->GetSelection().DeselectAll();
    // With nothing selected the command reports the missing text instead of converting the block
    // that undo brought back.
    run(ID_CONVERT_TEXT_TO_CURVES);
    EXPECT_EQ(messages.lastText(), appString(IDS_NO_TEXT_SELECTED));
}

TEST_F(VectorCommands, AThreeLineBlockBreaksIntoThreeUnselectedBlocks)
{
    txtBlock* lines = text("One\nTwo\nThree");
    txtBlock* single = text("Single");
    select({lines, single});
    ASSERT_TRUE(doc->BreakTextIntoLines(view.get()));
    // The three-line block is replaced by three blocks, and the one-line block stays as it is: 3 +
    // 1 = 4.
    EXPECT_EQ(countOf(BRANTOL_RUNTIME_CLASS(txtBlock)), 4) << "three lines and the one-line block";
    EXPECT_EQ(doc->GetSelection().GetCount(), 1) << "only the one-line block stays selected";
    // Still the same object, so a block with nothing to break is neither rebuilt nor deselected.
    EXPECT_EQ(doc->GetSelection().GetHead(), single);
    EXPECT_EQ(undo().GetUndoCount(), 1);
    EXPECT_EQ(undoText(), appString(IDS_UNDO_TEXT_TO_LINES));
    ASSERT_TRUE(undo().Undo(doc.get()));
    EXPECT_EQ(countOf(BRANTOL_RUNTIME_CLASS(txtBlock)), 2);
}

TEST_F(VectorCommands, ARasterOfARectangleIsOneGroupOfLinesInsideIt)
{
    kxCadContour* a = rectangle(0, 0, 20, 10);
    select({a});
    ASSERT_TRUE(run(ID_CREATE_RASTER));
    ASSERT_EQ(countOf(BRANTOL_RUNTIME_CLASS(kxCadObjectGroup)), 1);
    kxCadObjectGroup* raster = nullptr;
    // Finds the group on the layer itself, so the test does not depend on what the command leaves
    // selected.
    for (kxCadObject* object : activeLayer()->GetObjects().GetObjects()) {
        if (auto* group = dynamic_cast<kxCadObjectGroup*>(object)) {
            raster = group;
        }
    }
    ASSERT_NE(raster, nullptr);
    EXPECT_GE(raster->GetCount(), 1);
    // The rectangle is 20 by 10. Lines at its edges may be missing, so the lower limits are 15 and
    // 7, while the box grown by 0.1 sets the upper one.
    EXPECT_GT(raster->GetBounds().Width(), 15.0) << "lines across the whole shape";
    EXPECT_GT(raster->GetBounds().Height(), 7.0);
    geBox2 inside({0, 0}, {20, 10});
    inside.Inflate(0.1);
    EXPECT_TRUE(inside.ContainsBox(raster->GetBounds())) << raster->GetBounds();
    EXPECT_EQ(undo().GetUndoCount(), 1);
    EXPECT_EQ(undoText(), appString(IDS_UNDO_CREATE_VECTORS));
    doc->GetSelection().DeselectAll();
    // Nothing is selected now, so there is no shape to fill and the call reports failure.
    EXPECT_FALSE(doc->CreateRasterFromSelection(1.0, 30.0, 0.1));
}

TEST(JoinEnds, TheFourTestsInTheirOrderWithTiesFallingThrough)
{
    // s0 and s1 are the first vector's start and end, r0 and r1 the second's. In the expected
    // result the first flag says that the first vector joins at its start, the second flag the
    // same for the second vector.
    struct Case {
        const char* name;
        gePoint2 s0, s1, r0, r1;
        kxJoinEnds ends;
    };
    const Case cases[] = {
        {"start to start", {0, 0}, {10, 0}, {-1, 0}, {-10, 0}, {true, true}},
        {"start to end", {0, 0}, {10, 0}, {-10, 0}, {-1, 0}, {true, false}},
        {"end to start", {0, 0}, {10, 0}, {11, 0}, {20, 0}, {false, true}},
        {"end to end", {0, 0}, {10, 0}, {20, 0}, {11, 0}, {false, false}},
        // The second's start lies as near to the first's start as to its end:
        // the later pair, end-start, and never the far end-end pair.
        {"tie between the first's ends", {0, 0}, {10, 0}, {5, 5}, {5, 20}, {false, true}},
        {"tie between the second's ends", {0, 0}, {10, 0}, {-3, 4}, {-3, -4}, {true, false}},
        {"every distance equal", {0, 0}, {0, 0}, {1, 0}, {1, 0}, {false, false}},
    };
    for (const Case& c : cases) {
        // A pair is passed over when a later one is as near. For the second's ends at (-3, 4) and
        // (-3, -4), both lie 5 from the first's start, so start to start gives way to start to
        // end. With every distance equal, the last pair, end to end, is left.
        EXPECT_EQ(kxChooseJoinEnds(c.s0, c.s1, c.r0, c.r1), c.ends) << c.name;
    }
}

TEST_F(VectorCommands, JoiningReplacesBothVectorsWithOneSelectedObjectAndUndoes)
{
    // Makes an open vector of one span and puts it on the active layer, which owns it from then
    // on.
    const auto line = [this](const gePoint2& a, const gePoint2& b) {
        auto* contour = new vdContour(-1, 0.001);
        contour->MoveTo2D(a);
        contour->LineTo2D(b);
        auto* object = new kxCadContour(contour);
        activeLayer()->AddObject(object);
        return object;
    };
    // The nearest ends: the first's start and the second's end.
    kxCadContour* first = line({10, 0}, {20, 0});
    kxCadContour* second = line({0, 5}, {9, 0});
    select({first, second});
    ASSERT_TRUE(enabled(ID_JOIN_WITH_LINE));
    ASSERT_TRUE(run(ID_JOIN_WITH_LINE));
    // Both originals are gone from the layer and the joined vector stands in their place.
    ASSERT_EQ(activeLayer()->GetObjects().GetCount(), 1);
    auto* joined = dynamic_cast<kxCadContour*>(doc->GetSelection().GetHead());
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(doc->GetSelection().GetCount(), 1);
    EXPECT_EQ(joined->GetContour()->GetSpanCount(), 3) << "two lines and the bridge";
    // The joined vector may run in either direction, so its ends are accepted in either order.
    const gePoint2 ends[] = {joined->GetStartPoint(), joined->GetEndPoint()};
    EXPECT_TRUE((ends[0] == gePoint2{20, 0} && ends[1] == gePoint2{0, 5}) ||
                (ends[1] == gePoint2{20, 0} && ends[0] == gePoint2{0, 5}))
        << "the far ends stay free";
    EXPECT_EQ(undo().GetUndoCount(), 1);
    EXPECT_EQ(undoText(), appString(IDS_UNDO_JOIN_OPEN_VECTORS));
    ASSERT_TRUE(undo().Undo(doc.get()));
    EXPECT_EQ(activeLayer()->GetObjects().GetCount(), 2);
}

TEST_F(VectorCommands, ClosingAnOpenVectorIsOneStepAndAClosedOneIsRefused)
{
    // Two spans forming an open corner; the closing line has to run from (10, 10) back to (0, 0).
    auto* contour = new vdContour(-1, 0.001);
    contour->MoveTo2D({0, 0});
    contour->LineTo2D({10, 0});
    contour->LineTo2D({10, 10});
    auto* open = new kxCadContour(contour);
    activeLayer()->AddObject(open);
    select({open});
    ASSERT_TRUE(run(ID_CLOSE_WITH_LINE));
    // The result is taken from the selection, as the closed vector may be another object than the
    // one selected before.
    auto* closed = dynamic_cast<kxCadContour*>(doc->GetSelection().GetHead());
    ASSERT_NE(closed, nullptr);
    EXPECT_TRUE(closed->IsClosedOrMissing());
    EXPECT_EQ(activeLayer()->GetObjects().GetCount(), 1);
    EXPECT_EQ(undoText(), appString(IDS_UNDO_CLOSE_OPEN_VECTOR));
    EXPECT_EQ(undo().GetUndoCount(), 1);
    // The closed vector is still selected. The refusal leaves the undo count at 1, so a failed
    // call records no empty step.
    EXPECT_FALSE(doc->CloseOpenVector(view.get(), 0)) << "closed already";
    EXPECT_EQ(undo().GetUndoCount(), 1);
}

}  // namespace
