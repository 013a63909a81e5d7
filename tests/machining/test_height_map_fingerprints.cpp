// The cutting kernel's grids are held byte for byte: each case cuts a fixed
// random job into a grid and compares a fingerprint of the grid block, the
// radii the cuts answered and every report to the monitor with the one
// recorded when the kernel lowered cell by cell. A faster kernel must leave
// exactly the same material and report exactly the same changes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/relief.h"
#include "core/single_precision.h"
#include "machining/height_map_cutter.h"
#include "platform/worker_threads.h"
#include "shape_cutter.h"

using testcut::Shape;
using testcut::ShapeCutter;
using testcut::ShapeSpec;

namespace {

// FNV-1a, 64 bits.
struct Fingerprint {
    uint64_t value = 14695981039346656037ull;
    void Add(const void* data, size_t length)
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < length; ++i) {
            value ^= bytes[i];
            value *= 1099511628211ull;
        }
    }
    template <class T>
    void AddValue(const T& v)
    {
        Add(&v, sizeof v);
    }
};

// Folds every report into the fingerprint, in order.
struct FingerprintMonitor : mcCutMonitor {
    Fingerprint* print = nullptr;
    void ToolAt(const gePoint3& tip, double radius) override
    {
        print->AddValue(uint8_t(1));
        print->AddValue(tip.x);
        print->AddValue(tip.y);
        print->AddValue(tip.z);
        print->AddValue(radius);
    }
    void SegmentCut(const gePoint3& from, const gePoint3& to, double radius) override
    {
        print->AddValue(uint8_t(2));
        print->AddValue(from.x);
        print->AddValue(to.y);
        print->AddValue(radius);
    }
    void UpdateDisplay() override { print->AddValue(uint8_t(3)); }
};

struct JobPrints {
    uint64_t reports = 0;  // the monitor's reports, then the grid block
    uint64_t answers = 0;  // the radii CutSegment answered
};

// One job cut into a grid, its reports, answers and final grid folded into
// fingerprints. Moves are cut one by one, or gathered into batches of
// `batchMoves` (the last one shorter).
class PrintedJob {
public:
    PrintedJob(const ShapeSpec& spec, rlfRelief& grid, size_t batchMoves = 0)
        : m_grid(grid), m_cutter(spec), m_batchMoves(batchMoves)
    {
        m_monitor.print = &m_reports;
        m_cutter.BeginSimulation(&m_grid, &m_monitor);
    }

    void Cut(const gePoint3& from, const gePoint3& to, bool stampStart, float top = 0.0f)
    {
        if (m_batchMoves == 0) {
            m_answers.AddValue(m_cutter.CutSegment(from, to, stampStart, top, utUnits::Millimetres, m_grid));
            return;
        }
        m_batch.push_back({from, to, stampStart, top, utUnits::Millimetres});
        if (m_batch.size() == m_batchMoves)
            flush();
    }

    JobPrints Finish()
    {
        if (!m_batch.empty())
            flush();
        m_cutter.EndSimulation();
        std::vector<uint8_t> block(m_grid.WriteGridBlock(nullptr));
        m_grid.WriteGridBlock(block.data());
        m_reports.Add(block.data(), block.size());
        return {m_reports.value, m_answers.value};
    }

private:
    void flush()
    {
        m_cutter.CutSegments(m_batch, m_grid, m_batchAnswers);
        for (const float answer : m_batchAnswers)
            m_answers.AddValue(answer);
        m_batch.clear();
    }

    rlfRelief& m_grid;
    Fingerprint m_reports;
    Fingerprint m_answers;
    FingerprintMonitor m_monitor;
    ShapeCutter m_cutter;
    size_t m_batchMoves;
    std::vector<mcCutMove> m_batch;
    std::vector<float> m_batchAnswers;
};

struct FingerprintCase {
    const char* name;
    ShapeSpec spec;
    bool level;          // every move at one depth (bands), else random depths
    bool squareCells;    // else cells of 0.25 x 0.3 mm
    uint64_t expected;   // recorded from the cell-by-cell kernel
};

// A random job in the simulation's single precision: moves across and beyond
// a 30 x 24 mm block whose lower left is at (-3, 2), over an empty pocket of
// cells and a stretch cut deeper before, with tiles the cuts never reach
// (they stay constant).
JobPrints cutJob(const FingerprintCase& c, size_t batchMoves = 0)
{
    const int columns = 120;
    const int rows = c.squareCells ? 96 : 80;
    rlfRelief grid(columns, rows, 30.0f, 24.0f);
    grid.SetOrigin(-3.0f, 2.0f, 0.0f);
    grid.ResetHeights(0.0f, true);
    for (int y = 40; y < 52; ++y)
        for (int x = 30; x < 47; ++x)
            grid.SetHeightAt(x, y, rlfEmptyHeight);
    for (int y = 10; y < 20; ++y)
        for (int x = 60; x < 70; ++x)
            grid.SetHeightAt(x, y, -0.5f - 0.01f * float(x - 60));

    std::mt19937 random(7);
    auto uniform = [&random](double low, double high) { return low + (high - low) * (double(random()) / 4294967296.0); };
    auto single = [](double v) { return geToSinglePrecision(v); };

    PrintedJob job(c.spec, grid, batchMoves);
    gePoint3 previous(single(uniform(-5.0, 28.0)), single(uniform(0.0, 27.0)), 1.0);
    for (int k = 0; k < 160; ++k) {
        const double z = c.level ? -1.75 : uniform(-3.5, 0.4);
        gePoint3 next(single(uniform(-5.0, 28.0)), single(uniform(0.0, 27.0)), single(z));
        if (k % 5 == 0)  // a short move, stamped whatever the tool
            next = gePoint3(single(previous.x + uniform(-0.6, 0.6)), single(previous.y + uniform(-0.6, 0.6)),
                            single(z));
        job.Cut(previous, next, k % 3 == 0);
        previous = next;
    }
    return job.Finish();
}

uint64_t combined(const JobPrints& prints)
{
    Fingerprint print;
    print.AddValue(prints.reports);
    print.AddValue(prints.answers);
    return print.value;
}

class KernelFingerprints : public testing::TestWithParam<FingerprintCase> {};

TEST_P(KernelFingerprints, GridAndReportsAsRecorded)
{
    const uint64_t actual = combined(cutJob(GetParam()));
    if (std::getenv("BRANTOL_PRINT_FINGERPRINTS") != nullptr)
        std::printf("%s 0x%016llxull\n", GetParam().name, static_cast<unsigned long long>(actual));
    EXPECT_EQ(actual, GetParam().expected) << std::hex << actual;
}

const FingerprintCase kCases[] = {
    {"EndMillLevel", {Shape::EndMill, 3.0f, 0, 0}, true, true, 0x67f437d8f7c97383ull},
    {"EndMillVarying", {Shape::EndMill, 2.0f, 0, 0}, false, false, 0x1ba03b0b9c7d85ccull},
    {"BallNoseLevel", {Shape::BallNose, 3.0f, 0, 0}, true, false, 0x6381389e51e48c8eull},
    {"BallNoseVarying", {Shape::BallNose, 3.0f, 0, 0}, false, true, 0x49da2ff2c5ef5cd1ull},
    {"VBitLevelBands", {Shape::VBit, 3.0f, 90.0, 0}, true, true, 0x5a94040d1cf33524ull},
    {"VBitLevelBandsOblongCells", {Shape::VBit, 2.5f, 60.0, 0}, true, false, 0xb3deb6ab2c700aaeull},
    {"VBitVarying", {Shape::VBit, 3.0f, 90.0, 0}, false, true, 0xc9cc4b89ec3eb09aull},
    {"EngravingVarying", {Shape::Engraving, 3.0f, 60.0, 0.5f}, false, false, 0xb25550bbdbbeea6eull},
    {"RadiusedEngravingLevel", {Shape::RadiusedEngraving, 3.0f, 90.0, 1.0f}, true, true, 0x6a696b6bc8d2dae7ull},
    {"DrillByTableVarying", {Shape::Drill, 2.5f, 118.0, 0}, false, true, 0xe95bf6ce554e2228ull},
    {"DrillByTableLevelBands", {Shape::Drill, 2.5f, 118.0, 0}, true, false, 0xaef3fd29b3eb8cc3ull},
};

// The same jobs cut in batches of moves, on one worker thread and on four:
// the same grid, reports and answers as move by move.
TEST_P(KernelFingerprints, BatchesOnOneThreadAndOnFourAsRecorded)
{
    for (const int threads : {1, 4}) {
        utSetWorkerThreadCount(threads);
        for (const size_t batchMoves : {size_t(7), size_t(1000)}) {
            const uint64_t actual = combined(cutJob(GetParam(), batchMoves));
            EXPECT_EQ(actual, GetParam().expected) << threads << " threads, batches of " << batchMoves;
        }
    }
    utSetWorkerThreadCount(0);
}

INSTANTIATE_TEST_SUITE_P(Jobs, KernelFingerprints, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<FingerprintCase>& info) { return info.param.name; });

}  // namespace

namespace {

// Tips on cell centres, and a hair beside the centre of column 12 (x = 0):
// rows through the tip, distances of exactly 0 and squared distances far
// below the smallest normal float, where a square root is easiest to get
// wrong; the tip sometimes at height 0 under a top at 0.5, so that a tiny
// surface height is not lost in the tip's. Moves of every length and depth.
JobPrints cutOnCellCentres(const ShapeSpec& spec)
{
    rlfRelief grid(96, 80, 24.0f, 20.0f);
    grid.SetOrigin(-3.0f, 2.0f, 0.0f);
    grid.ResetHeights(0.0f, true);
    std::mt19937 random(11);
    auto pick = [&random](int count) { return int(random() % uint32_t(count)); };
    const double hair[] = {0.0, 1.0e-20, -1.0e-20, 3.0e-23};
    auto position = [&](double z) {
        const int column = pick(5) == 0 ? 12 : pick(96);
        const double x = column == 12 ? hair[pick(4)] : -3.0 + 0.25 * column;
        return gePoint3(x, 2.0 + 0.25 * pick(80), z);
    };
    PrintedJob job(spec, grid);
    gePoint3 previous = position(1.0);
    for (int k = 0; k < 120; ++k) {
        const double z = pick(3) == 0 ? 0.0 : -0.25 * pick(12);
        gePoint3 next = position(z);
        if (k % 2 == 0)  // along a row or a column: every stamp on centres
            next = pick(2) == 0 ? gePoint3(next.x, previous.y, z) : gePoint3(previous.x, next.y, z);
        job.Cut(previous, next, k % 3 == 0, 0.5f);
        previous = next;
    }
    return job.Finish();
}

struct CentredCase {
    const char* name;
    ShapeSpec spec;
    uint64_t expected;  // recorded before the kernel was vectorised
};

class KernelOnCellCentres : public testing::TestWithParam<CentredCase> {};

TEST_P(KernelOnCellCentres, GridAndReportsAsRecorded)
{
    const uint64_t actual = combined(cutOnCellCentres(GetParam().spec));
    if (std::getenv("BRANTOL_PRINT_FINGERPRINTS") != nullptr)
        std::printf("%s 0x%016llxull\n", GetParam().name, static_cast<unsigned long long>(actual));
    EXPECT_EQ(actual, GetParam().expected) << std::hex << actual;
}

const CentredCase kCentredCases[] = {
    {"EndMill", {Shape::EndMill, 1.5f, 0, 0}, 0x99e5087e77494d58ull},
    {"BallNose", {Shape::BallNose, 2.0f, 0, 0}, 0xc2467a53de1bb4d4ull},
    {"VBit", {Shape::VBit, 2.0f, 90.0, 0}, 0x1a6e07f77cf65a86ull},
    {"Engraving", {Shape::Engraving, 2.0f, 60.0, 0.5f}, 0x031dcc4e12bedf3bull},
    {"RadiusedEngraving", {Shape::RadiusedEngraving, 2.0f, 90.0, 1.0f}, 0xe678d6f60818f99aull},
    {"DrillByTable", {Shape::Drill, 2.0f, 118.0, 0}, 0x7541a9f16e7d2d2full},
};

INSTANTIATE_TEST_SUITE_P(Tips, KernelOnCellCentres, testing::ValuesIn(kCentredCases),
                         [](const testing::TestParamInfo<CentredCase>& info) { return info.param.name; });

}  // namespace

namespace {

// Long moves of a wide tool, each reaching enough cells to be cut on the
// worker threads, over a grid whose tiles a move crosses by many blocks: the
// same grid, reports and answers on one thread and on four, and the same as
// the recorded ones of the cell-by-cell loop.
JobPrints cutLongMoves(const ShapeSpec& spec)
{
    rlfRelief grid(200, 176, 50.0f, 44.0f);
    grid.ResetHeights(0.0f, true);
    for (int y = 60; y < 90; ++y)
        for (int x = 0; x < 200; x += 3)
            grid.SetHeightAt(x, y, rlfEmptyHeight);
    PrintedJob job(spec, grid);
    const gePoint3 path[] = {{-4, 3, 1}, {-4, 3, -4}, {54, 41, -2.5}, {54, 20, -2.5}, {2, 22, -2.5}, {30, -6, -6}};
    for (size_t k = 1; k < std::size(path); ++k)
        job.Cut(path[k - 1], path[k], true);
    return job.Finish();
}

struct LongMovesCase {
    const char* name;
    ShapeSpec spec;
    uint64_t expected;  // recorded from the cell-by-cell kernel
};

class KernelThreads : public testing::TestWithParam<LongMovesCase> {};

TEST_P(KernelThreads, LongMovesCutAsRecordedOnOneThreadAndOnFour)
{
    utSetWorkerThreadCount(1);
    const JobPrints one = cutLongMoves(GetParam().spec);
    utSetWorkerThreadCount(4);
    const JobPrints four = cutLongMoves(GetParam().spec);
    utSetWorkerThreadCount(0);
    if (std::getenv("BRANTOL_PRINT_FINGERPRINTS") != nullptr)
        std::printf("%s 0x%016llxull\n", GetParam().name, static_cast<unsigned long long>(combined(one)));
    EXPECT_EQ(combined(one), GetParam().expected) << std::hex << combined(one);
    EXPECT_EQ(four.reports, one.reports);
    EXPECT_EQ(four.answers, one.answers);
}

const LongMovesCase kLongMoves[] = {
    {"BallNose", {Shape::BallNose, 8.0f, 0, 0}, 0xe7141b51909fdd43ull},
    {"VBitBands", {Shape::VBit, 8.0f, 60.0, 0}, 0x934db510115c32ffull},
    {"DrillByTableBands", {Shape::Drill, 8.0f, 118.0, 0}, 0xadfc457124f50ca6ull},
};

INSTANTIATE_TEST_SUITE_P(Moves, KernelThreads, testing::ValuesIn(kLongMoves),
                         [](const testing::TestParamInfo<LongMovesCase>& info) { return info.param.name; });

}  // namespace

namespace {

// A finishing-style job in batches big enough to be cut on the worker
// threads: zig-zag lines along X, then along Y, then diagonals, in short
// moves whose depth follows a wave, with some level lines between (bands for
// every tool but the end mill), over a grid with an empty pocket. The strips
// the threads take run across X for the first lines and across Y for the
// next, so both ways of splitting a batch are cut. In batches of batchMoves
// moves; with more passes the job is cut again, each time a little lower
// along Y.
JobPrints cutWavyRaster(const ShapeSpec& spec, int threads, size_t batchMoves, int passes = 1)
{
    utSetWorkerThreadCount(threads);
    rlfRelief grid(400, 288, 100.0f, 72.0f);
    grid.SetOrigin(-2.0f, 1.0f, 0.0f);
    grid.ResetHeights(0.0f, true);
    for (int y = 100; y < 140; ++y)
        for (int x = 150; x < 230; ++x)
            grid.SetHeightAt(x, y, rlfEmptyHeight);
    PrintedJob job(spec, grid, batchMoves);
    auto single = [](double v) { return geToSinglePrecision(v); };
    auto depth = [&](double along, int line) {
        return line % 4 == 3 ? -1.25 : single(-1.5 - std::sin(along * 0.31 + line) - 0.001 * line);
    };
    gePoint3 previous(-4.0, 2.0, 1.0);
    auto moveTo = [&](const gePoint3& next, bool stampStart) {
        job.Cut(previous, next, stampStart);
        previous = next;
    };
    for (int pass = 0; pass < passes; ++pass) {
        for (int line = 0; line < 12; ++line) {
            const double y = single(2.0 + 5.7 * line - 0.3 * pass);
            const bool forward = line % 2 == 0;
            moveTo(gePoint3(forward ? -4.0 : 99.0, y, depth(0, line)), true);
            for (int k = 1; k <= 20; ++k) {
                const double x = single(forward ? -4.0 + 5.15 * k : 99.0 - 5.15 * k);
                moveTo(gePoint3(x, y, depth(x, line)), false);
            }
        }
        for (int line = 0; line < 12; ++line) {
            const double x = single(1.0 + 8.3 * line);
            const bool forward = line % 2 == 0;
            moveTo(gePoint3(x, forward ? 0.0 : 74.0, depth(0, line)), true);
            for (int k = 1; k <= 12; ++k) {
                const double y = single(forward ? 6.1667 * k : 74.0 - 6.1667 * k);
                moveTo(gePoint3(x, y, depth(y, line)), false);
            }
        }
        for (int line = 0; line < 6; ++line) {
            const double offset = 15.0 * line;
            moveTo(gePoint3(single(offset - 3.0), -3.0, -0.75), true);
            for (int k = 1; k <= 8; ++k)
                moveTo(gePoint3(single(offset - 3.0 + 7.1 * k), single(-3.0 + 9.4 * k), depth(k, line)), false);
        }
    }
    const JobPrints prints = job.Finish();
    utSetWorkerThreadCount(0);
    return prints;
}

struct RasterCase {
    const char* name;
    ShapeSpec spec;
};

class KernelThreadCounts : public testing::TestWithParam<RasterCase> {};

TEST_P(KernelThreadCounts, SameGridReportsAndAnswersOnOneTwoAndEightThreads)
{
    // Batches of 150 moves, and the whole job (over 400 moves) as one batch.
    const JobPrints one = cutWavyRaster(GetParam().spec, 1, 150);
    for (const size_t batchMoves : {size_t(150), size_t(1000)})
        for (const int threads : {1, 2, 3, 8}) {
            if (threads == 1 && batchMoves == 150)
                continue;
            const JobPrints many = cutWavyRaster(GetParam().spec, threads, batchMoves);
            EXPECT_EQ(many.reports, one.reports) << threads << " threads, batches of " << batchMoves;
            EXPECT_EQ(many.answers, one.answers) << threads << " threads, batches of " << batchMoves;
        }
}

// A batch of many moves (over 900) has its moves estimated on several
// threads before it is cut: the same grid as on one thread.
TEST_P(KernelThreadCounts, ManyMovesInOneBatchAsOnOneThread)
{
    const JobPrints one = cutWavyRaster(GetParam().spec, 1, 150, 2);
    for (const int threads : {3, 8}) {
        const JobPrints many = cutWavyRaster(GetParam().spec, threads, 2000, 2);
        EXPECT_EQ(many.reports, one.reports) << threads << " threads";
        EXPECT_EQ(many.answers, one.answers) << threads << " threads";
    }
}

const RasterCase kRasterCases[] = {
    {"EndMill", {Shape::EndMill, 3.0f, 0, 0}},
    {"VBit", {Shape::VBit, 3.0f, 90.0, 0}},
    {"BallNose", {Shape::BallNose, 3.0f, 0, 0}},
    {"DrillByTable", {Shape::Drill, 2.5f, 118.0, 0}},
};

INSTANTIATE_TEST_SUITE_P(Rasters, KernelThreadCounts, testing::ValuesIn(kRasterCases),
                         [](const testing::TestParamInfo<RasterCase>& info) { return info.param.name; });

}  // namespace

namespace {

// Long moves in tiny batches, each move alone reaching enough cells to be cut
// on the worker threads and crossing many strips of tiles: ramps across the
// whole grid from above the top to full depth (stamped by every tool), level
// returns (bands for every tool but the end mill), long diagonals, a plunge,
// moves wholly outside the grid or above the top that cut nothing, and short
// moves between.
JobPrints cutLongLinesInSmallBatches(const ShapeSpec& spec, int threads, size_t batchMoves)
{
    utSetWorkerThreadCount(threads);
    rlfRelief grid(400, 288, 100.0f, 72.0f);
    grid.SetOrigin(-2.0f, 1.0f, 0.0f);
    grid.ResetHeights(0.0f, true);
    for (int y = 60; y < 90; ++y)
        for (int x = 0; x < 400; x += 7)
            grid.SetHeightAt(x, y, rlfEmptyHeight);
    PrintedJob job(spec, grid, batchMoves);
    auto single = [](double v) { return geToSinglePrecision(v); };
    gePoint3 previous(-6.0, 3.0, 2.0);
    auto moveTo = [&](double x, double y, double z, bool stampStart) {
        const gePoint3 next(single(x), single(y), single(z));
        job.Cut(previous, next, stampStart);
        previous = next;
    };
    moveTo(-6.0, 3.0, -1.0, true);  // a plunge beside the grid
    for (int line = 0; line < 8; ++line) {
        const double y = 3.0 + 8.7 * line;
        moveTo(-4.0, y, 0.5, false);
        moveTo(103.0, y + 0.3, -2.5 - 0.1 * line, false);  // a ramp down across the grid
        moveTo(103.0, y + 4.2, -2.5 - 0.1 * line, false);  // a stepover
        moveTo(-4.0, y + 4.2, -2.5 - 0.1 * line, false);  // a level return
        moveTo(-3.5 + 0.07 * line, y + 4.5, -2.5 - 0.1 * line, true);  // a short move
    }
    moveTo(99.0, 73.0, -1.3, true);  // a long diagonal
    moveTo(-1.0, 2.0, -0.9, true);  // and back, crossing it
    moveTo(-50.0, -40.0, -1.0, true);  // wholly outside the grid
    moveTo(-60.0, -30.0, -1.0, true);
    moveTo(50.0, 36.0, 3.0, true);  // above the top
    moveTo(50.0, 36.0, -4.0, true);  // a plunge in the middle
    moveTo(20.0, 60.0, -4.0, false);
    const JobPrints prints = job.Finish();
    utSetWorkerThreadCount(0);
    return prints;
}

class KernelSmallBatches : public testing::TestWithParam<RasterCase> {};

TEST_P(KernelSmallBatches, SameGridReportsAndAnswersOnOneThreeAndEightThreads)
{
    // Move by move is the reference every batch size and thread count meets.
    const JobPrints one = cutLongLinesInSmallBatches(GetParam().spec, 1, 1);
    for (const size_t batchMoves : {size_t(1), size_t(2), size_t(5), size_t(1000)})
        for (const int threads : {1, 3, 8}) {
            if (threads == 1 && batchMoves == 1)
                continue;
            const JobPrints many = cutLongLinesInSmallBatches(GetParam().spec, threads, batchMoves);
            EXPECT_EQ(many.reports, one.reports) << threads << " threads, batches of " << batchMoves;
            EXPECT_EQ(many.answers, one.answers) << threads << " threads, batches of " << batchMoves;
        }
}

INSTANTIATE_TEST_SUITE_P(LongLines, KernelSmallBatches, testing::ValuesIn(kRasterCases),
                         [](const testing::TestParamInfo<RasterCase>& info) { return info.param.name; });

}  // namespace

namespace {

// Batches of many moves (estimated in slices on the worker threads, which
// then go on to cut the batch) whose estimates send them every way: tiny
// moves of a small tool that reach too few cells to be shared out, moves
// above the top or wholly beside the grid that reach no cell at all (planned
// on the threads, nothing to cut), and then both mixed with moves that cut
// across the grid.
enum class ManyMoves { Tiny, Unreaching, Mixed };

JobPrints cutManyMoves(const ShapeSpec& spec, ManyMoves kind, int threads, size_t batchMoves)
{
    utSetWorkerThreadCount(threads);
    rlfRelief grid(400, 288, 100.0f, 72.0f);
    grid.SetOrigin(-2.0f, 1.0f, 0.0f);
    grid.ResetHeights(0.0f, true);
    PrintedJob job(spec, grid, batchMoves);
    auto single = [](double v) { return geToSinglePrecision(v); };
    gePoint3 previous = kind == ManyMoves::Unreaching ? gePoint3(-41.0, 5.0, 0.5) : gePoint3(10.0, 10.0, -0.4);
    auto moveTo = [&](double x, double y, double z, bool stampStart) {
        const gePoint3 next(single(x), single(y), single(z));
        job.Cut(previous, next, stampStart);
        previous = next;
    };
    for (int k = 0; k < 700; ++k) {
        const bool tiny = kind == ManyMoves::Tiny || (kind == ManyMoves::Mixed && k % 3 == 0);
        if (tiny) {
            // A slow spiral in steps of about a fifth of a cell.
            const double angle = 0.05 * k;
            const double radius = 2.0 + 0.01 * k;
            moveTo(30.0 + radius * std::cos(angle), 30.0 + radius * std::sin(angle), -0.4 - 0.0003 * k, k == 0);
        } else if (kind == ManyMoves::Unreaching || k % 3 == 1) {
            // Across the grid above the top, or down and up again wholly
            // beside it.
            const double y = 5.0 + 0.09 * k;
            switch (k % 6) {
            case 0:
                moveTo(110.0, y, 0.5, true);
                break;
            case 1:
                moveTo(110.0, y, -1.0, true);
                break;
            case 2:
                moveTo(111.0, y, 0.5, true);
                break;
            case 3:
                moveTo(-40.0, y, 0.5, true);
                break;
            case 4:
                moveTo(-40.0, y, -1.0, true);
                break;
            default:
                moveTo(-41.0, y, 0.5, true);
                break;
            }
        } else {
            // A ramp across the grid.
            moveTo(k % 2 == 0 ? -3.0 : 97.0, 4.0 + 0.05 * k, -1.0 - 0.001 * k, true);
        }
    }
    const JobPrints prints = job.Finish();
    utSetWorkerThreadCount(0);
    return prints;
}

class KernelManyMoves : public testing::TestWithParam<RasterCase> {};

TEST_P(KernelManyMoves, EveryWayOfCuttingAManyMoveBatchAsOnOneThread)
{
    ShapeSpec small = GetParam().spec;
    small.radius = 0.2f;
    for (const ManyMoves kind : {ManyMoves::Tiny, ManyMoves::Unreaching, ManyMoves::Mixed})
        for (const ShapeSpec& spec : {small, GetParam().spec}) {
            const JobPrints one = cutManyMoves(spec, kind, 1, 1);
            for (const size_t batchMoves : {size_t(600), size_t(2000)})
                for (const int threads : {3, 8}) {
                    const JobPrints many = cutManyMoves(spec, kind, threads, batchMoves);
                    EXPECT_EQ(many.reports, one.reports)
                        << int(kind) << ", radius " << spec.radius << ", " << threads << " threads, batches of "
                        << batchMoves;
                    EXPECT_EQ(many.answers, one.answers)
                        << int(kind) << ", radius " << spec.radius << ", " << threads << " threads, batches of "
                        << batchMoves;
                }
        }
}

INSTANTIATE_TEST_SUITE_P(Rasters, KernelManyMoves, testing::ValuesIn(kRasterCases),
                         [](const testing::TestParamInfo<RasterCase>& info) { return info.param.name; });

}  // namespace
