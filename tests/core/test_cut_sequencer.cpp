/*
 * Runs mcTPO_Sequencer on synthetic segments: drill grids, random cuts and hand-placed border
 * cases. The builders fill a SegmentSet, whose array of raw pointers goes to ChooseSegmentOrder;
 * that call must succeed before the same sequencer has a grid, a measure or an ordered list to
 * give. Two references check the results: tourOfStarts recomputes the measure from the list, and
 * plainGreedyOrder repeats the greedy mode as an exhaustive search. Orders are compared by segment
 * pointer, so a set must outlive the orders built from it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/cut_sequencer.h"

namespace {

// A segment from start to end whose box holds both ends grown by margin.
std::unique_ptr<mcTPO_Segment> makeSegment(float x0, float y0, float x1, float y1, double margin = 0.5)
{
    auto segment = std::make_unique<mcTPO_Segment>();
    segment->start = {x0, y0, 0.0f, 0.0f};
    segment->end = {x1, y1, 0.0f, 0.0f};
    segment->box = geBox2({x0, y0}, {x1, y1});
    // For a hole both ends coincide and the box starts as a single point, so the margin alone
    // gives it a size: a margin of 3 makes it 6 x 6.
    segment->box.Inflate(margin);
    return segment;
}

// Pairs the pointer array the sequencer reads with the ownership of the segments. The segments
// live on the heap, so moving a set keeps its pointers valid, and array may be shuffled without
// touching owned. The unique_ptr members make a set movable but not copyable.
struct SegmentSet {
    std::vector<std::unique_ptr<mcTPO_Segment>> owned;
    mcTPO_SegmentArray array;

    void add(std::unique_ptr<mcTPO_Segment> segment)
    {
        // The raw pointer has to be taken before the move, which leaves the unique_ptr null.
        array.push_back(segment.get());
        owned.push_back(std::move(segment));
    }
};

// Holes on a grid (start = end, box of the hole's diameter).
SegmentSet drillGrid(int columns, int rows, float pitch, float diameter)
{
    SegmentSet set;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const float x = column * pitch;
            const float y = row * pitch;
            set.add(makeSegment(x, y, x, y, diameter / 2));
        }
    }
    return set;
}

// Random cuts: starts and ends within a sheet, small boxes of mixed sizes.
SegmentSet randomCuts(int count, unsigned seed, float sheet = 1000.0f, float maxLength = 20.0f)
{
    // The fixed seed gives the same cuts on each run of one build, so a failing set can be
    // reproduced.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> position(0.0f, sheet);
    std::uniform_real_distribution<float> offset(-maxLength, maxLength);
    SegmentSet set;
    for (int i = 0; i < count; ++i) {
        // Only the start is confined to the sheet; the end may lie up to maxLength beyond it in x
        // and in y.
        const float x = position(random);
        const float y = position(random);
        set.add(makeSegment(x, y, x + offset(random), y + offset(random), 1.0));
    }
    return set;
}

// Runs one sequencer from scratch and hands back its order, or null if the input is refused. In
// that case *measure is left as the caller set it. The rapid limit passed is 0.0, which does not
// restrict mode 3.
std::unique_ptr<mcTPO_SegmentArray> order(const SegmentSet& set, int mode, const mcTPO_Point& start,
                                          double* measure = nullptr)
{
    mcTPO_Sequencer sequencer;
    if (!sequencer.ChooseSegmentOrder(&set.array, mode, start, 0.0)) {
        return nullptr;
    }
    if (measure != nullptr) {
        *measure = sequencer.MeasureOrder(start);
    }
    return sequencer.BuildOrderedSegments();
}

// The measure recomputed from an ordered list: starts to starts, closed back to the start.
double tourOfStarts(const mcTPO_SegmentArray& ordered, const mcTPO_Point& start)
{
    auto distance = [](const mcTPO_Point& a, const mcTPO_Point& b) {
        // Widening to double before the subtraction keeps float rounding out of the reference
        // length. The a coordinate takes no part in the distance.
        return std::sqrt(std::pow(double(a.x) - b.x, 2) + std::pow(double(a.y) - b.y, 2) +
                         std::pow(double(a.z) - b.z, 2));
    };
    double length = 0.0;
    mcTPO_Point current = start;
    for (const mcTPO_Segment* segment : ordered) {
        length += distance(current, segment->start);
        current = segment->start;
    }
    // For an empty list current is still the start, so the length is 0.
    return length + distance(current, start);
}

const mcTPO_Point kOrigin{0.0f, 0.0f, 0.0f, 0.0f};

}  // namespace

TEST(CutSequencer, OrdersArePermutationsAndRepeatable)
{
    // Built in a lambda with emplace_back because an initializer list would have to copy its
    // elements, and a SegmentSet cannot be copied.
    const std::vector<std::pair<std::string, SegmentSet>> sets = [] {
        std::vector<std::pair<std::string, SegmentSet>> result;
        result.emplace_back("drill grid", drillGrid(23, 17, 10.0f, 6.0f));
        result.emplace_back("random cuts", randomCuts(700, 7));
        result.emplace_back("two items", randomCuts(2, 3));
        return result;
    }();
    for (const auto& [name, set] : sets) {
        for (int mode = 0; mode <= 3; ++mode) {
            SCOPED_TRACE(name + ", mode " + std::to_string(mode));
            auto first = order(set, mode, kOrigin);
            // A second, fresh sequencer must give the same pointers in the same positions, so the
            // order may not depend on leftover state.
            auto second = order(set, mode, kOrigin);
            ASSERT_TRUE(first && second);
            EXPECT_EQ(*first, *second);
            // Multisets compare contents without regard to position. A segment that is lost, or
            // one that appears twice, makes the two sides differ.
            std::multiset<const mcTPO_Segment*> in(set.array.begin(), set.array.end());
            std::multiset<const mcTPO_Segment*> out(first->begin(), first->end());
            EXPECT_EQ(in, out);
        }
    }
}

TEST(CutSequencer, BestModeIsNeverWorseThanAnyModeItTries)
{
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        // The sets grow with the seed, from 350 cuts for seed 1 to 550 for seed 5.
        SegmentSet set = randomCuts(300 + 50 * static_cast<int>(seed), seed, 500.0f, 40.0f);
        // The start lies outside the sheet and at z 5, while the cuts are at z 0, so the first and
        // the closing leg also have a height part.
        const mcTPO_Point start{-20.0f, 250.0f, 5.0f, 0.0f};
        double best = 0.0;
        auto chosen = order(set, mcTPO_ModeBest, start, &best);
        ASSERT_TRUE(chosen);
        // The tolerance is relative, one millionth of the tour, because a sum over hundreds of
        // legs need not match to the last bit.
        EXPECT_NEAR(best, tourOfStarts(*chosen, start), 1e-6 * best);
        for (int mode = 0; mode <= 2; ++mode) {
            double measure = 0.0;
            ASSERT_TRUE(order(set, mode, start, &measure));
            // The same start has to be used for each mode, since the first and the closing leg
            // count in the measure.
            EXPECT_LE(best, measure) << "seed " << seed << ", mode " << mode;
        }
    }
}

TEST(CutSequencer, OrderingShortensTheTourOfADrillGrid)
{
    SegmentSet set = drillGrid(40, 40, 10.0f, 6.0f);
    // Shuffles the pointers alone. Without it the array would already run row by row and its tour
    // would be no useful yardstick.
    std::shuffle(set.array.begin(), set.array.end(), std::mt19937(11));
    const double shuffled = tourOfStarts(set.array, kOrigin);
    double best = 0.0;
    ASSERT_TRUE(order(set, mcTPO_ModeBest, kOrigin, &best));
    // 1600 holes 10 apart: a serpentine tour is about 16000 plus the way back.
    EXPECT_LT(best, 20000.0);
    // Two random points in a square are on average about 0.52 of its side apart. Here that is
    // roughly 200 per leg, or some 320000 for 1600 legs, far above ten times the limit of 20000.
    EXPECT_LT(best * 10, shuffled);
}

TEST(CutSequencer, ThreeItemsOrFewerShareOneCellAndEveryModeAgrees)
{
    SegmentSet set;
    set.add(makeSegment(50, 50, 0, 0));
    set.add(makeSegment(10, 10, 40, 40));
    set.add(makeSegment(45, 45, 5, 5));
    // From (1, 1) the start (10, 10) is nearest, and that cut ends at (40, 40). From there (45,
    // 45) has squared distance 50 against 200 for (50, 50), so the first segment added comes last.
    const mcTPO_Point start{1.0f, 1.0f, 0.0f, 0.0f};
    // Greedy by nearest start from the current point (the previous end).
    const mcTPO_SegmentArray expected = {set.array[1], set.array[2], set.array[0]};
    for (int mode = 0; mode <= 3; ++mode) {
        mcTPO_Sequencer sequencer;
        ASSERT_TRUE(sequencer.ChooseSegmentOrder(&set.array, mode, start, 0.0));
        ASSERT_NE(sequencer.GetGrid(), nullptr);
        // With a single cell there is no cell order to choose, so the modes can differ only in
        // name and the greedy order inside the cell decides.
        EXPECT_EQ(sequencer.GetGrid()->cellCount, 1);
        EXPECT_EQ(*sequencer.BuildOrderedSegments(), expected) << "mode " << mode;
        if (mode == mcTPO_ModeBest) {
            // All three measures are equal: mode 0 wins the tie.
            EXPECT_EQ(sequencer.GetGrid()->mode, mcTPO_ModeColumns);
        }
    }
}

TEST(CutSequencer, MeasureJoinsStartsAndClosesTheTour)
{
    SegmentSet set;
    // The first cut ends at (10, 0), away from its start, so a measure that ran from end to start
    // would give a different sum.
    set.add(makeSegment(3, 4, 10, 0));
    set.add(makeSegment(3, 8, 100, 100));
    mcTPO_Sequencer sequencer;
    ASSERT_TRUE(sequencer.ChooseSegmentOrder(&set.array, mcTPO_ModeColumns, kOrigin, 0.0));
    // 5 to the first start, 4 between the starts (not from the first end), back sqrt(73).
    EXPECT_DOUBLE_EQ(sequencer.MeasureOrder(kOrigin), 5.0 + 4.0 + std::sqrt(73.0));
    // After Clear there is no order left. The measure is then a large fixed number, so a missing
    // order does not read as a tour of length zero, and the list is null rather than empty.
    sequencer.Clear();
    EXPECT_DOUBLE_EQ(sequencer.MeasureOrder(kOrigin), 9999999.9);
    EXPECT_EQ(sequencer.BuildOrderedSegments(), nullptr);
}

TEST(CutSequencer, TrimmedMeanDropsATenthAtEachEnd)
{
    struct Case {
        const char* name;
        int count;
        double expected;  // values are 1 .. count, shuffled
    };
    const Case cases[] = {
        {"ten values: indices 1 to 8", 10, (2 + 9) / 2.0},
        {"nineteen values: indices 1 to 17", 19, (2 + 18) / 2.0},
        {"nine values: nothing trimmed", 9, 5.0},
        {"one value", 1, 1.0},
    };
    for (const Case& c : cases) {
        std::vector<double> values;
        // The values go in from largest to smallest. As they are consecutive, the mean of the kept
        // range is the average of its two ends, for example (2 + 9) / 2 = 5.5 for ten values.
        for (int i = c.count; i >= 1; --i) {
            values.push_back(i);
        }
        EXPECT_DOUBLE_EQ(mcTPO_Sequencer::TrimmedMean(values), c.expected) << c.name;
    }
    // An outlier is trimmed away once there are ten values.
    EXPECT_DOUBLE_EQ(mcTPO_Sequencer::TrimmedMean({1, 1, 1, 1, 1, 1, 1, 1, 1, 1000}), 1.0);
    // An empty list must give 0 and not a division by zero.
    EXPECT_DOUBLE_EQ(mcTPO_Sequencer::TrimmedMean({}), 0.0);
}

TEST(CutSequencer, GridSizeFollowsTheItemSizes)
{
    SegmentSet holes = drillGrid(10, 4, 10.0f, 6.0f);  // boxes 6 x 6
    int columns = 0;
    int rows = 0;
    // The expected cell side is one and a half times the box size, 1.5 * 6 = 9. The width gives 96
    // / 9 = 10.7, rounded to 11 columns, and the height 36 / 9 = 4 rows.
    mcTPO_Sequencer::ComputeGridSize(holes.array, 96.0, 36.0, columns, rows);
    EXPECT_EQ(columns, int(96.0 / 9.0 + 0.5));
    EXPECT_EQ(rows, 4);
    // The count is held between 1 and 200 in each direction: a huge width stops at 200 columns,
    // and a height of zero still gets one row.
    mcTPO_Sequencer::ComputeGridSize(holes.array, 1e9, 0.0, columns, rows);
    EXPECT_EQ(columns, 200);
    EXPECT_EQ(rows, 1);

    SegmentSet points;  // empty boxes: mean 0
    for (int i = 0; i < 5; ++i) {
        auto segment = std::make_unique<mcTPO_Segment>();
        segment->start = segment->end = {float(i), 0.0f, 0.0f, 0.0f};
        points.add(std::move(segment));
    }
    // A mean size of 0 cannot serve as a divisor, so the whole area becomes one cell.
    mcTPO_Sequencer::ComputeGridSize(points.array, 100.0, 100.0, columns, rows);
    EXPECT_EQ(columns, 1);
    EXPECT_EQ(rows, 1);
}

TEST(CutSequencer, StartOnACellBorderGoesToTheCellVisitedFirst)
{
    // Boxes of 1 x 1 spanning 0.01 .. 29.99: the grid is 0 .. 30 in 20 x 20
    // cells of exactly 1.5.
    SegmentSet set;
    // Sets the box independently of the start, because the boxes fix the grid while the start
    // decides the cell.
    auto item = [](float x, float y, double minX, double minY, double maxX, double maxY) {
        auto segment = makeSegment(x, y, x, y);
        segment->box = geBox2({minX, minY}, {maxX, maxY});
        return segment;
    };
    // This item and the next one span the full extent, so the two border items below cannot move
    // the grid.
    set.add(item(0.5f, 0.5f, 0.01, 0.01, 1.01, 1.01));
    set.add(item(29.5f, 29.5f, 28.99, 28.99, 29.99, 29.99));
    // Row 3 covers y from 4.5 to 6, which holds the start at y 5.
    set.add(item(1.5f, 5.0f, 1.0, 5.0, 2.0, 6.0));  // on the line between columns 0 and 1, row 3
    set.add(item(5.0f, 4.5f, 5.0, 4.0, 6.0, 5.0));  // column 3, on the line between rows 2 and 3
    struct Case {
        int mode;
        int segment;
        int column;
        int row;
    };
    const Case cases[] = {
        {mcTPO_ModeColumns, 2, 0, 3},  // column 0 comes before column 1
        {mcTPO_ModeRows, 2, 1, 3},     // row 3 runs right to left
        {mcTPO_ModeColumns, 3, 3, 3},  // column 3 runs top to bottom
        {mcTPO_ModeRows, 3, 3, 2},     // row 2 comes before row 3
    };
    for (const Case& c : cases) {
        mcTPO_Sequencer sequencer;
        ASSERT_TRUE(sequencer.ChooseSegmentOrder(&set.array, c.mode, kOrigin, 0.0));
        const mcTPO_CellGrid* grid = sequencer.GetGrid();
        // If the grid were not 20 x 20, the border coordinates chosen above would no longer lie on
        // cell borders and the cases below would test nothing.
        ASSERT_EQ(grid->columns, 20);
        ASSERT_EQ(grid->rows, 20);
        const mcTPO_Cell* found = nullptr;
        for (const mcTPO_Cell* cell : grid->cells) {
            // Looks through the cells by pointer, so the test does not depend on the position of a
            // cell in the list, which changes with the mode.
            if (std::count(cell->segments.begin(), cell->segments.end(), set.array[c.segment]) > 0) {
                found = cell;
            }
        }
        ASSERT_NE(found, nullptr);
        // Multiples of 1.5 this small are exact in binary, so the boxes can be compared without a
        // tolerance.
        EXPECT_EQ(found->box, geBox2({c.column * 1.5, c.row * 1.5}, {(c.column + 1) * 1.5, (c.row + 1) * 1.5}))
            << "mode " << c.mode << ", segment " << c.segment;
    }
}

TEST(CutSequencer, SerpentineLayoutsVisitNeighbouringCells)
{
    SegmentSet set = drillGrid(30, 20, 10.0f, 6.0f);
    for (int mode : {mcTPO_ModeColumns, mcTPO_ModeRows}) {
        mcTPO_Sequencer sequencer;
        ASSERT_TRUE(sequencer.ChooseSegmentOrder(&set.array, mode, kOrigin, 0.0));
        const auto& cells = sequencer.GetGrid()->cells;
        // The checks below read the first two cells, so the test must stop here if there are
        // fewer.
        ASSERT_GT(cells.size(), 1u);
        // Mode 0 starts up the first column, mode 1 along the first row.
        if (mode == mcTPO_ModeColumns) {
            EXPECT_EQ(cells[0]->box.minX, cells[1]->box.minX);
            EXPECT_LT(cells[0]->box.minY, cells[1]->box.minY);
        } else {
            EXPECT_EQ(cells[0]->box.minY, cells[1]->box.minY);
            EXPECT_LT(cells[0]->box.minX, cells[1]->box.minX);
        }
        for (size_t i = 1; i < cells.size(); ++i) {
            // Consecutive cells share an edge.
            const geBox2& a = cells[i - 1]->box;
            const geBox2& b = cells[i]->box;
            // Neighbours in a column have the same minX and touch at top or bottom. Both
            // directions are accepted because alternate columns run opposite ways. The comparison
            // is exact, so two neighbours must get the identical number for their common border.
            const bool sameColumn = a.minX == b.minX && (a.maxY == b.minY || b.maxY == a.minY);
            const bool sameRow = a.minY == b.minY && (a.maxX == b.minX || b.maxX == a.minX);
            EXPECT_TRUE(sameColumn || sameRow) << "cell " << i;
        }
    }
}

TEST(CutSequencer, RefusedInputs)
{
    SegmentSet set = randomCuts(10, 5);
    SegmentSet emptyBoxes;
    for (int i = 0; i < 4; ++i) {
        // A default segment keeps its box empty, so four of them give no area to lay a grid over.
        emptyBoxes.add(std::make_unique<mcTPO_Segment>());
    }
    const mcTPO_SegmentArray none;
    // One row per input, with orderedCount read only when succeeds is true. The rapid limit is an
    // upper bound on the measure in mode 3.
    struct Case {
        const char* name;
        const mcTPO_SegmentArray* segments;
        int mode;
        double rapidLimit;
        bool succeeds;
        size_t orderedCount;
    };
    const Case cases[] = {
        {"null array", nullptr, 0, 0.0, false, 0},
        {"null array, best mode", nullptr, 3, 0.0, false, 0},
        {"empty array", &none, 2, 0.0, true, 0},
        {"only empty boxes", &emptyBoxes.array, 0, 0.0, false, 0},
        {"mode out of range", &set.array, 4, 0.0, false, 0},
        {"negative mode", &set.array, -1, 0.0, false, 0},
        {"rapid limit below every measure", &set.array, 3, 1.0, false, 0},
        {"rapid limit above the measures", &set.array, 3, 1e9, true, 10},
        {"rapid limit ignored outside mode 3", &set.array, 1, 1.0, true, 10},
    };
    for (const Case& c : cases) {
        mcTPO_Sequencer sequencer;
        EXPECT_EQ(sequencer.ChooseSegmentOrder(c.segments, c.mode, kOrigin, c.rapidLimit), c.succeeds) << c.name;
        // A refusal must leave nothing to build from and gives null. An empty array is no refusal:
        // it gives a list of size 0.
        auto ordered = sequencer.BuildOrderedSegments();
        if (c.succeeds) {
            ASSERT_NE(ordered, nullptr) << c.name;
            EXPECT_EQ(ordered->size(), c.orderedCount) << c.name;
        } else {
            EXPECT_EQ(ordered, nullptr) << c.name;
        }
    }
}

TEST(CutSequencer, GreedyCellsFollowTheNearestStart)
{
    // Two clusters far apart, the start next to the second one: mode 2 takes
    // the near cluster first, the serpentine modes the one at minimum x.
    SegmentSet set;
    for (int i = 0; i < 6; ++i) {
        // The clusters are added alternately, so the array order matches neither of the expected
        // orders.
        set.add(makeSegment(float(i), 0.0f, float(i), 0.0f, 0.5));
        set.add(makeSegment(float(500 + i), 0.0f, float(500 + i), 0.0f, 0.5));
    }
    const mcTPO_Point start{510.0f, 0.0f, 0.0f, 0.0f};
    auto greedy = order(set, mcTPO_ModeGreedy, start);
    auto columns = order(set, mcTPO_ModeColumns, start);
    ASSERT_TRUE(greedy && columns);
    // From x 510 the nearest start is 505. The order then runs down to 500, jumps to 5 as the
    // nearest start of the other cluster, and ends at 0.
    EXPECT_EQ(greedy->front()->start.x, 505.0f);
    EXPECT_EQ(greedy->back()->start.x, 0.0f);
    EXPECT_LT(columns->front()->start.x, 10.0f);
}

TEST(CutSequencer, PointConversionClampsUnsetCoordinates)
{
    // The coordinates of a default point must come out as FLT_MAX, which is finite, and a is set
    // to 0.
    const mcTPO_Point unset = mcTPO_Point::FromPoint(gePoint3());
    EXPECT_EQ(unset.x, FLT_MAX);
    EXPECT_EQ(unset.z, FLT_MAX);
    EXPECT_EQ(unset.a, 0.0f);
    // These values are exact in float, so plain equality holds.
    const mcTPO_Point point = mcTPO_Point::FromPoint({1.5, -2.25, 3.0});
    EXPECT_EQ(point, (mcTPO_Point{1.5f, -2.25f, 3.0f, 0.0f}));
}

namespace {

// Mode 2 written out plainly: every remaining non-empty cell is examined at
// every step. The cells and their fill order come from a mode-0 run (same
// layout, same assignment; the fill order is the array order).
mcTPO_SegmentArray plainGreedyOrder(const SegmentSet& set, const mcTPO_Point& start)
{
    // The layout may not come from mode 1, because a start on a cell border goes to a different
    // cell there.
    mcTPO_Sequencer layout;
    EXPECT_TRUE(layout.ChooseSegmentOrder(&set.array, mcTPO_ModeColumns, start, 0.0));
    // A linear search, acceptable for sets of this size; the position in the array stands for the
    // fill order.
    auto indexOf = [&](const mcTPO_Segment* segment) {
        return std::find(set.array.begin(), set.array.end(), segment) - set.array.begin();
    };
    std::vector<mcTPO_SegmentArray> cells;
    for (const mcTPO_Cell* cell : layout.GetGrid()->cells) {
        mcTPO_SegmentArray segments = cell->segments;
        // The mode-0 run has already reordered the segments inside its cells. Sorting by array
        // position restores the fill order, which decides between equal distances.
        std::sort(segments.begin(), segments.end(),
                  [&](const auto* a, const auto* b) { return indexOf(a) < indexOf(b); });
        if (!segments.empty()) {
            cells.push_back(segments);
        }
    }
    // Squared distances in float, without z, for choosing inside a cell. Switching to double could
    // split ties that exist in float and so change the order.
    auto xy = [](const mcTPO_Point& a, const mcTPO_Point& b) {
        const float dx = a.x - b.x;
        const float dy = a.y - b.y;
        return dx * dx + dy * dy;
    };
    // The choice between cells does count z, unlike the choice inside a cell.
    auto xyz = [](const mcTPO_Point& a, const mcTPO_Point& b) {
        const float dx = a.x - b.x;
        const float dy = a.y - b.y;
        const float dz = a.z - b.z;
        return dx * dx + dy * dy + dz * dz;
    };
    mcTPO_SegmentArray result;
    mcTPO_Point current = start;
    while (!cells.empty()) {
        size_t best = 0;
        float bestDistance = 0;
        for (size_t i = 0; i < cells.size(); ++i) {
            float nearest = INFINITY;
            for (const mcTPO_Segment* segment : cells[i]) {
                nearest = std::min(nearest, xyz(segment->start, current));
            }
            // The strict comparison lets the earlier cell in the mode-0 order win a tie.
            if (i == 0 || nearest < bestDistance) {
                best = i;
                bestDistance = nearest;
            }
        }
        mcTPO_SegmentArray cell = cells[best];
        cells.erase(cells.begin() + static_cast<std::ptrdiff_t>(best));
        for (size_t position = 0; position < cell.size(); ++position) {
            size_t chosen = position;
            for (size_t j = position + 1; j < cell.size(); ++j) {
                // Strict again, so the first of several equally near segments is taken.
                if (xy(cell[j]->start, current) < xy(cell[chosen]->start, current)) {
                    chosen = j;
                }
            }
            // The swap is part of the tie rule, as it changes the order of the rest: choosing C
            // from A, B, C leaves B, A, and B then wins a tie with A. Erasing C instead would keep
            // A in front.
            std::swap(cell[position], cell[chosen]);
            // The next search starts where the cut ends, and this also carries over into the
            // choice of the next cell.
            current = cell[position]->end;
            result.push_back(cell[position]);
        }
    }
    return result;
}

}  // namespace

TEST(CutSequencer, GreedyCellSearchMatchesThePlainSearch)
{
    std::vector<std::pair<std::string, SegmentSet>> sets;
    sets.emplace_back("random cuts", randomCuts(1500, 21, 800.0f, 30.0f));
    sets.emplace_back("drill grid, many equal distances", drillGrid(37, 23, 10.0f, 6.0f));
    {
        // Integer lattice points with z levels: ties everywhere.
        SegmentSet lattice;
        std::mt19937 random(9);
        std::uniform_int_distribution<int> coordinate(0, 40);
        std::uniform_int_distribution<int> level(0, 2);
        for (int i = 0; i < 900; ++i) {
            const float x = float(coordinate(random));
            const float y = float(coordinate(random));
            auto segment = makeSegment(x, y, float(coordinate(random)), float(coordinate(random)), 0.5);
            // Different z levels make the nearest start in space differ from the nearest in the
            // plane, so mixing up the two distances would show.
            segment->start.z = float(level(random));
            segment->end.z = float(level(random));
            lattice.add(std::move(segment));
        }
        sets.emplace_back("lattice", std::move(lattice));
    }
    {
        // Starts outside their own boxes (and outside every cell).
        SegmentSet strays = randomCuts(400, 33, 300.0f, 10.0f);
        for (int i = 0; i < 5; ++i) {
            auto segment = makeSegment(-500.0f + 40 * i, 900.0f, 10.0f, 10.0f, 0.5);
            // The start lies at y 900 but the box sits inside the sheet. The distance to a cell's
            // box is therefore no lower bound for the distance to its starts, and a search that
            // skips cells on that basis would miss these.
            segment->box = geBox2({100, 100}, {101, 101});
            strays.add(std::move(segment));
        }
        sets.emplace_back("strays", std::move(strays));
    }
    for (const auto& [name, set] : sets) {
        // The last start is a million units away. Squared distances near 2e12 are 131072 apart in
        // float, so starts close together can tie through rounding alone.
        for (const mcTPO_Point& start : {mcTPO_Point{0, 0, 0, 0}, mcTPO_Point{401.5f, -77.0f, 3.0f, 0.0f},
                                         mcTPO_Point{-1e6f, 1e6f, 0.0f, 0.0f}}) {
            auto fast = order(set, mcTPO_ModeGreedy, start);
            ASSERT_TRUE(fast) << name;
            EXPECT_EQ(*fast, plainGreedyOrder(set, start)) << name << " from " << start.x << ", " << start.y;
        }
    }
}
