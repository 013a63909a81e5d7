#pragma once
// Builds expected byte strings by hand, field by field, little-endian.

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

struct ByteBuilder {
    std::vector<uint8_t> data;

    ByteBuilder& u8(uint8_t v)
    {
        data.push_back(v);
        return *this;
    }
    ByteBuilder& u16(uint16_t v) { return u8(static_cast<uint8_t>(v)).u8(static_cast<uint8_t>(v >> 8)); }
    ByteBuilder& u32(uint32_t v) { return u16(static_cast<uint16_t>(v)).u16(static_cast<uint16_t>(v >> 16)); }
    ByteBuilder& u64(uint64_t v) { return u32(static_cast<uint32_t>(v)).u32(static_cast<uint32_t>(v >> 32)); }
    ByteBuilder& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
    ByteBuilder& raw(std::string_view bytes)
    {
        data.insert(data.end(), bytes.begin(), bytes.end());
        return *this;
    }
    // A new-class tag: 0xFFFF, schema, name length, name.
    ByteBuilder& newClass(std::string_view name, uint16_t schema = 1)
    {
        return u16(0xFFFF).u16(schema).u16(static_cast<uint16_t>(name.size())).raw(name);
    }
};
