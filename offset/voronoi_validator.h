#pragma once
// Independent checker of a finished Voronoi diagram in the engine, for tests
// and debug builds. Named invariants:
// - links: every live edge names live nodes and live neighbour edges that
//   meet it at the shared node, and clockwise links invert anticlockwise ones;
// - degree: every node has three edges, a degree-two node two;
// - faces: walking every side of every edge closes into cycles that keep one
//   site throughout (the pieces of a merged arc chain count as the arc);
//   each site with a region and the outside own exactly one (a merged arc
//   cut by a repair, one per part);
// - Euler: nodes - edges + faces = 2;
// - equidistance: every node's clearance equals its distance to the sites of
//   its edges (a looser tolerance at nodes made by fallbacks);
// - empty circles (optional, points only): no point site lies strictly
//   inside a node's clearance disc;
// - no crossing edges: the edges, drawn as their bisector curves, meet only
//   at shared nodes (overlaps within the nodes' precision aside).

#include <cstdint>
#include <string>
#include <vector>

struct vdValidationOptions {
    double distanceTolerance = 1e-9;          // absolute, engine units, scaled by 1 + clearance
    double fallbackDistanceTolerance = 1e-5;  // at nodes placed by fallbacks
    bool checkEmptyCircles = false;
    // Depth a crossing must exceed, scaled by 1 + coordinates: the widest
    // tolerance the engine places a vertex within.
    double crossingTolerance = 1e-7;
    int maxProblems = 20;                     // messages kept
};

struct vdValidationReport {
    bool ok = true;
    int32_t nodes = 0;
    int32_t edges = 0;
    int32_t faces = 0;
    double maxDistanceError = 0.0;
    std::vector<std::string> problems;  // the first few, each naming its invariant
};

vdValidationReport vdValidateDiagram(const vdValidationOptions& options = {});
