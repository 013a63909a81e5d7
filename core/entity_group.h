#pragma once
// veEntityGroup: names a set of drawing objects without owning them, either
// by object GUID (the normal case) or, in groups read from older design
// files, by the legacy entity id an object keeps from its import. A toolpath
// keeps the vectors it was made from in one. Only the array of the current
// mode counts; the first AddGuid moves a legacy-id group to GUID mode for
// good. Selecting the members in a drawing and turning them into contours
// belong to the drawing model, which adds them as free functions.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/guid.h"
#include "platform/persistent.h"

class veEntityGroup : public PersistentObject {
    BRANTOL_DECLARE_PERSISTENT(veEntityGroup)

public:
    // Legacy-id mode, both arrays empty.
    veEntityGroup() = default;
    // GUID mode with these members (none: an empty GUID-mode group); the
    // drawing model makes one from the selection.
    explicit veEntityGroup(std::vector<GUID> guids) : m_usesLegacyIds(false), m_guids(std::move(guids)) {}

    // Record: int32 version 2, the mode as a byte (from version 2), int32
    // count, then count uint32 ids or 16-byte GUIDs. A version-1 record has
    // no mode byte and reads in legacy-id mode; members read are appended to
    // the array of the mode read. A version above 2 throws
    // "veEntityGroup::Serialize - wrong version".
    void Serialize(Archive& archive) override;

    bool UsesLegacyIds() const { return m_usesLegacyIds; }
    // The size of the current mode's array.
    int GetCount() const;
    // The GUID at the index in GUID mode when 0 <= index < count; otherwise nil.
    GUID GetGuid(int index) const;
    // Switches a legacy-id group to GUID mode (the ids are kept but no longer
    // count), then appends. Repeats are not checked. True.
    bool AddGuid(const GUID& guid);
    // Whether the id is among the legacy ids (meant for legacy-id mode).
    bool ContainsHandle(uint32_t id) const;
    // A new group in the same mode: legacy ids in order without repeats (the
    // first occurrence stays), or every GUID in order.
    std::unique_ptr<veEntityGroup> Clone() const;

    const std::vector<uint32_t>& GetLegacyIds() const { return m_legacyIds; }
    const std::vector<GUID>& GetGuids() const { return m_guids; }
    // Hands the GUID array over, leaving it empty (the mode stays).
    std::vector<GUID> TakeGuids() { return std::exchange(m_guids, {}); }

private:
    bool m_usesLegacyIds = true;
    std::vector<uint32_t> m_legacyIds;
    std::vector<GUID> m_guids;
};
