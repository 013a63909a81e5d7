#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core/fast_sqrt.h"

namespace {

TEST(FastSqrt, ExactAtPowersOfFour)
{
    struct Case {
        float input;
        float expected;
    };
    const Case cases[] = {{0.0f, 0.0f}, {1.0f, 1.0f}, {4.0f, 2.0f}, {0.25f, 0.5f}, {16.0f, 4.0f}, {1.0f / 64, 0.125f}};
    for (const Case& c : cases) {
        EXPECT_EQ(utFastSqrt(c.input), c.expected) << c.input;
    }
}

TEST(FastSqrt, FifteenBitPrecisionOverManyMagnitudes)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> mantissa(1.0f, 4.0f);
    std::uniform_int_distribution<int> exponent(-60, 60);
    for (int i = 0; i < 5000; ++i) {
        const float value = std::ldexp(mantissa(random), 2 * exponent(random));
        const double exact = std::sqrt(static_cast<double>(value));
        // The input keeps 15 mantissa bits, so the root is within 2^-16 relative.
        EXPECT_NEAR(utFastSqrt(value), exact, exact * std::ldexp(1.0, -15)) << value;
    }
}

TEST(FastSqrt, RebuildingKeepsAnswers)
{
    const float before = utFastSqrt(2.0f);
    utBuildSqrtTables();
    EXPECT_EQ(utFastSqrt(2.0f), before);
    EXPECT_NEAR(before, std::sqrt(2.0), 1e-4);
}

}  // namespace
