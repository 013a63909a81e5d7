/*
 * Owns the layers of a drawing, keeps one of them active and tells monitors about changes.
 * AddLayer is the way in for new and loaded layers alike: it sets the back pointer, notifies and
 * may change the active layer. Object lookups go through the layers in list order and the first
 * match wins. The Take and Remove calls unlink objects without deleting them, while AddObjects
 * hands objects to layers. A separate sorted index at the end serves repeated lookups by GUID.
 */
#include "cad/cad_layer_manager.h"

#include <algorithm>
#include <iterator>

#include "cad/cad_layer.h"
#include "cad/cad_object.h"
#include "cad/cad_object_list.h"
#include "platform/archive.h"
#include "platform/string_table.h"

BRANTOL_IMPLEMENT_PERSISTENT(kxCadLayerManager, PersistentObject, 1)

namespace {

// The index search gives up after this many probes (more than enough for 2^100 objects).
constexpr int kMaxIndexProbes = 100;

// Only an ordinary layer may be chosen automatically for new objects, which keeps them off the
// bitmap and previews layers.
bool isUsable(const kxCadLayer* layer) { return !layer->IsSpecial(); }

}  // namespace

// The GUID is fixed because layers are stored with their identifiers: GetToolpathPreviewLayer
// finds the previews layer of a loaded drawing by it. With another value, it would miss the stored
// layer and make a second one.
GUID kxToolpathPreviewsLayerId()
{
    // {85667243-1302-4A85-B3AC-C7BF39B332EC}
    GUID id;
    id.Data1 = 0x85667243;
    id.Data2 = 0x1302;
    id.Data3 = 0x4A85;
    id.Data4 = {0xB3, 0xAC, 0xC7, 0xBF, 0x39, 0xB3, 0x32, 0xEC};
    return id;
}

// Monitors are not owned, only detached. Their m_manager is cleared first, so that a monitor
// destroyed later does not call RemoveMonitor on a dead manager.
kxCadLayerManager::~kxCadLayerManager()
{
    for (kxCadLayerMonitor* monitor : m_monitors) {
        monitor->m_manager = nullptr;
    }
    m_monitors.clear();
    m_activeLayer = nullptr;
    for (kxCadLayer* layer : m_layers) {
        delete layer;
    }
    m_layers.clear();
}

// The manager owns the layer only when this gives true; after false the caller still has it. A
// layer already in the list is refused, since the destructor would otherwise delete it twice.
bool kxCadLayerManager::AddLayer(kxCadLayer* layer, int index)
{
    if (layer == nullptr || std::find(m_layers.begin(), m_layers.end(), layer) != m_layers.end()) {
        return false;
    }
    // A negative index means the usual place. Starting with A, adding the bitmap layer gives
    // bitmap, A, and adding C then gives bitmap, A, C. Special layers at the head are drawn first,
    // beneath the others.
    if (index < 0) {
        if (layer->IsSpecial()) {
            m_layers.push_front(layer);
        } else {
            m_layers.push_back(layer);
        }
    } else {
        auto at = m_layers.begin();
        // An index past the end is cut to the list's size: 9 with three layers inserts at 3, the
        // end.
        std::advance(at, std::min<size_t>(static_cast<size_t>(index), m_layers.size()));
        m_layers.insert(at, layer);
    }
    layer->SetManager(this);
    // Every monitor hears of the layer itself before any hears that the list changed. The back
    // pointer is already set, so a monitor can reach the manager through the layer.
    for (kxCadLayerMonitor* monitor : m_monitors) {
        monitor->OnLayerAdded(layer);
    }
    for (kxCadLayerMonitor* monitor : m_monitors) {
        monitor->OnLayerListChanged();
    }
    // Each visible ordinary layer becomes active as it is added. A hidden or special one leaves
    // the active layer alone.
    if (layer->IsVisible() && isUsable(layer)) {
        m_activeLayer = layer;
        for (kxCadLayerMonitor* monitor : m_monitors) {
            monitor->OnActiveLayerChanged(layer);
        }
    }
    return true;
}

// Gives the layer back to the caller, who then owns it. Null means it was not in this manager.
kxCadLayer* kxCadLayerManager::RemoveLayer(kxCadLayer* layer)
{
    auto it = std::find(m_layers.begin(), m_layers.end(), layer);
    if (layer == nullptr || it == m_layers.end()) {
        return nullptr;
    }
    // The layer leaves the list before a new active one is sought, or SetActiveLayer could choose
    // it again. Monitors thus hear of the new active layer before they hear of the removal.
    m_layers.erase(it);
    layer->SetManager(nullptr);
    if (m_activeLayer == layer) {
        m_activeLayer = nullptr;
        SetActiveLayer(nullptr);
    }
    for (kxCadLayerMonitor* monitor : m_monitors) {
        monitor->OnLayerRemoved(layer);
    }
    for (kxCadLayerMonitor* monitor : m_monitors) {
        monitor->OnLayerListChanged();
    }
    return layer;
}

kxCadLayer* kxCadLayerManager::firstUsableVisibleLayer() const
{
    for (kxCadLayer* layer : m_layers) {
        if (layer->IsVisible() && isUsable(layer)) {
            return layer;
        }
    }
    return nullptr;
}

// Null asks for a choice: the first visible ordinary layer, else the front layer whatever its
// kind, and null only when there are no layers. A layer passed in is not looked up, so it must
// belong to this manager.
bool kxCadLayerManager::SetActiveLayer(kxCadLayer* layer)
{
    if (layer == nullptr && !m_layers.empty()) {
        layer = firstUsableVisibleLayer();
        if (layer == nullptr) {
            layer = m_layers.front();
        }
    }
    m_activeLayer = layer;
    for (kxCadLayerMonitor* monitor : m_monitors) {
        monitor->OnActiveLayerChanged(layer);
    }
    return true;
}

// May change the drawing: with no active layer it can show a hidden layer or add a new one, and
// monitors are told.
kxCadLayer* kxCadLayerManager::GetActiveLayer()
{
    if (m_activeLayer == nullptr) {
        EnsureActiveLayer();
    }
    return m_activeLayer;
}

// Tries the mildest step first: use a visible ordinary layer, then show a hidden one, then create
// one.
void kxCadLayerManager::EnsureActiveLayer()
{
    if (kxCadLayer* layer = firstUsableVisibleLayer()) {
        SetActiveLayer(layer);
        return;
    }
    for (kxCadLayer* layer : m_layers) {
        if (isUsable(layer)) {
            layer->SetVisible(true);
            // Sent before the layer is made active, so a monitor that asks for the active layer at
            // this point does not get this one yet.
            layer->NotifyChanged();
            SetActiveLayer(layer);
            return;
        }
    }
    // No SetActiveLayer is needed: a new layer is visible and ordinary, so AddLayer makes it
    // active.
    AddLayer(new kxCadLayer(appString(IDS_LAYER_1)), -1);
}

kxCadLayer* kxCadLayerManager::GetBitmapLayer()
{
    // Both special layers go to the head, so the bitmap layer need not be
    // first: the whole list is searched, or every import would add another.
    for (kxCadLayer* layer : m_layers) {
        if (layer->IsBitmapLayer()) {
            return layer;
        }
    }
    auto* layer = new kxCadLayer(appString(IDS_BITMAP_LAYER));
    // The flag must be set before AddLayer, which reads it to choose the head of the list. Set
    // later, the layer would land at the tail and become the active one.
    layer->SetBitmapLayer(true);
    AddLayer(layer, -1);
    return layer;
}

kxCadLayer* kxCadLayerManager::GetToolpathPreviewLayer(bool create)
{
    const GUID id = kxToolpathPreviewsLayerId();
    if (kxCadLayer* layer = FindLayer(id)) {
        return layer;
    }
    if (!create) {
        return nullptr;
    }
    // This constructor sets the previews flag, so AddLayer treats the layer as special without
    // further setup.
    auto* layer = new kxCadLayer(appString(IDS_TOOLPATH_PREVIEWS), id);
    AddLayer(layer, -1);
    return layer;
}

kxCadLayer* kxCadLayerManager::FindLayer(const GUID& id) const
{
    for (kxCadLayer* layer : m_layers) {
        if (layer->GetId() == id) {
            return layer;
        }
    }
    return nullptr;
}

// An empty name matches nothing, even if a layer has no name. The comparison is exact, including
// case, and the first of several layers with the same name wins.
kxCadLayer* kxCadLayerManager::FindLayerByName(std::string_view name) const
{
    if (name.empty()) {
        return nullptr;
    }
    for (kxCadLayer* layer : m_layers) {
        if (layer->GetName() == name) {
            return layer;
        }
    }
    return nullptr;
}

int kxCadLayerManager::IndexOfLayer(const GUID& id) const
{
    int index = 0;
    for (const kxCadLayer* layer : m_layers) {
        if (layer->GetId() == id) {
            return index;
        }
        ++index;
    }
    return -1;
}

// Looks at top-level objects only, so the object found can also be taken out of its layer.
// FindObjectDeep reaches children as well.
kxCadObject* kxCadLayerManager::FindObject(const GUID& id) const
{
    for (kxCadLayer* layer : m_layers) {
        kxObjectPosition position = layer->FindObjectPosition(id);
        if (position != layer->GetObjects().End()) {
            return *position;
        }
    }
    return nullptr;
}

// Each layer is searched fully, children included, before the next one. A child in the first layer
// is therefore found ahead of a top-level object with the same GUID in the second.
kxCadObject* kxCadLayerManager::FindObjectDeep(const GUID& id) const
{
    for (kxCadLayer* layer : m_layers) {
        if (kxCadObject* object = layer->FindObjectDeep(id)) {
            return object;
        }
    }
    return nullptr;
}

kxCadObject* kxCadLayerManager::FindObjectByLegacyId(int32_t id) const
{
    for (kxCadLayer* layer : m_layers) {
        kxObjectPosition position = layer->FindPositionByLegacyId(id);
        if (position != layer->GetObjects().End()) {
            return *position;
        }
    }
    return nullptr;
}

int kxCadLayerManager::CountObjects() const
{
    int count = 0;
    for (const kxCadLayer* layer : m_layers) {
        count += layer->GetObjects().GetCount();
    }
    return count;
}

// Uses the layer GUID stamped on the object instead of searching all layers, so it fails when that
// stamp names another layer. After true the caller owns the object, which is not deleted.
bool kxCadLayerManager::RemoveObject(kxCadObject* object)
{
    if (object == nullptr) {
        return false;
    }
    kxCadLayer* layer = FindLayer(object->GetLayerId());
    return layer != nullptr && layer->RemoveObject(object) != nullptr;
}

kxCadObject* kxCadLayerManager::TakeObject(const GUID& id)
{
    for (kxCadLayer* layer : m_layers) {
        kxObjectPosition position = layer->FindObjectPosition(id);
        if (position != layer->GetObjects().End()) {
            return layer->TakeObjectAt(position);
        }
    }
    return nullptr;
}

// The list owns what it holds, so dropping it deletes the objects taken. They come in the order of
// the ids, not in drawing order. An id given twice normally yields one object, as the first pass
// has already unlinked it. Null stands for nothing found.
std::unique_ptr<kxCadObjectList> kxCadLayerManager::TakeObjectsById(const std::vector<GUID>& ids)
{
    if (ids.empty()) {
        return nullptr;
    }
    auto list = std::make_unique<kxCadObjectList>(true);
    for (const GUID& id : ids) {
        if (kxCadObject* object = TakeObject(id)) {
            list->AddTail(object);
        }
    }
    if (list->IsEmpty()) {
        return nullptr;
    }
    return list;
}

std::unique_ptr<kxCadObjectList> kxCadLayerManager::FindObjectsById(const std::vector<GUID>& ids) const
{
    if (ids.empty()) {
        return nullptr;
    }
    // Not an owning list: the objects stay in their layers, and the list must not be used after
    // they are deleted.
    auto list = std::make_unique<kxCadObjectList>(false);
    for (const GUID& id : ids) {
        if (kxCadObject* object = FindObject(id)) {
            list->AddTail(object);
        }
    }
    if (list->IsEmpty()) {
        return nullptr;
    }
    return list;
}

// Empties the list into the layers and keeps its order. False means nothing was moved and the list
// still holds its objects.
bool kxCadLayerManager::AddObjects(kxCadObjectList* list, bool toOwnLayer)
{
    if (list == nullptr || list->IsEmpty()) {
        return false;
    }
    if (m_activeLayer == nullptr) {
        EnsureActiveLayer();
        if (m_activeLayer == nullptr) {
            return false;
        }
    }
    while (!list->IsEmpty()) {
        kxCadObject* object = list->RemoveHead();
        // The object still carries the GUID of its last layer. If that layer is gone, or
        // toOwnLayer is false, images go to the bitmap layer and everything else to the active
        // one.
        kxCadLayer* layer = toOwnLayer ? FindLayer(object->GetLayerId()) : nullptr;
        if (layer == nullptr) {
            layer = object->IsImage() ? GetBitmapLayer() : GetActiveLayer();
        }
        layer->AddObject(object);
    }
    return true;
}

// The bitmap layer is held back until the others have missed, so a large image does not catch hits
// meant for objects drawn over it. Hidden and locked layers are passed over.
bool kxCadLayerManager::HitTest(kxHitTestRequest& request)
{
    kxCadLayer* bitmapLayer = nullptr;
    for (kxCadLayer* layer : m_layers) {
        if (layer->IsBitmapLayer()) {
            bitmapLayer = layer;
            continue;
        }
        if (layer->IsVisible() && !layer->IsLocked() && layer->HitTest(request)) {
            return true;
        }
    }
    return bitmapLayer != nullptr && bitmapLayer->IsVisible() && !bitmapLayer->IsLocked() &&
           bitmapLayer->HitTest(request);
}

void kxCadLayerManager::DrawObjects(kxCadView* view, bool selectedPass)
{
    for (kxCadLayer* layer : m_layers) {
        layer->DrawObjects(view, selectedPass);
    }
}

bool kxCadLayerManager::AddMonitor(kxCadLayerMonitor* monitor)
{
    if (monitor == nullptr || std::find(m_monitors.begin(), m_monitors.end(), monitor) != m_monitors.end()) {
        return false;
    }
    // A monitor watches one manager at a time, because it has a single back pointer. It leaves the
    // old manager first, and only then is the pointer set to this one, as RemoveMonitor clears it.
    if (monitor->m_manager != nullptr && monitor->m_manager != this) {
        monitor->m_manager->RemoveMonitor(monitor);
    }
    m_monitors.push_back(monitor);
    monitor->m_manager = this;
    return true;
}

bool kxCadLayerManager::RemoveMonitor(kxCadLayerMonitor* monitor)
{
    auto it = std::find(m_monitors.begin(), m_monitors.end(), monitor);
    if (it == m_monitors.end()) {
        return false;
    }
    m_monitors.erase(it);
    monitor->m_manager = nullptr;
    return true;
}

// The loop walks m_monitors itself, so a callback must not remove its monitor or destroy it here.
// The same goes for the other notification loops.
void kxCadLayerManager::NotifyLayerChanged(kxCadLayer* layer)
{
    for (kxCadLayerMonitor* monitor : m_monitors) {
        monitor->OnLayerChanged(layer);
    }
}

// The active layer is not stored. Loading goes through AddLayer, so the last visible ordinary
// layer read ends up active.
void kxCadLayerManager::Serialize(Archive& archive)
{
    if (archive.IsStoring()) {
        archive << int32_t(1) << static_cast<int32_t>(m_layers.size());
        for (const kxCadLayer* layer : m_layers) {
            archive.WriteObject(layer);
        }
        return;
    }
    int32_t version = 0;
    archive >> version;
    if (version != 1) {
        throwWrongVersion("kxCadLayerManager::Serialize");
    }
    int32_t count = 0;
    archive >> count;
    if (count < 0) {
        throw ArchiveError("kxCadLayerManager: negative layer count");
    }
    archive.RequireAvailable(static_cast<uint64_t>(count) * 2);
    for (int32_t i = 0; i < count; ++i) {
        std::unique_ptr<kxCadLayer> layer(archive.ReadOwnedObjectAs<kxCadLayer>());
        // Ownership is released only once AddLayer has accepted the layer; a refused one is
        // deleted by the unique_ptr.
        if (layer && AddLayer(layer.get(), -1)) {
            layer.release();
        }
    }
}

// A snapshot of bare pointers to top-level objects. It must be rebuilt after objects are added,
// removed or deleted, and it does not keep them alive.
kxCadObjectIndex::kxCadObjectIndex(const kxCadLayerManager& manager)
{
    m_objects.reserve(static_cast<size_t>(manager.CountObjects()));
    for (const kxCadLayer* layer : manager.GetLayers()) {
        for (kxCadObject* object : layer->GetObjects().GetObjects()) {
            m_objects.push_back(object);
        }
    }
    std::stable_sort(m_objects.begin(), m_objects.end(),
                     [](const kxCadObject* a, const kxCadObject* b) { return a->GetId() < b->GetId(); });
}

// Binary search, which needs compareGuids to order GUIDs just as the sort's operator does. With
// seven objects it probes position 3 first; if that GUID is too small, low becomes 4 and the next
// probe is 4 + (7 - 4) / 2 = 5.
kxCadObject* kxCadObjectIndex::Find(const GUID& id) const
{
    size_t low = 0;
    size_t high = m_objects.size();
    for (int probe = 0; probe < kMaxIndexProbes && low < high; ++probe) {
        const size_t middle = low + (high - low) / 2;
        const int order = compareGuids(m_objects[middle]->GetId(), id);
        if (order == 0) {
            return m_objects[middle];
        }
        if (order < 0) {
            low = middle + 1;
        } else {
            // high is exclusive, so middle itself is ruled out here just as middle + 1 rules it
            // out above. The range shrinks at each probe and the search ends when it is empty.
            high = middle;
        }
    }
    return nullptr;
}
