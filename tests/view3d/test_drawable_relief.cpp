#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <fstream>

#include <QImage>

#include "core/drawable_list.h"
#include "platform/archive.h"
#include "view3d/drawable_relief.h"
#include "view3d/relief_shading.h"

namespace {

constexpr float kEmpty = rlfEmptyHeight;

// A block of material top 0, thickness 10, one unit per cell.
std::unique_ptr<rlfDrawableRelief> MakeBlock(int columns, int rows)
{
    auto relief = std::make_unique<rlfDrawableRelief>(columns, rows, float(columns), float(rows));
    relief->SetMaterialZRange(0.0f, 10.0f);
    relief->ResetHeights(0.0f, true);
    return relief;
}

void SetRect(rlfRelief& relief, int x0, int y0, int x1, int y1, float height)
{
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            relief.SetHeightAt(x, y, height);
    relief.InvalidateZRange();
}

std::vector<uint8_t> Store(rlfDrawableRelief& relief)
{
    MemoryStream stream;
    Archive archive(stream, Archive::Mode::Store);
    relief.Serialize(archive);
    return stream.bytes();
}

}  // namespace

TEST(DrawableRelief, MaterialRangeAndBoundsWhateverTheCells)
{
    auto relief = MakeBlock(20, 10);
    relief->SetOrigin(5.0f, 6.0f, 2.0f);
    // Cut a deep hole and raise a bump: the range stays the material's.
    SetRect(*relief, 3, 3, 5, 5, -25.0f);
    SetRect(*relief, 8, 2, 9, 3, 4.0f);
    float low = 0;
    float high = 0;
    ASSERT_TRUE(relief->GetZRange(low, high));
    EXPECT_FLOAT_EQ(low, -10.0f);
    EXPECT_FLOAT_EQ(high, 0.0f);
    const geBox3& box = relief->GetBounds();
    EXPECT_NEAR(box.minZ, 2.0 - 10.00001, 1e-6);
    EXPECT_NEAR(box.maxZ, 2.0 + 0.00001, 1e-6);
    EXPECT_DOUBLE_EQ(box.minX, 5.0);
    EXPECT_DOUBLE_EQ(box.maxX, 25.0);
    EXPECT_DOUBLE_EQ(box.maxY, 16.0);
}

TEST(DrawableRelief, WithoutMaterialRangeTheBoundsFollowTheCells)
{
    rlfDrawableRelief relief(8, 8, 8.0f, 8.0f);
    relief.ResetHeights(-3.0f, true);
    relief.SetHeightAt(2, 2, -5.0f);
    relief.InvalidateZRange();
    const geBox3 box = relief.GetBounds();
    EXPECT_NEAR(box.minZ, -5.00001, 1e-6);
    EXPECT_NEAR(box.maxZ, -2.99999, 1e-6);
}

TEST(DrawableRelief, ConvertUnitsScalesTheMaterialRangeToo)
{
    auto relief = MakeBlock(10, 10);
    relief->SetMaterialZRange(0.5f, 0.75f);
    relief->ResetHeights(0.5f, true);
    relief->SetOrigin(1.0f, 2.0f, 0.0f);
    relief->ConvertUnits(true);
    float low = 0;
    float high = 0;
    ASSERT_TRUE(relief->GetZRange(low, high));
    EXPECT_NEAR(low, -0.25f * 25.4f, 1e-4);
    EXPECT_NEAR(high, 0.5f * 25.4f, 1e-4);
    EXPECT_NEAR(relief->GetHeightAt(3, 3), 0.5f * 25.4f, 1e-4);
    const geBox3 box = relief->GetBounds();
    EXPECT_NEAR(box.minX, 25.4, 1e-4);
    EXPECT_NEAR(box.maxX, 25.4 + 254.0, 1e-3);
    EXPECT_NEAR(box.minZ, -6.35, 1e-3);
    relief->ConvertUnits(false);
    ASSERT_TRUE(relief->GetZRange(low, high));
    EXPECT_NEAR(high, 0.5f, 1e-4);
    EXPECT_NEAR(relief->MaterialThickness(), 0.75f, 1e-4);
}

// A block cut through along the outline of a square part of the given edge,
// its waste at the top: the edit keeps the part only when it is over 9 cells.
struct CutOutCase {
    int partEdge;
    bool removed;
};

class KeepCutOutParts : public testing::TestWithParam<CutOutCase> {};

TEST_P(KeepCutOutParts, EmptiesTheWasteAroundPartsOfMoreThanNineCells)
{
    const int edge = GetParam().partEdge;
    auto relief = MakeBlock(16, 16);
    // The profile: a ring one cell wide, cut through, round the part at (6, 6).
    SetRect(*relief, 5, 5, 6 + edge, 6 + edge, -10.0f);
    SetRect(*relief, 6, 6, 5 + edge, 5 + edge, 0.0f);
    const float level = relief->MaterialTop() - 0.999f * relief->MaterialThickness();
    EXPECT_EQ(relief->KeepCutOutParts(level, kEmpty), GetParam().removed);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool inPart = x >= 6 && x <= 5 + edge && y >= 6 && y <= 5 + edge;
            const float height = relief->GetHeightAt(x, y);
            if (inPart)
                EXPECT_EQ(height, 0.0f) << x << ',' << y;
            else if (GetParam().removed)
                EXPECT_EQ(height, kEmpty) << x << ',' << y;
            else
                EXPECT_NE(height, kEmpty) << x << ',' << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Parts, KeepCutOutParts, testing::Values(CutOutCase{4, true}, CutOutCase{3, false}));

TEST(DrawableRelief, ReplaceOuterRegionLeavesAnEnclosedRegion)
{
    auto relief = MakeBlock(12, 12);
    // A wall at 3 round a pit at the surround's own height.
    SetRect(*relief, 3, 3, 8, 8, 3.0f);
    SetRect(*relief, 5, 5, 6, 6, 0.0f);
    relief->SetHeightAt(0, 0, kEmpty);
    ASSERT_TRUE(relief->ReplaceOuterRegion(0.0f, -7.0f));
    EXPECT_EQ(relief->GetHeightAt(0, 0), -7.0f);
    EXPECT_EQ(relief->GetHeightAt(11, 4), -7.0f);
    EXPECT_EQ(relief->GetHeightAt(5, 5), 0.0f);
    EXPECT_EQ(relief->GetHeightAt(6, 6), 0.0f);
    EXPECT_EQ(relief->GetHeightAt(3, 3), 3.0f);
}

TEST(DrawableRelief, WasteEditsFinishOnAHugeGrid)
{
    // A part of millions of cells cut free by a ring through the whole
    // thickness; the surround's region has millions of cells too, more than a
    // recursive fill could take on the call stack.
    const int size = 4000;
    const int margin = 100;
    auto relief = MakeBlock(size, size);
    const int far = size - 1 - margin;
    SetRect(*relief, margin, margin, far, margin, -10.0f);
    SetRect(*relief, margin, far, far, far, -10.0f);
    SetRect(*relief, margin, margin, margin, far, -10.0f);
    SetRect(*relief, far, margin, far, far, -10.0f);

    // The surround at the top becomes -9; the enclosed part keeps its height.
    EXPECT_TRUE(relief->ReplaceOuterRegion(0.0f, -9.0f));
    EXPECT_EQ(relief->GetHeightAt(0, 0), -9.0f);
    EXPECT_EQ(relief->GetHeightAt(size - 1, size / 2), -9.0f);
    EXPECT_EQ(relief->GetHeightAt(size / 2, size / 2), 0.0f);
    EXPECT_EQ(relief->GetHeightAt(margin, size / 2), -10.0f);

    const float level = relief->MaterialTop() - 0.999f * relief->MaterialThickness();
    EXPECT_TRUE(relief->KeepCutOutParts(level, kEmpty));
    EXPECT_EQ(relief->GetHeightAt(0, 0), kEmpty);
    EXPECT_EQ(relief->GetHeightAt(margin, size / 2), kEmpty);
    EXPECT_EQ(relief->GetHeightAt(size / 2, size / 2), 0.0f);
    EXPECT_EQ(relief->GetHeightAt(margin + 1, margin + 1), 0.0f);
}

TEST(CellMask, FloodFillFillsOnlyTheConnectedRegion)
{
    rlfCellMask mask(6, 5);
    ASSERT_TRUE(mask.Valid());
    for (int y = 0; y < 5; ++y)
        mask.Set(3, y, 1);  // a wall splits the mask
    mask.Set(1, 2, 1);
    mask.FloodFill(0, 0, 2);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            const uint8_t expected = x == 3 || (x == 1 && y == 2) ? 1 : (x < 3 ? 2 : 0);
            EXPECT_EQ(mask.Get(x, y), expected) << x << ',' << y;
        }
    mask.FloodFill(0, 0, 2);  // its own value: nothing changes
    EXPECT_EQ(mask.Get(0, 0), 2);
}

TEST(DrawableRelief, TraceRayFindsTheFirstCellReachingTheLine)
{
    auto relief = MakeBlock(20, 20);
    int hitX = -1;
    int hitY = -1;
    // Above every cell, diagonally and along a row.
    EXPECT_EQ(relief->TraceRay(0, 0, 5.0, 19, 13, 1.0, hitX, hitY), rlfDrawableRelief::kNoHit);
    EXPECT_EQ(relief->TraceRay(19, 4, 0.5, 0, 4, 0.5, hitX, hitY), rlfDrawableRelief::kNoHit);
    // A post at (10, 4) stops a descending line along row 4 at the post.
    relief->SetHeightAt(10, 4, 3.0f);
    double rayZ = 0;
    EXPECT_EQ(relief->TraceRay(0, 4, 5.0, 19, 4, 1.0, hitX, hitY, &rayZ), 3.0);
    EXPECT_EQ(hitX, 10);
    EXPECT_EQ(hitY, 4);
    EXPECT_NEAR(rayZ, 5.0 - 10 * 4.0 / 19.0, 1e-9);
    // Outside the grid nothing is hit; a line into the ground hits its first cell below.
    EXPECT_EQ(relief->TraceRay(-5, -5, 1.0, -1, -1, -1.0, hitX, hitY), rlfDrawableRelief::kNoHit);
    EXPECT_EQ(relief->TraceRay(2, 2, 1.0, 2, 12, -1.0, hitX, hitY), 0.0);
    EXPECT_EQ(hitY, 7);  // the line 1 - 0.2 k reaches the ground at step 5
    // One cell: a short line in the air misses, a vertical one hits.
    EXPECT_EQ(relief->TraceRay(3, 3, 0.5, 3, 3, 0.2, hitX, hitY), rlfDrawableRelief::kNoHit);
    EXPECT_EQ(relief->TraceRay(3, 3, 0.0, 3, 3, -10.0, hitX, hitY), 0.0);
}

TEST(DrawableRelief, ArchiveRoundTripAndOlderVersions)
{
    auto relief = MakeBlock(20, 18);
    SetRect(*relief, 2, 3, 6, 7, -4.5f);
    relief->SetBaseColour(0x123456);
    relief->SetBackgroundTint(0.3, 0x0000FF);
    relief->SetLighting(false);
    const std::vector<uint8_t> bytes = Store(*relief);

    rlfDrawableRelief copy;
    {
        MemoryStream stream(bytes);
        Archive archive(stream, Archive::Mode::Load);
        copy.Serialize(archive);
    }
    EXPECT_EQ(copy.Columns(), 20);
    EXPECT_EQ(copy.Rows(), 18);
    EXPECT_EQ(copy.GetHeightAt(4, 5), -4.5f);
    EXPECT_EQ(copy.BaseColour(), 0x123456u);
    EXPECT_FALSE(copy.Lighting());
    EXPECT_DOUBLE_EQ(copy.BackgroundTint(), 0.3);
    EXPECT_EQ(copy.TintColour(), 0x0000FFu);
    EXPECT_EQ(Store(copy), bytes);

    // Version 1 ends after the grid and turns lighting off with a tint of 0.2;
    // version 0 keeps the defaults.
    const size_t tail = 1 + 8 + 4;
    for (int32_t version : {1, 0}) {
        std::vector<uint8_t> old(bytes.begin(), bytes.end() - tail);
        std::memcpy(old.data(), &version, 4);
        MemoryStream stream(old);
        Archive archive(stream, Archive::Mode::Load);
        rlfDrawableRelief loaded;
        loaded.Serialize(archive);
        EXPECT_EQ(loaded.Lighting(), version == 0) << version;
        EXPECT_DOUBLE_EQ(loaded.BackgroundTint(), version == 1 ? 0.2 : 0.0) << version;
        EXPECT_EQ(loaded.GetHeightAt(2, 3), -4.5f);
    }

    std::vector<uint8_t> future = bytes;
    const int32_t three = 3;
    std::memcpy(future.data(), &three, 4);
    MemoryStream stream(future);
    Archive archive(stream, Archive::Mode::Load);
    rlfDrawableRelief loaded;
    try {
        loaded.Serialize(archive);
        FAIL() << "version 3 was read";
    } catch (const TextException& error) {
        EXPECT_STREQ(error.what(), "mcToolpath::rlfDrawableRelief - wrong version");
    }
}

TEST(DrawableRelief, DamagedGridBlockIsRefused)
{
    auto relief = MakeBlock(20, 18);
    std::vector<uint8_t> bytes = Store(*relief);
    // The grid block's length follows version, colour, name and the two floats.
    const size_t lengthAt = 4 + 4 + 1 + 8;
    int32_t length = 0;
    std::memcpy(&length, bytes.data() + lengthAt, 4);
    // A block whose own header lies about its size.
    bytes[lengthAt + 4] ^= 0x7F;
    MemoryStream stream(bytes);
    Archive archive(stream, Archive::Mode::Load);
    rlfDrawableRelief loaded;
    try {
        loaded.Serialize(archive);
        FAIL() << "a damaged block was read";
    } catch (const TextException& error) {
        EXPECT_STREQ(error.what(), "rlfDrawableRelief::Serialize - insufficient memory");
    } catch (const ArchiveError&) {
    }
}

TEST(DrawableRelief, TextureMappingAndColours)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "relief_texture_test";
    std::filesystem::create_directories(folder);
    // Saved as a BMP under a .jpg name: the format comes from the content.
    QImage picture(100, 50, QImage::Format_RGB888);
    picture.fill(QColor(10, 20, 30));
    picture.setPixelColor(0, 49, QColor(200, 100, 50));  // bottom-left
    const std::string path = (folder / "wood.jpg").string();
    ASSERT_TRUE(picture.save(QString::fromStdString(path), "BMP"));

    rlfDrawableRelief relief(200, 200, 200.0f, 200.0f);
    EXPECT_EQ(relief.TextureColour(5, 5), 0x7F7F7Fu);
    EXPECT_FALSE(relief.SetTexture((folder / "missing.bmp").string()));
    ASSERT_TRUE(relief.SetTexture(path));
    EXPECT_FLOAT_EQ(relief.TextureScale(), 0.25f);
    EXPECT_EQ(relief.TextureColour(0, 0), 0xC86432u);
    EXPECT_EQ(relief.TextureColour(199, 199), 0x0A141Eu);
    // The same name in other letters keeps the loaded picture.
    std::string upper = path;
    upper.back() = 'G';
    EXPECT_TRUE(relief.SetTexture(upper));
    EXPECT_TRUE(relief.HasTexture());
    relief.ClearTexture();
    EXPECT_FLOAT_EQ(relief.TextureScale(), 1.0f);
    EXPECT_TRUE(relief.TextureName().empty());
    std::ofstream(folder / "broken.bmp") << "not a picture";
    EXPECT_FALSE(relief.SetTexture((folder / "broken.bmp").string()));
    EXPECT_FALSE(relief.HasTexture());
    std::filesystem::remove_all(folder);
}
