#include "cad/layer_undo_states.h"

#include "cad/cad_layer.h"
#include "cad/cad_layer_manager.h"
#include "cad/drawing_document.h"

umLayerUndoRedoState::umLayerUndoRedoState(StringId textId, const kxCadLayer* layer) : umUndoRedoState(textId)
{
    if (layer != nullptr) {
        m_layerId = layer->GetId();
    }
}

int32_t umLayerUndoRedoState::GetSize() const
{
    size_t size = kBaseSize;
    size += m_firstSnapshot ? m_firstSnapshot->size() : 0;
    size += m_secondSnapshot ? m_secondSnapshot->size() : 0;
    return size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
}

bool umLayerCreateState::Undo(kxDrawingDocument* document)
{
    if (document == nullptr) {
        return false;
    }
    kxCadLayerManager& layers = document->GetLayerManager();
    kxCadLayer* layer = layers.FindLayer(m_layerId);
    if (layer == nullptr || !layer->GetObjects().IsEmpty()) {
        return false;
    }
    const int position = layers.IndexOfLayer(m_layerId);
    layers.RemoveLayer(layer);
    m_secondSnapshot = umWriteLayerSnapshot(layer, position);
    if (!m_secondSnapshot) {
        layers.AddLayer(layer, position);
        return false;
    }
    delete layer;
    return true;
}

bool umLayerCreateState::Redo(kxDrawingDocument* document)
{
    if (document == nullptr || !m_secondSnapshot) {
        return false;
    }
    std::optional<umLayerSnapshotContent> content = umReadLayerSnapshot(m_secondSnapshot.get());
    m_secondSnapshot.reset();
    if (!content) {
        return false;
    }
    kxCadLayer* layer = content->layer.get();
    if (!document->GetLayerManager().AddLayer(layer, content->position)) {
        return false;
    }
    content->layer.release();
    return true;
}
