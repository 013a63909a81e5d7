/*
 * Builds contours from line, arc, Bezier and tab line spans and checks how they join, measure
 * themselves, edit, copy and go to and from an archive. Most tests use small shapes whose area,
 * bounds or end points can be worked out by hand, some of them listed in tables of cases with a
 * function that builds a fresh contour. Other tests run two ways of doing the same thing side by
 * side and compare results exactly. Cached area and bounds run through many of them: a query fills
 * the cache, a change has to drop it, and the next query shows whether it did. Spans are plain
 * pointers owned by their contour, so who holds a span after a call is part of what is checked.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstdint>
#include <cmath>
#include <functional>
#include <memory>
#include <typeinfo>
#include <vector>

#include "contour_shapes.h"
#include "core/arc_span.h"
#include "core/bezier_span.h"
#include "core/contour.h"
#include "core/contour_operations.h"
#include "core/line_span.h"
#include "core/tab_line_span.h"

namespace {

using namespace contour_shapes;

TEST(ContourBuilding, JoinRule)
{
    // A line from a point span farther than the tolerance fails and keeps the point.
    vdContour point(-1, 0.1);
    // The constructor takes the id and then the joint tolerance, here 0.1. The two starts tried
    // next lie 0.5 and 0.05 from the point, one on each side of that limit.
    point.MoveTo2D({0, 0});
    EXPECT_FALSE(point.AddLine2D({0.5, 0}, {1, 0}));
    ASSERT_TRUE(point.IsPoint());
    // Within the tolerance the point span goes and the line starts at the given start.
    EXPECT_TRUE(point.AddLine2D({0.05, 0}, {1, 0}));
    // A count of 1 shows that the line took the place of the point span. Had the point stayed in
    // front of it, there would be two spans and the start would still be x = 0.
    ASSERT_EQ(point.GetSpanCount(), 1);
    EXPECT_EQ(point.GetFirstSpan()->type, vdSpanLine);
    EXPECT_EQ(point.GetStartPoint().x, 0.05);

    // Coincident ends: a point span on an empty contour, a moved end otherwise.
    vdContour empty;
    // The ends differ by 1e-11, so coincidence is judged with a small allowance and not by exact
    // equality.
    EXPECT_TRUE(empty.AddLine(gePoint3(1, 1, 0), gePoint3(1, 1 + 1e-11, 0), 1));
    EXPECT_TRUE(empty.IsPoint());
    vdContour line;
    line.AddLine2D({0, 0}, {1, 0});
    // The new end (5, 5) is far from the old end (1, 0), yet the call succeeds: a line with
    // coincident ends adds no span and drags the last span's end to its own place.
    EXPECT_TRUE(line.AddLine(gePoint3(5, 5, 0), gePoint3(5, 5, 0), 1));
    EXPECT_EQ(line.GetSpanCount(), 1);
    EXPECT_EQ(line.GetEndPoint().x, 5.0);

    // A far start still joins: both move to their midpoint.
    vdContour far(-1, 0.01);
    far.AddLine2D({0, 0}, {10, 0});
    // The gap is 4 against a tolerance of 0.01. After a real span the distance does not refuse the
    // line as it does after a point span; the ends (10, 0) and (10, 4) both become (10, 2).
    EXPECT_TRUE(far.AddLine2D({10, 4}, {20, 4}));
    ASSERT_EQ(far.GetSpanCount(), 2);
    EXPECT_EQ(far.GetFirstSpan()->end, gePoint3(10, 2, 0));
    EXPECT_EQ(far.GetLastSpan()->start, gePoint3(10, 2, 0));

    // The forms from the current end need a current end.
    vdContour none;
    EXPECT_FALSE(none.LineTo2D({1, 1}));
    EXPECT_FALSE(none.ArcTo2D({1, 1}, 0.5));
    EXPECT_FALSE(none.BezierTo2D({1, 1}, {0, 1}, {1, 0}));
    // The three refused calls left the contour able to take a start. MoveTo2D itself works only
    // once here: the second call finds a point already present and is refused.
    EXPECT_TRUE(none.MoveTo2D({0, 0}));
    EXPECT_FALSE(none.MoveTo2D({1, 0}));
}

TEST(ContourBuilding, LargeBulgeIsSplitOnOneCircle)
{
    // The bulge is the tangent of a quarter of the sweep, so 3 means 4 * atan(3), about 4.996
    // radians or 286 degrees. That is beyond the half circle a bulge of 1 stands for, so at least
    // two arcs are needed. Over a chord of 2 the radius is 2 * (1 + 9) / (4 * 3) = 5/3.
    const double bulge = 3.0;
    vdContour contour(-1, 0.001);
    ASSERT_TRUE(contour.AddArc2D({0, 0}, {2, 0}, bulge));
    ASSERT_GE(contour.GetSpanCount(), 2);
    gePoint2 expectedCentre;
    double expectedRadius = vdArcCentre({0, 0}, {2, 0}, bulge, &expectedCentre);
    double sweep = 0.0;
    for (const vdSpan* span : contour.GetSpans()) {
        const auto* arc = dynamic_cast<const vdArcSpan*>(span);
        ASSERT_NE(arc, nullptr);
        EXPECT_LE(std::fabs(arc->bulge), 1.0);
        EXPECT_GT(arc->bulge, 0.0);
        gePoint2 centre;
        // The variable carries the sweep of this piece first, to be summed, and only then the
        // radius that GetCentre returns. Keep the two steps in this order.
        double radius = arc->GetSweepAngle(nullptr, nullptr);
        sweep += radius;
        radius = arc->GetCentre(centre);
        EXPECT_NEAR(radius, expectedRadius, 1e-12);
        EXPECT_NEAR(centre.x, expectedCentre.x, 1e-12);
        EXPECT_NEAR(centre.y, expectedCentre.y, 1e-12);
    }
    // The pieces must add up to the whole sweep. Matching centre and radius alone would also hold
    // if a piece were missing or covered twice.
    EXPECT_NEAR(sweep, 4 * std::atan(bulge), 1e-12);
    // The end is compared exactly, so the last piece has to finish on the given point and not on
    // one computed from the centre and angle, which could be off in the last bits.
    EXPECT_EQ(contour.GetEndPoint(), gePoint3(2, 0, 0));
}

TEST(ContourBuilding, ABulgeThatIsNoNumberAddsNoArc)
{
    // A NaN compares false with any limit, so a plain range test can let it through. An infinite
    // bulge means a full turn between two different ends, which no finite circle can make. Both
    // signs of each are tried.
    for (const double bulge : {std::nan(""), -std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        vdContour empty;
        EXPECT_FALSE(empty.AddArc2D({0, 0}, {2, 0}, bulge)) << bulge;
        EXPECT_TRUE(empty.IsEmpty()) << bulge;
        // From a current end too, which keeps its spans.
        vdContour line;
        ASSERT_TRUE(line.AddLine2D({-1, 0}, {0, 0}));
        EXPECT_FALSE(line.ArcTo2D({2, 0}, bulge)) << bulge;
        EXPECT_EQ(line.GetSpanCount(), 1) << bulge;
    }
}

TEST(ContourBuilding, BezierLoopIsKeptButAShapelessOneIsDropped)
{
    vdContour shapeless;
    // The call answers true although nothing is added, so true from AddBezier2D does not mean that
    // the span count has grown.
    EXPECT_TRUE(shapeless.AddBezier2D({1, 1}, {1, 1}, {1, 1}, {1, 1}));
    EXPECT_TRUE(shapeless.IsEmpty());

    vdContour loop;
    // The ends coincide but the controls give the curve a shape, so the ends alone must not decide
    // whether it is dropped. It rises to 3/4 of the control height, 3.75, and comes back, so its
    // length is at least 7.5 and passes the limit of 5 below.
    EXPECT_TRUE(loop.AddBezier2D({0, 0}, {0, 0}, {5, 5}, {-5, 5}));
    ASSERT_EQ(loop.GetSpanCount(), 1);
    EXPECT_TRUE(loop.HasBezier());
    EXPECT_GT(loop.GetLength(), 5.0);
    // A single-span contour is closed only when it is a point.
    EXPECT_FALSE(loop.IsClosed());
}

TEST(ContourBuilding, AddSpanNeedsAJoint)
{
    vdContour contour(-1, 0.1);
    contour.AddLine2D({0, 0}, {1, 0});
    auto far = std::make_unique<vdLineSpan>(gePoint3(2, 0, 0), gePoint3(3, 0, 0), 1);
    // The gap from (1, 0) to (2, 0) is 1 against a tolerance of 0.1. A refused span stays with the
    // caller, which is why only get() is passed here and the unique_ptr still deletes it.
    EXPECT_FALSE(contour.AddSpan(far.get()));
    EXPECT_FALSE(contour.AddSpan(nullptr));
    auto near = std::make_unique<vdLineSpan>(gePoint3(1.05, 0, 0), gePoint3(3, 0, 0), 1);
    // A gap of 0.05 is within the tolerance, so the contour accepts the span and owns it from here
    // on.
    EXPECT_TRUE(contour.AddSpan(near.release()));
    EXPECT_EQ(contour.GetSpanCount(), 2);
    vdContour other(-1, 0.1);
    // An empty contour has no start to join to, so it cannot be appended. Once it has a line
    // starting 0.01 from this contour's end at (3, 0), it can.
    EXPECT_FALSE(contour.CanAppendContour(&other));
    other.AddLine2D({3, 0.01}, {4, 0});
    EXPECT_TRUE(contour.CanAppendContour(&other));
}

// AddSpans takes what AddSpan one by one would, up to the first span it
// refuses, and leaves that one and the rest to the caller.
TEST(ContourBuilding, AddSpansTakesWhatAddSpanTakes)
{
    using Spans = std::vector<std::unique_ptr<vdSpan>>;
    const auto line = [](double x0, double y0, double x1, double y1, int code = 1) {
        return std::make_unique<vdLineSpan>(gePoint3(x0, y0, 0), gePoint3(x1, y1, 0), code);
    };
    const auto arc = [](double x0, double y0, double x1, double y1, double bulge) {
        return std::make_unique<vdArcSpan>(gePoint3(x0, y0, 0), gePoint3(x1, y1, 0), bulge, 0);
    };
    struct Case {
        const char* name;
        std::function<void(vdContour&)> begin;  // the contour before the spans
        // A function and not a list, because it is called once for each of the two contours: spans
        // have a single owner and cannot be shared between them.
        std::function<Spans()> spans;
        size_t taken;
    };
    const auto empty = [](vdContour&) {};
    const Case cases[] = {
        {"lines and arcs meeting, into an empty contour", empty,
         [&] {
             Spans spans;
             // The joints in this case have gaps of 0.05 and 0.02, both under the tolerance of 0.1
             // that the loop below gives its contours. They are not exact, so the moving of ends
             // is compared too.
             spans.push_back(line(0, 0, 1, 0));
             spans.push_back(arc(1.05, 0, 2, 1, 0.4));
             spans.push_back(line(2, 1.02, 2, 3));
             return spans;
         },
         3},
        {"onto a contour's last span", [](vdContour& c) { c.AddLine2D({-1, 0}, {0, 0}); },
         [&] {
             Spans spans;
             spans.push_back(line(0.05, 0, 1, 0));
             spans.push_back(line(1, 0, 1, 1));
             return spans;
         },
         2},
        {"the first too far from the contour's end", [](vdContour& c) { c.AddLine2D({-1, 0}, {0, 0}); },
         [&] {
             Spans spans;
             spans.push_back(line(0.5, 0, 1, 0));
             spans.push_back(line(1, 0, 1, 1));
             return spans;
         },
         0},
        {"a gap in the middle", empty,
         [&] {
             Spans spans;
             spans.push_back(line(0, 0, 1, 0));
             spans.push_back(line(1, 0, 2, 0));
             // This span starts 0.5 past the previous end and is refused. The one after it would
             // meet it exactly but is never tried, so 2 are taken and not 3.
             spans.push_back(line(2.5, 0, 3, 0));
             spans.push_back(line(3, 0, 4, 0));
             return spans;
         },
         2},
        {"a point span in the middle", empty,
         [&] {
             Spans spans;
             spans.push_back(line(0, 0, 1, 0));
             // A span whose ends coincide is a point span. It is refused once the contour has a
             // span, though it lies right on the end, and that also stops the good line behind it.
             spans.push_back(line(1, 0, 1, 0, 5));
             spans.push_back(line(1, 0, 2, 0));
             return spans;
         },
         1},
        {"after a point contour", [](vdContour& c) { c.MoveTo2D({0, 0}); },
         [&] {
             Spans spans;
             // The line starts exactly on the point and is still refused. AddLine would replace
             // the point span, but AddSpan and AddSpans do not, so a caller starting from MoveTo
             // cannot go on with ready-made spans.
             spans.push_back(line(0, 0, 1, 0));
             return spans;
         },
         0},
        {"a point span first, then lines", empty,
         [&] {
             Spans spans;
             // On an empty contour a point span is accepted. It then blocks the line after it just
             // as a point made by MoveTo2D does, so exactly 1 is taken.
             spans.push_back(line(0, 0, 0, 0, 5));
             spans.push_back(line(0, 0, 1, 0));
             return spans;
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vdContour oneByOne(-1, 0.1);
        vdContour together(-1, 0.1);
        c.begin(oneByOne);
        c.begin(together);
        // Areas asked first: the adding resets what the contour knew.
        oneByOne.GetSignedArea();
        together.GetSignedArea();
        Spans single = c.spans();
        size_t added = 0;
        // Ownership goes over only after AddSpan has said yes: the span is passed with get() and
        // released in the loop body. On a refusal the loop ends and the vector still deletes that
        // span and those after it.
        while (added < single.size() && oneByOne.AddSpan(single[added].get())) {
            single[added++].release();
        }
        Spans batch = c.spans();
        // The raw pointers only lend the spans. After the call the first ones, as many as the
        // returned count, belong to the contour and have to be released; releasing fewer would
        // delete them twice, releasing more would leak the rest.
        std::vector<vdSpan*> raw;
        for (auto& span : batch) {
            raw.push_back(span.get());
        }
        const size_t taken = together.AddSpans(raw.data(), raw.size());
        for (size_t k = 0; k < taken; ++k) {
            batch[k].release();
        }
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(added, c.taken);
        // The count must match before the loop below, which moves an iterator over the other
        // contour without checking for its end.
        ASSERT_EQ(together.GetSpanCount(), oneByOne.GetSpanCount());
        auto a = oneByOne.GetSpans().begin();
        for (vdSpan* span : together.GetSpans()) {
            EXPECT_EQ(span->type, (*a)->type);
            EXPECT_EQ(span->start, (*a)->start);
            EXPECT_EQ(span->end, (*a)->end);
            ++a;
        }
        // Exact equality is fair because both contours sum the same spans in the same order. An
        // area kept from before the spans were added would show up here.
        EXPECT_EQ(together.GetSignedArea(), oneByOne.GetSignedArea());
        EXPECT_EQ(together.GetBounds().maxX, oneByOne.GetBounds().maxX);
    }
}

// The one-step joins make what the general AddLine and AddArc make, to the
// bit, and answer as they do, in every case the walk or anyone may meet.
TEST(ContourBuilding, JoinLineAndJoinArcAreAddLineAndAddArc)
{
    // One call to make on both contours. The flag chooses between the line and the arc form, and
    // the bulge is not used for a line.
    struct Step {
        bool arc;
        gePoint3 start;
        gePoint3 end;
        double bulge;
    };
    const auto line = [](double x0, double y0, double x1, double y1, double z = 0.0) {
        return Step{false, {x0, y0, z}, {x1, y1, z}, 0.0};
    };
    // Arcs lie at height -1.5 while lines are at 0 by default, so a joint between a line and an
    // arc also differs in z and the joined height is compared as well.
    const auto arc = [](double x0, double y0, double x1, double y1, double bulge) {
        return Step{true, {x0, y0, -1.5}, {x1, y1, -1.5}, bulge};
    };
    const double nan = std::nan("");
    struct Case {
        const char* name;
        double tolerance;
        std::function<void(vdContour&)> begin;  // the contour before the steps
        std::vector<Step> steps;
    };
    const auto empty = [](vdContour&) {};
    const Case cases[] = {
        {"lines and arcs of a walk, ends a little apart", 0.01, empty,
         {line(0, 0, 1, 0), line(1.001, 0, 2, 0.5), arc(2, 0.5004, 3, 0.5, 0.3), arc(3.0002, 0.5, 4, 1, -0.7),
          line(4, 1, 4, 2), arc(4, 2, 3.3, 2.1, 1.0), arc(3.3, 2.1, 3, 1.1, -1.0)}},
        {"a start farther than the tolerance still joins", 0.01, empty, {line(0, 0, 10, 0), line(10, 4, 20, 4)}},
        {"coincident line ends move the last end", 0.1, empty,
         {line(0, 0, 1, 0), line(1, 0, 1, 1e-11), line(1, 1e-11, 2, 0)}},
        {"after a point span within the tolerance", 0.1, [](vdContour& c) { c.MoveTo2D({0, 0}); },
         {line(0.05, 0, 1, 0), line(1, 0, 2, 0)}},
        {"after a point span beyond the tolerance", 0.1, [](vdContour& c) { c.MoveTo2D({0, 0}); },
         {line(0.5, 0, 1, 0), arc(0, 0, 1, 1, 0.5)}},
        {"an arc after a point span", 0.1, [](vdContour& c) { c.MoveTo2D({0, 0}); }, {arc(0, 0, 1, 1, 0.5)}},
        {"a first line of coincident ends is a point", 0.1, empty, {line(1, 1, 1, 1 + 1e-11), line(1, 1, 2, 1)}},
        {"bulges beyond a half circle are split", 0.001, empty,
         {line(-1, 0, 0, 0), arc(0, 0, 2, 0, 3.0), arc(2, 0, 4, 0, -1.5), line(4, 0, 5, 0)}},
        {"a tolerance of 0 refuses every joint", 0.0, empty, {line(0, 0, 1, 0), line(1, 0, 2, 0), arc(2, 0, 3, 1, 0.2)}},
        {"a start of no number", 0.01, empty, {line(0, 0, 1, 0), line(nan, 0, 2, 0), arc(nan, 0, 2, 0, 0.2)}},
        {"after a Bezier", 0.01,
         [](vdContour& c) { c.AddBezier2D({0, 0}, {1, 0}, {0.3, 0.5}, {0.6, -0.5}); },
         {line(1, 0, 2, 0), arc(2, 0, 3, 0, 0.4)}},
        {"after an arc lead-in", 0.01,
         [](vdContour& c) { c.AddArc(gePoint3(0, 0, 0), gePoint3(1, 0, 0), 0.2, vdSpanArcLeadIn); },
         {line(1, 0.001, 2, 0), arc(2, 0, 3, 0, 0.4)}},
    };
    // Values are compared as bits because == is wrong at both ends: it calls 0.0 and -0.0 equal,
    // and calls a NaN different from itself, which would fail the case whose start holds a NaN
    // even when both contours agree.
    const auto bits = [](double value) { return std::bit_cast<uint64_t>(value); };
    const auto samePoint = [&](const gePoint3& a, const gePoint3& b) {
        return bits(a.x) == bits(b.x) && bits(a.y) == bits(b.y) && bits(a.z) == bits(b.z);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vdContour general(7, c.tolerance);
        vdContour joined(7, c.tolerance);
        c.begin(general);
        c.begin(joined);
        // The contours are compared after each step and not only at the end, so a failure names
        // the first step where they part.
        for (size_t k = 0; k < c.steps.size(); ++k) {
            SCOPED_TRACE(k);
            const Step& step = c.steps[k];
            // Areas asked first: the adding resets what the contour knew, or not.
            general.GetSignedArea();
            joined.GetSignedArea();
            const bool generalAdded = step.arc ? general.AddArc(step.start, step.end, step.bulge)
                                               : general.AddLine(step.start, step.end);
            const bool joinedAdded = step.arc ? joined.JoinArc(step.start, step.end, step.bulge)
                                              : joined.JoinLine(step.start, step.end);
            EXPECT_EQ(joinedAdded, generalAdded);
            // This has to come before any new area query, since asking for the area would make the
            // cache valid in both and hide a step that dropped it in only one.
            EXPECT_EQ(joined.IsAreaValid(), general.IsAreaValid());
            ASSERT_EQ(joined.GetSpanCount(), general.GetSpanCount());
            auto other = general.GetSpans().begin();
            for (const vdSpan* span : joined.GetSpans()) {
                const vdSpan* expected = *other++;
                // Class and type code are separate facts: an arc can carry the lead-in code and
                // still be a vdArcSpan. Both have to match.
                EXPECT_EQ(typeid(*span), typeid(*expected));
                EXPECT_EQ(span->type, expected->type);
                EXPECT_TRUE(samePoint(span->start, expected->start));
                EXPECT_TRUE(samePoint(span->end, expected->end));
                const auto* arcSpan = dynamic_cast<const vdArcSpan*>(span);
                const auto* expectedArc = dynamic_cast<const vdArcSpan*>(expected);
                // A class mismatch above is reported without stopping the test, so both casts are
                // checked before the bulges are read.
                if (arcSpan != nullptr && expectedArc != nullptr) {
                    EXPECT_EQ(bits(arcSpan->bulge), bits(expectedArc->bulge));
                }
            }
        }
        EXPECT_EQ(bits(joined.GetSignedArea()), bits(general.GetSignedArea()));
    }
}

struct ClosedCase {
    const char* name;
    std::function<std::unique_ptr<vdContour>()> make;
    bool closed;
};

TEST(ContourQueries, ClosedTest)
{
    const ClosedCase cases[] = {
        {"point", [] {
             auto c = std::make_unique<vdContour>();
             c->MoveTo2D({1, 2});
             return c;
         },
         true},
        {"square", [] { return rectangle(0, 0, 1, 1); }, true},
        {"ends half a tolerance apart", [] {
             auto c = std::make_unique<vdContour>(-1, 0.1);
             c->AddLine2D({0, 0}, {1, 0});
             c->LineTo2D({1, 1});
             // The path ends 0.05 from its start, with a tolerance of 0.1. A joint that close
             // would be accepted, but the contour does not count as closed.
             c->LineTo2D({0, 0.05});
             return c;
         },
         false},
        {"forced open", [] {
             auto c = rectangle(0, 0, 1, 1);
             // The flag outweighs the geometry: the ends of the rectangle still meet, and only the
             // answer of IsClosed changes.
             c->SetForcedOpen(true);
             return c;
         },
         false},
        {"empty", [] { return std::make_unique<vdContour>(); }, false},
        {"one line", [] { return polyline({{0, 0}, {1, 0}}, false); }, false},
    };
    for (const ClosedCase& c : cases) {
        EXPECT_EQ(c.make()->IsClosed(), c.closed) << c.name;
    }
}

TEST(ContourQueries, EmptyAndPointContours)
{
    vdContour empty;
    EXPECT_FALSE(empty.IsClosed());
    EXPECT_EQ(empty.GetSignedArea(), 0.0);
    EXPECT_EQ(empty.GetLength(), 0.0);
    EXPECT_TRUE(empty.GetBounds().IsEmpty());
    EXPECT_TRUE(empty.GetCentroid().IsUnset());
    EXPECT_TRUE(empty.GetStartPoint().IsUnset());
    EXPECT_TRUE(empty.GetEndPoint().IsUnset());
    EXPECT_TRUE(empty.GetNearestPoint({0, 0}).IsUnset());

    vdContour point;
    point.MoveTo2D({3, 4});
    EXPECT_TRUE(point.IsClosed());
    EXPECT_EQ(point.GetSignedArea(), 0.0);
    EXPECT_EQ(point.GetLength(), 0.0);
    // A point has a box of zero size at its own place, which is not the same as the empty box of a
    // contour without spans.
    EXPECT_EQ(point.GetBounds(), geBox2(gePoint2(3, 4), gePoint2(3, 4)));
    EXPECT_EQ(point.GetCentroid(), gePoint2(3, 4));
    EXPECT_FALSE(point.ContainsPoint({3, 4}));
}

TEST(ContourQueries, AreaCentroidAndBounds)
{
    // An open L has the area of the triangle its closing edge makes.
    auto l = polyline({{0, 0}, {4, 0}, {4, 3}}, false);
    // The closing edge from (4, 3) back to (0, 0) makes a right triangle with sides 4 and 3: area
    // 6, and as centroid the mean of the corners, (8/3, 1).
    EXPECT_DOUBLE_EQ(l->GetSignedArea(), 6.0);
    EXPECT_NEAR(l->GetCentroid().x, 8.0 / 3, 1e-12);
    EXPECT_NEAR(l->GetCentroid().y, 1.0, 1e-12);

    // Clockwise is negative; the same path reversed is positive.
    auto clockwise = polyline({{0, 0}, {0, 2}, {3, 2}, {3, 0}}, true);
    EXPECT_DOUBLE_EQ(clockwise->GetSignedArea(), -6.0);
    EXPECT_TRUE(clockwise->IsClockwise());
    EXPECT_DOUBLE_EQ(clockwise->GetAbsoluteArea(), 6.0);

    // A one-span contour's centroid is the midpoint of its ends, even for an arc.
    vdContour arc;
    // This is a half circle of radius 1 below the chord. The centroid of its area would lie about
    // 0.42 under the chord, so (1, 0) tells the two rules apart.
    arc.AddArc2D({0, 0}, {2, 0}, 1.0);
    EXPECT_EQ(arc.GetCentroid(), gePoint2(1, 0));

    // The bounds of a circle cover its arcs to within the tolerance.
    std::unique_ptr<vdContour> circle(vdCreateCircleContour(1, 2, 5, 0.001, 0));
    const geBox2& box = circle->GetBounds();
    EXPECT_NEAR(box.minX, -4, 0.001);
    EXPECT_NEAR(box.maxX, 6, 0.001);
    EXPECT_NEAR(box.minY, -3, 0.001);
    EXPECT_NEAR(box.maxY, 7, 0.001);
    EXPECT_NEAR(circle->GetCentroid().x, 1, 1e-9);
    EXPECT_NEAR(circle->GetCentroid().y, 2, 1e-9);
    EXPECT_NEAR(circle->GetLength(), 10 * M_PI, 0.01);

    // Adding a span resets the caches.
    auto square = rectangle(0, 0, 1, 1);
    EXPECT_DOUBLE_EQ(square->GetSignedArea(), 1.0);
    // Without its closing side the path ends at (0, 1). Going back by way of (-1, 1) adds a
    // triangle of area 0.5 to the square's 1, so a stale cache would still answer 1.0 in place of
    // 1.5.
    square->DeleteLastSpan();
    square->LineTo2D({-1, 1});
    square->LineTo2D({0, 0});
    EXPECT_DOUBLE_EQ(square->GetSignedArea(), 1.5);
}

// Bounds are the curve's own, not its flattening's: at a coarse tolerance
// the flattened points would fall up to the tolerance short of the turning
// points, which sizes material too small.
struct CurveBoundsCase {
    const char* name;
    std::function<void(vdContour&)> build;
    geBox2 expected;
};

TEST(ContourQueries, BoundsOfCurvesAreExact)
{
    // The sine and cosine of 45 degrees, so 10 * s is either coordinate of the point at 45 degrees
    // on the circle of radius 10.
    const double s = std::sqrt(0.5);
    // The expected boxes come from the turning points of each curve. For the S, y is simply 9t and
    // x is 18t(1 - t)(1 - 2t), which peaks at the square root of 3 on one side and mirrors it on
    // the other. For the arch, y is 24t(1 - t), which is 6 at t = 0.5.
    const std::vector<CurveBoundsCase> cases = {
        // Anticlockwise from 45 to 135 degrees of a circle of radius 10: the top.
        {"ArcOverTheTop",
         [&](vdContour& c) { c.AddArc2D({10 * s, 10 * s}, {-10 * s, 10 * s}, std::tan(M_PI / 8)); },
         geBox2(gePoint2(-10 * s, 10 * s), gePoint2(10 * s, 10))},
        // The same ends clockwise: the long way is more than half, so the
        // contour holds it as two arcs, each through one side.
        {"ClockwiseHalvesRoundTheBottom",
         [&](vdContour& c) {
             // From 45 degrees clockwise to the bottom is 135 degrees, or 3 pi / 4, whose quarter
             // is 3 pi / 16; the minus sign makes it clockwise. It passes through angle 0, which
             // gives maxX = 10. The second arc mirrors it through 180 degrees and gives minX =
             // -10.
             c.AddArc2D({10 * s, 10 * s}, {0, -10}, -std::tan(3 * M_PI / 16));
             c.AddArc2D({0, -10}, {-10 * s, 10 * s}, -std::tan(3 * M_PI / 16));
         },
         geBox2(gePoint2(-10, -10), gePoint2(10, 10 * s))},
        {"HalfCircleLeft",
         [&](vdContour& c) { c.AddArc2D({3, 5}, {3, -5}, 1.0); },
         geBox2(gePoint2(-2, -5), gePoint2(3, 5))},
        // A symmetric Bezier arch peaks at three quarters of its control height.
        {"BezierArch",
         [&](vdContour& c) { c.AddBezier2D({0, 0}, {10, 0}, {0, 8}, {10, 8}); },
         geBox2(gePoint2(0, 0), gePoint2(10, 6))},
        // An S whose controls reach out sideways turns in x twice.
        {"BezierS",
         [&](vdContour& c) { c.AddBezier2D({0, 0}, {0, 9}, {6, 3}, {-6, 6}); },
         geBox2(gePoint2(-std::sqrt(3.0), 0), gePoint2(std::sqrt(3.0), 9))},
    };
    for (const CurveBoundsCase& c : cases) {
        // The tolerance of 0.5 is far coarser than the 1e-9 allowed below, so bounds taken from
        // flattened points would not pass.
        vdContour contour(-1, 0.5);
        c.build(contour);
        const geBox2& box = contour.GetBounds();
        EXPECT_NEAR(box.minX, c.expected.minX, 1e-9) << c.name;
        EXPECT_NEAR(box.maxX, c.expected.maxX, 1e-9) << c.name;
        EXPECT_NEAR(box.minY, c.expected.minY, 1e-9) << c.name;
        EXPECT_NEAR(box.maxY, c.expected.maxY, 1e-9) << c.name;
    }
}

TEST(ContourQueries, NearestPointAndLowestVertex)
{
    auto square = rectangle(0, 0, 4, 4);
    // The outputs start with values no answer can have, so a call that leaves them untouched is
    // noticed.
    int index = -5;
    double t = -1;
    gePoint2 nearest = square->GetNearestPoint({5, 1}, &index, &t);
    // Span 1 is the right side, running up from (4, 0) to (4, 4). The nearest point (4, 1) is a
    // quarter of the way along it, hence t = 0.25.
    EXPECT_EQ(nearest, gePoint2(4, 1));
    EXPECT_EQ(index, 1);
    EXPECT_DOUBLE_EQ(t, 0.25);
    // On a corner the first of the equally near spans wins.
    square->GetNearestPoint({5, -1}, &index, &t);
    EXPECT_EQ(index, 0);
    EXPECT_DOUBLE_EQ(t, 1.0);

    auto diamond = polyline({{0, 1}, {1, 0}, {2, 1}, {1, 2}}, true);
    EXPECT_EQ(diamond->GetLowestVertex(), gePoint3(1, 0, 0));
    // Two vertices share the lowest y, and the one with the smaller x wins. It is the end of an
    // open path and starts no span, so a search over span starts alone would miss it.
    auto flat = polyline({{3, 0}, {5, 5}, {1, 0}}, false);
    EXPECT_EQ(flat->GetLowestVertex(), gePoint3(1, 0, 0));
}

TEST(ContourQueries, ContainsPoint)
{
    auto square = rectangle(0, 0, 4, 4);
    EXPECT_TRUE(square->ContainsPoint({2, 2}));
    EXPECT_FALSE(square->ContainsPoint({5, 2}));
    // Strictly inside the bounds only.
    EXPECT_FALSE(square->ContainsPoint({0, 2}));
    // The direction of travel does not matter for the inside test, although it turns the sign of
    // the area.
    auto clockwise = polyline({{0, 0}, {0, 4}, {4, 4}, {4, 0}}, true);
    EXPECT_TRUE(clockwise->ContainsPoint({1, 3}));
    std::unique_ptr<vdContour> circle(vdCreateCircleContour(0, 0, 2, 0.001, 0));
    // Both points are inside the circle's bounding box, so the curve itself decides: (1.4, 1.4) is
    // 1.98 from the centre and (1.45, 1.45) is 2.05, with a radius of 2.
    EXPECT_TRUE(circle->ContainsPoint({1.4, 1.4}));
    EXPECT_FALSE(circle->ContainsPoint({1.45, 1.45}));
}

TEST(ContourList, PositionsAndNeighbours)
{
    auto square = rectangle(0, 0, 1, 1);
    vdSpan* spans[4];
    for (int i = 0; i < 4; ++i) {
        spans[i] = square->GetSpanByIndex(i);
    }
    EXPECT_EQ(square->GetSpanByIndex(4), nullptr);
    EXPECT_EQ(square->GetSpanByIndex(-1), nullptr);
    EXPECT_EQ(square->GetSpanIndex(spans[2]), 2);
    vdLineSpan stranger(gePoint3(0, 0, 0), gePoint3(1, 1, 0), 1);
    // A span that is not in the contour gets 0, the same answer as the first span, so the index
    // cannot be used to test for membership.
    EXPECT_EQ(square->GetSpanIndex(&stranger), 0);

    vdSpanPosition position = square->GetTailPosition();
    // The stepping calls return the span at the position and then move the position. From the tail
    // the cyclic form returns the last span and wraps to the head; the plain GetPrevSpan below
    // returns the head and leaves the position null.
    EXPECT_EQ(square->GetNextSpanCyclic(position), spans[3]);
    EXPECT_EQ(square->GetSpanAt(position), spans[0]);
    EXPECT_EQ(square->GetPrevSpan(position), spans[0]);
    EXPECT_FALSE(position);
    position = square->GetHeadPosition();
    EXPECT_EQ(square->GetPrevSpanCyclic(position), spans[0]);
    EXPECT_EQ(square->GetSpanAt(position), spans[3]);

    vdSpan* previous = nullptr;
    vdSpan* next = nullptr;
    // In a closed contour the first span's predecessor is the last span. In the open one below it
    // has none, so the call fails and sets the previous pointer to null, overwriting the value
    // left from this call.
    EXPECT_TRUE(square->GetNeighbours(square->GetHeadPosition(), previous, next));
    EXPECT_EQ(previous, spans[3]);
    EXPECT_EQ(next, spans[1]);
    auto open = polyline({{0, 0}, {1, 0}, {1, 1}}, false);
    EXPECT_FALSE(open->GetNeighbours(open->GetHeadPosition(), previous, next));
    EXPECT_EQ(previous, nullptr);
}

TEST(ContourEdits, RemovingAndReplacing)
{
    auto path = polyline({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}, false);
    vdSpan* second = path->GetSpanByIndex(1);
    vdSpan* third = path->GetSpanByIndex(2);
    // Both ends of the range are included: four spans less the second and third leave two.
    EXPECT_TRUE(path->RemoveSpanRange(second, third));
    EXPECT_EQ(path->GetSpanCount(), 2);

    // The removed span now belongs to the caller, so it is put into a unique_ptr at once.
    std::unique_ptr<vdSpan> first(path->RemoveFirstSpan());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->start, gePoint3(0, 0, 0));
    auto replacement = std::make_unique<vdLineSpan>(gePoint3(3, 0, 0), gePoint3(4, 1, 0), 1);
    vdSpan* old = path->GetLastSpan();
    // A replacement swaps ownership both ways: the contour takes the new span, which is therefore
    // released, and the old one comes back to the caller, which deletes it. The old pointer must
    // be fetched before the call, while the contour still leads to it.
    EXPECT_TRUE(path->ReplaceSpan(old, replacement.get()));
    replacement.release();
    delete old;
    EXPECT_EQ(path->GetEndPoint(), gePoint3(4, 1, 0));
    EXPECT_FALSE(path->ReplaceSpan(first.get(), nullptr));
    // This removes the only span left, so the two calls after it run on an empty contour and have
    // to answer false and null.
    EXPECT_TRUE(path->DeleteLastSpan());
    EXPECT_FALSE(path->DeleteFirstSpan());
    EXPECT_EQ(path->RemoveFirstSpan(), nullptr);

    // Removing a pair joins the neighbours at their midpoint.
    auto pentagon = polyline({{0, 0}, {2, 0}, {3, 1}, {1, 3}, {-1, 1}}, true);
    vdSpanPosition a = pentagon->FindSpanPosition(pentagon->GetSpanByIndex(1));
    vdSpanPosition b = pentagon->FindSpanPosition(pentagon->GetSpanByIndex(2));
    // The pair is (2, 0)-(3, 1) and (3, 1)-(1, 3). Its neighbours are left with the ends (2, 0)
    // and (1, 3), whose midpoint is (1.5, 1.5). Both have to move there, or the contour would have
    // a gap.
    EXPECT_TRUE(pentagon->RemoveSpanPair(a, b));
    ASSERT_EQ(pentagon->GetSpanCount(), 3);
    EXPECT_EQ(pentagon->GetSpanByIndex(0)->end, pentagon->GetSpanByIndex(1)->start);
    EXPECT_EQ(pentagon->GetSpanByIndex(0)->end, gePoint3(1.5, 1.5, 0));
    EXPECT_TRUE(pentagon->IsClosed());
}

TEST(ContourEdits, SplitAndRotate)
{
    auto square = rectangle(0, 0, 4, 4);
    double area = square->GetSignedArea();
    vdSpan* first = nullptr;
    vdSpan* second = nullptr;
    // Without rotation the pieces stay in place.
    ASSERT_TRUE(square->SplitSpan(square->GetSpanByIndex(1), 0.25, false, &first, &second));
    EXPECT_EQ(square->GetSpanCount(), 5);
    EXPECT_EQ(square->GetSpanByIndex(1), first);
    EXPECT_EQ(first->end, gePoint3(4, 1, 0));
    // The area is the same after the split, but its cache is dropped all the same and the next
    // query works it out again.
    EXPECT_FALSE(square->IsAreaValid());
    EXPECT_DOUBLE_EQ(square->GetSignedArea(), area);
    // With rotation the second piece starts the contour and the caches stay.
    ASSERT_TRUE(square->SplitSpanAtIndex(0, 0.5));
    EXPECT_EQ(square->GetStartPoint(), gePoint3(2, 0, 0));
    EXPECT_TRUE(square->IsAreaValid());
    EXPECT_TRUE(square->IsClosed());
    // At the ends the split only rotates.
    vdSpan* third = square->GetSpanByIndex(2);
    // With t = 0 there is nothing to cut, and the contour turns until this span is first. Asking
    // again fails because it is first already. With t = 1 the start moves to the span's end, which
    // makes it the last.
    EXPECT_TRUE(square->SplitSpan(third, 0.0, true));
    EXPECT_EQ(square->GetFirstSpan(), third);
    EXPECT_FALSE(square->SplitSpan(third, 0.0, true));
    EXPECT_TRUE(square->SplitSpan(third, 1.0, true));
    EXPECT_EQ(square->GetLastSpan(), third);
    EXPECT_FALSE(square->SplitSpanAtIndex(99, 0.5));
    auto open = polyline({{0, 0}, {1, 0}, {2, 0}}, false);
    EXPECT_FALSE(open->SplitSpan(open->GetFirstSpan(), 0.0, true));

    auto rotated = rectangle(0, 0, 4, 4);
    // The nearest point of the outline would be (4, 3.9), but the start goes to the existing
    // corner (4, 4): no span is cut.
    EXPECT_TRUE(rotated->SetStartNearestPoint({4.2, 3.9}));
    EXPECT_EQ(rotated->GetStartPoint(), gePoint3(4, 4, 0));
    auto other = rectangle(10, -1, 12, 1);
    EXPECT_TRUE(rotated->SetStartNearestContour(other.get()));
    EXPECT_EQ(rotated->GetStartPoint(), gePoint3(4, 0, 0));
    EXPECT_FALSE(open->SetStartNearestPoint({2, 0}));

    auto deep = rectangle(0, 0, 4, 4);
    // The corner is shared by the end of span 1 and the start of span 2. Both are lowered, or the
    // joint would come apart in z.
    deep->GetSpanByIndex(2)->SetStart(gePoint3(4, 4, -3));
    deep->GetSpanByIndex(1)->SetEnd(gePoint3(4, 4, -3));
    EXPECT_TRUE(deep->SetStartAtLowestZ());
    EXPECT_EQ(deep->GetStartPoint(), gePoint3(4, 4, -3));
}

TEST(ContourEdits, SplitOffAndClose)
{
    auto path = polyline({{0, 0}, {1, 0}, {2, 0}, {3, 0}}, false);
    GUID guid = GUID::create();
    path->SetGuid(guid);
    // Of three spans one stays, one goes to the tail and the one named in the call is gone from
    // both, which is why the tail starts at (2, 0) and not (1, 0). The caller owns the tail.
    std::unique_ptr<vdContour> tail(path->SplitOff(path->GetSpanByIndex(1), true));
    ASSERT_TRUE(tail);
    EXPECT_EQ(path->GetSpanCount(), 1);
    EXPECT_EQ(tail->GetSpanCount(), 1);
    EXPECT_EQ(tail->GetStartPoint(), gePoint3(2, 0, 0));
    EXPECT_EQ(tail->GetGuid(), guid);
    // Nothing follows the only span, so there is no tail to return. The null does not mean that
    // nothing happened: the span is removed and the path ends up empty.
    EXPECT_EQ(path->SplitOff(path->GetFirstSpan(), true), nullptr);
    EXPECT_TRUE(path->IsEmpty());

    auto almost = polyline({{0, 0}, {4, 0}, {4, 4}, {0.05, 0.05}}, false, 0.1);
    almost->SetForcedOpen(true);
    // The gap between (0.05, 0.05) and (0, 0) is about 0.071, more than the 0.01 allowed here. The
    // argument 0.0 in the next call does not demand a perfect fit, since the same gap is then
    // closed. Closing also lifts the forced open flag and moves both ends to their midpoint.
    EXPECT_FALSE(almost->Close(0.01));
    EXPECT_TRUE(almost->Close(0.0));
    EXPECT_TRUE(almost->IsClosed());
    EXPECT_EQ(almost->GetStartPoint(), gePoint3(0.025, 0.025, 0));
}

TEST(ContourEdits, ChainMarkAndClear)
{
    vdContour point;
    point.MoveTo2D({0, 0});
    // The return value is the span that stands in the way: a point contour cannot be marked and
    // names its point span, while null means that the mark was set.
    EXPECT_EQ(point.SetChainMark(true), point.GetFirstSpan());
    EXPECT_FALSE(point.GetChainMark());
    auto square = rectangle(0, 0, 1, 1);
    EXPECT_EQ(square->SetChainMark(true), nullptr);
    EXPECT_TRUE(square->GetChainMark());
    square->Clear();
    EXPECT_FALSE(square->GetChainMark());
    EXPECT_TRUE(square->IsEmpty());
}

TEST(ContourCopy, CloneKeepsCachesButNotForcedOpen)
{
    auto square = rectangle(0, 0, 2, 2);
    square->SetForcedOpen(true);
    square->SetChainMark(true);
    square->SetGuid(GUID::create());
    square->SetId(7);
    // Fills the area cache so that the copy has one to take over; without this call the check on
    // IsAreaValid below would have nothing to show.
    square->GetSignedArea();
    std::unique_ptr<vdContour> copy(square->Clone());
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->IsForcedOpen());
    EXPECT_TRUE(copy->IsClosed());
    EXPECT_TRUE(copy->GetChainMark());
    EXPECT_EQ(copy->GetGuid(), square->GetGuid());
    EXPECT_EQ(copy->GetId(), 7);
    EXPECT_TRUE(copy->IsAreaValid());
    EXPECT_EQ(copy->GetSpanCount(), 4);
    EXPECT_NE(copy->GetFirstSpan(), square->GetFirstSpan());
}

std::unique_ptr<vdContour> mixedContour()
{
    // One contour with a line, an arc, a Bezier and a line of code 7, at changing heights, with
    // id, GUID, forced open flag and a filled area cache. The line takes the place of the point
    // span from MoveTo, so there are four spans and not five.
    auto contour = std::make_unique<vdContour>(3, 0.05);
    contour->MoveTo(gePoint3(0, 0, -1));
    contour->LineTo(gePoint3(10, 0, -1));
    contour->ArcTo(gePoint3(10, 10, -1), 0.7);
    contour->BezierTo(gePoint3(0, 10, -2), {8, 14}, {2, 14});
    contour->LineTo(gePoint3(0, 0, -1), 7);
    contour->SetGuid(GUID::create());
    contour->SetForcedOpen(true);
    contour->GetSignedArea();
    return contour;
}

TEST(ContourArchive, RoundTripsByteForByte)
{
    auto contour = mixedContour();
    std::vector<uint8_t> bytes = storeObject(contour.get());
    auto loaded = loadObject<vdContour>(bytes);
    ASSERT_TRUE(loaded);
    // Storing the loaded contour again compares each stored field at once, including those without
    // a check of their own below.
    EXPECT_EQ(storeObject(loaded.get()), bytes);
    EXPECT_EQ(loaded->GetGuid(), contour->GetGuid());
    EXPECT_EQ(loaded->GetId(), 3);
    EXPECT_TRUE(loaded->IsForcedOpen());
    EXPECT_TRUE(loaded->IsAreaValid());
    EXPECT_EQ(loaded->GetSignedArea(), contour->GetSignedArea());
    ASSERT_EQ(loaded->GetSpanCount(), 4);
    EXPECT_EQ(loaded->GetSpanByIndex(1)->GetRuntimeClass(), vdArcSpan::ThisClass());
    EXPECT_EQ(loaded->GetSpanByIndex(2)->GetRuntimeClass(), vdBezierSpan::ThisClass());
    EXPECT_EQ(loaded->GetSpanByIndex(3)->type, 7);
}

// A contour record of the given version with one line span, written by hand.
std::vector<uint8_t> handMadeContour(int32_t version, bool withGuid)
{
    RecordBytes record;
    record.addClassTag("vdContour");
    record.add<int32_t>(version).add<int32_t>(5).add<double>(0.5);
    // The stored area of -2.5 is deliberately not what the span would give: a single line from the
    // origin encloses 0. That shows whether a reader uses the stored value or works it out anew.
    record.add<uint8_t>(1).add<double>(-2.5).add<uint8_t>(0).add<int32_t>(1);
    record.addClassTag("vdLineSpan");
    record.add<int32_t>(2).add<int32_t>(1);
    for (double v : {0.0, 0.0, 0.0, 1.0, 2.0, 0.0}) {
        record.add<double>(v);
    }
    record.add<int32_t>(1);
    // The GUID is the last part of the record and is there from version 2 on. Its bytes are not
    // zero, so a GUID that was read cannot be taken for the nil one of older records.
    if (withGuid) {
        for (int i = 0; i < 16; ++i) {
            record.add<uint8_t>(static_cast<uint8_t>(i + 1));
        }
    }
    return record.bytes;
}

TEST(ContourArchive, ReadsEveryVersion)
{
    for (int32_t version : {0, 1, 2}) {
        auto loaded = loadObject<vdContour>(handMadeContour(version, version >= 2));
        ASSERT_TRUE(loaded) << version;
        EXPECT_EQ(loaded->GetId(), 5);
        EXPECT_EQ(loaded->GetTolerance(), 0.5);
        // The stored area is used as it is.
        EXPECT_EQ(loaded->GetSignedArea(), -2.5);
        EXPECT_EQ(loaded->GetEndPoint(), gePoint3(1, 2, 0));
        EXPECT_EQ(loaded->GetGuid().isNil(), version < 2) << version;
    }
    // The message is checked and not only the type, which EXPECT_THROW could not do. The record is
    // otherwise laid out like version 2, so the version number is the reason for the refusal.
    try {
        loadObject<vdContour>(handMadeContour(3, true));
        FAIL() << "version 3 was read";
    } catch (const TextException& e) {
        EXPECT_STREQ(e.what(), "vdContour::Serialize - wrong version");
    }
}

TEST(ContourArchive, BadRecordsAreTheReadersError)
{
    // Class tag (6 + 9 name bytes), version, id, tolerance, area flag, area, forced open.
    const size_t kCountOffset = 15 + 4 + 4 + 8 + 1 + 8 + 1;
    // A span count beyond the data, and a negative one.
    std::vector<uint8_t> bytes = handMadeContour(2, true);
    std::vector<uint8_t> huge = bytes;
    // The count is stored low byte first. The two changes turn 1 into 0x7F0000FF, over two
    // thousand million spans. In the negative record below, setting the top byte to 0x80 gives
    // -2147483647.
    huge[kCountOffset] = 0xFF;  // low byte of the count
    huge[kCountOffset + 3] = 0x7F;
    EXPECT_THROW(loadObject<vdContour>(huge), ArchiveError);
    std::vector<uint8_t> negative = bytes;
    negative[kCountOffset + 3] = 0x80;
    EXPECT_THROW(loadObject<vdContour>(negative), ArchiveError);
    // Truncated anywhere.
    for (size_t size = 0; size + 1 < bytes.size(); size += 7) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(size));
        EXPECT_THROW(loadObject<vdContour>(cut), ArchiveError) << size;
    }
    // One span object written twice would have two owners.
    vdContour contour;
    contour.AddLine2D({0, 0}, {1, 0});
    std::vector<uint8_t> twice = storeObject(&contour);
    // Patch the count to 2 and append a back-reference to the span (index 4:
    // contour class 1, contour 2, span class 3, span 4).
    twice.erase(twice.end() - 16, twice.end());
    twice[kCountOffset] = 2;
    twice.push_back(4);
    twice.push_back(0);
    for (int i = 0; i < 16; ++i) {
        twice.push_back(0);
    }
    EXPECT_THROW(loadObject<vdContour>(twice), ArchiveError);
}

}  // namespace

// A copy moved by a matrix in one pass is the copy moved after: every field
// written, the chain mark, and the caches the move drops, for contours of
// lines, Beziers, tab lines, arcs and a lone point, short and long, under
// turns, mirrors, shears and uneven scales.
TEST(ContourCopy, CloneTransformedIsCloneThenTransform)
{
    std::vector<std::unique_ptr<vdContour>> contours;
    contours.push_back(mixedContour());
    auto glyphLike = std::make_unique<vdContour>(-1, 0.001);
    glyphLike->MoveTo2D({0.25, -0.5});
    glyphLike->LineTo2D({3.5, -0.5});
    glyphLike->BezierTo2D({3.5, 4.75}, {5.125, 1.0}, {5.125, 3.0});
    glyphLike->LineTo(gePoint3(1.0, 4.75, 0.5), 7);
    glyphLike->BezierTo2D({0.25, -0.5}, {-1.0, 3.0}, {-1.0, 0.5});
    glyphLike->SetChainMark(true);
    glyphLike->SetGuid(GUID::create());
    // Area and bounds are asked for so that the caches are filled and the move has something to
    // drop. A contour without caches could not show a copy that wrongly kept them.
    glyphLike->GetSignedArea();
    glyphLike->GetBounds();
    contours.push_back(std::move(glyphLike));
    contours.push_back(rectangle(-3, -2, 7, 5));
    // An empty contour: a copy has to carry over its id and tolerance with no spans to go by.
    contours.push_back(std::make_unique<vdContour>(4, 0.01));
    // Longer than a slab of blocks of either kind, lines and Beziers mixed,
    // with codes, heights, a Bezier's control left unset (a copy keeps it,
    // the constructor would repair it) and a tab line part way.
    auto longPath = std::make_unique<vdContour>(9, 0.01);
    longPath->MoveTo(gePoint3(0, 0, 0.5));
    for (int k = 1; k <= 2500; ++k) {
        // Taken as a copy and not as a reference, because adding the next span may move the end of
        // the last one.
        const gePoint3 start = longPath->GetLastSpan()->end;
        const gePoint3 end(k * 0.5, (k % 7) * 0.25, (k % 3) * -0.5);
        // This test must come first: 1700 % 5 is 0, so the next branch would otherwise make a
        // Bezier here. The loop gives 999 Beziers, 1500 lines and this one tab line.
        if (k == 1700) {
            ASSERT_TRUE(longPath->AddSpan(new vdTabLineSpan(start, end, 1.5)));
        } else if (k % 5 < 2) {
            ASSERT_TRUE(longPath->AddBezier(start, end, {k * 0.5 - 0.3, 2.0}, {k * 0.5 - 0.1, -1.0}));
        } else {
            ASSERT_TRUE(longPath->AddLine(start, end, 1 + k % 4));
        }
    }
    // The pattern makes Beziers for both k = 5 and k = 6, so index 5 holds one. The assertion
    // guards the cast in case the pattern is changed.
    auto* unsetControl = dynamic_cast<vdBezierSpan*>(longPath->GetSpanByIndex(5));
    ASSERT_NE(unsetControl, nullptr);
    // Written straight into the field, since the constructor would put a usable control in its
    // place.
    unsetControl->control1.y = std::nan("");
    contours.push_back(std::move(longPath));
    auto point = std::make_unique<vdContour>(5, 0.01);
    point->MoveTo(gePoint3(2, 3, 4));
    contours.push_back(std::move(point));

    geMatrix3 shear = geMatrix3::Identity();
    shear[0].y = 0.35;
    const geMatrix3 matrices[] = {geMatrix3::Identity(),
                                  geMatrix3::Translation({12.5, -3.25}),
                                  geMatrix3::Rotation({1, 2}, 37.0),
                                  geMatrix3::Scaling(-1.0, 1.0),
                                  geMatrix3::Scaling(2.5, 0.4),
                                  shear * geMatrix3::Rotation({0, 0}, -110.0)};
    // Results of the first pass in the order contour, then matrix. The second pass finds them by
    // position, so both passes have to loop in the same order.
    std::vector<std::vector<uint8_t>> stored;
    for (size_t c = 0; c < contours.size(); ++c) {
        for (size_t m = 0; m < std::size(matrices); ++m) {
            SCOPED_TRACE(testing::Message() << "contour " << c << ", matrix " << m);
            std::unique_ptr<vdContour> expected(contours[c]->Clone());
            ASSERT_TRUE(expected);
            expected->Transform(matrices[m]);
            std::unique_ptr<vdContour> copy(contours[c]->CloneTransformed(matrices[m]));
            ASSERT_TRUE(copy);
            stored.push_back(storeObject(expected.get()));
            // Comparing stored bytes also works for the contour with a NaN control, where
            // comparing the numbers would fail. The chain mark is not in the record and is
            // compared by itself.
            EXPECT_EQ(storeObject(copy.get()), stored.back());
            EXPECT_EQ(copy->GetChainMark(), expected->GetChainMark());
            EXPECT_EQ(copy->IsAreaValid(), expected->IsAreaValid());
            EXPECT_EQ(copy->GetBounds().minX, expected->GetBounds().minX);
            EXPECT_EQ(copy->GetBounds().maxY, expected->GetBounds().maxY);
            // An empty contour has no first span, so the check that the copy has spans of its own
            // makes sense only for the others.
            if (!contours[c]->IsEmpty()) {
                EXPECT_NE(copy->GetFirstSpan(), contours[c]->GetFirstSpan());
            }
        }
    }
    // Copies made one after another on shared span blocks (a page of glyphs
    // placed), those with arcs taking the contour-wide steps between them.
    vdSpanCopyBlocks blocks;
    for (size_t c = 0; c < contours.size(); ++c) {
        for (size_t m = 0; m < std::size(matrices); ++m) {
            SCOPED_TRACE(testing::Message() << "shared blocks, contour " << c << ", matrix " << m);
            std::unique_ptr<vdContour> copy(contours[c]->CloneTransformed(matrices[m], blocks));
            ASSERT_TRUE(copy);
            // Six matrices per contour, so contour 2 with matrix 3 is entry 2 * 6 + 3 = 15. A copy
            // disturbed by an earlier one on the same blocks would differ from the bytes of the
            // first pass.
            EXPECT_EQ(storeObject(copy.get()), stored[c * std::size(matrices) + m]);
        }
    }
}
