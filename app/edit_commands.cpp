// The design's selection and editing commands: Delete, the select-all
// family, Zoom Selected and the guide lines.

#include <filesystem>
#include <string_view>

#include "app/brantol_app.h"
#include "app/brantol_cad_doc.h"
#include "cad/cad_contour.h"
#include "cad/cad_layer.h"
#include "cad/cad_object_group.h"
#include "cad/guide_line.h"
#include "cad/view.h"
#include "cad/view_seams.h"
#include "core/app_message_box.h"
#include "core/contour.h"
#include "core/contour_group.h"
#include "generated/command_ids.h"
#include "generated/string_ids.h"
#include "platform/file_dialogs.h"
#include "platform/message_service.h"
#include "platform/string_table.h"
#include "text/text_block.h"

namespace {

// A closed contour of two spans that encloses less than this (square
// drawing units) goes out and back along one path: it counts as open.
constexpr double kOutAndBackArea = 1e-6;

// Shapes whose spans lie within this of each other are duplicates.
constexpr double kDuplicateToleranceMm = 0.05;
// The millimetre tolerance in inches: 0.05 / 25.4 = 0.0019685.
constexpr double kDuplicateToleranceInch = 0.001968503937;

// The border Zoom Selected leaves around what it shows (a share of its size).
constexpr double kZoomSelectedBorder = 0.05;

// Repaint margin around a deleted area, in pixels.
constexpr int kDeletedAreaMargin = 10;

bool isOutAndBack(vdContour& contour) { return contour.GetSpanCount() == 2 && contour.GetAbsoluteArea() < kOutAndBackArea; }

}  // namespace

// Climbs from the object's own runtime class through its bases, so a class derived from the
// outline matches too. A null object starts with no class and gives false.
bool BrantolCadDoc::IsToolpathOutline(const kxCadObject* object)
{
    // The outline of imported toolpaths is a kind of group known by its
    // class name, so the selection rules hold for it wherever it is made.
    for (const RuntimeClass* type = object != nullptr ? object->GetRuntimeClass() : nullptr; type != nullptr;
         type = type->base) {
        // The string_view makes this compare characters; two plain character pointers would
        // compare by address.
        if (std::string_view(type->name) == "kxCadToolpathOutline") {
            return true;
        }
    }
    return false;
}

void BrantolCadDoc::updateSelectionPane()
{
    m_host.UpdateSelectionPane();
}

// Asks for a repaint of just the region the deleted objects covered; without a view or with an
// empty box there is nothing to repaint.
void BrantolCadDoc::invalidateDeletedArea(const geBox2& deleted)
{
    kxCadImageView* view = GetFirstView();
    if (view == nullptr || deleted.IsEmpty()) {
        return;
    }
    // The reach of the marks is given in pixels, and dividing by the view's scale turns it into
    // drawing units: 5 pick pixels at scale 2 widen the box by 2 * 5 / 2 = 5 units.
    geBox2 box = deleted;
    // Selection marks and handles reach beyond the objects' own bounds.
    box.Inflate(2.0 * view->GetPickPixels() / view->GetScale());
    view->InvalidateWorldBox(box, kDeletedAreaMargin);
}

void BrantolCadDoc::DeleteSelectedObjects()
{
    if (m_selection.IsEmpty() || GetFirstView() == nullptr) {
        return;
    }
    // The deletion hands back the box of what it removed, so the repaint is requested once the
    // objects are gone.
    invalidateDeletedArea(DeleteSelectionAs(IDS_UNDO_DELETE));
    updateSelectionPane();
}

// Replaces the selection with the objects on visible, unlocked layers that pass the three
// switches. Images and toolpath previews are left out whatever the switches say. The change notice
// goes out once after the loop, and the selection pane is not updated here.
void BrantolCadDoc::SelectAllFiltered(bool includeText, bool includeGroups, bool includeOutlines)
{
    m_selection.DeselectAll();
    for (kxCadLayer* layer : m_layers.GetLayers()) {
        if (!layer->IsVisible() || layer->IsLocked()) {
            continue;
        }
        for (kxCadObject* object : layer->GetObjects().GetObjects()) {
            if (object->IsImage() || object->GetPreviewToolpathId() != nullptr) {
                continue;
            }
            if (dynamic_cast<txtBlock*>(object) != nullptr && !includeText) {
                continue;
            }
            // An outline that is a group needs both switches: with includeGroups true and
            // includeOutlines false, plain groups are taken and outlines skipped.
            if (dynamic_cast<kxCadObjectGroup*>(object) != nullptr &&
                (!includeGroups || (IsToolpathOutline(object) && !includeOutlines))) {
                continue;
            }
            m_selection.AddObject(object, true, true);
        }
    }
    m_selection.NotifyChanged();
    InvalidateFirstView();
}

void BrantolCadDoc::SelectAllVectors()
{
    SelectAllFiltered(true, true, true);
    updateSelectionPane();
}

void BrantolCadDoc::SelectAllOpenVectors()
{
    m_selection.DeselectAll();
    for (kxCadLayer* layer : m_layers.GetLayers()) {
        if (!layer->IsVisible() || layer->IsLocked()) {
            continue;
        }
        for (kxCadObject* object : layer->GetObjects().GetObjects()) {
            auto* contour = dynamic_cast<kxCadContour*>(object);
            // An object that is no kxCadContour, or has no contour data, leaves shape null and is
            // passed over.
            vdContour* shape = contour != nullptr ? contour->GetContour() : nullptr;
            if (shape != nullptr && (!shape->IsClosed() || isOutAndBack(*shape))) {
                m_selection.AddObject(object, true, true);
            }
        }
    }
    if (m_selection.IsEmpty()) {
        // What was selected before is no longer: the marks go first.
        InvalidateFirstView();
        updateSelectionPane();
        showPlainMessage(appString(IDS_NO_OPEN_VECTORS));
        return;
    }
    m_selection.NotifyChanged();
    InvalidateFirstView();
    updateSelectionPane();
}

// Marks every candidate, lets RemoveDuplicates thin a contour group made from that selection, then
// unmarks the survivors, so the marks that remain are on the surplus copies. With equal squares A,
// B and C the group keeps A, and B and C end up selected; deleting the selection then leaves one
// of each shape.
void BrantolCadDoc::SelectAllDuplicateVectors()
{
    SelectAllFiltered(false, false, false);
    std::unique_ptr<vdContourGroup> group = MakeSelectionContourGroup();
    // Without a group there is nothing to compare, so the candidates marked above are released
    // again.
    if (!group) {
        m_selection.DeselectAll();
        InvalidateFirstView();
        return;
    }
    const int before = group->GetCount();
    group->RemoveDuplicates(isMetric() ? kDuplicateToleranceMm : kDuplicateToleranceInch);
    // The group is thinned in place, so an unchanged count means no duplicate was found.
    if (group->GetCount() == before) {
        showPlainMessage(appString(IDS_NO_DUPLICATE_VECTORS));
        m_selection.DeselectAll();
        InvalidateFirstView();
        return;
    }
    // What is left is the first of every shape: those lose their mark, and
    // the later copies, still marked, become the selection.
    const kxCadObjectIndex index(m_layers);
    for (const vdContour* first : group->GetContours()) {
        // A contour in the group is matched to its drawing object by GUID; one that finds no
        // object is skipped.
        if (kxCadObject* object = index.Find(first->GetGuid())) {
            object->SetFlag(kxFlagSelected, false);
        }
    }
    // The flags must survive the emptying of the list, because the scan below rebuilds the
    // selection from IsSelected alone.
    m_selection.RemoveAllKeepFlags();
    for (kxCadLayer* layer : m_layers.GetLayers()) {
        for (kxCadObject* object : layer->GetObjects().GetObjects()) {
            if (object->IsSelected()) {
                m_selection.AddObject(object, true, true);
            }
        }
    }
    m_selection.NotifyChanged();
    group.reset();
    InvalidateFirstView();
    updateSelectionPane();
}

// With add true the present selection is kept and extended, otherwise it is replaced. Text and
// ordinary groups are taken, but images, previews and toolpath outlines are not. A hidden or
// locked active layer contributes nothing, though with add false the old selection is still
// cleared.
void BrantolCadDoc::SelectAllOnActiveLayer(bool add)
{
    if (!add) {
        m_selection.DeselectAll();
    }
    kxCadLayer* layer = m_layers.GetActiveLayer();
    if (layer != nullptr && layer->IsVisible() && !layer->IsLocked()) {
        for (kxCadObject* object : layer->GetObjects().GetObjects()) {
            // The IsSelected test keeps an object from being added a second time when the
            // selection is extended.
            if (!object->IsImage() && object->GetPreviewToolpathId() == nullptr && !IsToolpathOutline(object) &&
                !object->IsSelected()) {
                m_selection.AddObject(object, true, true);
            }
        }
    }
    m_selection.NotifyChanged();
    InvalidateFirstView();
    updateSelectionPane();
}

// Frames the bounds of the selection, or the material when nothing is selected, with the same
// border of 0.05.
void BrantolCadDoc::ZoomSelected()
{
    kxCadImageView* view = GetFirstView();
    if (view == nullptr) {
        return;
    }
    if (!m_selection.IsEmpty()) {
        view->ZoomToBox(m_selection.GetBounds(), kZoomSelectedBorder);
    } else {
        ZoomToMaterial(kZoomSelectedBorder);
    }
}

// Extends the base version so that the design counts as modified, but only when a guide was really
// added. Ownership of the guide passes to the base call.
kxGuideLine* BrantolCadDoc::AddGuideLine(std::unique_ptr<kxGuideLine> guide, kxCadImageView* view, bool redraw)
{
    kxGuideLine* added = kxDrawingDocument::AddGuideLine(std::move(guide), view, redraw);
    if (added != nullptr) {
        m_modified = true;
    }
    return added;
}

// The modified flag is set only after the base class reports success, so a refused deletion leaves
// it as it was.
bool BrantolCadDoc::DeleteGuideLine(kxCadImageView* view, kxGuideLine* guide, bool redraw)
{
    if (!kxDrawingDocument::DeleteGuideLine(view, guide, redraw)) {
        return false;
    }
    m_modified = true;
    return true;
}

void BrantolCadDoc::DeleteGuideAt(kxCadImageView* view, const gePoint2& point)
{
    // No guide at the point gives null, and nothing is deleted.
    if (kxGuideLine* guide = SnapToGuides(view, point)) {
        DeleteGuideLine(view, guide, true);
    }
}

void BrantolCadDoc::DeleteAllGuides()
{
    if (!m_guides) {
        return;
    }
    // Tested before the loop empties the set, so clearing a set without guides does not mark the
    // design modified.
    if (m_guides->GetCount() > 0) {
        m_modified = true;
    }
    // Takes the last guide and asks for the count again each time, so three guides go in the order
    // 2, 1, 0. The loop ends only because DeleteGuide shortens the set.
    while (m_guides->GetCount() > 0) {
        m_guides->DeleteGuide(m_guides->GetGuide(m_guides->GetCount() - 1));
    }
    InvalidateFirstView();
}

namespace {

// Ties an export kind to its command, dialog filter and extension, so that command set-up and
// export read the same table.
struct VectorExport {
    VectorExportKind kind;
    CommandId command;
    StringId filter;
    const char* extension;
};

const VectorExport kVectorExports[] = {
    {VectorExportKind::Eps, ID_EXPORT_EPS, IDS_EXPORT_EPS_FILTER, ".eps"},
    {VectorExportKind::Ai, ID_EXPORT_AI, IDS_EXPORT_AI_FILTER, ".ai"},
    {VectorExportKind::Dxf, ID_EXPORT_DXF, IDS_EXPORT_DXF_FILTER, ".dxf"},
};

// The reference points into the static table and stays valid after the call. A kind without an
// entry falls back to the first one, EPS.
const VectorExport& vectorExportOf(VectorExportKind kind)
{
    for (const VectorExport& entry : kVectorExports) {
        if (entry.kind == kind) {
            return entry;
        }
    }
    return kVectorExports[0];
}

}  // namespace

// Asks for a file name, completes it and hands the selection to the host's exporter. Cancel or an
// empty name ends quietly, while a failed export is reported to the user.
void BrantolCadDoc::ExportSelection(VectorExportKind kind)
{
    if (m_selection.IsEmpty() || m_host.exporter == nullptr) {
        return;
    }
    const VectorExport& entry = vectorExportOf(kind);
    FileDialogRequest request;
    request.filter = QtFileFilter(appString(entry.filter));
    // Exporting "/jobs/sign.dqz" as DXF proposes "/jobs/sign.dxf", beside the design. A design
    // without a path proposes its bare title.
    if (!m_path.empty()) {
        request.defaultName = std::filesystem::path(m_path).replace_extension(entry.extension).string();
    } else {
        request.defaultName = m_title;
    }
    std::optional<std::string> path = utGetSaveFileName(request);
    if (!path || path->empty()) {
        return;
    }
    // A name typed without an extension gets the kind's.
    if (!std::filesystem::path(*path).has_extension()) {
        *path += entry.extension;
    }
    if (!m_host.exporter->ExportSelection(*this, kind, *path)) {
        std::string text = appString(IDS_EXPORT_FAILED);
        // Only the first placeholder is replaced, and a text without one is shown unchanged.
        if (const size_t at = text.find("%s"); at != std::string::npos) {
            text.replace(at, 2, *path);
        }
        AppMessageBox(text, MB_OK);
    }
}

// Fills the design's command map with handlers and their enabling tests. The lambdas hold this, so
// the map must not be used after the design is gone. Selection, exporter and clipboard are
// examined each time a test runs, not once at set-up.
void BrantolCadDoc::installEditCommands()
{
    const auto selectionNotEmpty = [this](CommandState& state) { state.enabled = !m_selection.IsEmpty(); };
    m_commands.OnCommand(ID_DELETE, [this] { DeleteSelectedObjects(); });
    m_commands.OnUpdate(ID_DELETE, selectionNotEmpty);
    m_commands.OnCommand(ID_EDIT_COPY, [this] { CopySelectionToClipboard(); });
    m_commands.OnUpdate(ID_EDIT_COPY, selectionNotEmpty);
    m_commands.OnCommand(ID_EDIT_CUT, [this] { CutSelection(); });
    m_commands.OnUpdate(ID_EDIT_CUT, selectionNotEmpty);
    m_commands.OnCommand(ID_EDIT_PASTE, [this] { OnEditPaste(); });
    m_commands.OnUpdate(ID_EDIT_PASTE, [](CommandState& state) { state.enabled = IsClipboardFormatAvailable(); });
    m_commands.OnCommand(ID_IMPORT_BITMAP, [this] { OnImportBitmap(); });
    // An empty hook cannot make a bitmap, so the command stays disabled until one is set.
    m_commands.OnUpdate(ID_IMPORT_BITMAP, [](CommandState& state) { state.enabled = static_cast<bool>(makeBitmapHook); });
    // Exporting writes a file and leaves the design as it is.
    for (const VectorExport& entry : kVectorExports) {
        // Copied so that each handler holds its own kind by value.
        const VectorExportKind kind = entry.kind;
        m_commands.OnCommand(entry.command, [this, kind] { ExportSelection(kind); });
        m_commands.OnUpdate(entry.command, [this](CommandState& state) {
            state.enabled = !m_selection.IsEmpty() && m_host.exporter != nullptr;
        });
    }

    // Selecting only changes what is marked, so it may run while a computation
    // does (the records say ViewOnly).
    m_commands.OnCommand(ID_UNSELECT_ALL, [this] {
        ClearSelectionAndUpdate();
        InvalidateFirstView();
        updateSelectionPane();
    });
    m_commands.OnCommand(ID_SELECT_ALL_VECTORS, [this] { SelectAllVectors(); });
    m_commands.OnCommand(ID_SELECT_ALL_OPEN_VECTORS, [this] { SelectAllOpenVectors(); });
    m_commands.OnCommand(ID_SELECT_ALL_DUPLICATE_VECTORS, [this] { SelectAllDuplicateVectors(); });
    // Shift is read when the command runs: held down, it extends the selection instead of
    // replacing it.
    m_commands.OnCommand(ID_SELECT_ALL_ON_LAYER, [this] { SelectAllOnActiveLayer(kxIsShiftDown()); });
    m_commands.OnCommand(ID_ZOOM_SELECTED, [this] { ZoomSelected(); });

    m_commands.OnCommand(ID_TOGGLE_GUIDES, [this] { SetGuidesVisible(!AreGuidesVisible(), GetFirstView()); });
    m_commands.OnUpdate(ID_TOGGLE_GUIDES, [this](CommandState& state) { state.checked = AreGuidesVisible(); });
    m_commands.OnCommand(ID_DELETE_ALL_GUIDES, [this] { DeleteAllGuides(); });
}
