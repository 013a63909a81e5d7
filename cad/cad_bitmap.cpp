/*
 * Holds a palette picture inside a rectangular outline contour and shows it faded or in true
 * colours by exchanging the palette alone. The constructor brings the picture to 8 bits, saves the
 * resulting palette as the true one and installs a faded copy. SetFadeLevel works from that saved
 * palette, so repeated fading does not add up. Draw calls PreparePalette before it hands the
 * picture to the view, and the state left by that call decides whether the outline is drawn too.
 * Size and place live in the outline, so a transform touches the pixels only to mirror them.
 */
#include "cad/cad_bitmap.h"

#include <algorithm>
#include <cstring>

#include "cad/cad_contour.h"
#include "cad/cad_view.h"
#include "cad/cursor_hit_info.h"
#include "cad/drawing_document.h"
#include "core/contour.h"
#include "platform/app_services.h"
#include "platform/archive.h"

BRANTOL_IMPLEMENT_PERSISTENT(kxCadBitmap, kxCadObject, 1)

namespace {

constexpr int32_t kRecordVersion = 1;
constexpr int kMaxLevel = 255;
constexpr double kOutlineToleranceMm = 0.001;
constexpr double kOutlineToleranceInch = 0.00004;

// Pixel coordinates far outside any window (a deep zoom) are held where an
// int still takes them and their differences.
int PixelCoordinate(double pixel)
{
    // Two limited values differ by at most 2.0e9, below the int maximum of 2147483647, so the
    // width and height that Draw subtracts cannot overflow.
    constexpr double kLimit = 1.0e9;
    return int(std::clamp(pixel, -kLimit, kLimit));
}

[[noreturn]] void throwSerializeError(const char* what)
{
    throw TextException(std::string("kxCadBitmap::Serialize - ") + what);
}

std::unique_ptr<kxCadContour> MakeOutline(const gePoint2& corner, double width, double height)
{
    // The corners run anticlockwise from the lower left and the fourth line returns to the first
    // corner. Corner (10, 20) with width 5 and height 3 gives (10, 20), (15, 20), (15, 23) and
    // (10, 23).
    auto contour = std::make_unique<vdContour>(-1, appIsMetric() ? kOutlineToleranceMm : kOutlineToleranceInch);
    const gePoint2 a = corner;
    const gePoint2 b{corner.x + width, corner.y};
    const gePoint2 c{corner.x + width, corner.y + height};
    const gePoint2 d{corner.x, corner.y + height};
    if (!contour->AddLine2D(a, b) || !contour->AddLine2D(b, c) || !contour->AddLine2D(c, d) ||
        !contour->AddLine2D(d, a))
        return nullptr;
    return std::make_unique<kxCadContour>(contour.release());
}

}  // namespace

kxCadBitmap::kxCadBitmap() = default;

kxCadBitmap::kxCadBitmap(std::unique_ptr<kxRasterImage> picture, const gePoint2& corner, double width,
                         double height)
    : m_stored(false)
{
    if (!picture)
        return;
    // The sizes are tested as not above zero, which also turns away NaN. m_picture is assigned
    // only after the last check, so an early return deletes the picture with the parameter.
    if (corner.x == geUnset || corner.y == geUnset || !(width > 0.0) || !(height > 0.0))
        return;
    if (picture->HasPalette()) {
        if (!picture->IncreaseTo8Bits())
            return;
    } else {
        uint32_t colours[256];
        kxOctreeColourQuantizer().BuildPalette(picture->Image(), colours);
        kxPalette target{};
        std::copy(colours, colours + 256, target.begin());
        if (!picture->ReduceTo8Bits(target))
            return;
    }
    // The palette is read back after the conversion because the pixels now index this one. If it
    // has fewer than 256 entries, the rest keep the zeros of the member's initializer.
    const std::vector<uint32_t> palette = picture->GetPalette();
    std::copy_n(palette.begin(), std::min<size_t>(palette.size(), 256), m_truePalette.begin());
    m_outline = MakeOutline(corner, width, height);
    if (!m_outline)
        return;
    // The picture has to be in its member first: SetFadeLevel returns at once without one, and the
    // true colours would then stay under a state that says faded.
    m_picture = std::move(picture);
    SetFadeLevel(kDefaultFadeLevel);
    m_paletteState = kFadedPalette;
}

kxCadBitmap::~kxCadBitmap() = default;

void kxCadBitmap::clear()
{
    m_picture.reset();
    m_outline.reset();
}

uint32_t kxCadBitmap::FadedEntry(uint32_t entry, int32_t level)
{
    uint32_t faded = entry & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        // At level 120 a component of 50 becomes 170, one of 200 stops at 230, and one of 240
        // stays 240, so light colours are never darkened.
        const int value = int((entry >> shift) & 0xFF);
        const int shown = value < kFadeCeiling ? std::min(value + level, kFadeCeiling) : value;
        faded |= uint32_t(shown) << shift;
    }
    return faded;
}

// The palette state is left to the caller; the constructor and PreparePalette both set it right
// after the call.
void kxCadBitmap::SetFadeLevel(int32_t level)
{
    if (!m_picture)
        return;
    m_fadeLevel = std::clamp(level, 0, kMaxLevel);
    kxPalette faded{};
    for (size_t i = 0; i < faded.size(); ++i)
        faded[i] = FadedEntry(m_truePalette[i], m_fadeLevel);
    m_picture->SetPalette(faded);
}

bool kxCadBitmap::PreparePalette(kxCadView* view)
{
    // Only an unselected bitmap that is already faded can stop here. A selected one goes on,
    // because the handle mode may have changed since the last draw.
    if (!m_picture || (!IsSelected() && m_paletteState == kFadedPalette))
        return true;
    if (IsSelected()) {
        kxDrawingDocument* document = view != nullptr ? view->GetDrawingDocument() : nullptr;
        if (document == nullptr)
            return false;
        int handleMode = 0;
        const bool handles = document->IsSelectToolActive(&handleMode) && handleMode != 0;
        const int32_t target = handles ? kTruePaletteNoOutline : kTruePaletteOutlined;
        if (m_paletteState != target) {
            m_picture->SetPalette(m_truePalette);
            m_paletteState = target;
        }
        return true;
    }
    SetFadeLevel(m_fadeLevel);
    m_paletteState = kFadedPalette;
    return true;
}

void kxCadBitmap::Serialize(Archive& archive)
{
    kxCadObject::Serialize(archive);
    if (archive.IsStoring()) {
        archive << kRecordVersion << m_stored;
        archive.WriteObject(m_outline.get());
        const bool hasPicture = m_picture != nullptr;
        archive << hasPicture;
        if (hasPicture) {
            // The encoded palette may be the faded one, and fading cannot be undone: at level 120
            // both 200 and 210 become 230. The true palette is therefore written separately below.
            const auto bytes = m_picture->Encode(kxRasterImage::kRecordFormatBmp);
            if (!bytes || bytes->size() > size_t(INT32_MAX))
                throwSerializeError("failed to allocate memory");
            archive << kxRasterImage::kRecordFormatBmp << int32_t(bytes->size());
            archive.Write(bytes->data(), bytes->size());
        }
        uint8_t palette[1024];
        // Shifting writes the lowest byte first whatever the byte order of the machine.
        for (size_t i = 0; i < 256; ++i)
            for (int b = 0; b < 4; ++b)
                palette[4 * i + size_t(b)] = uint8_t(m_truePalette[i] >> (8 * b));
        archive.Write(palette, sizeof palette);
        archive << m_paletteState << m_fadeLevel;
        return;
    }
    int32_t version = 0;
    archive >> version;
    if (version > kRecordVersion)
        throwWrongVersion("kxCadBitmap::Serialize");
    clear();
    archive >> m_stored;
    m_outline.reset(archive.ReadOwnedObjectAs<kxCadContour>());
    bool hasPicture = false;
    archive >> hasPicture;
    if (hasPicture) {
        int32_t format = 0;
        int32_t count = 0;
        archive >> format >> count;
        if (count < 0)
            throwSerializeError("failed to allocate memory");
        // A count past the end of the data is not allocated at all.
        archive.RequireAvailable(uint64_t(count));
        std::vector<uint8_t> bytes;
        try {
            bytes.resize(size_t(count));
        } catch (const std::bad_alloc&) {
            throwSerializeError("failed to allocate memory");
        }
        archive.Read(bytes.data(), bytes.size());
        m_picture = kxRasterImage::Decode(bytes.data(), bytes.size(), format);
        if (!m_picture)
            throwSerializeError("failed to decode bitmap");
    }
    uint8_t palette[1024];
    archive.Read(palette, sizeof palette);
    for (size_t i = 0; i < 256; ++i) {
        // The entry is cleared first because its four bytes are then combined with OR.
        m_truePalette[i] = 0;
        for (int b = 0; b < 4; ++b)
            m_truePalette[i] |= uint32_t(palette[4 * i + size_t(b)]) << (8 * b);
    }
    // This state describes the palette inside the picture record, stored at the same moment, so
    // PreparePalette can rely on it at the next draw.
    archive >> m_paletteState >> m_fadeLevel;
    m_bounds.Reset();
}

bool kxCadBitmap::CanTransform(int kinds) const
{
    return (kinds & (kxTransformStretchSide | kxTransformRotate)) == 0;
}

void kxCadBitmap::Transform(const geMatrix3& matrix)
{
    if (m_outline)
        m_outline->Transform(matrix);
    m_bounds.Reset();
    if (!m_picture)
        return;
    // A scale of 2 needs no pixel work, since Draw fits the picture to the outline's box. That box
    // cannot show a negative factor, so the pixels are reversed instead.
    if (matrix[0].x < 0.0)
        m_picture->MirrorLeftRight();
    if (matrix[1].y < 0.0)
        m_picture->MirrorTopBottom();
}

void kxCadBitmap::DrawTransformed(kxCadView* view, const geMatrix3& matrix, int32_t colour)
{
    if (!m_picture || !m_outline)
        return;
    m_outline->SetFlag(kxFlagSelected, true);
    m_outline->DrawTransformed(view, matrix, colour);
}

void kxCadBitmap::Draw(kxCadView* view, const kxCadLayer* layer, const kxCadObject* parent)
{
    if (!m_picture || m_fadeLevel >= kMaxLevel || view == nullptr)
        return;
    if (m_outline) {
        const geBox2& box = m_outline->GetBounds();
        if (!box.IsEmpty()) {
            // World y runs up and pixel y down, so the upper left pixel corner comes from maxY and
            // the lower right one from minY.
            const gePoint2 upperLeft = view->WorldToPixel({box.minX, box.maxY});
            const gePoint2 lowerRight = view->WorldToPixel({box.maxX, box.minY});
            PreparePalette(view);
            const int left = PixelCoordinate(upperLeft.x);
            const int top = PixelCoordinate(upperLeft.y);
            view->DrawPicture(*m_picture, left, top, PixelCoordinate(lowerRight.x) - left,
                              PixelCoordinate(lowerRight.y) - top);
        }
    }
    // Passing the bitmap as parent makes the contour take the selection from it and keep the
    // current pen instead of choosing its own.
    if (m_paletteState == kTruePaletteOutlined && m_outline) {
        m_outline->SetFlag(kxFlagSelected, true);
        m_outline->Draw(view, layer, parent != nullptr ? parent : this);
    }
}

bool kxCadBitmap::HitTest(kxHitTestRequest& request)
{
    if (!m_picture || !m_outline)
        return false;
    const geBox2& box = m_outline->GetBounds();
    const std::optional<kxPixelPosition> pixel = m_picture->PixelAt(box, request.m_point);
    if (!pixel || m_picture->IsTransparentFromBottom(pixel->column, pixel->row))
        return false;
    request.m_result = std::make_unique<vCursorHitInfo>(vHitNode, this, request.m_point, 0.0);
    return true;
}

void kxCadBitmap::ComputeBounds()
{
    if (!m_outline)
        return;
    const geBox2& box = m_outline->GetBounds();
    if (!box.IsEmpty())
        m_bounds.Extend(box);
}
