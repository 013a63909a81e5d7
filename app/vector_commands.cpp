// The design's commands on the structure of the selection: guide
// properties, grouping, alignment and centring, text into curves or lines,
// and rasters. Each change is one undo step; a step is recorded only once
// its result exists, so a refusal leaves neither the drawing nor the
// history changed.

#include <memory>
#include <vector>

#include <QApplication>

#include "app/brantol_cad_doc.h"
#include "cad/cad_layer.h"
#include "cad/cad_object_group.h"
#include "cad/cad_contour.h"
#include "cad/guide_line.h"
#include "cad/select_tool.h"
#include "cad/toolpath_preview.h"
#include "cad/vector_undo_states.h"
#include "cad/view.h"
#include "cad/view_seams.h"
#include "core/app_message_box.h"
#include "core/contour_group.h"
#include "generated/command_ids.h"
#include "generated/string_ids.h"
#include "offset/raster_filler.h"
#include "platform/persistent.h"
#include "platform/message_service.h"
#include "text/text_block.h"
#include "ui/guide_dialog_widget.h"

namespace {

constexpr int kRedrawMarginPixels = 10;

// The selection's objects in order, as plain pointers the loops may keep
// while the selection changes.
std::vector<kxCadObject*> selectedObjects(kxSelectionList& selection)
{
    return {selection.GetObjects().begin(), selection.GetObjects().end()};
}

// Unlinks the object from its own layer (found by its layer GUID, else by
// search); false when no layer holds it.
bool unlinkFromLayer(kxCadLayerManager& layers, kxCadObject* object)
{
    if (kxCadLayer* layer = layers.FindLayer(object->GetLayerId())) {
        if (layer->RemoveObject(object) != nullptr) {
            return true;
        }
    }
    return layers.RemoveObject(object);
}

// The active layer made visible, its monitors told when it was hidden.
kxCadLayer* visibleActiveLayer(kxCadLayerManager& layers)
{
    kxCadLayer* layer = layers.GetActiveLayer();
    if (layer != nullptr && !layer->IsVisible()) {
        layer->SetVisible(true);
        layer->NotifyChanged();
    }
    return layer;
}

}  // namespace

void BrantolCadDoc::EditGuideProperties(kxGuideLine* guide, kxCadImageView* view)
{
    if (guide == nullptr) {
        return;
    }
    uiGuidePropertiesDialogWidget dialog(guide, view, this, QApplication::activeWindow());
    dialog.exec();
}

// Moves the selected objects off their layers into one new group on the active layer, which then
// becomes the whole selection. False when there is no view, or when fewer than two objects remain
// after bitmaps and previews are dropped.
bool BrantolCadDoc::GroupSelection(kxCadImageView* view)
{
    if (view == nullptr) {
        return false;
    }
    if (const RuntimeClass* bitmap = ClassRegistry::find("kxCadBitmap")) {
        if (m_selection.RemoveKindOf(bitmap) > 0) {
            AppMessageBoxFromResource(IDS_BITMAPS_CANNOT_BE_GROUPED, MB_OK);
        }
    }
    if (m_selection.RemoveKindOf(BRANTOL_RUNTIME_CLASS(kxCadToolpathPreview)) > 0) {
        AppMessageBoxFromResource(IDS_PREVIEWS_REMOVED_FROM_SELECTION, MB_OK);
    }
    // Counted after the removals: one vector and one bitmap leave a count of 1 and are refused,
    // though the bitmap has already left the selection.
    if (m_selection.GetCount() < 2) {
        return false;
    }
    auto group = std::make_unique<kxCadObjectGroup>();
    // Built from the selection before the loop unlinks anything and before DeselectAll empties it;
    // it is given the group's id, not its pointer.
    auto state = std::make_unique<umVectorGroupState>(IDS_UNDO_GROUP_VECTORS, group->GetId(), &m_selection);
    for (kxCadObject* object : selectedObjects(m_selection)) {
        const GUID layerId = object->GetLayerId();
        if (unlinkFromLayer(m_layers, object) && !group->AddObject(object)) {
            // Refused: the object stays on its own layer, outside the group.
            kxCadLayer* home = m_layers.FindLayer(layerId);
            (home != nullptr ? home : m_layers.GetActiveLayer())->AddObject(object);
        }
    }
    view->AddUndoState(std::move(state));
    m_selection.DeselectAll();
    kxCadLayer* layer = visibleActiveLayer(m_layers);
    kxCadObjectGroup* added = group.release();
    layer->AddObject(added);
    m_selection.AddObject(added);
    view->InvalidateWorldBox(added->GetBounds(), kRedrawMarginPixels);
    return true;
}

// Dissolves each selected group onto the active layer, whatever layer the group was on, and adds
// the freed objects to what is still selected. The all flag goes both to Ungroup and to its undo
// state, so the two must agree.
bool BrantolCadDoc::UngroupSelection(kxCadImageView* view, bool all)
{
    kxCadLayer* layer = m_layers.GetActiveLayer();
    if (view == nullptr || layer == nullptr || m_selection.IsEmpty() ||
        !m_selection.ContainsKindOf(BRANTOL_RUNTIME_CLASS(kxCadObjectGroup), false)) {
        return false;
    }
    const StringId text = all ? IDS_UNDO_UNGROUP_ALL : IDS_UNDO_UNGROUP_VECTORS;
    umUndoBatch batch(*view, text);
    // Non-owning: the freed objects belong to the layer, and this list just remembers them for
    // selecting once the batch is closed.
    kxCadObjectList freed(false);
    for (kxCadObject* object : selectedObjects(m_selection)) {
        auto* group = dynamic_cast<kxCadObjectGroup*>(object);
        if (group == nullptr) {
            continue;
        }
        m_selection.RemoveObject(group);
        // Recorded while the group still has its members; after Ungroup succeeds the group itself
        // is unlinked and deleted.
        view->AddUndoState(std::make_unique<umVectorUnGroupState>(IDS_UNDO_UNGROUP_VECTORS, group, all));
        if (group->Ungroup(layer, all, &freed)) {
            unlinkFromLayer(m_layers, group);
            delete group;
        }
    }
    batch.Close();
    for (kxCadObject* object : freed.GetObjects()) {
        m_selection.AddObject(object);
    }
    view->InvalidateWorldBox(m_selection.GetBounds(), kRedrawMarginPixels);
    return true;
}

// Kinds 0 to 2 centre in the material; the others align the rest of the selection to a reference,
// its first or last object. One common shift is applied, so the moved objects keep their places
// relative to each other.
void BrantolCadDoc::AlignSelection(int kind, bool referenceFirst)
{
    // Kind 0 centres on both axes, 1 on X alone and 2 on Y alone: for 1, kind != 2 is true and
    // kind != 1 is false.
    if (kind >= 0 && kind <= 2) {
        CenterSelectionInMaterial(kind != 2, kind != 1);
        return;
    }
    if (m_selection.GetCount() < 2) {
        return;
    }
    kxCadObject* reference = referenceFirst ? m_selection.GetHead() : m_selection.GetTail();
    const geBox2 q = reference->GetBounds();
    geBox2 r;
    for (kxCadObject* object : m_selection.GetObjects()) {
        if (object != reference) {
            r.Extend(object->GetBounds());
        }
    }
    if (q.IsEmpty() || r.IsEmpty()) {
        return;
    }
    double dx = 0.0;
    double dy = 0.0;
    // The shift is q minus r: with the reference's left edge at 10 and the others' at 25, kind 4
    // moves them by -15 in X. Y grows upwards, so the top edge is maxY. An unlisted kind returns
    // before anything has changed.
    switch (kind) {
    case 3:
        dx = q.Centre().x - r.Centre().x;
        dy = q.Centre().y - r.Centre().y;
        break;
    case 4:
        dx = q.minX - r.minX;
        break;
    case 5:
        dx = q.maxX - r.maxX;
        break;
    case 6:
        dy = q.maxY - r.maxY;
        break;
    case 7:
        dy = q.minY - r.minY;
        break;
    case 12:
        dx = q.Centre().x - r.Centre().x;
        break;
    case 13:
        dy = q.Centre().y - r.Centre().y;
        break;
    default:
        return;
    }
    // The reference stays where it is: the others move as one block.
    m_selection.RemoveObject(reference, true);
    const geMatrix3 move = geMatrix3::Translation({dx, dy});
    // The move and its undo record are both made while the reference is out of the selection; it
    // is put back afterwards.
    m_selection.TransformAll(move);
    AddUndoState(umVectorTransformState::Create(IDS_UNDO_ALIGN_VECTORS, &m_selection, move));
    m_selection.AddObject(reference, !referenceFirst);
    InvalidateFirstView();
}

void BrantolCadDoc::CenterSelectionInMaterial(bool centreX, bool centreY)
{
    const geBox2 selected = m_selection.GetBounds();
    const geBox2 material = GetMaterialBox();
    // Without a material there is nothing to centre in.
    if (selected.IsEmpty() || material.IsEmpty()) {
        return;
    }
    // An axis not asked for gets a shift of 0. With the material centred at X 300 and the
    // selection at X 120, centreX gives a dx of 180.
    const double dx = centreX ? material.Centre().x - selected.Centre().x : 0.0;
    const double dy = centreY ? material.Centre().y - selected.Centre().y : 0.0;
    const geMatrix3 move = geMatrix3::Translation({dx, dy});
    m_selection.TransformAll(move);
    AddUndoState(umVectorTransformState::Create(IDS_UNDO_ALIGN_VECTORS, &m_selection, move));
    if (IsToolActive("kxHandleEditTool")) {
        SelectSelectTool(0, false);
    }
    InvalidateFirstView();
}

// Takes ownership of made, which ends up on a layer or is deleted here. The selected sources are
// deleted and the new object goes on the given layer if it is found, else on the active one. A
// null made is refused before anything has changed.
bool BrantolCadDoc::replaceSelectionWith(kxCadImageView* view, kxCadObject* made, const GUID& sourceLayer,
                                         StringId textId)
{
    if (made == nullptr) {
        return false;
    }
    kxCadLayer* layer = m_layers.FindLayer(sourceLayer);
    if (layer == nullptr) {
        layer = m_layers.GetActiveLayer();
    }
    if (layer == nullptr) {
        // The sources stay as they are.
        delete made;
        return false;
    }
    if (!layer->IsVisible()) {
        layer->SetVisible(true);
        layer->NotifyChanged();
    }
    umUndoBatch batch(*this, textId);
    // Taken before the sources go, then extended by the new object, so that the places of both are
    // repainted.
    geBox2 area = m_selection.GetBounds();
    DeleteSelection();
    layer->AddObject(made);
    AddUndoState(std::make_unique<umVectorCreateState>(textId, made));
    batch.Close();
    m_selection.AddObject(made);
    area.Extend(m_selection.GetBounds());
    if (view != nullptr) {
        view->InvalidateWorldBox(area, kRedrawMarginPixels);
    }
    return true;
}

// Picks the end of each contour to join at: s0 and s1 are the first's start and end, r0 and r1 the
// second's. In the result, true stands for the start.
kxJoinEnds kxChooseJoinEnds(const gePoint2& s0, const gePoint2& s1, const gePoint2& r0, const gePoint2& r1)
{
    const auto squared = [](const gePoint2& a, const gePoint2& b) {
        return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
    };
    // Squared distances rank the same way as true ones, with no root needed. For s0 (0,0), s1
    // (10,0), r0 (11,0) and r1 (20,0), u is 121, t 400, v 1 and w 100, so v wins and the first's
    // end meets the second's start.
    const double t = squared(r1, s0);
    const double u = squared(r0, s0);
    const double v = squared(r0, s1);
    const double w = squared(r1, s1);
    // The nearest pair; of pairs equally near, the later in this order:
    // start-start, start-end, end-start, end-end. Testing the pairs only
    // against each other with strict comparisons would let a tie fall
    // through to end-end even when that pair is the farthest.
    const kxJoinEnds order[] = {{true, true}, {true, false}, {false, true}, {false, false}};
    const double distances[] = {u, t, v, w};
    int best = 0;
    for (int i = 1; i < 4; ++i) {
        if (distances[i] <= distances[best]) {
            best = i;
        }
    }
    return order[best];
}

bool BrantolCadDoc::JoinOpenVectors(kxCadImageView* view, int mode)
{
    if (!SelectionIsTwoOpenContours(m_selection)) {
        return false;
    }
    auto* first = dynamic_cast<kxCadContour*>(m_selection.GetHead());
    auto* second = dynamic_cast<kxCadContour*>(m_selection.GetTail());
    if (first == nullptr || second == nullptr) {
        return false;
    }
    const kxJoinEnds ends = kxChooseJoinEnds(first->GetStartPoint(), first->GetEndPoint(), second->GetStartPoint(),
                                             second->GetEndPoint());
    // Joining at the first's start walks it backwards; at the second's start forwards.
    kxCadContour* joined = first->JoinWith(*second, ends.firstAtStart, ends.secondAtStart, mode);
    return replaceSelectionWith(view, joined, first->GetLayerId(), IDS_UNDO_JOIN_OPEN_VECTORS);
}

bool BrantolCadDoc::CloseOpenVector(kxCadImageView* view, int mode)
{
    if (!SelectionIsSingleOpenContour(m_selection)) {
        return false;
    }
    auto* source = dynamic_cast<kxCadContour*>(m_selection.GetHead());
    if (source == nullptr) {
        return false;
    }
    return replaceSelectionWith(view, source->CloseWith(mode), source->GetLayerId(), IDS_UNDO_CLOSE_OPEN_VECTOR);
}

// Gathers the outlines of the selected text blocks into one group, then puts them on the active
// layer in a single call. Other selected objects are left alone and stay selected beside the new
// curves.
bool BrantolCadDoc::ConvertTextToCurves(kxCadImageView* view)
{
    if (view == nullptr || m_selection.IsEmpty() || !m_selection.ContainsKindOf(BRANTOL_RUNTIME_CLASS(txtBlock), false)) {
        return false;
    }
    auto outlines = std::make_unique<vdContourGroup>(true);
    umUndoBatch batch(*view, IDS_UNDO_CONVERT_TO_CURVES);
    for (kxCadObject* object : selectedObjects(m_selection)) {
        auto* text = dynamic_cast<txtBlock*>(object);
        if (text == nullptr) {
            continue;
        }
        m_selection.RemoveObject(text);
        AddUndoState(std::make_unique<umVectorDeleteState>(IDS_UNDO_CONVERT_TO_CURVES, text));
        text->AppendContours(*outlines, DefaultTolerance(), nullptr);
        unlinkFromLayer(m_layers, text);
        delete text;
    }
    kxCadObjectList made(false);
    AddContoursToActiveLayer(outlines.release(), false, true, IDS_UNDO_CONVERT_TO_CURVES, &made);
    batch.Close();
    for (kxCadObject* object : made.GetObjects()) {
        m_selection.AddObject(object);
    }
    view->InvalidateWorldBox(m_selection.GetBounds(), kRedrawMarginPixels);
    return true;
}

void BrantolCadDoc::OnConvertTextToCurves()
{
    if (!m_selection.ContainsKindOf(BRANTOL_RUNTIME_CLASS(txtBlock), false)) {
        AppMessageBoxFromResource(IDS_NO_TEXT_SELECTED, MB_OK);
        return;
    }
    ConvertTextToCurves(GetFirstView());
}

// Replaces each selected block of several lines by the objects SplitIntoLines makes of it, on the
// active layer. True also when no block has more than one line; false means no view or no text
// selected. The new lines are not added to the selection.
bool BrantolCadDoc::BreakTextIntoLines(kxCadImageView* view)
{
    if (view == nullptr || m_selection.IsEmpty() || !m_selection.ContainsKindOf(BRANTOL_RUNTIME_CLASS(txtBlock), false)) {
        return false;
    }
    // Collected first, because the loop that splits them takes blocks out of the selection.
    std::vector<txtBlock*> blocks;
    for (kxCadObject* object : m_selection.GetObjects()) {
        auto* text = dynamic_cast<txtBlock*>(object);
        if (text != nullptr && text->GetLineCount() > 1) {
            blocks.push_back(text);
        }
    }
    // Blocks of one line stay as they are; with none to break nothing is recorded.
    if (blocks.empty()) {
        return true;
    }
    umUndoBatch batch(*view, IDS_UNDO_TEXT_TO_LINES);
    kxCadLayer* layer = visibleActiveLayer(m_layers);
    kxCadObjectList made(false);
    for (txtBlock* text : blocks) {
        m_selection.RemoveObject(text);
        AddUndoState(std::make_unique<umVectorDeleteState>(IDS_UNDO_TEXT_TO_LINES, text));
        std::unique_ptr<kxCadObjectList> lines(text->SplitIntoLines());
        if (lines) {
            // The layer takes the lines over, so the list must let go of them or they would be
            // deleted with it at the end of this pass.
            lines->SetOwning(false);
            for (kxCadObject* line : lines->GetObjects()) {
                layer->AddObject(line);
                made.AddTail(line);
            }
        }
        unlinkFromLayer(m_layers, text);
        delete text;
    }
    // One create state covers the lines of all the split blocks, so it waits until the loop is
    // done.
    AddUndoState(std::make_unique<umVectorCreateState>(IDS_UNDO_TEXT_TO_LINES, &made));
    batch.Close();
    view->InvalidateAll(true);
    return true;
}

// Fills the closed areas of the selection with a raster; true when vectors were added. Open and
// empty contours are dropped first, and if none remain nothing is made. The sources stay in place,
// and a repaint is asked for either way.
bool BrantolCadDoc::CreateRasterFromSelection(double spacing, double angleDeg, double tolerance)
{
    if (m_selection.IsEmpty()) {
        return false;
    }
    auto shapes = std::make_unique<vdContourGroup>(true);
    for (kxCadObject* object : m_selection.GetObjects()) {
        object->AppendContours(*shapes, tolerance, nullptr);
    }
    shapes->RemoveOpenAndEmptyAreas();
    bool made = false;
    if (!shapes->IsEmpty()) {
        // The filler is given a plain pointer, so shapes must outlive it; the raster it returns is
        // a separate group, handed over below.
        vrRasterFiller filler(shapes.get(), tolerance);
        if (vdContourGroup* raster = filler.CreateRaster(spacing, angleDeg)) {
            made = AddContoursToActiveLayer(raster, true, true, IDS_UNDO_CREATE_VECTORS) != nullptr;
        }
    }
    if (m_host.views != nullptr) {
        m_host.views->InvalidateAllViews();
    } else {
        InvalidateFirstView();
    }
    return made;
}

void BrantolCadDoc::installVectorCommands()
{
    m_commands.OnCommand(ID_UNGROUP_VECTORS, [this] { UngroupSelection(GetFirstView(), kxIsShiftDown()); });
    m_commands.OnCommand(ID_CONVERT_TEXT_TO_CURVES, [this] { OnConvertTextToCurves(); });
    // The numbers must match the cases in AlignSelection. These commands pass referenceFirst as
    // false, so the last object of the selection is the reference.
    const std::pair<CommandId, int> aligns[] = {
        {ID_ALIGN_CENTRE, 3}, {ID_ALIGN_LEFT, 4},          {ID_ALIGN_RIGHT, 5},        {ID_ALIGN_TOP, 6},
        {ID_ALIGN_BOTTOM, 7}, {ID_CENTRE_HORIZONTALLY, 12}, {ID_CENTRE_VERTICALLY, 13},
    };
    for (const auto& [id, kind] : aligns) {
        // Writing kind = kind makes a copy: a structured binding cannot be captured plainly before
        // C++20, and the array is gone by the time the command runs.
        m_commands.OnCommand(id, [this, kind = kind] { AlignSelection(kind, false); });
    }
    const std::pair<CommandId, std::pair<bool, bool>> centres[] = {
        {ID_CENTRE_SELECTION_IN_MATERIAL, {true, true}},
        {ID_CENTRE_IN_MATERIAL, {true, true}},
        {ID_CENTRE_X_IN_MATERIAL, {true, false}},
        {ID_CENTRE_Y_IN_MATERIAL, {false, true}},
    };
    for (const auto& [id, axes] : centres) {
        m_commands.OnCommand(id, [this, axes = axes] { CenterSelectionInMaterial(axes.first, axes.second); });
    }
    // In drawing units whatever the job's unit.
    m_commands.OnCommand(ID_CREATE_RASTER, [this] { CreateRasterFromSelection(1.0, 30.0, 0.1); });
}
