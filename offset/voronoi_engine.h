#pragma once
// The Voronoi engine: procedural, with its state in vdEngine, one instance
// per thread, so diagrams on different threads never meet; on one thread it
// is not re-entrant. Sites are entered through the input calls, ComputeVD
// builds the diagram, and the driver reads the records in vdEngine directly.
//
// Coordinates: engine = (input - offset) * scale with a power-of-two scale;
// input = engine / scale + offset.
//
// Failure: a computation is abandoned only by RaiseGeometryAbort, which
// throws vdGeometryAbort; the caller catches it and frees the engine
// (vdFreeAndReport). Input defects are repaired in place and the computation
// restarted instead.

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/point3.h"
#include "offset/voronoi_copy_arena.h"
#include "offset/voronoi_records.h"
#include "offset/voronoi_tolerances.h"

// ---------------------------------------------------------------- abort

// The private exception that abandons an engine computation.
struct vdGeometryAbort {
    int32_t code = 1963;
};

[[noreturn]] void RaiseGeometryAbort();

// Resizes a block to count x size bytes. A null block is allocated
// uncleared; an existing one keeps its contents (new elements are not
// cleared either). On failure writes "ReallocateArray() - Cannot get %d elements of
// %d bytes...\n" to standard error and raises the geometry abort; it never
// returns null for a non-zero request.
void* ReallocateArray(void* array, int32_t count, int32_t size);

// Test hook: the call to ReallocateArray after `callsBeforeFailure` more
// successful calls fails (0 fails the next one); a negative value disables.
void vdInjectAllocationFailure(int32_t callsBeforeFailure);

// ---------------------------------------------------------------- arrays

// Records in an array's first allocation, at most.
inline constexpr int32_t vdFirstCapacity = 256;

// A growable array of records owned by the engine, grown through
// ReallocateArray. Plain data: the engine frees it explicitly.
template <typename T>
struct vdArray {
    T* data = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;

    T& operator[](int32_t index) { return data[index]; }
    const T& operator[](int32_t index) const { return data[index]; }

    // Capacity at least `wanted`; never shrinks.
    void reserve(int32_t wanted)
    {
        if (wanted <= capacity)
            return;
        data = static_cast<T*>(ReallocateArray(data, wanted, static_cast<int32_t>(sizeof(T))));
        capacity = wanted;
    }

    // Room for one more record: grows by at least `step` (geometrically for
    // large arrays, which changes no result).
    void growForOne(int32_t step)
    {
        if (count < capacity)
            return;
        int64_t wanted = static_cast<int64_t>(capacity) + step;
        // A first allocation stays small: a diagram of one glyph needs a few
        // hundred records, and fresh blocks of a full step (megabytes,
        // faulted in page by page) would cost it more than its computation.
        if (capacity == 0 && wanted > vdFirstCapacity)
            wanted = vdFirstCapacity;
        const int64_t geometric = static_cast<int64_t>(capacity) + capacity / 2;
        if (geometric > wanted)
            wanted = geometric;
        if (wanted > INT32_MAX)
            wanted = INT32_MAX;
        if (wanted <= count)
            RaiseGeometryAbort();
        reserve(static_cast<int32_t>(wanted));
    }

    // The index of a record to write: the last freed one, else a new one.
    int32_t takeIndex(vdArray<int32_t>& freed, int32_t step)
    {
        if (freed.count > 0)
            return freed[--freed.count];
        growForOne(step);
        return count++;
    }

    int32_t append(const T& value, int32_t step)
    {
        growForOne(step);
        data[count] = value;
        return count++;
    }

    void release()
    {
        std::free(data);
        data = nullptr;
        count = 0;
        capacity = 0;
    }
};

// ---------------------------------------------------------------- state

// Growth steps and initial sizes of the engine's arrays.
inline constexpr int32_t vdSiteGrowth = 32768;
inline constexpr int32_t vdDiagramGrowth = 65536;
inline constexpr int32_t vdFreeListGrowth = 1024;
inline constexpr int32_t vdMergeListGrowth = 16;
inline constexpr int32_t vdWorkListGrowth = 1024;
inline constexpr int32_t vdTableGrowth = 32768;

// Progress hook: called with (user data, -1); returning 0 cancels.
using vdProgressHook = int (*)(void* user, int32_t code);

// The insertion order's generator: the C library's additive feedback
// generator (the sequence std::srand and std::rand give), kept per engine so
// diagrams on several threads draw the same numbers as one alone.
struct vdRandom {
    uint32_t state[31] = {};
    int32_t front = 3;  // the word the next draw adds to
    int32_t rear = 0;   // the word it adds

    void Seed(uint32_t seed);
    // 0 .. 2^31 - 1, as std::rand.
    int32_t Next();
};

// Uniform bucket grid of the point insertion.
struct vdPointGrid {
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    double width = 0, height = 0;
    double aspect = 1, inverseAspect = 1;
    int32_t columns = 0, rows = 0;
    double cellWidth = 0, cellHeight = 0;
    vdArray<double> columnBounds;  // columns + 1 entries
    vdArray<double> rowBounds;     // rows + 1 entries
    vdArray<int32_t> cellHeads;    // one per cell, -1 when empty
    vdArray<vdGridEntry> entries;
    int32_t regridCapacity = -1;   // points after which the grid is checked once; -1 none
    vdArray<int32_t> regridList;
    int32_t regridCount = 0;
    bool active = false;
    bool lastInsertEntered = false;  // the last vdGridInsertPoint entered its point
};

// Nearest-point tree of clustered input (a point quadtree).
struct vdNearTree {
    vdArray<vdNearTreeNode> nodes;
    int32_t root = -1;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    vdArray<vdNearTreeQueueEntry> queue;  // min-heap by key
    bool queueTaken = false;              // the root entry was handed out (lazy pop)
    bool used = false;                    // built during this computation's point stage
};

// Report counters of one kind (duplicates removed, etc.).
struct vdReportCounts {
    int32_t duplicatePoints = 0;
    int32_t removedSegments = 0;
    int32_t removedArcs = 0;
    int32_t shortSegments = 0;
    int32_t shortArcs = 0;
};

// CPU times of the report, milliseconds.
enum vdTimeSlot {
    vdTimePreprocessing,
    vdTimePointDiagram,
    vdTimeSegmentDiagram,
    vdTimeArcDiagram,
    vdTimeOffsetting,
    vdTimeWmat,
    vdTimeMic,
    vdTimeSlotCount
};

struct vdEngineState {
    // Sites. Points 0, 1 and the last two are the bounding points
    // (0 bottom-left, 1 top-left, count-2 bottom-right, count-1 top-right).
    vdArray<vdPointSite> points;
    vdArray<vdSegmentSite> segments;
    vdArray<vdArcSite> arcs;

    // Diagram.
    vdArray<vdNode> nodes;
    vdArray<vdEdge> edges;
    vdArray<int32_t> freeNodes;
    vdArray<int32_t> freeEdges;
    vdArray<vdEdgeMerge> pendingMerges;

    // Frame of the input.
    double scale = 1.0;
    double offsetX = 0.0;
    double offsetY = 0.0;
    double farValue = 0.0;  // a distance that counts as infinite (vdSetFarBound)
    double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;  // bounding box of the input

    // Input flags and remembered counts (before arcs became chains).
    bool inputScaled = false;
    bool boundingPointsPlaced = false;
    bool firstPointEntered = false;
    bool trailingBoundingPointsAdded = false;
    bool arcsReplaced = false;
    int32_t rememberedPointCount = 0;
    int32_t rememberedSegmentCount = 0;
    int32_t rememberedArcCount = 0;
    int32_t deletedSegments = 0;
    int32_t deletedArcs = 0;
    int32_t duplicateCount = 0;

    // Progress hook (installed by the geometry progress).
    vdProgressHook progressHook = nullptr;
    void* progressUser = nullptr;
    int32_t progressInterval = 0;
    int32_t progressCountdown = 0;

    // Restarts.
    bool restartRequested = false;
    int32_t restartCount = 0;

    // Diagram flags.
    bool radiiSquared = true;
    bool midEdgeNodesInserted = false;
    int32_t generation = 0;

    // Stages of ComputeVD and their loop positions, so that a call that
    // returned early can resume. A ...ToStart flag is set by the
    // preprocessing and cleared when the stage begins.
    bool pointStageToStart = false, pointStageDone = false;
    bool segmentStageToStart = false, segmentStageDone = false;
    bool arcStageToStart = false, arcStageDone = false;
    int32_t pointPosition = 0, pointEnd = 0;
    int32_t segmentPosition = 0, arcPosition = 0;
    bool debugFilesWritten = false;
    bool isolatedPoints = false;

    // Random insertion order, drawn from the engine's own generator.
    vdArray<int32_t> randomOrder;
    int32_t randomRemaining = 0;
    vdRandom random;
    bool orderIsFixed = false;     // randomOrder is the order itself, taken from orderPosition on
    int32_t orderPosition = 0;
    bool orderStepsGenerator = false;  // a fixed order still steps the generator once a site

    // Report.
    vdReportCounts callCounts;
    vdReportCounts totalCounts;
    double cpuTimeMs[vdTimeSlotCount] = {};

    // Point insertion: where the walk to the nearest point starts (the
    // point inserted last), and the work lists.
    int32_t lastInsertedPoint = -1;
    vdArray<int32_t> recordedNodes;  // statuses to reset after an insertion
    vdArray<int32_t> visitedPoints;  // point sites whose visited flag is set

    // Segment insertion work lists.
    double insertionEps = 0.0;
    vdArray<vdSiteRef> protectList;
    vdArray<int32_t> cycleList;      // edges of the last cycle search
    bool conflictRingClosed = false;  // the last marking met a marked node again
    int32_t cycleStart = 0;          // where the cycle closes in cycleList

    // Edge data of the finished diagram.
    vdArray<vdEdgeData> edgeData;
    vdArray<vdEdgeMarks> edgeMarks;
    vdArray<int32_t> selectedEdges;
    vdArray<vdEdgeAtNode> floodStack;
    int32_t edgeDataGeneration = -1;

    // Point sorting.
    vdArray<vdPointUse> pointUses;
    bool usesBuilt = false;
    bool pointsSorted = false;

    vdPointGrid grid;
    vdNearTree nearTree;
};

// The engine's state of this thread. Constant-initialised, so reaching it
// costs no guard.
extern thread_local constinit vdEngineState vdEngine;

// Model point of an engine point: x / scale + shift; z (a clearance or a
// depth) / scale. Inline: the offset walks ask it for every piece's ends.
inline gePoint3 vdUnscale(const gePoint3& enginePoint)
{
    const vdEngineState& e = vdEngine;
    return {enginePoint.x / e.scale + e.offsetX, enginePoint.y / e.scale + e.offsetY, enginePoint.z / e.scale};
}

// Whether dividing by the scale is multiplying by an inverse, bit for bit:
// true, with the inverse, when the scale is a finite power of two whose
// reciprocal is a double (the engine's scales are: the input is brought
// into the unit box by halving or doubling). Then x / scale and
// x * inverse are the same real number x * 2^-k, each rounded once to
// nearest, so they round alike, overflow, underflow, zeros and NaN too.
inline bool vdExactInverse(double scale, double& inverse)
{
    int exponent = 0;
    if (!std::isfinite(scale) || std::frexp(scale, &exponent) != 0.5)
        return false;
    inverse = 1.0 / scale;
    return std::isfinite(inverse) && inverse * scale == 1.0;
}

// ---------------------------------------------------------------- input

void vdResetInput();
void vdSetFarBound();
int32_t vdAddPoint(double x, double y);
int32_t vdAddSegment(int32_t start, int32_t end);
int32_t vdAddArc(int32_t start, int32_t end, double cx, double cy, bool givenAnticlockwise);
int32_t vdAddSegmentTo(int32_t& last, double x, double y);
// orientation 1: anticlockwise from *last to the new point; any other value
// stores the arc from the new point to *last, marked as given clockwise.
int32_t vdAddArcTo(int32_t& last, double x, double y, double cx, double cy, int32_t orientation);
int32_t vdCloseSegment(int32_t i, int32_t j);
int32_t vdCloseArc(int32_t i, int32_t j, double cx, double cy, int32_t orientation);
void vdReservePoints(int32_t n);

// ---------------------------------------------------------------- storage

int32_t vdNewNode(double x, double y, double radius);
void vdFreeNode(int32_t node);
int32_t vdNewEdge(int32_t startNode, int32_t endNode, int32_t leftSite, int32_t rightSite,
                  int32_t leftKind, int32_t rightKind);
void vdFreeEdge(int32_t edge);
void vdInitNodeStorage(int32_t capacity);
void vdInitEdgeStorage(int32_t capacity);
void vdResetDiagram();
void vdFreeDiagram();
void vdFreeSites();
// Frees the per-edge bisector records, marks, selection list and flood stack.
void vdFreeEdgeData();
// Frees the point- and segment-insertion work lists.
void vdFreeWorkLists();

int32_t vdNodeCount();
// Live nodes placed by a fallback (the fitting search, a recovery node, a
// proximity choice the intersection test could not explain).
int32_t vdFallbackNodeCount();
int32_t vdEdgeCount();
int32_t vdGeneration();
bool vdRadiiSquared();
bool vdMidEdgeNodesInserted();

// Splits an edge at a node lying on it: a new edge runs from the node to the
// old end; the node becomes a degree-two node. With record set the split is
// put on the pending-merge list and the node is protected. Returns the new
// edge.
int32_t vdSplitEdge(int32_t edge, int32_t node, bool record);

// Next edge of a region walk from `edge` standing at `node`: the left region
// (anticlockwise) or the right one.
inline int32_t vdNextEdgeCcw(const vdEdge& edge, int32_t node)
{
    return node == edge.startNode ? edge.startCcw : edge.endCcw;
}
inline int32_t vdNextEdgeCw(const vdEdge& edge, int32_t node)
{
    return node == edge.startNode ? edge.startCw : edge.endCw;
}
inline int32_t vdFarNode(const vdEdge& edge, int32_t node)
{
    return node == edge.startNode ? edge.endNode : edge.startNode;
}
// Starts loading the two other edges at `node`, which `edge` links to there:
// the walks wait on memory far more than they compute.
inline void vdPrefetchEdgesAt(const vdEdge& edge, int32_t node)
{
    const int32_t ccw = vdNextEdgeCcw(edge, node);
    const int32_t cw = vdNextEdgeCw(edge, node);
    if (ccw >= 0)
        __builtin_prefetch(&vdEngine.edges[ccw]);
    if (cw >= 0)
        __builtin_prefetch(&vdEngine.edges[cw]);
}

// ---------------------------------------------------------------- copies

// A copy of an engine state with arrays of its own, each holding the records
// its readers may reach (up to its count, for most) and room for no more:
// the copy put back reads as the copied state did. Frees its arrays when it
// ends.
struct vdEngineCopy {
    vdEngineState state;  // each array's capacity is the records it holds
    size_t bytes = 0;     // the arrays' size
    // Where the arrays come from (the heap when null); set before copying.
    std::shared_ptr<vdCopyArena> arena;

    vdEngineCopy() = default;
    ~vdEngineCopy();
    vdEngineCopy(const vdEngineCopy&) = delete;
    vdEngineCopy& operator=(const vdEngineCopy&) = delete;
};
// Copies this thread's engine state; false (the copy left empty) when memory
// ran out.
bool vdCopyEngine(vdEngineCopy& copy);
// Frees this thread's engine arrays and puts the copy in their place, but
// for the progress hook and its countdown, which stay. The diagram counts as
// a new one (its generation is the next). False, the engine untouched, when
// memory ran out.
bool vdRestoreEngine(const vdEngineCopy& copy);

// The engine coordinates of the input as the computation's scaling will
// give them (vdComputeBounds, then vdScaleInput), written into `key` with
// the input's counts, its segments' end points and the scale: two inputs
// with equal keys give equal diagrams in engine units. offsetX and offsetY
// receive the shift the scaling will set. False for input the key does not
// cover (arcs, input scaled before).
bool vdScaledInputKey(std::vector<uint64_t>& key, double& offsetX, double& offsetY);

// ------------------------------------------------- preprocessing and repair

// Bounding box of all point records into vdEngine.minX..maxY.
void vdComputeBounds();
// Translates and scales points and arcs by a power of two into the unit box.
void vdScaleInput();
// Places the four bounding points around the box; margin factor boxMargin + 0.01.
void vdPlaceBoundingPoints(int32_t boxMargin);
// Line equations of the segments; a segment shorter than vdZeroMax first
// becomes a point (its end moved onto its start), and zero-length ones are
// removed. Returns the number shorter than vdZeroMax.
int32_t vdPrepareSegments();
// Makes every arc geometrically consistent; removes degenerate ones. Returns
// the number whose chord is shorter than vdZeroMax.
int32_t vdPrepareArcRadii();
// vdPrepareArcRadii, then cuts arcs into pieces below a half circle and sets
// their direction vectors and chord equations. Returns the short count.
int32_t vdPrepareArcs();
// Drops every arc whose ends and centre lie within vdZeroMax of an earlier
// arc's (arcs are stored anticlockwise, so the turn agrees too), as repeated
// segments are dropped; returns how many went.
int32_t vdRemoveDuplicateArcs();
void vdExtendBoundsByArcs();

// Repairs; each requests a restart.
void vdMergePoints(int32_t i, int32_t j);
int32_t vdSplitSegment(int32_t segment, int32_t point);
int32_t vdSplitArc(int32_t arc, int32_t point);
void vdDeleteSegment(int32_t segment);
void vdDeleteArc(int32_t arc);
void vdClearSiteLinks();

// Intersection tests; each returns true after a repair.
bool vdCheckPointPoint(int32_t i, int32_t j);
bool vdCheckSegmentPoint(int32_t segment, int32_t point);
bool vdCheckSegmentSegment(int32_t i, int32_t j);
bool vdCheckArcPoint(int32_t arc, int32_t point);
bool vdCheckSiteIntersections(int32_t site, int32_t kind);

// Root of f along a straight or circular path; see the implementation.
struct vdRootResult {
    bool found;        // |f(parameter)| <= vdZeroTolerance
    double parameter;  // the best parameter seen
    double x, y;       // the path's point at that parameter
};
vdRootResult vdFindRootAlongPath(bool toCircle, bool circularPath, double a, double b, double c,
                                 double cx, double cy, double r, double x0, double y0, double dx,
                                 double dy, double pathRadius, double initial, double lo, double hi);

// ------------------------------------------------- arc chains and pre-passes

void vdArcsToCircumscribedChains(double absoluteDeviation, double relativeDeviation);
void vdArcsToInscribedChains(int32_t piecesPerCircle);
void vdSampleSitesToPoints(int32_t samples);
// Processor time in milliseconds since the previous call.
double vdCpuTimer();

// ------------------------------------------------- sorting, tree, debug files

struct vdSortRemoved {
    int32_t points = 0;
    int32_t segments = 0;
    int32_t arcs = 0;
};
vdSortRemoved vdSortSites(int32_t sortOption);
void vdBuildPointUses(int32_t segmentCount, int32_t arcCount, bool storeOwnIndex);
void vdRedirectPoint(int32_t from, int32_t to);
void vdFreePointUses();
bool vdPointsSorted();

struct vdNearestResult {
    int32_t point;           // -1 when none
    double squaredDistance;  // DBL_MAX when none
};
// Builds the tree over list[0 .. listCount-1] (the list is reordered) and
// returns the point nearest to list[listCount].
vdNearestResult vdNearTreeBuild(int32_t nodeCapacity, int32_t* list, int32_t listCount);
// Nearest tree point to `point`, which is then added to the tree unless it
// coincides with a tree point. With backtrack false only the descent is
// searched (enough to place the point, not always the nearest).
vdNearestResult vdNearTreeNearest(int32_t point, bool backtrack);
void vdNearTreeFree();

// Debug files; an unopenable file raises the geometry abort.
void vdWriteInput(const char* fileName);
void vdWriteDiagram(const char* fileName);

// ------------------------------------------------- bucket grid and point insertion

void vdGridBuild();
void vdGridResize(double wantedCells);
// Nearest point in p's cell (or -1 with DBL_MAX); enters p unless it is a duplicate.
vdNearestResult vdGridInsertPoint(int32_t point);
vdNearestResult vdGridNearest(int32_t point, vdNearestResult candidate);
void vdGridRemovePoint(int32_t point);
void vdGridFree();

// Comparisons of lengths given by their squares, answering exactly as the
// same comparisons of their rounded roots: roots are taken only where the
// squares are too close to decide it (sqrt is monotonic, so the order of
// squares that differ by more than the rounding of the roots is theirs).
// Whether sqrt(squared) <= vdZeroTolerance.
inline bool vdRootWithinZero(double squared)
{
    if (squared < 0.5 * vdSquaredZeroTolerance)
        return true;
    if (squared > 2.0 * vdSquaredZeroTolerance)
        return false;
    return std::sqrt(squared) <= vdZeroTolerance;
}
// Whether sqrt(first) >= sqrt(second), for squares well above the
// subnormal range (the relative margin 2^-40 far exceeds the roots'
// rounding there).
inline bool vdRootNotBelow(double first, double second)
{
    if (first >= second)
        return true;
    if (first < second * (1.0 - 0x1p-40))
        return false;
    return std::sqrt(first) >= std::sqrt(second);
}

struct vdCircle {
    bool ok;
    double x, y;
    double squaredRadius;
};
vdCircle vdPointTripleVertex(int32_t i, int32_t j, int32_t k);
vdCircle vdCircumcentre(double x0, double y0, double x1, double y1, double x2, double y2);
int32_t vdFindConflictNode(int32_t nearest, double x, double y);
void vdInsertPoint(int32_t point);
// The inserted point nearest to (x, y) (bounding points included), walking
// the diagram of points from the inserted point `start`.
vdNearestResult vdWalkToNearestPoint(int32_t start, double x, double y);
// Whether the point insertion finds the nearest inserted point by walking the
// diagram from the point inserted last instead of through the bucket grid:
// so in a diagram of points only, whose insertion order follows a curve.
inline bool vdPointsLocatedByWalk()
{
    return vdEngine.segments.count == 0 && vdEngine.arcs.count == 0;
}

// ------------------------------------------------- computation

void ComputeVD(bool writeInputFile, bool newComputation, bool measureTime, int32_t boxMargin,
               int32_t sampleCount, int32_t arcSegmentCount, const char* inputFileName,
               int32_t sortOption, uint8_t& finished, bool mergeArcPieces, double arcTolerance,
               double arcRelativeTolerance, bool defaultArcTolerance, bool pointsOnly,
               bool writeDiagramFile, const char* diagramFileName);
void vdComputeWithRestarts(bool writeInputFile, bool newComputation, bool measureTime,
                           int32_t boxMargin, int32_t sampleCount, int32_t arcSegmentCount,
                           const char* inputFileName, int32_t sortOption, bool mergeArcPieces,
                           double arcTolerance, double arcRelativeTolerance,
                           bool defaultArcTolerance, bool pointsOnly, bool writeDiagramFile,
                           const char* diagramFileName);
void vdResetRestarts();
void vdSetRestartCount(int32_t n);
void vdFreeAndReport();
void vdStartRandomOrder(int32_t kind);
int32_t vdNextRandomSite();
// The whole order the one-by-one draws of vdNextRandomSite would hand out
// from the first `count` sites of `list`, appended to `order`; draws from
// `random` and leaves `list` shuffled, as those draws would.
void vdDrawRandomOrder(vdRandom& random, int32_t* list, int32_t count, std::vector<int32_t>& order);
void vdBuildInitialDiagram();
void vdTakeRadiusRoots();
void vdInsertMidEdgeNodes();
void vdInsertSegmentEndNodes();
void vdClearArcMarks();
void vdCheckIsolatedPoints();
// Runs the progress hook's countdown; a cancel requests the final restart.
void vdRunProgressHook();

// Segment insertion (implemented with the vertex computation).
void SetVDPtr(int32_t segment);
void vdApplyEdgeMerges();
void vdMergeArcPieces();
void vdDeleteEdgeTree(int32_t edge);
