/*
 * Converts numbers to text and back without regard to the process locale. Writing takes a 17-digit
 * expansion and rounds it by hand on the characters, so the result does not depend on the C
 * library's own rounding. Reading first marks out the accepted characters and only then hands them
 * to strtod_l; parseDouble and atofC build on that scan, while the integer readers go through
 * strtoll_l.
 */
#include "core/number_format.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace {

// The "C" locale, made once: strtod_l and strtoll_l read with it whatever
// locale the process has set.
locale_t cLocale()
{
    // A function-local static is initialised once, even with several threads calling. The locale
    // is kept for the life of the process.
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// 17 significant digits are enough to tell any two different doubles apart.
constexpr int kSignificantDigits = 17;

}  // namespace

std::string formatFixed(double value, int width, int decimals)
{
    if (decimals < 0) {
        decimals = 6;
    }
    std::string text;
    // signbit also sees the sign of -0.0, which a comparison with 0 would miss.
    bool negative = std::signbit(value);
    if (std::isnan(value)) {
        text = "nan";
    } else if (std::isinf(value)) {
        text = negative ? "-inf" : "inf";
    } else {
        // digits: the 17 significant digits d0 d1 ... d16; the value is
        // 0.d0d1...d16 x 10^(exponent + 1).
        std::string digits(kSignificantDigits, '0');
        int exponent = 0;
        if (value != 0.0) {
            // 0.0625 gives "6.2500000000000000e-02": one digit, the point, 16 more digits, then
            // the exponent -2.
            char buffer[64];
            auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                        std::chars_format::scientific, kSignificantDigits - 1);
            // "d.dddddddddddddddde+XX"
            std::string_view scientific(buffer, static_cast<size_t>(result.ptr - buffer));
            size_t e = scientific.find('e');
            digits[0] = scientific[0];
            std::copy(scientific.begin() + 2, scientific.begin() + static_cast<long>(e), digits.begin() + 1);
            // from_chars rejects a leading "+", so that sign is stepped over; a "-" is left in for
            // it to read.
            std::from_chars(scientific.data() + e + (scientific[e + 1] == '+' ? 2 : 1),
                            scientific.data() + scientific.size(), exponent);
        }
        // Digit k of the expansion has weight 10^(exponent - k). Keep the
        // digits with weight >= 10^-decimals: the first exponent + 1 + decimals.
        long keep = static_cast<long>(exponent) + 1 + decimals;
        // 0.0625 with 3 decimals has exponent -2, so keep is -2 + 1 + 3 = 2: "62" is kept and the
        // next digit, 5, rounds it up to "63". Zero has no leading digit to count from and is
        // filled in separately below.
        if (value == 0.0) {
            keep = 0;
        }
        std::string kept;
        // keep < 0: everything lies below half of the last decimal's unit.
        if (keep >= 0) {
            // keep may be 0: 0.6 with no decimals keeps nothing, but its first digit rounds up and
            // the carry supplies "1". From 17 on there is no digit left to round by, and zeros
            // fill the rest.
            bool roundUp = keep < kSignificantDigits && digits[static_cast<size_t>(keep)] >= '5';
            kept = digits.substr(0, static_cast<size_t>(std::min<long>(keep, kSignificantDigits)));
            kept.resize(static_cast<size_t>(keep), '0');
            if (roundUp) {
                long i = keep - 1;
                // The carry turns trailing nines into zeros. 9.99 with 1 decimal keeps "99", which
                // becomes "00" and gains a "1" in front: "100", later cut into "10" and "0".
                while (i >= 0 && kept[static_cast<size_t>(i)] == '9') {
                    kept[static_cast<size_t>(i)] = '0';
                    --i;
                }
                if (i >= 0) {
                    ++kept[static_cast<size_t>(i)];
                } else {
                    kept.insert(kept.begin(), '1');
                }
            }
        }
        if (value == 0.0) {
            kept.assign(static_cast<size_t>(1 + decimals), '0');
        }
        // kept holds the digits down to weight 10^-decimals.
        std::string integerPart;
        std::string fraction;
        long integerDigits = static_cast<long>(kept.size()) - decimals;
        // Too few digits to reach the units place: "63" with 3 decimals gives -1, so one zero goes
        // in front and the fraction is "063".
        if (integerDigits <= 0) {
            integerPart = "0";
            fraction = std::string(static_cast<size_t>(-integerDigits), '0') + kept;
        } else {
            integerPart = kept.substr(0, static_cast<size_t>(integerDigits));
            fraction = kept.substr(static_cast<size_t>(integerDigits));
        }
        size_t firstNonZero = integerPart.find_first_not_of('0');
        integerPart = firstNonZero == std::string::npos ? "0" : integerPart.substr(firstNonZero);
        if (negative) {
            text = "-";
        }
        text += integerPart;
        if (decimals > 0) {
            text += '.';
            text += fraction;
        }
    }
    if (width > 0 && text.size() < static_cast<size_t>(width)) {
        text.insert(0, static_cast<size_t>(width) - text.size(), ' ');
    }
    return text;
}

std::string formatInt(int64_t value)
{
    char buffer[32];
    // An int64_t needs at most 20 characters, so the conversion cannot run out of room.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::optional<ParsedNumber> parseNumberPrefix(std::string_view text)
{
    // The decimal grammar of the original platform's C library: white
    // space, a sign, digits with an optional point, an optional exponent.
    // No hexadecimal, "inf" or "nan" forms: "0x10" reads as 0.
    size_t at = 0;
    auto isDigit = [&](size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) {
        ++at;
    }
    size_t start = at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        ++at;
    }
    size_t digits = 0;
    while (isDigit(at)) {
        ++at;
        ++digits;
    }
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (isDigit(at)) {
            ++at;
            ++digits;
        }
    }
    // A digit on either side of the point is enough, so ".5" and "5." pass, while "-" or "." alone
    // gives nothing.
    if (digits == 0) {
        return std::nullopt;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        size_t exponent = at + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) {
            ++exponent;
        }
        // The exponent is taken only if it has a digit; "2e+" reads as 2 and the length stops
        // before the "e".
        if (isDigit(exponent)) {
            at = exponent;
            while (isDigit(at)) {
                ++at;
            }
        }
    }
    // The copy supplies the terminator strtod_l needs and ends at the accepted characters, so
    // "0x10" passes on just "0". The length counts from the start of text: 5 for "  1.5mm".
    std::string number(text.substr(start, at - start));
    double value = strtod_l(number.c_str(), nullptr, cLocale());
    return ParsedNumber{value, at};
}

std::optional<double> parseDouble(std::string_view text)
{
    if (auto parsed = parseNumberPrefix(text)) {
        return parsed->value;
    }
    return std::nullopt;
}

double atofC(std::string_view text)
{
    return parseDouble(text).value_or(0.0);
}

std::optional<int64_t> parseIntegerPrefix(std::string_view text)
{
    std::string copy(text);
    char* end = nullptr;
    long long value = strtoll_l(copy.c_str(), &end, 10, cLocale());
    // An end pointer that has not moved means no digits were found, which keeps "no number" apart
    // from a real 0.
    if (end == copy.c_str()) {
        return std::nullopt;
    }
    return static_cast<int64_t>(value);
}

int atoiC(std::string_view text)
{
    int64_t value = parseIntegerPrefix(text).value_or(0);
    // Clamped while still 64 bits wide, since narrowing first would lose the high bits:
    // "3000000000" gives 2147483647.
    return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}
