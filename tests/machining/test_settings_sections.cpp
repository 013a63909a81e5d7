// The settings sections of the cutting data and the position data: a saved
// section writes exactly the keys each header documents (the stored
// contract), loads into a record holding other values as the saved record,
// and a missing key keeps what the record held. Records are compared by
// their archive records, which are written field by field apart from the
// settings code, so a settings field dropped or pointed at the wrong member
// shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "machining/job_material.h"
#include "machining/tool_data.h"
#include "machining/toolpath_pos_data.h"
#include "platform/app_services.h"
#include "platform/settings_store.h"
#include "record_bytes.h"
#include "support/temp_dir.h"
#include "support/tool_builders.h"

namespace settingssections {

constexpr std::string_view kSection = "Section";

// The key names of a section as the INI file holds them, sorted.
std::vector<std::string> sectionKeys(std::string_view section)
{
    std::ifstream in(SettingsStore().file());
    std::vector<std::string> keys;
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.front() == '[') {
            inSection = line == "[" + std::string(section) + "]";
            continue;
        }
        const size_t equals = line.find('=');
        if (inSection && equals != std::string::npos)
            keys.push_back(line.substr(0, equals));
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

// A documented key and the field it stands for, written out here apart from
// the record's own table.
template <class Record>
struct KeyedField {
    const char* key;
    void (*copy)(Record& to, const Record& from);
};

struct ToolDataSection {
    using Record = mcToolData;
    static void save(const Record& record) { record.SaveToProfile(kSection); }
    static void load(Record& record) { record.LoadFromProfile(kSection); }
    static void afterLoad(Record&) {}
    // A missing clearance stepover follows the stepover just read.
    static void missing(std::string_view key, Record& expected)
    {
        if (key == "ClearStepover")
            expected.clearStepover = expected.stepover;
    }
    // As tool_data.h lists them.
    static constexpr KeyedField<Record> fields[] = {
        {"ToolInMM", [](auto& to, const auto& from) { to.unitsMm = from.unitsMm; }},
        {"ToolDia", [](auto& to, const auto& from) { to.toolDia = from.toolDia; }},
        {"Stepdown", [](auto& to, const auto& from) { to.stepdown = from.stepdown; }},
        {"Stepover", [](auto& to, const auto& from) { to.stepover = from.stepover; }},
        {"ClearStepover", [](auto& to, const auto& from) { to.clearStepover = from.clearStepover; }},
        {"FeedRate", [](auto& to, const auto& from) { to.feedRate = from.feedRate; }},
        {"PlungeRate", [](auto& to, const auto& from) { to.plungeRate = from.plungeRate; }},
        {"RateUnits", [](auto& to, const auto& from) { to.rateUnits = from.rateUnits; }},
        {"SpindleSpeed", [](auto& to, const auto& from) { to.spindleSpeed = from.spindleSpeed; }},
        {"ToolNumber", [](auto& to, const auto& from) { to.toolNumber = from.toolNumber; }},
    };
};

struct PositionDataSection {
    using Record = mcToolpathPosData;
    static void save(const Record& record) { record.SaveDefaults(kSection); }
    static void load(Record& record) { record.LoadDefaults(kSection); }
    // Loading ends by converting to the application's units.
    static void afterLoad(Record& expected) { expected.SetUnits(appIsMetric()); }
    static void missing(std::string_view, Record&) {}
    // As toolpath_pos_data.h lists them.
    static constexpr KeyedField<Record> fields[] = {
        {"InMM", [](auto& to, const auto& from) { to.unitsMm = from.unitsMm; }},
        {"SafeZGap", [](auto& to, const auto& from) { to.safeZGap = from.safeZGap; }},
        {"StartZGap", [](auto& to, const auto& from) { to.startZGap = from.startZGap; }},
        {"HomeX", [](auto& to, const auto& from) { to.homeX = from.homeX; }},
        {"HomeY", [](auto& to, const auto& from) { to.homeY = from.homeY; }},
        {"HomeZ", [](auto& to, const auto& from) { to.homeZ = from.homeZ; }},
        {"HomeA", [](auto& to, const auto& from) { to.homeA = from.homeA; }},
    };
};

template <class Section>
void checkSettingsSection(const typename Section::Record& saved, const typename Section::Record& other)
{
    using Record = typename Section::Record;
    ScopedConfigHome home;
    auto bytes = [](Record record) { return recordOf(record); };

    std::vector<std::string> documented;
    for (const KeyedField<Record>& field : Section::fields) {
        documented.push_back(field.key);
        Record probe = other;
        field.copy(probe, saved);
        ASSERT_NE(bytes(probe), bytes(other)) << field.key << ": the two records must differ in every field";
    }
    std::sort(documented.begin(), documented.end());
    Section::save(saved);
    EXPECT_EQ(sectionKeys(kSection), documented);

    // First every key stored, then each key missing in turn.
    for (int missing = -1; missing < int(std::size(Section::fields)); ++missing) {
        const std::string missingKey = missing < 0 ? "" : Section::fields[missing].key;
        SCOPED_TRACE(missing < 0 ? "every key stored" : "missing " + missingKey);
        Section::save(saved);
        if (missing >= 0)
            SettingsStore().remove(kSection, missingKey);
        Record loaded = other;
        Section::load(loaded);

        Record expected = other;
        for (int i = 0; i < int(std::size(Section::fields)); ++i)
            if (i != missing)
                Section::fields[i].copy(expected, saved);
        if (missing >= 0)
            Section::missing(missingKey, expected);
        Section::afterLoad(expected);
        EXPECT_EQ(bytes(loaded), bytes(expected));
    }
}

TEST(SettingsSections, ToolData)
{
    const mcToolData saved = testtool::cuttingData(8.0, true, "saved");
    // The name and the parameters are not settings: loading leaves them.
    mcToolData other = testtool::cuttingData(0.5, false, "other");
    other.spindleSpeed = 12000;
    other.toolNumber = 7;
    other.SetLocked(true);
    checkSettingsSection<ToolDataSection>(saved, other);
}

TEST(SettingsSections, PositionData)
{
    mcScopedJobServices job;
    mcToolpathPosData saved;
    saved.startZGap = 3.5;
    saved.homeX = 10.0f;
    saved.homeY = 12.5f;
    saved.homeA = 90.0f;
    // Held in inches, so a missing "InMM" converts what was read.
    mcToolpathPosData other = saved;
    other.SetUnits(false);
    other.homeA = 45.0f;
    checkSettingsSection<PositionDataSection>(saved, other);
}

}  // namespace settingssections
