#pragma once
// The fixed tolerances and limits of the raster filler and the polygon
// boolean operations, each named once. Distances are in drawing units
// (millimetres or inches).

// Coordinates are handed to the integer polygon clipper multiplied by this
// (2^20, so the scaling is exact in binary): rounding moves a vertex by at most
// about 7e-7 units, well inside the strip-edge test below.
inline constexpr double vrClipperScale = 1048576.0;

// The largest scaled coordinate the clipper accepts (its documented range,
// 2^62 - 1); regions beyond it are refused rather than clipped wrongly.
inline constexpr double vrClipperMaxScaledCoordinate = 4611686018427387903.0;

// The most strips one raster may have. A spacing that would need more makes
// the fill fail, as a failed allocation does, instead of overflowing the
// strip count or asking for more memory than the machine has.
inline constexpr double vrMaxStripCount = 1000000.0;

// A region's extent that is a whole number of spacings but for rounding
// takes that many strips, not one more.
inline constexpr double vrStripCountSlack = 1e-9;

// The first and last hatch lines stand this share of the tolerance inside
// the region's extremes across the direction.
inline constexpr double vrWallInsetShare = 0.5;

// A span whose ends lie closer than this has no direction and is never a
// hatch span.
inline constexpr double vrDegenerateSpanLength = 1e-7;

// A span both of whose ends lie closer than the square root of this (squared
// distance) to a strip's edge line lies on that edge: a hatch span.
inline constexpr double vrEdgeSquaredDistance = 1e-10;

// Hatch spans of neighbouring pieces whose starts and ends both lie this close
// are the same hatch segment seen from either side.
inline constexpr double vrPartnerDistance = 0.001;

// The starting value of the search for a piece's lowest start point.
inline constexpr double vrLowestPointStart = 9999999.9;
