/*
 * Checks that contour blocks made of records and vdContour objects made of spans convert into each
 * other without losing geometry. ToContour takes a block and a tolerance and gives a contour, and
 * veContourDataFromContour goes the other way. One test chains both and compares the result with
 * the starting block, while the others look at one direction at a time, down to the inputs that
 * must give back nothing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/arc_span.h"
#include "core/bezier_span.h"
#include "core/contour.h"
#include "core/contour_data.h"

namespace {

// Each record holds the start point and shape of its span, and the span ends at the next record's
// point, so three spans need four records. The path runs from (0, 0) to (10, 0) to (10, 10), then
// by Bezier to the end record's point.
std::unique_ptr<veContourData> mixedBlock(bool closed)
{
    auto block = veContourDataNew(3, 0, 0, 0);
    veContourRecord line = block->Record(0);
    line.SetPoint(0, 0);
    line.SetLine();
    veContourRecord arc = block->Record(1);
    arc.SetPoint(10, 0);
    arc.SetArc(0.5);
    veContourRecord curve = block->Record(2);
    curve.SetPoint(10, 10);
    curve.SetBezier({6, 14}, {2, 12});
    veContourRecord end = block->Record(3);
    end.SetEnd(closed);
    // The closed block ends on record 0's point (0, 0), so its flag and its geometry agree; the
    // open one stops at (0, 10).
    end.SetPoint(0, closed ? 0 : 10);
    return block;
}

TEST(ContourDataContour, BlocksRoundTripThroughContours)
{
    struct Case {
        std::string name;
        std::unique_ptr<veContourData> block;
    };
    Case cases[] = {{"Circle", veContourDataCircle(1, 2, 0, 5)},
                    {"MixedOpen", mixedBlock(false)},
                    {"MixedClosed", mixedBlock(true)},
                    {"Square", veContourDataFromPoints({{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}})}};
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto contour = c.block->ToContour(0.001);
        ASSERT_TRUE(contour);
        EXPECT_EQ(contour->GetSpanCount(), c.block->GetSpanCount());
        EXPECT_EQ(contour->IsClosed(), c.block->IsClosed());
        EXPECT_EQ(contour->GetTolerance(), 0.001);
        auto back = veContourDataFromContour(contour.get());
        ASSERT_TRUE(back);
        EXPECT_TRUE(back->IsEqual(c.block.get(), 1e-9));
        EXPECT_EQ(back->IsClosed(), c.block->IsClosed());
        EXPECT_EQ(veContourData::Validate(back->Bytes()), veContourData::Fault::None);
    }
}

TEST(ContourDataContour, CircleBecomesAClockwiseContourOfItsArea)
{
    auto circle = veContourDataCircle(0, 0, 0, 5);
    auto contour = circle->ToContour(0.0001);
    ASSERT_TRUE(contour);
    EXPECT_TRUE(contour->IsClosed());
    for (const vdSpan* span : contour->GetSpans()) {
        EXPECT_EQ(span->type, vdSpanArc);
    }
    // Radius 5 gives 25 pi, about 78.54, and clockwise travel makes the signed area negative.
    EXPECT_NEAR(contour->GetSignedArea(), -std::numbers::pi * 25, 0.01);
}

TEST(ContourDataContour, ContourSpansBecomeRecords)
{
    vdContour contour(3, 0.01);
    ASSERT_TRUE(contour.AddLine(gePoint3(0, 0, 2), gePoint3(10, 0, 2), vdSpanLine));
    ASSERT_TRUE(contour.AddArc(gePoint3(10, 0, 2), gePoint3(10, 10, 2), 0.3, vdSpanArc));
    ASSERT_TRUE(contour.AddBezier(gePoint3(10, 10, 2), gePoint3(0, 10, 2), {7, 13}, {3, 13}));
    auto block = veContourDataFromContour(&contour);
    ASSERT_TRUE(block);
    // The three spans all lie at z 2, which becomes the block's single height.
    EXPECT_EQ(block->GetZ(), 2);
    EXPECT_FALSE(block->IsClosed());
    ASSERT_EQ(block->GetSpanCount(), 3);
    EXPECT_EQ(block->Record(0).GetKind(), veContourRecord::Line);
    EXPECT_EQ(block->Record(1).GetKind(), veContourRecord::Arc);
    EXPECT_DOUBLE_EQ(block->Record(1).GetBulge(), 0.3);
    EXPECT_EQ(block->Record(2).GetKind(), veContourRecord::Bezier);
    EXPECT_EQ(block->Record(2).GetControl1(), gePoint2(7, 13));
    EXPECT_EQ(block->Record(2).GetControl2(), gePoint2(3, 13));
    EXPECT_EQ(block->Record(3).Point(), gePoint2(0, 10));

    // This fourth span returns to the start, so the end record moves from index 3 to 4 and the
    // second conversion must report a closed block.
    ASSERT_TRUE(contour.LineTo(gePoint3(0, 0, 2)));
    auto closed = veContourDataFromContour(&contour);
    ASSERT_TRUE(closed);
    EXPECT_TRUE(closed->IsClosed());
    EXPECT_EQ(closed->Record(4).Point(), gePoint2(0, 0));
}

// Lead-in and lead-out arcs turn into plain Arc records, and the sign of the bulge must survive
// the change of type.
TEST(ContourDataContour, LeadArcsKeepTheirBulge)
{
    vdContour contour(1, 0.01);
    ASSERT_TRUE(contour.AddArc(gePoint3(0, 0, 0), gePoint3(2, 0, 0), 1.0, vdSpanArcLeadIn));
    ASSERT_TRUE(contour.AddLine(gePoint3(2, 0, 0), gePoint3(8, 0, 0), vdSpanLine));
    ASSERT_TRUE(contour.AddArc(gePoint3(8, 0, 0), gePoint3(10, 0, 0), -1.0, vdSpanArcLeadOut));
    auto block = veContourDataFromContour(&contour);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->Record(0).GetKind(), veContourRecord::Arc);
    EXPECT_EQ(block->Record(0).GetBulge(), 1.0);
    EXPECT_EQ(block->Record(2).GetKind(), veContourRecord::Arc);
    EXPECT_EQ(block->Record(2).GetBulge(), -1.0);
}

TEST(ContourDataContour, Refusals)
{
    EXPECT_FALSE(veContourDataFromContour(nullptr));
    vdContour empty(1, 0.01);
    EXPECT_FALSE(veContourDataFromContour(&empty));
    // A start point without a span still leaves nothing to convert.
    vdContour point(1, 0.01);
    ASSERT_TRUE(point.MoveTo(gePoint3(1, 1, 0)));
    EXPECT_FALSE(veContourDataFromContour(&point));

    auto square = veContourDataFromPoints({{0, 0}, {4, 0}, {4, 4}});
    EXPECT_FALSE(square->ToContour(0));
    EXPECT_FALSE(square->ToContour(-1));
    // A block whose records were never written holds an end record among its spans.
    EXPECT_FALSE(veContourDataNew(2, 0, 0, 0)->ToContour(0.01));
}

}  // namespace
