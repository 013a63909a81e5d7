#pragma once
// The fixed distances of the text code, each named once with its use.

// Glyph outlines are flattened this finely to find their ink box when a
// character is made (drawing units of the font, before any scaling).
inline constexpr double txtInkFlattenTolerance = 0.001;
// Glyphs are flattened this finely for a block's bounds.
inline constexpr double txtBoundsFlattenTolerance = 0.01;
// A base-curve segment shorter than this is given txtShortSegmentLength, so
// that no segment has length 0 and the walk never divides by 0.
inline constexpr double txtShortSegmentLimit = 1e-16;
inline constexpr double txtShortSegmentLength = 1e-10;
// A segment whose squared length is below this has the upward normal (0, 1).
inline constexpr double txtNormalLengthSquaredLimit = 1e-15;
// A wrapped move on a curve shorter than this fails: there is nothing to go round.
inline constexpr double txtWrapMinimumLength = 1e-6;
// A straight base curve whose ends lie this close has no direction to keep.
inline constexpr double txtSamePointDistance = 0.001;
// A converted quadratic whose controls lie this close to its ends (font units)
// is a straight line.
inline constexpr double txtStraightControlDistance = 0.00001;
// A matrix whose 2 x 2 part has a determinant below this in size squashes the
// text onto a line or a point: it has no usable inverse.
inline constexpr double txtSingularDeterminant = 1e-12;
// Drawing and the window test flatten glyphs to the pick distance over this.
inline constexpr double txtPickToleranceDivisor = 6.0;
// The reference height is the capital "H" only while the outline ascent over
// it lies strictly between these.
inline constexpr double txtCapitalRatioMinimum = 0.3;
inline constexpr double txtCapitalRatioMaximum = 3.0;
