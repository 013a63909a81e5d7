/*
 * Formats numbers for display and reads typed ones back, on top of the locale-free conversions.
 * utFormatReal and utFormatLength return the same static buffer, so a result must be used or
 * copied before the next call to either; FormatWindowDouble writes there too but returns its own
 * copy. utTempText and utTempText2 have separate buffers, so one text from each can be held at
 * once.
 */
#include "core/number_text.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/number_format.h"
#include "platform/app_services.h"

namespace {

constexpr size_t kNumberTextSize = 100;
constexpr size_t kTempTextSize = 64000;

char g_numberText[kNumberTextSize];
char g_tempTextA[kTempTextSize];
char g_tempTextB[kTempTextSize];

// Copies into a fixed buffer, at most size - 1 bytes, never ending inside a
// UTF-8 sequence.
const char* copyInto(char* buffer, size_t size, std::string_view text)
{
    size_t length = std::min(text.size(), size - 1);
    if (length < text.size()) {
        // If the first byte left out is a continuation byte (10xxxxxx), the cut lies inside a
        // character; stepping back to its lead byte drops that character whole.
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
            --length;
        }
    }
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return buffer;
}

bool isCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isCSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isCSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

constexpr double kLargestFormatted = 1e15;

}  // namespace

const char* utFormatReal(double value, int width, int decimals, int minDecimals)
{
    // Infinities also become 0 here, but NaN fails both comparisons and comes out as "nan".
    if (value > kLargestFormatted || value < -kLargestFormatted) {
        value = 0.0;
    }
    std::string text = formatFixed(value, width, decimals);
    size_t point = text.find('.');
    if (minDecimals < decimals && !text.empty() && point != std::string::npos) {
        size_t decimalsLeft = text.size() - point - 1;
        // With 4 decimals and a minimum of 1, "2.5000" shrinks to "2.5". The padding was added
        // before this, so a trimmed text can be narrower than width.
        while (decimalsLeft > static_cast<size_t>(std::max(minDecimals, 0)) && text.back() == '0') {
            text.pop_back();
            --decimalsLeft;
        }
        // With no decimals left the point is the last character and goes too: "3." becomes "3".
        if (decimalsLeft == 0) {
            text.pop_back();
        }
    }
    return copyInto(g_numberText, kNumberTextSize, text);
}

const char* utFormatLength(double value)
{
    return utFormatReal(value, 0, appIsMetric() ? 3 : 4, 1);
}

std::string utFormatHMS(int seconds)
{
    auto two = [](int n) {
        // "%02d": the sign counts toward the width.
        std::string text = formatInt(n);
        if (text.size() < 2) {
            text.insert(0, 1, '0');
        }
        return text;
    };
    // 3661 gives "01:01:01". Hours are not wrapped at a day: 360000 gives "100:00:00".
    return two(seconds / 3600) + ":" + two((seconds % 3600) / 60) + ":" + two(seconds % 60);
}

const char* utTempText(std::string_view text)
{
    return copyInto(g_tempTextA, kTempTextSize, text);
}

const char* utTempText2(std::string_view text)
{
    return copyInto(g_tempTextB, kTempTextSize, text);
}

std::string FormatWindowInt(int value)
{
    return formatInt(value);
}

std::string FormatWindowDouble(double value, bool inMM, int decimals)
{
    if (decimals < 0) {
        decimals = inMM ? 3 : 4;
    }
    return utFormatReal(value, 1, decimals, 1);
}

double ParseWindowDouble(std::string_view text)
{
    text = trimmed(text);
    bool seenPoint = false;
    bool seenPlus = false;
    bool seenMinus = false;
    bool seenComma = false;
    // Before the first digit each of point, plus, minus and comma may appear once; a repeat or any
    // other character gives 0. From the digit on, parseDouble judges the whole text: "-.5" gives
    // -0.5, but ",5" gives 0.
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            return parseDouble(text).value_or(0.0);
        }
        bool* seen = c == '.' ? &seenPoint : c == '+' ? &seenPlus : c == '-' ? &seenMinus : c == ',' ? &seenComma : nullptr;
        if (seen == nullptr || *seen) {
            return 0.0;
        }
        *seen = true;
    }
    return 0.0;
}

int ParseWindowInt(std::string_view text)
{
    return atoiC(trimmed(text));
}
