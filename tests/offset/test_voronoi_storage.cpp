#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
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

// An engine array as its count and the bytes of the records its readers
// reach, and whether its room holds no more than those.
struct ArrayRecords {
    int32_t count;
    std::vector<unsigned char> bytes;
    bool roomForThoseOnly;
    bool operator==(const ArrayRecords&) const = default;
};

template <typename T>
ArrayRecords recordsOf(const vdArray<T>& array, int32_t reached)
{
    const auto* first = reinterpret_cast<const unsigned char*>(array.data);
    reached = first == nullptr ? 0 : reached;
    return {array.count, std::vector<unsigned char>(first, first + size_t(reached) * sizeof(T)),
            array.capacity == reached};
}

template <typename T>
ArrayRecords recordsOf(const vdArray<T>& array)
{
    return recordsOf(array, array.count);
}

std::vector<ArrayRecords> engineArrays()
{
    const vdEngineState& e = vdEngine;
    // Arcs that became chains are read below the count from before.
    return {recordsOf(e.points),        recordsOf(e.segments),
            recordsOf(e.arcs, std::max(e.arcs.count, e.rememberedArcCount)),
            recordsOf(e.nodes),         recordsOf(e.edges),         recordsOf(e.freeNodes),
            recordsOf(e.freeEdges),     recordsOf(e.pendingMerges), recordsOf(e.randomOrder),
            recordsOf(e.recordedNodes), recordsOf(e.visitedPoints), recordsOf(e.protectList),
            recordsOf(e.cycleList),     recordsOf(e.edgeData),      recordsOf(e.edgeMarks),
            recordsOf(e.selectedEdges), recordsOf(e.floodStack),    recordsOf(e.pointUses),
            recordsOf(e.grid.columnBounds, e.grid.columnBounds.capacity),
            recordsOf(e.grid.rowBounds, e.grid.rowBounds.capacity),
            recordsOf(e.grid.cellHeads, e.grid.cellHeads.capacity),
            recordsOf(e.grid.entries),  recordsOf(e.grid.regridList, e.grid.regridList.capacity),
            recordsOf(e.nearTree.nodes),
            recordsOf(e.nearTree.queue)};
}

}  // namespace

// A copy of the engine comes back with every record its readers reach, byte
// for byte, into an engine that held another diagram; only the generation
// moves on. Each array comes back with room for those records and no more:
// a reader going past them (into room a copy does not keep) reads past its
// block, which the sanitizer builds report in every test that offsets a
// diagram taken from the store. Arcs that became chains stay readable
// through their chains' points and segments.
TEST_F(VoronoiStorage, CopiedEngineComesBackWithTheRecordsItsReadersReach)
{
    struct Case {
        const char* name;
        bool withArc;
    };
    for (const auto& [c, inArena] : {std::pair{Case{"a polygon with a notch", false}, false},
                                     std::pair{Case{"a slot with a round end", true}, false},
                                     std::pair{Case{"a slot with a round end, copied into an arena", true}, true}}) {
        SCOPED_TRACE(c.name);
        freeWholeEngine();
        vdSetFarBound();
        vdResetInput();
        int32_t last = vdAddPoint(0, 0);
        const int32_t first = last;
        if (c.withArc) {
            vdAddSegmentTo(last, 10, 0);
            vdAddArcTo(last, 10, 6, 10, 3, 1);
            vdAddSegmentTo(last, 0, 6);
        } else {
            for (const TestPoint& p : std::vector<TestPoint>{{10, 0}, {10, 6}, {6, 6}, {5, 3}, {4, 6}, {0, 6}})
                vdAddSegmentTo(last, p.x, p.y);
        }
        vdCloseSegment(last, first);
        computeDiagram();
        vdRefreshEdgeData();
        if (c.withArc) {
            ASSERT_TRUE(vdEngine.arcsReplaced);
            ASSERT_EQ(vdEngine.arcs.count, 0);
            ASSERT_GT(vdEngine.rememberedArcCount, 0);
        }
        // A node count taken back: the record past it is not the copy's.
        vdEngine.nodes.count -= 1;
        const std::vector<ArrayRecords> before = engineArrays();
        const int32_t generation = vdEngine.generation;
        vdEngineCopy copy;
        if (inArena)
            copy.arena = std::make_shared<vdCopyArena>(vdCopyArena::kChunkBytes);
        ASSERT_TRUE(vdCopyEngine(copy));
        size_t recordBytes = 0;
        for (const ArrayRecords& array : before)
            recordBytes += array.bytes.size();
        EXPECT_EQ(copy.bytes, recordBytes);

        // Another diagram in the engine, then the copy back.
        freeWholeEngine();
        vdSetFarBound();
        enterPoints({{1, 1}, {2, 5}, {7, 3}});
        computeDiagram(true);
        const int32_t otherGeneration = vdEngine.generation;
        ASSERT_TRUE(vdRestoreEngine(copy));
        std::vector<ArrayRecords> expected = before;
        for (ArrayRecords& array : expected)
            array.roomForThoseOnly = true;
        EXPECT_EQ(engineArrays(), expected);
        EXPECT_EQ(vdEngine.generation, otherGeneration + 1);
        EXPECT_NE(vdEngine.generation, generation);
        // The copy stands for the next restore too.
        freeWholeEngine();
        ASSERT_TRUE(vdRestoreEngine(copy));
        EXPECT_EQ(engineArrays(), expected);
    }
}
