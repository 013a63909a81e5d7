// Toolpaths judged against the exact drawing they were made from: walked
// move by move with the tool's disc (a V-bit's cone at its depth), no cut
// enters the part, an island or a pocket's wall by more than the contour
// tolerance, and a pocket leaves nothing uncut that the tool fits in. The
// drawings are real: text in two fonts, a plate with holes and a slot the
// tool's width, islands touching and apart, tangent arcs, a circle drawn
// twice; the toolpaths every profile, pocket and drilling kind.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "core/contour_group.h"
#include "core/entity_group.h"
#include "exact_drawing.h"
#include "machining/composite_toolpath.h"
#include "machining/drilling_toolpath_builder.h"
#include "machining/job_material.h"
#include "machining/pocket_toolpath_builder.h"
#include "machining/profile_toolpath_builder.h"
#include "machining/tool_shapes.h"
#include "safety_build.h"
#include "safety_drawings.h"
#include "support/tool_builders.h"
#include "toolpath_fixtures.h"

namespace {

namespace sd = safety_drawings;
using namespace toolpath_safety;

// The floor is sampled this far apart, and counts as reachable where the
// tool's disc clears the walls by the margin (the raster's walls are
// flattened at ten times the contour tolerance).
constexpr double kFloorStepMm = 0.5;
constexpr double kFloorMarginMm = 0.15;

std::vector<Job> jobs()
{
    using K = Kind;
    return {
        {"PlateOutsideTabs", sd::plate, K::ProfileOutside, endMill6, true},
        {"PlateOutside3dTabsAndRamps", sd::plate, K::ProfileOutside, endMill6, true, true, true},
        {"PlateOutsideVBit", sd::plate, K::ProfileOutside, vBit90},
        {"PlateOnTheLine", sd::plate, K::ProfileOn, endMill6},
        {"PlateRasterPocket", sd::plate, K::PocketRaster, endMill6},
        {"HolesInsideTabsAndRamps", sd::plateHoles, K::ProfileInside, endMill6, true, false, true},
        {"HolesOffsetPocket", sd::plateHoles, K::PocketOffset, endMill6},
        {"HolesRasterPocket", sd::plateHoles, K::PocketRaster, endMill6},
        {"HolesDrilled", sd::plateHoles, K::Drilling, endMill6},
        {"IslandsOffsetPocket", sd::islands, K::PocketOffset, endMill6},
        {"IslandsRasterPocket", sd::islands, K::PocketRaster, endMill6},
        {"TangentArcsOutside", sd::tangentArcs, K::ProfileOutside, endMill6, true},
        {"TangentArcsInsideRamps", sd::tangentArcs, K::ProfileInside, endMill6, false, false, true},
        {"TangentArcsOnTheLine", sd::tangentArcs, K::ProfileOn, endMill6},
        {"TangentArcsOffsetPocket", sd::tangentArcs, K::PocketOffset, endMill6},
        {"TextOutside", sd::text, K::ProfileOutside, endMill2, true},
        {"TextOutsideVBit", sd::text, K::ProfileOutside, vBit90},
        {"TextOffsetPocket", sd::text, K::PocketOffset, endMill2},
        {"TextRasterPocket", sd::text, K::PocketRaster, endMill2},
        {"CircleTwiceOutside", sd::circleTwice, K::ProfileOutside, endMill6, false, false, false, sd::circleOnce},
        {"CircleTwiceOffsetPocket", sd::circleTwice, K::PocketOffset, endMill6, false, false, false, sd::circleOnce},
    };
}

class ToolpathSafety : public testing::TestWithParam<Job> {};

}  // namespace

TEST_P(ToolpathSafety, NoCutEntersThePartAndThePocketIsCleared)
{
    const Job& job = GetParam();
    std::unique_ptr<vdContourGroup> contours = job.drawing();
    const std::unique_ptr<vdContourGroup> part = job.part ? job.part() : job.drawing();
    const std::unique_ptr<mcTool> tool = job.tool();
    SafetyBuild build;
    const std::unique_ptr<mcToolpath> toolpath = build.Build(job, *contours, *tool);
    ASSERT_NE(toolpath, nullptr) << "no toolpath";

    const exact::Drawing drawing(*part);
    ASSERT_TRUE(drawing.JudgesEverySpan()) << "the judge takes lines and arcs only";
    const exact::Entry entry = exact::DeepestEntry(*toolpath, *tool, drawing, materialOf(job.kind));
    ASSERT_GT(entry.depth, -1e300) << "no cut below the top";
    EXPECT_LE(entry.depth, kContourToleranceMm + kFloatSlackMm) << "deepest entry at " << entry.where;

    if (job.kind == Kind::PocketOffset || job.kind == Kind::PocketRaster) {
        const std::vector<gePoint2> uncut =
            exact::UncutFloor(*toolpath, tool->GetSizeInUnits(utUnits::Millimetres), -kCutDepthMm, drawing,
                              kFloorStepMm, kFloorMarginMm);
        EXPECT_TRUE(uncut.empty()) << uncut.size() << " floor points the tool fits over are uncut, the first at ("
                                   << uncut.front().x << ", " << uncut.front().y << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Drawings, ToolpathSafety, testing::ValuesIn(jobs()),
                         [](const testing::TestParamInfo<Job>& info) { return info.param.name; });

namespace {

// One toolpath of a job on a drawing, judged for its deepest entry.
struct Judged {
    std::unique_ptr<mcToolpath> toolpath;
    exact::Entry entry;
};

Judged buildAndJudge(const Job& job)
{
    std::unique_ptr<vdContourGroup> contours = job.drawing();
    const std::unique_ptr<vdContourGroup> part = job.drawing();
    const std::unique_ptr<mcTool> tool = job.tool();
    SafetyBuild build;
    Judged judged;
    judged.toolpath = build.Build(job, *contours, *tool);
    if (judged.toolpath) {
        const exact::Drawing drawing(*part);
        EXPECT_TRUE(drawing.JudgesEverySpan()) << "the judge takes lines and arcs only";
        judged.entry = exact::DeepestEntry(*judged.toolpath, *tool, drawing, materialOf(job.kind));
    }
    return judged;
}

// Holding tabs over the arcs of a round part: the tab lines that stand for
// the arc in every pass are as fine as the cut, not as coarse as the offset.
class TabsOnArcs : public testing::TestWithParam<Job> {};

std::unique_ptr<vdContourGroup> roundPart() { return sd::groupOf(sd::circle(100, 100, 30)); }

}  // namespace

TEST_P(TabsOnArcs, KeepOffThePart)
{
    const Judged judged = buildAndJudge(GetParam());
    ASSERT_NE(judged.toolpath, nullptr);
    EXPECT_LE(judged.entry.depth, kContourToleranceMm + kFloatSlackMm) << judged.entry.where;
    // The tabs are there: the last pass (Z -6) rises over them towards the
    // tab's top (Z -4), above the pass before (Z -3) nowhere.
    int overTabs = 0;
    std::vector<exact::Cut> cuts;
    exact::appendCuts(*judged.toolpath, cuts);
    for (const exact::Cut& cut : cuts) {
        const double z = std::max(cut.from.z, cut.to.z);
        overTabs += z > -kCutDepthMm + 1e-3 && z < -3.0 - 1e-3 ? 1 : 0;
    }
    EXPECT_GT(overTabs, 0);
}

INSTANTIATE_TEST_SUITE_P(Tabs, TabsOnArcs,
                         testing::Values(Job{"Plain", roundPart, Kind::ProfileOutside, endMill6, true, false},
                                         Job{"Sloped", roundPart, Kind::ProfileOutside, endMill6, true, true}),
                         [](const testing::TestParamInfo<Job>& info) { return info.param.name; });

namespace {

// Pockets round islands, round and square, touching the wall and apart.
class PocketIslands : public testing::TestWithParam<Job> {};

std::unique_ptr<vdContourGroup> roundIslandApart()
{
    return sd::groupOf(sd::rectangle(0, 0, 80, 60), sd::circle(40, 30, 10));
}
std::unique_ptr<vdContourGroup> roundIslandTouching()
{
    return sd::groupOf(sd::rectangle(0, 0, 80, 60), sd::circle(40, 50, 10));
}
std::unique_ptr<vdContourGroup> squareIsland()
{
    return sd::groupOf(sd::rectangle(0, 0, 80, 60), sd::rectangle(30, 20, 50, 40));
}

}  // namespace

TEST_P(PocketIslands, KeepOffTheIslands)
{
    const Judged judged = buildAndJudge(GetParam());
    ASSERT_NE(judged.toolpath, nullptr);
    EXPECT_LE(judged.entry.depth, kContourToleranceMm + kFloatSlackMm) << judged.entry.where;
}

INSTANTIATE_TEST_SUITE_P(
    Islands, PocketIslands,
    testing::Values(Job{"RasterRoundApart", roundIslandApart, Kind::PocketRaster, endMill6},
                    Job{"RasterRoundTouching", roundIslandTouching, Kind::PocketRaster, endMill6},
                    Job{"RasterSquare", squareIsland, Kind::PocketRaster, endMill6},
                    Job{"OffsetRoundApart", roundIslandApart, Kind::PocketOffset, endMill6},
                    Job{"OffsetRoundTouching", roundIslandTouching, Kind::PocketOffset, endMill6},
                    Job{"OffsetSquare", squareIsland, Kind::PocketOffset, endMill6}),
    [](const testing::TestParamInfo<Job>& info) { return info.param.name; });

namespace {

// A groove drawn exactly the tool's width, from x 20 to 60 along y 30: cut
// along its centre line in one pass at the full depth.
class GrooveTheToolsWidth : public testing::TestWithParam<Job> {};

std::unique_ptr<vdContourGroup> roundEndedGroove() { return sd::groupOf(sd::slot(20, 60, 30, 6.0)); }
std::unique_ptr<vdContourGroup> squareGroove() { return sd::groupOf(sd::rectangle(17, 27, 63, 33)); }

}  // namespace

TEST_P(GrooveTheToolsWidth, IsCutAlongItsCentreLine)
{
    const Judged judged = buildAndJudge(GetParam());
    ASSERT_NE(judged.toolpath, nullptr) << "the groove gives no toolpath";
    EXPECT_LE(judged.entry.depth, kContourToleranceMm + kFloatSlackMm) << judged.entry.where;
    std::vector<exact::Cut> cuts;
    exact::appendCuts(*judged.toolpath, cuts);
    double fromX = 1e300, toX = -1e300;
    for (const exact::Cut& cut : cuts) {
        if (std::fabs(cut.from.z + kCutDepthMm) > 1e-3 || std::fabs(cut.to.z + kCutDepthMm) > 1e-3)
            continue;
        for (const gePoint3& p : {cut.from, cut.to}) {
            EXPECT_NEAR(p.y, 30.0, kContourToleranceMm);
            fromX = std::min(fromX, p.x);
            toX = std::max(toX, p.x);
        }
    }
    EXPECT_NEAR(fromX, 20.0, kContourToleranceMm);
    EXPECT_NEAR(toX, 60.0, kContourToleranceMm);
}

INSTANTIATE_TEST_SUITE_P(
    Grooves, GrooveTheToolsWidth,
    testing::Values(Job{"RoundEndsInside", roundEndedGroove, Kind::ProfileInside, endMill6},
                    Job{"RoundEndsRaster", roundEndedGroove, Kind::PocketRaster, endMill6},
                    Job{"RoundEndsOffset", roundEndedGroove, Kind::PocketOffset, endMill6},
                    Job{"SquareEndsInside", squareGroove, Kind::ProfileInside, endMill6},
                    Job{"SquareEndsRaster", squareGroove, Kind::PocketRaster, endMill6},
                    Job{"SquareEndsOffset", squareGroove, Kind::PocketOffset, endMill6}),
    [](const testing::TestParamInfo<Job>& info) { return info.param.name; });
