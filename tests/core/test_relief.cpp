/*
 * Exercises a height grid kept in tiles of 16 x 16 cells, where a tile holds either one constant
 * height or an array of its own. The helpers fill a grid, read it back cell by cell, and build or
 * damage the two byte forms it accepts: the zlib-compressed height codes of LoadHeights and the
 * grid block of WriteGridBlock and ReadGridBlock. Two rules run through the tests. SetHeightAt
 * leaves the cached z range alone, so it must be invalidated by hand, and a refused load leaves
 * the grid as it was.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <bit>
#include <cmath>
#include <limits>
#include <tuple>
#include <cstring>
#include <string>
#include <vector>

#include "core/relief.h"

namespace {

// A smooth, non-constant surface so that every tile of a written grid differs.
float patternHeight(int x, int y) { return float((x * 7 + y * 13) % 23) * 0.25f - 2.0f; }

// Writes heights from -2.0 to 3.5 in steps of 0.25, which floats hold exactly, so they can be
// compared for equality later. SetHeightAt does not drop the cached range, hence the call up
// front.
void fillPattern(rlfRelief& grid)
{
    grid.InvalidateZRange();
    for (int y = 0; y < grid.Rows(); ++y)
        for (int x = 0; x < grid.Columns(); ++x)
            grid.SetHeightAt(x, y, patternHeight(x, y));
}

// Visits only the cells inside the grid; the spare cells of the last tiles never show up in a
// comparison.
std::vector<float> allHeights(const rlfRelief& grid)
{
    std::vector<float> heights;
    for (int y = 0; y < grid.Rows(); ++y)
        for (int x = 0; x < grid.Columns(); ++x)
            heights.push_back(grid.GetHeightAt(x, y));
    return heights;
}

// Two passes: a null target only returns the size needed, then the same call fills a buffer of
// that size. The check is an EXPECT because ASSERT cannot be used in a function that returns a
// value.
std::vector<uint8_t> writeBlock(const rlfRelief& grid)
{
    std::vector<uint8_t> block(grid.WriteGridBlock(nullptr));
    EXPECT_EQ(grid.WriteGridBlock(block.data()), block.size());
    return block;
}

// Low byte first, in place. Going through unsigned makes negative values shift cleanly: -17
// becomes EF FF FF FF. Four bytes must exist from the offset on.
void putI32(std::vector<uint8_t>& block, size_t offset, int32_t value)
{
    const uint32_t bits = uint32_t(value);
    for (int i = 0; i < 4; ++i)
        block[offset + i] = uint8_t(bits >> (8 * i));
}

// Stores the bit pattern, so NaN and infinity arrive unchanged; 1.0f is written as 00 00 80 3F.
void putFloat(std::vector<uint8_t>& block, size_t offset, float value)
{
    putI32(block, offset, std::bit_cast<int32_t>(value));
}

// The uncompressed form LoadHeights inflates to: lowest, range, then codes.
std::vector<uint8_t> heightCodes(float lowest, float range, const std::vector<uint16_t>& codes)
{
    // Two floats take 8 bytes and each code 2, low byte first. A grid of 21 x 18 cells has 378
    // codes and so 764 bytes.
    std::vector<uint8_t> raw(8 + 2 * codes.size());
    std::memcpy(raw.data(), &lowest, 4);
    std::memcpy(raw.data() + 4, &range, 4);
    for (size_t i = 0; i < codes.size(); ++i) {
        raw[8 + 2 * i] = uint8_t(codes[i]);
        raw[9 + 2 * i] = uint8_t(codes[i] >> 8);
    }
    return raw;
}

std::vector<uint8_t> deflate(const std::vector<uint8_t>& raw)
{
    // compressBound gives the worst-case size. compress then replaces size with the length really
    // used, and the buffer is cut to it.
    uLongf size = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(size);
    EXPECT_EQ(compress(packed.data(), &size, raw.data(), uLong(raw.size())), Z_OK);
    packed.resize(size);
    return packed;
}

}  // namespace

// The expected counts follow columns / 16 + 1 in whole numbers: 10 gives 1, 16 gives 2, 32 gives 3
// and 100 gives 7. An exact multiple of 16 thus has a further tile with no grid cell in it, which
// matters for every block size computed below.
struct TileCountCase {
    const char* name;
    int columns, rows;
    int tilesAcross, tilesDown;
};

class ReliefTileCount : public testing::TestWithParam<TileCountCase> {};

TEST_P(ReliefTileCount, CountsOneTileMoreThanTheWholeTilesNeeded)
{
    const TileCountCase& c = GetParam();
    rlfRelief grid(c.columns, c.rows, 0, 0);
    ASSERT_TRUE(grid.HasTiles());
    EXPECT_EQ(grid.TilesAcross(), c.tilesAcross);
    EXPECT_EQ(grid.TilesDown(), c.tilesDown);
    // Width and height default to one unit per cell.
    EXPECT_FLOAT_EQ(grid.CellSizeX(), 1.0f);
    EXPECT_FLOAT_EQ(grid.CellSizeY(), 1.0f);
    for (float h : allHeights(grid))
        ASSERT_TRUE(rlfRelief::IsEmptyHeight(h));
}

INSTANTIATE_TEST_SUITE_P(Sizes, ReliefTileCount,
                         testing::Values(TileCountCase{"Ten", 10, 10, 1, 1}, TileCountCase{"Sixteen", 16, 16, 2, 2},
                                         TileCountCase{"ExactMultiple", 32, 5, 3, 1},
                                         TileCountCase{"OneCell", 1, 1, 1, 1},
                                         TileCountCase{"Wide", 100, 17, 7, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Relief, UnusableSizesLeaveTheGridWithoutTiles)
{
    // Below one cell, or beyond what any machine's block needs (such sizes
    // come from damaged files).
    for (auto [columns, rows] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{-3, 4}, std::pair{100000, 100000}}) {
        // The last size would need ten thousand million cells. A refused size leaves an object
        // that can still be called: Clone returns null and LoadHeights false.
        rlfRelief grid(columns, rows, 10, 10);
        EXPECT_FALSE(grid.HasTiles()) << columns << " x " << rows;
        EXPECT_EQ(grid.Clone(true), nullptr);
        EXPECT_FALSE(grid.LoadHeights("x", 1));
    }
}

TEST(Relief, CellSizesComeFromTheExtents)
{
    // 10 / 40 = 0.25 and 8 / 20 = 0.4, with 0.325 as their mean. SetSize later rescales the cells
    // without changing how many there are.
    rlfRelief grid(40, 20, 10.0f, 8.0f);
    EXPECT_FLOAT_EQ(grid.CellSizeX(), 0.25f);
    EXPECT_FLOAT_EQ(grid.CellSizeY(), 0.4f);
    EXPECT_FLOAT_EQ(grid.GetMeanCellSize(), 0.325f);
    grid.SetSize(20.0f, 20.0f);
    EXPECT_FLOAT_EQ(grid.CellSizeX(), 0.5f);
    EXPECT_FLOAT_EQ(grid.CellSizeY(), 1.0f);
    EXPECT_EQ(grid.Columns(), 40);
}

struct LowerCellCase {
    const char* name;
    float before;  // rlfEmptyHeight for an empty cell
    float lowerTo;
    bool changes;
};

class ReliefLowerCell : public testing::TestWithParam<LowerCellCase> {};

TEST_P(ReliefLowerCell, LowersOnlyMaterialAtOrAboveTheHeight)
{
    const LowerCellCase& c = GetParam();
    rlfRelief grid(20, 20, 0, 0);
    // Compacting leaves the tiles without arrays, so the first real change has to create one and
    // fill its other cells with the old constant. Cell (17, 3) and both neighbours checked below
    // share the tile of columns 16 to 31 and rows 0 to 15.
    grid.ResetHeights(c.before, true);
    float low = 0, high = 0;
    // Also fills the cache, so that the check at the end can see whether it was dropped. An empty
    // grid has no range, and that check is skipped.
    const bool hadRange = grid.GetZRange(low, high);

    EXPECT_EQ(grid.LowerCell(17, 3, c.lowerTo), c.changes);
    EXPECT_EQ(grid.GetHeightAt(17, 3), c.changes ? c.lowerTo : c.before);
    // The neighbours in the same tile keep their height.
    EXPECT_EQ(grid.GetHeightAt(16, 3), c.before);
    EXPECT_EQ(grid.GetHeightAt(17, 4), c.before);
    if (hadRange) {
        // rlfEmptyHeight in the cached minimum marks a cache that holds nothing.
        EXPECT_EQ(grid.CachedMinZ() == rlfEmptyHeight, c.changes) << "the range is forgotten exactly on a change";
    }
}

// Lowering a cell to the height it already has counts as a change: the call returns true and the
// range is dropped, although the height stays 5.
INSTANTIATE_TEST_SUITE_P(Cases, ReliefLowerCell,
                         testing::Values(LowerCellCase{"EmptyCell", rlfEmptyHeight, 3.0f, false},
                                         LowerCellCase{"BelowTheHeight", 5.0f, 7.0f, false},
                                         LowerCellCase{"AtTheHeight", 5.0f, 5.0f, true},
                                         LowerCellCase{"AboveTheHeight", 5.0f, 3.0f, true},
                                         LowerCellCase{"BelowZero", 0.0f, -12.5f, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Relief, WritingTheConstantIntoAnArraylessTileAllocatesNothing)
{
    rlfRelief grid(40, 40, 0, 0);
    grid.ResetHeights(4.0f, true);
    ASSERT_TRUE(grid.SetHeightAt(20, 5, 4.0f));
    ASSERT_TRUE(grid.LowerCell(21, 5, 4.0f));
    for (int i = 0; i < grid.TilesAcross() * grid.TilesDown(); ++i)
        EXPECT_FALSE(grid.TileAt(i).HasArray()) << "tile " << i;

    // A different height gives only that cell's tile an array.
    ASSERT_TRUE(grid.SetHeightAt(20, 5, 1.0f));
    // A grid of 40 x 40 cells has 3 x 3 tiles, so the cell at column 20, row 5 falls into tile 0 *
    // 3 + 1 = 1.
    const int tile = (5 / 16) * grid.TilesAcross() + 20 / 16;
    for (int i = 0; i < grid.TilesAcross() * grid.TilesDown(); ++i)
        EXPECT_EQ(grid.TileAt(i).HasArray(), i == tile) << "tile " << i;
    EXPECT_EQ(grid.GetHeightAt(20, 5), 1.0f);
    EXPECT_EQ(grid.GetHeightAt(21, 5), 4.0f);
    // The far corner of the same tile, which shows that the new array was filled with the old
    // constant right to its end.
    EXPECT_EQ(grid.GetHeightAt(31, 15), 4.0f);
}

TEST(Relief, ZRangeCoversTheMaterialAndReachesDownToZero)
{
    rlfRelief grid(30, 20, 0, 0);
    float low = 0, high = 0;
    EXPECT_FALSE(grid.GetZRange(low, high)) << "no cell holds material";
    EXPECT_EQ(grid.CachedMinZ(), rlfEmptyHeight);

    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            grid.SetHeightAt(x, y, 2.0f + float((x + y) % 7));
    grid.SetHeightAt(3, 3, rlfEmptyHeight);
    ASSERT_TRUE(grid.GetZRange(low, high));
    // The heights run from 2 to 8, yet the range starts at 0: the lower end is 0 unless some
    // material lies deeper.
    EXPECT_EQ(low, 0.0f);
    EXPECT_EQ(high, 8.0f);
    EXPECT_EQ(grid.CachedMaxZ(), 8.0f);

    grid.SetHeightAt(0, 0, -3.0f);  // no invalidation: the cache still answers
    ASSERT_TRUE(grid.GetZRange(low, high));
    EXPECT_EQ(low, 0.0f);
    grid.InvalidateZRange();
    ASSERT_TRUE(grid.GetZRange(low, high));
    EXPECT_EQ(low, -3.0f);
    float scanLow = 0, scanHigh = 0;
    // Scans the cells directly, so it has to agree with the range just rebuilt after the
    // invalidation.
    ASSERT_TRUE(grid.ScanZRange(scanLow, scanHigh));
    EXPECT_EQ(scanLow, low);
    EXPECT_EQ(scanHigh, high);
}

// The height range of an imported model: a model floating above 0 keeps its
// lowest height (the material range would drop it to 0), the cache is never
// touched, and cells past the grid's edge in its last tiles do not count.
TEST(Relief, HeightRangeIsTheNonEmptyCellsAsTheyAre)
{
    rlfRelief grid(20, 18, 0, 0);
    float low = -1, high = -1;
    EXPECT_FALSE(grid.GetHeightRange(low, high)) << "no cell holds material";
    // A failed call leaves both results untouched, which the starting value of -1 makes visible.
    EXPECT_EQ(low, -1.0f);

    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 20; ++x)
            grid.SetHeightAt(x, y, 5.0f + float(x % 4));
    grid.SetHeightAt(19, 17, rlfEmptyHeight);
    ASSERT_TRUE(grid.GetHeightRange(low, high));
    EXPECT_EQ(low, 5.0f);
    EXPECT_EQ(high, 8.0f);
    EXPECT_EQ(grid.CachedMinZ(), rlfEmptyHeight) << "the cache is left alone";
    float zLow = 0, zHigh = 0;
    ASSERT_TRUE(grid.GetZRange(zLow, zHigh));
    EXPECT_EQ(zLow, 0.0f) << "the material range keeps reaching down to 0";
    EXPECT_EQ(zHigh, high);

    // A tile without its own array counts by its constant, inside the grid only.
    rlfRelief flat(17, 17, 0, 0);
    // With 17 cells each way, the second tile in each direction has just one column or row inside
    // the grid, and all four tiles are constants.
    flat.ResetHeights(-2.5f, true);
    ASSERT_TRUE(flat.GetHeightRange(low, high));
    EXPECT_EQ(low, -2.5f);
    EXPECT_EQ(high, -2.5f);
}

TEST(Relief, ZRangeIgnoresTheTileCellsBeyondTheGrid)
{
    // 10 x 10 cells live in one 16 x 16 tile; the other cells of the tile keep
    // the reset height, which must not count.
    rlfRelief grid(10, 10, 0, 0);
    // Without compacting, the tile gets a height of 5 in every cell, including those outside the
    // grid. If those counted, the upper end would come out as 5.
    grid.ResetHeights(5.0f, false);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_TRUE(grid.LowerCell(x, y, -1.0f - float(x)));
    float low = 0, high = 0;
    ASSERT_TRUE(grid.GetZRange(low, high));
    EXPECT_EQ(low, -10.0f);
    // The upper end is the true highest cell; unlike the lower end, it is not pulled to 0.
    EXPECT_EQ(high, -1.0f);
}

TEST(Relief, ResetAndScaleKeepEmptyCellsEmpty)
{
    rlfRelief grid(20, 20, 0, 0);
    fillPattern(grid);
    grid.SetHeightAt(2, 2, rlfEmptyHeight);
    const std::vector<float> before = allHeights(grid);
    grid.ScaleHeights(2.0f);
    const std::vector<float> after = allHeights(grid);
    // An empty cell carries a marker, not a height, so scaling must pass over it; multiplied, it
    // would no longer be recognised as empty.
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(after[i], rlfRelief::IsEmptyHeight(before[i]) ? rlfEmptyHeight : before[i] * 2.0f) << i;

    grid.ResetHeights(1.5f, false);
    for (float h : allHeights(grid))
        ASSERT_EQ(h, 1.5f);
    EXPECT_TRUE(grid.TileAt(0).HasArray()) << "without compact the arrays stay";
    grid.ResetHeights(rlfEmptyHeight, true);
    EXPECT_FALSE(grid.TileAt(0).HasArray());
    // Now the tiles have no arrays, so the same rule is tested on the constant that stands for a
    // whole tile.
    grid.ScaleHeights(3.0f);
    for (float h : allHeights(grid))
        ASSERT_EQ(h, rlfEmptyHeight);
}

TEST(Relief, CloneCopiesSizeOriginAndOptionallyHeights)
{
    rlfRelief grid(33, 18, 66.0f, 9.0f);
    grid.SetOrigin(-5.0f, 7.0f, 1.0f);
    fillPattern(grid);

    auto withHeights = grid.Clone(true);
    ASSERT_NE(withHeights, nullptr);
    EXPECT_EQ(withHeights->Columns(), 33);
    EXPECT_EQ(withHeights->Rows(), 18);
    EXPECT_EQ(withHeights->Width(), 66.0f);
    EXPECT_EQ(withHeights->OriginX(), -5.0f);
    EXPECT_EQ(withHeights->OriginY(), 7.0f);
    EXPECT_EQ(withHeights->OriginZ(), 1.0f);
    EXPECT_EQ(allHeights(*withHeights), allHeights(grid));

    auto bare = grid.Clone(false);
    ASSERT_NE(bare, nullptr);
    for (float h : allHeights(*bare))
        ASSERT_EQ(h, rlfEmptyHeight);
}

TEST(Relief, SwapExchangesEverything)
{
    rlfRelief a(10, 10, 5.0f, 5.0f);
    rlfRelief b(40, 20, 0, 0);
    fillPattern(a);
    a.SetOrigin(1, 2, 3);
    const std::vector<float> heightsA = allHeights(a);
    // There is nothing to exchange with a null grid, so it is refused and the heights saved above
    // must still reach b afterwards.
    EXPECT_FALSE(a.Swap(nullptr));
    ASSERT_TRUE(a.Swap(&b));
    EXPECT_EQ(a.Columns(), 40);
    EXPECT_EQ(b.Columns(), 10);
    EXPECT_EQ(b.OriginZ(), 3.0f);
    EXPECT_EQ(b.CellSizeX(), 0.5f);
    EXPECT_EQ(allHeights(b), heightsA);
}

TEST(Relief, LoadHeightsDecodesTheCompressedCodes)
{
    // 21 x 18 cells span two tiles each way, so a decoder that filled tile by tile, not row by
    // row, would put codes into the wrong cells.
    constexpr int kColumns = 21, kRows = 18;
    const float lowest = -3.5f, range = 12.25f;
    std::vector<uint16_t> codes(kColumns * kRows);
    // Spreads the codes over the valid span. The first three are then fixed by hand, so that the
    // empty code and both ends are sure to occur.
    for (size_t i = 0; i < codes.size(); ++i)
        codes[i] = uint16_t((i * 2477) % 65002);  // covers 0 (empty) to 65001 (top)
    codes[0] = 0;
    codes[1] = 1;
    codes[2] = 65001;

    rlfRelief grid(kColumns, kRows, 0, 0);
    const std::vector<uint8_t> packed = deflate(heightCodes(lowest, range, codes));
    ASSERT_TRUE(grid.LoadHeights(packed.data(), packed.size()));

    EXPECT_TRUE(rlfRelief::IsEmptyHeight(grid.GetHeightAt(0, 0)));
    EXPECT_EQ(grid.GetHeightAt(1, 0), lowest) << "code 1 is exactly the lowest height";
    EXPECT_EQ(grid.GetHeightAt(2, 0), lowest + range) << "code 65001 is exactly the top";
    // Row by row from row 0, each row from column 0; heights rise with the code.
    for (int y = 0; y < kRows; ++y) {
        for (int x = 0; x < kColumns; ++x) {
            const uint16_t code = codes[size_t(y) * kColumns + x];
            const float h = grid.GetHeightAt(x, y);
            if (code == 0) {
                EXPECT_TRUE(rlfRelief::IsEmptyHeight(h));
                continue;
            }
            EXPECT_GE(h, lowest);
            EXPECT_LE(h, lowest + range);
            // Code c stands for lowest + range * (c - 1) / 65000. Code 32501 is halfway: -3.5 +
            // 12.25 * 0.5 = 2.625. Codes between the ends may differ by rounding, but the checks
            // above keep them within the two ends.
            EXPECT_NEAR(h, lowest + range * float(code - 1) / 65000.0f, 1e-5f);
        }
    }
}

TEST(Relief, LoadHeightsTakesHighlyCompressedStreams)
{
    // An all-empty 1000 x 1000 grid deflates close to zlib's largest ratio.
    rlfRelief grid(1000, 1000, 0, 0);
    // A height of 1 everywhere first, so that the empty cells found afterwards must come from the
    // stream.
    grid.ResetHeights(1.0f, true);
    // The raw form is 2,000,008 bytes and packs to roughly a thousandth of that. A plausibility
    // limit on the ratio must still admit it, and a range of 0 is valid too.
    const std::vector<uint8_t> packed = deflate(heightCodes(0, 0, std::vector<uint16_t>(1000 * 1000, 0)));
    ASSERT_TRUE(grid.LoadHeights(packed.data(), packed.size())) << packed.size() << " bytes";
    EXPECT_TRUE(rlfRelief::IsEmptyHeight(grid.GetHeightAt(999, 999)));
    float low = 0, high = 0;
    EXPECT_FALSE(grid.GetZRange(low, high));

    // Two bytes cannot inflate to two million.
    grid.ResetHeights(1.0f, true);
    EXPECT_FALSE(grid.LoadHeights(packed.data(), 2));
    EXPECT_EQ(grid.GetHeightAt(500, 500), 1.0f);
}

TEST(Relief, LoadHeightsRefusesStreamsOfTheWrongSizeOrKind)
{
    constexpr int kColumns = 16, kRows = 4;
    rlfRelief grid(kColumns, kRows, 0, 0);
    grid.ResetHeights(2.0f, true);
    // The grid needs exactly 64 codes. One fewer or one more gives a sound zlib stream of the
    // wrong length, which must be refused as firmly as a broken one.
    const std::vector<uint16_t> oneShort(kColumns * kRows - 1, 100);
    const std::vector<uint16_t> oneLong(kColumns * kRows + 1, 100);
    const std::vector<uint8_t> shortStream = deflate(heightCodes(0, 1, oneShort));
    const std::vector<uint8_t> longStream = deflate(heightCodes(0, 1, oneLong));
    std::vector<uint8_t> damaged = deflate(heightCodes(0, 1, std::vector<uint16_t>(kColumns * kRows, 7)));
    // Half a stream starts with a valid zlib header and fails only while it is being inflated.
    damaged.resize(damaged.size() / 2);
    const std::string notZlib = "these bytes are not a zlib stream";
    // Ends that are not numbers, or whose largest code overflows, would give
    // heights no comparison orders.
    const std::vector<uint16_t> codes(kColumns * kRows, 65535);
    const std::vector<uint8_t> nanLowest = deflate(heightCodes(std::nanf(""), 1, codes));
    const std::vector<uint8_t> infiniteRange = deflate(heightCodes(0, std::numeric_limits<float>::infinity(), codes));
    // Both floats are finite here, but their sum of one and a half times the largest float is not,
    // so checking each by itself is not enough.
    const std::vector<uint8_t> overflowing =
        deflate(heightCodes(std::numeric_limits<float>::max(), std::numeric_limits<float>::max() / 2, codes));

    struct Case {
        const char* name;
        const void* data;
        size_t length;
    };
    // The cases only point into the buffers above, which therefore have to live until the loop
    // ends.
    for (const Case& c : {Case{"one code short", shortStream.data(), shortStream.size()},
                          Case{"one code long", longStream.data(), longStream.size()},
                          Case{"truncated stream", damaged.data(), damaged.size()},
                          Case{"not zlib", notZlib.data(), notZlib.size()}, Case{"no data", nullptr, 10},
                          Case{"lowest not a number", nanLowest.data(), nanLowest.size()},
                          Case{"infinite range", infiniteRange.data(), infiniteRange.size()},
                          Case{"highest code overflows", overflowing.data(), overflowing.size()}}) {
        // Every case runs against the same grid, so a refused load that had already written some
        // cells would show here and in each later case.
        EXPECT_FALSE(grid.LoadHeights(c.data, c.length)) << c.name;
        for (float h : allHeights(grid))
            ASSERT_EQ(h, 2.0f) << c.name << ": the grid stays as it was";
    }
}

TEST(Relief, GridBlockRoundTripsCellsOriginAndRange)
{
    rlfRelief grid(37, 21, 18.5f, 10.5f);
    grid.ResetHeights(0.0f, true);
    // Touch only some tiles: the rest stay constant and take 5 bytes each.
    for (int y = 0; y < 16; ++y)
        for (int x = 16; x < 32; ++x)
            grid.SetHeightAt(x, y, patternHeight(x, y));
    grid.SetHeightAt(36, 20, rlfEmptyHeight);
    grid.SetOrigin(-9.25f, 4.0f, -1.5f);
    float low = 0, high = 0;
    // Fills the cached range before writing; the values are compared with what the targets hold
    // after reading.
    ASSERT_TRUE(grid.GetZRange(low, high));

    const std::vector<uint8_t> block = writeBlock(grid);
    const int tileCount = grid.TilesAcross() * grid.TilesDown();
    // The header takes 72 bytes. A tile with an array takes 1 byte for its kind and 256 floats,
    // 1025 in all; a constant tile takes 1 + 4 = 5. Of the 3 x 2 tiles two have arrays, so the
    // block is 72 + 2050 + 20 = 2142 bytes.
    EXPECT_EQ(block.size(), 72u + 2 * 1025u + size_t(tileCount - 2) * 5u);

    rlfRelief sameSize(37, 21, 0, 0);
    rlfRelief noTiles;
    // A grid that has tiles must match the size in the block, while one without tiles takes its
    // size from it.
    for (rlfRelief* target : {&sameSize, &noTiles}) {
        ASSERT_TRUE(target->ReadGridBlock(block.data(), block.size()));
        EXPECT_EQ(allHeights(*target), allHeights(grid));
        EXPECT_EQ(target->Width(), 18.5f);
        EXPECT_EQ(target->CellSizeY(), 0.5f);
        EXPECT_EQ(target->OriginX(), -9.25f);
        EXPECT_EQ(target->OriginZ(), -1.5f);
        EXPECT_EQ(target->CachedMinZ(), low);
        EXPECT_EQ(target->CachedMaxZ(), high);
        EXPECT_EQ(writeBlock(*target), block);
    }

    // 36 columns need three tiles just like 37, so comparing tile counts would not notice the
    // difference; the cell counts decide.
    rlfRelief otherSize(36, 21, 0, 0);
    EXPECT_FALSE(otherSize.ReadGridBlock(block.data(), block.size()));
}

TEST(Relief, DamagedGridBlocksAreRefusedAndChangeNothing)
{
    rlfRelief source(20, 17, 0, 0);
    fillPattern(source);
    const std::vector<uint8_t> good = writeBlock(source);
    // An array record is 1025 bytes long, so the last one starts that far before the end.
    const size_t lastRecord = good.size() - 1025;  // the final tile holds an array

    struct Case {
        const char* name;
        size_t offset;  // field or byte to damage
        int32_t value;
        bool asByte;
    };
    // The source has 20 x 17 cells in 2 x 2 tiles. Several cases are plausible numbers that
    // contradict another field: 32 columns would need 32 / 16 + 1 = 3 tiles where the header says
    // 2, and 17 rows do not fit one tile down. The tile records start at offset 72.
    const Case cases[] = {
        {"first field", 0, 2, false},          {"second field", 4, 0, false},
        {"no columns", 8, 0, false},           {"negative rows", 12, -17, false},
        {"columns beyond tile count", 8, 32, false}, {"tiles across", 16, 3, false},
        {"tiles down", 20, 1, false},
        {"tile edge", 60, 8, false},           {"bytes per height", 64, 2, false},
        {"index mask", 68, 7, false},          {"tile kind", 72, 3, true},
        {"last tile kind", lastRecord, 0, true},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> block = good;
        if (c.asByte)
            block[c.offset] = uint8_t(c.value);
        else
            putI32(block, c.offset, c.value);
        // Each case gets a new grid without tiles, so HasTiles shows whether a refused block left
        // anything behind.
        rlfRelief fresh;
        EXPECT_FALSE(fresh.ReadGridBlock(block.data(), block.size())) << c.name;
        EXPECT_FALSE(fresh.HasTiles()) << c.name;
    }

    {
        // Consistent counts far beyond what the block holds: refused before
        // anything is allocated.
        std::vector<uint8_t> block = good;
        putI32(block, 8, 1 << 30);
        // The tile count is made to fit the column count, 67,108,865 for 2^30, so the check
        // between the two passes and only the length of the block can give the damage away.
        putI32(block, 16, (1 << 30) / 16 + 1);
        rlfRelief fresh;
        EXPECT_FALSE(fresh.ReadGridBlock(block.data(), block.size()));
    }

    for (auto [name, offset, value] : {std::tuple{"zero cell size", 32, 0.0f},
                                       std::tuple{"negative cell size", 36, -0.5f},
                                       std::tuple{"infinite width", 24, std::numeric_limits<float>::infinity()},
                                       std::tuple{"origin not a number", 44, std::nanf("")}}) {
        std::vector<uint8_t> block = good;
        putFloat(block, size_t(offset), value);
        rlfRelief fresh;
        EXPECT_FALSE(fresh.ReadGridBlock(block.data(), block.size())) << name;
    }

    // A height that is not a number or infinite, in a tile of one height or
    // in a tile's array.
    {
        rlfRelief level(16, 16, 0, 0);
        level.ResetHeights(1.0f, true);
        std::vector<uint8_t> block = writeBlock(level);
        ASSERT_EQ(block.size(), 72u + 4 * 5u) << "four tiles of one height each";
        // Offset 73 is the 72-byte header plus the kind byte of the first record, where that
        // tile's one height begins.
        putFloat(block, 73, std::nanf(""));
        rlfRelief fresh;
        EXPECT_FALSE(fresh.ReadGridBlock(block.data(), block.size())) << "a tile's one height not a number";
    }
    {
        std::vector<uint8_t> block = good;
        // Cell 37 of the last tile lies outside the 20 x 17 grid, since only 4 columns and 1 row
        // of that tile are inside. The heights of spare cells are checked as well.
        putFloat(block, lastRecord + 1 + 4 * 37, -std::numeric_limits<float>::infinity());
        rlfRelief fresh;
        EXPECT_FALSE(fresh.ReadGridBlock(block.data(), block.size())) << "a cell of an array infinite";
    }

    // Every prefix of the block is refused, and a grid with tiles keeps them.
    rlfRelief target(20, 17, 0, 0);
    target.ResetHeights(1.0f, true);
    // Tries each cut from an empty block to one missing its last byte, so every field and record
    // boundary is covered. One target serves all of them and must still hold its height of 1
    // afterwards.
    for (size_t length = 0; length < good.size(); ++length) {
        std::vector<uint8_t> prefix(good.begin(), good.begin() + long(length));
        ASSERT_FALSE(target.ReadGridBlock(prefix.data(), prefix.size())) << "length " << length;
    }
    EXPECT_FALSE(target.ReadGridBlock(nullptr, good.size()));
    for (float h : allHeights(target))
        ASSERT_EQ(h, 1.0f);
    // After all those refusals the whole block must still load into the same grid.
    ASSERT_TRUE(target.ReadGridBlock(good.data(), good.size()));
    EXPECT_EQ(allHeights(target), allHeights(source));
}

TEST(Relief, UniformArrayTilesAreWrittenAsConstants)
{
    rlfRelief grid(16, 16, 0, 0);
    // Without compacting the tile has an array, and writing 1 and then 3 again keeps it, so
    // IsConstant has to compare the cells.
    grid.ResetHeights(3.0f, false);
    grid.SetHeightAt(0, 0, 1.0f);
    grid.SetHeightAt(0, 0, 3.0f);  // the array is back to uniform
    float value = 0;
    ASSERT_TRUE(grid.TileAt(0).HasArray());
    EXPECT_TRUE(grid.TileAt(0).IsConstant(value));
    EXPECT_EQ(value, 3.0f);
    // All four tiles shrink to 5-byte records, 92 bytes in total, whether or not they have arrays
    // in memory.
    EXPECT_EQ(grid.WriteGridBlock(nullptr), 72u + 4u * 5u);
}

TEST(Relief, NormalOfAPlaneIsItsUpwardNormal)
{
    // z = 0.5 x - 0.25 y over cells of 2 x 1 units.
    rlfRelief grid(12, 9, 24.0f, 9.0f);
    // One column is 24 / 12 = 2 units wide, so the height rises by 1 per column, and one row is 1
    // unit, so it falls by 0.25 per row. A normal that ignored the cell size would be too steep in
    // x.
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 12; ++x)
            grid.SetHeightAt(x, y, 0.5f * float(x) * 2.0f - 0.25f * float(y));
    // A surface z = ax + by has the upward normal (-a, -b, 1), here with a = 0.5 and b = -0.25.
    gePoint3 expected(-0.5, 0.25, 1.0);
    expected.Normalise();
    // Stays one cell inside the edge, because the normal is refused on the border.
    for (int y = 1; y < 8; ++y) {
        for (int x = 1; x < 11; ++x) {
            gePoint3 normal;
            ASSERT_TRUE(grid.ComputeNormal(x, y, normal, true));
            EXPECT_NEAR(normal.x, expected.x, 1e-6);
            EXPECT_NEAR(normal.y, expected.y, 1e-6);
            EXPECT_NEAR(normal.z, expected.z, 1e-6);
        }
    }
    gePoint3 unnormalised;
    ASSERT_TRUE(grid.ComputeNormal(5, 5, unnormalised, false));
    EXPECT_GT(unnormalised.z, 0.0) << "the normal points up";
}

TEST(Relief, NormalIsRefusedAtTheBorderAndOnEmptyCells)
{
    rlfRelief grid(6, 6, 0, 0);
    grid.ResetHeights(1.0f, true);
    grid.SetHeightAt(3, 3, rlfEmptyHeight);
    gePoint3 normal;
    // One cell on each of the four borders, then the empty cell itself, which has no height to
    // start from.
    for (auto [x, y] : {std::pair{0, 2}, std::pair{5, 2}, std::pair{2, 0}, std::pair{2, 5}, std::pair{3, 3}})
        EXPECT_FALSE(grid.ComputeNormal(x, y, normal, true)) << x << ", " << y;

    // Flat ground: straight up.
    ASSERT_TRUE(grid.ComputeNormal(1, 1, normal, true));
    EXPECT_EQ(normal, gePoint3(0, 0, 1));

    // Beside the hole, without a cached floor the difference is one-sided and
    // flat; with the floor the surface falls towards the hole.
    ASSERT_TRUE(grid.ComputeNormal(2, 3, normal, true));
    EXPECT_EQ(normal, gePoint3(0, 0, 1));
    float low = 0, high = 0;
    // The low cell is too far from (2, 3) to change its slope directly. It only sets the lowest
    // height, which GetZRange then caches as the floor of -1 that stands in for the empty
    // neighbour at (3, 3).
    grid.SetHeightAt(0, 0, -1.0f);
    ASSERT_TRUE(grid.GetZRange(low, high));
    ASSERT_TRUE(grid.ComputeNormal(2, 3, normal, true));
    EXPECT_GT(normal.x, 0.0) << "the normal leans towards the lower neighbour at +x";
    // The neighbours above and below are both at height 1, so nothing tilts the normal in y.
    EXPECT_NEAR(normal.y, 0.0, 1e-12);
}
