#pragma once
// kxCadLayer: a named, coloured layer that owns the drawing objects in it,
// in drawing order; kxCadLayerMonitor: the observer interface of the layer
// manager.

#include <cstdint>
#include <string>

#include "cad/cad_object_list.h"
#include "cad/object_box_index.h"
#include "platform/guid.h"
#include "platform/persistent.h"

class kxCadLayer;
class kxCadLayerManager;
class kxCadObject;
class kxCadView;
struct kxHitTestRequest;

class kxCadLayerMonitor {
public:
    virtual ~kxCadLayerMonitor();
    virtual void OnLayerAdded(kxCadLayer*) {}
    virtual void OnLayerRemoved(kxCadLayer*) {}
    virtual void OnLayerChanged(kxCadLayer*) {}
    virtual void OnActiveLayerChanged(kxCadLayer*) {}
    virtual void OnLayerListChanged() {}

    kxCadLayerManager* GetManager() const { return m_manager; }

private:
    friend class kxCadLayerManager;
    kxCadLayerManager* m_manager = nullptr;
};

class kxCadLayer : public PersistentObject {
    BRANTOL_DECLARE_PERSISTENT(kxCadLayer)

public:
    kxCadLayer();
    explicit kxCadLayer(std::string name);
    // The toolpath previews layer: a given GUID, and the previews flag set.
    kxCadLayer(std::string name, const GUID& id);
    ~kxCadLayer() override;
    kxCadLayer(const kxCadLayer&) = delete;
    kxCadLayer& operator=(const kxCadLayer&) = delete;

    // Record version 4: int32 version, identifier, name, int32 colour, int32
    // spare, byte locked, byte snap enabled, int32 count and the objects as
    // references, byte visible (from 2), byte bitmap layer (from 3), byte
    // previews layer (from 4). Later versions throw
    // "kxCadLayer::Serialize - wrong version".
    void Serialize(Archive& archive) override;

    kxCadLayerManager* GetManager() const { return m_manager; }
    void SetManager(kxCadLayerManager* manager) { m_manager = manager; }
    const GUID& GetId() const { return m_id; }
    const std::string& GetName() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }
    int32_t GetColour() const { return m_colour; }
    void SetColour(int32_t colour) { m_colour = colour; }
    int32_t GetSpare() const { return m_spare; }
    bool IsVisible() const { return m_visible; }
    void SetVisible(bool visible) { m_visible = visible; }
    bool IsLocked() const { return m_locked; }
    void SetLocked(bool locked) { m_locked = locked; }
    bool IsSnapEnabled() const { return m_snapEnabled; }
    void SetSnapEnabled(bool enabled) { m_snapEnabled = enabled; }
    bool IsBitmapLayer() const { return m_bitmapLayer; }
    void SetBitmapLayer(bool bitmapLayer) { m_bitmapLayer = bitmapLayer; }
    bool IsPreviewsLayer() const { return m_previewsLayer; }
    // Neither the bitmap nor the previews layer.
    bool IsSpecial() const { return m_bitmapLayer || m_previewsLayer; }

    kxCadObjectList& GetObjects() { return m_objects; }
    const kxCadObjectList& GetObjects() const { return m_objects; }

    // Appends the object (owned from now on) and stamps this layer's GUID; false for null.
    bool AddObject(kxCadObject* object);
    // Unlinks the object without deleting it; null when it is not here.
    kxCadObject* RemoveObject(kxCadObject* object);
    kxCadObject* GetLastObject() const { return m_objects.GetTail(); }
    // The position of the top-level object with the GUID, or the list's End().
    kxObjectPosition FindObjectPosition(const GUID& id);
    // The top-level object with the GUID, else the first FindChild hit.
    kxCadObject* FindObjectDeep(const GUID& id);
    // The first object whose legacy entity id equals id (-1 never matches).
    kxObjectPosition FindPositionByLegacyId(int32_t id);
    kxCadObject* TakeObjectAt(kxObjectPosition position);
    // Hidden layers draw nothing; images only in the normal pass; other
    // objects in the pass of their selection state.
    void DrawObjects(kxCadView* view, bool selectedPass);
    // The hit-testable objects in order; the first hit ends the search.
    bool HitTest(kxHitTestRequest& request);
    // OnLayerChanged to the manager's monitors.
    void NotifyChanged();

private:
    kxCadLayerManager* m_manager = nullptr;
    GUID m_id;
    std::string m_name;
    kxCadObjectList m_objects{true};
    // Which objects a paint of part of the view must visit.
    kxObjectBoxIndex m_boxIndex;
    int32_t m_colour = 0;
    int32_t m_spare = 0;
    bool m_visible = true;
    bool m_locked = false;
    bool m_snapEnabled = true;
    bool m_bitmapLayer = false;
    bool m_previewsLayer = false;
};
