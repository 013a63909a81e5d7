// The steps the sibling products' readers share: the material check, the
// toolpath set-up and names, the outline with its picture, and the pictures
// made from reliefs.

#include <algorithm>
#include <cstdio>

#include <QImage>

#include "app/brantol_cad_doc.h"
#include "cad/cad_layer.h"
#include "cad/raster_image.h"
#include "cad/toolpath_outline.h"
#include "core/app_message_box.h"
#include "core/contour_group.h"
#include "core/entity_group.h"
#include "core/matrix3.h"
#include "core/relief.h"
#include "generated/string_ids.h"
#include "machining/drovia_to_contours.h"
#include "machining/imported_toolpath.h"
#include "machining/material_block.h"
#include "machining/toolpath.h"
#include "machining/toolpath_manager.h"
#include "machining/toolpath_output.h"
#include "platform/message_service.h"
#include "platform/string_table.h"
#include "view3d/drawable_relief.h"
#include "view3d/preview_settings.h"

namespace {

// The mark for empty relief cells, with red in the high byte and blue in the low one.
// ReliefToImage writes the same green byte by byte as 0, 255, 0, so the two have to change
// together.
constexpr uint32_t kPureGreen = 0x00FF00;
// The grey levels of a relief picture: 0 (lowest) to 245 (highest).
constexpr double kReliefGreyLevels = 245.0;
// A shaded photograph keeps its pixels between these greys.
constexpr double kShadeGreyLevels = 245.0;
// Added after scaling, so black becomes grey 5 and white 245 + 5 = 250.
constexpr double kShadeGreyFloor = 5.0;

uint32_t grey(int level)
{
    // Clamping before the cast keeps a negative level from wrapping to a huge unsigned value and
    // one above 255 from spilling into the next channel. Level 128 gives 0x808080.
    const auto g = static_cast<uint32_t>(std::clamp(level, 0, 255));
    return (g << 16) | (g << 8) | g;
}

std::string thickness(double value)
{
    // Three decimals are always written, so 12.7 reads "12.700" in the message.
    char text[64];
    std::snprintf(text, sizeof text, "%4.3f", value);
    return text;
}

}  // namespace

// Answers true only when mcCheckImportedMaterial accepts the pair; the two known mismatches each
// show a box with both values, the file's first and the job's second. The readers call it before
// they add anything, so a refusal leaves the design as it was.
bool BrantolCadDoc::CheckImportedMaterial(const mcMaterialBlock& file)
{
    // With no job open the file is compared with a default-constructed block. It is declared
    // outside the conditional because the reference may bind to it and is used in the whole
    // switch.
    mcMaterialBlock none;
    const mcMaterialBlock& job = m_host.job != nullptr ? *m_host.MaterialBlock() : none;
    switch (mcCheckImportedMaterial(file, job)) {
    case mcImportedMaterialCheck::Accepted:
        return true;
    case mcImportedMaterialCheck::DifferentZOrigins: {
        // Mode 0 is worded as the material surface and every other mode as the machine bed.
        auto origin = [](const mcMaterialBlock& block) {
            return appString(block.GetZOriginMode() == 0 ? IDS_Z_ZERO_ON_MATERIAL_SURFACE : IDS_Z_ZERO_ON_MACHINE_BED);
        };
        AppMessageBox(appString(IDS_DIFFERENT_Z_ZERO_ORIGINS, {origin(file), origin(job)}), MB_USERICON);
        return false;
    }
    case mcImportedMaterialCheck::DifferentThicknesses:
        AppMessageBox(appString(IDS_DIFFERENT_MATERIAL_THICKNESSES,
                                {thickness(file.GetThickness()), thickness(job.GetThickness())}),
                      MB_USERICON);
        return false;
    }
    return false;
}

std::string BrantolCadDoc::MakeImportedToolpathName(const std::string& path, const std::string& toolpathName)
{
    return mcMakeImportedToolpathName(path, toolpathName, mcToolpathManager::Global());
}

// Spreads the heights evenly over the greys and paints empty cells in the transparent green. With
// heights from 0 to 490 the step is 2, so a cell at 100 gets grey 50. Null means that there is no
// picture, which addImportOutline accepts.
std::unique_ptr<kxRasterImage> BrantolCadDoc::ReliefToImage(const rlfRelief& relief)
{
    const int columns = relief.Columns();
    const int rows = relief.Rows();
    if (!relief.HasTiles() || columns <= 0 || rows <= 0) {
        return nullptr;
    }
    QImage pixels(columns, rows, QImage::Format_RGB888);
    if (pixels.isNull()) {
        return nullptr;
    }
    float lowest = 0.0f;
    float highest = 0.0f;
    relief.GetHeightRange(lowest, highest);
    // A flat relief (all cells at one height) has no step: every cell is
    // grey 0 rather than a division by zero.
    const double step = highest > lowest ? (double(highest) - double(lowest)) / kReliefGreyLevels : 0.0;
    for (int y = 0; y < rows; ++y) {
        uchar* line = pixels.scanLine(rows - 1 - y);
        for (int x = 0; x < columns; ++x, line += 3) {
            const float height = relief.GetHeightAt(x, y);
            if (rlfRelief::IsEmptyHeight(height)) {
                line[0] = 0;
                line[1] = 255;
                line[2] = 0;
                continue;
            }
            // The division truncates, and the clamp holds the highest cell at 245 should rounding
            // carry it further.
            const int level =
                step > 0.0 ? std::clamp(int((double(height) - double(lowest)) / step), 0, int(kReliefGreyLevels)) : 0;
            line[0] = line[1] = line[2] = uchar(level);
        }
    }
    std::unique_ptr<kxRasterImage> image = kxRasterImage::FromImage(std::move(pixels));
    if (image) {
        // The grey pixels have three equal channels, so none of them can match the green and turn
        // transparent by accident.
        image->SetTransparentIndex(0);
        image->SetTransparentColour(kPureGreen);
    }
    return image;
}

// Changes the picture in place, using the relief purely as a mask: a cell counts as empty or not,
// and its height has no effect. It needs one relief cell per pixel, and any false answer comes
// before the first pixel is touched.
bool BrantolCadDoc::ShadeImageByRelief(kxRasterImage* image, const rlfRelief* relief)
{
    if (image == nullptr || relief == nullptr) {
        return false;
    }
    if (relief->Columns() != image->Width() || relief->Rows() != image->Height() || !relief->HasTiles()) {
        showPlainMessage(appString(IDS_IMAGE_AND_MASK_SIZES_DIFFER), MB_OK);
        return false;
    }
    for (int y = 0; y < image->Height(); ++y) {
        for (int x = 0; x < image->Width(); ++x) {
            if (rlfRelief::IsEmptyHeight(relief->GetHeightAt(x, y))) {
                image->SetPixelFromBottom(x, y, kPureGreen);
                continue;
            }
            const uint32_t rgb = image->PixelFromBottom(x, y);
            // 0.59 green + 0.30 red + 0.11 blue, summed in whole numbers so
            // that white comes to exactly 1 (grey 250), not just below it.
            const uint32_t weighted = 59 * ((rgb >> 8) & 0xFF) + 30 * ((rgb >> 16) & 0xFF) + 11 * (rgb & 0xFF);
            // Dividing by 100 * 255 brings the weighted sum into 0 to 1. Pure red gives 30 * 255 /
            // 25500 = 0.3, then 0.3 * 245 + 5 = 78.5, which is cut to grey 78.
            const double luminance = double(weighted) / (100.0 * 255.0);
            image->SetPixelFromBottom(x, y, grey(int(luminance * kShadeGreyLevels + kShadeGreyFloor)));
        }
    }
    image->SetTransparentIndex(0);
    image->SetTransparentColour(kPureGreen);
    return true;
}

// Scales the boundary from the file's units itself but takes the picture's place and size from the
// relief as they are, so callers must convert the relief to the job's units first. Without a
// boundary there is no outline and the picture is dropped.
kxCadToolpathOutline* BrantolCadDoc::addImportOutline(std::unique_ptr<vdContourGroup> boundary, double factor,
                                                      std::unique_ptr<kxRasterImage> image, const rlfRelief* relief)
{
    if (!boundary) {
        return nullptr;
    }
    if (factor != 1.0) {
        boundary->Transform(geMatrix3::Scaling(factor, factor));
    }
    // The group is released into the call, so boundary is empty from here on. The cast gives null
    // when the added object is no toolpath outline, and the picture is then left out.
    auto* outline = dynamic_cast<kxCadToolpathOutline*>(
        AddContoursToActiveLayer(boundary.release(), true, true, StringId{}, nullptr, true));
    if (outline != nullptr && image && relief != nullptr) {
        outline->SetImage(image, {relief->OriginX(), relief->OriginY()}, relief->Width(), relief->Height(), true);
    }
    return outline;
}

// Must run before the toolpath goes to the manager and before linkToOutline, which stores the id
// set here. A nil groupId leaves the toolpath's group as it was.
void BrantolCadDoc::prepareImportedToolpath(mcToolpath& toolpath, const std::string& path, std::string_view typeText,
                                            const GUID& groupId, double factor)
{
    // A new id replaces the one read from the file, so importing the same file twice does not give
    // two toolpaths one id.
    toolpath.SetId(GUID::create());
    if (!groupId.isNil()) {
        toolpath.SetGroupId(groupId);
    }
    toolpath.SetName(MakeImportedToolpathName(path, toolpath.GetName()));
    mcSetImportedToolpathParameters(toolpath, typeText);
    if (factor != 1.0) {
        toolpath.Scale(factor);
    }
}

// Ties the two together in both directions by id, not by pointer: the toolpath's preview group
// names the outline, and the outline lists the toolpath. Changing either id afterwards would break
// the link.
void BrantolCadDoc::linkToOutline(mcToolpath& toolpath, kxCadToolpathOutline* outline)
{
    if (outline == nullptr) {
        return;
    }
    toolpath.SetPreviewGroup(std::make_unique<veEntityGroup>(std::vector<GUID>{outline->GetId()}));
    outline->AddToolpathId(toolpath.GetId());
}

mcToolpath* BrantolCadDoc::addImportedToolpath(std::unique_ptr<mcToolpath> toolpath, const std::string& path,
                                               std::string_view typeText, const GUID& groupId, double factor,
                                               kxCadToolpathOutline* outline)
{
    if (!toolpath) {
        return nullptr;
    }
    prepareImportedToolpath(*toolpath, path, typeText, groupId, factor);
    // Taken before the move empties the unique pointer, and used only after AddToolpath has
    // reported success. A refused toolpath is never linked, so the outline holds no id of a
    // toolpath that was not added.
    mcToolpath* added = toolpath.get();
    if (!mcToolpathManager::Global().AddToolpath(std::move(toolpath))) {
        return nullptr;
    }
    linkToOutline(*added, outline);
    return added;
}

void BrantolCadDoc::showImportedToolpaths()
{
    // An existing simulation block is kept; Simulate runs only when there is none.
    if (z3kSimulationBlock() == nullptr) {
        Simulate();
    }
    m_host.Show3dView();
}

// Turns what a reader has collected into an outline and a group of toolpaths in the job's units.
// It always answers true: a toolpath the manager refuses is passed over and the rest still go in.
bool BrantolCadDoc::AddImportedToolpaths(const std::string& path, std::unique_ptr<rlfDrawableRelief> relief,
                                         bool fileInMM, std::unique_ptr<vdContourGroup> boundary,
                                         std::vector<std::unique_ptr<mcToolpath>>& toolpaths)
{
    std::unique_ptr<kxRasterImage> image;
    if (relief) {
        float lowest = 0.0f;
        float highest = 0.0f;
        // Has to come before ReliefToImage, so that the outer cells at the lowest height are
        // painted as transparent instead of as grey 0.
        if (relief->GetHeightRange(lowest, highest)) {
            relief->ReplaceOuterRegion(lowest, rlfEmptyHeight);
        }
        image = ReliefToImage(*relief);
    }
    const bool jobInMM = isMetric();
    // The factor is 1 when file and job share a unit, and 25.4 for an inch file in a millimetre
    // job.
    const double factor = mcImportUnitsFactor(utUnitsFromInMM(fileInMM), utUnitsFromInMM(jobInMM));
    if (factor != 1.0 && relief) {
        relief->ConvertUnits(jobInMM);
    }
    // The relief is only lent here for its origin and size, so it may be freed only after this
    // call.
    kxCadToolpathOutline* outline = addImportOutline(std::move(boundary), factor, std::move(image), relief.get());
    relief.reset();
    const GUID groupId = GUID::create();
    if (!toolpaths.empty()) {
        showImportedToolpaths();
    }
    for (std::unique_ptr<mcToolpath>& toolpath : toolpaths) {
        addImportedToolpath(std::move(toolpath), path, kZ3kToolpathType, groupId, factor, outline);
    }
    // The loop has moved every element out, so clearing spares the caller a list of null pointers.
    toolpaths.clear();
    return true;
}

// Runs the toolpath through an output that collects contours, then makes those contours its
// outline. The toolpath must already have its final id and scale, and origin, width and height
// must be in the job's units. If no contours result, it returns without an outline and without a
// message.
void BrantolCadDoc::AddCarvingOutline(mcToolpath* toolpath, std::unique_ptr<kxRasterImage> image,
                                      const gePoint2& origin, double width, double height)
{
    if (toolpath == nullptr) {
        return;
    }
    mcMaterialBlock none;
    const mcMaterialBlock& job = m_host.job != nullptr ? *m_host.MaterialBlock() : none;
    std::unique_ptr<mcDroviaToContours> output =
        mcMakeCarvingOutlineOutput(*toolpath, job.GetSurfaceZ(), utUnitsFromInMM(isMetric()));
    mcToolpathOutputHeader header;
    // The steps depend on each other and run left to right; the first one that fails skips the
    // rest, End included.
    if (!header.SetFromToolpath(*toolpath) || !output->Begin(header, toolpath) || !toolpath->OutputTo(*output, nullptr) ||
        !output->End()) {
        return;
    }
    std::unique_ptr<vdContourGroup> contours = output->TakeContours();
    if (!contours || contours->IsEmpty()) {
        return;
    }
    auto* outline = dynamic_cast<kxCadToolpathOutline*>(
        AddContoursToActiveLayer(contours.release(), true, true, StringId{}, nullptr, true));
    if (outline != nullptr) {
        linkToOutline(*toolpath, outline);
        if (image) {
            outline->SetImage(image, origin, width, height, true);
        }
    }
    m_host.Show3dView();
}
