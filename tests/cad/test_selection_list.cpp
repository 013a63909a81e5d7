/*
 * Checks what a selection list reports to its monitors and what state it leaves in the objects it
 * holds. The event tests attach recording monitors that share one log, run an operation on the
 * list, then compare the whole log, so a surplus event fails as surely as an absent one. Alongside
 * the log they check the selected flag of the object and the change counter of the list, which
 * must move together with OnChanged. Contours are locals declared after the list and so destroyed
 * before it, which is why tests empty the list before they end.
 */
#include <gtest/gtest.h>

#include "cad/cad_object_group.h"
#include "cad/cursor_hit_info.h"
#include "cad/selection_list.h"
#include "cad_test_support.h"

namespace {

// Records every event with the observer's name; may refuse one object.
class RecordingSelectionMonitor : public kxSelectionMonitor {
public:
    // The log is kept by reference so that several monitors interleave their entries in one
    // sequence; it must outlive them all.
    RecordingSelectionMonitor(std::string name, std::vector<std::string>& log) : m_name(std::move(name)), m_log(log) {}

    bool CanAdd(kxCadObject* object) override
    {
        // Logged before the decision, so a refusal leaves its trace too.
        m_log.push_back(m_name + " canAdd");
        return object != refused;
    }
    void OnAdded(kxCadObject*) override { m_log.push_back(m_name + " added"); }
    void OnRemoved(kxCadObject*) override { m_log.push_back(m_name + " removed"); }
    void OnChanged() override { m_log.push_back(m_name + " changed"); }
    void OnTransformed() override { m_log.push_back(m_name + " transformed"); }
    void OnCleared() override { m_log.push_back(m_name + " cleared"); }

    // While this is null every real object is accepted, since only an equal pointer is refused.
    kxCadObject* refused = nullptr;

private:
    std::string m_name;
    std::vector<std::string>& m_log;
};

using Log = std::vector<std::string>;

TEST(SelectionList, EventsComeInTheStatedOrderNewestObserverFirst)
{
    kxSelectionList selection;
    Log log;
    RecordingSelectionMonitor older("old", log);
    RecordingSelectionMonitor newer("new", log);
    ASSERT_TRUE(older.Attach(&selection));
    ASSERT_TRUE(newer.Attach(&selection));
    // The second attach must fail without registering the monitor again; otherwise the log below
    // would hold three entries per event.
    EXPECT_FALSE(newer.Attach(&selection)) << "attached twice";
    kxCadContour a(makeRectangle(0, 0, 1, 1));

    ASSERT_TRUE(selection.AddObject(&a));
    // Each phase runs through both monitors before the next begins: nobody hears of an addition
    // until all have agreed to it.
    EXPECT_EQ(log, (Log{"new canAdd", "old canAdd", "new added", "old added", "new changed", "old changed"}));
    EXPECT_TRUE(a.IsSelected());
    EXPECT_EQ(selection.GetChangeCount(), 1);

    log.clear();
    ASSERT_TRUE(selection.RemoveObject(&a));
    // A removal asks no permission, so it starts straight with the removed round.
    EXPECT_EQ(log, (Log{"new removed", "old removed", "new changed", "old changed"}));
    EXPECT_FALSE(a.IsSelected());

    log.clear();
    selection.AddObject(&a, true, true);
    EXPECT_EQ(log, (Log{"new canAdd", "old canAdd", "new added", "old added"})) << "quiet: no OnChanged";
    // The first add and the removal count one each; the quiet add leaves the counter alone, just
    // as it leaves out OnChanged.
    EXPECT_EQ(selection.GetChangeCount(), 2);
    // Destroying a list clears the flags of the objects still in it, as the last test shows, and
    // the contour dies first here. The list has to let go of it now.
    selection.DeselectAll();
}

TEST(SelectionList, AVetoLeavesTheObjectUnselectedAndUnannounced)
{
    kxSelectionList selection;
    Log log;
    RecordingSelectionMonitor older("old", log);
    RecordingSelectionMonitor newer("new", log);
    older.Attach(&selection);
    newer.Attach(&selection);
    kxCadContour a(makeRectangle(0, 0, 1, 1));
    // The monitor asked first refuses, so the older one should not even be asked.
    newer.refused = &a;
    EXPECT_FALSE(selection.AddObject(&a));
    EXPECT_EQ(log, (Log{"new canAdd"})) << "the first refusal stops the round";
    EXPECT_FALSE(a.IsSelected());
    EXPECT_TRUE(selection.IsEmpty());
    EXPECT_EQ(selection.GetChangeCount(), 0);
}

TEST(SelectionList, RemovingAnObjectThatIsNotSelected)
{
    kxSelectionList selection;
    Log log;
    RecordingSelectionMonitor monitor("m", log);
    monitor.Attach(&selection);
    kxCadContour a(makeRectangle(0, 0, 1, 1));
    // Marks the object by hand without adding it, a state in which flag and list disagree.
    // RemoveObject reports false but still clears the stray flag, and sends no event because the
    // list did not change.
    a.SetFlag(kxFlagSelected, true);
    EXPECT_FALSE(selection.RemoveObject(&a));
    EXPECT_FALSE(a.IsSelected());
    EXPECT_TRUE(log.empty());
    // Taking the head of an empty list gives null and is silent, unlike DeselectAll in the next
    // test.
    EXPECT_EQ(selection.RemoveHead(), nullptr);
    EXPECT_TRUE(log.empty());
}

TEST(SelectionList, DeselectAllOnEmptySelectionStillNotifies)
{
    kxSelectionList selection;
    Log log;
    RecordingSelectionMonitor monitor("m", log);
    monitor.Attach(&selection);
    selection.DeselectAll();
    EXPECT_EQ(log, (Log{"m cleared", "m changed"}));
    EXPECT_EQ(selection.GetChangeCount(), 1);
}

TEST(SelectionList, EmptyingThroughTheListBaseClearsTheSelectedBits)
{
    // Reached through the plain object list, emptying must still deselect:
    // an object left marked would be passed over by a later select by id.
    kxSelectionList selection;
    Log log;
    RecordingSelectionMonitor monitor("m", log);
    monitor.Attach(&selection);
    kxCadContour a(makeRectangle(0, 0, 1, 1));
    ASSERT_TRUE(selection.AddObject(&a));
    log.clear();
    // Calling through the base type proves that RemoveAll is dispatched to the selection's own
    // version.
    kxCadObjectList& list = selection;
    list.RemoveAll();
    EXPECT_FALSE(a.IsSelected());
    EXPECT_TRUE(selection.IsEmpty());
    // Emptying sends one cleared event for the whole list and no removed event per object.
    EXPECT_EQ(log, (Log{"m cleared", "m changed"}));
    EXPECT_TRUE(selection.AddObject(&a)) << "selectable again";
    EXPECT_TRUE(a.IsSelected());
    selection.RemoveAll();
    EXPECT_FALSE(a.IsSelected());
}

TEST(SelectionList, BulkOperationsSendOneChange)
{
    kxSelectionList selection;
    Log log;
    RecordingSelectionMonitor monitor("m", log);
    monitor.Attach(&selection);
    kxCadContour a(makeRectangle(0, 0, 1, 1));
    kxCadContour b(makeRectangle(2, 0, 1, 1));
    kxCadObjectGroup group;
    kxCadObjectList source(false);
    source.AddTail(&a);
    source.AddTail(&group);
    source.AddTail(&b);
    // The refused object is last, so two additions have already gone through when the refusal
    // comes.
    monitor.refused = &b;
    selection.AddList(source, true);
    // The contour and the group each pass, the second contour stops after its question, and a
    // single change closes the batch.
    EXPECT_EQ(log, (Log{"m canAdd", "m added", "m canAdd", "m added", "m canAdd", "m changed"}));
    EXPECT_TRUE(source.IsEmpty()) << "removed from the source, even the refused one";
    EXPECT_FALSE(b.IsSelected());
    // With false the question is whether some member is of the class, with true whether all are.
    // The list holds a contour and a group, so "some contour" holds, "all contours" does not, and
    // both derive from kxCadObject.
    EXPECT_TRUE(selection.ContainsKindOf(BRANTOL_RUNTIME_CLASS(kxCadContour), false));
    EXPECT_FALSE(selection.ContainsKindOf(BRANTOL_RUNTIME_CLASS(kxCadContour), true));
    EXPECT_TRUE(selection.ContainsKindOf(BRANTOL_RUNTIME_CLASS(kxCadObject), true));

    log.clear();
    // The result is the number of objects taken out; the group stays selected.
    EXPECT_EQ(selection.RemoveKindOf(BRANTOL_RUNTIME_CLASS(kxCadContour)), 1);
    EXPECT_EQ(log, (Log{"m removed", "m changed"}));
    EXPECT_FALSE(a.IsSelected());
    EXPECT_EQ(selection.RemoveKindOf(BRANTOL_RUNTIME_CLASS(kxCadContour)), 0);
    // A null class matches nothing and gives 0.
    EXPECT_EQ(selection.RemoveKindOf(nullptr), 0);

    log.clear();
    selection.RemoveAllKeepFlags();
    // Monitors hear the same events as for an ordinary clearing, but the flag survives, so whoever
    // calls this must clear it later.
    EXPECT_TRUE(group.IsSelected()) << "kept for the caller";
    EXPECT_EQ(log, (Log{"m cleared", "m changed"}));
    kxSelectionList empty;
    // An empty list answers false even to the "all" form, where plain logic would say true.
    EXPECT_FALSE(empty.ContainsKindOf(BRANTOL_RUNTIME_CLASS(kxCadObject), true));
    EXPECT_FALSE(empty.ContainsKindOf(BRANTOL_RUNTIME_CLASS(kxCadObject), false));
}

TEST(SelectionList, TransformAllMovesTheBoundsButNotTheCounter)
{
    kxSelectionList selection;
    Log log;
    RecordingSelectionMonitor monitor("m", log);
    monitor.Attach(&selection);
    kxCadContour a(makeRectangle(0, 0, 1, 1));
    kxCadContour b(makeRectangle(4, 2, 1, 1));
    selection.AddObject(&a);
    selection.AddObject(&b);
    // The union of x 0 to 1, y 0 to 1 and x 4 to 5, y 2 to 3.
    EXPECT_EQ(selection.GetBounds(), geBox2({0, 0}, {5, 3}));
    const int32_t counter = selection.GetChangeCount();
    log.clear();
    selection.TransformAll(geMatrix3::Translation({10, 0}));
    // A move changes where the objects are, not which are selected. Code that watches only the
    // counter will not notice it and needs OnTransformed.
    EXPECT_EQ(selection.GetChangeCount(), counter);
    EXPECT_EQ(log, (Log{"m transformed"}));
    EXPECT_EQ(selection.GetBounds(), geBox2({10, 0}, {15, 3}));
    EXPECT_TRUE(selection.CanTransformAll(kxTransformRotate));
    selection.DeselectAll();
}

TEST(SelectionList, HitTestOnlyLooksAtSelectedHittableObjects)
{
    kxSelectionList selection;
    kxCadContour line(makeOpenContour({{0, 0}, {10, 0}}));
    kxCadContour other(makeOpenContour({{0, 5}, {10, 5}}));
    selection.AddObject(&line);
    // This point lies exactly on the unselected contour, so only the selection can rule it out.
    kxHitTestRequest onOther(nullptr, {5, 5}, 0.1, kxHitSpans);
    EXPECT_FALSE(selection.HitTest(onOther));
    kxHitTestRequest onLine(nullptr, {5, 0}, 0.1, kxHitSpans);
    EXPECT_TRUE(selection.HitTest(onLine));
    line.SetFlag(kxFlagHitTestable, false);
    // Same point as the hit above, with a fresh request, so the cleared flag is the one
    // difference.
    kxHitTestRequest unhittable(nullptr, {5, 0}, 0.1, kxHitSpans);
    EXPECT_FALSE(selection.HitTest(unhittable));
    selection.DeselectAll();
}

TEST(SelectionList, ObserversOutliveTheSelectionDetached)
{
    Log log;
    RecordingSelectionMonitor monitor("m", log);
    kxCadContour a(makeRectangle(0, 0, 1, 1));
    {
        kxSelectionList selection;
        monitor.Attach(&selection);
        selection.AddObject(&a);
    }
    // The list died with the contour selected and the monitor attached, and must have undone both
    // links on its way out.
    EXPECT_EQ(monitor.GetOwner(), nullptr);
    EXPECT_FALSE(a.IsSelected());
    {
        kxSelectionList selection;
        {
            // The opposite order: here the monitor goes first and must not leave a dangling
            // pointer in the list.
            RecordingSelectionMonitor shortLived("s", log);
            shortLived.Attach(&selection);
        }
        EXPECT_TRUE(selection.GetMonitors().empty()) << "a destroyed observer detaches itself";
    }
}

}  // namespace
