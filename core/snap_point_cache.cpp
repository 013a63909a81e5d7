/*
 * Lists the points of a contour that the cursor can snap to and finds the one nearest a given
 * point. A search fills the list when it is not valid, so after Invalidate the next search pays
 * for the rebuild and later ones reuse it. The order of the records matters: the search takes
 * record 0 to be the centroid and tests it apart from the rest.
 */
#include "core/snap_point_cache.h"

#include <algorithm>
#include <new>

#include "core/contour.h"

bool vdSnapPointCache::Build()
{
    m_valid = false;
    size_t count = 1;
    const bool isPoint = m_owner->IsPoint();
    if (!isPoint) {
        // Counts every record first, so the loops below only fill them in. A closed contour of
        // four spans with one mid snap each needs 1 + 4 + 4 = 9, an open one 10.
        count = static_cast<size_t>(m_owner->GetSpanCount()) + 1 + (m_owner->IsClosed() ? 0 : 1);
        for (const vdSpan* span : m_owner->GetSpans()) {
            count += static_cast<size_t>(std::max(0, span->GetMidSnapCount()));
        }
    }
    try {
        m_points.assign(count, vdSnapPoint{});
    } catch (const std::bad_alloc&) {
        // m_valid is still false here, so the next search tries to build again.
        m_points.clear();
        return false;
    }
    gePoint2 centroid = m_owner->GetCentroid();
    m_points[0] = vdSnapPoint{vdSnapCentroid, centroid.x, centroid.y};
    size_t next = 1;
    if (!isPoint) {
        const double tolerance = m_owner->GetTolerance() * 10;
        for (const vdSpan* span : m_owner->GetSpans()) {
            m_points[next++] = vdSnapPoint{vdSnapNode, span->start.x, span->start.y};
            const int mids = span->GetMidSnapCount();
            for (int i = 0; i < mids; ++i) {
                span->GetMidSnapPoint(i, tolerance, m_points[next++]);
            }
        }
        if (!m_owner->IsClosed()) {
            gePoint3 end = m_owner->GetEndPoint();
            m_points[next++] = vdSnapPoint{vdSnapNode, end.x, end.y};
        }
    }
    m_valid = true;
    return true;
}

const vdSnapPoint* vdSnapPointCache::FindNearest(const gePoint2& point, double maxDistance,
                                                 bool allowNodes, bool allowMidPoints,
                                                 bool allowArcCentres, bool allowCentroid)
{
    if (!m_valid && !Build()) {
        return nullptr;
    }
    if (m_points.empty()) {
        return nullptr;
    }
    // Squares are compared, so no root is needed: with maxDistance 5, a record 3 across and 4 up
    // gives 25, which is not below the limit.
    const double limit = maxDistance * maxDistance;
    auto distanceSquared = [&](const vdSnapPoint& snap) {
        double dx = snap.x - point.x;
        double dy = snap.y - point.y;
        return dx * dx + dy * dy;
    };
    if (allowCentroid && distanceSquared(m_points[0]) < limit) {
        return &m_points[0];
    }
    const vdSnapPoint* best = nullptr;
    double bestDistance = limit;
    for (size_t i = 1; i < m_points.size(); ++i) {
        const vdSnapPoint& snap = m_points[i];
        if ((snap.kind == vdSnapNode && !allowNodes) ||
            (snap.kind == vdSnapMidPoint && !allowMidPoints) ||
            (snap.kind == vdSnapArcCentre && !allowArcCentres)) {
            continue;
        }
        double squared = distanceSquared(snap);
        if (squared < bestDistance) {
            bestDistance = squared;
            best = &snap;
        }
    }
    // Points into m_points, so it must not be kept past the next Build.
    return best;
}
