#include <gtest/gtest.h>

#include <cmath>

#include "text/arc_text.h"
#include "text/base_curve.h"
#include "text/text_block.h"
#include "text_test_support.h"

namespace {
vdContour* polyline(const std::vector<gePoint2>& points)
{
    auto* contour = new vdContour(-1, 0.001);
    contour->MoveTo2D(points.front());
    for (size_t i = 1; i < points.size(); ++i) {
        contour->LineTo2D(points[i]);
    }
    return contour;
}

// Half a circle of radius 50 about the origin, anticlockwise from (50, 0)
// over (0, 50) to (-50, 0).
vdContour* upperHalfCircle()
{
    auto* contour = new vdContour(-1, 0.001);
    contour->AddArc2D({50, 0}, {-50, 0}, 1.0);
    return contour;
}
}  // namespace

TEST(BaseCurve, StraightCurvePositions)
{
    txtBaseCurve curve({0, 0}, {3000, 0});
    ASSERT_EQ(curve.GetSegmentCount(), 1);
    EXPECT_DOUBLE_EQ(curve.GetTotalLength(), 3000.0);

    txtCurvePosition middle(&curve, 0.0, txtCurveStartMiddle);
    EXPECT_EQ(middle.Point(), gePoint2(1500, 0));
    EXPECT_EQ(middle.Normal(), gePoint2(0, 1));

    txtCurvePosition above(&curve, 2.0, txtCurveStartBegin);
    above.Move(10, false);
    EXPECT_EQ(above.Point(), gePoint2(10, 2));
    txtCurvePosition below(&curve, -2.0, txtCurveStartBegin);
    below.Move(10, false);
    EXPECT_EQ(below.Point(), gePoint2(10, -2));
}

TEST(BaseCurve, SegmentBoundaryBelongsToTheLaterSegment)
{
    std::unique_ptr<vdContour> path(polyline({{0, 0}, {10, 0}, {10, 20}}));
    txtBaseCurve curve(path.get());
    ASSERT_EQ(curve.GetSegmentCount(), 2);
    txtCurvePosition position(&curve, 0.0, txtCurveStartBegin);
    EXPECT_TRUE(position.Move(10, false));
    EXPECT_EQ(position.GetSegment(), 1);
    EXPECT_EQ(position.GetWithinSegment(), 0.0);
    EXPECT_EQ(position.Normal(), gePoint2(-1, 0));
    EXPECT_TRUE(position.Move(-5, false));
    EXPECT_EQ(position.GetSegment(), 0);
    EXPECT_EQ(position.Point(), gePoint2(5, 0));
}

TEST(BaseCurve, MovesPastTheEnds)
{
    txtBaseCurve curve({0, 0}, {100, 0});
    txtCurvePosition position(&curve, 0.0, txtCurveStartEnd);
    EXPECT_FALSE(position.Move(50, false));
    EXPECT_EQ(position.GetDistance(), 100.0);
    EXPECT_EQ(position.Point(), gePoint2(100, 0));
    EXPECT_FALSE(position.Move(-150, false));
    EXPECT_EQ(position.Point(), gePoint2(0, 0));

    // A kind the cursor does not know leaves it where it is.
    ASSERT_TRUE(position.Move(30, false));
    EXPECT_FALSE(position.SetStart(0, 3));
    EXPECT_EQ(position.GetDistance(), 30.0);
}

TEST(BaseCurve, WrappedMovesGoRoundFromWhereTheCursorIs)
{
    struct Case {
        double from;
        double move;
        double landsAt;
    };
    const Case cases[] = {{90, 60, 50}, {10, -30, 80}, {50, 250, 0}, {0, 100, 100}};
    txtBaseCurve curve({0, 0}, {100, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " + " << c.move);
        txtCurvePosition position(&curve, 0.0, txtCurveStartBegin);
        position.Move(c.from, false);
        position.Move(c.move, true);
        EXPECT_NEAR(position.GetDistance(), c.landsAt, 1e-9);
        EXPECT_NEAR(position.Point().x, c.landsAt, 1e-9);
    }
}

TEST(BaseCurve, ShortSegmentsGetALength)
{
    std::unique_ptr<vdContour> path(polyline({{0, 0}, {5, 0}, {5, 0}, {9, 0}}));
    txtBaseCurve curve(path.get());
    for (double length : curve.GetSegmentLengths()) {
        EXPECT_GT(length, 0.0);
    }
    EXPECT_NEAR(curve.GetTotalLength(), 9.0, 1e-9);
}

TEST(BaseCurve, RecordRoundTripsAndRefusesOtherVersions)
{
    txtBaseCurve curve({1, 2}, {31, 42});
    std::unique_ptr<txtBaseCurve> copy = roundTrip(curve);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetPoints(), curve.GetPoints());
    EXPECT_DOUBLE_EQ(copy->GetTotalLength(), 50.0);

    std::vector<uint8_t> bytes = storeObject(curve);
    // The version follows the class tag: 0xFFFF, schema, name length, name.
    const size_t versionAt = 2 + 2 + 2 + std::string("txtBaseCurve").size();
    bytes[versionAt] = 2;
    try {
        loadObject<txtBaseCurve>(bytes);
        FAIL() << "a version 2 curve was read";
    } catch (const TextException& error) {
        EXPECT_STREQ(error.what(), "txtBaseCurve::Serialize - wrong version");
    }
}

TEST(ArcText, ReadArcTextTakesItsFirstLineFromTheBlock)
{
    BoxFont font;
    font.SetHeight(4.0);
    txtBlock block("AB\nCD", font, 0, 0, {1, 0}, false);
    auto* arc = new txtArcText();
    arc->SetHanging(true);
    block.SetArcText(arc);
    std::unique_ptr<txtBlock> copy = roundTrip(block);
    ASSERT_TRUE(copy && copy->GetArcText());
    EXPECT_DOUBLE_EQ(copy->GetArcText()->FirstLineOffset(), 4.0);
    EXPECT_DOUBLE_EQ(copy->GetLineOffset(copy->GetLine(0)), 4.0);
    copy->GetArcText()->SetHanging(false);
    EXPECT_DOUBLE_EQ(copy->GetArcText()->FirstLineOffset(), 0.0);
}

// Glyphs on an arc sit at their arc lengths on the circle and stand upright
// along the local left normal, which on an anticlockwise arc points at the
// centre.
TEST(ArcText, GlyphsFollowAnArcBaseCurve)
{
    BoxFont font(2.0, 0.5);
    font.SetHeight(3.0);
    txtBlock built("ABCDE", font, 0, 0, {1, 0}, false);
    std::unique_ptr<vdContour> arc(upperHalfCircle());
    built.SetBaseCurve(new txtBaseCurve(arc.get()));
    std::unique_ptr<txtBlock> block = roundTrip(built);
    ASSERT_TRUE(block);
    std::vector<gePoint2> pens;
    block->ForEachGlyph(nullptr, [&](const txtGlyphPlace& place) {
        pens.push_back(place.point);
        const gePoint2 up = place.matrix * gePoint2{0, 1} - place.matrix * gePoint2{0, 0};
        const gePoint2 inward = place.point * (-1.0 / place.point.Length());
        // The normal is the flat segment's: within half a segment's turn
        // (about 0.02 radians at the curve's flattening) of the radius.
        EXPECT_NEAR(up.x, inward.x, 0.025);
        EXPECT_NEAR(up.y, inward.y, 0.025);
        EXPECT_NEAR(place.point.Length(), 50.0, 0.02);
        return true;
    });
    ASSERT_EQ(pens.size(), 5u);
    // First glyph: its ink half-width along the arc; then one advance apart.
    auto arcLength = [](const gePoint2& p) { return 50.0 * std::atan2(p.y, p.x); };
    EXPECT_NEAR(arcLength(pens[0]), 1.0, 0.02);
    for (size_t i = 1; i < pens.size(); ++i) {
        EXPECT_NEAR(arcLength(pens[i]) - arcLength(pens[i - 1]), 3.0, 0.02);
    }
}

TEST(ArcText, HandlePointsSpanTheFirstLineAndTheLiftedAnchor)
{
    BoxFont font;
    font.SetHeight(2.0);
    txtBlock block("AB", font, 0, 0, {1, 0}, false);
    std::unique_ptr<vdContour> arc(upperHalfCircle());
    block.SetBaseCurve(new txtBaseCurve(arc.get()));
    auto* arcText = new txtArcText();
    arcText->SetRadius(50);
    arcText->SetCentre({0, 0});
    arcText->SetAnchor({0, 50});
    block.SetArcText(arcText);
    const gePoint2 start = block.GetLine(0)->GetStartPoint();
    const gePoint2 end = block.GetLine(0)->GetEndPoint();
    geBox2 expected;
    expected.Extend(gePoint2{0, 52});
    expected.Extend(start);
    expected.Extend(start * (52.0 / 50.0));
    expected.Extend(end);
    expected.Extend(end * (52.0 / 50.0));
    const geBox2 handles = arcText->HandleBounds();
    EXPECT_NEAR(handles.minX, expected.minX, 1e-9);
    EXPECT_NEAR(handles.maxX, expected.maxX, 1e-9);
    EXPECT_NEAR(handles.minY, expected.minY, 1e-9);
    EXPECT_NEAR(handles.maxY, expected.maxY, 1e-9);

    // Straight text with the record: the anchor and the anchor lifted
    // towards the side the first line stands on.
    arcText->SetRadius(0);
    const geBox2 straight = arcText->HandleBounds();
    // The first line runs from (50, 0) to (-50, 0): its left normal points down.
    EXPECT_EQ(straight.maxY, 50.0);
    EXPECT_NEAR(straight.Height(), 2.0, 1e-9);
    EXPECT_EQ(straight.Width(), 0.0);

    // The handles widen the bounds only while the block is selected.
    block.ComputeBounds();
    const geBox2 plain = block.GetBounds();
    block.SetFlag(kxFlagSelected, true);
    block.ComputeBounds();
    EXPECT_GT(block.GetBounds().maxY, plain.maxY);
}
