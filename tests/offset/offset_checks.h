#pragma once
// Drawings and one checker for their offsets, judged without the engine:
// every point of the result lies at the distance from the source, Clipper's round offset of the same input lies on ours and ours on it,
// both have as many contours, every contour of a closed source is closed and
// none is of no width.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/bezier_span.h"
#include "offset/contour_group_offset.h"
#include "offset/offset_tolerances.h"
#include "tests/offset/offset_test_support.h"

namespace offset_test {

// Makes the drawing anew for each offset (the entry reorients its copy only,
// but a fresh group keeps every case alone).
using DrawingMaker = std::function<std::unique_ptr<vdContourGroup>()>;

struct OffsetCheck {
    double distance = 0.0;
    bool keepArcs = true;
    // Clipper's offset is taken of this drawing (the same one unless stacked
    // copies must count once) at this distance (the same one unless a tie
    // must fall the way the offset takes it: a hair further out).
    DrawingMaker reference;
    double referenceDistance = 0.0;
    bool compareCount = true;
    bool openSource = false;  // Clipper rounds the ends of open paths
    // How far the two may lie apart: Clipper's arcs and the comparison's
    // flattening, or more where Clipper's distance lies further out at a
    // tie (two curves that touched there part by the root of that margin).
    double allowed = 0.005;
};

// An anticlockwise (or clockwise) circle of `pieces` equal arcs from the
// angle `startRad`.
inline std::unique_ptr<vdContour> circleFrom(double cx, double cy, double radius, int pieces, double startRad,
                                      bool anticlockwise = true)
{
    auto contour = std::make_unique<vdContour>(-1, 0.001);
    const double step = (anticlockwise ? 2.0 : -2.0) * M_PI / pieces;
    auto at = [&](int k) {
        return gePoint2{cx + radius * std::cos(startRad + k * step), cy + radius * std::sin(startRad + k * step)};
    };
    contour->MoveTo2D(at(0));
    for (int k = 1; k <= pieces; ++k)
        contour->ArcTo2D(at(k), std::tan(step / 4.0));
    return contour;
}

inline std::unique_ptr<vdContourGroup> drawing(std::vector<std::unique_ptr<vdContour>> contours)
{
    return groupOf(std::move(contours));
}

inline std::vector<std::unique_ptr<vdContour>> listOf(std::unique_ptr<vdContour> a, std::unique_ptr<vdContour> b = nullptr,
                                               std::unique_ptr<vdContour> c = nullptr,
                                               std::unique_ptr<vdContour> d = nullptr)
{
    std::vector<std::unique_ptr<vdContour>> list;
    for (auto* contour : {&a, &b, &c, &d})
        if (*contour)
            list.push_back(std::move(*contour));
    return list;
}

// A plate 80 x 40 with a half-circle end of radius 20 about (80, 20), a hole
// of radius 2 concentric with the end (18 from it: offset inward by 9 the
// two arcs' offsets meet along their whole length), a hole of radius 4 and
// a slot 6 wide with round ends.
inline std::unique_ptr<vdContourGroup> bracket()
{
    auto outline = std::make_unique<vdContour>(-1, 0.001);
    outline->MoveTo2D({0, 0});
    outline->LineTo2D({80, 0});
    outline->ArcTo2D({80, 40}, 1.0);
    outline->LineTo2D({0, 40});
    outline->LineTo2D({0, 0});
    auto slot = std::make_unique<vdContour>(-1, 0.001);
    slot->MoveTo2D({35, 17});
    slot->LineTo2D({55, 17});
    slot->ArcTo2D({55, 23}, 1.0);
    slot->LineTo2D({35, 23});
    slot->ArcTo2D({35, 17}, 1.0);
    return groupOf(listOf(std::move(outline), circleFrom(80, 20, 2, 2, 0), circleFrom(20, 20, 4, 2, 0),
                          std::move(slot)));
}

// Fine flattening of the comparison; with arcs flattened Clipper gets the
// engine's own feed (the same input), with arcs kept the true curves.
inline constexpr double kCheckFlattening = 0.0005;

inline void expectOffsetHolds(const DrawingMaker& make, const OffsetCheck& check)
{
    freeWholeEngine();
    auto source = make();
    auto result = CreateOffset(*source, check.distance, 0.0, 1, check.keepArcs, false, false, nullptr, nullptr);
    auto referenceSource = check.reference ? check.reference() : make();
    // Beziers are fed as chords whether arcs are kept or not.
    bool curves = false;
    for (vdContour* contour : source->GetContours())
        for (const vdSpan* span : contour->GetSpans())
            curves = curves || dynamic_cast<const vdBezierSpan*>(span) != nullptr;
    const bool chords = !check.keepArcs || curves;
    const double feed = chords ? vdFeedFlatteningMm : kCheckFlattening;
    const auto referencePaths = flattenGroup(*referenceSource, feed);
    const double referenceDistance = check.referenceDistance != 0.0 ? check.referenceDistance : check.distance;
    const auto reference = check.openSource ? clipperOpenOffset(referencePaths, referenceDistance, kCheckFlattening)
                                            : clipperOffset(referencePaths, referenceDistance, kCheckFlattening);
    if (!result) {
        EXPECT_TRUE(reference.empty()) << "no offset where Clipper has " << reference.size() << " contour(s)";
        return;
    }
    if (check.compareCount) {
        EXPECT_EQ(result->GetCount(), static_cast<int>(reference.size()));
    }
    // Exact distances: arcs kept are the true arcs; arcs fed as chords lie
    // within the feed's flattening of them.
    const double within = chords ? vdFeedFlatteningMm + 0.002 : 0.002;
    const auto ours = flattenGroup(*result, kCheckFlattening);
    // The source's curves (arcs, Beziers) at a tenth of the allowance.
    const EdgeIndex exactSource(flattenGroup(*source, 0.0002), 1.0);
    double worst = 0.0;
    gePoint2 worstAt;
    for (const gePoint2& p : samples(ours, 0.05)) {
        const double error = std::fabs(exactSource.nearest(p) - std::fabs(check.distance));
        if (error > worst) {
            worst = error;
            worstAt = p;
        }
    }
    EXPECT_LT(worst, within) << "at " << worstAt.x << ", " << worstAt.y;
    if (!reference.empty()) {
        const FarthestSample toReference = directedHausdorff(ours, reference, 0.05);
        const FarthestSample fromReference = directedHausdorff(reference, ours, 0.05);
        // Chords of the feed and of the comparison may differ by the feed's flattening.
        const double allowed = check.allowed + (chords ? vdFeedFlatteningMm : 0.0);
        EXPECT_LT(toReference.distance, allowed) << "ours at " << toReference.where.x << ", " << toReference.where.y;
        EXPECT_LT(fromReference.distance, allowed)
            << "Clipper's at " << fromReference.where.x << ", " << fromReference.where.y;
    }
    for (vdContour* contour : result->GetContours()) {
        if (check.openSource || !contour->IsEmpty()) {
            EXPECT_TRUE(contour->IsClosed());
            // Mean width: twice the area over the length.
            EXPECT_GT(2.0 * contour->GetAbsoluteArea() / contour->GetLength(), vdSliverWidthShare * 0.05)
                << "a contour of no width, " << contour->GetLength() << " long";
        }
    }
}

inline std::string checkName(const OffsetCheck& check)
{
    return "distance " + std::to_string(check.distance) + (check.keepArcs ? ", arcs kept" : ", arcs as chords");
}

}  // namespace offset_test
