#include "platform/settings_store.h"

#include <QSettings>
#include <QString>
#include <QStringList>

#include <charconv>
#include <cstdlib>

namespace {
QString qtext(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString matching(const QStringList& names, const QString& wanted)
{
    for (const QString& name : names) {
        if (name.compare(wanted, Qt::CaseInsensitive) == 0) {
            return name;
        }
    }
    return wanted;
}

// Sections and keys ignore case, as the registry's do: the entry that
// exists under another spelling is the one read and written.
QString entryName(QSettings& settings, std::string_view section, std::string_view key)
{
    QString group = matching(settings.childGroups(), qtext(section));
    settings.beginGroup(group);
    QString name = matching(settings.childKeys(), qtext(key));
    settings.endGroup();
    return group + QLatin1Char('/') + name;
}

QSettings open(const std::filesystem::path& file)
{
    return QSettings(QString::fromStdString(file.string()), QSettings::IniFormat);
}
}  // namespace

std::filesystem::path settingsFilePath(const ProfileKey& key)
{
    std::filesystem::path folder;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/') {
        folder = config;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        folder = std::filesystem::path(home) / ".config";
    } else {
        folder = std::filesystem::temp_directory_path();
    }
    return folder / key.maker / (key.application + ".ini");
}

SettingsStore::SettingsStore() : SettingsStore(appServices().profileKey()) {}

SettingsStore::SettingsStore(const ProfileKey& key) : m_file(settingsFilePath(key)) {}

SettingsStore::SettingsStore(std::filesystem::path file) : m_file(std::move(file)) {}

std::optional<std::string> SettingsStore::readText(std::string_view section, std::string_view key) const
{
    QSettings settings = open(m_file);
    QVariant value = settings.value(entryName(settings, section, key));
    if (!value.isValid()) {
        return std::nullopt;
    }
    return value.toString().toStdString();
}

std::optional<int> SettingsStore::readInt(std::string_view section, std::string_view key) const
{
    std::optional<std::string> text = readText(section, key);
    if (!text || text->empty()) {
        return std::nullopt;
    }
    int value = 0;
    const char* end = text->data() + text->size();
    auto [at, error] = std::from_chars(text->data(), end, value);
    if (error != std::errc() || at != end) {
        return std::nullopt;
    }
    return value;
}

void SettingsStore::writeText(std::string_view section, std::string_view key, std::string_view value)
{
    std::filesystem::create_directories(m_file.parent_path());
    QSettings settings = open(m_file);
    settings.setValue(entryName(settings, section, key), qtext(value));
}

void SettingsStore::writeInt(std::string_view section, std::string_view key, int value)
{
    writeText(section, key, std::to_string(value));
}

bool SettingsStore::contains(std::string_view section, std::string_view key) const
{
    QSettings settings = open(m_file);
    return settings.contains(entryName(settings, section, key));
}

void SettingsStore::remove(std::string_view section, std::string_view key)
{
    QSettings settings = open(m_file);
    settings.remove(entryName(settings, section, key));
}
