#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/relief.h"
#include "core/units.h"
#include "machining/height_map_cutter.h"
#include "platform/worker_threads.h"
#include "recorded_cut.h"
#include "shape_cutter.h"

using testcut::Shape;
using testcut::ShapeCutter;
using testcut::ShapeSpec;

namespace {

constexpr float kGridCell = 0.25f;
constexpr float kTop = 0.0f;

// A block of 20 x 16 mm at 0.25 mm cells, its top at 0.
struct Block {
    rlfRelief grid{80, 64, 20.0f, 16.0f};
    Block() { grid.ResetHeights(kTop, true); }
    gePoint3 CellCentre(int x, int y) const
    {
        return {double(float(x) * grid.CellSizeX() + grid.OriginX()), double(float(y) * grid.CellSizeY() + grid.OriginY()),
                0.0};
    }
};

// Records what the cutting reports.
struct RecordingMonitor : mcCutMonitor {
    std::vector<gePoint3> stamps;
    std::vector<double> stampRadii;
    int bands = 0;
    int finalRedraws = 0;
    void ToolAt(const gePoint3& tip, double radius) override
    {
        stamps.push_back(tip);
        stampRadii.push_back(radius);
    }
    void SegmentCut(const gePoint3&, const gePoint3&, double) override { ++bands; }
    void UpdateDisplay() override { ++finalRedraws; }
};

double distanceToSegment(const gePoint3& p, const gePoint3& a, const gePoint3& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Checks the cut left by a tool of radius r swept at height z from a to b (a
// crater when a == b): every cell well inside the swept area holds the tool's
// surface (the exact formula at its distance from the path), every cell well
// outside is untouched. Cells within one cell of the edge may go either way.
// Inside, every stamp and band meets the exact surface at the cell centre's
// distance, so only the table square root and the sampled table stand between
// them.
void expectSweptShape(const Block& block, const ShapeCutter& cutter, const gePoint3& a, const gePoint3& b, double z,
                      double r, const std::string& what, float tolerance = 2e-3f)
{
    int checkedInside = 0;
    for (int y = 0; y < block.grid.Rows(); ++y) {
        for (int x = 0; x < block.grid.Columns(); ++x) {
            const float actual = block.grid.GetHeightAt(x, y);
            const double d = distanceToSegment(block.CellCentre(x, y), a, b);
            if (d > r + kGridCell) {
                ASSERT_EQ(actual, kTop) << what << ": cell " << x << ", " << y << " at " << d << " is outside the cut";
            } else if (d <= r - kGridCell) {
                const float h = cutter.ExactHeight(float(d));
                const float expected = std::min(kTop, float(z) + h);
                ASSERT_NEAR(actual, expected, tolerance) << what << ": cell " << x << ", " << y << " at " << d;
                ++checkedInside;
            }
        }
    }
    EXPECT_GT(checkedInside, 0) << what;
}

struct ShapeCase {
    const char* name;
    ShapeSpec spec;
    float depth;  // below the top
};

const ShapeCase kShapes[] = {
    {"BallNose", {Shape::BallNose, 3.0f, 0, 0}, 1.8f},
    {"EndMill", {Shape::EndMill, 3.0f, 0, 0}, 1.0f},
    {"VBit90", {Shape::VBit, 3.0f, 90.0, 0}, 2.0f},
    {"VBit60", {Shape::VBit, 4.0f, 60.0, 0}, 3.0f},
    {"Engraving", {Shape::Engraving, 3.0f, 60.0, 0.5f}, 2.0f},
    {"RadiusedEngraving", {Shape::RadiusedEngraving, 3.0f, 90.0, 1.0f}, 1.5f},
    {"DrillByTable", {Shape::Drill, 2.5f, 118.0, 0}, 1.0f},
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class CutterShapes : public testing::TestWithParam<ShapeCase> {};

}  // namespace

TEST_P(CutterShapes, PlungeLeavesTheToolsCrater)
{
    const ShapeCase& c = GetParam();
    ShapeCutter cutter(c.spec);
    Block block;
    RecordingMonitor monitor;
    ASSERT_TRUE(cutter.BeginSimulation(&block.grid, &monitor));
    const gePoint3 above(10.1, 7.9, 5.0);
    const gePoint3 bottom(10.1, 7.9, -c.depth);

    const float radius = cutter.CutSegment(above, bottom, false, kTop, utUnits::Millimetres, block.grid);
    EXPECT_FLOAT_EQ(radius, cutter.ExactRadius(c.depth)) << "the tool's width at the material top";
    expectSweptShape(block, cutter, bottom, bottom, bottom.z, radius, c.name);
    ASSERT_EQ(monitor.stamps.size(), 1u) << "a plunge from above the top stamps only its end";
    EXPECT_EQ(monitor.stamps[0], bottom);

    ASSERT_TRUE(cutter.EndSimulation());
    EXPECT_EQ(monitor.finalRedraws, 1);
    EXPECT_EQ(cutter.Cache().grid, nullptr);
    EXPECT_EQ(cutter.Cache().monitor, nullptr);
}

TEST_P(CutterShapes, LevelFeedLeavesAGrooveOfTheToolsProfile)
{
    const ShapeCase& c = GetParam();
    ShapeCutter cutter(c.spec);
    Block block;
    cutter.BeginSimulation(&block.grid, nullptr);
    const gePoint3 start(3.0, 8.05, -c.depth);
    const gePoint3 end(17.0, 8.05, -c.depth);
    const float radius = cutter.CutSegment(start, end, true, kTop, utUnits::Millimetres, block.grid);
    ASSERT_GT(radius, 0.0f);
    expectSweptShape(block, cutter, start, end, start.z, radius, c.name);

    // The cross-section is the same all along the groove.
    for (int x = 20; x <= 60; x += 5)
        for (int y = 0; y < block.grid.Rows(); ++y)
            ASSERT_NEAR(block.grid.GetHeightAt(x, y), block.grid.GetHeightAt(40, y), 2e-3f) << x << ", " << y;
}

TEST_P(CutterShapes, DiagonalFeedLeavesTheSameGroove)
{
    const ShapeCase& c = GetParam();
    ShapeCutter cutter(c.spec);
    Block block;
    cutter.BeginSimulation(&block.grid, nullptr);
    const gePoint3 start(4.0, 3.5, -c.depth);
    const gePoint3 end(16.0, 12.5, -c.depth);
    const float radius = cutter.CutSegment(start, end, true, kTop, utUnits::Millimetres, block.grid);
    expectSweptShape(block, cutter, start, end, start.z, radius, c.name);
}

INSTANTIATE_TEST_SUITE_P(Shapes, CutterShapes, testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HeightMapCutter, StampsAreClippedAtTheGridsEdges)
{
    ShapeCutter cutter({Shape::BallNose, 3.0f, 0, 0});
    for (const gePoint3& tip : {gePoint3(0.0, 0.0, -2.0), gePoint3(19.9, 15.9, -2.0), gePoint3(-1.0, 8.0, -2.0),
                                gePoint3(21.5, 8.0, -2.0)}) {
        Block block;
        cutter.BeginSimulation(&block.grid, nullptr);
        const float radius = cutter.StampAtPoint(tip, kTop, utUnits::Millimetres, block.grid);
        expectSweptShape(block, cutter, tip, tip, tip.z, radius, "edge stamp");
        float low = 0, high = 0;
        ASSERT_TRUE(block.grid.GetZRange(low, high));
        EXPECT_LT(low, kTop) << "a stamp overlapping the grid cuts";
    }

    // Wholly outside: nothing changes, nothing is reported, the radius is still answered.
    for (const gePoint3& tip : {gePoint3(-5.0, 8.0, -2.0), gePoint3(10.0, 40.0, -2.0), gePoint3(1e12, 8.0, -2.0),
                                gePoint3(std::nan(""), 8.0, -2.0)}) {
        Block block;
        RecordingMonitor monitor;
        cutter.BeginSimulation(&block.grid, &monitor);
        EXPECT_FLOAT_EQ(cutter.StampAtPoint(tip, kTop, utUnits::Millimetres, block.grid), cutter.ExactRadius(2.0f));
        EXPECT_TRUE(monitor.stamps.empty());
        for (int y = 0; y < block.grid.Rows(); ++y)
            for (int x = 0; x < block.grid.Columns(); ++x)
                ASSERT_EQ(block.grid.GetHeightAt(x, y), kTop);
    }
}

TEST(HeightMapCutter, ClipCellWindowClipsOrRefuses)
{
    rlfRelief grid(50, 30, 0, 0);
    struct Case {
        const char* name;
        int column, row, halfWidth;
        std::optional<mcCellWindow> expected;
    };
    const Case cases[] = {
        {"inside", 10, 10, 3, mcCellWindow{7, 13, 7, 13}},
        {"lower left corner", 0, 0, 2, mcCellWindow{0, 2, 0, 2}},
        {"upper right corner", 49, 29, 4, mcCellWindow{45, 49, 25, 29}},
        {"touching from the left", -3, 5, 3, mcCellWindow{0, 0, 2, 8}},
        {"beyond the left", -4, 5, 3, std::nullopt},
        {"beyond the top", 5, 33, 3, std::nullopt},
        {"far away", 1000000000, 1000000000, 5, std::nullopt},
        {"covering everything", 25, 15, 1000000000, mcCellWindow{0, 49, 0, 29}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mcHeightMapCutter::ClipCellWindow(c.column, c.row, c.halfWidth, grid), c.expected) << c.name;
}

TEST(HeightMapCutter, EmptyCellsStayEmpty)
{
    for (Shape shape : {Shape::EndMill, Shape::BallNose}) {
        ShapeCutter cutter({shape, 3.0f, 0, 0});
        Block block;
        for (int y = 20; y < 44; ++y)
            for (int x = 30; x < 50; ++x)
                block.grid.SetHeightAt(x, y, rlfEmptyHeight);
        cutter.BeginSimulation(&block.grid, nullptr);
        cutter.CutSegment({2.0, 8.0, -1.0}, {18.0, 8.0, -1.0}, true, kTop, utUnits::Millimetres, block.grid);
        cutter.StampAtPoint({10.0, 8.0, -2.5}, kTop, utUnits::Millimetres, block.grid);
        for (int y = 20; y < 44; ++y)
            for (int x = 30; x < 50; ++x)
                ASSERT_EQ(block.grid.GetHeightAt(x, y), rlfEmptyHeight) << x << ", " << y;
        EXPECT_LT(block.grid.GetHeightAt(10, 32), kTop) << "material beside the hole is cut";
    }
}

TEST(HeightMapCutter, TipAtOrAboveTheTop)
{
    // Above the top: nothing to cut, radius 0.
    ShapeCutter vbit({Shape::VBit, 3.0f, 90.0, 0});
    Block block;
    RecordingMonitor monitor;
    vbit.BeginSimulation(&block.grid, &monitor);
    EXPECT_EQ(vbit.StampAtPoint({10.0, 8.0, 0.5}, kTop, utUnits::Millimetres, block.grid), 0.0f);
    EXPECT_TRUE(monitor.stamps.empty());

    // Exactly at the top a pointed tool stamps with radius 0: only a cell whose
    // centre is the tip, already at that height, which counts as lowered.
    EXPECT_EQ(vbit.StampAtPoint({10.0, 8.0, 0.0}, kTop, utUnits::Millimetres, block.grid), 0.0f);
    EXPECT_EQ(monitor.stamps.size(), 1u);

    // A flat tool at the top stamps with its full radius.
    ShapeCutter endMill({Shape::EndMill, 3.0f, 0, 0});
    endMill.BeginSimulation(&block.grid, nullptr);
    EXPECT_EQ(endMill.StampAtPoint({10.0, 8.0, 0.0}, kTop, utUnits::Millimetres, block.grid), 3.0f);

    // Below the tool's height the radius is capped at the tool radius.
    EXPECT_EQ(endMill.StampAtPoint({10.0, 8.0, -100.0}, kTop, utUnits::Millimetres, block.grid), 3.0f);
}

TEST(HeightMapCutter, SteppedCutStampsEveryStepAndTheEnd)
{
    // An end mill's level move of 2.5 mm at 0.25 mm cells: 10 steps. Every
    // stamp moves into fresh material, so each one reports.
    ShapeCutter cutter({Shape::EndMill, 1.0f, 0, 0});
    Block block;
    RecordingMonitor monitor;
    cutter.BeginSimulation(&block.grid, &monitor);
    const gePoint3 start(5.0, 8.0, -1.0);
    const gePoint3 end(7.5, 8.0, -1.0);
    cutter.CutSegment(start, end, true, kTop, utUnits::Millimetres, block.grid);
    ASSERT_EQ(monitor.stamps.size(), 11u) << "the start, 9 inner points and the end";
    for (size_t k = 0; k < monitor.stamps.size(); ++k) {
        EXPECT_NEAR(monitor.stamps[k].x, 5.0 + 0.25 * double(k), 1e-9) << k;
        EXPECT_EQ(monitor.stamps[k].y, 8.0);
    }
    EXPECT_EQ(monitor.bands, 0);
}

namespace {

// The tips a move is stamped at, worked out as the cutter worked them out
// when it planned each stamp in turn: the start (when asked for and below the
// top), every step between and the end.
std::vector<gePoint3> stampTips(const mcCutMove& move, float step)
{
    const float moveX = float(move.end.x) - float(move.start.x);
    const float moveY = float(move.end.y) - float(move.start.y);
    const float length = std::sqrt(moveX * moveX + moveY * moveY);
    const int steps = std::max(1, int(length / step + 0.5f));
    const gePoint3 stepVector = (move.end - move.start) / double(steps);
    std::vector<gePoint3> tips;
    if (move.stampStart && float(move.start.z) < move.top)
        tips.push_back(move.start);
    for (int k = 1; k < steps; ++k)
        tips.push_back(move.start + stepVector * double(k));
    tips.push_back(move.end);
    return tips;
}

}  // namespace

TEST(HeightMapCutter, AMovesStampsAreThoseOfStampingEachTipInTurn)
{
    // The inner stamps of a move are planned a chunk at a time, their radii
    // asked of the tool at once: each must be the stamp StampAtPoint makes
    // at its tip. Ramps long enough for several chunks, entering and leaving
    // the material inside a chunk, level moves (one radius throughout) and
    // moves in the other units, for tools whose radius follows the depth and
    // tools whose radius does not.
    struct Case {
        mcCutMove move;
        size_t leastTips;
        bool level = false;  // stamped by the end mill only, a band for the others
    };
    const Case cases[] = {
        {{gePoint3(1.0, 2.0, 1.0), gePoint3(19.0, 3.5, -2.5), true, kTop, utUnits::Millimetres}, 70},
        {{gePoint3(18.0, 6.0, -2.0), gePoint3(2.0, 6.0, 0.7), true, kTop, utUnits::Millimetres}, 60},
        {{gePoint3(2.0, 9.0, -1.5), gePoint3(18.5, 9.0, -1.5), false, kTop, utUnits::Millimetres}, 60, true},
        {{gePoint3(3.0, 15.0, -0.5), gePoint3(17.0, 1.0, -2.0), false, kTop, utUnits::Millimetres}, 70},
        {{gePoint3(10.0, 12.0, 2.0), gePoint3(10.0, 12.0, -1.0), true, kTop, utUnits::Millimetres}, 1},
        {{gePoint3(0.5, 0.5, -0.02), gePoint3(15.0, 10.0, -0.09), true, -0.01f, utUnits::Inches}, 60},
    };
    const ShapeSpec tools[] = {
        {Shape::VBit, 3.0f, 90.0, 0},
        {Shape::BallNose, 2.0f, 0, 0},
        {Shape::EndMill, 1.5f, 0, 0},
        {Shape::RadiusedEngraving, 3.0f, 90.0, 1.0f},
    };
    for (const ShapeSpec& spec : tools) {
        for (size_t m = 0; m < std::size(cases); ++m) {
            const mcCutMove& move = cases[m].move;
            if (cases[m].level && spec.shape != Shape::EndMill)
                continue;
            Block planned;
            ShapeCutter moveCutter(spec);
            testcut::RecordingMonitor moveMonitor;
            moveCutter.BeginSimulation(&planned.grid, &moveMonitor);
            const float answer =
                moveCutter.CutSegment(move.start, move.end, move.stampStart, move.top, move.units, planned.grid);

            Block stamped;
            ShapeCutter stampCutter(spec);
            testcut::RecordingMonitor stampMonitor;
            stampCutter.BeginSimulation(&stamped.grid, &stampMonitor);
            float lastRadius = 0;
            const std::vector<gePoint3> tips = stampTips(move, stamped.grid.GetMeanCellSize());
            ASSERT_GE(tips.size(), cases[m].leastTips) << "shape " << int(spec.shape) << ", move " << m;
            for (const gePoint3& tip : tips)
                lastRadius = stampCutter.StampAtPoint(tip, move.top, move.units, stamped.grid);

            const std::string what = "shape " + std::to_string(int(spec.shape)) + ", move " + std::to_string(m);
            EXPECT_EQ(answer, lastRadius) << what;
            EXPECT_EQ(moveMonitor.reports, stampMonitor.reports) << what;
            EXPECT_GT(moveMonitor.reports.size(), 0u) << what;
            for (int y = 0; y < planned.grid.Rows(); ++y)
                for (int x = 0; x < planned.grid.Columns(); ++x)
                    ASSERT_EQ(planned.grid.GetHeightAt(x, y), stamped.grid.GetHeightAt(x, y))
                        << what << ", cell " << x << ", " << y;
        }
    }
}

TEST(HeightMapCutter, LongLevelMovesOfPointedToolsAreCutAsBands)
{
    struct Case {
        const char* name;
        Shape shape;
        gePoint3 start, end;
        bool band;
    };
    const Case cases[] = {
        {"ball nose, long level", Shape::BallNose, {3, 8, -1}, {17, 8, -1}, true},
        {"v-bit, just over 5 cells", Shape::VBit, {3, 8, -1}, {4.26, 8, -1}, true},
        {"ball nose, exactly 5 cells", Shape::BallNose, {3, 8, -1}, {4.25, 8, -1}, false},
        {"ball nose, level within tolerance", Shape::BallNose, {3, 8, -1}, {17, 8, -1.0009}, true},
        {"ball nose, sloped", Shape::BallNose, {3, 8, -1}, {17, 8, -1.5}, false},
        {"end mill, long level", Shape::EndMill, {3, 8, -1}, {17, 8, -1}, false},
    };
    for (const Case& c : cases) {
        ShapeCutter cutter({c.shape, 2.0f, 90.0, 0});
        Block block;
        RecordingMonitor monitor;
        cutter.BeginSimulation(&block.grid, &monitor);
        cutter.CutSegment(c.start, c.end, true, kTop, utUnits::Millimetres, block.grid);
        EXPECT_EQ(monitor.bands, c.band ? 1 : 0) << c.name;
        if (c.band) {
            EXPECT_EQ(monitor.stamps.size(), 2u) << c.name << ": only the two end stamps";
        }
    }
}

TEST(HeightMapCutter, BandThatChangesNothingAnswersZero)
{
    ShapeCutter cutter({Shape::BallNose, 2.0f, 0, 0});
    Block block;
    cutter.BeginSimulation(&block.grid, nullptr);
    const gePoint3 start(3, 8, -1), end(17, 8, -1);
    EXPECT_GT(cutter.CutSegment(start, end, true, kTop, utUnits::Millimetres, block.grid), 0.0f);
    // A shallower pass along the same line finds every cell already below it.
    // (The same pass again would count as a change: a cell lowered to its own
    // height reports one.)
    const gePoint3 higherStart(3, 8, -0.5), higherEnd(17, 8, -0.5);
    EXPECT_EQ(cutter.CutSegment(higherStart, higherEnd, true, kTop, utUnits::Millimetres, block.grid), 0.0f);
    EXPECT_GT(cutter.CutSegment(start, end, true, kTop, utUnits::Millimetres, block.grid), 0.0f);
    // A band wholly beyond the grid's top edge.
    EXPECT_EQ(cutter.CutSegment({3, 40, -1}, {17, 40, -1}, true, kTop, utUnits::Millimetres, block.grid), 0.0f);
}

TEST(HeightMapCutter, SegmentDistanceSquaredOnlyInsideTheSegment)
{
    const gePoint3 a(0, 0, 0), b(4, 0, 0);
    EXPECT_FLOAT_EQ(SegmentDistanceSquared({1, 2, 0}, a, b), 4.0f);
    EXPECT_FLOAT_EQ(SegmentDistanceSquared({3, -1, 5}, a, b), 1.0f);
    EXPECT_EQ(SegmentDistanceSquared({0, 2, 0}, a, b), -1.0f) << "foot at the start";
    EXPECT_EQ(SegmentDistanceSquared({4, 2, 0}, a, b), -1.0f) << "foot at the end";
    EXPECT_EQ(SegmentDistanceSquared({5, 0, 0}, a, b), -1.0f);
    EXPECT_EQ(SegmentDistanceSquared({1, 1, 0}, a, a), -1.0f) << "zero length";
    // Symmetric in the segment's direction.
    EXPECT_FLOAT_EQ(SegmentDistanceSquared({1.5, 0.7, 0}, a, b), SegmentDistanceSquared({1.5, 0.7, 0}, b, a));
}

TEST(HeightMapCutter, ContactHeightIsWhereTheToolFirstTouches)
{
    for (ShapeSpec spec : {ShapeSpec{Shape::BallNose, 3.0f, 0, 0}, ShapeSpec{Shape::RadiusedEngraving, 3.0f, 90.0, 1.0f},
                           ShapeSpec{Shape::VBit, 3.0f, 90.0, 0}}) {
        ShapeCutter cutter(spec);
        Block block;
        block.grid.ResetHeights(-2.0f, true);
        // One raised cell 1.5 mm from the tip.
        const int bumpX = 46, bumpY = 32;
        block.grid.SetHeightAt(bumpX, bumpY, 1.0f);
        const gePoint3 tip = block.CellCentre(40, 32);
        const mcCellWindow window = *mcHeightMapCutter::ClipCellWindow(40, 32, 12, block.grid);
        const float contact =
            cutter.ContactHeightOnZMap(tip.x, tip.y, rlfEmptyHeight, window, 3.0 * 3.0, block.grid);
        EXPECT_NEAR(contact, std::max(-2.0f, 1.0f - cutter.ExactHeight(1.5f)), 2e-3f) << int(spec.shape);

        // A start height above everything the tool can touch is kept.
        EXPECT_EQ(cutter.ContactHeightOnZMap(tip.x, tip.y, 5.0f, window, 9.0, block.grid), 5.0f);

        // A window of empty cells touches nothing.
        Block empty;
        empty.grid.ResetHeights(rlfEmptyHeight, true);
        EXPECT_EQ(cutter.ContactHeightOnZMap(tip.x, tip.y, rlfEmptyHeight, window, 9.0, empty.grid), rlfEmptyHeight);
    }
}

TEST(HeightMapCutter, WithoutASimulationNothingIsCut)
{
    ShapeCutter cutter({Shape::EndMill, 3.0f, 0, 0});
    Block block;
    EXPECT_EQ(cutter.CutSegment({2, 8, -1}, {18, 8, -1}, true, kTop, utUnits::Millimetres, block.grid), 0.0f);
    rlfRelief noTiles;
    cutter.BeginSimulation(&noTiles, nullptr);
    EXPECT_EQ(cutter.StampAtPoint({2, 8, -1}, kTop, utUnits::Millimetres, noTiles), 0.0f);
    for (int y = 0; y < block.grid.Rows(); ++y)
        for (int x = 0; x < block.grid.Columns(); ++x)
            ASSERT_EQ(block.grid.GetHeightAt(x, y), kTop);
}

TEST(HeightMapCutter, CacheTakesTheGridsCellSize)
{
    ShapeCutter cutter({Shape::VBit, 3.0f, 90.0, 0});
    rlfRelief grid(40, 10, 20.0f, 10.0f);  // cells of 0.5 x 1
    cutter.BeginSimulation(&grid, nullptr);
    EXPECT_FLOAT_EQ(cutter.Cache().cellSize, 0.75f);
    EXPECT_FLOAT_EQ(cutter.Cache().step, 0.75f);
    EXPECT_FLOAT_EQ(cutter.Cache().longMove, 3.75f * 3.75f);
    EXPECT_EQ(cutter.Cache().grid, &grid);
}

TEST(HeightMapCutter, OutlinesRotateWithSpin)
{
    ShapeCutter cutter({Shape::BallNose, 3.0f, 0, 0});
    const std::vector<gePoint3>* first = &cutter.GetDisplayOutline(utUnits::Millimetres, false);
    ASSERT_FALSE(first->empty());
    EXPECT_EQ(&cutter.GetDisplayOutline(utUnits::Millimetres, false), first) << "without spin always the first outline";

    // The first point off the axis of outline k lies in the half-plane at its
    // start angle: (r sin t, r cos t).
    const double startAngles[3] = {0.0, 30.0, 60.0};
    std::vector<const std::vector<gePoint3>*> seen;
    for (int call = 0; call < 6; ++call) {
        const std::vector<gePoint3>& outline = cutter.GetDisplayOutline(utUnits::Millimetres, true);
        seen.push_back(&outline);
        const gePoint3* offAxis = nullptr;
        for (const gePoint3& p : outline)
            if (std::hypot(p.x, p.y) > 0.5) {
                offAxis = &p;
                break;
            }
        ASSERT_NE(offAxis, nullptr);
        const double expected = std::remainder(startAngles[(call + 2) % 3], 2 * std::numbers::pi);
        EXPECT_NEAR(std::atan2(offAxis->x, offAxis->y), expected, 1e-9) << "call " << call;
        for (const gePoint3& p : outline)
            ASSERT_LE(std::hypot(p.x, p.y), 3.0 + 1e-9) << "no point lies outside the tool";
    }
    // Two calls without spin advanced the counter to 2: the cycle runs 2, 0, 1, 2, 0, 1.
    EXPECT_EQ(seen[0], seen[3]);
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_NE(seen[1], seen[2]);
    EXPECT_NE(seen[0], seen[2]);
}

TEST(HeightMapCutter, OutlineConvertsUnitsOnRequest)
{
    ShapeCutter cutter({Shape::VBit, 3.0f, 90.0, 0});
    const std::vector<gePoint3> inMM = cutter.GetDisplayOutline(utUnits::Millimetres, false);
    const std::vector<gePoint3> inInches = cutter.GetDisplayOutline(utUnits::Inches, false);
    ASSERT_EQ(inMM.size(), inInches.size());
    for (size_t i = 0; i < inMM.size(); ++i) {
        EXPECT_NEAR(inInches[i].x, inMM[i].x * 0.03937007874, 1e-12);
        EXPECT_NEAR(inInches[i].z, inMM[i].z * 0.03937007874, 1e-12);
    }
    EXPECT_EQ(cutter.Cache().outlineUnits[0], utUnits::Inches);
    const std::vector<gePoint3> back = cutter.GetDisplayOutline(utUnits::Millimetres, false);
    for (size_t i = 0; i < inMM.size(); ++i)
        EXPECT_NEAR(back[i].z, inMM[i].z, 1e-9);
}

TEST(HeightMapCutter, OutlineHasEightHalfSectionsAndRingsAtFullWidth)
{
    ShapeCutter cutter({Shape::EndMill, 3.0f, 0, 0});
    std::vector<gePoint2> profile;
    ASSERT_TRUE(cutter.ApproximateProfile(profile));
    const std::vector<gePoint3>& outline = cutter.GetDisplayOutline(utUnits::Millimetres, false);
    size_t offAxis = 0, full = 0;
    for (const gePoint2& p : profile) {
        offAxis += p.x > 0.001 ? 1 : 0;
        full += p.x > 0.999 * 3.0 ? 1 : 0;
    }
    EXPECT_EQ(outline.size(), 8 * profile.size() + 1 + offAxis + full * 23);
    EXPECT_EQ(outline[8 * profile.size()], gePoint3(0, 0, 0)) << "the origin follows the half-sections";
}

TEST(HeightMapCutter, RoundConeMeetsItsTangentPointSmoothly)
{
    const mcRoundConeProfile shape = mcMakeRoundCone(90.0, 1.0f);
    EXPECT_NEAR(shape.tangentRadius, std::cos(std::numbers::pi / 4), 1e-6);
    EXPECT_NEAR(shape.tangentHeight, 1.0 - std::sin(std::numbers::pi / 4), 1e-6);
    EXPECT_NEAR(shape.slope, 1.0f, 1e-6);
    const float x2 = shape.tangentRadiusSquared;
    EXPECT_NEAR(shape.HeightAtDistanceSquared(x2 * 0.9999f), shape.HeightAtDistanceSquared(x2 * 1.0001f), 1e-3f);
    EXPECT_NEAR(mcConeSlope(60.0), std::sqrt(3.0), 1e-6);
}

TEST(HeightMapCutter, BandLowersEveryCellWhoseFootLiesInsideAtAnyAngle)
{
    // Every cell the band's rule takes (perpendicular foot strictly inside, within
    // the radius) is lowered, whichever way the move runs.
    ShapeCutter cutter({Shape::VBit, 3.0f, 90.0, 0});
    for (int degrees = 0; degrees < 360; degrees += 7) {
        Block block;
        cutter.BeginSimulation(&block.grid, nullptr);
        const double angle = degrees * std::numbers::pi / 180.0;
        const gePoint3 start(10.0 - 6.0 * std::cos(angle), 8.0 - 6.0 * std::sin(angle), -2.0);
        const gePoint3 end(10.0 + 6.0 * std::cos(angle), 8.0 + 6.0 * std::sin(angle), -2.0);
        const float radius = cutter.CutSegment(start, end, false, kTop, utUnits::Millimetres, block.grid);
        ASSERT_FLOAT_EQ(radius, 2.0f);
        for (int y = 0; y < block.grid.Rows(); ++y) {
            for (int x = 0; x < block.grid.Columns(); ++x) {
                const float q = SegmentDistanceSquared(block.CellCentre(x, y), start, end);
                if (q < 0 || q > radius * radius)
                    continue;
                ASSERT_LE(block.grid.GetHeightAt(x, y), -2.0f + cutter.ExactHeight(std::sqrt(q)) + 2e-3f)
                    << degrees << " degrees, cell " << x << ", " << y;
            }
        }
    }
}

TEST(HeightMapCutter, StampReachesEveryCellUnderTheTool)
{
    // The whole disc of cells within the stamp radius is cut, also when the tip
    // lies past the middle of its cell and when the cells are not square.
    struct Case {
        const char* name;
        int columns, rows;
        float width, height;
        gePoint3 tip;
    };
    const Case cases[] = {
        {"tip past the middle of its cell", 20, 20, 20.0f, 20.0f, {10.7, 10.7, -3.4}},
        {"tip before the middle", 20, 20, 20.0f, 20.0f, {10.2, 9.9, -3.4}},
        {"cells twice as tall as wide", 40, 10, 20.0f, 20.0f, {10.3, 10.1, -3.0}},
        {"cells twice as wide as tall", 10, 40, 20.0f, 20.0f, {9.6, 10.3, -3.0}},
    };
    ShapeCutter vbit({Shape::VBit, 5.0f, 90.0, 0});
    for (const Case& c : cases) {
        rlfRelief grid(c.columns, c.rows, c.width, c.height);
        grid.ResetHeights(kTop, true);
        vbit.BeginSimulation(&grid, nullptr);
        const float radius = vbit.StampAtPoint(c.tip, kTop, utUnits::Millimetres, grid);
        ASSERT_FLOAT_EQ(radius, float(-c.tip.z));
        int cut = 0;
        for (int y = 0; y < grid.Rows(); ++y) {
            for (int x = 0; x < grid.Columns(); ++x) {
                const float dx = float(x) * grid.CellSizeX() - float(c.tip.x);
                const float dy = float(y) * grid.CellSizeY() - float(c.tip.y);
                const float d2 = dx * dx + dy * dy;
                const float actual = grid.GetHeightAt(x, y);
                if (d2 > double(radius) * double(radius)) {
                    ASSERT_EQ(actual, kTop) << c.name << ": cell " << x << ", " << y;
                    continue;
                }
                ASSERT_NEAR(actual, float(c.tip.z) + std::sqrt(d2), 2e-3f) << c.name << ": cell " << x << ", " << y;
                ++cut;
            }
        }
        EXPECT_GT(cut, 10) << c.name;
    }
}

namespace {

// A tool held in inches (its radius read as inches); only its reach matters
// to the estimates.
class InchCutter : public ShapeCutter {
public:
    using ShapeCutter::ShapeCutter;
    bool CutterInMM() const override { return false; }
};

}  // namespace

TEST(HeightMapCutter, EstimatesDuringASimulationAreThoseTheToolsAnswersGive)
{
    // Level moves (bands for pointed tools), ramps and a plunge, in both
    // units, for tools held in millimetres and in inches.
    const mcCutMove moves[] = {
        {gePoint3(1.0, 2.0, -1.0), gePoint3(40.0, 2.0, -1.0), true, 0.0f, utUnits::Millimetres},
        {gePoint3(1.0, 2.0, -0.5), gePoint3(30.0, 25.0, -2.0), true, 0.0f, utUnits::Millimetres},
        {gePoint3(10.0, 10.0, 1.0), gePoint3(10.0, 10.0, -3.0), true, 0.0f, utUnits::Millimetres},
        {gePoint3(0.1, 0.2, -0.05), gePoint3(1.5, 0.2, -0.05), true, 0.0f, utUnits::Inches},
        {gePoint3(0.1, 0.2, -0.05), gePoint3(1.2, 0.9, -0.1), true, 0.0f, utUnits::Inches},
    };
    ShapeCutter endMill({Shape::EndMill, 3.0f, 0, 0});
    ShapeCutter vbit({Shape::VBit, 3.0f, 90.0, 0});
    InchCutter inchVBit({Shape::VBit, 0.125f, 90.0, 0});
    for (mcHeightMapCutter* cutter : {static_cast<mcHeightMapCutter*>(&endMill),
                                      static_cast<mcHeightMapCutter*>(&vbit),
                                      static_cast<mcHeightMapCutter*>(&inchVBit)}) {
        rlfRelief grid(200, 160, 50.0f, 40.0f);
        grid.ResetHeights(0.0f, true);
        cutter->BeginSimulation(&grid, nullptr);
        std::vector<uint64_t> during;
        std::vector<mcMoveEstimate> movesDuring;
        for (const mcCutMove& move : moves) {
            during.push_back(cutter->EstimateCells(move, grid));
            movesDuring.push_back(cutter->EstimateMove(move, grid));
        }
        cutter->EndSimulation();
        // Detached, the cutter asks the tool again.
        for (size_t k = 0; k < std::size(moves); ++k) {
            EXPECT_GT(during[k], 0u) << cutter->CutterTypeCode() << ", move " << k;
            EXPECT_EQ(cutter->EstimateCells(moves[k], grid), during[k]) << cutter->CutterTypeCode() << ", move " << k;
            // The estimate a caller queues with a move is the same.
            EXPECT_EQ(movesDuring[k].cells, during[k]) << cutter->CutterTypeCode() << ", move " << k;
            EXPECT_GE(movesDuring[k].stamps, 2.0) << cutter->CutterTypeCode() << ", move " << k;
            EXPECT_EQ(cutter->EstimateMove(moves[k], grid).stamps, movesDuring[k].stamps)
                << cutter->CutterTypeCode() << ", move " << k;
        }
    }
}

namespace {

// A move's estimate worked out from the tool's answers, one step after the
// other as the cutter estimated moves before callers got an estimator: the
// reference the estimator's precomputed reach must match exactly (its cells
// size the simulation's batches, so a rounding apart moves a batch's end).
mcMoveEstimate estimateAsTheToolAnswers(const mcHeightMapCutter& tool, const mcCutMove& move, const rlfRelief& grid)
{
    const float step = grid.GetMeanCellSize();
    float radius = tool.CutterRadius();
    if (utInMM(move.units) != tool.CutterInMM())
        radius = utInMM(move.units) ? radius * float(kMmPerInch) : radius * float(kInchesPerMm);
    mcMoveEstimate estimate;
    const double dx = move.end.x - move.start.x;
    const double dy = move.end.y - move.start.y;
    estimate.stamps = std::sqrt(dx * dx + dy * dy) / double(step) + 2.0;
    const double across = 2.0 * double(radius) / double(step) + 3.0;
    const bool band = tool.CutterTypeCode() != mcEndMillTypeCode && std::fabs(move.start.z - move.end.z) < 0.001;
    const double swept = band ? estimate.stamps * across * mcBandCellWeight + 2.0 * across * across
                              : estimate.stamps * across * across * (tool.SweepsRuns() ? mcSweptCellWeight : 1.0);
    const double cells = std::min(swept, double(grid.Columns()) * double(grid.Rows()));
    estimate.cells = cells > 0 ? uint64_t(cells) : 0;
    return estimate;
}

}  // namespace

TEST(HeightMapCutter, AnEstimatorEstimatesEveryMoveAsTheToolsAnswersDo)
{
    // Moves of every kind in both units: level (bands for pointed tools),
    // ramps, plunges, none at all, a hair off level, one across far more
    // than the grid (its cells clipped to the grid's), then many of random
    // lengths and directions.
    std::vector<mcCutMove> moves = {
        {gePoint3(1.0, 2.0, -1.0), gePoint3(40.0, 2.0, -1.0), true, 0.0f, utUnits::Millimetres},
        {gePoint3(1.0, 2.0, -0.5), gePoint3(30.0, 25.0, -2.0), true, 0.0f, utUnits::Millimetres},
        {gePoint3(10.0, 10.0, 1.0), gePoint3(10.0, 10.0, -3.0), true, 0.0f, utUnits::Millimetres},
        {gePoint3(10.0, 10.0, -1.0), gePoint3(10.0, 10.0, -1.0), false, 0.0f, utUnits::Millimetres},
        {gePoint3(3.0, 4.0, -1.0), gePoint3(9.0, 4.0, -1.0009), true, 0.0f, utUnits::Millimetres},
        {gePoint3(-5000.0, 3.0, -1.0), gePoint3(9000.0, 30.0, -1.5), true, 0.0f, utUnits::Millimetres},
        {gePoint3(0.1, 0.2, -0.05), gePoint3(1.5, 0.2, -0.05), true, 0.0f, utUnits::Inches},
        {gePoint3(0.1, 0.2, -0.05), gePoint3(1.2, 0.9, -0.1), true, 0.0f, utUnits::Inches},
    };
    std::mt19937 random(65);
    std::uniform_real_distribution<double> position(-10.0, 60.0);
    std::uniform_real_distribution<double> depth(-3.0, 0.5);
    for (int k = 0; k < 4000; ++k) {
        const double z = depth(random);
        const bool level = k % 3 == 0;
        const utUnits units = k % 4 == 0 ? utUnits::Inches : utUnits::Millimetres;
        moves.push_back({gePoint3(position(random), position(random), z),
                         gePoint3(position(random), position(random), level ? z : depth(random)), k % 2 == 0, 0.0f,
                         units});
    }
    ShapeCutter endMill({Shape::EndMill, 3.0f, 0, 0});
    ShapeCutter vbit({Shape::VBit, 2.7f, 90.0, 0});
    ShapeCutter ball({Shape::BallNose, 1.6f, 0, 0});
    InchCutter inchVBit({Shape::VBit, 0.125f, 90.0, 0});
    for (mcHeightMapCutter* cutter : {static_cast<mcHeightMapCutter*>(&endMill), static_cast<mcHeightMapCutter*>(&vbit),
                                      static_cast<mcHeightMapCutter*>(&ball),
                                      static_cast<mcHeightMapCutter*>(&inchVBit)}) {
        // Cells neither square nor of a round size.
        rlfRelief grid(230, 170, 50.0f, 41.3f);
        grid.ResetHeights(0.0f, true);
        // Detached before it ever was attached, nothing is estimated.
        EXPECT_EQ(cutter->MoveEstimator(grid)(moves[0]).cells, 0u);
        EXPECT_EQ(cutter->MoveEstimator(grid)(moves[0]).stamps, 0.0);
        cutter->BeginSimulation(&grid, nullptr);
        const mcMoveEstimator estimator = cutter->MoveEstimator(grid);
        for (size_t k = 0; k < moves.size(); ++k) {
            const mcMoveEstimate expected = estimateAsTheToolAnswers(*cutter, moves[k], grid);
            const mcMoveEstimate made = estimator(moves[k]);
            ASSERT_EQ(made.cells, expected.cells) << cutter->CutterTypeCode() << ", move " << k;
            ASSERT_EQ(made.stamps, expected.stamps) << cutter->CutterTypeCode() << ", move " << k;
            ASSERT_EQ(cutter->EstimateMove(moves[k], grid).cells, expected.cells)
                << cutter->CutterTypeCode() << ", move " << k;
        }
        cutter->EndSimulation();
    }
}

namespace {

// The stamp window as it was computed one lane at a time, kept as the
// reference the four-lane computation must match exactly.
int truncateToCellOneByOne(float value)
{
    if (!(value > -1.0e9f))
        return -1000000000;
    if (value > 1.0e9f)
        return 1000000000;
    return int(value);
}
int ceilToCellOneByOne(float value)
{
    if (!(value > -1.0e9f))
        return -1000000000;
    if (value > 1.0e9f)
        return 1000000000;
    const int truncated = int(value);
    return float(truncated) < value ? truncated + 1 : truncated;
}
std::optional<mcCellWindow> stampWindowOneByOne(float tipX, float tipY, float radius, const mcDetail::StampGrid& grid)
{
    const float left = (tipX - radius - grid.originX) / grid.sizeX;
    const float right = (tipX + radius - grid.originX) / grid.sizeX;
    const float bottom = (tipY - radius - grid.originY) / grid.sizeY;
    const float top = (tipY + radius - grid.originY) / grid.sizeY;
    mcCellWindow window;
    window.firstColumn = std::max(truncateToCellOneByOne(left), 0);
    window.lastColumn = std::min(ceilToCellOneByOne(right), grid.columns - 1);
    window.firstRow = std::max(truncateToCellOneByOne(bottom), 0);
    window.lastRow = std::min(ceilToCellOneByOne(top), grid.rows - 1);
    if (window.lastColumn < window.firstColumn || window.lastRow < window.firstRow)
        return std::nullopt;
    return window;
}

mcDetail::StampGrid stampGrid(float originX, float originY, float sizeX, float sizeY, int columns, int rows)
{
    mcDetail::StampGrid grid;
    grid.originX = originX;
    grid.originY = originY;
    grid.sizeX = sizeX;
    grid.sizeY = sizeY;
    grid.columns = columns;
    grid.rows = rows;
    return grid;
}

}  // namespace

// Every window equals the one computed lane by lane: tips inside and far
// outside grids of square, oblong and odd cells, edges landing exactly on
// cell centres, radii from none to past every bound, and positions that are
// infinite or not numbers.
TEST(HeightMapCutter, StampWindowIsTheOneComputedLaneByLane)
{
    const mcDetail::StampGrid grids[] = {
        stampGrid(0.0f, 0.0f, 0.25f, 0.25f, 2400, 1600),  // a 600 x 400 mm block
        stampGrid(-10.3f, 7.7f, 0.3f, 0.17f, 101, 57),
        stampGrid(12.5f, -3.0f, 1.0f / 3.0f, 0.1f, 5, 3),
        stampGrid(0.0f, 0.0f, 0.01f, 0.01f, 1, 1),
        stampGrid(1.0e6f, -1.0e6f, 0.5f, 2.0f, 300, 20),
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float oddPositions[] = {inf, -inf, nan, 1.0e30f, -1.0e30f, 1.0e9f, -1.0e9f, 2.0e9f, 0.0f, -0.0f};
    const float radii[] = {0.0f, 1.0e-6f, 0.125f, 1.0f, 3.0f, 3.1f, 12.7f, 1.0e9f, 1.0e30f, inf, nan};
    std::mt19937 random(62);
    int compared = 0;
    int clippedOrMissed = 0;
    for (const mcDetail::StampGrid& grid : grids) {
        const float width = grid.sizeX * float(grid.columns);
        const float height = grid.sizeY * float(grid.rows);
        std::uniform_real_distribution<float> alongX(grid.originX - 0.2f * width - 20.0f,
                                                     grid.originX + 1.2f * width + 20.0f);
        std::uniform_real_distribution<float> alongY(grid.originY - 0.2f * height - 20.0f,
                                                     grid.originY + 1.2f * height + 20.0f);
        std::uniform_int_distribution<int> column(-5, grid.columns + 5);
        std::uniform_int_distribution<int> row(-5, grid.rows + 5);
        std::uniform_int_distribution<int> halves(0, 3);
        const auto check = [&](float x, float y, float radius) {
            const std::optional<mcCellWindow> expected = stampWindowOneByOne(x, y, radius, grid);
            const std::optional<mcCellWindow> window = mcDetail::stampWindow(x, y, radius, grid);
            ASSERT_EQ(window.has_value(), expected.has_value()) << x << ", " << y << " radius " << radius;
            if (expected) {
                EXPECT_EQ(*window, *expected) << x << ", " << y << " radius " << radius;
                clippedOrMissed += expected->firstColumn == 0 || expected->lastColumn == grid.columns - 1 ? 1 : 0;
            } else {
                ++clippedOrMissed;
            }
            ++compared;
        };
        for (const float radius : radii) {
            for (int k = 0; k < 4000; ++k)
                check(alongX(random), alongY(random), radius);
            // Edges on cell centres and on the halves between them.
            for (int k = 0; k < 2000; ++k) {
                const float x = grid.originX + (float(column(random)) + 0.5f * float(halves(random))) * grid.sizeX;
                const float y = grid.originY + (float(row(random)) + 0.5f * float(halves(random))) * grid.sizeY;
                check(x, y, radius);
                check(x + radius, y - radius, radius);
                check(x - radius, y + radius, radius);
            }
            for (const float odd : oddPositions) {
                check(odd, alongY(random), radius);
                check(alongX(random), odd, radius);
                check(odd, odd, radius);
            }
        }
    }
    // The cases reached the clipping and the misses as well as whole windows.
    EXPECT_GT(clippedOrMissed, compared / 20);
    EXPECT_LT(clippedOrMissed, compared);
}

TEST(HeightMapCutter, ABatchWithoutAMonitorLeavesTheCachedRangeTrue)
{
    // Many moves above the top that change nothing, then (last, in the last
    // run of moves a batch is shared out in) one ramp that cuts, or not.
    for (const bool rampCuts : {true, false})
        for (const int threads : {1, 3, 8}) {
            utSetWorkerThreadCount(threads);
            rlfRelief grid(400, 288, 100.0f, 72.0f);
            grid.ResetHeights(kTop, true);
            ShapeCutter cutter({Shape::BallNose, 3.0f, 0, 0});
            cutter.BeginSimulation(&grid, nullptr);
            std::vector<mcCutMove> moves;
            for (int k = 0; k < 700; ++k)
                moves.push_back({gePoint3(k % 2 == 0 ? 1.0 : 99.0, 3.0 + 0.09 * k, 0.5),
                                 gePoint3(k % 2 == 0 ? 99.0 : 1.0, 3.1 + 0.09 * k, 0.5), true, kTop,
                                 utUnits::Millimetres});
            const double depth = rampCuts ? -2.0 : 1.0;
            moves.push_back({gePoint3(2.0, 40.0, 0.5), gePoint3(97.0, 40.0, depth), true, kTop, utUnits::Millimetres});
            float low = 0, high = 0;
            ASSERT_TRUE(grid.GetZRange(low, high));  // kept by the grid
            std::vector<float> answers;
            cutter.CutSegments(moves, grid, answers);
            cutter.EndSimulation();
            utSetWorkerThreadCount(0);
            float scannedLow = 0, scannedHigh = 0;
            ASSERT_TRUE(grid.ScanZRange(scannedLow, scannedHigh));
            ASSERT_TRUE(grid.GetZRange(low, high));
            EXPECT_EQ(low, scannedLow) << threads << " threads";
            EXPECT_EQ(high, scannedHigh) << threads << " threads";
            EXPECT_EQ(scannedLow < kTop, rampCuts) << threads << " threads";
        }
}
