#pragma once
// The tolerances of the Voronoi driver and the offset creator, each named
// once. "Engine units" are the Voronoi engine's scaled coordinates (the
// input's larger side lies in [0.5, 1]); "model units" are millimetres or
// inches as the job works.

// Containment check of the driver's set-up, model units.
inline constexpr double vdTreeToleranceMm = 0.001;
inline constexpr double vdTreeToleranceIn = 0.0000393700787;

// Flattening of curves fed to the engine, model units.
inline constexpr double vdFeedFlatteningMm = 0.01;
inline constexpr double vdFeedFlatteningIn = 0.0003937007874;

// A node whose clearance is below this (engine units) touches the input:
// the spike marking starts only on such edges.
inline constexpr double vdSpikeTouchClearance = 1e-10;
// Directions of two joined segments that turn by more than this many degrees
// make a spike (a corner narrower than 30 degrees).
inline constexpr double vdSpikeAngleDeg = 150.0;
// A segment of a spike corner whose squared unscaled length is below this
// marks the corner edge even at a blunter angle.
inline constexpr double vdSpikeShortSegmentSquared = 1e-6;
// Spike marks spread at most this many edges beyond the corner edge.
inline constexpr int vdSpikePropagationSteps = 11;
// Propagation stops at a higher node whose unscaled clearance is below this.
inline constexpr double vdSpikeStopClearance = 1e-7;
// Edges shorter than this in both unscaled coordinates skip the slope test.
inline constexpr double vdSpikeShortEdge = 0.00001;
// Spike marks spread only along edges whose slope (clearance over length)
// lies strictly between these angles, degrees.
inline constexpr double vdSpikeSlopeMinDeg = 44.0;
inline constexpr double vdSpikeSlopeMaxDeg = 46.0;

// Node clearances closer than this (engine units) make a straight edge level:
// its point at any clearance is the nodes' midpoint.
inline constexpr double vdLevelEdgeClearance = 1e-21;
// A point site this close to a segment's line (engine units) takes its side
// from the edge's higher node instead.
inline constexpr double vdParabolaOnLine = 1e-11;
// A node side value this close to 0 counts as lying on the parabola's axis.
inline constexpr double vdParabolaOnAxis = 1e-12;
// Slack of the clearance range test of a parabola half (engine units).
inline constexpr double vdParabolaRangeSlack = 1e-12;
// Emitted pieces whose unscaled ends lie within this are dropped (model units).
inline constexpr double vdPieceCoincident = 1e-8;
// A closed offset contour whose mean width (twice its area over its length)
// is below this share of the tolerance has no inside: a slot closed by the
// offset leaves one along its axis. It is dropped.
inline constexpr double vdSliverWidthShare = 0.001;
// Nor is one narrower on average than this share of the feed's flattening
// (the thickness of the lenses that chords' sag makes).
inline constexpr double vdNoWidthShare = 0.25;
// ... nor than this share of the offset distance; and only when its area is
// below this many squares of that width.
inline constexpr double vdNoWidthDistanceShare = 0.5;
inline constexpr double vdNoWidthAreaSquares = 400.0;
// A node whose clearance lies within this of the offset distance (engine
// units) is a tie, taken one way by the whole walk (vdOffsetCreator::SetTiesClose).
inline constexpr double vdOffsetTieClearance = 1e-11;
// The contours of an offset take a tolerance of at most this share of its
// distance (vdOffsetCreator::ToleranceFor).
inline constexpr double vdOffsetToleranceShare = 0.1;
// Curved edges are halved at most to this depth: at most 16 pieces a part.
inline constexpr int vdCurveHalvingDepth = 5;

// Offset pieces about a point or arc whose ends lie within this (engine
// units) are dropped.
inline constexpr double vdOffsetArcCoincident = 1e-6;
// A point site's clockwise offset arc with a bulge above this is refused.
inline constexpr double vdOffsetArcBulgeLimit = 1.00000001;
// vdArcBulge's answer for a full circle missing a vanishing minor arc.
inline constexpr double vdOffsetArcBulgeSentinel = 2147483647.0;
// A loop that made nothing becomes a point at its peak when the peak lies
// below D + this (engine units), with centre-line pieces on.
inline constexpr double vdPeakPointSlack = 0.001;
// Single offsets deeper than this lift their zero-depth runs by it, model units.
inline constexpr double vdLiftHeightMm = 0.5;
inline constexpr double vdLiftHeightIn = 0.02;
// Pass offsets stop at a pass with more open contours than this.
inline constexpr int vdMaxOpenPerPass = 10;
// The first-step band applies when the first step is below this share of
// the stepover.
inline constexpr double vdFirstStepShare = 0.99;
// A pass count of 0 or less means this many passes.
inline constexpr int vdUnlimitedPasses = 999999;

// The offset entry's tree tolerance: the first contour's tolerance times
// this, at most the cap (model units).
inline constexpr double vdTreeToleranceFactor = 100.0;
inline constexpr double vdTreeToleranceCapMm = 0.05;
inline constexpr double vdTreeToleranceCapIn = 0.001968503937;
// Outward offsets run inside a frame this many distances beyond the bounds.
inline constexpr double vdFrameMarginDistances = 3.0;
// The frame contour's id.
inline constexpr int vdFrameContourId = -2;
// Linking offsets to several sources builds its tree at the offsets'
// tolerance times this.
inline constexpr double vdLinkToleranceFactor = 10.0;
