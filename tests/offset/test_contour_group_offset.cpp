/*
 * Offsets small contour groups through offsetOf or CreateOffset and checks the results against
 * exact areas, radii, bounds and a clipperOffset reference. A negative distance shrinks an outline
 * and a positive one grows it. Each group is built from contours moved into groupOf, so the tests
 * reach their sources afterwards through the group's raw pointers. The later tests cover what
 * CreateOffset does besides geometry: orientation, GUIDs, ids, start points and repeated passes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "core/arc_span.h"
#include "core/contour.h"
#include "core/contour_group.h"
#include "offset/contour_group_offset.h"
#include "tests/offset/offset_test_support.h"
#include "tests/support/recording_message_service.h"

using namespace offset_test;

namespace {

class ContourGroupOffset : public OffsetTest {};

// Area of a square of side s offset by d (outward d > 0 has round corners).
double squareOffsetArea(double side, double d)
{
    // Inward offsets keep sharp corners, so both sides shrink by 2|d|: side 10 with d = -4 leaves
    // 2 by 2, area 4. Past half the side the square of a negative number would give a false
    // positive area, so d must stay above -side / 2.
    if (d < 0.0)
        return (side + 2.0 * d) * (side + 2.0 * d);
    // The square, a strip of side * d along each edge, and four quarter discs that make one full
    // disc: side 10 with d = 1.5 gives 100 + 60 + 7.07 = 167.07.
    return side * side + 4.0 * side * d + M_PI * d * d;
}

}  // namespace

// Whichever span closes the loop, the offset lies on the asked side.
TEST_F(ContourGroupOffset, SquareOffsetsAreOnTheirSideForEveryStartSpan)
{
    for (size_t start = 0; start < 4; ++start) {
        // The inward distances stay below 5, half the side, so one contour is always left to
        // measure.
        for (double d : {-1.5, -4.0, 1.5, 6.0}) {
            SCOPED_TRACE("start span " + std::to_string(start) + ", distance " + std::to_string(d));
            std::vector<std::unique_ptr<vdContour>> contours;
            contours.push_back(closedPolygon(squarePoints(0, 0, 10), start));
            auto group = groupOf(std::move(contours));
            auto result = offsetOf(*group, d);
            ASSERT_NE(result, nullptr);
            ASSERT_EQ(result->GetCount(), 1);
            vdContour* offset = result->GetFirstContour();
            EXPECT_TRUE(offset->IsClosed());
            // The 2 % margin is far smaller than the gap between the two sides: for distance 1.5
            // the inward area is 49 and the outward one about 167.
            EXPECT_NEAR(offset->GetAbsoluteArea(), squareOffsetArea(10.0, d), 0.02 * squareOffsetArea(10.0, d));
            const geBox2& box = offset->GetBounds();
            // The straight sides move by the full distance either way, so one formula serves both
            // signs: d = -1.5 gives 1.5 to 8.5, d = 1.5 gives -1.5 to 11.5.
            EXPECT_NEAR(box.minX, -d, 1e-6);
            EXPECT_NEAR(box.maxX, 10.0 + d, 1e-6);
            // Area and box could both match a shape that is bent somewhere along its edge, so the
            // whole outline is compared too. Both outlines are made with 0.001, a tenth of the
            // deviation allowed.
            const auto reference = clipperOffset(flattenGroup(*group, 0.001), d, 0.001);
            EXPECT_LT(hausdorff(flattenGroup(*result, 0.001), reference, 0.05), 0.01);
        }
    }
}

TEST_F(ContourGroupOffset, CircleOfArcsOffsetsAreOnTheirSideForEveryStartSpan)
{
    for (int start = 0; start < 5; ++start) {
        for (double d : {-2.0, 3.0}) {
            for (bool keepArcs : {false, true}) {
                SCOPED_TRACE("start span " + std::to_string(start) + ", distance " + std::to_string(d) +
                             (keepArcs ? ", arcs kept" : ", arcs flattened"));
                std::vector<std::unique_ptr<vdContour>> contours;
                // Centre (5, 5), radius 10, made of five arcs, which is why start runs from 0 to
                // 4.
                contours.push_back(circle(5, 5, 10, 5, start));
                auto group = groupOf(std::move(contours));
                auto result = offsetOf(*group, d, keepArcs);
                ASSERT_NE(result, nullptr);
                ASSERT_EQ(result->GetCount(), 1);
                vdContour* offset = result->GetFirstContour();
                const double radius = 10.0 + d;
                EXPECT_NEAR(offset->GetAbsoluteArea(), M_PI * radius * radius, 0.01 * M_PI * radius * radius);
                // Area alone would accept a shifted or slightly oval circle; the distance of each
                // point from the centre does not.
                for (const gePoint2& p : flatten(*offset, 0.001))
                    EXPECT_NEAR(std::hypot(p.x - 5, p.y - 5), radius, 0.02);
                if (keepArcs) {
                    // Kept arcs must stay arcs throughout: a single line span in the result fails
                    // the cast.
                    for (vdSpan* span : offset->GetSpans()) {
                        ASSERT_NE(dynamic_cast<vdArcSpan*>(span), nullptr) << "span type " << span->type;
                    }
                }
            }
        }
    }
}

TEST_F(ContourGroupOffset, DistanceZeroReturnsAnOrientedCopy)
{
    std::vector<std::unique_ptr<vdContour>> contours;
    auto outline = closedPolygon(squarePoints(0, 0, 40));
    // Both contours now run against their role, the outline clockwise and the island inside it
    // anticlockwise, so the copy has to turn each of them.
    outline->Reverse();
    auto island = closedPolygon(squarePoints(10, 10, 10));
    contours.push_back(std::move(outline));
    contours.push_back(std::move(island));
    auto group = groupOf(std::move(contours));
    auto result = CreateOffset(*group, 0.0, 0.0, 1, false, false, false, nullptr, nullptr);
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->GetCount(), 2);
    EXPECT_TRUE(result->GetContours().front()->IsAnticlockwise());
    EXPECT_TRUE(result->GetContours().back()->IsClockwise());
    // The source is untouched.
    EXPECT_TRUE(group->GetContours().front()->IsClockwise());
}

TEST_F(ContourGroupOffset, EmptyGroupGivesNothing)
{
    vdContourGroup empty(true);
    // The answer is a null pointer and not an empty group, so callers must test it before use.
    EXPECT_EQ(CreateOffset(empty, -1.0, 0.0, 1, false, true, false, nullptr, nullptr), nullptr);
}

TEST_F(ContourGroupOffset, OffsetsAreLinkedToTheirSources)
{
    // One source: every offset takes its GUID and starts nearest its start.
    {
        std::vector<std::unique_ptr<vdContour>> contours;
        // The source starts at corner 2, which is (10, 10). The inset square has corners at 1 and
        // 9, and the nearest to that start is (9, 9), as expected below.
        contours.push_back(closedPolygon(squarePoints(0, 0, 10), 2));
        auto group = groupOf(std::move(contours));
        vdContour* source = group->GetFirstContour();
        // Without a GUID set here, the comparison below could succeed on two unset values.
        source->SetGuid(GUID::create());
        auto result = CreateOffset(*group, -1.0, 0.0, 1, false, true, false, nullptr, nullptr);
        ASSERT_NE(result, nullptr);
        ASSERT_EQ(result->GetCount(), 1);
        EXPECT_EQ(result->GetFirstContour()->GetGuid(), source->GetGuid());
        const gePoint3 start = result->GetFirstContour()->GetStartPoint();
        EXPECT_NEAR(start.x, 9.0, 1e-6);
        EXPECT_NEAR(start.y, 9.0, 1e-6);
    }
    // Several sources: each offset takes the GUID of the contour it came from.
    for (double d : {-1.0, 1.0}) {
        SCOPED_TRACE("distance " + std::to_string(d));
        std::vector<std::unique_ptr<vdContour>> contours;
        contours.push_back(closedPolygon(squarePoints(0, 0, 10)));
        // The gap from 10 to 30 keeps the squares apart even when grown by 1, to 11 and 29, so two
        // offsets remain for either sign.
        contours.push_back(closedPolygon(squarePoints(30, 0, 10)));
        auto group = groupOf(std::move(contours));
        for (vdContour* source : group->GetContours())
            source->SetGuid(GUID::create());
        auto result = CreateOffset(*group, d, 0.0, 1, false, true, false, nullptr, nullptr);
        ASSERT_NE(result, nullptr);
        ASSERT_EQ(result->GetCount(), 2);
        for (vdContour* offset : result->GetContours()) {
            // The source is found by position, so the test does not depend on the order of the
            // results. A left offset ends at 11 at most, a right one at 39 or more.
            const bool left = offset->GetBounds().maxX < 20.0;
            const vdContour* source = left ? group->GetContours().front() : group->GetContours().back();
            EXPECT_EQ(offset->GetGuid(), source->GetGuid());
            EXPECT_EQ(offset->GetId(), 1);
        }
        for (vdContour* source : group->GetContours())
            EXPECT_EQ(source->GetId(), 2);
    }
}

// Pass offsets through the entry: link flag cleared, passes until nothing closed is left.
TEST_F(ContourGroupOffset, StepoverGivesRepeatedInwardOffsets)
{
    std::vector<std::unique_ptr<vdContour>> contours;
    contours.push_back(closedPolygon(squarePoints(0, 0, 20)));
    auto group = groupOf(std::move(contours));
    // A pass count of 0 sets no limit. The pass at 9 still leaves a 2 by 2 square, while the next,
    // at 11, is beyond the half side of 10.
    auto result = CreateOffset(*group, -1.0, 2.0, 0, false, true, false, nullptr, nullptr);
    ASSERT_NE(result, nullptr);
    // 1, 3, 5, 7, 9: five passes.
    EXPECT_EQ(result->GetCount(), 5);
    for (vdContour* contour : result->GetContours()) {
        // The flags are those of the linking test above, yet with a stepover the offsets carry no
        // source GUID.
        EXPECT_EQ(contour->GetGuid(), GUID{});
        EXPECT_EQ(contour->GetStartPoint().z, 0.0);
    }
}
