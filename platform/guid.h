#pragma once
// GUIDs in the Windows field layout: Data1-3 are little-endian in every byte
// image (archives, move blocks), Data4 is 8 plain bytes. The nil GUID means "none".

#include <array>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

class Archive;

struct GUID {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    std::array<uint8_t, 8> Data4{};

    // The 16 bytes as they stand in files.
    std::array<uint8_t, 16> toBytes() const;
    static GUID fromBytes(const uint8_t* bytes);

    // A new random (version 4) GUID.
    static GUID create();
    bool isNil() const;
    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hex.
    std::string toString() const;

    friend bool operator==(const GUID&, const GUID&) = default;
};

// The total order of sorted indexes: the 16 file bytes read as four
// unsigned 32-bit little-endian words, compared in order. -1, 0 or 1.
int compareGuids(const GUID& a, const GUID& b);
inline bool operator<(const GUID& a, const GUID& b) { return compareGuids(a, b) < 0; }

template <>
struct std::hash<GUID> {
    size_t operator()(const GUID& guid) const noexcept
    {
        auto bytes = guid.toBytes();
        size_t value = 1469598103934665603ull;
        for (uint8_t byte : bytes) {
            value = (value ^ byte) * 1099511628211ull;
        }
        return value;
    }
};

std::ostream& operator<<(std::ostream& out, const GUID& guid);
Archive& operator<<(Archive& archive, const GUID& guid);
Archive& operator>>(Archive& archive, GUID& guid);
