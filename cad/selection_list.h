#pragma once
// kxSelectionList: the selection of a design, a non-owning object list whose
// objects carry the selected bit (0x10) exactly while they are in it, with a
// cached union of their bounds, a change counter and observers
// (kxSelectionMonitor, newest first) that may veto additions and are told of
// every addition, removal, transform and clearing. Bulk operations send the
// per-object events first and one OnChanged at the end.

#include <cstdint>
#include <list>

#include "cad/cad_object_list.h"
#include "core/box2.h"

class kxSelectionList;
struct kxHitTestRequest;
struct RuntimeClass;

class kxSelectionMonitor {
public:
    kxSelectionMonitor() = default;
    // Detaches from the owner.
    virtual ~kxSelectionMonitor();
    kxSelectionMonitor(const kxSelectionMonitor&) = delete;
    kxSelectionMonitor& operator=(const kxSelectionMonitor&) = delete;

    virtual bool CanAdd(kxCadObject*) { return true; }
    virtual void OnAdded(kxCadObject*) {}
    virtual void OnRemoved(kxCadObject*) {}
    virtual void OnChanged() {}
    virtual void OnTransformed() {}
    virtual void OnCleared() {}

    // False for null or when already registered there.
    bool Attach(kxSelectionList* selection);
    void Detach();
    kxSelectionList* GetOwner() const { return m_owner; }

private:
    friend class kxSelectionList;
    kxSelectionList* m_owner = nullptr;
};

class kxSelectionList : public kxCadObjectList {
public:
    kxSelectionList() : kxCadObjectList(false) {}
    // DeselectAll, then every remaining observer is detached.
    ~kxSelectionList() override;

    bool AddHead(kxCadObject* object) override;
    bool AddTail(kxCadObject* object) override;
    bool AddList(kxCadObjectList& other, bool remove) override;
    void TransformAll(const geMatrix3& matrix) override;
    kxCadObject* RemoveHead() override;
    kxCadObject* RemoveTail() override;
    void RemoveAt(kxObjectPosition position) override;

    // Vetoed: false and nothing changes. Otherwise inserted (at the head
    // unless atTail), selected bit set, OnAdded, and unless quiet OnChanged.
    bool AddObject(kxCadObject* object, bool atTail = true, bool quiet = false);
    // Clears the object's selected bit even when it is not here (false then).
    bool RemoveObject(kxCadObject* object, bool quiet = false);
    void DeselectAll();
    // The same as DeselectAll: emptying the list without clearing the
    // objects' selected bits would leave them marked as selected, and a
    // later select by id would pass them over as already selected.
    void RemoveAll() override { DeselectAll(); }
    // As DeselectAll, but the objects keep their selected bit.
    void RemoveAllKeepFlags();
    // Deselects every object of the class; the count.
    int RemoveKindOf(const RuntimeClass* runtimeClass);
    // Any (all clear) or every (all set) selected object is of the class;
    // false for an empty selection.
    bool ContainsKindOf(const RuntimeClass* runtimeClass, bool all) const;
    // The union of the selected objects' bounds (cached).
    const geBox2& GetBounds();
    // A selected object's geometry changed in place: the bounds are taken again.
    void InvalidateBounds() { m_bounds.Reset(); }
    bool HitTest(kxHitTestRequest& request);
    void NotifyChanged();
    bool CanAdd(kxCadObject* object);
    void NotifyAdded(kxCadObject* object);
    void NotifyRemoved(kxCadObject* object);
    int32_t GetChangeCount() const { return m_changeCount; }

    bool AddMonitor(kxSelectionMonitor* monitor);
    bool RemoveMonitor(kxSelectionMonitor* monitor);
    const std::list<kxSelectionMonitor*>& GetMonitors() const { return m_monitors; }

private:
    // Takes the node out and sends the removal events.
    kxCadObject* removeNode(kxObjectPosition position);
    void clear(bool keepFlags);

    geBox2 m_bounds;
    std::list<kxSelectionMonitor*> m_monitors;
    int32_t m_changeCount = 0;
};
