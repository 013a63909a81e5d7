#pragma once
// kxCadBitmap: a picture placed in the drawing, usually a scan the user
// traces over. It holds the picture at 8 bits per pixel with a palette and a
// rectangle outline giving its place and size in world units. It draws washed
// out (its palette faded towards white) so vectors over it stay visible, and
// in its true colours while selected; the palette is swapped lazily at the
// next draw and no pixel is touched. It is hit only on pixels that are not
// transparent, moves, scales from a corner and mirrors (the pixels are
// reversed), but never rotates, stretches along one axis or copies.

#include <memory>

#include "cad/cad_object.h"
#include "cad/raster_image.h"

class kxCadContour;

class kxCadBitmap : public kxCadObject {
    BRANTOL_DECLARE_PERSISTENT(kxCadBitmap)

public:
    // The fade level of a new bitmap; 255 or more hides the picture.
    static constexpr int32_t kDefaultFadeLevel = 120;
    // Palette components at or above this stay; lower ones rise at most to it.
    static constexpr int kFadeCeiling = 230;

    // What the picture's palette is now.
    enum PaletteState : int32_t {
        kFadedPalette = 0,         // not selected
        kTruePaletteOutlined = 1,  // selected: true colours and the outline
        kTruePaletteNoOutline = 2, // selected while the select tool shows its handles
    };

    // Empty, for loading: no picture, no outline, stored flag set.
    kxCadBitmap();
    // Takes the picture in every case. corner is the lower-left corner;
    // width and height are world lengths. An unset corner, a width or height
    // not above 0, a picture that cannot be brought to 8 bits or an outline
    // that cannot be made leave the bitmap empty (the picture is deleted).
    // A true-colour picture is reduced to the octree quantizer's 256 colours
    // without error diffusion; a palette picture is raised to 8 bits.
    kxCadBitmap(std::unique_ptr<kxRasterImage> picture, const gePoint2& corner, double width, double height);
    ~kxCadBitmap() override;

    // After the object record: int32 version 1, bool stored flag, the outline
    // as an object reference, bool picture present, then int32 format code 1
    // and int32 byte count with the picture as a BMP file (the palette in it
    // now), 1024 bytes of true palette (blue, green, red, reserved), int32
    // palette state, int32 fade level. Throws "kxCadBitmap::Serialize - wrong
    // version" above 1, "... - failed to allocate memory" for a byte count
    // that cannot be held or a picture that cannot be encoded, "... - failed
    // to decode bitmap" for bytes that do not decode.
    void Serialize(Archive& archive) override;

    // Clamps the level to 0..255, stores it and puts the faded palette in
    // the picture: per blue, green and red, v < 230 becomes min(v + level,
    // 230). Nothing without a picture.
    void SetFadeLevel(int32_t level);
    // Puts the palette the selection asks for into the picture; false when
    // the bitmap is selected and the view has no document.
    bool PreparePalette(kxCadView* view);

    // False for rotation (2) and side stretching (16).
    bool CanTransform(int kinds) const override;
    // Transforms the outline; a negative x scale reverses the pixel rows, a
    // negative y scale the columns. The picture always fills the outline's
    // bounding rectangle.
    void Transform(const geMatrix3& matrix) override;
    // The moving outline rectangle.
    void DrawTransformed(kxCadView* view, const geMatrix3& matrix, int32_t colour) override;
    // Nothing without a picture or with a fade level of 255 or more.
    void Draw(kxCadView* view, const kxCadLayer* layer, const kxCadObject* parent) override;
    // A point in the outline's bounds (borders included, no tolerance) on a
    // pixel that is not transparent: a hit of kind 1 at the point.
    bool HitTest(kxHitTestRequest& request) override;
    bool IsImage() const override { return true; }
    void ComputeBounds() override;

    const kxRasterImage* GetPicture() const { return m_picture.get(); }
    const kxCadContour* GetOutline() const { return m_outline.get(); }
    bool IsStored() const { return m_stored; }
    int32_t GetPaletteState() const { return m_paletteState; }
    int32_t GetFadeLevel() const { return m_fadeLevel; }
    const kxPalette& GetTruePalette() const { return m_truePalette; }

    // The faded form of one palette entry (blue, green and red each; the
    // reserved byte kept).
    static uint32_t FadedEntry(uint32_t entry, int32_t level);

private:
    void clear();

    std::unique_ptr<kxRasterImage> m_picture;
    std::unique_ptr<kxCadContour> m_outline;
    bool m_stored = true;
    int32_t m_paletteState = kFadedPalette;
    int32_t m_fadeLevel = kDefaultFadeLevel;
    kxPalette m_truePalette{};
};
