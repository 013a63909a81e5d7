/*
 * These tests drive BrantolCadDoc through its public calls and check what it leaves behind:
 * layers, tools, selection, undo list, title, and the messages and requests it sends out. The
 * fixture builds a fresh document on a fake host for each test, and the host records posted
 * commands, forms, repaints and simulation blocks so the tests can read them back. Most tests call
 * OnNewDocument first, because the active layer they draw on comes from it; the tool, simulation
 * and tolerance tests work on the document as constructed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/brantol_cad_doc.h"
#include "cad/cad_contour.h"
#include "cad/cad_layer.h"
#include "cad/cad_object_group.h"
#include "cad/select_tool.h"
#include "cad/vector_undo_states.h"
#include "core/app_profile.h"
#include "core/contour.h"
#include "core/contour_group.h"
#include "core/entity_group.h"
#include "generated/command_ids.h"
#include "generated/string_ids.h"
#include "machining/material_block.h"
#include "machining/tool_shapes.h"
#include "platform/string_table.h"
#include "support/recording_message_service.h"
#include "support/shape_builders.h"
#include "support/temp_dir.h"
#include "../support/fake_cad_doc_host.h"

namespace {

// Builds count separate squares of side 5 at a pitch of 10, so groupOf(3) covers x from 0 to 5, 10
// to 15 and 20 to 25 and nothing touches. The caller gets a raw pointer; the tests hand it
// straight to AddContoursToActiveLayer and don't use or delete it afterwards.
vdContourGroup* groupOf(int count)
{
    auto* group = new vdContourGroup(true);
    for (int i = 0; i < count; ++i) {
        group->AddContour(testshape::drawnRectangle(10.0 * i, 0.0, 5.0, 5.0));
    }
    return group;
}

// A design with a recording host: material, posted commands, forms and the
// simulation requests.
class Design : public ::testing::Test {
protected:
    Design()
    {
        // The document is built in the body, once every member exists, because it takes the host
        // from fake.
        doc = std::make_unique<BrantolCadDoc>(fake.host());
    }

    kxCadLayer* layerNamed(const std::string& name)
    {
        return doc->GetLayerManager().FindLayerByName(name);
    }

    // Member order matters. Members are destroyed in reverse, so doc goes first, while the host,
    // message service and configuration it may still use are alive. The two references below fake
    // bind to parts of it and must stay after it.
    ScopedConfigHome config;
    RecordingMessageService messages;
    FakeCadDocHost fake;
    mcMaterialBlock& material = fake.material;
    const std::vector<FakeCadDocHost::Simulation>& simulations = fake.simulations;
    std::unique_ptr<BrantolCadDoc> doc;
};

}  // namespace

TEST_F(Design, ANewDesignHasLayerOneThePreviewLayerTheSelectToolAndZoomsToTheWorkpiece)
{
    // The size has to be in the profile before OnNewDocument runs, since that call reads it to set
    // up the material block checked below.
    WriteAppProfileDouble("NewFileMaterialBlock", "MaxX", 600.0);
    WriteAppProfileDouble("NewFileMaterialBlock", "MaxY", 400.0);
    ASSERT_TRUE(doc->OnNewDocument());

    EXPECT_EQ(doc->Title(), "Untitled");
    EXPECT_FALSE(doc->IsModified());
    auto& layers = doc->GetLayerManager();
    ASSERT_EQ(layers.GetLayerCount(), 2);
    ASSERT_NE(layers.PeekActiveLayer(), nullptr);
    EXPECT_EQ(layers.PeekActiveLayer()->GetName(), "Layer 1");
    EXPECT_NE(layers.GetToolpathPreviewLayer(false), nullptr);
    EXPECT_NE(layers.GetToolpathPreviewLayer(false), layers.PeekActiveLayer());

    ASSERT_NE(doc->GetCurrentTool(), nullptr);
    EXPECT_TRUE(doc->IsToolActive("kxSelectTool"));
    EXPECT_TRUE(doc->GetCurrentTool()->UsesSnapping());
    EXPECT_EQ(doc->GetToolList().GetCount(), 10);

    EXPECT_EQ(material.GetWidth(), 600.0);
    EXPECT_EQ(material.GetHeight(), 400.0);
    EXPECT_EQ(fake.materialForms, 1);
    // Comparing the whole vector also proves that nothing else was posted.
    EXPECT_EQ(fake.posted, std::vector<int>{ID_ZOOM_WORKPIECE.value});
    EXPECT_NE(doc->GetGuideManager(), nullptr);
    EXPECT_NE(doc->GetSnapGrid(), nullptr);
}

TEST_F(Design, ToolsAreSwitchedByNameWithoutRegardToCaseAndUnknownNamesChangeNothing)
{
    doc->SetCurrentToolByName("kxzoomtool");
    EXPECT_TRUE(doc->IsToolActive("kxZoomTool"));
    doc->SetCurrentToolByName("kxSelectTool");
    for (const char* unknown : {"kxDrawSmoothPolylineTool", "kxTextEditTool", ""}) {
        doc->SetCurrentToolByName(unknown);
        EXPECT_TRUE(doc->IsToolActive("kxSelectTool")) << unknown;
    }
    // "Draw Polyline" asks for a tool the design does not make.
    EXPECT_TRUE(doc->Commands()->RunCommand(ID_DRAW_POLYLINE.value));
    // RunCommand returning true says only that the command was handled, not that a tool changed.
    EXPECT_TRUE(doc->IsToolActive("kxSelectTool"));
}

TEST_F(Design, AddingContoursAnswersNullForNothingAndMakesOneGroupWithOneUndoStep)
{
    doc->OnNewDocument();
    // Null and a group with no contours take the same quiet path: no object, no undo step, and the
    // design stays unmodified.
    EXPECT_EQ(doc->AddContoursToActiveLayer(nullptr, true, true, StringId{0}), nullptr);
    EXPECT_EQ(doc->AddContoursToActiveLayer(new vdContourGroup(true), true, true, StringId{0}), nullptr);
    EXPECT_EQ(doc->GetUndoManager().GetUndoCount(), 0);
    EXPECT_FALSE(doc->IsModified());

    // The first flag asks for one group object around the contours, the second for an undo step.
    // With StringId{0} the step gets the default text, "Create Vector(s)".
    kxCadObject* made = doc->AddContoursToActiveLayer(groupOf(3), true, true, StringId{0});
    auto* group = dynamic_cast<kxCadObjectGroup*>(made);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetCount(), 3);
    for (kxCadObject* member : group->GetMembers()) {
        EXPECT_NE(dynamic_cast<kxCadContour*>(member), nullptr);
    }
    kxCadLayer* active = doc->GetLayerManager().PeekActiveLayer();
    EXPECT_EQ(active->GetObjects().GetCount(), 1);
    EXPECT_EQ(doc->GetUndoManager().GetUndoCount(), 1);
    EXPECT_EQ(*doc->GetUndoManager().GetUndoText(), "Create Vector(s)");
    // Recording the change marks the design modified, so closing asks.
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(Design, ContoursWithoutAGroupGoOneByOneOntoAHiddenActiveLayerMadeVisible)
{
    doc->OnNewDocument();
    kxCadLayer* active = doc->GetLayerManager().PeekActiveLayer();
    active->SetVisible(false);
    kxCadObjectList collected(false);
    // With both flags off, each contour becomes its own object on the layer, the first one is
    // returned, and no undo step is recorded. The optional list receives every object made, in
    // order, so a caller can reach the ones after the first.
    kxCadObject* first = doc->AddContoursToActiveLayer(groupOf(2), false, false, StringId{0}, &collected);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(active->IsVisible());
    EXPECT_EQ(active->GetObjects().GetCount(), 2);
    EXPECT_EQ(collected.GetCount(), 2);
    EXPECT_EQ(collected.GetHead(), first);
    EXPECT_EQ(doc->GetUndoManager().GetUndoCount(), 0);
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(Design, SelectionContoursComeFromVisibleUnlockedLayersInDrawingOrderWithTheirGuids)
{
    doc->OnNewDocument();
    auto& layers = doc->GetLayerManager();
    kxCadLayer* visible = layers.PeekActiveLayer();
    auto* hidden = new kxCadLayer("Hidden");
    hidden->SetVisible(false);
    layers.AddLayer(hidden, -1);

    auto* a = new kxCadContour(testshape::drawnRectangle(0, 0, 1, 1));
    auto* b = new kxCadContour(testshape::drawnRectangle(5, 0, 1, 1));
    auto* h = new kxCadContour(testshape::drawnRectangle(9, 0, 1, 1));
    visible->AddObject(a);
    visible->AddObject(b);
    hidden->AddObject(h);

    // Nothing selected: null and no message.
    EXPECT_EQ(doc->MakeSelectionContourGroup(), nullptr);
    EXPECT_TRUE(messages.shown.empty());

    // Selected in the reverse order; the group follows the drawing.
    doc->GetSelection().AddObject(h);
    // Selection order is h, b, a, yet the result must be a then b: h drops out with its hidden
    // layer, and the other two follow their order on the layer.
    doc->GetSelection().AddObject(b);
    doc->GetSelection().AddObject(a);
    // Starts as the opposite of the expected answer, so the check passes only if the call writes
    // it.
    bool allFlag32 = false;
    std::unique_ptr<vdContourGroup> group = doc->MakeSelectionContourGroup(&allFlag32);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->GetCount(), 2);
    // Each contour carries the id of the drawing object it came from, which lets a result be
    // traced back to that object.
    EXPECT_EQ(group->GetContours().front()->GetGuid(), a->GetId());
    EXPECT_EQ(group->GetContours().back()->GetGuid(), b->GetId());
    EXPECT_TRUE(allFlag32);
    EXPECT_TRUE(messages.shown.empty());

    // Only the hidden layer's object selected: message 102, null.
    doc->GetSelection().DeselectAll();
    // The earlier selection had to be cleared first, or a and b would still yield a group and no
    // message would appear.
    doc->GetSelection().AddObject(h);
    EXPECT_EQ(doc->MakeSelectionContourGroup(), nullptr);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.lastText(), appString(IDS_NO_VECTORS_SELECTED));
}

TEST_F(Design, AnEntityGroupGivesTheContoursOfTheObjectsItNames)
{
    doc->OnNewDocument();
    kxCadLayer* layer = doc->GetLayerManager().PeekActiveLayer();
    auto* a = new kxCadContour(testshape::drawnRectangle(0, 0, 1, 1));
    // One contour with the flag off is enough to turn the combined answer false.
    a->SetFlag32(false);
    layer->AddObject(a);

    EXPECT_EQ(doc->MakeContourGroup(nullptr), nullptr);
    veEntityGroup empty;
    EXPECT_EQ(doc->MakeContourGroup(&empty), nullptr);
    EXPECT_TRUE(messages.shown.empty());

    veEntityGroup names;
    names.AddGuid(a->GetId());
    bool allFlag32 = true;
    std::unique_ptr<vdContourGroup> group = doc->MakeContourGroup(&names, &allFlag32);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetCount(), 1);
    EXPECT_FALSE(allFlag32);

    veEntityGroup gone;
    // A fresh GUID matches no object. A group that names something but finds nothing reports a
    // message, unlike the null and empty groups above, which stay silent.
    gone.AddGuid(GUID::create());
    EXPECT_EQ(doc->MakeContourGroup(&gone), nullptr);
    EXPECT_EQ(messages.lastText(), appString(IDS_NO_VECTORS_SELECTED));
}

TEST_F(Design, DrawingExtentsCoverEveryLayerHiddenOrNot)
{
    doc->OnNewDocument();
    EXPECT_TRUE(doc->GetDrawingExtents().IsEmpty());
    auto* hidden = new kxCadLayer("Hidden");
    hidden->SetVisible(false);
    doc->GetLayerManager().AddLayer(hidden, -1);
    doc->GetLayerManager().PeekActiveLayer()->AddObject(new kxCadContour(testshape::drawnRectangle(0, 0, 10, 10)));
    hidden->AddObject(new kxCadContour(testshape::drawnRectangle(-5, 20, 1, 1)));
    const geBox2 box = doc->GetDrawingExtents();
    // The hidden square spans x -5 to -4 and y 20 to 21, the visible one 0 to 10 both ways. So
    // minX and maxY come from the hidden layer, minY and maxX from the visible one.
    EXPECT_DOUBLE_EQ(box.minX, -5.0);
    EXPECT_DOUBLE_EQ(box.minY, 0.0);
    EXPECT_DOUBLE_EQ(box.maxX, 10.0);
    EXPECT_DOUBLE_EQ(box.maxY, 21.0);
}

TEST_F(Design, UndoMenuReadsUndoWhileEmptyAndNamesTheStateAfterAChange)
{
    doc->OnNewDocument();
    // The same state object is reused throughout, so each update has to overwrite both the enabled
    // flag and the text left by the one before.
    CommandState state;
    doc->UpdateUndo(state);
    EXPECT_FALSE(state.enabled);
    EXPECT_EQ(state.text, "Undo");
    doc->UpdateRedo(state);
    EXPECT_FALSE(state.enabled);
    EXPECT_EQ(state.text, "Redo");

    kxCadObject* object = doc->AddContoursToActiveLayer(groupOf(1), false, false, StringId{0});
    // The add above recorded no undo step, so this hand-made state is the only one in the list.
    // One Undo therefore empties the undo side and moves "Move" to redo.
    doc->AddUndoState(std::make_unique<umVectorCreateState>(IDS_UNDO_MOVE, object));
    doc->UpdateUndo(state);
    EXPECT_TRUE(state.enabled);
    EXPECT_EQ(state.text, "Undo Move");

    doc->Undo();
    doc->UpdateRedo(state);
    EXPECT_TRUE(state.enabled);
    EXPECT_EQ(state.text, "Redo Move");
    doc->UpdateUndo(state);
    EXPECT_FALSE(state.enabled);
    EXPECT_EQ(state.text, "Undo");
}

TEST_F(Design, UndoKeepsTheSelectionOfObjectsThatStillExistAndMarksTheDesignModified)
{
    doc->OnNewDocument();
    kxCadLayer* layer = doc->GetLayerManager().PeekActiveLayer();
    auto* kept = new kxCadContour(testshape::drawnRectangle(0, 0, 1, 1));
    // Placed directly on the layer, so no undo step covers it; the Undo below can remove only the
    // object added next.
    layer->AddObject(kept);
    kxCadObject* added = doc->AddContoursToActiveLayer(groupOf(1), false, true, StringId{0});
    ASSERT_NE(added, nullptr);
    doc->GetSelection().AddObject(kept);
    doc->GetSelection().AddObject(added);
    doc->SetModified(false);  // as after a save

    doc->Undo();
    EXPECT_EQ(layer->GetObjects().GetCount(), 1);
    // The removed object must leave the selection too, or the selection would refer to something
    // no longer in the drawing.
    EXPECT_EQ(doc->GetSelection().GetCount(), 1);
    EXPECT_TRUE(kept->IsSelected());
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(fake.repaints, 1);

    // Cleared again so that the flag checked after Redo can only have been set by Redo.
    doc->SetModified(false);
    doc->Redo();
    EXPECT_EQ(layer->GetObjects().GetCount(), 2);
    EXPECT_TRUE(kept->IsSelected());
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(fake.repaints, 2);

    // Nothing left to redo: nothing happens at all.
    doc->SetModified(false);
    doc->Redo();
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(fake.repaints, 2);
}

TEST_F(Design, UndoWithAnEmptyListDoesNothing)
{
    doc->OnNewDocument();
    kxCadLayer* layer = doc->GetLayerManager().PeekActiveLayer();
    auto* object = new kxCadContour(testshape::drawnRectangle(0, 0, 1, 1));
    layer->AddObject(object);
    doc->GetSelection().AddObject(object);
    // Goes through the command table rather than calling Undo directly. The command still counts
    // as handled when there is nothing to undo, but selection, modified flag and repaint count
    // stay untouched.
    EXPECT_TRUE(doc->Commands()->RunCommand(ID_EDIT_UNDO.value));
    EXPECT_TRUE(object->IsSelected());
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(fake.repaints, 0);
}

TEST_F(Design, TheSimulationBlockHasSquareCellsOverTheMaterialAndABorder)
{
    ASSERT_TRUE(material.Set(true, 1000.0, 500.0, 20.0, mcXYOriginBottomLeft, {0.0, 0.0}, mcZOriginTop));
    ASSERT_TRUE(doc->Simulate());
    ASSERT_EQ(simulations.size(), 1u);
    // This refers into the vector that the next Simulate call appends to, which may move its
    // elements, so s must be read before that call.
    const FakeCadDocHost::Simulation& s = simulations[0];
    // 1000 x 500 shared among a million square cells gives an area of 0.5 each, so an edge of
    // about 0.7071. Then 1000 / 0.7071 = 1414.2 and 500 / 0.7071 = 707.1, cut to 1414 and 707.
    const double cell = std::sqrt(0.5);
    // The depth margin is turned into cells, rounded to nearest by the + 0.5 and the cast, then
    // widened by two cells. It applies on both sides, hence 2 * border below.
    const int border = static_cast<int>(mcToolDepthMargin(20.0) / cell + 0.5) + 2;
    EXPECT_EQ(s.cellsX, 1414 + 2 * border);
    EXPECT_EQ(s.cellsY, 707 + 2 * border);
    // The width builds on the exact 1000, not on the whole cells: 1414 * 0.7071 is only about
    // 999.85, which this tolerance would reject.
    EXPECT_NEAR(s.width, 1000.0 + 2 * border * cell, 1e-9);
    EXPECT_NEAR(s.height, 500.0 + 2 * border * cell, 1e-9);
    EXPECT_NEAR(s.minX, -border * cell, 1e-9);
    EXPECT_NEAR(s.minY, -border * cell, 1e-9);

    // Best quality: four times the cells, half the cell size.
    WriteAppProfileInt("Shading", "SimulationQuality", 2);
    ASSERT_TRUE(doc->Simulate());
    // Worked out afresh rather than doubled, because the rounding and the fixed two cells don't
    // scale with the cell size.
    const int bestBorder = static_cast<int>(mcToolDepthMargin(20.0) / (cell / 2) + 0.5) + 2;
    EXPECT_EQ(simulations[1].cellsX, 2828 + 2 * bestBorder);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(Design, ASimulationWithoutMaterialAsksForAnEmptyBlockAndAFailureIsReported)
{
    fake.simulationSucceeds = false;
    EXPECT_FALSE(doc->Simulate());
    // The request reaches the host even with no material set, as a block of zero cells; the error
    // text comes from the host's refusal, not from the missing material.
    ASSERT_EQ(simulations.size(), 1u);
    EXPECT_EQ(simulations[0].cellsX, 0);
    EXPECT_EQ(simulations[0].cellsY, 0);
    EXPECT_EQ(messages.lastText(), "BrantolCadDoc::SimulateToolpath error");
}

TEST_F(Design, TolerancesFollowTheJobUnitsAndTheTitleFollowsThePath)
{
    EXPECT_DOUBLE_EQ(doc->DefaultTolerance(), 0.001);
    EXPECT_DOUBLE_EQ(doc->ContourGroupTolerance(), 0.01);
    material.SetUnits(false, false);
    EXPECT_DOUBLE_EQ(doc->DefaultTolerance(), 0.00004);
    // This is 0.01 / 25.4 written to ten significant digits. EXPECT_DOUBLE_EQ allows only 4 ULPs,
    // so computing the quotient at full precision would not match. The default tolerance is
    // rounded instead: 0.001 / 25.4 is about 0.0000394, but 0.00004 is used.
    EXPECT_DOUBLE_EQ(doc->ContourGroupTolerance(), 0.0003937007874);

    doc->SetTitle("Untitled");
    // With no path set yet, the call leaves the existing title alone.
    doc->SetTitleFromPath();
    EXPECT_EQ(doc->Title(), "Untitled");
    doc->SetPathName("/home/user/designs/Gear.v2.dqz");
    doc->SetTitleFromPath();
    // The folder and only the last extension are dropped, so the inner ".v2" survives.
    EXPECT_EQ(doc->Title(), "Gear.v2");
}
