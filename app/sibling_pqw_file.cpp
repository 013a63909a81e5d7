// The photo-carving files (".pqw") of the sibling photo-carving product: one
// V-bit carving toolpath, the photograph and a mask relief of the carved
// area. Every stream is read before anything is added, and every failure
// answers false without a message.

#include <exception>
#include <memory>
#include <vector>

#include <QImage>

#include "app/brantol_cad_doc.h"
#include "app/doc_file_commands.h"
#include "cad/raster_image.h"
#include "core/ss_file.h"
#include "generated/command_ids.h"
#include "generated/string_ids.h"
#include "machining/imported_toolpath.h"
#include "machining/material_block.h"
#include "machining/toolpath.h"
#include "machining/toolpath_manager.h"
#include "platform/archive.h"
#include "platform/message_service.h"
#include "platform/string_table.h"
#include "view3d/drawable_relief.h"

namespace {

struct PqwContents {
    mcMaterialBlock material;
    std::unique_ptr<rlfDrawableRelief> mask;
    std::unique_ptr<kxRasterImage> picture;
    bool hasToolpathData = false;
    std::unique_ptr<mcToolpath> toolpath;
};

bool streamExists(utSSFile& file, const char* name)
{
    OleStreamFile stream;
    return file.OpenStream(name, stream);
}

// The picture by its content (BMP, GIF, JPEG, PNG, TIFF), whatever format
// number the file gives it, as 24-bit colour so that it can be shaded.
std::unique_ptr<kxRasterImage> decodePicture(const std::vector<uint8_t>& bytes)
{
    QImage picture = QImage::fromData(bytes.data(), int(bytes.size()));
    if (picture.isNull()) {
        return nullptr;
    }
    return kxRasterImage::FromImage(picture.convertToFormat(QImage::Format_RGB888));
}

bool readPqw(BrantolCadDoc& doc, utSSFile& file, PqwContents& contents)
{
    if (!file.OpenStorage("LumetraData") || !streamExists(file, "Data")) {
        return false;
    }
    if (!utReadStream(file, "MaterialSize", [&](Archive& archive) { contents.material.Serialize(archive); })) {
        return false;
    }
    if (!doc.CheckImportedMaterial(contents.material)) {
        return false;
    }
    for (const char* name : {"Simulation", "ToolpathParameters", "Tools"}) {
        if (!streamExists(file, name)) {
            return false;
        }
    }
    file.CloseStorage();

    if (!file.OpenStorage("ReliefData") ||
        !utReadStream(file, "ImageRelief",
                    [&](Archive& archive) { contents.mask.reset(archive.ReadOwnedObjectAs<rlfDrawableRelief>()); })) {
        return false;
    }
    file.CloseStorage();

    if (!file.OpenStorage("ImageData")) {
        return false;
    }
    const bool hasImage = utReadStream(file, "Image", [&](Archive& archive) {
        int32_t format = 0;
        int32_t length = 0;
        archive >> format >> length;
        if (length <= 0) {
            return;
        }
        archive.RequireAvailable(uint64_t(length));
        std::vector<uint8_t> bytes(static_cast<size_t>(length));
        archive.Read(bytes.data(), bytes.size());
        contents.picture = decodePicture(bytes);
    });
    if (!hasImage || !contents.picture) {
        return false;
    }
    file.CloseStorage();

    if (file.OpenStorage("ToolpathData")) {
        const bool hasToolpath = utReadStream(file, "Toolpath", [&](Archive& archive) {
            int32_t dropped = 0;
            archive >> dropped;
            contents.toolpath.reset(archive.ReadOwnedObjectAs<mcToolpath>());
        });
        if (!hasToolpath) {
            return false;
        }
        contents.hasToolpathData = true;
        file.CloseStorage();
    }
    return true;
}

}  // namespace

bool BrantolCadDoc::ReadLumetraFile(const std::string& path)
{
    if (path.empty() || FileKindOf(path) != ".pqw") {
        return false;
    }
    utSSFile file;
    if (!file.Open(path, STGM_READ | STGM_SHARE_EXCLUSIVE)) {
        return false;
    }
    PqwContents contents;
    try {
        if (!readPqw(*this, file, contents)) {
            return false;
        }
    } catch (const std::exception&) {
        return false;
    }
    file.Close();

    if (contents.mask) {
        // A mask of another size leaves the picture in its own colours.
        ShadeImageByRelief(contents.picture.get(), contents.mask.get());
        contents.mask.reset();
    }
    // The file's lengths are in its own units: an inch file in a millimetre
    // job comes in 25.4 times larger, as every other reader does it.
    const double factor = mcImportUnitsFactor(utUnitsFromInMM(contents.material.InMM()), utUnitsFromInMM(isMetric()));
    if (contents.toolpath) {
        mcToolpath* toolpath = contents.toolpath.get();
        prepareImportedToolpath(*toolpath, path, kPqwToolpathType, GUID(), factor);
        toolpath->MergeIntoSingleCut();
        if (mcToolpathManager::Global().AddToolpath(std::move(contents.toolpath))) {
            const gePoint3 corner = contents.material.GetMinPoint();
            AddCarvingOutline(toolpath, std::move(contents.picture), {corner.x * factor, corner.y * factor},
                              contents.material.GetWidth() * factor, contents.material.GetHeight() * factor);
            showImportedToolpaths();
        }
    }
    if (!contents.hasToolpathData) {
        showPlainMessage(appString(IDS_FILE_HAS_NO_TOOLPATHS), MB_OK);
    }
    m_host.PostCommand(ID_DISPLAY_2D_VIEW.value);
        m_host.PostCommand(ID_ZOOM_WORKPIECE.value);
    return true;
}
