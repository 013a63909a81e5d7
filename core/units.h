#pragma once
// The millimetre/inch factors, named once, and the units a length is given
// in.

#include "platform/app_services.h"

// Millimetres in one inch.
inline constexpr double kMmPerInch = 25.4;

// Inches in one millimetre as the program has always written it. It is not
// 1 / kMmPerInch (it stops after eleven digits), and conversions whose
// results are saved or posted multiply by it, so it stays as written: the
// numbers they produce match to the last digit.
inline constexpr double kInchesPerMm = 0.03937007874;

// kMmPerInch rounded to single precision, for the conversions done in float.
inline constexpr float kMmPerInchF = 25.4f;

// kInchesPerMm rounded to single precision, for the conversions done in float.
inline constexpr float kInchesPerMmF = float(kInchesPerMm);

// Centimetres and metres in one inch, for resolutions stored per centimetre
// or per metre.
inline constexpr double kCmPerInch = 2.54;
inline constexpr double kMetresPerInch = 0.0254;

// The units of a length: what a tool query answers in, what a job works in.
// Files and settings keep their one-byte millimetre flag (true: millimetres);
// utUnitsFromInMM and utInMM convert at that boundary.
enum class utUnits : bool { Inches = false, Millimetres = true };

constexpr utUnits utUnitsFromInMM(bool inMM)
{
    return inMM ? utUnits::Millimetres : utUnits::Inches;
}

constexpr bool utInMM(utUnits units)
{
    return units == utUnits::Millimetres;
}

// The units the job works in: the application's units flag (appIsMetric).
inline utUnits appUnits()
{
    return utUnitsFromInMM(appIsMetric());
}
