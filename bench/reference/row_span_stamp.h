#pragma once
// The reference of the height-cut benchmark: the plain way to cut a job into a
// height grid. One row-major float array, no tiles; every move cut by stamps
// one cell apart (the same stamp positions and radii as the simulation's
// stepped cut); each stamp computes its chord per row and takes the minimum of
// each cell of it and the tool's surface there, a plain min loop compiled for
// the tool's shape (no choice per cell). Built with the project's flags.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace refcut {

struct Grid {
    int columns = 0;
    int rows = 0;
    float originX = 0;
    float originY = 0;
    float cellSizeX = 0;
    float cellSizeY = 0;
    std::vector<float> heights;  // row by row, X fastest

    Grid(int columns, int rows, float width, float height);
    void Fill(float height);
    float At(int column, int row) const { return heights[size_t(row) * size_t(columns) + size_t(column)]; }
};

enum class Shape { Flat, Cone, Sphere };

struct Tool {
    Shape shape = Shape::Flat;
    float radius = 3.0f;  // mm
    float slope = 1.0f;   // cone: height gained per unit of distance
};

struct Move {
    double x = 0;
    double y = 0;
    double z = 0;
    bool feed = false;  // false: a rapid or plunge, which always stamps its start
};

// Cuts the moves (from the first move's position) into the grid whose
// material top is at top; the stamp step is the grid's mean cell size.
// Answers the number of stamps.
uint64_t CutJob(Grid& grid, const Tool& tool, const std::vector<Move>& moves, float top);

// The same cut on that many threads at once: each thread takes a band of
// whole columns after another (a few bands per thread, so that a thread slowed
// by other work hands on its share) and cuts every stamp of the job that
// reaches the band, clipped to it. Bands share no cell, so the grid is the
// one-thread grid. Answers the number of stamps.
uint64_t CutJobOnThreads(Grid& grid, const Tool& tool, const std::vector<Move>& moves, float top, int threads);

}  // namespace refcut
