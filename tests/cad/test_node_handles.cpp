// The handle list of a vector: which handles a contour gives, smooth nodes,
// selection, moves from the rest positions, writing back and drawing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "cad/node_handle.h"
#include "cad/view.h"
#include "cad_test_support.h"
#include "node_test_support.h"

namespace {

// Turns the list into its kind numbers, so that a whole layout can be compared in one expectation.
// In the cases below 0 is the start, 1 a node between spans, 2 the end of an open contour, 3 an
// arc's midpoint, and 4 and 5 a Bezier's first and second control point.
std::vector<int> kindsOf(const kxContourHandleList& list)
{
    std::vector<int> kinds;
    for (int i = 0; i < list.GetCount(); ++i) {
        kinds.push_back(list.ContourHandleAt(i)->kind);
    }
    return kinds;
}

// The point at the given length from the origin, with the angle counted counterclockwise from the
// x axis. std::cos and std::sin take radians, hence the conversion: polar(10, 30) is about (8.66,
// 5).
gePoint2 polar(double length, double degrees)
{
    const double radians = degrees * std::numbers::pi / 180.0;
    return {length * std::cos(radians), length * std::sin(radians)};
}

// Two Beziers meeting at the origin, the second leaving at the angle.
kxCadContour* bendAt(double degrees)
{
    // The first Bezier arrives along the x axis, from (-3, 0) to the origin, so the angle passed
    // in is exactly the turn at the node. Its handles are 0 the start, 1 and 2 control points, 3
    // the node at the origin, 4 and 5 control points, 6 the end. The caller owns the object.
    return PathBuilder({-10.0, 0.0}).bezier({-7.0, 0.0}, {-3.0, 0.0}, {0.0, 0.0})
        .bezier(polar(3.0, degrees), polar(7.0, degrees), polar(10.0, degrees))
        .object();
}

// The tolerance applies to x and y separately. It absorbs the rounding of cosines and square
// roots.
void expectNear(const gePoint2& actual, const gePoint2& expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

}  // namespace

TEST(NodeHandles, KindsFollowTheSpansInContourOrder)
{
    struct Case {
        const char* name;
        kxCadContour* object;
        std::vector<int> kinds;
    };
    // A closed contour ends on its start, so that point gets no second handle: three closed lines
    // give 0, 1, 1, while three open ones give 0, 1, 1, 2.
    const Case cases[] = {
        {"closed lines", PathBuilder({0, 0}).line({10, 0}).line({0, 10}).line({0, 0}).close().object(), {0, 1, 1}},
        {"open lines", PathBuilder({0, 0}).line({10, 0}).line({10, 10}).line({0, 10}).object(), {0, 1, 1, 2}},
        {"arc", PathBuilder({0, 0}).line({10, 0}).arc({20, 0}, 0.5).object(), {0, 1, 3, 2}},
        {"bezier", PathBuilder({0, 0}).bezier({3, 5}, {7, 5}, {10, 0}).line({20, 0}).object(), {0, 4, 5, 1, 2}},
    };
    for (const Case& c : cases) {
        // The table holds raw pointers; ownership is taken here. The object is declared before the
        // handle list, so the list made from it is destroyed first.
        std::unique_ptr<kxCadContour> object(c.object);
        std::unique_ptr<kxHandleList> owned(object->CreateHandleList());
        auto* list = dynamic_cast<kxContourHandleList*>(owned.get());
        ASSERT_NE(list, nullptr) << c.name;
        EXPECT_EQ(kindsOf(*list), c.kinds) << c.name;
        EXPECT_FALSE(list->NeedsRebuild()) << c.name;
    }
    // Positions: a Bezier's control points in order, an arc's midpoint.
    std::unique_ptr<kxCadContour> curve(PathBuilder({0, 0}).bezier({3, 5}, {7, 6}, {10, 0}).arc({20, 0}, 1.0).object());
    kxContourHandleList list(curve.get(), curve->GetContour());
    expectNear(list.HandleAt(1)->position, {3, 5});
    expectNear(list.HandleAt(2)->position, {7, 6});
    // The arc runs from (10, 0) to (20, 0) with bulge 1, a half circle of radius 5 about (15, 0).
    // A positive bulge puts it on the right of the direction of travel, so its midpoint is (15,
    // -5).
    expectNear(list.HandleAt(4)->position, {15, -5});
    // The index is the arc's place among the spans, counted from zero, and not the handle's place
    // 4 in the list.
    EXPECT_EQ(list.HandleAt(4)->index, 1);
}

TEST(NodeHandles, TangentsWithinAboutOneDegreeMakeASmoothNodeDrawnBlue)
{
    // The two angles lie on either side of the limit without fixing its exact value.
    for (const auto& [degrees, smooth] : {std::pair{1.0, true}, std::pair{1.2, false}}) {
        std::unique_ptr<kxCadContour> object(bendAt(degrees));
        kxContourHandleList list(object.get(), object->GetContour());
        const kxContourHandle* node = list.ContourHandleAt(3);
        ASSERT_EQ(node->kind, kxHandleNode);
        EXPECT_EQ(node->smooth, smooth) << degrees;
        EXPECT_EQ(list.ContourHandleAt(2)->smooth, smooth) << degrees;
        EXPECT_EQ(list.ContourHandleAt(4)->smooth, smooth) << degrees;
        // Handle 5 belongs to the far end of the second Bezier, so a smooth node at the origin
        // leaves it alone.
        EXPECT_FALSE(list.ContourHandleAt(5)->smooth) << degrees;
        RecordingView view;
        list.Draw(&view, false);
        // Markers are looked up by position. No other handle of this shape lies at the origin, so
        // the match is the node's own marker.
        const auto marker = std::find_if(view.markers.begin(), view.markers.end(),
                                         [&](const auto& m) { return m.point == node->position; });
        ASSERT_NE(marker, view.markers.end());
        EXPECT_EQ(marker->penColour, smooth ? kxRgb(0, 0, 220) : 0);
        EXPECT_EQ(marker->fill, std::optional<int32_t>(marker->penColour));
    }
}

TEST(NodeHandles, OneControlPointOfASmoothNodeSwingsItsPartnerTwoDoNot)
{
    std::unique_ptr<kxCadContour> object(PathBuilder({-10, 0}).bezier({-7, 0}, {-3, 0}, {0, 0})
                                             .bezier({5, 0}, {8, 2}, {10, 0})
                                             .object());
    kxContourHandleList list(object.get(), object->GetContour());
    ASSERT_TRUE(list.ContourHandleAt(3)->smooth);
    // The last argument is false, so just this handle is selected. The next test passes true to a
    // node, which brings its control points along.
    list.HandleAt(2)->SetSelected(true, &list, false);
    list.MoveSelected(0.0, -3.0);
    // The moved point is now sqrt(18) from the node. Its partner must lie in the opposite
    // direction, (3, 3) / sqrt(18), at its old distance 5, which is about (3.54, 3.54).
    expectNear(list.HandleAt(2)->position, {-3, -3});
    // The partner stays 5 from the node, on the line through the node.
    expectNear(list.HandleAt(4)->position, gePoint2(3, 3) * (5.0 / std::sqrt(18.0)));
    // The offset runs from the rest positions: a second move replaces the first.
    list.MoveSelected(0.0, 0.0);
    expectNear(list.HandleAt(2)->position, {-3, 0});
    expectNear(list.HandleAt(4)->position, {5, 0});

    // Restore puts the positions back but keeps the selection. Handle 2 is therefore still
    // selected when handle 4 joins it, and both take the plain offset (0, -3) with no swing.
    list.Restore();
    list.HandleAt(4)->SetSelected(true, &list, false);
    list.MoveSelected(0.0, -3.0);
    expectNear(list.HandleAt(2)->position, {-3, -3});
    expectNear(list.HandleAt(4)->position, {5, -3});

    // At a corner node the moved control point and its partner stop being smooth.
    std::unique_ptr<kxCadContour> corner(bendAt(30.0));
    kxContourHandleList cornerList(corner.get(), corner->GetContour());
    // A 30 degree bend is no smooth node, so these flags start out false. They are forced to true
    // here so that the move can be seen to clear them.
    cornerList.ContourHandleAt(2)->smooth = true;
    cornerList.ContourHandleAt(4)->smooth = true;
    cornerList.HandleAt(2)->SetSelected(true, &cornerList, false);
    cornerList.MoveSelected(0.0, 1.0);
    EXPECT_FALSE(cornerList.ContourHandleAt(2)->smooth);
    EXPECT_FALSE(cornerList.ContourHandleAt(4)->smooth);
    // The partner stays where bendAt put it: without a smooth node nothing swings.
    expectNear(cornerList.HandleAt(4)->position, polar(3.0, 30.0));
}

TEST(NodeHandles, AClickedNodeSelectsItsControlPointsABoxDoesNot)
{
    std::unique_ptr<kxCadContour> object(bendAt(30.0));
    kxContourHandleList list(object.get(), object->GetContour());
    list.HandleAt(3)->SetSelected(true, &list, true);
    EXPECT_TRUE(list.HandleAt(2)->selected);
    EXPECT_TRUE(list.HandleAt(4)->selected);
    // Handle 1 is the control point at the start of the first Bezier, so a click on the middle
    // node does not reach it.
    EXPECT_FALSE(list.HandleAt(1)->selected);
    EXPECT_EQ(list.GetSelectedCount(), 3);

    list.DeselectAll();
    // The box holds the origin alone, as the nearest control points are 3 away. The result tells
    // whether the selection changed.
    EXPECT_TRUE(list.SelectInBox(geBox2({-1, -1}, {1, 1}), false));
    EXPECT_EQ(list.GetSelectedCount(), 1);
    EXPECT_TRUE(list.HandleAt(3)->selected);
    // Toggle deselects what the box holds; without toggle the rest goes first.
    EXPECT_TRUE(list.SelectInBox(geBox2({-1, -1}, {1, 1}), true));
    EXPECT_EQ(list.GetSelectedCount(), 0);
    EXPECT_TRUE(list.SelectInBox(geBox2({-11, -1}, {-9, 1}), false));
    // The same box again leaves handle 0 selected as before, so nothing changes and the answer is
    // false.
    EXPECT_FALSE(list.SelectInBox(geBox2({-11, -1}, {-9, 1}), false));
    EXPECT_TRUE(list.HandleAt(0)->selected);
    // Strictly inside: a handle on the box's edge stays out.
    EXPECT_TRUE(list.SelectInBox(geBox2({-10, -1}, {-5, 1}), false));
    EXPECT_FALSE(list.HandleAt(0)->selected);
}

TEST(NodeHandles, OneMovedArcMidpointBendsTheArcTwoDoNot)
{
    std::unique_ptr<kxCadContour> object(PathBuilder({0, 0}).line({10, 0}).arc({20, 0}, 0.5).object());
    kxContourHandleList list(object.get(), object->GetContour());
    vdSpan* arc = object->GetContour()->GetLastSpan();
    // The bulge is copied as a number and the span is fetched afresh after the write, so the
    // comparison does not depend on the span pointer staying valid.
    const double bulge = bulgeOf(arc);
    kxHandle* middle = list.HandleAt(2);
    ASSERT_TRUE(middle->IsDerived());

    middle->SetSelected(true, &list, false);
    // With the end selected too, the midpoint's own move must not bend the arc: the end goes to
    // (20, -2) and the bulge stays exactly as it was.
    list.HandleAt(3)->SetSelected(true, &list, false);
    list.MoveSelected(0.0, -2.0);
    ASSERT_TRUE(list.WriteToContour(false));
    EXPECT_EQ(bulgeOf(object->GetContour()->GetLastSpan()), bulge);
    expectNear(object->GetContour()->GetEndPoint().XY(), {20, -2});

    std::unique_ptr<kxCadContour> single(PathBuilder({0, 0}).line({10, 0}).arc({20, 0}, 0.5).object());
    kxContourHandleList singleList(single.get(), single->GetContour());
    singleList.HandleAt(2)->SetSelected(true, &singleList, false);
    // Bulge is the arc's height over half its chord, so 0.5 on a chord of 10 puts the midpoint at
    // (15, -2.5). Moved to (15, -4.5), an arc through it would have bulge 0.9; the test asks only
    // for a change.
    singleList.MoveSelected(0.0, -2.0);
    ASSERT_TRUE(singleList.WriteToContour(false));
    const vdSpan* bent = single->GetContour()->GetLastSpan();
    EXPECT_NE(bulgeOf(bent), 0.5);
    expectNear(singleList.HandleAt(2)->position, bent->GetArcMidPoint(0));
    // The rest position follows the written arc too, so the next offset starts from the arc as it
    // now is.
    expectNear(singleList.HandleAt(2)->restPosition, bent->GetArcMidPoint(0));
    // The ends stay.
    expectNear(bent->start.XY(), {10, 0});
    expectNear(bent->end.XY(), {20, 0});
}

TEST(NodeHandles, WritingNodesMovesBothSpansAndClosedStartsCarryTheLastEnd)
{
    std::unique_ptr<kxCadContour> object(makeRectangleObject(0, 0, 10, 10));
    kxContourHandleList list(object.get(), object->GetContour());
    list.HandleAt(0)->SetSelected(true, &list, false);
    // Handle 2 is the corner (10, 10), diagonally opposite the start.
    list.HandleAt(2)->SetSelected(true, &list, false);
    list.MoveSelected(-1.0, -1.0);
    // The working copy follows; the object's contour waits for the write.
    ASSERT_TRUE(list.WriteToContour(true));
    expectNear(list.GetWorkingCopy()->GetStartPoint().XY(), {-1, -1});
    expectNear(object->GetContour()->GetStartPoint().XY(), {0, 0});

    // Two nodes move, yet applying the handles must count as a single change.
    const int changes = object->GetChangeCount();
    ASSERT_TRUE(object->ApplyHandles(&list));
    EXPECT_EQ(object->GetChangeCount(), changes + 1);
    const vdContour* contour = object->GetContour();
    expectNear(contour->GetStartPoint().XY(), {-1, -1});
    // Handle 0 stands for both the start and the last span's end. Moving just one of them would
    // leave the contour open.
    expectNear(contour->GetEndPoint().XY(), {-1, -1});
    EXPECT_TRUE(contour->IsClosed());
    // A node is stored twice, as the end of one span and the start of the next. Both must be
    // written or a gap appears between them.
    expectNear(contour->GetSpanByIndex(1)->end.XY(), {9, 9});
    expectNear(contour->GetSpanByIndex(2)->start.XY(), {9, 9});
    // Corners (10, 0) and (0, 10) did not move, so the upper limits stay at 10 although the corner
    // between them went to (9, 9).
    EXPECT_EQ(object->GetBounds(), geBox2({-1, -1}, {10, 10}));
    list.Commit();
    EXPECT_EQ(list.HandleAt(0)->restPosition, list.HandleAt(0)->position);
}

TEST(NodeHandles, AlignSelectedNeedsTwoHandles)
{
    std::unique_ptr<kxCadContour> object(PathBuilder({0, 0}).line({10, 3}).line({20, -2}).object());
    kxContourHandleList list(object.get(), object->GetContour());
    list.HandleAt(1)->SetSelected(true, &list, false);
    list.AlignSelected(false, 3.0);
    expectNear(list.HandleAt(1)->position, {10, 3});
    list.HandleAt(2)->SetSelected(true, &list, false);
    // With false the y coordinates are lined up: handle 2 goes from (20, -2) to (20, 3) and keeps
    // its x. Handle 0 is not selected and stays.
    list.AlignSelected(false, 3.0);
    expectNear(list.HandleAt(2)->position, {20, 3});
    expectNear(list.HandleAt(0)->position, {0, 0});
}

TEST(NodeHandles, FindHandleAtTakesTheNearestAndTheFirstOfEquals)
{
    std::unique_ptr<kxCadContour> object(PathBuilder({0, 0}).line({2, 0}).line({4, 0}).object());
    kxContourHandleList list(object.get(), object->GetContour());
    // The point is exactly 1 from both handle 0 and handle 1. The reach includes its limit, and
    // the earlier handle wins the tie.
    EXPECT_EQ(list.FindHandleAt({1, 0}, 1.0), list.HandleAt(0));
    EXPECT_EQ(list.FindHandleAt({1.1, 0}, 1.0), list.HandleAt(1));
    // This point is 1 away along each axis but about 1.41 in a straight line, so it is out of
    // reach: the distance is not measured per axis.
    EXPECT_EQ(list.FindHandleAt({1, 1}, 1.0), nullptr);
    EXPECT_EQ(list.IndexOf(list.HandleAt(2)), 2);
    EXPECT_EQ(list.HandleAt(3), nullptr);
    EXPECT_EQ(list.HandleAt(-1), nullptr);
}

TEST(NodeHandles, DrawingShowsSelectionControlLinesAndAGreenStart)
{
    std::unique_ptr<kxCadContour> object(PathBuilder({0, 0}).bezier({3, 5}, {7, 5}, {10, 0}).line({20, 0}).object());
    kxContourHandleList list(object.get(), object->GetContour());
    list.HandleAt(4)->SetSelected(true, &list, false);
    RecordingView view;
    list.Draw(&view, false);
    // Five handles give five markers; the sixth, drawn last, is the start marker at (0, 0).
    ASSERT_EQ(view.markers.size(), 6u);
    EXPECT_EQ(view.markers[1].penColour, kxRgb(20, 120, 120));
    EXPECT_FALSE(view.markers[1].fill.has_value());
    EXPECT_EQ(view.markers[4].fill, std::optional<int32_t>(kxRgb(200, 0, 0)));
    EXPECT_EQ(view.markers[5].point, gePoint2(0, 0));
    EXPECT_EQ(view.markers[5].fill, std::optional<int32_t>(kxRgb(0, 220, 0)));
    // The line span has no control points. The two control lines join the start to the first
    // control point and the second one to the node at (10, 0).
    ASSERT_EQ(view.polylines.size(), 2u);
    EXPECT_EQ(view.polylines[0].points, (std::vector<gePoint2>{{0, 0}, {3, 5}}));
    EXPECT_EQ(view.polylines[1].points, (std::vector<gePoint2>{{7, 5}, {10, 0}}));

    // XOR feedback: hollow selected handles, no start marker; the object draws
    // its working copy in XOR.
    RecordingView feedback;
    list.Draw(&feedback, true);
    EXPECT_EQ(feedback.markers.size(), 5u);
    EXPECT_FALSE(feedback.markers[4].fill.has_value());
    EXPECT_TRUE(feedback.markers[4].xorPen);
    list.HandleAt(4)->Move(0, 2, false, &list);
    // This draws into the view already used above, so the control lines of the earlier call come
    // first and just the last polyline is examined.
    object->DrawHandles(&feedback, &list, kxRgb(120, 120, 20));
    ASSERT_FALSE(feedback.polylines.empty());
    EXPECT_TRUE(feedback.polylines.back().xorMode);
    EXPECT_EQ(feedback.polylines.back().colour, kxRgb(120, 120, 20));
    // Handle 4 moved from (20, 0) to (20, 2), and the working copy must have followed it.
    EXPECT_EQ(feedback.polylines.back().points.back(), gePoint2(20, 2));
}
