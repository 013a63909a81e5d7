/*
 * Computes where a Voronoi edge is cut by the region of a new site: the centre of a disk touching
 * the edge's two sites and the new one, with the clearance as radius. vertexForEdge picks a solver
 * by the kinds of the three sites. Cases with a point lead to closed formulas or a quadratic along
 * a line, whose two roots go through chooseCandidate; three segments are solved as linear
 * equations, with crossed bisectors as second choice. Nothing is kept between calls: failure,
 * ambiguity and the wish to restart the diagram all travel back in the returned result, so callers
 * must read its flags before its coordinates.
 */
#include "offset/voronoi_vertex_computation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <ostream>
#include <utility>

#include "offset/voronoi_root_finder.h"
#include "offset/voronoi_tolerances.h"

namespace vd {

// Prints the place and radius even for a failed result; the flags follow when set. With default
// formatting a result reads like "vertex (2, 1) r=0.5 ambiguous at point 7".
std::ostream& operator<<(std::ostream& stream, const VertexResult& result)
{
    stream << (result.success ? "vertex (" : "failed (") << result.x << ", " << result.y
           << ") r=" << result.radius;
    if (result.ambiguous)
        stream << " ambiguous";
    // Index 0 is a real point, so a negative index stands for "at no point".
    if (result.pointSite >= 0)
        stream << " at point " << result.pointSite;
    if (result.restartRequested)
        stream << " restart";
    return stream;
}

namespace {

double squaredDistance(double x1, double y1, double x2, double y2)
{
    const double dx = x1 - x2;
    const double dy = y1 - y2;
    return dx * dx + dy * dy;
}

// The ladder of widening tolerances 1e-11, 1e-10, ..., 1e-7 (five rungs; the
// products rounded to double stay just below each power of ten).
template <typename Try>
bool forEachLadderRung(Try&& attempt)
{
    for (double tolerance = vdZeroTolerance; tolerance <= vdWideTolerance;
         tolerance *= vdLadderFactor) {
        // The first rung that decides ends the climb, so a loose tolerance cannot overrule an
        // answer already given by a tighter one.
        if (attempt(tolerance))
            return true;
    }
    return false;
}

// Which of two candidate centres meets a test; chooseCandidate uses it both for segment
// projections and for the place on the edge.
enum class Passing { Neither, First, Second, Both };

Passing passingOf(bool first, bool second)
{
    if (first && second)
        return Passing::Both;
    if (first)
        return Passing::First;
    if (second)
        return Passing::Second;
    return Passing::Neither;
}

// Relies on a default-constructed result having success unset; vertexAt is the counterpart that
// sets it.
VertexResult failure()
{
    return VertexResult{};
}

// Takes a signed radius: several solvers pass the parameter along a normal, which is negative when
// the centre lies against that normal, and the magnitude is the clearance.
VertexResult vertexAt(double x, double y, double radius)
{
    VertexResult result;
    result.success = true;
    result.x = x;
    result.y = y;
    result.radius = std::fabs(radius);
    return result;
}

// Course coordinate along an edge, by the kinds of its two sites; nodes of
// clearance exactly 0 on a segment-endpoint edge sit on the endpoint.
class EdgeCourse {
public:
    // Picks the measure for the edge once, so that its nodes and a candidate are compared on the
    // same scale. Between two segments the left one is used. Only a pointer to the segment is
    // kept, so the edge description must outlive this object.
    explicit EdgeCourse(const EdgeDescription& edge)
    {
        const SiteDescription& left = edge.left;
        const SiteDescription& right = edge.right;
        if (left.kind == vdSitePoint && right.kind == vdSitePoint) {
            m_mode = Mode::TwoPoints;
            // Ordering the points by index makes the coordinate run the same way whichever of them
            // is the left site.
            const bool leftLower = left.point.index < right.point.index;
            m_lower = leftLower ? left.point : right.point;
            m_higher = leftLower ? right.point : left.point;
            return;
        }
        const SiteDescription* segmentSide = nullptr;
        const SiteDescription* otherSide = nullptr;
        if (left.kind == vdSiteSegment) {
            segmentSide = &left;
            otherSide = &right;
        } else if (right.kind == vdSiteSegment) {
            segmentSide = &right;
            otherSide = &left;
        }
        // Neither side is a segment and they are not both points, so there is nothing to measure
        // along; callers find out through known().
        if (segmentSide == nullptr) {
            m_mode = Mode::Unknown;
            return;
        }
        m_segment = &segmentSide->segment;
        m_mode = otherSide->kind == vdSitePoint && m_segment->hasEndpoint(otherSide->point.index)
                     ? Mode::SegmentEndpoint
                     : Mode::AlongSegment;
    }

    bool known() const { return m_mode != Mode::Unknown; }

    // The coordinate grows steadily along the edge, but its unit depends on the mode. For two
    // points it is a cross product, the offset from the line through them times their distance:
    // with lower (0, 0) and higher (2, 0), the place (1, 3) gives -6. Compare values from the same
    // object only.
    double at(double x, double y) const
    {
        switch (m_mode) {
        case Mode::TwoPoints:
            return (m_lower.x - m_higher.x) * (y - m_higher.y) -
                   (m_lower.y - m_higher.y) * (x - m_higher.x);
        case Mode::SegmentEndpoint: {
            const PointDescription& start = m_segment->start;
            const PointDescription& end = m_segment->end;
            // The edge is perpendicular to the segment at its endpoint, so this measures the
            // offset from the segment's line times the segment's length: for (0, 0) to (2, 0) a
            // place at height y gives 2y.
            return (start.x - end.x) * (end.y - y) + (end.y - start.y) * (end.x - x);
        }
        case Mode::AlongSegment:
            return m_segment->projection(x, y);
        case Mode::Unknown:
            break;
        }
        return 0.0;
    }

    double atNode(const NodeDescription& node) const
    {
        // An exact zero keeps coordinate rounding from giving such a node a small sign, which
        // vertexWithinEdge could take for a direction.
        if (m_mode == Mode::SegmentEndpoint && node.radius == 0.0)
            return 0.0;
        return at(node.x, node.y);
    }

private:
    enum class Mode { Unknown, TwoPoints, SegmentEndpoint, AlongSegment };
    Mode m_mode = Mode::Unknown;
    PointDescription m_lower, m_higher;
    const SegmentDescription* m_segment = nullptr;
};

// Tests whether the foot of the perpendicular falls on the segment, both ends included. The
// tolerance is a length: with length 10 and tolerance 1e-7, a projection of 10.00000005 still
// passes.
bool projectsInto(const SegmentDescription& segment, double x, double y, double tolerance)
{
    const double t = segment.projection(x, y);
    return t >= -tolerance && t <= segment.length + tolerance;
}

// Compares point indexes, not coordinates, and accepts either direction.
bool sameEndpoints(const SegmentDescription& first, const SegmentDescription& second)
{
    return (first.start.index == second.start.index && first.end.index == second.end.index) ||
           (first.start.index == second.end.index && first.end.index == second.start.index);
}

bool shareEndpoint(const SegmentDescription& first, const SegmentDescription& second)
{
    return second.hasEndpoint(first.start.index) || second.hasEndpoint(first.end.index);
}

}  // namespace

// The place is within the edge when the two nodes lie on opposite sides of it along the course.
// With nodes at 0 and 5, a place at 2 gives signs + and -, so product -1; a place at 7 gives two
// minus signs and fails. A place at a node gives 0, which passes unless strict. Only the course is
// compared, not whether the place is on the bisector itself.
bool vertexWithinEdge(const EdgeDescription& edge, double x, double y, bool strict,
                      double tolerance)
{
    const EdgeCourse course(edge);
    if (!course.known())
        return false;
    const double here = course.at(x, y);
    const int towardsEnd = signWithTolerance(course.atNode(edge.end) - here, tolerance);
    const int towardsStart = signWithTolerance(course.atNode(edge.start) - here, tolerance);
    const int product = towardsEnd * towardsStart;
    return strict ? product < 0 : product <= 0;
}

// Gaussian elimination on m11*first + m12*second = r1 and the like row below. For rows (1, 1 | 3)
// and (2, -1 | 0) the second row is the pivot, the factor is 0.5, the reduced row says 1.5*second
// = 3, so second is 2 and first is 1.
LinearSolution solveTwoByTwo(double m11, double m12, double m21, double m22, double r1, double r2)
{
    LinearSolution solution;
    std::array<std::array<double, 3>, 2> rows = {{{m11, m12, r1}, {m21, m22, r2}}};
    int pivotColumn = -1;
    if (std::fabs(m11) > vdPivotTolerance || std::fabs(m21) > vdPivotTolerance)
        pivotColumn = 0;
    else if (std::fabs(m12) > vdPivotTolerance || std::fabs(m22) > vdPivotTolerance)
        pivotColumn = 1;
    if (pivotColumn < 0)
        return solution;
    const int otherColumn = 1 - pivotColumn;
    // Dividing by the larger entry of the column keeps the factor at most 1 in size, so rounding
    // errors are not blown up.
    const int pivotRow =
        std::fabs(rows[0][pivotColumn]) > std::fabs(rows[1][pivotColumn]) ? 0 : 1;
    const auto& pivot = rows[pivotRow];
    auto& reduced = rows[1 - pivotRow];
    const double factor = reduced[pivotColumn] / pivot[pivotColumn];
    const double reducedPivot = reduced[otherColumn] - factor * pivot[otherColumn];
    const double reducedRight = reduced[2] - factor * pivot[2];
    // Stored before the singularity test because it tells how well the rows are separated;
    // vertexThreeSegments trusts a direct solution at once only when this value is large enough.
    solution.reducedPivot = std::fabs(reducedPivot);
    if (solution.reducedPivot <= vdPivotTolerance)
        return solution;
    const double otherValue = reducedRight / reducedPivot;
    const double pivotValue = (pivot[2] - pivot[otherColumn] * otherValue) / pivot[pivotColumn];
    solution.singular = false;
    solution.first = pivotColumn == 0 ? pivotValue : otherValue;
    solution.second = pivotColumn == 0 ? otherValue : pivotValue;
    return solution;
}

// Settles between two roots in three stages, each used only if the one before is undecided:
// projection into the segments, place on the edge, nearness to the removed node. The segment list
// may be empty, and then the edge test comes first.
CandidateChoice chooseCandidate(double x1, double y1, double x2, double y2,
                                const SegmentList& segments,
                                const EdgeDescription& edge)
{
    // Projection tests: each segment decides at the first rung where at least
    // one candidate projects into it.
    bool allSameSingle = !segments.empty();
    bool someNeither = false;
    Passing common = Passing::Neither;
    // For example, on a segment of length 10 with candidates projecting to 10.0000000005 and 12,
    // the first two rungs reject both; at 1e-9 the first one passes and the segment votes for it.
    for (size_t i = 0; i < segments.size(); ++i) {
        const SegmentDescription& segment = *segments[i];
        Passing outcome = Passing::Neither;
        forEachLadderRung([&](double tolerance) {
            outcome = passingOf(projectsInto(segment, x1, y1, tolerance),
                                projectsInto(segment, x2, y2, tolerance));
            return outcome != Passing::Neither;
        });
        if (outcome == Passing::Neither)
            someNeither = true;
        // The projections decide only if every segment picks exactly one candidate and it is the
        // same one; a segment passing both, or neither, hands the decision to the edge.
        if (outcome != Passing::First && outcome != Passing::Second)
            allSameSingle = false;
        else if (i == 0)
            common = outcome;
        else if (outcome != common)
            allSameSingle = false;
    }
    CandidateChoice choice;
    if (allSameSingle) {
        choice.secondChosen = common == Passing::Second;
    } else {
        Passing withinEdge = Passing::Neither;
        forEachLadderRung([&](double tolerance) {
            // Both candidates are tried at each rung, so a rung that admits both stops the climb
            // as undecided instead of favouring the one tested first.
            if (vertexWithinEdge(edge, x1, y1, false, tolerance)) {
                withinEdge = vertexWithinEdge(edge, x2, y2, false, tolerance) ? Passing::Both
                                                                              : Passing::First;
                return true;
            }
            if (vertexWithinEdge(edge, x2, y2, false, tolerance)) {
                withinEdge = Passing::Second;
                return true;
            }
            return false;
        });
        if (withinEdge == Passing::First || withinEdge == Passing::Second) {
            choice.secondChosen = withinEdge == Passing::Second;
        } else {
            // Undecided: the candidate nearer to the node being removed, which
            // lies inside the new site's region like the vertex that cuts it.
            const NodeDescription& reference = edge.start.removed ? edge.start : edge.end;
            const double first = squaredDistance(x1, y1, reference.x, reference.y);
            const double second = squaredDistance(x2, y2, reference.x, reference.y);
            // Equal distances go to the second candidate, so the outcome is fixed for ties as
            // well.
            choice.secondChosen = second <= first;
            // Two candidates both on the edge are not flagged; the flag needs neither on the edge
            // and some segment that neither projects into.
            choice.ambiguous = withinEdge == Passing::Neither && someNeither;
        }
    }
    choice.x = choice.secondChosen ? x2 : x1;
    choice.y = choice.secondChosen ? y2 : y1;
    return choice;
}

// Lifts a quadratic with tiny coefficients so that the fixed tolerances of solveQuadraticOnLine
// fit it. All three coefficients get the same factor, which leaves the roots alone: 1, -3, 2 and
// 128, -384, 256 both have roots 1 and 2.
void rescaleQuadratic(double& A, double& B, double& C)
{
    // Each step multiplies by 2^7 exactly. Coefficients that are all zero (or
    // not numbers) would never leave the loop: the step count is bounded by
    // what lifts the smallest subnormal above the threshold.
    constexpr int kMaxRescaleSteps = 160;
    // The negated comparison also returns at once when A is not a number.
    if (!(A <= vdRescaleThreshold))
        return;
    for (int step = 0; step < kMaxRescaleSteps; ++step) {
        if (A <= -vdRescaleThreshold || std::fabs(B) >= vdRescaleThreshold ||
            std::fabs(C) >= vdRescaleThreshold)
            return;
        A *= vdRescaleFactor;
        B *= vdRescaleFactor;
        C *= vdRescaleFactor;
        if (!(A < vdRescaleThreshold))
            return;
    }
}

// Solves A*s*s + B*s + C = 0 and returns the place (mx, my) + s * (wx, wy). The coefficients are
// taken by value, so the rescaling does not reach the caller. The segments and the edge matter
// only when two distinct roots have to be told apart.
QuadraticOutcome solveQuadraticOnLine(double A, double B, double C, double mx, double my,
                                      double wx, double wy,
                                      const SegmentList& segments,
                                      const EdgeDescription& edge)
{
    QuadraticOutcome outcome;
    rescaleQuadratic(A, B, C);
    auto single = [&](double s) {
        outcome.success = true;
        outcome.x = mx + s * wx;
        outcome.y = my + s * wy;
        return outcome;
    };
    // With A near zero the equation is linear. If B vanishes too, no s is singled out and the
    // outcome stays unsuccessful.
    if (A > -vdPivotTolerance && A <= vdPivotTolerance) {
        if (B > vdPivotTolerance || B < -vdPivotTolerance)
            return single(-C / B);
        return outcome;
    }
    const double discriminant = B * B - 4.0 * A * C;
    if (discriminant <= 0.0) {
        // A discriminant slightly below zero is taken as rounding of a double root; further below
        // there is no real root.
        if (std::fabs(discriminant) > vdDiscriminantTolerance)
            return outcome;
        return single(-B / (2.0 * A));
    }
    const double root = std::sqrt(discriminant);
    // Choosing the sign by B adds two numbers of like sign and avoids cancellation; the other root
    // follows from the product of the roots, C / A. For 1, -3, 2 the root is 1, q is 2, and the
    // solutions are 2 and 1.
    const double q = B > 0.0 ? -(B + root) / 2.0 : -(B - root) / 2.0;
    // C / q would divide by almost zero, so the one root that can be formed is used.
    if (std::fabs(q) <= vdPivotTolerance)
        return single(q / A);
    const double s1 = q / A;
    const double s2 = C / q;
    const CandidateChoice choice =
        chooseCandidate(mx + s1 * wx, my + s1 * wy, mx + s2 * wx, my + s2 * wy, segments, edge);
    outcome.success = true;
    outcome.x = choice.x;
    outcome.y = choice.y;
    outcome.ambiguous = choice.ambiguous;
    return outcome;
}

// Builds a line, as a point and a direction, on which the oriented distances to both segments'
// lines agree. The normals must be unit length and may be turned against the segments' own. No c1
// is needed, since the start of the first segment stands for its line. The direction is not
// normalised, so callers must allow for its length.
BisectorResult bisectorOfSegments(const SegmentDescription& first,
                                  const SegmentDescription& second, double a1, double b1,
                                  double a2, double b2, double c2)
{
    BisectorResult result;
    const double facing = a1 * a2 + b1 * b2 + 1.0;
    // The sum of two unit normals is perpendicular to their difference, hence runs along the
    // bisector: (0, 1) and (1, 0) give (0.5, 0.5). For nearly opposite normals the sum vanishes,
    // and the difference turned by a right angle is used: (0, 1) and (0, -1) give (1, 0).
    if (std::fabs(facing) > vdRescaleThreshold) {
        result.dx = (a1 + a2) / 2.0;
        result.dy = (b1 + b2) / 2.0;
    } else {
        result.dx = (b1 - b2) / 2.0;
        result.dy = (a2 - a1) / 2.0;
    }
    auto at = [&](double x, double y) {
        result.success = true;
        result.x = x;
        result.y = y;
        return result;
    };
    const PointDescription& p1 = first.start;
    // A shared endpoint has distance zero to both lines, so it is on the bisector without any
    // computation; using it exactly also avoids intersecting almost parallel neighbours.
    if (second.hasEndpoint(first.start.index))
        return at(first.start.x, first.start.y);
    if (second.hasEndpoint(first.end.index))
        return at(first.end.x, first.end.y);
    if (first.sourceArc != -1 && first.sourceArc == second.sourceArc)
        return at(first.arcCentreX, first.arcCentreY);

    const double directionX = b1;
    const double directionY = -a1;
    if (std::fabs(facing) <= vdRescaleThreshold) {
        // Two rays leaning the same way along the first segment, one from
        // each line, meet halfway between the lines.
        const double s = -(a2 * p1.x + b2 * p1.y + c2) / (a1 * a2 + b1 * b2);
        // With the first line y = 0 from (0, 0), normal (0, 1), and the second y = 4, normal (0,
        // -1), s is 4 and q is (0, 4). The rays (1, 1) from the first and (1, -1) from the second
        // meet at (2, 2).
        const double qx = p1.x + s * a1;
        const double qy = p1.y + s * b1;
        const double ux = a1 + b1, uy = b1 - a1;
        const double vx = a2 + b1, vy = b2 - a1;
        const LinearSolution solution = solveTwoByTwo(ux, -vx, uy, -vy, qx - p1.x, qy - p1.y);
        // The one way out without a point: every later path, even the last resort, reports
        // success.
        if (solution.singular)
            return result;
        return at(p1.x + solution.first * ux, p1.y + solution.first * uy);
    }
    const double cross = a1 * b2 - b1 * a2;
    // The anchor is the crossing of the two lines. For y = 0 starting at (0, 0) and x = 3 with
    // normal (1, 0), the value at the start is -3 and cross is -1, so t is 3 and the anchor is (3,
    // 0).
    if (std::fabs(cross) > vdRescaleThreshold) {
        const double t = (a2 * p1.x + b2 * p1.y + c2) / cross;
        return at(p1.x + t * directionX, p1.y + t * directionY);
    }

    // Nearly parallel with the same orientation: the lines cross far away;
    // search for the crossing along the first line.
    auto lineTwoAt = [&](double t) {
        return a2 * (p1.x + t * directionX) + b2 * (p1.y + t * directionY) + c2;
    };
    double lo = 0.0;
    double hi = first.length;
    double valueLo = lineTwoAt(lo);
    double valueHi = lineTwoAt(hi);
    constexpr int kMaxWidenings = 50;
    // Each round adds the current width on both sides, so the window triples: 0 to 10, then -10 to
    // 20, then -40 to 50. Growing both ways makes the sign of the direction unimportant, and the
    // round limit ends the search for lines that do not cross.
    for (int widening = 0;; ++widening) {
        if (valueLo == 0.0)
            return at(p1.x + lo * directionX, p1.y + lo * directionY);
        if (valueHi == 0.0)
            return at(p1.x + hi * directionX, p1.y + hi * directionY);
        if ((valueLo < 0.0) != (valueHi < 0.0) || widening == kMaxWidenings)
            break;
        const double width = hi - lo;
        lo -= width;
        hi += width;
        valueLo = lineTwoAt(lo);
        valueHi = lineTwoAt(hi);
    }
    // The root finder gets a bracket with a change of sign and its middle as starting value; if it
    // fails, control falls through to the endpoints below.
    if ((valueLo < 0.0) != (valueHi < 0.0)) {
        double parameter = 0.5 * (lo + hi);
        double x = 0.0, y = 0.0;
        RootPath path;
        path.a = a2;
        path.b = b2;
        path.c = c2;
        path.x0 = p1.x;
        path.y0 = p1.y;
        path.dx = directionX;
        path.dy = directionY;
        if (findRootAlongPath(path, parameter, lo, hi, x, y))
            return at(x, y);
    }
    // No crossing found: midpoint of the closest pair of endpoints.
    auto partnerOf = [&](const PointDescription& p) -> const PointDescription& {
        return squaredDistance(p.x, p.y, second.start.x, second.start.y) <
                       squaredDistance(p.x, p.y, second.end.x, second.end.y)
                   ? second.start
                   : second.end;
    };
    // Each end of the first segment is paired with its nearer end of the second, and the closer
    // pair gives the anchor, the start pair on a tie. For (0, 0) to (10, 0) and (0, 2) to (10, 4)
    // that is (0, 1), an approximate anchor.
    const PointDescription& startPartner = partnerOf(first.start);
    const PointDescription& endPartner = partnerOf(first.end);
    const double startPair =
        squaredDistance(first.start.x, first.start.y, startPartner.x, startPartner.y);
    const double endPair = squaredDistance(first.end.x, first.end.y, endPartner.x, endPartner.y);
    if (endPair < startPair)
        return at(0.5 * (first.end.x + endPartner.x), 0.5 * (first.end.y + endPartner.y));
    return at(0.5 * (first.start.x + startPartner.x), 0.5 * (first.start.y + startPartner.y));
}

// Centre of the disk touching a segment's line and passing through two points. The degenerate
// layouts are peeled off first (one point given twice, a point that is the segment's endpoint, a
// point on the segment), because the general quadratic expects two distinct points off the
// segment.
VertexResult vertexSegmentTwoPoints(const SegmentDescription& segment,
                                    const PointDescription& pointA,
                                    const PointDescription& pointB, const EdgeDescription& edge)
{
    if (pointA.index == pointB.index) {
        // One point twice: the disk touching it and the line, centred on the
        // perpendicular through the point.
        const PointDescription& p = pointA;
        if (!projectsInto(segment, p.x, p.y, vdZeroTolerance))
            return failure();
        // The centre is halfway between the point and its foot: for the line y = 0 and the point
        // (3, 4), half is 2 and the centre (3, 2) has radius 2.
        const double half = segment.signedDistance(p.x, p.y) / 2.0;
        return vertexAt(p.x - half * segment.a, p.y - half * segment.b, half);
    }
    const PointDescription* endpoint = nullptr;
    const PointDescription* other = nullptr;
    // If both points are endpoints, B is taken as the endpoint and A as the other; the test for a
    // point on the segment below then handles the pair.
    if (segment.hasEndpoint(pointB.index)) {
        endpoint = &pointB;
        other = &pointA;
    } else if (segment.hasEndpoint(pointA.index)) {
        endpoint = &pointA;
        other = &pointB;
    }
    if (endpoint != nullptr) {
        const PointDescription& e = *endpoint;
        const PointDescription& q = *other;
        const double distanceQ = segment.signedDistance(q.x, q.y);
        if (std::fabs(distanceQ) <= vdZeroTolerance && projectsInto(segment, q.x, q.y, vdZeroTolerance)) {
            // Of the points on the segment only its other end is accepted. The result is then the
            // middle of the segment with radius 0, flagged ambiguous: ends (0, 0) and (4, 0) give
            // (2, 0).
            if (!segment.hasEndpoint(q.index))
                return failure();
            VertexResult result = vertexAt(0.5 * (e.x + q.x), 0.5 * (e.y + q.y), 0.0);
            result.ambiguous = true;
            return result;
        }
        const double vx = e.x - q.x;
        const double vy = e.y - q.y;
        const double squaredLength = vx * vx + vy * vy;
        if (squaredLength <= vdSquaredZeroTolerance)
            return failure();
        // The normal is turned away from q, so s comes out negative and the centre lands on q's
        // side; vertexAt drops the sign.
        const double sign = distanceQ > 0.0 ? -1.0 : 1.0;
        const double nx = sign * segment.a;
        const double ny = sign * segment.b;
        const double along = vx * nx + vy * ny;
        if (std::fabs(along) <= vdZeroTolerance)
            return failure();
        // The disk touches the line at e, so its centre is e + s*n, and equal distance to q gives
        // s = -|v|^2 / (2 v.n). For the line y = 0, e at (0, 0) and q at (3, 1), s is -5: centre
        // (0, 5), radius 5.
        const double s = -(squaredLength / 2.0) / along;
        return vertexAt(e.x + s * nx, e.y + s * ny, s);
    }

    for (const PointDescription* p : {&pointA, &pointB}) {
        const double t = segment.projection(p->x, p->y);
        // Refuses a point on the segment strictly between its ends; a point on the line at or
        // beyond an end goes on to the quadratic.
        if (std::fabs(segment.signedDistance(p->x, p->y)) <= vdZeroTolerance && t > 0.0 &&
            t < segment.length)
            return failure();
    }
    // The centre is M + s*W on the perpendicular bisector of A and B. W is as long as half of AB,
    // written h, so the squared distance to either point is h^2 (1 + s^2). Setting that equal to
    // the squared distance to the line, (distanceM + s*e)^2, gives the three coefficients.
    const double mx = 0.5 * (pointA.x + pointB.x);
    const double my = 0.5 * (pointA.y + pointB.y);
    const double wx = -(pointB.y - pointA.y) / 2.0;
    const double wy = (pointB.x - pointA.x) / 2.0;
    const double halfSquared = squaredDistance(pointA.x, pointA.y, pointB.x, pointB.y) / 4.0;
    const double distanceM = segment.signedDistance(mx, my);
    const double e = segment.a * wx + segment.b * wy;
    // Points level with the line make A zero: for y = 0 with (-2, 1) and (2, 1), W is (0, 2) and
    // the coefficients are 0, 4, -3, so s is 0.75 and the centre (0, 2.5) has radius 2.5.
    const QuadraticOutcome outcome =
        solveQuadraticOnLine(e * e - halfSquared, 2.0 * distanceM * e,
                             distanceM * distanceM - halfSquared, mx, my, wx, wy, {&segment}, edge);
    if (!outcome.success)
        return failure();
    VertexResult result =
        vertexAt(outcome.x, outcome.y, segment.signedDistance(outcome.x, outcome.y));
    result.ambiguous = outcome.ambiguous;
    return result;
}

// Centre of the disk touching two segments and passing through a point. A point that is an
// endpoint of one or both segments has a direct solution; otherwise the centre is sought on the
// bisector of the two lines. A point on either line there asks for a restart instead of an answer.
VertexResult vertexTwoSegmentsPoint(const SegmentDescription& first,
                                    const SegmentDescription& second,
                                    const PointDescription& point, const EdgeDescription& edge,
                                    bool restartPending)
{
    if (first.index == second.index || sameEndpoints(first, second))
        return failure();
    const bool onFirst = first.hasEndpoint(point.index);
    const bool onSecond = second.hasEndpoint(point.index);
    // The segments meet at the point, so the vertex is that point with clearance 0, and pointSite
    // names it.
    if (onFirst && onSecond) {
        VertexResult result = vertexAt(point.x, point.y, 0.0);
        result.pointSite = point.index;
        return result;
    }
    if (onFirst || onSecond) {
        // The centre lies on the perpendicular to S at P, equally far from P
        // (hence from S) and from T's line.
        const SegmentDescription& s = onFirst ? first : second;
        const SegmentDescription& t = onFirst ? second : first;
        const double distanceT = t.signedDistance(point.x, point.y);
        if (std::fabs(distanceT) <= vdZeroTolerance)
            return failure();
        // The centre is P + k*S's normal with radius |k|, and its distance to T's line is
        // distanceT + k*e. Setting that to -sigma*k and to sigma*k yields the two candidates.
        const double e = t.a * s.a + t.b * s.b;
        const double sigma = distanceT > 0.0 ? 1.0 : -1.0;
        double candidates[2];
        int count = 0;
        if (std::fabs(e) > vdZeroTolerance) {
            // For parallel lines one denominator vanishes and one candidate remains. With S on y =
            // 0, P at (0, 0) and T on y = 4, both normals (0, 1), e is 1 and sigma is -1; the
            // second formula gives -4 / -2 = 2, the centre (0, 2).
            if (e + sigma > vdZeroTolerance || e + sigma <= -vdZeroTolerance)
                candidates[count++] = -distanceT / (e + sigma);
            if (std::fabs(sigma - e) > vdZeroTolerance)
                candidates[count++] = distanceT / (sigma - e);
        } else {
            // With the lines perpendicular, moving along S's normal does not change the distance
            // to T, so the centres are that distance away on either side.
            candidates[count++] = -distanceT;
            candidates[count++] = distanceT;
        }
        if (count == 0)
            return failure();
        if (count == 1)
            return vertexAt(point.x + candidates[0] * s.a, point.y + candidates[0] * s.b,
                            candidates[0]);
        // Only T is passed for the projection test: both candidates project onto P, the end of S,
        // so S could not tell them apart.
        const CandidateChoice choice = chooseCandidate(
            point.x + candidates[0] * s.a, point.y + candidates[0] * s.b,
            point.x + candidates[1] * s.a, point.y + candidates[1] * s.b, {&t}, edge);
        VertexResult result =
            vertexAt(choice.x, choice.y, candidates[choice.secondChosen ? 1 : 0]);
        result.ambiguous = choice.ambiguous;
        return result;
    }

    // Ordering by index sends swapped arguments through the same arithmetic, so both orders give
    // the same vertex.
    const SegmentDescription& lower = first.index < second.index ? first : second;
    const SegmentDescription& higher = first.index < second.index ? second : first;
    VertexResult result;
    // This test comes before the one for a pending restart, so the request is reported in either
    // case. The result is not a success, and its coordinates mean nothing.
    if (std::fabs(lower.signedDistance(point.x, point.y)) <= vdZeroTolerance ||
        std::fabs(higher.signedDistance(point.x, point.y)) <= vdZeroTolerance) {
        result.restartRequested = true;
        return result;
    }
    if (restartPending)
        return result;
    // Orient both lines so that P lies on their positive sides: the centre
    // lies on P's side of both, on the bisector where the oriented distances
    // agree (with the other line unoriented it could be the other bisector).
    const double orientation = lower.signedDistance(point.x, point.y) > 0.0 ? 1.0 : -1.0;
    // Turning the line means flipping all three coefficients together; flipping the normal alone
    // would move the line.
    const double a1 = orientation * lower.a;
    const double b1 = orientation * lower.b;
    const double c1 = orientation * lower.c;
    const double orientation2 = higher.signedDistance(point.x, point.y) > 0.0 ? 1.0 : -1.0;
    const BisectorResult bisector =
        bisectorOfSegments(lower, higher, a1, b1, orientation2 * higher.a,
                           orientation2 * higher.b, orientation2 * higher.c);
    if (!bisector.success)
        return result;
    // With the centre at Q + s*d, its squared distance to P, |u + s*d|^2, must equal (distance0 +
    // s*e)^2; collecting powers of s gives A, B and C. For the lines y = 0 and x = 0 and P at (1,
    // 1), they are 0.25, -2 and 2, with centres near (0.59, 0.59) and (3.41, 3.41).
    const double ux = bisector.x - point.x;
    const double uy = bisector.y - point.y;
    const double distance0 = a1 * bisector.x + b1 * bisector.y + c1;
    const double e = a1 * bisector.dx + b1 * bisector.dy;
    const double A = bisector.dx * bisector.dx + bisector.dy * bisector.dy - e * e;
    const double B = 2.0 * (ux * bisector.dx + uy * bisector.dy - e * distance0);
    const double C = ux * ux + uy * uy - distance0 * distance0;
    const QuadraticOutcome outcome = solveQuadraticOnLine(
        A, B, C, bisector.x, bisector.y, bisector.dx, bisector.dy, {&lower, &higher}, edge);
    if (!outcome.success)
        return result;
    result = vertexAt(outcome.x, outcome.y, a1 * outcome.x + b1 * outcome.y + c1);
    result.ambiguous = outcome.ambiguous;
    return result;
}

namespace {

// A segment's line, oriented for the three-segment vertex.
struct OrientedLine {
    const SegmentDescription* segment = nullptr;
    double a = 0.0, b = 0.0, c = 0.0;

    // The signed distance, positive on the side the line was turned to; vertexThreeSegments may
    // later turn the third segment's line the other way.
    double at(double x, double y) const { return a * x + b * y + c; }
};

// A possible centre of the three-segment case; exists stays false when the equations had no single
// solution, and then the numbers must not be read.
struct Candidate {
    bool exists = false;
    double x = 0.0, y = 0.0, radius = 0.0;
};

using ThreeLines = std::array<OrientedLine, 3>;

// The vertex of three segments settled without their lines: the same
// segment twice, three pieces of one arc, or a point all three share;
// nothing when the lines decide.
std::optional<VertexResult> vertexWithoutLines(const SegmentDescription& first, const SegmentDescription& second,
                                               const SegmentDescription& third)
{
    // A repeated segment leaves only two sites. The place is filled in but success is not set, so
    // the result counts as failed.
    if (second.index == first.index || second.index == third.index) {
        VertexResult result;
        result.x = first.start.x;
        result.y = first.start.y;
        return result;
    }
    // The index -1 means "not from an arc", so three plain segments must not match each other
    // here.
    if (first.sourceArc != -1 && first.sourceArc == second.sourceArc && first.sourceArc == third.sourceArc)
        return vertexAt(first.arcCentreX, first.arcCentreY, first.arcRadius);

    // Vertices at a point shared by all three segments.
    auto atPoint = [&](const PointDescription& p, bool succeeds) {
        VertexResult shared = vertexAt(p.x, p.y, 0.0);
        shared.pointSite = p.index;
        shared.success = succeeds;
        return shared;
    };
    const PointDescription& thirdStart = third.start;
    const PointDescription& thirdEnd = third.end;
    // Succeeds unless the first or second segment also ends at the third's other end, which would
    // make it join the same two points as the third.
    if (first.hasEndpoint(thirdStart.index) && second.hasEndpoint(thirdStart.index))
        return atPoint(thirdStart, !(first.hasEndpoint(thirdEnd.index) || second.hasEndpoint(thirdEnd.index)));
    if (first.hasEndpoint(thirdStart.index) && first.hasEndpoint(thirdEnd.index))
        return failure();
    if (!first.hasEndpoint(thirdStart.index)) {
        // The first segment is known not to reach the third's start here, so only the second has
        // to be checked for joining the same two points.
        if (first.hasEndpoint(thirdEnd.index) && second.hasEndpoint(thirdEnd.index))
            return atPoint(thirdEnd, !second.hasEndpoint(thirdStart.index));
        if (!first.hasEndpoint(thirdEnd.index) && second.hasEndpoint(thirdStart.index) &&
            second.hasEndpoint(thirdEnd.index))
            return failure();
    }
    return std::nullopt;
}

// The three segments' lines in the order of their indexes, each oriented so
// that the edge's nodes lie on its positive side. True when a line passes
// through both nodes (no side to take): the diagram must restart.
bool orientTowardsEdge(ThreeLines& lines, const SegmentDescription& first, const SegmentDescription& second,
                       const SegmentDescription& third, const EdgeDescription& edge)
{
    lines[0].segment = &first;
    lines[1].segment = &second;
    lines[2].segment = &third;
    // After sorting, results do not depend on the order of the arguments; the third segment must
    // from now on be found by its index, not its position.
    std::sort(lines.begin(), lines.end(), [](const OrientedLine& l, const OrientedLine& r) {
        return l.segment->index < r.segment->index;
    });
    const NodeDescription& kept = edge.start.removed ? edge.end : edge.start;
    const NodeDescription& otherNode = edge.start.removed ? edge.start : edge.end;
    bool restart = false;
    for (OrientedLine& line : lines) {
        const SegmentDescription& segment = *line.segment;
        const bool edgeSite =
            (edge.left.kind == vdSiteSegment && edge.left.segment.index == segment.index) ||
            (edge.right.kind == vdSiteSegment && edge.right.segment.index == segment.index);
        // The edge's own sites are oriented by the removed node and the new segment by the kept
        // one. The second node is asked only when the first is within tolerance of the line, so
        // the order matters when the nodes are on different sides.
        const NodeDescription& firstNode = edgeSite ? otherNode : kept;
        const NodeDescription& secondNode = edgeSite ? kept : otherNode;
        double sign = 0.0;
        for (const NodeDescription* node : {&firstNode, &secondNode}) {
            const double distance = segment.signedDistance(node->x, node->y);
            if (std::fabs(distance) > vdZeroTolerance) {
                sign = distance > 0.0 ? 1.0 : -1.0;
                break;
            }
        }
        if (sign == 0.0) {
            restart = true;
            // A sign is still needed so the line keeps valid coefficients; the caller stops on the
            // restart flag before using them.
            sign = 1.0;
        }
        line.a = sign * segment.a;
        line.b = sign * segment.b;
        line.c = sign * segment.c;
    }
    return restart;
}

// What a centre equidistant from the three lines must meet: a radius within
// the edge's clearance band, a place on the edge, and (a centre beyond a
// segment's end lies farther from the segment than from its line) a
// projection into each segment.
struct EdgeBand {
    // Held by reference, so the edge must outlive the band.
    const EdgeDescription& edge;
    double radiusLow;
    double radiusHigh;

    explicit EdgeBand(const EdgeDescription& e)
        : edge(e), radiusLow(std::min(e.start.radius, e.end.radius)), radiusHigh(std::max(e.start.radius, e.end.radius))
    {
    }
    bool Accepts(const ThreeLines& lines, double x, double y, double radius) const
    {
        return radius >= radiusLow - vdWideTolerance && radius <= radiusHigh + vdWideTolerance &&
               vertexWithinEdge(edge, x, y, false, vdWideTolerance) &&
               std::all_of(lines.begin(), lines.end(), [&](const OrientedLine& line) {
                   return projectsInto(*line.segment, x, y, vdWideTolerance);
               });
    }
    // Below zero inside the band, so smaller is better. With a band from 2 to 5, radii 1 and 6
    // both give 1, and radius 4 gives -1.
    double DistanceFrom(double radius) const { return radius >= radiusLow ? radius - radiusHigh : radiusLow - radius; }
};

// Which pairs of the lines (sorted by index) share an endpoint: (1, 2),
// (1, 3) at a point other than the one 1 and 2 share, and (2, 3).
struct Adjacency {
    bool of12 = false;
    bool of13 = false;
    bool of23 = false;
};

Adjacency adjacencyOf(const ThreeLines& lines)
{
    const SegmentDescription& s1 = *lines[0].segment;
    const SegmentDescription& s2 = *lines[1].segment;
    const SegmentDescription& s3 = *lines[2].segment;
    Adjacency adjacency;
    adjacency.of12 = shareEndpoint(s1, s2);
    int32_t shared12 = -1;
    if (adjacency.of12)
        shared12 = s2.hasEndpoint(s1.start.index) ? s1.start.index : s1.end.index;
    // The point shared with the second segment is skipped, so a contact counts for this pair only
    // if it is at the other end.
    for (int32_t p : {s1.start.index, s1.end.index}) {
        if (p != shared12 && s3.hasEndpoint(p))
            adjacency.of13 = true;
    }
    adjacency.of23 = shareEndpoint(s2, s3);
    return adjacency;
}

// Pairs of the lines in tie order: (1, 3), (1, 2), (2, 3).
constexpr std::array<std::array<int, 2>, 3> kLinePairs = {{{0, 2}, {0, 1}, {1, 2}}};

// The pairs whose bisectors are crossed (indexes into kLinePairs): the pair
// of lines most alike and the least alike of the others (the second
// bisector must come from another pair, or the two lines to intersect would
// be the same). Lines sharing an endpoint count as alike unless all or none
// do; a pair beside such a pair that shares one too counts as unlike.
std::pair<int, int> bisectorPairs(const ThreeLines& lines, const Adjacency& adjacency)
{
    // The normals are unit length, so 1 means the same direction and -1 the opposite one.
    auto dot = [&](int i, int j) { return lines[i].a * lines[j].a + lines[i].b * lines[j].b; };
    std::array<double, 3> scores = {dot(0, 2), dot(0, 1), dot(1, 2)};
    const int adjacencies = int(adjacency.of12) + int(adjacency.of13) + int(adjacency.of23);
    if (adjacencies != 0 && adjacencies != 3) {
        if (adjacency.of12) {
            // In a chain where 1 touches 2 and 2 touches 3, the scores become dot(1, 3), 1 and -1,
            // so normally the two touching pairs are picked; their bisectors start exactly at
            // shared endpoints.
            scores = {adjacency.of13 ? -1.0 : dot(0, 2), 1.0, adjacency.of23 ? -1.0 : dot(1, 2)};
        } else if (adjacency.of13) {
            scores = {1.0, dot(0, 1), adjacency.of23 ? -1.0 : dot(1, 2)};
        } else {
            scores = {dot(0, 2), dot(0, 1), 1.0};
        }
    }
    int highest = 0;
    for (int i = 1; i < 3; ++i) {
        // The strict comparison leaves ties to the earlier pair of kLinePairs: three equal scores
        // give (1, 3) as highest and (1, 2) as lowest.
        if (scores[i] > scores[highest])
            highest = i;
    }
    int lowest = -1;
    for (int i = 0; i < 3; ++i) {
        if (i != highest && (lowest < 0 || scores[i] < scores[lowest]))
            lowest = i;
    }
    return {highest, lowest};
}

// Where the bisectors of the two pairs cross, at its distance from the first
// line; none where they are parallel. False in found when a bisector could
// not be made.
Candidate bisectorCrossing(const ThreeLines& lines, int firstPair, int secondPair, bool& found)
{
    auto bisectorOf = [&](int pair) {
        const OrientedLine& p = lines[kLinePairs[pair][0]];
        const OrientedLine& q = lines[kLinePairs[pair][1]];
        return bisectorOfSegments(*p.segment, *q.segment, p.a, p.b, q.a, q.b, q.c);
    };
    const BisectorResult bisector1 = bisectorOf(firstPair);
    const BisectorResult bisector2 = bisectorOf(secondPair);
    // Told apart from parallel bisectors, which leave found true but return no candidate; the
    // caller gives up in the first case and goes on in the second.
    found = bisector1.success && bisector2.success;
    if (!found)
        return {};
    // Solves B1 + k*d1 = B2 + m*d2 for k and m; only k is used, to walk along the first bisector.
    const LinearSolution crossing = solveTwoByTwo(bisector1.dx, -bisector2.dx, bisector1.dy, -bisector2.dy,
                                                  bisector2.x - bisector1.x, bisector2.y - bisector1.y);
    if (crossing.singular)
        return {};
    const double x = bisector1.x + crossing.first * bisector1.dx;
    const double y = bisector1.y + crossing.first * bisector1.dy;
    return {true, x, y, std::fabs(lines[0].at(x, y))};
}

}  // namespace

// Centre of the disk touching three segments. Shared points and pieces of one arc are settled
// first, then the lines are oriented and up to two passes look for a centre that fits the edge. A
// result with fallback set fitted in neither pass and is the closest found.
VertexResult vertexThreeSegments(const SegmentDescription& first,
                                 const SegmentDescription& second,
                                 const SegmentDescription& third, const EdgeDescription& edge,
                                 bool restartPending)
{
    if (const std::optional<VertexResult> settled = vertexWithoutLines(first, second, third))
        return *settled;
    ThreeLines lines;
    VertexResult result;
    result.restartRequested = orientTowardsEdge(lines, first, second, third, edge);
    // The orientation runs even when a restart is pending, so this call's own request is still
    // reported; no centre is computed then.
    if (restartPending || result.restartRequested)
        return result;

    // The centre is equidistant from the three lines: solved for directly,
    // else where two of their bisectors cross; a second pass with the third
    // segment's line turned round when neither fits the edge.
    const EdgeBand band(edge);
    const Adjacency adjacency = adjacencyOf(lines);
    Candidate reserve;
    Candidate firstPass;
    for (int pass = 0; pass < 2; ++pass) {
        const OrientedLine& l1 = lines[0];
        const OrientedLine& l2 = lines[1];
        const OrientedLine& l3 = lines[2];
        Candidate last;
        // Subtracting the first line's distance from the others removes the radius and leaves two
        // equations in x and y. For y = 0, x = 0 and x = 4 with normals pointing inwards, they are
        // -x + y = 0 and x + y = 4: centre (2, 2), radius 2.
        const LinearSolution direct =
            solveTwoByTwo(l1.a - l2.a, l1.b - l2.b, l1.a - l3.a, l1.b - l3.b, l2.c - l1.c,
                          l3.c - l1.c);
        if (!direct.singular) {
            last = {true, direct.first, direct.second,
                    std::fabs(l1.at(direct.first, direct.second))};
            if (band.Accepts(lines, last.x, last.y, last.radius)) {
                // A small reduced pivot means nearly dependent equations and an inexact centre.
                // Such a centre is kept in reserve while the bisectors get a chance to give a
                // better one.
                if (direct.reducedPivot > vdWideTolerance)
                    return vertexAt(last.x, last.y, last.radius);
                if (!reserve.exists)
                    reserve = last;
            }
        }
        const auto [highest, lowest] = bisectorPairs(lines, adjacency);
        bool bisectorsFound = true;
        const Candidate crossed = bisectorCrossing(lines, highest, lowest, bisectorsFound);
        if (!bisectorsFound) {
            // Without both bisectors the search ends here, even in the first pass; the second
            // orientation is not tried.
            if (reserve.exists)
                return vertexAt(reserve.x, reserve.y, reserve.radius);
            return failure();
        }
        if (crossed.exists) {
            // The crossing replaces the direct solution even if it does not fit, so the final
            // comparison of the passes sees the latest centre of each.
            last = crossed;
            if (band.Accepts(lines, last.x, last.y, last.radius))
                return vertexAt(last.x, last.y, last.radius);
        }
        if (reserve.exists)
            return vertexAt(reserve.x, reserve.y, reserve.radius);
        if (pass == 0) {
            firstPass = last;
            for (OrientedLine& line : lines) {
                // Turning this line searches for centres on its other side. The adjacency stays
                // valid, since it depends on endpoints and not on orientation.
                if (line.segment->index == third.index) {
                    line.a = -line.a;
                    line.b = -line.b;
                    line.c = -line.c;
                }
            }
            continue;
        }
        // Neither pass fits the edge: the one closer to its clearance band.
        VertexResult nearest = failure();
        // On equal distance from the band the second pass wins.
        if (firstPass.exists &&
            (!last.exists || band.DistanceFrom(firstPass.radius) < band.DistanceFrom(last.radius)))
            nearest = vertexAt(firstPass.x, firstPass.y, firstPass.radius);
        else if (last.exists)
            nearest = vertexAt(last.x, last.y, last.radius);
        // Marks the vertex as a best guess, but only when there is one; with no candidate in
        // either pass the plain failure is returned.
        nearest.fallback = nearest.success;
        return nearest;
    }
    return failure();
}

// Chooses the solver by the kinds of the edge's sites and the new site. The new segment must be
// passed last to vertexThreeSegments, which turns the line of its third argument in the second
// pass. The restart flag goes only to the solvers that can ask for a restart. Combinations not
// listed, three points among them, give a failed result.
VertexResult vertexForEdge(const EdgeDescription& edge, const SiteDescription& newSite,
                           bool restartPending)
{
    const SiteDescription& left = edge.left;
    const SiteDescription& right = edge.right;
    auto is = [](const SiteDescription& site, int32_t kind) { return site.kind == kind; };
    const bool leftPoint = is(left, vdSitePoint), leftSegment = is(left, vdSiteSegment);
    const bool rightPoint = is(right, vdSitePoint), rightSegment = is(right, vdSiteSegment);
    const bool newPoint = is(newSite, vdSitePoint), newSegment = is(newSite, vdSiteSegment);
    if (leftPoint && rightPoint && newSegment)
        return vertexSegmentTwoPoints(newSite.segment, left.point, right.point, edge);
    if (leftPoint && rightSegment && newPoint)
        return vertexSegmentTwoPoints(right.segment, left.point, newSite.point, edge);
    if (leftSegment && rightPoint && newPoint)
        return vertexSegmentTwoPoints(left.segment, right.point, newSite.point, edge);
    if (leftPoint && rightSegment && newSegment)
        return vertexTwoSegmentsPoint(right.segment, newSite.segment, left.point, edge,
                                      restartPending);
    if (leftSegment && rightPoint && newSegment)
        return vertexTwoSegmentsPoint(left.segment, newSite.segment, right.point, edge,
                                      restartPending);
    if (leftSegment && rightSegment && newPoint)
        return vertexTwoSegmentsPoint(left.segment, right.segment, newSite.point, edge,
                                      restartPending);
    if (leftSegment && rightSegment && newSegment)
        return vertexThreeSegments(left.segment, right.segment, newSite.segment, edge,
                                   restartPending);
    return failure();
}

// Finds the disk that passes through the point, is centred on the ray from it along (dx, dy), and
// touches the other site. The direction must have unit length, because the distance travelled is
// used as the radius.
VertexResult diskAlongRay(const PointDescription& point, double dx, double dy,
                          const SiteDescription& other)
{
    double s = 0.0;
    if (other.kind == vdSiteSegment) {
        const SegmentDescription& segment = other.segment;
        // The segment starts or ends at the point, so the disk has no room to grow and the vertex
        // is the point itself.
        if (segment.hasEndpoint(point.index))
            return vertexAt(point.x, point.y, 0.0);
        const double delta = segment.signedDistance(point.x, point.y);
        if (delta > -vdZeroTolerance && delta <= vdZeroTolerance) {
            VertexResult result;
            result.restartRequested = true;
            return result;
        }
        const double sigma = delta > 0.0 ? 1.0 : -1.0;
        // From delta + s*(n.d) = sigma*s. For the line y = 0, the point (0, 4) and the direction
        // (0, -1), delta is 4 and k is -2, so s is 2: centre (0, 2), radius 2. When k is near zero
        // the ray runs straight away from the line and the gap does not close.
        const double k = segment.a * dx + segment.b * dy - sigma;
        if (std::fabs(k) <= vdZeroTolerance)
            return failure();
        s = -delta / k;
    } else if (other.kind == vdSitePoint) {
        const double vx = other.point.x - point.x;
        const double vy = other.point.y - point.y;
        const double k = dx * vx + dy * vy;
        if (std::fabs(k) <= vdZeroTolerance)
            return failure();
        // From |s*d - v| = s. For v = (2, 4) and the direction (1, 0), s is 20 / 4 = 5, and the
        // centre 5 along the ray is also 5 from the other point.
        s = (vx * vx + vy * vy) / (2.0 * k);
    } else {
        return failure();
    }
    // A negative s puts the centre behind the start of the ray; values within tolerance of zero
    // are kept as a disk of almost no size.
    if (s < -vdZeroTolerance)
        return failure();
    return vertexAt(point.x + s * dx, point.y + s * dy, s);
}

}  // namespace vd
