#pragma once
// Undo and redo: every change to the drawing is one umUndoRedoState that can
// undo and redo itself against the document. umUndoRedoManager keeps the two
// stacks, bounds their memory, and folds the states recorded between a begin
// and an end marker (umBatchUndoRedoState) into one umCompositeUndoRedoState.
// A state that fails to undo or redo makes the manager discard the history.

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>
#include <utility>

#include "platform/guid.h"
#include "platform/resource_id.h"

class kxDrawingDocument;

class umUndoRedoState {
public:
    // The size every state counts for its own record.
    static constexpr int32_t kBaseSize = 28;

    explicit umUndoRedoState(StringId textId) : m_textId(textId), m_id(GUID::create()) {}
    virtual ~umUndoRedoState() = default;
    umUndoRedoState(const umUndoRedoState&) = delete;
    umUndoRedoState& operator=(const umUndoRedoState&) = delete;

    // False: the change could not be applied.
    virtual bool Undo(kxDrawingDocument* document);
    virtual bool Redo(kxDrawingDocument* document);
    // Bytes the state holds, for the manager's size limit.
    virtual int32_t GetSize() const;
    // True when the state acts on drawing objects, every one of them among
    // the identifiers; false for a state of no objects.
    virtual bool ActsOnlyOn(const std::vector<GUID>& objectIds) const
    {
        (void)objectIds;
        return false;
    }

    StringId GetTextId() const { return m_textId; }
    // The string-table text of the id, loaded on first use.
    const std::string& GetText();
    const GUID& GetId() const { return m_id; }

private:
    StringId m_textId;
    std::string m_text;
    bool m_textLoaded = false;
    GUID m_id;
};

using umStateList = std::list<std::unique_ptr<umUndoRedoState>>;

// A begin or end marker of a batch; consumed by the manager, never undone.
class umBatchUndoRedoState : public umUndoRedoState {
public:
    umBatchUndoRedoState(StringId textId, bool begin) : umUndoRedoState(textId), m_begin(begin) {}
    bool IsBegin() const { return m_begin; }

private:
    bool m_begin;
};

// One undo step made of every state recorded while the batch is open: the
// begin marker when it is made, the end marker at Close() or when it goes,
// so no way out of the scope leaves a batch open. Recorder is whatever
// takes AddUndoState(std::unique_ptr<umUndoRedoState>): a document, a view.
template <typename Recorder>
class umUndoBatch {
public:
    umUndoBatch(Recorder& recorder, StringId textId) : m_recorder(&recorder), m_textId(textId)
    {
        m_recorder->AddUndoState(std::make_unique<umBatchUndoRedoState>(m_textId, true));
    }
    ~umUndoBatch() { Close(); }
    umUndoBatch(const umUndoBatch&) = delete;
    umUndoBatch& operator=(const umUndoBatch&) = delete;

    // Records the end marker now; nothing more at the end of the scope.
    void Close()
    {
        if (Recorder* recorder = std::exchange(m_recorder, nullptr)) {
            recorder->AddUndoState(std::make_unique<umBatchUndoRedoState>(m_textId, false));
        }
    }

private:
    Recorder* m_recorder;
    StringId m_textId;
};

// States recorded as one step, oldest first.
class umCompositeUndoRedoState : public umUndoRedoState {
public:
    umCompositeUndoRedoState(StringId textId, umStateList states) : umUndoRedoState(textId), m_states(std::move(states))
    {
    }

    // Newest to oldest; the first failure stops.
    bool Undo(kxDrawingDocument* document) override;
    // Oldest to newest; the first failure stops.
    bool Redo(kxDrawingDocument* document) override;
    int32_t GetSize() const override;
    const umStateList& GetStates() const { return m_states; }

private:
    umStateList m_states;
};

class umUndoRedoManager {
public:
    static constexpr int32_t kDefaultSizeLimit = 5000000;
    static constexpr int kMinimumKept = 5;

    umUndoRedoManager() = default;
    ~umUndoRedoManager();
    umUndoRedoManager(const umUndoRedoManager&) = delete;
    umUndoRedoManager& operator=(const umUndoRedoManager&) = delete;

    // Takes the state. Clears the redo list, trims the oldest states beyond
    // the limit (outside batches, never below 5), handles batch markers, and
    // pushes the state. False for null or a batch end that closes nothing.
    bool AddState(std::unique_ptr<umUndoRedoState> state);
    bool Undo(kxDrawingDocument* document);
    bool Redo(kxDrawingDocument* document);
    // Null when the list is empty.
    const std::string* GetUndoText();
    const std::string* GetRedoText();
    int GetUndoCount() const { return static_cast<int>(m_undo.size()); }
    int GetRedoCount() const { return static_cast<int>(m_redo.size()); }
    int64_t GetTotalSize() const;
    void ClearRedo();
    void ClearAll();
    // Drops from both lists every state that acts only on these objects
    // (objects deleted for good, whose steps could only fail); the number dropped.
    int Forget(const std::vector<GUID>& objectIds);

    int GetBatchDepth() const { return m_batchDepth; }
    int32_t GetSizeLimit() const { return m_sizeLimit; }
    void SetSizeLimit(int32_t limit) { m_sizeLimit = limit; }
    // Newest first.
    const umStateList& GetUndoStates() const { return m_undo; }
    const umStateList& GetRedoStates() const { return m_redo; }

private:
    bool endBatch(std::unique_ptr<umUndoRedoState> endMarker);

    umStateList m_undo;  // newest at the front
    umStateList m_redo;  // newest undone at the front
    int m_batchDepth = 0;
    int32_t m_sizeLimit = kDefaultSizeLimit;
    int m_minimumKept = kMinimumKept;
};
