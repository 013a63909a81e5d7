/*
 * Checks the undo history kept by umUndoRedoManager: its order, size limit, redo list and batches.
 * Scripted states take the place of real changes. Each writes its name into a log shared with the
 * test when undone or redone, then returns the success flag it was given, so a test can read back
 * the call order and force a failure. States enter through AddState, where begin and end markers
 * open and close batches that fold into one composite step. The scripted states ignore the
 * document, so the tests pass null for it.
 */
#include <gtest/gtest.h>

#include "cad/undo_manager.h"
#include "generated/string_ids.h"

namespace {

// A state that logs its calls and answers as told.
class ScriptedState : public umUndoRedoState {
public:
    // The log is kept by reference so that several states can share one, and it must exist for as
    // long as they can be undone or redone. The text identifier is fixed, so the manager answers
    // "Create Vector(s)" for a scripted state whatever its name.
    ScriptedState(std::string name, std::vector<std::string>& log, int32_t size = kBaseSize, bool succeeds = true)
        : umUndoRedoState(IDS_UNDO_CREATE_VECTORS), m_name(std::move(name)), m_log(log), m_size(size),
          m_succeeds(succeeds)
    {
    }
    bool Undo(kxDrawingDocument*) override
    {
        // Logged before the result is returned, so a state told to fail still leaves its entry.
        m_log.push_back("undo " + m_name);
        return m_succeeds;
    }
    bool Redo(kxDrawingDocument*) override
    {
        m_log.push_back("redo " + m_name);
        return m_succeeds;
    }
    int32_t GetSize() const override { return m_size; }

private:
    std::string m_name;
    std::vector<std::string>& m_log;
    int32_t m_size;
    bool m_succeeds;
};

using Log = std::vector<std::string>;

std::unique_ptr<umUndoRedoState> scripted(const std::string& name, Log& log, int32_t size = 28, bool ok = true)
{
    return std::make_unique<ScriptedState>(name, log, size, ok);
}

// The flag true makes a begin marker, and false in end() below makes an end marker. Both must
// carry the same identifier for the batch to fold, and that identifier becomes the text of the
// folded step.
std::unique_ptr<umUndoRedoState> begin(StringId id)
{
    return std::make_unique<umBatchUndoRedoState>(id, true);
}
std::unique_ptr<umUndoRedoState> end(StringId id)
{
    return std::make_unique<umBatchUndoRedoState>(id, false);
}

TEST(UndoManager, SizeLimitTrimsOldestButKeepsFive)
{
    Log log;
    umUndoRedoManager manager;
    for (int i = 1; i <= 6; ++i) {
        // The sixth state brings the total to 12000000 and still nothing goes.
        ASSERT_TRUE(manager.AddState(scripted("s" + std::to_string(i), log, 2000000)));
        EXPECT_EQ(manager.GetUndoCount(), i) << "nothing trimmed while 5 or fewer are kept";
    }
    // With s7 the total would be 14000000. One state leaves, so six remain at 12000000.
    manager.AddState(scripted("s7", log, 2000000));
    EXPECT_EQ(manager.GetUndoCount(), 6);
    EXPECT_EQ(manager.GetTotalSize(), 12000000);
    // The oldest went: undoing everything reaches s2 last.
    while (manager.Undo(nullptr)) {
    }
    EXPECT_EQ(log.back(), "undo s2");
}

TEST(UndoManager, SmallStatesAreTrimmedToTheLimit)
{
    Log log;
    umUndoRedoManager manager;
    manager.SetSizeLimit(1000);
    // Twenty states of 100 make 2000, twice the limit. The last ten add up to exactly 1000, and a
    // total equal to the limit is allowed.
    for (int i = 0; i < 20; ++i) {
        manager.AddState(scripted("s" + std::to_string(i), log, 100));
    }
    EXPECT_EQ(manager.GetUndoCount(), 10);
    EXPECT_LE(manager.GetTotalSize(), 1000);
}

TEST(UndoManager, UndoRedoAndANewChangeEndsTheRedoHistory)
{
    Log log;
    umUndoRedoManager manager;
    // An empty history answers false and a null text, so callers must check the text pointer
    // before reading through it.
    EXPECT_FALSE(manager.Undo(nullptr));
    EXPECT_FALSE(manager.Redo(nullptr));
    EXPECT_EQ(manager.GetUndoText(), nullptr);
    // A plain base state serves here because it is never undone; it supplies a second text to tell
    // the two steps apart.
    manager.AddState(std::make_unique<umUndoRedoState>(IDS_UNDO_TRANSFORM));
    manager.AddState(scripted("a", log));
    ASSERT_NE(manager.GetUndoText(), nullptr);
    EXPECT_EQ(*manager.GetUndoText(), "Create Vector(s)");
    // Undo moves "a" to the redo list, so its text now shows there and the older step becomes the
    // next one to undo.
    EXPECT_TRUE(manager.Undo(nullptr));
    EXPECT_EQ(*manager.GetRedoText(), "Create Vector(s)");
    EXPECT_EQ(*manager.GetUndoText(), "Transform");
    EXPECT_EQ(manager.GetRedoCount(), 1);
    // The undone "a" can no longer be redone, because "b" was recorded on a drawing that does not
    // contain it.
    manager.AddState(scripted("b", log));
    EXPECT_EQ(manager.GetRedoCount(), 0);
    EXPECT_FALSE(manager.AddState(nullptr));
}

TEST(UndoManager, AFailingStateEmptiesTheHistory)
{
    Log log;
    umUndoRedoManager manager;
    manager.AddState(scripted("a", log));
    manager.AddState(scripted("b", log));
    // Leaves "a" to undo and "b" to redo; recording "broken" then discards "b".
    manager.Undo(nullptr);
    manager.AddState(scripted("broken", log, 28, false));
    manager.AddState(scripted("c", log));
    // Undoing "c" fills the redo list, so the failure that follows has something to clear on both
    // sides.
    manager.Undo(nullptr);
    EXPECT_EQ(manager.GetRedoCount(), 1);
    // The failing state takes "a" and "c" with it, although both would succeed: once a step has
    // failed, the drawing may not match what the other steps expect.
    EXPECT_FALSE(manager.Undo(nullptr));
    EXPECT_EQ(manager.GetUndoCount(), 0);
    EXPECT_EQ(manager.GetRedoCount(), 0);
}

TEST(UndoManager, BatchFoldsIntoOneStep)
{
    Log log;
    umUndoRedoManager manager;
    manager.AddState(begin(IDS_UNDO_GROUP_VECTORS));
    EXPECT_EQ(manager.GetBatchDepth(), 1);
    manager.AddState(scripted("first", log, 100));
    manager.AddState(scripted("second", log, 200));
    // The end marker replaces the begin marker and the two states after it with one composite.
    ASSERT_TRUE(manager.AddState(end(IDS_UNDO_GROUP_VECTORS)));
    EXPECT_EQ(manager.GetBatchDepth(), 0);
    ASSERT_EQ(manager.GetUndoCount(), 1);
    EXPECT_EQ(*manager.GetUndoText(), "Group Vectors");
    // The composite counts 28 for itself and adds its members, 100 and 200.
    EXPECT_EQ(manager.GetTotalSize(), 28 + 300);
    manager.Undo(nullptr);
    manager.Redo(nullptr);
    // Undo runs the members from newest to oldest and redo from oldest to newest, as later changes
    // may depend on earlier ones.
    EXPECT_EQ(log, (Log{"undo second", "undo first", "redo first", "redo second"}));
}

TEST(UndoManager, NestedBatchesStackInsideTheOuterOne)
{
    Log log;
    umUndoRedoManager manager;
    manager.AddState(begin(IDS_UNDO_IMPORT_FILE));
    manager.AddState(scripted("outer", log));
    manager.AddState(begin(IDS_UNDO_CREATE_LAYER));
    manager.AddState(scripted("inner", log));
    // Folds "inner" into a composite that becomes a member of the batch still open, so the depth
    // falls from 2 to 1 and not to 0.
    manager.AddState(end(IDS_UNDO_CREATE_LAYER));
    EXPECT_EQ(manager.GetBatchDepth(), 1);
    manager.AddState(end(IDS_UNDO_IMPORT_FILE));
    ASSERT_EQ(manager.GetUndoCount(), 1);
    // The newest step is at the front of the undo list.
    const auto* composite = dynamic_cast<const umCompositeUndoRedoState*>(manager.GetUndoStates().front().get());
    ASSERT_NE(composite, nullptr);
    ASSERT_EQ(composite->GetStates().size(), 2u);
    // Members are held in the order they were recorded, the reverse of the undo list, so the inner
    // batch comes last.
    const auto* inner = dynamic_cast<const umCompositeUndoRedoState*>(composite->GetStates().back().get());
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->GetTextId().value, IDS_UNDO_CREATE_LAYER.value);
    manager.Undo(nullptr);
    EXPECT_EQ(log, (Log{"undo inner", "undo outer"}));
}

TEST(UndoManager, UnmatchedMarkers)
{
    Log log;
    umUndoRedoManager manager;
    manager.AddState(scripted("a", log));
    EXPECT_FALSE(manager.AddState(end(IDS_UNDO_GROUP_VECTORS))) << "no open batch";
    EXPECT_EQ(manager.GetUndoCount(), 1);

    manager.AddState(begin(IDS_UNDO_GROUP_VECTORS));
    // False here does not mean the batch is still open: the begin marker is removed, and "a" stays
    // as the one step.
    EXPECT_FALSE(manager.AddState(end(IDS_UNDO_GROUP_VECTORS))) << "an empty batch pushes nothing";
    EXPECT_EQ(manager.GetUndoCount(), 1);
    EXPECT_EQ(manager.GetBatchDepth(), 0);
}

TEST(UndoManager, AMismatchedEndDropsItsBatchAndClosesIt)
{
    Log log;
    umUndoRedoManager manager;
    manager.SetSizeLimit(1000);
    for (int i = 0; i < 6; ++i) {
        manager.AddState(scripted("kept" + std::to_string(i), log, 100));
    }
    manager.AddState(begin(IDS_UNDO_GROUP_VECTORS));
    manager.AddState(scripted("dropped", log, 100));
    // The identifier differs from that of the open batch, so the end marker is refused and the
    // batch is discarded instead of folded.
    EXPECT_FALSE(manager.AddState(end(IDS_UNDO_UNGROUP_VECTORS)));
    EXPECT_EQ(manager.GetUndoCount(), 6) << "the batch's states and its begin marker are gone";
    EXPECT_EQ(manager.GetBatchDepth(), 0) << "the depth follows the begin markers on the list";
    // A later stray end marker leaves the history alone, and trimming works again.
    EXPECT_FALSE(manager.AddState(end(IDS_UNDO_GROUP_VECTORS)));
    EXPECT_EQ(manager.GetUndoCount(), 6);
    // Ten more would make 1600. Trimming is held back while a batch is open, so staying within
    // 1000 shows that the mismatch really closed it.
    for (int i = 0; i < 10; ++i) {
        manager.AddState(scripted("more", log, 100));
    }
    EXPECT_LE(manager.GetTotalSize(), 1000);

    // Nested: the outer batch survives an inner mismatch.
    umUndoRedoManager nested;
    nested.AddState(begin(IDS_UNDO_IMPORT_FILE));
    nested.AddState(scripted("outer", log));
    nested.AddState(begin(IDS_UNDO_GROUP_VECTORS));
    nested.AddState(scripted("inner", log));
    // Drops "inner" and the nearest begin marker. "outer" is still there, so the outer end marker
    // has a state to fold.
    EXPECT_FALSE(nested.AddState(end(IDS_UNDO_UNGROUP_VECTORS)));
    EXPECT_EQ(nested.GetBatchDepth(), 1);
    EXPECT_TRUE(nested.AddState(end(IDS_UNDO_IMPORT_FILE)));
    EXPECT_EQ(nested.GetUndoCount(), 1);
    EXPECT_EQ(nested.GetBatchDepth(), 0);
}

TEST(UndoManager, NothingIsTrimmedInsideABatch)
{
    Log log;
    umUndoRedoManager manager;
    manager.SetSizeLimit(300);
    manager.AddState(begin(IDS_UNDO_GROUP_VECTORS));
    for (int i = 0; i < 10; ++i) {
        manager.AddState(scripted("s", log, 100));
    }
    // Ten states and the begin marker. Their total is far past the limit of 300, but trimming now
    // could take the marker or part of the batch.
    EXPECT_EQ(manager.GetUndoCount(), 11);
    EXPECT_TRUE(manager.AddState(end(IDS_UNDO_GROUP_VECTORS)));
    // The folded step is larger than the limit too, yet it stays, because the newest few steps are
    // kept whatever their size.
    EXPECT_EQ(manager.GetUndoCount(), 1);
}

}  // namespace

TEST(UndoManager, AScopedBatchClosesOnEveryWayOut)
{
    // A recorder is anything with AddUndoState, as a document is.
    struct Recorder {
        // A reference, so the markers sent by the batch reach the same manager as the states added
        // directly.
        umUndoRedoManager& manager;
        bool AddUndoState(std::unique_ptr<umUndoRedoState> state) { return manager.AddState(std::move(state)); }
    };
    umUndoRedoManager manager;
    Recorder recorder{manager};
    Log log;
    auto record = [&](bool leaveEarly) {
        // Adds the begin marker at once. The end marker follows from Close or, if that was not
        // called, when the scope is left.
        umUndoBatch batch(recorder, IDS_UNDO_MOVE_VECTORS);
        manager.AddState(scripted("a", log));
        if (leaveEarly) {
            return;
        }
        manager.AddState(scripted("b", log));
        batch.Close();
        batch.Close();  // once only
    };
    record(true);
    EXPECT_EQ(manager.GetBatchDepth(), 0) << "closed by the early return";
    record(false);
    EXPECT_EQ(manager.GetBatchDepth(), 0);
    ASSERT_EQ(manager.GetUndoCount(), 2) << "each scope one step";
    EXPECT_TRUE(manager.Undo(nullptr));
    // The second call of record made the newest step, so one undo takes back both of its states;
    // the step of the early return holds just "a".
    EXPECT_EQ(log, (Log{"undo b", "undo a"}));
    EXPECT_TRUE(manager.Undo(nullptr));
    EXPECT_EQ(log, (Log{"undo b", "undo a", "undo a"}));
}
