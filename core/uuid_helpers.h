#pragma once
// The GUID functions objects are identified and sorted with.

#include "platform/guid.h"

// A new random GUID.
void utCreateUuid(GUID& guid);
// Sets the GUID to nil (all zero), meaning "none".
void utCreateNilUuid(GUID& guid);
bool utIsNilUuid(const GUID& guid);
bool utUuidEqual(const GUID& a, const GUID& b);
// A total order for sorted indexes: the 16 bytes as they stand in files,
// read as four unsigned 32-bit little-endian words (bytes 0-3, 4-7, 8-11,
// 12-15); the first word that differs decides. -1, 0 or 1.
int utUuidCompare(const GUID& a, const GUID& b);
