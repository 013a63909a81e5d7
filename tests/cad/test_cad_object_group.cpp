/*
 * Covers object lists and nested groups, above all who owns the members and which calls reach down
 * into inner groups. List tests compare owning with borrowing lists and check what survives
 * storing. Group tests build small trees with makeGroup and then hit, snap, clone, ungroup, store
 * or transform the outer group. Results are checked on both the group and its members, since some
 * calls change one and not the other.
 */
#include <gtest/gtest.h>

#include "cad/cad_layer.h"
#include "cad/cad_object_group.h"
#include "cad/cad_object_list.h"
#include "cad/cursor_hit_info.h"
#include "cad/toolpath_tab.h"
#include "cad_test_support.h"

namespace {

// Reports its own destruction, to see who deletes what.
class TrackedObject : public kxCadObject {
public:
    // The counter is held by pointer and must outlive the object, because it is written in the
    // destructor.
    explicit TrackedObject(int* deletions) : m_deletions(deletions) {}
    ~TrackedObject() override { ++*m_deletions; }

private:
    int* m_deletions;
};

TEST(CadObjectList, ReadListOwnsItsObjectsWhateverTheByte)
{
    kxCadContour a(makeRectangle(0, 0, 1, 1));
    kxCadContour b(makeRectangle(2, 0, 1, 1));
    // The contours live on the stack, so this list must borrow them. An owning list would try to
    // delete them.
    kxCadObjectList borrowing(false);
    borrowing.AddTail(&a);
    borrowing.AddTail(&b);
    const std::vector<uint8_t> bytes = storeObject(&borrowing);
    auto read = loadObject<kxCadObjectList>(bytes);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->IsOwning());
    ASSERT_EQ(read->GetCount(), 2);
    EXPECT_EQ(read->GetHead()->GetId(), a.GetId());
    EXPECT_EQ(read->GetTail()->GetId(), b.GetId());
    // Written again, the record differs only in its owning byte.
    std::vector<uint8_t> again = storeObject(read.get());
    ASSERT_EQ(again.size(), bytes.size());
    std::vector<size_t> differing;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != again[i]) {
            differing.push_back(i);
        }
    }
    ASSERT_EQ(differing.size(), 1u);
    // The borrowing list wrote 0. The list read back had to create its objects, so it owns them
    // regardless of that byte and writes 1 itself.
    EXPECT_EQ(bytes[differing[0]], 0);
    EXPECT_EQ(again[differing[0]], 1);
}

TEST(CadObjectList, OwningListDeletesAndBorrowingListDoesNot)
{
    int deletions = 0;
    auto* kept = new TrackedObject(&deletions);
    {
        kxCadObjectList borrowing(false);
        borrowing.AddTail(kept);
    }
    EXPECT_EQ(deletions, 0);
    {
        kxCadObjectList owning(true);
        // The object that outlived the borrowing list is now handed to an owning one. Together
        // with the new head, that makes the two deletions counted below.
        owning.AddTail(kept);
        owning.AddHead(new TrackedObject(&deletions));
    }
    EXPECT_EQ(deletions, 2);
}

TEST(CadObjectList, ListOperations)
{
    kxCadObjectList empty(false);
    // With no members there is none that refuses a transform, so the answer is true.
    EXPECT_TRUE(empty.CanTransformAll(kxTransformMove | kxTransformRotate));
    EXPECT_EQ(empty.RemoveHead(), nullptr);
    EXPECT_EQ(empty.RemoveTail(), nullptr);

    kxCadObject a, b, c;
    kxCadObjectList list(false);
    list.AddTail(&b);
    list.AddHead(&a);
    list.AddTail(&c);
    kxCadObjectList copy = kxCadObjectList::CopyOf(list);
    EXPECT_FALSE(copy.IsOwning());
    // The vectors hold pointers, so equality means the copy refers to the same objects and did not
    // duplicate them.
    EXPECT_EQ(copy.GetObjects(), list.GetObjects());
    EXPECT_EQ(list.RemoveHead(), &a);
    EXPECT_EQ(list.RemoveTail(), &c);
    EXPECT_EQ(list.GetCount(), 1);

    const GUID before = a.GetId();
    // Object a has already left the original list but is still in the copy, so its new id shows
    // that the change goes through the shared pointer.
    copy.NewIdsForAll();
    EXPECT_NE(a.GetId(), before);
}

TEST(CadObjectList, AddListWithRemoveFromSelectionDeselects)
{
    kxCadContour a(makeRectangle(0, 0, 1, 1));
    kxCadContour b(makeRectangle(2, 0, 1, 1));
    kxSelectionList selection;
    selection.AddObject(&a);
    selection.AddObject(&b);
    kxCadObjectList target(false);
    // Passing true empties the source selection and clears the selected flag on each object, while
    // their order is kept in the target.
    EXPECT_TRUE(target.AddList(selection, true));
    EXPECT_TRUE(selection.IsEmpty());
    EXPECT_FALSE(a.IsSelected());
    EXPECT_FALSE(b.IsSelected());
    ASSERT_EQ(target.GetCount(), 2);
    EXPECT_EQ(target.GetHead(), &a);
}

// Returns a raw pointer so that calls can be nested in a member list. The callers keep the
// outermost group in a unique_ptr or pass it to another group.
kxCadObjectGroup* makeGroup(std::initializer_list<kxCadObject*> members)
{
    auto* group = new kxCadObjectGroup;
    for (kxCadObject* member : members) {
        group->AddObject(member);
    }
    return group;
}

TEST(CadObjectGroup, HitOnADeepMemberReportsTheOutermostGroup)
{
    kxCadContour* deep = makeLineObject({0, 0}, {10, 0});
    kxCadObjectGroup* inner = makeGroup({deep});
    std::unique_ptr<kxCadObjectGroup> outer(makeGroup({makeRectangleObject(50, 50, 5, 5), inner}));
    // The point is 0.05 above the line, inside the tolerance of 0.1, and far from the rectangle,
    // so the hit must come from the contour two levels down.
    kxHitTestRequest request(nullptr, {5, 0.05}, 0.1, kxHitNodes | kxHitSpans);
    ASSERT_TRUE(outer->HitTest(request));
    ASSERT_NE(request.m_result, nullptr);
    // The object is replaced by the outermost group, so a click selects the whole group, while the
    // contour field keeps the exact part that was hit.
    EXPECT_EQ(request.m_result->m_object, outer.get());
    auto* info = dynamic_cast<kxCadContourHitInfo*>(request.m_result.get());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->m_contour, deep) << "the contour hit stays known";
    kxHitTestRequest miss(nullptr, {30, 30}, 0.1, kxHitSpans);
    EXPECT_FALSE(outer->HitTest(miss));
    EXPECT_EQ(miss.m_result, nullptr);
}

TEST(CadObjectGroup, SnapPointsOnlyFromGroupsOfContours)
{
    std::unique_ptr<kxCadObjectGroup> contours(
        makeGroup({makeRectangleObject(0, 0, 10, 10), makeRectangleObject(20, 0, 10, 10)}));
    // The point is about 0.54 from the node (20, 0) and about 9.5 from (10, 0), so just the second
    // rectangle is within the reach of 2.
    const vdSnapPoint* snap = contours->FindSnapPoint({19.5, 0.2}, 2.0, true, false, false, false);
    ASSERT_NE(snap, nullptr);
    EXPECT_DOUBLE_EQ(snap->x, 20.0) << "the nearer of the two contours' nodes";
    EXPECT_DOUBLE_EQ(snap->y, 0.0);

    // One member that is not a contour disables snapping for the whole group, although the point
    // is about 0.14 from the rectangle's corner and all snap kinds are on.
    std::unique_ptr<kxCadObjectGroup> mixed(makeGroup({makeRectangleObject(0, 0, 10, 10), new kxCadObject}));
    EXPECT_EQ(mixed->FindSnapPoint({0.1, 0.1}, 2.0, true, true, true, true), nullptr);
    // A nested group without members does not count as contours, so it makes the check fail for
    // the outer group too.
    std::unique_ptr<kxCadObjectGroup> withEmpty(makeGroup({makeRectangleObject(0, 0, 10, 10), new kxCadObjectGroup}));
    EXPECT_FALSE(withEmpty->IsAllContours());
}

TEST(CadObjectGroup, FlagsOfMembers)
{
    kxCadObjectGroup empty;
    // Both getters are answered from the members, so an empty group has nothing that lacks the
    // flag and returns true.
    EXPECT_TRUE(empty.GetFlag32());
    EXPECT_TRUE(empty.GetFlag64());
    kxCadContour* member = makeRectangleObject(0, 0, 1, 1);
    std::unique_ptr<kxCadObjectGroup> group(makeGroup({member}));
    EXPECT_FALSE(group->GetFlag64());
    group->SetFlag64(true);
    EXPECT_TRUE(group->TestFlag(kxFlag64));
    EXPECT_FALSE(member->GetFlag64()) << "SetFlag64 touches the group only";
    EXPECT_FALSE(group->GetFlag64()) << "the group's own bit is not consulted";
    // SetFlag32 differs from SetFlag64: it clears the bit on the members as well as on the group
    // itself.
    group->SetFlag32(false);
    EXPECT_FALSE(member->GetFlag32());
    EXPECT_FALSE(group->TestFlag(kxFlag32));
}

TEST(CadObjectGroup, CloneCopiesDeeplyOrNotAtAll)
{
    kxCadContour* contour = makeRectangleObject(0, 0, 4, 4);
    contour->CreateTabs(0, 2, 0, true);
    std::unique_ptr<kxCadObjectGroup> group(makeGroup({contour, makeGroup({makeLineObject({0, 0}, {1, 1})})}));
    std::unique_ptr<kxCadObject> clone(group->Clone());
    ASSERT_NE(clone, nullptr);
    auto* cloned = dynamic_cast<kxCadObjectGroup*>(clone.get());
    ASSERT_NE(cloned, nullptr);
    EXPECT_NE(cloned->GetId(), group->GetId());
    ASSERT_EQ(cloned->GetCount(), 2);
    // The tabs on the source contour come along with the copy, so the clone counts two without a
    // new CreateTabs call.
    EXPECT_EQ(cloned->CountTabs(), 2);
    EXPECT_NE(cloned->GetMembers().front(), contour);
    EXPECT_EQ(cloned->GetBounds(), group->GetBounds());

    // A base object cannot be copied, like an image: no partial group remains.
    std::unique_ptr<kxCadObjectGroup> withImage(makeGroup({makeRectangleObject(0, 0, 1, 1), new kxCadObject}));
    // One member that cannot be cloned makes the entire clone null, although the rectangle before
    // it could be copied.
    EXPECT_EQ(withImage->Clone(), nullptr);
}

TEST(CadObjectGroup, CreateTabsCountsMembersThatAreNotContours)
{
    kxCadContour* a = makeRectangleObject(0, 0, 25, 25);
    kxCadContour* b = makeRectangleObject(30, 0, 25, 25);
    std::unique_ptr<kxCadObjectGroup> group(makeGroup({a, makeGroup({b}), new kxCadObject}));
    // The return value counts members that could not take tabs, here the base object. The inner
    // group is entered and not counted.
    EXPECT_EQ(group->CreateTabs(30, 2, 0, false), 1);
    // Both squares have a perimeter of 100 and get the same arguments, so each has three tabs, and
    // CountTabs adds them across levels to six.
    EXPECT_EQ(a->GetTabCount(), 3);
    EXPECT_EQ(b->GetTabCount(), 3);
    EXPECT_EQ(group->CountTabs(), 6);
}

TEST(CadObjectGroup, RecursiveUngroupLeavesLeavesInMemberOrder)
{
    kxCadContour* a = makeLineObject({0, 0}, {1, 0});
    kxCadContour* b = makeLineObject({0, 1}, {1, 1});
    kxCadContour* c = makeLineObject({0, 2}, {1, 2});
    std::unique_ptr<kxCadObjectGroup> group(makeGroup({a, makeGroup({b, makeGroup({c})})}));
    std::vector<GUID> flat;
    // The recursive walk replaces each inner group by its members in place, so the group ids
    // themselves do not appear. Without recursion, the result is a and the id of the first inner
    // group.
    group->CollectMemberIds(flat, true);
    EXPECT_EQ(flat, (std::vector<GUID>{a->GetId(), b->GetId(), c->GetId()}));
    std::vector<GUID> top;
    group->CollectMemberIds(top, false);
    EXPECT_EQ(top.size(), 2u);

    kxCadLayerManager layers;
    kxCadLayer* layer = layers.GetActiveLayer();
    // The layer is hidden first to show that ungrouping onto it makes it visible, so that the
    // released objects can be seen.
    layer->SetVisible(false);
    kxSelectionList selection;
    ASSERT_TRUE(group->Ungroup(layer, true, &selection));
    EXPECT_TRUE(layer->IsVisible());
    // The group must end up empty, because the layer now holds the contours and both would
    // otherwise refer to them.
    EXPECT_EQ(group->GetCount(), 0);
    std::vector<kxCadObject*> onLayer(layer->GetObjects().GetObjects().begin(), layer->GetObjects().GetObjects().end());
    EXPECT_EQ(onLayer, (std::vector<kxCadObject*>{a, b, c}));
    EXPECT_EQ(a->GetLayerId(), layer->GetId());
    EXPECT_TRUE(a->IsSelected() && b->IsSelected() && c->IsSelected());
    selection.DeselectAll();
}

TEST(CadObjectGroup, GoldenRecordRoundTrips)
{
    std::unique_ptr<kxCadObjectGroup> group(
        makeGroup({makeRectangleObject(0, 0, 2, 2), makeGroup({makeLineObject({0, 0}, {3, 4})})}));
    group->SetColour(0x0000FF);
    const std::vector<uint8_t> bytes = storeObject(group.get());
    auto read = loadObject<kxCadObjectGroup>(bytes);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetId(), group->GetId());
    EXPECT_EQ(read->GetCount(), 2);
    EXPECT_EQ(read->GetBounds(), group->GetBounds());
    // Comparing the full bytes also covers what the single checks leave out, such as the inner
    // group, its line and the colour.
    EXPECT_EQ(storeObject(read.get()), bytes);

    // The group's own version follows the object record.
    std::vector<uint8_t> record = recordBytes(*group);
    // The sum is 62: version, two ids, six integers and a two-byte empty attribute reference. Byte
    // 62 is therefore the low byte of the group's own version, and 2 is refused.
    const size_t objectRecordSize = 4 + 32 + 6 * 4 + 2;
    record[objectRecordSize] = 2;
    kxCadObjectGroup later;
    EXPECT_THROW(readRecord(later, record), TextException);
}

TEST(CadObjectGroup, TransformMovesEveryMemberOnce)
{
    kxCadContour* a = makeRectangleObject(0, 0, 1, 1);
    std::unique_ptr<kxCadObjectGroup> group(makeGroup({a, makeGroup({makeRectangleObject(5, 5, 1, 1)})}));
    // The box joins (0,0)-(1,1) with the nested (5,5)-(6,6). Moving it by (10, 20) gives
    // (10,20)-(16,26), so a member moved twice or left behind would change the result.
    EXPECT_EQ(group->GetBounds(), geBox2({0, 0}, {6, 6}));
    group->Transform(geMatrix3::Translation({10, 20}));
    EXPECT_EQ(group->GetBounds(), geBox2({10, 20}, {16, 26}));
    EXPECT_EQ(group->GetChangeCount(), 1);
    // The change count of a member rises by one, just as the group's does, so the transform
    // reaches it a single time.
    EXPECT_EQ(a->GetChangeCount(), 1);
}

}  // namespace
