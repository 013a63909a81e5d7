/*
 * Tests how the engine orders and merges its points, how its nearest-point tree answers queries,
 * and what its debug writer puts out. The cases fill the global vdEngine through the enter and add
 * helpers, call engine functions and read the arrays back. Input points start at index 2, since
 * the first two slots belong to bounding points. The first vdSortSites call after input only
 * appends the two trailing bounding points; sorting and merging begin with the next call, so the
 * sorting cases call it twice.
 */
#include <cfloat>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "voronoi_test_support.h"

using VoronoiPointSort = VoronoiTest;

TEST_F(VoronoiPointSort, FirstCallAddsTrailingBoundingPointsAndMovesNothing)
{
    enterPoints({{0.7, 0.1}, {0.2, 0.3}, {0.5, 0.5}});
    const vdSortRemoved removed = vdSortSites(0);
    EXPECT_EQ(removed.points, 0);
    // Two leading bounding points, three entered points and two trailing bounding points make 7.
    ASSERT_EQ(vdEngine.points.count, 7);
    EXPECT_EQ(vdEngine.points[0].x, -DBL_MAX);
    EXPECT_EQ(vdEngine.points[0].y, -DBL_MAX);
    EXPECT_EQ(vdEngine.points[1].x, -DBL_MAX);
    EXPECT_EQ(vdEngine.points[1].y, DBL_MAX);
    EXPECT_EQ(vdEngine.points[5].x, DBL_MAX);
    EXPECT_EQ(vdEngine.points[5].y, -DBL_MAX);
    EXPECT_EQ(vdEngine.points[6].x, DBL_MAX);
    EXPECT_EQ(vdEngine.points[6].y, DBL_MAX);
    EXPECT_EQ(vdEngine.points[2].x, 0.7);
    EXPECT_EQ(vdEngine.points[3].x, 0.2);
    // 0.7 still stands before 0.2, so the first call has not ordered the input.
    EXPECT_FALSE(vdPointsSorted());
    // A later call sorts, the bounding points staying at both ends.
    vdSortSites(0);
    EXPECT_TRUE(vdPointsSorted());
    EXPECT_EQ(vdEngine.points[0].y, -DBL_MAX);
    EXPECT_EQ(vdEngine.points[1].y, DBL_MAX);
    EXPECT_EQ(vdEngine.points[2].x, 0.2);
    EXPECT_EQ(vdEngine.points[4].x, 0.7);
    EXPECT_EQ(vdEngine.points[6].y, DBL_MAX);
}

TEST_F(VoronoiPointSort, EqualPointsMergeAndSegmentEndsFollowTheSurvivor)
{
    enterPoints({});
    const int32_t a = vdAddPoint(0.9, 0.9);
    const int32_t b = vdAddPoint(0.1, 0.5);
    const int32_t c = vdAddPoint(0.9, 0.9);  // equal to a
    const int32_t d = vdAddPoint(0.4, 0.2);
    vdAddSegment(a, b);
    vdAddSegment(b, c);
    vdAddSegment(c, d);
    vdAddSegment(a, c);  // between the two equal points
    vdSortSites(0);
    // Points a and c are equal, so four input points become three, and 2 + 3 + 2 gives the count
    // of 7. Segment a-c then has one point at both ends and is dropped, which leaves three of the
    // four segments.
    const vdSortRemoved removed = vdSortSites(0);
    EXPECT_EQ(removed.points, 1);
    EXPECT_EQ(removed.segments, 1);
    ASSERT_EQ(vdEngine.points.count, 7);
    ASSERT_EQ(vdEngine.segments.count, 3);
    // Every segment still joins the same coordinates as before.
    const std::pair<TestPoint, TestPoint> expected[] = {
        {{0.9, 0.9}, {0.1, 0.5}}, {{0.1, 0.5}, {0.9, 0.9}}, {{0.9, 0.9}, {0.4, 0.2}}};
    // Ends are compared by coordinates because sorting gives the points new indices. The surviving
    // segments are expected in the order they were added.
    for (int s = 0; s < 3; ++s) {
        const vdPointSite& p = vdEngine.points[vdEngine.segments[s].start];
        const vdPointSite& q = vdEngine.points[vdEngine.segments[s].end];
        EXPECT_EQ(p.x, expected[s].first.x) << s;
        EXPECT_EQ(p.y, expected[s].first.y) << s;
        EXPECT_EQ(q.x, expected[s].second.x) << s;
        EXPECT_EQ(q.y, expected[s].second.y) << s;
    }
    // A table of uses made for the old point numbers must not pass as built once the points are
    // renumbered.
    EXPECT_FALSE(vdEngine.usesBuilt);
}

TEST_F(VoronoiPointSort, ReversedDuplicateSegmentGoesOnlyWithASortOption)
{
    for (const int option : {0, 1}) {
        SCOPED_TRACE(option);
        // The engine is global, so the second pass must first drop the sites of the first.
        freeWholeEngine();
        enterPoints({});
        const int32_t a = vdAddPoint(0.2, 0.2);
        const int32_t b = vdAddPoint(0.6, 0.3);
        vdAddSegment(a, b);
        vdAddSegment(b, a);
        vdSortSites(0);
        const vdSortRemoved removed = vdSortSites(option);
        EXPECT_EQ(removed.segments, option == 0 ? 0 : 1);
        EXPECT_EQ(vdEngine.segments.count, option == 0 ? 2 : 1);
    }
}

TEST_F(VoronoiPointSort, RedirectingRenumbersUsesUntilThePointsAreSorted)
{
    enterPoints({});
    const int32_t a = vdAddPoint(0.2, 0.2);
    const int32_t b = vdAddPoint(0.6, 0.3);
    const int32_t c = vdAddPoint(0.2, 0.2);
    vdAddSegment(c, b);
    // Before sorting, the segment that starts at c is simply rewritten to start at a, and no
    // restart is needed.
    vdRedirectPoint(c, a);
    EXPECT_EQ(vdEngine.segments[0].start, a);
    EXPECT_FALSE(vdEngine.restartRequested);
    vdSortSites(0);
    vdSortSites(0);
    // After the sort index 2 is the merged (0.2, 0.2) and index 3 is (0.6, 0.3). Redirecting a
    // used point now asks for a restart.
    vdRedirectPoint(3, 2);
    EXPECT_TRUE(vdEngine.restartRequested);
}

TEST_F(VoronoiPointSort, PointsWithoutUsesAreIsolated)
{
    enterPoints({});
    const int32_t a = vdAddPoint(0.2, 0.2);
    const int32_t b = vdAddPoint(0.6, 0.3);
    vdAddSegment(a, b);
    vdSortSites(0);
    vdSortSites(0);
    EXPECT_FALSE(vdEngine.isolatedPoints);
    vdAddPoint(0.9, 0.9);
    // One call is enough here because the trailing bounding points are already there. The new
    // point belongs to no segment, which is what raises the flag.
    vdSortSites(0);
    EXPECT_TRUE(vdEngine.isolatedPoints);
}

// ---------------------------------------------------------------- nearest-point tree

namespace {

// Scans the count points from index 2 on and returns the nearest one's index, with its squared
// distance in squared. The query must lie outside that range or it finds itself at distance 0. On
// a tie the lowest index wins, and a count of 0 gives -1 and DBL_MAX.
int32_t bruteNearest(int32_t query, int32_t count, double& squared)
{
    int32_t best = -1;
    squared = DBL_MAX;
    const vdPointSite& q = vdEngine.points[query];
    for (int32_t i = 2; i < 2 + count; ++i) {
        const vdPointSite& p = vdEngine.points[i];
        const double d = (p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y);
        if (d < squared) {
            squared = d;
            best = i;
        }
    }
    return best;
}

}  // namespace

TEST_F(VoronoiPointSort, NearTreeFindsTheExactNearestOnClusteredPoints)
{
    // Clusters of very different density, as text and traced bitmaps give.
    std::mt19937 random(7);
    std::normal_distribution<double> spread(0.0, 1.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<TestPoint> points;
    for (int cluster = 0; cluster < 12; ++cluster) {
        // The exponent runs from -1 down to nearly -5, so cluster sizes range from 0.1 to about
        // 0.00001.
        const double cx = unit(random), cy = unit(random), size = std::pow(10.0, -1 - 4 * unit(random));
        for (int i = 0; i < 400; ++i)
            points.push_back({cx + size * spread(random), cy + size * spread(random)});
    }
    enterPoints(points);
    vdComputeBounds();
    const int32_t built = 3000;
    std::vector<int32_t> list;
    // The list holds built tree points, indices 2 to 3001, followed by one more entry, 3002, which
    // is the first query.
    for (int32_t i = 2; i < 2 + built + 1; ++i)
        list.push_back(i);
    const vdNearestResult first = vdNearTreeBuild(vdEngine.points.count, list.data(), built);
    double squared = 0.0;
    EXPECT_EQ(first.point, bruteNearest(2 + built, built, squared));
    EXPECT_EQ(first.squaredDistance, squared);
    // Every further query, answered then inserted, matches brute force.
    for (int32_t query = 2 + built + 1; query < vdEngine.points.count; ++query) {
        const vdNearestResult found = vdNearTreeNearest(query, true);
        // The query - 2 input points before this one are exactly those the tree holds by now.
        const int32_t expected = bruteNearest(query, query - 2, squared);
        ASSERT_EQ(found.squaredDistance, squared) << query;
        EXPECT_EQ(vdEngine.points[found.point].x, vdEngine.points[expected].x);
    }
    // 3000 built points, the first query and 1799 further ones make 4800 nodes, so the build call
    // inserts its query too.
    EXPECT_EQ(vdEngine.nearTree.nodes.count, static_cast<int32_t>(points.size()));
}

TEST_F(VoronoiPointSort, NearTreeQueryOnATreePointAddsNoNode)
{
    enterPoints({{0.1, 0.1}, {0.5, 0.5}, {0.9, 0.2}, {0.5, 0.5}});
    vdComputeBounds();
    int32_t list[] = {2, 3, 4, 5};
    // Three entries build the tree and the fourth, point 5, is the query. It coincides with point
    // 3, so the distance is 0 and the node count stays at 3.
    const vdNearestResult result = vdNearTreeBuild(8, list, 3);
    EXPECT_EQ(result.squaredDistance, 0.0);
    EXPECT_EQ(result.point, 3);
    EXPECT_EQ(vdEngine.nearTree.nodes.count, 3);
    vdNearTreeFree();
    EXPECT_EQ(vdEngine.nearTree.root, -1);
}

// ---------------------------------------------------------------- debug files

TEST_F(VoronoiPointSort, InputFileListsSitesInEngineCoordinates)
{
    enterPoints({});
    int32_t last = vdAddPoint(0.25, 0.5);
    vdAddSegmentTo(last, 0.75, 0.5);
    const int32_t lone = vdAddPoint(0.5, 0.125);
    (void)lone;
    vdAddPoint(0, 0);
    vdAddPoint(0, 0);  // stand-ins for the trailing bounding points
    const std::string path = testing::TempDir() + "/voronoi_input.txt";
    vdWriteInput(path.c_str());
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    // A point is written as a line with 2 and then its coordinates, a segment as a line with 0 and
    // then both ends, after the points. The bounding slots at either end of the array are left
    // out.
    EXPECT_EQ(text.str(),
              "2\n  0.2500000000000000   0.5000000000000000\n"
              "2\n  0.7500000000000000   0.5000000000000000\n"
              "2\n  0.5000000000000000   0.1250000000000000\n"
              "0\n  0.2500000000000000   0.5000000000000000    0.7500000000000000   0.5000000000000000\n");
}

TEST_F(VoronoiPointSort, UnopenableDebugFileAborts)
{
    enterPoints({{0.1, 0.1}});
    // A path in a folder that does not exist and a null path must both end in the engine's own
    // exception.
    EXPECT_THROW(vdWriteInput("/nonexistent-folder/x/y.txt"), vdGeometryAbort);
    EXPECT_THROW(vdWriteDiagram(nullptr), vdGeometryAbort);
}
