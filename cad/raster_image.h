#pragma once
// kxRasterImage: the program's raster picture of 24 bits per pixel, over Qt's
// image readers and writers. The 3D view's textures are loaded through it (the
// format is recognised from the file's content) and its shaded images saved.

#include <cstdint>
#include <memory>
#include <string>

#include <QImage>

// The palette a GIF is written with: 256 colours for the picture, and the
// colour index of every pixel. The application may install a better one than
// the default colour cube.
class kxColourQuantizer {
public:
    virtual ~kxColourQuantizer() = default;
    // Fills palette (256 entries, 0x00RRGGBB) for the picture.
    virtual void BuildPalette(const QImage& picture, uint32_t palette[256]) = 0;
};

// 6 x 6 x 6 levels of red, green and blue, each pixel mapped to the nearest.
class kxColourCubeQuantizer : public kxColourQuantizer {
public:
    void BuildPalette(const QImage& picture, uint32_t palette[256]) override;
};

// The quantizer GIF saving uses; the colour cube unless one was installed.
kxColourQuantizer& kxActiveColourQuantizer();
// Installs a quantizer (null restores the colour cube); not owned.
void kxSetColourQuantizer(kxColourQuantizer* quantizer);

class kxRasterImage {
public:
    // The formats a picture is saved in, numbered as the save command keeps them.
    enum class SaveType : int32_t { Bmp = 1, Gif = 2, Jpeg = 3 };

    // Loads a picture by content, converted to 24 bits; null when the file
    // cannot be read or decoded.
    static std::unique_ptr<kxRasterImage> Load(const std::string& path);
    // A picture of width x height from rows of 3 x width bytes, red, green,
    // blue, the bottom row first (the order a GL read-back gives).
    static std::unique_ptr<kxRasterImage> FromBottomUpRgb(const uint8_t* rows, int width, int height);

    int Width() const { return m_image.width(); }
    int Height() const { return m_image.height(); }
    // The pixel in column x and row y counted from the bottom line, as
    // 0x00RRGGBB; the caller keeps both inside the picture.
    uint32_t PixelFromBottom(int x, int y) const
    {
        const uchar* line = m_image.constScanLine(m_image.height() - 1 - y) + 3 * x;
        return (uint32_t(line[0]) << 16) | (uint32_t(line[1]) << 8) | uint32_t(line[2]);
    }
    const QImage& Image() const { return m_image; }

    // Writes the picture; nothing is left at path when writing fails.
    bool Save(const std::string& path, SaveType type) const;

private:
    explicit kxRasterImage(QImage image) : m_image(std::move(image)) {}
    bool SaveGif(const std::string& path) const;

    QImage m_image;
};
