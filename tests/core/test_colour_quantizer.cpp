/*
 * Checks the reduction of a picture's colours to a limited palette, and the scaling of single
 * colours. Helpers build bitmaps in memory, which ProcessImage reads into a quantizer;
 * GetColorTable then merges the collected leaves down to the number of colours asked for. Palettes
 * are mostly compared as sets, so their order is left open. Unsupported depths and truncated data
 * must be refused before any colour is counted.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "core/colour_quantizer.h"

namespace {

// Stores the lowest byte first, so 40 becomes 28 00 00 00 in hex. There is no bounds check: the
// four bytes from the given position must already exist in the vector.
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// A packed bitmap: the 40-byte header, the colour table, rows padded to 4 bytes.
std::vector<uint8_t> PackedBitmap(int width, int height, int bits, const std::vector<uint32_t>& table,
                                  const std::vector<uint8_t>& rowBytes)
{
    // Header fields not set below stay zero. The plane count at 12 and the depth at 14 are 16-bit
    // fields whose values here fit in the low byte.
    std::vector<uint8_t> out(40, 0);
    Put32(out, 0, 40);
    Put32(out, 4, uint32_t(width));
    Put32(out, 8, uint32_t(height));
    out[12] = 1;
    out[14] = uint8_t(bits);
    Put32(out, 32, uint32_t(table.size()));
    // Low byte first turns 0x00RRGGBB into blue, green, red, zero, so 0xFF0000 is stored as 00 00
    // FF 00.
    for (uint32_t entry : table)  // 0x00RRGGBB
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(entry >> (8 * i)));
    out.insert(out.end(), rowBytes.begin(), rowBytes.end());
    return out;
}

// 24-bit rows from colours (0x00RRGGBB), one row of the given width each.
std::vector<uint8_t> Rows24(const std::vector<uint32_t>& colours, int width)
{
    std::vector<uint8_t> rows;
    // Rounds the row up to a multiple of 4: 2 pixels take 6 bytes and become 8, while 16 pixels
    // take 48 and need no padding.
    const size_t stride = (size_t(width) * 3 + 3) / 4 * 4;
    // The number of colours must be a multiple of the width, or the last row would read past the
    // end of the vector.
    for (size_t start = 0; start < colours.size(); start += size_t(width)) {
        const size_t lineStart = rows.size();
        for (int x = 0; x < width; ++x) {
            const uint32_t c = colours[start + size_t(x)];
            rows.push_back(uint8_t(c));
            rows.push_back(uint8_t(c >> 8));
            rows.push_back(uint8_t(c >> 16));
        }
        rows.resize(lineStart + stride, 0);
    }
    return rows;
}

std::set<uint32_t> ColoursOf(const std::vector<uint32_t>& palette)
{
    std::set<uint32_t> colours;
    // The fourth byte is masked off so that palette entries can be compared with plain 0x00RRGGBB
    // colours.
    for (uint32_t entry : palette)
        colours.insert(entry & 0xFFFFFF);
    return colours;
}

}  // namespace

TEST(ColourQuantizer, TheEdgeCasesOfThePalette)
{
    // 256 distinct colours: a ramp of red against a few greens and blues.
    std::vector<uint32_t> many;
    // Red alone takes each value from 0 to 255 once, which makes all 256 colours distinct.
    for (int i = 0; i < 256; ++i)
        many.push_back(uint32_t(i) << 16 | uint32_t(i % 4 * 60) << 8 | uint32_t(i % 3 * 90));
    std::vector<uint32_t> over;
    // 64 reds times 64 greens with a fixed blue give 4096 distinct colours, far above the limit.
    for (int i = 0; i < 4096; ++i)
        over.push_back(uint32_t(i % 64 * 4) << 16 | uint32_t(i / 64 * 4) << 8 | 128u);

    struct Case {
        const char* name;
        int maxColours, colourBits;
        std::vector<uint32_t> pixels;  // 16 a row
        size_t paletteSize;
        int maxLeaves;
        bool sameColours;  // the palette holds exactly the picture's colours
    };
    // A palette size of 0 means that only the upper limit of 256 is checked. In the last row the
    // leaf limit is 16 although 4 colours are asked for, so the final reduction has to happen when
    // the palette is taken.
    const std::vector<Case> cases = {
        {"one colour", 256, 8, std::vector<uint32_t>(32, 0x336699), 1, 256, true},
        {"256 colours kept exactly", 256, 8, many, 256, 256, true},
        {"over 256 colours reduced to at most 256", 256, 8, over, 0, 256, false},
        {"12 bits means 8 levels; 4 colours grow to 16 leaves and merge into 4", 4, 12, many, 4, 16, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        utCQuantizer quantizer(c.maxColours, c.colourBits);
        EXPECT_EQ(quantizer.GetColourBits(), 8);
        EXPECT_EQ(quantizer.GetMaxLeaves(), c.maxLeaves);
        const std::vector<uint8_t> bitmap =
            PackedBitmap(16, int(c.pixels.size() / 16), 24, {}, Rows24(c.pixels, 16));
        ASSERT_TRUE(quantizer.ProcessImage(bitmap.data(), bitmap.size()));
        EXPECT_LE(quantizer.GetLeafCount(), c.maxLeaves);
        const std::vector<uint32_t> palette = quantizer.GetColorTable();
        if (c.paletteSize != 0) {
            EXPECT_EQ(palette.size(), c.paletteSize);
        } else {
            EXPECT_LE(palette.size(), 256u);
        }
        if (c.sameColours) {
            EXPECT_EQ(ColoursOf(palette), std::set<uint32_t>(c.pixels.begin(), c.pixels.end()));
        }
        // Byte form: blue, green, red, fourth.
        std::vector<uint8_t> bytes(size_t(std::max(c.maxColours, 16)) * 4 + 1024, 0xEE);
        // This form receives only a pointer, so the buffer must be large enough beforehand. It is
        // sized from the larger of the colour limit and 16, with room to spare.
        quantizer.GetColorTable(bytes.data());
        EXPECT_EQ(uint32_t(bytes[2]) << 16 | uint32_t(bytes[1]) << 8 | bytes[0], palette[0] & 0xFFFFFF);
    }
}

TEST(ColourQuantizer, MergedColoursAreThePixelWeightedMeans)
{
    // Black three times as often as white, with 1 colour asked: one grey of a quarter.
    utCQuantizer quantizer(1, 8);
    for (int i = 0; i < 3; ++i)
        quantizer.AddColour(0, 0, 0);
    quantizer.AddColour(200, 200, 200);
    // Both leaves are still present although one colour was asked for; taking the palette is what
    // merges them. The mean is (3 * 0 + 200) / 4 = 50, or 0x32, in each channel.
    ASSERT_EQ(quantizer.GetLeafCount(), 2);
    const std::vector<uint32_t> palette = quantizer.GetColorTable();
    ASSERT_EQ(palette.size(), 1u);
    EXPECT_EQ(palette[0] & 0xFFFFFF, 0x323232u);
}

TEST(ColourQuantizer, IndexedBitmapsTakeTheirColoursFromTheTableAndOtherDepthsAreRefused)
{
    // 1 bit: the first pixel is the highest bit; 4 bits: the even pixel is the high nibble.
    const std::vector<uint32_t> table = {0xFF0000, 0x00FF00, 0x0000FF};
    struct Case {
        const char* name;
        int bits;
        std::vector<uint8_t> rows;  // one row of 2 pixels, padded
        std::set<uint32_t> colours;
    };
    // 0x80 holds the bits 1 and 0 for the two pixels, picking green and red. 0x21 holds the
    // nibbles 2 and 1, picking blue and green. The table has three entries at every depth, fewer
    // than 4 or 8 bits could address, so the rows begin at byte 40 + 3 * 4 = 52 as the header's
    // count implies.
    const Case cases[] = {
        {"1 bit", 1, {0x80, 0, 0, 0}, {0x00FF00, 0xFF0000}},
        {"4 bits", 4, {0x21, 0, 0, 0}, {0x0000FF, 0x00FF00}},
        {"8 bits", 8, {2, 2, 0, 0}, {0x0000FF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        utCQuantizer quantizer(256, 8);
        const std::vector<uint8_t> bitmap = PackedBitmap(2, 1, c.bits, table, c.rows);
        ASSERT_TRUE(quantizer.ProcessImage(bitmap.data(), bitmap.size()));
        EXPECT_EQ(ColoursOf(quantizer.GetColorTable()), c.colours);
    }
    for (int bits : {16, 32}) {
        SCOPED_TRACE(bits);
        utCQuantizer quantizer(256, 8);
        // Two pixels need 4 bytes at 16 bits and 8 bytes at 32, so the data is long enough and the
        // refusal can only come from the depth.
        const std::vector<uint8_t> bitmap = PackedBitmap(2, 1, bits, {}, std::vector<uint8_t>(8, 0x55));
        EXPECT_FALSE(quantizer.ProcessImage(bitmap.data(), bitmap.size()));
        EXPECT_EQ(quantizer.GetLeafCount(), 0);
    }
    // Rows shorter than the header promises are refused rather than read past.
    utCQuantizer quantizer(256, 8);
    // A row of 100 pixels takes 300 bytes, so the header promises 30000 bytes where only 30
    // follow.
    const std::vector<uint8_t> truncated = PackedBitmap(100, 100, 24, {}, std::vector<uint8_t>(30, 0));
    EXPECT_FALSE(quantizer.ProcessImage(truncated.data(), truncated.size()));
    EXPECT_EQ(quantizer.GetLeafCount(), 0);
}

TEST(ScaleColour, ChannelsAreScaledAndCappedOrRescaled)
{
    // Red sits in the low byte here, the reverse of the 0x00RRGGBB order used for the palettes
    // above.
    auto rgb = [](uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; };
    struct Case {
        uint32_t colour;
        double factor;
        bool rescale;
        uint32_t expected;
    };
    // With rescale, a channel that would pass 255 lowers the factor for all three, which keeps
    // their proportions. 200 * 1.5 = 300 is too large, so the factor becomes 255 / 200 = 1.275 and
    // 100 gives 127.5, cut to 127. Without rescale each channel is capped alone, giving 255 and
    // 150. In the last row the factor is 255 / 240 = 1.0625, and 60 gives 63.75, cut to 63.
    const Case cases[] = {
        {rgb(200, 100, 200), 1.5, true, rgb(255, 127, 255)},
        {rgb(200, 100, 200), 1.5, false, rgb(255, 150, 255)},
        {rgb(100, 50, 0), 0.5, true, rgb(50, 25, 0)},
        {rgb(100, 50, 0), 0.5, false, rgb(50, 25, 0)},
        {rgb(10, 20, 30), 0.0, true, rgb(0, 0, 0)},
        {rgb(255, 255, 255), 1.0, true, rgb(255, 255, 255)},
        {rgb(0, 60, 240), 2.0, true, rgb(0, 63, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.colour << " x " << c.factor << " rescale " << c.rescale);
        EXPECT_EQ(ScaleColour(c.colour, c.factor, c.rescale), c.expected);
    }
}
