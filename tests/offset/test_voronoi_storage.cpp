#include <cmath>
#include <string>
#include <vector>

#include "offset/voronoi_edge_data.h"
#include "offset/voronoi_engine.h"
#include "voronoi_test_support.h"
#include "tests/support/recording_log_sink.h"

using VoronoiStorage = VoronoiTest;

TEST_F(VoronoiStorage, FirstPointGetsIndexTwoAndFillsBoundingSlots)
{
    EXPECT_EQ(vdAddPoint(3.5, -1.0), 2);
    ASSERT_EQ(vdEngine.points.count, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(vdEngine.points[i].x, 3.5);
        EXPECT_EQ(vdEngine.points[i].y, -1.0);
        EXPECT_EQ(vdEngine.points[i].incidentEdge, -1);
        EXPECT_EQ(vdEngine.points[i].ownNode, -1);
        EXPECT_EQ(vdEngine.points[i].sourceArc, -1);
        EXPECT_EQ(vdEngine.points[i].duplicate, 0);
    }
    EXPECT_EQ(vdAddPoint(4.0, 0.0), 3);
    vdResetInput();
    EXPECT_EQ(vdAddPoint(7.0, 7.0), 2);
}

TEST_F(VoronoiStorage, InputCallsLinkPointsSegmentsAndArcs)
{
    int32_t last = vdAddPoint(0.0, 0.0);
    const int32_t first = last;
    EXPECT_EQ(vdAddSegmentTo(last, 1.0, 0.0), 0);
    EXPECT_EQ(last, 3);
    // Anticlockwise quarter from (1,0) to (0,1) about the origin.
    EXPECT_EQ(vdAddArcTo(last, 0.0, 1.0, 0.0, 0.0, 1), 0);
    const vdArcSite& ccw = vdEngine.arcs[0];
    EXPECT_EQ(ccw.start, 3);
    EXPECT_EQ(ccw.end, 4);
    EXPECT_EQ(ccw.givenAnticlockwise, 1);
    EXPECT_EQ(ccw.incidentEdge, -1);
    // Clockwise: stored from the new point to the previous one.
    EXPECT_EQ(vdAddArcTo(last, 0.0, 1.1, 0.0, 0.0, -1), 1);
    const vdArcSite& cw = vdEngine.arcs[1];
    EXPECT_EQ(cw.start, 5);
    EXPECT_EQ(cw.end, 4);
    EXPECT_EQ(cw.givenAnticlockwise, 0);
    EXPECT_DOUBLE_EQ(cw.radius, 1.05);  // mean of the two end distances
    EXPECT_EQ(vdCloseSegment(last, first), 1);
    EXPECT_EQ(vdEngine.segments[1].start, 5);
    EXPECT_EQ(vdEngine.segments[1].end, first);
    EXPECT_EQ(vdCloseArc(first, 3, 0.5, 0.0, -1), 2);
    EXPECT_EQ(vdEngine.arcs[2].start, 3);
    EXPECT_EQ(vdEngine.arcs[2].end, first);
    EXPECT_EQ(vdEngine.arcs[2].givenAnticlockwise, 0);
}

TEST_F(VoronoiStorage, ResetKeepsCapacityAndFreeReleasesIt)
{
    for (int i = 0; i < 100; ++i)
        vdAddPoint(i, i);
    vdAddSegment(2, 3);
    vdAddArc(2, 3, 0.0, 0.0, true);
    const int32_t pointCapacity = vdEngine.points.capacity;
    EXPECT_GE(pointCapacity, 102);
    vdResetInput();
    EXPECT_EQ(vdEngine.points.count, 0);
    EXPECT_EQ(vdEngine.segments.count, 0);
    EXPECT_EQ(vdEngine.arcs.count, 0);
    EXPECT_EQ(vdEngine.points.capacity, pointCapacity);
    EXPECT_NE(vdEngine.segments.capacity, 0);
    vdFreeSites();
    EXPECT_EQ(vdEngine.points.capacity, 0);
    EXPECT_EQ(vdEngine.points.data, nullptr);
    EXPECT_EQ(vdEngine.segments.capacity, 0);
    EXPECT_EQ(vdEngine.arcs.capacity, 0);
}

TEST_F(VoronoiStorage, ReservePointsLeavesRoomForBoundingPoints)
{
    vdReservePoints(1000);
    EXPECT_GE(vdEngine.points.capacity, 1005);
}

TEST_F(VoronoiStorage, FailedAllocationReportsAndAborts)
{
    vdInjectAllocationFailure(0);
    captureEngineLog();
    bool aborted = false;
    try {
        vdAddPoint(1.0, 2.0);
    } catch (const vdGeometryAbort& abort) {
        aborted = true;
        EXPECT_EQ(abort.code, 1963);
    }
    const std::string message = capturedEngineLog();
    EXPECT_TRUE(aborted);
    EXPECT_EQ(message, "ReallocateArray() - Cannot get " + std::to_string(vdFirstCapacity) + " elements of " +
                           std::to_string(sizeof(vdPointSite)) + " bytes...\n");
}

TEST_F(VoronoiStorage, FreedNodesAndEdgesAreReusedFirst)
{
    vdInitNodeStorage(8);
    vdInitEdgeStorage(8);
    const int32_t a = vdNewNode(0, 0, 1);
    const int32_t b = vdNewNode(1, 0, 1);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    // A node a fallback placed is counted while it lives, and its record
    // comes back clean.
    vdEngine.nodes[a].fallback = 1;
    EXPECT_EQ(vdFallbackNodeCount(), 1);
    vdFreeNode(a);
    EXPECT_EQ(vdFallbackNodeCount(), 0);
    EXPECT_EQ(vdEngine.nodes[a].status, vdNodeRemoved);
    EXPECT_EQ(vdNewNode(5, 5, 2), a);
    EXPECT_EQ(vdEngine.nodes[a].status, vdNodeNormal);
    EXPECT_EQ(vdEngine.nodes[a].incidentEdge, -1);
    EXPECT_EQ(vdEngine.nodes[a].sitePoint, -1);
    EXPECT_EQ(vdEngine.nodes[a].fallback, 0);
    EXPECT_EQ(vdFallbackNodeCount(), 0);

    const int32_t e0 = vdNewEdge(a, b, 2, 3, vdSitePoint, vdSitePoint);
    const int32_t e1 = vdNewEdge(b, a, 3, 2, vdSitePoint, vdSitePoint);
    vdFreeEdge(e0);
    EXPECT_EQ(vdEngine.edges[e0].deleted, 1);
    EXPECT_EQ(vdEngine.edges[e0].leftSite, -1);
    EXPECT_EQ(vdNewEdge(a, b, 4, 5, vdSiteSegment, vdSitePoint), e0);
    EXPECT_EQ(vdEngine.edges[e0].deleted, 0);
    EXPECT_EQ(vdEngine.edges[e0].startCcw, -1);
    EXPECT_EQ(vdNewEdge(a, b, 4, 5, vdSiteSegment, vdSitePoint), e1 + 1);

    // Re-initialising keeps the capacity and empties the free lists.
    const int32_t capacity = vdEngine.nodes.capacity;
    vdFreeNode(b);
    vdInitNodeStorage(4);
    EXPECT_EQ(vdEngine.nodes.capacity, capacity);
    EXPECT_EQ(vdEngine.nodes.count, 0);
    EXPECT_EQ(vdEngine.freeNodes.count, 0);
    EXPECT_GE(vdEngine.freeNodes.capacity, 1024);
}

namespace {

// Every engine array as its count, capacity and each byte of its capacity.
struct ArrayBytes {
    int32_t count;
    int32_t capacity;
    std::vector<unsigned char> bytes;
    bool operator==(const ArrayBytes&) const = default;
};

template <typename T>
ArrayBytes bytesOf(const vdArray<T>& array)
{
    const auto* first = reinterpret_cast<const unsigned char*>(array.data);
    return {array.count, array.capacity,
            first == nullptr ? std::vector<unsigned char>{}
                             : std::vector<unsigned char>(first, first + size_t(array.capacity) * sizeof(T))};
}

std::vector<ArrayBytes> engineArrays()
{
    const vdEngineState& e = vdEngine;
    return {bytesOf(e.points),       bytesOf(e.segments),          bytesOf(e.arcs),
            bytesOf(e.nodes),        bytesOf(e.edges),             bytesOf(e.freeNodes),
            bytesOf(e.freeEdges),    bytesOf(e.pendingMerges),     bytesOf(e.randomOrder),
            bytesOf(e.recordedNodes), bytesOf(e.visitedPoints),    bytesOf(e.protectList),
            bytesOf(e.cycleList),    bytesOf(e.edgeData),          bytesOf(e.edgeMarks),
            bytesOf(e.selectedEdges), bytesOf(e.floodStack),       bytesOf(e.pointUses),
            bytesOf(e.grid.columnBounds), bytesOf(e.grid.rowBounds), bytesOf(e.grid.cellHeads),
            bytesOf(e.grid.entries), bytesOf(e.grid.regridList),   bytesOf(e.nearTree.nodes),
            bytesOf(e.nearTree.queue)};
}

}  // namespace

// A copy of the engine comes back byte for byte, room past the counts
// included (records alike there held once), into an engine that held
// another diagram; only the generation moves on. The copy keeps less than
// the arrays' capacity.
TEST_F(VoronoiStorage, CopiedEngineComesBackByteForByte)
{
    // A polygon with a notch, its diagram and its edge records.
    const std::vector<TestPoint> outline{{0, 0}, {10, 0}, {10, 6}, {6, 6}, {5, 3}, {4, 6}, {0, 6}};
    vdResetInput();
    int32_t last = vdAddPoint(outline[0].x, outline[0].y);
    const int32_t first = last;
    for (size_t k = 1; k < outline.size(); ++k)
        vdAddSegmentTo(last, outline[k].x, outline[k].y);
    vdCloseSegment(last, first);
    computeDiagram();
    vdRefreshEdgeData();
    // Records past the counts that are not zero: the stale marks of the edge
    // records, and a node count taken back.
    vdEngine.nodes.count -= 1;
    const std::vector<ArrayBytes> before = engineArrays();
    const int32_t generation = vdEngine.generation;
    vdEngineCopy copy;
    ASSERT_TRUE(vdCopyEngine(copy));
    size_t capacityBytes = 0;
    for (const ArrayBytes& array : before)
        capacityBytes += array.bytes.size();
    EXPECT_LT(copy.bytes, capacityBytes);

    // Another diagram in the engine, then the copy back.
    freeWholeEngine();
    vdSetFarBound();
    enterPoints({{1, 1}, {2, 5}, {7, 3}});
    computeDiagram(true);
    const int32_t otherGeneration = vdEngine.generation;
    ASSERT_TRUE(vdRestoreEngine(copy));
    EXPECT_EQ(engineArrays(), before);
    EXPECT_EQ(vdEngine.generation, otherGeneration + 1);
    EXPECT_NE(vdEngine.generation, generation);
    // The copy stands for the next restore too.
    freeWholeEngine();
    ASSERT_TRUE(vdRestoreEngine(copy));
    EXPECT_EQ(engineArrays(), before);
}
