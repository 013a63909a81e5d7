#pragma once
// Height-map cutting: a cutter removes material from a relief grid by lowering
// every cell under its side profile to the height of its surface there, stamp
// by stamp along a move, or as one swept band for long level moves. The same
// object keeps the cutter's three wire outlines that the 3D view draws while a
// simulation runs.
//
// mcHeightMapCutter is the part of a cutting tool that the simulation needs.
// A tool derives from it and answers the profile questions below (its type
// code, radius, units, radius at a depth, sampled height table and profile
// polyline); a shape with an exact surface overrides StampOnZMap and
// ContactHeightOnZMap with one of the shapes of cutter_shapes.h.
//
// All positions are tool-tip positions; heights and distances are computed in
// single precision. A units argument names the units of the positions and
// answers.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/point2.h"
#include "core/point3.h"
#include "core/units.h"
#include "machining/cut_monitor.h"
#include "machining/cutter_shapes.h"
#include "machining/tool_cache.h"

class rlfRelief;

// The type code of an end mill: its level moves are always cut stamp by stamp.
inline constexpr int mcEndMillTypeCode = 1;

// The answer of the profile queries beyond the tool's radius or height.
inline constexpr float mcBeyondProfile = 9999999.0f;

// The squared distance from the point to the segment start-end when the foot
// of the perpendicular lies strictly inside the segment, else -1 (also for a
// segment of zero length). Only x and y count.
float SegmentDistanceSquared(const gePoint3& point, const gePoint3& start, const gePoint3& end);

// The work (about the cells examined, mcHeightMapCutter::EstimateCells) of a
// batch of moves: tens of milliseconds on one thread (8 to 22 on rasters),
// short enough for a display that redraws every 100 ms. Every batch costs the
// worker threads a fixed while (the caller reporting the batch before and
// setting this one up, sleeping threads waking, the last strips finishing
// alone): at a third of this, about a millisecond a batch on eight threads,
// that was a tenth of the cut's wall and CPU time. The plan of a batch holds
// a cache line per stamp: 25 to 100 MB on those rasters (the most for an end
// mill's finishing pass), given back when the simulation ends.
inline constexpr uint64_t mcCutBatchCells = 144000000;

// What a cell of a band costs in a stamp's cells: each takes a table lookup
// and two divisions where a stamp's takes a sum of squares, so a batch of
// level moves of a pointed tool counted by area alone ran seven times as long
// as others (measured on one thread: 5.5 ns per band cell, 0.8 ns per V-bit
// stamp cell, 0.3 to 1.1 ns per cell of the other stamps).
inline constexpr double mcBandCellWeight = 7.0;

// What a cell of a stamp costs for a tool that sweeps its runs of stamps
// (SweepsRuns), beside another tool's stamps: 0.07 to 0.13 ns per cell on
// one thread against 0.3 to 0.36 for ball and V-bit stamps. Counted by area
// alone, an end mill's batches ran a few milliseconds on one thread, so short
// that on eight threads the fixed cost of every batch was a fifth of its CPU
// time.
inline constexpr double mcSweptCellWeight = 1.0 / 3.0;

// One move of a batch: the arguments of mcHeightMapCutter::CutSegment.
struct mcCutMove {
    gePoint3 start;
    gePoint3 end;
    bool stampStart = true;
    float top = 0;
    utUnits units = utUnits::Millimetres;
};

// What a move will cost, about (mcHeightMapCutter::EstimateMove): the cells
// it will examine (a band's weighted by mcBandCellWeight, a sweeping tool's
// stamps by mcSweptCellWeight) and the stamps it is planned as.
struct mcMoveEstimate {
    uint64_t cells = 0;
    double stamps = 0;
};

// Estimates moves as mcHeightMapCutter::EstimateMove does, from what that
// asks of the tool and the grid, asked once (mcHeightMapCutter::
// MoveEstimator): a caller queuing every move of a simulation estimates it
// inline, without a call into the tool per move. Made by default it
// estimates nothing (all zero), as a cutter not yet attached to a grid.
class mcMoveEstimator {
public:
    mcMoveEstimator() = default;

    mcMoveEstimate operator()(const mcCutMove& move) const
    {
        mcMoveEstimate estimate;
        if (!(m_step > 0))
            return estimate;
        const Reach& reach = utInMM(move.units) ? m_mm : m_inches;
        const double dx = move.end.x - move.start.x;
        const double dy = move.end.y - move.start.y;
        estimate.stamps = std::sqrt(dx * dx + dy * dy) / double(m_step) + 2.0;
        // A level move of all but the end mill is a band: its area at the
        // cost of its cells, and its end stamps, not a window per step.
        const bool band = !m_endMill && std::fabs(move.start.z - move.end.z) < 0.001;
        const double swept = band ? estimate.stamps * reach.across * mcBandCellWeight + reach.bandEnds
                                  : estimate.stamps * reach.across * reach.across * m_stampCellWeight;
        const double cells = std::min(swept, m_gridCells);
        estimate.cells = cells > 0 ? uint64_t(cells) : 0;
        return estimate;
    }

private:
    friend class mcHeightMapCutter;
    // The cells across a window per step, and a band's two end windows, for
    // moves in one of the units.
    struct Reach {
        double across = 0;
        double bandEnds = 0;
    };

    float m_step = 0;
    bool m_endMill = false;
    double m_stampCellWeight = 1.0;
    double m_gridCells = 0;
    Reach m_mm;
    Reach m_inches;
};

namespace mcDetail {

// A grid's origin, spacing and extent, as planning reads them for every stamp
// of a move.
struct StampGrid {
    float originX = 0;
    float originY = 0;
    float sizeX = 0;
    float sizeY = 0;
    int columns = 0;
    int rows = 0;

    StampGrid() = default;
    explicit StampGrid(const rlfRelief& grid);
};

// The cells whose centres can lie within radius of the tip, per axis, clipped
// to the grid; none when that lies wholly outside. (A square of half width
// radius / mean cell size + 0.5 round the tip's truncated cell misses the
// outermost cells under the tool when the tip lies past the middle of its
// cell, and more of them when the cells are not square.) Positions far
// outside the grid, or not numbers, give no window or one clipped to it.
std::optional<mcCellWindow> stampWindow(float tipX, float tipY, float radius, const StampGrid& grid);

}  // namespace mcDetail

class mcHeightMapCutter {
public:
    mcHeightMapCutter();
    virtual ~mcHeightMapCutter();

    mcHeightMapCutter(const mcHeightMapCutter&) = delete;
    mcHeightMapCutter& operator=(const mcHeightMapCutter&) = delete;

    // --- What the tool answers -------------------------------------------
    // (A batch of moves asks these on several worker threads at once: they
    // answer from the tool's fixed state.)

    // The tool's type code.
    virtual int CutterTypeCode() const = 0;
    // The tool's radius, the largest radius of its profile, in its own units.
    virtual float CutterRadius() const = 0;
    // The units of the tool's lengths (true: millimetres).
    virtual bool CutterInMM() const = 0;
    // The radius of the profile at a height above the tip, in the asked
    // units; mcBeyondProfile above the tool's height.
    virtual float ProfileRadiusAtDepth(float height, utUnits units) const = 0;
    // The radii at many heights, radii[k] what ProfileRadiusAtDepth answers
    // for heights[k] (the spans are as long): planning asks for the inner
    // stamps of a move a chunk at a time. The base asks for each in turn.
    virtual void ProfileRadiiAtDepths(std::span<const float> heights, utUnits units, std::span<float> radii) const;
    // The sampled profile, height over distance from the axis, in the tool's
    // units; an empty table when the tool has no profile.
    virtual mcProfileTable HeightAtRadiusTable() const = 0;
    // The side profile approximated by points (x: distance from the axis,
    // y: height above the tip) in the tool's units, from the tip up the edge
    // and back to the axis. False when it cannot be had.
    virtual bool ApproximateProfile(std::vector<gePoint2>& points) const = 0;

    // Lowers every cell of the window within the radius to the tool's surface
    // with its tip at the position; true when any cell changed. The base
    // uses the sampled height table; shapes with an exact surface override it.
    // It leaves the grid's cached range alone (the caller forgets it once)
    // and touches only the window's rows: worker threads call it at once for
    // windows whose rows do not meet.
    virtual bool StampOnZMap(const gePoint3& tip, const mcCellWindow& window, double radiusSquared,
                             rlfRelief& grid);
    // Lowers the cells of a run of stamps of one straight move and one
    // radius that lie in the block, as StampOnZMap stamp after stamp would,
    // and sets changed[k] to 1 where stamp k would have answered true. False,
    // with nothing done, when the tool cannot sweep the run: the caller then
    // stamps. The base never can; shapes with a sweep of their own override
    // it beside StampOnZMap. Called at once for blocks of whole tiles.
    virtual bool SweepOnZMap(std::span<const mcSweepStamp> stamps, double radiusSquared, const mcCellWindow& block,
                             rlfRelief& grid, uint8_t* changed);
    // Whether SweepOnZMap sweeps runs at all: moves are planned in runs of
    // stamps only for a tool that does.
    virtual bool SweepsRuns() const { return false; }
    // The tip height at which the tool, lowered from above at (x, y), first
    // touches the grid's surface within the window (see mcContactCells).
    virtual float ContactHeightOnZMap(double x, double y, float startHeight, const mcCellWindow& window,
                                      double radiusSquared, const rlfRelief& grid) const;

    // --- The simulation ----------------------------------------------------

    // Attaches the cutter to a grid: the stamp spacing becomes the grid's
    // mean cell size. Always true.
    bool BeginSimulation(rlfRelief* grid, mcCutMonitor* monitor);
    // Detaches; an attached monitor makes its final redraw. Always true.
    bool EndSimulation();

    // Cuts from one tip position to the next. Long level moves of every tool
    // but the end mill are cut as a band between two end stamps; all other
    // moves by stamps one cell apart (a plunge or retract stamps only its
    // ends). top is the height of the material's top surface. Answers the
    // radius of the last stamp or band, 0 when a band changed nothing. A
    // move reaching many cells is cut on the worker threads, with the same
    // result; the monitor is told of its stamps and band once it is cut.
    float CutSegment(const gePoint3& start, const gePoint3& end, bool stampStart, float top, utUnits units,
                     rlfRelief& grid);
    // Cuts the moves as that many CutSegment calls one after the other
    // would: the same grid, the same reports to the monitor in the same
    // order, and answers[i] what CutSegment answers for moves[i]. The cells
    // are lowered on the worker threads, each taking strips of whole tiles
    // (as much work in each as the moves' estimates tell) and in each strip
    // the stamps and bands that reach it in their order, so the result does
    // not depend on the number of threads; the same tasks plan the runs of
    // moves, each thread planning while runs are left unplanned. A strip's
    // task gives the tiles under each cut their arrays before it; the monitor
    // hears of the cuts once all are made. A caller that sized the batch by
    // EstimateMove hands its estimates in (one per move, else they are
    // made here): they only share the work out, so wrong ones cost time,
    // never a different cut.
    void CutSegments(std::span<const mcCutMove> moves, rlfRelief& grid, std::vector<float>& answers,
                     std::span<const mcMoveEstimate> estimates = {});
    // CutSegments in two steps, so that the caller can go on meanwhile (a
    // simulation queuing its next moves): StartCutSegments sets the batch
    // up and leaves its cells to the worker threads (on one thread, or for
    // a batch too small to share out, it cuts them there and then);
    // FinishCutSegments takes part in what is left, waits for the rest,
    // tells the monitor and answers (answers is sized at the start). Until
    // it returns the moves, estimates and answers must stay, and the cutter
    // and the grid are the batch's: only its move estimator may be used. A
    // batch started before is finished first (as CutSegment and
    // StampAtPoint finish one). A failure of the cut reaches the caller from
    // FinishCutSegments.
    void StartCutSegments(std::span<const mcCutMove> moves, rlfRelief& grid, std::vector<float>& answers,
                          std::span<const mcMoveEstimate> estimates = {});
    void FinishCutSegments();
    bool CuttingSegments() const { return m_batch != nullptr; }
    // Waits for a started batch's threads and forgets it unreported, its
    // failure dropped: for a caller leaving by an exception of its own.
    // BeginSimulation, EndSimulation and the destructor do so (a tool ends
    // its simulation before it goes, while the threads may still ask it).
    void AbandonCutSegments() noexcept;
    // The cells a move will examine, about (a band's weighted by
    // mcBandCellWeight, a sweeping tool's stamps by mcSweptCellWeight): what
    // batches of moves are sized by.
    uint64_t EstimateCells(const mcCutMove& move, const rlfRelief& grid) const;
    // The same, with the stamps the move is planned as.
    mcMoveEstimate EstimateMove(const mcCutMove& move, const rlfRelief& grid) const;
    // What estimates moves as EstimateMove does, for as long as the tool's
    // stamp spacing and the grid's extent stay as they are (until the next
    // BeginSimulation).
    mcMoveEstimator MoveEstimator(const rlfRelief& grid) const;
    // One stamp with the tool's width at the material top: every cell whose
    // centre lies within that radius of the tip (wherever the tip lies in its
    // cell, whatever the cells' proportions) is lowered to the tool's
    // surface. Answers the radius used, 0 when the tip is above the top.
    float StampAtPoint(const gePoint3& tip, float top, utUnits units, rlfRelief& grid);
    // The square window of half width halfWidth cells round cell (column,
    // row), clipped to the grid; none when it lies wholly outside. For callers
    // that search round a cell, such as contact-height queries.
    static std::optional<mcCellWindow> ClipCellWindow(int column, int row, int halfWidth, const rlfRelief& grid);

    // --- Outlines ------------------------------------------------------------

    // One of the three wire outlines in the asked units. With spin every call
    // answers the next rotation, which makes the tool appear to turn; without
    // it always the first.
    const std::vector<gePoint3>& GetDisplayOutline(utUnits units, bool spin);
    // Rebuilds the outlines from the profile; leaves them as they are when the
    // profile cannot be approximated.
    void BuildDisplayOutlines();

    mcToolCache& Cache() { return *m_cache; }
    const mcToolCache& Cache() const { return *m_cache; }
    // A fresh cache: detached, empty outlines (a clone starts so).
    void ResetCache();

private:
    struct PlannedCut;
    struct RowStamp;
    struct BandGeometry;
    struct CutPlan;
    // A batch of moves being cut, CutSegments' steps.
    struct CutBatch;

    // Turns a stamp or a move into planned cuts; the same answers as
    // StampAtPoint and CutSegment where no band decides them. They read only
    // the tool and the grid's geometry: runs of a batch's moves are planned
    // on several threads at once.
    float PlanStamp(const gePoint3& tip, float top, utUnits units, const rlfRelief& grid, CutPlan& plan) const;
    // The same for the stamps of one move, with what they share read once.
    struct StampFrame;
    float PlanStamp(StampFrame& frame, const gePoint3& tip, CutPlan& plan) const;
    // The stamps at start + k stepVector, 0 < k < steps, as PlanStamp plans
    // each in turn.
    void PlanInnerStamps(StampFrame& frame, const gePoint3& start, const gePoint3& stepVector, int steps,
                         CutPlan& plan) const;
    // The same for a move along X at one height (as a raster's lines are).
    void PlanInnerStampsAlongRow(StampFrame& frame, const gePoint3& start, const gePoint3& stepVector, int steps,
                                 CutPlan& plan) const;
    void PlanSegment(const gePoint3& start, const gePoint3& end, bool stampStart, float top, utUnits units,
                     const rlfRelief& grid, CutPlan& plan) const;
    // Lowers the cut's cells inside the block and sets its changed flag (a
    // sweep's first stamp: the flags of its run, from changed on) when any
    // changed; only ever sets them, so blocks may be cut at once. owner is
    // the plan holding the cut (and a band's geometry); stamps has room for
    // a swept run's stamps as the tool is handed them.
    void CutBlock(const PlannedCut& cut, const CutPlan& owner, const mcProfileTable& table, const mcCellWindow& block,
                  rlfRelief& grid, uint64_t& visits, uint8_t* changed, std::span<mcSweepStamp> stamps);
    // CutBlock for a stamp that starts no run: most cuts are such stamps,
    // cut by the loops over a plan without CutBlock's call and its other
    // cases.
    void CutStampAlone(const PlannedCut& cut, const mcCellWindow& block, rlfRelief& grid, uint8_t& changed);
    // Sweeps the run of stamps inside the block as CutBlock does its
    // leader's, and sets the flags of its stamps, from changed on; stamps
    // holds the run's stamps as the tool is handed them (room for them all).
    void SweepRun(std::span<const PlannedCut> run, double radiusSquared, const mcCellWindow& block, rlfRelief& grid,
                  uint8_t* changed, std::span<mcSweepStamp> stamps);
    // The end of the run of cuts from head on that is cut at once: a level
    // swept run and the level runs of its line that follow it (each at an
    // index nextHead accepts), up to a few hundred stamps; else the
    // end of the cut's own run.
    template <typename NextHead>
    static size_t JoinedRunEnd(std::span<const PlannedCut> cuts, size_t head, const mcCellWindow& block,
                               const NextHead& nextHead);
    // The end of the row runs from head on that are swept at once: those of
    // its line that follow it (each at an index nextHead accepts), up to a
    // few hundred stamps.
    template <typename NextHead>
    static size_t JoinedRowsEnd(const CutPlan& owner, std::span<const PlannedCut> cuts, size_t head,
                                const mcCellWindow& block, const NextHead& nextHead);
    // Sweeps the stamps of the row runs inside the block as SweepRun does a
    // run's, and sets their flags among the owner's row stamps (stamps:
    // room for them all).
    void SweepRows(std::span<const PlannedCut> rows, CutPlan& owner, const mcCellWindow& block, rlfRelief& grid,
                   std::span<mcSweepStamp> stamps);
    // Cuts run, cut and the runs JoinedRunEnd joined to it, inside the block
    // as CutBlock cuts cut's own run (stamps: room for them all).
    void CutJoined(const PlannedCut& cut, const CutPlan& owner, std::span<const PlannedCut> run,
                   const mcProfileTable& table, const mcCellWindow& block, rlfRelief& grid, uint64_t& visits,
                   uint8_t* changed, std::span<mcSweepStamp> stamps);
    // The cuts of a plan that reach one strip, as stretches of consecutive
    // cuts: from first to end, each cut with the stamps its sweep takes.
    struct CutStretch {
        int first = 0;
        int end = 0;
    };
    // CutBlock for the cuts of the stretches in order (changed: the flags of
    // cuts; a row run's stamps set theirs among the owner's row stamps), a
    // level line's runs that follow one another swept at once; the
    // tiles under each cut get their arrays just before it is made
    // (allocated: the tiles asked for last; stamps: room for a joined run's
    // stamps as the tool is handed them).
    void CutList(CutPlan& owner, std::span<const PlannedCut> cuts, std::span<const CutStretch> list,
                 const mcProfileTable& table, const mcCellWindow& block, rlfRelief& grid, uint64_t& visits,
                 uint8_t* changed, mcCellWindow& allocated, std::span<mcSweepStamp> stamps);
    // Counts the plan's examined cells in the cache and cuts every planned
    // cut, on the worker threads when the cuts reach enough cells; marks in
    // the plan which cuts changed any cell.
    void ExecutePlan(CutPlan& plan, rlfRelief& grid);
    // Forgets the cached range and tells the monitor, cut by cut in order.
    void ReportPlan(const CutPlan& plan, rlfRelief& grid);
    // The plan of the move being cut, kept so that its memory serves every
    // move.
    CutPlan& EmptyPlan();

    std::unique_ptr<mcToolCache> m_cache;
    std::unique_ptr<CutPlan> m_plan;
    // The batch started and not yet finished.
    std::unique_ptr<CutBatch> m_batch;
};
