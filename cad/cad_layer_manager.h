#pragma once
// kxCadLayerManager: the ordered layers of a design (head drawn first), the
// active layer that receives new objects, and the special layers: "Layer 1"
// made on demand, the "Bitmap Layer" for images and the fixed-GUID "Toolpath
// Previews" layer. It finds, takes out and puts back objects by GUID for the
// undo states, and hit-tests the drawing (vectors before images).
// kxCadObjectIndex: all top-level objects sorted by GUID, for many lookups.

#include <cstdint>
#include <list>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/guid.h"
#include "platform/persistent.h"

class kxCadLayer;
class kxCadLayerMonitor;
class kxCadObject;
class kxCadObjectList;
class kxCadView;
struct kxHitTestRequest;

// The GUID of the toolpath previews layer; no other layer may use it.
GUID kxToolpathPreviewsLayerId();

class kxCadLayerManager : public PersistentObject {
    BRANTOL_DECLARE_PERSISTENT(kxCadLayerManager)

public:
    kxCadLayerManager() = default;
    // Detaches every monitor, then deletes every layer and so every object.
    ~kxCadLayerManager() override;
    kxCadLayerManager(const kxCadLayerManager&) = delete;
    kxCadLayerManager& operator=(const kxCadLayerManager&) = delete;

    // Record version 1: int32 version, int32 layer count, the layers as
    // references. Reading adds each with AddLayer(layer, -1); another version
    // throws "kxCadLayerManager::Serialize - wrong version".
    void Serialize(Archive& archive) override;

    const std::list<kxCadLayer*>& GetLayers() const { return m_layers; }
    int GetLayerCount() const { return static_cast<int>(m_layers.size()); }

    // Takes ownership on success. A negative index puts special layers at the
    // head and others at the tail; 0 or more puts the layer at position
    // min(index, count). A usable visible layer becomes active. False for
    // null or a layer already here.
    bool AddLayer(kxCadLayer* layer, int index);
    // Unlinks (ownership to the caller); a new active layer is chosen when it
    // was active. Null when the layer is not here.
    kxCadLayer* RemoveLayer(kxCadLayer* layer);
    // A given layer becomes active as it is; null chooses the first usable
    // layer. Always notifies. True.
    bool SetActiveLayer(kxCadLayer* layer);
    // The active layer, made by EnsureActiveLayer when there is none.
    kxCadLayer* GetActiveLayer();
    kxCadLayer* PeekActiveLayer() const { return m_activeLayer; }
    void EnsureActiveLayer();
    // The first bitmap layer anywhere in the list, else a new "Bitmap Layer" at the head.
    kxCadLayer* GetBitmapLayer();
    // The previews layer; with create, made at the head when missing; else null.
    kxCadLayer* GetToolpathPreviewLayer(bool create);

    kxCadLayer* FindLayer(const GUID& id) const;
    // Exact, case-sensitive; null for an empty name.
    kxCadLayer* FindLayerByName(std::string_view name) const;
    // 0-based position, or -1.
    int IndexOfLayer(const GUID& id) const;

    kxCadObject* FindObject(const GUID& id) const;
    kxCadObject* FindObjectDeep(const GUID& id) const;
    kxCadObject* FindObjectByLegacyId(int32_t id) const;
    int CountObjects() const;
    // Unlinks the object from the layer its layer identifier names.
    bool RemoveObject(kxCadObject* object);
    // Unlinks the top-level object with the GUID from its layer.
    kxCadObject* TakeObject(const GUID& id);
    // The objects found, in array order: a new owning list (taken out of the
    // layers) or a new non-owning list (left in place); null when none.
    std::unique_ptr<kxCadObjectList> TakeObjectsById(const std::vector<GUID>& ids);
    std::unique_ptr<kxCadObjectList> FindObjectsById(const std::vector<GUID>& ids) const;
    // Empties the list into the drawing: into each object's own layer when
    // asked and it exists, images into the bitmap layer, others into the
    // active layer. False for a null or empty list or no usable layer.
    bool AddObjects(kxCadObjectList* list, bool toOwnLayer);
    // Vector layers first (visible, unlocked, in order), then the last bitmap layer.
    bool HitTest(kxHitTestRequest& request);
    // Every layer's normal pass (selectedPass false) or selected pass.
    void DrawObjects(kxCadView* view, bool selectedPass);

    bool AddMonitor(kxCadLayerMonitor* monitor);
    bool RemoveMonitor(kxCadLayerMonitor* monitor);
    void NotifyLayerChanged(kxCadLayer* layer);

private:
    kxCadLayer* firstUsableVisibleLayer() const;

    std::list<kxCadLayer*> m_layers;
    kxCadLayer* m_activeLayer = nullptr;
    std::list<kxCadLayerMonitor*> m_monitors;
};

class kxCadObjectIndex {
public:
    // Every top-level object of every layer, sorted by GUID.
    explicit kxCadObjectIndex(const kxCadLayerManager& manager);
    int GetCount() const { return static_cast<int>(m_objects.size()); }
    // Binary search (at most 100 probes); null when absent.
    kxCadObject* Find(const GUID& id) const;

private:
    std::vector<kxCadObject*> m_objects;
};
