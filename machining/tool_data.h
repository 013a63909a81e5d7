#pragma once
// The cutting data of a tool: diameter, pass depth, stepovers, feeds, spindle
// speed, tool number and name, with named parameters. Lengths are in the
// data's own units (unitsMm); feed and plunge rates are in rateUnits and are
// never converted between millimetres and inches. Toolpaths hand a copy to
// their outputs, so the data is copyable (the copy carries the parameters).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/parameter_list.h"
#include "core/units.h"
#include "platform/persistent.h"

// Units in which a tool's feed and plunge rates are stored.
enum mcRateUnits : int32_t {
    mcRateMmPerSecond = 0,
    mcRateMmPerMinute = 1,
    mcRateMetresPerMinute = 2,
    mcRateInchesPerSecond = 3,
    mcRateInchesPerMinute = 4,
    mcRateFeetPerMinute = 5,
};

class mcToolData : public PersistentObject, public utParameterObject {
    BRANTOL_DECLARE_PERSISTENT(mcToolData)

public:
    // Every number 0, inches, no name, no parameters.
    mcToolData() = default;
    mcToolData(const mcToolData& other);
    mcToolData& operator=(const mcToolData& other);
    ~mcToolData() override;

    bool unitsMm = false;        // units of every length below
    double toolDia = 0.0;        // diameter
    double stepdown = 0.0;       // pass depth
    double stepover = 0.0;       // stepover of area clearance
    double clearStepover = 0.0;  // stepover of the final clearance pass
    double feedRate = 0.0;       // in rateUnits
    double plungeRate = 0.0;     // in rateUnits
    int32_t rateUnits = mcRateMmPerSecond;
    int32_t spindleSpeed = 0;  // revolutions per minute
    int32_t toolNumber = 0;
    std::optional<std::string> name;  // UTF-8; absent until set

    // Copies every field of source; when units differ from the source's, the
    // four lengths are multiplied by 25.4 (to millimetres) or 0.03937007874
    // (to inches). unitsMm becomes units. Rates are copied as they are.
    void CopyInUnits(const mcToolData& source, utUnits units);

    // The name, or null when there is none (valid until the name changes).
    const char* GetName() const { return name ? name->c_str() : nullptr; }
    // Replaces the name by a copy of the text (an empty text included).
    void SetName(std::string_view text) { name = std::string(text); }
    // The "ToolIsLocked" parameter, false when absent (not stored).
    bool IsLocked() const;
    void SetLocked(bool locked) { SetBool("ToolIsLocked", locked); }

    // "mm/sec", "mm/min", "m/min", "inches/sec", "inches/min", "feet/min",
    // or "?" for any other value.
    std::string GetRateUnitsText() const;

    // Checks diameter, pass depth, the stepovers when asked (each above 0 and
    // at most 0.51 times the diameter), feed, plunge and spindle speed, and
    // collects a line for every failed check in that order. The lines are
    // appended to messages when given, and shown under the "invalid" heading
    // in the application's message box when show is set and a check failed.
    // True when every check passed.
    virtual bool Validate(bool show, bool checkStepover, bool checkClearStepover, std::string* messages) const;

    // The settings keys "ToolInMM", "ToolDia", "Stepdown", "Stepover",
    // "ClearStepover", "FeedRate", "PlungeRate", "RateUnits", "SpindleSpeed"
    // and "ToolNumber" of a section. Loading keeps each current value as the
    // default, except that ClearStepover defaults to the Stepover just read.
    void SaveToProfile(std::string_view section) const;
    void LoadFromProfile(std::string_view section);

    // Version 3: int32 version, byte InMM, doubles ToolDia, Stepdown,
    // Stepover, FeedRate, PlungeRate, int32 RateUnits, SpindleSpeed,
    // ToolNumber, int32 name length with its NUL (0 without a name), the
    // Windows-1252 name bytes with the NUL, double ClearStepover, then the
    // parameter record. Versions 1 and 2 are read (1 without ClearStepover,
    // which then equals Stepover; both without parameters).
    void Serialize(Archive& archive) override;

    // Every field and the parameters (by name, type and value) equal.
    bool IsSameAs(const mcToolData& other) const;
    bool operator==(const mcToolData& other) const { return IsSameAs(other); }
};
