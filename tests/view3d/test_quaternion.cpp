#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "view3d/quaternion.h"

namespace {


// Rotates v by the column-by-column matrix m.
bcVector3 Apply(const float m[16], const bcVector3& v)
{
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
            m[2] * v.x + m[6] * v.y + m[10] * v.z};
}

void ExpectNear(const bcVector3& actual, const bcVector3& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-6f) << actual << " vs " << expected;
    EXPECT_NEAR(actual.y, expected.y, 1e-6f) << actual << " vs " << expected;
    EXPECT_NEAR(actual.z, expected.z, 1e-6f) << actual << " vs " << expected;
}

TEST(Quaternion, AngleAxisNormalisesTheAxis)
{
    const bcUnitQuaternion q(std::numbers::pi_v<float> / 2.0f, {2.0f, 0.0f, 0.0f});
    EXPECT_FLOAT_EQ(q.W(), std::cos(std::numbers::pi_v<float> / 4.0f));
    EXPECT_FLOAT_EQ(q.X(), std::sin(std::numbers::pi_v<float> / 4.0f));
    EXPECT_EQ(q.Y(), 0.0f);
    EXPECT_EQ(q.Z(), 0.0f);
}

TEST(Quaternion, IdentityAndZeroGiveTheIdentityMatrix)
{
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float m[16];
    bcUnitQuaternion(0.0f, {0.0f, 1.0f, 0.0f}).GetMatrix(m);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m[i], identity[i]) << i;
    bcQuaternion(0.0f, 0.0f, 0.0f, 0.0f).GetMatrix(m);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m[i], identity[i]) << i;
    // A zero axis or a zero quaternion names no rotation: the identity, not NaN.
    EXPECT_EQ(bcUnitQuaternion(1.0f, {0.0f, 0.0f, 0.0f}), bcUnitQuaternion());
    EXPECT_EQ(bcUnitQuaternion(bcQuaternion(0.0f, 0.0f, 0.0f, 0.0f)), bcUnitQuaternion());
}

TEST(Quaternion, MatrixIsOrthonormalAndScaleFree)
{
    // The general quaternion divides by its squared length, so a scaled copy
    // gives the unit quaternion's matrix.
    const bcUnitQuaternion unit(bcQuaternion(0.3f, -0.5f, 0.7f, 0.2f));
    float fromUnit[16];
    float fromScaled[16];
    unit.GetMatrix(fromUnit);
    bcQuaternion(0.9f, -1.5f, 2.1f, 0.6f).GetMatrix(fromScaled);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(fromUnit[i], fromScaled[i], 1e-6f) << i;
    const bcVector3 columns[3] = {{fromUnit[0], fromUnit[1], fromUnit[2]},
                                  {fromUnit[4], fromUnit[5], fromUnit[6]},
                                  {fromUnit[8], fromUnit[9], fromUnit[10]}};
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            EXPECT_NEAR(columns[a].Dot(columns[b]), a == b ? 1.0f : 0.0f, 1e-6f) << a << ", " << b;
    // A proper rotation: determinant +1.
    EXPECT_NEAR(columns[0].Cross(columns[1]).Dot(columns[2]), 1.0f, 1e-6f);
}

TEST(Quaternion, QuarterTurnsAboutEachAxis)
{
    // The matrix turns by the inverse rotation (it is the transpose of the
    // textbook one), which the view multiplies onto its model-view.
    struct Case {
        bcVector3 axis;
        bcVector3 input;
        bcVector3 expected;
    };
    const Case cases[] = {
        {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}},
        {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
        {{0, 1, 0}, {0, 0, 1}, {-1, 0, 0}},
    };
    for (const Case& c : cases) {
        float m[16];
        bcUnitQuaternion(std::numbers::pi_v<float> / 2.0f, c.axis).GetMatrix(m);
        ExpectNear(Apply(m, c.input), c.expected);
    }
}

TEST(Quaternion, MultiplyComposesRotations)
{
    // Two quarter turns about Z make a half turn.
    bcUnitQuaternion q(std::numbers::pi_v<float> / 2.0f, {0, 0, 1});
    q.Multiply(bcUnitQuaternion(std::numbers::pi_v<float> / 2.0f, {0, 0, 1}));
    EXPECT_NEAR(q.W(), 0.0f, 1e-6f);
    EXPECT_NEAR(q.Z(), 1.0f, 1e-6f);

    // Hamilton's i j = k, with this as the first factor; j i = -k.
    const bcUnitQuaternion i(bcQuaternion(0, 1, 0, 0));
    const bcUnitQuaternion j(bcQuaternion(0, 0, 1, 0));
    bcUnitQuaternion ij = i;
    ij.Multiply(j);
    EXPECT_EQ(ij, bcUnitQuaternion(bcQuaternion(0, 0, 0, 1)));
    bcUnitQuaternion ji = j;
    ji.Multiply(i);
    EXPECT_EQ(ji, bcUnitQuaternion(bcQuaternion(0, 0, 0, -1)));

    // The product's matrix is the product of the matrices: this * other turns
    // a vector by other first in the textbook sense, so with the transposed
    // matrices here it is this's matrix applied after other's.
    bcUnitQuaternion a(0.7f, {1, 2, 3});
    const bcUnitQuaternion b(-1.1f, {-2, 0.5f, 1});
    float ma[16];
    float mb[16];
    a.GetMatrix(ma);
    b.GetMatrix(mb);
    a.Multiply(b);
    float mab[16];
    a.GetMatrix(mab);
    const bcVector3 v{0.3f, -0.8f, 0.5f};
    ExpectNear(Apply(mab, v), Apply(mb, Apply(ma, v)));
}

TEST(Quaternion, VectorHelpers)
{
    EXPECT_EQ(bcVector3(5e-8f, -5e-8f, 0.0f).OrIfTiny({1, 0, 0}), bcVector3(1, 0, 0));
    EXPECT_EQ(bcVector3(2e-7f, 0.0f, 0.0f).OrIfTiny({1, 0, 0}), bcVector3(2e-7f, 0.0f, 0.0f));
    EXPECT_EQ(bcVector3().Normalised(), bcVector3());
    ExpectNear(bcVector3(3, 0, 4).Normalised(), {0.6f, 0.0f, 0.8f});
    EXPECT_EQ(bcVector3(1, 0, 0).Cross({0, 1, 0}), bcVector3(0, 0, 1));
}

}  // namespace
