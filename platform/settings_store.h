#pragma once
// The application's settings profile: an INI file (QSettings) with one
// group per section and one entry per key, in the user's configuration
// folder: $XDG_CONFIG_HOME (else ~/.config) / maker / application ".ini".
// The folder is looked up on every call, so a test that points
// XDG_CONFIG_HOME at a temporary folder gets a profile of its own.
//
// INI keeps every value as text; integers are written in decimal and read
// back only when the whole text is a decimal integer.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/app_services.h"

std::filesystem::path settingsFilePath(const ProfileKey& key);

class SettingsStore {
public:
    // The profile of appServices().profileKey().
    SettingsStore();
    explicit SettingsStore(const ProfileKey& key);
    explicit SettingsStore(std::filesystem::path file);

    const std::filesystem::path& file() const { return m_file; }

    std::optional<std::string> readText(std::string_view section, std::string_view key) const;
    std::optional<int> readInt(std::string_view section, std::string_view key) const;
    void writeText(std::string_view section, std::string_view key, std::string_view value);
    void writeInt(std::string_view section, std::string_view key, int value);
    bool contains(std::string_view section, std::string_view key) const;
    void remove(std::string_view section, std::string_view key);

private:
    std::filesystem::path m_file;
};
