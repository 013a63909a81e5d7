/*
 * Compares two UTF-8 texts by decoding one character from each, folding both and stopping at the
 * first difference. No folded copy of either text is built.
 */
#include "core/text_compare.h"

#include <cstdint>

namespace {

// Decodes one UTF-8 character at position i (advancing it); a malformed
// byte stands for itself.
char32_t nextCodePoint(std::string_view text, size_t& i)
{
    auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
    unsigned char lead = byte(i);
    int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    // A stray continuation byte (length 0) or a sequence cut off by the end of the text counts as
    // a single byte.
    if (length <= 1 || i + static_cast<size_t>(length) > text.size()) {
        ++i;
        return lead;
    }
    // Keeps the lead's payload bits: C3 89 gives 3, then 3 * 64 + 9 = 0xC9.
    char32_t value = lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        unsigned char next = byte(i + static_cast<size_t>(k));
        if ((next & 0xC0) != 0x80) {
            // Skips the lead only, so the byte that broke the sequence is decoded afresh.
            ++i;
            return lead;
        }
        value = (value << 6) | (next & 0x3F);
    }
    i += static_cast<size_t>(length);
    return value;
}

}  // namespace

char32_t utFoldCase(char32_t c)
{
    if (c >= 'A' && c <= 'Z') {
        return c + 0x20;
    }
    // 0xD7 is the multiplication sign, which has no lower case.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) {
        return c + 0x20;
    }
    switch (c) {
    case 0x160: return 0x161;  // S caron
    case 0x152: return 0x153;  // OE
    case 0x17D: return 0x17E;  // Z caron
    case 0x178: return 0xFF;   // Y diaeresis
    default: return c;
    }
}

int utCompareNoCase(std::string_view a, std::string_view b)
{
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        char32_t x = utFoldCase(nextCodePoint(a, i));
        char32_t y = utFoldCase(nextCodePoint(b, j));
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    // One text is a prefix of the other here; the longer sorts after it.
    if (i < a.size()) {
        return 1;
    }
    if (j < b.size()) {
        return -1;
    }
    return 0;
}
