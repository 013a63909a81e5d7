/*
 * Supplies the state common to all drawing objects and the fallback behaviour for kinds that
 * override little. Geometry calls do nothing, or answer null or false, until a derived kind
 * replaces them, while identity, flags, attributes and the record are handled here. Bounds are
 * computed lazily: GetBounds calls the virtual ComputeBounds when the cache is empty, and
 * OnChanged empties the cache again and tells the owning list. A derived kind must therefore call
 * OnChanged after moving its geometry, or GetBounds and InBox keep answering from the old box.
 */
#include "cad/cad_object.h"

#include "cad/cad_layer.h"
#include "cad/cad_object_list.h"
#include "cad/cad_view.h"
#include "cad/cursor_hit_info.h"
#include "core/contour.h"
#include "core/contour_group.h"
#include "platform/archive.h"

BRANTOL_IMPLEMENT_PERSISTENT(kxCadObject, PersistentObject, 1)

namespace {
// Written into each record and also the highest version read back. A new field needs a higher
// number and its own version test in Serialize, so that older records still load.
constexpr int32_t kRecordVersion = 3;
}  // namespace

// The fresh GUID is provisional for an object being loaded: Serialize overwrites it with the
// stored one.
kxCadObject::kxCadObject() : m_id(GUID::create()) {}

kxCadObject::~kxCadObject() = default;

void kxCadObject::SetLayer(const kxCadLayer* layer)
{
    if (layer != nullptr) {
        m_layerId = layer->GetId();
    }
}

// Several bits may be given at once and the others stay as they are: 0x2A with 0x10 on becomes
// 0x3A, and with 0x10 off is 0x2A again.
void kxCadObject::SetFlag(int32_t bits, bool on)
{
    if (on) {
        m_flags |= bits;
    } else {
        m_flags &= ~bits;
    }
}

void kxCadObject::SelectDrawPen(kxCadView* view, const kxCadLayer* layer) const
{
    if (view == nullptr) {
        return;
    }
    const int32_t layerColour = layer != nullptr ? layer->GetColour() : 0;
    if (!IsSelected()) {
        view->SetPen(layerColour, false);
        return;
    }
    const int32_t selectionColour = view->GetSelectionColour();
    // Only the colour falls back to the layer's; the dotted style still comes from the view, so a
    // selected object can stand out in its own layer colour.
    view->SetPen(selectionColour == kxCadView::kLayerColourSelection ? layerColour : selectionColour,
                 view->IsSelectionDotted());
}

utParameterList* kxCadObject::ensureAttributes()
{
    if (!m_attributes) {
        m_attributes = std::make_unique<utParameterList>();
    }
    return m_attributes.get();
}

bool kxCadObject::HasAttribute(std::string_view name, int32_t type) const
{
    return m_attributes && m_attributes->Exists(name, type);
}

double kxCadObject::GetDoubleAttribute(std::string_view name, double defaultValue, bool addWhenMissing)
{
    // Without a list the default is returned and nothing is stored, even with addWhenMissing; that
    // argument matters only once a setter has made the list.
    return m_attributes ? m_attributes->GetDouble(name, defaultValue, addWhenMissing) : defaultValue;
}

int kxCadObject::GetIntAttribute(std::string_view name, int defaultValue, bool addWhenMissing)
{
    return m_attributes ? m_attributes->GetInt(name, defaultValue, addWhenMissing) : defaultValue;
}

bool kxCadObject::GetBoolAttribute(std::string_view name, bool defaultValue, bool addWhenMissing)
{
    return m_attributes ? m_attributes->GetBool(name, defaultValue, addWhenMissing) : defaultValue;
}

std::string kxCadObject::GetStringAttribute(std::string_view name, std::string_view defaultValue,
                                            bool addWhenMissing)
{
    // Returns a copy, so the caller's text does not depend on the attribute list staying
    // unchanged.
    return std::string(m_attributes ? m_attributes->GetString(name, defaultValue, addWhenMissing)
                                    : defaultValue);
}

bool kxCadObject::SetDoubleAttribute(std::string_view name, double value)
{
    ensureAttributes()->SetDouble(name, value);
    return true;
}

bool kxCadObject::SetIntAttribute(std::string_view name, int value)
{
    ensureAttributes()->SetInt(name, value);
    return true;
}

bool kxCadObject::SetBoolAttribute(std::string_view name, bool value)
{
    ensureAttributes()->SetBool(name, value);
    return true;
}

bool kxCadObject::SetStringAttribute(std::string_view name, std::string_view value)
{
    ensureAttributes()->SetString(name, value);
    return true;
}

void kxCadObject::NewId() { m_id = GUID::create(); }

void kxCadObject::OnChanged()
{
    m_bounds.Reset();
    if (m_owningList != nullptr) {
        m_owningList->MarkChanged();
    }
}

// Null tells callers that the kind cannot be copied; a group holding such a member then fails to
// clone as a whole.
kxCadObject* kxCadObject::Clone() const { return nullptr; }

const geBox2& kxCadObject::GetBounds()
{
    // Emptiness doubles as the "not computed" mark, so an object whose bounds really are empty
    // runs ComputeBounds on every call.
    if (m_bounds.IsEmpty()) {
        ComputeBounds();
    }
    return m_bounds;
}

bool kxCadObject::CanTransform(int) const { return true; }

void kxCadObject::Transform(const geMatrix3&) {}

void kxCadObject::DrawTransformed(kxCadView*, const geMatrix3&, int32_t) {}

void kxCadObject::Draw(kxCadView*, const kxCadLayer*, const kxCadObject*) {}

bool kxCadObject::HitTest(kxHitTestRequest&) { return false; }

bool kxCadObject::InBox(const geBox2& box, bool, kxCadView*)
{
    const geBox2& bounds = GetBounds();
    // Empty bounds are refused first, so an object without extent is not picked by any box.
    return !bounds.IsEmpty() && box.ContainsBox(bounds);
}

vdContour* kxCadObject::GetContour() const { return nullptr; }

bool kxCadObject::AppendContours(vdContourGroup& group, double, bool* allCarryFlag32)
{
    const vdContour* contour = GetContour();
    if (contour == nullptr) {
        return false;
    }
    vdContour* copy = contour->Clone();
    if (copy == nullptr) {
        return false;
    }
    // The tag lets a contour in the group be traced back to the drawing object it came from.
    copy->SetGuid(m_id);
    group.AddContour(copy);
    // The flag is only ever cleared, so a caller sets it to true once and can pass it through many
    // objects; one without the bit leaves it false. Objects without a contour return earlier and
    // do not affect it.
    if (allCarryFlag32 != nullptr && !GetFlag32()) {
        *allCarryFlag32 = false;
    }
    return true;
}

kxCadObject* kxCadObject::FindChild(const GUID&) { return nullptr; }

bool kxCadObject::CanNodeEdit() const { return false; }

kxHandleList* kxCadObject::CreateHandleList() { return nullptr; }

void kxCadObject::DrawHandles(kxCadView*, kxHandleList*, int32_t) {}

bool kxCadObject::ApplyHandles(kxHandleList*) { return false; }

void kxCadObject::CopyAttributes(const kxCadObject* source)
{
    if (source == nullptr) {
        return;
    }
    m_layerId = source->m_layerId;
    m_colour = source->m_colour;
    m_spare1 = source->m_spare1;
    m_spare2 = source->m_spare2;
    // Selection belongs to the source alone: flags 0x3A arrive as 0x2A.
    m_flags = source->m_flags & ~kxFlagSelected;
    m_changeCount = source->m_changeCount;
}

bool kxCadObject::IsImage() const { return false; }

bool kxCadObject::GetFlag32() const { return TestFlag(kxFlag32); }

void kxCadObject::SetFlag32(bool on) { SetFlag(kxFlag32, on); }

bool kxCadObject::GetFlag64() const { return TestFlag(kxFlag64); }

void kxCadObject::SetFlag64(bool on) { SetFlag(kxFlag64, on); }

const vdSnapPoint* kxCadObject::FindSnapPoint(const gePoint2&, double, bool, bool, bool, bool)
{
    return nullptr;
}

void kxCadObject::ComputeBounds() {}

void kxCadObject::Serialize(Archive& archive)
{
    if (archive.IsStoring()) {
        archive << kRecordVersion << m_id << m_layerId << m_colour << m_spare1 << m_spare2
                << static_cast<int32_t>(m_flags & ~kxFlagSelected) << m_changeCount << m_legacyEntityId;
        archive.WriteObject(m_attributes.get());
        return;
    }
    int32_t version = 0;
    archive >> version;
    if (version < 1 || version > kRecordVersion) {
        throwWrongVersion("kxCadObject::Serialize");
    }
    int32_t flags = 0;
    archive >> m_id >> m_layerId >> m_colour >> m_spare1 >> m_spare2 >> flags >> m_changeCount;
    // A stored word never carries the selected bit; one from a foreign writer is not trusted.
    m_flags = flags & ~kxFlagSelected;
    // Version 1 records hold no legacy id, so the field gets its "none" value first, which also
    // clears what the object held before.
    m_legacyEntityId = -1;
    if (version >= 2) {
        archive >> m_legacyEntityId;
    }
    // Dropped before the version test, so reading a version 1 or 2 record leaves no attributes
    // from an earlier state.
    m_attributes.reset();
    if (version >= 3) {
        m_attributes.reset(archive.ReadOwnedObjectAs<utParameterList>());
    }
    // Bounds are not part of the record; the next GetBounds computes them from the geometry that
    // the derived kind has read by then.
    m_bounds.Reset();
}
