/*
 * Cuts a height grid with a moving tool by stamping the tool's shape at short intervals along each
 * move and keeping the lower height in every cell. A job goes through cutBand, which picks the
 * loop for the tool's shape, then cutMoves, which places the stamps, and stamp, which writes the
 * cells row by row. With threads, the columns are split into bands and each band runs through all
 * the moves but writes its own columns, so the height array needs no locks.
 */
#include "bench/reference/row_span_stamp.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace refcut {

Grid::Grid(int columnCount, int rowCount, float width, float height)
    : columns(columnCount), rows(rowCount), cellSizeX(width / float(columnCount)),
      cellSizeY(height / float(rowCount)), heights(size_t(columnCount) * size_t(rowCount), 0.0f)
{
}

void Grid::Fill(float height) { std::fill(heights.begin(), heights.end(), height); }

namespace {

// The columns a stamp may write: the whole grid, or one thread's band.
struct Columns {
    // Both ends are inclusive.
    int first = 0;
    int last = 0;
};

// The tool's radius at a given height above its tip. A sphere of radius 5 at depth 2 gives sqrt(25
// - 9) = 4, and a cone of slope 2 at depth 6 gives 3. The result never exceeds the tool's own
// radius.
float radiusAtDepth(const Tool& tool, float depth)
{
    float r = tool.radius;
    switch (tool.shape) {
    case Shape::Flat:
        break;
    case Shape::Cone:
        r = depth / tool.slope;
        break;
    case Shape::Sphere:
        r = depth >= tool.radius ? tool.radius
                                 : std::sqrt(std::max(0.0f, tool.radius * tool.radius -
                                                                (tool.radius - depth) * (tool.radius - depth)));
        break;
    }
    return std::min(r, tool.radius);
}

// The tool's surface height above its tip at a squared distance, one
// formula per shape, so each stamp loop is compiled for its shape.
struct FlatSurface {
    float operator()(float) const { return 0.0f; }
};
struct ConeSurface {
    float slope;
    float operator()(float d2) const { return slope * std::sqrt(d2); }
};
struct SphereSurface {
    float radius;
    // Clamped at zero because rounding at the rim can bring d2 just above the squared radius, and
    // the root would be NaN. For radius 5 and d2 = 16 the surface is 2 above the tip, the inverse
    // of radiusAtDepth.
    float operator()(float d2) const { return radius - std::sqrt(std::max(0.0f, radius * radius - d2)); }
};

// Lowers the cells under the tool with its tip at (x, y, z). The footprint is the tool's circle at
// the height of top, since farther out its surface lies above top. This relies on no cell being
// higher than top.
template <class Surface>
[[gnu::always_inline]] inline void stamp(Grid& grid, const Tool& tool, const Surface& surface, double x, double y, double z, float top,
           const Columns& band)
{
    const float depth = top - float(z);
    if (depth < 0)
        return;
    const float radius = radiusAtDepth(tool, depth);
    const float r2 = radius * radius;
    const float tipX = float(x);
    const float tipY = float(y);
    const float tipZ = float(z);
    // Floor and ceil may take in a row just outside the circle; the dy2 test drops it before the
    // square root would see a negative value.
    const int firstRow = std::max(0, int(std::floor((tipY - radius - grid.originY) / grid.cellSizeY)));
    const int lastRow = std::min(grid.rows - 1, int(std::ceil((tipY + radius - grid.originY) / grid.cellSizeY)));
    for (int row = firstRow; row <= lastRow; ++row) {
        const float dy = float(row) * grid.cellSizeY + grid.originY - tipY;
        const float dy2 = dy * dy;
        if (dy2 > r2)
            continue;
        const float halfChord = std::sqrt(r2 - dy2);
        // Rounding inwards keeps the columns within the chord: at radius 5 and dy = 3 they reach 4
        // to each side of the tip. If the chord misses the band, first ends up above last and
        // nothing is written.
        const int first = std::max(band.first, int(std::ceil((tipX - halfChord - grid.originX) / grid.cellSizeX)));
        const int last = std::min(band.last, int(std::floor((tipX + halfChord - grid.originX) / grid.cellSizeX)));
        float* cells = grid.heights.data() + size_t(row) * size_t(grid.columns);
        for (int column = first; column <= last; ++column) {
            const float dx = float(column) * grid.cellSizeX + grid.originX - tipX;
            cells[column] = std::min(cells[column], tipZ + surface(dx * dx + dy2));
        }
    }
}

// Walks the moves and returns the stamps of the whole job, including those passed over beside the
// band, so each band arrives at the same count. The first entry is just the starting position, so
// moves must not be empty.
template <class Surface>
[[gnu::always_inline]] inline uint64_t cutMoves(Grid& grid, const Tool& tool, const Surface& surface, const std::vector<Move>& moves, float top,
                  const Columns& band)
{
    const float step = (grid.cellSizeX + grid.cellSizeY) / 2.0f;
    // Stamps beside the band are passed over (a move whose stamps all lie
    // there, whole).
    const double bandLeft = double(band.first - 1) * grid.cellSizeX + grid.originX - tool.radius;
    // One column wider than the band plus the tool's radius on each side, so rounding cannot drop
    // a stamp that touches the band.
    const double bandRight = double(band.last + 1) * grid.cellSizeX + grid.originX + tool.radius;
    uint64_t stamps = 0;
    Move previous = moves.front();
    bool previousWasFeed = false;
    for (size_t i = 1; i < moves.size(); ++i) {
        const Move& move = moves[i];
        // A feed move that follows another starts where the last one was already stamped.
        const bool stampStart = move.feed ? !previousWasFeed : true;
        const float moveX = float(move.x) - float(previous.x);
        const float moveY = float(move.y) - float(previous.y);
        const float length = std::sqrt(moveX * moveX + moveY * moveY);
        // Rounded to the nearest count: a length of 2.6 steps gives 3. The minimum of 1 avoids a
        // division by zero and still stamps the end of a purely vertical move.
        const int steps = std::max(1, int(length / step + 0.5f));
        const double sx = (move.x - previous.x) / steps;
        const double sy = (move.y - previous.y) / steps;
        const double sz = (move.z - previous.z) / steps;
        if (std::max(move.x, previous.x) < bandLeft || std::min(move.x, previous.x) > bandRight) {
            stamps += uint64_t(steps) + (stampStart && float(previous.z) < top ? 1 : 0);
            previous = move;
            previousWasFeed = move.feed;
            continue;
        }
        if (stampStart && float(previous.z) < top) {
            stamp(grid, tool, surface, previous.x, previous.y, previous.z, top, band);
            ++stamps;
        }
        for (int k = 1; k < steps; ++k) {
            const double x = previous.x + sx * k;
            if (x >= bandLeft && x <= bandRight)
                stamp(grid, tool, surface, x, previous.y + sy * k, previous.z + sz * k, top, band);
        }
        // The end uses the move's own coordinates, so it is exact, and it is stamped even when
        // steps is 1.
        stamp(grid, tool, surface, move.x, move.y, move.z, top, band);
        stamps += uint64_t(steps);
        previous = move;
        previousWasFeed = move.feed;
    }
    return stamps;
}

// Each shape's loop compiled for AVX-512, AVX2 and the baseline, taken at run
// time as ours are (cutter_stamp.cpp): a reference built for the baseline
// alone would flatter ours on a processor with the wider registers.
#define REFCUT_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))

// cutMoves and stamp are forced inline so that their loops are compiled within each clone for its
// instruction set.
REFCUT_CLONES uint64_t cutFlat(Grid& grid, const Tool& tool, const std::vector<Move>& moves, float top,
                               const Columns& band)
{
    return cutMoves(grid, tool, FlatSurface{}, moves, top, band);
}

REFCUT_CLONES uint64_t cutCone(Grid& grid, const Tool& tool, const std::vector<Move>& moves, float top,
                               const Columns& band)
{
    return cutMoves(grid, tool, ConeSurface{tool.slope}, moves, top, band);
}

REFCUT_CLONES uint64_t cutSphere(Grid& grid, const Tool& tool, const std::vector<Move>& moves, float top,
                                 const Columns& band)
{
    return cutMoves(grid, tool, SphereSurface{tool.radius}, moves, top, band);
}

#undef REFCUT_CLONES

uint64_t cutBand(Grid& grid, const Tool& tool, const std::vector<Move>& moves, float top, const Columns& band)
{
    // cutMoves reads the first move without a check.
    if (moves.empty())
        return 0;
    switch (tool.shape) {
    case Shape::Flat:
        return cutFlat(grid, tool, moves, top, band);
    case Shape::Cone:
        return cutCone(grid, tool, moves, top, band);
    case Shape::Sphere:
        return cutSphere(grid, tool, moves, top, band);
    }
    return 0;
}

// Bands per thread, taken in turn by whichever thread is free.
constexpr int kBandsPerThread = 2;

}  // namespace

uint64_t CutJob(Grid& grid, const Tool& tool, const std::vector<Move>& moves, float top)
{
    return cutBand(grid, tool, moves, top, {0, grid.columns - 1});
}

uint64_t CutJobOnThreads(Grid& grid, const Tool& tool, const std::vector<Move>& moves, float top, int threads)
{
    // No more bands than columns, so none is empty, and at least one even if threads is 0.
    const int bands = std::max(1, std::min(grid.columns, threads * kBandsPerThread));
    std::atomic<int> next = 0;
    std::atomic<uint64_t> stamps = 0;
    const auto work = [&] {
        for (int band = next++; band < bands; band = next++) {
            // With 10 columns and 4 bands the ranges are 0-1, 2-4, 5-6 and 7-9, without gaps or
            // overlap. The product is taken in 64 bits so that it cannot overflow an int.
            const Columns columns{int(int64_t(grid.columns) * band / bands),
                                  int(int64_t(grid.columns) * (band + 1) / bands) - 1};
            const uint64_t cut = cutBand(grid, tool, moves, top, columns);
            // Every band counts all the stamps of the job, so adding the counts up would multiply
            // the result.
            if (band == 0)
                stamps = cut;
        }
    };
    std::vector<std::jthread> helpers;
    // Starts at 1 because the calling thread works too.
    for (int k = 1; k < threads; ++k)
        helpers.emplace_back(work);
    work();
    // Destroying a jthread joins it, so all bands are finished before the count is read and the
    // locals used by work go away.
    helpers.clear();
    return stamps.load();
}

}  // namespace refcut
