#pragma once
// Insertion of segment sites into the diagram of points, and the vertex
// routines over the engine's records that it uses. SetVDPtr and the merge of
// pending splits are declared with the engine (voronoi_engine.h).

#include <cstdint>

#include "offset/voronoi_engine.h"
#include "offset/voronoi_vertex_computation.h"

// ---------------------------------------------------------------- descriptions

// The plain descriptions of engine records that the vertex routines read.
vd::PointDescription vdDescribePoint(int32_t point);
vd::SegmentDescription vdDescribeSegment(int32_t segment);
vd::SiteDescription vdDescribeSite(int32_t site, int32_t kind);
vd::EdgeDescription vdDescribeEdge(int32_t edge);

// ---------------------------------------------------------------- vertices

// Whether (x, y) lies between the edge's end nodes along its course.
bool vdVertexWithinEdge(int32_t edge, double x, double y, bool strict, double tolerance);

// The Voronoi vertex of the edge's two sites and the new site, by the routine
// that fits their kinds (three points: the point diagram's circumcentre).
// Sets the engine's restart flag when the input proves inconsistent.
vd::VertexResult vdVertexForEdge(int32_t edge, int32_t newSite, int32_t newKind);
// The same for a new site described once for many edges (a segment and the
// edges its region cuts).
vd::VertexResult vdVertexForEdge(int32_t edge, const vd::SiteDescription& newSite);

// The disk through point `point` with its centre on the ray from it in the
// unit direction (dx, dy), touching the edge's other site.
vd::VertexResult vdDiskAlongRay(int32_t point, double dx, double dy, int32_t edge);

// Brute-force vertex of the edge's sites and the new site: always gives a
// centre and radius, or raises the geometry abort for kinds it cannot fit.
vd::VertexResult vdApproximateVertex(int32_t edge, int32_t newSite, int32_t newKind);

// Fallback nodes of the segment insertion; each copies an existing node into
// a new one that splits the edge it was taken from, and is counted in the
// engine's fallback list. Return the new node, or -1 when there was none.
int32_t vdRecoverNodeNearPoint(int32_t point, int32_t segment);
int32_t vdRecoverNodeAroundSite(int32_t site, int32_t kind, int32_t segment);
int32_t vdRecoverNodeFromConflicts(int32_t segment);

// ---------------------------------------------------------------- insertion steps

// Conflict value d - r of a node with the segment: d is the distance from the
// segment's line when the node projects within [-tolerance, length +
// tolerance] of it, else the engine's far value. At most the insertion
// tolerance means "in conflict".
double vdConflictValue(int32_t node, int32_t segment, double tolerance);

struct vdSegmentSeed {
    int32_t node = -1;
    bool servesBoth = false;  // lies next to the segment's other end point too
};
// Seed of an end point: the node of the point's region (or reached from its
// own node) with the smallest conflict value. node -1: none found.
vdSegmentSeed vdFindSegmentSeed(int32_t point, int32_t otherPoint, int32_t segment);

// Marks nodes in conflict with the segment (status 3) by a walk from the
// marked seed; kept nodes get status 1. Records every marked node and fills
// the protect list with point sites whose region a ring of conflicts closes.
void vdMarkConflicts(int32_t seed, int32_t segment);

// Keeps part of a point's region out of the conflict set; false when no
// node could be placed at the current insertion tolerance.
bool vdProtectRegion(int32_t site, int32_t kind, int32_t segment);

// Finds a cycle of conflict nodes from the seed (into the cycle list);
// returns false when the conflict set is a tree.
bool vdFindMarkedCycle(int32_t seed);

// Breaks the cycle in the cycle list by a protected node; false when no edge
// of it could take one at the current insertion tolerance.
bool vdBreakCycle(int32_t segment);

// Replaces the conflict tree by the segment's region: new nodes on the cut
// edges, new edges between them. Returns false when a restart was requested.
bool vdBuildRegionBoundary(int32_t seed, int32_t segment);

// Adds the nodes of interest on the new region: the segment's end points and
// the apexes of its parabolic edges.
void vdAddEndpointNode(int32_t segment);
