#pragma once
// Voronoi vertices of point and segment sites: the centre of the disk that
// touches three sites, with the numerics that keep it trustworthy on nearly
// degenerate input. These routines work on plain descriptions of the sites
// and of the edge being cut, so they can be checked on their own; the engine
// fills the descriptions from its records.
//
// Conventions: engine units; a segment's unit line a x + b y + c is the
// signed distance of (x, y), positive on the left of start -> end; its
// direction is (b, -a) and the projection parameter of X is
// (X - start) . (b, -a), inside the segment for [0, length].

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>

#include "offset/voronoi_records.h"

namespace vd {

// Sign of a value with a zero band: -1, 0 or +1.
inline constexpr int signWithTolerance(double value, double tolerance)
{
    return value > tolerance ? 1 : (value < -tolerance ? -1 : 0);
}

struct PointDescription {
    int32_t index = -1;
    double x = 0.0, y = 0.0;
};

struct SegmentDescription {
    int32_t index = -1;
    PointDescription start, end;
    double a = 0.0, b = 0.0, c = 0.0;  // unit line, positive on the left
    double length = 0.0;
    int32_t sourceArc = -1;  // arc whose chain this segment belongs to
    double arcCentreX = 0.0, arcCentreY = 0.0, arcRadius = 0.0;  // when sourceArc != -1

    double signedDistance(double x, double y) const { return a * x + b * y + c; }
    double projection(double x, double y) const
    {
        return (x - start.x) * b - (y - start.y) * a;
    }
    bool hasEndpoint(int32_t point) const { return point == start.index || point == end.index; }
};

// One side of an edge: a point or a segment (kind vdSiteSegment/vdSitePoint);
// other kinds make the routines fail.
struct SiteDescription {
    int32_t kind = vdSiteNone;
    PointDescription point;
    SegmentDescription segment;

    int32_t index() const { return kind == vdSitePoint ? point.index : segment.index; }
    bool isPoint(int32_t pointIndex) const
    {
        return kind == vdSitePoint && point.index == pointIndex;
    }
};

struct NodeDescription {
    double x = 0.0, y = 0.0;
    double radius = 0.0;   // clearance
    bool removed = false;  // marked for removal by the running insertion
};

// The Voronoi edge a new vertex is sought on.
struct EdgeDescription {
    NodeDescription start, end;
    SiteDescription left, right;
};

// A computed vertex. `pointSite` is the point site the centre coincides with
// (-1 when none); `ambiguous` marks a choice between two candidates that had
// to fall back to proximity; `restartRequested` that the input proved
// inconsistent (the engine then repairs it and starts over).
struct VertexResult {
    bool success = false;
    double x = 0.0, y = 0.0;
    double radius = 0.0;
    bool ambiguous = false;
    bool fallback = false;  // no candidate fitted: the nearest miss stands in
    int32_t pointSite = -1;
    bool restartRequested = false;
};

std::ostream& operator<<(std::ostream& stream, const VertexResult& result);

// Whether (x, y) lies between the edge's two end nodes along the edge's
// course (strict: strictly between), each side judged with the tolerance.
bool vertexWithinEdge(const EdgeDescription& edge, double x, double y, bool strict,
                      double tolerance);

// Result of the 2 x 2 solve by elimination with partial pivoting.
struct LinearSolution {
    bool singular = true;
    double first = 0.0, second = 0.0;
    double reducedPivot = 0.0;  // magnitude of the pivot after elimination
};

// Solves m11 u + m12 v = r1, m21 u + m22 v = r2; coefficients within the
// singular pivot of zero count as zero.
LinearSolution solveTwoByTwo(double m11, double m12, double m21, double m22, double r1, double r2);

// The two candidates of a vertex and how the choice between them went.
struct CandidateChoice {
    double x = 0.0, y = 0.0;
    bool secondChosen = false;
    bool ambiguous = false;
};

// The segments whose projection tests choose between two candidates: at
// most three (the vertex routines pass one or two), held in place (a vertex is computed for every cut edge, and a
// list on the heap cost an allocation each).
class SegmentList {
public:
    SegmentList() = default;
    SegmentList(std::initializer_list<const SegmentDescription*> segments)
    {
        for (const SegmentDescription* segment : segments)
            if (m_count < kCapacity)
                m_segments[m_count++] = segment;
    }
    size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    const SegmentDescription* operator[](size_t i) const { return m_segments[i]; }

private:
    static constexpr size_t kCapacity = 3;
    const SegmentDescription* m_segments[kCapacity] = {};
    size_t m_count = 0;
};

// Chooses between (x1, y1) and (x2, y2): by the segments' projection tests,
// then by the edge's course, then by proximity to the edge's surviving node.
CandidateChoice chooseCandidate(double x1, double y1, double x2, double y2,
                                const SegmentList& segments,
                                const EdgeDescription& edge);

// Roots of A s^2 + B s + C = 0 placed on the line M + s w; two roots are
// chosen between by chooseCandidate. Fails when there is no real root.
struct QuadraticOutcome {
    bool success = false;
    double x = 0.0, y = 0.0;
    bool ambiguous = false;
};
QuadraticOutcome solveQuadraticOnLine(double A, double B, double C, double mx, double my,
                                      double wx, double wy,
                                      const SegmentList& segments,
                                      const EdgeDescription& edge);

// The rescaling of small quadratic coefficients by powers of 128 (exact).
void rescaleQuadratic(double& A, double& B, double& C);

// Bisector of two segment lines with the given (possibly reoriented) unit
// normals: a point on it and its direction (not normalised).
struct BisectorResult {
    bool success = false;
    double x = 0.0, y = 0.0;
    double dx = 0.0, dy = 0.0;
};
BisectorResult bisectorOfSegments(const SegmentDescription& first,
                                  const SegmentDescription& second, double a1, double b1,
                                  double a2, double b2, double c2);

// The disk touching a segment and two points (or one point twice).
VertexResult vertexSegmentTwoPoints(const SegmentDescription& segment,
                                    const PointDescription& pointA,
                                    const PointDescription& pointB, const EdgeDescription& edge);

// The disk touching two segments and a point. `restartPending` is the
// engine's restart flag on entry: the general case fails while it is set.
VertexResult vertexTwoSegmentsPoint(const SegmentDescription& first,
                                    const SegmentDescription& second,
                                    const PointDescription& point, const EdgeDescription& edge,
                                    bool restartPending);

// The disk touching three segments; `third` is the segment being inserted.
VertexResult vertexThreeSegments(const SegmentDescription& first,
                                 const SegmentDescription& second,
                                 const SegmentDescription& third, const EdgeDescription& edge,
                                 bool restartPending);

// The vertex of the edge's two sites and a new site, by the routine that fits
// their kinds. Three points are the point diagram's business and, like any
// other combination, fail here.
VertexResult vertexForEdge(const EdgeDescription& edge, const SiteDescription& newSite,
                           bool restartPending);

// The disk through `point` with its centre on the ray point + s (dx, dy),
// s >= 0, that also touches `other` (a segment or a point). (dx, dy) has
// unit length.
VertexResult diskAlongRay(const PointDescription& point, double dx, double dy,
                          const SiteDescription& other);

}  // namespace vd
