#pragma once
// Undo states of drawing objects. A state names its objects by GUID only and
// moves them between the drawing and byte snapshots: to undo or redo it
// takes the current objects out of their layers, snapshots and deletes them,
// and reads the other snapshot back into new objects with the same GUIDs,
// which return to their own layers. The transform state works in place.
// Create and transform states are made after the change; delete, modify,
// group and ungroup states before it (they snapshot when made). A state that
// fails after taking objects out puts them back first.

#include <memory>
#include <vector>

#include "cad/undo_manager.h"
#include "cad/undo_snapshot.h"
#include "core/matrix3.h"

class kxCadObject;
class kxCadObjectGroup;
class kxCadObjectList;
class veEntityGroup;

class umVectorUndoRedoState : public umUndoRedoState {
public:
    umVectorUndoRedoState(StringId textId, const kxCadObject* object);
    umVectorUndoRedoState(StringId textId, const kxCadObjectList* list);
    umVectorUndoRedoState(StringId textId, const veEntityGroup* group);
    // The objects of these identifiers, in order: an import of a million
    // objects hands its list over rather than holding it twice.
    umVectorUndoRedoState(StringId textId, std::vector<GUID> ids);

    // 28 + 16 per identifier + both snapshots' lengths.
    int32_t GetSize() const override;
    bool ActsOnlyOn(const std::vector<GUID>& objectIds) const override;
    const std::vector<GUID>& GetIds() const { return m_ids; }
    bool HasFirstSnapshot() const { return m_firstSnapshot != nullptr; }
    bool HasSecondSnapshot() const { return m_secondSnapshot != nullptr; }

protected:
    // The identified objects taken out of the drawing (owning), or null.
    std::unique_ptr<kxCadObjectList> takeOut(kxDrawingDocument* document, const std::vector<GUID>& ids) const;
    // Snapshots the list into the slot and deletes the objects; false (the
    // objects put back on their layers) when no snapshot can be written.
    bool save(kxDrawingDocument* document, std::unique_ptr<kxCadObjectList> list,
              std::unique_ptr<umSnapshot>& slot) const;
    // Reads the slot, releases it, and puts the objects (deselected) back on
    // their own layers; false when nothing could be read.
    bool restore(kxDrawingDocument* document, std::unique_ptr<umSnapshot>& slot) const;
    static void putBack(kxDrawingDocument* document, kxCadObjectList* list);

    std::vector<GUID> m_ids;
    std::unique_ptr<umSnapshot> m_firstSnapshot;
    std::unique_ptr<umSnapshot> m_secondSnapshot;
};

class umVectorCreateState : public umVectorUndoRedoState {
public:
    using umVectorUndoRedoState::umVectorUndoRedoState;
    bool Undo(kxDrawingDocument* document) override;
    bool Redo(kxDrawingDocument* document) override;
};

class umVectorDeleteState : public umVectorUndoRedoState {
public:
    // Snapshot taken now, before the caller deletes the objects.
    umVectorDeleteState(StringId textId, const kxCadObject* object);
    umVectorDeleteState(StringId textId, const kxCadObjectList* list);
    bool Undo(kxDrawingDocument* document) override;
    bool Redo(kxDrawingDocument* document) override;
};

class umVectorModifyState : public umVectorUndoRedoState {
public:
    // Snapshot taken now, before the caller changes the objects.
    umVectorModifyState(StringId textId, const kxCadObject* object);
    umVectorModifyState(StringId textId, const kxCadObjectList* list);
    bool Undo(kxDrawingDocument* document) override;
    bool Redo(kxDrawingDocument* document) override;

private:
    bool swap(kxDrawingDocument* document, std::unique_ptr<umSnapshot>& saveInto,
              std::unique_ptr<umSnapshot>& restoreFrom);
};

class umVectorGroupState : public umVectorUndoRedoState {
public:
    // Made before grouping: the objects about to be grouped, and the GUID the group will have.
    umVectorGroupState(StringId textId, const GUID& groupId, const kxCadObjectList* objects);
    bool Undo(kxDrawingDocument* document) override;
    bool Redo(kxDrawingDocument* document) override;
    const GUID& GetGroupId() const { return m_groupId; }

private:
    GUID m_groupId;
};

class umVectorUnGroupState : public umVectorUndoRedoState {
public:
    // Made before ungrouping: the group; recursive when nested groups are dissolved too.
    umVectorUnGroupState(StringId textId, const kxCadObjectGroup* group, bool recursive);
    bool Undo(kxDrawingDocument* document) override;
    bool Redo(kxDrawingDocument* document) override;

private:
    int32_t m_recursive;
};

class umVectorTransformState : public umVectorUndoRedoState {
public:
    // Made after the transform. Null for a matrix without an inverse (a zero
    // scale): such a transform must be refused before it is applied.
    static std::unique_ptr<umVectorTransformState> Create(StringId textId, const kxCadObjectList* list,
                                                          const geMatrix3& matrix);
    bool Undo(kxDrawingDocument* document) override;
    bool Redo(kxDrawingDocument* document) override;
    // Adds the two matrices (144 bytes).
    int32_t GetSize() const override;
    const geMatrix3& GetForward() const { return m_forward; }
    const geMatrix3& GetInverse() const { return m_inverse; }

private:
    umVectorTransformState(StringId textId, const kxCadObjectList* list, const geMatrix3& forward,
                           const geMatrix3& inverse);
    bool apply(kxDrawingDocument* document, const geMatrix3& matrix) const;

    geMatrix3 m_inverse;
    geMatrix3 m_forward;
};
