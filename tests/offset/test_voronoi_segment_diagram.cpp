#include <cmath>
#include <functional>
#include <random>
#include <string>

#include "offset/voronoi_edge_data.h"
#include "offset/voronoi_engine.h"
#include "offset/voronoi_validator.h"
#include "voronoi_diagram_builder.h"
#include "voronoi_test_shapes.h"
#include "voronoi_test_support.h"

using namespace vdtest;

namespace {

bool isFar(const vdNode& node)
{
    return std::fabs(node.x) > 1e100 || std::fabs(node.y) > 1e100;
}

// Every live node's clearance is the distance to the nearest input site
// (nodes made by fallbacks at a looser tolerance). Returns the nodes checked.
int expectNodesAtNearestDistance(double tolerance, double fallbackTolerance, int limit = 4000)
{
    const vdEngineState& e = vdEngine;
    std::vector<uint8_t> fallback(e.nodes.count, 0);
    for (int32_t k = 0; k < e.fallbackNodes.count; ++k)
        if (e.fallbackNodes[k] >= 0 && e.fallbackNodes[k] < e.nodes.count)
            fallback[e.fallbackNodes[k]] = 1;
    const int32_t stride = std::max<int32_t>(1, e.nodes.count / limit);
    int checked = 0;
    for (int32_t n = 0; n < e.nodes.count; n += stride) {
        const vdNode& node = e.nodes[n];
        if (node.status == vdNodeRemoved || node.incidentEdge < 0 || isFar(node))
            continue;
        const double allowed = fallback[n] ? fallbackTolerance : tolerance;
        EXPECT_NEAR(node.radius, nearestSiteDistance(node.x, node.y), allowed * (1 + node.radius))
            << "node " << n;
        ++checked;
    }
    return checked;
}

// Points along every edge at clearances between its end clearances are that
// far from the edge's two sites and from no site closer (brute force).
void expectEdgeClearances(double tolerance, int limit = 1500)
{
    const vdEngineState& e = vdEngine;
    const int32_t stride = std::max<int32_t>(1, e.edges.count / limit);
    int checked = 0;
    for (int32_t edge = 4; edge < e.edges.count; edge += stride) {
        const vdEdge record = e.edges[edge];
        if (record.deleted || record.leftSite < 0 || record.rightSite < 0)
            continue;
        const vdNode& start = e.nodes[record.startNode];
        const vdNode& end = e.nodes[record.endNode];
        if (isFar(start) || isFar(end) || std::fabs(start.radius - end.radius) <= 1e-9)
            continue;
        // The bounding points are not input: skip edges next to them.
        auto bounding = [&](int32_t site, int32_t kind) {
            return kind == vdSitePoint && (site < 2 || site >= e.points.count - 2);
        };
        if (bounding(record.leftSite, record.leftKind) || bounding(record.rightSite, record.rightKind))
            continue;
        const bool leftSegment = record.leftKind == vdSiteSegment;
        const bool rightSegment = record.rightKind == vdSiteSegment;
        std::function<void(double, double&, double&)> pointAt;
        if (leftSegment && rightSegment) {
            pointAt = [&](double r, double& x, double& y) { vdLineBisectorPoint(edge, r, x, y); };
        } else if (leftSegment || rightSegment) {
            const int32_t segment = leftSegment ? record.leftSite : record.rightSite;
            const int32_t point = leftSegment ? record.rightSite : record.leftSite;
            const vdSegmentSite& s = e.segments[segment];
            if (s.start == point || s.end == point)
                pointAt = [&](double r, double& x, double& y) { vdLineBisectorPoint(edge, r, x, y); };
            else
                pointAt = [&, segment](double r, double& x, double& y) { vdParabolaPoint(edge, segment, r, x, y); };
        } else {
            pointAt = [&](double r, double& x, double& y) { vdPointBisectorPoint(edge, r, x, y); };
        }
        // The point bisector measures from its lower node by sqrt(r0^2 - m),
        // which turns the rounding of r0^2 - m near the points' midpoint into
        // errors of the order of the square root of the machine epsilon.
        const double allowed = leftSegment || rightSegment ? tolerance : std::fmax(tolerance, 3e-8);
        for (int k = 1; k < 4; ++k) {
            const double r = start.radius + (end.radius - start.radius) * k / 4.0;
            double x = 0, y = 0;
            pointAt(r, x, y);
            EXPECT_NEAR(nearestSiteDistance(x, y), r, allowed * (1 + r))
                << "edge " << edge << " r " << r << " sites " << record.leftSite << "/" << record.leftKind << " "
                << record.rightSite << "/" << record.rightKind << " nodes (" << start.x << "," << start.y << ","
                << start.radius << ") (" << end.x << "," << end.y << "," << end.radius << ")";
        }
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

struct ShapeCase {
    const char* name;
    std::function<DiagramInput()> make;
};

class SegmentDiagramShapes : public VoronoiTest, public testing::WithParamInterface<ShapeCase> {};

TEST_P(SegmentDiagramShapes, GiveValidDiagramsWhoseClearancesMatchBruteForce)
{
    enterInput(GetParam().make());
    const std::string log = computeSegmentDiagram(false);
    vdValidationOptions options;
    const vdValidationReport report = vdValidateDiagram(options);
    EXPECT_TRUE(report.ok) << describe(report) << log;
    std::cout << GetParam().name << ": " << describe(report) << ", fallback nodes "
              << vdEngine.fallbackNodes.count << ", restarts " << vdEngine.restartCount << "\n";
    EXPECT_GT(expectNodesAtNearestDistance(1e-9, 1e-5), 0);
    ASSERT_FALSE(vdRadiiSquared());
    expectEdgeClearances(1e-9);
}

DiagramInput closedOnly(std::vector<Polyline> loops)
{
    DiagramInput input;
    input.closed = std::move(loops);
    return input;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, SegmentDiagramShapes,
    testing::Values(
        ShapeCase{"Triangle", [] { return closedOnly({{{0, 0}, {1, 0.1}, {0.3, 0.9}}}); }},
        ShapeCase{"Square", [] { return closedOnly({rectangle(0, 0, 1, 1)}); }},
        ShapeCase{"LShape", [] { return closedOnly({{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}}); }},
        ShapeCase{"SquareWithIsland",
                  [] { return closedOnly({rectangle(0, 0, 10, 10), reversed(rectangle(3, 4, 6, 7))}); }},
        ShapeCase{"RandomStar40", [] { return closedOnly({randomStarPolygon(40, 5)}); }},
        ShapeCase{"RandomStar500", [] { return closedOnly({randomStarPolygon(500, 6)}); }},
        ShapeCase{"StarWithIslands",
                  [] {
                      return closedOnly({rectangle(-1, -1, 2, 2), reversed(randomStarPolygon(30, 7, 0.5, 0.5, 0.4)),
                                         reversed(rectangle(1.2, 1.2, 1.8, 1.5))});
                  }},
        ShapeCase{"DisjointSegments",
                  [] {
                      DiagramInput input;
                      input.open = disjointSegments(12, 8);
                      return input;
                  }},
        ShapeCase{"Fan",
                  [] {
                      DiagramInput input;
                      input.open = fan(24, 0.5, 0.5, 0.4);
                      return input;
                  }},
        ShapeCase{"Sliver", [] { return closedOnly({{{0, 0}, {1, 0}, {0.5, 1e-6}}}); }},
        ShapeCase{"TenDegreeNotch", [] { return closedOnly({notchedSquare(10)}); }},
        ShapeCase{"Staircase200", [] { return closedOnly({staircase(200, 0.01)}); }},
        ShapeCase{"CollinearRectangles",
                  [] {
                      return closedOnly({rectangle(0, 0, 1, 1), rectangle(2, 0, 3, 1), rectangle(4, 0, 5, 1),
                                         rectangle(0, 2, 5, 3)});
                  }},
        ShapeCase{"PointsAndSegments",
                  [] {
                      DiagramInput input;
                      input.closed = {rectangle(0, 0, 1, 1)};
                      input.points = {{0.3, 0.3}, {0.7, 0.6}, {2, 2}, {0.5, 0.9}};
                      return input;
                  }}),
    [](const testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });

}  // namespace
