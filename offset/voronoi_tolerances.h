#pragma once
// Every numeric tolerance of the Voronoi engine, named once. All are absolute
// values in engine units: the engine scales its input by a power of two so
// that the larger side of the input box lies in [0.5, 1].

// A distance, a course parameter or a side test counts as zero at or below
// this; also the first rung of the widening ladders.
inline constexpr double vdZeroTolerance = 1e-11;

// Squared distance at or below which two points count as one
// (vdZeroTolerance squared).
inline constexpr double vdSquaredZeroTolerance = 1e-22;

// Last rung of the ladders that widen vdZeroTolerance by factors of ten
// while choosing between candidate solutions or retrying a marking.
inline constexpr double vdWideTolerance = 1e-7;

// Exact zero of the root finder and of the crossing tests of two segments.
inline constexpr double vdRootTolerance = 1e-14;

// A pivot, a leading coefficient or a root this close to zero is singular.
inline constexpr double vdPivotTolerance = 1e-50;

// A discriminant this close to zero gives a double root.
inline constexpr double vdDiscriminantTolerance = 1e-100;

// Segments and arc chords shorter than this are reported as suspiciously
// short (they are still inserted); also the distance within which points
// and segments count as touching in the intersection tests.
inline constexpr double vdZeroMax = 1e-6;

// Quadratic coefficients all below this are rescaled by vdRescaleFactor;
// also the near-parallel threshold of segment bisectors and the angle
// threshold of the arc pre-pass (2^-7).
inline constexpr double vdRescaleThreshold = 0.0078125;
inline constexpr double vdRescaleFactor = 128.0;

// Upper end of the box the input is scaled into; the slack keeps an input
// that is already a unit box from being halved by rounding.
inline constexpr double vdUnitBoxLimit = 1.00000000001;

// Default deviation of the chains that replace arcs (engine units).
inline constexpr double vdDefaultArcDeviation = 1e-6;

// More restarts than this abandon a computation.
inline constexpr int vdMaxRestarts = 200;

// Restart count that makes the next restart exceed the limit (cancel).
inline constexpr int vdCancelRestartCount = 9999;

// Each rung of a widening ladder is the previous one times this factor
// (rounded to double, 1e-11 times ten four times stays just below 1e-7, so
// the ladder 1e-11 ... 1e-7 has five rungs).
inline constexpr double vdLadderFactor = 10.0;
