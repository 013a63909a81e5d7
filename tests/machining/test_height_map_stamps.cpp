// The stamp loops of the tool shapes must leave what lowering each cell by
// the shape's own formula leaves: every job here is cut twice, once by the
// cutter as it stands and once by a cutter whose stamps go cell by cell
// (the plain loop kept below), one move at a time and in batches on one and
// on several worker threads, with and without the loops written for
// AVX-512, and the grids, reports and answers compared.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "core/relief.h"
#include "core/single_precision.h"
#include "machining/height_map_cutter.h"
#include "platform/worker_threads.h"
#include "recorded_cut.h"
#include "shape_cutter.h"

using testcut::Shape;
using testcut::ShapeCutter;
using testcut::ShapeSpec;

namespace {

// The plain stamp: every cell of the window whose squared distance lies
// within the radius goes to the tip height plus the shape's height there.
template <class Profile>
bool stampCellByCell(const Profile& shape, const gePoint3& tip, const mcCellWindow& window, double radiusSquared,
                     rlfRelief& grid)
{
    const float tipX = float(tip.x);
    const float tipY = float(tip.y);
    const float tipZ = float(tip.z);
    bool changed = false;
    for (int row = window.firstRow; row <= window.lastRow; ++row) {
        const float dy = float(row) * grid.CellSizeY() + grid.OriginY() - tipY;
        const float dy2 = dy * dy;
        for (int column = window.firstColumn; column <= window.lastColumn; ++column) {
            const float dx = float(column) * grid.CellSizeX() + grid.OriginX() - tipX;
            const float d2 = dx * dx + dy2;
            if (double(d2) <= radiusSquared &&
                grid.LowerCellWithoutNotice(column, row, tipZ + shape.HeightAtDistanceSquared(d2)))
                changed = true;
        }
    }
    return changed;
}

class CellByCellCutter : public ShapeCutter {
public:
    explicit CellByCellCutter(const ShapeSpec& spec) : ShapeCutter(spec) { SetSweeps(false); }
    bool StampOnZMap(const gePoint3& tip, const mcCellWindow& window, double radiusSquared, rlfRelief& grid) override
    {
        const ShapeSpec& spec = Spec();
        const float slope = mcConeSlope(spec.angleDeg);
        switch (spec.shape) {
        case Shape::BallNose:
            return stampCellByCell(mcSphereProfile{spec.radius}, tip, window, radiusSquared, grid);
        case Shape::EndMill:
            return stampCellByCell(mcFlatProfile{}, tip, window, radiusSquared, grid);
        case Shape::VBit:
            return stampCellByCell(mcConeProfile{slope}, tip, window, radiusSquared, grid);
        case Shape::Engraving:
            return stampCellByCell(mcFlatConeProfile{spec.tipRadius, slope}, tip, window, radiusSquared, grid);
        case Shape::RadiusedEngraving:
            return stampCellByCell(mcMakeRoundCone(spec.angleDeg, spec.tipRadius), tip, window, radiusSquared, grid);
        case Shape::Drill:
            break;
        }
        return stampCellByCell(mcTableProfile{HeightAtRadiusTable()}, tip, window, radiusSquared, grid);
    }
};

using Outcome = testcut::CutOutcome;

double single(double v)
{
    return geToSinglePrecision(v);
}

// A grid of 0.25 mm cells with its top at 0 (its origin off the cell
// grid), a pocket of empty cells and a patch cut deeper before; moves in
// the simulation's single precision.
constexpr int kColumns = 240;
constexpr int kRows = 160;

Outcome cutJob(ShapeCutter& cutter, const std::vector<mcCutMove>& moves, size_t batchMoves, int threads)
{
    rlfRelief grid(kColumns, kRows, 60.0f, 40.0f);
    grid.SetOrigin(-3.1f, 2.05f, 0.0f);
    grid.ResetHeights(0.0f, true);
    for (int y = 50; y < 62; ++y)
        for (int x = 60; x < 80; ++x)
            grid.SetHeightAt(x, y, rlfEmptyHeight);
    for (int y = 90; y < 104; ++y)
        for (int x = 120; x < 170; ++x)
            grid.SetHeightAt(x, y, -2.2f);
    return testcut::CutRecorded(cutter, grid, moves, batchMoves, threads);
}

// A finishing raster: lines along X in short moves whose depth follows a
// wave, a stepover below the tool's width apart (some lines on cell
// centres, where a row passes through the tips), then lines along Y and
// diagonals at random depths, some of them from above the top.
std::vector<mcCutMove> finishingJob()
{
    std::vector<mcCutMove> moves;
    gePoint3 at(-5.0, 0.0, 5.0);
    const auto to = [&](double x, double y, double z, bool stampStart) {
        const gePoint3 next(single(x), single(y), single(z));
        moves.push_back({at, next, stampStart, 0.0f, utUnits::Millimetres});
        at = next;
    };
    const auto depthAt = [](double x, double y) { return -1.6 - std::sin(x * 0.31 + y * 0.05); };
    int line = 0;
    for (double y = 0.5; y < 43.0; y += 1.15, ++line) {
        const double lineY = line % 3 == 0 ? 2.05 + 0.25 * std::round((y - 2.05) / 0.25) : y;
        const bool forward = line % 2 == 0;
        const double from = forward ? -6.0 : 59.0;
        const double end = forward ? 59.0 : -6.0;
        to(from, lineY, depthAt(from, lineY), true);
        const int pieces = 13;
        for (int k = 1; k <= pieces; ++k) {
            const double x = from + (end - from) * k / pieces;
            to(x, lineY, depthAt(x, lineY), false);
        }
    }
    std::mt19937 random(11);
    const auto uniform = [&random](double low, double high) {
        return low + (high - low) * (double(random()) / 4294967296.0);
    };
    for (int k = 0; k < 40; ++k) {
        const double x = uniform(-5.0, 58.0);
        const double y = uniform(0.0, 43.0);
        to(x, y, uniform(-3.5, 0.3), k % 4 == 0);
        to(x + uniform(-4.0, 4.0), y + uniform(-9.0, 9.0), uniform(-3.5, 0.3), false);
    }
    return moves;
}

struct StampCase {
    const char* name;
    ShapeSpec spec;
};

class ShapeStamps : public testing::TestWithParam<StampCase> {};

TEST_P(ShapeStamps, SameGridReportsAndAnswersAsCellByCell)
{
    const std::vector<mcCutMove> moves = finishingJob();
    const testcut::Cutting ways[] = {{0, 1}, {60, 1}, {60, 3}};
    // With the loops written for AVX-512 (where the processor has it) and
    // with those of every other processor.
    for (const bool avx512 : {true, false})
        for (const testcut::Cutting& how : ways) {
            const testcut::Avx512Loops loops(avx512);
            const std::string what = testcut::describe(how, avx512);
            ShapeCutter cutter(GetParam().spec);
            CellByCellCutter reference(GetParam().spec);
            const Outcome ours = cutJob(cutter, moves, how.batchMoves, how.threads);
            const Outcome plain = cutJob(reference, moves, how.batchMoves, how.threads);
            ASSERT_FALSE(plain.reports.empty());
            EXPECT_EQ(ours.answers, plain.answers) << what;
            ASSERT_EQ(ours.reports.size(), plain.reports.size()) << what;
            for (size_t k = 0; k < ours.reports.size(); ++k)
                ASSERT_EQ(ours.reports[k], plain.reports[k]) << what << ": report " << k;
            ASSERT_EQ(ours.block.size(), plain.block.size()) << what;
            EXPECT_TRUE(ours.block == plain.block) << what << ": the grids differ";
        }
}

// Stamps whose tips lie on cell centres, so that a row and a column pass
// through them (squared distances of exactly 0), and a hair beside the
// centre at the origin (squared offsets below the smallest normal float):
// a grid with its origin on the cell grid, level and varying lines along X
// and Y through it, a diagonal, and lines at the tiny offsets.
Outcome cutOnCentres(ShapeCutter& cutter, bool avx512)
{
    const testcut::Avx512Loops loops(avx512);
    rlfRelief grid(120, 100, 30.0f, 25.0f);
    grid.SetOrigin(0.0f, 0.0f, 0.0f);
    grid.ResetHeights(0.0f, true);
    std::vector<mcCutMove> moves;
    const auto line = [&moves](double x0, double y0, double x1, double y1, double z0, double z1) {
        moves.push_back({gePoint3(x0, y0, 5.0), gePoint3(x0, y0, z0), true, 0.0f, utUnits::Millimetres});
        moves.push_back({gePoint3(x0, y0, z0), gePoint3(x1, y1, z1), false, 0.0f, utUnits::Millimetres});
    };
    line(2.0, 5.0, 28.0, 5.0, -1.0, -1.0);
    line(2.0, 10.25, 28.0, 10.25, -0.5, -2.0);
    line(27.5, 15.0, 2.5, 15.0, -2.5, -1.0);
    line(6.0, 2.0, 6.0, 23.0, -1.5, -1.5);
    line(12.75, 23.0, 12.75, 2.0, -0.75, -2.25);
    line(3.0, 3.0, 20.0, 20.0, -1.25, -1.75);
    for (const double tiny : {1.0e-20, -3.0e-21, 6.0e-20})
        line(tiny, tiny, 8.0 + tiny, tiny, -1.0, -1.75);
    line(0.0, 20.0, 1.0e-20, 20.0, -1.5, -1.5);
    return testcut::CutRecorded(cutter, grid, moves, 0, 1);
}

TEST_P(ShapeStamps, TipsOnCellCentresAsCellByCell)
{
    for (const bool avx512 : {true, false}) {
        ShapeCutter cutter(GetParam().spec);
        CellByCellCutter reference(GetParam().spec);
        const Outcome ours = cutOnCentres(cutter, avx512);
        const Outcome plain = cutOnCentres(reference, avx512);
        const std::string what = avx512 ? "with the AVX-512 loops" : "without the AVX-512 loops";
        ASSERT_FALSE(plain.reports.empty());
        EXPECT_EQ(ours.answers, plain.answers) << what;
        EXPECT_EQ(ours.reports, plain.reports) << what;
        EXPECT_TRUE(ours.block == plain.block) << what << ": the grids differ";
    }
}

// A job cut again over itself: the same moves (every cell within reach
// then lies exactly at its stamp's height, which still counts as lowering
// it), then the moves one float step higher and one lower, so that cells lie
// a hair above and below the heights the stamps compute. A loop that skips
// cells it judges already below the tool must judge these right.
Outcome cutOverItself(ShapeCutter& cutter, const testcut::Cutting& how, bool avx512)
{
    const testcut::Avx512Loops loops(avx512);
    rlfRelief grid(120, 100, 30.0f, 25.0f);
    grid.SetOrigin(-0.4f, 0.3f, 0.0f);
    grid.ResetHeights(0.0f, true);
    struct Line {
        double x0, y0, x1, y1, z0, z1;
    };
    // Level and varying lines along X, along Y and on a diagonal, in short
    // moves as a finishing pass cuts them, close enough to overlap.
    const Line lines[] = {
        {2.0, 5.0, 27.0, 5.0, -1.0, -1.0},     {27.0, 6.1, 2.0, 6.1, -0.5, -2.25},
        {2.0, 7.3, 27.0, 7.3, -2.0, -0.75},    {8.0, 3.0, 8.0, 22.0, -1.5, -0.25},
        {3.0, 12.0, 21.0, 23.0, -0.75, -1.75}, {21.5, 22.5, 3.5, 11.5, -1.25, -1.25},
    };
    std::vector<mcCutMove> moves;
    const auto single = [](double v, float towards) { return double(std::nextafter(float(v), towards)); };
    for (const float towards : {0.0f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()})
        for (int pass = 0; pass < 2; ++pass)
            for (const Line& line : lines) {
                // The first pass as it stands; the second the same, or a
                // float step up or down.
                const auto z = [&](double v) {
                    return pass == 0 || towards == 0.0f ? double(float(v)) : single(v, towards);
                };
                gePoint3 at(line.x0, line.y0, 5.0);
                const int pieces = 7;
                for (int k = 0; k <= pieces; ++k) {
                    const double t = double(k) / pieces;
                    const gePoint3 next(double(float(line.x0 + (line.x1 - line.x0) * t)),
                                        double(float(line.y0 + (line.y1 - line.y0) * t)),
                                        z(line.z0 + (line.z1 - line.z0) * t));
                    moves.push_back({at, next, k == 0, 0.0f, utUnits::Millimetres});
                    at = next;
                }
            }
    return testcut::CutRecorded(cutter, grid, moves, how.batchMoves, how.threads);
}

TEST_P(ShapeStamps, CutOverItselfAsCellByCell)
{
    const testcut::Cutting ways[] = {{0, 1}, {40, 3}};
    for (const bool avx512 : {true, false})
        for (const testcut::Cutting& how : ways) {
            const std::string what = testcut::describe(how, avx512);
            ShapeCutter cutter(GetParam().spec);
            CellByCellCutter reference(GetParam().spec);
            const Outcome ours = cutOverItself(cutter, how, avx512);
            const Outcome plain = cutOverItself(reference, how, avx512);
            ASSERT_FALSE(plain.reports.empty());
            EXPECT_EQ(ours.answers, plain.answers) << what;
            EXPECT_EQ(ours.reports, plain.reports) << what;
            EXPECT_TRUE(ours.block == plain.block) << what << ": the grids differ";
        }
}

const StampCase kStampCases[] = {
    {"VBit", {Shape::VBit, 3.0f, 90.0, 0.0f}},
    {"SteepVBit", {Shape::VBit, 2.0f, 30.0, 0.0f}},
    // A blunt one whose stamps reach more than 32 rows and 3 tiles across.
    {"BluntVBit", {Shape::VBit, 4.5f, 150.0, 0.0f}},
    {"BallNose", {Shape::BallNose, 3.0f, 0.0, 0.0f}},
    {"SmallBallNose", {Shape::BallNose, 0.8f, 0.0, 0.0f}},
    {"Engraving", {Shape::Engraving, 3.0f, 60.0, 0.4f}},
    {"RadiusedEngraving", {Shape::RadiusedEngraving, 3.0f, 60.0, 0.5f}},
    {"EndMill", {Shape::EndMill, 3.0f, 0.0, 0.0f}},
    // A cone through the sampled height table, as tools without an exact
    // shape are cut.
    {"TableCone", {Shape::Drill, 3.0f, 118.0, 0.0f}},
};

INSTANTIATE_TEST_SUITE_P(Shapes, ShapeStamps, testing::ValuesIn(kStampCases),
                         [](const testing::TestParamInfo<StampCase>& info) { return info.param.name; });

}  // namespace
