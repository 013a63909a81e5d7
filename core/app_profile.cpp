/*
 * Maps typed settings onto the two forms exchanged with the settings store, integers and texts.
 * Booleans travel through the integer functions and doubles are written through the string one. A
 * default is only returned to the caller, not written to the store.
 */
#include "core/app_profile.h"

#include "core/number_format.h"
#include "platform/settings_store.h"

namespace {
constexpr int kAbsentMarker = -123245;
constexpr int kDoubleDecimals = 10;
}  // namespace

void WriteAppProfileInt(std::string_view section, std::string_view key, int value)
{
    SettingsStore().writeInt(section, key, value);
}

int GetAppProfileInt(std::string_view section, std::string_view key, int defaultValue)
{
    return SettingsStore().readInt(section, key).value_or(defaultValue);
}

void WriteAppProfileBool(std::string_view section, std::string_view key, bool value)
{
    WriteAppProfileInt(section, key, value ? 1 : 0);
}

bool GetAppProfileBool(std::string_view section, std::string_view key, bool defaultValue)
{
    return GetAppProfileInt(section, key, defaultValue ? 1 : 0) != 0;
}

void WriteAppProfileString(std::string_view section, std::string_view key, std::string_view value)
{
    SettingsStore().writeText(section, key, value);
}

std::string GetAppProfileString(std::string_view section, std::string_view key, std::string_view defaultValue)
{
    std::optional<std::string> text = SettingsStore().readText(section, key);
    // A stored empty text is a value and is returned as it is, unlike in GetAppProfileDouble.
    return text ? *text : std::string(defaultValue);
}

void WriteAppProfileDouble(std::string_view section, std::string_view key, double value)
{
    // The decimals are fixed, so small values lose digits: 0.0000393700787 is stored as
    // 0.0000393701.
    WriteAppProfileString(section, key, formatFixed(value, 1, kDoubleDecimals));
}

double GetAppProfileDouble(std::string_view section, std::string_view key, double defaultValue)
{
    // A missing key gives the default itself, not the default rounded
    // through a six-decimal text: callers store tolerances such as
    // 0.0000393700787 as defaults.
    std::optional<std::string> text = SettingsStore().readText(section, key);
    if (!text || text->empty()) {
        return defaultValue;
    }
    return parseDouble(*text).value_or(defaultValue);
}

bool AppProfileIntExists(std::string_view section, std::string_view key)
{
    // A stored 0 differs from the marker and counts as present; a value that cannot be read as an
    // integer counts as absent.
    return GetAppProfileInt(section, key, kAbsentMarker) != kAbsentMarker;
}
