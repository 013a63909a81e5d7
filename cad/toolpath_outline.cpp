/*
 * Keeps a group of drawn shapes together with an optional picture and the ids of the toolpaths it
 * stands for. SetImage stores the picture with a frame contour, and the frame's bounds say where
 * the picture is drawn, where it can be hit and how far the object extends. Transform carries the
 * group, the frame and the toolpaths along, but turns or mirrors the picture's own pixels.
 * Selection is shown by recolouring those pixels, and m_highlightState records which tint they
 * bear, so Copy and Serialize must pass the state on with the picture.
 */
#include "cad/toolpath_outline.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <new>

#include "cad/cad_contour.h"
#include "cad/cad_view.h"
#include "cad/cursor_hit_info.h"
#include "cad/drawing_document.h"
#include "cad/raster_image.h"
#include "core/contour.h"
#include "core/matrix3.h"
#include "machining/job_material.h"
#include "machining/material_block.h"
#include "machining/toolpath.h"
#include "machining/toolpath_manager.h"
#include "platform/archive.h"

// The number here is separate from kArchiveVersion, which Serialize writes into the record and
// checks itself.
BRANTOL_IMPLEMENT_PERSISTENT(kxCadToolpathOutline, kxCadObjectGroup, 1)

namespace {

constexpr const char* kWhere = "kxCadToolpathOutline::Serialize";
// Pure green in the red, green, blue byte order that green and rgbOf use. Serialize makes it the
// transparent colour of a decoded picture without a palette.
constexpr uint32_t kTransparentGreen = 0x00FF00;
// A quarter turn is recognised within this many degrees.
constexpr double kQuarterTurnToleranceDeg = 0.1;
constexpr double kDegreesPerRadian = 57.29577951308232;
// The blue (or red and blue) raised this much over the grey to tint it.
constexpr uint32_t kTintStep = 40;

[[noreturn]] void throwText(const char* what) { throw TextException(std::string(kWhere) + " - " + what); }

// For 0x12AB34 the shift gives 0x12AB and the mask leaves 0xAB.
uint32_t green(uint32_t rgb) { return (rgb >> 8) & 0xFF; }
// Each part must lie in 0 to 255, or it spills into the part above it; Highlight caps its raised
// value for this reason.
uint32_t rgbOf(uint32_t r, uint32_t g, uint32_t b) { return (r << 16) | (g << 8) | b; }

// The frame rectangle of a picture placed at origin, width x height.
std::unique_ptr<kxCadContour> makeFrame(const gePoint2& origin, double width, double height)
{
    // Both tolerances are about the same distance: 0.001 mm is roughly 0.00004 inch.
    const double tolerance = mcJobMaterialBlock().InMM() ? 0.001 : 0.00004;
    auto contour = std::make_unique<vdContour>(-1, tolerance);
    // Runs from the origin along the width, up the height, back and down to the origin again. The
    // first step that fails ends the chain and no frame is made.
    if (!contour->MoveTo2D(origin) || !contour->LineTo2D({origin.x + width, origin.y}) ||
        !contour->LineTo2D({origin.x + width, origin.y + height}) || !contour->LineTo2D({origin.x, origin.y + height}) ||
        !contour->LineTo2D(origin)) {
        return nullptr;
    }
    contour->Close(tolerance);
    return std::make_unique<kxCadContour>(contour.release());
}

}  // namespace

kxCadToolpathOutline::kxCadToolpathOutline() = default;
kxCadToolpathOutline::~kxCadToolpathOutline() = default;

bool kxCadToolpathOutline::SetImage(std::unique_ptr<kxRasterImage>& image, const gePoint2& origin, double width,
                                    double height, bool showImage)
{
    // Writing the size tests as !(width > 0.0) also refuses NaN, which width <= 0.0 would let
    // through. On this return the caller still has its picture.
    if (!image || origin.IsUnset() || !(width > 0.0) || !(height > 0.0)) {
        return false;
    }
    // From here on the caller's pointer is empty, even if making the frame fails.
    std::unique_ptr<kxRasterImage> taken = std::move(image);
    std::unique_ptr<kxCadContour> frame = makeFrame(origin, width, height);
    if (!frame) {
        // The picture goes with the failed frame: an outline never holds a
        // picture without its placement.
        m_image.reset();
        m_frame.reset();
        return false;
    }
    m_image = std::move(taken);
    m_frame = std::move(frame);
    m_showImage = showImage;
    // Called after the members are set, so that whatever it triggers finds the new picture and
    // frame.
    OnChanged();
    return true;
}

// Returns null as soon as one part cannot be duplicated; the half-made copy is then destroyed.
std::unique_ptr<kxCadToolpathOutline> kxCadToolpathOutline::Copy() const
{
    auto copy = std::make_unique<kxCadToolpathOutline>();
    if (!copy->CopyFrom(*this)) {
        return nullptr;
    }
    if (m_image) {
        copy->m_image = m_image->Duplicate();
        if (!copy->m_image) {
            return nullptr;
        }
    }
    if (m_frame) {
        copy->m_frame.reset(dynamic_cast<kxCadContour*>(m_frame->Clone()));
        if (!copy->m_frame) {
            return nullptr;
        }
    }
    copy->m_showImage = m_showImage;
    // The duplicated pixels bear the same tint as the source's. Marked plain, an unselected copy
    // would keep that tint, because Highlight returns early for it.
    copy->m_highlightState = m_highlightState;
    return copy;
}

// Cloning through the general interface yields no object; Copy is what makes a duplicate.
kxCadObject* kxCadToolpathOutline::Clone() const { return nullptr; }

// Refused, so the shapes stay together with the picture and the toolpath ids.
bool kxCadToolpathOutline::Ungroup(kxCadLayer*, bool, kxCadObjectList*) { return false; }

bool kxCadToolpathOutline::CanTransform(int kinds) const
{
    // One of these three bits is enough to refuse the whole mask; a mask with none of them, 0
    // included, is accepted.
    return (kinds & (kxTransformScaleCorner | kxTransformStretchSide | kxTransformRotate)) == 0;
}

void kxCadToolpathOutline::Transform(const geMatrix3& matrix)
{
    kxCadObjectGroup::Transform(matrix);
    if (m_frame) {
        m_frame->Transform(matrix);
    }
    mcToolpathManager& toolpaths = mcToolpathManager::Global();
    for (const GUID& id : m_toolpathIds) {
        // A toolpath deleted since the import is skipped.
        if (mcToolpath* toolpath = toolpaths.FindToolpath(id)) {
            toolpath->TransformXY(matrix);
        }
    }
    // The picture's place and size come from the frame, already transformed above, so a plain move
    // leaves the pixels alone.
    if (m_image) {
        transformPicture(matrix);
    }
}

void kxCadToolpathOutline::transformPicture(const geMatrix3& matrix)
{
    const double sine = matrix[0].y;
    if (sine != 0.0) {
        // Rounding can push the sine slightly past 1, where asin gives NaN and the quarter turn
        // would go unnoticed; the clamp prevents that. A sine of 1 gives 90 degrees and a quarter
        // turn, while 0.5 gives 30 degrees and falls through to the mirror tests.
        const double angle = std::asin(std::clamp(sine, -1.0, 1.0)) * kDegreesPerRadian;
        if (std::fabs(std::fabs(angle) - 90.0) <= kQuarterTurnToleranceDeg) {
            // A negative angle is an anticlockwise quarter turn of the drawing.
            m_image->RotateQuarter(angle > 0.0);
            // After a quarter turn the diagonal entries are close to zero and their signs may be
            // mere rounding, so the mirror tests must not see them.
            return;
        }
    }
    // A half turn has both diagonal entries at -1, and mirroring in both directions gives just
    // that.
    if (matrix[0].x < 0.0) {
        m_image->MirrorLeftRight();
    }
    if (matrix[1].y < 0.0) {
        m_image->MirrorTopBottom();
    }
}

// Brings the pixels into line with the selection state. False is returned only when the object is
// selected and no document can be reached through the view.
bool kxCadToolpathOutline::Highlight(kxCadView* view)
{
    if ((!IsSelected() && m_highlightState == kPlain) || !m_image) {
        return true;
    }
    kxRasterImage& image = *m_image;
    if (IsSelected()) {
        kxDrawingDocument* document = view != nullptr ? view->GetDrawingDocument() : nullptr;
        if (document == nullptr) {
            return false;
        }
        int handleMode = 0;
        const bool handles = document->IsSelectToolActive(&handleMode) && handleMode != 0;
        const int32_t target = handles ? kHandleMode : kSelected;
        // Draw calls this each time it draws a picture, so pixels already in the wanted tint are
        // not rewritten.
        if (m_highlightState == target) {
            return true;
        }
        for (int y = 0; y < image.Height(); ++y) {
            for (int x = 0; x < image.Width(); ++x) {
                // Recolouring a transparent pixel could make it visible.
                if (image.IsTransparentFromBottom(x, y)) {
                    continue;
                }
                // The tint starts from green, not from the present blue or red, so switching
                // between the two tints does not add up. Grey 100 becomes (100, 100, 140) when
                // selected and (140, 100, 140) in handle mode; grey 230 is raised to 255, not 270.
                // Only a grey picture can be restored this way.
                const uint32_t g = green(image.PixelFromBottom(x, y));
                const uint32_t t = std::min<uint32_t>(g + kTintStep, 255);
                image.SetPixelFromBottom(x, y, target == kSelected ? rgbOf(g, g, t) : rgbOf(t, g, t));
            }
        }
        m_highlightState = target;
        return true;
    }
    // The green channel was never tinted: it gives the grey back exactly.
    for (int y = 0; y < image.Height(); ++y) {
        for (int x = 0; x < image.Width(); ++x) {
            if (!image.IsTransparentFromBottom(x, y)) {
                const uint32_t g = green(image.PixelFromBottom(x, y));
                image.SetPixelFromBottom(x, y, rgbOf(g, g, g));
            }
        }
    }
    m_highlightState = kPlain;
    return true;
}

void kxCadToolpathOutline::Draw(kxCadView* view, const kxCadLayer* layer, const kxCadObject* parent)
{
    if (view == nullptr) {
        return;
    }
    const kxCadObject* outermost = parent != nullptr ? parent : this;
    if (m_image && m_frame) {
        const geBox2& box = m_frame->GetBounds();
        if (!box.IsEmpty()) {
            // World y grows upwards and pixel y downwards, so the upper left pixel corner comes
            // from minX and maxY.
            const gePoint2 upperLeft = view->WorldToPixel({box.minX, box.maxY});
            const gePoint2 lowerRight = view->WorldToPixel({box.maxX, box.minY});
            const int x = int(upperLeft.x);
            const int y = int(upperLeft.y);
            // The tint must be in the pixels before they are drawn.
            Highlight(view);
            // The size is the difference of the truncated corners: edges at 10.7 and 50.2 give x
            // 10 and width 40, so the right edge lands on 50.
            view->DrawPicture(*m_image, x, y, int(lowerRight.x) - x, int(lowerRight.y) - y);
        }
    }
    if (m_showImage && IsSelected() && m_frame) {
        m_frame->SetFlag(kxFlagSelected, true);
        m_frame->Draw(view, layer, outermost);
    }
    // The picture above is drawn whatever m_showImage says; the flag decides whether the group's
    // shapes are left out.
    if (m_image && m_showImage) {
        return;
    }
    kxCadObjectGroup::Draw(view, layer, outermost);
}

void kxCadToolpathOutline::DrawTransformed(kxCadView* view, const geMatrix3& matrix, int32_t colour)
{
    // A selected picture is represented by its frame alone here; in other cases the group's shapes
    // are drawn.
    if (m_image && m_showImage && IsSelected() && m_frame) {
        m_frame->SetFlag(kxFlagSelected, true);
        m_frame->DrawTransformed(view, matrix, colour);
        return;
    }
    kxCadObjectGroup::DrawTransformed(view, matrix, colour);
}

bool kxCadToolpathOutline::HitTest(kxHitTestRequest& request)
{
    // The shapes are tried first, and the picture counts only where they are missed.
    if (kxCadObjectGroup::HitTest(request)) {
        return true;
    }
    return hitsPicture(request);
}

bool kxCadToolpathOutline::hitsPicture(kxHitTestRequest& request)
{
    if (!m_image || !m_frame) {
        return false;
    }
    const geBox2& box = m_frame->GetBounds();
    if (box.IsEmpty()) {
        return false;
    }
    // The picture's right and top borders belong to its last column and row.
    const std::optional<kxPixelPosition> pixel = m_image->PixelAt(box, request.m_point);
    // Transparent pixels do not count as hits, so a click there finds nothing of this picture.
    if (!pixel || m_image->IsTransparentFromBottom(pixel->column, pixel->row)) {
        return false;
    }
    request.m_result = std::make_unique<vCursorHitInfo>(vHitNode, this, request.m_point, 0.0);
    return true;
}

void kxCadToolpathOutline::ComputeBounds()
{
    // The group's bounds have to be computed first, since the frame only extends m_bounds.
    kxCadObjectGroup::ComputeBounds();
    if (m_frame) {
        const geBox2& frame = m_frame->GetBounds();
        if (!frame.IsEmpty()) {
            m_bounds.Extend(frame);
        }
    }
}

void kxCadToolpathOutline::Serialize(Archive& archive)
{
    kxCadObjectGroup::Serialize(archive);
    if (archive.IsStoring()) {
        // The reading half below must take the values in exactly this order: version, count, ids,
        // flag, frame, picture flag, picture, highlight state.
        archive << kArchiveVersion << static_cast<int32_t>(m_toolpathIds.size());
        for (const GUID& id : m_toolpathIds) {
            const auto bytes = id.toBytes();
            archive.Write(bytes.data(), bytes.size());
        }
        archive << m_showImage;
        archive.WriteObject(m_frame.get());
        archive << bool(m_image != nullptr);
        if (m_image) {
            // The picture in the colours it shows now; the state read back
            // with it says how to take the tint off.
            const std::optional<std::vector<uint8_t>> bytes = m_image->Encode(kxRasterImage::kRecordFormatBmp);
            if (!bytes) {
                throwText("failed to allocate memory");
            }
            archive << kxRasterImage::kRecordFormatBmp << static_cast<int32_t>(bytes->size());
            archive.Write(bytes->data(), bytes->size());
        }
        archive << m_highlightState;
        return;
    }

    int32_t version = 0;
    archive >> version;
    if (version < 1 || version > kArchiveVersion) {
        throwWrongVersion(kWhere);
    }
    int32_t count = 0;
    archive >> count;
    if (count < 0) {
        throw ArchiveError("kxCadToolpathOutline: negative toolpath count");
    }
    // The archive must hold all the ids before memory is reserved for them, so a damaged count is
    // caught early. The 64-bit product matters: 200,000,000 ids need 3,200,000,000 bytes, more
    // than an int32_t can hold.
    archive.RequireAvailable(static_cast<uint64_t>(count) * 16);
    std::vector<GUID> ids;
    ids.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        uint8_t bytes[16];
        archive.Read(bytes, sizeof bytes);
        ids.push_back(GUID::fromBytes(bytes));
    }
    bool showImage = true;
    archive >> showImage;
    std::unique_ptr<kxCadContour> frame(archive.ReadOwnedObjectAs<kxCadContour>());
    bool hasPicture = false;
    archive >> hasPicture;
    std::unique_ptr<kxRasterImage> image;
    if (hasPicture) {
        int32_t format = 0;
        int32_t size = 0;
        archive >> format >> size;
        if (size < 0) {
            throwText("failed to allocate memory");
        }
        archive.RequireAvailable(static_cast<uint64_t>(size));
        std::vector<uint8_t> bytes;
        try {
            bytes.resize(static_cast<size_t>(size));
        } catch (const std::bad_alloc&) {
            throwText("failed to allocate memory");
        }
        archive.Read(bytes.data(), bytes.size());
        image = kxRasterImage::Decode(bytes.data(), bytes.size(), format);
        if (!image) {
            throwText("failed to decode bitmap");
        }
        // Transparency is set again after decoding: index 0 with a palette, otherwise pure green.
        if (image->HasPalette()) {
            image->SetTransparentIndex(0);
        } else {
            image->SetTransparentColour(kTransparentGreen);
        }
    }
    int32_t highlight = kPlain;
    // Version 1 records end before this value, and their picture counts as plain.
    if (version >= 2) {
        archive >> highlight;
    }
    // Everything is read into locals first, so an exception above leaves these members as they
    // were, although the group part has already been read.
    m_toolpathIds = std::move(ids);
    m_showImage = showImage;
    m_frame = std::move(frame);
    m_image = std::move(image);
    m_highlightState = highlight;
    OnChanged();
}
