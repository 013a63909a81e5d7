#include "bench/reference/row_span_stamp.h"

#include <algorithm>
#include <cmath>

namespace refcut {

Grid::Grid(int columnCount, int rowCount, float width, float height)
    : columns(columnCount), rows(rowCount), cellSizeX(width / float(columnCount)),
      cellSizeY(height / float(rowCount)), heights(size_t(columnCount) * size_t(rowCount), 0.0f)
{
}

void Grid::Fill(float height) { std::fill(heights.begin(), heights.end(), height); }

namespace {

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
    float operator()(float d2) const { return radius - std::sqrt(std::max(0.0f, radius * radius - d2)); }
};

template <class Surface>
void stamp(Grid& grid, const Tool& tool, const Surface& surface, double x, double y, double z, float top)
{
    const float depth = top - float(z);
    if (depth < 0)
        return;
    const float radius = radiusAtDepth(tool, depth);
    const float r2 = radius * radius;
    const float tipX = float(x);
    const float tipY = float(y);
    const float tipZ = float(z);
    const int firstRow = std::max(0, int(std::floor((tipY - radius - grid.originY) / grid.cellSizeY)));
    const int lastRow = std::min(grid.rows - 1, int(std::ceil((tipY + radius - grid.originY) / grid.cellSizeY)));
    for (int row = firstRow; row <= lastRow; ++row) {
        const float dy = float(row) * grid.cellSizeY + grid.originY - tipY;
        const float dy2 = dy * dy;
        if (dy2 > r2)
            continue;
        const float halfChord = std::sqrt(r2 - dy2);
        const int first = std::max(0, int(std::ceil((tipX - halfChord - grid.originX) / grid.cellSizeX)));
        const int last = std::min(grid.columns - 1, int(std::floor((tipX + halfChord - grid.originX) / grid.cellSizeX)));
        float* cells = grid.heights.data() + size_t(row) * size_t(grid.columns);
        for (int column = first; column <= last; ++column) {
            const float dx = float(column) * grid.cellSizeX + grid.originX - tipX;
            cells[column] = std::min(cells[column], tipZ + surface(dx * dx + dy2));
        }
    }
}

template <class Surface>
uint64_t cutMoves(Grid& grid, const Tool& tool, const Surface& surface, const std::vector<Move>& moves, float top)
{
    const float step = (grid.cellSizeX + grid.cellSizeY) / 2.0f;
    uint64_t stamps = 0;
    Move previous = moves.front();
    bool previousWasFeed = false;
    for (size_t i = 1; i < moves.size(); ++i) {
        const Move& move = moves[i];
        const bool stampStart = move.feed ? !previousWasFeed : true;
        const float moveX = float(move.x) - float(previous.x);
        const float moveY = float(move.y) - float(previous.y);
        const float length = std::sqrt(moveX * moveX + moveY * moveY);
        const int steps = std::max(1, int(length / step + 0.5f));
        const double sx = (move.x - previous.x) / steps;
        const double sy = (move.y - previous.y) / steps;
        const double sz = (move.z - previous.z) / steps;
        if (stampStart && float(previous.z) < top) {
            stamp(grid, tool, surface, previous.x, previous.y, previous.z, top);
            ++stamps;
        }
        for (int k = 1; k < steps; ++k)
            stamp(grid, tool, surface, previous.x + sx * k, previous.y + sy * k, previous.z + sz * k, top);
        stamp(grid, tool, surface, move.x, move.y, move.z, top);
        stamps += uint64_t(steps);
        previous = move;
        previousWasFeed = move.feed;
    }
    return stamps;
}

}  // namespace

uint64_t CutJob(Grid& grid, const Tool& tool, const std::vector<Move>& moves, float top)
{
    if (moves.empty())
        return 0;
    switch (tool.shape) {
    case Shape::Flat:
        return cutMoves(grid, tool, FlatSurface{}, moves, top);
    case Shape::Cone:
        return cutMoves(grid, tool, ConeSurface{tool.slope}, moves, top);
    case Shape::Sphere:
        return cutMoves(grid, tool, SphereSurface{tool.radius}, moves, top);
    }
    return 0;
}

}  // namespace refcut
