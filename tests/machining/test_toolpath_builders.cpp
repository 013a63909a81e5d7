// The toolpath builders without a design or a form: the profile's tool
// centre lies at its distance from the vectors on every side, tabs lift the
// cut where a drawn contour holds them and are reported when they cannot,
// a cancel is told from a failure; the pocket makes one child per outline;
// drilling plunges at every centroid down to the depth.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/contour_group_list.h"
#include "core/contour_tree.h"
#include "core/entity_group.h"
#include "core/matrix3.h"
#include "machining/composite_toolpath.h"
#include "machining/drilling_toolpath_builder.h"
#include "machining/job_material.h"
#include "machining/pocket_toolpath.h"
#include "machining/pocket_toolpath_builder.h"
#include "machining/profile_toolpath_builder.h"
#include "profile_fixtures.h"
#include "support/counting_progress_bar.h"
#include "toolpath_fixtures.h"
#include "offset/voronoi_driver.h"
#include "platform/app_services.h"
#include "platform/worker_threads.h"
#include "tests/offset/real_shapes.h"
#include "toolpath_invariants.h"

namespace {

constexpr double kPrecision = 0.002;

// The distance of a point from the boundary of the rectangle 0,0 - 100,50.
double distanceToRectangle(double x, double y)
{
    const double dx = std::max(-x, x - 100.0);
    const double dy = std::max(-y, y - 50.0);
    if (dx <= 0 && dy <= 0) {
        return -std::max(dx, dy);
    }
    return std::hypot(std::max(dx, 0.0), std::max(dy, 0.0));
}

// A 200 x 200 x 20 job with Z zero on top, the selection and the tool the
// builders are given, and the rectangle 0,0 - 100,50 as the vectors.
class ToolpathBuilders : public ::testing::Test {
protected:
    void SetUp() override
    {
        job.block().Set(true, 200, 200, 20, 0, {0, 0}, mcZOriginTop);
        contours = pffix::groupOf(pffix::rectangle(0, 0, 100, 50));
        contours->GetContours().front()->SetGuid(rectangleId);
    }

    mcToolpathBuildInput input(vdContourGroup* preview = nullptr, utProgressBar* progress = nullptr)
    {
        mcToolpathBuildInput in;
        in.contours = contours.get();
        in.selection = &selection;
        in.vectorsFlag = true;
        in.tool = tool.get();
        in.posData = &pos;
        in.progress = progress;
        in.previewGroup = preview;
        return in;
    }

    mcScopedJobServices job;
    std::unique_ptr<vdContourGroup> contours;
    const GUID rectangleId = GUID::create();
    veEntityGroup selection;
    std::unique_ptr<mcTool> tool = tpfix::endMill();
    mcToolpathPosData pos = tpfix::posData();
};

mcProfileParameterData profileRecord(int side, double cutDepth)
{
    mcProfileParameterData profile;
    profile.toolpathName = "Profile 1";
    profile.profileType = side;
    profile.cutDepth = cutDepth;
    return profile;
}

struct ProfileSideCase {
    const char* name;
    int side;
    double distance;  // of the tool centre from the rectangle's boundary
    const char* kind;
};

class ProfileSides : public ToolpathBuilders, public ::testing::WithParamInterface<ProfileSideCase> {};

}  // namespace

TEST_P(ProfileSides, EveryCutAtTheFullDepthLiesAtTheToolRadius)
{
    const ProfileSideCase& c = GetParam();
    vdContourGroup preview(true);
    const mcProfileBuildResult built = BuildProfileToolpath(input(&preview), profileRecord(c.side, 5.0), mcTabsData(),
                                                            mcRampingData(), mcLeadData(), {});
    ASSERT_EQ(built.outcome, mcBuildOutcome::Built);
    ASSERT_NE(built.toolpath, nullptr);
    EXPECT_TRUE(tpcheck::HoldsBlockInvariants(*built.toolpath, -5.0));
    EXPECT_EQ(built.toolpath->GetString("EditingDialog", ""), kProfileEditingDialog);
    EXPECT_EQ(built.toolpath->GetString("ToolpathType", ""), c.kind);
    EXPECT_FALSE(built.leadsClipped);
    EXPECT_EQ(built.tabs, mcTabReport::None);
    EXPECT_GT(preview.GetCount(), 0) << "the tool-centre contours for the preview";

    int cuts = 0;
    for (const mcMoveRecord& r : tpcheck::records(*built.toolpath)) {
        const gePoint3 a = r.start.ToPoint3(), b = r.end.ToPoint3();
        if (r.type != mcRecordFeed || std::fabs(a.z + 5.0) > kPrecision || std::fabs(b.z + 5.0) > kPrecision) {
            continue;
        }
        ++cuts;
        for (const gePoint3& p : {a, b, gePoint3{(a.x + b.x) / 2, (a.y + b.y) / 2, a.z}}) {
            // Feeds stand for arcs in short chords: their middles may sag inside.
            EXPECT_NEAR(distanceToRectangle(p.x, p.y), c.distance, 0.01) << p.x << " " << p.y;
        }
    }
    EXPECT_GT(cuts, 3);
}

INSTANTIATE_TEST_SUITE_P(Sides, ProfileSides,
                         ::testing::Values(ProfileSideCase{"Outside", mcProfileOutside, tpfix::kEndMillRadius, "Profile Outside"},
                                           ProfileSideCase{"Inside", mcProfileInside, tpfix::kEndMillRadius, "Profile Inside"},
                                           ProfileSideCase{"OnTheLine", mcProfileOnLine, 0.0, "Profile On"}),
                         [](const testing::TestParamInfo<ProfileSideCase>& info) { return info.param.name; });

TEST_F(ToolpathBuilders, ProfileTabsLiftTheCutOnlyWhereTheDrawnContourHoldsThem)
{
    mcProfileParameterData profile = profileRecord(mcProfileOutside, 5.0);
    profile.useTabs = true;
    profile.tabLength = 4.0;
    profile.tabThickness = 2.0;
    // Passes at -2.5 and -5 (the tool's pass depth is 3); a tab of
    // thickness 2 lifts the last one to -3 over its length.
    auto cutsAtTabTop = [](const mcProfileToolpath& toolpath) {
        int count = 0;
        for (const mcMoveRecord& r : tpcheck::records(toolpath)) {
            count += r.type == mcRecordFeed && std::fabs(r.end.z + 3.0) < 1e-4 ? 1 : 0;
        }
        return count;
    };

    struct Case {
        const char* name;
        mcProfileTabSource source;
        double tabThickness;
        mcTabReport report;
        bool lifted;
    };
    const mcContourTabs onTheBottom{rectangleId, {{50, 0}}};
    const mcContourTabs elsewhere{GUID::create(), {{50, 0}}};
    for (const Case& c :
         {Case{"a tab on the bottom edge", {true, {onTheBottom}}, 2.0, mcTabReport::None, true},
          Case{"tabs of another contour", {true, {elsewhere}}, 2.0, mcTabReport::None, false},
          Case{"no tab on the selection", {false, {}}, 2.0, mcTabReport::NoTabsOnSelection, false},
          Case{"a tab without thickness", {true, {onTheBottom}}, 0.0, mcTabReport::InvalidTabSettings, false}}) {
        SCOPED_TRACE(c.name);
        SetUp();
        profile.tabThickness = c.tabThickness;
        const mcProfileBuildResult built =
            BuildProfileToolpath(input(), profile, mcTabsData(), mcRampingData(), mcLeadData(), c.source);
        ASSERT_EQ(built.outcome, mcBuildOutcome::Built);
        EXPECT_EQ(built.tabs, c.report);
        if (c.lifted) {
            EXPECT_GT(cutsAtTabTop(*built.toolpath), 0) << "along the tab's top";
        } else {
            EXPECT_EQ(cutsAtTabTop(*built.toolpath), 0);
        }
        // Cuts below the tab stay on the tool centre.
        for (const mcMoveRecord& r : tpcheck::records(*built.toolpath)) {
            if (r.type == mcRecordFeed) {
                EXPECT_NEAR(distanceToRectangle(r.end.x, r.end.y), tpfix::kEndMillRadius, 0.01);
            }
        }
    }
}

TEST_F(ToolpathBuilders, ACancelledProgressIsToldFromAFailure)
{
    CountingProgressBar progress;
    progress.cancelled = true;
    const mcProfileBuildResult cancelled =
        BuildProfileToolpath(input(nullptr, &progress), profileRecord(mcProfileOutside, 5.0), mcTabsData(),
                             mcRampingData(), mcLeadData(), {});
    EXPECT_EQ(cancelled.outcome, mcBuildOutcome::Cancelled);
    EXPECT_EQ(cancelled.toolpath, nullptr);

    // Regions side by side look at Cancel between their batches.
    contours = pffix::groupOf(pffix::rectangle(0, 0, 60, 50), pffix::rectangle(80, 0, 140, 50));
    const mcPocketBuildResult stopped = BuildPocketToolpath(input(nullptr, &progress), mcPocketParameterData());
    EXPECT_EQ(stopped.outcome, mcBuildOutcome::Cancelled);
    EXPECT_EQ(stopped.toolpath, nullptr);

    // A pocket over an open line has no region to clear.
    contours = pffix::groupOf(pffix::point(10, 10));
    const mcPocketBuildResult failed = BuildPocketToolpath(input(), mcPocketParameterData());
    EXPECT_EQ(failed.outcome, mcBuildOutcome::Failed);
    EXPECT_EQ(failed.toolpath, nullptr);
}

TEST_F(ToolpathBuilders, APocketClearsEachOutlineAsOneChild)
{
    mcPocketParameterData pocket;
    pocket.toolpathName = "Pocket 1";
    pocket.cutDepth = 2.0;
    struct Case {
        const char* name;
        std::unique_ptr<vdContourGroup> vectors;
        int children;
    };
    Case cases[] = {
        {"one outline", pffix::groupOf(pffix::rectangle(0, 0, 100, 50)), 1},
        {"an outline round an island", pffix::groupOf(pffix::rectangle(0, 0, 100, 50), pffix::circle(50, 25, 10)), 1},
        {"two outlines", pffix::groupOf(pffix::rectangle(0, 0, 60, 50), pffix::rectangle(80, 0, 140, 50)), 2},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        contours = std::move(c.vectors);
        vdContourGroup preview(true);
        const mcPocketBuildResult built = BuildPocketToolpath(input(&preview), pocket);
        ASSERT_EQ(built.outcome, mcBuildOutcome::Built);
        EXPECT_EQ(built.toolpath->GetChildCount(), c.children);
        EXPECT_EQ(built.toolpath->GetString("EditingDialog", ""), kPocketEditingDialog);
        EXPECT_EQ(built.toolpath->GetString("ToolpathType", ""), "Pocket");
        EXPECT_GT(preview.GetCount(), 0);
        EXPECT_NEAR(mcDepthBelowTop(built.toolpath->GetBounds().minZ), 2.0, 1e-4) << "down to the cut depth";
    }
}

namespace {

// What a pocket toolpath cuts, byte for byte: every child's moves in the
// composite's order, and the preview's contours as exact coordinates.
struct PocketBytes {
    std::vector<std::vector<uint8_t>> children;
    std::vector<std::vector<double>> preview;
    bool operator==(const PocketBytes&) const = default;
};

PocketBytes bytesOf(const mcCompositeToolpath& toolpath, const vdContourGroup& preview)
{
    PocketBytes bytes;
    for (int k = 0; k < toolpath.GetChildCount(); ++k)
        bytes.children.push_back(toolpath.GetChild(k)->GetBlock());
    for (vdContour* contour : preview.GetContours()) {
        std::vector<gePoint2> points;
        contour->Flatten(points, 0.001);
        std::vector<double> values{contour->IsClosed() ? 1.0 : 0.0};
        for (const gePoint2& p : points) {
            values.push_back(p.x);
            values.push_back(p.y);
        }
        bytes.preview.push_back(std::move(values));
    }
    return bytes;
}

// The pocket made region after region on this thread, each region on its
// own diagram, then put in machining order: what the builder gives however
// many threads share its regions.
PocketBytes regionAfterRegion(const vdContourGroup& vectors, const mcTool& tool, const mcPocketParameterData& pocket,
                              const mcToolpathPosData& pos, const veEntityGroup& selection)
{
    std::unique_ptr<vdContourGroup> group(vectors.Clone());
    vdContourTree tree(group.get(), false, false, pocket.tolerance);
    EXPECT_FALSE(tree.IsBuildFailed());
    std::unique_ptr<vdContourGroupList> regions = tree.CreateRegionGroupList();
    EXPECT_GT(tree.GetTopLevelCount(), 1) << "outlines side by side";
    mcCompositeToolpath composite(pocket.toolpathName, tool.Clone(tool.Units()), pos, selection.Clone());
    vdContourGroup preview(true);
    vdContourGroup* previewOut = &preview;
    for (vdContourGroup* region : regions->GetGroups()) {
        vdVoronoiDriver driver;
        driver.Setup(region, true, appUnits(), pocket.preserveArcs, true, true, nullptr);
        EXPECT_FALSE(driver.IsFailed());
        if (auto child =
                CreatePocketToolpath(&driver, &tool, nullptr, pocket, mcRampingData(), pos, &previewOut))
            composite.AddToolpath(std::move(child));
    }
    composite.OptimiseOrder(3, true, true);
    return bytesOf(composite, preview);
}

// Contours moved by (dx, dy) into the group.
void addMoved(vdContourGroup& into, std::unique_ptr<vdContourGroup> from, double dx, double dy)
{
    from->Transform(geMatrix3::Translation({dx, dy}));
    while (vdContour* contour = from->RemoveFirstContour())
        into.AddContour(contour);
}

}  // namespace

// Regions side by side are cleared at once on the worker threads and put
// back in their order: on one thread or eight, offset rings or raster lines
// with their profile, the pocket is byte for byte the one made region after
// region, on real shapes.
TEST_F(ToolpathBuilders, APocketOfManyRegionsIsTheRegionAfterRegionPocket)
{
    struct Case {
        const char* name;
        std::unique_ptr<vdContourGroup> vectors;
    };
    std::vector<Case> cases;
    // Glyphs of a TrueType font about 60 mm high, holes and all.
    cases.push_back({"a line of text", real_shapes::textGroup("Hal 08 &gB", 0.03, 45.0)});
    {
        auto parts = std::make_unique<vdContourGroup>(true);
        parts->AddContour(pffix::rectangle(0, 0, 60, 40).release());
        parts->AddContour(pffix::circle(100, 20, 18).release());
        parts->AddContour(pffix::rectangle(140, 0, 190, 70).release());
        parts->AddContour(pffix::circle(165, 35, 10).release());
        parts->AddContour(pffix::rectangle(0, 60, 40, 160).release());
        cases.push_back({"separate parts, one with an island", std::move(parts)});
    }
    {
        // Two plates as a drawing brings them, nested islands and all, a disc
        // lying in the first plate's round hole.
        auto plates = std::make_unique<vdContourGroup>(true);
        addMoved(*plates, real_shapes::dxfPlate(), 0, 0);
        addMoved(*plates, real_shapes::dxfPlate(), 0, 120);
        plates->AddContour(pffix::circle(45, 45, 8).release());
        cases.push_back({"plates with a part in a hole", std::move(plates)});
    }
    for (const bool raster : {false, true}) {
        mcPocketParameterData pocket;
        pocket.toolpathName = "Pocket 1";
        pocket.cutDepth = 2.0;
        pocket.doRaster = raster;
        pocket.profilePassType = raster ? 2 : 0;
        for (Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (raster ? ", raster" : ", offset"));
            const PocketBytes expected = regionAfterRegion(*c.vectors, *tool, pocket, pos, selection);
            ASSERT_GT(expected.children.size(), 1u);
            for (const int threads : {1, 8}) {
                SCOPED_TRACE(std::to_string(threads) + " threads");
                utSetWorkerThreadCount(threads);
                contours.reset(c.vectors->Clone());
                vdContourGroup preview(true);
                const mcPocketBuildResult built = BuildPocketToolpath(input(&preview), pocket);
                utSetWorkerThreadCount(0);
                ASSERT_EQ(built.outcome, mcBuildOutcome::Built);
                EXPECT_TRUE(bytesOf(*built.toolpath, preview) == expected);
            }
        }
    }
}

TEST_F(ToolpathBuilders, DrillingPlungesAtEveryCentroidToTheDepth)
{
    contours = pffix::groupOf(pffix::circle(20, 20, 5), pffix::rectangle(60, 10, 80, 30), pffix::circle(150, 90, 3));
    mcDrillingParameterData drilling;
    drilling.toolpathName = "Drill 1";
    drilling.cutDepth = 9.0;
    drilling.peckDrill = true;
    drilling.toolpathId = GUID::create();
    const mcDrillingBuildResult built = BuildDrillingToolpath(input(), drilling);
    ASSERT_EQ(built.outcome, mcBuildOutcome::Built);
    EXPECT_EQ(built.toolpath->GetId(), drilling.toolpathId) << "the edited toolpath's GUID";
    EXPECT_EQ(built.toolpath->GetString("EditingDialog", ""), kDrillingEditingDialog);
    ASSERT_EQ(built.holes.size(), 3u);
    std::vector<std::pair<double, double>> centres;
    for (const gePoint3& hole : built.holes) {
        centres.emplace_back(hole.x, hole.y);
        EXPECT_NEAR(hole.z, -9.0, 1e-9);
    }
    std::sort(centres.begin(), centres.end());
    EXPECT_NEAR(centres[0].first, 20, 1e-6);
    EXPECT_NEAR(centres[1].first, 70, 1e-6);
    EXPECT_NEAR(centres[1].second, 20, 1e-6);
    EXPECT_NEAR(centres[2].first, 150, 1e-6);

    // Pecks of the tool's pass depth (3): three plunges a hole, the last to the bottom.
    int plunges = 0;
    double deepest = 0.0;
    for (const mcMoveRecord& r : tpcheck::records(*built.toolpath)) {
        if (r.type == mcRecordPlunge) {
            ++plunges;
            deepest = std::min(deepest, double(r.end.z));
        }
    }
    EXPECT_EQ(plunges, 9);
    EXPECT_NEAR(deepest, -9.0, 1e-4);

    drilling.peckDrill = false;
    const mcDrillingBuildResult single = BuildDrillingToolpath(input(), drilling);
    ASSERT_EQ(single.outcome, mcBuildOutcome::Built);
    EXPECT_EQ(tpcheck::countType(*single.toolpath, mcRecordPlunge), 3) << "one plunge a hole";
}
