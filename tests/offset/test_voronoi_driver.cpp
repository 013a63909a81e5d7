/*
 * Feeds contours to the one global vdEngine through vdVoronoiDriver and checks the results: the
 * sites stored for a contour, the loops and edges a walk visits, the validity of whole diagrams,
 * and the state left behind by failure or cancel. The usual path is to build a contour group, call
 * Setup, check IsFailed, then call WalkEdges or read vdEngine directly. A few tests bypass Setup:
 * two hand the driver's point callback to ForEachPoint, and the last appends its sites, nodes and
 * edge by hand. Since the engine is shared, input must be reset or the engine freed before a test
 * reuses it within its own loop.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "core/contour.h"
#include "core/contour_group.h"
#include "offset/geometry_progress.h"
#include "offset/voronoi_driver.h"
#include "offset/voronoi_engine.h"
#include "offset/voronoi_validator.h"
#include "tests/offset/real_shapes.h"
#include "tests/offset/voronoi_test_support.h"
#include "tests/offset/offset_test_support.h"
#include "tests/support/counting_progress_bar.h"
#include "tests/support/fake_progress_service.h"
#include "tests/support/recording_message_service.h"

using namespace offset_test;

namespace {

class VoronoiDriver : public OffsetTest {};

// Records every visit: (edge, reversed) -> count, and the loops.
class RecordingVisitor : public vdVisitor {
public:
    bool BeginLoop(vdVoronoiDriver&) override
    {
        ++loops;
        return true;
    }
    bool VisitEdge(int32_t edge, bool reversed, bool, vdVoronoiDriver&) override
    {
        // A missing key starts at zero, so the first visit makes the count 1 and a repeat in the
        // same direction makes it 2. The two directions of one edge are separate keys.
        ++visits[{edge, reversed}];
        return true;
    }
    int loops = 0;
    // Being an ordered map, it compares equal to another walk's map whenever the same visits were
    // made, whatever order they came in.
    std::map<std::pair<int32_t, bool>, int> visits;
};

// Two closed contours in one group, so a walk of the whole diagram is expected to begin two loops,
// one for each contour.
std::unique_ptr<vdContourGroup> squareWithIsland()
{
    std::vector<std::unique_ptr<vdContour>> contours;
    contours.push_back(closedPolygon(squarePoints(0, 0, 40)));
    contours.push_back(closedPolygon(squarePoints(15, 12, 8)));
    return groupOf(std::move(contours));
}

// The engine point index of the input point nearest to (x, y).
gePoint2 engineOf(double x, double y)
{
    // Converts input coordinates to engine units the way the engine holds its points: subtract the
    // offset, then multiply by the scale. It reads the current vdEngine values, so it gives the
    // right answer only after a Setup has fixed them.
    return {(x - vdEngine.offsetX) * vdEngine.scale, (y - vdEngine.offsetY) * vdEngine.scale};
}

}  // namespace

// A closed contour becomes a loop of sites from point to point in contour
// order, the last one back to the first point's index (no repeated point).
TEST_F(VoronoiDriver, ClosedContoursAreFedAsLoopsInContourDirection)
{
    struct Case {
        const char* name;
        std::unique_ptr<vdContour> contour;
        bool keepArcs;
        int sites;
    };
    std::vector<Case> cases;
    cases.push_back({"square", closedPolygon(squarePoints(0, 0, 10), 2), false, 4});
    cases.push_back({"circle of arcs, anticlockwise", circle(0, 0, 5, 4, 1), true, 4});
    // The contour is built first and then reversed, so the feeding code meets arcs whose direction
    // really is clockwise. Three arcs instead of four also keep this case from passing with the
    // site count of the one before.
    auto clockwise = circle(0, 0, 5, 3, 2);
    clockwise->Reverse();
    cases.push_back({"circle of arcs, clockwise", std::move(clockwise), true, 3});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the reset, the sites of the previous case would stay in the engine and the slot
        // numbers expected below would be shifted.
        vdResetInput();
        vdFeedState state;
        // The callback sees one point at a time, so the state has to tell it beforehand whether
        // the contour closes and which span is the last. It also carries the index of the last
        // point from call to call.
        state.closed = c.contour->IsClosed();
        state.lastSpan = c.contour->GetLastSpan();
        state.contour = c.contour.get();
        ASSERT_TRUE(c.contour->ForEachPoint(&vdVoronoiDriver::FeedContourPoint, &state, c.keepArcs, 0.01));
        // Slots 0 and 1 are reserved for bounding points.
        ASSERT_EQ(vdEngine.points.count, 2 + c.sites);
        const int first = 2;
        for (int k = 0; k < c.sites; ++k) {
            const int from = first + k;
            // The modulo sends the last site back to the first point. With four sites the pairs
            // are 2 to 3, 3 to 4, 4 to 5 and 5 to 2.
            const int to = first + (k + 1) % c.sites;
            if (c.keepArcs) {
                ASSERT_EQ(vdEngine.arcs.count, c.sites);
                const vdArcSite& arc = vdEngine.arcs[k];
                // Arcs are stored anticlockwise: a clockwise arc from -> to is stored to -> from.
                if (arc.givenAnticlockwise) {
                    EXPECT_EQ(arc.start, from);
                    EXPECT_EQ(arc.end, to);
                } else {
                    EXPECT_EQ(arc.start, to);
                    EXPECT_EQ(arc.end, from);
                }
                // The stored direction flag is the only trace of how a clockwise arc was given,
                // since its ends have been swapped, so it must agree with the contour.
                EXPECT_EQ(arc.givenAnticlockwise != 0, c.contour->IsAnticlockwise());
            } else {
                ASSERT_EQ(vdEngine.segments.count, c.sites);
                EXPECT_EQ(vdEngine.segments[k].start, from);
                EXPECT_EQ(vdEngine.segments[k].end, to);
            }
        }
        // After the closing site the state points at the first slot again, not at a fifth point
        // made from the repeated end position.
        EXPECT_EQ(state.lastPoint, first);
    }
}

TEST_F(VoronoiDriver, OpenContoursAreFedAsChains)
{
    auto contour = std::make_unique<vdContour>(-1, 0.01);
    contour->MoveTo2D({0, 0});
    contour->LineTo2D({5, 0});
    contour->LineTo2D({5, 5});
    vdResetInput();
    vdFeedState state;
    state.closed = contour->IsClosed();
    state.lastSpan = contour->GetLastSpan();
    ASSERT_TRUE(contour->ForEachPoint(&vdVoronoiDriver::FeedContourPoint, &state, false, 0.01));
    // Three points go to slots 2, 3 and 4 and give only two segments, 2 to 3 and 3 to 4. A closing
    // segment would make the count three.
    EXPECT_EQ(vdEngine.points.count, 2 + 3);
    ASSERT_EQ(vdEngine.segments.count, 2);
    EXPECT_EQ(vdEngine.segments[1].end, 4);
}

// Every edge of a loop is run once each way, and the loops close.
TEST_F(VoronoiDriver, WalkRunsEveryEdgeOnceEachWay)
{
    auto group = squareWithIsland();
    vdVoronoiDriver driver;
    driver.Setup(group.get(), true, utUnits::Millimetres, false, true, true, nullptr);
    ASSERT_FALSE(driver.IsFailed());
    RecordingVisitor visitor;
    ASSERT_TRUE(driver.WalkEdges(&visitor, true));
    EXPECT_EQ(visitor.loops, 2);
    ASSERT_FALSE(visitor.visits.empty());
    for (const auto& [key, count] : visitor.visits) {
        EXPECT_EQ(count, 1) << "edge " << key.first;
        // The count of the opposite key is 1 if that direction was visited at all. Together with
        // the check above, which holds for every key, this proves one visit each way.
        EXPECT_EQ(visitor.visits.count({key.first, !key.second}), 1u) << "edge " << key.first;
    }
    // A second walk sees the same.
    RecordingVisitor again;
    ASSERT_TRUE(driver.WalkEdges(&again, true));
    EXPECT_EQ(again.visits, visitor.visits);
}

// A damaged diagram cannot hang the walk.
TEST_F(VoronoiDriver, WalkOfADamagedDiagramEndsAndFails)
{
    auto group = squareWithIsland();
    vdVoronoiDriver driver;
    driver.Setup(group.get(), true, utUnits::Millimetres, false, false, true, nullptr);
    ASSERT_FALSE(driver.IsFailed());
    RecordingVisitor first;
    ASSERT_TRUE(driver.WalkEdges(&first, true));
    // Make an edge that is not the start of its loop point back at itself at
    // both ends: the walk would run up and down it for ever.
    const vdEdgeFlags* flags = driver.GetEdgeFlags();
    ASSERT_NE(flags, nullptr);
    int32_t victim = -1;
    int seen = 0;
    for (int32_t k = 0; k < vdEngine.selectedEdges.count && victim < 0; ++k) {
        const int32_t edge = vdEngine.selectedEdges[k];
        const vdEdge& record = vdEngine.edges[edge];
        // Both end radii must be positive, so the edge does not touch the contour itself. The
        // counter sits last in the condition and therefore counts only such edges: the first is
        // passed over and the second becomes the victim.
        if (vdEngine.nodes[record.startNode].radius > 0 && vdEngine.nodes[record.endNode].radius > 0 && ++seen > 1)
            victim = edge;
    }
    ASSERT_GE(victim, 0);
    vdEdge& record = vdEngine.edges[victim];
    // All four links name the edge itself, so from either end, turning either way, the next edge
    // is the victim again.
    record.startCcw = record.startCw = record.endCcw = record.endCw = victim;
    RecordingVisitor damaged;
    // Returning at all shows that the walk is bounded, and the false result shows that it reports
    // the damage instead of ending as if the loops had closed.
    EXPECT_FALSE(driver.WalkEdges(&damaged, true));
}

// The diagrams the offsets are made from: real shapes as the driver feeds
// them, arcs flattened or kept (their chains merged back into arcs).
TEST_F(VoronoiDriver, RealShapesGiveValidDiagrams)
{
    struct Shape {
        const char* name;
        std::unique_ptr<vdContourGroup> (*make)();
    } shapes[] = {
        {"text", [] { return real_shapes::textGroup("Ag8%&@e", 0.01, 22.0); }},
        {"plate", &real_shapes::dxfPlate},
        {"staircase", [] { return real_shapes::tracedStaircase(); }},
    };
    for (const Shape& shape : shapes) {
        for (const bool keepArcs : {false, true}) {
            SCOPED_TRACE(std::string(shape.name) + (keepArcs ? ", arcs kept" : ""));
            // Each combination of shape and arc handling starts from an empty engine. The driver
            // is declared after the group, so it is destroyed first, while the contours it was set
            // up with still exist.
            freeWholeEngine();
            auto group = shape.make();
            vdVoronoiDriver driver;
            driver.Setup(group.get(), true, utUnits::Millimetres, keepArcs, true, true, nullptr);
            ASSERT_FALSE(driver.IsFailed());
            const vdValidationReport report = vdValidateDiagram();
            EXPECT_TRUE(report.ok) << describe(report);
            EXPECT_EQ(vdFallbackNodeCount(), 0);
        }
    }
}

TEST_F(VoronoiDriver, OnlyOneDriverOwnsTheEngine)
{
    auto group = squareWithIsland();
    vdVoronoiDriver first;
    first.Setup(group.get(), true, utUnits::Millimetres, false, true, true, nullptr);
    EXPECT_FALSE(first.IsFailed());
    {
        // The inner scope destroys the refused driver before the first one walks again. Its
        // destructor must leave alone an engine that it never came to own, or the last walk would
        // fail.
        vdVoronoiDriver second;
        second.Setup(group.get(), true, utUnits::Millimetres, false, true, true, nullptr);
        EXPECT_TRUE(second.IsFailed());
        RecordingVisitor visitor;
        EXPECT_FALSE(second.WalkEdges(&visitor, true));
    }
    RecordingVisitor visitor;
    EXPECT_TRUE(first.WalkEdges(&visitor, true));
}

TEST_F(VoronoiDriver, EmptyOrNullGroupsFail)
{
    vdVoronoiDriver driver;
    // The same driver is used for both bad groups, so a failed Setup must not stop a later one
    // from being judged afresh. The final walk has neither a diagram nor a visitor and has to
    // return false without calling through the null pointer.
    EXPECT_TRUE(driver.Setup(nullptr, true, utUnits::Millimetres, false, true, true, nullptr)->IsFailed());
    vdContourGroup empty(true);
    EXPECT_TRUE(driver.Setup(&empty, true, utUnits::Millimetres, false, true, true, nullptr)->IsFailed());
    EXPECT_FALSE(driver.WalkEdges(nullptr, true));
}

// A corner narrower than 30 degrees marks the edge that leaves it; blunt
// corners do not.
TEST_F(VoronoiDriver, SharpCornersMarkTheirCornerEdge)
{
    std::vector<std::unique_ptr<vdContour>> contours;
    // The tip at (20, 2) opens by twice atan(2 / 20), about 11.4 degrees, which is under the
    // limit. The corner at (0, 0) opens by about 84.3 degrees and must stay unmarked.
    contours.push_back(closedPolygon({{0, 0}, {20, 2}, {0, 4}}));
    auto group = groupOf(std::move(contours));
    vdVoronoiDriver driver;
    driver.Setup(group.get(), true, utUnits::Millimetres, false, true, true, nullptr);
    ASSERT_FALSE(driver.IsFailed());
    EXPECT_TRUE(driver.AreSpikesMarked());
    // Returns whether a marked edge ends at the corner, and reports through touched whether any
    // candidate edge ends there. Without the second answer, a corner that was not found would look
    // the same as one correctly left unmarked.
    auto markedAtCorner = [&](double x, double y, bool& touched) {
        const gePoint2 corner = engineOf(x, y);
        bool marked = false;
        touched = false;
        for (int32_t k = 0; k < vdEngine.selectedEdges.count; ++k) {
            const int32_t edge = vdEngine.selectedEdges[k];
            const vdEdge& record = vdEngine.edges[edge];
            // The edge that leaves a convex corner lies between the two segments meeting there, so
            // edges with a point or an arc on either side are passed over.
            if (record.leftKind != vdSiteSegment || record.rightKind != vdSiteSegment)
                continue;
            for (int32_t node : {record.startNode, record.endNode}) {
                if (std::hypot(vdEngine.nodes[node].x - corner.x, vdEngine.nodes[node].y - corner.y) < 1e-9) {
                    touched = true;
                    marked = marked || driver.IsEdgeMarked(edge);
                }
            }
        }
        return marked;
    };
    bool touched = false;
    EXPECT_TRUE(markedAtCorner(20, 2, touched));
    EXPECT_TRUE(touched);
    EXPECT_FALSE(markedAtCorner(0, 0, touched));
    EXPECT_TRUE(touched);
}

TEST_F(VoronoiDriver, EngineAbortShowsTheProcessingMessage)
{
    // The different call counts make the failure strike at different stages of Setup. The outcome
    // must be the same each time: one message, a failed driver and no restart left pending.
    for (int32_t callsBefore : {0, 3, 8}) {
        SCOPED_TRACE("allocation failure after " + std::to_string(callsBefore) + " calls");
        RecordingMessageService messages;
        auto group = squareWithIsland();
        vdInjectAllocationFailure(callsBefore);
        vdVoronoiDriver driver;
        driver.Setup(group.get(), true, utUnits::Millimetres, false, true, true, nullptr);
        // Set back to -1 as soon as Setup returns, so that the checks below and the next round do
        // not run with the failure still armed.
        vdInjectAllocationFailure(-1);
        EXPECT_TRUE(driver.IsFailed());
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text,
                  "Error occured while processing data - please check for duplicate lines, crossings etc");
        // The mask keeps only the button part of the style, so the check for a lone OK button does
        // not depend on which icon the message carries.
        EXPECT_EQ(messages.shown[0].style & MB_TYPEMASK, MB_OK);
        EXPECT_FALSE(vdEngine.restartRequested);
        EXPECT_EQ(vdEngine.restartCount, 0);
    }
}

TEST_F(VoronoiDriver, CancelDuringTheComputationShowsNoMessage)
{
    RecordingMessageService messages;
    FakeProgressService progress;
    // The user asked for this stop, so the driver fails like any other aborted one but must stay
    // silent. The checks below then show that the bar, the nesting count and the engine's hook
    // were all undone on the way out.
    progress.cancelAfterSteps = 1;
    auto group = squareWithIsland();
    vdVoronoiDriver driver;
    driver.Setup(group.get(), true, utUnits::Millimetres, false, true, true, nullptr);
    EXPECT_TRUE(driver.IsFailed());
    EXPECT_TRUE(messages.shown.empty());
    ASSERT_EQ(progress.bars.size(), 1u);
    EXPECT_EQ(progress.bars[0]->options.caption, "Calculating");
    EXPECT_EQ(progress.liveBarCount(), 0);
    EXPECT_EQ(vdProgress::GetNestingCount(), 0);
    EXPECT_EQ(vdEngine.progressHook, nullptr);
}

TEST_F(VoronoiDriver, AComputationInsideAnotherMakesNoBarOfItsOwn)
{
    FakeProgressService progress;
    vdProgress outer("Pocket");
    auto group = squareWithIsland();
    vdVoronoiDriver driver;
    driver.Setup(group.get(), true, utUnits::Millimetres, false, true, true, nullptr);
    EXPECT_FALSE(driver.IsFailed());
    // The one bar belongs to the outer progress, which is still in scope and therefore still
    // alive. For the same reason the engine's hook is expected to be still set, unlike after the
    // cancelled computation above.
    EXPECT_EQ(progress.bars.size(), 1u);
    EXPECT_EQ(progress.liveBarCount(), 1);
    EXPECT_NE(vdEngine.progressHook, nullptr);
}

TEST_F(VoronoiDriver, FailedContainmentCheckShowsTheSortingMessage)
{
    RecordingMessageService messages;
    CountingProgressBar treeProgress;
    // This bar is the last argument of Setup and asks to stop after its first update. That makes
    // the containment check fail, which has a message of its own, separate from the one for an
    // engine abort.
    treeProgress.stopAfterUpdates = 1;
    auto group = squareWithIsland();
    vdVoronoiDriver driver;
    driver.Setup(group.get(), true, utUnits::Millimetres, false, true, true, &treeProgress);
    EXPECT_TRUE(driver.IsFailed());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Error occured while sorting contours - check for overlaps");
}

// The points of a parabolic edge lie at their clearance from both sites.
TEST_F(VoronoiDriver, EdgePointsLieAtTheirClearance)
{
    std::vector<std::unique_ptr<vdContour>> contours;
    // A rectangle of 30 by 20 with a notch cut down from its top to (15, 8). The notch's tip is a
    // reflex corner, so it acts as a point site and gives parabolas against the sides facing it.
    // Against the bottom side the apex is at (15, 4), with clearance 4.
    contours.push_back(closedPolygon({{0, 0}, {30, 0}, {30, 20}, {18, 20}, {15, 8}, {12, 20}, {0, 20}}));
    auto group = groupOf(std::move(contours));
    vdVoronoiDriver driver;
    driver.Setup(group.get(), true, utUnits::Millimetres, false, true, true, nullptr);
    ASSERT_FALSE(driver.IsFailed());
    RecordingVisitor visitor;
    ASSERT_TRUE(driver.WalkEdges(&visitor, true));
    int parabolas = 0;
    for (const auto& [key, count] : visitor.visits) {
        const vdEdge& edge = vdEngine.edges[key.first];
        // The walk visits each edge both ways, so the reversed visits are dropped to check every
        // parabola once.
        if (vdClassifyEdge(edge) != vdEdgeShape::Parabola || key.second)
            continue;
        ++parabolas;
        const vdNode& a = vdEngine.nodes[edge.startNode];
        const vdNode& b = vdEngine.nodes[edge.endNode];
        // A parabola has one point site and one segment site, but either may be on the left, so
        // the two indices are sorted out by kind before use.
        const int32_t point = edge.leftKind == vdSitePoint ? edge.leftSite : edge.rightSite;
        const int32_t segment = edge.leftKind == vdSiteSegment ? edge.leftSite : edge.rightSite;
        for (double t : {0.0, 0.25, 0.5, 0.75, 1.0}) {
            const double r = a.radius + t * (b.radius - a.radius);
            const gePoint3 p = vdEdgePointParabola(key.first, r, a.radius, b.radius, {a.x, a.y, a.radius},
                                                   {b.x, b.y, b.radius});
            ASSERT_FALSE(p.IsUnset());
            const vdPointSite& site = vdEngine.points[point];
            const vdSegmentSite& s = vdEngine.segments[segment];
            EXPECT_NEAR(std::hypot(p.x - site.x, p.y - site.y), r, 1e-9);
            // The expression is a distance because a and b form a unit normal to the segment's
            // line. The absolute value makes it hold on both sides.
            EXPECT_NEAR(std::fabs(s.a * p.x + s.b * p.y + s.c), r, 1e-9);
        }
        // Its ends are the nodes.
        const gePoint3 end = vdEdgePointParabola(key.first, b.radius, a.radius, b.radius, {a.x, a.y, a.radius},
                                                 {b.x, b.y, b.radius});
        EXPECT_NEAR(end.x, b.x, 1e-7);
        EXPECT_NEAR(end.y, b.y, 1e-7);
    }
    // Guards against passing with nothing tested, should the shape ever stop giving parabolic
    // edges.
    EXPECT_GT(parabolas, 0);
}

// An edge that passes its parabola's apex is taken as two halves; a
// clearance below the apex lies on neither and gives the unset point, which
// the offset creator treats as a failed piece (never unscaled to infinity).
TEST_F(VoronoiDriver, ParabolaPointsOfAnEdgeAcrossItsApex)
{
    vdEngineState& e = vdEngine;
    const vdPointSite blank{0, 0, -1, -1, 0, 0, 0, -1};
    vdPointSite p = blank;
    // With the point at (0, 1) and the segment on y = 0, the parabola is y = (x * x + 1) / 2. It
    // passes (-2, 2.5) and (2, 2.5), where the nodes go, and its apex is (0, 0.5) with clearance
    // 0.5.
    p.x = 0.0;
    p.y = 1.0;
    vdPointSite s0 = blank, s1 = blank;
    s0.x = -5.0;
    s1.x = 5.0;
    const int32_t point = e.points.append(p, 16);
    const int32_t start = e.points.append(s0, 16);
    const int32_t end = e.points.append(s1, 16);
    vdSegmentSite segment{start, end, 0.0, 1.0, 0.0, 10.0, -1, -1};
    const int32_t segmentIndex = e.segments.append(segment, 16);
    const int32_t n0 = vdNewNode(-2.0, 2.5, 2.5);
    const int32_t n1 = vdNewNode(2.0, 2.5, 2.5);
    const int32_t edge = vdNewEdge(n0, n1, segmentIndex, point, vdSiteSegment, vdSitePoint);
    ASSERT_EQ(vdClassifyEdge(e.edges[edge]), vdEdgeShape::Parabola);
    const gePoint3 p0(-2.0, 2.5, 2.5), p1(2.0, 2.5, 2.5);
    struct Case {
        double r;
        bool set;
        double x, y;
    };
    // On this curve y equals the clearance r and x * x = 2r - 1. For r = 1 that gives x = 1 or -1,
    // and the half at the start node is expected. For r = 0.3 it gives -0.4, which has no root, so
    // the point must be unset.
    for (const Case c : {Case{2.5, true, -2.0, 2.5}, Case{1.0, true, -1.0, 1.0}, Case{0.5, true, 0.0, 0.5},
                         Case{0.3, false, 0, 0}}) {
        SCOPED_TRACE("clearance " + std::to_string(c.r));
        const gePoint3 q = vdEdgePointParabola(edge, c.r, 2.5, 2.5, p0, p1);
        ASSERT_EQ(!q.IsUnset(), c.set);
        if (c.set) {
            EXPECT_NEAR(q.x, c.x, 1e-12);
            EXPECT_NEAR(q.y, c.y, 1e-12);
        }
    }
}
