/*
 * Tests the 3 by 3 and 4 by 4 matrices: builders, products, inverses, point transforms and the
 * binary archive form. Matrices act on column vectors, so in a product the right factor is applied
 * first, and the inverse of a product is the product of the inverses in reverse order. Inverse
 * returns an empty result for a singular matrix and also shows a message, which a recording
 * service catches. Results that involve rounding are compared with a tolerance, the others
 * exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "core/geometry_archive.h"
#include "core/matrix3.h"
#include "core/matrix4.h"
#include "platform/archive.h"
#include "support/recording_message_service.h"

namespace {

void expectNear(const gePoint2& actual, const gePoint2& expected, double tolerance, const char* name)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << name;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << name;
}

void expectNear(const geMatrix3& actual, const geMatrix3& expected, double tolerance)
{
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            EXPECT_NEAR(actual[i][j], expected[i][j], tolerance) << i << ", " << j;
        }
    }
}

void expectNear(const geMatrix4& actual, const geMatrix4& expected, double tolerance)
{
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            EXPECT_NEAR(actual[i][j], expected[i][j], tolerance) << i << ", " << j;
        }
    }
}

TEST(Matrix3, DefaultIsUnset)
{
    const geMatrix3 m;
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(m[i].IsUnset());
        // An unset matrix is filled with DBL_MAX, the third component included, so it cannot pass
        // for a zero or identity matrix.
        EXPECT_EQ(m[i][2], DBL_MAX);
    }
}

TEST(Matrix3, BuildersMapPoints)
{
    struct Case {
        const char* name;
        geMatrix3 matrix;
        gePoint2 input;
        gePoint2 expected;
    };
    // Transforms about a centre work on the offset from it. Turning (2, 1) by 90 degrees about (1,
    // 1) takes the offset (1, 0) to (0, 1) and gives (1, 2). Mirroring (3, 5) with factor -1 about
    // x = 2 gives 2 - 1 = 1 for x and leaves y alone.
    const Case cases[] = {
        {"identity", geMatrix3::Identity(), {3, -4}, {3, -4}},
        {"translation", geMatrix3::Translation({2, -1}), {3, 4}, {5, 3}},
        {"scaling about origin", geMatrix3::Scaling(2, -3), {1, 1}, {2, -3}},
        {"rotation 90 about origin", geMatrix3::Rotation({0, 0}, 90), {1, 0}, {0, 1}},
        {"rotation 90 about (1, 1)", geMatrix3::Rotation({1, 1}, 90), {2, 1}, {1, 2}},
        {"rotation -90 about (1, 1)", geMatrix3::Rotation({1, 1}, -90), {2, 1}, {1, 0}},
        {"rotation keeps centre", geMatrix3::Rotation({5, -2}, 33), {5, -2}, {5, -2}},
        {"scaling about keeps centre", geMatrix3::ScalingAbout({2, 3}, {2, 2}), {2, 3}, {2, 3}},
        {"scaling about (2, 3)", geMatrix3::ScalingAbout({2, 3}, {2, 2}), {3, 3}, {4, 3}},
        {"mirror about vertical line", geMatrix3::ScalingAbout({2, 0}, {-1, 1}), {3, 5}, {1, 5}},
        {"mirror about horizontal line", geMatrix3::ScalingAbout({0, 1}, {1, -1}), {3, 5}, {3, -3}},
    };
    for (const Case& c : cases) {
        expectNear(c.matrix * c.input, c.expected, 1e-12, c.name);
        const gePoint3 homogeneous = TransformHomogeneous(c.matrix, c.input);
        expectNear(homogeneous.XY(), c.expected, 1e-12, c.name);
        // These builders leave the last row at (0, 0, 1), so the homogeneous component stays
        // exactly 1 and no division is needed.
        EXPECT_EQ(homogeneous.z, 1.0) << c.name;
    }
}

TEST(Matrix3, MirrorReversesOrientation)
{
    // The determinant is the product of the two factors: one negative factor reverses orientation,
    // while two cancel out and amount to a half turn.
    EXPECT_LT(geMatrix3::ScalingAbout({2, 3}, {-1, 1}).Determinant2x2(), 0);
    EXPECT_LT(geMatrix3::ScalingAbout({2, 3}, {1, -1}).Determinant2x2(), 0);
    EXPECT_GT(geMatrix3::ScalingAbout({2, 3}, {-1, -1}).Determinant2x2(), 0);
    EXPECT_GT(geMatrix3::Rotation({2, 3}, 123).Determinant2x2(), 0);
}

TEST(Matrix3, ProductAppliesRightFactorFirst)
{
    const geMatrix3 move = geMatrix3::Translation({10, 0});
    const geMatrix3 turn = geMatrix3::Rotation({0, 0}, 90);
    // Turn first, then move: (1, 0) -> (0, 1) -> (10, 1).
    expectNear((move * turn) * gePoint2{1, 0}, {10, 1}, 1e-12, "move x turn");
    // Move first, then turn: (1, 0) -> (11, 0) -> (0, 11).
    expectNear((turn * move) * gePoint2{1, 0}, {0, 11}, 1e-12, "turn x move");
}

TEST(Matrix3, InversePivotsOnLargestEntry)
{
    // The first column is (0, 2, 1): elimination must pivot on the second row.
    const geMatrix3 m{{0, 1, 2}, {2, 0, 1}, {1, 3, 0}};
    // The top left entry is 0, so elimination without exchanging rows would divide by zero.
    const auto inverse = m.Inverse();
    ASSERT_TRUE(inverse);
    expectNear(m * *inverse, geMatrix3::Identity(), 1e-14);
    expectNear(*inverse * m, geMatrix3::Identity(), 1e-14);
}

TEST(Matrix3, InverseUndoesTransforms)
{
    // A fixed seed gives the same matrices on each run with the same library, so a failure can be
    // repeated.
    std::mt19937 random(5);
    std::uniform_real_distribution<double> value(-50, 50);
    std::uniform_real_distribution<double> factor(0.1, 10);
    for (int i = 0; i < 100; ++i) {
        // The negative y factor makes this a mirror as well. Factors of at least 0.1 in size keep
        // the matrix well away from singular, which the tolerance of 1e-9 depends on.
        const geMatrix3 a = geMatrix3::Rotation({value(random), value(random)}, value(random) * 7) *
                            geMatrix3::ScalingAbout({value(random), value(random)}, {factor(random), -factor(random)});
        const geMatrix3 b = geMatrix3::Translation({value(random), value(random)}) *
                            geMatrix3::Scaling(factor(random), factor(random));
        const auto aInverse = a.Inverse();
        const auto bInverse = b.Inverse();
        const auto productInverse = (a * b).Inverse();
        ASSERT_TRUE(aInverse && bInverse && productInverse);
        // (a b)^-1 = b^-1 a^-1 within rounding.
        expectNear(*productInverse, *bInverse * *aInverse, 1e-9);
        const gePoint2 p{value(random), value(random)};
        // The point is taken forward and back again, so the inverse is also checked in use and not
        // just entry by entry.
        expectNear(*aInverse * (a * p), p, 1e-9, "round trip");
    }
}

TEST(Matrix3, SingularInverseReportsFailure)
{
    struct Case {
        const char* name;
        geMatrix3 matrix;
    };
    // Three ways to be singular: a scale that flattens x, no content at all, and a second row that
    // is twice the first.
    const Case cases[] = {
        {"zero scale", geMatrix3::ScalingAbout({3, 4}, {0, 1})},
        {"zero matrix", geMatrix3{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
        {"dependent rows", geMatrix3{{1, 2, 3}, {2, 4, 6}, {0, 0, 1}}},
    };
    for (const Case& c : cases) {
        // A new recorder for each case starts with no messages, so the one counted below belongs
        // to this matrix.
        RecordingMessageService messages;
        EXPECT_FALSE(c.matrix.IsInvertible()) << c.name;
        EXPECT_TRUE(messages.shown.empty()) << c.name << ": the question is quiet";
        // IsInvertible only answers the question; Inverse is the call that tells the user about
        // the failure.
        EXPECT_FALSE(c.matrix.Inverse()) << c.name;
        ASSERT_EQ(messages.shown.size(), 1u) << c.name;
        EXPECT_EQ(messages.shown[0].text, "Geometry Error");
        EXPECT_EQ(messages.shown[0].kind, MessageKind::Plain);
        // The mask keeps only the button type, so icon or other style bits do not matter here.
        EXPECT_EQ(messages.shown[0].style & MB_TYPEMASK, MB_OK);
    }
    RecordingMessageService messages;
    EXPECT_TRUE(geMatrix3::Rotation({1, 1}, 10).IsInvertible());
    EXPECT_TRUE(geMatrix3::Rotation({1, 1}, 10).Inverse());
    EXPECT_TRUE(messages.shown.empty());
}

TEST(Matrix3, ArchiveBlockIs72BytesRowByRow)
{
    geMatrix3 m = geMatrix3::Rotation({1, 2}, 30);
    MemoryStream stream;
    {
        // The inner block ends the storing archive before the stream is examined and rewound.
        Archive out(stream, Archive::Mode::Store);
        utSerializeBlock72(out, m);
    }
    ASSERT_EQ(stream.bytes().size(), 72u);
    double second;
    // Byte 8 is where the second double starts. For a turn of 30 degrees the entry at row 0,
    // column 1 is -0.5 and its mirror entry is 0.5, so a block written by columns would fail.
    std::memcpy(&second, stream.bytes().data() + 8, 8);
    EXPECT_EQ(second, m[0][1]);
    stream.rewind();
    Archive in(stream, Archive::Mode::Load);
    geMatrix3 read;
    utSerializeBlock72(in, read);
    EXPECT_EQ(read, m);
    // The stream held a single block of 72 bytes, so a second read runs past its end and must
    // throw.
    EXPECT_THROW(utSerializeBlock72(in, read), ArchiveError);
}

TEST(Matrix3, PointArchives)
{
    gePoint2 p2{1.5, -2.25};
    gePoint3 p3{3, 4, 5};
    MemoryStream stream;
    {
        Archive out(stream, Archive::Mode::Store);
        utSerializePoint2d(out, p2);
        utSerializePoint3d(out, p3);
    }
    // Two doubles and three doubles, 16 + 24 bytes, with no header or padding between the points.
    EXPECT_EQ(stream.bytes().size(), 40u);
    stream.rewind();
    Archive in(stream, Archive::Mode::Load);
    gePoint2 r2;
    gePoint3 r3;
    utSerializePoint2d(in, r2);
    utSerializePoint3d(in, r3);
    EXPECT_EQ(r2, p2);
    EXPECT_EQ(r3, p3);
}

TEST(Matrix4, FlagTransposes)
{
    double values[16];
    float floats[16];
    for (int i = 0; i < 16; ++i) {
        // Multiples of 1.5 this small are exact in float too, so the float constructors can be
        // compared for equality below.
        values[i] = i * 1.5 - 3;
        floats[i] = static_cast<float>(values[i]);
    }
    const geMatrix4 rows(values, false);
    const geMatrix4 columns(values, true);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // With the flag false the 16 values fill the matrix row by row; with true they are
            // taken as columns, the transpose.
            EXPECT_EQ(rows[r][c], values[4 * r + c]);
            EXPECT_EQ(columns[r][c], rows[c][r]);
        }
    }
    EXPECT_EQ(geMatrix4(floats, true), columns);
    EXPECT_EQ(geMatrix4::FromFloats(floats, false), rows);
    EXPECT_TRUE(geMatrix4()[2].x == DBL_MAX);
}

TEST(Matrix4, TransformsAndInverse)
{
    const geMatrix4 move = geMatrix4::Translation({1, 2, 3});
    const geMatrix4 scale = geMatrix4::Scaling({2, 4, 8});
    const gePoint3 p{1, 1, 1};
    // Scaling goes first and gives (2, 4, 8); the move then adds (1, 2, 3).
    EXPECT_EQ((move * scale) * p, (gePoint3{3, 6, 11}));
    EXPECT_EQ(Transform(move * scale, p), (gePoint3{3, 6, 11}));
    EXPECT_EQ(move * gePoint4(p), (gePoint4{2, 3, 4, 1}));

    // A projective row: x, y, z divided by w = z.
    geMatrix4 perspective = geMatrix4::Identity();
    perspective[3] = gePoint4{0, 0, 1, 0};
    // The last row (0, 0, 1, 0) makes w equal to z, here 2, so (2, 4, 2) becomes (1, 2, 1).
    EXPECT_EQ(Transform(perspective, gePoint3{2, 4, 2}), (gePoint3{1, 2, 1}));
    EXPECT_EQ(perspective.Transform(gePoint3{2, 4, 2}), (gePoint3{1, 2, 1}));
    EXPECT_EQ(move * gePoint4(p), (gePoint4{2, 3, 4, 1}));

    // The last factor swaps x and y, which puts a zero in the top left corner, so the 4 by 4
    // inverse needs a row exchange too.
    const geMatrix4 m = move * scale * geMatrix4{{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    const auto inverse = m.Inverse();
    ASSERT_TRUE(inverse);
    expectNear(*inverse * m, geMatrix4::Identity(), 1e-14);
    RecordingMessageService messages;
    // A zero factor for y flattens space and cannot be undone.
    EXPECT_FALSE(geMatrix4::Scaling({1, 0, 1}).Inverse());
    EXPECT_EQ(messages.lastText(), "Geometry Error");
}

}  // namespace
