/*
 * Stores and reads back a version number followed by three doubles, in the same order both ways.
 */
#include "core/random_value.h"

#include "platform/archive.h"

BRANTOL_IMPLEMENT_PERSISTENT(utRandomValue, PersistentObject, 1)

namespace {
constexpr int32_t kRandomValueVersion = 1;
}

void utRandomValue::Serialize(Archive& archive)
{
    if (archive.IsStoring()) {
        archive << kRandomValueVersion << m_values[0] << m_values[1] << m_values[2];
        return;
    }
    int32_t version = 0;
    archive >> version;
    // Older records are the same three doubles.
    if (version > kRandomValueVersion) {
        // Thrown before any value is read, so a refused record leaves m_values as it was.
        throwWrongVersion("utRandomValue::Serialize");
    }
    archive >> m_values[0] >> m_values[1] >> m_values[2];
}
