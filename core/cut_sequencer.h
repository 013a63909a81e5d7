#pragma once
// The one way items are put in machining order: each item is a segment with
// a start point, an end point and an XY box; the sequencer lays a grid of
// cells over them, visits the cells in a serpentine order (or greedily) and
// orders the items inside each cell greedily by nearest start, so the tool
// travels less between cuts.
//
// Calling order: ChooseSegmentOrder; when it succeeds BuildOrderedSegments;
// rearrange your own items in that order; Clear (or destroy). The segments
// belong to the caller and must outlive the sequencer's use of them.

#include <cfloat>
#include <memory>
#include <vector>

#include "core/box2.h"
#include "core/point3.h"

// x, y, z and the rotary angle A in single precision, as move records hold
// them. A is 0 for flat work.
struct mcTPO_Point {
    float x = FLT_MAX;
    float y = FLT_MAX;
    float z = FLT_MAX;
    float a = FLT_MAX;

    constexpr mcTPO_Point() = default;
    constexpr mcTPO_Point(float xValue, float yValue, float zValue, float aValue)
        : x(xValue), y(yValue), z(zValue), a(aValue) {}
    // x, y and z rounded to single precision (out-of-range values clamp to
    // +-FLT_MAX, so an unset point stays FLT_MAX), A 0.
    static mcTPO_Point FromPoint(const gePoint3& point);

    bool operator==(const mcTPO_Point&) const = default;
};

// One item to be ordered. Users derive a kind that adds a reference to the
// object the item stands for; the sequencer never looks at it.
class mcTPO_Segment {
public:
    mcTPO_Segment() = default;
    virtual ~mcTPO_Segment() = default;

    mcTPO_Point start;  // all FLT_MAX when made
    mcTPO_Point end;
    geBox2 box;         // XY extent; empty when made
};

// The caller's list of items; never owned through this type.
using mcTPO_SegmentArray = std::vector<const mcTPO_Segment*>;

// One cell of the grid: its box and the segments whose start lies in it
// (borrowed), in their chosen order once a mode has run.
struct mcTPO_Cell {
    geBox2 box;
    mcTPO_SegmentArray segments;
};

// The grid of one run: every cell, listed in visit order.
struct mcTPO_CellGrid {
    int cellCount = 0;                // columns x rows
    std::vector<mcTPO_Cell*> cells;   // visit order
    std::vector<mcTPO_Cell> storage;  // the cells themselves
    int mode = 0;
    int columns = 1;
    int rows = 1;
};

// Sequencing modes.
enum mcTPO_Mode : int {
    mcTPO_ModeColumns = 0,  // columns from minimum x, serpentine (up, then down)
    mcTPO_ModeRows = 1,     // rows from minimum y, serpentine (right, then left)
    mcTPO_ModeGreedy = 2,   // cells of mode 0, taken nearest start first
    mcTPO_ModeBest = 3,     // modes 0, 1 and 2 tried, the shortest kept
};

class mcTPO_Sequencer {
public:
    mcTPO_Sequencer() = default;
    mcTPO_Sequencer(const mcTPO_Sequencer&) = delete;
    mcTPO_Sequencer& operator=(const mcTPO_Sequencer&) = delete;

    // Deletes the grid, forgets the segments and empties the box.
    void Clear();

    // Chooses an order from the start point. Fails for a null array, a mode
    // outside 0..3, segments whose boxes are all empty, or (mode 3 with a
    // positive rapid limit) when every mode's measure exceeds the limit. An
    // empty array succeeds with an empty order.
    bool ChooseSegmentOrder(const mcTPO_SegmentArray* segments, int mode, const mcTPO_Point& start,
                            double rapidLimit);

    // The segments in the chosen order (cells in visit order, each cell's
    // segments in order); null when no order has been chosen.
    std::unique_ptr<mcTPO_SegmentArray> BuildOrderedSegments() const;

    // The length of the current order: the 3D distances from the start point
    // to the first segment's start, between successive segment starts (not
    // from a segment's end), and from the last start back to the start
    // point. 9999999.9 without a grid.
    double MeasureOrder(const mcTPO_Point& start) const;

    const mcTPO_CellGrid* GetGrid() const { return m_grid.get(); }
    const geBox2& GetBox() const { return m_box; }

    // The trimmed mean that sizes the cells: the values sorted ascending,
    // the mean from index int(n x 0.1) to n - int(n x 0.1) - 1. 0 when empty.
    static double TrimmedMean(std::vector<double> values);
    // Columns and rows for the segments over a box of the given size: one
    // cell for three segments or fewer, else the size over 1.5 trimmed mean
    // item sizes, rounded, within 1 .. 200 (1 when the mean is 0).
    static void ComputeGridSize(const mcTPO_SegmentArray& segments, double width, double height,
                                int& columns, int& rows);

private:
    bool runMode(int mode, const mcTPO_Point& start);

    const mcTPO_SegmentArray* m_segments = nullptr;
    geBox2 m_box;
    std::unique_ptr<mcTPO_CellGrid> m_grid;
    bool m_chosen = false;
};
