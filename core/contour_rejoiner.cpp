#include "core/contour_rejoiner.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "core/arc_span.h"
#include "core/box2.h"
#include "core/entity_group.h"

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
double arcReach(const vdSpan& span, double bulge)
{
    const double halfChord = 0.5 * std::hypot(span.end.x - span.start.x, span.end.y - span.start.y);
    const double sagitta = std::fabs(halfChord * bulge);
    const double radius = (sagitta * sagitta + halfChord * halfChord) / (2.0 * sagitta);
    const double reach = std::fabs(bulge) <= 1.0 ? sagitta : 2.0 * radius;
    const double magnitude = std::fabs(span.start.x) + std::fabs(span.start.y) + radius + halfChord;
    return reach + 1e-12 * magnitude + 1e-300;
}

// The bounds of the open pieces as the group's reference point takes them
// (every contour's flattened points), without flattening the arcs that
// cannot reach beyond the box of the span ends. False when a point is not
// finite: the group then answers itself.
bool piecesBounds(const std::vector<vdContour*>& pieces, geBox2& box)
{
    std::vector<std::pair<const vdSpan*, double>> arcs;
    auto add = [&box](const gePoint3& p) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return false;
        box.Extend(p.x, p.y);
        return true;
    };
    struct Flattening {
        geBox2* box;
        bool finite = true;
    };
    auto flatten = [](const vdSpan& span, double tolerance, geBox2& into) {
        Flattening walk{&into};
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
        return walk.finite;
    };
    for (vdContour* contour : pieces) {
        if (contour->IsEmpty())
            continue;
        if (!add(contour->GetFirstSpan()->start))
            return false;
        if (contour->IsPoint())
            continue;
        for (const vdSpan* span : contour->GetSpans()) {
            if (span->IsLineKind()) {
                if (!add(span->end))
                    return false;
                continue;
            }
            const auto* arc = span->IsArcKind() ? dynamic_cast<const vdArcSpan*>(span) : nullptr;
            if (arc != nullptr) {
                if (!add(span->end))
                    return false;
                arcs.emplace_back(span, contour->GetTolerance());
            } else if (!flatten(*span, contour->GetTolerance(), box)) {
                return false;
            }
        }
    }
    for (const auto& [span, tolerance] : arcs) {
        const double reach = arcReach(*span, static_cast<const vdArcSpan*>(span)->bulge);
        const bool inside = std::min(span->start.x, span->end.x) - reach >= box.minX &&
                            std::max(span->start.x, span->end.x) + reach <= box.maxX &&
                            std::min(span->start.y, span->end.y) - reach >= box.minY &&
                            std::max(span->start.y, span->end.y) + reach <= box.maxY;
        if (!inside && !flatten(*span, tolerance, box))
            return false;
    }
    return true;
}

// Swaps the kinds of a record and its partner after their contour was reversed.
void exchangeKinds(vdRejoinEnd* record)
{
    std::swap(record->kind, record->partner->kind);
}

}  // namespace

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
    : m_closed(std::make_unique<vdContourGroup>(true))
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

bool vdContourRejoiner::AddContour(vdContour* contour)
{
    if (contour == nullptr || IsRejoining()) {
        return false;
    }
    if (contour->IsPoint()) {
        m_mayHoldPoints = true;
        addOpen(contour);
        return true;
    }
    if (!contour->IsClosed()) {
        addOpen(contour);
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
    geBox2 box;
    if (!piecesBounds(m_open, box)) {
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
    if (m_open.size() > 1) {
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
    return true;
}

std::unique_ptr<vdContourGroup> vdContourRejoiner::TakeResult()
{
    deleteEndRecords();
    std::unique_ptr<vdContourGroup> result = std::move(m_closed);
    for (vdContour* contour : m_open) {
        result->AddContour(contour);
    }
    m_open.clear();
    m_closed = std::make_unique<vdContourGroup>(true);
    m_mayHoldPoints = false;
    return result;
}
