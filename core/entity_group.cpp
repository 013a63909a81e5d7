/*
 * Keeps a group's members in one of two arrays, chosen by a mode flag that counting, index access,
 * copying and storing all consult. Adding a GUID switches the mode, and loading takes it from the
 * record. The handle search looks at the legacy array whatever the mode is.
 */
#include "core/entity_group.h"

#include <algorithm>

#include "platform/archive.h"

BRANTOL_IMPLEMENT_PERSISTENT(veEntityGroup, PersistentObject, 1)

namespace {

constexpr int32_t kRecordVersion = 2;
constexpr uint64_t kGuidBytes = 16;

}  // namespace

int veEntityGroup::GetCount() const
{
    return static_cast<int>(m_usesLegacyIds ? m_legacyIds.size() : m_guids.size());
}

GUID veEntityGroup::GetGuid(int index) const
{
    if (m_usesLegacyIds || index < 0 || index >= static_cast<int>(m_guids.size())) {
        return GUID{};
    }
    return m_guids[static_cast<size_t>(index)];
}

bool veEntityGroup::AddGuid(const GUID& guid)
{
    m_usesLegacyIds = false;
    m_guids.push_back(guid);
    return true;
}

bool veEntityGroup::ContainsHandle(uint32_t id) const
{
    return std::find(m_legacyIds.begin(), m_legacyIds.end(), id) != m_legacyIds.end();
}

std::unique_ptr<veEntityGroup> veEntityGroup::Clone() const
{
    auto copy = std::make_unique<veEntityGroup>();
    copy->m_usesLegacyIds = m_usesLegacyIds;
    if (m_usesLegacyIds) {
        // Each id is looked up among those copied so far, so 7, 3, 7 becomes 7, 3. The cost grows
        // with the square of the group's size.
        for (uint32_t id : m_legacyIds) {
            if (!copy->ContainsHandle(id)) {
                copy->m_legacyIds.push_back(id);
            }
        }
    } else {
        // Ids left over from before a switch to GUID mode are not copied.
        copy->m_guids = m_guids;
    }
    return copy;
}

void veEntityGroup::Serialize(Archive& archive)
{
    if (archive.IsStoring()) {
        // The reading half below must take these fields in the same order.
        archive << kRecordVersion << m_usesLegacyIds << static_cast<int32_t>(GetCount());
        if (m_usesLegacyIds) {
            for (uint32_t id : m_legacyIds) {
                archive << id;
            }
        } else {
            for (const GUID& guid : m_guids) {
                archive << guid;
            }
        }
        return;
    }
    int32_t version = 0;
    archive >> version;
    if (version < 1 || version > kRecordVersion) {
        throwWrongVersion("veEntityGroup::Serialize");
    }
    bool usesLegacyIds = true;
    if (version >= 2) {
        archive >> usesLegacyIds;
    }
    int32_t count = 0;
    archive >> count;
    if (count < 0) {
        throw ArchiveError("veEntityGroup: negative member count");
    }
    const uint64_t memberBytes = usesLegacyIds ? sizeof(uint32_t) : kGuidBytes;
    // Checked before the loop, so a count too large for the data fails before a member is read: 5
    // GUIDs need 80 bytes. The product is formed in 64 bits, where an int32 count cannot overflow
    // it.
    archive.RequireAvailable(static_cast<uint64_t>(count) * memberBytes);
    // Set only after the checks, so a record refused above leaves the group as it was.
    m_usesLegacyIds = usesLegacyIds;
    for (int32_t i = 0; i < count; ++i) {
        if (usesLegacyIds) {
            uint32_t id = 0;
            archive >> id;
            m_legacyIds.push_back(id);
        } else {
            GUID guid;
            archive >> guid;
            m_guids.push_back(guid);
        }
    }
}
