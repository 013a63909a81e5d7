// Uniform bucket grid that finds the nearest inserted point during the point
// stage; hands over to the nearest-point tree when the input is clustered.

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "offset/voronoi_engine.h"
#include "offset/voronoi_tolerances.h"

namespace {

// Sorts points into the cells of a rectangle around the input and searches outward from a point's
// own cell. vdGridBuild sizes the grid, vdGridInsertPoint scans the point's cell and enters the
// point, and vdGridNearest then widens the search from that result, so the calls belong in this
// order. For larger inputs the first entered points are also listed, and checkOccupancy uses that
// list once, either to refit the grid or to build the tree and free the grid. The state lives in
// vdEngine.grid, with cell chains linked by index.
vdPointGrid& grid()
{
    return vdEngine.grid;
}

// Cell column of x: the truncated quotient, corrected by one against the
// stored bounds so that rounding never puts a point in the wrong cell.
int32_t columnOf(double x)
{
    const vdPointGrid& g = grid();
    double quotient = std::trunc((x - g.x0) / g.cellWidth);
    // Clamping before the cast keeps a coordinate outside the rectangle in the first or last
    // column and the index within the bounds table.
    quotient = std::clamp(quotient, 0.0, static_cast<double>(g.columns - 1));
    int32_t i = static_cast<int32_t>(quotient);
    if (x < g.columnBounds[i] && i > 0)
        --i;
    else if (g.columnBounds[i + 1] < x && i + 1 < g.columns)
        ++i;
    return i;
}

int32_t rowOf(double y)
{
    const vdPointGrid& g = grid();
    double quotient = std::trunc((y - g.y0) / g.cellHeight);
    quotient = std::clamp(quotient, 0.0, static_cast<double>(g.rows - 1));
    int32_t j = static_cast<int32_t>(quotient);
    if (y < g.rowBounds[j] && j > 0)
        --j;
    else if (g.rowBounds[j + 1] < y && j + 1 < g.rows)
        ++j;
    return j;
}

int32_t cellOf(int32_t point)
{
    const vdPointSite& p = vdEngine.points[point];
    // Cells are numbered column by column: with 3 rows, column 2 and row 1 give cell 2 * 3 + 1 =
    // 7. vdGridNearest computes its cell numbers the same way.
    return columnOf(p.x) * grid().rows + rowOf(p.y);
}

// Scans one cell's chain; a strictly nearer point replaces the best.
void scanCell(int32_t cell, double x, double y, vdNearestResult& best)
{
    const vdPointGrid& g = grid();
    for (int32_t entry = g.cellHeads[cell]; entry >= 0; entry = g.entries[entry].next) {
        const vdGridEntry& q = g.entries[entry];
        const double squared = (q.x - x) * (q.x - x) + (q.y - y) * (q.y - y);
        if (squared < best.squaredDistance) {
            best.squaredDistance = squared;
            best.point = q.point;
            // The insertion reads the nearest point's record next.
            __builtin_prefetch(&vdEngine.points[q.point]);
        }
    }
}

void enter(int32_t point, int32_t cell)
{
    vdPointGrid& g = grid();
    const vdPointSite& p = vdEngine.points[point];
    // The new entry goes to the front of the chain and links to the old head. vdGridRemovePoint
    // relies on this to undo the latest entry of a cell.
    g.entries.append(vdGridEntry{p.x, p.y, point, g.cellHeads[cell]}, vdTableGrowth);
    g.cellHeads[cell] = g.entries.count - 1;
}

// Scans p's cell and enters p unless it duplicates a point there.
vdNearestResult searchAndEnter(int32_t point)
{
    const vdPointSite& p = vdEngine.points[point];
    const int32_t cell = cellOf(point);
    vdNearestResult best{-1, DBL_MAX};
    // The scan has to come before the entry, or the point would find itself at distance zero. An
    // empty cell leaves -1 and DBL_MAX, so the point is entered.
    scanCell(cell, p.x, p.y, best);
    grid().lastInsertEntered = best.squaredDistance > vdSquaredZeroTolerance;
    if (grid().lastInsertEntered)
        enter(point, cell);
    return best;
}

// The one-time occupancy check after regridCapacity points: clustered input
// moves to the nearest-point tree, the rest gets a grid fitted to it.
vdNearestResult checkOccupancy(int32_t point)
{
    vdPointGrid& g = grid();
    int32_t occupied = 0;
    for (int32_t cell = 0; cell < g.columns * g.rows; ++cell)
        if (g.cellHeads[cell] >= 0)
            ++occupied;
    // With a capacity of 2400, 200 occupied cells average 12 points and lead to the tree, while
    // 800 occupied cells average 3 and lead to a grid of about 3 cells per input point.
    const double average = static_cast<double>(g.regridCapacity) / std::max(occupied, 1);
    if (average > 10.0) {
        const vdNearestResult result =
            vdNearTreeBuild(vdEngine.points.count, g.regridList.data, g.regridCapacity);
        // Freed only after the build, which reads regridList. The grid is inactive from here on,
        // so vdInsertPoint turns to the tree.
        vdGridFree();
        return result;
    }
    vdGridResize(std::clamp(average, 2.0, 4.0) * vdEngine.points.count);
    // The resize emptied the cells, so the listed points are entered again. The list's last slot,
    // at regridCapacity, is the current point; searchAndEnter handles it so that it is compared
    // before it is entered.
    for (int32_t k = 0; k < g.regridCapacity; ++k)
        enter(g.regridList[k], cellOf(g.regridList[k]));
    return searchAndEnter(point);
}

}  // namespace

void vdGridResize(double wantedCells)
{
    vdPointGrid& g = grid();
    const double side = std::sqrt(wantedCells);
    // The two aspect factors cancel, so the product stays near wantedCells: 10000 cells at aspect
    // 2 give side 100, hence 200 columns and 50 rows. The 1e9 cap keeps the cast within int32_t.
    g.columns = std::max<int32_t>(1, static_cast<int32_t>(std::fmin(side * g.aspect, 1e9)));
    g.rows = std::max<int32_t>(1, static_cast<int32_t>(std::fmin(side * g.inverseAspect, 1e9)));
    if (static_cast<int64_t>(g.columns) * g.rows > INT32_MAX / 2) {
        // Never more cells than an index can address.
        g.columns = std::min<int32_t>(g.columns, 32768);
        g.rows = std::min<int32_t>(g.rows, 32768);
    }
    g.cellWidth = g.width / g.columns;
    g.cellHeight = g.height / g.rows;
    g.columnBounds.reserve(g.columns + 1);
    g.rowBounds.reserve(g.rows + 1);
    for (int32_t i = 0; i < g.columns; ++i)
        g.columnBounds[i] = g.x0 + i * g.cellWidth;
    // The last bound is stored as x1 itself, since adding up cell widths could miss it by
    // rounding.
    g.columnBounds[g.columns] = g.x1;
    for (int32_t j = 0; j < g.rows; ++j)
        g.rowBounds[j] = g.y0 + j * g.cellHeight;
    g.rowBounds[g.rows] = g.y1;
    // This product fits int32_t: it either passed the 64-bit test above or has both factors at
    // most 32768, which gives at most 2^30.
    const int32_t cells = g.columns * g.rows;
    g.cellHeads.reserve(cells);
    std::fill(g.cellHeads.data, g.cellHeads.data + cells, -1);
    g.entries.reserve(vdEngine.points.count);
    g.entries.count = 0;
    g.active = true;
}

void vdGridBuild()
{
    vdPointGrid& g = grid();
    const vdEngineState& e = vdEngine;
    const int32_t n = e.points.count;
    // The 1e-8 floor keeps the margin above zero even when all points share one x.
    const double marginX = std::fmax((e.maxX - e.minX) * 0.01, 1e-8);
    const double marginY = std::fmax((e.maxY - e.minY) * 0.01, 1e-8);
    g.x0 = e.minX - marginX;
    g.x1 = e.maxX + marginX;
    g.y0 = e.minY - marginY;
    g.y1 = e.maxY + marginY;
    g.width = g.x1 - g.x0;
    g.height = g.y1 - g.y0;
    g.aspect = std::clamp(g.width / g.height, 0.001, 1000.0);
    g.inverseAspect = 1.0 / g.aspect;
    // The sample starts at 3 % of the points and doubles at most three times to reach 1500. 10000
    // points give 300, 600, 1200, then 2400; 6000 points end at 1440, so they get no occupancy
    // check and a grid of full size at once.
    int32_t sample = static_cast<int32_t>(0.03 * n);
    for (int k = 0; k < 3 && sample < 1500; ++k)
        sample *= 2;
    g.regridCount = 0;
    vdEngine.nearTree.used = false;
    if (sample < 1500) {
        g.regridCapacity = -1;
        vdGridResize(2.0 * n);
    } else {
        g.regridCapacity = sample;
        // The list receives one point more than the capacity, the one that triggers the check.
        g.regridList.reserve(sample + 2);
        vdGridResize(2.0 * sample);
    }
}

vdNearestResult vdGridInsertPoint(int32_t point)
{
    vdPointGrid& g = grid();
    if (!g.active)
        return vdNearestResult{-1, DBL_MAX};
    vdNearestResult result = searchAndEnter(point);
    // Points rejected as duplicates are not listed. A negative capacity means no check is planned,
    // and a count above the capacity means it has already run.
    if (!g.lastInsertEntered || g.regridCapacity < 0 || g.regridCount > g.regridCapacity)
        return result;
    g.regridList[g.regridCount++] = point;
    if (g.regridCount <= g.regridCapacity)
        return result;
    return checkOccupancy(point);
}

// Widens a rectangle of cells around the point's cell until no side can hold a nearer point. The
// starting cell is not scanned, so `candidate` must already cover it; scanning it would also find
// the point itself once entered.
vdNearestResult vdGridNearest(int32_t point, vdNearestResult candidate)
{
    const vdPointGrid& g = grid();
    const vdPointSite& p = vdEngine.points[point];
    const int32_t column = columnOf(p.x);
    const int32_t row = rowOf(p.y);
    int32_t left = column, right = column, below = row, above = row;
    bool widenLeft = true, widenRight = true, widenBelow = true, widenAbove = true;
    auto squared = [](double d) { return d * d; };
    while (widenLeft || widenRight || widenBelow || widenAbove) {
        if (widenLeft) {
            // A side that stops stays stopped, because the candidate's distance can only shrink.
            // With p.x = 7, column bounds 5 and 7.5 and a squared distance of 1, the left side
            // stops at 4 while the right side widens at 0.25.
            widenLeft = left > 0 && squared(p.x - g.columnBounds[left]) < candidate.squaredDistance;
            if (widenLeft) {
                --left;
                // Each new strip spans the rectangle's current extent, so corner cells are picked
                // up by whichever side widens later and no cell is scanned twice.
                for (int32_t j = below; j <= above; ++j)
                    scanCell(left * g.rows + j, p.x, p.y, candidate);
            }
        }
        if (widenRight) {
            widenRight = right < g.columns - 1 && squared(g.columnBounds[right + 1] - p.x) < candidate.squaredDistance;
            if (widenRight) {
                ++right;
                for (int32_t j = below; j <= above; ++j)
                    scanCell(right * g.rows + j, p.x, p.y, candidate);
            }
        }
        if (widenBelow) {
            widenBelow = below > 0 && squared(p.y - g.rowBounds[below]) < candidate.squaredDistance;
            if (widenBelow) {
                --below;
                for (int32_t i = left; i <= right; ++i)
                    scanCell(i * g.rows + below, p.x, p.y, candidate);
            }
        }
        if (widenAbove) {
            widenAbove = above < g.rows - 1 && squared(g.rowBounds[above + 1] - p.y) < candidate.squaredDistance;
            if (widenAbove) {
                ++above;
                for (int32_t i = left; i <= right; ++i)
                    scanCell(i * g.rows + above, p.x, p.y, candidate);
            }
        }
    }
    return candidate;
}

// Unlinks only the head of the cell's chain, so it must be called before another point enters that
// cell. The entry itself stays in the table, unreachable from the chain.
void vdGridRemovePoint(int32_t point)
{
    vdPointGrid& g = grid();
    const int32_t cell = cellOf(point);
    const int32_t head = g.cellHeads[cell];
    if (head >= 0)
        g.cellHeads[cell] = g.entries[head].next;
}

void vdGridFree()
{
    vdPointGrid& g = grid();
    g.columnBounds.release();
    g.rowBounds.release();
    g.cellHeads.release();
    g.entries.release();
    g.regridList.release();
    g.regridCount = 0;
    g.regridCapacity = -1;
    g.active = false;
}
