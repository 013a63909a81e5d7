/*
 * Thin named wrappers over the platform GUID type, so creation, nil test, equality and ordering
 * follow that type's rules.
 */
#include "core/uuid_helpers.h"

#include <cstring>

void utCreateUuid(GUID& guid)
{
    guid = GUID::create();
}

void utCreateNilUuid(GUID& guid)
{
    guid = GUID{};
}

bool utIsNilUuid(const GUID& guid)
{
    return guid.isNil();
}

bool utUuidEqual(const GUID& a, const GUID& b)
{
    return a == b;
}

int utUuidCompare(const GUID& a, const GUID& b)
{
    return compareGuids(a, b);
}
