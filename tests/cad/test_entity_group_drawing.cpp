/*
 * Checks how an entity group is turned back into objects of a drawing, either selected or added as
 * contours. A group names its members by GUID or by legacy id, and SelectInDocument and
 * AppendContours look these up in the document. The drawings come from GroupDrawing, whose objects
 * list supplies the ids put into a group and the ids expected back. Results are compared as
 * ordered GUID lists, so finding the right objects in the wrong order also fails.
 */
#include <gtest/gtest.h>

#include "cad/cad_layer.h"
#include "cad/entity_group_drawing.h"
#include "cad_test_support.h"
#include "core/contour_group.h"
#include "core/entity_group.h"
#include "platform/byte_builder.h"

namespace {

// A drawing of n small rectangles spread over two layers.
struct GroupDrawing {
    TestDocument document;
    std::vector<kxCadObject*> objects;

    // Objects alternate between the layers: of four, 0 and 2 go to the first and 1 and 3 to the
    // second. Layer order thus differs from the order in objects, which gives the order checks
    // their force.
    explicit GroupDrawing(int count)
    {
        kxCadLayer* first = document.layers.GetActiveLayer();
        auto* second = new kxCadLayer("Second");
        document.layers.AddLayer(second, -1);
        for (int i = 0; i < count; ++i) {
            kxCadObject* object = makeRectangleObject(i * 2.0, 0, 1, 1);
            // Object i gets the id 1000 + i, so a test can write a known id into a stream.
            object->SetLegacyEntityId(1000 + i);
            (i % 2 ? second : first)->AddObject(object);
            objects.push_back(object);
        }
    }
};

std::vector<GUID> selectedIds(kxSelectionList& selection)
{
    std::vector<GUID> ids;
    for (const kxCadObject* object : selection.GetObjects()) {
        ids.push_back(object->GetId());
    }
    return ids;
}

TEST(EntityGroupDrawing, EmptyGroupsSelectAndAppendNothing)
{
    GroupDrawing d(3);
    veEntityGroup legacy;
    veEntityGroup guids(std::vector<GUID>{});
    EXPECT_FALSE(guids.UsesLegacyIds());
    vdContourGroup contours(true);
    bool all = true;
    // An empty group counts as success with nothing to do, whichever way it was constructed.
    for (const veEntityGroup* group : {&legacy, &guids}) {
        EXPECT_EQ(SelectInDocument(*group, &d.document, true), 0);
        EXPECT_TRUE(AppendContours(*group, &d.document, &contours, 0.01, &all));
    }
    EXPECT_TRUE(contours.IsEmpty());
    EXPECT_EQ(SelectInDocument(legacy, nullptr, true), 0);
    // A null document, contour group or flag pointer gives false even when the group has no
    // members to look up.
    EXPECT_FALSE(AppendContours(legacy, nullptr, &contours, 0.01, &all));
    EXPECT_FALSE(AppendContours(legacy, &d.document, nullptr, 0.01, &all));
    EXPECT_FALSE(AppendContours(legacy, &d.document, &contours, 0.01, nullptr));
}

TEST(EntityGroupDrawing, SelectionRoundTripsThroughAGroup)
{
    GroupDrawing d(5);
    // Picked as 3, then 0, against drawing order, so the group has to keep the order of selection.
    d.document.selection.AddObject(d.objects[3]);
    d.document.selection.AddObject(d.objects[0]);
    std::unique_ptr<veEntityGroup> group = veEntityGroupFromSelection(&d.document);
    EXPECT_FALSE(group->UsesLegacyIds());
    EXPECT_EQ(group->GetGuids(), (std::vector<GUID>{d.objects[3]->GetId(), d.objects[0]->GetId()}));
    EXPECT_TRUE(veEntityGroupFromSelection(nullptr)->GetGuids().empty());
    EXPECT_FALSE(veEntityGroupFromSelection(nullptr)->UsesLegacyIds());

    d.document.selection.DeselectAll();
    group->AddGuid(GUID::create());  // a member that no longer exists
    // The group has three members, but the new GUID matches no object and is passed over, leaving
    // two.
    EXPECT_EQ(SelectInDocument(*group, &d.document, true), 2);
    EXPECT_EQ(selectedIds(d.document.selection), (std::vector<GUID>{d.objects[3]->GetId(), d.objects[0]->GetId()}));
    EXPECT_EQ(SelectInDocument(*group, &d.document, true), 0) << "already selected: not counted";
    EXPECT_EQ(SelectInDocument(*group, &d.document, false), 2);
    EXPECT_TRUE(d.document.selection.IsEmpty());
    EXPECT_FALSE(d.objects[3]->IsSelected());
}

TEST(EntityGroupDrawing, LegacyIdsFindTopLevelObjects)
{
    GroupDrawing d(4);
    // Three ids follow the 3. Objects here carry 1000 to 1003, so 999 finds nothing, and objects 2
    // and 1 come back in stream order.
    MemoryStream stream(ByteBuilder().i32(1).i32(3).u32(1002).u32(999).u32(1001).data);
    Archive archive(stream, Archive::Mode::Load);
    veEntityGroup group;
    group.Serialize(archive);
    ASSERT_TRUE(group.UsesLegacyIds());
    EXPECT_EQ(SelectInDocument(group, &d.document, true), 2);
    EXPECT_EQ(selectedIds(d.document.selection), (std::vector<GUID>{d.objects[2]->GetId(), d.objects[1]->GetId()}));
    vdContourGroup contours(true);
    bool all = true;
    // An id without an object is no failure: the call returns true with the contours it found.
    EXPECT_TRUE(AppendContours(group, &d.document, &contours, 0.01, &all));
    ASSERT_EQ(contours.GetCount(), 2);
    // The contour carries the object's GUID although the group named it by legacy id.
    EXPECT_EQ(contours.GetFirstContour()->GetGuid(), d.objects[2]->GetId());
    d.document.selection.DeselectAll();
}

TEST(EntityGroupDrawing, IndexPathAndDirectPathSelectTheSameObjects)
{
    struct Case {
        const char* name;
        int drawing;
        int members;
    };
    const Case cases[] = {
        {"101 members take the index", 150, 101},
        {"100 members of 100 objects walk the layers", 100, 100},
        {"few members of a large drawing take the index", 150, 7},
    };
    for (const Case& c : cases) {
        GroupDrawing d(c.drawing);
        veEntityGroup group;
        std::vector<GUID> expected;
        for (int i = 0; i < c.members; ++i) {
            // 7 shares no factor with 150 or 100, so the members are distinct objects in scattered
            // order: with 100 objects, i = 15 gives 105 % 100 = 5.
            const GUID id = d.objects[static_cast<size_t>((i * 7) % c.drawing)]->GetId();
            group.AddGuid(id);
            if (std::find(expected.begin(), expected.end(), id) == expected.end()) {
                expected.push_back(id);
            }
        }
        EXPECT_EQ(SelectInDocument(group, &d.document, true), static_cast<int>(expected.size())) << c.name;
        EXPECT_EQ(selectedIds(d.document.selection), expected) << c.name;
        d.document.selection.DeselectAll();
    }
}

TEST(EntityGroupDrawing, AppendContoursReportsFlag32OfEveryObject)
{
    GroupDrawing d(3);
    d.objects[1]->SetFlag32(false);
    veEntityGroup group;
    for (kxCadObject* object : d.objects) {
        group.AddGuid(object->GetId());
    }
    vdContourGroup contours(true);
    // Starts true, so the false expected below has to come from the call. One cleared flag among
    // three is enough, yet that object's contour is still appended.
    bool all = true;
    EXPECT_TRUE(AppendContours(group, &d.document, &contours, 0.01, &all));
    EXPECT_EQ(contours.GetCount(), 3);
    EXPECT_FALSE(all);
    std::vector<GUID> tagged;
    for (const vdContour* contour : contours.GetContours()) {
        tagged.push_back(contour->GetGuid());
    }
    EXPECT_EQ(tagged, (std::vector<GUID>{d.objects[0]->GetId(), d.objects[1]->GetId(), d.objects[2]->GetId()}));
}

}  // namespace
