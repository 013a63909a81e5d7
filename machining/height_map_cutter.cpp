#include "machining/height_map_cutter.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>
#include <span>
#include <thread>
#include <utility>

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
// that a thread slowed by other work hands its share to the others. Every
// stamp or swept run across a strip's border is cut by both strips, each
// paying its setup: with four per thread that cost an eighth more work on
// rasters (a third where runs are swept), with two about half as much.
constexpr int kStripsPerThread = 2;
// A batch cut as it is planned is shared out in two strips per thread: a
// strip's runs are cut one after the other, so with one strip per thread the
// last strips were cut alone once the other threads were done (a fifth of the
// threads' time on eight, though the strips held equal estimated work), and
// with two a thread that is done takes another. Stamps and bands across the
// added borders cost a setup more each: a fortieth more instructions, for a
// fourteenth to a sixth less wall time on rasters on eight threads.
constexpr int kBatchStripsPerThread = 2;
// A tool that sweeps its runs keeps to one where the strips lie across the
// columns: every border sets each row of a swept run up again (an eighth
// more instructions for the end mill's level rasters) and the rows' cheap
// cells left no time to save.
constexpr int kSweptBatchStripsPerThread = 1;
// Across the rows, a border splits only the lines lying on it, each row of
// them still set up once: three strips per thread, so that a thread done
// with its strips takes another (on eight threads, the end mill's rasters
// took a tenth less wall time than with one strip per thread across the
// columns, and a twentieth less CPU time; ball and V-bit stamps and bands,
// split across the rows, took longer).
constexpr int kSweptRowStripsPerThread = 3;

// A worker thread with nothing to do while others cut or plan looks again
// this long before it sleeps until they move on: the usual wait (a piece
// being cut, a run being planned) is shorter, a thread that waits longer
// waits for one that is off its core. Kept short: on an idle machine each
// moment awake is CPU time spent on nothing.
constexpr auto kAwakeWait = std::chrono::microseconds(20);

// A batch's moves are planned on the worker threads, a few runs of moves per
// thread, when it reaches kParallelCellCount cells: a few long moves (a
// raster's lines) are planned on as many threads. Every run is cut strip by
// strip, each piece costing its turn (taking the strip, finding the next):
// with four runs per thread a sub-millisecond batch of short moves spent
// about a twentieth of its time so, with two about half as much, while the
// first cuts wait longer only for planning that has to be done anyway.
constexpr size_t kPlanRunsPerThread = 2;

// A batch of at least this many moves is estimated in slices on the seat
// threads, in the same call in which they go on to cut it: at some tens of
// nanoseconds a move, below it sharing the slices out costs about as much.
constexpr size_t kSeatEstimateMoves = 512;

// At most this many stamps of a move are swept at once: a run reaches a few
// tiles, so that the threads' strips share out a long move's runs.
constexpr size_t kSweepStamps = 64;
// And at most this many when their heights change (as a ramp's do).
constexpr size_t kVaryingSweepStamps = 32;
// A strip sweeps the level runs of one line that follow one another as one,
// up to this many stamps: more than a strip of eight on a wide sheet holds of
// a line, so that it sets each row of the line up once (each joined run sets
// its rows up again: in instructions, a raster's level lines cut in eight
// strips took a twelfth more than on one thread with half as many, a
// sixteenth with this).
constexpr size_t kJoinedSweepStamps = 8 * kSweepStamps;

// A move along X at one height of a tool that sweeps its runs plans its
// inner stamps as row runs when it has at least this many (see
// mcHeightMapCutter::RowStamp); shorter moves' stamps join the runs of the
// moves round them, as other stamps do.
constexpr int kRowRunStamps = 16;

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

// The first and last cells from low to high along one axis (origin, cell
// size, cell count), clipped to the grid (none: last < first): lane by lane
// what mcDetail::stampWindow finds, the same operations on the same floats.
inline std::pair<int, int> cellSpan(float low, float high, float origin, float size, int count)
{
    const auto held = [](float position) {
        const float above = position > -kCellIndexBound ? position : -kCellIndexBound;
        return above > kCellIndexBound ? kCellIndexBound : above;
    };
    const float lowHeld = held((low - origin) / size);
    const float highHeld = held((high - origin) / size);
    const int truncated = int(highHeld);
    return {std::max(int(lowHeld), 0), std::min(truncated + (float(truncated) < highHeld ? 1 : 0), count - 1)};
}

// Gives arrays to the tiles under the cut's extent inside the block, unless
// they lie among the tiles asked for last (consecutive stamps mostly lie over
// the same ones): a tile keeps its array, and an empty tile, which gets none,
// stays empty.
inline void AllocateUnder(const mcCellWindow& extent, const mcCellWindow& block, mcCellWindow& allocated,
                          rlfRelief& grid)
{
    const mcCellWindow cells = extent.ClippedTo(block);
    if (cells.firstColumn >= allocated.firstColumn && cells.lastColumn <= allocated.lastColumn &&
        cells.firstRow >= allocated.firstRow && cells.lastRow <= allocated.lastRow)
        return;
    constexpr int kInTile = rlfTile::kEdge - 1;
    allocated = {cells.firstColumn & ~kInTile, cells.lastColumn | kInTile, cells.firstRow & ~kInTile,
                 cells.lastRow | kInTile};
    grid.AllocateTileArrays(cells.firstColumn, cells.lastColumn, cells.firstRow, cells.lastRow);
}

// What estimating a move's cells asks of the tool, asked once per batch.
struct ToolReach {
    float radius = 0;  // in the tool's units
    bool inMM = true;
    bool endMill = false;
    bool sweeps = false;
};

ToolReach reachOf(const mcHeightMapCutter& tool)
{
    return {tool.CutterRadius(), tool.CutterInMM(), tool.CutterTypeCode() == mcEndMillTypeCode, tool.SweepsRuns()};
}

// The tool's radius in the move's units.
float reachIn(const ToolReach& tool, utUnits units)
{
    if (utInMM(units) == tool.inMM)
        return tool.radius;
    return utInMM(units) ? tool.radius * float(kMmPerInch) : tool.radius * float(kInchesPerMm);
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

}  // namespace

mcDetail::StampGrid::StampGrid(const rlfRelief& grid)
    : originX(grid.OriginX()), originY(grid.OriginY()), sizeX(grid.CellSizeX()), sizeY(grid.CellSizeY()),
      columns(grid.Columns()), rows(grid.Rows())
{
}

std::optional<mcCellWindow> mcDetail::stampWindow(float tipX, float tipY, float radius, const StampGrid& grid)
{
    // Four lanes (left, right, bottom, top), each computed as its own float
    // would be: a lane's quotient, comparison and truncation round exactly as
    // the single ones do, and a stamp asks this once or more per cell step.
    using Floats = float __attribute__((vector_size(16)));
    using Ints = int __attribute__((vector_size(16)));
    const Floats ends = {tipX - radius, tipX + radius, tipY - radius, tipY + radius};
    const Floats origins = {grid.originX, grid.originX, grid.originY, grid.originY};
    const Floats sizes = {grid.sizeX, grid.sizeX, grid.sizeY, grid.sizeY};
    const Floats positions = (ends - origins) / sizes;
    // Held within the bound, not a number to the lower bound.
    const Floats bound = {kCellIndexBound, kCellIndexBound, kCellIndexBound, kCellIndexBound};
    Floats held = positions > -bound ? positions : -bound;
    held = held > bound ? bound : held;
    // The first index of each axis truncated rather than floored (the two
    // differ only below 0, which the clamp makes 0 either way), the last
    // raised by one where the truncation lies below the position (a
    // truncated float converts back exactly).
    const Ints truncated = __builtin_convertvector(held, Ints);
    const Ints lastLanes = {0, -1, 0, -1};
    Ints cells = truncated - ((__builtin_convertvector(truncated, Floats) < held) & lastLanes);
    const Ints low = {0, std::numeric_limits<int>::min(), 0, std::numeric_limits<int>::min()};
    const Ints high = {std::numeric_limits<int>::max(), grid.columns - 1, std::numeric_limits<int>::max(),
                       grid.rows - 1};
    cells = cells < low ? low : cells;
    cells = cells > high ? high : cells;
    mcCellWindow window;
    window.firstColumn = cells[0];
    window.lastColumn = cells[1];
    window.firstRow = cells[2];
    window.lastRow = cells[3];
    if (window.lastColumn < window.firstColumn || window.lastRow < window.firstRow)
        return std::nullopt;
    return window;
}

namespace {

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
    return mcDetail::segmentDistanceSquared(float(point.x), float(point.y), ax, ay, dx, dy, dx * dx + dy * dy);
}

mcHeightMapCutter::mcHeightMapCutter() : m_cache(std::make_unique<mcToolCache>()) {}

void mcHeightMapCutter::ResetCache() { m_cache = std::make_unique<mcToolCache>(); }

void mcHeightMapCutter::ProfileRadiiAtDepths(std::span<const float> heights, utUnits units,
                                             std::span<float> radii) const
{
    for (size_t k = 0; k < heights.size(); ++k)
        radii[k] = ProfileRadiusAtDepth(heights[k], units);
}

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
// A move is cut in three steps: planning turns it into stamps and bands
// (their radii, windows and geometry, all the tool is asked); the cells are
// lowered strip by strip of tiles, on the worker threads when the move reaches
// enough cells (a large batch's runs of moves are planned there too, by the
// strips' tasks as they need them); and the reports (the cached range
// forgotten, the monitor told) are made afterwards on the calling thread in
// the order of the cuts. Strips never
// share a tile and each strip sees the cuts in their order, so the grid and
// the reports are those of cutting one cut after the other, whatever the
// number of threads.

// A cut as the strips read it, one cache line: a batch holds tens of
// thousands of stamps, written by planning and read back by every strip they
// reach, so what a stamp does not need (a band's geometry) lies apart, and
// the stamps of a row run (Kind::Row) lie apart in a quarter of a line each.
struct alignas(64) mcHeightMapCutter::PlannedCut {
    enum class Kind : uint8_t { Stamp, Band, Row };
    Kind kind = Kind::Stamp;
    // A stamp that starts a sweep: how many stamps from it on (itself
    // included) are swept at once. The columns it reaches are theirs; the
    // others keep their windows but reach no cells of their own.
    uint8_t sweep = 0;
    // A stamp that starts a sweep: whether every stamp of it has the
    // leader's height (as floats), so that joining runs need not read them.
    bool levelSweep = false;
    // Row: how many stamps it stands for.
    uint8_t rowStamps = 0;
    // Stamp: its window clipped to the grid. Band: the box of its cells.
    // Row: the rows of its stamps' windows, the columns they all reach.
    mcCellWindow window;
    // The columns of window the cut reaches (see sweep).
    int reachFirstColumn = 0;
    int reachLastColumn = -1;
    // Row: which way its stamps go along X (1 or -1).
    int8_t rowWay = 0;
    // Stamp: the tip. Band: the move's start. Row: its first stamp's tip,
    // the Y and the height of every one.
    gePoint3 start;
    float radius = 0;
    // Band: its geometry among its plan's bands. Row: its first stamp among
    // its plan's row stamps.
    uint32_t band = 0;

    // The cells the cut can reach.
    mcCellWindow Extent() const { return {reachFirstColumn, reachLastColumn, window.firstRow, window.lastRow}; }
};
static_assert(sizeof(gePoint3) == 24);
static_assert(kSweepStamps <= std::numeric_limits<uint8_t>::max());

// A stamp of a row run: the stamps of a move along X at one height share
// their Y, height, radius and rows (held by their Row cut), so that each
// needs only its X and its columns. Written by planning and read by the
// strips they reach, on other cores: a quarter of the bytes of a cut each.
struct mcHeightMapCutter::RowStamp {
    double x = 0;
    int firstColumn = 0;
    int lastColumn = -1;
};

// What only a band's cells need: the move's end, and its geometry in single
// precision as the band loop reads it.
struct mcHeightMapCutter::BandGeometry {
    gePoint3 end;
    mcDetail::BandCells cells;
    float halfWidthTimesLength = 0;
};

namespace {

// Strips of whole tiles across one side of the grid, one task each: the
// tiles from firstTile on are shared out, the first strip taking every tile
// before them and the last every tile after, so that each cell of the grid
// lies in exactly one strip whatever cuts reach it.
struct StripLayout {
    bool acrossColumns = true;
    int firstTile = 0;
    int tileCount = 0;
    int count = 0;
    // The first tile of each strip counted from firstTile, and the end.
    std::vector<int> firstTiles;
    std::vector<int> stripOfTile;

    // Strips of about equal tile counts across the rows of the box (cells,
    // inside the grid) when acrossRows, else across its longer side.
    void Set(const mcCellWindow& box, int strips, bool acrossRows)
    {
        acrossColumns = !acrossRows && box.lastColumn - box.firstColumn >= box.lastRow - box.firstRow;
        firstTile = (acrossColumns ? box.firstColumn : box.firstRow) / rlfTile::kEdge;
        tileCount = (acrossColumns ? box.lastColumn : box.lastRow) / rlfTile::kEdge - firstTile + 1;
        count = std::min(tileCount, strips);
        firstTiles.resize(size_t(count) + 1);
        for (int strip = 0; strip <= count; ++strip)
            firstTiles[size_t(strip)] = int(int64_t(tileCount) * strip / count);
        MapTiles();
    }
    // Moves the strips' borders so that each strip holds about as much of
    // the work as the others, given the work over each tile; each strip keeps
    // a tile at least.
    void Balance(const std::vector<double>& tileWork)
    {
        double total = 0;
        for (int tile = 0; tile < tileCount; ++tile)
            total += tileWork[size_t(tile)];
        if (!(total > 0))
            return;
        double before = 0;
        int tile = 0;
        for (int strip = 1; strip < count; ++strip) {
            const double border = total * double(strip) / double(count);
            while (tile < tileCount && before + tileWork[size_t(tile)] * 0.5 < border)
                before += tileWork[size_t(tile++)];
            firstTiles[size_t(strip)] = std::clamp(tile, firstTiles[size_t(strip) - 1] + 1, tileCount - (count - strip));
        }
        MapTiles();
    }
    void MapTiles()
    {
        stripOfTile.resize(size_t(tileCount));
        for (int strip = 0; strip < count; ++strip)
            for (int tile = firstTiles[size_t(strip)]; tile < firstTiles[size_t(strip) + 1]; ++tile)
                stripOfTile[size_t(tile)] = strip;
    }
    int StripOf(int cell) const { return stripOfTile[size_t(TileOf(cell))]; }
    // The cells along the strips' axis that StripOf gives the strip: the
    // outer strips reach beyond the tiles.
    void CellsOf(int strip, int& low, int& high) const
    {
        low = strip > 0 ? (firstTile + firstTiles[size_t(strip)]) * rlfTile::kEdge : std::numeric_limits<int>::min();
        high = strip + 1 < count ? (firstTile + firstTiles[size_t(strip) + 1]) * rlfTile::kEdge - 1
                                 : std::numeric_limits<int>::max();
    }
    // The tile (counted from firstTile) holding the cell, held inside.
    int TileOf(int cell) const { return std::clamp(cell / rlfTile::kEdge - firstTile, 0, tileCount - 1); }
    // The strip's cells: whole tiles, the grid's whole width the other way.
    mcCellWindow Block(int strip, const rlfRelief& grid) const
    {
        mcCellWindow block;
        block.lastColumn = grid.Columns() - 1;
        block.lastRow = grid.Rows() - 1;
        int& blockFirst = acrossColumns ? block.firstColumn : block.firstRow;
        int& blockLast = acrossColumns ? block.lastColumn : block.lastRow;
        if (strip > 0)
            blockFirst = (firstTile + firstTiles[size_t(strip)]) * rlfTile::kEdge;
        if (strip + 1 < count)
            blockLast = (firstTile + firstTiles[size_t(strip) + 1]) * rlfTile::kEdge - 1;
        return block;
    }
};

// What only the thread holding a strip touches: the tiles it gave arrays
// last, and room for a joined run's stamps (kept from batch to batch). One
// cache line each, so that threads cutting different strips do not share
// one.
struct alignas(64) StripTurn {
    mcCellWindow allocated;
    std::vector<mcSweepStamp> stamps;
};

// A strip's progress through the runs of a batch cut as it is planned, in
// one word: the next run to cut, times two, plus one while a thread cuts it.
// The words of all strips lie together, so that a thread choosing a strip
// reads them in a line or two.
constexpr uint32_t kStripHeld = 1;
constexpr uint32_t stripStatus(size_t nextRun) { return uint32_t(nextRun) << 1; }

// Where runs of about runStamps stamps each begin among moves [first, last),
// each start handed to take: at first, then after every run that reaches
// runStamps (a long move a run of its own); maxRuns runs at the most.
template <typename StampsOf, typename Take>
void findRunStarts(size_t first, size_t last, double runStamps, size_t maxRuns, const StampsOf& stampsOf,
                   const Take& take)
{
    if (first == last)
        return;
    take(first);
    size_t runs = 1;
    double inRun = 0;
    for (size_t k = first; k + 1 < last && runs < maxRuns; ++k) {
        inRun += stampsOf(k);
        if (inRun >= runStamps) {
            take(k + 1);
            ++runs;
            inRun = 0;
        }
    }
}

// The sums of a slice of a batch's moves, estimated on one thread: the cells
// they will examine and their stamps, about, the box round the cells they
// can reach and the first moves of the slice's runs of about equal stamps.
// One cache line each, as slices are summed at once.
struct alignas(64) SliceSums {
    uint64_t cells = 0;
    // Those of moves going more along X than along Y.
    uint64_t alongX = 0;
    double stamps = 0;
    mcCellWindow box{std::numeric_limits<int>::max(), -1, std::numeric_limits<int>::max(), -1};
    std::array<size_t, kPlanRunsPerThread> runStarts{};
    size_t runCount = 0;
};

}  // namespace

struct mcHeightMapCutter::CutPlan {
    std::vector<PlannedCut> cuts;
    // The geometry of the bands among cuts, each band's at its index.
    std::vector<BandGeometry> bands;
    // The stamps of the row runs among cuts, run after run in the order of
    // their cuts, and whether each changed any cell, once executed.
    std::vector<RowStamp> rowStamps;
    std::vector<uint8_t> rowChanged;
    // Whether each cut changed any cell, once executed (a batch cut as it
    // was planned keeps them in its parts).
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
    // The plan (itself or a part) holding each piece, for its strip lists.
    std::vector<CutPlan*> pieceOwners;
    // The first move of each run of a batch planned at once, and the end.
    std::vector<size_t> runStarts;

    void SetPieces()
    {
        pieces.clear();
        pieceOwners.clear();
        pieceStarts.assign(1, 0);
        if (partCount == 0) {
            pieces.emplace_back(cuts);
            pieceOwners.push_back(this);
            pieceStarts.push_back(cuts.size());
            return;
        }
        for (size_t part = 0; part < partCount; ++part) {
            pieces.emplace_back(parts[part].cuts);
            pieceOwners.push_back(&parts[part]);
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
    // Adds a band: its cut, with its box as window, and its geometry.
    void AddBand(PlannedCut cut, const BandGeometry& geometry)
    {
        cut.kind = PlannedCut::Kind::Band;
        cut.band = uint32_t(bands.size());
        cut.reachFirstColumn = cut.window.firstColumn;
        cut.reachLastColumn = cut.window.lastColumn;
        bands.push_back(geometry);
        const mcCellWindow extent = cut.Extent();
        work += extent.CellCount();
        footprint.firstColumn = std::min(footprint.firstColumn, extent.firstColumn);
        footprint.lastColumn = std::max(footprint.lastColumn, extent.lastColumn);
        footprint.firstRow = std::min(footprint.firstRow, extent.firstRow);
        footprint.lastRow = std::max(footprint.lastRow, extent.lastRow);
        cuts.push_back(cut);
    }
    // Add for a stamp; its cells count as visited.
    void AddStamp(const gePoint3& tip, const mcCellWindow& window, float radius)
    {
        const uint64_t cells = window.CellCount();
        visits += cells;
        work += cells;
        footprint.firstColumn = std::min(footprint.firstColumn, window.firstColumn);
        footprint.lastColumn = std::max(footprint.lastColumn, window.lastColumn);
        footprint.firstRow = std::min(footprint.firstRow, window.firstRow);
        footprint.lastRow = std::max(footprint.lastRow, window.lastRow);
        PlannedCut cut;
        cut.kind = PlannedCut::Kind::Stamp;
        cut.start = tip;
        cut.window = window;
        cut.reachFirstColumn = window.firstColumn;
        cut.reachLastColumn = window.lastColumn;
        cut.radius = radius;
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
        bands.clear();
        rowStamps.clear();
        moves.clear();
        visits = 0;
        work = 0;
        footprint = kNoFootprint;
    }
    // How the worker threads share the grid (set before the cuts' strip
    // lists are found), and the stretches of this plan's cuts reaching each
    // strip, in order, kept for their memory.
    StripLayout strips;
    std::vector<std::vector<CutStretch>> cutsOfStrip;
    // A batch's moves: the stamps each is planned as, about; the sums of
    // each slice of them and its differences of work over the grid's tiles
    // (across the columns, then across the rows); the work over each tile
    // across the strips.
    std::vector<double> moveStamps;
    std::vector<SliceSums> sliceSums;
    std::vector<double> tileDifferences;
    std::vector<double> tileWork;
    // Which runs of a batch are planned while it is planned and cut at once,
    // each strip's turn and progress through them, and whether the batch's
    // cuts are made so.
    std::vector<int> runReady;
    std::vector<StripTurn> turns;
    std::vector<uint32_t> stripProgress;
    bool cutAlready = false;
    // The strip each thread cut last, one per seat: of the batch before
    // (read as a batch starts) and of the batch being cut (written as its
    // seats end). A thread keeps to the strip it ended with: the next
    // batch's first lines lie over the last ones of the batch before, in
    // that thread's cache.
    struct SeatStrip {
        std::thread::id thread;
        int strip = -1;
    };
    std::vector<SeatStrip> stripsBefore;
    std::vector<SeatStrip> stripsNow;
    // Room for a joined run's stamps as the tool is handed them, cutting on
    // the calling thread.
    std::vector<mcSweepStamp> sweepStamps;
    // The tool's reach while a simulation runs (the tool answers from its
    // fixed state): estimating a move, as the caller does for every move it
    // queues, then asks the tool nothing.
    std::optional<ToolReach> simulationReach;

    // Fills cutsOfStrip for this plan's cuts.
    void FindStripLists(const StripLayout& layout)
    {
        if (cutsOfStrip.size() < size_t(layout.count))
            cutsOfStrip.resize(size_t(layout.count));
        for (int strip = 0; strip < layout.count; ++strip)
            cutsOfStrip[size_t(strip)].clear();
        // The stamps a sweep's first one cuts reach no cells of their own:
        // passed over at once. A raster's line reaches a strip in one
        // stretch of cuts: while the cuts lie in the strip of the cut before,
        // its stretch grows without a word written.
        const auto add = [this](int strip, size_t first, size_t end) {
            std::vector<CutStretch>& list = cutsOfStrip[size_t(strip)];
            if (!list.empty() && list.back().end == int(first))
                list.back().end = int(end);
            else
                list.push_back({int(first), int(end)});
        };
        // The strip whose stretch grows (-1: none), its cells along the
        // strips' axis, and the stretch's first cut.
        int inStrip = -1;
        int stripLow = 0;
        int stripHigh = -1;
        size_t stretchFirst = 0;
        for (size_t k = 0; k < cuts.size();) {
            const PlannedCut& cut = cuts[k];
            const size_t next = k + std::max<size_t>(cut.sweep, 1);
            const bool reaches =
                cut.reachFirstColumn <= cut.reachLastColumn && cut.window.firstRow <= cut.window.lastRow;
            const int first = layout.acrossColumns ? cut.reachFirstColumn : cut.window.firstRow;
            const int last = layout.acrossColumns ? cut.reachLastColumn : cut.window.lastRow;
            if (reaches && first >= stripLow && last <= stripHigh) {
                k = next;
                continue;
            }
            if (inStrip >= 0)
                add(inStrip, stretchFirst, k);
            inStrip = -1;
            stripLow = 0;
            stripHigh = -1;
            if (reaches) {
                const int a = layout.StripOf(first);
                const int b = layout.StripOf(last);
                if (a == b) {
                    inStrip = a;
                    layout.CellsOf(a, stripLow, stripHigh);
                    stretchFirst = k;
                } else {
                    for (int strip = a; strip <= b; ++strip)
                        add(strip, k, next);
                }
            }
            k = next;
        }
        if (inStrip >= 0)
            add(inStrip, stretchFirst, cuts.size());
    }
};

mcHeightMapCutter::CutPlan& mcHeightMapCutter::EmptyPlan()
{
    // A batch still started holds the plan: its cut comes first.
    FinishCutSegments();
    if (!m_plan)
        m_plan = std::make_unique<CutPlan>();
    m_plan->Clear();
    m_plan->changed.clear();
    m_plan->table = {};
    m_plan->band = -1;
    m_plan->answer = 0;
    m_plan->partCount = 0;
    m_plan->cutAlready = false;
    return *m_plan;
}

// A tool is destroyed before this part of it: a batch still started here is
// waited for, but its threads must not ask the tool anything by then (the
// simulation ends first).
mcHeightMapCutter::~mcHeightMapCutter() { AbandonCutSegments(); }

bool mcHeightMapCutter::BeginSimulation(rlfRelief* grid, mcCutMonitor* monitor)
{
    AbandonCutSegments();
    if (!m_plan)
        m_plan = std::make_unique<CutPlan>();
    m_plan->simulationReach = reachOf(*this);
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
    AbandonCutSegments();
    if (m_plan)
        m_plan->simulationReach.reset();
    mcToolCache& cache = *m_cache;
    cache.grid = nullptr;
    if (cache.monitor)
        cache.monitor->UpdateDisplay();
    cache.monitor = nullptr;
    return true;
}

// What a move's stamps ask of the tool and the grid, asked once for them
// all; and the radius at the depth asked last, asked again only when the
// depth changes (the tool answers from its fixed state).
struct mcHeightMapCutter::StampFrame {
    bool usable = false;
    float top = 0;
    utUnits units = utUnits::Millimetres;
    float toolRadius = 0;
    mcDetail::StampGrid grid;
    bool asked = false;
    uint32_t askedDepth = 0;
    float askedRadius = 0;
    // Whether a long move along X at one height plans its inner stamps as
    // row runs (the tool sweeps its runs).
    bool rowRuns = false;

    StampFrame(const mcHeightMapCutter& tool, float topIn, utUnits unitsIn, const rlfRelief& gridIn)
        : usable(gridIn.HasTiles() && tool.Cache().cellSize > 0), top(topIn), units(unitsIn), grid(gridIn)
    {
        if (usable)
            toolRadius = tool.CutterRadius();
    }

    // Whether the tool must be asked at this depth (it differs from the one
    // asked last); noted as asked.
    bool AskAt(float depth)
    {
        const uint32_t depthBits = std::bit_cast<uint32_t>(depth);
        if (asked && depthBits == askedDepth)
            return false;
        asked = true;
        askedDepth = depthBits;
        return true;
    }
};

float mcHeightMapCutter::PlanStamp(const gePoint3& tip, float top, utUnits units, const rlfRelief& grid,
                                   CutPlan& plan) const
{
    StampFrame frame(*this, top, units, grid);
    return PlanStamp(frame, tip, plan);
}

float mcHeightMapCutter::PlanStamp(StampFrame& frame, const gePoint3& tip, CutPlan& plan) const
{
    if (!frame.usable)
        return 0.0f;  // not attached to a usable grid: nothing to cut
    const float depth = frame.top - float(tip.z);
    if (depth < 0)
        return 0.0f;
    // The tool's width where it enters the material.
    if (frame.AskAt(depth))
        frame.askedRadius = std::min(ProfileRadiusAtDepth(depth, frame.units), frame.toolRadius);
    const float radius = frame.askedRadius;

    const std::optional<mcCellWindow> window = mcDetail::stampWindow(float(tip.x), float(tip.y), radius, frame.grid);
    if (!window)
        return radius;
    plan.AddStamp(tip, *window, radius);
    return radius;
}

void mcHeightMapCutter::PlanInnerStamps(StampFrame& frame, const gePoint3& start, const gePoint3& stepVector,
                                        int steps, CutPlan& plan) const
{
    if (!frame.usable)
        return;
    if (stepVector.y == 0 && stepVector.z == 0) {
        PlanInnerStampsAlongRow(frame, start, stepVector, steps, plan);
        return;
    }
    // A chunk's radii are asked of the tool in one call before its stamps
    // are planned, each depth that differs from the one asked before it, in
    // the order PlanStamp would ask them: a call per stamp into the tool
    // (every stamp of a ramp has its own depth) costs more than the rest of
    // planning it.
    constexpr int kChunk = 32;
    std::array<gePoint3, kChunk> tips;
    std::array<float, kChunk> depths;
    // The ask that answers each stamp (-1: the one before the chunk).
    std::array<int, kChunk> askOf;
    std::array<float, kChunk> asked;
    std::array<float, kChunk> answered;
    for (int chunkFirst = 1; chunkFirst < steps; chunkFirst += kChunk) {
        const int count = std::min(kChunk, steps - chunkFirst);
        int asks = 0;
        for (int k = 0; k < count; ++k) {
            tips[size_t(k)] = start + stepVector * double(chunkFirst + k);
            const float depth = frame.top - float(tips[size_t(k)].z);
            depths[size_t(k)] = depth;
            askOf[size_t(k)] = asks - 1;
            if (depth < 0)
                continue;
            if (frame.AskAt(depth)) {
                asked[size_t(asks)] = depth;
                askOf[size_t(k)] = asks++;
            }
        }
        if (asks > 0)
            ProfileRadiiAtDepths(std::span(asked.data(), size_t(asks)), frame.units,
                                 std::span(answered.data(), size_t(asks)));
        for (int ask = 0; ask < asks; ++ask)
            answered[size_t(ask)] = std::min(answered[size_t(ask)], frame.toolRadius);
        for (int k = 0; k < count; ++k) {
            if (depths[size_t(k)] < 0)
                continue;
            const int ask = askOf[size_t(k)];
            const float radius = ask < 0 ? frame.askedRadius : answered[size_t(ask)];
            const gePoint3& tip = tips[size_t(k)];
            const std::optional<mcCellWindow> window =
                mcDetail::stampWindow(float(tip.x), float(tip.y), radius, frame.grid);
            if (window)
                plan.AddStamp(tip, *window, radius);
        }
        if (asks > 0)
            frame.askedRadius = answered[size_t(asks - 1)];
    }
}

void mcHeightMapCutter::PlanInnerStampsAlongRow(StampFrame& frame, const gePoint3& start, const gePoint3& stepVector,
                                                int steps, CutPlan& plan) const
{
    if (steps < 2)
        return;
    // Every tip has the first one's Y and height (a zero step adds the same
    // zero to each), so one depth, one radius and one span of rows serve
    // them all; only the columns change from stamp to stamp.
    const gePoint3 first = start + stepVector * 1.0;
    const float depth = frame.top - float(first.z);
    if (depth < 0)
        return;
    if (frame.AskAt(depth)) {
        float answered = 0;
        ProfileRadiiAtDepths(std::span(&depth, 1), frame.units, std::span(&answered, 1));
        frame.askedRadius = std::min(answered, frame.toolRadius);
    }
    const float radius = frame.askedRadius;
    const mcDetail::StampGrid& grid = frame.grid;
    const float tipY = float(first.y);
    // Named, not bound: the stamp loops below capture them.
    const std::pair<int, int> rows = cellSpan(tipY - radius, tipY + radius, grid.originY, grid.sizeY, grid.rows);
    const int firstRow = rows.first;
    const int lastRow = rows.second;
    if (lastRow < firstRow)
        return;
    const uint64_t rowCount = uint64_t(lastRow - firstRow + 1);
    // The stamps are written in place and their sums kept here, added to
    // the plan once: stored through the plan, they were read back after
    // every stamp written. (No room is set aside for every step: a long
    // move may lie mostly off the grid.)
    std::vector<PlannedCut>& cuts = plan.cuts;
    uint64_t cells = 0;
    int firstColumn = plan.footprint.firstColumn;
    int lastColumn = plan.footprint.lastColumn;
    bool any = false;
    // Each stamp whose window meets the grid, counted and handed to add.
    const auto forEachStamp = [&](const auto& add) {
        for (int k = 1; k < steps; ++k) {
            const gePoint3 tip = start + stepVector * double(k);
            const float tipX = float(tip.x);
            const auto [low, high] = cellSpan(tipX - radius, tipX + radius, grid.originX, grid.sizeX, grid.columns);
            if (high < low)
                continue;
            any = true;
            cells += uint64_t(high - low + 1) * rowCount;
            firstColumn = std::min(firstColumn, low);
            lastColumn = std::max(lastColumn, high);
            add(tip, low, high);
        }
    };
    if (frame.rowRuns && steps > kRowRunStamps) {
        // Row runs of up to kSweepStamps stamps each: a cut holding what the
        // stamps share, then each stamp's X and columns. The run being
        // filled is kept here and written to its cut once full.
        std::vector<RowStamp>& rowStamps = plan.rowStamps;
        PlannedCut row;
        row.kind = PlannedCut::Kind::Row;
        row.rowWay = int8_t(stepVector.x > 0 ? 1 : -1);
        row.radius = radius;
        const auto close = [&] {
            if (row.rowStamps == 0)
                return;
            row.reachFirstColumn = row.window.firstColumn;
            row.reachLastColumn = row.window.lastColumn;
            cuts.push_back(row);
            row.rowStamps = 0;
        };
        forEachStamp([&](const gePoint3& tip, int low, int high) {
            if (row.rowStamps == kSweepStamps)
                close();
            if (row.rowStamps == 0) {
                row.start = tip;
                row.window = {low, high, firstRow, lastRow};
                row.band = uint32_t(rowStamps.size());
            }
            ++row.rowStamps;
            row.window.firstColumn = std::min(row.window.firstColumn, low);
            row.window.lastColumn = std::max(row.window.lastColumn, high);
            rowStamps.push_back({tip.x, low, high});
        });
        close();
    } else {
        forEachStamp([&](const gePoint3& tip, int low, int high) {
            PlannedCut& cut = cuts.emplace_back();
            cut.start = tip;
            cut.window = {low, high, firstRow, lastRow};
            cut.reachFirstColumn = low;
            cut.reachLastColumn = high;
            cut.radius = radius;
        });
    }
    if (!any)
        return;
    plan.visits += cells;
    plan.work += cells;
    plan.footprint.firstColumn = firstColumn;
    plan.footprint.lastColumn = lastColumn;
    plan.footprint.firstRow = std::min(plan.footprint.firstRow, firstRow);
    plan.footprint.lastRow = std::max(plan.footprint.lastRow, lastRow);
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
        StampFrame frame(*this, top, units, grid);
        if (stampStart)
            PlanStamp(frame, start, plan);
        const float radius = PlanStamp(frame, end, plan);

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
        band.window.firstColumn = std::max(truncateToCell((minX - originX) / sizeX), 0);
        band.window.lastColumn = std::min(truncateToCell((maxX - originX) / sizeX), grid.Columns() - 1);
        band.window.firstRow = std::max(truncateToCell((minY - originY) / sizeY), 0);
        band.window.lastRow = std::min(truncateToCell((maxY - originY) / sizeY), grid.Rows() - 1);
        if (band.window.lastRow < band.window.firstRow)
            return;
        band.start = start;
        band.radius = radius;
        BandGeometry geometry;
        geometry.end = end;
        geometry.cells = {float(start.z), startX, startY, moveX, moveY, length2, radius * radius};
        geometry.halfWidthTimesLength = radius * length;
        plan.band = int(plan.cuts.size());
        plan.AddBand(band, geometry);
        return;
    }

    // Stamps one step apart, the step vector in three dimensions.
    const float length = std::sqrt(length2);
    const int steps = std::max(1, truncateToCell(length / cache.step + 0.5f));
    const gePoint3 stepVector = (end - start) / double(steps);
    const size_t firstStamp = plan.cuts.size();
    const bool sweeps = SweepsRuns();
    StampFrame frame(*this, top, units, grid);
    frame.rowRuns = sweeps;
    if (stampStart && float(start.z) < top)
        PlanStamp(frame, start, plan);
    PlanInnerStamps(frame, start, stepVector, steps, plan);
    plan.answer = PlanStamp(frame, end, plan);

    // Runs of stamps at one Y and one radius, going one way along X, are
    // swept at once where the tool can (the counts already hold every stamp's
    // window): up to kSweepStamps at one height, kVaryingSweepStamps at
    // heights that change one way. The run the move before left open goes on
    // with this move's stamps. Row runs were planned so and end any run.
    if (!sweeps)
        return;
    std::vector<PlannedCut>& cuts = plan.cuts;
    const auto sign = [](float value) { return value > 0 ? 1 : value < 0 ? -1 : 0; };
    CutPlan::OpenRun run = plan.openRun;
    // What the test reads of the open run's first stamp and of the stamp
    // before the one tested, kept as the stamps go by, and the columns the
    // run reaches, written to its first stamp when the run closes: read back
    // and written through the plan stamp after stamp, they cost more than
    // the test itself.
    float headY = 0;
    float headZ = 0;
    float headRadius = 0;
    int headFirstRow = 0;
    int headLastRow = -1;
    int reachFirst = 0;
    int reachLast = -1;
    const auto startAt = [&](size_t index) {
        const PlannedCut& head = cuts[index];
        headY = float(head.start.y);
        headZ = float(head.start.z);
        headRadius = head.radius;
        headFirstRow = head.window.firstRow;
        headLastRow = head.window.lastRow;
        reachFirst = head.reachFirstColumn;
        reachLast = head.reachLastColumn;
    };
    const auto close = [&] {
        if (run.size < 2)
            return;
        PlannedCut& leader = cuts[run.first];
        leader.sweep = uint8_t(run.size);
        leader.levelSweep = run.level;
        leader.reachFirstColumn = reachFirst;
        leader.reachLastColumn = reachLast;
    };
    if (run.size > 0)
        startAt(run.first);
    float tailX = firstStamp > 0 ? float(cuts[firstStamp - 1].start.x) : 0.0f;
    float tailZ = firstStamp > 0 ? float(cuts[firstStamp - 1].start.z) : 0.0f;
    // Whether the stamp at index goes on the open run (and if so, added).
    const auto append = [&](size_t index, float nextX, float nextZ) {
        if (run.size == 0 || run.first + run.size != index)
            return false;
        PlannedCut& next = cuts[index];
        if (headY != float(next.start.y) || headRadius != next.radius || headFirstRow != next.window.firstRow ||
            headLastRow != next.window.lastRow)
            return false;
        const bool level = nextZ == headZ && (run.size == 1 || run.level);
        if (!level && run.size > 1 && run.level)
            return false;
        if (run.size >= (level ? kSweepStamps : kVaryingSweepStamps))
            return false;
        const float step = nextX - tailX;
        // A varying sweep finds each cell's stamps from their spacing: the
        // tips of a run stand evenly (as one move's do, about).
        if (!level && run.size > 1 && !(std::fabs(step - run.step) <= 1.0e-3f * std::fabs(run.step)))
            return false;
        const int xWay = sign(step);
        const int zWay = sign(nextZ - tailZ);
        if ((xWay != 0 && run.xWay != 0 && xWay != run.xWay) || (!level && xWay == 0) ||
            (zWay != 0 && run.zWay != 0 && zWay != run.zWay))
            return false;
        run.level = level;
        run.step = run.size == 1 ? step : run.step;
        run.xWay = xWay != 0 ? xWay : run.xWay;
        run.zWay = zWay != 0 ? zWay : run.zWay;
        ++run.size;
        reachFirst = std::min(reachFirst, next.reachFirstColumn);
        reachLast = std::max(reachLast, next.reachLastColumn);
        next.reachFirstColumn = 0;
        next.reachLastColumn = -1;
        return true;
    };
    for (size_t index = firstStamp; index < cuts.size(); ++index) {
        if (cuts[index].kind == PlannedCut::Kind::Row) {
            close();
            run = {};
            continue;
        }
        const float nextX = float(cuts[index].start.x);
        const float nextZ = float(cuts[index].start.z);
        if (!append(index, nextX, nextZ)) {
            close();
            run = {index, 1, true, 0, 0, 0.0f};
            startAt(index);
        }
        tailX = nextX;
        tailZ = nextZ;
    }
    close();
    plan.openRun = run;
}

void mcHeightMapCutter::SweepRun(std::span<const PlannedCut> run, double radiusSquared, const mcCellWindow& block,
                                 rlfRelief& grid, uint8_t* changed, std::span<mcSweepStamp> stamps)
{
    // A run crossing the block's side is swept from its first stamp that
    // reaches the block to its last: the stamps beyond reach no cell of it
    // (a run goes one way along X, so those that do lie together), and a
    // strip of a few tiles sees a run's end only.
    const auto outside = [&block](const PlannedCut& stamp) {
        return stamp.window.lastColumn < block.firstColumn || stamp.window.firstColumn > block.lastColumn;
    };
    size_t first = 0;
    size_t last = run.size();
    while (first < last && outside(run[first]))
        ++first;
    while (last > first && outside(run[last - 1]))
        --last;
    run = run.subspan(first, last - first);
    changed += first;
    for (size_t k = 0; k < run.size(); ++k)
        stamps[k] = {run[k].start, run[k].window};
    if (SweepOnZMap(stamps.first(run.size()), radiusSquared, block, grid, changed))
        return;
    for (size_t k = 0; k < run.size(); ++k) {
        const mcCellWindow window = run[k].window.ClippedTo(block);
        if (window.CellCount() != 0 && StampOnZMap(run[k].start, window, radiusSquared, grid))
            std::atomic_ref<uint8_t>(changed[k]).store(1, std::memory_order_relaxed);
    }
}

template <typename NextHead>
size_t mcHeightMapCutter::JoinedRunEnd(std::span<const PlannedCut> cuts, size_t head, const mcCellWindow& block,
                                       const NextHead& nextHead)
{
    // Whether the swept run at index next goes on the level run head ..
    // next - 1 of one line: one radius, one Y, one height, the rows and the
    // way along X the same.
    const auto goesOn = [&cuts](size_t head, size_t next) {
        const PlannedCut& lead = cuts[head];
        const PlannedCut& joining = cuts[next];
        if (joining.kind != PlannedCut::Kind::Stamp || joining.sweep < 2 || joining.radius != lead.radius ||
            float(joining.start.y) != float(lead.start.y) || joining.window.firstRow != lead.window.firstRow ||
            joining.window.lastRow != lead.window.lastRow)
            return false;
        const float way = float(cuts[head + 1].start.x) - float(lead.start.x);
        const float step = float(joining.start.x) - float(cuts[next - 1].start.x);
        if (!((way > 0 && step > 0) || (way < 0 && step < 0)))
            return false;
        return joining.levelSweep && float(joining.start.z) == float(lead.start.z);
    };
    const auto level = [&cuts](size_t head) { return cuts[head].levelSweep; };
    const PlannedCut& cut = cuts[head];
    size_t end = head + std::max<size_t>(cut.sweep, 1);
    if (cut.kind != PlannedCut::Kind::Stamp || cut.sweep < 2 || cut.window.firstRow > block.lastRow ||
        cut.window.lastRow < block.firstRow || !level(head))
        return end;
    while (nextHead(end) && end - head + cuts[end].sweep <= kJoinedSweepStamps && goesOn(head, end))
        end += cuts[end].sweep;
    return end;
}

template <typename NextHead>
size_t mcHeightMapCutter::JoinedRowsEnd(const CutPlan& owner, std::span<const PlannedCut> cuts, size_t head,
                                        const mcCellWindow& block, const NextHead& nextHead)
{
    // Whether the row run at index next goes on the runs head .. next - 1
    // of one line, as JoinedRunEnd joins swept runs.
    const PlannedCut& lead = cuts[head];
    const auto goesOn = [&](size_t next) {
        const PlannedCut& joining = cuts[next];
        if (joining.kind != PlannedCut::Kind::Row || joining.radius != lead.radius ||
            float(joining.start.y) != float(lead.start.y) || float(joining.start.z) != float(lead.start.z) ||
            joining.window.firstRow != lead.window.firstRow || joining.window.lastRow != lead.window.lastRow ||
            joining.rowWay != lead.rowWay)
            return false;
        // Its first stamp steps on from the last one before it (the row
        // stamps of runs that follow one another lie together).
        const float step = float(joining.start.x) - float(owner.rowStamps[joining.band - 1].x);
        return lead.rowWay > 0 ? step > 0 : step < 0;
    };
    size_t end = head + 1;
    if (lead.window.firstRow > block.lastRow || lead.window.lastRow < block.firstRow)
        return end;
    size_t stamps = lead.rowStamps;
    while (nextHead(end) && stamps + cuts[end].rowStamps <= kJoinedSweepStamps && goesOn(end))
        stamps += cuts[end++].rowStamps;
    return end;
}

void mcHeightMapCutter::SweepRows(std::span<const PlannedCut> rows, CutPlan& owner, const mcCellWindow& block,
                                  rlfRelief& grid, std::span<mcSweepStamp> stamps)
{
    static_assert(sizeof(RowStamp) == 16);
    // As SweepRun: from the first stamp that reaches the block to the last.
    const RowStamp* const row = owner.rowStamps.data();
    const auto outside = [&block](const RowStamp& stamp) {
        return stamp.lastColumn < block.firstColumn || stamp.firstColumn > block.lastColumn;
    };
    size_t first = rows.front().band;
    size_t last = rows.back().band + rows.back().rowStamps;
    while (first < last && outside(row[first]))
        ++first;
    while (last > first && outside(row[last - 1]))
        --last;
    if (first == last)
        return;
    // Each stamp as the tool is handed it: its X, its run's Y and height.
    size_t count = 0;
    for (const PlannedCut& cut : rows) {
        const size_t end = std::min<size_t>(last, cut.band + cut.rowStamps);
        for (size_t k = std::max<size_t>(first, cut.band); k < end; ++k)
            stamps[count++] = {gePoint3(row[k].x, cut.start.y, cut.start.z),
                               {row[k].firstColumn, row[k].lastColumn, cut.window.firstRow, cut.window.lastRow}};
    }
    uint8_t* const changed = owner.rowChanged.data() + first;
    const double radiusSquared = double(rows.front().radius) * double(rows.front().radius);
    if (SweepOnZMap(stamps.first(count), radiusSquared, block, grid, changed))
        return;
    for (size_t k = 0; k < count; ++k) {
        const mcCellWindow window = stamps[k].window.ClippedTo(block);
        if (window.CellCount() != 0 && StampOnZMap(stamps[k].tip, window, radiusSquared, grid))
            std::atomic_ref<uint8_t>(changed[k]).store(1, std::memory_order_relaxed);
    }
}

void mcHeightMapCutter::CutJoined(const PlannedCut& cut, const CutPlan& owner, std::span<const PlannedCut> run,
                                  const mcProfileTable& table, const mcCellWindow& block, rlfRelief& grid,
                                  uint64_t& visits, uint8_t* changed, std::span<mcSweepStamp> stamps)
{
    if (run.size() <= std::max<size_t>(cut.sweep, 1))
        CutBlock(cut, owner, table, block, grid, visits, changed, stamps);
    else
        SweepRun(run, double(cut.radius) * double(cut.radius), block, grid, changed, stamps);
}

void mcHeightMapCutter::CutList(CutPlan& owner, std::span<const PlannedCut> cuts, std::span<const CutStretch> list,
                                const mcProfileTable& table, const mcCellWindow& block, rlfRelief& grid,
                                uint64_t& visits, uint8_t* changed, mcCellWindow& allocated,
                                std::span<mcSweepStamp> stamps)
{
    // The cuts were planned on another thread, likely another core: the
    // lines a little ahead are asked for, so that their transfers overlap
    // the cutting instead of each stalling it in turn.
    constexpr size_t kPrefetchAhead = 8;
    size_t stretch = 0;
    size_t head = list.empty() ? 0 : size_t(list[0].first);
    while (stretch < list.size()) {
        if (head >= size_t(list[stretch].end)) {
            if (++stretch < list.size())
                head = size_t(list[stretch].first);
            continue;
        }
        if (head + kPrefetchAhead < cuts.size())
            __builtin_prefetch(&cuts[head + kPrefetchAhead]);
        const PlannedCut& cut = cuts[head];
        const bool rows = cut.kind == PlannedCut::Kind::Row;
        if (!rows && cut.sweep < 2) {
            // A stamp alone or a band: nothing to join, no run.
            AllocateUnder(cut.Extent(), block, allocated, grid);
            if (cut.kind == PlannedCut::Kind::Stamp)
                CutStampAlone(cut, block, grid, changed[head]);
            else
                CutBlock(cut, owner, table, block, grid, visits, changed + head, {});
            ++head;
            continue;
        }
        // A line's runs that follow one another in the list are swept at
        // once: a strip cuts a line as one run, not as the pieces planning
        // gave it (each paying its rows' setup once more).
        size_t at = stretch;
        const auto listed = [&](size_t index) {
            while (at < list.size() && size_t(list[at].end) <= index)
                ++at;
            return at < list.size() && size_t(list[at].first) <= index;
        };
        const size_t end =
            rows ? JoinedRowsEnd(owner, cuts, head, block, listed) : JoinedRunEnd(cuts, head, block, listed);
        for (size_t k = head; k < end; k += std::max<size_t>(cuts[k].sweep, 1))
            AllocateUnder(cuts[k].Extent(), block, allocated, grid);
        if (rows)
            SweepRows(cuts.subspan(head, end - head), owner, block, grid, stamps);
        else
            CutJoined(cuts[head], owner, cuts.subspan(head, end - head), table, block, grid, visits, changed + head,
                      stamps);
        // On from the joined runs' end: the next listed cut.
        while (stretch < list.size() && size_t(list[stretch].end) <= end)
            ++stretch;
        if (stretch < list.size())
            head = std::max(end, size_t(list[stretch].first));
    }
}

inline void mcHeightMapCutter::CutStampAlone(const PlannedCut& cut, const mcCellWindow& block, rlfRelief& grid,
                                             uint8_t& changed)
{
    // A stamp a sweep's first one cuts reaches no cells of its own.
    if (cut.reachLastColumn < cut.reachFirstColumn)
        return;
    const mcCellWindow window = cut.window.ClippedTo(block);
    // Only ever set, by any block: a relaxed store of the same byte.
    if (window.CellCount() != 0 && StampOnZMap(cut.start, window, double(cut.radius) * double(cut.radius), grid))
        std::atomic_ref<uint8_t>(changed).store(1, std::memory_order_relaxed);
}

void mcHeightMapCutter::CutBlock(const PlannedCut& cut, const CutPlan& owner, const mcProfileTable& table,
                                 const mcCellWindow& block, rlfRelief& grid, uint64_t& visits, uint8_t* changed,
                                 std::span<mcSweepStamp> stamps)
{
    static_assert(sizeof(PlannedCut) == 64);
    // Only ever set, by any block: a relaxed store of the same byte.
    const auto mark = [](uint8_t& flag) { std::atomic_ref<uint8_t>(flag).store(1, std::memory_order_relaxed); };
    const int firstRow = std::max(block.firstRow, cut.window.firstRow);
    const int lastRow = std::min(block.lastRow, cut.window.lastRow);
    if (lastRow < firstRow || cut.reachLastColumn < cut.reachFirstColumn)
        return;
    if (cut.kind == PlannedCut::Kind::Stamp) {
        // Most stamps stand alone: no run to gather.
        if (cut.sweep <= 1)
            CutStampAlone(cut, block, grid, *changed);
        else
            SweepRun(std::span(&cut, cut.sweep), double(cut.radius) * double(cut.radius), block, grid, changed, stamps);
        return;
    }

    const BandGeometry& band = owner.bands[cut.band];
    const int firstColumn = std::max(cut.reachFirstColumn, block.firstColumn);
    const int lastColumn = std::min(cut.reachLastColumn, block.lastColumn);
    const float sizeX = grid.CellSizeX();
    const float sizeY = grid.CellSizeY();
    const float originX = grid.OriginX();
    const float originY = grid.OriginY();
    const mcDetail::BandCells& cells = band.cells;
    bool lowered = false;
    for (int row = firstRow; row <= lastRow; ++row) {
        const float centreY = float(row) * sizeY + originY;
        // The stretch of this row that can lie in the band, so that a
        // diagonal band does not visit its whole bounding box.
        float low = 0;
        float high = 0;
        if (!bandRowStretch(centreY - cells.startY, cells.startX, cells.moveX, cells.moveY, cells.length2,
                            band.halfWidthTimesLength, low, high))
            continue;
        const int rowFirst = std::max(firstColumn, mcDetail::cellIndexBelow((low - originX) / sizeX));
        const int rowLast = std::min(lastColumn, mcDetail::cellIndexAbove((high - originX) / sizeX));
        if (rowLast < rowFirst)
            continue;
        visits += uint64_t(rowLast - rowFirst + 1);
        if (mcDetail::lowerBandRow(grid, row, rowFirst, rowLast, cells, table, centreY))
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
    for (CutPlan* owner : plan.pieceOwners)
        owner->rowChanged.assign(owner->rowStamps.size(), 0);
    mcToolCache& cache = *m_cache;
    cache.cellVisits += plan.visits;
    const int threads = utWorkerThreadCount();
    if (plan.work < kParallelCellCount || threads == 1) {
        mcCellWindow whole;
        whole.lastColumn = grid.Columns() - 1;
        whole.lastRow = grid.Rows() - 1;
        uint64_t visits = 0;
        if (plan.sweepStamps.size() < kJoinedSweepStamps)
            plan.sweepStamps.resize(kJoinedSweepStamps);
        // The stamps a swept run's first one cuts (they reach no cells of
        // their own) are passed over; a level line's runs that follow one
        // another are swept at once, as a strip sweeps them.
        for (size_t piece = 0; piece < plan.pieces.size(); ++piece) {
            const std::span<const PlannedCut> cuts = plan.pieces[piece];
            for (size_t k = 0; k < cuts.size();) {
                uint8_t* const changedHere = &changed[plan.pieceStarts[piece] + k];
                if (cuts[k].kind == PlannedCut::Kind::Row) {
                    const size_t end = JoinedRowsEnd(*plan.pieceOwners[piece], cuts, k, whole,
                                                     [&cuts](size_t at) { return at < cuts.size(); });
                    SweepRows(cuts.subspan(k, end - k), *plan.pieceOwners[piece], whole, grid, plan.sweepStamps);
                    k = end;
                    continue;
                }
                if (cuts[k].sweep < 2) {
                    // A stamp alone or a band: nothing to join, no run.
                    if (cuts[k].kind == PlannedCut::Kind::Stamp)
                        CutStampAlone(cuts[k], whole, grid, *changedHere);
                    else
                        CutBlock(cuts[k], *plan.pieceOwners[piece], plan.table, whole, grid, visits, changedHere,
                                 {});
                    ++k;
                    continue;
                }
                const size_t end = JoinedRunEnd(cuts, k, whole, [&cuts](size_t at) { return at < cuts.size(); });
                CutJoined(cuts[k], *plan.pieceOwners[piece], cuts.subspan(k, end - k), plan.table, whole, grid,
                          visits, changedHere, plan.sweepStamps);
                k = end;
            }
        }
        cache.cellVisits += visits;
        return;
    }

    // Strips of whole tiles across the longer side of the cuts' footprint, a
    // few per thread so that a thread slowed by other work hands its share to
    // the others. A task owns its strip's tiles (it alone gives them arrays
    // and lowers them) and takes the cuts that reach the strip in their
    // order. A stamp is narrow beside a strip, so most stamps are cut by one
    // task only, and no two tasks write one tile. (A batch planned on the
    // worker threads is cut as it is planned and never comes here.)
    if (plan.footprint.CellCount() == 0)
        return;
    plan.strips.Set(plan.footprint, threads * kStripsPerThread, false);
    utParallelFor(int(plan.pieces.size()), 1, [&](int firstPiece, int lastPiece) {
        for (int piece = firstPiece; piece < lastPiece; ++piece)
            plan.pieceOwners[size_t(piece)]->FindStripLists(plan.strips);
    });
    const StripLayout& layout = plan.strips;
    const size_t pieceCount = plan.pieces.size();
    std::atomic<uint64_t> visits = 0;
    utParallelFor(layout.count, 1, [&](int firstStrip, int lastStrip) {
        uint64_t taskVisits = 0;
        std::vector<mcSweepStamp> stamps(kJoinedSweepStamps);
        for (int strip = firstStrip; strip < lastStrip; ++strip) {
            const mcCellWindow block = layout.Block(strip, grid);
            // The tiles under each cut get their arrays as it comes;
            // consecutive stamps mostly lie over the same tiles, asked for
            // once.
            mcCellWindow allocated;
            for (size_t piece = 0; piece < pieceCount; ++piece)
                CutList(*plan.pieceOwners[piece], plan.pieces[piece],
                        plan.pieceOwners[piece]->cutsOfStrip[size_t(strip)], plan.table, block, grid, taskVisits,
                        &changed[plan.pieceStarts[piece]], allocated, stamps);
        }
        visits.fetch_add(taskVisits, std::memory_order_relaxed);
    });
    cache.cellVisits += visits.load();
}

void mcHeightMapCutter::ReportPlan(const CutPlan& plan, rlfRelief& grid)
{
    // A batch cut as it was planned keeps its flags in its parts, the
    // others all together.
    const auto changedOf = [&plan](size_t piece) {
        return plan.cutAlready ? plan.pieceOwners[piece]->changed.data()
                               : plan.changed.data() + plan.pieceStarts[piece];
    };
    mcToolCache& cache = *m_cache;
    if (!cache.monitor) {
        // Nobody to tell: forgetting the range once is forgetting it for
        // every cut that changed cells.
        for (size_t piece = 0; piece < plan.pieces.size(); ++piece) {
            const uint8_t* const changedHere = changedOf(piece);
            const std::vector<uint8_t>& rowChanged = plan.pieceOwners[piece]->rowChanged;
            if (std::find(changedHere, changedHere + plan.pieces[piece].size(), uint8_t(1)) !=
                    changedHere + plan.pieces[piece].size() ||
                std::find(rowChanged.begin(), rowChanged.end(), uint8_t(1)) != rowChanged.end()) {
                grid.InvalidateZRange();
                break;
            }
        }
        return;
    }
    for (size_t piece = 0; piece < plan.pieces.size(); ++piece) {
        const uint8_t* const changedHere = changedOf(piece);
        const CutPlan& owner = *plan.pieceOwners[piece];
        for (size_t k = 0; k < plan.pieces[piece].size(); ++k) {
            const PlannedCut& cut = plan.pieces[piece][k];
            if (cut.kind == PlannedCut::Kind::Row) {
                // Each stamp of the run that changed cells, in order.
                for (size_t stamp = cut.band; stamp < cut.band + cut.rowStamps; ++stamp) {
                    if (!owner.rowChanged[stamp])
                        continue;
                    grid.InvalidateZRange();
                    if (cache.monitor)
                        cache.monitor->ToolAt(gePoint3(owner.rowStamps[stamp].x, cut.start.y, cut.start.z), cut.radius);
                }
                continue;
            }
            if (!changedHere[k])
                continue;
            grid.InvalidateZRange();
            if (!cache.monitor)
                continue;
            if (cut.kind == PlannedCut::Kind::Stamp)
                cache.monitor->ToolAt(cut.start, cut.radius);
            else
                cache.monitor->SegmentCut(cut.start, plan.pieceOwners[piece]->bands[cut.band].end, cut.radius);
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

// A batch of moves on its way through CutSegments: what its steps share.
// The steps from estimating to cutting run on the worker threads at once,
// where the batch is cut so.
struct mcHeightMapCutter::CutBatch {
    // How the batch is cut, once set up.
    enum class Way { OneThread, PlannedAtOnce, CutAsPlanned };
    // Each run's planning, as the threads cutting the batch see it.
    static constexpr int kPending = 0;
    static constexpr int kPlanned = 1;
    static constexpr int kFailed = 2;

    mcHeightMapCutter& cutter;
    const std::span<const mcCutMove> moves;
    rlfRelief& grid;
    std::vector<float>& answers;
    const std::span<const mcMoveEstimate> estimates;
    CutPlan& plan;
    const int threads = utWorkerThreadCount();
    // Estimates handed in are the caller's, made as the moves were queued:
    // taken as they are rather than made again.
    const bool estimate;
    const bool handedIn;
    // Many moves are estimated in slices on the seat threads, which then cut
    // the batch without waiting to be started again; each slice by its
    // index, so that the sums do not depend on which thread took which.
    const size_t slices;
    const int columnTiles;
    const int rowTiles;
    // A slice's differences: one per column tile and one past them, then the
    // same for the rows.
    const size_t sliceTiles;
    const ToolReach tool;
    const mcMoveEstimator estimator;
    Way way = Way::OneThread;
    size_t runs = 0;

    // Planning and cutting at once. Bumped whenever a piece is cut or a run
    // planned: a thread with nothing to do waits for it to move (a while
    // awake, then asleep, so that on a machine busy with other work its core
    // goes to the thread it waits for).
    std::atomic<size_t> nextRun = 0;
    std::atomic<int> stripsDone = 0;
    std::atomic<size_t> runsPlanned = 0;
    std::atomic<uint32_t> progress = 0;
    std::atomic<bool> failed = false;
    std::atomic<uint64_t> bandVisits = 0;
    // Estimating in slices on the seats: the next slice, the slices summed
    // and the batch's way once the last one set it up.
    static constexpr int kSettingUp = -1;
    static constexpr int kSetUpFailed = -2;
    std::atomic<size_t> nextSlice = 0;
    std::atomic<size_t> slicesDone = 0;
    std::atomic<int> setUpWay = kSettingUp;
    // The seats estimating, planning and cutting, started by
    // StartOnSeats; last, so that they are waited for before anything
    // they use goes.
    utStartedSeats seats;

    CutBatch(mcHeightMapCutter& cutter, std::span<const mcCutMove> moves, rlfRelief& grid,
             std::vector<float>& answers, std::span<const mcMoveEstimate> estimates, CutPlan& plan)
        : cutter(cutter), moves(moves), grid(grid), answers(answers), estimates(estimates), plan(plan),
          estimate(threads > 1 && moves.size() > 1 && cutter.m_cache->step > 0),
          handedIn(estimates.size() == moves.size()),
          slices(!estimate ? 0 : moves.size() >= kSeatEstimateMoves ? size_t(threads) : 1),
          columnTiles((grid.Columns() + rlfTile::kEdge - 1) / rlfTile::kEdge),
          rowTiles((grid.Rows() + rlfTile::kEdge - 1) / rlfTile::kEdge),
          sliceTiles(size_t(columnTiles) + size_t(rowTiles) + 2),
          tool(estimate ? reachOf(cutter) : ToolReach{}),
          estimator(estimate && !handedIn ? cutter.MoveEstimator(grid) : mcMoveEstimator{})
    {
        plan.moveStamps.clear();
        plan.sliceSums.assign(slices, SliceSums{});
        plan.stripsNow.assign(size_t(threads), CutPlan::SeatStrip{});
        if (estimate) {
            if (!handedIn)
                plan.moveStamps.resize(moves.size());
            plan.tileDifferences.resize(slices * sliceTiles);
        }
    }

    double StampsOf(size_t k) const { return handedIn ? estimates[k].stamps : plan.moveStamps[k]; }
    void PlanMoves(std::span<const mcCutMove> run, CutPlan& into) const;
    void EstimateSlice(size_t slice);
    Way SetUp();
    void PlanRun(size_t run);
    void StartOnSeats();
    void EstimateSlices(int seat);
    void PlanAndCut(int seat, int seats);
    bool PlanNextRun();
    int FurthestBehind(int ownFirst) const;
    bool CutNextRun(int strip, uint64_t& visits);
    void Moved()
    {
        progress.fetch_add(1, std::memory_order_acq_rel);
        progress.notify_all();
    }
    void PlanTheRest();
    void JoinParts();
    void WriteAnswers();
};

void mcHeightMapCutter::CutSegments(std::span<const mcCutMove> moves, rlfRelief& grid, std::vector<float>& answers,
                                    std::span<const mcMoveEstimate> estimates)
{
    StartCutSegments(moves, grid, answers, estimates);
    FinishCutSegments();
}

void mcHeightMapCutter::StartCutSegments(std::span<const mcCutMove> moves, rlfRelief& grid,
                                         std::vector<float>& answers, std::span<const mcMoveEstimate> estimates)
{
    CutPlan& plan = EmptyPlan();
    plan.table = HeightAtRadiusTable();
    m_batch = std::make_unique<CutBatch>(*this, moves, grid, answers, estimates, plan);
    // Sized before the threads start: a batch cut as it is planned has its
    // runs write their answers there.
    answers.resize(moves.size());
    try {
        m_batch->StartOnSeats();
    } catch (...) {
        m_batch.reset();
        grid.InvalidateZRange();
        throw;
    }
}

void mcHeightMapCutter::FinishCutSegments()
{
    if (!m_batch)
        return;
    // Forgotten however this ends: a failed batch is not finished again.
    const std::unique_ptr<CutBatch> started = std::move(m_batch);
    CutBatch& batch = *started;
    CutPlan& plan = batch.plan;
    rlfRelief& grid = batch.grid;
    // Strips cut as runs are planned: a run failing to plan (out of
    // memory) leaves cells already lowered, so the grid's cached
    // height range is forgotten before the failure goes on.
    try {
        batch.seats.Wait();
    } catch (...) {
        grid.InvalidateZRange();
        throw;
    }
    if (batch.way == CutBatch::Way::CutAsPlanned)
        std::swap(plan.stripsBefore, plan.stripsNow);
    batch.PlanTheRest();
    batch.JoinParts();
    if (plan.cutAlready) {
        // Cut with the planning: the flags stay in the parts.
        plan.SetPieces();
        m_cache->cellVisits += plan.visits;
    } else {
        ExecutePlan(plan, grid);
    }
    ReportPlan(plan, grid);
    batch.WriteAnswers();
}

void mcHeightMapCutter::AbandonCutSegments() noexcept
{
    if (!m_batch)
        return;
    const std::unique_ptr<CutBatch> started = std::move(m_batch);
    try {
        started->seats.Wait();
    } catch (...) {
        // The caller leaves by a failure of its own.
    }
    // Some cells may have been lowered.
    started->grid.InvalidateZRange();
}

void mcHeightMapCutter::CutBatch::PlanMoves(std::span<const mcCutMove> run, CutPlan& into) const
{
    for (const mcCutMove& move : run) {
        into.band = -1;
        into.answer = 0;
        cutter.PlanSegment(move.start, move.end, move.stampStart, move.top, move.units, grid, into);
        into.moves.push_back({into.band, into.answer});
    }
}

// --- Estimating ---------------------------------------------------------
//
// One pass over the moves: the cells each will examine and its stamps,
// and the box of cells it can reach, summed by slices of the moves: the
// cells, the stamps, the box round them all and the work over every
// tile of the grid across its columns and across its rows (each move's
// cells spread evenly over the tiles its box spans, as differences).
void mcHeightMapCutter::CutBatch::EstimateSlice(size_t slice)
{
    const auto cellOf = [](double position, double origin, double size) {
        return truncateToCell(float(std::floor((position - origin) / size)));
    };
    SliceSums& sum = plan.sliceSums[slice];
    double* const columnWork = plan.tileDifferences.data() + slice * sliceTiles;
    double* const rowWork = columnWork + columnTiles + 1;
    std::fill(columnWork, columnWork + sliceTiles, 0.0);
    const auto spread = [](double* work, int firstCell, int lastCell, double cells) {
        const int first = firstCell / rlfTile::kEdge;
        const int last = lastCell / rlfTile::kEdge;
        const double perTile = cells / double(last - first + 1);
        work[first] += perTile;
        work[last + 1] -= perTile;
    };
    const size_t first = moves.size() * slice / slices;
    const size_t last = moves.size() * (slice + 1) / slices;
    for (size_t k = first; k < last; ++k) {
        const mcCutMove& move = moves[k];
        uint64_t cells = 0;
        if (handedIn) {
            cells = estimates[k].cells;
        } else {
            const mcMoveEstimate made = estimator(move);
            cells = made.cells;
            plan.moveStamps[k] = made.stamps;
        }
        sum.cells += cells;
        if (std::fabs(move.end.x - move.start.x) >= std::fabs(move.end.y - move.start.y))
            sum.alongX += cells;
        sum.stamps += StampsOf(k);
        // A move above the top cuts nothing that counts: a rapid across
        // the sheet must not spread the strips over it.
        if (std::min(float(move.start.z), float(move.end.z)) > move.top)
            continue;
        const double radius = reachIn(tool, move.units);
        const mcCellWindow reached{
            std::max(cellOf(std::min(move.start.x, move.end.x) - radius, grid.OriginX(), grid.CellSizeX()) - 1, 0),
            std::min(cellOf(std::max(move.start.x, move.end.x) + radius, grid.OriginX(), grid.CellSizeX()) + 2,
                     grid.Columns() - 1),
            std::max(cellOf(std::min(move.start.y, move.end.y) - radius, grid.OriginY(), grid.CellSizeY()) - 1, 0),
            std::min(cellOf(std::max(move.start.y, move.end.y) + radius, grid.OriginY(), grid.CellSizeY()) + 2,
                     grid.Rows() - 1)};
        if (reached.CellCount() == 0)
            continue;
        spread(columnWork, reached.firstColumn, reached.lastColumn, double(cells));
        spread(rowWork, reached.firstRow, reached.lastRow, double(cells));
        sum.box.firstColumn = std::min(sum.box.firstColumn, reached.firstColumn);
        sum.box.lastColumn = std::max(sum.box.lastColumn, reached.lastColumn);
        sum.box.firstRow = std::min(sum.box.firstRow, reached.firstRow);
        sum.box.lastRow = std::max(sum.box.lastRow, reached.lastRow);
    }
    // The slice's runs, found here rather than by the one thread setting
    // the batch up while the others wait: as many runs in each slice as
    // there are slices per thread, of about equal stamps (a long move a
    // run of its own).
    sum.runCount = 0;
    findRunStarts(
        first, last, sum.stamps / double(kPlanRunsPerThread), kPlanRunsPerThread,
        [this](size_t k) { return StampsOf(k); }, [&sum](size_t start) { sum.runStarts[sum.runCount++] = start; });
}

// --- Setting the batch up -------------------------------------------------
//
// Once every slice is summed: whether the batch is cut on the worker
// threads, and if so its runs of moves of about equal stamp counts (a
// raster's long lines each a run of its own), planned at once (planning
// reads the tool and the grid's geometry, nothing else). Where the moves
// reach cells, each run finds its cuts' strip lists as it goes and is cut
// as it is planned, the strips laid over the box the moves can reach,
// each strip with about as many of the cells the moves will examine; cuts
// beyond the box fall to the outer strips.
mcHeightMapCutter::CutBatch::Way mcHeightMapCutter::CutBatch::SetUp()
{
    uint64_t batchCells = 0;
    uint64_t alongX = 0;
    double stamps = 0;
    mcCellWindow box = CutPlan::kNoFootprint;
    for (const SliceSums& slice : plan.sliceSums) {
        batchCells += slice.cells;
        alongX += slice.alongX;
        stamps += slice.stamps;
        box.firstColumn = std::min(box.firstColumn, slice.box.firstColumn);
        box.lastColumn = std::max(box.lastColumn, slice.box.lastColumn);
        box.firstRow = std::min(box.firstRow, slice.box.firstRow);
        box.lastRow = std::max(box.lastRow, slice.box.lastRow);
    }
    if (batchCells < kParallelCellCount)
        return Way::OneThread;
    const bool findLists = box.CellCount() > 0;
    if (findLists) {
        StripLayout& layout = plan.strips;
        // A tool sweeping the lines of a raster along X lowers each line
        // row by row: strips across the rows leave most lines whole to one
        // strip, with no row set up twice, where strips across the columns
        // cut every line in pieces, each setting its rows up again.
        const int rowTiles = box.lastRow / rlfTile::kEdge - box.firstRow / rlfTile::kEdge + 1;
        const int rowStrips = threads * kSweptRowStripsPerThread;
        const bool acrossRows = tool.sweeps && 2 * alongX >= batchCells && rowTiles >= rowStrips;
        layout.Set(box,
                   acrossRows    ? rowStrips
                   : tool.sweeps ? threads * kSweptBatchStripsPerThread
                                 : threads * kBatchStripsPerThread,
                   acrossRows);
        // The slices' differences over the strips' tiles (none lies
        // outside the box), summed.
        const size_t offset = layout.acrossColumns ? 0 : size_t(columnTiles) + 1;
        std::vector<double>& tileWork = plan.tileWork;
        tileWork.assign(size_t(layout.tileCount), 0.0);
        double running = 0;
        for (int tile = 0; tile < layout.tileCount; ++tile) {
            for (size_t slice = 0; slice < slices; ++slice)
                running += plan.tileDifferences[slice * sliceTiles + offset + size_t(layout.firstTile + tile)];
            tileWork[size_t(tile)] = std::max(running, 0.0);
        }
        layout.Balance(tileWork);
    }
    std::vector<size_t>& runStarts = plan.runStarts;
    if (slices > 1) {
        // The slices' runs, in order.
        runStarts.clear();
        for (const SliceSums& slice : plan.sliceSums)
            runStarts.insert(runStarts.end(), slice.runStarts.begin(),
                             slice.runStarts.begin() + std::ptrdiff_t(slice.runCount));
    } else {
        // (A batch cut on the threads has moves: at least the first run.)
        runStarts.clear();
        findRunStarts(
            0, moves.size(), stamps / double(size_t(threads) * kPlanRunsPerThread),
            std::numeric_limits<size_t>::max(), [this](size_t k) { return StampsOf(k); },
            [&runStarts](size_t start) { runStarts.push_back(start); });
    }
    runStarts.push_back(moves.size());
    runs = runStarts.size() - 1;
    if (plan.parts.size() < runs)
        plan.parts.resize(runs);
    if (!findLists)
        return Way::PlannedAtOnce;
    plan.runReady.assign(runs, kPending);
    plan.turns.resize(size_t(plan.strips.count));
    for (StripTurn& turn : plan.turns)
        turn.allocated = {};
    plan.stripProgress.assign(size_t(plan.strips.count), stripStatus(0));
    return Way::CutAsPlanned;
}

void mcHeightMapCutter::CutBatch::PlanRun(size_t run)
{
    CutPlan& part = plan.parts[run];
    part.Clear();
    part.table = plan.table;
    const size_t first = plan.runStarts[run];
    PlanMoves(moves.subspan(first, plan.runStarts[run + 1] - first), part);
    if (way == Way::CutAsPlanned) {
        part.FindStripLists(plan.strips);
        // The run's answers, written where they go by the thread that
        // planned them: once cut, only a band's answer is left to set.
        float* answer = answers.data() + first;
        for (const CutPlan::MoveAnswer& move : part.moves)
            *answer++ = move.answer;
    }
    part.changed.assign(part.cuts.size(), 0);
    part.rowChanged.assign(part.rowStamps.size(), 0);
}

// Estimates the batch, sets it up and, where it is cut as it is planned,
// starts the seat threads planning and cutting it.
void mcHeightMapCutter::CutBatch::StartOnSeats()
{
    if (slices > 1) {
        seats.Start(threads, [this](int seat) { EstimateSlices(seat); });
        return;
    }
    if (slices == 1) {
        EstimateSlice(0);
        way = SetUp();
    }
    if (way == Way::CutAsPlanned) {
        const int count = std::min(threads, plan.strips.count);
        seats.Start(count, [this, count](int seat) { PlanAndCut(seat, count); });
    }
}

// One seat estimating a batch in slices: the slices are taken in turn by
// the seats; the seat that sums the last one sets the batch up while the
// others wait for it (a wait for a running seat), then all plan and cut.
void mcHeightMapCutter::CutBatch::EstimateSlices(int seat)
{
    for (size_t slice = nextSlice.fetch_add(1, std::memory_order_relaxed); slice < slices;
         slice = nextSlice.fetch_add(1, std::memory_order_relaxed)) {
        EstimateSlice(slice);
        if (slicesDone.fetch_add(1, std::memory_order_acq_rel) + 1 != slices)
            continue;
        try {
            way = SetUp();
        } catch (...) {
            setUpWay.store(kSetUpFailed, std::memory_order_release);
            setUpWay.notify_all();
            throw;
        }
        setUpWay.store(int(way), std::memory_order_release);
        setUpWay.notify_all();
    }
    const auto since = std::chrono::steady_clock::now();
    for (int seen = setUpWay.load(std::memory_order_acquire); seen == kSettingUp;
         seen = setUpWay.load(std::memory_order_acquire)) {
        if (std::chrono::steady_clock::now() - since < kAwakeWait)
            std::this_thread::yield();
        else
            setUpWay.wait(seen, std::memory_order_acquire);
    }
    if (setUpWay.load(std::memory_order_acquire) == int(Way::CutAsPlanned))
        PlanAndCut(seat, threads);
}

// --- Planning and cutting at once ------------------------------------------
//
// One pass of the worker threads plans and cuts. The work comes in
// pieces of one strip and one run: a strip's runs are cut in their order,
// one at a time, by whichever thread is free, so a thread slowed by other
// work holds up one piece, not a strip, and no thread sits idle while a
// strip has a planned run left. A thread plans the next unclaimed run
// before it cuts: planning is work the batch needs anyway, and a run
// planned late holds up every strip at its end, as the batch ends. Once
// every run is planned and no piece is left for it, a thread leaves: the
// strips still being cut are each taken on by the thread cutting them.
// Runs are claimed in their order and planning waits for nothing, so
// every wait ends; a run whose planning failed (out of memory) is marked
// so, and every thread stops while the failure travels out.
//
// One seat of seats: plans runs and cuts pieces until none is left.
void mcHeightMapCutter::CutBatch::PlanAndCut(int seat, int seats)
{
    uint64_t taskVisits = 0;
    // Each thread has strips of its own and keeps to them while it can, so
    // that their cells stay in its cache: the strip it ended the batch
    // before with, else its seat's share.
    const std::thread::id self = std::this_thread::get_id();
    int ownFirst = int(int64_t(seat) * plan.strips.count / seats);
    for (const CutPlan::SeatStrip& before : plan.stripsBefore)
        if (before.thread == self && before.strip >= 0 && before.strip < plan.strips.count) {
            ownFirst = before.strip;
            break;
        }
    int lastCut = -1;
    std::chrono::steady_clock::time_point idleSince;
    bool idle = false;
    while (!failed.load(std::memory_order_relaxed)) {
        const uint32_t seen = progress.load(std::memory_order_acquire);
        // Looked at before the strips: once every run is planned, a strip
        // this thread cannot take is being cut by a thread that takes it on
        // when it can.
        const bool allPlanned = runsPlanned.load(std::memory_order_acquire) == runs;
        if (PlanNextRun()) {
            idle = false;
            continue;
        }
        const int strip = FurthestBehind(ownFirst);
        if (strip >= 0) {
            // Taken by another thread meanwhile: choose again.
            if (CutNextRun(strip, taskVisits)) {
                idle = false;
                lastCut = strip;
            }
            continue;
        }
        // Nothing left for this thread: it leaves (rather than spin while
        // the last strips are cut) and its core goes to whatever else wants
        // it.
        if (allPlanned || stripsDone.load(std::memory_order_acquire) == plan.strips.count)
            break;
        // Every strip waits for a run being planned or is being cut: wait
        // for the others' pieces.
        const auto now = std::chrono::steady_clock::now();
        if (!idle) {
            idle = true;
            idleSince = now;
        }
        if (now - idleSince < kAwakeWait)
            std::this_thread::yield();
        else
            progress.wait(seen, std::memory_order_acquire);
    }
    plan.stripsNow[size_t(seat)] = {self, lastCut};
    bandVisits.fetch_add(taskVisits, std::memory_order_relaxed);
}

// Plans the next unclaimed run, if any is left; true when it did.
bool mcHeightMapCutter::CutBatch::PlanNextRun()
{
    if (nextRun.load(std::memory_order_relaxed) >= runs)
        return false;
    const size_t claimed = nextRun.fetch_add(1, std::memory_order_relaxed);
    if (claimed >= runs)
        return false;
    try {
        PlanRun(claimed);
    } catch (...) {
        std::atomic_ref<int>(plan.runReady[claimed]).store(kFailed, std::memory_order_release);
        failed.store(true, std::memory_order_relaxed);
        Moved();
        throw;
    }
    std::atomic_ref<int>(plan.runReady[claimed]).store(kPlanned, std::memory_order_release);
    runsPlanned.fetch_add(1, std::memory_order_acq_rel);
    Moved();
    return true;
}

// The strip furthest behind whose next run is planned, the thread's own
// (from ownFirst on) first among those as far behind; -1 when none is. A
// strip's runs are cut one after the other, so the strip with the most runs
// left is the one that would end the batch late, left alone with them. The
// thread's own strip is kept while it is at most kKeptLead runs ahead of
// that one: a strip's last lines lie in the cache of the thread that cut
// them, and a thread taking it over fetches them from there. (Taking the
// furthest behind always, a third of the pieces of rasters on eight threads
// changed thread; so, one in ten or fewer.)
int mcHeightMapCutter::CutBatch::FurthestBehind(int ownFirst) const
{
    constexpr size_t kKeptLead = 1;
    const StripLayout& layout = plan.strips;
    int chosen = -1;
    uint32_t least = std::numeric_limits<uint32_t>::max();
    // The own strip's next run, when it is free and planned.
    std::optional<size_t> ownNext;
    for (int k = 0; k < layout.count; ++k) {
        const int strip = ownFirst + k < layout.count ? ownFirst + k : ownFirst + k - layout.count;
        const uint32_t status =
            std::atomic_ref<uint32_t>(plan.stripProgress[size_t(strip)]).load(std::memory_order_relaxed);
        const size_t next = status >> 1;
        if ((status & kStripHeld) != 0 || next >= runs || status >= least ||
            std::atomic_ref<int>(plan.runReady[next]).load(std::memory_order_relaxed) != kPlanned)
            continue;
        if (k == 0)
            ownNext = next;
        least = status;
        chosen = strip;
    }
    if (ownNext && *ownNext <= size_t(least >> 1) + kKeptLead)
        return ownFirst;
    return chosen;
}

// Cuts the strip's next run when it is planned and nobody else cuts the
// strip; true when it did.
bool mcHeightMapCutter::CutBatch::CutNextRun(int strip, uint64_t& visits)
{
    std::atomic_ref<uint32_t> status(plan.stripProgress[size_t(strip)]);
    uint32_t expected = status.load(std::memory_order_relaxed);
    if ((expected & kStripHeld) != 0 || (expected >> 1) >= runs ||
        !status.compare_exchange_strong(expected, expected | kStripHeld, std::memory_order_acquire))
        return false;
    const size_t run = expected >> 1;
    const int ready = std::atomic_ref<int>(plan.runReady[run]).load(std::memory_order_acquire);
    if (ready == kFailed)
        failed.store(true, std::memory_order_relaxed);
    if (ready != kPlanned) {
        status.store(expected, std::memory_order_release);
        return false;
    }
    StripTurn& turn = plan.turns[size_t(strip)];
    const mcCellWindow block = plan.strips.Block(strip, grid);
    CutPlan& part = plan.parts[run];
    // The run's tiles under each cut get their arrays before it is made. A
    // cut failing (out of memory) keeps the strip held for good: every
    // thread stops instead of waiting for it.
    try {
        if (turn.stamps.size() < kJoinedSweepStamps)
            turn.stamps.resize(kJoinedSweepStamps);
        cutter.CutList(part, part.cuts, part.cutsOfStrip[size_t(strip)], plan.table, block, grid, visits,
                       part.changed.data(), turn.allocated, turn.stamps);
    } catch (...) {
        failed.store(true, std::memory_order_relaxed);
        throw;
    }
    status.store(stripStatus(run + 1), std::memory_order_release);
    if (run + 1 == runs)
        stripsDone.fetch_add(1, std::memory_order_acq_rel);
    Moved();
    return true;
}

// Plans what the threads did not: the whole batch on this thread, or its
// runs at once.
void mcHeightMapCutter::CutBatch::PlanTheRest()
{
    switch (way) {
    case Way::OneThread:
        PlanMoves(moves, plan);
        break;
    case Way::PlannedAtOnce:
        utParallelFor(int(runs), 1, [&](int firstRun, int lastRun) {
            for (int run = firstRun; run < lastRun; ++run)
                PlanRun(size_t(run));
        });
        break;
    case Way::CutAsPlanned:
        // A task of no strip leaves no run unplanned.
        for (size_t run = 0; run < runs; ++run)
            if (plan.runReady[run] == kPending)
                PlanRun(run);
        plan.cutAlready = true;
        cutter.m_cache->cellVisits += bandVisits.load();
        break;
    }
}

// The parts joined in order; their cuts stay where they are.
void mcHeightMapCutter::CutBatch::JoinParts()
{
    if (way == Way::OneThread)
        return;
    plan.partCount = runs;
    size_t offset = 0;
    for (size_t run = 0; run < runs; ++run) {
        const CutPlan& part = plan.parts[run];
        // (A batch cut as it was planned answers from its parts.)
        if (way == Way::PlannedAtOnce)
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

// Every move answers once, in order: written in place rather than pushed,
// as the batch's last serial step.
void mcHeightMapCutter::CutBatch::WriteAnswers()
{
    float* answer = answers.data();
    if (plan.cutAlready) {
        // The runs wrote the answers as they were planned: a band's waited
        // for its cut, and runs without bands have none.
        for (size_t run = 0; run < plan.partCount; ++run) {
            const CutPlan& part = plan.parts[run];
            if (part.bands.empty()) {
                answer += part.moves.size();
                continue;
            }
            for (const CutPlan::MoveAnswer& move : part.moves) {
                if (move.band >= 0)
                    *answer = part.changed[size_t(move.band)] != 0 ? part.cuts[size_t(move.band)].radius : 0.0f;
                ++answer;
            }
        }
        return;
    }
    for (const CutPlan::MoveAnswer& move : plan.moves)
        *answer++ = move.band < 0                          ? move.answer
                    : plan.changed[size_t(move.band)] != 0 ? plan.CutAt(size_t(move.band)).radius
                                                           : 0.0f;
}

uint64_t mcHeightMapCutter::EstimateCells(const mcCutMove& move, const rlfRelief& grid) const
{
    return EstimateMove(move, grid).cells;
}

mcMoveEstimate mcHeightMapCutter::EstimateMove(const mcCutMove& move, const rlfRelief& grid) const
{
    return MoveEstimator(grid)(move);
}

mcMoveEstimator mcHeightMapCutter::MoveEstimator(const rlfRelief& grid) const
{
    const mcToolCache& cache = *m_cache;
    mcMoveEstimator estimator;
    if (!(cache.step > 0))
        return estimator;
    const ToolReach tool = m_plan && m_plan->simulationReach ? *m_plan->simulationReach : reachOf(*this);
    const auto reach = [&](utUnits units) {
        const double across = 2.0 * double(reachIn(tool, units)) / double(cache.cellSize) + 3.0;
        return mcMoveEstimator::Reach{across, 2.0 * across * across};
    };
    estimator.m_step = cache.step;
    estimator.m_endMill = tool.endMill;
    estimator.m_stampCellWeight = tool.sweeps ? mcSweptCellWeight : 1.0;
    estimator.m_gridCells = double(grid.Columns()) * double(grid.Rows());
    estimator.m_mm = reach(utUnits::Millimetres);
    estimator.m_inches = reach(utUnits::Inches);
    return estimator;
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
