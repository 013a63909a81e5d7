#pragma once
// The fixed tolerances of the geometry value types and spans, each named once.
// They are absolute, in drawing units (millimetres or inches).

#include <cfloat>

// A coordinate equal to this marks an unset point, a box whose first minimum
// equals it is empty, and a default matrix holds it everywhere.
inline constexpr double geUnset = DBL_MAX;

// Cross products and direction components below this count as zero (side of a
// line, parallel slabs, parallel planes).
inline constexpr double geZeroCrossTolerance = 1e-14;

// Two points this close define no line for geLineIntersection.
inline constexpr double geLineDefiningDistance = 1e-8;

// Three points whose determinant is below this count as collinear for the
// circle through them.
inline constexpr double geCollinearDeterminant = 1e-6;

// A direction whose squared length is below this has no direction: the
// tangent of a degenerate span falls back to (1, 0).
inline constexpr double geDegenerateTangentSquared = 1e-19;

// A span's length is measured at this tolerance when the caller gives none.
inline constexpr double vdDefaultLengthTolerance = 0.01;

// An arc is never flattened with steps larger than this angle (radians, pi / 20).
inline constexpr double vdArcMaxFlattenStep = 0.15707963267948966;

// An arc may report at most this many pieces: tolerances too small for the
// radius' precision would otherwise give an endless walk.
inline constexpr double vdArcMaxFlattenPieces = 1048576.0;

// An arc whose squared sagitta is below this answers distances as its chord.
inline constexpr double vdArcFlatSagittaSquared = 1e-9;

// A point within this of an arc's centre (squared: 1e-14) is equally near
// all of it; its nearest point is taken as the arc midpoint.
inline constexpr double vdArcCentreSquaredDistance = 1e-14;

// The squared distance at which the parameter search on an arc stops.
inline constexpr double vdArcParameterSquaredDistance = 1e-12;

// Depth limit of the parameter search on an arc (halvings).
inline constexpr int vdArcParameterSearchDepth = 64;

// A centre this close to the chord midpoint gives a half circle.
inline constexpr double vdArcHalfCircleCentreDistance = 1e-9;

// Arc ends this close (3D) have no midpoint.
inline constexpr double vdArcCoincidentEnds = 1e-9;

// A radius below this gives a straight arc (bulge 0).
inline constexpr double vdArcZeroRadius = 1e-24;

// A chord midpoint this close to the centre gives a half circle (from a radius).
inline constexpr double vdArcHalfCircleFromRadiusDistance = 1e-6;

// Bezier ends this close (3D) make a closed curve whose controls may coincide
// with its ends; a control this close to its end (plane) is moved off it.
inline constexpr double vdBezierCoincidentDistance = 1e-10;

// Shares of the chord at which missing or coincident Bezier controls are put.
inline constexpr double vdBezierMissingControlShare = 0.3;
inline constexpr double vdBezierCoincidentControlShare = 0.01;

// Halving depth of Bezier flattening: at most 2^10 = 1024 pieces.
inline constexpr int vdBezierFlattenDepth = 10;
