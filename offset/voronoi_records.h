#pragma once
// Records of the Voronoi engine: sites, nodes and winged edges, plus the work
// records of its passes. All are plain fixed-layout structures kept in
// engine-owned arrays and addressed by int32 index; -1 means "none". Indices
// stay valid when an array is reallocated, pointers do not: never keep a
// pointer to a record across a call that may add records.

#include <cstdint>

// Kind of the site on one side of an edge.
enum vdSiteKind : int32_t {
    vdSiteSegment = 0,
    vdSiteArc = 1,
    vdSitePoint = 2,
    vdSiteNone = 8,  // the outside of the whole diagram; its site index is -1
};

// Input or generated point, in engine coordinates.
struct vdPointSite {
    double x;
    double y;
    int32_t incidentEdge;  // one edge of the point's region; -1 before insertion
    int32_t ownNode;       // node sitting on the point itself (segment end points); -1
    uint8_t visited;       // temporary mark while a point is inserted
    uint8_t hasOwnNode;    // set once ownNode exists
    uint8_t duplicate;     // coincides exactly with an earlier inserted point: skipped
    int32_t sourceArc;     // arc whose chain produced this point; -1
};

// Line segment between two point sites. (a, b) is the left-hand unit normal
// of the direction start to end, so a*x + b*y + c is the signed distance,
// positive on the left; the direction itself is (b, -a).
struct vdSegmentSite {
    int32_t start;
    int32_t end;
    double a;
    double b;
    double c;
    double length;
    int32_t incidentEdge;
    int32_t sourceArc;  // arc whose chain produced this segment; -1
};

// Circular arc, always stored anticlockwise from start to end.
struct vdArcSite {
    int32_t start;
    int32_t end;
    double cx;
    double cy;
    double startDirX;  // unit vector centre -> start
    double startDirY;
    double endDirX;    // unit vector centre -> end
    double endDirY;
    double chordA;     // unit line equation of the chord start -> end
    double chordB;
    double chordC;
    double radius;
    uint8_t givenAnticlockwise;  // 0: given clockwise, ends swapped on entry
    int32_t incidentEdge;
};

// Node status values. Transitions during one insertion: Normal -> Visited
// (looked at and kept) or -> Conflict (inside the new site's clearance disc)
// -> Removed (passed by the cycle search, or removed outright); Protected
// nodes are inserted to keep the diagram connected and never removed. Every
// status goes back to Normal at the end of the insertion; freed nodes stay
// Removed.
enum vdNodeStatus : int32_t {
    vdNodeNormal = 0,
    vdNodeVisited = 1,
    vdNodeRemoved = 2,
    vdNodeConflict = 3,
    vdNodeProtected = 4,
};

// Voronoi node. radius is the clearance; while only points are in the
// diagram (the engine's radiiSquared flag) it holds the squared clearance.
struct vdNode {
    double x;
    double y;
    double radius;
    int32_t status;        // vdNodeStatus
    int32_t incidentEdge;
    int32_t sitePoint;     // point site the node sits on (clearance 0); -1
    uint8_t degreeTwo;     // lies inside an edge's course: two edges, not three
    uint8_t fallback;      // placed by a fallback, not by an exact vertex routine
};

// Winged edge. Left and right are seen going from startNode to endNode.
// Around the start node, startCcw is the next edge anticlockwise (it bounds
// the left region) and startCw the next clockwise (right region); around the
// end node endCcw bounds the right region and endCw the left one.
struct vdEdge {
    int32_t startNode;
    int32_t endNode;
    int32_t leftSite;
    int32_t rightSite;
    int32_t leftKind;   // vdSiteKind
    int32_t rightKind;  // vdSiteKind
    int32_t startCcw;
    int32_t startCw;
    int32_t endCcw;
    int32_t endCw;
    uint8_t deleted;    // on the free list
};

// A split made for the duration of one segment insertion, undone at its end.
struct vdEdgeMerge {
    int32_t edge;
    int32_t secondHalf;
    int32_t node;
};

// A site named by index and kind (protect list of the segment insertion).
struct vdSiteRef {
    int32_t site;
    int32_t kind;  // vdSiteKind
};

// Bisector parameters of one edge, computed once per diagram. See the edge
// data routines for the meaning of u, v, w per bisector kind.
// The flags follow the numbers: 32 bytes, two records to a cache line and
// none across two.
struct vdEdgeData {
    double u;
    double v;
    double w;
    uint8_t stale;
    uint8_t branch;
};

// Per-edge marks of the edge selection.
struct vdEdgeMarks {
    uint8_t stillToVisit;
    uint8_t degenerate;  // end clearances within 1e-11: evaluators fall back
};

// (edge, node) pair of the edge selection's flood stack.
struct vdEdgeAtNode {
    int32_t edge;
    int32_t node;
};

// One use of a point by a segment or arc end; see the point-uses table.
enum vdPointUseKind : int32_t {
    vdUseNone = 0,
    vdUseSegmentStart = 1,
    vdUseSegmentEnd = 2,
    vdUseArcStart = 3,
    vdUseArcEnd = 4,
};

struct vdPointUse {
    int32_t site;
    int32_t kind;  // vdPointUseKind
    int32_t next;  // -1 at the end of a list
};

// Nearest-point tree node: a point and its four quadrant children
// (0: x < p.x, y < p.y; 1: x < p.x, y >= p.y; 2: x >= p.x, y < p.y;
// 3: x >= p.x, y >= p.y). The point's coordinates are copied in so that a
// descent reads one record per level instead of two (points do not move
// while the tree exists: a repair that moves one restarts the computation).
struct vdNearTreeNode {
    double x;
    double y;
    int32_t point;
    int32_t child[4];
};

struct vdNearTreeQueueEntry {
    double key;
    int32_t node;
};

// Bucket-grid chain entry, with a copy of the point's coordinates so that a
// cell scan does not read the point records (see vdNearTreeNode).
struct vdGridEntry {
    double x;
    double y;
    int32_t point;
    int32_t next;
};
