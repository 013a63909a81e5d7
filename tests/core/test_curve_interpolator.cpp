/*
 * Samples tool-like profiles into evenly spaced tables and checks the lookups against the exact
 * geometry. The profile is read along x or along y, and where several values fall on one sample
 * either the lowest or the largest is kept, as the constructor's flags say. The helpers build a
 * ball-nose profile and move a curve to and from bytes through the same Serialize call, or lay out
 * a record by hand so that its header can disagree with its samples. A table holds the counted
 * samples plus three copies of the last one, and the copies are not stored.
 */
#include "core/curve_interpolator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/contour_data.h"
#include "platform/archive.h"

namespace {

// A ball-nose side profile of radius r: a quarter circle from the tip at the
// origin up to (r, r), then the shank straight up to height 2r.
std::unique_ptr<veContourData> ballNoseProfile(double radius)
{
    // Two spans need three records: each holds the start point of its span, and the last one holds
    // the end of the profile.
    auto block = veContourDataNew(2, 0, 0, 0);
    veContourRecord arc = block->Record(0);
    arc.SetPoint(0, 0);
    // An arc is given by the tangent of a quarter of its angle, so a quarter circle of pi / 2
    // takes tan(pi / 8), about 0.414.
    arc.SetArc(std::tan(std::numbers::pi / 8));
    veContourRecord shank = block->Record(1);
    shank.SetPoint(radius, radius);
    shank.SetLine();
    veContourRecord end = block->Record(2);
    end.SetEnd(false);
    end.SetPoint(radius, 2 * radius);
    return block;
}

// Serialize works in both directions; the mode of the archive decides whether it writes or reads.
std::vector<uint8_t> store(utCurveInterpolator& curve)
{
    MemoryStream stream;
    Archive archive(stream, Archive::Mode::Store);
    curve.Serialize(archive);
    return stream.takeBytes();
}

void load(utCurveInterpolator& curve, std::vector<uint8_t> bytes)
{
    MemoryStream stream(std::move(bytes));
    Archive archive(stream, Archive::Mode::Load);
    curve.Serialize(archive);
}

// The layout is version, extent, step and count, four bytes each, then the samples from byte 16.
// The count is passed apart from the samples so that a record can claim more than it holds.
std::vector<uint8_t> record(int32_t version, float extent, float step, int32_t count, std::vector<float> samples)
{
    std::vector<uint8_t> bytes(16 + 4 * samples.size());
    std::memcpy(bytes.data(), &version, 4);
    std::memcpy(bytes.data() + 4, &extent, 4);
    std::memcpy(bytes.data() + 8, &step, 4);
    std::memcpy(bytes.data() + 12, &count, 4);
    // The data pointer of an empty vector may be null, which memcpy does not allow even for zero
    // bytes.
    if (!samples.empty()) {
        std::memcpy(bytes.data() + 16, samples.data(), 4 * samples.size());
    }
    return bytes;
}

TEST(CurveInterpolator, EmptyForUnusableProfiles)
{
    // Each profile breaks one condition: the first starts at x = 1, the second dips to y = -0.5,
    // and the third never leaves x = 0 and so has no length along x.
    auto shifted = veContourDataFromPoints({{1, 0}, {3, 2}});
    auto below = veContourDataFromPoints({{0, 0}, {1, -0.5}, {2, 1}});
    auto flat = veContourDataFromPoints({{0, 0}, {0, 5}});
    auto line = veContourDataFromPoints({{0, 0}, {2, 1}});
    veContourData empty;
    struct Case {
        std::string name;
        const veContourData* profile;
        double tolerance;
    };
    const Case cases[] = {{"NotAtOrigin", shifted.get(), 0.01}, {"DipsBelowTheAxis", below.get(), 0.01},
                          {"NoExtentAlongTheAxis", flat.get(), 0.01}, {"NoProfile", nullptr, 0.01},
                          {"NoSpans", &empty, 0.01},           {"ZeroTolerance", line.get(), 0},
                          {"NegativeTolerance", line.get(), -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        utCurveInterpolator curve(c.profile, false, c.tolerance, true);
        EXPECT_TRUE(curve.IsEmpty());
        EXPECT_TRUE(curve.GetTable().empty());
        EXPECT_FALSE(curve.GetRange());
        EXPECT_EQ(curve.Evaluate(1), 0);
    }
}

TEST(CurveInterpolator, SampleCountFollowsTheTolerance)
{
    auto line = veContourDataFromPoints({{0, 0}, {2, 1}});
    struct Case {
        double tolerance;
        int32_t count;
    };
    // The counts fit four samples for each tolerance in the extent, the division rounded up, and
    // never fewer than 100. With 0.0205, 2 / 0.0205 = 97.6 becomes 98 and gives 392; with 0.5 the
    // result of 16 is raised to 100.
    for (const Case& c : {Case{0.05, 160}, Case{0.5, 100}, Case{0.02, 400}, Case{0.08, 100}, Case{0.0205, 392}}) {
        SCOPED_TRACE(c.tolerance);
        utCurveInterpolator curve(line.get(), false, c.tolerance, true);
        EXPECT_EQ(curve.GetCount(), c.count);
        EXPECT_FLOAT_EQ(curve.GetExtent(), 2.0f);
        EXPECT_FLOAT_EQ(curve.GetStep(), static_cast<float>(2.0 / c.count));
        ASSERT_EQ(curve.GetTable().size(), static_cast<size_t>(c.count) + 3);
        // A straight profile (slope 1/2): samples rise from its start value
        // to its end value, each within one step of the true value (the far
        // end, at index count, lands on the last sample).
        EXPECT_EQ(curve.GetTable()[0], 0.0f);
        EXPECT_FLOAT_EQ(curve.GetTable()[c.count - 1], 1.0f);
        for (int i = 0; i < c.count; ++i) {
            // One step in x is half a step in height at this slope, and the factor 1.001 leaves
            // room for float rounding. At 0.05 the last sample holds 1.0 where 159 * 0.0125 / 2 =
            // 0.99375, which is just that half step.
            ASSERT_NEAR(curve.GetTable()[i], i * curve.GetStep() / 2, 1.001 * curve.GetStep() / 2) << i;
            if (i > 0) {
                ASSERT_GT(curve.GetTable()[i], curve.GetTable()[i - 1]) << i;
            }
        }
        EXPECT_FLOAT_EQ(curve.Evaluate(2.0), curve.GetTable()[c.count - 1]);
        // The last of the three extra entries repeats the final sample, so an interpolation past
        // the end stays level.
        EXPECT_EQ(curve.GetTable()[c.count + 2], curve.GetTable()[c.count - 1]);
    }
}

TEST(CurveInterpolator, BallNoseDepthAndRadiusTables)
{
    const double radius = 3;
    const double tolerance = 0.01;
    auto profile = ballNoseProfile(radius);
    // Height at a radius: along x, keeping the lowest value.
    utCurveInterpolator height(profile.get(), false, tolerance, true);
    ASSERT_FALSE(height.IsEmpty());
    EXPECT_FLOAT_EQ(height.GetExtent(), 3.0f);
    // Stops at 0.9 of the radius, as the arc turns vertical towards x = r and a small shift in x
    // would then be a large error in height.
    for (double x = 0; x <= 0.9 * radius; x += 0.0137) {
        // The height of a circle centred at (0, r): at x = 1.8 it is 3 - sqrt(9 - 3.24) = 0.6.
        EXPECT_NEAR(height.Evaluate(x), radius - std::sqrt(radius * radius - x * x), 2 * tolerance) << x;
    }
    // Radius at a height: along y, keeping the largest value; the shank holds r.
    utCurveInterpolator width(profile.get(), true, tolerance, false);
    ASSERT_FALSE(width.IsEmpty());
    EXPECT_FLOAT_EQ(width.GetExtent(), 6.0f);
    // Starts above the tip for the same reason: along y the radius grows steepest at height 0.
    for (double h = 0.1 * radius; h <= 2 * radius; h += 0.0137) {
        // Below h = r the circle gives the radius, sqrt(9 - 3.24) = 2.4 at h = 1.2; above it the
        // shank keeps it at r.
        const double expected = h >= radius ? radius : std::sqrt(radius * radius - (radius - h) * (radius - h));
        EXPECT_NEAR(width.Evaluate(h), expected, 2 * tolerance) << h;
    }
    const auto range = width.GetRange();
    ASSERT_TRUE(range);
    EXPECT_NEAR(range->minimum, 0, 1e-6);
    EXPECT_NEAR(range->maximum, radius, 1e-6);
}

TEST(CurveInterpolator, VerticalPieceOffersItsMeanByTheRule)
{
    // Along x the shank of a flat end mill is vertical at x = 1: its samples
    // there get the mean of its ends (1.5) unless a lower value is kept.
    auto endMill = veContourDataFromPoints({{0, 0}, {1, 0}, {1, 3}});
    utCurveInterpolator lowest(endMill.get(), false, 0.05, true);
    utCurveInterpolator highest(endMill.get(), false, 0.05, false);
    ASSERT_EQ(lowest.GetCount(), 100);
    // The flat bottom offers 0 for the last sample and the shank offers 1.5. The lowest rule keeps
    // 0, the highest takes 1.5.
    EXPECT_EQ(lowest.GetTable()[99], 0.0f);
    EXPECT_EQ(highest.GetTable()[99], 1.5f);
    // The vertical piece must only touch the samples at its own x, so the middle of the flat
    // bottom stays 0.
    EXPECT_EQ(highest.GetTable()[50], 0.0f);
    EXPECT_FLOAT_EQ(highest.Evaluate(1.0), 1.5f);
}

TEST(CurveInterpolator, LookupsStayInsideTheTable)
{
    auto line = veContourDataFromPoints({{0, 0}, {2, 1}});
    utCurveInterpolator curve(line.get(), false, 0.05, true);
    const float last = curve.GetTable()[curve.GetCount() - 1];
    EXPECT_EQ(curve.Evaluate(-5), curve.GetTable()[0]);
    // One and a half steps past the extent, where the lookup can reach the repeated entries at the
    // end.
    EXPECT_EQ(curve.Evaluate(2.0 + curve.GetStep() * 1.5), last);
    // Far beyond the range of an integer index, so the position has to be limited before it is
    // used as one.
    EXPECT_EQ(curve.Evaluate(1e30), last);
    // Comparisons with a value that is not a number are false, so a plain range check would let it
    // through; the expected answer is the first sample.
    EXPECT_EQ(curve.Evaluate(std::nan("")), curve.GetTable()[0]);
}

TEST(CurveInterpolator, ScaleAndCloneKeepTheCurve)
{
    auto profile = ballNoseProfile(0.25);
    utCurveInterpolator curve(profile.get(), false, 0.0004, true);
    auto clone = curve.Clone();
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->GetTable(), curve.GetTable());
    // Scaling acts on both the axis and the values, so the clone at x * 25.4 gives 25.4 times the
    // value at x.
    clone->Scale(25.4);
    EXPECT_FLOAT_EQ(clone->GetExtent(), curve.GetExtent() * 25.4f);
    for (double x = 0; x < 0.2; x += 0.01) {
        EXPECT_NEAR(clone->Evaluate(x * 25.4), curve.Evaluate(x) * 25.4, 1e-4) << x;
    }
    // Shows that the clone has a table of its own, as scaling it left the first curve unchanged.
    EXPECT_NE(clone->GetTable(), curve.GetTable());
}

TEST(CurveInterpolator, RecordRoundTripsByteForByte)
{
    auto profile = ballNoseProfile(3);
    utCurveInterpolator curve(profile.get(), true, 0.01, false);
    const std::vector<uint8_t> bytes = store(curve);
    // Only the counted samples follow the 16 header bytes; loading has to rebuild the three extra
    // entries, which the table comparison below checks.
    ASSERT_EQ(bytes.size(), 16 + 4 * static_cast<size_t>(curve.GetCount()));
    int32_t version = 0;
    std::memcpy(&version, bytes.data(), 4);
    EXPECT_EQ(version, 1);
    utCurveInterpolator back;
    load(back, bytes);
    EXPECT_EQ(back.GetCount(), curve.GetCount());
    EXPECT_EQ(back.GetStep(), curve.GetStep());
    EXPECT_EQ(back.GetExtent(), curve.GetExtent());
    EXPECT_EQ(back.GetTable(), curve.GetTable());
    EXPECT_EQ(store(back), bytes);
}

TEST(CurveInterpolator, RecordsFromOutside)
{
    utCurveInterpolator curve;
    // Three samples: the tail repeats the last.
    load(curve, record(1, 3, 1, 3, {0, 1, 4}));
    EXPECT_EQ(curve.GetTable(), std::vector<float>({0, 1, 4, 4, 4, 4}));
    // Halfway between samples 1 and 4 at step 1: 1 + 0.5 * 3 = 2.5.
    EXPECT_EQ(curve.Evaluate(1.5), 2.5);

    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
        std::string text;  // empty: reads as an empty curve
    };
    const Case cases[] = {
        {"CountZero", record(1, 2, 0.02f, 0, {}), ""},
        {"CountNegative", record(1, 2, 0.02f, -7, {}), ""},
        {"VersionTwo", record(2, 2, 0.02f, 0, {}), "utCurveInterpolator::Serialize - wrong version"},
        {"VersionZero", record(0, 2, 0.02f, 0, {}), "utCurveInterpolator::Serialize - wrong version"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        utCurveInterpolator read;
        // The curve is filled first, so an empty result shows that loading dropped the old
        // samples.
        load(read, record(1, 3, 1, 3, {0, 1, 4}));
        if (c.text.empty()) {
            load(read, c.bytes);
            EXPECT_TRUE(read.IsEmpty());
            EXPECT_TRUE(read.GetTable().empty());
        } else {
            // Caught by hand instead of with EXPECT_THROW because the text of the exception is
            // compared too.
            try {
                load(read, c.bytes);
                ADD_FAILURE() << "no exception";
            } catch (const TextException& error) {
                EXPECT_EQ(std::string(error.what()), c.text);
            }
        }
    }
    // Counts beyond the data are refused before a table is made.
    for (int32_t count : {4, 1000, 0x7FFFFFFF}) {
        utCurveInterpolator read;
        EXPECT_THROW(load(read, record(1, 2, 0.02f, count, {1, 2, 3})), ArchiveError) << count;
        EXPECT_TRUE(read.IsEmpty());
    }
}

}  // namespace
