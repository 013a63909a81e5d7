// Offsets where the diagram's answer is easy to lose: small distances at
// corners and spikes, open contours, duplicated input and slots that close.
// Every result is checked independently: each point lies at the distance
// from the source, and the result covers Clipper's round offset.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/arc_span.h"
#include "core/contour.h"
#include "core/contour_group.h"
#include "offset/contour_group_offset.h"
#include "support/recording_message_service.h"
#include "tests/offset/offset_test_support.h"

using namespace offset_test;

namespace {

std::unique_ptr<vdContourGroup> groupOfOne(std::unique_ptr<vdContour> contour)
{
    std::vector<std::unique_ptr<vdContour>> contours;
    contours.push_back(std::move(contour));
    return groupOf(std::move(contours));
}

// Distance of the point from the nearest edge of the paths.
double distanceTo(const std::vector<Path>& paths, const gePoint2& p)
{
    double best = INFINITY;
    for (const Path& path : paths)
        for (size_t k = 0; k + 1 < path.size(); ++k)
            best = std::min(best, pointSegmentDistance(p, path[k], path[k + 1]));
    return best;
}

int arcCount(vdContourGroup& group)
{
    int arcs = 0;
    for (vdContour* contour : group.GetContours())
        for (const vdSpan* span : contour->GetSpans())
            arcs += span->IsArcKind() ? 1 : 0;
    return arcs;
}

// Every point of the offset (flattened finely) lies within `within` of the
// distance from the source; the worst miss is returned.
double worstDistanceError(vdContourGroup& offset, const std::vector<Path>& source, double distance)
{
    double worst = 0.0;
    for (const gePoint2& p : samples(flattenGroup(offset, 0.0002), 0.05))
        worst = std::max(worst, std::fabs(distanceTo(source, p) - std::fabs(distance)));
    return worst;
}

// --- Small offsets of polygons --------------------------------------------------------------------

struct SmallCase {
    std::string name;
    Path points;
    int convexCorners;  // corners that get an arc outward
    int reflexCorners;  // corners that get an arc inward
};

class SmallOffsets : public OffsetTest, public testing::WithParamInterface<SmallCase> {};

// At every distance down to 0.01 the offset is exact: lines at the distance,
// an arc round every corner on the outer side, nothing cut short or mitred.
TEST_P(SmallOffsets, AreExactAndKeepTheirCornerArcs)
{
    const SmallCase& c = GetParam();
    for (double magnitude : {0.01, 0.03, 0.05, 0.1, 0.2, 0.3, 0.5, 1.0}) {
        // Inward, the strokes of the N close at 1.
        for (double distance : {magnitude, magnitude < 1.0 ? -magnitude : 0.0}) {
            if (distance == 0.0)
                continue;
            SCOPED_TRACE("distance " + std::to_string(distance));
            auto group = groupOfOne(closedPolygon(c.points, 0, 0.001));
            const std::vector<Path> source = flattenGroup(*group, 0.0001);
            auto result = offsetOf(*group, distance, false);
            ASSERT_NE(result, nullptr);
            EXPECT_LT(worstDistanceError(*result, source, distance), 0.0005);
            // The source's corners are covered: Clipper's round offset and
            // ours lie on each other.
            const auto reference = clipperOffset(source, distance, 0.0001);
            EXPECT_LT(hausdorff(flattenGroup(*result, 0.0001), reference, 0.005), 0.001);
            EXPECT_EQ(arcCount(*result), distance > 0.0 ? c.convexCorners : c.reflexCorners);
        }
    }
}

// A letter N, 8 wide and 10 high, with strokes 2 wide.
Path letterN()
{
    return {{0, 0}, {2, 0}, {2, 6.5}, {6, 0}, {8, 0}, {8, 10}, {6, 10}, {6, 3.5}, {2, 10}, {0, 10}};
}

// A triangle whose right corner is a 20 degree spike.
Path spike()
{
    const double half = 20.0 * std::tan(10.0 * M_PI / 180.0);
    return {{0, -half}, {20, 0}, {0, half}};
}

INSTANTIATE_TEST_SUITE_P(Shapes, SmallOffsets,
                         testing::Values(SmallCase{"Square", squarePoints(0, 0, 10), 4, 0},
                                         SmallCase{"LetterN", letterN(), 8, 2},
                                         SmallCase{"Spike", spike(), 3, 0}),
                         [](const testing::TestParamInfo<SmallCase>& info) { return info.param.name; });

// --- Open contours -------------------------------------------------------------------------------

std::unique_ptr<vdContour> openLine()
{
    auto contour = std::make_unique<vdContour>(-1, 0.001);
    contour->AddLine2D({0, 0}, {60, 0});
    return contour;
}

std::unique_ptr<vdContour> openL()
{
    auto contour = std::make_unique<vdContour>(-1, 0.001);
    contour->AddLine2D({0, 40}, {0, 0});
    contour->LineTo2D({40, 0});
    return contour;
}

// A half circle of radius 20 about the origin, from (20, 0) to (-20, 0).
std::unique_ptr<vdContour> openHalfCircle()
{
    auto contour = std::make_unique<vdContour>(-1, 0.001);
    contour->AddArc2D({20, 0}, {-20, 0}, 1.0);
    return contour;
}

// An S of two tangent half circles of radius 10, the second turning back.
std::unique_ptr<vdContour> openS()
{
    auto contour = std::make_unique<vdContour>(-1, 0.001);
    contour->AddArc2D({0, 0}, {20, 0}, 1.0);
    contour->ArcTo2D({40, 0}, -1.0);
    return contour;
}

struct OpenCase {
    std::string name;
    std::unique_ptr<vdContour> (*make)();
    bool keepArcs;
    // Where an arc's inner offset closes to its centre (the distance equals
    // its radius) two end caps touch in a tip of no width, whose length
    // swings with any flattening of the source, Clipper's included.
    std::vector<std::pair<double, gePoint2>> pinches = {};
};

// The farthest sample of `from` from the edges of `to`, leaving out the
// samples within 1 of a pinch at this distance.
double farthestAwayFromPinches(const std::vector<Path>& from, const std::vector<Path>& to, const OpenCase& c,
                               double distance)
{
    const EdgeIndex index(to, 1.0);
    double worst = 0.0;
    for (const gePoint2& p : samples(from, 0.1)) {
        bool nearPinch = false;
        for (const auto& [at, centre] : c.pinches)
            nearPinch = nearPinch || (at == distance && (p - centre).Length() < 1.0);
        if (!nearPinch)
            worst = std::max(worst, index.nearest(p));
    }
    return worst;
}

class OpenOffsets : public OffsetTest, public testing::WithParamInterface<OpenCase> {};

// An open contour's offset at every distance is the closed outline round it.
TEST_P(OpenOffsets, SurroundTheContourAtEveryDistance)
{
    const OpenCase& c = GetParam();
    // Arcs fed as chords are within the engine's flattening of 0.01.
    const double within = c.keepArcs ? 0.001 : 0.011;
    for (int distance = 1; distance <= 30; ++distance) {
        SCOPED_TRACE("distance " + std::to_string(distance));
        auto group = groupOfOne(c.make());
        const std::vector<Path> source = flattenGroup(*group, 0.0002);
        RecordingMessageService messages;
        auto result = offsetOf(*group, distance, c.keepArcs);
        ASSERT_NE(result, nullptr);
        EXPECT_TRUE(messages.shown.empty());
        EXPECT_EQ(result->GetCount(), 1);
        for (vdContour* contour : result->GetContours())
            EXPECT_TRUE(contour->IsClosed());
        double worst = 0.0;
        for (const gePoint2& p : samples(flattenGroup(*result, 0.0002), 0.05))
            worst = std::max(worst, std::fabs(distanceToSpans(*group->GetFirstContour(), p) - distance));
        EXPECT_LT(worst, within);
        const auto reference = clipperOpenOffset(source, distance, 0.0002);
        const std::vector<Path> ours = flattenGroup(*result, 0.0002);
        EXPECT_LT(farthestAwayFromPinches(ours, reference, c, distance), within);
        EXPECT_LT(farthestAwayFromPinches(reference, ours, c, distance), within);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, OpenOffsets,
                         testing::Values(OpenCase{"Line", openLine, false}, OpenCase{"LShape", openL, false},
                                         OpenCase{"HalfCircle", openHalfCircle, false, {{20, {0, 0}}}},
                                         OpenCase{"HalfCircleArcsKept", openHalfCircle, true, {{20, {0, 0}}}},
                                         OpenCase{"SCurve", openS, false, {{10, {10, 0}}, {10, {30, 0}}}},
                                         OpenCase{"SCurveArcsKept", openS, true, {{10, {10, 0}}, {10, {30, 0}}}}),
                         [](const testing::TestParamInfo<OpenCase>& info) { return info.param.name; });

// --- Duplicates and slots -------------------------------------------------------------------------

class OffsetEdgeCases : public OffsetTest {};

// Two circles of radius 10 on each other (exactly, or 1e-7 apart) offset as one.
TEST_F(OffsetEdgeCases, DuplicateCirclesOffsetAsOne)
{
    for (bool keepArcs : {true, false}) {
        for (double shift : {0.0, 1e-7}) {
            for (double distance : {1.0, -1.0, 3.0}) {
                SCOPED_TRACE(std::string(keepArcs ? "arcs kept" : "arcs as chords") + ", shift " +
                             std::to_string(shift) + ", distance " + std::to_string(distance));
                std::vector<std::unique_ptr<vdContour>> contours;
                contours.push_back(circle(0, 0, 10, 2, 0, 0.001));
                contours.push_back(circle(shift, 0, 10, 2, 0, 0.001));
                auto group = groupOf(std::move(contours));
                auto result = offsetOf(*group, distance, keepArcs);
                ASSERT_NE(result, nullptr);
                ASSERT_EQ(result->GetCount(), 1);
                for (const gePoint2& p : samples(flattenGroup(*result, 0.0001), 0.05))
                    EXPECT_NEAR(std::hypot(p.x, p.y), 10.0 + distance, keepArcs ? 0.001 : 0.011);
            }
        }
    }
}

// A plate 20 x 20 with a slot 1 wide and 12 deep from its top: outward by
// half the slot's width or more the slot closes, and nothing is left along
// its axis.
TEST_F(OffsetEdgeCases, ClosedSlotLeavesNoSliver)
{
    const Path plate{{0, 0}, {20, 0}, {20, 20}, {10.5, 20}, {10.5, 8}, {9.5, 8}, {9.5, 20}, {0, 20}};
    for (double distance : {0.5, 0.75, 1.0, 2.0}) {
        SCOPED_TRACE("distance " + std::to_string(distance));
        auto group = groupOfOne(closedPolygon(plate, 0, 0.001));
        const std::vector<Path> source = flattenGroup(*group, 0.0001);
        auto result = offsetOf(*group, distance, false);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->GetCount(), 1);
        for (vdContour* contour : result->GetContours())
            EXPECT_GT(contour->GetAbsoluteArea(), 400.0);
        EXPECT_LT(worstDistanceError(*result, source, distance), 0.0005);
    }
}

}  // namespace
