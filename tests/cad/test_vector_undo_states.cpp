/*
 * Checks the undo states for vectors and layers against a real drawing. A test builds a Drawing,
 * makes a change, records the matching state and then undoes and redoes it through the manager.
 * Prints of the drawing taken along the way hold plain copies keyed by GUID, so they stay
 * comparable after objects have been deleted and created again. A table of scenarios feeds the
 * general round trips, while the separate tests cover missing objects or layers, forgotten
 * objects, damaged snapshots and failed writes. The order of change and recording matters, since
 * some states must see the objects before they change.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

#include "cad/cad_layer.h"
#include "cad/cad_object_group.h"
#include "cad/layer_undo_states.h"
#include "cad/toolpath_tab.h"
#include "cad/vector_undo_states.h"
#include "cad_test_support.h"
#include "core/entity_group.h"
#include "generated/string_ids.h"
#include "platform/guid.h"
#include "support/recording_message_service.h"

namespace {

// What a drawing holds, per layer: each object's record and flattened points by GUID.
struct ObjectPrint {
    std::string className;
    std::vector<uint8_t> record;
    // Kept beside the record so that a transform can be compared by position within a tolerance.
    std::vector<gePoint2> points;
};
struct DrawingPrint {
    // The map below sorts by GUID, so the order of the layers needs its own list. The order of
    // objects within a layer is not part of the print.
    std::vector<GUID> layerOrder;
    std::map<GUID, std::map<GUID, ObjectPrint>> layers;
};

void flattenInto(kxCadObject* object, std::vector<gePoint2>& points)
{
    if (auto* contour = dynamic_cast<kxCadContour*>(object)) {
        std::vector<gePoint2> mine;
        // A separate vector keeps the points gathered from earlier members out of this call.
        // Objects that are neither contours nor groups add no points.
        contour->Approximate(mine, 0.01);
        points.insert(points.end(), mine.begin(), mine.end());
    } else if (auto* group = dynamic_cast<kxCadObjectGroup*>(object)) {
        for (kxCadObject* member : group->GetMembers()) {
            // Groups may hold groups, so this goes down to the contours and gathers their points
            // in member order.
            flattenInto(member, points);
        }
    }
}

DrawingPrint printOf(kxCadLayerManager& layers)
{
    DrawingPrint print;
    for (kxCadLayer* layer : layers.GetLayers()) {
        print.layerOrder.push_back(layer->GetId());
        // Creates the entry even when the layer has no objects, so an empty layer still counts in
        // the comparison.
        auto& objects = print.layers[layer->GetId()];
        for (kxCadObject* object : layer->GetObjects().GetObjects()) {
            ObjectPrint& entry = objects[object->GetId()];
            entry.className = object->GetRuntimeClass()->name;
            entry.record = recordBytes(*object);
            flattenInto(object, entry.points);
        }
    }
    return print;
}

// Exact records, or (for transforms) the same objects with points within 1e-9.
void expectSamePrint(const DrawingPrint& actual, const DrawingPrint& expected, bool exactRecords,
                     const std::string& where)
{
    EXPECT_EQ(actual.layerOrder, expected.layerOrder) << where;
    // A failed ASSERT leaves this helper but not the test that called it. The message in "where"
    // tells which comparison it was.
    ASSERT_EQ(actual.layers.size(), expected.layers.size()) << where;
    for (const auto& [layerId, objects] : expected.layers) {
        auto found = actual.layers.find(layerId);
        ASSERT_NE(found, actual.layers.end()) << where;
        // With equal counts, finding each expected object is enough to show that there are no
        // extra ones.
        ASSERT_EQ(found->second.size(), objects.size()) << where << ": object count on a layer";
        for (const auto& [objectId, print] : objects) {
            auto object = found->second.find(objectId);
            ASSERT_NE(object, found->second.end()) << where << ": object " << objectId;
            EXPECT_EQ(object->second.className, print.className) << where;
            // Turning by 30 degrees and back leaves rounding errors in the coordinates, so the
            // bytes of a record may differ where the points still agree.
            if (exactRecords) {
                EXPECT_EQ(object->second.record, print.record) << where << ": record of " << objectId;
            }
            ASSERT_EQ(object->second.points.size(), print.points.size()) << where;
            for (size_t i = 0; i < print.points.size(); ++i) {
                EXPECT_NEAR(object->second.points[i].x, print.points[i].x, 1e-9) << where;
                EXPECT_NEAR(object->second.points[i].y, print.points[i].y, 1e-9) << where;
            }
        }
    }
}

// A drawing of two layers: three rectangles on "Layer 1", a tabbed rectangle
// and a group of two lines on "Second".
struct Drawing {
    // The document and its layers own the objects. The pointers below are shortcuts that go stale
    // once an undo or redo deletes the object, so tests copy the GUID first.
    TestDocument document;
    umUndoRedoManager undo;
    kxCadLayer* first = nullptr;
    kxCadLayer* second = nullptr;
    kxCadContour* a = nullptr;
    kxCadContour* b = nullptr;
    kxCadContour* c = nullptr;
    kxCadContour* tabbed = nullptr;
    kxCadObjectGroup* pair = nullptr;

    Drawing()
    {
        first = document.layers.GetActiveLayer();
        second = new kxCadLayer("Second");
        second->SetColour(0x0000FF);
        document.layers.AddLayer(second, -1);
        a = makeRectangleObject(0, 0, 10, 10);
        b = makeRectangleObject(20, 0, 10, 5);
        c = makeRectangleObject(40, 0, 5, 5);
        // Colour, attribute and tabs give the records more than geometry to lose in a round trip.
        a->SetColour(0x00FF00);
        a->SetStringAttribute("Note", "kept");
        first->AddObject(a);
        first->AddObject(b);
        first->AddObject(c);
        tabbed = makeRectangleObject(0, 20, 30, 30);
        tabbed->CreateTabs(20, 2, 0, false);
        second->AddObject(tabbed);
        pair = new kxCadObjectGroup;
        pair->AddObject(makeLineObject({0, 60}, {10, 60}));
        pair->AddObject(makeLineObject({0, 65}, {10, 70}));
        second->AddObject(pair);
        // Adding a layer makes it the active one, so the first layer is made active again.
        document.layers.SetActiveLayer(first);
    }
};

kxCadObjectList listOf(std::initializer_list<kxCadObject*> objects)
{
    // Built with false, the list refers to the objects without owning them, so it can be destroyed
    // while they stay in their layers.
    kxCadObjectList list(false);
    for (kxCadObject* object : objects) {
        list.AddTail(object);
    }
    return list;
}

// One row of the round-trip table. Its change must leave exactly one undo step, except for the two
// ungroup setups that record theirs later.
struct Scenario {
    const char* name;
    // Makes the change and records its states through the manager.
    std::function<void(Drawing&)> change;
    bool exactRecords = true;
};

// The names also select behaviour: the tests below look for the two ungroup setups by their text,
// so renaming those rows means changing the tests too.
const Scenario kScenarios[] = {
    {"create",
     [](Drawing& d) {
         auto* created = makeRectangleObject(5, 5, 1, 1);
         d.first->AddObject(created);
         d.undo.AddState(std::make_unique<umVectorCreateState>(IDS_UNDO_CREATE_VECTORS, created));
     }},
    {"create several through an entity group",
     [](Drawing& d) {
         veEntityGroup group;
         for (int i = 0; i < 3; ++i) {
             auto* created = makeLineObject({0, double(i)}, {1, double(i)});
             d.second->AddObject(created);
             // The group carries just GUIDs, so the state has to look the objects up by
             // identifier.
             group.AddGuid(created->GetId());
         }
         d.undo.AddState(std::make_unique<umVectorCreateState>(IDS_UNDO_IMPORT_FILE, &group));
     }},
    {"delete from two layers",
     [](Drawing& d) {
         kxCadObjectList doomed = listOf({d.a, d.tabbed});
         // Recorded while both objects are still in the drawing, because the state takes its
         // snapshot when it is constructed.
         d.undo.AddState(std::make_unique<umVectorDeleteState>(IDS_UNDO_CUT_VECTOR, &doomed));
         d.document.selection.AddObject(d.a);
         // Taken out of the selection before the delete below, so that the selection keeps no
         // pointer to a deleted object.
         d.document.selection.RemoveObject(d.a, true);
         // RemoveObject hands the object back to the caller, who must then delete it.
         delete d.first->RemoveObject(d.a);
         delete d.second->RemoveObject(d.tabbed);
     }},
    {"modify nodes",
     [](Drawing& d) {
         // The state has to copy the contour before the edit, or undo would have nothing older to
         // return to.
         d.undo.AddState(std::make_unique<umVectorModifyState>(IDS_UNDO_SPAN_TO_BEZIER, d.b));
         // The end of the first span and the start of the second are the same corner. Both move to
         // (31, -2) so that the contour stays joined.
         d.b->GetContour()->GetFirstSpan()->SetEnd2D({31, -2});
         d.b->GetContour()->GetSpanByIndex(1)->SetStart2D({31, -2});
         d.b->OnChanged();
     }},
    {"group three",
     [](Drawing& d) {
         auto* group = new kxCadObjectGroup;
         kxCadObjectList members = listOf({d.a, d.b, d.c});
         // Recorded while the members are still separate objects on the layer; the new group is
         // known to the state by its identifier.
         d.undo.AddState(std::make_unique<umVectorGroupState>(IDS_UNDO_GROUP_VECTORS, group->GetId(), &members));
         for (kxCadObject* member : {d.a, d.b, d.c}) {
             // Each member leaves the layer before it joins the group, so it has one owner at a
             // time.
             d.first->RemoveObject(member);
             group->AddObject(member);
         }
         d.first->AddObject(group);
     }},
    {"ungroup two",
     [](Drawing& d) {
         // The group must still hold its members when the state is made.
         d.undo.AddState(std::make_unique<umVectorUnGroupState>(IDS_UNDO_UNGROUP_VECTORS, d.pair, false));
         d.second->RemoveObject(d.pair);
         d.pair->Ungroup(d.second, false, nullptr);
         // Its members now belong to the layer and the group itself was removed from it, so
         // nothing else would delete it.
         delete d.pair;
     }},
    {"ungroup a one-member group",
     [](Drawing& d) {
         auto* single = new kxCadObjectGroup;
         d.first->RemoveObject(d.c);
         single->AddObject(d.c);
         // Added last on purpose: the ungroup helper works on the last object of the layer.
         d.first->AddObject(single);
         // The grouping itself is not recorded: the scenario starts here.
     }},
    {"ungroup nested, all levels",
     [](Drawing& d) {
         auto* outer = new kxCadObjectGroup;
         d.second->RemoveObject(d.pair);
         // Puts a group inside a group, so a recursive ungroup has two levels to take apart.
         outer->AddObject(d.pair);
         outer->AddObject(makeLineObject({50, 50}, {60, 60}));
         d.second->AddObject(outer);
     }},
    {"transform two by 30 degrees",
     [](Drawing& d) {
         kxCadObjectList moved = listOf({d.a, d.tabbed});
         const geMatrix3 rotation = geMatrix3::Rotation({3, 4}, 30);
         // The objects move first and the state is given the same matrix afterwards; it keeps no
         // snapshots and works on the objects in place.
         moved.TransformAll(rotation);
         d.undo.AddState(umVectorTransformState::Create(IDS_UNDO_TRANSFORM, &moved, rotation));
     },
     false},
    {"batch: a new first layer and objects on it",
     [](Drawing& d) {
         // The markers make the layer and its objects a single step, as the test expects of each
         // row.
         d.undo.AddState(std::make_unique<umBatchUndoRedoState>(IDS_UNDO_IMPORT_FILE, true));
         auto* layer = new kxCadLayer("Imported");
         d.document.layers.AddLayer(layer, 0);
         d.undo.AddState(std::make_unique<umLayerCreateState>(IDS_UNDO_CREATE_LAYER, layer));
         kxCadObjectList created(false);
         for (int i = 0; i < 2; ++i) {
             auto* object = makeRectangleObject(i * 3.0, 80, 2, 2);
             layer->AddObject(object);
             created.AddTail(object);
         }
         // Recorded after the layer, so undo removes the objects first. A layer that still held
         // objects would refuse to go and the whole undo would fail.
         d.undo.AddState(std::make_unique<umVectorCreateState>(IDS_UNDO_CREATE_VECTORS, &created));
         d.undo.AddState(std::make_unique<umBatchUndoRedoState>(IDS_UNDO_IMPORT_FILE, false));
     }},
};

// The ungroup scenarios record their state after the setup above.
void recordUngroupOfLastObject(Drawing& d, kxCadLayer* layer, bool recursive)
{
    auto* group = dynamic_cast<kxCadObjectGroup*>(layer->GetLastObject());
    ASSERT_NE(group, nullptr);
    // Recorded before the group is taken apart, with the same recursive flag that Ungroup gets
    // below.
    d.undo.AddState(std::make_unique<umVectorUnGroupState>(recursive ? IDS_UNDO_UNGROUP_ALL : IDS_UNDO_UNGROUP_VECTORS,
                                                           group, recursive));
    layer->RemoveObject(group);
    group->Ungroup(layer, recursive, &d.document.selection);
    delete group;
}

class VectorUndoScenario : public testing::TestWithParam<Scenario> {};

TEST_P(VectorUndoScenario, UndoAndRedoRestoreTheDrawing)
{
    const Scenario& scenario = GetParam();
    Drawing d;
    const std::string name = scenario.name;
    const bool ungroupOne = name == "ungroup a one-member group";
    const bool ungroupNested = name == "ungroup nested, all levels";
    scenario.change(d);
    if (ungroupOne || ungroupNested) {
        // Makes sure the setup leaves no step behind, so the count of one below belongs to the
        // ungroup alone.
        d.undo.ClearAll();
    }
    // Taken after the setup, as the drawing to return to is the one with the new group. Other rows
    // have their first undo checked in a separate test.
    const DrawingPrint before = ungroupOne || ungroupNested ? printOf(d.document.layers) : DrawingPrint{};
    if (ungroupOne) {
        recordUngroupOfLastObject(d, d.first, false);
    } else if (ungroupNested) {
        recordUngroupOfLastObject(d, d.second, true);
    }
    ASSERT_EQ(d.undo.GetUndoCount(), 1) << "one undo step";
    // The change may have selected objects, so the selection is emptied here; whatever is in it at
    // the end was put there by a restore.
    d.document.selection.DeselectAll();
    const DrawingPrint after = printOf(d.document.layers);

    ASSERT_TRUE(d.undo.Undo(&d.document)) << name;
    // Serves as the reference for the later undos.
    const DrawingPrint undone = printOf(d.document.layers);
    if (ungroupOne || ungroupNested) {
        expectSamePrint(undone, before, scenario.exactRecords, name + ": first undo");
    }
    // Repeated because each pass deletes and recreates objects: a state that lost its snapshot or
    // relied on an old pointer could pass once and fail later.
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(d.undo.Redo(&d.document)) << name << " redo " << round;
        expectSamePrint(printOf(d.document.layers), after, scenario.exactRecords, name + ": redo");
        ASSERT_TRUE(d.undo.Undo(&d.document)) << name << " undo " << round;
        expectSamePrint(printOf(d.document.layers), undone, scenario.exactRecords, name + ": undo");
    }
    EXPECT_TRUE(d.document.selection.IsEmpty()) << "restores select nothing";
}

INSTANTIATE_TEST_SUITE_P(States, VectorUndoScenario, testing::ValuesIn(kScenarios),
                         [](const testing::TestParamInfo<Scenario>& info) {
                             std::string name;
                             for (char ch : std::string(info.param.name)) {
                                 // GoogleTest accepts just letters, digits and underscores here.
                                 // "ungroup two" becomes "ungroup_two", and a comma followed by a
                                 // space gives two underscores, so row names must still differ
                                 // after this.
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             }
                             return name;
                         });

// The first undo gives back exactly the drawing from before the change.
TEST(VectorUndoStates, FirstUndoGivesBackTheDrawingBeforeTheChange)
{
    for (const Scenario& scenario : kScenarios) {
        const std::string name = scenario.name;
        // Comparing rfind from position 0 with 0 is a test for the start of the name.
        if (name.rfind("ungroup a one", 0) == 0 || name.rfind("ungroup nested", 0) == 0) {
            continue;  // covered by the scenario itself
        }
        // A new drawing for each row, so no row sees the changes of another.
        Drawing d;
        const DrawingPrint before = printOf(d.document.layers);
        scenario.change(d);
        d.document.selection.DeselectAll();
        ASSERT_TRUE(d.undo.Undo(&d.document)) << name;
        expectSamePrint(printOf(d.document.layers), before, scenario.exactRecords, name);
    }
}

TEST(VectorUndoStates, UndoneCreationLeavesLayerAndSelection)
{
    Drawing d;
    auto* created = makeRectangleObject(5, 5, 1, 1);
    created->CreateTabs(0, 2, 0, false);
    created->SetColour(0x00ABCDEF);
    d.second->AddObject(created);
    // Copied now because the undo deletes the object that "created" points to.
    const GUID id = created->GetId();
    d.document.selection.AddObject(created);
    d.undo.AddState(std::make_unique<umVectorCreateState>(IDS_UNDO_CREATE_VECTORS, created));
    ASSERT_TRUE(d.undo.Undo(&d.document));
    EXPECT_EQ(d.document.layers.FindObject(id), nullptr);
    EXPECT_TRUE(d.document.selection.IsEmpty());
    ASSERT_TRUE(d.undo.Redo(&d.document));
    // Redo builds a new object under the old GUID, so it has to be looked up again. Layer, colour
    // and tabs show that the snapshot carried them.
    auto* back = dynamic_cast<kxCadContour*>(d.document.layers.FindObject(id));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetLayerId(), d.second->GetId());
    EXPECT_EQ(back->GetColour(), 0x00ABCDEF);
    EXPECT_EQ(back->GetTabCount(), 2);
    // The object was selected when it was recorded, but a restored one comes back unselected.
    EXPECT_FALSE(back->IsSelected());
}

TEST(VectorUndoStates, DeletedObjectWhoseLayerIsGoneReturnsToTheActiveLayer)
{
    Drawing d;
    kxCadObjectList doomed = listOf({d.a, d.tabbed});
    const GUID aId = d.a->GetId();
    const GUID tabbedId = d.tabbed->GetId();
    d.undo.AddState(std::make_unique<umVectorDeleteState>(IDS_UNDO_CUT_VECTOR, &doomed));
    delete d.first->RemoveObject(d.a);
    delete d.second->RemoveObject(d.tabbed);
    delete d.document.layers.RemoveLayer(d.second);
    auto* active = new kxCadLayer("Active");
    // The new layer becomes the active one. That separates the two cases below: the first object
    // returns to its own layer although another is active, the second has lost its layer and goes
    // to the active one.
    d.document.layers.AddLayer(active, -1);
    ASSERT_TRUE(d.undo.Undo(&d.document));
    EXPECT_EQ(d.document.layers.FindObject(aId)->GetLayerId(), d.first->GetId());
    EXPECT_EQ(d.document.layers.FindObject(tabbedId)->GetLayerId(), active->GetId());
}

TEST(VectorUndoStates, VanishedObjectsFailAndEmptyTheHistory)
{
    Drawing d;
    d.undo.AddState(std::make_unique<umVectorCreateState>(IDS_UNDO_CREATE_VECTORS, d.a));
    d.undo.AddState(std::make_unique<umVectorCreateState>(IDS_UNDO_CREATE_VECTORS, d.b));
    // Deletes the object without telling the history, so the newest step no longer finds what it
    // should remove.
    delete d.first->RemoveObject(d.b);
    EXPECT_FALSE(d.undo.Undo(&d.document));
    // The step for the first rectangle goes too, although that object still exists.
    EXPECT_EQ(d.undo.GetUndoCount(), 0);
    EXPECT_EQ(d.undo.GetRedoCount(), 0);
}

// Objects deleted for good take the steps that act on them alone, in both
// lists; a step that also names a kept object stays.
TEST(VectorUndoStates, ForgettingObjectsDropsOnlyTheStepsOfThoseObjectsAlone)
{
    Drawing d;
    d.undo.AddState(std::make_unique<umVectorCreateState>(IDS_UNDO_CREATE_VECTORS, d.a));
    kxCadObjectList both = listOf({d.a, d.b});
    d.undo.AddState(std::make_unique<umVectorCreateState>(IDS_UNDO_CREATE_VECTORS, &both));
    d.undo.AddState(std::make_unique<umVectorCreateState>(IDS_UNDO_CREATE_VECTORS, d.b));
    d.undo.AddState(std::make_unique<umVectorCreateState>(IDS_UNDO_CREATE_VECTORS, d.a));
    // Undoing the newest step deletes the object: keep the identifiers.
    const GUID a = d.a->GetId();
    const GUID b = d.b->GetId();
    // Leaves three steps to undo, for a, for both and for b, and one for a on the redo list.
    ASSERT_TRUE(d.undo.Undo(&d.document));
    ASSERT_EQ(d.undo.GetRedoCount(), 1);
    EXPECT_EQ(d.undo.Forget({}), 0);
    EXPECT_EQ(d.undo.Forget({a}), 2) << "one undone, one still to undo";
    EXPECT_EQ(d.undo.GetRedoCount(), 0);
    ASSERT_EQ(d.undo.GetUndoCount(), 2);
    // Of the remaining steps the one for b alone is the newest, so it is at the front.
    auto* newest = dynamic_cast<umVectorCreateState*>(d.undo.GetUndoStates().front().get());
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(newest->GetIds(), std::vector<GUID>{b});
    // An unknown GUID does no harm. The step of both objects stays even though a was named in the
    // previous call, because each call looks at its own identifiers alone.
    EXPECT_EQ(d.undo.Forget({b, GUID::create()}), 1);
    EXPECT_EQ(d.undo.GetUndoCount(), 1) << "the step of both objects";
}

TEST(VectorUndoStates, TransformStateSizeAndSingularMatrices)
{
    Drawing d;
    kxCadObjectList moved = listOf({d.a, d.b});
    auto state = umVectorTransformState::Create(IDS_UNDO_TRANSFORM, &moved, geMatrix3::Rotation({0, 0}, 30));
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->GetSize(), 28 + 32 + 144);
    EXPECT_FALSE(state->HasFirstSnapshot() || state->HasSecondSnapshot()) << "works in place";
    RecordingMessageService messages;
    // A scale factor of 0 flattens the objects onto a line. Such a matrix has no inverse, so the
    // move could not be undone and no state is created.
    EXPECT_EQ(umVectorTransformState::Create(IDS_UNDO_TRANSFORM, &moved, geMatrix3::ScalingAbout({1, 1}, {0, 1})),
              nullptr);
    EXPECT_TRUE(messages.shown.empty()) << "refused quietly; the caller decides what to tell";
}

TEST(VectorUndoStates, GroupUndoBringsBackTheSeparateObjects)
{
    Drawing d;
    auto* group = new kxCadObjectGroup;
    const GUID groupId = group->GetId();
    kxCadObjectList members = listOf({d.a, d.b, d.c});
    d.undo.AddState(std::make_unique<umVectorGroupState>(IDS_UNDO_GROUP_VECTORS, groupId, &members));
    for (kxCadObject* member : {d.a, d.b, d.c}) {
        d.first->RemoveObject(member);
        group->AddObject(member);
    }
    d.first->AddObject(group);
    // Taken before the undo, after which the member pointers may no longer be valid.
    const std::vector<GUID> memberIds{d.a->GetId(), d.b->GetId(), d.c->GetId()};
    ASSERT_TRUE(d.undo.Undo(&d.document));
    EXPECT_EQ(d.document.layers.FindObject(groupId), nullptr);
    for (const GUID& id : memberIds) {
        EXPECT_NE(d.document.layers.FindObject(id), nullptr);
    }
    ASSERT_TRUE(d.undo.Redo(&d.document));
    auto* back = dynamic_cast<kxCadObjectGroup*>(d.document.layers.FindObject(groupId));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetCount(), 3);
    for (const GUID& id : memberIds) {
        // FindObject does not look inside groups, so members that are back in the group are not
        // found.
        EXPECT_EQ(d.document.layers.FindObject(id), nullptr);
    }
}

TEST(VectorUndoStates, UngroupUndoNeedsOneMemberOrMore)
{
    Drawing d;
    kxCadObjectGroup* pair = d.pair;
    const GUID pairId = pair->GetId();
    d.undo.AddState(std::make_unique<umVectorUnGroupState>(IDS_UNDO_UNGROUP_VECTORS, pair, false));
    d.second->RemoveObject(pair);
    pair->Ungroup(d.second, false, nullptr);
    delete pair;
    // One member was deleted without a state.
    const int before = d.document.layers.CountObjects();
    kxCadObject* member = d.second->GetLastObject();
    delete d.second->RemoveObject(member);
    // One member is left: one or more members is enough to undo.
    ASSERT_TRUE(d.undo.Undo(&d.document));
    EXPECT_NE(d.document.layers.FindObject(pairId), nullptr);
    EXPECT_EQ(d.document.layers.CountObjects(), before - 1);
}

TEST(LayerUndoStates, LayerCreationUndoAndRedoKeepThePosition)
{
    // Before, between and after the two existing layers.
    for (int position : {0, 1, 2}) {
        Drawing d;
        auto* layer = new kxCadLayer("New");
        layer->SetColour(0x0000AA);
        layer->SetLocked(true);
        d.document.layers.AddLayer(layer, position);
        const GUID id = layer->GetId();
        d.undo.AddState(std::make_unique<umLayerCreateState>(IDS_UNDO_CREATE_LAYER, layer));
        ASSERT_TRUE(d.undo.Undo(&d.document)) << position;
        EXPECT_EQ(d.document.layers.FindLayer(id), nullptr);
        EXPECT_EQ(d.document.layers.GetLayerCount(), 2);
        // The undo stores the layer so that redo can rebuild it, and that snapshot counts on top
        // of the base size of 28.
        EXPECT_GT(d.undo.GetTotalSize(), 28);
        ASSERT_TRUE(d.undo.Redo(&d.document)) << position;
        kxCadLayer* back = d.document.layers.FindLayer(id);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(d.document.layers.IndexOfLayer(id), position);
        EXPECT_EQ(back->GetName(), "New");
        EXPECT_EQ(back->GetColour(), 0x0000AA);
        EXPECT_TRUE(back->IsLocked());
    }
}

TEST(LayerUndoStates, ALayerThatReceivedObjectsStaysAndTheHistoryGoes)
{
    Drawing d;
    auto* layer = new kxCadLayer("New");
    d.document.layers.AddLayer(layer, -1);
    d.undo.AddState(std::make_unique<umLayerCreateState>(IDS_UNDO_CREATE_LAYER, layer));
    // Added without a state, so undoing the layer creation would destroy an object the history
    // knows nothing about.
    layer->AddObject(makeRectangleObject(0, 0, 1, 1));
    EXPECT_FALSE(d.undo.Undo(&d.document));
    // The same pointer, so the layer was never taken away and rebuilt.
    EXPECT_EQ(d.document.layers.FindLayer(layer->GetId()), layer);
    EXPECT_EQ(layer->GetObjects().GetCount(), 1);
    EXPECT_EQ(d.undo.GetUndoCount(), 0);
    EXPECT_EQ(d.undo.GetRedoCount(), 0);
}

TEST(UndoSnapshots, BrokenSnapshotsReadAsNothing)
{
    kxCadObjectList empty(true);
    EXPECT_EQ(umWriteObjectSnapshot(&empty), nullptr);
    EXPECT_EQ(umWriteObjectSnapshot(nullptr), nullptr);
    // Lives on the stack, which works because the list does not own it.
    kxCadContour contour(makeRectangle(0, 0, 1, 1));
    kxCadObjectList list = listOf({&contour});
    std::unique_ptr<umSnapshot> snapshot = umWriteObjectSnapshot(&list);
    ASSERT_NE(snapshot, nullptr);
    // From an empty snapshot to one that lacks a single byte: a partial read must give null and
    // not a shorter list.
    for (size_t cut : {size_t(0), size_t(3), snapshot->size() / 2, snapshot->size() - 1}) {
        umSnapshot truncated(snapshot->begin(), snapshot->begin() + static_cast<long>(cut));
        EXPECT_EQ(umReadObjectSnapshot(&truncated), nullptr) << cut;
    }
    umSnapshot wrongVersion = *snapshot;
    // The length is right and just the first byte differs, so the refusal comes from its value.
    wrongVersion[0] = 2;
    EXPECT_EQ(umReadObjectSnapshot(&wrongVersion), nullptr);
    kxCadLayer full("Full");
    full.AddObject(makeRectangleObject(0, 0, 1, 1));
    // A layer snapshot covers the layer alone, so one with objects is refused instead of losing
    // them silently.
    EXPECT_EQ(umWriteLayerSnapshot(&full, 0), nullptr);
    EXPECT_EQ(umWriteLayerSnapshot(nullptr, 0), nullptr);
}

}  // namespace

namespace {

// An object whose record cannot be written while its switch is on.
class UnwritableObject : public kxCadObject {
public:
    void Serialize(Archive& archive) override
    {
        // Throws while storing but not while loading, and just when the switch is on, so the
        // object can be set up normally first.
        if (archive.IsStoring() && failWrites) {
            throw ArchiveError("disk full");
        }
        kxCadObject::Serialize(archive);
    }
    bool failWrites = false;
};

TEST(VectorUndoStates, AFailedSnapshotPutsTheObjectsBackBeforeFailing)
{
    Drawing d;
    auto* object = new UnwritableObject;
    d.second->AddObject(object);
    const GUID id = object->GetId();
    d.undo.AddState(std::make_unique<umVectorCreateState>(IDS_UNDO_CREATE_VECTORS, object));
    // Switched on after recording, so the failure comes when the undo tries to write its snapshot.
    object->failWrites = true;
    EXPECT_FALSE(d.undo.Undo(&d.document));
    // The same pointer shows that the original object was kept, not a copy.
    EXPECT_EQ(d.document.layers.FindObject(id), object) << "still in the drawing";
    EXPECT_EQ(object->GetLayerId(), d.second->GetId());
    EXPECT_EQ(d.undo.GetUndoCount(), 0);

    // A delete state whose snapshot could not be taken has nothing to restore.
    umVectorDeleteState unrecorded(IDS_UNDO_CUT_VECTOR, object);
    EXPECT_FALSE(unrecorded.HasFirstSnapshot());
    // The constructor did not let the write error out, so the missing snapshot shows up here as a
    // failed undo that leaves the drawing as it was.
    EXPECT_FALSE(unrecorded.Undo(&d.document));
    EXPECT_EQ(d.document.layers.FindObject(id), object);
}

}  // namespace
