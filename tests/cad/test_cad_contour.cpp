/*
 * Exercises a CAD object that wraps an outline, together with the tabs, layers, groups, views and
 * archives it works with. A typical test builds an outline with a helper such as makeRectangle,
 * runs one operation on it, then reads back span counts, points, tabs or the calls caught by a
 * RecordingView. Expected values are worked out by hand from simple squares and straight lines, so
 * a changed number can be checked on paper. The CadContour tests share a fixture because drawing
 * depends on process-wide display switches; the last two tests need no such state. Tables of cases
 * put the case name in the failure message.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "cad/cad_contour.h"
#include "cad/cad_layer.h"
#include "cad/cad_layer_manager.h"
#include "cad/cad_object_group.h"
#include "cad/toolpath_tab.h"
#include "cad_test_support.h"
#include "core/session_state.h"
#include "platform/app_services.h"
#include "platform/services.h"

namespace {

// Resets the process-wide display switches after each test.
class CadContour : public testing::Test {
protected:
    // Google Test builds a new fixture for each test, and the drawing test turns two switches on
    // without turning them off again, so it relies on this member to keep them from later tests.
    ScopedSessionState session;
};

int countSpansOfType(const vdContour& contour, int type)
{
    int count = 0;
    for (const vdSpan* span : contour.GetSpans()) {
        count += span->type == type ? 1 : 0;
    }
    return count;
}

// An object without a contour must answer each of these calls with an empty, null or false result
// instead of reading through the null contour.
TEST_F(CadContour, WithoutAContourNothingHappens)
{
    // CreateObject returns a more general pointer type that the caller owns; the cast down is
    // unchecked, so it holds only while the factory really makes a kxCadContour.
    std::unique_ptr<kxCadContour> empty(static_cast<kxCadContour*>(kxCadContour::CreateObject()));
    RecordingView view;
    empty->Draw(&view, nullptr, nullptr);
    EXPECT_TRUE(view.polylines.empty());
    EXPECT_TRUE(empty->GetBounds().IsEmpty());
    std::vector<gePoint2> points{{1, 1}};
    EXPECT_EQ(empty->Approximate(points, 0.1), 0);
    EXPECT_TRUE(empty->GetStartPoint().IsUnset());
    // A missing contour counts as closed here, so code that needs a real closed outline must also
    // test that there is a contour.
    EXPECT_TRUE(empty->IsClosedOrMissing());
    EXPECT_EQ(empty->Clone(), nullptr);
    EXPECT_FALSE(empty->CreateTabs(10, 1, 0, false));
    EXPECT_EQ(empty->AddTabAt({0, 0}), nullptr);
    kxHitTestRequest request(nullptr, {0, 0}, 1, kxHitNodes | kxHitSpans);
    EXPECT_FALSE(empty->HitTest(request));
    EXPECT_FALSE(empty->AppendContour(makeRectangle(0, 0, 1, 1)));
}

TEST_F(CadContour, HitTests)
{
    struct Case {
        const char* name;
        gePoint2 point;
        int mode;
        int kind;  // 0: no hit
        gePoint2 hitPoint;
        // Position within the hit span from 0 to 1: a hit at (4, 0) on the span from (0, 0) to
        // (10, 0) gives 4 / 10 = 0.4.
        double parameter;
        // An inner node belongs to the span that starts there, with parameter 0. The last node of
        // an open path has no following span, so it is reported as parameter 1 of the last one.
        int spanIndex;
    };
    // Open path (0,0) -> (10,0) -> (10,10); tolerance 0.5.
    const Case cases[] = {
        {"node beats span", {0.2, 0.1}, kxHitNodes | kxHitSpans, vHitNode, {0, 0}, 0.0, 0},
        {"inner node is the next span's start", {10.1, 0.2}, kxHitNodes | kxHitSpans, vHitNode, {10, 0}, 0.0, 1},
        {"end node has parameter 1", {10.2, 9.9}, kxHitNodes, vHitNode, {10, 10}, 1.0, 1},
        {"span hit", {4, 0.3}, kxHitNodes | kxHitSpans, vHitSpan, {4, 0}, 0.4, 0},
        {"nodes only miss along a span", {4, 0.3}, kxHitNodes, 0, {}, 0, 0},
        {"spans only near a node", {0.2, 0.1}, kxHitSpans, vHitSpan, {0.2, 0}, 0.02, 0},
        {"too far", {4, 0.6}, kxHitNodes | kxHitSpans, 0, {}, 0, 0},
    };
    // The first case shows that nodes take priority over distance: (0.2, 0.1) is only 0.1 from the
    // span but about 0.22 from the node, and the node still wins because it lies within 0.5.
    kxCadContour object(makeOpenContour({{0, 0}, {10, 0}, {10, 10}}));
    for (const Case& c : cases) {
        // The result is stored in the request, so each case needs a new one; otherwise a miss
        // could still show the hit of the case before.
        kxHitTestRequest request(nullptr, c.point, 0.5, c.mode);
        const bool hit = object.HitTest(request);
        EXPECT_EQ(hit, c.kind != 0) << c.name;
        if (!hit) {
            EXPECT_EQ(request.m_result, nullptr) << c.name;
            continue;
        }
        // The request holds the result through a general type; the cast also proves that the
        // contour filled in its own kind of hit record.
        auto* info = dynamic_cast<kxCadContourHitInfo*>(request.m_result.get());
        ASSERT_NE(info, nullptr) << c.name;
        EXPECT_EQ(info->m_kind, c.kind) << c.name;
        EXPECT_EQ(info->m_object, &object) << c.name;
        EXPECT_NEAR(info->m_point.x, c.hitPoint.x, 1e-9) << c.name;
        EXPECT_NEAR(info->m_point.y, c.hitPoint.y, 1e-9) << c.name;
        EXPECT_NEAR(info->m_parameter, c.parameter, 1e-9) << c.name;
        // The distance is kept squared, from the asked point to the hit point: (4, 0.3) against
        // (4, 0) gives 0.09, not 0.3.
        EXPECT_NEAR(info->m_distanceSquared, (c.point - c.hitPoint).LengthSquared(), 1e-9) << c.name;
        // The hit names its span by list position, not by index, so both are resolved to span
        // pointers before they are compared.
        EXPECT_EQ(object.GetContour()->GetSpanAt(info->m_spanPosition),
                  object.GetContour()->GetSpanByIndex(c.spanIndex))
            << c.name;
    }
}

// The second argument of InBox chooses the mode: false wants the whole contour in the box, true is
// content with a part of it.
TEST_F(CadContour, BoxSelection)
{
    RecordingView view(10.0);
    // This line runs right through the box, but its only points are at x = -100 and x = 100. The
    // crossing mode looks at flattened points and not at intersections, so it finds nothing.
    kxCadContour longLine(makeOpenContour({{-100, 5}, {100, 5}}));
    const geBox2 box({0, 0}, {10, 10});
    EXPECT_FALSE(longLine.InBox(box, false, &view));
    EXPECT_FALSE(longLine.InBox(box, true, &view)) << "crosses without a flattened point inside";
    // The same line with an extra point at (5, 5) is found, since that point lies inside the box.
    kxCadContour bent(makeOpenContour({{-100, 5}, {5, 5}, {100, 5}}));
    EXPECT_TRUE(bent.InBox(box, true, &view));
    kxCadContour inside(makeRectangle(1, 1, 2, 2));
    EXPECT_TRUE(inside.InBox(box, false, &view));
    // The rectangle has the same edges as the box. Its points on the border count as inside for
    // the whole-contour mode but not for the crossing mode, which needs a point strictly within.
    kxCadContour touching(makeRectangle(0, 0, 10, 10));
    EXPECT_TRUE(touching.InBox(box, false, &view)) << "inclusive without crossing";
    EXPECT_FALSE(touching.InBox(box, true, &view)) << "strict with crossing";
}

TEST_F(CadContour, CreateTabsPlacesEvenlySpacedTabs)
{
    struct Case {
        const char* name;
        double spacing;
        int minimum;
        // 0 sets no upper limit: the cases with maximum 0 still get 3, 4 or 5 tabs.
        int maximum;
        bool firstAtStart;
        bool result;
        int count;
        // Unless a tab is wanted at the start, the first lies half a step in. With spacing 30 the
        // length 100 gives 3 tabs, a step of 33.3 and a first tab at 16.7; when the minimum raises
        // the count to 4, the step is 25 and the first tab is at 12.5.
        double firstAlong;  // distance from the start to the first tab
    };
    const Case cases[] = {
        {"100/30/2/0", 30, 2, 0, false, true, 3, 100.0 / 6},
        {"first at start", 30, 2, 0, true, true, 3, 0.0},
        {"raised to the minimum", 60, 4, 0, false, true, 4, 12.5},
        {"lowered to the maximum", 5, 1, 6, false, true, 6, 100.0 / 12},
        {"spacing 0 uses the minimum", 0, 5, 0, false, true, 5, 10.0},
        {"spacing 0 minimum 0", 0, 0, 0, false, true, 0, 0.0},
    };
    for (const Case& c : cases) {
        // A 25 x 25 square starting at the origin, anticlockwise: length 100.
        kxCadContour square(makeRectangle(0, 0, 25, 25));
        // A tab is there beforehand so that the exact count below also proves that CreateTabs
        // replaces old tabs instead of adding to them.
        square.AddTabAt({25, 10});
        EXPECT_EQ(square.CreateTabs(c.spacing, c.minimum, c.maximum, c.firstAtStart), c.result) << c.name;
        ASSERT_EQ(square.GetTabCount(), c.count) << c.name;
        // Asking for no tabs at all is a success with an empty list, so there is no front element
        // to look at.
        if (c.count == 0) {
            continue;
        }
        const gePoint2 first = square.GetTabs().front()->GetPoint(square.GetContour());
        EXPECT_NEAR(first.x, c.firstAlong, 1e-6) << c.name;
        EXPECT_NEAR(first.y, 0.0, 1e-6) << c.name;
        // Consecutive tabs lie one step apart along the outline.
        const double step = 100.0 / c.count;
        double previousAlong = c.firstAlong;
        for (const kxToolpathTab* tab : square.GetTabs()) {
            const gePoint2 p = tab->GetPoint(square.GetContour());
            // Turns a point on the square into its distance from the start, side by side: bottom
            // x, right 25 + y, top 75 - x, left 100 - y. For example (25, 5) becomes 30, (20, 25)
            // becomes 55 and (0, 15) becomes 85. The bottom is tested first, so the origin gives 0
            // and not 100.
            const double along = p.y < 1e-9 ? p.x : p.x > 25 - 1e-9 ? 25 + p.y : p.y > 25 - 1e-9 ? 75 - p.x : 100 - p.y;
            // The first tab has no predecessor; its own place was checked above.
            if (tab != square.GetTabs().front()) {
                EXPECT_NEAR(along - previousAlong, step, 1e-6) << c.name;
            }
            previousAlong = along;
        }
    }
    kxCadContour open(makeOpenContour({{0, 0}, {10, 0}}));
    kxCadContour closedFirst(makeRectangle(0, 0, 1, 1));
    open.AddTabAt({5, 0});
    ASSERT_EQ(open.GetTabCount(), 1);
    // CreateTabs refuses an open contour, although AddTabAt has just accepted one. The refusal
    // comes after the list is emptied, so a false result does not mean that nothing changed.
    EXPECT_FALSE(open.CreateTabs(1, 1, 0, false));
    EXPECT_EQ(open.GetTabCount(), 0) << "the old tabs are gone";
}

TEST_F(CadContour, SingleTabsAreAddedFoundAndRemoved)
{
    kxCadContour square(makeRectangle(0, 0, 10, 10));
    // A default-constructed point is turned down even though the square has an outline to put a
    // tab on.
    EXPECT_EQ(square.AddTabAt(gePoint2{}), nullptr);
    // Points beside the outline are moved to the nearest place on it: (10.5, 4) becomes (10, 4)
    // and (3, 11) becomes (3, 10).
    kxToolpathTab* right = square.AddTabAt({10.5, 4});
    kxToolpathTab* top = square.AddTabAt({3, 11});
    ASSERT_NE(right, nullptr);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(right->GetPoint(square.GetContour()), gePoint2(10, 4));
    EXPECT_EQ(square.FindTab({10, 5}, 1.0), right) << "inclusive distance";
    EXPECT_EQ(square.FindTab({10, 5.5}, 1.0), nullptr);
    // A search distance of 0 finds nothing, even exactly on the tab.
    EXPECT_EQ(square.FindTab({10, 4}, 0.0), nullptr);
    // Both tabs are in range here and the nearer one wins: the top tab is about 2.8 away, the
    // right one about 6.4.
    EXPECT_EQ(square.FindTab({5, 8}, 100.0), top);
    EXPECT_TRUE(square.RemoveTab(right));
    // The second call gets a pointer that is no longer in the list and must report that nothing
    // was removed.
    EXPECT_FALSE(square.RemoveTab(right));
    EXPECT_EQ(square.GetTabCount(), 1);
}

TEST_F(CadContour, TabsReachTheToolpathContour)
{
    kxCadContour square(makeRectangle(0, 0, 20, 20));
    square.AddTabAt({10, 0});
    square.AddTabAt({20, 10});
    // The tool centre path of an outside cut with a radius of 1.
    std::unique_ptr<vdContour> toolpath(makeRectangle(-1, -1, 22, 22));
    EXPECT_TRUE(square.AddTabsToToolpathContour(toolpath.get(), 1.0, 2.0, 0.5, false));
    // Only a lower bound, since one tab may be spread over several spans; the summed length below
    // is the exact check.
    EXPECT_GE(countSpansOfType(*toolpath, vdSpanTabLine), 2);
    double tabLength = 0;
    for (const vdSpan* span : toolpath->GetSpans()) {
        if (span->type == vdSpanTabLine) {
            tabLength += span->GetLength(0.001);
        }
    }
    // Two tabs of length 2.0 each, the third argument of the call.
    EXPECT_NEAR(tabLength, 4.0, 1e-6);

    // This path runs 5 outside the square, too far for either tab to be carried over. The call
    // still succeeds, so true does not promise that the path now has tabs.
    std::unique_ptr<vdContour> far(makeRectangle(-5, -5, 30, 30));
    EXPECT_TRUE(square.AddTabsToToolpathContour(far.get(), 1.0, 2.0, 0.5, false));
    EXPECT_EQ(countSpansOfType(*far, vdSpanTabLine), 0) << "beyond 1.9 x the reach";
    // A tab length of 0 is refused.
    EXPECT_FALSE(square.AddTabsToToolpathContour(far.get(), 1.0, 0.0, 0.5, false));
    EXPECT_FALSE(square.AddTabsToToolpathContour(nullptr, 1.0, 2.0, 0.5, false));
    kxCadContour untabbed(makeRectangle(0, 0, 20, 20));
    // With no tabs there is nothing to carry over, so the call succeeds before the missing path
    // matters; the same null path fails above for the square that has tabs.
    EXPECT_TRUE(untabbed.AddTabsToToolpathContour(nullptr, 1.0, 2.0, 0.5, false));
}

TEST_F(CadContour, JoinWithBridgesByKind)
{
    // (0,0)->(10,0) and (12,0)->(20,0): ends 2 apart.
    struct Case {
        const char* name;
        // How the gap is bridged: a line or a curve adds a third span, while moving the ends keeps
        // two spans and lets them meet.
        int kind;
        bool made;
        int spans;
        int bezierSpans;
    };
    const Case cases[] = {
        {"line", kxBridgeLine, true, 3, 0},
        {"curve", kxBridgeCurve, true, 3, 1},
        {"move ends", kxBridgeMoveEnds, true, 2, 0},
        {"unknown kind", 7, false, 0, 0},
    };
    for (const Case& c : cases) {
        kxCadContour a(makeOpenContour({{0, 0}, {10, 0}}));
        kxCadContour b(makeOpenContour({{12, 0}, {20, 0}}));
        // The two flags choose the ends that meet. False for the first keeps this contour's
        // direction and joins at its end; true for the second joins at the start of the other
        // contour. The opposite values reverse the contour concerned.
        std::unique_ptr<kxCadContour> joined(a.JoinWith(b, false, true, c.kind));
        ASSERT_EQ(joined != nullptr, c.made) << c.name;
        if (!joined) {
            continue;
        }
        const vdContour* contour = joined->GetContour();
        EXPECT_EQ(contour->GetSpanCount(), c.spans) << c.name;
        EXPECT_EQ(countSpansOfType(*contour, vdSpanBezier), c.bezierSpans) << c.name;
        EXPECT_EQ(contour->GetStartPoint().XY(), gePoint2(0, 0)) << c.name;
        EXPECT_EQ(contour->GetEndPoint().XY(), gePoint2(20, 0)) << c.name;
        // The length is 20 for each kind: 10 + 2 + 8 with a bridge, 11 + 9 with moved ends. The
        // curve adds nothing because both lines point the same way, so it stays straight.
        EXPECT_NEAR(contour->GetLength(), 20.0, 1e-6) << c.name;
        EXPECT_EQ(joined->GetFlags(), 0x2A) << c.name;
        // The result is a new object that belongs to no layer yet, and the caller owns it.
        EXPECT_TRUE(joined->GetLayerId().isNil()) << c.name;
        if (c.kind == kxBridgeMoveEnds) {
            // Both ends move to the middle of the gap, (10 + 12) / 2 = 11.
            EXPECT_EQ(contour->GetFirstSpan()->end.XY(), gePoint2(11, 0));
        }
        EXPECT_EQ(a.GetContour()->GetSpanCount(), 1) << c.name << ": the originals stay";
    }
    // Reversals: a ends at 10, b reversed starts at 10 -> no bridge needed for any kind.
    kxCadContour a(makeOpenContour({{0, 0}, {10, 0}}));
    kxCadContour b(makeOpenContour({{20, 0}, {10, 0}}));
    // Kind 7 was refused above, but here the ends already meet, so the kind plays no part.
    std::unique_ptr<kxCadContour> joined(a.JoinWith(b, false, false, 7));
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(joined->GetContour()->GetSpanCount(), 2);
    EXPECT_EQ(joined->GetEndPoint(), gePoint2(20, 0));
    // Both contours now meet at their starts: a runs backwards from 10 to 0, a line bridges 0 to
    // 20, and b runs from 20 to 10. The result therefore begins and ends at (10, 0).
    std::unique_ptr<kxCadContour> reversed(a.JoinWith(b, true, true, kxBridgeLine));
    ASSERT_NE(reversed, nullptr);
    EXPECT_EQ(reversed->GetStartPoint(), gePoint2(10, 0));
    EXPECT_EQ(reversed->GetEndPoint(), gePoint2(10, 0));

    kxCadContour closed(makeRectangle(0, 0, 1, 1));
    // A closed contour has no free end to join.
    EXPECT_EQ(a.JoinWith(closed, false, true, kxBridgeLine), nullptr);
}

TEST_F(CadContour, CloseWith)
{
    kxCadContour oneSpan(makeOpenContour({{0, 0}, {10, 0}}));
    // A single span cannot be closed, whatever the bridge.
    EXPECT_EQ(oneSpan.CloseWith(kxBridgeLine), nullptr);
    for (int kind : {kxBridgeLine, kxBridgeCurve, kxBridgeMoveEnds}) {
        // A U shape whose open side is the gap from (10, 10) back to (0, 10). CloseWith returns a
        // new closed object and leaves this one open.
        kxCadContour u(makeOpenContour({{0, 10}, {0, 0}, {10, 0}, {10, 10}}));
        std::unique_ptr<kxCadContour> closed(u.CloseWith(kind));
        ASSERT_NE(closed, nullptr) << kind;
        EXPECT_TRUE(closed->GetContour()->IsClosed()) << kind;
        EXPECT_FALSE(u.GetContour()->IsClosed()) << kind;
    }
    kxCadContour u(makeOpenContour({{0, 10}, {0, 0}, {10, 0}, {10, 10}}));
    std::unique_ptr<kxCadContour> square(u.CloseWith(kxBridgeLine));
    // The line completes a 10 x 10 square; the absolute value keeps the check independent of the
    // direction in which the outline runs.
    EXPECT_NEAR(std::abs(square->GetContour()->GetSignedArea()), 100.0, 1e-9);
    EXPECT_EQ(u.CloseWith(9), nullptr);
}

TEST_F(CadContour, CutAtSpan)
{
    kxCadLayerManager layers;
    kxCadLayer* layer = layers.GetActiveLayer();
    auto* other = new kxCadLayer("Other");
    // A second layer is needed to tell the object's own layer from others when the cut-off piece
    // is placed.
    layers.AddLayer(other, -1);
    auto* object = new kxCadContour(makeOpenContour({{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
    layer->AddObject(object);
    object->SetColour(0x123);
    vdSpan* second = object->GetContour()->GetSpanByIndex(1);
    // Removing the middle of three spans leaves (0, 0) to (10, 0) in the object and makes (10, 10)
    // to (0, 10) the new piece.
    kxCadContour* piece = object->CutAtSpan(second, true, &layers);
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(object->GetContour()->GetSpanCount(), 1);
    EXPECT_EQ(piece->GetContour()->GetSpanCount(), 1);
    EXPECT_EQ(piece->GetLayerId(), layer->GetId()) << "the object's own layer, not the active one";
    EXPECT_EQ(piece->GetColour(), 0x123);
    // The piece is already at the end of the layer's list when CutAtSpan returns, unlike the
    // result of JoinWith, which has no layer.
    EXPECT_EQ(layer->GetObjects().GetTail(), piece);
    EXPECT_EQ(piece->GetStartPoint(), gePoint2(10, 10));

    // At the first span: removing takes it off, cutting alone does nothing.
    auto* line = new kxCadContour(makeOpenContour({{0, 0}, {5, 0}, {5, 5}}));
    layer->AddObject(line);
    EXPECT_EQ(line->CutAtSpan(line->GetContour()->GetFirstSpan(), false, &layers), nullptr);
    EXPECT_EQ(line->GetContour()->GetSpanCount(), 2);
    // Null only means that no second piece came about; the contour itself has still lost its first
    // span.
    EXPECT_EQ(line->CutAtSpan(line->GetContour()->GetFirstSpan(), true, &layers), nullptr);
    EXPECT_EQ(line->GetContour()->GetSpanCount(), 1);

    // A closed contour opens at the removed span.
    auto* square = new kxCadContour(makeRectangle(0, 0, 10, 10));
    layer->AddObject(square);
    vdSpan* third = square->GetContour()->GetSpanByIndex(2);
    // Taking the top side out of the ring leaves one connected path of three spans, so there is no
    // piece to return.
    EXPECT_EQ(square->CutAtSpan(third, true, &layers), nullptr);
    EXPECT_EQ(square->GetContour()->GetSpanCount(), 3);
    EXPECT_FALSE(square->GetContour()->IsClosed());
    // The three sides left still reach all four corners, so the bounds stay the same although a
    // span is gone.
    EXPECT_EQ(square->GetBounds(), geBox2({0, 0}, {10, 10}));
    const int before = layer->GetObjects().GetCount();
    EXPECT_EQ(square->CutAtSpan(nullptr, true, &layers), nullptr);
    EXPECT_EQ(layer->GetObjects().GetCount(), before);
}

TEST_F(CadContour, PolylineBuildsPointByPoint)
{
    kxCadPolyline polyline;
    // The first point has nothing to be joined to, so the arc value given with it has no effect.
    EXPECT_TRUE(polyline.AddArcTo({0, 0}, 1.0));
    ASSERT_NE(polyline.GetContour(), nullptr);
    EXPECT_TRUE(polyline.GetContour()->IsPoint()) << "the first call only places the start";
    EXPECT_DOUBLE_EQ(polyline.GetContour()->GetTolerance(), 0.001);
    EXPECT_TRUE(polyline.AddArcTo({10, 0}, 1.0));
    EXPECT_EQ(polyline.GetContour()->GetSpanCount(), 1);
    EXPECT_TRUE(polyline.GetContour()->GetFirstSpan()->IsArcKind());
    EXPECT_TRUE(polyline.AddLineTo({10, -5}));
    EXPECT_EQ(polyline.GetContour()->GetSpanCount(), 2);
    EXPECT_EQ(polyline.GetContour()->GetLastSpan()->type, vdSpanLine);
    EXPECT_NEAR(polyline.GetBounds().minY, -5.0, 1e-9) << "an anticlockwise half circle below the chord";

    {
        BasicApplicationServices inchServices;
        inchServices.setMetric(false);
        // The services go in before the polyline is built, because the tolerance follows the units
        // in force. At the end of the block the objects are destroyed in reverse order, so this
        // guard goes before the services it points to.
        ScopedService<ApplicationServices> installed(&inchServices);
        kxCadPolyline inInches;
        inInches.AddLineTo({0, 0});
        // The metric tolerance of 0.001 divided by 25.4 is about 0.0000394, rounded here to
        // 0.00004.
        EXPECT_DOUBLE_EQ(inInches.GetContour()->GetTolerance(), 0.00004);
    }
}

TEST_F(CadContour, ClonesKeepTabsExceptPolylines)
{
    kxCadContour contour(makeRectangle(0, 0, 10, 10));
    contour.CreateTabs(0, 3, 0, false);
    contour.SetFlag(kxFlagSelected, true);
    // The copy gets its own contour and tabs but also a new id, and it starts unselected, so
    // editing or picking it does not touch the original.
    std::unique_ptr<kxCadObject> copy(contour.Clone());
    auto* copied = dynamic_cast<kxCadContour*>(copy.get());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->GetTabCount(), 3);
    EXPECT_NE(copied->GetId(), contour.GetId());
    EXPECT_FALSE(copied->IsSelected());
    EXPECT_NE(copied->GetContour(), contour.GetContour());

    kxCadPolyline polyline;
    polyline.AddLineTo({0, 0});
    polyline.AddLineTo({5, 0});
    polyline.AddLineTo({5, 5});
    // Returning to the first point closes the polyline, which CreateTabs requires.
    polyline.AddLineTo({0, 0});
    polyline.CreateTabs(0, 2, 0, false);
    ASSERT_EQ(polyline.GetTabCount(), 2);
    std::unique_ptr<kxCadObject> polylineCopy(polyline.Clone());
    auto* copiedPolyline = dynamic_cast<kxCadPolyline*>(polylineCopy.get());
    ASSERT_NE(copiedPolyline, nullptr);
    EXPECT_EQ(copiedPolyline->GetTabCount(), 0);
    EXPECT_EQ(copiedPolyline->GetContour()->GetSpanCount(), 3);
    kxCadPolyline empty;
    std::unique_ptr<kxCadObject> emptyCopy(empty.Clone());
    // An empty polyline still clones to an object, whereas an empty kxCadContour returns null from
    // Clone.
    ASSERT_NE(emptyCopy, nullptr);
    EXPECT_EQ(emptyCopy->GetContour(), nullptr);
}

TEST_F(CadContour, ArchiveRecords)
{
    kxCadContour contour(makeRectangle(0, 0, 10, 10));
    contour.CreateTabs(0, 2, 0, false);
    const std::vector<uint8_t> bytes = storeObject(&contour);
    auto read = loadObject<kxCadContour>(bytes);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetTabCount(), 2);
    EXPECT_EQ(read->GetBounds(), contour.GetBounds());
    // Storing the loaded object again must give the same bytes, which also covers stored fields
    // that have no check of their own here.
    EXPECT_EQ(storeObject(read.get()), bytes);

    // Version 1: the contour only.
    std::vector<uint8_t> record = recordBytes(contour);
    const size_t versionOffset = 4 + 32 + 6 * 4 + 2;
    // Confirms that the offset, 62, really hits the version before the byte is changed; if the
    // fields in front of it change size, this stops the test rather than damaging another field.
    ASSERT_EQ(record[versionOffset], 2);
    record[versionOffset] = 1;
    kxCadContour older;
    {
        MemoryStream stream(record);
        Archive archive(stream, Archive::Mode::Load);
        older.Serialize(archive);
        // The record still contains the tab data behind the contour, so bytes must be left over
        // when version 1 is read.
        EXPECT_GT(stream.remaining().value(), 0u) << "the tab fields are not read";
    }
    EXPECT_EQ(older.GetTabCount(), 0);
    ASSERT_NE(older.GetContour(), nullptr);
    record[versionOffset] = 3;
    kxCadContour later;
    try {
        readRecord(later, record);
        // FAIL returns from the test at once, so reaching this line means that the newer version
        // was accepted without an exception.
        FAIL();
    } catch (const TextException& error) {
        EXPECT_STREQ(error.what(), "kxCadContour::Serialize - wrong version");
    }

    kxCadPolyline polyline;
    polyline.AddLineTo({0, 0});
    polyline.AddLineTo({3, 4});
    auto readPolyline = loadObject<kxCadPolyline>(storeObject(&polyline));
    ASSERT_NE(readPolyline, nullptr);
    // The line from (0, 0) to (3, 4) has length 5.
    EXPECT_NEAR(readPolyline->GetContour()->GetLength(), 5.0, 1e-12);
    std::vector<uint8_t> polylineRecord = recordBytes(polyline);
    polylineRecord[polylineRecord.size() - 4] = 2;
    kxCadPolyline laterPolyline;
    EXPECT_THROW(readRecord(laterPolyline, polylineRecord), TextException);

    kxToolpathTab tab(1, 0.25);
    std::vector<uint8_t> tabRecord = recordBytes(tab);
    // The version of a tab starts four bytes before the end of its record, so this turns it into
    // version 2, which the reader must reject.
    tabRecord[tabRecord.size() - 4] = 2;
    kxToolpathTab laterTab;
    try {
        readRecord(laterTab, tabRecord);
        FAIL();
    } catch (const TextException& error) {
        EXPECT_STREQ(error.what(), "kxToolpathTab::Serialize - wrong version");
    }
}

TEST_F(CadContour, DrawingTabsAndStartPoints)
{
    kxCadLayer layer("L");
    layer.SetColour(0x0000FF);
    kxCadContour square(makeRectangle(0, 0, 10, 10));
    // With two tabs on an outline of length 40 and the first at the start, they sit at (0, 0) and
    // (10, 10).
    square.CreateTabs(0, 2, 0, true);
    RecordingView view(10.0);
    square.Draw(&view, &layer, nullptr);
    ASSERT_EQ(view.polylines.size(), 1u);
    // The square has no colour of its own set, so it is drawn in the layer's colour.
    EXPECT_EQ(view.polylines[0].colour, 0x0000FF);
    EXPECT_EQ(view.polylines[0].points.front(), view.polylines[0].points.back());
    EXPECT_TRUE(view.markers.empty()) << "tabs hidden while the switch is off";

    sessionState().display.showToolpathTabs = true;
    sessionState().display.showStartPoints = true;
    RecordingView unselected;
    square.Draw(&unselected, &layer, nullptr);
    EXPECT_TRUE(unselected.markers.empty()) << "tabs and start marks show on selected contours only";

    square.SetFlag(kxFlagSelected, true);
    RecordingView selected;
    square.Draw(&selected, &layer, nullptr);
    // Two tabs and one start mark. The start comes last, so it is drawn over the first tab, which
    // lies on the same point.
    ASSERT_EQ(selected.markers.size(), 3u);
    // Colours keep red in the lowest byte: 0x00F0F0 is equal red and green, hence yellow.
    EXPECT_EQ(selected.markers[0].fill, std::optional<int32_t>(0x00F0F0)) << "yellow tab";
    EXPECT_EQ(selected.markers[0].penColour, 0x787814);
    EXPECT_EQ(selected.markers[2].point, gePoint2(0, 0));
    EXPECT_EQ(selected.markers[2].fill, std::optional<int32_t>(0x00DC00)) << "green start";
    EXPECT_EQ(selected.pixelPolylines.size(), 2u) << "a T per tab";

    // Inside a selected group the members keep the group's pen after their marks.
    kxCadObjectGroup group;
    auto* member = new kxCadContour(makeRectangle(0, 0, 10, 10));
    member->CreateTabs(0, 1, 0, true);
    group.AddObject(member);
    group.SetFlag(kxFlagSelected, true);
    RecordingView inGroup;
    group.Draw(&inGroup, &layer, nullptr);
    // Both display switches are still on at this point, yet the member adds just one marker.
    ASSERT_EQ(inGroup.markers.size(), 1u);
    // Drawing a mark changes the pen, so the group's pen has to be back afterwards or the next
    // member would be drawn in the colour of the mark.
    EXPECT_EQ(inGroup.penColour, 0xFF00FF);
    EXPECT_FALSE(inGroup.penDotted) << "group members are drawn solid";

    RecordingView feedback;
    // The feedback is one outline in XOR mode, which a second identical drawing would wipe out
    // again. The start (0, 0) shows up at (5, 0).
    square.DrawTransformed(&feedback, geMatrix3::Translation({5, 0}), 0x00FFFF);
    ASSERT_EQ(feedback.polylines.size(), 1u);
    EXPECT_TRUE(feedback.polylines[0].xorMode);
    EXPECT_EQ(feedback.polylines[0].colour, 0x00FFFF);
    EXPECT_EQ(feedback.polylines[0].points.front(), gePoint2(5, 0));
}

TEST_F(CadContour, TransformCountsChangesAndKeepsTabsOnTheOutline)
{
    kxCadContour square(makeRectangle(0, 0, 10, 10));
    square.AddTabAt({10, 5});
    // Reading the bounds before the rotation means that a remembered old value would show up in
    // the check after it.
    EXPECT_EQ(square.GetBounds(), geBox2({0, 0}, {10, 10}));
    // A quarter turn about the origin takes (x, y) to (-y, x), so the tab at (10, 5) must appear
    // at (-5, 10). A tab is kept as a span index and a parameter, and so it follows the outline
    // without being moved itself.
    square.Transform(geMatrix3::Rotation({0, 0}, 90));
    EXPECT_EQ(square.GetChangeCount(), 1);
    EXPECT_NEAR(square.GetBounds().minX, -10, 1e-9);
    const gePoint2 tab = square.GetTabs().front()->GetPoint(square.GetContour());
    EXPECT_NEAR(tab.x, -5, 1e-9);
    EXPECT_NEAR(tab.y, 10, 1e-9);
    EXPECT_TRUE(square.CanNodeEdit());
    square.SetFlag(kxFlagNoNodeEdit, true);
    EXPECT_FALSE(square.CanNodeEdit());
}

}  // namespace

namespace {

TEST(ToolpathTab, MarksAndRecord)
{
    std::unique_ptr<vdContour> square(makeRectangle(0, 0, 10, 10));
    kxToolpathTab tab(square.get(), gePoint2{4, -1});
    EXPECT_EQ(tab.GetSpanIndex(), 0);
    EXPECT_EQ(tab.GetPoint(square.get()), gePoint2(4, 0));
    RecordingView view(10.0);
    // The last two arguments are XOR mode and visibility; a tab that is not visible draws nothing
    // in either mode.
    tab.Draw(square.get(), &view, true, false);
    EXPECT_TRUE(view.markers.empty()) << "not visible";
    tab.Draw(square.get(), &view, true, true);
    ASSERT_EQ(view.markers.size(), 1u);
    EXPECT_TRUE(view.markers[0].xorPen);
    EXPECT_FALSE(view.markers[0].fill.has_value());
    EXPECT_EQ(view.markers[0].halfSize, 4);
    EXPECT_TRUE(view.pixelPolylines.empty()) << "no T in XOR mode";
    tab.Draw(square.get(), &view, false, true);
    ASSERT_EQ(view.pixelPolylines.size(), 1u);
    // At 10 pixels per unit the tab at (4, 0) lies at pixel (40, 0), and the T starts 2 pixels
    // from it.
    EXPECT_EQ(view.pixelPolylines[0].front(), gePoint2(40, 2));
    // The last pen set is the plain one, so the mark's pen does not leak into later drawing.
    EXPECT_EQ(view.pens.back(), std::make_pair(int32_t(0), false));
    // A square has four spans, so index 9 points at none of them. The count of 2 below comes from
    // the XOR mark and the normal mark drawn before.
    kxToolpathTab lost(9, 0.5);
    lost.Draw(square.get(), &view, false, true);
    EXPECT_EQ(view.markers.size(), 2u) << "a tab off its contour gets no mark";

    auto read = loadObject<kxToolpathTab>(storeObject(&tab));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetSpanIndex(), 0);
    EXPECT_DOUBLE_EQ(read->GetParameter(), tab.GetParameter());
}

TEST(CadContourSnap, SnapPointsComeFromTheContour)
{
    kxCadContour square(makeRectangle(0, 0, 10, 10));
    // The flags choose which kinds of points may be found; the first asks for nodes and the second
    // for span middles. The corner (10, 0) is about 0.22 away and so within the distance of 1.
    const vdSnapPoint* node = square.FindSnapPoint({9.8, 0.1}, 1.0, true, false, false, false);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->kind, vdSnapNode);
    EXPECT_DOUBLE_EQ(node->x, 10.0);
    const vdSnapPoint* middle = square.FindSnapPoint({5, 0.3}, 1.0, false, true, false, false);
    ASSERT_NE(middle, nullptr);
    EXPECT_EQ(middle->kind, vdSnapMidPoint);
    // The centre is 5 away from the nearest side, so nothing is in range even with three kinds
    // switched on.
    EXPECT_EQ(square.FindSnapPoint({5, 5}, 1.0, true, true, true, false), nullptr);
    // A moved contour snaps at its new place: the cache was dropped.
    square.Transform(geMatrix3::Translation({100, 0}));
    EXPECT_EQ(square.FindSnapPoint({9.8, 0.1}, 1.0, true, false, false, false), nullptr);
    EXPECT_NE(square.FindSnapPoint({109.8, 0.1}, 1.0, true, false, false, false), nullptr);
}

}  // namespace
