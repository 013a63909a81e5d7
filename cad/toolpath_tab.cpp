/*
 * Stores a tab's version record and paints its mark, leaving the position itself, and the point it
 * gives on a contour, to the carriage base class.
 */
#include "cad/toolpath_tab.h"

#include "cad/cad_view.h"
#include "platform/archive.h"

BRANTOL_IMPLEMENT_PERSISTENT(kxToolpathTab, vdContourCarriage, 1)

namespace {
constexpr int kMarkerHalfPixels = 4;
// Windows colour values (0x00BBGGRR).
constexpr int32_t kTabPenColour = 20 | (120 << 8) | (120 << 16);
constexpr int32_t kTabFillColour = 240 | (240 << 8);
constexpr int32_t kBlack = 0;
}  // namespace

void kxToolpathTab::Serialize(Archive& archive)
{
    vdContourCarriage::Serialize(archive);
    if (archive.IsStoring()) {
        archive << int32_t(1);
        return;
    }
    // Version 0 is accepted as well as 1, although only 1 is written. Neither puts data after the
    // number, so nothing more is read.
    int32_t version = 0;
    archive >> version;
    if (version < 0 || version > 1) {
        throwWrongVersion("kxToolpathTab::Serialize");
    }
}

void kxToolpathTab::Draw(const vdContour* contour, kxCadView* view, bool xorMode, bool visible) const
{
    if (!visible || view == nullptr) {
        return;
    }
    const gePoint2 point = GetPoint(contour);
    if (point.IsUnset()) {
        return;
    }
    if (xorMode) {
        view->DrawMarker(point, kMarkerHalfPixels, kTabPenColour, true, std::nullopt);
        return;
    }
    view->DrawMarker(point, kMarkerHalfPixels, kTabPenColour, false, kTabFillColour);
    view->SetPen(kBlack, false);
    const gePoint2 pixel = view->WorldToPixel(point);
    const double x = pixel.x;
    const double y = pixel.y;
    // One unbroken stroke: four pixels along the stem, two to the left, then five back across the
    // bar from x - 2 to x + 3.
    view->DrawPixelPolyline({{x, y + 2}, {x, y - 2}, {x - 2, y - 2}, {x + 3, y - 2}});
}
