// The picture side of kxRasterImage: what the bitmap object and the toolpath
// outline rely on (palette, transparency, mirroring, quarter turns,
// duplication, the record's BMP bytes, the pixel under a world point).

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <fstream>
#include <string>
#include <vector>

#include "cad/raster_image.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

// A small true-colour picture whose every pixel differs: red = column x 10,
// green = row from the bottom x 10, blue 7.
std::unique_ptr<kxRasterImage> Gradient(int width, int height)
{
    // QImage counts rows from the top, hence the height - 1 - y below. Channels stay within a byte
    // up to 25 columns or rows (24 * 10 = 240); the tests use at most 5.
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, height - 1 - y, qRgb(x * 10, y * 10, 7));
    return kxRasterImage::FromImage(image);
}

// Lists the colours row by row from the bottom, with palette indices already resolved. Size, alpha
// and selection are not part of the result, so tests that care about them check them separately.
std::vector<uint32_t> PixelsOf(const kxRasterImage& picture)
{
    std::vector<uint32_t> pixels;
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x)
            pixels.push_back(picture.PixelFromBottom(x, y));
    return pixels;
}

// The args arrive in the script as sys.argv[1] onwards. Trailing newlines are cut so that the
// result compares directly with the expected text.
std::string RunPython(const std::string& script, const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {"/usr/bin/python3", "-c", script};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string output = runProgram(argv, true).output;
    while (!output.empty() && output.back() == '\n')
        output.pop_back();
    return output;
}

}  // namespace

TEST(RasterPicture, ThePixelUnderAWorldPointCountsTheBordersInside)
{
    auto picture = Gradient(4, 2);
    const geBox2 box({10, 20}, {18, 24});  // 2 x 2 world units a pixel
    struct Case {
        const char* name;
        gePoint2 point;
        std::optional<kxPixelPosition> pixel;
    };
    // The pixel is the offset from the lower-left corner divided by 2, rounded down: (13.9, 22.1)
    // gives 1.95 and 1.05, so (1, 1). A point on the right border gives (18 - 10) / 2 = 4, one
    // past the last column, and has to be pulled back to 3; the top border likewise goes from 2 to
    // 1.
    const Case cases[] = {
        {"lower-left corner", {10, 20}, kxPixelPosition{0, 0}},
        {"inside", {13.9, 22.1}, kxPixelPosition{1, 1}},
        {"right border", {18, 21}, kxPixelPosition{3, 0}},
        {"top border", {11, 24}, kxPixelPosition{0, 1}},
        {"upper-right corner", {18, 24}, kxPixelPosition{3, 1}},
        {"just right of the box", {18.0001, 21}, std::nullopt},
        {"below the box", {12, 19.999}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pixel = picture->PixelAt(box, c.point);
        // Ends the test when only one side has a value, so both can be dereferenced below.
        ASSERT_EQ(pixel.has_value(), c.pixel.has_value());
        if (pixel) {
            EXPECT_EQ(*pixel, *c.pixel);
        }
    }
    // Neither a default box nor one without height has an extent to divide by, so the answer must
    // be empty even for a point lying on it.
    EXPECT_FALSE(picture->PixelAt(geBox2(), {0, 0}));
    EXPECT_FALSE(picture->PixelAt(geBox2({0, 0}, {5, 0}), {1, 0})) << "a flat box has no pixels";
}

TEST(RasterPicture, MirrorsAndQuarterTurnsMovePixelsAndMasksTogether)
{
    // Unequal sides make a mix-up of width and height visible. One transparent and one selected
    // pixel, both off the centre lines, show whether the masks follow the colours.
    auto picture = Gradient(5, 3);
    picture->SetAlphaFromBottom(1, 0, 0);
    picture->SetSelectedFromBottom(4, 2, true);
    const std::vector<uint32_t> original = PixelsOf(*picture);

    auto mirrored = picture->Duplicate();
    mirrored->MirrorLeftRight();
    EXPECT_EQ(mirrored->PixelFromBottom(0, 0), picture->PixelFromBottom(4, 0));
    // Left-right mirroring takes x to 4 - x: the transparent (1, 0) lands on (3, 0) and the
    // selected (4, 2) on (0, 2). The top-bottom mirror then takes y to 2 - y, which puts the
    // transparent pixel on (3, 2).
    EXPECT_TRUE(mirrored->IsTransparentFromBottom(3, 0));
    EXPECT_TRUE(mirrored->IsSelectedFromBottom(0, 2));
    mirrored->MirrorTopBottom();
    EXPECT_EQ(mirrored->PixelFromBottom(0, 0), picture->PixelFromBottom(4, 2));
    EXPECT_TRUE(mirrored->IsTransparentFromBottom(3, 2));
    mirrored->MirrorLeftRight();
    mirrored->MirrorTopBottom();
    EXPECT_EQ(PixelsOf(*mirrored), original);

    // A clockwise quarter turn takes the bottom-left pixel to the top-left.
    auto turned = picture->Duplicate();
    // Clockwise, (x, y) goes to (y, 4 - x) counted from the bottom: (0, 2) lands on (2, 4), the
    // transparent (1, 0) on (0, 3) and the selected (4, 2) on (2, 0).
    turned->RotateQuarter(true);
    ASSERT_EQ(turned->Width(), 3);
    ASSERT_EQ(turned->Height(), 5);
    EXPECT_EQ(turned->PixelFromBottom(0, 4), picture->PixelFromBottom(0, 0));
    EXPECT_EQ(turned->PixelFromBottom(2, 4), picture->PixelFromBottom(0, 2));
    EXPECT_TRUE(turned->IsTransparentFromBottom(0, 3));
    EXPECT_TRUE(turned->IsSelectedFromBottom(2, 0));
    turned->RotateQuarter(false);
    EXPECT_EQ(PixelsOf(*turned), original);
    // Four turns swap the sides four times and end at 5 x 3 again. PixelsOf sees colours only, so
    // the masks are checked on their own afterwards.
    for (int i = 0; i < 4; ++i)
        turned->RotateQuarter(false);
    EXPECT_EQ(PixelsOf(*turned), original);
    EXPECT_TRUE(turned->IsTransparentFromBottom(1, 0));
    EXPECT_TRUE(turned->IsSelectedFromBottom(4, 2));
}

TEST(RasterPicture, ADuplicateIsIndependentAndCarriesEverything)
{
    auto picture = Gradient(3, 3);
    kxPalette grey{};
    for (int i = 0; i < 256; ++i)
        grey[size_t(i)] = uint32_t(i * 0x010101);
    // Reduction comes first because the transparent index set next refers to an entry of this
    // palette.
    ASSERT_TRUE(picture->ReduceTo8Bits(grey));
    picture->SetTransparentIndex(7);
    picture->SetAlphaFromBottom(2, 2, 0);
    picture->SetSelectedFromBottom(1, 1, true);
    picture->SetResolution(150, 75);
    auto copy = picture->Duplicate();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(PixelsOf(*copy), PixelsOf(*picture));
    EXPECT_EQ(copy->GetPalette(), picture->GetPalette());
    EXPECT_EQ(copy->GetTransparentIndex(), 7);
    EXPECT_TRUE(copy->IsTransparentFromBottom(2, 2));
    EXPECT_TRUE(copy->IsSelectedFromBottom(1, 1));
    EXPECT_EQ(copy->DpiX(), 150);
    // Changes the copy in two ways; the source must keep its old colours, which the last check
    // confirms at (0, 0).
    copy->SetPixelFromBottom(0, 0, 0xFFFFFF);
    copy->MirrorLeftRight();
    EXPECT_NE(PixelsOf(*copy), PixelsOf(*picture));
    // By squared distance grey 2 costs 4 + 4 + 25 = 33 and grey 3 costs 9 + 9 + 16 = 34. A plain
    // sum of differences would pick black instead, so this value pins the distance measure.
    EXPECT_EQ(picture->PixelFromBottom(0, 0), 0x020202u) << "the nearest grey of (0, 0, 7)";
}

TEST(RasterPicture, ReductionTakesTheNearestEntryAndASwappedPaletteKeepsTheIndices)
{
    auto picture = Gradient(4, 4);
    // Entries 4 to 255 stay zero and repeat the black of entry 0. Pixel (0, 0), which is (0, 0,
    // 7), is nearest to black and must get index 0, so the first of equal entries wins.
    kxPalette palette{};
    palette[0] = 0x000000;
    palette[1] = 0xFF0000;
    palette[2] = 0x00FF00;
    palette[3] = 0x1E1E07;
    ASSERT_TRUE(picture->ReduceTo8Bits(palette));
    EXPECT_TRUE(picture->HasPalette());
    EXPECT_EQ(picture->BitsPerPixel(), 8);
    EXPECT_EQ(picture->ColourCount(), 256);
    EXPECT_EQ(picture->PixelIndexFromBottom(0, 0), 0);
    // Pixel (3, 3) is (30, 30, 7), exactly entry 3 (0x1E1E07).
    EXPECT_EQ(picture->PixelIndexFromBottom(3, 3), 3);
    EXPECT_FALSE(picture->ReduceTo8Bits(palette)) << "already a palette picture";

    kxPalette swapped = palette;
    swapped[3] = 0x123456;
    // Only the table is exchanged: the pixel keeps index 3 and takes on the new colour of that
    // entry.
    ASSERT_TRUE(picture->SetPalette(swapped));
    EXPECT_EQ(picture->PixelIndexFromBottom(3, 3), 3);
    EXPECT_EQ(picture->PixelFromBottom(3, 3), 0x123456u);
    EXPECT_EQ(picture->GetPalette()[3], 0x123456u);
}

TEST(RasterPicture, TransparencyComesFromTheIndexTheColourOrTheAlphaLayer)
{
    auto keyed = Gradient(2, 1);
    // This is the colour of pixel (1, 0): red 10, green 0, blue 7.
    keyed->SetTransparentColour(0x0A0007);
    EXPECT_FALSE(keyed->IsTransparentFromBottom(0, 0));
    EXPECT_TRUE(keyed->IsTransparentFromBottom(1, 0));

    // A PNG with an alpha channel keeps it as the alpha layer.
    QImage argb(2, 2, QImage::Format_ARGB32);
    argb.fill(qRgba(10, 20, 30, 255));
    // Row 0 is the top for QImage, so this is pixel (1, 1) when counted from the bottom.
    argb.setPixel(1, 0, qRgba(0, 0, 0, 0));
    auto alpha = kxRasterImage::FromImage(argb);
    ASSERT_NE(alpha, nullptr);
    EXPECT_TRUE(alpha->HasAlpha());
    EXPECT_FALSE(alpha->HasPalette());
    EXPECT_TRUE(alpha->IsTransparentFromBottom(1, 1));
    EXPECT_FALSE(alpha->IsTransparentFromBottom(0, 1));

    // Drawing leaves transparent pixels alone.
    QImage canvas(2, 2, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        // The inner scope ends the painter before the canvas is read.
        QPainter painter(&canvas);
        alpha->Draw(painter, QRect(0, 0, 2, 2));
    }
    // The transparent pixel is stored as black, so painting it by mistake would show here. The
    // mask drops the alpha byte that qRgb values carry.
    EXPECT_EQ(canvas.pixel(1, 0) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(canvas.pixel(0, 0) & 0xFFFFFF, 0x0A141Eu);
}

TEST(RasterPicture, TheRecordBytesAreABmpFileThatPilOpensAndThatDecodesBack)
{
    TempDir folder;
    auto picture = Gradient(5, 3);
    // Red and green run through six levels in steps of 40, with blue fixed at 7 like the gradient.
    // Pixel (4, 0) is (40, 0, 7), which is exactly entry 1, so PIL has to report 280007.
    kxPalette palette{};
    for (int i = 0; i < 256; ++i)
        palette[size_t(i)] = uint32_t((i % 6) * 40) << 16 | uint32_t((i / 6 % 6) * 40) << 8 | 7u;
    ASSERT_TRUE(picture->ReduceTo8Bits(palette));
    const auto bytes = picture->Encode(kxRasterImage::kRecordFormatBmp);
    ASSERT_TRUE(bytes.has_value());
    const std::filesystem::path file = folder / "record.bmp";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // Python opens it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()), long(bytes->size()));

    const std::string described = RunPython(
        "import sys\n"
        "from PIL import Image\n"
        "im = Image.open(sys.argv[1])\n"
        "w, h = im.size\n"
        "print(im.format, im.mode, w, h, len(im.getpalette()) // 3, '%06X' % (lambda p: p[0] << 16 | p[1] << 8 | p[2])(im.convert('RGB').getpixel((4, h - 1))))\n",
        {file.string()});
    // Mode P with 256 entries shows that the palette was stored, not expanded to RGB. The script's
    // (4, h - 1) from the top is (4, 0) from the bottom.
    EXPECT_EQ(described, "BMP P 5 3 256 " + [&] {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%06X", picture->PixelFromBottom(4, 0));
        return std::string(hex);
    }());

    auto decoded = kxRasterImage::Decode(bytes->data(), bytes->size(), kxRasterImage::kRecordFormatBmp);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->BitsPerPixel(), 8);
    EXPECT_EQ(decoded->GetPalette(), picture->GetPalette());
    EXPECT_EQ(PixelsOf(*decoded), PixelsOf(*picture));

    // A true-colour picture goes as 24 bits.
    auto colours = Gradient(3, 2);
    const auto rgbBytes = colours->Encode(kxRasterImage::kRecordFormatBmp);
    ASSERT_TRUE(rgbBytes.has_value());
    auto rgbBack = kxRasterImage::Decode(rgbBytes->data(), rgbBytes->size(), kxRasterImage::kRecordFormatBmp);
    ASSERT_NE(rgbBack, nullptr);
    EXPECT_EQ(PixelsOf(*rgbBack), PixelsOf(*colours));

    EXPECT_EQ(kxRasterImage::Decode(bytes->data(), bytes->size(), 2), nullptr) << "unknown format code";
    // A BMP file header alone takes 14 bytes, so 30 bytes cannot hold the palette and pixels that
    // the headers announce.
    EXPECT_EQ(kxRasterImage::Decode(bytes->data(), 30, kxRasterImage::kRecordFormatBmp), nullptr);
    // Long enough for BMP headers, but it starts with "AA" instead of "BM", so the content is what
    // gets it refused.
    const std::vector<uint8_t> junk(64, 0x41);
    EXPECT_EQ(kxRasterImage::Decode(junk.data(), junk.size(), kxRasterImage::kRecordFormatBmp), nullptr);
}

TEST(RasterPicture, PicturesLoadAsStoredWithTheResolutionTheirHeaderGives)
{
    TempDir folder;
    // Written by the Python imaging library, so the headers are another program's.
    const std::string made = RunPython(
        "import sys, os\n"
        "from PIL import Image\n"
        "d = sys.argv[1]\n"
        "rgb = Image.new('RGB', (30, 15), (200, 10, 10))\n"
        "rgb.save(os.path.join(d, 'dpi.png'), dpi=(72, 73))\n"
        "rgb.save(os.path.join(d, 'dpi.jpg'), dpi=(150, 150))\n"
        "rgb.save(os.path.join(d, 'dpi.tif'), dpi=(200, 100))\n"
        "rgb.save(os.path.join(d, 'dpi.bmp'), dpi=(300, 300))\n"
        "rgb.save(os.path.join(d, 'none.png'))\n"
        "rgb.save(os.path.join(d, 'none.jpg'))\n"
        "one = Image.new('1', (9, 4), 0)\n"
        "one.putpixel((0, 0), 1)\n"
        "one.save(os.path.join(d, 'mono.png'))\n"
        "print('ok')\n",
        {folder.path().string()});
    // The script prints ok last, so an exception while making any of the files ends the test here.
    ASSERT_EQ(made, "ok");
    struct Case {
        const char* file;
        int dpiX, dpiY;
    };
    // Unequal values reveal swapped axes, and 0 stands for a header without a resolution. PNG and
    // BMP store whole pixels per metre: 73 dpi becomes 2874, which reads back as 72.9996, so the
    // loader has to round and not truncate.
    const Case cases[] = {{"dpi.png", 72, 73}, {"dpi.jpg", 150, 150}, {"dpi.tif", 200, 100},
                          {"dpi.bmp", 300, 300}, {"none.png", 0, 0},   {"none.jpg", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto picture = kxRasterImage::LoadPicture((folder / c.file).string());
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->Width(), 30);
        EXPECT_EQ(picture->DpiX(), c.dpiX);
        EXPECT_EQ(picture->DpiY(), c.dpiY);
        EXPECT_FALSE(picture->HasPalette());
    }
    // Nine pixels at one bit each spill into a second byte of the row.
    auto mono = kxRasterImage::LoadPicture((folder / "mono.png").string());
    ASSERT_NE(mono, nullptr);
    EXPECT_TRUE(mono->HasPalette());
    EXPECT_EQ(mono->BitsPerPixel(), 1);
    EXPECT_EQ(mono->ColourCount(), 2);
    // Widening changes the depth per pixel but adds no colours: the count stays 2.
    EXPECT_TRUE(mono->IncreaseTo8Bits());
    EXPECT_EQ(mono->BitsPerPixel(), 8);
    EXPECT_EQ(mono->ColourCount(), 2);
    // PIL set its top-left pixel, which is row 3 from the bottom in a picture 4 high.
    EXPECT_EQ(mono->PixelFromBottom(0, 3), 0xFFFFFFu);
    EXPECT_EQ(mono->PixelFromBottom(1, 3), 0x000000u);

    // The name promises a PNG but the content is plain text, so loading has to fail on the data.
    std::ofstream(folder / "text.png") << "not a picture";
    EXPECT_EQ(kxRasterImage::LoadPicture((folder / "text.png").string()), nullptr);
    EXPECT_EQ(kxRasterImage::LoadPicture((folder / "missing.png").string()), nullptr);
}

TEST(RasterPicture, AGifOfAtMost256ColoursKeepsEveryColourExactly)
{
    // 240 distinct colours that no fixed colour cube holds: the octree
    // quantizer's palette takes them all.
    TempDir folder;
    std::vector<uint8_t> rows;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x) {
            // Red tells the columns apart (7 to 216) and green the rows (3 to 212). Neither wraps
            // around a byte, so the 20 * 12 colours are all distinct.
            rows.push_back(uint8_t(7 + x * 11));
            rows.push_back(uint8_t(3 + y * 19));
            rows.push_back(uint8_t((x * 37 + y * 53) % 251));
        }
    auto picture = kxRasterImage::FromBottomUpRgb(rows.data(), 20, 12);
    const std::filesystem::path file = folder / "exact.gif";
    ASSERT_TRUE(picture->Save(file.string(), kxRasterImage::SaveType::Gif));
    // Recomputes each colour from the same formula and counts the pixels that differ, with h - 1 -
    // y turning the bottom-up row into PIL's. A script error would print something other than 0
    // and fail as well.
    const std::string differing = RunPython(
        "import sys\n"
        "from PIL import Image\n"
        "im = Image.open(sys.argv[1]).convert('RGB')\n"
        "w, h = im.size\n"
        "expected = lambda x, y: (7 + x * 11, 3 + y * 19, (x * 37 + y * 53) % 251)\n"
        "print(sum(1 for y in range(h) for x in range(w) if im.getpixel((x, h - 1 - y)) != expected(x, y)))\n",
        {file.string()});
    EXPECT_EQ(differing, "0");
}
