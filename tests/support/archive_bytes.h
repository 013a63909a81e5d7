#pragma once
// An object stored to archive bytes as a reference and read back, for the
// round-trip tests.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/archive.h"

inline std::vector<uint8_t> storeObject(const PersistentObject* object)
{
    MemoryStream stream;
    {
        Archive archive(stream, Archive::Mode::Store);
        archive.WriteObject(object);
    }
    return stream.takeBytes();
}

inline std::vector<uint8_t> storeObject(const PersistentObject& object)
{
    return storeObject(&object);
}

template <typename T>
std::unique_ptr<T> loadObject(const std::vector<uint8_t>& bytes)
{
    MemoryStream stream(bytes);
    Archive archive(stream, Archive::Mode::Load);
    return std::unique_ptr<T>(archive.ReadObjectAs<T>());
}

// The object stored and read back as its own class (owned by the caller).
template <typename T>
std::unique_ptr<T> roundTrip(const T& object)
{
    return loadObject<T>(storeObject(&object));
}
