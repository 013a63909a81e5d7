// The move blocks of offset pockets over real inputs, held to fingerprints
// of every byte: ring order, chaining, starts, arc flattening, links and
// ramps all show in them. The numbers were taken from the code as it stood
// before the rings and the move building were made faster, so a change that
// moves any record, however small, fails here. The tools of 4 and 6 mm took
// new numbers when arcs came to be flattened no coarser than 0.01 mm (before,
// at 1 % of the tool's radius, their chords cut into round islands).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "core/contour.h"
#include "core/contour_group.h"
#include "core/contour_operations.h"
#include "machining/job_material.h"
#include "machining/pocket_toolpath.h"
#include "offset/voronoi_driver.h"
#include "pocket_plates.h"
#include "tests/offset/real_shapes.h"
#include "toolpath_fixtures.h"

namespace {

constexpr double kTolerance = 0.01;

std::string fingerprintOf(const std::vector<uint8_t>& block)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (uint8_t byte : block) {
        hash ^= byte;
        hash *= 0x100000001b3ull;
    }
    char text[48];
    std::snprintf(text, sizeof text, "%zu:%016llx", block.size(), static_cast<unsigned long long>(hash));
    return text;
}

std::unique_ptr<vdContour> rectangle(double x0, double y0, double x1, double y1)
{
    return pocket_plates::rectangle(x0, y0, x1, y1, kTolerance);
}

// A plate with round islands of arcs and rectangular ones, as the speed
// measurements pocket it (smaller).
std::unique_ptr<vdContourGroup> plateWithIslands()
{
    return pocket_plates::plateWithIslands({400, 240, 8, 4, 50.0, 60.0, 100.0, 120.0, 20.0, 25.0, 15.0}, kTolerance);
}

// Rings that touch and nest: a disk inside a ring-shaped island inside the
// plate, and an island touching the plate's edge.
std::unique_ptr<vdContourGroup> nestedAndTouching()
{
    auto group = std::make_unique<vdContourGroup>(true);
    group->AddContour(rectangle(0, 0, 160, 100).release());
    group->AddContour(vdCreateCircleContour(50, 50, 30, kTolerance, 0));
    group->AddContour(vdCreateCircleContour(50, 50, 18, kTolerance, 0));
    group->AddContour(vdCreateCircleContour(50, 50, 8, kTolerance, 0));
    group->AddContour(rectangle(110, 0, 140, 40).release());
    return group;
}

std::unique_ptr<vdContourGroup> textLine()
{
    return real_shapes::textGroup("Bold 0&@g", 0.02, 40.0, 50.0, 20);
}

struct BlockCase {
    const char* name;
    std::unique_ptr<vdContourGroup> (*region)();
    double toolDiameter;
    double cutDepth;
    bool ramping;
    const char* fingerprint;
};

void PrintTo(const BlockCase& c, std::ostream* os)
{
    *os << c.name;
}

class PocketBlockFingerprints : public testing::TestWithParam<BlockCase> {
protected:
    mcScopedJobServices job;
};

}  // namespace

TEST_P(PocketBlockFingerprints, EveryByteAsBefore)
{
    const BlockCase& c = GetParam();
    std::unique_ptr<vdContourGroup> region = c.region();
    vdVoronoiDriver driver;
    driver.Setup(region.get(), true, utUnits::Millimetres, false, true, true, nullptr);
    ASSERT_FALSE(driver.IsFailed());
    const mcEndMillTool tool = pocket_plates::endMill(c.toolDiameter, 3.0, 0.4 * c.toolDiameter);
    mcPocketParameterData parameters;
    parameters.toolpathName = "Pocket";
    parameters.cutDepth = c.cutDepth;
    parameters.profilePassType = 2;
    mcRampingData ramping;
    ramping.doRamping = c.ramping;
    ramping.distance = 20.0;
    std::unique_ptr<mcContourGroupToolpath> toolpath =
        CreatePocketToolpath(&driver, &tool, nullptr, parameters, ramping, tpfix::posData(), nullptr);
    ASSERT_NE(toolpath, nullptr);
    EXPECT_EQ(fingerprintOf(toolpath->GetBlock()), c.fingerprint);
}

INSTANTIATE_TEST_SUITE_P(
    RealInputs, PocketBlockFingerprints,
    testing::Values(BlockCase{"PlateWithIslands", plateWithIslands, 6.0, 6.0, false, "1293152:760ae936e375ed27"},
                    BlockCase{"PlateWithIslandsRamped", plateWithIslands, 6.0, 6.0, true, "1333088:060bc0e5d6db5683"},
                    BlockCase{"NestedAndTouching", nestedAndTouching, 4.0, 5.0, true, "216624:6ab5291398c3a010"},
                    BlockCase{"DxfPlate", real_shapes::dxfPlate, 2.0, 2.0, false, "1793696:ad5e6d97f6f5d25f"},
                    BlockCase{"TextLine", textLine, 1.0, 1.0, false, "341128:089191c12bd1992a"}),
    [](const testing::TestParamInfo<BlockCase>& info) { return std::string(info.param.name); });
