#include "core/contour.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cfloat>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "core/arc_span.h"
#include "core/bezier_span.h"
#include "core/line_span.h"
#include "platform/archive.h"

BRANTOL_IMPLEMENT_PERSISTENT(vdContour, PersistentObject, 1)

namespace {

// Start and end closer than this make a line a point (or a no-op).
constexpr double kCoincidentLineEnds = 1e-10;
// Start and end closer than this leave an arc with no midpoint to split at.
constexpr double kCoincidentArcEnds = 1e-9;
// A Bezier whose ends and controls all lie this close carries no shape.
constexpr double kCoincidentBezierPoints = 1e-21;
// The closed test compares the ends at this share of the join tolerance.
constexpr double kClosedShareOfTolerance = 0.0001;
// Initial best of the nearest-span search: 9999999.9 squared.
constexpr double kNearestSpanInitialBest = 99999998000000.02;
// Initial best of the nearest-start search.
constexpr double kNearestStartInitialBest = 1e16;
// Initial best of the search over pairs of span starts of two contours.
constexpr double kStartPairInitialBest = 99999999999.999;

constexpr int kPointSpan = 5;

// Equal to the bit (a sign of zero too): a point made anew from these values
// would be these very values.
bool sameBits(const gePoint3& a, const gePoint3& b)
{
    return std::bit_cast<uint64_t>(a.x) == std::bit_cast<uint64_t>(b.x) &&
           std::bit_cast<uint64_t>(a.y) == std::bit_cast<uint64_t>(b.y) &&
           std::bit_cast<uint64_t>(a.z) == std::bit_cast<uint64_t>(b.z);
}

gePoint3 unsetPoint3()
{
    return gePoint3(DBL_MAX, DBL_MAX, DBL_MAX);
}

gePoint2 unsetPoint2()
{
    return gePoint2(DBL_MAX, DBL_MAX);
}

double distanceSquared2(double ax, double ay, double bx, double by)
{
    double dx = ax - bx;
    double dy = ay - by;
    return dx * dx + dy * dy;
}

// Runs a span's flattening walk with a callable taking (point, position).
template <typename F>
bool walkSpan(const vdSpan* span, bool endsOnly, double tolerance, F&& visit)
{
    using Visit = std::remove_reference_t<F>;
    auto callback = [](const gePoint3& point, int position, const vdSpan*, int, void* user) -> bool {
        return (*static_cast<Visit*>(user))(point, position);
    };
    return span->ForEachPoint(callback, &visit, endsOnly, tolerance);
}

// Turning points this close to a span's ends (in angle or parameter) are
// those ends.
constexpr double kInsideCurve = 1e-9;

// An open contour's area is taken as if its end ran straight back to its start.
double withClosingEdge(const vdContour& contour, double area)
{
    if (!contour.IsClosed()) {
        const gePoint3 start = contour.GetStartPoint();
        const gePoint3 end = contour.GetEndPoint();
        area += (start.y + end.y) * (end.x - start.x) / 2;
    }
    return area;
}

// An arc within the box by a margin of its reach (how far it can stray from
// the box of its ends) has its turning points in the box too: those need
// no angles. The reach is taken from a chord no shorter than the true one,
// with room for the rounding of points computed about a far centre.
bool arcInsideBox(const vdArcSpan& arc, const geBox2& box)
{
    if (box.IsEmpty()) {
        return false;
    }
    const double halfChord = 0.5 * (std::fabs(arc.end.x - arc.start.x) + std::fabs(arc.end.y - arc.start.y));
    const double sagitta = std::fabs(halfChord * arc.bulge);
    if (!(sagitta > 0.0) || !std::isfinite(sagitta)) {
        return false;
    }
    const double radius = (sagitta * sagitta + halfChord * halfChord) / (2.0 * sagitta);
    const double magnitude = std::fabs(arc.start.x) + std::fabs(arc.start.y) + radius + halfChord;
    const double reach =
        ((std::fabs(arc.bulge) <= 1.0 ? sagitta : 2.0 * radius) + 1e-12 * magnitude) * (1.0 + 1e-9) + 1e-300;
    return std::min(arc.start.x, arc.end.x) - reach >= box.minX && std::max(arc.start.x, arc.end.x) + reach <= box.maxX &&
           std::min(arc.start.y, arc.end.y) - reach >= box.minY && std::max(arc.start.y, arc.end.y) + reach <= box.maxY;
}

// The flattened points of a curve lie on it but miss its turning points by
// up to the tolerance: a 130 wide circle would measure 129.999. The points
// where an arc or a Bezier turns in x or in y are added, so the bounds are
// the curve's own. The span's class is told by its curve kind: one virtual
// call, where a failed dynamic_cast walks the class hierarchy.
void extendByCurveExtremes(const vdSpan* span, geBox2& box)
{
    const int curveKind = span->GetCurveKind();
    if (curveKind == 1) {
        const auto* arc = static_cast<const vdArcSpan*>(span);
        if (arcInsideBox(*arc, box)) {
            return;
        }
        gePoint2 centre;
        double radius = 0.0;
        const double sweep = arc->GetSweepAngle(&radius, &centre);
        if (!(radius > 0.0) || !std::isfinite(radius)) {
            return;
        }
        const double start = std::atan2(arc->start.y - centre.y, arc->start.x - centre.x);
        const double turn = arc->IsAnticlockwise() ? 1.0 : -1.0;
        // Each turning point moves one side of the box; the span's start,
        // already in it, holds the other coordinate. Turning points at the
        // span's ends are those ends, which the box has exactly.
        const double sx = arc->start.x, sy = arc->start.y;
        const double extremes[4][2] = {
            {centre.x + radius, sy}, {sx, centre.y + radius}, {centre.x - radius, sy}, {sx, centre.y - radius}};
        for (int quarter = 0; quarter < 4; ++quarter) {
            const double angle = quarter * std::numbers::pi / 2;
            double along = std::fmod(turn * (angle - start), 2 * std::numbers::pi);
            if (along < 0.0) {
                along += 2 * std::numbers::pi;
            }
            if (along > kInsideCurve && along < sweep - kInsideCurve) {
                box.Extend(extremes[quarter][0], extremes[quarter][1]);
            }
        }
        return;
    }
    if (curveKind == 2) {
        const auto* bezier = static_cast<const vdBezierSpan*>(span);
        const geCubicBezier curve = bezier->Curve();
        const gePoint2* p = curve.p;
        // Each coordinate's derivative is a quadratic in t: its roots in (0, 1).
        const auto roots = [](double p0, double p1, double p2, double p3, double out[2]) {
            const double d0 = p1 - p0, d1 = p2 - p1, d2 = p3 - p2;
            const double a = d0 - 2 * d1 + d2, b = 2 * (d1 - d0), c = d0;
            int count = 0;
            const double scale = std::fabs(d0) + std::fabs(d1) + std::fabs(d2);
            if (std::fabs(a) <= 1e-12 * scale) {
                if (b != 0.0) {
                    out[count++] = -c / b;
                }
                return count;
            }
            const double disc = b * b - 4 * a * c;
            if (disc < 0.0) {
                return count;
            }
            const double q = -0.5 * (b + std::copysign(std::sqrt(disc), b));
            out[count++] = q / a;
            if (q != 0.0) {
                out[count++] = c / q;
            }
            return count;
        };
        for (int axis = 0; axis < 2; ++axis) {
            double t[2];
            const auto coord = [&](int i) { return axis == 0 ? p[i].x : p[i].y; };
            const int count = roots(coord(0), coord(1), coord(2), coord(3), t);
            for (int i = 0; i < count; ++i) {
                if (t[i] > kInsideCurve && t[i] < 1.0 - kInsideCurve) {
                    const gePoint2 q = bezier->PointAt(t[i]);
                    box.Extend(axis == 0 ? q.x : p[0].x, axis == 0 ? p[0].y : q.y);
                }
            }
        }
    }
}

// Of every pair of a span start of `mine` and one of `theirs`, the first
// (mine's in order, then theirs') at the least distance below the initial
// best: that pair's start of theirs, or unset. Rings nested one stepover
// apart have hundreds of spans each: theirs are sorted by x once and each
// of mine looks only at those whose x alone leaves them a chance.
gePoint2 nearestStartPair(const vdSpanList& mine, const vdSpanList& theirs)
{
    struct Start {
        double x;
        double y;
        int32_t index;
    };
    thread_local std::vector<Start> sorted;
    sorted.clear();
    bool finite = true;
    for (const vdSpan* span : theirs) {
        const gePoint3& b = span->start;
        finite = finite && std::isfinite(b.x) && std::isfinite(b.y);
        sorted.push_back({b.x, b.y, int32_t(sorted.size())});
    }
    double best = kStartPairInitialBest;
    gePoint2 target = unsetPoint2();
    // Few pairs, or points the order cannot hold: every pair in turn.
    if (!finite || sorted.size() < 16) {
        for (const vdSpan* span : mine) {
            const gePoint3& a = span->start;
            for (const Start& b : sorted) {
                const double distance = distanceSquared2(a.x, a.y, b.x, b.y);
                if (distance < best) {
                    best = distance;
                    target = gePoint2(b.x, b.y);
                }
            }
        }
        return target;
    }
    std::sort(sorted.begin(), sorted.end(),
              [](const Start& p, const Start& q) { return p.x < q.x || (p.x == q.x && p.index < q.index); });
    for (const vdSpan* span : mine) {
        const gePoint3& a = span->start;
        // This start's least distance and, among the starts of theirs at it,
        // the first: what the pairs in turn would take from this row, if it
        // beats the best so far. A start whose x alone is further off can
        // neither beat nor tie it (the sum of squares is no smaller than
        // either square).
        double rowBest = best;
        int32_t rowIndex = -1;
        const Start* rowStart = nullptr;
        const auto consider = [&](const Start& b) {
            const double distance = distanceSquared2(a.x, a.y, b.x, b.y);
            if (distance < rowBest || (distance == rowBest && rowIndex >= 0 && b.index < rowIndex)) {
                rowBest = distance;
                rowIndex = b.index;
                rowStart = &b;
            }
        };
        const auto from = std::lower_bound(sorted.begin(), sorted.end(), a.x,
                                           [](const Start& p, double x) { return p.x < x; });
        for (auto it = from; it != sorted.end(); ++it) {
            const double dx = a.x - it->x;
            if (dx * dx > rowBest) {
                break;
            }
            consider(*it);
        }
        for (auto it = from; it != sorted.begin();) {
            --it;
            const double dx = a.x - it->x;
            if (dx * dx > rowBest) {
                break;
            }
            consider(*it);
        }
        if (rowStart != nullptr) {
            best = rowBest;
            target = gePoint2(rowStart->x, rowStart->y);
        }
    }
    return target;
}

}  // namespace

vdContour::vdContour() : vdContour(-1, 1.0) {}

vdContour::vdContour(int id, double tolerance)
    : m_id(id), m_tolerance(tolerance), m_centroid(unsetPoint2())
{
}

vdSnapPointCache& vdContour::GetSnapPointCache()
{
    if (!m_snapPoints) {
        m_snapPoints = std::make_unique<vdSnapPointCache>(this);
    }
    return *m_snapPoints;
}

vdContour::~vdContour()
{
    // Most contours freed together had their spans freed first: tested
    // here, the call and the frame it sets up are left out.
    if (!m_spans.empty()) {
        deleteAllSpans();
    }
}

namespace {
// Deletes spans one after another. Lines, arcs and Beziers, most of every
// path, are told by the address of their type information, destroyed
// without the call through the virtual destructor (theirs do nothing more)
// and their blocks go back to the pool a run of one slab at a time; any
// other span is deleted the ordinary way.
class SpanDisposal {
public:
    void operator()(vdSpan* span) noexcept
    {
        // A walk that waits on each link: the spans to come lie mostly just
        // above (core/span_list.h).
        vdSpanList::FetchAhead(span);
        const std::type_info* kind = &typeid(*span);
        if (kind == m_lineClass) {
            auto* line = static_cast<vdLineSpan*>(span);
            line->vdLineSpan::~vdLineSpan();
            m_lineBlocks.Give(line);
            return;
        }
        if (kind == m_arcClass) {
            auto* arc = static_cast<vdArcSpan*>(span);
            arc->vdArcSpan::~vdArcSpan();
            m_arcBlocks.Give(arc);
            return;
        }
        if (kind == m_bezierClass) {
            auto* bezier = static_cast<vdBezierSpan*>(span);
            bezier->vdBezierSpan::~vdBezierSpan();
            m_bezierBlocks.Give(bezier);
            return;
        }
        delete span;
    }

private:
    const std::type_info* m_lineClass = &typeid(vdLineSpan);
    const std::type_info* m_arcClass = &typeid(vdArcSpan);
    const std::type_info* m_bezierClass = &typeid(vdBezierSpan);
    vdBlockFreeRun m_lineBlocks{sizeof(vdLineSpan)};
    vdBlockFreeRun m_arcBlocks{sizeof(vdArcSpan)};
    vdBlockFreeRun m_bezierBlocks{sizeof(vdBezierSpan)};
};
}  // namespace

void vdContour::DeleteTogether(vdContour* const* contours, std::size_t count)
{
    constexpr std::size_t kChunk = 64;
    // Shorter lists are freed one after another. Their spans were mostly
    // made one after another (a glyph's outline placed on a page), so the
    // processor's own fetching ahead finds them; walked side by side with
    // the fetches of the walk, a page of glyph outlines took a quarter
    // longer to free.
    constexpr std::size_t kSideBySideSpans = 32;
    vdSpanList* lists[kChunk];
    const vdBlockPool::FreeBatch batch;
    SpanDisposal dispose;
    for (std::size_t first = 0; first < count; first += kChunk) {
        const std::size_t last = std::min(count, first + kChunk);
        std::size_t listed = 0;
        for (std::size_t k = first; k < last; ++k) {
            if (contours[k] == nullptr)
                continue;
            vdSpanList& spans = contours[k]->m_spans;
            if (spans.size() < kSideBySideSpans)
                spans.clear_and_dispose(dispose);
            else
                lists[listed++] = &spans;
        }
        vdSpanList::clear_and_dispose_together(lists, listed, dispose);
        for (std::size_t k = first; k < last; ++k)
            delete contours[k];
    }
}

void vdContour::deleteAllSpans()
{
    if (m_spans.empty()) {
        return;
    }
    // Spans often come from another thread (a part offset on a worker): a
    // long contour hands them back to their threads in runs.
    constexpr std::size_t kBatchedSpans = 16;
    std::optional<vdBlockPool::FreeBatch> batch;
    if (m_spans.size() >= kBatchedSpans)
        batch.emplace();
    SpanDisposal dispose;
    m_spans.clear_and_dispose(dispose);
}

void vdContour::InvalidateCache()
{
    m_areaValid = false;
    m_area = 0.0;
    m_bounds.Reset();
    m_centroid = unsetPoint2();
    if (m_snapPoints) {
        m_snapPoints->Invalidate();
    }
}

// ---------------------------------------------------------------- building

bool vdContour::MoveTo(const gePoint3& point)
{
    if (!m_spans.empty()) {
        return false;
    }
    m_spans.push_back(new vdSpan(point));
    InvalidateCache();
    return true;
}

bool vdContour::MoveTo2D(const gePoint2& point)
{
    return MoveTo(gePoint3(point.x, point.y, 0.0));
}

gePoint3 vdContour::joinPoint(const gePoint3& start)
{
    if (m_spans.empty()) {
        return start;
    }
    // No tolerance test: the previous end and the new start meet halfway.
    gePoint3 joint = gePointMidpoint(start, m_spans.back()->end);
    m_spans.back()->SetEnd(joint);
    return joint;
}

// Inline (every caller is here): a step of each span an offset walk joins.
inline bool vdContour::joinLast(const gePoint3& start, gePoint3* joint)
{
    // joinPoint, the last span looked up once.
    if (m_spans.empty()) {
        *joint = start;
        return true;
    }
    vdSpan* last = m_spans.back();
    *joint = gePointMidpoint(start, last->end);
    last->SetEnd(*joint);
    // AddSpan's test of the new start against the last end, which the joint
    // just became: refused, nothing is made.
    return vdIsWithin(*joint, last->end, m_tolerance);
}

bool vdContour::AddLine(const gePoint3& start, const gePoint3& end, int spanType)
{
    if (!m_spans.empty() && m_spans.front()->type == kPointSpan) {
        if (!vdIsWithin(m_spans.front()->start, start, m_tolerance)) {
            return false;
        }
        Clear();
    }
    if (vdIsWithin(start, end, kCoincidentLineEnds)) {
        if (m_spans.empty()) {
            return MoveTo(start);
        }
        m_spans.back()->SetEnd(end);
        InvalidateCache();
        return true;
    }
    gePoint3 joint = joinPoint(start);
    auto span = std::make_unique<vdLineSpan>(joint, end, spanType);
    if (!AddSpan(span.get())) {
        return false;
    }
    span.release();
    return true;
}

bool vdContour::AddLine2D(const gePoint2& start, const gePoint2& end, int spanType)
{
    return AddLine(gePoint3(start.x, start.y, 0.0), gePoint3(end.x, end.y, 0.0), spanType);
}

bool vdContour::LineTo(const gePoint3& end)
{
    return LineTo(end, 1);
}

bool vdContour::LineTo(const gePoint3& end, int spanType)
{
    if (m_spans.empty()) {
        return false;
    }
    gePoint3 start = m_spans.back()->end;
    if (m_spans.size() == 1 && m_spans.front()->type == kPointSpan) {
        DeleteFirstSpan();
    }
    return AddLine(start, end, spanType);
}

bool vdContour::LineTo2D(const gePoint2& end)
{
    return LineTo(gePoint3(end.x, end.y, 0.0), 1);
}

bool vdContour::addArcPiece(const gePoint3& start, const gePoint3& end, double bulge,
                            int spanType)
{
    gePoint3 joint = joinPoint(start);
    if (std::fabs(bulge) <= 1.0) {
        auto span = std::make_unique<vdArcSpan>(joint, end, bulge, spanType);
        if (!AddSpan(span.get())) {
            return false;
        }
        span.release();
        return true;
    }
    // More than half a circle: split at the arc's midpoint into two smaller arcs.
    // A bulge that is no finite number (from a damaged file) names no arc, and
    // its halves would be split again without end.
    if (!std::isfinite(bulge) || vdIsWithin(joint, end, kCoincidentArcEnds)) {
        return false;
    }
    double halfX = (end.x - joint.x) / 2;
    double halfY = (end.y - joint.y) / 2;
    gePoint3 mid(joint.x + halfX + bulge * halfY, joint.y + halfY - bulge * halfX, joint.z);
    gePoint2 centre;
    double radius = vdArcCentre(joint.XY(), end.XY(), bulge, &centre);
    if (radius == 0.0) {
        return AddLine(joint, end, 1);
    }
    double firstBulge = vdArcBulgeFromRadius(joint.XY(), mid.XY(), radius, centre);
    double secondBulge = vdArcBulgeFromRadius(mid.XY(), end.XY(), radius, centre);
    if (std::fabs(firstBulge) > std::fabs(bulge) || std::fabs(secondBulge) > std::fabs(bulge)) {
        return false;
    }
    return addArcPiece(joint, mid, firstBulge, spanType) &&
           addArcPiece(mid, end, secondBulge, spanType);
}

bool vdContour::AddArc(const gePoint3& start, const gePoint3& end, double bulge, int spanType)
{
    if (!m_spans.empty() && m_spans.front()->type == kPointSpan) {
        return false;
    }
    return addArcPiece(start, end, bulge, spanType);
}

bool vdContour::JoinLine(const gePoint3& start, const gePoint3& end)
{
    if (vdIsWithin(start, end, kCoincidentLineEnds) || (!m_spans.empty() && m_spans.front()->type == kPointSpan)) {
        return AddLine(start, end, vdSpanLine);
    }
    gePoint3 joint;
    if (!joinLast(start, &joint)) {
        return false;
    }
    m_spans.push_back(new vdLineSpan(joint, end, vdSpanLine));
    InvalidateCache();
    return true;
}

bool vdContour::JoinArc(const gePoint3& start, const gePoint3& end, double bulge)
{
    // More than a half circle (or no bulge at all) is split the general way.
    if (!(std::fabs(bulge) <= 1.0) || (!m_spans.empty() && m_spans.front()->type == kPointSpan)) {
        return AddArc(start, end, bulge, vdSpanArc);
    }
    gePoint3 joint;
    if (!joinLast(start, &joint)) {
        return false;
    }
    m_spans.push_back(new vdArcSpan(joint, end, bulge, vdSpanArc));
    InvalidateCache();
    return true;
}

bool vdContour::IsSimplified(double tolerance) const
{
    if (!(tolerance > 0.0) || m_spans.empty()) {
        return false;
    }
    const double toleranceSquared = tolerance * tolerance;
    const vdSpan* previous = nullptr;
    for (auto it = m_spans.cbegin(); it != m_spans.cend(); ++it) {
        const vdSpan* span = *it;
        vdSpanList::FetchAhead(span);
        // The class told by its type_info object first, both objects before
        // either name (a name comparison is a call).
        const std::type_info& kind = typeid(*span);
        const bool lineObject = &kind == &typeid(vdLineSpan);
        const bool arc = !lineObject && (&kind == &typeid(vdArcSpan) || kind == typeid(vdArcSpan));
        const bool line = lineObject || (!arc && kind == typeid(vdLineSpan));
        // As AddArc and AddLine would make them again: an arc of its code
        // with a bulge its constructor keeps, a line of a line code.
        if (arc ? !(span->IsArcKind() && std::fabs(static_cast<const vdArcSpan*>(span)->bulge) <= 1.0)
                : !(line && span->IsLineKind())) {
            return false;
        }
        if (m_spans.size() == 1) {
            return true;
        }
        if (line && vdIsWithin(span->start, span->end, kCoincidentLineEnds)) {
            return false;
        }
        if (previous != nullptr) {
            // Two lines make a longer run where the step holds.
            if (line && !previous->IsArcKind() && runStepHolds(std::prev(it), it, toleranceSquared)) {
                return false;
            }
            const gePoint3 joint = gePointMidpoint(span->start, previous->end);
            if (!sameBits(joint, span->start) || !sameBits(joint, previous->end) ||
                !vdIsWithin(joint, previous->end, m_tolerance)) {
                return false;
            }
        }
        previous = span;
    }
    return true;
}

void vdContour::ResetAsSimplified()
{
    if (m_spans.size() != 1) {
        InvalidateCache();
        m_guid = GUID{};
    }
    m_forcedOpen = false;
    if (m_snapPoints) {
        m_snapPoints->Invalidate();
    }
}

bool vdContour::AddArc2D(const gePoint2& start, const gePoint2& end, double bulge, int spanType)
{
    return AddArc(gePoint3(start.x, start.y, 0.0), gePoint3(end.x, end.y, 0.0), bulge, spanType);
}

bool vdContour::ArcTo(const gePoint3& end, double bulge, int spanType)
{
    if (m_spans.empty()) {
        return false;
    }
    gePoint3 start = m_spans.back()->end;
    if (m_spans.size() == 1 && m_spans.front()->type == kPointSpan) {
        DeleteFirstSpan();
    }
    return AddArc(start, end, bulge, spanType);
}

bool vdContour::ArcTo2D(const gePoint2& end, double bulge)
{
    return ArcTo(gePoint3(end.x, end.y, 0.0), bulge, 0);
}

bool vdContour::AddBezier(const gePoint3& start, const gePoint3& end, const gePoint2& control1,
                          const gePoint2& control2)
{
    // Only a curve whose controls also sit on its start carries no shape; a
    // closed loop with real controls is kept.
    const double coincident = kCoincidentBezierPoints * kCoincidentBezierPoints;
    if (vdIsWithin(start, end, kCoincidentBezierPoints) &&
        distanceSquared2(control1.x, control1.y, start.x, start.y) < coincident &&
        distanceSquared2(control2.x, control2.y, start.x, start.y) < coincident) {
        return true;
    }
    if (!m_spans.empty() && m_spans.front()->type == kPointSpan) {
        if (m_spans.size() != 1 || !EndsAt(start)) {
            return false;
        }
        Clear();
    }
    gePoint3 joint = joinPoint(start);
    auto span = std::make_unique<vdBezierSpan>(joint, end, control1, control2);
    if (!AddSpan(span.get())) {
        return false;
    }
    span.release();
    return true;
}

bool vdContour::AddBezier2D(const gePoint2& start, const gePoint2& end, const gePoint2& control1,
                            const gePoint2& control2)
{
    return AddBezier(gePoint3(start.x, start.y, 0.0), gePoint3(end.x, end.y, 0.0), control1,
                     control2);
}

bool vdContour::BezierTo(const gePoint3& end, const gePoint2& control1, const gePoint2& control2)
{
    if (m_spans.empty()) {
        return false;
    }
    gePoint3 start = m_spans.back()->end;
    if (m_spans.size() == 1 && m_spans.front()->type == kPointSpan) {
        DeleteFirstSpan();
    }
    return AddBezier(start, end, control1, control2);
}

bool vdContour::BezierTo2D(const gePoint2& end, const gePoint2& control1,
                           const gePoint2& control2)
{
    return BezierTo(gePoint3(end.x, end.y, 0.0), control1, control2);
}

bool vdContour::CanAppendSpan(const vdSpan* span) const
{
    if (m_spans.empty()) {
        return true;
    }
    return span != nullptr && m_spans.front()->type != kPointSpan &&
           span->type != kPointSpan &&
           vdIsWithin(span->start, m_spans.back()->end, m_tolerance);
}

bool vdContour::CanAppendContour(const vdContour* other) const
{
    if (other == nullptr || other->IsEmpty()) {
        return false;
    }
    return CanAppendSpan(other->GetFirstSpan());
}

bool vdContour::AddSpan(vdSpan* span)
{
    if (span == nullptr || !CanAppendSpan(span)) {
        return false;
    }
    m_spans.push_back(span);
    InvalidateCache();
    return true;
}

size_t vdContour::AddSpans(vdSpan* const* spans, size_t count)
{
    if (count == 0 || spans[0] == nullptr || !CanAppendSpan(spans[0])) {
        return 0;
    }
    // CanAppendSpan for the others, against the span before in the array
    // (the contour's last once that one is taken).
    const bool pointFirst = (m_spans.empty() ? spans[0] : m_spans.front())->type == kPointSpan;
    size_t taken = 1;
    while (taken < count && spans[taken] != nullptr && !pointFirst && spans[taken]->type != kPointSpan &&
           vdIsWithin(spans[taken]->start, spans[taken - 1]->end, m_tolerance)) {
        ++taken;
    }
    m_spans.append(spans, taken);
    InvalidateCache();
    return taken;
}

bool vdContour::InsertSpanBefore(vdSpanPosition position, vdSpan* span)
{
    if (!position || span == nullptr) {
        return false;
    }
    m_spans.insert(position.m_it, span);
    InvalidateCache();
    return true;
}

// ---------------------------------------------------------------- queries

gePoint3 vdContour::GetStartPoint() const
{
    return m_spans.empty() ? unsetPoint3() : m_spans.front()->start;
}

gePoint3 vdContour::GetEndPoint() const
{
    return m_spans.empty() ? unsetPoint3() : m_spans.back()->end;
}

bool vdContour::IsPoint() const
{
    return m_spans.size() == 1 && m_spans.front()->type == kPointSpan;
}

bool vdContour::IsClosed() const
{
    if (m_spans.size() == 1) {
        return m_spans.front()->type == kPointSpan;
    }
    if (m_spans.empty() || m_forcedOpen) {
        return false;
    }
    return vdIsWithin(m_spans.front()->start, m_spans.back()->end,
                      m_tolerance * kClosedShareOfTolerance);
}

bool vdContour::HasArc() const
{
    for (const vdSpan* span : m_spans) {
        if (span->IsArcKind()) {
            return true;
        }
    }
    return false;
}

bool vdContour::HasBezier() const
{
    for (const vdSpan* span : m_spans) {
        if (span->type == 6) {
            return true;
        }
    }
    return false;
}

bool vdContour::ForEachPoint(vdPointCallback callback, void* user, bool endsOnly,
                             double tolerance) const
{
    if (!(tolerance > 0.0) || m_spans.empty() || IsPoint()) {
        return false;
    }
    try {
        for (vdSpan* span : m_spans) {
            if (!span->ForEachPoint(callback, user, endsOnly, tolerance)) {
                return false;
            }
        }
    } catch (...) {
        return false;
    }
    return true;
}

namespace {

// Calls visit(previous, current) for every flattened point at position 1 or 2
// of the contour, the previous point being the point reported just before.
template <typename F>
bool walkEdges(const vdContour& contour, F&& visit)
{
    gePoint2 previous(0.0, 0.0);
    bool havePrevious = false;
    auto step = [&](const gePoint3& point, int position) {
        gePoint2 current(point.x, point.y);
        if ((position == 1 || position == 2) && havePrevious) {
            visit(previous, current);
        }
        previous = current;
        havePrevious = true;
        return true;
    };
    if (contour.IsEmpty() || contour.IsPoint() || !(contour.GetTolerance() > 0.0)) {
        return false;
    }
    try {
        for (const vdSpan* span : contour.GetSpans()) {
            if (!walkSpan(span, false, contour.GetTolerance(), step)) {
                return false;
            }
        }
    } catch (...) {
        return false;
    }
    return true;
}

}  // namespace

int vdContour::Flatten(std::vector<gePoint2>& points, double tolerance)
{
    size_t before = points.size();
    auto collect = [&](const gePoint3& point, int position) {
        if (position != 0 || points.empty()) {
            points.emplace_back(point.x, point.y);
        }
        return true;
    };
    if (!(tolerance > 0.0) || m_spans.empty() || IsPoint()) {
        return 0;
    }
    bool ok = true;
    try {
        for (const vdSpan* span : m_spans) {
            // Lines and arcs (nearly every span of a drawing) give their
            // points straight, as their walks would hand them over: a
            // first paint after a zoom flattens every contour in view.
            const std::type_info& kind = typeid(*span);
            const bool line = &kind == &typeid(vdLineSpan);
            const auto* arc = &kind == &typeid(vdArcSpan) ? static_cast<const vdArcSpan*>(span) : nullptr;
            if (!line && arc == nullptr) {
                if (!walkSpan(span, false, tolerance, collect)) {
                    ok = false;
                    break;
                }
                continue;
            }
            if (points.empty()) {
                points.emplace_back(span->start.x, span->start.y);
            }
            if (arc != nullptr && !arc->FlattensToItsEnds(tolerance)) {
                arc->AppendPointsNotFlat(points, tolerance);
            } else {
                points.emplace_back(span->end.x, span->end.y);
            }
        }
    } catch (...) {
        ok = false;
    }
    if (!ok) {
        points.resize(before);
        return 0;
    }
    return static_cast<int>(points.size() - before);
}

double vdContour::GetSignedArea()
{
    if (m_areaValid) {
        return m_area;
    }
    if (m_spans.empty() || IsPoint()) {
        return 0.0;
    }
    double area = 0.0;
    walkEdges(*this, [&](const gePoint2& previous, const gePoint2& current) {
        area += (previous.x - current.x) * (current.y + previous.y) / 2;
    });
    m_area = withClosingEdge(*this, area);
    m_areaValid = true;
    return m_area;
}

double vdContour::GetAbsoluteArea()
{
    return std::fabs(GetSignedArea());
}

bool vdContour::IsClockwise()
{
    return GetSignedArea() < 0.0;
}

bool vdContour::IsAnticlockwise()
{
    return !(GetSignedArea() < 0.0);
}

gePoint2 vdContour::ComputeCentroid() const
{
    if (m_spans.empty()) {
        return unsetPoint2();
    }
    if (m_spans.size() == 1) {
        const gePoint3& s = m_spans.front()->start;
        const gePoint3& e = m_spans.front()->end;
        return gePoint2((s.x + e.x) / 2, (s.y + e.y) / 2);
    }
    double twiceArea = 0.0;
    double sumX = 0.0;
    double sumY = 0.0;
    auto add = [&](const gePoint2& previous, const gePoint2& current) {
        double c = previous.x * current.y - previous.y * current.x;
        twiceArea += c;
        sumX += c * (previous.x + current.x);
        sumY += c * (previous.y + current.y);
    };
    walkEdges(*this, add);
    if (!IsClosed()) {
        gePoint3 start = GetStartPoint();
        gePoint3 end = GetEndPoint();
        add(gePoint2(end.x, end.y), gePoint2(start.x, start.y));
    }
    if (twiceArea == 0.0) {
        return unsetPoint2();
    }
    return gePoint2(sumX / (3 * twiceArea), sumY / (3 * twiceArea));
}

gePoint2 vdContour::GetCentroid()
{
    if (m_centroid.x == DBL_MAX || m_centroid.y == DBL_MAX) {
        m_centroid = ComputeCentroid();
    }
    return m_centroid;
}

const geBox2& vdContour::GetBounds()
{
    if (!m_bounds.IsEmpty() || m_spans.empty()) {
        return m_bounds;
    }
    const gePoint3& start = m_spans.front()->start;
    m_bounds.Extend(start.x, start.y);
    if (IsPoint()) {
        return m_bounds;
    }
    for (const vdSpan* span : m_spans) {
        walkSpan(span, false, m_tolerance, [&](const gePoint3& point, int position) {
            if (position == 1 || position == 2) {
                m_bounds.Extend(point.x, point.y);
            }
            return true;
        });
        extendByCurveExtremes(span, m_bounds);
    }
    return m_bounds;
}

bool vdContour::MeasureOutline(std::vector<gePoint2>& outline, geBox2* outlineBounds)
{
    outline.clear();
    if (outlineBounds != nullptr) {
        outlineBounds->Reset();
    }
    if (m_spans.empty() || IsPoint() || !(m_tolerance > 0.0)) {
        return false;
    }
    // One walk, each reported point taken as it comes: the area's edges run
    // from the point reported just before (a span's start too), the bounds
    // and the outline take the first start and then only interior and end
    // points. Nothing is kept unless the whole walk succeeds.
    const bool measureBounds = m_bounds.IsEmpty();
    struct Measure {
        std::vector<gePoint2>* outline = nullptr;
        gePoint2 previous;
        bool havePrevious = false;
        bool haveFirst = false;
        double area = 0.0;
        geBox2 bounds;
        bool measureBounds = false;

        void Take(double x, double y, int position)
        {
            const gePoint2 current(x, y);
            if (position == vdPositionInterior || position == vdPositionLast) {
                outline->push_back(current);
                AddMeasured(current);
                return;
            }
            if (position == vdPositionFirst && !haveFirst) {
                haveFirst = true;
                outline->push_back(current);
            }
            previous = current;
            havePrevious = true;
        }

        // An interior or end point, in the outline already.
        void AddMeasured(const gePoint2 current)
        {
            if (havePrevious) {
                area += (previous.x - current.x) * (current.y + previous.y) / 2;
            }
            // geBox2::Extend on a box that is not empty (it holds the
            // start), inline: a call per flattened point is most of this.
            if (measureBounds) {
                if (bounds.IsEmpty()) {
                    bounds.Extend(current.x, current.y);
                } else {
                    if (current.x < bounds.minX) bounds.minX = current.x;
                    if (current.x > bounds.maxX) bounds.maxX = current.x;
                    if (current.y < bounds.minY) bounds.minY = current.y;
                    if (current.y > bounds.maxY) bounds.maxY = current.y;
                }
            }
            previous = current;
            havePrevious = true;
        }
    } measure;
    measure.outline = &outline;
    measure.measureBounds = measureBounds;
    if (measureBounds) {
        const gePoint3& start = m_spans.front()->start;
        measure.bounds.Extend(start.x, start.y);
    }
    auto record = [&](const gePoint3& point, int position) {
        measure.Take(point.x, point.y, position);
        return true;
    };
    bool walked = true;
    try {
        for (const vdSpan* span : m_spans) {
            vdSpanList::FetchAhead(span);
            // A line's walk is its two ends: taken here, without the call
            // (a line told by its type_info object; any other span walks).
            const std::type_info& kind = typeid(*span);
            if (&kind == &typeid(vdLineSpan)) {
                measure.Take(span->start.x, span->start.y, vdPositionFirst);
                measure.Take(span->end.x, span->end.y, vdPositionLast);
                continue;
            }
            // So is most arcs' (short ones, flat within the tolerance); the
            // others walk without that test made again.
            if (&kind == &typeid(vdArcSpan)) {
                const auto* arc = static_cast<const vdArcSpan*>(span);
                if (arc->FlattensToItsEnds(m_tolerance)) {
                    measure.Take(span->start.x, span->start.y, vdPositionFirst);
                    measure.Take(span->end.x, span->end.y, vdPositionLast);
                    continue;
                }
                // Its points straight into the outline, then measured there
                // as Take would have taken them one by one.
                measure.Take(span->start.x, span->start.y, vdPositionFirst);
                const size_t from = outline.size();
                arc->AppendPointsNotFlat(outline, m_tolerance);
                for (size_t k = from; k < outline.size(); ++k) {
                    measure.AddMeasured(outline[k]);
                }
                continue;
            }
            if (!walkSpan(span, false, m_tolerance, record)) {
                walked = false;
                break;
            }
        }
    } catch (...) {
        walked = false;
    }
    if (!walked) {
        outline.clear();
        return false;
    }
    if (!m_areaValid) {
        m_area = withClosingEdge(*this, measure.area);
        m_areaValid = true;
    }
    // The box holds the first span's start and then every point the
    // outline takes after its first, which is that start: the outline's box,
    // extended in the same order.
    if (measureBounds && outlineBounds != nullptr && !outline.empty() &&
        sameBits(gePoint3(outline.front().x, outline.front().y, 0.0),
                 gePoint3(m_spans.front()->start.x, m_spans.front()->start.y, 0.0))) {
        *outlineBounds = measure.bounds;
    }
    if (measureBounds) {
        for (const vdSpan* span : m_spans) {
            // A line's ends are in the box already: only curves turn. Most
            // arcs lie well inside the box of the points: told here, without
            // the call and the class's curve kind.
            const std::type_info& kind = typeid(*span);
            if (&kind == &typeid(vdLineSpan) ||
                (&kind == &typeid(vdArcSpan) && arcInsideBox(*static_cast<const vdArcSpan*>(span), measure.bounds))) {
                continue;
            }
            extendByCurveExtremes(span, measure.bounds);
        }
        m_bounds = measure.bounds;
    }
    return true;
}

bool vdContour::ContainsPoint(const gePoint2& point)
{
    if (IsPoint()) {
        return false;
    }
    const geBox2& box = GetBounds();
    if (!(point.x > box.minX && point.x < box.maxX && point.y > box.minY && point.y < box.maxY)) {
        return false;
    }
    gePoint3 start = GetStartPoint();
    gePoint2 previous(start.x, start.y);
    bool inside = false;
    for (const vdSpan* span : m_spans) {
        walkSpan(span, false, m_tolerance, [&](const gePoint3& p, int position) {
            if (position != 1 && position != 2) {
                return true;
            }
            gePoint2 current(p.x, p.y);
            if (((point.y >= current.y && previous.y > point.y) ||
                 (point.y >= previous.y && point.y < current.y)) &&
                current.x + (previous.x - current.x) * (point.y - current.y) /
                                    (previous.y - current.y) >
                    point.x) {
                inside = !inside;
            }
            previous = current;
            return true;
        });
    }
    return inside;
}

double vdContour::GetLength() const
{
    std::vector<gePoint2> points;
    const_cast<vdContour*>(this)->Flatten(points, m_tolerance);
    double length = 0.0;
    for (size_t i = 1; i < points.size(); ++i) {
        length += std::sqrt(distanceSquared2(points[i].x, points[i].y, points[i - 1].x,
                                             points[i - 1].y));
    }
    return length;
}

double vdContour::GetLeadingRunLength(double tolerance) const
{
    if (!(tolerance > 0.0)) {
        tolerance = m_tolerance;
    }
    double length = 0.0;
    for (const vdSpan* span : m_spans) {
        if (span->type != 11 && span->type != 8) {
            break;
        }
        length += span->GetLength(tolerance);
    }
    return length;
}

gePoint2 vdContour::GetNearestPoint(const gePoint2& point, int* spanIndex,
                                    double* parameter) const
{
    if (point.x == DBL_MAX || point.y == DBL_MAX || m_spans.empty()) {
        return unsetPoint2();
    }
    double best = kNearestSpanInitialBest;
    int bestIndex = -1;
    double bestParameter = 0.0;
    gePoint2 bestPoint = unsetPoint2();
    int index = 0;
    for (const vdSpan* span : m_spans) {
        double t = 0.0;
        gePoint2 closest = unsetPoint2();
        double distance = span->GetDistance(point, &t, &closest, m_tolerance);
        if (distance < best) {
            best = distance;
            bestIndex = index;
            bestParameter = t;
            bestPoint = closest;
        }
        ++index;
    }
    if (spanIndex != nullptr) {
        *spanIndex = bestIndex;
    }
    if (parameter != nullptr) {
        *parameter = bestParameter;
    }
    return bestPoint;
}

gePoint3 vdContour::GetLowestVertex() const
{
    if (m_spans.empty()) {
        return unsetPoint3();
    }
    if (IsClosed()) {
        gePoint3 lowest = m_spans.front()->start;
        for (const vdSpan* span : m_spans) {
            const gePoint3& end = span->end;
            if (end.y < lowest.y || (end.y == lowest.y && end.x < lowest.x)) {
                lowest = end;
            }
        }
        return lowest;
    }
    gePoint3 start = GetStartPoint();
    gePoint3 end = GetEndPoint();
    if (start.y < end.y || (start.y == end.y && start.x < end.x)) {
        return start;
    }
    return end;
}

// ---------------------------------------------------------------- list access

vdSpanPosition vdContour::GetHeadPosition()
{
    return m_spans.empty() ? vdSpanPosition() : vdSpanPosition(m_spans.begin());
}

vdSpanPosition vdContour::GetTailPosition()
{
    return m_spans.empty() ? vdSpanPosition() : vdSpanPosition(std::prev(m_spans.end()));
}

vdSpan* vdContour::GetSpanAt(vdSpanPosition position) const
{
    return position ? *position.m_it : nullptr;
}

vdSpan* vdContour::GetNextSpan(vdSpanPosition& position)
{
    if (!position) {
        return nullptr;
    }
    vdSpan* span = *position.m_it;
    auto next = std::next(position.m_it);
    position = next == m_spans.end() ? vdSpanPosition() : vdSpanPosition(next);
    return span;
}

vdSpan* vdContour::GetNextSpanCyclic(vdSpanPosition& position)
{
    if (!position) {
        return nullptr;
    }
    vdSpan* span = *position.m_it;
    auto next = std::next(position.m_it);
    position = vdSpanPosition(next == m_spans.end() ? m_spans.begin() : next);
    return span;
}

vdSpan* vdContour::GetPrevSpan(vdSpanPosition& position)
{
    if (!position) {
        return nullptr;
    }
    vdSpan* span = *position.m_it;
    position = position.m_it == m_spans.begin() ? vdSpanPosition()
                                                : vdSpanPosition(std::prev(position.m_it));
    return span;
}

vdSpan* vdContour::GetPrevSpanCyclic(vdSpanPosition& position)
{
    if (!position) {
        return nullptr;
    }
    vdSpan* span = *position.m_it;
    auto it = position.m_it == m_spans.begin() ? m_spans.end() : position.m_it;
    position = vdSpanPosition(std::prev(it));
    return span;
}

vdSpanPosition vdContour::FindSpanPosition(const vdSpan* span)
{
    for (auto it = m_spans.begin(); it != m_spans.end(); ++it) {
        if (*it == span) {
            return vdSpanPosition(it);
        }
    }
    return vdSpanPosition();
}

vdSpan* vdContour::GetSpanByIndex(int index) const
{
    if (index < 0 || index >= GetSpanCount()) {
        return nullptr;
    }
    return *std::next(m_spans.begin(), index);
}

int vdContour::GetSpanIndex(const vdSpan* span) const
{
    int index = 0;
    for (const vdSpan* s : m_spans) {
        if (s == span) {
            return index;
        }
        ++index;
    }
    return 0;
}

bool vdContour::GetNeighbours(vdSpanPosition position, vdSpan*& previous, vdSpan*& next)
{
    previous = nullptr;
    next = nullptr;
    if (!position) {
        return false;
    }
    bool closed = IsClosed();
    auto it = position.m_it;
    if (it != m_spans.begin()) {
        previous = *std::prev(it);
    } else if (closed) {
        previous = m_spans.back();
    }
    auto after = std::next(it);
    if (after != m_spans.end()) {
        next = *after;
    } else if (closed) {
        next = m_spans.front();
    }
    return previous != nullptr && next != nullptr && previous != next;
}

// ---------------------------------------------------------------- local edits

bool vdContour::SetSpanAt(vdSpanPosition& position, vdSpan* span)
{
    if (!position || span == nullptr) {
        return false;
    }
    position.m_it = m_spans.replace(position.m_it, span);
    InvalidateCache();
    return true;
}

bool vdContour::SetSpanAt(const vdSpanPosition& position, vdSpan* span)
{
    vdSpanPosition moved = position;
    return SetSpanAt(moved, span);
}

bool vdContour::ReplaceSpan(vdSpan* oldSpan, vdSpan* newSpan)
{
    vdSpanPosition position = FindSpanPosition(oldSpan);
    if (!position || newSpan == nullptr) {
        return false;
    }
    return SetSpanAt(position, newSpan);
}

vdSpan* vdContour::RemoveSpanAt(vdSpanPosition position)
{
    if (!position || m_spans.empty()) {
        return nullptr;
    }
    vdSpan* span = *position.m_it;
    m_spans.erase(position.m_it);
    InvalidateCache();
    return span;
}

vdSpan* vdContour::RemoveFirstSpan()
{
    return RemoveSpanAt(GetHeadPosition());
}

bool vdContour::DeleteFirstSpan()
{
    if (m_spans.empty()) {
        return false;
    }
    delete RemoveFirstSpan();
    return true;
}

bool vdContour::DeleteLastSpan()
{
    if (m_spans.empty()) {
        return false;
    }
    delete RemoveSpanAt(GetTailPosition());
    return true;
}

bool vdContour::RemoveSpanRange(const vdSpan* from, const vdSpan* to)
{
    auto it = m_spans.begin();
    while (it != m_spans.end() && *it != from) {
        ++it;
    }
    if (it == m_spans.end()) {
        return false;
    }
    while (it != m_spans.end()) {
        vdSpan* span = *it;
        it = m_spans.erase(it);
        delete span;
        if (span == to) {
            break;
        }
    }
    InvalidateCache();
    return true;
}

bool vdContour::RemoveSpanPair(vdSpanPosition first, vdSpanPosition second)
{
    if (m_spans.size() <= 2 || !first || !second) {
        return false;
    }
    vdSpan* removedFirst = *first.m_it;
    vdSpan* removedSecond = *second.m_it;
    vdSpan* before = nullptr;
    vdSpan* after = nullptr;
    vdSpan* unused = nullptr;
    GetNeighbours(first, before, unused);
    GetNeighbours(second, unused, after);
    m_spans.erase(first.m_it);
    m_spans.erase(second.m_it);
    delete removedFirst;
    delete removedSecond;
    if (before != nullptr && after != nullptr && before != after && before != removedFirst &&
        before != removedSecond && after != removedFirst && after != removedSecond) {
        gePoint3 joint = gePointMidpoint(before->end, after->start);
        before->SetEnd(joint);
        after->SetStart(joint);
    }
    InvalidateCache();
    return true;
}

void vdContour::rotateToBegin(vdSpanList::iterator it)
{
    m_spans.rotate(it);
}

bool vdContour::SplitSpan(vdSpan* span, double parameter, bool rotate, vdSpan** firstPiece,
                          vdSpan** secondPiece)
{
    if (firstPiece != nullptr) {
        *firstPiece = nullptr;
    }
    if (secondPiece != nullptr) {
        *secondPiece = nullptr;
    }
    vdSpanPosition position = FindSpanPosition(span);
    if (parameter <= 0.0 || parameter >= 1.0) {
        if (!rotate || !position || !IsClosed()) {
            return false;
        }
        if (parameter <= 0.0) {
            if (position.m_it == m_spans.begin()) {
                return false;
            }
            rotateToBegin(position.m_it);
            return true;
        }
        auto next = std::next(position.m_it);
        if (next != m_spans.end()) {
            rotateToBegin(next);
        }
        return true;
    }
    if (!position) {
        return false;
    }
    bool rotateAfter = rotate && IsClosed();
    std::unique_ptr<vdSpan> firstOwned;
    std::unique_ptr<vdSpan> secondOwned;
    if (!span->SplitAt(parameter, firstOwned, secondOwned) || !firstOwned || !secondOwned) {
        return false;
    }
    vdSpan* first = firstOwned.release();
    vdSpan* second = secondOwned.release();
    auto firstIt = m_spans.replace(position.m_it, first);
    auto secondIt = m_spans.insert(std::next(firstIt), second);
    delete span;
    if (firstPiece != nullptr) {
        *firstPiece = first;
    }
    if (secondPiece != nullptr) {
        *secondPiece = second;
    }
    if (rotateAfter) {
        // The path is unchanged, so area, bounds and centroid stay; the new
        // node must still appear among the snap points.
        rotateToBegin(secondIt);
        if (m_snapPoints) {
            m_snapPoints->Invalidate();
        }
    } else {
        InvalidateCache();
    }
    return true;
}

bool vdContour::SplitSpanAtIndex(int index, double parameter)
{
    vdSpan* span = GetSpanByIndex(index);
    if (span == nullptr) {
        return false;
    }
    return SplitSpan(span, parameter, true);
}

vdContour* vdContour::SplitOff(vdSpan* span, bool drop)
{
    vdSpanPosition position = FindSpanPosition(span);
    if (!position) {
        return nullptr;
    }
    auto tail = std::make_unique<vdContour>(m_id, m_tolerance);
    auto it = position.m_it;
    bool removedAny = false;
    while (it != m_spans.end()) {
        vdSpan* moving = *it;
        it = m_spans.erase(it);
        removedAny = true;
        if (drop && moving == span) {
            delete moving;
            continue;
        }
        if (!tail->AddSpan(moving)) {
            // Spans of one contour already meet; keep a stray gap rather than lose a span.
            tail->m_spans.push_back(moving);
        }
    }
    if (removedAny) {
        InvalidateCache();
    }
    if (tail->IsEmpty()) {
        return nullptr;
    }
    tail->m_guid = m_guid;
    return tail.release();
}

bool vdContour::SetStartSpan(vdSpan* span)
{
    if (!IsClosed()) {
        return false;
    }
    if (!m_spans.empty() && m_spans.front() == span) {
        return true;
    }
    vdSpanPosition position = FindSpanPosition(span);
    if (!position) {
        return false;
    }
    rotateToBegin(position.m_it);
    return true;
}

bool vdContour::SetStartNearestPoint(const gePoint2& point)
{
    if (!IsClosed()) {
        return false;
    }
    double best = kNearestStartInitialBest;
    auto bestIt = m_spans.end();
    for (auto it = m_spans.begin(); it != m_spans.end(); ++it) {
        vdSpanList::FetchAhead(*it);
        const gePoint3& start = (*it)->start;
        double distance = distanceSquared2(start.x, start.y, point.x, point.y);
        if (distance < best) {
            best = distance;
            bestIt = it;
        }
    }
    if (bestIt == m_spans.end()) {
        return false;
    }
    if (bestIt != m_spans.begin()) {
        rotateToBegin(bestIt);
    }
    return true;
}

bool vdContour::SetStartAtLowestZ()
{
    if (m_spans.empty() || !IsClosed()) {
        return false;
    }
    auto lowest = m_spans.begin();
    for (auto it = m_spans.begin(); it != m_spans.end(); ++it) {
        if ((*it)->start.z < (*lowest)->start.z) {
            lowest = it;
        }
    }
    if (lowest != m_spans.begin()) {
        rotateToBegin(lowest);
    }
    return true;
}

bool vdContour::SetStartNearestContour(const vdContour* other)
{
    if (other == nullptr || other->IsEmpty()) {
        return false;
    }
    const gePoint2 target = nearestStartPair(m_spans, other->m_spans);
    if (target.x == DBL_MAX) {
        return false;
    }
    return SetStartNearestPoint(target);
}

void vdContour::Clear()
{
    deleteAllSpans();
    InvalidateCache();
    m_chainMark = false;
}

vdSpan* vdContour::SetChainMark(bool mark)
{
    m_chainMark = mark && !IsPoint();
    return m_spans.size() == 1 ? m_spans.front() : nullptr;
}

bool vdContour::Close(double tolerance)
{
    if (m_spans.size() < 2) {
        return false;
    }
    double limit = tolerance > 0.0 ? tolerance : m_tolerance;
    vdSpan* first = m_spans.front();
    vdSpan* last = m_spans.back();
    if (!vdIsWithin(last->end, first->start, limit)) {
        return false;
    }
    gePoint3 joint = gePointMidpoint(first->start, last->end);
    first->SetStart(joint);
    last->SetEnd(joint);
    m_forcedOpen = false;
    return true;
}

// ---------------------------------------------------------------- copy and archive

vdContour* vdContour::Clone() const
{
    auto copy = std::make_unique<vdContour>(m_id, m_tolerance);
    for (const vdSpan* span : m_spans) {
        std::unique_ptr<vdSpan> spanCopy = span->Clone();
        if (!spanCopy) {
            return nullptr;
        }
        copy->m_spans.push_back(spanCopy.release());
    }
    copy->m_areaValid = m_areaValid;
    copy->m_area = m_area;
    copy->m_bounds = m_bounds;
    copy->m_centroid = m_centroid;
    copy->m_chainMark = m_chainMark;
    copy->m_guid = m_guid;
    return copy.release();
}

namespace {
// The matrix applied to points as operator* computes it (x' = m00 x + m01 y
// + m02, y' likewise), both rows at once: each lane does the same products
// and sums in the same order, so the bits are operator*'s.
class PointMapping {
public:
    // x and y of an image, as one value.
    using XY = double __attribute__((vector_size(16)));

    explicit PointMapping(const geMatrix3& m)
        : m_byX{m[0].x, m[1].x}, m_byY{m[0].y, m[1].y}, m_shift{m[0].z, m[1].z}
    {
    }
    XY operator()(double x, double y) const { return m_byX * XY{x, x} + m_byY * XY{y, y} + m_shift; }
    XY operator()(const gePoint2& point) const { return (*this)(point.x, point.y); }
    XY operator()(const gePoint3& point) const { return (*this)(point.x, point.y); }

    static void Write(const XY& xy, gePoint2& point)
    {
        point.x = xy[0];
        point.y = xy[1];
    }
    static void Write(const XY& xy, double z, gePoint3& point)
    {
        point.x = xy[0];
        point.y = xy[1];
        point.z = z;
    }

private:
    XY m_byX, m_byY, m_shift;
};

// How a copy's spans were made.
enum class TransformedCopy { Made, NeedsWholeContour, Failed };

// A copy of a span of two ends (a line, a point) built on the block: its
// values all worked out first, then written over the built span's defaults,
// so nothing stored is read back. Field by field, as a copy.
template <class Span>
Span* copyEnds(const vdSpan& source, const PointMapping& map, void* block)
{
    static_assert(sizeof(Span) == sizeof(vdSpan), "the span's every field is set here");
    const int type = source.type;
    const PointMapping::XY start = map(source.start);
    const double startZ = source.start.z;
    const PointMapping::XY end = map(source.end);
    const double endZ = source.end.z;
    auto* copy = new (block) Span;
    copy->type = type;
    PointMapping::Write(start, startZ, copy->start);
    PointMapping::Write(end, endZ, copy->end);
    return copy;
}

// Appends to the chain a copy of every span with the mapping applied, as
// Clone then Transform make them. Lines, Beziers and points, most of every
// path, are built in place, their blocks taken one after another from the
// pool and their points mapped from the source's (x and y; z kept), never
// reading back what was just written. Their class is told by the address
// of its type information alone: where that misses, the span is cloned and
// transformed. A contour with arcs (which may turn into Beziers or change
// the sign of their bulge first) is left to the contour-wide steps.
TransformedCopy appendTransformedSpans(const vdSpanList& spans, const geMatrix3& matrix, vdSpanList::Chain& chain,
                                       vdSpanCopyBlocks& blocks)
{
    const PointMapping map(matrix);
    const std::type_info* const lineClass = &typeid(vdLineSpan);
    const std::type_info* const bezierClass = &typeid(vdBezierSpan);
    const std::type_info* const pointClass = &typeid(vdSpan);
    vdBlockRun& lineBlocks = blocks.lines;
    vdBlockRun& bezierBlocks = blocks.beziers;
    for (const vdSpan* span : spans) {
        if (span->IsArcKind()) {
            return TransformedCopy::NeedsWholeContour;
        }
        const std::type_info* kind = &typeid(*span);
        // The new span's values are all worked out before it is built on
        // its block, then written over the built span's defaults: nothing
        // stored is read back, so those stores are left out. Field by
        // field, as a copy (a Bezier's constructor would repair controls).
        if (kind == lineClass) {
            chain.Add(copyEnds<vdLineSpan>(*span, map, lineBlocks.Take()));
            continue;
        }
        if (kind == bezierClass) {
            static_assert(sizeof(vdBezierSpan) == sizeof(vdSpan) + 2 * sizeof(gePoint2),
                          "a Bezier span's every field is set here");
            void* block = bezierBlocks.Take();
            const auto& source = static_cast<const vdBezierSpan&>(*span);
            const int type = source.type;
            const PointMapping::XY start = map(source.start);
            const double startZ = source.start.z;
            const PointMapping::XY end = map(source.end);
            const double endZ = source.end.z;
            const PointMapping::XY control1 = map(source.control1);
            const PointMapping::XY control2 = map(source.control2);
            auto* bezier = new (block) vdBezierSpan;
            bezier->type = type;
            PointMapping::Write(start, startZ, bezier->start);
            PointMapping::Write(end, endZ, bezier->end);
            PointMapping::Write(control1, bezier->control1);
            PointMapping::Write(control2, bezier->control2);
            chain.Add(bezier);
            continue;
        }
        // A point span: a bare span, a line's size.
        if (kind == pointClass && span->type == vdSpanPoint) {
            chain.Add(copyEnds<vdSpan>(*span, map, lineBlocks.Take()));
            continue;
        }
        if (span->GetCurveKind() == 1) {
            return TransformedCopy::NeedsWholeContour;
        }
        // Other blocks of the runs' sizes may be taken now.
        lineBlocks.Settle();
        bezierBlocks.Settle();
        std::unique_ptr<vdSpan> copy = span->Clone();
        if (!copy) {
            return TransformedCopy::Failed;
        }
        // A span that refuses stops the transform, as Transform does.
        if (!copy->Transform(matrix)) {
            return TransformedCopy::NeedsWholeContour;
        }
        chain.Add(copy.release());
    }
    return TransformedCopy::Made;
}
}  // namespace

vdSpanCopyBlocks::vdSpanCopyBlocks() noexcept : lines(sizeof(vdLineSpan)), beziers(sizeof(vdBezierSpan)) {}

vdContour* vdContour::CloneTransformed(const geMatrix3& matrix) const
{
    vdSpanCopyBlocks blocks;
    return CloneTransformed(matrix, blocks);
}

vdContour* vdContour::CloneTransformed(const geMatrix3& matrix, vdSpanCopyBlocks& blocks) const
{
    // A derived contour clones as its own class.
    if (typeid(*this) != typeid(vdContour)) {
        blocks.Settle();
        return cloneThenTransform(matrix);
    }
    // A contour's block (its own size) is not one the runs hand out.
    auto copy = std::make_unique<vdContour>(m_id, m_tolerance);
    TransformedCopy made;
    {
        vdSpanList::Chain chain;
        try {
            made = appendTransformedSpans(m_spans, matrix, chain, blocks);
        } catch (...) {
            blocks.Settle();
            throw;
        }
        copy->m_spans.append(chain);
    }
    if (made != TransformedCopy::Made) {
        blocks.Settle();
    }
    if (made == TransformedCopy::NeedsWholeContour) {
        return cloneThenTransform(matrix);
    }
    if (made == TransformedCopy::Failed) {
        return nullptr;
    }
    // The caches Transform leaves: the fresh contour's.
    copy->m_chainMark = m_chainMark;
    copy->m_guid = m_guid;
    return copy.release();
}

vdContour* vdContour::cloneThenTransform(const geMatrix3& matrix) const
{
    vdContour* copy = Clone();
    if (copy != nullptr) {
        copy->Transform(matrix);
    }
    return copy;
}

void vdContour::Serialize(Archive& archive)
{
    if (archive.IsStoring()) {
        archive << int32_t(2) << m_id << m_tolerance << m_areaValid << m_area << m_forcedOpen
                << static_cast<int32_t>(m_spans.size());
        for (const vdSpan* span : m_spans) {
            archive.WriteObject(span);
        }
        archive << m_guid;
        return;
    }
    int32_t version = 0;
    archive >> version;
    if (version < 0 || version > 2) {
        throwWrongVersion("vdContour::Serialize");
    }
    Clear();
    int32_t count = 0;
    archive >> m_id >> m_tolerance >> m_areaValid >> m_area >> m_forcedOpen >> count;
    if (count < 0) {
        throw ArchiveError("vdContour: negative span count");
    }
    // Every span takes at least its two-byte tag.
    archive.RequireAvailable(static_cast<uint64_t>(count) * 2);
    for (int32_t i = 0; i < count; ++i) {
        vdSpan* span = archive.ReadOwnedObjectAs<vdSpan>();
        if (span != nullptr) {
            m_spans.push_back(span);
        }
    }
    if (version >= 2) {
        archive >> m_guid;
    }
}
