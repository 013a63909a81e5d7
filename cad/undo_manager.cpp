/*
 * Keeps recorded changes on an undo list and moves them to a redo list and back as they are undone
 * and redone. AddState is the way in: it drops the redo list, trims old states and hands an end
 * marker to endBatch, which folds the batch and calls AddState again with the composite. Undo and
 * Redo take a state off its list before running it, and a reported failure clears both lists.
 */
#include "cad/undo_manager.h"

#include "platform/string_table.h"

// The base state changes nothing and reports failure, so a derived state that does not override
// this makes the manager drop its history.
bool umUndoRedoState::Undo(kxDrawingDocument*) { return false; }

bool umUndoRedoState::Redo(kxDrawingDocument*) { return false; }

int32_t umUndoRedoState::GetSize() const { return kBaseSize; }

const std::string& umUndoRedoState::GetText()
{
    // A flag rather than a test for empty text, so that a text that loads as empty is not looked
    // up again.
    if (!m_textLoaded) {
        m_text = appString(m_textId);
        m_textLoaded = true;
    }
    return m_text;
}

bool umCompositeUndoRedoState::Undo(kxDrawingDocument* document)
{
    // Later changes may rest on earlier ones: states recorded as A, B, C are undone as C, B, A.
    for (auto it = m_states.rbegin(); it != m_states.rend(); ++it) {
        if (!(*it)->Undo(document)) {
            return false;
        }
    }
    return true;
}

bool umCompositeUndoRedoState::Redo(kxDrawingDocument* document)
{
    for (auto& state : m_states) {
        if (!state->Redo(document)) {
            return false;
        }
    }
    return true;
}

int32_t umCompositeUndoRedoState::GetSize() const
{
    // Added up in 64 bits and capped at the end, so large children cannot overflow the sum.
    // Children of 76 and 44 bytes give 28 + 76 + 44 = 148.
    int64_t size = kBaseSize;
    for (const auto& state : m_states) {
        size += state->GetSize();
    }
    return size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
}

umUndoRedoManager::~umUndoRedoManager() { ClearAll(); }

bool umUndoRedoManager::AddState(std::unique_ptr<umUndoRedoState> state)
{
    if (!state) {
        return false;
    }
    ClearRedo();
    // A limit of zero or less turns trimming off. With a limit of 1000, six states of 150 bytes
    // and a new one of 200, the total of 1100 is too large, so the oldest goes; 950 then fits. The
    // new state is not on the list yet, so the minimum counts older states only.
    if (m_batchDepth == 0 && m_sizeLimit > 0) {
        const int64_t size = state->GetSize();
        int64_t total = GetTotalSize();
        while (total + size > m_sizeLimit && static_cast<int>(m_undo.size()) > m_minimumKept) {
            total -= m_undo.back()->GetSize();
            m_undo.pop_back();
        }
    }
    if (auto* marker = dynamic_cast<umBatchUndoRedoState*>(state.get())) {
        if (!marker->IsBegin()) {
            return endBatch(std::move(state));
        }
        ++m_batchDepth;
    }
    m_undo.push_front(std::move(state));
    return true;
}

bool umUndoRedoManager::endBatch(std::unique_ptr<umUndoRedoState> endMarker)
{
    const StringId textId = endMarker->GetTextId();
    endMarker.reset();
    // Tested before the list is touched, since the loop below would otherwise remove ordinary
    // states in search of a begin marker.
    if (m_batchDepth == 0) {
        return false;
    }
    umStateList collected;  // oldest first
    std::unique_ptr<umUndoRedoState> marker;
    while (!m_undo.empty()) {
        std::unique_ptr<umUndoRedoState> state = std::move(m_undo.front());
        m_undo.pop_front();
        if (dynamic_cast<umBatchUndoRedoState*>(state.get()) != nullptr) {
            marker = std::move(state);
            break;
        }
        // States come off newest first, so pushing each to the front restores the recorded order:
        // C, B, A become A, B, C.
        collected.push_front(std::move(state));
    }
    if (!marker) {
        m_batchDepth = 0;
        return false;
    }
    const auto* begin = static_cast<umBatchUndoRedoState*>(marker.get());
    if (!begin->IsBegin() || begin->GetTextId() != textId) {
        // The begin marker is gone with its states: the depth must still
        // equal the number of begin markers on the list, or trimming would
        // stay off and a later stray end marker could empty the history.
        if (begin->IsBegin()) {
            --m_batchDepth;
        }
        return false;
    }
    // Lowered before AddState, which trims only at depth 0. The composite of an inner batch lands
    // on the undo list and is collected in turn by the outer batch.
    --m_batchDepth;
    if (collected.empty()) {
        return false;
    }
    return AddState(std::make_unique<umCompositeUndoRedoState>(textId, std::move(collected)));
}

bool umUndoRedoManager::Undo(kxDrawingDocument* document)
{
    if (m_undo.empty()) {
        return false;
    }
    std::unique_ptr<umUndoRedoState> state = std::move(m_undo.front());
    m_undo.pop_front();
    // The remaining states expect the drawing as it was before this one, which a failed undo did
    // not bring back.
    if (!state->Undo(document)) {
        ClearAll();
        return false;
    }
    m_redo.push_front(std::move(state));
    return true;
}

bool umUndoRedoManager::Redo(kxDrawingDocument* document)
{
    if (m_redo.empty()) {
        return false;
    }
    std::unique_ptr<umUndoRedoState> state = std::move(m_redo.front());
    m_redo.pop_front();
    if (!state->Redo(document)) {
        ClearAll();
        return false;
    }
    m_undo.push_front(std::move(state));
    return true;
}

const std::string* umUndoRedoManager::GetUndoText()
{
    // The pointer leads into the state itself, so it must not be used once that state has been
    // dropped.
    return m_undo.empty() ? nullptr : &m_undo.front()->GetText();
}

const std::string* umUndoRedoManager::GetRedoText()
{
    return m_redo.empty() ? nullptr : &m_redo.front()->GetText();
}

int64_t umUndoRedoManager::GetTotalSize() const
{
    int64_t total = 0;
    for (const auto& state : m_undo) {
        total += state->GetSize();
    }
    for (const auto& state : m_redo) {
        total += state->GetSize();
    }
    return total;
}

void umUndoRedoManager::ClearRedo() { m_redo.clear(); }

void umUndoRedoManager::ClearAll()
{
    ClearRedo();
    m_undo.clear();
}

int umUndoRedoManager::Forget(const std::vector<GUID>& objectIds)
{
    const auto namesOnlyThose = [&objectIds](const std::unique_ptr<umUndoRedoState>& state) {
        return state->ActsOnlyOn(objectIds);
    };
    const size_t before = m_undo.size() + m_redo.size();
    m_undo.remove_if(namesOnlyThose);
    m_redo.remove_if(namesOnlyThose);
    return static_cast<int>(before - m_undo.size() - m_redo.size());
}
