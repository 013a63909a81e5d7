/*
 * Edits a contour's list of spans in place: conversions between kinds, clean-up, corners, joins
 * and depths. Simplify, CloneWithMappedZ and CopyLeadingLength instead leave the contour alone and
 * return a new one that the caller owns. The list holds raw pointers, so a span taken out must be
 * deleted, and a new one held by a smart pointer is released only after the list has accepted it.
 * Neighbouring spans each store their shared joint, so an edit that moves one side must move the
 * other, and values that depend on the shape are dropped with InvalidateCache.
 */
#include "core/contour_operations.h"

#include <cfloat>
#include <cmath>
#include <memory>
#include <typeinfo>
#include <vector>

#include "core/arc_span.h"
#include "core/bezier_span.h"
#include "core/geometry2d.h"
#include "core/line_span.h"
#include "core/tab_line_span.h"

namespace {

// Radii outside this range make no circle.
constexpr double kCircleMinRadius = 1e-11;
constexpr double kCircleMaxRadius = 99999999.0;
// The bulge of a quarter circle: sqrt(2) - 1.
constexpr double kQuarterCircleBulge = 0.41421356237309515;
// The similarity test maps an equilateral triangle of side 100 and compares
// its squared sides relative to the largest: a fixed absolute threshold would
// call a unit conversion (x25.4) or a rotated scale non-similar by rounding.
constexpr double kSimilarityRelativeTolerance = 1e-9;
// Arcs with a smaller bulge are converted to straight cubics.
constexpr double kStraightArcBulge = 1e-6;
// Chord shares of the controls of a straight cubic made from an almost
// straight arc (0.3 and 0.6, as the drawings made with it expect) and from a
// line (0.3 and 0.7).
constexpr double kStraightArcControl1 = 0.3;
constexpr double kStraightArcControl2 = 0.6;
constexpr double kLineControl1 = 0.3;
constexpr double kLineControl2 = 0.7;
// Merging a run into one line: the turn between its pieces may not exceed
// about 42.3 degrees (|u + v|^2 of two unit vectors at least 3.48).
constexpr double kSimplifyMinTurnSum = 3.48;
// Squared distance below which two run points count as the same point.
constexpr double kSimplifySamePointSquared = 1e-8;
// A run whose ends meet this closely closes on itself.
constexpr double kSimplifyClosedRun = 1e-10;
// Spans shorter than this are removed as degenerate.
constexpr double kDegenerateSpanLength = 1e-10;
// A sharpened corner must continue its neighbours within 3 degrees.
constexpr double kSharpenStraightAngle = 0.05235987755982989;
// Half chords below this give a line instead of a cubic when joining spans.
constexpr double kJoinMinHalfChord = 0.00001;
// Initial best of the search over pairs of span starts.
constexpr double kStartPairInitialBest = 99999999999.999;
// z within this of 0 is zero depth.
constexpr double kZeroDepth = 1e-13;
// Closing shares of a zero-depth loop, relative to the tolerance.
constexpr double kZeroDepthLoopShare = 0.1;
// Radii below this count as zero on a centre line.
constexpr double kZeroRadius = 1e-6;
// Halving depth when a mapped line follows the depth profile.
constexpr int kMappedLineMaxDepth = 5;
// A crossing span of which less than this share is needed is left out.
constexpr double kLeadingLengthMinShare = 0.001;
// Parameter tolerance of the arc midpoint used for arc-to-cubic conversion.
constexpr double kArcMidPointTolerance = 1e-6;
// Tolerance of the Bezier midpoint for Bezier-to-arc conversion.
constexpr double kBezierMidPointTolerance = 0.0001;

gePoint2 to2(const gePoint3& point)
{
    return gePoint2(point.x, point.y);
}

// The bulge of an arc span; 0 for a span of another class. The type code
// alone is not trusted: a record read from a file may pair any code with
// any class.
// Only an arc answers curve kind 1: one virtual call, not a dynamic_cast.
double bulgeOf(const vdSpan* span)
{
    return span->GetCurveKind() == 1 ? static_cast<const vdArcSpan*>(span)->bulge : 0.0;
}

bool isZeroDepth(const vdSpan* span)
{
    return std::fabs(span->start.z) < kZeroDepth && std::fabs(span->end.z) < kZeroDepth;
}

// The flattened points of one span (all positions), 3D.
bool flattenSpan(const vdSpan* span, double tolerance, std::vector<gePoint3>& points)
{
    return span->VisitPoints(
        [&](const gePoint3& point, int, const vdSpan&, int) {
            points.push_back(point);
            return true;
        },
        false, tolerance);
}

}  // namespace

// ---------------------------------------------------------------- circles and curves

vdContour* vdCreateCircleContour(double centreX, double centreY, double radius, double tolerance,
                                 double z)
{
    // A positive radius gives an anticlockwise circle, a negative one a clockwise circle, both
    // starting at the top. Radius 2 about (0, 0) runs (0, 2), (-2, 0), (0, -2), (2, 0) and back to
    // the very same (0, 2), so it closes without a gap. The caller owns the result, which is null
    // for a radius out of range.
    double size = std::fabs(radius);
    if (size < kCircleMinRadius || size > kCircleMaxRadius) {
        return nullptr;
    }
    auto contour = std::make_unique<vdContour>(0, tolerance);
    gePoint3 top(centreX, centreY + size, z);
    gePoint3 right(centreX + size, centreY, z);
    gePoint3 bottom(centreX, centreY - size, z);
    gePoint3 left(centreX - size, centreY, z);
    const gePoint3 anticlockwise[5] = {top, left, bottom, right, top};
    const gePoint3 clockwise[5] = {top, right, bottom, left, top};
    const gePoint3* corners = radius > 0 ? anticlockwise : clockwise;
    double bulge = radius > 0 ? kQuarterCircleBulge : -kQuarterCircleBulge;
    for (int i = 0; i < 4; ++i) {
        if (!contour->AddArc(corners[i], corners[i + 1], bulge, 0)) {
            return nullptr;
        }
    }
    return contour.release();
}

// Makes a new cubic for the caller to own and leaves the arc as it is. Null when the span is no
// arc or the controls cannot be solved for.
vdBezierSpan* ArcToBezierSpan(const vdSpan* arcSpan)
{
    const auto* arc = dynamic_cast<const vdArcSpan*>(arcSpan);
    if (arc == nullptr) {
        return nullptr;
    }
    gePoint2 s = to2(arc->start);
    gePoint2 e = to2(arc->end);
    if (std::fabs(arc->bulge) < kStraightArcBulge) {
        return new vdBezierSpan(arc->start, arc->end, s + (e - s) * kStraightArcControl1,
                                s + (e - s) * kStraightArcControl2);
    }
    gePoint2 m = arc->PointAt(0.5, kArcMidPointTolerance);
    gePoint2 t0 = arc->GetStartTangent(false);
    gePoint2 t1 = -arc->GetEndTangent(false);
    // The cubic's midpoint (s + 3 c1 + 3 c2 + e) / 8 must be m, with
    // c1 = s + k t0 and c2 = e + k t1: k = (8 m - 4 s - 4 e) / (3 (t0 + t1)),
    // taken on the axis across the chord, where t0 + t1 is largest.
    bool useX = std::fabs(s.y - e.y) > std::fabs(s.x - e.x);
    // A quarter arc from (1, 0) to (0, 1) about the origin has its midpoint at (0.7071, 0.7071)
    // and, with unit tangents, t0 = (0, 1) and t1 = (1, 0). On y this gives 8 * 0.7071 - 4 = 1.657
    // over 3, so k is 0.552 and the controls are (1, 0.552) and (0.552, 1).
    double numerator = useX ? 8 * m.x - 4 * s.x - 4 * e.x : 8 * m.y - 4 * s.y - 4 * e.y;
    double denominator = useX ? 3 * (t0.x + t1.x) : 3 * (t0.y + t1.y);
    if (denominator == 0.0) {
        return nullptr;
    }
    double k = numerator / denominator;
    return new vdBezierSpan(arc->start, arc->end, s + t0 * k, e + t1 * k);
}

// ---------------------------------------------------------------- transform and conversions

bool vdContour::Transform(const geMatrix3& matrix)
{
    // A circular arc stays circular only under a map that keeps shapes, so arcs are dealt with
    // before any span is moved. Scaling x alone by 2 turns the equal squared sides of 10000 into
    // 40000, 17500 and 17500: not similar, so the arcs become cubics. A map that mirrors turns the
    // triangle clockwise, and the bulges change sign.
    const gePoint2 triangle[3] = {gePoint2(0.0, 0.0), gePoint2(100.0, 0.0),
                                  gePoint2(50.0, 86.60254037844386)};
    gePoint2 mapped[3];
    for (int i = 0; i < 3; ++i) {
        mapped[i] = matrix * triangle[i];
    }
    double sides[3] = {(mapped[1] - mapped[0]).LengthSquared(),
                       (mapped[2] - mapped[1]).LengthSquared(),
                       (mapped[0] - mapped[2]).LengthSquared()};
    double largest = std::max({sides[0], sides[1], sides[2]});
    double allowed = kSimilarityRelativeTolerance * largest;
    bool similar = std::fabs(sides[0] - sides[1]) <= allowed &&
                   std::fabs(sides[1] - sides[2]) <= allowed &&
                   std::fabs(sides[0] - sides[2]) <= allowed;
    if (!similar) {
        ConvertArcsToBeziers();
    } else if (geCross(mapped[1] - mapped[0], mapped[2] - mapped[0]) < 0.0) {
        NegateBulges();
    }
    for (vdSpan* span : m_spans) {
        if (!span->Transform(matrix)) {
            return false;
        }
    }
    InvalidateCache();
    return true;
}

// Stops at the first arc that has no cubic; the arcs before it are already replaced. Each arc is
// deleted only when the list no longer points at it.
bool vdContour::ConvertArcsToBeziers()
{
    for (auto it = m_spans.begin(); it != m_spans.end(); ++it) {
        if (!(*it)->IsArcKind()) {
            continue;
        }
        vdBezierSpan* bezier = ArcToBezierSpan(*it);
        if (bezier == nullptr) {
            return false;
        }
        vdSpan* arc = *it;
        it = m_spans.replace(it, bezier);
        delete arc;
    }
    return true;
}

// The span must belong to this contour and not be a cubic already; otherwise null, and nothing
// changes. On success the old span is deleted, so the caller must go on with the returned one,
// which the contour owns.
vdSpan* vdContour::ConvertSpanToBezier(vdSpan* span)
{
    if (!FindSpanPosition(span) || span->IsBezier()) {
        return nullptr;
    }
    vdSpan* bezier = nullptr;
    if (span->IsArcKind()) {
        bezier = ArcToBezierSpan(span);
    } else {
        gePoint2 s = to2(span->start);
        gePoint2 e = to2(span->end);
        bezier = new vdBezierSpan(span->start, span->end, s + (e - s) * kLineControl1,
                                  s + (e - s) * kLineControl2);
    }
    if (bezier == nullptr) {
        return nullptr;
    }
    if (!ReplaceSpan(span, bezier)) {
        delete bezier;
        return nullptr;
    }
    delete span;
    return bezier;
}

bool vdContour::ConvertSpanToLine(vdSpan* span)
{
    if (!FindSpanPosition(span) || span->type == vdSpanLine) {
        return false;
    }
    auto line = std::make_unique<vdLineSpan>(span->start, span->end, vdSpanLine);
    if (!ReplaceSpan(span, line.get())) {
        return false;
    }
    line.release();
    delete span;
    return true;
}

// A cubic becomes the arc through its ends and its midpoint, so only these three points are sure
// to be kept. A true result means that span has been deleted.
bool vdContour::ConvertSpanToArc(vdSpan* span)
{
    if (!FindSpanPosition(span) || span->IsArcKind()) {
        return false;
    }
    std::unique_ptr<vdArcSpan> arc;
    if (span->IsBezier()) {
        arc = std::make_unique<vdArcSpan>(vdArcSpan::ThroughPoint(
            span->start, span->end, span->PointAt(0.5, kBezierMidPointTolerance)));
    } else {
        // A straight span says nothing about a curve, so it becomes a half circle on its own
        // length as diameter: bulge 1 is the tangent of a quarter of 180 degrees.
        arc = std::make_unique<vdArcSpan>(span->start, span->end, 1.0);
    }
    if (!ReplaceSpan(span, arc.get())) {
        return false;
    }
    arc.release();
    delete span;
    return true;
}

// Puts flattened lines in the place of one span, all at the height of its start. A plain line is
// left alone and counts as success.
bool vdContour::ConvertSpanToLines(vdSpanPosition position, double tolerance)
{
    vdSpan* span = GetSpanAt(position);
    if (span == nullptr) {
        return false;
    }
    if (span->type == vdSpanLine) {
        return true;
    }
    std::vector<gePoint3> points;
    if (!flattenSpan(span, tolerance, points) || points.size() < 2) {
        return false;
    }
    double z = span->start.z;
    for (size_t i = 1; i < points.size(); ++i) {
        m_spans.insert(position.m_it,
                       new vdLineSpan(gePoint3(points[i - 1].x, points[i - 1].y, z),
                                      gePoint3(points[i].x, points[i].y, z), vdSpanLine));
    }
    m_spans.erase(position.m_it);
    delete span;
    InvalidateCache();
    return true;
}

bool vdContour::ConvertCurvesToLines(double tolerance, bool keepArcs)
{
    for (auto it = m_spans.begin(); it != m_spans.end();) {
        // Taken beforehand because the conversion erases the span at it. The new pieces lie before
        // next, so they are not visited again.
        auto next = std::next(it);
        const vdSpan* span = *it;
        if (span->IsBezier() || (span->IsArcKind() && !keepArcs)) {
            if (!ConvertSpanToLines(vdSpanPosition(it), tolerance)) {
                return false;
            }
        }
        it = next;
    }
    InvalidateCache();
    return true;
}

// Adds a copy at the end of this contour; the span passed in stays the caller's. A line is cloned
// whole, while a curve goes in as flattened pieces at z 0.
bool vdContour::AppendSpanAsLines(const vdSpan* span, double tolerance)
{
    if (span == nullptr) {
        return false;
    }
    if (span->IsLineKind()) {
        std::unique_ptr<vdSpan> copy = span->Clone();
        if (!copy || !AddSpan(copy.get())) {
            return false;
        }
        copy.release();
        return true;
    }
    std::vector<gePoint3> points;
    if (!flattenSpan(span, tolerance, points) || points.empty()) {
        return false;
    }
    // The first point starts an empty contour; otherwise it is the current end.
    if (IsEmpty() && !MoveTo2D(to2(points[0]))) {
        return false;
    }
    for (size_t i = 1; i < points.size(); ++i) {
        if (!LineTo(gePoint3(points[i].x, points[i].y, 0.0), vdSpanLine)) {
            return false;
        }
    }
    return true;
}

// The ends of an arc do not tell which way it turns; only the sign of the bulge does. The cache is
// left to the caller: Transform invalidates it after mapping the spans.
void vdContour::NegateBulges()
{
    for (vdSpan* span : m_spans) {
        if (auto* arc = dynamic_cast<vdArcSpan*>(span)) {
            arc->bulge = -arc->bulge;
        }
    }
}

// Both steps are needed: each span is reversed, then the list is turned round, so that neighbours
// still meet. The area only changes its sign, so it is negated rather than worked out again.
bool vdContour::Reverse()
{
    if (m_spans.empty()) {
        return true;
    }
    for (vdSpan* span : m_spans) {
        if (!span->Reverse()) {
            return false;
        }
    }
    m_spans.reverse();
    m_area = -m_area;
    return true;
}

// On success the other contour's spans move here and the emptied object is deleted; on false it
// still belongs to the caller. The joint is set halfway however wide the gap is: an end at x 10
// and a start at x 10.2 both move to 10.1. If this contour is empty, it takes the spans unmoved
// and keeps its own id.
bool vdContour::Append(vdContour* other)
{
    if (other == nullptr || other == this || other->IsEmpty()) {
        return false;
    }
    if (!m_spans.empty()) {
        gePoint3 joint = gePointMidpoint(m_spans.back()->end, other->m_spans.front()->start);
        m_spans.back()->SetEnd(joint);
        other->m_spans.front()->SetStart(joint);
        m_id = std::min(m_id, other->m_id);
    }
    m_spans.splice(m_spans.end(), other->m_spans);
    delete other;
    InvalidateCache();
    return true;
}

// ---------------------------------------------------------------- simplify

bool vdContour::runStepHolds(vdSpanList::const_iterator runStart, vdSpanList::const_iterator step,
                             double toleranceSquared) const
{
    // p is the run's end before this step, h its end after it.
    const gePoint3 s = (*runStart)->start;
    const gePoint3 p = (*std::prev(step))->end;
    const gePoint3 h = (*step)->end;
    gePoint3 along = p - s;
    gePoint3 onward = h - p;
    // Pieces of 0.0001 or less have no dependable direction, so no turn is judged on them. For
    // unit vectors |u + v|^2 is 2 + 2 cos(turn): 40 degrees gives 3.53 and passes, 45 degrees
    // gives 3.41 and ends the run.
    if (along.LengthSquared() > kSimplifySamePointSquared &&
        onward.LengthSquared() > kSimplifySamePointSquared) {
        gePoint3 u = along / along.Length();
        gePoint3 v = onward / onward.Length();
        if ((u + v).LengthSquared() < kSimplifyMinTurnSum) {
            return false;
        }
    }
    // Every joint is measured again, because the line from s to h swings with each added span and
    // may move away from a joint that was close enough before.
    for (auto covered = runStart;; ++covered) {
        const gePoint3& end = (*covered)->end;
        if ((geClosestPointOnSegment(s, h, end) - end).LengthSquared() > toleranceSquared) {
            return false;
        }
        if (covered == step) {
            return true;
        }
    }
}

// Answers from scratch whether a run may reach candidate, testing each step as if the run grew one
// span at a time. candidate must lie after runStart, or the loop never meets it.
bool vdContour::CanMergeRun(vdSpanList::const_iterator runStart,
                            vdSpanList::const_iterator candidate, double toleranceSquared) const
{
    if ((*runStart)->IsArcKind() || (*candidate)->IsArcKind()) {
        return false;
    }
    for (auto step = std::next(runStart);; ++step) {
        if (!runStepHolds(runStart, step, toleranceSquared)) {
            return false;
        }
        if (step == candidate) {
            return true;
        }
    }
}

// Writes one finished run to this contour. A single span is copied in its own kind; a longer run
// becomes a line from its first start to its last end. If those ends meet, the line would have no
// length, so nothing is added, or just a point when mayEmitPoint is set and the contour is still
// empty.
bool vdContour::AddSimplifiedRun(vdSpanList::const_iterator runStart,
                                 vdSpanList::const_iterator runEnd, bool mayEmitPoint)
{
    const vdSpan* first = *runStart;
    if (runStart == runEnd) {
        if (first->IsArcKind()) {
            return AddArc(first->start, first->end, bulgeOf(first),
                          first->type);
        }
        if (first->IsBezier()) {
            return AddBezier(first->start, first->end, first->GetControlPoint(0),
                             first->GetControlPoint(1));
        }
        // A plain line is no tab: its class is told without walking the hierarchy.
        const auto* tab =
            typeid(*first) == typeid(vdLineSpan) ? nullptr : dynamic_cast<const vdTabLineSpan*>(first);
        if (tab != nullptr) {
            // A plain line carrying the tab code would lose the tab's height.
            auto copy = std::make_unique<vdTabLineSpan>(joinPoint(first->start), first->end,
                                                        tab->height);
            copy->SetFractions(tab->startFraction, tab->endFraction);
            if (!AddSpan(copy.get())) {
                return false;
            }
            copy.release();
            return true;
        }
        return AddLine(first->start, first->end, first->type);
    }
    const gePoint3& start = first->start;
    const gePoint3& end = (*runEnd)->end;
    if (!vdIsWithin(start, end, kSimplifyClosedRun)) {
        return AddLine(start, end, vdSpanLine);
    }
    if (mayEmitPoint && IsEmpty()) {
        return MoveTo(start);
    }
    return true;
}

// The run grows until a step fails, is written out, and the failing span starts the next run. With
// tolerance 0.1 the points (0, 0), (5, 0.05), (10, 0), (10, 10) give two lines: the second span
// joins because the joint strays by only 0.05, the third turns by 90 degrees and is refused. The
// first and last runs of a closed contour are not merged across its seam. Null for an empty
// contour or a tolerance not above zero.
vdContour* vdContour::Simplify(double tolerance) const
{
    if (!(tolerance > 0.0) || m_spans.empty()) {
        return nullptr;
    }
    if (m_spans.size() == 1) {
        return Clone();
    }
    auto result = std::make_unique<vdContour>(m_id, m_tolerance);
    result->m_chainMark = m_chainMark;
    const double toleranceSquared = tolerance * tolerance;
    auto runStart = m_spans.cbegin();
    auto runEnd = runStart;
    for (auto candidate = std::next(runStart); candidate != m_spans.cend(); ++candidate) {
        // The steps before the candidate held when the run reached its
        // previous span, so only the candidate's own step is new: this is
        // CanMergeRun without its repeated work.
        if (!(*runStart)->IsArcKind() && !(*candidate)->IsArcKind() &&
            runStepHolds(runStart, candidate, toleranceSquared)) {
            runEnd = candidate;
            continue;
        }
        if (!result->AddSimplifiedRun(runStart, runEnd, false)) {
            return nullptr;
        }
        runStart = candidate;
        runEnd = candidate;
    }
    // Only the last run may leave a point, so a contour whose runs all close on themselves still
    // yields something.
    if (!result->AddSimplifiedRun(runStart, runEnd, true)) {
        return nullptr;
    }
    return result.release();
}

// ---------------------------------------------------------------- clean-up and corners

bool vdContour::RemoveDegenerateSpans(bool keepShallowArcs)
{
    for (auto it = m_spans.begin(); it != m_spans.end();) {
        auto next = std::next(it);
        vdSpan* span = *it;
        vdSpan* previous = nullptr;
        vdSpan* following = nullptr;
        // Only a span that goes or changes needs its neighbours.
        auto haveNeighbours = [&] { return GetNeighbours(vdSpanPosition(it), previous, following); };
        // A curve's flattened length is at least its chord: a span whose
        // chord is plainly longer is kept without flattening it.
        const bool longChord = (span->IsLineKind() || span->IsArcKind()) &&
                               (span->end.XY() - span->start.XY()).Length() >= 2.0 * kDegenerateSpanLength;
        // Such a span goes only when it has a neighbour on both sides; these are pulled together
        // at its middle so that no gap opens. Otherwise it stays.
        if (!longChord && span->GetLength(m_tolerance) < kDegenerateSpanLength) {
            if (haveNeighbours()) {
                gePoint3 joint = gePointMidpoint(span->start, span->end);
                previous->SetEnd(joint);
                following->SetStart(joint);
                m_spans.erase(it);
                delete span;
            }
        } else if (auto* arc = keepShallowArcs ? nullptr : dynamic_cast<vdArcSpan*>(span)) {
            // The height of the arc over its chord: a chord of 10 with bulge 0.01 rises 0.05,
            // which is shallow for a tolerance of 0.1.
            double sagitta = std::fabs(arc->bulge * span->GetChordLength() / 2);
            if (sagitta < m_tolerance) {
                bool removed = false;
                // If the two lines, extended, cross within tolerance of the arc's middle, they are
                // made to meet there and the arc goes. In any other case a line takes the arc's
                // place.
                if (haveNeighbours() && previous->IsLineKind() && following->IsLineKind()) {
                    gePoint2 corner = geLineIntersection(to2(previous->start), to2(previous->end),
                                                         to2(following->start), to2(following->end));
                    gePoint3 mid = arc->GetMidPoint();
                    if (!corner.IsUnset() && corner.IsWithin(to2(mid), m_tolerance)) {
                        previous->SetEnd2D(corner);
                        following->SetStart2D(corner);
                        m_spans.erase(it);
                        delete span;
                        removed = true;
                    }
                }
                if (!removed) {
                    m_spans.replace(it, new vdLineSpan(span->start, span->end, vdSpanLine));
                    delete span;
                }
            }
        }
        it = next;
    }
    InvalidateCache();
    return true;
}

// Replaces arcs of one radius, on either the convex or the concave corners, by a sharp corner that
// may stand less than limit beyond the arc. True means at least one arc was replaced; false also
// covers an empty contour, a zero radius and a limit not above zero.
bool vdContour::SharpenArcCorners(double radius, bool convex, double limit)
{
    if (m_spans.empty() || radius == 0.0 || !(limit > 0.0)) {
        return false;
    }
    bool anticlockwise = !(GetSignedArea() < 0.0);
    bool handled = false;
    for (auto it = m_spans.begin(); it != m_spans.end();) {
        auto next = std::next(it);
        auto* arc = dynamic_cast<vdArcSpan*>(*it);
        if (arc == nullptr || !arc->IsArcKind()) {
            it = next;
            continue;
        }
        // A corner is convex when its arc turns the same way as the contour; an area of zero
        // counts as anticlockwise.
        bool turnsWithContour = (arc->bulge > 0) == anticlockwise;
        if (turnsWithContour != convex) {
            it = next;
            continue;
        }
        double arcRadius = 0.0;
        gePoint2 centre;
        double sweep = arc->GetSweepAngle(&arcRadius, &centre);
        double halfCos = std::cos(sweep / 2);
        if (!(std::fabs(arcRadius - radius) < m_tolerance) || halfCos == 0.0) {
            it = next;
            continue;
        }
        // The tangents at the arc's ends meet on the bisector, radius / cos(sweep / 2) from the
        // centre. A quarter arc of radius 5 gives 7.07, so the corner stands 2.07 beyond the arc
        // and limit must be larger than that. Towards a half circle the corner runs off to
        // infinity, and the limit rules it out.
        double cornerDistance = std::fabs(arcRadius / halfCos);
        gePoint2 bisector = (to2(arc->start) - centre) + (to2(arc->end) - centre);
        if (!(cornerDistance < limit + arcRadius) || bisector.LengthSquared() == 0.0) {
            it = next;
            continue;
        }
        gePoint2 corner = centre + bisector * (cornerDistance / bisector.Length());
        vdSpan* previous = nullptr;
        vdSpan* following = nullptr;
        bool straightOn = false;
        if (GetNeighbours(vdSpanPosition(it), previous, following) && previous->IsLineKind() &&
            following->IsLineKind()) {
            double intoCorner = geAngleBetween(previous->GetEndTangent(true), corner - to2(previous->end));
            double outOfCorner =
                geAngleBetween(to2(following->start) - corner, following->GetStartTangent(true));
            straightOn = std::fabs(intoCorner - M_PI) <= kSharpenStraightAngle &&
                         std::fabs(outOfCorner - M_PI) <= kSharpenStraightAngle;
        }
        // Lines that run straight on are extended to the corner. Otherwise two new lines, start to
        // corner and corner to end, take the arc's place; they read its ends, so it is deleted
        // only afterwards.
        if (straightOn) {
            previous->SetEnd2D(corner);
            following->SetStart2D(corner);
            m_spans.erase(it);
        } else {
            gePoint3 corner3(corner.x, corner.y, arc->start.z);
            m_spans.insert(it, new vdLineSpan(arc->start, corner3, vdSpanLine));
            m_spans.replace(it, new vdLineSpan(corner3, arc->end, vdSpanLine));
        }
        delete arc;
        handled = true;
        it = next;
    }
    if (handled) {
        InvalidateCache();
    }
    return handled;
}

// ---------------------------------------------------------------- joining and merging

bool vdContour::JoinSpans(vdSpan* first, vdSpan* second)
{
    // Puts one span in place of two, from the start of first to the end of second. second must
    // directly follow first, which in a closed contour includes the last span and the front one.
    // Both are deleted on success, so the caller must drop both pointers.
    if (first == nullptr || second == nullptr || first == second) {
        return false;
    }
    vdSpanPosition firstPosition = FindSpanPosition(first);
    vdSpanPosition secondPosition = FindSpanPosition(second);
    if (!firstPosition || !secondPosition) {
        return false;
    }
    auto after = std::next(firstPosition.m_it);
    if (after == m_spans.end()) {
        if (!IsClosed()) {
            return false;
        }
        after = m_spans.begin();
    }
    if (*after != second) {
        return false;
    }
    if (vdIsWithin(first->start, second->end, m_tolerance)) {
        InvalidateCache();
        return RemoveSpanPair(firstPosition, secondPosition);
    }
    // These refer into the two spans, so merged must be built before they are deleted.
    const gePoint3& start = first->start;
    const gePoint3& end = second->end;
    auto makeLine = [&]() -> vdSpan* { return new vdLineSpan(start, end, vdSpanLine); };
    vdSpan* merged = nullptr;
    if (first->IsBezier()) {
        gePoint2 control1 = first->GetControlPoint(0);
        if (second->IsBezier()) {
            merged = new vdBezierSpan(start, end, control1, second->GetControlPoint(1));
        } else if (second->IsArcKind()) {
            std::unique_ptr<vdBezierSpan> converted(ArcToBezierSpan(second));
            if (!converted) {
                return false;
            }
            merged = new vdBezierSpan(start, end, control1, converted->GetControlPoint(1));
        } else {
            // A line has no control, so one is placed half its length back from the end: a line
            // from (10, 0) to (20, 0) gives (15, 0), which keeps the direction at the end.
            double half = second->GetChordLength() / 2;
            if (half > kJoinMinHalfChord) {
                merged = new vdBezierSpan(start, end, control1,
                                          to2(end) - second->GetEndTangent(true) * half);
            } else {
                merged = makeLine();
            }
        }
    } else if (first->type == vdSpanLine) {
        if (second->IsBezier()) {
            double half = first->GetChordLength() / 2;
            if (half > kJoinMinHalfChord) {
                merged = new vdBezierSpan(start, end,
                                          to2(start) + first->GetStartTangent(true) * half,
                                          second->GetControlPoint(1));
            } else {
                merged = makeLine();
            }
        } else if (second->IsArcKind()) {
            // The bulge is kept over the new chord, so the sweep stays and the radius scales: a
            // quarter arc whose chord grows from 10 to 20 goes from radius 7.07 to 14.14.
            merged = new vdArcSpan(start, end, bulgeOf(second));
        } else {
            merged = makeLine();
        }
    } else if (first->IsArcKind()) {
        if (second->IsBezier()) {
            std::unique_ptr<vdBezierSpan> converted(ArcToBezierSpan(first));
            if (!converted) {
                return false;
            }
            merged = new vdBezierSpan(start, end, converted->GetControlPoint(0),
                                      second->GetControlPoint(1));
        } else {
            merged = new vdArcSpan(start, end, bulgeOf(first));
        }
    } else {
        merged = makeLine();
    }
    // For a pair across the seam, merged stays at the back of the list while the front span is
    // erased, so the contour then starts where second ended.
    m_spans.replace(firstPosition.m_it, merged);
    m_spans.erase(secondPosition.m_it);
    delete first;
    delete second;
    InvalidateCache();
    return true;
}

// Makes a closed inner contour a detour of this one: a line across, once round the inner contour,
// and a line back. On success inner is deleted; on false it still belongs to the caller. With
// scanAll off, only the first start of this contour is tried.
bool vdContour::MergeInnerContour(vdContour* inner, double distance, bool scanAll)
{
    if (inner == nullptr || inner == this || inner->IsEmpty() || !inner->IsClosed() ||
        m_spans.empty()) {
        return false;
    }
    double best = kStartPairInitialBest;
    auto bestMine = m_spans.end();
    vdSpan* bestInner = nullptr;
    // The search ends at the first pair nearer than distance: 0.5 stops it at a squared distance
    // under 0.25. With distance 0 it never stops early and finds the closest pair.
    const double stopSquared = distance * distance;
    bool stop = false;
    for (auto mine = m_spans.begin(); mine != m_spans.end() && !stop; ++mine) {
        if (!scanAll && mine != m_spans.begin()) {
            break;
        }
        for (vdSpan* theirs : inner->m_spans) {
            gePoint2 delta = to2((*mine)->start) - to2(theirs->start);
            double squared = delta.LengthSquared();
            if (squared < best) {
                best = squared;
                bestMine = mine;
                bestInner = theirs;
                if (squared < stopSquared) {
                    stop = true;
                    break;
                }
            }
        }
    }
    if (bestInner == nullptr || !inner->SetStartSpan(bestInner)) {
        return false;
    }
    const gePoint3 anchor = (*bestMine)->start;
    const gePoint3 innerStart = inner->GetStartPoint();
    // All insertions go in before the same span, so they line up as line out, inner loop, line
    // back, and the path carries on from anchor. The loop starts at the right place because
    // SetStartSpan has already turned it.
    m_spans.insert(bestMine, new vdLineSpan(anchor, innerStart, vdSpanLine));
    m_spans.splice(bestMine, inner->m_spans);
    m_spans.insert(bestMine, new vdLineSpan(innerStart, anchor, vdSpanLine));
    delete inner;
    InvalidateCache();
    return true;
}

// ---------------------------------------------------------------- depth

namespace {

// newZ is applied to the first start and then to ends only; each later start is copied from the
// end before it, so a joint shared by two spans is not changed twice. Whether the contour is
// closed is asked before the heights change, and a closed one is closed again at the end.
template <typename NewZ>
void setDepths(vdContour& contour, NewZ&& newZ)
{
    bool closed = contour.IsClosed();
    bool firstSpan = true;
    gePoint3 previousEnd;
    for (vdSpan* span : contour.GetSpans()) {
        if (firstSpan) {
            gePoint3 start = span->start;
            start.z = newZ(start.z);
            span->SetStart(start);
            firstSpan = false;
        } else {
            span->SetStart(previousEnd);
        }
        gePoint3 end = span->end;
        end.z = newZ(end.z);
        span->SetEnd(end);
        previousEnd = span->end;
    }
    if (closed) {
        contour.Close(contour.GetTolerance());
    }
}

}  // namespace

void vdContour::SetZ(double z)
{
    setDepths(*this, [z](double) { return z; });
}

void vdContour::OffsetZ(double dz)
{
    setDepths(*this, [dz](double z) { return z + dz; });
}

// Takes out loops at zero depth that come back to where they began. Only a closed contour is
// handled, and its start is moved even when no loop is removed.
bool vdContour::RemoveZeroDepthLoops()
{
    if (m_spans.empty() || !IsClosed() || !SetStartAtLowestZ()) {
        return false;
    }
    // The start now has the lowest z, so a first span at zero depth means that nothing goes below
    // zero: the contour is emptied, which counts as success.
    if (isZeroDepth(m_spans.front())) {
        Clear();
        return true;
    }
    const double closeLimit = m_tolerance * kZeroDepthLoopShare;
    for (auto it = m_spans.begin(); it != m_spans.end();) {
        if (!isZeroDepth(*it)) {
            ++it;
            continue;
        }
        auto runFirst = it;
        auto runLast = it;
        while (std::next(runLast) != m_spans.end() && isZeroDepth(*std::next(runLast))) {
            ++runLast;
        }
        auto following = std::next(runLast);
        if (following == m_spans.end()) {
            break;
        }
        // A run goes only if a span below zero follows and its ends meet within a tenth of the
        // tolerance, 0.001 for a tolerance of 0.01, so taking it out leaves no wider gap. A run
        // that leads elsewhere stays, as the path needs it.
        bool followedByCut = (*following)->end.z < -kZeroDepth || (*following)->start.z < -kZeroDepth;
        if (followedByCut && vdIsWithin((*runFirst)->start, (*runLast)->end, closeLimit)) {
            RemoveSpanRange(*runFirst, *runLast);
        }
        it = following;
    }
    InvalidateCache();
    return true;
}

// With height 5, a run from (0, 0, 0) to (10, 0, 0) becomes a line up to (0, 0, 5), the run itself
// at z 5, and a line from (10, 0, 5) to the start of the next span. An open contour keeps its
// start, while a closed one is first made to start at its lowest point.
bool vdContour::LiftZeroDepthRuns(double height)
{
    if (m_spans.empty() || !(height > 0.0)) {
        return false;
    }
    if (IsClosed()) {
        if (!SetStartAtLowestZ()) {
            return false;
        }
        if (isZeroDepth(m_spans.front())) {
            Clear();
            return true;
        }
    }
    for (auto it = m_spans.begin(); it != m_spans.end();) {
        if (!isZeroDepth(*it)) {
            ++it;
            continue;
        }
        const gePoint3 runStart = (*it)->start;
        m_spans.insert(it, new vdLineSpan(runStart, gePoint3(runStart.x, runStart.y, height),
                                          vdSpanLine));
        gePoint3 raisedEnd;
        while (it != m_spans.end() && isZeroDepth(*it)) {
            vdSpan* span = *it;
            span->SetStart(gePoint3(span->start.x, span->start.y, height));
            span->SetEnd(gePoint3(span->end.x, span->end.y, height));
            raisedEnd = span->end;
            ++it;
        }
        // A run that ends the list has no next span to come down to and stays raised.
        if (it != m_spans.end()) {
            m_spans.insert(it, new vdLineSpan(raisedEnd, (*it)->start, vdSpanLine));
        }
    }
    InvalidateCache();
    return true;
}

// The tool is asked with the size of the radius alone and the sign is put back on the answer: with
// a depth of 2 at radius 3, a radius of -3 gives -2. tool must not be null.
double vdContour::MapDepth(const vdDepthOfRadius* tool, bool inMM, double radius) const
{
    double depth = tool->GetDepthAtRadius(static_cast<float>(std::fabs(radius)), inMM);
    return radius < 0.0 ? -depth : depth;
}

// Halves the line until it follows the tool's depth profile: where the depth at the middle strays
// from the line a to b by more than the tolerance, each half is treated the same way. Callers
// start at depth 1 and depth 5 no longer splits, so one line yields at most 16 pieces. Where depth
// grows evenly with radius, a single piece is enough.
bool vdContour::AddMappedLine(const gePoint3& a, const gePoint3& b, double radiusA,
                              double radiusB, const vdDepthOfRadius* tool, bool inMM,
                              int spanType, int depth)
{
    double midRadius = (radiusA + radiusB) / 2;
    gePoint3 mid((a.x + b.x) / 2, (a.y + b.y) / 2, MapDepth(tool, inMM, midRadius));
    if (depth < kMappedLineMaxDepth &&
        (geClosestPointOnSegment(a, b, mid) - mid).LengthSquared() > m_tolerance * m_tolerance) {
        return AddMappedLine(a, mid, radiusA, midRadius, tool, inMM, spanType, depth + 1) &&
               AddMappedLine(mid, b, midRadius, radiusB, tool, inMM, spanType, depth + 1);
    }
    return AddLine(a, b, spanType);
}

// Reads the z of each span as a radius and copies the contour with the tool's depth at that
// radius. Null for no tool, an empty contour or a span that cannot be added; otherwise the caller
// owns the copy.
vdContour* vdContour::CloneWithMappedZ(const vdDepthOfRadius* tool, bool inMM) const
{
    if (tool == nullptr || m_spans.empty()) {
        return nullptr;
    }
    bool closed = IsClosed();
    auto copy = std::make_unique<vdContour>(m_id, m_tolerance);
    const double flatRadius = tool->GetFlatRadius(inMM);
    auto withZ = [](const gePoint3& point, double z) { return gePoint3(point.x, point.y, z); };
    auto along = [](const gePoint3& a, const gePoint3& b, double share) {
        return gePoint3(a.x + (b.x - a.x) * share, a.y + (b.y - a.y) * share, 0.0);
    };
    for (const vdSpan* span : m_spans) {
        const double r0 = span->start.z;
        const double r1 = span->end.z;
        bool ok = true;
        if (span->IsArcKind()) {
            double depth = MapDepth(tool, inMM, r0);
            ok = copy->AddArc(withZ(span->start, depth), withZ(span->end, depth),
                              bulgeOf(span), 0);
        } else if (span->type == vdSpanPoint) {
            ok = copy->MoveTo(withZ(span->start, MapDepth(tool, inMM, r0)));
        } else if ((std::fabs(r0) >= kZeroRadius && std::fabs(r1) >= kZeroRadius) ||
                   !(flatRadius > 0.0)) {
            ok = copy->AddMappedLine(withZ(span->start, MapDepth(tool, inMM, r0)),
                                     withZ(span->end, MapDepth(tool, inMM, r1)), r0, r1, tool,
                                     inMM, span->type, 1);
        } else if (std::fabs(r0) < kZeroRadius) {
            if (flatRadius >= std::fabs(r1)) {
                ok = copy->AddLine(withZ(span->start, 0.0), withZ(span->end, 0.0), vdSpanLine);
            } else {
                // The flat covers the first part of the span. With flat radius 2 and radii from 0
                // to -8 it ends 2 / 8 = 0.25 of the way along: level at z 0 up to there, then
                // mapped from radius -2 to -8.
                gePoint3 flatEnd = along(span->start, span->end, flatRadius / std::fabs(r1));
                ok = copy->AddLine(withZ(span->start, 0.0), flatEnd, vdSpanLine) &&
                     copy->AddMappedLine(flatEnd, withZ(span->end, MapDepth(tool, inMM, r1)),
                                         -flatRadius, r1, tool, inMM, span->type, 1);
            }
        } else {
            // Only the end lies on the centre line: the mirror of the case above.
            if (flatRadius >= std::fabs(r0)) {
                ok = copy->AddLine(withZ(span->start, 0.0), withZ(span->end, 0.0), vdSpanLine);
            } else {
                // The share counts from the start, so for radii from -8 to 0 and flat radius 2 the
                // level part begins at 1 - 0.25 = 0.75.
                gePoint3 flatStart = along(span->start, span->end, 1.0 - flatRadius / std::fabs(r0));
                ok = copy->AddMappedLine(withZ(span->start, MapDepth(tool, inMM, r0)), flatStart,
                                         r0, -flatRadius, tool, inMM, span->type, 1) &&
                     copy->AddLine(flatStart, withZ(span->end, 0.0), vdSpanLine);
            }
        }
        if (!ok) {
            return nullptr;
        }
    }
    if (closed) {
        copy->Close(0.0);
    }
    if (copy->IsEmpty()) {
        return nullptr;
    }
    return copy.release();
}

// ---------------------------------------------------------------- leading length

vdContour* vdContour::CopyLeadingLength(double length, double tolerance, bool wrap) const
{
    // Copies the path from its start until length is used up. With wrap, a closed contour is
    // followed round again: a square of side 10 and length 45 gives four sides and half of the
    // first once more. Otherwise a contour shorter than length is copied whole. The copy has id -1
    // and belongs to the caller.
    if (IsPoint() || !(length > 0.0) || m_spans.empty()) {
        return nullptr;
    }
    auto copy = std::make_unique<vdContour>(-1, m_tolerance);
    auto addPiece = [&](const vdSpan* piece) {
        if (piece->IsLineKind()) {
            std::unique_ptr<vdSpan> clone = piece->Clone();
            if (!clone || !copy->AddSpan(clone.get())) {
                return false;
            }
            clone.release();
            return true;
        }
        return copy->AppendSpanAsLines(piece, tolerance);
    };
    const bool cycle = wrap && IsClosed();
    double covered = 0.0;
    auto it = m_spans.cbegin();
    double lapLength = 0.0;
    while (true) {
        const vdSpan* span = *it;
        double spanLength = span->GetLength(tolerance);
        if (covered + spanLength <= length) {
            if (!addPiece(span)) {
                return nullptr;
            }
            covered += spanLength;
            lapLength += spanLength;
        } else {
            // With length 13, 10 covered and a span of 10, share is 0.3 and the first three tenths
            // are copied. A share below a thousandth is dropped, so the copy may fall short by
            // that much of the span.
            double share = spanLength > 0.0 ? (length - covered) / spanLength : 0.0;
            if (share >= kLeadingLengthMinShare) {
                std::unique_ptr<vdSpan> first;
                std::unique_ptr<vdSpan> second;
                if (!span->SplitAt(share, first, second) || !first || !addPiece(first.get())) {
                    return nullptr;
                }
            }
            break;
        }
        ++it;
        if (it == m_spans.cend()) {
            // A lap shorter than the measuring tolerance would wrap (nearly)
            // for ever, piling up spans the tolerance cannot tell apart.
            const double resolution = tolerance > 0.0 ? tolerance : vdDefaultLengthTolerance;
            if (!cycle || !(lapLength > resolution)) {
                break;
            }
            it = m_spans.cbegin();
            lapLength = 0.0;
        }
    }
    if (copy->IsEmpty()) {
        return nullptr;
    }
    return copy.release();
}
