#pragma once
// kxCadObject: the base of every drawing object of a design (vectors, groups,
// images, toolpath previews and outlines, text). It gives each object its
// identity (a GUID; copies get a new one), the GUID of the layer holding it,
// a flag word, cached bounds and optional named attributes, and the virtual
// interface through which layers, the selection, the view, the tools and the
// undo states handle objects of any kind. Everything outside the layers
// refers to objects by GUID.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/block_pool.h"
#include "core/box2.h"
#include "core/matrix3.h"
#include "core/parameter_list.h"
#include "core/snap_point.h"
#include "platform/guid.h"
#include "platform/persistent.h"

class kxCadLayer;
class kxCadObjectList;
class kxCadView;
class kxHandleList;
class vdContour;
class vdContourGroup;
struct kxHitTestRequest;

// Flag bits of kxCadObject.
enum kxCadObjectFlag : int32_t {
    kxFlagHitTestable = 0x02,    // picked by hit tests; may be a snap target
    kxFlagNoNodeEdit = 0x04,     // a contour refuses node editing
    kxFlagSnapTarget = 0x08,     // geometry snapping considers it (with 0x02)
    kxFlagSelected = 0x10,       // set only by the selection; never stored
    kxFlag32 = 0x20,             // carried from imports; set by default
    kxFlag64 = 0x40,             // cleared when a contour is node-edited
    kxDefaultFlags = kxFlagHitTestable | kxFlagSnapTarget | kxFlag32,  // 0x2A
};

// Transform kinds asked of CanTransform (bits).
enum kxTransformKind : int {
    kxTransformMove = 1,
    kxTransformRotate = 2,
    kxTransformOther = 4,
    kxTransformScaleCorner = 8,
    kxTransformStretchSide = 16,
};

class kxCadObject : public PersistentObject {
    BRANTOL_DECLARE_PERSISTENT(kxCadObject)

public:
    // A fresh GUID, nil layer, empty bounds, colour 0, flags 0x2A, legacy id -1.
    kxCadObject();
    ~kxCadObject() override;
    kxCadObject(const kxCadObject&) = delete;
    kxCadObject& operator=(const kxCadObject&) = delete;

    // A drawing of a million lines makes a million objects: each takes its
    // exact size in the block pool (larger kinds go to the heap) rather than
    // a heap chunk rounded up with its header.
    static void* operator new(std::size_t bytes) { return vdBlockPoolNew(bytes); }
    static void operator delete(void* block, std::size_t bytes) noexcept { vdBlockPoolDelete(block, bytes); }
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}

    // Record version 3: int32 version, identifier, layer identifier, colour,
    // spare 1, spare 2, flags (without the selected bit), change count,
    // legacy entity id (from 2), attribute list as an object reference (from
    // 3). Reads versions 1 to 3; later versions throw
    // "kxCadObject::Serialize - wrong version".
    void Serialize(Archive& archive) override;

    // --- Fields ---
    const GUID& GetId() const { return m_id; }
    void SetId(const GUID& id) { m_id = id; }
    const GUID& GetLayerId() const { return m_layerId; }
    void SetLayerId(const GUID& layerId) { m_layerId = layerId; }
    // Stamps the layer's GUID (a null layer leaves the identifier alone).
    void SetLayer(const kxCadLayer* layer);
    int32_t GetColour() const { return m_colour; }
    void SetColour(int32_t colour) { m_colour = colour; }
    int32_t GetSpare1() const { return m_spare1; }
    void SetSpare1(int32_t value) { m_spare1 = value; }
    int32_t GetSpare2() const { return m_spare2; }
    void SetSpare2(int32_t value) { m_spare2 = value; }
    int32_t GetFlags() const { return m_flags; }
    int32_t GetChangeCount() const { return m_changeCount; }
    void IncrementChangeCount() { ++m_changeCount; }
    int32_t GetLegacyEntityId() const { return m_legacyEntityId; }
    void SetLegacyEntityId(int32_t id) { m_legacyEntityId = id; }

    // True when any of the bits is set.
    bool TestFlag(int32_t bits) const { return (m_flags & bits) != 0; }
    void SetFlag(int32_t bits, bool on);
    bool IsSelected() const { return TestFlag(kxFlagSelected); }

    // Chooses the pen: selected objects get the view's selection colour and
    // style (the layer's colour when the view's colour is -2), others the
    // layer's colour, solid. A null view does nothing; a null layer counts as
    // colour 0.
    void SelectDrawPen(kxCadView* view, const kxCadLayer* layer) const;

    // --- Named attributes (the list is made on the first set only) ---
    const utParameterList* GetAttributes() const { return m_attributes.get(); }
    bool HasAttribute(std::string_view name, int32_t type) const;
    double GetDoubleAttribute(std::string_view name, double defaultValue, bool addWhenMissing = false);
    int GetIntAttribute(std::string_view name, int defaultValue, bool addWhenMissing = false);
    bool GetBoolAttribute(std::string_view name, bool defaultValue, bool addWhenMissing = false);
    std::string GetStringAttribute(std::string_view name, std::string_view defaultValue,
                                   bool addWhenMissing = false);
    bool SetDoubleAttribute(std::string_view name, double value);
    bool SetIntAttribute(std::string_view name, int value);
    bool SetBoolAttribute(std::string_view name, bool value);
    bool SetStringAttribute(std::string_view name, std::string_view value);

    // --- Virtual interface ---
    // A new GUID (groups also renew their members').
    virtual void NewId();
    // After a change of geometry: the cached bounds are emptied and the
    // owning list (the layer) hears of it, so its box index is rebuilt.
    virtual void OnChanged();
    // A copy with a new GUID, owned by the caller; null when the kind cannot be copied.
    virtual kxCadObject* Clone() const;
    // The cached bounds, computed first when empty (world units).
    virtual const geBox2& GetBounds();
    virtual bool CanTransform(int kinds) const;
    virtual void Transform(const geMatrix3& matrix);
    // Drag feedback: the object as the matrix would move it, solid pen of the
    // colour, XOR mode.
    virtual void DrawTransformed(kxCadView* view, const geMatrix3& matrix, int32_t colour);
    // Draws the object; a top-level object (no parent) chooses its pen first.
    virtual void Draw(kxCadView* view, const kxCadLayer* layer, const kxCadObject* parent);
    // On a hit: a new hit record in the request's result, and true.
    virtual bool HitTest(kxHitTestRequest& request);
    // The box (inclusive) holds the object's bounds; crossing and view are
    // used by overrides.
    virtual bool InBox(const geBox2& box, bool crossing, kxCadView* view);
    // The owned contour (not a copy) or null.
    virtual vdContour* GetContour() const;
    // Appends a copy of the contour, tagged with this object's GUID; clears
    // *allCarryFlag32 (when given) unless the object carries bit 0x20.
    virtual bool AppendContours(vdContourGroup& group, double tolerance, bool* allCarryFlag32);
    virtual kxCadObject* FindChild(const GUID& id);
    virtual bool CanNodeEdit() const;
    virtual kxHandleList* CreateHandleList();
    virtual void DrawHandles(kxCadView* view, kxHandleList* handles, int32_t colour);
    virtual bool ApplyHandles(kxHandleList* handles);
    // Layer, colour, spares, flags (selected bit cleared) and change count;
    // not the GUID, the legacy id or the attributes. Null does nothing.
    virtual void CopyAttributes(const kxCadObject* source);
    virtual bool IsImage() const;
    virtual bool GetFlag32() const;
    virtual void SetFlag32(bool on);
    virtual bool GetFlag64() const;
    virtual void SetFlag64(bool on);
    // The nearest snap point within the distance of the asked kinds; null here.
    virtual const vdSnapPoint* FindSnapPoint(const gePoint2& point, double distance, bool nodes,
                                             bool midPoints, bool arcCentres, bool centroid);
    // Fills the bounds cache; nothing here (the cache stays empty).
    virtual void ComputeBounds();
    // Everything Draw paints lies within GetBounds() or a few pixels of it
    // (markers at points of the object), so a paint may leave the object out
    // by its box. False here: an object says so only when it knows; a kind
    // that paints more than its bounds (a preview's cut width) must not.
    virtual bool IsDrawnWithinBounds() const { return false; }
    // A text object's number of lines; 0 for every other kind.
    virtual int GetTextLineCount() const { return 0; }
    // A toolpath preview's toolpath GUID; null for every other kind.
    virtual const GUID* GetPreviewToolpathId() const { return nullptr; }

protected:
    geBox2 m_bounds;

private:
    friend class kxCadObjectList;
    utParameterList* ensureAttributes();

    // The owning list holding the object, told of its changes; null when
    // no owning list holds it.
    kxCadObjectList* m_owningList = nullptr;

    GUID m_id;
    GUID m_layerId;
    int32_t m_colour = 0;
    int32_t m_spare1 = 0;
    int32_t m_spare2 = 0;
    int32_t m_flags = kxDefaultFlags;
    int32_t m_changeCount = 0;
    int32_t m_legacyEntityId = -1;
    std::unique_ptr<utParameterList> m_attributes;
};
