// Storage of the Voronoi engine: the memory routine, the input calls and the
// node and edge records with their free lists.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <initializer_list>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "offset/voronoi_engine.h"
#include "platform/log_sink.h"

thread_local constinit vdEngineState vdEngine;

void vdRandom::Seed(uint32_t seed)
{
    // The C library's seeding: seed 0 stands for 1, the table filled by the
    // minimal standard generator, then ten rounds of the table discarded.
    if (seed == 0)
        seed = 1;
    int32_t word = static_cast<int32_t>(seed);
    state[0] = seed;
    for (int i = 1; i < 31; ++i) {
        const int32_t hi = word / 127773;
        const int32_t lo = word % 127773;
        word = 16807 * lo - 2836 * hi;
        if (word < 0)
            word += 2147483647;
        state[i] = static_cast<uint32_t>(word);
    }
    front = 3;
    rear = 0;
    for (int i = 0; i < 310; ++i)
        Next();
}

int32_t vdRandom::Next()
{
    state[front] += state[rear];
    const int32_t result = static_cast<int32_t>(state[front] >> 1);
    front = front == 30 ? 0 : front + 1;
    rear = rear == 30 ? 0 : rear + 1;
    return result;
}

namespace {

// Counts down on the thread whose computation a test makes fail.
thread_local int32_t g_allocationsBeforeFailure = -1;

vdPointSite makePoint(double x, double y)
{
    vdPointSite point{};
    point.x = x;
    point.y = y;
    point.incidentEdge = -1;
    point.ownNode = -1;
    point.sourceArc = -1;
    return point;
}

// Large diagrams touch their records all over arrays of hundreds of
// megabytes: backed by huge pages, a record costs no page-table walk of its
// own and the arrays fault in 2 MB at a time instead of 4 kB. Small arrays (a
// glyph's diagram) are left alone: a huge page would only cost them memory.
constexpr size_t kHugePageBytes = size_t(2) << 20;
constexpr size_t kHugePageThreshold = size_t(8) << 20;

void adviseHugePages(void* array, size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (bytes < kHugePageThreshold)
        return;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(array) + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(array) + bytes) & ~(kHugePageBytes - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);  // advice only: failure is harmless
#else
    (void)array;
    (void)bytes;
#endif
}

}  // namespace

[[noreturn]] void RaiseGeometryAbort()
{
    throw vdGeometryAbort{};
}

void vdInjectAllocationFailure(int32_t callsBeforeFailure)
{
    g_allocationsBeforeFailure = callsBeforeFailure;
}

void* ReallocateArray(void* array, int32_t count, int32_t size)
{
    bool fail = count < 0 || size <= 0;
    if (g_allocationsBeforeFailure >= 0) {
        if (g_allocationsBeforeFailure == 0) {
            fail = true;
            g_allocationsBeforeFailure = -1;
        } else {
            --g_allocationsBeforeFailure;
        }
    }
    const size_t bytes = static_cast<size_t>(count < 0 ? 0 : count) * static_cast<size_t>(size < 0 ? 0 : size);
    void* result = nullptr;
    if (!fail) {
        // Not cleared: every record is written before it is read (a diagram
        // of a glyph zeroed room it then wrote over, record by record).
        if (array == nullptr)
            result = std::malloc(bytes == 0 ? 1 : bytes);
        else
            result = std::realloc(array, bytes == 0 ? 1 : bytes);
    }
    if (result != nullptr)
        adviseHugePages(result, bytes);
    if (result == nullptr) {
        logPrintf(LogLevel::Error, "ReallocateArray() - Cannot get %d elements of %d bytes...\n", count, size);
        RaiseGeometryAbort();
    }
    return result;
}

// ---------------------------------------------------------------- input

void vdResetInput()
{
    vdEngineState& e = vdEngine;
    e.points.count = 0;
    e.segments.count = 0;
    e.arcs.count = 0;
    e.scale = 1.0;
    e.offsetX = 0.0;
    e.offsetY = 0.0;
    e.inputScaled = false;
    e.boundingPointsPlaced = false;
    e.firstPointEntered = false;
    e.trailingBoundingPointsAdded = false;
    e.arcsReplaced = false;
    e.rememberedPointCount = 0;
    e.rememberedSegmentCount = 0;
    e.rememberedArcCount = 0;
    e.deletedSegments = 0;
    e.deletedArcs = 0;
    e.duplicateCount = 0;
    e.usesBuilt = false;
    e.pointsSorted = false;
}

void vdSetFarBound()
{
    vdEngine.farValue = std::sqrt(1.7976931348623157e308) / 100.0;
}

int32_t vdAddPoint(double x, double y)
{
    vdEngineState& e = vdEngine;
    const vdPointSite point = makePoint(x, y);
    if (!e.firstPointEntered) {
        // Slots 0 and 1 hold copies until the bounding points are placed.
        e.points.count = 0;
        e.points.append(point, vdSiteGrowth);
        e.points.append(point, vdSiteGrowth);
        e.firstPointEntered = true;
    }
    return e.points.append(point, vdSiteGrowth);
}

int32_t vdAddSegment(int32_t start, int32_t end)
{
    vdSegmentSite segment{};
    segment.start = start;
    segment.end = end;
    segment.incidentEdge = -1;
    segment.sourceArc = -1;
    return vdEngine.segments.append(segment, vdSiteGrowth);
}

int32_t vdAddArc(int32_t start, int32_t end, double cx, double cy, bool givenAnticlockwise)
{
    const vdPointSite& s = vdEngine.points[start];
    const vdPointSite& t = vdEngine.points[end];
    vdArcSite arc{};
    arc.start = start;
    arc.end = end;
    arc.cx = cx;
    arc.cy = cy;
    arc.radius = (std::hypot(s.x - cx, s.y - cy) + std::hypot(t.x - cx, t.y - cy)) / 2.0;
    arc.givenAnticlockwise = givenAnticlockwise ? 1 : 0;
    arc.incidentEdge = -1;
    return vdEngine.arcs.append(arc, vdSiteGrowth);
}

int32_t vdAddSegmentTo(int32_t& last, double x, double y)
{
    const int32_t point = vdAddPoint(x, y);
    const int32_t segment = vdAddSegment(last, point);
    last = point;
    return segment;
}

int32_t vdAddArcTo(int32_t& last, double x, double y, double cx, double cy, int32_t orientation)
{
    const int32_t point = vdAddPoint(x, y);
    const int32_t arc = orientation == 1 ? vdAddArc(last, point, cx, cy, true)
                                         : vdAddArc(point, last, cx, cy, false);
    last = point;
    return arc;
}

int32_t vdCloseSegment(int32_t i, int32_t j)
{
    return vdAddSegment(i, j);
}

int32_t vdCloseArc(int32_t i, int32_t j, double cx, double cy, int32_t orientation)
{
    return orientation == 1 ? vdAddArc(i, j, cx, cy, true) : vdAddArc(j, i, cx, cy, false);
}

void vdReservePoints(int32_t n)
{
    vdEngine.points.reserve(n + 5);
}

// ---------------------------------------------------------------- storage

// New records are written in place, field by field: built aside and copied
// in, the copy's wide loads met the narrow stores that built them and waited
// for them to reach the cache.
int32_t vdNewNode(double x, double y, double radius)
{
    vdEngineState& e = vdEngine;
    const int32_t index = e.nodes.takeIndex(e.freeNodes, vdDiagramGrowth);
    vdNode& node = e.nodes[index];
    std::memset(static_cast<void*>(&node), 0, sizeof node);
    node.x = x;
    node.y = y;
    node.radius = radius;
    node.status = vdNodeNormal;
    node.incidentEdge = -1;
    node.sitePoint = -1;
    return index;
}

void vdFreeNode(int32_t node)
{
    vdEngine.nodes[node].status = vdNodeRemoved;
    vdEngine.freeNodes.append(node, vdFreeListGrowth);
}

int32_t vdNewEdge(int32_t startNode, int32_t endNode, int32_t leftSite, int32_t rightSite,
                  int32_t leftKind, int32_t rightKind)
{
    vdEngineState& e = vdEngine;
    const int32_t index = e.edges.takeIndex(e.freeEdges, vdDiagramGrowth);
    vdEdge& edge = e.edges[index];
    std::memset(static_cast<void*>(&edge), 0, sizeof edge);
    edge.startNode = startNode;
    edge.endNode = endNode;
    edge.leftSite = leftSite;
    edge.rightSite = rightSite;
    edge.leftKind = leftKind;
    edge.rightKind = rightKind;
    edge.startCcw = -1;
    edge.startCw = -1;
    edge.endCcw = -1;
    edge.endCw = -1;
    return index;
}

void vdFreeEdge(int32_t edge)
{
    vdEdge& record = vdEngine.edges[edge];
    record.leftSite = -1;
    record.rightSite = -1;
    record.deleted = 1;
    vdEngine.freeEdges.append(edge, vdFreeListGrowth);
}

// A diagram with segments ends with about 5.3 nodes and 7.3 edges per site,
// more than the reservation asked for: grown halfway through the segment
// stage, a large array was copied and faulted in anew. Room for half as much
// again costs nothing until it is used.
namespace {

int32_t withSegmentRoom(int32_t capacity)
{
    if (vdEngine.segments.count == 0)
        return capacity;
    return static_cast<int32_t>(std::min<int64_t>(INT32_MAX, capacity + int64_t(capacity) / 2));
}

}  // namespace

void vdInitNodeStorage(int32_t capacity)
{
    vdEngineState& e = vdEngine;
    e.nodes.reserve(withSegmentRoom(capacity));
    e.freeNodes.reserve(vdFreeListGrowth);
    e.nodes.count = 0;
    e.freeNodes.count = 0;
}

void vdInitEdgeStorage(int32_t capacity)
{
    vdEngineState& e = vdEngine;
    e.edges.reserve(withSegmentRoom(capacity));
    e.freeEdges.reserve(vdFreeListGrowth);
    e.edges.count = 0;
    e.freeEdges.count = 0;
}

void vdResetDiagram()
{
    vdEngineState& e = vdEngine;
    e.nodes.count = 0;
    e.edges.count = 0;
    e.freeNodes.count = 0;
    e.freeEdges.count = 0;
    e.pendingMerges.count = 0;
    e.midEdgeNodesInserted = false;
    e.radiiSquared = true;
}

void vdFreeDiagram()
{
    vdEngineState& e = vdEngine;
    e.nodes.release();
    e.edges.release();
    e.freeNodes.release();
    e.freeEdges.release();
    e.pendingMerges.release();
    vdResetDiagram();
}

void vdFreeSites()
{
    vdEngineState& e = vdEngine;
    e.points.release();
    e.segments.release();
    e.arcs.release();
    e.randomOrder.release();
    e.randomRemaining = 0;
}

void vdFreeEdgeData()
{
    vdEngineState& e = vdEngine;
    e.edgeData.release();
    e.edgeMarks.release();
    e.selectedEdges.release();
    e.floodStack.release();
    e.edgeDataGeneration = -1;
}

void vdFreeWorkLists()
{
    vdEngineState& e = vdEngine;
    e.recordedNodes.release();
    e.visitedPoints.release();
    e.protectList.release();
    e.cycleList.release();
    e.cycleStart = 0;
}

int32_t vdNodeCount()
{
    return vdEngine.nodes.count;
}

int32_t vdFallbackNodeCount()
{
    const vdEngineState& e = vdEngine;
    int32_t count = 0;
    for (int32_t i = 0; i < e.nodes.count; ++i)
        count += e.nodes[i].fallback && e.nodes[i].status != vdNodeRemoved ? 1 : 0;
    return count;
}

int32_t vdEdgeCount()
{
    return vdEngine.edges.count;
}

int32_t vdGeneration()
{
    return vdEngine.generation;
}

bool vdRadiiSquared()
{
    return vdEngine.radiiSquared;
}

bool vdMidEdgeNodesInserted()
{
    return vdEngine.midEdgeNodesInserted;
}

int32_t vdSplitEdge(int32_t edge, int32_t node, bool record)
{
    vdEngineState& e = vdEngine;
    const vdEdge old = e.edges[edge];
    const int32_t oldEnd = old.endNode;
    const int32_t half = vdNewEdge(node, oldEnd, old.leftSite, old.rightSite, old.leftKind, old.rightKind);
    vdEdge& second = e.edges[half];
    second.endCcw = old.endCcw;
    second.endCw = old.endCw;
    second.startCcw = edge;
    second.startCw = edge;
    // The neighbours at the old end node now meet the new half.
    for (const int32_t neighbour : {old.endCcw, old.endCw}) {
        if (neighbour < 0 || neighbour == edge)
            continue;
        vdEdge& other = e.edges[neighbour];
        if (other.startNode == oldEnd) {
            if (other.startCcw == edge)
                other.startCcw = half;
            if (other.startCw == edge)
                other.startCw = half;
        }
        if (other.endNode == oldEnd) {
            if (other.endCcw == edge)
                other.endCcw = half;
            if (other.endCw == edge)
                other.endCw = half;
        }
    }
    if (oldEnd >= 0 && e.nodes[oldEnd].incidentEdge == edge)
        e.nodes[oldEnd].incidentEdge = half;
    vdEdge& first = e.edges[edge];
    first.endNode = node;
    first.endCcw = half;
    first.endCw = half;
    vdNode& middle = e.nodes[node];
    middle.incidentEdge = edge;
    middle.degreeTwo = 1;
    if (record) {
        e.pendingMerges.append(vdEdgeMerge{edge, half, node}, vdMergeListGrowth);
        middle.status = vdNodeProtected;
    }
    return half;
}

// ---------------------------------------------------------------- copies

namespace {

// How far into an array its readers go.
enum class Extent {
    Count,  // its records below the count
    Arcs,   // below the count, or below the count remembered from before arcs became chains
    Room,   // its whole capacity (the grid's bounds, cells and regrid list, which keep no count)
};

// Calls f(array of a, the same array of b, its extent) for every array of the state.
template <typename A, typename B, typename F>
void forEachArrayPair(A& a, B& b, F&& f)
{
    f(a.points, b.points, Extent::Count);
    f(a.segments, b.segments, Extent::Count);
    f(a.arcs, b.arcs, Extent::Arcs);
    f(a.nodes, b.nodes, Extent::Count);
    f(a.edges, b.edges, Extent::Count);
    f(a.freeNodes, b.freeNodes, Extent::Count);
    f(a.freeEdges, b.freeEdges, Extent::Count);
    f(a.pendingMerges, b.pendingMerges, Extent::Count);
    f(a.randomOrder, b.randomOrder, Extent::Count);
    f(a.recordedNodes, b.recordedNodes, Extent::Count);
    f(a.visitedPoints, b.visitedPoints, Extent::Count);
    f(a.protectList, b.protectList, Extent::Count);
    f(a.cycleList, b.cycleList, Extent::Count);
    f(a.edgeData, b.edgeData, Extent::Count);
    f(a.edgeMarks, b.edgeMarks, Extent::Count);
    f(a.selectedEdges, b.selectedEdges, Extent::Count);
    f(a.floodStack, b.floodStack, Extent::Count);
    f(a.pointUses, b.pointUses, Extent::Count);
    f(a.grid.columnBounds, b.grid.columnBounds, Extent::Room);
    f(a.grid.rowBounds, b.grid.rowBounds, Extent::Room);
    f(a.grid.cellHeads, b.grid.cellHeads, Extent::Room);
    f(a.grid.entries, b.grid.entries, Extent::Count);
    f(a.grid.regridList, b.grid.regridList, Extent::Room);
    f(a.nearTree.nodes, b.nearTree.nodes, Extent::Count);
    f(a.nearTree.queue, b.nearTree.queue, Extent::Count);
}

// The records of an array its readers may reach.
template <typename T>
int32_t recordsInUse(const vdEngineState& state, const vdArray<T>& array, Extent extent)
{
    if (array.data == nullptr || array.capacity <= 0)
        return 0;
    int32_t used = array.capacity;
    if (extent == Extent::Count)
        used = array.count;
    else if (extent == Extent::Arcs)
        used = std::max(array.count, state.rememberedArcCount);
    return std::clamp(used, 0, array.capacity);
}

// A block of its own holding the first `records` of `from`, and room for
// exactly those: a reader going past them reads past the block, which the
// sanitizer builds report. False when memory ran out.
template <typename T>
bool copyRecords(vdArray<T>& to, const vdArray<T>& from, int32_t records, vdCopyArena* arena = nullptr)
{
    to.data = nullptr;
    to.capacity = 0;
    if (records <= 0)
        return true;
    const size_t size = size_t(records) * sizeof(T);
    void* block = arena != nullptr ? arena->Allocate(size) : std::malloc(size);
    if (block == nullptr)
        return false;
    std::memcpy(block, from.data, size);
    to.data = static_cast<T*>(block);
    to.capacity = records;
    return true;
}

// Frees every array of the state (counts and capacities go to zero).
void releaseArrays(vdEngineState& state)
{
    forEachArrayPair(state, state, [](auto& array, auto&, Extent) { array.release(); });
}

// Frees the arrays of a copy to where they came from.
void releaseCopy(vdEngineCopy& copy)
{
    vdCopyArena* arena = copy.arena.get();
    if (arena == nullptr) {
        releaseArrays(copy.state);
        return;
    }
    forEachArrayPair(copy.state, copy.state, [&](auto& array, auto&, Extent) {
        arena->Free(array.data, size_t(array.capacity) * sizeof(*array.data));
        array.data = nullptr;
        array.count = 0;
        array.capacity = 0;
    });
}

}  // namespace

vdEngineCopy::~vdEngineCopy()
{
    releaseCopy(*this);
}

bool vdCopyEngine(vdEngineCopy& copy)
{
    releaseCopy(copy);
    copy.state = vdEngine;  // the plain fields; the arrays are shared until copied
    copy.bytes = 0;
    bool ok = true;
    forEachArrayPair(copy.state, vdEngine, [&](auto& to, const auto& from, Extent extent) {
        const int32_t records = recordsInUse(vdEngine, from, extent);
        if (ok) {
            ok = copyRecords(to, from, records, copy.arena.get());
            copy.bytes += size_t(to.capacity) * sizeof(*from.data);
        } else {
            to.data = nullptr;
        }
    });
    if (!ok) {
        releaseCopy(copy);
        copy.bytes = 0;
    }
    return ok;
}

bool vdRestoreEngine(const vdEngineCopy& copy)
{
    // The copy's arrays are copied first: without memory the engine keeps
    // what it has.
    vdEngineState fresh = copy.state;
    bool ok = true;
    forEachArrayPair(fresh, copy.state, [&](auto& to, const auto& from, Extent) {
        if (ok)
            ok = copyRecords(to, from, from.capacity);
        else
            to.data = nullptr;
    });
    if (!ok) {
        releaseArrays(fresh);
        return false;
    }
    vdEngineState& e = vdEngine;
    fresh.progressHook = e.progressHook;
    fresh.progressUser = e.progressUser;
    fresh.progressInterval = e.progressInterval;
    fresh.progressCountdown = e.progressCountdown;
    fresh.generation = e.generation + 1;
    if (copy.state.edgeDataGeneration == copy.state.generation)
        fresh.edgeDataGeneration = fresh.generation;
    releaseArrays(e);
    e = fresh;
    return true;
}
