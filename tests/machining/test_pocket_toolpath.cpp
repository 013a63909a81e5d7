/*
 * Makes pocket toolpaths for small regions and judges them by their effect. A region builder feeds
 * a vdVoronoiDriver, the driver and a tool go into CreatePocketToolpath, and the moves that come
 * back are cut into a height grid by Simulation. Region measures the same shape independently as
 * plain polygons, so each grid cell can be classed as outside, too near a wall, or reachable, and
 * its height compared. The later tests read the preview contours instead, or look at failure,
 * cancelling and the wait cursor. Job services are set up before tools and toolpaths are made.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>

#include "core/contour.h"
#include "core/contour_group.h"
#include "core/contour_operations.h"
#include "core/entity_group.h"
#include "core/glyph_outlines.h"
#include "core/relief.h"
#include "machining/job_material.h"
#include "machining/pocket_toolpath.h"
#include "machining/tool_shapes.h"
#include "offset/geometry_progress.h"
#include "offset/voronoi_driver.h"
#include "support/fake_gui_services.h"
#include "support/fake_progress_service.h"
#include "toolpath_fixtures.h"

namespace {

constexpr double kStepover = 2.4;     // its 40 % stepover
constexpr double kCutDepth = 2.0;     // one pass (stepdown 3)
constexpr float kPreviewCell = 0.2f;
// Slack for calling a cell "at the floor", used both ways: a cell 0.01 too high is not cleared,
// one 0.01 too low is cut too deep.
constexpr float kFloorTolerance = 0.01f;
// A cell whose centre lies this far outside the region must keep its top.
constexpr double kOutsideMargin = 0.5 * kPreviewCell;

// The fourth LineTo2D returns to the start, which closes the contour. The points run
// anticlockwise. release() ends this function's ownership at the moment the group receives the
// contour.
std::unique_ptr<vdContourGroup> rectangle(double width, double height)
{
    auto group = std::make_unique<vdContourGroup>(true);
    auto contour = std::make_unique<vdContour>(0, 0.01);
    contour->MoveTo2D({0, 0});
    contour->LineTo2D({width, 0});
    contour->LineTo2D({width, height});
    contour->LineTo2D({0, height});
    contour->LineTo2D({0, 0});
    group->AddContour(contour.release());
    return group;
}

std::unique_ptr<vdContourGroup> rectangleWithIsland()
{
    auto group = rectangle(40, 30);
    group->AddContour(vdCreateCircleContour(20, 15, 6, 0.01, 0));
    return group;
}

std::unique_ptr<vdContourGroup> glyphB() { return glyph_outlines::glyphGroup('B', 0.04, 0.01); }

// The region as polygons: signed distance (inside positive, even-odd over
// every contour, so islands are outside) and nearest boundary point.
class Region {
public:
    // Flattening at 0.005 keeps the polygon's error well under the 0.02 and 0.1 margins that the
    // cell checks allow. The bounds are taken from the group itself, not from the flattened
    // points.
    explicit Region(vdContourGroup& group)
    {
        for (vdContour* contour : group.GetContours()) {
            std::vector<gePoint2> points;
            contour->Flatten(points, 0.005);
            m_polygons.push_back(points);
        }
        group.ExtendBounds(m_bounds);
    }

    // One pass over the edges finds both the nearest point and the parity of crossings of a ray
    // towards +x. For the 40 x 30 rectangle and p = (10, 15) the ray crosses x = 40 only, so p is
    // inside, and the left wall is nearest: the result is 10. With no polygons it returns minus
    // infinity and leaves nearest unwritten.
    double SignedDistance(const gePoint2& p, gePoint2* nearest = nullptr) const
    {
        double best = std::numeric_limits<double>::infinity();
        bool inside = false;
        for (const auto& poly : m_polygons) {
            for (size_t i = 0; i < poly.size(); ++i) {
                const gePoint2& a = poly[i];
                const gePoint2& b = poly[(i + 1) % poly.size()];
                // The half-open test on y counts a corner lying on the ray once, and it skips
                // horizontal edges, so b.y - a.y is not zero in the division.
                if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y))
                    inside = !inside;
                const double dx = b.x - a.x, dy = b.y - a.y;
                const double len2 = dx * dx + dy * dy;
                // A zero-length edge, such as the closing one when the flattened points repeat
                // their first, is treated as its single point instead of dividing by zero.
                double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0.0;
                t = std::clamp(t, 0.0, 1.0);
                const gePoint2 q{a.x + t * dx, a.y + t * dy};
                const double d = std::hypot(p.x - q.x, p.y - q.y);
                // A tie keeps the earlier edge. The point is stored together with its distance, so
                // nearest matches the returned value.
                if (d < best) {
                    best = d;
                    if (nearest != nullptr)
                        *nearest = q;
                }
            }
        }
        return inside ? best : -best;
    }
    const geBox2& Bounds() const { return m_bounds; }

private:
    std::vector<std::vector<gePoint2>> m_polygons;
    geBox2 m_bounds;
};

// Cuts every feed and plunge of the toolpath into a grid over the region
// with the tool (flat end mill), top at Z 0.
struct Simulation {
    std::unique_ptr<rlfRelief> grid;
    // Replays the toolpath on the tool it carries. Every CutSegment must fall between
    // BeginSimulation and EndSimulation. Records other than feeds and plunges are passed over, so
    // rapid moves and retracts leave no mark in the grid.
    Simulation(mcToolpath& toolpath, const geBox2& bounds)
    {
        // The rim of stock round the region gives stray cuts somewhere to show up. The 40 x 30
        // rectangle becomes 44 x 34 mm, or 220 x 170 cells. The casts to int can drop part of a
        // cell, so Centre asks the grid for its cell size.
        const float margin = 2.0f;
        const float width = float(bounds.Width()) + 2 * margin;
        const float height = float(bounds.Height()) + 2 * margin;
        grid = std::make_unique<rlfRelief>(int(width / kPreviewCell), int(height / kPreviewCell), width, height);
        grid->SetOrigin(float(bounds.minX) - margin, float(bounds.minY) - margin, 0.0f);
        grid->ResetHeights(0.0f, true);
        mcTool* tool = toolpath.GetTool();
        tool->BeginSimulation(grid.get(), nullptr);
        const std::vector<uint8_t>& block = toolpath.GetBlock();
        for (size_t at : mcWalkOffsets(block.data(), block.size(), {})) {
            const mcMoveRecord r = mcReadMoveRecord(block.data() + at);
            if (r.type == mcRecordFeed || r.type == mcRecordPlunge)
                tool->CutSegment(r.start.ToPoint3(), r.end.ToPoint3(), true, 0.0f, utUnits::Millimetres, *grid);
        }
        tool->EndSimulation();
    }
    // Adds no half cell: cell (0, 0) stands at the origin itself. For the 40 x 30 rectangle that
    // is (-2, -2), and i = 10 lies on the wall at x = 0.
    gePoint2 Centre(int i, int j) const
    {
        return {double(float(i) * grid->CellSizeX() + grid->OriginX()),
                double(float(j) * grid->CellSizeY() + grid->OriginY())};
    }
};

// The ways of clearing under test. parametersFor turns them into parameters; a cross pass also
// gets a profile after it, unless the test resets profilePassType.
enum class Clearance { Offset, RasterProfileAfter, RasterProfileBefore, RasterNoProfile, RasterCrossPass };

struct PocketCase {
    // A bare pointer, so the text must outlive the case; pocketCases keeps the strings in static
    // storage for this.
    const char* name;
    // A maker rather than a region, so that each test run builds and owns a fresh one.
    std::function<std::unique_ptr<vdContourGroup>()> region;
    Clearance clearance;
    // Raster lines without a profile leave cusps between their ends along a
    // wall square to them, reaching at most r - sqrt(r^2 - (s/2)^2) out from
    // the wall's reach, and along a wall parallel to them a strip of less
    // than one stepover (the lines keep their spacing from the region's
    // centre). A 40 x 30 rectangle rastered at 0 degrees has only such
    // walls; for slanted and curved walls the ends lie wider apart, so there
    // only the cells beyond one radius and one stepover of the walls count.
    bool wallsSquareToRaster;
};

// Pass type 0 means no profile, 1 before the raster and 2 after it. The raster runs at 30 degrees,
// slanted to the rectangle's walls, except without a profile: there 0 degrees makes the walls
// square or parallel to the lines, which the cusp formula of the test relies on.
mcPocketParameterData parametersFor(Clearance clearance)
{
    mcPocketParameterData p;
    p.toolpathName = "Pocket";
    p.cutDepth = kCutDepth;
    p.doRaster = clearance != Clearance::Offset;
    p.rasterAngleDeg = clearance == Clearance::RasterNoProfile ? 0.0 : 30.0;
    p.do2ndRaster = clearance == Clearance::RasterCrossPass;
    p.profilePassType = clearance == Clearance::RasterProfileBefore ? 1
                        : clearance == Clearance::RasterNoProfile   ? 0
                                                                    : 2;
    return p;
}

class PocketClearance : public testing::TestWithParam<PocketCase> {
protected:
    // As a fixture member this exists before the test body starts and outlives the tools and
    // toolpaths made in it.
    mcScopedJobServices job;
};

// Sorts every grid cell by its signed distance. Cells outside must keep their top exactly, cells
// in the wall band are skipped, and of the rest those that the reach test accepts must lie at the
// floor.
TEST_P(PocketClearance, ReachableCellsAreAtTheFloorAndNothingOutsideIsCut)
{
    const PocketCase& c = GetParam();
    auto region = c.region();
    // The polygons are taken before the driver gets the region, so the measure owes nothing to the
    // offsetting being tested.
    const Region shape(*region);
    vdVoronoiDriver driver;
    driver.Setup(region.get(), true, utUnits::Millimetres, false, true, true, nullptr);
    ASSERT_FALSE(driver.IsFailed());
    auto tool = tpfix::endMill();
    const mcPocketParameterData parameters = parametersFor(c.clearance);
    vdContourGroup* preview = nullptr;
    std::unique_ptr<mcContourGroupToolpath> toolpath =
        CreatePocketToolpath(&driver, tool.get(), nullptr, parameters, mcRampingData(), tpfix::posData(), &preview);
    // Takes ownership at once, because a failing ASSERT below returns from the test and would
    // otherwise leak the preview.
    std::unique_ptr<vdContourGroup> previewOwner(preview);
    ASSERT_NE(toolpath, nullptr);
    ASSERT_FALSE(toolpath->IsEmpty());
    ASSERT_NE(preview, nullptr);
    ASSERT_FALSE(preview->IsEmpty());
    EXPECT_EQ(toolpath->GetName(), "Pocket");

    // The profile comes before or after the raster, as asked.
    if (c.clearance == Clearance::RasterProfileBefore) {
        // The profile is a closed ring while raster lines are open, so closedness at either end of
        // the list tells which was cut first.
        EXPECT_TRUE(preview->GetContours().front()->IsClosed());
    }
    if (c.clearance == Clearance::RasterProfileAfter) {
        EXPECT_TRUE(preview->GetContours().back()->IsClosed());
    }

    const Simulation simulation(*toolpath, shape.Bounds());
    const float floor = -float(kCutDepth);
    // With r = 3 and s = 2.4 this is 3 - sqrt(9 - 1.44) = 0.25, so the wall band becomes 0.45 for
    // square walls. For other walls without a profile it is 3 + 2.4 = 5.4.
    const double scallop =
        tpfix::kEndMillRadius - std::sqrt(tpfix::kEndMillRadius * tpfix::kEndMillRadius - (kStepover / 2) * (kStepover / 2));
    // Cells this close to a wall are not checked (one cell; for raster
    // lines without a profile the cusps between their ends too).
    const bool rasterOnly = c.clearance == Clearance::RasterNoProfile;
    double wallBand = kPreviewCell;
    if (rasterOnly)
        wallBand = c.wallsSquareToRaster ? scallop + kPreviewCell : tpfix::kEndMillRadius + kStepover;
    int reachable = 0;
    int outside = 0;
    int atFloor = 0;
    for (int j = 0; j < simulation.grid->Rows(); ++j) {
        for (int i = 0; i < simulation.grid->Columns(); ++i) {
            const gePoint2 p = simulation.Centre(i, j);
            const float height = simulation.grid->GetHeightAt(i, j);
            if (std::fabs(height - floor) <= kFloorTolerance)
                ++atFloor;
            gePoint2 q;
            const double sd = shape.SignedDistance(p, &q);
            // The margin of half a cell, 0.1 mm, forgives cells whose centres lie just past the
            // wall.
            if (sd < -kOutsideMargin) {
                ++outside;
                ASSERT_EQ(height, 0.0f) << "cut outside at " << p.x << ", " << p.y;
                continue;
            }
            // This also keeps sd at 0.2 or more for the code below, which divides by it.
            if (sd < wallBand)
                continue;
            // The 30.0 is the height of the plain rectangle, the one region flagged
            // wallsSquareToRaster. Cells from y = 2.6 to 27.4 remain.
            if (rasterOnly && c.wallsSquareToRaster && std::min(p.y, 30.0 - p.y) < kStepover + kPreviewCell)
                continue;  // along the walls parallel to the lines
            // The disc touching the wall at the nearest point: reachable when
            // it lies wholly inside.
            const gePoint2 centre{q.x + (p.x - q.x) / sd * tpfix::kEndMillRadius, q.y + (p.y - q.y) / sd * tpfix::kEndMillRadius};
            // Accepts a cell if the tool fits centred on it, or fits where it touches the nearest
            // wall point. At (20, 0.5) that disc is centred on (20, 3), 3 from the wall:
            // reachable. At (0.5, 0.5) it is centred on (0.5, 3), only 0.5 from the left wall: a
            // corner the round tool leaves. A refused cell is skipped, not required to be uncut.
            const bool inReach = sd >= tpfix::kEndMillRadius + kPreviewCell || shape.SignedDistance(centre) >= tpfix::kEndMillRadius - 0.02;
            if (!inReach)
                continue;
            ++reachable;
            ASSERT_LE(height, floor + kFloorTolerance) << "not cleared at " << p.x << ", " << p.y << " depth " << sd;
            ASSERT_GE(height, floor - kFloorTolerance);
        }
    }
    // Glyph strokes are too narrow for a band of a radius and a stepover.
    if (!rasterOnly || c.wallsSquareToRaster || std::string(c.name).rfind("Rectangle", 0) == 0) {
        // Keeps the test from passing with hardly a cell checked.
        EXPECT_GT(reachable, 1000);
    }
    EXPECT_GT(atFloor, 1000);
    EXPECT_GT(outside, 100);
}

std::vector<PocketCase> pocketCases()
{
    std::vector<PocketCase> cases;
    struct RegionEntry {
        const char* name;
        std::function<std::unique_ptr<vdContourGroup>()> make;
        bool wallsSquareToRaster;
    };
    const RegionEntry regions[] = {
        {"Rectangle", [] { return rectangle(40, 30); }, true},
        {"RectangleWithIsland", rectangleWithIsland, false},
        {"GlyphB", glyphB, false},
    };
    const std::pair<const char*, Clearance> clearances[] = {
        {"Offset", Clearance::Offset},
        {"RasterProfileAfter", Clearance::RasterProfileAfter},
        {"RasterProfileBefore", Clearance::RasterProfileBefore},
        {"RasterNoProfile", Clearance::RasterNoProfile},
        {"RasterCrossPass", Clearance::RasterCrossPass},
    };
    // The cases point into these strings. They are static because the cases are used after this
    // function returns.
    static std::vector<std::string> names;
    // Room for all 3 x 5 names up front: a growing vector would move the strings, and with short
    // ones stored inside the string object the pointers already taken would dangle.
    names.reserve(std::size(regions) * std::size(clearances));
    for (const RegionEntry& region : regions) {
        for (const auto& [clearanceName, clearance] : clearances) {
            names.push_back(std::string(region.name) + "_" + clearanceName);
            cases.push_back({names.back().c_str(), region.make, clearance, region.wallsSquareToRaster});
        }
    }
    return cases;
}

// The names, such as Rectangle_Offset, become test names, where GoogleTest accepts only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Regions, PocketClearance, testing::ValuesIn(pocketCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PocketToolpath, NoToolpathWhenItCannotBeMade)
{
    mcScopedJobServices job;
    auto tool = tpfix::endMill();
    for (Clearance clearance : {Clearance::Offset, Clearance::RasterProfileAfter}) {
        // A 4 x 4 region is too small for a 6 mm tool.
        auto small = rectangle(4, 4);
        vdVoronoiDriver driver;
        driver.Setup(small.get(), true, utUnits::Millimetres, false, true, true, nullptr);
        // The driver has to succeed, so that the null result below comes from the pocket and not
        // from a failed offset.
        ASSERT_FALSE(driver.IsFailed());
        vdContourGroup* preview = nullptr;
        EXPECT_EQ(CreatePocketToolpath(&driver, tool.get(), nullptr, parametersFor(clearance), mcRampingData(),
                                       tpfix::posData(), &preview),
                  nullptr);
        EXPECT_EQ(preview, nullptr);
        EXPECT_EQ(CreatePocketToolpath(&driver, nullptr, nullptr, parametersFor(clearance), mcRampingData(),
                                       tpfix::posData(), nullptr),
                  nullptr);
        EXPECT_EQ(CreatePocketToolpath(nullptr, tool.get(), nullptr, parametersFor(clearance), mcRampingData(),
                                       tpfix::posData(), nullptr),
                  nullptr);
    }
}

TEST(PocketToolpath, CancelGivesNone)
{
    mcScopedJobServices job;
    auto region = glyphB();
    vdVoronoiDriver driver;
    driver.Setup(region.get(), true, utUnits::Millimetres, false, true, true, nullptr);
    ASSERT_FALSE(driver.IsFailed());
    // Installed after the driver's Setup, so the cancel falls into the pocket calculation.
    FakeProgressService progress;
    progress.cancelAfterSteps = 1;
    // Must stay alive to the end of the test, since IsActiveCancelled asks about the progress that
    // is active.
    vdProgress bar("Calculating");
    auto tool = tpfix::endMill();
    mcPocketParameterData parameters = parametersFor(Clearance::Offset);
    parameters.doEngraving = true;  // many rings from the outline inwards
    parameters.engravingStepover = 0.1;
    EXPECT_EQ(CreatePocketToolpath(&driver, tool.get(), nullptr, parameters, mcRampingData(), tpfix::posData(),
                                   nullptr),
              nullptr);
    EXPECT_TRUE(vdProgress::IsActiveCancelled());
}

TEST(PocketToolpath, EngravingStartsAtTheOutlineAndStepsByItsStepover)
{
    mcScopedJobServices job;
    auto region = rectangle(40, 30);
    vdVoronoiDriver driver;
    driver.Setup(region.get(), true, utUnits::Millimetres, false, true, true, nullptr);
    auto tool = tpfix::endMill();
    mcPocketParameterData parameters = parametersFor(Clearance::Offset);
    parameters.doEngraving = true;
    // An ordinary pocket would start one tool radius in, at 34 x 24, and step by 2.4; neither
    // gives the areas 1200, 600 and 200 expected below.
    parameters.engravingStepover = 5.0;
    vdContourGroup* preview = nullptr;
    auto toolpath = CreatePocketToolpath(&driver, tool.get(), nullptr, parameters, mcRampingData(),
                                         tpfix::posData(), &preview);
    std::unique_ptr<vdContourGroup> owner(preview);
    ASSERT_NE(toolpath, nullptr);
    // Rings at 0, 5, 10 (the last a line: 30 - 2 x 15 is nothing left).
    std::vector<double> areas;
    for (vdContour* contour : preview->GetContours())
        areas.push_back(contour->GetAbsoluteArea());
    // Sorting makes the check independent of the cutting order. A degenerate innermost ring would
    // land at the back, which the "at least 3" allows.
    std::sort(areas.begin(), areas.end(), std::greater<>());
    ASSERT_GE(areas.size(), 3u);
    EXPECT_NEAR(areas[0], 40.0 * 30.0, 0.5);
    EXPECT_NEAR(areas[1], 30.0 * 20.0, 0.5);
    EXPECT_NEAR(areas[2], 20.0 * 10.0, 0.5);
}

}  // namespace

namespace {

// The preview contours of one pocket of the 40 x 30 rectangle.
std::unique_ptr<vdContourGroup> previewOf(const mcTool& tool, const mcPocketParameterData& parameters)
{
    // Region, driver and toolpath are gone on return; the preview alone survives, owned by the
    // caller. Without a toolpath the result is null.
    auto region = rectangle(40, 30);
    vdVoronoiDriver driver;
    driver.Setup(region.get(), true, utUnits::Millimetres, false, true, true, nullptr);
    vdContourGroup* preview = nullptr;
    auto toolpath =
        CreatePocketToolpath(&driver, &tool, nullptr, parameters, mcRampingData(), tpfix::posData(), &preview);
    std::unique_ptr<vdContourGroup> owner(preview);
    return toolpath ? std::move(owner) : nullptr;
}

// Direction in degrees (0 .. 180) of a contour's longest span.
double hatchAngle(vdContour& contour)
{
    // Starting at -1 lets even a zero-length span be taken; a contour with no spans gives 0.
    double best = -1.0;
    double angle = 0.0;
    for (vdSpan* span : contour.GetSpans()) {
        const gePoint2 a = span->PointAt(0.0);
        const gePoint2 b = span->PointAt(1.0);
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        if (length > best) {
            best = length;
            // Adding 180 and taking the remainder makes both travel directions equal: -150 and 30
            // degrees both give 30.
            angle = std::fmod(std::atan2(b.y - a.y, b.x - a.x) * 180.0 / std::numbers::pi + 180.0, 180.0);
        }
    }
    return angle;
}

TEST(PocketToolpath, ProfileAllowanceAndCrossPass)
{
    mcScopedJobServices job;
    auto tool = tpfix::endMill();
    {
        // Profile first at b = 3, the raster inside the region at b + 0.2.
        mcPocketParameterData p = parametersFor(Clearance::RasterProfileBefore);
        p.profileAllowance = 0.2;
        auto preview = previewOf(*tool, p);
        ASSERT_NE(preview, nullptr);
        vdContour* profile = preview->GetContours().front();
        ASSERT_TRUE(profile->IsClosed());
        const geBox2 outline = profile->GetBounds();
        EXPECT_NEAR(outline.minX, 3.0, 0.01);
        EXPECT_NEAR(outline.maxY, 27.0, 0.01);
        geBox2 lines;
        // Starts at the second contour, since the front one is the profile. With 0.2 left on the
        // walls the lines must stay within 3.2 to 36.8 and 3.2 to 26.8.
        for (auto it = std::next(preview->GetContours().begin()); it != preview->GetContours().end(); ++it)
            lines.Extend((*it)->GetBounds());
        EXPECT_GE(lines.minX, 3.2 - 0.02);
        EXPECT_LE(lines.maxX, 36.8 + 0.02);
        EXPECT_GE(lines.minY, 3.2 - 0.02);
        EXPECT_LE(lines.maxY, 26.8 + 0.02);
    }
    {
        // A cross pass at 30 and then 120 degrees, no profile.
        mcPocketParameterData p = parametersFor(Clearance::RasterCrossPass);
        p.profilePassType = 0;
        auto preview = previewOf(*tool, p);
        ASSERT_NE(preview, nullptr);
        EXPECT_NEAR(hatchAngle(*preview->GetContours().front()), 30.0, 0.5);
        EXPECT_NEAR(hatchAngle(*preview->GetContours().back()), 120.0, 0.5);
    }
    {
        // A 90 degree V-bit 2 deep is 2 wide there: the first ring lies 2 in.
        auto vBit = std::make_unique<mcVBitTool>(90.0, toolfix::cuttingData(12.0, true));
        auto preview = previewOf(*vBit, parametersFor(Clearance::Offset));
        ASSERT_NE(preview, nullptr);
        geBox2 rings;
        preview->ExtendBounds(rings);
        // Half the bit's width at depth 2 is 2 x tan 45 = 2, so the rings span 2 to 38. The 6 mm
        // end mill would start at 3.
        EXPECT_NEAR(rings.minX, 2.0, 0.01);
        EXPECT_NEAR(rings.maxX, 38.0, 0.01);
        EXPECT_NEAR(rings.minY, 2.0, 0.01);
    }
}

}  // namespace

namespace {

TEST(PocketToolpath, RasterClearanceShowsTheWaitCursorWhileItRuns)
{
    mcScopedJobServices job;
    auto tool = tpfix::endMill();
    // Counts from here on. The offset pocket adds nothing, and the cross pass adds one for both of
    // its hatches; depth 0 shows that the cursor was put back.
    CountingWaitCursor cursor;
    ASSERT_NE(previewOf(*tool, parametersFor(Clearance::Offset)), nullptr);
    EXPECT_EQ(cursor.begun, 0);
    ASSERT_NE(previewOf(*tool, parametersFor(Clearance::RasterCrossPass)), nullptr);
    EXPECT_EQ(cursor.begun, 1);
    EXPECT_EQ(cursor.depth, 0);
}

}  // namespace
