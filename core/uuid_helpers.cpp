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
    std::array<uint8_t, 16> left = a.toBytes();
    std::array<uint8_t, 16> right = b.toBytes();
    for (size_t word = 0; word < 4; ++word) {
        uint32_t l = 0;
        uint32_t r = 0;
        for (size_t i = 4; i-- > 0;) {
            l = (l << 8) | left[word * 4 + i];
            r = (r << 8) | right[word * 4 + i];
        }
        if (l != r) {
            return l < r ? -1 : 1;
        }
    }
    return 0;
}
