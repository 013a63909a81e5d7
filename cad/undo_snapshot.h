#pragma once
// Byte snapshots of drawing objects and layers for the undo states: an
// in-memory archive holding int32 1 and one object reference (an object
// list, or an empty layer followed by its int32 position). Archive errors
// are caught here: a failed write gives no snapshot, a failed read gives
// nothing.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class kxCadLayer;
class kxCadObjectList;

using umSnapshot = std::vector<uint8_t>;

// Null for a null or empty list or an archive error.
std::unique_ptr<umSnapshot> umWriteObjectSnapshot(const kxCadObjectList* list);
// The owning list read, or null.
std::unique_ptr<kxCadObjectList> umReadObjectSnapshot(const umSnapshot* snapshot);

// Refuses a null layer and a layer that holds objects.
std::unique_ptr<umSnapshot> umWriteLayerSnapshot(const kxCadLayer* layer, int32_t position);
struct umLayerSnapshotContent {
    std::unique_ptr<kxCadLayer> layer;
    int32_t position = 0;
};
std::optional<umLayerSnapshotContent> umReadLayerSnapshot(const umSnapshot* snapshot);
