#pragma once
// kxCadObjectList: an ordered list of drawing objects that owns them or only
// refers to them. Layers keep their objects in an owning one; the selection
// is a non-owning one; undo snapshots and the clipboard are written as one.
// A list read from an archive always owns what it read.

#include <cstdint>
#include <list>

#include "core/block_pool.h"
#include "core/matrix3.h"
#include "platform/persistent.h"

class kxCadObject;

// Nodes from the block pool: a layer of a million objects, and the selection
// of them after an import, would spend a third of each node on the heap's
// header and rounding.
using kxCadObjectPointers = std::list<kxCadObject*, vdPoolAllocator<kxCadObject*>>;
// A place in a list; stays valid while other nodes come and go.
using kxObjectPosition = kxCadObjectPointers::iterator;

class kxCadObjectList : public PersistentObject {
    BRANTOL_DECLARE_PERSISTENT(kxCadObjectList)

public:
    // Dynamic creation: an owning list (what an archive gives is owned).
    kxCadObjectList() : kxCadObjectList(true) {}
    explicit kxCadObjectList(bool owning) : m_owning(owning) {}
    // A non-owning list of the other's object pointers.
    static kxCadObjectList CopyOf(const kxCadObjectList& other);
    ~kxCadObjectList() override;
    kxCadObjectList(kxCadObjectList&& other) noexcept;
    kxCadObjectList(const kxCadObjectList&) = delete;
    kxCadObjectList& operator=(const kxCadObjectList&) = delete;

    // Record version 1: int32 version, owning byte, int32 count, the objects
    // as references. Reading makes the list owning whatever the byte said.
    void Serialize(Archive& archive) override;

    bool IsOwning() const { return m_owning; }
    // A list that stops owning lets go of its objects' change reports.
    void SetOwning(bool owning);
    // Moves whenever an object comes or goes, and (in an owning list)
    // whenever an object of it reports a change (OnChanged): what is worked
    // out from the objects, their boxes above all, is stale when it moved.
    uint64_t GetRevision() const { return m_revision; }
    void MarkChanged() { ++m_revision; }
    bool IsEmpty() const { return m_objects.empty(); }
    int GetCount() const { return static_cast<int>(m_objects.size()); }
    const kxCadObjectPointers& GetObjects() const { return m_objects; }
    kxObjectPosition Begin() { return m_objects.begin(); }
    kxObjectPosition End() { return m_objects.end(); }
    kxCadObject* GetHead() const { return m_objects.empty() ? nullptr : m_objects.front(); }
    kxCadObject* GetTail() const { return m_objects.empty() ? nullptr : m_objects.back(); }
    // The position of the object, or End().
    kxObjectPosition Find(const kxCadObject* object);

    // --- Virtual list operations (the selection overrides them) ---
    // True (false only when memory runs out).
    virtual bool AddHead(kxCadObject* object);
    virtual bool AddTail(kxCadObject* object);
    // Appends every object of other in its order; with remove, each node is
    // first taken out of other through other.RemoveAt.
    virtual bool AddList(kxCadObjectList& other, bool remove);
    // Every object allows the kinds (an empty list: true).
    virtual bool CanTransformAll(int kinds) const;
    virtual void TransformAll(const geMatrix3& matrix);
    // Take out the first or last object (the object is not deleted); null
    // for an empty list.
    virtual kxCadObject* RemoveHead();
    virtual kxCadObject* RemoveTail();
    // Take out the node at the position (End() does nothing).
    virtual void RemoveAt(kxObjectPosition position);

    // NewId on every object (pasted objects must not share GUIDs).
    void NewIdsForAll();
    // Deletes the objects when owning, then empties the list.
    virtual void RemoveAll();

protected:
    // An object entering or leaving the list: an owning list hears its
    // changes while it holds it.
    void adopt(kxCadObject* object);
    void release(kxCadObject* object);

    kxCadObjectPointers m_objects;
    bool m_owning;
    uint64_t m_revision = 0;
};
