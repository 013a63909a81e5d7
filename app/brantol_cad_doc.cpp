#include "app/brantol_cad_doc.h"

#include <cmath>
#include <filesystem>

#include "app/brantol_app.h"
#include "cad/cad_contour.h"
#include "cad/cad_layer.h"
#include "cad/cad_object_group.h"
#include "cad/draw_tool.h"
#include "cad/entity_group_drawing.h"
#include "cad/guide_line.h"
#include "cad/handle_edit_tool.h"
#include "cad/measure_tool.h"
#include "cad/pan_zoom_tool.h"
#include "cad/select_tool.h"
#include "cad/snap_grid.h"
#include "cad/vector_undo_states.h"
#include "cad/view.h"
#include "core/app_message_box.h"
#include "core/app_profile.h"
#include "core/contour_group.h"
#include "core/entity_group.h"
#include "generated/command_ids.h"
#include "generated/string_ids.h"
#include "machining/material_block.h"
#include "machining/tool_shapes.h"
#include "platform/message_service.h"
#include "platform/string_table.h"
#include "view3d/simulation_form.h"

namespace {

std::string replaceFirst(std::string text, std::string_view what, const std::string& with)
{
    const size_t at = text.find(what);
    if (at != std::string::npos) {
        text.replace(at, what.size(), with);
    }
    return text;
}

}  // namespace

BrantolCadDoc::BrantolCadDoc(BrantolCadDocHost host)
    : mcToolpathMonitor(&mcToolpathManager::Global()), m_host(std::move(host))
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
    for (const char* name : {"kxTxtEntryTool", "kxToolpathTabTool"}) {
        m_tools.AddTool(std::make_unique<kxCadTool>(name, this));
    }
    m_tools.AddTool(std::make_unique<kxZoomTool>(this, kxCursorZoomTool));
    m_tools.AddTool(std::make_unique<kxPanTool>(this, kxCursorPanTool));
    m_tools.AddTool(std::make_unique<kxMeasureTool>(this));
    m_undoText = appString(IDS_UNDO);
    m_redoText = appString(IDS_REDO);
    m_undoWithAction = appString(IDS_UNDO_WITH_ACTION);
    m_redoWithAction = appString(IDS_REDO_WITH_ACTION);
    m_guides = std::make_unique<kxGuideLineManager>();
    m_snapGrid = std::make_unique<kxSnapGrid>();
    installCommands();
}

BrantolCadDoc::~BrantolCadDoc()
{
    // The selection points into the layers: empty it before they go.
    m_selection.DeselectAll();
    m_guides.reset();
    m_snapGrid.reset();
    // The tools hold this document; they go before the layers.
}

bool BrantolCadDoc::OnNewDocument()
{
    m_title = appString(IDS_UNTITLED);
    if (m_host.materialBlock) {
        m_host.materialBlock().LoadDefaults("NewFileMaterialBlock");
    }
    if (m_host.showNewDesignMaterialForm) {
        m_host.showNewDesignMaterialForm();
    }
    auto* layer = new kxCadLayer(appString(IDS_LAYER_1));
    m_layers.AddLayer(layer, -1);
    m_layers.GetToolpathPreviewLayer(true);
    if (m_host.postCommand) {
        m_host.postCommand(ID_ZOOM_WORKPIECE.value);
    }
    return true;
}

bool BrantolCadDoc::AddUndoState(std::unique_ptr<umUndoRedoState> state)
{
    if (!state) {
        return false;
    }
    m_modified = true;
    return m_undo.AddState(std::move(state));
}

void BrantolCadDoc::SelectSelectTool(int handleMode, bool sticky)
{
    if (!IsToolActive("kxSelectTool")) {
        m_tools.SetActiveTool("kxSelectTool", GetFirstView());
    }
    auto* select = dynamic_cast<kxSelectTool*>(GetCurrentTool());
    if (select != nullptr && select->IsHandleMode() != (handleMode != 0)) {
        select->SetHandleMode(handleMode != 0, sticky);
        InvalidateFirstView();
    }
}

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
    if (m_host.updateSelectionPane) {
        m_host.updateSelectionPane();
    }
}

kxCadImageView* BrantolCadDoc::GetFirstView() { return m_host.firstView ? m_host.firstView() : nullptr; }

bool BrantolCadDoc::SaveDesign()
{
    if (!saveDesign) {
        return false;
    }
    const bool saved = saveDesign(*this);
    if (saved) {
        m_modified = false;
    }
    return saved;
}

void BrantolCadDoc::ActivateFirstView()
{
    if (kxCadImageView* view = GetFirstView()) {
        view->InvalidateAll(true);
    }
}

int BrantolCadDoc::SelectedCount() const { return m_selection.GetCount(); }

geBox2 BrantolCadDoc::SelectionBox() const
{
    return const_cast<kxSelectionList&>(m_selection).GetBounds();
}

void BrantolCadDoc::SetTitleFromPath()
{
    if (!m_path.empty()) {
        m_title = std::filesystem::path(m_path).stem().string();
    }
}

void BrantolCadDoc::SetCurrentToolByName(std::string_view name)
{
    if (IsToolActive(name)) {
        return;
    }
    m_tools.SetActiveTool(name, GetFirstView());
}

kxCadObject* BrantolCadDoc::AddContoursToActiveLayer(vdContourGroup* group, bool makeGroup, bool recordUndo,
                                                     StringId textId, kxCadObjectList* collected)
{
    if (group == nullptr) {
        return nullptr;
    }
    std::unique_ptr<vdContourGroup> owned(group);
    if (owned->IsEmpty()) {
        return nullptr;
    }
    if (textId.value == 0) {
        textId = IDS_UNDO_CREATE_VECTORS;
    }
    kxCadLayer* layer = m_layers.GetActiveLayer();
    if (!layer->IsVisible()) {
        layer->SetVisible(true);
        layer->NotifyChanged();
    }
    kxCadObjectList made(false);
    while (vdContour* contour = owned->RemoveFirstContour()) {
        auto* object = new kxCadContour(contour);
        made.AddTail(object);
        if (!makeGroup) {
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
    if (!makeGroup) {
        if (recordUndo) {
            // Marks the design modified like every recorded change.
            AddUndoState(std::make_unique<umVectorCreateState>(textId, &made));
        }
        return made.GetHead();
    }
    auto* container = new kxCadObjectGroup();
    for (kxCadObject* object : made.GetObjects()) {
        container->AddObject(object);
    }
    layer->AddObject(container);
    if (recordUndo) {
        AddUndoState(std::make_unique<umVectorCreateState>(textId, container));
    }
    if (collected != nullptr) {
        collected->AddTail(container);
    }
    return container;
}

std::unique_ptr<vdContourGroup> BrantolCadDoc::MakeSelectionContourGroup(bool* allFlag32)
{
    if (m_selection.IsEmpty()) {
        return nullptr;
    }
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

geBox2 BrantolCadDoc::GetMaterialBox() const
{
    geBox2 box;
    if (!m_host.materialBlock) {
        return box;
    }
    const geBox3& block = m_host.materialBlock().GetBox();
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
    box.Extend(0.0, 0.0);
    view->ZoomToBox(box, margin);
}

bool BrantolCadDoc::Simulate()
{
    geBox3 block;
    if (m_host.materialBlock) {
        block = m_host.materialBlock().GetBox();
    }
    int cellsX = 0;
    int cellsY = 0;
    double width = 0.0;
    double height = 0.0;
    double minX = 0.0;
    double minY = 0.0;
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
        const int border = static_cast<int>(mcToolDepthMargin(block.Depth()) / cell + 0.5) + 2;
        cellsX = static_cast<int>(w / cell + 0.5) + 2 * border;
        cellsY = static_cast<int>(h / cell + 0.5) + 2 * border;
        minX = block.minX - border * cell;
        minY = block.minY - border * cell;
        width = w + 2.0 * border * cell;
        height = h + 2.0 * border * cell;
    }
    if (!m_host.createSimulation || !m_host.createSimulation(cellsX, cellsY, width, height, minX, minY)) {
        showPlainMessage(appString(IDS_SIMULATE_TOOLPATH_ERROR));
        return false;
    }
    return true;
}

bool BrantolCadDoc::isMetric() const { return !m_host.materialBlock || m_host.materialBlock().InMM(); }

double BrantolCadDoc::DefaultTolerance() const { return isMetric() ? 0.001 : 0.00004; }

double BrantolCadDoc::ContourGroupTolerance() const { return isMetric() ? 0.01 : 0.0003937007874; }

void BrantolCadDoc::Undo() { undoRedo(true); }

void BrantolCadDoc::Redo() { undoRedo(false); }

void BrantolCadDoc::undoRedo(bool undo)
{
    if (undo ? m_undo.GetUndoCount() == 0 : m_undo.GetRedoCount() == 0) {
        return;
    }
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
    if (m_host.invalidateAllViews) {
        m_host.invalidateAllViews();
    } else {
        InvalidateFirstView();
    }
    if (kxCadTool* tool = GetCurrentTool()) {
        tool->OnUndoRedo(undo);
    }
}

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

void BrantolCadDoc::installCommands()
{
    m_commands.OnCommand(ID_EDIT_UNDO, [this] { Undo(); });
    m_commands.OnUpdate(ID_EDIT_UNDO, [this](CommandState& state) { UpdateUndo(state); });
    m_commands.OnCommand(ID_EDIT_REDO, [this] { Redo(); });
    m_commands.OnUpdate(ID_EDIT_REDO, [this](CommandState& state) { UpdateRedo(state); });
    // A polyline tool is not made, so nothing changes.
    m_commands.OnCommand(ID_DRAW_POLYLINE, [this] { SetCurrentToolByName("kxDrawSmoothPolylineTool"); });
    // Zoom Box and Pan only look, so they run while a computation does.
    m_commands.OnCommand(ID_ZOOM_BOX, [this] { SetCurrentToolByName("kxZoomTool"); }, CommandTarget::Effect::ViewOnly);
    m_commands.OnCommand(ID_PAN, [this] { SetCurrentToolByName("kxPanTool"); }, CommandTarget::Effect::ViewOnly);
    // The drawing and measure forms make their tool current when they open;
    // until those forms are shown, their commands make the tool current alone.
    m_commands.OnCommand(ID_DRAW_RECTANGLE, [this] { SetCurrentToolByName("kxDrawRectangleTool"); });
    m_commands.OnCommand(ID_DRAW_ELLIPSE, [this] { SetCurrentToolByName("kxDrawEllipseTool"); });
    m_commands.OnCommand(ID_CENTRE_AND_RADIUS, [this] { SetCurrentToolByName("kxDrawCircleTool"); });
    m_commands.OnCommand(ID_MEASURE_TOOL, [this] { SetCurrentToolByName("kxMeasureTool"); });
}

std::unique_ptr<AppDocument> BrantolCadDocTemplate::OpenDocumentFile(const std::string&) { return nullptr; }

std::unique_ptr<AppDocument> BrantolCadDocTemplate::NewDocument()
{
    auto document = std::make_unique<BrantolCadDoc>(m_host ? m_host() : BrantolCadDocHost{});
    if (!document->OnNewDocument()) {
        return nullptr;
    }
    return document;
}

BrantolCadDocHost BrantolCadDocHostFor(BrantolApp& app)
{
    BrantolCadDocHost host;
    host.materialBlock = [&app]() -> mcMaterialBlock& { return app.JobMaterialBlock(); };
    host.postCommand = [&app](int id) { app.Router().PostCommand(id); };
    host.updateSelectionPane = [&app] { app.UpdateSelectionPane(); };
    host.firstView = [&app]() -> kxCadImageView* { return app.Frame() ? app.Frame()->DrawingView() : nullptr; };
    host.createSimulation = [](int cellsX, int cellsY, double width, double height, double minX, double minY) {
        return CSimulationFormLogic::CreateSimulation(cellsX, cellsY, width, height, minX, minY, 0.0);
    };
    return host;
}
