/*
 * Checks that kxRasterImage writes pictures other software can open and reads files back. The save
 * test builds a bottom-up RGB buffer, turns it into a picture, saves it in one format per test
 * case and lets Python's PIL report what the file holds, so a mistake shared by our own writer and
 * reader cannot hide. Colours are compared as 0xRRGGBB with rows counted from the bottom, while
 * PIL counts them from the top. The remaining tests cover failed saves, the fixed colour cube and
 * loading by content.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cad/raster_image.h"
#include "tests/support/run_program.h"

namespace {

// Runs Debian's python3 (where python3-pil installs) with the Python imaging library on a saved file and answers
// what it printed: format, size and the RGB of the bottom-left pixel.
std::string DescribeWithPil(const std::filesystem::path& file)
{
    // PIL's row 0 is the top one, so h - 1 is the bottom row. Converting to RGB first turns a
    // palette index, as in a GIF, into a colour.
    static const char kScript[] =
        "import sys\n"
        "from PIL import Image\n"
        "im = Image.open(sys.argv[1])\n"
        "w, h = im.size\n"
        "r, g, b = im.convert('RGB').getpixel((0, h - 1))\n"
        "print(im.format, w, h, r, g, b)\n";
    std::string output = runProgram({"/usr/bin/python3", "-c", kScript, file.string()}).output;
    while (!output.empty() && output.back() == '\n')
        output.pop_back();
    return output;
}

// width x height, bottom row first: red in the bottom-left quarter, a gradient elsewhere.
std::vector<uint8_t> BottomUpPicture(int width, int height)
{
    // Rows are packed without padding. At the width of 37 used below a row takes 111 bytes, while
    // a BMP row must fill a multiple of four, here 112.
    std::vector<uint8_t> rows(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = rows.data() + (size_t(y) * width + x) * 3;
            p[0] = uint8_t(x * 5);
            p[1] = uint8_t(y * 7);
            p[2] = 0;
        }
    // A red corner large enough to survive JPEG's blocks.
    for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width / 2; ++x) {
            uint8_t* p = rows.data() + (size_t(y) * width + x) * 3;
            p[0] = 255;
            p[1] = p[2] = 0;
        }
    return rows;
}

struct SaveCase {
    kxRasterImage::SaveType type;
    const char* extension;
    const char* pilFormat;
};

class RasterImageSave : public testing::TestWithParam<SaveCase> {};

}  // namespace

TEST_P(RasterImageSave, WrittenFileReadsBackAtItsSizeTheRightWayUp)
{
    // The process id keeps test processes that run at the same time out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("raster_save_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / (std::string("shot.") + GetParam().extension);
    const int width = 37;
    const int height = 23;
    const std::vector<uint8_t> rows = BottomUpPicture(width, height);
    auto picture = kxRasterImage::FromBottomUpRgb(rows.data(), width, height);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->PixelFromBottom(0, 0), 0xFF0000u);
    // A pixel outside the red quarter: 30 * 5 = 150 = 0x96 and 20 * 7 = 140 = 0x8C.
    EXPECT_EQ(picture->PixelFromBottom(30, 20), 0x968C00u);
    ASSERT_TRUE(picture->Save(file.string(), GetParam().type));
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".partial"));

    const std::string described = DescribeWithPil(file);
    const std::string head = std::string(GetParam().pilFormat) + " 37 23 ";
    // Must stop the test on a mismatch: the sscanf below starts head.size() characters in, which a
    // shorter output would not have.
    ASSERT_EQ(described.substr(0, head.size()), head) << described;
    // Bottom-left is red (JPEG within its loss).
    int r = 0, g = 0, b = 0;
    ASSERT_EQ(std::sscanf(described.c_str() + head.size(), "%d %d %d", &r, &g, &b), 3) << described;
    // An upside-down file would show pixel (0, 22) here, with red 0 and green 22 * 7 = 154, and
    // fail these bounds.
    EXPECT_GT(r, 200);
    EXPECT_LT(g, 60);
    EXPECT_LT(b, 60);
    std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Formats, RasterImageSave,
                         testing::Values(SaveCase{kxRasterImage::SaveType::Bmp, "bmp", "BMP"},
                                         SaveCase{kxRasterImage::SaveType::Jpeg, "jpg", "JPEG"},
                                         SaveCase{kxRasterImage::SaveType::Gif, "gif", "GIF"}),
                         [](const testing::TestParamInfo<SaveCase>& info) {
                             return std::string(info.param.extension);
                         });

TEST(RasterImage, FailedSaveLeavesNoFile)
{
    const std::vector<uint8_t> rows = BottomUpPicture(8, 8);
    auto picture = kxRasterImage::FromBottomUpRgb(rows.data(), 8, 8);
    // The parent folder is not created, so the writer of each format has to fail at opening its
    // file.
    const std::filesystem::path missing = std::filesystem::temp_directory_path() / "no_such_folder_raster" / "x.gif";
    for (auto type : {kxRasterImage::SaveType::Bmp, kxRasterImage::SaveType::Gif, kxRasterImage::SaveType::Jpeg}) {
        EXPECT_FALSE(picture->Save(missing.string(), type));
        EXPECT_FALSE(std::filesystem::exists(missing));
    }
    EXPECT_EQ(kxRasterImage::FromBottomUpRgb(nullptr, 8, 8), nullptr);
}

TEST(RasterImage, ColourCubeHoldsTheSixLevelsOfEachChannel)
{
    uint32_t palette[256];
    kxColourCubeQuantizer().BuildPalette(QImage(), palette);
    EXPECT_EQ(palette[0], 0x000000u);
    EXPECT_EQ(palette[215], 0xFFFFFFu);
    EXPECT_EQ(palette[5 * 36], 0xFF0000u);
    // The index is red * 36 + green * 6 + blue with levels 0 to 5 in steps of 51, so levels 1, 2,
    // 3 give entry 51 and 0x33, 0x66, 0x99.
    EXPECT_EQ(palette[1 * 36 + 2 * 6 + 3], 0x336699u);
}

TEST(RasterImage, LoadRecognisesTheFormatByContent)
{
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("looks_like_" + std::to_string(::getpid()) + ".bmp");
    QImage picture(4, 3, QImage::Format_RGB888);
    picture.fill(QColor(1, 2, 3));
    // PNG data under a .bmp name: a loader that went by the extension would pick the wrong
    // decoder.
    ASSERT_TRUE(picture.save(QString::fromStdString(file.string()), "PNG"));
    auto loaded = kxRasterImage::Load(file.string());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->Width(), 4);
    EXPECT_EQ(loaded->PixelFromBottom(3, 2), 0x010203u);
    std::filesystem::remove(file);
    EXPECT_EQ(kxRasterImage::Load(file.string()), nullptr);
}
