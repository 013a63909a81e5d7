/*
 * Exercises contour construction, transforms, span conversion, joining, simplification and depth
 * editing, using small shapes whose results can be worked out by hand. Most tests build a contour
 * from the contour_shapes helpers or span by span, run one operation, then read back span counts,
 * type codes, end points and signed area. Signed area serves as the general check: it is positive
 * for anticlockwise contours, so it shows both lost geometry and a flipped direction. Exact
 * comparisons are used where a value should be carried over or set directly, and tolerances where
 * it is recomputed. Contours returned by pointer are held in unique_ptr because the caller owns
 * them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "contour_shapes.h"
#include "core/arc_span.h"
#include "core/bezier_span.h"
#include "core/contour.h"
#include "core/contour_operations.h"
#include "core/line_span.h"
#include "core/matrix3.h"
#include "core/tab_line_span.h"

namespace {

using namespace contour_shapes;

// Counts by the stored type code, not by the class of the span object; the two can differ, as the
// mislabelled contour further down shows.
int countType(const vdContour& contour, int type)
{
    int count = 0;
    for (const vdSpan* span : contour.GetSpans()) {
        count += span->type == type ? 1 : 0;
    }
    return count;
}

// The sign of the radius sets only the direction of travel. A bulge is the tangent of a quarter of
// the sweep, so four 90 degree arcs each have tan(22.5°) = 0.41421356..., negated when clockwise.
TEST(CircleContour, SignedRadiusGivesOrientation)
{
    struct Case {
        const char* name;
        double radius;
        double bulge;
    };
    for (const Case& c : {Case{"anticlockwise", 5.0, 0.41421356237309515},
                          Case{"clockwise", -5.0, -0.41421356237309515}}) {
        std::unique_ptr<vdContour> circle(vdCreateCircleContour(2, 3, c.radius, 0.001, 1.5));
        ASSERT_TRUE(circle) << c.name;
        EXPECT_EQ(circle->GetId(), 0);
        EXPECT_EQ(circle->GetSpanCount(), 4);
        EXPECT_TRUE(circle->IsClosed());
        // Both signs start at the top of the circle, 3 + 5 = 8 in y, so the start point uses the
        // magnitude of the radius.
        EXPECT_EQ(circle->GetStartPoint(), gePoint3(2, 8, 1.5));
        for (const vdSpan* span : circle->GetSpans()) {
            EXPECT_EQ(span->type, 0);
            EXPECT_EQ(static_cast<const vdArcSpan*>(span)->bulge, c.bulge) << c.name;
        }
        double area = circle->GetSignedArea();
        EXPECT_EQ(area > 0, c.radius > 0) << c.name;
        // The area is measured on a flattened outline, so it comes out slightly off 25π = 78.54;
        // 0.05 leaves room for the chords at tolerance 0.001.
        EXPECT_NEAR(std::fabs(area), M_PI * 25, 0.05) << c.name;
    }
    // Radii too close to zero or too large in magnitude give null rather than a contour, and the
    // limit applies to negative radii as well.
    EXPECT_EQ(vdCreateCircleContour(0, 0, 1e-12, 0.01, 0), nullptr);
    EXPECT_EQ(vdCreateCircleContour(0, 0, -2e8, 0.01, 0), nullptr);
}

// One matrix and its expected effect on a rounded rectangle. A bulge can describe only a circular
// arc, so keepsArcs is true just for matrices that map circles to circles.
struct TransformCase {
    const char* name;
    geMatrix3 matrix;
    bool keepsArcs;
    // It is 1 when the matrix keeps orientation and -1 when it mirrors. The 0 in the rows without
    // arcs is never used, because the bulge check runs only on arc spans.
    double bulgeSign;  // of the arcs that stay
};

geMatrix3 scaling(double sx, double sy)
{
    return geMatrix3::Scaling(gePoint2(sx, sy));
}

// Rotation, uniform scale and mirroring must leave the bulge bit for bit the same apart from its
// sign. Stretching or shearing turns circles into ellipses, so there the arcs must become Beziers.
TEST(ContourTransform, ArcsStayArcsUnderSimilarities)
{
    const gePoint2 centre(3, -2);
    const TransformCase cases[] = {
        {"rotation", geMatrix3::Rotation(centre, 33.0), true, 1},
        {"inches to millimetres", scaling(25.4, 25.4), true, 1},
        {"millimetres to inches", scaling(1 / 25.4, 1 / 25.4), true, 1},
        {"rotate and scale", geMatrix3::Rotation(centre, 71.3) * scaling(3.7, 3.7), true, 1},
        {"mirror", scaling(-1, 1), true, -1},
        {"mirrored rotation", geMatrix3::Rotation(centre, 10.0) * scaling(2, -2), true, -1},
        {"non-uniform scale", scaling(2, 1), false, 0},
        {"shear", geMatrix3(gePoint3(1, 0.5, 0), gePoint3(0, 1, 0), gePoint3(0, 0, 1)), false, 0},
    };
    for (const TransformCase& c : cases) {
        auto contour = roundedRectangle(10, 6, 2, 0.0001);
        const double area = contour->GetSignedArea();
        ASSERT_TRUE(contour->Transform(c.matrix)) << c.name;
        EXPECT_EQ(contour->HasArc(), c.keepsArcs) << c.name;
        EXPECT_EQ(contour->HasBezier(), !c.keepsArcs) << c.name;
        for (const vdSpan* span : contour->GetSpans()) {
            if (span->IsArcKind()) {
                // Multiplying by the expected sign undoes a mirror, so one constant serves both
                // directions. The comparison is exact: a bulge recomputed from transformed points
                // could miss it by rounding.
                EXPECT_EQ(static_cast<const vdArcSpan*>(span)->bulge * c.bulgeSign,
                          std::sqrt(2.0) - 1.0)
                    << c.name;
            }
        }
        // Area scales by the determinant (flattening error aside).
        const double det = c.matrix[0].x * c.matrix[1].y - c.matrix[0].y * c.matrix[1].x;
        // The determinant carries the sign too: scaling by (2, -2) gives -4, so the area is four
        // times as large and negative. The shear has determinant 1 and keeps the area although the
        // shape changes.
        EXPECT_NEAR(contour->GetSignedArea(), area * det, std::fabs(area * det) * 1e-3) << c.name;
    }
}

TEST(ContourTransform, ArcToBezierPassesThroughTheMidpoint)
{
    // The bulges run from a half circle (1 and -1) down to 1e-5, which is still treated as curved.
    // The nearly straight case below uses 1e-8.
    for (double bulge : {1.0, -1.0, 0.41421356237309515, 0.1, -0.7, 1e-5}) {
        vdArcSpan arc(gePoint3(1, 2, 3), gePoint3(-4, 5, 3), bulge);
        std::unique_ptr<vdBezierSpan> bezier(ArcToBezierSpan(&arc));
        ASSERT_TRUE(bezier) << bulge;
        EXPECT_EQ(bezier->start, arc.start);
        EXPECT_EQ(bezier->end, arc.end);
        // The end points are copied exactly, so the halfway point is where an error in the
        // controls or in the side of the bulge would show most.
        gePoint2 onArc = arc.PointAt(0.5);
        gePoint2 onCurve = bezier->PointAt(0.5);
        EXPECT_NEAR(onCurve.x, onArc.x, 1e-9) << bulge;
        EXPECT_NEAR(onCurve.y, onArc.y, 1e-9) << bulge;
    }
    // An almost straight arc gives the straight cubic with controls at 0.3 and 0.6.
    vdArcSpan straight(gePoint3(0, 0, 0), gePoint3(10, 0, 0), 1e-8);
    std::unique_ptr<vdBezierSpan> flat(ArcToBezierSpan(&straight));
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->control1, gePoint2(3, 0));
    EXPECT_EQ(flat->control2, gePoint2(6, 0));
    vdLineSpan line(gePoint3(0, 0, 0), gePoint3(1, 0, 0), 1);
    // A span that is not an arc is refused with null, so callers must check the result.
    EXPECT_EQ(ArcToBezierSpan(&line), nullptr);
}

// Each conversion replaces a span inside the contour, so the test fetches the span from the
// contour again, or uses the pointer just returned, instead of keeping an older one. Converting to
// the kind a span already has is refused.
TEST(ContourConversions, SpanKinds)
{
    auto contour = polyline({{0, 0}, {4, 0}, {4, 4}}, false);
    vdSpan* bezier = contour->ConvertSpanToBezier(contour->GetSpanByIndex(0));
    ASSERT_NE(bezier, nullptr);
    // A line gets controls at 0.3 and 0.7 of its length: 1.2 and 2.8 on a line of 4. This differs
    // from the 0.3 and 0.6 that ArcToBezierSpan gives for an almost straight arc.
    EXPECT_EQ(bezier->GetControlPoint(0), gePoint2(1.2, 0));
    EXPECT_EQ(bezier->GetControlPoint(1), gePoint2(2.8, 0));
    EXPECT_EQ(contour->ConvertSpanToBezier(bezier), nullptr);
    EXPECT_TRUE(contour->ConvertSpanToArc(bezier));
    const auto* arc = dynamic_cast<const vdArcSpan*>(contour->GetFirstSpan());
    ASSERT_NE(arc, nullptr);
    // This Bezier came from a straight line, so the arc fitted to it is flat. A line converted
    // directly, as below, becomes a half circle with bulge 1 instead.
    EXPECT_NEAR(arc->bulge, 0.0, 1e-12);
    EXPECT_FALSE(contour->ConvertSpanToArc(contour->GetFirstSpan()));
    EXPECT_TRUE(contour->ConvertSpanToArc(contour->GetLastSpan()));
    EXPECT_EQ(static_cast<const vdArcSpan*>(contour->GetLastSpan())->bulge, 1.0);
    EXPECT_TRUE(contour->ConvertSpanToLine(contour->GetLastSpan()));
    EXPECT_EQ(contour->GetLastSpan()->type, vdSpanLine);
    EXPECT_FALSE(contour->ConvertSpanToLine(contour->GetLastSpan()));

    std::unique_ptr<vdContour> circle(vdCreateCircleContour(0, 0, 10, 0.01, 0));
    const double area = circle->GetSignedArea();
    // With the second argument true the arcs are left alone and the call still succeeds; with
    // false they are broken into chords.
    EXPECT_TRUE(circle->ConvertCurvesToLines(0.01, true));
    EXPECT_EQ(countType(*circle, 0), 4);
    EXPECT_TRUE(circle->ConvertCurvesToLines(0.01, false));
    EXPECT_EQ(countType(*circle, 0), 0);
    EXPECT_GT(circle->GetSpanCount(), 40);
    EXPECT_TRUE(circle->IsClosed());
    // Agreement to one part in 1e9 is far closer than 0.01 chords come to a true circle. It holds
    // because the earlier area was itself measured on a flattened outline, so changing how either
    // step flattens can break it.
    EXPECT_NEAR(circle->GetSignedArea(), area, 1e-9 * area);
}

TEST(ContourConversions, AppendSpanAsLines)
{
    vdContour contour(-1, 0.01);
    vdArcSpan arc(gePoint3(0, 0, 0), gePoint3(2, 0, 0), -1.0);
    EXPECT_TRUE(contour.AppendSpanAsLines(&arc, 0.01));
    // The arc is a half circle of radius 1. A chord within 0.01 of it spans at most 2·acos(0.99) =
    // 0.283 radians, so π needs 12 chords.
    EXPECT_GT(contour.GetSpanCount(), 10);
    EXPECT_EQ(countType(contour, vdSpanLine), contour.GetSpanCount());
    vdLineSpan lead(gePoint3(2, 0, 0), gePoint3(3, 0, 0), 9);
    EXPECT_TRUE(contour.AppendSpanAsLines(&lead, 0.01));
    // A span that is already straight keeps its own type code, here 9, instead of being reset to
    // vdSpanLine.
    EXPECT_EQ(contour.GetLastSpan()->type, 9);
    EXPECT_FALSE(contour.AppendSpanAsLines(nullptr, 0.01));
}

TEST(ContourReverse, ReverseTwiceRestores)
{
    auto contour = roundedRectangle(8, 5, 1);
    // Adds a cubic so that the reversal covers a Bezier, whose controls must swap places, as well
    // as lines and arcs, whose bulges must change sign.
    contour->BezierTo2D({1, 0}, {0.5, -1}, {0.8, -0.5});
    const double area = contour->GetSignedArea();
    const gePoint3 start = contour->GetStartPoint();
    ASSERT_TRUE(contour->Reverse());
    // The comparison is exact before InvalidateCache and approximate after it, since summing the
    // reversed spans afresh can round differently. The second check proves that the spans
    // themselves were reversed, not just a remembered area.
    EXPECT_EQ(contour->GetSignedArea(), -area);
    EXPECT_EQ(contour->GetEndPoint(), start);
    contour->InvalidateCache();
    EXPECT_NEAR(contour->GetSignedArea(), -area, 1e-9);
    ASSERT_TRUE(contour->Reverse());
    contour->InvalidateCache();
    EXPECT_NEAR(contour->GetSignedArea(), area, 1e-9);
    EXPECT_EQ(contour->GetStartPoint(), start);
    vdContour empty;
    // Reversing a contour with no spans counts as success.
    EXPECT_TRUE(empty.Reverse());
}

// Append closes a gap by moving both facing ends to their midpoint: (2, 0) and (2, 2) meet at (2,
// 1), and no bridging span is added.
TEST(ContourAppend, JoinsAtTheMidpoint)
{
    auto first = polyline({{0, 0}, {2, 0}}, false);
    first->SetId(4);
    auto second = polyline({{2, 2}, {4, 2}}, false);
    second->SetId(3);
    // A successful Append takes ownership of its argument, hence the release.
    ASSERT_TRUE(first->Append(second.release()));
    EXPECT_EQ(first->GetId(), 3);
    ASSERT_EQ(first->GetSpanCount(), 2);
    EXPECT_EQ(first->GetFirstSpan()->end, gePoint3(2, 1, 0));
    EXPECT_EQ(first->GetLastSpan()->start, gePoint3(2, 1, 0));

    vdContour empty(9, 0.1);
    auto third = polyline({{0, 0}, {1, 0}}, false);
    third->SetId(1);
    ASSERT_TRUE(empty.Append(third.release()));
    // An empty receiver keeps its own id, 9, unlike the join above, where the result ends up with
    // the appended contour's id 3.
    EXPECT_EQ(empty.GetId(), 9);
    vdContour nothing;
    // Appending an empty contour fails and leaves ownership with the caller; the argument here
    // lives on the stack, so deleting it would be an error.
    EXPECT_FALSE(empty.Append(&nothing));
}

// The contour comes from a function so that each row builds a fresh one when its turn comes.
struct SimplifyCase {
    const char* name;
    std::function<std::unique_ptr<vdContour>()> make;
    double tolerance;
    int spans;
    int firstType;
};

// Simplify returns a new contour and leaves its source as it was. A merge has to pass two tests:
// the dropped points must lie within the tolerance of the new line, and the turn must not be too
// sharp.
TEST(ContourSimplify, Table)
{
    const double rad = M_PI / 180;
    const SimplifyCase cases[] = {
        {"three collinear lines", [] { return polyline({{0, 0}, {1, 0}, {2, 0}, {3, 0}}, false); },
         0.01, 1, vdSpanLine},
        {"right angle kept", [] { return polyline({{0, 0}, {1, 0}, {1, 1}}, false); }, 0.5, 2,
         vdSpanLine},
        {"40 degrees within the tolerance",
         [rad] {
             // The corner (1, 0) lies about 0.06 from the line joining the outer ends, inside the
             // tolerance of 0.1, so the two lines become one.
             return polyline({{0, 0}, {1, 0}, {1 + 0.1 * std::cos(40 * rad), 0.1 * std::sin(40 * rad)}},
                             false);
         },
         0.1, 1, vdSpanLine},
        {"40 degrees beyond the tolerance",
         [rad] {
             // The same turn with a longer second line puts the corner about 0.34 from the joining
             // line, far beyond 0.01.
             return polyline({{0, 0}, {1, 0}, {1 + std::cos(40 * rad), std::sin(40 * rad)}}, false);
         },
         0.01, 2, vdSpanLine},
        {"50 degrees turn", [rad] {
             // The corner is less than 0.01 from the joining line while the tolerance is 0.5, so
             // it is the 50 degree turn alone that keeps the lines apart.
             return polyline({{0, 0}, {1, 0}, {1 + 0.01 * std::cos(50 * rad), 0.01 * std::sin(50 * rad)}},
                             false);
         },
         0.5, 2, vdSpanLine},
        {"one Bezier kept", [] {
             auto c = std::make_unique<vdContour>();
             c->AddBezier2D({0, 0}, {3, 0}, {1, 2}, {2, 2});
             return c;
         },
         0.5, 1, vdSpanBezier},
        {"arcs are never merged", [] {
             auto c = polyline({{0, 0}, {1, 0}}, false);
             // This arc rises only 0.001 × 0.5 = 0.0005 above its chord, yet it stays and also
             // separates the lines on either side of it.
             c->ArcTo2D({2, 0}, 0.001);
             c->LineTo2D({3, 0});
             return c;
         },
         0.5, 3, vdSpanLine},
        {"a closed square of collinear pieces", [] {
             return polyline({{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {0, 2}}, true);
         },
         0.01, 4, vdSpanLine},
    };
    for (const SimplifyCase& c : cases) {
        auto contour = c.make();
        contour->SetChainMark(true);
        std::unique_ptr<vdContour> simplified(contour->Simplify(c.tolerance));
        ASSERT_TRUE(simplified) << c.name;
        EXPECT_EQ(simplified->GetSpanCount(), c.spans) << c.name;
        EXPECT_EQ(simplified->GetFirstSpan()->type, c.firstType) << c.name;
        EXPECT_EQ(simplified->GetStartPoint(), contour->GetStartPoint()) << c.name;
        EXPECT_EQ(simplified->GetEndPoint(), contour->GetEndPoint()) << c.name;
        EXPECT_TRUE(simplified->GetChainMark()) << c.name;
    }
    auto line = polyline({{0, 0}, {1, 0}}, false);
    // A tolerance of zero gives null, as does a contour with no spans.
    EXPECT_EQ(line->Simplify(0.0), nullptr);
    vdContour empty;
    EXPECT_EQ(empty.Simplify(1.0), nullptr);
}

TEST(ContourSimplify, RunClosingOnItselfLeavesAPoint)
{
    auto there = polyline({{0, 0}, {1, 0}, {0, 0}}, false);
    // The back-and-forth turns by 180 degrees: kept apart.
    std::unique_ptr<vdContour> kept(there->Simplify(2.0));
    // The tolerance of 2 is larger than the whole shape, so a distance test alone would merge the
    // two lines into one from (0, 0) back to (0, 0).
    EXPECT_EQ(kept->GetSpanCount(), 2);
}

TEST(ContourDegenerate, RemovesTinySpansBetweenNeighbours)
{
    auto square = std::make_unique<vdContour>(-1, 0.01);
    const gePoint3 corners[] = {{0, 0, 0}, {4, 0, 0}, {4, 1e-12, 0}, {4, 4, 0}, {0, 4, 0}, {0, 0, 0}};
    for (int i = 0; i < 5; ++i) {
        // The spans are added ready made because LineTo2D drops very short ones, as the single
        // span left in the open contour below shows; the 1e-12 edge would never get in that way.
        ASSERT_TRUE(square->AddSpan(new vdLineSpan(corners[i], corners[i + 1], 1)));
    }
    ASSERT_EQ(square->GetSpanCount(), 5);
    EXPECT_TRUE(square->RemoveDegenerateSpans());
    EXPECT_EQ(square->GetSpanCount(), 4);
    EXPECT_TRUE(square->IsClosed());
    EXPECT_NEAR(square->GetSignedArea(), 16, 1e-9);

    // The first and last spans of an open contour lack a neighbour.
    vdContour open(-1, 0.01);
    open.AddLine2D({0, 0}, {1e-11, 0});
    open.LineTo2D({3, 0});
    open.LineTo2D({3, 1e-11});
    ASSERT_EQ(open.GetSpanCount(), 1);
    auto tiny = std::make_unique<vdLineSpan>(gePoint3(0, 0, 0), gePoint3(1e-11, 0, 0), 1);
    auto middle = std::make_unique<vdLineSpan>(gePoint3(1e-11, 0, 0), gePoint3(3, 0, 0), 1);
    auto last = std::make_unique<vdLineSpan>(gePoint3(3, 0, 0), gePoint3(3, 1e-11, 0), 1);
    vdContour three(-1, 0.01);
    three.AddSpan(tiny.release());
    three.AddSpan(middle.release());
    three.AddSpan(last.release());
    three.RemoveDegenerateSpans();
    // The tiny spans stay because removing one means joining the spans on both sides of it, and an
    // end span of an open contour has only one neighbour.
    EXPECT_EQ(three.GetSpanCount(), 3);

    // A flat arc between two lines that meet at its midpoint becomes their corner.
    vdContour flat(-1, 0.1);
    flat.AddLine2D({0, 0}, {10, 0});
    // The chord is about 0.014 long and the arc rises about 0.00007 above it, tiny next to the
    // contour's tolerance of 0.1. Four spans become three.
    flat.ArcTo2D({10.01, 0.01}, 0.01);
    flat.LineTo2D({10.01, 10});
    flat.LineTo2D({0, 0});
    flat.RemoveDegenerateSpans();
    EXPECT_FALSE(flat.HasArc());
    EXPECT_EQ(flat.GetSpanCount(), 3);
}

TEST(ContourSharpen, RoundedRectangleBecomesRectangle)
{
    auto rounded = roundedRectangle(10, 6, 1.5, 0.001);
    // The arguments are the radius to look for, whether to treat convex corners, and a size limit.
    // Each matching arc is replaced by the point where its neighbouring lines meet when extended,
    // which gives the full 10 × 6 = 60 area.
    ASSERT_TRUE(rounded->SharpenArcCorners(1.5, true, 100));
    EXPECT_EQ(rounded->GetSpanCount(), 4);
    EXPECT_FALSE(rounded->HasArc());
    EXPECT_TRUE(rounded->IsClosed());
    EXPECT_NEAR(rounded->GetSignedArea(), 60, 1e-9);
    const geBox2& box = rounded->GetBounds();
    EXPECT_NEAR(box.minX, 0, 1e-12);
    EXPECT_NEAR(box.minY, 0, 1e-12);
    EXPECT_NEAR(box.maxX, 10, 1e-12);
    EXPECT_NEAR(box.maxY, 6, 1e-12);

    // Concave corners only with the convex flag clear; other radii and small limits are left.
    auto again = roundedRectangle(10, 6, 1.5, 0.001);
    EXPECT_FALSE(again->SharpenArcCorners(1.5, false, 100));
    EXPECT_FALSE(again->SharpenArcCorners(2.5, true, 100));
    EXPECT_FALSE(again->SharpenArcCorners(1.5, true, 0.1));
    EXPECT_TRUE(again->HasArc());

    // Without straight neighbours the corner becomes two lines.
    vdContour arcOnly(-1, 0.001);
    arcOnly.AddArc2D({1, 0}, {0, 1}, std::sqrt(2.0) - 1);
    // The arc is a quarter of the unit circle from (1, 0) to (0, 1). Its end tangents cross at (1,
    // 1), which becomes the shared corner of the two new lines.
    ASSERT_TRUE(arcOnly.SharpenArcCorners(1.0, true, 10));
    ASSERT_EQ(arcOnly.GetSpanCount(), 2);
    EXPECT_NEAR(arcOnly.GetFirstSpan()->end.x, 1, 1e-12);
    EXPECT_NEAR(arcOnly.GetFirstSpan()->end.y, 1, 1e-12);
}

TEST(ContourJoin, Table)
{
    // An arc followed by a line: an arc with the arc's bulge to the line's end.
    auto contour = polyline({{-2, 0}, {0, 0}}, false);
    contour->ArcTo2D({2, 0}, 0.5);
    contour->LineTo2D({4, 0});
    contour->LineTo2D({5, 3});
    // Joining changes the spans held by the contour, so each call here looks them up by index or
    // position again.
    ASSERT_TRUE(contour->JoinSpans(contour->GetSpanByIndex(1), contour->GetSpanByIndex(2)));
    ASSERT_EQ(contour->GetSpanCount(), 3);
    const auto* arc = dynamic_cast<const vdArcSpan*>(contour->GetSpanByIndex(1));
    ASSERT_NE(arc, nullptr);
    EXPECT_EQ(arc->bulge, 0.5);
    EXPECT_EQ(arc->start, gePoint3(0, 0, 0));
    EXPECT_EQ(arc->end, gePoint3(4, 0, 0));
    // Not consecutive: refused.
    EXPECT_FALSE(contour->JoinSpans(contour->GetSpanByIndex(0), contour->GetSpanByIndex(2)));

    // Bezier then line keeps the Bezier's first control.
    vdContour curve;
    curve.AddBezier2D({0, 0}, {2, 0}, {0, 1}, {2, 1});
    curve.LineTo2D({4, 0});
    ASSERT_TRUE(curve.JoinSpans(curve.GetFirstSpan(), curve.GetLastSpan()));
    ASSERT_EQ(curve.GetSpanCount(), 1);
    EXPECT_EQ(curve.GetFirstSpan()->GetControlPoint(0), gePoint2(0, 1));
    EXPECT_TRUE(curve.GetFirstSpan()->IsBezier());

    // Two spans that make a loop by themselves go, and their neighbours join.
    auto loop = polyline({{0, 0}, {4, 0}, {6, 1}, {4, 0}, {4, 4}}, false, 0.01);
    // The second and third spans run (4, 0) to (6, 1) and back, so joining them would give a span
    // of no length. Both are dropped, leaving two of the four spans.
    ASSERT_TRUE(loop->JoinSpans(loop->GetSpanByIndex(1), loop->GetSpanByIndex(2)));
    ASSERT_EQ(loop->GetSpanCount(), 2);
    EXPECT_EQ(loop->GetFirstSpan()->end, gePoint3(4, 0, 0));
    EXPECT_EQ(loop->GetLastSpan()->start, gePoint3(4, 0, 0));

    // On a closed contour the last span is followed by the first.
    auto triangle = polyline({{0, 0}, {4, 0}, {0, 4}}, true);
    ASSERT_TRUE(triangle->JoinSpans(triangle->GetLastSpan(), triangle->GetFirstSpan()));
    EXPECT_EQ(triangle->GetSpanCount(), 2);
}

// The island is linked to the outer contour by a bridge there and a bridge back. The bridges run
// along the same path in opposite directions, so they add two spans but no area.
TEST(ContourMerge, IslandSplicedWithBridges)
{
    auto outer = rectangle(0, 0, 10, 10);
    auto island = polyline({{4, 4}, {4, 6}, {6, 6}, {6, 4}}, true);  // clockwise
    ASSERT_TRUE(outer->MergeInnerContour(island.release(), 0.0, true));
    EXPECT_EQ(outer->GetSpanCount(), 4 + 4 + 2);
    EXPECT_TRUE(outer->IsClosed());
    // The island runs clockwise and contributes -4, which makes it a hole: (5, 5) falls outside
    // the merged contour while (2, 5) stays inside.
    EXPECT_NEAR(outer->GetSignedArea(), 100 - 4, 1e-9);
    EXPECT_FALSE(outer->ContainsPoint({5, 5}));
    EXPECT_TRUE(outer->ContainsPoint({2, 5}));
    auto open = polyline({{0, 0}, {1, 0}}, false);
    // A refused contour still belongs to the caller, so the test passes get() here and release()
    // for the merge that succeeds.
    EXPECT_FALSE(outer->MergeInnerContour(open.get(), 0.0, true));
    EXPECT_FALSE(outer->MergeInnerContour(nullptr, 0.0, true));
}

// Both ends of each span must move together; if only one did, neighbouring spans would no longer
// meet and the contour would stop being closed.
TEST(ContourDepth, SetAndOffsetKeepTheSpansJoined)
{
    auto square = rectangle(0, 0, 4, 4);
    square->OffsetZ(-2.5);
    EXPECT_TRUE(square->IsClosed());
    for (const vdSpan* span : square->GetSpans()) {
        EXPECT_EQ(span->start.z, -2.5);
        EXPECT_EQ(span->end.z, -2.5);
    }
    square->SetZ(1.0);
    EXPECT_EQ(square->GetStartPoint().z, 1.0);
    EXPECT_TRUE(square->IsClosed());
}

TEST(ContourDepth, ZeroDepthLoopsAndRuns)
{
    // A path cutting down to -1 with a zero-depth loop in the middle.
    vdContour cut(-1, 0.1);
    cut.AddLine(gePoint3(0, 0, -1), gePoint3(4, 0, 0), 1);
    cut.LineTo(gePoint3(5, 1, 0));
    cut.LineTo(gePoint3(4, 0, 0));
    cut.LineTo(gePoint3(4, 4, -1));
    cut.LineTo(gePoint3(0, 0, -1));
    ASSERT_TRUE(cut.IsClosed());
    // The detour (4, 0) to (5, 1) and back lies wholly at zero depth, so its two spans go. The
    // sloping spans touch zero at one end only and stay.
    ASSERT_TRUE(cut.RemoveZeroDepthLoops());
    EXPECT_EQ(cut.GetSpanCount(), 3);
    EXPECT_TRUE(cut.IsClosed());

    // Everything at zero depth: cleared.
    auto surface = rectangle(0, 0, 1, 1);
    // Clearing the whole contour is reported as success, so a caller must check for an empty
    // result separately.
    EXPECT_TRUE(surface->RemoveZeroDepthLoops());
    EXPECT_TRUE(surface->IsEmpty());

    // An open path with a zero-depth run is lifted over it.
    vdContour run(-1, 0.1);
    run.AddLine(gePoint3(0, 0, -1), gePoint3(1, 0, 0), 1);
    run.LineTo(gePoint3(2, 0, 0));
    run.LineTo(gePoint3(3, 0, -1));
    // The level span from x = 1 to 2 is raised to 0.5 and a vertical line is added at each end,
    // turning three spans into five. The cuts on either side keep their end points.
    ASSERT_TRUE(run.LiftZeroDepthRuns(0.5));
    ASSERT_EQ(run.GetSpanCount(), 5);
    EXPECT_EQ(run.GetSpanByIndex(1)->start, gePoint3(1, 0, 0));
    EXPECT_EQ(run.GetSpanByIndex(1)->end, gePoint3(1, 0, 0.5));
    EXPECT_EQ(run.GetSpanByIndex(2)->start, gePoint3(1, 0, 0.5));
    EXPECT_EQ(run.GetSpanByIndex(2)->end, gePoint3(2, 0, 0.5));
    EXPECT_EQ(run.GetSpanByIndex(3)->end, gePoint3(2, 0, 0));
    EXPECT_FALSE(run.LiftZeroDepthRuns(0.0));
}

// A ball-nosed tool of radius 2: depth at radius r is 2 - sqrt(4 - r^2); a
// flat tip of the given radius first.
class BallTool : public vdDepthOfRadius {
public:
    explicit BallTool(float flat) : m_flat(flat) {}
    float GetDepthAtRadius(float radius, utUnits) const override
    {
        // Within the flat tip the distance is clamped to zero, which gives depth 0. With a tip of
        // 1 and a radius of 2, r is 1 and the depth is 2 - √3 = 0.268.
        float r = std::max(0.0f, radius - m_flat);
        // Past the edge of the ball, where r exceeds 2, the clamp keeps the root real and holds
        // the depth at 2.
        return 2.0f - std::sqrt(std::max(0.0f, 4.0f - r * r));
    }
    float GetFlatRadius(utUnits) const override { return m_flat; }

private:
    float m_flat;
};

// The z of the source contour is read as a tool radius and replaced by the tool's depth at that
// radius. Depth is not linear in radius, so a span must be split to stay within the contour's
// tolerance.
TEST(ContourDepth, MappedDepthsFollowTheTool)
{
    BallTool tool(0.0f);
    vdContour centreLine(-1, 0.001);
    centreLine.AddLine(gePoint3(0, 0, 0.5), gePoint3(10, 0, 1.9), 1);
    // The radius falls from 1.9 to -1.0 and passes zero at y = 1.9 / 2.9 × 5 = 3.28, so this leg
    // also covers the change of sign.
    centreLine.LineTo(gePoint3(10, 5, -1.0));
    std::unique_ptr<vdContour> mapped(centreLine.CloneWithMappedZ(&tool, utUnits::Millimetres));
    ASSERT_TRUE(mapped);
    EXPECT_GT(mapped->GetSpanCount(), 2);
    // Every vertex lies at the tool's depth for the radius interpolated along its span.
    for (const vdSpan* span : mapped->GetSpans()) {
        const gePoint3& p = span->end;
        // y is zero only on the first leg, so it tells which leg a vertex lies on. The corner (10,
        // 0) falls under the first formula, and both give 1.9 there.
        double radius = p.y == 0 ? 0.5 + (1.9 - 0.5) * p.x / 10 : 1.9 + (-1.0 - 1.9) * p.y / 5;
        double depth = tool.GetDepthAtRadius(static_cast<float>(std::fabs(radius)), utUnits::Millimetres);
        // The tool is asked for the magnitude of the radius and the sign is put back on the depth.
        EXPECT_NEAR(p.z, radius < 0 ? -depth : depth, 1e-6) << p.x << "," << p.y;
    }
    EXPECT_EQ(centreLine.CloneWithMappedZ(nullptr, utUnits::Millimetres), nullptr);

    // From the centre line (radius 0) a flat tip of 1 gives a flat stretch first.
    BallTool flat(1.0f);
    vdContour fromAxis(-1, 0.001);
    fromAxis.AddLine(gePoint3(0, 0, 0), gePoint3(4, 0, 2), 1);
    std::unique_ptr<vdContour> flatFirst(fromAxis.CloneWithMappedZ(&flat, utUnits::Millimetres));
    ASSERT_TRUE(flatFirst);
    // The radius grows from 0 to 2 over a length of 4, so it reaches the flat tip's edge of 1 at x
    // = 2; up to there the depth stays 0.
    EXPECT_EQ(flatFirst->GetFirstSpan()->end, gePoint3(2, 0, 0));
    EXPECT_EQ(flatFirst->GetFirstSpan()->start.z, 0.0);
    EXPECT_NEAR(flatFirst->GetEndPoint().z, flat.GetDepthAtRadius(2.0f, utUnits::Millimetres), 1e-7);
}

TEST(ContourLeadingLength, WrapsOnAClosedContour)
{
    auto square = rectangle(0, 0, 4, 4);
    std::unique_ptr<vdContour> lead(square->CopyLeadingLength(5, 0.01, true));
    ASSERT_TRUE(lead);
    ASSERT_EQ(lead->GetSpanCount(), 2);
    // The first side uses 4 of the 5 units and the remaining 1 goes up the second side, cutting
    // that span at (4, 1).
    EXPECT_EQ(lead->GetEndPoint(), gePoint3(4, 1, 0));
    EXPECT_NEAR(lead->GetLength(), 5, 1e-12);
    // Past a full lap with wrap.
    std::unique_ptr<vdContour> lap(square->CopyLeadingLength(18, 0.01, true));
    ASSERT_TRUE(lap);
    // One lap is 16, so the copy goes round once and then 2 units further.
    EXPECT_NEAR(lap->GetLength(), 18, 1e-9);
    // Without wrap the copy stops at the end.
    std::unique_ptr<vdContour> once(square->CopyLeadingLength(18, 0.01, false));
    EXPECT_NEAR(once->GetLength(), 16, 1e-9);
    EXPECT_EQ(square->CopyLeadingLength(0, 0.01, true), nullptr);
    vdContour point;
    point.MoveTo2D({0, 0});
    EXPECT_EQ(point.CopyLeadingLength(1, 0.01, true), nullptr);
    // A lap shorter than the tolerance is not wrapped round for ever.
    auto collapsed = polyline({{1, 1}, {1, 1 + 1e-9}}, true);
    ASSERT_TRUE(collapsed->IsClosed());
    // A lap here is only about 2e-9 long, so reaching a length of 1 would take hundreds of
    // millions of laps. The copy ends after one lap with its two spans.
    std::unique_ptr<vdContour> oneLap(collapsed->CopyLeadingLength(1, 0.01, true));
    ASSERT_TRUE(oneLap);
    EXPECT_EQ(oneLap->GetSpanCount(), 2);
}

TEST(ContourLeadingLength, LeadInRunLength)
{
    vdContour path(-1, 0.01);
    path.AddLine(gePoint3(0, 0, 0), gePoint3(3, 0, 0), 8);
    path.ArcTo(gePoint3(5, 0, 0), 1.0, 11);
    path.LineTo(gePoint3(9, 0, 0));
    path.LineTo(gePoint3(12, 0, 0), 8);
    // The spans with codes 8 and 11 at the front count, and the first ordinary line ends the run:
    // 3 plus a half circle of radius 1, π. The later span with code 8 is not added because it does
    // not belong to the opening run.
    EXPECT_NEAR(path.GetLeadingRunLength(0.0), 3 + M_PI, 1e-2);
}

}  // namespace

namespace {

// A line class carrying the arc code, as a damaged or hostile file may hold.
std::unique_ptr<vdContour> contourWithMislabelledSpan()
{
    // The record is written field by field, so the order and width of each add must match what
    // loadObject reads; a changed type shifts everything after it.
    RecordBytes record;
    record.addClassTag("vdContour");
    record.add<int32_t>(2).add<int32_t>(-1).add<double>(0.01);
    record.add<uint8_t>(0).add<double>(0.0).add<uint8_t>(0).add<int32_t>(2);
    // The class tag makes this a line object, while the second number, 0, is the type code that
    // arcs carry. Its end (4, 0, 2) is the next span's start, so the two spans join up.
    record.addClassTag("vdLineSpan").add<int32_t>(2).add<int32_t>(0);
    for (double v : {0.0, 0.0, 1.0, 4.0, 0.0, 2.0}) {
        record.add<double>(v);
    }
    record.add<int32_t>(1);
    record.add<uint16_t>(0x8000 | 3).add<int32_t>(2).add<int32_t>(1);
    for (double v : {4.0, 0.0, 2.0, 4.0, 4.0, 3.0}) {
        record.add<double>(v);
    }
    record.add<int32_t>(1);
    for (int i = 0; i < 16; ++i) {
        record.add<uint8_t>(0);
    }
    return loadObject<vdContour>(record.bytes);
}

// Runs operations that treat arcs specially on a span whose code says arc but whose object is a
// line. An operation that went by the code alone would handle the line object as an arc, so they
// must check the actual class. The calls with unchecked results need only complete.
TEST(ContourOperations, SpanCodesFromFilesAreNotTrustedAsClasses)
{
    auto contour = contourWithMislabelledSpan();
    ASSERT_TRUE(contour);
    ASSERT_EQ(contour->GetSpanCount(), 2);
    ASSERT_TRUE(contour->GetFirstSpan()->IsArcKind());
    std::unique_ptr<vdContour> simplified(contour->Simplify(0.001));
    ASSERT_TRUE(simplified);
    BallTool tool(0.0f);
    std::unique_ptr<vdContour> mapped(contour->CloneWithMappedZ(&tool, utUnits::Millimetres));
    ASSERT_TRUE(mapped);
    EXPECT_TRUE(contour->HasArc());
    contour->SharpenArcCorners(1.0, true, 1.0);
    contour->NegateBulges();
    EXPECT_TRUE(contour->Transform(geMatrix3::Scaling(gePoint2(2, 1))));
    // The spans are fetched again after Transform, which may replace those it cannot keep as arcs
    // under a 2 to 1 stretch.
    EXPECT_TRUE(contour->JoinSpans(contour->GetFirstSpan(), contour->GetLastSpan()));
    EXPECT_EQ(contour->GetSpanCount(), 1);
}

}  // namespace

namespace {

// Simplify on a wobbly trace ends its runs exactly where the run test
// (CanMergeRun, asked for the whole run each time) says they end.
TEST(ContourSimplify, RunsEndWhereTheRunTestSays)
{
    std::vector<gePoint2> points;
    for (int i = 0; i < 300; ++i) {
        double a = 2 * M_PI * i / 300;
        // The wobble comes from a sine of the index, so the trace is uneven but the same on each
        // run. At 0.003 it lies between the tolerances 0.002 and 0.01.
        double wobble = 0.003 * std::sin(37.0 * i);
        points.emplace_back((20 + 3 * std::sin(5 * a) + wobble) * std::cos(a),
                            (20 + 3 * std::sin(5 * a) - wobble) * std::sin(a));
    }
    auto trace = polyline(points, true, 0.01);
    for (double tolerance : {0.002, 0.01, 0.1}) {
        // Collects the run ends by a plain greedy search. The start point goes in first, so the
        // list holds one entry more than there are spans.
        std::vector<gePoint3> expected{trace->GetStartPoint()};
        const vdSpanList& spans = trace->GetSpans();
        auto runStart = spans.cbegin();
        auto runEnd = runStart;
        for (auto candidate = std::next(runStart); candidate != spans.cend(); ++candidate) {
            // CanMergeRun takes the squared tolerance, while Simplify takes the plain one.
            if (trace->CanMergeRun(runStart, candidate, tolerance * tolerance)) {
                runEnd = candidate;
                continue;
            }
            expected.push_back((*runEnd)->end);
            // The span that broke the run is the first span of the next run, so no span is
            // skipped.
            runStart = runEnd = candidate;
        }
        // The last run has no failing span after it to record its end, so it is added here.
        expected.push_back((*runEnd)->end);
        std::unique_ptr<vdContour> simplified(trace->Simplify(tolerance));
        ASSERT_TRUE(simplified);
        ASSERT_EQ(simplified->GetSpanCount() + 1, static_cast<int>(expected.size())) << tolerance;
        // Starts at 1 to pass over the start point, which is not the end of a span.
        int i = 1;
        for (const vdSpan* span : simplified->GetSpans()) {
            EXPECT_EQ(span->end, expected[static_cast<size_t>(i++)]) << tolerance;
        }
        EXPECT_LT(simplified->GetSpanCount(), trace->GetSpanCount());
    }
}

}  // namespace

namespace {

TEST(ContourDepth, LiftOnAClosedContourStartsAtItsDeepestPoint)
{
    // A square cut at -1 along three sides; one side rises to the surface.
    vdContour square(-1, 0.1);
    square.AddLine(gePoint3(0, 0, 0), gePoint3(4, 0, 0), 1);
    square.LineTo(gePoint3(4, 4, -1));
    square.LineTo(gePoint3(0, 4, -1));
    square.LineTo(gePoint3(0, 0, 0));
    ASSERT_TRUE(square.IsClosed());
    ASSERT_TRUE(square.LiftZeroDepthRuns(2.0));
    // The zero-depth side comes first in the contour as built, so it has no span before it there.
    // Starting at the lowest point puts the run in the middle. Two corners are at -1, and the one
    // met first is taken.
    EXPECT_EQ(square.GetStartPoint(), gePoint3(4, 4, -1));
    // The run along y = 0 is raised to 2 between a rising and a falling line.
    int raised = 0;
    for (const vdSpan* span : square.GetSpans()) {
        if (span->start.z == 2.0 && span->end.z == 2.0) {
            ++raised;
            EXPECT_EQ(span->start.y, 0.0);
        }
    }
    EXPECT_EQ(raised, 1);
    // The four sides plus the rising and the falling line.
    EXPECT_EQ(square.GetSpanCount(), 6);
}

}  // namespace

namespace {

// A tab with nothing to merge with must be copied as a tab, with its height and fractions, not
// rebuilt as a plain line. The right angles at both ends keep it from merging with its neighbours.
TEST(ContourSimplify, LoneTabKeepsItsHeight)
{
    auto path = polyline({{0, 0}, {4, 0}}, false);
    auto* tab = new vdTabLineSpan(gePoint3(4, 0, 0), gePoint3(4, 3, 0), 1.5);
    tab->SetFractions(0.25, 0.75);
    // The contour takes over the tab created with new, so the test does not delete it.
    ASSERT_TRUE(path->AddSpan(tab));
    path->LineTo2D({0, 3});
    std::unique_ptr<vdContour> simplified(path->Simplify(0.01));
    ASSERT_TRUE(simplified);
    ASSERT_EQ(simplified->GetSpanCount(), 3);
    const auto* copy = dynamic_cast<const vdTabLineSpan*>(simplified->GetSpanByIndex(1));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->height, 1.5);
    EXPECT_EQ(copy->startFraction, 0.25);
    EXPECT_EQ(copy->endFraction, 0.75);
    EXPECT_EQ(copy->start, gePoint3(4, 0, 0));
}

}  // namespace
