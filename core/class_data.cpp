/*
 * Keeps named objects in the order they were added and moves the list to and from an archive.
 * Serialize holds both directions, so its storing and reading halves must handle the same values
 * in the same order.
 */
#include "core/class_data.h"

#include "platform/archive.h"

BRANTOL_IMPLEMENT_PERSISTENT(utClassData, PersistentObject, 1)

namespace {
constexpr int32_t kClassDataVersion = 1;
}

void utClassData::Add(std::string name, std::unique_ptr<PersistentObject> object)
{
    m_nodes.push_back({std::move(name), std::move(object)});
}

PersistentObject* utClassData::Find(std::string_view name) const
{
    // A null result is ambiguous: no entry has the name, or the first one that has it holds no
    // object.
    for (const utClassDataNode& node : m_nodes) {
        if (node.name == name) {
            return node.object.get();
        }
    }
    return nullptr;
}

void utClassData::Serialize(Archive& archive)
{
    if (archive.IsStoring()) {
        archive << kClassDataVersion << static_cast<int32_t>(m_nodes.size());
        for (const utClassDataNode& node : m_nodes) {
            archive.WriteString(node.name);
            archive.WriteObject(node.object.get());
        }
        return;
    }
    int32_t version = 0;
    archive >> version;
    // Tested before the count is read, as what follows is laid out by version.
    if (version != kClassDataVersion) {
        throwWrongVersion("utClassData::Serialize");
    }
    int32_t count = 0;
    archive >> count;
    for (int32_t i = 0; i < count; ++i) {
        std::string name = archive.ReadString();
        // Each entry owns its object: a back-reference to an object read
        // before would give it two owners, and the archive refuses it.
        std::unique_ptr<PersistentObject> object(archive.ReadOwnedObject(PersistentObject::ThisClass()));
        Add(std::move(name), std::move(object));
    }
}
