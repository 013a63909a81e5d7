#pragma once
// The heights and home position a toolpath is cut with: the safe Z gap above
// the material for rapid moves, the start Z gap where plunges begin, and the
// home position. Gaps are heights above the job's material top face, turned
// into Z through the job's block. The home position is held in single
// precision, as toolpaths store it; home A is an angle and never converted.

#include <string_view>

#include "platform/persistent.h"

class mcToolpathPosData : public PersistentObject {
    BRANTOL_DECLARE_PERSISTENT(mcToolpathPosData)

public:
    // Millimetres, both gaps 6.0, home (0, 0, 20.0), home A 0.
    mcToolpathPosData() = default;
    mcToolpathPosData(const mcToolpathPosData&) = default;
    mcToolpathPosData& operator=(const mcToolpathPosData&) = default;

    bool unitsMm = true;
    double safeZGap = 6.0;
    double startZGap = 6.0;
    float homeX = 0.0f;
    float homeY = 0.0f;
    float homeZ = 20.0f;
    float homeA = 0.0f;  // rotary A, degrees

    void Copy(const mcToolpathPosData& other) { *this = other; }

    // The gaps as Z through the job's material block (HeightToZ).
    double GetSafeZ() const;
    double GetStartZ() const;

    // Converts both gaps and home X, Y, Z to the units with the factor 25.4
    // or 0.03937007874 rounded to single precision; home A stays.
    void SetUnits(bool inMM);

    // A safe Z gap not above 0 sets both gaps to 5.0 (millimetres) or 0.2
    // (inches) by the application's units; otherwise home Z is raised to the
    // safe Z gap plus the job block's surface Z when it lies below.
    void Validate();

    // Same units, gaps within the tolerance, home A within 0.001 and home
    // points within the tolerance in 3D.
    bool IsEqual(const mcToolpathPosData& other, double tolerance) const;

    // "InMM", "SafeZGap", "StartZGap", "HomeX", "HomeY", "HomeZ", "HomeA" of
    // a settings section. Loading keeps the held values as defaults, then
    // converts to the application's units.
    void SaveDefaults(std::string_view section) const;
    void LoadDefaults(std::string_view section);

    // Version 2: int32 version, byte InMM, doubles SafeZGap and StartZGap,
    // floats HomeX, HomeY, HomeZ, HomeA (version 1 stops before HomeA).
    // After reading, converted to the application's units.
    void Serialize(Archive& archive) override;

    // Every field exactly equal.
    bool operator==(const mcToolpathPosData& other) const;
};
