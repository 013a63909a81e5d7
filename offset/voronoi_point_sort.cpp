// Sorting of the engine's point sites with merging of exact duplicates, and
// the per-point lists of uses that let segment and arc ends follow their
// points to new indices.

#include <algorithm>
#include <cfloat>

#include "offset/voronoi_engine.h"

namespace {

// Sorts the point sites by x, then y, folds points at exactly equal positions into one, and
// rewrites the segment and arc ends to the new indices. A table of uses, with one linked list per
// point, is built before the points move, walked by old index while they are compacted, and
// released once the segments are cleaned up. The same table serves redirects of a single point
// before sorting; after sorting, a redirect only requests a restart.
void addUse(int32_t point, int32_t site, int32_t kind)
{
    vdArray<vdPointUse>& uses = vdEngine.pointUses;
    // A point's first use lives in its own slot, so the slot number doubles as the list head.
    // Later uses are appended behind the slots and linked in right after the head: with 10 points,
    // three uses of point 4 land at 4, 10 and 11 and are walked as 4, 11, 10.
    if (uses[point].kind == vdUseNone) {
        uses[point] = vdPointUse{site, kind, -1};
        return;
    }
    const int32_t index = uses.append(vdPointUse{site, kind, uses[point].next}, vdTableGrowth);
    uses[point].next = index;
}

void renumberUse(const vdPointUse& use, int32_t newIndex)
{
    vdEngineState& e = vdEngine;
    switch (use.kind) {
    case vdUseSegmentStart: e.segments[use.site].start = newIndex; break;
    case vdUseSegmentEnd: e.segments[use.site].end = newIndex; break;
    case vdUseArcStart: e.arcs[use.site].start = newIndex; break;
    case vdUseArcEnd: e.arcs[use.site].end = newIndex; break;
    default: break;
    }
}

// Renumbers every use in the list of `point` to `newIndex`.
void renumberUses(int32_t point, int32_t newIndex)
{
    const vdArray<vdPointUse>& uses = vdEngine.pointUses;
    if (uses[point].kind == vdUseNone)
        return;
    for (int32_t index = point; index >= 0; index = uses[index].next)
        renumberUse(uses[index], newIndex);
}

int32_t arcRecordCount()
{
    return vdEngine.arcsReplaced ? vdEngine.rememberedArcCount : vdEngine.arcs.count;
}

bool lessByPosition(const vdPointSite& p, const vdPointSite& q)
{
    return p.x < q.x || (p.x == q.x && p.y < q.y);
}

bool samePosition(const vdPointSite& p, const vdPointSite& q)
{
    return p.x == q.x && p.y == q.y;
}

}  // namespace

// With `storeOwnIndex`, each point carries its current index in `incidentEdge`, the one way to
// tell after the sort which list belongs to it. Slots below the point count must all be reset
// before the first use is added.
void vdBuildPointUses(int32_t segmentCount, int32_t arcCount, bool storeOwnIndex)
{
    vdEngineState& e = vdEngine;
    const int32_t pointCount = e.points.count;
    e.pointUses.reserve(pointCount + segmentCount + arcCount);
    e.pointUses.count = pointCount;
    for (int32_t i = 0; i < pointCount; ++i) {
        e.pointUses[i] = vdPointUse{-1, vdUseNone, -1};
        if (storeOwnIndex)
            e.points[i].incidentEdge = i;
    }
    for (int32_t s = 0; s < segmentCount; ++s) {
        addUse(e.segments[s].start, s, vdUseSegmentStart);
        addUse(e.segments[s].end, s, vdUseSegmentEnd);
    }
    for (int32_t a = 0; a < arcCount; ++a) {
        addUse(e.arcs[a].start, a, vdUseArcStart);
        addUse(e.arcs[a].end, a, vdUseArcEnd);
    }
    e.usesBuilt = true;
}

void vdFreePointUses()
{
    vdEngine.pointUses.release();
    vdEngine.usesBuilt = false;
}

bool vdPointsSorted()
{
    return vdEngine.pointsSorted;
}

void vdRedirectPoint(int32_t from, int32_t to)
{
    vdEngineState& e = vdEngine;
    if (from == to)
        return;
    if (e.pointsSorted) {
        // Indices were renumbered since the table was made: start over.
        e.restartRequested = true;
        return;
    }
    if (!e.usesBuilt)
        vdBuildPointUses(e.segments.count, arcRecordCount(), false);
    renumberUses(from, to);
}

vdSortRemoved vdSortSites(int32_t sortOption)
{
    vdEngineState& e = vdEngine;
    vdSortRemoved removed;
    // The first call gives the four bounding points extreme coordinates, so that sorting leaves
    // them in the first two and last two slots. With option 0 that call stops here, leaving the
    // points unsorted.
    if (!e.trailingBoundingPointsAdded) {
        e.points[0].x = -DBL_MAX;
        e.points[0].y = -DBL_MAX;
        e.points[1].x = -DBL_MAX;
        e.points[1].y = DBL_MAX;
        vdAddPoint(DBL_MAX, -DBL_MAX);
        vdAddPoint(DBL_MAX, DBL_MAX);
        e.trailingBoundingPointsAdded = true;
        if (sortOption == 0) {
            e.pointsSorted = false;
            return removed;
        }
    }
    e.isolatedPoints = false;
    const int32_t arcCount = arcRecordCount();
    const bool hasLinearSites = e.segments.count > 0 || arcCount > 0;
    // This must precede the sort, because the lists are keyed by the unsorted indices.
    if (hasLinearSites)
        vdBuildPointUses(e.segments.count, arcCount, true);

    const int32_t oldCount = e.points.count;
    std::sort(e.points.data, e.points.data + oldCount, lessByPosition);
    e.pointsSorted = true;

    int32_t kept = 0;
    if (!hasLinearSites) {
        for (int32_t i = 0; i < oldCount; ++i) {
            const vdPointSite& p = e.points[i];
            // The first point is kept unconditionally, so `kept - 1` is valid from then on.
            if (i > 0 && (p.duplicate || samePosition(p, e.points[kept - 1])))
                continue;
            e.points[kept++] = p;
        }
        e.isolatedPoints = true;
    } else {
        for (int32_t i = 0; i < oldCount; ++i) {
            vdPointSite p = e.points[i];
            const int32_t former = p.incidentEdge;
            p.incidentEdge = -1;
            if (p.duplicate)
                continue;
            if (kept == 0 || !samePosition(p, e.points[kept - 1]))
                e.points[kept++] = p;
            // Whether the point was stored or matched its predecessor, `kept - 1` is now its
            // index. Sorted points A, B, B become 0, 1, 1, so uses of both B records end at 1.
            renumberUses(former, kept - 1);
            // Bounding points have no uses by design and must not count as isolated.
            const bool boundingSlot = i < 2 || i >= oldCount - 2;
            if (e.pointUses[former].kind == vdUseNone && !boundingSlot)
                e.isolatedPoints = true;
        }
    }
    e.points.count = kept;
    removed.points = oldCount - kept;

    int32_t s = 0;
    while (s < e.segments.count) {
        if (e.segments[s].start == e.segments[s].end) {
            // The last segment fills the gap and `s` stays put, so the moved one is tested too.
            e.segments[s] = e.segments[e.segments.count - 1];
            --e.segments.count;
            ++removed.segments;
        } else {
            ++s;
        }
    }
    if (sortOption != 0 && e.segments.count > 1) {
        // The key ignores direction: 7 to 3 and 3 to 7 both give (3, 7). The stable sort lets the
        // one standing first survive.
        auto key = [](const vdSegmentSite& segment) {
            return std::pair(std::min(segment.start, segment.end), std::max(segment.start, segment.end));
        };
        std::stable_sort(e.segments.data, e.segments.data + e.segments.count,
                         [&](const vdSegmentSite& a, const vdSegmentSite& b) { return key(a) < key(b); });
        int32_t unique = 0;
        for (int32_t i = 0; i < e.segments.count; ++i) {
            if (unique > 0 && key(e.segments[i]) == key(e.segments[unique - 1]))
                continue;
            e.segments[unique++] = e.segments[i];
        }
        removed.segments += e.segments.count - unique;
        e.segments.count = unique;
    }
    vdFreePointUses();
    return removed;
}
