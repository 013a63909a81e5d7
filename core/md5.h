#pragma once
// The MD5 message digest (RFC 1321) of a byte buffer, as 32 upper-case
// hexadecimal digits.

#include <cstddef>

class utMD5 {
public:
    utMD5() = default;
    virtual ~utMD5() = default;

    // Digests the bytes and returns the object's text, valid until the next
    // Digest or the object's end.
    const char* Digest(const void* bytes, size_t length);

private:
    char m_text[33] = {};
};
