/*
 * Holds drawing objects in drawing order and adds, finds, unlinks, draws, hit-tests and stores
 * them. Lookups come in pairs: one gives a list position, and TakeObjectAt turns a position into
 * an unlinked object. Drawing first narrows the list through the box index and then picks objects
 * by pass, while hit testing walks the whole list. Changes reach observers only when a caller uses
 * NotifyChanged, which goes through the manager.
 */
#include "cad/cad_layer.h"

#include <cmath>
#include <memory>

#include "cad/cad_layer_manager.h"
#include "cad/cad_object.h"
#include "cad/cad_view.h"
#include "cad/cursor_hit_info.h"
#include "platform/archive.h"

BRANTOL_IMPLEMENT_PERSISTENT(kxCadLayer, PersistentObject, 1)

namespace {
// Serialize accepts 1 up to this number. A new field needs a higher number, a place at the end of
// the record and a default for older records.
constexpr int32_t kRecordVersion = 4;
// How far (pixels) beyond the paint box an object's bounds may lie and still
// be drawn: what an object paints outside its bounds is a marker a few
// pixels round a point of it.
constexpr double kIndexMarginPixels = 16.0;
}  // namespace

// The manager keeps a bare pointer to each monitor, so a dying monitor has to take itself off the
// list. The manager's destructor sets m_manager to null, which lets either of them go first.
kxCadLayerMonitor::~kxCadLayerMonitor()
{
    if (m_manager != nullptr) {
        m_manager->RemoveMonitor(this);
    }
}

kxCadLayer::kxCadLayer() : m_id(GUID::create()) {}

kxCadLayer::kxCadLayer(std::string name) : m_id(GUID::create()), m_name(std::move(name)) {}

kxCadLayer::kxCadLayer(std::string name, const GUID& id) : m_id(id), m_name(std::move(name)), m_previewsLayer(true) {}

kxCadLayer::~kxCadLayer() = default;

// The object must not still be in another owning list, or two lists would delete it.
bool kxCadLayer::AddObject(kxCadObject* object)
{
    if (object == nullptr) {
        return false;
    }
    m_objects.AddTail(object);
    object->SetLayer(this);
    return true;
}

kxCadObject* kxCadLayer::RemoveObject(kxCadObject* object)
{
    kxObjectPosition position = m_objects.Find(object);
    if (position == m_objects.End()) {
        return nullptr;
    }
    return TakeObjectAt(position);
}

kxObjectPosition kxCadLayer::FindObjectPosition(const GUID& id)
{
    for (auto it = m_objects.Begin(); it != m_objects.End(); ++it) {
        if ((*it)->GetId() == id) {
            return it;
        }
    }
    return m_objects.End();
}

// Top-level objects are all tried before any children, so a top-level match wins over a child of
// an earlier object.
kxCadObject* kxCadLayer::FindObjectDeep(const GUID& id)
{
    kxObjectPosition position = FindObjectPosition(id);
    if (position != m_objects.End()) {
        return *position;
    }
    for (kxCadObject* object : m_objects.GetObjects()) {
        if (kxCadObject* child = object->FindChild(id)) {
            return child;
        }
    }
    return nullptr;
}

kxObjectPosition kxCadLayer::FindPositionByLegacyId(int32_t id)
{
    if (id == -1) {
        return m_objects.End();
    }
    for (auto it = m_objects.Begin(); it != m_objects.End(); ++it) {
        if ((*it)->GetLegacyEntityId() == id) {
            return it;
        }
    }
    return m_objects.End();
}

// Ownership passes to the caller. The pointer is read before RemoveAt because the position is no
// longer usable afterwards.
kxCadObject* kxCadLayer::TakeObjectAt(kxObjectPosition position)
{
    if (position == m_objects.End()) {
        return nullptr;
    }
    kxCadObject* object = *position;
    m_objects.RemoveAt(position);
    return object;
}

void kxCadLayer::DrawObjects(kxCadView* view, bool selectedPass)
{
    if (!m_visible) {
        return;
    }
    // Only the objects near what the view paints; the margin covers pens,
    // flattening and the markers drawn round points of an object.
    const double margin = view != nullptr ? kIndexMarginPixels / view->GetScale() : 0.0;
    // The margin is a pixel distance turned into drawing units: at scale 2 it is 16 / 2 = 8, at
    // scale 0.5 it is 32. Without a view, or when a zero scale makes the margin infinite, a
    // default box is used instead of the view's.
    const geBox2 paintBox = view != nullptr && std::isfinite(margin) ? view->GetPaintBox() : geBox2();
    for (kxCadObject* object : m_boxIndex.Query(m_objects, paintBox, margin)) {
        // A selected image is still drawn in the normal pass, so each image is drawn in one pass
        // only and stays out of the selected one.
        const bool inPass = object->IsImage() ? !selectedPass : object->IsSelected() == selectedPass;
        if (inPass) {
            object->Draw(view, this, nullptr);
        }
    }
}

bool kxCadLayer::HitTest(kxHitTestRequest& request)
{
    for (kxCadObject* object : m_objects.GetObjects()) {
        if (object->TestFlag(kxFlagHitTestable) && object->HitTest(request)) {
            return true;
        }
    }
    return false;
}

void kxCadLayer::NotifyChanged()
{
    if (m_manager != nullptr) {
        m_manager->NotifyLayerChanged(this);
    }
}

// Writing and reading must keep the same field order. Reading appends to m_objects, so it expects
// a fresh layer.
void kxCadLayer::Serialize(Archive& archive)
{
    if (archive.IsStoring()) {
        archive << kRecordVersion << m_id;
        archive.WriteString(m_name);
        archive << m_colour << m_spare << m_locked << m_snapEnabled
                << static_cast<int32_t>(m_objects.GetCount());
        for (const kxCadObject* object : m_objects.GetObjects()) {
            archive.WriteObject(object);
        }
        archive << m_visible << m_bitmapLayer << m_previewsLayer;
        return;
    }
    int32_t version = 0;
    archive >> version;
    if (version < 1 || version > kRecordVersion) {
        throwWrongVersion("kxCadLayer::Serialize");
    }
    archive >> m_id;
    m_name = archive.ReadString();
    archive >> m_colour >> m_spare >> m_locked >> m_snapEnabled;
    int32_t count = 0;
    archive >> count;
    if (count < 0) {
        throw ArchiveError("kxCadLayer: negative object count");
    }
    // Counts at least two bytes per object, so a count of 1000 needs 2000 bytes left. The check
    // comes before the loop so that a damaged count fails at once, and the cast keeps the product
    // from overflowing.
    archive.RequireAvailable(static_cast<uint64_t>(count) * 2);
    for (int32_t i = 0; i < count; ++i) {
        std::unique_ptr<kxCadObject> object(archive.ReadOwnedObjectAs<kxCadObject>());
        if (object) {
            // AddObject stamps the layer's GUID on each object, so m_id has to be read before
            // this. Null references are dropped.
            AddObject(object.release());
        }
    }
    // Defaults for fields an older record lacks: a version 2 record supplies m_visible and leaves
    // both special flags false.
    m_visible = true;
    m_bitmapLayer = false;
    m_previewsLayer = false;
    if (version >= 2) {
        archive >> m_visible;
    }
    if (version >= 3) {
        archive >> m_bitmapLayer;
    }
    if (version >= 4) {
        archive >> m_previewsLayer;
    }
}
