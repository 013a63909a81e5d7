/*
 * Checks the snap points a contour offers: which records are made, in what order, and which one a
 * search picks. The tests take the cache by reference from its contour, fill it with Build or let
 * a search fill it, then compare kinds and places. Editing the contour makes the cache stale, and
 * the next search works from fresh records.
 */
#include <gtest/gtest.h>

#include <memory>

#include "contour_shapes.h"
#include "core/contour.h"
#include "core/contour_operations.h"

namespace {

using namespace contour_shapes;

TEST(SnapPointCache, RecordsOfPointOpenAndClosedContours)
{
    vdContour point;
    point.MoveTo2D({2, 3});
    vdSnapPointCache& pointCache = point.GetSnapPointCache();
    ASSERT_TRUE(pointCache.Build());
    ASSERT_EQ(pointCache.GetPoints().size(), 1u);
    EXPECT_EQ(pointCache.GetPoints()[0].kind, vdSnapCentroid);
    EXPECT_EQ(pointCache.GetPoints()[0].x, 2);

    auto open = polyline({{0, 0}, {4, 0}, {4, 2}}, false);
    vdSnapPointCache& openCache = open->GetSnapPointCache();
    ASSERT_TRUE(openCache.Build());
    const auto& records = openCache.GetPoints();
    // One centroid, three nodes and two midpoints; an open path also records its last node. The
    // expected centroid is the mean of the corners: (0+4+4)/3 = 8/3 and (0+0+2)/3 = 2/3.
    ASSERT_EQ(records.size(), 6u);
    const int kinds[] = {vdSnapCentroid, vdSnapNode, vdSnapMidPoint, vdSnapNode, vdSnapMidPoint,
                         vdSnapNode};
    const gePoint2 places[] = {{8.0 / 3, 2.0 / 3}, {0, 0}, {2, 0}, {4, 0}, {4, 1}, {4, 2}};
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].kind, kinds[i]) << i;
        EXPECT_NEAR(records[i].x, places[i].x, 1e-12) << i;
        EXPECT_NEAR(records[i].y, places[i].y, 1e-12) << i;
    }

    // A closed circle: centroid, then per arc its start, its midpoint and its centre.
    std::unique_ptr<vdContour> circle(vdCreateCircleContour(1, 1, 2, 0.01, 0));
    ASSERT_TRUE(circle->GetSnapPointCache().Build());
    const auto& circleRecords = circle->GetSnapPointCache().GetPoints();
    // 1 centroid + 4 arcs x 3 records. The closing node would repeat the first start, so it is not
    // added, and index 3 is the first arc's centre.
    ASSERT_EQ(circleRecords.size(), 13u);
    EXPECT_EQ(circleRecords[3].kind, vdSnapArcCentre);
    EXPECT_NEAR(circleRecords[3].x, 1, 1e-12);
    EXPECT_NEAR(circleRecords[3].y, 1, 1e-12);
}

TEST(SnapPointCache, FindNearest)
{
    auto square = rectangle(0, 0, 4, 4);
    vdSnapPointCache& cache = square->GetSnapPointCache();
    // The centroid wins when allowed and within reach, even over a nearer node.
    const vdSnapPoint* hit = cache.FindNearest({3.5, 3.5}, 3.0, true, true, true, true);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->kind, vdSnapCentroid);
    // Without the centroid, the node (4, 4) at about 0.71 beats the midpoints at about 1.58.
    hit = cache.FindNearest({3.5, 3.5}, 3.0, true, true, true, false);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->kind, vdSnapNode);
    EXPECT_EQ(hit->x, 4);
    EXPECT_EQ(hit->y, 4);
    // With nodes off too, (4, 2) and (2, 4) tie, so only the kind is checked.
    hit = cache.FindNearest({3.5, 3.5}, 3.0, false, true, true, false);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->kind, vdSnapMidPoint);
    EXPECT_EQ(cache.FindNearest({3.5, 3.5}, 0.5, true, true, true, true), nullptr);
    // Strictly within the distance.
    EXPECT_EQ(cache.FindNearest({5, 4}, 1.0, true, false, false, false), nullptr);
}

TEST(SnapPointCache, RebuiltAfterTheContourChanges)
{
    auto path = polyline({{0, 0}, {4, 0}}, false);
    vdSnapPointCache& cache = path->GetSnapPointCache();
    // No Build comes first: the search fills the cache itself.
    ASSERT_NE(cache.FindNearest({4, 0}, 0.1, true, false, false, false), nullptr);
    EXPECT_TRUE(cache.IsValid());
    path->LineTo2D({4, 4});
    EXPECT_FALSE(cache.IsValid());
    // The old nodes are out of reach, so a hit proves the records were remade.
    const vdSnapPoint* end = cache.FindNearest({4, 4.05}, 0.1, true, false, false, false);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->y, 4);
}

}  // namespace
