#pragma once
// The fixed-point number format of a post-processor variable: the "w.d" part
// of "[NAME|A|prefix|w.d|scale]", read as a C conversion "%w.df" whose point
// may be written as a comma. We never hand the text to printf: only the
// printf flags "-", "+", " " and "0", a width and a precision are accepted,
// so nothing in a .pp file can act as a conversion directive.

#include <optional>
#include <string>
#include <string_view>

struct mcPP_NumberFormat {
    bool leftAlign = false;  // "-": pad on the right
    bool plusSign = false;   // "+": positive numbers get a "+"
    bool spaceSign = false;  // " ": positive numbers get a blank
    bool zeroPad = false;    // "0": pad with zeros after the sign
    int width = 0;           // smallest number of characters
    int precision = 6;       // decimals; printf's 6 when no point is given
    bool decimalComma = false;  // the format held a comma: points become commas
    std::string pattern;        // "%" format "f" with the first comma made a point

    // Reads a number format such as "1.3", "8,3" or "06.2"; none when it is
    // empty or holds anything but flags, a width and one point or comma
    // followed by a precision.
    static std::optional<mcPP_NumberFormat> Parse(std::string_view format);

    // The value converted as "%w.df" would, locale-free, with exact ties
    // rounded half away from zero; the decimal comma applied.
    std::string Format(double value) const;
};
