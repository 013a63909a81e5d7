#include "core/cut_sequencer.h"

#include <algorithm>
#include <cmath>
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
        // Cells by nearest start: from the current point, the non-empty cell
        // holding the nearest start comes next (the earliest on ties); its
        // segments are ordered and the point moves to the end of its last.
        std::vector<mcTPO_Cell*> remaining;
        std::vector<mcTPO_Cell*> emptyCells;
        for (mcTPO_Cell* cell : grid->cells) {
            (cell->segments.empty() ? emptyCells : remaining).push_back(cell);
        }
        std::vector<mcTPO_Cell*> order;
        order.reserve(grid->cells.size());
        mcTPO_Point current = start;
        while (!remaining.empty()) {
            size_t best = 0;
            float bestDistance = 0.0f;
            for (size_t i = 0; i < remaining.size(); ++i) {
                float nearest = FLT_MAX;
                bool first = true;
                for (const mcTPO_Segment* segment : remaining[i]->segments) {
                    const float distance = squaredDistanceXYZ(segment->start, current);
                    if (first || distance < nearest) {
                        nearest = distance;
                        first = false;
                    }
                }
                if (i == 0 || nearest < bestDistance) {
                    bestDistance = nearest;
                    best = i;
                }
            }
            mcTPO_Cell* cell = remaining[best];
            remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(best));
            orderCell(*cell, current);
            order.push_back(cell);
        }
        order.insert(order.end(), emptyCells.begin(), emptyCells.end());
        grid->cells = std::move(order);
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
