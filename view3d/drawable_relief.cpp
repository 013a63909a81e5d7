/*
 * Shows a height grid as a solid block by casting rays into it, and edits the grid through cell
 * masks. Render and Pick build the same kind of ray, clip it to a box round the relief and let
 * TraceRay walk the cells from entry to exit; Render then turns the result into a background,
 * surface, cut or side colour, with the rows shared among worker threads. Both the box and the
 * walk rest on cached ranges, so changes to heights, size or units have to invalidate them. The
 * waste edits mark cells, flood the mask from the grid's border and write the chosen cells back
 * tile by tile.
 */
#include "view3d/drawable_relief.h"

#include <algorithm>
#include <cstdint>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <new>

#include "core/text_compare.h"
#include "core/units.h"
#include "platform/archive.h"
#include "platform/worker_threads.h"
#include "view3d/relief_shading.h"
#include "view3d/relief_view.h"

BRANTOL_IMPLEMENT_PERSISTENT(rlfDrawableRelief, z3kDrawable, 1)

namespace {
constexpr char kWrongVersion[] = "mcToolpath::rlfDrawableRelief - wrong version";
constexpr char kInsufficientMemory[] = "rlfDrawableRelief::Serialize - insufficient memory";

// Bounds are widened so a flat relief still has a box with depth.
constexpr double kBoundsSlack = 0.00001;
// Rays start this far before the pixel's point and run twice as far, at least.
constexpr double kMinimumReach = 10000.0;
// A surface within this of the block's bottom counts as cut through; one
// within this of its top counts as uncut.
constexpr double kCutThroughFraction = 0.999;
constexpr double kTopTolerance = 0.001;
constexpr double kNoFloor = -999999.875;
// Where a ray enters the box this close to its bottom, it sees the underside.
constexpr double kUndersideTolerance = 0.001;
constexpr float kReplaceTolerance = 0.00005f;
// Cut-free parts of this many cells or fewer are taken for noise.
constexpr int kSmallestPart = 9;

// The two lighting records of every render: the material, and the inlay
// colour of cut surfaces.
constexpr double kMaterialDiffuse = 0.55, kMaterialSpecular = 0.6, kMaterialAmbient = 0.4;
constexpr double kInlayDiffuse = 0.7, kInlaySpecular = 0.8, kInlayAmbient = 0.3;
constexpr int kShininess = 7;

// Rows go to the worker threads in pieces of about this many pixels (a
// full-window row is a piece of its own): small enough that the rectangle
// the simulation redraws round its tool each frame (some 60 x 70 pixels on a
// large window) is shared by every core too, while a piece's rays still far
// outweigh handing it to a thread.
constexpr int kPixelsPerPiece = 512;
// The most rays a drag frame casts: a 1560 x 1076 view at half resolution.
constexpr int64_t kDragRays = 450000;

std::atomic<int> g_renderCount{0};

// Mask values of the waste edits.
constexpr uint8_t kOutside = 0;
// A new mask is filled with 0, so kOutside also stands for cells the test did not mark. The outer
// region has a value of its own for edits that must tell flooded cells from unmarked ones.
constexpr uint8_t kCandidate = 1;
constexpr uint8_t kOuterRegion = 2;
}  // namespace

// --- rlfCellMask -----------------------------------------------------------

rlfCellMask::rlfCellMask(int columns, int rows)
{
    if (columns <= 0 || rows <= 0)
        return;
    try {
        m_cells.assign(size_t(columns) * size_t(rows), 0);
    } catch (const std::bad_alloc&) {
        return;
    }
    // The size is set only once the cells exist, so a failed allocation does not leave a mask that
    // claims cells it lacks.
    m_width = columns;
    m_height = rows;
}

void rlfCellMask::FloodFill(int x, int y, uint8_t value)
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    const uint8_t old = Get(x, y);
    if (old == value)
        return;
    struct Seed {
        int x, y;
    };
    // Fills whole horizontal spans and keeps the open seeds in a vector, so a large region costs
    // heap memory and cannot exhaust the call stack.
    std::vector<Seed> pending{{x, y}};
    while (!pending.empty()) {
        const Seed seed = pending.back();
        pending.pop_back();
        // A seed may be out of date: a span reached from another side can have filled its cell
        // since it was pushed.
        if (Get(seed.x, seed.y) != old)
            continue;
        int left = seed.x;
        while (left > 0 && Get(left - 1, seed.y) == old)
            --left;
        int right = seed.x;
        while (right < m_width - 1 && Get(right + 1, seed.y) == old)
            ++right;
        for (int i = left; i <= right; ++i)
            Set(i, seed.y, value);
        // With a span over columns 2 to 8 and old cells at 2, 3, 6 and 7 in the neighbouring row,
        // seeds go in at 2 and 6. Runs that reach beyond the span are widened when their seed is
        // taken up.
        for (const int row : {seed.y - 1, seed.y + 1}) {
            if (row < 0 || row >= m_height)
                continue;
            // One seed per run of old cells next to the span.
            for (int i = left; i <= right; ++i)
                if (Get(i, row) == old && (i == left || Get(i - 1, row) != old))
                    pending.push_back({i, row});
        }
    }
}

// The run is not checked against the mask, so it must lie within one row; MakeMask clips its tiles
// to the grid before calling this.
void rlfCellMask::SetRun(int x, int y, int count, uint8_t value)
{
    std::fill_n(m_cells.begin() + std::ptrdiff_t(size_t(y) * size_t(m_width) + size_t(x)), count, value);
}

size_t rlfCellMask::Count(uint8_t value) const { return size_t(std::count(m_cells.begin(), m_cells.end(), value)); }

// --- construction and the grid's notifications -----------------------------

rlfDrawableRelief::rlfDrawableRelief() = default;

rlfDrawableRelief::rlfDrawableRelief(int columns, int rows, float width, float height)
    : rlfRelief(columns, rows, width, height)
{
}

rlfDrawableRelief::~rlfDrawableRelief() = default;

std::unique_ptr<rlfRelief> rlfDrawableRelief::Clone(bool copyHeights) const
{
    auto copy = std::make_unique<rlfDrawableRelief>(m_columns, m_rows, m_width, m_height);
    if (!copy->HasTiles())
        return nullptr;
    copy->m_materialThickness = m_materialThickness;
    copy->m_materialTop = m_materialTop;
    CopyInto(*copy, copyHeights);
    // Must follow the copying of the material range above, from which the copy's cached range is
    // set.
    copy->InvalidateZRange();
    return copy;
}

void rlfDrawableRelief::SetSize(float width, float height)
{
    rlfRelief::SetSize(width, height);
    InvalidateBounds();
}

bool rlfDrawableRelief::GetZRange(float& minZ, float& maxZ)
{
    if (!rlfRelief::GetZRange(minZ, maxZ))
        return false;
    // The range of a block is at least as deep as its material: heights from -3 to 0 in a block 20
    // thick give -20 .. 0. The widened minimum is also stored, because TraceRay reads the cached
    // value.
    if (m_materialThickness > 0 && minZ > maxZ - m_materialThickness) {
        minZ = maxZ - m_materialThickness;
        m_cachedMinZ = minZ;
    }
    return true;
}

void rlfDrawableRelief::InvalidateZRange()
{
    rlfRelief::InvalidateZRange();
    InvalidateBounds();
    // A block always reports its material's range, however it is cut.
    if (m_materialThickness != 0) {
        m_cachedMinZ = m_materialTop - m_materialThickness;
        m_cachedMaxZ = m_materialTop;
    }
}

void rlfDrawableRelief::OnGeometryChanged(bool resized)
{
    InvalidateBounds();
    // The texture scale depends on the numbers of cells alone, so a change of size or units leaves
    // it valid.
    if (resized)
        ComputeTextureMapping();
}

void rlfDrawableRelief::SetMaterialZRange(float top, float thickness)
{
    m_materialTop = top;
    m_materialThickness = thickness;
    InvalidateZRange();
    OnGeometryChanged(false);
}

// Origin, size, cells and heights are scaled by one factor, so a model point still falls in the
// same cell after conversion: a block 25.4 mm thick becomes 1 inch thick on an unchanged grid.
void rlfDrawableRelief::ConvertUnits(bool toMillimetres)
{
    const float factor = toMillimetres ? kMmPerInchF : kInchesPerMmF;
    m_width *= factor;
    m_height *= factor;
    m_cellSizeX *= factor;
    m_cellSizeY *= factor;
    m_originX *= factor;
    m_originY *= factor;
    m_originZ *= factor;
    ScaleHeights(factor);
    // The material range is a length too: left alone, the range, the bounds
    // and the cut-through floor would stay in the old units.
    m_materialTop *= factor;
    m_materialThickness *= factor;
    InvalidateZRange();
    OnGeometryChanged(false);
}

// --- archive ----------------------------------------------------------------

void rlfDrawableRelief::Serialize(Archive& archive)
{
    z3kDrawable::Serialize(archive);
    if (archive.IsStoring()) {
        std::vector<uint8_t> block;
        try {
            // The first call, without a buffer, only yields the size; the second fills the block.
            // The length goes into the archive ahead of the data so that reading can check it
            // before allocating.
            block.resize(WriteGridBlock(nullptr));
        } catch (const std::bad_alloc&) {
            throw TextException(kInsufficientMemory);
        }
        WriteGridBlock(block.data());
        archive << kArchiveVersion << m_baseColour;
        archive.WriteString(m_textureName);
        archive << m_materialThickness << m_materialTop;
        archive << int32_t(block.size());
        archive.Write(block.data(), block.size());
        archive << m_lighting << m_backgroundTint << m_tintColour;
        return;
    }
    int32_t version = 0;
    archive >> version;
    // Tested before any further field is read, because the layout of a newer record is not known
    // here.
    if (version > kArchiveVersion)
        throw TextException(kWrongVersion);
    archive >> m_baseColour;
    m_textureName = archive.ReadString();
    archive >> m_materialThickness >> m_materialTop;
    int32_t length = 0;
    archive >> length;
    if (length < 0)
        throw TextException(kInsufficientMemory);
    // A length beyond the data is a damaged record, not a reason to allocate.
    archive.RequireAvailable(uint64_t(length));
    std::vector<uint8_t> block;
    try {
        block.resize(size_t(length));
    } catch (const std::bad_alloc&) {
        throw TextException(kInsufficientMemory);
    }
    archive.Read(block.data(), block.size());
    if (!ReadGridBlock(block.data(), block.size()))
        throw TextException(kInsufficientMemory);
    // A version 1 record ends with the grid block. Reading the lighting fields from it would
    // consume the data that follows, so two of them get fixed values and the tint colour stays as
    // it was.
    if (version == 1) {
        m_lighting = false;
        m_backgroundTint = 0.2;
    } else if (version >= 2) {
        archive >> m_lighting >> m_backgroundTint >> m_tintColour;
    }
    // Comes after all the fields: the cached range is set from the thickness and top just read,
    // and the texture scale from the new grid's cell counts.
    InvalidateZRange();
    OnGeometryChanged(true);
}

// --- bounds, rays and picking ------------------------------------------------

void rlfDrawableRelief::ComputeBounds()
{
    float low = 0;
    float high = 0;
    // A block takes its box from the material and not from its heights, so the box, and the light
    // placed by it, stay put while the block is being cut.
    if (m_materialThickness > 0) {
        low = m_materialTop - m_materialThickness;
        high = m_materialTop;
    } else if (!GetZRange(low, high)) {
        low = high = 0;
    }
    m_bounds.Reset();
    // A relief flat at height 5 with its origin at 0 gets a box from 4.99999 to 5.00001.
    m_bounds.Extend(m_originX, m_originY, m_originZ + low - kBoundsSlack);
    m_bounds.Extend(m_originX + m_width, m_originY + m_height, m_originZ + high + kBoundsSlack);
}

// Walks the cells under a line in the manner of Bresenham and returns the height of the first one
// whose surface reaches the line, or kNoHit. The z values are relative to the relief's origin.
// rayZ receives the line's own z at that cell, which can lie well below the returned height when
// the line enters through a side. Callers run GetZRange first, as the one-cell case reads the
// cached minimum.
double rlfDrawableRelief::TraceRay(int x0, int y0, double z0, int x1, int y1, double z1, int& hitX, int& hitY,
                                   double* rayZ) const
{
    auto inGrid = [&](int x, int y) { return x >= 0 && y >= 0 && x < m_columns && y < m_rows; };
    const int dx = std::abs(x1 - x0);
    const int dy = std::abs(y1 - y0);
    const bool majorY = dx < dy;
    const int major = majorY ? dy : dx;
    const int minor = majorY ? dx : dy;
    const int n = major + 1;
    // Both ends in one cell, as when looking straight down. This case is kept apart because the
    // slope below divides by n - 1. The height returned may be the empty one, so callers test for
    // that.
    if (n == 1) {
        if (!inGrid(x0, y0) || !HasTiles())
            return kNoHit;
        // The line stays inside one cell: it passes through air when it is
        // short and runs above the lowest surface.
        if (std::fabs(z1 - z0) < 2.0 * m_cellSizeX && z0 > m_cachedMinZ && z1 > m_cachedMinZ)
            return kNoHit;
        hitX = x0;
        hitY = y0;
        const double height = GetHeightAt(x0, y0);
        if (rayZ)
            *rayZ = height;
        return height;
    }
    if (!HasTiles())
        return kNoHit;
    const int stepX = x1 >= x0 ? 1 : -1;
    const int stepY = y1 >= y0 ? 1 : -1;
    const double slope = (z1 - z0) / double(n - 1);
    // The longer axis advances at each step and the error term decides when the shorter one does
    // too. From (0, 0) to (4, 2) the walk visits (0, 0), (1, 1), (2, 1), (3, 2) and (4, 2).
    int error = 2 * minor - major;
    int x = x0;
    int y = y0;
    for (int k = 0; k < n; ++k) {
        // Cells off the grid are passed over without ending the walk, since an end point on the
        // box's far face can fall just past the last cell.
        if (inGrid(x, y)) {
            const float height = GetHeightAt(x, y);
            // With z running from 10 to 2 over five cells the slope is -2: a height of 7 is missed
            // at k = 1, where the line is at 8, and hit at k = 2, where it is at 6.
            const double along = z0 + k * slope;
            if (!IsEmptyHeight(height) && height >= along) {
                hitX = x;
                hitY = y;
                if (rayZ)
                    *rayZ = along;
                return height;
            }
        }
        if (error < 0) {
            (majorY ? y : x) += majorY ? stepY : stepX;
            error += 2 * minor;
        } else {
            x += stepX;
            y += stepY;
            error += 2 * minor - 2 * major;
        }
    }
    return kNoHit;
}

void rlfDrawableRelief::PixelRay(const z3kReliefView& view, int x, int y, gePoint3& start, gePoint3& direction) const
{
    const z3kViewCamera& camera = view.Camera();
    const gePoint3 pixel = camera.PixelToModel(x, y);
    if (camera.IsOrthographic()) {
        direction = camera.GetViewDirection();
    } else {
        // The pixel points lie behind the eye: eye - pixel runs into the scene.
        direction = camera.GetEyePosition() - pixel;
        const double length = direction.Length();
        if (length > 0)
            direction /= length;
    }
    start = pixel;
}

namespace {
// How far a ray must reach from its pixel point to cross the whole scene: the
// fixed reach, or more for a scene far from the eye.
double RayReach(const z3kViewCamera& camera, const geBox3& bounds)
{
    const gePoint3 diagonal{bounds.Width(), bounds.Height(), bounds.Depth()};
    // Adds the way from a corner pixel to the eye and on to the centre of the box. With 1000 and
    // 3000 for these and a diagonal of 2000, the reach is 2 * 6000 = 12000; smaller scenes get the
    // fixed minimum.
    const double fromEye = (camera.GetEyePosition() - bounds.Centre()).Length() +
                           (camera.PixelToModel(0, 0) - camera.GetEyePosition()).Length();
    return std::max(kMinimumReach, 2.0 * (fromEye + diagonal.Length()));
}

// The cell of a model point, truncated.
int CellOf(double value, double origin, double cellSize) { return int((value - origin) / cellSize); }
}  // namespace

bool rlfDrawableRelief::Pick(z3kDrawSurface* surface, int x, int y, gePoint3& point, int* cellX, int* cellY)
{
    auto* view = dynamic_cast<z3kReliefView*>(surface);
    if (view == nullptr || !HasTiles())
        return false;
    const geBox3& bounds = GetBounds();
    if (bounds.IsEmpty())
        return false;
    float low = 0;
    float high = 0;
    // The two values are not used here; the call brings the cached range up to date for TraceRay.
    GetZRange(low, high);
    gePoint3 pixel;
    gePoint3 d;
    PixelRay(*view, x, y, pixel, d);
    const double reach = RayReach(view->Camera(), bounds);
    gePoint3 entry;
    gePoint3 exit;
    // The segment starts a full reach before the pixel's point, so a box lying partly or wholly on
    // the near side of that point is still crossed from its outer face.
    if (!bounds.ClipSegment(pixel - d * reach, d * (2.0 * reach), entry, exit))
        return false;
    int hitX = 0;
    int hitY = 0;
    const double height = TraceRay(CellOf(entry.x, m_originX, m_cellSizeX), CellOf(entry.y, m_originY, m_cellSizeY),
                                   entry.z - m_originZ, CellOf(exit.x, m_originX, m_cellSizeX),
                                   CellOf(exit.y, m_originY, m_cellSizeY), exit.z - m_originZ, hitX, hitY);
    if (height == kNoHit || IsEmptyHeight(float(height)))
        return false;
    // The point is snapped to the grid: x and y are those of the cell's lower corner and z is the
    // cell's height, not the exact place where the ray met the surface.
    point = {m_originX + double(m_cellSizeX) * hitX, m_originY + double(m_cellSizeY) * hitY, m_originZ + height};
    if (cellX)
        *cellX = hitX;
    if (cellY)
        *cellY = hitY;
    return true;
}

// --- painting ------------------------------------------------------------------

bool rlfDrawableRelief::Draw(z3kDrawSurface* surface)
{
    auto* view = dynamic_cast<z3kReliefView*>(surface);
    // A surface that shows no shaded relief is not an error, so the result is true with nothing
    // painted.
    if (view == nullptr || !view->IsColourShaded())
        return true;
    return RenderView(view);
}

bool rlfDrawableRelief::RenderView(z3kReliefView* view)
{
    return Render(0, 0, view->ViewWidth(), view->ViewHeight(), view);
}

bool rlfDrawableRelief::RedrawRegion(const geBox3& box, z3kReliefView* view, z3kImageRect* rendered)
{
    // These corners are inclusive, while an image rectangle ends one past its last pixel: 10 .. 20
    // becomes 9 .. 22, which covers pixels 9 to 21.
    z3kPixelRect corners;
    if (!view->Camera().ProjectBoxToRect(box, corners))
        return false;
    // One pixel spare on every side; the corner pixels' rectangle is inclusive.
    const z3kImageRect rect =
        view->ClampRectToView({corners.left - 1, corners.top - 1, corners.right + 2, corners.bottom + 2});
    Render(rect.x0, rect.y0, rect.x1, rect.y1, view);
    if (rendered)
        *rendered = rect;
    return true;
}

int rlfDrawableRelief::RenderCount() { return g_renderCount.load(); }

// Casts a ray for each pixel of the rectangle, or for each block of pixels during a drag, writes
// the colours into the view's image buffer and then has that part shown. It fails only when the
// view has no buffer.
bool rlfDrawableRelief::Render(int x0, int y0, int x1, int y1, z3kReliefView* view)
{
    z3kImageBuffer* image = view->GetImageBuffer();
    if (image == nullptr)
        return false;
    const z3kImageRect rect = view->ClampRectToView({x0, y0, x1, y1});
    ++g_renderCount;

    // Has to come before the material light is made below, as it may change the base colour and
    // the texture.
    ApplyViewShading(view);
    float low = 0;
    float high = 0;
    // Called for the cached range, which must be settled before the worker threads read it in
    // TraceRay.
    GetZRange(low, high);

    const z3kViewCamera& camera = view->Camera();
    // The view and its buffer may differ in size, so pixels are limited to the smaller of the two.
    const int width = std::min(camera.Width(), image->width);
    const int height = std::min(camera.Height(), image->height);
    const gePoint3 viewDirection = camera.GetViewDirection();
    const bool useInlay = view->UseInlayColour();
    const uint32_t inlayColour = z3kSwapRedBlue(view->GetInlayColour());
    const uint32_t backgroundTop = z3kSwapRedBlue(view->BackgroundTopColour());
    const uint32_t backgroundBottom = z3kSwapRedBlue(view->BackgroundBottomColour());

    const geBox3 bounds = GetBounds();
    // The light stands above the back-left corner at the height of the
    // scene's largest size; with the light following the view it is fixed to
    // the camera instead.
    const gePoint3 centre = bounds.Centre();
    gePoint3 lightPoint{bounds.minX, bounds.maxY, std::max({bounds.Width(), bounds.Height(), bounds.Depth()})};
    if (view->LightFollowsView())
        lightPoint = camera.EyeToModel(lightPoint);
    const gePoint3 lightDirection = lightPoint - centre;
    const rlfLight material = rlfLight::Make(viewDirection, lightDirection, m_baseColour, kMaterialDiffuse,
                                             kMaterialSpecular, kMaterialAmbient, kShininess);
    const rlfLight inlay = rlfLight::Make(viewDirection, lightDirection, inlayColour, kInlayDiffuse, kInlaySpecular,
                                          kInlayAmbient, kShininess);

    // The block size follows from the whole view and not from the rectangle, so a partial redraw
    // during a drag is as coarse as a full one.
    const int step = view->IsDragging() ? DragBlockSize(camera.Width(), camera.Height()) : 1;
    // With the origin and top at 0 and a thickness of 20 the floor is -19.98: a surface at or
    // below it shows the background, as a hole does. Without a material thickness the floor lies
    // so far down that ordinary heights stay above it.
    const double floorZ =
        m_materialThickness > 0 ? m_originZ + m_materialTop - kCutThroughFraction * m_materialThickness : kNoFloor;
    const double topZ = m_originZ + m_materialTop - kTopTolerance;
    geBox3 clip = bounds;
    clip.Extend(bounds.minX, bounds.minY, topZ);
    const double reach = RayReach(camera, clip);
    const gePoint3 up{0.0, 0.0, 1.0};
    const bool orthographic = camera.IsOrthographic();
    const gePoint3 eye = camera.GetEyePosition();

    auto write = [&](int x, int y, uint32_t colour) {
        if (step == 1) {
            image->SetWindowPixel(x, y, colour);
            return;
        }
        for (int by = y; by < y + step && by < height; ++by)
            for (int bx = x; bx < x + step && bx < width; ++bx)
                image->SetWindowPixel(bx, by, colour);
    };

    const int xEnd = std::min(rect.x1, width);
    const int yEnd = std::min(rect.y1, height);
    // One row of pixels (a row of blocks while dragging); rows write disjoint
    // pixels and only read the grid, so they may run on any thread.
    auto renderRow = [&](int y) {
        // The gradient depends on y alone, so its colour is worked out once for the row.
        uint32_t background = BlendColours(backgroundBottom, backgroundTop, double(y) / double(camera.Height()));
        if (m_backgroundTint > 0)
            background = BlendColours(m_tintColour, background, m_backgroundTint);
        for (int x = rect.x0; x < xEnd; x += step) {
            const gePoint3 pixel = camera.PixelToModel(x, y);
            gePoint3 d = viewDirection;
            if (!orthographic) {
                // As PixelRay, with the eye found once.
                d = eye - pixel;
                const double length = d.Length();
                if (length > 0)
                    d /= length;
            }
            gePoint3 m;
            gePoint3 n;
            // A ray that misses the box cannot meet a cell, so the walk is spared.
            if (!HasTiles() || !clip.ClipSegment(pixel - d * reach, d * (2.0 * reach), m, n)) {
                write(x, y, background);
                continue;
            }
            const int mx = CellOf(m.x, m_originX, m_cellSizeX);
            const int my = CellOf(m.y, m_originY, m_cellSizeY);
            // Entering through the bottom face: the block seen from below.
            if (std::fabs(m.z - bounds.minZ) < kUndersideTolerance && mx >= 0 && my >= 0 && mx < m_columns &&
                my < m_rows) {
                // Without this case the walk would stop at once in this cell, whose height is
                // above the ray, and paint the carved top on the underside. An empty or
                // cut-through cell is left to the walk below.
                const float cell = GetHeightAt(mx, my);
                if (!IsEmptyHeight(cell) && m_originZ + cell > floorZ) {
                    const uint32_t colour = TextureColour(mx, my);
                    write(x, y, m_lighting ? material.Shade(up, colour) : colour);
                    continue;
                }
            }
            int hitX = 0;
            int hitY = 0;
            const double hit = TraceRay(mx, my, m.z - m_originZ, CellOf(n.x, m_originX, m_cellSizeX),
                                        CellOf(n.y, m_originY, m_cellSizeY), n.z - m_originZ, hitX, hitY);
            const double hitZ = hit + m_originZ;
            // The walk stops at the first surface reached, so a cell cut through to the floor ends
            // as background here.
            if (hit == kNoHit || IsEmptyHeight(float(hit)) || hitZ <= floorZ) {
                write(x, y, background);
                continue;
            }
            if (!m_lighting) {
                write(x, y, TextureColour(hitX, hitY));
                continue;
            }
            gePoint3 normal;
            if (ComputeNormal(hitX, hitY, normal, true)) {
                // With the inlay colour in use, only surfaces above topZ keep the material's
                // colour; anything cut lower is shaded in the inlay's own colour, without the
                // texture.
                if (!useInlay || hitZ > topZ)
                    write(x, y, material.Shade(normal, TextureColour(hitX, hitY)));
                else
                    write(x, y, inlay.ShadeOwn(normal));
                continue;
            }
            // A border cell: the block's side facing that way.
            int sideX = std::clamp(hitX, 0, m_columns - 1);
            int sideY = std::clamp(hitY, 0, m_rows - 1);
            gePoint3 side;
            // The x sides are tested first, so a corner cell takes the left or right side's
            // normal. What remains after the first three tests gets the side at the last row.
            if (hitX < 1) {
                side = {-1, 0, 0};
                sideX = 0;
            } else if (hitX >= m_columns - 1) {
                side = {1, 0, 0};
                sideX = m_columns - 1;
            } else if (hitY < 1) {
                side = {0, -1, 0};
                sideY = 0;
            } else {
                side = {0, 1, 0};
                sideY = m_rows - 1;
            }
            write(x, y, material.Shade(side, TextureColour(sideX, sideY)));
        }
    };
    // Rounded up so that a last, partial row of blocks is drawn: 61 pixel rows in steps of 2 make
    // 31.
    const int rowCount = yEnd > rect.y0 ? (yEnd - rect.y0 + step - 1) / step : 0;
    // A rectangle 60 pixels wide gives pieces of 512 / 60 = 8 rows, while one 1560 wide gives 0,
    // raised to 1. The lower limit on rowPixels also prevents a division by zero when the
    // rectangle is empty.
    const int rowPixels = std::max(1, (xEnd - rect.x0) / step);
    utParallelFor(rowCount, std::max(1, kPixelsPerPiece / rowPixels), [&](int first, int last) {
        for (int row = first; row < last; ++row)
            renderRow(rect.y0 + row * step);
    });
    // The row code refers to this function's locals, so the loop must have finished by this point;
    // only then is the rectangle complete enough to show.
    view->DrawImageBufferRect(rect);
    return true;
}

// Finds the smallest block side, from 2 up, that keeps a full view within kDragRays. A 2560 x 1440
// view has 3686400 pixels, more than 450000 * 4 but less than 450000 * 9, so its side is 3.
int rlfDrawableRelief::DragBlockSize(int width, int height)
{
    const int64_t pixels = int64_t(std::max(width, 0)) * int64_t(std::max(height, 0));
    int side = 2;
    while (pixels > kDragRays * side * side)
        ++side;
    return side;
}

// --- texture and colour ------------------------------------------------------------

bool rlfDrawableRelief::SetTexture(const std::string& fileName)
{
    if (fileName.empty()) {
        ClearTexture();
        return true;
    }
    // Render comes through here each time, so an image already loaded under this name, in whatever
    // letter case, is kept and not read again.
    if (m_texture && utEqualNoCase(fileName, m_textureName))
        return true;
    // The old texture goes before the new file is tried, so a failure leaves the relief without a
    // texture and with an empty name, and the next call tries the file again.
    ClearTexture();
    std::error_code error;
    if (!std::filesystem::is_regular_file(fileName, error))
        return false;
    m_texture = kxRasterImage::Load(fileName);
    if (!m_texture)
        return false;
    m_textureName = fileName;
    ComputeTextureMapping();
    return true;
}

void rlfDrawableRelief::ClearTexture()
{
    m_texture.reset();
    m_textureScale = 1.0f;
    m_textureMaxX = -1;
    m_textureMaxY = -1;
    m_textureName.clear();
}

void rlfDrawableRelief::ComputeTextureMapping()
{
    // The scale is in image pixels per cell, and the smaller ratio keeps the mapping inside the
    // image. An image of 400 x 300 on a grid of 200 x 100 cells gives min(3, 2) = 2, which uses
    // the full width and 200 of the 300 pixel rows.
    if (!m_texture || m_columns <= 0 || m_rows <= 0)
        return;
    m_textureMaxX = m_texture->Width() - 1;
    m_textureMaxY = m_texture->Height() - 1;
    // Proportions kept: the image covers the grid from its lower-left corner.
    m_textureScale = std::min(float(m_texture->Height()) / float(m_rows), float(m_texture->Width()) / float(m_columns));
}

// Takes the look from the view at each render and stores it in the relief. The base colour is
// replaced only when the view names no texture file.
void rlfDrawableRelief::ApplyViewShading(z3kReliefView* view)
{
    std::string path;
    if (view->GetTextureFile(path)) {
        SetTexture(path);
        return;
    }
    ClearTexture();
    m_baseColour = z3kSwapRedBlue(view->GetInlayColour());
}

// --- waste edits ---------------------------------------------------------------------

void rlfDrawableRelief::FillEdgesOfMask(rlfCellMask& mask, uint8_t value) const
{
    // Floods inwards from each marked border cell, so afterwards kCandidate is left only on
    // regions that do not touch the border. A region already flooded no longer holds kCandidate
    // and is not started twice.
    const int last = m_rows - 1;
    for (int x = 0; x < m_columns; ++x) {
        if (mask.Get(x, 0) == kCandidate)
            mask.FloodFill(x, 0, value);
        if (mask.Get(x, last) == kCandidate)
            mask.FloodFill(x, last, value);
    }
    // The corners belong to the rows handled above, so the first and last row are left out here.
    for (int y = 1; y < m_rows - 1; ++y) {
        if (mask.Get(0, y) == kCandidate)
            mask.FloodFill(0, y, value);
        if (mask.Get(m_columns - 1, y) == kCandidate)
            mask.FloodFill(m_columns - 1, y, value);
    }
}

// Marks the cells whose height passes the test. If the mask could not be allocated it comes back
// invalid, and callers must check that before using it.
template <typename Test>
rlfCellMask rlfDrawableRelief::MakeMask(Test marks) const
{
    rlfCellMask mask(m_columns, m_rows);
    if (!mask.Valid() || !HasTiles())
        return mask;
    for (int ty = 0; ty < m_tilesDown; ++ty)
        for (int tx = 0; tx < m_tilesAcross; ++tx) {
            const rlfTile& tile = m_tiles[size_t(ty) * size_t(m_tilesAcross) + size_t(tx)];
            const int x0 = tx * rlfTile::kEdge;
            const int y0 = ty * rlfTile::kEdge;
            // The last tiles across and down can reach past the grid, so their ranges are cut to
            // it.
            const int x1 = std::min(x0 + rlfTile::kEdge, m_columns);
            const int y1 = std::min(y0 + rlfTile::kEdge, m_rows);
            // A tile without an array has one height for all its cells, so a single test settles
            // it.
            if (!tile.HasArray()) {
                if (marks(tile.constant))
                    for (int y = y0; y < y1; ++y)
                        mask.SetRun(x0, y, x1 - x0, kCandidate);
                continue;
            }
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    if (marks(tile.Get(x - x0, y - y0)))
                        mask.Set(x, y, kCandidate);
        }
    return mask;
}

namespace {
// Writes newHeight into every cell whose mask holds the value: a tile whose
// cells all do is filled whole (no array), the others cell by cell.
template <typename Grid>
bool WriteMaskedCells(Grid& grid, const rlfCellMask& mask, uint8_t value, float newHeight,
                      void (*fillTile)(Grid&, int tileX, int tileY, float height))
{
    bool changed = false;
    const int columns = grid.Columns();
    const int rows = grid.Rows();
    for (int ty = 0; ty < grid.TilesDown(); ++ty) {
        for (int tx = 0; tx < grid.TilesAcross(); ++tx) {
            const int x0 = tx * rlfTile::kEdge;
            const int y0 = ty * rlfTile::kEdge;
            const int x1 = std::min(x0 + rlfTile::kEdge, columns);
            const int y1 = std::min(y0 + rlfTile::kEdge, rows);
            // Only a tile lying fully inside the grid can be filled whole; one that the grid's
            // edge cuts is written cell by cell. The scan ends at the first cell with another
            // value.
            bool whole = x1 - x0 == rlfTile::kEdge && y1 - y0 == rlfTile::kEdge;
            for (int y = y0; whole && y < y1; ++y)
                for (int x = x0; whole && x < x1; ++x)
                    whole = mask.Get(x, y) == value;
            if (whole) {
                fillTile(grid, tx, ty, newHeight);
                changed = true;
                continue;
            }
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    if (mask.Get(x, y) == value && grid.GetHeightAt(x, y) != newHeight) {
                        grid.SetHeightAt(x, y, newHeight);
                        changed = true;
                    }
        }
    }
    return changed;
}
}  // namespace

// Keeps the parts standing above the threshold that are cut free from the grid's border and sets
// everything else to newHeight. If a ring is milled below the threshold, the disc inside it stays,
// while the material outside and the ring itself get the new height.
bool rlfDrawableRelief::KeepCutOutParts(float threshold, float newHeight)
{
    if (!HasTiles())
        return false;
    rlfCellMask mask = MakeMask([threshold](float height) { return !IsEmptyHeight(height) && height > threshold; });
    if (!mask.Valid())
        return false;
    // Material joined to the border gets the same value as the cells below the threshold, so one
    // write covers both. Until that write only the mask has changed, and the early returns leave
    // the grid as it was.
    FillEdgesOfMask(mask, kOutside);
    // Marked cells hold material by the mask's own test.
    if (mask.Count(kCandidate) <= size_t(kSmallestPart))
        return false;
    auto fill = [](rlfDrawableRelief& grid, int tx, int ty, float height) {
        grid.m_tiles[size_t(ty) * size_t(grid.m_tilesAcross) + size_t(tx)].Fill(height, true);
    };
    if (WriteMaskedCells<rlfDrawableRelief>(*this, mask, kOutside, newHeight, fill))
        InvalidateZRange();
    return true;
}

// Gives newHeight to the cells that are empty or at the given height, but only where they connect
// to the grid's border. A pocket of the same height enclosed by other heights keeps its value. The
// result is true even if no cell needed changing.
bool rlfDrawableRelief::ReplaceOuterRegion(float height, float newHeight)
{
    if (!HasTiles())
        return false;
    rlfCellMask mask = MakeMask(
        [height](float cell) { return IsEmptyHeight(cell) || std::fabs(cell - height) < kReplaceTolerance; });
    if (!mask.Valid())
        return false;
    // The flooded cells need a value other than kOutside here, because that one marks the cells
    // whose height did not match and which must be kept.
    FillEdgesOfMask(mask, kOuterRegion);
    auto fill = [](rlfDrawableRelief& grid, int tx, int ty, float value) {
        grid.m_tiles[size_t(ty) * size_t(grid.m_tilesAcross) + size_t(tx)].Fill(value, true);
    };
    if (WriteMaskedCells<rlfDrawableRelief>(*this, mask, kOuterRegion, newHeight, fill))
        InvalidateZRange();
    return true;
}
