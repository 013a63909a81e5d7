// The stamp loops of the tool shapes must leave what lowering each cell by
// the shape's own formula leaves: every job here is cut twice, once by the
// cutter as it stands and once by a cutter whose stamps go cell by cell
// (the plain loop kept below), one move at a time and in batches on one and
// on several worker threads, with and without the loops written for
// AVX-512, and the grids, reports and answers compared.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "core/relief.h"
#include "core/single_precision.h"
#include "machining/cutter_shapes.h"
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
        const gePoint3 next(geToSinglePrecision(x), geToSinglePrecision(y), geToSinglePrecision(z));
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

// The band row loop must leave what lowering each cell by bandCellHeight
// leaves: bands along X and Y, diagonal, short, across tile edges and partly
// outside the grid, wide, over a grid of empty tiles (no array), tiles of one
// height, tiles of heights scattered round the band's and tiles with empty
// cells, on rows cut whole and cut from and to cells inside a tile.
struct BandCase {
    const char* name;
    float originX, originY;
    float startX, startY, moveX, moveY, radius, z;
};

const BandCase kBandCases[] = {
    {"AlongX", -0.4f, 0.3f, 1.0f, 5.1f, 20.0f, 0.0f, 1.5f, -1.0f},
    {"AlongMinusX", -0.4f, 0.3f, 22.0f, 9.3f, -17.5f, 0.0f, 2.0f, -0.5f},
    {"AlongY", -0.4f, 0.3f, 6.05f, 1.0f, 0.0f, 17.0f, 2.0f, -0.75f},
    {"Diagonal", -0.4f, 0.3f, 2.0f, 3.0f, 15.0f, 12.0f, 1.2f, -1.25f},
    {"BackDiagonal", -0.4f, 0.3f, 20.0f, 18.0f, -14.0f, -9.0f, 2.5f, -0.25f},
    {"Short", -0.4f, 0.3f, 5.0f, 5.0f, 0.6f, 0.3f, 3.0f, -1.5f},
    // Through cell centres on a tile edge: squared distances of exactly 0.
    {"OnTileEdgeCentres", 0.0f, 0.0f, 0.5f, 4.0f, 20.0f, 0.0f, 1.75f, -1.0f},
    {"PartlyOutside", -0.4f, 0.3f, -5.0f, -3.0f, 40.0f, 30.0f, 2.5f, -2.0f},
    // A hair off a row of cell centres: squared distances below the
    // smallest normal float, at z 0 so that their tiny heights tell.
    {"HairOffCentres", 0.0f, 0.0f, 0.25f, 1.0e-20f, 12.0f, 0.0f, 1.0f, 0.0f},
    {"WideDiagonal", -0.4f, 0.3f, -2.0f, 19.0f, 27.0f, -17.0f, 6.0f, -2.5f},
};

class BandRows : public testing::TestWithParam<BandCase> {};

// A grid of the kinds of tiles, in turn: empty without an array, at 0, at
// heights scattered round z, and with scattered heights and empty cells.
void fillBandGrid(rlfRelief& grid, float z)
{
    grid.ResetHeights(rlfEmptyHeight, true);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> around(z - 0.5f, z + 2.0f);
    for (int row = 0; row < grid.Rows(); ++row)
        for (int column = 0; column < grid.Columns(); ++column) {
            const int kind = (column / rlfTile::kEdge + 2 * (row / rlfTile::kEdge)) % 4;
            if (kind == 1)
                grid.SetHeightAt(column, row, 0.0f);
            else if (kind == 2)
                grid.SetHeightAt(column, row, around(random));
            else if (kind == 3)
                grid.SetHeightAt(column, row, random() % 5 == 0 ? rlfEmptyHeight : around(random));
        }
}

TEST_P(BandRows, LowerAsCellByCell)
{
    const BandCase& c = GetParam();
    // A profile that is not a straight line, so that each lookup tells.
    std::vector<float> samples;
    const int count = 64;
    for (int k = 0; k < count; ++k)
        samples.push_back(0.7f * float(k) * 0.05f + 0.02f * std::sin(float(k)));
    samples.insert(samples.end(), 3, samples.back());
    const mcProfileTable table{samples.data(), count, 0.05f};
    mcDetail::BandCells band{c.z, c.startX, c.startY, c.moveX, c.moveY, 0.0f, c.radius * c.radius};
    band.length2 = c.moveX * c.moveX + c.moveY * c.moveY;

    for (const bool avx512 : {true, false}) {
        const testcut::Avx512Loops loops(avx512);
        const std::string what = avx512 ? "with the AVX-512 loop" : "without the AVX-512 loop";
        rlfRelief ours(100, 84, 25.0f, 21.0f);
        rlfRelief plain(100, 84, 25.0f, 21.0f);
        for (rlfRelief* grid : {&ours, &plain}) {
            grid->SetOrigin(c.originX, c.originY, 0.0f);
            fillBandGrid(*grid, c.z);
        }
        // Twice over: the second time every cell cut lies exactly at its
        // height, which still counts as lowering it.
        int loweredRows = 0;
        for (int pass = 0; pass < 2; ++pass)
            for (int row = 0; row < ours.Rows(); ++row) {
                // Whole rows, and rows from and to cells inside a tile.
                const int first = row % 3 == 0 ? 0 : (row * 7) % 21;
                const int last = row % 3 == 0 ? ours.Columns() - 1 : ours.Columns() - 1 - (row * 5) % 23;
                const float centreY = float(row) * ours.CellSizeY() + ours.OriginY();
                const bool lowered = mcDetail::lowerBandRow(ours, row, first, last, band, table, centreY);
                const bool expected = mcDetail::lowerRowSpan(plain, row, first, last, [&](int column, float& height) {
                    const float centreX = float(column) * plain.CellSizeX() + plain.OriginX();
                    return mcDetail::bandCellHeight(band, table, centreX, centreY, height);
                });
                ASSERT_EQ(lowered, expected) << what << ": pass " << pass << ", row " << row;
                loweredRows += int(expected);
            }
        EXPECT_GT(loweredRows, 0) << what;
        for (int row = 0; row < ours.Rows(); ++row)
            for (int column = 0; column < ours.Columns(); ++column)
                ASSERT_EQ(std::bit_cast<uint32_t>(ours.GetHeightAt(column, row)),
                          std::bit_cast<uint32_t>(plain.GetHeightAt(column, row)))
                    << what << ": cell " << column << ", " << row;
    }
}

INSTANTIATE_TEST_SUITE_P(Bands, BandRows, testing::ValuesIn(kBandCases),
                         [](const testing::TestParamInfo<BandCase>& info) { return info.param.name; });

}  // namespace
