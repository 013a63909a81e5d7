// Diagram passes of the Voronoi computation: the initial diagram of the
// bounding points, the random insertion order, the restart counter and the
// progress hook, and the passes that add nodes of interest.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "offset/voronoi_engine.h"
#include "offset/voronoi_region_walk.h"
#include "offset/voronoi_tolerances.h"

// ---------------------------------------------------------------- restarts and progress

void vdResetRestarts()
{
    vdEngine.restartCount = 0;
    vdEngine.restartRequested = false;
}

void vdSetRestartCount(int32_t n)
{
    vdEngine.restartCount = n;
}

void vdRunProgressHook()
{
    vdEngineState& e = vdEngine;
    if (e.progressHook == nullptr)
        return;
    if (--e.progressCountdown >= 0)
        return;
    e.progressCountdown = e.progressInterval;
    if (e.progressHook(e.progressUser, -1) == 0) {
        // Cancel: the next call of the restart loop exceeds the limit.
        e.restartRequested = true;
        e.restartCount = vdCancelRestartCount;
    }
}

// ---------------------------------------------------------------- random order

namespace {

// The points of a diagram of points only, and the segments of any diagram,
// go in in a biased randomised insertion order: the random order is drawn as
// always, then cut into rounds that double in size (the last half, the
// quarter before it, ...), and each round is sorted along a Hilbert curve (a
// segment by its midpoint). The rounds keep the expected conflict regions
// small, as a wholly random order does; the curve makes consecutive
// insertions work on neighbouring records, which a random order never does.
// Points beside segments keep the plain random order: their record numbers
// decide where an offset's contour starts.

// Rounds smaller than this are not split further.
constexpr int32_t kFirstRoundSize = 64;
// The Hilbert curve's grid: 2^32 cells across the points' box, so that even
// a tight cluster of points is spread along the curve rather than left in
// one cell in random order.
constexpr int kHilbertOrder = 32;
static_assert(kHilbertOrder % 4 == 0 && kHilbertOrder <= 32);

// The curve four levels at a time. At each level the quadrant bits (x, y)
// are read through the transformation so far (coordinates swapped, both
// complemented); the quadrant's digit is (3 x) ^ y; a quadrant with y = 0
// swaps the coordinates below it, and complements them as well when x = 1.
// Entry [state][x bits << 4 | y bits]: the four digits in the low byte, the
// state after them above it (state bit 0 swapped, bit 1 complemented).
struct HilbertTable {
    uint16_t entry[4][256];
};

HilbertTable makeHilbertTable()
{
    HilbertTable table{};
    for (uint32_t state = 0; state < 4; ++state) {
        for (uint32_t bits = 0; bits < 256; ++bits) {
            uint32_t current = state;
            uint32_t digits = 0;
            for (int level = 3; level >= 0; --level) {
                uint32_t rx = (bits >> (4 + level)) & 1;
                uint32_t ry = (bits >> level) & 1;
                if (current & 2) {
                    rx ^= 1;
                    ry ^= 1;
                }
                if (current & 1)
                    std::swap(rx, ry);
                digits = digits << 2 | ((3 * rx) ^ ry);
                if (ry == 0)
                    current ^= rx == 1 ? 3 : 1;
            }
            table.entry[state][bits] = static_cast<uint16_t>(digits | current << 8);
        }
    }
    return table;
}

uint64_t hilbertIndex(uint32_t x, uint32_t y)
{
    static const HilbertTable table = makeHilbertTable();
    uint64_t index = 0;
    uint32_t state = 0;
    for (int shift = kHilbertOrder - 4; shift >= 0; shift -= 4) {
        const uint16_t entry = table.entry[state][((x >> shift) & 15) << 4 | ((y >> shift) & 15)];
        index = index << 8 | (entry & 0xff);
        state = entry >> 8;
    }
    return index;
}

struct SitePosition {
    double x, y;
};

// Sorts each round of order[0 .. size) along the curve; ties keep their
// random order. positionOf(site) is where a site lies on the curve's grid.
template <typename PositionOf>
void sortRoundsAlongCurve(int32_t* order, int32_t size, PositionOf positionOf)
{
    double minX = 0;
    double minY = 0;
    double maxX = 0;
    double maxY = 0;
    for (int32_t i = 0; i < size; ++i) {
        const SitePosition p = positionOf(order[i]);
        if (i == 0 || p.x < minX)
            minX = p.x;
        if (i == 0 || p.y < minY)
            minY = p.y;
        if (i == 0 || p.x > maxX)
            maxX = p.x;
        if (i == 0 || p.y > maxY)
            maxY = p.y;
    }
    const double extent = std::max(maxX - minX, maxY - minY);
    const double cells = double(UINT32_MAX);
    const double scale = extent > 0 && std::isfinite(extent) ? cells / extent : 0.0;
    auto cellOf = [&](double value, double low) {
        const double cell = (value - low) * scale;
        return uint32_t(std::clamp(std::isfinite(cell) ? cell : 0.0, 0.0, cells));
    };
    std::vector<std::pair<uint64_t, int32_t>> keys;
    int32_t end = size;
    while (end > 0) {
        const int32_t begin = end > kFirstRoundSize ? end / 2 : 0;
        keys.clear();
        for (int32_t i = begin; i < end; ++i) {
            const SitePosition p = positionOf(order[i]);
            keys.emplace_back(hilbertIndex(cellOf(p.x, minX), cellOf(p.y, minY)), order[i]);
        }
        std::stable_sort(keys.begin(), keys.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (int32_t i = begin; i < end; ++i)
            order[i] = keys[size_t(i - begin)].second;
        end = begin;
    }
}

}  // namespace

void vdStartRandomOrder(int32_t kind)
{
    vdEngineState& e = vdEngine;
    int32_t first = 0;
    int32_t end = 0;
    switch (kind) {
    case vdSitePoint:
        first = 3;
        end = e.points.count - 2;
        break;
    case vdSiteSegment:
        end = e.segments.count;
        break;
    case vdSiteArc:
        end = e.arcs.count;
        break;
    default:
        return;
    }
    const int32_t size = std::max(0, end - first);
    e.randomOrder.reserve(size);
    for (int32_t i = 0; i < size; ++i)
        e.randomOrder[i] = first + i;
    e.randomOrder.count = size;
    e.randomRemaining = size;
    e.orderIsFixed = false;
    e.orderStepsGenerator = false;
    const bool pointsOnly = kind == vdSitePoint && e.segments.count == 0 && e.arcs.count == 0;
    if (!pointsOnly && kind != vdSiteSegment)
        return;

    // The random order, drawn by the same calls of the generator as the
    // one-by-one draws make, so that everything drawn after it is unchanged.
    // The segments draw from a copy and step the generator once a segment
    // instead: a restart in the middle of the stage then finds it where the
    // one-by-one draws would have left it.
    std::vector<int32_t> order;
    if (pointsOnly) {
        vdDrawRandomOrder(e.random, e.randomOrder.data, size, order);
        sortRoundsAlongCurve(order.data(), size, [&e](int32_t point) {
            const vdPointSite& p = e.points[point];
            return SitePosition{p.x, p.y};
        });
    } else {
        vdRandom random = e.random;
        vdDrawRandomOrder(random, e.randomOrder.data, size, order);
        sortRoundsAlongCurve(order.data(), size, [&e](int32_t segment) {
            const vdSegmentSite& s = e.segments[segment];
            const vdPointSite& a = e.points[s.start];
            const vdPointSite& b = e.points[s.end];
            return SitePosition{0.5 * (a.x + b.x), 0.5 * (a.y + b.y)};
        });
        e.orderStepsGenerator = true;
    }
    for (int32_t i = 0; i < size; ++i)
        e.randomOrder[i] = order[size_t(i)];
    e.orderIsFixed = true;
    e.orderPosition = 0;
}

void vdDrawRandomOrder(vdRandom& random, int32_t* list, int32_t count, std::vector<int32_t>& order)
{
    order.reserve(order.size() + size_t(std::max(count, 0)));
    for (int32_t remaining = count; remaining > 0; --remaining) {
        const int32_t slot = random.Next() % remaining;
        order.push_back(list[slot]);
        list[slot] = list[remaining - 1];
    }
}

int32_t vdNextRandomSite()
{
    vdEngineState& e = vdEngine;
    if (e.randomRemaining <= 0)
        return -1;
    if (e.orderIsFixed) {
        if (e.orderStepsGenerator)
            e.random.Next();
        --e.randomRemaining;
        return e.randomOrder[e.orderPosition++];
    }
    const int32_t slot = e.random.Next() % e.randomRemaining;
    const int32_t site = e.randomOrder[slot];
    e.randomOrder[slot] = e.randomOrder[e.randomRemaining - 1];
    --e.randomRemaining;
    return site;
}

// ---------------------------------------------------------------- diagram passes

void vdBuildInitialDiagram()
{
    vdEngineState& e = vdEngine;
    const int32_t n = e.points.count;
    // A new diagram holds squared radii, whatever the last one did.
    vdResetDiagram();
    ++e.generation;
    const int32_t sites = std::max(n, e.segments.count);
    vdInitNodeStorage(4 * sites);
    vdInitEdgeStorage(6 * sites);
    e.pendingMerges.count = 0;

    const vdCircle v1 = vdPointTripleVertex(0, 1, 2);
    const vdCircle v2 = vdPointTripleVertex(1, 2, n - 1);
    const vdCircle v3 = vdPointTripleVertex(2, n - 2, n - 1);
    const vdCircle v4 = vdPointTripleVertex(0, 2, n - 2);
    const double far = std::sqrt(1.7976931348623158e307);
    vdNewNode(v1.x - far, v1.y, 0.0);
    vdNewNode(v2.x, v2.y + far, 0.0);
    vdNewNode(v3.x + far, v3.y, 0.0);
    vdNewNode(v4.x, v4.y - far, 0.0);
    vdNewNode(v1.x, v1.y, v1.squaredRadius);
    vdNewNode(v2.x, v2.y, v2.squaredRadius);
    vdNewNode(v3.x, v3.y, v3.squaredRadius);
    vdNewNode(v4.x, v4.y, v4.squaredRadius);

    constexpr int32_t none = -1;
    struct InitialEdge {
        int32_t start, end, left, right, links[4];
    };
    const InitialEdge table[12] = {
        {0, 4, 1, 0, {8, 11, 7, 4}},          {1, 5, n - 1, 1, {9, 8, 4, 5}},
        {2, 6, n - 2, n - 1, {10, 9, 5, 6}},  {3, 7, 0, n - 2, {11, 10, 6, 7}},
        {4, 5, 1, 2, {0, 7, 5, 1}},           {5, 6, n - 1, 2, {1, 4, 6, 2}},
        {6, 7, n - 2, 2, {2, 5, 7, 3}},       {7, 4, 0, 2, {3, 6, 4, 0}},
        {0, 1, none, 1, {11, 0, 1, 9}},       {1, 2, none, n - 1, {8, 1, 2, 10}},
        {2, 3, none, n - 2, {9, 2, 3, 11}},   {3, 0, none, 0, {10, 3, 0, 8}},
    };
    for (const InitialEdge& row : table) {
        const int32_t edge = vdNewEdge(row.start, row.end, row.left, row.right,
                                       row.left == none ? vdSiteNone : vdSitePoint, vdSitePoint);
        vdEdge& record = e.edges[edge];
        record.startCcw = row.links[0];
        record.startCw = row.links[1];
        record.endCcw = row.links[2];
        record.endCw = row.links[3];
    }
    e.points[0].incidentEdge = 11;
    e.points[1].incidentEdge = 8;
    e.points[2].incidentEdge = 4;
    e.points[n - 1].incidentEdge = 9;
    e.points[n - 2].incidentEdge = 10;
    for (int32_t k = 0; k < 4; ++k) {
        e.nodes[k].incidentEdge = k;
        e.nodes[k + 4].incidentEdge = k;
    }
    vdGridInsertPoint(2);
}

void vdTakeRadiusRoots()
{
    vdEngineState& e = vdEngine;
    for (int32_t i = 0; i < e.nodes.count; ++i)
        e.nodes[i].radius = std::sqrt(e.nodes[i].radius);
    e.radiiSquared = false;
}

void vdInsertMidEdgeNodes()
{
    vdEngineState& e = vdEngine;
    const int32_t edgeCount = e.edges.count;
    for (int32_t edge = 0; edge < edgeCount; ++edge) {
        const vdEdge record = e.edges[edge];
        if (record.deleted || record.leftKind != vdSitePoint || record.rightKind != vdSitePoint)
            continue;
        if (e.nodes[record.startNode].degreeTwo || e.nodes[record.endNode].degreeTwo)
            continue;
        const vdPointSite& p = e.points[record.leftSite];
        const vdPointSite& q = e.points[record.rightSite];
        auto side = [&](const vdNode& node) {
            return (p.x - q.x) * (q.y - node.y) + (q.y - p.y) * (q.x - node.x);
        };
        if (side(e.nodes[record.startNode]) < 0.0 && side(e.nodes[record.endNode]) > 0.0) {
            const int32_t node = vdNewNode((p.x + q.x) / 2.0, (p.y + q.y) / 2.0,
                                           std::hypot(p.x - q.x, p.y - q.y) / 2.0);
            vdSplitEdge(edge, node, false);
        }
    }
    e.midEdgeNodesInserted = true;
}

void vdInsertSegmentEndNodes()
{
    vdEngineState& e = vdEngine;
    vdArray<vdEdgeAtNode> splits;
    try {
        for (int32_t s = 0; s < e.segments.count; ++s) {
            const vdSegmentSite segment = e.segments[s];
            // The walks go from segment to segment, each starting at a
            // record nobody read lately: fetch the start two segments ahead.
            if (s + 2 < e.segments.count) {
                const int32_t ahead = e.segments[s + 2].incidentEdge;
                if (ahead >= 0)
                    __builtin_prefetch(&e.edges[ahead]);
            }
            splits.count = 0;
            vdWalkRegion(segment.incidentEdge, s, vdSiteSegment, [&](int32_t edge, int32_t) {
                const vdEdge& record = e.edges[edge];
                const vdSiteRef other = vdOtherSide(record, s, vdSiteSegment);
                if (other.kind != vdSitePoint || (other.site != segment.start && other.site != segment.end))
                    return;
                const vdNode& a = e.nodes[record.startNode];
                const vdNode& b = e.nodes[record.endNode];
                if (!(a.radius > 0.0 && b.radius > 0.0))
                    return;
                const double sideA = segment.a * a.x + segment.b * a.y + segment.c;
                const double sideB = segment.a * b.x + segment.b * b.y + segment.c;
                if (sideA * sideB < 0.0)
                    splits.append(vdEdgeAtNode{edge, other.site}, vdWorkListGrowth);
            });
            for (int32_t k = 0; k < splits.count; ++k) {
                const vdPointSite& point = e.points[splits[k].node];
                const int32_t node = vdNewNode(point.x, point.y, 0.0);
                vdSplitEdge(splits[k].edge, node, false);
                e.nodes[node].status = vdNodeNormal;
            }
        }
    } catch (...) {
        splits.release();
        throw;
    }
    splits.release();
}

void vdClearArcMarks()
{
    vdEngineState& e = vdEngine;
    if (!e.arcsReplaced)
        return;
    for (int32_t i = 0; i < e.points.count; ++i)
        e.points[i].sourceArc = -1;
    for (int32_t i = 0; i < e.segments.count; ++i)
        e.segments[i].sourceArc = -1;
    e.rememberedArcCount = 0;
}

void vdCheckIsolatedPoints()
{
    vdEngineState& e = vdEngine;
    int32_t i = 2;
    while (i < e.points.count && (e.points[i].duplicate || e.points[i].hasOwnNode))
        ++i;
    e.isolatedPoints = i < e.points.count - 2;
}

