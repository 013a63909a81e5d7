#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <random>
#include <string>

#include "offset/raster_filler.h"
#include "offset/raster_span.h"
#include "offset/raster_pocket_region.h"
#include "offset/raster_test_support.h"
#include "support/recording_message_service.h"

using namespace raster_test;
using contour_shapes::polyline;
using contour_shapes::rectangle;

namespace {

// Clipper's integer rounding, with room: result points may stand this far
// from where exact arithmetic puts them.
constexpr double kSlack = 1e-5;

std::unique_ptr<vdContour> clockwise(std::unique_ptr<vdContour> contour)
{
    contour->Reverse();
    return contour;
}

struct RasterFingerprint {
    int contours = 0;
    int spans = 0;
    double length = 0.0;
};

RasterFingerprint fingerprint(const vdContourGroup& raster)
{
    RasterFingerprint print;
    for (const vdContour* contour : raster.GetContours()) {
        ++print.contours;
        print.spans += contour->GetSpanCount();
        print.length += contour->GetLength();
    }
    return print;
}

// Checks a raster against the region it fills; returns the hatch spans'
// offsets along the normal, one per hatch line, in order.
// With exactlyOnce false a hatch stretch may be run more than once: the walk
// stays in the material, along a piece's boundary to its next untraced hatch
// span, and in a piece with three or more hatch spans that way can lead over
// one already cut.
std::vector<double> checkRaster(const vdContourGroup& region, double tolerance, double spacing, double angleDeg,
                                const vdContourGroup& raster, bool exactlyOnce = true)
{
    const std::vector<Outline> rings = outlines(region, tolerance);
    const gePoint2 direction(std::cos(angleDeg * std::numbers::pi / 180), std::sin(angleDeg * std::numbers::pi / 180));
    const gePoint2 normal(-direction.y, direction.x);

    // Nothing leaves the region, and nothing crosses a wall or an island.
    for (const vdContour* contour : raster.GetContours()) {
        EXPECT_FALSE(contour->IsEmpty());
        for (const vdSpan* span : contour->GetSpans()) {
            const gePoint2 start(span->start.x, span->start.y);
            const gePoint2 end(span->end.x, span->end.y);
            for (const gePoint2& p : {start, end, gePointMidpoint(start, end)}) {
                EXPECT_TRUE(insideByParity(p, rings) || distanceToOutlines(p, rings) < kSlack)
                    << "outside the region: " << p;
            }
        }
    }
    EXPECT_EQ(countProperCrossings(raster, rings, kSlack), 0);

    // Every span runs along the region's outline or is a hatch span, which
    // lies along the direction.
    struct Hatch {
        double offset;
        double from;
        double to;
    };
    std::vector<Hatch> hatches;
    for (const vdContour* contour : raster.GetContours()) {
        for (const vdSpan* span : contour->GetSpans()) {
            const gePoint2 start(span->start.x, span->start.y);
            const gePoint2 end(span->end.x, span->end.y);
            if ((end - start).Length() < kSlack || distanceToOutlines(gePointMidpoint(start, end), rings) < kSlack) {
                continue;
            }
            EXPECT_LT(std::fabs(geCross(end - start, direction)), 2 * kSlack) << start << " to " << end;
            const double a = geDot(start, direction);
            const double b = geDot(end, direction);
            hatches.push_back({geDot(start, normal), std::min(a, b), std::max(a, b)});
        }
    }
    // Hatch lines: spans with (nearly) the same offset.
    std::sort(hatches.begin(), hatches.end(), [](const Hatch& x, const Hatch& y) { return x.offset < y.offset; });
    std::vector<double> offsets;
    std::vector<std::vector<std::pair<double, double>>> lines;
    for (const Hatch& hatch : hatches) {
        if (offsets.empty() || hatch.offset - offsets.back() > 1e-4) {
            offsets.push_back(hatch.offset);
            lines.emplace_back();
        }
        lines.back().emplace_back(hatch.from, hatch.to);
    }
    auto lineAt = [&](double offset) -> const std::vector<std::pair<double, double>>* {
        for (size_t i = 0; i < offsets.size(); ++i) {
            if (std::fabs(offsets[i] - offset) < 1e-4) {
                return &lines[i];
            }
        }
        return nullptr;
    };
    if (offsets.empty()) {
        ADD_FAILURE() << "no hatch spans";
        return offsets;
    }

    // The first and last hatch lines run along the region's extremes across
    // the direction (within the tolerance) and the others evenly between, at
    // most spacing apart: every line crossing the region is present, and
    // each of its inside stretches is run along exactly once.
    double lowest = 1e300;
    double highest = -1e300;
    for (const Outline& ring : rings) {
        for (const gePoint2& p : ring) {
            lowest = std::min(lowest, geDot(p, normal));
            highest = std::max(highest, geDot(p, normal));
        }
    }
    const double first = offsets.front();
    const double last = offsets.back();
    EXPECT_GE(first, lowest - kSlack);
    EXPECT_LE(first, lowest + tolerance);
    EXPECT_LE(last, highest + kSlack);
    EXPECT_GE(last, highest - tolerance);
    const double count = std::max(1.0, std::ceil((last - first) / spacing - 1e-9));
    const double width = (last - first) / count;
    EXPECT_LE(width, spacing + 1e-9);
    for (double k = 1; k < count; ++k) {
        const double offset = first + k * width;
        const auto expected = insideIntervals(normal * offset, direction, rings);
        const double expectedLength = totalLength(expected);
        const auto* found = lineAt(offset);
        if (expectedLength < 10 * kSlack) {
            continue;
        }
        if (found == nullptr) {
            ADD_FAILURE() << "missing hatch line at offset " << offset;
            continue;
        }
        double runLength = 0.0;
        for (const auto& [from, to] : *found) {
            runLength += to - from;
        }
        EXPECT_NEAR(unionLength(*found), expectedLength, 1e-4) << "offset " << offset;
        if (exactlyOnce) {
            EXPECT_NEAR(runLength, expectedLength, 1e-4) << "hatch run twice at offset " << offset;
        }
    }
    for (size_t i = 1; i < offsets.size(); ++i) {
        const double steps = (offsets[i] - offsets[i - 1]) / width;
        EXPECT_NEAR(steps, std::round(steps), 1e-6);
        EXPECT_GE(std::round(steps), 1.0);
    }
    return offsets;
}

struct RasterCase {
    std::string name;
    std::function<std::unique_ptr<vdContourGroup>()> region;
    double spacing;
    double angleDeg;
    double tolerance;
    // A convex region: one zig-zag whose hatch lines follow one another
    // spacing apart and alternate in direction.
    bool convex;
};

std::ostream& operator<<(std::ostream& stream, const RasterCase& rasterCase)
{
    return stream << rasterCase.name;
}

class RasterFill : public testing::TestWithParam<RasterCase> {};

TEST_P(RasterFill, HatchesEveryStretchOnceWithoutLeavingTheRegion)
{
    const RasterCase& param = GetParam();
    std::unique_ptr<vdContourGroup> region = param.region();
    vrRasterFiller filler(region.get(), param.tolerance);
    std::unique_ptr<vdContourGroup> raster(filler.CreateRaster(param.spacing, param.angleDeg));
    ASSERT_TRUE(raster);
    EXPECT_TRUE(raster->OwnsContours());
    const std::vector<double> offsets = checkRaster(*region, param.tolerance, param.spacing, param.angleDeg, *raster);

    if (param.convex) {
        ASSERT_EQ(raster->GetCount(), 1);
        for (size_t i = 1; i < offsets.size(); ++i) {
            // Evenly apart, at most the spacing.
            EXPECT_NEAR(offsets[i] - offsets[i - 1], offsets[1] - offsets[0], kSlack);
            EXPECT_LE(offsets[i] - offsets[i - 1], param.spacing + 1e-6);
        }
        const gePoint2 direction(std::cos(param.angleDeg * std::numbers::pi / 180), std::sin(param.angleDeg * std::numbers::pi / 180));
        const std::vector<Outline> rings = outlines(*region, param.tolerance);
        double previousSign = 0.0;
        int hatches = 0;
        for (const vdSpan* span : raster->GetFirstContour()->GetSpans()) {
            const gePoint2 along(span->end.x - span->start.x, span->end.y - span->start.y);
            const gePoint2 middle((span->start.x + span->end.x) / 2, (span->start.y + span->end.y) / 2);
            if (distanceToOutlines(middle, rings) < kSlack) {
                continue;
            }
            EXPECT_NEAR(std::fabs(geDot(along, direction)), along.Length(), 1e-9);
            const double sign = geDot(along, direction) > 0 ? 1.0 : -1.0;
            EXPECT_NE(sign, previousSign) << "hatch " << hatches << " runs the same way as the one before";
            previousSign = sign;
            ++hatches;
        }
        EXPECT_EQ(hatches, static_cast<int>(offsets.size()));
    }
}

// Invariants of the strips a raster leaves behind: pieces turn by their
// strip's flag, partners are mutual, lie in neighbouring strips, coincide and
// are both traced.
TEST_P(RasterFill, StripsHoldOrientedPiecesAndMutualPartners)
{
    const RasterCase& param = GetParam();
    std::unique_ptr<vdContourGroup> region = param.region();
    vrRasterFiller filler(region.get(), param.tolerance);
    std::unique_ptr<vdContourGroup> raster(filler.CreateRaster(param.spacing, param.angleDeg));
    ASSERT_TRUE(raster);
    const auto& strips = filler.GetStrips();
    std::map<const vrRasterLineData*, size_t> indexOf;
    for (size_t i = 0; i < strips.size(); ++i) {
        indexOf[strips[i].get()] = i;
        EXPECT_EQ(strips[i]->GetFlag(), i % 2 == 1);
    }
    for (const auto& strip : strips) {
        for (const auto& block : strip->GetBlocks()) {
            EXPECT_EQ(block->GetStrip(), strip.get());
            EXPECT_EQ(block->GetContour()->IsClockwise(), strip->GetFlag());
            for (const vrRasterSpan* span : block->GetRasterSpans()) {
                EXPECT_EQ(span->block, block.get());
                EXPECT_TRUE(span->traced);
                if (span->partner == nullptr) {
                    continue;
                }
                EXPECT_EQ(span->partner->partner, span);
                const size_t here = indexOf[strip.get()];
                const size_t there = indexOf[span->partner->block->GetStrip()];
                EXPECT_EQ(std::max(here, there) - std::min(here, there), 1u);
                EXPECT_LT((span->start - span->partner->start).Length(), kSlack);
                EXPECT_LT((span->end - span->partner->end).Length(), kSlack);
            }
        }
    }
}

std::unique_ptr<vdContourGroup> uShape()
{
    return groupOf(polyline({{0, 0}, {90, 0}, {90, 70}, {60, 70}, {60, 25}, {30, 25}, {30, 70}, {0, 70}}, true));
}

const RasterCase kRasterCases[] = {
    {"Rectangle100x20_Spacing5_Angle0", [] { return groupOf(rectangle(0, 0, 100, 20)); }, 5.0, 0.0, 0.01, true},
    {"Rectangle100x20_Spacing5_Angle90", [] { return groupOf(rectangle(0, 0, 100, 20)); }, 5.0, 90.0, 0.01, true},
    {"Rectangle_Angle30", [] { return groupOf(rectangle(-40, 10, 60, 50)); }, 2.5, 30.0, 0.01, true},
    {"Circle_Angle135_ArcsFlattened", [] { return groupOf(circle({20, -5}, 40, 0.05)); }, 3.0, 135.0, 0.05, true},
    {"RectangleWithRectangularIsland",
     [] { return groupOf(rectangle(0, 0, 100, 60), clockwise(rectangle(30, 20, 60, 40))); }, 5.0, 0.0, 0.01,
     false},
    {"IslandOrientationDoesNotMatter",
     [] { return groupOf(rectangle(0, 0, 100, 60), rectangle(30, 20, 60, 40)); }, 5.0, 0.0, 0.01, false},
    {"CircleWithTwoCircularIslands_Angle30",
     [] { return groupOf(circle({0, 0}, 50), circle({-20, 5}, 12), circle({22, -10}, 9)); }, 3.0, 30.0, 0.01,
     false},
    {"IslandWithinAnIsland",
     [] { return groupOf(circle({0, 0}, 50), circle({0, 0}, 30), circle({0, 0}, 10)); }, 2.0, 60.0, 0.02, false},
    {"IslandNarrowerThanTheSpacing",
     [] { return groupOf(rectangle(0, 0, 80, 50), circle({40.3, 25.7}, 0.6)); }, 5.0, 10.0, 0.01, false},
    {"UShapeAcrossTheArms_Angle0", uShape, 4.0, 0.0, 0.01, false},
    {"UShapeAlongTheArms_Angle90", uShape, 4.0, 90.0, 0.01, false},
    {"PocketWithTwentyIslands_Angle30", [] { return pocketWithTwentyIslands(0.1); }, 3.0, 30.0, 0.1, false},
    {"SeparateRegions", [] { return groupOf(rectangle(0, 0, 20, 20), circle({60, 40}, 15)); }, 1.5, 45.0, 0.01,
     false},
};

INSTANTIATE_TEST_SUITE_P(Cases, RasterFill, testing::ValuesIn(kRasterCases),
                         [](const testing::TestParamInfo<RasterCase>& info) { return info.param.name; });

// Discs with overlapping islands (overlaps are filled again by parity) at
// random spacings and angles: nothing leaves the region or crosses an
// outline, and every inside stretch of every hatch line is cut.
TEST(RasterFiller, RandomRegionsWithOverlappingIslandsStayInside)
{
    std::mt19937 random(20261214);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int trial = 0; trial < 24; ++trial) {
        auto region = std::make_unique<vdContourGroup>(true);
        region->AddContour(circle({0, 0}, 60 + 20 * unit(random)).release());
        const int islands = 1 + trial % 6;
        for (int i = 0; i < islands; ++i) {
            const double size = 3 + 10 * unit(random);
            const double angle = unit(random) * 2 * std::numbers::pi;
            const gePoint2 at = gePoint2(std::cos(angle), std::sin(angle)) * (40 * unit(random));
            if (trial % 2 == 1) {
                region->AddContour(circle(at, size).release());
            } else {
                region->AddContour(rectangle(at.x - size, at.y - size * 0.6, at.x + size, at.y + size * 0.6).release());
            }
        }
        const double spacing = 1 + 4 * unit(random);
        const double angleDeg = 180 * unit(random);
        SCOPED_TRACE(testing::Message() << "trial " << trial << ", spacing " << spacing << ", angle " << angleDeg);
        vrRasterFiller filler(region.get(), 0.01);
        std::unique_ptr<vdContourGroup> raster(filler.CreateRaster(spacing, angleDeg));
        ASSERT_TRUE(raster);
        checkRaster(*region, 0.01, spacing, angleDeg, *raster, false);
    }
}

// Hatch lines at y = 25.00... and 29.99... (from just above the bottom wall
// to just below the top one, evenly): the island lies inside one strip, so
// the clip gives it as a hole of that strip's piece. The hole becomes a
// piece of its own with no hatch span and the zig-zags pass it by.
TEST(RasterFiller, IslandInsideOneStripIsAPieceWithoutHatchSpans)
{
    std::unique_ptr<vdContourGroup> region = groupOf(rectangle(0, 0, 80, 50), circle({40.3, 27.5}, 0.6));
    vrRasterFiller filler(region.get(), 0.01);
    std::unique_ptr<vdContourGroup> raster(filler.CreateRaster(5.0, 0.0));
    ASSERT_TRUE(raster);
    checkRaster(*region, 0.01, 5.0, 0.0, *raster);
    EXPECT_EQ(raster->GetCount(), 1);
    int holePieces = 0;
    for (const auto& strip : filler.GetStrips()) {
        for (const auto& block : strip->GetBlocks()) {
            const geBox2& bounds = block->GetContour()->GetBounds();
            if (block->GetRasterSpans().empty() && bounds.maxX - bounds.minX < 1.3) {
                ++holePieces;
                EXPECT_LT(strip->GetLowerStart().y, 27.5 - 0.6);
                EXPECT_GT(strip->GetUpperStart().y, 27.5 + 0.6);
            }
        }
    }
    EXPECT_EQ(holePieces, 1);
}

TEST(RasterFiller, CrossPassOnTheSameFillerRunsAtRightAngles)
{
    std::unique_ptr<vdContourGroup> region =
        groupOf(rectangle(0, 0, 100, 60), clockwise(rectangle(30, 20, 60, 40)));
    vrRasterFiller filler(region.get(), 0.01);
    std::unique_ptr<vdContourGroup> first(filler.CreateRaster(5.0, 0.0));
    std::unique_ptr<vdContourGroup> cross(filler.CreateRaster(5.0, 90.0));
    ASSERT_TRUE(first);
    ASSERT_TRUE(cross);
    checkRaster(*region, 0.01, 5.0, 0.0, *first);
    checkRaster(*region, 0.01, 5.0, 90.0, *cross);

    // The second raster does not depend on the first having been made.
    vrRasterFiller fresh(region.get(), 0.01);
    std::unique_ptr<vdContourGroup> alone(fresh.CreateRaster(5.0, 90.0));
    ASSERT_TRUE(alone);
    const RasterFingerprint a = fingerprint(*cross);
    const RasterFingerprint b = fingerprint(*alone);
    EXPECT_EQ(a.contours, b.contours);
    EXPECT_EQ(a.spans, b.spans);
    EXPECT_NEAR(a.length, b.length, 1e-9);
    // The region is still the caller's and unchanged.
    EXPECT_EQ(region->GetCount(), 2);
}

TEST(RasterFiller, HatchSpansOfTheResultAreRasterSpansWithoutFillerLinks)
{
    std::unique_ptr<vdContourGroup> region = groupOf(rectangle(0, 0, 100, 20));
    vrRasterFiller filler(region.get(), 0.01);
    std::unique_ptr<vdContourGroup> raster(filler.CreateRaster(5.0, 0.0));
    ASSERT_TRUE(raster);
    int rasterSpans = 0;
    for (const vdSpan* span : raster->GetFirstContour()->GetSpans()) {
        if (const auto* rasterSpan = dynamic_cast<const vrRasterSpan*>(span)) {
            ++rasterSpans;
            EXPECT_EQ(rasterSpan->partner, nullptr);
            EXPECT_EQ(rasterSpan->block, nullptr);
            EXPECT_NEAR(span->start.y, span->end.y, kSlack);
        } else {
            // The connections run along the short walls.
            EXPECT_TRUE(std::fabs(span->start.x) < kSlack || std::fabs(span->start.x - 100) < kSlack);
        }
    }
    // Hatch lines 5 apart across a height of 20, the first and last along
    // the long walls: five of them.
    EXPECT_EQ(rasterSpans, 5);
}

TEST(RasterFiller, OwningFillerDeletesItsRegion)
{
    auto* region = groupOf(rectangle(0, 0, 10, 10)).release();
    {
        vrRasterFiller filler(region, true, 0.01);
        std::unique_ptr<vdContourGroup> raster(filler.CreateRaster(1.0, 0.0));
        EXPECT_TRUE(raster);
    }
    // AddressSanitizer reports a leak if the region outlived the filler.
}

struct NullCase {
    std::string name;
    std::function<std::unique_ptr<vdContourGroup>()> region;
    double spacing;
    double angleDeg;
};

class RasterFillRefuses : public testing::TestWithParam<NullCase> {};

TEST_P(RasterFillRefuses, WithNullAndNoMessage)
{
    const NullCase& param = GetParam();
    RecordingMessageService messages;
    std::unique_ptr<vdContourGroup> region = param.region();
    vrRasterFiller filler(region.get(), 0.01);
    std::unique_ptr<vdContourGroup> raster(filler.CreateRaster(param.spacing, param.angleDeg));
    EXPECT_FALSE(raster);
    EXPECT_TRUE(messages.shown.empty());
}

const NullCase kNullCases[] = {
    {"SpacingZero", [] { return groupOf(rectangle(0, 0, 100, 20)); }, 0.0, 0.0},
    {"SpacingNegative", [] { return groupOf(rectangle(0, 0, 100, 20)); }, -5.0, 0.0},
    {"SpacingNotANumber", [] { return groupOf(rectangle(0, 0, 100, 20)); }, std::nan(""), 0.0},
    {"AngleNotFinite", [] { return groupOf(rectangle(0, 0, 100, 20)); }, 5.0,
     std::numeric_limits<double>::infinity()},
    {"EmptyRegion", [] { return std::make_unique<vdContourGroup>(true); }, 5.0, 0.0},
    {"NoRegion", [] { return std::unique_ptr<vdContourGroup>(); }, 5.0, 0.0},
    {"OpenContoursOnly", [] { return groupOf(polyline({{0, 0}, {50, 0}, {50, 30}}, false)); }, 5.0, 0.0},
    // 2R / s is about 1.1e10 strips here: refused before any is made.
    {"TooManyStrips", [] { return groupOf(rectangle(0, 0, 100, 20)); }, 1e-8, 0.0},
    {"TooManyStripsForAnInt", [] { return groupOf(rectangle(0, 0, 1e6, 1e6)); }, 1e-9, 0.0},
};

INSTANTIATE_TEST_SUITE_P(Cases, RasterFillRefuses, testing::ValuesIn(kNullCases),
                         [](const testing::TestParamInfo<NullCase>& info) { return info.param.name; });

TEST(RasterFiller, ClippingFailureIsReportedAndGivesNull)
{
    RecordingMessageService messages;
    // Far beyond the clipper's integer range at its scale.
    std::unique_ptr<vdContourGroup> region = groupOf(rectangle(0, 0, 1e14, 1e14, 1.0));
    vrRasterFiller filler(region.get(), 1.0);
    std::unique_ptr<vdContourGroup> raster(filler.CreateRaster(1e13, 0.0));
    EXPECT_FALSE(raster);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Internal Error occured while creating raster paths");
    EXPECT_EQ(messages.shown[0].kind, MessageKind::Plain);
    EXPECT_EQ(messages.shown[0].style & MB_TYPEMASK, MB_OK);
}

TEST(RasterFiller, StripsSpanTheRegionAcrossTheDirection)
{
    std::unique_ptr<vdContourGroup> region = groupOf(rectangle(0, 0, 100, 20));
    vrRasterFiller filler(region.get(), 0.01);
    for (double angle : {0.0, 30.0, 90.0, 200.0}) {
        SCOPED_TRACE(angle);
        ASSERT_TRUE(filler.BuildStrips(5.0, angle));
        const auto& strips = filler.GetStrips();
        const double halfSide = std::hypot(50.0, 10.0) * 1.05;
        const gePoint2 direction(std::cos(angle * std::numbers::pi / 180), std::sin(angle * std::numbers::pi / 180));
        const gePoint2 normal(-direction.y, direction.x);
        double low = 1e300, high = -1e300;
        for (const gePoint2& corner : {gePoint2(0, 0), gePoint2(100, 0), gePoint2(100, 20), gePoint2(0, 20)}) {
            low = std::min(low, geDot(corner, normal));
            high = std::max(high, geDot(corner, normal));
        }
        // The outer hatch lines stand half the tolerance inside the
        // extremes; one strip lies beyond each, so every line is an edge
        // between two strips.
        const double first = low + 0.005;
        const double last = high - 0.005;
        const size_t lines = static_cast<size_t>(std::ceil((last - first) / 5.0 - 1e-9)) + 1;
        ASSERT_EQ(strips.size(), lines + 1);
        const double width = (last - first) / static_cast<double>(lines - 1);
        EXPECT_LE(width, 5.0);
        for (size_t i = 0; i < strips.size(); ++i) {
            const vrRasterLineData& strip = *strips[i];
            EXPECT_NEAR((strip.GetDirection() - direction).Length(), 0.0, 1e-12);
            EXPECT_NEAR(strip.GetLength(), 2 * halfSide, 1e-9);
            EXPECT_NEAR(geDot(strip.GetUpperStart() - strip.GetLowerStart(), strip.GetNormal()), width, 1e-9);
            EXPECT_NEAR(geDot(strip.GetUpperStart(), normal), first + width * static_cast<double>(i), 1e-9);
            if (i > 0) {
                // Neighbours share their edge exactly.
                EXPECT_EQ(strip.GetLowerStart(), strips[i - 1]->GetUpperStart());
            }
        }
        EXPECT_NEAR(geDot(strips[lines - 1]->GetUpperStart(), normal), last, 1e-9);
        // The strips start a half side back from the centre.
        const gePoint2 centre(50, 10);
        EXPECT_NEAR(geDot(centre - strips.front()->GetBasePoint(), direction), halfSide, 1e-9);
    }
}

// Rectangles whose extent across the lines is not a whole number of
// spacings (or is less than one): the hatch lines start and end along the
// walls that run with them, so the zig-zag leaves no band uncut there. Every
// point of the region lies within half a spacing of a cut, and those walls
// within the tolerance.
struct WallCase {
    std::string name;
    gePoint2 corner;
    gePoint2 along;   // the side the lines run with
    gePoint2 across;  // the other side
    double spacing;
    double angleDeg;
};

std::ostream& operator<<(std::ostream& stream, const WallCase& wallCase)
{
    return stream << wallCase.name;
}

class RasterWalls : public testing::TestWithParam<WallCase> {};

TEST_P(RasterWalls, FirstAndLastLinesRunAlongTheWalls)
{
    const WallCase& c = GetParam();
    const gePoint2 a = c.corner;
    const gePoint2 b = a + c.along;
    const gePoint2 d = a + c.across;
    std::unique_ptr<vdContourGroup> region = groupOf(polyline({a, b, b + c.across, d}, true));
    vrRasterFiller filler(region.get(), 0.01);
    std::unique_ptr<vdContourGroup> raster(filler.CreateRaster(c.spacing, c.angleDeg));
    ASSERT_TRUE(raster);
    std::vector<std::pair<gePoint2, gePoint2>> cuts;
    for (const vdContour* contour : raster->GetContours())
        for (const vdSpan* span : contour->GetSpans())
            cuts.push_back({{span->start.x, span->start.y}, {span->end.x, span->end.y}});
    const auto nearestCut = [&](const gePoint2& p) {
        double best = 1e300;
        for (const auto& [from, to] : cuts) {
            const gePoint2 ft = to - from;
            const double t = std::clamp(geDot(p - from, ft) / std::max(geDot(ft, ft), 1e-300), 0.0, 1.0);
            best = std::min(best, (p - (from + ft * t)).Length());
        }
        return best;
    };
    double worst = 0.0;
    for (double u = 0.0; u <= 1.0; u += 1.0 / 128)
        for (double v = 0.0; v <= 1.0; v += 1.0 / 64)
            worst = std::max(worst, nearestCut(a + c.along * u + c.across * v));
    EXPECT_LE(worst, c.spacing / 2 + 1e-6);
    for (double u = 0.0; u <= 1.0; u += 1.0 / 128) {
        EXPECT_LE(nearestCut(a + c.along * u), 0.01) << u;
        EXPECT_LE(nearestCut(d + c.along * u), 0.01) << u;
    }
    checkRaster(*region, 0.01, c.spacing, c.angleDeg, *raster, false);
}

const WallCase kWallCases[] = {
    {"Height23Stepover5", {0, 0}, {60, 0}, {0, 23}, 5.0, 0.0},
    {"Width23Stepover5Upright", {0, 0}, {0, 60}, {-23, 0}, 5.0, 90.0},
    {"Height7Stepover3", {-10, 4}, {35, 0}, {0, 7}, 3.0, 180.0},
    {"TurnedWithTheLines", {5, 5}, {40 * 0.8660254037844387, 40 * 0.5}, {-17 * 0.5, 17 * 0.8660254037844387}, 4.0,
     30.0},
    // Narrower than one spacing: one line along each wall.
    {"NarrowerThanTheSpacing", {0, 0}, {10, 0}, {0, 10}, 100.0, 0.0},
};

INSTANTIATE_TEST_SUITE_P(Cases, RasterWalls, testing::ValuesIn(kWallCases),
                         [](const testing::TestParamInfo<WallCase>& info) { return info.param.name; });

TEST(RasterSpan, ArchivesAsALineSpanRecordUnderItsOwnClass)
{
    vdContour contour(-1, 0.01);
    auto* span = new vrRasterSpan(gePoint3(1, 2, 0), gePoint3(7, 2, 0));
    ASSERT_TRUE(contour.AddSpan(span));
    ASSERT_TRUE(contour.LineTo2D({7, 9}));
    const std::vector<uint8_t> bytes = storeObject(&contour);
    std::unique_ptr<vdContour> loaded = loadObject<vdContour>(bytes);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->GetSpanCount(), 2);
    const auto* loadedSpan = dynamic_cast<const vrRasterSpan*>(loaded->GetFirstSpan());
    ASSERT_NE(loadedSpan, nullptr);
    EXPECT_EQ(loadedSpan->start, gePoint3(1, 2, 0));
    EXPECT_EQ(loadedSpan->end, gePoint3(7, 2, 0));
    EXPECT_EQ(loadedSpan->type, vdSpanLine);

    // The record after the class tag is byte for byte the line span's.
    const vdLineSpan line(gePoint3(1, 2, 0), gePoint3(7, 2, 0));
    const std::vector<uint8_t> rasterBytes = storeObject(span);
    const std::vector<uint8_t> lineBytes = storeObject(&line);
    const size_t rasterTag = 6 + std::strlen("vrRasterSpan");
    const size_t lineTag = 6 + std::strlen("vdLineSpan");
    ASSERT_EQ(rasterBytes.size() - rasterTag, lineBytes.size() - lineTag);
    EXPECT_TRUE(std::equal(rasterBytes.begin() + rasterTag, rasterBytes.end(), lineBytes.begin() + lineTag));
}

TEST(RasterSpan, IsRegisteredByName)
{
    const RuntimeClass* runtimeClass = ClassRegistry::find("vrRasterSpan");
    ASSERT_NE(runtimeClass, nullptr);
    EXPECT_EQ(runtimeClass, BRANTOL_RUNTIME_CLASS(vrRasterSpan));
    EXPECT_EQ(runtimeClass->schema, 1u);
    std::unique_ptr<PersistentObject> object(runtimeClass->create());
    EXPECT_NE(dynamic_cast<vdLineSpan*>(object.get()), nullptr);
}

TEST(RasterSpan, CloneKeepsGeometryAndDropsFillerLinks)
{
    vrRasterBlock block(std::make_unique<vdContour>(), nullptr);
    vrRasterSpan partner(gePoint3(0, 0, 0), gePoint3(5, 0, 0));
    vrRasterSpan span(gePoint3(0, 0, 0), gePoint3(5, 0, 0), &block);
    span.partner = &partner;
    span.traced = true;
    std::unique_ptr<vdSpan> copy = span.Clone();
    const auto* rasterCopy = dynamic_cast<const vrRasterSpan*>(copy.get());
    ASSERT_NE(rasterCopy, nullptr);
    EXPECT_EQ(rasterCopy->start, span.start);
    EXPECT_EQ(rasterCopy->end, span.end);
    EXPECT_EQ(rasterCopy->partner, nullptr);
    EXPECT_EQ(rasterCopy->block, nullptr);
    EXPECT_TRUE(rasterCopy->traced);
}

}  // namespace

namespace {

// A region of a 60 x 40 rectangle and a circle (radius 10 about 30, 20)
// that is its hole, or a circle alone that is the region's outline; either
// turning either way, since the clip reads the region by even-odd.
struct ArcWallCase {
    const char* name;
    bool withRectangle;
    bool circleClockwise;
    bool rectangleClockwise;
};

constexpr double kWallCentreX = 30.0;
constexpr double kWallCentreY = 20.0;
constexpr double kWallRadius = 10.0;
constexpr double kWallTolerance = 0.1;

std::unique_ptr<vdContour> wallCircle(bool clockwise)
{
    auto contour = std::make_unique<vdContour>(-1, 0.001);
    const double sign = clockwise ? -1.0 : 1.0;
    contour->MoveTo2D({kWallCentreX + kWallRadius, kWallCentreY});
    contour->ArcTo2D({kWallCentreX - kWallRadius, kWallCentreY}, sign);
    contour->ArcTo2D({kWallCentreX + kWallRadius, kWallCentreY}, sign);
    return contour;
}

double segmentDistanceToCentre(const gePoint2& a, const gePoint2& b)
{
    const gePoint2 centre(kWallCentreX, kWallCentreY);
    const gePoint2 ab = b - a;
    const double t = std::clamp(((centre.x - a.x) * ab.x + (centre.y - a.y) * ab.y) / (ab.x * ab.x + ab.y * ab.y),
                                0.0, 1.0);
    return (a + ab * t - centre).Length();
}

class RasterWallsOfArcs : public testing::TestWithParam<ArcWallCase> {};

}  // namespace

// The walls a hatch is clipped to stay on the region's side of a round
// island (outside it) and of a round outline (inside it), within the
// tolerance of the true circle, whichever way the contours turn.
TEST_P(RasterWallsOfArcs, LieOnTheRegionsSideOfTheCircle)
{
    const ArcWallCase& c = GetParam();
    vdContourGroup region(true);
    if (c.withRectangle) {
        auto outline = rectangle(0, 0, 60, 40);
        if (c.rectangleClockwise)
            outline->Reverse();
        region.AddContour(outline.release());
    }
    region.AddContour(wallCircle(c.circleClockwise).release());
    const std::unique_ptr<vdContourGroup> walls = vrFlattenInsideRegion(region, kWallTolerance);
    ASSERT_EQ(walls->GetCount(), region.GetCount());
    const vdContour* circleWall = walls->GetContours().back();
    std::vector<gePoint2> points;
    ASSERT_GT(const_cast<vdContour*>(circleWall)->Flatten(points, kWallTolerance), 8);
    const bool hole = c.withRectangle;
    for (size_t i = 1; i < points.size(); ++i) {
        const double nearest = segmentDistanceToCentre(points[i - 1], points[i]);
        const double farthest = (points[i] - gePoint2(kWallCentreX, kWallCentreY)).Length();
        if (hole) {
            EXPECT_GE(nearest, kWallRadius - 1e-9) << "a wall enters the island at point " << i;
            EXPECT_LE(farthest, kWallRadius + 1.1 * kWallTolerance) << "point " << i;
        } else {
            EXPECT_LE(farthest, kWallRadius + 1e-9) << "a wall leaves the outline at point " << i;
            EXPECT_GE(nearest, kWallRadius - 1.1 * kWallTolerance) << "point " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Regions, RasterWallsOfArcs,
                         testing::Values(ArcWallCase{"HoleClockwise", true, true, false},
                                         ArcWallCase{"HoleAnticlockwise", true, false, false},
                                         ArcWallCase{"HoleInAClockwiseOutline", true, false, true},
                                         ArcWallCase{"OutlineAnticlockwise", false, false, false},
                                         ArcWallCase{"OutlineClockwise", false, true, false}),
                         [](const testing::TestParamInfo<ArcWallCase>& info) { return std::string(info.param.name); });
