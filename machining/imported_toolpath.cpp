/*
 * Stateless helpers for bringing a toolpath from another file into the job. Two of them compare
 * the file's material and units with the job's, one builds a name, one stamps parameters on the
 * toolpath and one sets up the converter that turns a carving into contours. They do not call one
 * another, so the order of the steps, and what to do after a refused material, is left to the
 * caller.
 */
#include "machining/imported_toolpath.h"

#include <cmath>
#include <filesystem>

#include "core/parameter_list.h"
#include "core/units.h"
#include "machining/drovia_to_contours.h"
#include "machining/material_block.h"
#include "machining/tool.h"
#include "machining/toolpath.h"
#include "machining/toolpath_manager.h"

namespace {

// Numbered names stop here, as the toolpath forms' numbering does.
constexpr int kLastImportNumber = 97;
constexpr size_t kBaseCharacters = 12;
// The Z origin mode of a block zeroed on the machine bed.
constexpr int32_t kZOnBed = 2;

// The byte length of the first count characters of a UTF-8 text.
size_t utf8Prefix(const std::string& text, size_t count)
{
    size_t at = 0;
    // Each pass takes one lead byte and then its continuation bytes (10xxxxxx), so a cut cannot
    // split a character. For "é1" and a count of 1 the result is 2 bytes. It is at most
    // text.size(), so a resize to it can only shorten.
    for (size_t taken = 0; at < text.size() && taken < count; ++taken) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) {
            ++at;
        }
    }
    return at;
}

}  // namespace

mcImportedMaterialCheck mcCheckImportedMaterial(const mcMaterialBlock& file, const mcMaterialBlock& job)
{
    const bool fileOnSurface = file.GetZOriginMode() == 0;
    const bool jobOnSurface = job.GetZOriginMode() == 0;
    if (fileOnSurface != jobOnSurface) {
        return mcImportedMaterialCheck::DifferentZOrigins;
    }
    if (file.GetZOriginMode() == kZOnBed && job.GetZOriginMode() == kZOnBed &&
        std::fabs(file.GetThickness() - job.GetThickness()) > kImportedThicknessTolerance) {
        return mcImportedMaterialCheck::DifferentThicknesses;
    }
    return mcImportedMaterialCheck::Accepted;
}

double mcImportUnitsFactor(utUnits fileUnits, utUnits jobUnits)
{
    if (fileUnits == jobUnits) {
        return 1.0;
    }
    // The units differ here, so the file's side alone decides: 50.8 mm in an inch job becomes 2.0.
    return utInMM(fileUnits) ? kInchesPerMm : kMmPerInch;
}

std::string mcMakeImportedToolpathName(const std::string& path, const std::string& toolpathName,
                                       const mcToolpathManager& manager)
{
    if (path.empty() || toolpathName.empty()) {
        return "Error";
    }
    // Windows paths from older files use backslashes.
    std::string fileName = path;
    // On POSIX systems std::filesystem::path takes a backslash for an ordinary character, so the
    // folder is cut off by hand before stem() is used.
    const size_t slash = fileName.find_last_of("/\\");
    if (slash != std::string::npos) {
        fileName.erase(0, slash + 1);
    }
    fileName = std::filesystem::path(fileName).stem().string();
    fileName.resize(utf8Prefix(fileName, kBaseCharacters));
    // "LongFileName01.z3k" with a toolpath named "Pocket" gives "LongFileName - P".
    const std::string base = fileName + " - " + toolpathName.substr(0, utf8Prefix(toolpathName, 1));
    if (!manager.NameExists(base)) {
        return base;
    }
    // If all 98 numbered names are taken the loop falls through to a name already in use, so the
    // result is not guaranteed to be unique.
    for (int number = 0; number <= kLastImportNumber; ++number) {
        std::string numbered = base + " - " + std::to_string(number);
        if (!manager.NameExists(numbered)) {
            return numbered;
        }
    }
    return base;
}

void mcSetImportedToolpathParameters(mcToolpath& toolpath, std::string_view typeText)
{
    // The same text as uiImportedToolpathForm::kClassName, which the form writes again on Apply;
    // the two have to change together.
    toolpath.SetString("EditingDialog", kImportedToolpathFormClass);
    toolpath.SetString("ImportedToolpath", typeText);
    if (!toolpath.ParameterExists("StartDepth", utp_Double)) {
        toolpath.SetDouble("StartDepth", 0.0);
    }
}

std::unique_ptr<mcDroviaToContours> mcMakeCarvingOutlineOutput(const mcToolpath& toolpath, double surfaceZ,
                                                               utUnits jobUnits)
{
    auto output =
        std::make_unique<mcDroviaToContours>(toolpath, surfaceZ, utInMM(jobUnits) ? 0.01 : 0.001, false, true);
    const mcTool* tool = toolpath.GetTool();
    // A toolpath without a tool leaves polylineMode false.
    output->polylineMode = tool != nullptr && tool->GetType() == mcToolDiamondDrag;
    return output;
}
