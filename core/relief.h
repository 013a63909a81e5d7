#pragma once
// The relief height grid: one float height per cell, stored in 16 x 16 tiles
// so that large untouched areas cost one number per tile. The simulation lowers
// its cells while a toolpath is cut; the drawable relief of the 3D view derives
// from it and adds display.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/point3.h"

// The height of a cell that holds no material and has no surface. Every
// operation that compares, scales or ranges heights skips it.
inline constexpr float rlfEmptyHeight = 9999999.0f;

// One square of 16 x 16 cells: an array of 256 heights (rows of 16 cells,
// X fastest), or, until a cell first differs, one height for all of them.
struct rlfTile {
    static constexpr int kEdge = 16;
    static constexpr int kCellCount = kEdge * kEdge;

    std::unique_ptr<float[]> cells;
    float constant = rlfEmptyHeight;

    bool HasArray() const { return cells != nullptr; }
    float Get(int col, int row) const { return cells ? cells[row * kEdge + col] : constant; }

    // Writes one cell (col, row within the tile). Writing the constant's own
    // value into a tile without an array allocates nothing; when the array
    // cannot be had the write is dropped and the answer is false.
    bool Set(int col, int row, float height)
    {
        if (!cells && !SetWithoutArray(height))
            return constant == height;
        cells[row * kEdge + col] = height;
        return true;
    }
    // Every cell takes the height; with freeArray the array is dropped.
    void Fill(float height, bool freeArray);
    // Multiplies every non-empty cell (or the non-empty constant) by factor.
    void Scale(float factor);
    // True, with the value, when the tile has no array or all 256 cells
    // equal the first one.
    bool IsConstant(float& value) const;
    // Gives the tile its own array, every cell set to the constant. False
    // when the memory cannot be had.
    bool AllocateArray();

private:
    // The first write into a tile without an array: true when the tile now
    // has one; false when the height is the constant's own (nothing to do) or
    // the array cannot be had.
    bool SetWithoutArray(float height);
};

class rlfRelief {
public:
    // Size of the grid block's fixed header in bytes.
    static constexpr size_t kGridBlockHeaderSize = 72;

    // An empty grid: no tiles, all sizes and origins 0, cached range unset.
    rlfRelief() = default;
    // A grid of columns x rows empty cells. A width or height of 0 or less
    // stands for one unit per cell. When the tiles cannot be allocated (or
    // columns or rows is below 1) the grid has no tiles: HasTiles() is false
    // and the grid is unusable.
    rlfRelief(int columns, int rows, float width, float height);
    virtual ~rlfRelief();

    rlfRelief(const rlfRelief&) = delete;
    rlfRelief& operator=(const rlfRelief&) = delete;

    // A new grid of the same class, size, extents and origin; null when it did
    // not get its tiles. With copyHeights every cell is copied.
    virtual std::unique_ptr<rlfRelief> Clone(bool copyHeights) const;
    // Stores the extents and recomputes both cell sizes.
    virtual void SetSize(float width, float height);
    // The range of the non-empty heights, cached. The minimum is raised to 0
    // when every height lies above 0. False (cache unchanged) when no cell
    // holds material.
    virtual bool GetZRange(float& minZ, float& maxZ);
    // The same scan, without reading or writing the cache.
    virtual bool ScanZRange(float& minZ, float& maxZ) const;
    // The lowest and highest non-empty heights as they are, a positive
    // lowest not raised to 0 (an imported model need not reach down to 0).
    // False, both left alone, when no cell holds material. No cache.
    bool GetHeightRange(float& lowest, float& highest) const;
    // Forgets the cached range. Every change of a cell calls it.
    virtual void InvalidateZRange();
    // Notification after the origin, extents or units changed.
    virtual void OnGeometryChanged(bool resized);
    // Exchanges every field with another grid; false when other is null.
    virtual bool Swap(rlfRelief* other);

    bool HasTiles() const { return m_tiles != nullptr; }

    // The height of cell (x, y); the caller keeps x in 0 .. columns - 1 and y in
    // 0 .. rows - 1.
    float GetHeightAt(int x, int y) const
    {
        return TileOf(x, y).Get(x & kCellMask, y & kCellMask);
    }
    // Writes one cell without touching the cached range; callers invalidate it
    // around their writes. False when the write was dropped.
    bool SetHeightAt(int x, int y, float height)
    {
        return TileOf(x, y).Set(x & kCellMask, y & kCellMask, height);
    }
    static bool IsEmptyHeight(float height) { return height == rlfEmptyHeight; }

    // Material removal: the cell takes the height unless it is empty or already
    // below it (a cell at exactly that height counts as lowered). Cells never
    // rise through this call. True when the cell took the height.
    bool LowerCell(int x, int y, float height)
    {
        if (!LowerCellWithoutNotice(x, y, height))
            return false;
        InvalidateZRange();
        return true;
    }
    // LowerCell without forgetting the cached range, for loops that lower many
    // cells: they call InvalidateZRange once when any cell changed, before the
    // range is read again.
    bool LowerCellWithoutNotice(int x, int y, float height)
    {
        rlfTile& tile = TileOf(x, y);
        const int col = x & kCellMask;
        const int row = y & kCellMask;
        const float current = tile.Get(col, row);
        if (current == rlfEmptyHeight || current < height)
            return false;
        return tile.Set(col, row, height);
    }

    // The 16 heights of the row of cell (x, y)'s tile, from column x & ~15, for
    // loops that lower a stretch of a row at once: one tile lookup instead of
    // one per cell. A tile without an array gets one first, every cell at its
    // constant, so the heights (and the grid block) stay as they were. Null
    // when the tile holds no material (an empty constant: nothing in it can be
    // lowered) or the array cannot be had; callers then go cell by cell.
    float* TileRowForLowering(int x, int y)
    {
        rlfTile& tile = TileOf(x, y);
        if (!tile.HasArray() && (tile.constant == rlfEmptyHeight || !tile.AllocateArray()))
            return nullptr;
        return tile.cells.get() + (y & kCellMask) * rlfTile::kEdge;
    }
    // The 16 heights of the row of cell (x, y)'s tile from column x & ~15 when
    // the tile has its array, else null; allocates nothing.
    float* TileRowIfAllocated(int x, int y)
    {
        rlfTile& tile = TileOf(x, y);
        return tile.HasArray() ? tile.cells.get() + (y & kCellMask) * rlfTile::kEdge : nullptr;
    }
    // The tiles of the row of tiles holding row y, from the first column's:
    // loops that visit several tiles of a row find each by its index.
    rlfTile* TilesOfRow(int y) { return m_tiles.get() + size_t(y >> kTileShift) * size_t(m_tilesAcross); }
    // Gives every tile that meets the cells firstColumn .. lastColumn x
    // firstRow .. lastRow (clipped to the grid) its array, except tiles of
    // empty cells, so that cutting there allocates nothing: memory is taken
    // before a simulation runs, not at the first touch of each tile, and
    // threads cutting different tiles never allocate. The heights do not
    // change. False when some array could not be had.
    bool AllocateTileArrays(int firstColumn, int lastColumn, int firstRow, int lastRow);

    // Every tile takes the constant height; with compact the arrays are freed.
    void ResetHeights(float height, bool compact);
    // Multiplies every non-empty height by factor.
    void ScaleHeights(float factor);
    float GetMeanCellSize() const { return (m_cellSizeX + m_cellSizeY) / 2.0f; }
    void SetOrigin(float x, float y, float z);

    // The surface normal of cell (x, y) from the differences of its four
    // neighbours; it points up (positive z). An empty neighbour stands at the
    // cached minimum when that is set, else the difference becomes one-sided.
    // False for a border cell or an empty cell.
    bool ComputeNormal(int x, int y, gePoint3& normal, bool normalise) const;

    // Fills the grid from a zlib stream of two floats (lowest height, height
    // range) and columns x rows 16-bit codes (0 empty, else lowest + range x
    // (code - 1) / 65000). False, grid unchanged, when the stream does not
    // inflate to exactly that size.
    bool LoadHeights(const void* data, size_t length);

    // The grid as one byte block: a 72-byte header, then a record per tile
    // (byte 1 and a constant, or byte 2 and 256 heights). With a null buffer
    // only the size is returned; otherwise the buffer must hold that size.
    size_t WriteGridBlock(uint8_t* buffer) const;
    // Reads a grid block. A grid that already has tiles accepts only a block of
    // its own size. Every header count and tile record is checked against the
    // block; a damaged block is refused (false) and leaves the grid unchanged.
    bool ReadGridBlock(const uint8_t* buffer, size_t length);

    int Columns() const { return m_columns; }
    int Rows() const { return m_rows; }
    int TilesAcross() const { return m_tilesAcross; }
    int TilesDown() const { return m_tilesDown; }
    float Width() const { return m_width; }
    float Height() const { return m_height; }
    float CellSizeX() const { return m_cellSizeX; }
    float CellSizeY() const { return m_cellSizeY; }
    float OriginX() const { return m_originX; }
    float OriginY() const { return m_originY; }
    float OriginZ() const { return m_originZ; }
    float CachedMinZ() const { return m_cachedMinZ; }
    float CachedMaxZ() const { return m_cachedMaxZ; }
    // Tile index (y / 16) x tilesAcross + x / 16, row of tiles by row of tiles.
    const rlfTile& TileAt(int index) const { return m_tiles[index]; }

protected:
    static constexpr int kTileShift = 4;
    static constexpr int kCellMask = rlfTile::kEdge - 1;

    rlfTile& TileOf(int x, int y) { return m_tiles[(y >> kTileShift) * m_tilesAcross + (x >> kTileShift)]; }
    const rlfTile& TileOf(int x, int y) const
    {
        return m_tiles[(y >> kTileShift) * m_tilesAcross + (x >> kTileShift)];
    }

    // Origin, heights (with copyHeights) and the geometry notification of a
    // freshly made copy of the same size; used by Clone and its overrides.
    void CopyInto(rlfRelief& copy, bool copyHeights) const;

    std::unique_ptr<rlfTile[]> m_tiles;
    int32_t m_columns = 0;
    int32_t m_rows = 0;
    int32_t m_tilesAcross = 0;
    int32_t m_tilesDown = 0;
    float m_width = 0;
    float m_height = 0;
    float m_cellSizeX = 0;
    float m_cellSizeY = 0;
    float m_originX = 0;
    float m_originY = 0;
    float m_originZ = 0;
    float m_cachedMinZ = rlfEmptyHeight;
    float m_cachedMaxZ = rlfEmptyHeight;

private:
    size_t TileCount() const { return size_t(m_tilesAcross) * size_t(m_tilesDown); }
};
