// The toolpath files (".z3n") of the sibling toolpath products.
//
// Every stream is read before anything is added to the design: a file that
// fails part-way adds nothing (the design never holds half a file while
// Import says it failed).

#include <cmath>
#include <exception>
#include <memory>
#include <new>
#include <vector>

#include "app/brantol_cad_doc.h"
#include "app/doc_file_commands.h"
#include "app/sibling_z3n_file.h"
#include "cad/raster_image.h"
#include "cad/toolpath_outline.h"
#include "core/contour_group.h"
#include "core/ss_file.h"
#include "generated/command_ids.h"
#include "generated/string_ids.h"
#include "machining/imported_toolpath.h"
#include "machining/material_block.h"
#include "machining/toolpath.h"
#include "platform/archive.h"
#include "platform/message_service.h"
#include "platform/string_table.h"
#include "view3d/drawable_relief.h"

namespace {

// What a toolpath file holds, read in full before any of it is added.
struct Z3nContents {
    mcMaterialBlock material;
    // ReadZ3x_file sets this to the job's unit before reading, so a file without "VersionData" is
    // taken to be in the job's units and is not scaled.
    bool fileInMM = true;
    // Stays null when the version data is absent or describes no usable grid; "ReliefData" is then
    // skipped.
    std::unique_ptr<rlfDrawableRelief> relief;
    std::unique_ptr<vdContourGroup> boundary;
    // Tells a file that has the toolpath storage, even with a count of 0, from one that lacks it.
    bool hasToolpathData = false;
    std::vector<std::unique_ptr<mcToolpath>> toolpaths;
};

// Reads every stream; false (nothing to add) on the first failure.
bool readZ3n(BrantolCadDoc& doc, utSSFile& file, Z3nContents& contents)
{
    // The only storage that must be present; each of the later ones may be absent, but one that is
    // opened must read completely.
    if (!file.OpenStorage("PositionData")) {
        return false;
    }
    const bool hasPosition = utReadStream(file, "Position", [&](Archive& archive) {
        int32_t version = 0;
        archive >> version;
        if (version != 1) {
            // The exception leaves all the nested reading at once and is caught in ReadZ3x_file,
            // which answers false.
            throw TextException("BrantolCadDoc::ReadZ3x_file - wrong position version");
        }
        contents.material.Serialize(archive);
        uint8_t droppedByte = 0;
        double droppedDouble = 0.0;
        archive >> droppedByte >> droppedDouble;
    });
    // Checked as soon as the material is known, so an unsuitable file is refused before its larger
    // streams are read.
    if (!hasPosition || !doc.CheckImportedMaterial(contents.material)) {
        return false;
    }
    file.CloseStorage();

    if (file.OpenStorage("VersionData")) {
        int32_t layout = 0;
        bool fileInMM = true;
        const bool hasVersion = utReadStream(file, "Version", [&](Archive& archive) {
            contents.relief = DroviaWizardDoc::SerializeVersionInfo(archive, layout, fileInMM);
        });
        if (!hasVersion) {
            return false;
        }
        contents.fileInMM = fileInMM;
        file.CloseStorage();
    }

    // The heights can be loaded only into a relief whose grid size is known, and that comes from
    // the version data.
    if (contents.relief && file.OpenStorage("ReliefData")) {
        // Separates a stream that is merely present from one whose heights were loaded; a negative
        // length leaves it false.
        bool loaded = false;
        const bool hasView = utReadStream(file, "ViewData", [&](Archive& archive) {
            int32_t length = 0;
            archive >> length;
            if (length < 0) {
                return;
            }
            // The length comes from the file, so it is held against what the archive still has
            // before memory is allocated for it.
            archive.RequireAvailable(uint64_t(length));
            std::vector<uint8_t> block(static_cast<size_t>(length));
            archive.Read(block.data(), block.size());
            // A centred relief's block (layout 0) is stored scrambled by a
            // routine we do not have; it is inflated as it is, and one that
            // does not inflate fails the read.
            loaded = contents.relief->LoadHeights(block.data(), block.size());
        });
        if (!hasView || !loaded) {
            return false;
        }
        file.CloseStorage();
    }

    if (file.OpenStorage("VectorData")) {
        const bool hasBoundary = utReadStream(file, "Boundary", [&](Archive& archive) {
            int32_t version = 0;
            archive >> version;
            if (version != 1) {
                throw TextException("BrantolCadDoc::ReadZ3x_file - wrong vector version");
            }
            contents.boundary.reset(archive.ReadOwnedObjectAs<vdContourGroup>());
        });
        if (!hasBoundary) {
            return false;
        }
        file.CloseStorage();
    }

    if (file.OpenStorage("ToolpathData")) {
        // Stays false when the count is negative, which fails the read, while a count of 0 is
        // valid and gives an empty list.
        bool countRead = false;
        const bool hasToolpaths = utReadStream(file, "Toolpath", [&](Archive& archive) {
            int32_t count = 0;
            archive >> count;
            if (count < 0) {
                return;
            }
            // Each object takes at least its two-byte tag.
            archive.RequireAvailable(uint64_t(count) * 2);
            for (int32_t i = 0; i < count; ++i) {
                std::unique_ptr<mcToolpath> toolpath(archive.ReadOwnedObjectAs<mcToolpath>());
                // Null entries are dropped, so the list can be shorter than the stored count.
                if (toolpath) {
                    contents.toolpaths.push_back(std::move(toolpath));
                }
            }
            countRead = true;
        });
        if (!hasToolpaths || !countRead) {
            return false;
        }
        contents.hasToolpathData = true;
        file.CloseStorage();
    }
    return true;
}

}  // namespace

// Reads the grid's description and returns a relief of that size with its origin set; readZ3n
// loads the heights later. Null means that the grid is unusable, not that the read failed:
// layoutFlag and fileInMM are set even then. A version above 1 throws.
std::unique_ptr<rlfDrawableRelief> DroviaWizardDoc::SerializeVersionInfo(Archive& archive, int32_t& layoutFlag,
                                                                         bool& fileInMM)
{
    int32_t version = 0;
    archive >> version;
    if (version > 1) {
        throw TextException("DroviaWizardDoc::SerializeVersionInfo - wrong version");
    }
    // The archive is read in sequence, so unused values must still be read with the right type and
    // order, or every later field would be taken from the wrong bytes.
    std::string dropped;
    int32_t droppedInt = 0;
    uint8_t droppedByte = 0;
    archive >> dropped >> droppedInt >> droppedInt >> dropped >> dropped >> droppedByte;
    archive >> layoutFlag >> droppedInt >> droppedInt;
    int32_t columns = 0;
    int32_t rows = 0;
    int32_t units = 0;
    float width = 0.0f;
    float height = 0.0f;
    float originX = 0.0f;
    float originY = 0.0f;
    float originZ = 0.0f;
    archive >> columns >> rows >> units >> width >> height >> originX >> originY >> originZ;
    // 0 and negative numbers mean millimetres; 1, for example, makes this false.
    fileInMM = units <= 0;
    const bool finite = std::isfinite(width) && std::isfinite(height) && std::isfinite(originX) &&
                        std::isfinite(originY) && std::isfinite(originZ);
    // The product is formed in 64 bits because 70000 by 70000 is 4,900,000,000, more than 32 bits
    // hold. The tests for less than 1 come first, since two negative sizes would give a positive
    // product.
    if (!finite || columns < 1 || rows < 1 || int64_t(columns) * int64_t(rows) > kMaxReliefCells) {
        return nullptr;
    }
    auto relief = std::make_unique<rlfDrawableRelief>(columns, rows, width, height);
    if (!relief->HasTiles()) {
        return nullptr;
    }
    // Layout 0 centres the relief and ignores the stored origin: 200 by 100 starts at (-100, -50,
    // 0).
    if (layoutFlag == 0) {
        relief->SetOrigin(-width / 2.0f, -height / 2.0f, 0.0f);
    } else {
        relief->SetOrigin(originX, originY, originZ);
    }
    return relief;
}

// Collects the file's contents first, then adds the outline and after it the toolpaths that link
// to it. True means that the file was read, even if it had no toolpaths or the manager refused
// some.
bool BrantolCadDoc::ReadZ3x_file(const std::string& path)
{
    if (path.empty() || FileKindOf(path) != ".z3n") {
        return false;
    }
    utSSFile file;
    if (!file.Open(path, STGM_READ | STGM_SHARE_EXCLUSIVE)) {
        return false;
    }
    Z3nContents contents;
    contents.fileInMM = isMetric();
    try {
        if (!readZ3n(*this, file, contents)) {
            return false;
        }
    } catch (const std::exception&) {
        // Wrong versions, damaged archives and allocation failures alike.
        return false;
    }
    file.Close();

    std::unique_ptr<kxRasterImage> image;
    if (contents.relief) {
        // Outer cells at height 0 become empty before the picture is made, so they come out
        // transparent in it.
        contents.relief->ReplaceOuterRegion(0.0f, rlfEmptyHeight);
        image = ReliefToImage(*contents.relief);
    }
    const bool jobInMM = isMetric();
    const double factor = mcImportUnitsFactor(utUnitsFromInMM(contents.fileInMM), utUnitsFromInMM(jobInMM));
    // Must come before addImportOutline, which scales the boundary by the factor but uses the
    // relief's origin and size unchanged.
    if (factor != 1.0 && contents.relief) {
        contents.relief->ConvertUnits(jobInMM);
    }
    kxCadToolpathOutline* outline =
        addImportOutline(std::move(contents.boundary), factor, std::move(image), contents.relief.get());
    contents.relief.reset();
    if (contents.hasToolpathData) {
        // One id for the whole file, so all its toolpaths land in the same group.
        const GUID groupId = GUID::create();
        for (std::unique_ptr<mcToolpath>& toolpath : contents.toolpaths) {
            addImportedToolpath(std::move(toolpath), path, kZ3nToolpathType, groupId, factor, outline);
        }
        showImportedToolpaths();
    } else {
        // The outline and its picture have been added by now and stay in the design; the message
        // tells only of the missing toolpaths.
        showPlainMessage(appString(IDS_FILE_HAS_NO_TOOLPATHS), MB_OK);
    }
    // Posted after showImportedToolpaths has asked for the 3D view, with the change to the 2D view
    // ahead of the zoom.
    m_host.PostCommand(ID_DISPLAY_2D_VIEW.value);
        m_host.PostCommand(ID_ZOOM_WORKPIECE.value);
    return true;
}
