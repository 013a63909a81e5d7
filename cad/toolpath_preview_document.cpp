// The design's toolpath previews and tabs as the toolpath forms use them.

#include <algorithm>
#include <vector>

#include "cad/cad_contour.h"
#include "cad/cad_layer.h"
#include "cad/cad_layer_manager.h"
#include "cad/cad_object_group.h"
#include "cad/drawing_document.h"
#include "cad/selection_list.h"
#include "cad/toolpath_preview.h"
#include "cad/vector_undo_states.h"
#include "core/contour.h"
#include "core/contour_group.h"
#include "generated/string_ids.h"
#include "machining/profile_toolpath_builder.h"

void kxDrawingDocument::AddToolpathPreview(std::unique_ptr<vdContourGroup> group, const GUID& toolpathId, int kind,
                                           double toolWidth, utUnits widthUnits, bool startMarker)
{
    // An empty group returns before the removal below, so the previews the toolpath already has
    // stay in place.
    if (!group || group->GetCount() == 0) {
        return;
    }
    // Clears earlier previews of this toolpath so that they do not pile up when it is
    // recalculated. No redraw is asked for, because both ways out below invalidate the view
    // themselves.
    RemoveToolpathPreviews(toolpathId, false);
    kxCadLayerManager& layers = GetLayerManager();
    kxCadLayer* layer = layers.GetToolpathPreviewLayer(true);
    if (layer == nullptr) {
        InvalidateFirstView();
        return;
    }
    if (!layer->IsVisible()) {
        layer->SetVisible(true);
        layers.NotifyLayerChanged(layer);
    }
    auto preview =
        std::make_unique<kxCadToolpathPreview>(toolpathId, std::move(group), kind, toolWidth, widthUnits, startMarker);
    // The constructor leaves the bounds unset, so they are computed before the layer receives the
    // object.
    preview->ComputeBounds();
    // The layer takes over the object only when AddObject succeeds, and only then is it released;
    // after a failure the unique_ptr deletes it and no undo step is made.
    if (layer->AddObject(preview.get())) {
        // Undoing the step takes the preview away; the toolpath stays.
        const kxCadObject* added = preview.release();
        AddUndoState(std::make_unique<umVectorCreateState>(IDS_UNDO_CREATE_TOOLPATH, added));
    }
    InvalidateFirstView();
}

// Searches the preview layer alone, without creating it, and finds nothing while that layer is
// hidden. RemoveToolpathPreviews, in contrast, goes through every layer.
kxCadToolpathPreview* kxDrawingDocument::FindToolpathPreview(const GUID& toolpathId)
{
    kxCadLayer* layer = GetLayerManager().GetToolpathPreviewLayer(false);
    if (layer == nullptr || !layer->IsVisible()) {
        return nullptr;
    }
    for (kxCadObject* object : layer->GetObjects().GetObjects()) {
        const GUID* id = object->GetPreviewToolpathId();
        auto* preview = dynamic_cast<kxCadToolpathPreview*>(object);
        if (preview != nullptr && id != nullptr && *id == toolpathId) {
            return preview;
        }
    }
    return nullptr;
}

bool kxDrawingDocument::RemoveToolpathPreviews(const GUID& toolpathId, bool redraw)
{
    // Matches are collected first, because removing an object changes the lists these loops walk
    // through.
    std::vector<kxCadObject*> found;
    for (kxCadLayer* layer : GetLayerManager().GetLayers()) {
        for (kxCadObject* object : layer->GetObjects().GetObjects()) {
            auto* preview = dynamic_cast<kxCadToolpathPreview*>(object);
            if (preview != nullptr && preview->GetToolpathId() == toolpathId) {
                found.push_back(object);
            }
        }
    }
    std::vector<GUID> removed;
    for (kxCadObject* object : found) {
        // Taken out of the selection before the delete, which would otherwise leave the selection
        // holding a dangling pointer.
        if (object->IsSelected()) {
            GetSelection().RemoveObject(object);
        }
        for (kxCadLayer* layer : GetLayerManager().GetLayers()) {
            if (layer->RemoveObject(object) != nullptr) {
                break;
            }
        }
        // The id is copied while the object still exists; the undo states are looked up by it
        // after the delete.
        removed.push_back(object->GetId());
        delete object;
    }
    if (!removed.empty()) {
        // The undo step made by AddToolpathPreview was given a pointer to its preview, so steps
        // about deleted previews must go too.
        ForgetUndoStatesOf(removed);
    }
    if (!found.empty() && redraw) {
        InvalidateFirstView();
    }
    return !found.empty();
}

bool kxDrawingDocument::SelectionHasTabs()
{
    for (kxCadObject* object : GetSelection().GetObjects()) {
        if (auto* contour = dynamic_cast<kxCadContour*>(object); contour != nullptr && contour->GetTabCount() > 0) {
            return true;
        }
        if (auto* group = dynamic_cast<kxCadObjectGroup*>(object); group != nullptr && group->CountTabs() > 0) {
            return true;
        }
    }
    return false;
}

// Lists each gathered contour that has tabs to lay once, under its drawn object's GUID. Gathered
// ids A, nil, A, B, where only A has tabs, give a single entry for A. selectionHasTabs is found
// separately, from the selection and not from the gathered group.
mcProfileTabSource kxDrawingDocument::GatherProfileTabs(const vdContourGroup& gathered)
{
    mcProfileTabSource source;
    source.selectionHasTabs = SelectionHasTabs();
    for (const vdContour* contour : gathered.GetContours()) {
        const GUID& id = contour->GetGuid();
        if (id.isNil()) {
            continue;
        }
        const bool known = std::any_of(source.contours.begin(), source.contours.end(),
                                       [&id](const mcContourTabs& tabs) { return tabs.contourId == id; });
        // The deep search also finds contours inside groups; an id that belongs to no drawn
        // contour gives null and is passed over.
        const auto* drawn = dynamic_cast<const kxCadContour*>(GetLayerManager().FindObjectDeep(id));
        if (!known && drawn != nullptr && drawn->HasTabsToLay()) {
            source.contours.push_back({id, drawn->GetTabPoints()});
        }
    }
    return source;
}
