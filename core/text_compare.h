#pragma once
// Case-insensitive comparison of texts as the C library compares ANSI
// (Windows-1252) text: letters of the code page fold to lower case, every
// other character compares by its code. Works on UTF-8; characters outside
// the code page compare by code point.

#include <string_view>

// <0, 0 or >0, like _stricmp: both texts folded to lower case, then
// compared character by character.
int utCompareNoCase(std::string_view a, std::string_view b);

inline bool utEqualNoCase(std::string_view a, std::string_view b)
{
    return utCompareNoCase(a, b) == 0;
}

// The lower-case fold of one code point (ASCII and the Windows-1252 letters).
char32_t utFoldCase(char32_t codePoint);
