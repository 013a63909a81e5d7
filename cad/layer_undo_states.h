#pragma once
// Undo states of layers: the layer's GUID and two snapshots. The create
// state removes an (empty) created layer on Undo and puts it back at its old
// position on Redo.

#include <memory>

#include "cad/undo_manager.h"
#include "cad/undo_snapshot.h"

class kxCadLayer;

class umLayerUndoRedoState : public umUndoRedoState {
public:
    umLayerUndoRedoState(StringId textId, const kxCadLayer* layer);
    // 28 plus the lengths of both snapshots.
    int32_t GetSize() const override;
    const GUID& GetLayerId() const { return m_layerId; }

protected:
    GUID m_layerId;
    std::unique_ptr<umSnapshot> m_firstSnapshot;
    std::unique_ptr<umSnapshot> m_secondSnapshot;
};

class umLayerCreateState : public umLayerUndoRedoState {
public:
    // Recorded after the layer was added.
    umLayerCreateState(StringId textId, const kxCadLayer* layer) : umLayerUndoRedoState(textId, layer) {}

    // The layer must be empty by now; it is snapshotted with its position and deleted.
    bool Undo(kxDrawingDocument* document) override;
    // The layer is read back and added at its old position.
    bool Redo(kxDrawingDocument* document) override;
};
