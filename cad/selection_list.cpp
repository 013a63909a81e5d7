/*
 * Keeps the list of selected objects in step with their selected flag, the cached bounds and the
 * monitors that follow it. An addition asks CanAdd first, then inserts, sets the flag and sends
 * OnAdded; RemoveHead, RemoveTail and RemoveAt share removeNode for the way out. Whatever alters
 * the list resets m_bounds, and GetBounds builds the box again on demand. Monitor and list point
 * at each other, so both ends are updated together. Callbacks run while m_monitors is being
 * walked, so a callback must not detach the monitor being called.
 */
#include "cad/selection_list.h"

#include <algorithm>

#include "cad/cad_object.h"
#include "cad/cursor_hit_info.h"

kxSelectionMonitor::~kxSelectionMonitor() { Detach(); }

bool kxSelectionMonitor::Attach(kxSelectionList* selection)
{
    if (selection == nullptr || !selection->AddMonitor(this)) {
        return false;
    }
    return true;
}

// Harmless to repeat: without an owner there is nothing to remove, so the destructor can call it
// after an explicit Detach.
void kxSelectionMonitor::Detach()
{
    if (m_owner != nullptr) {
        m_owner->RemoveMonitor(this);
    }
    m_owner = nullptr;
}

kxSelectionList::~kxSelectionList()
{
    // Runs while the monitors are still registered, so they get a last OnCleared and OnChanged.
    DeselectAll();
    for (kxSelectionMonitor* monitor : m_monitors) {
        // Without this a monitor that outlives the list would call RemoveMonitor on a destroyed
        // owner from its own destructor.
        monitor->m_owner = nullptr;
    }
    m_monitors.clear();
}

bool kxSelectionList::AddMonitor(kxSelectionMonitor* monitor)
{
    if (monitor == nullptr || std::find(m_monitors.begin(), m_monitors.end(), monitor) != m_monitors.end()) {
        return false;
    }
    // A monitor follows one selection at a time, so it leaves the old list before its m_owner is
    // overwritten.
    if (monitor->m_owner != nullptr && monitor->m_owner != this) {
        monitor->m_owner->RemoveMonitor(monitor);
    }
    m_monitors.push_front(monitor);
    monitor->m_owner = this;
    return true;
}

bool kxSelectionList::RemoveMonitor(kxSelectionMonitor* monitor)
{
    auto it = std::find(m_monitors.begin(), m_monitors.end(), monitor);
    if (it == m_monitors.end()) {
        return false;
    }
    m_monitors.erase(it);
    monitor->m_owner = nullptr;
    return true;
}

// Asks the monitors in list order and stops at the first refusal; those after it are not asked.
// With no monitors everything is accepted.
bool kxSelectionList::CanAdd(kxCadObject* object)
{
    for (kxSelectionMonitor* monitor : m_monitors) {
        if (!monitor->CanAdd(object)) {
            return false;
        }
    }
    return true;
}

void kxSelectionList::NotifyAdded(kxCadObject* object)
{
    for (kxSelectionMonitor* monitor : m_monitors) {
        monitor->OnAdded(object);
    }
}

void kxSelectionList::NotifyRemoved(kxCadObject* object)
{
    for (kxSelectionMonitor* monitor : m_monitors) {
        monitor->OnRemoved(object);
    }
}

void kxSelectionList::NotifyChanged()
{
    // Counted before the monitors run, so a callback that reads GetChangeCount sees the new value.
    ++m_changeCount;
    for (kxSelectionMonitor* monitor : m_monitors) {
        monitor->OnChanged();
    }
}

bool kxSelectionList::AddObject(kxCadObject* object, bool atTail, bool quiet)
{
    if (object == nullptr || !CanAdd(object)) {
        return false;
    }
    if (atTail) {
        m_objects.push_back(object);
    } else {
        m_objects.push_front(object);
    }
    object->SetFlag(kxFlagSelected, true);
    m_bounds.Reset();
    NotifyAdded(object);
    if (!quiet) {
        NotifyChanged();
    }
    return true;
}

bool kxSelectionList::RemoveObject(kxCadObject* object, bool quiet)
{
    if (object == nullptr) {
        return false;
    }
    object->SetFlag(kxFlagSelected, false);
    // A null position check is not enough here: the end position means the object is not in the
    // list, and then no event is sent.
    kxObjectPosition position = Find(object);
    if (position == m_objects.end()) {
        return false;
    }
    m_objects.erase(position);
    m_bounds.Reset();
    NotifyRemoved(object);
    if (!quiet) {
        NotifyChanged();
    }
    return true;
}

bool kxSelectionList::AddHead(kxCadObject* object) { return AddObject(object, false, false); }

bool kxSelectionList::AddTail(kxCadObject* object) { return AddObject(object, true, false); }

bool kxSelectionList::AddList(kxCadObjectList& other, bool remove)
{
    if (&other == this) {
        return false;
    }
    for (auto it = other.Begin(); it != other.End();) {
        // Steps on before the node can be removed, because RemoveAt invalidates the iterator to
        // it.
        auto current = it++;
        kxCadObject* object = *current;
        if (remove) {
            other.RemoveAt(current);
        }
        if (!CanAdd(object)) {
            continue;
        }
        m_objects.push_back(object);
        // Set after RemoveAt: when the source is itself a selection, its removeNode clears this
        // same flag.
        object->SetFlag(kxFlagSelected, true);
        NotifyAdded(object);
    }
    m_bounds.Reset();
    NotifyChanged();
    return true;
}

// Monitors get a single OnTransformed after the last object has moved. OnChanged is not sent and
// the change count stays, since the same objects remain selected.
void kxSelectionList::TransformAll(const geMatrix3& matrix)
{
    m_bounds.Reset();
    for (kxCadObject* object : m_objects) {
        object->Transform(matrix);
    }
    for (kxSelectionMonitor* monitor : m_monitors) {
        monitor->OnTransformed();
    }
}

kxCadObject* kxSelectionList::removeNode(kxObjectPosition position)
{
    // Read before the erase, which invalidates the position. The list does not own the object, so
    // the caller gets it back alive.
    kxCadObject* object = *position;
    m_objects.erase(position);
    object->SetFlag(kxFlagSelected, false);
    m_bounds.Reset();
    NotifyRemoved(object);
    NotifyChanged();
    return object;
}

kxCadObject* kxSelectionList::RemoveHead()
{
    return m_objects.empty() ? nullptr : removeNode(m_objects.begin());
}

kxCadObject* kxSelectionList::RemoveTail()
{
    return m_objects.empty() ? nullptr : removeNode(std::prev(m_objects.end()));
}

void kxSelectionList::RemoveAt(kxObjectPosition position)
{
    if (!m_objects.empty() && position != m_objects.end()) {
        removeNode(position);
    }
}

// Sends one OnCleared and then OnChanged in place of an OnRemoved for each object, even when the
// list was already empty. The objects must still exist unless keepFlags is set, since their flags
// are written.
void kxSelectionList::clear(bool keepFlags)
{
    if (!keepFlags) {
        for (kxCadObject* object : m_objects) {
            object->SetFlag(kxFlagSelected, false);
        }
    }
    m_objects.clear();
    m_bounds.Reset();
    for (kxSelectionMonitor* monitor : m_monitors) {
        monitor->OnCleared();
    }
    NotifyChanged();
}

void kxSelectionList::DeselectAll() { clear(false); }

void kxSelectionList::RemoveAllKeepFlags() { clear(true); }

int kxSelectionList::RemoveKindOf(const RuntimeClass* runtimeClass)
{
    if (runtimeClass == nullptr || m_objects.empty()) {
        return 0;
    }
    int count = 0;
    for (auto it = m_objects.begin(); it != m_objects.end();) {
        kxCadObject* object = *it;
        if (!object->IsKindOf(runtimeClass)) {
            ++it;
            continue;
        }
        object->SetFlag(kxFlagSelected, false);
        NotifyRemoved(object);
        // The erase returns the following node, which keeps the loop valid after a removal.
        it = m_objects.erase(it);
        ++count;
    }
    if (count > 0) {
        m_bounds.Reset();
        NotifyChanged();
    }
    return count;
}

bool kxSelectionList::ContainsKindOf(const RuntimeClass* runtimeClass, bool all) const
{
    if (runtimeClass == nullptr || m_objects.empty()) {
        return false;
    }
    for (const kxCadObject* object : m_objects) {
        const bool isKind = object->IsKindOf(runtimeClass);
        if (all && !isKind) {
            return false;
        }
        if (!all && isKind) {
            return true;
        }
    }
    // Reaching the end means no counterexample was found when all is set, and no match when it is
    // clear. For kinds A, B and a query for A, all stops at B with false, while any stops at A
    // with true.
    return all;
}

const geBox2& kxSelectionList::GetBounds()
{
    // An empty box doubles as the mark for not computed yet, so m_bounds must be reset after any
    // change of content or geometry. An empty selection returns the empty box.
    if (m_bounds.IsEmpty()) {
        for (kxCadObject* object : m_objects) {
            m_bounds.Extend(object->GetBounds());
        }
    }
    return m_bounds;
}

// Tries objects from the head and stops at the first hit, so list order decides between
// overlapping objects.
bool kxSelectionList::HitTest(kxHitTestRequest& request)
{
    for (kxCadObject* object : m_objects) {
        if (object->TestFlag(kxFlagHitTestable) && object->HitTest(request)) {
            return true;
        }
    }
    return false;
}
