// The point diagram against Boost.Polygon's Voronoi diagram of the same
// integer points: both must give the same Delaunay neighbours, leaving out
// what the engine's four bounding points change near the hull.

#include <boost/polygon/voronoi.hpp>

#include <cmath>
#include <random>
#include <set>
#include <string>
#include <utility>

#include "offset/voronoi_region_walk.h"
#include "voronoi_test_support.h"

namespace {

using IntPoint = boost::polygon::point_data<int>;
using Pair = std::pair<int, int>;

// Puts the smaller index first, so that a pair found from either side of an edge is the same set
// entry.
Pair makePair(int a, int b)
{
    return a < b ? Pair{a, b} : Pair{b, a};
}

// Every trusted pair is also in all. The test looks up one side's trusted pairs in the other
// side's all, so a pair that only one side doubts does not count as a difference.
struct PairSets {
    std::set<Pair> all;      // every neighbour pair
    std::set<Pair> trusted;  // pairs the bounding points cannot have changed
};

bool isBoundingPoint(int32_t site)
{
    // The bounding points take the first two and the last two slots. The point count is read at
    // each call, so the answer holds only once the last two are in place.
    return site < 2 || site >= vdEngine.points.count - 2;
}

// Node positions closer than this count as one node (co-circular points).
constexpr double coincidence = 1e-9;

// Reads the neighbour pairs off the computed diagram: two point sites are neighbours when an
// undeleted edge separates them.
PairSets enginePairs()
{
    const vdEngineState& e = vdEngine;
    PairSets sets;
    for (int32_t edge = 0; edge < e.edges.count; ++edge) {
        const vdEdge& record = e.edges[edge];
        if (record.deleted || record.leftKind != vdSitePoint || record.rightKind != vdSitePoint)
            continue;
        if (isBoundingPoint(record.leftSite) || isBoundingPoint(record.rightSite))
            continue;
        // Input points start at slot 2, so slot 2 becomes index 0. This matches Boost's
        // source_index as long as the engine keeps the points in the order they were entered.
        const Pair pair = makePair(record.leftSite - 2, record.rightSite - 2);
        sets.all.insert(pair);
        const vdNode& a = e.nodes[record.startNode];
        const vdNode& b = e.nodes[record.endNode];
        // An edge of no length comes from co-circular sites. For the four corners of a square
        // either diagonal is a valid neighbour pair, so the two libraries may choose differently;
        // the pair stays in all but is not trusted.
        if (std::hypot(a.x - b.x, a.y - b.y) <= coincidence)
            continue;
        bool trusted = true;
        for (const int32_t node : {record.startNode, record.endNode}) {
            vdSiteRef sites[3];
            // Each end node is the centre of a circle through the sites around it. If one of them
            // is a bounding point, or is missing, the node need not exist in a diagram of the
            // input points alone.
            const int found = vdSitesAroundNode(node, sites);
            for (int k = 0; k < found; ++k)
                trusted = trusted && !(sites[k].kind == vdSitePoint && isBoundingPoint(sites[k].site)) &&
                          sites[k].kind != vdSiteNone;
        }
        if (trusted)
            sets.trusted.insert(pair);
    }
    return sets;
}

// Needs the engine's diagram to be computed first, since it takes the scale, the offsets and the
// bounding points from vdEngine.
PairSets boostPairs(const std::vector<IntPoint>& points)
{
    boost::polygon::voronoi_diagram<double> diagram;
    boost::polygon::construct_voronoi(points.begin(), points.end(), &diagram);
    // The bounding points in input units.
    const vdEngineState& e = vdEngine;
    std::vector<TestPoint> bounding;
    for (const int32_t index : {0, 1, e.points.count - 2, e.points.count - 1})
        bounding.push_back({e.points[index].x / e.scale + e.offsetX, e.points[index].y / e.scale + e.offsetY});
    const double unit = 1.0 / e.scale;  // one engine unit in input units
    PairSets sets;
    for (const auto& edge : diagram.edges()) {
        // Boost stores an edge as two half-edges; comparing their addresses takes one of each two.
        if (!edge.is_primary() || &edge > edge.twin())
            continue;
        const auto* first = edge.cell();
        const auto* second = edge.twin()->cell();
        const Pair pair = makePair(static_cast<int>(first->source_index()), static_cast<int>(second->source_index()));
        sets.all.insert(pair);
        // An unbounded edge lacks a vertex, so this must come before the vertices are
        // dereferenced. Its pair, neighbours on the hull, is already in all.
        if (!edge.is_finite())
            continue;
        const auto* v0 = edge.vertex0();
        const auto* v1 = edge.vertex1();
        // Boost works in input units, so the threshold is converted: at a scale of 1e-6, 1e-9
        // engine units are 1e-3 input units.
        if (std::hypot(v0->x() - v1->x(), v0->y() - v1->y()) <= coincidence * unit)
            continue;
        const IntPoint& site = points[first->source_index()];
        bool trusted = true;
        for (const auto* vertex : {v0, v1}) {
            // The site of the first cell lies on the circles about both vertices, so its distance
            // is the radius. A bounding point closer than that would lie inside the circle and
            // would have changed this node in the engine.
            const double radius = std::hypot(vertex->x() - site.x(), vertex->y() - site.y());
            for (const TestPoint& b : bounding)
                trusted = trusted && std::hypot(vertex->x() - b.x, vertex->y() - b.y) >= radius;
        }
        if (trusted)
            sets.trusted.insert(pair);
    }
    return sets;
}

// The points come from a function, so a set is built when its test runs and not at registration.
struct IntSetCase {
    const char* name;
    std::vector<IntPoint> (*make)();
};

// Draws until count distinct points are found, so count must not exceed the positions available:
// range 120 offers 121 * 121 = 14641 for 5000 points. Duplicates are left out because they would
// blur which index stands for a site.
std::vector<IntPoint> uniqueRandom(int count, int range, unsigned seed, bool clustered)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> coordinate(0, range);
    // With a range of 1000000 the standard deviation is 500, so clusters are tight, and points may
    // fall outside 0 to range.
    std::normal_distribution<double> spread(0.0, range / 2000.0);
    std::set<std::pair<int, int>> seen;
    std::vector<IntPoint> points;
    std::vector<std::pair<int, int>> centres;
    for (int k = 0; k < 6; ++k)
        centres.push_back({coordinate(random), coordinate(random)});
    while (static_cast<int>(points.size()) < count) {
        int x = coordinate(random), y = coordinate(random);
        if (clustered) {
            // Goes round the six centres by accepted points; a rejected duplicate retries the same
            // centre.
            const auto& centre = centres[points.size() % centres.size()];
            x = centre.first + static_cast<int>(std::lround(spread(random)));
            y = centre.second + static_cast<int>(std::lround(spread(random)));
        }
        if (seen.insert({x, y}).second)
            points.push_back(IntPoint(x, y));
    }
    return points;
}

class VoronoiAgainstBoost : public VoronoiTest, public testing::WithParamInterface<IntSetCase> {};

}  // namespace

TEST_P(VoronoiAgainstBoost, DelaunayNeighboursAgree)
{
    const std::vector<IntPoint> points = GetParam().make();
    vdResetInput();
    for (const IntPoint& p : points)
        vdAddPoint(p.x(), p.y());
    computeDiagram();
    // Stops here on an invalid diagram, since enginePairs follows its edges and nodes.
    ASSERT_TRUE(vdValidateDiagram().ok);
    const PairSets engine = enginePairs();
    const PairSets boost = boostPairs(points);
    // Guards against a comparison that passes because hardly any pair was trusted. A planar
    // triangulation has fewer than 3n edges, so n is over a third of them.
    ASSERT_GT(engine.trusted.size(), points.size());  // the comparison covers most of the diagram
    int missingInBoost = 0, missingInEngine = 0;
    // Every missing pair is counted, but only the first five are printed.
    for (const Pair& pair : engine.trusted)
        if (!boost.all.count(pair) && ++missingInBoost <= 5)
            ADD_FAILURE() << "engine pair " << pair.first << "-" << pair.second << " not in Boost";
    for (const Pair& pair : boost.trusted)
        if (!engine.all.count(pair) && ++missingInEngine <= 5)
            ADD_FAILURE() << "Boost pair " << pair.first << "-" << pair.second << " not in the engine";
    EXPECT_EQ(missingInBoost, 0);
    EXPECT_EQ(missingInEngine, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sets, VoronoiAgainstBoost,
    testing::Values(IntSetCase{"Random20000", [] { return uniqueRandom(20000, 1000000, 1, false); }},
                    IntSetCase{"Clustered20000", [] { return uniqueRandom(20000, 1000000, 2, true); }},
                    IntSetCase{"SmallRange5000", [] { return uniqueRandom(5000, 120, 3, false); }},
                    IntSetCase{"Lattice", [] {
                        // 6300 points whose grid squares are all co-circular: the diagonals are
                        // ambiguous, while the 89 * 70 + 90 * 69 = 12440 side pairs are not.
                        std::vector<IntPoint> points;
                        for (int i = 0; i < 90; ++i)
                            for (int j = 0; j < 70; ++j)
                                points.push_back(IntPoint(i * 3, j * 3));
                        return points;
                    }}),
    [](const testing::TestParamInfo<IntSetCase>& info) { return std::string(info.param.name); });
