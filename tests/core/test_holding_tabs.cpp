/*
 * Tests placing holding tabs on contours and then shaping them. AddTab snaps a point to the
 * contour and turns a stretch around it into tab line spans; ConvertSpanToTab does so for one
 * whole span. ShapeTabs runs afterwards and gives those spans their heights, either as ramps that
 * meet in the middle or as a raised run between upright walls. The checks measure the resulting
 * spans, since tabs must neither open a closed contour nor change its length in plan.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "contour_shapes.h"
#include "core/contour.h"
#include "core/contour_operations.h"
#include "core/holding_tabs.h"
#include "core/tab_line_span.h"

namespace {

using namespace contour_shapes;

// Sums the tab lines only, so it gives the tab length that a contour really received.
double tabLength(const vdContour& contour)
{
    return sumOfSpanLengths(contour, vdSpanTabLine);
}

TEST(HoldingTabs, RampFraction)
{
    // The share rises as 2f up to the middle and falls as 2(1 - f) after it, so 0.25 and 0.75 both
    // give 0.5. Outside 0 to 1 it is zero.
    const struct {
        double f;
        double share;
    } cases[] = {{-0.1, 0}, {0, 0}, {0.25, 0.5}, {0.5, 1}, {0.75, 0.5}, {1, 0}, {1.1, 0}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(vdTabRampFraction(c.f), c.share) << c.f;
    }
}

TEST(HoldingTabs, TabIsCappedAtNineTenthsOfTheContour)
{
    auto square = rectangle(0, 0, 2, 2);  // length 8
    // The point lies 0.1 below the bottom side, within the snap distance of 0.5. A length of 10 is
    // asked for, but nine tenths of 8 allow only 7.2.
    ASSERT_TRUE(square->AddTab({1, -0.1}, 10, 1, 0.5));
    EXPECT_NEAR(tabLength(*square), 7.2, 1e-9);
    EXPECT_NEAR(square->GetLength(), 8, 1e-9);
    EXPECT_TRUE(square->IsClosed());
    // The untouched stretch of 0.8 is centred opposite the tab's centre (1, 0).
    for (const vdSpan* span : square->GetSpans()) {
        if (span->type != vdSpanTabLine) {
            EXPECT_NEAR(span->start.y, 2, 1e-9);
            EXPECT_NEAR(span->end.y, 2, 1e-9);
            // A stretch of 0.8 around x = 1 on the top side runs from 0.6 to 1.4.
            EXPECT_GE(std::min(span->start.x, span->end.x), 0.6 - 1e-9);
            EXPECT_LE(std::max(span->start.x, span->end.x), 1.4 + 1e-9);
        }
    }
}

TEST(HoldingTabs, FarPointChangesNothing)
{
    auto square = rectangle(0, 0, 4, 4);
    // The point is 1 away from the nearest side and the snap distance is 0.5.
    EXPECT_FALSE(square->AddTab({2, -1}, 1, 1, 0.5));
    EXPECT_EQ(square->GetSpanCount(), 4);
    // Exactly at the snap distance is accepted.
    EXPECT_TRUE(square->AddTab({2, -0.5}, 1, 1, 0.5));
    EXPECT_NEAR(tabLength(*square), 1, 1e-9);
    // Zero length and zero height are refused even though the point lies on the contour.
    EXPECT_FALSE(square->AddTab({2, 0}, 0, 1, 0.5));
    EXPECT_FALSE(square->AddTab({2, 0}, 1, 0, 0.5));
}

TEST(HoldingTabs, CornerTabSpansTwoSides)
{
    auto square = rectangle(0, 0, 4, 4);
    ASSERT_TRUE(square->AddTab({4, 0}, 2, 0.5, 0.1));
    EXPECT_NEAR(tabLength(*square), 2, 1e-9);
    int tabs = 0;
    for (const vdSpan* span : square->GetSpans()) {
        if (span->type == vdSpanTabLine) {
            ++tabs;
            EXPECT_EQ(static_cast<const vdTabLineSpan*>(span)->height, 0.5);
        }
    }
    EXPECT_EQ(tabs, 2);
    // One unit of tab falls on each side of the corner. Both sides are split into a plain and a
    // tab part, which makes six spans out of four.
    EXPECT_EQ(square->GetSpanCount(), 6);
    EXPECT_TRUE(square->IsClosed());
}

TEST(HoldingTabs, TabOnAnArcBecomesTabLines)
{
    std::unique_ptr<vdContour> circle(vdCreateCircleContour(0, 0, 10, 0.01, -3));
    ASSERT_TRUE(circle->AddTab({0, 10}, 4, 1, 0.1));
    int tabs = 0;
    for (const vdSpan* span : circle->GetSpans()) {
        if (span->type == vdSpanTabLine) {
            ++tabs;
            // The arc is replaced by chords whose end points stay on the circle of radius 10 and
            // keep its depth of -3.
            EXPECT_NEAR(span->start.XY().Length(), 10, 1e-9);
            EXPECT_NEAR(span->end.XY().Length(), 10, 1e-9);
            EXPECT_EQ(span->start.z, -3);
        }
    }
    EXPECT_GT(tabs, 4);
    // The carriage treats an arc's parameter as a share of its length, which
    // the bulge parameter is not: the tab comes out a little short.
    EXPECT_GT(tabLength(*circle), 3.5);
    EXPECT_LE(tabLength(*circle), 4.0);
    // Chords are slightly shorter than the arc they replace, hence the wider tolerance.
    EXPECT_NEAR(circle->GetLength(), 20 * M_PI, 0.05);
    EXPECT_TRUE(circle->IsClosed());
}

TEST(HoldingTabs, RampedTabMeetsAtTheMiddle)
{
    auto line = polyline({{0, 0}, {10, 0}, {10, 10}}, false);
    ASSERT_TRUE(line->ConvertSpanToTab(line->GetFirstSpan(), 2.0));
    ASSERT_TRUE(line->ShapeTabs(true));
    // On an open contour tabs before the first plain span are left unshaped.
    EXPECT_EQ(line->GetSpanCount(), 2);

    auto square = rectangle(0, 0, 10, 10);
    ASSERT_TRUE(square->ConvertSpanToTab(square->GetSpanByIndex(1), 2.0));
    ASSERT_TRUE(square->ShapeTabs(true));
    // The tab side is split at its midpoint (10, 5), so four spans become five. The first half
    // climbs from fraction 0 to 1 and the second falls back to 0.
    ASSERT_EQ(square->GetSpanCount(), 5);
    const auto* up = dynamic_cast<const vdTabLineSpan*>(square->GetSpanByIndex(1));
    const auto* down = dynamic_cast<const vdTabLineSpan*>(square->GetSpanByIndex(2));
    ASSERT_TRUE(up && down);
    EXPECT_EQ(up->startFraction, 0.0);
    EXPECT_EQ(up->endFraction, 1.0);
    EXPECT_EQ(down->startFraction, 1.0);
    EXPECT_EQ(down->endFraction, 0.0);
    EXPECT_EQ(up->end, gePoint3(10, 5, 2));
    EXPECT_EQ(up->start.z, 0.0);
    EXPECT_EQ(down->end.z, 0.0);
}

TEST(HoldingTabs, UnrampedTabGetsWalls)
{
    auto square = rectangle(0, 0, 10, 10);
    // A tab of length 4 centred on x = 5 covers x from 3 to 7, where the walls are expected below.
    ASSERT_TRUE(square->AddTab({5, 0}, 4, 1.5, 0.1));
    ASSERT_TRUE(square->ShapeTabs(false));
    // Plain, rise, raised tab, fall, plain, then the other three sides.
    ASSERT_EQ(square->GetSpanCount(), 8);
    const auto* rise = static_cast<const vdTabLineSpan*>(square->GetSpanByIndex(1));
    const auto* top = static_cast<const vdTabLineSpan*>(square->GetSpanByIndex(2));
    const auto* fall = static_cast<const vdTabLineSpan*>(square->GetSpanByIndex(3));
    ASSERT_EQ(rise->type, vdSpanTabLine);
    EXPECT_EQ(rise->start, gePoint3(3, 0, 0));
    EXPECT_EQ(rise->end, gePoint3(3, 0, 1.5));
    EXPECT_EQ(top->start, gePoint3(3, 0, 1.5));
    EXPECT_EQ(top->end, gePoint3(7, 0, 1.5));
    EXPECT_EQ(top->startFraction, 1.0);
    EXPECT_EQ(fall->start, gePoint3(7, 0, 1.5));
    EXPECT_EQ(fall->end, gePoint3(7, 0, 0));
    EXPECT_EQ(fall->endFraction, 0.0);
    EXPECT_EQ(square->GetSpanByIndex(4)->type, vdSpanLine);
}

TEST(HoldingTabs, TabAcrossTheStartOfAClosedContour)
{
    auto square = rectangle(0, 0, 4, 4);
    // The tab is centred on the start point, so one half lies on the last span and the other on
    // the first.
    ASSERT_TRUE(square->AddTab({0, 0}, 2, 1, 0.1));
    EXPECT_NEAR(tabLength(*square), 2, 1e-9);
    ASSERT_TRUE(square->ShapeTabs(false));
    // One run wrapping over the start: two walls, the run raised between them.
    int walls = 0;
    for (const vdSpan* span : square->GetSpans()) {
        // A wall is a tab line whose ends share the same XY. If the halves on either side of the
        // start were shaped as separate runs, there would be four walls.
        if (span->type == vdSpanTabLine && span->start.XY() == span->end.XY()) {
            ++walls;
        }
    }
    EXPECT_EQ(walls, 2);
    EXPECT_TRUE(square->IsClosed());
}

}  // namespace
