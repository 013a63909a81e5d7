/*
 * Holds a height map as 16 by 16 cell tiles, each one constant height until it needs an array of
 * its own, and moves it through two byte formats. LoadHeights fills an existing grid from a zlib
 * stream of 16-bit codes; WriteGridBlock and ReadGridBlock carry the tiles themselves. The cached
 * Z range is shared state: changing heights drops it, reading a grid block replaces it, GetZRange
 * scans to rebuild it, and ComputeNormal takes its floor from it without scanning. An allocation
 * may fail and leave a grid without tiles, which HasTiles() reports.
 */
#include "core/relief.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <new>
#include <utility>

namespace {

// Grid block header fields, as byte offsets.
constexpr size_t kOffsetMagic1 = 0;
constexpr size_t kOffsetMagic2 = 4;
constexpr size_t kOffsetColumns = 8;
constexpr size_t kOffsetRows = 12;
constexpr size_t kOffsetTilesAcross = 16;
constexpr size_t kOffsetTilesDown = 20;
// Nine floats stand four bytes apart from here to the cached maximum at 56. ReadGridBlock fetches
// them in one loop by position, so their order and spacing have to stay.
constexpr size_t kOffsetWidth = 24;
constexpr size_t kOffsetHeight = 28;
constexpr size_t kOffsetCellSizeX = 32;
constexpr size_t kOffsetCellSizeY = 36;
constexpr size_t kOffsetOriginX = 40;
constexpr size_t kOffsetOriginY = 44;
constexpr size_t kOffsetOriginZ = 48;
constexpr size_t kOffsetCachedMinZ = 52;
constexpr size_t kOffsetCachedMaxZ = 56;
constexpr size_t kOffsetTileEdge = 60;
constexpr size_t kOffsetBytesPerHeight = 64;
constexpr size_t kOffsetCellIndexMask = 68;

constexpr uint8_t kTileRecordConstant = 1;
constexpr uint8_t kTileRecordArray = 2;
// A kind byte and one float: 5 bytes, against 1 + 4 x 256 = 1025 for a tile with its own cells.
constexpr size_t kConstantRecordSize = 1 + 4;
constexpr size_t kArrayRecordSize = 1 + 4 * rlfTile::kCellCount;

// Compressed height codes: 0 is an empty cell, 1 .. 65001 span the range.
constexpr float kHeightCodeSpan = 65000.0f;

// The largest factor by which a deflate stream inflates (zlib: 1032 to 1),
// with room for the stream's header, trailer and block headers.
constexpr uint64_t kMaxInflateRatio = 1040;
constexpr uint64_t kInflateSlack = 1024;

// More tiles than this are never allocated: 2^24 tiles hold 4.3 billion cells
// (a 3 x 3 m block at 0.05 mm), and once cut would need 17 gigabytes; a larger
// request only comes from damaged data.
constexpr size_t kMaxTileCount = size_t(1) << 24;

// Writes the low byte first by shifting, so the block does not depend on the machine's byte order
// or on the buffer's alignment.
void putU32(uint8_t* at, uint32_t value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
    at[2] = uint8_t(value >> 16);
    at[3] = uint8_t(value >> 24);
}

void putI32(uint8_t* at, int32_t value) { putU32(at, uint32_t(value)); }
void putFloat(uint8_t* at, float value) { putU32(at, std::bit_cast<uint32_t>(value)); }

uint32_t getU32(const uint8_t* at)
{
    // Each byte is widened before its shift: left as an int, a top byte of 128 or more would be
    // shifted into the sign bit.
    return uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) | (uint32_t(at[3]) << 24);
}

int32_t getI32(const uint8_t* at) { return int32_t(getU32(at)); }
float getFloat(const uint8_t* at) { return std::bit_cast<float>(getU32(at)); }
uint16_t getU16(const uint8_t* at) { return uint16_t(at[0] | (at[1] << 8)); }

// Null stands for no tiles, too many tiles or no memory alike; nothing is thrown, so callers test
// the pointer.
std::unique_ptr<rlfTile[]> allocateTiles(size_t count)
{
    if (count == 0 || count > kMaxTileCount)
        return nullptr;
    return std::unique_ptr<rlfTile[]>(new (std::nothrow) rlfTile[count]);
}

}  // namespace

// --- rlfTile ---------------------------------------------------------------

bool rlfTile::AllocateArray()
{
    cells.reset(new (std::nothrow) float[kCellCount]);
    if (!cells)
        return false;
    // Cells start at the constant, so the tile reads the same before and after it gets its array.
    std::fill_n(cells.get(), kCellCount, constant);
    return true;
}

// True means that an array now exists and the caller still has to write its cell, as the height is
// not stored here. False means that the tile already holds this height or that memory ran out.
bool rlfTile::SetWithoutArray(float height)
{
    if (constant == height)
        return false;
    return AllocateArray();
}

void rlfTile::Fill(float height, bool freeArray)
{
    // With freeArray clear an existing array is refilled and kept, which spares a new allocation
    // at the next write.
    constant = height;
    if (freeArray)
        cells.reset();
    else if (cells)
        std::fill_n(cells.get(), kCellCount, height);
}

void rlfTile::Scale(float factor)
{
    // The empty mark is left alone here and in the cells: once scaled it would pass for a real
    // height.
    if (constant != rlfEmptyHeight)
        constant *= factor;
    if (!cells)
        return;
    for (int i = 0; i < kCellCount; ++i)
        if (cells[i] != rlfEmptyHeight)
            cells[i] *= factor;
}

// An array whose cells all agree counts as constant too, so WriteGridBlock stores it in the short
// record and it is read back without an array. The value is set only on true.
bool rlfTile::IsConstant(float& value) const
{
    if (!cells) {
        value = constant;
        return true;
    }
    const float first = cells[0];
    for (int i = 1; i < kCellCount; ++i)
        if (cells[i] != first)
            return false;
    value = first;
    return true;
}

// --- rlfRelief -------------------------------------------------------------

rlfRelief::rlfRelief(int columns, int rows, float width, float height)
{
    if (columns < 1 || rows < 1)
        return;
    m_columns = columns;
    m_rows = rows;
    // A size of zero or less means cells of size 1: 200 columns become 200 wide.
    m_width = width <= 0 ? float(columns) : width;
    m_height = height <= 0 ? float(rows) : height;
    m_cellSizeX = m_width / float(columns);
    m_cellSizeY = m_height / float(rows);
    // Always one tile more than the whole tiles needed, also for an exact
    // multiple of 16: the block format depends on this count.
    m_tilesAcross = columns / rlfTile::kEdge + 1;
    // 160 rows give 160 / 16 + 1 = 11 tiles, though 10 would cover them; ReadGridBlock refuses any
    // other count.
    m_tilesDown = rows / rlfTile::kEdge + 1;
    m_tiles = allocateTiles(TileCount());
}

rlfRelief::~rlfRelief() = default;

std::unique_ptr<rlfRelief> rlfRelief::Clone(bool copyHeights) const
{
    auto copy = std::make_unique<rlfRelief>(m_columns, m_rows, m_width, m_height);
    if (!copy->HasTiles())
        return nullptr;
    CopyInto(*copy, copyHeights);
    return copy;
}

void rlfRelief::CopyInto(rlfRelief& copy, bool copyHeights) const
{
    copy.m_originX = m_originX;
    copy.m_originY = m_originY;
    copy.m_originZ = m_originZ;
    copy.OnGeometryChanged(false);
    if (!copyHeights || !HasTiles() || !copy.HasTiles())
        return;
    copy.InvalidateZRange();
    // The loop follows this grid's size, not the copy's; Clone passes a copy of equal size.
    for (int y = 0; y < m_rows; ++y)
        for (int x = 0; x < m_columns; ++x)
            copy.SetHeightAt(x, y, GetHeightAt(x, y));
    copy.InvalidateZRange();
}

void rlfRelief::SetSize(float width, float height)
{
    m_width = width;
    m_height = height;
    // The cell count stays and the spacing changes: 200 columns over a width of 100 give 0.5. The
    // tests avoid dividing by zero on a grid without cells.
    if (m_columns > 0)
        m_cellSizeX = width / float(m_columns);
    if (m_rows > 0)
        m_cellSizeY = height / float(m_rows);
}

bool rlfRelief::GetZRange(float& minZ, float& maxZ)
{
    // Either end being empty forces a scan. A grid with no heights caches nothing, returns false
    // and leaves both outputs untouched.
    if (!IsEmptyHeight(m_cachedMinZ) && !IsEmptyHeight(m_cachedMaxZ)) {
        minZ = m_cachedMinZ;
        maxZ = m_cachedMaxZ;
        return true;
    }
    float low = 0;
    float high = 0;
    if (!ScanZRange(low, high))
        return false;
    minZ = m_cachedMinZ = low;
    maxZ = m_cachedMaxZ = high;
    return true;
}

bool rlfRelief::GetHeightRange(float& lowest, float& highest) const
{
    if (!HasTiles())
        return false;
    float low = std::numeric_limits<float>::max();
    float high = std::numeric_limits<float>::lowest();
    bool found = false;
    auto take = [&](float h) {
        if (h == rlfEmptyHeight)
            return;
        low = std::min(low, h);
        high = std::max(high, h);
        found = true;
    };
    // Tiles run past the grid's last column and row; only cells inside count.
    for (int tileY = 0; tileY < m_tilesDown; ++tileY) {
        // With 20 rows the second tile row counts 20 - 16 = 4 rows. With 16 rows it counts none,
        // and the loop ends at the spare tile row.
        const int rowEnd = std::min(rlfTile::kEdge, m_rows - tileY * rlfTile::kEdge);
        if (rowEnd <= 0)
            break;
        for (int tileX = 0; tileX < m_tilesAcross; ++tileX) {
            const int colEnd = std::min(rlfTile::kEdge, m_columns - tileX * rlfTile::kEdge);
            if (colEnd <= 0)
                break;
            const rlfTile& tile = m_tiles[size_t(tileY) * size_t(m_tilesAcross) + size_t(tileX)];
            if (!tile.HasArray()) {
                // One value speaks for the whole tile, because the tests above leave at least one
                // of its cells inside the grid.
                take(tile.constant);
                continue;
            }
            for (int row = 0; row < rowEnd; ++row)
                for (int col = 0; col < colEnd; ++col)
                    take(tile.cells[row * rlfTile::kEdge + col]);
        }
    }
    if (!found)
        return false;
    lowest = low;
    highest = high;
    return true;
}

bool rlfRelief::ScanZRange(float& minZ, float& maxZ) const
{
    float low = 0;
    float high = 0;
    if (!GetHeightRange(low, high))
        return false;
    // The range always reaches down to 0: the material starts at height 0.
    minZ = std::min(low, 0.0f);
    // Only the low end is pulled to 0: heights 2 to 5 give 0 to 5, while -3 to -1 stay as they
    // are.
    maxZ = high;
    return true;
}

void rlfRelief::InvalidateZRange()
{
    // The empty mark here means that the range is not known, not that the grid has no heights.
    m_cachedMinZ = rlfEmptyHeight;
    m_cachedMaxZ = rlfEmptyHeight;
}

void rlfRelief::OnGeometryChanged(bool /*resized*/) {}

bool rlfRelief::Swap(rlfRelief* other)
{
    if (!other)
        return false;
    // Only the tile pointer changes hands, so no cell is copied. The counts must go with it, since
    // tiles are indexed by m_tilesAcross; any new member describing the grid has to be swapped
    // here too.
    std::swap(m_tiles, other->m_tiles);
    std::swap(m_columns, other->m_columns);
    std::swap(m_rows, other->m_rows);
    std::swap(m_tilesAcross, other->m_tilesAcross);
    std::swap(m_tilesDown, other->m_tilesDown);
    std::swap(m_width, other->m_width);
    std::swap(m_height, other->m_height);
    std::swap(m_cellSizeX, other->m_cellSizeX);
    std::swap(m_cellSizeY, other->m_cellSizeY);
    std::swap(m_originX, other->m_originX);
    std::swap(m_originY, other->m_originY);
    std::swap(m_originZ, other->m_originZ);
    std::swap(m_cachedMinZ, other->m_cachedMinZ);
    std::swap(m_cachedMaxZ, other->m_cachedMaxZ);
    return true;
}

void rlfRelief::ResetHeights(float height, bool compact)
{
    if (HasTiles()) {
        const size_t count = TileCount();
        for (size_t i = 0; i < count; ++i)
            m_tiles[i].Fill(height, compact);
    }
    InvalidateZRange();
}

bool rlfRelief::AllocateTileArrays(int firstColumn, int lastColumn, int firstRow, int lastRow)
{
    if (!HasTiles())
        return false;
    firstColumn = std::max(firstColumn, 0);
    firstRow = std::max(firstRow, 0);
    lastColumn = std::min(lastColumn, m_columns - 1);
    lastRow = std::min(lastRow, m_rows - 1);
    bool allocated = true;
    if (lastColumn < firstColumn || lastRow < firstRow)
        return allocated;
    // Both ends are inclusive: columns 10 to 40 touch tile columns 0 to 2.
    for (int tileRow = firstRow >> kTileShift; tileRow <= lastRow >> kTileShift; ++tileRow)
        for (int tileColumn = firstColumn >> kTileShift; tileColumn <= lastColumn >> kTileShift; ++tileColumn) {
            rlfTile& tile = m_tiles[size_t(tileRow) * size_t(m_tilesAcross) + size_t(tileColumn)];
            // Wholly empty tiles are passed over and stay without an array, even when the result
            // is true. A failed allocation does not stop the loop, so later tiles still get
            // theirs.
            if (!tile.HasArray() && tile.constant != rlfEmptyHeight && !tile.AllocateArray())
                allocated = false;
        }
    return allocated;
}

void rlfRelief::ScaleHeights(float factor)
{
    // The range is dropped, not scaled: a negative factor swaps its ends, and its low end may be
    // the 0 that ScanZRange put there.
    InvalidateZRange();
    if (!HasTiles())
        return;
    const size_t count = TileCount();
    for (size_t i = 0; i < count; ++i)
        m_tiles[i].Scale(factor);
}

void rlfRelief::SetOrigin(float x, float y, float z)
{
    m_originX = x;
    m_originY = y;
    m_originZ = z;
    OnGeometryChanged(false);
}

bool rlfRelief::ComputeNormal(int x, int y, gePoint3& normal, bool normalise) const
{
    if (!HasTiles() || x <= 0 || x >= m_columns - 1 || y <= 0 || y >= m_rows - 1)
        return false;
    const float centre = GetHeightAt(x, y);
    if (IsEmptyHeight(centre))
        return false;
    // Only the cache is read, with no scan. A cell beside a gap can therefore get a different
    // normal depending on whether GetZRange has run since the heights last changed.
    const bool haveFloor = !IsEmptyHeight(m_cachedMinZ);

    // The difference across one axis: an empty neighbour drops to the floor
    // when there is one, otherwise it takes the centre's height and the span
    // shrinks to one cell.
    auto difference = [&](float before, float after, float cellSize, float& span) {
        // For cells of 0.5 the span is 1.0 between two neighbours. Without a floor, one empty
        // neighbour leaves 0.5, and two leave a span of 0 with a rise of 0.
        span = 2 * cellSize;
        if (IsEmptyHeight(before)) {
            before = haveFloor ? m_cachedMinZ : centre;
            if (!haveFloor)
                span -= cellSize;
        }
        if (IsEmptyHeight(after)) {
            after = haveFloor ? m_cachedMinZ : centre;
            if (!haveFloor)
                span -= cellSize;
        }
        return after - before;
    };

    float spanX = 0;
    float spanY = 0;
    const float riseX = difference(GetHeightAt(x - 1, y), GetHeightAt(x + 1, y), m_cellSizeX, spanX);
    const float riseY = difference(GetHeightAt(x, y - 1), GetHeightAt(x, y + 1), m_cellSizeY, spanY);
    // The unit axis also serves when both neighbours are empty without a floor: span and rise are
    // then 0, and a zero tangent would leave no normal.
    const gePoint3 tangentX = riseX == 0 ? gePoint3(1, 0, 0) : gePoint3(spanX, 0, riseX);
    const gePoint3 tangentY = riseY == 0 ? gePoint3(0, 1, 0) : gePoint3(0, spanY, riseY);
    // X cross Y points up, leaning away from the rise: spans of 1 with rises 1 and 0 give (-1, 0,
    // 1). Unless normalised, its length depends on the cell size.
    normal = geCross(tangentX, tangentY);
    if (normalise)
        normal.Normalise();
    return true;
}

bool rlfRelief::LoadHeights(const void* data, size_t length)
{
    if (!HasTiles() || !data)
        return false;
    // 64-bit arithmetic: columns x rows x 2 overflows 32 bits for large grids.
    const uint64_t cellCount = uint64_t(m_columns) * uint64_t(m_rows);
    // Two floats, lowest and range, come before the codes. A 1000 x 1000 grid needs 2000008 bytes,
    // so a stream under 1923 bytes is refused below.
    const uint64_t expected = cellCount * 2 + 8;
    if (expected > std::numeric_limits<uLongf>::max() || length > std::numeric_limits<uLong>::max())
        return false;
    // Deflate cannot expand data more than about 1032 times: a stream too
    // short for the grid is refused before its buffer is allocated.
    if (expected > uint64_t(length) * kMaxInflateRatio + kInflateSlack)
        return false;
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[expected]());
    if (!buffer)
        return false;
    uLongf inflated = uLongf(expected);
    // A stream that ends early can still inflate without error, so the length is compared as well.
    // No height has been changed up to here.
    if (uncompress(buffer.get(), &inflated, static_cast<const Bytef*>(data), uLong(length)) != Z_OK ||
        inflated != expected)
        return false;

    const float lowest = getFloat(buffer.get());
    const float range = getFloat(buffer.get() + 4);
    // Every height lies between lowest and the largest code's: a damaged
    // block whose ends are not numbers (or overflow) would give cells that
    // no comparison orders, so it is refused like any other damage.
    const float highestCode = float(std::numeric_limits<uint16_t>::max() - 1) / kHeightCodeSpan;
    // Codes above 65001 reach past the range, up to 65534 / 65000 or about 1.008 of it, so that
    // end is tested and not lowest + range.
    if (!std::isfinite(lowest) || !std::isfinite(range) || !std::isfinite(highestCode * range + lowest))
        return false;
    const uint8_t* code = buffer.get() + 8;
    for (int y = 0; y < m_rows; ++y) {
        for (int x = 0; x < m_columns; ++x, code += 2) {
            const uint16_t value = getU16(code);
            float height = rlfEmptyHeight;
            if (value != 0) {
                // With lowest -10 and range 20, code 32501 gives 32500 / 65000 = 0.5 and so height
                // 0.
                const float fraction = float(value - 1) / kHeightCodeSpan;
                height = fraction * range + lowest;
            }
            InvalidateZRange();
            SetHeightAt(x, y, height);
        }
    }
    return true;
}

// Meant for two calls: a null buffer returns the size to allocate, the second call fills it.
// Heights must not change in between, as a tile that stops being constant adds 1020 bytes.
size_t rlfRelief::WriteGridBlock(uint8_t* buffer) const
{
    const size_t tileCount = HasTiles() ? TileCount() : 0;
    size_t size = kGridBlockHeaderSize;
    for (size_t i = 0; i < tileCount; ++i) {
        float value = 0;
        size += m_tiles[i].IsConstant(value) ? kConstantRecordSize : kArrayRecordSize;
    }
    if (!buffer)
        return size;

    putI32(buffer + kOffsetMagic1, 1);
    putI32(buffer + kOffsetMagic2, 1);
    putI32(buffer + kOffsetColumns, m_columns);
    putI32(buffer + kOffsetRows, m_rows);
    putI32(buffer + kOffsetTilesAcross, m_tilesAcross);
    putI32(buffer + kOffsetTilesDown, m_tilesDown);
    putFloat(buffer + kOffsetWidth, m_width);
    putFloat(buffer + kOffsetHeight, m_height);
    putFloat(buffer + kOffsetCellSizeX, m_cellSizeX);
    putFloat(buffer + kOffsetCellSizeY, m_cellSizeY);
    putFloat(buffer + kOffsetOriginX, m_originX);
    putFloat(buffer + kOffsetOriginY, m_originY);
    putFloat(buffer + kOffsetOriginZ, m_originZ);
    putFloat(buffer + kOffsetCachedMinZ, m_cachedMinZ);
    putFloat(buffer + kOffsetCachedMaxZ, m_cachedMaxZ);
    putI32(buffer + kOffsetTileEdge, rlfTile::kEdge);
    putI32(buffer + kOffsetBytesPerHeight, 4);
    putI32(buffer + kOffsetCellIndexMask, kCellMask);

    uint8_t* out = buffer + kGridBlockHeaderSize;
    for (size_t i = 0; i < tileCount; ++i) {
        const rlfTile& tile = m_tiles[i];
        float value = 0;
        if (tile.IsConstant(value)) {
            *out = kTileRecordConstant;
            putFloat(out + 1, value);
            out += kConstantRecordSize;
        } else {
            *out = kTileRecordArray;
            for (int c = 0; c < rlfTile::kCellCount; ++c)
                putFloat(out + 1 + 4 * c, tile.cells[c]);
            out += kArrayRecordSize;
        }
    }
    return size;
}

// Checks the header, walks the records, builds the tiles apart and only then assigns, so a false
// result leaves the grid as it was.
bool rlfRelief::ReadGridBlock(const uint8_t* buffer, size_t length)
{
    // Every header field is read only once the whole header is known to be
    // there, and every count is checked before it sizes anything.
    if (!buffer || length <= kGridBlockHeaderSize)
        return false;
    if (getI32(buffer + kOffsetMagic1) != 1 || getI32(buffer + kOffsetMagic2) != 1)
        return false;
    if (getI32(buffer + kOffsetTileEdge) != rlfTile::kEdge || getI32(buffer + kOffsetBytesPerHeight) != 4 ||
        getI32(buffer + kOffsetCellIndexMask) != kCellMask)
        return false;

    const int32_t columns = getI32(buffer + kOffsetColumns);
    const int32_t rows = getI32(buffer + kOffsetRows);
    const int32_t tilesAcross = getI32(buffer + kOffsetTilesAcross);
    const int32_t tilesDown = getI32(buffer + kOffsetTilesDown);
    if (columns < 1 || rows < 1)
        return false;
    if (tilesAcross != columns / rlfTile::kEdge + 1 || tilesDown != rows / rlfTile::kEdge + 1)
        return false;
    // A grid that has tiles accepts only a block of its own dimensions; one without tiles takes
    // the block's.
    if (HasTiles() && (columns != m_columns || rows != m_rows))
        return false;

    // width, height, cell sizes, origin and cached range
    float header[9];
    for (int i = 0; i < 9; ++i) {
        header[i] = getFloat(buffer + kOffsetWidth + 4 * size_t(i));
        if (!std::isfinite(header[i]))
            return false;
    }
    const float cellSizeX = header[2];
    const float cellSizeY = header[3];
    if (!(cellSizeX > 0) || !(cellSizeY > 0))
        return false;

    // Walk the records first: the block must hold every one of them before a
    // byte of the grid changes.
    const size_t tileCount = size_t(tilesAcross) * size_t(tilesDown);
    // Each record takes at least 5 bytes, so 100 bytes after the header hold at most 20 tiles.
    // This bounds the count by the data really there.
    if (tileCount > (length - kGridBlockHeaderSize) / kConstantRecordSize)
        return false;
    size_t offset = kGridBlockHeaderSize;
    for (size_t i = 0; i < tileCount; ++i) {
        if (offset >= length)
            return false;
        const uint8_t kind = buffer[offset];
        const size_t recordSize = kind == kTileRecordConstant ? kConstantRecordSize
                                  : kind == kTileRecordArray  ? kArrayRecordSize
                                                              : 0;
        // An unknown kind has size 0 and ends the walk. offset is below length here, so the
        // subtraction cannot wrap.
        if (recordSize == 0 || recordSize > length - offset)
            return false;
        offset += recordSize;
    }

    // Build the tiles apart and take them only when all were had.
    std::unique_ptr<rlfTile[]> tiles = allocateTiles(tileCount);
    if (!tiles)
        return false;
    offset = kGridBlockHeaderSize;
    // Offsets need no further tests in this pass, because the walk above has shown that each
    // record fits.
    for (size_t i = 0; i < tileCount; ++i) {
        rlfTile& tile = tiles[i];
        // A height that is not a number, or infinite, is damage: no
        // comparison orders it, and every range, shading and cut reads it.
        if (buffer[offset] == kTileRecordConstant) {
            tile.constant = getFloat(buffer + offset + 1);
            if (!std::isfinite(tile.constant))
                return false;
            offset += kConstantRecordSize;
            continue;
        }
        tile.cells.reset(new (std::nothrow) float[rlfTile::kCellCount]);
        if (!tile.cells)
            return false;
        bool finite = true;
        for (int c = 0; c < rlfTile::kCellCount; ++c) {
            tile.cells[c] = getFloat(buffer + offset + 1 + 4 * size_t(c));
            finite &= std::isfinite(tile.cells[c]);
        }
        if (!finite)
            return false;
        offset += kArrayRecordSize;
    }

    // Nothing from here on can fail, so counts, sizes and tiles change together.
    m_columns = columns;
    m_rows = rows;
    m_tilesAcross = tilesAcross;
    m_tilesDown = tilesDown;
    m_width = header[0];
    m_height = header[1];
    m_cellSizeX = cellSizeX;
    m_cellSizeY = cellSizeY;
    m_originX = header[4];
    m_originY = header[5];
    m_originZ = header[6];
    // The range is taken from the block and not checked against its tiles; unless an end is empty,
    // GetZRange returns it without a scan.
    m_cachedMinZ = header[7];
    m_cachedMaxZ = header[8];
    m_tiles = std::move(tiles);
    return true;
}
