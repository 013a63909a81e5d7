/*
 * Computes diagrams of generated point sets in the global vdEngine and checks them with the
 * validator, against brute force and against a second run. A typical test enters points, computes,
 * and reads nodes, edges or the captured log; one that computes again first frees the engine and
 * sets the far bound anew. Further groups cover restarts and cancel, the circumcentre arithmetic,
 * the bucket grid, the walk that locates a point, the validator itself and the written diagram
 * file. Input points begin at slot 2, so a generated point i is found at slot 2 + i while no
 * points have been merged.
 */
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "offset/voronoi_region_walk.h"
#include "voronoi_test_support.h"
#include "tests/support/recording_log_sink.h"

using VoronoiPointDiagram = VoronoiTest;

namespace {

// The generator is seeded from the argument, so two calls with the same arguments return the same
// points. The test that computes a diagram twice and compares the bits relies on that.
std::vector<TestPoint> uniformPoints(int count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> coordinate(-50.0, 150.0);
    std::vector<TestPoint> points;
    for (int i = 0; i < count; ++i)
        points.push_back({coordinate(random), coordinate(random)});
    return points;
}

// Dense clusters of very different sizes: most cells of a uniform grid stay
// empty, which sends the point search of a diagram with segments to the
// nearest-point tree.
std::vector<TestPoint> clusteredPoints(int count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> spread(0.0, 1.0);
    std::vector<TestPoint> points;
    // Each cluster gets count / 8 points by integer division, so 8000 gives 1000 apiece. A count
    // that is not a multiple of 8 would return fewer points than asked for.
    const int clusters = 8;
    for (int cluster = 0; cluster < clusters; ++cluster) {
        const double cx = 1000 * unit(random), cy = 1000 * unit(random);
        // The exponent is uniform between -3 and -1, so cluster sizes run from 0.001 to 0.1 and
        // small ones are as likely as large ones. The centres are spread over a square of side
        // 1000, which leaves nearly all of it empty.
        const double size = std::pow(10.0, -3.0 + 2.0 * unit(random));
        for (int i = 0; i < count / clusters; ++i)
            points.push_back({cx + size * spread(random), cy + size * spread(random)});
    }
    return points;
}

// A square lattice: every cell is four co-circular points.
std::vector<TestPoint> gridPoints(int side)
{
    std::vector<TestPoint> points;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            points.push_back({static_cast<double>(i), static_cast<double>(j)});
    return points;
}

// Every lattice point on the circle x^2 + y^2 = 1105^2 (1105 = 5 * 13 * 17
// has many), all exactly co-circular, plus the centre.
std::vector<TestPoint> cocircularPoints()
{
    std::vector<TestPoint> points{{0, 0}};
    const long long r = 1105;
    for (long long x = -r; x <= r; ++x) {
        const long long y2 = r * r - x * x;
        // The rounded root is only a guess, and squaring it in integers decides, so no point that
        // is merely near the circle gets in. There are 108 such points, and the centre makes 109.
        const long long y = static_cast<long long>(std::llround(std::sqrt(static_cast<double>(y2))));
        if (y * y != y2)
            continue;
        points.push_back({static_cast<double>(x), static_cast<double>(y)});
        // At x = 1105 and x = -1105 the mirrored point would be the same point again. A duplicate
        // has no region of its own, so the expected number of faces would no longer match.
        if (y != 0)
            points.push_back({static_cast<double>(x), static_cast<double>(-y)});
    }
    return points;
}

// Outline-like points: many small closed polygons (letters of flattened text).
std::vector<TestPoint> outlinePoints(int letters, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<TestPoint> points;
    for (int letter = 0; letter < letters; ++letter) {
        // Forty letters to a row: letter 41 goes to column 1 of row 1, centred at (12, 15).
        const double cx = (letter % 40) * 12.0, cy = (letter / 40) * 15.0;
        const int corners = 40 + static_cast<int>(60 * unit(random));
        for (int k = 0; k < corners; ++k) {
            const double angle = 2 * M_PI * k / corners;
            // The radius stays between 2.5 and 5.5, and heights are stretched by 1.2 to at most
            // 6.6. That keeps each letter inside its cell of 12 by 15, so outlines do not meet
            // their neighbours.
            const double radius = 4.0 + 1.5 * std::sin(3 * angle + letter);
            points.push_back({cx + radius * std::cos(angle), cy + 1.2 * radius * std::sin(angle)});
        }
    }
    return points;
}

// Adds the empty-circle check to the default options. For point sites this is the defining
// property of the diagram: no site lies inside the circle about a node through its nearest sites.
vdValidationOptions strictPointOptions()
{
    vdValidationOptions options;
    options.checkEmptyCircles = true;
    return options;
}

struct DiagramCopy {
    std::vector<vdNode> nodes;
    std::vector<vdEdge> edges;
};

// The nodes and edges are copied out by value, because the engine's own arrays are freed before
// the second computation that they will be compared with.
DiagramCopy copyDiagram()
{
    DiagramCopy copy;
    copy.nodes.assign(vdEngine.nodes.data, vdEngine.nodes.data + vdEngine.nodes.count);
    copy.edges.assign(vdEngine.edges.data, vdEngine.edges.data + vdEngine.edges.count);
    return copy;
}

// Demands the same nodes and edges in the same order, not just the same shape. Doubles are
// compared as bytes, so even a change in the last bit counts, and fields are taken one by one so
// that other contents of the records do not matter.
bool bitIdentical(const DiagramCopy& a, const DiagramCopy& b)
{
    if (a.nodes.size() != b.nodes.size() || a.edges.size() != b.edges.size())
        return false;
    for (size_t k = 0; k < a.nodes.size(); ++k) {
        const vdNode& p = a.nodes[k];
        const vdNode& q = b.nodes[k];
        if (std::memcmp(&p.x, &q.x, sizeof p.x) || std::memcmp(&p.y, &q.y, sizeof p.y) ||
            std::memcmp(&p.radius, &q.radius, sizeof p.radius) || p.incidentEdge != q.incidentEdge ||
            p.status != q.status || p.degreeTwo != q.degreeTwo)
            return false;
    }
    for (size_t k = 0; k < a.edges.size(); ++k) {
        const vdEdge& p = a.edges[k];
        const vdEdge& q = b.edges[k];
        if (p.startNode != q.startNode || p.endNode != q.endNode || p.leftSite != q.leftSite ||
            p.rightSite != q.rightSite || p.startCcw != q.startCcw || p.startCw != q.startCw ||
            p.endCcw != q.endCcw || p.endCw != q.endCw || p.deleted != q.deleted)
            return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------- whole diagrams

struct PointSetCase {
    const char* name;
    std::vector<TestPoint> (*make)();
};

class VoronoiPointSets : public VoronoiTest, public testing::WithParamInterface<PointSetCase> {};

TEST_P(VoronoiPointSets, DiagramIsValidAndRerunsBitIdentically)
{
    const PointSetCase& c = GetParam();
    const std::vector<TestPoint> points = c.make();
    enterPoints(points);
    const std::string output = computeDiagram();
    EXPECT_EQ(output.find("restart"), std::string::npos) << output;
    // Points alone are located by walking the diagram, clustered or not.
    EXPECT_FALSE(vdEngine.nearTree.used);
    const vdValidationReport report = vdValidateDiagram(strictPointOptions());
    ASSERT_TRUE(report.ok) << describe(report);
    // Every input point has a region: faces = points + 4 bounding points + outside.
    EXPECT_EQ(report.faces, static_cast<int32_t>(points.size()) + 5);
    const DiagramCopy first = copyDiagram();

    // Everything from the first run is freed and the far bound set again before the points are
    // entered, so the second run starts from the same state as the first. Leftovers could change
    // the order of work and with it the rounding.
    freeWholeEngine();
    vdSetFarBound();
    enterPoints(points);
    computeDiagram();
    EXPECT_TRUE(bitIdentical(first, copyDiagram()));
}

INSTANTIATE_TEST_SUITE_P(
    Sets, VoronoiPointSets,
    testing::Values(PointSetCase{"Uniform20000", [] { return uniformPoints(20000, 3); }},
                    PointSetCase{"Clustered60000", [] { return clusteredPoints(60000, 4); }},
                    PointSetCase{"Clustered8000", [] { return clusteredPoints(8000, 4); }},
                    PointSetCase{"Grid150x150", [] { return gridPoints(150); }},
                    PointSetCase{"Cocircular", cocircularPoints},
                    PointSetCase{"TextOutlines", [] { return outlinePoints(400, 5); }}),
    [](const testing::TestParamInfo<PointSetCase>& info) { return std::string(info.param.name); });

// The sanitizer build takes minutes for 10^6 points; the benchmark program
// validates its 10^6-point diagrams in the release build.
TEST_F(VoronoiPointDiagram, LargeUniformAndClusteredSetsAreValid)
{
    for (const bool clustered : {false, true}) {
        SCOPED_TRACE(clustered ? "clustered" : "uniform");
        // Frees the uniform diagram before the clustered one is computed. Otherwise the second set
        // would be added to engine state left by the first.
        freeWholeEngine();
        vdSetFarBound();
        enterPoints(clustered ? clusteredPoints(100000, 11) : uniformPoints(100000, 12));
        computeDiagram();
        EXPECT_FALSE(vdEngine.nearTree.used);
        vdValidationOptions options = strictPointOptions();
        const vdValidationReport report = vdValidateDiagram(options);
        EXPECT_TRUE(report.ok) << describe(report);
    }
}

TEST_F(VoronoiPointDiagram, OnePointGivesTheInitialDiagram)
{
    enterPoints({{3.0, 4.0}});
    computeDiagram();
    // The counts agree with Euler's formula for a planar graph: 8 nodes - 12 edges + 6 faces = 2.
    // The six faces are one input point, four bounding points and the outside.
    EXPECT_EQ(vdEngine.nodes.count, 8);
    EXPECT_EQ(vdEngine.edges.count, 12);
    const vdValidationReport report = vdValidateDiagram(strictPointOptions());
    EXPECT_TRUE(report.ok) << describe(report);
    EXPECT_EQ(report.faces, 6);
}

TEST_F(VoronoiPointDiagram, NoPointsFinishAtOnce)
{
    // Starts at 0, so the 1 expected below must have been written by the call. With no input there
    // is nothing to restart for and no node may be made.
    uint8_t finished = 0;
    ComputeVD(false, true, true, 1, 0, 0, nullptr, 0, finished, true, 0.0, 0.0, true, false, false, nullptr);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(vdEngine.nodes.count, 0);
}

TEST_F(VoronoiPointDiagram, AnExactDuplicateLeavesTheDiagramUnchangedAndIsCounted)
{
    std::vector<TestPoint> points = uniformPoints(300, 21);
    enterPoints(points);
    computeDiagram();
    const vdValidationReport without = vdValidateDiagram(strictPointOptions());
    ASSERT_TRUE(without.ok) << describe(without);

    freeWholeEngine();
    vdSetFarBound();
    // A copy of point 17 goes to the end, as point 300. With the two leading slots, the pair is
    // found at 2 + 17 and 2 + 300.
    points.push_back(points[17]);
    enterPoints(points);
    const std::string output = computeDiagram();
    EXPECT_NE(output.find("ComputeVD() - 1 duplicate vertices removed in total!"), std::string::npos) << output;
    EXPECT_EQ(output.find("restart"), std::string::npos);
    EXPECT_EQ(vdEngine.duplicateCount, 1);
    // Whichever of the two came second in the random order is the duplicate.
    EXPECT_EQ(vdEngine.points[2 + 17].duplicate + vdEngine.points[2 + 300].duplicate, 1);
    const vdValidationReport with = vdValidateDiagram(strictPointOptions());
    ASSERT_TRUE(with.ok) << describe(with);
    EXPECT_EQ(with.nodes, without.nodes);
    EXPECT_EQ(with.edges, without.edges);
    EXPECT_EQ(with.faces, without.faces);
}

TEST_F(VoronoiPointDiagram, ANearDuplicateMergesAtTheMidpointAndRestarts)
{
    // 1e-12 apart in engine units once scaled (the box side is 1).
    std::vector<TestPoint> points{{0, 0}, {1, 1}, {0.3, 0.7}, {0.6, 0.2}, {0.5, 0.5}, {0.5 + 1e-12, 0.5}};
    // Unlike an exact duplicate, the second of these two points cannot simply be skipped. Merging
    // moves a point that may already be in the diagram, so the whole computation has to begin
    // again with the changed input.
    enterPoints(points);
    const std::string output = computeDiagram();
    EXPECT_NE(output.find("warning in ComputeVD() - restart # 1 of VD computation!"), std::string::npos) << output;
    EXPECT_EQ(vdEngine.restartCount, 0);  // reset by the caller after the loop
    int merged = 0;
    // Runs over the input points only, leaving out the two bounding points at the front and the
    // two at the back. The midpoint is compared exactly, which works because the box of side 1
    // makes engine units equal to input units here.
    for (int32_t i = 2; i < vdEngine.points.count - 2; ++i)
        if (vdEngine.points[i].x == 0.5 + 0.5e-12 && vdEngine.points[i].y == 0.5)
            ++merged;
    EXPECT_EQ(merged, 1);  // the two became one point at their midpoint
    // Six points went in and five remain, with the four bounding points on top.
    EXPECT_EQ(vdEngine.points.count, 5 + 4);
    const vdValidationReport report = vdValidateDiagram(strictPointOptions());
    EXPECT_TRUE(report.ok) << describe(report);
}

TEST_F(VoronoiPointDiagram, MidEdgeNodesMarkTheLeastClearanceOfPointEdges)
{
    enterPoints(uniformPoints(500, 31));
    computeDiagram();
    // The computation leaves squared radii in the nodes, and the roots must be taken before
    // mid-edge nodes are added. The radius check below compares with a plain distance, not with a
    // square.
    vdTakeRadiusRoots();
    EXPECT_FALSE(vdRadiiSquared());
    const int32_t nodesBefore = vdEngine.nodes.count;
    vdInsertMidEdgeNodes();
    EXPECT_TRUE(vdMidEdgeNodesInserted());
    ASSERT_GT(vdEngine.nodes.count, nodesBefore);
    // New nodes are appended, so those from the old count onwards are just the inserted ones.
    for (int32_t n = nodesBefore; n < vdEngine.nodes.count; ++n) {
        const vdNode& node = vdEngine.nodes[n];
        EXPECT_TRUE(node.degreeTwo);
        // The incident edge leads to the two sites on either side of the node. The point nearest
        // to both sites is their midpoint, and its clearance is half their distance.
        const vdEdge& edge = vdEngine.edges[node.incidentEdge];
        const vdPointSite& p = vdEngine.points[edge.leftSite];
        const vdPointSite& q = vdEngine.points[edge.rightSite];
        EXPECT_EQ(node.x, (p.x + q.x) / 2);
        EXPECT_DOUBLE_EQ(node.radius, std::hypot(p.x - q.x, p.y - q.y) / 2);
    }
    const vdValidationReport report = vdValidateDiagram(strictPointOptions());
    EXPECT_TRUE(report.ok) << describe(report);
}

// ---------------------------------------------------------------- restarts, cancel, report

TEST_F(VoronoiPointDiagram, CancelThroughTheHookAbortsWithoutARestartWarning)
{
    enterPoints(uniformPoints(2000, 41));
    int calls = 0;
    // The hook cannot capture anything, being a plain function pointer, so it counts through the
    // user pointer. It returns 1 on the first two calls and 0 on the third, which asks for the
    // abort.
    vdEngine.progressHook = [](void* user, int32_t code) {
        EXPECT_EQ(code, -1);
        return ++*static_cast<int*>(user) < 3 ? 1 : 0;
    };
    vdEngine.progressUser = &calls;
    // With these settings the calls come after insertions 1, 302 and 603. The 2000 points leave
    // plenty of work still to do when the third one cancels.
    vdEngine.progressInterval = 300;
    vdEngine.progressCountdown = 0;
    captureEngineLog();
    EXPECT_THROW(vdComputeWithRestarts(false, true, true, 1, 0, 0, nullptr, 0, true, 0.0, 0.0, true, false, false,
                                       nullptr),
                 vdGeometryAbort);
    const std::string output = capturedEngineLog();
    EXPECT_EQ(calls, 3);  // after the first insertion, then every 301st
    // A cancel is not a repair: it has to leave through the exception without passing the code
    // that logs a restart and tries again.
    EXPECT_EQ(output.find("restart #"), std::string::npos) << output;
}

TEST_F(VoronoiPointDiagram, TheTwoHundredAndFirstRestartAborts)
{
    // Starting from 199, the requested restart is number 200 and is still carried out, giving a
    // valid diagram. Starting from 200, it would be number 201, and the call has to throw instead.
    for (const int32_t count : {199, 200}) {
        SCOPED_TRACE(count);
        freeWholeEngine();
        vdSetFarBound();
        enterPoints(uniformPoints(50, 51));
        computeDiagram();
        vdSetRestartCount(count);
        // Asks for a restart by hand on top of a finished diagram, which reaches the limit without
        // needing an input that really fails two hundred times.
        vdEngine.restartRequested = true;
        uint8_t finished = 0;
        captureEngineLog();
        if (count == 200) {
            EXPECT_THROW(ComputeVD(false, true, true, 1, 0, 0, nullptr, 0, finished, true, 0.0, 0.0, true, false,
                                   false, nullptr),
                         vdGeometryAbort);
        } else {
            ComputeVD(false, true, true, 1, 0, 0, nullptr, 0, finished, true, 0.0, 0.0, true, false, false,
                      nullptr);
            EXPECT_EQ(finished, 1);
            EXPECT_TRUE(vdValidateDiagram(strictPointOptions()).ok);
        }
        const std::string output = capturedEngineLog();
        // The warning for restart 200 must appear in the first case and be absent from the second,
        // where the limit stops the computation before it begins again.
        EXPECT_EQ(output.find("restart # 200 of VD computation!") != std::string::npos, count == 199);
    }
}

TEST_F(VoronoiPointDiagram, ArcsLeftWithoutAnyToleranceAbortInTheArcStage)
{
    enterPoints({{0.1, 0.9}});
    int32_t last = vdAddPoint(0.9, 0.5);
    // A quarter circle, anticlockwise from (0.9, 0.5) to (0.5, 0.9) about (0.5, 0.5), with radius
    // 0.4. The flag after the two 0.0 arguments below is false here, while the other calls of
    // these functions pass true.
    vdAddArcTo(last, 0.5, 0.9, 0.5, 0.5, 1);
    captureEngineLog();
    EXPECT_THROW(vdComputeWithRestarts(false, true, true, 1, 0, 0, nullptr, 0, true, 0.0, 0.0, false, false, false,
                                       nullptr),
                 vdGeometryAbort);
    // Called to end the capture begun above. The text itself is not looked at, since the exception
    // is all that this test checks.
    capturedEngineLog();
}

TEST_F(VoronoiPointDiagram, ReportCountsTheInputAndFreesEverything)
{
    enterPoints(uniformPoints(123, 61));
    computeDiagram();
    // The capture starts only now, after the computation, so the text searched below is the report
    // alone.
    captureEngineLog();
    vdFreeAndReport();
    const std::string output = capturedEngineLog();
    EXPECT_NE(output.find("\n#(Input Points):                       123\n"), std::string::npos) << output;
    EXPECT_NE(output.find("#(Input Segments):                       0\n"), std::string::npos) << output;
    EXPECT_NE(output.find("\nCPU-time Offsetting (MS):                0.0  (< 10 MS)"), std::string::npos) << output;
    EXPECT_NE(output.find("\n\nTotal CPU-time Consumption (MS):   "), std::string::npos) << output;
    EXPECT_NE(output.find("************************************************************\n"), std::string::npos);
    // The report frees the engine as it goes, so the counts have to be taken from its text. The
    // arrays are expected to be gone afterwards, not just emptied.
    EXPECT_EQ(vdEngine.points.data, nullptr);
    EXPECT_EQ(vdEngine.nodes.data, nullptr);
    EXPECT_EQ(vdEngine.edges.capacity, 0);
}

// ---------------------------------------------------------------- vertices of three points

TEST_F(VoronoiPointDiagram, EveryPermutationOfThreePointsGivesTheSameVertex)
{
    enterPoints({{0.1, 0.2}, {0.73, 0.31}, {0.4, 0.9}});
    // The three points sit in slots 2, 3 and 4. Rounding normally depends on the order of the
    // operands, so equal bits for all six orders mean that the function puts its arguments into an
    // order of its own before computing.
    const vdCircle reference = vdPointTripleVertex(2, 3, 4);
    ASSERT_TRUE(reference.ok);
    const int32_t orders[][3] = {{2, 4, 3}, {3, 2, 4}, {3, 4, 2}, {4, 2, 3}, {4, 3, 2}};
    for (const auto& order : orders) {
        const vdCircle circle = vdPointTripleVertex(order[0], order[1], order[2]);
        EXPECT_EQ(std::memcmp(&circle.x, &reference.x, sizeof circle.x), 0);
        EXPECT_EQ(std::memcmp(&circle.y, &reference.y, sizeof circle.y), 0);
        EXPECT_EQ(std::memcmp(&circle.squaredRadius, &reference.squaredRadius, sizeof circle.squaredRadius), 0);
    }
}

TEST_F(VoronoiPointDiagram, CircumcentreCases)
{
    struct Case {
        // The second case gives the mean of the corners, (4/3, 4/3), since a line has no
        // circumcentre. In the third, two corners are 1e-12 apart, and the answer is halfway
        // between their middle and the far corner: 0.25e-12 + 0.5. Both return a usable position
        // but with ok false.
        const char* name;
        TestPoint a, b, c;
        bool ok;
        TestPoint centre;
    } cases[] = {
        {"RightTriangle", {0, 0}, {2, 0}, {0, 2}, true, {1, 1}},
        {"Collinear", {0, 0}, {1, 1}, {3, 3}, false, {4.0 / 3, 4.0 / 3}},
        {"TwoAlmostTogether", {0, 0}, {1e-12, 0}, {1, 0}, false, {0.5 + 0.25e-12, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const vdCircle circle = vdCircumcentre(c.a.x, c.a.y, c.b.x, c.b.y, c.c.x, c.c.y);
        EXPECT_EQ(circle.ok, c.ok);
        EXPECT_NEAR(circle.x, c.centre.x, 1e-15);
        EXPECT_NEAR(circle.y, c.centre.y, 1e-15);
        // Whatever position was chosen, the squared radius must be measured from it to the first
        // corner, so that the fields of the result agree even when ok is false.
        EXPECT_NEAR(circle.squaredRadius, (c.a.x - circle.x) * (c.a.x - circle.x) + (c.a.y - circle.y) * (c.a.y - circle.y),
                    1e-15);
    }
}

TEST_F(VoronoiPointDiagram, CircumcentreIsAsAccurateAsTheTextbookFormula)
{
    // Against a long-double reference, the engine's centre must be at least
    // as good as the usual double formula relative to one corner, on plain
    // and on thin triangles (whose centres are ill-conditioned for both).
    std::mt19937 random(71);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    double worstEngine = 0.0, worstTextbook = 0.0;
    for (int k = 0; k < 20000; ++k) {
        const double ax = unit(random), ay = unit(random), bx = unit(random), by = unit(random);
        const double t = unit(random);
        // Odd rounds place the third corner anywhere. Even rounds place it on the line between the
        // first two and push it off by less than 1e-4, which makes the triangle very thin and its
        // centre far away.
        const double cx = k % 2 ? unit(random) : ax + t * (bx - ax) + 1e-4 * unit(random);
        const double cy = k % 2 ? unit(random) : ay + t * (by - ay) + 1e-4 * unit(random);
        const vdCircle circle = vdCircumcentre(ax, ay, bx, by, cx, cy);
        if (!circle.ok)
            continue;
        using Long = long double;
        const Long lbx = Long(bx) - ax, lby = Long(by) - ay, lcx = Long(cx) - ax, lcy = Long(cy) - ay;
        // Both formulas are the same here, with the first corner as origin. The differences are
        // already formed in long double, so the reference does not inherit the rounding of the
        // double version below it.
        const Long ld = 2 * (lbx * lcy - lby * lcx);
        const Long lb2 = lbx * lbx + lby * lby, lc2 = lcx * lcx + lcy * lcy;
        const Long ux = ax + (lcy * lb2 - lby * lc2) / ld;
        const Long uy = ay + (lbx * lc2 - lcx * lb2) / ld;
        const double dbx = bx - ax, dby = by - ay, dcx = cx - ax, dcy = cy - ay;
        const double d = 2 * (dbx * dcy - dby * dcx);
        const double b2 = dbx * dbx + dby * dby, c2 = dcx * dcx + dcy * dcy;
        const double textbookX = ax + (dcy * b2 - dby * c2) / d;
        const double textbookY = ay + (dbx * c2 - dcx * b2) / d;
        // Errors are divided by the circumradius, but by no less than 1. A thin triangle may have
        // its centre thousands of units away, and its absolute error would otherwise drown all the
        // others.
        const Long scale = std::max<Long>(1, std::hypot(Long(ax) - ux, Long(ay) - uy));
        worstEngine = std::max<double>(worstEngine, std::hypot(circle.x - ux, circle.y - uy) / scale);
        worstTextbook = std::max<double>(worstTextbook, std::hypot(textbookX - ux, textbookY - uy) / scale);
    }
    // Only the worst errors of the two are compared, over the whole run, and the factor 2 allows
    // for the luck of rounding in a single triangle.
    EXPECT_LE(worstEngine, 2.0 * worstTextbook) << worstEngine << " vs " << worstTextbook;
}

namespace {

// The circumcentre as it was computed before its sides were compared by
// their squares: three roots always taken. The engine must answer exactly as
// this does.
vdCircle circumcentreByRoots(double x0, double y0, double x1, double y1, double x2, double y2)
{
    auto squared = [](double ax, double ay, double bx, double by) {
        return (bx - ax) * (bx - ax) + (by - ay) * (by - ay);
    };
    const double side01 = std::sqrt(squared(x0, y0, x1, y1));
    const double side12 = std::sqrt(squared(x1, y1, x2, y2));
    const double side20 = std::sqrt(squared(x2, y2, x0, y0));
    // Averages the close pair first and then halves the way to the third corner c, so the pair
    // together weighs as much as c alone.
    auto nearlyCoincident = [&](double ax, double ay, double bx, double by, double cx, double cy) {
        const double x = (ax + bx) / 4.0 + cx / 2.0;
        const double y = (ay + by) / 4.0 + cy / 2.0;
        return vdCircle{false, x, y, squared(ax, ay, x, y)};
    };
    if (side01 <= vdZeroTolerance)
        return nearlyCoincident(x0, y0, x1, y1, x2, y2);
    if (side12 <= vdZeroTolerance)
        return nearlyCoincident(x1, y1, x2, y2, x0, y0);
    if (side20 <= vdZeroTolerance)
        return nearlyCoincident(x2, y2, x0, y0, x1, y1);
    double vx, vy, ax, ay, bx, by;
    // The corner v opposite the longest side becomes the origin, which keeps the two difference
    // vectors as short as possible. Ties go to side01, then side12. For (0, 0), (2, 0), (0, 2) the
    // longest is side12, so v is (0, 0).
    if (side01 >= side12 && side01 >= side20) {
        vx = x2, vy = y2, ax = x0, ay = y0, bx = x1, by = y1;
    } else if (side12 >= side20) {
        vx = x0, vy = y0, ax = x1, ay = y1, bx = x2, by = y2;
    } else {
        vx = x1, vy = y1, ax = x2, ay = y2, bx = x0, by = y0;
    }
    double m11 = ax - vx, m12 = ay - vy, m21 = bx - vx, m22 = by - vy;
    // The centre u relative to v satisfies p . u = p . p / 2 for both other corners p. With
    // corners (2, 0) and (0, 2) both right sides are 2, and the solution is u = 1, v = 1.
    double r1 = (m11 * m11 + m12 * m12) / 2.0, r2 = (m21 * m21 + m22 * m22) / 2.0;
    bool singular = true;
    double u = 0.0, v = 0.0;
    const bool firstColumn = std::fabs(m11) > vdPivotTolerance || std::fabs(m21) > vdPivotTolerance;
    const bool secondColumn = std::fabs(m12) > vdPivotTolerance || std::fabs(m22) > vdPivotTolerance;
    if (firstColumn || secondColumn) {
        // If neither entry of the first column is large enough to divide by, the two columns
        // change places. The unknowns then come out in the other order and are put back when u and
        // v are assigned.
        const bool swapped = !firstColumn;
        if (swapped) {
            std::swap(m11, m12);
            std::swap(m21, m22);
        }
        // The larger entry becomes the pivot, which keeps the factor at most 1 in size. Written
        // with a negation, the test also swaps the rows when both entries are equal, and that
        // choice affects the last bits.
        if (!(std::fabs(m11) > std::fabs(m21))) {
            std::swap(m11, m21);
            std::swap(m12, m22);
            std::swap(r1, r2);
        }
        const double factor = m21 / m11;
        const double reduced = m22 - factor * m12;
        // After elimination, what is left of the second row tells whether the corners are in line.
        // If it is too small to divide by, singular stays true and the bisector below is tried
        // instead.
        if (std::fabs(reduced) > vdPivotTolerance) {
            singular = false;
            const double second = (r2 - factor * r1) / reduced;
            const double first = (r1 - m12 * second) / m11;
            u = swapped ? second : first;
            v = swapped ? first : second;
        }
    }
    if (!singular) {
        const double cx = vx + u, cy = vy + v;
        return vdCircle{true, cx, cy, squared(x0, y0, cx, cy)};
    }
    // The centre lies at m + t * n, where m is the middle of the first side and n its unit normal.
    // Setting its distance to corner 2 equal to its distance to corner 0 removes t squared and
    // leaves a linear equation in t.
    const double mx = (x0 + x1) / 2.0, my = (y0 + y1) / 2.0;
    const double nx = -(y1 - y0) / side01, ny = (x1 - x0) / side01;
    const double dx = mx - x2, dy = my - y2;
    const double s = 2.0 * (dx * nx + dy * ny);
    // Half of s is the distance of corner 2 from the line through the other two. When s is about
    // zero the corners are in line, and the mean of the three is returned with ok false.
    if (std::fabs(s) <= vdZeroTolerance) {
        const double cx = (x0 + x1 + x2) / 3.0, cy = (y0 + y1 + y2) / 3.0;
        return vdCircle{false, cx, cy, squared(x0, y0, cx, cy)};
    }
    const double quarter = side01 * side01 / 4.0;
    const double t = (quarter - (dx * dx + dy * dy)) / s;
    return vdCircle{true, mx + t * nx, my + t * ny, t * t + quarter};
}

// Compares ok by value and the doubles by their bytes, so two results that differ only in the sign
// of a zero are not the same.
bool sameBits(const vdCircle& a, const vdCircle& b)
{
    return a.ok == b.ok && std::memcmp(&a.x, &b.x, sizeof a.x) == 0 && std::memcmp(&a.y, &b.y, sizeof a.y) == 0 &&
           std::memcmp(&a.squaredRadius, &b.squaredRadius, sizeof a.squaredRadius) == 0;
}

}  // namespace

TEST_F(VoronoiPointDiagram, RootComparisonsAnswerAsTheRootsDo)
{
    // Squares on both sides of the tolerance's square and of each other,
    // down to neighbouring doubles, where the rounded roots may tie.
    std::mt19937 random(5);
    std::uniform_real_distribution<double> unit(0.5, 2.0);
    std::uniform_int_distribution<int> ulps(-40, 40);
    for (int k = 0; k < 200000; ++k) {
        // Every third value lies between half and twice the squared tolerance, where the first
        // function has to change its answer. The others are spread over some sixty powers of two,
        // from about 2 downwards.
        const double base = k % 3 == 0 ? vdSquaredZeroTolerance * unit(random) : std::ldexp(unit(random), -(k % 60));
        double near = base;
        // Moves up to 40 neighbouring doubles up or down, with the sign of step giving the
        // direction. A step of 0 leaves both values equal, which tests the tie itself.
        for (int step = ulps(random); step != 0; step += step > 0 ? -1 : 1)
            near = std::nextafter(near, step > 0 ? INFINITY : 0.0);
        ASSERT_EQ(vdRootWithinZero(base), std::sqrt(base) <= vdZeroTolerance) << base;
        ASSERT_EQ(vdRootWithinZero(near), std::sqrt(near) <= vdZeroTolerance) << near;
        // Comparing the squares alone would not be enough. The next double above 1 has a root that
        // rounds to exactly 1, so the smaller square's root counts as not below the larger one's,
        // and the shortcut has to say so too.
        ASSERT_EQ(vdRootNotBelow(base, near), std::sqrt(base) >= std::sqrt(near)) << base << " " << near;
        ASSERT_EQ(vdRootNotBelow(near, base), std::sqrt(near) >= std::sqrt(base)) << near << " " << base;
    }
    // Every ordered comparison with a NaN is false, so the rooted form answers false, and the
    // functions must do the same. A shortcut written as a negated comparison would turn these
    // answers round.
    EXPECT_FALSE(vdRootWithinZero(NAN));
    EXPECT_FALSE(vdRootWithinZero(INFINITY));
    EXPECT_FALSE(vdRootNotBelow(NAN, 1.0));
    EXPECT_FALSE(vdRootNotBelow(1.0, NAN));
    EXPECT_FALSE(vdRootNotBelow(1.0, INFINITY));
    EXPECT_TRUE(vdRootNotBelow(INFINITY, INFINITY));
}

TEST_F(VoronoiPointDiagram, CircumcentreAnswersAsTheAlwaysRootedFormulaBitForBit)
{
    std::mt19937 random(97);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> lattice(-4, 4);
    std::uniform_int_distribution<int> ulps(-3, 3);
    // Shifts a value by up to three neighbouring doubles in either direction, enough to break an
    // exact tie between two sides without visibly changing the triangle.
    auto nudge = [&](double value) {
        for (int step = ulps(random); step != 0; step += step > 0 ? -1 : 1)
            value = std::nextafter(value, step > 0 ? INFINITY : -INFINITY);
        return value;
    };
    for (int k = 0; k < 300000; ++k) {
        double p[6];
        // Eight kinds of triangle take turns, so each gets 37500 rounds. They are chosen to reach
        // the different branches: ties for the longest side, close corners, and singular or nearly
        // singular systems.
        switch (k % 8) {
        case 0:  // anywhere in the unit box
            for (double& v : p)
                v = unit(random);
            break;
        case 1:  // lattice points: right and isosceles triangles, equal sides
            // Multiples of 0.125 are exact in binary, so sides meant to be equal are equal to the
            // bit. With only nine values for each coordinate, corners sometimes coincide as well.
            for (double& v : p)
                v = 0.125 * lattice(random);
            break;
        case 2:  // isosceles with the apex nudged: sides equal to a few ulps
        {
            const double cx = unit(random), cy = unit(random), r = unit(random), t = 6.283 * unit(random);
            const double u = 6.283 * unit(random);
            // The first corner is the apex, and the other two lie at the same distance r from it,
            // in directions t and u.
            p[0] = cx, p[1] = cy;
            p[2] = nudge(cx + r * std::cos(t)), p[3] = nudge(cy + r * std::sin(t));
            p[4] = nudge(cx + r * std::cos(u)), p[5] = nudge(cy + r * std::sin(u));
            break;
        }
        case 3:  // two corners about the zero tolerance apart
        {
            const double gap = vdZeroTolerance * (0.5 + unit(random)), t = 6.283 * unit(random);
            p[0] = unit(random), p[1] = unit(random);
            p[2] = p[0] + gap * std::cos(t), p[3] = p[1] + gap * std::sin(t);
            p[4] = unit(random), p[5] = unit(random);
            // Turns the corners by 0, 1 or 2 places in successive rounds of this kind. The close
            // pair thus becomes each of the three sides in turn, and each of the three tolerance
            // checks gets its share.
            std::rotate(p, p + 2 * (k / 8 % 3), p + 6);
            break;
        }
        case 4:  // nearly collinear
        {
            const double t = unit(random);
            p[0] = unit(random), p[1] = unit(random), p[2] = unit(random), p[3] = unit(random);
            // The third corner is a point on the line between the first two, then moved by at most
            // 5e-14 in each direction, so that the singular test may go either way.
            p[4] = p[0] + t * (p[2] - p[0]) + 1e-13 * (unit(random) - 0.5);
            p[5] = p[1] + t * (p[3] - p[1]) + 1e-13 * (unit(random) - 0.5);
            break;
        }
        case 5:  // exactly collinear or coincident
            p[0] = unit(random), p[1] = unit(random), p[2] = p[0] + 0.25, p[3] = p[1];
            // Half of these rounds repeat the first corner exactly. The other half put the three
            // corners 0.25 apart on a horizontal line, with the second in the middle.
            p[4] = k % 16 == 5 ? p[0] : p[0] + 0.5, p[5] = p[1];
            break;
        case 6:  // equilateral, nudged
        {
            const double cx = unit(random), cy = unit(random), r = unit(random), t = 6.283 * unit(random);
            for (int c = 0; c < 3; ++c) {
                p[2 * c] = nudge(cx + r * std::cos(t + 2.0944 * c));
                p[2 * c + 1] = nudge(cy + r * std::sin(t + 2.0944 * c));
            }
            break;
        }
        default:  // tiny triangles
            // The corners differ by less than 1e-9, so their differences have few significant
            // digits and the products in the elimination are tiny.
            for (double& v : p)
                v = 0.5 + 1e-9 * unit(random);
            break;
        }
        const vdCircle expected = circumcentreByRoots(p[0], p[1], p[2], p[3], p[4], p[5]);
        const vdCircle actual = vdCircumcentre(p[0], p[1], p[2], p[3], p[4], p[5]);
        ASSERT_TRUE(sameBits(actual, expected)) << k << ": " << p[0] << " " << p[1] << " " << p[2] << " " << p[3]
                                                << " " << p[4] << " " << p[5];
    }
}

// ---------------------------------------------------------------- bucket grid

TEST_F(VoronoiPointDiagram, GridChecksItsOccupancyOnlyOnLargeInputs)
{
    // The smaller input expects -1, meaning that no occupancy check is set up. The larger expects
    // a limit of 1512, half of its 3024 cells.
    struct Case {
        int points;
        int32_t regridCapacity;
        double cells;
    } cases[] = {{6000, -1, 2.0 * (6000 + 2)}, {6300, 1512, 3024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        freeWholeEngine();
        std::vector<TestPoint> points = uniformPoints(c.points, 81);
        // Input points plus the two leading slots make the count.
        points.resize(c.points - 2);
        enterPoints(points);
        vdComputeBounds();
        vdGridBuild();
        EXPECT_EQ(vdEngine.grid.regridCapacity, c.regridCapacity);
        // Columns and rows are truncated from the square root of the wanted
        // cell count, matched to the box's aspect.
        const double side = std::sqrt(c.cells);
        // The cast drops the fraction, as the engine must too. For a square box the root of 3024
        // is 54.99, giving 54 columns and 54 rows, not 55.
        EXPECT_EQ(vdEngine.grid.columns, static_cast<int32_t>(side * vdEngine.grid.aspect));
        EXPECT_EQ(vdEngine.grid.rows, static_cast<int32_t>(side * vdEngine.grid.inverseAspect));
    }
}

TEST_F(VoronoiPointDiagram, GridNearestAgreesWithBruteForce)
{
    const std::vector<TestPoint> points = uniformPoints(5000, 91);
    enterPoints(points);
    vdComputeBounds();
    vdGridBuild();
    for (int32_t p = 2; p < vdEngine.points.count; ++p) {
        // Inserting a point returns a first candidate, which the search then improves, so the two
        // calls belong together and in this order. The grid then knows only points up to p, which
        // is why the brute force stops before p.
        vdNearestResult result = vdGridInsertPoint(p);
        result = vdGridNearest(p, result);
        // Also the expected answer for the first point, which has no other to find: the search
        // must then return DBL_MAX unchanged.
        double best = DBL_MAX;
        for (int32_t q = 2; q < p; ++q) {
            const double dx = vdEngine.points[q].x - vdEngine.points[p].x;
            const double dy = vdEngine.points[q].y - vdEngine.points[p].y;
            best = std::min(best, dx * dx + dy * dy);
        }
        ASSERT_EQ(result.squaredDistance, best) << p;
    }
}

// ---------------------------------------------------------------- locating a new point

// From any start, the walk over a finished diagram of points ends at a point
// no farther from the query than every point of the diagram: queries at
// sites, between them, on the lattice's co-circular corners and outside the
// box, where a bounding point is the nearest.
TEST_F(VoronoiPointDiagram, WalkFindsTheNearestPointFromAnyStart)
{
    std::vector<TestPoint> points = clusteredPoints(2000, 17);
    // Adds 144 lattice points with a spacing of 40. Four neighbours lie on one circle, so at the
    // middle of a cell four sites are equally near.
    for (const TestPoint& p : gridPoints(12))
        points.push_back({p.x * 40.0, p.y * 40.0});
    points.push_back(points[5]);  // an exact duplicate, skipped by the diagram
    enterPoints(points);
    computeDiagram();
    const vdEngineState& e = vdEngine;
    std::mt19937 random(23);
    std::uniform_real_distribution<double> coordinate(-0.5, 1.5);
    std::uniform_int_distribution<int32_t> anyPoint(0, e.points.count - 1);
    std::vector<TestPoint> queries;
    for (int k = 0; k < 300; ++k)
        queries.push_back({coordinate(random), coordinate(random)});
    // Every seventh input point is itself a query. The distance found there must be exactly zero,
    // even for a skipped duplicate, whose twin sits at the same place.
    for (int32_t k = 2; k < e.points.count - 2; k += 7)
        queries.push_back({e.points[k].x, e.points[k].y});
    // The extra 20 is half the spacing, which puts these queries at the middle of the cells. They
    // are converted to engine units by hand, because the walk takes engine coordinates.
    for (const TestPoint& p : gridPoints(12))  // lattice corners and cell centres, in engine units
        queries.push_back({(p.x * 40.0 + 20.0 - e.offsetX) * e.scale, (p.y * 40.0 + 20.0 - e.offsetY) * e.scale});
    for (const TestPoint& q : queries) {
        double best = DBL_MAX;
        // Covers all slots, including the bounding points at both ends, since these own regions
        // too and can be the nearest for queries outside the box. Duplicates have no region and
        // could not be the end of a walk.
        for (int32_t k = 0; k < e.points.count; ++k) {
            if (e.points[k].duplicate)
                continue;
            const double dx = e.points[k].x - q.x, dy = e.points[k].y - q.y;
            best = std::min(best, dx * dx + dy * dy);
        }
        int32_t start = anyPoint(random);
        // A walk must begin at a point that has a region, so a duplicate is drawn again. There is
        // one duplicate here, so the loop ends quickly.
        while (e.points[start].duplicate)
            start = anyPoint(random);
        // Starts from the first input point, from bounding points at the front and the back, and
        // from a random one, so that long and short walks are both covered.
        for (const int32_t from : {int32_t{2}, int32_t{0}, e.points.count - 1, start}) {
            const vdNearestResult found = vdWalkToNearestPoint(from, q.x, q.y);
            ASSERT_GE(found.point, 0);
            const double dx = e.points[found.point].x - q.x, dy = e.points[found.point].y - q.y;
            ASSERT_EQ(found.squaredDistance, dx * dx + dy * dy);
            // Compares distances, not point numbers. Where several sites are equally near, the
            // walk may end at any of them, and which one can depend on the start.
            ASSERT_EQ(found.squaredDistance, best) << "from " << from << " to (" << q.x << ", " << q.y << ")";
        }
    }
}

// Points beside segments go in random order, so they keep the bucket grid,
// and clustered ones its hand-over to the nearest-point tree.
TEST_F(VoronoiPointDiagram, ClusteredPointsBesideSegmentsGoThroughTheNearestPointTree)
{
    // The same points as the Clustered8000 case, where the tree is not used. The rectangle added
    // below is what makes the difference.
    enterPoints(clusteredPoints(8000, 4));
    int32_t last = vdAddPoint(-500.0, -500.0);
    // The first corner's index is kept before the next calls, since each vdAddSegmentTo moves last
    // on to the new end point. Closing then joins the last corner to this one without adding a
    // point, and the rectangle surrounds all the cluster centres.
    const int32_t first = last;
    vdAddSegmentTo(last, 1500.0, -500.0);
    vdAddSegmentTo(last, 1500.0, 1500.0);
    vdAddSegmentTo(last, -500.0, 1500.0);
    vdCloseSegment(last, first);
    const std::string output = computeDiagram();
    EXPECT_EQ(output.find("restart"), std::string::npos) << output;
    EXPECT_TRUE(vdEngine.nearTree.used);
    const vdValidationReport report = vdValidateDiagram();
    EXPECT_TRUE(report.ok) << describe(report);
}

// ---------------------------------------------------------------- the validator itself

TEST_F(VoronoiPointDiagram, ValidatorNamesTheBrokenInvariant)
{
    // Each case damages a valid diagram in one way and names the start of the first problem
    // expected. The functions capture nothing, so they fit a plain function pointer and work on
    // the global engine.
    struct Case {
        const char* name;
        void (*breakIt)();
        const char* invariant;
    } cases[] = {
        {"MovedNode", [] { vdEngine.nodes[40].x += 1e-3; }, "equidistance"},
        {"WrongLink",
         [] {
             vdEdge& edge = vdEngine.edges[30];
             std::swap(edge.startCcw, edge.startCw);
         },
         "links"},
        {"WrongSite", [] { vdEngine.edges[30].leftSite = vdEngine.edges[30].rightSite; }, "faces"},
        {"LeakedNode", [] { vdNewNode(0.5, 0.5, 0.0); }, "degree"},
        // Far enough to cross other edges; the distances are not checked here.
        {"NodeAcrossItsNeighbours", [] { vdEngine.nodes[40].x += 0.25; }, "no crossing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freeWholeEngine();
        vdSetFarBound();
        enterPoints(uniformPoints(200, 101));
        computeDiagram();
        // Proves that the diagram is valid before the damage, so the failure below can only come
        // from breakIt.
        ASSERT_TRUE(vdValidateDiagram(strictPointOptions()).ok);
        c.breakIt();
        vdValidationOptions options = strictPointOptions();
        if (std::string(c.invariant) == "no crossing") {
            // The moved node also breaks the equal distances and the empty circles, and either
            // would be reported before the crossing. With those two checks loosened, the crossing
            // becomes the first problem.
            options.distanceTolerance = 1e9;
            options.checkEmptyCircles = false;
        }
        const vdValidationReport report = vdValidateDiagram(options);
        EXPECT_FALSE(report.ok);
        ASSERT_FALSE(report.problems.empty());
        // Searching backwards from position 0 can only match at the very start, so this tests for
        // a prefix and leaves the details after it free.
        EXPECT_EQ(report.problems.front().rfind(c.invariant, 0), 0u) << report.problems.front();
    }
}

// The crossing search against every pair of edges: nodes of a point diagram
// moved by random amounts, from far below to far above the spacing of the
// points, so that some moves fold the diagram and others do not. Edges to the
// far nodes are drawn as the validator draws them, 16 units long.
TEST_F(VoronoiPointDiagram, CrossingSearchAgreesWithTestingEveryPair)
{
    struct Line {
        double x0, y0, x1, y1;
    };
    // Rebuilds the drawn edges independently of the validator, after the nodes have been moved.
    // Deleted edges are left out, and so are those with both ends far away, which have no near end
    // to draw from.
    auto lines = [] {
        const vdEngineState& e = vdEngine;
        auto far = [](const vdNode& n) { return std::fabs(n.x) > 1e100 || std::fabs(n.y) > 1e100; };
        auto end = [&](const vdNode& n, const vdNode& other, double& x, double& y) {
            x = n.x;
            y = n.y;
            if (far(n)) {
                // Keeps the direction from the near end but cuts the length to 16. With
                // coordinates beyond 1e100, the products in the crossing test would lose all
                // detail or overflow.
                const double length = std::hypot(n.x - other.x, n.y - other.y);
                x = other.x + (n.x - other.x) / length * 16.0;
                y = other.y + (n.y - other.y) / length * 16.0;
            }
        };
        std::vector<Line> result;
        for (int32_t i = 0; i < e.edges.count; ++i) {
            const vdEdge& edge = e.edges[i];
            const vdNode& a = e.nodes[edge.startNode];
            const vdNode& b = e.nodes[edge.endNode];
            if (edge.deleted || (far(a) && far(b)))
                continue;
            Line line{};
            end(a, b, line.x0, line.y0);
            end(b, a, line.x1, line.y1);
            result.push_back(line);
        }
        return result;
    };
    // Depth of a proper crossing: how far the shallower of the four ends
    // lies across the other line; 0 when the two do not cross.
    auto depth = [](const Line& p, const Line& q) {
        // The signed distance of a point from the line through l, positive on the left of its
        // direction.
        auto off = [](const Line& l, double x, double y) {
            const double dx = l.x1 - l.x0, dy = l.y1 - l.y0;
            return (dx * (y - l.y0) - dy * (x - l.x0)) / std::hypot(dx, dy);
        };
        const double a = off(p, q.x0, q.y0), b = off(p, q.x1, q.y1);
        const double c = off(q, p.x0, p.y0), d = off(q, p.x1, p.y1);
        // A product that is not negative means both ends lie on the same side, or one of them on
        // the line. Edges that share a node touch there, so they give zero or at most a depth of
        // rounding size.
        if (a * b >= 0 || c * d >= 0)
            return 0.0;
        return std::min({std::fabs(a), std::fabs(b), std::fabs(c), std::fabs(d)});
    };
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int folded = 0, unfolded = 0;
    for (int trial = 0; trial < 60; ++trial) {
        freeWholeEngine();
        vdSetFarBound();
        enterPoints(uniformPoints(60, 200 + trial));
        computeDiagram();
        for (int moves = 0; moves < 3; ++moves) {
            // The index starts at 4, so the first four nodes are never moved. As unit stays below
            // 1, the result stays below the node count.
            vdNode& node = vdEngine.nodes[4 + static_cast<int32_t>(unit(random) * (vdEngine.nodes.count - 4))];
            if (std::fabs(node.x) > 1e100 || std::fabs(node.y) > 1e100)
                continue;
            // The reach runs from 0.0001 to about 0.32 on a logarithmic scale, so gentle moves are
            // as common as violent ones. That is what gives both kinds of outcome their share of
            // the trials.
            const double reach = std::pow(10.0, -4.0 + 3.5 * unit(random));
            node.x += reach * (2 * unit(random) - 1);
            node.y += reach * (2 * unit(random) - 1);
        }
        const std::vector<Line> all = lines();
        double deepest = 0.0;
        // Tests each pair once, which is slow but has no search structure that could miss a
        // crossing. The deepest one decides what the validator should find.
        for (size_t i = 0; i < all.size(); ++i)
            for (size_t j = i + 1; j < all.size(); ++j)
                deepest = std::max(deepest, depth(all[i], all[j]));
        // Crossings near the search's own tolerance may go either way.
        if (deepest > 1e-9 && deepest < 1e-5)
            continue;
        vdValidationOptions options;
        // A moved node is no longer equally far from its sites. Without this huge tolerance, that
        // would be the first problem reported and would hide the crossing.
        options.distanceTolerance = 1e9;
        const vdValidationReport report = vdValidateDiagram(options);
        // The list of problems is read only when the report is not ok, because an empty list has
        // no first entry.
        const bool found = !report.ok && report.problems.front().rfind("no crossing", 0) == 0;
        EXPECT_EQ(found, deepest >= 1e-5) << "trial " << trial << ", deepest crossing " << deepest << ": "
                                          << describe(report);
        (deepest >= 1e-5 ? folded : unfolded) += 1;
    }
    // Both verdicts occur.
    EXPECT_GT(folded, 5);
    EXPECT_GT(unfolded, 5);
}

// ---------------------------------------------------------------- diagram file

TEST_F(VoronoiPointDiagram, DiagramFileListsRegionsAndDelaunayTriangles)
{
    enterPoints({{0, 0}, {2, 0}, {1, 1.5}, {1, -1.5}});
    const std::string path = testing::TempDir() + "/voronoi_diagram.txt";
    captureEngineLog();
    vdResetRestarts();
    // Differs from the plain calls in its last three arguments: both flags are true and a path is
    // given, which together have the diagram written to the file.
    vdComputeWithRestarts(false, true, true, 1, 0, 0, nullptr, 0, true, 0.0, 0.0, true, true, true, path.c_str());
    capturedEngineLog();
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    const std::string contents = text.str();
    // The file must begin with the number of points and then the points in the order and units of
    // the input. The diagram's own random order and scaling must not show.
    EXPECT_EQ(contents.rfind("4\n0.000000 0.000000\n2.000000 0.000000\n1.000000 1.500000\n1.000000 -1.500000\n", 0),
              0u)
        << contents;
    for (int k = 0; k < 4; ++k)
        EXPECT_NE(contents.find("\nVoronoi polygon of pnt " + std::to_string(k) + ":\n"), std::string::npos);
    const size_t triangles = contents.find("\nDelaunay triangles:\n");
    ASSERT_NE(triangles, std::string::npos);
    // The heading with its two line breaks is 21 characters long, so the stream starts at the
    // first triangle's numbers.
    std::istringstream rest(contents.substr(triangles + 21));
    // Sets of sets make the comparison independent of the order of the triangles and of the
    // corners in each. The circle through points 0, 1 and 2 has radius 13/12, while point 3 is
    // 23/12 from its centre.
    std::set<std::set<int>> found;
    int a, b, c;
    while (rest >> a >> b >> c)
        found.insert({a, b, c});
    // Point 3 lies outside the circle of 0, 1, 2 (centre (1, 5/12)): the
    // shorter diagonal 0-1 is the shared side.
    EXPECT_EQ(found, (std::set<std::set<int>>{{0, 1, 2}, {0, 1, 3}}));
}

// ---------------------------------------------------------------- restarts from repairs

TEST_F(VoronoiPointDiagram, CrossingSegmentsRestartSplitAtTheirCrossing)
{
    vdResetInput();
    // The lines y = 0.6 x and y = 7 - 2/3 x cross near (5.53, 3.32), inside both segments. The
    // engine has to split both there and start again, which turns two segments into four.
    int32_t last = vdAddPoint(0.0, 0.0);
    vdAddSegmentTo(last, 10.0, 6.0);
    last = vdAddPoint(0.0, 7.0);
    vdAddSegmentTo(last, 9.0, 1.0);
    const std::string output = computeDiagram();
    EXPECT_NE(output.find("the seg 0 and the seg 1 intersect!"), std::string::npos) << output;
    EXPECT_NE(output.find("restart # 1 of VD computation!"), std::string::npos) << output;
    ASSERT_EQ(vdEngine.segments.count, 4);
    // The four pieces meet at one new point, which lies on both input lines.
    std::map<int32_t, int> uses;
    for (int32_t s = 0; s < 4; ++s) {
        // Counts how many segment ends use each point. The four outer ends are used once each, and
        // the crossing four times, once by each piece.
        ++uses[vdEngine.segments[s].start];
        ++uses[vdEngine.segments[s].end];
    }
    int32_t crossing = -1;
    for (const auto& [point, count] : uses)
        if (count == 4)
            crossing = point;
    ASSERT_GE(crossing, 0);
    // Undoes the engine's scaling by dividing by the scale and adding the offset, so that the
    // point can be checked against the two lines as they were entered.
    const double x = vdEngine.points[crossing].x / vdEngine.scale + vdEngine.offsetX;
    const double y = vdEngine.points[crossing].y / vdEngine.scale + vdEngine.offsetY;
    EXPECT_NEAR(y, 0.6 * x, 1e-9);
    EXPECT_NEAR(y, 7.0 - 6.0 / 9.0 * x, 1e-9);
    const vdValidationReport report = vdValidateDiagram();
    EXPECT_TRUE(report.ok) << describe(report);
}
