#pragma once
// rlfDrawableRelief: the height grid made visible in the 3D view: the block
// the simulation cuts, or an imported model surface. It adds the material's Z
// range, a colour or a texture, the archive record, picking, the redraw of a
// screen region, the two waste-removing edits, and its own software ray-cast
// into the view's image (the grid is never turned into triangles).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cad/raster_image.h"
#include "core/drawable.h"
#include "core/relief.h"
#include "view3d/image_buffer.h"

class z3kReliefView;

// A byte per cell, for the waste edits' region fills.
class rlfCellMask {
public:
    // columns x rows zeroed bytes; Valid() is false when they cannot be had.
    rlfCellMask(int columns, int rows);
    bool Valid() const { return !m_cells.empty(); }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    uint8_t Get(int x, int y) const { return m_cells[size_t(y) * size_t(m_width) + size_t(x)]; }
    void Set(int x, int y, uint8_t value) { m_cells[size_t(y) * size_t(m_width) + size_t(x)] = value; }
    // count cells of row y from column x take value.
    void SetRun(int x, int y, int count, uint8_t value);
    // How many cells hold value.
    size_t Count(uint8_t value) const;
    // The 4-connected region holding the start cell's value takes value, span
    // by span; pending spans wait on a heap stack, so a grid of millions of
    // cells cannot exhaust the call stack.
    void FloodFill(int x, int y, uint8_t value);

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<uint8_t> m_cells;
};

class rlfDrawableRelief : public rlfRelief, public z3kDrawable {
    BRANTOL_DECLARE_PERSISTENT(rlfDrawableRelief)

public:
    static constexpr int32_t kArchiveVersion = 2;
    // TraceRay's answer when the line meets no cell.
    static constexpr double kNoHit = 9999999.0;

    // The empty grid, for creation from an archive.
    rlfDrawableRelief();
    rlfDrawableRelief(int columns, int rows, float width, float height);
    ~rlfDrawableRelief() override;

    // rlfRelief
    std::unique_ptr<rlfRelief> Clone(bool copyHeights) const override;
    void SetSize(float width, float height) override;
    bool GetZRange(float& minZ, float& maxZ) override;
    void InvalidateZRange() override;
    void OnGeometryChanged(bool resized) override;

    // z3kDrawable
    void Serialize(Archive& archive) override;
    bool IsSurface() const override { return true; }
    bool Pick(z3kDrawSurface* view, int x, int y, gePoint3& point, int* cellX, int* cellY) override;
    // With the view's colour-shaded mode the ray-cast over the whole view;
    // otherwise nothing is painted (the relief is not shown) and true.
    bool Draw(z3kDrawSurface* view) override;
    void ComputeBounds() override;

    // Repaints the part of the view covered by a model box (the cells the
    // simulation changed); false when the box lies outside the window.
    bool RedrawRegion(const geBox3& box, z3kReliefView* view, z3kImageRect* rendered = nullptr);
    bool RenderView(z3kReliefView* view);
    // Ray-casts the half-open pixel rectangle into the view's image and copies
    // it to the window; false when the view has no image. While the mouse
    // drags, one ray is cast for each square block of DragBlockSize pixels.
    bool Render(int x0, int y0, int x1, int y1, z3kReliefView* view);
    // The side of the pixel blocks a drag frame casts one ray for in a view
    // of that size: 2, or more in a large view, so that a drag frame casts no
    // more rays than a 1560 x 1076 view at half resolution does.
    static int DragBlockSize(int width, int height);

    // The block's top and thickness; thickness 0 leaves the range unset.
    void SetMaterialZRange(float top, float thickness);
    float MaterialTop() const { return m_materialTop; }
    float MaterialThickness() const { return m_materialThickness; }
    // Scales every length by 25.4 (toMillimetres) or 1 / 25.4.
    void ConvertUnits(bool toMillimetres);

    // Empties the waste around parts cut free: cells not in a region above
    // threshold that stays clear of the grid's edge take newHeight. Only when
    // such parts hold more than 9 cells (true); otherwise nothing changes.
    bool KeepCutOutParts(float threshold, float newHeight);
    // The region of cells at height (or empty) that reaches the grid's edge
    // takes newHeight; enclosed regions keep theirs.
    bool ReplaceOuterRegion(float height, float newHeight);

    bool SetTexture(const std::string& fileName);
    void ClearTexture();
    void ApplyViewShading(z3kReliefView* view);
    // The surface colour of cell (x, y), 0x00RRGGBB.
    uint32_t TextureColour(int x, int y) const
    {
        if (!m_texture)
            return m_baseColour;
        const int column = std::min(int(float(x) * m_textureScale), m_textureMaxX);
        const int row = std::min(int(float(y) * m_textureScale), m_textureMaxY);
        return m_texture->PixelFromBottom(column, row);
    }

    // The first cell along the line of cells from (x0, y0) to (x1, y1) whose
    // height reaches the line (heights relative to originZ): its height, or
    // kNoHit. rayZ, when given, receives the line's height there.
    double TraceRay(int x0, int y0, double z0, int x1, int y1, double z1, int& hitX, int& hitY,
                    double* rayZ = nullptr) const;

    uint32_t BaseColour() const { return m_baseColour; }
    void SetBaseColour(uint32_t rgb) { m_baseColour = rgb; }
    const std::string& TextureName() const { return m_textureName; }
    float TextureScale() const { return m_textureScale; }
    bool HasTexture() const { return m_texture != nullptr; }
    bool Lighting() const { return m_lighting; }
    void SetLighting(bool lighting) { m_lighting = lighting; }
    double BackgroundTint() const { return m_backgroundTint; }
    void SetBackgroundTint(double tint, uint32_t tintColour)
    {
        m_backgroundTint = tint;
        m_tintColour = tintColour;
    }
    uint32_t TintColour() const { return m_tintColour; }

    // How many rectangles were ray-cast; the view's cached image spares them.
    static int RenderCount();

private:
    void ComputeTextureMapping();
    // The ray through a pixel: start and direction (20000 lengths long).
    void PixelRay(const z3kReliefView& view, int x, int y, gePoint3& start, gePoint3& direction) const;
    void FillEdgesOfMask(rlfCellMask& mask, uint8_t value) const;
    // A mask of the grid's size, each cell marked by the test of its height;
    // tiles of one height are tested once. Invalid when it cannot be had.
    template <typename Test>
    rlfCellMask MakeMask(Test marks) const;

    uint32_t m_baseColour = 0x7F7F7F;
    std::string m_textureName;
    std::unique_ptr<kxRasterImage> m_texture;
    int32_t m_textureMaxX = -1;
    int32_t m_textureMaxY = -1;
    float m_textureScale = 1.0f;
    float m_materialThickness = 0.0f;
    float m_materialTop = 0.0f;
    bool m_lighting = true;
    double m_backgroundTint = 0.0;
    uint32_t m_tintColour = 0xFFFFFF;
};
