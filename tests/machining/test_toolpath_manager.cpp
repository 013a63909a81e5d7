/*
 * Drives mcToolpathManager against fakes of the services around it: a host that counts its calls,
 * a form registry that rebuilds a toolpath by cloning it, and a monitor that logs notifications as
 * text. A test acts on the manager and then compares the log, the order of the listed toolpaths
 * and the current index. The manager owns the toolpaths it accepts, puts them in the drawable list
 * it was given and refuses a GUID that it already lists. The archive tests turn a manager into
 * bytes and load these into another one, comparing the toolpaths and the bytes stored again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/contour.h"
#include "core/contour_group.h"
#include "core/drawable_list.h"
#include "core/entity_group.h"
#include "machining/composite_toolpath.h"
#include "machining/contour_group_toolpath.h"
#include "machining/drilling_toolpath.h"
#include "machining/drovia_toolpath.h"
#include "machining/job_material.h"
#include "machining/profile_toolpath.h"
#include "machining/toolpath.h"
#include "machining/toolpath_manager.h"
#include "platform/archive.h"
#include "platform/services.h"
#include "support/recording_message_service.h"
#include "toolpath_fixtures.h"

namespace {

// Every notification as a line: "added A", "removed B", "changed A",
// "current A" ("current -" for null), "list".
class ManagerMonitor : public mcToolpathMonitor {
public:
    using mcToolpathMonitor::mcToolpathMonitor;
    // Tests clear this after their setup, so that the comparison covers just the calls under test,
    // in the order they arrived.
    std::vector<std::string> events;
    bool detachOnList = false;

    void ToolpathAdded(mcToolpath* t) override { events.push_back("added " + t->GetName()); }
    void ToolpathRemoved(mcToolpath* t) override { events.push_back("removed " + t->GetName()); }
    void ToolpathChanged(mcToolpath* t) override { events.push_back("changed " + t->GetName()); }
    void CurrentToolpathChanged(mcToolpath* t) override
    {
        events.push_back("current " + (t != nullptr ? t->GetName() : std::string("-")));
    }
    // With detachOnList set, the monitor leaves from inside the callback, while the manager is
    // still telling its monitors.
    void ToolpathListChanged() override
    {
        events.push_back("list");
        if (detachOnList)
            Detach();
    }
};

// Stands in for the application window and document. The counters let a test see that a call was
// made, or that it was not.
class FakeHost : public mcToolpathManagerHost {
public:
    int modified = 0;
    int selections = 0;
    int firstViewRedraws = 0;
    bool shiftCtrl = false;
    void SetActiveDocModified() override { ++modified; }
    bool SelectPreviewVectors(const veEntityGroup&) override
    {
        ++selections;
        return true;
    }
    void RepaintMainWindow() override {}
    bool HasToolpathPreview(const GUID&) override { return true; }
    void RedrawFirstView() override { ++firstViewRedraws; }
    bool IsShiftAndCtrlHeld() override { return shiftCtrl; }
    GUID outlineCopy;  // what CopyToolpathOutline answers
    int outlineCopies = 0;
    std::vector<GUID> outlineIds;
    GUID CopyToolpathOutline(const veEntityGroup&) override
    {
        ++outlineCopies;
        return outlineCopy;
    }
    // An id is kept only if it is meant for the outline that CopyToolpathOutline handed out, so
    // linking to a wrong outline shows up as a missing entry.
    void AddToolpathIdToOutline(const GUID& outline, const GUID& toolpath) override
    {
        if (outline == outlineCopy)
            outlineIds.push_back(toolpath);
    }
};

// Records the forms asked for; recalculation replaces the toolpath by a
// clone with the same GUID, as the real calculations do.
class FakeForms : public mcToolpathFormRegistry {
public:
    // Keeps a reference to the manager without owning it, so the manager has to outlive this
    // object.
    explicit FakeForms(mcToolpathManager& manager) : m_manager(manager) {}
    std::vector<std::string> opened;
    std::vector<std::string> recalculated;
    int panelCloses = 0;

    bool OpenForm(const std::string& formClass, DialogId dialogId, StringId captionId, mcToolpath&) override
    {
        // Form name, dialog id and caption id become one line, such as "uiDrillForm 278 355",
        // which the dispatch table compares as a whole.
        opened.push_back(formClass + " " + std::to_string(dialogId.value) + " " + std::to_string(captionId.value));
        return true;
    }
    bool RecalculateToolpath(const std::string& formClass, mcToolpath& toolpath, const mcToolpathPosData&,
                             utProgressBar*) override
    {
        // The name is noted before the replacement, because afterwards the manager no longer lists
        // this toolpath.
        recalculated.push_back(formClass + " " + toolpath.GetName());
        std::unique_ptr<mcToolpath> rebuilt = mcToolpathManager::CloneToolpath(toolpath);
        // The manager takes over the pointer only when it returns true. The unique_ptr therefore
        // keeps the clone until then, and still frees it on the failure path.
        if (!rebuilt || !m_manager.AddOrReplaceToolpath(rebuilt.get(), true))
            return false;
        rebuilt.release();
        return true;
    }
    mcToolpathPosData DefaultPositionData() override { return tpfix::posData(); }
    void CloseToolpathPanelForm() override { ++panelCloses; }

private:
    mcToolpathManager& m_manager;
};

std::unique_ptr<mcToolpath> named(const std::string& name)
{
    auto toolpath = tpfix::makeToolpath();
    toolpath->SetName(name);
    return toolpath;
}

// Gives a test a manager with its services already in place and one monitor attached from the
// start.
class ToolpathManagerTest : public testing::Test {
protected:
    ToolpathManagerTest()
        : hostSlot(&host), forms(manager), formSlot(&forms), monitor(&manager)
    {
        // Must come before the first toolpath is added, as the tests expect added toolpaths in
        // this list.
        manager.SetDrawableList(&drawables);
    }

    // Members are built in this order and destroyed in reverse. The host is in its slot before the
    // manager exists, the drawable list outlives the manager that points to it, and the forms and
    // the monitor go before the manager they refer to.
    mcScopedJobServices job;
    z3kDrawableList drawables;
    FakeHost host;
    ScopedService<mcToolpathManagerHost> hostSlot;
    mcToolpathManager manager;
    FakeForms forms;
    ScopedService<mcToolpathFormRegistry> formSlot;
    ManagerMonitor monitor;
};

// Gives the manager's whole record as bytes, which tests compare, patch or load into another
// manager.
std::vector<uint8_t> store(mcToolpathManager& manager)
{
    MemoryStream stream;
    Archive archive(stream, Archive::Mode::Store);
    manager.Serialize(archive);
    return stream.takeBytes();
}

// The bytes are taken by value and moved into the stream, so the caller's vector stays intact for
// a later comparison.
void load(mcToolpathManager& manager, std::vector<uint8_t> bytes)
{
    MemoryStream stream(std::move(bytes));
    Archive archive(stream, Archive::Mode::Load);
    manager.Serialize(archive);
}

TEST_F(ToolpathManagerTest, AddTellsMonitorsInOrderAndRefusesAListedGuid)
{
    ASSERT_TRUE(manager.AddToolpath(named("A")));
    ASSERT_TRUE(manager.AddToolpath(named("B")));
    EXPECT_EQ(monitor.events, (std::vector<std::string>{"added A", "list", "added B", "list"}));
    // The toolpath added last becomes the current one, and the log above shows that this sends no
    // "current" event.
    EXPECT_EQ(manager.GetCurrentIndex(), 1);
    EXPECT_EQ(host.modified, 2);
    EXPECT_TRUE(drawables.Contains(manager.GetToolpath(0)));

    // A clone keeps the GUID of its source, which is what makes the manager refuse it.
    std::unique_ptr<mcToolpath> twin = mcToolpathManager::CloneToolpath(*manager.GetToolpath(0));
    ASSERT_TRUE(twin);
    monitor.events.clear();
    // Passed with get() and not release(): after a refusal the caller still owns the toolpath, and
    // `twin` frees it.
    EXPECT_FALSE(manager.AddToolpath(twin.get()));
    // The cast picks the raw-pointer overload. Null is refused in the same silent way as a listed
    // GUID.
    EXPECT_FALSE(manager.AddToolpath(static_cast<mcToolpath*>(nullptr)));
    EXPECT_EQ(manager.GetCount(), 2);
    EXPECT_TRUE(monitor.events.empty());
}

TEST_F(ToolpathManagerTest, ReplaceKeepsThePlaceAndDeletesTheOtherGroupMembers)
{
    // The list becomes Other, V, Flat, with V and Flat in one group as if a single calculation had
    // made both.
    const GUID group = GUID::create();
    auto first = named("V");
    first->SetGroupId(group);
    auto second = named("Flat");
    second->SetGroupId(group);
    manager.AddToolpath(named("Other"));
    manager.AddToolpath(std::move(first));
    manager.AddToolpath(std::move(second));
    // Moves the current index away from V, so that the index of 1 checked at the end must come
    // from the replacement.
    manager.SetCurrentToolpath(0, false);

    std::unique_ptr<mcToolpath> rebuilt = mcToolpathManager::CloneToolpath(*manager.GetToolpath(1));
    rebuilt->SetName("V2");
    monitor.events.clear();
    ASSERT_TRUE(manager.AddOrReplaceToolpath(rebuilt.release(), true));
    // V2 has the GUID of V and takes its place at index 1, which is reported as a change and not
    // as an addition. Flat is then removed as the other member of the group, and the two steps
    // account for the two "list" events.
    EXPECT_EQ(monitor.events, (std::vector<std::string>{"changed V2", "removed Flat", "list", "list"}));
    ASSERT_EQ(manager.GetCount(), 2);
    EXPECT_EQ(manager.GetToolpath(1)->GetName(), "V2");
    EXPECT_EQ(manager.GetCurrentIndex(), 1);
    EXPECT_TRUE(drawables.Contains(manager.GetToolpath(1)));
}

TEST_F(ToolpathManagerTest, DeletingMovesTheCurrentIndexAndAnEmptyListHasIndexZero)
{
    manager.AddToolpath(named("A"));
    manager.AddToolpath(named("B"));
    monitor.events.clear();
    // B is last and current, so the index steps back to A. The "current" event comes after the
    // removal and before "list".
    manager.DeleteToolpathAt(1);
    EXPECT_EQ(monitor.events, (std::vector<std::string>{"removed B", "current A", "list"}));
    EXPECT_EQ(manager.GetCurrentIndex(), 0);

    monitor.events.clear();
    manager.DeleteToolpath(manager.GetToolpath(0)->GetId());
    // Removing the last toolpath reports a null current toolpath, written as "-", while the index
    // stays at 0 and does not become -1.
    EXPECT_EQ(monitor.events, (std::vector<std::string>{"removed A", "current -", "list"}));
    EXPECT_EQ(manager.GetCurrentIndex(), 0);
    EXPECT_TRUE(drawables.Drawables().empty());

    monitor.events.clear();
    // An index outside the list and a GUID that is not listed are both ignored without an event.
    manager.DeleteToolpathAt(0);
    manager.DeleteToolpath(GUID::create());
    EXPECT_TRUE(monitor.events.empty());
}

TEST_F(ToolpathManagerTest, DeleteAllGoesFromTheLastAndClosesThePanelForm)
{
    manager.AddToolpath(named("A"));
    manager.AddToolpath(named("B"));
    const int modifiedBefore = host.modified;
    monitor.events.clear();
    manager.DeleteAllToolpaths();
    // Unlike single deletions, this sends no "current" events and one "list" at the end.
    EXPECT_EQ(monitor.events, (std::vector<std::string>{"removed B", "removed A", "list"}));
    EXPECT_EQ(forms.panelCloses, 1);
    // Clearing the list leaves the modified count alone, whereas adding a toolpath raises it.
    EXPECT_EQ(host.modified, modifiedBefore);
}

TEST_F(ToolpathManagerTest, AMonitorMayDetachWhileBeingTold)
{
    // Attached before `staying`, so when it leaves during the "list" event there is still a
    // monitor behind it that must be told.
    ManagerMonitor leaving(&manager);
    leaving.detachOnList = true;
    ManagerMonitor staying(&manager);
    manager.AddToolpath(named("A"));
    manager.AddToolpath(named("B"));
    EXPECT_EQ(leaving.events, (std::vector<std::string>{"added A", "list"}));
    // `staying` gets the very "list" event during which the other one left, so a detach must not
    // make the manager skip or repeat a monitor.
    EXPECT_EQ(staying.events, (std::vector<std::string>{"added A", "list", "added B", "list"}));
    EXPECT_EQ(leaving.GetManager(), nullptr);
    // The fixture's own monitor and `staying` are left.
    EXPECT_EQ(manager.Monitors().size(), 2u);
}

TEST_F(ToolpathManagerTest, MovingTheCurrentToolpathUpAndDown)
{
    manager.AddToolpath(named("A"));
    manager.AddToolpath(named("B"));
    manager.AddToolpath(named("C"));
    // C was added last, so it is current and already at the bottom. A move that is not possible
    // returns false.
    EXPECT_FALSE(manager.MoveCurrentDown());
    EXPECT_TRUE(manager.MoveCurrentUp());
    EXPECT_TRUE(manager.MoveCurrentUp());
    EXPECT_FALSE(manager.MoveCurrentUp());
    EXPECT_EQ(manager.GetCurrentIndex(), 0);
    std::string order;
    for (int i = 0; i < manager.GetCount(); ++i)
        order += manager.GetToolpath(i)->GetName();
    // C passes B and then A, going from ABC to ACB to CAB, and the current index follows it from 2
    // to 0.
    EXPECT_EQ(order, "CAB");
}

// One row for UniqueName: the names in `taken` are listed first, and `name` belongs to a toolpath
// that is not in the list.
struct UniqueNameCase {
    const char* label;
    const char* name;
    std::vector<std::string> taken;
    const char* expected;
};

TEST_F(ToolpathManagerTest, UniqueNameTable)
{
    // A number in brackets at the end is cut off and counting goes on from it, so "Profile 1 [3]"
    // gives [4], or [5] if [4] is taken in any letter case. The new number follows after a space,
    // which is why "Pocket[2]" becomes "Pocket [3]". Without a number, or with nothing in front of
    // it, the whole name is the base and counting starts at 1.
    const std::vector<UniqueNameCase> cases = {
        {"trailing number", "Profile 1 [3]", {}, "Profile 1 [4]"},
        {"next free number, names without case", "Profile 1 [3]", {"profile 1 [4]"}, "Profile 1 [5]"},
        {"plain name", "Pocket", {}, "Pocket [1]"},
        {"only a number keeps it as base", "[5]", {}, "[5] [1]"},
        {"number right after the base", "Pocket[2]", {}, "Pocket [3]"},
        {"not a number", "Part [x]", {}, "Part [x] [1]"},
        {"empty brackets", "Part []", {}, "Part [] [1]"},
    };
    for (const UniqueNameCase& c : cases) {
        // Names taken by the previous row would otherwise still count as used.
        manager.DeleteAllToolpaths();
        for (const std::string& name : c.taken)
            manager.AddToolpath(named(name));
        auto toolpath = named(c.name);
        manager.UniqueName(*toolpath);
        EXPECT_EQ(toolpath->GetName(), c.expected) << c.label;
    }
}

TEST_F(ToolpathManagerTest, UniqueNameKeepsTheNameWhenEveryCandidateIsTaken)
{
    // Fills "Drill [1]" to "Drill [100]". The search gives up after these and leaves the name as
    // it was, so a caller cannot rely on the name being unique.
    for (int i = 1; i <= 100; ++i)
        manager.AddToolpath(named("Drill [" + std::to_string(i) + "]"));
    auto toolpath = named("Drill");
    manager.UniqueName(*toolpath);
    EXPECT_EQ(toolpath->GetName(), "Drill");
}

TEST_F(ToolpathManagerTest, CopyingAGroupCopiesEveryMemberUnderANewGroup)
{
    const GUID group = GUID::create();
    manager.AddToolpath(named("V"));
    // V and Flat share the group, with Other between them, so the copy has to find members that
    // are not neighbours.
    manager.GetToolpath(0)->SetGroupId(group);
    manager.AddToolpath(named("Other"));
    manager.AddToolpath(named("Flat"));
    manager.GetToolpath(2)->SetGroupId(group);

    monitor.events.clear();
    mcToolpath* copy = manager.CopyToolpath(manager.GetToolpath(0)->GetId(), false, true);
    ASSERT_NE(copy, nullptr);
    // Copying V brings Flat along. Both additions are reported before a single "list" event.
    EXPECT_EQ(monitor.events, (std::vector<std::string>{"added V [1]", "added Flat [1]", "list"}));
    ASSERT_EQ(manager.GetCount(), 5);
    // The copies follow Flat at 3 and 4 in the order of their sources. The returned pointer and
    // the current index both refer to the copy of the toolpath that was asked for.
    EXPECT_EQ(manager.GetToolpath(3), copy);
    EXPECT_EQ(manager.GetToolpath(4)->GetName(), "Flat [1]");
    EXPECT_EQ(manager.GetCurrentIndex(), 3);
    EXPECT_FALSE(copy->GetGroupId().isNil());
    // The copies need a group of their own. Replacing a toolpath deletes the other members of its
    // group, so with a shared group, rebuilding a copy could delete the originals.
    EXPECT_NE(copy->GetGroupId(), group);
    EXPECT_EQ(manager.CountGroupMembers(copy->GetGroupId()), 2);
    EXPECT_EQ(manager.CountGroupMembers(group), 2);
    EXPECT_NE(copy->GetId(), manager.GetToolpath(0)->GetId());
    EXPECT_EQ(copy->GetBlock(), manager.GetToolpath(0)->GetBlock());
    EXPECT_TRUE(drawables.Contains(copy));
}

TEST_F(ToolpathManagerTest, ArchiveRoundTripKeepsOrderAndCurrentIndex)
{
    manager.AddToolpath(named("A"));
    manager.AddToolpath(named("B"));
    manager.AddToolpath(named("C"));
    // Adding leaves the last toolpath current. Choosing 1 here means that the loaded index can
    // only be right if it was really read from the record.
    manager.SetCurrentToolpath(1, false);
    const std::vector<uint8_t> bytes = store(manager);

    mcToolpathManager other;
    other.SetDrawableList(&drawables);
    ManagerMonitor watcher(&other);
    load(other, bytes);
    ASSERT_EQ(other.GetCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(other.GetToolpath(i)->GetName(), manager.GetToolpath(i)->GetName());
        EXPECT_EQ(other.GetToolpath(i)->GetId(), manager.GetToolpath(i)->GetId());
        EXPECT_EQ(other.GetToolpath(i)->GetBlock(), manager.GetToolpath(i)->GetBlock());
    }
    EXPECT_EQ(other.GetCurrentIndex(), 1);
    // Loading reports toolpaths in the same way as adding them one at a time, with a "list" after
    // each.
    EXPECT_EQ(watcher.events, (std::vector<std::string>{"added A", "list", "added B", "list", "added C", "list"}));
    // Storing the loaded manager again catches differences in fields that the checks above do not
    // look at.
    EXPECT_EQ(store(other), bytes);
}

// A closed 20 x 10 rectangle at Z 0.
std::unique_ptr<vdContourGroup> rectangleGroup()
{
    auto group = std::make_unique<vdContourGroup>(true);
    auto contour = std::make_unique<vdContour>(0, 0.01);
    contour->MoveTo2D({0, 0});
    contour->LineTo2D({20, 0});
    contour->LineTo2D({20, 10});
    contour->LineTo2D({0, 10});
    // Goes back to the first point to close the contour.
    contour->LineTo2D({0, 0});
    // The group takes over the contour, so the unique_ptr has to let go of it.
    group->AddContour(contour.release());
    return group;
}

// Puts one toolpath of each class through the archive, because loading has to recreate the derived
// class with its own data and not a plain mcToolpath.
TEST_F(ToolpathManagerTest, ArchiveRoundTripOfEveryToolpathKind)
{
    manager.AddToolpath(named("Plain"));

    auto group = rectangleGroup();
    mcProfileToolpathData profileData;
    profileData.depths = {1.0, 2.0};
    manager.AddToolpath(std::make_unique<mcProfileToolpath>("Profile", tpfix::endMill(), profileData, mcRampingData(),
                                                            mcLeadData(), tpfix::posData(), group.get(), nullptr,
                                                            false, 0.01));
    mcToolpathDepths depths;
    depths.AddDepth(1.5);
    manager.AddToolpath(std::make_unique<mcContourGroupToolpath>("Region", tpfix::endMill(), depths, true, true,
                                                                 tpfix::posData(), mcRampingData(), group.get(),
                                                                 nullptr));
    manager.AddToolpath(std::make_unique<mcDrillingToolpath>(
        "Drill", tpfix::endMill(), std::vector<gePoint3>{{5, 5, -3}, {15, 5, -3}}, tpfix::posData(), 0.0, 1.0,
        2.0, nullptr));

    auto composite = std::make_unique<mcCompositeToolpath>("Pocket", tpfix::endMill(), tpfix::posData(), nullptr);
    // A composite starts without children, and these two also show that nested toolpaths survive
    // the archive.
    composite->AddToolpath(named("Region 1"));
    composite->AddToolpath(named("Region 2"));
    manager.AddToolpath(std::move(composite));
    auto carving = std::make_unique<mcDroviaToolpath>("V-Carve", tpfix::endMill(), tpfix::posData(), nullptr);
    carving->SetMoves(tpfix::buildSection(*carving, {{{10, 0}, 0.5}}));
    manager.AddToolpath(std::move(carving));
    // Checked before storing: two empty blocks would compare equal below and hide a toolpath that
    // was never built.
    for (int i = 0; i < manager.GetCount(); ++i)
        ASSERT_FALSE(manager.GetToolpath(i)->IsEmpty()) << manager.GetToolpath(i)->GetName();
    manager.SetCurrentToolpath(2, false);
    const std::vector<uint8_t> bytes = store(manager);

    mcToolpathManager other;
    other.SetDrawableList(&drawables);
    load(other, bytes);
    // Must be in the order in which the toolpaths were added above, since the names are compared
    // by index.
    const std::vector<std::string> classes = {"mcToolpath",       "mcProfileToolpath",   "mcContourGroupToolpath",
                                              "mcDrillingToolpath", "mcCompositeToolpath", "mcDroviaToolpath"};
    ASSERT_EQ(other.GetCount(), int(classes.size()));
    for (int i = 0; i < other.GetCount(); ++i) {
        EXPECT_EQ(other.GetToolpath(i)->GetRuntimeClass()->name, classes[size_t(i)]);
        EXPECT_EQ(other.GetToolpath(i)->GetName(), manager.GetToolpath(i)->GetName());
        EXPECT_EQ(other.GetToolpath(i)->GetBlock(), manager.GetToolpath(i)->GetBlock());
    }
    EXPECT_EQ(other.GetCurrentIndex(), 2);
    // Index 4 is the composite. The cast gives null if it came back as another class.
    auto* pocket = dynamic_cast<mcCompositeToolpath*>(other.GetToolpath(4));
    ASSERT_NE(pocket, nullptr);
    ASSERT_EQ(pocket->GetChildCount(), 2);
    EXPECT_EQ(pocket->GetChild(1)->GetName(), "Region 2");
    EXPECT_EQ(store(other), bytes);
}

TEST_F(ToolpathManagerTest, ReadingListedGuidsDeletesThemAndClampsTheIndex)
{
    manager.AddToolpath(named("A"));
    manager.AddToolpath(named("B"));
    std::vector<uint8_t> bytes = store(manager);
    // The stored current index is the last int32: claim 7.
    const int32_t farIndex = 7;
    // Overwrites the last four bytes in place, so the rest of the record stays valid and the index
    // alone is out of range.
    std::memcpy(bytes.data() + bytes.size() - 4, &farIndex, 4);

    load(manager, bytes);  // both GUIDs listed already: refused and freed
    EXPECT_EQ(manager.GetCount(), 2);
    // Both toolpaths were refused, so the list still holds two, and the claimed index of 7 is
    // limited to the last one, 1.
    EXPECT_EQ(manager.GetCurrentIndex(), 1);

    mcToolpathManager empty;
    empty.SetDrawableList(&drawables);
    std::vector<uint8_t> none = {1, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0};
    load(empty, none);
    // With nothing listed there is no last toolpath to fall back on, so the index becomes 0.
    EXPECT_EQ(empty.GetCurrentIndex(), 0);
}

TEST_F(ToolpathManagerTest, BadRecordsGiveTheReadersError)
{
    const std::vector<std::vector<uint8_t>> records = {
        {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},        // version 2
        {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF},        // negative count
        {1, 0, 0, 0, 3, 0, 0, 0, 0},                 // three toolpaths, data ends
    };
    for (const auto& record : records) {
        // A fresh manager for each record, so that the count of 0 shows the failed load itself
        // added nothing.
        mcToolpathManager other;
        other.SetDrawableList(&drawables);
        EXPECT_ANY_THROW(load(other, record));
        EXPECT_EQ(other.GetCount(), 0);
    }
    mcToolpathManager other;
    // EXPECT_ANY_THROW cannot look at the exception, so the text is checked with a try block.
    // FAIL() covers a load that does not throw.
    try {
        load(other, records[0]);
        FAIL();
    } catch (const TextException& e) {
        EXPECT_STREQ(e.what(), "mcToolpathManager::Serialize - wrong version");
    }
}

TEST_F(ToolpathManagerTest, RecalculateAllRebuildsASharedGroupOnce)
{
    const GUID group = GUID::create();
    for (const char* name : {"V", "Flat"}) {
        auto toolpath = named(name);
        toolpath->SetGroupId(group);
        // This stored name differs from the form that rebuilds it: the manager turns it into
        // "uiDroviaForm", as the list of recalculated forms shows.
        toolpath->SetString("EditingDialog", "DroviaFlatToolpathDialog");
        manager.AddToolpath(std::move(toolpath));
    }
    auto profile = named("Profile");
    profile->SetString("EditingDialog", "uiProfileMachineForm");
    manager.AddToolpath(std::move(profile));
    auto imported = named("Imported");
    imported->SetString("EditingDialog", "uiImportedToolpathForm");
    manager.AddToolpath(std::move(imported));

    RecordingMessageService messages;
    std::string succeeded;
    std::string failed;
    // One toolpath that cannot be recalculated makes the result false, yet the others are still
    // rebuilt. The two strings collect names, one per line.
    EXPECT_FALSE(manager.RecalculateAllToolpaths(succeeded, failed));
    // Flat has no entry because rebuilding V removed it from the list during the run. The loop
    // over the toolpaths therefore has to cope with a list that shrinks under it.
    EXPECT_EQ(forms.recalculated, (std::vector<std::string>{"uiDroviaForm V", "uiProfileMachineForm Profile"}));
    EXPECT_EQ(succeeded, "V\nProfile\n");
    EXPECT_EQ(failed, "Imported\n");
    EXPECT_EQ(messages.lastText(), "Recalculate not yet supported for imported toolpaths");
    // The group's rebuild replaced V in place and dropped Flat.
    EXPECT_EQ(manager.GetCount(), 3);
    EXPECT_EQ(manager.GetToolpath(0)->GetName(), "V");
}

TEST_F(ToolpathManagerTest, EditDispatchTable)
{
    // One row of the dispatch: the properties stored on the toolpath, and the form or message they
    // must lead to.
    struct Case {
        const char* editingDialog;
        int operationType;  // -2: not set
        const char* opened;  // nullptr: no form
        const char* message;
    };
    // Most names open the form of the same name. "Machine2dDialog" depends on the operation type:
    // 0 opens the profile form, and a missing value the pocket form. Three names open nothing and
    // say nothing, while an unknown name brings up an error message.
    const std::vector<Case> cases = {
        {"uiProfileMachineForm", -2, "uiProfileMachineForm 276 348", nullptr},
        {"uiPocketMachineForm", -2, "uiPocketMachineForm 277 352", nullptr},
        {"uiDrillForm", -2, "uiDrillForm 278 355", nullptr},
        {"uiImportedToolpathForm", -2, "uiImportedToolpathForm 345 379", nullptr},
        {"Machine2dDialog", 0, "uiProfileMachineForm 276 348", nullptr},
        {"Machine2dDialog", -2, "uiPocketMachineForm 277 352", nullptr},
        {"DroviaFlatToolpathDialog", -2, nullptr, nullptr},
        {"TextureForm", -2, nullptr, nullptr},
        {"uiQuickEngraveDialog", -2, nullptr, nullptr},
        {"Mystery", -2, nullptr, "Unknown toolpath type (Error:134)"},
    };
    RecordingMessageService messages;
    for (const Case& c : cases) {
        manager.DeleteAllToolpaths();
        forms.opened.clear();
        messages.shown.clear();
        auto toolpath = named("T");
        toolpath->SetString("EditingDialog", c.editingDialog);
        // The property is left out altogether for -2, because a missing value and a stored one are
        // different cases for the manager.
        if (c.operationType != -2)
            toolpath->SetInt("OperationType", c.operationType);
        manager.AddToolpath(std::move(toolpath));
        manager.EditToolpath(0);
        if (c.opened != nullptr)
            EXPECT_EQ(forms.opened, std::vector<std::string>{c.opened}) << c.editingDialog;
        else
            EXPECT_TRUE(forms.opened.empty()) << c.editingDialog;
        // lastText() is empty when nothing was shown, so this also checks that the other rows stay
        // silent.
        EXPECT_EQ(messages.lastText(), c.message != nullptr ? c.message : "") << c.editingDialog;
    }
    // Shift and Ctrl open the imported-toolpath form whatever the name.
    forms.opened.clear();
    host.shiftCtrl = true;
    // The toolpath at index 0 is still the one from the last row, whose unknown name gave an error
    // message without the keys.
    EXPECT_EQ(manager.EditToolpath(0), 1);
    EXPECT_EQ(forms.opened, std::vector<std::string>{"uiImportedToolpathForm 345 379"});
}

// Makes recording outputs for Simulate and keeps the lowest Z they saw.
class RecordingSimulationFactory : public mcSimulationOutputFactory {
public:
    // Starts far above any real Z so that the first move replaces it. It can only go down, so a
    // test has to reset it between two runs.
    double lowestZ = 1e9;
    int runs = 0;

    class Output : public tpfix::RecordingOutput {
    public:
        // Keeps a reference to the factory, which must outlive the outputs it makes.
        explicit Output(RecordingSimulationFactory& factory) : m_factory(factory) {}
        // The moves are complete at this point, so the lowest Z is taken here, before the base
        // class finishes.
        bool End() override
        {
            ++m_factory.runs;
            for (const auto& move : moves)
                m_factory.lowestZ = std::min(m_factory.lowestZ, move.z);
            return RecordingOutput::End();
        }

    private:
        RecordingSimulationFactory& m_factory;
    };

    std::unique_ptr<mcToolpathOutput> MakeSimulationOutput(mcToolpath&, rlfRelief*, z3kDrawableView*) override
    {
        return std::make_unique<Output>(*this);
    }
};

TEST_F(ToolpathManagerTest, SimulationMinZSimulatesAClampedCopy)
{
    RecordingSimulationFactory factory;
    ScopedService<mcSimulationOutputFactory> slot(&factory);
    manager.AddToolpath(named("Deep"));
    mcToolpath* stored = manager.GetToolpath(0);
    // A copy of the bytes, compared at the end to show that the limit was applied to something
    // other than the stored toolpath.
    const std::vector<uint8_t> before = stored->GetBlock();

    ASSERT_TRUE(manager.SimulateToolpath(0, nullptr, nullptr));
    // Without the property the toolpath is simulated down to its real depth of -1.0.
    EXPECT_DOUBLE_EQ(factory.lowestZ, -1.0);

    // From now on the output must see nothing below -0.25. The property is set on the listed
    // toolpath itself and read when the simulation starts.
    stored->SetDouble("_SimulationMinZ", -0.25);
    factory.lowestZ = 1e9;
    ASSERT_TRUE(manager.SimulateAllToolpaths(nullptr, nullptr));
    EXPECT_DOUBLE_EQ(factory.lowestZ, -0.25);
    EXPECT_EQ(stored->GetBlock(), before);
    EXPECT_EQ(factory.runs, 2);
    // There is one toolpath, so index 1 is outside the list and gives false.
    EXPECT_FALSE(manager.SimulateToolpath(1, nullptr, nullptr));
}

TEST_F(ToolpathManagerTest, CheckMaterialDepthsTexts)
{
    RecordingMessageService messages;
    manager.CheckMaterialDepths(false);
    EXPECT_TRUE(messages.shown.empty());  // no toolpaths

    manager.AddToolpath(named("Deep"));  // reaches Z -1
    manager.AddToolpath(named("Fine"));
    // Cuts exactly as deep as the new block is thick. That does not count as cutting through, so
    // "Fine" must not appear in the message.
    manager.GetToolpath(1)->ClampMinZ(-0.5);
    ASSERT_TRUE(job.block().Set(true, 100, 100, 0.5, 0, {0, 0}, mcZOriginTop));

    manager.CheckMaterialDepths(false);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].style & 0xF0u, 0x80u);
    // The whole text is compared, so a change to its wording, markup or line breaks has to be made
    // here too. Deep is the one toolpath listed, with 1.0 mm against a thickness of 0.5 mm.
    EXPECT_EQ(messages.shown[0].text,
              "<h2><font color='maroon'>WARNING - Tool will <b>cut through</b> material</font></h2><br><hr><br>\n"
              "The tool cutting depth will exceed the material thickness of 0.5 mm\n"
              "for the following toolpath(s)....\n\n"
              "<font color='red'>Deep</font> cuts to a depth of 1.0 mm\n"
              "\n\nIf you do not recalculate these toolpaths you risk damaging your machine bed.");

    messages.shown.clear();
    // The flag changes the heading of the warning to say that the material setup was changed.
    manager.CheckMaterialDepths(true);
    ASSERT_EQ(messages.shown.size(), 1u);
    // rfind with a start position of 0 can match only at the very beginning, so this tests the
    // prefix.
    EXPECT_EQ(messages.shown[0].text.rfind("<h2><font color='maroon'>Material Setup values changed ...", 0), 0u);

    messages.shown.clear();
    // At 5 mm the block is thicker than both cuts, so the check has nothing to show.
    ASSERT_TRUE(job.block().Set(true, 100, 100, 5, 0, {0, 0}, mcZOriginTop));
    manager.CheckMaterialDepths(false);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(ToolpathManagerTest, VisibilityAndSelection)
{
    manager.AddToolpath(named("A"));
    auto withPreview = named("B");
    withPreview->SetPreviewGroup(std::make_unique<veEntityGroup>(std::vector<GUID>{GUID::create()}));
    manager.AddToolpath(std::move(withPreview));
    monitor.events.clear();

    // Neither an event nor a redraw may come from this call: the log and the redraw count checked
    // below leave room for the next call alone.
    manager.SetToolpathVisible(0, true, true);  // unchanged: nothing
    manager.SetToolpathVisible(0, false, true);
    EXPECT_EQ(manager.CountVisibleToolpaths(), 1);
    EXPECT_EQ(host.firstViewRedraws, 1);
    // Changing all toolpaths at once sends one "list" event and no "changed" event per toolpath,
    // which accounts for the two "list" entries below.
    manager.HideAllToolpaths();
    EXPECT_EQ(manager.CountVisibleToolpaths(), 0);
    manager.SetAllToolpathsVisible(true, false);
    EXPECT_EQ(manager.CountVisibleToolpaths(), 2);
    EXPECT_EQ(monitor.events, (std::vector<std::string>{"changed A", "list", "list"}));

    // B has a preview group, so its vectors are selected in the host. This is the one selection
    // counted below.
    manager.SetCurrentToolpath(1, true);
    manager.SetCurrentToolpath(0, true);  // no preview group: nothing selected
    EXPECT_EQ(host.selections, 1);
    EXPECT_EQ(manager.GetCurrentIndex(), 0);
}

}  // namespace

namespace {

TEST_F(ToolpathManagerTest, ReadersSeeTheListThroughItsInterface)
{
    // Reads through a const reference to the base class, so these calls can look at the list but
    // not change it.
    const mcToolpathList& list = manager;
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetCurrentToolpath(), nullptr);
    manager.AddToolpath(named("A"));
    manager.AddToolpath(named("B"));
    manager.SetCurrentToolpath(0, false);
    EXPECT_EQ(list.GetToolpathCount(), 2u);
    EXPECT_EQ(list.GetToolpathAt(1)->GetName(), "B");
    // An index equal to the count gives null and not an error, so readers need no range check of
    // their own.
    EXPECT_EQ(list.GetToolpathAt(2), nullptr);
    EXPECT_EQ(list.GetCurrentToolpath()->GetName(), "A");
}

}  // namespace

namespace {

TEST_F(ToolpathManagerTest, CopyingAnImportedToolpathCopiesItsOutline)
{
    // Has to be set before the copy is made, because the fake host answers with whatever this
    // holds at that moment.
    host.outlineCopy = GUID::create();
    auto imported = named("Photo");
    // Having this property is what sets the toolpath apart from "Other", whose copy leaves the
    // outline alone.
    imported->SetString("ImportedToolpath", "photo.z3x");
    imported->SetPreviewGroup(std::make_unique<veEntityGroup>(std::vector<GUID>{GUID::create()}));
    manager.AddToolpath(std::move(imported));
    manager.AddToolpath(named("Other"));

    mcToolpath* copy = manager.CopyToolpathAt(0);
    ASSERT_NE(copy, nullptr);
    // The copy goes in right behind its source, which moves "Other" from index 1 to 2.
    EXPECT_EQ(manager.GetToolpath(1), copy);
    EXPECT_EQ(copy->GetName(), "Photo [1]");
    EXPECT_EQ(host.outlineCopies, 1);
    // The link is made in both directions: the new outline is told the id of the copy, and the
    // copy's preview group refers to the new outline. A copy still tied to the old outline would
    // share it with its source.
    EXPECT_EQ(host.outlineIds, std::vector<GUID>{copy->GetId()});
    ASSERT_NE(copy->GetPreviewGroup(), nullptr);
    EXPECT_EQ(copy->GetPreviewGroup()->GetGuids(), std::vector<GUID>{host.outlineCopy});

    // A toolpath that is not imported keeps its own preview group.
    mcToolpath* plain = manager.CopyToolpath(manager.GetToolpath(2)->GetId(), true, false);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetName(), "Other");
    EXPECT_EQ(manager.GetToolpath(3), plain);
    EXPECT_EQ(host.outlineCopies, 1);
    // A GUID that is not listed has nothing to copy, so callers have to expect null.
    EXPECT_EQ(manager.CopyToolpath(GUID::create(), false, true), nullptr);
}

}  // namespace
