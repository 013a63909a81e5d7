#pragma once
// Typed settings in the application's profile, by section and key
// (platform/settings_store.h keeps them in an INI file). Integers and
// booleans are kept as integers (a boolean as 1 or 0), texts as texts, a
// double as its text with ten decimals ("%1.10f", locale-free).

#include <string>
#include <string_view>

void WriteAppProfileInt(std::string_view section, std::string_view key, int value);
// The stored integer, or the default when absent (or not an integer).
int GetAppProfileInt(std::string_view section, std::string_view key, int defaultValue);

void WriteAppProfileBool(std::string_view section, std::string_view key, bool value);
// Reads the integer with 1 or 0 as default; true when it is not 0.
bool GetAppProfileBool(std::string_view section, std::string_view key, bool defaultValue);

void WriteAppProfileString(std::string_view section, std::string_view key, std::string_view value);
std::string GetAppProfileString(std::string_view section, std::string_view key, std::string_view defaultValue);

void WriteAppProfileDouble(std::string_view section, std::string_view key, double value);
// The stored double; the default itself when the key is absent, holds an
// empty text, or holds a text that does not start with a number.
double GetAppProfileDouble(std::string_view section, std::string_view key, double defaultValue);

// True when the integer key is present: reads it with the default -123245,
// so a stored -123245 counts as absent.
bool AppProfileIntExists(std::string_view section, std::string_view key);
