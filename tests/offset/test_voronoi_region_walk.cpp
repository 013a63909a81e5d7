// Region walks gather a region going both ways round at once; they must meet
// the edges exactly as the plain one-way walk does, on sound diagrams and on
// damaged ones (where the plain walk decides).

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "offset/voronoi_region_walk.h"
#include "voronoi_diagram_builder.h"
#include "voronoi_test_shapes.h"
#include "voronoi_test_support.h"
#include "voronoi_text_outlines.h"

namespace {

using vdtest::DiagramInput;
using vdtest::Point2;

using Visits = std::vector<std::pair<int32_t, int32_t>>;

// The reference answer: the visits in walking order, each an edge with the node it is left at, and
// whether the walk came back to its start edge. After a break the visits made so far are kept,
// since the tested walk has to report the same ones.
struct PlainWalk {
    bool closed = false;
    Visits visits;
};

// The one-way walk: from an edge and the node it is left at, the next edge
// is the anticlockwise link at that node, until the start edge comes back.
PlainWalk plainWalk(int32_t startEdge, int32_t site, int32_t kind)
{
    const vdEngineState& e = vdEngine;
    PlainWalk walk;
    // A start outside the edge array gives an empty walk that did not close.
    if (startEdge < 0 || startEdge >= e.edges.count)
        return walk;
    const vdEdge& first = e.edges[startEdge];
    // The first edge is left at its end node when the site lies on its right, otherwise at its
    // start node. The kind has to match too, because a point and a segment can carry the same
    // index.
    int32_t node = first.rightSite == site && first.rightKind == kind ? first.endNode : first.startNode;
    int32_t edge = startEdge;
    // A damaged link can lead into a loop that misses the start edge, so the steps are bounded.
    // With 10 edges such a walk stops after 11 visits and counts as not closed.
    for (int32_t steps = 0; steps <= e.edges.count; ++steps) {
        walk.visits.push_back({edge, node});
        const int32_t next = vdNextEdgeCcw(e.edges[edge], node);
        if (next < 0 || next >= e.edges.count)
            return walk;
        // The next edge is entered at the shared node, so it is left at its other one.
        node = vdFarNode(e.edges[next], node);
        edge = next;
        if (edge == startEdge) {
            walk.closed = true;
            return walk;
        }
    }
    return walk;
}

struct Region {
    int32_t site;
    int32_t kind;
    int32_t startEdge;
};

// Lists the point and segment sites that have an incident edge, each with that edge as the start
// of its walk. A negative incident edge means there is nothing to walk from.
std::vector<Region> allRegions()
{
    const vdEngineState& e = vdEngine;
    std::vector<Region> regions;
    for (int32_t p = 0; p < e.points.count; ++p)
        if (e.points[p].incidentEdge >= 0)
            regions.push_back({p, vdSitePoint, e.points[p].incidentEdge});
    for (int32_t s = 0; s < e.segments.count; ++s)
        if (e.segments[s].incidentEdge >= 0)
            regions.push_back({s, vdSiteSegment, e.segments[s].incidentEdge});
    return regions;
}

// vdWalkRegion meets what the plain walk meets, and says the same about
// whether the region closed.
void expectWalksAgree(const Region& region, const std::string& what)
{
    // Both walks read the same engine state, and the lists are compared in order, so a region
    // gathered from both ends still has to be reported in one-way order.
    const PlainWalk plain = plainWalk(region.startEdge, region.site, region.kind);
    Visits visits;
    const bool closed = vdWalkRegion(region.startEdge, region.site, region.kind,
                                     [&](int32_t edge, int32_t node) { visits.push_back({edge, node}); });
    EXPECT_EQ(closed, plain.closed) << what << " site " << region.site << " kind " << region.kind;
    EXPECT_EQ(visits, plain.visits) << what << " site " << region.site << " kind " << region.kind;
}

struct WalkCase {
    std::string name;
    DiagramInput (*make)();
};

std::ostream& operator<<(std::ostream& out, const WalkCase& c)
{
    return out << c.name;
}

DiagramInput randomPoints()
{
    std::mt19937 random(5);
    std::uniform_real_distribution<double> unit(0.0, 100.0);
    DiagramInput input;
    for (int i = 0; i < 3000; ++i)
        input.points.push_back({unit(random), unit(random)});
    return input;
}

const WalkCase kWalkCases[] = {
    {"StarPolygon", [] { return DiagramInput{{vdtest::randomStarPolygon(3000, 7)}, {}, {}, {}}; }},
    {"Text", [] { return DiagramInput{vdtest::textOutlines("Walks 8&@", 10.0, 0.02), {}, {}, {}}; }},
    {"Staircase", [] { return DiagramInput{{vdtest::staircase(500, 0.1)}, {}, {}, {}}; }},
    {"RandomPoints", randomPoints},
};

class RegionWalk : public VoronoiTest, public testing::WithParamInterface<WalkCase> {
protected:
    void SetUp() override
    {
        VoronoiTest::SetUp();
        vdtest::enterInput(GetParam().make());
        vdtest::computeSegmentDiagram(false);
        // The damage test draws edges from 0 to count - 1, a range that needs at least one edge.
        ASSERT_GT(vdEngine.edges.count, 0);
    }
};

TEST_P(RegionWalk, GathersEverySoundRegionAsThePlainWalkMeetsIt)
{
    for (const Region& region : allRegions()) {
        const vdEdge& first = vdEngine.edges[region.startEdge];
        const int32_t node =
            first.rightSite == region.site && first.rightKind == region.kind ? first.endNode : first.startNode;
        int32_t edges[vdCollectCapacity];
        int32_t nodes[vdCollectCapacity];
        const int count = vdCollectRegion(region.startEdge, node, edges, nodes);
        const PlainWalk plain = plainWalk(region.startEdge, region.site, region.kind);
        ASSERT_TRUE(plain.closed) << "site " << region.site << " kind " << region.kind;
        // A region with more edges than the buffers hold has to be refused with -1, not cut short;
        // one of exactly vdCollectCapacity edges still has to be gathered.
        if (plain.visits.size() > static_cast<size_t>(vdCollectCapacity)) {
            EXPECT_EQ(count, -1);
            continue;
        }
        ASSERT_EQ(count, static_cast<int>(plain.visits.size())) << "site " << region.site << " kind " << region.kind;
        Visits gathered;
        for (int k = 0; k < count; ++k)
            gathered.push_back({edges[k], nodes[k]});
        EXPECT_EQ(gathered, plain.visits) << "site " << region.site << " kind " << region.kind;
    }
}

TEST_P(RegionWalk, DamagedLinksGiveThePlainWalksAnswer)
{
    std::mt19937 random(11);
    vdEngineState& e = vdEngine;
    std::uniform_int_distribution<int32_t> anyEdge(0, e.edges.count - 1);
    for (int damage = 0; damage < 40; ++damage) {
        // One link of one edge now points elsewhere (or nowhere).
        const int32_t edge = anyEdge(random);
        int32_t* links[4] = {&e.edges[edge].startCcw, &e.edges[edge].startCw, &e.edges[edge].endCcw,
                             &e.edges[edge].endCw};
        // The remainders by 4 and 5 run through all their pairs: over 40 rounds each of the four
        // links is cut to -1 twice (startCcw in rounds 0 and 20) and given a random edge eight
        // times.
        int32_t& link = *links[damage % 4];
        const int32_t kept = link;
        link = damage % 5 == 0 ? -1 : anyEdge(random);
        for (const Region& region : allRegions())
            expectWalksAgree(region, "damage " + std::to_string(damage));
        // Putting the link back keeps each round down to a single damaged link.
        link = kept;
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, RegionWalk, testing::ValuesIn(kWalkCases),
                         [](const testing::TestParamInfo<WalkCase>& info) { return info.param.name; });

}  // namespace
