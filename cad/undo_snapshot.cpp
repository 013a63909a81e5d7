/*
 * Turns objects and layers into bytes and back for states that must outlive the objects they
 * describe. Both writers store the version first and both readers check it before they read on, so
 * each pair must keep the same order of fields. A failure comes back as an empty result, so
 * callers test the return value and need no handler of their own.
 */
#include "cad/undo_snapshot.h"

#include <stdexcept>

#include "cad/cad_layer.h"
#include "cad/cad_object_list.h"
#include "platform/archive.h"

namespace {
// Change this together with the layout, so that a reader turns down bytes it would misread.
constexpr int32_t kSnapshotVersion = 1;
}  // namespace

std::unique_ptr<umSnapshot> umWriteObjectSnapshot(const kxCadObjectList* list)
{
    if (list == nullptr || list->IsEmpty()) {
        return nullptr;
    }
    try {
        MemoryStream stream;
        {
            // The inner scope ends the archive before the stream gives up its bytes, so nothing is
            // still writing to the stream when they are taken.
            Archive archive(stream, Archive::Mode::Store);
            archive << kSnapshotVersion;
            archive.WriteObject(list);
        }
        return std::make_unique<umSnapshot>(stream.takeBytes());
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::unique_ptr<kxCadObjectList> umReadObjectSnapshot(const umSnapshot* snapshot)
{
    if (snapshot == nullptr) {
        return nullptr;
    }
    try {
        MemoryStream stream(*snapshot);
        Archive archive(stream, Archive::Mode::Load);
        int32_t version = 0;
        archive >> version;
        if (version != kSnapshotVersion) {
            return nullptr;
        }
        return std::unique_ptr<kxCadObjectList>(archive.ReadOwnedObjectAs<kxCadObjectList>());
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::unique_ptr<umSnapshot> umWriteLayerSnapshot(const kxCadLayer* layer, int32_t position)
{
    // Objects have snapshots of their own; a layer is recorded only once it is empty.
    if (layer == nullptr || !layer->GetObjects().IsEmpty()) {
        return nullptr;
    }
    try {
        MemoryStream stream;
        {
            Archive archive(stream, Archive::Mode::Store);
            archive << kSnapshotVersion;
            archive.WriteObject(layer);
            archive << position;
        }
        return std::make_unique<umSnapshot>(stream.takeBytes());
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::optional<umLayerSnapshotContent> umReadLayerSnapshot(const umSnapshot* snapshot)
{
    if (snapshot == nullptr) {
        return std::nullopt;
    }
    try {
        MemoryStream stream(*snapshot);
        Archive archive(stream, Archive::Mode::Load);
        int32_t version = 0;
        archive >> version;
        if (version != kSnapshotVersion) {
            return std::nullopt;
        }
        umLayerSnapshotContent content;
        content.layer.reset(archive.ReadOwnedObjectAs<kxCadLayer>());
        if (!content.layer) {
            return std::nullopt;
        }
        // The position follows the layer in the stream and can be read only after it.
        archive >> content.position;
        return content;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
