/*
 * Reads the number part of a variable's format into flags, width and precision, and writes values
 * by them. Parse goes through the text once from left to right and refuses it unless every
 * character is used. Format then works from the parsed fields alone: digits first, then sign,
 * padding and decimal comma.
 */
#include "postp/pp_number_format.h"

#include "core/number_format.h"

#include <cctype>

namespace {

// Decimals and widths beyond these would only make absurd lines; a format
// asking for more is refused rather than allocating megabytes per number.
constexpr int kLargestWidth = 100;
constexpr int kLargestPrecision = 40;

// Reads the digits at pos (none leaves value 0); false when they are absurdly many.
bool readSmallNumber(std::string_view text, size_t& pos, int& value)
{
    value = 0;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
        value = value * 10 + (text[pos] - '0');
        // Checked after each digit, so value is at most 1000 before it is multiplied and cannot
        // overflow an int.
        if (value > 1000)
            return false;
        ++pos;
    }
    return true;
}

}  // namespace

// "06.2" gives zeroPad, width 6 and precision 2. Without a point the precision stays 6, but a
// point with no digits after it, as in "8.", gives 0.
std::optional<mcPP_NumberFormat> mcPP_NumberFormat::Parse(std::string_view format)
{
    if (format.empty())
        return std::nullopt;
    mcPP_NumberFormat result;
    size_t pos = 0;
    for (; pos < format.size(); ++pos) {
        const char c = format[pos];
        if (c == '-')
            result.leftAlign = true;
        else if (c == '+')
            result.plusSign = true;
        else if (c == ' ')
            result.spaceSign = true;
        else if (c == '0')
            result.zeroPad = true;
        else
            break;
    }
    if (!readSmallNumber(format, pos, result.width) || result.width > kLargestWidth)
        return std::nullopt;
    if (pos < format.size() && (format[pos] == '.' || format[pos] == ',')) {
        result.decimalComma = format[pos] == ',';
        ++pos;
        if (!readSmallNumber(format, pos, result.precision) || result.precision > kLargestPrecision)
            return std::nullopt;
    }
    // Anything left over, such as the "f" of "1.3f" or a second point, makes the format invalid.
    if (pos != format.size())
        return std::nullopt;
    std::string converted(format);
    if (const size_t comma = converted.find(','); comma != std::string::npos)
        converted[comma] = '.';
    result.pattern = "%" + converted + "f";
    return result;
}

std::string mcPP_NumberFormat::Format(double value) const
{
    std::string number = formatFixed(value, 0, precision);
    std::string sign;
    // The minus is taken off so that zeros can go between it and the digits: -3.14159 with "08.2"
    // becomes "-", "3.14" and three zeros, "-0003.14".
    if (!number.empty() && number[0] == '-') {
        sign = "-";
        number.erase(0, 1);
    } else if (plusSign) {
        sign = "+";
    } else if (spaceSign) {
        sign = " ";
    }
    const int length = static_cast<int>(sign.size() + number.size());
    std::string out;
    if (length >= width) {
        out = sign + number;
    } else if (leftAlign) {
        // Left alignment is tested before zero padding and wins over it, as in printf.
        out = sign + number + std::string(static_cast<size_t>(width - length), ' ');
    } else if (zeroPad) {
        out = sign + std::string(static_cast<size_t>(width - length), '0') + number;
    } else {
        out = std::string(static_cast<size_t>(width - length), ' ') + sign + number;
    }
    if (decimalComma)
        for (char& c : out)
            if (c == '.')
                c = ',';
    return out;
}
