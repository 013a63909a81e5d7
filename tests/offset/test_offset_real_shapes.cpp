// Offsets of real shapes against Clipper's offset of the same input
// flattened finely: text outlines of a TrueType font, a DXF-like plate with
// arcs and tiny segments, and a traced staircase. Offsets must lie within
// tolerance of Clipper's (symmetric Hausdorff distance) and be free of
// self-intersections. Distances stay clear of the half widths of necks and
// slots, where the two sides' different flattenings decide whether a thin
// neck still joins (a slot exactly twice the distance wide is tested with the
// offset creator).

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/arc_span.h"
#include "core/contour.h"
#include "core/contour_group.h"
#include "offset/contour_group_offset.h"
#include "tests/offset/offset_test_support.h"
#include "tests/offset/real_shapes.h"

using namespace offset_test;

namespace {

// Flattening of the comparison, Clipper's arc tolerance and sample spacing (mm).
constexpr double kCompareFlattening = 0.002;
constexpr double kClipperArcTolerance = 0.002;
// The offset entry works at a tolerance of 0.05 mm (pieces that meet within it
// are joined at their midpoint) and feeds the engine curves flattened at
// 0.01 mm; the comparison flattens both sides at 0.002 mm.
constexpr double kAllowedDistance = 0.05 + 0.01 + 2 * kCompareFlattening;

struct RealShapeCase {
    std::string name;
    std::unique_ptr<vdContourGroup> (*make)();
    std::vector<double> distances;
    double sampleStep;
};

void PrintTo(const RealShapeCase& c, std::ostream* os)
{
    *os << c.name;
}

std::unique_ptr<vdContourGroup> textSample()
{
    return real_shapes::textGroup("Ag8%&@e", 0.01, 22.0);
}

class RealShapeOffsets : public OffsetTest, public testing::WithParamInterface<RealShapeCase> {};

}  // namespace

TEST_P(RealShapeOffsets, LieAtTheirDistanceWithoutSelfIntersections)
{
    const RealShapeCase& c = GetParam();
    for (double d : c.distances) {
        for (bool keepArcs : {false, true}) {
            SCOPED_TRACE("distance " + std::to_string(d) + (keepArcs ? ", arcs kept" : ""));
            freeWholeEngine();
            auto group = c.make();
            auto result = CreateOffset(*group, d, 0.0, 1, keepArcs, false, false, nullptr, nullptr);
            ASSERT_NE(result, nullptr);
            const auto ours = flattenGroup(*result, kCompareFlattening);
            const auto reference = clipperOffset(flattenGroup(*group, kCompareFlattening), d, kClipperArcTolerance);
            ASSERT_FALSE(reference.empty());
            const FarthestSample oursToReference = directedHausdorff(ours, reference, c.sampleStep);
            const FarthestSample referenceToOurs = directedHausdorff(reference, ours, c.sampleStep);
            EXPECT_LT(oursToReference.distance, kAllowedDistance)
                << "at " << oursToReference.where.x << ", " << oursToReference.where.y;
            EXPECT_LT(referenceToOurs.distance, kAllowedDistance)
                << "at " << referenceToOurs.where.x << ", " << referenceToOurs.where.y;
            EXPECT_EQ(firstCrossing(ours), "");
            for (vdContour* contour : result->GetContours())
                EXPECT_TRUE(contour->IsClosed());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, RealShapeOffsets,
    testing::Values(RealShapeCase{"Text", &textSample, {-0.25, -0.6, 0.3, 1.5}, 0.05},
                    RealShapeCase{"DxfPlate", &real_shapes::dxfPlate, {-0.5, -3.0, -9.0, 2.0, 5.0}, 0.2},
                    RealShapeCase{"TracedStaircase",
                              [] { return real_shapes::tracedStaircase(); },
                              {-0.1, -0.6, -2.2, 0.1, 1.0},
                              0.05}),
    [](const testing::TestParamInfo<RealShapeCase>& info) { return info.param.name; });

// With arcs kept, arcs come out as arcs: every arc of the offset is
// concentric with an input arc or turns about an input corner.
TEST_F(OffsetTest, KeptArcsComeOutAsArcsAboutTheirCentres)
{
    for (double d : {-2.0, 2.0}) {
        SCOPED_TRACE("distance " + std::to_string(d));
        freeWholeEngine();
        auto group = real_shapes::dxfPlate();
        std::vector<gePoint2> centres;
        for (vdContour* contour : group->GetContours()) {
            for (vdSpan* span : contour->GetSpans()) {
                if (auto* arc = dynamic_cast<vdArcSpan*>(span)) {
                    gePoint2 centre;
                    arc->GetCentre(centre);
                    centres.push_back(centre);
                }
                centres.push_back(span->start.XY());
            }
        }
        auto result = CreateOffset(*group, d, 0.0, 1, true, false, false, nullptr, nullptr);
        ASSERT_NE(result, nullptr);
        int arcs = 0;
        double longest = 0.0;
        for (vdContour* contour : result->GetContours()) {
            for (vdSpan* span : contour->GetSpans()) {
                auto* arc = dynamic_cast<vdArcSpan*>(span);
                if (arc == nullptr)
                    continue;
                ++arcs;
                gePoint2 centre;
                const double radius = arc->GetCentre(centre);
                double nearest = INFINITY;
                for (const gePoint2& c : centres)
                    nearest = std::min(nearest, std::hypot(c.x - centre.x, c.y - centre.y));
                EXPECT_LT(nearest, 1e-3) << "arc about " << centre.x << ", " << centre.y;
                longest = std::max(longest, arc->GetLength(0.001) / std::max(radius, 1e-9));
            }
        }
        // The outline's corners, the circle, the slot ends: whole arcs, not chains of tiny ones.
        EXPECT_GE(arcs, 8);
        EXPECT_GT(longest, 1.0);
    }
}
