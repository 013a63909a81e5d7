#pragma once
// Locale-free number text for the engine's console report, warnings and
// debug files (the C library's printf follows the user's locale).

#include <string>

// value with `precision` decimals, like printf's "%.*f", padded on the left
// with spaces to at least `width` characters.
std::string vdFixed(double value, int precision, int width = 0);
