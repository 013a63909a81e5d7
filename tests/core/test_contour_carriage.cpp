/*
 * Checks that a carriage, a span index with a parameter from 0 to 1, can be placed on a contour,
 * moved along it by length and stored. Index -1 stands for no position, and such a carriage
 * refuses to move. Moves run over an open path, where the ends stop them, and round a closed
 * square, where they wrap. The table of moves also checks where a failed move leaves the carriage.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "contour_shapes.h"
#include "core/contour.h"
#include "core/contour_carriage.h"
#include "core/line_span.h"

namespace {

using namespace contour_shapes;

TEST(ContourCarriage, Construction)
{
    EXPECT_EQ(vdContourCarriage(2, 1.5).GetSpanIndex(), -1);
    EXPECT_EQ(vdContourCarriage(-1, 0.5).GetSpanIndex(), -1);
    vdContourCarriage valid(2, 0.25);
    EXPECT_EQ(valid.GetSpanIndex(), 2);
    EXPECT_EQ(valid.GetParameter(), 0.25);
    vdContourCarriage copy(valid);
    EXPECT_EQ(copy.GetParameter(), 0.25);

    auto square = rectangle(0, 0, 4, 4);
    // (5, 3) projects onto the right side, span 1 from (4, 0) to (4, 4), three quarters of the way
    // up: 3 / 4 = 0.75.
    vdContourCarriage near(square.get(), {5, 3});
    EXPECT_EQ(near.GetSpanIndex(), 1);
    EXPECT_DOUBLE_EQ(near.GetParameter(), 0.75);
    EXPECT_EQ(near.GetPoint(square.get()), gePoint2(4, 3));
    vdContourCarriage none(nullptr, {5, 3});
    EXPECT_EQ(none.GetSpanIndex(), -1);
    EXPECT_TRUE(none.GetPoint(square.get()).IsUnset());
    // The constructor has no contour to check 9 against, so an index beyond the four spans only
    // shows when a point is asked for.
    EXPECT_TRUE(vdContourCarriage(9, 0.5).GetPoint(square.get()).IsUnset());
    EXPECT_TRUE(near.SetFromPoint(square.get(), gePoint2()).IsUnset());
    EXPECT_EQ(near.GetSpanIndex(), 1);
}

// An open path of length 10 made of spans 4, 0 (a zero-length span), 6.
std::unique_ptr<vdContour> openPath()
{
    auto path = std::make_unique<vdContour>(-1, 0.1);
    path->AddSpan(new vdLineSpan(gePoint3(0, 0, 0), gePoint3(4, 0, 0), 1));
    path->AddSpan(new vdLineSpan(gePoint3(4, 0, 0), gePoint3(4, 0, 0), 1));
    path->AddSpan(new vdLineSpan(gePoint3(4, 0, 0), gePoint3(4, 6, 0), 1));
    return path;
}

struct MoveCase {
    const char* name;
    int index;
    double parameter;
    double distance;
    bool succeeds;
    int endIndex;
    double endParameter;
};

TEST(ContourCarriage, MovesOnAnOpenPath)
{
    auto path = openPath();
    // Parameters are fractions of a span's length: from 0.5 on span 0, a move of 3.5 uses 2 there,
    // nothing on the zero-length span and 1.5 of 6 on span 2, giving 0.25. The overshoot limit is
    // 10 x 0.1 = 1, so 10.5 succeeds and 11.5 fails, both ending at the path's end.
    const MoveCase cases[] = {
        {"within the span", 0, 0.0, 1.0, true, 0, 0.25},
        {"exactly the rest of the span", 0, 0.5, 2.0, true, 0, 1.0},
        {"over the zero-length span", 0, 0.5, 3.5, true, 2, 0.25},
        {"overshoot beyond ten tolerances fails", 0, 0.0, 11.5, false, 2, 1.0},
        {"overshoot within ten tolerances", 0, 0.0, 10.5, true, 2, 1.0},
        {"back within the span", 2, 0.5, -1.5, true, 2, 0.25},
        {"back exactly the rest", 2, 0.5, -3.0, true, 2, 0.0},
        {"back over the zero-length span", 2, 0.5, -4.0, true, 0, 0.75},
        {"back past the start fails", 2, 1.0, -11.5, false, 0, 0.0},
        {"back past the start within ten tolerances", 2, 1.0, -10.5, true, 0, 0.0},
        {"zero distance", 1, 0.0, 0.0, true, 1, 0.0},
    };
    for (const MoveCase& c : cases) {
        vdContourCarriage carriage(c.index, c.parameter);
        EXPECT_EQ(carriage.Move(path.get(), c.distance), c.succeeds) << c.name;
        EXPECT_EQ(carriage.GetSpanIndex(), c.endIndex) << c.name;
        EXPECT_DOUBLE_EQ(carriage.GetParameter(), c.endParameter) << c.name;
    }
    vdContourCarriage nowhere;
    EXPECT_FALSE(nowhere.Move(path.get(), 1.0));
    vdContourCarriage start(0, 0.0);
    EXPECT_FALSE(start.Move(nullptr, 1.0));
    EXPECT_FALSE(start.MoveForward(path.get(), -1.0));
    vdContourCarriage stale(7, 0.5);
    EXPECT_FALSE(stale.Move(path.get(), 1.0));
}

TEST(ContourCarriage, WrapsOnAClosedContour)
{
    auto square = rectangle(0, 0, 4, 4);  // length 16
    for (double distance : {5.0, 21.0, -3.0, -19.0, 16.0}) {
        vdContourCarriage wrapped(0, 0.5);
        vdContourCarriage direct(0, 0.5);
        // fmod keeps the sign of the distance, so -19 becomes -3 and both carriages travel
        // backwards.
        double remainder = std::fmod(distance, 16.0);
        ASSERT_TRUE(wrapped.Move(square.get(), distance)) << distance;
        ASSERT_TRUE(direct.Move(square.get(), remainder == 0 ? 0 : remainder)) << distance;
        gePoint2 a = wrapped.GetPoint(square.get());
        gePoint2 b = direct.GetPoint(square.get());
        EXPECT_NEAR(a.x, b.x, 1e-12) << distance;
        EXPECT_NEAR(a.y, b.y, 1e-12) << distance;
    }
    // Beyond 2 x the span count of spans passed the walk gives up.
    vdContourCarriage far(0, 0.0);
    // 40 would take ten sides of length 4, more than the 2 x 4 spans the walk may pass.
    EXPECT_FALSE(far.Move(square.get(), 40.0));
    EXPECT_EQ(far.GetSpanIndex(), 0);
}

TEST(ContourCarriage, Archive)
{
    vdContourCarriage carriage(3, 0.625);
    std::vector<uint8_t> bytes = storeObject(&carriage);
    auto loaded = loadObject<vdContourCarriage>(bytes);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetSpanIndex(), 3);
    EXPECT_EQ(loaded->GetParameter(), 0.625);
    EXPECT_EQ(storeObject(loaded.get()), bytes);

    RecordBytes record;
    // The fields follow in stored order: version, span index, parameter. The version is 2 here, so
    // loading has to throw.
    record.addClassTag("vdContourCarriage").add<int32_t>(2).add<int32_t>(1).add<double>(0.5);
    try {
        loadObject<vdContourCarriage>(record.bytes);
        FAIL() << "version 2 was read";
    } catch (const TextException& e) {
        EXPECT_STREQ(e.what(), "vdContourCarriage::Serialize - wrong version");
    }
}

}  // namespace
