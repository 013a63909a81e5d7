// The stamp loop of the height-map cutting, the simulation's hot spot. The
// squared x offsets of the stamp's columns, and each tile's smallest, are
// computed once per stamp; each row visits the tiles of the window where some
// cell can lie within the radius (one tile lookup each), and lowers its 16
// cells there by a loop with each cell's distance test as the mask (columns
// outside the window have an infinite offset): no branch, no table lookup, a
// fixed trip count, so the compiler turns it into vector code (SSE2 on every
// x86-64, AVX2 or AVX-512 (one tile row a register) where the processor has
// it, chosen at load time). Which lanes changed is summed up in registers and
// read once per stamp. Where the processor has AVX-512 the flat cutter and
// the other shapes take loops written for it (the marks in mask
// registers, masked stores): the generic loop's marks go through memory,
// which costs a tenth of the stamp.
//
// The grid stays byte for byte what the cell-by-cell loop makes. What makes
// that hold:
// - every value is computed by the same single-precision operations in the
//   same order (this file is built without contraction into fused
//   multiply-adds, and without errno or trap semantics for sqrt, which only
//   lets the compiler take the root on every lane);
// - the table square root of a positive normal float is exactly the rounded
//   root of that float with its lowest eight mantissa bits cleared, so the
//   root becomes one vector instruction; rows where a squared distance could
//   fall below the smallest normal float (a row through the tip) keep the
//   table root;
// - a row skips a tile only when a bound at most the tile's smallest offset
//   plus the row's lies beyond the radius: float addition is monotonic, so
//   then every cell's sum does too;
// - cells outside the mask are read and written back unchanged. Callers
//   that cut on several threads give each thread whole tiles;
// - a tile without an array yet is cut cell by cell as before, so a stamp
//   gives arrays only to tiles whose cells it changes.

#include <algorithm>
#include <atomic>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include <immintrin.h>

#include "machining/cutter_shapes.h"

namespace {

// Below this a float's square, or a difference with it, could be subnormal.
constexpr float kSafeSquare = 0x1p-100f;

// utFastSqrt for 0 and positive normal floats.
inline float tableRoot(float x)
{
    return __builtin_sqrtf(std::bit_cast<float>(std::bit_cast<uint32_t>(x) & 0xFFFFFF00u));
}

// tableRoot(max(0, x)): the root is taken on every lane and chosen after.
inline float tableRootOfPositivePart(float x)
{
    const int32_t bits = std::bit_cast<int32_t>(x);
    const float root = __builtin_sqrtf(std::bit_cast<float>(uint32_t(bits) & 0x7FFFFF00u));
    return bits > 0 ? root : 0.0f;
}

// Whether every squared distance of a row is 0 or a normal float, where the
// table root and the rounded root agree: the row's squared offset is normal,
// or it is 0 (a row through the tip) and every column's is 0 or normal.
inline bool rootsExact(float dy2, bool columnsZeroOrNormal)
{
    return dy2 >= FLT_MIN || (dy2 == 0.0f && columnsZeroOrNormal);
}

// Each shape's surface height as the vector loop computes it, and whether
// that equals HeightAtDistanceSquared for every distance of a row whose
// squared offset from the tip is dy2, given whether the squared column
// offsets are each 0 or normal.
template <class Shape>
struct Lanes;

template <>
struct Lanes<mcFlatProfile> {
    static bool Exact(const mcFlatProfile&, float, bool) { return true; }
    static float Height(const mcFlatProfile&, float) { return 0.0f; }
};

template <>
struct Lanes<mcConeProfile> {
    static bool Exact(const mcConeProfile&, float dy2, bool columns) { return rootsExact(dy2, columns); }
    static float Height(const mcConeProfile& s, float d2) { return s.slope * tableRoot(d2); }
};

template <>
struct Lanes<mcSphereProfile> {
    static bool Exact(const mcSphereProfile& s, float, bool) { return s.radius * s.radius >= kSafeSquare; }
    static float Height(const mcSphereProfile& s, float d2)
    {
        return s.radius - tableRootOfPositivePart(s.radius * s.radius - d2);
    }
};

template <>
struct Lanes<mcFlatConeProfile> {
    static bool Exact(const mcFlatConeProfile&, float dy2, bool columns) { return rootsExact(dy2, columns); }
    static float Height(const mcFlatConeProfile& s, float d2)
    {
        const float r = tableRoot(d2);
        return r <= s.flatRadius ? 0.0f : (r - s.flatRadius) * s.slope;
    }
};

template <>
struct Lanes<mcRoundConeProfile> {
    static bool Exact(const mcRoundConeProfile& s, float dy2, bool columns)
    {
        const float tip2 = s.tipRadius * s.tipRadius;
        return rootsExact(dy2, columns) && (tip2 == 0.0f || tip2 >= kSafeSquare);
    }
    static float Height(const mcRoundConeProfile& s, float d2)
    {
        const float sphere = s.tipRadius - tableRootOfPositivePart(s.tipRadius * s.tipRadius - d2);
        const float cone = (tableRoot(d2) - s.tangentRadius) * s.slope + s.tangentHeight;
        return d2 <= s.tangentRadiusSquared ? sphere : cone;
    }
};

template <>
struct Lanes<mcTableProfile> {
    static bool Exact(const mcTableProfile&, float dy2, bool columns) { return rootsExact(dy2, columns); }
    // The table is read at every lane (inside it whatever the distance).
    static float Height(const mcTableProfile& s, float d2) { return s.heightAtRadius.Evaluate(tableRoot(d2)); }
};

// What the rows of one stamp share.
struct StampGeometry {
    float sizeX;
    float originX;
    float tipX;
    float tipZ;
    // The largest float at most the squared radius: a float distance exceeds
    // the (double) squared radius exactly when it exceeds this.
    float limit;
};

float floatAtMost(double value)
{
    float f = float(value);
    if (double(f) > value) {
        // A squared radius is positive: one step down is the next smaller
        // bit pattern, without a library call per stamp.
        if (f > 0.0f)
            f = std::bit_cast<float>(std::bit_cast<uint32_t>(f) - 1u);
        else
            f = std::nextafter(f, -std::numeric_limits<float>::infinity());
    }
    return f;
}

// The squared x offsets of a stamp's columns from its tip, the same for every
// row: from the first column of the tile of the window's first column to the
// end of the tile of its last, infinite outside the window (so no lane
// there is within the radius); and for each of those tiles a bound at most
// its smallest offset, so that a row skips the tiles where none of its cells
// can be within the radius. The offsets grow away from the tip both ways
// (every float operation on the way is monotonic), so a tile wholly on one
// side of the tip has its smallest at its window column nearest the tip; the
// tile holding the tip gets 0 and is never skipped. Grows as wide tools
// need; kept per thread.
class ColumnOffsets {
public:
    [[gnu::always_inline]] void Fill(const mcCellWindow& window, const StampGeometry& g)
    {
        const int first = window.firstColumn & ~(rlfTile::kEdge - 1);
        const int count = (window.lastColumn | (rlfTile::kEdge - 1)) - first + 1;
        // Each array checked on its own: a failed resize of the second
        // (out of memory) must not leave it short behind a grown first.
        if (m_squares.size() < size_t(count) || m_nearest.size() < size_t(count / rlfTile::kEdge)) {
            m_squares.resize(size_t(count));
            m_nearest.resize(size_t(count / rlfTile::kEdge));
        }
        float* const squares = m_squares.data();
        const int lo = window.firstColumn - first;
        const int hi = window.lastColumn - first;
        auto offset = [&](int k) { return float(first + k) * g.sizeX + g.originX - g.tipX; };
        m_count = count;
        for (int k = 0; k < count; ++k) {
            const float dx = offset(k);
            squares[k] = k >= lo && k <= hi ? dx * dx : std::numeric_limits<float>::infinity();
        }
        float* const nearest = m_nearest.data();
        for (int tile = 0; tile < count / rlfTile::kEdge; ++tile) {
            const int a = std::max(lo, tile * rlfTile::kEdge);
            const int b = std::min(hi, tile * rlfTile::kEdge + rlfTile::kEdge - 1);
            if (offset(b) <= 0.0f)
                nearest[tile] = squares[b];
            else if (offset(a) >= 0.0f)
                nearest[tile] = squares[a];
            else
                nearest[tile] = 0.0f;
        }
    }
    // The offsets from the window's first tile on, 16 per tile.
    const float* Squares() const { return m_squares.data(); }
    // The bounds of the tiles from the window's first on.
    const float* Nearest() const { return m_nearest.data(); }
    // Whether every squared offset is 0 or a normal float (asked only for a
    // row through the tip, seldom).
    bool ZeroOrNormal() const
    {
        for (int k = 0; k < m_count; ++k)
            if (m_squares[size_t(k)] > 0.0f && m_squares[size_t(k)] < FLT_MIN)
                return false;
        return true;
    }

private:
    int m_count = 0;
    std::vector<float> m_squares;
    std::vector<float> m_nearest;
};

// The lanes of a tile row that a stamp lowered, as two halves of eight, so
// that a stamp sums them up in registers (one AVX register each, two SSE
// registers on the baseline).
typedef int32_t HalfMarks __attribute__((vector_size(8 * sizeof(int32_t))));
struct LaneMarks {
    HalfMarks low = {};
    HalfMarks high = {};
};

// Lowers the cells of a tile row within the radius (dx2 holds the squared x
// offsets of its 16 columns); marks in lowered the lanes where a cell took its
// height (or already had it).
template <class Shape>
[[gnu::always_inline]] inline void lowerTileRow(float* __restrict cells, LaneMarks& lowered,
                                                const float* __restrict dx2, float dy2, const StampGeometry& g,
                                                const Shape& shape)
{
    alignas(64) int32_t marks[rlfTile::kEdge];
    // Kept a loop for the vectoriser (unrolled first, the flat cutter's loop
    // would stay scalar).
#pragma GCC unroll 1
    for (int k = 0; k < rlfTile::kEdge; ++k) {
        const float d2 = dx2[k] + dy2;
        const float height = g.tipZ + Lanes<Shape>::Height(shape, d2);
        const float current = cells[k];
        const bool lower = (d2 <= g.limit) & (current != rlfEmptyHeight) & !(current < height);
        cells[k] = lower ? height : current;
        marks[k] = int32_t(lower);
    }
    HalfMarks half;
    std::memcpy(&half, marks, sizeof half);
    lowered.low |= half;
    std::memcpy(&half, marks + 8, sizeof half);
    lowered.high |= half;
}

// The tile rows of a stamp lowered by the loop above, the lanes that took
// their height summed up for the stamp.
template <class Shape>
struct VectorRows {
    LaneMarks lowered;
    [[gnu::always_inline]] void Lower(float* __restrict cells, const float* __restrict dx2, float dy2,
                                      const StampGeometry& g, const Shape& shape)
    {
        lowerTileRow(cells, lowered, dx2, dy2, g, shape);
    }
    bool Any() const
    {
        const HalfMarks any = lowered.low | lowered.high;
        for (int k = 0; k < 8; ++k)
            if (any[k] != 0)
                return true;
        return false;
    }
};

// The lanes of a tile row that take the height: inside the radius, not
// empty and not already below it (the tests of lowerTileRow as one chain of
// mask compares with the same IEEE predicates: <= ordered, != and !<
// unordered); only those cells are written.
[[gnu::always_inline]] __attribute__((target("avx512f"))) inline __mmask16 lowerLanesAvx512(
    float* __restrict cells, __m512 d2, __m512 current, __m512 height, __m512 limit, __m512 empty)
{
    __mmask16 lower = _mm512_cmp_ps_mask(d2, limit, _CMP_LE_OQ);
    lower = _mm512_mask_cmp_ps_mask(lower, current, empty, _CMP_NEQ_UQ);
    lower = _mm512_mask_cmp_ps_mask(lower, current, height, _CMP_NLT_UQ);
    _mm512_mask_storeu_ps(cells, lower, height);
    return lower;
}

// The flat cutter's tile rows with AVX-512: one register per tile row, its
// lanes lowered by lowerLanesAvx512.
struct FlatRowsAvx512 {
    __mmask16 lowered = 0;
    __m512 limit;
    __m512 empty;
    __m512 height;
    __attribute__((target("avx512f"))) void Lower(float* __restrict cells, const float* __restrict dx2, float dy2,
                                                  const StampGeometry&, const mcFlatProfile&)
    {
        const __m512 d2 = _mm512_add_ps(_mm512_loadu_ps(dx2), _mm512_set1_ps(dy2));
        const __m512 current = _mm512_loadu_ps(cells);
        lowered = __mmask16(lowered | lowerLanesAvx512(cells, d2, current, height, limit, empty));
    }
    bool Any() const { return lowered != 0; }
};

// The tile rows of the other exact shapes with AVX-512, as FlatRowsAvx512
// does the flat cutter's: the tests of lowerTileRow as one chain of mask
// compares, the lanes that took their height kept in a mask register
// instead of summed up in memory, and a masked store of the height, so only
// cells that take it are written. The height is Lanes::Height operation for
// operation (WideHeight below).
template <class Shape>
struct WideHeight;

// tableRoot and tableRootOfPositivePart, lane by lane.
__attribute__((target("avx512f"))) inline __m512 wideTableRoot(__m512 x)
{
    return _mm512_sqrt_ps(
        _mm512_castsi512_ps(_mm512_and_si512(_mm512_castps_si512(x), _mm512_set1_epi32(int32_t(0xFFFFFF00u)))));
}

__attribute__((target("avx512f"))) inline __m512 wideRootOfPositivePart(__m512 x)
{
    const __m512i bits = _mm512_castps_si512(x);
    const __m512 root =
        _mm512_sqrt_ps(_mm512_castsi512_ps(_mm512_and_si512(bits, _mm512_set1_epi32(int32_t(0x7FFFFF00u)))));
    return _mm512_maskz_mov_ps(_mm512_cmpgt_epi32_mask(bits, _mm512_setzero_si512()), root);
}

template <>
struct WideHeight<mcConeProfile> {
    __attribute__((target("avx512f"))) static __m512 Of(const mcConeProfile& s, __m512 d2)
    {
        return _mm512_mul_ps(_mm512_set1_ps(s.slope), wideTableRoot(d2));
    }
};

template <>
struct WideHeight<mcSphereProfile> {
    __attribute__((target("avx512f"))) static __m512 Of(const mcSphereProfile& s, __m512 d2)
    {
        const __m512 rest = _mm512_sub_ps(_mm512_set1_ps(s.radius * s.radius), d2);
        return _mm512_sub_ps(_mm512_set1_ps(s.radius), wideRootOfPositivePart(rest));
    }
};

template <>
struct WideHeight<mcFlatConeProfile> {
    __attribute__((target("avx512f"))) static __m512 Of(const mcFlatConeProfile& s, __m512 d2)
    {
        const __m512 r = wideTableRoot(d2);
        const __m512 flat = _mm512_set1_ps(s.flatRadius);
        const __m512 cone = _mm512_mul_ps(_mm512_sub_ps(r, flat), _mm512_set1_ps(s.slope));
        return _mm512_mask_mov_ps(cone, _mm512_cmp_ps_mask(r, flat, _CMP_LE_OQ), _mm512_setzero_ps());
    }
};

template <>
struct WideHeight<mcRoundConeProfile> {
    __attribute__((target("avx512f"))) static __m512 Of(const mcRoundConeProfile& s, __m512 d2)
    {
        const __m512 rest = _mm512_sub_ps(_mm512_set1_ps(s.tipRadius * s.tipRadius), d2);
        const __m512 sphere = _mm512_sub_ps(_mm512_set1_ps(s.tipRadius), wideRootOfPositivePart(rest));
        const __m512 cone = _mm512_add_ps(
            _mm512_mul_ps(_mm512_sub_ps(wideTableRoot(d2), _mm512_set1_ps(s.tangentRadius)), _mm512_set1_ps(s.slope)),
            _mm512_set1_ps(s.tangentHeight));
        return _mm512_mask_mov_ps(cone, _mm512_cmp_ps_mask(d2, _mm512_set1_ps(s.tangentRadiusSquared), _CMP_LE_OQ),
                                  sphere);
    }
};

// The table is read at every lane as Lanes reads it (every index inside it:
// a lane beyond the window has an infinite root, which reads the end).
template <>
struct WideHeight<mcTableProfile> {
    __attribute__((target("avx512f"))) static __m512 Of(const mcTableProfile& s, __m512 d2)
    {
        const mcProfileTable& table = s.heightAtRadius;
        const __m512 position = _mm512_div_ps(wideTableRoot(d2), _mm512_set1_ps(table.step));
        const __m512i index = _mm512_maskz_cvttps_epi32(
            _mm512_cmp_ps_mask(position, _mm512_setzero_ps(), _CMP_GT_OQ),
            _mm512_min_ps(position, _mm512_set1_ps(float(table.count))));
        const __m512 fraction = _mm512_sub_ps(position, _mm512_cvtepi32_ps(index));
        const __m512 low = _mm512_i32gather_ps(index, table.samples, 4);
        const __m512 high = _mm512_i32gather_ps(index, table.samples + 1, 4);
        return _mm512_add_ps(low, _mm512_mul_ps(_mm512_sub_ps(high, low), fraction));
    }
};

template <class Shape>
struct ShapeRowsAvx512 {
    __mmask16 lowered = 0;
    __m512 limit;
    __m512 empty;
    __m512 tipZ;
    __attribute__((target("avx512f"))) void Lower(float* __restrict cells, const float* __restrict dx2, float dy2,
                                                  const StampGeometry&, const Shape& shape)
    {
        LowerWith(cells, _mm512_loadu_ps(dx2), dy2, shape);
    }
    // The same with the squared x offsets in a register.
    [[gnu::always_inline]] __attribute__((target("avx512f"))) void LowerWith(float* __restrict cells, __m512 dx2,
                                                                              float dy2, const Shape& shape)
    {
        const __m512 d2 = _mm512_add_ps(dx2, _mm512_set1_ps(dy2));
        const __m512 current = _mm512_loadu_ps(cells);
        const __m512 height = _mm512_add_ps(tipZ, WideHeight<Shape>::Of(shape, d2));
        lowered = __mmask16(lowered | lowerLanesAvx512(cells, d2, current, height, limit, empty));
    }
    bool Any() const { return lowered != 0; }
};

// Cell by cell, with the shape's own formula: for rows the vector loop does
// not compute exactly and tiles that have no array yet (a tile's first cut
// gives it one, or leaves it alone when nothing in it changes).
template <class Shape>
bool lowerCells(rlfRelief& grid, int row, int first, int last, float dy2, const StampGeometry& g, const Shape& shape)
{
    bool changed = false;
    for (int column = first; column <= last; ++column) {
        const float dx = float(column) * g.sizeX + g.originX - g.tipX;
        const float d2 = dx * dx + dy2;
        if (d2 <= g.limit && grid.LowerCellWithoutNotice(column, row, g.tipZ + shape.HeightAtDistanceSquared(d2)))
            changed = true;
    }
    return changed;
}

template <class Shape, class Rows>
[[gnu::always_inline]] inline bool stampRows(Rows& rows, const Shape& shapeIn, const gePoint3& tip,
                                             const mcCellWindow& window, double radiusSquared, rlfRelief& grid)
{
    const Shape shape = shapeIn;
    const float tipY = float(tip.y);
    const float sizeY = grid.CellSizeY();
    const float originY = grid.OriginY();
    const StampGeometry geometry{grid.CellSizeX(), grid.OriginX(), float(tip.x), float(tip.z),
                                 floatAtMost(radiusSquared)};
    thread_local ColumnOffsets offsets;
    offsets.Fill(window, geometry);
    const float* const squares = offsets.Squares();
    const float* const nearest = offsets.Nearest();
    const int firstTile = window.firstColumn / rlfTile::kEdge;
    const int tiles = window.lastColumn / rlfTile::kEdge - firstTile + 1;
    bool changed = false;
    for (int row = window.firstRow; row <= window.lastRow; ++row) {
        const float dy = float(row) * sizeY + originY - tipY;
        const float dy2 = dy * dy;
        if (dy2 > geometry.limit)
            continue;  // no cell of this row can lie within the radius
        const bool columnsZeroOrNormal = dy2 >= FLT_MIN || offsets.ZeroOrNormal();
        if (!Lanes<Shape>::Exact(shape, dy2, columnsZeroOrNormal)) {
            if (lowerCells(grid, row, window.firstColumn, window.lastColumn, dy2, geometry, shape))
                changed = true;
            continue;
        }
        rlfTile* const rowTiles = grid.TilesOfRow(row) + firstTile;
        const int rowInTile = (row & (rlfTile::kEdge - 1)) * rlfTile::kEdge;
        // The tiles without an array are cut after the row's others, in a
        // loop of their own: with no call in it, the vector loop keeps its
        // constants in registers. (A row's tiles hold different cells, so
        // the order among them changes nothing.)
        bool arrayless = false;
        for (int t = 0; t < tiles; ++t) {
            if (nearest[t] + dy2 > geometry.limit)
                continue;  // every cell of this tile row lies beyond the radius
            float* const cells = rowTiles[t].cells.get();
            if (cells != nullptr)
                rows.Lower(cells + rowInTile, squares + t * rlfTile::kEdge, dy2, geometry, shape);
            else
                arrayless = true;
        }
        if (arrayless) [[unlikely]] {
            for (int t = 0; t < tiles; ++t) {
                if (nearest[t] + dy2 > geometry.limit || rowTiles[t].cells != nullptr)
                    continue;
                const int tileColumn = (firstTile + t) * rlfTile::kEdge;
                if (lowerCells(grid, row, std::max(window.firstColumn, tileColumn),
                               std::min(window.lastColumn, tileColumn + rlfTile::kEdge - 1), dy2, geometry, shape))
                    changed = true;
            }
        }
    }
    return changed || rows.Any();
}

// One entry per shape, each compiled for the baseline and for AVX2.
#define MC_STAMP_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))

MC_STAMP_CLONES bool stampFlat(const mcFlatProfile& shape, const gePoint3& tip, const mcCellWindow& window,
                               double radiusSquared, rlfRelief& grid)
{
    VectorRows<std::remove_cvref_t<decltype(shape)>> rows;
    return stampRows(rows, shape, tip, window, radiusSquared, grid);
}

MC_STAMP_CLONES bool stampCone(const mcConeProfile& shape, const gePoint3& tip, const mcCellWindow& window,
                               double radiusSquared, rlfRelief& grid)
{
    VectorRows<std::remove_cvref_t<decltype(shape)>> rows;
    return stampRows(rows, shape, tip, window, radiusSquared, grid);
}

MC_STAMP_CLONES bool stampSphere(const mcSphereProfile& shape, const gePoint3& tip, const mcCellWindow& window,
                                 double radiusSquared, rlfRelief& grid)
{
    VectorRows<std::remove_cvref_t<decltype(shape)>> rows;
    return stampRows(rows, shape, tip, window, radiusSquared, grid);
}

MC_STAMP_CLONES bool stampFlatCone(const mcFlatConeProfile& shape, const gePoint3& tip, const mcCellWindow& window,
                                   double radiusSquared, rlfRelief& grid)
{
    VectorRows<std::remove_cvref_t<decltype(shape)>> rows;
    return stampRows(rows, shape, tip, window, radiusSquared, grid);
}

MC_STAMP_CLONES bool stampRoundCone(const mcRoundConeProfile& shape, const gePoint3& tip,
                                    const mcCellWindow& window, double radiusSquared, rlfRelief& grid)
{
    VectorRows<std::remove_cvref_t<decltype(shape)>> rows;
    return stampRows(rows, shape, tip, window, radiusSquared, grid);
}

MC_STAMP_CLONES bool stampTable(const mcTableProfile& shape, const gePoint3& tip, const mcCellWindow& window,
                                double radiusSquared, rlfRelief& grid)
{
    VectorRows<std::remove_cvref_t<decltype(shape)>> rows;
    return stampRows(rows, shape, tip, window, radiusSquared, grid);
}

#undef MC_STAMP_CLONES

__attribute__((target("avx512f"))) bool stampFlatAvx512(const mcFlatProfile& shape, const gePoint3& tip,
                                                        const mcCellWindow& window, double radiusSquared,
                                                        rlfRelief& grid)
{
    FlatRowsAvx512 rows;
    rows.limit = _mm512_set1_ps(floatAtMost(radiusSquared));
    rows.empty = _mm512_set1_ps(rlfEmptyHeight);
    // As lowerTileRow adds the flat surface's 0 (a tip at -0 gives +0).
    rows.height = _mm512_set1_ps(float(tip.z) + Lanes<mcFlatProfile>::Height(shape, 0.0f));
    return stampRows(rows, shape, tip, window, radiusSquared, grid);
}

// The squared x offsets of the columns of the tile from tileColumn, as
// ColumnOffsets has them: infinite outside the window.
[[gnu::always_inline]] __attribute__((target("avx512f"))) inline __m512 tileColumnSquares(int tileColumn,
                                                                                         const mcCellWindow& window,
                                                                                         const StampGeometry& g)
{
    const __m512i column =
        _mm512_add_epi32(_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                         _mm512_set1_epi32(tileColumn));
    const __mmask16 inside = _mm512_cmpge_epi32_mask(column, _mm512_set1_epi32(window.firstColumn)) &
                             _mm512_cmple_epi32_mask(column, _mm512_set1_epi32(window.lastColumn));
    const __m512 dx = _mm512_sub_ps(
        _mm512_add_ps(_mm512_mul_ps(_mm512_cvtepi32_ps(column), _mm512_set1_ps(g.sizeX)), _mm512_set1_ps(g.originX)),
        _mm512_set1_ps(g.tipX));
    return _mm512_mask_mul_ps(_mm512_set1_ps(std::numeric_limits<float>::infinity()), inside, dx, dx);
}

// The squared y offsets of a stamp's rows from its tip, from the window's
// first row, as stampRows computes each; then infinite up to a whole number
// of groups of 16 (no such row is within any radius). Grows as wide tools
// need; kept per thread.
class RowOffsets {
public:
    // False when a row's lanes are not all computed exactly by the vector
    // loop (Lanes::Exact, asked as stampRows asks it): the stamp then goes
    // row by row.
    template <class Shape>
    [[gnu::always_inline]] __attribute__((target("avx512f"))) bool Fill(const mcCellWindow& window, float tipY,
                                                                          float sizeY, float originY,
                                                                          const StampGeometry& g, const Shape& shape)
    {
        const int count = window.lastRow - window.firstRow + 1;
        const int padded = (count + rlfTile::kEdge - 1) & ~(rlfTile::kEdge - 1);
        if (m_squares.size() < size_t(padded))
            m_squares.resize(size_t(padded));
        float* const squares = m_squares.data();
        const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        bool allNormal = true;
        for (int k = 0; k < padded; k += rlfTile::kEdge) {
            const __m512 row = _mm512_cvtepi32_ps(_mm512_add_epi32(lanes, _mm512_set1_epi32(window.firstRow + k)));
            const __m512 dy = _mm512_sub_ps(
                _mm512_add_ps(_mm512_mul_ps(row, _mm512_set1_ps(sizeY)), _mm512_set1_ps(originY)),
                _mm512_set1_ps(tipY));
            const __mmask16 inside = __mmask16(count - k >= rlfTile::kEdge ? 0xFFFFu : (1u << (count - k)) - 1u);
            const __m512 dy2 =
                _mm512_mask_mul_ps(_mm512_set1_ps(std::numeric_limits<float>::infinity()), inside, dy, dy);
            _mm512_storeu_ps(squares + k, dy2);
            allNormal = allNormal && _mm512_cmp_ps_mask(dy2, _mm512_set1_ps(FLT_MIN), _CMP_GE_OQ) == 0xFFFFu;
        }
        // Exact reads a normal offset only as normal: one answer for all.
        if (allNormal)
            return Lanes<Shape>::Exact(shape, FLT_MIN, true);
        // A row through the tip, or rows of cells finer than a float's
        // smallest normal: each row as stampRows asks.
        const int firstTile = window.firstColumn / rlfTile::kEdge;
        const int lastTile = window.lastColumn / rlfTile::kEdge;
        bool columnsZeroOrNormal = true;
        for (int tile = firstTile; tile <= lastTile; ++tile) {
            const __m512 dx2 = tileColumnSquares(tile * rlfTile::kEdge, window, g);
            columnsZeroOrNormal = columnsZeroOrNormal && (_mm512_cmp_ps_mask(dx2, _mm512_setzero_ps(), _CMP_GT_OQ) &
                                                          _mm512_cmp_ps_mask(dx2, _mm512_set1_ps(FLT_MIN),
                                                                             _CMP_LT_OQ)) == 0;
        }
        bool exact = true;
        for (int k = 0; k < count; ++k)
            exact = exact && Lanes<Shape>::Exact(shape, squares[k], squares[k] >= FLT_MIN || columnsZeroOrNormal);
        return exact;
    }
    const float* Squares() const { return m_squares.data(); }

private:
    std::vector<float> m_squares;
};

// A stamp's tile rows as stampRows lowers them, but taken tile column by
// tile column: each column of tiles only over the rows where its bound
// admits a cell (its smallest squared x offset: where the bound plus a
// row's offset lies beyond the radius, so does every cell's sum), its
// squared x offsets held in a register from row to row. Every cell is
// lowered by its own lane with the same operations, so the order changes
// nothing; the only branches are the loops', where stampRows tests every
// tile of every row. Tiles without an array go cell by cell, as there.
template <class Shape>
__attribute__((target("avx512f"))) bool stampTileColumnsAvx512(ShapeRowsAvx512<Shape>& rows, const Shape& shape,
                                                               const mcCellWindow& window, const StampGeometry& g,
                                                               const float* dy2s, rlfRelief& grid)
{
    const int firstTile = window.firstColumn / rlfTile::kEdge;
    const int lastTile = window.lastColumn / rlfTile::kEdge;
    const int groups = (window.lastRow - window.firstRow + rlfTile::kEdge) / rlfTile::kEdge;
    const __m512 limit = _mm512_set1_ps(g.limit);
    bool changed = false;
    for (int tile = firstTile; tile <= lastTile; ++tile) {
        const int tileColumn = tile * rlfTile::kEdge;
        const __m512 dx2 = tileColumnSquares(tileColumn, window, g);
        // The first and last row the bound admits; the rows between admit
        // a cell too (the offsets fall towards the tip's row and rise
        // beyond it), and one that did not would lower nothing.
        const int a = std::max(window.firstColumn, tileColumn);
        const int b = std::min(window.lastColumn, tileColumn + rlfTile::kEdge - 1);
        const float offsetA = float(a) * g.sizeX + g.originX - g.tipX;
        const float offsetB = float(b) * g.sizeX + g.originX - g.tipX;
        const __m512 bound = _mm512_set1_ps(offsetB <= 0.0f   ? offsetB * offsetB
                                            : offsetA >= 0.0f ? offsetA * offsetA
                                                              : 0.0f);
        int first = std::numeric_limits<int>::max();
        int last = -1;
        for (int group = 0; group < groups; ++group) {
            const uint32_t admitted = _mm512_cmp_ps_mask(
                _mm512_add_ps(bound, _mm512_loadu_ps(dy2s + group * rlfTile::kEdge)), limit, _CMP_NGT_UQ);
            if (admitted != 0) {
                first = std::min(first, group * rlfTile::kEdge + std::countr_zero(admitted));
                last = group * rlfTile::kEdge + 31 - std::countl_zero(admitted);
            }
        }
        if (last < 0)
            continue;
        for (int row = window.firstRow + first; row <= window.firstRow + last;) {
            const int pieceLast = std::min(window.firstRow + last, row | (rlfTile::kEdge - 1));
            float* const cells = grid.TilesOfRow(row)[tile].cells.get();
            const float* const dy2 = dy2s + (row - window.firstRow);
            const int count = pieceLast - row + 1;
            if (cells != nullptr) {
                float* const rowCells = cells + (row & (rlfTile::kEdge - 1)) * rlfTile::kEdge;
                for (int k = 0; k < count; ++k)
                    rows.LowerWith(rowCells + k * rlfTile::kEdge, dx2, dy2[k], shape);
            } else {
                for (int k = 0; k < count; ++k)
                    if (lowerCells(grid, row + k, std::max(window.firstColumn, tileColumn),
                                   std::min(window.lastColumn, tileColumn + rlfTile::kEdge - 1), dy2[k], g, shape))
                        changed = true;
            }
            row = pieceLast + 1;
        }
    }
    return changed || rows.Any();
}

template <class Shape>
__attribute__((target("avx512f"))) bool stampShapeAvx512(const Shape& shape, const gePoint3& tip,
                                                         const mcCellWindow& window, double radiusSquared,
                                                         rlfRelief& grid)
{
    ShapeRowsAvx512<Shape> rows;
    rows.limit = _mm512_set1_ps(floatAtMost(radiusSquared));
    rows.empty = _mm512_set1_ps(rlfEmptyHeight);
    rows.tipZ = _mm512_set1_ps(float(tip.z));
    const StampGeometry geometry{grid.CellSizeX(), grid.OriginX(), float(tip.x), float(tip.z),
                                 floatAtMost(radiusSquared)};
    thread_local RowOffsets rowOffsets;
    if (!rowOffsets.Fill(window, float(tip.y), grid.CellSizeY(), grid.OriginY(), geometry, shape))
        return stampRows(rows, shape, tip, window, radiusSquared, grid);
    return stampTileColumnsAvx512(rows, shape, window, geometry, rowOffsets.Squares(), grid);
}

// --- Sweeps ----------------------------------------------------------------
//
// A level run of stamps along X lowers every cell it covers to one height, so
// each cell needs one visit, not one per stamp over it. Per row of the run
// the stamps' chords (the columns each stamp's distance test admits, with the
// same float arithmetic) are one run of columns; where the chords are wide
// beside the step between tips they overlap, and their union runs from the
// leftmost stamp's chord to the rightmost's; the few rows near the tool's
// edge take every stamp's chord. A stamp counts as changing when a cell of
// its disc is not empty and not below the height before the run: earlier
// stamps of the run only bring cells to that same height, which still
// counts, so the cells as they were decide it.

// Positions are swept only while their float errors stay far below a cell:
// beyond this many cells from the origin the run is stamped.
constexpr double kSweepCellBound = 1u << 16;

inline float offsetSquared(int index, float size, float origin, float tip)
{
    const float d = float(index) * size + origin - tip;
    return d * d;
}

// The index first .. last nearest to the tip along one axis: the smallest
// squared offset (the offsets grow away from the tip both ways).
int nearestIndex(float tip, int first, int last, float size, float origin)
{
    const float position = (tip - origin) / size;
    int index = first;
    if (position >= float(last))
        index = last;
    else if (position > float(first))
        index = std::min(last, int(position + 0.5f));
    while (index < last && offsetSquared(index + 1, size, origin, tip) < offsetSquared(index, size, origin, tip))
        ++index;
    while (index > first && offsetSquared(index - 1, size, origin, tip) < offsetSquared(index, size, origin, tip))
        --index;
    return index;
}

// The columns first .. last of a row (squared offset dy2 from the tip) that
// the stamp's distance test admits: lo .. hi, empty when lo > hi. They are
// one run round the column nearest the tip.
void chordOfRow(float tipX, float dy2, int first, int last, const StampGeometry& g, int& lo, int& hi)
{
    lo = 1;
    hi = 0;
    if (last < first || dy2 > g.limit)
        return;
    const auto within = [&](int column) { return offsetSquared(column, g.sizeX, g.originX, tipX) + dy2 <= g.limit; };
    const int nearest = nearestIndex(tipX, first, last, g.sizeX, g.originX);
    if (!within(nearest))
        return;
    // Start from the chord's estimated ends, then settle on the test's own.
    const float position = (tipX - g.originX) / g.sizeX;
    const float half = std::sqrt(g.limit - dy2) / g.sizeX;
    const float left = position - half;
    int l = left <= float(first) ? first : left >= float(nearest) ? nearest : int(left);
    while (l > first && within(l - 1))
        --l;
    while (!within(l))
        ++l;
    const float right = position + half;
    int h = right >= float(last) ? last : right <= float(nearest) ? nearest : std::min(last, int(right) + 1);
    while (h < last && within(h + 1))
        ++h;
    while (!within(h))
        --h;
    lo = l;
    hi = h;
}

// Lowers the cells first .. last of a row to the height where they are not
// empty and not below it, as the stamp loop does each (a tile without an
// array cell by cell, so that only a change gives it one).
#define MC_SWEEP_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
MC_SWEEP_CLONES void lowerRowToHeight(rlfRelief& grid, int row, int first, int last, float height)
{
    rlfTile* const rowTiles = grid.TilesOfRow(row);
    const int rowInTile = (row & (rlfTile::kEdge - 1)) * rlfTile::kEdge;
    for (int tile = first / rlfTile::kEdge; tile <= last / rlfTile::kEdge; ++tile) {
        const int tileColumn = tile * rlfTile::kEdge;
        const int a = std::max(first, tileColumn) - tileColumn;
        const int b = std::min(last, tileColumn + rlfTile::kEdge - 1) - tileColumn;
        float* const cells = rowTiles[tile].cells.get();
        if (cells == nullptr) {
            for (int k = a; k <= b; ++k)
                grid.LowerCellWithoutNotice(tileColumn + k, row, height);
            continue;
        }
        float* const rowCells = cells + rowInTile;
#pragma GCC unroll 1
        for (int k = 0; k < rlfTile::kEdge; ++k) {
            const float current = rowCells[k];
            const bool lower = (k >= a) & (k <= b) & (current != rlfEmptyHeight) & !(current < height);
            rowCells[k] = lower ? height : current;
        }
    }
}
#undef MC_SWEEP_CLONES

// Whether a cell of the columns first .. last of the row is not empty and not
// below the height.
bool anyReached(const rlfRelief& grid, int row, int first, int last, float height)
{
    for (int column = first; column <= last; ++column) {
        const float current = grid.GetHeightAt(column, row);
        if (current != rlfEmptyHeight && !(current < height))
            return true;
    }
    return false;
}

// A run's rows and the grid's spacing and origin, as both sweeps read them
// from the run's first stamp.
struct RunFrame {
    float tipY;
    int firstRow;
    int lastRow;
    float sizeX;
    float sizeY;
    float originX;
    float originY;
};

RunFrame runFrame(const mcSweepStamp& first, const rlfRelief& grid)
{
    return {float(first.tip.y), first.window.firstRow, first.window.lastRow, grid.CellSizeX(), grid.CellSizeY(),
            grid.OriginX(), grid.OriginY()};
}

// The level run along X, or false when the stamps are not one.
bool sweepLevelAlongX(std::span<const mcSweepStamp> stamps, double radiusSquared, const mcCellWindow& block,
                      rlfRelief& grid, uint8_t* changed)
{
    const size_t count = stamps.size();
    if (count < 2)
        return false;
    const auto [tipY, firstRow, lastRow, sizeX, sizeY, originX, originY] = runFrame(stamps[0], grid);
    const float tipZ = float(stamps[0].tip.z);
    // The largest magnitude the float offsets meet, in cells.
    double reach = std::max({std::fabs(double(originX)) / sizeX,
                             std::fabs(double(originX) + double(grid.Columns()) * sizeX) / sizeX,
                             std::fabs(double(originY)) / sizeY,
                             std::fabs(double(originY) + double(grid.Rows()) * sizeY) / sizeY,
                             std::fabs(double(tipY)) / sizeY});
    float gap = 0;
    int direction = 0;
    for (size_t k = 0; k < count; ++k) {
        const mcSweepStamp& stamp = stamps[k];
        if (float(stamp.tip.y) != tipY || float(stamp.tip.z) != tipZ || stamp.window.firstRow != firstRow ||
            stamp.window.lastRow != lastRow)
            return false;
        const float x = float(stamp.tip.x);
        reach = std::max(reach, std::fabs(double(x)) / sizeX);
        if (k > 0) {
            const float step = x - float(stamps[k - 1].tip.x);
            const int sign = step > 0 ? 1 : step < 0 ? -1 : 0;
            if (sign != 0 && direction != 0 && sign != direction)
                return false;
            if (sign != 0)
                direction = sign;
            gap = std::max(gap, std::fabs(step));
        }
    }
    // Not a number anywhere fails this too.
    if (!(reach < kSweepCellBound) || !(std::fabs(double(tipZ)) < 1.0e30))
        return false;

    const StampGeometry g{sizeX, originX, 0.0f, tipZ, floatAtMost(radiusSquared)};
    const float height = tipZ + Lanes<mcFlatProfile>::Height(mcFlatProfile{}, 0.0f);
    const int rowFirst = std::max(firstRow, block.firstRow);
    const int rowLast = std::min(lastRow, block.lastRow);
    if (rowLast < rowFirst)
        return true;
    // Copied in by name: clang 14 lets no lambda capture a structured binding.
    const auto rowOffsetSquared = [sizeY = sizeY, originY = originY, tipY = tipY](int row) {
        return offsetSquared(row, sizeY, originY, tipY);
    };

    // Which stamps change a cell, from the cells as they are: first the cell
    // nearest the tip, which decides nearly every stamp, then the whole disc.
    const int nearestRow = nearestIndex(tipY, rowFirst, rowLast, sizeY, originY);
    const float nearestDy2 = rowOffsetSquared(nearestRow);
    for (size_t k = 0; k < count; ++k) {
        // A stamp found to change cells in another block of the run (its
        // flags are shared, only ever set) needs no second look here.
        if (std::atomic_ref<uint8_t>(changed[k]).load(std::memory_order_relaxed) != 0)
            continue;
        const mcSweepStamp& stamp = stamps[k];
        const int columnFirst = std::max(stamp.window.firstColumn, block.firstColumn);
        const int columnLast = std::min(stamp.window.lastColumn, block.lastColumn);
        if (columnLast < columnFirst)
            continue;
        const float tipX = float(stamp.tip.x);
        bool reached = false;
        const int nearestColumn = nearestIndex(tipX, columnFirst, columnLast, sizeX, originX);
        if (offsetSquared(nearestColumn, sizeX, originX, tipX) + nearestDy2 <= g.limit)
            reached = anyReached(grid, nearestRow, nearestColumn, nearestColumn, height);
        for (int row = rowFirst; row <= rowLast && !reached; ++row) {
            int lo = 0;
            int hi = 0;
            chordOfRow(tipX, rowOffsetSquared(row), columnFirst, columnLast, g, lo, hi);
            reached = lo <= hi && anyReached(grid, row, lo, hi, height);
        }
        if (reached)
            std::atomic_ref<uint8_t>(changed[k]).store(1, std::memory_order_relaxed);
    }

    // The cells, row by row. A row is wide when the chords of a disc shrunk
    // by the float errors still overlap from tip to tip (squared, with room
    // for a quarter cell).
    const size_t leftmost = direction < 0 ? count - 1 : 0;
    const size_t rightmost = count - 1 - leftmost;
    const double error = 8.0 * std::sqrt(radiusSquared) * (reach * sizeX * 0x1p-20);
    const double wideEnough = std::pow(0.5 * double(gap) + 0.25 * double(sizeX), 2.0) + error;
    for (int row = rowFirst; row <= rowLast; ++row) {
        const float dy2 = rowOffsetSquared(row);
        if (dy2 > g.limit)
            continue;
        if (double(g.limit) - double(dy2) >= wideEnough) {
            int leftLo = 0;
            int leftHi = 0;
            int rightLo = 0;
            int rightHi = 0;
            const mcCellWindow& leftWindow = stamps[leftmost].window;
            const mcCellWindow& rightWindow = stamps[rightmost].window;
            chordOfRow(float(stamps[leftmost].tip.x), dy2, leftWindow.firstColumn, leftWindow.lastColumn, g, leftLo,
                       leftHi);
            chordOfRow(float(stamps[rightmost].tip.x), dy2, rightWindow.firstColumn, rightWindow.lastColumn, g,
                       rightLo, rightHi);
            if (leftLo <= leftHi && rightLo <= rightHi) {
                const int first = std::max(leftLo, block.firstColumn);
                const int last = std::min(rightHi, block.lastColumn);
                if (first <= last)
                    lowerRowToHeight(grid, row, first, last, height);
                continue;
            }
        }
        for (size_t k = 0; k < count; ++k) {
            const mcSweepStamp& stamp = stamps[k];
            int lo = 0;
            int hi = 0;
            chordOfRow(float(stamp.tip.x), dy2, std::max(stamp.window.firstColumn, block.firstColumn),
                       std::min(stamp.window.lastColumn, block.lastColumn), g, lo, hi);
            if (lo <= hi)
                lowerRowToHeight(grid, row, lo, hi, height);
        }
    }
    return true;
}

const bool kHasAvx512 = __builtin_cpu_supports("avx512f");

// Whether the loops written for AVX-512 are taken where the processor has
// it; tests turn them off to try the loops of every other processor.
std::atomic<bool> g_avx512Loops{true};

bool avx512Loops() { return kHasAvx512 && g_avx512Loops.load(std::memory_order_relaxed); }

// A run along X whose height changes steadily (never up and down) at most
// this many stamps long is swept with one register pair per quantity.
constexpr int kVaryingStamps = 32;

// A varying run along X, its stamps ordered by X (sorted index i; the run's
// own index k is i, or count - 1 - i when the tips go towards -X). A cell's
// stamps are one stretch of them, as the offsets grow away from the tips both
// ways; lowered by all of them in turn it ends at the lower height of the
// stretch's two ends, and a stamp of the stretch counts as changing it when
// the cell is not empty and not below the stamp's height after the run's
// earlier stamps: with heights that fall, the stretch's stamps whose height
// is at most the cell's own (or all when it is not a number); with heights
// that rise, the stretch's first stamp and those after it at its height, if
// its height is at most the cell's.
struct VaryingRun {
    int count = 0;
    bool towardsX = true;
    bool heightsFall = true;
    alignas(64) float tipX[kVaryingStamps] = {};
    alignas(64) float height[kVaryingStamps] = {};
    // By the run's own index: its height (below everything past the run),
    // and the last stamp at that height.
    alignas(64) float heightOf[kVaryingStamps] = {};
    alignas(64) int32_t levelEnd[kVaryingStamps] = {};

    int RunIndex(int sorted) const { return towardsX ? sorted : count - 1 - sorted; }
};

// One cell the sure way: the stamps over it found one by one, then lowered
// in the run's order as the stamps would (through the grid for a tile without
// an array, so that only a change gives it one; in the row's array
// otherwise).
void sweepCellInTurn(const VaryingRun& run, rlfRelief& grid, float* rowCells, int column, int row, float dy2,
                     const StampGeometry& g, uint32_t& changes)
{
    const float centre = float(column) * g.sizeX + g.originX;
    int first = -1;
    int last = -1;
    for (int i = 0; i < run.count; ++i) {
        const float dx = centre - run.tipX[i];
        if (dx * dx + dy2 <= g.limit) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first < 0)
        return;
    const int a = std::min(run.RunIndex(first), run.RunIndex(last));
    const int b = std::max(run.RunIndex(first), run.RunIndex(last));
    if (rowCells == nullptr) {
        for (int k = a; k <= b; ++k)
            if (grid.LowerCellWithoutNotice(column, row, run.heightOf[k]))
                changes |= 1u << k;
        return;
    }
    float& cell = rowCells[column & (rlfTile::kEdge - 1)];
    for (int k = a; k <= b; ++k)
        if (cell != rlfEmptyHeight && !(cell < run.heightOf[k])) {
            changes |= 1u << k;
            cell = run.heightOf[k];
        }
}

// A varying run as the row sweep reads it, in registers: its tips, heights
// and level ends, and the constants the lanes compare with, loaded once per
// run.
struct VaryingLanes {
    __m512 tipLow, tipHigh;
    __m512 heightLow, heightHigh;
    __m512 runHeightLow, runHeightHigh;
    __m512i levelLow, levelHigh;
    __m512 limit, empty, lastPosition;
    __m512i lanes, zero, lastIndex, one, allBits, thirtyOne;
    // The first tip, and the sorted stamps per unit along X from it.
    float x0, perStep;
};

[[gnu::always_inline]] __attribute__((target("avx512f"))) inline VaryingLanes varyingLanes(const VaryingRun& run,
                                                                                         const StampGeometry& g)
{
    const int count = run.count;
    VaryingLanes v;
    v.x0 = run.tipX[0];
    v.perStep = float(count - 1) / (run.tipX[count - 1] - v.x0);
    v.tipLow = _mm512_load_ps(run.tipX);
    v.tipHigh = _mm512_load_ps(run.tipX + 16);
    v.heightLow = _mm512_load_ps(run.height);
    v.heightHigh = _mm512_load_ps(run.height + 16);
    v.runHeightLow = _mm512_load_ps(run.heightOf);
    v.runHeightHigh = _mm512_load_ps(run.heightOf + 16);
    v.levelLow = _mm512_load_si512(run.levelEnd);
    v.levelHigh = _mm512_load_si512(run.levelEnd + 16);
    v.limit = _mm512_set1_ps(g.limit);
    v.empty = _mm512_set1_ps(rlfEmptyHeight);
    v.lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    v.zero = _mm512_setzero_si512();
    v.lastIndex = _mm512_set1_epi32(count - 1);
    v.one = _mm512_set1_epi32(1);
    v.allBits = _mm512_set1_epi32(-1);
    v.thirtyOne = _mm512_set1_epi32(31);
    v.lastPosition = _mm512_set1_ps(float(count - 1));
    return v;
}

// The squared distance along X from each lane's cell centre to the tip of
// its sorted stamp index.
[[gnu::always_inline]] __attribute__((target("avx512f"))) inline __m512 squareTo(const VaryingLanes& v, __m512 centre,
                                                                               __m512i index)
{
    return _mm512_mul_ps(_mm512_sub_ps(centre, _mm512_permutex2var_ps(v.tipLow, index, v.tipHigh)),
                         _mm512_sub_ps(centre, _mm512_permutex2var_ps(v.tipLow, index, v.tipHigh)));
}

// The lanes whose cell the stamp of the sorted index reaches.
[[gnu::always_inline]] __attribute__((target("avx512f"))) inline __mmask16 within(const VaryingLanes& v, __m512 centre,
                                                                                __m512 rowSquare, __m512i index)
{
    return _mm512_cmp_ps_mask(_mm512_add_ps(squareTo(v, centre, index), rowSquare), v.limit, _CMP_LE_OQ);
}

// A position among the sorted stamps as an index, held to the run.
[[gnu::always_inline]] __attribute__((target("avx512f"))) inline __m512i toIndex(const VaryingLanes& v,
                                                                               __m512 position)
{
    return _mm512_cvttps_epi32(_mm512_min_ps(_mm512_max_ps(position, _mm512_setzero_ps()), v.lastPosition));
}

// The columns of one row the lanes look at: about from the leftmost stamp's
// chord (half wide) to the rightmost's, a cell wider, inside the span; then
// settled on the outer stamps' own distance test: a cell short of the
// leftmost tip that it does not reach, none of the others reaches either
// (the offsets grow away from the tips). Lanes of such cells are never
// sure, and cost the tiles at both ends of nearly every row a search for
// their nearest tip.
[[gnu::always_inline]] inline void varyingRowColumns(const VaryingRun& run, const StampGeometry& g, float dy2,
                                                     float half, int spanFirst, int spanLast, int& first, int& last)
{
    const float leftX = run.tipX[0];
    const float rightX = run.tipX[run.count - 1];
    const float left = (leftX - half - g.originX) / g.sizeX - 1.0f;
    const float right = (rightX + half - g.originX) / g.sizeX + 1.0f;
    first = left <= float(spanFirst) ? spanFirst : left >= float(spanLast) ? spanLast + 1 : int(left);
    last = right >= float(spanLast) ? spanLast : right <= float(spanFirst) ? spanFirst - 1 : int(right);
    const auto centreOf = [&g](int column) { return float(column) * g.sizeX + g.originX; };
    const auto reaches = [&](int column, float tipX) {
        const float d = centreOf(column) - tipX;
        return d * d + dy2 <= g.limit;
    };
    int settled = first;
    while (settled <= last && centreOf(settled) < leftX && !reaches(settled, leftX))
        ++settled;
    if (settled <= last && reaches(settled, leftX))
        first = settled;
    settled = last;
    while (settled >= first && centreOf(settled) > rightX && !reaches(settled, rightX))
        --settled;
    if (settled >= first && reaches(settled, rightX))
        last = settled;
}

// Every stamp counts a change already: only the heights are left, the
// stretch's lowest, that of its end where the tips' heights end low
// (lowAtHigh: at the last tip along X). That end alone is estimated and
// confirmed (its stamp reaches the cell, the next beyond it does not): a
// cell's stamps are one stretch. Lowers the sure lanes; answers them.
[[gnu::always_inline]] __attribute__((target("avx512f"))) inline __mmask16 lowerToStretchEnd(
    const VaryingLanes& v, bool lowAtHigh, float* rowCells, __m512 centre, __m512 fromFirst, float half,
    __m512 rowSquare, __mmask16 inSpan)
{
    const __m512 edge = lowAtHigh ? _mm512_add_ps(fromFirst, _mm512_set1_ps(half))
                                  : _mm512_sub_ps(fromFirst, _mm512_set1_ps(half));
    const __m512 scaled = _mm512_mul_ps(edge, _mm512_set1_ps(v.perStep));
    const __m512i end = lowAtHigh
                            ? toIndex(v, _mm512_roundscale_ps(scaled, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC))
                            : toIndex(v, _mm512_roundscale_ps(scaled, _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC));
    const __mmask16 endOfRun = _mm512_cmpeq_epi32_mask(end, lowAtHigh ? v.lastIndex : v.zero);
    const __m512i past = lowAtHigh ? _mm512_add_epi32(end, v.one) : _mm512_sub_epi32(end, v.one);
    const __mmask16 sure = __mmask16(inSpan & within(v, centre, rowSquare, end) &
                                     (endOfRun | __mmask16(~within(v, centre, rowSquare, past))));
    const __m512 target = _mm512_permutex2var_ps(v.heightLow, end, v.heightHigh);
    const __m512 current = _mm512_loadu_ps(rowCells);
    const __mmask16 lower = __mmask16(sure & _mm512_cmp_ps_mask(current, v.empty, _CMP_NEQ_UQ) &
                                      _mm512_cmp_ps_mask(current, target, _CMP_NLT_UQ));
    _mm512_mask_storeu_ps(rowCells, lower, target);
    return sure;
}

// The stretch's sorted ends estimated and confirmed per lane; the sure lanes
// lowered to the stretch's lowest, and the stamps that count a change there
// (by the run's own index) added to found. Answers the sure lanes.
[[gnu::always_inline]] __attribute__((target("avx512f"))) inline __mmask16 lowerStretches(
    const VaryingLanes& v, const VaryingRun& run, float* rowCells, __m512 centre, __m512 fromFirst, float half,
    __m512 rowSquare, __mmask16 inSpan, __m512i& found)
{
    const __m512i low = toIndex(v, _mm512_roundscale_ps(_mm512_mul_ps(_mm512_sub_ps(fromFirst, _mm512_set1_ps(half)),
                                                                      _mm512_set1_ps(v.perStep)),
                                                        _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC));
    const __m512i high = toIndex(v, _mm512_roundscale_ps(_mm512_mul_ps(_mm512_add_ps(fromFirst, _mm512_set1_ps(half)),
                                                                       _mm512_set1_ps(v.perStep)),
                                                         _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
    const __mmask16 lowFirst = _mm512_cmpeq_epi32_mask(low, v.zero);
    const __mmask16 highLast = _mm512_cmpeq_epi32_mask(high, v.lastIndex);
    const __mmask16 lowSure = within(v, centre, rowSquare, low) &
                              (lowFirst | __mmask16(~within(v, centre, rowSquare, _mm512_sub_epi32(low, v.one))));
    const __mmask16 highSure = within(v, centre, rowSquare, high) &
                               (highLast | __mmask16(~within(v, centre, rowSquare, _mm512_add_epi32(high, v.one))));
    const __mmask16 sure = __mmask16(inSpan & lowSure & highSure);
    const __m512 heightAtLow = _mm512_permutex2var_ps(v.heightLow, low, v.heightHigh);
    const __m512 heightAtHigh = _mm512_permutex2var_ps(v.heightLow, high, v.heightHigh);
    const __m512 target = _mm512_min_ps(heightAtLow, heightAtHigh);
    const __m512 current = _mm512_loadu_ps(rowCells);
    const __mmask16 notEmpty = _mm512_cmp_ps_mask(current, v.empty, _CMP_NEQ_UQ);
    const __mmask16 lower = __mmask16(sure & notEmpty & _mm512_cmp_ps_mask(current, target, _CMP_NLT_UQ));
    _mm512_mask_storeu_ps(rowCells, lower, target);
    // The stamps that count a change, by the run's own index.
    const bool towards = run.towardsX;
    const __m512i firstStamp = towards ? low : _mm512_sub_epi32(v.lastIndex, high);
    const __m512i lastStamp = towards ? high : _mm512_sub_epi32(v.lastIndex, low);
    const __m512 heightFirst = towards ? heightAtLow : heightAtHigh;
    const __m512 heightLast = towards ? heightAtHigh : heightAtLow;
    const __mmask16 reachesFirst = __mmask16(sure & notEmpty & _mm512_cmp_ps_mask(current, heightFirst, _CMP_NLT_UQ));
    __m512i endStamp = lastStamp;
    __mmask16 partly = 0;
    if (run.heightsFall) {
        // Reached at the first stamp: at every one after it too.
        partly = __mmask16(sure & notEmpty & ~reachesFirst & _mm512_cmp_ps_mask(current, heightLast, _CMP_NLT_UQ));
    } else {
        endStamp = _mm512_min_epi32(lastStamp, _mm512_permutex2var_epi32(v.levelLow, firstStamp, v.levelHigh));
    }
    const __m512i bits = _mm512_and_si512(_mm512_sllv_epi32(v.allBits, firstStamp),
                                          _mm512_srlv_epi32(v.allBits, _mm512_sub_epi32(v.thirtyOne, endStamp)));
    found = _mm512_mask_or_epi32(found, reachesFirst, found, bits);
    if (partly != 0) {
        // Falling heights that reach the cell from some stamp of the
        // stretch on: the first stamp of the run not above the cell,
        // found by halving (past the run nothing is above it).
        __m512i above = v.zero;
        for (int step = 16; step >= 1; step >>= 1) {
            const __m512i probe = _mm512_add_epi32(above, _mm512_set1_epi32(step - 1));
            const __m512 probed = _mm512_permutex2var_ps(v.runHeightLow, probe, v.runHeightHigh);
            above = _mm512_mask_add_epi32(above, _mm512_cmp_ps_mask(probed, current, _CMP_GT_OQ), above,
                                          _mm512_set1_epi32(step));
        }
        const __m512i from = _mm512_max_epi32(firstStamp, above);
        const __m512i partBits = _mm512_and_si512(_mm512_sllv_epi32(v.allBits, from),
                                                  _mm512_srlv_epi32(v.allBits, _mm512_sub_epi32(v.thirtyOne, lastStamp)));
        found = _mm512_mask_or_epi32(found, partly, found, partBits);
    }
    return sure;
}

// Of the unsure lanes, those left once the cells no stamp reaches are
// dropped: no stamp reaches a cell whose nearest tip does not.
[[gnu::always_inline]] __attribute__((target("avx512f"))) inline __mmask16 stillUnsure(
    const VaryingLanes& v, __m512 centre, __m512 fromFirst, __m512 rowSquare, __mmask16 unsure)
{
    if (unsure == 0)
        return unsure;
    const __m512i nearest = toIndex(v, _mm512_roundscale_ps(_mm512_mul_ps(fromFirst, _mm512_set1_ps(v.perStep)),
                                                            _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
    const __m512 atNearest = squareTo(v, centre, nearest);
    const __mmask16 belowOrFirst =
        __mmask16(_mm512_cmpeq_epi32_mask(nearest, v.zero) |
                  _mm512_cmp_ps_mask(atNearest, squareTo(v, centre, _mm512_sub_epi32(nearest, v.one)), _CMP_LE_OQ));
    const __mmask16 aboveOrLast =
        __mmask16(_mm512_cmpeq_epi32_mask(nearest, v.lastIndex) |
                  _mm512_cmp_ps_mask(atNearest, squareTo(v, centre, _mm512_add_epi32(nearest, v.one)), _CMP_LE_OQ));
    const __mmask16 beyond = _mm512_cmp_ps_mask(_mm512_add_ps(atNearest, rowSquare), v.limit, _CMP_NLE_UQ);
    return __mmask16(unsure & ~(belowOrFirst & aboveOrLast & beyond));
}

// The columns first .. last of one row of a varying run: per lane the
// stretch of stamps estimated from the tips' spacing and confirmed by the
// stamps' own distance test at its ends and just beyond; lanes where that
// fails go the sure way.
__attribute__((target("avx512f"))) uint32_t sweepRowsVarying(const VaryingRun& run, rlfRelief& grid, int rowFirst,
                                                             int rowLast, float tipY, float sizeY, float originY,
                                                             const StampGeometry& g, int spanFirst, int spanLast)
{
    const VaryingLanes v = varyingLanes(run, g);
    uint32_t changes = 0;
    const uint32_t everyStamp = run.count == 32 ? ~0u : (1u << run.count) - 1;
    // Whether the heights, in the order of the tips along X, end low at the
    // last tip (a cell's stretch of stamps then ends at its lowest).
    const bool lowAtHigh = run.towardsX == run.heightsFall;
    // The rows from the one nearest the tips outwards, one side and the
    // other in turn: the chords are widest there, and of the rows at the
    // tool's two sides those that the cuts before did not reach come early,
    // so the changes are found within a few rows and the rest have none left
    // to find.
    const int tipRow = nearestIndex(tipY, rowFirst, rowLast, sizeY, originY);
    const int turns = 2 * std::max(tipRow - rowFirst, rowLast - tipRow) + 1;
    for (int turn = 0; turn < turns; ++turn) {
        const int away = (turn + 1) / 2;
        const int row = turn % 2 == 1 ? tipRow + away : tipRow - away;
        if (row < rowFirst || row > rowLast)
            continue;
        const float dy2 = offsetSquared(row, sizeY, originY, tipY);
        if (dy2 > g.limit)
            continue;
        const float half = std::sqrt(g.limit - dy2);
        int first = 0;
        int last = 0;
        varyingRowColumns(run, g, dy2, half, spanFirst, spanLast, first, last);
        const __m512 rowSquare = _mm512_set1_ps(dy2);
        const bool allFound = changes == everyStamp;
        // The changes found along the row, lane by lane.
        __m512i found = v.zero;
        rlfTile* const rowTiles = grid.TilesOfRow(row);
        const int rowInTile = (row & (rlfTile::kEdge - 1)) * rlfTile::kEdge;
        for (int tile = first / rlfTile::kEdge; first <= last && tile <= last / rlfTile::kEdge; ++tile) {
            const int tileColumn = tile * rlfTile::kEdge;
            const int a = std::max(first, tileColumn) - tileColumn;
            const int b = std::min(last, tileColumn + rlfTile::kEdge - 1) - tileColumn;
            float* const cells = rowTiles[tile].cells.get();
            if (cells == nullptr) {
                for (int k = a; k <= b; ++k)
                    sweepCellInTurn(run, grid, nullptr, tileColumn + k, row, dy2, g, changes);
                continue;
            }
            float* const rowCells = cells + rowInTile;
            const __mmask16 inSpan = __mmask16((0xFFFFu << a) & (0xFFFFu >> (15 - b)));
            const __m512 centre = _mm512_add_ps(
                _mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_add_epi32(v.lanes, _mm512_set1_epi32(tileColumn))),
                              _mm512_set1_ps(g.sizeX)),
                _mm512_set1_ps(g.originX));
            const __m512 fromFirst = _mm512_sub_ps(centre, _mm512_set1_ps(v.x0));
            const __mmask16 sure =
                allFound ? lowerToStretchEnd(v, lowAtHigh, rowCells, centre, fromFirst, half, rowSquare, inSpan)
                         : lowerStretches(v, run, rowCells, centre, fromFirst, half, rowSquare, inSpan, found);
            const __mmask16 unsure = stillUnsure(v, centre, fromFirst, rowSquare, __mmask16(inSpan & ~sure));
            if (unsure != 0)
                for (int k = a; k <= b; ++k)
                    if ((unsure >> k) & 1)
                        sweepCellInTurn(run, grid, rowCells, tileColumn + k, row, dy2, g, changes);
        }
        changes |= uint32_t(_mm512_reduce_or_epi32(found));
    }
    return changes;
}

// The varying run along X, or false when the stamps are not one.
bool sweepVaryingAlongX(std::span<const mcSweepStamp> stamps, double radiusSquared, const mcCellWindow& block,
                        rlfRelief& grid, uint8_t* changed)
{
    const int count = int(stamps.size());
    if (count < 3 || count > kVaryingStamps || !avx512Loops())
        return false;
    VaryingRun run;
    run.count = count;
    const auto [tipY, firstRow, lastRow, sizeX, sizeY, originX, originY] = runFrame(stamps[0], grid);
    run.towardsX = float(stamps[1].tip.x) > float(stamps[0].tip.x);
    bool falls = true;
    bool rises = true;
    int columnFirst = std::numeric_limits<int>::max();
    int columnLast = -1;
    for (int k = 0; k < count; ++k) {
        const mcSweepStamp& stamp = stamps[size_t(k)];
        if (float(stamp.tip.y) != tipY || stamp.window.firstRow != firstRow || stamp.window.lastRow != lastRow)
            return false;
        const float x = float(stamp.tip.x);
        const float z = float(stamp.tip.z);
        if (!(std::fabs(double(x)) < kSweepCellBound * sizeX) || !(std::fabs(double(z)) < 1.0e30))
            return false;
        run.heightOf[k] = z + Lanes<mcFlatProfile>::Height(mcFlatProfile{}, 0.0f);
        run.tipX[run.RunIndex(k)] = x;
        run.height[run.RunIndex(k)] = run.heightOf[k];
        if (k > 0) {
            const float before = float(stamps[size_t(k) - 1].tip.x);
            if (run.towardsX ? !(x > before) : !(x < before))
                return false;  // the tips must run one way, none twice
            falls = falls && run.heightOf[k] <= run.heightOf[k - 1];
            rises = rises && run.heightOf[k] >= run.heightOf[k - 1];
        }
        columnFirst = std::min(columnFirst, stamp.window.firstColumn);
        columnLast = std::max(columnLast, stamp.window.lastColumn);
    }
    if (!falls && !rises)
        return false;
    for (int k = count; k < kVaryingStamps; ++k)
        run.heightOf[k] = -std::numeric_limits<float>::infinity();
    run.heightsFall = falls;
    for (int k = count - 1; k >= 0; --k)
        run.levelEnd[k] = k + 1 < count && run.heightOf[k + 1] == run.heightOf[k] ? run.levelEnd[k + 1] : k;
    if (!(std::fabs(double(tipY)) < kSweepCellBound * sizeY) ||
        !(std::fabs(double(originX)) < kSweepCellBound * sizeX) ||
        !(std::fabs(double(originY)) < kSweepCellBound * sizeY))
        return false;

    const StampGeometry g{sizeX, originX, 0.0f, 0.0f, floatAtMost(radiusSquared)};
    const int rowFirst = std::max(firstRow, block.firstRow);
    const int rowLast = std::min(lastRow, block.lastRow);
    const int spanFirst = std::max(columnFirst, block.firstColumn);
    const int spanLast = std::min(columnLast, block.lastColumn);
    if (spanFirst > spanLast || rowFirst > rowLast)
        return true;
    const uint32_t changes =
        sweepRowsVarying(run, grid, rowFirst, rowLast, tipY, sizeY, originY, g, spanFirst, spanLast);
    for (int k = 0; k < count; ++k)
        if ((changes >> k) & 1)
            std::atomic_ref<uint8_t>(changed[k]).store(1, std::memory_order_relaxed);
    return true;
}

// A band row: what is the row's (its offset from the band's start, times
// each component of the move) is taken once, and each cell's terms by the
// same products and sums in the same order as bandCellHeight takes them.
struct BandRow {
    const mcDetail::BandCells& band;
    const mcProfileTable& table;
    float sizeX;
    float originX;
    float rowAlong;
    float rowCross;

    BandRow(const mcDetail::BandCells& b, const mcProfileTable& t, const rlfRelief& grid, float centreY)
        : band(b), table(t), sizeX(grid.CellSizeX()), originX(grid.OriginX()), rowAlong((centreY - b.startY) * b.moveY),
          rowCross((centreY - b.startY) * b.moveX)
    {
    }
    bool operator()(int column, float& height) const
    {
        const float wx = (float(column) * sizeX + originX) - band.startX;
        const float along = wx * band.moveX + rowAlong;
        float q = -1.0f;
        if (along > 0 && along < band.length2) {
            const float cross = wx * band.moveY - rowCross;
            q = cross * cross / band.length2;
        }
        const bool inside = !(q < 0 || q > band.radius2);
        height = band.z + table.Evaluate(utFastSqrt(inside ? q : 0.0f));
        return inside;
    }
};

// The band row with AVX-512, one tile row piece a register: the cells'
// terms lane by lane, the squared distance of a cell not cut set to 0, the
// table root and lookup as WideHeight reads them, and the tests of
// lowerRowSpan as one chain of mask compares. A piece where a cut cell's
// squared distance is neither 0 nor a normal float (where the table root
// and the rounded root could differ) goes cell by cell.
__attribute__((target("avx512f"))) bool lowerBandRowAvx512(rlfRelief& grid, int row, int first, int last,
                                                           const BandRow& cell)
{
    const mcDetail::BandCells& band = cell.band;
    const mcTableProfile shape{cell.table};
    const __m512 sizeX = _mm512_set1_ps(cell.sizeX);
    const __m512 originX = _mm512_set1_ps(cell.originX);
    const __m512 startX = _mm512_set1_ps(band.startX);
    const __m512 moveX = _mm512_set1_ps(band.moveX);
    const __m512 moveY = _mm512_set1_ps(band.moveY);
    const __m512 rowAlong = _mm512_set1_ps(cell.rowAlong);
    const __m512 rowCross = _mm512_set1_ps(cell.rowCross);
    const __m512 length2 = _mm512_set1_ps(band.length2);
    const __m512 radius2 = _mm512_set1_ps(band.radius2);
    const __m512 z = _mm512_set1_ps(band.z);
    const __m512 empty = _mm512_set1_ps(rlfEmptyHeight);
    const __m512 zero = _mm512_setzero_ps();
    const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    static_assert(rlfTile::kEdge == 16);
    bool lowered = false;
    for (int column = first; column <= last;) {
        const int pieceLast = std::min(last, column | (rlfTile::kEdge - 1));
        const int count = pieceLast - column + 1;
        float* cells = grid.TileRowForLowering(column, row);
        if (cells == nullptr) {
            // As lowerRowSpan: an empty tile has nothing to lower, one
            // without an array goes cell by cell.
            if (grid.GetHeightAt(column, row) != rlfEmptyHeight)
                for (int c = column; c <= pieceLast; ++c) {
                    float height = 0;
                    if (cell(c, height) && grid.LowerCellWithoutNotice(c, row, height))
                        lowered = true;
                }
            column = pieceLast + 1;
            continue;
        }
        float* piece = cells + (column & (rlfTile::kEdge - 1));
        const __mmask16 valid = __mmask16((1u << count) - 1u);
        const __m512 centreX = _mm512_add_ps(
            _mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_add_epi32(_mm512_set1_epi32(column), lanes)), sizeX), originX);
        const __m512 wx = _mm512_sub_ps(centreX, startX);
        const __m512 along = _mm512_add_ps(_mm512_mul_ps(wx, moveX), rowAlong);
        __mmask16 inside = _mm512_mask_cmp_ps_mask(valid, along, zero, _CMP_GT_OQ);
        inside = _mm512_mask_cmp_ps_mask(inside, along, length2, _CMP_LT_OQ);
        const __m512 cross = _mm512_sub_ps(_mm512_mul_ps(wx, moveY), rowCross);
        const __m512 q = _mm512_div_ps(_mm512_mul_ps(cross, cross), length2);
        inside = _mm512_mask_cmp_ps_mask(inside, q, zero, _CMP_NLT_UQ);
        inside = _mm512_mask_cmp_ps_mask(inside, q, radius2, _CMP_NGT_UQ);
        const __m512 d2 = _mm512_maskz_mov_ps(inside, q);
        const __m512i bits = _mm512_castps_si512(d2);
        const __mmask16 inexact = _mm512_mask_cmpge_epu32_mask(
            _mm512_mask_test_epi32_mask(inside, bits, bits), _mm512_sub_epi32(bits, _mm512_set1_epi32(0x00800000)),
            _mm512_set1_epi32(0x7F000000));
        if (inexact != 0) {
            for (int k = 0; k < count; ++k) {
                float height = 0;
                const bool cut = cell(column + k, height);
                const float current = piece[k];
                const bool lower = cut & (current != rlfEmptyHeight) & !(current < height);
                piece[k] = lower ? height : current;
                lowered |= lower;
            }
            column = pieceLast + 1;
            continue;
        }
        const __m512 height = _mm512_add_ps(z, WideHeight<mcTableProfile>::Of(shape, d2));
        const __m512 current = _mm512_maskz_loadu_ps(valid, piece);
        __mmask16 lower = _mm512_mask_cmp_ps_mask(inside, current, empty, _CMP_NEQ_UQ);
        lower = _mm512_mask_cmp_ps_mask(lower, current, height, _CMP_NLT_UQ);
        _mm512_mask_storeu_ps(piece, lower, height);
        lowered |= lower != 0;
        column = pieceLast + 1;
    }
    return lowered;
}

}  // namespace

bool mcStampCells(const mcFlatProfile& shape, const gePoint3& tip, const mcCellWindow& window, double radiusSquared,
                  rlfRelief& grid)
{
    return avx512Loops() ? stampFlatAvx512(shape, tip, window, radiusSquared, grid)
                      : stampFlat(shape, tip, window, radiusSquared, grid);
}

bool mcStampCells(const mcConeProfile& shape, const gePoint3& tip, const mcCellWindow& window, double radiusSquared,
                  rlfRelief& grid)
{
    return avx512Loops() ? stampShapeAvx512(shape, tip, window, radiusSquared, grid)
                      : stampCone(shape, tip, window, radiusSquared, grid);
}

bool mcStampCells(const mcSphereProfile& shape, const gePoint3& tip, const mcCellWindow& window, double radiusSquared,
                  rlfRelief& grid)
{
    return avx512Loops() ? stampShapeAvx512(shape, tip, window, radiusSquared, grid)
                      : stampSphere(shape, tip, window, radiusSquared, grid);
}

bool mcStampCells(const mcFlatConeProfile& shape, const gePoint3& tip, const mcCellWindow& window,
                  double radiusSquared, rlfRelief& grid)
{
    return avx512Loops() ? stampShapeAvx512(shape, tip, window, radiusSquared, grid)
                      : stampFlatCone(shape, tip, window, radiusSquared, grid);
}

bool mcStampCells(const mcRoundConeProfile& shape, const gePoint3& tip, const mcCellWindow& window,
                  double radiusSquared, rlfRelief& grid)
{
    return avx512Loops() ? stampShapeAvx512(shape, tip, window, radiusSquared, grid)
                      : stampRoundCone(shape, tip, window, radiusSquared, grid);
}

bool mcStampCells(const mcTableProfile& shape, const gePoint3& tip, const mcCellWindow& window, double radiusSquared,
                  rlfRelief& grid)
{
    return avx512Loops() ? stampShapeAvx512(shape, tip, window, radiusSquared, grid)
                         : stampTable(shape, tip, window, radiusSquared, grid);
}

bool mcSweepCells(const mcFlatProfile&, std::span<const mcSweepStamp> stamps, double radiusSquared,
                  const mcCellWindow& block, rlfRelief& grid, uint8_t* changed)
{
    return sweepLevelAlongX(stamps, radiusSquared, block, grid, changed) ||
           sweepVaryingAlongX(stamps, radiusSquared, block, grid, changed);
}

bool mcDetail::lowerBandRow(rlfRelief& grid, int row, int first, int last, const BandCells& band,
                            const mcProfileTable& table, float centreY)
{
    const BandRow cell(band, table, grid, centreY);
    return avx512Loops() ? lowerBandRowAvx512(grid, row, first, last, cell) : lowerRowSpan(grid, row, first, last, cell);
}

void mcDetail::UseAvx512Loops(bool use) { g_avx512Loops.store(use, std::memory_order_relaxed); }
