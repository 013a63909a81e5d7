/*
 * Undoes and redoes object changes by exchanging what is in the drawing for what is in a snapshot.
 * The usual path is takeOut, which removes the objects by GUID, then save, which writes them into
 * one slot and deletes them, then restore, which reads the other slot into new objects and empties
 * it. The slots therefore trade places with each undo and redo of a modify, group or ungroup
 * state. Create and delete states need one slot only, and transform states use none.
 */
#include "cad/vector_undo_states.h"

#include <algorithm>

#include "cad/cad_layer_manager.h"
#include "cad/cad_object.h"
#include "cad/cad_object_group.h"
#include "cad/cad_object_list.h"
#include "cad/drawing_document.h"
#include "cad/selection_list.h"
#include "core/entity_group.h"

namespace {

constexpr int32_t kGuidSize = 16;
constexpr int32_t kTwoMatricesSize = 144;

std::unique_ptr<umSnapshot> snapshotOf(const kxCadObject* object)
{
    if (object == nullptr) {
        return nullptr;
    }
    // The writer takes lists only, so the object is wrapped in a temporary one; the cast is there
    // for the list and the object is not changed.
    kxCadObjectList list(false);
    list.AddTail(const_cast<kxCadObject*>(object));
    return umWriteObjectSnapshot(&list);
}

int countIn(const umSnapshot* snapshot)
{
    // Reads the whole snapshot into temporary objects that are freed on return. A missing or
    // unreadable snapshot counts as 0, so callers can test it before they touch the drawing.
    std::unique_ptr<kxCadObjectList> list = umReadObjectSnapshot(snapshot);
    return list ? list->GetCount() : 0;
}

}  // namespace

umVectorUndoRedoState::umVectorUndoRedoState(StringId textId, const kxCadObject* object) : umUndoRedoState(textId)
{
    // A null object leaves the state without identifiers, and ActsOnlyOn is then false for it.
    if (object != nullptr) {
        m_ids.push_back(object->GetId());
    }
}

umVectorUndoRedoState::umVectorUndoRedoState(StringId textId, const kxCadObjectList* list) : umUndoRedoState(textId)
{
    if (list != nullptr) {
        m_ids.reserve(static_cast<size_t>(list->GetCount()));
        for (const kxCadObject* object : list->GetObjects()) {
            m_ids.push_back(object->GetId());
        }
    }
}

umVectorUndoRedoState::umVectorUndoRedoState(StringId textId, const veEntityGroup* group) : umUndoRedoState(textId)
{
    if (group != nullptr) {
        m_ids.reserve(static_cast<size_t>(group->GetCount()));
        for (int i = 0; i < group->GetCount(); ++i) {
            m_ids.push_back(group->GetGuid(i));
        }
    }
}

umVectorUndoRedoState::umVectorUndoRedoState(StringId textId, std::vector<GUID> ids)
    : umUndoRedoState(textId), m_ids(std::move(ids))
{
}

int32_t umVectorUndoRedoState::GetSize() const
{
    // Three identifiers and one snapshot of 500 bytes give 28 + 48 + 500 = 576. The sum is 64 bits
    // wide and capped, as a large import could exceed the 32-bit result.
    int64_t size = kBaseSize + kGuidSize * static_cast<int64_t>(m_ids.size());
    size += m_firstSnapshot ? static_cast<int64_t>(m_firstSnapshot->size()) : 0;
    size += m_secondSnapshot ? static_cast<int64_t>(m_secondSnapshot->size()) : 0;
    return size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
}

bool umVectorUndoRedoState::ActsOnlyOn(const std::vector<GUID>& objectIds) const
{
    // The test for empty is needed because all_of is true for an empty range, which would let
    // Forget drop a state that names no objects.
    return !m_ids.empty() && std::all_of(m_ids.begin(), m_ids.end(), [&objectIds](const GUID& id) {
        return std::find(objectIds.begin(), objectIds.end(), id) != objectIds.end();
    });
}

std::unique_ptr<kxCadObjectList> umVectorUndoRedoState::takeOut(kxDrawingDocument* document,
                                                                const std::vector<GUID>& ids) const
{
    if (document == nullptr) {
        return nullptr;
    }
    std::unique_ptr<kxCadObjectList> list = document->GetLayerManager().TakeObjectsById(ids);
    if (list) {
        // The selection must not keep pointers to objects about to be deleted.
        for (kxCadObject* object : list->GetObjects()) {
            if (object->IsSelected()) {
                document->GetSelection().RemoveObject(object, true);
            }
        }
    }
    return list;
}

void umVectorUndoRedoState::putBack(kxDrawingDocument* document, kxCadObjectList* list)
{
    if (document == nullptr || list == nullptr) {
        return;
    }
    // An object may have been written while selected, but the selection list has no entry for it
    // now; a flag left set would contradict that list.
    for (kxCadObject* object : list->GetObjects()) {
        object->SetFlag(kxFlagSelected, false);
    }
    document->GetLayerManager().AddObjects(list, true);
}

bool umVectorUndoRedoState::save(kxDrawingDocument* document, std::unique_ptr<kxCadObjectList> list,
                                 std::unique_ptr<umSnapshot>& slot) const
{
    // The list was passed by value, so the objects go with it when this returns. Only a failed
    // write hands them back to the drawing first.
    slot = umWriteObjectSnapshot(list.get());
    if (!slot) {
        putBack(document, list.get());
        return false;
    }
    return true;
}

bool umVectorUndoRedoState::restore(kxDrawingDocument* document, std::unique_ptr<umSnapshot>& slot) const
{
    std::unique_ptr<kxCadObjectList> list = umReadObjectSnapshot(slot.get());
    // Released whether or not the read worked, so a slot serves one restore and must be filled by
    // a save before the next. This also keeps the bytes from being held alongside the live
    // objects.
    slot.reset();
    if (!list || list->IsEmpty() || document == nullptr) {
        return false;
    }
    putBack(document, list.get());
    return true;
}

// --- create ---

bool umVectorCreateState::Undo(kxDrawingDocument* document)
{
    // Nothing is recorded when the state is made, since the objects are in the drawing; the first
    // undo writes the snapshot that Redo reads.
    std::unique_ptr<kxCadObjectList> list = takeOut(document, m_ids);
    return list && save(document, std::move(list), m_secondSnapshot);
}

bool umVectorCreateState::Redo(kxDrawingDocument* document) { return restore(document, m_secondSnapshot); }

// --- delete ---

umVectorDeleteState::umVectorDeleteState(StringId textId, const kxCadObject* object)
    : umVectorUndoRedoState(textId, object)
{
    // Must run while the object still exists, as Undo has no other source for it.
    m_firstSnapshot = snapshotOf(object);
}

umVectorDeleteState::umVectorDeleteState(StringId textId, const kxCadObjectList* list)
    : umVectorUndoRedoState(textId, list)
{
    m_firstSnapshot = umWriteObjectSnapshot(list);
}

bool umVectorDeleteState::Undo(kxDrawingDocument* document) { return restore(document, m_firstSnapshot); }

bool umVectorDeleteState::Redo(kxDrawingDocument* document)
{
    // Undo emptied the slot, so it is filled again from the objects as they are now, ready for the
    // next undo.
    std::unique_ptr<kxCadObjectList> list = takeOut(document, m_ids);
    return list && save(document, std::move(list), m_firstSnapshot);
}

// --- modify ---

umVectorModifyState::umVectorModifyState(StringId textId, const kxCadObject* object)
    : umVectorUndoRedoState(textId, object)
{
    m_firstSnapshot = snapshotOf(object);
}

umVectorModifyState::umVectorModifyState(StringId textId, const kxCadObjectList* list)
    : umVectorUndoRedoState(textId, list)
{
    m_firstSnapshot = umWriteObjectSnapshot(list);
}

bool umVectorModifyState::swap(kxDrawingDocument* document, std::unique_ptr<umSnapshot>& saveInto,
                               std::unique_ptr<umSnapshot>& restoreFrom)
{
    // Checked first, so a failure never leaves the drawing without the objects.
    if (!restoreFrom) {
        return false;
    }
    // On the first undo the first slot holds the old objects and the second is empty. The current
    // objects go into the second, the old ones return from the first, and the first ends up empty,
    // which is just what Redo needs for the opposite exchange.
    std::unique_ptr<kxCadObjectList> list = takeOut(document, m_ids);
    if (!list || !save(document, std::move(list), saveInto)) {
        return false;
    }
    return restore(document, restoreFrom);
}

bool umVectorModifyState::Undo(kxDrawingDocument* document)
{
    return swap(document, m_secondSnapshot, m_firstSnapshot);
}

bool umVectorModifyState::Redo(kxDrawingDocument* document)
{
    return swap(document, m_firstSnapshot, m_secondSnapshot);
}

// --- group ---

umVectorGroupState::umVectorGroupState(StringId textId, const GUID& groupId, const kxCadObjectList* objects)
    : umVectorUndoRedoState(textId, objects), m_groupId(groupId)
{
    // Holds the members as they were before grouping; the base constructor keeps their GUIDs for
    // Redo.
    m_firstSnapshot = umWriteObjectSnapshot(objects);
}

bool umVectorGroupState::Undo(kxDrawingDocument* document)
{
    if (!m_firstSnapshot) {
        return false;
    }
    // The group is looked up by its own GUID, because m_ids names the members.
    std::unique_ptr<kxCadObjectList> group = takeOut(document, {m_groupId});
    if (!group) {
        return false;
    }
    // Anything but a single object is not the group this state made, so what was taken goes back
    // before the failure is reported.
    if (group->GetCount() != 1) {
        putBack(document, group.get());
        return false;
    }
    return save(document, std::move(group), m_secondSnapshot) && restore(document, m_firstSnapshot);
}

bool umVectorGroupState::Redo(kxDrawingDocument* document)
{
    // Checked before the members are taken out, so a missing or unreadable group snapshot leaves
    // the drawing as it is.
    if (countIn(m_secondSnapshot.get()) != 1) {
        return false;
    }
    std::unique_ptr<kxCadObjectList> objects = takeOut(document, m_ids);
    if (!objects || !save(document, std::move(objects), m_firstSnapshot)) {
        return false;
    }
    return restore(document, m_secondSnapshot);
}

// --- ungroup ---

umVectorUnGroupState::umVectorUnGroupState(StringId textId, const kxCadObjectGroup* group, bool recursive)
    : umVectorUndoRedoState(textId, static_cast<const kxCadObject*>(group)), m_recursive(recursive ? 1 : 0)
{
    m_firstSnapshot = snapshotOf(group);
}

bool umVectorUnGroupState::Undo(kxDrawingDocument* document)
{
    // This copy of the group serves only to learn its members and is freed on return. It leaves
    // the slot filled, and restore reads the slot a second time to put the group back.
    std::unique_ptr<kxCadObjectList> read = umReadObjectSnapshot(m_firstSnapshot.get());
    if (!read || read->GetCount() != 1) {
        return false;
    }
    const auto* group = dynamic_cast<const kxCadObjectGroup*>(read->GetHead());
    if (group == nullptr) {
        return false;
    }
    std::vector<GUID> memberIds;
    // The flag must match the way the group was dissolved: with nested groups dissolved too, the
    // drawing holds their members and not the inner groups.
    group->CollectMemberIds(memberIds, m_recursive != 0);
    // A group of one member is ungrouped into one object: one or more must come out.
    std::unique_ptr<kxCadObjectList> members = takeOut(document, memberIds);
    if (!members || !save(document, std::move(members), m_secondSnapshot)) {
        return false;
    }
    return restore(document, m_firstSnapshot);
}

bool umVectorUnGroupState::Redo(kxDrawingDocument* document)
{
    // The counterpart of the check in the group state, but ungrouping can leave several objects,
    // so one or more will do.
    if (countIn(m_secondSnapshot.get()) < 1) {
        return false;
    }
    std::unique_ptr<kxCadObjectList> group = takeOut(document, m_ids);
    if (!group || !save(document, std::move(group), m_firstSnapshot)) {
        return false;
    }
    return restore(document, m_secondSnapshot);
}

// --- transform ---

std::unique_ptr<umVectorTransformState> umVectorTransformState::Create(StringId textId, const kxCadObjectList* list,
                                                                       const geMatrix3& matrix)
{
    if (!matrix.IsInvertible()) {
        return nullptr;
    }
    // Worked out once here and stored, so a state that exists always has a matrix to undo with.
    std::optional<geMatrix3> inverse = matrix.Inverse();
    if (!inverse) {
        return nullptr;
    }
    return std::unique_ptr<umVectorTransformState>(new umVectorTransformState(textId, list, matrix, *inverse));
}

umVectorTransformState::umVectorTransformState(StringId textId, const kxCadObjectList* list, const geMatrix3& forward,
                                               const geMatrix3& inverse)
    : umVectorUndoRedoState(textId, list), m_inverse(inverse), m_forward(forward)
{
}

int32_t umVectorTransformState::GetSize() const
{
    // Two objects give 28 + 32 + 144 = 204 bytes, however complex their shapes are, as no snapshot
    // is held.
    const int64_t size = static_cast<int64_t>(umVectorUndoRedoState::GetSize()) + kTwoMatricesSize;
    return size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
}

bool umVectorTransformState::apply(kxDrawingDocument* document, const geMatrix3& matrix) const
{
    if (document == nullptr) {
        return false;
    }
    // Looked up by GUID on every call, because undoing or redoing another state may have replaced
    // the objects with new ones of the same GUID. Pointers kept from the first transform could be
    // stale by then.
    std::unique_ptr<kxCadObjectList> objects = document->GetLayerManager().FindObjectsById(m_ids);
    if (!objects) {
        return false;
    }
    objects->TransformAll(matrix);
    return true;
}

bool umVectorTransformState::Undo(kxDrawingDocument* document) { return apply(document, m_inverse); }

bool umVectorTransformState::Redo(kxDrawingDocument* document) { return apply(document, m_forward); }
