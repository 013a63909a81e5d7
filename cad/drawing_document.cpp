/*
 * Holds the document's side of painting, guide lines and deleting the selection, working through
 * the tool list, layer manager, selection and guide manager it gets from its accessors. A paint
 * runs through DrawDocument, which fixes the stacking order and calls the active tool both before
 * and after the objects. The guide calls do nothing, or report failure, when there is no guide
 * manager. Deletion records its undo step before it takes any object out.
 */
#include "cad/drawing_document.h"

#include "cad/guide_line.h"
#include "cad/snap_grid.h"

#include "cad/cad_layer_manager.h"
#include "cad/cad_object.h"
#include "cad/cad_tool.h"
#include "cad/selection_list.h"
#include "cad/vector_undo_states.h"
#include "cad/view.h"
#include "generated/string_ids.h"

kxCadTool* kxDrawingDocument::GetCurrentTool() { return GetToolList().GetActiveTool(); }

bool kxDrawingDocument::IsToolActive(std::string_view name)
{
    const kxCadTool* tool = GetCurrentTool();
    return tool != nullptr && tool->IsNamed(name);
}

void kxDrawingDocument::SelectNodeEditTool() { GetToolList().SetActiveTool("kxHandleEditTool", GetFirstView()); }

void kxDrawingDocument::InvalidateFirstView()
{
    if (kxCadImageView* view = GetFirstView()) {
        view->InvalidateAll(true);
    }
}

// Paints from back to front, so each step may cover the one before: grid, guides, the tool's
// background pass, the objects, the selected objects, and the tool's foreground pass.
void kxDrawingDocument::DrawDocument(kxCadImageView* view)
{
    DrawSnapGrid(view);
    DrawGuides(view);
    if (kxCadTool* tool = GetCurrentTool()) {
        tool->OnDraw(view, true);
    }
    GetLayerManager().DrawObjects(view, false);
    // Selected objects get a pass of their own after the others, so that they are not hidden under
    // them; it is skipped when nothing is selected.
    if (GetSelection().GetCount() > 0) {
        GetLayerManager().DrawObjects(view, true);
    }
    if (kxCadTool* tool = GetCurrentTool()) {
        tool->OnDraw(view, false);
    }
}

void kxDrawingDocument::DrawSnapGrid(kxCadImageView* view)
{
    if (const kxSnapGrid* grid = GetSnapGrid()) {
        grid->Draw(view);
    }
}

void kxDrawingDocument::DrawGuides(kxCadImageView* view)
{
    if (const kxGuideLineManager* guides = GetGuideManager()) {
        guides->Draw(view);
    }
}

int kxDrawingDocument::GetGuideCount()
{
    const kxGuideLineManager* guides = GetGuideManager();
    return guides != nullptr ? guides->GetCount() : 0;
}

bool kxDrawingDocument::AreGuidesVisible()
{
    const kxGuideLineManager* guides = GetGuideManager();
    return guides != nullptr && guides->IsVisible();
}

void kxDrawingDocument::SetGuidesVisible(bool visible, kxCadImageView* view)
{
    kxGuideLineManager* guides = GetGuideManager();
    if (guides == nullptr) {
        return;
    }
    guides->SetVisible(visible);
    if (view == nullptr) {
        return;
    }
    // Guides being shown can simply be drawn onto the present image. Hiding them needs a full
    // repaint, because what lay beneath has to be drawn again.
    if (visible) {
        guides->Draw(view);
    } else {
        view->InvalidateAll(true);
    }
}

bool kxDrawingDocument::JoinOpenVectors(kxCadImageView*, int) { return false; }
bool kxDrawingDocument::CloseOpenVector(kxCadImageView*, int) { return false; }
bool kxDrawingDocument::GroupSelection(kxCadImageView*) { return false; }
bool kxDrawingDocument::UngroupSelection(kxCadImageView*, bool) { return false; }
bool kxDrawingDocument::BreakTextIntoLines(kxCadImageView*) { return false; }
bool kxDrawingDocument::ConvertTextToCurves(kxCadImageView*) { return false; }
bool kxDrawingDocument::CopySelectionToClipboard() { return false; }
bool kxDrawingDocument::PasteFromClipboard(int) { return false; }
int kxDrawingDocument::IndexOfToolpath(const GUID&) { return -1; }
void kxDrawingDocument::EditToolpath(int) {}
void kxDrawingDocument::EditGuideProperties(kxGuideLine*, kxCadImageView*) {}

// Takes ownership of the guide. Without a manager the guide is destroyed on return and the result
// is null; otherwise the returned pointer is only a reference to a guide the manager holds, so the
// caller must not delete it.
kxGuideLine* kxDrawingDocument::AddGuideLine(std::unique_ptr<kxGuideLine> guide, kxCadImageView* view, bool redraw)
{
    kxGuideLineManager* guides = GetGuideManager();
    if (guides == nullptr) {
        return nullptr;
    }
    kxGuideLine* added = guides->AddGuide(std::move(guide));
    if (added != nullptr && redraw && view != nullptr) {
        view->InvalidateAll(true);
    }
    return added;
}

kxGuideLine* kxDrawingDocument::AddHorizontalGuide(kxCadImageView* view, const gePoint2& point)
{
    // The last argument is the guide's angle in degrees: 0 runs along x, and 90, used for the
    // vertical guide, along y.
    return AddGuideLine(std::make_unique<kxGuideLine>(point.x, point.y, 0.0), view, true);
}

kxGuideLine* kxDrawingDocument::AddVerticalGuide(kxCadImageView* view, const gePoint2& point)
{
    return AddGuideLine(std::make_unique<kxGuideLine>(point.x, point.y, 90.0), view, true);
}

// After a true result the guide pointer must not be used again. A guide the manager does not
// delete gives false and no repaint.
bool kxDrawingDocument::DeleteGuideLine(kxCadImageView* view, kxGuideLine* guide, bool redraw)
{
    kxGuideLineManager* guides = GetGuideManager();
    if (guides == nullptr || !guides->DeleteGuide(guide)) {
        return false;
    }
    if (redraw && view != nullptr) {
        view->InvalidateAll(true);
    }
    return true;
}

kxGuideLine* kxDrawingDocument::GuideAtPoint(kxCadImageView* view, const gePoint2& point)
{
    const kxGuideLineManager* guides = GetGuideManager();
    // Hidden guides cannot be picked, and without a view there is no scale to turn the pick pixels
    // into a world distance.
    if (guides == nullptr || !guides->IsVisible() || view == nullptr) {
        return nullptr;
    }
    return guides->FindNearestGuide(point, view->GetPickPixels() / view->GetScale());
}

geBox2 kxDrawingDocument::DeleteSelection() { return DeleteSelectionAs(IDS_UNDO_DELETE_VECTORS); }

// Returns the bounds the objects had, so the caller can tell which area changed; nothing is
// repainted here. With an empty selection or no view, nothing is deleted and the box is empty.
geBox2 kxDrawingDocument::DeleteSelectionAs(StringId textId)
{
    kxSelectionList& selection = GetSelection();
    if (selection.IsEmpty() || GetFirstView() == nullptr) {
        return {};
    }
    // The undo step and the bounds are both taken from the selection, so they must come before the
    // loop, which empties it.
    AddUndoState(std::make_unique<umVectorDeleteState>(textId, &selection));
    const geBox2 box = selection.GetBounds();
    kxCadLayerManager& layers = GetLayerManager();
    while (kxCadObject* object = selection.RemoveHead()) {
        // Only an object its layer gave up is ours to delete.
        if (layers.RemoveObject(object)) {
            delete object;
        }
    }
    return box;
}
