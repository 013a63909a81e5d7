/*
 * Builds mcProfileToolpath objects from contours simple enough that the right moves can be worked
 * out by hand. A test fills a Profile, build() hands it to the constructor with a contour group,
 * and the move records are read back to check direction, starts, tabs, ramps, leads and overcut.
 * The contours are the path of the tool's centre: the toolpath follows them without offsetting
 * them. Where records alone do not show the result, the moves are cut into a height grid and
 * compared cell by cell with the part. Block invariants are asserted before the records are judged
 * one by one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/entity_group.h"
#include "core/relief.h"
#include "machining/job_material.h"
#include "machining/profile_toolpath.h"
#include "machining/simulation_output.h"
#include "offset/contour_group_offset.h"
#include "platform/archive.h"
#include "support/archive_bytes.h"
#include "profile_fixtures.h"
#include "toolpath_fixtures.h"
#include "toolpath_invariants.h"

namespace {

// Depths are positive downwards, one entry per pass in cutting order: {3.0, 6.0} cuts at Z -3 and
// then at Z -6.
mcProfileToolpathData profileData(int side, int direction, std::vector<double> depths)
{
    mcProfileToolpathData data;
    data.side = side;
    data.cutDirection = direction;
    data.depths = std::move(depths);
    return data;
}

// The inputs of one toolpath, with defaults for a single 3 mm pass outside the contour. A test
// changes the fields it is about and may call build() on the same object again.
struct Profile {
    mcProfileToolpathData data = profileData(mcProfileOutside, 1, {3.0});
    mcRampingData ramping;
    mcLeadData leads;
    bool nearestStart = false;
    mcToolpathPosData pos = tpfix::posData();
};

// Makes a new end mill for each call and fixes the tolerance at 0.001; tests of other tolerances
// call the constructor themselves. The group is not const. trimmed and cutContours may be null;
// they report whether a lead was shortened and which contours were cut, leads included.
std::unique_ptr<mcProfileToolpath> build(const Profile& p, vdContourGroup& group, bool* trimmed = nullptr,
                                         vdContourGroup* cutContours = nullptr)
{
    return std::make_unique<mcProfileToolpath>("Profile 1", tpfix::endMill(), p.data, p.ramping, p.leads, p.pos,
                                               &group, nullptr, p.nearestStart, 0.001, trimmed, cutContours);
}

// Limits the ramp by its length. Callers pass 0 where the ramp is to take a whole loop.
mcRampingData rampingOf(int type, double distance)
{
    mcRampingData ramping;
    ramping.doRamping = true;
    ramping.rampType = type;
    ramping.constraint = mcRampByDistance;
    ramping.distance = distance;
    return ramping;
}

// Twice the signed area of the feed path's XY (anticlockwise positive).
double feedArea(const mcToolpath& toolpath)
{
    // The shoelace sum. It is an area only if the feeds form closed loops, and the passes add up:
    // two loops of 106 x 56 give 2 x 2 x 5936 = 23744.
    double area = 0.0;
    for (const mcMoveRecord& r : tpcheck::records(toolpath))
        if (r.type == mcRecordFeed)
            area += double(r.start.x) * r.end.y - double(r.end.x) * r.start.y;
    return area;
}

// Moves that travel in XY while descending: ramps.
std::vector<mcMoveRecord> rampMoves(const mcToolpath& toolpath)
{
    // Ramps are written as plunge records, so the type alone does not tell them from a straight
    // descent; the travel in XY does.
    std::vector<mcMoveRecord> result;
    for (const mcMoveRecord& r : tpcheck::records(toolpath))
        if (r.type == mcRecordPlunge && !r.start.IsNearXY(r.end, 1e-4f))
            result.push_back(r);
    return result;
}

// --- Cut direction --------------------------------------------------------------------------------

struct DirectionCase {
    std::string name;
    int side;
    int direction;
    // For direction 1 this is true outside and false inside, as the material lies on the other
    // side of the tool there.
    bool anticlockwise;  // the direction the tool travels round the anticlockwise contour
};

class ProfileDirection : public testing::TestWithParam<DirectionCase> {};

// The contour is the 100 x 50 part grown by the 3 mm tool radius. For a clockwise cut the toolpath
// has to travel against the contour as given.
TEST_P(ProfileDirection, CutsInTheAskedDirectionAndRestoresTheGroup)
{
    mcScopedJobServices job;
    const DirectionCase& c = GetParam();
    auto group = pffix::groupOf(pffix::rectangle(-3, -3, 103, 53));
    Profile p;
    p.data = profileData(c.side, c.direction, {3.0, 6.0});
    auto toolpath = build(p, *group);
    ASSERT_TRUE(tpcheck::HoldsBlockInvariants(*toolpath, -6.0));
    EXPECT_EQ(feedArea(*toolpath) > 0.0, c.anticlockwise);
    // Two full loops of 106 x 56.
    EXPECT_NEAR(std::fabs(feedArea(*toolpath)), 2 * 2 * 106.0 * 56.0, 0.5);
    // The caller's contour must come back as it went in, also in the cases where it was cut the
    // other way round: same direction, same start.
    vdContour* contour = group->GetFirstContour();
    EXPECT_TRUE(contour->IsAnticlockwise());
    EXPECT_EQ(contour->GetStartPoint(), gePoint3(-3, -3, 0));
}

INSTANTIATE_TEST_SUITE_P(
    Sides, ProfileDirection,
    testing::Values(DirectionCase{"OutsideDirection0", mcProfileOutside, 0, false},
                    DirectionCase{"OutsideDirection1", mcProfileOutside, 1, true},
                    DirectionCase{"InsideDirection0", mcProfileInside, 0, true},
                    DirectionCase{"InsideDirection1", mcProfileInside, 1, false},
                    DirectionCase{"OnTheLineDirection0", mcProfileOnLine, 0, false}),
    [](const testing::TestParamInfo<DirectionCase>& info) { return info.param.name; });

// --- Start points ---------------------------------------------------------------------------------

TEST(ProfileToolpath, NearestStartMovesClosedContoursOnly)
{
    mcScopedJobServices job;
    // Its far end (200, 40) is nearer to the previous entry (60, 30) than its start is, about
    // 140.4 against 143.2, so a wrongly moved start would show.
    auto open = std::make_unique<vdContour>(0, 0.001);
    open->AddLine2D({200, 0}, {200, 40});
    auto group = pffix::groupOf(pffix::rectangle(0, 0, 40, 30), pffix::rectangle(60, 0, 100, 30), std::move(open));
    Profile p;
    p.nearestStart = true;
    // Home is nearer to the second rectangle than to the first, yet the first is cut first: the
    // nearest start changes where a contour begins, not the order of the contours.
    p.pos.homeX = 120.0f;
    p.pos.homeY = 40.0f;
    auto toolpath = build(p, *group);
    ASSERT_TRUE(tpcheck::HoldsBlockInvariants(*toolpath, -3.0));
    std::vector<gePoint2> entries;
    for (const mcMoveRecord& r : tpcheck::records(*toolpath))
        if (r.type == mcRecordCutStart)
            entries.push_back({r.end.x, r.end.y});
    // From home (120, 40) the first rectangle starts at (40, 30), its nearest
    // corner; the second at its corner nearest (40, 30); the open contour
    // keeps its start.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], gePoint2(40, 30));
    EXPECT_EQ(entries[1], gePoint2(60, 30));
    EXPECT_EQ(entries[2], gePoint2(200, 0));
}

// --- Holding tabs ---------------------------------------------------------------------------------

TEST(ProfileToolpath, TabsLiftOnlyPassesBelowTheirTop)
{
    mcScopedJobServices job;
    // A bottom edge with a 2 mm tab between x 42 and 52, ramped walls.
    auto contour = std::make_unique<vdContour>(0, 0.001);
    // The Z of a span is a height above the pass's full depth, not a depth. A tab top of 2
    // therefore means Z -4 when the cut goes to -6.
    contour->AddLine({0, 0, 0}, {40, 0, 0}, vdSpanLine);
    contour->AddLine({40, 0, 0}, {42, 0, 2}, vdSpanTabLine);
    contour->AddLine({42, 0, 2}, {52, 0, 2}, vdSpanTabLine);
    contour->AddLine({52, 0, 2}, {54, 0, 0}, vdSpanTabLine);
    // The remaining sides lie at height 0, so they are cut at the full depth of each pass. The
    // last one returns to the start and closes the contour.
    contour->LineTo({100, 0, 0});
    contour->LineTo({100, 50, 0});
    contour->LineTo({0, 50, 0});
    contour->LineTo({0, 0, 0});
    auto group = pffix::groupOf(std::move(contour));
    Profile p;
    p.data = profileData(mcProfileOutside, 1, {3.0, 6.0});
    auto toolpath = build(p, *group);
    ASSERT_TRUE(tpcheck::HoldsBlockInvariants(*toolpath, -6.0));
    std::vector<float> tabTops;
    for (const mcMoveRecord& r : tpcheck::records(*toolpath))
        if (r.type == mcRecordFeed && r.end.y == 0.0f && r.end.x == 52.0f)
            tabTops.push_back(r.end.z);
    // Pass 1 at -3 lies above the tab top (-6 + 2): straight through. Pass 2
    // rises to the tab top.
    EXPECT_EQ(tabTops, (std::vector<float>{-3.0f, -4.0f}));
}

// --- Ramps ----------------------------------------------------------------------------------------

struct RampCase {
    std::string name;
    // One of the mcRamp types, handed on to rampingOf together with the distance.
    int type;
    double distance;
};

class ProfileRamps : public testing::TestWithParam<RampCase> {};

// Checks that the descent happens while travelling along the contour, and that what the ramps
// leave sloping is cut flat in the end.
TEST_P(ProfileRamps, DescendAlongTheContourIntoEachPass)
{
    mcScopedJobServices job;
    const RampCase& c = GetParam();
    auto group = pffix::groupOf(pffix::rectangle(0, 0, 100, 50));
    Profile p;
    p.data = profileData(mcProfileOutside, 1, {2.0, 4.0});
    p.ramping = rampingOf(c.type, c.distance);
    auto toolpath = build(p, *group);
    ASSERT_TRUE(tpcheck::HoldsBlockInvariants(*toolpath, -4.0));
    const std::vector<mcMoveRecord> ramps = rampMoves(*toolpath);
    ASSERT_FALSE(ramps.empty());
    for (const mcMoveRecord& r : ramps) {
        // A ramp may run level or down but not up again, zigzags included, and it stops at the
        // deepest pass.
        EXPECT_LE(r.end.z, r.start.z + 1e-6f);
        EXPECT_GE(r.end.z, -4.0f - 1e-5f);
        // Every ramp point lies on the rectangle's outline.
        const bool onOutline = r.end.x == 0.0f || r.end.x == 100.0f || r.end.y == 0.0f || r.end.y == 50.0f;
        // The exact compare holds because a point on an axis-parallel side keeps that side's
        // whole-number coordinate.
        EXPECT_TRUE(onOutline) << r.end.x << ", " << r.end.y;
    }
    // No plunge goes straight down into the material: every descent below
    // the surface travels.
    for (const mcMoveRecord& r : tpcheck::records(*toolpath))
        if (r.type == mcRecordPlunge && r.end.z < -1e-5f) {
            // The threshold just under Z 0 leaves out the straight approach down to the surface,
            // which is allowed.
            EXPECT_FALSE(r.start.IsNearXY(r.end, 1e-4f)) << "vertical plunge to " << r.end.z;
        }
    // The last pass cuts the whole loop at its depth.
    double bottomLength = 0.0;
    for (const mcMoveRecord& r : tpcheck::records(*toolpath))
        if (r.type == mcRecordFeed && r.start.z == -4.0f && r.end.z == -4.0f)
            bottomLength += std::hypot(r.end.x - r.start.x, r.end.y - r.start.y);
    // The loop is 2 x (100 + 50) = 300 long. It is a lower bound, so feeding over part of it twice
    // is accepted.
    EXPECT_GE(bottomLength, 300.0 - 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Types, ProfileRamps,
                         testing::Values(RampCase{"SmoothBy30", mcRampSmooth, 30.0},
                                         RampCase{"ZigZagBy30", mcRampZigZag, 30.0},
                                         RampCase{"Spiral", mcRampSpiral, 30.0},
                                         RampCase{"SmoothWholeLoop", mcRampSmooth, 0.0}),
                         [](const testing::TestParamInfo<RampCase>& info) { return info.param.name; });

TEST(ProfileToolpath, SpiralRampLeavesEarlyPassesToTheRamp)
{
    mcScopedJobServices job;
    auto group = pffix::groupOf(pffix::rectangle(0, 0, 100, 50));
    Profile p;
    p.data = profileData(mcProfileOutside, 1, {2.0, 4.0, 6.0});
    p.ramping = rampingOf(mcRampSpiral, 0.0);
    auto toolpath = build(p, *group);
    // Needs no separate flat loop after the first two passes, because the next ramp cuts away the
    // slope left by the one before.
    ASSERT_TRUE(tpcheck::HoldsBlockInvariants(*toolpath, -6.0));
    // Three ramps of one loop each (4 sides), then one loop of feeds.
    EXPECT_EQ(rampMoves(*toolpath).size(), 12u);
    // The third ramp reaches -6 only where its loop ends, so the floor still slopes from -4 to -6
    // behind it. One flat loop of four sides removes that.
    EXPECT_EQ(tpcheck::countType(*toolpath, mcRecordFeed), 4);
    for (const mcMoveRecord& r : tpcheck::records(*toolpath))
        if (r.type == mcRecordFeed) {
            EXPECT_EQ(r.end.z, -6.0f);
        }
}

// --- Leads and overcut ----------------------------------------------------------------------------

struct LeadCase {
    std::string name;
    int side;
    // Together with side this sets the travel direction; the cases called Reversed are those cut
    // clockwise.
    int direction;
    int leadType;
};

class ProfileLeads : public testing::TestWithParam<LeadCase> {};

// Checks that leads lie in material that is thrown away: outside the rectangle for an outside
// profile, within it for an inside one.
TEST_P(ProfileLeads, LeadsLieOnTheWasteSide)
{
    mcScopedJobServices job;
    const LeadCase& c = GetParam();
    // Starts at (50, 0), the middle of the bottom side, so the leads have straight wall on both
    // sides of them and no corner.
    auto group = pffix::groupOf(pffix::rectangleFromMiddle(0, 0, 100, 50));
    Profile p;
    p.data = profileData(c.side, c.direction, {3.0});
    p.leads.doLeadIn = true;
    p.leads.doLeadOut = true;
    p.leads.leadType = c.leadType;
    p.leads.leadLength = 10.0;
    p.leads.circularRadius = 8.0;
    p.leads.linearAngleDeg = 90.0;
    // Starts as true so that the EXPECT_FALSE below proves the constructor wrote it.
    bool trimmed = true;
    vdContourGroup cut(true);
    auto toolpath = build(p, *group, &trimmed, &cut);
    ASSERT_TRUE(tpcheck::HoldsBlockInvariants(*toolpath, -3.0));
    EXPECT_FALSE(trimmed);
    ASSERT_EQ(cut.GetCount(), 1);
    const vdContour* withLeads = cut.GetFirstContour();
    // Lead-in and lead-out add free ends, so a closed contour becomes an open one with a lead as
    // its first and its last span.
    EXPECT_FALSE(withLeads->IsClosed());
    EXPECT_EQ(withLeads->GetFirstSpan()->type, c.leadType == mcLeadStraight ? vdSpanLineLeadIn : vdSpanArcLeadIn);
    EXPECT_EQ(withLeads->GetLastSpan()->type, c.leadType == mcLeadStraight ? vdSpanLineLeadOut : vdSpanArcLeadOut);
    // The lead-in runs into the contour's start, the lead-out away from its end.
    EXPECT_EQ(withLeads->GetFirstSpan()->end, gePoint3(50, 0, 0));
    EXPECT_EQ(withLeads->GetLastSpan()->start, gePoint3(50, 0, 0));
    vdContour* rectangle = group->GetFirstContour();
    const bool outside = c.side == mcProfileOutside;
    for (const gePoint3& end : {withLeads->GetFirstSpan()->start, withLeads->GetLastSpan()->end}) {
        // Reads as "inside the rectangle exactly when the profile is an inside one": for an
        // outside profile ContainsPoint must give false.
        EXPECT_NE(rectangle->ContainsPoint(end.XY()), outside) << end.x << ", " << end.y;
        // Only a straight lead has its far end at leadLength from the contour; an arc's far end
        // depends on its radius as well.
        if (c.leadType == mcLeadStraight) {
            EXPECT_NEAR((end.XY() - gePoint2(50, 0)).Length(), 10.0, 1e-9);
        }
    }
    // The tool enters at the lead's far end.
    for (const mcMoveRecord& r : tpcheck::records(*toolpath)) {
        if (r.type == mcRecordCutStart) {
            // The records hold floats and the contour doubles, so the contour's value is narrowed
            // before the compare.
            EXPECT_FLOAT_EQ(r.end.x, float(withLeads->GetStartPoint().x));
            EXPECT_FLOAT_EQ(r.end.y, float(withLeads->GetStartPoint().y));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Leads, ProfileLeads,
                         testing::Values(LeadCase{"LineOutside", mcProfileOutside, 1, mcLeadStraight},
                                         LeadCase{"LineOutsideReversed", mcProfileOutside, 0, mcLeadStraight},
                                         LeadCase{"ArcOutside", mcProfileOutside, 1, mcLeadArc},
                                         LeadCase{"ArcOutsideReversed", mcProfileOutside, 0, mcLeadArc},
                                         LeadCase{"LineInside", mcProfileInside, 0, mcLeadStraight},
                                         LeadCase{"ArcInsideReversed", mcProfileInside, 1, mcLeadArc}),
                         [](const testing::TestParamInfo<LeadCase>& info) { return info.param.name; });

// A lead that would run over the far side of the slot has to be shortened, and the caller told so.
TEST(ProfileToolpath, LeadCrossingAnotherContourIsTrimmed)
{
    mcScopedJobServices job;
    // An inside profile of a 20 mm slot: a 30 mm lead-in reaches across it.
    auto group = pffix::groupOf(pffix::rectangleFromMiddle(0, 0, 100, 20));
    Profile p;
    p.data = profileData(mcProfileInside, 0, {3.0});
    p.leads.doLeadIn = true;
    p.leads.leadLength = 30.0;
    bool trimmed = false;
    vdContourGroup cut(true);
    auto toolpath = build(p, *group, &trimmed, &cut);
    ASSERT_TRUE(tpcheck::HoldsBlockInvariants(*toolpath, -3.0));
    EXPECT_TRUE(trimmed);
    const vdSpan* lead = cut.GetFirstContour()->GetFirstSpan();
    ASSERT_EQ(lead->type, vdSpanLineLeadIn);
    // Untrimmed, the lead from (50, 0) would end at y = 30, past the far wall at y = 20. It must
    // stop at that wall or before it, yet keep more than 10 mm; x = 50 shows that it was shortened
    // and not turned.
    EXPECT_LE(lead->start.y, 20.0);
    EXPECT_GT(lead->start.y, 10.0);
    EXPECT_EQ(lead->start.x, 50.0);
}

// An overcut goes on past the contour's end along its own beginning. One of 1000 mm on a 300 mm
// loop stops after a single extra round.
TEST(ProfileToolpath, OvercutLongerThanTheContourRepeatsItOnce)
{
    mcScopedJobServices job;
    auto group = pffix::groupOf(pffix::rectangle(0, 0, 100, 50));
    Profile p;
    p.leads.doLeadIn = true;
    p.leads.leadLength = 5.0;
    p.leads.overcutDistance = 1000.0;
    vdContourGroup cut(true);
    auto toolpath = build(p, *group, nullptr, &cut);
    ASSERT_TRUE(tpcheck::HoldsBlockInvariants(*toolpath, -3.0));
    ASSERT_EQ(cut.GetCount(), 1);
    // One lead-in span, the four sides, and the four sides again.
    EXPECT_EQ(cut.GetFirstContour()->GetSpanCount(), 1 + 4 + 4);
    EXPECT_NEAR(cut.GetFirstContour()->GetLength(), 5.0 + 2 * 300.0, 1e-6);

    // A short overcut ends part way along the first side.
    p.leads.overcutDistance = 30.0;
    vdContourGroup shortCut(true);
    // The toolpath itself is thrown away; the contours it cut are what is wanted. The group can be
    // used again because building leaves it as it was.
    build(p, *group, nullptr, &shortCut);
    EXPECT_EQ(shortCut.GetFirstContour()->GetEndPoint(), gePoint3(30, 0, 0));
}

// --- Real shapes, archive, simulation ---------------------------------------------------------------

TEST(ProfileToolpath, SheetWithAHoleCutOutsideAndInside)
{
    mcScopedJobServices job;
    // Tool-centre paths of a 6 mm cutter: round-cornered outline of a 300 x
    // 150 sheet, and the 60 mm hole's path of 27 mm radius.
    auto outline = std::make_unique<vdContour>(0, 0.001);
    // A bulge is the tangent of a quarter of the arc's angle. The rounded corners turn 90 degrees,
    // hence tan(22.5 degrees), about 0.414.
    const double r = 3.0, bulge = std::tan(M_PI / 8);
    outline->AddLine2D({0, -r}, {300, -r});
    outline->ArcTo2D({300 + r, 0}, bulge);
    outline->LineTo2D({300 + r, 150});
    outline->ArcTo2D({300, 150 + r}, bulge);
    outline->LineTo2D({0, 150 + r});
    outline->ArcTo2D({-r, 150}, bulge);
    outline->LineTo2D({-r, 0});
    outline->ArcTo2D({0, -r}, bulge);
    // outline is moved away in the outside round. That is sound because each side comes up once in
    // this list.
    for (int side : {mcProfileOutside, mcProfileInside}) {
        auto group = side == mcProfileOutside ? pffix::groupOf(std::move(outline)) : pffix::groupOf(pffix::circle(150, 75, 27));
        Profile p;
        p.data = profileData(side, 0, {6.0, 12.0, 18.0});
        p.ramping = rampingOf(mcRampSmooth, 25.0);
        p.leads.doLeadIn = true;
        p.leads.leadType = mcLeadArc;
        p.leads.leadLength = 10.0;
        p.leads.circularRadius = 10.0;
        auto toolpath = build(p, *group);
        ASSERT_TRUE(tpcheck::HoldsBlockInvariants(*toolpath, -18.0)) << side;
        // Arc headers are expected because build() passes a tolerance above zero.
        EXPECT_GT(tpcheck::countType(*toolpath, mcRecordArc), 0) << side;
        EXPECT_FLOAT_EQ(toolpath->GetStatistics().lowestZ, -18.0f);
        const geBox2 box = toolpath->GetXYBounds();
        if (side == mcProfileOutside) {
            // The path is 300 + 2 x 3 = 306 wide. The wide slack makes room for an arc lead
            // standing out from the sheet.
            EXPECT_NEAR(box.Width(), 306.0, 25.0);
        } else {
            // Twice the 27 mm radius: the lead-in must stay within the hole's path.
            EXPECT_LE(box.Width(), 54.0 + 1e-3);
        }
    }
}

// Stores and loads a toolpath and compares what comes back with what went in.
TEST(ProfileToolpath, ArchiveKeepsDataAndTolerance)
{
    mcScopedJobServices job;
    auto group = pffix::groupOf(pffix::rectangle(0, 0, 100, 50));
    Profile p;
    p.data = profileData(mcProfileInside, 1, {1.5, 3.0});
    auto toolpath = build(p, *group);
    std::unique_ptr<mcProfileToolpath> read = roundTrip(*toolpath);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetProfileData().side, mcProfileInside);
    EXPECT_EQ(read->GetProfileData().cutDirection, 1);
    EXPECT_EQ(read->GetProfileData().depths, (std::vector<double>{1.5, 3.0}));
    EXPECT_EQ(read->GetTolerance(), 0.001);
    // Byte for byte the same moves, not merely the same parameters.
    EXPECT_EQ(read->GetBlock(), toolpath->GetBlock());
}

// Edit() records the settings as named values on the toolpath itself, which are then read back.
TEST(ProfileToolpath, EditWritesTheFormKeys)
{
    mcScopedJobServices job;
    auto group = pffix::groupOf(pffix::rectangle(0, 0, 100, 50));
    Profile p;
    p.data = profileData(mcProfileOutside, 1, {2.0, 4.5});
    auto toolpath = build(p, *group);
    toolpath->Edit();
    EXPECT_EQ(toolpath->GetString("EditingDialog", ""), "uiProfileMachineForm");
    EXPECT_EQ(toolpath->GetString("ToolpathType", ""), "Profile Outside");
    // The cut depth is the last entry of the depths, the deepest pass. The fallback 0.0, like the
    // -1 for the direction, differs from the expected value, so a missing key fails.
    EXPECT_EQ(toolpath->GetDouble("CutDepth", 0.0), 4.5);
    EXPECT_EQ(toolpath->GetInt("CutDirection", -1), 1);
}

// A group without contours still yields a toolpath object, one that has no moves.
TEST(ProfileToolpath, EmptyGroupHasNoMoves)
{
    mcScopedJobServices job;
    vdContourGroup empty(true);
    Profile p;
    EXPECT_TRUE(build(p, empty)->IsEmpty());
}

// Runs the whole chain from contour to height grid, and compares the cells with distances worked
// out from the path rectangle alone.
TEST(ProfileToolpath, SimulatedOutsideProfileCutsTheBandAndLeavesThePart)
{
    mcScopedJobServices job;
    // 100 x 50 part, 6 mm end mill, tool centre 3 mm outside, 6 mm deep in
    // two passes with two tabs 2 mm high on the long sides.
    auto path = std::make_unique<vdContour>(0, 0.001);
    path->AddLine({-3, -3, 0}, {40, -3, 0}, vdSpanLine);
    // A tab with straight walls: the span climbs 2 mm without moving in XY, so the tool lifts on
    // the spot.
    path->AddLine({40, -3, 0}, {40, -3, 2}, vdSpanTabLine);
    path->AddLine({40, -3, 2}, {50, -3, 2}, vdSpanTabLine);
    path->AddLine({50, -3, 2}, {50, -3, 0}, vdSpanTabLine);
    path->LineTo({103, -3, 0});
    path->LineTo({103, 53, 0});
    path->LineTo({-3, 53, 0});
    path->LineTo({-3, -3, 0});
    auto group = pffix::groupOf(std::move(path));
    Profile p;
    p.data = profileData(mcProfileOutside, 1, {3.0, 6.0});
    auto toolpath = build(p, *group);
    ASSERT_TRUE(tpcheck::HoldsBlockInvariants(*toolpath, -6.0));

    // 0.5 mm cells from -20 to 120 by -20 to 70, material top at 0.
    const float cell = 0.5f;
    rlfRelief grid(280, 180, 140.0f, 90.0f);
    grid.SetOrigin(-20.0f, -20.0f, 0.0f);
    grid.ResetHeights(0.0f, true);
    // The output is tied to this toolpath and grid, and has to be checked for failure before
    // Simulate uses it.
    mcSimulationPostProcessor output(*toolpath, &grid, nullptr, nullptr, false);
    ASSERT_FALSE(output.failed());
    ASSERT_TRUE(toolpath->Simulate(&grid, nullptr, &output, nullptr));

    int checked = 0;
    for (int j = 0; j < 180; ++j) {
        for (int i = 0; i < 280; ++i) {
            const double x = i * grid.CellSizeX() + grid.OriginX();
            const double y = j * grid.CellSizeY() + grid.OriginY();
            // Distance from the tool-centre path, the rectangle (-3, -3) to
            // (103, 53): the swept band lies within the tool radius of it.
            const double dx = std::max({-3.0 - x, x - 103.0, 0.0}), dy = std::max({-3.0 - y, y - 53.0, 0.0});
            const bool within = x > -3 && x < 103 && y > -3 && y < 53;
            // Inside the path rectangle the nearest side counts, outside it the gaps in x and y.
            // At (-5, -7) they are 2 and 4, which gives about 4.47.
            const double fromPath = within ? std::min({x + 3, 103 - x, y + 3, 53 - y}) : std::hypot(dx, dy);
            const bool inPart = x > 0 && x < 100 && y > 0 && y < 50;
            const float height = grid.GetHeightAt(i, j);
            // The tool sweeps 3 mm to either side of the path. Cells between 2.5 and 3.5 mm from
            // it lie within one cell of the band's edge, where the grid cannot decide, and are
            // skipped.
            if (fromPath > 3.0 + cell) {
                EXPECT_EQ(height, 0.0f) << "untouched cell at " << x << ", " << y;
            } else if (fromPath < 3.0 - cell && !inPart) {
                // Under the tab (x 40..50 on the bottom side) the band stops
                // at the tab top; near its walls both depths meet.
                const bool nearTab = y < 0 && x > 37 - cell && x < 53 + cell;
                // The low cut ends with the tool's centre at x = 40 and starts again at x = 50, so
                // the 3 mm radius still reaches x = 43 and x = 47. Between these, less one cell,
                // the tab stands at -6 + 2 = -4.
                if (nearTab && x > 43 + cell && x < 47 - cell) {
                    EXPECT_NEAR(height, -4.0f, 1e-3) << x << ", " << y;
                } else if (!nearTab) {
                    EXPECT_NEAR(height, -6.0f, 1e-3) << x << ", " << y;
                }
            } else {
                continue;
            }
            // States the same for the part on its own: no cell of it may be touched.
            if (inPart && fromPath > cell) {
                EXPECT_EQ(height, 0.0f) << "part cell at " << x << ", " << y;
            }
            ++checked;
        }
    }
    // The grid has 280 x 180 = 50400 cells, so this makes sure that the skipped ones stayed a
    // small share.
    EXPECT_GT(checked, 40000);
}

}  // namespace

namespace {

// With rampOnLeadIn the descent moves off the contour and onto the lead, so the contour's start is
// reached at full pass depth.
TEST(ProfileToolpath, RampRunsDownTheLeadInWhenAsked)
{
    mcScopedJobServices job;
    auto group = pffix::groupOf(pffix::rectangleFromMiddle(0, 0, 100, 50));
    Profile p;
    p.data = profileData(mcProfileOutside, 1, {2.0, 4.0});
    // The 30 mm asked for is longer than the 10 mm lead. The ramp has to make do with the lead and
    // may not run on along the contour.
    p.ramping = rampingOf(mcRampSmooth, 30.0);
    p.ramping.rampOnLeadIn = true;
    p.leads.doLeadIn = true;
    p.leads.leadLength = 10.0;
    vdContourGroup cut(true);
    auto toolpath = build(p, *group, nullptr, &cut);
    ASSERT_TRUE(tpcheck::HoldsBlockInvariants(*toolpath, -4.0));
    const gePoint3 leadStart = cut.GetFirstContour()->GetStartPoint();
    // Every ramp move lies on the lead-in (x = 50, below the rectangle) and
    // each pass's ramp ends at the contour's start at the pass depth.
    std::vector<float> rampEnds;
    for (const mcMoveRecord& r : rampMoves(*toolpath)) {
        EXPECT_FLOAT_EQ(r.end.x, 50.0f);
        EXPECT_LE(r.end.y, 0.0f);
        EXPECT_GE(r.end.y, float(leadStart.y) - 1e-4f);
        if (r.end.y == 0.0f)
            rampEnds.push_back(r.end.z);
    }
    // One arrival at y = 0 for each pass: the ramp goes down the lead once and does not swing back
    // and forth over it.
    EXPECT_EQ(rampEnds, (std::vector<float>{-2.0f, -4.0f}));
    // The lead-in is not fed over again at the pass depth.
    for (const mcMoveRecord& r : tpcheck::records(*toolpath))
        if (r.type == mcRecordFeed) {
            // The ramp has already carried the tool along the lead to the contour, so a feed
            // ending below y = 0 on it would be a repeat.
            EXPECT_FALSE(r.end.x == 50.0f && r.end.y < 0.0f) << r.end.y;
        }
}

// An open contour cannot be circled to come back to its start, so the ramp has to turn round.
TEST(ProfileToolpath, OpenContourRampsForwardAndBack)
{
    mcScopedJobServices job;
    auto open = std::make_unique<vdContour>(0, 0.001);
    open->AddLine2D({0, 0}, {80, 0});
    open->LineTo2D({80, 40});
    auto group = pffix::groupOf(std::move(open));
    Profile p;
    p.data = profileData(mcProfileOnLine, 1, {3.0});
    p.ramping = rampingOf(mcRampSmooth, 20.0);
    auto toolpath = build(p, *group);
    ASSERT_TRUE(tpcheck::HoldsBlockInvariants(*toolpath, -3.0));
    const std::vector<mcMoveRecord> ramps = rampMoves(*toolpath);
    // Out 20 mm along the first side and back to the start, ending at depth.
    ASSERT_EQ(ramps.size(), 2u);
    EXPECT_FLOAT_EQ(ramps[0].end.x, 20.0f);
    // Half of the 3 mm is gone at the turn, the other half on the way back. The tool then stands
    // at the start at full depth, ready to cut the contour from there.
    EXPECT_FLOAT_EQ(ramps[0].end.z, -1.5f);
    EXPECT_FLOAT_EQ(ramps[1].end.x, 0.0f);
    EXPECT_FLOAT_EQ(ramps[1].end.z, -3.0f);
}

// Covers two things about the data alone, without a toolpath: taking over a depth list and reading
// from an archive.
TEST(ProfileToolpathData, TakesDepthsWithTheirOffsetAndRefusesOtherVersions)
{
    mcToolpathDepths depths;
    depths.SetStartOffset(1.0);
    depths.AddDepth(2.0);
    depths.AddDepth(4.0);
    mcProfileToolpathData data;
    data.SetDepths(depths);
    EXPECT_EQ(data.startDepth, 1.0);
    // The start offset of 1 is already added in: 1 + 2 = 3 and 1 + 4 = 5.
    EXPECT_EQ(data.depths, (std::vector<double>{3.0, 5.0}));

    for (int32_t version : {0, 2}) {
        MemoryStream stream;
        {
            // The braces end the storing archive before the stream is rewound and read.
            Archive out(stream, Archive::Mode::Store);
            // Values follow the version, so that the read has data to go on with and the version
            // number is what has to stop it.
            out << version << int32_t(0) << int32_t(0) << 0.0 << int32_t(0);
        }
        stream.rewind();
        Archive in(stream, Archive::Mode::Load);
        mcProfileToolpathData read;
        try {
            read.Serialize(in);
            ADD_FAILURE() << "version " << version << " was read";
        } catch (const std::exception& error) {
            // The text is compared too, since a different failure while reading would also throw.
            EXPECT_STREQ(error.what(), "mcProfileToolpathData::Serialize - wrong version");
        }
    }
}

}  // namespace

namespace {

// Compares a tolerance of zero, where the toolpath picks its own limit from the tool, with a given
// one.
TEST(ProfileToolpath, ToleranceOfZeroFlattensArcsAtAHundredthOfTheRadius)
{
    mcScopedJobServices job;
    for (double tolerance : {0.0, 0.001}) {
        auto group = pffix::groupOf(pffix::circle(0, 0, 20));
        Profile p;
        // Calls the constructor directly because build() fixes the tolerance at 0.001.
        auto toolpath = std::make_unique<mcProfileToolpath>("Circle", tpfix::endMill(), p.data, p.ramping, p.leads,
                                                            p.pos, group.get(), nullptr, false, tolerance);
        ASSERT_TRUE(tpcheck::HoldsBlockInvariants(*toolpath, -3.0));
        // With a tolerance the arcs stay arcs for outputs that take them;
        // without, they are plain feeds within 0.03 (1% of the 3 mm radius).
        EXPECT_EQ(tpcheck::countType(*toolpath, mcRecordArc) > 0, tolerance > 0.0) << tolerance;
        const double within = tolerance > 0.0 ? tolerance : 0.03;
        int feeds = 0;
        for (const mcMoveRecord& r : tpcheck::records(*toolpath)) {
            if (r.type != mcRecordFeed)
                continue;
            ++feeds;
            // Chord ends lie on the 20 mm circle itself; the flattening error shows between them.
            EXPECT_NEAR(std::hypot(r.end.x, r.end.y), 20.0, 1e-4);
            // The middle of a chord is its point nearest the centre, so this radius measures the
            // sag. A sag of 0.03 on a radius of 20 allows chords of about 6.3 degrees, at least 58
            // for the circle.
            const double midRadius = std::hypot((r.start.x + r.end.x) / 2, (r.start.y + r.end.y) / 2);
            // Every chord sags within the tolerance.
            EXPECT_GE(midRadius, 20.0 - within - 1e-4) << "tolerance " << tolerance;
        }
        EXPECT_GT(feeds, 8);
    }
}

}  // namespace

namespace {

// --- Ramps over arcs ------------------------------------------------------------------------------

// A stadium 40 long between two half circles of radius 10, anticlockwise
// from 5 mm before the end of its bottom side.
std::unique_ptr<vdContour> stadium()
{
    auto contour = std::make_unique<vdContour>(0, 0.001);
    contour->AddLine2D({35, -10}, {40, -10});
    // A bulge of 1 is tan(180 / 4 degrees), a half circle. A 10 mm ramp from the start at x = 35
    // covers the 5 mm of line before this arc and 5 mm of the arc.
    contour->ArcTo2D({40, 10}, 1.0);
    contour->LineTo2D({0, 10});
    contour->ArcTo2D({0, -10}, 1.0);
    contour->LineTo2D({35, -10});
    return contour;
}

struct ArcRampCase {
    std::string name;
    bool circle;  // else the stadium, whose ramp starts on a line
    // Above zero the arcs keep their headers; zero gives plain line moves.
    double tolerance;
};

class ProfileRampOverArcs : public testing::TestWithParam<ArcRampCase> {};

// A 10 mm smooth ramp down 3 mm: no move and no simulated cell lies below
// the ramp's line, whatever spans it covers; its moves are plunges, over
// arcs too (an arc header would go out at the cutting feed), and the arc
// headers after it are flat.
TEST_P(ProfileRampOverArcs, DescendsAlongItsWholeLength)
{
    mcScopedJobServices job;
    const ArcRampCase& c = GetParam();
    auto group = pffix::groupOf(c.circle ? pffix::circle(0, 0, 20) : stadium());
    Profile p;
    p.data = profileData(mcProfileOutside, 1, {3.0});
    p.ramping = rampingOf(mcRampSmooth, 10.0);
    auto toolpath = std::make_unique<mcProfileToolpath>("Ramp", tpfix::endMill(), p.data, p.ramping, p.leads,
                                                        p.pos, group.get(), nullptr, false, c.tolerance);
    ASSERT_TRUE(tpcheck::HoldsBlockInvariants(*toolpath, -3.0));
    EXPECT_EQ(tpcheck::countType(*toolpath, mcRecordArc) > 0, c.tolerance > 0.0);
    // The Z a ramp of 10 mm should have after a given length of path: -1.5 at 5 mm, and -3 from 10
    // mm on.
    const auto rampLine = [](double along) { return -3.0 * std::min(1.0, along / 10.0); };

    // The line records (what line outputs get).
    const std::vector<mcMoveRecord> all = tpcheck::records(*toolpath);
    // Length travelled since the cut started; the approach before the cut-start record does not
    // count.
    double along = 0.0;
    bool cutting = false;
    size_t rampEnd = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        const mcMoveRecord& r = all[i];
        if (r.type == mcRecordCutStart)
            cutting = true;
        if (!cutting || (r.type != mcRecordFeed && r.type != mcRecordPlunge))
            continue;
        along += std::hypot(r.end.x - r.start.x, r.end.y - r.start.y);
        // Until the full depth is reached the moves must be plunges, over arcs as well as lines.
        EXPECT_EQ(r.type, int32_t(mcRecordPlunge)) << "move " << i << " at " << along << " mm";
        // The ramp is measured along the arcs, the moves are their chords:
        // within 0.01 of a radius of 23 a chord is 1.5e-4 of its arc shorter.
        const double chordShortfall = 2e-4 * along * 0.3;
        EXPECT_GE(r.end.z, rampLine(along) - chordShortfall - 1e-4) << "move " << i << " at " << along << " mm";
        // The first move to reach full depth ends the ramp. Its index is kept, because the
        // simulation below replays the records up to it.
        if (r.end.z <= -3.0f + 1e-5f) {
            EXPECT_NEAR(along, 10.0, 0.01);
            rampEnd = i;
            break;
        }
    }
    ASSERT_GT(rampEnd, 0u);

    // The arc headers (what arc outputs get) start and end with their feeds.
    const std::vector<uint8_t>& block = toolpath->GetBlock();
    int helices = 0;
    // These options make the walk stop at arc headers too. At zero tolerance there are none, and
    // the loop checks nothing.
    for (size_t at : mcWalkOffsets(block.data(), block.size(), {true, false})) {
        if (mcRecordType(block.data() + at) != mcRecordArc)
            continue;
        const mcMoveRecord header = mcReadMoveRecord(block.data() + at);
        const mcArcHeader arc = mcReadArcHeader(block.data() + at);
        const mcMoveRecord first = mcReadMoveRecord(block.data() + at + kArcHeaderSize);
        // The feeds of an arc follow its header in records of 32 bytes, so the last one starts
        // featureCount - 1 records after the first. With a count of 1 both are the same record.
        const mcMoveRecord last = mcReadMoveRecord(block.data() + at + kArcHeaderSize + 32 * (arc.featureCount - 1));
        EXPECT_EQ(header.start.z, first.start.z);
        EXPECT_EQ(header.end.z, last.end.z);
        EXPECT_NEAR(std::hypot(header.end.x - last.end.x, header.end.y - last.end.y), 0.0, 1e-5);
        // A header whose Z differs between start and end would be a helix. None may occur, as the
        // sloping part is given as plunges.
        helices += header.start.z != header.end.z ? 1 : 0;
    }
    EXPECT_EQ(helices, 0);

    // The cell check needs the path length at a cell from its angle, which is simple on the circle
    // and not on the stadium.
    if (!c.circle)
        return;
    // Cut only the moves up to the ramp's end into a grid: every cell lies
    // above the ramp's line where the tool's far edge reached it.
    moves::BlockWriter ramp;
    // Builds a complete block round the copied ramp: a start, the moves, a retract to Z 6, and the
    // two end records.
    ramp.point(mcRecordStart, all.front().end);
    for (size_t i = 1; i <= rampEnd; ++i)
        ramp.move(all[i].type, all[i].start, all[i].end);
    const mcMovePoint bottom = all[rampEnd].end;
    const mcMovePoint up{bottom.x, bottom.y, 6.0f, 0.0f};
    ramp.move(mcRecordRetract, bottom, up);
    ramp.point(mcRecordCutEnd, up);
    ramp.point(mcRecordEnd, all.front().end);
    // Replaces the toolpath's own moves, so the checks on the original block have to come before
    // it. The records in all are a copy and stay valid.
    toolpath->SetMoves(ramp.bytes);
    rlfRelief grid(200, 200, 50.0f, 50.0f);
    grid.SetOrigin(-25.0f, -25.0f, 0.0f);
    grid.ResetHeights(0.0f, true);
    mcSimulationPostProcessor output(*toolpath, &grid, nullptr, nullptr, false);
    ASSERT_FALSE(output.failed());
    ASSERT_TRUE(toolpath->Simulate(&grid, nullptr, &output, nullptr));
    int cut = 0;
    for (int j = 0; j < 200; ++j)
        for (int i = 0; i < 200; ++i) {
            const double x = i * grid.CellSizeX() + grid.OriginX();
            const double y = j * grid.CellSizeY() + grid.OriginY();
            const double angle = std::atan2(y, x);
            // 1.5 radians are 30 mm of path, three times the ramp. The range stops short of the
            // far side, where an angle no longer gives the distance travelled.
            if (angle < 0.0 || angle > 1.5)
                continue;
            const float height = grid.GetHeightAt(i, j);
            // A cell can be cut by a tool centre that is further along. Seen from the middle, a
            // radius of 3 at distance 20 spans asin(3 / 20) = 0.1506 radians, 3.01 mm of path. At
            // angle 0.1 the cell may be as low as the ramp is at 2 + 3.01 + 0.25 = 5.26 mm, about
            // -1.58.
            EXPECT_GE(height, rampLine(20.0 * angle + 3.01 + grid.CellSizeX()) - 1e-3) << x << ", " << y;
            cut += height < 0.0f ? 1 : 0;
        }
    EXPECT_GT(cut, 100);
}

// The circle puts the whole ramp on an arc, the stadium carries it from a line onto an arc; both
// run with the arcs kept and as lines.
INSTANTIATE_TEST_SUITE_P(Spans, ProfileRampOverArcs,
                         testing::Values(ArcRampCase{"CircleArcsKept", true, 0.01},
                                         ArcRampCase{"CircleAsLines", true, 0.0},
                                         ArcRampCase{"StadiumArcsKept", false, 0.01},
                                         ArcRampCase{"StadiumAsLines", false, 0.0}),
                         [](const testing::TestParamInfo<ArcRampCase>& info) { return info.param.name; });

}  // namespace

namespace {

// --- Profiles round touching shapes ---------------------------------------------------------------

struct TouchingCase {
    std::string name;
    std::function<std::unique_ptr<vdContourGroup>()> make;
    // How deep inside the part a point lies (negative outside it).
    std::function<double(double x, double y)> inside;
    // Handed to CreateOffset: true keeps arcs in the offset contours, false turns them into
    // chords.
    bool keepArcs;
};

// Without this GoogleTest would print the case as raw bytes.
void PrintTo(const TouchingCase& c, std::ostream* os)
{
    *os << c.name;
}

// Positive inside, zero on the circle, negative outside. The cases join shapes with max, and cut a
// hole by taking min with the negated value: in the middle of the hole at (15, 0) that is min(5,
// -5) = -5, outside the part.
double insideCircle(double x, double y, double cx, double cy, double r)
{
    return r - std::hypot(x - cx, y - cy);
}

class ProfileRoundTouchingShapes : public testing::TestWithParam<TouchingCase> {};

// An outside profile of the 6 mm end mill along the shapes' offset by its
// radius, cut into a 0.1 mm grid: no cell of the part is cut (a contour
// inside a circle once took about 25,000 of them to full depth), and the
// cells round it are.
TEST_P(ProfileRoundTouchingShapes, CutNothingOfThePart)
{
    mcScopedJobServices job;
    const TouchingCase& c = GetParam();
    auto source = c.make();
    // Here the offset is made by the code that serves real profiles instead of being written out
    // by hand, and its result becomes the tool's path.
    auto offsets = CreateOffset(*source, 3.0, 0.0, 1, c.keepArcs, false, false, nullptr, nullptr);
    ASSERT_NE(offsets, nullptr);
    Profile p;
    // On the line, because the offset has already moved the path out by the tool's radius of 3.
    p.data = profileData(mcProfileOnLine, 1, {3.0});
    auto toolpath = build(p, *offsets);
    ASSERT_TRUE(tpcheck::HoldsBlockInvariants(*toolpath, -3.0));
    geBox2 box;
    source->ExtendBounds(box);
    const float cell = 0.1f;
    // The 16 mm are 8 on each side: the band cut round the part is 6 wide, which leaves 2 mm of
    // untouched stock.
    const int columns = int((box.maxX - box.minX + 16.0) / cell);
    const int rows = int((box.maxY - box.minY + 16.0) / cell);
    // The size is worked back from the whole number of cells, so they stay 0.1 mm even when the
    // box is not a multiple of that.
    rlfRelief grid(columns, rows, columns * cell, rows * cell);
    grid.SetOrigin(float(box.minX - 8.0), float(box.minY - 8.0), 0.0f);
    grid.ResetHeights(0.0f, true);
    mcSimulationPostProcessor output(*toolpath, &grid, nullptr, nullptr, false);
    ASSERT_FALSE(output.failed());
    ASSERT_TRUE(toolpath->Simulate(&grid, nullptr, &output, nullptr));
    int partCut = 0;
    int ringCut = 0;
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < columns; ++i) {
            const double x = i * grid.CellSizeX() + grid.OriginX();
            const double y = j * grid.CellSizeY() + grid.OriginY();
            const bool cut = grid.GetHeightAt(i, j) < -0.01f;
            const double depth = c.inside(x, y);
            // Two cells of margin, 0.2 mm, keep the stair-stepped edge of the grid from counting
            // as a cut into the part.
            partCut += cut && depth > 2.0 * cell ? 1 : 0;
            // The band the tool should clear, 0.2 to 5.8 mm outside the part. It shows that the
            // part was spared by a good path and not by an empty one.
            ringCut += cut && depth < -2.0 * cell && depth > -6.0 + 2.0 * cell ? 1 : 0;
        }
    }
    EXPECT_EQ(partCut, 0);
    EXPECT_GT(ringCut, 1000);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ProfileRoundTouchingShapes,
    testing::Values(
        TouchingCase{"TwoCircles",
                     [] { return pffix::groupOf(pffix::circle(0, 0, 10), pffix::circle(20, 0, 10)); },
                     [](double x, double y) { return std::max(insideCircle(x, y, 0, 0, 10), insideCircle(x, y, 20, 0, 10)); },
                     true},
        TouchingCase{"CircleAndSquare",
                     [] { return pffix::groupOf(pffix::circle(0, 0, 10), pffix::rectangle(10, -10, 30, 10)); },
                     [](double x, double y) {
                         // Within the square this is the distance to its nearest side. Off a
                         // corner it understates the distance, 2 instead of 2.83 at (32, 12), but
                         // its sign is still right.
                         const double square = std::min({x - 10.0, 30.0 - x, y + 10.0, 10.0 - y});
                         return std::max(insideCircle(x, y, 0, 0, 10), square);
                     },
                     true},
        TouchingCase{"CirclesOf10And5",
                     [] { return pffix::groupOf(pffix::circle(0, 0, 10), pffix::circle(15, 0, 5)); },
                     [](double x, double y) { return std::max(insideCircle(x, y, 0, 0, 10), insideCircle(x, y, 15, 0, 5)); },
                     true},
        TouchingCase{"HoleTouchingItsCircle",
                     [] { return pffix::groupOf(pffix::circle(0, 0, 20), pffix::circle(15, 0, 5)); },
                     [](double x, double y) { return std::min(insideCircle(x, y, 0, 0, 20), -insideCircle(x, y, 15, 0, 5)); },
                     true},
        TouchingCase{"HoleTouchingItsCircleAsChords",
                     [] { return pffix::groupOf(pffix::circle(0, 0, 20), pffix::circle(15, 0, 5)); },
                     [](double x, double y) { return std::min(insideCircle(x, y, 0, 0, 20), -insideCircle(x, y, 15, 0, 5)); },
                     false}),
    [](const testing::TestParamInfo<TouchingCase>& info) { return info.param.name; });

}  // namespace

namespace {

// --- Tab walls ------------------------------------------------------------------------------------

struct TabWallCase {
    std::string name;
    // Zero makes the tab's walls vertical; 2.0 spreads the 2 mm climb over 2 mm of travel.
    double wall;  // the sideways run of each tab wall
};

class ProfileTabWalls : public testing::TestWithParam<TabWallCase> {};

// A tab 2 high between x 40 and 52 on the bottom side, cut in two passes:
// a straight wall down into uncut material goes at the plunge rate, a
// ramped wall keeps the feed, and no feed drops without travel anywhere
// else.
TEST_P(ProfileTabWalls, StraightDownIsAPlunge)
{
    mcScopedJobServices job;
    const double wall = GetParam().wall;
    auto contour = std::make_unique<vdContour>(0, 0.001);
    contour->AddLine({0, 0, 0}, {40, 0, 0}, vdSpanLine);
    // With wall = 0 this span keeps x = 40 and only rises. Both walls are taken out of the tab's
    // 12 mm, so the far one ends at x = 52 in either case.
    contour->AddLine({40, 0, 0}, {40 + wall, 0, 2}, vdSpanTabLine);
    contour->AddLine({40 + wall, 0, 2}, {52 - wall, 0, 2}, vdSpanTabLine);
    contour->AddLine({52 - wall, 0, 2}, {52, 0, 0}, vdSpanTabLine);
    contour->LineTo({100, 0, 0});
    contour->LineTo({100, 50, 0});
    contour->LineTo({0, 50, 0});
    contour->LineTo({0, 0, 0});
    auto group = pffix::groupOf(std::move(contour));
    Profile p;
    p.data = profileData(mcProfileOutside, 1, {3.0, 6.0});
    auto toolpath = build(p, *group);
    ASSERT_TRUE(tpcheck::HoldsBlockInvariants(*toolpath, -6.0));
    int farWalls = 0;
    for (const mcMoveRecord& r : tpcheck::records(*toolpath)) {
        if (r.type != mcRecordFeed && r.type != mcRecordPlunge)
            continue;
        const bool descends = r.end.z < r.start.z;
        // The descent off the tab to the bottom. It occurs in the second pass only: the first runs
        // at -3, above the tab top at -4, and goes straight through.
        const bool farWall = descends && r.end.x == 52.0f && r.end.y == 0.0f && r.end.z == -6.0f;
        if (farWall) {
            ++farWalls;
            // The straight wall drops into uncut material and needs the plunge rate, while the
            // ramped one moves sideways as it descends and stays a feed.
            EXPECT_EQ(r.type, wall == 0.0 ? mcRecordPlunge : mcRecordFeed);
        } else if (r.type == mcRecordFeed && descends && r.start.IsNearXY(r.end, 1e-4f) && r.end.z < 0.0f) {
            ADD_FAILURE() << "vertical feed into the material to " << r.end.z;
        }
    }
    // Exactly one match shows that the check above ran, and that the first pass had no wall to
    // descend.
    EXPECT_EQ(farWalls, 1);
}

INSTANTIATE_TEST_SUITE_P(Walls, ProfileTabWalls,
                         testing::Values(TabWallCase{"Straight", 0.0}, TabWallCase{"Ramped", 2.0}),
                         [](const testing::TestParamInfo<TabWallCase>& info) { return info.param.name; });

}  // namespace
