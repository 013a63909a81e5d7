/*
 * Decodes pictures into a QImage plus optional per-pixel alpha and selection masks, then edits,
 * draws and re-encodes them. FromImage brings decoded pictures down to 1-bit or 8-bit palette or
 * 24-bit RGB and splits transparency off into the alpha layer; Load skips it and goes straight to
 * 24-bit. The image and the layers filled here store rows from the top, while the FromBottom
 * methods count y from the bottom, so they convert on the way in. Mirroring and rotating pass
 * image and masks through one mapping so they stay aligned. SaveGif takes its palette from a
 * quantizer shared by the whole program.
 */
#include "cad/raster_image.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <unordered_map>
#include <vector>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QRect>
#include <gif_lib.h>

#include "core/colour_quantizer.h"
#include "core/units.h"

namespace {
// Serves as the quantizer whenever g_quantizer is null, so there is a working one before anybody
// sets another.
kxOctreeColourQuantizer g_octree;
kxColourQuantizer* g_quantizer = nullptr;

// Six levels per channel give 6 * 6 * 6 = 216 colours, the largest even cube that fits in 256
// entries; seven levels would need 343.
constexpr int kCubeLevels = 6;

// Squared difference of the one channel found at the given bit shift: 16 for red, 8 for green, 0
// for blue. Squaring drops the sign, so the order of a and b does not matter.
int ChannelDistance(uint32_t a, uint32_t b, int shift)
{
    const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
    return d * d;
}

// Linear search for the smallest sum of squared channel differences. On a tie the lower index
// wins, because the comparison is strict. All 256 entries take part, so unused slots must hold a
// real colour such as the black the quantizers fill in.
int NearestEntry(uint32_t rgb, const uint32_t palette[256])
{
    int best = 0;
    // Above any possible distance, which is at most 3 * 255 * 255 = 195075, so the first entry is
    // accepted whatever its colour.
    int bestDistance = 1 << 30;
    for (int i = 0; i < 256; ++i) {
        const int distance =
            ChannelDistance(rgb, palette[i], 16) + ChannelDistance(rgb, palette[i], 8) + ChannelDistance(rgb, palette[i], 0);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

QString ToQString(const std::string& path) { return QString::fromStdString(path); }
}  // namespace

// Ignores the picture: the palette is the same for each call. Levels are 51 apart, so level 5
// reaches exactly 255, and an entry sits at 36 * r + 6 * g + b; pure red (5, 0, 0) is entry 180.
void kxColourCubeQuantizer::BuildPalette(const QImage&, uint32_t palette[256])
{
    int index = 0;
    for (int r = 0; r < kCubeLevels; ++r)
        for (int g = 0; g < kCubeLevels; ++g)
            for (int b = 0; b < kCubeLevels; ++b)
                palette[index++] = (uint32_t(r * 51) << 16) | (uint32_t(g * 51) << 8) | uint32_t(b * 51);
    // Entries 216 to 255 repeat black. Entry 0 is black already and NearestEntry keeps the first
    // match, so these are not picked.
    for (; index < 256; ++index)
        palette[index] = 0;
}

// Feeds each pixel of the picture to the quantizer, then copies out its colour table. A null
// picture has no rows, so nothing is added.
void kxOctreeColourQuantizer::BuildPalette(const QImage& picture, uint32_t palette[256])
{
    utCQuantizer quantizer(256, 8);
    const QImage rgb =
        picture.format() == QImage::Format_RGB888 ? picture : picture.convertToFormat(QImage::Format_RGB888);
    // Rows are fetched one by one because QImage pads scan lines to four bytes; the pixels of an
    // RGB888 picture are not one continuous run.
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* line = rgb.constScanLine(y);
        for (int x = 0; x < rgb.width(); ++x)
            quantizer.AddColour(line[3 * x], line[3 * x + 1], line[3 * x + 2]);
    }
    const std::vector<uint32_t> colours = quantizer.GetColorTable();
    // The table may hold fewer than 256 colours; the rest become black. The mask clears the top
    // byte so that entries compare as plain 0xRRGGBB.
    for (size_t i = 0; i < 256; ++i)
        palette[i] = i < colours.size() ? colours[i] & 0x00FFFFFFu : 0u;
}

kxColourQuantizer& kxActiveColourQuantizer() { return g_quantizer ? *g_quantizer : g_octree; }
// The pointer is kept without taking ownership, so the quantizer must outlive its use here.
// Passing null goes back to the octree one.
void kxSetColourQuantizer(kxColourQuantizer* quantizer) { g_quantizer = quantizer; }

// --- Stored resolution, read from the file's own header: Qt gives every
// picture a default resolution, so "none stored" cannot be told from it.
namespace {

// Dots per inch for each axis. Zero means that the file stores no usable value.
struct StoredDpi {
    int x = 0;
    int y = 0;
};

uint32_t ReadLittle32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint32_t ReadBig32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]); }
uint16_t ReadBig16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

int DpiFromPerMetre(double perMetre) { return int(std::lround(perMetre * kMetresPerInch)); }

// BMP: the information header's pixels per metre (0 when not set).
StoredDpi BmpDpi(const QByteArray& bytes)
{
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    // The last field read ends at byte 46 (42 + 4). An information header shorter than 40 bytes is
    // the old kind without resolution fields.
    if (bytes.size() < 46 || ReadLittle32(data + 14) < 40)
        return {};
    // The fields are signed, so a negative value stays negative here and is turned into 0 by
    // SetResolution.
    return {DpiFromPerMetre(int32_t(ReadLittle32(data + 38))), DpiFromPerMetre(int32_t(ReadLittle32(data + 42)))};
}

// PNG: the pHYs chunk in pixels per metre (unit 1); another unit is an aspect only.
StoredDpi PngDpi(const QByteArray& bytes)
{
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    // Skips the 8-byte signature. Each chunk is then a 4-byte length, a 4-byte type, the data and
    // a 4-byte checksum.
    size_t at = 8;
    const size_t size = size_t(bytes.size());
    while (at + 8 <= size) {
        const uint32_t length = ReadBig32(data + at);
        // Compared by subtraction because at + 8 + length could wrap where size_t has 32 bits; the
        // loop condition guarantees that the subtraction does not go below zero.
        if (length > size - at - 8)
            break;
        const uint8_t* type = data + at + 4;
        if (std::memcmp(type, "pHYs", 4) == 0 && length >= 9) {
            const uint8_t* body = data + at + 8;
            if (body[8] != 1)
                return {};
            return {DpiFromPerMetre(ReadBig32(body)), DpiFromPerMetre(ReadBig32(body + 4))};
        }
        // pHYs has to come before the image data, so there is no point in walking further.
        if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0)
            break;
        // The 12 covers length, type and checksum. A chunk with 13 data bytes is therefore
        // followed by the next one 25 bytes on.
        at += size_t(length) + 12;
    }
    return {};
}

// JPEG: the JFIF segment's density, in dots per inch (unit 1) or per centimetre (2).
StoredDpi JpegDpi(const QByteArray& bytes)
{
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    // Skips the two-byte start marker. From there on each segment is 0xFF, a marker byte and a
    // big-endian length that counts its own two bytes but not the marker.
    size_t at = 2;
    const size_t size = size_t(bytes.size());
    while (at + 4 <= size && data[at] == 0xFF) {
        const uint8_t marker = data[at + 1];
        const uint16_t length = ReadBig16(data + at + 2);
        // A length below 2 cannot even cover itself. 0xDA starts the compressed scan, after which
        // the bytes no longer form a chain of segments.
        if (length < 2 || length > size - at - 2 || marker == 0xDA)
            break;
        const uint8_t* body = data + at + 4;
        // Comparing five bytes includes the terminating zero of the identifier. Length 16 covers
        // the 14 body bytes, of which the last one read is number 11.
        if (marker == 0xE0 && length >= 16 && std::memcmp(body, "JFIF", 5) == 0) {
            const int unit = body[7];
            const int x = ReadBig16(body + 8);
            const int y = ReadBig16(body + 10);
            if (unit == 1)
                return {x, y};
            // 118 dots per centimetre times 2.54 is 299.72 and becomes 300.
            if (unit == 2)
                return {int(std::lround(x * kCmPerInch)), int(std::lround(y * kCmPerInch))};
            // Any other unit makes the two numbers an aspect ratio, which says nothing about size.
            return {};
        }
        at += size_t(length) + 2;
    }
    return {};
}

// TIFF: the first directory's resolution tags (a rational each) and unit
// (2 inch, the default; 3 centimetre; 1 none).
StoredDpi TiffDpi(const QByteArray& bytes)
{
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    const size_t size = size_t(bytes.size());
    if (size < 8)
        return {};
    // The first byte gives the byte order of the whole file: "I" for little-endian, otherwise
    // big-endian. Both lambdas below follow it.
    const bool little = data[0] == 'I';
    auto read16 = [&](size_t at) -> uint32_t {
        return little ? uint32_t(data[at] | data[at + 1] << 8) : ReadBig16(data + at);
    };
    auto read32 = [&](size_t at) { return little ? ReadLittle32(data + at) : ReadBig32(data + at); };
    const size_t directory = read32(4);
    // Leaves room for the two-byte entry count that is read next.
    if (directory > size - 2)
        return {};
    const size_t count = read16(directory);
    double resolution[2] = {0.0, 0.0};
    uint32_t unit = 2;
    for (size_t i = 0; i < count; ++i) {
        const size_t entry = directory + 2 + i * 12;
        if (entry > size - 12)
            break;
        const uint32_t tag = read16(entry);
        // Tags 282 and 283 are the horizontal and vertical resolution, so tag - 282 is the array
        // index. The rational does not fit in the entry's four value bytes; the entry holds its
        // file offset instead.
        if (tag == 282 || tag == 283) {
            const size_t at = read32(entry + 8);
            if (at > size - 8)
                continue;
            const uint32_t denominator = read32(at + 4);
            // A zero denominator leaves that axis at 0, which stands for not stored.
            if (denominator != 0)
                resolution[tag - 282] = double(read32(at)) / denominator;
        } else if (tag == 296) {
            // A 16-bit value sits in the first two of the four value bytes in either byte order,
            // so it is read directly from the entry.
            unit = read16(entry + 8);
        }
    }
    if (unit == 3)
        return {int(std::lround(resolution[0] * kCmPerInch)), int(std::lround(resolution[1] * kCmPerInch))};
    if (unit == 2)
        return {int(std::lround(resolution[0])), int(std::lround(resolution[1]))};
    return {};
}

// Picks the parser by the leading bytes, as the decoder does, not by the file name. Formats
// without a parser here give 0 for both axes.
StoredDpi ReadStoredDpi(const QByteArray& bytes)
{
    if (bytes.startsWith("BM"))
        return BmpDpi(bytes);
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return PngDpi(bytes);
    if (bytes.startsWith("\xFF\xD8"))
        return JpegDpi(bytes);
    if (bytes.startsWith("II*\0") || bytes.startsWith(QByteArray("MM\0*", 4)))
        return TiffDpi(bytes);
    return {};
}

void WriteLittle32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}
void WriteLittle16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

constexpr uint32_t kOpaque = 0xFF000000u;
constexpr uint32_t kRgbMask = 0x00FFFFFFu;

// Copies pixel bytes into a new image of the same format and colour table:
// destination (x, y) takes source (sourceOf(x, y)), both counted from the top.
template <typename SourceOf>
QImage Remapped(const QImage& image, int width, int height, SourceOf sourceOf)
{
    // A fresh QImage starts without colour table and with default resolution, so both are copied
    // over below.
    QImage result(width, height, image.format());
    if (result.isNull())
        return result;
    result.setColorTable(image.colorTable());
    result.setDotsPerMeterX(image.dotsPerMeterX());
    result.setDotsPerMeterY(image.dotsPerMeterY());
    // Needs whole bytes per pixel: a 1-bit picture would give 0 and copy nothing. That is why the
    // mirror and rotate methods call IncreaseTo8Bits first.
    const int bytes = image.depth() / 8;
    for (int y = 0; y < height; ++y) {
        uchar* line = result.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const QPoint from = sourceOf(x, y);
            std::memcpy(line + x * bytes, image.constScanLine(from.y()) + from.x() * bytes, size_t(bytes));
        }
    }
    return result;
}

template <typename SourceOf>
std::vector<uint8_t> RemappedMask(const std::vector<uint8_t>& mask, int oldWidth, int width, int height,
                                  SourceOf sourceOf)
{
    // An empty mask means that there is no layer, and it must stay empty instead of growing into a
    // layer of zeros.
    if (mask.empty())
        return mask;
    std::vector<uint8_t> result(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const QPoint from = sourceOf(x, y);
            // The source is indexed with the old width and the result with the new one; they
            // differ after a quarter turn.
            result[size_t(y) * width + x] = mask[size_t(from.y()) * oldWidth + from.x()];
        }
    return result;
}

}  // namespace

// Flattens whatever was decoded to 24-bit RGB: palette and alpha are not kept, and the stored
// resolution is not read. LoadPicture keeps them.
std::unique_ptr<kxRasterImage> kxRasterImage::Load(const std::string& path)
{
    // The reader decides the format from the bytes, not the file's name.
    QImageReader reader(ToQString(path));
    reader.setDecideFormatFromContent(true);
    QImage image = reader.read();
    if (image.isNull())
        return nullptr;
    image = image.convertToFormat(QImage::Format_RGB888);
    if (image.isNull())
        return nullptr;
    return std::unique_ptr<kxRasterImage>(new kxRasterImage(std::move(image)));
}

std::unique_ptr<kxRasterImage> kxRasterImage::LoadPicture(const std::string& path)
{
    QFile file(ToQString(path));
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    // The file is read once into memory because two readers need its bytes: Qt's decoder and
    // ReadStoredDpi.
    const QByteArray bytes = file.readAll();
    QBuffer buffer;
    // The data has to be set before the buffer is opened; QBuffer refuses to change it while open.
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // A failed decode gives a null image, which FromImage turns into a null pointer.
    std::unique_ptr<kxRasterImage> picture = FromImage(reader.read());
    if (!picture)
        return nullptr;
    const StoredDpi dpi = ReadStoredDpi(bytes);
    picture->SetResolution(dpi.x, dpi.y);
    return picture;
}

// Expects tightly packed rows of 3 * width bytes in red, green, blue order, without padding. The
// pixels are copied, so the caller keeps its buffer.
std::unique_ptr<kxRasterImage> kxRasterImage::FromBottomUpRgb(const uint8_t* rows, int width, int height)
{
    if (rows == nullptr || width <= 0 || height <= 0)
        return nullptr;
    QImage image(width, height, QImage::Format_RGB888);
    if (image.isNull())
        return nullptr;
    for (int y = 0; y < height; ++y)
        std::copy_n(rows + size_t(height - 1 - y) * 3 * width, 3 * size_t(width), image.scanLine(y));
    return std::unique_ptr<kxRasterImage>(new kxRasterImage(std::move(image)));
}

// Sorts the picture into one of the formats HasPalette knows, or into RGB888. The alpha layer is
// created only when some palette entry or pixel is not fully opaque, so an empty layer means
// opaque.
std::unique_ptr<kxRasterImage> kxRasterImage::FromImage(QImage image)
{
    if (image.isNull())
        return nullptr;
    std::vector<uint8_t> alpha;
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8: {
        // HasPalette recognises Mono but not MonoLSB, so the other bit order is converted away
        // here.
        if (image.format() == QImage::Format_MonoLSB)
            image = image.convertToFormat(QImage::Format_Mono);
        // Palette entries that are not opaque become the alpha layer; the
        // palette itself holds colours only.
        QList<QRgb> table = image.colorTable();
        const bool anyAlpha = std::any_of(table.begin(), table.end(), [](QRgb c) { return qAlpha(c) != 255; });
        // Must run before the entries are made opaque below, as that overwrites their alpha.
        if (anyAlpha) {
            alpha.resize(size_t(image.width()) * size_t(image.height()));
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const int index = image.pixelIndex(x, y);
                    // An index past the end of the table has no alpha to look up and counts as
                    // opaque.
                    alpha[size_t(y) * image.width() + x] = index < table.size() ? uint8_t(qAlpha(table[index])) : 255;
                }
        }
        for (QRgb& entry : table)
            entry |= kOpaque;
        image.setColorTable(table);
        break;
    }
    case QImage::Format_Grayscale8: {
        // A grey picture is a palette picture of a grey ramp.
        QImage indexed(image.width(), image.height(), QImage::Format_Indexed8);
        if (indexed.isNull())
            return nullptr;
        QList<QRgb> ramp;
        for (int i = 0; i < 256; ++i)
            ramp.push_back(qRgb(i, i, i));
        indexed.setColorTable(ramp);
        // Both formats use one byte per pixel and the ramp maps i to grey i, so the bytes can be
        // copied as they are. It goes row by row, width bytes each, to leave the padding out.
        for (int y = 0; y < image.height(); ++y)
            std::memcpy(indexed.scanLine(y), image.constScanLine(y), size_t(image.width()));
        indexed.setDotsPerMeterX(image.dotsPerMeterX());
        indexed.setDotsPerMeterY(image.dotsPerMeterY());
        image = std::move(indexed);
        break;
    }
    default: {
        if (image.hasAlphaChannel()) {
            const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
            bool anyTransparent = false;
            // Filled while looking for a transparent pixel and dropped when there is none, which
            // saves a second pass.
            std::vector<uint8_t> layer(size_t(argb.width()) * size_t(argb.height()));
            for (int y = 0; y < argb.height(); ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
                for (int x = 0; x < argb.width(); ++x) {
                    layer[size_t(y) * argb.width() + x] = uint8_t(qAlpha(line[x]));
                    anyTransparent = anyTransparent || qAlpha(line[x]) != 255;
                }
            }
            if (anyTransparent)
                alpha = std::move(layer);
        }
        // The alpha has been saved above; RGB888 has no room for it.
        image = image.convertToFormat(QImage::Format_RGB888);
        break;
    }
    }
    if (image.isNull())
        return nullptr;
    std::unique_ptr<kxRasterImage> picture(new kxRasterImage(std::move(image)));
    picture->m_alpha = std::move(alpha);
    return picture;
}

std::unique_ptr<kxRasterImage> kxRasterImage::Decode(const uint8_t* bytes, size_t count, int32_t formatCode)
{
    // The upper limit exists because the count is passed on as an int; a larger one would wrap.
    if (formatCode != kRecordFormatBmp || bytes == nullptr || count == 0 ||
        count > size_t(std::numeric_limits<int>::max()))
        return nullptr;
    QImage image;
    if (!image.loadFromData(bytes, int(count), "BMP"))
        return nullptr;
    return FromImage(std::move(image));
}

// Writes a bottom-up BMP of 8 or 24 bits, so a 1-bit picture is raised to 8 on the way. The alpha
// layer, the transparent colour and the selection are not part of the output.
std::optional<std::vector<uint8_t>> kxRasterImage::Encode(int32_t formatCode) const
{
    // Written by hand: Qt's writer picks 4 bits for a short palette, and a
    // record's BMP keeps 8 bits and the whole palette.
    if (formatCode != kRecordFormatBmp || m_image.isNull())
        return std::nullopt;
    const bool palette = HasPalette();
    const QImage source = palette ? (m_image.format() == QImage::Format_Indexed8
                                         ? m_image
                                         : m_image.convertToFormat(QImage::Format_Indexed8))
                                  : (m_image.format() == QImage::Format_RGB888
                                         ? m_image
                                         : m_image.convertToFormat(QImage::Format_RGB888));
    if (source.isNull())
        return std::nullopt;
    const int width = source.width();
    const int height = source.height();
    const int bits = palette ? 8 : 24;
    // BMP rows are padded to a multiple of four bytes: 5 pixels of 24 bits are 15 bytes and take
    // 16, 5 pixels of 8 bits take 8.
    const size_t stride = (size_t(width) * size_t(bits) / 8 + 3) / 4 * 4;
    const uint32_t colours = palette ? 256u : 0u;
    // 14 bytes of file header, 40 of information header and four per palette entry. The pixels
    // start at 54 for 24 bits and at 1078 with a palette.
    const size_t headerBytes = 14 + 40 + size_t(colours) * 4;
    const size_t total = headerBytes + stride * size_t(height);
    // The size fields of the header have 32 bits.
    if (total > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    std::vector<uint8_t> out;
    out.reserve(total);
    out.push_back('B');
    out.push_back('M');
    WriteLittle32(out, uint32_t(total));
    WriteLittle32(out, 0);
    WriteLittle32(out, uint32_t(headerBytes));
    WriteLittle32(out, 40);
    WriteLittle32(out, uint32_t(width));
    WriteLittle32(out, uint32_t(height));
    WriteLittle16(out, 1);
    WriteLittle16(out, uint16_t(bits));
    WriteLittle32(out, 0);  // no compression
    WriteLittle32(out, uint32_t(stride * size_t(height)));
    // Inverse of DpiFromPerMetre. 96 dpi is written as 3780 per metre, which reads back as 96.012
    // and rounds to 96 again.
    WriteLittle32(out, uint32_t(std::lround(m_dpiX / kMetresPerInch)));
    WriteLittle32(out, uint32_t(std::lround(m_dpiY / kMetresPerInch)));
    WriteLittle32(out, colours);
    WriteLittle32(out, colours);
    if (palette) {
        const QList<QRgb> table = source.colorTable();
        for (uint32_t i = 0; i < colours; ++i) {
            // A table shorter than 256 is filled up with black, because the header promises 256
            // entries.
            const QRgb c = int(i) < table.size() ? table[int(i)] : 0;
            out.push_back(uint8_t(qBlue(c)));
            out.push_back(uint8_t(qGreen(c)));
            out.push_back(uint8_t(qRed(c)));
            out.push_back(0);
        }
    }
    // Rows bottom up; 24-bit pixels as blue, green, red.
    for (int y = height - 1; y >= 0; --y) {
        const uchar* line = source.constScanLine(y);
        const size_t start = out.size();
        if (palette) {
            out.insert(out.end(), line, line + width);
        } else {
            for (int x = 0; x < width; ++x) {
                out.push_back(line[3 * x + 2]);
                out.push_back(line[3 * x + 1]);
                out.push_back(line[3 * x]);
            }
        }
        // Pads the row with zeros up to the stride.
        out.resize(start + stride, 0);
    }
    return out;
}

// Makes a deep copy of the pixels and takes over resolution, transparency and both masks, so
// editing one picture does not touch the other.
std::unique_ptr<kxRasterImage> kxRasterImage::Duplicate() const
{
    QImage copy = m_image.copy();
    if (copy.isNull())
        return nullptr;
    std::unique_ptr<kxRasterImage> duplicate(new kxRasterImage(std::move(copy)));
    duplicate->m_dpiX = m_dpiX;
    duplicate->m_dpiY = m_dpiY;
    duplicate->m_transparentIndex = m_transparentIndex;
    duplicate->m_transparentColour = m_transparentColour;
    duplicate->m_alpha = m_alpha;
    duplicate->m_selection = m_selection;
    return duplicate;
}

// Negative values become 0, the same value the header readers use for no stored resolution.
void kxRasterImage::SetResolution(int dpiX, int dpiY)
{
    m_dpiX = std::max(dpiX, 0);
    m_dpiY = std::max(dpiY, 0);
}

bool kxRasterImage::HasPalette() const
{
    return m_image.format() == QImage::Format_Indexed8 || m_image.format() == QImage::Format_Mono;
}

int kxRasterImage::BitsPerPixel() const
{
    switch (m_image.format()) {
    case QImage::Format_Mono:
        return 1;
    case QImage::Format_Indexed8:
        return 8;
    case QImage::Format_RGB888:
        return 24;
    default:
        return m_image.depth();
    }
}

int kxRasterImage::ColourCount() const { return HasPalette() ? int(m_image.colorCount()) : 0; }

// True when the picture has 8 bits afterwards, including when it had them before. A 24-bit picture
// gives false and stays as it is.
bool kxRasterImage::IncreaseTo8Bits()
{
    if (m_image.format() == QImage::Format_Indexed8)
        return true;
    if (m_image.format() != QImage::Format_Mono)
        return false;
    QImage raised = m_image.convertToFormat(QImage::Format_Indexed8);
    if (raised.isNull())
        return false;
    m_image = std::move(raised);
    return true;
}

// Maps each pixel to the nearest palette entry without dithering. The new image replaces the old
// one only at the end, so a false return leaves the picture unchanged. Size and pixel positions
// stay the same, so the masks still fit.
bool kxRasterImage::ReduceTo8Bits(const kxPalette& palette)
{
    if (HasPalette())
        return false;
    const QImage source =
        m_image.format() == QImage::Format_RGB888 ? m_image : m_image.convertToFormat(QImage::Format_RGB888);
    QImage reduced(source.width(), source.height(), QImage::Format_Indexed8);
    if (source.isNull() || reduced.isNull())
        return false;
    QList<QRgb> table;
    for (uint32_t entry : palette)
        table.push_back(entry | kOpaque);
    reduced.setColorTable(table);
    reduced.setDotsPerMeterX(source.dotsPerMeterX());
    reduced.setDotsPerMeterY(source.dotsPerMeterY());
    uint32_t palette00[256];
    for (int i = 0; i < 256; ++i)
        palette00[i] = palette[size_t(i)] & kRgbMask;
    // Photographs repeat colours a lot: each distinct colour is matched once.
    std::unordered_map<uint32_t, uint8_t> matched;
    for (int y = 0; y < source.height(); ++y) {
        const uchar* in = source.constScanLine(y);
        uchar* out = reduced.scanLine(y);
        for (int x = 0; x < source.width(); ++x) {
            const uint32_t rgb = uint32_t(in[3 * x]) << 16 | uint32_t(in[3 * x + 1]) << 8 | in[3 * x + 2];
            auto found = matched.find(rgb);
            // The 256-entry search runs only for a colour not met before; repeats are answered
            // from the map.
            if (found == matched.end())
                found = matched.emplace(rgb, uint8_t(NearestEntry(rgb, palette00))).first;
            out[x] = found->second;
        }
    }
    m_image = std::move(reduced);
    // The colour key applies to pictures without a palette; from here on IsTransparentFromBottom
    // goes by the transparent index.
    m_transparentColour.reset();
    return true;
}

std::vector<uint32_t> kxRasterImage::GetPalette() const
{
    std::vector<uint32_t> entries;
    if (!HasPalette())
        return entries;
    for (QRgb entry : m_image.colorTable())
        entries.push_back(entry & kRgbMask);
    return entries;
}

// Pixels keep their indices, so only the colours they show change. A 1-bit picture is raised to 8
// bits first, as its pixels can address just two entries.
bool kxRasterImage::SetPalette(const kxPalette& palette)
{
    if (!HasPalette() || !IncreaseTo8Bits())
        return false;
    QList<QRgb> table;
    table.reserve(256);
    for (uint32_t entry : palette)
        table.push_back(entry | kOpaque);
    m_image.setColorTable(table);
    return true;
}

uint32_t kxRasterImage::PixelFromBottom(int x, int y) const
{
    const int line = m_image.height() - 1 - y;
    if (m_image.format() == QImage::Format_RGB888) {
        const uchar* p = m_image.constScanLine(line) + 3 * x;
        return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | uint32_t(p[2]);
    }
    return m_image.pixel(x, line) & kRgbMask;
}

// In a palette picture the palette stays as it is and the pixel gets the nearest existing entry,
// so reading it back may give a slightly different colour.
void kxRasterImage::SetPixelFromBottom(int x, int y, uint32_t rgb)
{
    const int line = m_image.height() - 1 - y;
    rgb &= kRgbMask;
    if (HasPalette()) {
        uint32_t entries[256] = {};
        const QList<QRgb> table = m_image.colorTable();
        // Limits the search to entries that exist; in a 1-bit picture with two colours the chosen
        // index is then 0 or 1.
        const int count = std::min<int>(int(table.size()), 256);
        for (int i = 0; i < count; ++i)
            entries[i] = table[i] & kRgbMask;
        // Entries past the table are never chosen: give them an unreachable distance.
        int best = 0;
        int bestDistance = std::numeric_limits<int>::max();
        for (int i = 0; i < count; ++i) {
            const int d = ChannelDistance(rgb, entries[i], 16) + ChannelDistance(rgb, entries[i], 8) +
                          ChannelDistance(rgb, entries[i], 0);
            if (d < bestDistance) {
                bestDistance = d;
                best = i;
            }
        }
        m_image.setPixel(x, line, uint(best));
        return;
    }
    m_image.setPixel(x, line, rgb | kOpaque);
}

// Gives -1 for a picture without palette, which matches no palette index.
int kxRasterImage::PixelIndexFromBottom(int x, int y) const
{
    return HasPalette() ? m_image.pixelIndex(x, m_image.height() - 1 - y) : -1;
}

// The alpha layer is asked first, and there only 0 counts: a pixel with alpha 128 is not
// transparent by it. After that a palette picture is judged by index, so two entries of equal
// colour stay distinct, and an RGB picture by its colour key.
bool kxRasterImage::IsTransparentFromBottom(int x, int y) const
{
    if (!m_alpha.empty() && m_alpha[maskIndex(x, y)] == 0)
        return true;
    if (HasPalette())
        return m_transparentIndex >= 0 && PixelIndexFromBottom(x, y) == m_transparentIndex;
    return m_transparentColour && PixelFromBottom(x, y) == (*m_transparentColour & kRgbMask);
}

uint8_t kxRasterImage::AlphaFromBottom(int x, int y) const
{
    return m_alpha.empty() ? uint8_t(255) : m_alpha[maskIndex(x, y)];
}

void kxRasterImage::SetAlphaFromBottom(int x, int y, uint8_t alpha)
{
    // The layer is created on first use with 255 everywhere, so the other pixels remain opaque.
    if (m_alpha.empty())
        m_alpha.assign(size_t(Width()) * size_t(Height()), 255);
    m_alpha[maskIndex(x, y)] = alpha;
}

bool kxRasterImage::IsSelectedFromBottom(int x, int y) const
{
    return !m_selection.empty() && m_selection[maskIndex(x, y)] != 0;
}

void kxRasterImage::SetSelectedFromBottom(int x, int y, bool selected)
{
    if (m_selection.empty()) {
        // Deselecting without a mask changes nothing, so no mask is allocated for it.
        if (!selected)
            return;
        m_selection.assign(size_t(Width()) * size_t(Height()), 0);
    }
    m_selection[maskIndex(x, y)] = selected ? 1 : 0;
}

void kxRasterImage::MirrorLeftRight()
{
    // Remapped moves whole bytes, so 1-bit pictures are raised first. The result can be ignored:
    // for a 24-bit picture it is false, and its three bytes per pixel already suit.
    IncreaseTo8Bits();
    const int w = Width();
    const auto from = [w](int x, int y) { return QPoint(w - 1 - x, y); };
    m_image = Remapped(m_image, w, Height(), from);
    m_alpha = RemappedMask(m_alpha, w, w, Height(), from);
    m_selection = RemappedMask(m_selection, w, w, Height(), from);
}

void kxRasterImage::MirrorTopBottom()
{
    IncreaseTo8Bits();
    const int w = Width();
    const int h = Height();
    const auto from = [h](int x, int y) { return QPoint(x, h - 1 - y); };
    m_image = Remapped(m_image, w, h, from);
    m_alpha = RemappedMask(m_alpha, w, w, h, from);
    m_selection = RemappedMask(m_selection, w, w, h, from);
}

void kxRasterImage::RotateQuarter(bool clockwise)
{
    IncreaseTo8Bits();
    const int w = Width();
    const int h = Height();
    // The result is h wide and w high; rows counted from the top.
    const auto turnedRight = [h](int x, int y) { return QPoint(y, h - 1 - x); };
    // In the same 3 by 2 picture the new top-left pixel comes from (2, 0), the old top-right one.
    const auto turnedLeft = [w](int x, int y) { return QPoint(w - 1 - y, x); };
    if (clockwise) {
        m_image = Remapped(m_image, h, w, turnedRight);
        m_alpha = RemappedMask(m_alpha, w, h, w, turnedRight);
        m_selection = RemappedMask(m_selection, w, h, w, turnedRight);
    } else {
        m_image = Remapped(m_image, h, w, turnedLeft);
        m_alpha = RemappedMask(m_alpha, w, h, w, turnedLeft);
        m_selection = RemappedMask(m_selection, w, h, w, turnedLeft);
    }
    // The axes have changed places, so their resolutions must too, or a picture with unequal
    // values would change its proportions.
    std::swap(m_dpiX, m_dpiY);
}

// Column and row are counted from the lower-left corner of the box, as the FromBottom methods
// expect. A box without width or height is refused, which also avoids dividing by zero below.
std::optional<kxPixelPosition> kxRasterImage::PixelAt(const geBox2& box, const gePoint2& point) const
{
    if (box.IsEmpty() || !(box.maxX > box.minX) || !(box.maxY > box.minY) || !box.Contains(point) ||
        Width() <= 0 || Height() <= 0)
        return std::nullopt;
    const double fx = (point.x - box.minX) / (box.maxX - box.minX);
    const double fy = (point.y - box.minY) / (box.maxY - box.minY);
    // The right and top borders are inside the box: they fall on the last
    // column and row rather than one past them.
    const int column = std::min(int(fx * Width()), Width() - 1);
    // With 100 rows in a box 10 high, a point 5 above the bottom gives row 50; one on the top
    // border gives 100 and is brought back to 99.
    const int row = std::min(int(fy * Height()), Height() - 1);
    if (column < 0 || row < 0)
        return std::nullopt;
    return kxPixelPosition{column, row};
}

// Without an alpha layer or colour key the stored image can be used, at most with one palette
// entry cleared. Otherwise a 32-bit copy is built pixel by pixel.
QImage kxRasterImage::paintableImage() const
{
    const bool colourKey = !HasPalette() && m_transparentColour.has_value();
    if (m_alpha.empty() && !colourKey) {
        // An index outside the table names no entry, so the picture is drawn opaque.
        if (m_transparentIndex < 0 || !HasPalette() || m_transparentIndex >= m_image.colorCount())
            return m_image;
        // The transparent entry is drawn clear; only the table is copied.
        QImage keyed = m_image;
        keyed.setColor(m_transparentIndex, 0);
        return keyed;
    }
    QImage argb = m_image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(argb.scanLine(y));
        // IsTransparentFromBottom counts rows from the bottom, while this loop runs from the top.
        const int fromBottom = argb.height() - 1 - y;
        for (int x = 0; x < argb.width(); ++x)
            if (IsTransparentFromBottom(x, fromBottom))
                line[x] = 0;
    }
    return argb;
}

void kxRasterImage::Draw(QPainter& painter, const QRect& target) const
{
    if (m_image.isNull() || target.width() <= 0 || target.height() <= 0)
        return;
    painter.save();
    // Without smoothing an enlarged pixel stays a sharp block and its colour does not mix with its
    // neighbours'. The surrounding save and restore give the caller its own hint back.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(target, paintableImage());
    painter.restore();
}

// Writes the pixels alone; the alpha layer, transparent colour and selection do not reach the file
// in any of the three formats.
bool kxRasterImage::Save(const std::string& path, SaveType type) const
{
    // Written beside the target and moved over it, so a failed write leaves
    // neither a partial file nor a damaged old one.
    const std::string partial = path + ".partial";
    bool written = false;
    switch (type) {
    case SaveType::Bmp:
        written = m_image.save(ToQString(partial), "BMP");
        break;
    case SaveType::Jpeg:
        written = m_image.save(ToQString(partial), "JPEG");
        break;
    case SaveType::Gif:
        written = SaveGif(partial);
        break;
    }
    std::error_code error;
    if (written) {
        // Renaming replaces an existing target. If it fails, control falls through to the removal
        // below and false is returned.
        std::filesystem::rename(partial, path, error);
        if (!error)
            return true;
    }
    std::filesystem::remove(partial, error);
    return false;
}

// Gets 256 colours from the active quantizer and writes each pixel as the index of the nearest
// one, so the quantizer supplies only the palette and not the mapping.
bool kxRasterImage::SaveGif(const std::string& path) const
{
    uint32_t palette[256];
    kxActiveColourQuantizer().BuildPalette(m_image, palette);
    GifColorType colours[256];
    for (int i = 0; i < 256; ++i) {
        colours[i].Red = GifByteType((palette[i] >> 16) & 0xFF);
        colours[i].Green = GifByteType((palette[i] >> 8) & 0xFF);
        colours[i].Blue = GifByteType(palette[i] & 0xFF);
    }
    int error = 0;
    const QImage rgb =
        m_image.format() == QImage::Format_RGB888 ? m_image : m_image.convertToFormat(QImage::Format_RGB888);
    // Checked before the file is opened, so there is nothing to close on this way out.
    if (rgb.isNull())
        return false;
    // The false argument lets it overwrite an existing file, such as a partial one left behind
    // earlier.
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    if (gif == nullptr)
        return false;
    ColorMapObject* map = GifMakeMapObject(256, colours);
    // Chained so that a failed step skips the later ones. The image descriptor gets no colour map
    // of its own and uses the one of the screen.
    bool ok = map != nullptr && EGifPutScreenDesc(gif, Width(), Height(), 8, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, Width(), Height(), false, nullptr) == GIF_OK;
    // Neighbouring pixels mostly share a colour: remember the last mapping.
    std::vector<GifPixelType> line(static_cast<size_t>(Width()));
    // Not a possible 24-bit value, so the first pixel always triggers a search.
    uint32_t lastRgb = 0xFFFFFFFF;
    int lastIndex = 0;
    for (int y = 0; ok && y < Height(); ++y) {
        const uchar* source = rgb.constScanLine(y);
        for (int x = 0; x < Width(); ++x) {
            const uint32_t rgb = (uint32_t(source[3 * x]) << 16) | (uint32_t(source[3 * x + 1]) << 8) | source[3 * x + 2];
            if (rgb != lastRgb) {
                lastRgb = rgb;
                lastIndex = NearestEntry(rgb, palette);
            }
            line[size_t(x)] = GifPixelType(lastIndex);
        }
        ok = EGifPutLine(gif, line.data(), Width()) == GIF_OK;
    }
    // The library made its own copy of the map for the screen descriptor, so this one is released
    // here, on failure too.
    GifFreeMapObject(map);
    // Closing runs even after a failed write, to release the handle. It also writes the end of the
    // file, so its failure makes the whole save fail.
    if (EGifCloseFile(gif, &error) != GIF_OK)
        ok = false;
    return ok;
}
