#pragma once
// The MD5 message digest (RFC 1321) of a byte buffer, as 32 upper-case
// hexadecimal digits.

#include <cstddef>
#include <cstdint>

class utMD5 {
public:
    utMD5() = default;
    virtual ~utMD5() = default;

    // Digests the bytes and returns the object's text, valid until the next
    // Digest or the object's end. The working state is cleared afterwards.
    const char* Digest(const void* bytes, size_t length);

private:
    void reset();
    void update(const uint8_t* bytes, size_t length);
    void finish(uint8_t digest[16]);
    void transform(const uint8_t block[64]);

    uint32_t m_state[4] = {};
    uint64_t m_bitCount = 0;
    uint8_t m_buffer[64] = {};
    char m_text[33] = {};
};
