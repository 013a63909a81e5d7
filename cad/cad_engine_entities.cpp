#include "cad/cad_engine_entities.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>

#include "cad/cad_contour.h"
#include "cad/cad_engine.h"
#include "cad/cad_layer.h"
#include "cad/cad_layer_manager.h"
#include "cad/drawing_document.h"
#include "cad/import_progress.h"
#include "cad/import_report_message.h"
#include "cad/layer_undo_states.h"
#include "cad/selection_list.h"
#include "cad/undo_manager.h"
#include "cad/vector_undo_states.h"
#include "core/app_message_box.h"
#include "core/box2.h"
#include "core/contour.h"
#include "core/contour_data.h"
#include "core/entity_group.h"
#include "core/span.h"
#include "generated/string_ids.h"
#include "machining/job_material.h"
#include "platform/message_service.h"
#include "platform/string_table.h"
#include "platform/text_encoding.h"

namespace {

constexpr int32_t kWhite = 0xFFFFFF;
// Objects that came from an engine custom entity carry this flag bit.
constexpr int32_t kFlagFromCustomEntity = 0x20;

}  // namespace

double kxCadDrawingImporter::ContourTolerance() { return mcJobMaterialBlock().InMM() ? 0.001 : 0.00004; }

kxCadDrawingImporter::kxCadDrawingImporter(kxDrawingDocument& document, kxCadEngine& engine)
    : m_document(document), m_engine(engine), m_progressDelay(engine.ProgressDelay())
{
}

bool kxCadDrawingImporter::ImportCadEngineFile(const std::string& path, geBox2* box, bool undo, bool join)
{
    if (box != nullptr) {
        box->Reset();
    }
    m_report.clear();
    m_importedPaths = 0;
    m_cancelled = false;
    const veCadHandle drawing = m_engine.CadCreate();
    if (drawing == 0) {
        return false;
    }
    // Curves are read within the tolerance their contours are built to.
    m_engine.SetCurveTolerance(ContourTolerance());
    kxImportProgress progress(m_progressDelay);
    m_engine.SetProgress(&progress);
    const int opened = m_engine.CadFileOpen(drawing, 0, path);
    m_engine.SetProgress(nullptr);
    if (opened == 0) {
        m_engine.CadDelete(drawing);
        if (m_engine.WasCancelled()) {
            m_cancelled = true;
            return false;
        }
        // The engine's reason (a binary file, a drawing too big, a DWG file
        // whose records claim more than it holds) tells the user what to do
        // about it.
        std::string text = appString(IDS_FAILED_TO_OPEN_DRAWING);
        if (!m_engine.LastError().empty()) {
            text += "\n\n" + escapeHtml(m_engine.LastError());
        }
        AppMessageBox(text, MB_USERICON);
        return false;
    }
    kxCadLayerManager& layers = m_document.GetLayerManager();
    if (layers.PeekActiveLayer() == nullptr) {
        layers.AddLayer(new kxCadLayer(appString(IDS_LAYER_1)), -1);
    }
    // The drawing is the import's own and deleted right after, so each
    // entity is given back once converted.
    m_progress = &progress;
    m_releaseConverted = true;
    ImportCadDrawing(drawing, box, undo, join);
    m_releaseConverted = false;
    m_progress = nullptr;
    m_engine.CadDelete(drawing);
    if (m_cancelled) {
        return false;
    }
    const bool importedAnything = m_importedPaths > 0;
    ShowImportReport(m_report, importedAnything);
    return importedAnything;
}

bool kxCadDrawingImporter::ImportCadDrawing(veCadHandle drawing, geBox2* box, bool undo, bool join)
{
    m_lastMade.clear();
    m_added.clear();
    m_cancelled = false;
    m_report.merge(m_engine.SkippedObjects(drawing));
    // The second half of a file import's bar: the entities converted.
    const double entityCount = static_cast<double>(std::max<size_t>(1, m_engine.EntityCount(drawing)));
    size_t converted = 0;
    std::unique_ptr<veEntityGroup> group;
    // Closed on every way out, the failed layer's early return included.
    std::optional<umUndoBatch<kxDrawingDocument>> batch;
    if (undo) {
        // Room for a path of each entity from the start: a million GUIDs
        // grown by doubling would hold a sixth more than they need.
        std::vector<GUID> ids;
        ids.reserve(m_engine.EntityCount(drawing));
        group = std::make_unique<veEntityGroup>(std::move(ids));
        batch.emplace(m_document, IDS_UNDO_IMPORT_FILE);
    }
    kxCadLayerManager& layers = m_document.GetLayerManager();
    for (veCadHandle engineLayer = m_engine.CadGetFirstLayer(drawing); engineLayer != 0;
         engineLayer = m_engine.CadGetNextLayer(drawing, engineLayer)) {
        std::string name;
        m_engine.CadLayerGetName(engineLayer, name);
        if (kxCadLayer* existing = layers.FindLayerByName(name)) {
            layers.SetActiveLayer(existing);
            m_targetLayer = existing;
        } else {
            auto layer = std::make_unique<kxCadLayer>(name);
            int32_t colour = static_cast<int32_t>(m_engine.CadGetColor(m_engine.CadLayerGetColor(engineLayer)));
            layer->SetColour(colour == kWhite ? 0 : colour);
            layer->NotifyChanged();
            layer->SetVisible(m_engine.CadLayerGetVisible(engineLayer) != 0);
            layer->NotifyChanged();
            layer->SetLocked(m_engine.CadLayerGetLock(engineLayer) != 0);
            layer->NotifyChanged();
            kxCadLayer* added = layer.get();
            if (!layers.AddLayer(layer.release(), -1)) {
                delete added;
                batch.reset();
                m_targetLayer = nullptr;
                m_lastMade.clear();
                return false;
            }
            m_document.AddUndoState(std::make_unique<umLayerCreateState>(IDS_UNDO_CREATE_LAYER, added));
            // A hidden layer cannot become the active one, yet its objects
            // belong on it, hidden as the drawing has them.
            m_targetLayer = added;
        }
        veCadHandle next = 0;
        for (veCadHandle entity = m_engine.CadLayerGetFirstEntity(engineLayer); entity != 0 && !m_cancelled;
             entity = next) {
            ImportCadEntity(entity, drawing, box, group.get(), undo, join);
            next = m_engine.CadLayerGetNextEntity(engineLayer, entity);
            if (m_releaseConverted) {
                m_engine.ReleaseEntitiesThrough(entity);
            }
            if (m_progress != nullptr && (++converted % 256) == 0 &&
                !m_progress->Report(0.5 + 0.5 * static_cast<double>(converted) / entityCount)) {
                m_cancelled = true;
            }
        }
        if (m_cancelled) {
            break;
        }
    }
    if (m_cancelled) {
        takeOutAdded();
    }

    // The active layer: the first visible one with objects, else the first
    // visible one, else as it is.
    kxCadLayer* firstVisible = nullptr;
    kxCadLayer* firstWithObjects = nullptr;
    for (kxCadLayer* layer : layers.GetLayers()) {
        if (!layer->IsVisible()) {
            continue;
        }
        if (firstVisible == nullptr) {
            firstVisible = layer;
        }
        if (layer->GetObjects().GetCount() > 0) {
            firstWithObjects = layer;
            break;
        }
    }
    if (firstWithObjects != nullptr) {
        layers.SetActiveLayer(firstWithObjects);
    } else if (firstVisible != nullptr) {
        layers.SetActiveLayer(firstVisible);
    }

    m_targetLayer = nullptr;
    m_lastMade.clear();
    if (!undo) {
        return true;
    }
    if (group->GetCount() > 0 && !m_cancelled) {
        // The group is dropped next: its GUIDs move into the state.
        m_document.AddUndoState(std::make_unique<umVectorCreateState>(IDS_UNDO_IMPORT_FILE, group->TakeGuids()));
    }
    group.reset();
    batch.reset();
    return true;
}

void kxCadDrawingImporter::takeOutAdded()
{
    // Cancel takes the import's objects out again: the selection held only
    // what the import added, and each layer's new objects are its last ones.
    m_document.GetSelection().RemoveAll();
    for (auto& [layer, count] : m_added) {
        for (; count > 0 && layer->GetObjects().GetCount() > 0; --count) {
            delete layer->TakeObjectAt(std::prev(layer->GetObjects().End()));
        }
    }
    m_added.clear();
    m_lastMade.clear();
    m_importedPaths = 0;
}

bool kxCadDrawingImporter::ImportCadEntity(veCadHandle entity, veCadHandle, geBox2* box, veEntityGroup* group,
                                           bool select, bool join)
{
    if (entity == 0) {
        return false;
    }
    const int id = m_engine.CadEntityGetID(entity);
    auto addPath = [&](std::unique_ptr<veContourData> path) {
        ImportCadPath(path.get(), id, 0, box, group, select, join);
    };
    // Ellipses and splines come as line and Bezier spans, exact where the
    // path data can hold them.
    if (std::unique_ptr<veContourData> curve = m_engine.CurveGetPath(entity)) {
        addPath(std::move(curve));
        return true;
    }
    const int type = m_engine.CadEntityGetType(entity);
    // The engine here registers no custom entities of its own, so kind 77
    // never comes from a drawing it read; it would be read as paths.
    if ((type == veCadEngineAccess::kEntityPolyline && m_engine.PlineGetFit(entity) == 0) ||
        type == veCadEngineAccess::kEntityArc) {
        std::unique_ptr<veContourData> path = type == veCadEngineAccess::kEntityArc
                                                  ? veContourDataFromCadArc(m_engine, entity)
                                                  : veContourDataFromCadPolyline(m_engine, entity);
        if (!path) {
            showPlainMessage(appString(IDS_INSUFFICIENT_MEMORY), MB_OK);
            return false;
        }
        addPath(std::move(path));
        return true;
    }
    int pathCount = 0;
    int vertexIndex = 0;
    std::unique_ptr<veContourData> first = veContourDataFromCadPath(m_engine, entity, 0, &pathCount, &vertexIndex);
    if (!first) {
        return false;
    }
    addPath(std::move(first));
    for (int index = 1; index < pathCount; ++index) {
        std::unique_ptr<veContourData> path = veContourDataFromCadPath(m_engine, entity, index, nullptr, &vertexIndex);
        if (!path) {
            showPlainMessage(appString(IDS_INSUFFICIENT_MEMORY), MB_OK);
            return false;
        }
        addPath(std::move(path));
    }
    return true;
}

bool kxCadDrawingImporter::ImportCadPath(const veContourData* path, int entityId, veCadHandle customEntity,
                                         geBox2* box, veEntityGroup* group, bool select, bool join)
{
    if (path == nullptr) {
        return false;
    }
    kxCadLayer* layer = m_targetLayer != nullptr ? m_targetLayer : m_document.GetLayerManager().GetActiveLayer();
    if (layer == nullptr) {
        return false;
    }
    std::unique_ptr<vdContour> contour = path->ToContour(ContourTolerance());
    if (!contour || contour->IsEmpty() || contour->IsPoint()) {
        return false;
    }

    // Only the layer's last object can be extended, and only when this import
    // made it. A closed piece is a shape of its own: it never joins another,
    // nor does anything join it.
    auto lastMade = m_lastMade.find(layer);
    auto* last = lastMade == m_lastMade.end() ? nullptr : dynamic_cast<kxCadContour*>(lastMade->second);
    if (join && last != nullptr && layer->GetObjects().GetTail() == last && last->GetContour() != nullptr &&
        last->GetContour()->GetLastSpan() != nullptr && !contour->IsClosed() && !last->GetContour()->IsClosed() &&
        last->CanAppendContour(contour.get())) {
        const gePoint2 end = last->GetContour()->GetLastSpan()->GetEndTangent(true);
        const gePoint2 start = contour->GetFirstSpan()->GetStartTangent(true);
        const double x = end.x + start.x;
        const double y = end.y + start.y;
        // A piece that turns straight back along the last one is kept apart.
        if (x * x + y * y > 1e-7) {
            // The piece's own bounds: those of the grown object would be
            // worked out again over every piece so far, quadratic in a chain.
            if (box != nullptr) {
                box->Extend(contour->GetBounds());
            }
            last->AppendContour(contour.release());
            ++m_importedPaths;
            return true;
        }
    }

    auto* object = new kxCadContour(contour.release());
    object->SetLegacyEntityId(entityId);
    object->SetFlag(kFlagFromCustomEntity, customEntity != 0);
    if (!layer->AddObject(object)) {
        delete object;
        return false;
    }
    m_lastMade[layer] = object;
    ++m_added[layer];
    if (box != nullptr) {
        box->Extend(object->GetBounds());
    }
    if (group != nullptr) {
        group->AddGuid(object->GetId());
    }
    if (select) {
        m_document.GetSelection().AddObject(object);
    }
    ++m_importedPaths;
    return true;
}
