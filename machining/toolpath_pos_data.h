#pragma once
// Where a toolpath starts and ends, and how high it moves between cuts.
// The home position is held in single precision, as toolpaths store it.

struct mcToolpathPosData {
    bool unitsMm = true;
    float homeX = 0.0f;
    float homeY = 0.0f;
    float homeZ = 0.0f;
    float homeA = 0.0f;  // rotary A, degrees
    double safeZ = 0.0;  // safe Z height above the material, in the units flag's units

    friend bool operator==(const mcToolpathPosData&, const mcToolpathPosData&) = default;
};
