#include "core/cut_sequencer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// The grid is laid over the items' box grown by this on every side, so that
// starts on the box's edge fall inside a cell.
constexpr double kGridMargin = 0.01;
// Each cell is about this many average item sizes across.
constexpr double kItemsPerCell = 1.5;
constexpr int kMaxCellsPerSide = 200;
// Up to this many segments share one cell.
constexpr size_t kSingleCellSegments = 3;
// The measure of an order that does not exist.
constexpr double kNoOrderMeasure = 9999999.9;

float toFloat(double value)
{
    if (std::isnan(value)) {
        return static_cast<float>(value);
    }
    return static_cast<float>(std::clamp(value, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}

// Single-precision squared distances, as the order is chosen.
inline float squaredDistanceXY(const mcTPO_Point& a, const mcTPO_Point& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

inline float squaredDistanceXYZ(const mcTPO_Point& a, const mcTPO_Point& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// Orders a cell's segments greedily from the current point, in place: at
// each position the nearest remaining start (the earliest on ties) is
// swapped in, and the current point moves to its end.
void orderCell(mcTPO_Cell& cell, mcTPO_Point& current)
{
    mcTPO_SegmentArray& segments = cell.segments;
    const size_t count = segments.size();
    for (size_t position = 0; position < count; ++position) {
        size_t best = position;
        float bestDistance = squaredDistanceXY(segments[position]->start, current);
        for (size_t candidate = position + 1; candidate < count; ++candidate) {
            const float distance = squaredDistanceXY(segments[candidate]->start, current);
            if (distance < bestDistance) {
                bestDistance = distance;
                best = candidate;
            }
        }
        std::swap(segments[position], segments[best]);
        current = segments[position]->end;
    }
}

// Cell boundaries: edge i of n equal divisions; the last edge is the end
// itself, so neighbouring cells share their boundary exactly.
std::vector<double> cellEdges(double from, double to, int count)
{
    std::vector<double> edges(static_cast<size_t>(count) + 1);
    const double size = (to - from) / count;
    for (int i = 0; i < count; ++i) {
        edges[static_cast<size_t>(i)] = from + size * i;
    }
    edges[static_cast<size_t>(count)] = to;
    return edges;
}

// The column (or row) whose span holds the value, clamped into the grid;
// -1 for a value that is not a number.
int cellIndexOf(double value, const std::vector<double>& edges)
{
    const int count = static_cast<int>(edges.size()) - 1;
    if (std::isnan(value)) {
        return -1;
    }
    const double size = (edges.back() - edges.front()) / count;
    const double position = (value - edges.front()) / size;
    if (!(position > 0.0)) {
        return 0;
    }
    if (position >= count) {
        return count - 1;
    }
    return static_cast<int>(position);
}

// Visit index of cell (column, row) in a mode's layout.
int visitIndex(int mode, int column, int row, int columns, int rows)
{
    if (mode == mcTPO_ModeRows) {
        return row * columns + (row % 2 == 0 ? column : columns - 1 - column);
    }
    return column * rows + (column % 2 == 0 ? row : rows - 1 - row);
}

// Squared plane distance from the point to the box (0 inside).
double squaredDistanceToBox(const geBox2& box, const mcTPO_Point& point)
{
    const double x = point.x;
    const double y = point.y;
    const double dx = std::max({box.minX - x, 0.0, x - box.maxX});
    const double dy = std::max({box.minY - y, 0.0, y - box.maxY});
    return dx * dx + dy * dy;
}

// The nearest start of a cell's segments (x, y and z, single precision);
// infinity when none is a number.
float nearestStart(const mcTPO_Cell& cell, const mcTPO_Point& point)
{
    float nearest = std::numeric_limits<float>::infinity();
    for (const mcTPO_Segment* segment : cell.segments) {
        const float distance = squaredDistanceXYZ(segment->start, point);
        if (distance < nearest) {
            nearest = distance;
        }
    }
    return nearest;
}

// Distances in single precision may come out this much (relatively) below
// the exact distance that bounds a cell; cells are skipped only beyond it.
constexpr double kBoundSafety = 1e-5;

// Mode 2: from the current point, the non-empty cell holding the nearest
// segment start comes next (the earliest in layout order on ties); its
// segments are ordered and the point moves to the end of its last. The empty
// cells follow in layout order.
//
// The nearest cell is searched in rings of cells around the point's cell,
// stopping once every cell further out lies beyond the best distance found:
// a sheet of 20,000 holes otherwise costs 2 x 10^8 distance tests.
void orderCellsByNearestStart(mcTPO_CellGrid& grid, const std::vector<double>& xEdges,
                              const std::vector<double>& yEdges, const mcTPO_Point& start)
{
    const int columns = grid.columns;
    const int rows = grid.rows;
    const size_t cellCount = grid.cells.size();
    // Cells by (column, row) at column * rows + row; their layout index.
    std::vector<mcTPO_Cell*> cellAt(cellCount);
    std::vector<int> layoutIndex(cellCount);
    std::vector<geBox2> startsBox(cellCount);
    std::vector<char> alive(cellCount, 0);
    std::vector<int> strayCells;  // starts outside the cell's box: always examined
    size_t aliveCount = 0;
    for (int column = 0; column < columns; ++column) {
        for (int row = 0; row < rows; ++row) {
            const size_t at = static_cast<size_t>(column) * static_cast<size_t>(rows) + static_cast<size_t>(row);
            const int index = visitIndex(mcTPO_ModeGreedy, column, row, columns, rows);
            mcTPO_Cell* cell = grid.cells[static_cast<size_t>(index)];
            cellAt[at] = cell;
            layoutIndex[at] = index;
            if (cell->segments.empty()) {
                continue;
            }
            alive[at] = 1;
            ++aliveCount;
            bool stray = false;
            for (const mcTPO_Segment* segment : cell->segments) {
                const gePoint2 point(segment->start.x, segment->start.y);
                if (!std::isfinite(point.x) || !std::isfinite(point.y) || !cell->box.Contains(point)) {
                    stray = true;
                }
                startsBox[at].Extend(point);
            }
            if (stray) {
                strayCells.push_back(static_cast<int>(at));
            }
        }
    }

    std::vector<mcTPO_Cell*> order;
    order.reserve(cellCount);
    mcTPO_Point current = start;
    const bool searchable = std::isfinite(current.x) && std::isfinite(current.y);
    while (aliveCount > 0) {
        int best = -1;
        float bestDistance = std::numeric_limits<float>::infinity();
        auto examine = [&](int at, bool mayPrune) {
            if (!alive[static_cast<size_t>(at)]) {
                return;
            }
            if (mayPrune && best >= 0 &&
                squaredDistanceToBox(startsBox[static_cast<size_t>(at)], current) * (1.0 - kBoundSafety) >
                    bestDistance) {
                return;
            }
            const float distance = nearestStart(*cellAt[static_cast<size_t>(at)], current);
            if (best < 0 || distance < bestDistance ||
                (distance == bestDistance && layoutIndex[static_cast<size_t>(at)] < layoutIndex[static_cast<size_t>(best)])) {
                best = at;
                bestDistance = distance;
            }
        };
        for (int at : strayCells) {
            examine(at, false);
        }
        if (!searchable) {
            for (size_t at = 0; at < cellCount; ++at) {
                examine(static_cast<int>(at), false);
            }
        } else {
            const int homeColumn = cellIndexOf(current.x, xEdges);
            const int homeRow = cellIndexOf(current.y, yEdges);
            const int lastRing = std::max({homeColumn, columns - 1 - homeColumn, homeRow, rows - 1 - homeRow});
            for (int ring = 0; ring <= lastRing; ++ring) {
                const int c0 = std::max(0, homeColumn - ring);
                const int c1 = std::min(columns - 1, homeColumn + ring);
                for (int column = c0; column <= c1; ++column) {
                    const bool side = column == homeColumn - ring || column == homeColumn + ring;
                    const int step = side ? 1 : 2 * ring;
                    for (int row = homeRow - ring; row <= homeRow + ring; row += std::max(step, 1)) {
                        if (row < 0 || row >= rows) {
                            continue;
                        }
                        examine(column * rows + row, true);
                    }
                }
                if (best < 0 || ring == lastRing) {
                    continue;
                }
                // Every cell beyond this ring lies at least this far away.
                double beyond = std::numeric_limits<double>::infinity();
                const double x = current.x;
                const double y = current.y;
                if (homeColumn + ring + 1 < columns) {
                    beyond = std::min(beyond, std::max(0.0, xEdges[static_cast<size_t>(homeColumn + ring + 1)] - x));
                }
                if (homeColumn - ring - 1 >= 0) {
                    beyond = std::min(beyond, std::max(0.0, x - xEdges[static_cast<size_t>(homeColumn - ring)]));
                }
                if (homeRow + ring + 1 < rows) {
                    beyond = std::min(beyond, std::max(0.0, yEdges[static_cast<size_t>(homeRow + ring + 1)] - y));
                }
                if (homeRow - ring - 1 >= 0) {
                    beyond = std::min(beyond, std::max(0.0, y - yEdges[static_cast<size_t>(homeRow - ring)]));
                }
                if (beyond * beyond * (1.0 - kBoundSafety) > bestDistance) {
                    break;
                }
            }
        }
        if (best < 0) {
            // Only unreachable cells are left: take them in layout order.
            for (size_t at = 0; at < cellCount; ++at) {
                if (alive[at] && (best < 0 || layoutIndex[at] < layoutIndex[static_cast<size_t>(best)])) {
                    best = static_cast<int>(at);
                }
            }
        }
        alive[static_cast<size_t>(best)] = 0;
        --aliveCount;
        mcTPO_Cell* cell = cellAt[static_cast<size_t>(best)];
        orderCell(*cell, current);
        order.push_back(cell);
    }
    for (mcTPO_Cell* cell : grid.cells) {
        if (cell->segments.empty()) {
            order.push_back(cell);
        }
    }
    grid.cells = std::move(order);
}

}  // namespace

mcTPO_Point mcTPO_Point::FromPoint(const gePoint3& point)
{
    return {toFloat(point.x), toFloat(point.y), toFloat(point.z), 0.0f};
}

void mcTPO_Sequencer::Clear()
{
    m_grid.reset();
    m_segments = nullptr;
    m_box.Reset();
    m_chosen = false;
}

double mcTPO_Sequencer::TrimmedMean(std::vector<double> values)
{
    const int count = static_cast<int>(values.size());
    if (count == 0) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const int trim = static_cast<int>(count * 0.1);
    const int first = trim;
    const int last = std::max(first, count - trim - 1);
    double sum = 0.0;
    for (int i = first; i <= last; ++i) {
        sum += values[static_cast<size_t>(i)];
    }
    return sum / (last - first + 1);
}

void mcTPO_Sequencer::ComputeGridSize(const mcTPO_SegmentArray& segments, double width, double height,
                                      int& columns, int& rows)
{
    columns = 1;
    rows = 1;
    if (segments.size() <= kSingleCellSegments) {
        return;
    }
    std::vector<double> widths;
    std::vector<double> heights;
    widths.reserve(segments.size());
    heights.reserve(segments.size());
    for (const mcTPO_Segment* segment : segments) {
        widths.push_back(segment->box.Width());
        heights.push_back(segment->box.Height());
    }
    auto cellsAcross = [](double extent, double meanSize) {
        if (!(meanSize > 0.0)) {
            return 1;
        }
        const double cells = extent / (kItemsPerCell * meanSize) + 0.5;
        if (!(cells >= 1.0)) {
            return 1;
        }
        return static_cast<int>(std::min(cells, static_cast<double>(kMaxCellsPerSide)));
    };
    columns = cellsAcross(width, TrimmedMean(std::move(widths)));
    rows = cellsAcross(height, TrimmedMean(std::move(heights)));
}

bool mcTPO_Sequencer::runMode(int mode, const mcTPO_Point& start)
{
    m_grid.reset();
    m_box.Reset();
    if (m_segments == nullptr) {
        return false;
    }
    const mcTPO_SegmentArray& segments = *m_segments;
    if (segments.empty()) {
        return true;
    }
    for (const mcTPO_Segment* segment : segments) {
        m_box.Extend(segment->box);
    }
    if (m_box.IsEmpty()) {
        return false;
    }

    auto grid = std::make_unique<mcTPO_CellGrid>();
    grid->mode = mode;
    ComputeGridSize(segments, m_box.Width(), m_box.Height(), grid->columns, grid->rows);
    const int columns = grid->columns;
    const int rows = grid->rows;
    grid->cellCount = columns * rows;
    geBox2 gridBox = m_box;
    gridBox.Inflate(kGridMargin);
    const std::vector<double> xEdges = cellEdges(gridBox.minX, gridBox.maxX, columns);
    const std::vector<double> yEdges = cellEdges(gridBox.minY, gridBox.maxY, rows);

    grid->storage.resize(static_cast<size_t>(grid->cellCount));
    grid->cells.resize(static_cast<size_t>(grid->cellCount));
    for (int column = 0; column < columns; ++column) {
        for (int row = 0; row < rows; ++row) {
            const int index = visitIndex(mode, column, row, columns, rows);
            mcTPO_Cell& cell = grid->storage[static_cast<size_t>(index)];
            cell.box = geBox2({xEdges[static_cast<size_t>(column)], yEdges[static_cast<size_t>(row)]},
                              {xEdges[static_cast<size_t>(column) + 1], yEdges[static_cast<size_t>(row) + 1]});
            grid->cells[static_cast<size_t>(index)] = &cell;
        }
    }

    // Each segment goes into the first cell in visit order that holds its
    // start, bounds included. Only the cells next to the computed one can
    // share a boundary with it; a start outside every cell goes to the first.
    for (const mcTPO_Segment* segment : segments) {
        const gePoint2 point(segment->start.x, segment->start.y);
        const int column = cellIndexOf(point.x, xEdges);
        const int row = cellIndexOf(point.y, yEdges);
        int chosen = -1;
        if (column >= 0 && row >= 0) {
            for (int c = std::max(0, column - 1); c <= std::min(columns - 1, column + 1); ++c) {
                for (int r = std::max(0, row - 1); r <= std::min(rows - 1, row + 1); ++r) {
                    const int index = visitIndex(mode, c, r, columns, rows);
                    if ((chosen < 0 || index < chosen) && grid->cells[static_cast<size_t>(index)]->box.Contains(point)) {
                        chosen = index;
                    }
                }
            }
        }
        grid->cells[static_cast<size_t>(std::max(chosen, 0))]->segments.push_back(segment);
    }

    if (mode == mcTPO_ModeGreedy) {
        orderCellsByNearestStart(*grid, xEdges, yEdges, start);
    }

    mcTPO_Point current = start;
    for (mcTPO_Cell* cell : grid->cells) {
        if (!cell->segments.empty()) {
            orderCell(*cell, current);
        }
    }
    m_grid = std::move(grid);
    return true;
}

double mcTPO_Sequencer::MeasureOrder(const mcTPO_Point& start) const
{
    if (!m_grid) {
        return kNoOrderMeasure;
    }
    auto distance = [](const mcTPO_Point& a, const mcTPO_Point& b) {
        const double dx = static_cast<double>(a.x) - b.x;
        const double dy = static_cast<double>(a.y) - b.y;
        const double dz = static_cast<double>(a.z) - b.z;
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    };
    double length = 0.0;
    mcTPO_Point current = start;
    for (const mcTPO_Cell* cell : m_grid->cells) {
        for (const mcTPO_Segment* segment : cell->segments) {
            length += distance(current, segment->start);
            current = segment->start;
        }
    }
    return length + distance(current, start);
}

bool mcTPO_Sequencer::ChooseSegmentOrder(const mcTPO_SegmentArray* segments, int mode, const mcTPO_Point& start,
                                         double rapidLimit)
{
    m_chosen = false;
    m_segments = segments;
    if (mode < mcTPO_ModeColumns || mode > mcTPO_ModeBest) {
        m_grid.reset();
        m_box.Reset();
        return false;
    }
    if (mode != mcTPO_ModeBest) {
        m_chosen = runMode(mode, start);
        return m_chosen;
    }
    if (!runMode(mcTPO_ModeColumns, start)) {
        return false;
    }
    const double columnsLength = MeasureOrder(start);
    if (!runMode(mcTPO_ModeRows, start)) {
        return false;
    }
    const double rowsLength = MeasureOrder(start);
    if (!runMode(mcTPO_ModeGreedy, start)) {
        return false;
    }
    const double greedyLength = MeasureOrder(start);
    if (rapidLimit > 0.0 && columnsLength > rapidLimit && rowsLength > rapidLimit && greedyLength > rapidLimit) {
        return false;
    }
    if (greedyLength < columnsLength && greedyLength < rowsLength) {
        m_chosen = true;
        return true;
    }
    m_chosen = runMode(rowsLength < columnsLength ? mcTPO_ModeRows : mcTPO_ModeColumns, start);
    return m_chosen;
}

std::unique_ptr<mcTPO_SegmentArray> mcTPO_Sequencer::BuildOrderedSegments() const
{
    if (!m_chosen) {
        return nullptr;
    }
    auto ordered = std::make_unique<mcTPO_SegmentArray>();
    if (m_grid) {
        ordered->reserve(m_segments != nullptr ? m_segments->size() : 0);
        for (const mcTPO_Cell* cell : m_grid->cells) {
            ordered->insert(ordered->end(), cell->segments.begin(), cell->segments.end());
        }
    }
    return ordered;
}
