/*
 * Implements the design document, the ways of opening and creating one, and the bridge that lets a
 * document reach the application without naming it. Commands arrive through handlers the
 * constructor registers; they switch tools, open panel forms or change objects in the layers,
 * while the selection list only points at those objects. Changes that can be undone go through
 * AddUndoState, which also marks the design modified. Requests to the outside (job, views, panels,
 * files, export) go through the host, whose pointers may each be null, so a document also works
 * without a window. In the running program BrantolCadDocHostFor fills all of them with one adapter
 * around the application object.
 */
#include "app/brantol_cad_doc.h"

#include <cmath>
#include <filesystem>

#include "app/brantol_app.h"
#include "app/doc_file_commands.h"
#include "cad/cad_contour.h"
#include "cad/cad_layer.h"
#include "cad/cad_object_group.h"
#include "cad/toolpath_outline.h"
#include "cad/draw_tool.h"
#include "cad/entity_group_drawing.h"
#include "cad/guide_line.h"
#include "cad/handle_edit_tool.h"
#include "cad/measure_tool.h"
#include "cad/pan_zoom_tool.h"
#include "cad/select_tool.h"
#include "cad/txt_entry_tool.h"
#include "cad/tab_tool.h"
#include "text/auto_layout.h"
#include "text/text_block.h"
#include "cad/snap_grid.h"
#include "cad/vector_undo_states.h"
#include "cad/view.h"
#include "core/app_message_box.h"
#include "core/app_profile.h"
#include "core/contour_group.h"
#include "core/entity_group.h"
#include "generated/command_ids.h"
#include "generated/dialog_ids.h"
#include "generated/string_ids.h"
#include "machining/material_block.h"
#include "machining/toolpath.h"
#include "machining/tool_shapes.h"
#include "platform/message_service.h"
#include "platform/string_table.h"
#include "view3d/simulation_form.h"

namespace {

// Replaces only the first occurrence, and returns the text unchanged when the pattern is absent.
// With "Undo %s" and "Move" the result is "Undo Move".
std::string replaceFirst(std::string text, std::string_view what, const std::string& with)
{
    const size_t at = text.find(what);
    if (at != std::string::npos) {
        text.replace(at, what.size(), with);
    }
    return text;
}

}  // namespace

// Registers the document as a monitor of the global toolpath manager, which is how ToolpathRemoved
// is reached. The tools are given this document while it is still being built. The command
// handlers are installed last, when the tools, texts, guides and grid they may use exist.
BrantolCadDoc::BrantolCadDoc(BrantolCadDocHost host)
    : mcToolpathMonitor(&mcToolpathManager::Global()), m_host(host)
{
    // The select tool comes first, so it is current; it snaps.
    auto select = std::make_unique<kxSelectTool>("kxSelectTool", this, false, true);
    select->SetUsesSnapping(true);
    m_tools.AddTool(std::move(select));
    // The other tools are reached by name; those without a class yet come
    // with their own forms and editing modes.
    m_tools.AddTool(std::make_unique<kxHandleEditTool>(this));
    m_tools.AddTool(std::make_unique<kxDrawRectangleTool>(this, kxCursorDrawRectangle));
    m_tools.AddTool(std::make_unique<kxDrawEllipseTool>(this, kxCursorDrawEllipse));
    m_tools.AddTool(std::make_unique<kxDrawCircleTool>(this, kxCursorDrawCircle));
    m_tools.AddTool(std::make_unique<kxTxtEntryTool>(this));
    m_tools.AddTool(std::make_unique<kxToolpathTabTool>(this));
    m_tools.AddTool(std::make_unique<kxZoomTool>(this, kxCursorZoomTool));
    m_tools.AddTool(std::make_unique<kxPanTool>(this, kxCursorPanTool));
    m_tools.AddTool(std::make_unique<kxMeasureTool>(this));
    // The four texts are read once and kept, because UpdateUndo and UpdateRedo need them again at
    // each refresh of the menu state.
    m_undoText = appString(IDS_UNDO);
    m_redoText = appString(IDS_REDO);
    m_undoWithAction = appString(IDS_UNDO_WITH_ACTION);
    m_redoWithAction = appString(IDS_REDO_WITH_ACTION);
    m_guides = std::make_unique<kxGuideLineManager>();
    m_snapGrid = std::make_unique<kxSnapGrid>();
    installCommands();
    installVectorCommands();
}

// Relies on order: the selection is emptied while the objects it points to still exist, then
// guides and grid go, and the remaining members follow in reverse order of declaration.
BrantolCadDoc::~BrantolCadDoc()
{
    // The selection points into the layers: empty it before they go.
    m_selection.DeselectAll();
    m_guides.reset();
    m_snapGrid.reset();
    // The tools hold this document; they go before the layers.
}

// The previous manager is destroyed here, so a pointer to it obtained earlier must not be used
// afterwards.
void BrantolCadDoc::SetGuideManager(std::unique_ptr<kxGuideLineManager> guides) { m_guides = std::move(guides); }

void BrantolCadDoc::SetSnapGrid(std::unique_ptr<kxSnapGrid> grid) { m_snapGrid = std::move(grid); }

// Fills a fresh document: title, default material, one layer and the toolpath preview layer. The
// title is set directly, so unlike SetTitle no window title is refreshed here.
bool BrantolCadDoc::OnNewDocument()
{
    m_title = appString(IDS_UNTITLED);
    // The defaults are loaded before the material form is shown, so that the form starts from them
    // and not from the previous job's values.
    if (mcMaterialBlock* material = m_host.MaterialBlock()) {
        material->LoadDefaults("NewFileMaterialBlock");
    }
    if (m_host.panels != nullptr) {
        m_host.panels->ShowNewDesignMaterialForm();
    }
    auto* layer = new kxCadLayer(appString(IDS_LAYER_1));
    m_layers.AddLayer(layer, -1);
    m_layers.GetToolpathPreviewLayer(true);
    // Posted and not run at once, because the document has not yet been handed back to the
    // application by NewDocument.
    m_host.PostCommand(ID_ZOOM_WORKPIECE.value);
    return true;
}

// The one place where recording a change also marks the design modified. A null state is refused
// and leaves the flag alone; with a real state the flag is set whatever AddState answers.
bool BrantolCadDoc::AddUndoState(std::unique_ptr<umUndoRedoState> state)
{
    if (!state) {
        return false;
    }
    m_modified = true;
    return m_undo.AddState(std::move(state));
}

// Makes the select tool current if needed, then switches its handle mode only when it differs, so
// a repeated call causes no redraw. Any nonzero handleMode means on.
void BrantolCadDoc::SelectSelectTool(int handleMode, bool sticky)
{
    if (!IsToolActive("kxSelectTool")) {
        m_tools.SetActiveTool("kxSelectTool", GetFirstView());
    }
    // The tool is fetched again after the switch, and the cast gives null if another tool is still
    // current.
    auto* select = dynamic_cast<kxSelectTool*>(GetCurrentTool());
    if (select != nullptr && select->IsHandleMode() != (handleMode != 0)) {
        select->SetHandleMode(handleMode != 0, sticky);
        InvalidateFirstView();
    }
}

// Writes handleMode only when the current tool is a select tool. Otherwise the caller's value
// stays as it was, so it must be initialised beforehand.
bool BrantolCadDoc::IsSelectToolActive(int* handleMode)
{
    if (handleMode != nullptr) {
        if (auto* select = dynamic_cast<kxSelectTool*>(GetCurrentTool())) {
            *handleMode = select->IsHandleMode() ? 1 : 0;
        }
    }
    return IsToolActive("kxSelectTool");
}

void BrantolCadDoc::ClearSelectionAndUpdate()
{
    m_selection.DeselectAll();
    m_host.UpdateSelectionPane();
}

// Null when the host has no views or there is no drawing view yet, so callers have to check the
// result.
kxCadImageView* BrantolCadDoc::GetFirstView() { return m_host.views != nullptr ? m_host.views->FirstView() : nullptr; }

// The modified flag is cleared only after a successful save; a failed or cancelled one leaves the
// design still marked as unsaved.
bool BrantolCadDoc::SaveDesign()
{
    if (m_host.files == nullptr) {
        return false;
    }
    const bool saved = m_host.files->SaveDesign(*this);
    if (saved) {
        m_modified = false;
    }
    return saved;
}

bool BrantolCadDoc::SaveDesignAs()
{
    if (m_host.files == nullptr) {
        return false;
    }
    const bool saved = m_host.files->SaveDesignAs(*this);
    if (saved) {
        m_modified = false;
    }
    return saved;
}

void BrantolCadDoc::ActivateFirstView()
{
    if (kxCadImageView* view = GetFirstView()) {
        view->ActivateView();
        view->InvalidateAll(true);
    }
}

void BrantolCadDoc::SetTitle(std::string title)
{
    m_title = std::move(title);
    if (kxCadImageView* view = GetFirstView()) {
        view->UpdateWindowTitle();
    }
}

int BrantolCadDoc::SelectedCount() const { return m_selection.GetCount(); }

// The cast is needed because GetBounds is not a const member; the list keeps a box that
// InvalidateBounds discards.
geBox2 BrantolCadDoc::SelectionBox() const
{
    return const_cast<kxSelectionList&>(m_selection).GetBounds();
}

// Uses the file name without folder and last extension: "jobs/sign.v2.abc" gives "sign.v2". An
// empty path keeps the present title.
void BrantolCadDoc::SetTitleFromPath()
{
    if (!m_path.empty()) {
        SetTitle(std::filesystem::path(m_path).stem().string());
    }
}

// Does nothing when the tool is already current, so choosing it again does not restart it in the
// middle of its work.
void BrantolCadDoc::SetCurrentToolByName(std::string_view name)
{
    if (IsToolActive(name)) {
        return;
    }
    m_tools.SetActiveTool(name, GetFirstView());
}

namespace {

// A new, empty toolpath outline, when the program has the class.
kxCadObjectGroup* makeToolpathOutline()
{
    const RuntimeClass* outline = ClassRegistry::find("kxCadToolpathOutline");
    if (outline == nullptr || outline->create == nullptr) {
        return nullptr;
    }
    std::unique_ptr<PersistentObject> made(outline->create());
    auto* group = dynamic_cast<kxCadObjectGroup*>(made.get());
    if (group != nullptr) {
        // Ownership is given up only after the cast succeeded; an object of an unexpected class is
        // still deleted by the smart pointer.
        made.release();
    }
    return group;
}

}  // namespace

// Takes ownership of the group in every case, including the ones that answer null. Without a
// container each contour becomes its own object in the active layer and the first is returned;
// with makeGroup or makeOutline all go into one container, which is returned. If both flags are
// set the outline wins. With recordUndo false neither the undo list nor the modified flag is
// touched.
kxCadObject* BrantolCadDoc::AddContoursToActiveLayer(vdContourGroup* group, bool makeGroup, bool recordUndo,
                                                     StringId textId, kxCadObjectList* collected, bool makeOutline)
{
    if (group == nullptr) {
        return nullptr;
    }
    // Owned from here on, so each early return below also frees the contours not yet taken out.
    std::unique_ptr<vdContourGroup> owned(group);
    if (owned->IsEmpty()) {
        return nullptr;
    }
    if (textId.value == 0) {
        textId = IDS_UNDO_CREATE_VECTORS;
    }
    kxCadLayer* layer = m_layers.GetActiveLayer();
    // A hidden active layer is shown first, otherwise the new vectors would be added without
    // appearing.
    if (!layer->IsVisible()) {
        layer->SetVisible(true);
        layer->NotifyChanged();
    }
    const bool contained = makeGroup || makeOutline;
    // Nothing is added when the container cannot be had.
    std::unique_ptr<kxCadObjectGroup> container(makeOutline ? makeToolpathOutline() : nullptr);
    if (makeOutline && !container) {
        return nullptr;
    }
    // Keeps the new objects in order for the undo state or the container. It must not own them,
    // because they live on in the layer or container after this list is gone.
    kxCadObjectList made(false);
    // Each contour is removed from the group and passed to its new object, which is why the group
    // can be deleted afterwards without harming the drawing.
    while (vdContour* contour = owned->RemoveFirstContour()) {
        auto* object = new kxCadContour(contour);
        made.AddTail(object);
        if (!contained) {
            layer->AddObject(object);
            if (collected != nullptr) {
                collected->AddTail(object);
            }
        }
    }
    owned.reset();
    if (made.IsEmpty()) {
        return nullptr;
    }
    if (!contained) {
        if (recordUndo) {
            // Marks the design modified like every recorded change.
            AddUndoState(std::make_unique<umVectorCreateState>(textId, &made));
        }
        return made.GetHead();
    }
    if (!container) {
        container = std::make_unique<kxCadObjectGroup>();
    }
    for (kxCadObject* object : made.GetObjects()) {
        container->AddObject(object);
    }
    // Released just before the layer takes it. From here the layer holds the container, and the
    // undo state and the collected list merely refer to it.
    kxCadObjectGroup* added = container.release();
    layer->AddObject(added);
    if (recordUndo) {
        AddUndoState(std::make_unique<umVectorCreateState>(textId, added));
    }
    if (collected != nullptr) {
        collected->AddTail(added);
    }
    return added;
}

// Collects contours from selected objects in layer order, skipping hidden and locked layers, so a
// selection lying only on such layers gives an empty group, the message and null. An empty
// selection answers null silently and leaves allFlag32 unwritten; in the other cases the flag is
// written even when null is returned.
std::unique_ptr<vdContourGroup> BrantolCadDoc::MakeSelectionContourGroup(bool* allFlag32)
{
    if (m_selection.IsEmpty()) {
        return nullptr;
    }
    // Starts true and is handed to each object in turn, so the objects can only report through
    // this one shared value.
    bool all = true;
    auto group = std::make_unique<vdContourGroup>(true);
    const double tolerance = ContourGroupTolerance();
    for (kxCadLayer* layer : m_layers.GetLayers()) {
        if (!layer->IsVisible() || layer->IsLocked()) {
            continue;
        }
        for (kxCadObject* object : layer->GetObjects().GetObjects()) {
            if (object->IsSelected()) {
                object->AppendContours(*group, tolerance, &all);
            }
        }
    }
    if (allFlag32 != nullptr) {
        *allFlag32 = all;
    }
    if (group->IsEmpty()) {
        AppMessageBoxFromResource(IDS_NO_VECTORS_SELECTED, MB_OK);
        return nullptr;
    }
    return group;
}

// The counterpart of MakeSelectionContourGroup for a stored list of entities; it neither reads nor
// changes the selection. A null or empty list answers null without a message and without writing
// allFlag32, whereas entities that yield no contours bring up the message.
std::unique_ptr<vdContourGroup> BrantolCadDoc::MakeContourGroup(const veEntityGroup* entities, bool* allFlag32)
{
    if (entities == nullptr || entities->GetCount() == 0) {
        return nullptr;
    }
    bool all = true;
    auto group = std::make_unique<vdContourGroup>(true);
    AppendContours(*entities, this, group.get(), ContourGroupTolerance(), &all);
    if (allFlag32 != nullptr) {
        *allFlag32 = all;
    }
    if (group->IsEmpty()) {
        AppMessageBoxFromResource(IDS_NO_VECTORS_SELECTED, MB_OK);
        return nullptr;
    }
    return group;
}

// Hidden and locked layers count too. Objects with an empty box are skipped, and a drawing without
// any other objects gives an empty box, which callers have to test for.
geBox2 BrantolCadDoc::GetDrawingExtents()
{
    geBox2 extents;
    for (kxCadLayer* layer : m_layers.GetLayers()) {
        for (kxCadObject* object : layer->GetObjects().GetObjects()) {
            const geBox2& box = object->GetBounds();
            if (!box.IsEmpty()) {
                extents.Extend(box);
            }
        }
    }
    return extents;
}

// Moves the objects in every layer whether visible, locked or neither. It records no undo state
// and does not set the modified flag itself.
void BrantolCadDoc::TransformAllObjects(const geMatrix3& matrix)
{
    for (kxCadLayer* layer : m_layers.GetLayers()) {
        for (kxCadObject* object : layer->GetObjects().GetObjects()) {
            object->Transform(matrix);
        }
    }
    // The selected objects have moved as well, so the list's stored box no longer fits them.
    m_selection.InvalidateBounds();
}

// Replaces the current selection. A null group answers false and keeps the selection; an empty one
// clears it and still answers true.
bool BrantolCadDoc::SelectEntityGroup(const veEntityGroup* group)
{
    if (group == nullptr) {
        return false;
    }
    m_selection.DeselectAll();
    SelectInDocument(*group, this, true);
    InvalidateFirstView();
    return true;
}

// Answers how many objects were taken out of the selection. The pane is refreshed only when there
// was something of that class to remove.
int BrantolCadDoc::DeselectKindOf(const RuntimeClass* runtimeClass)
{
    if (!m_selection.ContainsKindOf(runtimeClass, false)) {
        return 0;
    }
    const int removed = m_selection.RemoveKindOf(runtimeClass);
    m_host.UpdateSelectionPane();
    return removed;
}

// Works only for a preview group of exactly one entity that is a toolpath outline; each failure
// answers a default GUID and leaves the drawing as it was. The copy goes to the active layer, not
// to that of the original, becomes the sole selection, and its id can be passed to
// AddToolpathIdToOutline.
GUID BrantolCadDoc::CopyToolpathOutline(const veEntityGroup& previewGroup)
{
    if (previewGroup.GetCount() != 1) {
        return GUID();
    }
    auto* outline = dynamic_cast<kxCadToolpathOutline*>(m_layers.FindObject(previewGroup.GetGuid(0)));
    if (outline == nullptr) {
        return GUID();
    }
    std::unique_ptr<kxCadToolpathOutline> copy = outline->Copy();
    if (!copy) {
        return GUID();
    }
    kxCadLayer* layer = m_layers.GetActiveLayer();
    if (!layer->IsVisible()) {
        layer->SetVisible(true);
        layer->NotifyChanged();
    }
    kxCadToolpathOutline* added = copy.release();
    layer->AddObject(added);
    AddUndoState(std::make_unique<umVectorCreateState>(IDS_UNDO_COPY_TOOLPATH_PREVIEW, added));
    m_selection.DeselectAll();
    m_selection.AddObject(added);
    InvalidateFirstView();
    return added->GetId();
}

// An id that is unknown or belongs to another kind of object is ignored.
void BrantolCadDoc::AddToolpathIdToOutline(const GUID& outlineId, const GUID& toolpathId)
{
    if (auto* outline = dynamic_cast<kxCadToolpathOutline*>(m_layers.FindObject(outlineId))) {
        outline->AddToolpathId(toolpathId);
    }
}

// Called while the toolpath still exists, since its id is read to find the previews that belong to
// it.
void BrantolCadDoc::ToolpathRemoved(mcToolpath* toolpath)
{
    if (toolpath != nullptr) {
        RemoveToolpathPreviews(toolpath->GetId(), true);
    }
}

// The block seen from above: its X and Y range without the depth. Without a material, or with an
// empty block, the box is empty.
geBox2 BrantolCadDoc::GetMaterialBox() const
{
    geBox2 box;
    const mcMaterialBlock* material = m_host.MaterialBlock();
    if (material == nullptr) {
        return box;
    }
    const geBox3& block = material->GetBox();
    if (block.IsEmpty()) {
        return box;
    }
    box.Extend(block.minX, block.minY);
    box.Extend(block.maxX, block.maxY);
    return box;
}

void BrantolCadDoc::ZoomToMaterial(double margin)
{
    kxCadImageView* view = GetFirstView();
    geBox2 box = GetMaterialBox();
    if (view == nullptr || box.IsEmpty()) {
        return;
    }
    // Takes the origin into the view as well: material from 100 to 500 in X is shown as 0 to 500.
    box.Extend(0.0, 0.0);
    view->ZoomToBox(box, margin, true);
}

// Works out a grid of square cells over the material plus a border, then asks the job for a
// simulation of that size. Without a usable block the sizes all stay zero and the job decides; a
// refusal, or a host without a job, shows the error message and answers false.
bool BrantolCadDoc::Simulate()
{
    geBox3 block;
    if (const mcMaterialBlock* material = m_host.MaterialBlock()) {
        block = material->GetBox();
    }
    int cellsX = 0;
    int cellsY = 0;
    double width = 0.0;
    double height = 0.0;
    double minX = 0.0;
    double minY = 0.0;
    // Width and height are tested because both are divisors in the cell size below.
    if (!block.IsEmpty() && block.Width() > 0.0 && block.Height() > 0.0) {
        const double w = block.Width();
        const double h = block.Height();
        double target = 1000000.0;
        switch (GetAppProfileInt("Shading", "SimulationQuality", 0)) {
        case 1:
            target = 2000000.0;
            break;
        case 2:
            target = 4000000.0;
            break;
        default:
            break;
        }
        // Square cells, about the target number over the material.
        const double cell = w / std::sqrt(target * w / h);
        // The margin in whole cells, rounded, plus two spare ones. With a cell of 0.2, a margin of
        // 10 gives 50 + 2 = 52 cells on each side, so 2000 by 500 grows to 2104 by 604.
        const int border = static_cast<int>(mcToolDepthMargin(block.Depth()) / cell + 0.5) + 2;
        cellsX = static_cast<int>(w / cell + 0.5) + 2 * border;
        cellsY = static_cast<int>(h / cell + 0.5) + 2 * border;
        // The origin moves out by the same border that is added twice to the size, which keeps
        // cells and material aligned: 52 cells of 0.2 shift it by 10.4 and widen 400 to 420.8.
        minX = block.minX - border * cell;
        minY = block.minY - border * cell;
        width = w + 2.0 * border * cell;
        height = h + 2.0 * border * cell;
    }
    if (m_host.job == nullptr || !m_host.job->CreateSimulation(cellsX, cellsY, width, height, minX, minY)) {
        showPlainMessage(appString(IDS_SIMULATE_TOOLPATH_ERROR));
        return false;
    }
    return true;
}

// Without a material block the design counts as metric, which also decides the tolerances below.
bool BrantolCadDoc::isMetric() const
{
    const mcMaterialBlock* material = m_host.MaterialBlock();
    return material == nullptr || material->InMM();
}

double BrantolCadDoc::DefaultTolerance() const { return isMetric() ? 0.001 : 0.00004; }

// Both values are the same length, 0.01 mm, given in the units of the drawing: 0.01 / 25.4 is
// 0.0003937 inches. It is ten times as coarse as the metric DefaultTolerance.
double BrantolCadDoc::ContourGroupTolerance() const { return isMetric() ? 0.01 : 0.0003937007874; }

void BrantolCadDoc::Undo() { undoRedo(true); }

void BrantolCadDoc::Redo() { undoRedo(false); }

// Shared by Undo and Redo. With nothing to step through it returns before touching the selection
// or the modified flag.
void BrantolCadDoc::undoRedo(bool undo)
{
    if (undo ? m_undo.GetUndoCount() == 0 : m_undo.GetRedoCount() == 0) {
        return;
    }
    // A step may remove objects the selection points to, so the selection is remembered as an
    // entity group, emptied, and built again from the document afterwards.
    std::unique_ptr<veEntityGroup> kept = veEntityGroupFromSelection(this);
    m_selection.DeselectAll();
    if (undo) {
        m_undo.Undo(this);
    } else {
        m_undo.Redo(this);
    }
    // The design differs from what was saved (or loaded) either way.
    m_modified = true;
    if (kept) {
        SelectInDocument(*kept, this, true);
    }
    if (m_host.views != nullptr) {
        m_host.views->InvalidateAllViews();
    } else {
        InvalidateFirstView();
    }
    // The tool is told last, when objects, selection and views already show the new state.
    if (kxCadTool* tool = GetCurrentTool()) {
        tool->OnUndoRedo(undo);
    }
}

// Enables the command while there is a state to undo and puts that state's name into its text.
// When the name is missing or empty the plain text is used, so no bare "%s" reaches the menu.
void BrantolCadDoc::UpdateUndo(CommandState& state)
{
    state.enabled = m_undo.GetUndoCount() > 0;
    const std::string* text = state.enabled ? m_undo.GetUndoText() : nullptr;
    state.text = (text != nullptr && !text->empty()) ? replaceFirst(m_undoWithAction, "%s", *text) : m_undoText;
}

void BrantolCadDoc::UpdateRedo(CommandState& state)
{
    state.enabled = m_undo.GetRedoCount() > 0;
    const std::string* text = state.enabled ? m_undo.GetRedoText() : nullptr;
    state.text = (text != nullptr && !text->empty()) ? replaceFirst(m_redoWithAction, "%s", *text) : m_redoText;
}

namespace {

// A drawing or transform form a command of the design opens.
struct DrawingFormCommand {
    CommandId command;
    const char* formClass;
    DialogId dialog;
    StringId caption;
    int iconId;
    bool rectangle;
    bool marksModified;
    // The tool the form makes current, when it has one.
    const char* tool = nullptr;
};

const DrawingFormCommand kDrawingForms[] = {
    {ID_MOVE, "MoveForm", IDD_MOVE_FORM, IDS_MOVE_SELECTION_CAPTION, IDD_MOVE_FORM.value, false, true},
    {ID_SCALE, "SizeForm", IDD_SIZE_FORM, IDS_SET_SIZE_CAPTION, IDD_SIZE_FORM.value, false, true},
    {ID_ROTATE, "RotateForm", IDD_ROTATE_FORM, IDS_ROTATE_CAPTION, IDD_ROTATE_FORM.value, false, true},
    {ID_MIRROR, "MirrorForm", IDD_MIRROR_FORM, IDS_MIRROR_CAPTION, IDD_MIRROR_FORM.value, false, true},
    {ID_JOIN_VECTORS, "JoinForm", IDD_JOIN_FORM, IDS_JOIN_VECTORS_CAPTION, IDD_JOIN_FORM.value, false, true},
    {ID_DRAW_RECTANGLE, "RectangleEllipseForm", IDD_RECTANGLE_FORM, IDS_DRAW_RECTANGLE_CAPTION,
     IDD_RECTANGLE_FORM.value, true, true, "kxDrawRectangleTool"},
    // The ellipse form's group takes the command's icon.
    {ID_DRAW_ELLIPSE, "RectangleEllipseForm", IDD_ELLIPSE_FORM, IDS_DRAW_ELLIPSE_CAPTION, ID_DRAW_ELLIPSE.value,
     false, true, "kxDrawEllipseTool"},
    // Measuring and drawing a circle leave the design as it was until they add to it.
    {ID_CENTRE_AND_RADIUS, "CCircleForm", IDD_CIRCLE_FORM, IDS_DRAW_CIRCLE_CAPTION, IDD_CIRCLE_FORM.value, false,
     false, "kxDrawCircleTool"},
    {ID_MEASURE_TOOL, "uiMeasureForm", IDD_MEASURE_FORM, IDS_MEASURE_CAPTION, IDD_MEASURE_FORM.value, false, false,
     "kxMeasureTool"},
};

}  // namespace

// With marksModified the design counts as changed as soon as the form is up, before anything is
// applied. A form that cannot be shown leaves the flag alone and answers false.
bool BrantolCadDoc::OpenDrawingForm(const std::string& formClass, const TaskPanelFormArguments& arguments,
                                    DialogId dialog, StringId caption, int iconId, bool marksModified)
{
    if (m_host.panels == nullptr || !m_host.panels->ShowDrawingForm(formClass, arguments, dialog, caption, iconId)) {
        return false;
    }
    if (marksModified) {
        // The design asking is the application's active one.
        SetModified(true);
    }
    return true;
}

// Answers -1 unless exactly one object is selected and it is a text block, 1 for automatic layout
// and 0 for plain text.
int BrantolCadDoc::GetSelectedTextLayout() const
{
    if (m_selection.GetCount() != 1) {
        return -1;
    }
    auto* block = dynamic_cast<txtBlock*>(const_cast<kxSelectionList&>(m_selection).GetHead());
    if (block == nullptr) {
        return -1;
    }
    if (!HasAutoLayoutSettings(block)) {
        // Older blocks name their role in "altdAutoLayout"; a block with
        // neither was laid out automatically.
        return block->GetBoolAttribute("altdAutoLayout", true, true) ? 1 : 0;
    }
    txtAutoLayoutSettings settings;
    std::string text;
    // The "or" binds before the "?", so settings that cannot be read count as automatic layout,
    // just like settings that say so.
    return !ReadAutoLayoutSettings(settings, block, text) || settings.autoLayout ? 1 : 0;
}

// The selected block overrides the command in both directions: the plain text command on an
// automatic block opens the automatic form, and the reverse. An answer of -1 leaves the command's
// own choice.
void BrantolCadDoc::OpenTextForm(bool autoLayoutCommand)
{
    // One selected block opens in the form that made it; otherwise the command's own form.
    const int selected = GetSelectedTextLayout();
    bool autoLayout = autoLayoutCommand;
    if (autoLayoutCommand && selected == 0) {
        autoLayout = false;
    } else if (!autoLayoutCommand && selected == 1) {
        autoLayout = true;
    }
    TaskPanelFormArguments arguments;
    arguments.autoLayout = autoLayout;
    const DialogId dialog = autoLayout ? IDD_AUTO_LAYOUT_TEXT_FORM : IDD_TEXT_FORM;
    OpenDrawingForm("uiTextAutoLayoutForm", arguments, dialog,
                    autoLayout ? IDS_AUTO_LAYOUT_TEXT_CAPTION : IDS_CREATE_TEXT_CAPTION, dialog.value, true);
}

void BrantolCadDoc::CloseDrawingPanelForm()
{
    if (m_host.panels != nullptr) {
        m_host.panels->CloseDrawingPanelForm();
    }
}

// Every handler captures this document, so the handlers must not be called once it is gone. The
// update handlers only set the enabled state and text; the work is done in the methods they sit
// beside.
void BrantolCadDoc::installCommands()
{
    m_commands.OnCommand(ID_EDIT_UNDO, [this] { Undo(); });
    m_commands.OnUpdate(ID_EDIT_UNDO, [this](CommandState& state) { UpdateUndo(state); });
    m_commands.OnCommand(ID_EDIT_REDO, [this] { Redo(); });
    m_commands.OnUpdate(ID_EDIT_REDO, [this](CommandState& state) { UpdateRedo(state); });
    // A polyline tool is not made, so nothing changes.
    m_commands.OnCommand(ID_DRAW_POLYLINE, [this] { SetCurrentToolByName("kxDrawSmoothPolylineTool"); });
    // Zoom Box and Pan only look, so they run while a computation does
    // (their records say ViewOnly).
    m_commands.OnCommand(ID_ZOOM_BOX, [this] { SetCurrentToolByName("kxZoomTool"); });
    m_commands.OnCommand(ID_PAN, [this] { SetCurrentToolByName("kxPanTool"); });

    for (const DrawingFormCommand& form : kDrawingForms) {
        // The row is captured by value, so each handler keeps its own copy after the loop has
        // moved on.
        m_commands.OnCommand(form.command, [this, form] {
            TaskPanelFormArguments arguments;
            arguments.rectangle = form.rectangle;
            // The drawing and measure forms make their tool current when they
            // open; while a form is not there, its command makes the tool current alone.
            if (!OpenDrawingForm(form.formClass, arguments, form.dialog, form.caption, form.iconId,
                                 form.marksModified) &&
                form.tool != nullptr) {
                // Reached only when the form did not open and the row names a tool. Rows such as
                // move and scale have none, so their command then does nothing.
                SetCurrentToolByName(form.tool);
            }
        });
    }
    m_commands.OnCommand(ID_DRAW_TEXT, [this] { OpenTextForm(false); });
    m_commands.OnCommand(ID_AUTO_LAYOUT_TEXT, [this] { OpenTextForm(true); });

    // Grouping and joining act on the selection with the select tool.
    m_commands.OnCommand(ID_GROUP_VECTORS, [this] { GroupSelection(GetFirstView()); });
    m_commands.OnUpdate(ID_GROUP_VECTORS, [this](CommandState& state) {
        // A group needs at least two objects, while ungrouping below needs at least one group
        // somewhere in the selection.
        state.enabled = IsToolActive("kxSelectTool") && m_selection.GetCount() >= 2;
    });
    m_commands.OnCommand(ID_UNGROUP_VECTORS, [this] { UngroupSelection(GetFirstView(), false); });
    m_commands.OnUpdate(ID_UNGROUP_VECTORS, [this](CommandState& state) {
        state.enabled = IsToolActive("kxSelectTool") && !m_selection.IsEmpty() &&
                        m_selection.ContainsKindOf(BRANTOL_RUNTIME_CLASS(kxCadObjectGroup), false);
    });
    // The number is the mode passed to JoinOpenVectors: 0 joins with a line, 1 with a smooth
    // curve, 2 by moving the end points. The closing commands below use the same numbers.
    const std::pair<CommandId, int> joins[] = {
        {ID_JOIN_WITH_LINE, 0}, {ID_JOIN_WITH_SMOOTH_CURVE, 1}, {ID_JOIN_MOVE_END_POINTS, 2}};
    for (const auto& [id, mode] : joins) {
        // The mode is copied into a capture of its own because C++17 does not allow a structured
        // binding to be captured directly.
        m_commands.OnCommand(id, [this, mode = mode] { JoinOpenVectors(GetFirstView(), mode); });
        m_commands.OnUpdate(id, [this](CommandState& state) {
            state.enabled = IsToolActive("kxSelectTool") && SelectionIsTwoOpenContours(m_selection);
        });
    }
    const std::pair<CommandId, int> closes[] = {
        {ID_CLOSE_WITH_LINE, 0}, {ID_CLOSE_WITH_SMOOTH_CURVE, 1}, {ID_CLOSE_MOVE_END_POINTS, 2}};
    for (const auto& [id, mode] : closes) {
        m_commands.OnCommand(id, [this, mode = mode] { CloseOpenVector(GetFirstView(), mode); });
        m_commands.OnUpdate(id, [this](CommandState& state) {
            state.enabled = IsToolActive("kxSelectTool") && SelectionIsSingleOpenContour(m_selection);
        });
    }
    m_commands.OnCommand(ID_CONVERT_TEXT_TO_CURVES, [this] { ConvertTextToCurves(GetFirstView()); });

    installEditCommands();
}

// The document is made first and filled by the file service. When loading fails, the half-filled
// document is destroyed here and the caller gets null, never a partial design.
std::unique_ptr<AppDocument> BrantolCadDocTemplate::OpenDocumentFile(const std::string& path)
{
    if (m_host.files == nullptr) {
        return nullptr;
    }
    auto document = std::make_unique<BrantolCadDoc>(m_host);
    if (!m_host.files->OpenDesign(*document, path)) {
        return nullptr;
    }
    return document;
}

std::unique_ptr<AppDocument> BrantolCadDocTemplate::NewDocument()
{
    auto document = std::make_unique<BrantolCadDoc>(m_host);
    if (!document->OnNewDocument()) {
        return nullptr;
    }
    return document;
}

// The forwarding methods of this class check their pointer first, so a document can call them
// without knowing which services exist. A missing service means null here and no action in the
// others.
mcMaterialBlock* BrantolCadDocHost::MaterialBlock() const { return job != nullptr ? &job->MaterialBlock() : nullptr; }

void BrantolCadDocHost::PostCommand(int id) const
{
    if (views != nullptr) {
        views->PostCommand(id);
    }
}

void BrantolCadDocHost::UpdateSelectionPane() const
{
    if (panels != nullptr) {
        panels->UpdateSelectionPane();
    }
}

void BrantolCadDocHost::Show3dView() const
{
    if (views != nullptr) {
        views->Show3dView();
    }
}

void BrantolCadDocHost::AddRecentFile(const std::string& path) const
{
    if (files != nullptr) {
        files->AddRecentFile(path);
    }
}

mcMaterialBlock& BrantolAppCadDocHost::MaterialBlock() { return m_app.JobMaterialBlock(); }

bool BrantolAppCadDocHost::CreateSimulation(int cellsX, int cellsY, double width, double height, double minX,
                                            double minY)
{
    return CSimulationForm::CreateSimulation(cellsX, cellsY, width, height, minX, minY, 0.0);
}

void BrantolAppCadDocHost::PostCommand(int id) { m_app.Router().PostCommand(id); }

// Null until the application has a frame, and also when the frame has no drawing view.
kxCadImageView* BrantolAppCadDocHost::FirstView() { return m_app.Frame() ? m_app.Frame()->DrawingView() : nullptr; }

// Redraws the drawing view alone; the 3D view is not touched here.
void BrantolAppCadDocHost::InvalidateAllViews()
{
    if (kxCadImageView* view = FirstView()) {
        view->InvalidateAll(true);
    }
}

void BrantolAppCadDocHost::Show3dView() { m_app.ShowOrCreate3dView(); }

void BrantolAppCadDocHost::UpdateSelectionPane() { m_app.UpdateSelectionPane(); }

// Shows the job material form in the start-up panel. The zoom to the drawing is handed to the form
// as its pending command and is not run here.
void BrantolAppCadDocHost::ShowNewDesignMaterialForm()
{
    if (FrameSeam* frame = m_app.Frame()) {
        frame->SetStartupPaintManager(false);
    }
    TaskPanelFormArguments arguments;
    arguments.newFileMode = true;
    arguments.pendingCommand = ID_ZOOM_TO_DRAWING.value;
    m_app.ShowPanelForm(PanelHost::Startup, "SheetForm", arguments, IDD_SHEET_FORM, IDS_JOB_MATERIAL_CAPTION,
                        IDD_SHEET_FORM.value, false);
}

bool BrantolAppCadDocHost::ShowDrawingForm(const std::string& formClass, const TaskPanelFormArguments& arguments,
                                           DialogId dialog, StringId caption, int iconId)
{
    return m_app.ShowDrawingForm(formClass, arguments, dialog, caption, iconId);
}

// The toolbars are put back only when a form really was closed; without the test they would be
// created again over the ones already showing.
void BrantolAppCadDocHost::CloseDrawingPanelForm()
{
    if (FrameSeam* frame = m_app.Frame(); frame != nullptr && frame->HostHasForm(PanelHost::Drawing)) {
        frame->CloseForm(PanelHost::Drawing);
        frame->CreateDrawingToolbars();
    }
}

void BrantolAppCadDocHost::ShowOpenedDesignLayout()
{
    m_app.CloseDrawingFormAndSetLayout(false);
    m_app.CloseDrawingForm();
}

// Used for an opened design, in the drawing panel. The form cannot be cancelled and its units can
// be changed, but changing them does not convert the drawing.
void BrantolAppCadDocHost::ShowOpenedDesignMaterialForm(bool canCentre)
{
    if (FrameSeam* frame = m_app.Frame()) {
        // Closed here because ShowPanelForm is called with closeFirst false and would leave the
        // old form in place.
        frame->CloseForm(PanelHost::Drawing);
    }
    TaskPanelFormArguments arguments;
    arguments.pendingCommand = ID_ZOOM_TO_DRAWING.value;
    arguments.canCancel = false;
    arguments.unitsChangeable = true;
    arguments.convertsDrawing = false;
    arguments.canCentre = canCentre;
    m_app.ShowPanelForm(PanelHost::Drawing, "SheetForm", arguments, IDD_SHEET_FORM, IDS_JOB_MATERIAL_CAPTION,
                        IDD_SHEET_FORM.value, false);
}

bool BrantolAppCadDocHost::SaveDesign(BrantolCadDoc& doc) { return SaveDesignFile(doc); }

bool BrantolAppCadDocHost::SaveDesignAs(BrantolCadDoc& doc) { return SaveDesignFileAs(doc); }

// The application supplies its own file host for the loading; the document passed in is filled in
// place.
bool BrantolAppCadDocHost::OpenDesign(BrantolCadDoc& doc, const std::string& path)
{
    return OpenDesignOrDrawing(doc, path, DocFileHostFor(m_app));
}

void BrantolAppCadDocHost::AddRecentFile(const std::string& path) { m_app.AddToRecentFileList(path); }

bool BrantolAppCadDocHost::ExportSelection(BrantolCadDoc& doc, VectorExportKind kind, const std::string& path)
{
    switch (kind) {
    case VectorExportKind::Eps:
        return doc.ExportSelectionToEpsFile(path);
    case VectorExportKind::Ai:
        return doc.ExportSelectionToAiFile(path);
    case VectorExportKind::Dxf:
        // DXF is the one kind that needs the CAD engine, so the export answers false while there
        // is none.
        return m_app.CadEngine() != nullptr && doc.WriteDxfFile(path, 0.0, *m_app.CadEngine());
    }
    return false;
}

// All five pointers lead to the same adapter, which the application owns and the documents only
// borrow. It has to outlive every document; BrantolApp declares m_cadDocHost before m_document, so
// as members they are destroyed in the right order.
BrantolCadDocHost BrantolCadDocHostFor(BrantolApp& app)
{
    BrantolAppCadDocHost& own = app.CadDocHost();
    BrantolCadDocHost host;
    host.job = &own;
    host.views = &own;
    host.panels = &own;
    host.files = &own;
    host.exporter = &own;
    return host;
}
