/*
 * Converts GUIDs between their fields, a fixed 16-byte image and text, and makes and orders them.
 * toBytes() and fromBytes() are inverses and define the byte image; the archive operators and
 * compareGuids() go through it, so stored data and sort order do not depend on the host's byte
 * order.
 */
#include "platform/guid.h"

#include <cstdio>
#include <cstring>
#include <random>

#include "platform/archive.h"

std::array<uint8_t, 16> GUID::toBytes() const
{
    std::array<uint8_t, 16> bytes{};
    for (int i = 0; i < 4; ++i) {
        // Lowest byte first: a Data1 of 0x01020304 is stored as 04 03 02 01.
        bytes[i] = static_cast<uint8_t>(Data1 >> (8 * i));
    }
    for (int i = 0; i < 2; ++i) {
        bytes[4 + i] = static_cast<uint8_t>(Data2 >> (8 * i));
        bytes[6 + i] = static_cast<uint8_t>(Data3 >> (8 * i));
    }
    std::memcpy(bytes.data() + 8, Data4.data(), 8);
    return bytes;
}

// The caller must supply 16 readable bytes; the length is not checked.
GUID GUID::fromBytes(const uint8_t* bytes)
{
    GUID guid;
    for (int i = 0; i < 4; ++i) {
        // Widened before the shift, as a byte would otherwise be promoted to a signed int and
        // moved into its sign bit.
        guid.Data1 |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    }
    for (int i = 0; i < 2; ++i) {
        guid.Data2 = static_cast<uint16_t>(guid.Data2 | bytes[4 + i] << (8 * i));
        guid.Data3 = static_cast<uint16_t>(guid.Data3 | bytes[6 + i] << (8 * i));
    }
    std::memcpy(guid.Data4.data(), bytes + 8, 8);
    return guid;
}

GUID GUID::create()
{
    static std::mt19937_64 generator{std::random_device{}()};
    std::array<uint8_t, 16> bytes{};
    for (size_t i = 0; i < bytes.size(); i += 8) {
        uint64_t word = generator();
        std::memcpy(bytes.data() + i, &word, 8);
    }
    GUID guid = fromBytes(bytes.data());
    // Sets the version digit to 4 and, below, the top two bits of Data4[0] to binary 10: 0xABCD
    // becomes 0x4BCD, and 0xFF becomes 0xBF.
    guid.Data3 = static_cast<uint16_t>((guid.Data3 & 0x0FFF) | 0x4000);
    guid.Data4[0] = static_cast<uint8_t>((guid.Data4[0] & 0x3F) | 0x80);
    return guid;
}

bool GUID::isNil() const
{
    return *this == GUID{};
}

std::string GUID::toString() const
{
    // The text takes 38 characters and a terminating zero.
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(Data1), static_cast<unsigned>(Data2),
                  static_cast<unsigned>(Data3), Data4[0], Data4[1], Data4[2], Data4[3], Data4[4],
                  Data4[5], Data4[6], Data4[7]);
    return text;
}

std::ostream& operator<<(std::ostream& out, const GUID& guid)
{
    return out << guid.toString();
}

Archive& operator<<(Archive& archive, const GUID& guid)
{
    auto bytes = guid.toBytes();
    archive.Write(bytes.data(), bytes.size());
    return archive;
}

Archive& operator>>(Archive& archive, GUID& guid)
{
    std::array<uint8_t, 16> bytes{};
    archive.Read(bytes.data(), bytes.size());
    // Assigned only after Read returns, so an exception from it leaves guid as it was.
    guid = GUID::fromBytes(bytes.data());
    return archive;
}

int compareGuids(const GUID& a, const GUID& b)
{
    std::array<uint8_t, 16> left = a.toBytes();
    std::array<uint8_t, 16> right = b.toBytes();
    for (size_t word = 0; word < 4; ++word) {
        uint32_t l = 0;
        uint32_t r = 0;
        // Runs from byte 3 down to 0, since the last byte of a word weighs most. The second word
        // thus holds Data3 above Data2: Data2 = 1 and Data3 = 2 compare as 0x00020001.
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
