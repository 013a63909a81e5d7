// The Voronoi driver: set-up (containment check, feeding, computation),
// spike marking, the loop walk and the geometry of edges.

#include "offset/voronoi_driver.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <new>

#include "core/arc_span.h"
#include "core/contour.h"
#include "core/contour_group.h"
#include "core/contour_tree.h"
#include "offset/geometry_progress.h"
#include "offset/offset_tolerances.h"
#include "offset/voronoi_diagram_reuse.h"
#include "offset/voronoi_edge_data.h"
#include "offset/voronoi_engine.h"
#include "platform/log_sink.h"
#include "platform/message_service.h"
#include "platform/string_table.h"
#include "platform/worker_threads.h"

namespace {

// The engine is one instance per thread: only one driver may own it.
thread_local bool g_driverLive = false;

double degrees(double radians)
{
    return radians * 180.0 / M_PI;
}

// Angle between two directions in degrees, folded into [0, 180].
double turnAngleDeg(double x1, double y1, double x2, double y2)
{
    // Each atan2 lies in [-180, 180] degrees, so the raw difference can reach 360. Directions at
    // 170 and -170 degrees differ by 340, which folds to the true 20.
    double angle = std::fabs(degrees(std::atan2(y2, x2) - std::atan2(y1, x1)));
    if (angle > 180.0)
        angle = 360.0 - angle;
    return angle;
}

// Puts the clearance in z. The edge routines below rely on this whenever they read p0.z or p1.z as
// a radius.
gePoint3 nodePoint(const vdNode& node)
{
    return {node.x, node.y, node.radius};
}

bool isSegmentEnd(int32_t point, const vdSegmentSite& segment)
{
    if (point == segment.start || point == segment.end)
        return true;
    // Different indices can still mean one place, because the engine may hold several points with
    // equal coordinates. The comparison is exact, so a point that is merely close to an end does
    // not count.
    const vdPointSite& p = vdEngine.points[point];
    const vdPointSite& s = vdEngine.points[segment.start];
    const vdPointSite& t = vdEngine.points[segment.end];
    return (p.x == s.x && p.y == s.y) || (p.x == t.x && p.y == t.y);
}

// The point site and the segment site of a point-segment edge.
void pointAndSegment(const vdEdge& edge, int32_t& point, int32_t& segment)
{
    // Only the left kind is tested, so the caller must already know that one side is a point and
    // the other a segment.
    if (edge.leftKind == vdSitePoint) {
        point = edge.leftSite;
        segment = edge.rightSite;
    } else {
        point = edge.rightSite;
        segment = edge.leftSite;
    }
}

// The parabola of a point P and a segment's line, oriented so that h >= 0 is
// P's distance from the line and n points towards P.
struct Parabola {
    double px = 0, py = 0;
    double a = 0, b = 0;  // n
    double h = 0;
    double fx = 0, fy = 0;  // the foot of P on the line

    // Signed distance of v from the parabola's axis, measured along the line. Its sign is the
    // branch sign that at() takes as sigma, so the two must keep the same orientation (b, -a).
    double side(const gePoint3& v) const { return b * (v.x - px) - a * (v.y - py); }
    gePoint3 at(double r, double sigma) const
    {
        // A point at clearance r is r from the line and r from P, so across² + (r - h)² = r²,
        // which gives across² = h(2r - h). With h = 2 and r = 2 that is 4, so the point lies 2 to
        // the side of the axis. This needs (a, b) to have unit length.
        const double k = h * (2.0 * r - h);
        // No point of the parabola has less clearance than h / 2. A smaller r, as rounding near
        // the apex can produce, gives the apex instead of the root of a negative number.
        if (k < 0.0)
            return apex();
        const double across = sigma * std::sqrt(k);
        return {fx + r * a + across * b, fy + r * b - across * a, r};
    }
    gePoint3 apex() const { return {fx + 0.5 * h * a, fy + 0.5 * h * b, 0.5 * h}; }
};

// Takes the line from the segment's stored coefficients and turns its normal towards P. p0 and p1
// are the edge's nodes, needed only when P lies practically on the line.
Parabola makeParabola(int32_t point, int32_t segment, const gePoint3& p0, const gePoint3& p1)
{
    const vdPointSite& p = vdEngine.points[point];
    const vdSegmentSite& s = vdEngine.segments[segment];
    Parabola parabola;
    parabola.px = p.x;
    parabola.py = p.y;
    double a = s.a, b = s.b, c = s.c;
    double h = a * p.x + b * p.y + c;
    double reference = h;
    // So close to the line the sign of h is just rounding noise. The node with the larger
    // clearance lies clearly on one side, so its side decides the direction of the normal.
    if (std::fabs(h) <= vdParabolaOnLine) {
        const gePoint3& higher = p0.z > p1.z ? p0 : p1;
        reference = a * higher.x + b * higher.y + c;
    }
    if (reference < 0.0) {
        a = -a;
        b = -b;
        h = -h;
    }
    parabola.a = a;
    parabola.b = b;
    parabola.h = h;
    // Uses a, b and h after the flip. Negating all of them leaves the products as they were, so
    // the foot is the same for either orientation.
    parabola.fx = p.x - h * a;
    parabola.fy = p.y - h * b;
    return parabola;
}

double signOf(double value)
{
    return value < 0.0 ? -1.0 : 1.0;
}

// Branch signs of the two nodes; a node on the axis takes the other's side.
void nodeSides(const Parabola& parabola, const gePoint3& p0, const gePoint3& p1, double& sigma0, double& sigma1)
{
    double s0 = parabola.side(p0);
    double s1 = parabola.side(p1);
    // Opposite signs would mean that the edge passes the apex. If one node is within tolerance of
    // the axis, its sign says nothing and would add a false second half, so it takes the side of
    // the other node.
    if (s0 * s1 < 0.0) {
        if (std::fabs(s0) <= vdParabolaOnAxis)
            s0 = s1;
        else if (std::fabs(s1) <= vdParabolaOnAxis)
            s1 = s0;
    }
    sigma0 = signOf(s0);
    sigma1 = signOf(s1);
    // This also covers a node exactly on the axis. With s0 = 0 and s1 = -3, signOf alone would
    // give +1 and -1 and split the edge, whereas here both become -1.
    if (s0 * s1 >= 0.0) {
        // One branch: the node farther from the axis decides (the end node on a tie).
        const double sigma = std::fabs(s0) > std::fabs(s1) ? signOf(s0) : signOf(s1);
        sigma0 = sigma1 = sigma;
    }
}

bool inRange(double r, double low, double high)
{
    // The limits may come in either order, since clearance can rise or fall along an edge.
    if (low > high)
        std::swap(low, high);
    return r >= low - vdParabolaRangeSlack && r <= high + vdParabolaRangeSlack;
}

// Converts an engine point to model units. Its z arrives as clearance and leaves as a negative
// depth, or as 0 for flat output.
gePoint3 pieceEnd(const gePoint3& enginePoint, bool withDepth)
{
    gePoint3 model = vdUnscale(enginePoint);
    model.z = withDepth ? -model.z : 0.0;
    return model;
}

double squaredDistanceToChord(const gePoint3& p, const gePoint3& a, const gePoint3& b, bool withClearance)
{
    const double dx = b.x - a.x, dy = b.y - a.y, dz = withClearance ? b.z - a.z : 0.0;
    const double px = p.x - a.x, py = p.y - a.y, pz = withClearance ? p.z - a.z : 0.0;
    const double length2 = dx * dx + dy * dy + dz * dz;
    // A chord of no length keeps t at 0, which makes the result the distance to a and avoids a
    // division by zero. The clamp below measures points beyond the chord's ends to the nearer end.
    double t = length2 > 0.0 ? (px * dx + py * dy + pz * dz) / length2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = px - t * dx, ey = py - t * dy, ez = pz - t * dz;
    return ex * ex + ey * ey + ez * ez;
}

// Recursive halving by clearance of a curved edge part between (rA, pA) and
// (rB, pB); depth 1 is the whole part.
bool emitHalving(const std::function<gePoint3(double)>& pointAt, double rA, const gePoint3& pA, double rB,
                 const gePoint3& pB, int depth, double engineTolerance2, bool withClearance, bool withDepth,
                 vdVoronoiPathBuilder* builder)
{
    const double rMid = 0.5 * (rA + rB);
    const gePoint3 pMid = pointAt(rMid);
    // Only the point at the middle clearance is tested against the chord. The depth limit bounds
    // the recursion at 2^(vdCurveHalvingDepth - 1) lines per part, and an unset middle point also
    // ends it with the plain chord.
    if (depth >= vdCurveHalvingDepth || pMid.IsUnset() ||
        squaredDistanceToChord(pMid, pA, pB, withClearance) <= engineTolerance2)
        return vdEmitEdgeLine(pA, rA, pB, rB, false, withDepth, builder);
    // The halves go out in order from rA to rB, so the builder receives connected pieces. The
    // first failure stops the rest.
    return emitHalving(pointAt, rA, pA, rMid, pMid, depth + 1, engineTolerance2, withClearance, withDepth, builder) &&
           emitHalving(pointAt, rMid, pMid, rB, pB, depth + 1, engineTolerance2, withClearance, withDepth, builder);
}

}  // namespace

// ---------------------------------------------------------------- flags

vdEdgeFlags::vdEdgeFlags(int32_t edgeCount) : count(edgeCount), bits(new uint8_t[std::max<int32_t>(edgeCount, 1)]())
{
}

vdEdgeShape vdClassifyPointSegmentEdge(const vdEdge& edge)
{
    int32_t point = -1, segment = -1;
    pointAndSegment(edge, point, segment);
    return isSegmentEnd(point, vdEngine.segments[segment]) ? vdEdgeShape::Ray : vdEdgeShape::Parabola;
}

// ---------------------------------------------------------------- driver

vdVoronoiDriver::vdVoronoiDriver()
{
    // A second driver created on the same thread while the first one lives gets no ownership, and
    // its Setup fails at once. It never touches the engine data of the first.
    if (!g_driverLive) {
        g_driverLive = true;
        m_ownsEngine = true;
    }
}

vdVoronoiDriver::~vdVoronoiDriver()
{
    m_flags.reset();
    // Only the owner frees the engine and clears the thread's mark, after which the next driver on
    // this thread can take ownership.
    if (m_ownsEngine) {
        vdFreeAndReport();
        g_driverLive = false;
    }
}

// Returns this in every case, so failure has to be read from the driver and not from the pointer.
// Results of an earlier call are dropped first, which lets one driver be set up repeatedly.
vdVoronoiDriver* vdVoronoiDriver::Setup(vdContourGroup* group, bool checkTree, utUnits units, bool keepArcs,
                                        bool markSpikes, bool edgeDataOption, utProgressBar* progress)
{
    m_failed = false;
    m_spikesMarked = false;
    m_flags.reset();
    m_kept.reset();
    m_tour.reset();
    m_units = units;
    m_edgeDataOption = edgeDataOption;
    // An empty group counts as a failure, not as an empty diagram.
    if (!m_ownsEngine || group == nullptr || group->IsEmpty()) {
        m_failed = true;
        return this;
    }
    if (checkTree) {
        const vdContourTree tree(group, true, true, utInMM(units) ? vdTreeToleranceMm : vdTreeToleranceIn, progress);
        if (tree.IsBuildFailed()) {
            if (!utInParallelWork())
                showPlainMessage(appString(IDS_SORTING_CONTOURS_FAILED), MB_OK);
            m_failed = true;
            return this;
        }
    }
    vdResetInput();
    vdSetFarBound();
    const double flattening = utInMM(units) ? vdFeedFlatteningMm : vdFeedFlatteningIn;
    // Arcs not kept come whole and are fed as chords here, each only where
    // no arc fed before lies on its circle.
    std::vector<vdFedArc> fedArcs;
    // fedArcs lives across all contours, so an arc in one contour can be recognised as lying on an
    // arc fed from another. The rest of the feed state starts afresh with each contour.
    for (const vdContour* contour : group->GetContours()) {
        vdFeedState state;
        state.closed = contour->IsClosed();
        state.lastSpan = contour->GetLastSpan();
        state.contour = contour;
        if (!keepArcs) {
            state.fedArcs = &fedArcs;
            state.flattening = flattening;
        }
        contour->ForEachPoint(&vdVoronoiDriver::FeedContourPoint, &state, true, flattening);
        if (state.aborted) {
            // The input calls abort like the computation when memory runs out.
            reportAbort();
            m_failed = true;
            return this;
        }
    }
    if (!Compute(markSpikes))
        m_failed = true;
    return this;
}

// Callback for ForEachPoint, with the feed state passed through user. An engine abort is turned
// into state.aborted here, so it does not unwind through the contour's iteration, and Setup reads
// the flag afterwards.
bool vdVoronoiDriver::FeedContourPoint(const gePoint3& point, int position, const vdSpan* span, int kind, void* user)
{
    vdFeedState& state = *static_cast<vdFeedState*>(user);
    try {
        feedPoint(state, point, position, span, kind);
    } catch (const vdGeometryAbort&) {
        state.aborted = true;
        return false;
    }
    return true;
}

namespace {

// The point to feed from, added when a part was passed over before it.
int32_t feedFrom(vdFeedState& state)
{
    // A negative lastPoint means that the engine has no point at the current position yet and
    // pending holds its coordinates. Adding it this late avoids leaving points in the diagram that
    // no segment uses.
    if (state.lastPoint < 0) {
        state.lastPoint = vdAddPoint(state.pending.x, state.pending.y);
        // The contour's first point is remembered only when feeding really begins at its start.
        // Otherwise firstPoint stays negative and the closing segment ends at plain coordinates.
        if (state.firstPoint < 0 && state.pending == state.start)
            state.firstPoint = state.lastPoint;
    }
    return state.lastPoint;
}

// A segment to the point, or back to the first point when it closes the
// contour (to its position when the start was passed over).
void feedSegmentTo(vdFeedState& state, const gePoint2& point, bool closing)
{
    // Must come before the test of firstPoint, which this call may set.
    feedFrom(state);
    if (closing && state.firstPoint >= 0) {
        vdCloseSegment(state.lastPoint, state.firstPoint);
        state.lastPoint = state.firstPoint;
    } else {
        vdAddSegmentTo(state.lastPoint, point.x, point.y);
    }
}

// Anticlockwise turn from `from` to `to` about the centre, in [0, 2 pi).
double turnAbout(const gePoint2& centre, const gePoint2& from, const gePoint2& to)
{
    const gePoint2 a = from - centre;
    const gePoint2 b = to - centre;
    // atan2 of the cross and dot products gives the signed turn in [-pi, pi]. From (1, 0) to (0,
    // -1) about the origin it is -pi/2, which becomes 3 pi/2 below.
    double turn = std::atan2(a.x * b.y - a.y * b.x, a.x * b.x + a.y * b.y);
    if (turn < 0.0)
        turn += 2.0 * M_PI;
    return turn;
}

}  // namespace

// Feeds only those parts of the arc that no earlier arc on the same circle covers. It gathers the
// covered intervals as angles from low, takes the gaps between them, and feeds each gap as chords
// in contour direction. Passed-over parts break the chain of points, which feedFrom later resumes
// from pending.
void vdVoronoiDriver::feedArcAsChords(vdFeedState& state, const vdArcSpan& arc, const gePoint3& end, bool closing)
{
    gePoint2 centre;
    double radius = 0.0;
    const double sweep = arc.GetSweepAngle(&radius, &centre);
    const bool anticlockwise = arc.IsAnticlockwise();
    // The arc as an anticlockwise turn from `low` to `high`.
    const gePoint2 low = anticlockwise ? arc.start.XY() : end.XY();
    const gePoint2 high = anticlockwise ? end.XY() : arc.start.XY();
    // Circles this close are one (model units): copies drawn from other
    // points differ in the last bits of their centres.
    const double same = state.flattening * 1e-3;
    struct Covered {
        double from, to;  // offsets of the turn from `low`
        gePoint2 atFrom, atTo;
    };
    std::vector<Covered> covered;
    for (const vdFedArc& fed : *state.fedArcs) {
        if ((fed.centre - centre).Length() > same || std::fabs(fed.radius - radius) > same)
            continue;
        // The fed arc becomes the interval [offset, limit] of this arc's turn, cut off at sweep.
        // The end points are copied from the stored arcs and not computed from angles, so that the
        // exact comparisons further down can hold.
        const double offset = turnAbout(centre, low, fed.atStart);
        const double limit = offset + fed.sweepRad;
        if (offset < sweep)
            covered.push_back({offset, std::min(limit, sweep), fed.atStart, limit <= sweep ? fed.atEnd : high});
        // A fed arc that runs past the full circle covers the beginning of this one as well. With
        // sweep = pi, offset = 3 pi/2 and a fed sweep of pi, limit is 5 pi/2. The first test adds
        // nothing, and this one covers 0 to pi/2, leaving pi/2 to pi to be fed.
        if (limit > 2.0 * M_PI)
            covered.push_back({0.0, std::min(limit - 2.0 * M_PI, sweep), low,
                               limit - 2.0 * M_PI <= sweep ? fed.atEnd : high});
    }
    // Recorded after the scan, so the arc does not cover itself. The whole sweep is stored even if
    // only gaps get fed, because the remainder is already in the engine from earlier arcs.
    state.fedArcs->push_back({centre, radius, sweep, low, high});
    if (covered.empty()) {
        arc.VisitPoints(
            [&](const gePoint3& point, int position, const vdSpan&, int) {
                // Position 0 is the arc's start, where the contour already stands. Feeding it
                // would make a segment of no length.
                if (position != 0)
                    feedSegmentTo(state, point.XY(), closing && position == 2);
                return true;
            },
            false, state.flattening);
        return;
    }
    // What no earlier arc covers, as pieces of the turn from `low`.
    std::sort(covered.begin(), covered.end(), [](const Covered& a, const Covered& b) { return a.from < b.from; });
    // Turns the length tolerance into an angle: 0.001 on a radius of 10 gives 0.0001 radians. Gaps
    // no wider than this are treated as closed. The max keeps the margin at one radian or less for
    // tiny radii.
    const double margin = same / std::max(radius, same);
    struct Piece {
        double from, to;
        gePoint2 atFrom, atTo;
    };
    std::vector<Piece> pieces;
    double reached = 0.0;
    gePoint2 atReached = low;
    for (const Covered& part : covered) {
        if (part.from > reached + margin)
            pieces.push_back({reached, part.from, atReached, part.atFrom});
        // An interval lying wholly inside earlier ones must not move the covered end back.
        if (part.to > reached) {
            reached = part.to;
            atReached = part.atTo;
        }
    }
    if (sweep > reached + margin)
        pieces.push_back({reached, sweep, atReached, high});
    // The pieces are in anticlockwise order, but a clockwise contour meets them from the other
    // end. Each piece's own ends are swapped in the loop for the same reason.
    if (!anticlockwise)
        std::reverse(pieces.begin(), pieces.end());
    const gePoint2 arcEnd = end.XY();
    gePoint2 here = state.lastPoint < 0 ? state.pending : arc.start.XY();
    for (const Piece& piece : pieces) {
        const gePoint2 from = anticlockwise ? piece.atFrom : piece.atTo;
        const gePoint2 to = anticlockwise ? piece.atTo : piece.atFrom;
        // The negative lastPoint makes feedFrom add a new point at pending, so no chord is drawn
        // across the covered part.
        if (!(from == here)) {
            // Passed over a covered part: go on from its end.
            state.lastPoint = -1;
            state.pending = from;
        }
        here = to;
        // The bulge is the tangent of a quarter of the signed turn. A clockwise quarter circle
        // gives tan(-pi/8), about -0.414.
        const double turn = (anticlockwise ? 1.0 : -1.0) * (piece.to - piece.from);
        const vdArcSpan part({from.x, from.y, 0.0}, {to.x, to.y, 0.0}, std::tan(turn / 4.0), arc.type);
        const bool toEnd = to == arcEnd;
        part.VisitPoints(
            [&](const gePoint3& point, int position, const vdSpan&, int) {
                if (position == 0)
                    return true;
                // The last chord ends at the stored end point and not at the visited one, which
                // may differ in its last bits. The next piece and the test after the loop compare
                // these coordinates exactly.
                feedSegmentTo(state, position == 2 ? to : point.XY(), closing && toEnd && position == 2);
                return true;
            },
            false, state.flattening);
    }
    if (pieces.empty() || !((anticlockwise ? pieces.back().atTo : pieces.back().atFrom) == arcEnd)) {
        // The arc's end is covered: the contour goes on from there.
        state.lastPoint = -1;
        state.pending = arcEnd;
    }
}

// Takes one visited point of a contour and feeds what leads up to it. Position 0 marks the start
// of a span and position 2 its end. Only the first start matters, since each later span begins
// where the previous one ended.
void vdVoronoiDriver::feedPoint(vdFeedState& state, const gePoint3& point, int position, const vdSpan* span, int kind)
{
    if (position == 0) {
        if (!state.started) {
            state.start = point.XY();
            state.pending = state.start;
            // With arcs kept, the start point goes into the engine at once. Otherwise it waits in
            // pending, because the first arc may turn out to be covered and its start not needed.
            if (state.fedArcs == nullptr) {
                state.firstPoint = vdAddPoint(point.x, point.y);
                state.lastPoint = state.firstPoint;
            }
            state.started = true;
        }
        state.lastPointFed = point;
        return;
    }
    if (!state.started) {
        state.lastPointFed = point;
        return;
    }
    const vdArcSpan* arc = kind == 0 ? dynamic_cast<const vdArcSpan*>(span) : nullptr;
    // Only the end of the last span of a closed contour returns to the first point. Going back to
    // that point's index, and not to equal coordinates, joins the contour in the engine.
    const bool closing = position == 2 && span == state.lastSpan && state.closed;
    if (arc != nullptr && state.fedArcs != nullptr) {
        feedArcAsChords(state, *arc, point, closing);
        state.lastPointFed = point;
        return;
    }
    gePoint2 centre;
    if (arc != nullptr)
        arc->GetCentre(centre);
    if (closing) {
        // Close in contour direction, from the last point back to the first,
        // as vdAddArcTo stores arcs: fed backwards a closing arc would become
        // its complement.
        if (arc == nullptr) {
            feedSegmentTo(state, state.start, true);
        } else {
            // Reached only with arcs kept, where the first point was added at the start, so both
            // indices are valid.
            vdCloseArc(state.lastPoint, state.firstPoint, centre.x, centre.y, arc->IsAnticlockwise() ? 1 : -1);
            state.lastPoint = state.firstPoint;
        }
    } else if (arc == nullptr) {
        feedSegmentTo(state, point.XY(), false);
    } else {
        vdAddArcTo(state.lastPoint, point.x, point.y, centre.x, centre.y, arc->bulge > 0.0 ? 1 : -1);
    }
    state.lastPointFed = point;
}

bool vdVoronoiDriver::Compute(bool markSpikes)
{
    // Parallel work shows no bar: the thread that started it reports.
    std::unique_ptr<vdProgress> progress;
    if (vdProgress::GetNestingCount() == 0 && !utInParallelWork())
        progress = std::make_unique<vdProgress>(appString(IDS_CALCULATING));
    bool ok = false;
    // Kept diagrams are used only when nobody watches the progress. Both branches compute the same
    // result and mark spikes only after the engine has succeeded.
    if (m_reuse != nullptr && !progress && vdEngine.progressHook == nullptr) {
        ok = ComputeOrReuse(markSpikes);
    } else {
        ok = RunEngine();
        if (ok && markSpikes && !MarkSpikeEdges())
            ok = false;
    }
    if (progress) {
        progress->EndProgress();
        progress.reset();
    }
    return ok;
}

// Looks for a kept diagram with the same scaled input and restores it, or else computes one and
// keeps it if it can serve elsewhere. A failed restore falls through to the ordinary computation.
bool vdVoronoiDriver::ComputeOrReuse(bool markSpikes)
{
    std::vector<uint64_t> key;
    double offsetX = 0.0, offsetY = 0.0;
    const bool keyed = vdScaledInputKey(key, offsetX, offsetY);
    if (keyed) {
        // Both options change the stored flags or edge data, so they belong to the key. Spike
        // marking together with the edge data option adds 3, and neither adds 0.
        key.push_back(uint64_t(markSpikes ? 1 : 0) | uint64_t(m_edgeDataOption ? 2 : 0));
        if (const std::shared_ptr<const vdDiagramReuse::Entry> kept = m_reuse->Find(key)) {
            if (vdRestoreEngine(kept->engine)) {
                // The offsets come from the present input. The kept engine was computed at another
                // place perhaps, and its own offsets would put the result there.
                vdEngine.offsetX = offsetX;
                vdEngine.offsetY = offsetY;
                m_flags.reset();
                if (!kept->flags.empty()) {
                    // The flags are copied because walking changes the visited bits, while the
                    // kept entry is shared and must stay as it is.
                    m_flags = std::make_unique<vdEdgeFlags>(int32_t(kept->flags.size()));
                    std::memcpy(m_flags->bits.get(), kept->flags.data(), kept->flags.size());
                }
                m_spikesMarked = kept->spikesMarked;
                LogCapture::Write(kept->reports);
                m_reuse->CountHit();
                m_kept = kept;
                return true;
            }
        }
    }
    std::vector<LogCapture::Report> reports;
    bool ok = false;
    {
        LogCapture capture;
        ok = RunEngine();
        if (ok && markSpikes && !MarkSpikeEdges())
            ok = false;
        // Reports are taken while the capture is alive and written after its scope has ended. The
        // caller's log thus gets them whether or not the diagram is kept.
        reports = capture.Take();
    }
    LogCapture::Write(reports);
    // Only a computation that reported no more than its statistics is kept:
    // warnings name input coordinates, which differ from place to place.
    const bool plain = std::all_of(reports.begin(), reports.end(),
                                   [](const LogCapture::Report& report) { return report.level == LogLevel::Statistics; });
    // A present but empty set of flags is not kept either: the restore above reads an empty list
    // as no flags at all, so the difference would be lost.
    if (!ok || !keyed || !plain || vdEngine.restartCount != 0 || (m_flags && m_flags->count <= 0))
        return ok;
    auto entry = std::make_shared<vdDiagramReuse::Entry>();
    entry->engine.arena = m_reuse->Arena();
    // Failing to copy costs only the reuse. The computed diagram is good, so the result is still
    // ok.
    if (!vdCopyEngine(entry->engine))
        return ok;
    entry->key = std::move(key);
    if (m_flags)
        entry->flags.assign(m_flags->bits.get(), m_flags->bits.get() + m_flags->count);
    entry->spikesMarked = m_spikesMarked;
    entry->reports = std::move(reports);
    m_kept = entry;
    m_reuse->Keep(std::move(entry));
    return ok;
}

std::shared_ptr<const vdWalkTour> vdVoronoiDriver::KeptTour() const
{
    if (m_kept)
        return m_kept->Tour();
    // The driver's own tour describes one particular state of the engine. A new generation or a
    // changed number of edges makes its indices meaningless, so it is then withheld.
    if (m_tour && m_tourGeneration == vdGeneration() && m_tourEdgeCount == vdEdgeCount())
        return m_tour;
    return nullptr;
}

void vdVoronoiDriver::KeepTour(std::shared_ptr<const vdWalkTour> tour) const
{
    if (m_kept) {
        m_kept->KeepTour(std::move(tour));
        return;
    }
    // A tour that is still valid stays, and only a stale or absent one is replaced. The generation
    // and edge count stored below are what KeptTour compares.
    if (KeptTour())
        return;
    m_tour = std::move(tour);
    m_tourGeneration = vdGeneration();
    m_tourEdgeCount = vdEdgeCount();
}

bool vdVoronoiDriver::RunEngine()
{
    vdResetRestarts();
    try {
        // Any exception, not only the geometry abort, ends in reportAbort and a false result, so
        // nothing escapes to Compute.
        vdComputeWithRestarts(false, true, true, 1, 0, 0, nullptr, 0, true, 0.0, 0.0, true, false, false, nullptr);
    } catch (...) {
        reportAbort();
        return false;
    }
    return true;
}

// Parallel work frees the engine without a message box. After a cancelled progress neither the
// message nor the freeing happens here. The restarts are reset in all cases.
void vdVoronoiDriver::reportAbort()
{
    if (utInParallelWork()) {
        vdFreeAndReport();
    } else if (!vdProgress::IsActiveCancelled()) {
        showPlainMessage(appString(IDS_PROCESSING_DATA_FAILED), MB_OK);
        vdFreeAndReport();
    }
    vdResetRestarts();
}

bool vdVoronoiDriver::PrepareWalk()
{
    // Existing flags also give false, so callers test m_flags before calling. Preparing again
    // would discard the spike marks.
    if (m_failed || m_flags)
        return false;
    vdEngineState& e = vdEngine;
    try {
        // The radii must be true distances before the walk, since spike marking and the loop walk
        // compare them with clearances.
        if (vdRadiiSquared())
            vdTakeRadiusRoots();
        if (!vdMidEdgeNodesInserted())
            vdInsertMidEdgeNodes();
        int32_t bestEdge = -1;
        InitializeEdgeData(false, m_edgeDataOption ? 1 : 0, false, bestEdge);
        // Sized only after the mid-edge nodes are in, because the flags are indexed by edge and
        // inserting nodes can change the number of edges.
        m_flags = std::make_unique<vdEdgeFlags>(e.edges.count);
    } catch (...) {
        m_flags.reset();
        return false;
    }
    for (int32_t k = 0; k < e.selectedEdges.count; ++k)
        m_flags->set(e.selectedEdges[k], vdEdgeFlags::inWalkSet);
    return true;
}

// Marks edges that run into sharp corners of the input, so that WalkEdges can leave them out.
// Marks made early in the loop influence PropagateMark later, so the result depends on the order
// of the selected edges.
bool vdVoronoiDriver::MarkSpikeEdges()
{
    if (!m_flags && !PrepareWalk())
        return false;
    const vdEngineState& e = vdEngine;
    for (int32_t k = 0; k < e.selectedEdges.count; ++k) {
        const int32_t index = e.selectedEdges[k];
        const vdEdge& edge = e.edges[index];
        if (edge.deleted || edge.leftSite < 0 || edge.rightSite < 0)
            continue;
        // Spikes begin at the input, so an edge with both nodes well clear of it cannot be a seed.
        // PropagateMark may still reach it.
        if (!(e.nodes[edge.startNode].radius < vdSpikeTouchClearance ||
              e.nodes[edge.endNode].radius < vdSpikeTouchClearance))
            continue;
        const bool leftSegment = edge.leftKind == vdSiteSegment;
        const bool rightSegment = edge.rightKind == vdSiteSegment;
        if (!leftSegment && !rightSegment)
            continue;
        if (leftSegment != rightSegment) {
            if (edge.leftKind == vdSitePoint || edge.rightKind == vdSitePoint) {
                m_flags->set(index, vdEdgeFlags::marked);
                PropagateMark(index);
            }
            continue;
        }
        const vdSegmentSite& s1 = e.segments[edge.leftSite];
        const vdSegmentSite& s2 = e.segments[edge.rightSite];
        auto direction = [&](const vdSegmentSite& s, double& dx, double& dy) {
            dx = e.points[s.end].x - e.points[s.start].x;
            dy = e.points[s.end].y - e.points[s.start].y;
        };
        double d1x, d1y, d2x, d2y;
        direction(s1, d1x, d1y);
        direction(s2, d2x, d2y);
        // One segment ends where the other starts, so the angle is the contour's turn at the
        // shared point: 0 goes straight on and 180 doubles back. Directions (1, 0) and (-1, 0.1)
        // turn by about 174 degrees.
        if (s1.end == s2.start) {
            if (turnAngleDeg(d1x, d1y, d2x, d2y) > vdSpikeAngleDeg) {
                m_flags->set(index, vdEdgeFlags::marked);
                PropagateMark(index);
            } else {
                // Coordinates are in engine units, so squared lengths are divided by the squared
                // scale. At scale 1000, a length of 5 gives 25 / 1000000 = 0.000025. A short
                // segment marks just this edge and does not spread.
                const double scale2 = e.scale * e.scale;
                if ((d1x * d1x + d1y * d1y) / scale2 < vdSpikeShortSegmentSquared ||
                    (d2x * d2x + d2y * d2y) / scale2 < vdSpikeShortSegmentSquared)
                    m_flags->set(index, vdEdgeFlags::marked);
            }
        } else if (s1.start == s2.end) {
            if (turnAngleDeg(d2x, d2y, d1x, d1y) > vdSpikeAngleDeg) {
                m_flags->set(index, vdEdgeFlags::marked);
                PropagateMark(index);
            }
        }
    }
    m_spikesMarked = true;
    return true;
}

// Carries a mark from a seed edge inwards, towards the node with the larger clearance, for at most
// vdSpikePropagationSteps edges. It needs the seed to be marked already, as the choice of the next
// edge counts marks.
void vdVoronoiDriver::PropagateMark(int32_t edgeIndex)
{
    const vdEngineState& e = vdEngine;
    int32_t current = edgeIndex;
    for (int step = 0; step < vdSpikePropagationSteps; ++step) {
        const vdEdge& edge = e.edges[current];
        const vdNode& start = e.nodes[edge.startNode];
        const vdNode& end = e.nodes[edge.endNode];
        int32_t node = edge.endNode;
        if (end.radius < start.radius) {
            if (start.radius / e.scale < vdSpikeStopClearance)
                return;
            node = edge.startNode;
        }
        const int32_t ccw = vdNextEdgeCcw(edge, node);
        const int32_t cw = vdNextEdgeCw(edge, node);
        if (ccw < 0 || cw < 0 || ccw >= e.edges.count || cw >= e.edges.count)
            return;
        const bool ccwMarked = m_flags->has(ccw, vdEdgeFlags::marked);
        const bool cwMarked = m_flags->has(cw, vdEdgeFlags::marked);
        int32_t next = -1;
        // Equal neighbours mean that the node joins just two edges, so there is one way on. At a
        // branching node the mark goes on only if exactly one neighbour is marked already, and
        // then to the other. With none or both marked the direction is undecided and the spread
        // stops.
        if (ccw == cw) {
            if (ccwMarked)
                return;
            next = ccw;
        } else if (ccwMarked != cwMarked) {
            next = ccwMarked ? cw : ccw;
        } else {
            return;
        }
        const vdEdge& candidate = e.edges[next];
        if (candidate.deleted || candidate.leftKind != vdSiteSegment || candidate.rightKind != vdSiteSegment)
            return;
        const vdNode& a = e.nodes[candidate.startNode];
        const vdNode& b = e.nodes[candidate.endNode];
        const double dx = (b.x - a.x) / e.scale;
        const double dy = (b.y - a.y) / e.scale;
        // The slope compares the change of clearance with the edge's length: a rise of 3 over a
        // length of 3 is 45 degrees. Very short edges skip the test, since their slope is
        // unreliable and a length of 0 would divide by zero.
        if (!(std::fabs(dx) < vdSpikeShortEdge && std::fabs(dy) < vdSpikeShortEdge)) {
            const double slope = degrees(std::atan(std::fabs(b.radius - a.radius) / e.scale / std::hypot(dx, dy)));
            if (!(slope > vdSpikeSlopeMinDeg && slope < vdSpikeSlopeMaxDeg))
                return;
        }
        m_flags->set(next, vdEdgeFlags::marked);
        current = next;
    }
}

bool vdVoronoiDriver::WalkEdges(vdVisitor* visitor, bool all)
{
    if (visitor == nullptr || m_failed)
        return false;
    if (!m_flags && !PrepareWalk())
        return false;
    // Clears only the visited bits, so the driver can be walked again while the spike marks and
    // the walk set remain.
    for (int32_t k = 0; k < m_flags->count; ++k)
        m_flags->bits[k] &= static_cast<uint8_t>(~vdEdgeFlags::visited);
    if (!visitor->Begin(m_spikesMarked, *this))
        return false;
    const vdEngineState& e = vdEngine;
    for (int32_t k = 0; k < e.selectedEdges.count; ++k) {
        const int32_t index = e.selectedEdges[k];
        const vdEdge& edge = e.edges[index];
        if (m_flags->has(index, vdEdgeFlags::visited) || edge.deleted || edge.leftSite < 0 || edge.rightSite < 0)
            continue;
        // Loops start only at a node that lies on an input point. Selected edges without such a
        // node are reached from a loop begun elsewhere or not at all.
        const bool startOnInput = e.nodes[edge.startNode].sitePoint >= 0;
        const bool endOnInput = e.nodes[edge.endNode].sitePoint >= 0;
        if (!startOnInput && !endOnInput)
            continue;
        if (!visitor->BeginLoop(*this))
            return false;
        const int result = WalkLoop(startOnInput ? edge.startNode : edge.endNode, index, *visitor, all);
        // Only a damaged diagram gives a negative result. A loop that the visitor broke off
        // returns 0, still gets its EndLoop, and the walk goes on with the next one.
        if (result < 0)
            return false;
        if (!visitor->EndLoop(*this))
            return false;
    }
    return visitor->End(*this);
}

int vdVoronoiDriver::WalkLoop(int32_t startNode, int32_t startEdge, vdVisitor& visitor, bool all)
{
    const vdEngineState& e = vdEngine;
    // Every edge is run at most once each way: a longer tour is a damaged diagram.
    const int64_t stepLimit = 2 * static_cast<int64_t>(e.selectedEdges.count) + 2;
    int32_t node = startNode;
    int32_t index = startEdge;
    for (int64_t step = 0; step < stepLimit; ++step) {
        if (index < 0 || index >= m_flags->count)
            return -1;
        const vdEdge& edge = e.edges[index];
        const bool reversed = node != edge.startNode;
        // Marked edges are still walked, since the tour needs them to go on, but the visitor does
        // not see them unless all is set.
        if (all || !m_flags->has(index, vdEdgeFlags::marked)) {
            if (!visitor.VisitEdge(index, reversed, m_flags->has(index, vdEdgeFlags::visited), *this))
                return 0;
        }
        // Set after the visit, so the visitor learns whether the edge was run before, normally in
        // the other direction.
        m_flags->set(index, vdEdgeFlags::visited);
        const int32_t far = vdFarNode(edge, node);
        int32_t next = index;
        // At a node of zero clearance the tour turns and runs back along the same edge. Elsewhere
        // it takes the anticlockwise neighbour first, then the clockwise one, and turns back if
        // neither is in the walk set.
        if (e.nodes[far].radius != 0.0) {
            const int32_t ccw = vdNextEdgeCcw(edge, far);
            const int32_t cw = vdNextEdgeCw(edge, far);
            if (m_flags->has(ccw, vdEdgeFlags::inWalkSet))
                next = ccw;
            else if (m_flags->has(cw, vdEdgeFlags::inWalkSet))
                next = cw;
        }
        node = far;
        index = next;
        // The tour is complete only when it is about to run the first edge in its first direction.
        // A single edge with both ends on the input is run out and back, and ends after two steps.
        if (node == startNode && index == startEdge)
            return 1;
    }
    return -1;
}

// ---------------------------------------------------------------- geometry

gePoint3 vdEdgePointBisector(int32_t edge, double r)
{
    double x = 0.0, y = 0.0;
    vdPointBisectorPoint(edge, r, x, y);
    return {x, y, r};
}

gePoint3 vdEdgePointParabola(int32_t edgeIndex, double r, double r0, double r1, const gePoint3& p0, const gePoint3& p1)
{
    const vdEdge& edge = vdEngine.edges[edgeIndex];
    int32_t point = -1, segment = -1;
    pointAndSegment(edge, point, segment);
    if (isSegmentEnd(point, vdEngine.segments[segment]))
        return vdEdgePointLinear(r, r0, r1, p0, p1);
    const Parabola parabola = makeParabola(point, segment, p0, p1);
    double sigma0 = 1.0, sigma1 = 1.0;
    nodeSides(parabola, p0, p1, sigma0, sigma1);
    if (sigma0 == sigma1)
        return parabola.at(r, sigma0);
    // The edge passes its apex: the half whose clearance range holds r.
    const double apexClearance = 0.5 * parabola.h;
    // With h = 4 the apex has clearance 2. On an edge from clearance 5 to 3, r = 4 lies only in
    // the first half, but r = 2.5 occurs in both, and the first half wins. A clearance outside
    // both ranges gives a default point.
    if (inRange(r, r0, apexClearance))
        return parabola.at(r, sigma0);
    if (inRange(r, apexClearance, r1))
        return parabola.at(r, sigma1);
    return gePoint3();
}

bool vdEmitEdgeLine(const gePoint3& p0, double r0, const gePoint3& p1, double r1, bool reversed, bool withDepth,
                    vdVoronoiPathBuilder* builder)
{
    if (builder == nullptr)
        return false;
    gePoint3 a = pieceEnd({p0.x, p0.y, r0}, withDepth);
    gePoint3 b = pieceEnd({p1.x, p1.y, r1}, withDepth);
    if (reversed)
        std::swap(a, b);
    // Measured after the conversion, so the limit is in model units. Skipping a piece with no real
    // length counts as success, because false would stop the caller's remaining pieces.
    if (vdIsWithin(a, b, vdPieceCoincident))
        return true;
    return builder->AddLine(a, b);
}

bool vdEmitStraightEdge(int32_t /*edge*/, double rFrom, double rTo, const vdNode& start, const vdNode& end,
                        bool reversed, double /*tolerance*/, bool withDepth, vdVoronoiPathBuilder* builder)
{
    const gePoint3 p0 = nodePoint(start);
    const gePoint3 p1 = nodePoint(end);
    // With nearly equal clearances at both nodes, a clearance no longer fixes a place along the
    // edge. The whole edge is emitted, and only here is reversed needed: otherwise the order of
    // rFrom and rTo already gives the direction.
    if (std::fabs(p1.z - p0.z) < vdLevelEdgeClearance)
        return vdEmitEdgeLine(p0, p0.z, p1, p1.z, reversed, withDepth, builder);
    const gePoint3 from = vdEdgePointLinear(rFrom, p0.z, p1.z, p0, p1);
    const gePoint3 to = vdEdgePointLinear(rTo, p0.z, p1.z, p0, p1);
    return vdEmitEdgeLine(from, rFrom, to, rTo, false, withDepth, builder);
}

bool vdEmitPointPointEdge(int32_t edge, double rFrom, double rTo, const vdNode& start, const vdNode& end,
                          bool /*reversed*/, double tolerance, bool withDepth, vdVoronoiPathBuilder* builder)
{
    (void)start;
    (void)end;
    const auto pointAt = [edge](double r) { return vdEdgePointBisector(edge, r); };
    // The tolerance comes in model units while the halving works in engine units. Here the change
    // of clearance counts in the deviation too, unlike on the parabola below.
    const double engineTolerance = tolerance * vdEngine.scale;
    return emitHalving(pointAt, rFrom, pointAt(rFrom), rTo, pointAt(rTo), 1, engineTolerance * engineTolerance, true,
                       withDepth, builder);
}

bool vdEmitPointSegmentEdge(int32_t edgeIndex, double rFrom, double rTo, const vdNode& start, const vdNode& end,
                            bool reversed, double tolerance, bool withDepth, vdVoronoiPathBuilder* builder)
{
    const vdEdge& edge = vdEngine.edges[edgeIndex];
    int32_t point = -1, segment = -1;
    pointAndSegment(edge, point, segment);
    const gePoint3 p0 = nodePoint(start);
    const gePoint3 p1 = nodePoint(end);
    if (isSegmentEnd(point, vdEngine.segments[segment])) {
        // A ray from the point along the edge: clearance equals the distance.
        const vdPointSite& p = vdEngine.points[point];
        // The farther node gives the more exact direction, as the nearer one may lie on the point
        // itself.
        const gePoint3& far = std::hypot(p0.x - p.x, p0.y - p.y) > std::hypot(p1.x - p.x, p1.y - p.y) ? p0 : p1;
        const double length = std::hypot(far.x - p.x, far.y - p.y);
        if (!(length > 0.0))
            return vdEmitStraightEdge(edgeIndex, rFrom, rTo, start, end, reversed, tolerance, withDepth, builder);
        const double ux = (far.x - p.x) / length, uy = (far.y - p.y) / length;
        // From point (0, 0) with the far node at (6, 8) the direction is (0.6, 0.8), so clearance
        // 5 gives (3, 4).
        return vdEmitEdgeLine({p.x + rFrom * ux, p.y + rFrom * uy, rFrom}, rFrom,
                              {p.x + rTo * ux, p.y + rTo * uy, rTo}, rTo, false, withDepth, builder);
    }
    const Parabola parabola = makeParabola(point, segment, p0, p1);
    double sigma0 = 1.0, sigma1 = 1.0;
    nodeSides(parabola, p0, p1, sigma0, sigma1);
    const double engineTolerance = tolerance * vdEngine.scale;
    const double tolerance2 = engineTolerance * engineTolerance;
    // rFrom and rTo follow the walk, but the node sides follow the stored edge, so a reversed walk
    // swaps them.
    const double sigmaIn = reversed ? sigma1 : sigma0;
    const double sigmaOut = reversed ? sigma0 : sigma1;
    const auto half = [&](double sigma, double rA, double rB) {
        const auto pointAt = [&parabola, sigma](double r) { return parabola.at(r, sigma); };
        return emitHalving(pointAt, rA, pointAt(rA), rB, pointAt(rB), 1, tolerance2, false, withDepth, builder);
    };
    if (sigmaIn == sigmaOut)
        return half(sigmaIn, rFrom, rTo);
    // The walk passes the apex: two halves meeting there.
    const double apexClearance = 0.5 * parabola.h;
    // Clearance falls to the apex and rises again, for example 5, 2, 3 with h = 4. Halving
    // straight from 5 to 3 would miss the dip. At h / 2 both signs give the same point, so the
    // halves join without a gap.
    return half(sigmaIn, rFrom, apexClearance) && half(sigmaOut, apexClearance, rTo);
}
