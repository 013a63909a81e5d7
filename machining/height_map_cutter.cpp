#include "machining/height_map_cutter.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <numbers>
#include <span>

#include "core/relief.h"
#include "core/units.h"
#include "platform/worker_threads.h"

namespace {

// Cell indexes computed from positions are held within this bound before they
// become integers, so that a position far outside the grid (or not a number)
// gives a window that misses the grid instead of an overflow.
constexpr float kCellIndexBound = 1.0e9f;

// A level move is one whose ends differ in height by at most this much.
constexpr float kLevelToleranceMM = 0.001f;
constexpr float kLevelToleranceInch = 0.000039370078740000005f;

// Cuts are lowered on the worker threads when they reach at least this many
// cells (about a millisecond of work): below it, starting the tasks costs more
// than they save.
constexpr uint64_t kParallelCellCount = 200000;
// The worker threads cut strips of whole tiles, this many per thread, so
// that a thread slowed by other work hands its share to the others.
constexpr int kStripsPerThread = 4;

// A batch's moves are planned on the worker threads, a few runs of moves per
// thread, when it reaches kParallelCellCount cells: a few long moves (a
// raster's lines) are planned on as many threads.
constexpr size_t kPlanRunsPerThread = 4;

// At most this many stamps of a move are swept at once: a run reaches a few
// tiles, so that the threads' strips share out a long move's runs.
constexpr size_t kSweepStamps = 64;
// And at most this many when their heights change (as a ramp's do).
constexpr size_t kVaryingSweepStamps = 32;

// Moves longer than this many stamp steps are cut as a band when level.
constexpr float kBandStepCount = 5.0f;

// Outlines: start angles of the three rotations, passed to sine and cosine as
// they stand (radians). Stepping them by 30 advances the eight half-sections,
// which repeat every pi/4, by about 8.9 degrees per redraw, a steady turn.
constexpr double kOutlineStartAngles[3] = {0.0, 30.0, 60.0};
constexpr int kOutlineHalfSectionPairs = 4;
constexpr int kOutlineRingSegments = 20;
// Profile points nearer the axis than this get no spoke; points within this
// fraction of the tool's radius also get a ring.
constexpr double kOutlineAxisDistance = 0.001;
constexpr double kOutlineRingFraction = 0.999;

int truncateToCell(float value)
{
    if (!(value > -kCellIndexBound))
        return -int(kCellIndexBound);
    if (value > kCellIndexBound)
        return int(kCellIndexBound);
    return int(value);
}

// The squared distance of (px, py) from the segment a + t d, 0 < t < 1, or -1
// when the foot of the perpendicular is not strictly inside it.
inline float segmentDistanceSquared(float px, float py, float ax, float ay, float dx, float dy, float length2)
{
    const float wx = px - ax;
    const float wy = py - ay;
    const float along = wx * dx + wy * dy;
    if (!(along > 0) || !(along < length2))
        return -1.0f;
    const float cross = wx * dy - wy * dx;
    return cross * cross / length2;
}

// The x range of a row, at offset rowOffset above the segment start, where
// cells can lie within the band of the segment (start x, move (dx, dy),
// squared length length2): across it the perpendicular distance is at most the
// half width, along it the foot lies inside the segment. False when no x
// qualifies. Callers widen the range by a cell and test each cell exactly.
bool bandRowStretch(float rowOffset, float startX, float dx, float dy, float length2, float halfWidthTimesLength,
                    float& low, float& high)
{
    low = -std::numeric_limits<float>::infinity();
    high = std::numeric_limits<float>::infinity();
    auto narrow = [&](float a, float b) {
        low = std::max(low, std::min(a, b));
        high = std::min(high, std::max(a, b));
    };
    // Across: |(x - startX) dy - rowOffset dx| <= halfWidth x length.
    const float across = rowOffset * dx;
    if (dy != 0)
        narrow(startX + (across - halfWidthTimesLength) / dy, startX + (across + halfWidthTimesLength) / dy);
    else if (std::fabs(across) > halfWidthTimesLength)
        return false;
    // Along: 0 < (x - startX) dx + rowOffset dy < length2.
    const float along = rowOffset * dy;
    if (dx != 0)
        narrow(startX - along / dx, startX + (length2 - along) / dx);
    else if (!(along > 0) || !(along < length2))
        return false;
    return low <= high;
}

// The cells whose centres can lie within radius of the tip, per axis, clipped
// to the grid; none when that lies wholly outside. (A square of half width
// radius / mean cell size + 0.5 round the tip's truncated cell misses the
// outermost cells under the tool when the tip lies past the middle of its
// cell, and more of them when the cells are not square.)
std::optional<mcCellWindow> stampWindow(float tipX, float tipY, float radius, const rlfRelief& grid)
{
    const float left = (tipX - radius - grid.OriginX()) / grid.CellSizeX();
    const float right = (tipX + radius - grid.OriginX()) / grid.CellSizeX();
    const float bottom = (tipY - radius - grid.OriginY()) / grid.CellSizeY();
    const float top = (tipY + radius - grid.OriginY()) / grid.CellSizeY();
    mcCellWindow window;
    window.firstColumn = std::max(truncateToCell(std::floor(left)), 0);
    window.lastColumn = std::min(truncateToCell(std::ceil(right)), grid.Columns() - 1);
    window.firstRow = std::max(truncateToCell(std::floor(bottom)), 0);
    window.lastRow = std::min(truncateToCell(std::ceil(top)), grid.Rows() - 1);
    if (window.lastColumn < window.firstColumn || window.lastRow < window.firstRow)
        return std::nullopt;
    return window;
}

void buildOutline(std::vector<gePoint3>& outline, const std::vector<gePoint2>& profile, double startAngle,
                  double toolRadius)
{
    outline.clear();
    for (int k = 0; k < kOutlineHalfSectionPairs; ++k) {
        const double angle = startAngle + k * (std::numbers::pi / 4);
        const double s = std::sin(angle);
        const double c = std::cos(angle);
        for (const gePoint2& p : profile)
            outline.emplace_back(p.x * s, p.x * c, p.y);
        for (auto p = profile.rbegin(); p != profile.rend(); ++p)
            outline.emplace_back(-p->x * s, -p->x * c, p->y);
    }
    outline.emplace_back(0.0, 0.0, 0.0);
    for (const gePoint2& p : profile) {
        if (!(p.x > kOutlineAxisDistance))
            continue;
        outline.emplace_back(0.0, 0.0, p.y);
        if (p.x > kOutlineRingFraction * toolRadius) {
            outline.emplace_back(0.0, p.x, p.y);
            for (int u = 0; u <= kOutlineRingSegments; ++u) {
                const double angle = u * (2 * std::numbers::pi / kOutlineRingSegments);
                outline.emplace_back(p.x * std::sin(angle), p.x * std::cos(angle), p.y);
            }
            outline.emplace_back(0.0, 0.0, p.y);
        }
    }
}

}  // namespace

float SegmentDistanceSquared(const gePoint3& point, const gePoint3& start, const gePoint3& end)
{
    const float ax = float(start.x);
    const float ay = float(start.y);
    const float dx = float(end.x) - ax;
    const float dy = float(end.y) - ay;
    return segmentDistanceSquared(float(point.x), float(point.y), ax, ay, dx, dy, dx * dx + dy * dy);
}

mcHeightMapCutter::mcHeightMapCutter() : m_cache(std::make_unique<mcToolCache>()) {}

void mcHeightMapCutter::ResetCache() { m_cache = std::make_unique<mcToolCache>(); }

bool mcHeightMapCutter::SweepOnZMap(std::span<const mcSweepStamp>, double, const mcCellWindow&, rlfRelief&, uint8_t*)
{
    return false;
}

bool mcHeightMapCutter::StampOnZMap(const gePoint3& tip, const mcCellWindow& window, double radiusSquared,
                                    rlfRelief& grid)
{
    const mcProfileTable table = HeightAtRadiusTable();
    if (table.IsEmpty())
        return false;
    return mcStampCells(mcTableProfile{table}, tip, window, radiusSquared, grid);
}

float mcHeightMapCutter::ContactHeightOnZMap(double x, double y, float startHeight, const mcCellWindow& window,
                                             double radiusSquared, const rlfRelief& grid) const
{
    const mcProfileTable table = HeightAtRadiusTable();
    if (table.IsEmpty())
        return startHeight;
    return mcContactCells(mcTableProfile{table}, x, y, startHeight, window, radiusSquared, grid);
}

bool mcHeightMapCutter::BeginSimulation(rlfRelief* grid, mcCutMonitor* monitor)
{
    mcToolCache& cache = *m_cache;
    cache.monitor = monitor;
    cache.grid = grid;
    cache.cellSize = grid ? grid->GetMeanCellSize() : 0.0f;
    cache.step = cache.cellSize;
    const float bandLength = cache.step * kBandStepCount;
    cache.longMove = bandLength * bandLength;
    cache.cellVisits = 0;
    return true;
}

bool mcHeightMapCutter::EndSimulation()
{
    mcToolCache& cache = *m_cache;
    cache.grid = nullptr;
    if (cache.monitor)
        cache.monitor->UpdateDisplay();
    cache.monitor = nullptr;
    return true;
}

std::optional<mcCellWindow> mcHeightMapCutter::ClipCellWindow(int column, int row, int halfWidth,
                                                              const rlfRelief& grid)
{
    // 64-bit sums: a cell index far outside the grid plus a wide window must
    // not wrap.
    const int64_t c = column;
    const int64_t j = row;
    const int64_t n = halfWidth;
    const int64_t lastColumn = int64_t(grid.Columns()) - 1;
    const int64_t lastRow = int64_t(grid.Rows()) - 1;
    if (c - n > lastColumn || c + n < 0 || j - n > lastRow || j + n < 0)
        return std::nullopt;
    mcCellWindow window;
    window.firstColumn = int(std::max<int64_t>(c - n, 0));
    window.lastColumn = int(std::min<int64_t>(c + n, lastColumn));
    window.firstRow = int(std::max<int64_t>(j - n, 0));
    window.lastRow = int(std::min<int64_t>(j + n, lastRow));
    return window;
}

// --- Planned cuts ----------------------------------------------------------
//
// A move is cut in three steps: planning on the calling thread turns it into
// stamps and bands (their radii, windows and geometry, all the tool is asked);
// the cells are lowered strip by strip of tiles, on the worker threads when
// the move reaches enough cells; and the reports (the cached range forgotten,
// the monitor told) are made afterwards in the order of the cuts. Strips never
// share a tile and each strip sees the cuts in their order, so the grid and
// the reports are those of cutting one cut after the other, whatever the
// number of threads.

struct mcHeightMapCutter::PlannedCut {
    enum class Kind : uint8_t { Stamp, Band };
    Kind kind = Kind::Stamp;
    // The cells the cut can reach (a stamp's window, a band's box).
    int firstRow = 0;
    int lastRow = -1;
    int firstColumn = 0;
    int lastColumn = -1;
    // Stamp: the tip and its clipped window. Band: the move.
    gePoint3 start;
    gePoint3 end;
    mcCellWindow window;
    float radius = 0;
    // A stamp that starts a sweep: how many stamps from it on (itself
    // included) are swept at once. Its box is theirs; the others keep their
    // windows but reach no cells of their own.
    uint32_t sweep = 0;
    // Band geometry in single precision, as the band loop reads it.
    float z = 0;
    float startX = 0;
    float startY = 0;
    float moveX = 0;
    float moveY = 0;
    float length2 = 0;
    float radius2 = 0;
    float halfWidthTimesLength = 0;

    mcCellWindow Extent() const { return {firstColumn, lastColumn, firstRow, lastRow}; }
};

struct mcHeightMapCutter::CutPlan {
    std::vector<PlannedCut> cuts;
    // Whether each cut changed any cell, once executed.
    std::vector<uint8_t> changed;
    mcProfileTable table;
    // The index of the move's band in cuts (or -1), and what CutSegment
    // answers when no band decides it: of the move being planned, then of
    // every move of a batch.
    int band = -1;
    float answer = 0;
    struct MoveAnswer {
        int band = -1;
        float answer = 0;
    };
    std::vector<MoveAnswer> moves;
    // The cells the planned stamps examine, added to the cache's count once
    // planned; the cells all cuts can reach, and the box round them.
    uint64_t visits = 0;
    uint64_t work = 0;
    mcCellWindow footprint = kNoFootprint;
    // The plans of runs of a batch's moves, made at once on the worker
    // threads, and how many of them hold the batch's cuts (0: the plan's own
    // cuts hold them). Their cuts are not copied together: the pieces hold
    // the cuts in order, piece after piece, pieceStarts the index of each
    // piece's first cut among them all, and the total.
    std::vector<CutPlan> parts;
    size_t partCount = 0;
    std::vector<std::span<const PlannedCut>> pieces;
    std::vector<size_t> pieceStarts;

    void SetPieces()
    {
        pieces.clear();
        pieceStarts.assign(1, 0);
        if (partCount == 0) {
            pieces.emplace_back(cuts);
            pieceStarts.push_back(cuts.size());
            return;
        }
        for (size_t part = 0; part < partCount; ++part) {
            pieces.emplace_back(parts[part].cuts);
            pieceStarts.push_back(pieceStarts.back() + parts[part].cuts.size());
        }
    }
    size_t CutCount() const { return pieceStarts.back(); }
    const PlannedCut& CutAt(size_t index) const
    {
        const size_t piece =
            size_t(std::upper_bound(pieceStarts.begin(), pieceStarts.end(), index) - pieceStarts.begin()) - 1;
        return pieces[piece][index - pieceStarts[piece]];
    }

    static constexpr mcCellWindow kNoFootprint{std::numeric_limits<int>::max(), -1, std::numeric_limits<int>::max(),
                                               -1};
    void Add(const PlannedCut& cut)
    {
        const mcCellWindow extent = cut.Extent();
        work += extent.CellCount();
        footprint.firstColumn = std::min(footprint.firstColumn, extent.firstColumn);
        footprint.lastColumn = std::max(footprint.lastColumn, extent.lastColumn);
        footprint.firstRow = std::min(footprint.firstRow, extent.firstRow);
        footprint.lastRow = std::max(footprint.lastRow, extent.lastRow);
        cuts.push_back(cut);
    }
    // The run of stamps that the next move's stamps may join: its first
    // stamp among cuts, its length (0: none), whether it stays at one height,
    // which way it goes along X and in Z (0: not yet known) and its first
    // step along X.
    struct OpenRun {
        size_t first = 0;
        size_t size = 0;
        bool level = true;
        int xWay = 0;
        int zWay = 0;
        float step = 0;
    };
    OpenRun openRun;

    void Clear()
    {
        openRun = {};
        cuts.clear();
        moves.clear();
        visits = 0;
        work = 0;
        footprint = kNoFootprint;
    }
    // The strip of each tile across the footprint and the cuts of each part
    // reaching each strip (part by part), kept for their memory.
    std::vector<int> stripOfTile;
    std::vector<std::vector<int>> cutsOfPartStrip;
};

mcHeightMapCutter::CutPlan& mcHeightMapCutter::EmptyPlan()
{
    if (!m_plan)
        m_plan = std::make_unique<CutPlan>();
    m_plan->Clear();
    m_plan->changed.clear();
    m_plan->table = {};
    m_plan->band = -1;
    m_plan->answer = 0;
    m_plan->partCount = 0;
    return *m_plan;
}

mcHeightMapCutter::~mcHeightMapCutter() = default;

float mcHeightMapCutter::PlanStamp(const gePoint3& tip, float top, utUnits units, const rlfRelief& grid,
                                   CutPlan& plan) const
{
    const mcToolCache& cache = *m_cache;
    if (!grid.HasTiles() || !(cache.cellSize > 0))
        return 0.0f;  // not attached to a usable grid: nothing to cut
    const float depth = top - float(tip.z);
    if (depth < 0)
        return 0.0f;
    // The tool's width where it enters the material.
    float radius = ProfileRadiusAtDepth(depth, units);
    if (radius > CutterRadius())
        radius = CutterRadius();

    const std::optional<mcCellWindow> window = stampWindow(float(tip.x), float(tip.y), radius, grid);
    if (!window)
        return radius;
    plan.visits += window->CellCount();
    PlannedCut cut;
    cut.kind = PlannedCut::Kind::Stamp;
    cut.start = tip;
    cut.window = *window;
    cut.firstRow = window->firstRow;
    cut.lastRow = window->lastRow;
    cut.firstColumn = window->firstColumn;
    cut.lastColumn = window->lastColumn;
    cut.radius = radius;
    plan.Add(cut);
    return radius;
}

void mcHeightMapCutter::PlanSegment(const gePoint3& start, const gePoint3& end, bool stampStart, float top,
                                    utUnits units, const rlfRelief& grid, CutPlan& plan) const
{
    const mcToolCache& cache = *m_cache;
    if (!grid.HasTiles() || !(cache.step > 0))
        return;
    const float startX = float(start.x);
    const float startY = float(start.y);
    const float moveX = float(end.x) - startX;
    const float moveY = float(end.y) - startY;
    const float length2 = moveX * moveX + moveY * moveY;
    const float levelTolerance = utInMM(units) ? kLevelToleranceMM : kLevelToleranceInch;

    if (CutterTypeCode() != mcEndMillTypeCode && length2 > cache.longMove &&
        std::fabs(float(start.z) - float(end.z)) <= levelTolerance && !plan.table.IsEmpty()) {
        // One band for the whole level move: the end stamps cover its round
        // ends, the band the cells whose perpendicular foot lies inside it.
        if (stampStart)
            PlanStamp(start, top, units, grid, plan);
        const float radius = PlanStamp(end, top, units, grid, plan);

        const float length = std::sqrt(length2);
        const float perpX = -moveY / length * radius;
        const float perpY = moveX / length * radius;
        const float minX = std::min({startX + perpX, startX - perpX, startX + moveX + perpX, startX + moveX - perpX});
        const float maxX = std::max({startX + perpX, startX - perpX, startX + moveX + perpX, startX + moveX - perpX});
        const float minY = std::min({startY + perpY, startY - perpY, startY + moveY + perpY, startY + moveY - perpY});
        const float maxY = std::max({startY + perpY, startY - perpY, startY + moveY + perpY, startY + moveY - perpY});
        const float sizeX = grid.CellSizeX();
        const float sizeY = grid.CellSizeY();
        const float originX = grid.OriginX();
        const float originY = grid.OriginY();
        PlannedCut band;
        band.kind = PlannedCut::Kind::Band;
        band.firstColumn = std::max(truncateToCell((minX - originX) / sizeX), 0);
        band.lastColumn = std::min(truncateToCell((maxX - originX) / sizeX), grid.Columns() - 1);
        band.firstRow = std::max(truncateToCell((minY - originY) / sizeY), 0);
        band.lastRow = std::min(truncateToCell((maxY - originY) / sizeY), grid.Rows() - 1);
        if (band.lastRow < band.firstRow)
            return;
        band.start = start;
        band.end = end;
        band.radius = radius;
        band.z = float(start.z);
        band.startX = startX;
        band.startY = startY;
        band.moveX = moveX;
        band.moveY = moveY;
        band.length2 = length2;
        band.radius2 = radius * radius;
        band.halfWidthTimesLength = radius * length;
        plan.band = int(plan.cuts.size());
        plan.Add(band);
        return;
    }

    // Stamps one step apart, the step vector in three dimensions.
    const float length = std::sqrt(length2);
    const int steps = std::max(1, truncateToCell(length / cache.step + 0.5f));
    const gePoint3 stepVector = (end - start) / double(steps);
    const size_t firstStamp = plan.cuts.size();
    if (stampStart && float(start.z) < top)
        PlanStamp(start, top, units, grid, plan);
    for (int k = 1; k < steps; ++k)
        PlanStamp(start + stepVector * double(k), top, units, grid, plan);
    plan.answer = PlanStamp(end, top, units, grid, plan);

    // Runs of stamps at one Y and one radius, going one way along X, are
    // swept at once where the tool can (the counts already hold every stamp's
    // window): up to kSweepStamps at one height, kVaryingSweepStamps at
    // heights that change one way. The run the move before left open goes on
    // with this move's stamps.
    std::vector<PlannedCut>& cuts = plan.cuts;
    const auto sign = [](float value) { return value > 0 ? 1 : value < 0 ? -1 : 0; };
    CutPlan::OpenRun run = plan.openRun;
    const auto append = [&](size_t index) {
        if (run.size == 0 || run.first + run.size != index)
            return false;
        const PlannedCut& head = cuts[run.first];
        const PlannedCut& tail = cuts[index - 1];
        const PlannedCut& next = cuts[index];
        if (float(head.start.y) != float(next.start.y) || head.radius != next.radius ||
            head.window.firstRow != next.window.firstRow || head.window.lastRow != next.window.lastRow)
            return false;
        const bool level = float(next.start.z) == float(head.start.z) && (run.size == 1 || run.level);
        if (!level && run.size > 1 && run.level)
            return false;
        if (run.size >= (level ? kSweepStamps : kVaryingSweepStamps))
            return false;
        const float step = float(next.start.x) - float(tail.start.x);
        // A varying sweep finds each cell's stamps from their spacing: the
        // tips of a run stand evenly (as one move's do, about).
        if (!level && run.size > 1 && !(std::fabs(step - run.step) <= 1.0e-3f * std::fabs(run.step)))
            return false;
        const int xWay = sign(step);
        const int zWay = sign(float(next.start.z) - float(tail.start.z));
        if ((xWay != 0 && run.xWay != 0 && xWay != run.xWay) || (!level && xWay == 0) ||
            (zWay != 0 && run.zWay != 0 && zWay != run.zWay))
            return false;
        run.level = level;
        run.step = run.size == 1 ? step : run.step;
        run.xWay = xWay != 0 ? xWay : run.xWay;
        run.zWay = zWay != 0 ? zWay : run.zWay;
        ++run.size;
        PlannedCut& leader = cuts[run.first];
        PlannedCut& stamp = cuts[index];
        leader.sweep = uint32_t(run.size);
        leader.firstColumn = std::min(leader.firstColumn, stamp.firstColumn);
        leader.lastColumn = std::max(leader.lastColumn, stamp.lastColumn);
        stamp.firstColumn = 0;
        stamp.lastColumn = -1;
        stamp.firstRow = 0;
        stamp.lastRow = -1;
        return true;
    };
    if (!SweepsRuns())
        return;
    for (size_t index = firstStamp; index < cuts.size(); ++index)
        if (!append(index))
            run = {index, 1, true, 0, 0, 0.0f};
    plan.openRun = run;
}

void mcHeightMapCutter::CutBlock(const PlannedCut& cut, const mcProfileTable& table, const mcCellWindow& block,
                                 rlfRelief& grid, uint64_t& visits, uint8_t* changed)
{
    // Only ever set, by any block: a relaxed store of the same byte.
    const auto mark = [](uint8_t& flag) { std::atomic_ref<uint8_t>(flag).store(1, std::memory_order_relaxed); };
    const int firstRow = std::max(block.firstRow, cut.firstRow);
    const int lastRow = std::min(block.lastRow, cut.lastRow);
    if (lastRow < firstRow)
        return;
    if (cut.kind == PlannedCut::Kind::Stamp) {
        const std::span<const PlannedCut> run(&cut, std::max<size_t>(cut.sweep, 1));
        const double radiusSquared = double(cut.radius) * double(cut.radius);
        if (run.size() > 1) {
            std::array<mcSweepStamp, kSweepStamps> stamps;
            for (size_t k = 0; k < run.size(); ++k)
                stamps[k] = {run[k].start, run[k].window};
            if (SweepOnZMap(std::span(stamps.data(), run.size()), radiusSquared, block, grid, changed))
                return;
        }
        for (size_t k = 0; k < run.size(); ++k) {
            mcCellWindow window = run[k].window;
            window.firstRow = std::max(window.firstRow, block.firstRow);
            window.lastRow = std::min(window.lastRow, block.lastRow);
            window.firstColumn = std::max(window.firstColumn, block.firstColumn);
            window.lastColumn = std::min(window.lastColumn, block.lastColumn);
            if (window.CellCount() != 0 && StampOnZMap(run[k].start, window, radiusSquared, grid))
                mark(changed[k]);
        }
        return;
    }

    const int firstColumn = std::max(cut.firstColumn, block.firstColumn);
    const int lastColumn = std::min(cut.lastColumn, block.lastColumn);
    const float sizeX = grid.CellSizeX();
    const float sizeY = grid.CellSizeY();
    const float originX = grid.OriginX();
    const float originY = grid.OriginY();
    bool lowered = false;
    for (int row = firstRow; row <= lastRow; ++row) {
        const float centreY = float(row) * sizeY + originY;
        // The stretch of this row that can lie in the band, so that a
        // diagonal band does not visit its whole bounding box.
        float low = 0;
        float high = 0;
        if (!bandRowStretch(centreY - cut.startY, cut.startX, cut.moveX, cut.moveY, cut.length2,
                            cut.halfWidthTimesLength, low, high))
            continue;
        const int rowFirst = std::max(firstColumn, mcDetail::cellIndexBelow((low - originX) / sizeX));
        const int rowLast = std::min(lastColumn, mcDetail::cellIndexAbove((high - originX) / sizeX));
        if (rowLast < rowFirst)
            continue;
        visits += uint64_t(rowLast - rowFirst + 1);
        // Cells whose foot lies outside the band, or beyond its half width,
        // are not cut; the table is read at 0 for them, so that every cell
        // evaluates the same way.
        const auto target = [&](int column, float& height) {
            const float centreX = float(column) * sizeX + originX;
            const float q =
                segmentDistanceSquared(centreX, centreY, cut.startX, cut.startY, cut.moveX, cut.moveY, cut.length2);
            const bool inside = !(q < 0 || q > cut.radius2);
            height = cut.z + table.Evaluate(utFastSqrt(inside ? q : 0.0f));
            return inside;
        };
        if (mcDetail::lowerRowSpan(grid, row, rowFirst, rowLast, target))
            lowered = true;
    }
    if (lowered)
        mark(*changed);
}

void mcHeightMapCutter::ExecutePlan(CutPlan& plan, rlfRelief& grid)
{
    plan.SetPieces();
    std::vector<uint8_t>& changed = plan.changed;
    changed.assign(plan.CutCount(), 0);
    mcToolCache& cache = *m_cache;
    cache.cellVisits += plan.visits;
    const int threads = utWorkerThreadCount();
    if (plan.work < kParallelCellCount || threads == 1) {
        mcCellWindow whole;
        whole.lastColumn = grid.Columns() - 1;
        whole.lastRow = grid.Rows() - 1;
        uint64_t visits = 0;
        for (size_t piece = 0; piece < plan.pieces.size(); ++piece)
            for (size_t k = 0; k < plan.pieces[piece].size(); ++k)
                CutBlock(plan.pieces[piece][k], plan.table, whole, grid, visits, &changed[plan.pieceStarts[piece] + k]);
        cache.cellVisits += visits;
        return;
    }

    // Strips of whole tiles across the longer side of the cuts' footprint, a
    // few per thread so that a thread slowed by other work hands its share to
    // the others. A task owns its strip's tiles (it alone gives them arrays
    // and lowers them) and takes the cuts that reach the strip in their
    // order. A stamp is narrow beside a strip, so most stamps are cut by one
    // task only, and no two tasks write one tile.
    const mcCellWindow footprint = plan.footprint;
    if (footprint.CellCount() == 0)
        return;
    const bool acrossColumns = footprint.lastColumn - footprint.firstColumn >= footprint.lastRow - footprint.firstRow;
    const int firstTile = (acrossColumns ? footprint.firstColumn : footprint.firstRow) / rlfTile::kEdge;
    const int tileCount = (acrossColumns ? footprint.lastColumn : footprint.lastRow) / rlfTile::kEdge - firstTile + 1;
    const int strips = std::min(tileCount, threads * kStripsPerThread);
    // Strip s holds the tiles from firstTile + stripTile(s) on.
    const auto stripTile = [tileCount, strips](int strip) { return int(int64_t(tileCount) * strip / strips); };
    std::vector<int>& stripOfTile = plan.stripOfTile;
    stripOfTile.resize(size_t(tileCount));
    for (int strip = 0; strip < strips; ++strip)
        for (int tile = stripTile(strip); tile < stripTile(strip + 1); ++tile)
            stripOfTile[size_t(tile)] = strip;
    const auto stripOf = [&](int cell) { return stripOfTile[size_t(cell / rlfTile::kEdge - firstTile)]; };

    // The cuts of each piece of the plan reaching each strip, found for the
    // pieces at once.
    const int partCount = int(plan.pieces.size());
    std::vector<std::vector<int>>& lists = plan.cutsOfPartStrip;
    if (lists.size() < size_t(partCount) * size_t(strips))
        lists.resize(size_t(partCount) * size_t(strips));
    utParallelFor(partCount, 1, [&](int firstPart, int lastPart) {
        for (int part = firstPart; part < lastPart; ++part) {
            std::vector<int>* const listsOfPart = lists.data() + size_t(part) * size_t(strips);
            for (int strip = 0; strip < strips; ++strip)
                listsOfPart[strip].clear();
            const std::span<const PlannedCut> piece = plan.pieces[size_t(part)];
            for (size_t k = 0; k < piece.size(); ++k) {
                const mcCellWindow extent = piece[k].Extent();
                if (extent.CellCount() == 0)
                    continue;
                const int a = stripOf(acrossColumns ? extent.firstColumn : extent.firstRow);
                const int b = stripOf(acrossColumns ? extent.lastColumn : extent.lastRow);
                for (int strip = a; strip <= b; ++strip)
                    listsOfPart[strip].push_back(int(k));
            }
        }
    });
    std::atomic<uint64_t> visits = 0;
    utParallelFor(strips, 1, [&](int firstStrip, int lastStrip) {
        uint64_t taskVisits = 0;
        for (int strip = firstStrip; strip < lastStrip; ++strip) {
            mcCellWindow block = footprint;
            const int first = (firstTile + stripTile(strip)) * rlfTile::kEdge;
            const int last = (firstTile + stripTile(strip + 1)) * rlfTile::kEdge - 1;
            if (acrossColumns) {
                block.firstColumn = first;
                block.lastColumn = last;
            } else {
                block.firstRow = first;
                block.lastRow = last;
            }
            for (int part = 0; part < partCount; ++part)
                for (const int k : lists[size_t(part) * size_t(strips) + size_t(strip)]) {
                    const mcCellWindow extent = plan.pieces[size_t(part)][size_t(k)].Extent();
                    grid.AllocateTileArrays(
                        std::max(extent.firstColumn, block.firstColumn), std::min(extent.lastColumn, block.lastColumn),
                        std::max(extent.firstRow, block.firstRow), std::min(extent.lastRow, block.lastRow));
                }
            for (int part = 0; part < partCount; ++part)
                for (const int k : lists[size_t(part) * size_t(strips) + size_t(strip)])
                    CutBlock(plan.pieces[size_t(part)][size_t(k)], plan.table, block, grid, taskVisits,
                             &changed[plan.pieceStarts[size_t(part)] + size_t(k)]);
        }
        visits.fetch_add(taskVisits, std::memory_order_relaxed);
    });
    cache.cellVisits += visits.load();
}

void mcHeightMapCutter::ReportPlan(const CutPlan& plan, rlfRelief& grid)
{
    const std::vector<uint8_t>& changed = plan.changed;
    mcToolCache& cache = *m_cache;
    for (size_t piece = 0; piece < plan.pieces.size(); ++piece) {
        const uint8_t* const changedHere = changed.data() + plan.pieceStarts[piece];
        for (size_t k = 0; k < plan.pieces[piece].size(); ++k) {
            if (!changedHere[k])
                continue;
            const PlannedCut& cut = plan.pieces[piece][k];
            grid.InvalidateZRange();
            if (!cache.monitor)
                continue;
            if (cut.kind == PlannedCut::Kind::Stamp)
                cache.monitor->ToolAt(cut.start, cut.radius);
            else
                cache.monitor->SegmentCut(cut.start, cut.end, cut.radius);
        }
    }
}

float mcHeightMapCutter::StampAtPoint(const gePoint3& tip, float top, utUnits units, rlfRelief& grid)
{
    CutPlan& plan = EmptyPlan();
    const float radius = PlanStamp(tip, top, units, grid, plan);
    ExecutePlan(plan, grid);
    ReportPlan(plan, grid);
    return radius;
}

void mcHeightMapCutter::CutSegments(std::span<const mcCutMove> moves, rlfRelief& grid, std::vector<float>& answers)
{
    CutPlan& plan = EmptyPlan();
    plan.table = HeightAtRadiusTable();
    const auto planMoves = [this, &grid](std::span<const mcCutMove> run, CutPlan& into) {
        for (const mcCutMove& move : run) {
            into.band = -1;
            into.answer = 0;
            PlanSegment(move.start, move.end, move.stampStart, move.top, move.units, grid, into);
            into.moves.push_back({into.band, into.answer});
        }
    };
    const int threads = utWorkerThreadCount();
    uint64_t batchCells = 0;
    if (threads > 1 && moves.size() > 1)
        for (const mcCutMove& move : moves)
            batchCells += EstimateCells(move, grid);
    if (batchCells < kParallelCellCount) {
        planMoves(moves, plan);
    } else {
        // Runs of moves planned at once (planning reads the tool and the
        // grid's geometry, nothing else), then joined in their order.
        const size_t runMoves = moves.size() / (size_t(threads) * kPlanRunsPerThread) + 1;
        const size_t runs = (moves.size() + runMoves - 1) / runMoves;
        if (plan.parts.size() < runs)
            plan.parts.resize(runs);
        utParallelFor(int(runs), 1, [&](int firstRun, int lastRun) {
            for (int run = firstRun; run < lastRun; ++run) {
                CutPlan& part = plan.parts[size_t(run)];
                part.Clear();
                part.table = plan.table;
                const size_t first = size_t(run) * runMoves;
                planMoves(moves.subspan(first, std::min(runMoves, moves.size() - first)), part);
            }
        });
        // The parts joined in order; their cuts stay where they are.
        plan.partCount = runs;
        size_t offset = 0;
        for (size_t run = 0; run < runs; ++run) {
            const CutPlan& part = plan.parts[run];
            for (const CutPlan::MoveAnswer& move : part.moves)
                plan.moves.push_back({move.band < 0 ? -1 : move.band + int(offset), move.answer});
            offset += part.cuts.size();
            plan.visits += part.visits;
            plan.work += part.work;
            plan.footprint.firstColumn = std::min(plan.footprint.firstColumn, part.footprint.firstColumn);
            plan.footprint.lastColumn = std::max(plan.footprint.lastColumn, part.footprint.lastColumn);
            plan.footprint.firstRow = std::min(plan.footprint.firstRow, part.footprint.firstRow);
            plan.footprint.lastRow = std::max(plan.footprint.lastRow, part.footprint.lastRow);
        }
    }
    ExecutePlan(plan, grid);
    ReportPlan(plan, grid);
    answers.clear();
    for (const CutPlan::MoveAnswer& move : plan.moves)
        answers.push_back(move.band < 0                          ? move.answer
                          : plan.changed[size_t(move.band)] != 0 ? plan.CutAt(size_t(move.band)).radius
                                                                 : 0.0f);
}

uint64_t mcHeightMapCutter::EstimateCells(const mcCutMove& move, const rlfRelief& grid) const
{
    const mcToolCache& cache = *m_cache;
    if (!(cache.step > 0))
        return 0;
    float radius = CutterRadius();
    if (utInMM(move.units) != CutterInMM())
        radius = utInMM(move.units) ? radius * float(kMmPerInch) : radius * float(kInchesPerMm);
    const double dx = move.end.x - move.start.x;
    const double dy = move.end.y - move.start.y;
    const double stamps = std::sqrt(dx * dx + dy * dy) / double(cache.step) + 2.0;
    const double across = 2.0 * double(radius) / double(cache.cellSize) + 3.0;
    // A level move of all but the end mill is a band: its area, not a window
    // per step.
    const bool band = CutterTypeCode() != mcEndMillTypeCode && std::fabs(move.start.z - move.end.z) < 0.001;
    const double swept = band ? stamps * across + 2.0 * across * across : stamps * across * across;
    const double cells = std::min(swept, double(grid.Columns()) * double(grid.Rows()));
    return cells > 0 ? uint64_t(cells) : 0;
}

float mcHeightMapCutter::CutSegment(const gePoint3& start, const gePoint3& end, bool stampStart, float top,
                                    utUnits units, rlfRelief& grid)
{
    CutPlan& plan = EmptyPlan();
    plan.table = HeightAtRadiusTable();
    PlanSegment(start, end, stampStart, top, units, grid, plan);
    ExecutePlan(plan, grid);
    ReportPlan(plan, grid);
    if (plan.band < 0)
        return plan.answer;
    return plan.changed[size_t(plan.band)] ? plan.cuts[size_t(plan.band)].radius : 0.0f;
}

const std::vector<gePoint3>& mcHeightMapCutter::GetDisplayOutline(utUnits units, bool spin)
{
    mcToolCache& cache = *m_cache;
    const uint32_t taken = uint32_t(cache.outlineCounter);
    cache.outlineCounter = int32_t(taken + 1u);
    const size_t index = spin ? taken % 3u : 0u;
    std::vector<gePoint3>& outline = cache.outlines[index];
    if (cache.outlineUnits[index] != units) {
        const double factor = utInMM(units) ? kMmPerInch : kInchesPerMm;
        for (gePoint3& p : outline)
            p *= factor;
        cache.outlineUnits[index] = units;
    }
    return outline;
}

void mcHeightMapCutter::BuildDisplayOutlines()
{
    std::vector<gePoint2> profile;
    if (!ApproximateProfile(profile))
        return;
    mcToolCache& cache = *m_cache;
    for (size_t k = 0; k < cache.outlines.size(); ++k) {
        buildOutline(cache.outlines[k], profile, kOutlineStartAngles[k], CutterRadius());
        cache.outlineUnits[k] = utUnitsFromInMM(CutterInMM());
    }
}
