// The bitmap object: a picture at 8 bits with a palette, faded until
// selected, hit only on its opaque pixels, mirrored by reversing pixels, and
// stored with its picture as a BMP file.

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <cstring>
#include <functional>
#include <fstream>
#include <set>

#include "cad/cad_bitmap.h"
#include "cad/cursor_hit_info.h"
#include "cad/view.h"
#include "core/contour_group.h"
#include "tests/cad/cad_test_support.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

// width x height pixels; the colour of a pixel is given by colourAt(x, row from the bottom).
template <typename ColourAt>
std::unique_ptr<kxRasterImage> TrueColourPicture(int width, int height, ColourAt colourAt)
{
    // QImage counts rows from the top, so row y is written to height - 1 - y: of two rows, y = 0
    // lands in image row 1, the bottom one.
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, height - 1 - y, colourAt(x, y));
    return kxRasterImage::FromImage(image);
}

// Four pixels a row: red, green, blue, white; two rows, the top one darker.
std::unique_ptr<kxRasterImage> FourColours()
{
    // Halving the top row makes eight distinct colours, red 200 over red 100 and white 255 over
    // 127, so a swapped row or column shows up in a comparison.
    return TrueColourPicture(4, 2, [](int x, int y) {
        const QRgb colours[] = {qRgb(200, 0, 0), qRgb(0, 200, 0), qRgb(0, 0, 200), qRgb(255, 255, 255)};
        return y == 0 ? colours[x] : qRgb(qRed(colours[x]) / 2, qGreen(colours[x]) / 2, qBlue(colours[x]) / 2);
    });
}

// Reads colours through the current palette, so the result changes when the bitmap switches
// between faded and true. Being a set, it ignores where the colours sit and how the palette is
// ordered.
std::set<uint32_t> ShownColours(const kxRasterImage& picture)
{
    std::set<uint32_t> colours;
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x)
            colours.insert(picture.PixelFromBottom(x, y));
    return colours;
}

// The document the view reports, with the select tool active or not and in handle mode or not.
class SelectToolDocument : public TestDocument {
public:
    bool IsSelectToolActive(int* handleMode) override
    {
        // The handle mode is reported even when the select tool is inactive, which lets a test
        // check that the bitmap then ignores it.
        if (handleMode != nullptr)
            *handleMode = handles ? 1 : 0;
        return selectActive;
    }
    bool selectActive = false;
    bool handles = false;
};

// The same value in the three low bytes, so the order of red and blue does not matter: Grey(120)
// is 0x787878.
uint32_t Grey(int v) { return uint32_t(v) * 0x010101u; }

}  // namespace

// The level is added to a component and the sum stops at 230, but a component already above 230 is
// kept. With level 120, 0 gives 120, 110 gives exactly 230, 150 would give 270 and is held at 230,
// and 255 stays 255.
TEST(CadBitmap, TheFadeRuleRaisesDarkComponentsUpTo230)
{
    const int components[] = {0, 110, 150, 229, 230, 255};
    const int shown[] = {120, 230, 230, 230, 230, 255};
    for (size_t i = 0; i < std::size(components); ++i) {
        SCOPED_TRACE(components[i]);
        // Each of blue, green and red separately; the reserved byte stays.
        const uint32_t entry = 0xAB000000u | uint32_t(components[i]) << 16 | 5u << 8 | uint32_t(components[i]);
        const uint32_t faded = kxCadBitmap::FadedEntry(entry, 120);
        EXPECT_EQ(faded >> 24, 0xABu);
        EXPECT_EQ(int((faded >> 16) & 0xFF), shown[i]);
        EXPECT_EQ(int((faded >> 8) & 0xFF), 125);
        EXPECT_EQ(int(faded & 0xFF), shown[i]);
    }
    // The two ends of the level: 0 changes nothing, and 255 takes black no further than the
    // ceiling of 230.
    EXPECT_EQ(kxCadBitmap::FadedEntry(Grey(100), 0), Grey(100));
    EXPECT_EQ(kxCadBitmap::FadedEntry(Grey(0), 255), Grey(230));
}

TEST(CadBitmap, APictureIsHeldAtEightBitsAndShowsFadedUntilSelected)
{
    // A photo-like picture of far more than 256 colours.
    auto photo = TrueColourPicture(64, 64, [](int x, int y) { return qRgb(x * 4, y * 4, (x * y) % 256); });
    // Points at a picture owned by the bitmap in the block below, so it must not be read after
    // that block ends.
    const kxRasterImage* held = nullptr;
    {
        kxCadBitmap bitmap(std::move(photo), {0, 0}, 64, 64);
        held = bitmap.GetPicture();
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(held->BitsPerPixel(), 8);
        EXPECT_EQ(held->ColourCount(), 256);
        EXPECT_LE(ShownColours(*held).size(), 256u);
        // The lower bound catches a reduction that meets the limit of 256 by merging far too many
        // colours.
        EXPECT_GT(ShownColours(*held).size(), 64u) << "the octree keeps many colours of a photo";
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const uint32_t c = held->PixelFromBottom(x, y);
                // Faded: no component of a pixel is below the fade level.
                ASSERT_GE(int(c >> 16), 120);
                ASSERT_GE(int((c >> 8) & 0xFF), 120);
                ASSERT_GE(int(c & 0xFF), 120);
            }
        EXPECT_FALSE(bitmap.IsStored());
        EXPECT_EQ(bitmap.GetPaletteState(), kxCadBitmap::kFadedPalette);
        EXPECT_EQ(bitmap.GetFadeLevel(), 120);
    }

    // A 1-bit picture is raised to 8 bits and keeps its two colours.
    QImage mono(10, 4, QImage::Format_Mono);
    mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    // Index 1 is white, so the picture is white but for one black pixel. That pixel is in row 3
    // from the top of four, which is row 0 from the bottom when it is read back.
    mono.fill(1);
    mono.setPixel(3, 3, 0);
    kxCadBitmap oneBit(kxRasterImage::FromImage(mono), {5, 5}, 10, 4);
    ASSERT_NE(oneBit.GetPicture(), nullptr);
    EXPECT_EQ(oneBit.GetPicture()->BitsPerPixel(), 8);
    EXPECT_EQ(oneBit.GetTruePalette()[0], 0u);
    EXPECT_EQ(oneBit.GetTruePalette()[1] & 0xFFFFFF, 0xFFFFFFu);
    // Black is raised to 120 while white, already above the ceiling, stays 255.
    EXPECT_EQ(ShownColours(*oneBit.GetPicture()), (std::set<uint32_t>{Grey(120), Grey(255)}));
    EXPECT_EQ(oneBit.GetPicture()->PixelFromBottom(3, 0), Grey(120));
}

TEST(CadBitmap, RefusedInputLeavesAnEmptyBitmap)
{
    struct Case {
        const char* name;
        gePoint2 corner;
        double width, height;
    };
    const Case cases[] = {
        {"zero width", {0, 0}, 0, 5},
        {"negative height", {0, 0}, 5, -1},
        {"unset corner", {geUnset, 0}, 5, 5},
        {"not a number", {0, 0}, std::nan(""), 5},
    };
    // NaN is a case of its own because every ordered comparison with it is false, so a check
    // written as width <= 0 would let it through.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The picture is made anew for each case because the bitmap takes it over.
        kxCadBitmap bitmap(FourColours(), c.corner, c.width, c.height);
        EXPECT_EQ(bitmap.GetPicture(), nullptr);
        EXPECT_EQ(bitmap.GetOutline(), nullptr);
        EXPECT_TRUE(bitmap.GetBounds().IsEmpty());
        RecordingView view;
        // An empty bitmap must still accept drawing and hit tests; both have to cope with the
        // missing picture and outline.
        bitmap.Draw(&view, nullptr, nullptr);
        EXPECT_TRUE(view.pictures.empty());
        kxHitTestRequest request(&view, {0, 0}, 1.0, kxHitNodes | kxHitSpans);
        EXPECT_FALSE(bitmap.HitTest(request));
    }
    kxCadBitmap none(nullptr, {0, 0}, 5, 5);
    EXPECT_EQ(none.GetPicture(), nullptr);
}

TEST(CadBitmap, ThePaletteFollowsTheSelectionAtTheNextDraw)
{
    kxCadBitmap bitmap(FourColours(), {10, 20}, 8, 4);
    ASSERT_NE(bitmap.GetPicture(), nullptr);
    // A copy, so the later comparisons do not depend on what the bitmap does to its own palette
    // while it switches states.
    const std::vector<uint32_t> truePalette(bitmap.GetTruePalette().begin(), bitmap.GetTruePalette().end());
    std::vector<uint32_t> fadedPalette;
    for (uint32_t entry : truePalette)
        fadedPalette.push_back(kxCadBitmap::FadedEntry(entry, 120) & 0xFFFFFF);

    SelectToolDocument document;
    RecordingView view(10.0);
    view.document = &document;
    bitmap.Draw(&view, nullptr, nullptr);
    ASSERT_EQ(view.pictures.size(), 1u);
    // The outline's upper-left corner (10, 24) and size in pixels.
    EXPECT_EQ(view.pictures[0].x, 100);
    // Pixel y grows downwards, so the top edge at 20 + 4 = 24 units becomes -240 at scale 10.
    EXPECT_EQ(view.pictures[0].y, -240);
    EXPECT_EQ(view.pictures[0].width, 80);
    EXPECT_EQ(view.pictures[0].height, 40);
    EXPECT_EQ(view.pictures[0].palette, fadedPalette);
    EXPECT_TRUE(view.polylines.empty()) << "no outline while not selected";

    struct Step {
        const char* name;
        bool selected, selectActive, handles;
        int32_t state;
        bool truePalette, outlineDrawn;
    };
    // The steps run in order on one bitmap, each starting from the state the last one left. In
    // "another tool" the handle flag is still set but the select tool is not active, so the
    // outline comes back.
    const Step steps[] = {
        {"selected", true, true, false, kxCadBitmap::kTruePaletteOutlined, true, true},
        {"handle mode", true, true, true, kxCadBitmap::kTruePaletteNoOutline, true, false},
        {"another tool", true, false, true, kxCadBitmap::kTruePaletteOutlined, true, true},
        {"deselected", false, false, false, kxCadBitmap::kFadedPalette, false, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const int32_t before = bitmap.GetPaletteState();
        bitmap.SetFlag(kxFlagSelected, step.selected);
        document.selectActive = step.selectActive;
        document.handles = step.handles;
        // Setting the flag does not touch the palette; the switch happens in Draw, which finds out
        // about the selection and the tool there.
        EXPECT_EQ(bitmap.GetPaletteState(), before) << "nothing changes before the draw";
        view.pictures.clear();
        view.polylines.clear();
        bitmap.Draw(&view, nullptr, nullptr);
        EXPECT_EQ(bitmap.GetPaletteState(), step.state);
        ASSERT_EQ(view.pictures.size(), 1u);
        EXPECT_EQ(view.pictures[0].palette, step.truePalette ? truePalette : fadedPalette);
        EXPECT_EQ(!view.polylines.empty(), step.outlineDrawn);
    }

    // Selected in a view without a document: the palette cannot be chosen.
    bitmap.SetFlag(kxFlagSelected, true);
    // A selected bitmap needs the document to tell handle mode from plain selection, so with none
    // to ask the call reports failure.
    RecordingView lonely;
    EXPECT_FALSE(bitmap.PreparePalette(&lonely));
}

TEST(CadBitmap, ClicksHitOpaquePixelsBordersIncluded)
{
    // 4 x 2 pixels over (0, 0)-(8, 4); the pixel in column 1, bottom row, is transparent.
    auto picture = FourColours();
    // Set before the picture is handed over, so the transparency has to survive the conversion
    // made by the constructor.
    picture->SetAlphaFromBottom(1, 0, 0);
    kxCadBitmap bitmap(std::move(picture), {0, 0}, 8, 4);
    struct Case {
        const char* name;
        gePoint2 point;
        bool hit;
    };
    // A pixel covers 2 x 2 units. Point (3, 1) falls in column 1, row 0, the transparent one. On
    // the right border 8 / 2 gives column 4, one past the last, and it must still count as column
    // 3; the top border needs the same for rows.
    const Case cases[] = {
        {"inside", {1, 1}, true},
        {"right border", {8, 1}, true},
        {"top border", {7, 4}, true},
        {"upper-right corner", {8, 4}, true},
        {"left border", {0, 3}, true},
        {"transparent pixel", {3, 1}, false},
        {"outside, no tolerance", {8.01, 1}, false},
    };
    RecordingView view;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kxHitTestRequest request(&view, c.point, 1.0, kxHitNodes | kxHitSpans);
        EXPECT_EQ(bitmap.HitTest(request), c.hit);
        if (c.hit) {
            // Checked for hits alone; for a miss the test makes no claim about the result.
            ASSERT_NE(request.m_result, nullptr);
            EXPECT_EQ(request.m_result->m_kind, 1);
            EXPECT_EQ(request.m_result->m_object, &bitmap);
            EXPECT_EQ(request.m_result->m_point, c.point);
        }
    }
}

TEST(CadBitmap, MovesAndScalesButNeverTurnsStretchesOrCopies)
{
    kxCadBitmap bitmap(FourColours(), {0, 0}, 8, 4);
    struct Kinds {
        int kinds;
        bool allowed;
    };
    // A request passes when every kind in it is allowed, so move combined with rotate is refused
    // although move alone is accepted.
    for (const Kinds& k : {Kinds{kxTransformMove, true}, Kinds{kxTransformScaleCorner, true},
                           Kinds{kxTransformOther, true}, Kinds{kxTransformRotate, false},
                           Kinds{kxTransformStretchSide, false}, Kinds{kxTransformMove | kxTransformRotate, false}}) {
        EXPECT_EQ(bitmap.CanTransform(k.kinds), k.allowed) << k.kinds;
    }
    EXPECT_EQ(bitmap.Clone(), nullptr);
    EXPECT_EQ(bitmap.GetContour(), nullptr);
    EXPECT_TRUE(bitmap.IsImage());
    vdContourGroup group;
    bitmap.AppendContours(group, 0.01, nullptr);
    // With no outline vector to give, the bitmap adds nothing to a group of contours.
    EXPECT_EQ(group.GetCount(), 0);

    // Dragged, it shows as its moving rectangle.
    RecordingView drag;
    bitmap.DrawTransformed(&drag, geMatrix3::Translation({5, 0}), 0x123456);
    ASSERT_EQ(drag.polylines.size(), 1u);
    EXPECT_EQ(drag.polylines[0].colour, 0x123456);
    geBox2 dragged;
    // The box is gathered from the points drawn, so the check does not depend on the corner they
    // start at: 0 to 8 shifted by 5 is 5 to 13.
    for (const gePoint2& p : drag.polylines[0].points)
        dragged.Extend(p);
    EXPECT_EQ(dragged.minX, 5.0);
    EXPECT_EQ(dragged.maxX, 13.0);

    // A mirror through x = 0: the pixel rows are reversed and the outline moves.
    const uint32_t leftBottom = bitmap.GetPicture()->PixelFromBottom(0, 0);
    // Bottom left is red and bottom right is white, so the exchange is visible. Both are read
    // under the faded palette, which stays in place because nothing here draws the bitmap
    // normally.
    const uint32_t rightBottom = bitmap.GetPicture()->PixelFromBottom(3, 0);
    const uint32_t leftTop = bitmap.GetPicture()->PixelFromBottom(0, 1);
    bitmap.Transform(geMatrix3::Scaling(-1.0, 1.0));
    EXPECT_EQ(bitmap.GetPicture()->PixelFromBottom(0, 0), rightBottom);
    EXPECT_EQ(bitmap.GetPicture()->PixelFromBottom(3, 0), leftBottom);
    EXPECT_EQ(bitmap.GetBounds().minX, -8.0);
    EXPECT_EQ(bitmap.GetBounds().maxX, 0.0);
    // Then upside down: the columns are reversed.
    bitmap.Transform(geMatrix3::Scaling(1.0, -1.0));
    // The first mirror put the left column at column 3; turning it upside down then exchanges the
    // rows there, so the old bottom-left pixel is in row 1 and the old top-left one in row 0.
    EXPECT_EQ(bitmap.GetPicture()->PixelFromBottom(3, 1), leftBottom);
    EXPECT_EQ(bitmap.GetPicture()->PixelFromBottom(3, 0), leftTop);
    // A plain scale changes the outline only.
    bitmap.Transform(geMatrix3::Scaling(2.0, 2.0));
    // A positive scale must leave the pixels alone; the outline of -8 to 0 grows to -16 to 0, a
    // width of 16.
    EXPECT_EQ(bitmap.GetPicture()->PixelFromBottom(3, 1), leftBottom);
    EXPECT_EQ(bitmap.GetBounds().Width(), 16.0);
}

TEST(CadBitmap, TheRecordRoundTripsAndItsPictureIsABmpFile)
{
    kxCadBitmap bitmap(FourColours(), {1, 2}, 8, 4);
    bitmap.SetFlag(kxFlagSelected, true);
    SelectToolDocument document;
    RecordingView view;
    view.document = &document;
    // The draw is what moves the bitmap to its true palette, so it has to come before storing for
    // the record to hold that state.
    bitmap.Draw(&view, nullptr, nullptr);
    ASSERT_EQ(bitmap.GetPaletteState(), kxCadBitmap::kTruePaletteOutlined);
    const std::vector<uint8_t> bytes = storeObject(&bitmap);

    std::unique_ptr<kxCadBitmap> read = loadObject<kxCadBitmap>(bytes);
    ASSERT_NE(read, nullptr);
    ASSERT_NE(read->GetPicture(), nullptr);
    EXPECT_EQ(read->GetId(), bitmap.GetId());
    EXPECT_FALSE(read->IsStored());
    // The palette state comes back as stored, though the object is no longer selected; it is the
    // next draw that corrects it.
    EXPECT_EQ(read->GetPaletteState(), kxCadBitmap::kTruePaletteOutlined);
    EXPECT_EQ(read->GetFadeLevel(), 120);
    EXPECT_EQ(read->GetTruePalette(), bitmap.GetTruePalette());
    EXPECT_EQ(ShownColours(*read->GetPicture()), ShownColours(*bitmap.GetPicture()));
    EXPECT_EQ(read->GetBounds().minX, 1.0);
    // The lower corner at y = 2 plus the height of 4.
    EXPECT_EQ(read->GetBounds().maxY, 6.0);
    // Read back unselected, the first draw fades it.
    read->Draw(&view, nullptr, nullptr);
    EXPECT_EQ(read->GetPaletteState(), kxCadBitmap::kFadedPalette);
    std::set<uint32_t> faded;
    for (uint32_t colour : ShownColours(*bitmap.GetPicture()))
        faded.insert(kxCadBitmap::FadedEntry(colour, 120));
    EXPECT_EQ(ShownColours(*read->GetPicture()), faded);

    // The picture inside the record: format code 1, a byte count, then a BMP file.
    const std::vector<uint8_t> record = recordBytes(bitmap);
    size_t at = 0;
    // Starts at 8 because the format code and byte count sit in the eight bytes before the
    // picture. The letters BM may also occur by chance, so a match counts when the format is 1 and
    // the byte count equals the file size in the BMP header, at offset 2.
    for (size_t i = 8; i + 6 < record.size(); ++i) {
        if (record[i] == 'B' && record[i + 1] == 'M') {
            uint32_t format = 0, count = 0, fileSize = 0;
            std::memcpy(&format, &record[i - 8], 4);
            std::memcpy(&count, &record[i - 4], 4);
            std::memcpy(&fileSize, &record[i + 2], 4);
            if (format == 1 && count == fileSize) {
                at = i;
                break;
            }
        }
    }
    // A real match is at 8 or later, so 0 can stand for not found.
    ASSERT_NE(at, 0u) << "no BMP file in the record";
    uint32_t count = 0;
    std::memcpy(&count, &record[at - 4], 4);
    TempDir folder;
    const std::filesystem::path file = folder / "picture.bmp";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the other program opens it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(&record[at]), long(count));
    // Pillow reads the file as an independent decoder, so this case needs python3 with Pillow at
    // that path. Pillow counts rows from the top, so pixel (0, 1) of the two rows is the
    // bottom-left one, and mode P means 8 bits with a palette.
    const std::string described =
        runProgram({"/usr/bin/python3", "-c",
                    "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                    "print(im.format, im.mode, im.size[0], im.size[1], im.convert('RGB').getpixel((0, 1)))\n",
                    file.string()},
                   true)
            .output;
    // The selected bitmap carries its true colours: bottom-left is red 200.
    EXPECT_EQ(described, "BMP P 4 2 (200, 0, 0)\n");
    // After the picture: 1024 bytes of true palette, the state and the level.
    ASSERT_EQ(record.size(), at + count + 1024 + 8);
    uint32_t firstEntry = 0;
    // The palette has to begin on the byte right after the picture, so this also confirms that the
    // count covers the whole file and no padding follows.
    std::memcpy(&firstEntry, &record[at + count], 4);
    EXPECT_EQ(firstEntry, bitmap.GetTruePalette()[0]);
}

TEST(CadBitmap, DamagedRecordsThrowTheirTexts)
{
    kxCadBitmap bitmap(FourColours(), {0, 0}, 8, 4);
    const std::vector<uint8_t> good = recordBytes(bitmap);
    kxCadObject base;
    // The record starts with the base class's part, so the length of a bare object's record is the
    // offset of the bitmap's own version number. The assertion below confirms it.
    const size_t versionAt = recordBytes(base).size();
    ASSERT_EQ(good[versionAt], 1);
    size_t bmpAt = 0;
    for (size_t i = versionAt; i + 1 < good.size(); ++i)
        if (good[i] == 'B' && good[i + 1] == 'M' && good[i - 8] == 1) {
            // The low byte of the format code, eight bytes back, must be 1, which keeps a chance
            // BM elsewhere from being taken for the picture.
            bmpAt = i;
            break;
        }
    ASSERT_NE(bmpAt, 0u);

    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* text;
    };
    // The offsets count back from the picture: its format code starts at -8 and its byte count at
    // -4, low byte first. Position -1 is therefore the count's highest byte, and 0xFF there makes
    // a signed count negative.
    const Case cases[] = {
        {"version 2", [&](std::vector<uint8_t>& b) { b[versionAt] = 2; }, "kxCadBitmap::Serialize - wrong version"},
        {"bytes that are no picture", [&](std::vector<uint8_t>& b) { b[bmpAt] = 'X'; },
         "kxCadBitmap::Serialize - failed to decode bitmap"},
        {"unknown format code", [&](std::vector<uint8_t>& b) { b[bmpAt - 8] = 7; },
         "kxCadBitmap::Serialize - failed to decode bitmap"},
        {"negative byte count", [&](std::vector<uint8_t>& b) { b[bmpAt - 1] = 0xFF; },
         "kxCadBitmap::Serialize - failed to allocate memory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages its own copy, so one change never carries over into the next.
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        kxCadBitmap read;
        try {
            readRecord(read, bytes);
            // Reached when the damaged record was accepted; without it a read that throws nothing
            // would pass unnoticed.
            ADD_FAILURE() << "read without error";
        } catch (const TextException& error) {
            EXPECT_STREQ(error.what(), c.text);
        }
    }
    // A byte count past the end of the data is the reader's error, not an allocation.
    std::vector<uint8_t> longCount = good;
    // The third byte of the count: 0x7F there adds 127 * 65536, about 8.3 million. The count stays
    // positive but runs far past the record, so it fails as missing data and with a different
    // exception type from the cases above.
    longCount[bmpAt - 2] = 0x7F;
    kxCadBitmap read;
    EXPECT_THROW(readRecord(read, longCount), ArchiveError);
}

TEST(CadBitmap, ABitmapStoredFullyFadedDrawsNothing)
{
    kxCadBitmap bitmap(FourColours(), {0, 0}, 8, 4);
    // The bitmap was never drawn, so the stored level is 120. It fits in the low byte of the last
    // word, and changing that one byte is enough to make it 255.
    std::vector<uint8_t> record = recordBytes(bitmap);
    // The fade level is the record's last word.
    record[record.size() - 4] = 255;
    kxCadBitmap read;
    readRecord(read, record);
    // The level comes from the record and is not reset to 120 on reading.
    EXPECT_EQ(read.GetFadeLevel(), 255);
    RecordingView view;
    // At level 255 drawing stops before the picture, and no outline appears in its place.
    read.Draw(&view, nullptr, nullptr);
    EXPECT_TRUE(view.pictures.empty());
    EXPECT_TRUE(view.polylines.empty());
}

TEST(CadBitmap, TheViewPaintsThePictureFadedIntoItsOutline)
{
    // A picture of one red and one blue column over (0, 0)-(20, 10).
    kxCadBitmap bitmap(TrueColourPicture(2, 1, [](int x, int) { return x == 0 ? qRgb(200, 0, 0) : qRgb(0, 0, 200); }),
                       {0, 0}, 20, 10);
    // A real view this time, so the result is checked as painted pixels rather than as recorded
    // calls.
    kxCadImageView view;
    view.SetViewSize(200, 100);
    // The box reaches beyond the picture on every side, so the point outside at x = 25 is on the
    // image too.
    view.ZoomToBox(geBox2({-20, -20}, {40, 30}), 0.0);
    // Comes before the draw, so the picture goes on top of a finished background instead of being
    // painted over.
    view.PaintAll();
    bitmap.Draw(&view, nullptr, nullptr);
    const QImage& image = view.GetImage();
    // Each column is 10 units wide, so x = 5 and x = 15 are their middles, well away from the seam
    // where rounding to a pixel could matter.
    const QPoint left = view.WorldToPixelPoint({5, 5});
    const QPoint right = view.WorldToPixelPoint({15, 5});
    const QPoint outside = view.WorldToPixelPoint({25, 5});
    // Faded: 200 rises to the ceiling 230, 0 to 120.
    EXPECT_EQ(image.pixel(left) & 0xFFFFFF, 0xE67878u);
    EXPECT_EQ(image.pixel(right) & 0xFFFFFF, 0x7878E6u);
    EXPECT_NE(image.pixel(outside) & 0xFFFFFF, 0xE67878u);
    EXPECT_NE(image.pixel(outside) & 0xFFFFFF, 0x7878E6u);
}
