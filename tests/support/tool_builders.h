#pragma once
// Tools the tests build again and again: the cutting data of a diameter and
// an end mill made from it.

#include <memory>

#include "machining/tool_shapes.h"

namespace testtool {

// Cutting data of a diameter in the units: stepdown half the diameter,
// stepover 40 %, clearance stepover 10 %, feeds to suit the units, 16000 rpm,
// tool number 2, and the name when given.
inline mcToolData cuttingData(double diameter, bool inMM, const char* name = nullptr)
{
    mcToolData data;
    data.unitsMm = inMM;
    data.toolDia = diameter;
    data.stepdown = diameter / 2;
    data.stepover = diameter * 0.4;
    data.clearStepover = diameter * 0.1;
    data.feedRate = inMM ? 1200.0 : 50.0;
    data.plungeRate = inMM ? 400.0 : 15.0;
    data.rateUnits = inMM ? mcRateMmPerMinute : mcRateInchesPerMinute;
    data.spindleSpeed = 16000;
    data.toolNumber = 2;
    if (name != nullptr)
        data.SetName(name);
    return data;
}

// An end mill of the diameter with the cutting data above.
inline std::unique_ptr<mcTool> endMill(double diameter, bool inMM = true, const char* name = nullptr)
{
    return std::make_unique<mcEndMillTool>(cuttingData(diameter, inMM, name));
}

}  // namespace testtool
