#include "core/contour_rejoiner.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <typeinfo>
#include <utility>

#include "core/arc_span.h"
#include "core/box2.h"
#include "core/entity_group.h"
#include "core/line_span.h"

namespace {

// At most this many joining passes over the ends.
constexpr int kMaxJoinPasses = 100;
// A join is taken only when the reported gap is below this.
constexpr double kNoGap = 9999999999.9;
// Joining directions whose unit tangents sum to less than this (squared)
// point exactly against each other.
constexpr double kOpposedTangentsSquared = 1e-9;
// Connecting-line span codes, which pair only with each other.
constexpr int kConnectingLineA = 3;
constexpr int kConnectingLineB = 4;

bool isWithin2D(const gePoint3& a, const gePoint3& b, double tolerance)
{
    return a.XY().IsWithin(b.XY(), tolerance);
}

bool connectingLinesPair(int a, int b)
{
    if (a == kConnectingLineA || a == kConnectingLineB || b == kConnectingLineA || b == kConnectingLineB) {
        return (a == kConnectingLineA && b == kConnectingLineB) || (a == kConnectingLineB && b == kConnectingLineA);
    }
    return true;
}

// How far an arc's flattened points may stray from the box of its ends: its
// sagitta for a minor arc, its diameter for a major one, plus the rounding
// of points computed about a centre that may lie far away. Unbounded (NaN or
// infinite) when the arc is degenerate.
double arcReachOfHalfChord(const gePoint3& start, double bulge, double halfChord)
{
    const double sagitta = std::fabs(halfChord * bulge);
    const double radius = (sagitta * sagitta + halfChord * halfChord) / (2.0 * sagitta);
    const double reach = std::fabs(bulge) <= 1.0 ? sagitta : 2.0 * radius;
    const double magnitude = std::fabs(start.x) + std::fabs(start.y) + radius + halfChord;
    return reach + 1e-12 * magnitude;
}

double arcReach(const gePoint3& start, const gePoint3& end, double bulge)
{
    const double halfChord = 0.5 * std::hypot(end.x - start.x, end.y - start.y);
    return arcReachOfHalfChord(start, bulge, halfChord) + 1e-300;
}

// At least arcReach, without its hypot: half the sum of the chord's sides is
// at least the half chord, and the reach grows with it. Infinite when that
// gives nothing (a flat or degenerate arc).
double arcReachBound(const gePoint3& start, const gePoint3& end, double bulge)
{
    const double halfChord = 0.5 * (std::fabs(end.x - start.x) + std::fabs(end.y - start.y));
    const double sagitta = std::fabs(halfChord * bulge);
    if (!(sagitta > 0.0) || !std::isfinite(sagitta)) {
        return std::numeric_limits<double>::infinity();
    }
    return arcReachOfHalfChord(start, bulge, halfChord) * (1.0 + 1e-9) + 1e-300;
}

// The bounds of the open pieces as the group's reference point takes them
// (every contour's flattened points), without flattening the arcs that
// cannot reach beyond the box of the span ends, piece by piece as they come.
class PiecesBounds {
public:
    void Add(const vdContour& contour)
    {
        if (!m_finite || contour.IsEmpty()) {
            return;
        }
        add(contour.GetFirstSpan()->start);
        if (contour.IsPoint()) {
            return;
        }
        for (const vdSpan* span : contour.GetSpans()) {
            if (span->IsLineKind()) {
                add(span->end);
                continue;
            }
            const auto* arc = span->IsArcKind() ? dynamic_cast<const vdArcSpan*>(span) : nullptr;
            if (arc != nullptr) {
                add(span->end);
                m_arcs.push_back({arc->start, arc->end, arc->bulge, arc->type, contour.GetTolerance()});
            } else {
                flatten(*span, contour.GetTolerance());
            }
        }
    }

    // A piece's points one by one, as Add takes them: its start, and each
    // line's or arc's end with the arc.
    void AddPoint(const gePoint3& point) { add(point); }
    void AddArc(const gePoint3& start, const gePoint3& end, double bulge, int type, double tolerance)
    {
        m_arcs.push_back({start, end, bulge, type, tolerance});
    }

    // False when a point is not finite: the group then answers itself.
    bool Finish(geBox2& box)
    {
        const auto inside = [this](const Arc& arc, double reach) {
            return std::min(arc.start.x, arc.end.x) - reach >= m_box.minX &&
                   std::max(arc.start.x, arc.end.x) + reach <= m_box.maxX &&
                   std::min(arc.start.y, arc.end.y) - reach >= m_box.minY &&
                   std::max(arc.start.y, arc.end.y) + reach <= m_box.maxY;
        };
        for (const Arc& held : m_arcs) {
            if (!m_finite) {
                break;
            }
            // Inside within a bound of the reach is inside within the reach.
            // The bulge as the arc made from these fields keeps it; the arc
            // itself only for the few that are flattened.
            const double bulge = std::clamp(held.bulge, -1.0, 1.0);
            if (inside(held, arcReachBound(held.start, held.end, bulge)) ||
                inside(held, arcReach(held.start, held.end, bulge))) {
                continue;
            }
            flatten(vdArcSpan(held.start, held.end, held.bulge, held.type), held.tolerance);
        }
        box = m_box;
        return m_finite;
    }

    void Clear()
    {
        m_box = geBox2();
        m_arcs.clear();
        m_finite = true;
    }

private:
    void add(const gePoint3& p)
    {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            m_finite = false;
            return;
        }
        // geBox2::Extend inline once the box holds a point: a call per
        // point was much of a piece's cost.
        if (m_box.IsEmpty()) {
            m_box.Extend(p.x, p.y);
            return;
        }
        if (p.x < m_box.minX) m_box.minX = p.x;
        if (p.x > m_box.maxX) m_box.maxX = p.x;
        if (p.y < m_box.minY) m_box.minY = p.y;
        if (p.y > m_box.maxY) m_box.maxY = p.y;
    }

    void flatten(const vdSpan& span, double tolerance)
    {
        struct Flattening {
            geBox2* box;
            bool finite = true;
        };
        Flattening walk{&m_box};
        span.ForEachPoint(
            [](const gePoint3& p, int position, const vdSpan*, int, void* user) {
                auto& w = *static_cast<Flattening*>(user);
                if (position != vdPositionInterior && position != vdPositionLast)
                    return true;
                w.finite = w.finite && std::isfinite(p.x) && std::isfinite(p.y);
                w.box->Extend(p.x, p.y);
                return true;
            },
            &walk, false, tolerance);
        m_finite = m_finite && walk.finite;
    }

    geBox2 m_box;
    // The arcs to look at once the box is known, kept by value: a piece's
    // spans may be gone by then.
    struct Arc {
        gePoint3 start;
        gePoint3 end;
        double bulge;
        int type;
        double tolerance;
    };
    std::vector<Arc> m_arcs;
    bool m_finite = true;
};

bool piecesBounds(const std::vector<vdContour*>& pieces, geBox2& box)
{
    PiecesBounds bounds;
    for (const vdContour* contour : pieces) {
        bounds.Add(*contour);
    }
    return bounds.Finish(box);
}

// Whether the directions at an end and at the start it would run into point
// exactly against each other.
bool doublesBack(const vdSpan& endSpan, const vdSpan& startSpan)
{
    const gePoint2 out = endSpan.GetEndTangent(true);
    const gePoint2 in = startSpan.GetStartTangent(true);
    return !out.IsUnset() && !in.IsUnset() && (out + in).LengthSquared() < kOpposedTangentsSquared;
}

// Swaps the kinds of a record and its partner after their contour was reversed.
void exchangeKinds(vdRejoinEnd* record)
{
    std::swap(record->kind, record->partner->kind);
}

// The ends of the open pieces are numbered as the sweep makes its records:
// piece k's start is 2k, its end 2k + 1.
int32_t pieceOfEnd(int32_t end)
{
    return end / 2;
}

int32_t otherEndOf(int32_t end)
{
    return end ^ 1;
}

// The ends' keys, their distances from the reference point (pointOf(k) is
// end k's point). False if one is not finite: rare, so one test after the
// loop.
template <class PointOf>
bool setEndKeys(std::vector<double>& keys, size_t count, const gePoint3& reference, const PointOf& pointOf)
{
    keys.resize(count);
    bool finite = true;
    for (size_t end = 0; end < count; ++end) {
        keys[end] = (pointOf(end) - reference).Length();
        finite &= std::isfinite(keys[end]);
    }
    return finite;
}

// The grid's points over count runs' ends (2k, 2k + 1), each run's end and
// the next one's start matched at once when within the tolerance, and taken
// into the grid as one point: pieces handed over as a walk makes them mostly
// meet the next one, so the grid takes half the points.
template <class PointOf>
void matchFollowingEnds(size_t count, double tolerance, const PointOf& pointOf, std::vector<int32_t>& match,
                        std::vector<int32_t>& gridEnds)
{
    match.assign(2 * count, -1);
    gridEnds.clear();
    for (size_t run = 0; run < count; ++run) {
        const size_t start = 2 * run;
        const size_t end = start + 1;
        if (match[start] < 0) {
            gridEnds.push_back(int32_t(start));
        }
        if (run + 1 < count && vdIsWithin(pointOf(end), pointOf(end + 1), tolerance)) {
            match[end] = int32_t(end + 1);
            match[end + 1] = int32_t(end);
        }
        gridEnds.push_back(int32_t(end));
    }
}

// Two grid points near each other (their first ends a0 and b0): each end of
// the one against each of the other, a point's second end being the next
// run's start matched with it.
template <class Meet, class SecondEnd>
void meetGridPoints(int32_t a0, int32_t b0, const Meet& meet, const SecondEnd& secondEnd)
{
    const int32_t a1 = secondEnd(a0);
    const int32_t b1 = secondEnd(b0);
    meet(a0, b0);
    if (b1 >= 0) {
        meet(a0, b1);
    }
    if (a1 >= 0) {
        meet(a1, b0);
        if (b1 >= 0) {
            meet(a1, b1);
        }
    }
}

// The pairs of an end and a start (of runs 2k, 2k + 1, matched) that the
// sweep joins: it reaches the later of the two from the earlier (keys within
// twice the tolerance) and finds them joinable. An end meeting an end, or a
// start a start, stays. False, for the sweep to settle, where a matched
// pair's keys lie farther apart.
template <class Joinable>
bool pairFollowers(size_t count, const std::vector<int32_t>& match, const std::vector<double>& keys,
                   double tolerance, const Joinable& joinable, std::vector<int32_t>& next,
                   std::vector<int32_t>& previous)
{
    next.assign(count, -1);
    previous.assign(count, -1);
    for (size_t end = 1; end < 2 * count; end += 2) {
        const int32_t start = match[end];
        if (start < 0 || (start & 1) != 0) {
            continue;
        }
        const double low = std::min(keys[end], keys[size_t(start)]);
        const double high = std::max(keys[end], keys[size_t(start)]);
        if (!(high <= low + 2.0 * tolerance)) {
            return false;
        }
        if (!joinable(end, start)) {
            continue;
        }
        next[end / 2] = start / 2;
        previous[size_t(start / 2)] = int32_t(end / 2);
    }
    return true;
}

// The sweep's order of the ends: by key, equal keys as its sort leaves them
// (the same comparisons on the same sequence give the same order).
std::vector<int32_t> sweepRanks(const std::vector<double>& keys)
{
    std::vector<std::pair<double, int32_t>> byKey;
    byKey.reserve(keys.size());
    for (size_t end = 0; end < keys.size(); ++end) {
        byKey.emplace_back(keys[end], int32_t(end));
    }
    std::sort(byKey.begin(), byKey.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<int32_t> ranks(keys.size());
    for (size_t k = 0; k < byKey.size(); ++k) {
        ranks[size_t(byKey[k].second)] = int32_t(k);
    }
    return ranks;
}

// sweepRanks of the keys of points from the reference point. Rare (keys
// that tie): kept out of line, apart from the paths it serves.
[[gnu::noinline]] std::vector<int32_t> sweepRanksOfPoints(const std::vector<gePoint3>& points,
                                                          const gePoint3& reference)
{
    std::vector<double> keys(points.size());
    for (size_t end = 0; end < points.size(); ++end) {
        keys[end] = (points[end] - reference).Length();
    }
    return sweepRanks(keys);
}

// The sweep's order of two ends: by key, equal keys by sweepRanks, made
// only when keys tie.
class SweepOrder {
public:
    explicit SweepOrder(const std::vector<double>& keys) : m_keys(keys) {}

    bool Before(int32_t a, int32_t b)
    {
        if (m_keys[size_t(a)] != m_keys[size_t(b)]) {
            return m_keys[size_t(a)] < m_keys[size_t(b)];
        }
        if (a == b) {
            return false;
        }
        if (m_ranks.empty()) {
            m_ranks = sweepRanks(m_keys);
        }
        return m_ranks[size_t(a)] < m_ranks[size_t(b)];
    }

private:
    const std::vector<double>& m_keys;
    std::vector<int32_t> m_ranks;
};

// Runs of joined pieces, of count pieces that next and previous link:
// onRun(first, last) from every piece nothing joins before, in order, then
// onRing(piece) for every ring, by its first piece in order.
template <class OnRun, class OnRing>
void walkRuns(size_t count, const std::vector<int32_t>& next, const std::vector<int32_t>& previous,
              std::vector<uint8_t>& placed, const OnRun& onRun, const OnRing& onRing)
{
    placed.assign(count, 0);
    for (int32_t piece = 0; piece < int32_t(count); ++piece) {
        if (previous[size_t(piece)] >= 0) {
            continue;
        }
        int32_t last = piece;
        placed[size_t(last)] = 1;
        while (next[size_t(last)] >= 0) {
            last = next[size_t(last)];
            placed[size_t(last)] = 1;
        }
        onRun(piece, last);
    }
    for (int32_t piece = 0; piece < int32_t(count); ++piece) {
        if (placed[size_t(piece)] != 0) {
            continue;
        }
        int32_t member = piece;
        do {
            placed[size_t(member)] = 1;
            member = next[size_t(member)];
        } while (member != piece);
        onRing(piece);
    }
}

// The pair of a ring of pieces that the sweep reaches last, by the piece
// whose end it is (the ring stays open there). The sweep joins a pair
// (piece's end, next piece's start) when it reaches the first of the two
// ends.
int32_t lastPairOfRing(int32_t piece, const std::vector<int32_t>& next, const std::vector<double>& keys,
                       SweepOrder& order)
{
    // The key of a pair: where the sweep reaches its first end.
    const auto pairKey = [&](int32_t a) {
        return std::min(keys[size_t(2 * a + 1)], keys[size_t(2 * next[size_t(a)])]);
    };
    // Whether the sweep reaches a's pair before b's, their keys given (the
    // walk keeps the one it goes on comparing with).
    const auto pairBefore = [&](int32_t a, double aKey, int32_t b, double bKey) {
        if (aKey != bKey || a == b) {
            return aKey < bKey;
        }
        const int32_t a0 = 2 * a + 1;
        const int32_t a1 = 2 * next[size_t(a)];
        const int32_t b0 = 2 * b + 1;
        const int32_t b1 = 2 * next[size_t(b)];
        return order.Before(order.Before(a0, a1) ? a0 : a1, order.Before(b0, b1) ? b0 : b1);
    };
    int32_t left = piece;
    double leftKey = pairKey(piece);
    for (int32_t member = next[size_t(piece)]; member != piece; member = next[size_t(member)]) {
        const double memberKey = pairKey(member);
        if (pairBefore(left, leftKey, member, memberKey)) {
            left = member;
            leftKey = memberKey;
        }
    }
    return left;
}

// Chains of held single spans (span k's ends are points 2k, 2k + 1): each
// chain's first span, in order. Their keys: the chains' ends (2c, 2c + 1),
// then the inner joints.
struct SpanChains {
    const std::vector<int32_t>& first;
    size_t spanCount;

    int32_t Count() const { return int32_t(first.size()); }
    int32_t LastOf(int32_t chain) const
    {
        return chain + 1 < Count() ? first[size_t(chain) + 1] - 1 : int32_t(spanCount) - 1;
    }
    // The key of the joint after a chain's inner span: spans before it less
    // the chains' last spans before it.
    size_t InnerKey(int32_t span, int32_t chain) const { return 2 * first.size() + size_t(span - chain); }
};

// The sweep's order of span ends whose keys tie, as joinPairedEnds finds
// it: from the ranks of every end's key, made only when keys tie.
class TiedEndOrder {
public:
    TiedEndOrder(const std::vector<gePoint3>& points, const gePoint3& reference)
        : m_points(points), m_reference(reference)
    {
    }

    bool RankBefore(int32_t a, int32_t b)
    {
        if (m_ranks.empty()) {
            m_ranks = sweepRanksOfPoints(m_points, m_reference);
        }
        return m_ranks[size_t(a)] < m_ranks[size_t(b)];
    }
    // Which of a pair's two ends (a span's end and the next one's start)
    // the sweep reaches first.
    int32_t FirstOfPair(int32_t span, int32_t following)
    {
        const int32_t end = 2 * span + 1;
        const int32_t start = 2 * following;
        const double endKey = (m_points[size_t(end)] - m_reference).Length();
        const double startKey = (m_points[size_t(start)] - m_reference).Length();
        if (endKey != startKey) {
            return endKey < startKey ? end : start;
        }
        return RankBefore(end, start) ? end : start;
    }

private:
    const std::vector<gePoint3>& m_points;
    const gePoint3& m_reference;
    std::vector<int32_t> m_ranks;
};

// A run of joined spans, first and last, with the key of the first's start.
struct SpanRun {
    int32_t first;
    int32_t last;
    double key;
};

// The run of a ring of chains (nextChain links them), open at the joint the
// sweep reaches last.
SpanRun ringOfChains(int32_t chain, const SpanChains& chains, const std::vector<int32_t>& nextChain,
                     const std::vector<double>& keys, TiedEndOrder& order)
{
    // The joint after span `left` (of chain leftChain, followed by span
    // leftNext), in the ring's order from its first span, as the sweep
    // reaches it.
    int32_t left = -1;
    int32_t leftChain = -1;
    int32_t leftNext = -1;
    double leftKey = 0.0;
    const auto consider = [&](int32_t span, int32_t of, int32_t following, double key) {
        const bool later =
            left < 0 || key > leftKey ||
            (key == leftKey && order.RankBefore(order.FirstOfPair(left, leftNext), order.FirstOfPair(span, following)));
        if (later) {
            left = span;
            leftChain = of;
            leftNext = following;
            leftKey = key;
        }
    };
    int32_t member = chain;
    do {
        const int32_t last = chains.LastOf(member);
        for (int32_t span = chains.first[size_t(member)]; span < last; ++span) {
            consider(span, member, span + 1, keys[chains.InnerKey(span, member)]);
        }
        const int32_t following = nextChain[size_t(member)];
        consider(last, member, chains.first[size_t(following)],
                 std::min(keys[2 * size_t(member) + 1], keys[2 * size_t(following)]));
        member = following;
    } while (member != chain);
    if (left < chains.LastOf(leftChain)) {
        return {left + 1, left, keys[chains.InnerKey(left, leftChain)]};
    }
    const int32_t following = nextChain[size_t(leftChain)];
    return {chains.first[size_t(following)], left, keys[2 * size_t(following)]};
}

// The spans' successors (for joinHeld): along each chain, and from its last
// span to the next chain's first.
void linkChainSpans(const SpanChains& chains, const std::vector<int32_t>& nextChain, std::vector<int32_t>& next)
{
    next.resize(chains.spanCount);
    for (int32_t chain = 0; chain < chains.Count(); ++chain) {
        const int32_t last = chains.LastOf(chain);
        for (int32_t span = chains.first[size_t(chain)]; span < last; ++span) {
            next[size_t(span)] = span + 1;
        }
        const int32_t following = nextChain[size_t(chain)];
        next[size_t(last)] = following >= 0 ? chains.first[size_t(following)] : -1;
    }
}

// Buckets of the ends' keys, a few reaches wide. Two ends within the
// tolerance of each other have keys within the tolerance of each other (the
// keys are distances from one point; their rounding is far below the
// tolerance while the keys are in range, see ForEachNearPair), so the grid
// points within reach of each other lie in one bucket or in two neighbours. A key
// and its point are one number and a multiply away from a bucket: cheaper
// than a cell of the plane, and pairs far apart that share a key are few.
// Buckets are folded into the slots (a bucket's number modulo their count):
// ends of buckets far apart that share a slot are only looked at in vain.
class KeyBuckets {
public:
    // Calls visit(a, b) once for every two grid points, a after b, whose
    // keys lie within reach of each other. False, midway, when a key lies
    // too far out to number its bucket. width: above twice the reach.
    template <typename Visit>
    bool ForEachNearPair(const std::vector<double>& keys, const std::vector<int32_t>& gridEnds, double width,
                         double reach, Visit&& visit)
    {
        const double perBucket = 1.0 / width;
        // Below 2^31 buckets a key's place in its bucket is rounded by less
        // than 1e-6 of a bucket, and the keys themselves by far less than
        // the reach's room above three tolerances.
        constexpr double kMostBuckets = 2147483648.0;
        const double margin = reach * perBucket + 1e-6;
        size_t size = 16;
        while (size < gridEnds.size()) {
            size *= 2;
        }
        const uint32_t mask = uint32_t(size - 1);
        // Every slot free (-1: all bytes set), cleared as bytes.
        m_heads.resize(size);
        std::memset(m_heads.data(), 0xff, size * sizeof(int32_t));
        m_next.resize(gridEnds.size());
        m_keys.resize(gridEnds.size());
        // Only the keys within reach are visited: those of buckets far
        // apart that share a slot, and most in the neighbour, are not.
        const auto visitNear = [&](int32_t point, double key, int32_t head) {
            for (int32_t other = head; other >= 0; other = m_next[size_t(other)]) {
                if (std::fabs(key - m_keys[size_t(other)]) <= reach) {
                    visit(point, other);
                }
            }
        };
        for (int32_t point = 0; point < int32_t(gridEnds.size()); ++point) {
            const double key = keys[size_t(gridEnds[size_t(point)])];
            const double scaled = key * perBucket;
            if (!(scaled < kMostBuckets)) {
                return false;
            }
            // Keys are not negative: truncation is the floor.
            const uint32_t bucket = uint32_t(int64_t(scaled));
            const double place = scaled - double(bucket);
            const uint32_t slot = bucket & mask;
            visitNear(point, key, m_heads[slot]);
            // Three distinct slots: a bucket is never looked at twice.
            if (place < margin) {
                visitNear(point, key, m_heads[(bucket - 1) & mask]);
            }
            if (place > 1.0 - margin) {
                visitNear(point, key, m_heads[(bucket + 1) & mask]);
            }
            m_keys[size_t(point)] = key;
            m_next[size_t(point)] = m_heads[slot];
            m_heads[slot] = point;
        }
        return true;
    }

private:
    std::vector<int32_t> m_heads;
    std::vector<int32_t> m_next;
    std::vector<double> m_keys;
};

// Pieces of at most this many spans are held as fields, longer ones whole.
constexpr int kHeldSpanLimit = 4;

// Key bucket width in tolerances: most grid points reach no neighbouring
// bucket.
constexpr double kBucketTolerances = 14.0;

// How far (in tolerances) the grid looks from one of its points. A point
// stands for one end, or for a piece's end and the next piece's start
// within the tolerance of it: an end within the tolerance of a member of
// one point and of another has a key less than three tolerances from each
// point's; the rest is room for the rounding of the keys.
constexpr double kJointReachTolerances = 3.5;

// A held span goes into the contour of its run (it meets the span before
// it as it did when built: every one is taken); deleted if refused.
void addHeldSpan(vdContour& contour, vdSpan*& held)
{
    if (!contour.AddSpan(held)) {
        delete held;
    }
    held = nullptr;
}

// A line or an arc of its own code (never a point: its code is neither),
// the spans the rejoiner holds as they are. The same type_info object is the
// same class: both objects are tried before either name, so neither of the
// two met at every span costs a name comparison (a call). Inline: it is
// asked once for each of an offset's pieces.
[[gnu::always_inline]] inline bool isOwnLineOrArc(const vdSpan& span)
{
    const std::type_info& kind = typeid(span);
    const bool arcObject = &kind == &typeid(vdArcSpan);
    const bool line = !arcObject && (&kind == &typeid(vdLineSpan) || kind == typeid(vdLineSpan));
    const bool arc = arcObject || (!line && kind == typeid(vdArcSpan));
    return arc ? span.IsArcKind() : (line && span.IsLineKind());
}

}  // namespace

struct vdContourRejoiner::PairedEnds {
    // Gathered from the open pieces as they come, while in step with them:
    // start and end points (2k, 2k + 1), the first and last span codes, and
    // the bounds.
    bool inStep = true;
    std::vector<gePoint3> points;
    std::vector<int32_t> codes;
    PiecesBounds bounds;

    void Note(const vdContour& piece)
    {
        points.push_back(piece.GetStartPoint());
        points.push_back(piece.GetEndPoint());
        codes.push_back(piece.GetFirstSpan()->type);
        codes.push_back(piece.GetLastSpan()->type);
        bounds.Add(piece);
    }

    void Clear(bool nowInStep)
    {
        points.clear();
        codes.clear();
        bounds.Clear();
        boxKnown = false;
        inStep = nowInStep;
    }

    // The pieces' bounds once finished, for the sweep when the pairs fail.
    bool boxKnown = false;
    geBox2 box;

    // Pieces held as their spans, lines and arcs, in the order they came:
    // put into contours in the order of the joined runs.
    struct HeldPiece {
        size_t firstSpan;
        size_t spanCount;
        int32_t id;
        double tolerance;
        GUID guid;
        vdContour* contour;  // a longer piece, held whole (owned); else null
    };
    std::vector<HeldPiece> held;
    // Owned while held (null once handed on).
    std::vector<vdSpan*> heldSpans;

    ~PairedEnds()
    {
        for (const HeldPiece& piece : held) {
            delete piece.contour;
        }
        for (vdSpan* span : heldSpans) {
            delete span;
        }
    }

    std::vector<double> keys;
    std::vector<int32_t> match;
    std::vector<int32_t> next;
    std::vector<int32_t> previous;
    std::vector<uint8_t> placed;
    // The grid's points (an end, or a piece's end standing for it and the
    // next piece's start) as their first ends.
    std::vector<int32_t> gridEnds;
    KeyBuckets grid;
    // The spans joinHeld adds together.
    std::vector<vdSpan*> batch;
    // joinChains: each chain's first held span, the points of the keys (chain
    // ends 2c and 2c + 1, then the inner joints in order), the chains'
    // successors and predecessors.
    std::vector<int32_t> chainFirst;
    std::vector<int32_t> keyPoints;
    std::vector<int32_t> nextChain;
    std::vector<int32_t> previousChain;
};


// ---------------------------------------------------------------- end records

gePoint3 vdRejoinEnd::Point() const
{
    if (contour == nullptr) {
        return {};
    }
    return kind == kEnd ? contour->GetEndPoint() : contour->GetStartPoint();
}

bool vdRejoinEnd::CanJoin(const vdRejoinEnd& other, double tolerance, bool joinLikeEnds, bool noTangentTest,
                          double& gap) const
{
    if (kind == kUsed || kind == kClosedStart || other.kind == kUsed || other.kind == kClosedStart) {
        return false;
    }
    if (!joinLikeEnds && kind == other.kind) {
        return false;
    }
    if (contour == nullptr || other.contour == nullptr || contour->IsEmpty() || other.contour->IsEmpty()) {
        return false;
    }
    const vdSpan* mine = kind == kStart ? contour->GetFirstSpan() : contour->GetLastSpan();
    const vdSpan* theirs = other.kind == kStart ? other.contour->GetFirstSpan() : other.contour->GetLastSpan();
    if (!connectingLinesPair(mine->type, theirs->type)) {
        return false;
    }
    const gePoint3 here = kind == kStart ? mine->start : mine->end;
    const gePoint3 there = other.kind == kStart ? theirs->start : theirs->end;
    if (!vdIsWithin(here, there, tolerance)) {
        return false;
    }
    if (!noTangentTest) {
        const gePoint2 myTangent = kind == kStart ? mine->GetStartTangent(true) : mine->GetEndTangent(true);
        gePoint2 theirTangent = other.kind == kStart ? theirs->GetStartTangent(true) : theirs->GetEndTangent(true);
        if (kind == other.kind) {
            theirTangent = -theirTangent;
        }
        if (!myTangent.IsUnset() && !theirTangent.IsUnset() &&
            (myTangent + theirTangent).LengthSquared() < kOpposedTangentsSquared) {
            return false;
        }
    }
    gap = (here - there).LengthSquared();
    return true;
}

bool vdRejoinEnd::Join(vdRejoinEnd* a, vdRejoinEnd* b, veEntityGroup* guidCollector)
{
    if (a->kind == kStart) {
        if (b->kind == kEnd) {
            std::swap(a, b);
        } else {
            if (!a->contour->Reverse()) {
                return false;
            }
            exchangeKinds(a);
        }
    }
    if (b->kind == kEnd) {
        if (!b->contour->Reverse()) {
            return false;
        }
        exchangeKinds(b);
    }
    // Now a is the end of the contour that runs on into b's start.
    if (guidCollector != nullptr && !b->contour->GetGuid().isNil()) {
        guidCollector->AddGuid(b->contour->GetGuid());
    }
    vdContour* joined = a->contour;
    if (!joined->Append(b->contour)) {
        return false;
    }
    vdRejoinEnd* joinedStart = a->partner;
    vdRejoinEnd* joinedEnd = b->partner;
    a->kind = kUsed;
    b->kind = kUsed;
    a->partner = b;
    b->partner = a;
    a->contour = nullptr;
    b->contour = nullptr;
    joinedEnd->contour = joined;
    joinedEnd->partner = joinedStart;
    joinedStart->partner = joinedEnd;
    if (joined->IsClosed()) {
        joinedStart->kind = kClosedStart;
        joinedEnd->kind = kUsed;
        joinedEnd->contour = nullptr;
    }
    return true;
}

// ---------------------------------------------------------------- rejoiner

vdContourRejoiner::vdContourRejoiner()
    : m_closed(std::make_unique<vdContourGroup>(true)), m_paired(std::make_unique<PairedEnds>())
{
}

vdContourRejoiner::~vdContourRejoiner()
{
    deleteEndRecords();
    for (vdContour* contour : m_open) {
        delete contour;
    }
}

void vdContourRejoiner::addOpen(vdContour* contour)
{
    if (contour->IsEmpty()) {
        delete contour;
        return;
    }
    m_open.push_back(contour);
}

void vdContourRejoiner::removeOpen(vdContour* contour)
{
    auto it = std::find(m_open.begin(), m_open.end(), contour);
    if (it != m_open.end()) {
        m_open.erase(it);
    }
}

int vdContourRejoiner::GetOpenCount() const
{
    return static_cast<int>(m_open.size() + m_paired->held.size());
}

[[gnu::flatten]] bool vdContourRejoiner::AddPiece(std::unique_ptr<vdContour>& piece)
{
    // Most pieces of an offset walk are one line or arc: taken without the
    // general checks and loops below.
    if (piece && piece->GetSpanCount() == 1 && !IsRejoining() && m_open.empty() && m_paired->inStep) {
        return addOneSpanPiece(*piece);
    }
    if (!piece || IsRejoining() || !m_open.empty() || !m_paired->inStep || piece->IsEmpty() || piece->IsPoint() ||
        piece->IsClosed() || !(piece->GetTolerance() > 0.0) || piece->IsForcedOpen() || piece->GetChainMark()) {
        return false;
    }
    PairedEnds& work = *m_paired;
    if (piece->GetSpanCount() > kHeldSpanLimit) {
        work.Note(*piece);
        work.held.push_back({0, 0, piece->GetId(), piece->GetTolerance(), piece->GetGuid(), piece.release()});
        return true;
    }
    // Only lines and arcs of their own codes are held: spans of other
    // classes go whole.
    for (const vdSpan* span : piece->GetSpans()) {
        if (!isOwnLineOrArc(*span)) {
            return false;
        }
    }
    // What Note takes from a contour.
    const vdSpan* first = piece->GetFirstSpan();
    const vdSpan* last = piece->GetLastSpan();
    work.points.push_back(first->start);
    work.points.push_back(last->end);
    work.codes.push_back(first->type);
    work.codes.push_back(last->type);
    const double tolerance = piece->GetTolerance();
    work.bounds.AddPoint(first->start);
    for (const vdSpan* span : piece->GetSpans()) {
        work.bounds.AddPoint(span->end);
        if (span->IsArcKind()) {
            work.bounds.AddArc(span->start, span->end, static_cast<const vdArcSpan*>(span)->bulge, span->type,
                               tolerance);
        }
    }
    // The spans themselves are held, taken out of the piece's contour (not
    // copied and deleted to be made again when joined), with an arc's bulge
    // as the arc's constructor keeps it.
    const size_t firstSpan = work.heldSpans.size();
    piece->TakeSpans(work.heldSpans);
    for (size_t k = firstSpan; k < work.heldSpans.size(); ++k) {
        vdSpan* span = work.heldSpans[k];
        if (span->IsArcKind()) {
            auto* arc = static_cast<vdArcSpan*>(span);
            arc->bulge = std::clamp(arc->bulge, -1.0, 1.0);
        }
    }
    // Field by field: a load that straddles fresh stores waits for them.
    PairedEnds::HeldPiece& held = work.held.emplace_back();
    held.firstSpan = firstSpan;
    held.spanCount = work.heldSpans.size() - firstSpan;
    held.id = piece->GetId();
    held.tolerance = tolerance;
    held.guid = piece->GetGuid();
    held.contour = nullptr;
    return true;
}

// Inline in AddPiece: a call for each span of a walk was a share of its cost.
[[gnu::always_inline]] inline bool vdContourRejoiner::addOneSpanPiece(vdContour& piece)
{
    vdSpan* span = piece.GetFirstSpan();
    const double tolerance = piece.GetTolerance();
    if (!(tolerance > 0.0) || piece.IsForcedOpen() || piece.GetChainMark()) {
        return false;
    }
    // Only what AddPiece holds as spans.
    if (!isOwnLineOrArc(*span)) {
        return false;
    }
    PairedEnds& work = *m_paired;
    work.points.push_back(span->start);
    work.points.push_back(span->end);
    work.codes.push_back(span->type);
    work.codes.push_back(span->type);
    work.bounds.AddPoint(span->start);
    work.bounds.AddPoint(span->end);
    const size_t firstSpan = work.heldSpans.size();
    piece.TakeSpans(work.heldSpans);
    if (span->IsArcKind()) {
        auto* held = static_cast<vdArcSpan*>(span);
        work.bounds.AddArc(held->start, held->end, held->bulge, held->type, tolerance);
        held->bulge = std::clamp(held->bulge, -1.0, 1.0);
    }
    PairedEnds::HeldPiece& held = work.held.emplace_back();
    held.firstSpan = firstSpan;
    held.spanCount = 1;
    held.id = piece.GetId();
    held.tolerance = tolerance;
    held.guid = piece.GetGuid();
    held.contour = nullptr;
    return true;
}

void vdContourRejoiner::openHeldPieces()
{
    PairedEnds& work = *m_paired;
    for (PairedEnds::HeldPiece& held : work.held) {
        if (held.contour != nullptr) {
            m_open.push_back(held.contour);
            held.contour = nullptr;
            continue;
        }
        auto contour = std::make_unique<vdContour>(held.id, held.tolerance);
        contour->SetGuid(held.guid);
        for (size_t k = held.firstSpan; k < held.firstSpan + held.spanCount; ++k) {
            addHeldSpan(*contour, work.heldSpans[k]);
        }
        m_open.push_back(contour.release());
    }
    work.held.clear();
    work.heldSpans.clear();
}

bool vdContourRejoiner::AddContour(vdContour* contour)
{
    if (contour == nullptr || IsRejoining()) {
        return false;
    }
    if (contour->IsEmpty()) {
        delete contour;
        return true;
    }
    if (!contour->IsClosed() || contour->IsPoint()) {
        // After the held pieces, in the order they came.
        openHeldPieces();
    }
    if (contour->IsPoint()) {
        m_mayHoldPoints = true;
        m_paired->inStep = false;
        addOpen(contour);
        return true;
    }
    if (!contour->IsClosed()) {
        addOpen(contour);
        if (m_paired->inStep) {
            m_paired->Note(*contour);
        }
        return true;
    }
    return m_closed->AddContour(contour);
}

void vdContourRejoiner::deleteEndRecords()
{
    // Both records of a live contour point at it: delete each contour once.
    std::set<vdContour*> held;
    for (const auto& record : m_ends) {
        if (record->contour != nullptr) {
            held.insert(record->contour);
        }
    }
    for (vdContour* contour : held) {
        delete contour;
    }
    m_ends.clear();
    m_records.clear();
}

void vdContourRejoiner::dropPointsAtEnds()
{
    if (!m_mayHoldPoints) {
        return;
    }
    std::vector<vdContour*> points;
    for (vdContour* contour : m_open) {
        if (contour->IsPoint()) {
            points.push_back(contour);
        }
    }
    for (vdContour* point : points) {
        const gePoint3 at = point->GetStartPoint();
        const double tolerance = point->GetTolerance();
        for (vdContour* other : m_open) {
            if (other != point && (isWithin2D(at, other->GetStartPoint(), tolerance) ||
                                   isWithin2D(at, other->GetEndPoint(), tolerance))) {
                removeOpen(point);
                delete point;
                break;
            }
        }
    }
}

bool vdContourRejoiner::buildEndRecords()
{
    // The group's far reference point, from bounds found without flattening
    // every arc (the same box: only arcs that cannot reach its sides are
    // passed over).
    geBox2 box = m_paired->box;
    if (!m_paired->boxKnown && !piecesBounds(m_open, box)) {
        // Every contour's own bounds, as the group's reference point takes them.
        box = geBox2();
        for (vdContour* contour : m_open) {
            box.Extend(contour->GetBounds());
        }
    }
    const gePoint2 far = vdContourGroup::FarReferencePointOf(box);
    if (far.IsUnset()) {
        return false;
    }
    const gePoint3 reference(far, 0.0);
    // Reserved whole, so that no record moves while others point at it.
    m_records.clear();
    m_records.reserve(m_open.size() * 2);
    m_ends.reserve(m_records.capacity());
    for (vdContour* contour : m_open) {
        vdRejoinEnd* start = &m_records.emplace_back();
        vdRejoinEnd* end = &m_records.emplace_back();
        start->contour = end->contour = contour;
        start->kind = vdRejoinEnd::kStart;
        end->kind = vdRejoinEnd::kEnd;
        start->key = (contour->GetStartPoint() - reference).Length();
        end->key = (contour->GetEndPoint() - reference).Length();
        start->partner = end;
        end->partner = start;
        start->guid = end->guid = contour->GetGuid();
        m_ends.push_back(start);
        m_ends.push_back(end);
    }
    m_open.clear();
    // Sorted with their keys beside them (the same comparisons, so the same
    // order), not through the pointers.
    std::vector<std::pair<double, vdRejoinEnd*>> byKey;
    byKey.reserve(m_ends.size());
    for (vdRejoinEnd* end : m_ends) {
        byKey.emplace_back(end->key, end);
    }
    std::sort(byKey.begin(), byKey.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t k = 0; k < byKey.size(); ++k) {
        m_ends[k] = byKey[k].second;
    }
    return true;
}

bool vdContourRejoiner::Rejoin(double tolerance, bool joinLikeEnds, veEntityGroup* guidCollector,
                               bool noTangentTest)
{
    if (IsRejoining()) {
        return false;
    }
    m_joinedByPairs = false;
    m_joinedByChains = false;
    if (GetOpenCount() == 1) {
        openHeldPieces();
    }
    if (GetOpenCount() > 1) {
        m_joining = true;
        const bool paired =
            !m_mayHoldPoints && !joinLikeEnds && guidCollector == nullptr && joinPairedEnds(tolerance, noTangentTest);
        if (!paired) {
            openHeldPieces();
        }
        const bool joined = paired || sweepJoin(tolerance, joinLikeEnds, guidCollector, noTangentTest);
        m_joining = false;
        m_joinedByPairs = paired;
        if (!joined) {
            m_paired->Clear(false);
            return false;
        }
        std::vector<vdContour*> stillOpen;
        stillOpen.reserve(m_open.size());
        for (vdContour* contour : m_open) {
            if (contour->Close(tolerance)) {
                m_closed->AddContour(contour);
            } else {
                stillOpen.push_back(contour);
            }
        }
        m_open.swap(stillOpen);
    } else if (m_open.size() == 1) {
        vdContour* only = m_open.front();
        if (only->Close(tolerance)) {
            m_open.clear();
            m_closed->AddContour(only);
        }
    }
    // The open set now holds joined contours: a later rejoin gathers again.
    m_paired->Clear(false);
    return true;
}

bool vdContourRejoiner::sweepJoin(double tolerance, bool joinLikeEnds, veEntityGroup* guidCollector,
                                  bool noTangentTest)
{
    dropPointsAtEnds();
    if (!buildEndRecords()) {
        return false;
    }
    const size_t count = m_ends.size();
    for (int pass = 0; pass < kMaxJoinPasses; ++pass) {
        bool joinedAny = false;
        for (size_t i = 0; i < count; ++i) {
            vdRejoinEnd* record = m_ends[i];
            if (record->kind != vdRejoinEnd::kStart && record->kind != vdRejoinEnd::kEnd) {
                continue;
            }
            const double reach = record->key + 2.0 * tolerance;
            for (size_t j = i + 1; j < count && m_ends[j]->key <= reach; ++j) {
                vdRejoinEnd* other = m_ends[j];
                if (other->kind == vdRejoinEnd::kUsed || other->kind == vdRejoinEnd::kClosedStart ||
                    other == record->partner) {
                    continue;
                }
                double gap = kNoGap;
                if (record->CanJoin(*other, tolerance, joinLikeEnds, noTangentTest, gap) && gap < kNoGap) {
                    if (!vdRejoinEnd::Join(record, other, guidCollector)) {
                        deleteEndRecords();
                        return false;
                    }
                    joinedAny = true;
                    break;
                }
            }
        }
        if (!joinedAny) {
            break;
        }
    }
    for (const auto& record : m_ends) {
        if (record->contour == nullptr) {
            continue;
        }
        if (record->kind == vdRejoinEnd::kClosedStart) {
            m_closed->AddContour(record->contour);
        } else if (record->kind == vdRejoinEnd::kStart) {
            addOpen(record->contour);
        } else {
            continue;
        }
        record->partner->contour = nullptr;
        record->contour = nullptr;
    }
    m_ends.clear();
    m_records.clear();
    return true;
}

bool vdContourRejoiner::joinPairedEnds(double tolerance, bool noTangentTest)
{
    if (!(tolerance > 0.0) || !std::isfinite(tolerance)) {
        return false;
    }
    // The sweep's keys, from the same reference point.
    // The pieces are the held ones, or else the open contours.
    PairedEnds& work = *m_paired;
    const bool heldPieces = !work.held.empty();
    if (heldPieces && !m_open.empty()) {
        return false;
    }
    const size_t pieceCount = heldPieces ? work.held.size() : m_open.size();
    if (!work.inStep || work.points.size() != 2 * pieceCount) {
        if (heldPieces) {
            return false;
        }
        work.Clear(true);
        for (const vdContour* piece : m_open) {
            work.Note(*piece);
        }
    }
    // Whether a piece's end and another's start double back, on the spans
    // of the open contours or held.
    auto pieceDoublesBack = [&](int32_t from, int32_t to) {
        if (!heldPieces) {
            return doublesBack(*m_open[size_t(from)]->GetLastSpan(), *m_open[size_t(to)]->GetFirstSpan());
        }
        const PairedEnds::HeldPiece& fromPiece = work.held[size_t(from)];
        const PairedEnds::HeldPiece& toPiece = work.held[size_t(to)];
        const vdSpan* last = fromPiece.contour != nullptr
                                 ? fromPiece.contour->GetLastSpan()
                                 : work.heldSpans[fromPiece.firstSpan + fromPiece.spanCount - 1];
        const vdSpan* first =
            toPiece.contour != nullptr ? toPiece.contour->GetFirstSpan() : work.heldSpans[toPiece.firstSpan];
        return doublesBack(*last, *first);
    };
    geBox2 box;
    if (!work.bounds.Finish(box)) {
        return false;
    }
    work.box = box;
    work.boxKnown = true;
    const gePoint2 far = vdContourGroup::FarReferencePointOf(box);
    if (far.IsUnset()) {
        return false;
    }
    const gePoint3 reference(far, 0.0);
    if (heldPieces && noTangentTest && joinChains(reference, tolerance)) {
        m_joinedByChains = true;
        return true;
    }
    const size_t endCount = 2 * pieceCount;
    const std::vector<gePoint3>& points = work.points;
    std::vector<double>& keys = work.keys;
    const auto pointOf = [&points](size_t end) -> const gePoint3& { return points[end]; };
    if (!setEndKeys(keys, endCount, reference, pointOf)) {
        return false;
    }

    // Each end's one other end within the tolerance (its own piece's other
    // end aside): a second one, or a one-sided pair, is the sweep's to settle.
    std::vector<int32_t>& match = work.match;
    std::vector<int32_t>& gridEnds = work.gridEnds;
    matchFollowingEnds(pieceCount, tolerance, pointOf, match, gridEnds);
    const double reach = kJointReachTolerances * tolerance;
    bool single = true;
    // An end met within the tolerance by an end of another grid point.
    const auto meet = [&](int32_t a, int32_t b) {
        if (b == otherEndOf(a) || !vdIsWithin(points[size_t(a)], points[size_t(b)], tolerance)) {
            return;
        }
        single = single && match[size_t(a)] < 0 && match[size_t(b)] < 0;
        match[size_t(a)] = b;
        match[size_t(b)] = a;
    };
    // A point's ends: its first, and the next piece's start it was matched with.
    const auto secondEnd = [&](int32_t first) {
        return (first & 1) != 0 && match[size_t(first)] == first + 1 ? first + 1 : -1;
    };
    const auto meetPoints = [&](int32_t a, int32_t b) {
        meetGridPoints(gridEnds[size_t(a)], gridEnds[size_t(b)], meet, secondEnd);
    };
    const bool inRange = work.grid.ForEachNearPair(keys, gridEnds, kBucketTolerances * tolerance, reach, meetPoints);
    if (!inRange || !single) {
        return false;
    }

    // The pieces' pairs; joinable is CanJoin on an end and a start already
    // within the tolerance.
    std::vector<int32_t>& next = work.next;
    std::vector<int32_t>& previous = work.previous;
    const auto joinable = [&](size_t end, int32_t start) {
        return connectingLinesPair(work.codes[end], work.codes[size_t(start)]) &&
               (noTangentTest || !pieceDoublesBack(int32_t(end / 2), pieceOfEnd(start)));
    };
    if (!pairFollowers(pieceCount, match, keys, tolerance, joinable, next, previous)) {
        return false;
    }

    // Runs of joined pieces, first and last: from every piece nothing joins
    // before, then the rings. A ring stays open at the pair the sweep
    // reaches last (its two ends are then one contour's).
    struct Run {
        int32_t first;
        int32_t last;
    };
    std::vector<Run> runs;
    SweepOrder order(keys);
    walkRuns(
        pieceCount, next, previous, work.placed, [&](int32_t first, int32_t last) { runs.push_back({first, last}); },
        [&](int32_t piece) {
            const int32_t left = lastPairOfRing(piece, next, keys, order);
            runs.push_back({next[size_t(left)], left});
        });

    // The contours as the sweep leaves them: in the order of their starts'
    // records, each the first piece's with the others appended in turn.
    std::sort(runs.begin(), runs.end(),
              [&](const Run& a, const Run& b) { return order.Before(2 * a.first, 2 * b.first); });
    std::vector<vdContour*> open;
    open.reserve(runs.size());
    for (const Run& run : runs) {
        vdContour* joined = heldPieces ? joinHeld(run.first, run.last, next) : m_open[size_t(run.first)];
        // Distinct non-empty pieces: every append succeeds.
        for (int32_t piece = run.first; !heldPieces && piece != run.last;) {
            piece = next[size_t(piece)];
            joined->Append(m_open[size_t(piece)]);
        }
        placeJoined(joined, run.first != run.last, open);
    }
    m_open.swap(open);
    work.held.clear();
    work.heldSpans.clear();
    return true;
}

bool vdContourRejoiner::joinChains(const gePoint3& reference, double tolerance)
{
    PairedEnds& work = *m_paired;
    const size_t heldCount = work.held.size();
    const std::vector<gePoint3>& points = work.points;
    const std::vector<int32_t>& codes = work.codes;
    // Chains: a span joins the one before when it starts exactly where that
    // one ends and the sweep would join the two (the same point has the same
    // key, no tangents are tested). The joints between them are the inner
    // joints; the pairs are then looked for only among the chains' ends.
    std::vector<int32_t>& chainFirst = work.chainFirst;
    chainFirst.clear();
    size_t innerJoints = 0;
    for (size_t span = 0; span < heldCount; ++span) {
        const PairedEnds::HeldPiece& held = work.held[span];
        if (held.contour != nullptr || held.spanCount != 1) {
            return false;
        }
        if (span > 0) {
            const gePoint3& end = points[2 * span - 1];
            const gePoint3& start = points[2 * span];
            if (end.x == start.x && end.y == start.y && end.z == start.z &&
                connectingLinesPair(codes[2 * span - 1], codes[2 * span])) {
                ++innerJoints;
                continue;
            }
        }
        chainFirst.push_back(int32_t(span));
    }
    if (innerJoints == 0) {
        return false;
    }
    const SpanChains chains{chainFirst, heldCount};
    const int32_t chainCount = chains.Count();
    const size_t chainEnds = 2 * size_t(chainCount);

    // The keys of the chains' ends and inner joints.
    std::vector<int32_t>& at = work.keyPoints;
    at.resize(chainEnds + innerJoints);
    for (int32_t chain = 0; chain < chainCount; ++chain) {
        const int32_t first = chainFirst[size_t(chain)];
        const int32_t last = chains.LastOf(chain);
        at[2 * size_t(chain)] = 2 * first;
        at[2 * size_t(chain) + 1] = 2 * last + 1;
        for (int32_t span = first; span < last; ++span) {
            at[chains.InnerKey(span, chain)] = 2 * span + 1;
        }
    }
    std::vector<double>& keys = work.keys;
    const auto pointOf = [&points, &at](size_t key) -> const gePoint3& { return points[size_t(at[key])]; };
    if (!setEndKeys(keys, at.size(), reference, pointOf)) {
        return false;
    }

    // The grid as joinPairedEnds makes it: a chain's end and the next
    // chain's start within the tolerance are one point, every inner joint
    // is one. An inner joint within the tolerance of any other point meets
    // a third end there (of a span other than its own two): the sweep's.
    std::vector<int32_t>& match = work.match;
    std::vector<int32_t>& gridEnds = work.gridEnds;
    matchFollowingEnds(size_t(chainCount), tolerance, pointOf, match, gridEnds);
    for (size_t k = chainEnds; k < at.size(); ++k) {
        gridEnds.push_back(int32_t(k));
    }
    bool single = true;
    const auto meet = [&](int32_t a, int32_t b) {
        const bool within = vdIsWithin(pointOf(size_t(a)), pointOf(size_t(b)), tolerance);
        if (size_t(a) >= chainEnds || size_t(b) >= chainEnds) {
            single = single && !within;
            return;
        }
        // A span's own two ends never meet; a longer chain's do.
        const bool oneSpan = chainFirst[size_t(a / 2)] == chains.LastOf(a / 2);
        if (!within || (b == otherEndOf(a) && oneSpan)) {
            return;
        }
        single = single && match[size_t(a)] < 0 && match[size_t(b)] < 0;
        match[size_t(a)] = b;
        match[size_t(b)] = a;
    };
    const auto secondEnd = [&](int32_t first) {
        return size_t(first) < chainEnds && (first & 1) != 0 && match[size_t(first)] == first + 1 ? first + 1 : -1;
    };
    const auto meetPoints = [&](int32_t a, int32_t b) {
        meetGridPoints(gridEnds[size_t(a)], gridEnds[size_t(b)], meet, secondEnd);
    };
    const double reach = kJointReachTolerances * tolerance;
    const bool inRange = work.grid.ForEachNearPair(keys, gridEnds, kBucketTolerances * tolerance, reach, meetPoints);
    if (!inRange || !single) {
        return false;
    }

    // The chains' pairs, as joinPairedEnds finds the spans'.
    std::vector<int32_t>& nextChain = work.nextChain;
    std::vector<int32_t>& previousChain = work.previousChain;
    const auto joinable = [&](size_t end, int32_t start) {
        return connectingLinesPair(codes[size_t(at[end])], codes[size_t(at[size_t(start)])]);
    };
    if (!pairFollowers(size_t(chainCount), match, keys, tolerance, joinable, nextChain, previousChain)) {
        return false;
    }

    // Runs of spans: from every chain nothing joins before, then the rings,
    // each open at the joint the sweep reaches last.
    std::vector<SpanRun> runs;
    TiedEndOrder order(points, reference);
    walkRuns(
        size_t(chainCount), nextChain, previousChain, work.placed,
        [&](int32_t chain, int32_t last) {
            runs.push_back({chainFirst[size_t(chain)], chains.LastOf(last), keys[2 * size_t(chain)]});
        },
        [&](int32_t chain) { runs.push_back(ringOfChains(chain, chains, nextChain, keys, order)); });
    // One total order (keys, then the sweep's order of equal keys): the
    // same sequence whatever the sort.
    std::sort(runs.begin(), runs.end(), [&](const SpanRun& a, const SpanRun& b) {
        return a.key != b.key ? a.key < b.key : order.RankBefore(2 * a.first, 2 * b.first);
    });

    // From here on nothing fails.
    std::vector<int32_t>& next = work.next;
    linkChainSpans(chains, nextChain, next);
    std::vector<vdContour*> open;
    open.reserve(runs.size());
    for (const SpanRun& run : runs) {
        vdContour* joined = joinHeld(run.first, run.last, next);
        placeJoined(joined, run.first != run.last, open);
    }
    m_open.swap(open);
    work.held.clear();
    work.heldSpans.clear();
    return true;
}

void vdContourRejoiner::placeJoined(vdContour* joined, bool severalPieces, std::vector<vdContour*>& open)
{
    // The sweep tests the closing after each join; only its last can close.
    if (severalPieces && joined->IsClosed()) {
        m_closed->AddContour(joined);
    } else {
        open.push_back(joined);
    }
}

vdContour* vdContourRejoiner::joinHeld(int32_t first, int32_t last, const std::vector<int32_t>& next)
{
    // As Append makes the run of the first piece's contour: the lowest id,
    // the first piece's tolerance and GUID, each join halfway between the ends.
    PairedEnds& work = *m_paired;
    PairedEnds::HeldPiece& head = work.held[size_t(first)];
    std::unique_ptr<vdContour> joined(head.contour);
    head.contour = nullptr;
    // Made here from held lines and arcs: a one-span piece's span that meets
    // the last span taken is one AddSpan would take too. Such spans are
    // added together (one by one, the adding was much of a join's cost).
    const bool madeHere = !joined;
    if (madeHere) {
        joined = std::make_unique<vdContour>(head.id, head.tolerance);
        joined->SetGuid(head.guid);
    }
    std::vector<vdSpan*>& batch = work.batch;
    batch.clear();
    const auto addBatch = [&] {
        const size_t taken = joined->AddSpans(batch.data(), batch.size());
        // Every span was seen to meet the one before it: none is left.
        for (size_t k = taken; k < batch.size(); ++k) {
            delete batch[k];
        }
        batch.clear();
    };
    // The contour's last span once the batch is added.
    const auto lastSpan = [&] { return batch.empty() ? joined->GetLastSpan() : batch.back(); };
    for (int32_t piece = first;; piece = next[size_t(piece)]) {
        PairedEnds::HeldPiece& held = work.held[size_t(piece)];
        if (piece != first && held.contour != nullptr) {
            addBatch();
            joined->Append(held.contour);
            held.contour = nullptr;
        } else if (piece != first || joined->IsEmpty()) {
            // The joint set on two held spans: they meet (at one finite
            // point, the keys being finite) without a test.
            bool jointSet = false;
            if (piece != first) {
                vdSpan* back = lastSpan();
                vdSpan* front = work.heldSpans[held.firstSpan];
                const gePoint3 joint = gePointMidpoint(back->end, front->start);
                // A held span is a line or an arc, whose ends are plain
                // fields: set without a virtual call. The last span of a
                // contour held whole may be of any class.
                if (batch.empty()) {
                    back->SetEnd(joint);
                } else {
                    back->end = joint;
                    jointSet = true;
                }
                front->start = joint;
                joined->SetId(std::min(joined->GetId(), held.id));
            }
            vdSpan*& only = work.heldSpans[held.firstSpan];
            const vdSpan* previous = lastSpan();
            if (madeHere && held.spanCount == 1 &&
                (previous == nullptr || jointSet ||
                 vdIsWithin(only->start, previous->end, joined->GetTolerance()))) {
                batch.push_back(only);
                only = nullptr;
            } else {
                addBatch();
                for (size_t k = held.firstSpan; k < held.firstSpan + held.spanCount; ++k) {
                    addHeldSpan(*joined, work.heldSpans[k]);
                }
            }
        }
        if (piece == last) {
            break;
        }
    }
    addBatch();
    return joined.release();
}

std::unique_ptr<vdContourGroup> vdContourRejoiner::TakeResult()
{
    deleteEndRecords();
    openHeldPieces();
    std::unique_ptr<vdContourGroup> result = std::move(m_closed);
    for (vdContour* contour : m_open) {
        result->AddContour(contour);
    }
    m_open.clear();
    m_closed = std::make_unique<vdContourGroup>(true);
    m_mayHoldPoints = false;
    m_paired->Clear(true);
    return result;
}
