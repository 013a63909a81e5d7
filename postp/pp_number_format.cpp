#include "postp/pp_number_format.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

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
        if (value > 1000)
            return false;
        ++pos;
    }
    return true;
}

}  // namespace

std::string ppFixedText(double value, int decimals)
{
    if (decimals < 0)
        decimals = 0;
    const bool negative = std::signbit(value);
    const double magnitude = std::fabs(value);

    // Digits of the 17-significant-digit expansion and the position of the
    // decimal point within them.
    std::string digits;
    int pointPosition = 1;
    if (magnitude != 0.0 && std::isfinite(magnitude)) {
        char buffer[64];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 16);
        std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
        const size_t e = text.find('e');
        for (size_t i = 0; i < e; ++i)
            if (text[i] != '.')
                digits += text[i];
        pointPosition = std::atoi(std::string(text.substr(e + 1)).c_str()) + 1;
    } else {
        digits = "0";
    }

    // Keep the digits up to the wanted decimal and round half away from zero
    // on the first digit dropped.
    const int keep = pointPosition + decimals;
    std::string kept;
    int integerDigits = pointPosition;
    if (keep >= static_cast<int>(digits.size())) {
        kept = digits + std::string(static_cast<size_t>(keep - static_cast<int>(digits.size())), '0');
    } else if (keep >= 0) {
        kept = digits.substr(0, static_cast<size_t>(keep));
        if (digits[static_cast<size_t>(keep)] >= '5') {
            int i = keep - 1;
            while (i >= 0 && kept[static_cast<size_t>(i)] == '9') {
                kept[static_cast<size_t>(i)] = '0';
                --i;
            }
            if (i >= 0) {
                ++kept[static_cast<size_t>(i)];
            } else {
                kept.insert(kept.begin(), '1');
                ++integerDigits;
            }
        }
    }
    // Leading zeros so that the integer part has at least one digit.
    int wanted = integerDigits + decimals;
    if (static_cast<int>(kept.size()) < wanted)
        kept = std::string(static_cast<size_t>(wanted - static_cast<int>(kept.size())), '0') + kept;
    if (integerDigits < 1) {
        kept = std::string(static_cast<size_t>(1 - integerDigits), '0') + kept;
        integerDigits = 1;
    }

    std::string out;
    if (negative)
        out += '-';
    out.append(kept, 0, static_cast<size_t>(integerDigits));
    if (decimals > 0) {
        out += '.';
        out.append(kept, static_cast<size_t>(integerDigits), static_cast<size_t>(decimals));
    }
    return out;
}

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
    std::string number = ppFixedText(value, precision);
    std::string sign;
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
