// Import bitmap for tracing: a picture file placed on the bitmap layer as a
// backdrop to draw over, at its stored resolution, shrunk to fit the
// material and centred on it.

#include <algorithm>
#include <cmath>

#include "app/brantol_app.h"
#include "app/brantol_cad_doc.h"
#include "cad/cad_layer.h"
#include "cad/raster_image.h"
#include "cad/vector_undo_states.h"
#include "core/units.h"
#include "generated/string_ids.h"
#include "platform/file_dialogs.h"
#include "platform/message_service.h"
#include "platform/string_table.h"

namespace {

// The resolution a picture that stores none is taken at, in dots per inch.
constexpr int kDefaultPictureDpi = 300;

}  // namespace

std::function<kxCadObject*(std::unique_ptr<kxRasterImage> image, const gePoint2& corner, double width,
                           double height)>
    BrantolCadDoc::makeBitmapHook;

BrantolCadDoc::BitmapPlacement BrantolCadDoc::PlaceImportedBitmap(int pixelsX, int pixelsY, int dpiX, int dpiY,
                                                                  bool metric, const geBox2& material)
{
    int dpi = (dpiX + dpiY) / 2;
    if (dpi < 1) {
        dpi = kDefaultPictureDpi;
    }
    const double pixel = (metric ? kMmPerInch : 1.0) / dpi;
    BitmapPlacement placement;
    placement.width = pixelsX * pixel;
    placement.height = pixelsY * pixel;
    if (material.IsEmpty()) {
        // Nothing to fit or centre on: the picture keeps its size and sits
        // on the origin rather than shrinking to nothing.
        placement.corner = {0.0, 0.0};
        return placement;
    }
    double scaleX = 1.0;
    double scaleY = 1.0;
    if (material.Width() < placement.width) {
        scaleX = material.Width() / placement.width;
    }
    if (material.Height() < placement.height) {
        scaleY = material.Height() / placement.height;
    }
    const double scale = std::min(scaleX, scaleY);
    placement.width *= scale;
    placement.height *= scale;
    placement.corner = {(material.minX + material.maxX) / 2.0 - placement.width / 2.0,
                        (material.minY + material.maxY) / 2.0 - placement.height / 2.0};
    return placement;
}

void BrantolCadDoc::OnImportBitmap()
{
    if (!makeBitmapHook) {
        return;
    }
    kxCadLayer* layer = m_layers.GetBitmapLayer();
    if (layer == nullptr) {
        return;
    }
    if (!layer->IsVisible()) {
        layer->SetVisible(true);
        layer->NotifyChanged();
    }
    FileDialogRequest request;
    request.filter = QtFileFilter(appString(IDS_IMPORT_IMAGE_FILTER));
    const std::optional<std::string> path = utGetOpenFileName(request);
    if (!path) {
        return;
    }
    // As the file stores it: a palette picture keeps its palette, and the
    // resolution is the one its header gives (0 when it gives none).
    std::unique_ptr<kxRasterImage> image = kxRasterImage::LoadPicture(*path);
    if (!image) {
        showPlainMessage(appString(IDS_IMAGE_LOAD_FAILED));
        return;
    }
    const BitmapPlacement placement =
        PlaceImportedBitmap(image->Width(), image->Height(), image->DpiX(), image->DpiY(), isMetric(), GetMaterialBox());
    kxCadObject* bitmap = makeBitmapHook(std::move(image), placement.corner, placement.width, placement.height);
    if (bitmap == nullptr) {
        return;
    }
    layer->AddObject(bitmap);
    // Marks the design modified like every recorded change.
    AddUndoState(std::make_unique<umVectorCreateState>(IDS_UNDO_IMPORT_IMAGE, bitmap));
    InvalidateFirstView();
}
