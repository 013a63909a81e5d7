#pragma once
// The page of text the text and 2D-view benchmarks share: 50 lines of about
// 70 characters in DejaVu Sans.

#include <cstddef>
#include <string>

inline const char* const kBenchFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

inline std::string benchPageOfText()
{
    const std::string sentence = "The quick brown fox jumps over the lazy dog; AV Wa To 0123456789. ";
    std::string page;
    for (int line = 0; line < 50; ++line) {
        page += sentence.substr(static_cast<size_t>(line) % 7) + sentence.substr(0, static_cast<size_t>(line) % 7 + 4);
        page += "\n";
    }
    return page;
}
