#pragma once
// Hand-built record bytes for the machining records, and archive helpers
// that write an object's record alone or read one back from bytes.

#include <cstring>
#include <string_view>
#include <vector>

#include "platform/archive.h"
#include <stdexcept>
#include <cstdint>

struct RecordBytes {
    std::vector<uint8_t> data;

    RecordBytes& u8(uint8_t v)
    {
        data.push_back(v);
        return *this;
    }
    RecordBytes& byte(uint8_t v) { return u8(v); }
    RecordBytes& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
    RecordBytes& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
    RecordBytes& u64(uint64_t v) { return u32(uint32_t(v)).u32(uint32_t(v >> 32)); }
    RecordBytes& i32(int32_t v) { return u32(uint32_t(v)); }
    RecordBytes& f32(float v)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        return u32(bits);
    }
    RecordBytes& f64(double v)
    {
        uint64_t bits = 0;
        std::memcpy(&bits, &v, 8);
        return u64(bits);
    }
    RecordBytes& raw(std::string_view more)
    {
        data.insert(data.end(), more.begin(), more.end());
        return *this;
    }
    RecordBytes& bytes(const std::vector<uint8_t>& more)
    {
        data.insert(data.end(), more.begin(), more.end());
        return *this;
    }
    // A new-class tag: 0xFFFF, schema, name length, name.
    RecordBytes& newClass(std::string_view name, uint16_t schema = 1)
    {
        return u16(0xFFFF).u16(schema).u16(uint16_t(name.size())).raw(name);
    }
};

// The bytes Serialize writes for the object (its record alone, no tag).
template <typename T>
std::vector<uint8_t> recordOf(T& object)
{
    MemoryStream stream;
    Archive archive(stream, Archive::Mode::Store);
    object.Serialize(archive);
    return stream.takeBytes();
}

// Reads the record into the object; every byte must be used.
template <typename T>
void readRecord(T& object, const std::vector<uint8_t>& bytes)
{
    MemoryStream stream(bytes);
    Archive archive(stream, Archive::Mode::Load);
    object.Serialize(archive);
    if (stream.remaining().value_or(0) != 0)
        throw std::runtime_error("bytes left after the record");
}
