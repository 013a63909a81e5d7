#pragma once
// A list of named objects, as a sibling product's model file keeps them in its
// class-data stream. The list owns its objects.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/persistent.h"

struct utClassDataNode {
    std::string name;
    std::unique_ptr<PersistentObject> object;  // may be null
};

class utClassData : public PersistentObject {
    BRANTOL_DECLARE_PERSISTENT(utClassData)

public:
    utClassData() = default;

    void Add(std::string name, std::unique_ptr<PersistentObject> object);
    int GetCount() const { return static_cast<int>(m_nodes.size()); }
    const utClassDataNode& GetAt(int index) const { return m_nodes.at(static_cast<size_t>(index)); }
    // The object of the first entry with exactly this name, or null.
    PersistentObject* Find(std::string_view name) const;
    void RemoveAll() { m_nodes.clear(); }

    // Version 1: int32 version, int32 entry count, then per entry the name as
    // a text and the object as an archived object. Reading appends entries.
    void Serialize(Archive& archive) override;

private:
    std::vector<utClassDataNode> m_nodes;
};
