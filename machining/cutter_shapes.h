#pragma once
// The cutter surfaces that lower a height grid: each gives the height of the
// tool's surface above its tip at a squared distance from its axis, in single
// precision with the table square root, the way the inner loop needs it. The
// exact shapes (sphere, flat, cone, flat cone, round cone) stand beside the
// sampled profile table that every other tool uses.
//
// Stamping and contact are templates over the shape, so each tool's cutting
// loop is compiled with its formula inline.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

#include "core/fast_sqrt.h"
#include "core/point3.h"
#include "core/relief.h"

// The square window of cells round a stamp, clipped to the grid (inclusive).
struct mcCellWindow {
    int firstColumn = 0;
    int lastColumn = -1;
    int firstRow = 0;
    int lastRow = -1;

    // Number of cells in the window; 0 when it is empty.
    uint64_t CellCount() const
    {
        if (lastColumn < firstColumn || lastRow < firstRow)
            return 0;
        return uint64_t(lastColumn - firstColumn + 1) * uint64_t(lastRow - firstRow + 1);
    }
    // The cells of this window that lie in other too.
    mcCellWindow ClippedTo(const mcCellWindow& other) const
    {
        return {std::max(firstColumn, other.firstColumn), std::min(lastColumn, other.lastColumn),
                std::max(firstRow, other.firstRow), std::min(lastRow, other.lastRow)};
    }
    bool operator==(const mcCellWindow&) const = default;
};

// A sampled profile: height (or radius) over distance (or height) at a fixed
// step. samples holds count + 3 entries, the last three repeating entry
// count - 1, so that a lookup at the far end stays inside.
struct mcProfileTable {
    const float* samples = nullptr;
    int32_t count = 0;
    float step = 0;

    bool IsEmpty() const { return samples == nullptr || count <= 0 || !(step > 0); }
    // Linear interpolation at x (0 <= x <= extent). Indexes are held inside the
    // table so that a distance a hair beyond the extent (the table square root
    // overshoots by up to 2^-15) never reads outside it.
    float Evaluate(float x) const
    {
        const float position = x / step;
        int index = position > 0 ? int(std::min(position, float(count))) : 0;
        const float fraction = position - float(index);
        return samples[index] + (samples[index + 1] - samples[index]) * fraction;
    }
};

// The sampled profile of the tool: heightAtRadius at the distance.
struct mcTableProfile {
    mcProfileTable heightAtRadius;
    float HeightAtDistanceSquared(float d2) const { return heightAtRadius.Evaluate(utFastSqrt(d2)); }
};

// End mill: every cell under the tool goes to the tip height.
struct mcFlatProfile {
    float HeightAtDistanceSquared(float) const { return 0.0f; }
};

// Ball nose of radius R: R - sqrt(R^2 - d^2).
struct mcSphereProfile {
    float radius = 0;
    float HeightAtDistanceSquared(float d2) const
    {
        return radius - utFastSqrt(std::max(0.0f, radius * radius - d2));
    }
};

// V-bit: the height grows by slope per unit of distance.
struct mcConeProfile {
    float slope = 0;
    float HeightAtDistanceSquared(float d2) const { return slope * utFastSqrt(d2); }
};

// Engraving tool: flat up to the flat radius, then a cone.
struct mcFlatConeProfile {
    float flatRadius = 0;
    float slope = 0;
    float HeightAtDistanceSquared(float d2) const
    {
        const float r = utFastSqrt(d2);
        return r <= flatRadius ? 0.0f : (r - flatRadius) * slope;
    }
};

// Radiused engraving tool: a tip sphere of radius Rt (centre at height Rt on
// the axis) up to the tangent radius xt, then the cone from the tangent point
// (xt, yt).
struct mcRoundConeProfile {
    float tipRadius = 0;
    float slope = 0;
    float tangentRadius = 0;
    float tangentRadiusSquared = 0;
    float tangentHeight = 0;

    float HeightAtDistanceSquared(float d2) const
    {
        if (d2 <= tangentRadiusSquared)
            return tipRadius - utFastSqrt(std::max(0.0f, tipRadius * tipRadius - d2));
        return (utFastSqrt(d2) - tangentRadius) * slope + tangentHeight;
    }
};

namespace mcDetail {

// A cell index at or below (above) the cell position, one cell wide of it;
// positions far outside the grid are held to a bound the caller's clipping
// absorbs.
inline int cellIndexBelow(float position)
{
    if (!(position > -1.0e9f))
        return -1000000000;
    return int(std::min(position, 1.0e9f)) - 1 - (position < 0 ? 1 : 0);
}
inline int cellIndexAbove(float position)
{
    if (!(position < 1.0e9f))
        return 1000000000;
    return int(std::max(position, -1.0e9f)) + 1 + (position > 0 ? 1 : 0);
}

// Lowers the cells first .. last of a row where they are higher than (or as
// high as) their target, never an empty cell, as
// rlfRelief::LowerCellWithoutNotice does cell by cell; true when any cell took
// its target. target(column, height) sets the cell's target height and
// answers whether the cell is to be cut at all. One tile lookup per stretch of
// a tile row, and an inner loop without branches: the compiler turns it into
// vector code where the target allows.
template <class Target>
bool lowerRowSpan(rlfRelief& grid, int row, int first, int last, const Target& target)
{
    int lowered = 0;
    for (int column = first; column <= last;) {
        const int pieceLast = std::min(last, column | (rlfTile::kEdge - 1));
        float* cells = grid.TileRowForLowering(column, row);
        if (cells == nullptr) {
            // A tile of empty cells has nothing to lower; one whose array
            // could not be had goes cell by cell, writes dropped as before.
            if (grid.GetHeightAt(column, row) != rlfEmptyHeight)
                for (int c = column; c <= pieceLast; ++c) {
                    float height = 0;
                    if (target(c, height))
                        lowered |= int(grid.LowerCellWithoutNotice(c, row, height));
                }
        } else {
            float* piece = cells + (column & (rlfTile::kEdge - 1));
            const int count = pieceLast - column + 1;
            for (int k = 0; k < count; ++k) {
                float height = 0;
                const bool cut = target(column + k, height);
                const float current = piece[k];
                const bool lower = cut & (current != rlfEmptyHeight) & !(current < height);
                piece[k] = lower ? height : current;
                lowered |= int(lower);
            }
        }
        column = pieceLast + 1;
    }
    return lowered != 0;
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

// A level band as its cells read it, in single precision: the move's start,
// its displacement and squared length, the squared radius and the tip height.
struct BandCells {
    float z = 0;
    float startX = 0;
    float startY = 0;
    float moveX = 0;
    float moveY = 0;
    float length2 = 0;
    float radius2 = 0;
};

// One cell of a band: its target height, and whether it is cut at all (its
// foot inside the band and within the radius). Cells that are not cut read
// the table at 0, so that every cell evaluates the same way.
inline bool bandCellHeight(const BandCells& band, const mcProfileTable& table, float centreX, float centreY,
                           float& height)
{
    const float q =
        segmentDistanceSquared(centreX, centreY, band.startX, band.startY, band.moveX, band.moveY, band.length2);
    const bool inside = !(q < 0 || q > band.radius2);
    height = band.z + table.Evaluate(utFastSqrt(inside ? q : 0.0f));
    return inside;
}

// Lowers the cells first .. last of a row (its centre at centreY) to the band
// as lowerRowSpan does with bandCellHeight as target, bit for bit; true when
// any cell took its height. The AVX-512 loop takes a tile row a register.
bool lowerBandRow(rlfRelief& grid, int row, int first, int last, const BandCells& band, const mcProfileTable& table,
                  float centreY);

// Whether the stamp and sweep loops written for AVX-512 are taken where the
// processor has it (the default). Tests turn them off to try the loops of
// every other processor; not while anything is cut.
void UseAvx512Loops(bool use);

}  // namespace mcDetail

// The slope of a cone of the included angle (degrees): tan(90 - angle / 2),
// the height gained per unit of distance from the axis.
float mcConeSlope(double includedAngleDeg);

// The round cone of an included angle (degrees) and a tip radius: the tip
// circle touches the cone at xt = Rt cos(a), yt = Rt (1 - sin(a)) with a half
// the angle.
mcRoundConeProfile mcMakeRoundCone(double includedAngleDeg, float tipRadius);

// Lowers every cell of the window whose centre lies within the radius of the
// tip to the tip height plus the shape's height there. True when any cell
// changed (a cell already at its height counts); the caller then forgets the
// grid's cached range (once per stamp). Only the window's rows are read or
// written, and only the tiles they meet (cells of those tiles outside the
// window are written back as they were: threads cutting at once must own
// whole tiles). The loops live in cutter_stamp.cpp, vectorised.
bool mcStampCells(const mcFlatProfile& shape, const gePoint3& tip, const mcCellWindow& window, double radiusSquared,
                  rlfRelief& grid);
bool mcStampCells(const mcConeProfile& shape, const gePoint3& tip, const mcCellWindow& window, double radiusSquared,
                  rlfRelief& grid);
bool mcStampCells(const mcSphereProfile& shape, const gePoint3& tip, const mcCellWindow& window, double radiusSquared,
                  rlfRelief& grid);
bool mcStampCells(const mcFlatConeProfile& shape, const gePoint3& tip, const mcCellWindow& window,
                  double radiusSquared, rlfRelief& grid);
bool mcStampCells(const mcRoundConeProfile& shape, const gePoint3& tip, const mcCellWindow& window,
                  double radiusSquared, rlfRelief& grid);
bool mcStampCells(const mcTableProfile& shape, const gePoint3& tip, const mcCellWindow& window, double radiusSquared,
                  rlfRelief& grid);

// One stamp of a run swept at once: its tip and its window, clipped to the
// grid as the stamp's own.
struct mcSweepStamp {
    gePoint3 tip;
    mcCellWindow window;
};

// Lowers the cells of a run of stamps of one radius, in order, as
// mcStampCells would stamp after stamp, but only the cells of the block: the
// same grid, and changed[k] set to 1 where stamp k would have answered true
// (left alone elsewhere, so that blocks cut at once only ever set it; a
// relaxed atomic store). The run is swept row by row rather than stamp by
// stamp where its shape allows: tips at one Y (a move along X), at one
// height or, along a run of at most 32, at heights that change one way.
// False, with nothing done, for any other run: the caller stamps.
bool mcSweepCells(const mcFlatProfile& shape, std::span<const mcSweepStamp> stamps, double radiusSquared,
                  const mcCellWindow& block, rlfRelief& grid, uint8_t* changed);

// The tip height at which the shape, lowered from above at (x, y), first
// touches a non-empty cell of the window within the radius: the largest cell
// height minus the shape's height there. Starts from startHeight, or from
// below everything when that is rlfEmptyHeight; rlfEmptyHeight when nothing
// was touched.
template <class Shape>
float mcContactCells(const Shape& shape, double x, double y, float startHeight, const mcCellWindow& window,
                     double radiusSquared, const rlfRelief& grid)
{
    constexpr float kBelowEverything = -99999.0f;
    const float tipX = float(x);
    const float tipY = float(y);
    const float sizeX = grid.CellSizeX();
    const float sizeY = grid.CellSizeY();
    const float originX = grid.OriginX();
    const float originY = grid.OriginY();
    float highest = startHeight == rlfEmptyHeight ? kBelowEverything : startHeight;
    for (int row = window.firstRow; row <= window.lastRow; ++row) {
        const float dy = float(row) * sizeY + originY - tipY;
        const float dy2 = dy * dy;
        if (dy2 > radiusSquared)
            continue;
        for (int column = window.firstColumn; column <= window.lastColumn; ++column) {
            const float dx = float(column) * sizeX + originX - tipX;
            const float d2 = dx * dx + dy2;
            if (d2 > radiusSquared)
                continue;
            const float height = grid.GetHeightAt(column, row);
            if (height == rlfEmptyHeight)
                continue;
            highest = std::max(highest, height - shape.HeightAtDistanceSquared(d2));
        }
    }
    return highest == kBelowEverything ? rlfEmptyHeight : highest;
}
