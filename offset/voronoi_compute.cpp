// The Voronoi computation: preprocessing, the initial diagram of the bounding
// points, randomised incremental insertion of points and then segments, the
// finishing passes, the restart loop, and the report.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "offset/voronoi_engine.h"
#include "offset/voronoi_region_walk.h"
#include "offset/voronoi_text.h"
#include "offset/voronoi_tolerances.h"
#include "platform/log_sink.h"

namespace {

// Resets the counts only and leaves the storage for the next insertions. A restart needs this
// because the abandoned attempt may have left entries behind.
void emptyInsertionWorkLists()
{
    vdEngineState& e = vdEngine;
    e.recordedNodes.count = 0;
    e.visitedPoints.count = 0;
    e.protectList.count = 0;
    e.cycleList.count = 0;
    e.cycleStart = 0;
    e.pendingMerges.count = 0;
}

bool hasLinearSites()
{
    return vdEngine.segments.count > 0 || vdEngine.arcs.count > 0;
}

void addCounts(vdReportCounts& total, const vdReportCounts& part)
{
    total.duplicatePoints += part.duplicatePoints;
    total.removedSegments += part.removedSegments;
    total.removedArcs += part.removedArcs;
    total.shortSegments += part.shortSegments;
    total.shortArcs += part.shortArcs;
}

// Adds to callCounts instead of setting them, because one preprocessing can sort twice.
void addRemoved(const vdSortRemoved& removed)
{
    vdEngine.callCounts.duplicatePoints += removed.points;
    vdEngine.callCounts.removedSegments += removed.segments;
    vdEngine.callCounts.removedArcs += removed.arcs;
}

void printCount(const char* format, int32_t count)
{
    if (count > 0)
        logPrintf(LogLevel::Statistics, format, count);
}

void printCallCounts()
{
    const vdReportCounts& c = vdEngine.callCounts;
    printCount("ComputeVD() - %d duplicate vertices newly removed!\n", c.duplicatePoints);
    printCount("ComputeVD() - %d zero-length/duplicate segs newly removed!\n", c.removedSegments);
    printCount("ComputeVD() - %d zero-length/duplicate arcs newly removed!\n", c.removedArcs);
    printCount("warning in ComputeVD() - %d segs are shorter than ZERO_MAX!\n", c.shortSegments);
    printCount("warning in ComputeVD() - %d arcs have a chord length shorter than ZERO_MAX!\n", c.shortArcs);
}

void printTotals()
{
    // totalCounts sums the removals of each attempt, restarts included; the engine's own duplicate
    // and deletion counters come on top.
    const vdEngineState& e = vdEngine;
    logWrite(LogLevel::Statistics, "\n");
    printCount("ComputeVD() - %d duplicate vertices removed in total!\n",
               e.totalCounts.duplicatePoints + e.duplicateCount);
    printCount("ComputeVD() - %d zero-length/duplicate segs removed in total!\n",
               e.totalCounts.removedSegments + e.deletedSegments);
    printCount("ComputeVD() - %d zero-length/duplicate arcs removed in total!\n",
               e.totalCounts.removedArcs + e.deletedArcs);
    if (e.restartCount > 0)
        logPrintf(LogLevel::Statistics, "\nComputeVD() - Overlaps and (self-)intersections caused %d restart(s)!", e.restartCount);
}

void printTime(const char* label, double milliseconds)
{
    std::string line = label + vdFixed(milliseconds, 1, 9);
    if (milliseconds <= 0.0)
        line += "  (< 10 MS)";
    logWrite(LogLevel::Statistics, line);
}

// How many insertions ahead the point stage starts loading a point record.
constexpr int32_t kPointPrefetchDistance = 4;
// And the segment stage, in three steps: the segment's record, then its end
// points' records, then their regions' first edges.
constexpr int32_t kSegmentPrefetchDistance = 8;

// The sites the random order will hand out from here on, in order, drawn
// from copies of the generator and the list: the draws themselves stay where
// they are, so nothing drawn changes. The stages use it only to start
// loading the records of coming sites; a site's records lie wherever its
// input put them, and a random order never reaches them in turn. An order
// fixed in advance is simply read ahead.
struct ForeseenOrder {
    std::vector<int32_t> sites;
    size_t next = 0;  // the entry the next draw hands out

    // Must run right after vdStartRandomOrder, before the first draw. Later, the copies would
    // start from another generator state and the foreseen list would be out of step with the real
    // draws.
    void foresee()
    {
        const vdEngineState& e = vdEngine;
        sites.clear();
        next = 0;
        if (e.orderIsFixed)
            return;
        vdRandom random = e.random;
        std::vector<int32_t> list(e.randomOrder.data, e.randomOrder.data + e.randomRemaining);
        vdDrawRandomOrder(random, list.data(), e.randomRemaining, sites);
    }
    // The site `ahead` draws after the next one, or -1.
    int32_t at(int32_t ahead) const
    {
        // A fixed order is read relative to orderPosition. For a drawn one the stage must advance
        // next after each draw: with next at 10, at(4) is entry 14.
        const vdEngineState& e = vdEngine;
        if (e.orderIsFixed) {
            const int32_t index = e.orderPosition + ahead;
            return index < e.randomOrder.count ? e.randomOrder[index] : -1;
        }
        const size_t index = next + size_t(ahead);
        return index < sites.size() ? sites[index] : -1;
    }
};

thread_local ForeseenOrder t_foreseen;

void prefetchComingPoint(const vdEngineState& e)
{
    // This is a hint and cannot change a result; the -1 returned near the end of the order loads
    // nothing.
    const int32_t point = t_foreseen.at(kPointPrefetchDistance);
    if (point >= 0 && point < e.points.count)
        __builtin_prefetch(&e.points[point]);
}

void prefetchComingSegments(const vdEngineState& e)
{
    // A segment passes the three distances in turn, 8, 4 and 2 draws ahead. Its record, requested
    // at 8, is read at 4 to find the end points, and their records, requested then, are read at 2
    // to find the edges. Each step thus reads memory that an earlier one has asked for.
    const int32_t far = t_foreseen.at(kSegmentPrefetchDistance);
    if (far >= 0 && far < e.segments.count)
        __builtin_prefetch(&e.segments[far]);
    const int32_t middle = t_foreseen.at(kSegmentPrefetchDistance / 2);
    if (middle >= 0 && middle < e.segments.count) {
        const vdSegmentSite& s = e.segments[middle];
        if (s.start >= 0 && s.start < e.points.count && s.end >= 0 && s.end < e.points.count) {
            __builtin_prefetch(&e.points[s.start]);
            __builtin_prefetch(&e.points[s.end]);
        }
    }
    const int32_t near = t_foreseen.at(kSegmentPrefetchDistance / 4);
    if (near >= 0 && near < e.segments.count) {
        const vdSegmentSite& s = e.segments[near];
        for (const int32_t end : {s.start, s.end}) {
            if (end < 0 || end >= e.points.count)
                continue;
            const int32_t edge = e.points[end].incidentEdge;
            if (edge >= 0 && edge < e.edges.count)
                __builtin_prefetch(&e.edges[edge]);
        }
    }
}

// The point stage's loop; returns false when a restart was requested.
bool runPointStage(bool measureTime)
{
    vdEngineState& e = vdEngine;
    if (e.pointStageDone)
        return true;
    if (e.pointStageToStart) {
        e.pointStageToStart = false;
        vdBuildInitialDiagram();
        e.lastInsertedPoint = 2;
        vdStartRandomOrder(vdSitePoint);
        t_foreseen.foresee();
        // pointPosition counts insertions and is no site index, since the sites come from the
        // random order. With 14 entries in the points table it runs from 3 to 11, nine draws; the
        // initial diagram built above comes before them.
        e.pointPosition = 3;
        e.pointEnd = e.points.count - 2;
    }
    while (e.pointPosition < e.pointEnd) {
        prefetchComingPoint(e);
        vdInsertPoint(vdNextRandomSite());
        ++t_foreseen.next;
        vdRunProgressHook();
        // Returning false makes ComputeVD leave with finished at 0. The request stays set, so the
        // next call starts over.
        if (e.restartRequested)
            return false;
        ++e.pointPosition;
    }
    // The last point is in, so these structures go before the segment stage starts, and nothing
    // after this may count on them.
    vdGridFree();
    vdNearTreeFree();
    vdFreePointUses();
    if (hasLinearSites()) {
        vdTakeRadiusRoots();
        vdInsertMidEdgeNodes();
    }
    e.pointStageDone = true;
    // The time since the last vdCpuTimer call is booked only when the stage completes, so an
    // attempt broken off by a restart adds nothing here.
    if (measureTime)
        e.cpuTimeMs[vdTimePointDiagram] += vdCpuTimer();
    return true;
}

// Works like runPointStage: the ToStart flag sets up the order once, and the Done flag makes later
// calls return at once. Here the position covers the whole segments table, starting from 0.
bool runSegmentStage(bool measureTime)
{
    vdEngineState& e = vdEngine;
    if (e.segmentStageDone)
        return true;
    if (e.segmentStageToStart) {
        e.segmentStageToStart = false;
        vdStartRandomOrder(vdSiteSegment);
        t_foreseen.foresee();
        e.segmentPosition = 0;
    }
    while (e.segmentPosition < e.segments.count) {
        prefetchComingSegments(e);
        SetVDPtr(vdNextRandomSite());
        ++t_foreseen.next;
        vdRunProgressHook();
        if (e.restartRequested)
            return false;
        ++e.segmentPosition;
    }
    e.segmentStageDone = true;
    if (measureTime)
        e.cpuTimeMs[vdTimeSegmentDiagram] += vdCpuTimer();
    return true;
}

// Arc sites cannot be inserted: every arc must have become a chain.
void runArcStage()
{
    vdEngineState& e = vdEngine;
    if (!e.segmentStageDone || e.arcStageDone)
        return;
    if (e.arcStageToStart) {
        e.arcStageToStart = false;
        emptyInsertionWorkLists();
        vdStartRandomOrder(vdSiteArc);
        e.arcPosition = 0;
    }
    // Arcs are still here only if ComputeVD was given no default, no tolerance and no segment
    // count by which to turn them into chains.
    if (e.arcs.count > 0)
        RaiseGeometryAbort();
    e.arcStageDone = true;
}

}  // namespace

// ---------------------------------------------------------------- computation

void ComputeVD(bool writeInputFile, bool newComputation, bool measureTime, int32_t boxMargin,
               int32_t sampleCount, int32_t arcSegmentCount, const char* inputFileName,
               int32_t sortOption, uint8_t& finished, bool mergeArcPieces, double arcTolerance,
               double arcRelativeTolerance, bool defaultArcTolerance, bool pointsOnly,
               bool writeDiagramFile, const char* diagramFileName)
{
    // A call is a restart, a new computation or a resumption. The last skips the preprocessing and
    // goes on with the stages whose Done flags are still unset. finished becomes 1 after the last
    // pass, or at once for an input without points.
    vdEngineState& e = vdEngine;
    if (e.points.count == 0) {
        finished = 1;
        return;
    }
    finished = 0;
    bool resume = false;
    // Tested before newComputation, because vdComputeWithRestarts passes the same value on every
    // round. Taking the other branch again would zero restartCount, and the limit below would
    // never be reached.
    if (e.restartRequested) {
        ++e.restartCount;
        if (e.restartCount > vdMaxRestarts)
            RaiseGeometryAbort();
        logPrintf(LogLevel::Warning, "warning in ComputeVD() - restart # %d of VD computation!\n", e.restartCount);
        vdResetDiagram();
        emptyInsertionWorkLists();
        vdClearSiteLinks();
        // Both parameters are copies, so these overrides last for this attempt only and are made
        // anew at each restart.
        sampleCount = 0;
        sortOption = 0;
    } else if (newComputation) {
        e.totalCounts = vdReportCounts{};
        e.restartCount = 0;
        // While this is unset, the input is measured, scaled and given its bounding points. The
        // restart branch leaves the flag alone, so that input already scaled is not scaled again.
        e.boundingPointsPlaced = false;
        e.debugFilesWritten = false;
        // The fixed seed makes the same input give the same insertion order. The restart branch
        // does not seed again.
        e.random.Seed(0);
    } else {
        resume = true;
    }

    if (!resume) {
        // The result is dropped: this call only starts the stopwatch for the preprocessing.
        if (measureTime)
            vdCpuTimer();
        e.callCounts = vdReportCounts{};
        for (int slot = vdTimePreprocessing; slot <= vdTimeArcDiagram; ++slot)
            e.cpuTimeMs[slot] = 0.0;
        e.restartRequested = false;
        e.pointStageToStart = true;
        e.segmentStageToStart = true;
        e.arcStageToStart = true;
        e.pointStageDone = false;

        if (!e.boundingPointsPlaced) {
            vdComputeBounds();
            vdScaleInput();
        }
        if (sampleCount > 0 && hasLinearSites())
            vdSampleSitesToPoints(sampleCount);
        // Done before the chains are made, as two equal arcs would become two coinciding chains.
        e.callCounts.removedArcs += vdRemoveDuplicateArcs();
        if (e.arcs.count > 0) {
            // The first match wins: default deviation, given tolerances, piece count.
            // vdArcsToCircumscribedChains multiplies an absolute deviation by the scale of scaled
            // input, so the default is divided by it first. At a scale of 0.01 it is passed a
            // hundredfold and is itself again after the multiplication.
            if (defaultArcTolerance)
                vdArcsToCircumscribedChains(e.inputScaled ? vdDefaultArcDeviation / e.scale : vdDefaultArcDeviation,
                                            0.0);
            else if (arcTolerance > 0.0 || arcRelativeTolerance > 0.0)
                vdArcsToCircumscribedChains(arcTolerance, arcRelativeTolerance);
            else if (arcSegmentCount > 0)
                vdArcsToInscribedChains(arcSegmentCount);
        }
        // This follows the arc conversion, so chain vertices stay as points although their
        // segments are dropped.
        if (pointsOnly) {
            e.segments.count = 0;
            e.arcs.count = 0;
            e.isolatedPoints = true;
        }
        addRemoved(vdSortSites(sortOption));

        if (e.arcs.count > 0) {
            e.callCounts.shortArcs = vdPrepareArcs();
            if (e.arcs.count > 0)
                vdExtendBoundsByArcs();
        }
        // A stage without sites counts as done from the start, and its function returns at once.
        e.arcStageDone = e.arcs.count == 0;
        e.callCounts.shortSegments = vdPrepareSegments();
        e.segmentStageDone = e.segments.count == 0;
        // vdPrepareSegments can ask for a restart, but no diagram exists yet, so sorting the sites
        // again is enough. The flag must be cleared, or runPointStage would give up after its
        // first insertion.
        if (e.restartRequested) {
            addRemoved(vdSortSites(0));
            e.restartRequested = false;
        }

        // Comes after the chains and vdExtendBoundsByArcs, which can still widen the box.
        if (!e.boundingPointsPlaced)
            vdPlaceBoundingPoints(boxMargin);
        if (vdPointsLocatedByWalk()) {
            vdGridFree();
            e.nearTree.used = false;
        } else {
            vdGridBuild();
        }
        if (measureTime)
            e.cpuTimeMs[vdTimePreprocessing] += vdCpuTimer();
        printCallCounts();
        addCounts(e.totalCounts, e.callCounts);
    }

    if (!runPointStage(measureTime))
        return;
    if (!runSegmentStage(measureTime))
        return;
    runArcStage();
    if (!(e.pointStageDone && e.segmentStageDone && e.arcStageDone))
        return;

    vdInsertSegmentEndNodes();
    if (e.segments.count == 0 && e.arcs.count == 0)
        e.isolatedPoints = true;
    else if (!vdPointsSorted())
        vdCheckIsolatedPoints();
    // Chain pieces are either merged or have their arc marks cleared. If merging is wanted but no
    // arc was replaced, neither is needed.
    if (!pointsOnly && mergeArcPieces) {
        if (e.arcsReplaced)
            vdMergeArcPieces();
    } else {
        vdClearArcMarks();
    }
    // The arc slot therefore also holds the time of the finishing passes above.
    if (measureTime)
        e.cpuTimeMs[vdTimeArcDiagram] += vdCpuTimer();
    printTotals();
    // The flag is reset only for a new computation, so a resumed call that gets here again writes
    // no second set of files.
    if (!e.debugFilesWritten) {
        e.debugFilesWritten = true;
        if (writeInputFile)
            vdWriteInput(inputFileName);
        if (pointsOnly && writeDiagramFile)
            vdWriteDiagram(diagramFileName);
    }
    logWrite(LogLevel::Statistics, "\n");
    finished = 1;
}

// Repeats ComputeVD with the same arguments for as long as it leaves a restart request. The loop
// is bounded because ComputeVD counts the restarts and raises an abort beyond vdMaxRestarts.
void vdComputeWithRestarts(bool writeInputFile, bool newComputation, bool measureTime,
                           int32_t boxMargin, int32_t sampleCount, int32_t arcSegmentCount,
                           const char* inputFileName, int32_t sortOption, bool mergeArcPieces,
                           double arcTolerance, double arcRelativeTolerance,
                           bool defaultArcTolerance, bool pointsOnly, bool writeDiagramFile,
                           const char* diagramFileName)
{
    uint8_t finished = 0;
    do {
        ComputeVD(writeInputFile, newComputation, measureTime, boxMargin, sampleCount, arcSegmentCount,
                  inputFileName, sortOption, finished, mergeArcPieces, arcTolerance, arcRelativeTolerance,
                  defaultArcTolerance, pointsOnly, writeDiagramFile, diagramFileName);
    } while (vdEngine.restartRequested);
}

void vdFreeAndReport()
{
    vdEngineState& e = vdEngine;
    // The four bounding points are not input: 104 entries are reported as 100, and the max keeps
    // an empty table from giving -4. The remembered count dates from before they were placed and
    // needs no correction.
    const int32_t inputPoints = e.arcsReplaced ? e.rememberedPointCount : std::max(0, e.points.count - 4);
    const int32_t inputSegments = e.arcsReplaced ? e.rememberedSegmentCount : e.segments.count;
    const int32_t inputArcs = e.arcsReplaced ? e.rememberedArcCount : e.arcs.count;
    logPrintf(LogLevel::Statistics, "\n#(Input Points):                  %8d\n", inputPoints);
    logPrintf(LogLevel::Statistics, "#(Input Segments):                %8d\n", inputSegments);
    logPrintf(LogLevel::Statistics, "#(Input Arcs):                    %8d\n", inputArcs);
    // Indexed by time slot, so the texts must stay in the order of the slot constants.
    static const char* const labels[vdTimeSlotCount] = {
        "\nCPU-time Preprocessing (MS):       ", "\nCPU-time Point VD (MS):            ",
        "\nCPU-time Segment VD (MS):          ", "\nCPU-time Arc VD (MS):              ",
        "\nCPU-time Offsetting (MS):          ", "\nCPU-time WMAT Computation (MS):    ",
        "\nCPU-time MIC Computation (MS):     ",
    };
    double total = 0.0;
    for (int slot = 0; slot < vdTimeSlotCount; ++slot) {
        printTime(labels[slot], e.cpuTimeMs[slot]);
        total += e.cpuTimeMs[slot];
    }
    printTime("\n\nTotal CPU-time Consumption (MS):   ", total);
    logWrite(LogLevel::Statistics, "\n");
    // Freeing comes last because the counts above are read from these tables. After a completed
    // point stage the grid, near tree and point uses are already gone; the calls here serve a
    // computation that stopped earlier.
    vdFreeSites();
    vdFreeDiagram();
    vdFreeWorkLists();
    vdFreeEdgeData();
    vdGridFree();
    vdNearTreeFree();
    vdFreePointUses();
    logWrite(LogLevel::Statistics, "************************************************************\n");
}
