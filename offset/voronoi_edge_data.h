#pragma once
// What the offset and centre-line builders read from a finished diagram: the
// edges on one side of the input, and the point of an edge at a clearance.
//
// An edge's bisector is a straight line for two segments or a segment and one
// of its own end points (the clearance grows linearly along it), the
// perpendicular bisector of two points (clearance r at distance s from their
// midpoint: r^2 = m + s^2, m the squared half distance), or a parabola for a
// point and a segment. Bisector parameters are computed once per edge and
// diagram (vdEdgeData, stale until computed). Clearances are in engine units;
// node radii must be roots (vdTakeRadiusRoots) before these are used.

#include <cstdint>

#include "offset/voronoi_engine.h"

// Sizes the per-edge records for the current edge count and marks them stale
// when the array grew or a new diagram was built since the last call.
void vdRefreshEdgeData();

// Fills the engine's edge list with the edges on one side of the input (side
// 0: right of the segments' directions, 1: left), or every qualifying edge
// with listAll. With findMaximum, bestEdge is the inside edge with the
// largest end clearance (otherwise -1).
void InitializeEdgeData(bool listAll, int32_t side, bool findMaximum, int32_t& bestEdge);

// Whether the node lies on the asked side of the segment's line (0: right,
// e < 0; 1: left, e > 0, with e its signed distance).
bool vdNodeOnSide(int32_t segment, int32_t node, int32_t side);

// The three bisector data functions; the caller picks by the edge's sites:
// two segments or a segment and its own end point: line; two points: point
// bisector; a segment and another point: parabola.
void vdLineBisectorData(int32_t edge);
void vdPointBisectorData(int32_t edge);
void CreateParabolaData(int32_t edge);

// The point of the edge at clearance r (point and parabola data made first
// when stale; a line edge's point comes from its end nodes). Degenerate
// edges (end clearances within 1e-11) give the nodes' midpoint (point and
// parabola edges) or an interpolated point (line edges).
void vdLineBisectorPoint(int32_t edge, double r, double& x, double& y);
void vdPointBisectorPoint(int32_t edge, double r, double& x, double& y);
// `segment` is the edge's segment site. Below the apex clearance (half the
// point's distance from the line) the apex is returned.
void vdParabolaPoint(int32_t edge, int32_t segment, double r, double& x, double& y);

// Coarse point at clearance r on a line edge whose end clearances are equal or
// nearly so: the node itself at its clearance, else one of ten steps between
// the nodes.
void vdInterpolateEdgePoint(int32_t edge, double r, double& x, double& y);

// Bulge of the arc from (x1, y1) to (x2, y2) about (cx, cy) with the given
// radius, orientation 1 anticlockwise or -1 clockwise: the sagitta over half
// the chord, negative for clockwise, its reciprocal for a major arc. 0 for
// another orientation or a chord of at most 1e-11; a major arc whose minor
// sagitta vanishes gives -2147483648 (or 2147483647 when that sagitta is
// negative), which the offset creator rejects.
void vdArcBulge(double x1, double y1, double x2, double y2, double& bulge, double cx, double cy,
                double radius, int32_t orientation);
