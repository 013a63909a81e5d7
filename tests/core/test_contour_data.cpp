/*
 * Checks contour blocks, byte images made of a header and fixed-size records, from building
 * through transforms to approximation. Cases build a block, act on it through its methods and
 * record views, then compare the accessors' answers or the raw bytes with values worked out here.
 * The n spans occupy records 0 to n - 1 and the end record sits at index n; the walk, the point
 * lists and the approximated copies depend on it being in place. Rotate, Scale and Mirror reach an
 * installed engine, which a fake provides, while the builders from engine entities take the engine
 * as an argument.
 */
#include "core/contour_data.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "core/geometry2d.h"
#include "platform/services.h"

namespace {

using namespace veContourLayout;

// ---------------------------------------------------------------------------
// Helpers that read a block's bytes independently of its accessors.

double doubleAt(std::span<const uint8_t> bytes, size_t offset)
{
    // Copying the bytes avoids a cast to a double pointer, which would need an aligned address and
    // break the aliasing rules.
    double value = 0;
    std::memcpy(&value, bytes.data() + offset, 8);
    return value;
}

// Writes without a bounds check, so the offset plus four bytes must lie inside the vector.
void putInt(std::vector<uint8_t>& bytes, size_t offset, int32_t value) { std::memcpy(bytes.data() + offset, &value, 4); }
void putDouble(std::vector<uint8_t>& bytes, size_t offset, double value)
{
    std::memcpy(bytes.data() + offset, &value, 8);
}

// The header takes 104 bytes and a record 56, so record 0 starts at 104 and record 4 at 328. The
// end of record i is recordOffset(i + 1).
size_t recordOffset(int index) { return kHeaderSize + size_t{kRecordSize} * index; }

// The image a block must have, written from the layout table: header fields,
// caches unset, then the given records; every other byte zero. The id is
// taken from the block under test (it is random).
struct ExpectedRecord {
    double x;
    double y;
    int32_t kind;
    // Four eight-byte slots at offsets 16 to 47 of the record; an arc keeps its bulge in the
    // first.
    double data[4];
};

std::vector<uint8_t> expectedImage(const veContourData& block, int32_t totalSize, int32_t spanCount, double z,
                                   const std::vector<ExpectedRecord>& records)
{
    // Starting from zeros makes the padding part of the comparison: bytes 28 to 31 and 96 to 103
    // of the header and the last four bytes of a record must be zero in the block as well.
    std::vector<uint8_t> bytes(static_cast<size_t>(totalSize), 0);
    putInt(bytes, 0, totalSize);
    putInt(bytes, 4, 1);
    std::memcpy(bytes.data() + 8, block.Bytes().data() + 8, 16);
    putInt(bytes, 24, spanCount);
    putDouble(bytes, 32, z);
    // Seven cached doubles fill bytes 40 to 95, and DBL_MAX marks each of them as unset.
    for (size_t offset = 40; offset < 96; offset += 8) {
        putDouble(bytes, offset, DBL_MAX);
    }
    // Only the records passed in are written, so a spare record behind the end record is expected
    // to be all zero.
    for (size_t i = 0; i < records.size(); ++i) {
        const size_t base = recordOffset(static_cast<int>(i));
        putDouble(bytes, base, records[i].x);
        putDouble(bytes, base + 8, records[i].y);
        for (int k = 0; k < 4; ++k) {
            putDouble(bytes, base + 16 + 8 * k, records[i].data[k]);
        }
        // The kind word lies after the data slots, at offset 48, although the struct names it
        // before them.
        putInt(bytes, base + 48, records[i].kind);
    }
    return bytes;
}

// Returns a copy, so the bytes stay usable after the block changes or, when a temporary is passed,
// after it is gone.
std::vector<uint8_t> bytesOf(const veContourData& block)
{
    return std::vector<uint8_t>(block.Bytes().begin(), block.Bytes().end());
}

// A block of the given spans; end record open or closed at the last point.
struct SpanSpec {
    int kind;
    gePoint2 start;
    // Read only for the Arc kind, as the two control points are only for Bezier; a line needs just
    // its kind and start.
    double bulge = 0;
    gePoint2 control1 = {};
    gePoint2 control2 = {};
};

// Needs at least one span, because the first start point is read unchecked. Span i goes into
// record i and ends where record i + 1 starts, so a span's end is not given separately. A kind
// other than Arc or Bezier becomes a line.
std::unique_ptr<veContourData> makeBlock(const std::vector<SpanSpec>& spans, gePoint2 end, bool closed)
{
    auto block = veContourDataNew(static_cast<int32_t>(spans.size()), spans[0].start.x, spans[0].start.y, 0);
    for (size_t i = 0; i < spans.size(); ++i) {
        veContourRecord record = block->Record(static_cast<int>(i));
        // The record is a view, so these setters write straight into the block.
        record.SetPoint(spans[i].start.x, spans[i].start.y);
        if (spans[i].kind == veContourRecord::Arc) {
            record.SetArc(spans[i].bulge);
        } else if (spans[i].kind == veContourRecord::Bezier) {
            record.SetBezier(spans[i].control1, spans[i].control2);
        } else {
            record.SetLine();
        }
    }
    veContourRecord last = block->Record(static_cast<int>(spans.size()));
    // The kind is set first and the point after it, so the record ends up with the point given
    // here whatever SetEnd writes.
    last.SetEnd(closed);
    last.SetPoint(end.x, end.y);
    return block;
}

struct WalkPoint {
    gePoint2 point;
    int position;
    // True when the walk was asked to leave arcs whole and the point belongs to one.
    bool arcWhole;
};

// Collects what the visitor receives, in order. The visitor here returns true each time, so a
// false result means that the walk itself refused or broke off. Points visited before a break are
// still returned.
std::vector<WalkPoint> walk(const veContourData& block, double tolerance, bool arcsWhole, bool* result = nullptr)
{
    std::vector<WalkPoint> points;
    const bool walked = block.ForEachApproximatedPoint(
        [&](double x, double y, int position, const veContourRecord&, bool arcWhole) {
            points.push_back({{x, y}, position, arcWhole});
            return true;
        },
        tolerance, arcsWhole);
    if (result != nullptr) {
        *result = walked;
    }
    return points;
}

// The first point is repeated at the end, which is what makes the points builder write a closed
// end; five points give four spans.
const std::vector<gePoint2> kClosedSquare = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};

// ---------------------------------------------------------------------------
// Layout and builders

TEST(ContourDataLayout, EmptyBlockIsTheInitialiserImage)
{
    veContourData block;
    // 160 bytes are the 104-byte header and one record, an open end whose DBL_MAX coordinates mark
    // its point as unset.
    const std::vector<uint8_t> expected = expectedImage(
        block, 160, 0, 0.0, {{DBL_MAX, DBL_MAX, veContourRecord::OpenEnd, {0, 0, 0, 0}}});
    EXPECT_EQ(bytesOf(block), expected);
    EXPECT_FALSE(block.GetId().isNil());
    EXPECT_TRUE(block.IsEmpty());
    // An open end record counts as a point even while its coordinates are unset.
    EXPECT_EQ(block.GetPointCount(), 1);
    EXPECT_TRUE(block.GetPoint(0).IsUnset());
    EXPECT_EQ(veContourData::Validate(block.Bytes()), veContourData::Fault::None);
    EXPECT_NE(veContourData().GetId(), block.GetId());
}

TEST(ContourDataLayout, CircleOfRadiusFiveIsByteExact)
{
    auto block = veContourDataCircle(1, 2, 3, 5);
    ASSERT_TRUE(block);
    // The bulge is the tangent of a quarter of the arc's angle: a quarter circle gives tan(22.5
    // degrees) = 0.4142..., negative because the arcs run clockwise, first from (6, 2) down to (1,
    // -3). The last digits matter, since the comparison is by bytes.
    const double b = -0.41421356237309515;
    // The size is 104 + 56 x 6 = 440: four arcs, the end record and one spare record.
    const std::vector<uint8_t> expected = expectedImage(*block, 440, 4, 3.0,
                                                        {{6, 2, veContourRecord::Arc, {b, 0, 0, 0}},
                                                         {1, -3, veContourRecord::Arc, {b, 0, 0, 0}},
                                                         {-4, 2, veContourRecord::Arc, {b, 0, 0, 0}},
                                                         {1, 7, veContourRecord::Arc, {b, 0, 0, 0}},
                                                         {6, 2, veContourRecord::ClosedEnd, {0, 0, 0, 0}}});
    EXPECT_EQ(bytesOf(*block), expected);
    EXPECT_TRUE(block->IsClosed());
    EXPECT_EQ(block->GetZ(), 3.0);
}

TEST(ContourDataLayout, CircleRefusesATinyRadius)
{
    EXPECT_FALSE(veContourDataCircle(0, 0, 0, 0.99e-7));
    // Every ordered comparison with NaN is false, so a check written only as radius below limit
    // would let it through.
    EXPECT_FALSE(veContourDataCircle(0, 0, 0, std::nan("")));
    EXPECT_TRUE(veContourDataCircle(0, 0, 0, 1e-7));
}

struct PointsCase {
    std::string name;
    std::vector<gePoint2> points;
    // When false, the fields below are not looked at.
    bool built;
    int32_t spans;
    int32_t totalSize;
    int32_t endKind;
    gePoint2 end;
};

class ContourDataFromPoints : public testing::TestWithParam<PointsCase> {};

// Point i becomes the start of span i and the last point goes into the end record, so n points
// give n - 1 spans.
TEST_P(ContourDataFromPoints, BuildsLineSpans)
{
    const PointsCase& c = GetParam();
    auto block = veContourDataFromPoints(c.points);
    ASSERT_EQ(static_cast<bool>(block), c.built);
    if (!c.built) {
        return;
    }
    EXPECT_EQ(block->GetSpanCount(), c.spans);
    EXPECT_EQ(block->GetTotalSize(), c.totalSize);
    EXPECT_EQ(veContourData::Validate(block->Bytes()), veContourData::Fault::None);
    for (int i = 0; i < c.spans; ++i) {
        EXPECT_EQ(block->Record(i).GetKind(), veContourRecord::Line);
        EXPECT_EQ(block->Record(i).Point(), c.points[i]);
    }
    EXPECT_EQ(block->Record(c.spans).GetKind(), c.endKind);
    EXPECT_EQ(block->Record(c.spans).Point(), c.end);
    // The spare record after the end record is all zero.
    const auto bytes = block->Bytes();
    for (size_t i = recordOffset(c.spans + 1); i < bytes.size(); ++i) {
        ASSERT_EQ(bytes[i], 0) << "byte " << i;
    }
}

// Sizes follow 104 + 56 x (spans + 2): 272 for one span, 328 for two. The ends count as joined
// when they are less than 1e-8 apart, so 0.99e-8 closes the contour and 1e-8 leaves it open. The
// expected end is the last point given, also when the contour is closed.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContourDataFromPoints,
    testing::Values(
        PointsCase{"TwoIdenticalPoints", {{3, 4}, {3, 4}}, true, 1, 272, veContourRecord::ClosedEnd, {3, 4}},
        PointsCase{"ClosedSquare", kClosedSquare, true, 4, 440, veContourRecord::ClosedEnd, {0, 0}},
        PointsCase{"OpenSquare", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true, 3, 384, veContourRecord::OpenEnd, {0, 10}},
        PointsCase{"EndsJustApart", {{0, 0}, {1, 0}, {1e-8, 0}}, true, 2, 328, veContourRecord::OpenEnd, {1e-8, 0}},
        PointsCase{"EndsJustTogether", {{0, 0}, {1, 0}, {0.99e-8, 0}}, true, 2, 328, veContourRecord::ClosedEnd,
                   {0.99e-8, 0}},
        PointsCase{"OnePoint", {{1, 1}}, false, 0, 0, 0, {}},
        PointsCase{"NoPoints", {}, false, 0, 0, 0, {}}),
    [](const testing::TestParamInfo<PointsCase>& info) { return info.param.name; });

// The unset point is what permits the write, so the first call uses up the permission and a second
// one changes nothing.
TEST(ContourDataBlock, SetStartPointOnlyOnTheUnsetEmptyBlock)
{
    veContourData block;
    EXPECT_TRUE(block.SetStartPoint(4, 5));
    EXPECT_EQ(block.GetPoint(0), gePoint2(4, 5));
    EXPECT_FALSE(block.SetStartPoint(6, 7));
    EXPECT_EQ(block.GetPoint(0), gePoint2(4, 5));
    auto square = veContourDataFromPoints(kClosedSquare);
    EXPECT_FALSE(square->SetStartPoint(1, 1));
}

TEST(ContourDataBlock, NewBlockHasItsStartPointAndZ)
{
    auto block = veContourDataNew(2, 7, 8, 9);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->GetTotalSize(), 328);
    EXPECT_EQ(block->GetSpanCount(), 2);
    EXPECT_EQ(block->GetZ(), 9);
    EXPECT_EQ(block->Record(0).Point(), gePoint2(7, 8));
    EXPECT_FALSE(veContourDataNew(-1, 0, 0, 0));
    // For this count the size 104 + 56 x (count + 2) does not fit the 32-bit total size, so no
    // block may be built.
    EXPECT_FALSE(veContourDataNew(std::numeric_limits<int32_t>::max(), 0, 0, 0));
}

TEST(ContourDataBlock, PointsOfTheBlockFollowTheRecordKinds)
{
    // Line (1 point), arc (2), Bezier (3), open end (1).
    auto block = makeBlock({{veContourRecord::Line, {0, 0}},
                            {veContourRecord::Arc, {10, 0}, 1.0},
                            {veContourRecord::Bezier, {20, 0}, 0, {22, 5}, {28, 5}}},
                           {30, 0}, false);
    ASSERT_EQ(block->GetPointCount(), 7);
    // The arc from (10, 0) to (20, 0) with bulge 1 is a half circle of radius 5; it contributes
    // its start and its midpoint (15, -5). The Bezier contributes its start and both controls.
    // Where a span ends is the start of the next record, so it is not counted twice.
    const std::vector<gePoint2> expected = {{0, 0}, {10, 0}, {15, -5}, {20, 0}, {22, 5}, {28, 5}, {30, 0}};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(block->GetPoint(i), expected[i]) << i;
    }
    EXPECT_TRUE(block->GetPoint(7).IsUnset());
    EXPECT_TRUE(block->GetPoint(-1).IsUnset());
    // Asking for the arc midpoint rewrites its cache in the record.
    EXPECT_EQ(doubleAt(block->Bytes(), recordOffset(1) + 24), 15.0);
    // Offsets 24 and 32 are the second and third data slots, next to the bulge at 16. Even a read
    // such as GetPoint can therefore change a block's bytes, which matters to byte comparisons
    // made after it.
    EXPECT_EQ(doubleAt(block->Bytes(), recordOffset(1) + 32), -5.0);
    EXPECT_TRUE(block->HasBezier());
    // A closed end record contributes no point.
    auto circle = veContourDataCircle(0, 0, 0, 1);
    // Four arcs of two points each make 8; the end would only repeat the start.
    EXPECT_EQ(circle->GetPointCount(), 8);
    EXPECT_FALSE(circle->HasBezier());
}

TEST(ContourDataBlock, KindWordKeepsItsMiddleBits)
{
    auto block = veContourDataFromPoints(kClosedSquare);
    std::vector<uint8_t> bytes = bytesOf(*block);
    // The word gets extra bits on both sides of the ones under test. SetArc replaces the kind and
    // clears the upper sixteen bits, while 0x1230 in between survives; Clear wipes the whole word.
    // The block is still accepted with these bits set, so they do not count as an unknown kind.
    putInt(bytes, recordOffset(0) + 48, 0x7FFF0000 | 0x1230 | veContourRecord::Line);
    auto read = veContourData::FromBytes(bytes);
    ASSERT_TRUE(read);
    read->Record(0).SetArc(0.5);
    EXPECT_EQ(read->Record(0).GetKindWord(), 0x1230 | veContourRecord::Arc);
    read->Record(0).Clear();
    EXPECT_EQ(read->Record(0).GetKindWord(), 0);
}

// ---------------------------------------------------------------------------
// Arc geometry

TEST(ContourDataArc, HalfCircleGeometry)
{
    auto block = makeBlock({{veContourRecord::Arc, {-10, 0}, 1.0}}, {10, 0}, false);
    const veContourRecord arc = block->Record(0);
    gePoint2 centre;
    // The radius is the return value and the centre comes back through the argument. With bulge 1
    // the chord of length 20 is a diameter, so the radius is 10 around the origin.
    EXPECT_DOUBLE_EQ(arc.GetArcCentre(centre), 10.0);
    EXPECT_NEAR(centre.x, 0, 1e-12);
    EXPECT_NEAR(centre.y, 0, 1e-12);
    // Positive bulge runs anticlockwise: from (-10, 0) down through (0, -10).
    EXPECT_EQ(arc.GetArcMidPoint(), gePoint2(0, -10));
    EXPECT_EQ(arc.GetArcPoint(0), gePoint2(-10, 0));
    EXPECT_EQ(arc.GetArcPoint(1), gePoint2(10, 0));
    EXPECT_EQ(arc.GetArcPoint(0.5), gePoint2(0, -10));
}

TEST(ContourDataArc, ArcPointsLieOnTheCircleOnTheBulgeSide)
{
    // A fixed seed makes a failing trial repeatable with the same standard library.
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> coordinate(-100, 100);
    std::uniform_real_distribution<double> bulges(-3, 3);
    for (int trial = 0; trial < 200; ++trial) {
        const gePoint2 start(coordinate(random), coordinate(random));
        const gePoint2 end(coordinate(random), coordinate(random));
        double bulge = bulges(random);
        // The radius grows without limit as the bulge nears zero, and the arc then runs so close
        // to its chord that the side test below would depend on rounding.
        if (std::fabs(bulge) < 1e-3) {
            bulge = 0.5;
        }
        auto block = makeBlock({{veContourRecord::Arc, start, bulge}}, end, false);
        const veContourRecord arc = block->Record(0);
        gePoint2 centre;
        const double radius = arc.GetArcCentre(centre);
        ASSERT_GT(radius, 0);
        // The tolerance is relative to the radius, because a large circle brings larger rounding
        // errors in its centre.
        EXPECT_NEAR((start - centre).Length(), radius, 1e-9 * radius);
        EXPECT_NEAR((end - centre).Length(), radius, 1e-9 * radius);
        EXPECT_EQ(arc.GetArcPoint(0.5), arc.GetArcMidPoint());
        for (double t : {0.1, 0.25, 0.5, 0.77, 0.95}) {
            const gePoint2 point = arc.GetArcPoint(t);
            EXPECT_NEAR((point - centre).Length(), radius, 1e-8 * radius) << "t " << t;
            // Anticlockwise arcs (positive bulge) pass right of the chord.
            EXPECT_EQ(geSideOfLine(point, start, end), bulge > 0 ? -1 : 1) << "t " << t;
        }
    }
}

// ---------------------------------------------------------------------------
// Equality

TEST(ContourDataEquality, ToleranceCases)
{
    auto circle = veContourDataCircle(1, 2, 3, 5);
    auto clone = circle->Clone();
    EXPECT_TRUE(circle->IsEqual(clone.get(), 0.0001));
    // The difference has to be below the tolerance, not equal to it, so at 0 even an identical
    // clone is unequal. A block compared with itself is still equal at 0.
    EXPECT_FALSE(circle->IsEqual(clone.get(), 0));
    EXPECT_TRUE(circle->IsEqual(circle.get(), 0));
    EXPECT_FALSE(circle->IsEqual(nullptr, 1));

    auto bent = circle->Clone();
    // Only the bulge changes, by 0.001, while the points stay put, so this shows that the
    // tolerance applies to bulges too.
    bent->Record(2).SetArc(bent->Record(2).GetBulge() + 0.001);
    EXPECT_FALSE(circle->IsEqual(bent.get(), 0.0001));
    EXPECT_TRUE(circle->IsEqual(bent.get(), 0.01));

    auto moved = circle->Clone();
    moved->Translate(0.00005, 0);
    EXPECT_TRUE(circle->IsEqual(moved.get(), 0.0001));
    EXPECT_FALSE(circle->IsEqual(moved.get(), 0.00005));

    // Kinds must agree; the end records' kinds are not compared.
    auto square = veContourDataFromPoints(kClosedSquare);
    auto open = square->Clone();
    veContourRecord end = open->Record(4);
    end.SetEnd(false);
    end.SetPoint(0, 0);
    EXPECT_TRUE(square->IsEqual(open.get(), 0.0001));
    auto curved = square->Clone();
    // An arc with bulge 0 is as straight as the line it replaces, but the kinds differ, so even a
    // tolerance of 1 does not make the blocks equal.
    curved->Record(1).SetArc(0);
    EXPECT_FALSE(square->IsEqual(curved.get(), 1));
    EXPECT_FALSE(square->IsEqual(circle.get(), 100));
}

// ---------------------------------------------------------------------------
// Transforms

TEST(ContourDataTransform, TranslateMovesPointsAndControlsAndResetsCaches)
{
    auto block = makeBlock({{veContourRecord::Bezier, {0, 0}, 0, {1, 2}, {3, 4}}, {veContourRecord::Arc, {5, 0}, 0.3}},
                           {9, 1}, false);
    std::vector<uint8_t> bytes = bytesOf(*block);
    // 1.5 plays the part of an already computed value in each cache. Patching the bytes and
    // reading them back sets the caches without depending on what normally fills them.
    for (size_t offset = 40; offset < 96; offset += 8) {
        putDouble(bytes, offset, 1.5);
    }
    auto cached = veContourData::FromBytes(bytes);
    ASSERT_TRUE(cached);
    cached->Translate(10, -20);
    const auto moved = cached->Bytes();
    for (size_t offset = 40; offset < 96; offset += 8) {
        EXPECT_EQ(doubleAt(moved, offset), DBL_MAX);
    }
    EXPECT_EQ(cached->Record(0).Point(), gePoint2(10, -20));
    // Control points are stored as positions, so they move as well: (1, 2) becomes (11, -18). A
    // bulge describes only the shape and stays 0.3.
    EXPECT_EQ(cached->Record(0).GetControl1(), gePoint2(11, -18));
    EXPECT_EQ(cached->Record(0).GetControl2(), gePoint2(13, -16));
    EXPECT_EQ(cached->Record(1).Point(), gePoint2(15, -20));
    EXPECT_EQ(cached->Record(1).GetBulge(), 0.3);
    EXPECT_EQ(cached->Record(2).Point(), gePoint2(19, -19));
}

TEST(ContourDataTransform, UnitChangeRoundTripsAndScalesTheApproximation)
{
    auto block = makeBlock({{veContourRecord::Line, {0, 0}},
                            {veContourRecord::Arc, {10, 0}, 0.7},
                            {veContourRecord::Bezier, {10, 10}, 0, {5, 15}, {2, 12}}},
                           {0, 10}, false);
    block->SetZ(2);
    auto scaled = block->Clone();
    // The factor reaches the plane coordinates but not z, which stays 2.
    scaled->ScaleBy(25.4);
    EXPECT_EQ(scaled->GetZ(), 2);
    std::vector<gePoint2> original;
    std::vector<gePoint2> large;
    ASSERT_TRUE(block->ApproximatePoints(original, 0.01));
    // The tolerance grows by the same factor, 0.01 x 25.4 = 0.254, so both walks choose the same
    // number of steps and the points can be compared pair by pair.
    ASSERT_TRUE(scaled->ApproximatePoints(large, 0.254));
    ASSERT_EQ(original.size(), large.size());
    for (size_t i = 0; i < original.size(); ++i) {
        EXPECT_NEAR(large[i].x, original[i].x * 25.4, 1e-9);
        EXPECT_NEAR(large[i].y, original[i].y * 25.4, 1e-9);
    }
    // The factor is 1 / 25.4 rounded to ten significant digits. The round trip is off by about
    // 4e-12 of a coordinate, which for values up to 15 stays well inside 1e-9.
    scaled->ScaleBy(0.03937007874);
    EXPECT_TRUE(block->IsEqual(scaled.get(), 1e-9));
}

TEST(ContourDataTransform, EmptyBlockKeepsItsUnsetPoint)
{
    veContourData block;
    // DBL_MAX marks the point as unset. Multiplied by 25.4 it would overflow to infinity, the mark
    // would be lost and SetStartPoint below could no longer recognise the block as unset.
    block.ScaleBy(25.4);
    block.Translate(1, 1);
    EXPECT_EQ(block.Record(0).Point(), gePoint2(DBL_MAX, DBL_MAX));
    EXPECT_TRUE(block.SetStartPoint(1, 2));
}

// An engine whose point functions rotate about a centre (degrees), scale
// about a base and mirror in the line x = value1 (value2 and flags ignored),
// and that records the heights it was given.
class FakeEngine : public veCadEngineAccess {
public:
    struct Polyline {
        int fit = 0;
        int closed = 0;
        std::vector<std::array<double, 4>> vertices;  // x, y, z, bulge
    };
    // Looked up with the entity handle as index, so handle 0 is the first polyline; a handle out
    // of range throws.
    std::vector<Polyline> polylines;
    // The paths and the arc fields below are shared by all handles, so tests may pass any handle
    // for them.
    std::vector<std::vector<gePoint2>> paths;
    int arcType = 0;
    std::array<double, 3> arcCentre{}, arcStart{}, arcMid{}, arcEnd{};
    double arcRadius = 0;
    // One entry per transformed point, in call order, so a test can check both how many points
    // were passed and their z.
    std::vector<double> heights;

    int PlineGetFit(veCadHandle e) override { return polylines.at(e).fit; }
    int PlineGetNumVers(veCadHandle e) override { return static_cast<int>(polylines.at(e).vertices.size()); }
    int PlineGetClosed(veCadHandle e) override { return polylines.at(e).closed; }
    void PlineGetVer(veCadHandle e, int i, double& x, double& y, double& z) override
    {
        const auto& v = polylines.at(e).vertices.at(static_cast<size_t>(i));
        x = v[0];
        y = v[1];
        z = v[2];
    }
    double PlineGetPrm(veCadHandle e, int i) override { return polylines.at(e).vertices.at(static_cast<size_t>(i))[3]; }
    int ArcGetType(veCadHandle) override { return arcType; }
    void ArcGetCenter(veCadHandle, double& x, double& y, double& z) override { get(arcCentre, x, y, z); }
    double ArcGetRadius(veCadHandle) override { return arcRadius; }
    void ArcGetStartPt(veCadHandle, double& x, double& y, double& z) override { get(arcStart, x, y, z); }
    void ArcGetMidPt(veCadHandle, double& x, double& y, double& z) override { get(arcMid, x, y, z); }
    void ArcGetEndPt(veCadHandle, double& x, double& y, double& z) override { get(arcEnd, x, y, z); }
    int EntityGetNumPaths(veCadHandle) override { return static_cast<int>(paths.size()); }
    int EntityGetPathSize(veCadHandle, int path) override
    {
        return static_cast<int>(paths.at(static_cast<size_t>(path)).size());
    }
    // The index runs on over all paths instead of restarting in each. With paths of 4 and 2
    // vertices, index 5 skips the first path, becomes 1 and gives the second path's last vertex.
    // An index past the last path throws.
    void EntityGetVer(veCadHandle, int index, double& x, double& y) override
    {
        for (const auto& path : paths) {
            if (index < static_cast<int>(path.size())) {
                x = path.at(static_cast<size_t>(index)).x;
                y = path.at(static_cast<size_t>(index)).y;
                return;
            }
            index -= static_cast<int>(path.size());
        }
        throw std::out_of_range("vertex");
    }
    void RotatePoint(double& x, double& y, double z, double cx, double cy, double, double angle, int) override
    {
        heights.push_back(z);
        const double radians = angle * std::numbers::pi / 180;
        // Both differences are taken before x is overwritten, because the new y also depends on
        // the old x.
        const double dx = x - cx, dy = y - cy;
        x = cx + dx * std::cos(radians) - dy * std::sin(radians);
        y = cy + dx * std::sin(radians) + dy * std::cos(radians);
    }
    void ScalePoint(double& x, double& y, double z, double bx, double by, double, double fx, double fy,
                    double) override
    {
        heights.push_back(z);
        x = bx + (x - bx) * fx;
        y = by + (y - by) * fy;
    }
    void MirrorPoint(double& x, double& y, double z, double value1, double, int) override
    {
        heights.push_back(z);
        x = 2 * value1 - x;
        (void)y;
    }

private:
    static void get(const std::array<double, 3>& p, double& x, double& y, double& z)
    {
        x = p[0];
        y = p[1];
        z = p[2];
    }
};

// These three transforms take no engine argument and use the installed service. With none
// installed they return false and leave the bytes untouched, so no point may be written before the
// engine is known to be there.
TEST(ContourDataTransform, EngineTransformsNeedTheEngine)
{
    auto block = veContourDataCircle(0, 0, 0, 1);
    const std::vector<uint8_t> before = bytesOf(*block);
    EXPECT_FALSE(block->Rotate(0, 0, 0, 90, 0));
    EXPECT_FALSE(block->Scale(0, 0, 0, 2, 2, 2));
    EXPECT_FALSE(block->Mirror(0, 0, 0));
    EXPECT_EQ(bytesOf(*block), before);
}

TEST(ContourDataTransform, EngineTransformsPassTheHeightAndKeepOrFlipBulges)
{
    FakeEngine engine;
    // Declared after the engine and so destroyed before it, which keeps the installed pointer
    // valid for as long as it is in use.
    ScopedService<veCadEngineAccess> installed(&engine);
    auto half = makeBlock({{veContourRecord::Arc, {0, 0}, 1.0}, {veContourRecord::Bezier, {10, 0}, 0, {11, 1}, {12, 1}}},
                          {13, 0}, false);
    half->SetZ(4);
    auto mirrored = half->Clone();
    ASSERT_TRUE(mirrored->Mirror(0, 0, 0));
    // A reflection reverses the turning direction, so the bulge changes sign and keeps its size.
    EXPECT_EQ(mirrored->Record(0).GetBulge(), -1.0);
    EXPECT_EQ(mirrored->Record(1).Point(), gePoint2(-10, 0));
    EXPECT_EQ(mirrored->Record(1).GetControl1(), gePoint2(-11, 1));
    EXPECT_EQ(mirrored->Record(2).Point(), gePoint2(-13, 0));
    // Three records' points and one Bezier's two controls, each with z 4.
    EXPECT_EQ(engine.heights, std::vector<double>(5, 4.0));

    auto turned = half->Clone();
    ASSERT_TRUE(turned->Rotate(0, 0, 0, 90, 0));
    EXPECT_EQ(turned->Record(0).GetBulge(), 1.0);
    // (10, 0) turned by 90 degrees about the origin lands on (0, 10), up to the rounding of sine
    // and cosine.
    EXPECT_NEAR(turned->Record(1).Point().y, 10, 1e-12);
    ASSERT_TRUE(turned->Rotate(0, 0, 0, -90, 0));
    EXPECT_TRUE(turned->IsEqual(half.get(), 1e-9));

    auto stretched = half->Clone();
    ASSERT_TRUE(stretched->Scale(1, 0, 0, 2, 3, 1));
    // Scaling about x = 1 by 2 gives 1 + (13 - 1) x 2 = 25. The control (12, 1) becomes (23, 3),
    // its y scaled by 3 about 0.
    EXPECT_EQ(stretched->Record(2).Point(), gePoint2(25, 0));
    EXPECT_EQ(stretched->Record(1).GetControl2(), gePoint2(23, 3));
    EXPECT_EQ(stretched->GetZ(), 4);
}

// ---------------------------------------------------------------------------
// Builders from engine entities

struct PolylineCase {
    std::string name;
    FakeEngine::Polyline polyline;
    bool built;
    std::vector<std::pair<gePoint2, double>> spans;  // start, bulge
    gePoint2 end;
    int32_t endKind;
};

class ContourDataFromCadPolyline : public testing::TestWithParam<PolylineCase> {};

// A vertex's bulge describes the span that starts at it, and a zero bulge makes that span a line.
// The block's z comes from the first vertex; in the first case the others have a different z,
// which is ignored.
TEST_P(ContourDataFromCadPolyline, BuildsSpansFromVertices)
{
    const PolylineCase& c = GetParam();
    FakeEngine engine;
    engine.polylines.push_back(c.polyline);
    auto block = veContourDataFromCadPolyline(engine, 0);
    ASSERT_EQ(static_cast<bool>(block), c.built);
    if (!block) {
        return;
    }
    EXPECT_EQ(veContourData::Validate(block->Bytes()), veContourData::Fault::None);
    ASSERT_EQ(block->GetSpanCount(), static_cast<int32_t>(c.spans.size()));
    EXPECT_EQ(block->GetZ(), c.polyline.vertices[0][2]);
    for (size_t i = 0; i < c.spans.size(); ++i) {
        const veContourRecord record = block->Record(static_cast<int>(i));
        EXPECT_EQ(record.Point(), c.spans[i].first) << i;
        EXPECT_EQ(record.GetKind(), c.spans[i].second == 0 ? veContourRecord::Line : veContourRecord::Arc) << i;
        if (c.spans[i].second != 0) {
            EXPECT_EQ(record.GetBulge(), c.spans[i].second);
        }
    }
    EXPECT_EQ(block->Record(block->GetSpanCount()).Point(), c.end);
    EXPECT_EQ(block->Record(block->GetSpanCount()).GetKind(), c.endKind);
}

// A closed polyline whose last vertex is away from the first gets a span back to it: four vertices
// give four spans, the last with bulge 0.25. If the last vertex already meets the first within the
// tolerance, as at 0.00005, it becomes the end record instead and its bulge 0.9 is dropped. In an
// open polyline the last vertex only ends the contour. A fitted polyline, or one with fewer than
// two vertices, gives no block.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContourDataFromCadPolyline,
    testing::Values(
        PolylineCase{"ClosedWithoutRepeat",
                     {0, 1, {{0, 0, 2, 0}, {10, 0, 0, 0}, {10, 10, 0, 0.5}, {0, 10, 0, 0.25}}},
                     true,
                     {{{0, 0}, 0}, {{10, 0}, 0}, {{10, 10}, 0.5}, {{0, 10}, 0.25}},
                     {0, 0},
                     veContourRecord::ClosedEnd},
        PolylineCase{"ClosedWithRepeatWithinTolerance",
                     {0, 1, {{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}, {0.00005, 0, 0, 0.9}}},
                     true,
                     {{{0, 0}, 0}, {{10, 0}, 0}, {{10, 10}, 0}},
                     {0.00005, 0},
                     veContourRecord::ClosedEnd},
        PolylineCase{"Open",
                     {0, 0, {{0, 0, 0, 1}, {10, 0, 0, 0}, {10, 10, 0, 0}}},
                     true,
                     {{{0, 0}, 1}, {{10, 0}, 0}},
                     {10, 10},
                     veContourRecord::OpenEnd},
        PolylineCase{"Fitted", {1, 0, {{0, 0, 0, 0}, {10, 0, 0, 0}}}, false, {}, {}, 0},
        PolylineCase{"SingleVertex", {0, 1, {{0, 0, 0, 0}}}, false, {}, {}, 0},
        PolylineCase{"NoVertices", {0, 0, {}}, false, {}, {}, 0}),
    [](const testing::TestParamInfo<PolylineCase>& info) { return info.param.name; });

TEST(ContourDataFromCad, ArcsAndCircles)
{
    FakeEngine engine;

    engine.arcType = veCadEngineAccess::kArcCircle;
    engine.arcCentre = {1, 2, 3};
    engine.arcRadius = 5;
    auto circle = veContourDataFromCadArc(engine, 1);
    ASSERT_TRUE(circle);
    EXPECT_EQ(bytesOf(*circle).size(), 440u);
    EXPECT_TRUE(circle->IsEqual(veContourDataCircle(1, 2, 3, 5).get(), 1e-12));
    // 0.5e-7 is below the circle builder's limit of 1e-7, which holds for circles read from the
    // engine too.
    engine.arcRadius = 0.5e-7;
    EXPECT_FALSE(veContourDataFromCadArc(engine, 1));

    // An anticlockwise half circle through (0, -10) has bulge 1.
    engine.arcType = veCadEngineAccess::kArcArc;
    engine.arcStart = {-10, 0, 7};
    engine.arcMid = {0, -10, 7};
    engine.arcEnd = {10, 0, 7};
    auto arc = veContourDataFromCadArc(engine, 1);
    ASSERT_TRUE(arc);
    EXPECT_EQ(arc->GetSpanCount(), 1);
    // The bulge is worked out from the start, middle and end points: half a turn gives tan(180 / 4
    // degrees) = 1, positive because the arc runs anticlockwise.
    EXPECT_DOUBLE_EQ(arc->Record(0).GetBulge(), 1.0);
    EXPECT_EQ(arc->Record(1).Point(), gePoint2(10, 0));
    EXPECT_EQ(arc->Record(1).GetKind(), veContourRecord::OpenEnd);
    EXPECT_EQ(arc->GetZ(), 7);
    // The midpoint the block computes is the engine's.
    EXPECT_NEAR(arc->Record(0).GetArcMidPoint().y, -10, 1e-12);

    // Start and end coincide: a full circle on the start-middle diameter.
    engine.arcEnd = {-10, 0.0000005, 7};
    // The ends are 5e-7 apart, which counts as coinciding. The middle (0, -10) then lies opposite
    // the start (-10, 0), so the centre is (-5, -5) and the radius is half of sqrt(200), that is
    // sqrt(50).
    auto full = veContourDataFromCadArc(engine, 1);
    ASSERT_TRUE(full);
    EXPECT_TRUE(full->IsClosed());
    EXPECT_EQ(full->GetSpanCount(), 4);
    gePoint2 centre;
    EXPECT_NEAR(full->Record(0).GetArcCentre(centre), std::sqrt(50.0), 1e-12);
    EXPECT_NEAR(centre.x, -5, 1e-12);
    EXPECT_NEAR(centre.y, -5, 1e-12);
    // With the middle on the start the diameter is zero, so there is no circle to build.
    engine.arcMid = {-10, 0, 7};
    EXPECT_FALSE(veContourDataFromCadArc(engine, 1));

    engine.arcType = veCadEngineAccess::kArcPath;
    engine.paths = {{{0, 0}, {1, 0}, {1, 1}}};
    auto path = veContourDataFromCadArc(engine, 1);
    ASSERT_TRUE(path);
    EXPECT_EQ(path->GetSpanCount(), 2);
    // A type other than the three used above gives no block.
    engine.arcType = 9;
    EXPECT_FALSE(veContourDataFromCadArc(engine, 1));
}

TEST(ContourDataFromCad, PathsAreWalkedWithARunningVertexIndex)
{
    FakeEngine engine;
    engine.paths = {{{0, 0}, {4, 0}, {4, 4}, {0, 0}}, {{10, 10}, {12, 10}}, {{20, 20}}};
    int pathCount = 0;
    // A wrong value on purpose: the first path has to begin at vertex 0 and overwrite this index,
    // not start from it.
    int running = 99;
    auto first = veContourDataFromCadPath(engine, 1, 0, &pathCount, &running);
    EXPECT_EQ(pathCount, 3);
    ASSERT_TRUE(first);
    EXPECT_EQ(running, 4);
    EXPECT_EQ(first->GetSpanCount(), 3);
    EXPECT_TRUE(first->IsClosed());
    EXPECT_EQ(first->Record(3).Point(), gePoint2(0, 0));
    EXPECT_EQ(first->GetZ(), 0);

    // Reading continues at index 4, where the first call left it, and moves on by this path's two
    // vertices to 6. Paths must therefore be asked for in order with the same running index.
    auto second = veContourDataFromCadPath(engine, 1, 1, nullptr, &running);
    ASSERT_TRUE(second);
    EXPECT_EQ(running, 6);
    EXPECT_EQ(second->GetSpanCount(), 1);
    EXPECT_FALSE(second->IsClosed());
    EXPECT_EQ(second->Record(0).Point(), gePoint2(10, 10));
    EXPECT_EQ(second->Record(1).Point(), gePoint2(12, 10));

    // A one-vertex path, a later path without the running index, and no paths.
    EXPECT_FALSE(veContourDataFromCadPath(engine, 1, 2, nullptr, &running));
    // A later path starts at the running index, so without one the call is refused instead of
    // reading the first path's vertices again.
    EXPECT_FALSE(veContourDataFromCadPath(engine, 1, 1, nullptr, nullptr));
    engine.paths.clear();
    // The path count is written even though no block results.
    EXPECT_FALSE(veContourDataFromCadPath(engine, 1, 0, &pathCount, nullptr));
    EXPECT_EQ(pathCount, 0);
}

TEST(ContourDataFromCad, TheEngineGivenIsReadNotTheInstalledOne)
{
    FakeEngine given;
    given.arcType = veCadEngineAccess::kArcCircle;
    given.arcRadius = 5;
    FakeEngine installedEngine;
    // This type makes the builder fail, so a circle can only come from the answers of the engine
    // passed in.
    installedEngine.arcType = 9;
    ScopedService<veCadEngineAccess> installed(&installedEngine);
    auto circle = veContourDataFromCadArc(given, 1);
    ASSERT_TRUE(circle);
    EXPECT_TRUE(circle->IsEqual(veContourDataCircle(0, 0, 0, 5).get(), 1e-12));
}

// ---------------------------------------------------------------------------
// Blocks from outside

struct MalformedCase {
    std::string name;
    veContourData::Fault fault;
    // Edits the bytes of a valid closed square in place before they are validated. It is a plain
    // function pointer, so the lambdas in the cases cannot capture anything.
    void (*damage)(std::vector<uint8_t>&);
};

// Gives 440 bytes: four line spans, the closed end in record 4 and an all-zero spare record 5.
std::vector<uint8_t> squareBytes() { return bytesOf(*veContourDataFromPoints(kClosedSquare)); }

class ContourDataMalformed : public testing::TestWithParam<MalformedCase> {};

TEST_P(ContourDataMalformed, IsRefusedWithoutReadingOutOfBounds)
{
    std::vector<uint8_t> bytes = squareBytes();
    GetParam().damage(bytes);
    // An exact-size heap copy, so that any read past the end is caught.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size()]);
    // A shrunk vector keeps its larger allocation, so a read just past its size could go unnoticed
    // by a memory checker; this copy has no such slack.
    std::memcpy(exact.get(), bytes.data(), bytes.size());
    const std::span<const uint8_t> image(exact.get(), bytes.size());
    EXPECT_EQ(veContourData::Validate(image), GetParam().fault);
    EXPECT_FALSE(veContourData::FromBytes(image));
}

// The square has room for (440 - 104) / 56 = 6 records, indices 0 to 5. Span count 6 puts the end
// record at index 6, outside the block, while count 3 finds a line where the end must be.
// Shrinking to the start of record 4 with a matching size passes the length check but cuts off the
// end record. With 100 bytes the stored size is wrong too, yet TooShort is reported, so the
// minimum length is checked first. A count of 0x7FFFFFFF must not wrap round in the size
// calculation.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContourDataMalformed,
    testing::Values(
        MalformedCase{"TotalSizeSmallerThanItsRecords", veContourData::Fault::RecordsOutsideBlock,
                      [](std::vector<uint8_t>& b) {
                          b.resize(recordOffset(4));
                          putInt(b, 0, static_cast<int32_t>(b.size()));
                      }},
        MalformedCase{"TotalSizeAboveTheStoredLength", veContourData::Fault::LengthMismatch,
                      [](std::vector<uint8_t>& b) { putInt(b, 0, 10000); }},
        MalformedCase{"TotalSizeBelowTheStoredLength", veContourData::Fault::LengthMismatch,
                      [](std::vector<uint8_t>& b) { putInt(b, 0, 384); }},
        MalformedCase{"NegativeTotalSize", veContourData::Fault::LengthMismatch,
                      [](std::vector<uint8_t>& b) { putInt(b, 0, -440); }},
        MalformedCase{"NegativeSpanCount", veContourData::Fault::NegativeSpanCount,
                      [](std::vector<uint8_t>& b) { putInt(b, 24, -1); }},
        MalformedCase{"OversizedSpanCount", veContourData::Fault::RecordsOutsideBlock,
                      [](std::vector<uint8_t>& b) { putInt(b, 24, 0x7FFFFFFF); }},
        MalformedCase{"SpanCountPastTheEndRecord", veContourData::Fault::RecordsOutsideBlock,
                      [](std::vector<uint8_t>& b) { putInt(b, 24, 6); }},
        MalformedCase{"NoEndRecordAtSpanCount", veContourData::Fault::EndKind,
                      [](std::vector<uint8_t>& b) { putInt(b, 24, 3); }},
        MalformedCase{"EndRecordAmongTheSpans", veContourData::Fault::SpanKind,
                      [](std::vector<uint8_t>& b) { putInt(b, recordOffset(2) + 48, veContourRecord::OpenEnd); }},
        MalformedCase{"UnknownSpanKind", veContourData::Fault::SpanKind,
                      [](std::vector<uint8_t>& b) { putInt(b, recordOffset(0) + 48, 7); }},
        MalformedCase{"UnknownEndKind", veContourData::Fault::EndKind,
                      [](std::vector<uint8_t>& b) { putInt(b, recordOffset(4) + 48, 5); }},
        MalformedCase{"ShorterThanTheEmptyBlock", veContourData::Fault::TooShort,
                      [](std::vector<uint8_t>& b) { b.resize(100); }},
        MalformedCase{"NoBytes", veContourData::Fault::TooShort, [](std::vector<uint8_t>& b) { b.clear(); }}),
    [](const testing::TestParamInfo<MalformedCase>& info) { return info.param.name; });

TEST(ContourDataFromOutside, ValidBlocksRoundTripByteForByte)
{
    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"Built", squareBytes()});
    cases.push_back({"Empty", bytesOf(veContourData())});
    // Old data without the spare record.
    std::vector<uint8_t> old = squareBytes();
    // Cutting at the start of record 5 leaves 104 + 56 x 5 = 384 bytes, ending right behind the
    // end record.
    old.resize(recordOffset(5));
    putInt(old, 0, static_cast<int32_t>(old.size()));
    cases.push_back({"WithoutSpareRecord", old});
    // Extra trailing bytes beyond the builders' size, and legacy flag bit 8.
    std::vector<uint8_t> longer = squareBytes();
    // The extra 200 bytes are neither zero nor a whole number of records, so the round trip shows
    // that they are carried along unchanged.
    longer.resize(longer.size() + 200, 0xAB);
    putInt(longer, 0, static_cast<int32_t>(longer.size()));
    putInt(longer, 4, 0x101);
    cases.push_back({"LongerThanBuilt", longer});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto block = veContourData::FromBytes(c.bytes);
        ASSERT_TRUE(block);
        EXPECT_EQ(bytesOf(*block), c.bytes);
        auto clone = block->Clone();
        ASSERT_TRUE(clone);
        // The clone's reported bytes match the source even where more room is needed behind them:
        // the 384-byte case has five records, while the check below asks for capacity for six.
        EXPECT_EQ(bytesOf(*clone), c.bytes);
        // The clone has room for the spare record and its end record can be written.
        EXPECT_GE(clone->RecordCapacity(), clone->GetSpanCount() + 2);
        EXPECT_TRUE(block->IsEqual(clone.get(), 1e-12));
        std::vector<gePoint2> points;
        EXPECT_TRUE(clone->ApproximatePoints(points, 0.01));
    }
}

// ---------------------------------------------------------------------------
// The walk

TEST(ContourDataWalk, OneLineGivesItsTwoEnds)
{
    auto line = veContourDataFromPoints({{1, 2}, {5, 7}});
    bool result = false;
    const auto points = walk(*line, 0.1, false, &result);
    EXPECT_TRUE(result);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].point, gePoint2(1, 2));
    EXPECT_EQ(points[0].position, veContourRecord::kStartPoint);
    EXPECT_EQ(points[1].point, gePoint2(5, 7));
    EXPECT_EQ(points[1].position, veContourRecord::kEndPoint);
}

TEST(ContourDataWalk, HalfCircleStepsFollowTheTolerance)
{
    auto half = makeBlock({{veContourRecord::Arc, {-10, 0}, 1.0}}, {10, 0}, false);
    // In the step formula 0.995 is 1 - 0.1 / 20, the tolerance over the circle's diameter. A chord
    // of one such step leaves the circle by 10 x 0.005 = 0.05, half the tolerance.
    const auto fine = walk(*half, 0.1, false);
    // ceil(pi / (2 acos(0.995))) = 16 steps: the two ends and 15 inner points.
    ASSERT_EQ(fine.size(), 17u);
    EXPECT_EQ(fine.front().position, veContourRecord::kStartPoint);
    EXPECT_EQ(fine.back().position, veContourRecord::kEndPoint);
    for (size_t i = 1; i + 1 < fine.size(); ++i) {
        EXPECT_EQ(fine[i].position, veContourRecord::kInsidePoint);
        // Inner points are taken at equal steps of the arc parameter, i / 16, and not at equal
        // angles.
        EXPECT_EQ(fine[i].point, half->Record(0).GetArcPoint(static_cast<double>(i) / 16));
        EXPECT_NEAR(fine[i].point.Length(), 10, 1e-9);
        EXPECT_LT(fine[i].point.y, 0);
    }
    // A tolerance of 50 is larger than the whole circle: 1 - 50 / 20 = -1.5 lies outside the
    // domain of acos, and the arc must still come out as its chord.
    const auto coarse = walk(*half, 50, false);
    ASSERT_EQ(coarse.size(), 2u);
    EXPECT_EQ(coarse[0].point, gePoint2(-10, 0));
    EXPECT_EQ(coarse[1].point, gePoint2(10, 0));
    // Asked to leave arcs whole, the walk gives just the two ends and flags them, so a visitor can
    // take the curve itself from the record it is handed.
    const auto whole = walk(*half, 0.1, true);
    ASSERT_EQ(whole.size(), 2u);
    EXPECT_TRUE(whole[0].arcWhole);
    EXPECT_TRUE(whole[1].arcWhole);
    EXPECT_FALSE(fine[0].arcWhole);
}

TEST(ContourDataWalk, ArcChordsStayNearTheCircleAtManyTolerances)
{
    // The equal rational-parameter steps are not equal in angle, so a chord
    // may stray a little more than the tolerance; it stays well within twice it.
    for (double bulge : {0.2, -0.6, 1.0, -1.7}) {
        for (double tolerance : {0.5, 0.05, 0.001}) {
            auto arc = makeBlock({{veContourRecord::Arc, {0, 0}, bulge}}, {30, 10}, false);
            gePoint2 centre;
            const double radius = arc->Record(0).GetArcCentre(centre);
            const auto points = walk(*arc, tolerance, false);
            ASSERT_GE(points.size(), 2u);
            for (size_t i = 1; i < points.size(); ++i) {
                // Both chord ends lie on the circle, so the chord comes nearest the centre at its
                // middle; the radius minus that distance is the largest gap between chord and arc.
                const gePoint2 middle = gePointMidpoint(points[i - 1].point, points[i].point);
                EXPECT_LE(radius - (middle - centre).Length(), 2 * tolerance)
                    << "bulge " << bulge << " tolerance " << tolerance;
            }
        }
    }
}

// Evaluates the cubic from its Bernstein weights, so the reference points do not depend on the
// walk they are used to check.
gePoint2 bezierAt(const gePoint2 p[4], double t)
{
    const double u = 1 - t;
    return p[0] * (u * u * u) + p[1] * (3 * u * u * t) + p[2] * (3 * u * t * t) + p[3] * (t * t * t);
}

// Smallest distance from the point to any segment. Fewer than two polyline points leave DBL_MAX,
// which fails any tolerance check.
double distanceToPolyline(const gePoint2& point, const std::vector<WalkPoint>& polyline)
{
    double best = DBL_MAX;
    for (size_t i = 1; i < polyline.size(); ++i) {
        const gePoint2 a = polyline[i - 1].point;
        const gePoint2 b = polyline[i].point;
        const gePoint2 ab = b - a;
        // Projects the point onto the segment's line. For a segment without length the division
        // would be by zero, so t = 0 measures to its one point; the clamp below keeps the foot
        // between a and b.
        double t = ab.LengthSquared() > 0 ? geDot(point - a, ab) / ab.LengthSquared() : 0;
        t = std::clamp(t, 0.0, 1.0);
        best = std::min(best, (point - (a + ab * t)).Length());
    }
    return best;
}

TEST(ContourDataWalk, BezierPolylineStaysWithinTheTolerance)
{
    // The shapes are awkward for a simple flatness test. The third starts and ends at one point,
    // so its chord has no length. The last crosses its chord at the middle, (4.5, 0), where a
    // single sample would show no deviation.
    const gePoint2 shapes[][4] = {{{0, 0}, {0, 10}, {10, 10}, {10, 0}},
                                  {{0, 0}, {10, 8}, {0, 8}, {10, 0}},
                                  {{0, 0}, {30, 20}, {-20, 20}, {0, 0}},  // a closed loop
                                  {{0, 0}, {3, 1}, {6, -1}, {9, 0}}};
    for (const auto& shape : shapes) {
        for (double tolerance : {1.0, 0.1, 0.01}) {
            auto block = makeBlock({{veContourRecord::Bezier, shape[0], 0, shape[1], shape[2]}}, shape[3], false);
            const auto points = walk(*block, tolerance, false);
            ASSERT_GE(points.size(), 3u);
            EXPECT_EQ(points.front().position, veContourRecord::kStartPoint);
            EXPECT_EQ(points.back().position, veContourRecord::kEndPoint);
            EXPECT_EQ(points.back().point, shape[3]);
            // 201 samples of the true curve are measured against the polyline; the factor 1.0001
            // leaves room for rounding only.
            for (int k = 0; k <= 200; ++k) {
                EXPECT_LE(distanceToPolyline(bezierAt(shape, k / 200.0), points), tolerance * 1.0001)
                    << "tolerance " << tolerance << " t " << k / 200.0;
            }
        }
    }
}

TEST(ContourDataWalk, TinyBezierGivesOnlyItsEnds)
{
    // The start and both controls coincide and the end is 0.05 away, half the tolerance used
    // below, so no inner point is needed.
    auto block = makeBlock({{veContourRecord::Bezier, {5, 5}, 0, {5, 5}, {5, 5}}}, {5.05, 5}, false);
    const auto points = walk(*block, 0.1, false);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].position, veContourRecord::kStartPoint);
    EXPECT_EQ(points[1].point, gePoint2(5.05, 5));
    EXPECT_EQ(points[1].position, veContourRecord::kEndPoint);
}

TEST(ContourDataWalk, DegenerateDataEndsInBoundedWork)
{
    // Coordinates too large to ever flatten, and an arc so shallow that its
    // step angle rounds to zero: both finish with a bounded number of points.
    auto huge = makeBlock({{veContourRecord::Bezier, {0, 0}, 0, {1e150, 1e150}, {-1e150, 1e150}}}, {1, 0}, false);
    const auto hugePoints = walk(*huge, 0.001, false);
    // 2^16 pieces have 2^16 + 1 points, which is the bound for one span. The end point must still
    // be delivered when the bound cuts the work short.
    EXPECT_LE(hugePoints.size(), (1u << 16) + 1);
    EXPECT_EQ(hugePoints.back().point, gePoint2(1, 0));

    auto shallow = makeBlock({{veContourRecord::Arc, {0, 0}, 1e-20}}, {1e6, 0}, false);
    const auto shallowPoints = walk(*shallow, 1e-9, false);
    EXPECT_LE(shallowPoints.size(), 65537u);
    EXPECT_EQ(shallowPoints.back().point, gePoint2(1e6, 0));

    // The radius is 5e11, and 1 - 1e-9 / 1e12 rounds to 1 in a double. acos then gives 0, and a
    // step count divided by it would be infinite without a limit.
    auto vast = makeBlock({{veContourRecord::Arc, {0, 0}, 1.0}}, {1e12, 0}, false);
    const auto vastPoints = walk(*vast, 1e-9, false);
    EXPECT_LE(vastPoints.size(), 65537u);
}

TEST(ContourDataWalk, RefusalsAndStops)
{
    auto square = veContourDataFromPoints(kClosedSquare);
    // Starts as true so that a false afterwards must come from the walk. With a tolerance that is
    // not positive, or an empty block, the visitor is not called at all.
    bool result = true;
    EXPECT_TRUE(walk(*square, 0, false, &result).empty());
    EXPECT_FALSE(result);
    EXPECT_TRUE(walk(*square, -1, false, &result).empty());
    EXPECT_FALSE(result);
    // An empty block fails here, whereas ApproximatePoints reports success for it with an empty
    // list.
    EXPECT_TRUE(walk(veContourData(), 0.1, false, &result).empty());
    EXPECT_FALSE(result);

    int calls = 0;
    // The third call returns false; the walk must stop at once, without a fourth call, and return
    // false itself.
    EXPECT_FALSE(square->ForEachApproximatedPoint(
        [&](double, double, int, const veContourRecord&, bool) { return ++calls < 3; }, 0.1, false));
    EXPECT_EQ(calls, 3);

    // A new block whose records were never written still holds the
    // initialiser's end record among its spans: the walk stops there.
    auto partial = veContourDataNew(2, 0, 0, 0);
    EXPECT_FALSE(partial->ForEachApproximatedPoint(
        [](double, double, int, const veContourRecord&, bool) { return true; }, 0.1, false));
    std::vector<gePoint2> points;
    // Both the point list and the approximated copy need a complete walk, so the records of a new
    // block, the end included, have to be written before either is asked for.
    EXPECT_FALSE(partial->ApproximatePoints(points, 0.1));
    EXPECT_FALSE(partial->Approximate(true, 0.1));
}

// ---------------------------------------------------------------------------
// Point lists and approximated copies

TEST(ContourDataApproximation, PointsOfOpenAndClosedSquares)
{
    auto closed = veContourDataFromPoints(kClosedSquare);
    // Nine stale points are put in beforehand, so a call that appended to the list instead of
    // replacing it would show.
    std::vector<gePoint2> points(9, gePoint2(-1, -1));
    ASSERT_TRUE(closed->ApproximatePoints(points, 0.1));
    // A closed contour leaves out the start, because its last point is the start again: four
    // points for four spans. The open copy below has the same corners but lists the start too,
    // five in all.
    EXPECT_EQ(points, std::vector<gePoint2>({{10, 0}, {10, 10}, {0, 10}, {0, 0}}));

    auto open = closed->Clone();
    veContourRecord end = open->Record(4);
    end.SetEnd(false);
    end.SetPoint(0, 0);
    ASSERT_TRUE(open->ApproximatePoints(points, 0.1));
    EXPECT_EQ(points, kClosedSquare);

    EXPECT_FALSE(closed->ApproximatePoints(points, 0));
    // With no spans there is nothing to approximate, which counts as success; the earlier contents
    // of the list must be gone.
    ASSERT_TRUE(veContourData().ApproximatePoints(points, 0.1));
    EXPECT_TRUE(points.empty());
}

TEST(ContourDataApproximation, CircleApproximatedPointsCloseOnTheStart)
{
    auto circle = veContourDataCircle(0, 0, 0, 10);
    std::vector<gePoint2> points;
    ASSERT_TRUE(circle->ApproximatePoints(points, 0.01));
    ASSERT_GT(points.size(), 8u);
    // The last point is the end record's, centre plus radius in x, which is where the first arc
    // began.
    EXPECT_EQ(points.back(), gePoint2(10, 0));
    for (const gePoint2& point : points) {
        EXPECT_NEAR(point.Length(), 10, 1e-9);
    }
    // Clockwise quarter circles: the second point lies below the x axis.
    EXPECT_LT(points[0].y, 0);
}

TEST(ContourDataApproximation, CopiesKeepArcsUnlessFlattened)
{
    // One span of each kind. The last line runs from (20, 0) back to (0, 0) in the closed case and
    // up to (20, 10) in the open one.
    const std::vector<SpanSpec> spans = {{veContourRecord::Arc, {0, 0}, 0.5},
                                         {veContourRecord::Bezier, {10, 0}, 0, {12, 6}, {18, -6}},
                                         {veContourRecord::Line, {20, 0}}};
    for (bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "closed" : "open");
        auto block = makeBlock(spans, closed ? gePoint2(0, 0) : gePoint2(20, 10), closed);
        block->SetZ(-3);

        // With false, arcs are carried over with their bulge and only the Bezier is replaced by
        // lines.
        auto kept = block->Approximate(false, 0.01);
        ASSERT_TRUE(kept);
        EXPECT_EQ(veContourData::Validate(kept->Bytes()), veContourData::Fault::None);
        EXPECT_FALSE(kept->HasBezier());
        EXPECT_EQ(kept->GetZ(), -3);
        EXPECT_EQ(kept->IsClosed(), closed);
        EXPECT_EQ(kept->Record(0).GetKind(), veContourRecord::Arc);
        EXPECT_EQ(kept->Record(0).GetBulge(), 0.5);
        EXPECT_EQ(kept->Record(1).Point(), gePoint2(10, 0));
        // Record 0 is the kept arc, so the remaining spans are the lines cut from the Bezier plus
        // the original last line.
        const int lines = kept->GetSpanCount() - 1;
        EXPECT_GT(lines, 3);
        for (int i = 1; i < kept->GetSpanCount(); ++i) {
            EXPECT_EQ(kept->Record(i).GetKind(), veContourRecord::Line);
        }
        // The end record is copied whole.
        const auto sourceEnd = block->Bytes().subspan(recordOffset(3), kRecordSize);
        // The end record moves from index 3 to the copy's own span count, since the Bezier's lines
        // push it back.
        const auto keptEnd = kept->Bytes().subspan(recordOffset(kept->GetSpanCount()), kRecordSize);
        EXPECT_TRUE(std::equal(sourceEnd.begin(), sourceEnd.end(), keptEnd.begin()));

        // With true, the arc is cut into lines as well, so this copy has more spans than the one
        // that kept it.
        auto flat = block->Approximate(true, 0.01);
        ASSERT_TRUE(flat);
        EXPECT_GT(flat->GetSpanCount(), kept->GetSpanCount());
        for (int i = 0; i < flat->GetSpanCount(); ++i) {
            EXPECT_EQ(flat->Record(i).GetKind(), veContourRecord::Line);
        }
        // The flattened copy's corners are the source's approximated points.
        std::vector<gePoint2> sourcePoints;
        std::vector<gePoint2> flatPoints;
        ASSERT_TRUE(block->ApproximatePoints(sourcePoints, 0.01));
        ASSERT_TRUE(flat->ApproximatePoints(flatPoints, 0.01));
        // Walking the straight copy adds no points of its own, so approximating twice gives the
        // same list as approximating once.
        EXPECT_EQ(sourcePoints, flatPoints);
    }
}

TEST(ContourDataApproximation, CopyRefusals)
{
    auto square = veContourDataFromPoints(kClosedSquare);
    EXPECT_FALSE(square->Approximate(true, 0));
    EXPECT_FALSE(square->Approximate(false, -0.5));
    // With no span to copy the result is null, not another empty block.
    EXPECT_FALSE(veContourData().Approximate(true, 0.1));
    // Lines need no approximation, so the square comes back equal to its source.
    auto copy = square->Approximate(false, 0.1);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->IsEqual(square.get(), 1e-12));
}

}  // namespace
