/*
 * Checks the machining order of whole groups in a list and of contours within one group. The list
 * orders its groups from a given start point, while the sorter either links nested rings into
 * chains, inner before outer, or puts contained contours ahead of those around them. Sorting works
 * in place: it rearranges the group and can change chain marks and start points, so the tests read
 * the order again afterwards. Contours and groups are followed by raw pointer after being handed
 * over, so results are compared by identity and those pointers last no longer than the group or
 * list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "contour_shapes.h"
#include "core/contour_group_list.h"
#include "core/contour_group_sorter.h"
#include "glyph_outlines.h"

using contour_shapes::polyline;
using contour_shapes::rectangle;

namespace {

constexpr double kTolerance = 0.001;

// An anticlockwise square ring of half size r around (cx, cy), starting at
// the middle of its bottom side.
std::unique_ptr<vdContour> ring(double r, double cx = 0.0, double cy = 0.0)
{
    // Starting mid-side keeps the starts of concentric rings exactly their difference in r apart:
    // r 12 and 11 start at (0, -12) and (0, -11), 1 apart, where matching corners would be 1.41
    // apart.
    return polyline({{cx, cy - r}, {cx + r, cy - r}, {cx + r, cy + r}, {cx - r, cy + r}, {cx - r, cy - r}}, true);
}

// Copies the pointers out, so an order taken before a sort still stands for comparison after it,
// and neighbours can be reached by index.
std::vector<vdContour*> contoursOf(const vdContourGroup& group)
{
    return {group.GetContours().begin(), group.GetContours().end()};
}

// Gives order.size() when the contour is absent, so check the result before using it as an index.
size_t positionOf(const std::vector<vdContour*>& order, const vdContour* contour)
{
    return static_cast<size_t>(std::find(order.begin(), order.end(), contour) - order.begin());
}

}  // namespace

TEST(ContourGroupList, OrdersGroupsFromTheStart)
{
    vdContourGroupList list(true);
    std::vector<vdContourGroup*> groups;
    for (int i = 0; i < 8; ++i) {
        auto group = std::make_unique<vdContourGroup>(true);
        group->AddContour(rectangle(i * 20.0, 0, i * 20.0 + 10, 10).release());
        group->AddContour(rectangle(i * 20.0 + 2, 2, i * 20.0 + 8, 8).release());
        // The pointer is noted before release(), which leaves the unique_ptr null.
        groups.push_back(group.get());
        list.AddGroup(group.release());
    }
    // The start at x 1000 lies beyond the last group, which spans 140 to 150. Going to the nearest
    // group each time therefore visits them from i = 7 down to 0, the reverse of how they were
    // added.
    ASSERT_TRUE(list.OrderForMachining(mcTPO_ModeGreedy, {1000, 0, 0}));
    std::vector<vdContourGroup*> expected(groups.rbegin(), groups.rend());
    EXPECT_EQ(std::vector<vdContourGroup*>(list.GetGroups().begin(), list.GetGroups().end()), expected);
}

TEST(ContourGroupList, EdgeCasesKeepTheOrder)
{
    struct Case {
        const char* name;
        std::vector<int> contourCounts;  // per group, in list order
        bool succeeds;
    };
    const Case cases[] = {
        {"empty list", {}, true},
        {"one group", {2}, true},
        {"an empty group", {1, 0, 1}, false},
    };
    for (const Case& c : cases) {
        vdContourGroupList list(true);
        std::vector<vdContourGroup*> before;
        // x falls by 20 per contour, so later groups lie nearer the start at the origin. In {1, 0,
        // 1} the filled groups sit at 100 and 80: a nearest-first order would swap them, so
        // finding them unswapped shows that the failed call left the list alone.
        double x = 100.0;
        for (int count : c.contourCounts) {
            auto group = std::make_unique<vdContourGroup>(true);
            for (int i = 0; i < count; ++i, x -= 20.0) {
                group->AddContour(rectangle(x, 0, x + 10, 10).release());
            }
            before.push_back(group.get());
            list.AddGroup(group.release());
        }
        EXPECT_EQ(list.OrderForMachining(mcTPO_ModeBest, {0, 0, 0}), c.succeeds) << c.name;
        EXPECT_EQ(std::vector<vdContourGroup*>(list.GetGroups().begin(), list.GetGroups().end()), before) << c.name;
    }
}

TEST(ContourGroupSorter, ConcentricRingsOneStepoverApartBecomeOneChainInsideOut)
{
    vdContourGroup group(true);
    // Given outermost first; the rings' starts sit one stepover apart.
    std::vector<vdContour*> rings;
    for (double r : {12.0, 11.0, 10.0}) {
        rings.push_back(ring(r).release());
        group.AddContour(rings.back());
    }
    // A separate pocket far away keeps its own chain.
    vdContour* apart = ring(3.0, 100.0, 0.0).release();
    group.AddContour(apart);

    vdContourGroupSorter sorter;
    ASSERT_TRUE(sorter.SortGroup(&group, kTolerance, 1.0));
    const std::vector<vdContour*> order = contoursOf(group);
    ASSERT_EQ(order.size(), 4u);
    const size_t inner = positionOf(order, rings[2]);
    // Guards the two lookups below. It also catches a missing ring, since positionOf would then
    // give 4 and 6 is not below 4. The separate pocket may come before or after the chain, so
    // inner can be 0 or 1.
    ASSERT_LT(inner + 2, order.size());
    EXPECT_EQ(order[inner + 1], rings[1]);
    EXPECT_EQ(order[inner + 2], rings[0]);
    // The mark sits on a contour that leads on to the next one in the order, so the outermost
    // ring, which ends the chain, has none.
    EXPECT_TRUE(rings[1]->GetChainMark());
    EXPECT_TRUE(rings[2]->GetChainMark());
    EXPECT_FALSE(rings[0]->GetChainMark());
    // Each outer ring starts next to the ring inside it.
    for (int i = 0; i < 2; ++i) {
        const gePoint2 outer = rings[static_cast<size_t>(i)]->GetStartPoint().XY();
        const gePoint2 within = rings[static_cast<size_t>(i) + 1]->GetStartPoint().XY();
        EXPECT_NEAR((outer - within).Length(), 1.0, 1e-9);
    }
}

TEST(ContourGroupSorter, ChainsAcrossAStepAndAHalfOnlyWithTheMidpointInside)
{
    // The outer ring has a slot cut up from its bottom side between x -1 and 1;
    // (-1, -5) is a corner on the slot's left wall. The inner square's start is
    // 3 from that corner on one side or the other: the midpoint of the two
    // starts lies inside the outer ring on the left and in the slot on the right.
    auto outer = [] {
        return polyline({{-10, -10}, {-1, -10}, {-1, -5}, {-1, 0}, {1, 0}, {1, -10}, {10, -10}, {10, 10}, {-10, 10}},
                        true);
    };
    struct Case {
        const char* name;
        double innerX;  // the inner square spans innerX .. innerX + 1, -5 .. -4
        double stepover;
        bool chained;
    };
    // The gap is 3 in each case and the stepover sets the ratio: 3 / 2.0 = 1.5, 3 / 1.5 = 2, 3 /
    // 3.1 = 0.97. The midpoint is (-2.5, -5) for the left square and (0.5, -5), in the slot, for
    // the right one. Below one stepover the midpoint no longer matters.
    const Case cases[] = {
        {"1.5 stepovers, midpoint inside", -5.0, 2.0, true},
        {"1.5 stepovers, midpoint in the slot", 2.0, 2.0, false},
        {"2 stepovers, midpoint inside", -5.0, 1.5, false},
        {"under one stepover, midpoint in the slot", 2.0, 3.1, true},
    };
    for (const Case& c : cases) {
        vdContourGroup group(true);
        vdContour* outerRing = outer().release();
        const double x = c.innerX;
        // Start at the corner nearest the slot's wall.
        vdContour* inner = (x < 0 ? polyline({{x + 1, -5}, {x + 1, -4}, {x, -4}, {x, -5}}, true)
                                  : polyline({{x, -5}, {x + 1, -5}, {x + 1, -4}, {x, -4}}, true))
                               .release();
        group.AddContour(outerRing);
        group.AddContour(inner);
        ASSERT_TRUE(inner->IsAnticlockwise() && outerRing->IsAnticlockwise());
        vdContourGroupSorter sorter;
        ASSERT_TRUE(sorter.SortGroup(&group, kTolerance, c.stepover)) << c.name;
        EXPECT_EQ(inner->GetChainMark(), c.chained) << c.name;
        // The outer ring is built starting at (-10, -10), so its start must move even when no
        // chain forms. The slot's right wall has no corner at y -5; from (2, -5) its ends are 5.1
        // away, so (-1, -5) is nearest on that side too.
        EXPECT_EQ(outerRing->GetStartPoint().XY(), gePoint2(-1, -5)) << c.name;
        EXPECT_EQ(contoursOf(group).size(), 2u);
    }
}

TEST(ContourGroupSorter, OnlyTheLastOfSeveralChildrenChains)
{
    vdContourGroup group(true);
    // Sides of nested rectangles lie 1 apart, the stepover used below, so left is as close to the
    // frame as right is and spacing alone cannot explain why it stays unchained.
    vdContour* frame = rectangle(-20, -10, 20, 10).release();
    vdContour* left = rectangle(-19, -9, -1, 9).release();
    vdContour* leftInner = rectangle(-18, -8, -2, 8).release();
    vdContour* right = rectangle(1, -9, 19, 9).release();
    for (vdContour* contour : {frame, left, leftInner, right}) {
        group.AddContour(contour);
    }
    vdContourGroupSorter sorter;
    ASSERT_TRUE(sorter.SortGroup(&group, kTolerance, 1.0));
    // Heights order the frame's children [left, right]: only right, the last,
    // may continue the frame's chain; left heads its own chain with its inner ring.
    EXPECT_TRUE(right->GetChainMark());
    EXPECT_FALSE(left->GetChainMark());
    EXPECT_TRUE(leftInner->GetChainMark());
    const std::vector<vdContour*> order = contoursOf(group);
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(positionOf(order, right) + 1, positionOf(order, frame));
    EXPECT_EQ(positionOf(order, leftInner) + 1, positionOf(order, left));
}

TEST(ContourGroupSorter, SortForMachiningPutsContainedContoursFirst)
{
    auto glyphs = glyph_outlines::glyphGroup('%');
    vdContourGroup group(true);
    // Three copies of the glyph side by side, outlines given before holes.
    for (int copy = 0; copy < 3; ++copy) {
        for (vdContour* contour : glyphs->GetContours()) {
            // The group owns what it is given, so it gets clones and the glyph's own contours stay
            // with glyphs.
            vdContour* clone = contour->Clone();
            geMatrix3 shift = geMatrix3::Translation({copy * 100.0, 0.0});
            clone->Transform(shift);
            group.AddContour(clone);
        }
    }
    const std::vector<vdContour*> before = contoursOf(group);
    vdContourGroupSorter sorter;
    ASSERT_TRUE(sorter.SortForMachining(&group, kTolerance, {1000, 0, 0}));
    const std::vector<vdContour*> order = contoursOf(group);
    ASSERT_EQ(order.size(), before.size());
    // Sorting must neither lose nor repeat a contour; the pairwise check below would not notice
    // either.
    EXPECT_TRUE(std::is_permutation(order.begin(), order.end(), before.begin()));
    for (vdContour* contour : order) {
        for (vdContour* other : order) {
            // The area test settles which of the two is the container, and a start point inside
            // the larger contour counts as containment. Contours that do not nest may come in
            // either order.
            if (other != contour && other->GetAbsoluteArea() > contour->GetAbsoluteArea() &&
                other->ContainsPoint(contour->GetStartPoint().XY())) {
                EXPECT_LT(positionOf(order, contour), positionOf(order, other));
            }
        }
    }
}

TEST(ContourGroupSorter, SingleContourAndBadInput)
{
    for (bool pocket : {false, true}) {
        vdContourGroup group(true);
        vdContour* only = ring(5.0).release();
        group.AddContour(only);
        const gePoint3 startBefore = only->GetStartPoint();
        vdContourGroupSorter sorter;
        const bool sorted = pocket ? sorter.SortGroup(&group, kTolerance, 1.0)
                                   : sorter.SortForMachining(&group, kTolerance, {0, 0, 0});
        EXPECT_TRUE(sorted);
        EXPECT_EQ(contoursOf(group), std::vector<vdContour*>{only});
        // The ring's start (0, -5) is also its point nearest the origin, 5 away against 7.07 for
        // the corners, so choosing the nearest start leaves it in place.
        EXPECT_EQ(only->GetStartPoint().XY(), startBefore.XY());
    }
    vdContourGroupSorter sorter;
    EXPECT_FALSE(sorter.SortGroup(nullptr, kTolerance, 1.0));
    EXPECT_FALSE(sorter.SortForMachining(nullptr, kTolerance, {0, 0, 0}));
    vdContourGroup empty(true);
    // An empty group is refused, unlike an empty list, for which OrderForMachining succeeds.
    EXPECT_FALSE(sorter.SortGroup(&empty, kTolerance, 1.0));
}
