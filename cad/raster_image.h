#pragma once
// kxRasterImage: the program's raster picture, over Qt's image readers and
// writers. Two uses share it:
// - the 3D view's textures and saved shaded images, always 24 bits per pixel
//   (Load, FromBottomUpRgb, Save);
// - the pictures placed in a drawing (the bitmap object, the toolpath
//   outline), read as the file stores them (LoadPicture), usually held at
//   8 bits per pixel with a palette that can be swapped without touching a
//   pixel, with transparency (a transparent palette index, a transparent
//   colour, an alpha layer), an optional selection mask, mirroring, quarter
//   turns, duplication and the BMP bytes a design record carries.
// Pixel coordinates of the "FromBottom" calls count rows from the bottom
// line, as the drawing's y axis runs.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QImage>

#include "core/box2.h"
#include "core/point2.h"

class QPainter;
class QRect;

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

// The octree quantizer (utCQuantizer, 256 colours, 8 levels) over every
// pixel; the palette's unused entries are black.
class kxOctreeColourQuantizer : public kxColourQuantizer {
public:
    void BuildPalette(const QImage& picture, uint32_t palette[256]) override;
};

// The quantizer GIF saving uses; the octree unless another was installed.
kxColourQuantizer& kxActiveColourQuantizer();
// Installs a quantizer (null restores the octree); not owned.
void kxSetColourQuantizer(kxColourQuantizer* quantizer);

// A palette of 256 entries as 32-bit values 0xXXRRGGBB, XX the reserved byte
// (the layout of a BMP colour table entry read as a little-endian word).
using kxPalette = std::array<uint32_t, 256>;

// A pixel position: column from the left, row from the bottom.
struct kxPixelPosition {
    int column = 0;
    int row = 0;
    bool operator==(const kxPixelPosition&) const = default;
};

class kxRasterImage {
public:
    // The formats a picture is saved in, numbered as the save command keeps them.
    enum class SaveType : int32_t { Bmp = 1, Gif = 2, Jpeg = 3 };
    // The format codes a design record stores a picture under.
    static constexpr int32_t kRecordFormatBmp = 1;

    // Loads a picture by content, converted to 24 bits; null when the file
    // cannot be read or decoded.
    static std::unique_ptr<kxRasterImage> Load(const std::string& path);
    // Loads a picture by content as the file stores it: a palette picture
    // keeps its palette and depth (1, 4 or 8 bits), a true-colour one its
    // colours, and an alpha channel becomes the alpha layer; a GIF's
    // transparent colour becomes the transparent index. The stored
    // resolution is kept (DpiX/DpiY 0 when the file stores none). Null when
    // the file cannot be read or decoded.
    static std::unique_ptr<kxRasterImage> LoadPicture(const std::string& path);
    // A picture of width x height from rows of 3 x width bytes, red, green,
    // blue, the bottom row first (the order a GL read-back gives).
    static std::unique_ptr<kxRasterImage> FromBottomUpRgb(const uint8_t* rows, int width, int height);
    // Takes a Qt image as it is (an alpha channel becomes the alpha layer);
    // null for a null image.
    static std::unique_ptr<kxRasterImage> FromImage(QImage image);
    // Decodes a picture from bytes in a record format (kRecordFormatBmp);
    // null for an unknown format or bytes that do not decode.
    static std::unique_ptr<kxRasterImage> Decode(const uint8_t* bytes, size_t count, int32_t formatCode);

    kxRasterImage(const kxRasterImage&) = delete;
    kxRasterImage& operator=(const kxRasterImage&) = delete;

    // The whole picture in a record format: a complete BMP file carrying the
    // palette that is in the picture now (8 bits per pixel for a palette
    // picture, 24 otherwise). Null when it cannot be encoded.
    std::optional<std::vector<uint8_t>> Encode(int32_t formatCode) const;
    // A copy with its pixels, palette, transparency, alpha layer and selection.
    std::unique_ptr<kxRasterImage> Duplicate() const;

    int Width() const { return m_image.width(); }
    int Height() const { return m_image.height(); }
    // Stored resolution in dots per inch; 0 when the file stores none.
    int DpiX() const { return m_dpiX; }
    int DpiY() const { return m_dpiY; }
    void SetResolution(int dpiX, int dpiY);

    // --- Palette
    bool HasPalette() const;
    // 1, 4, 8, 24 or 32.
    int BitsPerPixel() const;
    // The palette's colour count (0 without a palette).
    int ColourCount() const;
    // Raises a palette picture of 1 or 4 bits to 8 bits with the same
    // colours; true when it is 8 bits afterwards.
    bool IncreaseTo8Bits();
    // A true-colour picture becomes 8 bits per pixel against the palette:
    // every pixel takes its nearest entry (no error diffusion); the palette
    // then has 256 entries. False (unchanged) for a palette picture.
    bool ReduceTo8Bits(const kxPalette& palette);
    // The palette (ColourCount entries), 0xXXRRGGBB.
    std::vector<uint32_t> GetPalette() const;
    // Replaces the palette with 256 entries; the pixels keep their indices.
    // False without a palette.
    bool SetPalette(const kxPalette& palette);

    // --- Pixels. Callers keep x in 0..Width-1 and y in 0..Height-1.
    // The colour as 0x00RRGGBB.
    uint32_t PixelFromBottom(int x, int y) const;
    // Writes a colour; a palette picture takes the nearest palette entry.
    void SetPixelFromBottom(int x, int y, uint32_t rgb);
    // The palette index of a palette picture, else -1.
    int PixelIndexFromBottom(int x, int y) const;

    // --- Transparency: a pixel is transparent when its index is the
    // transparent index, its colour the transparent colour, or its alpha 0.
    bool IsTransparentFromBottom(int x, int y) const;
    int GetTransparentIndex() const { return m_transparentIndex; }
    // -1: none.
    void SetTransparentIndex(int index) { m_transparentIndex = index; }
    std::optional<uint32_t> GetTransparentColour() const { return m_transparentColour; }
    // A 0x00RRGGBB colour of a true-colour picture; nullopt: none.
    void SetTransparentColour(std::optional<uint32_t> rgb) { m_transparentColour = rgb; }
    bool HasAlpha() const { return !m_alpha.empty(); }
    // 255 without an alpha layer.
    uint8_t AlphaFromBottom(int x, int y) const;
    // Makes the alpha layer (all 255) on first use.
    void SetAlphaFromBottom(int x, int y, uint8_t alpha);

    // --- Selection mask (none until a pixel is selected).
    bool HasSelection() const { return !m_selection.empty(); }
    bool IsSelectedFromBottom(int x, int y) const;
    void SetSelectedFromBottom(int x, int y, bool selected);
    void ClearSelection() { m_selection.clear(); }

    // --- Geometry. Alpha layer and selection follow the pixels.
    // Every pixel row reversed: a left-right mirror.
    void MirrorLeftRight();
    // Every pixel column reversed: a top-bottom mirror.
    void MirrorTopBottom();
    // A quarter turn as the picture is seen: width and height swap.
    void RotateQuarter(bool clockwise);

    // The pixel a world point falls on when the picture fills the box: the
    // point must lie in the box, borders included; column = trunc(fx x
    // width), row = trunc(fy x height) from the lower-left corner, the right
    // and top borders belonging to the last column and row. Nullopt outside
    // the box or for an empty or flat box.
    std::optional<kxPixelPosition> PixelAt(const geBox2& box, const gePoint2& point) const;

    // Draws the picture stretched into the target rectangle, without
    // smoothing; transparent pixels are not drawn.
    void Draw(QPainter& painter, const QRect& target) const;

    const QImage& Image() const { return m_image; }

    // Writes the picture; nothing is left at path when writing fails.
    bool Save(const std::string& path, SaveType type) const;

private:
    explicit kxRasterImage(QImage image) : m_image(std::move(image)) {}
    bool SaveGif(const std::string& path) const;
    size_t maskIndex(int x, int y) const { return size_t(Height() - 1 - y) * size_t(Width()) + size_t(x); }
    // The picture as painted: transparent pixels cleared.
    QImage paintableImage() const;

    QImage m_image;
    int m_dpiX = 0;
    int m_dpiY = 0;
    int m_transparentIndex = -1;
    std::optional<uint32_t> m_transparentColour;
    // Width x height bytes, top line first; empty when absent.
    std::vector<uint8_t> m_alpha;
    std::vector<uint8_t> m_selection;
};
