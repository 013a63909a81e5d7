/*
 * Formats numbers as fixed-point text with std::to_chars, which ignores the locale, and pads
 * afterwards.
 */
#include "offset/voronoi_text.h"

#include <charconv>
#include <cmath>

std::string vdFixed(double value, int precision, int width)
{
    std::string text;
    if (std::isnan(value)) {
        text = "nan";
    } else if (std::isinf(value)) {
        text = value < 0 ? "-inf" : "inf";
    } else {
        // The largest double has 309 integer digits, which leaves room for sign, point and
        // decimals.
        char buffer[400];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
        text.assign(buffer, result.ptr);
    }
    if (static_cast<int>(text.size()) < width)
        text.insert(0, static_cast<size_t>(width) - text.size(), ' ');
    return text;
}
