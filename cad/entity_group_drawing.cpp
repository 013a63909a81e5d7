/*
 * Turns the drawing's current selection into an entity group and resolves a group's members back
 * to drawing objects, to select them or to collect their contours. The group holds only
 * identifiers, so each use looks its members up again through findMember, and a member that is no
 * longer found is passed over.
 */
#include "cad/entity_group_drawing.h"

#include <optional>
#include <vector>

#include "cad/cad_layer_manager.h"
#include "cad/cad_object.h"
#include "cad/drawing_document.h"
#include "cad/selection_list.h"
#include "core/contour_group.h"
#include "core/entity_group.h"

namespace {

// The member at the index in the drawing, by legacy id or GUID.
kxCadObject* findMember(const veEntityGroup& group, int index, const kxCadLayerManager& layers,
                        const kxCadObjectIndex* sorted)
{
    // The index must lie within 0..GetCount()-1, as it is not checked here. Legacy ids bypass the
    // sorted index, which is searched by GUID.
    if (group.UsesLegacyIds()) {
        const uint32_t id = group.GetLegacyIds()[static_cast<size_t>(index)];
        return layers.FindObjectByLegacyId(static_cast<int32_t>(id));
    }
    const GUID& id = group.GetGuids()[static_cast<size_t>(index)];
    return sorted != nullptr ? sorted->Find(id) : layers.FindObject(id);
}

}  // namespace

std::unique_ptr<veEntityGroup> veEntityGroupFromSelection(kxDrawingDocument* document)
{
    std::vector<GUID> ids;
    if (document != nullptr) {
        for (const kxCadObject* object : document->GetSelection().GetObjects()) {
            ids.push_back(object->GetId());
        }
    }
    return std::make_unique<veEntityGroup>(std::move(ids));
}

int SelectInDocument(const veEntityGroup& group, kxDrawingDocument* document, bool select)
{
    if (document == nullptr) {
        return 0;
    }
    const kxCadLayerManager& layers = document->GetLayerManager();
    kxSelectionList& selection = document->GetSelection();
    const int count = group.GetCount();
    std::optional<kxCadObjectIndex> sorted;
    // With 100 members and 100 objects each member is looked up in the layers; 101 of either is
    // enough to build the index once for the whole loop.
    if (!group.UsesLegacyIds() &&
        (count > veEntityGroupIndexThreshold || layers.CountObjects() > veEntityGroupIndexThreshold)) {
        sorted.emplace(layers);
    }
    int changed = 0;
    for (int i = 0; i < count; ++i) {
        kxCadObject* object = findMember(group, i, layers, sorted ? &*sorted : nullptr);
        if (object == nullptr || object->IsSelected() == select) {
            continue;
        }
        const bool done = select ? selection.AddObject(object, true, false) : selection.RemoveObject(object, false);
        if (done) {
            ++changed;
        }
    }
    return changed;
}

// Passes no index, so each GUID member is looked up in the layers whatever the group's size. True
// means only that the three pointers were given, even if no member was found. The flag is not set
// here, so the caller must start it at true.
bool AppendContours(const veEntityGroup& group, kxDrawingDocument* document, vdContourGroup* contours,
                    double tolerance, bool* allCarryFlag32)
{
    if (document == nullptr || contours == nullptr || allCarryFlag32 == nullptr) {
        return false;
    }
    const kxCadLayerManager& layers = document->GetLayerManager();
    for (int i = 0; i < group.GetCount(); ++i) {
        if (kxCadObject* object = findMember(group, i, layers, nullptr)) {
            object->AppendContours(*contours, tolerance, allCarryFlag32);
        }
    }
    return true;
}
