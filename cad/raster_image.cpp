#include "cad/raster_image.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include <QFile>
#include <QImageReader>
#include <gif_lib.h>

namespace {
kxColourCubeQuantizer g_colourCube;
kxColourQuantizer* g_quantizer = nullptr;

constexpr int kCubeLevels = 6;

int ChannelDistance(uint32_t a, uint32_t b, int shift)
{
    const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
    return d * d;
}

int NearestEntry(uint32_t rgb, const uint32_t palette[256])
{
    int best = 0;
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

void kxColourCubeQuantizer::BuildPalette(const QImage&, uint32_t palette[256])
{
    int index = 0;
    for (int r = 0; r < kCubeLevels; ++r)
        for (int g = 0; g < kCubeLevels; ++g)
            for (int b = 0; b < kCubeLevels; ++b)
                palette[index++] = (uint32_t(r * 51) << 16) | (uint32_t(g * 51) << 8) | uint32_t(b * 51);
    for (; index < 256; ++index)
        palette[index] = 0;
}

kxColourQuantizer& kxActiveColourQuantizer() { return g_quantizer ? *g_quantizer : g_colourCube; }
void kxSetColourQuantizer(kxColourQuantizer* quantizer) { g_quantizer = quantizer; }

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
        std::filesystem::rename(partial, path, error);
        if (!error)
            return true;
    }
    std::filesystem::remove(partial, error);
    return false;
}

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
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    if (gif == nullptr)
        return false;
    ColorMapObject* map = GifMakeMapObject(256, colours);
    bool ok = map != nullptr && EGifPutScreenDesc(gif, Width(), Height(), 8, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, Width(), Height(), false, nullptr) == GIF_OK;
    // Neighbouring pixels mostly share a colour: remember the last mapping.
    std::vector<GifPixelType> line(static_cast<size_t>(Width()));
    uint32_t lastRgb = 0xFFFFFFFF;
    int lastIndex = 0;
    for (int y = 0; ok && y < Height(); ++y) {
        const uchar* source = m_image.constScanLine(y);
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
    GifFreeMapObject(map);
    if (EGifCloseFile(gif, &error) != GIF_OK)
        ok = false;
    return ok;
}
