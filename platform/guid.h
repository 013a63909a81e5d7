#pragma once
// GUIDs in the Windows field layout: Data1-3 are little-endian in every byte
// image (archives, move blocks), Data4 is 8 plain bytes. The nil GUID means "none".

#include <array>
#include <cstdint>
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

std::ostream& operator<<(std::ostream& out, const GUID& guid);
Archive& operator<<(Archive& archive, const GUID& guid);
Archive& operator>>(Archive& archive, GUID& guid);
