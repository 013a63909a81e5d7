/*
 * Checks the free functions that fit a toolpath from another file into the current job: the
 * comparison of the two material blocks, the units factor, the new name, the marking parameters
 * and the carving outline output. The block, units and naming checks compare a returned value with
 * a table or a constant. Naming also depends on which toolpaths already exist, so its tests share
 * a fixture whose manager is filled before each call. The last two tests build toolpaths directly
 * and never add them to a manager.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/drawable_list.h"
#include "core/entity_group.h"
#include "core/units.h"
#include "machining/drovia_to_contours.h"
#include "machining/imported_toolpath.h"
#include "machining/job_material.h"
#include "machining/material_block.h"
#include "machining/tool_shapes.h"
#include "machining/toolpath.h"
#include "machining/toolpath_manager.h"
#include "toolpath_fixtures.h"

namespace {

// Only the Z origin, thickness and units vary between blocks; the 100 by 50 size is fixed, so a
// refused check can only come from the Z origin or the thickness.
mcMaterialBlock block(int32_t zOrigin, double thickness, bool inMM = true)
{
    mcMaterialBlock material;
    material.Set(inMM, 100.0, 50.0, thickness, 0, {0.0, 0.0}, zOrigin);
    return material;
}

TEST(ImportedToolpath, MaterialCheck)
{
    struct Case {
        const char* name;
        mcMaterialBlock file;
        mcMaterialBlock job;
        mcImportedMaterialCheck expected;
    };
    // A difference of 0.0005 passes and 0.002 does not, so the tolerance lies between them. Each
    // pair is tried in both orders because the check must use the size of the difference and not
    // its sign.
    const std::vector<Case> cases = {
        {"bed and bed, 19.000 and 19.0005", block(2, 19.0), block(2, 19.0005), mcImportedMaterialCheck::Accepted},
        {"bed and bed, 19.0005 and 19.000", block(2, 19.0005), block(2, 19.0), mcImportedMaterialCheck::Accepted},
        {"bed and bed, 19.000 and 19.002", block(2, 19.0), block(2, 19.002),
         mcImportedMaterialCheck::DifferentThicknesses},
        {"bed and bed, 19.002 and 19.000", block(2, 19.002), block(2, 19.0),
         mcImportedMaterialCheck::DifferentThicknesses},
        {"surface and surface, any thickness", block(0, 5.0), block(0, 30.0), mcImportedMaterialCheck::Accepted},
        {"surface and bed", block(0, 19.0), block(2, 19.0), mcImportedMaterialCheck::DifferentZOrigins},
        {"bed and surface", block(2, 19.0), block(0, 19.0), mcImportedMaterialCheck::DifferentZOrigins},
        // Any mode but 0 counts as the bed, but only mode 2 compares thicknesses.
        {"mode 1 and bed", block(1, 10.0), block(2, 19.0), mcImportedMaterialCheck::Accepted},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mcCheckImportedMaterial(c.file, c.job), c.expected) << c.name;
    }
}

TEST(ImportedToolpath, UnitsFactorTakesTheFileIntoTheJobsUnits)
{
    // Exact comparison is intended: equal units must give precisely 1.0, and mixed units the
    // shared constant itself, with no rounding from a division.
    EXPECT_EQ(mcImportUnitsFactor(utUnits::Millimetres, utUnits::Millimetres), 1.0);
    EXPECT_EQ(mcImportUnitsFactor(utUnits::Inches, utUnits::Inches), 1.0);
    EXPECT_EQ(mcImportUnitsFactor(utUnits::Inches, utUnits::Millimetres), kMmPerInch);
    EXPECT_EQ(mcImportUnitsFactor(utUnits::Millimetres, utUnits::Inches), kInchesPerMm);
}

// Members are destroyed in reverse order, so the manager goes before the drawable list it was
// given, and both go before the job services. Keep the manager declared last.
class ImportedNameTest : public ::testing::Test {
protected:
    ImportedNameTest() { manager.SetDrawableList(&drawables); }

    // Occupies a name in the manager, which takes ownership of the toolpath. A failed ASSERT here
    // leaves only this helper, and the calling test carries on.
    void add(const std::string& name)
    {
        auto toolpath = std::make_unique<mcToolpath>(name, tpfix::endMill(), tpfix::posData(), nullptr);
        ASSERT_TRUE(manager.AddToolpath(std::move(toolpath)));
    }

    mcScopedJobServices job;
    z3kDrawableList drawables;
    mcToolpathManager manager;
};

TEST_F(ImportedNameTest, BaseIsTwelveCharactersOfTheFileAndTheToolpathsFirst)
{
    struct Case {
        const char* path;
        const char* toolpath;
        const char* expected;
    };
    // The extension is cut at the last dot of the file name, so "plaque.v2.pqw" keeps "plaque.v2"
    // and the dot in the folder "/a.b" has no effect. Both slash styles end a folder. Length is
    // counted in characters and not bytes: "Ébénisterie-" is twelve characters although each
    // accented letter takes two bytes in UTF-8. An empty path or toolpath name gives "Error".
    const std::vector<Case> cases = {
        {"/jobs/sign.z3k", "Roughing", "sign - R"},
        {"/jobs/twenty_characters_x.z3k", "Finishing", "twenty_chara - F"},
        {"C:\\Jobs\\Old Sign.Z3N", "Cut Out", "Old Sign - C"},
        {"/a.b/plaque.v2.pqw", "Drovia", "plaque.v2 - D"},
        {"/jobs/Ébénisterie-grande.pqw", "Étape", "Ébénisterie- - É"},
        {"", "Roughing", "Error"},
        {"/jobs/sign.z3k", "", "Error"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mcMakeImportedToolpathName(c.path, c.toolpath, manager), c.expected) << c.path;
    }
}

TEST_F(ImportedNameTest, TakenNamesAreNumberedFromZeroIgnoringCase)
{
    const std::string path = "/jobs/sign.z3k";
    // Differs from the wanted "sign - R" only in case, yet it counts as taken and forces the first
    // number.
    add("SIGN - r");
    EXPECT_EQ(mcMakeImportedToolpathName(path, "Roughing", manager), "sign - R - 0");
    add("sign - R - 0");
    EXPECT_EQ(mcMakeImportedToolpathName(path, "Roughing", manager), "sign - R - 1");
    // With 0 added above, this fills 0 to 97. The function then stops counting and returns the
    // plain base, so its result can match a name already in the manager.
    for (int n = 1; n <= 97; ++n) {
        add("sign - R - " + std::to_string(n));
    }
    EXPECT_EQ(mcMakeImportedToolpathName(path, "Roughing", manager), "sign - R") << "all taken: the base";
}

TEST(ImportedToolpath, ParametersMarkTheToolpathAndKeepAStartDepth)
{
    mcScopedJobServices job;
    mcToolpath plain("a", tpfix::endMill(), tpfix::posData(), nullptr);
    mcSetImportedToolpathParameters(plain, kZ3nToolpathType);
    EXPECT_EQ(plain.GetString("EditingDialog", ""), "uiImportedToolpathForm");
    EXPECT_EQ(plain.GetString("ImportedToolpath", ""), "Z3N_Toolpath");
    EXPECT_TRUE(plain.ParameterExists("StartDepth", utp_Double));
    // The fallback of -1.0 tells a missing parameter from a stored zero: a toolpath without a
    // start depth is given 0.0.
    EXPECT_EQ(plain.GetDouble("StartDepth", -1.0), 0.0);

    mcToolpath deep("b", tpfix::endMill(), tpfix::posData(), nullptr);
    deep.SetDouble("StartDepth", 2.5);
    // Another form's name is put in first to show that the dialog is overwritten, while the start
    // depth of 2.5 is left alone.
    deep.SetString("EditingDialog", "uiProfileMachineForm");
    mcSetImportedToolpathParameters(deep, kPqwToolpathType);
    EXPECT_EQ(deep.GetDouble("StartDepth", -1.0), 2.5);
    EXPECT_EQ(deep.GetString("EditingDialog", ""), "uiImportedToolpathForm");
    EXPECT_EQ(deep.GetString("ImportedToolpath", ""), "PQW_Toolpath");
}

TEST(ImportedToolpath, CarvingOutlineOutputFollowsTheToolAndTheUnits)
{
    mcScopedJobServices job;
    const mcToolData data;
    mcToolpath vbit("v", std::make_unique<mcVBitTool>(90.0, data), tpfix::posData(), nullptr);
    mcToolpath diamond("d", std::make_unique<mcDiamondDragTool>(0.2, 90.0, data), tpfix::posData(), nullptr);
    auto vbitOutput = mcMakeCarvingOutlineOutput(vbit, 0.0, utUnits::Millimetres);
    auto diamondOutput = mcMakeCarvingOutlineOutput(diamond, 0.0, utUnits::Inches);
    EXPECT_FALSE(vbitOutput->polylineMode);
    EXPECT_TRUE(diamondOutput->polylineMode) << "a diamond drag tool sets the option";
}

}  // namespace
