// Offsets of drawings whose contours touch, repeat each other, meet the
// offset exactly (ties) or shrink to a point, each checked without the
// engine (tests/offset/offset_checks.h), arcs kept and as chords.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/offset/offset_checks.h"

using namespace offset_test;

namespace {

struct EdgeCase {
    std::string name;
    DrawingMaker make;
    std::vector<double> distances;
    DrawingMaker reference = nullptr;  // Clipper's input, when not the drawing
    // At a tie Clipper's distance lies this much further out (the offset
    // closes there), with arcs kept and as chords: arcs that meet exactly
    // meet no more once fed as chords, straight walls do either way.
    double tieMarginKept = 0.0;
    double tieMarginChords = 0.0;
    bool openSource = false;
    bool asChords = true;  // also with arcs fed as chords
};

// The ties' margin: small against the drawings (radii up to 20), still many
// steps of Clipper's grid (1e-6 mm); where arcs meet, above the comparison's
// flattening of them (else Clipper's two flattenings cross to and fro).
constexpr double kTie = 1e-5;
constexpr double kArcTie = 2.0 * kCheckFlattening;

void PrintTo(const EdgeCase& c, std::ostream* os)
{
    *os << c.name;
}

class OffsetEdges : public OffsetTest, public testing::WithParamInterface<EdgeCase> {};

TEST_P(OffsetEdges, HoldAtTheirDistanceAndAgreeWithClipper)
{
    const EdgeCase& c = GetParam();
    for (bool keepArcs : {true, false}) {
        if (!keepArcs && !c.asChords)
            continue;
        for (double d : c.distances) {
            OffsetCheck check;
            check.distance = d;
            check.keepArcs = keepArcs;
            check.reference = c.reference;
            check.referenceDistance = d + std::copysign(keepArcs ? c.tieMarginKept : c.tieMarginChords, d);
            check.openSource = c.openSource;
            check.allowed += std::sqrt(4.0 * 20.0 * std::fabs(check.referenceDistance - d));
            SCOPED_TRACE(checkName(check));
            expectOffsetHolds(c.make, check);
        }
    }
}

DrawingMaker circles(std::vector<std::array<double, 5>> specs)
{
    return [specs] {
        std::vector<std::unique_ptr<vdContour>> list;
        for (const auto& s : specs)
            list.push_back(circleFrom(s[0], s[1], s[2], int(s[3]), s[4]));
        return drawing(std::move(list));
    };
}

std::unique_ptr<vdContourGroup> slot()
{
    auto contour = std::make_unique<vdContour>(-1, 0.001);
    contour->MoveTo2D({0, 0});
    contour->LineTo2D({40, 0});
    contour->ArcTo2D({40, 6}, 1.0);
    contour->LineTo2D({0, 6});
    contour->ArcTo2D({0, 0}, 1.0);
    return drawing(listOf(std::move(contour)));
}

std::unique_ptr<vdContourGroup> tinyLine()
{
    auto contour = std::make_unique<vdContour>(-1, 0.001);
    contour->AddLine2D({0, 0}, {1e-6, 0});
    return drawing(listOf(std::move(contour)));
}

// The drawing with every contour replaced by a polygon through its points
// flattened at `flattening` (a drawing whose arcs another program wrote as
// short lines).
DrawingMaker asPolygons(DrawingMaker make, double flattening)
{
    return [make, flattening] {
        auto source = make();
        std::vector<std::unique_ptr<vdContour>> list;
        for (vdContour* contour : source->GetContours()) {
            std::vector<gePoint2> points;
            contour->Flatten(points, flattening);
            points.pop_back();
            list.push_back(closedPolygon(points, 0, 0.001));
        }
        return drawing(std::move(list));
    };
}

INSTANTIATE_TEST_SUITE_P(
    Drawings, OffsetEdges,
    testing::Values(
        // Touching shapes: the outline of the pair and nothing inside it.
        EdgeCase{"TwoCirclesTouching", circles({{0, 0, 10, 2, 0}, {20, 0, 10, 2, 0}}), {1, 3, -1}},
        EdgeCase{"TwoCirclesTouchingInsideTheirArcs", circles({{0, 0, 10, 2, 0.3}, {20, 0, 10, 2, 0.3}}), {1, -1}},
        EdgeCase{"CircleTouchingASquare",
                 [] { return drawing(listOf(circleFrom(0, 0, 10, 2, 0), closedPolygon(squarePoints(10, -10, 20)))); },
                 {1, 3, -1}},
        EdgeCase{"CirclesOfRadius10And5Touching", circles({{0, 0, 10, 2, 0}, {15, 0, 5, 2, 0}}), {1, 3, -1}},
        EdgeCase{"CircleInsideACircleTouchingIt", circles({{0, 0, 20, 2, 0}, {15, 0, 5, 2, 0}}), {1, 3, -1}},
        // Overlapping arcs count once, whatever their spans.
        EdgeCase{"CircleTwiceFromAnotherStart",
                 circles({{0, 0, 10, 2, 0}, {0, 0, 10, 2, 0.7}}),
                 {1, 3, -1},
                 circles({{0, 0, 10, 2, 0}})},
        // As chords a copy from another start crossed its original at every
        // chord, a restart each: at radius 40 more than the engine allows.
        EdgeCase{"CircleOfRadius40TwiceFromAnotherStart",
                 circles({{0, 0, 40, 2, 0}, {0, 0, 40, 2, 0.7}}),
                 {2},
                 circles({{0, 0, 40, 2, 0}})},
        EdgeCase{"QuarterArcsOverHalves", circles({{0, 0, 10, 2, 0}, {0, 0, 10, 4, 0}}), {1, -1},
                 circles({{0, 0, 10, 2, 0}})},
        EdgeCase{"CircleTwiceTheOtherWayRound",
                 [] { return drawing(listOf(circleFrom(0, 0, 10, 2, 0), circleFrom(0, 0, 10, 3, 0.7, false))); },
                 {1, -1},
                 circles({{0, 0, 10, 2, 0}})},
        // Ties: what closes at the distance is closed, nothing of no width.
        // (As chords the two arcs no longer meet exactly.)
        EdgeCase{"BracketWhereTwoArcsClose", bracket, {-9}, nullptr, kArcTie, 0.0, false, false},
        EdgeCase{"BracketWhereItsSlotMeetsItsSides", bracket, {-8.5}, nullptr, kTie, kTie},
        EdgeCase{"SlotByHalfItsWidth", slot, {-3}, nullptr, kTie, kTie},
        EdgeCase{"PlateWhereItsHoleMeetsIt",
                 [] { return drawing(listOf(closedPolygon(squarePoints(0, 0, 40)), circleFrom(20, 20, 5, 2, 0))); },
                 {-7.5},
                 nullptr,
                 kArcTie,
                 0.0},
        EdgeCase{"PlateWhereItsSlotMeetsIt",
                 [] {
                     return drawing(listOf(closedPolygon(squarePoints(0, 0, 40)),
                                           closedPolygon({{10, 10}, {30, 10}, {30, 16}, {10, 16}})));
                 },
                 {-5, 3},
                 nullptr,
                 kTie,
                 kTie},
        // Near copies from another start are the same outline: no ring
        // between them, and an inward offset.
        EdgeCase{"CircleAndACopyAMillionthAwayFrom90Degrees",
                 circles({{0, 0, 10, 2, 0}, {1e-6, 0, 10, 2, M_PI / 2.0}}),
                 {1, 3, -1, -6},
                 circles({{0, 0, 10, 2, 0}})},
        EdgeCase{"CircleAndACopyATenThousandthAwayFrom270Degrees",
                 circles({{0, 0, 10, 2, 0}, {1e-4, 0, 10, 2, 3.0 * M_PI / 2.0}}),
                 {1, 3, -1, -6},
                 circles({{0, 0, 10, 2, 0}})},
        EdgeCase{"CircleAndACopyHalfAThousandthAwayFrom90Degrees",
                 circles({{0, 0, 10, 2, 0}, {5e-4, 0, 10, 2, M_PI / 2.0}}),
                 {1, 3, -1, -6},
                 circles({{0, 0, 10, 2, 0}})},
        // Parts nearer than twice the distance: their union, at every distance.
        // (Many-sided polygons: Clipper's own flattening of circles would
        // shift the neck between them.)
        EdgeCase{"PolygonCirclesNearlyTouching",
                 asPolygons(circles({{0, 0, 10, 2, 0}, {20.015, 0, 10, 2, 0}}), 0.001),
                 {0.0103, 0.01, 0.0076}},
        // An open line shorter than the tolerance: a circle at every distance.
        EdgeCase{"LineOfAMillionthMm", tinyLine, {0.001, 0.005, 0.01, 0.02, 0.05, 0.5, 1, 2, 3, 10}, nullptr, 0.0,
                 0.0, true}),
    [](const testing::TestParamInfo<EdgeCase>& info) { return info.param.name; });

double shoelace(const Path& path)
{
    double twice = 0.0;
    for (size_t k = 0; k + 1 < path.size(); ++k)
        twice += path[k].x * path[k + 1].y - path[k + 1].x * path[k].y;
    if (!path.empty())
        twice += path.back().x * path.front().y - path.front().x * path.back().y;
    return 0.5 * std::fabs(twice);
}

struct NearTieCase {
    std::string name;
    DrawingMaker make;
};

void PrintTo(const NearTieCase& c, std::ostream* os)
{
    *os << c.name;
}

class NearTies : public OffsetTest, public testing::WithParamInterface<NearTieCase> {};

// Offsets a hair either side of a tie, arcs kept and as chords: nothing of
// no width or area, every point at the distance from the true source, and
// with true curves as many contours as Clipper's offset of substance.
TEST_P(NearTies, LeaveNothingOfNoArea)
{
    constexpr double kSliverArea = 0.001;
    const NearTieCase& c = GetParam();
    for (bool keepArcs : {true, false}) {
        for (double d : {-8.999, -9.0, -9.001}) {
            SCOPED_TRACE(std::string(keepArcs ? "arcs kept" : "arcs as chords") + ", distance " + std::to_string(d));
            freeWholeEngine();
            auto source = c.make();
            auto result = CreateOffset(*source, d, 0.0, 1, keepArcs, false, false, nullptr, nullptr);
            int ours = 0;
            if (result) {
                for (vdContour* contour : result->GetContours()) {
                    EXPECT_GE(contour->GetAbsoluteArea(), kSliverArea) << contour->GetLength() << " long";
                    ++ours;
                }
                double worst = 0.0;
                for (const gePoint2& p : samples(flattenGroup(*result, 0.0002), 0.05)) {
                    double nearest = INFINITY;
                    for (vdContour* contour : source->GetContours())
                        nearest = std::min(nearest, distanceToSpans(*contour, p));
                    worst = std::max(worst, std::fabs(nearest - std::fabs(d)));
                }
                EXPECT_LT(worst, keepArcs ? 0.002 : vdFeedFlatteningMm + 0.002);
            }
            bool curves = false;
            for (vdContour* contour : source->GetContours())
                curves = curves || contour->HasArc();
            if (keepArcs || !curves) {
                int substantial = 0;
                for (const Path& path : clipperOffset(flattenGroup(*source, 0.0002), d, 0.0002))
                    substantial += shoelace(path) >= kSliverArea ? 1 : 0;
                EXPECT_EQ(ours, substantial);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Drawings, NearTies,
    testing::Values(NearTieCase{"Bracket", bracket},
                    // A hole concentric with a circle, 18 from it.
                    NearTieCase{"Ring", circles({{0, 0, 20, 2, 0}, {0, 0, 2, 2, 0}})},
                    NearTieCase{"BracketAsPolygons", asPolygons(bracket, 0.001)},
                    NearTieCase{"RingAsPolygons", asPolygons(circles({{0, 0, 20, 2, 0}, {0, 0, 2, 2, 0}}), 0.001)}),
    [](const testing::TestParamInfo<NearTieCase>& info) { return info.param.name; });

}  // namespace

