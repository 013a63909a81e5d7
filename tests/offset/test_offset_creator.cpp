#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/arc_span.h"
#include "core/contour.h"
#include "core/contour_group.h"
#include "core/contour_operations.h"
#include "offset/contour_group_offset.h"
#include "offset/geometry_progress.h"
#include "offset/offset_creator.h"
#include "offset/voronoi_driver.h"
#include "offset/voronoi_engine.h"
#include "tests/offset/offset_test_support.h"
#include "tests/offset/real_shapes.h"
#include "tests/support/fake_progress_service.h"

using namespace offset_test;

namespace {

class OffsetCreator : public OffsetTest {};

std::unique_ptr<vdContourGroup> single(std::unique_ptr<vdContour> contour)
{
    std::vector<std::unique_ptr<vdContour>> contours;
    contours.push_back(std::move(contour));
    return groupOf(std::move(contours));
}

// Distance from a point to the nearest edge of a closed polygon.
double distanceToPolygon(const gePoint2& p, const Path& polygon)
{
    double best = INFINITY;
    for (size_t k = 0; k < polygon.size(); ++k)
        best = std::min(best, pointSegmentDistance(p, polygon[k], polygon[(k + 1) % polygon.size()]));
    return best;
}

}  // namespace

TEST_F(OffsetCreator, SquareInwardIsFourParallelSidesMeetingOnTheBisectors)
{
    auto group = single(closedPolygon(squarePoints(0, 0, 10)));
    vdVoronoiDriver driver;
    driver.Setup(group.get(), true, utUnits::Millimetres, false, true, true, nullptr);
    ASSERT_FALSE(driver.IsFailed());
    for (double d : {0.5, 2.0, 4.5}) {
        SCOPED_TRACE("distance " + std::to_string(d));
        vdOffsetCreator creator(utUnits::Millimetres, 0.01);
        auto result = creator.CreateSingleOffset(d, false, &driver, nullptr);
        ASSERT_NE(result, nullptr);
        ASSERT_EQ(result->GetCount(), 1);
        vdContour* offset = result->GetFirstContour();
        EXPECT_TRUE(offset->IsClosed());
        EXPECT_TRUE(offset->IsAnticlockwise());
        ASSERT_EQ(offset->GetSpanCount(), 4);
        for (vdSpan* span : offset->GetSpans()) {
            EXPECT_EQ(span->type, 1);
            // Parallel to a side at distance d, ends on the corner bisectors.
            const bool horizontal = std::fabs(span->start.y - span->end.y) < 1e-9;
            const bool vertical = std::fabs(span->start.x - span->end.x) < 1e-9;
            EXPECT_TRUE(horizontal || vertical);
            for (const gePoint3& p : {span->start, span->end}) {
                EXPECT_NEAR(std::fabs(p.x - 5.0), 5.0 - d, 1e-9);
                EXPECT_NEAR(std::fabs(p.y - 5.0), 5.0 - d, 1e-9);
                EXPECT_NEAR(p.z, -d, 1e-12);
            }
        }
    }
    // Beyond half the side nothing is left.
    vdOffsetCreator creator(utUnits::Millimetres, 0.01);
    EXPECT_EQ(creator.CreateSingleOffset(5.5, false, &driver, nullptr), nullptr);
    EXPECT_FALSE(creator.IsFailed());
}

TEST_F(OffsetCreator, SquareOutwardHasArcsOfTheDistanceAboutTheCorners)
{
    auto group = single(closedPolygon(squarePoints(0, 0, 10)));
    auto result = CreateOffset(*group, 2.0, 0.0, 1, false, false, false, nullptr, nullptr);
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->GetCount(), 1);
    vdContour* offset = result->GetFirstContour();
    EXPECT_TRUE(offset->IsAnticlockwise());
    int arcs = 0;
    for (vdSpan* span : offset->GetSpans()) {
        auto* arc = dynamic_cast<vdArcSpan*>(span);
        if (arc == nullptr)
            continue;
        ++arcs;
        gePoint2 centre;
        EXPECT_NEAR(arc->GetCentre(centre), 2.0, 1e-6);
        EXPECT_NEAR(std::fabs(centre.x - 5.0), 5.0, 1e-6);
        EXPECT_NEAR(std::fabs(centre.y - 5.0), 5.0, 1e-6);
        EXPECT_TRUE(arc->IsAnticlockwise());
    }
    EXPECT_EQ(arcs, 4);
    EXPECT_EQ(offset->GetSpanCount(), 8);
}

TEST_F(OffsetCreator, PassOffsetsStopAtTheFirstPassWithNothingClosed)
{
    auto group = single(closedPolygon(squarePoints(0, 0, 10)));
    vdVoronoiDriver driver;
    driver.Setup(group.get(), true, utUnits::Millimetres, false, true, true, nullptr);
    ASSERT_FALSE(driver.IsFailed());
    struct Case {
        int32_t passCount;
        size_t expected;  // passes at 1, 2.5 and 4; 5.5 is beyond the square's half side
    };
    for (const Case c : {Case{0, 3}, Case{-1, 3}, Case{2, 2}, Case{1, 1}, Case{10, 3}}) {
        SCOPED_TRACE("pass count " + std::to_string(c.passCount));
        vdOffsetCreator creator(utUnits::Millimetres, 0.01);
        auto result = creator.CreatePassOffsets(1.0, 1.5, 3.0, c.passCount, 0.0, false, &driver);
        ASSERT_NE(result, nullptr);
        ASSERT_EQ(static_cast<size_t>(result->GetCount()), c.expected);
        int pass = 0;
        for (vdContour* contour : result->GetContours()) {
            const double d = 1.0 + 1.5 * pass++;
            EXPECT_TRUE(contour->IsClosed());
            EXPECT_NEAR(contour->GetAbsoluteArea(), (10 - 2 * d) * (10 - 2 * d), 1e-6);
            for (vdSpan* span : contour->GetSpans())
                EXPECT_EQ(span->start.z, -3.0);
        }
    }
}

// A stepover of 0 would repeat one offset: refused unless exactly one pass is asked.
TEST_F(OffsetCreator, PassOffsetsRefuseANonPositiveStepoverForSeveralPasses)
{
    auto group = single(closedPolygon(squarePoints(0, 0, 10)));
    vdVoronoiDriver driver;
    driver.Setup(group.get(), true, utUnits::Millimetres, false, true, true, nullptr);
    ASSERT_FALSE(driver.IsFailed());
    for (int32_t count : {0, -3, 2}) {
        for (double stepover : {0.0, -1.0}) {
            SCOPED_TRACE("count " + std::to_string(count) + ", stepover " + std::to_string(stepover));
            vdOffsetCreator creator(utUnits::Millimetres, 0.01);
            EXPECT_EQ(creator.CreatePassOffsets(1.0, stepover, 0.0, count, 0.0, false, &driver), nullptr);
            EXPECT_TRUE(creator.IsFailed());
        }
    }
    vdOffsetCreator creator(utUnits::Millimetres, 0.01);
    auto one = creator.CreatePassOffsets(1.0, 0.0, 0.0, 1, 0.0, false, &driver);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->GetCount(), 1);
}

// A tool profile that cuts twice as deep as the radius it is given.
class DoubleDepthTool : public vdDepthOfRadius {
public:
    float GetDepthAtRadius(float radius, utUnits) const override { return 2.0f * radius; }
    float GetFlatRadius(utUnits) const override { return 0.0f; }
};

// Centre-line pieces carry minus their clearance as z: each vertex lies
// that far from the outline; an offset tool maps that depth by its profile.
TEST_F(OffsetCreator, CentreLinePiecesCarryTheirClearanceAsDepth)
{
    const Path outline = {{0, 0}, {30, 0}, {30, 12}, {18, 12}, {15, 5}, {12, 12}, {0, 12}};
    auto group = single(closedPolygon(outline));
    vdVoronoiDriver driver;
    driver.Setup(group.get(), true, utUnits::Millimetres, false, true, true, nullptr);
    ASSERT_FALSE(driver.IsFailed());
    const DoubleDepthTool doubleDepth;
    struct Case {
        const char* name;
        const vdDepthOfRadius* tool;
        double factor;
    };
    for (const Case c : {Case{"no tool", nullptr, 1.0}, Case{"tool twice as deep", &doubleDepth, 2.0}}) {
        SCOPED_TRACE(c.name);
        vdOffsetCreator creator(utUnits::Millimetres, 0.001);
        auto result = creator.CreateSingleOffset(100.0, true, &driver, c.tool);
        ASSERT_NE(result, nullptr);
        int vertices = 0;
        double deepest = 0.0;
        for (vdContour* contour : result->GetContours()) {
            for (vdSpan* span : contour->GetSpans()) {
                for (const gePoint3& p : {span->start, span->end}) {
                    ++vertices;
                    EXPECT_NEAR(-p.z, c.factor * distanceToPolygon(p.XY(), outline), 2e-3 * c.factor)
                        << p.x << ", " << p.y;
                    deepest = std::min(deepest, p.z);
                }
            }
        }
        EXPECT_GT(vertices, 10);
        // The widest place: the 12 mm high strip on the left, clearance 6.
        EXPECT_NEAR(deepest, -6.0 * c.factor, 1e-5);
    }
}

TEST_F(OffsetCreator, CancelDuringTheWalkReturnsNothing)
{
    FakeProgressService progress;
    vdProgress outer("Pocket");
    auto group = single(closedPolygon(squarePoints(0, 0, 10)));
    vdVoronoiDriver driver;
    driver.Setup(group.get(), true, utUnits::Millimetres, false, true, true, nullptr);
    ASSERT_FALSE(driver.IsFailed());
    ASSERT_EQ(progress.bars.size(), 1u);
    // The next finished contour asks the bar, whose Cancel is then pressed.
    progress.cancelAfterSteps = progress.bars[0]->steps + 1;
    vdEngine.progressCountdown = 0;
    vdOffsetCreator creator(utUnits::Millimetres, 0.01);
    EXPECT_EQ(creator.CreateSingleOffset(1.0, false, &driver, nullptr), nullptr);
    EXPECT_TRUE(creator.IsFailed());
    EXPECT_TRUE(outer.IsCancelled());
    // The rest of the work fails quickly too.
    vdOffsetCreator next(utUnits::Millimetres, 0.01);
    EXPECT_EQ(next.CreatePassOffsets(1.0, 1.0, 0.0, 0, 0.0, false, &driver), nullptr);
}

// A slot exactly twice the distance wide gives its centre line, run there
// and back as one closed contour: the same shape as a slot a hair wider,
// flattened; a narrower slot gives nothing.
// A slot exactly twice the distance wide: a pocket pass runs out and back
// along its centre line, so the slot is cut; an offset (ties closing) has
// nothing of no width there. A hair wider, both give the thin loop.
TEST_F(OffsetCreator, SlotTwiceTheDistanceWideGivesItsCentreLineToPocketsOnly)
{
    struct Case {
        const char* name;
        double width;
        bool expectPass;
        bool expectOffset;
        double area;
    };
    const Case cases[] = {
        {"wider by 0.002", 6.002, true, true, 34.0 * 0.002},
        {"exactly twice", 6.0, true, false, 0.0},
        {"narrower by 0.002", 5.998, false, false, 0.0},
    };
    const auto expectCentreLine = [](vdContourGroup& result, const Case& c) {
        ASSERT_EQ(result.GetCount(), 1);
        vdContour* offset = result.GetFirstContour();
        EXPECT_TRUE(offset->IsClosed());
        EXPECT_NEAR(offset->GetAbsoluteArea(), c.area, 1e-9);
        EXPECT_NEAR(offset->GetLength(), 2.0 * 34.0 + 2.0 * (c.width - 6.0), 1e-9);
        const geBox2& box = offset->GetBounds();
        EXPECT_NEAR(box.minX, 3.0, 1e-9);
        EXPECT_NEAR(box.maxX, 37.0, 1e-9);
        EXPECT_NEAR(box.minY, 3.0, 1e-9);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freeWholeEngine();
        {
            auto group = single(closedPolygon({{0, 0}, {40, 0}, {40, c.width}, {0, c.width}}));
            vdVoronoiDriver driver;
            driver.Setup(group.get(), true, utUnits::Millimetres, false, true, true, nullptr);
            ASSERT_FALSE(driver.IsFailed());
            vdOffsetCreator creator(utUnits::Millimetres, 0.01);
            auto passes = creator.CreatePassOffsets(3.0, 1.0, 0.0, 1, 0.0, false, &driver);
            if (c.expectPass) {
                ASSERT_NE(passes, nullptr);
                expectCentreLine(*passes, c);
            } else {
                EXPECT_EQ(passes, nullptr);
            }
        }
        freeWholeEngine();
        auto group = single(closedPolygon({{0, 0}, {40, 0}, {40, c.width}, {0, c.width}}));
        auto result = CreateOffset(*group, -3.0, 0.0, 1, false, false, false, nullptr, nullptr);
        if (c.expectOffset) {
            ASSERT_NE(result, nullptr);
            expectCentreLine(*result, c);
        } else {
            EXPECT_EQ(result, nullptr);
        }
    }
}

// Each pass of a series is, to the last bit, the pass asked alone at its
// distance (the distances added up as the series adds them), and the series
// ends where the first pass alone gives nothing. Pockets of lines and arcs,
// kept as arcs or not, and a line of text; plain passes and first-step bands.
TEST_F(OffsetCreator, EveryPassIsThePassAskedAlone)
{
    struct Case {
        const char* name;
        double first, stepover, depth, firstStep;
        bool useFirstStep;
        int32_t passCount;
    };
    const Case cases[] = {
        {"unlimited passes", 0.5, 0.5, 3.0, 0.0, false, 0},
        {"fewer passes than there is room for", 0.25, 0.7, 1.0, 0.0, false, 5},
        {"a first-step band on every pass", 0.3, 0.6, 2.0, 0.2, true, 0},
        {"first-step bands after the first pass", 0.3, 0.6, 2.0, 0.2, false, 0},
    };
    struct Input {
        const char* name;
        std::unique_ptr<vdContourGroup> group;
        bool keepArcs;
        double scale;  // of the case's distances
    };
    Input inputs[] = {
        {"pocket", plateWithHoles(2), false, 0.5},
        {"pocket with arcs kept", plateWithHoles(2), true, 1.5},
        {"text", real_shapes::textGroup("a8", 0.005, 11.0), true, 0.06},
    };
    int32_t longestSeries = 0;
    for (Input& input : inputs) {
        freeWholeEngine();
        vdVoronoiDriver driver;
        driver.Setup(input.group.get(), true, utUnits::Millimetres, input.keepArcs, true, true, nullptr);
        ASSERT_FALSE(driver.IsFailed()) << input.name;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(input.name) + ", " + c.name);
            const double first = c.first * input.scale;
            const double stepover = c.stepover * input.scale;
            const double firstStep = c.firstStep * input.scale;
            vdOffsetCreator together(utUnits::Millimetres, 0.01);
            auto series = together.CreatePassOffsets(first, stepover, c.depth, c.passCount, firstStep,
                                                     c.useFirstStep, &driver);
            ASSERT_NE(series, nullptr);
            std::vector<std::vector<double>> alone;
            int32_t passes = 0;
            double distance = first;
            for (; c.passCount <= 0 || passes < c.passCount; ++passes, distance += stepover) {
                vdOffsetCreator creator(utUnits::Millimetres, 0.01);
                auto pass = creator.CreatePassOffsets(distance, stepover, c.depth, 1, firstStep,
                                                      passes == 0 ? c.useFirstStep : true, &driver);
                if (!pass)
                    break;
                const auto shape = exactSpans(pass.get());
                alone.insert(alone.end(), shape.begin(), shape.end());
            }
            if (c.passCount > 0) {
                EXPECT_EQ(passes, c.passCount);
            }
            longestSeries = std::max(longestSeries, passes);
            EXPECT_EQ(exactSpans(series.get()), alone);
        }
    }
    EXPECT_GT(longestSeries, 30) << "no long series";
}

// One creator serves a series of offsets on one driver: after its first walk
// it replays only the steps of the walk that each distance crosses. Every
// offset of the series is, to the last bit, the offset of a creator of its
// own (one whole walk): distances up, down and repeated, a distance at a
// node's clearance (a slot exactly twice as wide), centre-line pieces
// between plain offsets, and pass series after single offsets.
TEST_F(OffsetCreator, ReplayedWalksGiveTheOffsetsOfWholeWalks)
{
    struct Input {
        const char* name;
        std::unique_ptr<vdContourGroup> group;
        bool keepArcs;
        std::vector<double> distances;
    };
    Input inputs[] = {
        {"pocket", plateWithHoles(2), false, {0.5, 1.0, 3.0, 2.0, 2.0, 7.5, 0.25, 12.0, 40.0}},
        {"pocket with arcs kept", plateWithHoles(2), true, {4.0, 0.3, 6.0, 6.0, 1.7}},
        {"slot", single(closedPolygon({{0, 0}, {40, 0}, {40, 6}, {0, 6}})), false, {1.0, 3.0, 2.999, 3.0, 3.001}},
        {"text", real_shapes::textGroup("a8&", 0.005, 11.0), true, {0.01, 0.03, 0.02, 0.09, 0.2, 0.05}},
    };
    for (Input& input : inputs) {
        SCOPED_TRACE(input.name);
        freeWholeEngine();
        vdVoronoiDriver driver;
        driver.Setup(input.group.get(), true, utUnits::Millimetres, input.keepArcs, true, true, nullptr);
        ASSERT_FALSE(driver.IsFailed());
        vdOffsetCreator series(utUnits::Millimetres, 0.01);
        int found = 0;
        for (size_t k = 0; k < input.distances.size(); ++k) {
            const double distance = input.distances[k];
            const bool centreLines = k % 3 == 2;
            SCOPED_TRACE("distance " + std::to_string(distance) + (centreLines ? " with centre lines" : ""));
            auto replayed = series.CreateSingleOffset(distance, centreLines, &driver, nullptr);
            vdOffsetCreator alone(utUnits::Millimetres, 0.01);
            auto whole = alone.CreateSingleOffset(distance, centreLines, &driver, nullptr);
            EXPECT_EQ(replayed == nullptr, whole == nullptr);
            EXPECT_EQ(exactSpans(replayed.get()), exactSpans(whole.get()));
            found += whole ? 1 : 0;
        }
        EXPECT_GT(found, 1);
        EXPECT_FALSE(series.IsFailed());
        // Passes after single offsets: the sweep over the recorded tour.
        auto passes = series.CreatePassOffsets(0.2, 0.35, 1.0, 0, 0.1, true, &driver);
        vdOffsetCreator alone(utUnits::Millimetres, 0.01);
        auto whole = alone.CreatePassOffsets(0.2, 0.35, 1.0, 0, 0.1, true, &driver);
        ASSERT_NE(whole, nullptr);
        EXPECT_EQ(exactSpans(passes.get()), exactSpans(whole.get()));
    }
}

// A creator kept while its driver builds a new diagram walks the new one
// whole: the tour it recorded belongs to the old diagram.
TEST_F(OffsetCreator, ANewDiagramOnTheSameDriverIsWalkedAfresh)
{
    freeWholeEngine();
    vdVoronoiDriver driver;
    auto first = single(closedPolygon({{0, 0}, {40, 0}, {40, 6}, {0, 6}}));
    driver.Setup(first.get(), true, utUnits::Millimetres, false, true, true, nullptr);
    ASSERT_FALSE(driver.IsFailed());
    vdOffsetCreator series(utUnits::Millimetres, 0.01);
    ASSERT_NE(series.CreateSingleOffset(1.0, false, &driver, nullptr), nullptr);

    auto second = plateWithHoles(2);
    driver.Setup(second.get(), true, utUnits::Millimetres, false, true, true, nullptr);
    ASSERT_FALSE(driver.IsFailed());
    auto replayed = series.CreateSingleOffset(1.0, false, &driver, nullptr);
    vdOffsetCreator alone(utUnits::Millimetres, 0.01);
    auto whole = alone.CreateSingleOffset(1.0, false, &driver, nullptr);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(exactSpans(replayed.get()), exactSpans(whole.get()));
    auto passes = series.CreatePassOffsets(0.2, 0.35, 1.0, 0, 0.1, true, &driver);
    vdOffsetCreator alonePasses(utUnits::Millimetres, 0.01);
    auto wholePasses = alonePasses.CreatePassOffsets(0.2, 0.35, 1.0, 0, 0.1, true, &driver);
    ASSERT_NE(wholePasses, nullptr);
    EXPECT_EQ(exactSpans(passes.get()), exactSpans(wholePasses.get()));
}
