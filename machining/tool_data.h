#pragma once
// The cutting data of a tool, as toolpaths hand it to their outputs: kept in
// the tool's own units and never converted on copy.

#include <cstdint>
#include <string>

// Units in which a tool's feed and plunge rates are stored.
enum mcRateUnits : int32_t {
    mcRateMmPerSecond = 0,
    mcRateMmPerMinute = 1,
    mcRateMetresPerMinute = 2,
    mcRateInchesPerSecond = 3,
    mcRateInchesPerMinute = 4,
    mcRateFeetPerMinute = 5,
};

struct mcToolData {
    std::string name;
    double feedRate = 0.0;    // in rateUnits
    double plungeRate = 0.0;  // in rateUnits
    int32_t rateUnits = mcRateMmPerMinute;
    int32_t spindleSpeed = 0;  // whole revolutions per minute
    int32_t toolNumber = 1;
    bool unitsMm = true;  // the units of the tool's own lengths

    friend bool operator==(const mcToolData&, const mcToolData&) = default;
};
