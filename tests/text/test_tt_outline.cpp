/*
 * Checks how encoded TrueType polygon records become contours. A writer builds the bytes,
 * convert() runs the converter on them, and spansOf() lists the resulting spans in contour order
 * for comparison with hand-computed points. The cases cover lines, quadratic splines and their
 * implied midpoints, rounding of fixed values, and input that must give null instead of a partial
 * outline.
 */
#include <gtest/gtest.h>

#include <memory>

#include "core/bezier_span.h"
#include "core/contour_group.h"
#include "text/tt_outline.h"

namespace {
constexpr int32_t kOne = 65536;

// The cast cuts towards zero, which is exact for the whole numbers used here; the product must fit
// 32 bits, so coordinates stay below 32768.
txtFixedPoint fixed(double x, double y) { return {static_cast<int32_t>(x * kOne), static_cast<int32_t>(y * kOne)}; }

std::unique_ptr<vdContourGroup> convert(const txtTtPolygonWriter& writer)
{
    const std::vector<uint8_t>& bytes = writer.GetBytes();
    return std::unique_ptr<vdContourGroup>(ConvertTtPolygons(bytes.data(), bytes.size(), 0.001));
}

std::vector<const vdSpan*> spansOf(const vdContourGroup& group)
{
    // The pointers are borrowed from the group, so the group must outlive the list.
    std::vector<const vdSpan*> spans;
    for (const vdContour* contour : group.GetContours()) {
        for (const vdSpan* span : contour->GetSpans()) {
            spans.push_back(span);
        }
    }
    return spans;
}

void expectBezier(const vdSpan* span, gePoint2 start, gePoint2 control1, gePoint2 control2, gePoint2 end)
{
    // The downcast below is valid for Bezier spans alone. A failed ASSERT leaves just this helper,
    // and the calling test runs on.
    ASSERT_EQ(span->type, vdSpanBezier);
    const auto* bezier = static_cast<const vdBezierSpan*>(span);
    EXPECT_NEAR(bezier->start.x, start.x, 1e-12);
    EXPECT_NEAR(bezier->start.y, start.y, 1e-12);
    EXPECT_NEAR(bezier->control1.x, control1.x, 1e-12);
    EXPECT_NEAR(bezier->control1.y, control1.y, 1e-12);
    EXPECT_NEAR(bezier->control2.x, control2.x, 1e-12);
    EXPECT_NEAR(bezier->control2.y, control2.y, 1e-12);
    EXPECT_NEAR(bezier->end.x, end.x, 1e-12);
    EXPECT_NEAR(bezier->end.y, end.y, 1e-12);
}
}  // namespace

TEST(TtOutline, LineRecordsGiveLineSpansAndAClosingLine)
{
    txtTtPolygonWriter writer;
    writer.BeginPolygon(fixed(0, 0));
    // Three points after the start give three lines; the fourth span runs from (0, 10) back to (0,
    // 0).
    writer.AddCurve(txtTtLine, {fixed(10, 0), fixed(10, 10), fixed(0, 10)});
    std::unique_ptr<vdContourGroup> group = convert(writer);
    ASSERT_TRUE(group);
    ASSERT_EQ(group->GetCount(), 1);
    const std::vector<const vdSpan*> spans = spansOf(*group);
    ASSERT_EQ(spans.size(), 4u);
    for (const vdSpan* span : spans) {
        EXPECT_TRUE(span->IsLineKind());
    }
    EXPECT_TRUE(group->GetFirstContour()->IsClosed());
    // The sign depends on the winding, so the 10 x 10 square is compared by absolute area.
    EXPECT_DOUBLE_EQ(std::abs(group->GetFirstContour()->GetSignedArea()), 100.0);
}

TEST(TtOutline, TwoPointSplineIsOneCubic)
{
    txtTtPolygonWriter writer;
    writer.BeginPolygon(fixed(0, 0));
    writer.AddCurve(txtTtQuadraticSpline, {fixed(6, 12), fixed(12, 0)});
    std::unique_ptr<vdContourGroup> group = convert(writer);
    ASSERT_TRUE(group);
    const std::vector<const vdSpan*> spans = spansOf(*group);
    ASSERT_EQ(spans.size(), 2u);
    // P0 + 2/3 (B0 - P0) and B0 + 1/3 (B1 - B0).
    expectBezier(spans[0], {0, 0}, {4, 8}, {8, 8}, {12, 0});
    EXPECT_TRUE(spans[1]->IsLineKind());
}

TEST(TtOutline, ThreePointSplineMeetsAtTheMidpoint)
{
    txtTtPolygonWriter writer;
    writer.BeginPolygon(fixed(0, 0));
    // The off-curve points (0, 6) and (6, 6) imply an on-curve point halfway, (3, 6), where the
    // two cubics meet.
    writer.AddCurve(txtTtQuadraticSpline, {fixed(0, 6), fixed(6, 6), fixed(6, 0)});
    std::unique_ptr<vdContourGroup> group = convert(writer);
    ASSERT_TRUE(group);
    const std::vector<const vdSpan*> spans = spansOf(*group);
    ASSERT_EQ(spans.size(), 3u);
    expectBezier(spans[0], {0, 0}, {0, 4}, {1, 6}, {3, 6});
    expectBezier(spans[1], {3, 6}, {5, 6}, {6, 4}, {6, 0});
}

TEST(TtOutline, MidpointsHalveTheFixedValuesTowardsZero)
{
    txtTtPolygonWriter writer;
    writer.BeginPolygon(fixed(0, 0));
    // The odd sum makes the rounding visible: flooring would give -65536 instead of -65535.
    writer.AddCurve(txtTtQuadraticSpline, {{3, kOne * 4}, {-kOne * 2 - 2, kOne * 4}, {0, kOne * 8}});
    std::unique_ptr<vdContourGroup> group = convert(writer);
    ASSERT_TRUE(group);
    const std::vector<const vdSpan*> spans = spansOf(*group);
    ASSERT_GE(spans.size(), 2u);
    // (3 - 131074) / 2 = -65535.5, halved towards zero.
    EXPECT_EQ(spans[0]->end.x, -65535.0 / kOne);
}

TEST(TtOutline, RefusedRecordsGiveNothing)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    txtTtPolygonWriter cubic;
    cubic.BeginPolygon(fixed(0, 0));
    cubic.AddCurve(txtTtLine, {fixed(5, 0)});
    // A valid line record comes first, so null here also shows that the part already read is
    // dropped.
    cubic.AddCurve(txtTtCubicSpline, {fixed(5, 5), fixed(0, 5), fixed(0, 1)});
    txtTtPolygonWriter wrongType;
    wrongType.BeginPolygon(fixed(0, 0));
    wrongType.AddCurve(txtTtLine, {fixed(5, 0), fixed(5, 5)});
    std::vector<uint8_t> typeBytes = wrongType.GetBytes();
    typeBytes[4] = 25;
    std::vector<uint8_t> truncated = wrongType.GetBytes();
    // The last point loses three of its bytes while the record sizes still count it whole.
    truncated.resize(truncated.size() - 3);
    std::vector<uint8_t> overlong = wrongType.GetBytes();
    overlong[0] = 200;
    const Case cases[] = {{"cubic record", cubic.GetBytes()},
                          {"polygon type 25", typeBytes},
                          {"truncated points", truncated},
                          {"record size beyond the buffer", overlong}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ConvertTtPolygons(c.bytes.data(), c.bytes.size(), 0.001), nullptr);
    }
    // No input is not a refusal: it gives an empty group, where the cases above give null.
    std::unique_ptr<vdContourGroup> empty(ConvertTtPolygons(nullptr, 0, 0.001));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->IsEmpty());
}
