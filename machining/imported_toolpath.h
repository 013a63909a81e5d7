#pragma once
// What every import of a sibling product's toolpaths shares, and what the
// imported-toolpath form needs to know of such a toolpath: the check that
// the file's material suits the job, the units factor, the names given to
// imported toolpaths, the parameters that mark them as imported, and the
// output that turns a V-bit carving back into its outline.
//
// The application's readers (the ".z3k", ".z3n" and ".pqw" files) call
// these through BrantolCadDoc; nothing here shows a message.

#include <memory>
#include <string>
#include <string_view>

#include "core/units.h"

class mcDroviaToContours;
class mcMaterialBlock;
class mcToolpath;
class mcToolpathManager;

// The form that edits every imported toolpath (its "EditingDialog").
inline constexpr std::string_view kImportedToolpathFormClass = "uiImportedToolpathForm";
// The type texts the readers give in "ImportedToolpath".
inline constexpr std::string_view kZ3kToolpathType = "Z3?_Toolpath";
inline constexpr std::string_view kZ3nToolpathType = "Z3N_Toolpath";
inline constexpr std::string_view kPqwToolpathType = "PQW_Toolpath";

// Thicknesses of two bed-zeroed blocks closer than this count as equal, in
// the blocks' own units.
inline constexpr double kImportedThicknessTolerance = 0.001;

enum class mcImportedMaterialCheck {
    Accepted,
    // The file's Z zero is on the material surface and the job's on the
    // bed, or the other way round.
    DifferentZOrigins,
    // Both Z zeros are on the bed but the thicknesses differ by more than
    // kImportedThicknessTolerance.
    DifferentThicknesses,
};

// Z origin mode 0 is the material surface; any other mode counts as the
// machine bed, but only two blocks of mode 2 compare their thicknesses.
mcImportedMaterialCheck mcCheckImportedMaterial(const mcMaterialBlock& file, const mcMaterialBlock& job);

// What a length of the file is multiplied by to be in the job's units: 1
// for the same units, 25.4 for an inch file in a millimetre job, 1 / 25.4
// the other way.
double mcImportUnitsFactor(utUnits fileUnits, utUnits jobUnits);

// The name of an imported toolpath: the file name without folder and
// extension, cut to its first 12 characters, " - " and the first character
// of the toolpath's own name. When a toolpath of the manager bears it
// (letter case ignored) " - 0", " - 1" ... " - 97" follow, the first free
// one; the plain base when all are taken. "Error" for an empty path or name.
std::string mcMakeImportedToolpathName(const std::string& path, const std::string& toolpathName,
                                       const mcToolpathManager& manager);

// Marks the toolpath as imported: "EditingDialog" names the imported-toolpath
// form, "ImportedToolpath" the reader's type text, and "StartDepth" becomes
// 0.0 unless the toolpath has that double already.
void mcSetImportedToolpathParameters(mcToolpath& toolpath, std::string_view typeText);

// The output that gives a photo-carving toolpath its outline: the bounding
// rectangle of its cutting moves below surfaceZ, at the tolerance of the
// job's units (0.01 mm or 0.001 inch); a diamond drag tool (no width of
// its own) follows its strokes as lines.
std::unique_ptr<mcDroviaToContours> mcMakeCarvingOutlineOutput(const mcToolpath& toolpath, double surfaceZ,
                                                               utUnits jobUnits);
