#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

#include "offset/voronoi_engine.h"
#include "offset/voronoi_tolerances.h"
#include "offset/voronoi_validator.h"
#include "voronoi_diagram_builder.h"
#include "voronoi_test_shapes.h"
#include "voronoi_test_support.h"
#include "voronoi_text_outlines.h"
#include "tests/support/recording_log_sink.h"

using namespace vdtest;

namespace {

// The outcome of one computation: a valid diagram or the engine's abort,
// never a crash or a hang.
struct Outcome {
    bool aborted = false;
    vdValidationReport report;
    std::string log;
};

Outcome computeAndValidate(const DiagramInput& input)
{
    Outcome outcome;
    enterInput(input);
    try {
        outcome.log = computeSegmentDiagram(true);
    } catch (const vdGeometryAbort&) {
        outcome.aborted = true;
        capturedEngineLog();
        return outcome;
    }
    // Perturbed inputs reach down to the engine's resolution, the distance
    // under which it takes two points for one: the nodes of ill-conditioned
    // spots (chains of two arcs with nearly one centre, lines through nearly
    // one point) are checked to that. Nodes placed by fallbacks stay within
    // a hundredth of the drawing.
    vdValidationOptions options;
    options.distanceTolerance = vdZeroMax;
    options.crossingTolerance = vdZeroMax;
    options.fallbackDistanceTolerance = 1e-2;
    outcome.report = vdValidateDiagram(options);
    return outcome;
}

// Random perturbations of user-like inputs: coordinates jittered at scales
// from far below to far above the engine's tolerances, snapped to coarse
// grids (which makes points coincide and segments collinear), points
// repeated and segments overlapping.
DiagramInput perturbed(const DiagramInput& base, std::mt19937& random)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double jitter = std::pow(10.0, -12.0 + 9.0 * unit(random));
    const double grid = unit(random) < 0.3 ? std::pow(10.0, -4.0 + 2.0 * unit(random)) : 0.0;
    auto move = [&](Point2 p) {
        p.x += jitter * (2 * unit(random) - 1);
        p.y += jitter * (2 * unit(random) - 1);
        if (grid > 0) {
            p.x = std::round(p.x / grid) * grid;
            p.y = std::round(p.y / grid) * grid;
        }
        return p;
    };
    DiagramInput result;
    for (const Polyline& loop : base.closed) {
        Polyline moved;
        for (const Point2& p : loop) {
            moved.push_back(move(p));
            if (unit(random) < 0.02)
                moved.push_back(moved.back());  // a repeated point
        }
        result.closed.push_back(moved);
    }
    for (const Polyline& line : base.open) {
        Polyline moved;
        for (const Point2& p : line)
            moved.push_back(move(p));
        result.open.push_back(moved);
    }
    for (const Point2& p : base.points)
        result.points.push_back(move(p));
    // Arc ends and centres move on their own: the arcs come out slightly
    // inconsistent, as arcs from files do.
    for (const Contour& contour : base.contours) {
        Contour moved{move(contour.start), {}};
        for (Span span : contour.spans) {
            const Point2 end = move({span.x, span.y});
            const Point2 centre = move({span.cx, span.cy});
            span.x = end.x;
            span.y = end.y;
            span.cx = centre.x;
            span.cy = centre.y;
            moved.spans.push_back(span);
        }
        result.contours.push_back(moved);
    }
    // Now and then a stray segment overlapping part of the input.
    if (!result.closed.empty() && unit(random) < 0.2) {
        const Polyline& loop = result.closed[0];
        const Point2 a = loop[random() % loop.size()];
        const Point2 b = loop[random() % loop.size()];
        result.open.push_back({a, {0.5 * (a.x + b.x), 0.5 * (a.y + b.y)}});
    }
    return result;
}

std::vector<DiagramInput> corpus()
{
    std::vector<DiagramInput> inputs;
    auto closed = [&](std::vector<Polyline> loops) {
        DiagramInput input;
        input.closed = std::move(loops);
        inputs.push_back(input);
    };
    closed({randomStarPolygon(60, 21)});
    closed({vdtest::rectangle(0, 0, 1, 1), reversed(vdtest::rectangle(0.2, 0.2, 0.4, 0.4)), reversed(vdtest::rectangle(0.6, 0.2, 0.8, 0.4))});
    closed({staircase(60, 0.01)});
    closed({notchedSquare(10)});
    closed({{{0, 0}, {1, 0}, {0.5, 1e-6}}});
    closed(textOutlines("Ag", 10.0, 0.05));
    DiagramInput fanInput;
    fanInput.open = fan(16, 0.5, 0.5, 0.4);
    inputs.push_back(fanInput);
    // Arcs arrive as chains and are merged back, as the driver asks.
    DiagramInput tangentCircles;
    tangentCircles.contours = {{{0.5, 0.5}, {{0, 0.5, true, 0.25, 0.5}, {0.5, 0.5, true, 0.25, 0.5}}},
                               {{1, 0.5}, {{0.5, 0.5, true, 0.75, 0.5}, {1, 0.5, true, 0.75, 0.5}}}};
    inputs.push_back(tangentCircles);
    DiagramInput roundedWithHole;
    roundedWithHole.contours = {{{0.2, 0},
                                 {{0.8, 0},
                                  {1, 0.2, true, 0.8, 0.2},
                                  {1, 0.8},
                                  {0.8, 1, true, 0.8, 0.8},
                                  {0.2, 1},
                                  {0, 0.8, true, 0.2, 0.8},
                                  {0, 0.2},
                                  {0.2, 0, true, 0.2, 0.2}}},
                                {{0.6, 0.5}, {{0.4, 0.5, true, 0.5, 0.5, -1}, {0.6, 0.5, true, 0.5, 0.5, -1}}}};
    inputs.push_back(roundedWithHole);
    DiagramInput sCurve;
    sCurve.contours = {{{0, 0.5},
                        {{0.5, 0.5, true, 0.25, 0.5}, {1, 0.5, true, 0.75, 0.5, -1}, {1, 0.25}, {0, 0.25}, {0, 0.5}}}};
    inputs.push_back(sCurve);
    return inputs;
}

TEST(VoronoiFuzz, PerturbedUserInputsGiveConsistentDiagramsOrAReportedAbort)
{
    // VORONOI_FUZZ_SEED and VORONOI_FUZZ_ROUNDS widen the search by hand.
    const char* seed = std::getenv("VORONOI_FUZZ_SEED");
    const char* rounds = std::getenv("VORONOI_FUZZ_ROUNDS");
    std::mt19937 random(seed ? std::atoi(seed) : 2026);
    const int roundCount = rounds ? std::atoi(rounds) : 30;
    const std::vector<DiagramInput> inputs = corpus();
    int aborted = 0, consistent = 0, fallbackRuns = 0;
    for (int round = 0; round < roundCount; ++round) {
        for (size_t k = 0; k < inputs.size(); ++k) {
            freeWholeEngine();
            const DiagramInput input = perturbed(inputs[k], random);
            // Every invariant holds in every run, the crossing check
            // included; only nodes placed by fallbacks get the looser
            // distance tolerance, and runs with such nodes are counted.
            const Outcome outcome = computeAndValidate(input);
            if (outcome.aborted) {
                ++aborted;
                continue;
            }
            fallbackRuns += vdFallbackNodeCount() > 0 ? 1 : 0;
            EXPECT_TRUE(outcome.report.ok) << "round " << round << " input " << k << ": " << describe(outcome.report)
                                           << outcome.log;
            ++consistent;
        }
    }
    std::cout << "fuzz: " << consistent << " valid, " << aborted << " aborted, " << fallbackRuns
              << " with fallback nodes\n";
    EXPECT_GT(consistent, aborted);
    freeWholeEngine();
}

TEST(VoronoiLargeInputs, StaircaseWithStepsAHundredThousandthOfTheExtentGivesAConsistentDiagram)
{
    // A traced staircase's steps are tiny next to the drawing. Ten thousand
    // steps beside a square ten times as far off reach the engine's tolerance
    // ladders and nearest-point tree as a hundred thousand steps alone do,
    // every line and branch of it but the huge-page advice for arrays over
    // 8 MB, which the large point diagrams reach; in a tenth of the time.
    freeWholeEngine();
    constexpr int kSteps = 10000;
    constexpr double kStep = 0.01;
    constexpr double kSide = kSteps * kStep;
    DiagramInput input;
    input.closed = {staircase(kSteps, kStep), vdtest::rectangle(10 * kSide, 10 * kSide, 11 * kSide, 11 * kSide)};
    const Outcome outcome = computeAndValidate(input);
    ASSERT_FALSE(outcome.aborted);
    EXPECT_TRUE(outcome.report.ok) << describe(outcome.report);
    std::cout << "staircase: " << describe(outcome.report) << ", fallback nodes " << vdFallbackNodeCount()
              << "\n";
    freeWholeEngine();
}

// A hook that cancels on its n-th call.
struct CancelAfter {
    int calls = 0;
    int cancelAt = 0;
};

int cancellingHook(void* user, int32_t)
{
    auto* cancel = static_cast<CancelAfter*>(user);
    return ++cancel->calls >= cancel->cancelAt ? 0 : 1;
}

TEST(VoronoiCancel, CancelInTheSegmentStageAbortsWithoutARestartWarning)
{
    freeWholeEngine();
    DiagramInput input;
    input.closed = {randomStarPolygon(400, 4)};
    enterInput(input);
    CancelAfter cancel;
    // 400 points run the hook after the first insertion and after every
    // 301st; the third call falls in the segment stage.
    cancel.cancelAt = 3;
    vdEngine.progressHook = cancellingHook;
    vdEngine.progressUser = &cancel;
    vdEngine.progressInterval = 300;
    vdEngine.progressCountdown = 0;
    captureEngineLog();
    bool aborted = false;
    try {
        vdResetRestarts();
        vdComputeWithRestarts(false, true, true, 1, 0, 0, nullptr, 0, true, 0.0, 0.0, true, false, false, nullptr);
    } catch (const vdGeometryAbort& abort) {
        aborted = abort.code == 1963;
    }
    const std::string log = capturedEngineLog();
    EXPECT_TRUE(aborted);
    EXPECT_TRUE(vdEngine.pointStageDone);
    EXPECT_EQ(log.find("restart #"), std::string::npos) << log;
    vdEngine.progressHook = nullptr;
    freeWholeEngine();
}

}  // namespace
