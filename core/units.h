#pragma once
// The millimetre/inch factors, named once.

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
