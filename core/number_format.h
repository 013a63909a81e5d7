#pragma once
// Numbers as text, independent of the user's locale. Every number written to
// a file, a setting or a machine file goes through formatFixed, every number
// read back through parseDouble.
//
// formatFixed behaves like printf's "%*.*f" of the original platform: the
// value's 17-significant-digit decimal expansion is rounded half away from
// zero, so 0.0625 with 3 decimals is "0.063" (glibc's printf gives "0.062").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// "%<width>.<decimals>f": a "-" for negative values (also for a negative
// value that rounds to zero, as printf does), at least one digit before the
// point, no point when decimals is 0, padded on the left with spaces to
// width. Infinities and NaN give "inf", "-inf" and "nan". decimals below 0
// count as 6, as printf takes a negative precision.
std::string formatFixed(double value, int width, int decimals);
inline std::string formatFixed(double value, int decimals) { return formatFixed(value, 0, decimals); }

// "%d" / "%lld".
std::string formatInt(int64_t value);

// A number at the start of text as the original platform's C library read
// it, whatever the locale: leading white space, a sign, digits with an
// optional ".", an optional exponent. No hexadecimal, "inf" or "nan" forms.
// Out of range gives +-HUGE_VAL or 0, as strtod does.
struct ParsedNumber {
    double value = 0.0;
    size_t length = 0;  // characters consumed, white space included
};
std::optional<ParsedNumber> parseNumberPrefix(std::string_view text);

// sscanf(text, "%lf"): the leading number, or nothing when there is none.
std::optional<double> parseDouble(std::string_view text);

// atof and atoi: the leading number, 0 when there is none. atoiC saturates
// at the int range.
double atofC(std::string_view text);
int atoiC(std::string_view text);

// strtol in the "C" locale (base 10): the leading integer, or nothing.
std::optional<int64_t> parseIntegerPrefix(std::string_view text);
